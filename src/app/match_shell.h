// What the match screens share: one match, standby and a replay each run
// inside a matchShell, which owns the terminal while the screen is up, the
// recording, the render task, where the text goes, and the agent settings
// that a match and standby have in common. The flows keep only what differs.
#pragma once

#include <functional>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>

#include "agent/agent.h"
#include "app/session.h"
#include "base/error.h"
#include "replay/recorder.h"
#include "ui/model.h"
#include "ui/render.h"

namespace strelvane::app {

// Where a match screen is shown.
struct matchIO {
  // Draw the screens through `render`. Off when the output is not a
  // terminal: then no frames and no escapes; the agent's log lines go to
  // `out` one per line instead.
  bool screen = true;
  // Where the frames and the terminal's escapes go.
  ui::renderIO render;
  // Where the text after the screen goes (the result box, the rank line) and,
  // without a screen, the log lines.
  std::ostream* out = &std::cout;
  // Where failures that do not stop the flow are reported (history, match
  // log).
  std::ostream* err = &std::cerr;
  // The agent's machine hooks (tests use cheap ones).
  agent::Hooks hooks;
  // The screen's clock; empty: the record's own (the wall clock).
  std::function<ui::Time()> clock;
  // The most bytes a recording may hold (tests use small caps).
  size_t recordingCap = replay::kMaxRecordingBytes;
};

class matchShell {
 public:
  // Takes the screen record and, with a screen, clears the screen and hides
  // the cursor.
  matchShell(const matchIO& io, std::unique_ptr<ui::UI> record);
  // The way out, whatever it is: the render task stopped after its last
  // frame, the terminal given back, the recording closed. A close error is
  // lost here: a flow reports it by ending through finish.
  ~matchShell();
  matchShell(const matchShell&) = delete;
  matchShell& operator=(const matchShell&) = delete;

  ui::UI& screen() { return *ui_; }

  // Records the match to `path` from now on, up to io.recordingCap bytes
  // (nothing for an empty path); the error of creating the file as it is.
  Error record(const std::string& path);

  // Starts the render task (with a screen).
  void startRender();

  // Stops the render task after its last frame and gives the terminal back
  // for the text below the screen: attributes reset, cursor shown, a new
  // line. Once; later calls do nothing.
  void endScreen();

  // The agent settings a match and standby share: the server, the names, the
  // thread count; without a screen the log lines on `out`; every event into
  // the recording, then into the screen; when the connection is up, a
  // "connected" entry in the recording, then `connected`; for `ranked` play,
  // the identity secret.
  agent::Config agentConfig(const session& s, bool ranked, std::function<void()> connected);

  // Ends the flow with `result`: the screen ended, the recording closed. When
  // the recording cannot be finished (a full disk) and `result` reports no
  // failure (empty, or the user's stop), "cannot finish recording: %w"
  // instead, so that a cut recording is never passed over in silence. A
  // recording stopped at its cap fails nothing: one line on `err` says so
  // ("recording stopped at 64.0 MiB: the rest of the match is not
  // recorded").
  Error finish(Error result);

 private:
  matchIO io_;
  std::unique_ptr<ui::UI> ui_;
  std::unique_ptr<replay::Recorder> recorder_;
  std::function<void()> stopRender_ = [] {};
  bool screenUp_ = false;  // cleared and not yet given back
};

}  // namespace strelvane::app
