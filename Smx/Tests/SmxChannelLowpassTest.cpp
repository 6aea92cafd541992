// The voice lowpass: software voices carry one when the system is started with a lowpass flag, and
// occlusion and the angle to the listener set its cutoff; fully open it is bypassed and the sound passes
// unfiltered.
#include "Smx/src/SmxChannelSoftware.h"

#include "SmxTestSystem.h"

using namespace SmxTest;

namespace {

class SmxChannelLowpass : public SystemFixture {
protected:
    ChannelSoftware* voiceOf(unsigned handle) {
        ChannelI* c = channel(handle);
        return c ? static_cast<ChannelSoftware*>(c->voices[0]) : nullptr;
    }
};

TEST_F(SmxChannelLowpass, OcclusionAndDirectionSetTheCutoff) {
    struct Case {
        const char* name;
        unsigned flags;
        float direct, angle, panLevel3D;
        bool bypassed;
        float cutoff;
    };
    const Case cases[] = {
        {"half occluded: at most a quarter of the open band", INIT_VOICE_LOWPASS, 0.5f, 0, 1, false, 5512.5f},
        {"open", INIT_VOICE_LOWPASS, 0.0f, 0, 1, true, 0},
        {"the angle counts only with the direction flag", INIT_VOICE_LOWPASS, 0.0f, 180, 1, true, 0},
        {"behind the listener: the lowest cutoff", INIT_DIRECTION_LOWPASS, 0.0f, 180, 1, false, 4000.0f},
        {"beyond the inside angle: between", INIT_DIRECTION_LOWPASS, 0.0f, 225, 1, false, 13025.0f},
        {"half 3D: half way to open", INIT_DIRECTION_LOWPASS, 0.0f, 135, 0.5f, false, 17537.5f},
        {"inside the inside angle", INIT_DIRECTION_LOWPASS, 0.0f, 80, 1, true, 0},
        {"occlusion below the direction's cutoff", INIT_DIRECTION_LOWPASS, 0.75f, 135, 1, false, 1378.125f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(4, 2, c.flags);
        SampleSoftware* s = sound(MODE_SOFTWARE_MIX | MODE_3D_SOUND);
        ChannelSoftware* v = voiceOf(play(s));
        ASSERT_NE(v, nullptr);
        ASSERT_NE(v->lowpass, nullptr);
        EXPECT_EQ(v->lowpass->description.dspType, DSPTYPE_LOWPASS_SIMPLE);
        v->listenerAngle = c.angle;
        v->parent->panLevel3D = c.panLevel3D;
        ASSERT_EQ(v->set3DOcclusion(c.direct, 0.0f), RESULT_OK);
        EXPECT_EQ(v->lowpass->hasFlag(DSP_FLAG_BYPASS), c.bypassed);
        if (!c.bypassed) {
            float cutoff = 0;
            ASSERT_EQ(v->lowpass->getParameter(0, &cutoff, nullptr, 0), RESULT_OK);
            EXPECT_FLOAT_EQ(cutoff, c.cutoff);
        }
        // With a lowpass, occlusion muffles instead of lowering the volume.
        EXPECT_FLOAT_EQ(v->headConnection->volume.load(), 1.0f);
        system->flushDSPRequests(false);
        DSPI* input = nullptr;
        ASSERT_EQ(v->head->getInput(0, &input, nullptr, false), RESULT_OK);
        EXPECT_EQ(input, v->lowpass);
        ASSERT_EQ(v->lowpass->getInput(0, &input, nullptr, false), RESULT_OK);
        EXPECT_EQ(input, v->waveTable);
        TearDown();
        system = nullptr;
        sounds.clear();
    }
}

// Without a lowpass flag there is no lowpass, and occlusion lowers the volume.
TEST_F(SmxChannelLowpass, WithoutTheFlagOcclusionLowersTheVolume) {
    start(4, 2);
    ChannelSoftware* v = voiceOf(play(sound(MODE_SOFTWARE_MIX | MODE_3D_SOUND)));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->lowpass, nullptr);
    ASSERT_EQ(v->set3DOcclusion(0.5f, 0.0f), RESULT_OK);
    EXPECT_FLOAT_EQ(v->headConnection->volume.load(), 0.5f);
}

} // namespace
