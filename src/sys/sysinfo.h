// Small, stateless facts about the machine. Every query degrades to a fixed
// fallback instead of failing (AllocNode aside). The file roots are Linux's,
// parameters so that tests can point them at fixture trees; on Windows they
// are not used (the registry and the system's queries answer instead).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace strelvane::sys {

// The processor's marketing name, white space normalised; empty when unknown.
std::string CPUModel(const std::string& cpuinfo_path = "/proc/cpuinfo");
// The model name from the text of a cpuinfo file, normalised.
std::string CPUModelFromCpuinfo(std::string_view cpuinfo);
// Splits at runs of white space and joins the pieces with single blanks.
std::string NormalizeSpace(std::string_view text);

// Number of processor packages (distinct physical package ids), 1 when unknown.
int sockets(const std::string& cpu_root = "/sys/devices/system/cpu");

// Bytes of memory available for new allocations, or nothing when unknown.
std::optional<uint64_t> MemAvailable(const std::string& meminfo_path = "/proc/meminfo");

// The memory node of the calling thread; always 0 here.
int CurrentNode();
// Allocation on a given memory node; not supported on this platform.
Result<std::vector<uint64_t>> AllocNode(int node, int count);

// Logical CPUs this process may run on (its affinity set), at least 1.
int LogicalCPUs();

// The running system and architecture as the protocol spells them
// ("linux"; "amd64", "arm64", ...).
std::string OSName();
std::string ArchName();
// The compiler that built this program, e.g. "gcc 12.2.0".
std::string Toolchain();

}  // namespace strelvane::sys
