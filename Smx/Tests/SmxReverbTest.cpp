// SmxReverbTest.cpp: reverb objects: clamping, the parameters a unit gets, instances and channel sends, a
// zone's presence, and the blend of zones' properties.
#include "Smx/Tests/SmxTestSystem.h"

#include "Smx/src/SmxReverb.h"
#include "Smx/src/SmxSfxReverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace SmxTest {
namespace {

// A reverb that counts the parameters it is given, put in the SFX reverb's place.
int s_parameterSets = 0;
Result CountingSet(DSPState*, int, float) {
    ++s_parameterSets;
    return RESULT_OK;
}

class SmxReverbFixture : public SystemFixture {
protected:
    ReverbI* reverb = nullptr;

    void SetUp() override {
        start(2, 4);
        reverb = memNew<ReverbI>(__FILE__, __LINE__, 0);
        ASSERT_NE(reverb, nullptr);
        ASSERT_EQ(reverb->init(system, true, 2, false), RESULT_OK);
    }
    void TearDown() override {
        if (reverb) reverb->release(true);
        SystemFixture::TearDown();
    }
    // Takes the SFX reverb out of the registry and puts a counting one there.
    void useCountingReverb() {
        int count = 0;
        system->pluginFactory->getNumDSPs(&count);
        for (int i = count - 1; i >= 0; --i) {
            DSPDescriptor* d = nullptr;
            if (system->pluginFactory->getDSP(i, &d) == RESULT_OK && d->dspType == DSPTYPE_SFXREVERB)
                ASSERT_EQ(system->pluginFactory->unload(PLUGIN_DSP, i), RESULT_OK);
        }
        DSPDescriptor d = {};
        std::snprintf(d.name, sizeof(d.name), "counting reverb");
        d.dspType = DSPTYPE_SFXREVERB;
        d.setParameter = CountingSet;
        d.parameterCount = dspSfxReverbDescriptor()->parameterCount;
        d.parameters = dspSfxReverbDescriptor()->parameters;
        ASSERT_EQ(system->pluginFactory->registerDSP(&d, nullptr), RESULT_OK);
    }
};

} // namespace

TEST_F(SmxReverbFixture, PropertiesAreHeldToTheirRanges) {
    ReverbProperties p = reverbOffProperties(1);
    p.environment = 30;
    p.decayTime = 0.0f;
    p.reflectionsDelay = 1.0f;
    p.room = 500;
    p.hfReference = 100.0f;
    p.reflectionsPan[0] = 7.0f; // not clamped
    ASSERT_EQ(reverb->setProperties(&p), RESULT_OK);
    ReverbProperties got = {};
    got.instance = 1;
    ASSERT_EQ(reverb->getProperties(&got), RESULT_OK);
    EXPECT_EQ(got.environment, 25);
    EXPECT_EQ(got.decayTime, 0.1f);
    EXPECT_EQ(got.reflectionsDelay, 0.3f);
    EXPECT_EQ(got.room, 0);
    EXPECT_EQ(got.hfReference, 1000.0f);
    EXPECT_EQ(got.reflectionsPan[0], 7.0f);
    for (int bad : {-1, 4}) {
        p.instance = bad;
        EXPECT_EQ(reverb->setProperties(&p), RESULT_BAD_REVERB_SLOT) << bad;
        got.instance = bad;
        EXPECT_EQ(reverb->getProperties(&got), RESULT_BAD_REVERB_SLOT) << bad;
    }
    EXPECT_EQ(reverb->getProperties(nullptr), RESULT_BAD_ARGUMENT);
}

TEST_F(SmxReverbFixture, InitLeavesEveryInstanceOnTheOffSet) {
    ReverbProperties got = {};
    got.instance = 3;
    ASSERT_EQ(reverb->getProperties(&got), RESULT_OK);
    const ReverbProperties off = reverbOffProperties(3);
    EXPECT_EQ(std::memcmp(&got, &off, sizeof(got)), 0);
}

TEST_F(SmxReverbFixture, AnInstanceRendersThroughAnSfxReverbWithoutItsDrySignal) {
    ASSERT_EQ(reverb->createInstance(0), RESULT_OK);
    DSPI* unit = reverb->instances[0].unit;
    ASSERT_NE(unit, nullptr);
    EXPECT_STREQ(unit->description.name, "SFX Reverb");
    EXPECT_EQ(unit->description.channels, system->outputChannels);
    float dry = 0.0f;
    ASSERT_EQ(unit->getParameter(SFXREVERB_DRYLEVEL, &dry, nullptr, 0), RESULT_OK);
    EXPECT_EQ(dry, -10000.0f);
    ASSERT_EQ(reverb->createInstance(0), RESULT_OK); // a second time keeps the unit
    EXPECT_EQ(reverb->instances[0].unit, unit);
    EXPECT_EQ(reverb->createInstance(4), RESULT_BAD_REVERB_SLOT);
    ASSERT_EQ(reverb->deleteInstance(0), RESULT_OK);
    EXPECT_EQ(reverb->instances[0].unit, nullptr);
}

TEST_F(SmxReverbFixture, OnlyChangedPropertiesReachTheUnit) {
    useCountingReverb();
    ASSERT_EQ(reverb->createInstance(2), RESULT_OK);
    ReverbProperties p = reverbOffProperties(2);
    p.environment = 3;
    p.room = -1000;
    p.decayTime = 2.0f;
    s_parameterSets = 0;
    ASSERT_EQ(reverb->setProperties(&p), RESULT_OK);
    EXPECT_EQ(s_parameterSets, 2); // room and decay time
    EXPECT_TRUE(reverb->instances[2].unit->hasFlag(DSP_FLAG_ACTIVE));
    s_parameterSets = 0;
    ASSERT_EQ(reverb->setProperties(&p), RESULT_OK);
    EXPECT_EQ(s_parameterSets, 0);
    s_parameterSets = 0;
    ASSERT_EQ(reverb->refresh(false), RESULT_OK); // applied again whole
    EXPECT_EQ(s_parameterSets, 14);
}

TEST_F(SmxReverbFixture, ChannelSendsCheckTheirInstanceAndChannel) {
    ChannelReverbProperties got = {};
    ASSERT_EQ(reverb->getChannelSend(0, 3, &got, nullptr), RESULT_OK);
    EXPECT_EQ(got.flags, 15u); // made at init for instance 0
    EXPECT_EQ(got.occlusionRoomRatio, 1.5f);
    EXPECT_EQ(reverb->getChannelSend(1, 0, &got, nullptr), RESULT_BAD_REVERB_SLOT); // no sends yet
    ASSERT_EQ(reverb->createInstance(1), RESULT_OK);
    ASSERT_EQ(reverb->getChannelSend(1, 0, &got, nullptr), RESULT_OK);
    EXPECT_EQ(got.flags, 0u);
    ChannelReverbProperties mine = channelReverbDefaults(0x10);
    mine.room = -300;
    ASSERT_EQ(reverb->setChannelSend(1, 2, &mine, nullptr), RESULT_OK);
    ASSERT_EQ(reverb->getChannelSend(1, 2, &got, nullptr), RESULT_OK);
    EXPECT_EQ(got.room, -300);
    ASSERT_EQ(reverb->setChannelLevel(1, 2, 0.5f), RESULT_OK);
    float level = 0.0f;
    ASSERT_EQ(reverb->getChannelLevel(1, 2, &level), RESULT_OK);
    EXPECT_EQ(level, 0.5f);
    for (int channel : {-1, 4}) {
        EXPECT_EQ(reverb->setChannelSend(1, channel, &mine, nullptr), RESULT_BAD_ARGUMENT) << channel;
        EXPECT_EQ(reverb->getChannelLevel(1, channel, &level), RESULT_BAD_ARGUMENT) << channel;
    }
    EXPECT_EQ(reverb->getChannelLevel(1, 0, nullptr), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(reverb->setChannelLevel(5, 0, 1.0f), RESULT_BAD_REVERB_SLOT);
}

TEST_F(SmxReverbFixture, PresenceFadesFromTheInnerRadius) {
    reverb->minDistance = 10.0f;
    reverb->maxDistance = 30.0f;
    reverb->fadeRange = 20.0f;
    const struct {
        float distance, gain, weight;
    } cases[] = {
        {0.0f, 1.0f, 1.0f},  {10.0f, 1.0f, 1.0f}, {20.0f, std::pow(10.0f, -1.5f), 0.5f},
        {30.0f, 0.0f, 0.0f}, {50.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        const float point[3] = {0.0f, 0.0f, c.distance};
        float gain = -1.0f, weight = -1.0f;
        ASSERT_EQ(reverb->getPresence(point, &gain, &weight), RESULT_OK);
        EXPECT_NEAR(gain, c.gain, 1e-6f) << c.distance;
        EXPECT_NEAR(weight, c.weight, 1e-6f) << c.distance;
    }
    reverb->active = false; // an inactive zone is everywhere
    const float far[3] = {0.0f, 0.0f, 100.0f};
    float gain = 0.0f, weight = 0.0f;
    reverb->getPresence(far, &gain, &weight);
    EXPECT_EQ(gain, 1.0f);
    EXPECT_EQ(weight, 1.0f);
}

TEST(SmxReverbBlend, ZonesBlendByTheirWeights) {
    float acc[REVERB_ACCUMULATOR_FLOATS] = {};
    ReverbProperties out = {};
    ReverbI::finish(&out, acc, 1.0f);
    EXPECT_EQ(out.room, -10000);
    EXPECT_EQ(out.reverb, -10000);
    EXPECT_EQ(out.hfReference, 1.0f);
    EXPECT_EQ(out.decayTime, 0.0f);

    ReverbProperties a = reverbOffProperties(), b = reverbOffProperties();
    a.room = 0;
    b.room = -1000;
    a.decayTime = 1.0f;
    b.decayTime = 3.0f;
    a.hfReference = 1000.0f;
    b.hfReference = 10000.0f;
    ReverbI::accumulate(acc, a, 0.25f);
    ReverbI::accumulate(acc, b, 0.75f);
    ReverbI::finish(&out, acc, 1.0f);
    EXPECT_FLOAT_EQ(out.decayTime, 2.5f);
    EXPECT_NEAR(out.hfReference, std::pow(10.0f, 3.75f), 1.0f); // geometric
    const float energy = 0.25f * std::exp(0.0f) + 0.75f * std::exp(-2.0f);
    EXPECT_EQ(out.room, int(std::floor(std::log(energy) * 500.0f + 0.5f)));

    float roomOnly[REVERB_ACCUMULATOR_FLOATS] = {};
    ReverbI::accumulateRoom(roomOnly, b, 1.0f);
    ReverbI::finish(&out, roomOnly, 1.0f);
    EXPECT_EQ(out.room, -1000); // one zone blends to itself
    EXPECT_EQ(out.reverb, -10000);
}

} // namespace SmxTest
