// GmMapHelpersTest.cpp: the port list by unlocks, flag 11 and the observer; the faction of a mission of
// world 2; the travel flags by type, lock, position, successor and the active quest.
#include "Vq/Ui/Game/Map/GmMapHelpers.h"

#include "Base/Rtl/Log.h"
#include "Vq/Ui/Game/Map/Tests/GmMapTestWorld.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Error lines logged while it lives.
struct GmMapErrorCapture {
    std::vector<std::string> lines;
    // The log handler is a plain function with no argument for its owner, so it finds the capture
    // through this static pointer. One capture can be active at a time; a second would take the
    // first one's place.
    static GmMapErrorCapture*& Current() {
        static GmMapErrorCapture* capture = nullptr;
        return capture;
    }
    static unsigned Handler(unsigned severity, const wchar* text) {
        if (Current() && severity == LOG_ERROR) {
            std::string line;
            // Each wide character is cut to a char, which keeps ASCII text readable and is enough
            // to search for a function name.
            for (; *text; ++text) line += (char)*text;
            Current()->lines.push_back(line);
        }
        return 0;
    }
    GmMapErrorCapture() {
        Current() = this;
        LogAddHandler(Handler);
    }
    ~GmMapErrorCapture() {
        // The handler is removed before the pointer is cleared, the reverse of the constructor, so
        // it is not registered without a capture to write to.
        LogRemoveHandler(Handler);
        Current() = nullptr;
    }
};

std::vector<uint32_t> Ports(uint32_t world) {
    GmMapPortList list;
    GmMapGetPortList(world, &list);
    // Copies just the filled part of the list, so a comparison checks both its length and its
    // order.
    return std::vector<uint32_t>(list.missions, list.missions + list.count);
}

class GmMapHelpersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Chapter ports 100..105 in worlds 0..5 (chapter 4 has none); mission 857 lies in world 1.
        for (uint32_t c = 0; c < CHAPTERS; ++c)
            if (c != 4) {
                m_world->chapters[c].firstMission = 100 + c;
                m_world->Place(100 + c, c, 10, 10);
            }
        m_world->Place(GM_MAP_PORT_EXTRA, 1, 10, 10);
    }
    std::unique_ptr<GmMapTestWorld> m_world = std::make_unique<GmMapTestWorld>();
};

TEST_F(GmMapHelpersTest, PortList) {
    struct Case {
        const char* name;
        uint32_t observer, flag11, world;
        std::vector<uint32_t> unlocked, expected;
    };
    // Unlocked ports run from the highest chapter down to 1, then chapter 0's port closes the
    // list, locked or not. With 100, 101, 103 and 105 unlocked this gives 105, 103, 101, 100.
    // Chapter 0 alone leaves the list empty, and 857 follows 100 only if 101, the port of its own
    // world, is listed too.
    const std::vector<Case> cases = {
        {"observer", 1, 0, 0, {100, 101, 102}, {}},
        {"chapter 0 alone", 0, 0, 0, {100}, {}},
        {"chapters down to 1, then 0", 0, 0, 0, {100, 101, 103, 105}, {105, 103, 101, 100}},
        {"chapter 0 locked still ends the list", 0, 0, 0, {102}, {102, 100}},
        {"857 beside a port of its world", 0, 0, 0, {101, GM_MAP_PORT_EXTRA}, {101, 100, GM_MAP_PORT_EXTRA}},
        {"857 without a port of its world", 0, 0, 0, {102, GM_MAP_PORT_EXTRA}, {102, 100}},
        {"857 locked", 0, 0, 0, {101}, {101, 100}},
        {"flag 11: chapter 0's port", 0, 1, 2, {}, {100}},
        {"flag 11 from world 3: none", 0, 1, 3, {101}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_world->observer = c.observer;
        m_world->flag11 = c.flag11;
        // The rows share one world, so the unlocks of the row before must go first.
        m_world->unlocked.Clear();
        for (uint32_t m : c.unlocked) m_world->Unlock(m);
        EXPECT_EQ(Ports(c.world), c.expected);
    }
}

TEST_F(GmMapHelpersTest, MissionFaction) {
    m_world->Place(1, 2, 5, 5).value44 = 0;
    m_world->Place(2, 2, 5, 5).value44 = 1;
    m_world->Place(3, 2, 5, 5).guildMap = 0; // contested without a threshold
    // The threshold is compared with the balance: 6 is below 7 and gives faction 1, while 7 itself
    // and 200 give faction 0.
    m_world->Place(4, 2, 5, 5).guildMap = 7;
    m_world->Place(5, 1, 5, 5).value44 = 0; // another world
    struct Case {
        uint32_t mission, balance, faction;
    };
    // Faction 4 stands for no holder: mission 3 has no threshold, mission 5 lies in another world
    // and MISSIONS is no mission.
    const Case cases[] = {
        {1, 0, 0}, {2, 0, 1},   {3, 0, 4}, {3, 99, 4},       {4, 6, 1},
        {4, 7, 0}, {4, 200, 0}, {5, 0, 4}, {MISSIONS, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mission) + " balance " + std::to_string(c.balance));
        m_world->balance = c.balance;
        EXPECT_EQ(GmMapGetMissionFaction(c.mission), c.faction);
    }
    // The tint is the faction plus one.
    EXPECT_EQ(GmMapFactionToTint(0), 1u);
    EXPECT_EQ(GmMapFactionToTint(1), 2u);
    EXPECT_EQ(GmMapFactionToTint(4), 5u);
}

TEST_F(GmMapHelpersTest, TravelFlags) {
    struct Case {
        const char* name;
        uint32_t type, flags, x, y;
        bool unlocked, quest;
        uint32_t expected, locked;
    };
    // In the low half, 1 means clickable, 2 named and 4 shown, so an open town has 1 + 2 + 4 = 7.
    // The high half is 1 for a locked mission. Being the active quest's map brings back only the 4
    // of a locked one, and type 2 is shown even without a position.
    const Case cases[] = {
        {"open town", 0, 0, 10, 10, true, false, 7, 0},
        {"type 14: never a tag", 14, 0, 10, 10, true, true, 0, 0},
        {"type 2: shown, not named or clicked", 2, 0, 0, 0, true, false, 4, 0},
        {"type 17: named, not clicked or shown", 17, 0, 10, 10, true, false, 2, 0},
        {"locked", 0, 0, 10, 10, false, false, 0, 1},
        {"locked but the active quest's map", 0, 0, 10, 10, false, true, 4, 1},
        {"open by flag 0x10000", 0, 0x10000, 10, 10, false, false, 7, 0},
        {"hidden by flag 0x20", 0, 0x20, 10, 10, true, false, 0, 0},
        {"without a position", 0, 0, 0, 0, true, false, 0, 0},
        {"a position of y alone is one", 0, 0, 0, 3, true, false, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConstMissionClientData& m = m_world->missions[20];
        m = {};
        m.type = c.type;
        m.flags = c.flags;
        m.mapX = c.x;
        m.mapY = c.y;
        // Clearing the record leaves 0 here, which is a mission number; MISSIONS is the mark for
        // no successor.
        m.successor = MISSIONS;
        m_world->unlocked.Clear();
        if (c.unlocked) m_world->Unlock(20);
        m_world->activeQuestMap = c.quest ? 20 : MISSIONS;
        const uint64_t flags = GmMapGetTravelFlags(20);
        EXPECT_EQ((uint32_t)flags, c.expected);
        EXPECT_EQ((uint32_t)(flags >> 32), c.locked);
    }
}

TEST_F(GmMapHelpersTest, TravelFlagsOfASuccessor) {
    ConstMissionClientData& stand = m_world->missions[30];
    // With this flag the answer comes from mission 31. Mission 30 itself has no position and is
    // not unlocked, yet the result is 7.
    stand.flags = CONST_MISSION_FLAG_SUCCESSOR;
    stand.successor = 31;
    m_world->missions[31].mapX = 4;
    m_world->missions[31].flags = 0x10000;
    EXPECT_EQ((uint32_t)GmMapGetTravelFlags(30), 7u); // the successor's own flags
    m_world->missions[31].type = 14;
    EXPECT_EQ((uint32_t)GmMapGetTravelFlags(30), 0u);

    // Capturing starts after the valid calls, so the single line expected below belongs to the
    // call with the missing successor.
    GmMapErrorCapture errors;
    stand.successor = MISSIONS;
    // Compared without a cast: the failure returns 0 in both halves, so the mission is not
    // reported as locked either.
    EXPECT_EQ(GmMapGetTravelFlags(30), 0u);
    ASSERT_EQ(errors.lines.size(), 1u);
    EXPECT_NE(errors.lines[0].find("GmMapGetTravelFlags"), std::string::npos);
}

} // namespace
