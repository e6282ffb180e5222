// Playing a recording back on the match screen: the recorded events fed into
// a fresh screen record at their recorded moments, scaled by a speed, with no
// network and no benchmark.
#pragma once

#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "proto/records.h"
#include "replay/recorder.h"
#include "ui/model.h"

namespace strelvane::replay {

// A fresh record for the recording at `path`: the preparation step marked
// "replay" and the relay step named after the file (the part after the last
// "/" or "\").
std::unique_ptr<ui::UI> replayUI(const std::string& path);

// Hands one recorded entry to the record: a "msg" through handle, a
// "connected" as the live connection would mark it; other kinds do nothing.
void feed(ui::UI& u, int64_t tMs, const std::string& kind, bool self, const proto::Msg* msg);

// Plays `events` (as loaded: in time order) into `u`: from now on the
// record's clock shows recorded time passing at the recorded pace times
// `speed` (not above 0: 1), each event is fed when its moment comes, and a
// pause of 300 ms follows the last. False when `stop` was requested first.
bool playBack(ui::UI& u, const std::vector<Event>& events, double speed, const std::stop_token& stop);

}  // namespace strelvane::replay
