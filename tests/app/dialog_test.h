// The fixture of the dialog, history-view and menu tests: the client's own
// environment (settings folder in a fresh folder, English without colour,
// typed input for the shared reader) and the screen a dialog writes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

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

  // The screen's lines: `out` split at its new lines, the clear codes gone.
  static std::vector<std::string> screenLines(std::string out) {
    for (size_t pos; (pos = out.find("\x1b[2J\x1b[H")) != std::string::npos;) out.erase(pos, 7);
    std::vector<std::string> rows;
    for (size_t pos = 0; pos <= out.size();) {
      const size_t end = std::min(out.find('\n', pos), out.size());
      rows.push_back(out.substr(pos, end - pos));
      pos = end + 1;
    }
    return rows;
  }

  static std::string savedText() { return support::ReadFile(configPath()); }

  support::ClientEnv env_{"dialogs"};
  support::TempDir& dir_ = env_.dir();
};

}  // namespace strelvane::app
