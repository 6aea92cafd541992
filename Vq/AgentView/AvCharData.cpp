// AvCharData.cpp: the character records by agent id and the arithmetic of their two stats.
#include "Vq/AgentView/AvCharData.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Pool.h"
#include "Vq/AgentView/AgentView.h"

#include <algorithm>

using IAgentView::CCharData;

namespace {

TArray<CCharData*> s_charDataTable; // by agent id; null where an agent has no record
TPool<CCharData> s_charDataPool;

// In field order: both rates 0, cap and value full at 1, maximum 0 for not yet reported.
constexpr CharStat CHAR_STAT_INITIAL = {0, 0, 1, 1, 0};

} // namespace

// ---- Stats

void CharStatAdd(float base, float delta, float* result, float* change) {
    // Why: an amount already below zero never drops further, but it may rise.
    const float lower = base > 0 ? 0.0f : base;
    // From 0.3 a delta of -0.5 stops at 0, a change of -0.3; from -0.2 a delta of -0.1 stays at
    // -0.2.
    const float sum = std::max(lower, std::min(1.0f, base + delta));
    *result = sum;
    if (change) *change = sum - base;
}

void CharStatAdvance(CharStat* stat, float seconds) {
    // Value and cap advance independently, so value may stand above cap; readers take the smaller
    // of the two.
    if (stat->rate != 0) CharStatAdd(stat->value, stat->rate * seconds, &stat->value, nullptr);
    if (stat->capRate != 0) CharStatAdd(stat->cap, stat->capRate * seconds, &stat->cap, nullptr);
}

namespace {

// One fraction and its rate carried from maximum from to maximum to, keeping the points.
void CharStatRescale(float* fraction, float* rate, uint32_t from, uint32_t to) {
    // At 0.1 of 100, lowering to 80 gives (10 - 20) / 80 = -0.125. The negative fraction is kept,
    // so raising back to 100 gives (-10 + 20) / 100 = 0.1 again.
    const float points = (float)from * *fraction;
    // Converted before subtracting, since an unsigned difference would wrap when the maximum is
    // lowered.
    float gain = (float)to - (float)from;
    if (gain > 0) gain = std::min(gain, (float)to - points);
    *fraction = (points + gain) / (float)to;
    *rate = *rate * (float)from / (float)to;
}

} // namespace

void CharStatSetMax(CharStat* stat, uint32_t maximum) {
    if (!maximum) {
        *stat = CHAR_STAT_INITIAL;
        return;
    }
    // A first maximum has no points to carry: rescaling from 0 would force the fractions to full
    // and the rates to 0.
    if (stat->maximum) {
        CharStatRescale(&stat->value, &stat->rate, stat->maximum, maximum);
        CharStatRescale(&stat->cap, &stat->capRate, stat->maximum, maximum);
    }
    stat->maximum = maximum;
}

float CharStatShown(const CharStat& stat) {
    return std::clamp(std::min(stat.cap, stat.value), 0.0f, 1.0f);
}

// ---- Records

void AvCharDataInit(CCharData* data) {
    *data = {};
    data->level = AV_LEVEL_UNKNOWN;
    for (CharStat& stat : data->stats) stat = CHAR_STAT_INITIAL;
}

CCharData* AvCharGetData(uint32_t agent) {
    const unsigned count = s_charDataTable.Count();
    if (agent >= count) {
        s_charDataTable.SetCount(agent + 1);
        // The new slots must be null, because the lookups take null to mean no record.
        for (unsigned i = count; i <= agent; ++i) s_charDataTable[i] = nullptr;
    }
    CCharData*& entry = s_charDataTable[agent];
    if (!entry) {
        entry = s_charDataPool.New();
        AvCharDataInit(entry);
    }
    return entry;
}

CCharData* AvCharFindData(uint32_t agent) {
    return agent < s_charDataTable.Count() ? s_charDataTable[agent] : nullptr;
}

void AvCharDataReset(CCharData* data) {
    const uint8_t pose = data->pose;
    AvCharDataInit(data);
    data->pose = pose;
}

void AvCharUpdateData(float seconds) {
    for (unsigned i = 0; i < s_charDataTable.Count(); ++i) {
        if (CCharData* data = s_charDataTable[i])
            for (CharStat& stat : data->stats) CharStatAdvance(&stat, seconds);
    }
}

void AvCharDataShutdown() {
    for (unsigned i = 0; i < s_charDataTable.Count(); ++i)
        if (s_charDataTable[i]) s_charDataPool.Delete(s_charDataTable[i]);
    s_charDataTable.Clear();
    s_charDataPool.Clear();
}

// ---- Changes

namespace {

void CharDataEmptyStats(CCharData* data) {
    // Cap and its rate stay as they are, so the cap keeps advancing on a dead record.
    for (CharStat& stat : data->stats) stat.value = stat.rate = 0;
}

} // namespace

void AvCharDataSetStatus(CCharData* data, uint32_t bits) {
    data->status = bits;
    if (bits & CHAR_STATUS_DEAD) CharDataEmptyStats(data);
}

void AvCharDataChangeStatus(CCharData* data, uint32_t bits) {
    // Tested against the old status, so this must come before the assignment; a repeated dead bit
    // leaves the stats alone.
    if ((bits & ~data->status) & CHAR_STATUS_DEAD) CharDataEmptyStats(data);
    data->status = bits;
}

float AvCharDataChangeStat(CCharData* data, unsigned stat, float delta) {
    ASSERT(stat < AV_CHAR_STATS);
    CharStat& s = data->stats[stat];
    float change = 0;
    // Starting from the smaller one drops what value holds above cap: value 0.9, cap 0.6 and delta
    // -0.1 give 0.5.
    CharStatAdd(std::min(s.cap, s.value), delta, &s.value, &change);
    return change;
}

void AvCharDataSetMax(CCharData* data, unsigned stat, uint32_t points) {
    ASSERT(stat < AV_CHAR_STATS);
    // Rescaling would give a dead record points: 0 of 100 raised to 120 would become 20 / 120.
    if (data->status & CHAR_STATUS_DEAD)
        data->stats[stat].maximum = points;
    else
        CharStatSetMax(&data->stats[stat], points);
}

void AvCharDataReadStat(const CCharData& data, unsigned stat, AvStatRecord* record) {
    ASSERT(stat < AV_CHAR_STATS);
    const CharStat& s = data.stats[stat];
    const bool dead = (data.status & CHAR_STATUS_DEAD) != 0;
    // A value changed after death stays in the record but reads as 0 while the dead bit is set.
    record->fraction = dead ? 0.0f : CharStatShown(s);
    record->maximum = s.maximum;
    record->rate = dead ? 0.0f : s.rate;
    record->cap = std::max(s.cap, 0.0f);
    record->status = data.status;
}
