// The text dialogs and the line reader they share: what each answer changes
// in the settings, what is saved, and that bad input changes nothing.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "app/config_file.h"
#include "app/first_run.h"
#include "app/history.h"
#include "app/history_view.h"
#include "app/read_line.h"
#include "app/rename.h"
#include "app/settings.h"
#include "app/thread_setting.h"
#include "dialog_test.h"
#include "sys/sysinfo.h"
#include "ui/display.h"
#include "ui/layout.h"

namespace strelvane::app {
namespace {

using ::testing::HasSubstr;

using Dialogs = DialogTest;

// Shows the rules of readLine on one stream: blanks and tabs at both ends go, an empty line is a
// line of its own, a carriage return before the new line is dropped, and a last line needs no new
// line.
TEST_F(Dialogs, LinesFromTheSharedReader) {
  const std::string longLine(lineReader::kMaxLine + 5000, 'x');
  type("  two words \t\n\n" + longLine + "\nafter\r\nlast without end");
  EXPECT_EQ(readLine(), "two words");
  EXPECT_EQ(readLine(), "");
  EXPECT_EQ(readLine(), std::string(lineReader::kMaxLine, 'x'));  // the rest of the long line dropped
  EXPECT_EQ(readLine(), "after");
  EXPECT_EQ(readLine(), "last without end");
  // The end of input reads as "0" however often it is asked for. In the settings menu that is the
  // key for going back, so a menu loop ends instead of spinning.
  EXPECT_EQ(readLine(), "0");  // the end of input
  EXPECT_EQ(readLine(), "0");

  struct Case {
    const char* text;
    // No value means that the text is not accepted as a number.
    std::optional<long long> want;
  } numbers[] = {{"28", 28},
                 {"+28", 28},
                 {"-3", -3},
                 {"007", 7},
                 {"", {}},
                 {"+", {}},
                 {"+-3", {}},
                 {"2x", {}},
                 {"0x1c", {}},
                 {" 2", {}},
                 {"99999999999999999999", {}}};
  // One sign is allowed, leading zeros stay decimal (007 is 7), and blanks or trailing letters
  // refuse the whole text. The twenty nines exceed a long long, which holds at most 19 digits, and
  // give no value rather than a clipped one.
  for (const Case& c : numbers) EXPECT_EQ(parseDecimal(c.text), c.want) << c.text;
}

// Waits until `n` bytes typed at a terminal can be read from `fd`.
bool waitReadable(int fd, int n) {
  // Gives up after ten seconds, so that bytes that never arrive fail the test instead of hanging
  // it.
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       std::chrono::steady_clock::now() < end; std::this_thread::yield()) {
    int ready = 0;
    if (ioctl(fd, FIONREAD, &ready) != 0) return false;
    // The count must match exactly. Bytes left over from an earlier step keep it from matching,
    // and the wait then ends in false.
    if (ready == n) return true;
  }
  return false;
}

TEST(LineReader, DropsWhatWasTypedAheadOnATerminalOnly) {
  // A terminal in raw mode, so that one read takes every byte there is.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  // The terminal side can be opened only after grantpt and unlockpt. O_NOCTTY keeps it from
  // becoming the controlling terminal of the test process.
  const int term = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(term, 0);
  termios mode{};
  ASSERT_EQ(tcgetattr(term, &mode), 0);
  cfmakeraw(&mode);
  // Raw mode also turns echo off, so the typed keys are not sent back to the master side.
  ASSERT_EQ(tcsetattr(term, TCSANOW, &mode), 0);
  const auto typeAt = [master](std::string_view keys) {
    ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  };

  lineReader reader(term);
  // 6 bytes for "first" and 5 for "held", new lines included, make the 11 waited for below. All
  // must be there before next() is called, so that its one read takes "held" along with "first".
  typeAt("first\nheld\n");
  ASSERT_TRUE(waitReadable(term, 11));
  EXPECT_EQ(reader.next(), "first");  // "held" waits in the reader now
  typeAt("pending\n");
  // Exactly 8 bytes, the length of "pending" with its new line, shows that the 11 earlier ones
  // have left the terminal.
  ASSERT_TRUE(waitReadable(term, 8));  // and "pending" in the terminal
  // Has to empty two places, the reader's own buffer and the terminal's input queue. If either
  // were missed, the next line would be "held" or "pending" instead of "fresh".
  reader.discardTypedAhead();
  typeAt("fresh\n");
  EXPECT_EQ(reader.next(), "fresh");
  close(term);
  close(master);

  // A pipe: what was fed ahead is an answer to the prompts to come.
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  ASSERT_EQ(write(pipeEnds[1], "a\nb\n", 4), 4);
  // With the writing end closed, the reader meets the end of input after "b" instead of waiting
  // for more.
  close(pipeEnds[1]);
  lineReader piped(pipeEnds[0]);
  EXPECT_EQ(piped.next(), "a");
  piped.discardTypedAhead();
  EXPECT_EQ(piped.next(), "b");
  close(pipeEnds[0]);
}

TEST_F(Dialogs, FirstRunAsksOnlyForWhatIsMissing) {
  struct Case {
    const char* name;
    std::string nameBefore;
    std::string typed;
    std::string wantName;
    // After a completed first run this is an empty string, not an unset value, when no device name
    // was given.
    std::optional<std::string> wantMachine;
    bool asksName;
  } cases[] = {
      {"Enter at both prompts", {}, "\n\n", "anonymous", "", true},
      {"both typed, cleaned", {}, "  Ann \t  Lee \x01\n my\x7fpc \n", "Ann Lee", "mypc", true},
      {"a lone dash is no device name", {}, "ann\n-\n", "ann", "", true},
      {"30 characters keep 24",
       {},
       std::string(30, 'n') + "\n" + std::string(30, 'm') + "\n",
       std::string(24, 'n'),
       std::string(24, 'm'),
       true},
      {"name known: only the device", "given", "box\n", "given", "box", false},
      {"only control characters: anonymous", {}, "\x1b\x07\n\n", "anonymous", "", true},
  };
  // Cleaning turns a run of blanks and tabs into one blank, trims the ends and drops control
  // characters: "  Ann \t  Lee \x01" becomes "Ann Lee", and " my\x7fpc " becomes "mypc". A name
  // with nothing left counts as Enter, and 30 characters are cut to 24.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one settings folder. A file left by the case before could satisfy the checks
    // on the saved settings below.
    std::filesystem::remove(configPath());
    session s;
    s.cfg.Name = c.nameBefore;
    type(c.typed);
    Error e;
    const std::string shown = screen([&] { e = firstRun(s); });
    ASSERT_FALSE(e) << e.text();
    EXPECT_THAT(shown, HasSubstr(" Choose your public names before connecting.\n"));
    // Comparing the two booleans checks both directions: the prompt appears when the name is
    // missing and stays away when it is known.
    EXPECT_EQ(shown.find(" player name (up to 24 chars; Enter = anonymous) > ") != std::string::npos,
              c.asksName);
    if (!c.asksName) {
      EXPECT_THAT(shown, HasSubstr(" public player name: given\n"));
    }
    EXPECT_EQ(s.cfg.Name, c.wantName);
    EXPECT_EQ(s.cfg.Machine, c.wantMachine);
    // Read back from the file, so that names changed only in the session would not pass.
    const loadedConfig saved = loadConfig();
    EXPECT_TRUE(saved.loaded);
    EXPECT_EQ(saved.cfg.Name, c.wantName);
    EXPECT_EQ(saved.cfg.Machine, c.wantMachine);
  }
}

TEST_F(Dialogs, FirstRunEndedEarlySavesNothing) {
  const std::string canceled =
      "setup canceled: enter public names, or use --name and --machine (- means no device name)";
  // The input ends at the name prompt, at the device prompt, and right after a name without its
  // Enter. Each cancels the setup, and a name already typed is not saved either.
  for (const std::string typed : {"", "ann\n", "ann"}) {
    SCOPED_TRACE(typed);
    session s;
    type(typed);
    Error e;
    screen([&] { e = firstRun(s); });
    EXPECT_EQ(e.text(), canceled);
    EXPECT_FALSE(std::filesystem::exists(configPath()));
  }
}

TEST_F(Dialogs, FirstRunReportsAFailedSaveAndGoesOn) {
  // A plain file in the folder's place makes every save fail. Unlike a folder without write
  // permission, this also holds when the tests run as root.
  dir_.write(configDir(), "a file where the settings folder should be");
  session s;
  type("ann\n-\n");
  Error e;
  const std::string shown = screen([&] { e = firstRun(s); });
  // A failed save is not an error of the setup: it is shown on the screen, and the names stay
  // valid for this session.
  EXPECT_FALSE(e);
  EXPECT_THAT(shown, HasSubstr(" could not save settings: "));
  EXPECT_EQ(s.cfg.Name, "ann");
}

TEST_F(Dialogs, RenameRoundTrips) {
  struct Case {
    const char* name;
    // Unset and empty are different states: a dash turns an unset name into an empty one, and this
    // counts as a change that is saved.
    std::optional<std::string> machineBefore;
    std::string typed;
    // The message has one part for each changed name, the player's first, joined by " / ". The
    // text "unchanged" also tells the checks below that no file may exist.
    std::string want;
    std::string wantName;
    std::optional<std::string> wantMachine;
  } cases[] = {
      {"the same name again", "box", "me\n\n", "unchanged", "me", "box"},
      {"a new name and a dash", "box", "bob\n-\n", R"(name is now "bob" / machine name cleared)", "bob", ""},
      {"a dash when there was none", std::nullopt, "\n-\n", "machine name cleared", "me", ""},
      {"a new device, cut to 24", "", "\n" + std::string(30, 'd') + "\n",
       "machine name is now \"" + std::string(24, 'd') + "\"", "me", std::string(24, 'd')},
      {"quotes escaped in the message", "box", "say \"hi\"\n\n", R"(name is now "say \"hi\"")", "say \"hi\"",
       "box"},
      {"control characters only: kept", "box", "\x1b\x7f\n\n", "unchanged", "me", "box"},
      {"the end of input keeps both", "box", "", "unchanged", "me", "box"},
      {"the end of input after a new name", "box", "ann", R"(name is now "ann")", "ann", "box"},
  };
  // Enter keeps a name and a dash clears the machine name. With "me" and "box" before, "bob" and a
  // dash give "bob" and an empty machine name. Input that ends early is no cancellation here:
  // "ann" without Enter is still taken as the name, and the device prompt, finding nothing, keeps
  // "box".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The check that an unchanged rename writes no file would otherwise find the file of the case
    // before.
    std::filesystem::remove(configPath());
    session s;
    s.cfg.Name = "me";
    s.cfg.Machine = c.machineBefore;
    type(c.typed);
    std::string message;
    const std::string shown = screen([&] { message = rename(s); });
    EXPECT_EQ(message, c.want);
    EXPECT_THAT(shown, HasSubstr(" current name: me\n"));
    EXPECT_EQ(s.cfg.Name, c.wantName);
    EXPECT_EQ(s.cfg.Machine, c.wantMachine);
    // Saved exactly when something changed.
    if (c.want == "unchanged") {
      EXPECT_FALSE(std::filesystem::exists(configPath()));
    } else {
      EXPECT_EQ(loadConfig().cfg.Name, c.wantName);
      EXPECT_EQ(loadConfig().cfg.Machine, c.wantMachine);
    }
  }
}

TEST_F(Dialogs, RenameInJapaneseAndWithAFailedSave) {
  // Display() gives access to state shared by all dialogs, so it is set here directly and not
  // through the session.
  ui::Display().lang = "ja";
  session s;
  s.cfg.Name = "me";
  // The machine name is still unset when this rename starts, which is why the screen shows it as
  // (なし).
  type("ぼく\nbox\n");
  std::string message;
  const std::string shown = screen([&] { message = rename(s); });
  EXPECT_EQ(message, "名前を「ぼく」にしました / マシン名を「box」にしました");
  EXPECT_THAT(shown, HasSubstr(" いまのマシン名: (なし)\n"));

  ui::Display().lang = "";
  // The first rename saved its settings and so created the folder. It has to go before a plain
  // file can take its place.
  std::filesystem::remove_all(configDir());
  dir_.write(configDir(), "a file where the settings folder should be");
  // A real change is needed here, since an unchanged rename does not save and so could not fail.
  type("other\n\n");
  screen([&] { message = rename(s); });
  EXPECT_THAT(message, ::testing::StartsWith("could not save: "));
}

TEST_F(Dialogs, ThreadChoicesOnThisMachine) {
  // The expected values follow the machine the test runs on. With 8 CPUs the choices are 8, 7 and
  // 4; with a single one the lower bound of 1 applies to all three.
  const int n = sys::LogicalCPUs();
  const int half = std::max(1, n / 2);
  const std::string allUsed = "all-core events now use " + std::to_string(n) + " threads";
  const std::string range = "enter a number from 1 to " + std::to_string(n);
  struct Case {
    std::string typed;
    std::string want;
    int wantSetting;  // 99: unchanged
  } cases[] = {
      {"1\n", allUsed, 0},
      {"2\n", "all-core events now use " + std::to_string(std::max(1, n - 1)) + " threads", -1},
      {"3\n", "all-core events now use " + std::to_string(half) + " threads", half},
      {"4\n1\n", "all-core events now use 1 threads", 1},
      {"4\n" + std::to_string(n) + "\n", allUsed, n},
      {"4\n0\n", range, 99},
      {"4\n" + std::to_string(n + 1) + "\n", range, 99},
      {"4\nabc\n", range, 99},
      {"4\n", range, 99},  // the end of input at the count
      {"5\n", "unchanged", 99},
      {"12\n", "unchanged", 99},
      {"\n", "unchanged", 99},
      {"", "unchanged", 99},
  };
  // "All" and "leave one free" are stored as 0 and -1, while half and a typed count are stored as
  // plain numbers. With 8 CPUs, choice 1 and a typed 8 give the same message but store 0 and 8.
  // The menu takes the line as a whole, so "12" is not read as choice 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    session s;
    s.cfg.Threads = 99;
    // Stands for a --threads option given for this run, so that the last check can see whether it
    // was dropped.
    s.threads = 5;
    type(c.typed);
    std::string message;
    const std::string shown = screen([&] { message = threadSetting(s); });
    // Compares the start of the menu exactly, up to the fourth choice, where the text is cut off.
    EXPECT_EQ(shown.substr(0, shown.find("\n   4")),
              "\n threads for all-core events (this PC has " + std::to_string(n) +
                  " logical CPUs)\n   1  all (" + std::to_string(n) + ")\n   2  leave one free (" +
                  std::to_string(std::max(1, n - 1)) + ")\n   3  half (" + std::to_string(half) + ")");
    EXPECT_EQ(message, c.want);
    EXPECT_EQ(s.cfg.Threads, c.wantSetting);
    // A change replaces this run's --threads; no change keeps it.
    EXPECT_EQ(s.threads.has_value(), c.wantSetting == 99);
  }
}

TEST_F(Dialogs, ThreadChoicesOnOneCPU) {
  cpu_set_t all, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  CPU_ZERO(&one);
  // Takes the first CPU this process may use. A fixed number such as 0 could lie outside the
  // allowed set, as in a container, and the call below would then fail.
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  // Narrows the calling thread to one CPU. The menu must then count one, although the machine may
  // have more.
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  session s;
  type("3\n");
  std::string message;
  const std::string shown = screen([&] { message = threadSetting(s); });
  // Restored before any check, so that the tests that follow in this process do not keep running
  // on a single CPU.
  sched_setaffinity(0, sizeof all, &all);
  EXPECT_THAT(shown, HasSubstr("   1  all (1)\n   2  leave one free (1)\n   3  half (1)\n"));
  // Half of one CPU is 0 in whole numbers and is raised to 1.
  EXPECT_EQ(message, "all-core events now use 1 threads");
  EXPECT_EQ(s.cfg.Threads, 1);
}

TEST_F(Dialogs, SettingsRoundTrip) {
  session s;
  s.cfg.Name = "me";
  s.cfg.Machine = "";
  // Display to ASCII, language to Japanese (still English on the ASCII
  // display), display back, a wrong key, then back to the menu.
  type("2\n3\n2\n9\n\n");
  // Starts with a text that settings should not return, so that the empty result is seen to come
  // from the call.
  std::string result = "unset";
  const std::string shown = screen([&] { result = settings(s); });
  EXPECT_EQ(result, "");
  EXPECT_THAT(shown, HasSubstr("\n display switched\n"));
  // The value wraps within its own column: the 35 blanks are the width of the row up to where the
  // value starts.
  EXPECT_THAT(shown,
              HasSubstr("    3  language                    Japanese (shown in English while the display\n" +
                        std::string(35, ' ') +
                        "is ASCII-only)\n    0  back\n\n Japanese is shown only when the display is not "
                        "ASCII-only (2)\n"));
  // The chosen Japanese appears only after the third key has taken the display out of ASCII; from
  // then on rows, messages and the hint for a wrong key are all in it.
  EXPECT_THAT(shown, HasSubstr("    2  表示                        いま 罫線あり\n"));
  EXPECT_THAT(shown, HasSubstr("\n 表示を切り替えました\n"));
  EXPECT_THAT(shown, HasSubstr("\n 0〜3 を入力してください\n"));
  EXPECT_FALSE(s.cfg.ASCII);
  EXPECT_EQ(s.cfg.Lang, "ja");
  EXPECT_EQ(ui::Display().lang, "ja");
  const loadedConfig saved = loadConfig();
  EXPECT_EQ(saved.cfg.Lang, "ja");
  EXPECT_FALSE(saved.cfg.ASCII);
  // The empty machine name must come back from the file as empty and not as unset.
  EXPECT_EQ(saved.cfg.Machine, "");

  // The thread choice through the settings, saved; the end of input leaves.
  ui::Display() = ui::DisplayState{.color = false, .lang = "", .ascii = false};
  s.cfg.Lang = "";
  // Opens the thread menu and picks half. The input is then used up and reads as "0", which leaves
  // the settings.
  type("1\n3\n");
  screen([&] { result = settings(s); });
  EXPECT_EQ(result, "");
  EXPECT_EQ(loadConfig().cfg.Threads, std::max(1, sys::LogicalCPUs() / 2));
}

TEST_F(Dialogs, SettingsKeepTheSavedFileOnWrongKeysAndReportAFailedSave) {
  session s;
  s.cfg.Name = "me";
  // Puts a file in place first, so that its text can be compared before and after the wrong keys.
  ASSERT_FALSE(saveConfig(s.cfg));
  const std::string before = savedText();
  // The line of 100000 threes is longer than the reader keeps. What remains of it must not be
  // taken for the key 3, which would switch the language.
  type("x\n" + std::string(100000, '3') + "\n\x01\n0\n");
  screen([&] { settings(s); });
  EXPECT_EQ(savedText(), before);

  std::filesystem::remove_all(configDir());
  dir_.write(configDir(), "a file where the settings folder should be");
  type("2\n");
  const std::string shown = screen([&] { settings(s); });
  EXPECT_THAT(shown, HasSubstr("\n could not save: "));
  // The switch holds for the session even though it could not be saved.
  EXPECT_TRUE(s.cfg.ASCII);
}

// The dialogs on a terminal `columns` wide: no line reaches the last column
// (where the terminal would wrap it, splitting a word), and the long texts
// keep every word whole.
class DialogsAtWidth : public DialogTest {
 protected:
  // Puts COLUMNS back as it was before the test, so that later tests do not inherit a narrow
  // terminal.
  ~DialogsAtWidth() override {
    if (columns_) {
      setenv("COLUMNS", columns_->c_str(), 1);
    } else {
      unsetenv("COLUMNS");
    }
  }

  // The lines `dialog` writes with the terminal `columns` wide; a prompt's
  // line ends after it, as the terminal's echo of the
  // typed answer and its Enter would end it.
  std::vector<std::string> lines(int columns, const std::string& typed, const std::function<void()>& dialog) {
    setenv("COLUMNS", std::to_string(columns).c_str(), 1);
    type(typed);
    std::string out = screen(dialog);
    // Captured output has no echo of the answer, so without the added new line a prompt and the
    // text after it would count as one overlong row. The step of 4 passes the three characters
    // found and the new line inserted.
    for (size_t pos = 0; (pos = out.find(" > ", pos)) != std::string::npos; pos += 4) {
      out.insert(pos + 3, "\n");
    }
    return screenLines(out);
  }

 private:
  // Read when the fixture is built, before lines() changes the variable.
  std::optional<std::string> columns_ =
      std::getenv("COLUMNS") ? std::optional<std::string>(std::getenv("COLUMNS")) : std::nullopt;
};

// The rows joined with their line breaks and indents as single blanks, as
// a reader takes in a wrapped text.
std::string joined(const std::vector<std::string>& rows) {
  // The rows "  a b" and "   c" become "a b c ": each row gets a blank for its line break, and a
  // blank is dropped at the very start or after another one.
  std::string text;
  for (const std::string& row : rows) {
    for (char ch : row + " ") {
      if (ch != ' ' || (!text.empty() && text.back() != ' ')) text += ch;
    }
  }
  return text;
}

TEST_F(DialogsAtWidth, LongTextsWrapAtWordsWithinTheTerminal) {
  // Shared by the runs below. Those that change settings work on a copy, so every width and
  // language starts from the same names.
  session named;
  named.cfg.Name = "me";
  named.cfg.Machine = "box";
  struct Dialog {
    const char* name;
    std::string typed;
    std::function<void()> run;
    std::vector<std::string> texts;  // in English, each to be found whole
  } dialogs[] = {
      {"first run",
       "ann\n-\n",
       [] {
         // A session without a name, so that both prompts are shown.
         session fresh;
         EXPECT_FALSE(firstRun(fresh));
       },
       {"Player and device names appear to opponents and on the public website and records. Avoid real "
        "names or other private information. OS hostnames are never filled in automatically.",
        "device name (e.g. gaming-pc; up to 24 chars; Enter or - = none) >"}},
      {"rename",
       "\n\n",
       [&named] {
         session s = named;
         rename(s);
       },
       {"(you, shown to your opponent and on the watch page. up to 24 chars. Enter alone = keep)",
        "(public device name; avoid real names. Changing it creates a separate ranking entry. Enter = keep, "
        "- = none)"}},
      // ASCII display, then Japanese (shown in English), then the threads.
      {"settings",
       "2\n3\n1\n9\n0\n",
       [&named] {
         session s = named;
         settings(s);
       },
       {"(match length is the same for everyone: 8 events x 2 runs x 10s, about 3m)",
        "language Japanese (shown in English while the display is ASCII-only)",
        "Japanese is shown only when the display is not ASCII-only (2)",
        "threads for all-core events (this PC has"}},
      // A row of the list is cut at the edge; the prompt wraps.
      {"history",
       "",
       [&named, this] {
         // One recorded match, whose opponent has a name of the full 24 characters, makes a row
         // that is too long for the narrow terminal.
         dir_.write(historyPath(),
                    R"({"at":"2026-03-04T05:06:00Z","match":28,"me":"me","opp":"an opponent of 24 chars.",)"
                    R"("opp_cpu":"X","ghost":true,"points":[5,3],"result":"WIN"})"
                    "\n");
         showHistory(named);
       },
       {"match number = full result, Enter = back >"}},
  };
  for (const int columns : {80, 40}) {
    for (const char* lang : {"", "ja"}) {
      for (Dialog& d : dialogs) {
        SCOPED_TRACE(std::string(d.name) + " at " + std::to_string(columns) + " columns, lang " + lang);
        // Set anew for each dialog, because the settings run switches both display and language
        // and would pass them on to the next.
        ui::Display() = ui::DisplayState{.color = false, .lang = lang, .ascii = false};
        const std::vector<std::string> rows = lines(columns, d.typed, d.run);
        for (const std::string& row : rows) {
          // A word longer than a line (the history's path) has a line of its own.
          const bool oneWord = row.find(' ', row.find_first_not_of(' ')) == std::string::npos;
          // An empty row counts as one word as well and is skipped here.
          if (!oneWord) {
            // Measures the visible width and not the bytes, as a Japanese character takes several
            // bytes and two columns. The comparison is strict because the last column has to stay
            // free.
            EXPECT_LT(ui::vis(row), columns) << row;
          }
        }
        // The expected texts are English, so in the Japanese passes only the width is checked.
        if (*lang == '\0') {
          for (const std::string& text : d.texts) EXPECT_THAT(joined(rows), HasSubstr(text));
        }
      }
    }
  }
}

TEST_F(DialogsAtWidth, AValueRightOfItsLabelOrUnderIt) {
  session s;
  // Japanese on an ASCII display gives the language row its long value, which is needed to make it
  // wrap.
  s.cfg.Lang = "ja";
  s.cfg.ASCII = true;
  ui::Display() = ui::DisplayState{.color = false, .lang = "ja", .ascii = true};
  // At 80 columns the value starts after 35, and its first 44 characters end at 79, leaving the
  // last column free; "is" would no longer fit. At 40 columns hardly any room is left beside the
  // label, so the value moves below it with an indent of 7, where 32 characters end at 39.
  EXPECT_THAT(lines(80, "0\n", [&s] { settings(s); }),
              ::testing::IsSupersetOf(std::vector<std::string>{
                  "    3  language                    Japanese (shown in English while the display",
                  std::string(35, ' ') + "is ASCII-only)"}));
  // 40 columns leave too little beside the label: the value goes under it.
  EXPECT_THAT(lines(40, "0\n", [&s] { settings(s); }),
              ::testing::IsSupersetOf(std::vector<std::string>{"    3  language",
                                                               "       Japanese (shown in English while",
                                                               "       the display is ASCII-only)"}));
}

}  // namespace
}  // namespace strelvane::app
