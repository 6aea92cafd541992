// SndSoundTest.cpp: playing sounds on the mute device: 3D range and stereo files, the 256-sound cap by
// priority, handles and detaching, the once-only flag, and nearest-first voices per category.
#include "Engine/Sound/SndLocal.h"
#include "Engine/Sound/Tests/SndTestSupport.h"

#include <algorithm>

namespace {

// The category limits of 300 lie above the 256-sound cap, so they cannot get in the way of the cap
// test. Start is kept out of SetUp so that a test can load another profile before SndInitialize
// runs.
class SndPlayTest : public SndTest {
protected:
    // The base set-up has to run first: it makes the default archive that holds the profile, and
    // its own SndLoadCategories(nullptr) would otherwise replace these limits.
    void SetUp() override {
        SndTest::SetUp();
        SndLoadCategories(WriteProfile(175192, u"[default]\nMinSounds = 300\nMaxSounds = 300\n").c_str());
    }
    void Start() {
        SndSetDeviceOverrideForTest(SndTestScriptedDevice(false, false));
        SndInitialize(1);
        SndUpdate();
    }
};

const float FAR[3] = {30000, 0, 0}; // beyond 40 x 480

TEST_F(SndPlayTest, RangeAndStereoDecideWhat3dMeans) {
    Start();
    const std::u16string mono = WriteSound("mono.snd", 1, 40);
    const std::u16string stereo = WriteSound("stereo.snd", 2, 40);
    // Out of range, a mono one-shot is dropped for good, while a looping one is kept without a
    // voice. Only the stereo sound therefore counts in the SndGetStat(0) check below, although two
    // handles report that they play.
    HSound oneShot = SndPlay3d(mono.c_str(), 1, FAR, 1.0f);
    HSound stereoFar = SndPlay3d(stereo.c_str(), SND_FLAG_MOVABLE | 1, FAR, 1.0f);
    HSound looping = SndPlay3d(mono.c_str(), SND_FLAG_LOOPING | 1, FAR, 1.0f);
    Load();
    EXPECT_FALSE(SndIsPlaying(oneShot));
    EXPECT_TRUE(SndIsPlaying(stereoFar)); // played as a 2D sound
    EXPECT_TRUE(SndIsPlaying(looping));   // waits without a voice
    EXPECT_EQ(SndGetStat(0), 1u);
    const float moved[3] = {100, 0, 0};
    EXPECT_TRUE(SndSetPosition(stereoFar, moved)); // a 2D sound does not move
    EXPECT_TRUE(SndTestMovedX().empty());
    const float near[3] = {10, 0, 0};
    HSound movable = SndPlay3d(mono.c_str(), SND_FLAG_MOVABLE | 1, near, 1.0f);
    // The sound is already at this place, so the device gets no call and only the later move to
    // 100 is recorded.
    EXPECT_TRUE(SndSetPosition(movable, near));  // within the move threshold
    EXPECT_TRUE(SndSetPosition(movable, moved)); // beyond it
    EXPECT_EQ(SndTestMovedX(), std::vector<float>{100});
    SndStop(movable, 0);
    EXPECT_FALSE(SndIsPlaying(movable));
    HandleClose(movable);
    // From x = 29000 the looping sound at 30000 is 1,000 away, inside the range of 19,200, so it
    // gets a voice. The stereo sound lasts about a second and still plays after these 200 ms,
    // which makes two.
    m_listener[0] = 29000;
    Frames(200, 100);
    EXPECT_EQ(SndGetStat(0), 2u);
    EXPECT_EQ(SndTestPlayedX().back(), 30000.0f);
    for (HSound h : {oneShot, stereoFar, looping})
        HandleClose(h);
}

// A request counts itself among the 256: with 255 sounds playing, the next one meets the cap.
TEST_F(SndPlayTest, AtTheCapAnInterfaceSoundEvictsABackgroundOne) {
    Start();
    const std::u16string file = WriteSound("long.snd", 1, 400);
    const std::u16string ui = WriteSound("ui.snd", 1, 400);
    SndPlay(file.c_str(), SND_FLAG_NO_HANDLE);
    Load();
    // With the sound above this makes 256 requests but 255 sounds: the last one finds 255 playing,
    // counts itself as number 256 and is refused.
    for (unsigned i = 1; i < 256; ++i)
        SndPlay(file.c_str(), SND_FLAG_NO_HANDLE);
    EXPECT_EQ(SndGetStat(0), 255u);
    HSound background = SndPlay(file.c_str(), 0);
    EXPECT_FALSE(SndIsPlaying(background));
    // The new sound takes the place of one that plays, so the count stays at 255.
    HSound interface = SndPlay(ui.c_str(), 2);
    Load();
    EXPECT_TRUE(SndIsPlaying(interface));
    EXPECT_EQ(SndGetStat(0), 255u);
    HandleClose(background);
    HandleClose(interface);
}

TEST_F(SndPlayTest, ClosingAHandleStopsOnlyLoopingSoundsUnlessDetached) {
    Start();
    const std::u16string file = WriteSound("a.snd", 1, 400);
    // Loading the file here lets each case below start its sound inside SndPlay, as the loop does
    // not call Load.
    SndPlay(file.c_str(), SND_FLAG_NO_HANDLE | 1);
    Load();
    const struct {
        uint32_t flags;
        bool detach;
        unsigned left;
    } cases[] = {{SND_FLAG_LOOPING, false, 0}, {0, false, 1}, {SND_FLAG_LOOPING, true, 1}, {0, true, 1}};
    for (const auto& c : cases) {
        // Three of the cases leave a sound running, which would add to the count of the next case.
        SndStopAll(0);
        HSound h = SndPlay(file.c_str(), c.flags | 1);
        ASSERT_TRUE(SndIsPlaying(h));
        if (c.detach) {
            SndDetach(h);
            EXPECT_FALSE(SndIsPlaying(h));
        }
        HandleClose(h);
        EXPECT_EQ(SndGetStat(0), c.left) << c.flags << c.detach;
    }
}

TEST_F(SndPlayTest, TheOnceFlagGivesAHandleWithoutASoundWhileTheFileSounds) {
    Start();
    const std::u16string file = WriteSound("a.snd", 1, 40);
    HSound first = SndPlay(file.c_str(), SND_FLAG_NOT_IF_SOUNDING | 1);
    // The second request comes before the file has loaded, so a sound that still waits for its
    // data already blocks it.
    HSound second = SndPlay(file.c_str(), SND_FLAG_NOT_IF_SOUNDING | 1);
    Load();
    EXPECT_TRUE(SndIsPlaying(first));
    EXPECT_FALSE(SndIsPlaying(second));
    // 40 frames of 1,152 samples at 44.1 kHz last about 1,045 ms, so 1,200 ms are enough to end
    // the sound.
    Frames(1200, 100); // the first ends and is reaped
    EXPECT_FALSE(SndIsPlaying(first));
    HSound third = SndPlay(file.c_str(), SND_FLAG_NOT_IF_SOUNDING | 1);
    EXPECT_TRUE(SndIsPlaying(third));
    for (HSound h : {first, second, third})
        HandleClose(h);
}

TEST_F(SndPlayTest, OnlyTheNearestLoopingSoundsOfACategoryHaveVoices) {
    SndLoadCategories(WriteProfile(175193, u"[default]\nMinSounds = 2\nMaxSounds = 2\n").c_str());
    Start();
    const std::u16string file = WriteSound("a.snd", 1, 40);
    std::vector<HSound> handles;
    for (float x : {400.0f, 100.0f, 300.0f, 200.0f}) {
        const float pos[3] = {x, 0, 0};
        handles.push_back(SndPlay3d(file.c_str(), SND_FLAG_LOOPING | 1, pos, 1.0f));
    }
    Load();
    Frames(100, 100);
    EXPECT_EQ(SndTestPlayedX(), (std::vector<float>{100, 200}));
    EXPECT_EQ(SndGetStat(0), 2u);
    // The distances are now 0 for 400, 100 for 300, 200 for 200 and 300 for 100, so the sounds at
    // 400 and 300 take over both voices.
    m_listener[0] = 400;
    Frames(100, 100);
    std::vector<float> played = SndTestPlayedX();
    // The first two entries date from before the move; the two new ones may come in either order.
    std::sort(played.begin() + 2, played.end());
    EXPECT_EQ(played, (std::vector<float>{100, 200, 300, 400}));
    EXPECT_EQ(SndGetStat(0), 2u);
    for (HSound h : handles)
        HandleClose(h);
}

} // namespace
