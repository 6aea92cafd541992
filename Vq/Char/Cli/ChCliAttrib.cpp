// ChCliAttrib.cpp: the attribute state.
#include "Vq/Char/Cli/ChCliAttrib.h"
#include "Vq/Char/Cli/ChCliMorale.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Vq/Char/CharData.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Char/Cli/ChCliBase.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Char/Cli/ChCliModules.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstSkill.h"

namespace {

// The values come as three columns of equal length, so 48 values describe 16 attributes.
constexpr unsigned CH_ATTR_SET_ALL_MAX = 48; // values of message 58
constexpr unsigned CH_ATTR_SET_MAX = 16;     // entries of each list of message 16
// Every bit is set, so for agents other than the controlled character no chapter below 32 is
// closed.
constexpr uint32_t CH_ATTR_ALL_CHAPTERS = 0xFFFFFFFF;

} // namespace

// The state's parts (of external linkage, as the state that holds them).

// A change made here that the server has not answered.
struct ChAttrMod {
    // Sent along with the request and repeated in the server's answer, which is how
    // ChCliAttribOnAnswer recognises the change.
    uint32_t sequence;
    uint32_t attribute;
    // Made as +1 or -1; ChAttrApply may cut a lowering.
    int32_t rank;
    // Negative for a raise, which spends points, and positive for a lowering, which gives them
    // back.
    int32_t points;
};

// One agent's attributes as shown to the player: the server's last values with the unanswered
// changes in mods already applied. When the server sends new values, the pending changes are
// either applied again on top or discarded, so the two must be kept in step by every function that
// writes here.
struct ChAttrAgent {
    uint32_t agent;
    // Indexed directly by attribute id. A record exists for each id, whether or not the id is in
    // list.
    ChCliAttribRecord attrib[CHAR_ATTRIBS];
    TArray<ChAttrMod> mods;    // in the order they were made
    TArray<uint32_t> freeSeqs; // numbers of answered changes, reused from the top
    uint32_t nextSeq;          // the next number never used
    TArray<uint32_t> list;     // the attributes the agent sees, ascending
    int32_t pointsAvail;       // never below 0
    int32_t total;
};

// The state is held by pointer, so inserting or erasing entries moves only the pairs. Records
// handed out by the queries keep their address until the agent itself is dropped.
struct ChAttrEntry {
    uint32_t agent;
    ChAttrAgent* data; // owned
};

struct ChAttrProfessions {
    uint32_t agent;
    uint32_t primary, secondary;
};

struct ChCliAttribState {
    TArray<ChAttrEntry> agents; // sorted by agent
};

namespace {

template <typename T> void ChAttrErase(TArray<T>* array, unsigned index) {
    // Shifts the later elements down by one instead of swapping in the last, because the callers
    // depend on order: the agents and the attribute list are sorted, and the changes are in the
    // order they were made. Erasing index 1 of 4, 7, 9 leaves 4, 9.
    for (unsigned i = index + 1; i < array->Count(); ++i) (*array)[i - 1] = (*array)[i];
    array->Trim(array->Count() - 1);
}

ChAttrAgent* ChAttrFind(const ChCliAttribState* state, uint32_t agent) {
    const ChAttrEntry* entry = state->agents.FindSorted(agent, nullptr);
    return entry ? entry->data : nullptr;
}

// The agent's state for a server message; logs the message at Error when there is none.
ChAttrAgent* ChAttrFindForServer(const ChCliAttribState* state, uint32_t agent, const char* operation) {
    ChAttrAgent* data = ChAttrFind(state, agent);
    if (!data) LogMsg(LOG_ERROR, "%s (agent %u): no attribute state, ignored", operation, agent);
    return data;
}

ChAttrProfessions ChAttrGetProfessions(const ChCliAttribState*, uint32_t agent) {
    // The professions are read anew on each call and not stored in the state, so after they change
    // ChCliAttribOnProfessions has to run to bring costs and list up to date.
    return {agent, CharCliProfessionGetPrimary(agent), CharCliProfessionGetSecondary(agent)};
}

bool ChAttrIsProfession(uint32_t profession) {
    return profession != 0 && profession < CHAR_PROFESSIONS;
}

// Whether the agent, by its professions, may hold and raise the attribute.
bool ChAttrAgentHasAttrib(const ChAttrProfessions& professions, uint32_t attribute) {
    const uint32_t profession = ConstAttribGetProfession(attribute);
    // Rejecting 0 first matters: an attribute without a profession would otherwise match an agent
    // whose primary or secondary is 0.
    if (!ChAttrIsProfession(profession)) return false;
    if (profession == professions.primary) return true;
    return profession == professions.secondary && !ConstAttribIsPrimary(attribute);
}

// The chapters whose professions count for the agent: the controlled character's are the mission's.
uint32_t ChAttrChapterMask(uint32_t agent) {
    const CharCliContext* context = CharCliGetContext();
    const bool controlled =
        context && context->playerControlledChar && context->playerControlledChar->m_agent == agent;
    return controlled ? CharCliModMissionGetChapterMask(CharCliPlayerTestFlag11()) : CH_ATTR_ALL_CHAPTERS;
}

bool ChAttrProfessionOpen(uint32_t profession, uint32_t chapterMask) {
    if (!ChAttrIsProfession(profession)) return false;
    const unsigned chapter = ConstCharGetProfessionChapter(profession);
    // Shifting a 32-bit value by 32 or more is undefined, hence the range test before the shift.
    // With mask 5 (bits 0 and 2) chapter 2 gives bit 4 and is open, while chapter 1 gives bit 2
    // and is closed.
    return chapter < 32 && (chapterMask & (1u << chapter));
}

void ChAttrSetCosts(const ChCliAttribState* state, const ChAttrAgent* data, ChCliAttribRecord* record) {
    // A rank above the table comes only from the server's ranks plus changes it has not answered yet.
    const int32_t rank = record->baseValue;
    // The cost is looked up for the highest table rank at most. If the server reports the maximum
    // while a raise is still pending, the rank here is one above it.
    record->rankCost =
        CharDataAttribGetRankCost(rank < (int32_t)CHAR_ATTRIB_RANK_MAX ? rank : CHAR_ATTRIB_RANK_MAX);
    const bool raisable = rank < (int32_t)CHAR_ATTRIB_RANK_MAX &&
                          ChAttrAgentHasAttrib(ChAttrGetProfessions(state, data->agent), record->attribId);
    // A next cost of -1 marks an attribute that cannot be raised, because it is at the maximum or
    // not open to the agent's professions. ChCliAttribIncrease refuses any cost of 0 or less.
    record->nextRankCost = raisable ? CharDataAttribGetNextRankCost(rank) : -1;
}

void ChAttrBroadcastRecord(const ChAttrAgent* data, uint32_t attribute) {
    const CharUiAttribRecord record = {data->agent, data->attrib[attribute]};
    CharCliBroadcast(CHAR_UI_ATTRIB_RECORD, &record);
}

void ChAttrBroadcastPoints(const ChAttrAgent* data) {
    const CharUiAttribValue record = {data->agent, data->pointsAvail};
    CharCliBroadcast(CHAR_UI_ATTRIB_POINTS, &record);
}

// The record with every value 0 but its id.
void ChAttrClearRecord(ChAttrAgent* data, uint32_t attribute) {
    // This leaves the next cost at 0, so the attribute cannot be raised until ChAttrSetCosts has
    // priced it.
    data->attrib[attribute] = {(int32_t)attribute, 0, 0, 0, 0};
}

// Puts the attribute into the list when missing; true when it was inserted.
bool ChAttrListInsert(ChAttrAgent* data, uint32_t attribute) {
    unsigned index;
    if (data->list.FindSorted(attribute, &index)) return false;
    // The failed search left the position where the id belongs, so the list stays ascending
    // without a sort.
    data->list.Insert(attribute, index);
    return true;
}

uint32_t ChAttrTakeSequence(ChAttrAgent* data) {
    // A number comes back only after its change has left mods, so two pending changes never share
    // one. If 0, 1 and 2 were given out and 0 and 1 were answered in that order, the next changes
    // get 1, then 0, then 3. The numbers therefore say nothing about age; the position in mods
    // does.
    if (const uint32_t* top = data->freeSeqs.Top()) {
        const uint32_t sequence = *top;
        data->freeSeqs.Trim(data->freeSeqs.Count() - 1);
        return sequence;
    }
    return data->nextSeq++;
}

// Applies the change, cutting (and keeping cut) a lowering below rank 0 or points below 0.
void ChAttrApply(ChAttrAgent* data, ChAttrMod* mod) {
    ChCliAttribRecord& record = data->attrib[mod->attribute];
    // The cut is written back into the change so that ChAttrUndo returns exactly what was taken.
    // With 3 points and a change of -5, the change becomes -3 and the points 0; undoing it gives 3
    // again, where the uncut change would give 5.
    if (mod->rank < 0 && record.baseValue + mod->rank < 0) mod->rank = -record.baseValue;
    if (mod->points < 0 && data->pointsAvail + mod->points < 0) mod->points = -data->pointsAvail;
    record.baseValue += mod->rank;
    // The shown value moves with the rank, so the difference between them stays: rank 9 with value
    // 11 becomes rank 10 with value 12.
    record.value += mod->rank;
    data->pointsAvail += mod->points;
    ASSERT(record.baseValue >= 0);
    ASSERT(data->pointsAvail >= 0);
    ChAttrBroadcastPoints(data);
}

int32_t ChAttrAtLeast0(int32_t value) {
    return value < 0 ? 0 : value;
}

void ChAttrUndo(ChAttrAgent* data, const ChAttrMod& mod) {
    ChCliAttribRecord& record = data->attrib[mod.attribute];
    record.baseValue = ChAttrAtLeast0(record.baseValue - mod.rank);
    record.value = ChAttrAtLeast0(record.value - mod.rank);
    // The floor is needed because the server's values may have replaced the ones the change was
    // applied to. With 2 points from the server and pending changes of +4 and -10, the points
    // stand at 0; undoing the +4 would give -4. Costs and the record's broadcast are left to the
    // caller.
    data->pointsAvail = ChAttrAtLeast0(data->pointsAvail - mod.points);
    ChAttrBroadcastPoints(data);
}

// Lists the attributes of profession the agent lacks (skipping primary-only ones for a secondary one).
void ChAttrAddProfession(const ChCliAttribState* state, ChAttrAgent* data, uint32_t profession,
                         bool secondary) {
    unsigned cursor = 0;
    // The enumeration ends when it returns an id outside the table.
    for (unsigned attribute; (attribute = ConstAttribEnumProfession(profession, &cursor)) < CHAR_ATTRIBS;) {
        if (secondary && ConstAttribIsPrimary(attribute)) continue;
        // An attribute already listed keeps its rank and is not broadcast again.
        if (!ChAttrListInsert(data, attribute)) continue;
        ChAttrClearRecord(data, attribute);
        ChAttrSetCosts(state, data, &data->attrib[attribute]);
        ChAttrBroadcastRecord(data, attribute);
    }
}

// The list follows the agent's professions and the open chapters; an attribute with a rank or value stays.
void ChAttrRefresh(const ChCliAttribState* state, ChAttrAgent* data) {
    const ChAttrProfessions professions = ChAttrGetProfessions(state, data->agent);
    const uint32_t chapterMask = ChAttrChapterMask(data->agent);
    // Runs from the end because ChAttrErase shifts later entries down; in this direction those
    // have been visited already and none is skipped.
    for (unsigned index = data->list.Count(); index-- > 0;) {
        const uint32_t attribute = data->list[index];
        const ChCliAttribRecord& record = data->attrib[attribute];
        if (record.baseValue || record.value) continue;
        if (ChAttrAgentHasAttrib(professions, attribute) &&
            ChAttrProfessionOpen(ConstAttribGetProfession(attribute), chapterMask))
            continue;
        ChAttrErase(&data->list, index);
        const CharUiAttribId removed = {data->agent, attribute};
        CharCliBroadcast(CHAR_UI_ATTRIB_REMOVED, &removed);
    }
    // Additions come after the removals. The primary profession brings its primary-only attributes
    // too, the secondary does not.
    if (ChAttrProfessionOpen(professions.primary, chapterMask))
        ChAttrAddProfession(state, data, professions.primary, false);
    if (ChAttrProfessionOpen(professions.secondary, chapterMask))
        ChAttrAddProfession(state, data, professions.secondary, true);
}

void ChAttrDropAgent(ChCliAttribState* state, uint32_t agent) {
    unsigned index;
    if (ChAttrEntry* entry = state->agents.FindSorted(agent, &index)) {
        // The data must be deleted first, as erasing the entry overwrites the pointer to it. An
        // unknown agent is no error here.
        delete entry->data;
        ChAttrErase(&state->agents, index);
    }
}

// Whether the server's attribute and rank fit the state; logs the operation at Error when not.
bool ChAttrServerRankValid(const char* operation, uint32_t agent, uint32_t attribute, uint32_t rank) {
    // The attribute becomes an index into attrib, so server handlers call this before they touch a
    // record.
    if (attribute < CHAR_ATTRIBS && rank <= CHAR_ATTRIB_RANK_MAX) return true;
    LogMsg(LOG_ERROR, "%s (agent %u): attribute %u rank %u ignored", operation, agent, attribute, rank);
    return false;
}

} // namespace

ChCliAttribState* ChCliAttribCreate() {
    return new ChCliAttribState();
}

void ChCliAttribReset(ChCliAttribState* state) {
    // The entries own their data, and clearing the array of plain pointers would not delete it.
    for (unsigned i = 0; i < state->agents.Count(); ++i) delete state->agents[i].data;
    state->agents.Clear();
}

void ChCliAttribDestroy(ChCliAttribState* state) {
    if (state) ChCliAttribReset(state);
    delete state;
}

// ---- The server's messages

void ChCliAttribOnAnswer(ChCliAttribState* state, uint32_t agent, uint32_t sequence) {
    ChAttrAgent* data = ChAttrFindForServer(state, agent, __func__);
    if (!data) return;
    // Out of order, the prediction stays until the server's values set the truth.
    if (!data->mods.Count() || data->mods[0].sequence != sequence) {
        LogMsg(LOG_ERROR, "%s (agent %u): sequence %u is not the oldest pending change, ignored", __func__,
               agent, sequence);
        return;
    }
    // A copy, because erasing the first element moves the next one into its place.
    const ChAttrMod mod = data->mods[0];
    ChAttrErase(&data->mods, 0);
    data->freeSeqs.Add(mod.sequence);
    // The answer takes the prediction back; the lasting values come in the set messages. A raise
    // from rank 3 shows 4, and the answer returns it to 3 until the server sets 4. If the server's
    // 4 comes first, the pending raise shows 5 and the answer brings it down to 4.
    ChAttrUndo(data, mod);
    // The costs follow the rank at once, so a raise before the server's values is priced right.
    ChAttrSetCosts(state, data, &data->attrib[mod.attribute]);
    ChAttrBroadcastRecord(data, mod.attribute);
}

void ChCliAttribOnCreate(ChCliAttribState* state, uint32_t agent, uint32_t points, uint32_t total) {
    unsigned index;
    if (state->agents.FindSorted(agent, &index)) {
        LogMsg(LOG_ERROR, "%s (agent %u): the agent has an attribute state already, ignored", __func__,
               agent);
        return;
    }
    ChAttrAgent* data = new ChAttrAgent();
    data->agent = agent;
    // Gives each record its id. The list stays empty until a set message or a profession change
    // fills it.
    for (unsigned attribute = 0; attribute < CHAR_ATTRIBS; ++attribute) ChAttrClearRecord(data, attribute);
    data->pointsAvail = (int32_t)points;
    data->total = (int32_t)total;
    // The index comes from the failed search above and keeps the agents sorted, which later
    // lookups rely on.
    state->agents.Insert({agent, data}, index);
}

void ChCliAttribOnSetPoints(ChCliAttribState* state, uint32_t agent, uint32_t points) {
    ChAttrAgent* data = ChAttrFindForServer(state, agent, __func__);
    if (!data) return;
    data->pointsAvail = (int32_t)points;
    // The server's number does not include the pending changes, so they are applied again, oldest
    // first. With 10 points and changes of -4 and +3 the result goes to 6 and then 9; with 2
    // points it goes to 0 and then 3. The stored changes are not altered.
    for (unsigned i = 0; i < data->mods.Count(); ++i) {
        const int32_t change = data->mods[i].points;
        data->pointsAvail =
            change < 0 ? ChAttrAtLeast0(data->pointsAvail + change) : data->pointsAvail + change;
    }
    ChAttrBroadcastPoints(data);
}

void ChCliAttribOnSetTotal(ChCliAttribState* state, uint32_t agent, uint32_t total) {
    ChAttrAgent* data = ChAttrFindForServer(state, agent, __func__);
    if (!data) return;
    data->total = (int32_t)total;
    const CharUiAttribValue record = {agent, data->total};
    CharCliBroadcast(CHAR_UI_ATTRIB_TOTAL, &record);
}

void ChCliAttribOnSetAll(ChCliAttribState* state, uint32_t agent, unsigned count, const uint32_t* values) {
    ChAttrAgent* data = ChAttrFindForServer(state, agent, __func__);
    if (!data) return;
    if (count > CH_ATTR_SET_ALL_MAX) {
        LogMsg(LOG_ERROR, "%s (agent %u): %u values ignored", __func__, agent, count);
        return;
    }
    // All ids come first, then all ranks, then all shown values. Six values describe two
    // attributes: ids at 0 and 1, ranks at 2 and 3, shown values at 4 and 5.
    const unsigned attribs = count / 3;
    const uint32_t* ids = values;
    const uint32_t* ranks = values + attribs;
    const uint32_t* shown = values + 2 * attribs;
    // Everything is checked before anything changes, so one bad entry leaves the old state whole.
    for (unsigned i = 0; i < attribs; ++i)
        if (!ChAttrServerRankValid(__func__, agent, ids[i], ranks[i])) return;

    // A full set replaces all predictions. They are undone from the newest back, which returns
    // their points, and their numbers become free for new changes.
    for (unsigned i = data->mods.Count(); i-- > 0;) {
        ChAttrUndo(data, data->mods[i]);
        data->freeSeqs.Add(data->mods[i].sequence);
    }
    data->mods.Clear();
    // Attributes the server did not name fall back to 0.
    for (unsigned attribute = 0; attribute < CHAR_ATTRIBS; ++attribute) ChAttrClearRecord(data, attribute);
    data->list.Clear();
    for (unsigned i = 0; i < attribs; ++i) {
        ChAttrListInsert(data, ids[i]);
        ChCliAttribRecord& record = data->attrib[ids[i]];
        record = {(int32_t)ids[i], (int32_t)ranks[i], (int32_t)shown[i], 0, 0};
        ChAttrSetCosts(state, data, &record);
        ChAttrBroadcastRecord(data, ids[i]);
    }
    // The server may name fewer attributes than the agent can see; this lists the remaining ones
    // of its open professions at rank 0.
    ChAttrRefresh(state, data);
}

void ChCliAttribOnSetOne(ChCliAttribState* state, uint32_t agent, uint32_t attribute, uint32_t rank,
                         uint32_t value) {
    ChAttrAgent* data = ChAttrFindForServer(state, agent, __func__);
    if (!data || !ChAttrServerRankValid(__func__, agent, attribute, rank)) return;
    ChAttrListInsert(data, attribute);
    ChCliAttribRecord& record = data->attrib[attribute];
    record = {(int32_t)attribute, (int32_t)rank, (int32_t)value, 0, 0};
    // Pending changes to this attribute are put on top of the server's values: rank 5, value 7 and
    // one pending raise show as 6 and 8. A cut applies only to the local copy.
    for (unsigned i = 0; i < data->mods.Count(); ++i) {
        if (data->mods[i].attribute != attribute) continue;
        int32_t change = data->mods[i].rank;
        if (change < 0 && record.baseValue + change < 0) change = -record.baseValue;
        record.baseValue += change;
        record.value += change;
    }
    ChAttrSetCosts(state, data, &record);
    ChAttrBroadcastRecord(data, attribute);
    // A rank and value of 0 can make the attribute leave the list again, if the agent's
    // professions or chapters do not cover it.
    ChAttrRefresh(state, data);
}

void ChCliAttribOnProfessions(ChCliAttribState* state, uint32_t agent) {
    ChAttrAgent* data = ChAttrFind(state, agent);
    // Not logged, unlike in the handlers above: an agent may have professions without an attribute
    // state.
    if (!data) return;
    // The costs depend on the professions as much as the list does.
    for (unsigned attribute = 0; attribute < CHAR_ATTRIBS; ++attribute)
        if (data->list.FindSorted(attribute, nullptr)) ChAttrSetCosts(state, data, &data->attrib[attribute]);
    ChAttrRefresh(state, data);
}

void ChCliAttribRemove(ChCliAttribState* state, uint32_t agent) {
    ChAttrDropAgent(state, agent);
}

// ---- The player's requests

void ChCliAttribIncrease(ChCliAttribState* state, uint32_t agent, uint32_t attribute) {
    // A bad id from a caller is a programming error and asserts, while one from the server is
    // logged and ignored.
    ASSERT(attribute < CHAR_ATTRIBS);
    ChAttrAgent* data = ChAttrFind(state, agent);
    if (!data) return;
    ChCliAttribRecord& record = data->attrib[attribute];
    const int32_t cost = record.nextRankCost;
    // Refuses both attributes that cannot be raised and raises the agent cannot pay for.
    if (cost <= 0 || cost > data->pointsAvail) return;
    const ChAttrMod mod = {ChAttrTakeSequence(data), attribute, 1, -cost};
    data->mods.Add(mod);
    // Applied to the stored element and not to the local copy, so that any cut is kept for the
    // undo. With 10 points and a cost of 3, the change is +1 rank and -3 points, leaving 7.
    ChAttrApply(data, data->mods.Top());
    ChAttrSetCosts(state, data, &record);
    ChAttrBroadcastRecord(data, attribute);
    CharMsgSendAttribIncrease(agent, mod.sequence, attribute);
}

void ChCliAttribDecrease(ChCliAttribState* state, uint32_t agent, uint32_t attribute) {
    ASSERT(attribute < CHAR_ATTRIBS);
    ChAttrAgent* data = ChAttrFind(state, agent);
    if (!data) return;
    ChCliAttribRecord& record = data->attrib[attribute];
    if (record.baseValue == 0) return;
    // The refund is the cost of the rank being given up, read before the change. At rank 3 with a
    // cost of 2 and 5 points, the result is rank 2 and 7 points.
    const ChAttrMod mod = {ChAttrTakeSequence(data), attribute, -1, record.rankCost};
    data->mods.Add(mod);
    ChAttrApply(data, data->mods.Top());
    ChAttrSetCosts(state, data, &record);
    ChAttrBroadcastRecord(data, attribute);
    CharMsgSendAttribDecrease(agent, mod.sequence, attribute);
}

void ChCliAttribSetAll(ChCliAttribState* state, uint32_t agent, unsigned count, const uint32_t* attributes,
                       const uint32_t* values) {
    if (!ChAttrFind(state, agent)) ASSERT_TEXT("attribState");
    ASSERT(count <= CH_ATTR_SET_MAX);
    // Only sends the request. Nothing is predicted, so the shown values stay as they are until the
    // server's messages arrive.
    CharMsgSendAttribSet(agent, count, attributes, count, values);
}

// ---- Queries

const ChCliAttribRecord* ChCliAttribGetRecord(const ChCliAttribState* state, uint32_t agent,
                                              uint32_t attribute) {
    ASSERT(attribute < CHAR_ATTRIBS);
    const ChAttrAgent* data = ChAttrFind(state, agent);
    // Points into the live state: its contents follow later changes, and it is invalid once the
    // agent is removed or the state reset. Unlisted attributes have a record as well.
    return data ? &data->attrib[attribute] : nullptr;
}

const ChCliAttribRecord* ChCliAttribEnum(const ChCliAttribState* state, uint32_t agent, unsigned* iterator) {
    const ChAttrAgent* data = ChAttrFind(state, agent);
    // The iterator is a position in the ascending list, to be started at 0. If the list changes
    // during the walk, entries may be skipped or repeated.
    if (!data || *iterator >= data->list.Count()) return nullptr;
    return &data->attrib[data->list[(*iterator)++]];
}

int32_t ChCliAttribGetPoints(const ChCliAttribState* state, uint32_t agent) {
    const ChAttrAgent* data = ChAttrFind(state, agent);
    // Includes the effect of unanswered changes; the total below is the server's number alone.
    return data ? data->pointsAvail : 0;
}

int32_t ChCliAttribGetTotal(const ChCliAttribState* state, uint32_t agent) {
    const ChAttrAgent* data = ChAttrFind(state, agent);
    return data ? data->total : 0;
}
