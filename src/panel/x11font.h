// The system-font painter: finds Tahoma, Nimbus Sans or Liberation Sans in the font folders and
// draws dark anti-aliased captions with it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "panel/geometry.h"

namespace tessel::panel::x11font {

// Files above this size are never read.
inline constexpr uint64_t maxFontFileSize = 16u << 20;

class Painter {
 public:
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  // Makes the face at that pixel size (unhinted, one point one pixel); true when it is set.
  bool SetSize(int pixels);
  // Draws UTF-8 text (up to a 0 byte; an ill-formed byte draws U+FFFD) in black onto the RGBA
  // frame of size, clipped to clip, with the pen's baseline at position. Nothing before a
  // SetSize.
  void DrawDarkText(std::span<uint8_t> frame, native::Size size, Rect clip, Point position,
                    std::string_view text) const;

  // How far DrawDarkText moves the pen over text at the current size, in 26.6 pixels (64 a
  // pixel); 0 before a SetSize.
  int64_t Advance(std::string_view text) const;

  int Size() const { return size_; }
  // The file the face came from.
  const std::string& Path() const { return path_; }
  // The unhinted advance of code point c in font units (0 where the lookup failed).
  int32_t AdvanceUnits(char32_t c) const;

  // A painter over font data already read; none when it does not parse as TrueType/OpenType.
  static std::unique_ptr<Painter> FromData(std::vector<uint8_t> data, std::string path);

 private:
  struct ftState;
  Painter();
  std::vector<uint8_t> source_;  // the face reads it until it is done, so it goes last
  std::unique_ptr<ftState> ft_;
  std::string path_;
  int size_ = 0;
  int64_t scale_ = 0;                    // font units to 26.6 pixels, 16 fraction bits
  std::array<int32_t, 256> advances_{};  // code points 0-255, looked up once
};

// SetSize on a painter that may be none: false for none.
inline bool SetSize(Painter* p, int pixels) {
  return p != nullptr && p->SetSize(pixels);
}

// The folders to search, in order: $XDG_DATA_HOME/fonts (or ~/.local/share/fonts), ~/.fonts,
// then fonts in each absolute folder of $XDG_DATA_DIRS (default /usr/local/share:/usr/share).
std::vector<std::string> FontDirs();

// Searches FontDirs for a system face; none when nothing usable is found.
std::unique_ptr<Painter> Open();

// A painter over the built-in Liberation Sans Regular face, for panels that find no system
// face: their captions are then drawn exactly as with a system font. Path() is "built-in".
std::unique_ptr<Painter> BuiltIn();

// The priority class of a file name: 0 Tahoma, 1 Nimbus Sans, 2 Liberation Sans, -1 none.
int fontClass(std::string_view fileName);

// What a search found: the first usable file of each class, and the folders it walked.
struct searchResult {
  std::array<std::unique_ptr<Painter>, 3> found;
  std::vector<std::string> walked;
};
searchResult searchFonts(const std::vector<std::string>& dirs);

}  // namespace tessel::panel::x11font
