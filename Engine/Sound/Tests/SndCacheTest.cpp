// SndCacheTest.cpp: entries per file and way of playing, eviction by age within the byte budget, the budget
// rule, missing and undecodable files, one-shots that are not worth decoding, and files that stream.
#include "Engine/Sound/Mp3/Tests/Mp3TestSupport.h"
#include "Engine/Sound/SndDecode.h"
#include "Engine/Sound/SndLocal.h"
#include "Engine/Sound/SndSound.h"
#include "Engine/Sound/Tests/SndTestSupport.h"

#include <algorithm>

namespace {

class SndCacheTest : public SndTest {
protected:
    void SetUp() override {
        SndTest::SetUp();
        StartMute();
    }
};

TEST(SndCacheBudget, FollowsPhysicalMemoryAndTheDevice) {
    const struct {
        uint32_t mib, setting, budget;
    } cases[] = {
        {271, 0, 16u << 20}, {272, 0, 32u << 20}, {300, 0, 32u << 20}, {399, 3, 32u << 20},
        {400, 0, 64u << 20}, {8192, 0, 64u << 20}, {8192, SND_DEVICE_OPENAL, 16u << 20},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SndCacheBudgetFor(c.mib, c.setting), c.budget) << c.mib << " " << c.setting;
}

TEST_F(SndCacheTest, OneFileIn2dAnd3dMakesTwoEntries) {
    const std::u16string file = WriteSound("a.snd", 1, 1);
    const float near[3] = {10, 0, 0};
    SndPlay(file.c_str(), SND_FLAG_NO_HANDLE | 1);
    SndPlay(file.c_str(), SND_FLAG_NO_HANDLE | 1); // waits for the same decode
    EXPECT_EQ(SndCacheEntryCount(), 1u);
    SndPlay3d(file.c_str(), SND_FLAG_NO_HANDLE | 1, near, 1.0f);
    EXPECT_EQ(SndCacheEntryCount(), 2u);
    EXPECT_EQ(SndCacheBytes(), 0u);
    Load();
    EXPECT_EQ(SndCacheBytes(), 2 * SND_TEST_FRAME_BYTES);
    EXPECT_EQ(SndGetStat(0), 3u);
}

TEST_F(SndCacheTest, TheEntriesLongestWithoutSoundsGoFirst) {
    const std::u16string a = WriteSound("a.snd", 1, 2);
    const std::u16string b = WriteSound("b.snd", 1, 1);
    const std::u16string c = WriteSound("c.snd", 1, 3);
    SndPlay(a.c_str(), SND_FLAG_NO_HANDLE | 1);
    Load();
    Frames(300, 100); // a ends, is reaped and waits on the LRU list
    SndPlay(b.c_str(), SND_FLAG_NO_HANDLE | 1);
    HSound looping = SndPlay(c.c_str(), SND_FLAG_LOOPING | 1);
    Load();
    Frames(300, 100);
    EXPECT_EQ(SndCacheBytes(), 6 * SND_TEST_FRAME_BYTES);
    SndCacheSetBudgetForTest(5 * SND_TEST_FRAME_BYTES - 1);
    Frames(100, 100);
    EXPECT_EQ(SndCacheBytes(), 4 * SND_TEST_FRAME_BYTES); // a went, b stays
    SndCacheSetBudgetForTest(0);
    Frames(100, 100);
    EXPECT_EQ(SndCacheBytes(), 3 * SND_TEST_FRAME_BYTES); // the entry with a sound stays
    EXPECT_TRUE(SndIsPlaying(looping));
    HandleClose(looping);
}

TEST_F(SndCacheTest, AMissingFileIsLoggedOnce) {
    const std::u16string missing = MissingPath();
    for (int i = 0; i < 3; ++i) {
        HSound h = SndPlay(missing.c_str(), 1);
        EXPECT_FALSE(SndIsPlaying(h));
        HandleClose(h);
    }
    EXPECT_EQ(Errors(), std::vector<std::u16string>{u"Sound '" + missing + u"' not found"});
}

TEST_F(SndCacheTest, AFileThatIsNoSoundIsLoggedAndStaysSilent) {
    const Bytes frame = WriteFrame(SilentFrame(3, 0, 0));
    const std::u16string cases[] = {WriteFile("short.snd", "RIFF"),
                                    WriteFile("bad.snd", std::string(5000, '\x07')),
                                    WriteFile("cut.snd", std::string(frame.begin(), frame.begin() + 20))};
    for (const std::u16string& file : cases) {
        ClearLog();
        HSound h = SndPlay(file.c_str(), 1);
        Load();
        EXPECT_FALSE(SndIsPlaying(h));
        EXPECT_EQ(Errors(), std::vector<std::u16string>{u"Sound '" + file + u"' could not be decoded"});
        HSound again = SndPlay(file.c_str(), 1); // the entry stays unusable, without a second line
        EXPECT_FALSE(SndIsPlaying(again));
        EXPECT_EQ(Errors().size(), 1u);
        HandleClose(h);
        HandleClose(again);
    }
    EXPECT_EQ(SndCacheBytes(), 0u);
}

TEST_F(SndCacheTest, ASilentInterfaceOneShotIsNotDecodedAndLoadsLater) {
    const std::u16string file = WriteSound("click.snd", 1, 1);
    SndSetTypeVolume(2, 0.0f);
    HSound silent = SndPlay(file.c_str(), 2);
    EXPECT_FALSE(SndIsPlaying(silent));
    EXPECT_EQ(SndCacheBytes(), 0u);
    EXPECT_EQ(SndCacheEntryCount(), 0u); // dropped, not kept as a silent entry
    HSound looping = SndPlay(file.c_str(), SND_FLAG_LOOPING | 2); // looping sounds always decode
    Load();
    EXPECT_TRUE(SndIsPlaying(looping));
    SndSetTypeVolume(2, 1.0f);
    HSound later = SndPlay(file.c_str(), 2);
    EXPECT_TRUE(SndIsPlaying(later));
    EXPECT_EQ(SndCacheBytes(), SND_TEST_FRAME_BYTES);
    for (HSound h : {silent, looping, later})
        HandleClose(h);
}

// Decodes run on the decode thread and count until they are collected; while the most the quality level
// allows are in flight, one-shots of other files are not decoded, and files that matter still are.
TEST_F(SndCacheTest, OneShotsWaitForNoDecodesInFlight) {
    SndLoadCategories(WriteProfile(175192, u"[default]\nMinSounds = 100\nMaxSounds = 100\n").c_str());
    const unsigned most = SndGetMaxDecodes();
    std::vector<HSound> busy;
    for (unsigned i = 0; i < most; ++i)
        busy.push_back(SndPlay(WriteSound("loop" + std::to_string(i) + ".snd", 1, 2).c_str(), SND_FLAG_LOOPING | 1));
    EXPECT_EQ(SndDecodeTasksInFlight(), most);
    EXPECT_EQ(SndGetStat(4), most);
    const std::u16string shot = WriteSound("shot.snd", 1, 1);
    const std::u16string music = WriteSound("music.snd", 1, 1);
    HSound skipped = SndPlay(shot.c_str(), 1);
    HSound kept = SndPlay(music.c_str(), 3);
    EXPECT_FALSE(SndIsPlaying(skipped));
    Load();
    EXPECT_TRUE(SndIsPlaying(kept));
    EXPECT_EQ(SndDecodeTasksInFlight(), most + 1); // finished, not yet collected
    Frames(200, 100);
    EXPECT_EQ(SndDecodeTasksInFlight(), 0u);
    HSound later = SndPlay(shot.c_str(), 1);
    Load();
    EXPECT_TRUE(SndIsPlaying(later));
    for (HSound h : busy)
        EXPECT_TRUE(SndIsPlaying(h));
    busy.insert(busy.end(), {skipped, kept, later});
    for (HSound h : busy)
        HandleClose(h);
}

TEST_F(SndCacheTest, MeasuredSoundsReportTheirLevel) {
    const std::u16string loud =
        WriteMp3("loud.snd", "rate 44100 channels 1 synth 2 sine 440 gain -1", "--cbr -b 64 -m m");
    ASSERT_FALSE(loud.empty());
    HSound h = SndPlay(loud.c_str(), SND_FLAG_MEASURE | 1);
    EXPECT_EQ(SndGetLevel(h), 0.0f); // still decoding
    Load();
    ASSERT_TRUE(SndIsPlaying(h));
    Frames(600, 100);
    EXPECT_GT(SndGetLevel(h), 0.0f);
    EXPECT_LE(SndGetLevel(h), 0.4f);
    HandleClose(h);
}

// Files above 262,144 bytes stream: every sound gets its own ring on the decode thread, counted in the
// cache's bytes while the sound lives.
class SndStreamTest : public SndTest {
protected:
    void SetUp() override {
        SndTest::SetUp();
        SndSetDeviceOverrideForTest(SndTestScriptedDevice(false, false));
        SndInitialize(1);
        SndUpdate();
    }
};

constexpr uint32_t MONO_RING_BYTES = 152 * SND_TEST_FRAME_BYTES; // 152 frames of 44.1 kHz mono

TEST_F(SndStreamTest, EachSoundOfALongFileStreamsThroughItsOwnRing) {
    const std::u16string file = WriteSound("long.snd", 1, 700); // 291,900 bytes, 18.3 s
    HSound first = SndPlay(file.c_str(), 3);
    HSound second = SndPlay(file.c_str(), 3);
    EXPECT_EQ(SndGetStat(1), 0u);
    Load();
    EXPECT_TRUE(SndIsPlaying(first));
    EXPECT_TRUE(SndIsPlaying(second));
    EXPECT_EQ(SndGetStat(1), 2u);
    EXPECT_EQ(SndGetStat(0), 0u); // streams are not counted among the voices
    EXPECT_EQ(SndCacheBytes(), 2 * MONO_RING_BYTES);
    SndStop(first, 0);
    EXPECT_EQ(SndGetStat(1), 1u);
    EXPECT_EQ(SndCacheBytes(), MONO_RING_BYTES);
    uint32_t ms = 0;
    while (SndIsPlaying(second) && ms < 40000) {
        Frames(100, 100);
        ms += 100;
    }
    EXPECT_GE(ms, 18300u);
    EXPECT_LE(ms, 18300u + 2 * 3972u + 200u); // the ring is played out once more after the data ran dry
    EXPECT_EQ(SndGetStat(1), 0u);
    EXPECT_EQ(SndCacheBytes(), 0u);
    Frames(200, 100);
    EXPECT_EQ(SndDecodeActiveCountForTest() + SndDecodeFinishedCountForTest(), 0u);
    EXPECT_TRUE(Errors().empty());
    HandleClose(first);
    HandleClose(second);
}

// A looping 3D sound waits without a voice until the allocation gives it one; a stream keeps its ring
// meanwhile and plays from it then.
TEST_F(SndStreamTest, ALoopingStreamIn3dStartsWhenItGetsAVoice) {
    const std::u16string file = WriteSound("ambient.snd", 1, 700);
    const float near[3] = {100, 0, 0};
    HSound h = SndPlay3d(file.c_str(), SND_FLAG_LOOPING | 1, near, 1.0f);
    Load();
    EXPECT_EQ(SndGetStat(1), 1u);
    EXPECT_TRUE(SndTestPlayedX().empty());
    Frames(100, 100);
    EXPECT_EQ(SndTestPlayedX(), std::vector<float>{100});
    HandleClose(h);
    EXPECT_EQ(SndGetStat(1), 0u);
}

TEST_F(SndStreamTest, ALongFileThatIsNoSoundIsLoggedOnce) {
    const std::u16string file = WriteFile("junk.snd", std::string(300000, '\x07'));
    HSound first = SndPlay(file.c_str(), 3);
    Load();
    EXPECT_FALSE(SndIsPlaying(first));
    HSound second = SndPlay(file.c_str(), 3);
    Load();
    EXPECT_FALSE(SndIsPlaying(second));
    EXPECT_EQ(Errors(), std::vector<std::u16string>{u"Sound '" + file + u"' could not be decoded"});
    EXPECT_EQ(SndGetStat(1), 0u);
    EXPECT_EQ(SndCacheBytes(), 0u);
    HandleClose(first);
    HandleClose(second);
}

// A minute of music that fades in over 20 s and out over the last 20 s: the decode thread keeps the ring
// ahead of the play cursor to the end, and the level meter, 200 ms ahead of the cursor, follows the fades.
TEST_F(SndStreamTest, AMinuteOfMusicStaysAheadAndItsLevelFollowsTheLoudness) {
    const std::u16string file =
        WriteMp3("minute.snd", "rate 22050 channels 1 synth 60 sine 440 gain -1 fade t 20 60 20", "--cbr -b 64 -m m");
    ASSERT_FALSE(file.empty());
    HSound music = SndPlay(file.c_str(), SND_FLAG_MEASURE | 3);
    Load();
    ASSERT_TRUE(SndIsPlaying(music));
    ASSERT_EQ(SndGetStat(1), 1u);
    const uint32_t ring = SndCacheBytes();
    ASSERT_EQ(ring, 152u * 1152u); // MPEG-2 frames of 576 samples
    uint64_t played = 0;
    uint32_t last = SndTestStreamPosition();
    uint32_t ms = 0;
    std::vector<float> levels; // one a second
    while (SndIsPlaying(music) && ms < 80000) {
        Frames(100, 100);
        ms += 100;
        const uint32_t position = SndTestStreamPosition();
        played += (position + ring - last) % ring;
        last = position;
        if (SndDecodeActiveCountForTest()) {
            ASSERT_LT(played, SndTestStreamWritten()) << ms; // the cursor never reaches unwritten bytes
        }
        if (ms % 1000 == 0)
            levels.push_back(SndGetLevel(music));
    }
    const uint64_t pcm = 60 * 22050 * 2;
    EXPECT_GE(SndTestStreamWritten(), pcm);
    EXPECT_GE(played, pcm);
    EXPECT_GE(ms, 60000u);
    EXPECT_LE(ms, 60000u + 2 * 3972u + 500u);
    // The meter moves toward 0.9 of the peak, at most 0.4: 0.9 x -1 dB x the fade's gain 200 ms ahead.
    ASSERT_GE(levels.size(), 60u);
    for (size_t second = 1; second <= 60; ++second) {
        const double t = double(second) + 0.2;
        const double gain = t < 20 ? t / 20 : t > 40 ? std::max(0.0, (60 - t) / 20) : 1.0;
        EXPECT_NEAR(levels[second - 1], std::min(0.4, 0.9 * 0.8913 * gain), 0.03) << second;
    }
    HandleClose(music);
}

} // namespace
