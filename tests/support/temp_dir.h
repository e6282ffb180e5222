// A fresh folder for one test's files, removed with everything in it when the
// object goes. Test programs that CTest runs side by side never share one.
#pragma once

#include <filesystem>
#include <string>

namespace strelvane::support {

// The whole file at `path`; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

class TempDir {
 public:
  // A new folder under the system's temporary folder, named after `label`.
  explicit TempDir(const std::string& label = "strelvane-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // Leaves the folder in place when the object goes: a failed test's files.
  void keep() { keep_ = true; }
  // Writes `text` to the file `relative` inside, making its folders.
  void write(const std::filesystem::path& relative, const std::string& text) const;
  // The whole file `relative` inside (or at an absolute path); empty when it
  // cannot be read.
  std::string read(const std::filesystem::path& relative) const;

 private:
  std::filesystem::path path_;
  bool keep_ = false;
};

}  // namespace strelvane::support
