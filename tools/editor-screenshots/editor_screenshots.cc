// editor-screenshots OUTDIR: opens the editor of "Quillon" and "Quillon (FIR)" at scales 1 and 2
// in a private Xvfb, as a host does through the module's exports, and writes what the X server
// shows as OUTDIR/editor-{shelf,fir}-{1,2}x.png.
#include <png.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host.h"
#include "vst3host/frame.h"
#include "vst3host/instance.h"
#include "vst3host/ref.h"
#include "xvfb_fixture.h"

namespace {

namespace vst3 = tessel::vst3;
using vst3host::Ref;

// Uses libpng's simplified API. The buffer must hold width * height * 3 bytes, packed without row
// padding, top row first.
bool writePNG(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // The first zero turns off conversion to 8 bits, the second is a row stride of zero, which
  // libpng takes as tightly packed rows. Zero from libpng means failure.
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

// One picture: the class's editor at the scale, attached to parent and read back once painted.
std::string shoot(vst3::IPluginFactory* factory, testx11::XClient& x, xcb_window_t parent,
                  int edition, float scale, const std::string& path) {
  vst3::PClassInfo info{};
  if (factory->vtbl->getClassInfo(factory, edition, &info) != vst3::kResultOk) {
    return "getClassInfo " + std::to_string(edition) + " failed";
  }
  auto created = vst3host::CreatePlugin(factory, info.cid);
  if (created.err) return created.err.Text();
  vst3host::Plugin& plugin = created.value;
  if (!plugin.controller) return "the component answers no IEditController";
  if (plugin.component->vtbl->initialize(plugin.component.get(), nullptr) != vst3::kResultOk) {
    return "initialize failed";
  }
  // The loop and the frame are declared outside the inner block, so they outlive the view that
  // holds on to them.
  vst3host::RunLoop loop;
  vst3host::PlugFrame frame(&loop);
  // Once the view is attached, failures are stored here instead of returned, so that removed,
  // setFrame(nullptr) and terminate still run.
  std::string result;
  {
    Ref<vst3::IPlugView> view(
        plugin.controller->vtbl->createView(plugin.controller.get(), vst3::kEditor));
    if (!view) return "no editor";
    vst3::IPlugView* v = view.get();
    // The frame leads to the run loop, so the view gets it before attached, where an X11 view sets
    // up its window and timers.
    v->vtbl->setFrame(v, frame.frame());
    void* obj = nullptr;
    // Scale support is optional: a view without it is pictured at its own scale. A successful
    // query hands out a reference, which is released after the one call.
    if (v->vtbl->queryInterface(v, vst3::kIPlugViewContentScaleSupportIid.bytes, &obj) ==
        vst3::kResultOk) {
      auto* s = static_cast<vst3::IPlugViewContentScaleSupport*>(obj);
      s->vtbl->setContentScaleFactor(s, scale);
      s->vtbl->release(s);
    }
    // The pointer argument carries the X window id itself, not an address.
    if (v->vtbl->attached(v, reinterpret_cast<void*>(uintptr_t{parent}),
                          vst3::kPlatformTypeX11EmbedWindowID) != vst3::kResultOk) {
      return "attach failed";
    }
    vst3::ViewRect rect{};
    // Asked after the scale is set and the view attached, so that the rectangle is the one the
    // view reports at that scale.
    v->vtbl->getSize(v, &rect);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    const auto children = x.Children(parent);
    if (children.size() != 1) {
      result = "no editor window";
    } else {
      // The run loop's 30 ms timer, until the window is mapped and has been painted a while.
      std::vector<uint8_t> image;
      // Twenty turns of 30 ms wait about 600 ms in all. The wait is fixed: nothing here asks
      // whether the editor has painted.
      for (int i = 0; i < 20; ++i) {
        loop.Fire();
        x.Sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
      }
      image = x.GetImage(children[0], 0, 0, width, height);
      // The X server answers with four bytes per pixel, so a 100 by 50 window must give 20000
      // bytes.
      if (image.size() != size_t(width) * height * 4) {
        result = "could not read the window back";
      } else {
        std::vector<uint8_t> rgb(size_t(width) * height * 3);
        // Each pixel arrives as blue, green, red and an unused byte: 10, 20, 30, x becomes 30, 20,
        // 10 in the PNG.
        for (size_t p = 0, q = 0; p < image.size(); p += 4, q += 3) {
          rgb[q] = image[p + 2], rgb[q + 1] = image[p + 1], rgb[q + 2] = image[p];
        }
        if (!writePNG(path, width, height, rgb)) result = "could not write " + path;
      }
    }
    v->vtbl->removed(v);
    v->vtbl->setFrame(v, nullptr);
  }
  plugin.component->vtbl->terminate(plugin.component.get());
  return result;
}

}  // namespace

// Exits with 2 for wrong usage, 1 when the set-up or a picture failed, and 0 when all four
// pictures were written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: editor-screenshots OUTDIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::string error;
  auto server = testx11::XvfbServer::Start("640x480x24", &error);
  if (!server) {
    std::fprintf(stderr, "editor-screenshots: %s\n", error.c_str());
    return 1;
  }
  // Set before the module is loaded, so that an X connection the editor opens for itself also goes
  // to the private server.
  setenv("DISPLAY", server->Display().c_str(), 1);
  auto x = testx11::XClient::Connect(server->Display(), &error);
  if (!x) {
    std::fprintf(stderr, "editor-screenshots: %s\n", error.c_str());
    return 1;
  }
  auto module = testhost::LoadedModule::Load(testhost::ModulePath(), &error);
  if (!module) {
    std::fprintf(stderr, "editor-screenshots: %s\n", error.c_str());
    return 1;
  }
  int failed = 0;
  {
    // The inner block releases the factory before the module, declared outside it, goes away.
    Ref<vst3::IPluginFactory> factory(module->GetPluginFactory());
    const struct {
      int edition;
      const char* name;
    } classes[] = {{0, "shelf"}, {2, "fir"}};
    for (const auto& c : classes) {
      for (const int scale : {1, 2}) {
        // Each picture gets a fresh parent, because shoot expects exactly one child window in it.
        const xcb_window_t parent = x->CreateWindow(x->root(), 0, 0, 600, 300);
        x->Map(parent);
        x->Sync();
        const std::string path = dir + "/editor-" + c.name + "-" + std::to_string(scale) + "x.png";
        const std::string err = shoot(factory.get(), *x, parent, c.edition, float(scale), path);
        x->Destroy(parent);
        if (!err.empty()) {
          std::fprintf(stderr, "editor-screenshots: %s: %s\n", path.c_str(), err.c_str());
          // A failed picture is reported and the rest are still tried.
          failed = 1;
        } else {
          std::printf("%s\n", path.c_str());
        }
      }
    }
  }
  return failed;
}
