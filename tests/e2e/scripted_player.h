// A scripted player: a protocol-level client that plays a whole casual match
// with our own engine, for tests that need a finished match on the server or
// a player that forges its results.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "engine/run.h"
#include "proto/records.h"
#include "support/test_client.h"

namespace strelvane::e2e {

// Changes a run's result before it is sent.
using Forgery = std::function<void(engine::RunResult&, const engine::Workload&)>;

struct Played {
  std::optional<proto::Verdict> verdict;
  int you = -1;
  std::string error;
};

// Says hello as `name`, searches a casual match, runs every event with our
// engine and sends the result, changed by the event's forgery when it has
// one; returns at the verdict or the first failure.
Played PlayScripted(server::testing::TestClient& c, const std::string& name,
                    const std::map<std::string, Forgery>& forgeries);

}  // namespace strelvane::e2e
