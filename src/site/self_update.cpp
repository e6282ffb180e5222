/*
 * Downloads a build into a temporary file beside the executable and swaps it in. selfUpdate makes
 * its refusals first (packaged copy, address, claimed size), so nothing is created or fetched for
 * a request it turns down. fetch then streams the answer through a FileSink, whose callback feeds
 * progressWriter, and only a file whose size and digest match the entry reaches swapProgram. Until
 * that call the executable is not touched.
 */
#include "site/self_update.h"

#include <algorithm>
#include <cctype>

#include "base/format.h"
#include "site/http_get.h"
#include "site/program_swap.h"
#include "sys/file.h"
#include "sys/own_program.h"

namespace strelvane::site {
namespace {

constexpr std::chrono::milliseconds kDownloadDeadline{300'000};

Error fsError(const std::string& what, const std::filesystem::path& path, const std::error_code& ec) {
  return Error(what + " " + path.string() + ": " + ec.message());
}

// Removes the download by name on every way out; after the swap the name is
// gone and this does nothing.
struct removeOnExit {
  std::filesystem::path path;
  ~removeOnExit() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

// Streams `url` into `file`; the write error, the transport's error, or
// "download failed: ..." for an answer other than 200.
Error fetch(const std::string& url, bool allowPlainHTTP, FileSink& file, std::stop_token stop) {
  auto answer = httpGet(url, GetOptions{kDownloadDeadline, !allowPlainHTTP, std::move(stop)}, file);
  // The sink's own error comes before the transport's, so a local write failure is the one
  // reported when both are set.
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
  // With total 200 and done 50 the callback gets 0.25; a total of 0 would divide by zero.
  if (total > 0 && fn) fn(static_cast<double>(done) / static_cast<double>(total));
  return bytes.size();
}

bool packageManaged(const std::filesystem::path& exe) {
  std::error_code ignored;
  // For /usr/bin/strelvane the two parent steps give /usr. A lookup that fails counts as not
  // packaged.
  return std::filesystem::exists(exe.parent_path().parent_path() / "share/strelvane/managed-by-package", ignored);
}

void cleanOld() {
  if (auto self = sys::ownProgramPath()) removeOldProgram(*self);
}

Error selfUpdate(const proto::verFile& f, const std::function<void(double)>& progress, bool allowPlainHTTP,
                 std::stop_token stop) {
  auto self = sys::ownProgramPath();
  if (!self) return self.error();
  const std::filesystem::path& exe = *self;
  if (packageManaged(exe)) {
    return Error("this copy was installed by a package: update it with the system's package manager");
  }
  if (!allowPlainHTTP && !isHTTPS(f.URL)) return Error("refusing to download the program without https: " + f.URL);
  if (f.Size > kMaxUpdateBytes) {
    return Error(Sprintf("the update claims %lld bytes, more than the %lld MiB an update may take",
                         static_cast<long long>(f.Size), static_cast<long long>(kMaxUpdateBytes >> 20)));
  }

  // The executable's own folder keeps the later renames on one file system, and mode 0600 keeps
  // the file from being run before it is checked.
  auto created = sys::File::createUnique(exe.parent_path(), ".strelvane-new-", 0600);
  if (!created) return Error::Wrap("cannot write next to " + exe.string() + ": ", created.error());
  sys::File& download = *created;
  const removeOnExit removal{download.path()};

  progressWriter counter{.total = f.Size, .done = 0, .fn = progress};
  // One byte more than the size shows a file that is too long.
  FileSink file(download, std::max<int64_t>(f.Size, 0) + 1,
                [&counter](std::string_view bytes) { counter.write(bytes); });
  Error err = fetch(f.URL, allowPlainHTTP, file, std::move(stop));
  // Closed before the checks and the rename. A close error is kept only when the download gave
  // none, so the first cause is reported.
  if (Error closed = download.close(); closed && !err) err = closed;
  if (err) return err;

  if (file.written() != f.Size || file.sha256Hex() != f.SHA256) {
    return Error("the downloaded file did not match (size or SHA-256). try again later");
  }

  const std::filesystem::path& name = download.path();
  std::error_code ec;
  // Done before the swap, so the file can already be run when it takes the executable's name.
  std::filesystem::permissions(name, std::filesystem::perms(0755), ec);
  if (ec) return fsError("chmod", name, ec);
  return swapProgram(exe, name);
}

}  // namespace strelvane::site
