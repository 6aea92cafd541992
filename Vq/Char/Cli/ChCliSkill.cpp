// ChCliSkill.cpp: the skill bars (one per agent, sorted by agent id, each with its pending skills sorted by
// skill and copy), the known skills with their copies, and the queue of bars whose gained adrenaline waits
// behind the agents' queued actions before it shows.
#include "Vq/Char/Cli/ChCliSkill.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/BitArray.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/Time.h"
#include "Engine/Model/ModelApi.h"
#include "Vq/AgentView/AvCharAction.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Char/CharMsgUi.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Char/Cli/ChCliModules.h"
#include "Vq/Const/ConstSkill.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The state's parts (of external linkage, as the state that holds them).

struct ChSkillHotKey {
    // The true amount, changed as soon as a message arrives; after a gain it can run ahead of
    // adrenalineShown until ChSkillAdrenalineShow copies it over.
    uint32_t adrenaline;
    uint32_t adrenalineShown;
    uint32_t rechargeEnd; // TimeGetMs tick; 0 ready; CHAR_SKILL_RECHARGE_DISABLED
    uint32_t skill;       // 0 empty
    uint32_t copy;
};

// Adds and releases for the same skill and copy are counted; the entry leaves the array, and the
// UI is told, only when the count falls back to 0.
struct ChSkillPending {
    // Skill 3, copy 2 gives 3 x 65,536 + 2 = 196,610. With the copy below 65,536 the keys order by
    // skill first and then by copy, which the sorted search depends on.
    uint32_t key; // skill x 65,536 + copy
    uint32_t refCount;
};

// Bars are moved with memmove and copied by plain assignment, so a copy shares the pending pointer
// with its source. The element in the state's array is the one whose pending gets freed.
struct ChSkillBar {
    uint32_t agent;
    ChSkillHotKey hotKey[CHAR_SKILL_HOTKEYS];
    // Bit k belongs to hot key k.
    uint32_t disabledMask;
    TArray<ChSkillPending>* pending; // owned; a pointer keeps the bar a plain sorted element
    uint32_t activeHotKey;           // CHAR_SKILL_HOTKEYS when none
};

// A known skill without an entry here counts as one copy; see ChSkillCopiesOf.
struct ChSkillCopies {
    uint32_t skill;
    uint32_t copies;
};

// Sorted arrays stay sorted because each insert uses the index that a failed FindSorted returned.
// Other ways of adding elements would break the lookups.
struct ChCliSkillState {
    TArray<ChSkillBar> bars;          // sorted by agent id
    TBitArray known;                  // bit = skill id
    TArray<ChSkillCopies> copies;     // sorted by skill id; skills of more than one copy
    TBitArray bits2;                  // replaced whole by 211
    TArray<uint32_t> adrenalineQueue; // agents whose gained adrenaline waits to show
};

namespace {

constexpr uint32_t CH_SKILL_EFFECT_NONE = CONST_EFFECTS;
// Taken from the true and the shown value separately, each stopping at 0.
constexpr uint32_t CH_SKILL_SPEND_LOSS = 25; // adrenaline the other hot keys lose when one spends
constexpr float CH_SKILL_GAIN_SHOWN = 25.0f;
// Why: ticks are compared by signed difference, so no recharge may lie further ahead than that reaches.
constexpr uint32_t CH_SKILL_RECHARGE_MS_MAX = 0x7FFFFFFE;

// Null while there is no character context.
ChCliSkillState* ChSkillGetState() {
    CharCliContext* context = CharCliGetContext();
    return context ? context->skillState : nullptr;
}

// The result points into the bars array, so it must not be held across an insert or a removal of a
// bar, which can shift or move the elements.
ChSkillBar* ChSkillBarFind(uint32_t agent) {
    ChCliSkillState* state = ChSkillGetState();
    return state ? state->bars.FindSorted(agent, nullptr) : nullptr;
}

// The bar a query of the windows reads: agent 0 only names one while synthetic skill queries are on.
const ChSkillBar* ChSkillBarQuery(uint32_t agent) {
    ASSERT(agent || (CharCliGetContext()->clientFlags & CHAR_CLIENT_FLAG_SYNTH));
    return ChSkillBarFind(agent);
}

// The hot key holding skill and copy; null when none does.
ChSkillHotKey* ChSkillHotKeyFind(ChSkillBar* bar, uint32_t skill, uint32_t copy, unsigned* index = nullptr) {
    // The lowest matching hot key wins. On a miss the caller's index is left unwritten, so it may
    // be read only after a non-null result.
    for (unsigned k = 0; k < CHAR_SKILL_HOTKEYS; ++k)
        if (bar->hotKey[k].skill == skill && bar->hotKey[k].copy == copy) {
            if (index) *index = k;
            return &bar->hotKey[k];
        }
    return nullptr;
}

// The table's entry of a skill the server names; null (nothing to read) for 0 and past the table.
const ConstSkillData* ChSkillData(uint32_t skill) {
    return skill && skill < SKILLS ? ConstSkillGetData(skill) : nullptr;
}

// For ids that arrive in server messages: a bad one is logged and the message dropped, where the
// queries assert on the caller's mistakes instead.
bool ChSkillIdValid(const char* operation, uint32_t skill) {
    if (skill && skill < SKILLS) return true;
    LogMsg(LOG_ERROR, "%s: skill %u is not in the skill table; ignored", operation, skill);
    return false;
}

bool ChSkillHotKeyValid(const char* operation, uint32_t agent, uint32_t hotKey) {
    if (hotKey < CHAR_SKILL_HOTKEYS) return true;
    LogMsg(LOG_ERROR, "%s (agent %u): hot key %u past the bar of %u; ignored", operation, agent, hotKey,
           CHAR_SKILL_HOTKEYS);
    return false;
}

bool ChSkillInGameMap() {
    return CharCliModMissionGetMap() == MISSION_MAP_GAME;
}

// The model files of the skill's effects, loaded ahead of its first use.
void ChSkillPreload(uint32_t skill) {
    // A skill of 0, as an emptied hot key has, ends here with nothing loaded.
    const ConstSkillData* data = ChSkillData(skill);
    if (!data) return;
    for (uint32_t effect : data->effects) {
        // Unused effect slots hold a value at or past the effect table's size, so this both skips
        // them and keeps the lookup below inside the table.
        if (effect >= CH_SKILL_EFFECT_NONE) continue;
        const uint32_t file = ConstEffectGetData(effect)->fileId;
        if (!file) continue;
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(file, path);
        ModelPreload(path);
    }
}

void ChSkillBroadcastBar(uint32_t agent) {
    const CharUiWords record = {{agent}};
    CharCliBroadcast(CHAR_UI_SKILL_BAR, &record);
}

// The record is the agent alone; the amounts have to be read back through
// CharCliSkillBarGetAdrenaline, so they must be stored before this is called.
void ChSkillBroadcastAdrenaline(uint32_t agent) {
    CharCliBroadcast(CHAR_UI_SKILL_ADRENALINE, &agent);
}

// The fourth word stays 0 for messages that carry three, such as CHAR_UI_SKILL_DISABLED.
void ChSkillBroadcastWords(unsigned msgId, uint32_t a, uint32_t b, uint32_t c, uint32_t d = 0) {
    const CharUiSkillWords record = {{a, b, c, d}};
    CharCliBroadcast(msgId, &record);
}

void ChSkillBroadcastCopy(unsigned msgId, uint32_t skill, uint32_t copy, int32_t value) {
    const CharUiSkillCopy record = {skill, copy, value};
    CharCliBroadcast(msgId, &record);
}

// A recharge end duration ms from now, never one of the two reserved values.
uint32_t ChSkillRechargeEnd(uint32_t ms) {
    // The sum may wrap, which the signed comparison in CharCliSkillBarGetRecharge allows for. It
    // takes a loop to leave the reserved values because they are neighbours: tick 0xFFFFFFF0 plus
    // 15 ms gives 0xFFFFFFFF, the next step gives 0, and the one after that 1, which is returned.
    uint32_t end = TimeGetMs() + ms;
    while (end == 0 || end == CHAR_SKILL_RECHARGE_DISABLED) ++end;
    return end;
}

// The array was built by placement new in MEM_ALLOC memory, so it is destroyed by hand and then
// freed. The null check and the reset to null make a repeated call harmless.
void ChSkillBarFree(ChSkillBar* bar) {
    if (!bar->pending) return;
    bar->pending->~TArray<ChSkillPending>();
    MemFree(bar->pending);
    bar->pending = nullptr;
}

void ChSkillBarsClear(TArray<ChSkillBar>* bars) {
    // A bar has no destructor, so clearing the array first would lose the only pointers to the
    // pending arrays.
    for (unsigned i = 0; i < bars->Count(); ++i) ChSkillBarFree(&(*bars)[i]);
    bars->Clear();
}

// The new bar has empty hot keys, nothing disabled, nothing active and an empty pending array, so
// code that finds a bar can use pending without a null check.
ChSkillBar* ChSkillBarInsert(ChCliSkillState* state, uint32_t agent) {
    unsigned index;
    ChSkillBar bar = {};
    bar.agent = agent;
    bar.activeHotKey = CHAR_SKILL_HOTKEYS;
    bar.pending = new (MEM_ALLOC(sizeof(TArray<ChSkillPending>))) TArray<ChSkillPending>();
    // The same search supplies the position that keeps the bars sorted. An agent that already has
    // a bar trips the assert.
    ASSERT(!state->bars.FindSorted(agent, &index));
    state->bars.Insert(bar, index);
    // Indexed again after the insert, since the local bar is only the source of the copy in the
    // array.
    return &state->bars[index];
}

// Having no entry is normal for a skill of one copy, so a miss is no error.
void ChSkillCopiesRemove(ChCliSkillState* state, uint32_t skill) {
    unsigned index;
    if (!state->copies.FindSorted(skill, &index)) return;
    ChSkillCopies* data = state->copies.Ptr();
    // Closes the gap: with 5 entries and index 1, the 3 entries behind it move down by one, and
    // the trim then drops the duplicate left at the end.
    memmove(data + index, data + index + 1, (state->copies.Count() - index - 1) * sizeof(ChSkillCopies));
    state->copies.Trim(state->copies.Count() - 1);
}

// Replaces the stored count or inserts a new entry; it leaves the known bit to the caller.
void ChSkillCopiesSet(ChCliSkillState* state, uint32_t skill, uint32_t copies) {
    unsigned index;
    if (ChSkillCopies* entry = state->copies.FindSorted(skill, &index))
        entry->copies = copies;
    else
        state->copies.Insert({skill, copies}, index);
}

// The known bit decides first, so an entry left over for a skill that is no longer known still
// reads as 0 copies.
uint32_t ChSkillCopiesOf(const ChCliSkillState* state, uint32_t skill) {
    if (!state->known.IsSet(skill)) return 0;
    const ChSkillCopies* entry = state->copies.FindSorted(skill, nullptr);
    return entry ? entry->copies : 1;
}

bool ChSkillCopiesValid(const char* operation, uint32_t skill, uint32_t copies) {
    // The largest count let through is 65,535, whose highest copy index is 65,534 and so fits the
    // low half of a pending key.
    if (copies < CHAR_SKILL_COPIES_MAX) return true;
    LogMsg(LOG_ERROR, "%s (skill %u): %u copies, the limit is %u; ignored", operation, skill, copies,
           CHAR_SKILL_COPIES_MAX - 1);
    return false;
}

// The deferred half of an adrenaline gain: the first bar of the queue shows what it holds.
void ChSkillAdrenalineShow() {
    ChCliSkillState* state = ChSkillGetState();
    // Why: the deferral outlives a cleared context, whose queue went with it.
    if (!state || !state->adrenalineQueue.Count()) return;
    // Each deferral handles one queued agent, oldest first, to match the single entry that a gain
    // adds.
    const uint32_t agent = state->adrenalineQueue[0];
    uint32_t* queue = state->adrenalineQueue.Ptr();
    // Taken off the queue before the bar is looked up, so an agent whose bar has gone still uses
    // up its entry and the later ones stay in step with their deferrals.
    memmove(queue, queue + 1, (state->adrenalineQueue.Count() - 1) * sizeof(uint32_t));
    state->adrenalineQueue.Trim(state->adrenalineQueue.Count() - 1);
    ChSkillBar* bar = ChSkillBarFind(agent);
    // CharCliSkillRemoveAgent leaves the queue alone, so a queued agent may have no bar by now.
    if (!bar) return;
    // Copies what the hot keys hold now, not what they held at the gain. If gains of 10 and 15 are
    // both queued on an empty hot key, the first run already shows 25 and the second shows 25
    // again; after a clear it shows 0.
    for (ChSkillHotKey& key : bar->hotKey) key.adrenalineShown = key.adrenaline;
    ChSkillBroadcastAdrenaline(agent);
}

// Both adrenaline values of the hot key to 0; the UI told with reportAgent when the shown one changes.
void ChSkillAdrenalineZero(ChSkillHotKey* key, uint32_t reportAgent) {
    // Has to be read before the line below overwrites it.
    const bool shown = key->adrenalineShown != 0;
    key->adrenaline = key->adrenalineShown = 0;
    if (shown) ChSkillBroadcastAdrenaline(reportAgent);
}

} // namespace

// ---- Life

ChCliSkillState* ChCliSkillCreate() {
    return new (MEM_ALLOC(sizeof(ChCliSkillState))) ChCliSkillState();
}

void ChCliSkillReset(ChCliSkillState* state) {
    // The bars go through the helper because they own their pending arrays; the other members need
    // no more than a clear. A deferred adrenaline show that runs later finds an empty queue and
    // returns.
    ChSkillBarsClear(&state->bars);
    state->known.Clear();
    state->copies.Clear();
    state->bits2.Clear();
    state->adrenalineQueue.Clear();
}

void ChCliSkillDestroy(ChCliSkillState* state) {
    if (!state) return;
    // Must come before the destructor, which does not know about the pending arrays that the bars
    // point to.
    ChSkillBarsClear(&state->bars);
    state->~ChCliSkillState();
    MemFree(state);
}

// ---- Queries

uint32_t CharCliSkillBarGetAdrenaline(uint32_t agent, uint32_t hotKey) {
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    const ChSkillBar* bar = ChSkillBarQuery(agent);
    // The shown value, so a window does not see a gain before its deferred show has run.
    return bar ? bar->hotKey[hotKey].adrenalineShown : 0;
}

bool CharCliSkillBarIsDisabled(uint32_t agent, uint32_t hotKey) {
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    const ChSkillBar* bar = ChSkillBarQuery(agent);
    return bar && (bar->disabledMask >> hotKey & 1);
}

bool CharCliSkillBarIsPending(uint32_t agent, uint32_t hotKey) {
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    const ChSkillBar* bar = ChSkillBarQuery(agent);
    if (!bar) return false;
    const ChSkillHotKey& key = bar->hotKey[hotKey];
    // Pending is looked up by what the hot key holds, not by its position, so the mark follows a
    // skill that is moved to another hot key.
    return bar->pending->FindSorted(key.skill * 65536 + key.copy, nullptr) != nullptr;
}

bool CharCliSkillBarIsActive(uint32_t agent, uint32_t hotKey) {
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    const ChSkillBar* bar = ChSkillBarQuery(agent);
    // With nothing active the field equals CHAR_SKILL_HOTKEYS, which no valid hotKey can match.
    return bar && bar->activeHotKey == hotKey;
}

uint32_t CharCliSkillBarGetRecharge(uint32_t agent, uint32_t hotKey) {
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    const ChSkillBar* bar = ChSkillBarQuery(agent);
    if (!bar) return 0;
    const uint32_t end = bar->hotKey[hotKey].rechargeEnd;
    if (!end) return 0;
    if (end == CHAR_SKILL_RECHARGE_DISABLED) return CHAR_SKILL_REMAINING_DISABLED;
    // The signed difference survives the tick counter's wrap: an end of 5 seen at tick 0xFFFFFFFB
    // leaves 10 ms. An end already passed gives 0 or less and is reported as 1, since 0 is kept
    // for a recharge that CharCliSkillRechargeDone has closed.
    const int32_t left = (int32_t)(end - TimeGetMs());
    return left > 0 ? (uint32_t)left : 1;
}

void CharCliSkillBarGetSkill(uint32_t agent, uint32_t hotKey, uint32_t* skill, uint32_t* copy) {
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    const ChSkillBar* bar = ChSkillBarQuery(agent);
    *skill = bar ? bar->hotKey[hotKey].skill : 0;
    *copy = bar ? bar->hotKey[hotKey].copy : 0;
}

bool CharCliSkillEnumKnown(unsigned* bit, uint32_t* skill, uint32_t* copies) {
    ASSERT(skill);
    ASSERT(copies);
    const ChCliSkillState* state = ChSkillGetState();
    // Why: the server's bit words may reach past the skill table; the windows index it with what this gives.
    const unsigned bits = std::min(state->known.Count() * 32, SKILLS);
    // The position moves past a hit before returning, so the next call resumes behind it. At the
    // end it rests at the limit and further calls keep returning false.
    for (; *bit < bits; ++*bit)
        if (state->known.IsSet(*bit)) {
            *skill = *bit;
            *copies = ChSkillCopiesOf(state, *bit);
            ++*bit;
            return true;
        }
    return false;
}

uint32_t CharCliSkillGetCopies(uint32_t skill) {
    return ChSkillCopiesOf(ChSkillGetState(), skill);
}

bool CharCliSkillFindNext(uint32_t chapter, uint32_t profession, uint32_t* iterator, uint32_t* id) {
    ASSERT(iterator);
    ASSERT(id);
    // Why: from an iterator at or past the last skill there is nothing left (and iterator + 1 may wrap to 0).
    if (*iterator >= SKILLS - 1) return false;
    // The search begins behind the iterator, so starting at 0 leaves out skill 0, the empty hot
    // key's value.
    for (uint32_t skill = *iterator + 1; skill < SKILLS; ++skill) {
        const ConstSkillData* data = ConstSkillGetData(skill);
        if (data->chapter != chapter || data->profession != profession) continue;
        *iterator = skill;
        *id = skill;
        return true;
    }
    return false;
}

uint32_t CharCliSkillBarGetHotKeySkill(uint32_t agent, uint32_t hotKey, uint32_t* skill, uint32_t* copy) {
    CharCliSkillBarGetSkill(agent, hotKey, skill, copy);
    // The second lookup tells an empty hot key from a missing bar, as both give skill 0 in the
    // outs.
    return ChSkillBarFind(agent) ? 1 : 0;
}

const TBitArray* CharCliGetUnlockBits(const TBitArray** out) {
    *out = &ChSkillGetState()->known;
    return *out;
}

uint32_t CharCliSkillTestUnlock(uint32_t bit) {
    return ChSkillGetState()->known.IsSet(bit);
}

// ---- The player's edits

void CharCliSkillBarUse(uint32_t agent, uint32_t hotKey, uint32_t target) {
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    const ChSkillBar* bar = ChSkillBarFind(agent);
    if (!bar || !ChSkillInGameMap()) return;
    // The server is given the skill and copy rather than the hot key. Nothing changes locally
    // here; the effects on the bar arrive through the receivers.
    CharMsgSendSkillBarUse(agent, bar->hotKey[hotKey].skill, bar->hotKey[hotKey].copy, target);
}

void CharCliSkillBarCancel(uint32_t agent, uint32_t hotKey) {
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    const ChSkillBar* bar = ChSkillBarFind(agent);
    if (!bar || !ChSkillInGameMap()) return;
    CharMsgSendSkillBarCancel(agent, bar->hotKey[hotKey].skill, bar->hotKey[hotKey].copy);
}

namespace {

// The player may rearrange a bar in an outpost, or anywhere while synthetic skill queries are on.
bool ChSkillMayEdit() {
    // Either condition is enough. The edits below check this before they send or change anything,
    // so a refused edit leaves the bar as it was.
    return CharCliModMissionGetMap() == MISSION_MAP_OUTPOST ||
           (CharCliGetContext()->clientFlags & CHAR_CLIENT_FLAG_SYNTH);
}

} // namespace

void CharCliSkillBarSet(uint32_t agent, uint32_t hotKey, uint32_t skill, uint32_t copy) {
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    ChSkillBar* bar = ChSkillBarFind(agent);
    if (!bar || !ChSkillMayEdit()) return;
    CharMsgSendSkillBarSet(agent, hotKey, skill, copy);
    // The values follow the field order of ChSkillHotKey: both adrenaline amounts and the recharge
    // end start at 0, then skill and copy. Reordering the struct would silently misplace them.
    bar->hotKey[hotKey] = {0, 0, 0, skill, copy};
    bar->disabledMask &= ~(1u << hotKey);
    ChSkillBroadcastBar(agent);
}

void CharCliSkillBarSetAll(uint32_t agent, unsigned count, const uint32_t* skills) {
    ASSERT(count <= CHAR_SKILL_HOTKEYS);
    ChSkillBar* bar = ChSkillBarFind(agent);
    if (!bar || !ChSkillMayEdit()) return;
    CharMsgSendSkillBarLoad(agent, count, skills);
    // Runs over the whole bar, not just count, so hot keys past the end of the list are emptied.
    for (unsigned k = 0; k < CHAR_SKILL_HOTKEYS; ++k) {
        bar->hotKey[k] = {};
        if (k >= count) continue;
        uint32_t copy = 0;
        // The copy is the number of earlier hot keys with the same skill: the list 7, 9, 7, 7 gets
        // copies 0, 0, 1, 2.
        for (unsigned earlier = 0; earlier < k; ++earlier) copy += skills[earlier] == skills[k];
        bar->hotKey[k].skill = skills[k];
        bar->hotKey[k].copy = copy;
    }
    bar->disabledMask = 0;
    ChSkillBroadcastBar(agent);
}

void CharCliSkillBarSwap(uint32_t agent, uint32_t hotKey1, uint32_t hotKey2) {
    ASSERT(hotKey1 < CHAR_SKILL_HOTKEYS);
    ASSERT(hotKey2 < CHAR_SKILL_HOTKEYS);
    ChSkillBar* bar = ChSkillBarFind(agent);
    if (!bar || !ChSkillMayEdit()) return;
    ChSkillHotKey& a = bar->hotKey[hotKey1];
    ChSkillHotKey& b = bar->hotKey[hotKey2];
    // The message depends on which side is occupied and names the skills as they stood, so it has
    // to go out before the exchange below.
    if (a.skill && b.skill)
        CharMsgSendSkillBarSwap(agent, a.skill, a.copy, b.skill, b.copy);
    else if (a.skill)
        CharMsgSendSkillBarMove(agent, a.skill, a.copy, hotKey2);
    else if (b.skill)
        CharMsgSendSkillBarMove(agent, b.skill, b.copy, hotKey1);
    // The whole hot key is exchanged, so adrenaline and recharge travel with the skill.
    const ChSkillHotKey held = a;
    a = b;
    b = held;
    // Both bits are read before either is cleared. For hot keys 1 and 3 with mask 0010 in binary,
    // the bits are 1 and 0; clearing gives 0000 and writing them crosswise gives 1000.
    const uint32_t bit1 = bar->disabledMask >> hotKey1 & 1, bit2 = bar->disabledMask >> hotKey2 & 1;
    bar->disabledMask &= ~((1u << hotKey1) | (1u << hotKey2));
    bar->disabledMask |= bit1 << hotKey2 | bit2 << hotKey1;
    ChSkillBroadcastBar(agent);
}

// ---- Receivers: the bar

void CharCliSkillBarSetDisabled(uint32_t agent, uint32_t hotKey, uint32_t disabled) {
    // The check also keeps the shift below within the bar's bits.
    if (!ChSkillHotKeyValid("CharCliSkillBarSetDisabled", agent, hotKey)) return;
    ChSkillBar* bar = ChSkillBarFind(agent);
    if (!bar) return;
    if (disabled)
        bar->disabledMask |= 1u << hotKey;
    else
        bar->disabledMask &= ~(1u << hotKey);
    // Sent even if the state was already the same, and with any nonzero input reported as 1.
    ChSkillBroadcastWords(CHAR_UI_SKILL_DISABLED, agent, hotKey, disabled ? 1 : 0);
}

void CharCliSkillBarSetDisabledMask(uint32_t agent, uint32_t mask) {
    ChSkillBar* bar = ChSkillBarFind(agent);
    if (!bar) return;
    // Set bits mark the hot keys that differ. Going from 0110 to 0011 in binary gives 0101, so hot
    // key 0 is reported disabled, hot key 2 enabled, and hot key 1 is not mentioned.
    const uint32_t changed = bar->disabledMask ^ mask;
    // Stored before the messages go out, so a listener that queries the bar sees the whole new
    // mask.
    bar->disabledMask = mask;
    for (unsigned k = 0; k < CHAR_SKILL_HOTKEYS; ++k)
        if (changed >> k & 1) ChSkillBroadcastWords(CHAR_UI_SKILL_DISABLED, agent, k, mask >> k & 1);
}

void CharCliSkillBarActivate(uint32_t agent, uint32_t skill, uint32_t copy) {
    ChSkillBar* bar = ChSkillBarFind(agent);
    unsigned index;
    // A skill that is not on the bar leaves the present one active, and activating the active one
    // again sends nothing.
    if (!bar || !ChSkillHotKeyFind(bar, skill, copy, &index) || bar->activeHotKey == index) return;
    // At most one hot key is active, so the earlier one is reported off before the new one is
    // reported on.
    if (bar->activeHotKey < CHAR_SKILL_HOTKEYS) {
        const ChSkillHotKey& previous = bar->hotKey[bar->activeHotKey];
        ChSkillBroadcastWords(CHAR_UI_SKILL_ACTIVE, agent, previous.skill, previous.copy, 0);
    }
    bar->activeHotKey = index;
    ChSkillBroadcastWords(CHAR_UI_SKILL_ACTIVE, agent, skill, copy, 1);
}

void CharCliSkillBarActivateEnd(uint32_t agent) {
    ChSkillBar* bar = ChSkillBarFind(agent);
    if (!bar || bar->activeHotKey >= CHAR_SKILL_HOTKEYS) return;
    // Taken before the index is reset, because the message still needs the skill and copy that
    // were active.
    const ChSkillHotKey& key = bar->hotKey[bar->activeHotKey];
    bar->activeHotKey = CHAR_SKILL_HOTKEYS;
    ChSkillBroadcastWords(CHAR_UI_SKILL_ACTIVE, agent, key.skill, key.copy, 0);
}

void CharCliSkillBarAdrenalineGain(uint32_t agent, uint32_t amount) {
    ChSkillBar* bar = ChSkillBarFind(agent);
    if (!bar) return;
    bool changed = false;
    for (ChSkillHotKey& key : bar->hotKey) {
        const ConstSkillData* data = ChSkillData(key.skill);
        // Any nonzero recharge end blocks the gain, including the disabled value, and so does a
        // skill without an adrenaline cost in the table.
        if (key.rechargeEnd || !data || !data->adrenaline) continue;
        // Added in 64 bits so that a huge amount cannot wrap past the cap. With a cost of 100, a
        // hot key at 90 that gains 25 reaches 115 and is held at 100.
        const uint64_t gained = (uint64_t)key.adrenaline + amount;
        const uint32_t value = gained < data->adrenaline ? (uint32_t)gained : data->adrenaline;
        changed |= value != key.adrenaline;
        key.adrenaline = value;
    }
    // When every eligible hot key is already full there is nothing to announce or defer.
    if (!changed) return;
    // The gain message goes out at once with the fixed CH_SKILL_GAIN_SHOWN, not with the amount
    // received.
    const CharUiSkillGain record = {agent, CH_SKILL_GAIN_SHOWN};
    CharCliBroadcast(CHAR_UI_SKILL_ADRENALINE_GAIN, &record);
    // Queued before the deferral is registered, because a show that finds the queue empty returns
    // without doing anything.
    ChSkillGetState()->adrenalineQueue.Add(agent);
    AvCharDefer(ChSkillAdrenalineShow);
}

void CharCliSkillBarAdrenalineClear(uint32_t agent) {
    ChSkillBar* bar = ChSkillBarFind(agent);
    if (!bar) return;
    // Queue entries may stay: a later show copies the zeros, or whatever has been gained since.
    for (ChSkillHotKey& key : bar->hotKey) key.adrenaline = key.adrenalineShown = 0;
    ChSkillBroadcastAdrenaline(agent);
}

void CharCliSkillBarAdrenalineSet(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t value) {
    // Skill 0 is refused up front because the lookup below would match it against an empty hot
    // key.
    if (!skill) {
        LogMsg(LOG_ERROR, "CharCliSkillBarAdrenalineSet (agent %u, copy %u, value %u): skill 0; ignored",
               agent, copy, value);
        return;
    }
    ChSkillBar* bar = ChSkillBarFind(agent);
    ChSkillHotKey* key = bar ? ChSkillHotKeyFind(bar, skill, copy) : nullptr;
    if (!key) return;
    // The value is stored as received, without the cap that a gain applies, and is shown at once
    // instead of being deferred.
    key->adrenaline = key->adrenalineShown = value;
    ChSkillBroadcastAdrenaline(agent);
}

void CharCliSkillBarAdrenalineSpend(uint32_t agent, uint32_t skill, uint32_t copy) {
    ChSkillBar* bar = ChSkillBarFind(agent);
    ChSkillHotKey* spent = bar ? ChSkillHotKeyFind(bar, skill, copy) : nullptr;
    if (!spent) return;
    for (ChSkillHotKey& key : bar->hotKey) {
        // Compared by address, so another copy of the same skill elsewhere on the bar takes the
        // loss instead of being emptied.
        if (&key == spent) {
            key.adrenaline = key.adrenalineShown = 0;
        } else if (key.skill) {
            // The two values may differ while a gain waits to be shown, so each is reduced on its
            // own: 60 held and 30 shown become 35 and 5, while 20 becomes 0 rather than wrapping.
            key.adrenaline = key.adrenaline > CH_SKILL_SPEND_LOSS ? key.adrenaline - CH_SKILL_SPEND_LOSS : 0;
            key.adrenalineShown =
                key.adrenalineShown > CH_SKILL_SPEND_LOSS ? key.adrenalineShown - CH_SKILL_SPEND_LOSS : 0;
        }
    }
    ChSkillBroadcastAdrenaline(agent);
}

void CharCliSkillBarSetHotKey(uint32_t agent, uint32_t hotKey, uint32_t skill, uint32_t copy) {
    if (!ChSkillHotKeyValid("CharCliSkillBarSetHotKey", agent, hotKey)) return;
    ChSkillBar* bar = ChSkillBarFind(agent);
    if (!bar) return;
    bar->hotKey[hotKey] = {0, 0, 0, skill, copy};
    // Models are loaded ahead only in a game map; elsewhere the hot key changes without it.
    if (ChSkillInGameMap()) ChSkillPreload(skill);
    ChSkillBroadcastBar(agent);
}

void CharCliSkillBarLoad(uint32_t agent, unsigned count, const uint32_t* skills, const uint32_t* copies,
                         uint32_t reset) {
    ChCliSkillState* state = ChSkillGetState();
    ChSkillBar* bar = state->bars.FindSorted(agent, nullptr);
    // Only a load with reset may create a bar; without it, an unknown agent is ignored.
    if (!bar && !reset) return;
    // Stays empty for a new bar and for a reset, so in those cases no old recharge or adrenaline
    // is carried over.
    ChSkillBar old = {};
    if (!bar)
        bar = ChSkillBarInsert(state, agent);
    else if (!reset)
        old = *bar;
    // The pending array is left as it is; its entries are keyed by skill and copy and stay valid
    // when the hot keys change.
    bar->activeHotKey = CHAR_SKILL_HOTKEYS;
    bar->disabledMask = 0;
    const bool preload = ChSkillInGameMap();
    for (unsigned k = 0; k < CHAR_SKILL_HOTKEYS; ++k) {
        bar->hotKey[k] = {};
        // Hot keys past count stay empty, and a count above the bar's size is cut off by the loop.
        // The copy in old is what makes reordering work: when A, B becomes B, A, the first write
        // overwrites A, which is then still found in old.
        if (k >= count) continue;
        // Why: a reordered bar keeps each skill's recharge and adrenaline with the skill, not the hot key.
        const ChSkillHotKey* kept = reset ? nullptr : ChSkillHotKeyFind(&old, skills[k], copies[k]);
        bar->hotKey[k] = kept ? *kept : ChSkillHotKey{0, 0, 0, skills[k], copies[k]};
        if (preload) ChSkillPreload(skills[k]);
    }
    ChSkillBroadcastBar(agent);
}

// ---- Receivers: the known skills

void CharCliSkillSetBits2(unsigned count, const uint32_t* words) {
    // Why: the fields are 32-bit words, as 219's are; taking the count as bytes would drop three quarters.
    ChSkillGetState()->bits2.SetBytes(words, count * 4);
}

const TBitArray* CharCliSkillGetBits2() {
    return &ChSkillGetState()->bits2;
}

void CharCliSkillSetKnown(unsigned count, const uint32_t* words) {
    // The copies array is not touched, so a skill that stays known keeps its count.
    ChSkillGetState()->known.SetBytes(words, count * 4);
    CharCliBroadcast(CHAR_UI_SKILL_KNOWN_BITS, nullptr);
}

void CharCliSkillCopyTransfer(uint32_t targetSkill, uint32_t sourceSkill, uint32_t sourceCopy) {
    static const char* const OP = "CharCliSkillCopyTransfer";
    if (!ChSkillIdValid(OP, targetSkill) || !ChSkillIdValid(OP, sourceSkill)) return;
    ChCliSkillState* state = ChSkillGetState();
    // This is 0 for a source that is not known, so the range check on sourceCopy below rejects
    // that case too.
    const uint32_t copies = ChSkillCopiesOf(state, sourceSkill);
    if (targetSkill == sourceSkill || state->copies.FindSorted(targetSkill, nullptr) ||
        sourceCopy >= copies) {
        LogMsg(LOG_ERROR,
               "%s (target %u, source %u, copy %u): the source has %u copies and the target %u; ignored", OP,
               targetSkill, sourceSkill, sourceCopy, copies, ChSkillCopiesOf(state, targetSkill));
        return;
    }
    state->known.SetBit(targetSkill);
    ChSkillBroadcastCopy(CHAR_UI_SKILL_KNOWN, targetSkill, 0, -1);
    // Giving away the last copy makes the source unknown; otherwise its count just drops by one.
    if (copies < 2) {
        ChSkillCopiesRemove(state, sourceSkill);
        state->known.ClearBit(sourceSkill);
    } else {
        ChSkillCopiesSet(state, sourceSkill, copies - 1);
    }
    ChSkillBroadcastCopy(CHAR_UI_SKILL_COPY_LOST, sourceSkill, sourceCopy, 0);
    // Only the controlled agent's bar is rewritten.
    const uint32_t agent = CharCliAgentGetControlled();
    if (ChSkillBar* bar = ChSkillBarFind(agent)) {
        for (ChSkillHotKey& key : bar->hotKey) {
            // Copies above the lost one move down so that the indexes stay without gaps. With 3
            // copies and copy 1 given away, copy 0 stays, copy 1 turns into the target's copy 0,
            // and copy 2 becomes copy 1.
            if (key.skill != sourceSkill) continue;
            if (key.copy == sourceCopy)
                key = {0, 0, 0, targetSkill, 0};
            else if (key.copy > sourceCopy)
                --key.copy;
        }
    }
    ChSkillPreload(targetSkill);
    ChSkillBroadcastBar(agent);
}

void CharCliSkillAddCopies(uint32_t skill, uint32_t copies) {
    static const char* const OP = "CharCliSkillAddCopies";
    if (!ChSkillIdValid(OP, skill) || !ChSkillCopiesValid(OP, skill, copies)) return;
    // Checked apart from the upper limit, since copies - 1 in the message below would wrap.
    if (!copies) {
        LogMsg(LOG_ERROR, "%s (skill %u): 0 copies; ignored", OP, skill);
        return;
    }
    ChCliSkillState* state = ChSkillGetState();
    state->known.SetBit(skill);
    // The count is the new total: it replaces the stored one and is not added to it.
    ChSkillCopiesSet(state, skill, copies);
    ChSkillBroadcastCopy(CHAR_UI_SKILL_KNOWN, skill, copies - 1, -1);
}

void CharCliSkillSetCopies(uint32_t skill, uint32_t copies) {
    static const char* const OP = "CharCliSkillSetCopies";
    if (!ChSkillIdValid(OP, skill) || !ChSkillCopiesValid(OP, skill, copies)) return;
    ChCliSkillState* state = ChSkillGetState();
    // A single copy is expressed by the known bit alone, so the entry is dropped for 0 and for 1.
    // This function sends no UI message in any case.
    if (copies <= 1) {
        ChSkillCopiesRemove(state, skill);
        if (copies)
            state->known.SetBit(skill);
        else
            state->known.ClearBit(skill);
        return;
    }
    state->known.SetBit(skill);
    ChSkillCopiesSet(state, skill, copies);
}

void CharCliSkillForget(uint32_t skill) {
    if (!ChSkillIdValid("CharCliSkillForget", skill)) return;
    ChCliSkillState* state = ChSkillGetState();
    // Read before the removal, as the loop at the end needs the number of copies.
    const ChSkillCopies* entry = state->copies.FindSorted(skill, nullptr);
    const uint32_t copies = entry ? entry->copies : 1;
    ChSkillCopiesRemove(state, skill);
    state->known.ClearBit(skill);
    // Counts down without letting the unsigned index go below 0: 3 copies send 2, 1, 0. The store
    // is already updated, so a listener that asks finds the skill unknown.
    for (uint32_t copy = copies; copy-- > 0;) ChSkillBroadcastCopy(CHAR_UI_SKILL_COPY_LOST, skill, copy, 0);
}

// ---- Receivers: pending skills and recharges

void CharCliSkillPendingRelease(uint32_t agent, uint32_t skill, uint32_t copy) {
    ChSkillBar* bar = ChSkillBarFind(agent);
    if (!bar) return;
    unsigned index;
    ChSkillPending* pending = bar->pending->FindSorted(skill * 65536 + copy, &index);
    if (!pending) {
        LogMsg(LOG_ERROR, "Pending skill %u copy %d not found", skill, (int)copy);
        return;
    }
    ASSERT(pending->refCount);
    // Other uses of the same skill and copy are still waiting, so it stays pending and the UI
    // hears nothing.
    if (--pending->refCount) return;
    ChSkillPending* data = bar->pending->Ptr();
    memmove(data + index, data + index + 1, (bar->pending->Count() - index - 1) * sizeof(ChSkillPending));
    bar->pending->Trim(bar->pending->Count() - 1);
    ChSkillBroadcastWords(CHAR_UI_SKILL_PENDING, agent, skill, copy, 0);
}

void CharCliSkillPendingAdd(uint32_t agent, uint32_t skill, uint32_t copy) {
    ChSkillBar* bar = ChSkillBarFind(agent);
    if (!bar) return;
    unsigned index;
    const uint32_t key = skill * 65536 + copy;
    if (ChSkillPending* pending = bar->pending->FindSorted(key, &index)) {
        // Already pending: only the count grows, and as many releases are needed before the UI
        // sees it end.
        ++pending->refCount;
        return;
    }
    // The index comes from the failed search above and keeps the keys sorted.
    bar->pending->Insert({key, 1}, index);
    ChSkillBroadcastWords(CHAR_UI_SKILL_PENDING, agent, skill, copy, 1);
}

void CharCliSkillRechargeStart(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t seconds) {
    ChSkillBar* bar = ChSkillBarFind(agent);
    ChSkillHotKey* key = bar ? ChSkillHotKeyFind(bar, skill, copy) : nullptr;
    if (!key) return;
    ChSkillAdrenalineZero(key, CharCliAgentGetControlled());
    // Multiplied in 64 bits: 5,000,000 seconds are 5,000,000,000 ms, more than 32 bits hold, and
    // are cut to CH_SKILL_RECHARGE_MS_MAX. The UI record still carries the seconds as received.
    const uint64_t ms = (uint64_t)seconds * 1000;
    key->rechargeEnd =
        seconds ? ChSkillRechargeEnd(ms < CH_SKILL_RECHARGE_MS_MAX ? (uint32_t)ms : CH_SKILL_RECHARGE_MS_MAX)
                : 0;
    const CharUiSkillRecharge record = {agent, skill, copy, (float)seconds, (float)seconds};
    CharCliBroadcast(CHAR_UI_SKILL_RECHARGE, &record);
}

void CharCliSkillRechargeDone(uint32_t agent, uint32_t skill, uint32_t copy) {
    ChSkillBar* bar = ChSkillBarFind(agent);
    ChSkillHotKey* key = bar ? ChSkillHotKeyFind(bar, skill, copy) : nullptr;
    // Without this the query would go on answering 1 after the end has passed. No message is sent.
    if (key) key->rechargeEnd = 0;
}

void CharCliSkillDisable(uint32_t agent, uint32_t skill, uint32_t copy) {
    ChSkillBar* bar = ChSkillBarFind(agent);
    ChSkillHotKey* key = bar ? ChSkillHotKeyFind(bar, skill, copy) : nullptr;
    if (!key) return;
    ChSkillAdrenalineZero(key, agent);
    // Being nonzero, this also keeps CharCliSkillBarAdrenalineGain from filling the hot key until
    // the recharge is set or done.
    key->rechargeEnd = CHAR_SKILL_RECHARGE_DISABLED;
    const CharUiSkillRecharge record = {agent, skill, copy, HUGE_VALF, HUGE_VALF};
    CharCliBroadcast(CHAR_UI_SKILL_RECHARGE, &record);
}

void CharCliSkillRechargeSet(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t value, float seconds) {
    ChSkillBar* bar = ChSkillBarFind(agent);
    ChSkillHotKey* key = bar ? ChSkillHotKeyFind(bar, skill, copy) : nullptr;
    if (!key) return;
    // Why: the seconds come from the server; rounding a negative or NaN count would assert.
    if (!(seconds >= 0)) {
        LogMsg(LOG_ERROR, "CharCliSkillRechargeSet (agent %u, skill %u, copy %u): %g seconds; ignored", agent,
               skill, copy, (double)seconds);
        return;
    }
    // The limit, as a float, rounds up to 2,147,483,648, and the largest float below that is
    // 2,147,483,520, so whatever reaches the rounding stays within the limit. An infinite time
    // takes the clamped branch, and exactly 0 means ready.
    const float ms = seconds * 1000;
    key->rechargeEnd = seconds == 0                            ? 0
                       : ms >= (float)CH_SKILL_RECHARGE_MS_MAX ? ChSkillRechargeEnd(CH_SKILL_RECHARGE_MS_MAX)
                                                               : ChSkillRechargeEnd(MathRoundUnsigned(ms));
    const CharUiSkillRecharge record = {agent, skill, copy, (float)value, seconds};
    CharCliBroadcast(CHAR_UI_SKILL_RECHARGE, &record);
}

void CharCliSkillRemoveAgent(uint32_t agent) {
    ChCliSkillState* state = ChSkillGetState();
    unsigned index;
    ChSkillBar* bar = state->bars.FindSorted(agent, &index);
    if (!bar) return;
    // Freed before the memmove, which overwrites this element and with it the only pointer to the
    // pending array.
    ChSkillBarFree(bar);
    ChSkillBar* data = state->bars.Ptr();
    memmove(data + index, data + index + 1, (state->bars.Count() - index - 1) * sizeof(ChSkillBar));
    state->bars.Trim(state->bars.Count() - 1);
}
