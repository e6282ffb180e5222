#include "ui/cpu_name.h"

#include "sys/sysinfo.h"
#include "ui/lang.h"

namespace strelvane::ui {
namespace {

// Removed in this order, each replaced by a space. " CPU " only with a space
// on both sides, so a name that ends in CPU keeps it.
constexpr std::string_view kNoise[] = {"(R)",        "(r)",  "(TM)", "(tm)", " with Radeon Graphics",
                                       " Processor", " CPU "};

std::string replaceAll(std::string_view text, std::string_view what) {
  std::string out;
  size_t pos = 0;
  for (size_t at; (at = text.find(what, pos)) != std::string_view::npos; pos = at + what.size()) {
    out.append(text.substr(pos, at - pos)).append(" ");
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace

std::string shortCPU(std::string_view name) {
  if (name.empty()) return tx("unknown CPU", "CPU 不明");
  std::string text(name);
  for (std::string_view noise : kNoise) text = replaceAll(text, noise);
  return sys::NormalizeSpace(text);
}

}  // namespace strelvane::ui
