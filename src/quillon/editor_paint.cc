// The panel painter: layout scaling, the bevelled primitives, the dial and the caption list.
#include "quillon/editor_paint.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "base/utf8.h"
#include "panel/window.h"
#include "quillon/processor.h"

namespace quillon {
namespace {

using tessel::plugin::EditorSize;
using tessel::renderer::Color;
using tessel::renderer::Context;

constexpr uint8_t kFace = tessel::panel::faceColor.R;
static_assert(tessel::panel::faceColor == tessel::native::Color8{kFace, kFace, kFace});
constexpr uint8_t kField = 255;
constexpr uint8_t kSelection = 190;
constexpr uint8_t kInk = 0;

// Rows of the check mark, top to bottom: x offset from the box's left edge, width.
constexpr int kCheckRows[7][2] = {{9, 1}, {8, 2}, {7, 3}, {3, 1}, {3, 4}, {3, 3}, {4, 2}};

// The check box in the layout: 13 by 13 at the switch's left edge, one row below its top; the
// mark's first row lies 3 rows below the box's top. Scaled like every other rectangle, so at
// scale 1 it is the box the switch has always had.
constexpr panelRect kCheckBox{limitBounds.left, limitBounds.top + 1, limitBounds.left + 13,
                              limitBounds.top + 14};
// The caption "Limit" starts 3 pixels right of the box.
constexpr int kLimitTextLeft = kCheckBox.right + 3;

// Captions keep this far from the next control.
constexpr int kCaptionGap = 2;

// A list's drop-down button is 17 pixels wide at scale 1, inside the well's 2-pixel bevel.
constexpr int kComboButton = 17;
constexpr int kComboBevel = 2;

int roundAway(double v) {
  return static_cast<int>(std::round(v));
}

Color grey(uint8_t g) {
  return Color{g, g, g, 255};
}

struct scale {
  double x, y;
  panelRect rect(panelRect r) const { return scaledRect(r, x, y); }
  // A label at logical (lx, ly) reaching to logical right edge lr.
  tessel::panel::Label label(std::string text, double lx, double ly, double lr) const {
    tessel::panel::Label l;
    l.Text = std::move(text);
    l.X = roundAway(lx * x);
    l.Y = roundAway(ly * y);
    l.Width = std::max(1, roundAway(lr * x) - l.X);
    return l;
  }
  int fontHeight() const { return std::max(1, roundAway(11 * y)); }
};

tessel::panel::Label pixelLabel(std::string text, int x, int y, int width) {
  tessel::panel::Label l;
  l.Text = std::move(text);
  l.X = x;
  l.Y = y;
  l.Width = std::max(1, width);
  return l;
}

// Captions are 13 pixels high at 12 points, left- and top-aligned.
void finish(std::vector<tessel::panel::Label>& labels) {
  for (auto& l : labels) {
    l.Height = 13;
    l.Points = 12;
    l.Center = false;
    l.Middle = false;
  }
}

template <size_t N>
std::string listText(const std::array<std::string_view, N>& texts, double value) {
  if (!(value >= 0) || value >= static_cast<double>(N)) return {};
  return std::string(texts[static_cast<size_t>(value)]);
}

bool isFIR(EditorSize logical) {
  return logical.Height == kFIRPanelSize.Height;
}

}  // namespace

panelRect scaledRect(panelRect r, double xScale, double yScale) {
  panelRect s{roundAway(r.left * xScale), roundAway(r.top * yScale), roundAway(r.right * xScale),
              roundAway(r.bottom * yScale)};
  if (s.left > s.right) std::swap(s.left, s.right);
  if (s.top > s.bottom) std::swap(s.top, s.bottom);
  return s;
}

panelRect insetRect(panelRect r, int n) {
  panelRect s{r.left + n, r.top + n, r.right - n, r.bottom - n};
  if (s.left > s.right) s.left = s.right = r.left + (r.right - r.left) / 2;
  if (s.top > s.bottom) s.top = s.bottom = r.top + (r.bottom - r.top) / 2;
  return s;
}

void ditherRect(Context& c, panelRect r, uint8_t shade) {
  c.SetColor(grey(shade));
  c.FillRectangle(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void ditherEdge(Context& c, panelRect bounds, uint8_t topLeft, uint8_t bottomRight) {
  ditherRect(c, bounds, bottomRight);
  ditherRect(c, {bounds.left, bounds.top, bounds.right - 1, bounds.top + 1}, topLeft);
  ditherRect(c, {bounds.left, bounds.top, bounds.left + 1, bounds.bottom - 1}, topLeft);
}

void ditherWell(Context& c, panelRect bounds) {
  ditherEdge(c, bounds, 166, 255);
  ditherEdge(c, insetRect(bounds, 1), 106, 227);
  ditherRect(c, insetRect(bounds, 2), kField);
}

void ditherButton(Context& c, panelRect bounds, bool pressed) {
  if (pressed) {
    ditherEdge(c, bounds, 106, 227);
    ditherEdge(c, insetRect(bounds, 1), 166, 255);
  } else {
    ditherEdge(c, bounds, 227, 106);
    ditherEdge(c, insetRect(bounds, 1), 255, 166);
  }
  ditherRect(c, insetRect(bounds, 2), kFace);
}

void ditherArrow(Context& c, int x, int y, int scale, bool up) {
  for (int i = 0; i < 4; ++i) {
    const int k = up ? i : 3 - i;
    ditherRect(c, {x - scale * k, y + scale * i, x + scale * (k + 1), y + scale * (i + 1)}, kInk);
  }
}

panelRect comboButton(panelRect bounds, double xScale) {
  const int width = roundAway(kComboButton * xScale);
  return {bounds.right - kComboBevel - width, bounds.top + kComboBevel, bounds.right - kComboBevel,
          bounds.bottom - kComboBevel};
}

void ditherCombo(Context& c, panelRect bounds, double xScale) {
  ditherWell(c, bounds);
  const panelRect button = comboButton(bounds, xScale);
  ditherButton(c, button, false);
  // The arrow's blocks grow with the button; at scale 1 they are single pixels at left + 8.
  const int width = button.right - button.left;
  const int k = std::max(1, roundAway(width / double(kComboButton)));
  ditherArrow(c, button.left + (width - k) / 2, (button.top + button.bottom) / 2 - 2 * k + 1, k,
              false);
}

void ditherDial(Context& c, panelRect bounds, int lineWidth, double amplitude) {
  const double w = bounds.right - bounds.left;
  const double h = bounds.bottom - bounds.top;
  const double r = static_cast<float>(0.45 * std::min(w, h) - lineWidth / 2);
  const double steps = std::nearbyint(2 / std::asin(1 / r));
  const double phi = std::numbers::pi * dialAngle(amplitude) / 180;
  auto at = [&](double a) {
    return tessel::renderer::PointD{std::nearbyint(std::cos(a) * r + w / 2) + bounds.left + 0.5,
                                    std::nearbyint(std::sin(a) * r + h / 2) + bounds.top + 0.5};
  };

  c.SetFillColor(grey(166));
  c.SetStrokeColor(grey(255));
  c.SetLineWidth(lineWidth);

  c.BeginPath();
  const auto start = at(phi);
  c.MoveTo(start.X, start.Y);
  // A radius below 1 has no arc sine and a tiny one asks for a huge count: such dials, too small
  // to see, are drawn as the pointer alone.
  if (steps >= 3 && steps <= 100000) {
    const int n = static_cast<int>(steps);
    for (int k = 1; k < n; ++k) {
      const auto p = at(phi + 2 * std::numbers::pi * k / steps);
      c.LineTo(p.X, p.Y);
    }
    c.ClosePath();
    c.Fill();
    c.Stroke();
  }

  c.BeginPath();
  c.MoveTo(start.X, start.Y);
  c.LineTo(std::nearbyint(w / 2) + bounds.left + 0.5, std::nearbyint(h / 2) + bounds.top + 0.5);
  c.Stroke();
}

std::vector<tessel::panel::Label> ditherLabels(EditorSize size, EditorSize logical,
                                               const ditherPanelState& state) {
  std::vector<tessel::panel::Label> labels;
  if (logical.Width < 1 || logical.Height < 1) return labels;
  const scale s{static_cast<double>(size.Width) / logical.Width,
                static_cast<double>(size.Height) / logical.Height};
  const int fontHeight = s.fontHeight();
  const panelRect field = s.rect(depthBounds);
  const panelRect spin = s.rect(spinBounds);
  const panelRect limit = s.rect(limitBounds);
  const panelRect pdf = s.rect(pdfBounds);

  // A caption may use the face up to 2 pixels before the next control on its right (or the
  // panel's edge); one that still does not fit there is drawn smaller.
  const auto caption = [&](tessel::panel::Label l) {
    l.Fit = tessel::panel::Overflow::Shrink;
    labels.push_back(std::move(l));
  };
  caption(s.label("Final Bit Depth:", 4, 7, depthBounds.left - kCaptionGap));
  labels.push_back(
      pixelLabel(state.depth, field.left + 4, field.top + 2, spin.left - field.left - 4));
  caption(s.label("Bit", 156, 7, kCheckBox.left - kCaptionGap));
  const int limitText = roundAway(kLimitTextLeft * s.x);
  caption(pixelLabel("Limit", limitText,
                     limit.top + (limit.bottom - limit.top - fontHeight) / 2 - 2,
                     roundAway((logical.Width - kCaptionGap) * s.x) - limitText));
  caption(s.label("Dither Type:", 8, 36, pdfBounds.left - kCaptionGap));
  caption(s.label("Amp:", 182, 36, dialBounds.left - kCaptionGap));
  // A list's text ends one pixel before its button; one too long for that ends in an ellipsis.
  const auto listLabel = [&](tessel::panel::Label l) {
    l.Fit = tessel::panel::Overflow::Ellipsis;
    labels.push_back(std::move(l));
  };
  listLabel(pixelLabel(listText(ditherTypeTexts, state.values[kDitherTypeID]), pdf.left + 4,
                       pdf.top + (pdf.bottom - pdf.top - fontHeight) / 2 - 1,
                       comboButton(pdf, s.x).left - 1 - (pdf.left + 4)));
  if (isFIR(logical)) {
    const panelRect shaping = s.rect(shapingBounds);
    caption(s.label("Noiseshaper Type:", 8, 62, shapingBounds.left - kCaptionGap));
    listLabel(pixelLabel(listText(noiseShaperTexts, state.values[kShapeID]), shaping.left + 4,
                         shaping.top + (shaping.bottom - shaping.top - fontHeight) / 2 - 1,
                         comboButton(shaping, s.x).left - 1 - (shaping.left + 4)));
  }
  finish(labels);
  return labels;
}

std::vector<uint8_t> ditherPanel(EditorSize size, EditorSize logical, const ditherPanelState& state,
                                 const ditherCaptions& captions) {
  if (logical.Width < 1 || logical.Height < 1 || size.Width < 1 || size.Height < 1) return {};
  auto context = tessel::renderer::NewContext(size.Width, size.Height);
  if (!context) return {};
  Context& c = *context;
  const scale s{static_cast<double>(size.Width) / logical.Width,
                static_cast<double>(size.Height) / logical.Height};

  c.Clear(grey(kFace));

  const panelRect field = s.rect(depthBounds);
  ditherWell(c, field);

  const panelRect spin = s.rect(spinBounds);
  const int split = spin.top + (spin.bottom - spin.top) * 7 / 17;
  const int arrowScale = std::max(1, roundAway((spin.right - spin.left) / 15.0));
  const panelRect buttons[2] = {{spin.left, spin.top, spin.right, split + 1},
                                {spin.left, split, spin.right, spin.bottom}};
  for (int i = 0; i < 2; ++i) {
    const panelRect& b = buttons[i];
    const bool pressed = state.spin == (i == 0 ? 1 : -1);
    const int p = pressed ? 1 : 0;
    const int n = i == 0 ? 1 : 2;
    ditherButton(c, b, pressed);
    ditherArrow(c, b.left + (b.right - b.left) / 2 + p,
                b.top + (b.bottom - b.top) / 2 + p - n * arrowScale, arrowScale, i == 0);
  }

  // The check box and its mark scale with the panel, each row's edges rounded like every
  // rectangle's: at whole scales the mark is the unscaled one in blocks.
  ditherWell(c, s.rect(kCheckBox));
  if (state.values[kLimitID] != 0) {
    for (int r = 0; r < 7; ++r) {
      const int x = kCheckBox.left + kCheckRows[r][0], y = kCheckBox.top + 3 + r;
      ditherRect(c, s.rect({x, y, x + kCheckRows[r][1], y + 1}), kInk);
    }
  }

  ditherCombo(c, s.rect(pdfBounds), s.x);
  ditherDial(c, s.rect(dialBounds), std::max(1, roundAway(2 * s.y)), state.values[kAmplitudeID]);
  if (isFIR(logical)) ditherCombo(c, s.rect(shapingBounds), s.x);

  if (state.focus == 0) {
    const int fontHeight = s.fontHeight();
    // The pen's distance from the text's start to a byte offset, in whole frame pixels.
    const std::string_view depth = state.depth;
    const auto reach = [&](size_t end) {
      const std::string_view before = depth.substr(0, std::min(end, depth.size()));
      if (captions.advance)
        return static_cast<int>((captions.advance(size, logical, before) + 32) >> 6);
      return roundAway(6 * static_cast<double>(tessel::utf8::Count(before)) * s.x);
    };
    // The text is cut at the spin buttons, and so are the caret and the band.
    const int xa =
        std::min(field.left + 4 + reach(std::min(state.caret, state.anchor)), spin.left - 1);
    const int xb = std::min(field.left + 4 + reach(std::max(state.caret, state.anchor)), spin.left);
    const int top = field.top + 3;
    if (state.caret == state.anchor) {
      ditherRect(c, {xa, top, xa + 1, top + fontHeight}, kInk);
    } else {
      ditherRect(c, {xa, top, xb, top + fontHeight}, kSelection);
    }
  }

  std::vector<uint8_t> frame = c.TakeData();
  if (captions.paint) {
    const auto labels = ditherLabels(size, logical, state);
    captions.paint(frame, size, logical, labels);
  }
  return frame;
}

}  // namespace quillon
