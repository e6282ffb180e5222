/*
 * Runs one sampling thread between start and halt and shares its newest reading through a mutex.
 * That mutex does not cover the thread handle, so start and halt must not run at the same time.
 */
#include "agent/meter.h"

#include "base/cancel.h"

namespace strelvane::agent {

meter::meter(SamplerFactory newSampler, Duration every) : newSampler_(std::move(newSampler)), every_(every) {}

void meter::start() {
  if (task_.joinable()) return;
  auto sampler = newSampler_ ? newSampler_() : nullptr;
  if (!sampler) return;
  task_ = std::jthread([this, sampler = std::move(sampler)](std::stop_token stop) mutable {
    sample(stop, std::move(sampler));
  });
}

void meter::halt() {
  if (!task_.joinable()) return;
  task_.request_stop();
  task_.join();
  task_ = std::jthread();
  // Taken only after the join: the sampling thread locks the same mutex, and no late reading can
  // follow the reset.
  MutexLock lock(mu_);
  latest_.reset();
}

std::optional<proto::Tele> meter::get() const {
  MutexLock lock(mu_);
  return latest_;
}

void meter::sample(std::stop_token stop, std::unique_ptr<sys::Sampler> sampler) {
  (void)sampler->Read();
  while (SleepFor(stop, every_)) {
    auto reading = sampler->Read();
    if (!reading) continue;  // keep the previous reading
    proto::Tele tele{.CPU = reading->CPUPct, .MHz = reading->ClockMHz, .TempC = reading->TempC};
    MutexLock lock(mu_);
    latest_ = tele;
  }
}

}  // namespace strelvane::agent
