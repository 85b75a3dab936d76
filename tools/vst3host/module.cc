// dlopen of a module after a check that the file is whole, its exports and its class records.
#include "module.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "base/format.h"
#include "text.h"

namespace vst3host {

using tessel::Error;
using tessel::Errorf;

// Trailing slashes are dropped first, so /a/Foo.vst3/ becomes
// /a/Foo.vst3/Contents/x86_64-linux/Foo.so.
std::string BundleBinary(const std::string& path) {
  std::string bundle = path;
  while (bundle.size() > 1 && bundle.back() == '/') bundle.pop_back();
  const std::string suffix = ".vst3";
  // The `<=` also turns away a bare ".vst3", which has no name to build the file name from.
  if (bundle.size() <= suffix.size() ||
      bundle.compare(bundle.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return path;
  }
  const size_t slash = bundle.find_last_of('/');
  const std::string base = bundle.substr(slash == std::string::npos ? 0 : slash + 1);
  return bundle + "/Contents/x86_64-linux/" + base.substr(0, base.size() - suffix.size()) + ".so";
}

namespace {

// The bytes an ELF64 file needs for its headers and loadable segments, or 0 when it is no ELF64
// file (or cannot be read: dlopen then says why).
uint64_t elfExtent(int fd, uint64_t size) {
  Elf64_Ehdr eh{};
  const ssize_t got = pread(fd, &eh, sizeof eh, 0);
  // A failed read gives -1 and ends here too, as 0, which the caller lets pass.
  if (got < SELFMAG || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) return 0;
  if (got < static_cast<ssize_t>(EI_CLASS + 1) || eh.e_ident[EI_CLASS] != ELFCLASS64) return 0;
  // The magic and class match but the header is incomplete, so the full header size is returned,
  // which exceeds what the file holds.
  if (got < static_cast<ssize_t>(sizeof eh)) return sizeof eh;
  uint64_t need = sizeof eh;
  const auto table = [&](uint64_t offset, uint64_t count, uint64_t entry) {
    if (count == 0) return;
    // A table at offset 64 with 10 entries of 56 bytes needs 624 bytes.
    need = std::max(need, offset + count * entry);
  };
  table(eh.e_phoff, eh.e_phnum, eh.e_phentsize);
  table(eh.e_shoff, eh.e_shnum, eh.e_shentsize);
  // The segments are walked only when the tables fit and the entries have the size of the struct
  // read below.
  if (need > size || eh.e_phentsize != sizeof(Elf64_Phdr)) return need;
  for (uint16_t i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph{};
    if (pread(fd, &ph, sizeof ph, static_cast<off_t>(eh.e_phoff + i * sizeof ph)) !=
        static_cast<ssize_t>(sizeof ph)) {
      return need;
    }
    if (ph.p_type == PT_LOAD || ph.p_type == PT_DYNAMIC) {
      // p_filesz and not p_memsz, since zero-initialised data takes memory but no room in the
      // file.
      need = std::max(need, ph.p_offset + ph.p_filesz);
    }
  }
  return need;
}

}  // namespace

Error CheckModuleFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // No error here: dlopen meets the same path next and reports why it fails.
  if (fd < 0) return {};
  struct stat st {};
  uint64_t need = 0;
  // Anything but a regular file keeps `need` at 0 and passes.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    need = elfExtent(fd, static_cast<uint64_t>(st.st_size));
  }
  close(fd);
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (need > size) {
    return Errorf("the file is cut short: its ELF headers and segments need %d bytes, it has %d",
                  need, size);
  }
  return {};
}

tessel::Result<std::unique_ptr<Module>> Module::Open(const std::string& path, Binding binding) {
  if (Error err = CheckModuleFile(path)) return {nullptr, err};
  void* handle =
      dlopen(path.c_str(), (binding == Binding::Now ? RTLD_NOW : RTLD_LAZY) | RTLD_LOCAL);
  if (!handle) {
    // dlerror may return null, hence the fallback text.
    const char* why = dlerror();
    return {nullptr, tessel::NewError(why ? why : "dlopen failed")};
  }
  std::unique_ptr<Module> m(new Module());
  m->path_ = path;
  // Stored before the exports are checked, so the early return below closes the library through
  // the destructor. `entered_` is still 0 then, so a missing ModuleExit is not called.
  m->handle_ = handle;
  m->moduleEntry_ = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
  m->moduleExit_ = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit"));
  m->getPluginFactory_ =
      reinterpret_cast<vst3::IPluginFactory* (*)()>(dlsym(handle, "GetPluginFactory"));
  if (!m->moduleEntry_ || !m->moduleExit_ || !m->getPluginFactory_) {
    return {nullptr, ErrNotAModule};
  }
  return {std::move(m), {}};
}

// Exit lowers the count before calling the module, so the loop ends even when ModuleExit returns
// false. References to the module's objects must be dropped earlier, as dlclose may unmap the code
// their release calls.
Module::~Module() {
  while (entered_ > 0) Exit();
  if (handle_) dlclose(handle_);
}

bool Module::Entry() {
  const bool ok = moduleEntry_(handle_);
  // A failed ModuleEntry is not counted and so gets no matching exit from the destructor.
  if (ok) ++entered_;
  return ok;
}

bool Module::Exit() {
  // The count stops at 0, yet the module is called even without a successful entry.
  if (entered_ > 0) --entered_;
  return moduleExit_();
}

vst3::IPluginFactory* Module::GetPluginFactory() {
  return getPluginFactory_();
}

std::vector<ClassInfo> Classes(vst3::IPluginFactory* factory) {
  std::vector<ClassInfo> out;
  const int32_t count = factory->vtbl->countClasses(factory);
  for (int32_t i = 0; i < count; ++i) {
    vst3::PClassInfo info{};
    if (factory->vtbl->getClassInfo(factory, i, &info) != vst3::kResultOk) continue;
    ClassInfo c;
    // The factory's own index, which differs from the position in `out` once a record has been
    // skipped.
    c.index = i;
    c.name = FieldText(info.name, sizeof info.name);
    c.category = FieldText(info.category, sizeof info.category);
    c.cardinality = info.cardinality;
    // The id is raw bytes that may include zeros, so it is copied whole and not read as text.
    std::memcpy(c.cid, info.cid, sizeof c.cid);
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace vst3host
