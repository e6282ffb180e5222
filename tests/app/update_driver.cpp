// Stands in for the menu's "U" in the update tests:
//   update_driver [--menu] [--sign PEM | --unsigned] SERVER URL SIZE SHA256 [more arguments]
// runs the update of a manifest offering that file for this platform, as the
// menu does: Ctrl-C watched as the program's main watches it, the download
// with a Ctrl-C context of its own, and with --menu the menu's site feeds
// around it, whose exit steps run before the restart. The manifest is signed
// with the tests' publisher key (the key this program trusts, see
// tests/support/CMakeLists.txt), with the PEM key of --sign, or not at all.
// Prints the message when the update fails (status 1).
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/menu_feeds.h"
#include "app/update.h"
#include "site/update_check.h"
#include "support/sign_manifest.h"
#include "sys/interrupt.h"

int main(int argc, char** argv) {
  using namespace strelvane;
  std::stop_source stop;
  sys::InterruptStop interrupts(stop);
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool menu = !args.empty() && args[0] == "--menu";
  if (menu) args.erase(args.begin());
  std::optional<std::filesystem::path> key = support::ReleaseKeyFile("throwaway.pem");
  if (!args.empty() && args[0] == "--unsigned") {
    key.reset();
    args.erase(args.begin());
  } else if (args.size() > 1 && args[0] == "--sign") {
    key = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() < 4) return 2;
  app::session s;
  s.server = args[0];
  proto::remoteVersion m;
  m.Version = "9.9.9";
  m.ID = "9.9.9+abcdef0";
  m.Text = "v9.9.9";
  m.Files[site::platformKey()] = proto::verFile{args[1], std::stoll(args[2]), args[3]};
  if (key) {
    if (Error e = support::SignManifest(m, *key)) {
      std::cerr << e.text() << std::endl;
      return 2;
    }
  }
  std::optional<app::menuFeeds> feeds;
  if (menu) feeds.emplace(s);
  std::cout << app::doUpdate(s, m, interrupts.Renew(), [&feeds] {
    if (feeds) feeds->end();
  }) << std::endl;
  return 1;
}
