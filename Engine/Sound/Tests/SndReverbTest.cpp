// SndReverbTest.cpp: the listener reverb blended from presets, and occlusion through a fake map whose wall
// the tests put up and take down.
#include "Engine/Sound/SndReverb.h"
#include "Engine/Sound/SndSound.h"
#include "Engine/Sound/Tests/SndScriptTestSupport.h"
#include "Engine/Sound/Tests/SndTestSupport.h"

#include <cstring>

namespace {

// What the fake map answers and counts. It is global because the lambdas in FAKE_MAP capture
// nothing, so SetUp must reset it for each test.
struct FakeMap {
    bool created = true;
    bool wall = false;
    unsigned queries = 0;
} g_map;

// The first function says whether there is a map. The second stands for the line test: it counts
// each call, checks the flags and reports a hit whenever the wall is up.
const SndMapQueries FAKE_MAP = {
    [] { return unsigned(g_map.created); },
    [](const float*, const float*, uint32_t flags, float* fraction) {
        EXPECT_EQ(flags, SND_MAP_LINE_FLAGS);
        ++g_map.queries;
        *fraction = 0.5f;
        return g_map.wall;
    },
};

class SndReverbTest : public SndTest {
protected:
    void SetUp() override {
        SndTest::SetUp();
        g_map = FakeMap{};
        // The engine is handed the address of a constant that lives as long as the program.
        SndSetMapQueries(&FAKE_MAP);
        // Hall becomes preset 0 and Cave preset 1. Cave's decay time of 25 lies above the allowed
        // range on purpose: the tests expect it to come out as 20.1.
        const std::u16string path =
            WriteProfile(175191, u"[Hall]\nRoomEffect=-1000\nDecayTime=3.5\n[Cave]\nRoomEffect=-500\n"
                                 u"DecayTime=25\nReverbPan=0.5, -0.5, 0.25\n");
        // The 1 is no count of presets, since the file holds two.
        ASSERT_EQ(SndLoadReverbPresets(path.c_str()), 1);
    }
    void TearDown() override {
        // Takes the fake map away before the base class shuts down, so later tests don't query it.
        SndSetMapQueries(nullptr);
        SndTest::TearDown();
    }
    // The common start of the occlusion tests: mute device, reverb on and quality 3. With the
    // reverb off, sounds stay clear.
    void StartOccluding() {
        StartMute();
        SndSetReverb(1);
        SndSetQuality(3);
    }
};

TEST_F(SndReverbTest, BlendsUpToFourPresetsAndClamps) {
    const std::vector<SndReverbPreset>& presets = SndGetReverbPresets();
    SndReverbPreset out{};
    // With no sources there is nothing to blend, and the call says so.
    EXPECT_FALSE(SndReverbBlend(nullptr, 0, &out));

    // A source is a preset index and a level in millibels. At level 0 a lone source gives back its
    // preset.
    const SndReverbSource hall[] = {{0, 0}};
    ASSERT_TRUE(SndReverbBlend(hall, 1, &out));
    EXPECT_EQ(out.room, presets[0].room);
    EXPECT_EQ(out.reflections, presets[0].reflections);
    EXPECT_FLOAT_EQ(out.decayTime, presets[0].decayTime);
    EXPECT_FLOAT_EQ(out.reverbPan[0], presets[0].reverbPan[0]);

    const SndReverbSource cave[] = {{1, 0}};
    ASSERT_TRUE(SndReverbBlend(cave, 1, &out));
    EXPECT_FLOAT_EQ(out.decayTime, 20.1f);
    EXPECT_FLOAT_EQ(out.reverbPan[1], -0.5f);

    // Sources add up by how far each field rises above its minimum. For the room, Hall rises by
    // 9,000 from -10,000 and Cave by 9,500, which would end at 8,500 and is cut to 0.
    const SndReverbSource both[] = {{0, 0}, {1, 0}};
    ASSERT_TRUE(SndReverbBlend(both, 2, &out));
    EXPECT_EQ(out.room, 0);                  // -10000 + 9000 + 9500, clamped
    EXPECT_EQ(out.reflections, 1000);        // -10000 + 2 * 7398, clamped
    EXPECT_FLOAT_EQ(out.reverbPan[0], 1.0f); // -1 + 2 + 1.5, clamped
    EXPECT_FLOAT_EQ(out.reverbPan[1], 0.5f); // -1 + 1 + 0.5

    const SndReverbSource quieter[] = {{0, -2000}}; // a tenth of the way up from the minimums
    ASSERT_TRUE(SndReverbBlend(quieter, 1, &out));
    // -2,000 mB is a factor of 0.1, and a tenth of Hall's rise of 9,000 is 900.
    EXPECT_EQ(out.room, -10000 + 900);

    // A fifth source has no effect; a preset the table lacks leaves its source out.
    const SndReverbSource five[] = {{0, 0}, {7, 0}, {-1, 0}, {2, 0}, {1, 0}};
    // Presets 7, -1 and 2 don't exist, yet they use up their places among the first four. Cave is
    // thus the fifth and drops out, which leaves Hall alone.
    ASSERT_TRUE(SndReverbBlend(five, 5, &out));
    SndReverbPreset alone{};
    SndReverbBlend(hall, 1, &alone);
    EXPECT_EQ(out.room, alone.room);
    EXPECT_FLOAT_EQ(out.decayTime, alone.decayTime);
}

TEST_F(SndReverbTest, ClampsEveryFieldButTheOcclusionRoomRatio) {
    SndReverbPreset reverb;
    std::memset(&reverb, 0x7f, sizeof(reverb)); // huge integers and floats
    SndReverbClamp(&reverb);
    // Comparing bytes works because each field must have been replaced by its maximum.
    EXPECT_EQ(std::memcmp(&reverb, &SND_REVERB_MAX, sizeof(reverb)), 0);
    SndOcclusion occlusion;
    // -1 lies within the range of the direct level and stays, while NaN has to be caught by the
    // clamp: ordinary comparisons with it are false.
    std::memset(&occlusion, 0xff, sizeof(occlusion)); // -1 and NaN
    SndOcclusionClamp(&occlusion);
    EXPECT_EQ(occlusion.direct, -1);
    EXPECT_EQ(occlusion.roomRolloffFactor, 0.0f);
    // NaN is the one value that differs from itself, so this holds just when the field was left
    // alone.
    EXPECT_NE(occlusion.occlusionRoomRatio, occlusion.occlusionRoomRatio); // left as it was
    EXPECT_EQ(occlusion.exclusionLFRatio, 0.0f);
}

TEST_F(SndReverbTest, ScriptChoiceReachesTheDevice) {
    StartMute();
    SndSetReverb(1);
    SndSetTypeVolume(1, 1.0f);
    // The script picks preset 1, Cave, and then loops on a wait, so the sound stays alive while
    // the test looks at the result.
    const std::u16string path = WriteFile(
        "cave.snd",
        ScriptAsm().Push(1).Op(SND_OP_REVERB).Push(200).Op(SND_OP_WAIT).Jump(SND_OP_JMP, 0).Container());
    HSound sound = SndPlay(path.c_str(), 1);
    Frames(400);
    SndReverbPreset expected = SndGetReverbPresets()[1];
    SndReverbClamp(&expected);
    EXPECT_EQ(SndReverbGetCurrent().room, expected.room);
    EXPECT_FLOAT_EQ(SndReverbGetCurrent().decayTime, 20.1f);
    HandleClose(sound);
    SndSetReverb(0);
    // Switching the reverb off takes effect at once, without a frame in between.
    EXPECT_EQ(SndReverbGetCurrent().room, -10000);
}

// One sound's occlusion record, frame by frame.
struct Occluded {
    // The height is fixed in the constructor, and the tests vary x alone.
    float position[3];
    SndOcclusion record;
    // Carries the fade and the test times from one update to the next, so each sound needs its
    // own.
    SndOcclusionState state;
    Occluded(float x) : position{x, 0, -120} { SndOcclusionDefault(&record); }
    // Passes -300 as the room level, which the tests expect to find again in the record.
    void Update() { SndOcclusionUpdate(position, -300, &record, &state); }
};

TEST_F(SndReverbTest, NearSoundIsNeverTestedAndFarSoundConvergesBehindAWall) {
    StartOccluding();
    g_map.wall = true;
    Occluded near(200), far(6000);
    for (int i = 0; i < 200; ++i) { // four seconds
        Frames(20);
        // Must come once a frame before the updates, since the number of repeated tests is limited
        // per frame.
        SndOcclusionBeginFrame();
        near.Update();
        far.Update();
    }
    // The near sound stays clear although the wall is up.
    EXPECT_EQ(near.record.occlusion, 0);
    EXPECT_EQ(near.record.room, -300);
    // -1,397 mB is a volume of about 0.2, the level that a fully occluded sound settles at here.
    EXPECT_EQ(far.record.occlusion, -1397);
    EXPECT_EQ(far.record.roomHF, -300);

    // The wall goes: at the next test (1.5 to 2 s later) the sound clears at 0.5 a second.
    g_map.wall = false;
    // Compared as volumes, because the fade is even in volume and not in millibels.
    float previous = SndMbToVolume(far.record.occlusion);
    bool moved = false;
    for (int i = 0; i < 200; ++i) {
        Frames(20);
        SndOcclusionBeginFrame();
        far.Update();
        const float now = SndMbToVolume(far.record.occlusion);
        // A 20 ms frame may add 0.01. The extra 0.002 allows for rounding to whole millibels.
        EXPECT_LE(now - previous, 0.5f * 0.02f + 0.002f) << i;
        moved |= now > previous;
        previous = now;
    }
    EXPECT_TRUE(moved);
    // Four seconds are enough: up to 2 for the next test, and 1.6 to climb from 0.2 to 1 at 0.5 a
    // second.
    EXPECT_EQ(far.record.occlusion, 0);
}

TEST_F(SndReverbTest, ReverbOffOrNoMapLeavesSoundsClear) {
    StartOccluding();
    g_map.wall = true;
    SndSetReverb(0);
    Occluded off(6000);
    Frames(20);
    SndOcclusionBeginFrame();
    off.Update();
    EXPECT_EQ(off.record.room, -10000);
    EXPECT_EQ(off.record.roomHF, -10000);
    EXPECT_EQ(off.record.occlusion, 0);
    SndSetReverb(1);
    g_map.created = false;
    Occluded noMap(6000);
    noMap.Update();
    EXPECT_EQ(noMap.record.occlusion, 0);
    // Neither the sound without reverb nor the one without a map asked for a line.
    EXPECT_EQ(g_map.queries, 0u);
}

TEST_F(SndReverbTest, AtMostThreeRetestsAFrameButEveryFirstTest) {
    StartOccluding();
    // Five copies with separate states, all far enough away to be tested.
    std::vector<Occluded> sounds(5, Occluded(6000));
    Frames(20);
    SndOcclusionBeginFrame();
    for (Occluded& s : sounds) s.Update();
    EXPECT_EQ(g_map.queries, 5u); // first tests are never held back
    unsigned most = 0;
    // Three seconds are longer than the 1.5 to 2 between two tests, so each of the five comes due
    // again.
    for (int i = 0; i < 150; ++i) {
        Frames(20);
        SndOcclusionBeginFrame();
        const unsigned before = g_map.queries;
        for (Occluded& s : sounds) s.Update();
        most = std::max(most, g_map.queries - before);
    }
    // Shows that repeated tests took place. Without them the limit below would hold for no reason.
    EXPECT_GT(g_map.queries, 5u);
    EXPECT_LE(most, 3u);
}

// The engine tests the line to its voiced 3D sounds only.
TEST_F(SndReverbTest, OnlyPositionedSoundsAreTested) {
    StartOccluding();
    g_map.wall = true;
    const std::u16string file = WriteSound("loop.snd", 1, 4);
    // Moves the listener away from the origin, so that a sound without a position can't escape the
    // test just by being near.
    m_listener[0] = 5000.0f;
    HSound flat = SndPlay(file.c_str(), SND_FLAG_LOOPING | 1);
    Load();
    Frames(200);
    EXPECT_EQ(g_map.queries, 0u);
    const float far[3] = {5000, 3000, 0};
    HSound placed = SndPlay3d(file.c_str(), SND_FLAG_LOOPING | 1, far, 100.0f);
    Load();
    Frames(200);
    EXPECT_GT(g_map.queries, 0u);
    HandleClose(flat);
    HandleClose(placed);
}

TEST_F(SndReverbTest, OcclusionFadeCapsEverySound) {
    StartOccluding();
    SndSetOcclusionFade(0.5f, 1000);
    // A near sound is otherwise clear, so what shows in its record is the fade alone.
    Occluded clear(200);
    for (int i = 0; i < 60; ++i) {
        Frames(20);
        SndOcclusionBeginFrame();
        clear.Update();
    }
    // 60 frames make 1.2 s, longer than the fade of 1,000 ms.
    EXPECT_EQ(clear.record.occlusion, SndVolumeToMb(0.5f));
    // With no fade time the cap is gone at the next update, not at the slower pace of a sound that
    // clears from behind a wall.
    SndSetOcclusionFade(1.0f, 0);
    Frames(20);
    SndOcclusionBeginFrame();
    clear.Update();
    EXPECT_EQ(clear.record.occlusion, 0);
}

} // namespace
