// ChCliSkill.h: the skill bars of the agents the player may see (hot keys, adrenaline, recharges, pending
// and active skills) and the skills the account knows with their copies, as the server's character messages
// drive them, the player's own edits of a bar, and the queries the skill windows read. The game thread.
#pragma once

#include "Base/Rtl/BitArray.h"

#include <cstdint>

struct ChCliSkillState;

// A hot key's recharge end while disabled until further notice; its remaining time then reads as this.
constexpr uint32_t CHAR_SKILL_RECHARGE_DISABLED = 0xFFFFFFFF;
constexpr uint32_t CHAR_SKILL_REMAINING_DISABLED = 0x7FFFFFFF;
// Why a limit: a pending skill is keyed by skill x 65,536 + copy, so no copy index reaches it, and a forget
// sends one UI message per copy.
constexpr uint32_t CHAR_SKILL_COPIES_MAX = 65536;

// UI messages of the store, each broadcast with a pointer to its record (0x1000005e is CHAR_UI_SKILL_BAR
// with CharUiWords {agent}; 0x1000005f has no record).
enum : unsigned {
    CHAR_UI_SKILL_KNOWN = 0x10000051,           // CharUiSkillCopy {skill, copy, -1}
    CHAR_UI_SKILL_ADRENALINE_GAIN = 0x10000058, // CharUiSkillGain
    CHAR_UI_SKILL_ADRENALINE = 0x10000059,      // uint32_t: the agent
    CHAR_UI_SKILL_DISABLED = 0x1000005a,        // CharUiSkillWords {agent, hot key, disabled}
    CHAR_UI_SKILL_PENDING = 0x1000005b,         // CharUiSkillWords {agent, skill, copy, 1 or 0}
    CHAR_UI_SKILL_ACTIVE = 0x1000005c,          // CharUiSkillWords {agent, skill, copy, 1 or 0}
    CHAR_UI_SKILL_RECHARGE = 0x1000005d,        // CharUiSkillRecharge
    CHAR_UI_SKILL_KNOWN_BITS = 0x1000005f,      // no record
    CHAR_UI_SKILL_COPY_LOST = 0x10000060,       // CharUiSkillCopy {skill, copy, 0}
};
struct CharUiSkillCopy {
    uint32_t skill;
    uint32_t copy;
    int32_t value;
};
struct CharUiSkillGain {
    uint32_t agent;
    float amount;
};
struct CharUiSkillWords {
    uint32_t words[4];
};
// value and seconds: +infinity when disabled until further notice.
struct CharUiSkillRecharge {
    uint32_t agent;
    uint32_t skill;
    uint32_t copy;
    float value;
    float seconds;
};

// ---- Life (held by CharCliContext)

ChCliSkillState* ChCliSkillCreate();
void ChCliSkillReset(ChCliSkillState* state); // every bar, the known skills and their copies emptied
void ChCliSkillDestroy(ChCliSkillState* state);

// ---- Queries (0, or 0 out values, for an agent without a bar; hotKey < CHAR_SKILL_HOTKEYS)

uint32_t CharCliSkillBarGetAdrenaline(uint32_t agent, uint32_t hotKey); // the shown value
bool CharCliSkillBarIsDisabled(uint32_t agent, uint32_t hotKey);
bool CharCliSkillBarIsPending(uint32_t agent, uint32_t hotKey); // its skill and copy await the server
bool CharCliSkillBarIsActive(uint32_t agent, uint32_t hotKey);
// Milliseconds until the recharge ends: 0 when ready, CHAR_SKILL_REMAINING_DISABLED when disabled, 1 once
// the end has passed until the server reports the recharge done.
uint32_t CharCliSkillBarGetRecharge(uint32_t agent, uint32_t hotKey);
void CharCliSkillBarGetSkill(uint32_t agent, uint32_t hotKey, uint32_t* skill, uint32_t* copy);
// The same, with 1 when the agent has a bar and 0 (both outs 0) when it has none.
uint32_t CharCliSkillBarGetHotKeySkill(uint32_t agent, uint32_t hotKey, uint32_t* skill, uint32_t* copy);
// The unlock bits (the known skills' bit array), in *out and as the result; valid until the state changes.
const TBitArray* CharCliGetUnlockBits(const TBitArray** out);
// The next known skill of the skill table from *bit (start it at 0) with its copies; *bit then lies past it.
// False at the end.
bool CharCliSkillEnumKnown(unsigned* bit, uint32_t* skill, uint32_t* copies);
uint32_t CharCliSkillGetCopies(uint32_t skill); // 0 when not known
// The next skill of the skill table after *iterator (start it at 0), up to SKILLS - 1, of that chapter and
// profession: true with its id in *iterator and *id; false at the end, both left as they were. The table
// carries no player-skill byte, so every skill of the pair is found.
bool CharCliSkillFindNext(uint32_t chapter, uint32_t profession, uint32_t* iterator, uint32_t* id);

// ---- The player's edits (nothing for an agent without a bar; hotKey < CHAR_SKILL_HOTKEYS)

void CharCliSkillBarUse(uint32_t agent, uint32_t hotKey, uint32_t target); // 28, in a game map only
void CharCliSkillBarCancel(uint32_t agent, uint32_t hotKey);               // 29, in a game map only
// 92 and 93 leave in an outpost, or anywhere with CHAR_CLIENT_FLAG_SYNTH; the bar changes with them.
void CharCliSkillBarSet(uint32_t agent, uint32_t hotKey, uint32_t skill, uint32_t copy);
// count <= CHAR_SKILL_HOTKEYS; a skill listed twice gets copies 0 and 1.
void CharCliSkillBarSetAll(uint32_t agent, unsigned count, const uint32_t* skills);
// 94 with both hot keys occupied, 95 with one, nothing sent with none; the two are exchanged locally.
void CharCliSkillBarSwap(uint32_t agent, uint32_t hotKey1, uint32_t hotKey2);

// ---- Receivers of the server's messages. What would break the store's invariants (a hot key past the bar,
// skill 0 or past the skill table, a transfer onto itself, a copy out of range, a copies count of 0 or of
// CHAR_SKILL_COPIES_MAX or more) is logged at Error and changes nothing.

void CharCliSkillBarSetDisabled(uint32_t agent, uint32_t hotKey, uint32_t disabled);              // 100
void CharCliSkillBarSetDisabledMask(uint32_t agent, uint32_t mask);                               // 101
void CharCliSkillBarActivate(uint32_t agent, uint32_t skill, uint32_t copy);                      // 104
void CharCliSkillBarActivateEnd(uint32_t agent);                                                  // 105
void CharCliSkillBarAdrenalineGain(uint32_t agent, uint32_t amount);                              // 207
void CharCliSkillBarAdrenalineClear(uint32_t agent);                                              // 208
void CharCliSkillBarAdrenalineSet(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t value); // 209
void CharCliSkillBarAdrenalineSpend(uint32_t agent, uint32_t skill, uint32_t copy);               // 210
// 211: the second bit array, four bytes per word as 219 takes them.
void CharCliSkillSetBits2(unsigned count, const uint32_t* words);
// The second bit array as 211 left it (no words until the first 211).
const TBitArray* CharCliSkillGetBits2();
// Whether the bit is set in the known-skill bits (130 asks).
uint32_t CharCliSkillTestUnlock(uint32_t bit);
void CharCliSkillCopyTransfer(uint32_t targetSkill, uint32_t sourceSkill, uint32_t sourceCopy); // 214
void CharCliSkillBarSetHotKey(uint32_t agent, uint32_t hotKey, uint32_t skill, uint32_t copy);  // 217
void CharCliSkillBarLoad(uint32_t agent, unsigned count, const uint32_t* skills, const uint32_t* copies,
                         uint32_t reset);                                                        // 218
void CharCliSkillSetKnown(unsigned count, const uint32_t* words);                                // 219
void CharCliSkillAddCopies(uint32_t skill, uint32_t copies);                                     // 220
void CharCliSkillSetCopies(uint32_t skill, uint32_t copies);                                     // 221
void CharCliSkillForget(uint32_t skill);                                                         // 222
void CharCliSkillPendingRelease(uint32_t agent, uint32_t skill, uint32_t copy);                  // 226, 227
void CharCliSkillPendingAdd(uint32_t agent, uint32_t skill, uint32_t copy);                      // 228
void CharCliSkillRechargeStart(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t seconds); // 229
void CharCliSkillRechargeDone(uint32_t agent, uint32_t skill, uint32_t copy);                    // 230
void CharCliSkillDisable(uint32_t agent, uint32_t skill, uint32_t copy);                         // 231
void CharCliSkillRechargeSet(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t value,
                             float seconds);  // 232
void CharCliSkillRemoveAgent(uint32_t agent); // 248
