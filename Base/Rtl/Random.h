// Random.h: the context generator (one stream per property context) and CRandom, a small generator whose
// exact sequence is part of what it generates.
#pragma once

#include <cstdint>

// ---- Context generator --------------------------------------------------------------------------------
// Each property context draws from its own generator (two 16-bit multiply-with-carry halves); the default
// context has one for the whole process. The calls use the current context's, on its thread; a context made
// without creators has none, and the calls then assert.

constexpr uint32_t RANDOM_DEFAULT_SEED1 = 0x1F123BB5;
constexpr uint32_t RANDOM_DEFAULT_SEED2 = 0x159A55E5;

void RandomSeed(uint32_t seed1, uint32_t seed2); // restarts the stream; a zero seed takes its default
uint32_t RandomUnsigned();                       // next 32-bit value
// min + (next value mod (max - min)): from min up to but not including max. max == min gives min.
uint32_t RandomRange(uint32_t min, uint32_t max);
float RandomFloat();                          // in [0, 1); the largest value is 0.99999994
float RandomFloatRange(float min, float max); // min + RandomFloat() x (max - min)

// ---- The runtime's 15-bit generator -------------------------------------------------------------------
// Stands for the C runtime's rand() wherever stored sequences or effects rely on its shape (glibc's rand has
// another range): x = x x 214013 + 2531011, result (x >> 16) & 0x7FFF. One state per thread, 1 at start.

constexpr unsigned RANDOM_RAND_MAX = 32767;

void RandomRandSeed(uint32_t seed); // restarts this thread's stream (tests seed it for fixed sequences)
unsigned RandomRand();              // next value in [0, RANDOM_RAND_MAX]

// ---- CRandom ------------------------------------------------------------------------------------------

// A generator owned by its caller; the same seed gives the same sequence everywhere. One thread at a time.
class CRandom {
public:
    static constexpr uint32_t DEFAULT_SEED = 123459876; // taken for seed 0

    void Initialize(uint32_t seed);
    uint32_t GetUnsigned(); // in [1, 2^31 - 1]
    float GetFloat();       // in [0, 1]: values from 2^31 - 64 up give exactly 1.0
    // min + (next value mod (max - min + 1)): both ends included. For min 0 and max 0xFFFFFFFF, where the
    // span wraps to 0, min + the next value.
    uint32_t GetRange(uint32_t min, uint32_t max);

private:
    uint32_t m_seed = DEFAULT_SEED;
    uint32_t m_state = DEFAULT_SEED;
};
