// MissionCliClockTest.cpp: the mission clock on the fake clock across the millisecond wrap, the notices built
// piece by piece or chosen by a match event, the environment's fades and fireworks over a loaded map, and the
// values passed on to the interface.
#include "Vq/Mission/Cli/MissionCliClock.h"
#include "Base/Rtl/Time.h"
#include "Engine/Map/Map.h"
#include "Engine/Text/Text.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Mission/Cli/MissionCliMatch.h"
#include "Vq/Mission/Cli/MissionCliModules.h"
#include "Vq/Mission/Cli/Tests/MissionCliTestContext.h"
#include "Vq/Net/Cli/Gc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// Drives the mission client with server messages built byte by byte and checks what comes out: the
// clock's reading, the messages to the interface and the logged errors. The table here registers
// the interface messages to record and how many words of each to keep. Payloads that hold text go
// through a hook, which copies them into the fixture's vectors. A test therefore sends, moves the
// fake time if it needs to, then compares the recorded words, the copied texts and the error
// counts. The notice tests add parties, teams and mission types on top, and run a table of events
// through one checking method.
const bool g_missionClockTestUi = MissionTestUiRegister({
    {UI_MSG_CLOCK_REMOVED, 0},
    {UI_MSG_CLOCK_CHANGED, 2},
    {UI_MSG_NOTICE, 0}, // kept as ClockTestNotice
    {UI_MSG_GAME_0A2, 0},
    {UI_MSG_NOTICE_TEXT, 0},
    {UI_MSG_CHAR_CREATE_READY, 0},
    {UI_MSG_CHAR_CREATE_DATA, 0},
    {UI_MSG_MISSION_097, 1},
    {UI_MSG_MISSION_099, 1},
    {UI_MSG_MISSION_09A, 2},
    {UI_MSG_SEND_CHAR_SUMMARY, 3},
});

// A notice (or a text message) as the HUD saw it.
struct ClockTestNotice {
    std::u16string text;
    // Empty when the message's second text pointer is null, so a missing second line can be told
    // from an empty one.
    std::optional<std::u16string> text2;
    uint32_t zero;
    float value;
    uint32_t color;
};

// Team tokens as the server sends them. A match event names a team by its token, and the party
// messages tie parties and colours to that token.
constexpr uint32_t CLOCK_TEST_TEAM_OWN = 0x0A0A;
constexpr uint32_t CLOCK_TEST_TEAM_OTHER = 0x0B0B;
constexpr uint32_t CLOCK_TEST_OWN_PARTY = 3;
constexpr uint32_t CLOCK_TEST_OWN_COLOR = 2;
constexpr uint32_t CLOCK_TEST_OTHER_COLOR = 4;

class MissionClockTest : public MissionCliTestContext {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MissionCliTestContext::SetUp());
        // The hook copies the texts while the message is being delivered, so the checks made after
        // the send don't depend on the sender's buffers. It is set after the base SetUp has
        // succeeded.
        g_missionTestUiHook = [this](unsigned id, uintptr_t msg) {
            if (id == UI_MSG_NOTICE) {
                const auto* r = (const MissionUiNotice*)msg;
                m_notices.push_back({r->text,
                                     r->text2 ? std::optional<std::u16string>(r->text2) : std::nullopt,
                                     r->zero, r->value, r->color});
            } else if (id == UI_MSG_GAME_0A2 || id == UI_MSG_NOTICE_TEXT) {
                m_texts.push_back(((const MissionUiText*)msg)->text);
            } else if (id == UI_MSG_CLOCK_CHANGED) {
                m_clockTexts.push_back(((const MissionUiClock*)msg)->text);
            } else if (id == UI_MSG_CHAR_CREATE_DATA) {
                const auto* r = (const MissionUiCharCreate*)msg;
                // Flattens the whole message into one byte string, so that a single comparison
                // covers it: the raw id, the name's UTF-16 bytes, value and count in decimal, then
                // the summary bytes.
                m_created.assign((const char*)r->id, sizeof(r->id));
                // Two bytes for each UTF-16 unit, without the terminator: "Newcomer" gives 16
                // bytes.
                m_created += std::string((const char*)r->name, 2 * std::u16string(r->name).size());
                m_created += std::to_string(r->value) + "/" + std::to_string(r->count) + "/";
                m_created.append((const char*)r->summary, r->count);
            }
        };
    }
    void TearDown() override {
        // The hooks are global, so one left set here would still be in force for the next test.
        g_missionCliModuleHooks = {};
        MapUnload();
        MissionCliTestContext::TearDown();
    }

    // The ASSERT leaves only this helper: a failed send marks the test as failed, but the test's
    // next lines still run.
    void Send(const std::string& wire) { ASSERT_EQ(ServerSends(wire), 1); }
    static size_t UiCount(unsigned id) { return Messages(id).size(); }
    static std::string ClockCreate(const std::u16string& text, uint32_t flags, uint32_t elapsed,
                                   uint32_t limit) {
        // Bit 0 of flags comes back as the first word of UI_MSG_CLOCK_CHANGED: 0x3 gives {1, 1}
        // and 0x2 gives {0, 1}. With a limit, the tests expect the time left; with a limit of 0,
        // the time run.
        return MsgTestWire(MISSION_SRV_CLOCK_CREATE).Text(text).U8(flags).U32(elapsed).U32(limit);
    }
    static std::string ClockMs(uint16_t id, uint32_t ms) { return MsgTestWire(id).U32(ms); }
    static uint32_t Clock() {
        // A start value no test expects, so a call that reports success without writing the time
        // shows up.
        uint32_t ms = 0xDEAD;
        EXPECT_EQ(MissionCliGetClock(&ms), 1u);
        return ms;
    }
    static std::string Append(const std::u16string& text) {
        return MsgTestWire(MISSION_SRV_NOTICE_APPEND).Text(text);
    }
    static std::string Event(uint32_t event, uint32_t token) {
        return MsgTestWire(MISSION_SRV_MATCH_NOTICE).U8(event).U32(token);
    }
    static std::string Party(uint32_t party, uint32_t token, uint32_t color) {
        // Puts a party on the team with this token and gives it a colour. The name "P" isn't
        // checked by the tests.
        return MsgTestWire(MISSION_SRV_TEAM_PARTY).U16(party).U32(token).U8(0).U8(color).U8(0).Text(u"P");
    }

    std::vector<ClockTestNotice> m_notices;
    std::vector<std::u16string> m_texts;
    std::vector<std::u16string> m_clockTexts;
    std::string m_created;
};

// ---- The clock

TEST_F(MissionClockTest, ACountingUpClockRunsOnAcrossTheWrap) {
    uint32_t ms = 0xDEAD;
    // With no clock the call returns 0 and still writes 0 over the caller's value, so the caller
    // never reads a stale time.
    EXPECT_EQ(MissionCliGetClock(&ms), 0u);
    EXPECT_EQ(ms, 0u);
    Send(ClockCreate(u"Time", 0x3, 5000, 0));
    EXPECT_EQ(Clock(), 5000u);
    const std::vector<MissionTestMsg> changed = Messages(UI_MSG_CLOCK_CHANGED);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].words, (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(m_clockTexts, (std::vector<std::u16string>{u"Time"}));
    TimeAdvance(40000); // past the wrap
    // 5000 ms already run at creation plus 40000 ms since. The difference between the two ticks
    // has to be taken in unsigned arithmetic to come out right across the wrap.
    EXPECT_EQ(Clock(), 45000u);
}

TEST_F(MissionClockTest, ACountingDownClockStopsAtZero) {
    // 5000 of 10000 ms have run, so 5000 are left; after 3000 more the clock reads 2000, and after
    // another 2000 it reads 0.
    Send(ClockCreate(u"", 0x2, 5000, 10000));
    EXPECT_EQ(Messages(UI_MSG_CLOCK_CHANGED)[0].words, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(Clock(), 5000u);
    TimeAdvance(3000);
    EXPECT_EQ(Clock(), 2000u);
    TimeAdvance(2000);
    EXPECT_EQ(Clock(), 0u);
    // Now 35000 ms past the start with only 5000 left then: a plain unsigned subtraction would
    // wrap to a huge number, so the reading has to be held at 0.
    TimeAdvance(30000);
    EXPECT_EQ(Clock(), 0u);
}

TEST_F(MissionClockTest, CorrectionsOnlyEverTakeTimeOffARunningClock) {
    Send(ClockCreate(u"", 0, 5000, 0));
    TimeAdvance(1000);
    // Drops the message from the creation, so that the check for silence below sees only what the
    // correction causes.
    AllMessages().clear();
    // The server says more time has run than the clock shows: nothing changes.
    Send(ClockMs(MISSION_SRV_CLOCK_ELAPSED, 9000));
    EXPECT_EQ(Clock(), 6000u);
    EXPECT_TRUE(AllMessages().empty());
    // Less: the clock takes it.
    Send(ClockMs(MISSION_SRV_CLOCK_ELAPSED, 4000));
    // 4000 is below the 6000 on show, so it is taken and the interface is told once.
    EXPECT_EQ(Clock(), 4000u);
    EXPECT_EQ(UiCount(UI_MSG_CLOCK_CHANGED), 1u);

    // Stopped: the time stands, silently; a correction then replaces it when different.
    Send(ClockMs(MISSION_SRV_CLOCK_STOP, 7000));
    EXPECT_EQ(UiCount(UI_MSG_CLOCK_CHANGED), 1u);
    TimeAdvance(5000);
    // The stop takes its own time even though 7000 is above the 4000 on show, and the 5000 ms that
    // pass afterwards add nothing.
    EXPECT_EQ(Clock(), 7000u);
    Send(ClockMs(MISSION_SRV_CLOCK_ELAPSED, 7000));
    EXPECT_EQ(UiCount(UI_MSG_CLOCK_CHANGED), 1u);
    // The same 9000 that a running clock ignored is taken here, because a stopped clock accepts a
    // larger time too.
    Send(ClockMs(MISSION_SRV_CLOCK_ELAPSED, 9000));
    EXPECT_EQ(Clock(), 9000u);
    EXPECT_EQ(UiCount(UI_MSG_CLOCK_CHANGED), 2u);
}

TEST_F(MissionClockTest, TextFlagReplacementAndRemoval) {
    // Without a clock the clock's messages do nothing.
    for (const std::string& wire : {ClockMs(MISSION_SRV_CLOCK_ELAPSED, 1), ClockMs(MISSION_SRV_CLOCK_STOP, 1),
                                    MsgTestWire(MISSION_SRV_CLOCK_TEXT).Text(u"x").U8(1).Str(),
                                    MsgTestWire(MISSION_SRV_CLOCK_REMOVE).Str()})
        Send(wire);
    EXPECT_TRUE(AllMessages().empty());

    Send(ClockCreate(u"One", 0x2, 0, 0));
    // The byte after the text replaces the clock's first flag: the clock was created with it
    // clear, 1 sets it and 0 clears it again.
    Send(MsgTestWire(MISSION_SRV_CLOCK_TEXT).Text(u"Two").U8(1));
    EXPECT_EQ(Messages(UI_MSG_CLOCK_CHANGED).back().words, (std::vector<uint32_t>{1, 1}));
    Send(MsgTestWire(MISSION_SRV_CLOCK_TEXT).Text(u"Three").U8(0));
    EXPECT_EQ(Messages(UI_MSG_CLOCK_CHANGED).back().words, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(m_clockTexts, (std::vector<std::u16string>{u"One", u"Two", u"Three"}));

    // A new clock replaces the old: removed first, then the new one.
    AllMessages().clear();
    Send(ClockCreate(u"Four", 0, 100, 0));
    ASSERT_EQ(AllMessages().size(), 2u);
    EXPECT_EQ(AllMessages()[0].id, UI_MSG_CLOCK_REMOVED);
    EXPECT_EQ(AllMessages()[1].id, UI_MSG_CLOCK_CHANGED);
    EXPECT_EQ(Clock(), 100u);

    Send(MsgTestWire(MISSION_SRV_CLOCK_REMOVE));
    // One removal came from the replacement by "Four", the other from this message.
    EXPECT_EQ(UiCount(UI_MSG_CLOCK_REMOVED), 2u);
    uint32_t ms = 1;
    EXPECT_EQ(MissionCliGetClock(&ms), 0u);
    EXPECT_EQ(ms, 0u);

    // The reset frees a clock without a word.
    Send(ClockCreate(u"Five", 0, 0, 0));
    // Cleared after the creation, so that anything found below can only come from the reset.
    AllMessages().clear();
    MissionCliResetState();
    EXPECT_EQ(MissionCliGetClock(&ms), 0u);
    EXPECT_TRUE(AllMessages().empty());
}

// ---- Notices

TEST_F(MissionClockTest, PiecesMakeOneNoticeAndTheBuilderEmpties) {
    Send(Append(u"abc"));
    Send(Append(u"def"));
    // Pieces only collect; nothing is shown until the end message arrives.
    EXPECT_TRUE(m_notices.empty());
    Send(MsgTestWire(MISSION_SRV_NOTICE_END).U8(0));
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0].text, u"abcdef");
    EXPECT_FALSE(m_notices[0].text2);
    EXPECT_EQ(m_notices[0].zero, 0u);
    EXPECT_EQ(m_notices[0].value, -1.0f);
    // The end message's byte picks the colour: 0 gives red here, and 7 gives green below.
    EXPECT_EQ(m_notices[0].color, MISSION_NOTICE_RED);
    Send(Append(u"g"));
    Send(MsgTestWire(MISSION_SRV_NOTICE_END).U8(7));
    ASSERT_EQ(m_notices.size(), 2u);
    // "g" alone, not "abcdefg": ending a notice also empties the builder.
    EXPECT_EQ(m_notices[1].text, u"g");
    EXPECT_EQ(m_notices[1].color, MISSION_NOTICE_GREEN);
    // 379 shows the built text through the game windows' message; 412 its own text.
    Send(Append(u"hij"));
    Send(MsgTestWire(MISSION_SRV_NOTICE_SHOW));
    Send(MsgTestWire(MISSION_SRV_STATE_TEXT).Text(u"state"));
    EXPECT_EQ(m_texts, (std::vector<std::u16string>{u"hij", u"state"}));
    // The first show emptied the builder, so a second one passes on an empty text instead of being
    // dropped.
    Send(MsgTestWire(MISSION_SRV_NOTICE_SHOW));
    EXPECT_EQ(m_texts.back(), u"");
    // The reset empties the builder.
    Send(Append(u"lost"));
    MissionCliResetState();
    Send(MsgTestWire(MISSION_SRV_NOTICE_END).U8(1));
    // The end message still makes a notice when nothing has been collected, with an empty text and
    // no trace of "lost".
    EXPECT_EQ(m_notices.back().text, u"");
    EXPECT_EQ(m_notices.size(), 3u);
}

TEST_F(MissionClockTest, TheBuilderStopsAtItsBound) {
    const std::u16string piece(64, u'x');
    // Fills the builder to exactly its bound, which must still pass without an error.
    for (unsigned i = 0; i < MISSION_NOTICE_CHARS_MAX / piece.size(); ++i) Send(Append(piece));
    EXPECT_TRUE(g_missionTestErrors.empty());
    Send(Append(u"y"));
    EXPECT_EQ(MissionTestErrorCount("MissionCliRecvNoticeAppend"), 1u);
    Send(MsgTestWire(MISSION_SRV_NOTICE_END).U8(1));
    ASSERT_EQ(m_notices.size(), 1u);
    // The piece that didn't fit was refused and logged, while the text built before it stayed
    // whole and could still be shown.
    EXPECT_EQ(m_notices[0].text, std::u16string(MISSION_NOTICE_CHARS_MAX, u'x'));
}

// The match notices by event for the player's own team, another team, and an observer watching another team
// (own party 3 on team CLOCK_TEST_TEAM_OWN, colour 2; party 5 on CLOCK_TEST_TEAM_OTHER, colour 4).
enum ClockTestColor : uint32_t { CLOCK_TEST_GREEN = 1, CLOCK_TEST_RED, CLOCK_TEST_WHITE, CLOCK_TEST_LIGHT };
// What one viewer should see for an event. The colour is a local number that Expect turns into the
// real one, since the light colour depends on the team.
struct ClockTestSide {
    uint32_t text; // 0: no notice
    bool team;     // the team's name is its parameter
    ClockTestColor color;
};
struct ClockTestEventCase {
    uint32_t event;
    ClockTestSide own, other, observer;
    int second; // 0 none, 2653, or -1: the match line with the own side's notice
};
// Text 0 makes Expect return before it looks at the colour, so the green here is only a filler.
constexpr ClockTestSide CLOCK_TEST_NONE = {0, false, CLOCK_TEST_GREEN};
// Sides are in the order own, other, observer. Event 4, for example, shows the own side text 2636
// in green, the other side 2638 with the team's name in red, and an observer the same 2638 in the
// team's light colour. Events 13, 18 and 255 show nothing to anyone.
const ClockTestEventCase s_clockTestEvents[] = {
    {0, {2628, false, CLOCK_TEST_RED}, CLOCK_TEST_NONE, CLOCK_TEST_NONE, 0},
    {1, {2629, false, CLOCK_TEST_RED}, CLOCK_TEST_NONE, CLOCK_TEST_NONE, 0},
    {2, {2630, false, CLOCK_TEST_GREEN}, {2631, false, CLOCK_TEST_RED}, {2632, true, CLOCK_TEST_LIGHT}, 0},
    {3, {37712, false, CLOCK_TEST_GREEN}, {54519, false, CLOCK_TEST_RED}, {54520, true, CLOCK_TEST_LIGHT}, 0},
    {4, {2636, false, CLOCK_TEST_GREEN}, {2638, true, CLOCK_TEST_RED}, {2638, true, CLOCK_TEST_LIGHT}, 0},
    {5, {2633, false, CLOCK_TEST_GREEN}, {2634, false, CLOCK_TEST_RED}, {2635, true, CLOCK_TEST_LIGHT}, 0},
    {6, {2639, false, CLOCK_TEST_RED}, CLOCK_TEST_NONE, {2640, true, CLOCK_TEST_LIGHT}, 0},
    {7, {2641, false, CLOCK_TEST_WHITE}, {2641, false, CLOCK_TEST_WHITE}, {2641, false, CLOCK_TEST_WHITE}, 0},
    {8, {2642, false, CLOCK_TEST_WHITE}, {2642, false, CLOCK_TEST_WHITE}, {2642, false, CLOCK_TEST_WHITE}, 0},
    {9, {2643, false, CLOCK_TEST_GREEN}, {2644, false, CLOCK_TEST_RED}, {2645, true, CLOCK_TEST_LIGHT}, 0},
    {10,
     {28139, false, CLOCK_TEST_GREEN},
     {28139, false, CLOCK_TEST_RED},
     {28139, false, CLOCK_TEST_LIGHT},
     0},
    {11,
     {54746, false, CLOCK_TEST_RED},
     {54745, false, CLOCK_TEST_GREEN},
     {54747, true, CLOCK_TEST_WHITE},
     0},
    {12,
     {58608, false, CLOCK_TEST_RED},
     {58608, false, CLOCK_TEST_GREEN},
     {58608, false, CLOCK_TEST_WHITE},
     0},
    {13, CLOCK_TEST_NONE, CLOCK_TEST_NONE, CLOCK_TEST_NONE, 0},
    {14,
     {2646, false, CLOCK_TEST_WHITE},
     {2646, false, CLOCK_TEST_WHITE},
     {2646, false, CLOCK_TEST_WHITE},
     2653},
    {15,
     {2647, false, CLOCK_TEST_WHITE},
     {2647, false, CLOCK_TEST_WHITE},
     {2647, false, CLOCK_TEST_WHITE},
     0},
    {16, {2648, false, CLOCK_TEST_GREEN}, CLOCK_TEST_NONE, {2649, true, CLOCK_TEST_LIGHT}, -1},
    {17, {2650, false, CLOCK_TEST_GREEN}, CLOCK_TEST_NONE, {2651, true, CLOCK_TEST_LIGHT}, -1},
    {18, CLOCK_TEST_NONE, CLOCK_TEST_NONE, CLOCK_TEST_NONE, 0},
    {255, CLOCK_TEST_NONE, CLOCK_TEST_NONE, CLOCK_TEST_NONE, 0},
};

class MissionNoticeTest : public MissionClockTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MissionClockTest::SetUp());
        // Supplies missions of the types 0, 3, 16, 1 and 4, which the test of the match line looks
        // up again by type.
        ASSERT_NO_FATAL_FAILURE(MissionTestLoadMissionTypes({{1, 0}, {2, 3}, {3, 16}, {4, 1}, {5, 4}}));
        g_missionCliModuleHooks.partyGetOwnPartyId = [] { return CLOCK_TEST_OWN_PARTY; };
        Send(Party(CLOCK_TEST_OWN_PARTY, CLOCK_TEST_TEAM_OWN, CLOCK_TEST_OWN_COLOR));
        Send(Party(5, CLOCK_TEST_TEAM_OTHER, CLOCK_TEST_OTHER_COLOR));
        // A second party on the other team with a different colour. The expected team colour stays
        // 4, that of party 5, which was sent first.
        Send(Party(6, CLOCK_TEST_TEAM_OTHER, 1));
        // A team whose only party has colour 0, for the cases of a team without a colour.
        Send(Party(7, 0x0C0C, 0));
        // The number expected in the match line, text 2652.
        Send(MsgTestWire(MISSION_SRV_MATCH_VALUE).U32(42));
    }
    void TearDown() override {
        MissionTestLoadMissionTypes({});
        MissionClockTest::TearDown();
    }
    // The notice event shows for token, as the case's side says (second: as the case).
    void Expect(uint32_t event, uint32_t token, const ClockTestSide& side, int second, uint32_t lightOf) {
        // Drops the notices of earlier calls, so that the count below covers this event alone.
        m_notices.clear();
        Send(Event(event, token));
        if (!side.text) {
            EXPECT_TRUE(m_notices.empty());
            return;
        }
        ASSERT_EQ(m_notices.size(), 1u);
        const ClockTestNotice& n = m_notices[0];
        const wchar* teamName = TextGet(lightOf ? ConstColorGetName(lightOf) : 3);
        EXPECT_EQ(n.text,
                  side.team ? TextFormat(side.text, TEXT_PARAM_SEGMENT1, teamName) : TextGet(side.text));
        if (second == 2653)
            EXPECT_EQ(n.text2, std::u16string(TextGet(2653)));
        else if (second == -1)
            EXPECT_EQ(n.text2, std::u16string(TextFormat(2652, TEXT_PARAM_NUM1, 42u)));
        else
            EXPECT_FALSE(n.text2);
        // Indexed by ClockTestColor, whose values start at 1, so entry 0 is only padding.
        // CLOCK_TEST_LIGHT is 4 and picks the last entry.
        const uint32_t colors[] = {0, MISSION_NOTICE_GREEN, MISSION_NOTICE_RED, MISSION_NOTICE_WHITE,
                                   lightOf ? ConstColorGetArgbLight(lightOf) : MISSION_NOTICE_GREEN};
        EXPECT_EQ(n.color, colors[side.color]);
        EXPECT_EQ(n.zero, 0u);
        EXPECT_EQ(n.value, -1.0f);
    }
};

TEST_F(MissionNoticeTest, EachEventForOwnOtherAndObserver) {
    for (const ClockTestEventCase& c : s_clockTestEvents) {
        SCOPED_TRACE(c.event);
        {
            SCOPED_TRACE("own");
            Expect(c.event, CLOCK_TEST_TEAM_OWN, c.own, c.second, CLOCK_TEST_OWN_COLOR);
        }
        {
            SCOPED_TRACE("other");
            // The match line, -1, belongs to the own side only, so it is expected to be missing
            // here. The second text 2653 of event 14 is expected for all sides.
            Expect(c.event, CLOCK_TEST_TEAM_OTHER, c.other, c.second == -1 ? 0 : c.second,
                   CLOCK_TEST_OTHER_COLOR);
        }
    }
    // Set only after the first pass, which needs an ordinary player to tell the own side from the
    // other.
    m_context->playerFlags |= PLAYER_FLAG_OBSERVER;
    for (const ClockTestEventCase& c : s_clockTestEvents) {
        SCOPED_TRACE(c.event);
        SCOPED_TRACE("observer");
        Expect(c.event, CLOCK_TEST_TEAM_OTHER, c.observer, c.second == -1 ? 0 : c.second,
               CLOCK_TEST_OTHER_COLOR);
    }
    // Events without a notice, such as 18 and 255, are passed over without an error line.
    EXPECT_TRUE(g_missionTestErrors.empty());
}

TEST_F(MissionNoticeTest, TokensWithoutATeamOrColourAndAnObserverOnTheOwnTeam) {
    // An unknown token: nothing.
    Expect(2, 0x7777, CLOCK_TEST_NONE, 0, 0);
    // No token: never the own side; the team's name is text 3.
    Expect(2, 0, {2631, false, CLOCK_TEST_RED}, 0, 0);
    // A team without a colour: text 3 as its name.
    Expect(4, 0x0C0C, {2638, true, CLOCK_TEST_RED}, 0, 0);
    m_context->playerFlags |= PLAYER_FLAG_OBSERVER;
    // An observer would get the team's light colour, but there is no team colour to take it from,
    // so green stands in.
    Expect(2, 0, {2632, true, CLOCK_TEST_GREEN}, 0, 0);
    Expect(2, 0x0C0C, {2632, true, CLOCK_TEST_GREEN}, 0, 0);
    // An observer whose own party is on the team: the own texts where the table has them, the team's light.
    Expect(4, CLOCK_TEST_TEAM_OWN, {2636, false, CLOCK_TEST_LIGHT}, 0, CLOCK_TEST_OWN_COLOR);
    // Event 11 mixes the two sides: the observer's text 54747 with the team's name, but the own
    // side's red rather than the light colour.
    Expect(11, CLOCK_TEST_TEAM_OWN, {54747, true, CLOCK_TEST_RED}, 0, CLOCK_TEST_OWN_COLOR);
    Expect(6, CLOCK_TEST_TEAM_OWN, {2640, true, CLOCK_TEST_LIGHT}, 0, CLOCK_TEST_OWN_COLOR);
    // No match line here, although the own party is on the team: watching as an observer is enough
    // to leave it out.
    Expect(16, CLOCK_TEST_TEAM_OWN, {2649, true, CLOCK_TEST_LIGHT}, 0, CLOCK_TEST_OWN_COLOR);
    // Without an own party, nobody is on the own side.
    m_context->playerFlags &= ~PLAYER_FLAG_OBSERVER;
    g_missionCliModuleHooks.partyGetOwnPartyId = nullptr;
    Expect(0, CLOCK_TEST_TEAM_OWN, CLOCK_TEST_NONE, 0, 0);
    // The token still names a known team, so the event is shown as for another team, with 2631 in
    // red.
    Expect(2, CLOCK_TEST_TEAM_OWN, {2631, false, CLOCK_TEST_RED}, 0, 0);
}

TEST_F(MissionNoticeTest, TheMatchLineIsLeftOutOnSomeMissionTypes) {
    struct Case {
        uint32_t type;
        bool line;
    };
    for (const Case& c : {Case{0, false}, Case{3, false}, Case{16, false}, Case{1, true}, Case{4, true}}) {
        uint32_t mission = 0;
        while (mission < MISSIONS && ConstMissionGetClientData(mission).type != c.type) ++mission;
        SCOPED_TRACE(c.type);
        // The search ends at MISSIONS when no mission has the type. Stopping here keeps that
        // number from being used as a mission.
        ASSERT_LT(mission, MISSIONS);
        m_context->mission = mission;
        m_context->map = MISSION_MAP_GAME;
        Expect(17, CLOCK_TEST_TEAM_OWN, {2650, false, CLOCK_TEST_GREEN}, c.line ? -1 : 0,
               CLOCK_TEST_OWN_COLOR);
    }
    // The match value goes with the map state.
    MissionCliResetState();
    // Sent again so that the token names the own team after the reset. The line then shows 0 in
    // place of the 42 from SetUp.
    Send(Party(CLOCK_TEST_OWN_PARTY, CLOCK_TEST_TEAM_OWN, CLOCK_TEST_OWN_COLOR));
    m_notices.clear();
    Send(Event(16, CLOCK_TEST_TEAM_OWN));
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0].text2, std::u16string(TextFormat(2652, TEXT_PARAM_NUM1, 0u)));
}

// ---- Environment, music and what is passed on

TEST_F(MissionClockTest, FadesAndFireworksGoToTheLoadedMap) {
    ::MapLoad(u"(null)", 0, nullptr, nullptr);
    // The fade names the environment to fade to by the message's value.
    Send(MsgTestWire(MISSION_SRV_ENV_FADE).U16(5).U16(77).U32(1500));
    // The loaded map has no environment with this tag, so the error line reveals which field was
    // used: the second one, 77, and not the 5 before it.
    EXPECT_EQ(MissionTestErrorCount("tagged environment 77"), 1u);

    // Modes 0 and 1 start a show (one at a time), 2 stops it, others do nothing.
    Send(MsgTestWire(MISSION_SRV_ENV_EFFECT).U8(1));
    const wchar* const textures[4] = {u"a", u"b", u"c", u"d"};
    // Used as a probe from here on: 0 means a show was already running, 1 means none was and the
    // probe has just started one.
    EXPECT_EQ(MapStartFireworks(textures, nullptr, u"s", 0), 0u); // the message's show runs
    Send(MsgTestWire(MISSION_SRV_ENV_EFFECT).U8(3));
    EXPECT_EQ(MapStartFireworks(textures, nullptr, u"s", 0), 0u);
    Send(MsgTestWire(MISSION_SRV_ENV_EFFECT).U8(2));
    EXPECT_EQ(MapStartFireworks(textures, nullptr, u"s", 0), 1u);
    // Ends the probe's own show, so that mode 3 is tried next with nothing running.
    MapStopFireworks();
    Send(MsgTestWire(MISSION_SRV_ENV_EFFECT).U8(3));
    EXPECT_EQ(MapStartFireworks(textures, nullptr, u"s", 0), 1u);
    // The probe above started a show again. Without this stop, the last check would pass even if
    // mode 0 did nothing.
    Send(MsgTestWire(MISSION_SRV_ENV_EFFECT).U8(2));
    Send(MsgTestWire(MISSION_SRV_ENV_EFFECT).U8(0));
    EXPECT_EQ(MapStartFireworks(textures, nullptr, u"s", 0), 0u);
    EXPECT_EQ(MissionTestErrorCount("MapStartFireworks"), 0u);
}

TEST_F(MissionClockTest, ValuesAndSignalsPassedOn) {
    float fraction = 0;
    uint32_t count = 0;
    uint32_t bits;
    const float sent = 0.25f;
    // The wire takes the float as its four raw bytes. 0.25 has an exact binary form, so it can be
    // compared for equality afterwards.
    memcpy(&bits, &sent, 4);
    Send(MsgTestWire(MISSION_SRV_SERVER_STATS).U32(bits).U32(31));
    GcGetNetStats(&fraction, &count);
    EXPECT_EQ(fraction, 0.25f);
    EXPECT_EQ(count, 31u);

    Send(MsgTestWire(MISSION_SRV_UI_097).U32(0x12345678));
    Send(MsgTestWire(MISSION_SRV_UI_099).U8(9));
    Send(MsgTestWire(MISSION_SRV_UI_09A).U8(2));
    Send(MsgTestWire(MISSION_SRV_UI_09A).U8(1));
    Send(MsgTestWire(MISSION_SRV_MISSION_NOTICE).U16(300).U8(4).U32(0xABCDEF));
    EXPECT_EQ(Messages(UI_MSG_MISSION_097)[0].words, (std::vector<uint32_t>{0x12345678}));
    EXPECT_EQ(Messages(UI_MSG_MISSION_099)[0].words, (std::vector<uint32_t>{9}));
    // The message's byte isn't passed on as it is: 2 arrives as {0, 1} and 1 as {0, 0}.
    EXPECT_EQ(Messages(UI_MSG_MISSION_09A)[0].words, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(Messages(UI_MSG_MISSION_09A)[1].words, (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(Messages(UI_MSG_SEND_CHAR_SUMMARY)[0].words, (std::vector<uint32_t>{300, 4, 0xABCDEF}));

    // 394: the acknowledgement goes out at once, then the interface hears of it.
    Send(MsgTestWire(MISSION_SRV_ACK_REQUEST));
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{MISSION_CLI_ACK}));
    EXPECT_EQ(UiCount(UI_MSG_CHAR_CREATE_READY), 1u);

    // 390, 397 and the music state show nothing; the agent view takes the music state (and refuses one past
    // its states).
    AllMessages().clear();
    Send(MsgTestWire(MISSION_SRV_TAG_RELEASE));
    Send(MsgTestWire(MISSION_SRV_MSG_397).U16(5));
    Send(MsgTestWire(MISSION_SRV_MUSIC_STATE).U16(3));
    EXPECT_TRUE(g_missionTestErrors.empty());
    Send(MsgTestWire(MISSION_SRV_MUSIC_STATE).U16(0xFFFF));
    EXPECT_EQ(MissionTestErrorCount("AvSetMusicState: state 65535"), 1u);
    EXPECT_TRUE(AllMessages().empty());
}

TEST_F(MissionClockTest, ANewCharactersSummaryUpToItsBound) {
    // Builds a message with the id bytes 0x10 to 0x1F, a name, the value 7, and a length followed
    // by that many bytes counting up from 0.
    auto summary = [](uint32_t bytes) {
        MsgTestWire wire(MISSION_SRV_CHAR_SUMMARY);
        for (int i = 0; i < 16; ++i) wire.U8(0x10 + i);
        wire.Text(u"Newcomer").U16(7).U16(bytes);
        for (uint32_t i = 0; i < bytes; ++i) wire.U8(i);
        return wire.Str();
    };
    Send(summary(MISSION_CHAR_CREATE_SUMMARY_MAX));
    ASSERT_EQ(UiCount(UI_MSG_CHAR_CREATE_DATA), 1u);
    std::string expected;
    for (int i = 0; i < 16; ++i) expected.push_back((char)(0x10 + i));
    // The 16 is the name's eight characters at two bytes each; the 64 is the largest summary,
    // written out as the hook prints it.
    expected += std::string((const char*)u"Newcomer", 16) + "7/64/";
    for (uint32_t i = 0; i < MISSION_CHAR_CREATE_SUMMARY_MAX; ++i) expected.push_back((char)i);
    EXPECT_EQ(m_created, expected);
    // One byte more than creation takes: dropped with an Error line.
    Send(summary(MISSION_CHAR_CREATE_SUMMARY_MAX + 1));
    // Still the one from the first send: a summary that is too long is dropped whole, not cut to
    // the bound.
    EXPECT_EQ(UiCount(UI_MSG_CHAR_CREATE_DATA), 1u);
    EXPECT_EQ(MissionTestErrorCount("MissionCliRecvCharSummary"), 1u);
}

} // namespace
