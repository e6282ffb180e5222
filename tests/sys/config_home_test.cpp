/*
 * Sets XDG_CONFIG_HOME and HOME for each row of a table, compares configHome() with the wanted
 * folder, and puts both variables back before the next row, so that no row sees another's values.
 */
#include "sys/config_home.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace strelvane::sys {
namespace {

// Sets or clears a variable for the life of the object.
class scopedEnv {
 public:
  scopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // Copied at once, because a later setenv may invalidate the pointer getenv returned. A
    // variable that was not set stays nullopt and is cleared again at the end, not left as empty
    // text.
    if (const char* old = getenv(name)) old_ = old;
    set(value);
  }
  ~scopedEnv() { set(old_); }

 private:
  void set(const std::optional<std::string>& v) {
    if (v) {
      setenv(name_, v->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ConfigHome, XdgWhenAbsoluteElseHomeElseCurrentFolder) {
  struct homeCase {
    std::optional<std::string> xdg, home;
    std::string want;
  };
  const homeCase cases[] = {
      {"/x/conf", "/home/u", "/x/conf"},
      {"relative", "/home/u", "/home/u/.config"},
      {"", "/home/u", "/home/u/.config"},
      {std::nullopt, "/home/u", "/home/u/.config"},
      {"relative", "", "."},
      {std::nullopt, std::nullopt, "."},
  };
  for (const homeCase& c : cases) {
    scopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    scopedEnv home("HOME", c.home);
    EXPECT_EQ(configHome(), c.want) << c.xdg.value_or("(unset)") << " " << c.home.value_or("(unset)");
  }
}

}  // namespace
}  // namespace strelvane::sys
