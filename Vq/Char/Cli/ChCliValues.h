// ChCliValues.h: the values the server keeps the character module told of (stats, faction values, display
// flags, titles and tiers, text entries, keyed values, wanted files, the map point and a few single values),
// the texts of dialogues and their notices, and the sounds the server plays at a point. Their store comes
// with the windows that read it; until then each receiver but CharCliSetClientFlags is a stand-in
// (Base/Rtl/StandIn.h). Texts are the record's, valid during the call. The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/Types.h"

#include <cstdint>

constexpr unsigned CHAR_STATS = 15;
constexpr unsigned CHAR_TITLE_WORDS = 9;

void CharCliSetClientFlags(uint32_t flags); // 91: CHAR_CLIENT_FLAG_SYNTH and the others

// Dialogue texts: text is the coded text the server sent in pieces (null when none came or it was not a valid
// coded string). name and tag of 96 are player-written.
void CharCliDialogueSpeech(uint32_t player, uint32_t channel, const wchar* text);                      // 94
void CharCliDialogueText(uint32_t agent, uint32_t channel, const wchar* data, const wchar* text);      // 95
void CharCliDialogueWhisper(uint32_t channel, const wchar* name, const wchar* tag, const wchar* text); // 96
void CharCliDialoguePlayerText(uint32_t player, uint32_t channel, const wchar* text);                  // 97
void CharCliSetMapPoint(MathVec2 point, uint32_t plane);                                               // 103
void CharCliDownloadRequest(uint32_t fileId);                                                          // 106
void CharCliSetControlledValue(uint32_t value);                                                        // 112
void CharCliSetSummaryValue(uint32_t value);                                                           // 124
void CharCliSetControlledValueC(uint32_t value);                                                       // 125
void CharCliKeyedValueSet(uint32_t agent, uint32_t value);                                             // 147
void CharCliKeyedValueRemove(uint32_t agent);                                                          // 248
void CharCliPlaySound(MathVec2 point, uint32_t plane, uint32_t fileId);                                // 168
void CharCliTextEntryAdd(const wchar* text, uint32_t value);                                           // 185
void CharCliTextEntriesClear();                                                                        // 186

// Dialogue notices: the partner (196) and the notices of 195 and 197 to 205 but 198 and 204.
void CharCliDialogueOpen(uint32_t agent);                 // 196
void CharCliDialogueValue(uint32_t kind, uint32_t value); // 195
// 197: the first list value and the others (count of them and their values).
void CharCliDialogueChoice(uint32_t kind, const wchar* text, uint32_t first, unsigned count,
                           const uint32_t* rest);
void CharCliDialogueList(uint32_t kind, uint32_t value, unsigned count, const uint32_t* values); // 199
void CharCliDialoguePair(uint32_t kind, uint32_t a, uint32_t b);                                 // 200
void CharCliDialogueByte(uint32_t kind, uint32_t value);                                         // 201
void CharCliDialogueFloat(uint32_t kind, float value, unsigned count, const uint32_t* values);   // 202
void CharCliDialogueChoices(uint32_t kind, unsigned count, const uint32_t* values);              // 203
void CharCliDialogueExtra(uint32_t kind, uint32_t value, uint32_t a, uint32_t b);                // 205

void CharCliStatSetAll(const uint32_t values[CHAR_STATS]); // 233
void CharCliStatAdd(uint32_t stat, uint32_t delta);        // 238: stat below CHAR_STATS
void CharCliSetFactionValue1(uint32_t value);              // 234
void CharCliSetFactionValue2(uint32_t value);              // 235
void CharCliSetFactionValue3(uint32_t value);              // 236
void CharCliSetFactionValue4(uint32_t value);              // 237
void CharCliSetVisibility(uint32_t set, uint32_t mask);    // 239
void CharCliTitleTierSet(uint32_t tier, uint32_t flags, uint32_t value, const wchar* name); // 243
void CharCliTitleSetValue(uint32_t title, uint32_t value);                                  // 245
void CharCliTitleSet(uint32_t title, const uint32_t words[CHAR_TITLE_WORDS], const wchar* name,
                     const wchar* text2);            // 246
void CharCliSetEffectValues(uint32_t a, uint32_t b); // 252
