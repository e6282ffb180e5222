/*
 * Answers the machine queries from /proc, /sys and the scheduler. The file-based ones treat an
 * unreadable file as an unknown fact and return their fallback, while AllocNode is the one that
 * reports an error.
 */
#include "sys/sysinfo.h"

#include <sched.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>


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

std::string CPUModel(const std::string& cpuinfo_path) {
  auto text = readFile(cpuinfo_path);
  return text ? CPUModelFromCpuinfo(*text) : "";
}

int sockets(const std::string& cpu_root) {
  std::set<std::string> ids;
  std::error_code ec;
  // With `ec` given, a directory that cannot be opened yields no entries, and the count falls back
  // to 1.
  for (const auto& entry : std::filesystem::directory_iterator(cpu_root, ec)) {
    const std::string name = entry.path().filename().string();
    // Accepts "cpu" followed by digits only: "cpu12" passes, while "cpufreq", "cpuidle" and a bare
    // "cpu" do not.
    if (name.size() < 4 || name.compare(0, 3, "cpu") != 0 ||
        name.find_first_not_of("0123456789", 3) != std::string::npos) {
      continue;
    }
    if (auto id = readFile((entry.path() / "topology" / "physical_package_id").string())) {
      // The set keeps each package id once: four CPUs with ids 0, 0, 1 and 1 make two sockets.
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
    // The key is read with its colon, and a line without a number after the key is passed over.
    // The file counts in KiB, so 2048 becomes 2097152 bytes.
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
  // The call fails when the kernel's CPU mask is larger than cpu_set_t; the count then comes from
  // the standard library, which may answer 0 for unknown.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}

std::string OSName() { return "linux"; }

}  // namespace strelvane::sys
