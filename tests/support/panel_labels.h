// The panel's captions with their logical boxes, shared by the caption pictures and the caption
// benchmark.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "panel/captions.h"

namespace testsupport {

// A selection of the panel's captions on the 241 × 85 panel (x, y, width; 13 high, 12 points);
// the last one holds punctuation and the Latin-1 µ.
inline const tessel::panel::Label kPanelLabels[] = {
    {"Final Bit Depth:", 4, 7, 76, 13},
    {"16", 86, 7, 40, 13},
    {"Bit", 156, 7, 14, 13},
    {"Limit", 196, 7, 40, 13},
    {"Dither Type:", 8, 36, 60, 13},
    {"Amp:", 182, 36, 25, 13},
    {"Triangular", 74, 36, 80, 13},
    {"Noiseshaper Type:", 8, 62, 90, 13},
    {"(A+B)/2 & [0-9] 5\xB5s", 104, 62, 130, 13},
};

// The labels scaled by s as the painter scales its boxes: each edge rounded, at least 1 wide.
inline std::vector<tessel::panel::Label> ScaledPanelLabels(double s) {
  std::vector<tessel::panel::Label> out;
  for (tessel::panel::Label l : kPanelLabels) {
    const int x = int(std::lround(l.X * s)), y = int(std::lround(l.Y * s));
    l.Width = std::max(1, int(std::lround((l.X + l.Width) * s)) - x);
    l.Height = int(std::lround(l.Height * s));
    l.X = x, l.Y = y;
    out.push_back(l);
  }
  return out;
}

}  // namespace testsupport
