// The standby host's session file: created once, read back the same, and
// refused (left untouched) when it belongs to someone else or is damaged.
#include "agent/host_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "base/json.h"
#include "support/temp_dir.h"

namespace strelvane::agent {
namespace {

using ::testing::HasSubstr;

// Names in `dir` other than `keep`: a temporary file left behind shows here.
std::vector<std::string> others(const std::filesystem::path& dir, const std::string& keep) {
  // The order of directory entries is unspecified, so callers check only whether the list is
  // empty.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // Compares the last path component alone; subdirectories are listed but not entered.
    if (entry.path().filename() != keep) names.push_back(entry.path().filename());
  }
  return names;
}

// Stored in the file and compared on each later start. The layout pattern in the first test
// repeats it with its dots escaped, so the two must change together.
constexpr char kServer[] = "ws://127.0.0.1:8470/agent";

// A refused file's error: what is wrong, and the file to remove or move for a
// new session (there is no option that names another file).
std::string refused(const std::string& what, const std::filesystem::path& path) {
  // Both kinds of refusal, another owner and invalid content, are compared with this full text, so
  // the advice and the path are checked too.
  return what + "; remove or move " + path.string() + " to start a new session";
}

TEST(HostSession, FirstStartCreatesTheFileAndLaterStartsReadItBack) {
  support::TempDir dir;
  // Neither folder exists yet; HostSession has to create both on the way to the file.
  const auto path = dir / "new/folders/live-only-0123456789abcdef.json";
  auto first = HostSession(path, kServer, "alice", "box");
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_THAT(first->Session, ::testing::MatchesRegex("[0-9a-f]{32}"));
  ASSERT_TRUE(first->StartedAt);
  EXPECT_LT(std::chrono::system_clock::now() - *first->StartedAt, std::chrono::minutes(1));
  EXPECT_EQ(first->Mode, "");

  const std::string text = dir.read(path);
  // A regular expression for the whole text, so a "mode" field or a final newline would fail. The
  // session returned by the call is put into it, which shows that the file holds that same
  // identifier; "20" and eight more characters match a date such as 2026-12-01.
  const std::string layout =
      "\\{\n"
      "  \"server\": \"ws://127\\.0\\.0\\.1:8470/agent\",\n"
      "  \"name\": \"alice\",\n"
      "  \"machine\": \"box\",\n"
      "  \"host\": \\{\n"
      "    \"session\": \"" + first->Session + "\",\n"
      "    \"started_at\": \"20[0-9-]{8}T[0-9:.]+Z\"\n"
      "  \\}\n"
      "\\}";
  EXPECT_THAT(text, ::testing::MatchesRegex(layout));
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask removes the file type bits. Only the owner may read or write the file, and only the
  // owner may enter the folder created for it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(path.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_THAT(others(path.parent_path(), path.filename()), ::testing::IsEmpty());

  auto second = HostSession(path, kServer, "alice", "box");
  ASSERT_TRUE(second) << second.error().text();
  EXPECT_EQ(*second, *first);  // identifier and start time, to the nanosecond
  // Reading the session back must not rewrite the file.
  EXPECT_EQ(dir.read(path), text);
}

TEST(HostSession, AnotherServerNameOrMachineIsRefusedAndTheFileKept) {
  support::TempDir dir;
  const auto path = dir / "state.json";
  ASSERT_TRUE(HostSession(path, kServer, "alice", "box"));
  const std::string before = dir.read(path);
  // Each case changes one value against the stored one. An empty machine is no wildcard, and names
  // are compared with regard to case.
  struct Case {
    const char* what;
    std::string server, name, machine;
  } cases[] = {
      {"server", "ws://other:8470/agent", "alice", "box"},
      {"name", kServer, "bob", "box"},
      {"machine", kServer, "alice", "rig"},
      {"no machine", kServer, "alice", ""},
      {"name in another case", kServer, "Alice", "box"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = HostSession(path, c.server, c.name, c.machine);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text(), refused("host state belongs to a different server or public name", path));
    EXPECT_EQ(dir.read(path), before);
  }
}

TEST(HostSession, StoredFilesAreCheckedBeforeUse) {
  const std::string invalidFile = "invalid host state file";
  // Builds a state file from two fragments inside the "host" object. The second brings its own
  // leading comma, so it can be left empty, or extended with more fields, and the JSON stays well
  // formed.
  auto file = [](const std::string& session, const std::string& startedAt) {
    return "{\"server\":\"" + std::string(kServer) + "\",\"name\":\"alice\",\"machine\":\"\",\"host\":{" +
           session + startedAt + "}}";
  };
  const std::string at = ",\"started_at\":\"2026-12-01T10:00:00.25Z\"";
  // Apart from the empty text, each refused case breaks one thing in an otherwise plausible file.
  // The cut one ends after 40 characters, two into the key "name"; the oversized one is valid JSON
  // with 65536 bytes of padding.
  struct Case {
    const char* what;
    std::string text;
    std::string error;  // empty: accepted
  } cases[] = {
      {"upper-case identifier", file("\"session\":\"0123456789ABCDEF0123456789ABCDEF\"", at), ""},
      {"a mode in the file is not announced", file("\"session\":\"0123456789abcdef0123456789abcdef\"",
                                                   at + ",\"mode\":\"ranked\""), ""},
      {"30 digits", file("\"session\":\"0123456789abcdef0123456789abcd\"", at), "invalid host session ID"},
      {"not hexadecimal", file("\"session\":\"0123456789abcdef0123456789abcdeg\"", at),
       "invalid host session ID"},
      {"no started_at", file("\"session\":\"0123456789abcdef0123456789abcdef\"", ""), invalidFile},
      {"zero started_at", file("\"session\":\"0123456789abcdef0123456789abcdef\"",
                               ",\"started_at\":\"0001-01-01T00:00:00Z\""), invalidFile},
      {"no host", "{\"server\":\"" + std::string(kServer) + "\",\"name\":\"alice\"}", invalidFile},
      {"a number for the name", "{\"name\":5}", invalidFile},
      {"cut JSON", file("\"session\":\"0123456789abcdef0123456789abcdef\"", at).substr(0, 40), invalidFile},
      {"empty file", "", invalidFile},
      {"far larger than a state file",
       file("\"session\":\"0123456789abcdef0123456789abcdef\"",
            at + ",\"pad\":\"" + std::string(64 << 10, 'x') + "\""),
       invalidFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::TempDir dir;
    dir.write("state.json", c.text);
    // The same server, name and empty machine as in file(), so ownership is never the reason for a
    // refusal here.
    auto got = HostSession(dir / "state.json", kServer, "alice", "");
    if (c.error.empty()) {
      ASSERT_TRUE(got) << got.error().text();
      EXPECT_EQ(got->Session.size(), 32u);
      // Holds for the row that stores "ranked" as well: the mode in the file is not passed on.
      EXPECT_EQ(got->Mode, "");
      // The fraction .25 must survive parsing and formatting.
      EXPECT_EQ(FormatRFC3339(*got->StartedAt), "2026-12-01T10:00:00.25Z");
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().text(), refused(c.error, dir / "state.json"));
    }
    // Checked for accepted files too: an upper-case identifier is not rewritten in lower case.
    EXPECT_EQ(dir.read("state.json"), c.text);
  }

  // A directory in the file's place makes the read itself fail, and the system's reason must reach
  // the caller instead of the message about invalid content.
  support::TempDir dir;
  std::filesystem::create_directory(dir / "state.json");
  auto unreadable = HostSession(dir / "state.json", kServer, "alice", "");
  ASSERT_FALSE(unreadable);
  EXPECT_THAT(unreadable.error().text(), HasSubstr("Is a directory"));
}

// Another process created the file between our look and our move: its file
// stays, ours goes.
TEST(HostSession, ASecondCreatorFailsAndLeavesTheFirstFile) {
  support::TempDir dir;
  const auto path = dir / "state.json";
  ASSERT_TRUE(HostSession(path, kServer, "alice", "box"));
  const std::string first = dir.read(path);
  // Calls createHostState directly, as a process would that had found no file a moment earlier.
  // The identifier differs from the stored one, so an overwrite would change the text compared
  // below.
  hostState late{kServer, "alice", "box", {"ffffffffffffffffffffffffffffffff", std::chrono::system_clock::now(), ""}};
  Error err = createHostState(path, late);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.text(), "host state appeared while creating it: " + path.string());
  EXPECT_EQ(dir.read(path), first);
  EXPECT_THAT(others(dir.path(), "state.json"), ::testing::IsEmpty());
}

// Two processes starting at once: whoever does not create the file either
// reads the winner's session or gets the error, never a session of its own
// that the file does not hold.
TEST(HostSession, TwoProcessesCreatingAtOnceNeverBothWin) {
  support::TempDir dir;
  // Set once a process has lost the race and got the error. Timing decides this: if one process
  // finishes before the other looks, both report the same session and the round proves nothing
  // about the race.
  bool raced = false;
  for (int round = 0; round < 100 && !raced; ++round) {
    // A new folder for each round, not created here, so the two processes also compete to create
    // it.
    const auto path = dir / ("round" + std::to_string(round)) / "state.json";
    // `gate` holds both children back until the parent closes it; `results` carries one line from
    // each child to the parent.
    int gate[2], results[2];
    ASSERT_EQ(::pipe(gate), 0);
    ASSERT_EQ(::pipe(results), 0);
    pid_t kids[2];
    for (pid_t& kid : kids) {
      kid = ::fork();
      ASSERT_GE(kid, 0);
      // The child first closes its own copy of the gate's write end. Otherwise that copy would
      // keep the pipe open and the read below would never see its end.
      if (kid == 0) {
        ::close(gate[1]);
        char c;
        (void)::read(gate[0], &c, 1);  // returns once the parent closes the gate
        auto got = HostSession(path, kServer, "alice", "box");
        // One short write per child, which a pipe does not split, so the two lines cannot mix.
        // _exit then leaves without running the destructors and exit handlers copied from the
        // parent.
        const std::string line = (got ? "ok " + got->Session : "error " + got.error().text()) + "\n";
        (void)::write(results[1], line.data(), line.size());
        ::_exit(0);
      }
    }
    ::close(gate[0]);
    ::close(gate[1]);
    ::close(results[1]);
    // Waiting before reading does not block the children, because two short lines fit in the
    // pipe's buffer.
    for (pid_t kid : kids) ::waitpid(kid, nullptr, 0);
    std::string out;
    char buf[512];
    // Ends at 0, which read returns only when no write end is open: the parent has closed its own
    // and both children have exited.
    for (ssize_t n; (n = ::read(results[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    ::close(results[0]);

    // A third start, after both children, tells which session the file really holds.
    auto stored = HostSession(path, kServer, "alice", "box");
    ASSERT_TRUE(stored) << stored.error().text();
    std::istringstream lines(out);
    int answers = 0;
    for (std::string line; std::getline(lines, line); ++answers) {
      // Fits the creator as well as a process that read the file afterwards. An "ok" with any
      // other session falls through and fails the comparison with the error text.
      if (line == "ok " + stored->Session) continue;
      EXPECT_EQ(line, "error host state appeared while creating it: " + path.string());
      raced = true;
    }
    // A child that died before it answered would leave fewer than two lines.
    EXPECT_EQ(answers, 2) << out;
    EXPECT_THAT(others(path.parent_path(), "state.json"), ::testing::IsEmpty());
  }
  EXPECT_TRUE(raced) << "the two processes never created the file at the same moment";
}

}  // namespace
}  // namespace strelvane::agent
