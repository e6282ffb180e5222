/*
 * Reduces an event's runs to a median rate and a spread, both worked out on a sorted copy so the
 * caller's runs keep their order.
 */
#include "solo_result.h"

#include <algorithm>

namespace strelvane::tool {
namespace {

std::vector<double> sortedRates(const std::vector<engine::RunResult>& runs) {
  std::vector<double> rates;
  for (const engine::RunResult& r : runs) rates.push_back(r.Rate);
  std::sort(rates.begin(), rates.end());
  return rates;
}

}  // namespace

double MedianRate(const std::vector<engine::RunResult>& runs) {
  const std::vector<double> rates = sortedRates(runs);
  const size_t n = rates.size();
  if (n == 0) return 0;
  // Rates 10, 20, 40 give 20; rates 10, 20, 30, 40 give (20 + 30) / 2 = 25.
  return n % 2 == 1 ? rates[n / 2] : (rates[n / 2 - 1] + rates[n / 2]) / 2;
}

double SpreadPercent(const std::vector<engine::RunResult>& runs) {
  const std::vector<double> rates = sortedRates(runs);
  const double median = MedianRate(runs);
  if (rates.size() < 2 || median <= 0) return 0;
  return (rates.back() - rates.front()) / median * 100;
}

}  // namespace strelvane::tool
