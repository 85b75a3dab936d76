// cairo drawing of spectra: axes, grid, ticks, labels, curves and the reference line.
#include "plot.h"

#include <cairo.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "audio_file.h"
#include "base/format.h"

namespace quillon::render {

using tessel::Error;
using tessel::Errorf;

namespace {

// Draws noise spectra into an in-memory cairo image and writes that image out as a PNG. A plot
// starts by painting a surface, then an axes value fixes how frequency and level map to pixels,
// and the frame, reference line and curves are drawn through that one mapping so they line up.
// Drawing order matters, since the frame fills its area with white and would cover anything drawn
// earlier. Drawing calls return nothing; cairo keeps an error in the context until save() checks
// it and hands the PNG writer to WriteReplacing. The legend figures come from the same spectra as
// the curves.
constexpr double kLowHz = 20;
constexpr const char* kFont = "DejaVu Sans";

struct rgb {
  double r, g, b;
};
// Colours are taken by curve index modulo the table size, so a ninth curve starts again at the
// first one. Sheet panels hold one curve each and use the first entry.
constexpr rgb kPalette[] = {{0.12, 0.47, 0.71}, {0.84, 0.37, 0.0}, {0.17, 0.63, 0.17},
                            {0.75, 0.1, 0.15},  {0.58, 0.4, 0.74}, {0.55, 0.34, 0.29},
                            {0.89, 0.47, 0.76}, {0.35, 0.35, 0.35}};

struct box {
  double x, y, w, h;
};

// The frame of one plot and its value-to-pixel mapping.
struct axes {
  box area;
  double nyquist;
  double lo, hi;  // dB at the bottom and top
  double X(double hz) const {
    // Position is linear in the logarithm of frequency, so nyquist must lie above kLowHz or b - a
    // is zero or negative. With nyquist at 22050, 1000 Hz gives (3 - 1.301) / (4.343 - 1.301),
    // about 0.56 of the width.
    const double a = std::log10(kLowHz), b = std::log10(nyquist);
    return area.x + (std::log10(hz) - a) / (b - a) * area.w;
  }
  // Exact inverse of X(); drawCurve uses it to learn which frequencies a pixel column covers.
  double Hz(double x) const {
    const double a = std::log10(kLowHz), b = std::log10(nyquist);
    return std::pow(10.0, a + (x - area.x) / area.w * (b - a));
  }
  // Pixel y grows downwards, so the level is measured from hi. In a -200 to -80 range, an area at
  // y 64 and 546 high puts -140 dB halfway down, at 337.
  double Y(double db) const { return area.y + (hi - db) / (hi - lo) * area.h; }
};

std::string hzText(double hz) {
  if (hz >= 1000) return tessel::FormatShortest(hz / 1000) + "k";
  return tessel::FormatShortest(hz);
}

// alignX and alignY say which part of the text's inked box lands on (x, y): 0 is the left or top
// edge, 0.5 the middle, 1 the right or bottom edge.
void text(cairo_t* cr, const std::string& s, double x, double y, double size, double alignX,
          double alignY, bool bold = false) {
  cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, s.c_str(), &e);
  // cairo wants the baseline origin, not a box corner, so the bearings are taken off. With
  // y_bearing -11, height 11 and alignY 0.5, the baseline goes 5.5 below y, which centres the ink
  // on it.
  cairo_move_to(cr, x - e.x_bearing - e.width * alignX, y - e.y_bearing - e.height * alignY);
  cairo_show_text(cr, s.c_str());
}

void textRotated(cairo_t* cr, const std::string& s, double x, double y, double size) {
  cairo_save(cr);
  // The origin moves to the anchor before the turn, so the text rotates about its own centre and
  // reads from bottom to top.
  cairo_translate(cr, x, y);
  cairo_rotate(cr, -M_PI / 2);
  text(cr, s, 0, 0, size, 0.5, 0.5);
  cairo_restore(cr);
}

// Grid, ticks and tick labels; axis titles when `titles`.
void drawFrame(cairo_t* cr, const axes& a, double font, bool titles, bool everyTick) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, a.area.x, a.area.y, a.area.w, a.area.h);
  cairo_fill(cr);
  cairo_set_line_width(cr, 1);
  // Minor and major frequency lines: 1-9 times each decade.
  for (double decade = 10; decade <= a.nyquist; decade *= 10) {
    for (int m = 1; m <= 9; ++m) {
      const double hz = decade * m;
      // The first decade starts at 10 Hz, below the axis, and the last usually runs past Nyquist;
      // both ends are skipped here.
      if (hz < kLowHz || hz > a.nyquist) continue;
      // Half a pixel centres the one-pixel line on a pixel column; on a whole coordinate it would
      // smear over two.
      const double x = std::round(a.X(hz)) + 0.5;
      const bool major = m == 1 || m == 2 || m == 5;
      cairo_set_source_rgb(cr, major ? 0.8 : 0.91, major ? 0.8 : 0.91, major ? 0.8 : 0.91);
      cairo_move_to(cr, x, a.area.y);
      cairo_line_to(cr, x, a.area.y + a.area.h);
      cairo_stroke(cr);
      // Without everyTick the labels 50 and 500 are dropped to save room in small panels, while 5k
      // stays. Their grid lines are still drawn.
      if (major && (everyTick || m != 5 || decade >= 1000)) {
        cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
        text(cr, hzText(hz), x, a.area.y + a.area.h + font * 0.45, font, 0.5, 0);
      }
    }
  }
  const double step = (a.hi - a.lo) > 60 ? 20 : 10;
  // Starts at the first multiple of step at or above lo: -190 with step 20 gives ceil(-9.5) * 20 =
  // -180. The small tolerance keeps the top line when hi is itself a multiple.
  for (double db = std::ceil(a.lo / step) * step; db <= a.hi + 1e-9; db += step) {
    const double y = std::round(a.Y(db)) + 0.5;
    cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
    cairo_move_to(cr, a.area.x, y);
    cairo_line_to(cr, a.area.x + a.area.w, y);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
    text(cr, tessel::FormatShortest(db), a.area.x - font * 0.4, y, font, 1, 0.5);
  }
  cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
  // Inset by half a pixel so that the whole outline falls inside the area.
  cairo_rectangle(cr, a.area.x + 0.5, a.area.y + 0.5, a.area.w - 1, a.area.h - 1);
  cairo_stroke(cr);
  // The axis ends at the file's Nyquist frequency: say so where it ends.
  cairo_set_source_rgb(cr, 0.55, 0.1, 0.1);
  cairo_set_line_width(cr, 2);
  cairo_move_to(cr, a.area.x + a.area.w - 1, a.area.y);
  cairo_line_to(cr, a.area.x + a.area.w - 1, a.area.y + a.area.h);
  cairo_stroke(cr);
  cairo_set_line_width(cr, 1);
  const std::string nyquist = a.nyquist >= 1000 ? tessel::FormatShortest(a.nyquist / 1000) + " kHz"
                                                : tessel::FormatShortest(a.nyquist) + " Hz";
  text(cr, "Nyquist " + nyquist, a.area.x + a.area.w - font * 0.4, a.area.y + font * 0.4,
       font * 0.9, 1, 0);
  cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
  if (titles) {
    text(cr, "frequency (Hz)", a.area.x + a.area.w / 2, a.area.y + a.area.h + font * 2.1, font, 0.5,
         0);
    textRotated(cr, "noise density (dB re full scale² per Hz)", a.area.x - font * 3.6,
                a.area.y + a.area.h / 2, font);
  }
}

void drawReference(cairo_t* cr, const axes& a, double referenceDb, double width) {
  // Dash lengths scale with the line width; at 1.5 they are 9 on and 6 off, the pattern the
  // legends draw.
  const double dash[] = {6 * width, 4 * width};
  // The dash pattern is part of cairo's state, so without the save and restore the curves drawn
  // next would be dashed too.
  cairo_save(cr);
  cairo_set_dash(cr, dash, 2, 0);
  cairo_set_line_width(cr, width);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  const double y = a.Y(referenceDb);
  cairo_move_to(cr, a.area.x, y);
  cairo_line_to(cr, a.area.x + a.area.w, y);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// The density averaged over each pixel column's band, clipped to the frame.
void drawCurve(cairo_t* cr, const axes& a, const Spectrum& s, const rgb& color, double width) {
  cairo_save(cr);
  cairo_rectangle(cr, a.area.x, a.area.y, a.area.w, a.area.h);
  // The clip can only be widened again by restoring the saved state, hence the save and restore
  // around the whole curve.
  cairo_clip(cr);
  cairo_set_source_rgb(cr, color.r, color.g, color.b);
  cairo_set_line_width(cr, width);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  const int columns = static_cast<int>(a.area.w);
  for (int i = 0; i < columns; ++i) {
    const double x0 = a.area.x + i;
    // Neighbouring columns share an edge frequency, so their bands cover the axis without gaps and
    // a narrow peak between two column centres still counts. On a 1152-pixel axis up to 22050 Hz
    // the first band is about 20 to 20.12 Hz.
    const double db = s.BandDb(a.Hz(x0), a.Hz(x0 + 1));
    // The limit lies 10 pixels outside the frame, so a curve that leaves the range disappears
    // behind the clip instead of running along the border.
    const double y = std::clamp(a.Y(db), a.area.y - 10, a.area.y + a.area.h + 10);
    if (i == 0) {
      cairo_move_to(cr, x0 + 0.5, y);
    } else {
      cairo_line_to(cr, x0 + 0.5, y);
    }
  }
  cairo_stroke(cr);
  cairo_restore(cr);
}

// Owns the image and its drawing context. s must stay declared before cr, because members are
// initialised in that order and cr is created from s. cairo reports a failed creation through an
// error object rather than null, so the constructor needs no check and save() finds the error.
struct surface {
  cairo_surface_t* s;
  cairo_t* cr;
  surface(int w, int h)
      : s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h)), cr(cairo_create(s)) {
    cairo_set_source_rgb(cr, 0.97, 0.97, 0.965);
    cairo_paint(cr);
  }
  ~surface() {
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
  // A copy would release the same cairo objects a second time.
  surface(const surface&) = delete;
  surface& operator=(const surface&) = delete;
};

// PNG bytes into a file, keeping the first write's errno so the error can say why.
struct pngFile {
  int fd;
  int error = 0;
};

// cairo calls this repeatedly with pieces of the PNG; a status other than success makes it stop.
// write() may take only part of a piece, so the loop goes on from where it stopped and retries
// after an interrupting signal.
cairo_status_t writeBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* f = static_cast<pngFile*>(closure);
  while (length > 0) {
    const ssize_t n = write(f->fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno, so it is reported as a full disk.
      f->error = n < 0 ? errno : ENOSPC;
      return CAIRO_STATUS_WRITE_ERROR;
    }
    data += n;
    length -= static_cast<unsigned int>(n);
  }
  return CAIRO_STATUS_SUCCESS;
}

// The callback for WriteReplacing: context is the cairo surface, the bytes go to temp, and path
// serves only for the messages.
Error writePng(const std::string& temp, const std::string& path, void* context) {
  auto* s = static_cast<cairo_surface_t*>(context);
  // There is no O_CREAT, so temp must already exist when this runs.
  pngFile f{open(temp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC)};
  if (f.fd < 0) return Errorf("cannot write %s: %s", path, std::strerror(errno));
  const cairo_status_t status = cairo_surface_write_to_png_stream(s, &writeBytes, &f);
  // Closing can be the first place a delayed write error shows. Its errno is kept only if nothing
  // failed before, so the earlier cause is the one reported.
  if (close(f.fd) != 0 && f.error == 0 && status == CAIRO_STATUS_SUCCESS) f.error = errno;
  // Checked before the cairo status, which would merely say that writing failed.
  if (f.error) return Errorf("cannot write %s: %s", path, std::strerror(f.error));
  if (status != CAIRO_STATUS_SUCCESS) {
    return Errorf("cannot write %s: %s", path, cairo_status_to_string(status));
  }
  return {};
}

Error save(surface& out, const std::string& path, bool force) {
  // Finishes pending drawing before the surface's pixels are read.
  cairo_surface_flush(out.s);
  if (cairo_status(out.cr) != CAIRO_STATUS_SUCCESS) {
    return Errorf("%s: drawing failed: %s", path, cairo_status_to_string(cairo_status(out.cr)));
  }
  return WriteReplacing(path, force, &writePng, out.s);
}

std::string signedDb(double db) {
  // The sign is written by hand to get a true minus character, and abs keeps a second one from
  // appearing: -3.2 gives "−3.2 dB" and 0 gives "+0.0 dB".
  return tessel::Sprintf("%s%.1f dB", db >= 0 ? "+" : "−", std::abs(db));
}

}  // namespace

void ReleasePlotCaches() {
  // cairo's font data refers to fontconfig objects, so cairo must let go of it before fontconfig
  // shuts down.
  cairo_debug_reset_static_data();
  FcFini();
}

std::string NoiseFigures(const Spectrum& s, double referenceDb) {
  std::string out;
  // Left out when the band would reach past Nyquist, as for an 8 kHz file.
  if (s.rate / 2 >= 5000) out = "3–5 kHz " + signedDb(s.BandDb(3000, 5000) - referenceDb) + ", ";
  const double weighted = Weighted468Dbfs(s);
  return out + "total " + signedDb(TotalRelativeDb(s, referenceDb)) + " against flat; " +
         tessel::Sprintf("%s%.1f dBFS ITU-R 468", weighted < 0 ? "−" : "+", std::abs(weighted));
}

double TotalRelativeDb(const Spectrum& s, double referenceDb) {
  double sum = 0;
  // Starts at bin 1, which leaves out any constant offset in the signal.
  for (size_t k = 1; k < s.psd.size(); ++k) sum += s.psd[k];
  const double total = sum * s.BinHz();
  // The flat density times the bandwidth: -140 dB at a rate of 44100 gives 1e-14 * 22050, about
  // 2.2e-10.
  const double flat = std::pow(10.0, referenceDb / 10) * (s.rate / 2);
  // Silence has no logarithm, so it gets a very low fixed level.
  return total > 0 ? 10 * std::log10(total / flat) : -400;
}

Error PlotSpectrum(const std::string& path, bool force, const std::string& title,
                   const std::vector<Curve>& curves, double referenceDb, LevelRange range) {
  if (curves.empty()) return Errorf("%s: nothing to plot", path);
  const int width = 1280, height = 760;
  surface out(width, height);
  cairo_t* cr = out.cr;
  const double font = 15;
  // The margins leave 1152 by 546 pixels, with room below for the axis title and legend. The first
  // curve's rate sets the frequency axis for the whole plot, which is why curves must not be
  // empty.
  axes a{{96, 64, width - 96 - 32.0, height - 64 - 150.0},
         curves[0].spectrum.rate / 2,
         range.low,
         range.high};

  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  text(cr, title, width / 2.0, 22, 20, 0.5, 0, true);
  drawFrame(cr, a, font, true, true);
  drawReference(cr, a, referenceDb, 1.5);
  for (size_t i = 0; i < curves.size(); ++i) {
    drawCurve(cr, a, curves[i].spectrum, kPalette[i % std::size(kPalette)], 1.8);
  }

  // Legend below the axis titles: one row per curve, then the reference.
  double y = a.area.y + a.area.h + 62;
  const double x = a.area.x;
  // Draws a sample line and its label at the current y, then moves y down for the next row, so
  // calls must follow the order of the legend.
  auto legendRow = [&](const std::string& label, const rgb& color, bool dashed) {
    const double dash[] = {9, 6};
    cairo_save(cr);
    if (dashed) cairo_set_dash(cr, dash, 2, 0);
    cairo_set_source_rgb(cr, color.r, color.g, color.b);
    cairo_set_line_width(cr, dashed ? 1.5 : 2.5);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + 36, y);
    cairo_stroke(cr);
    cairo_restore(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    text(cr, label, x + 46, y, font, 0, 0.5);
    y += font * 1.5;
  };
  // The legend names at most three curves, but all of them are drawn above.
  const size_t shown = std::min<size_t>(curves.size(), 3);
  for (size_t i = 0; i < shown; ++i) {
    const Curve& c = curves[i];
    legendRow(tessel::Sprintf("%s   (%s)", c.label, NoiseFigures(c.spectrum, referenceDb)),
              kPalette[i % std::size(kPalette)], false);
  }
  if (curves.size() > shown) {
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    text(cr, tessel::Sprintf("… and %d more", static_cast<int>(curves.size() - shown)), x + 46, y,
         font, 0, 0.5);
    y += font * 1.5;
  }
  legendRow(tessel::Sprintf("flat: rectangular dither of 1 step peak to peak, no shaping (%.1f dB)",
                            referenceDb),
            {0.1, 0.1, 0.1}, true);
  return save(out, path, force);
}

Error PlotSheet(const std::string& path, bool force, const std::string& title,
                const std::string& subtitle, const std::vector<Panel>& panels, double referenceDb,
                LevelRange range, int columns) {
  if (panels.empty()) return Errorf("%s: nothing to plot", path);
  // Zero or negative columns become 1, which keeps the divisions below valid, and there are never
  // more columns than panels.
  columns = std::max(1, std::min(columns, static_cast<int>(panels.size())));
  // Rounds up: 7 panels in 3 columns make (7 + 2) / 3 = 3 rows.
  const int rows = (static_cast<int>(panels.size()) + columns - 1) / columns;
  const double cellW = 420, cellH = 300, top = 96, left = 24;
  const int width = static_cast<int>(left * 2 + cellW * columns);
  const int height = static_cast<int>(top + cellH * rows + 20);
  surface out(width, height);
  cairo_t* cr = out.cr;
  const double lo = range.low, hi = range.high;

  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  text(cr, title, width / 2.0, 16, 22, 0.5, 0, true);
  text(cr, subtitle, width / 2.0, 50, 14, 0.5, 0);
  const double dash[] = {9, 6};
  cairo_save(cr);
  cairo_set_dash(cr, dash, 2, 0);
  cairo_set_line_width(cr, 1.5);
  cairo_move_to(cr, width / 2.0 - 300, 80);
  cairo_line_to(cr, width / 2.0 - 264, 80);
  cairo_stroke(cr);
  cairo_restore(cr);
  text(cr,
       tessel::Sprintf("flat: rectangular dither of 1 step peak to peak, no shaping (%.1f dB re "
                       "full scale² per Hz)",
                       referenceDb),
       width / 2.0 - 256, 80, 13, 0, 0.5);

  const double font = 12;
  for (size_t i = 0; i < panels.size(); ++i) {
    // Panels fill row by row. In 3 columns, index 4 falls in column 1 of row 1, at x 24 + 420 =
    // 444 and y 96 + 300 = 396.
    const double cx = left + cellW * static_cast<double>(i % columns);
    const double cy = top + cellH * static_cast<double>(i / columns);
    const Panel& p = panels[i];
    // Each panel ends at its own file's Nyquist frequency, while the level range is shared, so
    // heights compare across the sheet.
    axes a{{cx + 52, cy + 44, cellW - 52 - 14, cellH - 44 - 44}, p.spectrum.rate / 2, lo, hi};
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    text(cr, p.title, cx + 52, cy + 6, 13.5, 0, 0, true);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    text(cr, NoiseFigures(p.spectrum, referenceDb), cx + 52, cy + 25, 11, 0, 0);
    drawFrame(cr, a, font, false, false);
    drawReference(cr, a, referenceDb, 1.2);
    drawCurve(cr, a, p.spectrum, kPalette[0], 1.6);
    if (i % columns == 0) {
      cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
      textRotated(cr, "dB/Hz", cx + 10, a.area.y + a.area.h / 2, font);
    }
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    text(cr, "Hz", a.area.x + a.area.w, a.area.y + a.area.h + font * 1.9, font, 1, 0);
  }
  return save(out, path, force);
}

}  // namespace quillon::render
