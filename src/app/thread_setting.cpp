/*
 * Runs one question-and-answer round on the terminal and turns the answer into a thread setting.
 * The setting is either a marker (0 or -1) that holds no count, or a plain number. A bad or
 * different answer returns early, before the session is touched. The closing message asks the
 * session for its count, so both stores must come before it.
 */
#include "app/thread_setting.h"

#include <algorithm>

#include "app/dialog_text.h"
#include "app/read_line.h"
#include "sys/console.h"
#include "sys/sysinfo.h"
#include "ui/lang.h"

namespace strelvane::app {

std::string threadSetting(session& s) {
  const int cpus = sys::LogicalCPUs();
  // Stays at 1 on a single CPU, where cpus - 1 would offer 0.
  const int leaveOne = cpus < 2 ? 1 : cpus - 1;
  const int half = std::max(1, cpus / 2);
  discardTypedAhead();
  sys::out("\n" + paragraph(ui::txf("threads for all-core events (this PC has %d logical CPUs)",
                                   "全コア種目で使うスレッド数(このPCは %d 論理コア)", cpus)));
  sys::out(ui::txf("   1  all (%d)\n   2  leave one free (%d)\n   3  half (%d)\n   4  enter a number\n",
                  "   1  全部(%d)\n   2  1つ残す(%d)\n   3  半分(%d)\n   4  数を入れる\n", cpus, leaveOne,
                  half));
  sys::out("\n" + prompt(ui::tx("number", "番号")));
  const std::string choice = readLine();
  int setting = 0;
  if (choice == "1") {
    setting = 0;  // all logical CPUs, on whatever machine the settings move to
  } else if (choice == "2") {
    setting = -1;
  } else if (choice == "3") {
    // Stores the number itself: with 8 CPUs this is 4, and it stays 4 if the settings move.
    setting = half;
  } else if (choice == "4") {
    discardTypedAhead();
    sys::out(prompt(ui::txf("threads (1-%d)", "スレッド数(1〜%d)", cpus)));
    const std::optional<long long> n = parseDecimal(readLine());
    if (!n || *n < 1 || *n > cpus)
      return ui::txf("enter a number from 1 to %d", "1〜%d の数を入れてください", cpus);
    setting = static_cast<int>(*n);
  } else {
    return ui::tx("unchanged", "そのままです");
  }
  s.cfg.Threads = setting;
  s.threads.reset();
  return ui::txf("all-core events now use %d threads", "全コア種目を %d スレッドにしました", s.threadCount());
}

}  // namespace strelvane::app
