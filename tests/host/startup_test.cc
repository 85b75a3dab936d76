// A module whose start-up registration fails refuses to load, and the host process lives on.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "host.h"

namespace testhost {
namespace {

// Opens each deliberately faulty module with stderr captured, then checks the logged message and
// the module's refusal. Opening itself has to succeed: the failure shows only as a false Entry and
// a null factory.
struct faultCase {
  const char* name;
  const char* module;
  const char* stderrStart;
};

// GoogleTest finds this by argument-dependent lookup; without it a case would print as raw bytes.
void PrintTo(const faultCase& c, std::ostream* os) {
  *os << c.name;
}

class StartupFailureTest : public ::testing::TestWithParam<faultCase> {};

TEST_P(StartupFailureTest, ModuleRefusesToLoad) {
  std::string error;
  ::testing::internal::CaptureStderr();
  std::unique_ptr<LoadedModule> module = LoadedModule::Open(GetParam().module, &error);
  // Ends the capture before the assertion below can return early.
  const std::string logged = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(module) << error;

  // With position 0, rfind matches only at the start, so further output may follow.
  EXPECT_EQ(logged.rfind(GetParam().stderrStart, 0), 0u) << logged;
  EXPECT_FALSE(module->Entry());
  EXPECT_EQ(module->GetPluginFactory(), nullptr);
  EXPECT_TRUE(module->Exit());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StartupFailureTest,
    ::testing::Values(faultCase{"DuplicateClassID", FAULTY_DUPLICATE_PATH,
                                "tessel: Faulty: register class 1: duplicate class ID for "
                                "\"org.example.same\"\n"},
                      faultCase{"ThrowingPlugin", FAULTY_THROWS_PATH,
                                "tessel: panic in MustRegister: faulty: no description\n"}),
    [](const ::testing::TestParamInfo<faultCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace testhost
