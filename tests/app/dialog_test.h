// The fixture of the dialog, history-view and menu tests: the client's own
// environment (settings folder in a fresh folder, English without colour,
// typed input for the shared reader) and the screen a dialog writes.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/config_file.h"
#include "support/client_env.h"
#include "support/temp_dir.h"

namespace strelvane::app {

class DialogTest : public ::testing::Test {
 protected:
  // The shared reader reads `typed`, then the end of input.
  void type(const std::string& typed) { env_.type(typed); }

  // What `dialog` writes to standard output.
  static std::string screen(const std::function<void()>& dialog) {
    ::testing::internal::CaptureStdout();
    dialog();
    return ::testing::internal::GetCapturedStdout();
  }

  static std::string savedText() { return support::ReadFile(configPath()); }

  support::ClientEnv env_{"dialogs"};
  support::TempDir& dir_ = env_.dir();
};

}  // namespace strelvane::app
