// The file helpers: a replaced file is whole or untouched and never written
// through a name planted beside it; a created file never replaces another;
// appended lines stay whole; a small file is read no further than its bound;
// folders get the permission bits they are asked for.
#include "sys/file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace strelvane::sys {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// The names in `dir`: a temporary file left behind shows here.
std::vector<std::string> names(const std::filesystem::path& dir) {
  std::vector<std::string> list;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) list.push_back(entry.path().filename());
  return list;
}

unsigned modeOf(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

// The umask set for the scope, so that the modes asked for show unchanged.
class scopedUmask {
 public:
  explicit scopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~scopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(ReplaceFile, TheNewTextTakesTheNameWhole) {
  support::TempDir dir("replace");
  const scopedUmask mask(0);
  const auto path = dir / "settings.json";
  ASSERT_FALSE(replaceFile(path, "first"));
  EXPECT_EQ(dir.read("settings.json"), "first");
  EXPECT_EQ(modeOf(path), 0644u);
  ASSERT_FALSE(replaceFile(path, "second, longer"));
  EXPECT_EQ(dir.read("settings.json"), "second, longer");
  EXPECT_THAT(names(dir.path()), ElementsAre("settings.json"));
}

TEST(ReplaceFile, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  support::TempDir dir("replace");
  const auto path = dir / "settings.json";
  ASSERT_FALSE(replaceFile(path, "old"));
  Error err;
  {
    const support::FileSizeLimit full(8);
    err = replaceFile(path, "a text longer than the disk allows");
  }
  ASSERT_TRUE(err);
  EXPECT_THAT(err.text(),
              ::testing::MatchesRegex("write .*/\\.settings\\.json\\.[0-9a-f]{32}: File too large"));
  EXPECT_EQ(dir.read("settings.json"), "old");
  EXPECT_THAT(names(dir.path()), ElementsAre("settings.json"));
}

// A fixed temporary name would let anyone who can write the folder plant a
// link there and have the next save write through it.
TEST(ReplaceFile, NeverWritesThroughANamePlantedBesideIt) {
  support::TempDir dir("replace");
  dir.write("victim", "precious");
  for (const char* planted : {"settings.json.tmp", ".settings.json.tmp", "settings.json~"}) {
    std::filesystem::create_symlink(dir / "victim", dir / planted);
  }
  ASSERT_FALSE(replaceFile(dir / "settings.json", "new"));
  EXPECT_EQ(dir.read("victim"), "precious");
  EXPECT_EQ(dir.read("settings.json"), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "settings.json.tmp"));
  EXPECT_EQ(names(dir.path()).size(), 5u);
}

TEST(CreateFile, CreatesOnlyWhereNothingStands) {
  support::TempDir dir("create");
  const scopedUmask mask(0);
  const auto path = dir / "state.json";
  ASSERT_FALSE(createFile(path, "mine", ".state-", 0600));
  EXPECT_EQ(dir.read("state.json"), "mine");
  EXPECT_EQ(modeOf(path), 0600u);

  // Another file, or a link (even one to nothing), already there: it stays.
  std::filesystem::create_symlink(dir / "nowhere", dir / "link.json");
  for (const char* taken : {"state.json", "link.json"}) {
    SCOPED_TRACE(taken);
    const Error err = createFile(dir / taken, "theirs", ".state-", 0600);
    EXPECT_TRUE(err.Is(kFileExists)) << err.text();
    EXPECT_EQ(err.text(), "create " + (dir / taken).string() + ": File exists");
  }
  EXPECT_EQ(dir.read("state.json"), "mine");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.json"));
  EXPECT_THAT(names(dir.path()), UnorderedElementsAre("state.json", "link.json"));
}

TEST(AppendFile, EachLineArrivesWhole) {
  support::TempDir dir("append");
  const scopedUmask mask(0);
  const auto path = dir / "wyl.log";
  ASSERT_FALSE(appendFile(path, "one\n"));
  ASSERT_FALSE(appendFile(path, "two\n"));
  EXPECT_EQ(dir.read("wyl.log"), "one\ntwo\n");
  EXPECT_EQ(modeOf(path), 0644u);
  EXPECT_EQ(appendFile(dir / "no/folder/log", "x").text(),
            "open " + (dir / "no/folder/log").string() + ": No such file or directory");
}

TEST(ReadFile, ReadsNoFurtherThanItsBound) {
  support::TempDir dir("read");
  dir.write("exact", std::string(16, 'a'));
  dir.write("over", std::string(17, 'a'));
  dir.write("empty", "");
  std::filesystem::create_directory(dir / "folder");
  struct Case {
    const char* name;
    std::string text;  // when read
    std::string error;
    const ErrorKind* kind;
  } cases[] = {
      {"exact", std::string(16, 'a'), "", nullptr},
      {"empty", "", "", nullptr},
      {"over", "", (dir / "over").string() + " is larger than 16 bytes", &kFileTooLarge},
      {"missing", "", "open " + (dir / "missing").string() + ": No such file or directory", &kFileMissing},
      {"folder", "", "read " + (dir / "folder").string() + ": Is a directory", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = readFile(dir / c.name, 16);
    if (c.error.empty()) {
      ASSERT_TRUE(got) << got.error().text();
      EXPECT_EQ(*got, c.text);
      continue;
    }
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text(), c.error);
    if (c.kind != nullptr) {
      EXPECT_TRUE(got.error().Is(*c.kind));
    }
  }
}

TEST(MakeDirs, EveryMissingFolderGetsTheBitsAskedFor) {
  support::TempDir dir("dirs");
  const scopedUmask mask(0);
  ASSERT_FALSE(makeDirs(dir / "a/b/c", 0755));
  for (const char* folder : {"a", "a/b", "a/b/c"}) EXPECT_EQ(modeOf(dir / folder), 0755u) << folder;
  ASSERT_FALSE(makeDirs(dir / "a/b/c", 0755));  // already there
  ASSERT_FALSE(makeDirs(dir / "a/private/inner", 0700));
  EXPECT_EQ(modeOf(dir / "a/private"), 0700u);
  EXPECT_EQ(modeOf(dir / "a/private/inner"), 0700u);

  dir.write("file", "x");
  EXPECT_EQ(makeDirs(dir / "file", 0755).text(), "mkdir " + (dir / "file").string() + ": File exists");
  EXPECT_EQ(makeDirs(dir / "file/below", 0755).text(),
            "mkdir " + (dir / "file/below").string() + ": Not a directory");
}

}  // namespace
}  // namespace strelvane::sys
