#include "site/self_update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "site/http_get.h"

namespace strelvane::site {
namespace {

constexpr std::chrono::milliseconds kDownloadDeadline{300'000};

Error osError(const std::string& what, const std::filesystem::path& path, int err) {
  return Error(what + " " + path.string() + ": " + std::strerror(err));
}

// Removes the download by name on every way out; after the swap the name is
// gone and this does nothing.
struct removeOnExit {
  std::filesystem::path path;
  ~removeOnExit() { ::unlink(path.c_str()); }
};

// Streams `url` into `file`; the write error, the transport's error, or
// "download failed: ..." for an answer other than 200.
Error fetch(const std::string& url, bool allowPlainHTTP, FileSink& file, std::stop_token stop) {
  auto answer = httpGet(url, GetOptions{kDownloadDeadline, !allowPlainHTTP, std::move(stop)}, file);
  if (file.error()) return file.error();
  if (!answer) return answer.error();
  if (answer->status != 200) return Error("download failed: " + answer->statusLine);
  return {};
}

bool isHTTPS(std::string_view url) {
  if (url.size() < 8) return false;
  std::string scheme(url.substr(0, 8));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return scheme == "https://";
}

}  // namespace

size_t progressWriter::write(std::string_view bytes) {
  done += static_cast<int64_t>(bytes.size());
  if (total > 0 && fn) fn(static_cast<double>(done) / static_cast<double>(total));
  return bytes.size();
}

Result<std::filesystem::path> selfPath() {
  // Read once: after a swap the kernel names the running file by its ".old"
  // name, and the restart must start what now stands at the first name.
  static const Result<std::filesystem::path> self = []() -> Result<std::filesystem::path> {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return Fail("cannot find the program's own file: " + ec.message());
    return p;
  }();
  return self;
}

void cleanOld() {
  auto self = selfPath();
  if (!self) return;
  std::filesystem::path old = *self;
  old += ".old";
  ::unlink(old.c_str());
}

Error selfUpdate(const proto::verFile& f, const std::function<void(double)>& progress, bool allowPlainHTTP,
                 std::stop_token stop) {
  auto self = selfPath();
  if (!self) return self.error();
  const std::filesystem::path& exe = *self;
  if (!allowPlainHTTP && !isHTTPS(f.URL)) return Error("refusing to download the program without https: " + f.URL);

  std::string name = (exe.parent_path() / ".strelvane-new-XXXXXX").string();
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return Error("cannot write next to " + exe.string() + ": " + osError("create", name, errno).text());
  const removeOnExit download{name};

  progressWriter counter{.total = f.Size, .done = 0, .fn = progress};
  // One byte more than the size shows a file that is too long.
  FileSink file(fd, std::max<int64_t>(f.Size, 0) + 1,
                [&counter](std::string_view bytes) { counter.write(bytes); });
  Error err = fetch(f.URL, allowPlainHTTP, file, std::move(stop));
  if (::close(fd) != 0 && !err) err = osError("close", name, errno);
  if (err) return err;

  if (file.written() != f.Size || file.sha256Hex() != f.SHA256) {
    return Error("the downloaded file did not match (size or SHA-256). try again later");
  }

  if (::chmod(name.c_str(), 0755) != 0) return osError("chmod", name, errno);
  std::filesystem::path old = exe;
  old += ".old";
  ::unlink(old.c_str());
  if (::rename(exe.c_str(), old.c_str()) != 0) return osError("rename", exe, errno);
  if (::rename(name.c_str(), exe.c_str()) != 0) {
    const Error failed = osError("rename", name, errno);
    ::rename(old.c_str(), exe.c_str());
    return failed;
  }
  return {};
}

}  // namespace strelvane::site
