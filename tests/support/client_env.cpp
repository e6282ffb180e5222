/*
 * Saves each environment variable before overwriting it, then switches the display settings; the
 * destructor puts both back. Typed input goes through a file, on which a new shared reader is
 * opened each time.
 */
#include "support/client_env.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "app/read_line.h"
#include "support/client_home.h"

namespace strelvane::support {

ClientEnv::ClientEnv(const std::string& label) : dir_(label), display_(ui::Display()) {
  std::filesystem::create_directories(dir_ / "home");
  auto variables = ClientHomeVariables(dir_.path());
  variables.emplace_back("TZ", "UTC");
  for (const auto& [name, value] : variables) {
    const char* was = std::getenv(name.c_str());
    // No value marks a variable that was not set, so the destructor removes it again instead of
    // leaving it empty.
    saved_.emplace_back(name, was != nullptr ? std::optional<std::string>(was) : std::nullopt);
    setenv(name.c_str(), value.c_str(), 1);
  }
  tzset();
  ui::Display() = ui::DisplayState{.color = false, .lang = "", .ascii = false};
}

ClientEnv::~ClientEnv() {
  // The shared reader lets go of the descriptor before it is closed.
  app::stdinReader() = app::lineReader();
  if (input_ >= 0) close(input_);
  ui::Display() = display_;
  for (const auto& [name, value] : saved_) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  tzset();
}

void ClientEnv::type(const std::string& typed) {
  if (input_ >= 0) close(input_);
  dir_.write("typed", typed);
  input_ = open((dir_ / "typed").c_str(), O_RDONLY | O_CLOEXEC);
  app::stdinReader() = app::lineReader(input_);
}

}  // namespace strelvane::support
