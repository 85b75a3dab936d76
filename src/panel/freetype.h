// Scope owners for FreeType objects, shared by the font store and the system-font painter.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H
#include FT_SIZES_H

#include <cstdint>

namespace tessel::panel::ft {

class Library {
 public:
  Library() = default;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library() {
    if (lib_) FT_Done_FreeType(lib_);
  }
  // False when FreeType cannot start.
  bool Init() { return lib_ != nullptr || FT_Init_FreeType(&lib_) == 0; }
  FT_Library get() const { return lib_; }

 private:
  FT_Library lib_ = nullptr;
};

class Face {
 public:
  Face() = default;
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  ~Face() { reset(); }
  // Parses a TrueType or OpenType face from memory that must outlive this object. A file of
  // another format FreeType knows (Type 1, bitmap fonts) is refused.
  bool Open(FT_Library lib, const uint8_t* data, size_t size) {
    reset();
    if (size == 0 || size > static_cast<size_t>(INT32_MAX)) return false;
    if (FT_New_Memory_Face(lib, data, static_cast<FT_Long>(size), 0, &face_) != 0) {
      face_ = nullptr;
      return false;
    }
    if (!FT_IS_SFNT(face_) || !FT_IS_SCALABLE(face_) || face_->units_per_EM == 0) {
      reset();
      return false;
    }
    return true;
  }
  FT_Face get() const { return face_; }
  FT_Face operator->() const { return face_; }
  explicit operator bool() const { return face_ != nullptr; }

 private:
  void reset() {
    if (face_) FT_Done_Face(face_);
    face_ = nullptr;
  }
  FT_Face face_ = nullptr;
};

// Glyph outlines whose box exceeds this many pixels in either direction are not rendered: a
// hostile font could otherwise ask for a bitmap of gigabytes.
inline constexpr FT_Pos maxGlyphPixels = 4096;

// Renders the outline loaded in the face's slot as 8-bit anti-aliased coverage; false when
// there is no outline, it is oversized, or rendering fails.
inline bool RenderLoaded(FT_Face face) {
  FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  FT_BBox box;
  FT_Outline_Get_CBox(&slot->outline, &box);
  if (box.xMax - box.xMin > maxGlyphPixels * 64 || box.yMax - box.yMin > maxGlyphPixels * 64 ||
      box.xMin < -maxGlyphPixels * 64 * 4 || box.xMax > maxGlyphPixels * 64 * 4 ||
      box.yMin < -maxGlyphPixels * 64 * 4 || box.yMax > maxGlyphPixels * 64 * 4)
    return false;
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.rows > 0 && bm.width > 0 &&
      (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.num_grays != 256 || bm.pitch < 0 ||
       static_cast<unsigned>(bm.pitch) < bm.width || bm.buffer == nullptr))
    return false;
  return true;
}

}  // namespace tessel::panel::ft
