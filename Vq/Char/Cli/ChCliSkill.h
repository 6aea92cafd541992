// ChCliSkill.h: the skill bars of the agents the player may see (hot keys, adrenaline, recharges, pending
// and active skills) and the skills the account knows, as the server's character messages drive them. Their
// store comes with the skill windows; until then each receiver is a stand-in (Base/Rtl/StandIn.h). The game
// thread.
#pragma once

#include <cstdint>

void CharCliSkillBarSetDisabled(uint32_t agent, uint32_t hotKey, uint32_t disabled);              // 100
void CharCliSkillBarSetDisabledMask(uint32_t agent, uint32_t mask);                               // 101
void CharCliSkillBarActivate(uint32_t agent, uint32_t skill, uint32_t copy);                      // 104
void CharCliSkillBarActivateEnd(uint32_t agent);                                                  // 105
void CharCliSkillBarAdrenalineGain(uint32_t agent, uint32_t amount);                              // 207
void CharCliSkillBarAdrenalineClear(uint32_t agent);                                              // 208
void CharCliSkillBarAdrenalineSet(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t value); // 209
void CharCliSkillBarAdrenalineSpend(uint32_t agent, uint32_t skill, uint32_t copy);               // 210
void CharCliSkillSetBits2(unsigned count, const uint32_t* words);                                 // 211
// Whether the unlock bit is set in the known-skill bits (130 asks); 0 while the store is a stand-in.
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
