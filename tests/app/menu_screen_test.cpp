// The whole menu in this process against a site on loopback that answers
// every request: the screen as text with the rank, the online count, the
// recent matches and an offered update, the requests it made (presence on
// arrival, the leave notice at the end), and the language rule.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <thread>

#include "app/menu.h"
#include "dialog_test.h"
#include "site/instance.h"
#include "site/update_check.h"
#include "support/tcp.h"

namespace strelvane::app {
namespace {

using ::testing::HasSubstr;

// Answers every connection by the path of its request, and keeps the
// request lines in order.
class fakeSite {
 public:
  // `version`: the answer to "api/version", a 404 when empty.
  explicit fakeSite(std::string version = offeredBuild()) : version_(std::move(version)) {
    fd_ = support::ListenLoopback(port_);
    thread_ = std::jthread([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 50) == 1) answer(accept(fd_, nullptr, nullptr));
      }
    });
  }
  ~fakeSite() {
    thread_.request_stop();
    thread_.join();
    close(fd_);
  }
  std::string server() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/agent"; }
  std::vector<std::string> requests() {
    std::lock_guard lock(mu_);
    return requests_;
  }

 private:
  void answer(int c) {
    if (c < 0) return;
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = read(c, buf, sizeof buf);
      if (n <= 0) break;
      request.append(buf, static_cast<size_t>(n));
    }
    const std::string line = request.substr(0, request.find("\r\n"));
    {
      std::lock_guard lock(mu_);
      requests_.push_back(line);
    }
    std::string body = "{}";
    std::string status = "200 OK";
    if (line.starts_with("GET /api/version ")) {
      body = version_;
      if (body.empty()) status = "404 Not Found";
    } else if (line.starts_with("GET /api/matches ")) {
      body = R"([{"id":7,"at":"2026-02-03T04:05:06Z","names":["ann","bob"],"points":[5,3],"winner":0}])";
    } else if (line.starts_with("GET /api/rank?")) {
      body = R"({"tier":"gold","league":"light","score":57.2,"rp":1234,"ranked_matches":9})";
    } else if (line.starts_with("GET /api/online?")) {
      body = R"({"online":3})";
    }
    const std::string response = "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
                                 "\r\nConnection: close\r\n\r\n" + body;
    (void)!send(c, response.data(), response.size(), MSG_NOSIGNAL);
    close(c);
  }

  static std::string offeredBuild() {
    return R"j({"version":"0.7.0","id":"0.7.0+abcdef1","text":"v0.7.0 (abcdef1)","files":{")j" +
           site::platformKey() + R"j(":{"url":"https://127.0.0.1:1/f","size":1,"sha256":"00"}}})j";
  }

  const std::string version_;
  int fd_ = -1;
  int port_ = 0;
  std::mutex mu_;
  std::vector<std::string> requests_;
  std::jthread thread_;
};

class MenuScreen : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    setenv("COLUMNS", "160", 1);
    setenv("TZ", "UTC", 1);
    tzset();
    s_.server = site_.server();
    s_.cfg.Name = "ann";
    s_.cfg.Machine = "box";
  }
  std::string run(const std::string& typed) {
    type(typed);
    return screen([this] { menu(s_, [] { return std::stop_token{}; }); });
  }

  fakeSite site_;
  session s_;
};

TEST_F(MenuScreen, EverythingTheSiteKnows) {
  const std::string out = run("u\n0\n");
  EXPECT_THAT(out, HasSubstr("online 3\n"));
  EXPECT_THAT(out, HasSubstr("\n  UPDATE v0.7.0 (abcdef1)   press U to update\n\n"));
  EXPECT_THAT(out, HasSubstr(" name      ann  @ box"));
  EXPECT_THAT(out, HasSubstr(" rank      GOLD  1234 RP  (light league)   score 57 · 9 ranked"));
  EXPECT_THAT(out, HasSubstr(" match     8 events x 2 runs x 10s, about 3m"));
  EXPECT_THAT(out, HasSubstr("│ RECENT MATCHES\n"));
  EXPECT_THAT(out, HasSubstr("│ #7   02/03 ann 5-3 bob\n"));
  EXPECT_THAT(out,
              HasSubstr("  U  update                            switch to v0.7.0 (abcdef1) and restart"));
  // Nothing answers where the file is: the update fails and says where else to get it.
  EXPECT_THAT(out, HasSubstr("\n could not update: "));
  EXPECT_THAT(out, HasSubstr("\n you can also get the new one at http://127.0.0.1:"));
  EXPECT_TRUE(out.ends_with("\x1b[2J\x1b[H"));

  const std::vector<std::string> requests = site_.requests();
  const std::string home = "GET /api/online?home=" + site::instanceID() + " HTTP/1.1";
  EXPECT_THAT(requests, ::testing::Contains("GET /api/version HTTP/1.1"));
  EXPECT_THAT(requests, ::testing::Contains("GET /api/matches HTTP/1.1"));
  EXPECT_THAT(requests, ::testing::Contains(home));
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back(), "GET /api/online?home=" + site::instanceID() + "&leave=1 HTTP/1.1");
}

// "U" when the site cannot be reached says that the check failed and why,
// never that this is the latest version; a site that publishes no build
// (404) does mean that.
TEST_F(MenuScreen, UpdateCheckFailureToldApartFromNoNewerBuild) {
  int port = 0;
  const int probe = support::ListenLoopback(port);
  ASSERT_GE(probe, 0);
  close(probe);  // a stopped site: nothing listens there any more
  s_.server = "ws://127.0.0.1:" + std::to_string(port) + "/agent";
  std::string out = run("u\n0\n");
  EXPECT_THAT(out, ::testing::ContainsRegex("\n update check failed: [^\n]*connect"));
  EXPECT_THAT(out, ::testing::Not(HasSubstr("latest version")));
  ui::Display().lang = "ja";
  out = run("u\n0\n");
  EXPECT_THAT(out, ::testing::ContainsRegex("\n 更新の確認に失敗しました: [^\n]*connect"));
  ui::Display().lang = "";

  fakeSite noBuild("");
  s_.server = noBuild.server();
  EXPECT_THAT(run("u\n0\n"), HasSubstr("\n you have the latest version\n"));
}

TEST_F(MenuScreen, CommandLineOverridesAndJapanese) {
  s_.dur = std::chrono::seconds(90);
  s_.runs = 1;
  ui::Display().lang = "ja";
  const std::string out = run("x\n");
  EXPECT_THAT(out, HasSubstr(" 対戦条件  コマンドで指定: 1回 × 1m30s"));
  EXPECT_THAT(out, HasSubstr("オンライン 3"));
  EXPECT_THAT(out, HasSubstr("\n 1〜7(常設は 1H / 3H)か 0 を入力してください\n"));
  EXPECT_THAT(out, HasSubstr("番号を入力して Enter (Enter だけなら 1、R で更新) > "));
}

}  // namespace
}  // namespace strelvane::app
