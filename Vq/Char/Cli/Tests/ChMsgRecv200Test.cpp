// ChMsgRecv200Test.cpp: the handlers of the value codes, of the ground effect and of the server's character
// messages 200 to 253, from golden wire bytes through the client's decoder: what each receiver, stand-in or
// UI message got; the staged attack the value codes queue; an agent leaving every store; and the server data
// the handlers refuse (an Error line, nothing changed).
#include "Vq/AgentView/AvChar.h"
#include "Vq/AgentView/AvCharData.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/Char/CharMsgRecv.h"
#include "Vq/Char/CharMsgUi.h"
#include "Vq/Char/Cli/ChCliMap.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Char/Cli/Tests/ChCliTestObject.h"

#include "Engine/Model/Tests/MdlPackWriter.h"
#include "Net/Peers/PeerCharScript.h"
#include "Tools/Pack/PackCharacter.h"
#include "Vq/Const/ConstAvContent.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs during static initialisation, so the layouts are known before a test starts. The letters
// tell the test support how to turn a message's record into words: w is one word, t a text kept
// apart from the words, and l with a digit a list, written as its count and then that many words
// per element. With "wl1l1" message 225 becomes {9, 1, 2, 2, 1, 4}: the word 9, a list of one (2),
// then a list of two (1, 4). A message whose layout changes must be changed here as well.
const bool s_chRecv200Layouts = ChCliTestUiRegister({
    {CHAR_UI_COMPLETION_MARK6, "wl4"},
    {CHAR_UI_DIALOG_CLOSE, "w"},
    {CHAR_UI_NOTICE_15, "www"},
    {CHAR_UI_LISTS_B, "l1l1"},
    {CHAR_UI_NOTICE_EMPTY, ""},
    {CHAR_UI_SKILL_COPY, "w"},
    {CHAR_UI_TEMPLATE_MODE, "w"},
    {CHAR_UI_SKILL_BAR, "w"},
    {CHAR_UI_LISTS_C, "wl1l1"},
    {CHAR_UI_NOTICE_PAIR, "ww"},
    {CHAR_UI_NAMED_NOTICE, "tw"},
    {AV_MSG_CHAR_STATUS, "www"},
});

// The wire strings spell this agent as 0A 00 00 00, so the number and the bytes must change
// together.
constexpr uint32_t CH_RECV200_NPC = 10;   // a non-player character in the world
constexpr uint32_t CH_RECV200_OTHER = 11; // another one, whose stores stay

using ChRecv200Words = std::vector<uint32_t>;

// {skill, copy} of the agent's hot key.
ChRecv200Words ChRecv200HotKey(uint32_t agent, uint32_t hotKey) {
    // Neither variable has a start value, so the query has to write both even when the agent has
    // no bar. The rows for agent 10 before its first load and after message 248 rely on this and
    // expect {0, 0}.
    uint32_t skill, copy;
    CharCliSkillBarGetSkill(agent, hotKey, &skill, &copy);
    return {skill, copy};
}

// The values accumulated in list 0 or 1.
ChRecv200Words ChRecv200List(unsigned index) {
    // Copied into a vector so that gtest can compare and print it. Messages 215 and 224 kind 1
    // fill list 0; messages 216, 249 and 224 kind 2 fill list 1.
    const TArray<uint32_t>& list = CharCliGetContext()->accumIntList[index];
    return ChRecv200Words(list.Ptr(), list.Ptr() + list.Count());
}

// Fixture with the controlled character and two monsters of the same class. Messages are sent by
// the server end of the base fixture's connection, so a test goes through the client's decoder,
// the handler and the store before it looks at the result.
class ChMsgRecv200Test : public ChCliTestObject {
protected:
    void SetUp() override {
        ChCliTestObject::SetUp();
        // An ASSERT that fails in the base class's SetUp returns from that function only, so the
        // failure has to be asked for here before anything is built on a half-made fixture.
        if (HasFatalFailure()) return;
        g_chCliTestModules.playerId = PLAYER;
        Controlled();
        // The class is defined before the two characters that are added with it below.
        DefineClass(2, 0, 7);
        AddChar(CH_RECV200_NPC, CHAR_CLASS_MONSTER_BASE + 2);
        AddChar(CH_RECV200_OTHER, CHAR_CLASS_MONSTER_BASE + 2);
        // The wire table builds one of its expected records from this query, and other rows spell
        // the agent as 07 or AGENT. Were the two not the same, those rows would fail for a reason
        // that is hard to see.
        ASSERT_EQ(CharCliAgentGetControlled(), AGENT);
        // Last, so that the messages and calls of the setup itself are not charged to a test's
        // first step.
        Forget();
    }
    // What the earlier steps left: no stand-in call, UI message or Error line counts for the next step.
    void Forget() {
        g_chCliTestStandIns.clear();
        ClearMessages();
        g_chCliTestErrors.clear();
    }
    // Gives the agent an attribute state, an emptied buff state and a profession entry.
    void Stores(uint32_t agent) {
        // The 9 is the total that the leaving test reads back for the agent that stays.
        ChCliAttribOnCreate(m_context->attribState, agent, 5, 9);
        // Buff 3 is added and taken off again at once. What remains is a buff state with no buff
        // in it, a case of its own: the leaving test tells it from no state at all by the Error
        // line a further removal gives.
        CharCliBuffTargetAdd(agent, AGENT, 1, 0, 3);
        CharCliBuffTargetRemove(agent, 3);
        CharCliProfessionSet(agent, 1, 2, 0);
    }
};

// A row of the wire table: the bytes the server sends (one or more messages), then what the client did.
struct ChRecv200Case {
    const char* what;
    // Hex bytes, low byte first, each message opening with its 16-bit id: "9F 00" is 159. Texts
    // and lists carry a 16-bit count ahead of their elements. A row may hold several messages, as
    // the one for 225 does, which fills both lists before it shows them.
    const char* wire;
    std::vector<std::string> standIns;                   // the stand-ins' calls, in order
    // Floats stand here as their raw bits. In the row for 229 the wire says 20 (0x14), the record
    // holds 0x41A00000, which is 20.0f, and the skill bar then answers 20000, a thousand times the
    // wire's number.
    std::vector<std::pair<unsigned, ChRecv200Words>> ui; // the UI messages {id, words}, in order
    // May be null when the message leaves nothing to query. An ASSERT inside it returns from this
    // function only, so the later rows still run.
    std::function<void()> state;                         // the state the queries read afterwards
};

} // namespace

TEST_F(ChMsgRecv200Test, EveryMessageReachesItsReceiverFromTheWire) {
    // Kept as a one-word vector; the rows for 240 use its element 0 as the third word of the
    // record. A status that is set reports this whole mask, while a changed one reports just the
    // bits that differ, 0x2 for 0x8000 to 0x8002.
    const ChRecv200Words mask = {CHAR_STATUS_UI_MASK};
    // The rows run in this order on one client, and many need what an earlier row left. The bar
    // loaded by 218 serves 209, 210, 217 and 229 to 232 until 248 removes it; 214 needs the four
    // copies of skill 200 given by the 220 just before it; 251 marks the set that 250 replaced.
    // Moving, removing or inserting a row can therefore break others further down. Just the two
    // lists and the recorded preferences are reset between rows.
    const ChRecv200Case cases[] = {
        {"159: code 0 sets the record word",
         "9F 00 00 00 00 00 0A 00 00 00 34 12 00 00",
         {},
         {},
         [] { EXPECT_EQ(CharCliAgentGetCharRecord(CH_RECV200_NPC), 0x1234u); }},
        {"160: code 14 with source 4 writes word 5",
         "A0 00 0E 00 00 00 0A 00 00 00 04 00 00 00 28 00 00 00",
         {},
         {},
         [] {
             // 0x28 is 40. The neighbouring id 3 is read as well, to show that the source number
             // in the message selects the one value that is written.
             EXPECT_EQ(CharCliAgentGetValueA(CH_RECV200_NPC, 4), 40u);
             EXPECT_EQ(CharCliAgentGetValueA(CH_RECV200_NPC, 3), 0u);
         }},
        // A ground effect no action holds back is shown at once on the world character (effect 258 has no
        // model: nothing to see).
        {"161",
         "A1 00 00 00 C0 3F 00 00 00 C0 03 00 0A 00 00 00 02 01 05 06",
         {},
         {},
         [] { EXPECT_TRUE(AvCharGetWorld()->m_effectQueue.Empty()); }},
        {"162: code 5 turns",
         "A2 00 05 00 00 00 0A 00 00 00 00 00 00 3F",
         {},
         {},
         [] { EXPECT_EQ(CharCliAgentGetObject(CH_RECV200_NPC)->m_turnFloat, 0.5f); }},
        {"163: code 61 turns",
         "A3 00 3D 00 00 00 0A 00 00 00 07 00 00 00 00 00 00 40",
         {},
         {},
         [] { EXPECT_EQ(CharCliAgentGetObject(CH_RECV200_NPC)->m_turnFloat, 2.0f); }},
        {"200", "C8 00 03 07 00 00 00 09 00 00 00", {}, {{CHAR_UI_DIALOGUE_NOTICE, {3, 0, 0, 0}}}, nullptr},
        {"201", "C9 00 04 01", {}, {{CHAR_UI_DIALOGUE_NOTICE, {4, 0, 0, 0}}}, nullptr},
        {"202 takes list 0 and empties it",
         "D7 00 02 00 0B 00 00 00 0C 00 00 00 CA 00 05 00 00 C0 3F",
         {},
         {{CHAR_UI_DIALOGUE_NOTICE, {5, 0, 0, 0}}},
         [] { EXPECT_TRUE(ChRecv200List(0).empty()); }},
        {"203 kind 10",
         "D7 00 02 00 05 00 00 80 06 00 00 00 CB 00 0A",
         {},
         {{CHAR_UI_DIALOGUE_NOTICE, {10, 0, 0, 0}}},
         [] { EXPECT_TRUE(ChRecv200List(0).empty()); }},
        {"203 of another kind empties list 0 too",
         "D7 00 01 00 01 00 00 00 CB 00 03",
         {},
         {},
         [] { EXPECT_TRUE(ChRecv200List(0).empty()); }},
        {"204", "CC 00 02", {}, {{CHAR_UI_DIALOG_CLOSE, {2}}}, nullptr},
        {"205", "CD 00 0C 2C 01 00 00 01 02", {}, {{CHAR_UI_DIALOGUE_NOTICE, {12, 0, 0, 0}}}, nullptr},
        {"206", "CE 00 05 00 00 00 06 00 00 00", {}, {{CHAR_UI_NOTICE_15, {15, 5, 6}}}, nullptr},
        // 207-232: agent 10's skill bar, (300, 0) and (301, 1).
        {"218 without reset for an agent without a bar does nothing",
         "DA 00 0A 00 00 00 02 00 2C 01 00 00 2D 01 00 00 02 00 00 00 00 00 01 00 00 00 00",
         {},
         {},
         [] { EXPECT_EQ(ChRecv200HotKey(CH_RECV200_NPC, 0), (ChRecv200Words{0, 0})); }},
        {"218 loads the bar",
         "DA 00 0A 00 00 00 02 00 2C 01 00 00 2D 01 00 00 02 00 00 00 00 00 01 00 00 00 01",
         {},
         {{CHAR_UI_SKILL_BAR, {CH_RECV200_NPC}}},
         [] {
             // The elements 2C 01 00 00 and 2D 01 00 00 are skills 300 and 301, and the second
             // list pairs them with copies 0 and 1. The final byte 01 asks for the reset; the row
             // before sends the same bytes with 00 and gets no bar.
             EXPECT_EQ(ChRecv200HotKey(CH_RECV200_NPC, 0), (ChRecv200Words{300, 0}));
             EXPECT_EQ(ChRecv200HotKey(CH_RECV200_NPC, 1), (ChRecv200Words{301, 1}));
         }},
        {"207: skills without an adrenaline limit gain none",
         "CF 00 0A 00 00 00 19 00 00 00",
         {},
         {},
         [] { EXPECT_EQ(CharCliSkillBarGetAdrenaline(CH_RECV200_NPC, 0), 0u); }},
        {"208", "D0 00 0A 00 00 00", {}, {{CHAR_UI_SKILL_ADRENALINE, {CH_RECV200_NPC}}}, nullptr},
        {"209",
         "D1 00 0A 00 00 00 2C 01 00 00 00 00 32 00 00 00",
         {},
         {{CHAR_UI_SKILL_ADRENALINE, {CH_RECV200_NPC}}},
         [] { EXPECT_EQ(CharCliSkillBarGetAdrenaline(CH_RECV200_NPC, 0), 50u); }},
        {"210",
         "D2 00 0A 00 00 00 2D 01 01 00 00 00",
         {},
         {{CHAR_UI_SKILL_ADRENALINE, {CH_RECV200_NPC}}},
         [] { EXPECT_EQ(CharCliSkillBarGetAdrenaline(CH_RECV200_NPC, 0), 25u); }},
        // Two elements are two words: the bits of the second word arrive too.
        {"211 takes four bytes per element",
         "D3 00 02 00 0F 00 00 00 00 00 00 F0",
         {},
         {},
         [] {
             const TBitArray* bits = CharCliSkillGetBits2();
             // Fatal, because the next two lines index both words.
             ASSERT_EQ(bits->Count(), 2u);
             EXPECT_EQ((*bits)[0], 0x0000000Fu);
             EXPECT_EQ((*bits)[1], 0xF0000000u);
         }},
        {"212 shows list 1, then list 0, and empties both",
         "D8 00 01 00 01 00 00 00 D7 00 02 00 02 00 00 00 03 00 00 00 D4 00",
         {},
         {{CHAR_UI_LISTS_B, {1, 1, 2, 2, 3}}},
         [] {
             // The words {1, 1, 2, 2, 3} are list 1 with its count (1: 1) and then list 0 with its
             // count (2: 2, 3). Message 225 shows them the other way round, so the order belongs
             // to each message and not to the lists.
             EXPECT_TRUE(ChRecv200List(0).empty());
             EXPECT_TRUE(ChRecv200List(1).empty());
         }},
        {"213", "D5 00", {}, {{CHAR_UI_NOTICE_EMPTY, {}}}, nullptr},
        {"220 gives skill 200 four copies", "DC 00 C8 00 04 00 00 00", {}, {{CHAR_UI_SKILL_KNOWN, {200, 3, ~0u}}},
         nullptr},
        {"214",
         "D6 00 64 00 C8 00 03 00 00 00",
         {},
         {{CHAR_UI_SKILL_KNOWN, {100, 0, ~0u}},
          {CHAR_UI_SKILL_COPY_LOST, {200, 3, 0}},
          {CHAR_UI_SKILL_BAR, {CharCliAgentGetControlled()}},
          {CHAR_UI_SKILL_COPY, {100}}},
         [] {
             // Skill 200 held copies 0 to 3 from the row before. The message exchanges its copy 3
             // for a first copy of skill 100, which leaves three copies of 200 and one of 100.
             EXPECT_EQ(CharCliSkillGetCopies(200), 3u);
             EXPECT_EQ(CharCliSkillGetCopies(100), 1u);
         }},
        {"215",
         "D7 00 02 00 0B 00 00 00 0C 00 00 00",
         {},
         {},
         [] {
             // The values are gathered without any UI message; they wait for a later message, such
             // as 202, 212 or 225, to show or drop them.
             EXPECT_EQ(ChRecv200List(0), (ChRecv200Words{11, 12}));
         }},
        {"216",
         "D8 00 04 00 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00",
         {},
         {},
         [] {
             EXPECT_EQ(ChRecv200List(1), (ChRecv200Words{1, 2, 3, 4}));
         }},
        {"217",
         "D9 00 0A 00 00 00 03 2C 01 01 00 00 00",
         {},
         {{CHAR_UI_SKILL_BAR, {CH_RECV200_NPC}}},
         [] { EXPECT_EQ(ChRecv200HotKey(CH_RECV200_NPC, 3), (ChRecv200Words{300, 1})); }},
        {"218 with reset starts the bar afresh",
         "DA 00 0A 00 00 00 02 00 2C 01 00 00 2D 01 00 00 02 00 00 00 00 00 01 00 00 00 01",
         {},
         {{CHAR_UI_SKILL_BAR, {CH_RECV200_NPC}}},
         [] {
             // Hot key 3 was given skill 300 by the 217 row just above. It reads as empty again
             // because the reset discards the old bar and does not merely overwrite the two hot
             // keys that the message names.
             EXPECT_EQ(ChRecv200HotKey(CH_RECV200_NPC, 3), (ChRecv200Words{0, 0}));
             // Hot key 0 still had 25 after the row for 210; the reset takes the adrenaline away
             // with the old bar.
             EXPECT_EQ(CharCliSkillBarGetAdrenaline(CH_RECV200_NPC, 0), 0u);
         }},
        {"219",
         "DB 00 01 00 07 00 00 00",
         {},
         {{CHAR_UI_SKILL_KNOWN_BITS, {}}},
         [] { EXPECT_EQ(CharCliSkillGetCopies(2), 1u); }},
        {"220", "DC 00 2C 01 02 00 00 00", {}, {{CHAR_UI_SKILL_KNOWN, {300, 1, ~0u}}}, nullptr},
        {"221", "DD 00 2C 01 03 00 00 00", {}, {}, [] { EXPECT_EQ(CharCliSkillGetCopies(300), 3u); }},
        {"222",
         "DE 00 2C 01",
         {},
         {{CHAR_UI_SKILL_COPY_LOST, {300, 2, 0}},
          {CHAR_UI_SKILL_COPY_LOST, {300, 1, 0}},
          {CHAR_UI_SKILL_COPY_LOST, {300, 0, 0}}},
         [] { EXPECT_EQ(CharCliSkillGetCopies(300), 0u); }},
        {"223 sets the template preferences",
         "DF 00 07 00 00 00 04 00 00 00",
         {},
         {{CHAR_UI_TEMPLATE_MODE, {4}}, {CHAR_UI_SKILL_BAR, {AGENT}}},
         [] {
             // The 4 of "value 33 4" is the message's last word. The comparison is of the full
             // list in order, so one preference more, or two exchanged, fails the row. The list is
             // emptied before each row.
             EXPECT_EQ(g_chCliTestModules.prefs,
                       (std::vector<std::string>{"value 33 4", "value 34 20", "flag 73 1", "flag 74 1",
                                                 "flag 75 1", "flag 76 1", "flag 77 1"}));
         }},
        {"224 kind 2 appends to list 1",
         "E0 00 02 01 00 05 00 00 00",
         {},
         {},
         [] {
             // The kind byte is one more than the index of the list: kind 2 goes to list 1 and
             // kind 1, in the next row, to list 0. The other list is checked too, so that a value
             // written to both would show.
             EXPECT_EQ(ChRecv200List(1), (ChRecv200Words{5}));
             EXPECT_TRUE(ChRecv200List(0).empty());
         }},
        {"224 kind 1 appends to list 0",
         "E0 00 01 01 00 06 00 00 00",
         {},
         {},
         [] {
             EXPECT_EQ(ChRecv200List(0), (ChRecv200Words{6}));
             EXPECT_TRUE(ChRecv200List(1).empty());
         }},
        {"225 shows list 0, then list 1, and empties both",
         "D7 00 01 00 02 00 00 00 D8 00 02 00 01 00 00 00 04 00 00 00 E1 00 09",
         {},
         {{CHAR_UI_LISTS_C, {9, 1, 2, 2, 1, 4}}},
         [] {
             // List 0 holds {2} and list 1 holds {1, 4}, so the record after the leading 9 reads
             // 1, 2 and then 2, 1, 4. Both are empty afterwards, and a second 225 would have
             // nothing left from this one.
             EXPECT_TRUE(ChRecv200List(0).empty());
             EXPECT_TRUE(ChRecv200List(1).empty());
         }},
        {"228 for another agent",
         "E4 00 0A 00 00 00 2C 01 01 00 00 00",
         {},
         {{CHAR_UI_SKILL_PENDING, {CH_RECV200_NPC, 300, 1, 1}}},
         nullptr},
        {"228 for another skill",
         "E4 00 0A 00 00 00 2D 01 00 00 00 00",
         {},
         {{CHAR_UI_SKILL_PENDING, {CH_RECV200_NPC, 301, 0, 1}}},
         nullptr},
        {"226",
         "E2 00 0A 00 00 00 2C 01 01 00 00 00",
         {},
         {{CHAR_UI_SKILL_PENDING, {CH_RECV200_NPC, 300, 1, 0}}},
         nullptr},
        {"227",
         "E3 00 0A 00 00 00 2D 01 00 00 00 00",
         {},
         {{CHAR_UI_SKILL_PENDING, {CH_RECV200_NPC, 301, 0, 0}}},
         nullptr},
        {"228 for the controlled character does nothing",
         "E4 00 07 00 00 00 2C 01 01 00 00 00",
         {},
         {},
         nullptr},
        {"229",
         "E5 00 0A 00 00 00 2D 01 01 00 00 00 14 00 00 00",
         {},
         {{CHAR_UI_SKILL_RECHARGE, {CH_RECV200_NPC, 301, 1, 0x41A00000, 0x41A00000}}},
         [] { EXPECT_EQ(CharCliSkillBarGetRecharge(CH_RECV200_NPC, 1), 20000u); }},
        {"230",
         "E6 00 0A 00 00 00 2D 01 01 00 00 00",
         {},
         {},
         [] { EXPECT_EQ(CharCliSkillBarGetRecharge(CH_RECV200_NPC, 1), 0u); }},
        {"231",
         "E7 00 0A 00 00 00 2D 01 01 00 00 00",
         {},
         {{CHAR_UI_SKILL_RECHARGE, {CH_RECV200_NPC, 301, 1, 0x7F800000, 0x7F800000}}},
         [] { EXPECT_EQ(CharCliSkillBarGetRecharge(CH_RECV200_NPC, 1), CHAR_SKILL_REMAINING_DISABLED); }},
        {"232",
         "E8 00 0A 00 00 00 2D 01 01 00 00 00 05 00 00 00 00 00 20 40",
         {},
         {{CHAR_UI_SKILL_RECHARGE, {CH_RECV200_NPC, 301, 1, 0x40A00000, 0x40200000}}},
         [] { EXPECT_EQ(CharCliSkillBarGetRecharge(CH_RECV200_NPC, 1), 2500u); }},
        {"233",
         "E9 00 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 05 00 00 00 06 00 00 00 07 00 00 00 08 00 00 "
         "00 "
         "09 00 00 00 0A 00 00 00 0B 00 00 00 0C 00 00 00 0D 00 00 00 0E 00 00 00 0F 00 00 00",
         {},
         {},
         [] { EXPECT_EQ(CharCliGetStat(14), 15u); }},
        {"234", "EA 00 64 00 00 00", {}, {{CHAR_UI_FACTION_VALUE_1, {100}}}, nullptr},
        {"235", "EB 00 65 00 00 00", {}, {{CHAR_UI_FACTION_VALUE_1 + 1, {101}}}, nullptr},
        {"236", "EC 00 66 00 00 00", {}, {{CHAR_UI_FACTION_VALUE_1 + 2, {102}}}, nullptr},
        {"237", "ED 00 67 00 00 00", {}, {{CHAR_UI_FACTION_VALUE_1 + 3, {103}}}, nullptr},
        // The earlier rows' actions are still queued: the shown value waits for them.
        {"238", "EE 00 03 00 00 00 FE FF FF FF", {}, {}, [] { EXPECT_EQ(CharCliGetStat(3), 4u); }},
        {"239", "EF 00 05 00 00 00 07 00 00 00", {}, {{CHAR_UI_VISIBILITY, {7, 5}}}, nullptr},
        {"240 sets the status: the interface hears every bit",
         "F0 00 14 00 00 00 00 80 00 00",
         {},
         {{AV_MSG_CHAR_STATUS, {20, 0x8000, mask[0]}}},
         [] { EXPECT_EQ(CharCliGetContext()->agentPools[20].flags, 0x8000u); }},
        {"241 changes it: the interface hears the changed bits, then none",
         "F0 00 15 00 00 00 00 80 00 00 F1 00 15 00 00 00 02 80 00 00 F1 00 15 00 00 00 02 80 00 00",
         {},
         {{AV_MSG_CHAR_STATUS, {21, 0x8000, mask[0]}}, {AV_MSG_CHAR_STATUS, {21, 0x8002, 0x2}}},
         [] { EXPECT_EQ(CharCliGetContext()->agentPools[21].flags, 0x8002u); }},
        {"242",
         "F2 00 32 6D 65 74",
         {},
         {},
         [] { EXPECT_EQ(CharCliGetContext()->playerTeamToken, 0x74656D32u); }},
        {"243",
         "F3 00 02 00 00 00 01 00 00 00 19 00 00 00 02 00 41 00 62 00",
         {},
         {},
         [] {
             // The tier is found by the message's first word, 2. Its value 0x19 is 25, and the two
             // text units 41 00 62 00 are "Ab".
             EXPECT_EQ(CharCliTitleTierGet(2)->value, 25u);
             EXPECT_EQ(std::u16string(CharCliTitleTierGet(2)->name), u"Ab");
         }},
        {"244",
         "F4 00 03 00 4D 00 00 00",
         {},
         {{CHAR_UI_PLAYER_VALUE, {3, 77}}},
         [] { EXPECT_EQ(CharCliPlayerGetValue(3), 77u); }},
        {"245 before its title is ignored", "F5 00 04 00 00 00 09 00 00 00", {}, {}, nullptr},
        {"246",
         "F6 00 04 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 05 00 00 00 06 00 00 00 07 00 00 "
         "00 "
         "08 00 00 00 09 00 00 00 01 00 4E 00 01 00 54 00",
         {},
         {{CHAR_UI_TITLE, {4}}},
         [] {
             // Nine words follow the title's id, numbered 1 to 9 here so that a field read from
             // the wrong place gives a wrong number. The value is the second of them, and the text
             // asked for is the second string, "T", not "N".
             EXPECT_EQ(CharCliTitleGetValue(4), 2u);
             EXPECT_EQ(std::u16string(CharCliTitleGetText2(4)), u"T");
         }},
        {"247", "F7 00 01 00 00 00 02 00 00 00", {}, {{CHAR_UI_NOTICE_PAIR, {1, 2}}}, nullptr},
        {"248",
         "F8 00 0A 00 00 00",
         {},
         {},
         [] { EXPECT_EQ(ChRecv200HotKey(CH_RECV200_NPC, 0), (ChRecv200Words{0, 0})); }},
        {"249",
         "F9 00 02 00 08 00 00 00 09 00 00 00",
         {},
         {},
         [] {
             EXPECT_EQ(ChRecv200List(1), (ChRecv200Words{8, 9}));
         }},
        {"250 replaces set 6 with the words' bytes",
         "FA 00 01 00 01 02 03 04",
         {},
         {},
         [] {
             const TArray<uint32_t>& set = *CharCliGetCompletionSet6();
             // Fatal, because the set is indexed next. The count on the wire is in words, so the
             // count 1 stands for the four bytes 01 02 03 04, which read low byte first as
             // 0x04030201.
             ASSERT_EQ(set.Count(), 1u);
             EXPECT_EQ(set[0], 0x04030201u);
         }},
        {"251 sets the bit in set 6",
         "FB 00 09 00 01 00 00 00 02 00 00 00",
         {},
         {{CHAR_UI_COMPLETION_MARK6, {0, 1, 4, 1, 0, 2}}},
         [] { EXPECT_EQ((*CharCliGetCompletionSet6())[0], 0x04030201u | 0x200u); }},
        {"252", "FC 00 03 00 00 00 04 00 00 00", {}, {{CHAR_UI_EFFECT_VALUES, {3, 4}}}, nullptr},
        {"253",
         "FD 00 03 00 5A 00 65 00 64 00 01",
         {},
         {{CHAR_UI_NAMED_NOTICE, {1}}},
         [] {
             // The table compares words only, and this message's text is no part of them, so it is
             // checked here; the count is asserted before element 0 is read.
             ASSERT_EQ(Messages(CHAR_UI_NAMED_NOTICE).size(), 1u);
             EXPECT_EQ(Messages(CHAR_UI_NAMED_NOTICE)[0].text, u"Zed");
         }},
    };
    for (const ChRecv200Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows such as 215, 216 and 249 leave their values in the lists on purpose. Without this
        // the values of one row would stand in front of the next row's: 224 kind 2 would find more
        // than its own 5.
        for (TArray<uint32_t>& list : m_context->accumIntList) list.Trim(0);
        g_chCliTestModules.prefs.clear();
        Forget();
        // The result 1 is wanted for rows the receiver ignores as well: a message without effect
        // is still one the client took.
        EXPECT_EQ(ServerSends(MsgTestHex(c.wire)), 1);
        EXPECT_EQ(g_chCliTestStandIns, c.standIns);
        std::vector<std::pair<unsigned, ChRecv200Words>> ui;
        // No message is filtered out, so one that a row doesn't list fails it just as a missing
        // one does.
        for (const ChCliTestMsg& msg : AllMessages()) ui.push_back({msg.id, msg.words});
        EXPECT_EQ(ui, c.ui);
        // Checked ahead of the state queries, so it covers what the handlers logged and not what a
        // query might log.
        EXPECT_TRUE(g_chCliTestErrors.empty());
        if (c.state) c.state();
    }
}

// 132 shares 215's handler; its row belongs to the other group's table, so its decoded record is handed to
// the handler here.
TEST_F(ChMsgRecv200Test, TheFirstListsAppendOf132SharesTheHandler) {
    // A decoded record: the message id, the number of elements, then room for sixteen. Two of them
    // are used and the rest are zero, so a handler that ignored the count would append zeros.
    uint32_t record[2 + 16] = {CHAR_SRV_LIST0_APPEND, 2, 21, 22};
    EXPECT_EQ(CharMsgRecvList0Append(record, nullptr), 1);
    // Message 215 comes over the wire with 0x17, which is 23. That it lands behind 21 and 22 shows
    // that both messages append to the same list and that neither clears it.
    ServerSends(MsgTestHex("D7 00 01 00 17 00 00 00"));
    EXPECT_EQ(ChRecv200List(0), (ChRecv200Words{21, 22, 23}));
}

// The actions the agent's view has queued, "code value value value" each, taken off its queue.
std::vector<std::string> ChRecv200TakeQueued(uint32_t agent) {
    std::vector<std::string> queued;
    IAgentView::CChar* view = AvManagerFindChar(agent);
    // An agent without a view gives the same empty answer as one with an empty queue. A test that
    // expects nothing queued has to make sure of the view first.
    if (!view) return queued;
    // The loop ends because releasing an action takes it off the queue, which brings the next one
    // to the head.
    while (IAgentView::ActionChar* action = view->m_actionQueue.Head()) {
        // The payload is read into the string before the release, after which the action must not
        // be touched.
        const AvActionData* data = AvActionGetData(action);
        queued.push_back(std::to_string(action->code) + " " + std::to_string(data->payload[0]) + " " +
                         std::to_string(data->payload[1]) + " " + std::to_string(data->payload[2]));
        view->ReleaseAction(action);
    }
    return queued;
}

TEST_F(ChMsgRecv200Test, StagedValueCodesQueueOneAttackAndClearTheStages) {
    AvCharCreate(CH_RECV200_NPC, CHAR_CLASS_MONSTER_BASE + 2);
    // Fatal, since without a view each later "nothing queued" would hold for the wrong reason.
    ASSERT_NE(AvManagerFindChar(CH_RECV200_NPC), nullptr);
    // 25 then 22: action 6 with stage 25, every stage cleared.
    ServerSends(MsgTestHex("9F 00 19 00 00 00 0A 00 00 00 03 00 00 00"));
    // 0x19 is code 25, which only stores its 3 as a stage; 0x16 is code 22, which queues the
    // attack and uses that stage up. In "6 9 3 0" the 9 is the value of code 22 and the 3 the
    // stage of code 25.
    ServerSends(MsgTestHex("9F 00 16 00 00 00 0A 00 00 00 09 00 00 00"));
    EXPECT_EQ(ChRecv200TakeQueued(CH_RECV200_NPC), (std::vector<std::string>{"6 9 3 0"}));
    for (uint32_t stage : m_context->pendingParams) EXPECT_EQ(stage, 0u);
    // A following 22 finds no stage: action 5 with zeros.
    Forget();
    // The same code 22 again. The kept stage decides the action: with one it was 6, without one it
    // is 5, and a stage left over from before would show as a 3 in the second place.
    ServerSends(MsgTestHex("9F 00 16 00 00 00 0A 00 00 00 09 00 00 00"));
    EXPECT_EQ(ChRecv200TakeQueued(CH_RECV200_NPC), (std::vector<std::string>{"5 9 0 0"}));

    // 23 and 24 from the source's message, then 28: action 5 with stage 24 and stage 23 marked.
    Forget();
    ServerSends(MsgTestHex("A0 00 17 00 00 00 0A 00 00 00 07 00 00 00 01 00 00 00"));
    ServerSends(MsgTestHex("A0 00 18 00 00 00 0A 00 00 00 07 00 00 00 02 00 00 00"));
    // Codes 23 and 24 leave the stages 1 and 2, and 0x1C is code 28 with the value 8. In "5 8 2
    // 17" the 2 is stage 24, and 17 is stage 23's 1 with 16 added as the mark. The actions belong
    // to agent 10, the first agent in the message, though agent 7 is named as the source.
    ServerSends(MsgTestHex("A0 00 1C 00 00 00 0A 00 00 00 07 00 00 00 08 00 00 00"));
    EXPECT_EQ(ChRecv200TakeQueued(CH_RECV200_NPC), (std::vector<std::string>{"5 8 2 17"}));

    // A client without a view of its own queues nothing and keeps no stage.
    Forget();
    // Replaces the client's flags as a whole, which is why this is the last step of the test. Code
    // 25 must keep no stage either: one kept now would be used by whichever attack came next.
    m_context->clientFlags = CHAR_CLIENT_FLAG_SYNTH;
    ServerSends(MsgTestHex("9F 00 19 00 00 00 0A 00 00 00 03 00 00 00"));
    ServerSends(MsgTestHex("9F 00 16 00 00 00 0A 00 00 00 09 00 00 00"));
    EXPECT_TRUE(ChRecv200TakeQueued(CH_RECV200_NPC).empty());
    for (uint32_t stage : m_context->pendingParams) EXPECT_EQ(stage, 0u);
}

TEST_F(ChMsgRecv200Test, AnAgentLeavesEveryStoreAndItsEmptiedBuffStateWithIt) {
    Stores(CH_RECV200_NPC);
    // Both agents get the same stores, so a removal that clears a whole store, not just one
    // agent's entry, is seen on the second agent.
    Stores(CH_RECV200_OTHER);
    CharCliKeyedValueSet(CH_RECV200_NPC, 4);
    CharCliKeyedValueSet(CH_RECV200_OTHER, 5);
    ChCliAttribState* attribs = m_context->attribState;
    // The emptied buff state stays: removing its buff again finds the state but not the buff.
    CharCliBuffTargetRemove(CH_RECV200_NPC, 3);
    // The wording of the line is what counts. This one says that the state exists and the buff
    // doesn't; the other one, expected after the agent has left, says that there is no state.
    EXPECT_EQ(ChCliTestErrorCount("BuffId is not on agent"), 1u);
    Forget();

    ServerSends(MsgTestHex("F8 00 0A 00 00 00"));
    EXPECT_TRUE(g_chCliTestStandIns.empty());
    // The getters answer with a plain default for an agent that has no entry: 0 here and for the
    // keyed value, CHAR_PROFESSION_NONE for the profession. The values stored before were 9, 4 and
    // 1, so none of them can be taken for a default.
    EXPECT_EQ(ChCliAttribGetTotal(attribs, CH_RECV200_NPC), 0);
    EXPECT_EQ(CharCliProfessionGetPrimary(CH_RECV200_NPC), CHAR_PROFESSION_NONE);
    EXPECT_EQ(CharCliGetKeyedValue(CH_RECV200_NPC), 0u);
    CharCliBuffTargetRemove(CH_RECV200_NPC, 3);
    EXPECT_EQ(ChCliTestErrorCount("No BuffState exists for agent"), 1u);

    // The other agent keeps all of it.
    Forget();
    EXPECT_EQ(ChCliAttribGetTotal(attribs, CH_RECV200_OTHER), 9);
    EXPECT_EQ(CharCliProfessionGetPrimary(CH_RECV200_OTHER), 1u);
    EXPECT_EQ(CharCliGetKeyedValue(CH_RECV200_OTHER), 5u);
    // The same probe as for the agent that left, now with the other answer: the emptied state of
    // agent 11 is still there.
    CharCliBuffTargetRemove(CH_RECV200_OTHER, 3);
    EXPECT_EQ(ChCliTestErrorCount("BuffId is not on agent"), 1u);
}

TEST_F(ChMsgRecv200Test, DataTheStoresCannotTakeIsDroppedWithTheStateUnchanged) {
    struct RefusedCase {
        const char* what;
        const char* wire;
        const char* error;
    };
    // Each case lies next to one the wire table accepts. Source 4 is taken and 5 is not, stat 14
    // can be read while 15 (0x0F) is refused, and two skills need two copies. 0x2000 is agent
    // 8192.
    const RefusedCase cases[] = {
        {"160 code 14 with source 5", "A0 00 0E 00 00 00 0A 00 00 00 05 00 00 00 01 00 00 00", "value id 5"},
        {"160 code 15 with source 5", "A0 00 0F 00 00 00 0A 00 00 00 05 00 00 00 01 00 00 00", "value id 5"},
        {"238 with stat 15", "EE 00 0F 00 00 00 01 00 00 00", "stat 15 ignored"},
        {"218 with fewer copies than skills",
         "DA 00 0A 00 00 00 02 00 2C 01 00 00 2D 01 00 00 01 00 00 00 00 00 00", "2 skills with 1 copies"},
        {"248 for an agent the engine cannot hold", "F8 00 00 20 00 00", "agent 8192 ignored"},
    };
    // The stores and list 1 are given entries first, so that a handler that wrongly cleared
    // something would change the digest.
    Stores(CH_RECV200_NPC);
    CharCliIntListAppend(1, &AGENT);
    Forget();
    // Taken once for all cases, so damage done by one case also fails those after it. Nothing in
    // the loop may change the client's state.
    const ChCliTestDigest before(m_context);
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        Forget();
        // Refused data doesn't end the connection; the handler still reports the message as taken.
        EXPECT_EQ(ServerSends(MsgTestHex(c.wire)), 1);
        // The total and the text are both checked: exactly one line, and it is the expected one.
        EXPECT_EQ(g_chCliTestErrors.size(), 1u);
        EXPECT_EQ(ChCliTestErrorCount(c.error), 1u);
        EXPECT_TRUE(g_chCliTestStandIns.empty());
        EXPECT_TRUE(AllMessages().empty());
        EXPECT_TRUE(ChCliTestDigest(m_context) == before);
    }
}

// The game peer's fight, its character records decoded by the client's handlers: the value codes queue the
// blow, the skill and its projectile on the fighters' views, each damage bound to the action that deals it;
// flushed, the views' queues empty and the shown health is the server's.
TEST_F(ChMsgRecv200Test, ThePeersFightQueuesBlowSkillAndProjectileOnTheViews) {
    // The files of the ghosts the fight starts (the blows' hit spark and the skill's finish), so that they
    // show rather than being left out with an Error line each.
    for (const unsigned content : {CONST_AV_HIT_SPARK_0, CONST_AV_SKILL_FINISH})
        ASSERT_TRUE(PackModelFile(ConstAvGetContent(content), MdlPackedCharacterModel()));
    AddChar(PEER_CHAR_AGENT, CHAR_CLASS_MONSTER_BASE + 2, 0, 0, 0);
    // The last two arguments, 300 and 0, are the foe's place. The projectile's payload is checked
    // against them further down.
    AddChar(PEER_CHAR_FOE, CHAR_CLASS_MONSTER_BASE + 2, 0, 300, 0);
    IAgentView::CChar* player = AvManagerFindChar(PEER_CHAR_AGENT);
    IAgentView::CChar* foe = AvManagerFindChar(PEER_CHAR_FOE);
    ASSERT_TRUE(player && foe);
    const std::vector<PeerGameStep> script = PeerCharFightScript();
    // Sends the steps of exactly one moment, in the script's order, and passes each on to the
    // client before the next one is sent. Steps with an empty record have nothing to send and are
    // skipped.
    const auto play = [&](uint32_t timeMs) {
        for (const PeerGameStep& step : script) {
            if (step.timeMs != timeMs || step.record.empty()) continue;
            MsgConn* server = PeerServerConn(m_pair->server);
            MsgConnSendStruct(server, (unsigned)step.record.size(), step.record.data());
            MsgConnFlush(server);
            m_pair->ToClient();
        }
    };
    const auto codes = [](const IAgentView::CChar* view) {
        std::vector<int32_t> found;
        // Walks the queue without taking anything off, unlike ChRecv200TakeQueued, because the
        // actions are needed again for the bindings and for the flush.
        for (IAgentView::ActionChar* a = view->m_actionQueue.Head(); a; a = view->m_actionQueue.Next(a))
            found.push_back(a->code);
        return found;
    };

    // The foe's blow: the attack on the player, its begin and end; the player's damage waits for the begin.
    play(100);
    EXPECT_EQ(codes(foe), (std::vector<int32_t>{AV_ACTION_ATTACK, AV_ACTION_ATTACK_BEGIN, AV_ACTION_ATTACK_END}));
    EXPECT_EQ(AvActionGetData(foe->m_actionQueue.Head())->payload[0], PEER_CHAR_AGENT);
    ASSERT_NE(player->m_effectQueue.Head(), nullptr);
    AvEffectHead* damage = AvEffectGetHead(player->m_effectQueue.Head());
    EXPECT_EQ(damage->code, AV_EFFECT_DAMAGE);
    ASSERT_NE(damage->action, nullptr);
    // The damage waits in the player's effect queue, but the action it is bound to is in the foe's
    // action queue. The effect thus depends on another view's progress.
    EXPECT_EQ(damage->action->code, AV_ACTION_ATTACK_BEGIN);
    EXPECT_EQ(foe->m_attackInterval, 2.0f);

    // The player's skill: activation on the foe, the effect's begin, the projectile to the foe's place and the
    // finish; the foe's damage rides on the projectile.
    play(200);
    EXPECT_EQ(codes(player), (std::vector<int32_t>{AV_ACTION_SKILL_ACTIVATION, AV_ACTION_SKILL_BEGIN,
                                                   AV_ACTION_PROJECTILE, AV_ACTION_SKILL_FINISHED}));
    IAgentView::ActionChar* activation = player->m_actionQueue.Head();
    EXPECT_EQ(AvActionGetData(activation)->payload[0], PEER_CHAR_FOE);
    EXPECT_EQ(AvActionGetData(activation)->payload[1], PEER_CHAR_FIGHT_SKILL);
    // Two steps on from the activation, past the skill's begin, comes the projectile, the third of
    // the four actions listed above.
    IAgentView::ActionChar* projectile = player->m_actionQueue.Next(player->m_actionQueue.Next(activation));
    // The payload is a row of plain words, some of which hold float bits. The places 1, 3 and 4
    // are read as floats and place 2 as a number.
    EXPECT_EQ(AvActionPayloadFloat(projectile, 1), PEER_CHAR_FIGHT_FLIGHT);
    EXPECT_EQ(AvActionGetData(projectile)->payload[2], PEER_CHAR_FIGHT_PROJECTILE);
    EXPECT_EQ(AvActionPayloadFloat(projectile, 3), 300.0f);
    EXPECT_EQ(AvActionPayloadFloat(projectile, 4), 0.0f);
    ASSERT_NE(foe->m_effectQueue.Head(), nullptr);
    // Compared by pointer, so the damage has to be bound to this very action and not merely to one
    // with the same code.
    EXPECT_EQ(AvEffectGetHead(foe->m_effectQueue.Head())->action, projectile);

    // Both views are flushed before either is checked, hence the two loops: the player's damage
    // hangs on the foe's blow and the foe's damage on the player's projectile.
    for (IAgentView::CChar* view : {foe, player}) view->Flush();
    for (IAgentView::CChar* view : {foe, player}) {
        EXPECT_TRUE(view->m_actionQueue.Empty());
        EXPECT_TRUE(view->m_effectQueue.Empty());
        // The shown value is held apart from the server's and catches up as the effects are
        // applied. After the flush no damage is outstanding, so the two have to agree.
        EXPECT_EQ(view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].value,
                  view->m_data->stats[AV_CHAR_STAT_HEALTH].value);
    }
    EXPECT_TRUE(g_chCliTestErrors.empty());
}
