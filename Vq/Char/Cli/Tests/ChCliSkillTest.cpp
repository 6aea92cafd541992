// ChCliSkillTest.cpp: the skill bars and the known skills: a reloaded bar keeping each skill's recharge and
// adrenaline, the player's edits and the messages they send, adrenaline spent, gained and shown, recharges
// on the context clock, pending skills counted, copy transfers renumbering the bar, the known skills and
// copies, and the server input that would break the store logged and dropped with the state unchanged.
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Char/Cli/Tests/ChCliTestObject.h"

#include "Base/Rtl/Time.h"
#include "Vq/AgentView/AvChar.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/Char/CharMsgUi.h"
#include "Vq/Const/ConstSkill.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The registration runs while the program's statics are set up, and the bool exists to give it a
// place. Each w stands for one recorded word, so a layout must be as long as the word lists the
// tests compare: a recharge has five, and the known bits have none.
const bool s_chSkillLayouts = ChCliTestUiRegister({
    {CHAR_UI_SKILL_KNOWN, "www"},
    {CHAR_UI_SKILL_ADRENALINE_GAIN, "ww"},
    {CHAR_UI_SKILL_ADRENALINE, "w"},
    {CHAR_UI_SKILL_DISABLED, "www"},
    {CHAR_UI_SKILL_PENDING, "wwww"},
    {CHAR_UI_SKILL_ACTIVE, "wwww"},
    {CHAR_UI_SKILL_RECHARGE, "wwwww"},
    {CHAR_UI_SKILL_BAR, "w"},
    {CHAR_UI_SKILL_KNOWN_BITS, ""},
    {CHAR_UI_SKILL_COPY_LOST, "www"},
});

// An agent id. The bars are kept by agent id, so most tests use it without adding any character to
// the world.
constexpr uint32_t CH_SKILL_HERO = 30;
// Skills of the test with an adrenaline limit (the others have none).
constexpr uint32_t CH_SKILL_ADR_A = 101, CH_SKILL_ADR_B = 102;
// Two bytes wide, since exactly two bytes are copied into the record. The value is also the cap
// that the gain test runs into.
constexpr uint16_t CH_SKILL_ADR_LIMIT = 25;
constexpr unsigned CH_SKILL_ADRENALINE_OFFSET = 54; // in a skill record: after ten words, 4 bytes, 4, 7 bytes
// In a skill record: the chapter is the third word, the profession the byte after ten words.
constexpr unsigned CH_SKILL_CHAPTER_OFFSET = 8, CH_SKILL_PROFESSION_OFFSET = 40;
// Skills the test places in chapter 2 with profession 3 (the last skill of the table among them) or 4; every
// other skill stays in chapter 0 with profession 0.
constexpr uint32_t CH_SKILL_FIND_3[] = {5, 7, SKILLS - 1}, CH_SKILL_FIND_4 = 9;

// Messages are recorded as 32-bit words, so a float argument is compared by its bit pattern.
// Copying the bytes avoids a numeric conversion, which would turn 2.0f into the integer 2.
uint32_t ChSkillFloatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

// The skill tables from their placeholder rows, the test's adrenaline skills patched in when asked.
void ChSkillLoadTables(bool patched) {
    // The tables are all read before any is committed, so a failed read leaves the set in use as
    // it was. With patched false the same path puts back the plain placeholder rows.
    const ConstTableList list = ConstSkillTables();
    for (unsigned n = 0; n < list.count; ++n) {
        TArray<uint8_t> bytes;
        ConstWriter writer(&bytes);
        list.tables[n].writePlaceholder(writer);
        if (n == 0 && patched)
            for (uint32_t skill : {CH_SKILL_ADR_A, CH_SKILL_ADR_B})
                memcpy(bytes.Ptr() + skill * list.tables[n].recordBytes + CH_SKILL_ADRENALINE_OFFSET,
                       &CH_SKILL_ADR_LIMIT, 2);
        if (n == 0 && patched) {
            const uint32_t chapter = 2;
            for (uint32_t skill :
                 {CH_SKILL_FIND_3[0], CH_SKILL_FIND_3[1], CH_SKILL_FIND_3[2], CH_SKILL_FIND_4}) {
                uint8_t* row = bytes.Ptr() + skill * list.tables[n].recordBytes;
                memcpy(row + CH_SKILL_CHAPTER_OFFSET, &chapter, 4);
                // The profession is a single byte, unlike the four-byte chapter. Skill 9 gets 4
                // and the other three get 3, so one chapter holds two professions and a search has
                // to match both values.
                row[CH_SKILL_PROFESSION_OFFSET] = skill == CH_SKILL_FIND_4 ? 4 : 3;
            }
        }
        ConstReader reader(bytes.Ptr(), bytes.Count());
        ASSERT_TRUE(list.tables[n].read(reader));
    }
    for (unsigned n = 0; n < list.count; ++n) list.tables[n].commit();
}

class ChCliSkillTest : public ChCliTestObject {
protected:
    void SetUp() override {
        ChCliTestObject::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(ChSkillLoadTables(true));
        // Reading the limit back proves that the fixed offset lands on the adrenaline field. If
        // the record layout moved, every adrenaline test would otherwise fail with a misleading
        // result.
        ASSERT_EQ(ConstSkillGetData(CH_SKILL_ADR_A)->adrenaline, CH_SKILL_ADR_LIMIT);
    }
    void TearDown() override {
        ChSkillLoadTables(false);
        ChCliTestObject::TearDown();
    }

    // A fresh bar for the agent holding skills with copies 0.
    static void Bar(uint32_t agent, std::vector<uint32_t> skills) {
        // Every entry gets copy number 0, so a list given to this helper should not repeat a
        // skill.
        const std::vector<uint32_t> copies(skills.size(), 0);
        // The final 1 asks for a reset, which creates the bar if the agent has none and drops
        // recharges and adrenaline from an earlier one. An empty list gives a bar with eight empty
        // hot keys.
        CharCliSkillBarLoad(agent, (unsigned)skills.size(), skills.data(), copies.data(), 1);
    }
    // Hot key k takes two places in the result, the skill at 2k and its copy at 2k + 1, so the
    // eight hot keys give sixteen words. The two locals are not initialised, so the getter has to
    // write both even for an agent without a bar; the tests expect zeros there.
    static std::vector<uint32_t> Skills(uint32_t agent) {
        std::vector<uint32_t> words;
        for (uint32_t k = 0; k < CHAR_SKILL_HOTKEYS; ++k) {
            uint32_t skill, copy;
            CharCliSkillBarGetSkill(agent, k, &skill, &copy);
            words.insert(words.end(), {skill, copy});
        }
        return words;
    }
    static std::vector<uint32_t> Adrenaline(uint32_t agent) {
        std::vector<uint32_t> values;
        for (uint32_t k = 0; k < CHAR_SKILL_HOTKEYS; ++k)
            values.push_back(CharCliSkillBarGetAdrenaline(agent, k));
        return values;
    }
    // Reduces the recorded messages of one id to their words, in the order they were told, so a
    // whole sequence can be compared at once.
    static std::vector<std::vector<uint32_t>> Words(unsigned id) {
        std::vector<std::vector<uint32_t>> words;
        for (const ChCliTestMsg& msg : Messages(id)) words.push_back(msg.words);
        return words;
    }
};

TEST_F(ChCliSkillTest, ReloadedBarKeepsRechargeAndAdrenalineWithTheSkill) {
    Bar(CH_SKILL_HERO, {201, 202, 203});
    // Each kind of state is given to a different skill or hot key: adrenaline to 202, a recharge
    // to 203, activation to 201 and a disabled bit to hot key 1. The reload then shows which kinds
    // survive.
    CharCliSkillBarAdrenalineSet(CH_SKILL_HERO, 202, 0, 40);
    CharCliSkillRechargeStart(CH_SKILL_HERO, 203, 0, 10);
    CharCliSkillBarActivate(CH_SKILL_HERO, 201, 0);
    CharCliSkillBarSetDisabled(CH_SKILL_HERO, 1, 1);
    ClearMessages();

    const uint32_t skills[] = {203, 202, 201, 204}, copies[] = {0, 0, 0, 0};
    CharCliSkillBarLoad(CH_SKILL_HERO, 4, skills, copies, 0);
    EXPECT_EQ(Skills(CH_SKILL_HERO),
              (std::vector<uint32_t>{203, 0, 202, 0, 201, 0, 204, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The recharge follows the skill and not the hot key: 203 moves from hot key 2 to hot key 0
    // and keeps its 10 seconds, read back as 10000 milliseconds.
    EXPECT_EQ(CharCliSkillBarGetRecharge(CH_SKILL_HERO, 0), 10000u);
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(CH_SKILL_HERO, 1), 40u);
    EXPECT_EQ(CharCliSkillBarGetRecharge(CH_SKILL_HERO, 2), 0u);
    // Activation and disabled bits are not carried over. Neither skill 201 nor hot key 1 keeps its
    // mark after the reload.
    for (uint32_t k = 0; k < CHAR_SKILL_HOTKEYS; ++k) {
        EXPECT_FALSE(CharCliSkillBarIsActive(CH_SKILL_HERO, k));
        EXPECT_FALSE(CharCliSkillBarIsDisabled(CH_SKILL_HERO, k));
    }
    EXPECT_EQ(Words(CHAR_UI_SKILL_BAR), (std::vector<std::vector<uint32_t>>{{CH_SKILL_HERO}}));

    // A reset load starts every hot key afresh.
    CharCliSkillBarLoad(CH_SKILL_HERO, 4, skills, copies, 1);
    EXPECT_EQ(CharCliSkillBarGetRecharge(CH_SKILL_HERO, 0), 0u);
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(CH_SKILL_HERO, 1), 0u);

    // Without reset an agent that has no bar gets none.
    ClearMessages();
    CharCliSkillBarLoad(CH_SKILL_HERO + 1, 4, skills, copies, 0);
    EXPECT_EQ(Skills(CH_SKILL_HERO + 1), std::vector<uint32_t>(16, 0));
    EXPECT_TRUE(AllMessages().empty());
    CharCliSkillRemoveAgent(CH_SKILL_HERO);
    EXPECT_EQ(Skills(CH_SKILL_HERO), std::vector<uint32_t>(16, 0));
}

TEST_F(ChCliSkillTest, PlayerEditsSendTheirMessagesWhereTheyAreAllowed) {
    // The empty bar has to exist before the edits, because an edit for an agent without a bar is
    // dropped.
    Bar(CH_SKILL_HERO, {});
    Sent();
    // In a game map the bar is not the player's to edit.
    const uint32_t list[] = {301, 302, 301};
    CharCliSkillBarSetAll(CH_SKILL_HERO, 3, list);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Skills(CH_SKILL_HERO), std::vector<uint32_t>(16, 0));

    g_chCliTestModules.mapKind = MISSION_MAP_OUTPOST;
    // Copies are numbered by how often a skill has appeared in the list so far: the first 301 gets
    // copy 0 and the second gets copy 1.
    CharCliSkillBarSetAll(CH_SKILL_HERO, 3, list);
    EXPECT_EQ(Skills(CH_SKILL_HERO),
              (std::vector<uint32_t>{301, 0, 302, 0, 301, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    std::vector<ChTestSent> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, (uint32_t)CHAR_CLI_SKILL_BAR_LOAD);

    struct SwapCase {
        uint32_t k1, k2;
        int message; // -1 none
        std::vector<uint32_t> words;
    };
    // The rows build on one another. The first swap leaves 302, 301 and the second 301 on hot keys
    // 0 to 2. With one side empty the edit goes out as a move that names the skill and the empty
    // hot key, whichever argument that was: {6, 2} still sends 6. Two empty hot keys send nothing.
    const SwapCase swaps[] = {
        {0, 1, CHAR_CLI_SKILL_BAR_SWAP, {CH_SKILL_HERO, 301, 0, 302, 0}},
        {1, 5, CHAR_CLI_SKILL_BAR_MOVE, {CH_SKILL_HERO, 301, 0, 5}},
        {6, 2, CHAR_CLI_SKILL_BAR_MOVE, {CH_SKILL_HERO, 301, 1, 6}},
        {3, 4, -1, {}},
    };
    for (const SwapCase& c : swaps) {
        SCOPED_TRACE(c.k1 * 10 + c.k2);
        CharCliSkillBarSwap(CH_SKILL_HERO, c.k1, c.k2);
        sent = Sent();
        if (c.message < 0) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].id, (uint32_t)c.message);
        // Only the leading words are compared, as many as the row lists, so any words after them
        // are not checked.
        EXPECT_EQ(std::vector<uint32_t>(sent[0].words.begin(), sent[0].words.begin() + c.words.size()),
                  c.words);
    }
    EXPECT_EQ(Skills(CH_SKILL_HERO),
              (std::vector<uint32_t>{302, 0, 0, 0, 0, 0, 0, 0, 0, 0, 301, 0, 301, 1, 0, 0}));

    // A disabled bit moves with its hot key; setting one hot key clears it.
    CharCliSkillBarSetDisabledMask(CH_SKILL_HERO, 0x1);
    // Hot key 7 is empty, so this is a move of skill 302. It accounts for the first of the two
    // messages counted below; setting hot key 7 gives the second.
    CharCliSkillBarSwap(CH_SKILL_HERO, 0, 7);
    EXPECT_TRUE(CharCliSkillBarIsDisabled(CH_SKILL_HERO, 7));
    EXPECT_FALSE(CharCliSkillBarIsDisabled(CH_SKILL_HERO, 0));
    CharCliSkillBarSet(CH_SKILL_HERO, 7, 305, 0);
    EXPECT_FALSE(CharCliSkillBarIsDisabled(CH_SKILL_HERO, 7));
    sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].id, (uint32_t)CHAR_CLI_SKILL_BAR_SET);

    // Use and cancel leave only in a game map.
    CharCliSkillBarUse(CH_SKILL_HERO, 7, 9);
    EXPECT_TRUE(Sent().empty());
    g_chCliTestModules.mapKind = MISSION_MAP_GAME;
    CharCliSkillBarUse(CH_SKILL_HERO, 7, 9);
    CharCliSkillBarCancel(CH_SKILL_HERO, 7);
    sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].id, (uint32_t)CHAR_CLI_SKILL_BAR_USE);
    // The caller names a hot key, but the message carries the skill and copy found on it, here 305
    // and 0, followed by the target.
    EXPECT_EQ(sent[0].words, (std::vector<uint32_t>{CH_SKILL_HERO, 305, 0, 9}));
    EXPECT_EQ(sent[1].id, (uint32_t)CHAR_CLI_SKILL_BAR_CANCEL);

    // The synthetic flag allows edits in a game map; an agent without a bar sends nothing.
    m_context->clientFlags |= CHAR_CLIENT_FLAG_SYNTH;
    CharCliSkillBarSet(CH_SKILL_HERO, 0, 306, 0);
    CharCliSkillBarSet(CH_SKILL_HERO + 1, 0, 306, 0);
    EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(ChCliSkillTest, AdrenalineSpendGainAndShow) {
    struct SpendCase {
        uint32_t before;
        uint32_t others;
    };
    // Spending empties the used skill and takes 25 from each other skill, stopping at 0. So 30
    // leaves 5, 26 leaves 1, and 20 leaves 0 instead of wrapping below zero.
    for (const SpendCase& c : {SpendCase{30, 5}, SpendCase{20, 0}, SpendCase{26, 1}}) {
        SCOPED_TRACE(c.before);
        Bar(CH_SKILL_HERO, {401, 402, 403});
        for (uint32_t skill : {401u, 402u, 403u})
            CharCliSkillBarAdrenalineSet(CH_SKILL_HERO, skill, 0, c.before);
        CharCliSkillBarAdrenalineSpend(CH_SKILL_HERO, 402, 0);
        EXPECT_EQ(Adrenaline(CH_SKILL_HERO), (std::vector<uint32_t>{c.others, 0, c.others, 0, 0, 0, 0, 0}));
    }
    CharCliSkillBarAdrenalineClear(CH_SKILL_HERO);
    EXPECT_EQ(Adrenaline(CH_SKILL_HERO), std::vector<uint32_t>(8, 0));

    // Only skills with a limit gain, up to it, and not while recharging; with no action queued the gain
    // shows at once.
    Bar(CH_SKILL_HERO, {CH_SKILL_ADR_A, CH_SKILL_ADR_B, 403});
    // Skill B has a limit like skill A, so its recharge is the one thing that keeps it from
    // gaining.
    CharCliSkillRechargeStart(CH_SKILL_HERO, CH_SKILL_ADR_B, 0, 5);
    ClearMessages();
    // Skill A goes to 10 and would then reach 30, but stops at its limit of 25. B stays at 0 while
    // it recharges, and 403 stays at 0 because it has no limit.
    CharCliSkillBarAdrenalineGain(CH_SKILL_HERO, 10);
    CharCliSkillBarAdrenalineGain(CH_SKILL_HERO, 20);
    EXPECT_EQ(Adrenaline(CH_SKILL_HERO), (std::vector<uint32_t>{25, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Words(CHAR_UI_SKILL_ADRENALINE_GAIN).size(), 2u);
    EXPECT_EQ(Words(CHAR_UI_SKILL_ADRENALINE_GAIN)[0],
              (std::vector<uint32_t>{CH_SKILL_HERO, ChSkillFloatBits(25)}));
    // At the limit nothing changes and nothing is told.
    ClearMessages();
    CharCliSkillBarAdrenalineGain(CH_SKILL_HERO, 5);
    EXPECT_TRUE(AllMessages().empty());
}

// A gain shows once the actions queued before it have played: the blow that earned it comes first.
TEST_F(ChCliSkillTest, GainedAdrenalineShowsBehindTheQueuedActions) {
    // This test needs a real character, because the action queue belongs to the agent's view.
    // Without one the gain would take the immediate path of the previous test.
    DefineClass(2);
    AddChar(CH_SKILL_HERO, CHAR_CLASS_MONSTER_BASE + 2);
    Bar(CH_SKILL_HERO, {CH_SKILL_ADR_A});
    CharCliAgentEvent(1, CH_SKILL_HERO, 0, 0); // the hero's blow begins
    IAgentView::CChar* view = AvManagerFindChar(CH_SKILL_HERO);
    ASSERT_NE(view, nullptr);
    // If the queue were empty the gain would show at once, and the checks below would be testing
    // the wrong path.
    ASSERT_FALSE(view->m_actionQueue.Empty());
    ClearMessages();
    CharCliSkillBarAdrenalineGain(CH_SKILL_HERO, 10);
    // Until its turn in the queue comes the gain is announced but not applied: the gain message is
    // already out, while the bar still reads 0 and the adrenaline message is missing.
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(CH_SKILL_HERO, 0), 0u);
    EXPECT_EQ(Messages(CHAR_UI_SKILL_ADRENALINE_GAIN).size(), 1u);
    EXPECT_TRUE(Messages(CHAR_UI_SKILL_ADRENALINE).empty());
    view->Flush();
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(CH_SKILL_HERO, 0), 10u);
    EXPECT_EQ(Words(CHAR_UI_SKILL_ADRENALINE), (std::vector<std::vector<uint32_t>>{{CH_SKILL_HERO}}));
    // A bar gone before its turn shows nothing, and the queue moves on.
    CharCliAgentEvent(1, CH_SKILL_HERO, 0, 0);
    CharCliSkillBarAdrenalineGain(CH_SKILL_HERO, 10);
    // The bar is removed between the gain and its turn in the queue, so the queued step has to
    // look the bar up again when it plays and cope with finding none.
    CharCliSkillRemoveAgent(CH_SKILL_HERO);
    ClearMessages();
    view->Flush();
    EXPECT_TRUE(Messages(CHAR_UI_SKILL_ADRENALINE).empty());
}

TEST_F(ChCliSkillTest, RechargesOnTheContextClock) {
    Bar(CH_SKILL_HERO, {501, 502, 503});
    // A recharge of zero seconds is no recharge, so the hot key reads 0 and not the 1 of a
    // recharge whose time has passed.
    CharCliSkillRechargeStart(CH_SKILL_HERO, 501, 0, 0);
    EXPECT_EQ(CharCliSkillBarGetRecharge(CH_SKILL_HERO, 0), 0u);

    CharCliSkillBarAdrenalineSet(CH_SKILL_HERO, 502, 0, 7);
    ClearMessages();
    // Starting a recharge also clears the skill's adrenaline, here from 7 to 0. The two equal
    // floats in the message are the full and the remaining time; they differ when a recharge is
    // set partway through.
    CharCliSkillRechargeStart(CH_SKILL_HERO, 502, 0, 2);
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(CH_SKILL_HERO, 1), 0u);
    EXPECT_EQ(Words(CHAR_UI_SKILL_RECHARGE),
              (std::vector<std::vector<uint32_t>>{
                  {CH_SKILL_HERO, 502, 0, ChSkillFloatBits(2), ChSkillFloatBits(2)}}));
    EXPECT_EQ(CharCliSkillBarGetRecharge(CH_SKILL_HERO, 1), 2000u);
    TimeAdvance(1500);
    EXPECT_EQ(CharCliSkillBarGetRecharge(CH_SKILL_HERO, 1), 500u);
    // 2100 of the 2000 milliseconds have now passed. The reading stops at 1 and does not reach 0
    // by the clock alone, so a caller can tell a recharge that has run out from one that the
    // server has ended.
    TimeAdvance(600);
    EXPECT_EQ(CharCliSkillBarGetRecharge(CH_SKILL_HERO, 1), 1u); // passed, until the server says done
    TimeAdvance(60000);
    EXPECT_EQ(CharCliSkillBarGetRecharge(CH_SKILL_HERO, 1), 1u);
    CharCliSkillRechargeDone(CH_SKILL_HERO, 502, 0);
    EXPECT_EQ(CharCliSkillBarGetRecharge(CH_SKILL_HERO, 1), 0u);

    ClearMessages();
    CharCliSkillDisable(CH_SKILL_HERO, 503, 0);
    // A disabled skill has no end time. The bar gives a special value for it, and the message
    // carries infinity as its time.
    EXPECT_EQ(CharCliSkillBarGetRecharge(CH_SKILL_HERO, 2), CHAR_SKILL_REMAINING_DISABLED);
    EXPECT_EQ(Words(CHAR_UI_SKILL_RECHARGE)[0][3], ChSkillFloatBits(HUGE_VALF));

    // A recharge of 4 seconds with 1.25 left reads as 1250 milliseconds. It also replaces the
    // disabled state set just before.
    CharCliSkillRechargeSet(CH_SKILL_HERO, 503, 0, 4, 1.25f);
    EXPECT_EQ(CharCliSkillBarGetRecharge(CH_SKILL_HERO, 2), 1250u);
    // Seconds the store cannot count are logged; the recharge stays.
    for (float bad : {-1.0f, NAN}) CharCliSkillRechargeSet(CH_SKILL_HERO, 503, 0, 4, bad);
    EXPECT_EQ(CharCliSkillBarGetRecharge(CH_SKILL_HERO, 2), 1250u);
    EXPECT_EQ(ChCliTestErrorCount("CharCliSkillRechargeSet"), 2u);
    // A skill not on the bar changes nothing.
    ClearMessages();
    CharCliSkillRechargeStart(CH_SKILL_HERO, 599, 0, 3);
    // Skill 501 is on the bar, but as copy 0. Asking for copy 1 finds nothing, since a hot key is
    // matched by skill and copy together.
    CharCliSkillDisable(CH_SKILL_HERO, 501, 1);
    EXPECT_TRUE(AllMessages().empty());
}

TEST_F(ChCliSkillTest, PendingSkillsAreCounted) {
    Bar(CH_SKILL_HERO, {601, 602});
    // Two adds make a count of 2, so the first release leaves 1 and the skill stays pending. The
    // three calls together tell a single message with a last word of 1; the release that brings
    // the count to 0 tells one with 0.
    CharCliSkillPendingAdd(CH_SKILL_HERO, 602, 0);
    CharCliSkillPendingAdd(CH_SKILL_HERO, 602, 0);
    CharCliSkillPendingRelease(CH_SKILL_HERO, 602, 0);
    EXPECT_TRUE(CharCliSkillBarIsPending(CH_SKILL_HERO, 1));
    EXPECT_FALSE(CharCliSkillBarIsPending(CH_SKILL_HERO, 0));
    EXPECT_EQ(Words(CHAR_UI_SKILL_PENDING), (std::vector<std::vector<uint32_t>>{{CH_SKILL_HERO, 602, 0, 1}}));
    CharCliSkillPendingRelease(CH_SKILL_HERO, 602, 0);
    EXPECT_FALSE(CharCliSkillBarIsPending(CH_SKILL_HERO, 1));
    EXPECT_EQ(Words(CHAR_UI_SKILL_PENDING).back(), (std::vector<uint32_t>{CH_SKILL_HERO, 602, 0, 0}));
    // One release too many is logged and must not take the count below zero.
    CharCliSkillPendingRelease(CH_SKILL_HERO, 602, 0);
    EXPECT_EQ(ChCliTestErrorCount("Pending skill 602 copy 0 not found"), 1u);
}

TEST_F(ChCliSkillTest, ActivationAndDisabledBitsTellTheirChanges) {
    Bar(CH_SKILL_HERO, {701, 702});
    CharCliSkillBarActivate(CH_SKILL_HERO, 701, 0);
    CharCliSkillBarActivate(CH_SKILL_HERO, 701, 0); // already active
    // One skill is active at a time here: activating 702 first tells that 701 has ended, then that
    // 702 has begun. The repeated activation of 701 and the second end tell nothing.
    CharCliSkillBarActivate(CH_SKILL_HERO, 702, 0);
    EXPECT_TRUE(CharCliSkillBarIsActive(CH_SKILL_HERO, 1));
    CharCliSkillBarActivateEnd(CH_SKILL_HERO);
    CharCliSkillBarActivateEnd(CH_SKILL_HERO);
    EXPECT_EQ(Words(CHAR_UI_SKILL_ACTIVE), (std::vector<std::vector<uint32_t>>{{CH_SKILL_HERO, 701, 0, 1},
                                                                               {CH_SKILL_HERO, 701, 0, 0},
                                                                               {CH_SKILL_HERO, 702, 0, 1},
                                                                               {CH_SKILL_HERO, 702, 0, 0}}));
    // 0x5 sets hot keys 0 and 2, and 0x6 sets 1 and 2. Only the differences are told, in hot key
    // order: the second mask turns 0 off and 1 on and says nothing of 2.
    CharCliSkillBarSetDisabledMask(CH_SKILL_HERO, 0x5);
    CharCliSkillBarSetDisabledMask(CH_SKILL_HERO, 0x6);
    EXPECT_EQ(
        Words(CHAR_UI_SKILL_DISABLED),
        (std::vector<std::vector<uint32_t>>{
            {CH_SKILL_HERO, 0, 1}, {CH_SKILL_HERO, 2, 1}, {CH_SKILL_HERO, 0, 0}, {CH_SKILL_HERO, 1, 1}}));
}

TEST_F(ChCliSkillTest, CopyTransferRenumbersTheControlledBar) {
    Controlled();
    g_chCliTestModules.playerId = PLAYER;
    CharCliSkillAddCopies(800, 3);
    const uint32_t skills[] = {800, 800, 800}, copies[] = {0, 1, 2};
    CharCliSkillBarLoad(AGENT, 3, skills, copies, 1);
    ClearMessages();
    // Copy 1 of skill 800 turns into copy 0 of skill 900. Copy 2 on the third hot key then closes
    // the gap and becomes copy 1, so the copies of 800 stay numbered from 0 without holes.
    CharCliSkillCopyTransfer(900, 800, 1);
    EXPECT_EQ(Skills(AGENT), (std::vector<uint32_t>{800, 0, 900, 0, 800, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(CharCliSkillGetCopies(800), 2u);
    EXPECT_EQ(CharCliSkillGetCopies(900), 1u);
    EXPECT_EQ(Words(CHAR_UI_SKILL_KNOWN), (std::vector<std::vector<uint32_t>>{{900, 0, 0xFFFFFFFF}}));
    EXPECT_EQ(Words(CHAR_UI_SKILL_COPY_LOST), (std::vector<std::vector<uint32_t>>{{800, 1, 0}}));
    // The last copy goes with its skill.
    CharCliSkillCopyTransfer(901, 900, 0);
    EXPECT_EQ(CharCliSkillGetCopies(900), 0u);
    // Index 2 is the skill word of hot key 1, where 900 stood, so the transfer replaced it in
    // place.
    EXPECT_EQ(Skills(AGENT)[2], 901u);

    struct BadCase {
        uint32_t target, source, copy;
    };
    // The digest covers the context as a whole, so it catches a change that the bar and the copy
    // counts would not show.
    const ChCliTestDigest before(m_context);
    const std::vector<uint32_t> bar = Skills(AGENT);
    // In order: a skill transferred to itself, copy 2 when 800 has copies 0 and 1 left, a target
    // that already has copies, target 0, a source past the table, and a source with no copies.
    for (const BadCase& c : {BadCase{800, 800, 0}, BadCase{902, 800, 2}, BadCase{800, 901, 0},
                             BadCase{0, 800, 0}, BadCase{902, SKILLS, 0}, BadCase{902, 555, 0}}) {
        SCOPED_TRACE(c.target * 10000 + c.source);
        ClearMessages();
        CharCliSkillCopyTransfer(c.target, c.source, c.copy);
        EXPECT_TRUE(AllMessages().empty());
        EXPECT_EQ(Skills(AGENT), bar);
        // A source past the table is replaced by 0 for this query, which keeps the getter within
        // its range.
        EXPECT_EQ(CharCliSkillGetCopies(c.source < SKILLS ? c.source : 0), c.source == 800   ? 2u
                                                                           : c.source == 901 ? 1u
                                                                                             : 0u);
    }
    EXPECT_TRUE(before == ChCliTestDigest(m_context));
    EXPECT_EQ(ChCliTestErrorCount("CharCliSkillCopyTransfer"), 6u);
}

TEST_F(ChCliSkillTest, KnownSkillsAndTheirCopies) {
    // Bit n of the array stands for skill n. 0x6 gives skills 1 and 2, and the top bit of the
    // second word gives 32 + 31 = 63.
    const uint32_t words[] = {0x6, 0x80000000};
    CharCliSkillSetKnown(2, words);
    EXPECT_EQ(Messages(CHAR_UI_SKILL_KNOWN_BITS).size(), 1u);
    CharCliSkillAddCopies(40, 3);
    CharCliSkillSetCopies(2, 0);
    CharCliSkillSetCopies(50, 1);
    std::vector<uint32_t> known;
    unsigned bit = 0;
    uint32_t skill, copies;
    while (CharCliSkillEnumKnown(&bit, &skill, &copies)) known.insert(known.end(), {skill, copies});
    // Skills come out in ascending id order, each with its copy count. Skill 2 is missing because
    // setting its copies to 0 made it unknown, and skill 50 became known through a count of 1.
    EXPECT_EQ(known, (std::vector<uint32_t>{1, 1, 40, 3, 50, 1, 63, 1}));
    EXPECT_EQ(CharCliSkillTestUnlock(63), 1u);
    EXPECT_EQ(CharCliSkillTestUnlock(2), 0u);
    // Adding copies is told, with the highest copy number, so three copies give 2. Setting a count
    // tells nothing, though it makes skill 50 known.
    EXPECT_EQ(Words(CHAR_UI_SKILL_KNOWN), (std::vector<std::vector<uint32_t>>{{40, 2, 0xFFFFFFFF}}));

    // Forgetting a skill drops every copy from the highest number down, with one message each: 2,
    // 1 and 0 for the three copies of 40.
    CharCliSkillForget(40);
    CharCliSkillForget(63);
    EXPECT_EQ(CharCliSkillGetCopies(40), 0u);
    EXPECT_EQ(Words(CHAR_UI_SKILL_COPY_LOST),
              (std::vector<std::vector<uint32_t>>{{40, 2, 0}, {40, 1, 0}, {40, 0, 0}, {63, 0, 0}}));

    // Counts and ids the store cannot hold are logged and leave it as it was.
    const ChCliTestDigest before(m_context);
    ClearMessages();
    CharCliSkillAddCopies(41, 0);
    // Skill 41 has no copies yet, so the maximum itself is already refused as a count to add.
    CharCliSkillAddCopies(41, CHAR_SKILL_COPIES_MAX);
    CharCliSkillSetCopies(SKILLS, 2);
    CharCliSkillForget(0);
    EXPECT_EQ(CharCliSkillGetCopies(41), 0u);
    EXPECT_TRUE(AllMessages().empty());
    EXPECT_EQ(g_chCliTestErrors.size(), 4u);
    EXPECT_TRUE(before == ChCliTestDigest(m_context));

    // Bits past the skill table are never handed out.
    std::vector<uint32_t> wide(SKILLS / 32 + 2, 0);
    // The last word begins at bit (SKILLS / 32 + 1) * 32, which lies past the last skill whatever
    // the table's size.
    wide.back() = 1;
    CharCliSkillSetKnown((unsigned)wide.size(), wide.data());
    bit = 0;
    // Setting the known skills replaces the earlier set, so skills 1 and 50 are gone too and the
    // enumeration ends at once.
    EXPECT_FALSE(CharCliSkillEnumKnown(&bit, &skill, &copies));
}

TEST_F(ChCliSkillTest, FindNextWalksTheTableByChapterAndProfession) {
    ASSERT_EQ(ConstSkillGetData(CH_SKILL_FIND_4)->profession, 4u);
    struct Case {
        uint32_t chapter, profession;
        std::vector<uint32_t> found;
    };
    const Case cases[] = {
        {2, 3, {CH_SKILL_FIND_3[0], CH_SKILL_FIND_3[1], CH_SKILL_FIND_3[2]}}, // up to the last skill
        {2, 4, {CH_SKILL_FIND_4}},
        {5, 3, {}},
    };
    for (const Case& c : cases) {
        // 77 is a marker: if a search finds nothing, it must still be there afterwards.
        uint32_t iterator = 0, id = 77;
        std::vector<uint32_t> found;
        // The search resumes after the iterator, which holds the last id found, so passing it back
        // unchanged walks the table. For profession 3 it gives 5, 7 and SKILLS - 1, passing over
        // 9, which has the same chapter but profession 4.
        while (CharCliSkillFindNext(c.chapter, c.profession, &iterator, &id)) {
            EXPECT_EQ(id, iterator);
            found.push_back(id);
        }
        EXPECT_EQ(found, c.found) << c.chapter << " " << c.profession;
        EXPECT_EQ(iterator, c.found.empty() ? 0u : c.found.back()); // the end leaves both as they were
        EXPECT_EQ(id, c.found.empty() ? 77u : c.found.back());
    }
    // Chapter 0, profession 0 begins after the empty skill 0, and an iterator at the end never wraps to it.
    for (uint32_t start : {0u, SKILLS - 1, 0xFFFFFFFFu}) {
        uint32_t iterator = start, id = 0;
        const bool found = CharCliSkillFindNext(0, 0, &iterator, &id);
        // From 0 the search finds skill 1. Adding 1 to 0xFFFFFFFF would give 0 in 32 bits and
        // start the table over, so that start has to be refused like the last skill.
        EXPECT_EQ(found, start == 0) << start;
        EXPECT_EQ(iterator, start == 0 ? 1u : start);
    }
}

TEST_F(ChCliSkillTest, HotKeysPastTheBarAndSkillZeroAreLoggedAndDropped) {
    Bar(CH_SKILL_HERO, {1001});
    ClearMessages();
    // Hot keys count from 0, so CHAR_SKILL_HOTKEYS is the first index past the bar.
    CharCliSkillBarSetDisabled(CH_SKILL_HERO, CHAR_SKILL_HOTKEYS, 1);
    CharCliSkillBarSetHotKey(CH_SKILL_HERO, 100, 1002, 0);
    CharCliSkillBarAdrenalineSet(CH_SKILL_HERO, 0, 0, 5);
    EXPECT_TRUE(AllMessages().empty());
    EXPECT_EQ(Skills(CH_SKILL_HERO)[0], 1001u);
    EXPECT_EQ(g_chCliTestErrors.size(), 3u);

    // Hot key 7 is the last valid one and fills words 14 and 15. This accepted call shows that the
    // refusals above come from the bad arguments, and it tells one bar message where they told
    // none.
    CharCliSkillBarSetHotKey(CH_SKILL_HERO, 7, 1002, 1);
    EXPECT_EQ(Skills(CH_SKILL_HERO)[14], 1002u);
    EXPECT_EQ(Skills(CH_SKILL_HERO)[15], 1u);
    EXPECT_EQ(Words(CHAR_UI_SKILL_BAR).size(), 1u);
}

} // namespace
