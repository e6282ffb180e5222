// Stands in for the menu's "U" in the update tests:
//   update_driver SERVER URL SIZE SHA256 [more arguments]
// runs the update of a manifest offering that file for this platform, as the
// menu does, and prints the message when it fails (status 1).
#include <iostream>
#include <string>

#include "app/update.h"
#include "site/update_check.h"

int main(int argc, char** argv) {
  using namespace strelvane;
  if (argc < 5) return 2;
  app::session s;
  s.server = argv[1];
  proto::remoteVersion m;
  m.Version = "9.9.9";
  m.ID = "9.9.9+abcdef0";
  m.Text = "v9.9.9";
  m.Files[site::platformKey()] = proto::verFile{argv[2], std::stoll(argv[3]), argv[4]};
  std::cout << app::doUpdate(s, m) << std::endl;
  return 1;
}
