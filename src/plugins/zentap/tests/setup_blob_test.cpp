// The stored setup: a round trip restores every setting, a newer version loads the default
// with its message, and a blob cut short or holding absurd values is refused whole before
// anything is applied. Pairing of stored and discovered modules.
#include <cstring>

#include "zentap_fixture.hpp"

namespace zentap::testing {
namespace {

// The engine's setup is serialized into a fresh memory stream, and its bytes are returned.
std::vector<std::uint8_t> Save(const ZentapEngine& engine) {
  common::MemoryStream stream;
  engine.WriteSetup(stream);
  return stream.Data();
}

void Load(ZentapEngine& engine, const std::vector<std::uint8_t>& bytes) {
  common::MemoryStream stream;
  stream.Write(bytes.data(), bytes.size());
  // Writing leaves the position at the end, so the stream is rewound for ReadSetup to start at the
  // first byte.
  stream.Seek(0);
  engine.ReadSetup(stream);
}

// Overwrites one 4-byte field in host byte order. at + 4 must not exceed bytes.size().
void Poke(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t value) {
  std::memcpy(bytes.data() + at, &value, 4);
}

// Every test starts from the default rig, already discovered: 4 ES411 channels followed by 8 ES420
// channels.
class SetupBlob : public ZentapTest {
 protected:
  void SetUp() override {
    ZentapTest::SetUp();
    Sim().LoadDefaultRig();  // ES411 then ES420 on one chain
    Initiate();
    engine_->NewSetup();
  }
  // The cast holds only for i from 0 to 3, the ES411's channels.
  TES411Channel& V(std::size_t i) {
    return static_cast<TES411Channel&>(*engine_->System().Channels()[i]);
  }
  // T(i) is overall channel 4 + i, so the cast holds only for i from 0 to 7.
  TES420Channel& T(std::size_t i) {
    return static_cast<TES420Channel&>(*engine_->System().Channels()[4 + i]);
  }
  // Settings unlike the defaults on the first channel of each module.
  void Customise() {
    TESSystem& s = engine_->System();
    // 1000000 is one of the three offered slow periods and differs from the default 200000.
    s.slowAcquisitionPeriod = 1000000;
    ASSERT_TRUE(s.SetChannelName(V(1), "Supply"));
    V(1).description = "rail";
    V(1).k = 2.0;
    V(1).n = -0.5;
    V(1).minimumAutomatic = false;
    V(1).manualMinimum = -3.0;
    V(1).used = false;
    V(1).color = 0x123456;
    // Range, sensor voltage, filters and low-pass go through the driver. The ASSERTs stop the test
    // if the simulation refuses any of them.
    ASSERT_TRUE(s.SetRange(V(1), 1000));
    ASSERT_TRUE(s.SetSensorVoltage(V(1), 5000));
    ASSERT_TRUE(s.SetLowPass(V(1), 20000));
    ASSERT_TRUE(s.SetAAFilter(V(1), false));
    ASSERT_TRUE(s.SetFIRFilter(V(1), true));
    ASSERT_TRUE(s.SetLowPass(T(2), 1000));
    T(2).unit = "K";
  }
  void ExpectCustomised() {
    EXPECT_EQ(engine_->System().slowAcquisitionPeriod, 1000000u);
    EXPECT_EQ(V(1).name, "Supply");
    EXPECT_EQ(V(1).description, "rail");
    EXPECT_EQ(V(1).k, 2.0);
    EXPECT_EQ(V(1).n, -0.5);
    EXPECT_FALSE(V(1).minimumAutomatic);
    // The minimum is manual, so the shown minimum must be the stored manual value.
    EXPECT_DOUBLE_EQ(V(1).ShownMinimum(), -3.0);
    EXPECT_FALSE(V(1).used);
    EXPECT_EQ(V(1).color, 0x123456);
    EXPECT_EQ(V(1).rangeMv, 1000u);
    EXPECT_EQ(V(1).sensorMv, 5000u);
    EXPECT_EQ(V(1).lowPassMHz, 20000u);
    EXPECT_FALSE(V(1).aaFilter);
    EXPECT_TRUE(V(1).firFilter);
    EXPECT_EQ(T(2).lowPassMHz, 1000u);
    EXPECT_EQ(T(2).unit, "K");
  }
  // Settings that a refused blob must leave alone.
  void MarkCurrent() {
    V(0).description = "kept";
    V(0).k = 7.0;
    T(0).used = false;
  }
  void ExpectCurrent() {
    EXPECT_EQ(V(0).description, "kept");
    EXPECT_EQ(V(0).k, 7.0);
    EXPECT_FALSE(T(0).used);
    // V(1)'s name is expected to be the discovered default, not the "Supply" held in saved blobs.
    EXPECT_EQ(V(1).name, "Channel11");
    EXPECT_EQ(engine_->System().Channels().size(), 12u);
  }
};

TEST_F(SetupBlob, ARoundTripRestoresEverySetting) {
  Customise();
  const auto bytes = Save(*engine_);
  // Version, periods, two modules, twelve channels.
  std::int32_t head[4];
  // The first four int32 fields are read. head[2], the slow period, is not checked here.
  std::memcpy(head, bytes.data(), sizeof head);
  EXPECT_EQ(head[0], 1);
  EXPECT_EQ(head[1], 100000);
  EXPECT_EQ(head[3], 2);

  // Undo everything, in the modules too, then load.
  engine_->System().slowAcquisitionPeriod = 200000;
  engine_->System().SetChannelName(V(1), "");
  // The module itself is reset too, so the loaded range must be written back through the driver to
  // pass ExpectCustomised.
  engine_->System().SetRange(V(1), 10000);
  engine_->System().SetLowPass(T(2), 0);
  V(1).k = 1.0;
  V(1).used = true;
  // NewSetup rediscovers before the load, as a fresh session would.
  engine_->NewSetup();
  Load(*engine_, bytes);
  ExpectCustomised();
  // Saving again must give exactly the same bytes, so nothing is lost or reordered in the round
  // trip.
  EXPECT_EQ(Save(*engine_), bytes);
  // Host channels were made again and carry the loaded values.
  ASSERT_EQ(app_->testData->group->Count(), 12);
  EXPECT_EQ(Host(V(1)).Name(), "Supply");
  EXPECT_FALSE(Host(V(1)).Used());
  EXPECT_EQ(Host(V(1)).Scale(), 2.0);
}

TEST_F(SetupBlob, ANewerVersionShowsItsMessageAndLoadsTheDefault) {
  auto bytes = Save(*engine_);
  Poke(bytes, 0, 2);
  // Offset 8 is the slow period. It stays at the default 200000 because the newer blob's contents
  // are not applied.
  Poke(bytes, 8, 1000000);  // what this version would apply
  MarkCurrent();
  // A newer version does not throw. It is reported once through the message service, and the
  // MarkCurrent values stay.
  EXPECT_NO_THROW(Load(*engine_, bytes));
  EXPECT_EQ(messages_->texts, std::vector<std::string>{"Never version of ZENTAP setup"});
  EXPECT_EQ(engine_->System().slowAcquisitionPeriod, 200000u);
  ExpectCurrent();
  EXPECT_EQ(app_->testData->group->Count(), 12);
}

TEST_F(SetupBlob, ABlobCutAtAnyByteIsRefusedBeforeAnythingIsApplied) {
  Customise();
  const auto bytes = Save(*engine_);
  // After rediscovery, the name and slow period are set back by hand so ExpectCurrent's
  // expectations hold.
  engine_->NewSetup();
  engine_->System().SetChannelName(V(1), "Channel11");
  engine_->System().slowAcquisitionPeriod = 200000;
  MarkCurrent();
  // Every length from 0 up to one byte short of the full blob is tried. Each one must throw
  // SetupError.
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(size));
    EXPECT_THROW(Load(*engine_, cut), SetupError) << "cut at " << size;
  }
  ExpectCurrent();
  EXPECT_EQ(engine_->System().slowAcquisitionPeriod, 200000u);
  EXPECT_EQ(V(1).rangeMv, 1000u);  // stays as the module has it
}

// One row of the damage table: the label becomes the test name, and value is poked at offset at.
struct Damage {
  const char* label;
  std::size_t at;  // byte offset; SIZE_MAX appends a byte
  std::int32_t value;
};

class DamagedBlob : public SetupBlob, public ::testing::WithParamInterface<Damage> {};

// Offsets in the default rig's blob: modules from 16 (20 bytes each), channel count at 56,
// the first channel's name length at 60.
TEST_P(DamagedBlob, IsRefusedWholeAndLeavesTheCurrentSettings) {
  auto bytes = Save(*engine_);
  const Damage& d = GetParam();
  // SIZE_MAX appends one byte, so a complete blob with trailing data must also be refused.
  if (d.at == SIZE_MAX) {
    bytes.push_back(0);
  } else {
    Poke(bytes, d.at, d.value);
  }
  MarkCurrent();
  EXPECT_THROW(Load(*engine_, bytes), SetupError);
  ExpectCurrent();
  // Unlike a newer version, a refused blob shows no message. The SetupError is the only report.
  EXPECT_TRUE(messages_->texts.empty());
}

// Offsets are absolute. 16 + 8 and 16 + 16 fall in the first module entry, and 36 + 16 in the
// second, since each entry is 20 bytes. The channel count at 56 = 16 + 2 × 20 holds 12, so 13 is
// one too many.
INSTANTIATE_TEST_SUITE_P(
    Fields, DamagedBlob,
    ::testing::Values(
        Damage{"VersionZero", 0, 0}, Damage{"FastPeriodZero", 4, 0},
        Damage{"SlowPeriodNegative", 8, -200000}, Damage{"ModuleCountHuge", 12, 0x7FFFFFFF},
        Damage{"ModuleCountNegative", 12, -1}, Damage{"UnknownModuleType", 16 + 8, 0x1234},
        Damage{"TooManyChannelsForAModule", 16 + 16, 5}, Damage{"LastChannelBackwards", 36 + 16, 2},
        Damage{"LastChannelShort", 36 + 16, 10}, Damage{"ChannelCountTooLarge", 56, 13},
        Damage{"ChannelCountHuge", 56, 0x7FFFFFFF}, Damage{"NameLengthHuge", 60, 0x7FFFFFFF},
        Damage{"NameLengthNegative", 60, -4}, Damage{"TrailingByte", SIZE_MAX, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// --- Pairing -----------------------------------------------------------------------------

constexpr std::uint32_t V4 = kTypeES411, TH8 = kTypeES420;

// Each Pairing holds, per stored module, the index of its discovered partner or -1. In Swapped,
// stored serial 1 pairs with discovered index 1.
struct PairingCase {
  const char* label;
  std::vector<ModuleIdentity> stored, discovered;
  Pairing bySerial, byTopology, automatic;
};

class PairingTable : public ::testing::TestWithParam<PairingCase> {};

TEST_P(PairingTable, PairsAsEachRuleSays) {
  const PairingCase& c = GetParam();
  EXPECT_EQ(PairBySerial(c.stored, c.discovered), c.bySerial);
  EXPECT_EQ(PairByTopology(c.stored, c.discovered), c.byTopology);
  // DefaultResolver is given the serial pairing as its third argument. Per the Replaced row, it
  // keeps those pairs and gives an unpaired stored module the unpaired discovered one of the same
  // type (serial 1 to serial 9). In OneMissing nothing unpaired is left, so -1 stays.
  EXPECT_EQ(DefaultResolver(c.stored, c.discovered, PairBySerial(c.stored, c.discovered)),
            c.automatic);
}

INSTANTIATE_TEST_SUITE_P(
    Modules, PairingTable,
    ::testing::Values(
        PairingCase{"Same", {{V4, 1}, {TH8, 2}}, {{V4, 1}, {TH8, 2}}, {0, 1}, {0, 1}, {0, 1}},
        PairingCase{"Swapped", {{V4, 1}, {V4, 2}}, {{V4, 2}, {V4, 1}}, {1, 0}, {0, 1}, {1, 0}},
        PairingCase{"Replaced", {{V4, 1}, {TH8, 2}}, {{V4, 9}, {TH8, 2}}, {-1, 1}, {0, 1}, {0, 1}},
        PairingCase{"TypeMismatch", {{TH8, 1}}, {{V4, 1}}, {-1}, {-1}, {-1}},
        PairingCase{"OneMissing",
                    {{V4, 1}, {V4, 2}, {TH8, 3}},
                    {{V4, 2}, {TH8, 3}},
                    {-1, 0, 1},
                    {0, -1, 1},
                    {-1, 0, 1}},
        PairingCase{"OneMore", {{V4, 5}}, {{V4, 1}, {V4, 5}}, {1}, {0}, {1}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ZentapTest, StoredChannelsFollowTheirModuleBySerialNumber) {
  const ES4xxHandle chain = Sim().AddChain("10.0.0.1");
  AddModule(chain, ES4XX_TYPE_ES411, 411001);
  AddModule(chain, ES4XX_TYPE_ES411, 411002);
  Initiate();
  engine_->NewSetup();
  engine_->System().Channels()[0]->description = "of 411001";
  engine_->System().Channels()[4]->description = "of 411002";
  const auto bytes = Save(*engine_);

  // The modules swap places in the chain.
  Sim().Reset();
  Sim().SetStepped(true);
  const ES4xxHandle again = Sim().AddChain("10.0.0.1");
  AddModule(again, ES4XX_TYPE_ES411, 411002);
  AddModule(again, ES4XX_TYPE_ES411, 411001);
  engine_->NewSetup();
  // These placeholders make sure the descriptions checked below come from the loaded blob.
  engine_->System().Channels()[0]->description = "x";
  engine_->System().Channels()[4]->description = "y";
  Load(*engine_, bytes);
  const TESSystem& s = engine_->System();
  // 411002 is now first in the chain, yet it receives the settings stored for 411002.
  EXPECT_EQ(s.Devices()[0]->serial, 411002u);
  EXPECT_EQ(s.Channels()[0]->description, "of 411002");
  EXPECT_EQ(s.Channels()[4]->description, "of 411001");

  // By topology, the first stored module goes to the first discovered one.
  engine_->SetConflictResolver([](const auto& stored, const auto& discovered, const auto&) {
    return PairByTopology(stored, discovered);
  });
  // This module is added through Sim() directly, so it has no ramp signals. Load rediscovers, so
  // its channels 8 to 11 exist afterwards.
  Sim().AddModule(again, ES4XX_TYPE_ES411, 411003);  // no partner: the resolver decides
  Load(*engine_, bytes);
  // The first stored module (411001) now goes to discovered index 0, which is 411002, so the
  // descriptions swap relative to the serial case.
  EXPECT_EQ(s.Channels()[0]->description, "of 411001");
  EXPECT_EQ(s.Channels()[4]->description, "of 411002");
  EXPECT_TRUE(s.Channels()[8]->used);  // a new module's channels are used
}

}  // namespace
}  // namespace zentap::testing
