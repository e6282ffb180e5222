// A real program in a real terminal: tmux runs it in a window of a given
// size, keys are typed into it, and the screen is read back as the terminal
// shows it. Each terminal has its own tmux server, so tests that run side by
// side never meet.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace strelvane::support {

class Terminal {
 public:
  // Starts `program` of BinDir() with `args` in a window of `width` x
  // `height`, its environment from ChildEnvironment(dir).
  Terminal(const std::filesystem::path& dir, const std::string& program, const std::vector<std::string>& args,
           int width = 120, int height = 40);
  // Ends the tmux server and the program with it.
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Types `text` as it stands.
  void Type(const std::string& text);
  // Presses a key by its tmux name: "Enter", "C-c", "C-d".
  void Press(const std::string& key);
  // The screen as text, one line per row, trailing blanks dropped.
  std::string Screen();
  // Waits until the screen shows `text`; false on timeout.
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout);
  // The program's exit status once it has ended (128 + the signal for a
  // program killed by one, as the shell reports it), or none within
  // `timeout`.
  std::optional<int> Wait(std::chrono::milliseconds timeout);

 private:
  std::string tmux(std::vector<std::string> args);
  std::string socket_;
  std::string output_;  // each tmux command's output
  std::string status_;  // the program's exit status, once it has ended
  std::vector<std::string> env_;
};

}  // namespace strelvane::support
