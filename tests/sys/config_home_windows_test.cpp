#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "sys/config_home.h"

namespace strelvane::sys {
namespace {

// The settings live in the user's roaming application-data folder, the one
// the system also names in APPDATA.
TEST(ConfigHome, RoamingApplicationData) {
  const char* appData = std::getenv("APPDATA");
  ASSERT_NE(appData, nullptr);
  const std::filesystem::path home = configHome();
  EXPECT_TRUE(home.is_absolute()) << home;
  EXPECT_TRUE(std::filesystem::is_directory(home)) << home;
  EXPECT_TRUE(std::filesystem::equivalent(home, appData)) << home << " " << appData;
}

}  // namespace
}  // namespace strelvane::sys
