// Playing a recording back on the match screen: the recorded events fed into
// a fresh screen record at their recorded moments, scaled by a speed, with no
// network and no benchmark.
#pragma once

#include <memory>
#include <stop_token>
#include <string>

#include "base/error.h"
#include "proto/records.h"
#include "ui/model.h"

namespace strelvane::replay {

// A fresh record for the recording at `path`: the preparation step marked
// "replay" and the relay step named after the file (the part after the last
// "/" or "\").
std::unique_ptr<ui::UI> replayUI(const std::string& path);

// Hands one recorded entry to the record: a "msg" through handle, a
// "connected" as the live connection would mark it; other kinds do nothing.
void feed(ui::UI& u, int64_t tMs, const std::string& kind, bool self, const proto::Msg* msg);

// Plays the recording back at `speed` (not above 0: 1). Empty after the whole
// recording; errMatchCanceled() when `stop` is requested; the loader's error;
// "the recording is empty". The terminal is restored on every way out.
Error replayMatch(const std::string& path, double speed, std::stop_token stop);

}  // namespace strelvane::replay
