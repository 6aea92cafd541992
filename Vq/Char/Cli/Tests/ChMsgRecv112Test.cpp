// ChMsgRecv112Test.cpp: the server's character messages 112 to 199 (but the value codes) as golden wire bytes
// through the client's decoder and handlers to what each receiver got; the edge cases of their stores and the
// messages the client refuses.
#include "Base/Rtl/Exe/File.h"
#include "Engine/Text/Text.h"
#include "Vq/AgentView/AvChar.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Char/CharMsgUi.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Char/Cli/ChCliMap.h"
#include "Vq/Char/Cli/ChCliModules.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Char/Cli/Tests/ChCliTestObject.h"

#include <cstdio>
#include <functional>

namespace {

const bool s_chRecv112Layouts = ChCliTestUiRegister({
    {CHAR_UI_ENTRY_LIST, "wl8"},
    {CHAR_UI_HINT, "wtttwwwww"},
    {CHAR_UI_HINT_CLOSE, "w"},
    {CHAR_UI_INTERACT_NOTICE, "wtww"},
    {CHAR_UI_AGENT_SPEAK, "wwt"},
    {CHAR_UI_UNLOCK, "www"},
    {CHAR_UI_PARTY_NOTICE_0, "www"},
    {CHAR_UI_PARTY_NOTICE_0 + 1, "w"},
    {CHAR_UI_PARTY_NOTICE_0 + 2, "ww"},
    {CHAR_UI_PARTY_NOTICE_3, ""},
    {CHAR_UI_PARTY_NOTICE_3 + 1, ""},
    {CHAR_UI_PARTY_NOTICE_3 + 2, ""},
    {CHAR_UI_MISSION_NOTICE, "wl4ww"},
    {CHAR_UI_SPEECH, "wttww"},
    {CHAR_UI_AGENT_TEXT, "wtww"},
    {CHAR_UI_LOG_OPEN, "www"},

    {CHAR_UI_SCORE_TEXT, "wtwtw"},
    {CHAR_UI_SCORE_SET, ""},
    {CHAR_UI_SCORE_UPDATE, "w"},
    {CHAR_UI_DIALOG_NOTICE, "ww"},
    {CHAR_UI_MORALE, "ww"},
    {CHAR_UI_PROFESSION_BITS, "ww"},
    {CHAR_UI_PROFESSION, "www"},
    {CHAR_UI_OBSERVER_TEAMS, "l1"},
    {CHAR_UI_QUEST_LOG_ADD, "wwt"},
    {CHAR_UI_QUEST_LOG_MARK, "w"},
    {CHAR_UI_QUEST_LOG_TEXT, "w"},
    {AV_MSG_CHAR_PROFESSIONS, "www"},
    {CHAR_UI_MAP_EXPLORED, ""},
    {CHAR_UI_MAP_MARKER, "w"},
    {CHAR_UI_MAP_DRAW, "wwl2"},
    {CHAR_UI_MAP_PING, "www"},
    {CHAR_UI_COMPLETION, ""},
    {CHAR_UI_COMPLETION_MARK5, "ww"},
});

// Lower-case digits without prefix or leading zeros, so 0x80 reads "80" and 0 reads "0". Sixteen
// characters are ample for the eight digits of a 32-bit word and the terminator.
std::string ChRecvHex(uint32_t value) {
    char hex[16];
    snprintf(hex, sizeof(hex), "%x", value);
    return hex;
}

// The grid's size and its first four words.
std::string ChRecvGrid() {
    const uint32_t* dims = CharCliGetMapDims();
    const TArray<uint32_t>& bits = *CharCliGetMapBits();
    std::string out = "grid " + std::to_string(dims[0]) + " " + std::to_string(dims[1]);
    // The check against Count() lets an empty grid print its size alone: "grid 0 0" is what the
    // row for message 139 expects before any block has arrived.
    for (unsigned i = 0; i < bits.Count() && i < 4; ++i) out += " " + ChRecvHex(bits[i]);
    return out;
}

// The marker's fields: id, x, y, plane, fourth word, value5, value6, value7, [text].
std::string ChRecvMarker(uint32_t id) {
    CharCliMarker m;
    // The fixed answer for an unknown id lets the row for message 142 prove that marker 4 is gone
    // from the store.
    if (!CharCliGetMarker(id, &m)) return "no marker";
    char fields[160];
    // %g drops trailing zeros, so a position of 1.5 and 2 reads "1.5 2". The coordinates in the
    // rows are picked to print exactly.
    snprintf(fields, sizeof(fields), "marker %u %g %g %u %u %u %u %u", m.markerId, (double)m.position.x,
             (double)m.position.y, m.position.plane, m.position.trapezoid, m.value5, m.value6, m.value7);
    return std::string(fields) + " [" + CStandInText(m.text).Str() + "]";
}

// Completion and bonus completion of missions 0, 7 and 9.
std::string ChRecvCompletion() {
    std::string out = "completion";
    // Each mission prints as number:completion,bonus. "0:2,2" is mission 0 with 2 for both,
    // "9:2,0" is mission 9 with completion 2 and no bonus.
    for (uint32_t mission : {0u, 7u, 9u})
        out += " " + std::to_string(mission) + ":" + std::to_string(CharCliMissionGetCompletion(mission)) +
               "," + std::to_string(CharCliMissionGetBonusCompletion(mission));
    return out;
}

// ---- Wire bytes as hex text: little-endian fields, unpadded

std::string ChRecvLe(unsigned bytes, uint32_t value) {
    // Works from the low byte up and ends each pair with a space, so that the results can be
    // joined with plain +. ChRecvLe(2, 112) gives "70 00 ". The count may be at most 4, since a
    // larger one would shift a 32-bit value by 32 or more, which is undefined.
    std::string hex;
    for (unsigned i = 0; i < bytes; ++i) {
        char pair[4];
        // The mask keeps each step to two digits; with the space and the terminator they fill pair
        // exactly.
        snprintf(pair, sizeof(pair), "%02x ", (value >> (8 * i)) & 0xff);
        hex += pair;
    }
    return hex;
}
// Each message opens with its number as a 16-bit field. Several messages can stand in one row
// because each is simply followed by the next one's id.
std::string RxId(uint32_t id) {
    return ChRecvLe(2, id);
}
// Only the low eight bits are sent, so a test value above 255 would be cut without notice.
std::string RxU8(uint32_t value) {
    return ChRecvLe(1, value);
}
std::string RxU16(uint32_t value) {
    return ChRecvLe(2, value);
}
std::string RxU32(uint32_t value) {
    return ChRecvLe(4, value);
}
// Sends the bit pattern of the float, not a converted integer: 0.5f is 0x3f000000 and goes out as
// "00 00 00 3f".
std::string RxF32(float value) {
    return RxU32(MsgTestFloatBits(value));
}
// The length counts UTF-16 units, not bytes, and no terminator follows. u"a" becomes "01 00 61
// 00", an empty text just "00 00".
std::string RxText(const std::u16string& text) {
    std::string hex = RxU16((uint32_t)text.size());
    for (char16_t unit : text) hex += RxU16(unit);
    return hex;
}
// The 16-bit prefix counts values, not bytes: {7, 8} becomes a count of 2 and eight bytes of data.
// An empty list is the count 0 alone, as three of the lists of message 148 show.
std::string RxL32(std::initializer_list<uint32_t> values) {
    std::string hex = RxU16((uint32_t)values.size());
    for (uint32_t value : values) hex += RxU32(value);
    return hex;
}
// Same prefix as RxL32, but one byte per value: {1, 2, 3} is "03 00 01 02 03".
std::string RxL8(std::initializer_list<uint32_t> values) {
    std::string hex = RxU16((uint32_t)values.size());
    for (uint32_t value : values) hex += RxU8(value);
    return hex;
}

// A coded string as the server sends names and texts: text 100 with a literal parameter.
std::u16string ChRecvCoded(const wchar* name = u"Ann") {
    return TextFormat(100, 1u, 77u, TEXT_PARAM_STR1, name);
}
std::string ChRecvUtf8(const std::u16string& text) {
    return CStandInText(text.c_str()).Str();
}

// A pool entry: level, values, trailing byte, list, flags, appearance set and records, name.
std::string ChRecvHero(uint32_t hero) {
    // A null record means that the pool has no entry for this hero, and must be caught before the
    // fields below are read.
    const CharCliHeroRecord* r = CharCliHeroGetData(hero);
    if (!r) return "no hero";
    // Puts a space before every word but the first, so four values read "[1 2 5 6]" and a count of
    // 0 reads "[]".
    const auto list = [](unsigned count, const uint32_t* words) {
        std::string out = "[";
        for (unsigned i = 0; i < count; ++i) out += (i ? " " : "") + std::to_string(words[i]);
        return out + "]";
    };
    // The list prints only its listCount used words, while both appearance arrays print in full. A
    // hero sent by message 115, which carries no appearance, therefore shows them as zeros.
    return "hero " + std::to_string(r->hero) + " " + std::to_string(r->level) + " " + list(4, r->values) +
           " " + std::to_string(r->trailing) + " " + list(r->listCount, r->list) + " " +
           std::to_string(r->flags) + " " + std::to_string(r->appearanceSet) + " " +
           list(CHAR_HERO_RECORD_WORDS, r->appearanceItems) + " " +
           list(CHAR_HERO_RECORD_WORDS, r->appearanceDyes) + " [" + ChRecvUtf8(r->name) + "]";
}

std::string ChRecvPet(uint32_t agent) {
    CharCliPetRecord pet;
    // The fixed text lets the row for message 179 show that the pet has left the store.
    if (!CharCliPetGet(agent, &pet)) return "no pet";
    // A null name prints as an empty one, because the string that ChRecvUtf8 takes must not be
    // built from a null pointer.
    return "pet " + std::to_string(pet.agent) + " " + std::to_string(pet.owner) + " [" +
           ChRecvUtf8(pet.name ? pet.name : u"") + "] " + std::to_string(pet.value1) + " " +
           std::to_string(pet.value2) + " " + std::to_string(pet.aiMode);
}

// One message (or a few) and what the receivers got: the stand-ins' calls, the UI messages, then what
// state() tells of the stores.
struct ChRecvRow {
    // May hold several messages back to back, for those that only take effect together, such as
    // 191, which collects values, and 193, which consumes them.
    std::string wire;
    std::string expected;
    // Runs after the message has been handled and its text is appended last. Left null, the row
    // checks only what the receivers recorded.
    std::function<std::string()> state = nullptr;
};

} // namespace

// Gives each test a small world: the player's own agent, a non-player character and a gadget. It
// is rebuilt for every test, while inside a test the stores live on from one message to the next.
class ChMsgRecv112Test : public ChCliTestObject {
protected:
    static constexpr uint32_t NPC = 8;     // a non-player character
    // Exists as an agent but is no character: messages 164 and 167 to it pass without a trace,
    // whereas 174 is refused.
    static constexpr uint32_t GADGET = 9;  // a gadget
    // Appears only as the first field of message 177, whose id the UI message then carries.
    static constexpr uint32_t PLAYER2 = 6; // a player without an agent
    // The NPC's team from the start; message 170 sends it again together with the class the NPC
    // already has.
    static constexpr uint32_t TEAM2 = 0x74656D32;

    // Why here: the agent view broadcasts the same id when it rebuilds a model, which other tests do not
    // expect to see recorded.
    void SetUp() override {
        // Adds to the table at the top of the file for the length of one test, so that the rows
        // for message 190 can see the id; TearDown takes it out again.
        ChCliTestUiRegister({{CHAR_UI_AGENT_RESET, "w"}});
        ChCliTestObject::SetUp();
        // A fatal assertion in the base SetUp leaves only that function. Without this return the
        // lines below would go on to build on a context that was not set up.
        if (HasFatalFailure()) return;
        g_chCliTestModules.playerId = PLAYER;
        Controlled();
        // Defined ahead of the NPC, which is created with this same monster class 2.
        DefineClass(2);
        AddChar(NPC, CHAR_CLASS_MONSTER_BASE + 2, TEAM2, 100, 0);
        AddAgent(GADGET, VQ_AGENTDEF_GADGET, 0, 0, 50, 50);
        // Building the world may itself record calls and messages; dropping them leaves the first
        // check with the effects of its own message only.
        Clear();
    }

    void TearDown() override {
        ChCliTestObject::TearDown();
        // GoogleTest calls TearDown even when SetUp failed fatally, so the layout is removed on
        // that path too.
        ChCliTestUiLayouts().erase(CHAR_UI_AGENT_RESET);
    }

    static void Clear() {
        // Empties all three sources that Observed() reads and the error lines that Run() and
        // Refused() judge apart from them. The client's stores are left alone.
        ClearMessages();
        g_chCliTestStandIns.clear();
        g_chCliTestErrors.clear();
        g_chCliTestModules.prefs.clear();
    }

    // What the receivers got since the last Clear, one item after another.
    static std::string Observed() {
        std::string out;
        const auto add = [&out](const std::string& item) { out += (out.empty() ? "" : "; ") + item; };
        for (const std::string& call : g_chCliTestStandIns) add(call);
        for (const std::string& prefs : g_chCliTestModules.prefs) add(prefs);
        for (const ChCliTestMsg& msg : AllMessages()) {
            char id[16];
            snprintf(id, sizeof(id), "%x", msg.id);
            std::string item = std::string("ui ") + id;
            // Ids print in hex but words in unsigned decimal, so negative values look large.
            // Message 146 packs 2 and -1 as 0xffff0002, low half first, and its row expects "2
            // 4294967295".
            for (uint32_t word : msg.words) item += " " + std::to_string(word);
            // A message with several texts is printed by the block below; the test on texts keeps
            // its text from appearing twice.
            if (msg.texts.empty() && !msg.text.empty()) item += " [" + ChRecvUtf8(msg.text) + "]";
            if (!msg.texts.empty()) {
                item += " [";
                // The separator goes before every text but the first, which keeps empty ones
                // visible: "a", "b" and "" read "[a|b|]".
                for (size_t i = 0; i < msg.texts.size(); ++i)
                    item += (i ? "|" : "") + ChRecvUtf8(msg.texts[i]);
                item += "]";
            }
            add(item);
        }
        return out;
    }

    void Run(const std::vector<ChRecvRow>& rows) {
        // Only the records are cleared between rows, never the stores, so a later row may rely on
        // an earlier one, and moving a row can change what others see.
        for (const ChRecvRow& row : rows) {
            // Names the failing row by its bytes, as the table gives rows no names.
            SCOPED_TRACE(row.wire);
            Clear();
            // The result is 1 for a row of one message and for a row of several alike, so it must
            // not be read as a message count.
            EXPECT_EQ(ServerSends(MsgTestHex(row.wire.c_str())), 1);
            std::string observed = Observed();
            // Read only now, so that the state shown is the one the message left behind. The
            // separator appears only when something was recorded before it.
            if (row.state) observed += (observed.empty() ? "" : "; ") + row.state();
            EXPECT_EQ(observed, row.expected);
            // An error line fails the row even if the observed text matched; each line is reported
            // as a failure of its own.
            for (const std::u16string& line : g_chCliTestErrors) ADD_FAILURE() << ChRecvUtf8(line);
        }
    }

    // The message is refused: one Error line holding part, nothing handed on, the state as digested before.
    void Refused(const std::string& wire, const char* part, const ChCliTestDigest& before) {
        SCOPED_TRACE(wire);
        Clear();
        // Still 1: a refusal happens in the handling of a message whose bytes decode well, and
        // shows only in the log.
        EXPECT_EQ(ServerSends(MsgTestHex(wire.c_str())), 1);
        // Exactly one line may hold the part; a second report of the same refusal would fail here.
        EXPECT_EQ(ChCliTestErrorCount(part), 1u);
        EXPECT_EQ(Observed(), "");
        // A wire that first collects values and then has the consuming message refused must leave
        // none behind, or the digest would differ from the one taken while nothing was collected.
        EXPECT_TRUE(ChCliTestDigest(m_context) == before);
    }
};

// Every message of the group from its wire bytes to its receiver, in an order where each finds what it needs.
TEST_F(ChMsgRecv112Test, EveryMessageReachesItsReceiverWithItsFieldsInOrder) {
    // Later rows lean on earlier ones. Message 114 ties hero 3 to the NPC, and 117, which sends
    // only the agent, then reports the same 8 3 4 2. Marker 3 from message 141 is changed by 143
    // and 144 and watched by 173; pet 10 is added by 178, renamed by 180 and removed by 179. The
    // string coded goes out through message 128 in two pieces, cut after its second unit, and 129
    // must show it whole.
    const std::u16string coded = ChRecvCoded(), bob = ChRecvCoded(u"Bob");
    const std::u16string marker = TextFormat(100);
    // In decimal, as Observed() prints words, for comparison with the messages that carry the
    // team.
    const std::string team = std::to_string(TEAM);
    const std::vector<ChRecvRow> rows = {
        {RxId(112) + RxU8(9), "ui 10000035 9"},
        {RxId(113) + RxU32(NPC), "ui 10000036 8"},
        {RxId(115) + RxU16(3) + RxU8(20) + RxU8(1) + RxU8(2) + RxU32(5) + RxU32(6) + RxL32({7, 8}) + RxU8(9) +
             RxU8(10),
         "ui 10000039 3 0; hero 3 20 [1 2 5 6] 9 [7 8] 1 0 [0 0 0 0 0] [0 0 0 0 0] []",
         [] { return ChRecvHero(3); }},
        {RxId(116) + RxU16(5) + RxU8(20) + RxU8(1) + RxU8(2) + RxU32(5) + RxU32(6) + RxU8(9) + RxU8(0) +
             RxU32(11) + RxU32(12) + RxU32(13) + RxU32(14) + RxU32(15) + RxU32(16) + RxU32(17) + RxU32(18) +
             RxU32(19) + RxU32(20) + RxU32(21) + RxText(u"Hero"),
         "ui 10000039 5 0; hero 5 20 [1 2 5 6] 9 [] 0 11 [12 13 14 15 16] [17 18 19 20 21] [Hero]",
         [] { return ChRecvHero(5); }},
        {RxId(114) + RxU16(3) + RxU32(NPC) + RxU32(4) + RxU32(2), "ui 10000038 8 3 4 2"},
        {RxId(117) + RxU32(NPC), "ui 1000003b 8 3 4 2"},
        {RxId(118) + RxU16(5), "ui 1000003c 5; disabled 1", [] { return "disabled " + std::to_string(CharCliHeroIsDisabled(5)); }},
        {RxId(119) + RxU16(3), "ui 1000003d 3; disabled 0", [] { return "disabled " + std::to_string(CharCliHeroIsDisabled(3)); }},
        {RxId(120) + RxU8(4) + RxU8(2) + RxU16(1) + RxU8(2) + RxU32(3) + RxU32(4) + RxU8(1) + RxU16(5) +
             RxU8(6) + RxU32(7) + RxU32(8) + RxU8(0),
         "ui 100000b7 4 2 1 0 20 2 0 3 4 2 5 0 20 6 0 7 8 0"},
        {RxId(121) + RxU16(3) + RxU32(4), "ui 1000003e 3; value 4",
         [] { return "value " + std::to_string(CharCliHeroGetData(3)->values[3]); }},
        {RxId(122) + RxU32(0x42) + RxText(u"a") + RxText(u"b") + RxText(u"") + RxU32(2) + RxU32(1) +
             RxU32(2) + RxU32(3) + RxU32(4),
         "ui 100000e1 66 2500 1 2 3 4 [a|b|]"},
        {RxId(123) + RxU32(5), "ui 100000e2 5"},
        {RxId(124) + RxU32(6), "summary 6", [] { return "summary " + std::to_string(CharCliGetSummaryValue()); }},
        {RxId(125) + RxU32(7), "CharCliSetControlledValueC 7"},
        {RxId(126) + RxU8(2) + RxText(u"Open") + RxU32(3) + RxU32(4), "ui 100000a3 2 3 4 [Open]"},
        {RxId(128) + RxText(coded.substr(0, 2)), "codedText2 3",
         [this] { return "codedText2 " + std::to_string(m_context->codedText2.Count()); }},
        {RxId(128) + RxText(coded.substr(2)) + RxId(129) + RxU32(NPC),
         "ui 100000a6 1 8 [" + ChRecvUtf8(coded) + "]; codedText2 0",
         [this] { return "codedText2 " + std::to_string(m_context->codedText2.Count()); }},
        {RxId(129) + RxU32(NPC), "ui 100000a6 1 8 []"},
        {RxId(130) + RxU32(NPC) + RxU16(12), "ui 100000a5 8 12 0"},
        {RxId(131) + RxU32(5) + RxU8(0) + RxU32(3), "ui 10000040 5 1 2"},
        {RxId(131) + RxU32(5) + RxU8(1) + RxU32(3), "ui 10000041 5"},
        {RxId(131) + RxU32(5) + RxU8(2) + RxU32(3), "ui 10000042 5 3"},
        {RxId(131) + RxU32(5) + RxU8(3) + RxU32(3), "ui 10000043"},
        {RxId(131) + RxU32(5) + RxU8(4) + RxU32(3), "ui 10000044"},
        {RxId(131) + RxU32(5) + RxU8(5) + RxU32(3), "ui 10000045"},
        {RxId(131) + RxU32(5) + RxU8(6) + RxU32(3), ""},
        {RxId(132) + RxL32({1, 2}), "list0 2",
         [this] { return "list0 " + std::to_string(m_context->accumIntList[0].Count()); }},
        {RxId(133) + RxU8(4), "ui 100000b8 4 2 1 2"},
        {RxId(132) + RxL32({3}) + RxId(216) + RxL32({9}) + RxId(134) + RxU8(5), "ui 100000b9 5 1 3 9"},
        // A 32 x 16 grid in one band of 4 bytes: no blocks, then 32 explored ones (the whole first word).
        {RxId(139) + RxU32(32) + RxU32(16) + RxU32(4), "grid 0 0", ChRecvGrid},
        {RxId(138) + RxL32({0x1F000002}), "grid 32 16 ffffffff 0 0 0", ChRecvGrid},
        {RxId(140) + RxU32(1) + RxU32(2), "ui 10000090; grid 32 16 ffffffff 7 7 7", ChRecvGrid},
        {RxId(141) + RxU32(3) + RxF32(1.5f) + RxF32(2) + RxU16(4) + RxU8(5) + RxU32(6) + RxU32(7) +
             RxText(marker),
         "ui 10000091 3; marker 3 1.5 2 4 0 5 6 7 [" + ChRecvUtf8(marker) + "]", [] { return ChRecvMarker(3); }},
        {RxId(143) + RxU32(3) + RxU8(9), "ui 10000091 3; marker 3 1.5 2 4 0 9 6 7 [" + ChRecvUtf8(marker) + "]",
         [] { return ChRecvMarker(3); }},
        {RxId(144) + RxU32(3) + RxU32(10),
         "ui 10000091 3; marker 3 1.5 2 4 0 9 6 10 [" + ChRecvUtf8(marker) + "]", [] { return ChRecvMarker(3); }},
        {RxId(141) + RxU32(4) + RxF32(0) + RxF32(0) + RxU16(0) + RxU8(0) + RxU32(0) + RxU32(0) + RxText(u""),
         "ui 10000091 4; marker 4 0 0 0 0 0 0 0 [null]", [] { return ChRecvMarker(4); }},
        {RxId(142) + RxU32(4), "ui 10000091 4; no marker", [] { return ChRecvMarker(4); }},
        {RxId(145) + RxU16(1) + RxU32(2) + RxL32({0x00020001, 0xfffeffff}),
         "ui 1000009e 1 2 2 1 2 4294967295 4294967294"},
        {RxId(146) + RxU32(0xffff0002) + RxU32(3), "ui 1000009f 2 4294967295 3"},
        {RxId(147) + RxU32(NPC) + RxU32(3), "ui 10000046 8 3"},
        // Set 1 holds mission 0, set 3 missions 0 and 9.
        {RxId(148) + RxL32({1}) + RxL32({}) + RxL32({0x0201}) + RxL32({}) + RxL32({}),
         "ui 100000c7; completion 0:2,2 7:0,0 9:2,0", ChRecvCompletion},
        // Bit 2: sets 3 and 4; bit 0 sets mission 7 in set 3, bit 1 clear leaves set 4 without it.
        {RxId(149) + RxU16(7) + RxU32(5), "ui 100000c7; completion 0:2,2 7:2,0 9:2,0", ChRecvCompletion},
        {RxId(150) + RxU32(1) + RxU32(2) + RxU32(3) + RxU32(4) + RxU32(5), "ui 10000158 0 1 4 3 5 4 2 1"},
        {RxId(150) + RxU32(3) + RxU32(0) + RxU32(0) + RxU32(4) + RxU32(0), "ui 10000158 0 0 0 3"},
        {RxId(152) + RxU8(1) + RxU32(2) + RxU32(3) + RxU32(4) + RxId(151) + RxU8(5) + RxText(u"Won"),
         "ui 10000157 5 1 1 2 3 4 [Won]"},
        {RxId(153) + RxU16(7) + RxU8(1), "ui 100000c2 7 1; set5 80",
         [] { return "set5 " + ChRecvHex((*CharCliGetCompletionSet5())[0]); }},
        {RxId(154) + RxU32(NPC) + RxU32(0x01000005), "modelAdjust 16777221",
         [] { return "modelAdjust " + std::to_string(CharCliAgentGetModelAdjust(NPC)); }},
        {RxId(170) + RxU32(NPC) + RxU32(TEAM2) + RxU32(CHAR_CLASS_MONSTER_BASE + 2), "displayed 1",
         [] { return "displayed " + std::to_string(CharCliAgentIsDisplayed(NPC)); }},
        {RxId(155) + RxU32(NPC) + RxText(bob), "ui 1000001e 8 [" + ChRecvUtf8(bob) + "]"},
        {RxId(156) + RxU32(NPC) + RxU32(120), "ui 10000047 8 120"},
        {RxId(157) + RxU32(NPC) + RxF32(0.5f) + RxF32(0.25f), "pool B 0.500000 0.250000",
         [this] {
             // The agent's id is the index, and the second pool is the one message 157 sets.
             // std::to_string writes floats with six decimals, hence "0.500000"; both test values
             // are exact in binary.
             const CharPool& b = m_context->agentPools[NPC].pools[1];
             return "pool B " + std::to_string(b.value) + " " + std::to_string(b.rate);
         }},
        {RxId(158) + RxU32(1) + RxText(u"Ann") + RxU8(2) + RxText(u"hello"), "ui 1000000c 1 0 2 [Ann|hello]"},
        // The projectile and the callback point go to the agent's view, which agents 7 and 9 do not have here
        // (ViewsQueueTheProjectileAndCallbackPoint gives one a view).
        {RxId(164) + RxU32(AGENT) + RxF32(1) + RxF32(2) + RxU16(3) + RxF32(0.5f) + RxU32(4) + RxU32(5) +
             RxU8(6),
         ""},
        {RxId(164) + RxU32(GADGET) + RxF32(1) + RxF32(2) + RxU16(3) + RxF32(0.5f) + RxU32(4) + RxU32(5) +
             RxU8(6),
         ""},
        {RxId(165) + RxU32(NPC) + RxText(u"Hey"), "ui 10000017 8 0 0 [Hey]"},
        {RxId(166) + RxU32(NPC) + RxU8(2) + RxU8(3), "ui 1000001d 8 2 3"},
        {RxId(167) + RxU32(AGENT) + RxU32(1) + RxU32(2), ""},
        {RxId(167) + RxU32(GADGET) + RxU32(1) + RxU32(2), ""},
        {RxId(167) + RxU32(40) + RxU32(1) + RxU32(2), ""},
        {RxId(168) + RxF32(1) + RxF32(2) + RxU16(3) + RxU32(4), "sounds 1",
         [] { return "sounds " + std::to_string(CharCliSoundCount()); }},
        // The voice line goes to the agent's view, which agent 7 does not have here.
        {RxId(169) + RxU32(AGENT) + RxU32(0x1234), ""},
        {RxId(171), "ui 10000013"},
        // The manual target goes to the agent's view, which agent 7 does not have here.
        {RxId(172) + RxU32(AGENT) + RxU8(1), "ui 1000010e 1 " + team},
        {RxId(172) + RxU32(AGENT) + RxU8(0), "ui 1000010e 1 " + team},
        // The observer watches marker 3 (set above), which the view takes as its active marker.
        {RxId(173) + RxU32(3) + RxU8(1), "ui 1000010e 1 " + team + "; view marker 3",
         [] { return "view marker " + std::to_string(AvGetMarker()); }},
        {RxId(174) + RxU32(NPC) + RxU32(5), "override 5",
         [] { return "override " + std::to_string(Object(NPC)->m_classOverride - CHAR_CLASS_MONSTER_BASE); }},
        {RxId(175) + RxText(bob), "override " + ChRecvUtf8(bob),
         [] { return "override " + ChRecvUtf8(CharCliGetPlayerNameOverride()); }},
        {RxId(176) + RxU16(PLAYER) + RxU8(2), ""},
        {RxId(177) + RxU16(PLAYER2) + RxU16(PLAYER), "ui 10000048 6"},
        {RxId(176) + RxU16(PLAYER) + RxU8(3), "ui 10000048 6"},
        {RxId(178) + RxU32(10) + RxU32(AGENT) + RxText(u"Rex") + RxU32(1) + RxU32(2) + RxU32(3),
         "ui 10000049 10 3; pet 10 7 [Rex] 1 2 3", [] { return ChRecvPet(10); }},
        {RxId(180) + RxU32(10) + RxText(u"Max"), "ui 100000ad 10; pet 10 7 [Max] 1 2 3",
         [] { return ChRecvPet(10); }},
        {RxId(179) + RxU32(10), "ui 1000004a 10; no pet", [] { return ChRecvPet(10); }},
        {RxId(181) + RxL8({1, 2, 3}), "prefs 1 2 3"},
        {RxId(183) + RxU32(AGENT) + RxU8(1) + RxU8(2) + RxU8(0), "ui 1000004e 7 1 2"},
        {RxId(182) + RxU32(AGENT) + RxU32(4), "ui 1000004d 7 4"},
        {RxId(184), "ui 1000014b 0 0 1"},
        {RxId(185) + RxText(u"Line") + RxU32(3), "ui 1000014c 3 [Line]"},
        {RxId(186), "ui 1000014d"},
        {RxId(187) + RxU32(4) + RxU32(1) + RxText(u"Q"), "ui 1000015a 4 1 [Q]"},
        {RxId(188) + RxU32(4), "ui 1000015b 4"},
        {RxId(189) + RxU32(4) + RxText(u"R"), "ui 1000015c 4"},
        {RxId(190) + RxU32(AGENT), "ui 10000007 7"},
        {RxId(190) + RxU32(NPC), ""},
        {RxId(190) + RxU32(0), ""},
        {RxId(191) + RxL32({1, 2, 3}) + RxId(193) + RxU32(1) + RxU32(1), "ui 1000015e; slices 1",
         [] { return "slices " + std::to_string(CharCliScoreGetSliceCount()); }},
        {RxId(191) + RxL32({4, 5}) + RxId(191) + RxL32({6}) + RxId(194) + RxU32(1) + RxU32(1),
         "ui 1000015f 2"},
        {RxId(192) + RxU32(1) + RxU32(2) + RxU32(3) + RxText(u"a") + RxText(u"b"), "ui 1000015d 1 2 3 [a|b]"},
        {RxId(195) + RxU8(1) + RxU32(2), "ui 100000b5 1 0 2 0"},
        {RxId(196) + RxU32(NPC), "partner 8 new 1",
         [] { return "partner " + std::to_string(CharCliDialogueGetPartner()) + " new " + std::to_string(CharCliDialogueIsNew()); }},
        {RxId(132) + RxL32({5, 6, 7}) + RxId(197) + RxU8(1) + RxText(u"Pick"),
         "ui 100000b5 1 8 0 1; list0 0",
         [this] { return "list0 " + std::to_string(m_context->accumIntList[0].Count()); }},
        {RxId(198) + RxU8(1) + RxU32(2), "ui 100000b6 1 2"},
        {RxId(199) + RxU8(1) + RxU32(2) + RxL32({3, 4}), "ui 100000b5 1 8 2 0"},
    };
    Run(rows);
    TArray<uint32_t> column;
    // Checks the stored values, which the rows above saw only as counts. The first slice was {1,
    // 2, 3}; the second came as {4, 5} and {6} in two messages 191 and was joined to {4, 5, 6}.
    // Index 2 of each slice gives {3, 6}.
    CharCliScoreGetColumn(0, 2, &column);
    EXPECT_EQ(std::vector<uint32_t>(column.Ptr(), column.Ptr() + column.Count()),
              (std::vector<uint32_t>{3, 6}));
}

// A character with a view queues the projectile (source value, flight seconds, effect id, x, y, plane) and
// the callback point (key, value) on it, in the wire's order of fields.
TEST_F(ChMsgRecv112Test, ViewsQueueTheProjectileAndCallbackPoint) {
    // The view must exist before the messages are sent, since without one they leave nothing to
    // inspect, as the rows for agents 7 and 9 show.
    AvCharCreate(NPC, CHAR_CLASS_MONSTER_BASE + 2);
    IAgentView::CChar* view = AvManagerFindChar(NPC);
    ASSERT_NE(view, nullptr);
    // Drops whatever creating the view recorded, so that the error check below covers only the two
    // messages.
    Clear();
    EXPECT_EQ(ServerSends(MsgTestHex((RxId(164) + RxU32(NPC) + RxF32(1) + RxF32(2) + RxU16(3) + RxF32(0.5f) +
                                      RxU32(4) + RxU32(5) + RxU8(6))
                                         .c_str())),
              1);
    EXPECT_EQ(ServerSends(MsgTestHex((RxId(167) + RxU32(NPC) + RxU32(11) + RxU32(12)).c_str())), 1);
    EXPECT_TRUE(g_chCliTestErrors.empty());
    // Messages are queued in order of arrival, so the projectile, sent first, is at the head.
    IAgentView::ActionChar* projectile = view->m_actionQueue.Head();
    ASSERT_NE(projectile, nullptr);
    EXPECT_EQ(projectile->code, AV_ACTION_PROJECTILE);
    const AvActionData* data = AvActionGetData(projectile);
    // The slots do not follow the wire: its fields are 1, 2, 3, 0.5, 4, 5, while the payload holds
    // 5, 0.5, 4, 1, 2, 3. Distinct values make any swap visible.
    EXPECT_EQ(data->payload[0], 5u);
    // Slots 1, 3 and 4 hold floats and go through the float accessor; comparing their raw words
    // with numbers would not match.
    EXPECT_EQ(AvActionPayloadFloat(projectile, 1), 0.5f);
    EXPECT_EQ(data->payload[2], 4u);
    EXPECT_EQ(AvActionPayloadFloat(projectile, 3), 1.0f);
    EXPECT_EQ(AvActionPayloadFloat(projectile, 4), 2.0f);
    EXPECT_EQ(data->payload[5], 3u);
    IAgentView::ActionChar* callback = view->m_actionQueue.Next(projectile);
    ASSERT_NE(callback, nullptr);
    EXPECT_EQ(callback->code, AV_ACTION_CALLBACK_POINT);
    EXPECT_EQ(AvActionGetData(callback)->payload[0], 11u);
    EXPECT_EQ(AvActionGetData(callback)->payload[1], 12u);
    // Nothing may follow: each message queues exactly one action.
    EXPECT_EQ(view->m_actionQueue.Next(callback), nullptr);
}

// The repeat of 120 decodes each repetition in its own place: none, one, and the most the message holds.
TEST_F(ChMsgRecv112Test, EntryListBuildsOneEntryPerRepetition) {
    for (unsigned count : {0u, 1u, 32u}) {
        SCOPED_TRACE(count);
        std::string wire = RxId(120) + RxU8(9) + RxU8(count);
        // The UI message opens with the byte from the wire and the count, followed by eight words
        // per entry. No entries leave just {9, 0}; 32 entries make 2 + 32 * 8 = 258 words.
        std::vector<uint32_t> expected = {9, count};
        for (unsigned i = 0; i < count; ++i) {
            // Five wire fields become eight words. For i = 1 the wire has 101, 1, 1001, 2001, 1,
            // and the entry reads 101, 0, kind, 1, 0, 1001, 2001, flag set. The trailing byte
            // alternates, so both flag results occur from the second entry on.
            wire += RxU16(100 + i) + RxU8(i) + RxU32(1000 + i) + RxU32(2000 + i) + RxU8(i % 2);
            expected.insert(expected.end(), {100 + i, 0, CHAR_UI_ENTRY_KIND, i, 0, 1000 + i, 2000 + i,
                                             i % 2 ? CHAR_UI_ENTRY_FLAG_SET : 0});
        }
        Clear();
        EXPECT_EQ(ServerSends(MsgTestHex(wire.c_str())), 1);
        const std::vector<ChCliTestMsg> sent = Messages(CHAR_UI_ENTRY_LIST);
        // Must stop the test on failure, as the next line reads element 0.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].words, expected);
    }
}

// What the stores leave silent: the same name again, a quest-log id again; 133 shows list 0 whatever list 1
// holds and leaves it.
TEST_F(ChMsgRecv112Test, RepeatsAreSilentAndTheSingleListIgnoresTheSecond) {
    // Two names that differ: the first is sent twice and may be announced once, then the other
    // must be announced again.
    const std::u16string bob = ChRecvCoded(u"Bob"), rob = ChRecvCoded(u"Rob");
    Run({
        {RxId(170) + RxU32(NPC) + RxU32(TEAM2) + RxU32(CHAR_CLASS_MONSTER_BASE + 2) + RxId(155) + RxU32(NPC) +
             RxText(bob),
         "ui 1000001e 8 [" + ChRecvUtf8(bob) + "]"},
        {RxId(155) + RxU32(NPC) + RxText(bob), ""},
        {RxId(155) + RxU32(NPC) + RxText(rob), "ui 1000001e 8 [" + ChRecvUtf8(rob) + "]"},
        {RxId(187) + RxU32(4) + RxU32(1) + RxText(u"Q"), "ui 1000015a 4 1 [Q]"},
        {RxId(187) + RxU32(4) + RxU32(0) + RxText(u"Other"), ""},
        {RxId(132) + RxL32({1, 2}) + RxId(216) + RxL32({7, 8, 9}) + RxId(133) + RxU8(3),
         "ui 100000b8 3 2 1 2; lists 0 3",
         [this] {
             // Message 133 has taken the two values of list 0, while the three that message 216
             // put into list 1 are still there.
             return "lists " + std::to_string(m_context->accumIntList[0].Count()) + " " +
                    std::to_string(m_context->accumIntList[1].Count());
         }},
    });
    // Silence alone would not show that the repeat was ignored. The stored text must still be "Q"
    // and not the "Other" of the second message.
    CharQuestLogEntryInfo entry;
    CharCliGetQuestLogEntry(4, &entry);
    EXPECT_EQ(std::u16string(entry.text), u"Q");
}

// The messages the client refuses rather than breaking its state: an Error line each, nothing handed on, and
// the state as it was before (the collected values the refused message came to consume are gone with it).
TEST_F(ChMsgRecv112Test, RefusedMessagesLogAndChangeNothing) {
    // Nine values over three slices give three values each. This leaves the refused score messages
    // something they could damage and makes 3 the index the next slice must have.
    ASSERT_EQ(
        ServerSends(MsgTestHex(
            (RxId(191) + RxL32({1, 1, 1, 2, 2, 2, 3, 3, 3}) + RxId(193) + RxU32(3) + RxU32(1)).c_str())),
        1);
    // One digest serves every refusal below, so a change that one message leaves behind also fails
    // those after it.
    const ChCliTestDigest before(m_context);
    // The first field has bit 28 set on top of 5, and for that the message is turned away; the
    // 0x42 in the first test goes through.
    Refused(RxId(122) + RxU32(0x10000005) + RxText(u"a") + RxText(u"b") + RxText(u"c") + RxU32(2) + RxU32(1) +
                RxU32(2) + RxU32(3) + RxU32(4),
            "client's bit", before);
    // Message 134 sends both lists together and needs them equally long; the first test pairs {3}
    // with {9}. Both lists must be empty again after the refusal.
    Refused(RxId(132) + RxL32({1, 2}) + RxId(216) + RxL32({3}) + RxId(134) + RxU8(1), "lists of 2 and 1",
            before);
    // No agent 40 was added. Message 164 logs this, while 167 to the same id passes silently in
    // the first test.
    Refused(RxId(164) + RxU32(40) + RxF32(1) + RxF32(2) + RxU16(3) + RxF32(0.5f) + RxU32(4) + RxU32(5) +
                RxU8(6),
            "agent 40", before);
    Refused(RxId(174) + RxU32(40) + RxU32(5), "CharCliAgentSetOverride", before);
    // The gadget does exist, so this covers an agent of the wrong kind, next to the unknown one
    // above.
    Refused(RxId(174) + RxU32(GADGET) + RxU32(5), "CharCliAgentSetOverride", before);
    // One slice was announced but four values were collected; three would have been right.
    Refused(RxId(191) + RxL32({1, 2, 3, 4}) + RxId(193) + RxU32(1) + RxU32(1), "ScoreReset", before);
    // One slice more than the maximum; no values are sent along.
    Refused(RxId(193) + RxU32(CHAR_SCORE_SLICES_MAX + 1) + RxU32(0), "ScoreReset", before);
    // The index 3 is right, so only the length is at odds: two values for a slice of three.
    Refused(RxId(191) + RxL32({1, 2}) + RxId(194) + RxU32(3) + RxU32(1), "ScoreAppend", before);
    // Here the length is right but index 5 would leave a gap after slices 0 to 2.
    Refused(RxId(191) + RxL32({1, 2, 3}) + RxId(194) + RxU32(5) + RxU32(1), "ScoreAppend", before);
    // Index 2 is already held by the last slice; message 194 may only add behind it.
    Refused(RxId(191) + RxL32({1, 2, 3}) + RxId(194) + RxU32(2) + RxU32(1), "ScoreAppend", before);
    // Message 197 needs values collected by message 132 beforehand, as its row in the first test
    // has them.
    Refused(RxId(197) + RxU8(1) + RxText(u"Pick"), "no value collected", before);
    // Agent 7 has no view that could play the line, yet the file id is still checked: 0 here and
    // one past the maximum below.
    Refused(RxId(169) + RxU32(AGENT) + RxU32(0), "no sound file", before);
    Refused(RxId(169) + RxU32(AGENT) + RxU32(FILE_ID_MAX + 1), "no sound file", before);
    // The values a refused score message came with went with it: the next slice starts afresh.
    Run({{RxId(191) + RxL32({4, 4, 4}) + RxId(194) + RxU32(3) + RxU32(1), "ui 1000015f 4"}});
}

// Collected values are bounded: past the bound the list is dropped whole, once logged.
TEST_F(ChMsgRecv112Test, CollectedScoreValuesAndResultEntriesAreBounded) {
    std::vector<uint32_t> values(CHAR_ACCUM_LIMIT, 1);
    // Reaches the limit exactly, in two steps, which must still be accepted; only the single value
    // after that goes over.
    CharCliScoreValuesAppend(CHAR_ACCUM_LIMIT - 3, values.data());
    CharCliScoreValuesAppend(3, values.data());
    EXPECT_TRUE(g_chCliTestErrors.empty());
    CharCliScoreValuesAppend(1, values.data());
    EXPECT_EQ(ChCliTestErrorCount("CharCliScoreValuesAppend"), 1u);
    // Message 193 accepts exactly three values for its one slice. Had any of the earlier ones
    // stayed in the list, it would be refused and Run() would report the error.
    Run({{RxId(191) + RxL32({4, 5, 6}) + RxId(193) + RxU32(1) + RxU32(1),
          "ui 1000015e"}}); // the list started over

    // The <= makes this one record more than the limit, so that only the last call is turned away.
    // Run() has just emptied the error log, so the count starts from zero.
    for (unsigned i = 0; i <= CHAR_PENDING_RECORDS_LIMIT; ++i) CharCliPendingRecordAdd(i, 0, 0, 0);
    EXPECT_EQ(ChCliTestErrorCount("CharCliPendingRecordAdd"), 1u);
    ClearMessages();
    ASSERT_EQ(ServerSends(MsgTestHex((RxId(151) + RxU8(0) + RxText(u"")).c_str())), 1);
    const std::vector<ChCliTestMsg> shown = Messages(CHAR_UI_PENDING_RECORDS);
    ASSERT_EQ(shown.size(), 1u);
    // Word 1 is the number of records shown. Unlike the score values, the records already held
    // survive the one too many, so the full limit is still there.
    EXPECT_EQ(shown[0].words[1], CHAR_PENDING_RECORDS_LIMIT);
}

namespace {

// The figures the agent view's mannequins ask the composites for, as the receivers' log.
std::string s_chRecvFigures;

// Stands in for a composite figure. Its destructor writes to the log, which shows when the last
// reference to it is let go.
class CChRecvFigure : public CRefObject {
public:
    ~CChRecvFigure() override { s_chRecvFigures += "; closed"; }
};

std::string ChRecvFigures() {
    // The hooks put "; " before each entry, so the leading one is cut here: "; closed" reads
    // "closed". An empty log is returned as it is.
    std::string out =
        s_chRecvFigures.size() > 2 && s_chRecvFigures[0] == ';' ? s_chRecvFigures.substr(2) : s_chRecvFigures;
    // Emptied on reading, so that each row sees only the calls its own message caused.
    s_chRecvFigures.clear();
    return out;
}

} // namespace

// Replaces two hooks of the agent view with recorders, then sets, clears, places and sets again
// the mannequin in slot 1.
TEST_F(ChMsgRecv112Test, MannequinMessagesPlaceSetAndClearTheAgentViewsFigures) {
    // The hooks are global; the copy is put back at the end so that other tests find the ones they
    // expect.
    const AvModuleHooks saved = g_avModuleHooks;
    // Captures nothing and therefore logs into the file-level string.
    g_avModuleHooks.cpsCreatePlayer = [](uint32_t createFlags, uint32_t, uint32_t appearance,
                                         const MathVec3* position, HModel* model, float* scale) -> HHandle {
        char line[96];
        snprintf(line, sizeof(line), "; figure %u %u at %g,%g,%g", createFlags, appearance,
                 (double)position->x, (double)position->y, (double)position->z);
        s_chRecvFigures += line;
        // Both outputs are optional, so each pointer is tested before it is written.
        if (model) *model = nullptr;
        if (scale) *scale = 1;
        // The handle stands for a fresh figure, whose "closed" entry later tells that the view has
        // released it.
        return HandleCreate(new CChRecvFigure, "HChRecvFigure", 0, nullptr, nullptr);
    };
    g_avModuleHooks.cpsSetItem = [](HHandle, uint32_t compositeId, uint32_t dyeColor, uint32_t dyeByte) {
        s_chRecvFigures += "; item " + std::to_string(compositeId) + " " + std::to_string(dyeColor) + " " +
                           std::to_string(dyeByte);
    };
    // The slot is 1 and the fields after it count up from 2, so the log shows which one went
    // where: the first item takes 4, 9 and 14, one from each width of field. The sets 7, 12, 17
    // and 8, 13, 18 do not show up in the log.
    const std::string set = RxId(135) + RxU8(1) + RxU32(2) + RxU32(3) + RxU32(4) + RxU32(5) + RxU32(6) +
                            RxU32(7) + RxU32(8) + RxU16(9) + RxU16(10) + RxU16(11) + RxU16(12) + RxU16(13) +
                            RxU8(14) + RxU8(15) + RxU8(16) + RxU8(17) + RxU8(18);
    Run({
        {set, "figure 2 2 at 0,0,0; item 4 9 14; item 5 10 15; item 6 11 16", ChRecvFigures},
        {RxId(136) + RxU8(1), "closed", ChRecvFigures},
        // The place waits for the next figure of the slot.
        {RxId(137) + RxU8(1) + RxF32(1) + RxF32(2) + RxF32(3) + RxF32(4) + RxF32(5), "", ChRecvFigures},
        {set, "figure 2 2 at 1,2,3; item 4 9 14; item 5 10 15; item 6 11 16", ChRecvFigures},
    });
    // The last row leaves a figure in the slot. It is released while the recording hooks are still
    // in place, and the entry it logs is thrown away before they are restored.
    AvMannequinClear(1);
    ChRecvFigures();
    g_avModuleHooks = saved;
}
