// ChCliMap.h: the explored-block grid of the world map, the map markers and the mission completion sets, as
// the server's character messages fill them. Their store comes with the windows that read it; until then
// each receiver is a stand-in (Base/Rtl/StandIn.h). The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/Types.h"

#include <cstdint>

void CharCliMapInitData(unsigned wordCount, const uint32_t* words);        // 138
void CharCliMapInitBegin(uint32_t width, uint32_t height, uint32_t bytes); // 139
void CharCliMapMarkPosition(uint32_t x, uint32_t y);                       // 140
void CharCliMarkerSet(uint32_t marker, MathVec2 position, uint32_t plane, uint32_t value5, uint32_t value6,
                      uint32_t value7, const wchar* name);                                 // 141
void CharCliMarkerRemove(uint32_t marker);                                                 // 142
void CharCliMarkerSetValue5(uint32_t marker, uint32_t value);                              // 143
void CharCliMarkerSetValue7(uint32_t marker, uint32_t value);                              // 144
void CharCliMapNotifyA(uint32_t a, uint32_t b, unsigned knotCount, const uint32_t* knots); // 145
void CharCliMapNotifyB(uint32_t point, uint32_t value);                                    // 146
// 148: the five sets' byte counts and bytes.
void CharCliCompletionSetAll(const unsigned byteCounts[5], const uint8_t* const bytes[5]);
void CharCliCompletionSetMission(uint32_t mission, uint32_t flags);   // 149
void CharCliCompletionMark5(uint32_t mission, uint32_t value);        // 153
void CharCliCompletionSet6(unsigned byteCount, const uint8_t* bytes); // 250
void CharCliCompletionMark6(uint32_t bit, uint32_t a, uint32_t b);    // 251
