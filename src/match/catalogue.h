// The event catalogue: the fixed, ordered list of events this client can
// play, the rule that picks the workload for an event, the catalogue version
// text announced in the hello, and the one-time preparation of every workload.
#pragma once

#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/error.h"
#include "engine/workload.h"
#include "proto/records.h"

namespace strelvane::match {

// One catalogue entry: `Name` (identity on the wire), `Mode` ("single" or
// "multi"), `Kind` (workload registry key).
using Event = proto::Event;

// The catalogue in playing-list order; the order is part of BenchVersion.
std::span<const Event> Catalogue();

// The workload that plays the event `name` (byte-wise, case-sensitive), chosen
// through this catalogue; the kind a server sends is never used for this.
// Unknown names, and names whose kind is not registered, give
// "知らない種目: <name>".
strelvane::Result<const engine::Workload*> Workload(std::string_view name);

// "prime-multi=prime/v1,memlat-single=memlat/v2,...": each entry's name and
// its workload's versioned name ("?" when the lookup fails), joined by ",".
std::string BenchVersion();

// Prepares the workload of every catalogue entry and returns when all are
// done (a kind listed twice is prepared twice; Prepare is idempotent): first
// each one's memory in catalogue order, so that whether a workload is
// available is decided as in a build one after another, then the fills, each
// on its own thread (on the calling thread when none can be started). Builds
// the shared tables: about 1.3 GiB and a few seconds on first call. A stop
// request ends every build between blocks of its work and leaves the tables
// not yet built unbuilt; then CanceledError().
Error PrepareAll(const std::stop_token& stop = {});

// The same for the workloads of `events` alone, in their order (names this
// catalogue does not know are skipped).
Error Prepare(std::span<const Event> events, const std::stop_token& stop = {});

}  // namespace strelvane::match
