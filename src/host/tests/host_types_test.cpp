/*
 * Unit tests pin down how the host's value types behave: channel-key words, comparison and hex
 * text, GUID parsing and formatting, Variant conversions, setup-blob bounds, the host version
 * number, and the answers IPlugin gives for methods a plugin leaves alone. Each test builds its
 * values directly and checks them, with no host running.
 */
#include <gtest/gtest.h>

#include "host/app.hpp"
#include "host/channel_key.hpp"
#include "host/guid.hpp"
#include "host/host_error.hpp"
#include "host/plugin.hpp"
#include "host/variant.hpp"
#include "host/visual_control.hpp"

namespace host {
namespace {

// Changing one word at a time must make the keys differ, so equality has to look at every word
// below kWords.
TEST(ChannelKey, ComparesAllElevenWords) {
  ChannelKey a;
  // Each byte holds its own index, so every word starts with a known value; word 0 reads 0x0100
  // because the low byte comes first.
  for (std::size_t i = 0; i < ChannelKey::kSize; ++i) a.bytes[i] = static_cast<std::uint8_t>(i);
  for (std::size_t word = 0; word < ChannelKey::kWords; ++word) {
    ChannelKey b = a;
    // Word gives an int16, so the sum is cast back before SetWord; the word still differs from the
    // original by one.
    b.SetWord(word, static_cast<std::int16_t>(b.Word(word) + 1));
    EXPECT_NE(a, b) << "word " << word;
  }
  // A copy compares equal, so each inequality above comes from the changed word alone.
  EXPECT_EQ(a, ChannelKey(a));
}

TEST(ChannelKey, WordsAreLittleEndianAndUnassignedIsNegative) {
  ChannelKey key;
  key.bytes[0] = 0x34;
  key.bytes[1] = 0x12;
  // 0x34 in byte 0 and 0x12 in byte 1 read back as 0x1234, which proves the low byte comes first.
  EXPECT_EQ(key.Word(0), 0x1234);
  // A positive word 0 counts as assigned, while Unassigned puts 0xFF 0xFF there, which reads as
  // -1.
  EXPECT_TRUE(key.IsAssigned());
  EXPECT_FALSE(ChannelKey::Unassigned().IsAssigned());
  EXPECT_EQ(ChannelKey::Unassigned().bytes[0], 0xFF);
  EXPECT_EQ(ChannelKey::Unassigned().bytes[1], 0xFF);
}

TEST(ChannelKey, HexRoundTripAndRejectsGarbage) {
  ChannelKey key;
  // Falling values 250, 243, 236 and so on make the bytes differ, so a swapped or dropped byte
  // breaks the round trip.
  for (std::size_t i = 0; i < ChannelKey::kSize; ++i)
    key.bytes[i] = static_cast<std::uint8_t>(250 - i * 7);
  EXPECT_EQ(ChannelKey::FromHex(key.ToHex()), key);
  // A text that is too short and a text full of non-hex characters must both fail with HostError
  // and not give a partial key.
  EXPECT_THROW(ChannelKey::FromHex("00"), HostError);
  EXPECT_THROW(ChannelKey::FromHex(std::string(44, 'g')), HostError);
}

TEST(Guid, ParsesAndFormatsBraceForm) {
  const std::string text = "{1A219CA0-9403-4CCF-953E-73EE14F226F0}";
  // The first eight hex digits form data1, the next two groups form data2 and data3, and the last
  // eight bytes form data4.
  const Guid g = Guid::Parse(text);
  EXPECT_EQ(g.data1, 0x1A219CA0u);
  EXPECT_EQ(g.data2, 0x9403);
  EXPECT_EQ(g.data3, 0x4CCF);
  EXPECT_EQ(g.data4[0], 0x95);
  EXPECT_EQ(g.data4[7], 0xF0);
  EXPECT_EQ(g.ToString(), text);
  // Lowercase hex parses to the same value, while ToString writes uppercase.
  EXPECT_EQ(Guid::Parse("{1a219ca0-9403-4ccf-953e-73ee14f226f0}"), g);
  // The texts rejected are an empty one, one without braces, one with a non-hex digit, and one
  // with an underscore in place of a dash.
  for (const char* bad :
       {"", "1A219CA0-9403-4CCF-953E-73EE14F226F0", "{1A219CA0-9403-4CCF-953E-73EE14F226FZ}",
        "{1A219CA0_9403-4CCF-953E-73EE14F226F0}"}) {
    EXPECT_THROW(Guid::Parse(bad), HostError) << bad;
  }
}

TEST(Variant, ConvertsWhatFitsAndRefusesTheRest) {
  EXPECT_EQ(Variant(std::int32_t{5}).AsInt(), 5);
  // AsInt turns true into -1, not 1.
  EXPECT_EQ(Variant(true).AsInt(), -1);
  EXPECT_DOUBLE_EQ(Variant(std::int32_t{3}).AsDouble(), 3.0);
  EXPECT_EQ(Variant("abc").AsString(), "abc");
  EXPECT_TRUE(Variant().IsNull());
  // Conversions refuse kinds they do not hold, not just values that are out of range.
  EXPECT_THROW(Variant("abc").AsInt(), HostError);
  EXPECT_THROW(Variant(1.5).AsString(), HostError);
  Variant array(VariantArray{Variant(std::int32_t{1}), Variant(2.5)});
  // The non-const AsArray returns a reference, so an element can be replaced in place.
  array.AsArray()[0] = Variant(std::int32_t{7});
  EXPECT_EQ(array.AsArray()[0].AsInt(), 7);
}

TEST(SetupBlob, NullAndBounds) {
  EXPECT_TRUE(SetupBlob::Null().IsNull());
  SetupBlob blob(ByteArray{1, 2, 3});
  EXPECT_FALSE(blob.IsNull());
  EXPECT_EQ(blob.LowerBound(), 0);
  EXPECT_EQ(blob.UpperBound(), 2);
  // An empty array is not null, yet its upper bound is -1, one below the lower bound.
  EXPECT_EQ(SetupBlob(ByteArray{}).UpperBound(), -1);
}

TEST(HostVersion, NumberJoinsTheThreeParts) {
  // Both expected values fit first part times 10000, plus second times 100, plus third.
  EXPECT_EQ((HostVersion{6, 3, 6}.Number()), 60306);
  EXPECT_EQ((HostVersion{7, 0, 12}.Number()), 70012);
}

// A plugin that overrides only what it must still answers the table's defaults.
class MinimalPlugin : public IPlugin {
 public:
  Result Initiate(const std::shared_ptr<IApp>&) override { return kOk; }
  Result GetPluginGUID(std::string& guid) override {
    guid = "{00000000-0000-0000-0000-000000000001}";
    return kOk;
  }
  Result SaveSetup(SetupBlob& blob) override {
    blob = SetupBlob(ByteArray{0, 0, 0, 0});
    return kOk;
  }
  Result LoadSetup(const SetupBlob&) override { return kOk; }
  Result ShowFrame(WindowHandle, VariantBool& shown) override {
    shown = kVariantTrue;
    return kOk;
  }
  Result GetEnabled(VariantBool& enabled) override {
    enabled = kVariantTrue;
    return kOk;
  }
};

TEST(IPlugin, DefaultsAnswerSuccessAndInterfaceVersionSeven) {
  MinimalPlugin plugin;
  std::int32_t version = 0;
  EXPECT_EQ(plugin.GetInterfaceVersion(version), kOk);
  EXPECT_EQ(version, 7);
  // 123 is a marker: if it is still there after the call, the default wrote nothing.
  VariantBool provides = 123;
  EXPECT_EQ(plugin.GetProvidesClock(provides), kOk);
  EXPECT_EQ(provides, 123) << "the default leaves the flag unwritten";
  // OnTrigger is not overridden, so its default must report success.
  EXPECT_TRUE(Succeeded(plugin.OnTrigger(1, 2, 3, 4)));
  EXPECT_FALSE(Succeeded(kUnexpected));
}

}  // namespace
}  // namespace host
