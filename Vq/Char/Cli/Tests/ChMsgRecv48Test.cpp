// ChMsgRecv48Test.cpp: the server's character messages 48 to 111 from their wire bytes to what the character
// client's receivers, the stand-ins of the stores to come and the interface got; the edge cases of quests,
// equipment, player flags and the dialogue texts collected in pieces; the server data the handlers and
// receivers drop; and every server message of the protocol taken with all its fields zero.
#include "Vq/Char/CharMsgRecv.h"
#include "Vq/Char/CharMsgUi.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Char/Cli/Tests/ChCliTestObject.h"

#include "Engine/Text/Text.h"
#include "Vq/AgentView/AvChar.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/Char/CharData.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Download/Download.h"
#include "Vq/Item/Cli/ItCliRecv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// Filled in before the tests start. A letter is one part of the record: w a word, t a text, l4 a
// list with four words per element. With "wl4" message 108 becomes {0, 1, 4, 1, 3, 2}, the word 0,
// the count 1 and one element of four words, and with no element it is {0, 0}.
const bool s_recv48Layouts = ChCliTestUiRegister({
    {CHAR_UI_HEADLINE, "t"},
    {CHAR_UI_NOTICE, "ttwww"},
    {CHAR_UI_FIFTHS, "ww"},
    {CHAR_UI_PAIR, "ww"},
    {CHAR_UI_PAIR_AGENT, "www"},
    {CHAR_UI_PAIR_POINT, "wwwwww"},
    {CHAR_UI_NOTICE_LIST, "wl4"},
    {CHAR_UI_QUEST_ADD, "wwwwwww"},
    {CHAR_UI_QUEST_LOG_TEXTS, "wwwwwww"},
    {CHAR_UI_QUEST_MARKER, "wwwwwww"},
    {CHAR_UI_QUEST_REMOVE, "w"},
    {CHAR_UI_QUEST_ACTIVE, "wwwwwww"},
    {CHAR_UI_QUEST_MARKER_FLAGGED, "wwwwwww"},
    {CHAR_UI_QUEST_NOTIFY, "wl4"},
    {CHAR_UI_ATTRIB_REMOVED, "ww"},
    {CHAR_UI_ATTRIB_POINTS, "ww"},
    {CHAR_UI_ATTRIB_TOTAL, "ww"},
    {CHAR_UI_ATTRIB_RECORD, "wwwwww"},
    {CHAR_UI_BUFF_SOURCE_REMOVE, "ww"},
    {CHAR_UI_BUFF_TARGET_EXTEND, "www"},
    {CHAR_UI_BUFF_TARGET_REMOVE, "w"},
    {AV_MSG_CHAR_COMBO, "ww"},
});

// The UI messages the rows compare: those registered above and the module's own that messages 48-111 send.
const std::set<unsigned> s_recv48Shown = {CHAR_UI_HEADLINE,
                                          CHAR_UI_NOTICE,
                                          CHAR_UI_FIFTHS,
                                          CHAR_UI_PAIR,
                                          CHAR_UI_PAIR_AGENT,
                                          CHAR_UI_PAIR_POINT,
                                          CHAR_UI_NOTICE_LIST,
                                          CHAR_UI_QUEST_ADD,
                                          CHAR_UI_QUEST_LOG_TEXTS,
                                          CHAR_UI_QUEST_MARKER,
                                          CHAR_UI_QUEST_REMOVE,
                                          CHAR_UI_QUEST_ACTIVE,
                                          CHAR_UI_QUEST_NOTIFY,
                                          CHAR_UI_ATTRIB_REMOVED,
                                          CHAR_UI_QUEST_MARKER_FLAGGED,
                                          CHAR_UI_ATTRIB_POINTS,
                                          CHAR_UI_ATTRIB_TOTAL,
                                          CHAR_UI_ATTRIB_RECORD,
                                          CHAR_UI_BUFF_TARGET_EXTEND,
                                          CHAR_UI_BUFF_SOURCE_REMOVE,
                                          CHAR_UI_BUFF_TARGET_REMOVE,
                                          AV_MSG_CHAR_COMBO,
                                          CHAR_UI_ACCT_NAME_SET,
                                          CHAR_UI_ACCT_NAME_RENAME,
                                          CHAR_UI_ACCT_NAME_UPDATE,
                                          CHAR_UI_PLAYER_FLAGS,
                                          CHAR_UI_LISTED_AGENT_REMOVE,
                                          CHAR_UI_BUNDLE_TAKEN,
                                          CHAR_UI_BUNDLE_DROPPED};

// The content files message 106 queued with the downloader.
std::vector<uint32_t> g_recv48Downloads;

// Records and wire carry floats as their 32 raw bits, so the rows compare words. 1.5f is
// 0x3FC00000, on the wire 00 00 C0 3F.
uint32_t Recv48F(float value) {
    return MsgTestFloatBits(value);
}

// The items the server told of, through the item module's receiver: 500 is a bundle (type 6), 501 a plain
// item.
void Recv48MakeItems() {
    // The equipment rows need both kinds. 0x1F4 (500) put into slot 0 must tell the interface of a
    // bundle taken, 0x1F5 (501) in the same slot must say nothing.
    ItemCliOnGeneral({500, 1, 6, 0, 0, 0, 0, 0, 0}, false);
    ItemCliOnGeneral({501, 1, 2, 0, 0, 0, 0, 0, 0}, false);
}

// A UI message as a row expects it: its id, record words and texts.
struct ChRecv48Ui {
    unsigned id;
    std::vector<uint32_t> words;
    // Has a default, so that the many rows without a text can leave it out. Where a layout has
    // several texts, an empty one still counts as an element.
    std::vector<std::u16string> texts = {};
    bool operator==(const ChRecv48Ui& other) const {
        return id == other.id && words == other.words && texts == other.texts;
    }
};
// gtest finds this function by its name and its argument's namespace when a comparison fails. It
// prints the id in hex, the way back to decimal for the words, and only the number of texts.
void PrintTo(const ChRecv48Ui& ui, std::ostream* out) {
    *out << std::hex << "0x" << ui.id << std::dec << " {";
    for (uint32_t word : ui.words) *out << " " << word;
    *out << " } texts " << ui.texts.size();
}

// One message of the wire table: its bytes, then the stand-ins' calls and the UI messages it caused, and the
// state its receiver left (checked by queries). before prepares the state the message needs.
// Agent 9 as hero 4 and as a pet.
void Recv48HeroAndPet() {
    // Set up ahead of the row for 98 and still used by those for 99 and 102, which have no
    // preparation of their own. One agent is given both roles because messages 98 and 99 are
    // expected to change the hero and the pet alike.
    CharCliHeroData data = {};
    data.hero = 4;
    CharCliHeroDataAdd(data);
    CharCliHeroActivate(4, 9, 1, 0);
    CharCliPetAdd(9, 7, u"Rex", 0, 0, 0);
}

// Agent 9's skill bar: skill 291, copy 2 on hot key 0.
void Recv48Bar() {
    // The wire of message 104 names the same pair: 23 01 is 291, followed by copy 2. The bar is
    // loaded again before each row that needs one, so those rows don't depend on each other.
    const uint32_t skill = 291, copy = 2;
    CharCliSkillBarLoad(9, 1, &skill, &copy, 1);
}

// A row runs in this order: before, a clearing of all that was recorded, the message, the
// comparisons, state. What before causes is therefore not compared. Both functions may be left
// out.
struct ChRecv48Row {
    const char* wire;
    std::vector<std::string> standIns;
    std::vector<ChRecv48Ui> shown;
    std::function<void()> state = nullptr;
    std::function<void()> before = nullptr;
};

// Fixture with the controlled character, two monsters of one class and two known items. Its static
// helpers turn the client's stores into plain vectors, so that a row can state a whole store in
// one comparison.
class ChMsgRecv48Test : public ChCliTestObject {
protected:
    static constexpr uint32_t NPC = 9, OTHER = 11, NPC_CLASS = 2;

    void SetUp() override {
        ChCliTestObject::SetUp();
        // A fatal failure in the base class's SetUp returns only from there; going on would use a
        // connection or a context that may not exist.
        if (HasFatalFailure()) return;
        g_chCliTestModules.playerId = PLAYER;
        Controlled();
        DefineClass(NPC_CLASS);
        AddChar(NPC, CHAR_CLASS_MONSTER_BASE + NPC_CLASS);
        AddChar(OTHER, CHAR_CLASS_MONSTER_BASE + NPC_CLASS);
        // Before the final clearing, so that whatever the items cause is not counted against the
        // first row.
        Recv48MakeItems();
        Forget();
    }

    static void Forget() {
        ClearMessages();
        g_chCliTestStandIns.clear();
        g_chCliTestErrors.clear();
    }
    // The server sends the wire bytes; the client takes them and keeps the connection.
    void Receive(const std::string& wire) {
        // A failed ASSERT leaves Receive and not the test that called it. Callers that can't go on
        // without the message wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(ServerSends(wire), 1);
        ASSERT_EQ(MsgConnGetError(m_pair->client), 0u);
    }
    // A string literal picks this overload and is read as hex. Wire bytes built by hand must be
    // passed as a std::string, which also keeps the zero bytes in them.
    void Receive(const char* hex) { Receive(MsgTestHex(hex)); }
    static std::vector<ChRecv48Ui> Shown() {
        std::vector<ChRecv48Ui> shown;
        for (const ChCliTestMsg& msg : AllMessages()) {
            // Messages outside the set are dropped without a failure. The dialogue texts and the
            // map point are not in it, so their rows look them up by id in state.
            if (!s_recv48Shown.count(msg.id)) continue;
            std::vector<std::u16string> texts = msg.texts;
            // A single text may be recorded in text with texts left empty; it is moved into the
            // list so that rows have one form to compare.
            if (texts.empty() && !msg.text.empty()) texts = {msg.text};
            shown.push_back({msg.id, msg.words, texts});
        }
        return shown;
    }
    static ChCliAttribState* Attribs() { return CharCliGetContext()->attribState; }
    static uint32_t ActiveQuest() {
        // A start value that is no quest of these tests. If the query wrote nothing, the
        // comparison would fail with this number and not pass by chance on a 0.
        uint32_t id = 0xDEAD;
        CharCliGetActiveQuest(&id, nullptr, nullptr);
        return id;
    }
    static std::vector<uint32_t> Quests() {
        std::vector<uint32_t> ids;
        unsigned iterator = 0;
        // The enumeration keeps its place in iterator, which has to start at 0, and marks its end
        // with 0xFFFFFFFF, so that value can't be listed as a quest.
        for (uint32_t id; (id = CharCliEnumQuests(&iterator)) != 0xFFFFFFFF;) ids.push_back(id);
        return ids;
    }
    static std::vector<uint32_t> Words(const TArray<uint32_t>& array) {
        return std::vector<uint32_t>(array.Ptr(), array.Ptr() + array.Count());
    }
    static std::vector<uint32_t> Items(uint32_t agent) {
        const ChCliBase* object = Object(agent);
        // Copies all slots, so a row that expects one changed slot also shows that the others kept
        // their items.
        return std::vector<uint32_t>(object->m_items, object->m_items + CHAR_EQUIP_PROPS);
    }
    // Coded strings: text 100 (the one unit 0x164 the table's message 93 carries), and one of several units.
    static std::u16string Coded() { return TextFormat(100); }
    // Made of several units by its parameters, so that it can be cut into pieces for message 93.
    static std::u16string CodedLong() { return TextFormat(100, 1u, 77u, TEXT_PARAM_STR1, u"Ann"); }
    static std::string CodedStandIn() { return CStandInText(Coded().c_str()).Str(); }
};

std::vector<uint32_t> ChRecv48Quest(uint32_t id, float x, float y, uint32_t plane, uint32_t map,
                                    uint32_t flags) {
    // The order of the record, which isn't that of the wire: the map comes after a word that is 0
    // in all these records. Message 73 sends 5, 10.5, -3.0, 7, 0x2A and 8, which gives {5, 10.5f,
    // -3.0f, 7, 0, 42, 8}.
    return {id, Recv48F(x), Recv48F(y), plane, 0, map, flags};
}

// Every message of 48 to 111 through the wire, in id order; earlier rows leave what later ones need.
TEST_F(ChMsgRecv48Test, EveryMessageReachesItsReceiverWithItsFieldsInOrder) {
    // Taken from the game's own table, so the rows hold whatever the costs are. The cost shown
    // goes with the first of the two ranks in the record: for message 58, which sends 4 and 5, it
    // is the cost of rank 4.
    const int32_t cost1 = CharDataAttribGetRankCost(1), cost2 = CharDataAttribGetRankCost(2),
                  cost4 = CharDataAttribGetRankCost(4);
    // One client takes all rows, so their order is part of the test. The rename of 49 shows the
    // six values of 48, and 50 shows the name of 49; agent 11's attribute state from 55 serves 56
    // to 59; quest 5 from 73 is changed step by step up to 84. A new row must leave what those
    // after it expect.
    const ChRecv48Row rows[] = {
        // 48-50: the account name and its six values.
        {"30 00 02 00 41 00 62 00 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 05 00 00 00 06 00 00 00",
         {},
         {{CHAR_UI_ACCT_NAME_SET, {1, 2, 3, 4, 5, 6}, {u"Ab"}}}},
        {"31 00 01 00 43 00", {}, {{CHAR_UI_ACCT_NAME_RENAME, {1, 2, 3, 4, 5, 6}, {u"C"}}}},
        {"32 00 0A 00 00 00 0B 00 00 00 0C 00 00 00 0D 00 00 00 0E 00 00 00 0F 00 00 00",
         {},
         {{CHAR_UI_ACCT_NAME_UPDATE, {10, 11, 12, 13, 14, 15}, {u"C"}}}},
        {"33 00 02 00 48 00 69 00", {}, {{CHAR_UI_HEADLINE, {}, {u"Hi"}}}},
        {"34 00 03 00 09 00 00 00",
         {},
         {},
         [] {
             // The 16-bit 3 is the member and the word after it the target, agent 9.
             EXPECT_EQ(g_chCliTestModules.memberTargets,
                       (std::vector<std::pair<uint32_t, uint32_t>>{{3, NPC}}));
         }},
        // The attack speed goes to the agent's view, which agent 9 does not have here: nothing else changes.
        {"35 00 09 00 00 00 00 00 C0 3F 00 00 80 3E", {}, {}},
        // 54-59: the attribute state of agents 9 and 11.
        {"36 00 09 00 00 00 00 00 00 00",
         {},
         {{CHAR_UI_ATTRIB_POINTS, {NPC, 10}}, {CHAR_UI_ATTRIB_RECORD, {NPC, 20, 2, 2, (uint32_t)cost2, ~0u}}},
         nullptr,
         [] {
             // Message 54 answers a request the client has made, so there has to be one. The
             // decrease is the first, sequence 0, which the message names. After the answer the
             // interface is told 10 points and rank 2, the values from before the decrease.
             ChCliAttribOnCreate(Attribs(), NPC, 10, 30);
             ChCliAttribOnSetOne(Attribs(), NPC, 20, 2, 2);
             ChCliAttribDecrease(Attribs(), NPC, 20); // pending under sequence 0
         }},
        {"37 00 0B 00 00 00 05 1E",
         {},
         {},
         [] {
             // 05 and 1E are the points and the total, 30, each sent as one byte. The new state is
             // not announced; the interface hears of it from the rows that change it afterwards.
             EXPECT_EQ(ChCliAttribGetPoints(Attribs(), OTHER), 5);
             EXPECT_EQ(ChCliAttribGetTotal(Attribs(), OTHER), 30);
         }},
        {"38 00 0B 00 00 00 07", {}, {{CHAR_UI_ATTRIB_POINTS, {OTHER, 7}}}},
        {"39 00 0B 00 00 00 1F", {}, {{CHAR_UI_ATTRIB_TOTAL, {OTHER, 31}}}},
        {"3A 00 0B 00 00 00 03 00 15 00 00 00 04 00 00 00 05 00 00 00",
         {},
         {{CHAR_UI_ATTRIB_RECORD, {OTHER, 21, 4, 5, (uint32_t)cost4, ~0u}}}},
        {"3B 00 0B 00 00 00 16 01 03",
         {},
         {{CHAR_UI_ATTRIB_RECORD, {OTHER, 22, 1, 3, (uint32_t)cost1, ~0u}}}},
        {"3C 00 05 00 06 00 00 00 03 00 00 00", {}, {{CHAR_UI_PLAYER_FLAGS, {PLAYER, 3, 6}}}},
        {"3D 00 02 00 4E 00 63 00 00 00 04 09 00 00 00",
         {},
         {{CHAR_UI_NOTICE, {4, Recv48F(-1.0f), 9}, {u"Nc", u""}}}},
        {"3E 00 09 00 00 00",
         {},
         {{CHAR_UI_LISTED_AGENT_REMOVE, {NPC}}},
         [] {
             // A 0 ends this enumeration. The agent is put on the list just before the message, so
             // an empty list here is the message's doing.
             unsigned iterator = 0;
             EXPECT_EQ(CharCliEnumListedAgents(&iterator), 0u);
         },
         [] { CharCliListedAgentAdd(NPC); }},
        // 63-68: buffs 9 maintains and buffs on the controlled character 7.
        {"3F 00 07 00 00 00 09 00 00 00 2C 01 04 00 00 00 11 00 00 00",
         {},
         {},
         [] {
             // The message names the target (7) first and the source (9) second, but the buff is
             // filed under its source, and the target becomes a field of the entry.
             unsigned iterator = 0;
             const CharBuffSource* source = CharCliBuffEnumSources(NPC, &iterator);
             ASSERT_NE(source, nullptr);
             EXPECT_EQ(
                 (std::vector<uint32_t>{source->skill, source->value, source->buffId, source->targetAgent}),
                 (std::vector<uint32_t>{300, 4, 0x11, AGENT}));
         }},
        {"40 00 09 00 00 00 11 00 00 00",
         {},
         {{CHAR_UI_BUFF_SOURCE_REMOVE, {NPC, 0x11}}},
         [] {
             unsigned iterator = 0;
             EXPECT_EQ(CharCliBuffEnumSources(NPC, &iterator), nullptr);
         }},
        {"41 00 07 00 00 00 09 00 00 00 2C 01 04 00 00 00 21 00 00 00",
         {},
         {},
         [] {
             // The same fields as in message 63, but filed under the target, agent 7, with 9 kept
             // as the source.
             unsigned iterator = 0;
             const CharBuffTarget* target = CharCliBuffEnumTargets(AGENT, &iterator);
             ASSERT_NE(target, nullptr);
             EXPECT_EQ(
                 (std::vector<uint32_t>{target->skill, target->value, target->buffId, target->sourceAgent}),
                 (std::vector<uint32_t>{300, 4, 0x21, NPC}));
         }},
        {"42 00 07 00 00 00 2D 01 05 00 00 00 22 00 00 00 00 00 20 40",
         {},
         {},
         [] {
             // Starts at 1 to pass over buff 0x21, which the row before put on the same agent, and
             // reach the new buff 0x22.
             unsigned iterator = 1;
             const CharBuffTarget* target = CharCliBuffEnumTargets(AGENT, &iterator);
             ASSERT_NE(target, nullptr);
             EXPECT_EQ(
                 (std::vector<uint32_t>{target->skill, target->value, target->buffId, target->sourceAgent}),
                 (std::vector<uint32_t>{301, 5, 0x22, 0}));
             // The last four bytes, 00 00 20 40, are 2.5f. This message names no source, so the
             // entry has 0 there and a duration in its place.
             EXPECT_EQ(target->duration, 2.5f);
         }},
        {"43 00 07 00 00 00 06 00 00 00 22 00 00 00 00 00 80 40",
         {},
         {{CHAR_UI_BUFF_TARGET_EXTEND, {6, 0x22, Recv48F(4.0f)}}}},
        {"44 00 07 00 00 00 21 00 00 00", {}, {{CHAR_UI_BUFF_TARGET_REMOVE, {0x21}}}},
        // 69-72: values for the interface and the agent view.
        {"45 00 00 00 C0 3F 00 00 80 3E", {}, {{CHAR_UI_PAIR, {Recv48F(1.5f), Recv48F(0.25f)}}}},
        {"46 00 00 00 C0 3F 00 00 80 3E 09 00 00 00",
         {},
         {{CHAR_UI_PAIR_AGENT, {Recv48F(1.5f), Recv48F(0.25f), NPC}}}},
        {"47 00 00 00 C0 3F 00 00 80 3E 00 00 00 40 00 00 40 40 04 00",
         {},
         {{CHAR_UI_PAIR_POINT, {Recv48F(1.5f), Recv48F(0.25f), Recv48F(2.0f), Recv48F(3.0f), 4, 0}}}},
        {"48 00 09 00 00 00 01", {}, {}}, // the cape switch reaches the view (none here): no stand-in
        // 73-84: quest 5 (made active), quest 6 completed, quest 8 added without a marker and removed.
        {"49 00 05 00 00 00 00 00 28 41 00 00 40 C0 07 00 2A 00 08 00 00 00 01 00 4E 00 01 00 44 00 01 00 54 "
         "00 "
         "4D 00",
         {},
         {{CHAR_UI_QUEST_ADD, ChRecv48Quest(5, 10.5f, -3.0f, 7, 42, 0x8)}},
         [] { EXPECT_EQ(ActiveQuest(), 5u); }},
        {"4A 00 06 00 00 00",
         {},
         {{CHAR_UI_QUEST_REMOVE, {6}}},
         [] { EXPECT_EQ(Words(CharCliGetCompletedQuests()), (std::vector<uint32_t>{1u << 6})); }},
        {"4B 00 02 00 01 00 00 00 00 00 00 80",
         {},
         {},
         [] {
             // The two words replace the set: the bit of quest 6, set by the row before, is gone.
             // 0x80000000 in the second word is bit 31 of it, which is quest 63.
             EXPECT_EQ(Words(CharCliGetCompletedQuests()), (std::vector<uint32_t>{1, 0x80000000}));
         }},
        {"4C 00 05 00 00 00 02 00 4C 00 31 00 02 00 4C 00 32 00",
         {},
         {{CHAR_UI_QUEST_LOG_TEXTS, ChRecv48Quest(5, 10.5f, -3.0f, 7, 42, 0x9)}},
         [] {
             // The name and the description come from message 73 and have to survive the new log
             // texts, as do the third text "T" and the value 0x4D, 77. The record's flags went
             // from 8 to 9: the log texts set bit 0.
             CharQuestInfo info;
             CharCliGetQuestInfo(5, &info);
             EXPECT_EQ(std::u16string(info.name), u"N");
             EXPECT_EQ(std::u16string(info.description), u"D");
             CharQuestDetails details;
             // Fatal, because the fields of details are read next and nothing else has filled
             // them.
             ASSERT_EQ(CharCliGetQuestDetails(5, &details), 1);
             EXPECT_EQ(std::u16string(details.logText1), u"L1");
             EXPECT_EQ(std::u16string(details.logText2), u"L2");
             EXPECT_EQ(std::u16string(details.text3), u"T");
             EXPECT_EQ(details.value3, 77u);
         }},
        {"4D 00 05 00 00 00 00 00 80 3F 00 00 00 40 03 00 2C 00",
         {},
         {{CHAR_UI_QUEST_MARKER_FLAGGED, ChRecv48Quest(5, 1.0f, 2.0f, 3, 44, 0xB)}}},
        {"4E 00 01 00 00 00 02 00 00 00 03 00 00 00", {}, {{CHAR_UI_QUEST_NOTIFY, {0, 1, 4, 1, 3, 2}}}},
        {"50 00 08 00 00 00 10 00 00 00 01 00 41 00 01 00 42 00 01 00 43 00 09 00",
         {},
         {{CHAR_UI_QUEST_ADD, ChRecv48Quest(8, HUGE_VALF, HUGE_VALF, 0, MISSIONS, 0x10)}},
         [] { EXPECT_EQ(ActiveQuest(), 5u); }},
        {"51 00 05 00 00 00 00 00 80 40 00 00 A0 40 01 00 2D 00",
         {},
         {{CHAR_UI_QUEST_MARKER, ChRecv48Quest(5, 4.0f, 5.0f, 1, 45, 0xB)}}},
        {"52 00 08 00 00 00",
         {},
         {{CHAR_UI_QUEST_REMOVE, {8}}},
         [] { EXPECT_EQ(Quests(), (std::vector<uint32_t>{5})); }},
        {"53 00 05 00 00 00 00 00 C0 40 00 00 E0 40 02 00 2E 00",
         {},
         {{CHAR_UI_QUEST_ACTIVE, ChRecv48Quest(5, 6.0f, 7.0f, 2, 46, 0xB)}}},
        {"54 00 05 00 00 00 02 00 4C 00 33 00",
         {},
         {{CHAR_UI_QUEST_LOG_TEXTS, ChRecv48Quest(5, 6.0f, 7.0f, 2, 46, 0xB)}},
         [] {
             // Only the second log text is replaced, and the flags stay at 0xB: bit 0 was set by
             // message 76 and bit 1 by the marker of 77.
             CharQuestDetails details;
             ASSERT_EQ(CharCliGetQuestDetails(5, &details), 1);
             EXPECT_EQ(std::u16string(details.logText2), u"L3");
         }},
        // 86-90: non-player class 3, player 6 with agent 11.
        {"56 00 03 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 05 00 00 00 06 00 00 00 07 08 00 "
         "00",
         {},
         {},
         [] {
             // Class numbers on the wire count from 0; the client's query wants them on top of the
             // monster base. The seventh of the eight data words comes as a single byte and is
             // widened.
             const uint32_t* data = CharCliClassGetData(CHAR_CLASS_MONSTER_BASE + 3);
             ASSERT_NE(data, nullptr);
             EXPECT_EQ(std::vector<uint32_t>(data, data + CHAR_DATA_WORDS),
                       (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
         }},
        {"57 00 03 00 00 00 02 00 00 01 00 00 00 02 00 00",
         {},
         {},
         [] {
             // The count 2 is followed by the words 0x100 and 0x200. The data word 8 is looked at
             // again because this message must add to the class that 86 made and not start a new
             // one.
             const CharCliNpcClass& npc = CharCliGetContext()->npcClasses[3];
             EXPECT_EQ(std::vector<uint32_t>(npc.composites, npc.composites + npc.compositeCount),
                       (std::vector<uint32_t>{0x100, 0x200}));
             EXPECT_EQ(npc.data[7], 8u);
         }},
        {"58 00 06 00 00 00 02 00 42 00 6F 00",
         {},
         {},
         [] {
             // A player can be known by name before an agent stands for him; until then the agent
             // reads as 0.
             EXPECT_EQ(std::u16string(CharCliPlayerGetRawName(6)), u"Bo");
             EXPECT_EQ(CharCliPlayerGetAgent(6), 0u);
         }},
        // Appearance 0x00300001: primary profession 3 in slot 3.
        {"59 00 06 00 00 00 0B 00 00 00 01 00 30 00 02 40 00 00 00 99 00 00 00 02 00 42 00 6F 00",
         {},
         {},
         [] {
             EXPECT_EQ(CharCliPlayerGetAgent(6), OTHER);
             // The eight data words are put together from several fields. The appearance goes in
             // whole, and its bits from 20 up also give the 3 of the sixth word; the wire's 0x40
             // gets 0x8 added; the byte 02 becomes the seventh word.
             const uint32_t* data = CharCliPlayerGetData(6);
             EXPECT_EQ(std::vector<uint32_t>(data, data + CHAR_DATA_WORDS),
                       (std::vector<uint32_t>{0, 0, 0, 0x00300001, 0x40 | 0x8, 3, 2, 0}));
         }},
        {"5A 00 06 00 00 00",
         {},
         {},
         [] {
             // The player loses his agent but not his entry, so the name can still be asked for.
             EXPECT_EQ(CharCliPlayerGetAgent(6), 0u);
             EXPECT_EQ(std::u16string(CharCliPlayerGetRawName(6)), u"Bo");
         }},
        {"5B 00 10 00 00 00", {}, {}, [] { EXPECT_EQ(CharCliGetContext()->clientFlags, 0x10u); }},
        // The combo state waits in the view's effect queue for its turn.
        {"5C 00 07 00 00 00 09 00 00 00 02 00 00 00",
         {},
         {},
         [] {
             // The message only queues the change as an effect on agent 9's view. Here no frame
             // runs to apply it, so the test does that itself before asking.
             AvManagerFindChar(NPC)->ApplyUnboundEffects();
             EXPECT_EQ(AvGetComboState(NPC), 2u);
         }},
        // 93-97: the dialogue texts; 93 collects the text 94 takes, the others find none.
        {"5D 00 01 00 64 01",
         {},
         {},
         [] { EXPECT_EQ(std::u16string(CharCliGetContext()->codedText.Ptr()), Coded()); }},
        {"5E 00 05 00 03",
         {},
         {},
         [] {
             // Message 94 uses the collected text up. The next three rows depend on that: they
             // expect an empty text where this one had its own.
             EXPECT_EQ(CharCliGetContext()->codedText.Count(), 0u);
             ASSERT_EQ(Messages(CHAR_UI_DIALOGUE_SPEECH).size(), 1u);
             EXPECT_EQ(Messages(CHAR_UI_DIALOGUE_SPEECH)[0].words, (std::vector<uint32_t>{3}));
             EXPECT_EQ(Messages(CHAR_UI_DIALOGUE_SPEECH)[0].text.substr(0, Coded().size() - 1),
                       Coded().substr(0, Coded().size() - 1));
         }},
        {"5F 00 09 00 00 00 04 02 00 44 00 74 00",
         {},
         {},
         [] {
             ASSERT_EQ(Messages(CHAR_UI_DIALOGUE_TEXT).size(), 1u);
             // The words are the agent 9, the 4 and a 0 that the wire doesn't carry. Of the two
             // texts the first is the collected one, empty by now, and the second comes with the
             // message.
             EXPECT_EQ(Messages(CHAR_UI_DIALOGUE_TEXT)[0].words, (std::vector<uint32_t>{9, 4, 0}));
             EXPECT_EQ(Messages(CHAR_UI_DIALOGUE_TEXT)[0].texts, (std::vector<std::u16string>{u"", u"Dt"}));
         }},
        {"60 00 01 03 00 41 00 6E 00 6E 00 02 00 54 00 47 00",
         {},
         {},
         [] {
             ASSERT_EQ(Messages(CHAR_UI_DIALOGUE_WHISPER).size(), 1u);
             // The empty string between the two names is the place of the collected text.
             EXPECT_EQ(Messages(CHAR_UI_DIALOGUE_WHISPER)[0].words, (std::vector<uint32_t>{1}));
             EXPECT_EQ(Messages(CHAR_UI_DIALOGUE_WHISPER)[0].texts,
                       (std::vector<std::u16string>{u"Ann", u"", u"TG"}));
         }},
        {"61 00 05 00 02",
         {},
         {},
         [] {
             ASSERT_EQ(Messages(CHAR_UI_DIALOGUE_PLAYER).size(), 1u);
             EXPECT_EQ(Messages(CHAR_UI_DIALOGUE_PLAYER)[0].words, (std::vector<uint32_t>{5, 2}));
         }},
        // 98-106: the stores to come.
        {"62 00 09 00 00 00 03 00 00 00",
         {},
         {},
         [] {
             // Hero and pet are separate stores, and one message has to reach both for the same
             // agent.
             CharCliPetRecord pet;
             ASSERT_EQ(CharCliPetGet(9, &pet), 1u);
             EXPECT_EQ(pet.aiMode, 3u);
             EXPECT_EQ(CharCliHeroGetActive(9)->aiMode, 3u);
         },
         Recv48HeroAndPet},
        {"63 00 09 00 00 00 07 00 00 00",
         {},
         {},
         [] {
             // Works on the hero and the pet prepared for the row before.
             CharCliPetRecord pet;
             ASSERT_EQ(CharCliPetGet(9, &pet), 1u);
             EXPECT_EQ(pet.value, 7u);
             EXPECT_EQ(CharCliHeroGetActive(9)->value, 7u);
         }},
        {"64 00 09 00 00 00 02 01", {}, {}, [] { EXPECT_TRUE(CharCliSkillBarIsDisabled(9, 2)); }, Recv48Bar},
        {"65 00 09 00 00 00 05",
         {},
         {},
         [] {
             // 5 is 101 in binary, one bit for each hot key: 0 and 2 are disabled, 1 is not.
             for (uint32_t k : {0u, 1u, 2u}) EXPECT_EQ(CharCliSkillBarIsDisabled(9, k), k != 1);
         },
         Recv48Bar},
        {"66 00 09 00 00 00 00 00 C0 3F 00 00 00 C0 03 00",
         {},
         {},
         [] {
             // The hero is found by his agent, not by the hero number 4. The bytes 00 00 C0 3F and
             // 00 00 00 C0 are 1.5 and -2.0.
             const CharCliHeroActive* hero = CharCliHeroGetActive(9);
             EXPECT_EQ(hero->x, 1.5f);
             EXPECT_EQ(hero->y, -2.0f);
             EXPECT_EQ(hero->plane, 3u);
         }},
        {"67 00 00 00 00 3F 00 00 80 40 02 00",
         {},
         {},
         [] {
             // This message is not among the compared ones, so its single arrival is checked here
             // next to the stored point.
             EXPECT_EQ(Messages(CHAR_UI_MAP_POINT).size(), 1u);
             EXPECT_EQ(CharCliGetMapPoint().x, 0.5f);
             EXPECT_EQ(CharCliGetMapPoint().y, 4.0f);
             EXPECT_EQ(CharCliGetMapPoint().plane, 2u);
         }},
        {"68 00 09 00 00 00 23 01 02 00 00 00", {}, {}, [] { EXPECT_TRUE(CharCliSkillBarIsActive(9, 0)); }, Recv48Bar},
        {"69 00 09 00 00 00",
         {},
         {},
         [] { EXPECT_FALSE(CharCliSkillBarIsActive(9, 0)); },
         [] {
             // The skill has to be active first, or the message could do nothing and the row would
             // still hold.
             Recv48Bar();
             CharCliSkillBarActivate(9, 291, 2);
         }},
        {"6A 00 34 12 00 00",
         {},
         {},
         [] {
             EXPECT_EQ(g_recv48Downloads, (std::vector<uint32_t>{0x1234}));
             // Puts the real downloader back. The hook is a global that outlives this test, so the
             // row that replaces it must also restore it.
             g_charCliDownloadQueue = DownloadQueueFiles;
         },
         [] {
             g_recv48Downloads.clear();
             // The recorder takes the downloader's place, so no file is asked for. It captures
             // nothing and therefore writes to the list at namespace level, which is emptied
             // first.
             g_charCliDownloadQueue = [](uint32_t count, const uint32_t* ids, uint32_t) {
                 g_recv48Downloads.insert(g_recv48Downloads.end(), ids, ids + count);
             };
         }},
        {"6B 00 0C 07 00 00 00", {}, {{CHAR_UI_FIFTHS, {Recv48F(12 / 5.0f), 7}}}},
        {"6C 00 01 00 00 00 02 00 00 00 03 00 00 00", {}, {{CHAR_UI_NOTICE_LIST, {0, 1, 4, 1, 3, 2}}}},
        {"6C 00 00 00 00 00 00 00 00 00 00 00 00 00", {}, {{CHAR_UI_NOTICE_LIST, {0, 0}}}},
        // 109-111: equipment of agent 9.
        {"6D 00 09 00 00 00 F5 01 00 00 0C 00 00 00",
         {},
         {},
         [] {
             // Message 109 carries two items, for slots 0 and 1; the other seven stay empty. Item
             // 501 is no bundle, so the interface hears nothing.
             EXPECT_EQ(Items(NPC), (std::vector<uint32_t>{501, 12, 0, 0, 0, 0, 0, 0, 0}));
         }},
        {"6E 00 09 00 00 00 F4 01 00 00 0B 00 00 00 0C 00 00 00 0D 00 00 00 0E 00 00 00 0F 00 00 00 10 00 00 "
         "00 "
         "11 00 00 00 12 00 00 00",
         {},
         {{CHAR_UI_BUNDLE_TAKEN, {NPC, 500}}},
         [] {
             // All nine slots are replaced at once. Slot 0 changes from the plain item to bundle
             // 500, and that change is what the interface is told.
             EXPECT_EQ(Items(NPC), (std::vector<uint32_t>{500, 11, 12, 13, 14, 15, 16, 17, 18}));
         }},
        {"6F 00 09 00 00 00 08 00 00 00 58 00 00 00",
         {},
         {},
         [] { EXPECT_EQ(Items(NPC), (std::vector<uint32_t>{500, 11, 12, 13, 14, 15, 16, 17, 88})); }},
    };
    for (const ChRecv48Row& row : rows) {
        SCOPED_TRACE(row.wire);
        // Ahead of the clearing, so that messages or Error lines from the preparation don't count
        // for the row.
        if (row.before) row.before();
        Forget();
        // Stops the whole table, unlike the EXPECTs below: once a message is not taken, the rows
        // that build on it say nothing.
        ASSERT_NO_FATAL_FAILURE(Receive(row.wire));
        EXPECT_EQ(g_chCliTestStandIns, row.standIns);
        EXPECT_EQ(Shown(), row.shown);
        if (row.state) row.state();
        // After the queries, so a line logged by one of them fails the row too.
        EXPECT_TRUE(g_chCliTestErrors.empty());
    }
}

// Two pieces and one dialogue message give one text; the next dialogue message finds none.
TEST_F(ChMsgRecv48Test, DialogueTextsJoinTheirPiecesOnce) {
    const std::u16string coded = CodedLong();
    // Makes sure that the cut after two units leaves a real second piece.
    ASSERT_GT(coded.size(), 3u);
    for (const std::u16string& piece : {coded.substr(0, 2), coded.substr(2)}) {
        std::string wire = MsgTestHex("5D 00");
        // The count is 16 bits wide, low byte first. Only the low byte is filled from the size,
        // which does for pieces of fewer than 256 units.
        wire += (char)piece.size();
        wire += '\0';
        // The low byte of each unit goes first, as in the rest of the wire data.
        for (char16_t unit : piece) wire += {(char)(unit & 0xFF), (char)(unit >> 8)};
        ASSERT_NO_FATAL_FAILURE(Receive(wire));
    }
    ASSERT_NO_FATAL_FAILURE(Receive("5E 00 05 00 03"));
    // The same message again: the first one has used the text up, so this one must show an empty
    // text and not repeat it.
    ASSERT_NO_FATAL_FAILURE(Receive("5E 00 05 00 03"));
    const std::vector<ChCliTestMsg> speech = Messages(CHAR_UI_DIALOGUE_SPEECH);
    ASSERT_EQ(speech.size(), 2u);
    EXPECT_EQ(speech[0].text.substr(0, coded.size() - 1), coded.substr(0, coded.size() - 1));
    EXPECT_EQ(speech[1].text, u"");
    // A text that is no coded string is logged and its dialogue message dropped; the next one finds none.
    Forget();
    ASSERT_NO_FATAL_FAILURE(Receive("5D 00 02 00 41 00 42 00"));
    // The units 0x41 and 0x42 are plain letters and no coded string. The message that takes them
    // is dropped, but the text is gone all the same, so the identical message after it goes
    // through with an empty text.
    ASSERT_NO_FATAL_FAILURE(Receive("61 00 05 00 02"));
    EXPECT_TRUE(Messages(CHAR_UI_DIALOGUE_PLAYER).empty());
    ASSERT_NO_FATAL_FAILURE(Receive("61 00 05 00 02"));
    ASSERT_EQ(Messages(CHAR_UI_DIALOGUE_PLAYER).size(), 1u);
    EXPECT_EQ(Messages(CHAR_UI_DIALOGUE_PLAYER)[0].text, u"");
    // One line for the two dialogue messages: an empty text is not an invalid one.
    EXPECT_EQ(ChCliTestErrorCount("Invalid coded string received from server"), 1u);
    EXPECT_EQ(m_context->codedText.Count(), 0u);
}

TEST_F(ChMsgRecv48Test, QuestEquipmentFlagAndEffectEdges) {
    // 82 for an absent quest tells the windows and clears an active id no quest has.
    Receive("49 00 05 00 00 00 00 00 28 41 00 00 40 C0 07 00 2A 00 08 00 00 00 00 00 00 00 00 00 00 00");
    // Message 73 made quest 5 the active one. This undoes it while the quest stays in the list, so
    // the next message finds a quest but no active one.
    CharCliClearActiveQuest();
    Forget();
    Receive("52 00 FF FF FF FF");
    // The removal is announced though there was nothing to remove, and quest 5, which the message
    // didn't name, is still listed.
    EXPECT_EQ(Shown(), (std::vector<ChRecv48Ui>{{CHAR_UI_QUEST_REMOVE, {0xFFFFFFFF}}}));
    EXPECT_EQ(ActiveQuest(), 0u);
    EXPECT_EQ(Quests(), (std::vector<uint32_t>{5}));

    // 81 for a quest that is not the active one changes it silently.
    Receive("49 00 06 00 00 00 00 00 28 41 00 00 40 C0 07 00 2A 00 08 00 00 00 00 00 00 00 00 00 00 00");
    Forget();
    Receive("51 00 05 00 00 00 00 00 80 40 00 00 A0 40 01 00 2D 00");
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(ActiveQuest(), 6u);

    // 110 with the bundle the character carries already says nothing.
    const char* const bundle =
        "6E 00 09 00 00 00 F4 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
        "00 00 00 00 00 00 00 00 00 00 00 00 00 00";
    // The first time the bundle is new and is announced; that is cleared away. The second message
    // changes nothing in slot 0 and must be silent.
    Receive(bundle);
    Forget();
    Receive(bundle);
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(CharCliAgentGetBundle(NPC), 500u);

    // 60 clears first, then sets: a bit in both masks stays set.
    Receive("3C 00 05 00 04 00 00 00 04 00 00 00");
    EXPECT_EQ(Shown(), (std::vector<ChRecv48Ui>{{CHAR_UI_PLAYER_FLAGS, {PLAYER, 4, 4}}}));
    // The order matters for a bit in both masks, here 4: were the setting done first, the clearing
    // would leave 0.
    EXPECT_EQ(CharCliPlayerGetFlags(PLAYER), 4u);

    // 92 for an agent that is not the controlled one: no effect.
    Forget();
    Receive("5C 00 09 00 00 00 07 00 00 00 02 00 00 00");
    EXPECT_TRUE(Shown().empty());
    // A combo state meant for another agent is ordinary traffic, so it is passed over without an
    // Error line.
    EXPECT_TRUE(g_chCliTestErrors.empty());
}

// Server data a receiver cannot take: one Error line, the message dropped, the state as it was.
TEST_F(ChMsgRecv48Test, UnfitMessagesAreLoggedAndDropped) {
    struct Case {
        const char* name;
        const char* wire;
        const char* error;
    };
    // The expected text is the name of the receiver that logs it, so a case also shows that the
    // message got to the right one and was turned down there.
    const Case cases[] = {
        {"111 slot 9", "6F 00 09 00 00 00 09 00 00 00 58 00 00 00", "CharCliAgentSetEquipment"},
        {"59 attribute 51", "3B 00 09 00 00 00 33 01 01", "ChCliAttribOnSetOne"},
        {"54 out of order", "36 00 09 00 00 00 01 00 00 00", "ChCliAttribOnAnswer"},
        {"55 for an existing state", "37 00 09 00 00 00 05 05", "ChCliAttribOnCreate"},
        {"56 without a state", "38 00 0B 00 00 00 05", "ChCliAttribOnSetPoints"},
        {"57 without a state", "39 00 0B 00 00 00 05", "ChCliAttribOnSetTotal"},
        {"58 without a state", "3A 00 0B 00 00 00 00 00", "ChCliAttribOnSetAll"},
        {"59 without a state", "3B 00 0B 00 00 00 14 01 01", "ChCliAttribOnSetOne"},
        {"80 with flag bit 0", "50 00 05 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00", "QuestAddNoMarker"},
        {"76 for a missing quest", "4C 00 0C 00 00 00 00 00 00 00", "QuestSetLogTexts"},
        {"77 for a missing quest", "4D 00 0C 00 00 00 00 00 80 3F 00 00 00 40 03 00 2C 00",
         "QuestSetMarkerFlagged"},
        {"81 for a missing quest", "51 00 0C 00 00 00 00 00 80 3F 00 00 00 40 03 00 2C 00", "QuestSetMarker"},
        {"83 for a missing quest", "53 00 0C 00 00 00 00 00 80 3F 00 00 00 40 03 00 2C 00", "QuestSetActive"},
        {"84 for a missing quest", "54 00 0C 00 00 00 00 00", "QuestSetLogText2"},
        {"74 for quest 65536", "4A 00 00 00 01 00", "QuestComplete"},
        {"67 on a maintained buff", "43 00 07 00 00 00 06 00 00 00 21 00 00 00 00 00 80 40",
         "BuffTargetExtendTimed"},
    };
    // Only agent 9 gets an attribute state. The cases "without a state" use agent 11 (0B), and the
    // one for an existing state uses 9.
    ChCliAttribOnCreate(Attribs(), NPC, 10, 30);
    ChCliAttribOnSetOne(Attribs(), NPC, 20, 2, 2);
    // The waiting request has sequence 0, which makes the answer with sequence 1 the one out of
    // order.
    ChCliAttribDecrease(Attribs(), NPC, 20); // pending under sequence 0
    Receive("49 00 05 00 00 00 00 00 28 41 00 00 40 C0 07 00 2A 00 08 00 00 00 00 00 00 00 00 00 00 00");
    // Buff 0x21 is kept up by agent 9 and has no duration of its own, so message 67, which extends
    // timed buffs, has to refuse it. Quest 5 above is the only quest; the cases for a missing one
    // ask for 0x0C, 12.
    Receive("41 00 07 00 00 00 09 00 00 00 2C 01 04 00 00 00 21 00 00 00");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Forget();
        // Taken anew for each case, so a state changed by one is charged to that case alone.
        const ChCliTestDigest before(m_context);
        ASSERT_NO_FATAL_FAILURE(Receive(c.wire));
        EXPECT_EQ(g_chCliTestErrors.size(), 1u);
        EXPECT_EQ(ChCliTestErrorCount(c.error), 1u);
        EXPECT_TRUE(ChCliTestDigest(m_context) == before);
        // All messages, not just the ones the table compares, so that none can slip by.
        EXPECT_TRUE(AllMessages().empty());
        EXPECT_TRUE(g_chCliTestStandIns.empty());
    }
}

// The 16-bit player field of 94 and 97 cannot carry class bits on the wire; a decoded record that does
// is still refused, its text taken all the same.
TEST_F(ChMsgRecv48Test, DialogueTextsForAPlayerIdWithClassBitsAreDropped) {
    for (uint32_t id : {(uint32_t)CHAR_SRV_TEXT_PLAYER, (uint32_t)CHAR_SRV_TEXT_PLAYER_B}) {
        SCOPED_TRACE(id);
        const CharMsgRecvRow* row = nullptr;
        // The handler is looked up by its message id in the client's own table and called directly
        // with a decoded record. That is the way to give the field more than 16 bits.
        for (unsigned i = 0; i < CHAR_MSG_RECV_48_COUNT; ++i)
            if (CHAR_MSG_RECV_48[i].id == id) row = &CHAR_MSG_RECV_48[i];
        ASSERT_NE(row, nullptr);
        Forget();
        // Taken before the text is appended. The digests can agree only if the handler has removed
        // the text again, even though it refuses the player.
        const ChCliTestDigest before(m_context);
        CharCliCodedTextAppend(Coded().c_str());
        const uint32_t record[] = {id, CHAR_CLASS_PLAYER_BASE + PLAYER, 3};
        // A refused record still counts as handled, so the result is 1 here too.
        EXPECT_EQ(row->handler(record, nullptr), 1);
        EXPECT_EQ(ChCliTestErrorCount("has class bits"), 1u);
        EXPECT_EQ(g_chCliTestErrors.size(), 1u);
        EXPECT_TRUE(g_chCliTestStandIns.empty());
        EXPECT_TRUE(ChCliTestDigest(m_context) == before);
    }
}

// Every server message of the protocol with all its fields zero (lists and repetitions empty), twice: the
// client takes each and keeps the connection.
TEST_F(ChMsgRecv48Test, EveryServerMessageWithZeroFieldsIsTaken) {
    // The second pass meets whatever the first one left behind, so messages for id 0 are also
    // tried where an entry for it may already exist. Error lines are not counted: refusing such a
    // message is allowed, losing the connection is not.
    for (unsigned pass = 0; pass < 2; ++pass)
        for (const MsgSendDesc& desc : CHAR_SRV_MSGS) {
            SCOPED_TRACE(desc.cmds[0]);
            // Room for the largest record of this message, with 4096 as the limit given to the
            // calculation. The zero bytes also make the counts of lists and repetitions 0.
            std::string record(MsgChannelCalcMaxBytes(desc.cmds, desc.count, 4096), '\0');
            // The first word of a record is its message id, the one field that can't be zero here;
            // it is the first entry of the description.
            memcpy(record.data(), desc.cmds, 4);
            MsgConn* server = PeerServerConn(m_pair->server);
            MsgConnSendStruct(server, (unsigned)record.size(), record.data());
            MsgConnFlushPending(server);
            // Fatal, because once a message is not taken the connection can't be relied on for the
            // messages after it.
            ASSERT_EQ(m_pair->ToClient(), 1);
            EXPECT_EQ(MsgConnGetError(m_pair->client), 0u);
        }
}

} // namespace
