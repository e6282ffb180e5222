// Number, size and time texts of the screens. Rounding that the texts promise
// ("half away from zero") is done on the value itself and the digits are then
// printed from integers, so no second rounding can change a figure.
#pragma once

#include <cstdint>
#include <string>

namespace strelvane::ui {

// 12,345,678
std::string commas(uint64_t n);
// Two decimals, grouped: 1,234,567.89; 0.50.
std::string rate(double x);
// From 1000 on a grouped integer (12,346); below, one decimal (999.9).
std::string rateShort(double x);
// 1.5G, 12.0k, 999 (powers of 1000, no space).
std::string si(double x);
// 1.3 GiB, 256.0 MiB, 512 B (powers of 1024).
std::string bytesText(double x);
// mm:ss.hh of a number of seconds: 00:07.25, 12:00.00.
std::string fmtT(double seconds);
// "8 logical cores" / "8 論理コア".
std::string coresText(int n);

}  // namespace strelvane::ui
