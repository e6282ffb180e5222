#include "server/connection_slots.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace strelvane::server {
namespace {

// Connections named by the test, each bound to an evictor that notes its name.
class Slots {
 public:
  Slots(int maxConnections, int perAddress) : slots_(ConnectionSlots::Create({maxConnections, perAddress})) {}

  // Admits `name` from `address`; false when refused.
  bool Open(const std::string& name, const std::string& address = "10.0.0.1", bool spoke = false) {
    auto a = slots_->Admit(address, spoke);
    if (!a.slot) return false;
    a.slot->Bind([this, name](std::function<void()> closed) {
      evicted_.push_back(name);
      if (closed) closed();
    });
    held_[name] = a.slot;
    return true;
  }
  void Requested(const std::string& name) { held_.at(name)->Requested(); }
  void Welcomed(const std::string& name) { held_.at(name)->Welcomed(); }
  void Close(const std::string& name) { held_.erase(name); }

  // Names evicted since the last call.
  std::vector<std::string> Evicted() { return std::exchange(evicted_, {}); }
  ConnectionSlots& slots() { return *slots_; }

 private:
  std::shared_ptr<ConnectionSlots> slots_;
  std::map<std::string, std::shared_ptr<ConnectionSlot>> held_;
  std::vector<std::string> evicted_;
};

// Full slots: a connection that sent nothing goes first, then one that sent
// its request, oldest first; a welcomed player never; with only players, the
// newcomer is refused.
TEST(ConnectionSlotsTest, FullSlotsEvictTheOldestBeforeItsHello) {
  Slots s(4, 0);
  for (const char* n : {"requested", "player", "idle-old", "idle-new"}) ASSERT_TRUE(s.Open(n));
  s.Requested("requested");
  s.Welcomed("player");
  struct Step {
    const char* open;
    std::vector<std::string> evicted;
  };
  const Step steps[] = {
      {"a", {"idle-old"}}, {"b", {"idle-new"}}, {"c", {"a"}}, {"d", {"b"}}, {"e", {"c"}},
  };
  for (const auto& step : steps) {
    ASSERT_TRUE(s.Open(step.open)) << step.open;
    EXPECT_EQ(s.Evicted(), step.evicted) << step.open;
  }
  // The idle ones all requested: the oldest requested goes.
  s.Requested("d");
  s.Requested("e");
  ASSERT_TRUE(s.Open("f"));
  EXPECT_EQ(s.Evicted(), std::vector<std::string>{"requested"});
  for (const char* n : {"d", "e", "f"}) s.Welcomed(n);
  EXPECT_FALSE(s.Open("g"));
  EXPECT_TRUE(s.Evicted().empty());
  EXPECT_EQ(s.slots().Live(), 4);
  // A player who leaves frees a slot at once.
  s.Close("player");
  EXPECT_EQ(s.slots().Live(), 3);
  EXPECT_TRUE(s.Open("g"));
  EXPECT_TRUE(s.Evicted().empty());
}

// One address over its limit pushes out its own oldest pending connection
// (one that sent nothing before one whose request was waiting when it was
// accepted), never another address's nor its own players; 0 is no limit.
TEST(ConnectionSlotsTest, AnAddressOverItsLimitEvictsItsOwnOldest) {
  Slots s(100, 3);
  ASSERT_TRUE(s.Open("other", "10.0.0.2"));
  ASSERT_TRUE(s.Open("honest", "10.0.0.1", true));
  for (const char* n : {"flood1", "flood2"}) ASSERT_TRUE(s.Open(n));
  ASSERT_TRUE(s.Open("flood3"));
  EXPECT_EQ(s.Evicted(), std::vector<std::string>{"flood1"});
  ASSERT_TRUE(s.Open("flood4"));
  EXPECT_EQ(s.Evicted(), std::vector<std::string>{"flood2"});
  s.Welcomed("honest");
  EXPECT_EQ(s.slots().PendingOf("10.0.0.1"), 2);
  ASSERT_TRUE(s.Open("flood5"));
  EXPECT_TRUE(s.Evicted().empty());
  ASSERT_TRUE(s.Open("flood6"));
  EXPECT_EQ(s.Evicted(), std::vector<std::string>{"flood3"});
  EXPECT_EQ(s.slots().PendingOf("10.0.0.2"), 1);

  Slots unlimited(100, 0);
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(unlimited.Open("c" + std::to_string(i)));
  EXPECT_TRUE(unlimited.Evicted().empty());
}

// Out of descriptors: the oldest pending connection is evicted and `closed`
// tells when to accept again; with none pending nothing happens. A
// connection evicted before it bound its evictor is evicted when it does.
TEST(ConnectionSlotsTest, EvictOldestAndEvictionBeforeBind) {
  Slots s(10, 0);
  ASSERT_TRUE(s.Open("player"));
  s.Welcomed("player");
  bool closed = false;
  EXPECT_FALSE(s.slots().EvictOldest([&] { closed = true; }));
  EXPECT_FALSE(closed);
  ASSERT_TRUE(s.Open("idle"));
  EXPECT_TRUE(s.slots().EvictOldest([&] { closed = true; }));
  EXPECT_TRUE(closed);
  EXPECT_EQ(s.Evicted(), std::vector<std::string>{"idle"});

  auto unbound = s.slots().Admit("10.0.0.9", false);
  ASSERT_TRUE(unbound.slot);
  closed = false;
  EXPECT_TRUE(s.slots().EvictOldest([&] { closed = true; }));
  EXPECT_EQ(s.slots().Live(), 1);
  bool evicted = false;
  unbound.slot->Bind([&](std::function<void()> then) {
    evicted = true;
    then();
  });
  EXPECT_TRUE(evicted);
  EXPECT_TRUE(closed);
  unbound.slot.reset();
  EXPECT_EQ(s.slots().Live(), 1);
}

}  // namespace
}  // namespace strelvane::server
