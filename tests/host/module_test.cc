// The built module file: its dynamic symbols, runtime dependencies, and loading away from the
// build tree.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host.h"

namespace testhost {
namespace {

// Runs a command and gives its standard output; *status is its exit status.
std::string run(const std::string& command, int* status) {
  std::string out;
  // popen runs the command through the shell, so callers quote any path they put in it. Only
  // standard output comes through the pipe.
  FILE* pipe = popen(command.c_str(), "r");
  // Callers take 0 alone as success. A pipe that cannot open gives -1; otherwise the value is
  // pclose's wait status, in which exit code 1 reads as 256 on Linux.
  if (!pipe) {
    *status = -1;
    return out;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  *status = pclose(pipe);
  return out;
}

// A final newline adds no empty last entry, and empty text gives an empty vector.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// Single quotes keep spaces and $ literal in the shell; the path itself must not contain a single
// quote.
std::string quoted(const std::string& path) {
  return "'" + path + "'";
}

TEST(ModuleFileTest, ExportsExactlyTheThreeEntryPoints) {
  int status = 0;
  const std::string out = run("nm -D --defined-only " + quoted(ModulePath()), &status);
  ASSERT_EQ(status, 0) << out;
  std::set<std::string> names;
  for (const std::string& line : lines(out)) {
    std::istringstream fields(line);
    std::string address, type, name;
    // A defined symbol prints as address, type letter and name, such as "0000000000001139 T
    // ModuleEntry". Lines with fewer than three fields add nothing.
    if (fields >> address >> type >> name) names.insert(name);
  }
  // Comparing whole sets fails on a missing entry point and equally on any extra symbol that leaks
  // out.
  EXPECT_EQ(names, (std::set<std::string>{"GetPluginFactory", "ModuleEntry", "ModuleExit"})) << out;
}

// The libraries every Linux desktop has; the module may need nothing else. FreeType and libpng
// are opened when an editor first needs them, so they are not among its NEEDED entries.
bool desktopLibrary(const std::string& soname) {
  // Each entry ends in ".so." so that any version matches but longer names do not: "libc.so."
  // accepts libc.so.6 and refuses libcrypto.so.3.
  static const char* const kAllowed[] = {
      "libxcb.so.",     "libstdc++.so.", "libm.so.",    "libgcc_s.so.",        "libc.so.",
      "libpthread.so.", "libdl.so.",     "librt.so.",   "ld-linux-x86-64.so.",
#ifdef QUILLON_SANITIZED
      "libasan.so.",    "libubsan.so.",  "libtsan.so.",
#endif
  };
  for (const char* prefix : kAllowed) {
    if (soname.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

TEST(ModuleFileTest, NeedsOnlyDesktopLibrariesAndNoBuildTreePaths) {
  int status = 0;
  const std::string dynamic = run("readelf -d " + quoted(ModulePath()), &status);
  ASSERT_EQ(status, 0) << dynamic;
  int needed = 0;
  for (const std::string& line : lines(dynamic)) {
    EXPECT_EQ(line.find("(RPATH)"), std::string::npos) << line;
    EXPECT_EQ(line.find("(RUNPATH)"), std::string::npos) << line;
    const size_t open = line.find("Shared library: [");
    if (line.find("(NEEDED)") == std::string::npos || open == std::string::npos) continue;
    // 17 is the length of "Shared library: [", so "[libm.so.6]" yields libm.so.6.
    const size_t start = open + 17;
    const std::string soname = line.substr(start, line.find(']', start) - start);
    EXPECT_TRUE(desktopLibrary(soname)) << soname;
    ++needed;
  }
  // Without this, output in an unexpected format would match no line and the loop would check
  // nothing.
  EXPECT_GT(needed, 0) << dynamic;

  const std::string resolved = run("ldd " + quoted(ModulePath()), &status);
  ASSERT_EQ(status, 0) << resolved;
  // ldd can report a missing library as "not found" and still exit with 0, so the text is searched
  // too.
  EXPECT_EQ(resolved.find("not found"), std::string::npos) << resolved;
  EXPECT_EQ(resolved.find(QUILLON_BUILD_DIR), std::string::npos) << resolved;
  EXPECT_EQ(resolved.find(QUILLON_SOURCE_DIR), std::string::npos) << resolved;
}

TEST(ModuleFileTest, LoadsFromABundleCopiedOutOfTheBuildTree) {
  namespace fs = std::filesystem;
  // mkdtemp replaces the X's in place, so this must be a writable array; afterwards it holds the
  // real directory name.
  char pattern[] = "/tmp/quillon-host-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = fs::path(pattern) / "Quillon.vst3" / "Contents" / "x86_64-linux";
  fs::create_directories(dir);
  fs::copy_file(ModulePath(), dir / "Quillon.so");
  {
    std::string error;
    std::unique_ptr<LoadedModule> module =
        LoadedModule::Load((dir / "Quillon.so").string(), &error);
    ASSERT_TRUE(module) << error;
    // Declared after module, so it is destroyed first, while the library's code is still loaded.
    // The inner scope ends both before the directory is removed.
    Ref<vst3::IPluginFactory> factory(module->GetPluginFactory());
    ASSERT_TRUE(factory);
    EXPECT_EQ(factory->vtbl->countClasses(factory.get()), 3);
  }
  fs::remove_all(pattern);
}

}  // namespace
}  // namespace testhost
