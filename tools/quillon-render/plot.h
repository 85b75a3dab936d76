// Noise-spectrum plots drawn with cairo into PNG files: one plot, or a sheet of small panels.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "spectrum.h"

namespace quillon::render {

struct Curve {
  std::string label;
  Spectrum spectrum;
};

struct Panel {
  std::string title;
  Spectrum spectrum;
};

// One plot: every curve over 20 Hz to Nyquist on a log axis, the flat reference as a dashed
// line, a legend. Written under a temporary name, then renamed.
tessel::Error PlotSpectrum(const std::string& path, bool force, const std::string& title,
                           const std::vector<Curve>& curves, double referenceDb);

// Small panels side by side, `columns` per row, on one shared level axis, each with the
// reference line and its noise relative to it in 3-5 kHz and in total.
tessel::Error PlotSheet(const std::string& path, bool force, const std::string& title,
                        const std::string& subtitle, const std::vector<Panel>& panels,
                        double referenceDb, int columns);

// Frees what cairo and fontconfig keep for the whole process (font maps, caches), so leak
// checkers see a clean exit. Call once no plot is being drawn.
void ReleasePlotCaches();

// The total noise power of a density relative to the flat reference density over 0..Nyquist.
double TotalRelativeDb(const Spectrum& s, double referenceDb);

}  // namespace quillon::render
