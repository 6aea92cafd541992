// CharPool.h: a quantity that changes at a constant rate between server updates and is read at any moment
// from its last known value, the time of that value and the rate (a character's health and energy bars). No
// allocation, no lock; the game thread.
#pragma once

#include <cstdint>

struct CharPool {
    float value = 1;   // at the reference time
    float maximum = 1; // the upper bound, whole points
    float rate = 0;    // per second
    uint32_t time = 0; // the reference time, ms on the agent clock
};

// Every operation takes now, the agent clock's current time in ms. A now before the pool's time (the server
// can set the clock back) projects nothing: the pool reads as its stored value. The values come from the
// server: a non-finite one, a fraction above 1 or a range <= 0 changes nothing and logs an Error line.

// The value projected to now: at most the maximum, and never below 0 for a pool whose value is positive
// (below that, never below its value). Stores nothing.
float CharPoolGet(const CharPool* pool, uint32_t now);
// Stores the projection as the value at now.
void CharPoolUpdate(CharPool* pool, uint32_t now);
// Stores current + delta at now, cut to the maximum and, with clamp, raised to the lower bound of current
// (0 when current > 0, else current). Callers pass CharPoolGet (or a bound of it) as current. Answers the
// stored value; the projection when the values are refused.
float CharPoolAddDelta(CharPool* pool, uint32_t now, float current, float delta, bool clamp);
// Value = fraction x maximum at now.
void CharPoolSetFraction(CharPool* pool, uint32_t now, float fraction);
// Value = min(value, maximum) at now.
void CharPoolSetValue(CharPool* pool, uint32_t now, float value);
// A new maximum: false when it is the maximum already (time untouched) or refused. Else the projection is
// stored at now first (so at most the old maximum), and with adjust the value moves by the change.
bool CharPoolSetRange(CharPool* pool, uint32_t now, float range, bool adjust);
// A new rate: false when it is the rate already (time untouched) or refused. Else the projection is stored at
// now first.
bool CharPoolSetRate(CharPool* pool, uint32_t now, float rate);

// An agent's three pools as the character client keeps them: A and C carry the two bars, B only bounds how
// far A can rise. The agent's status word decides whether ranges adjust the values.
enum : unsigned {
    CHAR_POOL_A = 0,
    CHAR_POOL_B = 1,
    CHAR_POOL_C = 2,
    CHAR_POOLS = 3,
};

// Agent event codes 0x20 (C full, no rate), 0x29 (range of A, then of B) and 0x2A (range of C) with the
// event's value; the ranges adjust the values unless status has CHAR_STATUS_DEAD. Other codes do nothing.
void CharPoolsOnRangeEvent(CharPool pools[CHAR_POOLS], uint32_t status, uint32_t now, uint32_t code,
                           uint32_t value);
// Float event codes 16 and 55 (C rises by x of its maximum), 33 and 34 (fraction x of A or C), 43 and 44
// (rate x of A's or C's maximum per second), 52 and 62 (A rises by x of its maximum from the smaller of the
// projections of A and B); both rises clamped. Other codes do nothing.
void CharPoolsOnValueEvent(CharPool pools[CHAR_POOLS], uint32_t now, uint32_t code, float x);
// Pool B from the server: fraction and rate per second, both of its maximum.
void CharPoolsSetBound(CharPool pools[CHAR_POOLS], uint32_t now, float fraction, float rate);
// A new status word (the caller stores it): with CHAR_STATUS_DEAD all three pools go to 0 with rate 0.
void CharPoolsOnStatus(CharPool pools[CHAR_POOLS], uint32_t now, uint32_t status);
