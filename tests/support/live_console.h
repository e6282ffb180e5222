// The console of the client inside a test program, live: what it writes to
// standard output lands in a file that the test reads as it grows, and the
// shared reader of standard input reads what the test types when it types it.
// For tests that wait for a screen before they answer it. Both are put back
// when the object goes; test output written meanwhile lands in the file too,
// so check the results after that.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace strelvane::support {

class LiveConsole {
 public:
  // Standard output goes to `file` from now on.
  explicit LiveConsole(std::filesystem::path file);
  ~LiveConsole();
  LiveConsole(const LiveConsole&) = delete;
  LiveConsole& operator=(const LiveConsole&) = delete;

  // Types `text` ("\n" is Enter).
  void type(std::string_view text);
  // Ends the input: the shared reader sees its end once it has read the rest.
  void endInput();
  // Everything written to standard output so far.
  std::string screen() const;

 private:
  std::filesystem::path file_;
  int savedOut_ = -1;
  int keys_ = -1;   // the writing end of the input pipe
  int input_ = -1;  // its reading end, the shared reader's
};

}  // namespace strelvane::support
