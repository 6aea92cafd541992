// CharMsgTest.cpp: the character messages on the wire: every client message's bytes against hand-written
// ones and its record as the game-server peer decoded it over loopback, empty and full lists and texts, the
// refusals of texts and lists too long for their fields, the requests that choose their message, a missing
// game connection, and the rows the registration puts on the game channel with their handlers.
#include "Vq/Char/CharMsg.h"

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Engine/Agent/AgMsg.h"
#include "Net/Msg/Tests/MsgTestSupport.h"
#include "Net/Peers/PeerGame.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// ---- Values and records ----

// Field values whose bytes show their order and width on the wire.
constexpr uint32_t CM_AGENT = 0x000A0B0C;  // "0C 0B 0A 00"
constexpr uint32_t CM_TARGET = 0x00102030; // "30 20 10 00"
constexpr uint32_t CM_V = 0x01020304;      // "04 03 02 01"
constexpr uint32_t CM_W = 0x05060708;      // "08 07 06 05"
constexpr uint32_t CM_X = 0x090A0B0C;      // "0C 0B 0A 09"
// The high bit is set on purpose of the check: a record holds this byte as the word 9A 00 00 00,
// so a decoder that widened it as a signed value would give 9A FF FF FF and fail the comparison.
constexpr uint8_t CM_BYTE = 0x9A;
constexpr uint8_t CM_CALL = 0x7E;
// Two bytes on the wire but a whole word in the decoded record: EF BE 00 00. The rows therefore
// show the same value at two widths.
constexpr uint16_t CM_HALF = 0xBEEF;              // "EF BE"
constexpr MathVec2 CM_POSITION = {1.0f, -2.0f};   // "00 00 80 3F 00 00 00 C0"
constexpr uint32_t CM_PLANE = 3;                  // "03 00 00 00"
constexpr MathVec2 CM_DIRECTION = {0.5f, 100.0f}; // "00 00 00 3F 00 00 C8 42"
// A macro and not a constant, because the rows join it to the string literals beside it at compile
// time. Its 12 bytes are x, y and plane, written by hand from CM_POSITION and CM_PLANE; a change
// to either constant needs the same change here.
#define CM_POS_HEX "00 00 80 3F 00 00 00 C0 03 00 00 00"

// A decoded record written out by hand: the id, then each field at its full room.
class CCharMsgTestRecord {
public:
    // The id takes a full 4-byte word in the record, while the wire carries it in 2 bytes.
    explicit CCharMsgTestRecord(uint32_t id) { W(id); }
    // Appends the word's four bytes as memory holds them. Byte and half-word fields come through
    // here too and are widened with zeros by the conversion to uint32_t, so CM_HALF adds EF BE 00
    // 00. Returning the record lets the calls chain in field order.
    CCharMsgTestRecord& W(uint32_t word) {
        m_bytes.append((const char*)&word, 4);
        return *this;
    }
    // The floats go in as their bit patterns: passing 1.0f straight to W would convert it to the
    // integer 1 instead of 0x3F800000.
    CCharMsgTestRecord& Pos(MathVec2 position, uint32_t plane) {
        return W(MsgTestFloatBits(position.x)).W(MsgTestFloatBits(position.y)).W(plane);
    }
    // Unlike the wire, the record has no length before a text, only the characters and zeros up to
    // the room. "Ab" with room for 32 gives 41 00 62 00 and then 60 zero bytes. The resize would
    // silently cut a longer text, so the caller must pass one that fits.
    CCharMsgTestRecord& Text(const std::u16string& text, unsigned chars) {
        std::u16string room = text;
        room.resize(chars, u'\0');
        m_bytes.append((const char*)room.data(), 2 * chars);
        return *this;
    }
    // The count is written before the values are padded, so it tells how many were sent and not
    // the room. Two values with room for 16 give the word 2, the 8 bytes of the values and 56 zero
    // bytes: 68 bytes in all.
    CCharMsgTestRecord& U32s(const std::vector<uint32_t>& values, unsigned room) {
        W((uint32_t)values.size());
        std::vector<uint32_t> all = values;
        all.resize(room, 0);
        m_bytes.append((const char*)all.data(), 4 * room);
        return *this;
    }
    // The values stay single bytes here and are not widened to words: three values with room for
    // 256 give a 4-byte count and 256 bytes. No padding is added after them; the rooms used in
    // these tests, 16 and 256, are multiples of four, so a word that follows still starts on a
    // word boundary.
    CCharMsgTestRecord& U8s(const std::vector<uint8_t>& values, unsigned room) {
        W((uint32_t)values.size());
        std::vector<uint8_t> all = values;
        all.resize(room, 0);
        m_bytes.append((const char*)all.data(), room);
        return *this;
    }
    // The implicit conversion lets a finished chain of calls stand directly as the record of a
    // CharMsgGolden row.
    operator std::string() const { return m_bytes; }

private:
    std::string m_bytes;
};

// Starts a chain for a record with lists or texts. The calls after it return references to this
// temporary, so the chain has to end in a string within the same expression, as it does in the
// rows.
CCharMsgTestRecord CmRec(uint32_t id) {
    return CCharMsgTestRecord(id);
}
// The short form for records made only of single fields: the first word is the id and each field
// after it takes one word, whatever its width on the wire. {20, CM_V, CM_BYTE} gives 12 bytes,
// while the same message is 7 bytes on the wire.
std::string CmWords(const std::vector<uint32_t>& words) {
    return std::string((const char*)words.data(), 4 * words.size());
}

// One message seen from three places: the sender that writes it, the bytes that sender leaves in
// the send buffer, and the record the peer makes of them. The call is stored and not made when the
// row is built, because Sent has to empty the buffer before running it.
struct CharMsgGolden {
    uint32_t id;
    std::function<bool()> send;
    std::string record; // as the peer decodes it
    // May be null where a test checks only the record; such a row must not be passed to
    // MsgTestHex.
    const char* wire;   // the plain bytes before the cipher
};

// The lists below stand at namespace scope so that the rows' lambdas can use them without
// capturing anything, and so that they outlive the function that builds the rows.
const uint32_t s_cmList2[] = {CM_W, CM_X};
const uint32_t s_cmList3[] = {CM_W, CM_X, CM_TARGET};
// Each knot is one word with x in its low half and y in its high half, both signed. Low byte
// first, 0x00200010 goes out as 10 00 20 00, so x comes before y on the wire; 0xFFF0 in the high
// half is -16.
const uint32_t s_cmKnots[] = {0x00200010, 0xFFF0000F}; // (16, 32) and (15, -16)
const uint8_t s_cmPrefs[] = {0x11, 0x22, 0x33};
// 250 lies above 127 and goes out as FA, which shows that quantities are carried as unsigned
// bytes.
const uint8_t s_cmQuantities[] = {5, 250};
const uint8_t s_cmOne[] = {1};
const uint32_t s_cmX[] = {CM_X};
const uint32_t s_cmW[] = {CM_W};
const uint32_t s_cmT[] = {CM_TARGET};
const uint32_t s_cmVW[] = {CM_V, CM_W};
const uint32_t s_cmVX[] = {CM_V, CM_X};
const uint32_t s_cmXT[] = {CM_X, CM_TARGET};

// One row per client message, in id order; 19, 40, 46, 89 and 90 have no fields: the bare id on the wire.
std::vector<CharMsgGolden> CharMsgTestGoldenRows() {
    const float f1 = 1.0f, fm2 = -2.0f;
    // The same three words that Pos appends, ready for the rows that are written with CmWords.
    const uint32_t pos[] = {MsgTestFloatBits(f1), MsgTestFloatBits(fm2), CM_PLANE};
    // The two layouts differ most in the lists: the wire has a 2-byte count and only the values
    // present, the record a 4-byte count and the full room. Message 16 with lists of two and one
    // is 2 + 4 + 2 + 8 + 2 + 4 = 22 bytes on the wire, and 4 + 4 + 68 + 68 = 144 bytes in the
    // record.
    return {
        {14, [] { return CharMsgSendAttribDecrease(CM_AGENT, CM_V, CM_W); },
         CmWords({14, CM_AGENT, CM_V, CM_W}), "0E 00 0C 0B 0A 00 04 03 02 01 08 07 06 05"},
        {15, [] { return CharMsgSendAttribIncrease(CM_AGENT, CM_V, CM_W); },
         CmWords({15, CM_AGENT, CM_V, CM_W}), "0F 00 0C 0B 0A 00 04 03 02 01 08 07 06 05"},
        {16, [] { return CharMsgSendAttribSet(CM_AGENT, 2, s_cmVW, 1, s_cmX); },
         CmRec(16).W(CM_AGENT).U32s({CM_V, CM_W}, 16).U32s({CM_X}, 16),
         "10 00 0C 0B 0A 00 02 00 04 03 02 01 08 07 06 05 01 00 0C 0B 0A 09"},
        {17, [] { return CharMsgSendChallengeCommand(CM_V); }, CmWords({17, CM_V}), "11 00 04 03 02 01"},
        {18, [] { return CharMsgSendChallengeRequest(CM_W); }, CmWords({18, CM_W}), "12 00 08 07 06 05"},
        {19, [] { return CharMsgSendChallengeClear(); }, CmWords({19}), "13 00"},
        {20, [] { return CharMsgSendChallengeSelect(CM_V, CM_BYTE); }, CmWords({20, CM_V, CM_BYTE}),
         "14 00 04 03 02 01 9A"},
        {21, [] { return CharMsgSendAiModeSet(CM_AGENT, 2); }, CmWords({21, CM_AGENT, 2}),
         "15 00 0C 0B 0A 00 02 00 00 00"},
        {22, [] { return CharMsgSendAiTargetSet(CM_AGENT, CM_TARGET); }, CmWords({22, CM_AGENT, CM_TARGET}),
         "16 00 0C 0B 0A 00 30 20 10 00"},
        {23, [] { return CharMsgSendAiTargetClear(CM_AGENT); }, CmWords({23, CM_AGENT}), "17 00 0C 0B 0A 00"},
        {24, [] { return CharMsgSendMsg24(CM_V); }, CmWords({24, CM_V}), "18 00 04 03 02 01"},
        {25, [] { return CharMsgSendSkillHotKeyUse(CM_AGENT, 7); }, CmWords({25, CM_AGENT, 7}),
         "19 00 0C 0B 0A 00 07 00 00 00"},
        {26, [] { return CharMsgSendAiFlagAgent(CM_AGENT, CM_POSITION, CM_PLANE); },
         CmWords({26, CM_AGENT, pos[0], pos[1], pos[2]}), "1A 00 0C 0B 0A 00 " CM_POS_HEX},
        {27, [] { return CharMsgSendAiFlagAll(CM_POSITION, CM_PLANE); },
         CmWords({27, pos[0], pos[1], pos[2]}), "1B 00 " CM_POS_HEX},
        {28, [] { return CharMsgSendSkillBarUse(CM_AGENT, CM_V, CM_W, CM_TARGET); },
         CmWords({28, CM_AGENT, CM_V, CM_W, CM_TARGET}),
         "1C 00 0C 0B 0A 00 04 03 02 01 08 07 06 05 30 20 10 00"},
        {29, [] { return CharMsgSendSkillBarCancel(CM_AGENT, CM_V, CM_W); },
         CmWords({29, CM_AGENT, CM_V, CM_W}), "1D 00 0C 0B 0A 00 04 03 02 01 08 07 06 05"},
        {30, [] { return CharMsgSendHeroAdd(CM_HALF); }, CmWords({30, CM_HALF}), "1E 00 EF BE"},
        {31, [] { return CharMsgSendHeroKick(38); }, CmWords({31, 38}), "1F 00 26 00"},
        {32, [] { return CharMsgSendPrefFlag(CM_BYTE); }, CmWords({32, CM_BYTE}), "20 00 9A"},
        {33, [] { return CharMsgSendEffectCallTarget(CM_AGENT, CM_V); }, CmWords({33, CM_AGENT, CM_V}),
         "21 00 0C 0B 0A 00 04 03 02 01"},
        {34, [] { return CharMsgSendEffectCall(CM_AGENT, 2854); }, CmWords({34, CM_AGENT, 2854}),
         "22 00 0C 0B 0A 00 26 0B 00 00"},
        {35, [] { return CharMsgSendTeamCall(3, CM_TARGET); }, CmWords({35, 3, CM_TARGET}),
         "23 00 03 30 20 10 00"},
        {36, [] { return CharMsgSendSkillCall(CM_AGENT, CM_W); }, CmWords({36, CM_AGENT, CM_W}),
         "24 00 0C 0B 0A 00 08 07 06 05"},
        {37, [] { return CharMsgSendWeaponSetCall(CM_AGENT, CM_V, CM_W); },
         CmWords({37, CM_AGENT, CM_V, CM_W}), "25 00 0C 0B 0A 00 04 03 02 01 08 07 06 05"},
        {38, [] { return CharMsgSendTargetAction0(CM_TARGET, CM_BYTE); }, CmWords({38, CM_TARGET, CM_BYTE}),
         "26 00 30 20 10 00 9A"},
        {39, [] { return CharMsgSendSkillUseType14(CM_V, CM_W, CM_TARGET, CM_CALL); },
         CmWords({39, CM_V, CM_W, CM_TARGET, CM_CALL}), "27 00 04 03 02 01 08 07 06 05 30 20 10 00 7E"},
        {40, [] { return CharMsgSendMsg40(); }, CmWords({40}), "28 00"},
        {41, [] { return CharMsgSendEffectDrop(CM_V); }, CmWords({41, CM_V}), "29 00 04 03 02 01"},
        {42, [] { return CharMsgSendMsg42(CM_W); }, CmWords({42, CM_W}), "2A 00 08 07 06 05"},
        {43, [] { return CharMsgSendCompassDraw(CM_V, 2, s_cmKnots); },
         CmRec(43).W(CM_V).U32s({0x00200010, 0xFFF0000F}, 16),
         "2B 00 04 03 02 01 02 00 10 00 20 00 0F 00 F0 FF"},
        {44, [] { return CharMsgSendItemUse(CM_V, 1); }, CmWords({44, CM_V, 1}), "2C 00 04 03 02 01 01"},
        {46, [] { return CharMsgSendBundleDrop(); }, CmWords({46}), "2E 00"},
        {47, [] { return CharMsgSendItemCommandA(CM_V); }, CmWords({47, CM_V}), "2F 00 04 03 02 01"},
        {48, [] { return CharMsgSendItemApply(CM_W); }, CmWords({48, CM_W}), "30 00 08 07 06 05"},
        {49, [] { return CharMsgSendItemApplyHero(CM_AGENT, CM_V); }, CmWords({49, CM_AGENT, CM_V}),
         "31 00 0C 0B 0A 00 04 03 02 01"},
        {50, [] { return CharMsgSendWeaponSetSelect(3); }, CmWords({50, 3}), "32 00 03"},
        {51, [] { return CharMsgSendTargetInteract(CM_TARGET); }, CmWords({51, CM_TARGET}),
         "33 00 30 20 10 00"},
        {52, [] { return CharMsgSendTransactGuildService(CM_V, CM_BYTE, 3, s_cmList3); },
         CmRec(52).W(CM_V).W(CM_BYTE).U32s({CM_W, CM_X, CM_TARGET}, 4),
         "34 00 04 03 02 01 9A 03 00 08 07 06 05 0C 0B 0A 09 30 20 10 00"},
        {53, [] { return CharMsgSendTransactGuildFaction(CM_V, CM_BYTE, CM_W); },
         CmWords({53, CM_V, CM_BYTE, CM_W}), "35 00 04 03 02 01 9A 08 07 06 05"},
        {54, [] { return CharMsgSendTransactGuildRegister(CM_V, u"Ab", u"T"); },
         CmRec(54).W(CM_V).Text(u"Ab", 32).Text(u"T", 6), "36 00 04 03 02 01 02 00 41 00 62 00 01 00 54 00"},
        {55, [] { return CharMsgSendMsg55(CM_V, 1, s_cmW); }, CmRec(55).W(CM_V).U32s({CM_W}, 4),
         "37 00 04 03 02 01 01 00 08 07 06 05"},
        {56, [] { return CharMsgSendTransactGuildTabard(CM_V, 1, 2, 3, 4, 5, CM_HALF, 7); },
         CmWords({56, CM_V, 1, 2, 3, 4, 5, CM_HALF, 7}), "38 00 04 03 02 01 01 02 03 04 05 EF BE 07"},
        {57, [] { return CharMsgSendTargetAction2(CM_TARGET, 2); }, CmWords({57, CM_TARGET, 2}),
         "39 00 30 20 10 00 02"},
        {58, [] { return CharMsgSendMsg58(CM_W, 2, s_cmVX); }, CmRec(58).W(CM_W).U32s({CM_V, CM_X}, 4),
         "3A 00 08 07 06 05 02 00 04 03 02 01 0C 0B 0A 09"},
        {59, [] { return CharMsgSendVendorOpen(CM_V); }, CmWords({59, CM_V}), "3B 00 04 03 02 01"},
        {60, [] { return CharMsgSendSkillUnequip(CM_W); }, CmWords({60, CM_W}), "3C 00 08 07 06 05"},
        {61, [] { return CharMsgSendMoveDirection(CM_POSITION, CM_PLANE, CM_DIRECTION, 5); },
         CmRec(61).Pos(CM_POSITION, CM_PLANE).W(MsgTestFloatBits(0.5f)).W(MsgTestFloatBits(100.0f)).W(5),
         "3D 00 " CM_POS_HEX " 00 00 00 3F 00 00 C8 42 05 00 00 00"},
        {62, [] { return CharMsgSendMoveTo(CM_POSITION, CM_PLANE); }, CmRec(62).Pos(CM_POSITION, CM_PLANE),
         "3E 00 " CM_POS_HEX},
        {63, [] { return CharMsgSendTargetAction3(CM_TARGET, 3); }, CmWords({63, CM_TARGET, 3}),
         "3F 00 30 20 10 00 03"},
        {64, [] { return CharMsgSendFacing(-1.5f, 0.25f); },
         CmWords({64, MsgTestFloatBits(-1.5f), MsgTestFloatBits(0.25f)}), "40 00 00 00 C0 BF 00 00 80 3E"},
        {65, [] { return CharMsgSendSecondaryProfessionSet(CM_AGENT, 6); }, CmWords({65, CM_AGENT, 6}),
         "41 00 0C 0B 0A 00 06"},
        {66, [] { return CharMsgSendAgentClick(CM_AGENT); }, CmWords({66, CM_AGENT}), "42 00 0C 0B 0A 00"},
        {67, [] { return CharMsgSendMapCommand(CM_BYTE); }, CmWords({67, CM_BYTE}), "43 00 9A"},
        {68, [] { return CharMsgSendAgentClickView(CM_V); }, CmWords({68, CM_V}), "44 00 04 03 02 01"},
        {69, [] { return CharMsgSendPrefs(3, s_cmPrefs); }, CmRec(69).U8s({0x11, 0x22, 0x33}, 256),
         "45 00 03 00 11 22 33"},
        {70, [] { return CharMsgSendSkillUse(CM_V, CM_W, CM_TARGET, CM_CALL); },
         CmWords({70, CM_V, CM_W, CM_TARGET, CM_CALL}), "46 00 04 03 02 01 08 07 06 05 30 20 10 00 7E"},
        {71, [] { return CharMsgSendPositionReport(CM_POSITION, CM_PLANE); },
         CmRec(71).Pos(CM_POSITION, CM_PLANE), "47 00 " CM_POS_HEX},
        {72, [] { return CharMsgSendMapClick(CM_POSITION, CM_PLANE); }, CmRec(72).Pos(CM_POSITION, CM_PLANE),
         "48 00 " CM_POS_HEX},
        {73, [] { return CharMsgSendTradeRequest(CM_AGENT); }, CmWords({73, CM_AGENT}), "49 00 0C 0B 0A 00"},
        {74, [] { return CharMsgSendTransact(CM_BYTE, CM_V, 2, s_cmList2, 100, 1, s_cmT); },
         CmRec(74).W(CM_BYTE).W(CM_V).U32s({CM_W, CM_X}, 16).W(100).U32s({CM_TARGET}, 16),
         "4A 00 9A 04 03 02 01 02 00 08 07 06 05 0C 0B 0A 09 64 00 00 00 01 00 30 20 10 00"},
        {75, [] { return CharMsgSendTradeQuoteCancel(CM_BYTE); }, CmWords({75, CM_BYTE}), "4B 00 9A"},
        {76, [] { return CharMsgSendTradeQuoteRequest(CM_BYTE, 1, CM_V, 1, s_cmW, 100, 2, s_cmXT); },
         CmRec(76).W(CM_BYTE).W(1).W(CM_V).U32s({CM_W}, 16).W(100).U32s({CM_X, CM_TARGET}, 16),
         "4C 00 9A 01 04 03 02 01 01 00 08 07 06 05 64 00 00 00 02 00 0C 0B 0A 09 30 20 10 00"},
        {77,
         [] {
             // Each quantity list follows its item list and has a count of its own on the wire: 02
             // 00 and two items, 02 00 and 05 FA, then the value 100 as 64 00 00 00, then the
             // other side in the same order.
             return CharMsgSendTransactQuantities(CM_BYTE, CM_V, 2, s_cmList2, 2, s_cmQuantities, 100, 1,
                                                  s_cmT, 1, s_cmOne);
         },
         CmRec(77)
             .W(CM_BYTE)
             .W(CM_V)
             .U32s({CM_W, CM_X}, 16)
             .U8s({5, 250}, 16)
             .W(100)
             .U32s({CM_TARGET}, 16)
             .U8s({1}, 16),
         "4D 00 9A 04 03 02 01 02 00 08 07 06 05 0C 0B 0A 09 02 00 05 FA 64 00 00 00 01 00 30 20 10 00 01 00 "
         "01"},
        {78, [] { return CharMsgSendAccountNameSet(CM_BYTE, u"Ab"); }, CmRec(78).W(CM_BYTE).Text(u"Ab", 122),
         "4E 00 9A 02 00 41 00 62 00"},
        {79, [] { return CharMsgSendItemMove(1, CM_HALF, 2); }, CmWords({79, 1, CM_HALF, 2}),
         "4F 00 01 EF BE 02"},
        {80, [] { return CharMsgSendItemMoveHero(CM_AGENT, 1, CM_HALF, 2); },
         CmWords({80, CM_AGENT, 1, CM_HALF, 2}), "50 00 0C 0B 0A 00 01 EF BE 02"},
        {81, [] { return CharMsgSendTargetAction5(CM_TARGET, 5); }, CmWords({81, CM_TARGET, 5}),
         "51 00 30 20 10 00 05"},
        {82, [] { return CharMsgSendAgentCommand(CM_AGENT, CM_V); }, CmWords({82, CM_AGENT, CM_V}),
         "52 00 0C 0B 0A 00 04 03 02 01"},
        {83, [] { return CharMsgSendNpcDialogue(CM_V); }, CmWords({83, CM_V}), "53 00 04 03 02 01"},
        {84, [] { return CharMsgSendMsg84(CM_V, CM_W, 1, 2, 3, 4, 5); },
         CmWords({84, CM_V, CM_W, 1, 2, 3, 4, 5}), "54 00 04 03 02 01 08 07 06 05 01 02 03 04 05"},
        {85, [] { return CharMsgSendHairStyle(CM_W); }, CmWords({85, CM_W}), "55 00 08 07 06 05"},
        {86, [] { return CharMsgSendHeroCommand(CM_HALF, 3); }, CmWords({86, CM_HALF, 3}),
         "56 00 EF BE 03 00 00 00"},
        {87, [] { return CharMsgSendVisibilitySet(CM_V, CM_W); }, CmWords({87, CM_V, CM_W}),
         "57 00 04 03 02 01 08 07 06 05"},
        {88, [] { return CharMsgSendTitleSet(CM_V); }, CmWords({88, CM_V}), "58 00 04 03 02 01"},
        {89, [] { return CharMsgSendTitleClear(); }, CmWords({89}), "59 00"},
        {90, [] { return CharMsgSendCaptureCancel(); }, CmWords({90}), "5A 00"},
        {91, [] { return CharMsgSendCaptureSelect(CM_W); }, CmWords({91, CM_W}), "5B 00 08 07 06 05"},
        {92, [] { return CharMsgSendSkillBarSet(CM_AGENT, 7, CM_V, CM_W); },
         CmWords({92, CM_AGENT, 7, CM_V, CM_W}), "5C 00 0C 0B 0A 00 07 00 00 00 04 03 02 01 08 07 06 05"},
        {93, [] { return CharMsgSendSkillBarLoad(CM_AGENT, 2, s_cmVW); },
         CmRec(93).W(CM_AGENT).U32s({CM_V, CM_W}, 8), "5D 00 0C 0B 0A 00 02 00 04 03 02 01 08 07 06 05"},
        {94, [] { return CharMsgSendSkillBarSwap(CM_AGENT, CM_V, 0, CM_W, 1); },
         CmWords({94, CM_AGENT, CM_V, 0, CM_W, 1}),
         "5E 00 0C 0B 0A 00 04 03 02 01 00 00 00 00 08 07 06 05 01 00 00 00"},
        {95, [] { return CharMsgSendSkillBarMove(CM_AGENT, CM_V, 2, 6); },
         CmWords({95, CM_AGENT, CM_V, 2, 6}), "5F 00 0C 0B 0A 00 04 03 02 01 02 00 00 00 06 00 00 00"},
        {96, [] { return CharMsgSendCreateCommand(1, CM_BYTE); }, CmWords({96, 1, CM_BYTE}), "60 00 01 9A"},
        {97, [] { return CharMsgSendMsg97(u"Ab"); }, CmRec(97).Text(u"Ab", 32), "61 00 02 00 41 00 62 00"},
        {98, [] { return CharMsgSendMsg98(u"Ab", CM_BYTE); }, CmRec(98).Text(u"Ab", 32).W(CM_BYTE),
         "62 00 02 00 41 00 62 00 9A"},
        {192, [] { return CharMsgSendVote(u"Ab", 5); }, CmRec(192).Text(u"Ab", 32).W(5),
         "C0 00 02 00 41 00 62 00 05"},
        {193, [] { return CharMsgSendSelectReport(CM_AGENT, CM_TARGET); },
         CmWords({193, CM_AGENT, CM_TARGET}), "C1 00 0C 0B 0A 00 30 20 10 00"},
    };
}

// The message ids the protocol gives each direction.
std::vector<uint32_t> CharMsgTestClientIds() {
    // Gives 86 ids: 14 to 98 without 45 are 84, and 192 and 193 stand apart from that run. The
    // order matters, since the tests compare it with the rows, with the table CHAR_CLI_MSGS and
    // with the order in which the peer received the messages.
    std::vector<uint32_t> ids;
    for (uint32_t id = 14; id <= 98; ++id)
        if (id != 45) ids.push_back(id);
    ids.push_back(192);
    ids.push_back(193);
    return ids;
}
std::vector<uint32_t> CharMsgTestServerIds() {
    // Gives 203 ids: the 206 from 48 to 253 without 79, 85 and 127. Client and server ids overlap,
    // so an id means something only together with its direction.
    std::vector<uint32_t> ids;
    for (uint32_t id = 48; id <= 253; ++id)
        if (id != 79 && id != 85 && id != 127) ids.push_back(id);
    return ids;
}

// ---- The game-server peer over loopback ----

// Every wait for the peer ends after this many 1 ms sleeps: the test has failed. Why so many: the peer
// answers on I/O workers, which a machine running builds beside the tests can starve for seconds (as the
// account client's test support allows).
constexpr unsigned CM_WAIT_MS = 20000;

// The test's end of the loopback connection, -1 while there is none. It is kept outside the
// fixture because the bridge is a plain function and has no fixture to ask.
int s_cmFd = -1;

NtSocket* CharMsgTestSocket() {
    // Only the address serves as the handle. No NtSocket lies behind it, so the bridge must
    // recognise it and must not pass it on to the I/O layer.
    return (NtSocket*)&s_cmFd;
}

// Why a bridge: the client's connection writes to a plain loopback socket of the test; the peer's own
// connections keep the I/O layer's sockets.
bool CharMsgTestBridge(NtSocket* socket, const void* data, unsigned bytes) {
    // The hook replaces the send for the whole process, and the peer's connections run in this
    // process too; whatever is not the test's own handle therefore has to reach the real send.
    if (socket != CharMsgTestSocket()) return IoSocketSend(socket, data, bytes);
    const char* at = (const char*)data;
    // A stream socket may accept fewer bytes than offered. Stopping after one write would drop the
    // rest, and the peer would lose its place in the encrypted stream.
    while (bytes) {
        const ssize_t n = write(s_cmFd, at, bytes);
        if (n <= 0) return false;
        at += n;
        bytes -= (unsigned)n;
    }
    return true;
}

// Answers a connected descriptor, or -1 with nothing left open. A socket that could not be made
// ends in the same -1, because connecting on an invalid descriptor fails as well.
int CharMsgTestConnect(unsigned port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in name = {};
    name.sin_family = AF_INET;
    name.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    name.sin_port = htons((uint16_t)port);
    if (connect(fd, (sockaddr*)&name, sizeof(name))) {
        close(fd);
        return -1;
    }
    return fd;
}

// The client's connection on channel 0 with the character tables, logged in at the game-server peer over a
// loopback socket, as the senders' connection.
class CharMsgPeerTest : public testing::Test {
protected:
    void SetUp() override {
        // The key material has to be in place before the peer is created with it and before the
        // client's connection asks for the server key blob; both ends have to work from the same
        // keys.
        PeerKeyMaterialMake(&m_material);
        PeerKeyMaterialInstall(&m_material);
        CharMsgRegister();
        PeerAuthAccount account = {};
        // The session key 0x33 and the character id 0xA1 are patterns, not meaningful values. The
        // hello record below repeats them, so the two places have to change together.
        memset(account.sessionKey, 0x33, 16);
        PeerAuthCharacter hero = {u"Hero", {}, 0, {}};
        memset(hero.id, 0xA1, 16);
        account.characters.push_back(hero);
        const PeerGameOptions options = {};
        m_peer = PeerGameCreate(&m_material, &account, &options);
        const PeerEntry entry = PeerGameEntry(m_peer);
        m_listener = PeerListenerCreateEntry(&entry);
        // The port is known only once the listener exists, so the connection comes after it.
        s_cmFd = CharMsgTestConnect(PeerListenerPort(m_listener));
        // A failed assertion here skips the test body but not TearDown, which is why TearDown
        // looks at the descriptor before closing it.
        ASSERT_GE(s_cmFd, 0);
        // The 64-byte record that opens the connection: the session key fills bytes 24 to 39 and
        // the character id bytes 40 to 55; the bytes not set here are zero.
        uint8_t hello[64] = {0x00, 0x05, 0x0C, 0x00};
        memset(hello + 24, 0x33, 16);
        memset(hello + 40, 0xA1, 16);
        // Written straight to the socket while no client connection exists yet, so that it reaches
        // the peer ahead of anything the message layer sends.
        ASSERT_EQ(write(s_cmFd, hello, sizeof(hello)), (ssize_t)sizeof(hello));
        // Set before the connection is created, because the connection may send at once and its
        // handle can be written to only through the bridge.
        MsgTestSetSocketSend(CharMsgTestBridge);
        unsigned blobBytes = 0;
        const uint8_t* blob = MsgGetServerKeyBlob(&blobBytes);
        m_client = MsgConnCreate(CharMsgTestSocket(), MSG_CHANNEL_GAME, nullptr, blobBytes, blob, 0, nullptr);
        ASSERT_NE(m_client, nullptr);
        // The senders get the connection only after the key exchange is finished; until then it is
        // not ready for game messages.
        ASSERT_TRUE(ReadSeed());
        CharMsgTestSetConn(m_client);
    }
    void TearDown() override {
        // The order counts. The senders let go of the connection before it is destroyed, and the
        // client's socket is closed before the wait for the peer, since that close is what tells
        // the peer the connection has ended. The listener goes before the peer whose entry it was
        // made from, and the send hook stays until the connections are gone.
        CharMsgTestSetConn(nullptr);
        MsgConnDestroy(m_client, false, 0);
        if (s_cmFd >= 0) close(s_cmFd);
        s_cmFd = -1;
        if (m_listener) {
            // Waits for as many closed connections as were accepted, so that no connection of the
            // peer is still at work when the listener and the peer are destroyed.
            PeerListenerWaitClosed(m_listener, PeerListenerAccepted(m_listener), 10000);
            PeerListenerDestroy(m_listener);
        }
        PeerGameDestroy(m_peer);
        MsgTestSetSocketSend(nullptr);
        // The tables, the key blob and the cipher setting belong to the process and not to the
        // fixture; left in place they would carry over into the next test.
        MsgChannelUnregister(MSG_CHANNEL_GAME, nullptr);
        MsgSetKeyBlob(0, nullptr);
        MsgSetRc4Mix(nullptr);
    }

    // Reads the peer's answer to the key record until the client's connection is encrypted.
    bool ReadSeed() {
        // The answer may come in several pieces, so the loop goes by the connection's mode and not
        // by a number of bytes. The mode changes inside MsgConnRecv once enough has been fed to
        // it.
        while (MsgConnGetMode(m_client) != MSGCONN_MODE_ENCRYPTED) {
            pollfd wait = {s_cmFd, POLLIN, 0};
            // Anything but 1 ends the wait: 0 is a timeout, -1 an error.
            if (poll(&wait, 1, (int)CM_WAIT_MS) != 1) return false;
            char data[256];
            const ssize_t n = read(s_cmFd, data, sizeof(data));
            // A read of 0 bytes means that the peer closed the connection, which during the key
            // exchange is a failure like an error is.
            if (n <= 0 || !MsgConnRecv(m_client, data, (unsigned)n, nullptr)) return false;
        }
        return true;
    }
    // The bytes the senders put in the client's send buffer and not yet sent: the plain messages.
    std::string Pending() const {
        return std::string((const char*)m_client->sendBuffer, m_client->sendBytes);
    }
    // Runs send and returns the bytes it wrote (empty when it answered false); they go to the peer.
    std::string Sent(const std::function<bool()>& send) {
        // Empties the buffer first, so that the bytes read below belong to this send alone.
        MsgConnFlushPending(m_client);
        const bool sent = send();
        // Copied before the next flush: afterwards the buffer no longer holds the message.
        const std::string bytes = Pending();
        // Catches both disagreements: a sender that answers true and wrote nothing, and one that
        // answers false but left bytes behind.
        EXPECT_EQ(sent, !bytes.empty());
        MsgConnFlushPending(m_client);
        return bytes;
    }
    // Waits until the peer has taken count messages.
    bool PeerGot(size_t count) {
        // The peer decodes on threads of its own, so a message that was just sent may not be
        // recorded yet. Tests have to get true from here before they read a record; otherwise they
        // might read it too early.
        for (unsigned ms = 0; ms < CM_WAIT_MS; ++ms) {
            if (PeerGameReceived(m_peer).size() >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // A member and not a local of SetUp, because the peer is created with its address and has to
    // find it there until TearDown destroys the peer.
    PeerKeyMaterial m_material;
    PeerGame* m_peer = nullptr;
    PeerListener* m_listener = nullptr;
    MsgConn* m_client = nullptr;
};

// Goes over the rows twice: first everything is sent and its plain bytes are compared, then the
// peer's records are read after a single wait. Reading the last record of an id is enough, since
// each id is sent once.
TEST_F(CharMsgPeerTest, EveryClientMessageGoesOutAsItsBytesAndThePeerDecodesItsRecord) {
    const std::vector<CharMsgGolden> rows = CharMsgTestGoldenRows();
    std::vector<uint32_t> ids;
    for (const CharMsgGolden& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(Sent(row.send), MsgTestHex(row.wire));
        ids.push_back(row.id);
    }
    EXPECT_EQ(ids, CharMsgTestClientIds()); // one row per message, in the tables' order
    ASSERT_TRUE(PeerGot(rows.size()));
    // Compares the whole list, so an additional, missing or reordered message fails here even if
    // the records themselves are right.
    EXPECT_EQ(PeerGameReceived(m_peer), ids);
    for (const CharMsgGolden& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(PeerGameLast(m_peer, row.id), row.record);
    }
}

// A list of count 0 is a zero count and no values; an empty text a zero length. The record keeps the room.
TEST_F(CharMsgPeerTest, EmptyListsAndTextsSendZeroCountsAndKeepTheirRoom) {
    // A null pointer goes with each count of 0, so the senders must not read through it. Message
    // 16 shrinks to 10 bytes on the wire, the id, the agent and two zero counts, while its record
    // keeps its 144 bytes.
    const std::vector<CharMsgGolden> rows = {
        {16, [] { return CharMsgSendAttribSet(CM_AGENT, 0, nullptr, 0, nullptr); },
         CmRec(16).W(CM_AGENT).U32s({}, 16).U32s({}, 16), "10 00 0C 0B 0A 00 00 00 00 00"},
        {43, [] { return CharMsgSendCompassDraw(CM_V, 0, nullptr); }, CmRec(43).W(CM_V).U32s({}, 16),
         "2B 00 04 03 02 01 00 00"},
        {52, [] { return CharMsgSendTransactGuildService(CM_V, CM_BYTE, 0, nullptr); },
         CmRec(52).W(CM_V).W(CM_BYTE).U32s({}, 4), "34 00 04 03 02 01 9A 00 00"},
        {54, [] { return CharMsgSendTransactGuildRegister(CM_V, u"", u""); },
         CmRec(54).W(CM_V).Text(u"", 32).Text(u"", 6), "36 00 04 03 02 01 00 00 00 00"},
        {69, [] { return CharMsgSendPrefs(0, nullptr); }, CmRec(69).U8s({}, 256), "45 00 00 00"},
        {74, [] { return CharMsgSendTransact(CM_BYTE, CM_V, 0, nullptr, CM_W, 0, nullptr); },
         CmRec(74).W(CM_BYTE).W(CM_V).U32s({}, 16).W(CM_W).U32s({}, 16),
         "4A 00 9A 04 03 02 01 00 00 08 07 06 05 00 00"},
        {77,
         [] {
             // Four zero counts: two in front of CM_W for the one side's items and quantities, and
             // two behind it for the other side's.
             return CharMsgSendTransactQuantities(CM_BYTE, CM_V, 0, nullptr, 0, nullptr, CM_W, 0, nullptr, 0,
                                                  nullptr);
         },
         CmRec(77).W(CM_BYTE).W(CM_V).U32s({}, 16).U8s({}, 16).W(CM_W).U32s({}, 16).U8s({}, 16),
         "4D 00 9A 04 03 02 01 00 00 00 00 08 07 06 05 00 00 00 00"},
        {93, [] { return CharMsgSendSkillBarLoad(CM_AGENT, 0, nullptr); }, CmRec(93).W(CM_AGENT).U32s({}, 8),
         "5D 00 0C 0B 0A 00 00 00"},
        {192, [] { return CharMsgSendVote(u"", 1); }, CmRec(192).Text(u"", 32).W(1), "C0 00 00 00 01"},
    };
    for (const CharMsgGolden& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(Sent(row.send), MsgTestHex(row.wire));
    }
    ASSERT_TRUE(PeerGot(rows.size()));
    for (const CharMsgGolden& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(PeerGameLast(m_peer, row.id), row.record);
    }
}

// The longest text a field carries is one character short of its room; a list may fill its room.
TEST_F(CharMsgPeerTest, TextsAndListsThatFillTheirFieldsGoOutWhole) {
    // One character below the rooms of 32, 6 and 122, which leaves the last place of each field to
    // the terminating zero. The next longer texts, of 32, 6 and 122 characters, are the ones the
    // refusal test uses.
    const std::u16string name31(31, u'n'), tag5(5, u't'), account121(121, u'a');
    std::vector<uint32_t> values16, values4;
    std::vector<uint8_t> prefs256;
    // Numbered values, 0x1000 to 0x100F, so that a value dropped, doubled or put in the wrong
    // place changes the record; equal values would hide that.
    for (uint32_t i = 0; i < 16; ++i) values16.push_back(0x1000 + i);
    values4.assign(values16.begin(), values16.begin() + 4);
    // Runs through 0 to 255, so each byte value appears once in the 256 places.
    for (unsigned i = 0; i < 256; ++i) prefs256.push_back((uint8_t)i);
    // The wire bytes are left null because of their length; the peer's record is the check. These
    // lambdas capture the vectors and texts by reference, so the rows may not outlive this
    // function.
    const std::vector<CharMsgGolden> rows = {
        {16, [&] { return CharMsgSendAttribSet(CM_AGENT, 16, values16.data(), 16, values16.data()); },
         CmRec(16).W(CM_AGENT).U32s(values16, 16).U32s(values16, 16), nullptr},
        {43, [&] { return CharMsgSendCompassDraw(CM_V, 16, values16.data()); },
         CmRec(43).W(CM_V).U32s(values16, 16), nullptr},
        {52, [&] { return CharMsgSendTransactGuildService(CM_V, 1, 4, values4.data()); },
         CmRec(52).W(CM_V).W(1).U32s(values4, 4), nullptr},
        {54, [&] { return CharMsgSendTransactGuildRegister(CM_V, name31.c_str(), tag5.c_str()); },
         CmRec(54).W(CM_V).Text(name31, 32).Text(tag5, 6), nullptr},
        {69, [&] { return CharMsgSendPrefs(256, prefs256.data()); }, CmRec(69).U8s(prefs256, 256), nullptr},
        {74, [&] { return CharMsgSendTransact(1, CM_V, 16, values16.data(), CM_W, 16, values16.data()); },
         CmRec(74).W(1).W(CM_V).U32s(values16, 16).W(CM_W).U32s(values16, 16), nullptr},
        {78, [&] { return CharMsgSendAccountNameSet(2, account121.c_str()); },
         CmRec(78).W(2).Text(account121, 122), nullptr},
        {192, [&] { return CharMsgSendVote(name31.c_str(), 5); }, CmRec(192).Text(name31, 32).W(5), nullptr},
    };
    for (const CharMsgGolden& row : rows) {
        SCOPED_TRACE(row.id);
        // Shows only that something was sent, since there are no wire bytes to compare with; the
        // content is checked through the records below.
        EXPECT_FALSE(Sent(row.send).empty());
    }
    ASSERT_TRUE(PeerGot(rows.size()));
    for (const CharMsgGolden& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(PeerGameLast(m_peer, row.id), row.record);
    }
}

// ---- A connection of the test's own ----

// The client's connection on channel 0 with the character tables, encrypted, on no socket: what the senders
// write stays in its send buffer until a flush throws it away.
class CharMsgLocalTest : public testing::Test {
protected:
    void SetUp() override {
        // Key material and tables come before the connection, which is allocated on the game
        // channel and takes its message tables from there.
        PeerKeyMaterialMake(&m_material);
        PeerKeyMaterialInstall(&m_material);
        CharMsgRegister();
        m_conn = MsgConnAlloc(nullptr, MSG_CHANNEL_GAME, nullptr);
        ASSERT_NE(m_conn, nullptr);
        // The value of the key has no influence on the results: the tests read the messages in the
        // send buffer before the cipher is applied. The cipher is started directly, which replaces
        // the key exchange with a peer.
        const uint8_t key[20] = {7};
        ASSERT_TRUE(MsgConnStartCipher(m_conn, key));
        CharMsgTestSetConn(m_conn);
    }
    void TearDown() override {
        // Taken from the senders first, so that they do not keep a pointer to a connection that is
        // about to be destroyed.
        CharMsgTestSetConn(nullptr);
        MsgConnDestroy(m_conn, false, 0);
        MsgChannelUnregister(MSG_CHANNEL_GAME, nullptr);
        MsgSetKeyBlob(0, nullptr);
        MsgSetRc4Mix(nullptr);
    }
    // What send wrote (nothing when it answered false).
    std::string Sent(const std::function<bool()>& send) {
        // Flushing on both sides of the call keeps one message from running into the next. The
        // copy has to be taken between them, because the second flush discards the bytes.
        MsgConnFlushPending(m_conn);
        const bool sent = send();
        const std::string bytes((const char*)m_conn->sendBuffer, m_conn->sendBytes);
        EXPECT_EQ(sent, !bytes.empty());
        MsgConnFlushPending(m_conn);
        return bytes;
    }

    PeerKeyMaterial m_material;
    MsgConn* m_conn = nullptr;
};

// One send that must be refused. The expected text may stop before the end of the logged line, so
// some cases name only the sender and the length and leave out the limit.
struct CharMsgRefusal {
    const char* line; // the start of the Error line
    std::function<bool()> send;
};

// Why refused and not cut: a name the player typed never goes out changed, and the encoder would stop the
// program on a list over its field.
TEST_F(CharMsgLocalTest, TextsAndListsTooLongForTheirFieldsAreRefusedWhole) {
    // Each is exactly one over its limit, to hit the boundary itself. They are static so that the
    // lambdas can use them without a capture.
    static const std::u16string s_name32(32, u'n'), s_tag6(6, u't'), s_account122(122, u'a');
    static const std::vector<uint32_t> s_values17(17, 1);
    static const std::vector<uint8_t> s_bytes257(257, 1);
    // Where a message has two lists or texts, they are made too long one at a time, the other one
    // fitting. A check that looks only at the first would pass the first case and fail the second.
    const CharMsgRefusal cases[] = {
        {"CharMsgSendTransactGuildRegister: a text of 32 characters where at most 31 fit",
         [] { return CharMsgSendTransactGuildRegister(1, s_name32.c_str(), u"T"); }},
        {"CharMsgSendTransactGuildRegister: a text of 6 characters where at most 5 fit",
         [] { return CharMsgSendTransactGuildRegister(1, u"Name", s_tag6.c_str()); }},
        {"CharMsgSendAccountNameSet: a text of 122 characters where at most 121 fit",
         [] { return CharMsgSendAccountNameSet(1, s_account122.c_str()); }},
        {"CharMsgSendVote: a text of 32 characters where at most 31 fit",
         [] { return CharMsgSendVote(s_name32.c_str(), 1); }},
        {"CharMsgSendMsg97: a text of 32 characters", [] { return CharMsgSendMsg97(s_name32.c_str()); }},
        {"CharMsgSendMsg98: a text of 32 characters", [] { return CharMsgSendMsg98(s_name32.c_str(), 1); }},
        {"CharMsgSendAttribSet: a list of 17 values where at most 16 fit",
         [] { return CharMsgSendAttribSet(1, 17, s_values17.data(), 16, s_values17.data()); }},
        {"CharMsgSendAttribSet: a list of 17 values",
         [] { return CharMsgSendAttribSet(1, 16, s_values17.data(), 17, s_values17.data()); }},
        {"CharMsgSendCompassDraw: a list of 17 values",
         [] { return CharMsgSendCompassDraw(1, 17, s_values17.data()); }},
        {"CharMsgSendTransactGuildService: a list of 5 values where at most 4 fit",
         [] { return CharMsgSendTransactGuildService(1, 1, 5, s_values17.data()); }},
        {"CharMsgSendMsg55: a list of 5 values", [] { return CharMsgSendMsg55(1, 5, s_values17.data()); }},
        {"CharMsgSendMsg58: a list of 5 values", [] { return CharMsgSendMsg58(1, 5, s_values17.data()); }},
        {"CharMsgSendPrefs: a list of 257 values where at most 256 fit",
         [] { return CharMsgSendPrefs(257, s_bytes257.data()); }},
        {"CharMsgSendTransact: a list of 17 values",
         [] { return CharMsgSendTransact(1, 2, 17, s_values17.data(), 3, 0, nullptr); }},
        {"CharMsgSendTransact: a list of 17 values",
         [] { return CharMsgSendTransact(1, 2, 0, nullptr, 3, 17, s_values17.data()); }},
        {"CharMsgSendTradeQuoteRequest: a list of 17 values",
         [] {
             // The first list fits with 1 value; only the second, with 17, may cause the refusal.
             return CharMsgSendTradeQuoteRequest(1, 0, 2, 1, s_values17.data(), 3, 17, s_values17.data());
         }},
        {"CharMsgSendTransactQuantities: a list of 17 values",
         [] {
             // The items fit, the 17 quantities that go with them do not: a quantity list is
             // checked by its own count.
             return CharMsgSendTransactQuantities(1, 2, 1, s_values17.data(), 17, s_bytes257.data(), 3, 0,
                                                  nullptr, 0, nullptr);
         }},
        // The transaction's own ones for a side without quantities are refused with the side's items.
        {"CharMsgSendTransactQuantities: a list of 17 values",
         [] {
             // The given side has quantities, so the transaction takes the form of message 77 and
             // the logged line names CharMsgSendTransactQuantities, although
             // CharMsgSendTransaction was called.
             return CharMsgSendTransaction(1, 2, 1, s_values17.data(), s_bytes257.data(), 3, 17,
                                           s_values17.data(), nullptr);
         }},
    };
    for (const CharMsgRefusal& c : cases) {
        SCOPED_TRACE(c.line);
        // A fresh recorder for each case, so that the counts below refer to this one refusal.
        CLogRecorder log;
        // Empty bytes mean two things here: nothing was left in the buffer, and the sender
        // answered false, since Sent compares the two.
        EXPECT_EQ(Sent(c.send), "");
        EXPECT_EQ(log.Count(LOG_ERROR, c.line), 1u);
        // One refusal makes one Error line, also where more than one field could be complained
        // about.
        EXPECT_EQ(log.Count(LOG_ERROR, "nothing sent"), 1u);
    }
}

// The bar takes the list's first 8 skills: more are cut, not refused.
TEST_F(CharMsgLocalTest, ASkillBarLoadOfMoreThanEightSendsTheFirstEight) {
    // The values equal their positions, so the bytes show which were kept: the count is sent as 8
    // and not 10, followed by 1 to 8, while 9 and 10 are dropped. That makes 2 + 4 + 2 + 32 = 40
    // bytes.
    const uint32_t skills[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(Sent([&] { return CharMsgSendSkillBarLoad(CM_AGENT, 10, skills); }),
              MsgTestHex("5D 00 0C 0B 0A 00 08 00 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 05 00 00 00"
                         " 06 00 00 00 07 00 00 00 08 00 00 00"));
}

TEST_F(CharMsgLocalTest, WalkingSendsTheScaledDirectionAndTheCodeOfTheInputsSigns) {
    struct WalkCase {
        int forward, side;
        const char* code;
    };
    // The nine sign combinations each appear once, then two with larger inputs. No input at all
    // gives 01, the same code as straight forward; 40 and -3 have the signs of 1 and -1 and give
    // 02 like them.
    const WalkCase cases[] = {
        {1, -1, "02"},  {1, 0, "01"},  {1, 1, "03"},  // forward: left, straight, right
        {0, -1, "07"},  {0, 0, "01"},  {0, 1, "08"},  // no forward input
        {-1, -1, "05"}, {-1, 0, "04"}, {-1, 1, "06"}, // back
        {40, -3, "02"}, {-7, 9, "06"},                // only the signs count
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.forward) + " " + std::to_string(c.side));
        // The doubled direction is (1, 200), in bytes 00 00 80 3F and 00 00 48 43. The table gives
        // only the low byte of the code; the field is a whole word, so three zero bytes follow it.
        const std::string expected = std::string("3D 00 ") + CM_POS_HEX + " 00 00 80 3F 00 00 48 43 " +
                                     c.code + " 00 00 00"; // the direction (0.5, 100) times 2
        EXPECT_EQ(Sent([&] {
                      // The scaling is done by the caller: the sender puts out the vector as it
                      // receives it.
                      const MathVec2 scaled = {CM_DIRECTION.x * 2, CM_DIRECTION.y * 2};
                      return CharMsgSendMoveDirection(CM_POSITION, CM_PLANE, scaled,
                                                      CharMsgWalkCode(c.forward, c.side));
                  }),
                  MsgTestHex(expected.c_str()));
    }
}

TEST_F(CharMsgLocalTest, ASkillOfType14GoesAs39AndEveryOtherTypeAs70) {
    // Both messages have the same fields in the same order, so only the id in front may differ: 27
    // 00 is 39, 46 00 is 70. The types 13 and 15 on either side of 14 show that exactly one value
    // is singled out.
    const char* const body = " 04 03 02 01 08 07 06 05 30 20 10 00 7E";
    const struct {
        uint32_t type;
        const char* id;
    } cases[] = {{14, "27 00"}, {13, "46 00"}, {15, "46 00"}, {0, "46 00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(Sent([&] { return CharMsgSendSkillUseOfType(c.type, CM_V, CM_W, CM_TARGET, CM_CALL); }),
                  MsgTestHex((std::string(c.id) + body).c_str()));
    }
}

TEST_F(CharMsgLocalTest, ATransactionWithoutQuantitiesIs74AndWithThemIs77WithOnesForTheOtherSide) {
    const uint32_t give[] = {CM_W, CM_X};
    const uint8_t giveQuantities[] = {3, 4};
    const uint32_t take[] = {CM_TARGET};
    const uint8_t takeQuantities[] = {9};
    struct TransactionCase {
        const char* name;
        const uint8_t* giveQuantities;
        const uint8_t* takeQuantities;
        const char* wire;
    };
    // A null quantity list means that this side has none. One list alone is enough for message 77,
    // and the side without one is filled with a 1 for each of its items: the two given items
    // become 02 00 01 01, the single received one 01 00 01. Only when both are null does message
    // 74 go out.
    const TransactionCase cases[] = {
        {"none", nullptr, nullptr,
         "4A 00 9A 04 03 02 01 02 00 08 07 06 05 0C 0B 0A 09 64 00 00 00 01 00 30 20 10 00"},
        {"given side", giveQuantities, nullptr,
         "4D 00 9A 04 03 02 01 02 00 08 07 06 05 0C 0B 0A 09 02 00 03 04 64 00 00 00 01 00 30 20 10 00 01 00 "
         "01"},
        {"received side", nullptr, takeQuantities,
         "4D 00 9A 04 03 02 01 02 00 08 07 06 05 0C 0B 0A 09 02 00 01 01 64 00 00 00 01 00 30 20 10 00 01 00 "
         "09"},
        {"both", giveQuantities, takeQuantities,
         "4D 00 9A 04 03 02 01 02 00 08 07 06 05 0C 0B 0A 09 02 00 03 04 64 00 00 00 01 00 30 20 10 00 01 00 "
         "09"},
    };
    for (const TransactionCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Sent([&] {
                      return CharMsgSendTransaction(CM_BYTE, CM_V, 2, give, c.giveQuantities, 100, 1, take,
                                                    c.takeQuantities);
                  }),
                  MsgTestHex(c.wire));
    }
}

TEST_F(CharMsgLocalTest, ExchangingHotKeysSwapsTwoSkillsMovesOneOrSendsNothing) {
    struct ExchangeCase {
        const char* name;
        // A skill of 0 stands for an empty hot key.
        uint32_t skill1, skill2;
        const char* wire;
    };
    // The exchange is always between hot keys 3 and 6, with data 11 (0B) and 22 (16). With both
    // occupied, message 94 names the two skills and no hot key; with one occupied, message 95
    // names that skill and the hot key it moves to, which is the other one's.
    const ExchangeCase cases[] = {
        // agent, skill 1 (0x0101) and data 11, skill 2 (0x0202) and data 22
        {"both occupied", 0x0101, 0x0202,
         "5E 00 0C 0B 0A 00 01 01 00 00 0B 00 00 00 02 02 00 00 16 00 00 00"},
        // hot key 1's skill, its data, and hot key 2 (6)
        {"only the first", 0x0101, 0, "5F 00 0C 0B 0A 00 01 01 00 00 0B 00 00 00 06 00 00 00"},
        // hot key 2's skill, its data, and hot key 1 (3)
        {"only the second", 0, 0x0202, "5F 00 0C 0B 0A 00 02 02 00 00 16 00 00 00 03 00 00 00"},
        {"both empty", 0, 0, ""},
    };
    for (const ExchangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CLogRecorder log;
        // For two empty hot keys the expected text is empty, and through Sent that also requires
        // the answer false.
        EXPECT_EQ(
            Sent([&] { return CharMsgSendSkillBarExchange(CM_AGENT, 3, c.skill1, 11, 6, c.skill2, 22); }),
            MsgTestHex(c.wire));
        // Having nothing to exchange is an ordinary case and not a failure, so it must not leave
        // an Error line either.
        EXPECT_EQ(log.Count(LOG_ERROR, "CharMsg"), 0u);
    }
}

// No game connection: nothing is sent and one Error line says so, until a connection is there again.
TEST_F(CharMsgLocalTest, WithoutAGameConnectionNothingIsSentAndItIsLoggedOnce) {
    CLogRecorder log;
    CharMsgTestSetConn(nullptr); // the game connection: none, the account client never started
    EXPECT_FALSE(CharMsgSendTitleClear());
    EXPECT_FALSE(CharMsgSendVote(u"Ab", 1));
    EXPECT_FALSE(CharMsgSendMoveDirection(CM_POSITION, CM_PLANE, CM_DIRECTION, 1));
    // The fixture's connection still exists but is no longer the senders' one, so nothing may
    // appear in its buffer.
    EXPECT_EQ(m_conn->sendBytes, 0u);
    // Three sends failed but one line is expected, and the next check shows that it names the
    // first of the three.
    EXPECT_EQ(log.Count(LOG_ERROR, "no game connection; nothing sent"), 1u);
    EXPECT_EQ(log.Count(LOG_ERROR, "CharMsgSendTitleClear: no game connection"), 1u);

    CharMsgTestSetConn(m_conn);
    // A send that goes through ends the silence: the next loss of the connection is logged again.
    // Hence the total of 2 below, one line for each of the two periods without a connection, not
    // one for each of the five failed sends.
    EXPECT_FALSE(Sent([] { return CharMsgSendTitleClear(); }).empty());
    CharMsgTestSetConn(nullptr);
    EXPECT_FALSE(CharMsgSendCaptureCancel());
    EXPECT_FALSE(CharMsgSendCaptureCancel());
    EXPECT_EQ(log.Count(LOG_ERROR, "no game connection; nothing sent"), 2u);
    // Called twice, logged once: the second call falls in the same period without a connection.
    EXPECT_EQ(log.Count(LOG_ERROR, "CharMsgSendCaptureCancel: no game connection"), 1u);
}

// ---- The server messages' descriptions ----

// The fields of each server message as the protocol's tables give them: u8, u16, u32, agent, vec2, vec3;
// wstrN a text of N characters; u32[N] and u8[N] lists of at most N; repeatN at most N repetitions of the
// fields after it.
struct CharMsgTestFields {
    uint32_t id;
    const char* fields;
};
// Compared with CHAR_SRV_MSGS by position, so the rows have to stay in that table's order, without
// 79, 85 and 127. An empty text is a message that consists of its id alone.
const CharMsgTestFields s_charMsgTestServerFields[] = {
    {48, "wstr32 u32 u32 u32 u32 u32 u32"},
    {49, "wstr32"},
    {50, "u32 u32 u32 u32 u32 u32"},
    {51, "wstr64"},
    {52, "u16 agent"},
    {53, "agent u32 u32"},
    {54, "agent u32"},
    {55, "agent u8 u8"},
    {56, "agent u8"},
    {57, "agent u8"},
    {58, "agent u32[48]"},
    {59, "agent u8 u8 u8"},
    {60, "u16 u32 u32"},
    {61, "wstr8 wstr128 u8 u32"},
    {62, "agent"},
    {63, "agent agent u16 u32 u32"},
    {64, "agent u32"},
    {65, "agent agent u16 u32 u32"},
    {66, "agent u16 u32 u32 u32"},
    {67, "agent u32 u32 u32"},
    {68, "agent u32"},
    {69, "u32 u32"},
    {70, "u32 u32 agent"},
    {71, "u32 u32 vec2 u16"},
    {72, "agent u8"},
    {73, "u32 vec2 u16 u16 u32 wstr8 wstr8 wstr8 u16"},
    {74, "u32"},
    {75, "u32[64]"},
    {76, "u32 wstr128 wstr128"},
    {77, "u32 vec2 u16 u16"},
    {78, "u32 u32 u32"},
    {80, "u32 u32 wstr8 wstr8 wstr8 u16"},
    {81, "u32 vec2 u16 u16"},
    {82, "u32"},
    {83, "u32 vec2 u16 u16"},
    {84, "u32 wstr128"},
    {86, "u32 u32 u32 u32 u32 u32 u32 u8 u8 wstr8"},
    {87, "u32 u32[8]"},
    {88, "u32 wstr32"},
    {89, "u32 agent u32 u8 u32 u32 wstr32"},
    {90, "u32"},
    {91, "u32"},
    {92, "agent agent u32"},
    {93, "wstr122"},
    {94, "u16 u8"},
    {95, "agent u8 wstr8"},
    {96, "u8 wstr32 wstr6"},
    {97, "u16 u8"},
    {98, "agent u32"},
    {99, "agent agent"},
    {100, "agent u8 u8"},
    {101, "agent u8"},
    {102, "agent vec2 u16"},
    {103, "vec2 u16"},
    {104, "agent u16 u32"},
    {105, "agent"},
    {106, "u32"},
    {107, "u8 u32"},
    {108, "u32 u32 u32"},
    {109, "agent u32 u32"},
    {110, "agent u32 u32 u32 u32 u32 u32 u32 u32 u32"},
    {111, "agent u32 u32"},
    {112, "u8"},
    {113, "agent"},
    {114, "u16 agent u32 u32"},
    {115, "u16 u8 u8 u8 u32 u32 u32[8] u8 u8"},
    {116, "u16 u8 u8 u8 u32 u32 u8 u8 u32 u32 u32 u32 u32 u32 u32 u32 u32 u32 u32 wstr32"},
    {117, "agent"},
    {118, "u16"},
    {119, "u16"},
    {120, "u8 repeat32 u16 u8 u32 u32 u8"},
    {121, "u16 u32"},
    {122, "u32 wstr8 wstr8 wstr8 u32 u32 u32 u32 u32"},
    {123, "u32"},
    {124, "u32"},
    {125, "u32"},
    {126, "u8 wstr128 u32 u32"},
    {128, "wstr122"},
    {129, "agent"},
    {130, "agent u16"},
    {131, "u32 u8 u32"},
    {132, "u32[16]"},
    {133, "u8"},
    {134, "u8"},
    {135, "u8 u32 u32 u32 u32 u32 u32 u32 u16 u16 u16 u16 u16 u8 u8 u8 u8 u8"},
    {136, "u8"},
    {137, "u8 vec3 vec2"},
    {138, "u32[64]"},
    {139, "u32 u32 u32"},
    {140, "u32 u32"},
    {141, "u32 vec2 u16 u8 u32 u32 wstr8"},
    {142, "u32"},
    {143, "u32 u8"},
    {144, "u32 u32"},
    {145, "u16 u32 u32[16]"},
    {146, "u32 u32"},
    {147, "agent u32"},
    {148, "u32[32] u32[32] u32[32] u32[32] u32[32]"},
    {149, "u16 u32"},
    {150, "u32 u32 u32 u32 u32"},
    {151, "u8 wstr128"},
    {152, "u8 u32 u32 u32"},
    {153, "u16 u8"},
    {154, "agent u32"},
    {155, "agent wstr32"},
    {156, "agent u32"},
    {157, "agent u32 u32"},
    {158, "u32 wstr32 u8 wstr122"},
    {159, "u32 agent u32"},
    {160, "u32 agent agent u32"},
    {161, "vec2 u16 agent u16 u8 u8"},
    {162, "u32 agent u32"},
    {163, "u32 agent agent u32"},
    {164, "agent vec2 u16 u32 u32 u32 u8"},
    {165, "agent wstr122"},
    {166, "agent u8 u8"},
    {167, "agent u32 u32"},
    {168, "vec2 u16 u32"},
    {169, "agent u32"},
    {170, "agent u32 u32"},
    {171, ""},
    {172, "agent u8"},
    {173, "u32 u8"},
    {174, "agent u32"},
    {175, "wstr32"},
    {176, "u16 u8"},
    {177, "u16 u16"},
    {178, "agent agent wstr32 u32 u32 u32"},
    {179, "agent"},
    {180, "agent wstr32"},
    {181, "u8[256]"},
    {182, "agent u32"},
    {183, "agent u8 u8 u8"},
    {184, ""},
    {185, "wstr128 u32"},
    {186, ""},
    {187, "u32 u32 wstr128"},
    {188, "u32"},
    {189, "u32 wstr128"},
    {190, "agent"},
    {191, "u32[64]"},
    {192, "u32 u32 u32 wstr128 wstr128"},
    {193, "u32 u32"},
    {194, "u32 u32"},
    {195, "u8 u32"},
    {196, "agent"},
    {197, "u8 wstr122"},
    {198, "u8 u32"},
    {199, "u8 u32 u32[16]"},
    {200, "u8 u32 u32"},
    {201, "u8 u8"},
    {202, "u8 u32"},
    {203, "u8"},
    {204, "u8"},
    {205, "u8 u32 u8 u8"},
    {206, "u32 u32"},
    {207, "agent u32"},
    {208, "agent"},
    {209, "agent u16 u32 u32"},
    {210, "agent u16 u32"},
    {211, "u32[128]"},
    {212, ""},
    {213, ""},
    {214, "u16 u16 u32"},
    {215, "u32[8]"},
    {216, "u32[4]"},
    {217, "agent u8 u16 u32"},
    {218, "agent u32[8] u32[8] u8"},
    {219, "u32[128]"},
    {220, "u16 u32"},
    {221, "u16 u32"},
    {222, "u16"},
    {223, "agent u32"},
    {224, "u8 u32[16]"},
    {225, "u8"},
    {226, "agent u16 u32"},
    {227, "agent u16 u32"},
    {228, "agent u16 u32"},
    {229, "agent u16 u32 u32"},
    {230, "agent u16 u32"},
    {231, "agent u16 u32"},
    {232, "agent u16 u32 u32 u32"},
    {233, "u32 u32 u32 u32 u32 u32 u32 u32 u32 u32 u32 u32 u32 u32 u32"},
    {234, "u32"},
    {235, "u32"},
    {236, "u32"},
    {237, "u32"},
    {238, "u32 u32"},
    {239, "u32 u32"},
    {240, "agent u32"},
    {241, "agent u32"},
    {242, "u32"},
    {243, "u32 u32 u32 wstr8"},
    {244, "u16 u32"},
    {245, "u32 u32"},
    {246, "u32 u32 u32 u32 u32 u32 u32 u32 u32 u32 wstr8 wstr8"},
    {247, "u32 u32"},
    {248, "agent"},
    {249, "u32[16]"},
    {250, "u32[32]"},
    {251, "u16 u32 u32"},
    {252, "u32 u32"},
    {253, "wstr32 u8"},
};

// One field command in the notation above ("?" for none of them); a list's count takes its data command
// along.
std::string CharMsgTestField(uint32_t cmd) {
    // These words are matched whole. 0x104, 0x204 and 0x404 share the low byte 04 and differ in
    // the part above it, which is the field's size of 1, 2 or 4 bytes.
    static const struct {
        uint32_t cmd;
        const char* field;
    } s_fixed[] = {{0x10, "agent"}, {0x104, "u8"},  {0x204, "u16"},
                   {0x404, "u32"},  {0x12, "vec2"}, {0x03, "vec3"}};
    for (const auto& fixed : s_fixed)
        if (cmd == fixed.cmd) return fixed.field;
    // For the other kinds the low byte tells the kind and the bits above it the room: 0x2017 gives
    // 0x20 and so "wstr32", 0x402B gives "u32[64]". The room can exceed one byte: 0x1000B is
    // "u8[256]".
    const std::string n = std::to_string(cmd >> 8);
    switch (cmd & 0xFF) {
    case 0x17:
        return "wstr" + n;
    case 0x0C:
        return "repeat" + n;
    case 0x2B:
        return "u32[" + n + "]";
    case 0x0B:
        return "u8[" + n + "]";
    default:
        // No row of the table contains this mark, so a command the notation does not know makes
        // the comparison fail instead of passing unnoticed.
        return "?";
    }
}

// A description in the notation above, from its command words.
std::string CharMsgTestNotation(const MsgSendDesc& desc) {
    std::string notation;
    // Starts at 1 because the first word of a description is the message id and not a field.
    for (unsigned i = 1; i < desc.count; ++i) {
        const std::string field = CharMsgTestField(desc.cmds[i]);
        // A list takes two words, its count command and the data command 0x06, and only the first
        // adds to the notation: 0x404, 0x82B, 0x06 become "u32 u32[8]". The test for the end comes
        // first, so the increment never reads past the last word. The text returned on failure
        // matches no row of the table.
        if (field.back() == ']' && (i + 1 == desc.count || desc.cmds[++i] != 0x06))
            return "a list without its data";
        notation += (notation.empty() ? "" : " ") + field;
    }
    return notation;
}

TEST(CharMsgDescriptions, EveryServerMessageHasTheProtocolsFields) {
    // The loop below runs to CHAR_SRV_MSG_COUNT and indexes both tables with the same number;
    // equal sizes keep it within the hand-written one.
    static_assert(sizeof(s_charMsgTestServerFields) / sizeof(*s_charMsgTestServerFields) ==
                      CHAR_SRV_MSG_COUNT,
                  "every server message");
    for (unsigned i = 0; i < CHAR_SRV_MSG_COUNT; ++i) {
        SCOPED_TRACE(s_charMsgTestServerFields[i].id);
        EXPECT_EQ(CHAR_SRV_MSGS[i].cmds[0], s_charMsgTestServerFields[i].id);
        EXPECT_EQ(CharMsgTestNotation(CHAR_SRV_MSGS[i]), s_charMsgTestServerFields[i].fields);
    }
}

// ---- The receive side ----

// What the test server end took of the client's messages.
int CharMsgTestServerKeep(const void*, void*) {
    return 1;
}

// The client's connection with the registered tables, paired in memory with a server end that sends every
// server message by the same descriptions.
class CharMsgRecvTest : public MsgKeyTest {
protected:
    void SetUp() override {
        MsgKeyTest::SetUp();
        CharMsgRegister();
        // The server end receives by the same command words the client sends with, so the two
        // sides cannot disagree about a layout. Only the handler is added.
        for (unsigned i = 0; i < CHAR_CLI_MSG_COUNT; ++i)
            m_serverRows[i] = {CHAR_CLI_MSGS[i].cmds, CHAR_CLI_MSGS[i].count, CharMsgTestServerKeep};
        // Both ends live in one process and on one channel; the owner keeps their tables apart.
        // The client's were registered under the null owner, and here the directions are swapped:
        // the server's messages are what this end sends.
        MsgChannelRegister(MSG_CHANNEL_GAME, MsgTestServerOwner(), CHAR_SRV_MSGS, CHAR_SRV_MSG_COUNT,
                           m_serverRows, CHAR_CLI_MSG_COUNT);
        // Made after both registrations, because its two connections use the tables of the
        // channel.
        m_pair = new CConnPair(&m_material, MSG_CHANNEL_GAME);
        ASSERT_TRUE(m_pair->Handshake());
    }
    void TearDown() override {
        // The connections go first, then the tables they use, each owner's separately.
        delete m_pair;
        MsgChannelUnregister(MSG_CHANNEL_GAME, nullptr);
        MsgChannelUnregister(MSG_CHANNEL_GAME, MsgTestServerOwner());
        MsgKeyTest::TearDown();
    }
    // Handed to the channel as an array, so it lives in the fixture until TearDown has
    // unregistered the server's owner.
    MsgRecvDesc m_serverRows[CHAR_CLI_MSG_COUNT];
    CConnPair* m_pair = nullptr;
};

TEST_F(CharMsgRecvTest, TheRegistrationPutsEveryCharacterRowOnTheGameChannel) {
    const std::vector<uint32_t> clientIds = CharMsgTestClientIds(), serverIds = CharMsgTestServerIds();
    // Stops here if the sizes differ, because the loops below index the id lists by the tables'
    // counts.
    ASSERT_EQ(clientIds.size(), CHAR_CLI_MSG_COUNT);
    ASSERT_EQ(serverIds.size(), CHAR_SRV_MSG_COUNT);
    unsigned maxBytes = 0;
    MsgChannel* channel = MsgChannelAcquire(MSG_CHANNEL_GAME, nullptr, &maxBytes);
    ASSERT_NE(channel, nullptr);
    for (unsigned i = 0; i < CHAR_CLI_MSG_COUNT; ++i) {
        SCOPED_TRACE(clientIds[i]);
        ASSERT_EQ(CHAR_CLI_MSGS[i].cmds[0], clientIds[i]);
        // Compares the addresses of the command words and not their content: the channel has to
        // use the table itself, so a row with equal words from another registration would not do.
        EXPECT_EQ(MsgChannelGetSendMsg(channel, clientIds[i])->cmds, CHAR_CLI_MSGS[i].cmds);
    }
    for (unsigned i = 0; i < CHAR_SRV_MSG_COUNT; ++i) {
        SCOPED_TRACE(serverIds[i]);
        ASSERT_EQ(CHAR_SRV_MSGS[i].cmds[0], serverIds[i]);
        const MsgRecvDesc* row = MsgChannelGetRecvMsg(channel, serverIds[i]);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->cmds, CHAR_SRV_MSGS[i].cmds);
        EXPECT_EQ(row->count, CHAR_SRV_MSGS[i].count);
    }
    // The ids the protocol leaves out have no row.
    for (uint32_t id : {79u, 85u, 127u}) EXPECT_EQ(MsgChannelGetRecvMsg(channel, id), nullptr) << id;
    // Gaps look different in the two directions: an unused receive id gives no row at all, while
    // the send side has an entry at index 45 that is simply empty.
    EXPECT_EQ(channel->m_sendMsgs[45].count, 0u);
    MsgChannelRelease(channel);
}

// The channel's unregistration takes the character rows with the others; the next client start registers
// them again.
TEST(CharMsgRegistration, TheChannelsUnregistrationDropsTheRowsWithTheOthers) {
    // The second round repeats the first on a channel that was just emptied. It fails if a
    // registration works only once or leaves something behind that blocks the next.
    for (unsigned start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        AgMsgRegister();
        CharMsgRegister();
        unsigned maxBytes = 0;
        MsgChannel* channel = MsgChannelAcquire(MSG_CHANNEL_GAME, nullptr, &maxBytes);
        ASSERT_NE(channel, nullptr);
        // One row from each of the two registrations is looked up, which shows that the later one
        // added to the channel and did not replace the earlier.
        EXPECT_NE(MsgChannelGetRecvMsg(channel, CHAR_SRV_MAP_READY), nullptr);
        EXPECT_NE(MsgChannelGetRecvMsg(channel, AG_SRV_TIME_SET), nullptr);
        // Given back before the unregistration, so that this test holds no reference while the
        // tables are removed.
        MsgChannelRelease(channel);
        MsgChannelUnregister(MSG_CHANNEL_GAME, nullptr);
        // With its tables gone the channel can no longer be acquired, so there is nothing to
        // release here.
        EXPECT_EQ(MsgChannelAcquire(MSG_CHANNEL_GAME, nullptr, &maxBytes), nullptr);
    }
}

} // namespace
