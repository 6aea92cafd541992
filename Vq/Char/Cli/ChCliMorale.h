// ChCliMorale.h: morale, the observer's ranking of teams by how much happens near the agent it follows,
// match scores and the per-agent profession table: small stores the server's character messages fill and
// the windows read. The game thread.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

struct ChCliMoraleState;

// The primary or secondary profession of an agent that has none.
constexpr uint32_t CHAR_PROFESSION_NONE = 11;
// Score series are numbered by the bits of the messages' masks.
constexpr unsigned CHAR_SCORE_SERIES = 32;
// Values of one series in one time slice; their meaning belongs to the windows.
constexpr unsigned CHAR_SCORE_VALUES = 3;
// Why a limit: a slice count comes from the server and sizes every series; a match never lasts this long.
constexpr uint32_t CHAR_SCORE_SLICES_MAX = 65536;

constexpr uint32_t CHAR_OBSERVER_PERIOD_MS = 5000;

// UI messages of the stores, each broadcast with a pointer to its record.
enum : unsigned {
    CHAR_UI_MORALE = 0x10000047,          // CharUiMorale
    CHAR_UI_PROFESSION_BITS = 0x1000004d, // CharUiProfessionBits
    CHAR_UI_PROFESSION = 0x1000004e,      // CharUiProfession
    CHAR_UI_OBSERVER_TEAMS = 0x1000010e,  // CharUiObserverTeams
};
struct CharUiMorale {
    uint32_t agent;
    uint32_t morale;
};
struct CharUiProfessionBits {
    uint32_t agent;
    uint32_t secondaryBits;
};
// The team tokens of the players' agents, the most interesting first.
struct CharUiObserverTeams {
    uint32_t count;
    const uint32_t* tokens;
};
struct CharUiProfession {
    uint32_t agent;
    uint32_t primary;
    uint32_t secondary;
};

// ---- Life (held by CharCliContext)

ChCliMoraleState* ChCliMoraleCreate();
void ChCliMoraleReset(ChCliMoraleState* state); // every store emptied
void ChCliMoraleDestroy(ChCliMoraleState* state);

// ---- Receivers of the server's messages, on the current context's stores

// Message 156.
void CharCliMoraleSet(uint32_t agent, uint32_t morale);
// Message 172: the observer follows the agent, which becomes the view's focus; the ranking is recomputed
// now and then every CHAR_OBSERVER_PERIOD_MS of the agent clock while the agent exists.
void CharCliObserverFollowAgent(uint32_t agent);
// Message 173: the observer follows a map marker instead of an agent. The marker's position comes with the
// marker table (ChCliMap.h); until then a followed marker gives the ranking no centre, so none is broadcast.
void CharCliObserverFollowMarker(uint32_t marker);
// The ranking recomputed now (and the period restarted) on a request of the character client.
void CharCliObserverRecompute();
// Message 182: logged at Error when the agent has no profession entry.
void CharCliProfessionSetSecondaryBits(uint32_t agent, uint32_t secondaryBits);
// Message 183: creates the entry (secondary bits 0) or updates it.
void CharCliProfessionSet(uint32_t agent, uint32_t primary, uint32_t secondary, uint32_t flag);
// Message 248: the agent's entry goes (nothing when it has none).
void CharCliProfessionRemoveAgent(uint32_t agent);
// Message 193: every series replaced by those of mask, sliceCount slices each, from count values (three per
// slice, series by series, lowest bit first). Message 194: slice (which must be the next one) of the series
// of mask from count values (three per series). Data whose count misses the mask, an append out of sequence
// or a slice count above CHAR_SCORE_SLICES_MAX is logged at Error and changes nothing; false then.
bool CharCliScoreReset(uint32_t sliceCount, uint32_t mask, uint32_t count, const uint32_t* data);
bool CharCliScoreAppend(uint32_t slice, uint32_t mask, uint32_t count, const uint32_t* data);
// Message 191: values collected for the next 193 or 194; a list that would grow past CHAR_ACCUM_LIMIT values
// is logged and dropped whole.
void CharCliScoreValuesAppend(unsigned count, const uint32_t* values);
// Messages 193 and 194: CharCliScoreReset or CharCliScoreAppend with the collected values, which are
// emptied whether the scores took them or not (they were sent for this message alone).
bool CharCliScoreSet(uint32_t sliceCount, uint32_t mask);
bool CharCliScoreUpdate(uint32_t slice, uint32_t mask);

// ---- Queries

uint32_t CharCliMoraleGet(uint32_t agent); // 0 when never reported
// CHAR_PROFESSION_NONE, or 0 for bits and flag, when the agent has no entry.
uint32_t CharCliProfessionGetPrimary(uint32_t agent);
uint32_t CharCliProfessionGetSecondary(uint32_t agent);
uint32_t CharCliProfessionGetSecondaryBits(uint32_t agent);
uint32_t CharCliProfessionGetFlag(uint32_t agent);
bool CharCliProfessionIsAgents(uint32_t agent, uint32_t profession); // primary or secondary
uint32_t CharCliScoreGetSliceCount();
// The next series from *index (start it at 0) that has entries, whose number goes to *series; *index then
// lies past it. False when none is left.
bool CharCliScoreEnumSeries(unsigned* index, unsigned* series);
// Appends value column (< CHAR_SCORE_VALUES) of every slice of series (< CHAR_SCORE_SERIES) to out.
void CharCliScoreGetColumn(unsigned series, unsigned column, TArray<uint32_t>* out);
