// Reference pictures: RGBA pictures read from and written to PNG files, and the one check that
// compares a frame with its reviewed reference.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace testsupport {

// Set (to anything) in the environment, CheckPicture rewrites the references instead of
// comparing; look at the new pictures before committing them.
inline constexpr const char* kWriteReferences = "QUILLON_WRITE_REFERENCES";

// The file's pixels as RGBA, 4 bytes a pixel, rows top to bottom; false when it cannot be read.
bool ReadPNG(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgba);
// Writes width × height RGBA pixels (stride width × 4); whether it worked.
bool WritePNG(const std::string& path, int width, int height, const uint8_t* rgba);

// Compares width × height RGBA pixels byte for byte with the reference PNG at path (a reference
// without alpha reads as opaque) and reports a difference as a test failure naming the first
// differing pixels. With kWriteReferences set it writes the pixels as the reference instead.
void CheckPicture(const std::string& path, int width, int height, std::span<const uint8_t> rgba);

}  // namespace testsupport
