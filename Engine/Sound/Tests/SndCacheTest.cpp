// SndCacheTest.cpp: entries per file and way of playing, eviction by age within the byte budget, the budget
// rule, missing and undecodable files, and one-shots that are not worth decoding.
#include "Engine/Sound/SndLocal.h"
#include "Engine/Sound/SndSound.h"
#include "Engine/Sound/Tests/SndTestSupport.h"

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
    const std::u16string file = WriteSound("a.snd", 1, 22050, 1000);
    const float near[3] = {10, 0, 0};
    SndPlay(file.c_str(), SND_FLAG_NO_HANDLE | 1);
    SndPlay(file.c_str(), SND_FLAG_NO_HANDLE | 1);
    EXPECT_EQ(SndCacheEntryCount(), 1u);
    SndPlay3d(file.c_str(), SND_FLAG_NO_HANDLE | 1, near, 1.0f);
    EXPECT_EQ(SndCacheEntryCount(), 2u);
    EXPECT_EQ(SndCacheBytes(), 2000u);
    EXPECT_EQ(SndGetStat(0), 3u);
}

TEST_F(SndCacheTest, TheEntriesLongestWithoutSoundsGoFirst) {
    const std::u16string a = WriteSound("a.snd", 1, 22050, 1000);
    const std::u16string b = WriteSound("b.snd", 1, 22050, 600);
    const std::u16string c = WriteSound("c.snd", 1, 22050, 1400);
    SndPlay(a.c_str(), SND_FLAG_NO_HANDLE | 1);
    Frames(300, 100); // a ends, is reaped and waits on the LRU list
    SndPlay(b.c_str(), SND_FLAG_NO_HANDLE | 1);
    HSound looping = SndPlay(c.c_str(), SND_FLAG_LOOPING | 1);
    Frames(300, 100);
    EXPECT_EQ(SndCacheBytes(), 3000u);
    SndCacheSetBudgetForTest(2500);
    Frames(100, 100);
    EXPECT_EQ(SndCacheBytes(), 2000u); // a went, b stays
    SndCacheSetBudgetForTest(0);
    Frames(100, 100);
    EXPECT_EQ(SndCacheBytes(), 1400u); // the entry with a sound stays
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
    const std::u16string cases[] = {WriteFile("short.snd", "RIFF"),
                                    WriteFile("bad.snd", std::string(18, '\x07') + "samples!")};
    for (const std::u16string& file : cases) {
        ClearLog();
        HSound h = SndPlay(file.c_str(), 1);
        EXPECT_FALSE(SndIsPlaying(h));
        EXPECT_EQ(Errors(), std::vector<std::u16string>{u"Sound '" + file + u"' could not be decoded"});
        HandleClose(h);
    }
    EXPECT_EQ(SndCacheBytes(), 0u);
}

TEST_F(SndCacheTest, ASilentInterfaceOneShotIsNotDecodedAndLoadsLater) {
    const std::u16string file = WriteSound("click.snd", 1, 22050, 1000);
    SndSetTypeVolume(2, 0.0f);
    HSound silent = SndPlay(file.c_str(), 2);
    EXPECT_FALSE(SndIsPlaying(silent));
    EXPECT_EQ(SndCacheBytes(), 0u);
    EXPECT_EQ(SndCacheEntryCount(), 0u); // dropped, not kept as a silent entry
    HSound looping = SndPlay(file.c_str(), SND_FLAG_LOOPING | 2); // looping sounds always decode
    EXPECT_TRUE(SndIsPlaying(looping));
    SndSetTypeVolume(2, 1.0f);
    HSound later = SndPlay(file.c_str(), 2);
    EXPECT_TRUE(SndIsPlaying(later));
    EXPECT_EQ(SndCacheBytes(), 1000u);
    for (HSound h : {silent, looping, later})
        HandleClose(h);
}

TEST_F(SndCacheTest, MeasuredSoundsReportTheirLevel) {
    const std::u16string loud = WriteSound("loud.snd", 1, 22050, 88200, 32767);
    HSound h = SndPlay(loud.c_str(), SND_FLAG_MEASURE | 1);
    ASSERT_TRUE(SndIsPlaying(h));
    EXPECT_EQ(SndGetLevel(h), 0.0f);
    Frames(600, 100);
    EXPECT_GT(SndGetLevel(h), 0.0f);
    EXPECT_LE(SndGetLevel(h), 0.4f);
    HandleClose(h);
}

} // namespace
