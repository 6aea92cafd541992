// CharPool.cpp: the arithmetic of the smoothed pools, and how an agent's three pools follow the server's
// value codes.
#include "Vq/Char/CharPool.h"

#include "Base/Rtl/Log.h"
#include "Vq/AgentView/AvCharData.h"

#include <algorithm>
#include <cmath>

namespace {

// The lowest a projection or a clamped change may reach from a value: a positive pool stops at 0, one the
// server set to 0 or below stays where it is.
float CharPoolLowerBound(float from) {
    return from > 0 ? 0.0f : from;
}

// Why: server messages come as floats; a NaN or infinity stored once would stick to the bar for good.
bool CharPoolAreFinite(const char* operation, float a, float b = 0) {
    if (std::isfinite(a) && std::isfinite(b)) return true;
    LogMsg(LOG_ERROR, "%s: %g or %g not finite; the pool is left as it was", operation, (double)a, (double)b);
    return false;
}

} // namespace

float CharPoolGet(const CharPool* pool, uint32_t now) {
    // Why: the server can set the agent clock back; the unsigned difference would then wrap to days and
    // throw the bar to full or empty.
    const int32_t elapsed = (int32_t)(now - pool->time);
    const float v = pool->value + pool->rate * (float)std::max(elapsed, 0) * 0.001f;
    if (v > pool->maximum) return pool->maximum;
    return std::max(v, CharPoolLowerBound(pool->value));
}

void CharPoolUpdate(CharPool* pool, uint32_t now) {
    pool->value = CharPoolGet(pool, now);
    pool->time = now;
}

float CharPoolAddDelta(CharPool* pool, uint32_t now, float current, float delta, bool clamp) {
    float value = current + delta;
    if (!CharPoolAreFinite("CharPoolAddDelta", delta, value)) return CharPoolGet(pool, now);
    if (value > pool->maximum)
        value = pool->maximum;
    else if (clamp)
        value = std::max(value, CharPoolLowerBound(current));
    pool->value = value;
    pool->time = now;
    return value;
}

void CharPoolSetFraction(CharPool* pool, uint32_t now, float fraction) {
    if (!CharPoolAreFinite("CharPoolSetFraction", fraction, fraction * pool->maximum)) return;
    if (fraction > 1.0f) {
        LogMsg(LOG_ERROR, "CharPoolSetFraction: fraction %g above 1; the pool is left as it was",
               (double)fraction);
        return;
    }
    pool->value = fraction * pool->maximum;
    pool->time = now;
}

void CharPoolSetValue(CharPool* pool, uint32_t now, float value) {
    if (!CharPoolAreFinite("CharPoolSetValue", value)) return;
    pool->value = std::min(value, pool->maximum);
    pool->time = now;
}

bool CharPoolSetRange(CharPool* pool, uint32_t now, float range, bool adjust) {
    if (!CharPoolAreFinite("CharPoolSetRange", range)) return false;
    if (range <= 0) {
        LogMsg(LOG_ERROR, "CharPoolSetRange: range %g not above 0; the pool is left as it was",
               (double)range);
        return false;
    }
    if (pool->maximum == range) return false;
    // The stored projection is at most the old maximum, so a rise never passes the new one.
    CharPoolUpdate(pool, now);
    if (adjust) pool->value += range - pool->maximum;
    pool->maximum = range;
    return true;
}

bool CharPoolSetRate(CharPool* pool, uint32_t now, float rate) {
    if (!CharPoolAreFinite("CharPoolSetRate", rate)) return false;
    if (pool->rate == rate) return false;
    CharPoolUpdate(pool, now);
    pool->rate = rate;
    return true;
}

// ---- An agent's pools -------------------------------------------------------------------------------

void CharPoolsOnRangeEvent(CharPool pools[CHAR_POOLS], uint32_t status, uint32_t now, uint32_t code,
                           uint32_t value) {
    const bool adjust = !(status & CHAR_STATUS_DEAD);
    switch (code) {
    case 0x20:
        CharPoolSetFraction(&pools[CHAR_POOL_C], now, 1.0f);
        CharPoolSetRate(&pools[CHAR_POOL_C], now, 0);
        break;
    case 0x29:
        CharPoolSetRange(&pools[CHAR_POOL_A], now, (float)value, adjust);
        CharPoolSetRange(&pools[CHAR_POOL_B], now, (float)value, adjust);
        break;
    case 0x2A:
        CharPoolSetRange(&pools[CHAR_POOL_C], now, (float)value, adjust);
        break;
    }
}

void CharPoolsOnValueEvent(CharPool pools[CHAR_POOLS], uint32_t now, uint32_t code, float x) {
    CharPool* a = &pools[CHAR_POOL_A];
    CharPool* c = &pools[CHAR_POOL_C];
    switch (code) {
    case 16:
    case 55:
        CharPoolAddDelta(c, now, CharPoolGet(c, now), x * c->maximum, true);
        break;
    case 33:
        CharPoolSetFraction(a, now, x);
        break;
    case 34:
        CharPoolSetFraction(c, now, x);
        break;
    case 43:
        CharPoolSetRate(a, now, x * a->maximum);
        break;
    case 44:
        CharPoolSetRate(c, now, x * c->maximum);
        break;
    case 52:
    case 62: {
        // Why: pool B is the ceiling that A's rises cannot pass.
        const float current = std::min(CharPoolGet(a, now), CharPoolGet(&pools[CHAR_POOL_B], now));
        CharPoolAddDelta(a, now, current, x * a->maximum, true);
        break;
    }
    }
}

void CharPoolsSetBound(CharPool pools[CHAR_POOLS], uint32_t now, float fraction, float rate) {
    CharPool* b = &pools[CHAR_POOL_B];
    CharPoolSetValue(b, now, fraction * b->maximum);
    CharPoolSetRate(b, now, rate * b->maximum);
}

void CharPoolsOnStatus(CharPool pools[CHAR_POOLS], uint32_t now, uint32_t status) {
    if (!(status & CHAR_STATUS_DEAD)) return;
    for (unsigned i = 0; i < CHAR_POOLS; ++i) {
        CharPoolSetFraction(&pools[i], now, 0);
        CharPoolSetRate(&pools[i], now, 0);
    }
}
