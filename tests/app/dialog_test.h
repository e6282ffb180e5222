// The fixture of the dialog and history-view tests: the settings directory
// in a fresh folder, English without colour, typed input for the shared
// reader, and the screen a dialog writes.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "app/config_file.h"
#include "app/read_line.h"
#include "support/temp_dir.h"
#include "ui/display.h"

namespace strelvane::app {

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
    ui::Display() = ui::DisplayState{.color = false, .lang = "", .ascii = false};
  }
  void TearDown() override {
    unsetenv("XDG_CONFIG_HOME");
    ui::Display() = ui::DisplayState{};
    stdinReader() = lineReader();
    if (input_ >= 0) close(input_);
  }

  // The shared reader reads `typed`, then the end of input.
  void type(const std::string& typed) {
    if (input_ >= 0) close(input_);
    dir_.write("typed", typed);
    input_ = open((dir_ / "typed").c_str(), O_RDONLY | O_CLOEXEC);
    stdinReader() = lineReader(input_);
  }

  // What `dialog` writes to standard output.
  static std::string screen(const std::function<void()>& dialog) {
    ::testing::internal::CaptureStdout();
    dialog();
    return ::testing::internal::GetCapturedStdout();
  }

  static std::string savedText() {
    std::ifstream in(configPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  support::TempDir dir_{"dialogs"};
  int input_ = -1;
};

}  // namespace strelvane::app
