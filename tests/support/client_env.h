// The client inside a test program, in an environment of its own: HOME and
// the settings folder in a fresh folder (the same places a child program gets
// from ChildEnvironment), UTC as the time zone, English without colour, and
// standard input read from what the test typed. Everything is put back when
// the object goes.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "ui/display.h"

namespace strelvane::support {

class ClientEnv {
 public:
  explicit ClientEnv(const std::string& label = "client");
  ~ClientEnv();
  ClientEnv(const ClientEnv&) = delete;
  ClientEnv& operator=(const ClientEnv&) = delete;

  // The fresh folder; the settings folder is ClientSettingsDir(dir().path()).
  TempDir& dir() { return dir_; }

  // The shared reader of standard input reads `typed`, then the end of input.
  void type(const std::string& typed);

 private:
  TempDir dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;  // variables as they were
  ui::DisplayState display_;                                               // as it was
  int input_ = -1;
};

}  // namespace strelvane::support
