/*
 * Gets the program's path and its arguments from /proc/self, without needing main's argv;
 * mainArguments instead copies the argv it is handed.
 */
#include <algorithm>
#include <fstream>
#include <iterator>

#include "sys/own_program.h"

namespace strelvane::sys {

Result<std::filesystem::path> ownProgramPath() {
  // The static is initialised once, even with several threads calling, and a failure is kept just
  // like a path.
  static const Result<std::filesystem::path> self = []() -> Result<std::filesystem::path> {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return Fail("cannot find the program's own file: " + ec.message());
    return p;
  }();
  return self;
}

std::vector<std::string> ownArguments() {
  // The kernel keeps them as they were passed, each ended by a NUL.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (size_t pos = 0; pos < all.size();) {
    // The min covers a last argument without its NUL. "prog\0-v\0" splits into "prog" and "-v",
    // and two NULs in a row keep an empty argument.
    const size_t end = std::min(all.find('\0', pos), all.size());
    args.push_back(all.substr(pos, end - pos));
    pos = end + 1;
  }
  // The first entry is the program's name; an unreadable file leaves the list empty.
  if (!args.empty()) args.erase(args.begin());
  return args;
}

std::vector<std::string> mainArguments(int argc, char** argv) {
  return argc > 0 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

}  // namespace strelvane::sys
