// quillon-render end to end: exact words, float output, parameters, errors, safe writing and
// the progress display, on small generated files.
#include <FLAC/metadata.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>

#include "reference_quantizer.h"
#include "tool_run.h"

namespace rendertest {
namespace {

// Every text tag libsndfile reads and writes, with a value each.
const std::map<int, const char*> kTags = {
    {SF_STR_TITLE, "Quiet Night"},  {SF_STR_COPYRIGHT, "(c) 2026 Orrin"},
    {SF_STR_SOFTWARE, "mixer 3"},   {SF_STR_ARTIST, "The Testers"},
    {SF_STR_COMMENT, "final mix"},  {SF_STR_DATE, "2026-11-02"},
    {SF_STR_ALBUM, "Dither Works"}, {SF_STR_LICENSE, "CC-BY"},
    {SF_STR_TRACKNUMBER, "7"},      {SF_STR_GENRE, "Ambient"},
};
const std::map<int, std::string> kTagNames = {
    {SF_STR_TITLE, "TITLE"},   {SF_STR_COPYRIGHT, "COPYRIGHT"}, {SF_STR_SOFTWARE, "SOFTWARE"},
    {SF_STR_ARTIST, "ARTIST"}, {SF_STR_COMMENT, "COMMENT"},     {SF_STR_DATE, "DATE"},
    {SF_STR_ALBUM, "ALBUM"},   {SF_STR_LICENSE, "LICENSE"},     {SF_STR_TRACKNUMBER, "TRACKNUMBER"},
    {SF_STR_GENRE, "GENRE"},
};

class RenderToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(ModulePath())) RENDERTEST_SKIP_OR_FAIL("no module at " + ModulePath());
    dir_ = TempDir();
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // The tool with the module under test and the given arguments.
  RunResult Tool(std::vector<std::string> args, bool terminal = false) {
    return Tool(std::move(args), ChildSetup{terminal, {}, 0});
  }
  RunResult Tool(std::vector<std::string> args, const ChildSetup& setup) {
    args.insert(args.begin(), {"--module", ModulePath()});
    return RunTool(args, setup);
  }
  std::string Input(int channels = 2, int rate = 44100, size_t frames = 20000) {
    const std::string p =
        Path("in-" + std::to_string(channels) + "-" + std::to_string(rate) + ".wav");
    if (!fs::exists(p)) WriteAudio(p, channels, rate, TestSignal(channels, frames, rate));
    return p;
  }

  // A file of the format with every text tag of kTags (and, for WAV, a broadcast chunk).
  void WriteTagged(const std::string& path, int format) {
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = 44100;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    for (const auto& [type, value] : kTags) sf_set_string(f, type, value);
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV) {
      SF_BROADCAST_INFO bext{};
      std::strcpy(bext.description, "Side A master");
      std::strcpy(bext.originator, "Quillon tests");
      ASSERT_EQ(sf_command(f, SFC_SET_BROADCAST_INFO, &bext, sizeof bext), SF_TRUE);
    }
    const std::vector<float> frames = QuietSignal(2, 20000, 44100);
    ASSERT_EQ(sf_writef_float(f, frames.data(), 20000), 20000);
    sf_close(f);
  }

  // A file's text tags: through libsndfile, or libFLAC's Vorbis comments for a FLAC it cannot
  // read.
  static std::map<int, std::string> ReadTags(const std::string& path) {
    std::map<int, std::string> out;
    SF_INFO info{};
    if (SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info)) {
      for (const auto& [type, value] : kTags) {
        if (const char* v = sf_get_string(f, type)) out[type] = v;
      }
      sf_close(f);
      return out;
    }
    FLAC__StreamMetadata* tags = nullptr;
    if (!FLAC__metadata_get_tags(path.c_str(), &tags)) return out;
    for (uint32_t i = 0; i < tags->data.vorbis_comment.num_comments; ++i) {
      const auto& e = tags->data.vorbis_comment.comments[i];
      const std::string entry(reinterpret_cast<const char*>(e.entry), e.length);
      for (const auto& [type, value] : kTags) {
        if (entry.rfind(kTagNames.at(type) + "=", 0) == 0) {
          out[type] = entry.substr(kTagNames.at(type).size() + 1);
        }
      }
    }
    FLAC__metadata_object_delete(tags);
    return out;
  }

  // A table row's arguments: "IN" is the input, "OUT" out.wav and a leading "DIR" the folder.
  std::vector<std::string> CaseArgs(const std::vector<std::string>& row, const std::string& in) {
    std::vector<std::string> args;
    for (std::string a : row) {
      if (a == "IN") a = in;
      if (a == "OUT") a = Path("out.wav");
      if (a.rfind("DIR", 0) == 0) a = dir_.string() + a.substr(3);
      args.push_back(a);
    }
    return args;
  }

  // A copy of the first `bytes` bytes of a file, as `head -c` makes one.
  std::string TruncatedCopy(const std::string& from, const std::string& name, size_t bytes) {
    std::ifstream in(from, std::ios::binary);
    std::vector<char> head(bytes);
    in.read(head.data(), static_cast<std::streamsize>(bytes));
    std::ofstream(Path(name), std::ios::binary)
        .write(head.data(), static_cast<std::streamsize>(in.gcount()));
    return Path(name);
  }

  fs::path dir_;
};

struct exactCase {
  const char* cls;
  int edition;
  int rate;
  int channels;
  int bits;
  const char* extension;
};

// Output word w of `bits` stands for (w + 0.5) / multiplier, as the quantizer writes it.
float levelOf(int64_t w, int bits) {
  const float multiplier = static_cast<float>(std::ldexp(1.0, bits - 1) - 0.5);
  const float inverse = 1.0f / multiplier;
  return static_cast<float>((static_cast<double>(w) + 0.5) * static_cast<double>(inverse));
}

// With dither None the output is fully determined: every word in the file is the one the
// quantizer's rule gives for the input (at the file's own sample rate, for the shelf).
TEST_F(RenderToolTest, DitherNoneWritesTheQuantizersWords) {
  const exactCase cases[] = {
      {"Quillon", 0, 44100, 2, 16, "wav"},
      {"iir", 1, 96000, 2, 16, "wav"},
      {"Quillon (FIR)", 2, 48000, 2, 16, "flac"},
      {"fir", 2, 44100, 1, 16, "aiff"},
      {"Quillon", 0, 22050, 2, 8, "wav"},
      {"Quillon", 0, 44100, 2, 24, "flac"},
      {"Quillon (IIR Win32)", 1, 44100, 2, 20, "wav"},
  };
  for (const exactCase& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " at " + std::to_string(c.rate) + " Hz, " +
                 std::to_string(c.bits) + " bits, " + c.extension);
    const std::string in = Input(c.channels, c.rate);
    const std::string out = Path("out." + std::string(c.extension));
    const RunResult r = Tool({"-c", c.cls, "-s", "Dither Type=None", "-s",
                              "Bit Depth=" + std::to_string(c.bits), in, "-o", out, "-f"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Audio source = ReadAudio(in);
    const Audio rendered = ReadAudio(out);
    ASSERT_EQ(rendered.info.samplerate, c.rate);
    ASSERT_EQ(rendered.info.channels, c.channels);
    ASSERT_EQ(rendered.info.frames, source.info.frames);

    testhost::referenceQuantizer ref(c.edition, c.rate);
    ref.setBits(c.bits);
    const int64_t frames = source.info.frames;
    size_t mismatches = 0;
    for (int ch = 0; ch < 2; ++ch) {
      for (int64_t i = 0; i < frames; ++i) {
        const size_t at =
            static_cast<size_t>(i) * static_cast<size_t>(c.channels) + static_cast<size_t>(ch);
        const float x = ch < c.channels ? source.floats[at] : 0.0f;
        const float expected = ref.sample(ch, x);
        if (ch >= c.channels) continue;
        const int32_t stored = rendered.ints[at];
        const int shift = 32 - c.bits;
        const int64_t word = stored >> shift;
        // Shorter words sit at the top of their slot with zeros below.
        const bool padded = (static_cast<int64_t>(stored) & ((int64_t{1} << shift) - 1)) == 0;
        if (!padded || levelOf(word, c.bits) != expected) {
          if (mismatches++ < 3) {
            ADD_FAILURE() << "channel " << ch << " frame " << i << ": word " << word
                          << ", the rule gives level " << expected;
          }
        }
      }
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_NE(r.out.find("None dither"), std::string::npos) << r.out;
  }
}

// Float output holds the module's levels bit for bit; with dither, every one is on the grid.
TEST_F(RenderToolTest, FloatOutputRoundTripsUnchanged) {
  const std::string in = Input();
  const std::string out = Path("float.wav");
  RunResult r = Tool({"--float", "-s", "Dither Type=None", in, "-o", out});
  ASSERT_EQ(r.status, 0) << r.err;
  const Audio source = ReadAudio(in);
  const Audio rendered = ReadAudio(out);
  EXPECT_EQ(rendered.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  testhost::referenceQuantizer ref(0, 44100);
  ASSERT_EQ(rendered.floats.size(), source.floats.size());
  for (int ch = 0; ch < 2; ++ch) {
    for (size_t i = 0; i < rendered.floats.size() / 2; ++i) {
      const float expected = ref.sample(ch, source.floats[2 * i + ch]);
      ASSERT_EQ(std::memcmp(&rendered.floats[2 * i + ch], &expected, 4), 0)
          << "channel " << ch << " frame " << i;
    }
  }

  r = Tool({"--float", "-c", "fir", "-s", "Noiseshaper Type=10", in, "-o", out, "-f"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (float y : ReadAudio(out).floats) ASSERT_TRUE(testhost::onGrid(y, 16)) << y;
}

TEST_F(RenderToolTest, ListShowsEveryParameterWithRangeDefaultAndTexts) {
  struct listCase {
    const char* cls;
    std::vector<const char*> lines;
  };
  const listCase cases[] = {
      {"Quillon",
       {"\"Quillon\", from ", "0  \"Bit Depth\": 1 to 32 Bit in whole steps, default 16 Bit",
        "1  \"Limit\": one of 2, default \"On\"\n      0  Off\n      1  On\n",
        "2  \"Dither Type\": one of 5, default \"Triangular\"\n      0  None\n      1  "
        "Rectangular\n      2  Triangular\n      3  Gauss\n      4  Gauss (fast)\n",
        "3  \"Dither Amplitude\": 0 to 4 Steps, default 1 Steps (shown as \"1\")",
        "4  \"Frequency\": 200 to 20000 Hz, default 14000 Hz (shown as \"1.4E0004\")",
        "5  \"Program\": one of 3, default \"Default\" (the factory programs)\n      0  Default\n"
        "      1  Preset 1\n      2  Preset 2\n"}},
      {"win32", {"\"Quillon (IIR Win32)\", from ", "4  \"Frequency\": 200 to 20000 Hz"}},
      {"fir",
       {"\"Quillon (FIR)\", from ", "4  \"Noiseshaper Type\": one of 16, default \"None\"",
        "      9  F-weighting (9th Order\n     10  Sony \"Super Bit Mapping\"\n",
        "     15  Experimental\n"}},
  };
  for (const listCase& c : cases) {
    const RunResult r = Tool({"--list", "-c", c.cls});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* line : c.lines)
      EXPECT_NE(r.out.find(line), std::string::npos) << line << "\nin\n" << r.out;
  }
}

// Parameters by name, unique beginning, id or display text, programs, and the order they apply
// in, seen in the files and in the summary line.
TEST_F(RenderToolTest, SettingsByNameIdAndTextReachTheInstance) {
  struct settingCase {
    std::vector<std::string> args;
    int bits;             // the word length of the output file
    const char* summary;  // part of the summary line
  };
  const settingCase cases[] = {
      {{"-s", "Bit Depth=24"}, 24, "24-bit PCM WAV, Triangular dither, shelf at 14000 Hz"},
      {{"-s", "0=8", "-s", "2=Gauss"}, 8, "8-bit PCM WAV, Gauss dither"},
      {{"-s", "bit=12", "-s", "dither type=rect"}, 12, "12-bit PCM in 16 bits WAV, Rectangular"},
      {{"-s", "Frequency=2 kHz"}, 16, "shelf at 2000 Hz"},
      {{"-s", "Frequency=500Hz"}, 16, "shelf at 500 Hz"},
      {{"-c", "fir", "-s", "Noiseshaper Type=Sony \"Super Bit Mapping\""},
       16,
       "Triangular dither, Sony \"Super Bit Mapping\""},
      {{"-c", "fir", "-s", "Noiseshaper Type=reduced"}, 16, "Reduced \"Super Bit Mapping\""},
      {{"-c", "fir", "-s", "4=7"}, 16, "improved E-weighting (9th Order)"},
      // A program selects every minimum: 1 bit and no dither; a later --set wins.
      {{"-p", "Preset 1"}, 1, "1-bit PCM in 8 bits WAV, None dither"},
      {{"-p", "preset 1", "-s", "Bit Depth=16"}, 16, "16-bit PCM WAV, None dither"},
      {{"-s", "Program=Preset 2"}, 1, "None dither"},
  };
  const std::string in = Input();
  for (const settingCase& c : cases) {
    std::vector<std::string> args = c.args;
    const std::string out = Path("set.wav");
    args.insert(args.end(), {in, "-o", out, "-f"});
    const RunResult r = Tool(args);
    ASSERT_EQ(r.status, 0) << c.summary << ": " << r.err;
    EXPECT_NE(r.out.find(c.summary), std::string::npos) << r.out;
    const Audio a = ReadAudio(out);
    const int slot = c.bits <= 8 ? 8 : c.bits <= 16 ? 16 : 24;
    const int expectedFormat = slot == 8    ? SF_FORMAT_PCM_U8
                               : slot == 16 ? SF_FORMAT_PCM_16
                                            : SF_FORMAT_PCM_24;
    EXPECT_EQ(a.info.format & SF_FORMAT_SUBMASK, expectedFormat) << c.summary;
    // Every word fits the word length: its low bits in the slot are zero.
    for (int32_t v : a.ints) {
      ASSERT_EQ(v & ((int64_t{1} << (32 - c.bits)) - 1), 0) << c.summary;
    }
  }
}

TEST_F(RenderToolTest, SummaryCountsPeaksExtremesAndClipping) {
  const std::string in = Input();
  RunResult r = Tool({in, "-o", Path("on.wav")});
  ASSERT_EQ(r.status, 0) << r.err;
  // Limit on: the 1.0 and 1.2 peaks sit on the top word and -1.0 on the bottom one.
  EXPECT_NE(r.out.find("40000 samples (20000 frames x 2 ch, 44100 Hz), 16-bit PCM WAV"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("peak 0.00 dBFS"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(" 0 at the word's extremes"), std::string::npos) << r.out;
  // The input's 1.2 peaks are beyond full scale: the summary and a warning say so.
  EXPECT_NE(r.out.find("; input peak +1.58 dBFS, 38 samples beyond full scale clipped"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("warning: " + in +
                       ": the input peaks at +1.58 dBFS: 38 samples beyond full scale were "
                       "clipped"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("beyond the range"), std::string::npos) << r.out;
  // Limit off: the words beyond the range are clipped by the file and said so.
  r = Tool({"-s", "Limit=Off", in, "-o", Path("off.wav")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("beyond the range, clipped"), std::string::npos) << r.out;
}

struct errorCase {
  const char* what;
  std::vector<std::string> args;  // "IN" is the input, "OUT" a new output, "DIR" the folder
  int status;
  const char* message;
};

TEST_F(RenderToolTest, ErrorsNameTheFileOrOption) {
  const std::string in = Input();
  const std::string three = Path("three.wav");
  WriteAudio(three, 3, 44100, std::vector<float>(300, 0.1f));
  const std::string garbage = Path("garbage.wav");
  std::ofstream(garbage) << "not audio at all";
  std::ofstream(Path("exists.wav")) << "keep me";
  const std::string notModule = Path("not-a-module.so");
  std::ofstream(notModule) << "not an ELF file";
  fs::create_directories(dir_ / "sub");
  const std::string truncated = TruncatedCopy(in, "trunc.wav", 100000);
  const std::string flac = Path("whole.flac");
  WriteAudio(flac, 2, 44100, QuietSignal(2, 20000, 44100), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  const std::string truncatedFlac = TruncatedCopy(flac, "trunc.flac", fs::file_size(flac) / 2);
  const std::string truncatedModule = TruncatedCopy(QUILLON_MODULE_PATH, "trunc.so", 100000);
  const std::string empty = Path("empty.wav");
  WriteAudio(empty, 2, 44100, {});
  const std::string one = Path("one.wav");
  WriteAudio(one, 2, 44100, {0.5f, 0.5f});
  const char* dash =
      "\"-\": standard input and output are not supported: name the files (a WAV or AIFF "
      "stream can be read from a pipe by its path, e.g. /dev/stdin)";

  const errorCase cases[] = {
      {"unknown parameter",
       {"-s", "Volume=3", "IN", "-o", "OUT"},
       2,
       "--set \"Volume=3\": unknown parameter \"Volume\" (the parameters are Bit Depth, Limit, "
       "Dither Type, Dither Amplitude, Frequency, Program)"},
      {"ambiguous parameter", {"-s", "D=1", "IN", "-o", "OUT"}, 2, "ambiguous parameter \"D\""},
      {"unknown id", {"-s", "9=1", "IN", "-o", "OUT"}, 2, "unknown parameter id 9"},
      {"no value", {"-s", "Limit", "IN", "-o", "OUT"}, 2, "--set \"Limit\": expected NAME=VALUE"},
      {"unknown list value",
       {"-s", "Dither Type=Pink", "IN", "-o", "OUT"},
       2,
       "Dither Type: unknown value \"Pink\" (the values are \"None\", \"Rectangular\", "
       "\"Triangular\", \"Gauss\", \"Gauss (fast)\")"},
      {"ambiguous list value",
       {"-s", "Limit=O", "IN", "-o", "OUT"},
       2,
       "Limit: \"O\" matches several values"},
      {"bits out of range",
       {"-s", "Bit Depth=33", "IN", "-o", "OUT"},
       2,
       "Bit Depth: 33 is out of range (1 to 32 Bit)"},
      {"frequency out of range",
       {"-s", "Frequency=30000", "IN", "-o", "OUT"},
       2,
       "Frequency: 30000 is out of range (200 to 20000 Hz)"},
      {"not a number",
       {"-s", "Dither Amplitude=loud", "IN", "-o", "OUT"},
       2,
       "Dither Amplitude: \"loud\" is not a number"},
      {"wrong unit",
       {"-s", "Frequency=3 dB", "IN", "-o", "OUT"},
       2,
       "Frequency: \"3 dB\" is not a number of Hz"},
      {"between steps",
       {"-s", "Dither Type=1.5", "IN", "-o", "OUT"},
       2,
       "Dither Type: 1.5 is not one of its 5 steps"},
      {"unknown program",
       {"-p", "Loud", "IN", "-o", "OUT"},
       2,
       "--program: Program: unknown value \"Loud\""},
      {"unknown class",
       {"-c", "Quillon (MP3)", "IN", "-o", "OUT"},
       1,
       "has no class \"Quillon (MP3)\" (it has \"Quillon\", \"Quillon (IIR Win32)\", "
       "\"Quillon (FIR)\")"},
      {"missing input",
       {"DIR/missing.wav", "-o", "OUT"},
       1,
       "cannot read DIR/missing.wav: No such file or directory"},
      {"unsupported input",
       {garbage, "-o", "OUT"},
       1,
       "cannot read DIR/garbage.wav: Format not recognised"},
      {"three channels",
       {three, "-o", "OUT"},
       1,
       "DIR/three.wav has 3 channels: Quillon processes mono or stereo files"},
      {"float FLAC",
       {"--float", "IN", "-o", "DIR/x.flac"},
       2,
       "DIR/x.flac: FLAC holds no float samples: write WAV or AIFF for --float"},
      {"32-bit FLAC",
       {"-s", "Bit Depth=32", "IN", "-o", "DIR/x.flac"},
       2,
       "FLAC holds at most 24-bit words, not 32"},
      {"unknown output type",
       {"IN", "-o", "DIR/x.mp4"},
       2,
       "DIR/x.mp4: unknown output type (name it .wav, .flac or .aiff, or give --type)"},
      {"unknown --type",
       {"--type", "ogg", "IN", "-o", "OUT"},
       2,
       "--type: unknown file type \"ogg\" (wav, flac or aiff)"},
      {"existing output",
       {"IN", "-o", "DIR/exists.wav"},
       1,
       "DIR/exists.wav exists (use --force to replace it)"},
      {"one output, two inputs",
       {"IN", "IN", "-o", "OUT"},
       2,
       "--output names one file; use --output-dir for several inputs"},
      {"two inputs, one name",
       {"IN", "IN", "-d", "DIR/sub"},
       2,
       "two inputs would write this file"},
      {"nothing to do",
       {"IN"},
       2,
       "nothing to do: give --output, --output-dir, --spectrum or "
       "--sheet"},
      {"no input", {"-o", "OUT"}, 2, "no input files"},
      {"missing module",
       {"--module", "DIR/nowhere.vst3", "IN", "-o", "OUT"},
       1,
       "cannot load module DIR/nowhere.vst3/Contents/x86_64-linux/nowhere.so"},
      {"broken module",
       {"--module", notModule, "IN", "-o", "OUT"},
       1,
       "cannot load module DIR/not-a-module.so"},
      {"a library but no module",
       {"--module", NOT_A_MODULE_PATH, "IN", "-o", "OUT"},
       1,
       "is not a VST3 module: it lacks ModuleEntry, ModuleExit or GetPluginFactory"},
      {"bad option", {"--frobnicate", "IN"}, 2, "--frobnicate"},
      {"truncated input",
       {truncated, "-o", "OUT"},
       1,
       "DIR/trunc.wav is truncated: it holds 12489 of the 20000 frames its header declares "
       "(--allow-truncated renders what it holds)"},
      {"truncated FLAC",
       {truncatedFlac, "-o", "OUT"},
       1,
       "DIR/trunc.flac is truncated or damaged: reading stopped after "},
      {"truncated module",
       {"--module", truncatedModule, "IN", "-o", "OUT"},
       1,
       "cannot load module DIR/trunc.so: the file is cut short: its ELF headers and segments "
       "need "},
      {"standard input", {"-", "-o", "OUT"}, 2, dash},
      {"standard output", {"IN", "-o", "-"}, 2, dash},
      {"a folder named -", {"IN", "-d", "-"}, 2, dash},
      {"both outputs",
       {"IN", "-o", "OUT", "-d", "DIR/sub"},
       2,
       "give --output or --output-dir, not both"},
      {"spectrum of two inputs",
       {"IN", "IN", "--spectrum", "DIR/plot.png"},
       2,
       "--spectrum plots one input file"},
      {"spectrum of nothing",
       {empty, "--spectrum", "DIR/plot.png"},
       1,
       "DIR/plot.png: nothing to measure: DIR/empty.wav holds 0 frames, a spectrum needs at "
       "least 16384"},
      {"sheet of one frame",
       {"-c", "fir", one, "--sheet", "DIR/plot.png"},
       1,
       "DIR/plot.png: nothing to measure: DIR/one.wav holds 1 frame, a spectrum needs at least "
       "16384"},
      {"range upside down",
       {"IN", "--spectrum", "DIR/plot.png", "--range", "-80,-200"},
       2,
       "--range \"-80,-200\": expected LOW,HIGH in dB with LOW below HIGH (e.g. -200,-80)"},
      {"bits out of range", {"-b", "33", "IN", "-o", "OUT"}, 2, "--bits: Value 33 not in range"},
      {"some files fail",
       {"IN", "DIR/missing.wav", garbage, "-d", "DIR/many"},
       1,
       "2 of 3 files failed"},
  };
  for (const errorCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The last --module wins, so a case's own module replaces the one under test.
    const RunResult r = Tool(CaseArgs(c.args, in));
    EXPECT_EQ(r.status, c.status) << r.err;
    std::string message = c.message;
    for (size_t at; (at = message.find("DIR")) != std::string::npos;) {
      message.replace(at, 3, dir_.string());
    }
    EXPECT_NE(r.err.find(message), std::string::npos) << "stderr: " << r.err;
    EXPECT_FALSE(fs::exists(Path("out.wav")));
    EXPECT_FALSE(fs::exists(Path("plot.png")));
  }
  std::ifstream kept(Path("exists.wav"));
  std::string content((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "keep me");
}

struct warningCase {
  const char* what;
  std::vector<std::string> args;  // "IN" is the input, "OUT" the output, "DIR" the folder
  const char* warning;            // on standard error after "warning: FILE: " or "warning: "
  const char* absent = nullptr;   // a text that must not appear there
};

// Settings that do not fit the file, and what the render had to do to it: warnings on standard
// error, never refusals; the output is written.
TEST_F(RenderToolTest, WarningsSayWhatDoesNotFitTheFile) {
  const std::string in = Input();
  const std::string pcm16 = Path("pcm16.wav");
  WriteAudio(pcm16, 2, 44100, QuietSignal(2, 20000, 44100), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const std::string truncated = TruncatedCopy(pcm16, "trunc.wav", 40000);
  const std::string tagged = Path("tagged.flac");
  WriteTagged(tagged, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  const warningCase cases[] = {
      {"clipping kept in float",
       {"--float", "-s", "Limit=Off", "IN", "-o", "OUT"},
       "the input peaks at +1.58 dBFS: 38 samples beyond full scale (kept, Limit is Off)"},
      {"shelf above Nyquist",
       {Input(2, 22050), "-o", "OUT"},
       "the shelf frequency 14000 Hz lies above the file's Nyquist frequency (11025 Hz)"},
      {"FIR shaper at 48 kHz",
       {"-c", "fir", "-s", "Noiseshaper Type=9", Input(2, 48000), "-o", "OUT"},
       "the FIR shaper \"F-weighting (9th Order\" is tuned for 44.1 kHz: at 48 kHz its curve "
       "moves with the rate"},
      {"a program of 1-bit words",
       {"-p", "Preset 1", "IN", "-o", "OUT"},
       "--program \"Preset 1\" selects a 1-bit word (its slots are empty): give -b BITS for the "
       "word length"},
      {"a program with its word length given",
       {"-p", "Preset 2", "-b", "16", "IN", "-o", "OUT"},
       "the input peaks at",
       "1-bit"},
      {"16 bits again", {pcm16, "-o", "OUT"}, "every sample already lies on the 16-bit grid"},
      {"16 bits to 24", {"-b", "24", pcm16, "-o", "OUT"}, "lies on the 24-bit grid"},
      {"truncated, allowed",
       {"--allow-truncated", truncated, "-o", "OUT"},
       "truncated: rendered the 9989 of 20000 declared frames it holds"},
      {"tags AIFF cannot hold",
       {tagged, "-o", "DIR/tags.aiff"},
       "AIFF holds no DATE, ALBUM, LICENSE, TRACKNUMBER, GENRE: not copied"},
  };
  for (const warningCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = CaseArgs(c.args, in);
    args.push_back("-f");
    const RunResult r = Tool(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("quillon-render: warning: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.warning), std::string::npos) << "stderr: " << r.err;
    if (c.absent) {
      EXPECT_EQ(r.err.find(c.absent), std::string::npos) << "stderr: " << r.err;
    }
    EXPECT_TRUE(fs::exists(Path("out.wav")) || fs::exists(Path("tags.aiff")));
    fs::remove(Path("out.wav"));
  }
}

// Every text tag and WAV's broadcast chunk reach the output, through libsndfile's FLAC and WAV
// and through libFLAC's 20-bit FLAC.
TEST_F(RenderToolTest, TagsSurviveFlacAndWavRoundTrips) {
  struct tagCase {
    int format;
    std::vector<std::string> args;
    const char* output;
  };
  const tagCase cases[] = {
      {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, {}, "out.flac"},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_24, {"-b", "24"}, "out.wav"},
      {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, {"-b", "20"}, "out20.flac"},
  };
  for (const tagCase& c : cases) {
    SCOPED_TRACE(c.output);
    const std::string in = Path(std::string("in-") + c.output);
    WriteTagged(in, c.format);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {in, "-o", Path(c.output)});
    const RunResult r = Tool(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("not copied"), std::string::npos) << r.err;
    // A WAV file holds every tag but LICENSE.
    const std::map<int, std::string> given = ReadTags(in);
    const bool wav = (c.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV;
    EXPECT_EQ(given.size(), kTags.size() - (wav ? 1 : 0));
    const std::map<int, std::string> got = ReadTags(Path(c.output));
    for (const auto& [type, value] : given) {
      const auto it = got.find(type);
      ASSERT_NE(it, got.end()) << "tag " << kTagNames.at(type);
      // libsndfile adds its own name to the software tag.
      EXPECT_EQ(it->second.rfind(kTags.at(type), 0), 0u) << it->second;
    }
    if ((c.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV) {
      SF_INFO info{};
      SNDFILE* f = sf_open(Path(c.output).c_str(), SFM_READ, &info);
      ASSERT_NE(f, nullptr);
      SF_BROADCAST_INFO bext{};
      ASSERT_EQ(sf_command(f, SFC_GET_BROADCAST_INFO, &bext, sizeof bext), SF_TRUE);
      EXPECT_STREQ(bext.description, "Side A master");
      EXPECT_STREQ(bext.originator, "Quillon tests");
      sf_close(f);
    }
  }
}

// Word lengths between the slots: WAV names them in WAVE_FORMAT_EXTENSIBLE's valid bits, FLAC
// stores them as they are; both hold the same words, and the tool reads both back.
TEST_F(RenderToolTest, TwentyBitFilesKeepTheirWidth) {
  const std::string in = Input();
  for (const char* out : {"w20.wav", "w20.flac"}) {
    const RunResult r = Tool({"-s", "Dither Type=None", "-b", "20", in, "-o", Path(out)});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  std::ifstream wav(Path("w20.wav"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(wav)), std::istreambuf_iterator<char>());
  const size_t fmt = bytes.find("fmt ");
  ASSERT_NE(fmt, std::string::npos);
  auto le16 = [&](size_t at) {
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
  };
  EXPECT_EQ(le16(fmt + 8), 0xFFFE) << "WAVE_FORMAT_EXTENSIBLE";
  EXPECT_EQ(le16(fmt + 8 + 14), 24) << "bits per sample (the slot)";
  EXPECT_EQ(le16(fmt + 8 + 18), 20) << "valid bits per sample";

  std::ifstream flac(Path("w20.flac"), std::ios::binary);
  unsigned char head[4 + 4 + 34] = {};
  flac.read(reinterpret_cast<char*>(head), sizeof head);
  ASSERT_EQ(std::memcmp(head, "fLaC", 4), 0);
  // STREAMINFO's bits per sample less one: 5 bits across bytes 12 and 13 of the block.
  EXPECT_EQ(((head[8 + 12] & 1) << 4 | head[8 + 13] >> 4) + 1, 20);

  // The same words in both: the 20-bit FLAC read back by the tool equals the WAV.
  const Audio fromWav = ReadAudio(Path("w20.wav"));
  for (int32_t v : fromWav.ints) ASSERT_EQ(v & 0xFFF, 0);
  const RunResult r = Tool(
      {"--float", "-s", "Dither Type=None", "-b", "24", Path("w20.flac"), "-o", Path("back.wav")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("(20000 frames x 2 ch"), std::string::npos) << r.out;
  const Audio back = ReadAudio(Path("back.wav"));
  ASSERT_EQ(back.floats.size(), fromWav.floats.size());
  testhost::referenceQuantizer ref(0, 44100);
  ref.setBits(24);
  for (size_t i = 0; i < 200; ++i) {
    // A 20-bit word is a 24-bit level too; the quantizer keeps it as it is.
    ASSERT_EQ(back.floats[2 * i], ref.sample(0, fromWav.floats[2 * i])) << i;
  }
}

// --jobs defaults to the CPUs the process may run on; when the renders fill them, each runs its
// stages on one thread, with the same words.
TEST_F(RenderToolTest, JobsFollowTheAffinityMask) {
  const std::vector<int> cpus = AllowedCpus(2);
  if (cpus.size() < 2) RENDERTEST_SKIP_OR_FAIL("fewer than two CPUs");
  std::vector<std::string> args = {"-s", "Dither Type=None"};
  for (int i = 0; i < 5; ++i) {
    const std::string name = Path("in" + std::to_string(i) + ".wav");
    WriteAudio(name, 2, 44100, TestSignal(2, 5000 + 1000 * i, 44100));
    args.push_back(name);
  }
  args.insert(args.end(), {"-d", Path("out")});
  std::vector<std::string> dry = args;
  dry.push_back("--dry-run");
  RunResult r = Tool(dry, ChildSetup{false, cpus, 0});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("5 files, 2 at once, each on one thread"), std::string::npos) << r.out;
  r = Tool(args, ChildSetup{false, cpus, 0});
  ASSERT_EQ(r.status, 0) << r.err;
  testhost::referenceQuantizer ref(0, 44100);
  for (int i = 0; i < 5; ++i) {
    const std::string name = "in" + std::to_string(i) + ".wav";
    const Audio a = ReadAudio(Path("out/" + name));
    const Audio source = ReadAudio(Path(name));
    ASSERT_EQ(a.info.frames, source.info.frames);
    testhost::referenceQuantizer fresh(0, 44100);
    for (size_t k = 0; k < static_cast<size_t>(a.info.frames); ++k) {
      ASSERT_EQ(levelOf(a.ints[2 * k] >> 16, 16), fresh.sample(0, source.floats[2 * k])) << k;
    }
  }
}

// The smaller options: --version, --dry-run, -q, a folder given with its slash.
TEST_F(RenderToolTest, VersionDryRunQuietAndFolders) {
  const std::string in = Input();
  RunResult r = Tool({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "quillon-render " QUILLON_VERSION "\n");

  r = Tool(
      {"--dry-run", "-c", "fir", "-b", "20", in, "-d", Path("out"), "--spectrum", Path("p.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const std::string& line :
       {std::string("class \"Quillon (FIR)\", from "), std::string("  Bit Depth = 20 Bit\n"),
        std::string("  Noiseshaper Type = None\n"),
        in + " -> " + Path("out/in-2-44100.wav") + " (20-bit PCM in 24 bits WAV)\n",
        "spectrum -> " + Path("p.png") + "\n", std::string("dry run: nothing rendered\n")}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\nin\n" << r.out;
  }
  EXPECT_FALSE(fs::exists(Path("out")));
  EXPECT_FALSE(fs::exists(Path("p.png")));

  // Quiet: no summary, and no bar even on a terminal.
  r = Tool({"-q", in, "-o", Path("q.wav")}, /*terminal=*/true);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.find("\r["), std::string::npos) << r.err;

  r = Tool({in, "-d", Path("out") + "/"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" -> " + Path("out/in-2-44100.wav") + ":"), std::string::npos) << r.out;
}

// A picture that cannot be written names itself, not its temporary file, and says why.
TEST_F(RenderToolTest, AFailedPictureNamesItselfAndTheReason) {
  const std::string in = Input();
  const RunResult r = Tool({in, "--spectrum", Path("plot.png")}, ChildSetup{false, {}, 20000});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot write " + Path("plot.png") + ": File too large"), std::string::npos)
      << r.err;
  for (const auto& e : fs::directory_iterator(dir_)) {
    EXPECT_NE(e.path().filename().string()[0], '.') << "left behind: " << e.path();
  }
  EXPECT_FALSE(fs::exists(Path("plot.png")));
}

// Without --module the tool looks in the user's VST3 folder, and says how to fill it.
TEST_F(RenderToolTest, MissingInstalledModuleSaysHowToInstall) {
  const char* home = std::getenv("HOME");
  const std::string saved = home ? home : "";
  setenv("HOME", dir_.c_str(), 1);
  const RunResult r = RunTool({"--list"});
  setenv("HOME", saved.c_str(), 1);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot load module " + dir_.string() +
                       "/.vst3/Quillon.vst3/Contents/x86_64-linux/Quillon.so"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("(install the bundle with cmake --install, or give --module)"),
            std::string::npos)
      << r.err;
}

// An existing output is replaced only with --force, and never left half-written.
TEST_F(RenderToolTest, ForceReplacesAnExistingOutput) {
  const std::string in = Input();
  const std::string out = Path("out.wav");
  std::ofstream(out) << "old";
  RunResult r = Tool({in, "-o", out});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(fs::file_size(out), 3u);
  r = Tool({in, "-o", out, "--force"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadAudio(out).info.frames, 20000);
  // Outputs get the usual permissions, not the temporary file's private ones.
  struct stat st {};
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  // Only the outputs are in the folder: no temporary file stays behind.
  for (const auto& e : fs::directory_iterator(dir_)) {
    EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
  }
}

// Several files at once, one instance each, into a folder.
TEST_F(RenderToolTest, SeveralFilesRenderIntoAFolder) {
  std::vector<std::string> args = {"-j", "3", "-c", "fir", "-s", "Dither Type=None"};
  for (int i = 0; i < 5; ++i) {
    const std::string name = Path("in" + std::to_string(i) + ".wav");
    WriteAudio(name, 2, 44100, TestSignal(2, 5000 + 1000 * i, 44100));
    args.push_back(name);
  }
  // The folder is made when it is missing.
  args.insert(args.end(), {"-d", Path("out"), "--type", "flac"});
  const RunResult r = Tool(args);
  ASSERT_EQ(r.status, 0) << r.err;
  for (int i = 0; i < 5; ++i) {
    const Audio a = ReadAudio(Path("out/in" + std::to_string(i) + ".flac"));
    EXPECT_EQ(a.info.frames, 5000 + 1000 * i);
    // Dither None is deterministic: every file is the same function of its own input.
    const Audio source = ReadAudio(Path("in" + std::to_string(i) + ".wav"));
    testhost::referenceQuantizer ref(2, 44100);
    for (size_t k = 0; k < 200; ++k) {
      ASSERT_EQ(levelOf(a.ints[2 * k] >> 16, 16), ref.sample(0, source.floats[2 * k]));
    }
  }
}

// Interrupted while writing (here: waiting for more input from a pipe), the tool leaves neither
// the output nor its temporary file.
TEST_F(RenderToolTest, InterruptedRunLeavesNoOutput) {
  const std::string fifo = Path("in.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A WAV stream that promises a minute but delivers a second, then stalls.
  const std::string source = Path("source.wav");
  WriteAudio(source, 2, 44100, std::vector<float>(2 * 44100 * 60, 0.25f));
  const std::string out = Path("out.wav");
  Child tool({"--module", ModulePath(), fifo, "-o", out});
  std::atomic<bool> fed{false};
  std::atomic<bool> done{false};
  std::thread feeder([&] {
    // A write after the tool is gone fails with EPIPE instead of signalling the test.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    std::ifstream from(source, std::ios::binary);
    std::vector<char> head(44 + 8 * 44100);
    from.read(head.data(), static_cast<std::streamsize>(head.size()));
    // Opened without blocking, so a tool that never reads cannot hold the test up.
    int fd = -1;
    for (int i = 0; i < 2000 && fd < 0 && !done; ++i) {
      fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (fd < 0) return;
    fcntl(fd, F_SETFL, 0);
    const ssize_t wrote = write(fd, head.data(), head.size());
    fed = wrote == static_cast<ssize_t>(head.size());
    // Held open until the tool is gone, so the tool waits for more.
    for (int i = 0; i < 2000 && !done; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    close(fd);
  });
  // Wait until the tool has taken the second of audio and is writing it, then interrupt.
  bool writing = false;
  for (int i = 0; i < 1000 && !(writing && fed); ++i) {
    for (const auto& e : fs::directory_iterator(dir_)) {
      if (e.path().filename().string().rfind(".out.wav.", 0) == 0) writing = true;
    }
    if (!(writing && fed)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const bool started = writing && fed;
  // The block still being read stays in flight; give the writer a moment with the rest.
  if (started) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(kill(tool.Pid(), started ? SIGINT : SIGKILL), 0);
  const RunResult r = tool.Wait();
  done = true;
  feeder.join();
  ASSERT_TRUE(started) << "the tool never started writing: " << r.err;
  EXPECT_EQ(r.status, 128 + SIGINT) << r.err;
  EXPECT_FALSE(fs::exists(out));
  for (const auto& e : fs::directory_iterator(dir_)) {
    EXPECT_NE(e.path().filename().string()[0], '.') << "left behind: " << e.path();
  }
}

// Width and height from a PNG's header, or 0 x 0 when the file is no PNG.
std::pair<uint32_t, uint32_t> pngSize(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  unsigned char h[24] = {};
  f.read(reinterpret_cast<char*>(h), sizeof h);
  if (!f || std::memcmp(h, "\x89PNG\r\n\x1a\n", 8) != 0 || std::memcmp(h + 12, "IHDR", 4) != 0) {
    return {0, 0};
  }
  auto be = [&](int at) {
    return uint32_t{h[at]} << 24 | uint32_t{h[at + 1]} << 16 | uint32_t{h[at + 2]} << 8 | h[at + 3];
  };
  return {be(16), be(20)};
}

// The plots are PNG files, a panel per shaper or shelf corner, written like the audio: never
// over an existing file without --force.
TEST_F(RenderToolTest, SpectrumAndSheetsAreWrittenAsPng) {
  const std::string in = Input();
  struct plotCase {
    std::vector<std::string> args;
    const char* file;
    const char* said;
    std::pair<uint32_t, uint32_t> size;
  };
  const plotCase cases[] = {
      {{"--spectrum", Path("one.png")}, "one.png", "spectrum -> ", {1280, 760}},
      {{"-c", "fir", "--sheet", Path("fir.png")}, "fir.png", "(16 panels)", {1728, 1316}},
      {{"-c", "iir", "--sheet", Path("shelf.png")}, "shelf.png", "(8 panels)", {1728, 716}},
  };
  for (const plotCase& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(in);
    RunResult r = Tool(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    EXPECT_EQ(pngSize(Path(c.file)), c.size) << c.file;
    r = Tool(args);
    EXPECT_EQ(r.status, 1) << c.file;
    EXPECT_NE(r.err.find(Path(c.file) + " exists (use --force to replace it)"), std::string::npos)
        << r.err;
  }
}

// The progress bar appears only when standard error is a terminal.
TEST_F(RenderToolTest, ProgressBarOnlyOnATerminal) {
  // Within full scale, so that no warning reaches standard error either.
  const std::string in = Path("in.wav");
  WriteAudio(in, 2, 44100, QuietSignal(2, 200000, 44100));
  RunResult r = Tool({in, "-o", Path("a.wav")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("a.wav: 400000 samples"), std::string::npos);
  r = Tool({in, "-o", Path("b.wav")}, /*terminal=*/true);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("\r["), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("%  "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("1 files"), std::string::npos) << r.err;
  // The bar is cleared at the end, and the summary still goes to standard output.
  EXPECT_NE(r.err.rfind("\r\033[K"), std::string::npos);
  EXPECT_NE(r.out.find("b.wav: 400000 samples"), std::string::npos);
}

}  // namespace
}  // namespace rendertest
