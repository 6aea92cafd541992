// StreakFuzz.cpp: streaks behind emitters whose points the input gives (far apart, infinite, NaN), of any
// class, duration (0, negative, 60 s and more, NaN) and handle choice, advanced by any frame time (0, huge,
// negative, NaN), on the recording back end. After every step each running streak has made at most its
// class's 128 segments and holds no more slots than segments, and the frame's draw list holds exactly the
// running streaks; at the end closing the handles and the shut-down free every streak.
//
// Input: operations of a byte each with their arguments; the emitter's points are read from the input as the
// streaks ask for them.
#include "Fuzz/FuzzInput.h"
#include "Fuzz/FuzzRecordWorld.h"
#include "Vq/AgentView/AvStreak.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr unsigned STREAK_FUZZ_MAX_OPS = 256;
constexpr unsigned STREAK_FUZZ_MAX_HANDLES = 16;

const uint32_t STREAK_FUZZ_FLOATS[] = {0x00000000, 0x3F800000, 0xBF800000, 0x42C80000, 0x447A0000, 0x42700000,
                                       0x42960000, 0x4270FFFF, 0x7149F2CA, 0x7FC00000, 0x7F800000, 0xFF800000,
                                       0x0DA24260, 0x3C888889, 0x3D800000, 0x3E800000, 0x00000001, 0x7F7FFFFF,
                                       0x4E6E6B28, 0xCE6E6B28, 0x40000000, 0x3A83126F};

FuzzReader* s_in;
const uint8_t* s_input;
size_t s_inputSize;

#define STREAK_FUZZ_CHECK(cond)                                                                              \
    do {                                                                                                     \
        if (!(cond)) FuzzCheckFailed("StreakFuzz", #cond, __LINE__, s_input, s_inputSize);                   \
    } while (0)

float FuzzFloat(FuzzReader& in) {
    const uint32_t bits = in.Pick(STREAK_FUZZ_FLOATS);
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// The emitter's points, from the input; none once the first bit of the pick byte says so.
unsigned StreakFuzzPoints(HModel, unsigned, MathVec3 points[2]) {
    if (s_in->Byte() & 0x80) return 0;
    for (unsigned i = 0; i < 2; ++i) points[i] = {FuzzFloat(*s_in), FuzzFloat(*s_in), FuzzFloat(*s_in)};
    return 1;
}

class StreakFuzzModel : public CRefObject {};

} // namespace

int StreakFuzzOneInput(const uint8_t* data, size_t size) {
    FuzzRecordWorldOpen("StreakFuzz");
    FuzzReader in{data, size, 0};
    s_in = &in;
    s_input = data;
    s_inputSize = size;
    AvStreakSetPointSourceForTest(StreakFuzzPoints);
    HModel emitter = HandleCast<HModel>(HandleCreate(new StreakFuzzModel, "HModel", 0, nullptr, nullptr));
    std::vector<HStreak> handles;
    for (unsigned op = 0; in.More() && op < STREAK_FUZZ_MAX_OPS; ++op) {
        const uint8_t code = in.Byte();
        switch (code % 4) {
        case 0:
        case 1: {
            const unsigned streakClass = in.Byte() % 24;
            const float duration = FuzzFloat(in);
            const unsigned noHandle = handles.size() >= STREAK_FUZZ_MAX_HANDLES || (code & 0x10);
            HStreak streak = AvStreakCreate(streakClass, (code & 0x20) ? nullptr : emitter, duration,
                                            noHandle, (code >> 6) & 1);
            STREAK_FUZZ_CHECK(!noHandle || !streak);
            if (streak) handles.push_back(streak);
            break;
        }
        case 2: {
            TArray<HGrModel> drawn;
            const bool grew = AvStreakUpdateAll(FuzzFloat(in), &drawn);
            STREAK_FUZZ_CHECK(drawn.Count() == AvStreakGetCount());
            STREAK_FUZZ_CHECK(grew == (drawn.Count() != 0));
            for (unsigned i = 0; i < AvStreakGetCount(); ++i) {
                const AvStreakInfo info = AvStreakGetInfo(i);
                STREAK_FUZZ_CHECK(info.count <= 128);
                STREAK_FUZZ_CHECK(info.slots <= info.count);
            }
            break;
        }
        default:
            if (!handles.empty()) {
                const size_t at = in.Byte() % handles.size();
                HandleClose(handles[at]);
                handles.erase(handles.begin() + (long)at);
            }
            break;
        }
    }
    for (HStreak streak : handles) HandleClose(streak);
    AvStreakShutdown();
    STREAK_FUZZ_CHECK(AvStreakGetCount() == 0);
    HandleClose(emitter);
    AvStreakSetPointSourceForTest(nullptr);
    return 0;
}
