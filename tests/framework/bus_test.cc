// Bus configuration: validation texts, lookups by media type and direction, and switching buses.
#include "framework/bus.h"

#include <gtest/gtest.h>

#include <string>

namespace tessel::bus {
namespace {

// Puts the bus builder through valid and invalid layouts, then checks lookups and switching on the
// configurations it makes. Each layout goes through Validate, Build and MustBuild, and all three
// must agree on the same text. The later tests find buses by media type, direction and an index
// within that pair, and switch them with SetBusActive. A looked-up Info is a copy that still
// shares an activity flag with the configuration, so it matters whether a copy was taken before or
// after a switch.
TEST(Builder, ValidationTexts) {
  Info aux;
  aux.MediaType = MediaTypeAudio;
  aux.Direction = DirectionOutput;
  aux.BusType = BusTypeAux;
  aux.ChannelCount = 2;
  aux.Name = "Aux";
  // The not-found texts further down show audio as 0 and event as 1, so 5 is no known media type
  // and WithBus itself has to record the error.
  Info strange;
  strange.MediaType = 5;
  strange.Name = "Odd";
  // Only the direction is out of range, since input is 0 and output is 1. The media type keeps its
  // default, which WithBus accepts, so the expected text complains about the direction alone.
  Info sideways;
  sideways.Direction = 2;
  sideways.Name = "Side";

  struct Case {
    const char* name;
    Builder builder;
    std::string want;  // empty: valid
    // Null has two uses: valid layouts, and the builder-errors case, where the text is compared
    // but no sentinel is looked for.
    Sentinel const* sentinel;
  };
  // A channel count of 32 is the highest accepted and 33 the first refused. Validation stops at
  // the first bad bus, so A with 40 channels hides B with 0. Errors recorded by WithBus come
  // before any of that: both are joined by a newline, and neither the zero channels of Z nor the
  // lack of a main output is mentioned.
  const Case cases[] = {
      {"stereo", NewBuilder().WithStereoInput("In").WithStereoOutput("Out"), "", nullptr},
      {"output only", NewBuilder().WithAudioOutput("Out", 32), "", nullptr},
      {"event output counts as main output", NewBuilder().WithEventOutput("Notes"), "", nullptr},
      {"inputs only", NewBuilder().WithStereoInput("In"),
       "configuration must have at least one main output bus (audio or event)",
       &ErrNoMainOutputBus},
      {"empty", NewBuilder(),
       "configuration must have at least one main output bus (audio or event)",
       &ErrNoMainOutputBus},
      {"aux output is not main", NewBuilder().WithBus(aux),
       "configuration must have at least one main output bus (audio or event)",
       &ErrNoMainOutputBus},
      {"zero channels", NewBuilder().WithAudioInput("Side \"A\"", 0).WithStereoOutput("Out"),
       "invalid channel count 0 for bus \"Side \\\"A\\\"\"", &ErrInvalidChannelCount},
      {"negative channels", NewBuilder().WithStereoOutput("Out").WithAudioOutput("Neg", -3),
       "invalid channel count -3 for bus \"Neg\"", &ErrInvalidChannelCount},
      {"33 channels", NewBuilder().WithAudioOutput("Wide", 33),
       "channel count exceeds maximum: 33 exceeds 32 for bus \"Wide\"", &ErrChannelCountTooHigh},
      {"first failing bus wins",
       NewBuilder().WithAudioInput("A", 40).WithAudioInput("B", 0).WithStereoOutput("Out"),
       "channel count exceeds maximum: 40 exceeds 32 for bus \"A\"", &ErrChannelCountTooHigh},
      {"builder errors first",
       NewBuilder().WithBus(strange).WithBus(sideways).WithAudioInput("Z", 0),
       "builder errors: bus \"Odd\": unknown media type 5\nbus \"Side\": unknown direction 2",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same builder is validated and then built up to twice, so none of these calls may use it
    // up or change its errors.
    Error err = c.builder.Validate();
    EXPECT_EQ(err.Text(), c.want);
    if (c.sentinel) {
      EXPECT_TRUE(Is(err, *c.sentinel));
    }
    Result<Configuration> built = c.builder.Build();
    EXPECT_EQ(built.err.Text(), c.want);
    if (c.want.empty()) {
      EXPECT_NO_THROW(c.builder.MustBuild());
    } else {
      // If MustBuild returns, ADD_FAILURE records that and the loop goes on. An exception of
      // another type is not caught here and ends the test.
      try {
        c.builder.MustBuild();
        ADD_FAILURE() << "MustBuild did not throw";
      } catch (const ConfigurationError& e) {
        EXPECT_EQ(e.Err().Text(), c.want);
        // what() may wrap the validation text in more words, so it only has to contain it, while
        // Err() must match exactly.
        EXPECT_NE(std::string(e.what()).find(c.want), std::string::npos);
      }
    }
  }
}

TEST(Configuration, StereoLayout) {
  Configuration c = Stereo();
  ASSERT_EQ(c.GetBusCount(MediaTypeAudio, DirectionInput), 1);
  ASSERT_EQ(c.GetBusCount(MediaTypeAudio, DirectionOutput), 1);
  EXPECT_EQ(c.GetBusCount(MediaTypeEvent, DirectionInput), 0);
  // An unknown media type counts as having no buses; it is not an error.
  EXPECT_EQ(c.GetBusCount(7, DirectionOutput), 0);
  struct Case {
    int32_t direction;
    const char* name;
  };
  for (const Case& want :
       {Case{DirectionInput, "Stereo In"}, Case{DirectionOutput, "Stereo Out"}}) {
    std::optional<Info> info = c.GetBusInfo(MediaTypeAudio, want.direction, 0);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->Name, want.name);
    EXPECT_EQ(info->MediaType, MediaTypeAudio);
    EXPECT_EQ(info->Direction, want.direction);
    EXPECT_EQ(info->ChannelCount, 2);
    EXPECT_EQ(info->BusType, BusTypeMain);
    EXPECT_TRUE(info->IsActive);
    EXPECT_TRUE(info->ActiveByDefault());
    EXPECT_NE(info->ActiveFlag, nullptr);
  }
  EXPECT_EQ(c.TotalChannelCount(DirectionInput), 2);
}

// An index counts only buses of the same media type and direction. "Out B" is the third bus added
// but the second audio output, so its index is 1.
TEST(Configuration, IndicesCountPerMediaTypeAndDirection) {
  Configuration c = NewBuilder()
                        .WithAudioOutput("Out A", 2)
                        .WithAudioInput("In A", 1)
                        .WithAudioOutput("Out B", 4)
                        .WithAudioInput("In B", 3)
                        .WithEventInput("Notes In")
                        .MustBuild();
  EXPECT_EQ(c.GetBusCount(MediaTypeAudio, DirectionOutput), 2);
  EXPECT_EQ(c.GetBusCount(MediaTypeEvent, DirectionInput), 1);
  EXPECT_EQ(c.GetBusCount(MediaTypeEvent, DirectionOutput), 0);
  EXPECT_EQ(c.GetBusInfo(MediaTypeAudio, DirectionOutput, 1)->Name, "Out B");
  EXPECT_EQ(c.GetBusInfo(MediaTypeAudio, DirectionInput, 1)->Name, "In B");
  // WithEventInput takes no channel count; the bus gets 16 by itself.
  EXPECT_EQ(c.GetBusInfo(MediaTypeEvent, DirectionInput, 0)->ChannelCount, 16);
  // One past the end, a negative index, a direction without event buses and an unknown media type
  // all give an empty optional.
  EXPECT_FALSE(c.GetBusInfo(MediaTypeAudio, DirectionOutput, 2).has_value());
  EXPECT_FALSE(c.GetBusInfo(MediaTypeAudio, DirectionOutput, -1).has_value());
  EXPECT_FALSE(c.GetBusInfo(MediaTypeEvent, DirectionOutput, 0).has_value());
  EXPECT_FALSE(c.GetBusInfo(2, DirectionInput, 0).has_value());
  // The two outputs add up, 2 + 4 = 6; the input buses stay out of the sum.
  EXPECT_EQ(c.TotalChannelCount(DirectionOutput), 6);
}

TEST(Configuration, SetBusActiveSharesTheFlagWithCopies) {
  Configuration c = Stereo();
  // The copy has to be taken before the switch, otherwise it could not show that the flag is
  // shared.
  Info copy = *c.GetBusInfo(MediaTypeAudio, DirectionOutput, 0);
  ASSERT_TRUE(c.SetBusActive(MediaTypeAudio, DirectionOutput, 0, false).ok());
  EXPECT_FALSE(copy.Active());  // a view taken earlier sees the switch
  // A new lookup brings IsActive up to date with the switch, whereas ActiveByDefault still reports
  // the state the bus was built with.
  Info now = *c.GetBusInfo(MediaTypeAudio, DirectionOutput, 0);
  EXPECT_FALSE(now.IsActive);
  EXPECT_TRUE(now.ActiveByDefault());  // the default stays
  EXPECT_TRUE(c.GetBusInfo(MediaTypeAudio, DirectionInput, 0)->IsActive);
  ASSERT_TRUE(c.SetBusActive(MediaTypeAudio, DirectionOutput, 0, true).ok());
  EXPECT_TRUE(copy.Active());
}

// The bus is pushed straight into AudioBuses, past the builder that would give it a flag.
// SetBusActive then has to change IsActive in the stored bus, and Active() has to read it from
// there.
TEST(Configuration, SetBusActiveWithoutSharedFlag) {
  Configuration c;
  Info plain;
  plain.Direction = DirectionOutput;
  plain.ChannelCount = 2;
  plain.IsActive = true;
  c.AudioBuses.push_back(plain);
  EXPECT_TRUE(c.GetBusInfo(MediaTypeAudio, DirectionOutput, 0)->ActiveByDefault());
  ASSERT_TRUE(c.SetBusActive(MediaTypeAudio, DirectionOutput, 0, false).ok());
  EXPECT_FALSE(c.AudioBuses[0].IsActive);
  EXPECT_FALSE(c.GetBusInfo(MediaTypeAudio, DirectionOutput, 0)->Active());
}

TEST(Configuration, SetBusActiveUnknownBus) {
  Configuration c = Stereo();
  struct Case {
    int32_t mediaType, direction, index;
    const char* want;
  };
  const Case cases[] = {
      {MediaTypeAudio, DirectionOutput, 1, "bus not found: mediaType=0, direction=1, index=1"},
      {MediaTypeEvent, DirectionInput, 0, "bus not found: mediaType=1, direction=0, index=0"},
      {MediaTypeAudio, DirectionInput, -1, "bus not found: mediaType=0, direction=0, index=-1"},
      {9, DirectionInput, 0, "bus not found: mediaType=9, direction=0, index=0"},
  };
  for (const Case& k : cases) {
    Error err = c.SetBusActive(k.mediaType, k.direction, k.index, false);
    EXPECT_EQ(err.Text(), k.want);
    EXPECT_TRUE(Is(err, ErrBusNotFound));
  }
  // Every call above asked for false, so a lookup that wrongly settled on a neighbouring bus would
  // have switched one of these off.
  EXPECT_TRUE(c.GetBusInfo(MediaTypeAudio, DirectionInput, 0)->IsActive);
  EXPECT_TRUE(c.GetBusInfo(MediaTypeAudio, DirectionOutput, 0)->IsActive);
}

// The bus starts inactive, which shows that the new flag takes its first value from IsActive and
// is not simply set to true.
TEST(Builder, WithBusGivesEveryBusASharedFlag) {
  Info inactive;
  inactive.Direction = DirectionOutput;
  inactive.ChannelCount = 1;
  inactive.Name = "Off";
  inactive.IsActive = false;
  Configuration c = NewBuilder().WithBus(inactive).MustBuild();
  ASSERT_NE(c.AudioBuses[0].ActiveFlag, nullptr);
  EXPECT_FALSE(c.AudioBuses[0].Active());
  EXPECT_FALSE(c.AudioBuses[0].ActiveByDefault());
}

}  // namespace
}  // namespace tessel::bus
