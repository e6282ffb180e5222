// A recorded player seated in a match: a Client that plays a ghost back.
//
// Each "start" replays the ghost's recorded progress of that event as
// "progress" messages at the server times they were recorded (counted from
// the event's "start"), then answers with "done" and a "result" carrying the
// recorded runs: rates, chunk counts and final hashes, no chunk values. The
// match scores a ghost by these stored rates and does not check them again:
// only accepted results were kept.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "server/client.h"
#include "server/scheduler.h"
#include "server/storage.h"

namespace strelvane::server {

class GhostPlayer : public Client, public std::enable_shared_from_this<GhostPlayer> {
 public:
  // `id` must not be the number of a connection.
  GhostPlayer(uint64_t id, Scheduler* scheduler, GhostRecord record);

  const GhostRecord& record() const { return record_; }

  uint64_t Id() const override { return id_; }
  std::string Address() const override;
  void Send(const proto::Msg& msg) override;
  void SendPeer(const proto::Msg&) override {}
  void ExpectResult(const proto::ResultBounds&) override {}
  void Close() override {}
  void SetHandler(std::shared_ptr<Handler> handler) override;

 private:
  // Delivers point `point` of the replay `replay`, due now (the answer after
  // the last point), and arms the next one at its recorded time.
  void Step(uint64_t replay, size_t point);
  // "done" and the "result" of the recorded runs (under the lock).
  std::vector<proto::Msg> Answer() const REQUIRES(mu_);
  void Deliver(proto::Msg msg);

  const uint64_t id_;
  Scheduler* const scheduler_;
  const GhostRecord record_;

  Mutex mu_;  // guards the members below
  std::shared_ptr<Handler> handler_ GUARDED_BY(mu_);
  uint64_t replay_ GUARDED_BY(mu_) = 0;  // the current replay; a newer "start" ends the older one
  const GhostEvent* event_ GUARDED_BY(mu_) = nullptr;
  proto::Start start_ GUARDED_BY(mu_);
  std::chrono::steady_clock::time_point startedAt_ GUARDED_BY(mu_);
  std::shared_ptr<Timer> timer_ GUARDED_BY(mu_);
};

}  // namespace strelvane::server
