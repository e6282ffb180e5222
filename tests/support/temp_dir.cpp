/*
 * Gives a test its own folder and reads and writes whole files in it, in binary mode so that bytes
 * stay unchanged.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace strelvane::support {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TempDir::TempDir(const std::string& label) {
  std::string pattern = (std::filesystem::temp_directory_path() / (label + "-XXXXXX")).string();
  // mkdtemp replaces the six X's in `pattern` itself, so the string holds the real name
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder like " + pattern);
  path_ = pattern;
}

void TempDir::write(const std::filesystem::path& relative, const std::string& text) const {
  std::filesystem::create_directories((path_ / relative).parent_path());
  std::ofstream(path_ / relative, std::ios::binary) << text;
}

std::string TempDir::read(const std::filesystem::path& relative) const { return ReadFile(path_ / relative); }

TempDir::~TempDir() {
  if (keep_) return;
  // With an error code remove_all reports failure without throwing, which a destructor must not
  // do.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace strelvane::support
