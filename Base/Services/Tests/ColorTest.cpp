// ColorTest.cpp: HSL and RGB both ways with the six-digit third constants, hue wrapping, and the average of
// byte colours with its fraction taken upward.
#include "Base/Services/Color.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

TEST(Color, Average) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint8_t expected[3];
    };
    const Case cases[] = {
        {{0, 10, 255, 1, 20, 255}, {1, 15, 255}}, // (0 + 1) / 2 rounds up; (10 + 20) / 2 exactly
        {{0, 0, 0}, {0, 0, 0}},
        {{0, 0, 0, 0, 0, 0, 1, 1, 1}, {1, 1, 1}}, // a third taken upward
        {{255, 0, 7, 254, 0, 8, 0, 0, 9}, {170, 0, 8}},
    };
    for (const Case& c : cases) {
        uint8_t out[3] = {};
        ColorAverage((unsigned)c.bytes.size() / 3, c.bytes.data(), out);
        for (unsigned k = 0; k < 3; ++k) EXPECT_EQ(out[k], c.expected[k]) << (int)k;
    }
}

TEST(Color, Anchors) {
    float h, s, l;
    ColorRgbToHsl(1, 0, 0, &h, &s, &l);
    EXPECT_FLOAT_EQ(h, 0.0f);
    EXPECT_FLOAT_EQ(s, 1.0f);
    EXPECT_FLOAT_EQ(l, 0.5f);

    float r, g, b;
    ColorHslToRgb(0, 1, 0.5f, &r, &g, &b);
    EXPECT_NEAR(r, 1.0f, 1e-5);
    EXPECT_NEAR(g, 0.0f, 1e-5);
    EXPECT_NEAR(b, 0.0f, 1e-5);

    // Grey: no hue, no saturation, and back again.
    ColorRgbToHsl(0.25f, 0.25f, 0.25f, &h, &s, &l);
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(s, 0.0f);
    EXPECT_FLOAT_EQ(l, 0.25f);
    ColorHslToRgb(0.7f, 0, 0.25f, &r, &g, &b);
    EXPECT_EQ(r, 0.25f);
    EXPECT_EQ(g, 0.25f);
    EXPECT_EQ(b, 0.25f);

    // Blue has its maximum in b: hue two thirds, by the six-digit constant.
    ColorRgbToHsl(0, 0, 1, &h, &s, &l);
    EXPECT_FLOAT_EQ(h, 0.666666f);
}

TEST(Color, HueToChannelWrapsAndClamps) {
    EXPECT_FLOAT_EQ(ColorHueToChannel(0.2f, 0.8f, -0.9f), ColorHueToChannel(0.2f, 0.8f, 0.1f));
    EXPECT_FLOAT_EQ(ColorHueToChannel(0.2f, 0.8f, 1.25f), ColorHueToChannel(0.2f, 0.8f, 0.25f));
    EXPECT_FLOAT_EQ(ColorHueToChannel(0.2f, 0.8f, 0.4f), 0.8f);  // 2h < 1
    EXPECT_FLOAT_EQ(ColorHueToChannel(0.2f, 0.8f, 0.9f), 0.2f);  // past two thirds
    EXPECT_FLOAT_EQ(ColorHueToChannel(-0.5f, 2.0f, 0.4f), 1.0f); // clamped
    EXPECT_FLOAT_EQ(ColorHueToChannel(-0.5f, 2.0f, 0.9f), 0.0f);
}

TEST(Color, RoundTripStaysClose) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (unsigned i = 0; i < 1000; ++i) {
        float r = unit(random), g = unit(random), b = unit(random);
        float h, s, l, r2, g2, b2;
        ColorRgbToHsl(r, g, b, &h, &s, &l);
        ASSERT_GE(h, 0.0f);
        ASSERT_LE(h, 1.0f);
        ColorHslToRgb(h, s, l, &r2, &g2, &b2);
        // The six-digit thirds cost a few millionths.
        EXPECT_NEAR(r2, r, 1e-4) << i;
        EXPECT_NEAR(g2, g, 1e-4) << i;
        EXPECT_NEAR(b2, b, 1e-4) << i;
    }
}

} // namespace
