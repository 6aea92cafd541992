// CharMsgRecv112.cpp: the handlers of the server's character messages 112 to 199 (but the value codes 159 to
// 163): heroes and pets, hints and notices, the world map's grid, markers and completion sets, agent names
// and views, the observer, the quest log, the accumulated value lists, scores and the dialogue notices.
#include "Vq/Char/CharMsgRecv.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/FileIdCheck.h"
#include "Base/Rtl/Log.h"
#include "Engine/Agent/Agent.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/CharMsgUi.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Char/Cli/ChCliMap.h"
#include "Vq/Char/Cli/ChCliModules.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Char/Cli/ChCliQuest.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Char/Cli/CharCli.h"

#include <algorithm>

namespace {

// Sizes the stack array in CharMsgRecvEntryList, which fills one element per repetition of the
// message. It must be no smaller than the repeat in that message's layout, so change the two
// together.
constexpr unsigned CHAR_MSG_RECV112_ENTRIES = 32;    // the repeat of message 120
// CharMsgRecvAgentModel hands this to AvCharSpeak as the last argument.
constexpr uint32_t CHAR_MSG_RECV112_SPEAK_KIND = 4;  // the speech kind of message 169's sound
// Kinds run from 0 to 5 and are added to CHAR_UI_PARTY_NOTICE_0, so a seventh kind also needs a
// notice id at the next offset and a branch that picks its payload.
constexpr unsigned CHAR_MSG_RECV112_PARTY_KINDS = 6; // message 131's kinds

// The view side of messages 164 and 167 by the agent's kind: 1 character, 2 gadget, 0 neither (or none).
uint32_t CharMsgRecv112ViewKind(uint32_t agent) {
    // Starts at 0 so that a lookup which leaves it untouched reads as neither kind.
    uint32_t agentDef = 0;
    void* object = nullptr;
    AgentGetDefObject(agent, &agentDef, &object);
    // The two known kinds come back as their own constants and any other folds to 0, so a caller
    // compares with the VQ_AGENTDEF names and needs one fallback at most.
    return agentDef == VQ_AGENTDEF_CHAR || agentDef == VQ_AGENTDEF_GADGET ? agentDef : 0;
}

// Turns the controlled character, when there is one, toward agent.
void CharMsgRecv112FaceControlled(uint32_t agent) {
    // The pointer is null while no character is controlled; the turn is then skipped and the
    // caller carries on with the rest of its message.
    if (ChCliBase* controlled = CharCliGetContext()->playerControlledChar)
        CharCliCharFaceAgent(controlled, agent);
}

// ---- Values, heroes and the entry list (112 to 121)

int CharMsgRecvControlledValue(const void* msg, void*) {
    // The reader is bound to the layout named here, which must belong to the id that
    // CHAR_MSG_RECV_112 pairs with the handler. Each read takes the next field, so the reads have
    // to follow the layout's order and types.
    CCharMsgFields f(msg, CHAR_SRV_CONTROLLED_VALUE_CMDS);
    CharCliSetControlledValue(f.Word());
    return 1;
}

int CharMsgRecvListedAgentAdd(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_LISTED_AGENT_ADD_CMDS);
    CharCliListedAgentAdd(f.Word());
    return 1;
}

// Three fields go into locals and the fourth is read inside the call. Declarators in one
// declaration are evaluated left to right, but a call's arguments have no fixed order, so no more
// than one read may stand in an argument list. The handlers below keep to the same rule.
int CharMsgRecvHeroData(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_HERO_DATA_CMDS);
    const uint32_t hero = f.Word(), agent = f.Word(), inventoryId = f.Word();
    CharCliHeroActivate(hero, agent, inventoryId, f.Word());
    return 1;
}

// The head both hero records share: the hero, three bytes and two values.
CharCliHeroData CharMsgRecv112HeroHead(CCharMsgFields* f) {
    // Cleared first because neither record fills the whole struct: CharMsgRecvHeroInfo sets no
    // appearance, items, dyes or name, and CharMsgRecvHeroInfoFull sets no list. Those members
    // reach CharCliHeroDataAdd as zero or null.
    CharCliHeroData data = {};
    data.hero = f->Word();
    data.level = f->Word();
    data.value1 = f->Word();
    data.value2 = f->Word();
    data.value3 = f->Word();
    data.value4 = f->Word();
    return data;
}

// The short hero record: the shared head, then a counted list, then the two trailing values. It
// ends in the same CharCliHeroDataAdd as the full record, which can tell the two apart by the
// members left empty.
int CharMsgRecvHeroInfo(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_HERO_INFO_CMDS);
    CharCliHeroData data = CharMsgRecv112HeroHead(&f);
    // The head has already moved the caller's reader past its six fields, since it works through a
    // pointer to f; a copy would make this read start at the hero id again.
    data.listCount = f.Words(&data.list);
    data.trailing1 = f.Word();
    data.trailing2 = f.Word();
    CharCliHeroDataAdd(data);
    return 1;
}

int CharMsgRecvHeroInfoFull(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_HERO_INFO_FULL_CMDS);
    CharCliHeroData data = CharMsgRecv112HeroHead(&f);
    // In this record the two trailing values come straight after the head, ahead of the
    // appearance, items and dyes, although the short record has them last.
    data.trailing1 = f.Word();
    data.trailing2 = f.Word();
    data.appearanceSet = f.Word();
    // The array sizes in CharCliHeroData decide how many fields are taken here. All items come
    // before the first dye, so resizing either array without the layout would shift the reads
    // after it, the name included.
    for (uint32_t& item : data.items) item = f.Word();
    for (uint32_t& dye : data.dyes) dye = f.Word();
    data.name = f.Text();
    CharCliHeroDataAdd(data);
    return 1;
}

// Counterpart of CharMsgRecvHeroData, which calls CharCliHeroActivate. The enable and disable
// calls of the next two handlers are a separate pair.
int CharMsgRecvHeroRemoveAgent(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_HERO_REMOVE_AGENT_CMDS);
    CharCliHeroDeactivate(f.Word());
    return 1;
}

int CharMsgRecvHeroRemove(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_HERO_REMOVE_CMDS);
    CharCliHeroDisable(f.Word());
    return 1;
}

int CharMsgRecvHeroUnlock(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_HERO_UNLOCK_CMDS);
    CharCliHeroEnable(f.Word());
    return 1;
}

// Turns a repeated block into an array of CharUiEntry and broadcasts it as one record. The leading
// value stands once, before the repeated part, and applies to the list as a whole.
int CharMsgRecvEntryList(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_ENTRY_LIST_CMDS);
    const uint32_t value = f.Word();
    const unsigned count = f.Repeat();
    CharUiEntry entries[CHAR_MSG_RECV112_ENTRIES];
    for (unsigned i = 0; i < count; ++i) {
        // Moves the reader to row i, so it has to come before that row's five reads.
        f.Repetition(i);
        CharUiEntry& entry = entries[i];
        // The array is uninitialised, so each row is cleared before use; members that the message
        // does not carry would otherwise hold stack garbage.
        entry = {};
        entry.id = f.Word();
        entry.kind = CHAR_UI_ENTRY_KIND;
        entry.value = f.Word();
        entry.c = f.Word();
        entry.d = f.Word();
        // Reduces the word to one flag: 1 and 200 both give CHAR_UI_ENTRY_FLAG_SET, 0 gives no
        // flag.
        entry.flags = f.Word() ? CHAR_UI_ENTRY_FLAG_SET : 0;
    }
    // The record points at the local array, so it holds good until this handler returns; a
    // receiver that needs the rows later has to copy them.
    const CharUiEntryList record = {value, count, entries};
    CharCliBroadcast(CHAR_UI_ENTRY_LIST, &record);
    return 1;
}

int CharMsgRecvHeroValueC(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_HERO_VALUE_C_CMDS);
    const uint32_t hero = f.Word();
    CharCliHeroSetValue(hero, f.Word());
    return 1;
}

// ---- Hints, notices and the second coded text (122 to 131)

int CharMsgRecvHint(const void* msg, void*) {
    // The time word becomes milliseconds with half a second added: 3 gives 3500 and 0 gives 500.
    // The sum is done in 64 bits, so 4294967 gives 4294967500, which is past UINT32_MAX and is
    // held at 4294967295.
    CCharMsgFields f(msg, CHAR_SRV_HINT_CMDS);
    CharUiHint record = {};
    record.hintId = f.Word();
    // Why: the bit marks the client's own hints; the hint window would take a server's as one of them.
    if (record.hintId & CHAR_HINT_ID_BIT_CLIENT) {
        // The dropped hint still returns 1, like each other path in these handlers, so the caller
        // cannot tell a dropped message from a handled one; the log line is the trace of it.
        LogMsg(LOG_ERROR, "CharMsgRecvHint: hint 0x%x carries the client's bit; dropped", record.hintId);
        return 1;
    }
    // Takes one text per slot of the record. The time and then the values follow in the message,
    // so changing the size of record.texts without the layout would misread both.
    for (const wchar*& text : record.texts) text = f.Text();
    // Why: a time past the 32-bit milliseconds stays the longest rather than wrapping to a short one.
    record.milliseconds = (uint32_t)std::min<uint64_t>((uint64_t)f.Word() * 1000 + 500, UINT32_MAX);
    for (uint32_t& value : record.values) value = f.Word();
    CharCliBroadcast(CHAR_UI_HINT, &record);
    return 1;
}

int CharMsgRecvHintClose(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_HINT_CLOSE_CMDS);
    // Words of the record that are not listed are zero by aggregate initialisation, here and in
    // the other CharUiWords records.
    const CharUiWords record = {{f.Word()}};
    CharCliBroadcast(CHAR_UI_HINT_CLOSE, &record);
    return 1;
}

int CharMsgRecvSummaryValue(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_SUMMARY_VALUE_CMDS);
    CharCliSetSummaryValue(f.Word());
    return 1;
}

int CharMsgRecvControlledValueC(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_CONTROLLED_VALUE_C_CMDS);
    CharCliSetControlledValueC(f.Word());
    return 1;
}

int CharMsgRecvNoticeText(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_NOTICE_TEXT_CMDS);
    // The text sits between the kind and the two numbers in the message, so the members are filled
    // one by one in that order.
    CharUiInteractNotice record = {};
    record.kind = f.Word();
    record.text = f.Text();
    record.a = f.Word();
    record.b = f.Word();
    CharCliBroadcast(CHAR_UI_INTERACT_NOTICE, &record);
    return 1;
}

// Adds a piece to the second coded text and tells the interface nothing; CharMsgRecvAgentSpeak
// later takes the gathered text and broadcasts it.
int CharMsgRecvTextAppendB(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_TEXT_APPEND_B_CMDS);
    CharCliCodedText2Append(f.Text());
    return 1;
}

// The message names the speaker but brings no text. The words come from codedText2 in the
// character context, so the pieces must have arrived before this message.
int CharMsgRecvAgentSpeak(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_AGENT_SPEAK_CMDS);
    const uint32_t agent = f.Word();
    // The turn happens whether or not any text has been gathered, and does nothing when no
    // character is controlled.
    CharMsgRecv112FaceControlled(agent);
    const CharUiAgentSpeak record = {1, agent, CharCliCodedTextTake(&CharCliGetContext()->codedText2)};
    CharCliBroadcast(CHAR_UI_AGENT_SPEAK, &record);
    return 1;
}

int CharMsgRecvUnlockQuery(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_UNLOCK_QUERY_CMDS);
    const uint32_t agent = f.Word(), bit = f.Word();
    // The third word is looked up on the client at this moment and is not part of the message. The
    // answer goes to the interface; this handler sends nothing back to the server.
    const CharUiWords record = {{agent, bit, CharCliSkillTestUnlock(bit)}};
    CharCliBroadcast(CHAR_UI_UNLOCK, &record);
    return 1;
}

int CharMsgRecvPartyNotice(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_PARTY_NOTICE_CMDS);
    const uint32_t value = f.Word(), kind = f.Word(), flags = f.Word();
    // Kinds of 6 and above are ignored without a log line. The check must precede the sum below,
    // or such a kind would be broadcast under some unrelated notice id.
    if (kind >= CHAR_MSG_RECV112_PARTY_KINDS) return 1;
    // Relies on the six party notice ids being consecutive: kind 2 is sent as
    // CHAR_UI_PARTY_NOTICE_0 + 2.
    const unsigned id = CHAR_UI_PARTY_NOTICE_0 + kind;
    if (kind == 0) {
        // The two flags keep their bit values and are not reduced to 0 or 1: flags 3 gives the
        // words 1 and 2. Receivers should test for nonzero.
        const CharUiWords record = {{value, flags & 1, flags & 2}};
        CharCliBroadcast(id, &record);
    } else if (kind <= 2) {
        // Kinds 1 and 2 share one shape. Kind 1 sends 0 as the second word even if the message had
        // flags set; kind 2 passes the flags whole.
        const CharUiWords record = {{value, kind == 2 ? flags : 0}};
        CharCliBroadcast(id, &record);
    } else {
        // Kinds 3 to 5 carry no payload, so their receivers get null and must not read a record;
        // the value and flags of the message are discarded.
        CharCliBroadcast(id, nullptr);
    }
    return 1;
}

// ---- Value lists and mannequins (132 to 137)

int CharMsgRecvList0Show(const void* msg, void*) {
    // Brings one word and no list values; those of the first list are gathered beforehand by
    // CharMsgRecvList0Append.
    CCharMsgFields f(msg, CHAR_SRV_LIST0_SHOW_CMDS);
    CharCliIntListDeliver(f.Word());
    return 1;
}

int CharMsgRecvListsShow(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_LISTS_SHOW_CMDS);
    CharCliIntListDeliverPairs(f.Word());
    return 1;
}

int CharMsgRecvViewSet(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_VIEW_SET_CMDS);
    const uint32_t slot = f.Word(), appearance = f.Word(), count = f.Word();
    // Three parallel arrays: index i in each describes the same item. The message sends them
    // column by column, all composites, then all colors, then all bytes.
    uint32_t composites[AV_MANNEQUIN_ITEMS], dyeColors[AV_MANNEQUIN_ITEMS], dyeBytes[AV_MANNEQUIN_ITEMS];
    // Reads the full AV_MANNEQUIN_ITEMS fields whatever count says, because the columns have a
    // fixed length in the message. Stopping at count would make the colors start in the middle of
    // the composites; count is just passed on.
    for (uint32_t& id : composites) id = f.Word();
    for (uint32_t& color : dyeColors) color = f.Word();
    for (uint32_t& byte : dyeBytes) byte = f.Word();
    AvMannequinSet(slot, appearance, count, composites, dyeColors, dyeBytes);
    return 1;
}

int CharMsgRecvViewClear(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_VIEW_CLEAR_CMDS);
    AvMannequinClear(f.Word());
    return 1;
}

int CharMsgRecvViewPoint(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_VIEW_POINT_CMDS);
    const uint32_t slot = f.Word();
    // The triple comes before the pair in the message but after it in the call, so it is read into
    // a local first.
    const MathVec3 position = f.Triple();
    AvMannequinPlace(slot, f.Pair(), position);
    return 1;
}

// ---- The world map: grid, markers, drawings, completion (138 to 153)

int CharMsgRecvExploreData(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_EXPLORE_DATA_CMDS);
    const uint32_t* words;
    // Words gives back the count and sets the pointer to the values, so the count is what limits
    // how far the pointer may be read.
    const unsigned count = f.Words(&words);
    CharCliMapInitData(count, words);
    return 1;
}

int CharMsgRecvExploreBegin(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_EXPLORE_BEGIN_CMDS);
    const uint32_t width = f.Word(), height = f.Word();
    CharCliMapInitBegin(width, height, f.Word());
    return 1;
}

int CharMsgRecvExploreMark(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_EXPLORE_MARK_CMDS);
    const uint32_t x = f.Word();
    CharCliMapMarkPosition(x, f.Word());
    return 1;
}

int CharMsgRecvMarkerSet(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_MARKER_SET_CMDS);
    // The name text is the last field, so it is the one that can be read inside the call once the
    // six before it are in locals.
    const uint32_t marker = f.Word();
    const MathVec2 position = f.Pair();
    const uint32_t plane = f.Word(), byte = f.Word(), a = f.Word(), b = f.Word();
    CharCliMarkerSet(marker, position, plane, byte, a, b, f.Text());
    return 1;
}

int CharMsgRecvMarkerRemove(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_MARKER_REMOVE_CMDS);
    CharCliMarkerRemove(f.Word());
    return 1;
}

// Differs from CharMsgRecvMarkerValue in layout and setter alone: this one uses
// CharCliMarkerSetValue5, the other CharCliMarkerSetValue7. Both setters are called with the same
// kind of arguments, so a mix-up would compile.
int CharMsgRecvMarkerByte(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_MARKER_BYTE_CMDS);
    const uint32_t marker = f.Word();
    CharCliMarkerSetValue5(marker, f.Word());
    return 1;
}

int CharMsgRecvMarkerValue(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_MARKER_VALUE_CMDS);
    const uint32_t marker = f.Word();
    CharCliMarkerSetValue7(marker, f.Word());
    return 1;
}

int CharMsgRecvMinimapDraw(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_MINIMAP_DRAW_CMDS);
    const uint32_t a = f.Word(), b = f.Word();
    const uint32_t* knots;
    // The knots stay plain words here; no coordinates are unpacked before they reach
    // CharCliMapNotifyA.
    const unsigned count = f.Words(&knots);
    CharCliMapNotifyA(a, b, count, knots);
    return 1;
}

int CharMsgRecvMinimapPing(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_MINIMAP_PING_CMDS);
    const uint32_t point = f.Word();
    CharCliMapNotifyB(point, f.Word());
    return 1;
}

int CharMsgRecvKeyedValue(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_KEYED_VALUE_CMDS);
    const uint32_t agent = f.Word();
    CharCliKeyedValueSet(agent, f.Word());
    return 1;
}

// Replaces the completion sets in one call, where CharMsgRecvMissionBit changes a single mission.
// The message holds CHAR_COMPLETION_SETS word lists in a row, and their order is the index of the
// set.
int CharMsgRecvMissionBits(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_MISSION_BITS_CMDS);
    unsigned byteCounts[CHAR_COMPLETION_SETS];
    const uint8_t* bytes[CHAR_COMPLETION_SETS];
    for (unsigned i = 0; i < CHAR_COMPLETION_SETS; ++i) {
        const uint32_t* words;
        // Words counts 32-bit words while the completion code takes bytes, so 3 words become 12
        // bytes.
        byteCounts[i] = f.Words(&words) * 4;
        // The words are viewed in place as bytes without swapping, so which byte holds a given bit
        // follows the machine's byte order.
        bytes[i] = (const uint8_t*)words;
    }
    CharCliCompletionSetAll(byteCounts, bytes);
    return 1;
}

int CharMsgRecvMissionBit(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_MISSION_BIT_CMDS);
    const uint32_t mission = f.Word();
    CharCliCompletionSetMission(mission, f.Word());
    return 1;
}

// A flag word's bits 0 and 1 read as 0 to 3.
uint32_t CharMsgRecv112FlagCode(uint32_t flags) {
    // The higher bits are dropped: flags 6, binary 110, gives 2.
    return flags & 3;
}

// Builds at most one entry and a notice around it. The fields change order on the way: a, b, c of
// the message become a, c, b in the entry, and the code of flagsB precedes that of flagsA in the
// record.
int CharMsgRecvMissionNotice(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_MISSION_NOTICE_CMDS);
    const uint32_t flagsA = f.Word(), flagsB = f.Word(), a = f.Word(), b = f.Word(), c = f.Word();
    const CharUiQuestNotifyEntry entry = {4, a, c, b};
    // b does not count here: with a and c both 0, a nonzero b is dropped and the notice goes out
    // with count 0 and a null entry pointer.
    const bool any = a || c;
    const CharUiMissionNotice record = {0, any ? 1u : 0u, any ? &entry : nullptr,
                                        CharMsgRecv112FlagCode(flagsB), CharMsgRecv112FlagCode(flagsA)};
    CharCliBroadcast(CHAR_UI_MISSION_NOTICE, &record);
    return 1;
}

// Closes the sequence begun by CharMsgRecvResultEntry: entries are added one message at a time,
// then this one delivers them with a value and a text. Entries that arrive later are not part of
// this delivery.
int CharMsgRecvResultShow(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_RESULT_SHOW_CMDS);
    const uint32_t value = f.Word();
    CharCliPendingRecordDeliver(value, f.Text());
    return 1;
}

int CharMsgRecvResultEntry(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_RESULT_ENTRY_CMDS);
    const uint32_t a = f.Word(), b = f.Word(), c = f.Word();
    CharCliPendingRecordAdd(a, b, c, f.Word());
    return 1;
}

int CharMsgRecvMissionBitSet(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_MISSION_BIT_SET_CMDS);
    const uint32_t id = f.Word();
    CharCliCompletionMark5(id, f.Word());
    return 1;
}

// ---- Agents: records, morale, pools, speech and views (154 to 169)

int CharMsgRecvAgentModelAdjust(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_AGENT_MODEL_ADJUST_CMDS);
    const uint32_t agent = f.Word();
    CharCliAgentSetModelAdjust(agent, f.Word());
    return 1;
}

int CharMsgRecvAgentName(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_AGENT_NAME_CMDS);
    const uint32_t agent = f.Word();
    CharCliAgentSetName(agent, f.Text());
    return 1;
}

int CharMsgRecvMorale(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_MORALE_CMDS);
    const uint32_t agent = f.Word();
    CharCliMoraleSet(agent, f.Word());
    return 1;
}

int CharMsgRecvPoolB(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_POOL_B_CMDS);
    const uint32_t agent = f.Word();
    // Two floats follow each other, so the first is named here; with both reads in the call, their
    // order would be up to the compiler and they could be swapped.
    const float fraction = f.Float();
    CharCliAgentPoolsSet(agent, fraction, f.Float());
    return 1;
}

int CharMsgRecvSpeech(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_SPEECH_CMDS);
    // The name and the text have the same type and are split by the channel, so a wrong order of
    // reads would compile and show one in place of the other.
    CharUiSpeech record = {};
    record.value = f.Word();
    record.name = f.Text();
    record.channel = f.Word();
    record.text = f.Text();
    CharCliBroadcast(CHAR_UI_SPEECH, &record);
    return 1;
}

int CharMsgRecvAgentProjectile(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_AGENT_PROJECTILE_CMDS);
    const uint32_t agent = f.Word();
    const MathVec2 point = f.Pair();
    // The third coordinate is an integer field converted by value, so 2 becomes 2.0f; the float
    // that follows in the message is the flight time.
    const MathVec3 target = {point.x, point.y, (float)f.Word()};
    const float seconds = f.Float();
    // All fields are read before the agent's kind is looked up, so both kinds of view get the same
    // arguments.
    const uint32_t a = f.Word(), b = f.Word();
    // Why: the view queues the flight on the agent's own view; an agent that is not there has none.
    const uint32_t kind = CharMsgRecv112ViewKind(agent);
    // Characters and gadgets have separate queues in the view, so the kind picks the function. An
    // unknown agent is logged and dropped, and the message still counts as handled.
    if (kind == VQ_AGENTDEF_CHAR)
        AvCharQueueProjectile(agent, target, seconds, a, b);
    else if (kind == VQ_AGENTDEF_GADGET)
        AvGadgetQueueProjectile(agent, target, seconds, a, b);
    else
        LogMsg(LOG_ERROR, "CharMsgRecvAgentProjectile: agent %u is no character or gadget; dropped", agent);
    return 1;
}

int CharMsgRecvAgentText(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_AGENT_TEXT_CMDS);
    CharUiAgentSays record = {};
    record.agent = f.Word();
    record.text = f.Text();
    CharCliBroadcast(CHAR_UI_AGENT_TEXT, &record);
    return 1;
}

int CharMsgRecvViewClass(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_VIEW_CLASS_CMDS);
    const uint32_t agent = f.Word(), primary = f.Word();
    AvCharSetProfessions(agent, primary, f.Word());
    return 1;
}

int CharMsgRecvAgentCallback(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_AGENT_CALLBACK_CMDS);
    const uint32_t agent = f.Word(), a = f.Word(), b = f.Word();
    // Same split as in CharMsgRecvAgentProjectile, but an agent that is neither character nor
    // gadget is passed over without a log line.
    const uint32_t kind = CharMsgRecv112ViewKind(agent);
    if (kind == VQ_AGENTDEF_CHAR)
        AvCharQueueCallbackPoint(agent, a, b);
    else if (kind == VQ_AGENTDEF_GADGET)
        AvGadgetQueueCallbackPoint(agent, a, b);
    return 1;
}

int CharMsgRecvSoundAt(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_SOUND_AT_CMDS);
    const MathVec2 point = f.Pair();
    const uint32_t plane = f.Word();
    CharCliPlaySound(point, plane, f.Word());
    return 1;
}

// Plays a sound file as the agent's speech, in spite of the name: the file id is checked, turned
// into a path and given to AvCharSpeak.
int CharMsgRecvAgentModel(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_AGENT_MODEL_CMDS);
    const uint32_t agent = f.Word(), fileId = f.Word();
    // Why: file id 0 and ids past the content's range name no file; the path would assert.
    if (!FileIdCheck("CharMsgRecvAgentModel: no sound file", fileId)) return 1;
    // The path lives on the stack until the handler returns. The buffer must keep the
    // FILE_ID_PATH_CHARS size that goes with FileIdToPath.
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    AvCharSpeak(agent, path, CHAR_MSG_RECV112_SPEAK_KIND);
    return 1;
}

// ---- Teams, the observer, players, pets, preferences and professions (170 to 183)

int CharMsgRecvAgentTeam(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_AGENT_TEAM_CMDS);
    const uint32_t agent = f.Word(), team = f.Word();
    CharCliAgentAdd(agent, team, f.Word());
    return 1;
}

int CharMsgRecvMapReady(const void* msg, void*) {
    // No field is read: the arrival of the message is the whole signal.
    CCharMsgFields f(msg, CHAR_SRV_MAP_READY_CMDS);
    CharCliMapReady();
    return 1;
}

// Following and selecting are separate steps: the observer follows the agent in either case, and
// the agent becomes the manual selection when the second field is nonzero. With 0 the current
// selection stays.
int CharMsgRecvObserveFollow(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_OBSERVE_FOLLOW_CMDS);
    const uint32_t agent = f.Word(), select = f.Word();
    CharCliObserverFollowAgent(agent);
    if (select) AvSelectSetManual(agent);
    return 1;
}

int CharMsgRecvObserveMarker(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_OBSERVE_MARKER_CMDS);
    CharCliObserverFollowMarker(f.Word());
    // A marker is no agent, so the manual selection is set to 0 here without any flag, unlike in
    // CharMsgRecvObserveFollow.
    AvSelectSetManual(0);
    return 1;
}

int CharMsgRecvAgentClass(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_AGENT_CLASS_CMDS);
    const uint32_t agent = f.Word();
    CharCliAgentSetOverride(agent, f.Word());
    return 1;
}

int CharMsgRecvPlayerNameOverride(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_PLAYER_NAME_OVERRIDE_CMDS);
    CharCliSetPlayerNameOverride(f.Text());
    return 1;
}

int CharMsgRecvPlayerGroup(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_PLAYER_GROUP_CMDS);
    const uint32_t player = f.Word();
    CharCliPlayerSetGroup(player, f.Word());
    return 1;
}

int CharMsgRecvPlayerGroupOwner(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_PLAYER_GROUP_OWNER_CMDS);
    const uint32_t player = f.Word();
    CharCliPlayerSetGroupOwner(player, f.Word());
    return 1;
}

int CharMsgRecvPetAdd(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_PET_ADD_CMDS);
    const uint32_t agent = f.Word(), owner = f.Word();
    // The name sits in the middle of the message, between the owner and three numbers, so it is
    // read into a local at its place.
    const wchar* name = f.Text();
    const uint32_t a = f.Word(), b = f.Word();
    CharCliPetAdd(agent, owner, name, a, b, f.Word());
    return 1;
}

int CharMsgRecvPetRemove(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_PET_REMOVE_CMDS);
    CharCliPetRemove(f.Word());
    return 1;
}

int CharMsgRecvPetName(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_PET_NAME_CMDS);
    const uint32_t agent = f.Word();
    CharCliPetRename(agent, f.Text());
    return 1;
}

int CharMsgRecvPrefs(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_PREFS_CMDS);
    const uint8_t* bytes;
    const unsigned count = f.Bytes(&bytes);
    // An empty block is passed as count 0 with null, so the loader does not receive whatever
    // pointer the reader gave for no bytes.
    CharCliModPrefLoadCharacter(count, count ? bytes : nullptr);
    return 1;
}

int CharMsgRecvProfessionValue(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_PROFESSION_VALUE_CMDS);
    const uint32_t agent = f.Word();
    CharCliProfessionSetSecondaryBits(agent, f.Word());
    return 1;
}

int CharMsgRecvProfessions(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_PROFESSIONS_CMDS);
    // The agent and both professions are read first; the last field goes along as a fourth
    // argument. CharMsgRecvProfessionValue covers the case where just the secondary bits change.
    const uint32_t agent = f.Word(), primary = f.Word(), secondary = f.Word();
    CharCliProfessionSet(agent, primary, secondary, f.Word());
    return 1;
}

// ---- Text entries, the quest log, view resets and scores (184 to 194)

int CharMsgRecvLogOpen(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_LOG_OPEN_CMDS);
    // The three words are fixed here and none comes from the message.
    const CharUiWords record = {{0, 0, 1}};
    CharCliBroadcast(CHAR_UI_LOG_OPEN, &record);
    return 1;
}

int CharMsgRecvTextEntryAdd(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_TEXT_ENTRY_ADD_CMDS);
    // The text precedes its value in the message, so it is read first.
    const wchar* text = f.Text();
    CharCliTextEntryAdd(text, f.Word());
    return 1;
}

int CharMsgRecvTextEntriesClear(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_TEXT_ENTRIES_CLEAR_CMDS);
    CharCliTextEntriesClear();
    return 1;
}

int CharMsgRecvQuestAdd(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_QUEST_ADD_CMDS);
    const uint32_t id = f.Word(), value = f.Word();
    // Adds the entry with its first text; CharMsgRecvQuestText can set the text again later by the
    // same id, and CharMsgRecvQuestFlag marks an entry.
    CharCliQuestLogAdd(id, value, f.Text());
    return 1;
}

int CharMsgRecvQuestFlag(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_QUEST_FLAG_CMDS);
    CharCliQuestLogMark(f.Word());
    return 1;
}

int CharMsgRecvQuestText(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_QUEST_TEXT_CMDS);
    const uint32_t id = f.Word();
    CharCliQuestLogSetText(id, f.Text());
    return 1;
}

int CharMsgRecvAgentReset(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_AGENT_RESET_CMDS);
    const uint32_t agent = f.Word();
    // Agent 0 means none. The test also keeps 0 from reaching the comparison below.
    if (!agent) return 1;
    AvCharRebuild(agent);
    // Any agent's view is rebuilt, but the interface hears of it just for the controlled
    // character. The rebuild comes first, so receivers of the notice run after it.
    if (agent != CharCliAgentGetControlled()) return 1;
    const CharUiAgentReset record = {agent};
    CharCliBroadcast(CHAR_UI_AGENT_RESET, &record);
    return 1;
}

int CharMsgRecvList2Append(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_LIST2_APPEND_CMDS);
    const uint32_t* values;
    const unsigned count = f.Words(&values);
    CharCliScoreValuesAppend(count, values);
    return 1;
}

int CharMsgRecvScoreText(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_SCORE_TEXT_CMDS);
    // The texts and values go directly to the interface; unlike the slices in the next two
    // handlers, nothing is stored through the score calls.
    CharUiScoreText record = {};
    record.value1 = f.Word();
    record.value2 = f.Word();
    record.value3 = f.Word();
    record.text1 = f.Text();
    record.text2 = f.Text();
    CharCliBroadcast(CHAR_UI_SCORE_TEXT, &record);
    return 1;
}

int CharMsgRecvScoreSet(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_SCORE_SET_CMDS);
    const uint32_t sliceCount = f.Word();
    // The notice depends on what CharCliScoreSet returns: on zero or false the interface is not
    // told. It carries no record, so receivers have to ask the score state for the new values.
    if (CharCliScoreSet(sliceCount, f.Word())) CharCliBroadcast(CHAR_UI_SCORE_SET, nullptr);
    return 1;
}

int CharMsgRecvScoreUpdate(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_SCORE_UPDATE_CMDS);
    const uint32_t slice = f.Word();
    // A refused update ends here without a notice, as in CharMsgRecvScoreSet.
    if (!CharCliScoreUpdate(slice, f.Word())) return 1;
    // Sends the number of slices and not the slice that changed, so a receiver cannot tell from
    // the record which one to refresh.
    const CharUiWords record = {{CharCliScoreGetSliceCount()}};
    CharCliBroadcast(CHAR_UI_SCORE_UPDATE, &record);
    return 1;
}

// ---- Dialogues (195 to 199)

int CharMsgRecvDialogValue(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_DIALOG_VALUE_CMDS);
    const uint32_t kind = f.Word();
    CharCliDialogueValue(kind, f.Word());
    return 1;
}

int CharMsgRecvDialogPartner(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_DIALOG_PARTNER_CMDS);
    CharCliDialogueOpen(f.Word());
    return 1;
}

// Joins this message's kind and text with the values collected earlier in the first accumulated
// list. CharMsgRecvList0Append fills that list, so its messages must come first.
int CharMsgRecvDialogText(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_DIALOG_TEXT_CMDS);
    const uint32_t kind = f.Word();
    const wchar* text = f.Text();
    // Bound by reference, so the trim at the end acts on the list in the context and not on a
    // copy.
    TArray<uint32_t>& list = CharCliGetContext()->accumIntList[0];
    // Why: the notice carries the list's first value as the choice; without one it has nothing to offer.
    if (!list.Count()) {
        LogMsg(LOG_ERROR, "CharMsgRecvDialogText: no value collected for kind %u; dropped", kind);
        return 1;
    }
    // The first value is the choice and the rest follow as count and pointer: a list of 7, 3, 9
    // gives choice 7, count 2 and a pointer to the 3. With a single value the count is 0 and the
    // pointer is one past the end, so it must not be read.
    CharCliDialogueChoice(kind, text, list[0], list.Count() - 1, list.Ptr() + 1);
    // Empties the list so that the next dialogue does not start with these values. It has to
    // follow the call, which was given a pointer into the list.
    list.Trim(0);
    return 1;
}

int CharMsgRecvDialogNotice(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_DIALOG_NOTICE_CMDS);
    // Read into a name first, though the members of a braced list are evaluated left to right and
    // would keep the order too.
    const uint32_t byte = f.Word();
    const CharUiWords record = {{byte, f.Word()}};
    CharCliBroadcast(CHAR_UI_DIALOG_NOTICE, &record);
    return 1;
}

int CharMsgRecvDialogList(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_DIALOG_LIST_CMDS);
    const uint32_t kind = f.Word(), value = f.Word();
    const uint32_t* values;
    // Here the values travel in the message itself, so the accumulated list used by
    // CharMsgRecvDialogText is neither needed nor touched.
    const unsigned count = f.Words(&values);
    CharCliDialogueList(kind, value, count, values);
    return 1;
}

} // namespace

// The handlers above have internal linkage, so this table is how code elsewhere reaches them; a
// handler without a row is not called. The extern declaration in CharMsgRecv.h gives the table
// external linkage, which a const at namespace scope would otherwise lack, so the include has to
// stay.
const CharMsgRecvRow CHAR_MSG_RECV_112[] = {
    {CHAR_SRV_CONTROLLED_VALUE, CharMsgRecvControlledValue},
    {CHAR_SRV_LISTED_AGENT_ADD, CharMsgRecvListedAgentAdd},
    {CHAR_SRV_HERO_DATA, CharMsgRecvHeroData},
    {CHAR_SRV_HERO_INFO, CharMsgRecvHeroInfo},
    {CHAR_SRV_HERO_INFO_FULL, CharMsgRecvHeroInfoFull},
    {CHAR_SRV_HERO_REMOVE_AGENT, CharMsgRecvHeroRemoveAgent},
    {CHAR_SRV_HERO_REMOVE, CharMsgRecvHeroRemove},
    {CHAR_SRV_HERO_UNLOCK, CharMsgRecvHeroUnlock},
    {CHAR_SRV_ENTRY_LIST, CharMsgRecvEntryList},
    {CHAR_SRV_HERO_VALUE_C, CharMsgRecvHeroValueC},
    {CHAR_SRV_HINT, CharMsgRecvHint},
    {CHAR_SRV_HINT_CLOSE, CharMsgRecvHintClose},
    {CHAR_SRV_SUMMARY_VALUE, CharMsgRecvSummaryValue},
    {CHAR_SRV_CONTROLLED_VALUE_C, CharMsgRecvControlledValueC},
    {CHAR_SRV_NOTICE_TEXT, CharMsgRecvNoticeText},
    {CHAR_SRV_TEXT_APPEND_B, CharMsgRecvTextAppendB},
    {CHAR_SRV_AGENT_SPEAK, CharMsgRecvAgentSpeak},
    {CHAR_SRV_UNLOCK_QUERY, CharMsgRecvUnlockQuery},
    {CHAR_SRV_PARTY_NOTICE, CharMsgRecvPartyNotice},
    {CHAR_SRV_LIST0_APPEND, CharMsgRecvList0Append},
    {CHAR_SRV_LIST0_SHOW, CharMsgRecvList0Show},
    {CHAR_SRV_LISTS_SHOW, CharMsgRecvListsShow},
    {CHAR_SRV_VIEW_SET, CharMsgRecvViewSet},
    {CHAR_SRV_VIEW_CLEAR, CharMsgRecvViewClear},
    {CHAR_SRV_VIEW_POINT, CharMsgRecvViewPoint},
    {CHAR_SRV_EXPLORE_DATA, CharMsgRecvExploreData},
    {CHAR_SRV_EXPLORE_BEGIN, CharMsgRecvExploreBegin},
    {CHAR_SRV_EXPLORE_MARK, CharMsgRecvExploreMark},
    {CHAR_SRV_MARKER_SET, CharMsgRecvMarkerSet},
    {CHAR_SRV_MARKER_REMOVE, CharMsgRecvMarkerRemove},
    {CHAR_SRV_MARKER_BYTE, CharMsgRecvMarkerByte},
    {CHAR_SRV_MARKER_VALUE, CharMsgRecvMarkerValue},
    {CHAR_SRV_MINIMAP_DRAW, CharMsgRecvMinimapDraw},
    {CHAR_SRV_MINIMAP_PING, CharMsgRecvMinimapPing},
    {CHAR_SRV_KEYED_VALUE, CharMsgRecvKeyedValue},
    {CHAR_SRV_MISSION_BITS, CharMsgRecvMissionBits},
    {CHAR_SRV_MISSION_BIT, CharMsgRecvMissionBit},
    {CHAR_SRV_MISSION_NOTICE, CharMsgRecvMissionNotice},
    {CHAR_SRV_RESULT_SHOW, CharMsgRecvResultShow},
    {CHAR_SRV_RESULT_ENTRY, CharMsgRecvResultEntry},
    {CHAR_SRV_MISSION_BIT_SET, CharMsgRecvMissionBitSet},
    {CHAR_SRV_AGENT_MODEL_ADJUST, CharMsgRecvAgentModelAdjust},
    {CHAR_SRV_AGENT_NAME, CharMsgRecvAgentName},
    {CHAR_SRV_MORALE, CharMsgRecvMorale},
    {CHAR_SRV_POOL_B, CharMsgRecvPoolB},
    {CHAR_SRV_SPEECH, CharMsgRecvSpeech},
    {CHAR_SRV_AGENT_PROJECTILE, CharMsgRecvAgentProjectile},
    {CHAR_SRV_AGENT_TEXT, CharMsgRecvAgentText},
    {CHAR_SRV_VIEW_CLASS, CharMsgRecvViewClass},
    {CHAR_SRV_AGENT_CALLBACK, CharMsgRecvAgentCallback},
    {CHAR_SRV_SOUND_AT, CharMsgRecvSoundAt},
    {CHAR_SRV_AGENT_MODEL, CharMsgRecvAgentModel},
    {CHAR_SRV_AGENT_TEAM, CharMsgRecvAgentTeam},
    {CHAR_SRV_MAP_READY, CharMsgRecvMapReady},
    {CHAR_SRV_OBSERVE_FOLLOW, CharMsgRecvObserveFollow},
    {CHAR_SRV_OBSERVE_MARKER, CharMsgRecvObserveMarker},
    {CHAR_SRV_AGENT_CLASS, CharMsgRecvAgentClass},
    {CHAR_SRV_PLAYER_NAME_OVERRIDE, CharMsgRecvPlayerNameOverride},
    {CHAR_SRV_PLAYER_GROUP, CharMsgRecvPlayerGroup},
    {CHAR_SRV_PLAYER_GROUP_OWNER, CharMsgRecvPlayerGroupOwner},
    {CHAR_SRV_PET_ADD, CharMsgRecvPetAdd},
    {CHAR_SRV_PET_REMOVE, CharMsgRecvPetRemove},
    {CHAR_SRV_PET_NAME, CharMsgRecvPetName},
    {CHAR_SRV_PREFS, CharMsgRecvPrefs},
    {CHAR_SRV_PROFESSION_VALUE, CharMsgRecvProfessionValue},
    {CHAR_SRV_PROFESSIONS, CharMsgRecvProfessions},
    {CHAR_SRV_LOG_OPEN, CharMsgRecvLogOpen},
    {CHAR_SRV_TEXT_ENTRY_ADD, CharMsgRecvTextEntryAdd},
    {CHAR_SRV_TEXT_ENTRIES_CLEAR, CharMsgRecvTextEntriesClear},
    {CHAR_SRV_QUEST_ADD, CharMsgRecvQuestAdd},
    {CHAR_SRV_QUEST_FLAG, CharMsgRecvQuestFlag},
    {CHAR_SRV_QUEST_TEXT, CharMsgRecvQuestText},
    {CHAR_SRV_AGENT_RESET, CharMsgRecvAgentReset},
    {CHAR_SRV_LIST2_APPEND, CharMsgRecvList2Append},
    {CHAR_SRV_SCORE_TEXT, CharMsgRecvScoreText},
    {CHAR_SRV_SCORE_SET, CharMsgRecvScoreSet},
    {CHAR_SRV_SCORE_UPDATE, CharMsgRecvScoreUpdate},
    {CHAR_SRV_DIALOG_VALUE, CharMsgRecvDialogValue},
    {CHAR_SRV_DIALOG_PARTNER, CharMsgRecvDialogPartner},
    {CHAR_SRV_DIALOG_TEXT, CharMsgRecvDialogText},
    {CHAR_SRV_DIALOG_NOTICE, CharMsgRecvDialogNotice},
    {CHAR_SRV_DIALOG_LIST, CharMsgRecvDialogList},
};
// Worked out here because the header declares the array without a size, so sizeof cannot be used
// on it elsewhere. Added rows are counted without further change.
const unsigned CHAR_MSG_RECV_112_COUNT = sizeof(CHAR_MSG_RECV_112) / sizeof(CHAR_MSG_RECV_112[0]);
