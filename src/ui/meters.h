// Live machine readings as text: the PC meters of the side panel and the
// one-line form under each lane.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "proto/records.h"
#include "ui/model.h"

namespace strelvane::ui {

// The meters block at width P: a header, then per lane the tag, a ten-cell
// load bar, the load, the clock and the temperature.
std::vector<std::string> meterLines(const UI& u, int P) REQUIRES(u.mu);

struct teleTexts {
  std::string cpu;   // " 87%", or the `h` glyph
  std::string freq;  // "4.35GHz", or the `h` glyph
  std::string temp;  // "71°C" coloured by heat, or empty
};
// The three texts of a reading; no reading at all gives `h`, `h`, "".
teleTexts teleParts(const std::optional<proto::Tele>& t);

// "CPU  87%  4.35GHz  71°C" with dim labels; empty without a reading.
std::string teleShort(const std::optional<proto::Tele>& t);

// The 24-bit foreground escape for a temperature: blue at 40 °C and below,
// red at 90 °C and above, linear between; empty with the colour switch off.
std::string tempColor(double celsius);

}  // namespace strelvane::ui
