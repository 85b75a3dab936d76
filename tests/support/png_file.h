// Reading and writing RGBA pictures as PNG files, for the tests that compare frames with reviewed
// reference pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// The file's pixels as RGBA, 4 bytes a pixel, rows top to bottom; false when it cannot be read.
bool ReadPNG(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgba);
// Writes width × height RGBA pixels (stride width × 4); whether it worked.
bool WritePNG(const std::string& path, int width, int height, const uint8_t* rgba);

}  // namespace testsupport
