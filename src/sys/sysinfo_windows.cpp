// On Windows the facts come from the registry and the system's own queries;
// the file paths of the interface (Linux's) are not used.
#include <windows.h>

#include <bit>
#include <cstring>
#include <vector>

#include "sys/sysinfo.h"
#include "sys/win32.h"

namespace strelvane::sys {

std::string CPUModel(const std::string&) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return "";
  }
  wchar_t name[256] = {};
  DWORD type = 0;
  DWORD size = sizeof name;
  const LSTATUS rc =
      RegQueryValueExW(key, L"ProcessorNameString", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return "";
  // The value need not end with a NUL: the text ends at the first one or at
  // the size the query reported.
  const size_t units = std::min<size_t>(size / sizeof(wchar_t), std::size(name));
  std::wstring_view text(name, units);
  text = text.substr(0, text.find(L'\0'));
  return NormalizeSpace(Narrow(text));
}

int sockets(const std::string&) {
  DWORD length = 0;
  GetLogicalProcessorInformationEx(RelationProcessorPackage, nullptr, &length);
  if (length == 0) return 1;
  std::vector<std::byte> buf(length);
  auto* records = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buf.data());
  if (!GetLogicalProcessorInformationEx(RelationProcessorPackage, records, &length)) return 1;
  // Records of varying size: each gives its own size after its 32-bit kind.
  int count = 0;
  for (size_t offset = 0; offset + 8 <= length;) {
    uint32_t size = 0;
    std::memcpy(&size, buf.data() + offset + 4, sizeof size);
    if (size == 0) break;
    ++count;
    offset += size;
  }
  return count > 0 ? count : 1;
}

std::optional<uint64_t> MemAvailable(const std::string&) {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
  return status.ullAvailPhys;
}

int CurrentNode() { return 0; }

Result<std::vector<uint64_t>> AllocNode(int, int) { return Fail("NUMA placement is not supported on Windows"); }

int LogicalCPUs() {
  // A process spans every processor group unless it was placed in one: its
  // affinity mask then names the processors it may use in that group.
  if (GetActiveProcessorGroupCount() > 1) {
    const DWORD n = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return n > 0 ? static_cast<int>(n) : 1;
  }
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
    const int n = std::popcount(static_cast<uint64_t>(process));
    if (n > 0) return n;
  }
  return 1;
}

std::string OSName() { return "windows"; }

}  // namespace strelvane::sys
