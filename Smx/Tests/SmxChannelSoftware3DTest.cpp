// 3D placement of software voices: the pair of speakers around the direction, the spread at the listener,
// the blend with the 2D pan, the back speakers of four-speaker output, and a listener whose vectors are
// too long.
#include "Smx/src/SmxChannelSoftware.h"

#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxPan.h"
#include "Smx/src/SmxSampleSoftware.h"
#include "Smx/src/SmxSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace Smx;

namespace {

// A system with its speakers placed for a mode, a group unit and one software voice of a 3D sound.
struct Rig {
    SystemI system;
    DSPFilter group;
    VoiceParent parent;
    ChannelSoftware voice;
    SampleSoftware* sample = nullptr;

    Rig(int mode, int outputs, int channels) {
        system.speakerMode = mode;
        system.outputChannels = outputs;
        system.maxInputChannels = 8;
        system.softwareChannelCount = 8;
        EXPECT_EQ(system.initDSP(), RESULT_OK);
        place(mode);
        group.system = &system;
        DSPDescriptor d = {};
        group.setDescription(&d);
        group.defaultFrequency = 48000;
        parent.groupUnit = &group;
        EXPECT_EQ(voice.init(0, &system, nullptr, &group), RESULT_OK);
        voice.parent = &parent;
        WaveFormat w = {};
        w.format = SAMPLEFORMAT_INT16;
        w.channels = channels;
        w.lengthPcm = 100;
        EXPECT_EQ(createSoftwareSample(&system, 0, &w, &sample), RESULT_OK);
        voice.sound = sample;
        voice.setModeBits(MODE_3D_SOUND);
        EXPECT_EQ(voice.allocForSound(), RESULT_OK);
        system.flushDSPRequests(false);
    }
    ~Rig() {
        voice.close();
        system.flushDSPRequests(false);
        sample->release(true);
    }
    // The default placement (stereo: 270 and 90), and the placed speakers by ascending angle.
    void place(int mode) {
        static const int ANGLES[8] = {315, 45, 0, 0, 225, 135, 270, 90};
        static const int ACTIVE[8] = {0, 1, 2, 2, 3, 6, 8, 2}; // leading speakers in use by mode
        for (int s = 0; s < 8; ++s) {
            system.speakers[s].index = s;
            system.speakers[s].angle = mode == SPEAKERS_2 ? (s == SPK_FL ? 270 : 90) : ANGLES[s];
            const bool back = (mode == SPEAKERS_4 || mode == SPEAKERS_5) && (s == SPK_BL || s == SPK_BR);
            system.speakers[s].active = s < ACTIVE[mode] || back;
        }
        std::vector<SpeakerRecord*> placed;
        for (SpeakerRecord& s : system.speakers)
            if (s.active && s.index != SPK_LFE) placed.push_back(&s);
        std::stable_sort(placed.begin(), placed.end(),
                         [](const SpeakerRecord* a, const SpeakerRecord* b) { return a->angle < b->angle; });
        for (size_t i = 0; i < placed.size(); ++i) system.speakerOrder[i] = placed[i];
    }
    // Every output row's target levels for the voice's inputs.
    std::vector<float> levels() {
        std::vector<float> out(size_t(system.outputChannels) * size_t(sample->channels));
        voice.headConnection->getLevels(out.data(), sample->channels);
        return out;
    }
};

TEST(SmxSpeakerAngle, RunsClockwiseFromTheFront) {
    struct Case {
        int x, z, angle;
    } cases[] = {{0, 0, 0},      {0, 256, 0},      {256, 0, 90},      {0, -256, 180},  {-256, 0, 270},
                 {181, 181, 45}, {-181, 181, 315}, {-181, -181, 225}, {181, -181, 135}};
    for (const Case& c : cases) EXPECT_EQ(speakerAngle(c.x, c.z), c.angle) << c.x << "," << c.z;
}

TEST(SmxUpdate3D, MonoStraightAheadSharesTheFrontPairInStereo) {
    Rig rig(SPEAKERS_2, 2, 1);
    rig.parent.position[2] = 5.0f;
    ASSERT_EQ(rig.voice.update3D(), RESULT_OK);
    const std::vector<float> l = rig.levels();
    EXPECT_NEAR(l[0], 0.70710677f, 1e-6);
    EXPECT_NEAR(l[1], 0.70710677f, 1e-6);
    EXPECT_NEAR(rig.voice.listenerAngle, 0.0f, 1e-3);
}

TEST(SmxUpdate3D, AtTheListenerEveryPlacedSpeakerGetsAShareIn51) {
    Rig rig(SPEAKERS_6, 6, 1);
    ASSERT_EQ(rig.voice.update3D(), RESULT_OK);
    const std::vector<float> l = rig.levels();
    const float share = 1.4142135f / 5.0f;
    const float want[6] = {share, share, share, 0.0f, share, share}; // FL FR C LFE BL BR
    for (int r = 0; r < 6; ++r) EXPECT_NEAR(l[size_t(r)], want[r], 1e-6) << r;
}

TEST(SmxUpdate3D, NoThreeDimensionalShareFollowsThe2DPanExactly) {
    Rig rig(SPEAKERS_2, 2, 1);
    rig.parent.position[0] = 3.0f; // hard right in 3D
    rig.parent.panLevel3D = 0.0f;
    rig.parent.pan = -0.4f;
    ASSERT_EQ(rig.voice.update3D(), RESULT_OK);
    const std::vector<float> from3D = rig.levels();
    rig.voice.setPan(-0.4f, 0);
    EXPECT_EQ(rig.levels(), from3D);
}

TEST(SmxUpdate3D, HalfThreeDimensionalBlendsWithThePan) {
    Rig rig(SPEAKERS_2, 2, 1);
    rig.parent.position[0] = 3.0f; // right speaker only
    rig.parent.panLevel3D = 0.5f;
    rig.parent.pan = -1.0f; // left only
    ASSERT_EQ(rig.voice.update3D(), RESULT_OK);
    const std::vector<float> l = rig.levels();
    EXPECT_NEAR(l[0], 0.5f, 1e-6);
    EXPECT_NEAR(l[1], 0.5f, 1e-6);
}

TEST(SmxUpdate3D, BackLeftSourcesReachTheBackLeftOutputOfFourSpeakers) {
    for (int channels : {1, 2}) {
        Rig rig(SPEAKERS_4, 4, channels);
        rig.parent.position[0] = -2.0f;
        rig.parent.position[2] = -2.0f;
        ASSERT_EQ(rig.voice.update3D(), RESULT_OK);
        const std::vector<float> l = rig.levels(); // rows FL, FR, BL, BR
        for (int i = 0; i < channels; ++i) {
            EXPECT_NEAR(l[size_t(2 * channels + i)], 1.0f, 1e-6) << channels << " " << i;
            EXPECT_NEAR(l[size_t(i)], 0.0f, 1e-6) << channels << " " << i;
        }
    }
}

TEST(SmxUpdate3D, SpreadTurnsTheInputsApart) {
    Rig rig(SPEAKERS_2, 2, 2);
    rig.parent.position[2] = 1.0f;
    rig.parent.spreadAngle = 180.0f; // inputs at -90 and +90 degrees: full left and full right
    ASSERT_EQ(rig.voice.update3D(), RESULT_OK);
    const std::vector<float> l = rig.levels(); // rows L, R by inputs 0, 1
    EXPECT_NEAR(l[0], 1.0f, 1e-3);
    EXPECT_NEAR(l[1], 0.0f, 1e-3);
    EXPECT_NEAR(l[2], 0.0f, 1e-3);
    EXPECT_NEAR(l[3], 1.0f, 1e-3);
}

TEST(SmxUpdate3D, ListenerVectorsTooLongFailAndLeaveTheLevels) {
    Rig rig(SPEAKERS_2, 2, 1);
    rig.voice.setPan(-1.0f, 0);
    const std::vector<float> before = rig.levels();
    rig.parent.position[2] = 4.0f;
    rig.system.listeners[0].forward[2] = 1.1f;
    EXPECT_EQ(rig.voice.update3D(), RESULT_LEVEL_RANGE);
    EXPECT_EQ(rig.levels(), before);
    rig.system.listeners[0].forward[2] = 1.005f; // within the tolerance: no NaN reaches the angle
    EXPECT_EQ(rig.voice.update3D(), RESULT_OK);
    EXPECT_EQ(rig.voice.listenerAngle, 0.0f);
}

TEST(SmxUpdate3D, TwoDimensionalVoicesAndVoicesWithoutSource) {
    Rig rig(SPEAKERS_2, 2, 1);
    rig.voice.setPan(-1.0f, 0);
    rig.voice.setModeBits(MODE_2D_SOUND);
    rig.parent.position[0] = 5.0f;
    EXPECT_EQ(rig.voice.update3D(), RESULT_OK);
    EXPECT_EQ(rig.levels()[0], 1.0f);
    rig.voice.setModeBits(MODE_3D_SOUND);
    SoundI* sound = rig.voice.sound;
    rig.voice.sound = nullptr;
    EXPECT_EQ(rig.voice.update3D(), RESULT_BAD_HANDLE);
    rig.voice.sound = sound;
}

} // namespace
