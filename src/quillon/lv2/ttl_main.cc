// quillon-lv2-ttl: writes the LV2 bundle's manifest.ttl, Quillon.ttl and QuillonUI.ttl from the
// plug-ins' port tables and UIs, so the description always says what the shared objects do. Run
// by the build.
//
//   quillon-lv2-ttl BUNDLE_DIR BINARY UI_BINARY LICENSE_URI
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "lv2/turtle.h"
#include "quillon/lv2/plugins.h"
#include "quillon/product.h"

namespace {

// Builds the three Turtle texts in memory and then writes them into the bundle directory. One loop
// walks the plug-in table, makes a processor for each entry to derive its ports, and appends to
// the two descriptions and the manifest entries. Files are touched after the whole loop has
// succeeded, so a failing plug-in leaves the bundle as it was.
constexpr const char* kDescription = "Quillon.ttl";
constexpr const char* kUIDescription = "QuillonUI.ttl";

// Writes text to path unless it already holds exactly that, so an unchanged description does not
// make the bundle look new.
bool update(const std::string& path, const std::string& text) {
  // Reading through rdbuf leaves the state of in alone, so the test below asks whether the file
  // could be opened; a missing file goes on to be written.
  std::ifstream in(path, std::ios::binary);
  std::stringstream old;
  old << in.rdbuf();
  if (in && old.str() == text) return true;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Flushing here brings a failed write of buffered text into the result; the destructor would
  // drop it silently. A file that could not be opened also gives false.
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: quillon-lv2-ttl BUNDLE_DIR BINARY UI_BINARY LICENSE_URI\n");
    return 2;
  }
  const std::string dir = argv[1];
  const tessel::plugin::Product product = quillon::NewProduct();
  const std::span<const tessel::lv2::PluginEntry> plugins = quillon::LV2Plugins();
  // The loop uses one index for plug-ins, classes and UI URIs, so unequal counts would pair the
  // wrong names or read past an end.
  if (plugins.size() != product.Classes.size() ||
      plugins.size() != std::size(quillon::kLV2UIURIs)) {
    std::fprintf(stderr, "quillon-lv2-ttl: %zu LV2 plug-ins for %zu classes and %zu UIs\n",
                 plugins.size(), product.Classes.size(), std::size(quillon::kLV2UIURIs));
    return 1;
  }

  std::vector<tessel::lv2::ManifestEntry> entries;
  std::string description = tessel::lv2::TurtlePrefixes();
  std::string uiDescription = tessel::lv2::TurtlePrefixes();
  for (size_t i = 0; i < plugins.size(); ++i) {
    const tessel::lv2::PluginEntry& entry = plugins[i];
    std::unique_ptr<tessel::plugin::Processor> processor = entry.Create();
    // A null processor is turned into an error result, so both failures leave through the same
    // message below.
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
            .License = argv[4],
            .Maintainer = product.Factory.Vendor,
            .MinorVersion = QUILLON_VERSION_MINOR,
            .MicroVersion = QUILLON_VERSION_PATCH,
            .UI = quillon::kLV2UIURIs[i],
        },
        ports.value);
    uiDescription += tessel::lv2::UITurtle(quillon::kLV2UIURIs[i]);
    entries.push_back({entry.URI, "lv2:Plugin", argv[2], kDescription});
  }
  for (const char* ui : quillon::kLV2UIURIs) {
    entries.push_back({ui, "ui:X11UI", argv[3], kUIDescription});
  }
  // The first failed update stops the chain; files already written before it stay in place.
  if (!update(dir + "/manifest.ttl", tessel::lv2::ManifestTurtle(entries)) ||
      !update(dir + "/" + kDescription, description) ||
      !update(dir + "/" + kUIDescription, uiDescription)) {
    std::fprintf(stderr, "quillon-lv2-ttl: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
