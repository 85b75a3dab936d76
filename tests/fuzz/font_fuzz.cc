// Font files found on the system are outside input: any bytes go through loading, sizing,
// advances and glyph rendering of the system-font painter without a fault. Half the inputs are
// taken whole; the other half patch the built-in face so the parser gets past its first checks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "panel/fontstore.h"
#include "panel/x11font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessel::panel;
  if (size < 1 || size > x11font::maxFontFileSize) return 0;
  std::vector<uint8_t> font;
  if (data[0] & 1) {
    const auto base = fontstore::RegularData();
    font.assign(base.begin(), base.end());
    // Patches of (offset, length, bytes): the offset is 3 bytes, scaled over the whole file.
    size_t i = 1;
    while (i + 4 <= size) {
      const size_t at = (size_t(data[i]) << 16 | size_t(data[i + 1]) << 8 | data[i + 2]) *
                        font.size() / (1u << 24);
      const size_t n = std::min<size_t>({size_t{data[i + 3]}, size - i - 4, font.size() - at});
      std::memcpy(font.data() + at, data + i + 4, n);
      i += 4 + n;
    }
    if (data[0] & 2) font.resize(font.size() * data[size - 1] / 256);
  } else {
    font.assign(data + 1, data + size);
  }
  auto painter = x11font::Painter::FromData(std::move(font), "fuzz");
  if (!painter) return 0;
  const tessel::native::Size frameSize{48, 24};
  std::vector<uint8_t> frame(48 * 24 * 4, 245);
  std::string text;
  for (int c = 1; c < 256; c++) text.push_back(static_cast<char>(c));
  for (const int px : {11, 37}) {
    if (!painter->SetSize(px)) continue;
    painter->DrawDarkText(frame, frameSize, {{0, 0}, {48, 24}}, {-3, px}, text);
  }
  return 0;
}
