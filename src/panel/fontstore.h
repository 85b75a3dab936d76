// The font store: the two built-in Liberation Sans faces, sized-face cache, glyph rendering and
// metrics, the once-per-product fallback warning and the font manifest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tessel::panel::fontstore {

// The built-in TrueType data, in face order: Regular, then Bold.
std::span<const uint8_t> RegularData();
std::span<const uint8_t> BoldData();

// A glyph image's rectangle relative to the pen on the baseline (y grows downwards).
struct GlyphBounds {
  int MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
  int Width() const { return MaxX - MinX; }
  int Height() const { return MaxY - MinY; }
  bool operator==(const GlyphBounds&) const = default;
};

struct Glyph {
  int Advance = 0;                // pixels, the hinted advance rounded to the nearest pixel
  GlyphBounds Bounds;             // empty for a glyph without ink
  std::vector<uint8_t> Coverage;  // Bounds.Width() x Bounds.Height() bytes, 8-bit coverage
};

struct VMetrics {
  int Ascent = 0;   // whole pixels, rounded up
  int Descent = 0;  // whole pixels below the baseline, rounded up
};

// Sizes are in pixels (one point is one pixel); faces use full hinting. Both built-in faces are
// parsed on first use; data that does not parse throws std::runtime_error. Thread-safe: the
// sized-face cache and glyph rendering are guarded by one mutex.
VMetrics Metrics(double size, bool bold);
// The glyph of code point c; a character the face cannot render gives the glyph of "?".
Glyph RenderGlyph(char32_t c, double size, bool bold);

// Draws UTF-8 text into an 8-bit coverage mask (stride bytes a row, rows rows) with the pen at
// (x, baseline), merging coverage by maximum and clipping to the mask. Returns the total advance.
// A mask shorter than stride x rows draws nothing.
int Draw(std::span<uint8_t> mask, int stride, int rows, int x, int baseline, std::string_view text,
         double size, bool bold);
// A width x height mask drawn with Draw; with channels > 1 every byte is repeated channels times.
std::vector<uint8_t> Cell(std::string_view text, double size, bool bold, int width, int height,
                          int x, int baseline, int channels);
// The sum of the glyph advances of UTF-8 text.
int Advance(std::string_view text, double size, bool bold);

// Prints once per distinct product text for the life of the process, to standard error:
// "<product>: built without the tessel_fonts tag; captions use the Liberation Sans fallback
// (see FONTS.md)".
void Fallback(std::string_view product);
// Tests: every product warns again at its next Fallback.
void forgetFallbackWarnings();

// One line of a font manifest.
struct Entry {
  std::string SHA256;
  int64_t Size = 0;
  std::string Store;
  std::string Staged;
  bool operator==(const Entry&) const = default;
};

// Lines that are blank or start with "#" are skipped; every other line holds a 64-digit
// hexadecimal SHA-256, a decimal size, the store path and the staged path.
tessel::Result<std::vector<Entry>> ParseManifest(std::string_view text);
// The built-in manifest, parsed on first use (throws std::runtime_error if it does not parse).
const std::vector<Entry>& Manifest();

}  // namespace tessel::panel::fontstore
