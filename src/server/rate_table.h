// Every accepted result's rate, kept sorted in memory per event and per
// event and processor model, so that where a rate stands among them is two
// binary searches instead of a scan of the stored matches. Filled from
// storage when it opens and by every match stored after that.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/mutex.h"

namespace strelvane::server {

// How many accepted results of an event there are, of all machines and of
// one processor model, and how many of each have a rate below a given one.
struct RateStanding {
  int64_t allCount = 0;
  int64_t allBelow = 0;
  int64_t sameCount = 0;
  int64_t sameBelow = 0;
};

class RateTable {
 public:
  struct Result {
    std::string event;
    std::string cpu;
    double rate = 0;
  };
  // One accepted result of `event` by a player whose processor is `cpu`.
  void Add(std::string_view event, std::string_view cpu, double rate);
  // Many at once, sorted once rather than one by one (filling from storage).
  void AddAll(const std::vector<Result>& results);
  RateStanding Of(std::string_view event, std::string_view cpu, double rate) const;

 private:
  struct Sorted {
    std::vector<double> rates;  // ascending
    void Insert(double rate);
    void Sort();
    int64_t Below(double rate) const;
  };
  struct Event {
    Sorted all;
    std::map<std::string, Sorted, std::less<>> byCPU;
  };
  // The lists of `event` and of `event` and `cpu`, made when missing.
  std::pair<Sorted*, Sorted*> Lists(std::string_view event, std::string_view cpu) REQUIRES(mu_);

  mutable Mutex mu_;
  std::map<std::string, Event, std::less<>> events_ GUARDED_BY(mu_);
};

}  // namespace strelvane::server
