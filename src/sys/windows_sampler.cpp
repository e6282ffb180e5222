#include "sys/windows_sampler.h"

#include <windows.h>
// The library's declarations give the functions' types; the functions
// themselves are found in the library at run time.
#include <pdh.h>
#include <pdhmsg.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace strelvane::sys {
namespace {

// The functions of pdh.dll, bound once; all null when the library or one of
// them is missing.
struct pdhLibrary {
  decltype(&PdhOpenQueryW) openQuery = nullptr;
  decltype(&PdhAddEnglishCounterW) addEnglishCounter = nullptr;
  decltype(&PdhCollectQueryData) collectQueryData = nullptr;
  decltype(&PdhGetFormattedCounterValue) getFormattedCounterValue = nullptr;
  decltype(&PdhCloseQuery) closeQuery = nullptr;

  bool loaded() const { return openQuery != nullptr; }
};

template <typename F>
bool bind(HMODULE lib, const char* name, F& fn) {
  fn = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
  return fn != nullptr;
}

// The system's own copy, by its full path (never one found beside the
// program or in the current folder).
const pdhLibrary& pdh() {
  static const pdhLibrary lib = [] {
    pdhLibrary out;
    const wchar_t* root = _wgetenv(L"SystemRoot");
    if (root == nullptr || *root == L'\0') return out;
    const std::wstring path = std::wstring(root) + L"\\System32\\pdh.dll";
    const HMODULE dll = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (dll == nullptr) return out;
    pdhLibrary found;
    if (bind(dll, "PdhOpenQueryW", found.openQuery) && bind(dll, "PdhAddEnglishCounterW", found.addEnglishCounter) &&
        bind(dll, "PdhCollectQueryData", found.collectQueryData) &&
        bind(dll, "PdhGetFormattedCounterValue", found.getFormattedCounterValue) &&
        bind(dll, "PdhCloseQuery", found.closeQuery)) {
      out = found;
    }
    return out;
  }();
  return lib;
}

uint64_t ticks(const FILETIME& t) { return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; }

// A counter's value as a floating-point number, when the call and the
// counter's own status both say it is good.
std::optional<double> counterValue(void* counter, DWORD format) {
  PDH_FMT_COUNTERVALUE value{};
  if (pdh().getFormattedCounterValue(static_cast<PDH_HCOUNTER>(counter), format, nullptr, &value) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  if (value.CStatus != PDH_CSTATUS_VALID_DATA && value.CStatus != PDH_CSTATUS_NEW_DATA) return std::nullopt;
  return value.doubleValue;
}

}  // namespace

WindowsSampler::WindowsSampler() {
  const pdhLibrary& lib = pdh();
  if (!lib.loaded()) return;
  PDH_HQUERY query = nullptr;
  if (lib.openQuery(nullptr, 0, &query) != ERROR_SUCCESS) return;
  PDH_HCOUNTER freq = nullptr, perf = nullptr;
  if (lib.addEnglishCounter(query, L"\\Processor Information(_Total)\\Processor Frequency", 0, &freq) !=
          ERROR_SUCCESS ||
      lib.addEnglishCounter(query, L"\\Processor Information(_Total)\\% Processor Performance", 0, &perf) !=
          ERROR_SUCCESS) {
    lib.closeQuery(query);
    return;
  }
  lib.collectQueryData(query);
  query_ = query;
  freq_ = freq;
  perf_ = perf;
}

WindowsSampler::~WindowsSampler() {
  if (query_ != nullptr) pdh().closeQuery(static_cast<PDH_HQUERY>(query_));
}

std::optional<double> WindowsSampler::Load() {
  FILETIME idle{}, kernel{}, user{};
  if (!GetSystemTimes(&idle, &kernel, &user)) return std::nullopt;
  // Kernel time includes the idle time.
  return load_.Next(ticks(idle), ticks(kernel) + ticks(user));
}

std::optional<double> WindowsSampler::ClockMHz() {
  if (query_ == nullptr) return std::nullopt;
  if (pdh().collectQueryData(static_cast<PDH_HQUERY>(query_)) != ERROR_SUCCESS) return std::nullopt;
  const auto nominalMHz = counterValue(freq_, PDH_FMT_DOUBLE);
  const auto performancePct = counterValue(perf_, PDH_FMT_DOUBLE | PDH_FMT_NOCAP100);
  if (!nominalMHz || !performancePct || *nominalMHz <= 0 || *performancePct <= 0) return std::nullopt;
  return *performancePct * *nominalMHz / 100;
}

Result<Reading> WindowsSampler::Read() {
  Reading r;
  r.CPUPct = Load();
  r.ClockMHz = ClockMHz();
  return r;
}

std::unique_ptr<Sampler> NewSystemSampler() { return std::make_unique<WindowsSampler>(); }

}  // namespace strelvane::sys
