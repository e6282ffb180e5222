// The console's control events (Ctrl-C, Ctrl-Break, the window closed, the
// user logging off, the system shutting down) arrive on a thread the system
// starts for the handler; the handler turns them into the same stop requests
// as the signals on Linux. Handlers are not inherited: a program started from
// here gets the console's default handling whatever this process does.
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>

#include "sys/console.h"
#include "sys/interrupt.h"

namespace strelvane::sys {
namespace {

// After the window's close button the system ends the process once the
// handler returns, and at the latest some seconds after the event: the
// handler holds on this long so that the stopped operation can wind up.
constexpr DWORD kCloseGraceMs = 4000;

// Set once by ignoreInterrupts, never cleared.
std::atomic<bool> ignoring{false};

std::mutex handlerMu;
std::function<std::stop_source()> currentSource;  // the live InterruptStop's; guarded by handlerMu
bool holding = false;                             // holdStopSignals was called; guarded by handlerMu
HANDLE heldEvent = nullptr;                       // set by the handler while holding
std::atomic<DWORD> heldKind{CTRL_C_EVENT};

bool closing(DWORD kind) {
  return kind == CTRL_CLOSE_EVENT || kind == CTRL_LOGOFF_EVENT || kind == CTRL_SHUTDOWN_EVENT;
}

BOOL WINAPI onControl(DWORD kind) {
  if (ignoring) return TRUE;
  std::stop_source current;
  {
    std::lock_guard lock(handlerMu);
    if (holding) {
      heldKind = kind;
      SetEvent(heldEvent);
      return TRUE;
    }
    // No InterruptStop: the system's default, the end of the process.
    if (!currentSource) return FALSE;
    current = currentSource();
  }
  if (current.stop_requested()) {
    // Ending at once: the console is still put back for the user.
    if (isTerminal(stream::output)) out(kRestoreTerminal);
    restoreConsole();
    std::_Exit(130);
  }
  current.request_stop();  // outside the lock: a stop callback may renew
  if (closing(kind)) Sleep(kCloseGraceMs);
  return TRUE;
}

// The handler stays installed for the life of the process; without an
// InterruptStop and with nothing ignored or held it leaves the event to the
// system.
void installHandler() {
  static const bool installed = SetConsoleCtrlHandler(onControl, TRUE);
  (void)installed;
}

}  // namespace

InterruptStop::InterruptStop(std::stop_source source) : source_(std::move(source)) {
  {
    std::lock_guard lock(handlerMu);
    currentSource = [this] {
      std::lock_guard own(mu_);
      return source_;
    };
  }
  installHandler();
}

std::stop_token InterruptStop::Renew() {
  std::lock_guard lock(mu_);
  source_ = std::stop_source();
  return source_.get_token();
}

InterruptStop::~InterruptStop() {
  std::lock_guard lock(handlerMu);
  currentSource = nullptr;
}

void ignoreInterrupts() {
  ignoring = true;
  installHandler();
}

void holdStopSignals() {
  {
    std::lock_guard lock(handlerMu);
    if (heldEvent == nullptr) heldEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    holding = true;
  }
  installHandler();
}

std::string waitStopSignal() {
  HANDLE event = nullptr;
  {
    std::lock_guard lock(handlerMu);
    event = heldEvent;
  }
  if (event != nullptr) WaitForSingleObject(event, INFINITE);
  switch (heldKind.load()) {
    case CTRL_C_EVENT:
      return "Ctrl-C";
    case CTRL_BREAK_EVENT:
      return "Ctrl-Break";
    case CTRL_CLOSE_EVENT:
      return "console closed";
    case CTRL_LOGOFF_EVENT:
      return "logoff";
    default:
      return "shutdown";
  }
}

}  // namespace strelvane::sys
