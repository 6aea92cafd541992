// The reverberator: its parameters' scaling and mode, the channel bits, the output against a plain model
// of the combs and allpasses, a frozen tail that keeps its energy, and a mono block kept inside its buffer.
#include "Smx/src/SmxDspReverb.h"
#include "Smx/Tests/SmxEffectFixture.h"

#include <cstring>

using namespace SmxTest;

namespace {

// A plain model: eight combs and four allpasses a side, the sizes and constants of the unit.
struct Reference {
    struct Line {
        std::vector<float> ring;
        size_t at = 0;
        float store = 0;
    };
    Line combs[2][8], allpasses[2][4];
    float gain = 0.015f, feedback, damp1, damp2, wet1, wet2, dry;

    Reference(float room, float damp, float wet, float dryLevel, float width) {
        const int comb[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        const int allpass[4] = {556, 441, 341, 225};
        for (int side = 0; side < 2; ++side) {
            for (int i = 0; i < 8; ++i) combs[side][i].ring.assign(size_t(comb[i] + 23 * side), 0.0f);
            for (int i = 0; i < 4; ++i) allpasses[side][i].ring.assign(size_t(allpass[i] + 23 * side), 0.0f);
        }
        feedback = room * 0.28f + 0.7f;
        damp1 = damp * 0.4f;
        damp2 = 1 - damp1;
        const float w = wet * 3;
        wet1 = w * (width + 1) * 0.5f;
        wet2 = w * (1 - width) * 0.5f;
        dry = dryLevel * 2;
    }
    float side(int s, float x) {
        float y = 0;
        for (Line& c : combs[s]) {
            const float out = c.ring[c.at];
            c.store = out * damp2 + c.store * damp1;
            c.ring[c.at] = x + c.store * feedback;
            c.at = (c.at + 1) % c.ring.size();
            y += out;
        }
        for (Line& a : allpasses[s]) {
            const float b = a.ring[a.at];
            a.ring[a.at] = y + b * 0.5f;
            a.at = (a.at + 1) % a.ring.size();
            y = b - y;
        }
        return y;
    }
    void frame(float inL, float inR, float& outL, float& outR) {
        const float x = (inL + inR) * gain;
        const float l = side(0, x), r = side(1, x);
        outL = l * wet1 + r * wet2 + inL * dry;
        outR = r * wet1 + l * wet2 + inR * dry;
    }
};

double Energy(const std::vector<float>& v) {
    double e = 0;
    for (float x : v) e += double(x) * x;
    return e;
}

} // namespace

using SmxReverb = EffectFixture;

TEST_F(SmxReverb, ParametersReadBackUnscaled) {
    DSPI* unit = make(DSPTYPE_REVERB);
    ASSERT_NE(unit, nullptr);
    EXPECT_STREQ(unit->description.name, "SMX Reverb");
    EXPECT_EQ(unit->description.parameterCount, 6);
    struct Case {
        int index;
        float set, expected;
        const char* text;
    };
    for (Case c : {Case{0, 0.5f, 0.5f, "0.50"}, Case{1, 0.25f, 0.25f, "0.25"}, Case{2, 0.33f, 0.33f, "0.33"},
                   Case{3, 0.66f, 0.66f, "0.66"}, Case{4, 0.0f, 0.0f, "0.00"}, Case{5, 0.49f, 0.0f, "NORMAL"},
                   Case{5, 0.5f, 1.0f, "FREEZE"}, Case{5, 0.0f, 0.0f, "NORMAL"}}) {
        SCOPED_TRACE(c.index);
        ASSERT_EQ(unit->setParameter(c.index, c.set), RESULT_OK);
        std::string text;
        EXPECT_NEAR(value(unit, c.index, &text), c.expected, 1e-6);
        EXPECT_EQ(text, c.text);
    }
}

// The unit's output equals the plain model sample for sample, for full width and for no width (where both
// wet levels are equal and the sides cross-feed).
TEST_F(SmxReverb, OutputEqualsThePlainModel) {
    for (float width : {1.0f, 0.0f, 0.4f}) {
        SCOPED_TRACE(width);
        DSPI* unit = make(DSPTYPE_REVERB);
        ASSERT_EQ(unit->setParameter(0, 0.8f), RESULT_OK);
        ASSERT_EQ(unit->setParameter(1, 0.3f), RESULT_OK);
        ASSERT_EQ(unit->setParameter(4, width), RESULT_OK);
        Reference reference(0.8f, 0.3f, 0.33f, 0.66f, width);
        std::vector<float> in = sine(330, 48000, 3000, 2);
        for (size_t i = 0; i < in.size(); i += 2) in[i + 1] *= -0.5f;
        const std::vector<float> out = run(unit, in, 2);
        for (size_t i = 0; i < in.size(); i += 2) {
            float l, r;
            reference.frame(in[i], in[i + 1], l, r);
            ASSERT_EQ(out[i], l) << i;
            ASSERT_EQ(out[i + 1], r) << i;
        }
    }
}

TEST_F(SmxReverb, ChannelBitsAndExtraChannels) {
    std::vector<float> in = sine(440, 48000, 2048, 4);
    for (size_t i = 0; i < in.size(); ++i) in[i] *= float(1 + i % 4);
    struct Case {
        uint16_t mask;
        bool leftSame, rightSame;
    };
    for (Case c :
         {Case{0x2, true, false}, Case{0x1, false, true}, Case{0x0, true, true}, Case{0xF, false, false}}) {
        SCOPED_TRACE(c.mask);
        DSPI* unit = make(DSPTYPE_REVERB);
        unit->state.channelMask = c.mask;
        const std::vector<float> out = run(unit, in, 4);
        bool left = true, right = true, rest = true;
        for (size_t i = 0; i < in.size(); i += 4) {
            left = left && out[i] == in[i];
            right = right && out[i + 1] == in[i + 1];
            rest = rest && out[i + 2] == in[i + 2] && out[i + 3] == in[i + 3];
        }
        EXPECT_EQ(left, c.leftSame);
        EXPECT_EQ(right, c.rightSame);
        EXPECT_TRUE(rest); // channels 2 and 3 pass through
    }
}

TEST_F(SmxReverb, FreezeKeepsTheTail) {
    DSPI* unit = make(DSPTYPE_REVERB);
    ASSERT_EQ(unit->setParameter(3, 0.0f), RESULT_OK); // wet only
    run(unit, sine(500, 48000, 4800, 2), 2);
    ASSERT_EQ(unit->setParameter(5, 1.0f), RESULT_OK);
    // Energy over whole seconds: the combs' different lengths beat against each other within one.
    const std::vector<float> silence(2 * 48000, 0.0f);
    const double first = Energy(run(unit, silence, 2));
    ASSERT_GT(first, 1e-3);
    for (int i = 0; i < 8; ++i) run(unit, silence, 2); // 10 s in all
    const double last = Energy(run(unit, silence, 2));
    EXPECT_NEAR(last / first, 1.0, 0.1);

    // Back to normal: the tail decays, to about 3e-6 of the frozen energy in its second second (a leaky
    // freeze is what the ten seconds above catch; this side needs no more than the decay itself).
    ASSERT_EQ(unit->setParameter(5, 0.0f), RESULT_OK);
    run(unit, silence, 2);
    EXPECT_LT(Energy(run(unit, silence, 2)), first * 1e-3);
}

// A mono block feeds its one channel to both inputs and writes only itself: nothing past the block is read
// or written (the sanitizer sees a block of exactly its size).
TEST_F(SmxReverb, MonoStaysInsideItsBlock) {
    DSPI* unit = make(DSPTYPE_REVERB);
    std::vector<float> in = sine(440, 48000, 512);
    const std::vector<float> out = run(unit, in, 1);
    Reference reference(0.5f, 0.5f, 0.33f, 0.66f, 1.0f);
    for (size_t i = 0; i < in.size(); ++i) {
        const float x = (in[i] + in[i]) * 0.015f;
        const float l = reference.side(0, x);
        ASSERT_EQ(out[i], l * reference.wet1 + in[i] * reference.dry) << i;
    }
}
