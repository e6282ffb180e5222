#include "app/replay_match.h"

#include "base/cancel.h"
#include "replay/loader.h"
#include "replay/playback.h"

namespace strelvane::app {

Error replayMatch(const std::string& path, double speed, std::stop_token stop, const matchIO& io) {
  auto events = replay::Load(path);
  if (!events) return events.error();
  if (events->empty()) return Error("the recording is empty");

  matchShell shell(io, replay::replayUI(path));
  shell.startRender();
  if (!replay::playBack(shell.screen(), *events, speed, stop)) return shell.finish(errMatchCanceled());
  shell.endScreen();
  // The result box below the last frame, when the recording reached the
  // verdict.
  if (const std::string result = shell.screen().result(); !result.empty()) {
    *io.out << result << "\n" << std::flush;
  }
  return shell.finish({});
}

}  // namespace strelvane::app
