// quillon-lv2-ttl: writes the LV2 bundle's manifest.ttl and Quillon.ttl from the plug-ins' port
// tables, so the description always says what the shared object does. Run by the build.
//
//   quillon-lv2-ttl BUNDLE_DIR BINARY LICENSE_URI
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lv2/turtle.h"
#include "quillon/lv2/plugins.h"
#include "quillon/product.h"

namespace {

constexpr const char* kDescription = "Quillon.ttl";

// Writes text to path unless it already holds exactly that, so an unchanged description does not
// make the bundle look new.
bool update(const std::string& path, const std::string& text) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream old;
  old << in.rdbuf();
  if (in && old.str() == text) return true;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: quillon-lv2-ttl BUNDLE_DIR BINARY LICENSE_URI\n");
    return 2;
  }
  const std::string dir = argv[1];
  const tessel::plugin::Product product = quillon::NewProduct();
  const std::span<const tessel::lv2::PluginEntry> plugins = quillon::LV2Plugins();
  if (plugins.size() != product.Classes.size()) {
    std::fprintf(stderr, "quillon-lv2-ttl: %zu LV2 plug-ins for %zu classes\n", plugins.size(),
                 product.Classes.size());
    return 1;
  }

  std::vector<tessel::lv2::ManifestEntry> entries;
  std::string description = tessel::lv2::TurtlePrefixes();
  for (size_t i = 0; i < plugins.size(); ++i) {
    const tessel::lv2::PluginEntry& entry = plugins[i];
    std::unique_ptr<tessel::plugin::Processor> processor = entry.Create();
    tessel::Result<tessel::lv2::PortTable> ports =
        processor ? tessel::lv2::PortTable::Make(entry, *processor)
                  : tessel::Result<tessel::lv2::PortTable>{{}, tessel::NewError("no processor")};
    if (ports.err) {
      std::fprintf(stderr, "quillon-lv2-ttl: %s: %s\n", entry.URI, ports.err.Text().c_str());
      return 1;
    }
    description += tessel::lv2::PluginTurtle(
        {
            .URI = entry.URI,
            .Name = product.Classes[i]->GetInfo().Name,
            .License = argv[3],
            .Maintainer = product.Factory.Vendor,
            .MinorVersion = QUILLON_VERSION_MINOR,
            .MicroVersion = QUILLON_VERSION_PATCH,
        },
        ports.value);
    entries.push_back({entry.URI, "lv2:Plugin", argv[2], kDescription});
  }
  if (!update(dir + "/manifest.ttl", tessel::lv2::ManifestTurtle(entries)) ||
      !update(dir + "/" + kDescription, description)) {
    std::fprintf(stderr, "quillon-lv2-ttl: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
