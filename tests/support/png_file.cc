// PNG files through libpng's simplified interface, and the reference-picture check.
#include "png_file.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>

namespace testsupport {

// Moves RGBA pictures between memory and PNG files, and checks a frame against a stored one.
// CheckPicture tests the buffer size first, then either writes the frame and returns, or reads the
// reference and compares it pixel by pixel. Reading and writing use the same pixel format, so the
// bytes can be compared directly.
bool ReadPNG(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  // PNG_IMAGE_SIZE needs the dimensions from the header read and the format set just above.
  rgba->assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return true;
}

bool WritePNG(const std::string& path, int width, int height, const uint8_t* rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  // A row stride of 0 tells libpng the rows are packed, width × 4 bytes each.
  return png_image_write_to_file(&image, path.c_str(), 0, rgba, 0, nullptr) != 0;
}

void CheckPicture(const std::string& path, int width, int height, std::span<const uint8_t> rgba) {
  ASSERT_EQ(rgba.size(), static_cast<size_t>(width) * height * 4) << path;
  if (std::getenv(kWriteReferences) != nullptr) {
    EXPECT_TRUE(WritePNG(path, width, height, rgba.data())) << "cannot write " << path;
    return;
  }
  int w = 0, h = 0;
  std::vector<uint8_t> want;
  ASSERT_TRUE(ReadPNG(path, &w, &h, &want)) << "cannot read " << path;
  // A failed ASSERT returns from the function, so the loop below runs only when both buffers have
  // the same size.
  ASSERT_EQ(w, width) << path;
  ASSERT_EQ(h, height) << path;
  int differing = 0;
  for (int i = 0; i < width * height; ++i) {
    if (std::memcmp(&want[size_t(i) * 4], &rgba[size_t(i) * 4], 4) == 0) continue;
    // Names the first five pixels but counts them all; at width 241, i = 500 is pixel (18, 2).
    if (++differing <= 5)
      ADD_FAILURE() << path << ": pixel (" << i % width << ", " << i / width << ")";
  }
  EXPECT_EQ(differing, 0) << path << " differs from the frame in " << differing << " pixels ("
                          << kWriteReferences << "=1 rewrites the references)";
}

}  // namespace testsupport
