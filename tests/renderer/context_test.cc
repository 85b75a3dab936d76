// The drawing context: its buffer, clearing, rectangles, fills, strokes and hostile input.
#include "renderer/context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace tessel::renderer {
namespace {

// Draws on small contexts and compares the resulting bytes with values worked out by hand. The
// tests make a context with NewContext, clear it to a known colour, draw through the context or
// through the canvas behind it, then read the buffer with pixelAt or bytesOf. Both read the image
// directly, so a check does not pass through the drawing code again. State set on a context lasts
// between calls, the current path included, and several tests rely on that by stroking what an
// earlier call left.
constexpr Color kBlack{0, 0, 0, 255};
constexpr Color kWhite{255, 255, 255, 255};
constexpr Color kFace{245, 245, 245, 255};

// Indexes four bytes per pixel in R, G, B, A order, with rows packed without padding. The cast
// makes the offset a size_t before it is multiplied. There is no bounds check, so x and y must lie
// inside a context whose data is not empty.
Color pixelAt(const Context& ctx, int x, int y) {
  const uint8_t* p =
      ctx.GetImage().Data.data() + (static_cast<std::size_t>(y) * ctx.Width() + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Returns a copy, so a snapshot taken before a drawing stays as it was while the context draws on.
std::vector<uint8_t> bytesOf(const Context& ctx) {
  const auto d = ctx.GetImage().Data;
  return {d.begin(), d.end()};
}

TEST(Context, NewContextIsZeroFilledAndClearPaintsEveryPixel) {
  auto ctx = NewContext(4, 3);
  ASSERT_NE(ctx, nullptr);
  const Image& img = ctx->GetImage();
  EXPECT_EQ(img.Width, 4);
  EXPECT_EQ(img.Height, 3);
  // 4 × 3 pixels of four bytes each.
  ASSERT_EQ(img.Data.size(), 48u);
  for (uint8_t b : img.Data) EXPECT_EQ(b, 0);

  // Gives the path a point before the clear, so that the vertex count of zero at the end shows
  // that Clear drops the path too.
  ctx->MoveTo(0, 0);
  ctx->Clear(kFace);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(pixelAt(*ctx, x, y), kFace) << x << "," << y;
  }
  EXPECT_EQ(ctx->canvasForTesting().Path().TotalVertices(), 0u);
}

TEST(Context, DefaultsAfterNewContext) {
  auto ctx = NewContext(10, 10);
  const Canvas2D& c = ctx->canvasForTesting();
  EXPECT_EQ(c.FillColor(), kBlack);
  EXPECT_EQ(c.LineColor(), kBlack);
  EXPECT_EQ(c.LineWidth(), 1);
  EXPECT_EQ(ctx->LineWidth(), 1);
  EXPECT_EQ(c.LineCap(), CapRound);
  EXPECT_EQ(c.LineJoin(), JoinRound);
  EXPECT_FALSE(c.FillEvenOdd());
  EXPECT_TRUE(c.Transform().IsIdentity());
  EXPECT_EQ(c.MasterAlpha(), 1);
  // The canvas keeps the clip box as given, up to 10, while the renderer's box below counts pixels
  // with inclusive ends, so its last column and row are 9.
  EXPECT_EQ(c.ClipBox().X2, 10);
  EXPECT_EQ(c.ClipBox().Y2, 10);
  const RectI box = c.RendererClipBox();
  EXPECT_EQ(box.X1, 0);
  EXPECT_EQ(box.Y1, 0);
  EXPECT_EQ(box.X2, 9);
  EXPECT_EQ(box.Y2, 9);
  const uint8_t* gamma = c.Rasterizer().GammaTable();
  // An identity table: coverage reaches the blender unchanged until something such as the master
  // alpha alters it.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(gamma[i], i);
  // A bare drawing object starts with a white fill.
  auto bare = NewCanvas2D();
  // Black is therefore what NewContext sets, not the canvas's own default; the line colour is
  // black either way.
  EXPECT_EQ(bare->FillColor(), kWhite);
  EXPECT_EQ(bare->LineColor(), kBlack);
  // Unattached, it draws nothing and clears nothing.
  bare->MoveTo(0, 0);
  bare->LineTo(5, 5);
  bare->DrawPath(FillAndStroke);
  bare->ClearAll(kFace);
}

TEST(Context, FillRectangleOnPixelBoundariesTouchesExactlyItsPixels) {
  auto ctx = NewContext(4, 4);
  ctx->Clear(kWhite);
  const Color red{200, 10, 20, 255};
  ctx->SetColor(red);
  // The arguments are corner, width and height: 1 + 2 = 3 is the far edge, so pixels 1 and 2 are
  // covered fully in each direction and no edge is blended.
  ctx->FillRectangle(1, 1, 2, 2);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const bool inside = x >= 1 && x <= 2 && y >= 1 && y <= 2;
      EXPECT_EQ(pixelAt(*ctx, x, y), inside ? red : kWhite) << x << "," << y;
    }
  }
  // The rectangle's contour stays as the path.
  EXPECT_EQ(ctx->canvasForTesting().Path().TotalVertices(), 5u);
}

TEST(Context, HalfPixelRectangleBlendsBothPixelsHalfway) {
  auto ctx = NewContext(3, 2);
  ctx->Clear(kWhite);
  ctx->SetFillColor(kBlack);
  // The span 0.5 to 1.5 covers half of pixel 0 and half of pixel 1. Half coverage is 128 of 255,
  // and black over white then gives 255 - 128 = 127.
  ctx->FillRectangle(0.5, 0, 1, 1);
  const Color grey{127, 127, 127, 255};
  EXPECT_EQ(pixelAt(*ctx, 0, 0), grey);
  EXPECT_EQ(pixelAt(*ctx, 1, 0), grey);
  EXPECT_EQ(pixelAt(*ctx, 2, 0), kWhite);
  for (int x = 0; x < 3; ++x) EXPECT_EQ(pixelAt(*ctx, x, 1), kWhite);
}

TEST(Context, OpenTriangleIsFilledAsClosed) {
  auto open = NewContext(8, 8);
  auto closed = NewContext(8, 8);
  for (Context* ctx : {open.get(), closed.get()}) {
    ctx->Clear(kWhite);
    ctx->BeginPath();
    ctx->MoveTo(1, 1);
    ctx->LineTo(7, 1);
    ctx->LineTo(1, 7);
    // The one difference between the two contexts; equal bytes mean that Fill closes an open
    // contour itself.
    if (ctx == closed.get()) ctx->ClosePath();
    ctx->Fill();
  }
  EXPECT_EQ(bytesOf(*open), bytesOf(*closed));
  // The slanted side runs along x + y = 8, so pixel 2,2 lies inside it and pixel 6,6 well outside.
  EXPECT_EQ(pixelAt(*open, 2, 2), kBlack);
  EXPECT_EQ(pixelAt(*open, 6, 6), kWhite);
}

TEST(Context, StrokeOfOneSegmentIsARoundEndedBarAndALoneMoveToDrawsNothing) {
  auto ctx = NewContext(16, 6);
  ctx->Clear(kWhite);
  ctx->SetLineWidth(2);
  ctx->BeginPath();
  ctx->MoveTo(3, 3);
  // The path holds a single point here, which has no length to stroke, so even the round caps must
  // not leave a dot.
  ctx->Stroke();
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 16; ++x) ASSERT_EQ(pixelAt(*ctx, x, y), kWhite);
  }

  // Continues from the MoveTo above: Stroke keeps the path, and a BeginPath here would lose the
  // start point. With width 2 the bar spans y from 2 to 4, which is rows 2 and 3.
  ctx->LineTo(13, 3);
  ctx->Stroke();
  // The bar covers rows 2 and 3 fully between the ends, and nothing above or below.
  for (int x = 3; x < 13; ++x) {
    EXPECT_EQ(pixelAt(*ctx, x, 2), kBlack) << x;
    EXPECT_EQ(pixelAt(*ctx, x, 3), kBlack) << x;
    EXPECT_EQ(pixelAt(*ctx, x, 0), kWhite) << x;
    EXPECT_EQ(pixelAt(*ctx, x, 5), kWhite) << x;
  }
  // Round ends reach one pixel beyond the end points, partially covered.
  for (int x : {2, 13}) {
    const Color c = pixelAt(*ctx, x, 2);
    EXPECT_GT(c.R, 0) << x;
    EXPECT_LT(c.R, 255) << x;
  }
  // The caps have radius 1 and end at x = 2 and x = 14, so pixels 1 and 14 lie just outside them.
  EXPECT_EQ(pixelAt(*ctx, 1, 2), kWhite);
  EXPECT_EQ(pixelAt(*ctx, 14, 2), kWhite);
}

TEST(Context, TransparentColourLeavesTheBufferUnchanged) {
  auto ctx = NewContext(8, 8);
  ctx->Clear(kFace);
  const auto before = bytesOf(*ctx);
  // Has to reach the line colour as well as the fill colour: the Stroke below would otherwise draw
  // in the default black.
  ctx->SetColor({10, 20, 30, 0});
  ctx->FillRectangle(1, 1, 5, 5);
  ctx->SetLineWidth(3);
  // Strokes the contour that FillRectangle left as the path, so there is something to draw and the
  // alpha alone keeps it out.
  ctx->Stroke();
  EXPECT_EQ(bytesOf(*ctx), before);
}

TEST(Context, EmptyContextsDrawNothing) {
  // A zero or negative side still gives a usable context with an empty buffer, and the drawing
  // calls must cope with that.
  for (auto [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{-3, 4}, std::pair{0, 0}}) {
    auto ctx = NewContext(w, h);
    ASSERT_NE(ctx, nullptr);
    EXPECT_TRUE(ctx->GetImage().Data.empty());
    ctx->Clear(kFace);
    ctx->FillRectangle(0, 0, 10, 10);
    ctx->Stroke();
  }
  // Too large a size is refused with null, unlike an empty one: it would take 40,000,000,000
  // bytes.
  EXPECT_EQ(NewContext(100000, 100000), nullptr);
}

TEST(Context, TakeDataMovesThePixelsOut) {
  auto ctx = NewContext(2, 2);
  ctx->Clear(kFace);
  const std::vector<uint8_t> data = ctx->TakeData();
  ASSERT_EQ(data.size(), 16u);
  EXPECT_EQ(data[0], 245);
  EXPECT_EQ(data[3], 255);
  EXPECT_TRUE(ctx->GetImage().Data.empty());
  ctx->FillRectangle(0, 0, 2, 2);  // draws nothing, touches nothing
}

// The drawing object's other state reaches the pixels: clip box, transform, fill rule, the
// draw flags, master alpha and the fixed-point blender.
TEST(Context, CanvasStateReachesThePixels) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas capture nothing and spell out their colours instead
    // of using red and blue from the test.
    void (*draw)(Canvas2D&);
    std::vector<std::pair<std::pair<int, int>, Color>> want;  // pixel → colour
  };
  const Color red{255, 0, 0, 255}, blue{0, 0, 255, 255};
  const std::vector<Case> cases = {
      {"clip box",
       [](Canvas2D& c) {
         // The far corner is inclusive: pixel 6,6 is painted, 7,6 and 6,7 are not.
         c.ClipBox(2, 2, 6, 6);
         c.FillColor({255, 0, 0, 255});
         c.MoveTo(0, 0), c.LineTo(8, 0), c.LineTo(8, 8), c.LineTo(0, 8);
         c.DrawPath(FillOnly);
       },
       {{{1, 1}, kWhite}, {{2, 2}, red}, {{6, 6}, red}, {{7, 6}, kWhite}, {{6, 7}, kWhite}}},
      {"transform",
       [](Canvas2D& c) {
         // Maps x to 2x + 1 and y to 2y, so the unit square below lands on x 3 to 5 and y 2 to 4,
         // which is pixels 3 and 4 by 2 and 3.
         c.Transform({2, 0, 0, 2, 1, 0});
         c.FillColor({255, 0, 0, 255});
         c.MoveTo(1, 1), c.LineTo(2, 1), c.LineTo(2, 2), c.LineTo(1, 2);
         c.DrawPath(FillOnly);
       },
       {{{2, 2}, kWhite}, {{3, 2}, red}, {{4, 3}, red}, {{5, 3}, kWhite}, {{3, 4}, kWhite}}},
      {"even-odd",
       [](Canvas2D& c) {
         c.FillEvenOdd(true);
         c.FillColor({255, 0, 0, 255});
         c.MoveTo(0, 0), c.LineTo(6, 0), c.LineTo(6, 6), c.LineTo(0, 6), c.ClosePolygon();
         // Runs in the same direction as the outer square. A non-zero rule would count 2 here and
         // fill it; even-odd leaves a hole.
         c.MoveTo(2, 2), c.LineTo(4, 2), c.LineTo(4, 4), c.LineTo(2, 4), c.ClosePolygon();
         c.DrawPath(FillOnly);
       },
       {{{1, 1}, red}, {{2, 2}, kWhite}, {{3, 3}, kWhite}, {{4, 4}, red}}},
      {"fill with the line colour, then fill and stroke",
       [](Canvas2D& c) {
         c.FillColor({255, 0, 0, 255});
         c.LineColor({0, 0, 255, 255});
         c.MoveTo(1, 1), c.LineTo(3, 1), c.LineTo(3, 3), c.LineTo(1, 3), c.ClosePolygon();
         c.DrawPath(FillWithLineColor);
         // Without this the second DrawPath would fill the first square again, in red.
         c.ResetPath();
         // The right edge at 7.5 with a line of width 1 covers x from 7 to 8, so column 7 is fully
         // blue while pixel 6,3 stays clear of the outline.
         c.MoveTo(5, 1), c.LineTo(7.5, 1), c.LineTo(7.5, 7.5), c.LineTo(5, 7.5), c.ClosePolygon();
         c.LineWidth(1);
         c.DrawPath(FillAndStroke);
         c.DrawPath(static_cast<DrawPathFlag>(9));  // unknown: nothing
       },
       {{{1, 1}, blue}, {{2, 2}, blue}, {{6, 3}, red}, {{7, 4}, blue}}},
      {"master alpha",
       [](Canvas2D& c) {
         // The factor acts twice: 127 × 127 / 255 rounds to 63, and black over white gives 255 -
         // 63 = 192.
         c.MasterAlpha(0.5);
         c.FillColor({0, 0, 0, 255});
         c.MoveTo(0, 0), c.LineTo(8, 0), c.LineTo(8, 8), c.LineTo(0, 8);
         c.DrawPath(FillOnly);
       },
       // Coverage 255 becomes 127 through the gamma table and the colour's alpha 127 too.
       {{{3, 3}, {192, 192, 192, 255}}}},
      {"fixed-point blender",
       [](Canvas2D& c) {
         c.HighPrecisionPlainBlend(true);
         c.FillColor({0, 0, 0, 255});
         // The same half-covered pixels as in the half-pixel rectangle test, and the same grey is
         // expected from this blender.
         c.MoveTo(0.5, 0), c.LineTo(1.5, 0), c.LineTo(1.5, 1), c.LineTo(0.5, 1);
         c.DrawPath(FillOnly);
       },
       {{{0, 0}, {127, 127, 127, 255}}, {{1, 0}, {127, 127, 127, 255}}, {{2, 0}, kWhite}}},
  };
  for (const Case& c : cases) {
    // A new context for each case keeps a clip box, transform or alpha from leaking into the next
    // one.
    auto ctx = NewContext(8, 8);
    ctx->Clear(kWhite);
    c.draw(ctx->canvasForTesting());
    for (const auto& [xy, colour] : c.want) {
      EXPECT_EQ(pixelAt(*ctx, xy.first, xy.second), colour)
          << c.name << " at " << xy.first << "," << xy.second;
    }
  }
}

// More cells than the store holds: the drawing stops adding cells and renders those it has.
TEST(Context, PathBeyondTheCellLimitDrawsWhatItHas) {
  auto ctx = NewContext(600, 600);
  ctx->Clear(kWhite);
  ctx->BeginPath();
  ctx->MoveTo(0.5, 0);
  // Each edge crosses all 600 rows and needs at least one cell in each, so 2000 edges ask for at
  // least 1,200,000 cells. The last x is 580.5, inside the context, so the limit is reached
  // without any help from clipping.
  for (int i = 1; i <= 2000; ++i) ctx->LineTo(0.5 + i * 0.29, (i % 2) ? 600 : 0);
  ctx->Fill();
  EXPECT_EQ(ctx->canvasForTesting().Rasterizer().Cells().TotalCells(), 1048576u);
  // The first edges' cells were kept: their strip is painted.
  EXPECT_NE(pixelAt(*ctx, 5, 300), kWhite);
  EXPECT_EQ(ctx->GetImage().Data.size(), 600u * 600 * 4);
}

// Hostile coordinates and widths: no crash, no write outside the buffer (the sanitizer
// builds check that), no hang, and nothing drawn outside the clip box.
TEST(Context, HostileCoordinatesAndWidthsAreHarmless) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double values[] = {kNaN, kInf, -kInf, 1e300, -1e300, 3e9, -3e9, 1e7, -1e7, 0.5};
  const double widths[] = {kNaN, kInf, -kInf, 1e300, -1e300, 1e7, -2, 0, 2};
  auto ctx = NewContext(12, 9);
  ctx->canvasForTesting().ClipBox(3, 2, 8, 6);  // pixels 3..8 × 2..6
  for (double w : widths) {
    for (double v : values) {
      // Clearing in each round ties a stray pixel to the width and value that are printed with it.
      ctx->Clear(kFace);
      ctx->SetColor(kBlack);
      ctx->SetLineWidth(w);
      ctx->BeginPath();
      ctx->MoveTo(v, 4);
      ctx->LineTo(6, v);
      // Across these calls the value appears as x, as y and negated, mixed with ordinary points,
      // so edges run between finite and extreme ends.
      ctx->LineTo(-v, v);
      ctx->LineTo(3, 3);
      ctx->Fill();
      ctx->Stroke();
      // The value serves as corner, as width and as height, with a negated width; the next call
      // starts from an ordinary corner and stretches only the width.
      ctx->FillRectangle(v, v, -v, v);
      ctx->FillRectangle(2, 2, v, 3);
      for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 12; ++x) {
          // Inside the clip box any result is accepted, as such shapes have no defined picture;
          // outside it each pixel must keep the clear colour.
          if (x >= 3 && x <= 8 && y >= 2 && y <= 6) continue;
          ASSERT_EQ(pixelAt(*ctx, x, y), kFace) << w << " " << v << " at " << x << "," << y;
        }
      }
    }
  }
  EXPECT_EQ(ctx->GetImage().Data.size(), 12u * 9 * 4);
}

}  // namespace
}  // namespace tessel::renderer
