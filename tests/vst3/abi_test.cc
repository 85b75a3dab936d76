// Interface ids in the Linux byte order, id comparison, result codes and speaker channel counts.
#include "vst3/abi.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace tessel::vst3 {
namespace {

// The 16 bytes of an id as upper-case hex in memory order, grouped by word like the published form.
std::string memoryHex(const Uid& id) {
  std::string out;
  for (int i = 0; i < 16; ++i) {
    // The dash goes in before bytes 4, 8 and 12, which gives four groups of eight digits, the same
    // 35 characters as the words in the table below. The `i > 0` test keeps a dash from leading
    // the string, since 0 % 4 is 0 as well.
    if (i > 0 && i % 4 == 0) out += '-';
    char b[3];
    // The cast matters where char is signed: byte C0 would widen to a negative int, print as
    // FFFFFFC0 and be cut by the three-byte buffer to FF. With the cast it prints as C0, and the
    // buffer holds just the two digits and the terminator.
    std::snprintf(b, sizeof b, "%02X", static_cast<unsigned char>(id.bytes[i]));
    out += b;
  }
  return out;
}

TEST(Vst3Ids, LinuxByteOrderOfTheTwoListedIds) {
  // The memory bytes as listed for the non-COM order.
  const unsigned char funknown[16] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                      0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
  // This id is the one that can tell the two byte orders apart. The COM layout swaps bytes within
  // the first eight, so it would start 31 FF 31 E8 D5 F2 01 43. The first eight bytes of FUnknown
  // are zero and look the same either way.
  const unsigned char icomponent[16] = {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01,
                                        0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
  EXPECT_EQ(0, std::memcmp(kFUnknownIid.bytes, funknown, 16));
  EXPECT_EQ(0, std::memcmp(kIComponentIid.bytes, icomponent, 16));
}

// In the Linux order each word lies most-significant byte first, so the memory bytes read as hex
// are the published words themselves.
TEST(Vst3Ids, EveryIdMatchesItsPublishedWords) {
  struct Case {
    const char* name;
    Uid id;
    const char* words;
  };
  // Each row pairs a constant with its words typed out separately, so a wrong digit in the header
  // shows up as a mismatch. A new interface id needs its own row here, as nothing checks that the
  // list is complete.
  const Case cases[] = {
      {"FUnknown", kFUnknownIid, "00000000-00000000-C0000000-00000046"},
      {"IAttributeList", kIAttributeListIid, "1E5F0AEB-CC7F4533-A2544011-38AD5EE4"},
      {"IAudioPresentationLatency", kIAudioPresentationLatencyIid,
       "309ECE78-EB7D4FAE-8B2225D9-09FD08B6"},
      {"IAudioProcessor", kIAudioProcessorIid, "42043F99-B7DA453C-A569E79D-9AAEC33D"},
      {"IBStream", kIBStreamIid, "C3BF6EA2-30994752-9B6BF990-1EE33E9B"},
      {"IComponent", kIComponentIid, "E831FF31-F2D54301-928EBBEE-25697802"},
      {"IComponentHandler", kIComponentHandlerIid, "93A0BEA3-0BD045DB-8E890B0C-C1E46AC6"},
      {"IComponentHandler2", kIComponentHandler2Iid, "F040B4B3-A36045EC-ABCDC045-B4D5A2CC"},
      {"IComponentHandlerBusActivation", kIComponentHandlerBusActivationIid,
       "067D02C1-5B4E274D-A92D90FD-6EAF7240"},
      {"IConnectionPoint", kIConnectionPointIid, "70A4156F-6E6E4026-989148BF-AA60D8D1"},
      {"IEditController", kIEditControllerIid, "DCD7BBE3-7742448D-A874AACC-979C759E"},
      {"IEditController2", kIEditController2Iid, "7F4EFE59-F3204967-AC27A3AE-AFB63038"},
      {"IEventHandler", kIEventHandlerIid, "561E65C9-13A0496F-813A2C35-654D7983"},
      {"IEventList", kIEventListIid, "3A2C4214-346349FE-B2C4F397-B9695A44"},
      {"IHostApplication", kIHostApplicationIid, "58E595CC-DB2D4969-8B6AAF8C-36A664E5"},
      {"IKeyswitchController", kIKeyswitchControllerIid, "1F2F76D3-BFFB4B96-B99527A5-5EBCCEF4"},
      {"IMessage", kIMessageIid, "936F033B-C6C047DB-BB0882F8-13C1E613"},
      {"IMidiLearn", kIMidiLearnIid, "6B2449CC-419740B5-AB3C79DA-C5FE5C86"},
      {"IMidiMapping", kIMidiMappingIid, "DF0FF9F7-49B74669-B63AB732-7ADBF5E5"},
      {"INoteExpressionController", kINoteExpressionControllerIid,
       "B7F8F859-41234872-91169581-4F3721A3"},
      {"IParamValueQueue", kIParamValueQueueIid, "01263A18-ED074F6F-98C9D356-4686F9BA"},
      {"IParameterChanges", kIParameterChangesIid, "A4779663-0BB64A56-B44384A8-466FEB9D"},
      {"IPlugFrame", kIPlugFrameIid, "367FAF01-AFA94693-8D4DA2A0-ED0882A3"},
      {"IPlugInterfaceSupport", kIPlugInterfaceSupportIid, "4FB58B9E-9EAA4E0F-AB361C1C-CCB56FEA"},
      {"IPlugView", kIPlugViewIid, "5BC32507-D06049EA-A6151B52-2B755B29"},
      {"IPlugViewContentScaleSupport", kIPlugViewContentScaleSupportIid,
       "65ED9690-8AC44525-8AADEF7A-72EA703F"},
      {"IPluginBase", kIPluginBaseIid, "22888DDB-156E45AE-8358B348-08190625"},
      {"IPluginFactory", kIPluginFactoryIid, "7A4D811C-52114A1F-AED9D2EE-0B43BF9F"},
      {"IPluginFactory2", kIPluginFactory2Iid, "0007B650-F24B4C0B-A464EDB9-F00B2ABB"},
      {"IPluginFactory3", kIPluginFactory3Iid, "4555A2AB-C1234E57-9B122910-36878931"},
      {"IProcessContextRequirements", kIProcessContextRequirementsIid,
       "2A654303-EF764E3D-95B5FE83-730EF6D0"},
      {"IRunLoop", kIRunLoopIid, "18C35366-97764F1A-9C5B8385-7A871389"},
      {"ITimerHandler", kITimerHandlerIid, "10BDD94F-41424774-821FAD8F-ECA72CA9"},
      {"IUnitHandler", kIUnitHandlerIid, "4B5147F8-4654486B-8DAB30BA-163A3C56"},
      {"IUnitInfo", kIUnitInfoIid, "3D4BD6B5-913A4FD2-A886E768-A5EB92C1"},
      {"ISizeableStream", kISizeableStreamIid, "04F9549E-E02F4E6E-87E86A87-47F4E17F"},
  };
  for (const Case& c : cases) {
    // The left side is a std::string, so the contents are compared and not the pointers. The name
    // only tells which row failed.
    EXPECT_EQ(memoryHex(c.id), c.words) << c.name;
  }
}

TEST(Vst3Ids, IidEqualComparesRawBytesAtAnyAlignment) {
  char buffer[17 + 16];
  // Starting one byte into the buffer puts the id where a 32- or 64-bit load would normally be
  // misaligned, so iidEqual may not assume more than byte alignment for the ids it is handed. The
  // id fills bytes 1 to 16 of the 33.
  char* unaligned = buffer + 1;
  std::memcpy(unaligned, kIPluginFactoryIid.bytes, 16);
  EXPECT_TRUE(iidEqual(unaligned, kIPluginFactoryIid));
  EXPECT_FALSE(iidEqual(unaligned, kIPluginFactory2Iid));
  // Flipping the lowest bit of the last byte turns 9F into 9E. A comparison that stopped before
  // the sixteenth byte would still call the two ids equal.
  unaligned[15] ^= 1;
  EXPECT_FALSE(iidEqual(unaligned, kIPluginFactoryIid));
  EXPECT_FALSE(iidEqual(kFUnknownIid.bytes, kIComponentIid));
}

TEST(Vst3ResultCodes, NonComValues) {
  // The values are part of the binary interface and must not be renumbered. A COM build uses large
  // HRESULT codes instead; here they are small integers, with kNoInterface as the one negative
  // value. kResultOk and kResultTrue share 0, so code cannot tell them apart, while kResultFalse
  // is nonzero and fails a test for kResultOk.
  EXPECT_EQ(kNoInterface, -1);
  EXPECT_EQ(kResultOk, 0);
  EXPECT_EQ(kResultTrue, 0);
  EXPECT_EQ(kResultFalse, 1);
  EXPECT_EQ(kInvalidArgument, 2);
  EXPECT_EQ(kNotImplemented, 3);
  EXPECT_EQ(kInternalError, 4);
  EXPECT_EQ(kNotInitialized, 5);
  EXPECT_EQ(kOutOfMemory, 6);
}

TEST(Vst3Speakers, ChannelCountIsTheNumberOfSpeakerBits) {
  EXPECT_EQ(SpeakerChannelCount(SpeakerArr::kEmpty), 0);
  EXPECT_EQ(SpeakerChannelCount(SpeakerArr::kMono), 1);
  EXPECT_EQ(SpeakerChannelCount(SpeakerArr::kStereo), 2);
  // Four flags must give four channels: if two of them shared a bit, the count would drop to 3.
  EXPECT_EQ(SpeakerChannelCount(kSpeakerL | kSpeakerR | kSpeakerC | kSpeakerM), 4);
  // The complement is taken in the arrangement's own type, so all 64 bits are set. A count that
  // looked at the lower 32 bits alone would give 32.
  EXPECT_EQ(SpeakerChannelCount(~SpeakerArrangement{0}), 64);
}

}  // namespace
}  // namespace tessel::vst3
