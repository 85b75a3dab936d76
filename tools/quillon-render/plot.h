// Noise-spectrum plots drawn with cairo into PNG files: one plot, or a sheet of small panels.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "spectrum.h"

namespace quillon::render {

// The level axis of the plots, in dB re full scale² per Hz: fixed, so that plots compare by eye.
// The default holds the flat noise of 8 to 24-bit words.
struct LevelRange {
  double low = -200;
  double high = -80;
};

struct Curve {
  std::string label;
  Spectrum spectrum;
};

struct Panel {
  std::string title;
  Spectrum spectrum;
};

// One plot: every curve over 20 Hz to Nyquist (marked) on a log axis, the flat reference as a
// dashed line, a legend with each curve's noise against the reference (in 3-5 kHz where the file
// reaches 5 kHz, and in total) and its ITU-R 468 weighted level. Written under a temporary name,
// then renamed.
tessel::Error PlotSpectrum(const std::string& path, bool force, const std::string& title,
                           const std::vector<Curve>& curves, double referenceDb, LevelRange range);

// Small panels side by side, `columns` per row, on the level axis, each with the reference line
// and the same figures as a curve's legend.
tessel::Error PlotSheet(const std::string& path, bool force, const std::string& title,
                        const std::string& subtitle, const std::vector<Panel>& panels,
                        double referenceDb, LevelRange range, int columns);

// Frees what cairo and fontconfig keep for the whole process (font maps, caches), so leak
// checkers see a clean exit. Call once no plot is being drawn.
void ReleasePlotCaches();

// A curve's figures as its legend gives them: the noise against the reference in 3-5 kHz (only
// when the file reaches 5 kHz) and in total, and the ITU-R 468 weighted level.
std::string NoiseFigures(const Spectrum& s, double referenceDb);

// The total noise power of a density relative to the flat reference density over 0..Nyquist.
double TotalRelativeDb(const Spectrum& s, double referenceDb);

}  // namespace quillon::render
