#include "site/program_swap.h"

namespace strelvane::site {
namespace {

Error renameError(const std::filesystem::path& path, const std::error_code& ec) {
  return Error("rename " + path.string() + ": " + ec.message());
}

}  // namespace

std::filesystem::path oldProgramPath(const std::filesystem::path& exe) {
  std::filesystem::path old = exe;
  old += ".old";
  return old;
}

Error swapProgram(const std::filesystem::path& exe, const std::filesystem::path& next) {
  const std::filesystem::path old = oldProgramPath(exe);
  std::error_code ec;
  // An earlier update's file that is still running (Windows refuses to
  // delete it) makes the rename below fail, which is reported.
  std::filesystem::remove(old, ec);
  std::filesystem::rename(exe, old, ec);
  if (ec) return renameError(exe, ec);
  std::filesystem::rename(next, exe, ec);
  if (ec) {
    const Error failed = renameError(next, ec);
    std::filesystem::rename(old, exe, ec);
    return failed;
  }
  return {};
}

void removeOldProgram(const std::filesystem::path& exe) {
  std::error_code ignored;
  std::filesystem::remove(oldProgramPath(exe), ignored);
}

}  // namespace strelvane::site
