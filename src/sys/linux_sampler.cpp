/*
 * Turns small text files below one root into a reading of load, clock and temperature. The
 * constructor settles once which cpufreq files and which temperature file to use, and Read then
 * reopens them, together with proc/stat, at each call. A source that is missing or does not parse
 * leaves its field empty instead of failing the reading. Only the load depends on earlier calls,
 * through the baseline kept in load_, so callers that share a sampler shorten each other's
 * intervals.
 */
#include "sys/linux_sampler.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

namespace strelvane::sys {

namespace fs = std::filesystem;

namespace {

// Files below /proc and /sys report no size; read them as streams.
std::optional<std::string> ReadSmallFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  // Streaming an empty file sets the fail bit of `text`, not of `in`, so an empty file comes back
  // as an empty string and not as nullopt.
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

std::string Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(first, last - first + 1));
}

// A file holding one decimal number (cpufreq kHz, hwmon millidegrees).
std::optional<double> ReadNumber(const fs::path& path) {
  const auto text = ReadSmallFile(path);
  if (!text) return std::nullopt;
  const std::string s = Trim(*text);
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // The number must take up the whole trimmed text: "3600000" passes, "3600000 kHz" and an empty
  // file do not.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

// The CPU numbers of a kernel CPU list such as "0-3,8,10-11".
std::vector<int> ParseCPUList(std::string_view list) {
  constexpr int kMaxCPU = 1 << 16;  // guards against a corrupt range
  std::vector<int> cpus;
  // `rest` and the items cut from it are views into this copy, so it has to outlive the loop.
  std::string text = Trim(list);
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    int lo = 0, hi = 0;
    const auto dash = item.find('-');
    const std::string_view a = item.substr(0, dash);
    // One bad item voids the whole list; the constructor then finds no cpufreq files and the clock
    // comes from cpuinfo.
    if (std::from_chars(a.data(), a.data() + a.size(), lo).ec != std::errc()) return {};
    hi = lo;
    if (dash != std::string_view::npos) {
      const std::string_view b = item.substr(dash + 1);
      if (std::from_chars(b.data(), b.data() + b.size(), hi).ec != std::errc()) return {};
    }
    // Checked before the loop below, so a range such as "0-70000" is refused without adding a
    // single number.
    if (lo < 0 || hi < lo || hi >= kMaxCPU) return {};
    for (int c = lo; c <= hi; ++c) cpus.push_back(c);
  }
  return cpus;
}

// Sorted entries of `dir` whose names start with `prefix`.
std::vector<fs::path> Entries(const fs::path& dir, std::string_view prefix) {
  std::vector<fs::path> out;
  std::error_code ec;
  // The error_code forms do not throw: a directory that is missing gives an empty list.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with(prefix)) out.push_back(it->path());
  }
  // Directory order is unspecified, so sorting makes the choice of sensor repeatable. The order is
  // by text: "hwmon10" comes before "hwmon2".
  std::sort(out.begin(), out.end());
  return out;
}

// The temperature input of a hwmon device that measures the processor
// package: k10temp's Tdie (else Tctl), coretemp's "Package id" sensor.
fs::path HwmonPackageInput(const fs::path& dev) {
  const auto name = ReadSmallFile(dev / "name");
  if (!name) return {};
  const std::string driver = Trim(*name);
  if (driver != "k10temp" && driver != "coretemp") return {};
  fs::path tctl;
  for (const fs::path& label_file : Entries(dev, "temp")) {
    const std::string file = label_file.filename().string();
    if (!file.ends_with("_label")) continue;
    const auto label = ReadSmallFile(label_file);
    if (!label) continue;
    const std::string l = Trim(*label);
    // Drops the six characters of "_label": "temp1_label" leads to "temp1_input".
    const fs::path input = dev / (file.substr(0, file.size() - 6) + "_input");
    if (driver == "k10temp" && l == "Tdie") return input;
    // Only remembered, because a Tdie label may still follow and takes precedence.
    if (driver == "k10temp" && l == "Tctl") tctl = input;
    if (driver == "coretemp" && l.starts_with("Package id")) return input;
  }
  return tctl;
}

}  // namespace

LinuxSampler::LinuxSampler(fs::path root) : root_(std::move(root)) {
  const fs::path cpu_dir = root_ / "sys/devices/system/cpu";
  std::vector<int> cpus;
  if (const auto online = ReadSmallFile(cpu_dir / "online")) cpus = ParseCPUList(*online);
  for (int c : cpus) {
    const fs::path f = cpu_dir / ("cpu" + std::to_string(c)) / "cpufreq/scaling_cur_freq";
    std::error_code ec;
    // CPUs without cpufreq are left out here; with none left, ClockMHz goes to cpuinfo.
    if (fs::exists(f, ec)) freqFiles_.push_back(f);
  }

  for (const fs::path& dev : Entries(root_ / "sys/class/hwmon", "hwmon")) {
    tempFile_ = HwmonPackageInput(dev);
    // The first hwmon match wins, and the thermal zones below are tried only when no device gave
    // an input.
    if (!tempFile_.empty()) return;
  }
  for (const fs::path& zone : Entries(root_ / "sys/class/thermal", "thermal_zone")) {
    const auto type = ReadSmallFile(zone / "type");
    if (!type) continue;
    const std::string t = Trim(*type);
    // "x86_pkg_temp" does not contain "cpu", so it needs its own test.
    if (t == "x86_pkg_temp" || t.find("cpu") != std::string::npos) {
      tempFile_ = zone / "temp";
      return;
    }
  }
}

std::optional<double> LinuxSampler::Load() {
  const auto stat = ReadSmallFile(root_ / "proc/stat");
  if (!stat) return std::nullopt;
  // The first line holds the sum over all CPUs; the per-CPU lines are not looked at.
  std::istringstream line(stat->substr(0, stat->find('\n')));
  std::string label;
  line >> label;
  if (label != "cpu") return std::nullopt;
  // user nice system idle iowait irq softirq steal; guest time is already
  // counted in user and nice.
  uint64_t f[8];
  for (uint64_t& v : f) {
    if (!(line >> v)) return std::nullopt;
  }
  // Time spent waiting for I/O counts as idle, so a machine blocked on its disk does not look
  // busy.
  const uint64_t idle = f[3] + f[4];
  uint64_t total = 0;
  for (uint64_t v : f) total += v;

  // From idle 800 of total 1000 to idle 860 of 1200, 60 of 200 ticks were idle, which gives a load
  // of 70.
  return load_.Next(idle, total);
}

std::optional<double> LinuxSampler::ClockMHz() const {
  double sum = 0;
  int n = 0;
  for (const fs::path& f : freqFiles_) {
    // A file that cannot be read now is skipped, and the mean is taken over the CPUs that
    // answered.
    if (const auto khz = ReadNumber(f); khz && *khz > 0) {
      sum += *khz / 1000;
      ++n;
    }
  }
  if (n > 0) return sum / n;

  // Reached only when no cpufreq file gave a value, so `sum` and `n` are still zero.
  const auto cpuinfo = ReadSmallFile(root_ / "proc/cpuinfo");
  if (!cpuinfo) return std::nullopt;
  std::istringstream lines(*cpuinfo);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("cpu MHz")) continue;
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string value = Trim(std::string_view(line).substr(colon + 1));
    double mhz = 0;
    const auto r = std::from_chars(value.data(), value.data() + value.size(), mhz);
    if (r.ec == std::errc() && mhz > 0) {
      sum += mhz;
      ++n;
    }
  }
  if (n > 0) return sum / n;
  return std::nullopt;
}

std::optional<double> LinuxSampler::TempC() const {
  if (tempFile_.empty()) return std::nullopt;
  const auto milli = ReadNumber(tempFile_);
  if (!milli) return std::nullopt;
  // 45500 millidegrees become 45.5.
  return *milli / 1000;
}

Result<Reading> LinuxSampler::Read() {
  Reading r;
  r.CPUPct = Load();
  r.ClockMHz = ClockMHz();
  r.TempC = TempC();
  return r;
}

std::unique_ptr<Sampler> NewSystemSampler() { return std::make_unique<LinuxSampler>(); }

}  // namespace strelvane::sys
