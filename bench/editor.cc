// The X11 editor on a private Xvfb: an idle tick of an attached editor (nothing pending, nothing
// changed), and a full repaint with captions after a host change, each up to the X server having
// taken the frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "quillon/editor_x11.h"
#include "quillon/processor.h"
#include "xvfb_fixture.h"

namespace {

using tessel::plugin::EditorSize;

// One server and host window for the whole run, large enough for the panel at scale 8.
struct display {
  std::unique_ptr<testx11::XvfbServer> server;
  std::unique_ptr<testx11::XClient> client;
  xcb_window_t parent = 0;
};

display* sharedDisplay() {
  static display* d = [] {
    auto* out = new display;
    std::string error;
    out->server = testx11::XvfbServer::Start("2100x800x24", &error);
    if (!out->server) {
      std::fprintf(stderr, "editor bench: %s\n", error.c_str());
      return out;
    }
    setenv("DISPLAY", out->server->Display().c_str(), 1);
    out->client = testx11::XClient::Connect(out->server->Display(), &error);
    if (!out->client) return out;
    out->parent = out->client->CreateWindow(out->client->root(), 0, 0, 2048, 720);
    out->client->Map(out->parent);
    out->client->Sync();
    return out;
  }();
  return d;
}

// An attached editor whose host answers every resize at once and whose timer the bench runs.
struct attachedEditor {
  quillon::processor proc;
  std::unique_ptr<quillon::ditherX11> view;

  attachedEditor(int edition, float scale) : proc(static_cast<quillon::editionKind>(edition)) {
    tessel::plugin::EditorContext context;
    context.resize = [this](EditorSize size) { return view->Resize(size); };
    context.startTimer =
        [](std::chrono::nanoseconds,
           tessel::plugin::EditorTick) -> tessel::Result<tessel::plugin::EditorTimerStop> {
      return {[] {}, {}};
    };
    view = std::make_unique<quillon::ditherX11>(proc, context);
    (void)view->SetScaleFactor(scale);
  }
  bool attach(xcb_window_t parent) {
    if (view->Attach(tessel::PlatformX11, parent)) return false;
    for (int i = 0; i < 20; ++i) view->tickNow();  // map, expose and first paint
    return view->window() != nullptr;
  }
};

void BM_IdleTick(benchmark::State& state) {
  display* d = sharedDisplay();
  if (!d->client) return state.SkipWithError("no X server");
  attachedEditor e(int(state.range(0)), 1);
  if (!e.attach(d->parent)) return state.SkipWithError("attach failed");
  for (auto _ : state) e.view->tickNow();
}
BENCHMARK(BM_IdleTick)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

// Each iteration flips the limit switch as host automation would, ticks (the panel repaints and
// presents) and waits for the server to have handled the frame.
void BM_Repaint(benchmark::State& state) {
  display* d = sharedDisplay();
  if (!d->client) return state.SkipWithError("no X server");
  const int edition = int(state.range(0));
  const float scale = float(state.range(1)) / 2;
  attachedEditor e(edition, scale);
  if (!e.attach(d->parent)) return state.SkipWithError("attach failed");
  tessel::param::Parameter& limit = e.proc.Control(quillon::kLimitID);
  bool on = limit.GetNormalized() > 0.5;
  for (auto _ : state) {
    on = !on;
    limit.SetNormalized(on ? 1 : 0);
    e.view->tickNow();
    d->client->Sync();
  }
  const EditorSize size = e.view->size();
  state.SetLabel(std::to_string(size.Width) + "x" + std::to_string(size.Height));
}
BENCHMARK(BM_Repaint)
    ->ArgNames({"edition", "scale_x2"})
    ->Args({0, 2})
    ->Args({2, 2})
    ->Args({0, 4})
    ->Args({2, 4})
    ->Args({0, 16})
    ->Args({2, 16})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
