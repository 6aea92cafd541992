// AvCharData.h: the per-agent character record, kept by agent id whether or not the agent has a view, so
// that the values the server reports before a view exists, or for agents that are not drawn, are not lost;
// and its two stats. Records are made on first use and freed at the agent view's shut-down. The game
// thread.
#pragma once

#include <cstdint>

struct AvStatRecord;

enum : unsigned {
    AV_CHAR_STAT_ENERGY = 0,
    AV_CHAR_STAT_HEALTH = 1,
    AV_CHAR_STATS = 2,
};
constexpr uint32_t CHAR_STATUS_DEAD = 0x10;
constexpr uint32_t CHAR_STATUS_UI_MASK = 0x80008892; // the status bits the interface is told of
constexpr uint8_t AV_LEVEL_UNKNOWN = 255;

// A stat as fractions of its maximum; the amount shown is min(cap, value) clamped to 0..1.
struct CharStat {
    float capRate; // change of cap per second
    float rate;    // change of value per second
    float cap;
    float value;
    uint32_t maximum; // points; 0 until reported
};

namespace IAgentView {
struct CCharData {
    uint16_t guild;
    uint8_t primary, secondary;
    uint8_t level;     // AV_LEVEL_UNKNOWN until reported
    uint8_t teamColor; // 1..7, 0 none
    uint8_t pose;      // kneel pose variant 1..5, 0 default
    CharStat stats[AV_CHAR_STATS];
    uint32_t status;
};
} // namespace IAgentView

// ---- Stats
// result = base + delta, at most 1 and at least 0 when base > 0, else at least base (a negative amount never
// drops further); *change = result - base (change may be null).
void CharStatAdd(float base, float delta, float* result, float* change);
void CharStatAdvance(CharStat* stat, float seconds);
// A new maximum keeps the points: raising it by n points raises the amount by n up to full, lowering it
// lowers the amount by the same points; the rates scale. 0 resets the stat to full without a maximum.
void CharStatSetMax(CharStat* stat, uint32_t maximum);
float CharStatShown(const CharStat& stat); // min(cap, value) clamped to 0..1

// ---- Records
void AvCharDataInit(IAgentView::CCharData* data); // the initial values
// The agent's record, made when missing.
IAgentView::CCharData* AvCharGetData(uint32_t agent);
// The agent's record, or null when it has none.
IAgentView::CCharData* AvCharFindData(uint32_t agent);
// The record back to its initial values, except the pose.
void AvCharDataReset(IAgentView::CCharData* data);
// Both stats of every record advance by their rates.
void AvCharUpdateData(float seconds);
// Frees every record and the table (the agent view's shut-down).
void AvCharDataShutdown();

// ---- Changes a record takes alike as the server's record and as a view's shown copy
// status = bits; a dead status empties both stats (value and rate 0).
void AvCharDataSetStatus(IAgentView::CCharData* data, uint32_t bits);
// As AvCharDataSetStatus, but the stats empty only when the dead bit comes on.
void AvCharDataChangeStatus(IAgentView::CCharData* data, uint32_t bits);
// value = CharStatAdd(min(cap, value), delta); returns the change it took.
float AvCharDataChangeStat(IAgentView::CCharData* data, unsigned stat, float delta);
// A dead record takes the maximum as it is; a living one keeps its points (CharStatSetMax).
void AvCharDataSetMax(IAgentView::CCharData* data, unsigned stat, uint32_t points);
// The stat as the interface reads it: fraction = min(cap, value) clamped to 0..1, cap at least 0; a dead
// record reads fraction and rate 0.
void AvCharDataReadStat(const IAgentView::CCharData& data, unsigned stat, AvStatRecord* record);
