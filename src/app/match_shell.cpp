#include "app/match_shell.h"

#include <utility>

#include "app/identity_secret.h"
#include "base/cancel.h"
#include "sys/console.h"
#include "ui/lang.h"
#include "ui/numbers.h"

namespace strelvane::app {

matchShell::matchShell(const matchIO& io, std::unique_ptr<ui::UI> record) : io_(io), ui_(std::move(record)) {
  if (io_.clock) {
    MutexLock lock(ui_->mu);
    ui_->clock = io_.clock;
  }
  if (io_.screen) {
    io_.render.write(std::string(sys::kClearScreen).append(sys::kHideCursor));
    screenUp_ = true;
  }
}

matchShell::~matchShell() {
  endScreen();
  (void)replay::Close(recorder_.get());
}

Error matchShell::record(const std::string& path) {
  if (path.empty()) return {};
  auto created = replay::Create(path, io_.recordingCap);
  if (!created) return created.error();
  recorder_ = std::move(*created);
  return {};
}

void matchShell::startRender() {
  if (io_.screen) stopRender_ = ui::startRender(*ui_, io_.render);
}

void matchShell::endScreen() {
  stopRender_();
  stopRender_ = [] {};
  if (!screenUp_) return;
  io_.render.write(sys::kRestoreTerminal);
  screenUp_ = false;
}

agent::Config matchShell::agentConfig(const session& s, bool ranked, std::function<void()> connected) {
  agent::Config cfg;
  cfg.URL = s.server;
  cfg.Name = s.cfg.Name;
  cfg.Machine = s.cfg.Machine.value_or("");
  cfg.Threads = s.threadCount();
  if (!io_.screen) {
    std::ostream& out = *io_.out;
    cfg.Logf = [&out](std::string_view line) { out << line << '\n' << std::flush; };
  }
  // Only ranked play needs the identity secret (made on the first). Without
  // it the player still plays; a server where the name is claimed refuses a
  // ranked search and says so.
  if (ranked) {
    if (auto secret = identitySecret()) {
      cfg.IdentitySecret = std::move(*secret);
    } else if (cfg.Logf) {
      cfg.Logf(secret.error().text());
    }
  }
  // The recording takes each event before the screen does, so that a replay
  // sees them in the order the screen saw them.
  replay::Recorder* rec = recorder_.get();
  ui::UI& screen = *ui_;
  cfg.OnEvent = [rec, &screen](const proto::AgentEvent& ev) {
    replay::Add(rec, "msg", ev.Self, &ev.Msg);
    screen.handle(ev);
  };
  cfg.OnConnected = [rec, connected = std::move(connected)] {
    replay::Add(rec, "connected", false, nullptr);
    if (connected) connected();
  };
  return cfg;
}

Error matchShell::finish(Error result) {
  endScreen();
  const Error closed = replay::Close(recorder_.get());
  if (recorder_ && recorder_->stopped()) {
    *io_.err << ui::txf("recording stopped at %s: the rest of the match is not recorded",
                        "記録は %s で止めました: この先の対戦は記録されていません",
                        ui::bytesText(static_cast<double>(recorder_->cap())).c_str())
             << '\n'
             << std::flush;
  }
  recorder_.reset();  // closed and reported: nothing left for the destructor
  if (closed && (!result || result.Is(kMatchCanceled))) {
    return Error::Wrap("cannot finish recording: ", closed);
  }
  return result;
}

}  // namespace strelvane::app
