// CharMsgRecv200.cpp: the handlers of the value codes (159, 160, 162, 163), of the ground effect 161 and of
// the server's character messages 200 to 253: dialogue notices, skill-bar and skill updates, the accumulated
// value lists, stats and account values, status, the removal of an agent from every store, and the notices
// the windows take as they come.
#include "Vq/Char/CharMsgRecv.h"

#include "Base/Rtl/Log.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/CharMsgUi.h"
#include "Vq/Char/Cli/ChCliAttrib.h"
#include "Vq/Char/Cli/ChCliBuff.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Char/Cli/ChCliMap.h"
#include "Vq/Char/Cli/ChCliModules.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Char/Cli/ChCliValues.h"

namespace {

// Sits in word 0 of the record; the two message fields follow it in words 1 and 2.
constexpr uint32_t RECV200_NOTICE_15 = 15; // the first word of CHAR_UI_NOTICE_15
// This is the one kind that is compared for. Any other value, known or not, falls through to the
// first list, so no kind is rejected.
constexpr uint32_t RECV200_LIST1_KIND = 2; // 224's kind that appends to the second list
// The preferences 223 sets: the template mode's value and count, and the five flags it turns on.
constexpr uint32_t CHAR_PREF_TEMPLATE_SEED = 33;
constexpr uint32_t CHAR_PREF_TEMPLATE_COUNT = 34;
constexpr uint32_t CHAR_PREF_TEMPLATE_COUNT_VALUE = 20;
// Both ends are inclusive: the loop in CharMsgRecvSkillTemplateMode sets 73, 74, 75, 76 and 77.
// The flags must stay consecutive for the range to work.
constexpr uint32_t CHAR_PREF_TEMPLATE_FLAG_FIRST = 73;
constexpr uint32_t CHAR_PREF_TEMPLATE_FLAG_LAST = 77;

// Returns the first of at least two adjacent lists, which callers index as [0] and [1]. The lists
// live in the character context and keep their content between messages: append messages fill
// them, and a later dialogue or list notice sends them out and empties them.
TArray<uint32_t>* Recv200Lists() {
    return CharCliGetContext()->accumIntList;
}

// ---- Value codes and the ground effect

int CharMsgRecvAgentValue(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_AGENT_VALUE_CMDS);
    // Each read moves the cursor on, so reads must follow the order of the fields in the message.
    // C++ leaves the evaluation order of call arguments open, so all fields but the last are read
    // into locals first, and at most one read stands in the call. The handlers below keep to this
    // pattern.
    const uint32_t code = f.Word(), agent = f.Word();
    CharCliAgentEvent(code, agent, 0, f.Word());
    return 1;
}

// Same event as CharMsgRecvAgentValue, but the message names a source agent where that handler
// passes 0.
int CharMsgRecvAgentValueSource(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_AGENT_VALUE_SOURCE_CMDS);
    const uint32_t code = f.Word(), agent = f.Word(), source = f.Word();
    // The event takes code, agent, source, value, which is also the order of the fields, so the
    // locals can be passed straight through.
    CharCliAgentEvent(code, agent, source, f.Word());
    return 1;
}

int CharMsgRecvViewEffectAt(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_VIEW_EFFECT_AT_CMDS);
    // Pair takes both coordinates in one read and has to come before the plane, which follows them
    // in the message.
    const MathVec2 at = f.Pair();
    const uint32_t plane = f.Word(), agent = f.Word(), a = f.Word(), b = f.Word();
    // The plane number travels as the third component of the position, so it is converted to
    // float: plane 2 at (10, 20) becomes {10, 20, 2}. The fifth word is read in the call itself,
    // after the four named ones.
    AvCharEffectAt({at.x, at.y, (float)plane}, agent, a, b, f.Word());
    return 1;
}

int CharMsgRecvAgentFloat(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_AGENT_FLOAT_CMDS);
    const uint32_t code = f.Word(), agent = f.Word();
    // The float counterpart of CharMsgRecvAgentValue, again with 0 as the source. The last field
    // must be read with Float, not Word, to arrive as a floating-point value.
    CharCliAgentEventFloat(code, agent, 0, f.Float());
    return 1;
}

// Carries a real source agent and a float value; otherwise it follows the same path as
// CharMsgRecvAgentFloat.
int CharMsgRecvAgentFloatSource(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_AGENT_FLOAT_SOURCE_CMDS);
    const uint32_t code = f.Word(), agent = f.Word(), source = f.Word();
    CharCliAgentEventFloat(code, agent, source, f.Float());
    return 1;
}

// ---- Dialogue notices

int CharMsgRecvDialogPair(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_DIALOG_PAIR_CMDS);
    const uint32_t kind = f.Word(), a = f.Word();
    CharCliDialoguePair(kind, a, f.Word());
    return 1;
}

// The second field is read as a full Word here, whatever width it has in the message; the field
// description passed to f deals with that.
int CharMsgRecvDialogByte(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_DIALOG_BYTE_CMDS);
    const uint32_t kind = f.Word();
    CharCliDialogueByte(kind, f.Word());
    return 1;
}

int CharMsgRecvDialogFloat(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_DIALOG_FLOAT_CMDS);
    const uint32_t kind = f.Word();
    const float value = f.Float();
    // The message holds only the kind and the float. The list that goes with them was gathered
    // earlier by append messages into the first list.
    TArray<uint32_t>* list = &Recv200Lists()[0];
    CharCliDialogueFloat(kind, value, list->Count(), list->Ptr());
    // Emptied only after the call, because the call is given a raw pointer into the list. Without
    // this step the next dialogue notice would also carry these values.
    list->Trim(0);
    return 1;
}

int CharMsgRecvDialogChoices(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_DIALOG_CHOICES_CMDS);
    // The choices are not in this message: they are what earlier append messages left in the first
    // list, so those must arrive before it. With none, the notice gets a count of 0.
    TArray<uint32_t>* list = &Recv200Lists()[0];
    // The notice decides by kind whether it shows; the choices are used up either way.
    CharCliDialogueChoices(f.Word(), list->Count(), list->Ptr());
    list->Trim(0);
    return 1;
}

int CharMsgRecvDialogClose(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_DIALOG_CLOSE_CMDS);
    // The inner braces fill the array of words, and the elements not named are zero. The record is
    // a local, so its address holds only until this handler returns.
    const CharUiWords record = {{f.Word()}};
    CharCliBroadcast(CHAR_UI_DIALOG_CLOSE, &record);
    return 1;
}

int CharMsgRecvDialogExtra(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_DIALOG_EXTRA_CMDS);
    const uint32_t kind = f.Word(), value = f.Word(), a = f.Word();
    CharCliDialogueExtra(kind, value, a, f.Word());
    return 1;
}

int CharMsgRecvNotice15(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_NOTICE_15_CMDS);
    const uint32_t a = f.Word();
    // Inside braces C++ evaluates from left to right, so the one read left here is sure to come
    // after the read of a.
    const CharUiWords record = {{RECV200_NOTICE_15, a, f.Word()}};
    CharCliBroadcast(CHAR_UI_NOTICE_15, &record);
    return 1;
}

// ---- Skill bars and skills

int CharMsgRecvSkillValueE(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_SKILL_VALUE_E_CMDS);
    const uint32_t agent = f.Word();
    CharCliSkillBarAdrenalineGain(agent, f.Word());
    return 1;
}

int CharMsgRecvSkillValueF(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_SKILL_VALUE_F_CMDS);
    // With one field, the agent, there is no read order to protect, so it is read in the call.
    CharCliSkillBarAdrenalineClear(f.Word());
    return 1;
}

int CharMsgRecvSkillValueG(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_SKILL_VALUE_G_CMDS);
    // Skill and copy together pick the entry on the agent's bar; the value comes last in the
    // message and is read in the call.
    const uint32_t agent = f.Word(), skill = f.Word(), copy = f.Word();
    CharCliSkillBarAdrenalineSet(agent, skill, copy, f.Word());
    return 1;
}

int CharMsgRecvSkillValueH(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_SKILL_VALUE_H_CMDS);
    const uint32_t agent = f.Word(), skill = f.Word();
    CharCliSkillBarAdrenalineSpend(agent, skill, f.Word());
    return 1;
}

int CharMsgRecvSkillBits(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_SKILL_BITS_CMDS);
    const uint32_t* words;
    // Words hands back the element count and points words at the elements, so one read covers the
    // whole array field.
    const unsigned count = f.Words(&words);
    CharCliSkillSetBits2(count, words);
    return 1;
}

int CharMsgRecvSkillCopy(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_SKILL_COPY_CMDS);
    const uint32_t target = f.Word(), source = f.Word();
    // The transfer runs before the broadcast, so a listener that looks up the target's skills on
    // this notice finds them already changed. The notice carries only the target; source and the
    // third field are not passed on.
    CharCliSkillCopyTransfer(target, source, f.Word());
    const CharUiWords record = {{target}};
    CharCliBroadcast(CHAR_UI_SKILL_COPY, &record);
    return 1;
}

int CharMsgRecvSkillValueI(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_SKILL_VALUE_I_CMDS);
    // The hot key precedes the skill in the message, unlike the other bar messages here, where the
    // skill comes right after the agent.
    const uint32_t agent = f.Word(), hotKey = f.Word(), skill = f.Word();
    CharCliSkillBarSetHotKey(agent, hotKey, skill, f.Word());
    return 1;
}

int CharMsgRecvSkillBar(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_SKILL_BAR_CMDS);
    const uint32_t agent = f.Word();
    const uint32_t *skills, *copies;
    // Two array fields follow each other, skills first. They are parallel: copies[i] belongs to
    // skills[i], which is why their counts are compared below.
    const unsigned count = f.Words(&skills);
    const unsigned copyCount = f.Words(&copies);
    // Why: the bar takes one copy per skill; past a shorter list it would read what the server never sent.
    if (copyCount != count) {
        LogMsg(LOG_ERROR, "CharCliSkillBarLoad: %u skills with %u copies for agent %u; dropped", count,
               copyCount, agent);
        // A dropped message returns the same 1 as a handled one. The agent's bar stays as it was,
        // since nothing has been changed yet; 8 skills with 7 copies, for example, end here.
        return 1;
    }
    // One count serves both arrays, which holds only because of the check above. The trailing word
    // is read here, after both arrays.
    CharCliSkillBarLoad(agent, count, skills, copies, f.Word());
    return 1;
}

int CharMsgRecvSkillList(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_SKILL_LIST_CMDS);
    const uint32_t* words;
    const unsigned count = f.Words(&words);
    CharCliSkillSetKnown(count, words);
    return 1;
}

int CharMsgRecvSkillValueJ(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_SKILL_VALUE_J_CMDS);
    const uint32_t skill = f.Word();
    // Passes an amount to add for the skill, while CharMsgRecvSkillValueK below passes a count to
    // set. Repeating this message is therefore not the same as repeating that one.
    CharCliSkillAddCopies(skill, f.Word());
    return 1;
}

int CharMsgRecvSkillValueK(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_SKILL_VALUE_K_CMDS);
    const uint32_t skill = f.Word();
    CharCliSkillSetCopies(skill, f.Word());
    return 1;
}

int CharMsgRecvSkillValueL(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_SKILL_VALUE_L_CMDS);
    CharCliSkillForget(f.Word());
    return 1;
}

int CharMsgRecvSkillTemplateMode(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_SKILL_TEMPLATE_MODE_CMDS);
    const uint32_t agent = f.Word();
    // The same one-word record serves twice: its word goes into the preference below and the
    // record itself into the first broadcast.
    const CharUiWords mode = {{f.Word()}};
    // All preferences are written before either broadcast, so a listener that reads them when told
    // of the template mode sees the new values.
    CharCliModPrefSetValue(CHAR_PREF_TEMPLATE_SEED, mode.words[0]);
    CharCliModPrefSetValue(CHAR_PREF_TEMPLATE_COUNT, CHAR_PREF_TEMPLATE_COUNT_VALUE);
    for (uint32_t flag = CHAR_PREF_TEMPLATE_FLAG_FIRST; flag <= CHAR_PREF_TEMPLATE_FLAG_LAST; ++flag)
        CharCliModPrefSetFlag(flag, 1);
    // The mode is announced before the skill bar. The first notice carries the mode word and the
    // second the agent, so the two records must not be swapped.
    CharCliBroadcast(CHAR_UI_TEMPLATE_MODE, &mode);
    const CharUiWords bar = {{agent}};
    CharCliBroadcast(CHAR_UI_SKILL_BAR, &bar);
    return 1;
}

// 226 and 227.
int CharMsgRecvSkillSlotAB(const void* msg, void*) {
    // The message code is the first word of the raw message, and the field reader starts after it:
    // the first Word below is the agent. The code has to be read here because the two messages
    // have separate field descriptions.
    const bool slotA = *(const uint32_t*)msg == CHAR_SRV_SKILL_SLOT_A;
    // Reading with the description of the other code could misplace the fields, so the choice is
    // made before the first read. After it both messages are handled alike.
    CCharMsgFields f = slotA ? CCharMsgFields(msg, CHAR_SRV_SKILL_SLOT_A_CMDS)
                             : CCharMsgFields(msg, CHAR_SRV_SKILL_SLOT_B_CMDS);
    const uint32_t agent = f.Word(), skill = f.Word();
    CharCliSkillPendingRelease(agent, skill, f.Word());
    return 1;
}

int CharMsgRecvSkillSlotOther(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_SKILL_SLOT_OTHER_CMDS);
    // All three fields are read before the test, so the message is read the same way whether or
    // not it is then ignored.
    const uint32_t agent = f.Word(), skill = f.Word(), copy = f.Word();
    // The controlled character's own bar follows its requests, not this message.
    if (agent != CharCliAgentGetControlled()) CharCliSkillPendingAdd(agent, skill, copy);
    return 1;
}

int CharMsgRecvSkillSlotC(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_SKILL_SLOT_C_CMDS);
    const uint32_t agent = f.Word(), skill = f.Word(), copy = f.Word();
    // Four words in the order agent, skill, copy, value. CharMsgRecvSkillSlotD sends the matching
    // end of the recharge and has no value.
    CharCliSkillRechargeStart(agent, skill, copy, f.Word());
    return 1;
}

int CharMsgRecvSkillSlotD(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_SKILL_SLOT_D_CMDS);
    const uint32_t agent = f.Word(), skill = f.Word();
    CharCliSkillRechargeDone(agent, skill, f.Word());
    return 1;
}

int CharMsgRecvSkillSlotE(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_SKILL_SLOT_E_CMDS);
    const uint32_t agent = f.Word(), skill = f.Word();
    CharCliSkillDisable(agent, skill, f.Word());
    return 1;
}

int CharMsgRecvSkillSlotF(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_SKILL_SLOT_F_CMDS);
    // Four words come before the float, so all of them are named here and only the float is read
    // in the call.
    const uint32_t agent = f.Word(), skill = f.Word(), copy = f.Word(), value = f.Word();
    CharCliSkillRechargeSet(agent, skill, copy, value, f.Float());
    return 1;
}

// ---- The accumulated value lists

// 216 and 249.
int CharMsgRecvList1Append(const void* msg, void*) {
    // One handler serves two codes. As in CharMsgRecvSkillSlotAB, the raw first word picks the
    // field description, and from there on the path is the same.
    const bool first = *(const uint32_t*)msg == CHAR_SRV_LIST1_APPEND;
    CCharMsgFields f = first ? CCharMsgFields(msg, CHAR_SRV_LIST1_APPEND_CMDS)
                             : CCharMsgFields(msg, CHAR_SRV_LIST1_APPEND_B_CMDS);
    const uint32_t* values;
    const unsigned count = f.Words(&values);
    // Adds to what is already gathered, so a long list can arrive in several messages: 3 values
    // and then 2 leave 5 waiting for the next notice that shows the lists.
    CharCliIntList2Append(count, values);
    return 1;
}

int CharMsgRecvListAppend(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_LIST_APPEND_CMDS);
    // The kind comes before the array and selects the list: 2 goes to the second, anything else to
    // the first.
    const uint32_t kind = f.Word();
    const uint32_t* values;
    const unsigned count = f.Words(&values);
    if (kind == RECV200_LIST1_KIND)
        CharCliIntList2Append(count, values);
    else
        CharCliIntListAppend(count, values);
    return 1;
}

int CharMsgRecvListsShowB(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_LISTS_SHOW_B_CMDS);
    TArray<uint32_t>* lists = Recv200Lists();
    // The second list comes first in this record, the reverse of the order in
    // CharMsgRecvListsShowC. The fields have the same types, so a swap would compile and go
    // unnoticed.
    const CharUiLists record = {lists[1].Count(), lists[1].Ptr(), lists[0].Count(), lists[0].Ptr()};
    CharCliBroadcast(CHAR_UI_LISTS_B, &record);
    // Both lists are emptied only after the broadcast, since the record points into their storage.
    // Values left behind would be shown again by the next notice.
    lists[0].Trim(0);
    lists[1].Trim(0);
    return 1;
}

int CharMsgRecvListsShowC(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_LISTS_SHOW_C_CMDS);
    TArray<uint32_t>* lists = Recv200Lists();
    // The message gives one leading value; the rest comes from the gathered lists, here the first
    // list and then the second. Either may be empty and is then sent with a count of 0.
    const CharUiListsValue record = {f.Word(), lists[0].Count(), lists[0].Ptr(), lists[1].Count(),
                                     lists[1].Ptr()};
    CharCliBroadcast(CHAR_UI_LISTS_C, &record);
    // As in CharMsgRecvListsShowB, the trims must follow the broadcast, because the record borrows
    // the lists' pointers.
    lists[0].Trim(0);
    lists[1].Trim(0);
    return 1;
}

// ---- Stats and account values

int CharMsgRecvStats(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_STATS_CMDS);
    uint32_t values[CHAR_STATS];
    // The loop goes by reference and so fills the array itself, field n landing in values[n]. It
    // reads exactly CHAR_STATS words, so that constant and the message's field description have to
    // agree.
    for (uint32_t& value : values) value = f.Word();
    CharCliStatSetAll(values);
    return 1;
}

int CharMsgRecvFactionValue1(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_FACTION_VALUE_1_CMDS);
    // The four faction handlers each pass one word to their own setter, so each value can change
    // without the other three.
    CharCliSetFactionValue1(f.Word());
    return 1;
}

int CharMsgRecvFactionValue2(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_FACTION_VALUE_2_CMDS);
    CharCliSetFactionValue2(f.Word());
    return 1;
}

int CharMsgRecvFactionValue3(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_FACTION_VALUE_3_CMDS);
    CharCliSetFactionValue3(f.Word());
    return 1;
}

int CharMsgRecvFactionValue4(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_FACTION_VALUE_4_CMDS);
    CharCliSetFactionValue4(f.Word());
    return 1;
}

int CharMsgRecvStatAdd(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_STAT_ADD_CMDS);
    const uint32_t stat = f.Word(), delta = f.Word();
    // Valid stats run from 0 to CHAR_STATS - 1. The number comes from the message, so it is tested
    // before use; one out of range is logged and dropped, and no stat changes.
    if (stat >= CHAR_STATS) {
        LogMsg(LOG_ERROR, "CharCliStatAdd: stat %u ignored", stat);
        return 1;
    }
    CharCliStatAdd(stat, delta);
    return 1;
}

int CharMsgRecvVisibility(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_VISIBILITY_CMDS);
    const uint32_t set = f.Word();
    CharCliSetVisibility(set, f.Word());
    return 1;
}

int CharMsgRecvStatus(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_STATUS_CMDS);
    const uint32_t agent = f.Word();
    // CharMsgRecvStatusB reads the same two fields but passes them to CharCliAgentStatusChange.
    // The two messages differ in what is done with the value, not in their layout.
    CharCliAgentStatusSet(agent, f.Word());
    return 1;
}

int CharMsgRecvStatusB(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_STATUS_B_CMDS);
    const uint32_t agent = f.Word();
    CharCliAgentStatusChange(agent, f.Word());
    return 1;
}

int CharMsgRecvTeamToken(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_TEAM_TOKEN_CMDS);
    CharCliSetPlayerTeamToken(f.Word());
    return 1;
}

int CharMsgRecvTitleTierSet(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_TITLE_TIER_SET_CMDS);
    // Three words come before the text, so they are named here and the text is read last.
    const uint32_t tier = f.Word(), flags = f.Word(), value = f.Word();
    CharCliTitleTierSet(tier, flags, value, f.Text());
    return 1;
}

int CharMsgRecvPlayerValue(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_PLAYER_VALUE_CMDS);
    const uint32_t player = f.Word();
    CharCliPlayerSetValue(player, f.Word());
    return 1;
}

int CharMsgRecvTitleValue(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_TITLE_VALUE_CMDS);
    const uint32_t title = f.Word();
    CharCliTitleSetValue(title, f.Word());
    return 1;
}

int CharMsgRecvTitleSet(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_TITLE_SET_CMDS);
    const uint32_t title = f.Word();
    // Holds the block of CHAR_TITLE_WORDS words that lies between the title number and the two
    // texts. The loop must use up exactly that many for the texts to be read from the right place.
    uint32_t words[CHAR_TITLE_WORDS];
    for (uint32_t& word : words) word = f.Word();
    // Two texts follow each other. The first gets a local so that it is sure to be read before the
    // second; with both reads in the call, they could change places.
    const wchar* name = f.Text();
    CharCliTitleSet(title, words, name, f.Text());
    return 1;
}

int CharMsgRecvEffectValues(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_EFFECT_VALUES_CMDS);
    const uint32_t a = f.Word();
    CharCliSetEffectValues(a, f.Word());
    return 1;
}

// ---- The agent leaves, the completion set, notices

int CharMsgRecvAgentRemove(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_AGENT_REMOVE_CMDS);
    const uint32_t agent = f.Word();
    // One check guards all the removals below: on a bad id none of them runs, so the stores stay
    // in step with each other.
    if (!CharCliAgentIdValid(__func__, agent)) return 1;
    // Each store keeps its own entry per agent, so each is told separately. A new store keyed by
    // agent needs its own call here, or its entry would outlive the agent.
    ChCliAttribRemove(CharCliGetContext()->attribState, agent);
    CharCliBuffRemoveAgent(agent);
    CharCliHeroRemoveAgent(agent);
    CharCliPetRemoveAgent(agent);
    CharCliProfessionRemoveAgent(agent);
    CharCliSkillRemoveAgent(agent);
    CharCliKeyedValueRemove(agent);
    return 1;
}

int CharMsgRecvCompletionBits6(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_COMPLETION_BITS_6_CMDS);
    const uint32_t* words;
    const unsigned count = f.Words(&words);
    // The setter takes a length in bytes, so the word count is multiplied by 4: 3 words are passed
    // as 12 bytes. The cast only changes how the same memory is viewed.
    CharCliCompletionSet6(count * 4, (const uint8_t*)words);
    return 1;
}

int CharMsgRecvCompletionBit6(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_COMPLETION_BIT_6_CMDS);
    const uint32_t bit = f.Word(), a = f.Word();
    // Marks a single bit of the set that CharMsgRecvCompletionBits6 loads whole, and passes on two
    // further words from the message.
    CharCliCompletionMark6(bit, a, f.Word());
    return 1;
}

int CharMsgRecvNoticeEmpty(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_NOTICE_EMPTY_CMDS);
    // The notice has no record, so listeners get a null pointer and must not read through it.
    CharCliBroadcast(CHAR_UI_NOTICE_EMPTY, nullptr);
    return 1;
}

int CharMsgRecvNoticePair(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_NOTICE_PAIR_CMDS);
    const uint32_t a = f.Word();
    // Reading a first and the other word inside the braces keeps the pair in message order, in
    // words 0 and 1.
    const CharUiWords record = {{a, f.Word()}};
    CharCliBroadcast(CHAR_UI_NOTICE_PAIR, &record);
    return 1;
}

int CharMsgRecvNamedNotice(const void* msg, void*) {
    CCharMsgFields f(msg, CHAR_SRV_NAMED_NOTICE_CMDS);
    // The text comes before the word in this message. The record holds the pointer, not a copy of
    // the characters.
    const wchar* name = f.Text();
    const CharUiNamedNotice record = {name, f.Word()};
    CharCliBroadcast(CHAR_UI_NAMED_NOTICE, &record);
    return 1;
}

} // namespace

// 132 and 215: their lists differ only in room.
int CharMsgRecvList0Append(const void* msg, void*) {
    // This handler stands outside the unnamed namespace, so other source files can link to it. The
    // table below lists it only for the second of its two codes.
    const bool first = *(const uint32_t*)msg == CHAR_SRV_LIST0_APPEND;
    CCharMsgFields f = first ? CCharMsgFields(msg, CHAR_SRV_LIST0_APPEND_CMDS)
                             : CCharMsgFields(msg, CHAR_SRV_LIST0_APPEND_B_CMDS);
    const uint32_t* values;
    const unsigned count = f.Words(&values);
    // Adds to the first list, which the dialogue notices and both list notices read and then
    // empty.
    CharCliIntListAppend(count, values);
    return 1;
}

// Pairs each message code with its handler. A new handler is not reached through this table until
// it has a row here. A handler listed under two codes has to tell them apart itself by the first
// word of the message, as CharMsgRecvSkillSlotAB and CharMsgRecvList1Append do.
const CharMsgRecvRow CHAR_MSG_RECV_200[] = {
    {CHAR_SRV_AGENT_VALUE, CharMsgRecvAgentValue},
    {CHAR_SRV_AGENT_VALUE_SOURCE, CharMsgRecvAgentValueSource},
    {CHAR_SRV_VIEW_EFFECT_AT, CharMsgRecvViewEffectAt},
    {CHAR_SRV_AGENT_FLOAT, CharMsgRecvAgentFloat},
    {CHAR_SRV_AGENT_FLOAT_SOURCE, CharMsgRecvAgentFloatSource},
    {CHAR_SRV_DIALOG_PAIR, CharMsgRecvDialogPair},
    {CHAR_SRV_DIALOG_BYTE, CharMsgRecvDialogByte},
    {CHAR_SRV_DIALOG_FLOAT, CharMsgRecvDialogFloat},
    {CHAR_SRV_DIALOG_CHOICES, CharMsgRecvDialogChoices},
    {CHAR_SRV_DIALOG_CLOSE, CharMsgRecvDialogClose},
    {CHAR_SRV_DIALOG_EXTRA, CharMsgRecvDialogExtra},
    {CHAR_SRV_NOTICE_15, CharMsgRecvNotice15},
    {CHAR_SRV_SKILL_VALUE_E, CharMsgRecvSkillValueE},
    {CHAR_SRV_SKILL_VALUE_F, CharMsgRecvSkillValueF},
    {CHAR_SRV_SKILL_VALUE_G, CharMsgRecvSkillValueG},
    {CHAR_SRV_SKILL_VALUE_H, CharMsgRecvSkillValueH},
    {CHAR_SRV_SKILL_BITS, CharMsgRecvSkillBits},
    {CHAR_SRV_LISTS_SHOW_B, CharMsgRecvListsShowB},
    {CHAR_SRV_NOTICE_EMPTY, CharMsgRecvNoticeEmpty},
    {CHAR_SRV_SKILL_COPY, CharMsgRecvSkillCopy},
    {CHAR_SRV_LIST0_APPEND_B, CharMsgRecvList0Append},
    {CHAR_SRV_LIST1_APPEND, CharMsgRecvList1Append},
    {CHAR_SRV_SKILL_VALUE_I, CharMsgRecvSkillValueI},
    {CHAR_SRV_SKILL_BAR, CharMsgRecvSkillBar},
    {CHAR_SRV_SKILL_LIST, CharMsgRecvSkillList},
    {CHAR_SRV_SKILL_VALUE_J, CharMsgRecvSkillValueJ},
    {CHAR_SRV_SKILL_VALUE_K, CharMsgRecvSkillValueK},
    {CHAR_SRV_SKILL_VALUE_L, CharMsgRecvSkillValueL},
    {CHAR_SRV_SKILL_TEMPLATE_MODE, CharMsgRecvSkillTemplateMode},
    {CHAR_SRV_LIST_APPEND, CharMsgRecvListAppend},
    {CHAR_SRV_LISTS_SHOW_C, CharMsgRecvListsShowC},
    {CHAR_SRV_SKILL_SLOT_A, CharMsgRecvSkillSlotAB},
    {CHAR_SRV_SKILL_SLOT_B, CharMsgRecvSkillSlotAB},
    {CHAR_SRV_SKILL_SLOT_OTHER, CharMsgRecvSkillSlotOther},
    {CHAR_SRV_SKILL_SLOT_C, CharMsgRecvSkillSlotC},
    {CHAR_SRV_SKILL_SLOT_D, CharMsgRecvSkillSlotD},
    {CHAR_SRV_SKILL_SLOT_E, CharMsgRecvSkillSlotE},
    {CHAR_SRV_SKILL_SLOT_F, CharMsgRecvSkillSlotF},
    {CHAR_SRV_STATS, CharMsgRecvStats},
    {CHAR_SRV_FACTION_VALUE_1, CharMsgRecvFactionValue1},
    {CHAR_SRV_FACTION_VALUE_2, CharMsgRecvFactionValue2},
    {CHAR_SRV_FACTION_VALUE_3, CharMsgRecvFactionValue3},
    {CHAR_SRV_FACTION_VALUE_4, CharMsgRecvFactionValue4},
    {CHAR_SRV_STAT_ADD, CharMsgRecvStatAdd},
    {CHAR_SRV_VISIBILITY, CharMsgRecvVisibility},
    {CHAR_SRV_STATUS, CharMsgRecvStatus},
    {CHAR_SRV_STATUS_B, CharMsgRecvStatusB},
    {CHAR_SRV_TEAM_TOKEN, CharMsgRecvTeamToken},
    {CHAR_SRV_TITLE_TIER_SET, CharMsgRecvTitleTierSet},
    {CHAR_SRV_PLAYER_VALUE, CharMsgRecvPlayerValue},
    {CHAR_SRV_TITLE_VALUE, CharMsgRecvTitleValue},
    {CHAR_SRV_TITLE_SET, CharMsgRecvTitleSet},
    {CHAR_SRV_NOTICE_PAIR, CharMsgRecvNoticePair},
    {CHAR_SRV_AGENT_REMOVE, CharMsgRecvAgentRemove},
    {CHAR_SRV_LIST1_APPEND_B, CharMsgRecvList1Append},
    {CHAR_SRV_COMPLETION_BITS_6, CharMsgRecvCompletionBits6},
    {CHAR_SRV_COMPLETION_BIT_6, CharMsgRecvCompletionBit6},
    {CHAR_SRV_EFFECT_VALUES, CharMsgRecvEffectValues},
    {CHAR_SRV_NAMED_NOTICE, CharMsgRecvNamedNotice},
};
// Taken from the array itself, so it follows when rows are added or removed. It must stay in this
// file, after the table, where the array's full size is known.
const unsigned CHAR_MSG_RECV_200_COUNT = sizeof(CHAR_MSG_RECV_200) / sizeof(CHAR_MSG_RECV_200[0]);
