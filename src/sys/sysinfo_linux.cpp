#include "sys/sysinfo.h"

#include <sched.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "base/text.h"

namespace strelvane::sys {
namespace {

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

std::string NormalizeSpace(std::string_view text) {
  std::string out;
  bool pending = false;
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    const char32_t cp = DecodeUtf8(text, pos);
    if (IsSpace(cp)) {
      pending = !out.empty();
      continue;
    }
    if (pending) out += ' ';
    pending = false;
    out.append(text.substr(start, pos - start));
  }
  return out;
}

std::string CPUModelFromCpuinfo(std::string_view cpuinfo) {
  // x86 and most ARM kernels write "model name", older 32-bit ARM kernels
  // "Processor". "Model" and "Hardware" name the board, not the processor.
  for (std::string_view key : {"model name", "Processor"}) {
    size_t pos = 0;
    while (pos < cpuinfo.size()) {
      size_t end = cpuinfo.find('\n', pos);
      if (end == std::string_view::npos) end = cpuinfo.size();
      std::string_view line = cpuinfo.substr(pos, end - pos);
      pos = end + 1;
      const size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      if (NormalizeSpace(line.substr(0, colon)) != key) continue;
      std::string value = NormalizeSpace(line.substr(colon + 1));
      if (!value.empty()) return value;
    }
  }
  return "";
}

std::string CPUModel(const std::string& cpuinfo_path) {
  auto text = readFile(cpuinfo_path);
  return text ? CPUModelFromCpuinfo(*text) : "";
}

int sockets(const std::string& cpu_root) {
  std::set<std::string> ids;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(cpu_root, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() < 4 || name.compare(0, 3, "cpu") != 0 ||
        name.find_first_not_of("0123456789", 3) != std::string::npos) {
      continue;
    }
    if (auto id = readFile((entry.path() / "topology" / "physical_package_id").string())) {
      ids.insert(NormalizeSpace(*id));
    }
  }
  return ids.empty() ? 1 : static_cast<int>(ids.size());
}

std::optional<uint64_t> MemAvailable(const std::string& meminfo_path) {
  std::ifstream in(meminfo_path);
  std::string key;
  uint64_t kib = 0;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    if (ls >> key >> kib && key == "MemAvailable:") return kib * 1024;
  }
  return std::nullopt;
}

int CurrentNode() { return 0; }

Result<std::vector<uint64_t>> AllocNode(int, int) {
  return Fail("NUMA placement is not supported on this platform");
}

int LogicalCPUs() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}

std::string OSName() { return "linux"; }

std::string ArchName() {
#if defined(__x86_64__)
  return "amd64";
#elif defined(__aarch64__)
  return "arm64";
#elif defined(__i386__)
  return "386";
#elif defined(__arm__)
  return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#else
  return "unknown";
#endif
}

std::string Toolchain() {
#if defined(__clang__)
  return "clang " __clang_version__;
#elif defined(__GNUC__)
  return "gcc " + std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) + "." +
         std::to_string(__GNUC_PATCHLEVEL__);
#else
  return "unknown";
#endif
}

}  // namespace strelvane::sys
