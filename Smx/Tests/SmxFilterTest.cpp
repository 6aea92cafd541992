// The filter effects: parameters and their limits, when history is kept, pass-through cases, channel masks,
// and the measured frequency response of each filter.
#include "Smx/src/SmxFilter.h"
#include "Smx/src/SmxPluginFactory.h"
#include "Smx/src/SmxSystem.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace Smx;

namespace {

class SmxFilter : public testing::Test {
protected:
    void SetUp() override {
        system.outputRate = 48000;
        factory.setSystem(&system);
    }
    void TearDown() override {
        for (DSPI* unit : units) memDelete(unit, __FILE__, __LINE__);
    }
    DSPI* make(const DSPDescriptor* d) {
        DSPI* unit = nullptr;
        EXPECT_EQ(factory.createDSP(d, &unit), RESULT_OK);
        if (unit) units.push_back(unit);
        return unit;
    }
    static std::vector<float> run(DSPI* unit, const std::vector<float>& in, int channels) {
        std::vector<float> out(in.size(), -7.0f);
        EXPECT_EQ(unit->description.read(&unit->state, const_cast<float*>(in.data()), out.data(),
                                         unsigned(in.size() / channels), channels, channels),
                  RESULT_OK);
        return out;
    }
    static std::vector<float> sine(double hz, int rate, unsigned frames, int channels = 1) {
        std::vector<float> v(size_t(frames) * channels);
        for (unsigned i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c) v[i * channels + c] = float(sin(2 * M_PI * hz * i / rate));
        return v;
    }
    // The gain in dB of a sine through the unit, measured after the filter has settled.
    double gainDb(DSPI* unit, double hz) {
        unit->reset();
        const unsigned frames = 24000;
        std::vector<float> out = run(unit, sine(hz, system.outputRate, frames), 1);
        double in2 = 0, out2 = 0;
        for (unsigned i = frames / 2; i < frames; ++i) {
            const double x = sin(2 * M_PI * hz * i / system.outputRate);
            in2 += x * x;
            out2 += double(out[i]) * out[i];
        }
        return 10 * log10(out2 / in2);
    }
    // The frequency where the response falls through -3 dB, searched between lo and hi (falling when
    // lowPass, rising otherwise).
    double minus3Db(DSPI* unit, double lo, double hi, bool lowPass) {
        for (int i = 0; i < 30; ++i) {
            const double mid = sqrt(lo * hi);
            const bool above = gainDb(unit, mid) > -3.0103;
            if (above == lowPass)
                lo = mid;
            else
                hi = mid;
        }
        return sqrt(lo * hi);
    }

    SystemI system;
    PluginFactory factory;
    std::vector<DSPI*> units;
};

} // namespace

TEST_F(SmxFilter, Descriptions) {
    struct Case {
        const DSPDescriptor* d;
        const char* name;
        int type, parameters;
        bool reset;
    };
    for (Case c : {Case{dspHighPassDescriptor(), "SMX Highpass", DSPTYPE_HIGHPASS, 2, true},
                   Case{dspParamEQDescriptor(), "SMX ParamEQ", DSPTYPE_PARAMEQ, 3, true},
                   Case{dspLowPassSimpleDescriptor(), "SMX Lowpass Simple", DSPTYPE_LOWPASS_SIMPLE, 1, true},
                   Case{dspITLowPassDescriptor(), "SMX IT Lowpass", DSPTYPE_ITLOWPASS, 2, true},
                   Case{dspLowPassDescriptor(), "SMX Lowpass", DSPTYPE_LOWPASS, 2, false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.d->name, c.name);
        EXPECT_EQ(c.d->version, 0x00010100u);
        EXPECT_EQ(c.d->dspType, c.type);
        EXPECT_EQ(c.d->parameterCount, c.parameters);
        EXPECT_EQ(c.d->reset != nullptr, c.reset);
        EXPECT_EQ(c.d->release, nullptr);
        EXPECT_EQ(c.d->channels, 0);
        DSPI* unit = make(c.d);
        ASSERT_NE(unit, nullptr);
        for (int i = 0; i < c.parameters; ++i) { // every default is in force after create
            float value = 0;
            ASSERT_EQ(unit->getParameter(i, &value, nullptr, 0), RESULT_OK);
            EXPECT_EQ(value, c.d->parameters[i].defaultValue);
        }
    }
    EXPECT_EQ(dspLowPassDescriptor()->getParameter, dspITLowPassDescriptor()->getParameter);
}

TEST_F(SmxFilter, FrequenciesAreLimitedBelowHalfTheOutputRate) {
    struct Case {
        int rate;
        float highPass, eq;
    };
    for (Case c : {Case{22050, 11015, 10925}, Case{48000, 20000, 20000}}) {
        SCOPED_TRACE(c.rate);
        system.outputRate = c.rate;
        DSPI* highPass = make(dspHighPassDescriptor());
        DSPI* eq = make(dspParamEQDescriptor());
        ASSERT_EQ(highPass->setParameter(0, 20000), RESULT_OK);
        ASSERT_EQ(eq->setParameter(0, 20000), RESULT_OK);
        float value = 0;
        char text[16] = {};
        highPass->getParameter(0, &value, text, sizeof(text));
        EXPECT_EQ(value, c.highPass);
        eq->getParameter(0, &value, nullptr, 0);
        EXPECT_EQ(value, c.eq);
        if (c.rate == 22050) EXPECT_STREQ(text, "11015.00");
    }
}

// The pending value is reported before a block puts it in force.
TEST_F(SmxFilter, GetParameterReportsThePendingValue) {
    for (const DSPDescriptor* d : {dspHighPassDescriptor(), dspLowPassSimpleDescriptor(),
                                   dspITLowPassDescriptor(), dspLowPassDescriptor()}) {
        SCOPED_TRACE(d->name);
        DSPI* unit = make(d);
        ASSERT_EQ(unit->setParameter(0, 1234.5f), RESULT_OK);
        float value = 0;
        char text[16] = {};
        ASSERT_EQ(unit->getParameter(0, &value, text, sizeof(text)), RESULT_OK);
        EXPECT_EQ(value, 1234.5f);
        EXPECT_STREQ(text, "1234.50");
    }
}

// After a block of signal the cutoff moves and a block of silence follows: what comes out is the old history
// ringing, unless the move was 1000 Hz or more.
TEST_F(SmxFilter, HighPassClearsHistoryOnlyOnLargeCutoffMoves) {
    struct Case {
        float to;
        bool cleared;
    };
    for (Case c : {Case{6000, true}, Case{5999, false}, Case{4000, true}, Case{4001, false}}) {
        SCOPED_TRACE(c.to);
        DSPI* unit = make(dspHighPassDescriptor());
        run(unit, sine(300, 48000, 64), 1);
        unit->setParameter(0, c.to);
        const std::vector<float> out = run(unit, std::vector<float>(8, 0.0f), 1);
        EXPECT_EQ(fabsf(out[0]) < 1e-15f, c.cleared) << out[0];
    }
}

TEST_F(SmxFilter, PassThroughCases) {
    std::vector<float> in = sine(1000, 48000, 256, 2);
    for (size_t i = 0; i < in.size(); ++i) in[i] += float(i % 7) * 0.01f;

    DSPI* simple = make(dspLowPassSimpleDescriptor()); // 22000 Hz: bit for bit
    simple->setParameter(0, 22000);
    std::vector<float> out = run(simple, in, 2);
    EXPECT_EQ(memcmp(out.data(), in.data(), in.size() * sizeof(float)), 0);

    DSPI* eq = make(dspParamEQDescriptor()); // gain 1: the input, up to rounding
    out = run(eq, in, 2);
    for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(out[i], in[i], 1e-5f) << i;

    DSPI* highPass = make(dspHighPassDescriptor()); // no channel on: the block is copied
    highPass->state.channelMask = 0xFFFC;
    out = run(highPass, in, 2);
    EXPECT_EQ(memcmp(out.data(), in.data(), in.size() * sizeof(float)), 0);
}

TEST_F(SmxFilter, AMaskedOffChannelIsCopied) {
    for (const DSPDescriptor* d : {dspHighPassDescriptor(), dspParamEQDescriptor(), dspLowPassSimpleDescriptor(),
                                   dspITLowPassDescriptor(), dspLowPassDescriptor()}) {
        SCOPED_TRACE(d->name);
        DSPI* unit = make(d);
        if (d == dspParamEQDescriptor()) unit->setParameter(2, 3.0f);
        unit->state.channelMask = 0x0001;
        const std::vector<float> in = sine(3000, 48000, 128, 2);
        const std::vector<float> out = run(unit, in, 2);
        bool filtered = false;
        for (unsigned i = 0; i < 128; ++i) {
            ASSERT_EQ(out[i * 2 + 1], in[i * 2 + 1]) << i;
            filtered |= fabsf(out[i * 2] - in[i * 2]) > 1e-3f;
        }
        EXPECT_TRUE(filtered);
    }
}

// State is kept for 16 channels; the channels past them pass through unchanged and nothing is overrun.
TEST_F(SmxFilter, ChannelsPastSixteenPassThrough) {
    for (const DSPDescriptor* d : {dspHighPassDescriptor(), dspParamEQDescriptor(), dspLowPassSimpleDescriptor(),
                                   dspITLowPassDescriptor(), dspLowPassDescriptor()}) {
        SCOPED_TRACE(d->name);
        DSPI* unit = make(d);
        if (d == dspParamEQDescriptor()) unit->setParameter(2, 3.0f);
        const std::vector<float> in = sine(3000, 48000, 64, 18);
        const std::vector<float> out = run(unit, in, 18);
        for (unsigned i = 0; i < 64; ++i) {
            ASSERT_EQ(out[i * 18 + 16], in[i * 18 + 16]);
            ASSERT_EQ(out[i * 18 + 17], in[i * 18 + 17]);
        }
        EXPECT_NE(out[5 * 18 + 15], in[5 * 18 + 15]);
    }
}

TEST_F(SmxFilter, SilenceCases) {
    DSPI* highPass = make(dspHighPassDescriptor()); // at 22000 Hz and up only silence leaves
    highPass->setParameter(0, 22000);
    for (float x : run(highPass, sine(440, 48000, 64), 1)) ASSERT_EQ(x, 0.0f);
    DSPI* it = make(dspITLowPassDescriptor()); // the lowest cutoff rounds its gain to 0
    it->setParameter(0, 1);
    for (float x : run(it, sine(440, 48000, 64), 1)) ASSERT_EQ(x, 0.0f);
}

// Measured response: a sine well inside the passband keeps its level, one well inside the stopband is cut;
// the four-pole low-pass (a Butterworth at resonance 1) has its -3 dB point at the cutoff. The two-pole
// high-pass at resonance 1 is 0 dB at its cutoff (-3 dB at 0.786 of it), and the simple low-pass, two
// one-pole stages, about -6 dB.
TEST_F(SmxFilter, MeasuredResponse) {
    DSPI* lowPass = make(dspLowPassDescriptor());
    lowPass->setParameter(0, 2000);
    EXPECT_NEAR(gainDb(lowPass, 100), 0.0, 0.1);
    EXPECT_LT(gainDb(lowPass, 8000), -40.0);
    EXPECT_NEAR(minus3Db(lowPass, 500, 8000, true), 2000, 100);

    DSPI* highPass = make(dspHighPassDescriptor());
    highPass->setParameter(0, 2000);
    EXPECT_NEAR(gainDb(highPass, 12000), 0.0, 0.3);
    EXPECT_LT(gainDb(highPass, 200), -30.0);
    EXPECT_NEAR(gainDb(highPass, 2000), 0.0, 0.2);
    EXPECT_NEAR(minus3Db(highPass, 500, 8000, false), 2000 * 0.786, 2000 * 0.786 * 0.05);

    DSPI* simple = make(dspLowPassSimpleDescriptor());
    simple->setParameter(0, 1000);
    EXPECT_NEAR(gainDb(simple, 50), 0.0, 0.1);
    EXPECT_NEAR(gainDb(simple, 1000), -6.0, 1.0);

    DSPI* it = make(dspITLowPassDescriptor());
    it->setParameter(0, 2000);
    EXPECT_NEAR(gainDb(it, 100), 0.0, 0.2);
    EXPECT_LT(gainDb(it, 12000), -20.0);
    // At resonance 1 the tracker filter is nearly critically damped: -3 dB at about half its cutoff.
    EXPECT_NEAR(minus3Db(it, 200, 8000, true), 1017, 50);

    DSPI* eq = make(dspParamEQDescriptor());
    eq->setParameter(0, 4000);
    eq->setParameter(2, 2.0f);
    EXPECT_NEAR(gainDb(eq, 4000), 40 * log10(2.0), 0.2); // the centre takes the gain squared
    EXPECT_NEAR(gainDb(eq, 100), 0.0, 0.3);
}

// Blocks of six and eight channels, every one on, take the unrolled forms: each channel comes out as the
// same channel filtered alone.
TEST_F(SmxFilter, UnrolledFormsMatchEachChannelAlone) {
    for (const DSPDescriptor* d : {dspHighPassDescriptor(), dspParamEQDescriptor(), dspLowPassSimpleDescriptor(),
                                   dspITLowPassDescriptor(), dspLowPassDescriptor()})
        for (int channels : {6, 8}) {
            SCOPED_TRACE(testing::Message() << d->name << " " << channels);
            DSPI* wide = make(d);
            std::vector<float> in(size_t(channels) * 200);
            for (size_t i = 0; i < in.size(); ++i) in[i] = sinf(float(i) * 0.37f) * 0.6f;
            std::vector<float> out = run(wide, in, channels);
            out = run(wide, in, channels); // the state carried over from the first block counts too
            for (int c = 0; c < channels; ++c) {
                DSPI* alone = make(d);
                std::vector<float> mono(200);
                for (size_t i = 0; i < 200; ++i) mono[i] = in[i * channels + c];
                run(alone, mono, 1);
                const std::vector<float> expected = run(alone, mono, 1);
                for (size_t i = 0; i < 200; ++i) ASSERT_NEAR(out[i * channels + c], expected[i], 1e-6f) << c << " " << i;
            }
        }
}
