// A 3D channel's placement and what its update computes: distance gain by roll-off, cone gain, doppler
// pitch and occlusion moving towards its target.
#include "SmxTestSystem.h"

#include "Smx/src/SmxSound.h"

#include <cmath>

using namespace SmxTest;

namespace {

constexpr unsigned MODE_3D = MODE_SOFTWARE_MIX | MODE_3D_SOUND;

class SmxChannel3D : public SystemFixture {
protected:
    SampleSoftware* s = nullptr;
    ChannelI* c = nullptr;

    // A 3D channel with the sound's distance range 1..11, at pos.
    void place(unsigned extraMode, const float* pos, const float* vel = nullptr) {
        if (!system) start(4, 4);
        s = sound(MODE_3D | extraMode, 100000);
        s->minDistance = 1.0f;
        s->maxDistance = 11.0f;
        c = channel(play(s));
        ASSERT_EQ(c->set3DAttributes(pos, vel), RESULT_OK);
    }
};

} // namespace

TEST_F(SmxChannel3D, DistanceGainByRollOff) {
    struct Case {
        unsigned mode;
        float z, gain;
    } cases[] = {
        {MODE_ROLLOFF_INVERSE, 0.5f, 1.0f}, // inside minDistance
        {MODE_ROLLOFF_INVERSE, 1.0f, 1.0f}, // at minDistance
        {MODE_ROLLOFF_INVERSE, 4.0f, 0.25f},
        {MODE_ROLLOFF_INVERSE, 50.0f, 1.0f / 11.0f}, // held at maxDistance
        {MODE_ROLLOFF_LINEAR, 1.0f, 1.0f},
        {MODE_ROLLOFF_LINEAR, 6.0f, 0.5f},
        {MODE_ROLLOFF_LINEAR, 11.0f, 0.0f},
    };
    start(4, 16);
    for (const Case& k : cases) {
        const float pos[3] = {0, 0, k.z};
        place(k.mode, pos);
        ASSERT_EQ(c->update(0), RESULT_OK);
        EXPECT_FLOAT_EQ(c->distance, k.z);
        EXPECT_FLOAT_EQ(c->distanceGain, k.gain) << k.mode << " " << k.z;
        c->stop();
    }
}

TEST_F(SmxChannel3D, RolloffScaleStretchesTheInverseCurve) {
    start(4, 4);
    system->rolloffScale = 2.0f;
    const float pos[3] = {0, 0, 3};
    place(MODE_ROLLOFF_INVERSE, pos);
    c->update(0);
    EXPECT_FLOAT_EQ(c->distanceGain, 1.0f / 5.0f); // 1 + 2 x (3 - 1)
}

TEST_F(SmxChannel3D, RolloffTable) {
    const RolloffPoint points[] = {{2, 0.8f, 0}, {4, 0.4f, 0}, {8, 0.2f, 0}};
    struct Case {
        float z, gain;
    } cases[] = {{1.0f, 1.0f}, {2.0f, 0.8f}, {3.0f, 0.6f}, {6.0f, 0.3f}, {8.0f, 0.2f}, {100.0f, 0.2f}};
    start(4, 16);
    for (const Case& k : cases) {
        const float pos[3] = {k.z, 0, 0};
        place(MODE_ROLLOFF_TABLE, pos);
        c->rolloffPoints = points;
        c->rolloffPointCount = 3;
        c->update(0);
        EXPECT_FLOAT_EQ(c->distanceGain, k.gain) << k.z;
        c->stop();
    }
}

TEST_F(SmxChannel3D, Cone) {
    struct Case {
        float inside, outside, outsideVolume;
        float x, z; // the listener sits at the origin, the source at (x, 0, z) facing +z
        float gain;
    } cases[] = {
        {360, 360, 0.0f, 0, -5, 1.0f}, // open cone: any direction
        {90, 180, 0.2f, 0, -5, 1.0f},  // the listener straight ahead
        {90, 180, 0.2f, 0, 5, 0.2f},   // straight behind
        {90, 270, 0.0f, 5, 0, 0.5f},   // 180 degrees: halfway between the angles
    };
    start(4, 16);
    for (const Case& k : cases) {
        const float pos[3] = {k.x, 0, k.z};
        place(0, pos);
        c->coneInsideAngle = k.inside;
        c->coneOutsideAngle = k.outside;
        c->coneOutsideVolume = k.outsideVolume;
        c->update(0);
        EXPECT_FLOAT_EQ(c->coneGain, k.gain) << k.inside << " " << k.x << " " << k.z;
        c->stop();
    }
}

TEST_F(SmxChannel3D, Doppler) {
    struct Case {
        int listeners;
        float velocity; // along z, the source at z = 10
        int deltaMs;
        float pitch;
    } cases[] = {
        {1, -34.0f, 100, 1.1f}, // approaching at a tenth of the speed of sound
        {1, 34.0f, 100, 0.9f},
        {1, -34.0f, 0, 1.1f}, // no elapsed time: a second is assumed
        {2, -34.0f, 100, 1.0f},
    };
    start(4, 16);
    for (const Case& k : cases) {
        system->listenerCount = k.listeners;
        const float pos[3] = {0, 0, 10};
        const float vel[3] = {0, 0, k.velocity};
        place(0, pos, vel);
        c->update(k.deltaMs);
        EXPECT_NEAR(c->dopplerPitch, k.pitch, 1e-5f) << k.listeners << " " << k.velocity;
        c->stop();
    }
}

TEST_F(SmxChannel3D, TheNearestListenerCounts) {
    start(4, 4);
    system->listenerCount = 2;
    const float far[3] = {0, 0, 100};
    system->set3DListenerAttributes(1, far, nullptr, nullptr, nullptr);
    const float pos[3] = {0, 0, 96};
    place(MODE_ROLLOFF_INVERSE, pos);
    c->update(0);
    EXPECT_FLOAT_EQ(c->distance, 4.0f);
    EXPECT_FLOAT_EQ(c->distanceGain, 0.25f);
}

TEST_F(SmxChannel3D, OcclusionTakesHalfASecondToArrive) {
    const float pos[3] = {0, 0, 1};
    place(0, pos);
    c->directTarget = 1.0f;
    c->reverbTarget = 0.5f;
    for (int i = 0; i < 5; ++i) c->update(100);
    EXPECT_NEAR(c->directOcclusion, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(c->reverbOcclusion, 0.5f);
    EXPECT_NEAR(c->occlusionGain, 0.0f, 1e-5f);
    c->directTarget = 0.0f;
    c->update(100);
    EXPECT_NEAR(c->directOcclusion, 0.8f, 1e-5f);
    c->setPaused(true); // a voice playing while paused takes its target at once
    c->update(100);
    EXPECT_EQ(c->directOcclusion, 0.0f);
}

// With geometry in the system, a wall between the listener and the channel sets the targets; moving the
// channel out from behind it clears them.
TEST_F(SmxChannel3D, GeometryBetweenListenerAndChannelSetsTheTargets) {
    start(4, 4);
    GeometryObject wall; // across the z axis at z = 5
    const float v[] = {-1, -1, 5, -1, 1, 5, 1, 1, 5, 1, -1, 5};
    ASSERT_EQ(wall.addPolygon(0.8f, 0.4f, false, 4, v, nullptr), RESULT_OK);
    ASSERT_EQ(system->geometry.addGeometry(&wall), RESULT_OK);
    const float behind[3] = {0, 0, 10};
    place(0, behind);
    for (int i = 0; i < 5; ++i) c->update(100);
    EXPECT_NEAR(c->directTarget, 0.8f, 1e-6f);
    EXPECT_NEAR(c->reverbTarget, 0.4f, 1e-6f);
    EXPECT_NEAR(c->directOcclusion, 0.8f, 1e-5f);
    const float aside[3] = {5, 0, 10};
    c->set3DAttributes(aside, nullptr);
    c->update(100);
    EXPECT_EQ(c->directTarget, 0.0f);
    EXPECT_EQ(c->reverbTarget, 0.0f);
    system->geometry.removeGeometry(&wall);
}

TEST_F(SmxChannel3D, SettersAndTheirRefusals) {
    start(4, 4);
    ChannelI* flat = channel(play(sound()));
    const float pos[3] = {1, 2, 3};
    EXPECT_EQ(flat->set3DAttributes(pos, nullptr), RESULT_NOT_3D);
    EXPECT_EQ(flat->set3DMinMaxDistance(1, 2), RESULT_NOT_3D);
    EXPECT_EQ(flat->set3DOcclusion(0.5f, 0.5f, true), RESULT_NOT_3D);

    place(0, pos);
    EXPECT_EQ(c->position[2], 3.0f);
    const float nan[3] = {0, std::nanf(""), 0};
    EXPECT_EQ(c->set3DAttributes(nan, nullptr), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(c->position[1], 2.0f);
    struct Case {
        float min, max;
        Result result;
    } ranges[] = {{-1, 5, RESULT_BAD_ARGUMENT},
                  {6, 5, RESULT_BAD_ARGUMENT},
                  {std::nanf(""), 5, RESULT_BAD_ARGUMENT},
                  {2, 5, RESULT_OK},
                  {3, 3, RESULT_OK}};
    for (const Case& k : ranges) EXPECT_EQ(c->set3DMinMaxDistance(k.min, k.max), k.result) << k.min;
    EXPECT_EQ(c->minDistance, 3.0f);
    EXPECT_EQ(c->set3DOcclusion(2.0f, -1.0f, true), RESULT_OK);
    EXPECT_EQ(c->directOcclusion, 1.0f);
    EXPECT_EQ(c->reverbOcclusion, 0.0f);
    EXPECT_EQ(c->directTarget, 1.0f);
    EXPECT_EQ(c->occlusionGain, 0.0f);
}
