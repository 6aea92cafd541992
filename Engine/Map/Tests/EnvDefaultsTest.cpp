// EnvDefaultsTest.cpp: the settings a map without stored environment data starts with, field by field, and
// what they mean for the haze, the sky, the water and the wind.
#include "Engine/Map/MapEnv.h"
#include "Engine/Map/MapEnvSky.h"
#include "Engine/Map/MapWater.h"

#include <gtest/gtest.h>

namespace {

const EnvRecord& D = ENV_DEFAULT_RECORD;

void ExpectColor(EnvColor c, uint8_t r, uint8_t g, uint8_t b) {
    EXPECT_EQ(c.r, r);
    EXPECT_EQ(c.g, g);
    EXPECT_EQ(c.b, b);
}

} // namespace

TEST(EnvDefaults, EveryFieldHasItsDefault) {
    struct Real {
        const char* name;
        float value, expected;
    } reals[] = {
        {"zone x", D.x, 0},
        {"zone y", D.y, 0},
        {"inner radius squared", D.innerRadiusSq, 0},
        {"outer radius squared", D.outerRadiusSq, 0},
        {"cloud opacity", D.clouds.cloudOpacity, 1},
        {"cloud fade band", D.clouds.cloudFadeBand, 0},
        {"cloud altitude", D.clouds.cloudHeight, 1600},
        {"cloud repeat", D.clouds.cloudTiling, 4},
        {"cloud drift", D.clouds.cloudScrollSpeed, 0.5f},
        {"bloom", D.post.bloom, 0},
        {"saturation", D.post.saturation, 1},
        {"tint amount", D.post.tintAmount, 0},
        {"haze start", D.haze.hazeStart, 5000},
        {"haze end", D.haze.hazeEnd, 15000},
        {"height haze lower", D.haze.hazeHeightLow, -1000},
        {"height haze upper", D.haze.hazeHeightHigh, -1000},
        {"ambient intensity", D.light.ambientIntensity, 0.7f},
        {"sun intensity", D.light.sunIntensity, 0.8f},
        {"sun elevation", D.light.sunAngle, 0.7853982f},
        {"inner dome size", D.sky.skyLayerScale, 1},
        {"sky haze offset", D.sky.skyHazeOffset, 0},
        {"sky haze extent", D.sky.skyHazeHeight, 0},
        {"sky drift", D.sky.skyScrollU, 0},
        {"inner dome drift", D.sky.skyScrollV, 0},
        {"sun size", D.sky.sunSize, 0},
        {"water level", D.water.waterLevel, 0},
        {"wave height", D.water.waveAmplitude, 1},
        {"noise scale", D.water.patternScale, 1},
        {"layer scale", D.water.patternScale2, 1},
        {"noise drift", D.water.patternScrollSpeed, 1},
        {"pattern scale", D.water.surfaceScale, 1},
        {"pattern drift", D.water.surfaceScrollSpeed, 1},
        {"fresnel", D.water.fresnel, 0.5f},
        {"specular strength", D.water.specular, 0},
        {"reflection layer size", D.water.specularSize, 0.5f},
        {"wind azimuth", D.wind.windDirection, 0},
        {"wind elevation", D.wind.windElevation, 0},
        {"gust amount", D.wind.windGust, 0},
        {"wind speed", D.wind.windSpeed, 0},
    };
    for (const Real& r : reals) EXPECT_EQ(r.value, r.expected) << r.name;
    // Every override bit, not only the eight in use.
    EXPECT_EQ(D.flags, 0xFFFFFFFFu);
    ExpectColor(D.post.tintColor, 0xFF, 0xFF, 0xFF);
    ExpectColor(D.haze.hazeColor, 0x60, 0x80, 0x80);
    ExpectColor(D.light.ambientColor, 0xC8, 0xC8, 0xFF);
    ExpectColor(D.light.sunColor, 0xFF, 0xFF, 0x80);
    EXPECT_EQ(D.water.waterKind, 1u);
    EXPECT_EQ(D.water.waterFlags, 7u);
    EXPECT_EQ(D.water.absorptionColor, 0xC080B0D0u);
    EXPECT_EQ(D.water.surfaceColor, 0x60808080u);
    const wchar* const names[] = {
        D.clouds.cloudTexture, D.extraName,      D.sky.skyTexture[0],  D.sky.skyTexture[1],
        D.sky.skyTexture[2],   D.sky.sunTexture, D.water.waterPattern, D.water.waterPerturbation};
    for (const wchar* name : names) EXPECT_EQ(name, nullptr);
}

// What the defaults mean: no height haze (the device enables it only when the upper bound, negated, exceeds
// the lower), no cloud layer and no sun (both need a texture), still air, and reflective water without
// specular.
TEST(EnvDefaults, ConsequencesForTheWorld) {
    EXPECT_FALSE(-D.haze.hazeHeightHigh > -D.haze.hazeHeightLow);
    EXPECT_EQ(D.clouds.cloudTexture, nullptr);
    EnvSkyVertex sun[4];
    EXPECT_FALSE(EnvSkyBuildSun(D.sky, {0.7071f, 0, 0.7071f}, 1000, sun));
    EXPECT_EQ(D.wind.windSpeed + D.wind.windGust + D.wind.windDirection + D.wind.windElevation, 0.0f);
    MapWaterParams water = {};
    water.waveAmplitude = D.water.waveAmplitude;
    water.patternScale = D.water.patternScale;
    water.patternScale2 = D.water.patternScale2;
    water.fresnel = D.water.fresnel;
    water.specular = D.water.specular;
    EXPECT_EQ(MapWaterRequestTechnique(water), 3u); // Fresnel, no specular
}
