// SndDeviceTest.cpp: the mute device's simulated play positions and shared sounds, the null device, and the
// level meter.
#include "Engine/Sound/SndDevice.h"
#include "Engine/Sound/SndFilter.h"
#include "Engine/Sound/Tests/SndTestSupport.h"

#include <cmath>
#include <vector>

namespace {

const SndWaveFormat CD_MONO = {1, 1, 22050, 44100, 2, 16, 0};
const SndWaveFormat KHZ_1 = {1, 1, 1000, 2000, 2, 16, 0}; // one sample per meter window

TEST_F(SndTest, MuteSoundsStopAtTheirEndOrWrap) {
    StartMute();
    CSoundDevice* mute = SndGetDevice();
    CDeviceSound* once = mute->CreateSound(0, &CD_MONO, 88200, nullptr);
    CDeviceSound* looping = mute->CreateSound(SND_FLAG_LOOPING, &CD_MONO, 88200, nullptr);
    CDeviceSound* repeating = mute->CreateSound(SND_FLAG_REPEAT, &CD_MONO, 88200, nullptr);
    SndInfo info{};
    for (CDeviceSound* s : {once, looping, repeating})
        mute->Play(&info, &CD_MONO, s);
    Frames(1900, 100); // every 100-ms frame is a 3D update
    EXPECT_TRUE(mute->IsPlaying(once));
    Frames(100, 100);
    uint32_t position = 0;
    EXPECT_FALSE(mute->IsPlaying(once));
    EXPECT_TRUE(mute->GetPosition(once, &position));
    EXPECT_EQ(position, 88199u);
    Frames(500, 100);
    EXPECT_TRUE(mute->IsPlaying(looping));
    EXPECT_TRUE(mute->GetPosition(looping, &position));
    EXPECT_EQ(position, 22050u); // 2.5 s into a 2-s loop
    EXPECT_TRUE(mute->IsPlaying(repeating));
    for (CDeviceSound* s : {once, looping, repeating})
        mute->Release(s);
}

TEST_F(SndTest, MuteDuplicatesShareOneSoundUntilTheLastRelease) {
    StartMute();
    CSoundDevice* mute = SndGetDevice();
    const unsigned before = SndMuteSoundCount();
    CDeviceSound* sound = mute->CreateSound(0, &CD_MONO, 1000, nullptr);
    EXPECT_EQ(mute->DuplicateSound(sound), sound);
    mute->Release(sound);
    EXPECT_EQ(SndMuteSoundCount(), before + 1);
    mute->Release(sound);
    EXPECT_EQ(SndMuteSoundCount(), before);
}

TEST_F(SndTest, MuteLockHandsOutOneScratchAtATime) {
    StartMute();
    CSoundDevice* mute = SndGetDevice();
    CDeviceSound* sound = mute->CreateSound(SND_FLAG_STREAMING, &CD_MONO, 1000, nullptr);
    void* p1 = nullptr;
    void* p2 = &p1;
    uint32_t b1 = 0, b2 = 7;
    ASSERT_TRUE(mute->Lock(sound, 900, 5000000, &p1, &b1, &p2, &b2)); // beyond the scratch: it grows
    EXPECT_EQ(b1, 5000000u);
    EXPECT_EQ(p2, nullptr);
    EXPECT_EQ(b2, 0u);
    static_cast<uint8_t*>(p1)[4999999] = 1;
    mute->Unlock(sound, p1, b1, p2, b2, b1);
    mute->Release(sound);
}

TEST(SndNullDevice, RefusesEverything) {
    CSoundDevice* null = SndGetNullDevice();
    EXPECT_FALSE(null->Open());
    EXPECT_EQ(null->CreateSound(0, &CD_MONO, 100, nullptr), nullptr);
    EXPECT_EQ(null->DuplicateSound(nullptr), nullptr);
    EXPECT_STREQ(null->GetDeviceName(), "Unknown Device");
    EXPECT_STREQ(null->GetVendorName(), "Unknown Vendor");
    EXPECT_EQ(null->Get2dChannels() + null->Get3dChannels() + null->GetEaxLevel(), 0u);
}

struct Meter {
    SndFilter* f = SndFilterCreate(0);
    ~Meter() { SndFilterRelease(f); }
    void Feed(int16_t value, unsigned count) {
        std::vector<int16_t> samples(count, value);
        SndFilterFeed(f, samples.data(), count * 2);
    }
};

TEST(SndFilter, ReadsZeroWhenCaughtUpAndTheLevelWithoutAStep) {
    Meter m;
    SndFilterStart(m.f, &KHZ_1, 1000);
    m.Feed(16000, 301); // 300 windows closed
    EXPECT_FLOAT_EQ(SndFilterRead(m.f), m.f->level); // no step yet
    SndFilterSetStep(m.f, 150);
    EXPECT_FLOAT_EQ(SndFilterRead(m.f), m.f->ring[200]); // 200 ms ahead of playback
    EXPECT_EQ(m.f->readIndex, 300u);                     // stopped at the write index
    EXPECT_EQ(SndFilterRead(m.f), 0.0f);
}

TEST(SndFilter, FullScaleInputRisesAtALimitedRateAndStopsAtPointFour) {
    Meter m;
    SndFilterStart(m.f, &KHZ_1, 20000);
    float previousRate = 0.0f;
    for (unsigned ms = 0; ms < 10000; ++ms) {
        m.Feed(-32768, 1);
        EXPECT_LE(m.f->rate - previousRate, 0.00009f + 1e-7f) << ms;
        previousRate = m.f->rate;
        ASSERT_LE(m.f->level, 0.4f);
    }
    EXPECT_FLOAT_EQ(m.f->level, 0.4f);
}

TEST(SndFilter, EmptySourcesAndLowRatesAreSafe) {
    const SndWaveFormat slow = {1, 1, 500, 1000, 2, 16, 0};
    Meter empty;
    SndFilterStart(empty.f, &KHZ_1, 0);
    empty.Feed(32767, 10);
    SndFilterSetStep(empty.f, 5);
    EXPECT_EQ(SndFilterRead(empty.f), 0.0f);

    Meter low;
    SndFilterStart(low.f, &slow, 100);
    low.Feed(32767, 11);
    EXPECT_EQ(low.f->samplesPerWindow, 1u);
    EXPECT_EQ(low.f->writeIndex, 10u);
    EXPECT_GT(low.f->level, 0.0f);
}

} // namespace
