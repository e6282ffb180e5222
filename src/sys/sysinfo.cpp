/*
 * Holds the text handling and the build-time facts that need no system call. NormalizeSpace cleans
 * both sides of a cpuinfo line, so the key comparison does not depend on the kernel's padding.
 */
#include "sys/sysinfo.h"

#include "base/text.h"

namespace strelvane::sys {

std::string NormalizeSpace(std::string_view text) {
  std::string out;
  bool pending = false;
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    const char32_t cp = DecodeUtf8(text, pos);
    if (IsSpace(cp)) {
      // A blank is owed only once something has been written, and is paid before the next
      // character, so both ends come out trimmed: "  a \t b " becomes "a b".
      pending = !out.empty();
      continue;
    }
    if (pending) out += ' ';
    pending = false;
    // Copies the original bytes of the character instead of encoding it again.
    out.append(text.substr(start, pos - start));
  }
  return out;
}

std::string CPUModelFromCpuinfo(std::string_view cpuinfo) {
  // x86 and most ARM kernels write "model name", older 32-bit ARM kernels
  // "Processor". "Model" and "Hardware" name the board, not the processor.
  for (std::string_view key : {"model name", "Processor"}) {
    // Each key searches the whole text, so a "model name" further down still beats an earlier
    // "Processor".
    size_t pos = 0;
    while (pos < cpuinfo.size()) {
      size_t end = cpuinfo.find('\n', pos);
      if (end == std::string_view::npos) end = cpuinfo.size();
      std::string_view line = cpuinfo.substr(pos, end - pos);
      pos = end + 1;
      const size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      // The comparison is exact and case-sensitive: the numbered "processor" lines of x86 do not
      // match "Processor".
      if (NormalizeSpace(line.substr(0, colon)) != key) continue;
      std::string value = NormalizeSpace(line.substr(colon + 1));
      if (!value.empty()) return value;
    }
  }
  return "";
}

// Decided when the program is compiled: a 32-bit x86 build says "386" on a 64-bit kernel too.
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
