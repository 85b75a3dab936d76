// The kit's caption painter: captions as Labels, drawn with the caption fonts prepared once from
// the built-in Regular face at four times the target resolution and box-filtered down.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "panel/geometry.h"

namespace tessel::panel {

// What a painter that measures its text does with a text wider than its box. The kit's own
// caption fonts always cut it at the box.
enum class Overflow : uint8_t {
  Clip,      // cut at the box (a field's typed text)
  Shrink,    // a smaller font, the largest whose text fits (a caption)
  Ellipsis,  // the longest start of the text that fits with "…" after it (a list's text)
};

// One caption. The system-font painter reads Text as UTF-8; the kit's own caption fonts read
// one byte a character, as Latin-1.
struct Label {
  std::string Text;
  int32_t X = 0, Y = 0, Width = 0, Height = 0;  // box in logical panel pixels
  int Points = 12;      // 12 or 13 select those sizes; any other value the 10-point size
  bool Center = false;  // centre horizontally in the box (else left-aligned)
  bool Middle = false;  // centre vertically (else top-aligned)
  Overflow Fit = Overflow::Clip;
};

// The caption ink: a light warm grey.
inline constexpr uint8_t captionInk[3] = {222, 219, 217};

// Every byte value of the 12-point glyph set: space ! & ( ) + - . / 0-9 : A-Z [ ] a-z and µ.
std::span<const uint8_t> captionCharacters();

struct captionGlyph {
  int advance = 0;      // 4x pixels
  int drawAdvance = 0;  // the same value
  // (advance + 16) x height samples x channels bytes, drawn with an 8-sample left margin and
  // tinted with the ink; empty for a byte outside the prepared set.
  std::vector<uint8_t> pixels;
};

struct captionFont {
  int height = 0;                                           // ascent plus descent, 4x pixels
  int channels = 3;                                         // bytes a sample
  std::array<captionGlyph, 256> glyphs;                     // filled only in the 12-point fonts
  std::map<std::string, captionGlyph, std::less<>> chunks;  // whole texts prepared as one glyph
};

// The fonts of densities 1 and 2 and point sizes 10, 12, 13: fonts[density - 1][size index].
struct captionFonts {
  captionFont fonts[2][3];
  const captionFont& pick(int density, int points) const;
};

// The pixel size of a caption font: four samples a pixel at 96 dots per inch.
double captionPixelSize(int points, int density);
// A tinted cell of the text in the font of that size (its height must be set).
captionGlyph captionCell(const captionFont& font, std::string_view text, double pixelSize);
// Makes one font; the chunk texts are given, the 75-character set is added for 12 points.
captionFont makeCaptionFont(int density, int points, std::span<const std::string> chunks);
// The colour caption fonts, made once per process; the fallback warning is printed once first.
const captionFonts& colorCaptionFonts();

// The label's mask: Width x d x 4 samples by Height x d x 4 rows, 3 bytes a sample.
std::vector<uint8_t> layout(const captionFont& font, const Label& label, int density);

// Draws the labels (laid out in logical pixels) into the RGBA frame of size with the fonts.
void paintCaptions(std::span<uint8_t> pixels, native::Size size, native::Size logical,
                   std::span<const Label> labels, const captionFonts& fonts);
// paintCaptions with the colour caption fonts, prepared on first use.
void PaintColorCaptions(std::span<uint8_t> pixels, native::Size size, native::Size logical,
                        std::span<const Label> labels);

}  // namespace tessel::panel
