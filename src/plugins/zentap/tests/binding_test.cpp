// The driver binding: a missing library and a library lacking functions each show their one
// message, leave the binding unusable, and no driver function is ever called; a complete
// library binds and is uninitialised when released.
#include <unistd.h>

#include "zentap_fixture.hpp"

namespace zentap::testing {
namespace {

namespace fs = std::filesystem;

struct UnusableCase {
  const char* label;
  bool partial;  // a library with a few functions, else no library at all
  DriverBinding::State state;
  const char* message;
};

class UnusableBinding : public ZentapTest, public ::testing::WithParamInterface<UnusableCase> {};

TEST_P(UnusableBinding, ShowsItsMessageAndNeverCallsTheDriver) {
  const UnusableCase& c = GetParam();
  const fs::path empty = fs::temp_directory_path() / ("zentap_empty_" + std::to_string(::getpid()));
  fs::create_directories(empty);
  const fs::path folder = c.partial ? fs::path(ZENTAP_PARTIAL_DRIVER_DIR) : empty;
  // Held open here so its call counter outlives the binding's use of it.
  void* partial = ::dlopen((fs::path(ZENTAP_PARTIAL_DRIVER_DIR) / kDriverFileName).c_str(),
                           RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(partial, nullptr);
  auto* calls = static_cast<std::uint32_t*>(::dlsym(partial, "partial_driver_calls"));
  ASSERT_NE(calls, nullptr);
  *calls = 0;

  engine_->Initiate(app_, folder);
  EXPECT_EQ(engine_->Driver().GetState(), c.state);
  EXPECT_FALSE(engine_->Driver().Usable());
  EXPECT_EQ(messages_->texts, std::vector<std::string>{c.message});

  engine_->NewSetup();
  engine_->StartAcq();
  engine_->GetData();
  std::int32_t low = -1, high = 0;
  engine_->ClockValue(low, high);
  engine_.reset();  // releases the library
  EXPECT_EQ(*calls, 0u);
  EXPECT_EQ(Sim().CallCount("ES4xx_FindHardware"), 0u);
  EXPECT_EQ(Sim().CallCount("ES4xx_GetClock"), 0u);
  EXPECT_EQ(app_->testData->group->Count(), 0);
  ::dlclose(partial);
  fs::remove_all(empty);
}

INSTANTIATE_TEST_SUITE_P(
    Driver, UnusableBinding,
    ::testing::Values(UnusableCase{"Missing", false, DriverBinding::State::kLibraryMissing,
                                   "ES400Driver_cdecl.dll library not found"},
                      UnusableCase{"Incomplete", true, DriverBinding::State::kFunctionMissing,
                                   "Function in ES400Driver_cdecl.dll not found"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(UnusableBinding, NoModulesMeansNoChannels) {
  engine_->Initiate(app_, fs::path("/nonexistent-zentap-folder"));
  engine_->NewSetup();
  EXPECT_TRUE(engine_->System().Channels().empty());
  EXPECT_TRUE(engine_->System().Devices().empty());
}

TEST_F(ZentapTest, ACompleteLibraryBindsAndIsUninitialisedWhenReleased) {
  Sim().LoadDefaultRig();
  Initiate();
  EXPECT_TRUE(engine_->Driver().Usable());
  EXPECT_TRUE(messages_->texts.empty());
  engine_->NewSetup();
  EXPECT_EQ(engine_->System().Devices().size(), 2u);
  const std::uint32_t before = Sim().UninitialiseCount();
  engine_.reset();
  EXPECT_EQ(Sim().UninitialiseCount(), before + 1);
}

TEST(DriverFolder, IsTheSettingWhenGivenElseTheFolderOfTheCodeItself) {
  ::setenv(kDriverFolderVariable, "/opt/some/where", 1);
  EXPECT_EQ(DriverBinding::DefaultFolder(), fs::path("/opt/some/where"));
  ::unsetenv(kDriverFolderVariable);
  // Linked into this test program, the code's own file is the program.
  EXPECT_EQ(DriverBinding::DefaultFolder(), fs::canonical("/proc/self/exe").parent_path());
}

}  // namespace
}  // namespace zentap::testing
