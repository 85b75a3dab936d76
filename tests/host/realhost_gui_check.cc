// Checks a real host's screenshot of the editor against the panel painter's frame.
//
//   realhost_gui_check SHOT.png X Y EDITION [WIDTH HEIGHT]
//
// The panel of the class's default values is taken to start at (X, Y) of the screenshot; a few
// pixels of the face, the bit-depth field and the dial must be exactly the painter's. With the
// embedded window's WIDTH and HEIGHT (a GTK host makes it as large as its own plug-in window),
// every pixel of it beside and below the panel, within the screenshot, must be the face.
// Prints one "CHECK ..." line a pixel or band and "CHECK OK" or "CHECK FAIL"; the exit status
// is 0 or 1.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "panel/x11font.h"
#include "quillon/editor_captions.h"
#include "quillon/editor_paint.h"
#include "quillon/processor.h"

int main(int argc, char** argv) {
  if (argc != 5 && argc != 7) {
    std::fprintf(stderr, "usage: realhost_gui_check SHOT.png X Y EDITION [WIDTH HEIGHT]\n");
    return 2;
  }
  const int ox = std::atoi(argv[2]), oy = std::atoi(argv[3]), edition = std::atoi(argv[4]);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, argv[1])) {
    std::printf("CHECK FAIL cannot read %s\n", argv[1]);
    return 1;
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> shot(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, shot.data(), 0, nullptr)) {
    std::printf("CHECK FAIL cannot decode %s\n", argv[1]);
    return 1;
  }

  quillon::processor proc(static_cast<quillon::editionKind>(edition));
  quillon::ditherPanelState state;
  state.values = proc.editorValues();
  state.depth = std::to_string(int(state.values[quillon::kDepthID]));
  const tessel::plugin::EditorSize size = quillon::panelSizeOf(proc.Edition());
  const std::unique_ptr<tessel::panel::x11font::Painter> font = quillon::openCaptionFont();
  const std::vector<uint8_t> want =
      quillon::ditherPanel(size, size, state, quillon::captionPainter(font.get()));

  const struct {
    const char* part;
    int x, y;
  } points[] = {
      {"face", 2, 2},    {"face", 60, 28},  {"face", 236, 28}, {"field", 104, 22},
      {"field", 125, 9}, {"dial", 222, 38}, {"dial", 221, 38}, {"dial", 216, 45},
  };
  bool ok = true;
  for (const auto& p : points) {
    const int sx = ox + p.x, sy = oy + p.y;
    if (sx < 0 || sy < 0 || sx >= int(image.width) || sy >= int(image.height)) {
      std::printf("CHECK FAIL %s (%d,%d) lies outside the screenshot\n", p.part, p.x, p.y);
      ok = false;
      continue;
    }
    const uint8_t* g = &shot[(size_t(sy) * image.width + sx) * 3];
    const uint8_t* w = &want[(size_t(p.y) * size.Width + p.x) * 4];
    const bool same = g[0] == w[0] && g[1] == w[1] && g[2] == w[2];
    std::printf("CHECK %s %s (%d,%d): shown %d,%d,%d painted %d,%d,%d\n", same ? "ok" : "FAIL",
                p.part, p.x, p.y, g[0], g[1], g[2], w[0], w[1], w[2]);
    ok = ok && same;
  }
  if (argc == 7) {
    // The window beyond the panel, cut to the screenshot: every pixel the face.
    const int width = std::atoi(argv[5]), height = std::atoi(argv[6]);
    int pixels = 0, other = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int sx = ox + x, sy = oy + y;
        if ((x < size.Width && y < size.Height) || sx < 0 || sy < 0 || sx >= int(image.width) ||
            sy >= int(image.height))
          continue;
        const uint8_t* g = &shot[(size_t(sy) * image.width + sx) * 3];
        ++pixels;
        if (g[0] != 245 || g[1] != 245 || g[2] != 245) {
          if (other++ == 0) firstX = x, firstY = y;
        }
      }
    }
    std::printf(
        "CHECK %s band beside the panel: %d of %d pixels of the %dx%d window differ from "
        "the face",
        other == 0 ? "ok" : "FAIL", other, pixels, width, height);
    if (other > 0) std::printf(", the first at (%d,%d)", firstX, firstY);
    std::printf("\n");
    ok = ok && other == 0;
  }
  // The points must not all be one colour: a blank picture would match nothing.
  const uint8_t* face = &want[(size_t(2) * size.Width + 2) * 4];
  const uint8_t* field = &want[(size_t(22) * size.Width + 104) * 4];
  if (face[0] == field[0] && face[1] == field[1] && face[2] == field[2]) {
    std::printf("CHECK FAIL the face and the field are painted alike\n");
    ok = false;
  }
  std::printf("CHECK %s\n", ok ? "OK" : "FAIL");
  return ok ? 0 : 1;
}
