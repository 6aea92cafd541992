// SmxReverbTest.cpp: reverb objects: clamping, the parameters a unit gets, instances and channel sends, a
// zone's presence, the blend of zones' properties, and the system's reverbs with the voices' sends.
#include "Smx/Tests/SmxTestHost.h"
#include "Smx/Tests/SmxTestSystem.h"

#include "Smx/src/SmxReverb.h"
#include "Smx/src/SmxSfxReverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

namespace SmxTest {
namespace {

// A zone listed on the system, as a world's room would be: centre on the x axis, radii and fade.
ReverbI* ListedZone(SystemI* system, int mode, float x, float minDistance, float maxDistance, float fade,
                    int room, float decay) {
    ReverbI* zone = memNew<ReverbI>(__FILE__, __LINE__, 0);
    if (!zone || zone->init(system, true, mode, false) != RESULT_OK) return zone;
    zone->position[0] = x;
    zone->minDistance = minDistance;
    zone->maxDistance = maxDistance;
    zone->fadeRange = fade;
    ReverbProperties p = reverbOffProperties(0);
    p.environment = 2;
    p.room = room;
    p.decayTime = decay;
    zone->setProperties(&p);
    system->reverbs3D.pushBack(&zone->reverbLink);
    return zone;
}

ReverbProperties Ambient(SystemI* system) {
    ReverbProperties p = {};
    system->reverbAmbient.getProperties(&p);
    return p;
}

} // namespace

// Listener 0 at the origin: a zone around it weighs 1, one whose fade it stands halfway through 0.5.
TEST_F(SmxReverbFixture, ZonesBlendIntoTheAmbientReverbByTheirWeights) {
    reverb->release(true);
    reverb = nullptr;
    ReverbI* near = ListedZone(system, 2, 0.0f, 10.0f, 20.0f, 10.0f, -1000, 1.0f);
    ReverbI* half = ListedZone(system, 2, 15.0f, 10.0f, 30.0f, 10.0f, -2000, 4.0f);
    ReverbI* room = ListedZone(system, 1, 15.0f, 10.0f, 30.0f, 10.0f, -3000, 9.0f);
    ASSERT_TRUE(near && half && room);
    EXPECT_EQ(system->countReverbs3D(2), 2);
    EXPECT_EQ(system->countReverbs3D(1), 1);

    // The blend waits for the reverb mix.
    ASSERT_EQ(system->update(), RESULT_OK);
    EXPECT_EQ(Ambient(system).room, -10000);
    EXPECT_EQ(system->reverbAmbient.instances[0].unit, nullptr);
    EXPECT_FLOAT_EQ(room->level, std::pow(10.0f, -1.5f)); // a mode-1 zone takes its presence as its level

    ASSERT_EQ(system->setReverbMixActive(true), RESULT_OK);
    ASSERT_EQ(system->update(), RESULT_OK);
    // Energies: ln(e^-2 + 0.5 e^-4) / 1.5 x 500 = -644.8; times: (1 + 0.5 x 4) / 1.5.
    EXPECT_EQ(Ambient(system).room, -645);
    EXPECT_FLOAT_EQ(Ambient(system).decayTime, 2.0f);
    EXPECT_NE(system->reverbAmbient.instances[0].unit, nullptr); // the blend forces the ambient unit

    // A zone leaving is blended out at once; the last of mode 2 switches the reverb mix off.
    half->release(true);
    EXPECT_EQ(Ambient(system).room, -1000);
    EXPECT_FLOAT_EQ(Ambient(system).decayTime, 1.0f);
    near->release(true);
    bool active = true;
    system->getReverbMixActive(&active);
    EXPECT_FALSE(active);
    EXPECT_EQ(system->countReverbs3D(1), 1);
    room->release(true);
    EXPECT_TRUE(system->reverbs3D.empty());
}

// Geometry between listener 0 and a zone's centre scales its presence by the unblocked part of the reverb
// path; without geometry the zone keeps its whole presence.
TEST_F(SmxReverbFixture, GeometryBetweenListenerAndZoneScalesItsPresence) {
    reverb->release(true);
    reverb = nullptr;
    ReverbI* room = ListedZone(system, 1, 15.0f, 10.0f, 30.0f, 10.0f, -3000, 9.0f);
    ASSERT_NE(room, nullptr);
    ASSERT_EQ(system->update3DReverbs(), RESULT_OK);
    const float whole = room->level;
    EXPECT_FLOAT_EQ(whole, std::pow(10.0f, -1.5f));

    GeometryObject wall; // across the x axis at x = 5, blocking 60 % of the reverb path
    const float v[] = {5, -1, -1, 5, 1, -1, 5, 1, 1, 5, -1, 1};
    ASSERT_EQ(wall.addPolygon(0.9f, 0.6f, false, 4, v, nullptr), RESULT_OK);
    ASSERT_EQ(system->geometry.addGeometry(&wall), RESULT_OK);
    ASSERT_EQ(system->update3DReverbs(), RESULT_OK);
    EXPECT_NEAR(room->level, whole * 0.4f, 1e-6);
    system->geometry.removeGeometry(&wall);
    ASSERT_EQ(system->update3DReverbs(), RESULT_OK);
    EXPECT_FLOAT_EQ(room->level, whole);
    room->release(true);
}

// Less than a whole weight is filled with the ambient properties; an off room fills it with silence.
TEST_F(SmxReverbFixture, TheAmbientPropertiesFillAMissingWeight) {
    reverb->release(true);
    reverb = nullptr;
    ReverbI* half = ListedZone(system, 2, 15.0f, 10.0f, 30.0f, 10.0f, -1000, 3.0f);
    ASSERT_NE(half, nullptr);
    ASSERT_EQ(system->setReverbMixActive(true), RESULT_OK);
    ASSERT_EQ(system->update3DReverbs(), RESULT_OK);
    // 0.5 e^-2 + 0.5 e^-20: -1000 less 3 dB of energy.
    EXPECT_EQ(Ambient(system).room, -1347);
    EXPECT_FLOAT_EQ(Ambient(system).decayTime, 1.5f);

    ReverbProperties ambient = reverbOffProperties();
    ambient.environment = 4;
    ambient.room = -1000;
    ambient.decayTime = 1.0f;
    ASSERT_EQ(system->setAmbientReverb(&ambient), RESULT_OK);
    ASSERT_EQ(system->update3DReverbs(), RESULT_OK);
    EXPECT_EQ(Ambient(system).room, -1000);
    EXPECT_FLOAT_EQ(Ambient(system).decayTime, 2.0f);
    half->release(true);
}

namespace {
int s_outputCalls = 0;
ReverbProperties s_outputGot = {};
Result OutputReverb(OutputState*, const ReverbProperties* p) {
    s_outputGot = *p;
    return ++s_outputCalls > 1 ? RESULT_UNSUPPORTED_OPERATION : RESULT_OK;
}
} // namespace

TEST_F(SmxReverbFixture, TheGlobalReverbReachesTheOutputsReverbCallback) {
    s_outputCalls = 0;
    system->output->descriptor.setReverb = OutputReverb;
    ReverbProperties p = reverbOffProperties(1);
    p.environment = 5;
    p.room = -100;
    ASSERT_EQ(system->setReverbProperties(&p, false), RESULT_OK);
    EXPECT_EQ(s_outputCalls, 1);
    EXPECT_EQ(s_outputGot.instance, 1);
    EXPECT_EQ(s_outputGot.room, -100);
    // The ambient reverb is the library's own: the output never hears of it.
    ReverbProperties ambient = reverbOffProperties();
    ASSERT_EQ(system->setReverbAmbientProperties(&ambient, true), RESULT_OK);
    EXPECT_EQ(s_outputCalls, 1);
    // The output's answer is the call's.
    p.room = -200;
    EXPECT_EQ(system->setReverbProperties(&p, false), RESULT_UNSUPPORTED_OPERATION);
    system->output->descriptor.setReverb = nullptr;
}

namespace {
float SendOf(SystemI* system, ReverbI* reverb, ChannelI* c) {
    DSPConnection* connection = nullptr;
    EXPECT_EQ(reverb->getChannelSend(0, c->index, nullptr, &connection), RESULT_OK);
    (void)system;
    return connection ? connection->volume.load() : -1.0f;
}
} // namespace

// A playing voice connects to an instance made while it plays; its send follows room, volume and the
// reverb mix, and its stop leaves no connection behind.
TEST_F(SmxReverbFixture, AVoiceSendsToTheReverbsByItsRoomLevel) {
    SampleSoftware* dry = sound();
    ChannelI* two = channel(play(dry));
    SampleSoftware* placed = sound(MODE_SOFTWARE_MIX | MODE_3D_SOUND);
    ChannelI* three = channel(play(placed));
    ASSERT_TRUE(two && three);
    ReverbProperties p = reverbOffProperties(0);
    p.environment = 5;
    p.room = 0;
    ASSERT_EQ(system->setReverbProperties(&p, false), RESULT_OK);
    EXPECT_FLOAT_EQ(SendOf(system, &system->reverbGlobal, two), 1.0f);

    struct Case {
        int room, direct;
        float volume, send, headGain;
    } cases[] = {
        {0, 0, 1.0f, 1.0f, 1.0f},
        {-2000, 0, 1.0f, 0.1f, 1.0f},
        {-2000, -2000, 0.5f, 0.05f, 0.05f},
        {-10000, 0, 1.0f, 1e-5f, 1.0f},
    };
    for (const Case& c : cases) {
        ChannelReverbProperties mix = channelReverbDefaults(0);
        mix.room = c.room;
        mix.direct = c.direct;
        ASSERT_EQ(two->setReverbMix(&mix), RESULT_OK);
        ASSERT_EQ(two->setVolume(c.volume, false), RESULT_OK);
        EXPECT_NEAR(SendOf(system, &system->reverbGlobal, two), c.send, 1e-6f) << c.room;
        EXPECT_NEAR(two->reverbDirectGain, c.direct == 0 ? 1.0f : 0.1f, 1e-6f);
        ChannelReverbProperties got = {};
        ASSERT_EQ(two->getReverbMix(&got), RESULT_OK);
        EXPECT_EQ(got.room, c.room);
    }
    EXPECT_EQ(two->setReverbMix(nullptr), RESULT_BAD_ARGUMENT);

    // A 3D voice feeds the global reverb only while the zones' blend is off.
    EXPECT_GT(SendOf(system, &system->reverbGlobal, three), 0.0f);
    ASSERT_EQ(system->setReverbMixActive(true), RESULT_OK);
    ASSERT_EQ(three->setVolume(1.0f, false), RESULT_OK);
    EXPECT_EQ(SendOf(system, &system->reverbGlobal, three), 0.0f);

    ASSERT_EQ(two->stop(), RESULT_OK);
    EXPECT_EQ(SendOf(system, &system->reverbGlobal, two), -1.0f);
    mix();
}

} // namespace SmxTest

namespace SmxTest {
namespace {

std::vector<int16_t> WavSamples(const std::string& path) {
    std::vector<int16_t> samples;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return samples;
    std::fseek(f, 68, SEEK_SET); // the writer's header
    int16_t buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 2, 4096, f)) > 0) samples.insert(samples.end(), buffer, buffer + n);
    std::fclose(f);
    return samples;
}

// Mean square of the stereo file between two times in seconds at 48 kHz.
double WindowEnergy(const std::vector<int16_t>& samples, double from, double to) {
    const size_t a = size_t(from * 48000) * 2, b = std::min(samples.size(), size_t(to * 48000) * 2);
    double sum = 0;
    for (size_t i = a; i < b; ++i) sum += double(samples[i]) * double(samples[i]);
    return b > a ? sum / double(b - a) : 0.0;
}

} // namespace

// A burst of a tenth of a second sent to global reverb instance 0: after the dry sound ends the file
// still sounds, and less and less; without the send it is silent.
TEST(SmxReverbHeard, AVoicesSendLeavesADecayingTailInTheWavFile) {
    std::vector<int16_t> burst(2205);
    for (size_t i = 0; i < burst.size(); ++i)
        burst[i] = int16_t(12000 * std::sin(2 * M_PI * 440 * double(i) / 22050));
    for (bool send : {true, false}) {
        const std::string path = testing::TempDir() + (send ? "smx_reverb_tail.wav" : "smx_reverb_dry.wav");
        {
            TestHost host;
            ASSERT_EQ(host.start(OUTPUT_WAVE_FILE_OFFLINE, (void*)path.c_str(), 4), RESULT_OK);
            SoundI* sound = nullptr;
            ASSERT_EQ(host.createSound(burst.data(), unsigned(burst.size()), 1, 22050, 0, &sound), RESULT_OK);
            if (send) {
                ReverbProperties room = reverbOffProperties(0);
                room.environment = 5;
                room.room = room.roomHF = 0;
                room.decayTime = 1.5f;
                ASSERT_EQ(host.system->setReverbProperties(&room, false), RESULT_OK);
            }
            unsigned handle = 0;
            ASSERT_EQ(host.system->playSound(CHANNEL_PICK, sound, false, &handle), RESULT_OK);
            ChannelI* c = nullptr;
            ASSERT_EQ(validateChannel(handle, &c), RESULT_OK);
            ChannelReverbProperties mix = channelReverbDefaults(0x8);
            ASSERT_EQ(c->setReverbMix(&mix), RESULT_OK);
            for (int i = 0; i < 40; ++i) ASSERT_EQ(host.frame(), RESULT_OK);
            ASSERT_EQ(host.stop(), RESULT_OK);
        }
        const std::vector<int16_t> samples = WavSamples(path);
        ASSERT_GE(samples.size(), size_t(0.8 * 48000) * 2);
        EXPECT_GT(WindowEnergy(samples, 0.0, 0.1), 1e5) << send; // the dry burst
        const double early = WindowEnergy(samples, 0.15, 0.35), late = WindowEnergy(samples, 0.55, 0.75);
        if (send) {
            EXPECT_GT(early, 100.0);
            EXPECT_GT(late, 0.0);
            EXPECT_LT(late, early / 4); // at least 6 dB down 0.4 s later with a 1.5 s decay
        } else {
            EXPECT_EQ(early, 0.0);
            EXPECT_EQ(late, 0.0);
        }
    }
}

} // namespace SmxTest
