// ChCliMorale.cpp: morale by agent, the profession table (both sorted by agent id), the observer's interest
// list (sorted by team token between recomputes) and the match scores (one series per mask bit, each an
// array of time slices).
#include "Vq/Char/Cli/ChCliMorale.h"

#include "Vq/Char/Cli/ChCliAttrib.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Agent/AgTimer.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/Cli/ChCliBase.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Char/Cli/ChCliMap.h"

#include <algorithm>
#include <bit>
#include <cstring>

// The state's parts (of external linkage, as the state that holds them).

struct ChMoraleEntry {
    uint32_t agent;
    uint32_t morale;
};

struct ChMoraleProfession {
    uint32_t agent;
    uint32_t primary;
    uint32_t secondary;
    // Written only by CharCliProfessionSetSecondaryBits. A later CharCliProfessionSet for the same
    // agent leaves it as it is.
    uint32_t secondaryBits;
    // Stored with the professions but not part of their broadcast; readers get it from
    // CharCliProfessionGetFlag.
    uint32_t flag;
};

struct ChMoraleScoreSlice {
    // Score data is copied straight from the message's words into this struct, so it must stay a
    // plain run of 32-bit values with nothing added.
    uint32_t values[CHAR_SCORE_VALUES];
};

struct ChMoraleInterest {
    uint32_t teamToken;
    float score;
};

enum : uint32_t {
    CH_MORALE_OBSERVER_DUE = 0x1, // a recompute waits for the due time
};

// Score of a team per agent of it near the centre: the followed agent or the manual selection, one within the
// near and the far radius (squared), one beyond.
constexpr float CH_MORALE_SCORE_FOLLOWED = 100;
constexpr float CH_MORALE_SCORE_NEAR = 1;
constexpr float CH_MORALE_SCORE_FAR = 0.5f;
constexpr float CH_MORALE_SCORE_BEYOND = 0.25f;
// Kept squared so that Score can compare squared distances and needs no square root.
constexpr float CH_MORALE_NEAR_SQ = 1250.0f * 1250.0f;
constexpr float CH_MORALE_FAR_SQ = 2000.0f * 2000.0f;
// Object flags of a non-player character the observer counts.
constexpr uint32_t CH_MORALE_OBSERVED_FLAGS = CHAR_OBJ_DEF_BIT4 | CHAR_OBJ_DEF_BIT5 | CHAR_OBJ_TEAM_RECORD;

// Ranks the teams around a followed agent or marker and repeats this on a timer. Recompute lists
// the teams, scores them, broadcasts the order and arms the timer; Fire calls Recompute when that
// time comes. The cycle ends by itself once a run finds no centre, and a follow or recompute
// request starts it again.
class ChMoraleObserver : public AgTimerObj {
public:
    void Fire() override;
    void Recompute();
    void Clear();

    TArray<ChMoraleInterest> interest; // sorted by team token
    uint32_t flags = 0;                // CH_MORALE_OBSERVER_...
    // Means something only while CH_MORALE_OBSERVER_DUE is set.
    uint32_t dueMs = 0;                // agent clock
    // 0 means none. The follow calls set one of this and followedMarker and zero the other;
    // Recompute tries the agent first.
    uint32_t followedAgent = 0;
    uint32_t followedMarker = 0;

private:
    void ListTeams();
    void Score(float centreX, float centreY);
    void Broadcast();
    void Arm();
};


struct ChCliMoraleState {
    ChMoraleObserver observer;
    TArray<ChMoraleEntry> morale;                   // sorted by agent id
    TArray<ChMoraleProfession> professions;         // sorted by agent id
    TArray<TArray<ChMoraleScoreSlice>> scoreSeries; // by series number; an unnamed series is empty
    // The number of the next slice CharCliScoreAppend accepts. A single series may hold fewer
    // slices, never more.
    uint32_t timeSliceCount = 0;
    TArray<uint32_t> scoreValues; // collected by 191 for the next 193 or 194
};

namespace {

ChCliMoraleState* ChMoraleGetState() {
    // Needs a live context. Only the profession lookups below go through a path that tolerates its
    // absence.
    return CharCliGetContext()->moraleState;
}

// Finds nothing while the module has no state: windows a UI message opens before a map was entered (the
// template code window) read an agent's professions.
const ChMoraleProfession* ChMoraleProfessionFind(uint32_t agent) {
    const CharCliContext* context = CharCliGetContext();
    return context ? context->moraleState->professions.FindSorted(agent, nullptr) : nullptr;
}

// The series, created empty (with the empty series below it) when missing.
TArray<ChMoraleScoreSlice>& ChMoraleScoreSeries(TArray<TArray<ChMoraleScoreSlice>>* series, unsigned number) {
    // New adds just enough series to make number the last index: with 1 series present, number 3
    // adds 3. The returned reference points into the table, so it is fetched anew for each series.
    if (number >= series->Count()) series->New(number + 1 - series->Count());
    return (*series)[number];
}

// Whether count is the number of values that slices slices of the mask's series hold; logged when not.
bool ChMoraleScoreCountValid(const char* operation, uint32_t mask, uint64_t slices, uint32_t count) {
    // Each bit set in the mask names one series. Mask 0x5 over 3 slices needs 2 * 3 *
    // CHAR_SCORE_VALUES values. The product is made in 64 bits, so it cannot wrap into a false
    // match.
    const uint64_t expected = (uint64_t)std::popcount(mask) * CHAR_SCORE_VALUES * slices;
    if (expected == count) return true;
    LogMsg(LOG_ERROR, "%s (mask 0x%x): %u values where the mask needs %llu; ignored", operation, mask, count,
           (unsigned long long)expected);
    return false;
}

} // namespace

// ---- The observer

void ChMoraleObserver::Fire() {
    ASSERT(IsLinked());
    if ((flags & CH_MORALE_OBSERVER_DUE) && dueMs == GetTargetMs()) {
        // Cleared before Recompute, because Recompute sets it again through Arm. Clearing it
        // afterwards would cancel the run just planned.
        flags &= ~CH_MORALE_OBSERVER_DUE;
        Recompute();
    }
    // With a run still due, the timer is set to dueMs, which also covers a firing whose target was
    // not the due time. Otherwise the object leaves the queue.
    if (flags & CH_MORALE_OBSERVER_DUE)
        AgentTimerScheduleSync(this, dueMs);
    else if (IsLinked())
        Queue()->Remove(HeapIndex());
    // The signed difference holds across a wrap of the 32-bit clock: target 0x10 and time
    // 0xFFFFFFF0 differ by 32, which is still ahead.
    ASSERT(!IsLinked() || (int32_t)(GetTargetMs() - AgentTimerGetTime()) >= 0);
}

void ChMoraleObserver::Recompute() {
    // Runs even when no centre is found below, so the list then holds the current teams at score
    // 0, with nothing broadcast.
    ListTeams();
    MapPoint centre;
    if (followedAgent && AgentExists(followedAgent))
        AgentGetPosition(&centre, followedAgent);
    else if (!followedMarker || !CharCliGetMarkerPoint(followedMarker, &centre))
        return;
    // Reached only with a valid centre. The early return above skips Arm: from Fire this ends the
    // cycle, while a direct call leaves a run that is already due in place.
    Score(centre.x, centre.y);
    Broadcast();
    Arm();
}

void ChMoraleObserver::Clear() {
    // Leaves the timer queue before the fields are reset, so that no earlier schedule fires on the
    // cleared state.
    if (IsLinked()) Queue()->Remove(HeapIndex());
    interest.Clear();
    flags = 0;
    dueMs = 0;
    followedAgent = 0;
    followedMarker = 0;
}

// Every team token of a player's live agent, at score 0.
void ChMoraleObserver::ListTeams() {
    interest.Clear();
    const TArray<CharCliPlayer>& players = CharCliGetContext()->players;
    for (unsigned i = 0; i < players.Count(); ++i) {
        const uint32_t agent = players[i].agent;
        if (!agent || !AgentExists(agent)) continue;
        const uint32_t token = AgentGetTeamToken(agent);
        unsigned index;
        // On a miss FindSorted gives the place where the token belongs, and inserting there keeps
        // the order. Tokens 7, 3, 7 leave 3, 7. Token 0 is left out.
        if (token && !interest.FindSorted(token, &index)) interest.Insert({token, 0}, index);
    }
}

void ChMoraleObserver::Score(float centreX, float centreY) {
    const CharCliContext* context = CharCliGetContext();
    const uint32_t manual = AvSelectGetManual();
    for (const ChCliBase* o = context->charList.Head(); o; o = context->charList.Next(o)) {
        // Players always count; other characters count only with at least one of the observed
        // flags.
        if (!o->IsPlayer() && !(o->m_flags & CH_MORALE_OBSERVED_FLAGS)) continue;
        if (!AgentExists(o->m_agent)) continue;
        ChMoraleInterest* entry = interest.FindSorted(AgentGetTeamToken(o->m_agent), nullptr);
        // Only teams that ListTeams found through a live player's agent have an entry. Characters
        // of other teams add nothing.
        if (!entry) continue;
        float x, y;
        AgentGetPosition2d(&x, &y, o->m_agent);
        const float distanceSq = (x - centreX) * (x - centreX) + (y - centreY) * (y - centreY);
        // The first match wins, so an agent that is both followed and selected counts once. At
        // distance 1500 the square is 2250000, above the near 1562500 and below the far 4000000,
        // which gives 0.5. A team with the followed agent, one member at 1000 and one at 3000
        // scores 101.25.
        if (o->m_agent == followedAgent || o->m_agent == manual)
            entry->score += CH_MORALE_SCORE_FOLLOWED;
        else if (distanceSq <= CH_MORALE_NEAR_SQ)
            entry->score += CH_MORALE_SCORE_NEAR;
        else if (distanceSq <= CH_MORALE_FAR_SQ)
            entry->score += CH_MORALE_SCORE_FAR;
        else
            entry->score += CH_MORALE_SCORE_BEYOND;
    }
}

// The tokens by score, highest first; the list then returns to token order.
void ChMoraleObserver::Broadcast() {
    ChMoraleInterest* data = interest.Ptr();
    const unsigned count = interest.Count();
    // Sorted in place; teams with equal scores come out in no particular order, since std::sort is
    // not stable.
    std::sort(data, data + count,
              [](const ChMoraleInterest& a, const ChMoraleInterest& b) { return a.score > b.score; });
    TArray<uint32_t> tokens;
    tokens.SetCount(count);
    for (unsigned i = 0; i < count; ++i) tokens[i] = data[i].teamToken;
    // The tokens are in a local array that is gone after the broadcast. With no teams the message
    // still goes out, with count 0.
    const CharUiObserverTeams msg = {count, tokens.Ptr()};
    CharCliBroadcast(CHAR_UI_OBSERVER_TEAMS, &msg);
    // FindSorted on this list works only in token order, so the score order must not outlast the
    // broadcast.
    std::sort(data, data + count,
              [](const ChMoraleInterest& a, const ChMoraleInterest& b) { return a.teamToken < b.teamToken; });
}

void ChMoraleObserver::Arm() {
    flags |= CH_MORALE_OBSERVER_DUE;
    // Fire compares the timer's target with this value, so the same number must be stored and
    // scheduled. A recompute asked for early moves the next run to a full period from now.
    dueMs = AgentTimerGetTime() + CHAR_OBSERVER_PERIOD_MS;
    AgentTimerScheduleSync(this, dueMs);
}

// ---- Life

ChCliMoraleState* ChCliMoraleCreate() {
    return new ChCliMoraleState();
}

void ChCliMoraleReset(ChCliMoraleState* state) {
    // The state object itself stays, so the context's pointer to it remains valid. The observer's
    // Clear also takes it off the timer queue.
    state->observer.Clear();
    state->morale.Clear();
    state->professions.Clear();
    state->scoreSeries.Clear();
    state->timeSliceCount = 0;
    state->scoreValues.Clear();
}

void ChCliMoraleDestroy(ChCliMoraleState* state) {
    delete state;
}

// ---- Receivers

void CharCliMoraleSet(uint32_t agent, uint32_t morale) {
    TArray<ChMoraleEntry>& table = ChMoraleGetState()->morale;
    unsigned index;
    // A miss leaves the sorted position in index, so the insert needs no second search and keeps
    // the table in order.
    if (ChMoraleEntry* entry = table.FindSorted(agent, &index))
        entry->morale = morale;
    else
        table.Insert({agent, morale}, index);
    const CharUiMorale msg = {agent, morale};
    CharCliBroadcast(CHAR_UI_MORALE, &msg);
}

void CharCliObserverFollowAgent(uint32_t agent) {
    ChMoraleObserver& observer = ChMoraleGetState()->observer;
    observer.followedAgent = agent;
    // Zeroed so that Recompute cannot fall back to an earlier marker once the agent is gone.
    observer.followedMarker = 0;
    AvSetFocusAgent(agent);
    // Runs at once, so the new ranking does not wait for the timer.
    observer.Recompute();
}

void CharCliObserverFollowMarker(uint32_t marker) {
    ChMoraleObserver& observer = ChMoraleGetState()->observer;
    observer.followedAgent = 0;
    observer.followedMarker = marker;
    AvSetMarker(marker);
    observer.Recompute();
}

void CharCliObserverRecompute() {
    ChMoraleGetState()->observer.Recompute();
}

void CharCliProfessionSetSecondaryBits(uint32_t agent, uint32_t secondaryBits) {
    ChMoraleProfession* entry = ChMoraleGetState()->professions.FindSorted(agent, nullptr);
    // The bits belong to an existing row. CharCliProfessionSet must have named the agent first, or
    // the message is logged and dropped.
    if (!entry) {
        LogMsg(LOG_ERROR,
               "OnProfessionSecondaryBits (agent %u, secondaryBits %u): Agent not found in sort array", agent,
               secondaryBits);
        return;
    }
    entry->secondaryBits = secondaryBits;
    const CharUiProfessionBits msg = {agent, secondaryBits};
    CharCliBroadcast(CHAR_UI_PROFESSION_BITS, &msg);
}

void CharCliProfessionSet(uint32_t agent, uint32_t primary, uint32_t secondary, uint32_t flag) {
    TArray<ChMoraleProfession>& table = ChMoraleGetState()->professions;
    unsigned index;
    ChMoraleProfession* entry = table.FindSorted(agent, &index);
    if (!entry) {
        // A new row starts with secondaryBits 0. The row is then fetched from the table, because
        // the failed search returned no pointer.
        table.Insert({agent, 0, 0, 0, 0}, index);
        entry = &table[index];
    }
    entry->primary = primary;
    entry->secondary = secondary;
    entry->flag = flag;
    const CharUiProfession msg = {agent, primary, secondary};
    CharCliBroadcast(CHAR_UI_PROFESSION, &msg);
    // Called last, when the table already holds the new professions.
    ChCliAttribOnProfessions(CharCliGetContext()->attribState, agent);
}

void CharCliProfessionRemoveAgent(uint32_t agent) {
    TArray<ChMoraleProfession>& table = ChMoraleGetState()->professions;
    unsigned index;
    if (!table.FindSorted(agent, &index)) return;
    ChMoraleProfession* data = table.Ptr();
    // Closes the gap by moving the later rows down one: with 4 rows and index 1, rows 2 and 3
    // move. For the last row nothing moves. The order is kept, and the trim below drops the
    // leftover copy at the end.
    memmove(data + index, data + index + 1, (table.Count() - index - 1) * sizeof(ChMoraleProfession));
    table.Trim(table.Count() - 1);
}

bool CharCliScoreReset(uint32_t sliceCount, uint32_t mask, uint32_t count, const uint32_t* data) {
    if (sliceCount > CHAR_SCORE_SLICES_MAX) {
        LogMsg(LOG_ERROR, "ScoreReset: slice count %u above %u; ignored", sliceCount, CHAR_SCORE_SLICES_MAX);
        return false;
    }
    // Both checks come before anything is cleared, so a refused reset leaves the old scores whole.
    if (!ChMoraleScoreCountValid("ScoreReset", mask, sliceCount, count)) return false;
    ChCliMoraleState* state = ChMoraleGetState();
    state->scoreSeries.Clear();
    // Takes the set bits from the lowest up; bits & (bits - 1) drops the lowest one. Mask 0x5
    // fills series 0, then series 2, and series 1 is created empty in between.
    for (uint32_t bits = mask; bits; bits &= bits - 1) {
        TArray<ChMoraleScoreSlice>& series = ChMoraleScoreSeries(&state->scoreSeries, std::countr_zero(bits));
        series.Assign((const ChMoraleScoreSlice*)data, sliceCount);
        // The data holds all slices of one series before the next series begins.
        data += sliceCount * CHAR_SCORE_VALUES;
    }
    state->timeSliceCount = sliceCount;
    return true;
}

bool CharCliScoreAppend(uint32_t slice, uint32_t mask, uint32_t count, const uint32_t* data) {
    ChCliMoraleState* state = ChMoraleGetState();
    // Slices arrive in order without gaps or repeats. After a reset with 3 slices only slice 3 is
    // accepted, then 4.
    if (slice != state->timeSliceCount || slice >= CHAR_SCORE_SLICES_MAX) {
        LogMsg(LOG_ERROR, "ScoreAppend: slice %u where slice %u is next; ignored", slice,
               state->timeSliceCount);
        return false;
    }
    if (!ChMoraleScoreCountValid("ScoreAppend", mask, 1, count)) return false;
    for (uint32_t bits = mask; bits; bits &= bits - 1) {
        TArray<ChMoraleScoreSlice>& series = ChMoraleScoreSeries(&state->scoreSeries, std::countr_zero(bits));
        // Why zeroed: a series first named now had nothing in the earlier slices.
        while (series.Count() < slice) series.Add(ChMoraleScoreSlice{});
        // No series is longer than timeSliceCount, so this always adds exactly one slice and never
        // cuts any. The copy below fills it.
        series.SetCount(slice + 1);
        memcpy(series[slice].values, data, sizeof(ChMoraleScoreSlice));
        data += CHAR_SCORE_VALUES;
    }
    // Counts the slice for every series, also those the mask leaves out. Such a series stays
    // shorter until a later append names it and pads it.
    state->timeSliceCount = slice + 1;
    return true;
}

void CharCliScoreValuesAppend(unsigned count, const uint32_t* values) {
    TArray<uint32_t>& list = ChMoraleGetState()->scoreValues;
    // Why: the server decides how many values come before a score message; past the bound the list goes.
    if ((uint64_t)list.Count() + count > CHAR_ACCUM_LIMIT) {
        LogMsg(LOG_ERROR, "%s: a list of more than %u values; dropped", __func__, CHAR_ACCUM_LIMIT);
        list.Trim(0);
        return;
    }
    if (count) list.Add(values, count);
}

bool CharCliScoreSet(uint32_t sliceCount, uint32_t mask) {
    TArray<uint32_t>& list = ChMoraleGetState()->scoreValues;
    const bool taken = CharCliScoreReset(sliceCount, mask, list.Count(), list.Ptr());
    // Emptied whether or not the values were taken, so that those of a refused message do not
    // count towards the next one. It must follow the call, which reads from the list.
    list.Trim(0);
    return taken;
}

bool CharCliScoreUpdate(uint32_t slice, uint32_t mask) {
    TArray<uint32_t>& list = ChMoraleGetState()->scoreValues;
    const bool taken = CharCliScoreAppend(slice, mask, list.Count(), list.Ptr());
    list.Trim(0);
    return taken;
}

// ---- Queries

uint32_t CharCliMoraleGet(uint32_t agent) {
    const ChMoraleEntry* entry = ChMoraleGetState()->morale.FindSorted(agent, nullptr);
    // An agent without an entry reads as morale 0, the same as one whose morale was set to 0.
    return entry ? entry->morale : 0;
}

uint32_t CharCliProfessionGetPrimary(uint32_t agent) {
    const ChMoraleProfession* entry = ChMoraleProfessionFind(agent);
    return entry ? entry->primary : CHAR_PROFESSION_NONE;
}

uint32_t CharCliProfessionGetSecondary(uint32_t agent) {
    const ChMoraleProfession* entry = ChMoraleProfessionFind(agent);
    return entry ? entry->secondary : CHAR_PROFESSION_NONE;
}

uint32_t CharCliProfessionGetSecondaryBits(uint32_t agent) {
    const ChMoraleProfession* entry = ChMoraleProfessionFind(agent);
    return entry ? entry->secondaryBits : 0;
}

uint32_t CharCliProfessionGetFlag(uint32_t agent) {
    const ChMoraleProfession* entry = ChMoraleProfessionFind(agent);
    return entry ? entry->flag : 0;
}

bool CharCliProfessionIsAgents(uint32_t agent, uint32_t profession) {
    const ChMoraleProfession* entry = ChMoraleProfessionFind(agent);
    // False when the agent has no row, whatever profession is asked about.
    return entry && (entry->primary == profession || entry->secondary == profession);
}

uint32_t CharCliScoreGetSliceCount() {
    return ChMoraleGetState()->timeSliceCount;
}

bool CharCliScoreEnumSeries(unsigned* index, unsigned* series) {
    const TArray<TArray<ChMoraleScoreSlice>>& all = ChMoraleGetState()->scoreSeries;
    for (unsigned number = *index; number < all.Count(); ++number) {
        // Empty series are those created only to reach a higher number, or reset with 0 slices.
        // With series 0 and 2 filled, the calls from index 0 give 0, then 2, then false.
        if (!all[number].Count()) continue;
        *series = number;
        *index = number + 1;
        return true;
    }
    *index = all.Count();
    return false;
}

void CharCliScoreGetColumn(unsigned series, unsigned column, TArray<uint32_t>* out) {
    ASSERT(series < CHAR_SCORE_SERIES && column < CHAR_SCORE_VALUES);
    const TArray<TArray<ChMoraleScoreSlice>>& all = ChMoraleGetState()->scoreSeries;
    // A valid series number that no score message has reached yet gives no values, and out stays
    // as it was.
    if (series >= all.Count()) return;
    const TArray<ChMoraleScoreSlice>& slices = all[series];
    // Values are added behind whatever out already holds, oldest slice first. There may be fewer
    // than CharCliScoreGetSliceCount reports, as a series can lag behind.
    for (unsigned i = 0; i < slices.Count(); ++i) out->Add(slices[i].values[column]);
}
