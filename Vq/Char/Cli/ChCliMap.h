// ChCliMap.h: the explored-block grid of the world map, the map markers and the mission completion sets, as
// the server's character messages fill them and the world-map and mission windows read them. The state lives
// in the character context (ChCliLocal.h); the grid, its size and the completion sets outlast CharCliReset,
// the markers do not. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/Types.h"
#include "Engine/Map/Map.h"

#include <cstdint>

// UI messages of the world map and the completion sets (broadcast with a pointer to a record on the stack).
enum : unsigned {
    CHAR_UI_MAP_EXPLORED = 0x10000090,      // no record: blocks around the character were explored (140)
    CHAR_UI_MAP_MARKER = 0x10000091,        // CharUiMapMarker: the marker was set, changed or removed
    CHAR_UI_MAP_DRAW = 0x1000009E,          // CharUiMapDraw (145)
    CHAR_UI_MAP_PING = 0x1000009F,          // CharUiMapPing (146)
    CHAR_UI_COMPLETION_MARK5 = 0x100000C2,  // CharUiCompletionMark5 (153)
    CHAR_UI_COMPLETION = 0x100000C7,        // no record: sets 1 to 4 changed (148, 149)
    CHAR_UI_COMPLETION_MARK6 = 0x10000159,  // CharUiCompletionMark6List (251)
};

constexpr unsigned CHAR_MAP_BAND_ROWS = 16;          // rows of the grid one coded band covers
constexpr uint32_t CHAR_MAP_DIM_MAX = 8192;          // blocks a grid may have along each side
constexpr uint32_t CHAR_MAP_INIT_BYTES_MAX = 1u << 24; // bytes a coded grid may announce
constexpr uint32_t CHAR_MARKER_ID_LIMIT = 65536;     // marker ids are below this
constexpr unsigned CHAR_MAP_DRAW_KNOTS_MAX = 16;

// A marker as callers read it: its text points into the marker table and stays valid until the marker
// changes. value5: tint colour id; value6: flags (1 always shown, 2 on the compass); value7: icon file id.
struct CharCliMarker {
    uint32_t markerId;
    MapPoint position; // x, y, plane, 0
    uint32_t value5, value6, value7;
    const wchar* text; // coded; null for none
};

struct CharUiMapMarker {
    uint32_t markerId;
};
struct CharUiMapDrawKnot {
    int32_t x, y; // each a signed 16-bit half of the server's knot word (x the low half)
};
struct CharUiMapDraw {
    uint32_t a, b;
    uint32_t count;
    const CharUiMapDrawKnot* knots;
};
struct CharUiMapPing {
    int32_t x, y; // the signed halves of the server's point word (x the low half)
    uint32_t value;
};
struct CharUiCompletionMark5 {
    uint32_t mission, value;
};
struct CharUiCompletionMark6Entry {
    uint32_t kind; // always 4
    uint32_t a, zero, b;
};
struct CharUiCompletionMark6List {
    uint32_t zero;
    uint32_t count; // 1
    const CharUiCompletionMark6Entry* entry;
};

// ---- Queries

const uint32_t* CharCliGetMapDims();          // {x, y} in blocks; {0, 0} before the first grid
const TArray<uint32_t>* CharCliGetMapBits();  // block (bx, by) is bit bx + by * x; empty before the first grid
// Sets count (> 0) bits from block (x, y) in one row; a span past the row or the grid is the caller's mistake
// (asserted).
void CharCliMapMarkSpan(uint32_t x, uint32_t y, uint32_t count);
// Next marker from *iterator (start at 0): 1 and *out filled while one is left, else 0.
uint32_t CharCliEnumMarkers(unsigned* iterator, CharCliMarker* out);
// 1 and *out filled when the marker exists; 0 and *out zeroed when not.
uint32_t CharCliGetMarker(uint32_t markerId, CharCliMarker* out);
// The agent view's form: the marker's point; 0 and *point zeroed when it does not exist.
uint32_t CharCliGetMarkerPoint(uint32_t markerId, MapPoint* point);
uint32_t CharCliMissionGetCompletion(uint32_t mission);      // bit 0 from set 4, bit 1 from set 3
uint32_t CharCliMissionGetBonusCompletion(uint32_t mission); // bit 0 from set 2, bit 1 from set 1
// The raw sets (bit n is bit n mod 32 of word n / 32; bits past the end read as 0).
const TArray<uint32_t>* CharCliGetCompletionSet1();
const TArray<uint32_t>* CharCliGetCompletionSet2();
const TArray<uint32_t>* CharCliGetCompletionSet3();
const TArray<uint32_t>* CharCliGetCompletionSet4();
const TArray<uint32_t>* CharCliGetCompletionSet5();
const TArray<uint32_t>* CharCliGetCompletionSet6();

// Decodes a coded grid of width (a multiple of 32) x height blocks into words (width / 32 * height of them,
// zeroed by the caller): bands of 16 rows, each a 16-bit length and that many bytes of run lengths of
// alternating values, starting unexplored. Never reads past bytes; a short or cut band leaves 0 bits.
void CharCliMapDecodeGrid(const uint8_t* data, unsigned bytes, uint32_t width, uint32_t height, uint32_t* words);

// ---- Receivers of the server's messages. Data the state cannot take is logged at Error and dropped.

// 138: the next words of the coded grid; once the announced bytes are in, the grid is decoded and replaces
// the old one. Without a transfer begun by 139 the words are dropped.
void CharCliMapInitData(unsigned wordCount, const uint32_t* words);
// 139: a coded grid of bytes bytes for width x height blocks follows (0 bytes: an empty grid at once). A width
// not a multiple of 32, a side above CHAR_MAP_DIM_MAX or more than CHAR_MAP_INIT_BYTES_MAX bytes is dropped.
void CharCliMapInitBegin(uint32_t width, uint32_t height, uint32_t bytes);
// 140: the 3 x 3 blocks around block (x, y), clipped to the grid, are explored; nothing before the grid.
void CharCliMapMarkPosition(uint32_t x, uint32_t y);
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
