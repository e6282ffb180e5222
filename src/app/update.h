// The menu's update: the download with its progress line, the swap and the
// restart, or the message that says why not.
#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "app/session.h"
#include "proto/site_records.h"

namespace strelvane::app {

// The progress line of a download: "\r <label>  NNN%" written in place each
// time the percentage reaches another step of 5 (so a jump from 3 % to 12 %
// shows 12 first).
class progressLine {
 public:
  progressLine(std::string label, std::function<void(std::string_view)> write);
  void operator()(double fraction);

 private:
  std::string label_;
  std::function<void(std::string_view)> write_;
  int last_ = -1;  // the last percentage shown
};

// Downloads and swaps in the manifest's build for this platform, runs
// `beforeRestart` (the menu's exit steps: its leave notice) and restarts into
// it, ending with the new program's status; returns only on failure, with the
// message to show ("could not update: ...", and where the build can be
// fetched by hand). Updates come only from a site reached over https, or from
// one on this machine, and only with a manifest signed by the publisher's
// release key that this build carries (site/release_key.h): a build without
// one never updates itself. Nothing is downloaded before those checks.
std::string doUpdate(const session& s, const proto::remoteVersion& m, std::stop_token stop = {},
                     const std::function<void()>& beforeRestart = {});

}  // namespace strelvane::app
