// The client's command line: its 20 options, the environment variables that
// set defaults, and the outcome of parsing them.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <variant>

#include "base/duration.h"

namespace strelvane::app {

struct CommandLine {
  std::string server;
  std::string name;
  std::string machine;
  int threads = 0;
  bool threadsGiven = false;  // --threads appeared on the command line
  Duration duration{};
  int runs = 0;
  bool ascii = false;
  bool noColor = false;
  std::string log;
  bool play = false;
  bool liveOnly = false;
  std::string mode;
  bool casual = false;
  std::string record;
  std::string replay;
  double speed = 1;
  Duration snapshot{};
  std::string lang;
  std::string size = "120x36";
  bool version = false;
};

// What the program does when the command line does not lead to a run: print
// `out` to standard output and `err` to standard error, then end with `status`.
struct Exit {
  int status = 0;
  std::string out;
  std::string err;
};

using GetEnv = std::function<const char*(const char*)>;

// Parses the arguments after the program name. `getenv` reads ZENTRIK_SERVER.
std::variant<CommandLine, Exit> ParseCommandLine(std::span<const std::string> args, const GetEnv& getenv);

// "%dx%d": a part that cannot be read stays 0.
void ParseSize(const std::string& text, int& width, int& height);

}  // namespace strelvane::app
