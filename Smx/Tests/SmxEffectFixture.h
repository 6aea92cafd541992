// SmxEffectFixture.h: a live system (48 kHz stereo on the quiet test output) whose registry builds the
// effects by type, with helpers to run one block through a unit and read its parameters back.
#pragma once

#include "Smx/Tests/SmxTestSystem.h"

#include <cmath>
#include <string>
#include <vector>

namespace SmxTest {

class EffectFixture : public SystemFixture {
protected:
    void SetUp() override { start(2, 4); }
    void TearDown() override {
        for (DSPI* unit : units) unit->release(true);
        units.clear();
        SystemFixture::TearDown();
    }
    DSPI* make(int type) {
        DSPI* unit = nullptr;
        EXPECT_EQ(system->createDSPByType(type, &unit), RESULT_OK);
        if (unit) units.push_back(unit);
        return unit;
    }
    // One block of in.size() / channels frames through the unit's read.
    static std::vector<float> run(DSPI* unit, const std::vector<float>& in, int channels) {
        std::vector<float> out(in.size(), -7.0f);
        EXPECT_EQ(unit->description.read(&unit->state, const_cast<float*>(in.data()), out.data(),
                                         unsigned(in.size() / unsigned(channels)), channels, channels),
                  RESULT_OK);
        return out;
    }
    static float value(DSPI* unit, int index, std::string* text = nullptr) {
        float v = -1;
        char buffer[32] = {};
        EXPECT_EQ(unit->getParameter(index, &v, buffer, sizeof buffer), RESULT_OK);
        if (text) *text = buffer;
        return v;
    }
    static std::vector<float> sine(double hz, int rate, unsigned frames, int channels = 1,
                                   double amplitude = 0.5) {
        std::vector<float> v(size_t(frames) * unsigned(channels));
        for (unsigned i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                v[size_t(i) * unsigned(channels) + unsigned(c)] =
                    float(amplitude * sin(2 * M_PI * hz * i / rate));
        return v;
    }
    // Frequency from rising zero crossings of one channel, over the frames from first on.
    static double frequencyOf(const std::vector<float>& v, int rate, int channels = 1, int channel = 0,
                              size_t first = 0) {
        std::vector<double> crossings;
        for (size_t i = first + 1; i < v.size() / unsigned(channels); ++i) {
            const float a = v[(i - 1) * unsigned(channels) + unsigned(channel)];
            const float b = v[i * unsigned(channels) + unsigned(channel)];
            if (a < 0 && b >= 0) crossings.push_back(double(i - 1) + a / (a - b));
        }
        if (crossings.size() < 2) return 0;
        return (crossings.size() - 1) * rate / (crossings.back() - crossings.front());
    }

    std::vector<DSPI*> units;
};

} // namespace SmxTest
