// Popup menu rules: the PNG item bitmaps, geometry, drawing and input handling.
#include "panel/menu.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <stdexcept>

namespace tessel::panel {

namespace {

// Decoded images larger than this are refused rather than allocated.
constexpr png_uint_32 maxPNGSide = 16384;
// At 8 bytes a pixel this admits 16384 x 2048 exactly; both sides at their limit would need eight
// times as much.
constexpr size_t maxPNGBytes = size_t{256} << 20;

// Read cursor over the caller's bytes, which are borrowed. pos never exceeds size.
struct pngSource {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

// Lives in DecodeMenu's frame, so the text is still readable after the jump and after the libpng
// structs are destroyed. Its fixed array needs no allocation in the error path.
struct pngFailure {
  char message[200];
};

void readFromMemory(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<pngSource*>(png_get_io_ptr(png));
  // Comparing with the remainder cannot wrap, as pos stays within size. png_error does not return,
  // so memcpy runs only when all n bytes are there.
  if (n > src->size - src->pos) png_error(png, "truncated data");
  std::memcpy(out, src->data + src->pos, n);
  src->pos += n;
}

// libpng requires that its error handler never return. The message is copied first, cut to 199
// characters if longer, and then control jumps to the setjmp in decodeRGBA16.
void onError(png_structp png, png_const_charp message) {
  auto* f = static_cast<pngFailure*>(png_get_error_ptr(png));
  std::snprintf(f->message, sizeof f->message, "%s", message ? message : "unknown error");
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Decodes into 16-bit big-endian RGBA; returns an error text or null. Only plain data lives in
// this frame across setjmp, and every buffer is allocated before decoding starts.
const char* decodeRGBA16(const uint8_t* data, size_t size, std::vector<uint8_t>& pixels,
                         std::vector<png_bytep>& rows, png_uint_32& width, png_uint_32& height,
                         pngFailure& failure) {
  pngSource src{data, size, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, onError, onWarning);
  // Also the path taken when libpng could not be opened, as the forwarding function then gives
  // null.
  if (!png) return "out of memory";
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return "out of memory";
  }
  // Every png_error from here on lands in this branch, which frees both structs. The vectors
  // belong to the caller, so the jump skips no destructor of theirs.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return failure.message;
  }
  // Must precede png_read_info, so that an oversized header fails before any pixel memory is
  // requested.
  png_set_user_limits(png, maxPNGSide, maxPNGSide);
  png_set_read_fn(png, &src, readFromMemory);
  png_read_info(png, info);
  width = png_get_image_width(png, info);
  height = png_get_image_height(png, info);
  const int colorType = png_get_color_type(png, info);
  // The transformations bring every colour type to four 16-bit channels: expand turns palettes
  // into RGB, widens small grey depths and makes a tRNS chunk into alpha; expand_16 then widens
  // 8-bit samples.
  png_set_expand(png);
  png_set_expand_16(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  // Opaque alpha is added only when neither the colour type nor a tRNS chunk supplies one;
  // otherwise the pixel would get a fifth channel.
  if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_filler(png, 0xFFFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  // Has to follow all the transformations, since png_get_rowbytes reports the transformed row size
  // only after this update.
  png_read_update_info(png, info);
  const size_t stride = png_get_rowbytes(png, info);
  if (stride != static_cast<size_t>(width) * 8 ||
      static_cast<double>(stride) * height > maxPNGBytes)
    png_error(png, "unexpected row layout");
  pixels.resize(stride * height);
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; y++) rows[y] = pixels.data() + y * stride;
  png_read_image(png, rows.data());
  // Reads the chunks after the image data, so a file cut off there is refused too.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return nullptr;
}

}  // namespace

Menu DecodeMenu(std::span<const uint8_t> data) {
  std::vector<uint8_t> pixels;
  std::vector<png_bytep> rows;
  png_uint_32 width = 0, height = 0;
  pngFailure failure{};
  if (const char* why =
          decodeRGBA16(data.data(), data.size(), pixels, rows, width, height, failure))
    throw std::runtime_error(std::string("panel: decode menu bitmap: ") + why);
  Menu m;
  m.Width = static_cast<int32_t>(width) + 21;
  m.RGB.resize(static_cast<size_t>(width) * height * 3);
  const size_t n = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < n; i++) {
    const uint8_t* p = pixels.data() + i * 8;
    const uint32_t a = (uint32_t{p[6]} << 8) | p[7];
    for (int c = 0; c < 3; c++) {
      const uint32_t v = (uint32_t{p[2 * c]} << 8) | p[2 * c + 1];
      // Both factors are at most 65535, so the product fits in 32 bits. The division premultiplies
      // and the shift keeps the high byte: 65535 at alpha 32768 gives 32768, then 128. Alpha 0
      // gives black.
      m.RGB[i * 3 + c] = static_cast<uint8_t>((v * a / 0xFFFF) >> 8);
    }
  }
  return m;
}

// 51 is 17 rows times 3 bytes, and width - 21 is the bitmap's width: 3 items at width 100 need 3 *
// 51 * 79 = 12087 bytes. The range checks come first, so the product is computed from small
// positive numbers.
bool menuModel::Valid(size_t count, int width, size_t rgbSize) {
  return count >= 1 && count <= static_cast<size_t>(menuMaxItems) && width >= menuMinWidth &&
         width <= menuMaxWidth && rgbSize == count * 51 * static_cast<size_t>(width - 21);
}

// The result stays parallel to items, with 0 holding the place of an item without a key. "Save
// &As" gives "a"; an "&" at the very end gives 0.
std::vector<uint8_t> menuModel::Accelerators(std::span<const std::string> items) {
  std::vector<uint8_t> keys;
  keys.reserve(items.size());
  for (const std::string& item : items) {
    const size_t amp = item.find('&');
    uint8_t key = 0;
    if (amp != std::string::npos && amp + 1 < item.size()) {
      key = static_cast<uint8_t>(item[amp + 1]);
      if (key >= 'A' && key <= 'Z') key = static_cast<uint8_t>(key - 'A' + 'a');
    }
    keys.push_back(key);
  }
  return keys;
}

menuModel::menuModel(int width, int count, int selected, int separator, std::vector<uint8_t> text,
                     std::vector<uint8_t> keys)
    : width_(width),
      count_(count),
      separator_(std::max(separator, 0)),
      text_(std::move(text)),
      keys_(std::move(keys)),
      selected_(selected) {
  // Pads a short list with 0, so handle can index keys_ for every item.
  keys_.resize(static_cast<size_t>(count_));
}

// Three pixels above and below the rows, plus 9 for the separator gap: four items with a separator
// at 2 take 68 + 15 = 83 pixels. A separator beyond the last item adds nothing.
int menuModel::height() const {
  return menuRowHeight * count_ + (hasSeparator() && count_ >= separator_ ? 15 : 6);
}

// Rows from the separator on are shifted by the 9-pixel gap. With a separator at 2, row 1 covers
// 20 to 36, the gap 37 to 45, and row 2 starts at 46.
int menuModel::rowTop(int i) const {
  return menuRowHeight * i + (hasSeparator() && i >= separator_ ? 12 : 3);
}

int menuModel::itemAt(int x, int y) const {
  if (x <= 0 || x >= width_ - 1 || y <= 2 || y >= rowTop(count_ - 1) + menuRowHeight) return -1;
  if (hasSeparator()) {
    // The inverse of rowTop, and the two must change together. For a separator at 2, y from 37 to
    // 45 gives -2, and y = 46 gives (46 - 12) / 17 = 2.
    const int gap = 17 * separator_;
    if (y - 3 >= gap && y - 3 <= gap + 8) return -2;
    if (y - 3 > gap + 8) return (y - 12) / menuRowHeight;
  }
  return (y - 3) / menuRowHeight;
}

void menuModel::draw(std::vector<uint8_t>& frame) const {
  const int w = width_, h = height();
  frame.assign(static_cast<size_t>(w) * h * 4, 255);
  // Drops points outside the frame, so the loops below need no clipping of their own.
  const auto set = [&](int x, int y, const uint8_t* rgb) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    uint8_t* p = frame.data() + (static_cast<size_t>(y) * w + x) * 4;
    p[0] = rgb[0], p[1] = rgb[1], p[2] = rgb[2], p[3] = 255;
  };
  for (int x = 0; x < w; x++) set(x, 0, menuFrameGrey), set(x, h - 1, menuFrameGrey);
  for (int y = 0; y < h; y++) set(0, y, menuFrameGrey), set(w - 1, y, menuFrameGrey);
  if (hasSeparator())
    for (int x = 4; x <= w - 5; x++) set(x, 17 * separator_ + 7, menuFrameGrey);
  if (item_ >= 0)
    for (int y = rowTop(item_); y < rowTop(item_) + menuRowHeight; y++)
      for (int x = 2; x < w - 2; x++) set(x, y, menuHighlight);
  if (selected_ >= 0) {
    static constexpr uint8_t black[3] = {0, 0, 0};
    const int top = rowTop(selected_);
    // The selection mark is a 4 x 4 dot without its corners. It is drawn after the highlight,
    // which would otherwise cover it.
    for (int y = top + 7; y <= top + 10; y++) set(9, y, black), set(10, y, black);
    for (int y = top + 8; y <= top + 9; y++) set(8, y, black), set(11, y, black);
  }
  const int tw = w - 21;
  const int th = count_ * menuRowHeight;
  // With too little text data the menu keeps its frame, highlight and mark, and nothing is read
  // past the buffer.
  if (tw <= 0 || text_.size() < static_cast<size_t>(tw) * th * 3) return;
  for (int y = 0; y < th; y++) {
    const int item = y / menuRowHeight;
    // The bitmap has no separator gap, so each source row is moved to its item's place: with a
    // separator at 2, source row 35 is row 1 of item 2 and lands at 47.
    const int fy = rowTop(item) + y % menuRowHeight;
    for (int x = 0; x < tw; x++) {
      const uint8_t* src = text_.data() + (static_cast<size_t>(y) * tw + x) * 3;
      if (src[0] == 255 && src[1] == 255 && src[2] == 255) continue;
      uint8_t rgb[3] = {src[0], src[1], src[2]};
      // On the highlighted row the text is multiplied by the highlight colour, so soft edges blend
      // with it: grey 128 becomes 106 in red, and black stays black.
      if (item == item_)
        for (int c = 0; c < 3; c++) rgb[c] = static_cast<uint8_t>(rgb[c] * menuHighlight[c] / 255);
      set(x + menuTextLeft, fy, rgb);
    }
  }
}

menuOutcome menuModel::handle(const menuInput& in) {
  menuOutcome out;
  switch (in.kind) {
    case menuInput::Press: {
      if (in.button != ButtonLeft && in.button != ButtonRight) break;
      const int at = itemAt(in.x, in.y);
      if (at == -2) break;
      if (at < 0) {
        out.close = true;
        break;
      }
      pressed_ = true;
      break;
    }
    case menuInput::Release: {
      if (in.button != ButtonLeft && in.button != ButtonRight) break;
      // This is the release of the button that opened the menu. It chooses only if a Motion event
      // has already highlighted the item under the pointer. held_ is cleared either way, so the
      // next click follows the ordinary rules.
      if (held_ != ButtonNone && in.button == held_) {
        held_ = ButtonNone;
        const int at = itemAt(in.x, in.y);
        if (at >= 0 && at == item_) {
          out.close = true;
          out.chosen = at;
        }
        break;
      }
      // An ordinary release counts only after a press inside the rows. It takes the item under the
      // release, not the one pressed; off the items it closes the menu with no choice.
      if (!pressed_) break;
      pressed_ = false;
      out.close = true;
      const int at = itemAt(in.x, in.y);
      if (at >= 0) out.chosen = at;
      break;
    }
    case menuInput::Motion: {
      // The separator's -2 is folded into -1, so moving onto the gap removes the highlight.
      const int at = std::max(itemAt(in.x, in.y), -1);
      if (at != item_) {
        item_ = at;
        out.redraw = true;
      }
      break;
    }
    case menuInput::KeyPress: {
      // A keypad key is never an accelerator, and of the keypad's named keys only Enter acts.
      if (in.keypad && in.key != KeyEnter) return out;
      int32_t k = in.rune;
      // Lower-cases ASCII and Latin-1 capitals, both 0x20 below their small letters: 0xC0 becomes
      // 0xE0. 0xD7 is the multiplication sign and has no small form.
      if ((k >= 'A' && k <= 'Z') || (k >= 0xC0 && k <= 0xDE && k != 0xD7)) k += 0x20;
      // Accelerators are tried before the navigation keys. When two items share a key, the first
      // one wins; a rune of 0 or less matches nothing.
      for (int i = 0; k > 0 && i < count_; i++) {
        if (keys_[i] != 0 && keys_[i] == k) {
          out.close = true;
          out.chosen = i;
          return out;
        }
      }
      switch (in.key) {
        case KeyEnter:
          out.close = true;
          // With nothing highlighted item_ is -1, so Enter closes the menu without a choice.
          out.chosen = item_;
          return out;
        case KeyEscape:
          out.close = true;
          return out;
        case KeyUp:
          // Up wraps to the last item from the first or from no highlight; Down wraps the other
          // way to the first.
          item_ = item_ <= 0 ? count_ - 1 : item_ - 1;
          break;
        case KeyDown:
          item_ = item_ < 0 || item_ >= count_ - 1 ? 0 : item_ + 1;
          break;
        case KeyHome:
          item_ = 0;
          break;
        case KeyEnd:
          item_ = count_ - 1;
          break;
        default:
          return out;
      }
      out.redraw = true;
      break;
    }
    case menuInput::Other:
      break;
  }
  return out;
}

}  // namespace tessel::panel
