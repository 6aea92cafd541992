// Random.cpp: the context generator's state per property context, its steps, and CRandom's steps.
#include "Base/Rtl/Random.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"

namespace {

struct RandomState {
    uint32_t seed1, seed2;
    uint32_t w; // the multiplier-18000 half
    uint32_t z; // the multiplier-36969 half
};

// The default context's generator. Never freed.
constinit RandomState s_defaultState = {RANDOM_DEFAULT_SEED1, RANDOM_DEFAULT_SEED2, RANDOM_DEFAULT_SEED1,
                                        RANDOM_DEFAULT_SEED2};

// 0xFFFFFF x 2^-56, exact as a float: scales 2^32 to just below 1.
constexpr float RANDOM_FLOAT_SCALE = 0x0.FFFFFFp-32f;
constexpr float CRANDOM_FLOAT_SCALE = 0x1p-31f;

void* CreateRandomState() {
    RandomState* state = static_cast<RandomState*>(MemAlloc(sizeof(RandomState), 0, __FILE__, __LINE__));
    *state = {RANDOM_DEFAULT_SEED1, RANDOM_DEFAULT_SEED2, RANDOM_DEFAULT_SEED1, RANDOM_DEFAULT_SEED2};
    return state;
}

void DestroyRandomState(void* state) {
    if (state != &s_defaultState) MemFree(state);
}

bool Register() {
    PropRegisterCreate(PROP_SLOT_RANDOM, CreateRandomState);
    PropRegisterDestroy(PROP_SLOT_RANDOM, DestroyRandomState);
    PropContext* current = PropContextGet();
    PropContextSet(nullptr);
    PropSetSlot(PROP_SLOT_RANDOM, &s_defaultState);
    PropContextSet(current);
    return true;
}

// Why: a function-local static, so that another file's static initialiser that draws a number before this
// file's initialisers ran still finds the default context's generator in place.
void EnsureRegistered() {
    [[maybe_unused]] static const bool s_registered = Register();
}

[[maybe_unused]] const bool s_registeredAtStart = (EnsureRegistered(), true);

RandomState* CurrentState() {
    void* state = PropGetSlot(PROP_SLOT_RANDOM);
    if (!state && PropIsDefault()) {
        EnsureRegistered();
        state = PropGetSlot(PROP_SLOT_RANDOM);
    }
    if (!state) ASSERT_TEXT("context");
    return static_cast<RandomState*>(state);
}

uint32_t Next(RandomState* state) {
    state->z = 36969 * (state->z & 0xFFFF) + (state->z >> 16);
    if (!state->z) state->z = RANDOM_DEFAULT_SEED2;
    state->w = 18000 * (state->w & 0xFFFF) + (state->w >> 16);
    if (!state->w) state->w = RANDOM_DEFAULT_SEED1;
    return ((state->z & 0xFFFF) << 16) + state->w;
}

} // namespace

void RandomSeed(uint32_t seed1, uint32_t seed2) {
    RandomState* state = CurrentState();
    state->seed1 = seed1 ? seed1 : RANDOM_DEFAULT_SEED1;
    state->seed2 = seed2 ? seed2 : RANDOM_DEFAULT_SEED2;
    state->w = state->seed1;
    state->z = state->seed2;
}

uint32_t RandomUnsigned() {
    return Next(CurrentState());
}

uint32_t RandomRange(uint32_t min, uint32_t max) {
    uint32_t value = Next(CurrentState());
    // Why: an empty range would divide by zero; it yields its one end, and the stream still moves on.
    if (max == min) return min;
    return min + value % (max - min);
}

float RandomFloat() {
    return (float)Next(CurrentState()) * RANDOM_FLOAT_SCALE;
}

float RandomFloatRange(float min, float max) {
    float unit = RandomFloat();
    return min + unit * (max - min);
}

namespace {
thread_local uint32_t s_randState = 1;
} // namespace

void RandomRandSeed(uint32_t seed) {
    s_randState = seed;
}

unsigned RandomRand() {
    s_randState = s_randState * 214013u + 2531011u;
    return (s_randState >> 16) & RANDOM_RAND_MAX;
}

void CRandom::Initialize(uint32_t seed) {
    m_seed = seed ? seed : DEFAULT_SEED;
    m_state = m_seed;
}

uint32_t CRandom::GetUnsigned() {
    uint32_t x = m_state * 48271u - (m_state / 44488u) * 0x7FFFFFFFu;
    if ((int32_t)x < 0) x += 0x80000000u;
    if (!x) x = DEFAULT_SEED;
    m_state = x;
    return x;
}

float CRandom::GetFloat() {
    return (float)GetUnsigned() * CRANDOM_FLOAT_SCALE;
}

uint32_t CRandom::GetRange(uint32_t min, uint32_t max) {
    uint32_t value = GetUnsigned();
    uint32_t span = max - min + 1;
    // Why: the full 32-bit range wraps the span to 0, which would divide by zero.
    if (!span) return min + value;
    return min + value % span;
}
