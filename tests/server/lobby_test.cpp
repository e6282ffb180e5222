/*
 * Feeds CleanHello a client's description of itself and checks what survives: control and
 * invisible characters disappear, long machine and CPU texts are cut, and a name with nothing
 * visible left becomes "anonymous".
 */
#include "server/lobby.h"

#include <gtest/gtest.h>

namespace strelvane::server {
namespace {

TEST(CleanHello, NamesAndTexts) {
  proto::Hello h;
  h.Name = "  ali\tce \x1b[31m  ";
  h.Machine = std::string(30, 'm');
  // Without the newline this is 8 + 200 = 208 characters, so the 128 expected below comes from the
  // cut.
  h.CPU = "Fast\nCPU " + std::string(200, 'x');
  h.Host = proto::HostInfo{"s\x07id", std::nullopt, "live"};
  h.OS = "lin\u202Eux\u200B";
  h.Bench = std::string(200, 'b');
  proto::Hello c = CleanHello(h);
  EXPECT_EQ(c.Bench, h.Bench);      // checked against the catalogue before, never cut
  EXPECT_EQ(c.Name, "alice [31m");  // controls (tab, escape) go before blanks collapse
  EXPECT_EQ(c.Machine, std::string(24, 'm'));
  EXPECT_EQ(c.CPU.substr(0, 8), "FastCPU ");
  EXPECT_EQ(c.CPU.size(), 128u);
  EXPECT_EQ(c.Host->Session, "sid");
  EXPECT_EQ(c.OS, "linux");
  EXPECT_EQ(CleanHello(proto::Hello{}).Name, "anonymous");
  EXPECT_EQ(CleanHello([] {
              proto::Hello x;
              x.Name = " \x01 ";
              return x;
            }())
                .Name,
            "anonymous");
}

}  // namespace
}  // namespace strelvane::server
