// SndEngineTest.cpp: volumes in millibels, settings, the listener, the load factor, values and callbacks,
// and start-up and shut-down on the mute, null and failing devices.
#include "Engine/Sound/SndDevice.h"
#include "Engine/Sound/SndLocal.h"
#include "Engine/Sound/Tests/SndTestSupport.h"

#include <array>

namespace {

// Expected values follow 2000 * log10(volume) with the fraction cut toward zero: 0.8 gives -193.8,
// which becomes -193. A volume of 0.01 still gets its true -4000, but 0.009, which would be about
// -4091, drops straight to the floor of -10000, as does 0, which has no logarithm.
TEST(SndVolume, MillibelsOfVolumes) {
    const struct {
        float volume;
        int32_t mb;
    } cases[] = {{1.0f, 0}, {0.8f, -193}, {0.5f, -602}, {0.1f, -2000}, {0.01f, -4000}, {0.009f, -10000}, {0.0f, -10000}};
    for (const auto& c : cases)
        EXPECT_EQ(SndVolumeToMb(c.volume), c.mb) << c.volume;
    // The way back, 10^(-602 / 2000), is about 0.50003. The tolerance covers the fraction lost in
    // whole millibels.
    EXPECT_NEAR(SndMbToVolume(-602), 0.5f, 0.001f);
}

TEST_F(SndTest, TypeVolumesAndQuality) {
    // Nothing has been set yet, so -193 is the starting attenuation, the one a volume of 0.8
    // gives.
    EXPECT_EQ(SndGetTypeAttenuation(1), -193);
    SndSetTypeVolume(1, 0.5f);
    EXPECT_EQ(SndGetTypeAttenuation(1), -602);
    SndSetTypeVolume(1, 7.0f); // clamped
    EXPECT_EQ(SndGetTypeAttenuation(1), 0);
    EXPECT_FLOAT_EQ(SndGetTypeVolume(1), 1.0f);

    const struct {
        int asked, level;
        unsigned maxSounds;
    } qualities[] = {{7, 4, 92}, {-3, 0, 28}, {3, 3, 60}, {2, 2, 44}};
    // Levels are clamped to 0..4 and the sound limit follows the clamped level: asking for 7 gives
    // level 4 with 92 sounds, asking for -3 gives level 0 with 28.
    for (const auto& q : qualities) {
        SndSetQuality(q.asked);
        EXPECT_EQ(SndGetQuality(), q.level);
        EXPECT_EQ(SndGetMaxSounds(), q.maxSounds);
    }
}

TEST_F(SndTest, ATypeVolumeOfTheStoredMillibelsTouchesNoSound) {
    StartMute();
    const std::u16string file = WriteSound("ui.snd", 1, 2);
    HSound sound = SndPlay(file.c_str(), 2);
    ASSERT_TRUE(SndIsPlaying(sound));
    const int32_t before = SndGetTypeAttenuation(2);
    // 0.8001 comes to about -193.7, so it is cut to the same whole number as 0.8. The next call,
    // with 0.1, shows that a real change still gets through while the sound plays.
    SndSetTypeVolume(2, 0.8001f); // the same -193 mB
    EXPECT_EQ(SndGetTypeAttenuation(2), before);
    SndSetTypeVolume(2, 0.1f);
    EXPECT_EQ(SndGetTypeAttenuation(2), -2000);
    HandleClose(sound);
}

TEST_F(SndTest, ValuesAndCallbacks) {
    EXPECT_EQ(SndGetValue(0x30001234), 0); // never set
    EXPECT_EQ(SndSetValue(0x30001234, -5), -5);
    SndSetValue(0x30001234, 6);
    EXPECT_EQ(SndGetValue(0x30001234), 6);
    // The music parameters live in the same store as the numbered values: the second argument
    // reads back as SND_VALUE_MUSIC_B, and SndSetMusicParam3 writes SND_VALUE_MUSIC_C.
    SndSetMusicParams(3, 4);
    SndSetMusicParam3(5);
    EXPECT_EQ(SndGetMusicParam1(), 3);
    EXPECT_EQ(SndGetValue(SND_VALUE_MUSIC_B), 4);
    EXPECT_EQ(SndGetValue(SND_VALUE_MUSIC_C), 5);

    int calls[2] = {};
    // Captures nothing, so it converts to a plain function pointer; the counter to raise arrives
    // through param.
    auto count = [](void* param) { ++*static_cast<int*>(param); };
    SndRegisterCallback(count, 7, &calls[0]);
    SndRegisterCallback(count, 7, &calls[1]); // added beside the first
    SndCallCallback(7);
    SndCallCallback(8); // absent: nothing
    // One call removes both registrations of id 7, so the SndCallCallback(7) after it must leave
    // both counters at 1.
    SndUnregisterCallback(7);
    SndCallCallback(7);
    EXPECT_EQ(calls[0], 1);
    EXPECT_EQ(calls[1], 1);
}

TEST_F(SndTest, TheListenerMovesOrTurnsPastTheThresholdsOnly) {
    const float ahead[3] = {0, 1, 0};
    const struct {
        float pos[3];
        float fwd[3];
        bool stored;
    } cases[] = {
        {{0, 0, 0}, {0, -1, 0}, false},  // 180 degrees in place
        {{20, 10, 0}, {0, 1, 0}, false}, // 500 < 576
        {{0, 0, 0}, {0.2588f, 0.9659f, 0}, true}, // 15 degrees
        {{30, 0, 0}, {0, 1, 0}, true},
    };
    for (const auto& c : cases) {
        // A set within the thresholds is dropped, so this call alone might not take effect. The
        // jump to 1000 and back exceeds the distance both ways, which leaves each row starting
        // exactly at the origin, facing ahead.
        SndSetListener(std::array<float, 3>{0, 0, 0}.data(), ahead);
        const float reset[3] = {1000, 1000, 1000};
        SndSetListener(reset, ahead);
        SndSetListener(std::array<float, 3>{0, 0, 0}.data(), ahead);
        // Distance is compared squared: 20 * 20 + 10 * 10 = 500 stays under 576 (24 units), while
        // 30 * 30 = 900 passes it.
        SndSetListener(c.pos, c.fwd);
        // Every row differs from the start in pos[0] or in fwd[1], so these two numbers are enough
        // to tell the new listener from the old.
        EXPECT_EQ(SndGetListenerPos()[0] == c.pos[0] && SndGetListenerFwd()[1] == c.fwd[1], c.stored)
            << c.pos[0] << " " << c.fwd[1];
    }
}

TEST(SndLoad, TheLoadFactorMovesSlowlyAndNotWithinATenth) {
    const struct {
        float factor, free, seconds, expected;
    } cases[] = {
        {0.5f, 1.0f, 1.0f, 0.53f},  // up at most 0.03/s
        {1.0f, 0.0f, 1.0f, 0.5f},   // down at most 0.5/s
        {0.9f, 0.7f, 1.0f, 0.7f},   // down by the difference
        {0.5f, 0.59f, 1.0f, 0.5f},  // within 0.1: stays
        {0.5f, 0.41f, 1.0f, 0.5f},
        {0.1f, 0.0f, 1.0f, 0.1f},
        {0.3f, 0.0f, 0.2f, 0.24f},  // by the frame's share of a second
    };
    // The difference is capped first and scaled by the frame time afterwards. In the last row
    // min(0.3, 0.5) * 0.2 = 0.06, so 0.3 becomes 0.24; scaling the cap first would give 0.2.
    for (const auto& c : cases)
        EXPECT_NEAR(SndStepLoadFactor(c.factor, c.free, c.seconds), c.expected, 1e-5f) << c.factor << " " << c.free;
}

TEST_F(SndTest, NoSoundLeavesTheNullDeviceAndHandlesThatNeverPlay) {
    SndSetDeviceSetting(SND_DEVICE_NONE);
    SndInitialize(0);
    EXPECT_TRUE(SndIsNullDevice());
    HSound sound = SndPlay(WriteSound("a.snd", 1, 1).c_str(), 1);
    // The null device still hands out a handle, which has to be closed like one that plays.
    ASSERT_NE(sound, nullptr);
    EXPECT_FALSE(SndIsPlaying(sound));
    Frames(100);
    HandleClose(sound);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SndTest, MuteStartsAndEveryEntryIsSafeAfterDestroy) {
    StartMute();
    EXPECT_EQ(SndGetDevice(), SndGetMuteDevice());
    EXPECT_EQ(SndGetValue(SND_VALUE_MUSIC_A), 0);
    const std::u16string file = WriteSound("loop.snd", 1, 40);
    HSound looping = SndPlay(file.c_str(), SND_FLAG_LOOPING | 1);
    SndPlay(file.c_str(), SND_FLAG_NO_HANDLE | 1);
    // The sound started with SND_FLAG_NO_HANDLE counts too, though nothing here can refer to it.
    EXPECT_EQ(SndGetStat(0), 2u);
    SndDestroy();
    EXPECT_TRUE(SndIsNullDevice());
    EXPECT_EQ(SndGetStat(0), 0u);
    EXPECT_EQ(SndMuteSoundCount(), 0u);
    // The handle outlives the engine: after SndDestroy it can still be queried, stopped and
    // closed, and it reports a sound that isn't playing.
    EXPECT_FALSE(SndIsPlaying(looping));
    SndStop(looping, 0);
    HandleClose(looping);
    Frames(100);
    SndSetTypeVolume(0, 0.3f);
}

TEST_F(SndTest, DeviceFailuresTurnSoundOff) {
    const struct {
        bool openFails, failsLater;
        const char16_t* message;
    } cases[] = {
        {true, false, u"Sound failed to init"},
        {false, true, u"A serious sound error occurred, turning off sound."},
    };
    const std::u16string file = WriteSound("fx.snd", 1, 40);
    for (const auto& c : cases) {
        ClearLog();
        // The override must be in place before SndInitialize, which opens the device.
        SndSetDeviceOverrideForTest(SndTestScriptedDevice(c.openFails, c.failsLater));
        SndSetDeviceSetting(SND_DEVICE_DEFAULT);
        SndInitialize(1);
        // In the first row the device has already failed to open, so this plays on the null
        // device; in the second the failure comes after a successful start.
        HSound sound = SndPlay(file.c_str(), SND_FLAG_LOOPING | 1);
        Frames(40);
        EXPECT_TRUE(SndIsNullDevice());
        EXPECT_FALSE(SndIsPlaying(sound));
        // Exactly one message per row: the failure is reported once, not again on later frames.
        EXPECT_EQ(Errors(), std::vector<std::u16string>{c.message});
        EXPECT_EQ(SndMuteSoundCount(), 0u);
        HandleClose(sound);
        SndSetDeviceOverrideForTest(nullptr);
    }
}

// Without the game window neither the mixing library nor DirectSound opens.
TEST_F(SndTest, ADeviceThatCannotOpenLeavesTheNullDevice) {
    for (uint32_t setting : {SND_DEVICE_DEFAULT, SND_DEVICE_SMX, SND_DEVICE_DSOUND}) {
        SndSetDeviceSetting(setting);
        SndInitialize(1);
        EXPECT_TRUE(SndIsNullDevice()) << setting;
    }
    // The log isn't cleared between settings, so it holds one message for each of the three.
    EXPECT_EQ(Errors(), std::vector<std::u16string>(3, u"Sound failed to init"));
}

TEST_F(SndTest, TypeFadesStepAtTheFadeInterval) {
    StartMute();
    SndSetTypeVolume(4, 1.0f);
    SndFadeTypeVolume(4, 0.5f, 400);
    Frames(200, 40);
    // The fade is linear in volume, not in millibels: halfway from 1.0 to 0.5 is 0.75, or -249 mB.
    // Halfway in millibels would be -301, outside the tolerance of 30.
    EXPECT_NEAR(SndGetTypeAttenuation(4), SndVolumeToMb(0.75f), 30);
    // This brings the total to 440 ms, past the 400 ms of the fade, so the target must be met
    // exactly.
    Frames(240, 40);
    EXPECT_EQ(SndGetTypeAttenuation(4), -602);
    // The master volume multiplies the type's own: 0.5 * 0.1 = 0.05, about -2602 mB. A frame runs
    // before the result is read.
    SndSetMasterVolume(0.1f);
    Frames(40, 40);
    EXPECT_EQ(SndGetTypeAttenuation(4), SndVolumeToMb(0.05f));
}

} // namespace
