#include "support/terminal.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "support/process.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace strelvane::support {

Terminal::Terminal(const std::filesystem::path& dir, const std::string& program,
                   const std::vector<std::string>& args, int width, int height)
    : socket_((dir / "tmux.sock").string()),
      output_((dir / "tmux.out").string()),
      status_((dir / "status").string()) {
  // The tmux server started here passes its environment on to the program.
  for (std::string& v : ChildEnvironment(dir)) {
    if (!v.starts_with("TMUX=")) env_.push_back(std::move(v));
  }
  const std::string conf = (dir / "tmux.conf").string();
  // The window stays after the program ends, so its last screen and its exit
  // status can still be read; no status line takes a row.
  std::ofstream(conf) << "set -g remain-on-exit on\nset -g status off\n";
  // A shell in between keeps the program's exit status in a file: tmux does
  // not always notice in time that a program run as the pane's own process
  // has ended. Ctrl-C reaches the shell too; its trap (a handler, so the
  // program starts with the signal's default action) keeps it going.
  const std::string keep =
      "trap : INT; \"$0\" \"$@\"; echo $? > '" + status_ + ".tmp' && mv '" + status_ + ".tmp' '" + status_ + "'";
  std::vector<std::string> command = {"-f",
                                      conf,
                                      "new-session",
                                      "-d",
                                      "-x",
                                      std::to_string(width),
                                      "-y",
                                      std::to_string(height),
                                      "--",
                                      "/bin/sh",
                                      "-c",
                                      keep,
                                      (BinDir() / program).string()};
  command.insert(command.end(), args.begin(), args.end());
  tmux(command);
}

Terminal::~Terminal() { tmux({"kill-server"}); }

std::string Terminal::tmux(std::vector<std::string> args) {
  args.insert(args.begin(), {"tmux", "-S", socket_});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& v : env_) envp.push_back(v.data());
  envp.push_back(nullptr);
  // Output through a file, not a pipe: the tmux server that the first command
  // starts keeps the descriptors it was given, so a pipe would never end.
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "tmux", &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return "";
  waitpid(pid, nullptr, 0);
  return ReadFile(output_);
}

void Terminal::Type(const std::string& text) { tmux({"send-keys", "-l", text}); }

void Terminal::Press(const std::string& key) { tmux({"send-keys", key}); }

std::string Terminal::Screen() { return tmux({"capture-pane", "-p"}); }

bool Terminal::WaitFor(const std::string& text, std::chrono::milliseconds timeout) {
  return Eventually([&] { return Screen().find(text) != std::string::npos; }, timeout);
}

std::optional<int> Terminal::Wait(std::chrono::milliseconds timeout) {
  std::optional<int> status;
  Eventually(
      [&] {
        std::ifstream in(status_);
        if (int s = 0; in >> s) status = s;
        return status.has_value();
      },
      timeout);
  return status;
}

}  // namespace strelvane::support
