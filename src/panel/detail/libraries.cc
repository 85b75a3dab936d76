// FreeType's and libpng's functions, forwarded to the libraries dlopen finds on first use.
#include "panel/detail/libraries.h"

#include <dlfcn.h>
#include <ft2build.h>
#include <png.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H
#include FT_SIZES_H

#include <cstdlib>

// Each list holds every function of its library the kit calls: name, result, parameters, and the
// arguments that pass them on. The definitions below must match the libraries' own declarations,
// which the compiler checks against their headers.
#define TESSEL_FREETYPE_FUNCTIONS(X)                                                           \
  X(FT_Done_FreeType, FT_Error, (FT_Library l), (l))                                           \
  X(FT_New_Memory_Face, FT_Error,                                                              \
    (FT_Library l, const FT_Byte* b, FT_Long n, FT_Long i, FT_Face* f), (l, b, n, i, f))       \
  X(FT_Done_Face, FT_Error, (FT_Face f), (f))                                                  \
  X(FT_New_Size, FT_Error, (FT_Face f, FT_Size * s), (f, s))                                   \
  X(FT_Done_Size, FT_Error, (FT_Size s), (s))                                                  \
  X(FT_Activate_Size, FT_Error, (FT_Size s), (s))                                              \
  X(FT_Set_Char_Size, FT_Error, (FT_Face f, FT_F26Dot6 w, FT_F26Dot6 h, FT_UInt x, FT_UInt y), \
    (f, w, h, x, y))                                                                           \
  X(FT_Set_Transform, void, (FT_Face f, FT_Matrix * m, FT_Vector * d), (f, m, d))              \
  X(FT_Get_Char_Index, FT_UInt, (FT_Face f, FT_ULong c), (f, c))                               \
  X(FT_Load_Glyph, FT_Error, (FT_Face f, FT_UInt g, FT_Int32 flags), (f, g, flags))            \
  X(FT_Load_Char, FT_Error, (FT_Face f, FT_ULong c, FT_Int32 flags), (f, c, flags))            \
  X(FT_Render_Glyph, FT_Error, (FT_GlyphSlot s, FT_Render_Mode m), (s, m))                     \
  X(FT_Get_Advance, FT_Error, (FT_Face f, FT_UInt g, FT_Int32 flags, FT_Fixed * a),            \
    (f, g, flags, a))                                                                          \
  X(FT_Outline_Get_CBox, void, (const FT_Outline* o, FT_BBox* b), (o, b))

#define TESSEL_PNG_FUNCTIONS(X)                                                                \
  X(png_create_info_struct, png_infop, (png_const_structrp p), (p))                            \
  X(png_destroy_read_struct, void, (png_structpp p, png_infopp i, png_infopp e), (p, i, e))    \
  X(png_get_color_type, png_byte, (png_const_structrp p, png_const_inforp i), (p, i))          \
  X(png_get_error_ptr, png_voidp, (png_const_structrp p), (p))                                 \
  X(png_get_image_height, png_uint_32, (png_const_structrp p, png_const_inforp i), (p, i))     \
  X(png_get_image_width, png_uint_32, (png_const_structrp p, png_const_inforp i), (p, i))      \
  X(png_get_io_ptr, png_voidp, (png_const_structrp p), (p))                                    \
  X(png_get_rowbytes, size_t, (png_const_structrp p, png_const_inforp i), (p, i))              \
  X(png_get_valid, png_uint_32, (png_const_structrp p, png_const_inforp i, png_uint_32 f),     \
    (p, i, f))                                                                                 \
  X(png_read_end, void, (png_structrp p, png_inforp i), (p, i))                                \
  X(png_read_image, void, (png_structrp p, png_bytepp rows), (p, rows))                        \
  X(png_read_info, void, (png_structrp p, png_inforp i), (p, i))                               \
  X(png_read_update_info, void, (png_structrp p, png_inforp i), (p, i))                        \
  X(png_set_expand, void, (png_structrp p), (p))                                               \
  X(png_set_expand_16, void, (png_structrp p), (p))                                            \
  X(png_set_filler, void, (png_structrp p, png_uint_32 filler, int flags), (p, filler, flags)) \
  X(png_set_gray_to_rgb, void, (png_structrp p), (p))                                          \
  X(png_set_interlace_handling, int, (png_structrp p), (p))                                    \
  X(png_set_longjmp_fn, jmp_buf*, (png_structrp p, png_longjmp_ptr f, size_t n), (p, f, n))    \
  X(png_set_read_fn, void, (png_structrp p, png_voidp io, png_rw_ptr f), (p, io, f))           \
  X(png_set_user_limits, void, (png_structrp p, png_uint_32 w, png_uint_32 h), (p, w, h))

namespace {

#define TESSEL_SLOT(name, result, params, args) decltype(&::name) name = nullptr;
#define TESSEL_RESOLVE(name, result, params, args) \
  if (ok) ok = resolve(handle, #name, lib.name, lib.error);

// Opens soname and looks every symbol up; on any failure the library counts as absent and error
// says why.
void* openLibrary(const char* soname, std::string& error) {
  void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error = std::string("cannot load ") + soname + ": " + (why ? why : "unknown error");
  }
  return handle;
}

template <class F>
bool resolve(void* handle, const char* name, F& slot, std::string& error) {
  // dlsym on the library's own handle searches it and its dependencies only, never the
  // definitions of this file.
  slot = reinterpret_cast<F>(dlsym(handle, name));
  if (!slot) error = std::string("no ") + name + " in the library";
  return slot != nullptr;
}

struct freetypeLibrary {
  TESSEL_FREETYPE_FUNCTIONS(TESSEL_SLOT)
  decltype(&::FT_Init_FreeType) FT_Init_FreeType = nullptr;
  std::string error;
};

struct pngLibrary {
  TESSEL_PNG_FUNCTIONS(TESSEL_SLOT)
  decltype(&::png_create_read_struct) png_create_read_struct = nullptr;
  decltype(&::png_error) png_error = nullptr;
  decltype(&::png_longjmp) png_longjmp = nullptr;
  std::string error;
};

// Opened once, on the first call, and kept for the life of the process. The entry functions
// (FT_Init_FreeType, png_create_read_struct) are resolved last, so while either is set every other
// function of its library is too.
const freetypeLibrary& freetypeLib() {
  static const freetypeLibrary lib = [] {
    freetypeLibrary lib;
    void* handle = openLibrary("libfreetype.so.6", lib.error);
    bool ok = handle != nullptr;
    TESSEL_FREETYPE_FUNCTIONS(TESSEL_RESOLVE)
    if (ok) resolve(handle, "FT_Init_FreeType", lib.FT_Init_FreeType, lib.error);
    return lib;
  }();
  return lib;
}

const pngLibrary& pngLib() {
  static const pngLibrary lib = [] {
    pngLibrary lib;
    void* handle = openLibrary("libpng16.so.16", lib.error);
    bool ok = handle != nullptr;
    TESSEL_PNG_FUNCTIONS(TESSEL_RESOLVE)
    if (ok) ok = resolve(handle, "png_error", lib.png_error, lib.error);
    if (ok) ok = resolve(handle, "png_longjmp", lib.png_longjmp, lib.error);
    if (ok) resolve(handle, "png_create_read_struct", lib.png_create_read_struct, lib.error);
    return lib;
  }();
  return lib;
}

}  // namespace

namespace tessel::panel::detail {

std::string FreetypeLoadError() {
  return freetypeLib().error;
}

}  // namespace tessel::panel::detail

// The forwarding definitions. Every function but the two entries is reached only with an object
// that an entry made, so its library is open.
#define TESSEL_FORWARD_FREETYPE(name, result, params, args) \
  extern "C" result name params {                           \
    return freetypeLib().name args;                         \
  }
#define TESSEL_FORWARD_PNG(name, result, params, args) \
  extern "C" result name params {                      \
    return pngLib().name args;                         \
  }

TESSEL_FREETYPE_FUNCTIONS(TESSEL_FORWARD_FREETYPE)
TESSEL_PNG_FUNCTIONS(TESSEL_FORWARD_PNG)

extern "C" FT_Error FT_Init_FreeType(FT_Library* library) {
  const freetypeLibrary& lib = freetypeLib();
  if (!lib.FT_Init_FreeType) return FT_Err_Cannot_Open_Resource;
  return lib.FT_Init_FreeType(library);
}

extern "C" png_structp png_create_read_struct(png_const_charp version, png_voidp error,
                                              png_error_ptr onError, png_error_ptr onWarning) {
  const pngLibrary& lib = pngLib();
  if (!lib.png_create_read_struct) return nullptr;
  return lib.png_create_read_struct(version, error, onError, onWarning);
}

extern "C" void png_error(png_const_structrp p, png_const_charp message) {
  pngLib().png_error(p, message);
  std::abort();  // png_error never returns
}

extern "C" void png_longjmp(png_const_structrp p, int value) {
  pngLib().png_longjmp(p, value);
  std::abort();  // png_longjmp never returns
}
