// The LV2 bundle in our lilv host, against our VST3 test host running the built Quillon.vst3:
// the same ports as the VST3 parameters, the same output bit for bit over a table of settings and
// block sizes, and hostile port values, null ports, aliasing buffers and misuse answered as the
// VST3 path answers them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "check_reports.h"
#include "fixture.h"
#include "host_objects.h"
#include "lv2_host.h"
#include "reference_quantizer.h"

namespace {

using testhost::HostInstance;
using testhost::ProcessBlock;
namespace vst3 = tessel::vst3;

constexpr const char* kURIs[] = {"urn:orrinproject:quillon", "urn:orrinproject:quillon-iir-win32",
                                 "urn:orrinproject:quillon-fir"};
constexpr double kRate = 44100;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using channels = std::array<std::vector<float>, 2>;

// A parameter by its title (which is also the port's lv2:name) and a plain value. The LV2 host
// writes value into the port; the VST3 host sends vst3Plain (the value itself unless given,
// nothing when it is NaN) as a change at offset 0, normalised by the controller.
struct setting {
  const char* name;
  float value;
  std::optional<double> vst3Plain = std::nullopt;
};

// What both hosts render: the settings before the first block, more at frame changeAt.
struct render {
  int edition = 0;
  uint32_t block = 512;
  std::vector<setting> start;
  std::vector<setting> change;
  size_t changeAt = 0;
};

// A 997 Hz tone with a quieter second tone and pseudo-random noise, and a burst past full scale
// for the limit.
channels testSignal(size_t frames) {
  channels s;
  uint32_t lcg = 12345;
  for (int c = 0; c < 2; ++c) {
    s[c].resize(frames);
    for (size_t i = 0; i < frames; ++i) {
      lcg = lcg * 1664525u + 1013904223u;
      const double noise = (static_cast<double>(lcg >> 8) / 16777216.0 - 0.5) * 0.05;
      double v = 0.45 * std::sin(2 * std::numbers::pi * 997.0 * (c + 1) * i / kRate) +
                 0.2 * std::sin(2 * std::numbers::pi * 63.0 * i / kRate) + noise;
      if (i % 20000 < 300) v *= 2.6;
      s[c][i] = static_cast<float>(v);
    }
  }
  return s;
}

// The first frame where a and b differ bit for bit, as text; empty when they are the same.
std::string firstDifference(const channels& a, const channels& b) {
  for (int c = 0; c < 2; ++c) {
    if (a[c].size() != b[c].size()) return "lengths differ";
    for (size_t i = 0; i < a[c].size(); ++i) {
      if (std::memcmp(&a[c][i], &b[c][i], sizeof(float)) != 0) {
        return "channel " + std::to_string(c) + " frame " + std::to_string(i) + ": " +
               std::to_string(a[c][i]) + " vs " + std::to_string(b[c][i]);
      }
    }
  }
  return "";
}

class LV2HostTest : public testhost::ModuleFixture {
 protected:
  // The input through the VST3 module's class `r.edition`.
  channels renderVST3(const render& r, const channels& input) {
    std::string error;
    std::unique_ptr<HostInstance> h = HostInstance::Create(factory_.get(), r.edition, &error);
    EXPECT_NE(h, nullptr) << error;
    if (!h) return {};
    EXPECT_EQ(h->Start(kRate, static_cast<int32_t>(r.block)), "");
    ProcessBlock block({2}, {2}, static_cast<int32_t>(r.block));
    channels out{std::vector<float>(input[0].size()), std::vector<float>(input[0].size())};
    auto send = [&](const std::vector<setting>& settings) {
      for (const setting& s : settings) {
        const std::optional<vst3::ParamID> id = h->ParameterID(s.name);
        EXPECT_TRUE(id) << s.name;
        const double plain = s.vst3Plain.value_or(s.value);
        if (id && !std::isnan(plain)) block.inputChanges.Add(*id, 0, h->ToNormalized(*id, plain));
      }
    };
    for (size_t at = 0; at < input[0].size(); at += r.block) {
      const size_t n = std::min<size_t>(r.block, input[0].size() - at);
      block.inputChanges.ClearPoints();
      if (at == 0) send(r.start);
      if (at == r.changeAt && at > 0) send(r.change);
      for (int c = 0; c < 2; ++c) {
        std::copy_n(input[c].begin() + at, n, block.Input(0, c).begin());
      }
      block.data()->numSamples = static_cast<int32_t>(n);
      EXPECT_EQ(h->Process(block), vst3::kResultOk);
      for (int c = 0; c < 2; ++c) std::copy_n(block.Output(0, c).begin(), n, out[c].begin() + at);
    }
    EXPECT_EQ(h->Stop(), "");
    return out;
  }

  // The input through the LV2 plug-in of edition `r.edition`.
  channels renderLV2(const render& r, const channels& input) {
    std::unique_ptr<lv2host::Instance> in =
        lv2host::Instance::Create(world_, kURIs[r.edition], kRate, r.block);
    EXPECT_NE(in, nullptr);
    if (!in) return {};
    set(*in, r.start);
    in->Activate();
    channels out{std::vector<float>(input[0].size()), std::vector<float>(input[0].size())};
    for (size_t at = 0; at < input[0].size(); at += r.block) {
      const size_t n = std::min<size_t>(r.block, input[0].size() - at);
      if (at == r.changeAt && at > 0) set(*in, r.change);
      for (uint32_t c = 0; c < 2; ++c) std::copy_n(input[c].begin() + at, n, in->Audio(c).begin());
      in->Run(static_cast<uint32_t>(n));
      for (uint32_t c = 0; c < 2; ++c) {
        std::copy_n(in->Audio(2 + c).begin(), n, out[c].begin() + at);
      }
    }
    return out;
  }

  static void set(lv2host::Instance& in, const std::vector<setting>& settings) {
    for (const setting& s : settings) {
      const std::optional<uint32_t> port = in.PortNamed(s.name);
      ASSERT_TRUE(port) << s.name;
      in.controls[*port] = s.value;
    }
  }

  lv2host::World world_;
};

std::string ascii(const vst3::char16* text) {
  std::string s;
  for (; *text; ++text) s += static_cast<char>(*text);
  return s;
}

// Every plug-in carries its VST3 class's name and, port for port, its parameters: names,
// plain ranges and defaults, integer, toggled and list parameters, and the list texts.
TEST_F(LV2HostTest, ListsEachClassWithItsParametersAsControlPorts) {
  const std::vector<std::string> uris = world_.URIs();
  ASSERT_EQ(uris.size(), 3u);
  const std::vector<std::vector<std::string>> symbols = {
      {"input_l", "input_r", "output_l", "output_r", "bit_depth", "limit", "dither_type",
       "dither_amplitude", "frequency"},
      {"input_l", "input_r", "output_l", "output_r", "bit_depth", "limit", "dither_type",
       "dither_amplitude", "frequency"},
      {"input_l", "input_r", "output_l", "output_r", "bit_depth", "limit", "dither_type",
       "dither_amplitude", "noise_shaper"}};
  const LilvNode* audio = world_.Node(LILV_URI_AUDIO_PORT);
  const LilvNode* control = world_.Node(LILV_URI_CONTROL_PORT);
  const LilvNode* input = world_.Node(LILV_URI_INPUT_PORT);
  const LilvNode* output = world_.Node(LILV_URI_OUTPUT_PORT);
  const LilvNode* integer = world_.Node(LV2_CORE__integer);
  const LilvNode* toggled = world_.Node(LV2_CORE__toggled);
  const LilvNode* enumeration = world_.Node(LV2_CORE__enumeration);
  for (int e = 0; e < 3; ++e) {
    SCOPED_TRACE(kURIs[e]);
    const LilvPlugin* plugin = world_.Plugin(kURIs[e]);
    ASSERT_NE(plugin, nullptr);
    vst3::PClassInfo info{};
    ASSERT_EQ(factory_->vtbl->getClassInfo(factory_.get(), e, &info), vst3::kResultOk);
    LilvNode* name = lilv_plugin_get_name(plugin);
    EXPECT_EQ(lilv_node_as_string(name), testhost::FieldText(info.name, sizeof info.name));
    lilv_node_free(name);

    std::string error;
    std::unique_ptr<HostInstance> h = HostInstance::Create(factory_.get(), e, &error);
    ASSERT_NE(h, nullptr) << error;
    ASSERT_EQ(lilv_plugin_get_num_ports(plugin), 9u);
    for (uint32_t i = 0; i < 9; ++i) {
      const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
      EXPECT_EQ(lilv_node_as_string(lilv_port_get_symbol(plugin, port)), symbols[e][i]);
      EXPECT_TRUE(lilv_port_is_a(plugin, port, i < 4 ? audio : control)) << i;
      EXPECT_TRUE(lilv_port_is_a(plugin, port, i < 2 || i >= 4 ? input : output)) << i;
      if (i < 4) continue;
      vst3::ParameterInfo p{};
      ASSERT_EQ(
          h->controller->vtbl->getParameterInfo(h->controller, static_cast<int32_t>(i - 4), &p),
          vst3::kResultOk);
      LilvNode* portName = lilv_port_get_name(plugin, port);
      EXPECT_EQ(lilv_node_as_string(portName), ascii(p.title));
      lilv_node_free(portName);
      LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
      lilv_port_get_range(plugin, port, &def, &min, &max);
      auto plain = [&](double normalized) {
        return static_cast<float>(
            h->controller->vtbl->normalizedParamToPlain(h->controller, p.id, normalized));
      };
      EXPECT_FLOAT_EQ(lilv_node_as_float(min), plain(0)) << ascii(p.title);
      EXPECT_FLOAT_EQ(lilv_node_as_float(max), plain(1)) << ascii(p.title);
      EXPECT_FLOAT_EQ(lilv_node_as_float(def), plain(p.defaultNormalizedValue)) << ascii(p.title);
      lilv_node_free(def);
      lilv_node_free(min);
      lilv_node_free(max);
      EXPECT_EQ(lilv_port_has_property(plugin, port, toggled), p.stepCount == 1);
      EXPECT_EQ(lilv_port_has_property(plugin, port, integer), p.stepCount > 1);
      const bool list = symbols[e][i] == "dither_type" || symbols[e][i] == "noise_shaper";
      EXPECT_EQ(lilv_port_has_property(plugin, port, enumeration), list);
      LilvScalePoints* points = lilv_port_get_scale_points(plugin, port);
      EXPECT_EQ(points ? lilv_scale_points_size(points) : 0u,
                list ? static_cast<unsigned>(p.stepCount + 1) : 0u);
      LILV_FOREACH(scale_points, it, points) {
        const LilvScalePoint* point = lilv_scale_points_get(points, it);
        const double value = lilv_node_as_float(lilv_scale_point_get_value(point));
        vst3::String128 text{};
        ASSERT_EQ(h->controller->vtbl->getParamStringByValue(h->controller, p.id,
                                                             h->ToNormalized(p.id, value), text),
                  vst3::kResultOk);
        EXPECT_EQ(lilv_node_as_string(lilv_scale_point_get_label(point)), ascii(text));
      }
      lilv_scale_points_free(points);
    }
  }
}

// Features are optional: lilv passes none. A rate the processor refuses gives null, silently.
TEST_F(LV2HostTest, InstantiatesAtTheRatesTheVST3PathAcceptsAndRefusesTheRest) {
  for (const char* uri : kURIs) {
    for (double rate : {1.0, 8000.0, 44100.0, 96000.0, 192000.0, 768000.0}) {
      EXPECT_NE(lv2host::Instance::Create(world_, uri, rate, 64), nullptr) << uri << " " << rate;
    }
    for (double rate : {0.0, -44100.0, double(kNaN), double(kInf), -double(kInf)}) {
      testsupport::stderrCapture capture;
      EXPECT_EQ(lv2host::Instance::Create(world_, uri, rate, 64), nullptr) << uri << " " << rate;
      EXPECT_EQ(capture.Take(), "") << uri << " " << rate;
    }
  }
}

// ---- The same output as the VST3 module, bit for bit ----

struct exactCase {
  const char* label;
  int edition;
  std::vector<setting> start;
  std::vector<setting> change;  // at frame 65536, a block boundary of every block size
};

const std::vector<exactCase>& exactCases() {
  static const std::vector<exactCase> cases = {
      {"ShelfAt16Bits", 0, {{"Dither Type", 0}}, {}},
      {"Shelf8BitsNoLimit4kHzThen12Bits900Hz",
       0,
       {{"Bit Depth", 8}, {"Limit", 0}, {"Dither Type", 0}, {"Frequency", 4000}},
       {{"Bit Depth", 12}, {"Frequency", 900}}},
      {"Shelf32Bits", 0, {{"Bit Depth", 32}, {"Dither Type", 0}}, {{"Limit", 0}}},
      {"Win32At200HzThenLimitOff",
       1,
       {{"Dither Type", 0}, {"Dither Amplitude", 2.5f}, {"Frequency", 200}},
       {{"Limit", 0}}},
      {"Win32At1Bit", 1, {{"Bit Depth", 1}, {"Dither Type", 0}}, {{"Bit Depth", 2}}},
      {"FirShaper9Then3At20Bits",
       2,
       {{"Dither Type", 0}, {"Noiseshaper Type", 9}},
       {{"Noiseshaper Type", 3}, {"Bit Depth", 20}}},
      {"FirShaper15At24Bits",
       2,
       {{"Bit Depth", 24}, {"Dither Type", 0}, {"Noiseshaper Type", 15}},
       {{"Noiseshaper Type", 0}}},
  };
  return cases;
}

class LV2ExactTest : public LV2HostTest,
                     public ::testing::WithParamInterface<std::tuple<size_t, uint32_t>> {};

TEST_P(LV2ExactTest, OutputEqualsTheVST3Module) {
  const exactCase& c = exactCases()[std::get<0>(GetParam())];
  const render r{c.edition, std::get<1>(GetParam()), c.start, c.change, 65536};
  const channels input = testSignal(2 * 65536 + 37);
  const channels vst3 = renderVST3(r, input);
  const channels lv2 = renderLV2(r, input);
  EXPECT_EQ(firstDifference(lv2, vst3), "");
}

INSTANTIATE_TEST_SUITE_P(Settings, LV2ExactTest,
                         ::testing::Combine(::testing::Range<size_t>(0, 7),
                                            ::testing::Values(1u, 64u, 4096u, 65536u)),
                         [](const ::testing::TestParamInfo<std::tuple<size_t, uint32_t>>& info) {
                           return std::string(exactCases()[std::get<0>(info.param)].label) +
                                  "Block" + std::to_string(std::get<1>(info.param));
                         });

// ---- Hostile values, null ports, aliasing buffers, misuse ----

// A finite value out of range means the range's end, as the VST3 controller's conversion makes
// it; NaN and infinities change nothing, as the VST3 process call ignores them.
TEST_F(LV2HostTest, HostilePortValuesAreClampedOrIgnoredAsTheVST3PathDoes) {
  struct hostile {
    int edition;
    setting value;
  };
  const std::vector<hostile> cases = {
      {0, {"Bit Depth", 100}},
      {0, {"Bit Depth", -5}},
      {0, {"Bit Depth", 12.6f}},
      {1, {"Bit Depth", kNaN, kNaN}},
      {1, {"Bit Depth", kInf, kNaN}},
      {2, {"Bit Depth", -kInf, kNaN}},
      {0, {"Frequency", 1e9f}},
      {1, {"Frequency", 0}},
      {0, {"Frequency", kNaN, kNaN}},
      {2, {"Limit", 7}},
      {2, {"Limit", -1}},
      {2, {"Limit", kInf, kNaN}},
      {2, {"Dither Type", -2}},
      {0, {"Dither Type", kNaN, kNaN}},
      {2, {"Noiseshaper Type", 40}},
      {2, {"Noiseshaper Type", -kInf, kNaN}},
      {1, {"Dither Amplitude", kInf, kNaN}},
  };
  const channels input = testSignal(20000);
  for (const hostile& h : cases) {
    SCOPED_TRACE(std::string(h.value.name) + "=" + std::to_string(h.value.value));
    // Dither None first, so the render is fully determined; the hostile value comes next, at
    // the start and again (with the first settings in place) in the middle.
    render r{h.edition, 512, {{"Dither Type", 0}, h.value}, {}, 0};
    if (std::string(h.value.name) == "Dither Type") r.start = {{"Dither Type", 0}};
    r.change = {h.value, {"Bit Depth", 10}};
    r.changeAt = 10240;
    EXPECT_EQ(firstDifference(renderLV2(r, input), renderVST3(r, input)), "");
  }
}

TEST_F(LV2HostTest, NullPortsAreSafeAndKeepWhatTheyHeld) {
  const channels input = testSignal(4096);
  for (int e = 0; e < 3; ++e) {
    SCOPED_TRACE(kURIs[e]);
    const render r{e, 512, {{"Dither Type", 0}, {"Bit Depth", 9}}, {}, 0};
    const channels expected = renderVST3(r, input);

    // Every control port disconnected after the first run: the values set stay.
    std::unique_ptr<lv2host::Instance> in = lv2host::Instance::Create(world_, kURIs[e], kRate, 512);
    ASSERT_NE(in, nullptr);
    set(*in, r.start);
    in->Activate();
    for (size_t at = 0; at < input[0].size(); at += 512) {
      for (uint32_t c = 0; c < 2; ++c)
        std::copy_n(input[c].begin() + at, 512, in->Audio(c).begin());
      in->Run(512);
      if (at == 0) {
        for (uint32_t p = 4; p < in->PortCount(); ++p) in->Connect(p, nullptr);
      }
      for (uint32_t c = 0; c < 2; ++c) {
        EXPECT_EQ(std::memcmp(in->Audio(2 + c).data(), expected[c].data() + at, 512 * 4), 0) << at;
      }
    }

    // An input channel unconnected: the bus reads as silence, as a VST3 bus with a null channel.
    in->Connect(1, nullptr);
    std::fill(in->Audio(2).begin(), in->Audio(2).end(), 7.0f);
    in->Run(512);
    for (float v : in->Audio(2)) ASSERT_EQ(v, 0.0f);
    // An output channel unconnected: the bus is left alone, the other channel untouched.
    in->Connect(1, in->Audio(1).data());
    in->Connect(3, nullptr);
    std::fill(in->Audio(2).begin(), in->Audio(2).end(), 7.0f);
    in->Run(512);
    for (float v : in->Audio(2)) ASSERT_EQ(v, 7.0f);
    // Nothing connected at all, and runs of 0 frames.
    for (uint32_t p = 0; p < in->PortCount(); ++p) in->Connect(p, nullptr);
    in->Run(512);
    in->Run(0);
  }
}

// In place, and a channel's output over the other's input, exactly as the VST3 module computes
// the same aliasing; both outputs in one buffer stays on the grid.
TEST_F(LV2HostTest, AliasingBuffersGiveWhatTheVST3ModuleGives) {
  const channels input = testSignal(2048);
  const render r{2, 2048, {{"Dither Type", 0}, {"Noiseshaper Type", 5}}, {}, 0};
  const channels separate = renderVST3(r, input);

  std::unique_ptr<lv2host::Instance> in = lv2host::Instance::Create(world_, kURIs[2], kRate, 2048);
  ASSERT_NE(in, nullptr);
  set(*in, r.start);
  in->Activate();
  for (uint32_t c = 0; c < 2; ++c) {
    std::copy(input[c].begin(), input[c].end(), in->Audio(c).begin());
    in->Connect(2 + c, in->Audio(c).data());  // in place
  }
  in->Run(2048);
  EXPECT_EQ(firstDifference({in->Audio(0), in->Audio(1)}, separate), "");

  // Output left over input right, in both hosts from fresh instances.
  std::string error;
  std::unique_ptr<HostInstance> h = HostInstance::Create(factory_.get(), 2, &error);
  ASSERT_NE(h, nullptr) << error;
  ASSERT_EQ(h->Start(kRate, 2048), "");
  ProcessBlock block({2}, {2}, 2048);
  for (int c = 0; c < 2; ++c)
    std::copy(input[c].begin(), input[c].end(), block.Input(0, c).begin());
  for (const setting& s : r.start) {
    const vst3::ParamID id = *h->ParameterID(s.name);
    block.inputChanges.Add(id, 0, h->ToNormalized(id, s.value));
  }
  block.OutputPointer(0, 0) = block.InputPointer(0, 1);
  ASSERT_EQ(h->Process(block), vst3::kResultOk);
  ASSERT_EQ(h->Stop(), "");

  in = lv2host::Instance::Create(world_, kURIs[2], kRate, 2048);
  ASSERT_NE(in, nullptr);
  set(*in, r.start);
  in->Activate();
  for (uint32_t c = 0; c < 2; ++c)
    std::copy(input[c].begin(), input[c].end(), in->Audio(c).begin());
  in->Connect(2, in->Audio(1).data());
  in->Run(2048);
  EXPECT_EQ(std::memcmp(in->Audio(1).data(), block.Input(0, 1).data(), 2048 * 4), 0);
  EXPECT_EQ(std::memcmp(in->Audio(3).data(), block.Output(0, 1).data(), 2048 * 4), 0);

  in->Connect(3, in->Audio(2).data());  // both outputs in one buffer
  in->Connect(2, in->Audio(2).data());
  in->Run(2048);
  for (float v : in->Audio(2)) ASSERT_TRUE(testhost::onGrid(v, 16)) << v;
}

// activate starts from a fresh history, as a VST3 set-up does; runs of 0 frames change nothing.
TEST_F(LV2HostTest, ActivateStartsAFreshHistory) {
  const channels input = testSignal(6000);
  const render r{0, 1000, {{"Dither Type", 0}, {"Bit Depth", 6}}, {}, 0};
  const channels expected = renderVST3(r, input);
  std::unique_ptr<lv2host::Instance> in = lv2host::Instance::Create(world_, kURIs[0], kRate, 1000);
  ASSERT_NE(in, nullptr);
  set(*in, r.start);
  for (int pass = 0; pass < 2; ++pass) {
    in->Activate();
    for (size_t at = 0; at < input[0].size(); at += 1000) {
      for (uint32_t c = 0; c < 2; ++c)
        std::copy_n(input[c].begin() + at, 1000, in->Audio(c).begin());
      in->Run(0);
      in->Run(1000);
      in->Run(0);
      for (uint32_t c = 0; c < 2; ++c) {
        ASSERT_EQ(std::memcmp(in->Audio(2 + c).data(), expected[c].data() + at, 4000), 0)
            << "pass " << pass << " at " << at;
      }
    }
    in->Deactivate();
  }
}

// With dither the output differs from run to run but lies on the word's grid.
TEST_F(LV2HostTest, DitheredOutputLiesOnTheGrid) {
  const channels input = testSignal(8192);
  for (int e = 0; e < 3; ++e) {
    for (float dither : {1.0f, 2.0f, 3.0f, 4.0f}) {
      const render r{e, 777, {{"Dither Type", dither}, {"Bit Depth", 12}}, {}, 0};
      const channels out = renderLV2(r, input);
      for (const std::vector<float>& channel : out) {
        for (float v : channel)
          ASSERT_TRUE(testhost::onGrid(v, 12)) << e << " " << dither << " " << v;
      }
    }
  }
}

// Calls out of order or on bad arguments are reported in checking builds and do no harm.
TEST_F(LV2HostTest, MisuseIsReportedAndHarmless) {
  std::unique_ptr<lv2host::Instance> in = lv2host::Instance::Create(world_, kURIs[1], kRate, 256);
  ASSERT_NE(in, nullptr);
  const LV2_Descriptor* d = in->Descriptor();
  EXPECT_TRUE(testsupport::reportedAsMisuse([&] { in->Run(256); }));
  for (float v : in->Audio(2)) ASSERT_TRUE(testhost::onGrid(v, 16));
  EXPECT_TRUE(testsupport::reportedAsMisuse([&] { d->connect_port(in->Handle(), 9, nullptr); }));
  EXPECT_TRUE(testsupport::reportedAsMisuse([&] { d->deactivate(in->Handle()); }));
  EXPECT_TRUE(testsupport::reportedAsMisuse([&] {
    d->run(nullptr, 64);
    d->connect_port(nullptr, 0, nullptr);
    d->activate(nullptr);
    d->deactivate(nullptr);
  }));
  d->cleanup(nullptr);
  EXPECT_EQ(d->extension_data("http://lv2plug.in/ns/ext/state#interface"), nullptr);
  // A descriptor that is not the module's own.
  LV2_Descriptor copy = *d;
  EXPECT_TRUE(testsupport::reportedAsMisuse(
      [&] { EXPECT_EQ(d->instantiate(&copy, kRate, "", nullptr), nullptr); }));
  in->Activate();
  EXPECT_TRUE(testsupport::reportedAsMisuse([&] { in->Activate(); }));
  in->Run(256);
  // Cleanup of an active instance deactivates it first.
  LV2_Handle raw = d->instantiate(d, kRate, "", nullptr);
  ASSERT_NE(raw, nullptr);
  d->activate(raw);
  EXPECT_TRUE(testsupport::reportedAsMisuse([&] { d->cleanup(raw); }));
}

}  // namespace
