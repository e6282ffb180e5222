// Number, size and time texts of the screens. Rounding that the texts promise
// ("half away from zero") is done on the value itself and the digits are then
// printed from integers, so no second rounding can change a figure.
//
// Most figures come from outside (the server, the opponent through it, a
// file), so each is held to a field of `width` columns and no line grows past
// its layout, whatever the value:
// - a figure whose usual form is wider than its field prints as ">" and the
//   largest figure of the same form in the columns left (rate 1e308 in 12
//   columns: ">999,999.99"); a gain's ">" takes the place of its "+", so its
//   ceiling fills the field (">9999.9%" in 8);
// - a value that is not a number prints as "-";
// - a negative value where the figure cannot be negative (every figure here
//   but the clock) prints as 0.
#pragma once

#include <cstdint>
#include <string>

namespace strelvane::ui {

// The field of a rate when the layout gives none: up to 9,999,999.99.
inline constexpr int kRateWidth = 12;
// The field of a match number's digits: up to #99999999.
inline constexpr int kMatchNumberWidth = 8;
// The field of a player's points in one match (a few dozen events at most):
// up to 999.
inline constexpr int kPointsWidth = 3;

// 12,345,678 (unbounded: for counts this program makes itself).
std::string commas(uint64_t n);
// 12,345,678 held to `width` columns.
std::string count(uint64_t n, int width);
// A whole number, not grouped, at least `minDigits` digits (zeros in front):
// points, RP, player counts.
std::string whole(int64_t n, int width, int minDigits = 1);
// "#00042": a match number with at least five digits.
std::string matchNumber(int64_t id);
// `decimals` decimals, not grouped: 21.5, 3.50, 100.
std::string fixed(double x, int decimals, int width);
// A gain in percent: "+21.5%", its ceiling ">9999.9%" (the field counts the
// "+" and the "%").
std::string gain(double x, int decimals, int width);
// Two decimals, grouped: 1,234,567.89; 0.50.
std::string rate(double x, int width = kRateWidth);
// From 1000 on a grouped integer (12,346); below, one decimal (999.9).
std::string rateShort(double x, int width = kRateWidth);
// 1.5G, 12.0k, 999 (powers of 1000 up to E, no space); at most 7 columns,
// its ceiling ">999.9E".
std::string si(double x);
// 1.3 GiB, 256.0 MiB, 512 B (powers of 1024 up to EiB); at most 10 columns,
// its ceiling ">999.9 EiB".
std::string bytesText(double x);
// mm:ss.hh of a number of seconds: 00:07.25, 12:00.00 (this program's own
// clock: unbounded).
std::string fmtT(double seconds);
// "8 logical cores" / "8 論理コア", up to 9999.
std::string coresText(int n);

}  // namespace strelvane::ui
