// SndMusicTest.cpp: music streams on the scripted mute device, from silent MP3 files or from a tone plug-in
// that lives in the test, and the plug-in loader's states.
#include "Engine/Sound/SndMusic.h"
#include "Base/Os/Win32/OsReg.h"
#include "Base/Rtl/Path.h"
#include "Engine/Sound/SndEnvelope.h"
#include "Engine/Sound/Tests/SndTestSupport.h"
#include "Engine/Sound/Zidovode/SndMusicPlugin.h"
#include "Platform/Registry/PlatRegistryLocal.h"

#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

// A 22,050 Hz mono tone of 16 bits; records what the engine asked of it.
struct TonePlugin {
    // Returned by the init and start calls below; a test sets one to 0 to make the plug-in refuse
    // at that point.
    int initResult = 1;
    int startResult = 1;
    int starts = 0, stops = 0, destroys = 0;
    // Counts samples across buffers, so the tone carries on where the last fill ended.
    uint32_t phase = 0;
    int32_t params[SND_MUSIC_PARAMS] = {};
    int32_t volume = -300;
} g_tone;

// The table holds plain function pointers, so the lambdas capture nothing and keep their state in
// g_tone. Their order must match the members of SndMusicPluginCalls.
const SndMusicPluginCalls TONE_CALLS = {
    [] { return g_tone.initResult; },
    [] { ++g_tone.destroys; },
    [](int) {},
    [](const int32_t* params) {
        ++g_tone.starts;
        // Copied, so that a test can compare the parameters after the call has returned.
        std::memcpy(g_tone.params, params, sizeof(g_tone.params));
        return g_tone.startResult;
    },
    [] { ++g_tone.stops; },
    [](SndWaveFormat* format) {
        *format = {1, 1, 22050, 44100, 2, 16, 0};
        // The format's fields have to agree: 22,050 samples of one channel and 2 bytes make 44,100
        // bytes a second.
        return 1;
    },
    [](void* buffer, uint32_t bytes) -> uint32_t {
        auto* samples = static_cast<int16_t*>(buffer);
        // At 441 Hz one period takes 22050 / 441 = 50 samples. The peak of 8000 fits easily in 16
        // bits.
        for (uint32_t i = 0; i < bytes / 2; ++i)
            samples[i] =
                int16_t(8000.0 * std::sin(double(g_tone.phase++) * 2.0 * 3.14159265 * 441.0 / 22050.0));
        // Reports whole samples only: a request for 101 bytes writes 50 samples and returns 100.
        return bytes & ~1u;
    },
    [](uint32_t) { return g_tone.volume; },
};

class SndMusicTest : public SndTest {
protected:
    void SetUp() override {
        SndTest::SetUp();
        // g_tone is global, so counters and results left by an earlier test are wiped here.
        g_tone = TonePlugin{};
        m_file = WriteSound("music.mp3", 2, 40); // about a second
    }
    void TearDown() override {
        SndTest::TearDown();
        // Takes the test's plug-in away again, so that the next test starts without one.
        SndMusicPluginSetForTest(nullptr);
    }
    // Uses the scripted device with both failures off; it records the plays and volumes that tests
    // read back. The override has to come before the start.
    void StartScripted() {
        SndSetDeviceOverrideForTest(SndTestScriptedDevice(false, false));
        StartMute();
    }
    // The low bits of the flags choose the volume type, so the default 3 puts the music under type
    // 3.
    static SndPlayInfo Info(uint32_t flags = 3) {
        SndPlayInfo info;
        info.info.flags = flags;
        info.info.frequency = 1.0f;
        return info;
    }
    // Frames until the current stream reaches state (or 5 s pass).
    bool FramesUntilState(int state) {
        // State 2 is a stream that plays, 3 one that fades out. The state is checked before each
        // frame, so a stream already there costs no time.
        for (int i = 0; i < 250 && SndMusicStateForTest() != state; ++i) Frames(20);
        return SndMusicStateForTest() == state;
    }
    std::u16string m_file;
};

TEST_F(SndMusicTest, PlaysAFileAndFinishesWhenItEnds) {
    StartScripted();
    HMusic music = SndMusicPlay(m_file.c_str(), Info());
    EXPECT_TRUE(SndMusicIsValid(music));
    ASSERT_TRUE(FramesUntilState(2));
    EXPECT_EQ(SndMusicCountForTest(), 1u);
    int frames = 0;
    // Gives up after 100 frames, or 10 s. The handle must stay valid until the buffered sound has
    // run out, not just until the file's data ends.
    for (; frames < 100 && SndMusicIsValid(music); ++frames)
        Frames(100, 100);  // frames of 100 ms: the mute device moves its sounds at every 3D update
    EXPECT_GT(frames, 40); // a second of music, then its ring of four seconds
    EXPECT_EQ(SndMusicCountForTest(), 0u);
    EXPECT_FALSE(SndMusicIsValid(music));
    HandleClose(music);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SndMusicTest, FadeOutIsCappedAt3500Ms) {
    StartScripted();
    HMusic music = SndMusicPlay(m_file.c_str(), Info());
    ASSERT_TRUE(FramesUntilState(2));
    // The request exceeds the cap, so 3500 is stored, and the state changes in the call itself,
    // before a frame runs.
    SndMusicFadeOut(5000);
    EXPECT_EQ(SndMusicFadeMsForTest(), 3500u);
    EXPECT_EQ(SndMusicStateForTest(), 3);
    Frames(1000);
    EXPECT_EQ(SndMusicCountForTest(), 0u);
    HandleClose(music);
}

TEST_F(SndMusicTest, ThreeStreamsInOneFrameLeaveTheNewest) {
    StartScripted();
    HMusic first = SndMusicPlay(m_file.c_str(), Info());
    ASSERT_TRUE(FramesUntilState(2));
    const size_t playsBefore = SndTestPlayedX().size();
    HMusic second = SndMusicPlay(m_file.c_str(), Info());
    // No frame runs between the two calls, so the second stream is still waiting when the third
    // replaces it.
    HMusic third = SndMusicPlay(m_file.c_str(), Info());
    EXPECT_EQ(SndMusicStateForTest(), 3); // the first fades out
    // The replaced stream still counts here; it goes away in a later frame.
    EXPECT_EQ(SndMusicCountForTest(), 3u);
    for (int i = 0; i < 100 && SndMusicIsValid(first); ++i) Frames(20);
    EXPECT_FALSE(SndMusicIsValid(first));
    EXPECT_FALSE(SndMusicIsValid(second)); // destroyed without playing
    EXPECT_TRUE(SndMusicIsValid(third));
    EXPECT_EQ(SndMusicCountForTest(), 1u);
    ASSERT_TRUE(FramesUntilState(2));
    // Just one more play reached the device, which proves that the second stream never started.
    EXPECT_EQ(SndTestPlayedX().size(), playsBefore + 1);
    for (HMusic m : {first, second, third}) HandleClose(m);
}

TEST_F(SndMusicTest, AKeptStreamPlaysOnAndTheNewOneWaits) {
    StartScripted();
    HMusic kept = SndMusicPlay(m_file.c_str(), Info(3 | SND_FLAG_MUSIC_KEEP));
    ASSERT_TRUE(FramesUntilState(2));
    HMusic next = SndMusicPlay(m_file.c_str(), Info());
    // SND_FLAG_MUSIC_KEEP stops the new request from fading the current stream, which stays in
    // state 2 while the new one waits.
    EXPECT_EQ(SndMusicStateForTest(), 2);
    EXPECT_EQ(SndMusicCountForTest(), 2u);
    // The new stream may only start once the kept one has ended by itself, so this waits up to 10
    // s for that.
    for (int i = 0; i < 100 && SndMusicIsValid(kept); ++i) Frames(100, 100);
    EXPECT_FALSE(SndMusicIsValid(kept));
    EXPECT_TRUE(SndMusicIsValid(next));
    EXPECT_TRUE(FramesUntilState(2));
    HandleClose(kept);
    HandleClose(next);
}

TEST_F(SndMusicTest, ClosingTheHandleFadesTheStreamOut) {
    StartScripted();
    HMusic music = SndMusicPlay(m_file.c_str(), Info());
    ASSERT_TRUE(FramesUntilState(2));
    // The stream depends on its handle: closing it starts a fade at once instead of letting the
    // music play on.
    HandleClose(music);
    EXPECT_EQ(SndMusicStateForTest(), 3);
    Frames(1000);
    EXPECT_EQ(SndMusicCountForTest(), 0u);
}

TEST_F(SndMusicTest, StopEndsTheStreamAndTheHandleTurnsInvalid) {
    StartScripted();
    HMusic music = SndMusicPlay(m_file.c_str(), Info());
    ASSERT_TRUE(FramesUntilState(2));
    SndMusicStop();
    // The stream ends over the following frames, not within SndMusicStop. The handle still has to
    // be closed afterwards.
    Frames(1000);
    EXPECT_FALSE(SndMusicIsValid(music));
    HandleClose(music);
}

TEST_F(SndMusicTest, FilesThatDoNotPlayFinishTheStream) {
    struct Case {
        const char* name;
        std::string bytes;
        // Marks the row that has no file: it selects the missing path and expects one error. The
        // other files open but hold nothing that plays, and end without a message.
        bool logged;
    };
    // The length is given for the script's bytes so that exactly five are written.
    const Case cases[] = {
        {"missing", "", true},
        {"empty.mp3", "", false},
        {"script.snd", std::string("ffvc\x08", 5), false},
        {"noise.mp3", std::string(300, 'x'), false},
    };
    StartScripted();
    for (const Case& c : cases) {
        ClearLog();
        const std::u16string path = c.logged ? MissingPath() : WriteFile(c.name, c.bytes);
        HMusic music = SndMusicPlay(path.c_str(), Info());
        Frames(500);
        EXPECT_EQ(SndMusicCountForTest(), 0u) << c.name;
        EXPECT_FALSE(SndMusicIsValid(music)) << c.name;
        // An ASSERT, because the checks below index the first error.
        ASSERT_EQ(Errors().size(), c.logged ? 1u : 0u) << c.name;
        if (c.logged) {
            // rfind from position 0 matches only at the start. The folder and the text in
            // parentheses can vary, so only the fixed parts of the message are compared.
            EXPECT_EQ(Errors()[0].rfind(u"Music '", 0), 0u);
            EXPECT_NE(Errors()[0].find(u"missing.snd' failed to open ("), std::u16string::npos);
        }
        HandleClose(music);
    }
}

TEST_F(SndMusicTest, NullDeviceMakesNoStream) {
    // StartScripted isn't called, so the request meets the null device. The handle returned is
    // never valid but is closed all the same.
    HMusic music = SndMusicPlay(m_file.c_str(), Info());
    EXPECT_FALSE(SndMusicIsValid(music));
    EXPECT_EQ(SndMusicCountForTest(), 0u);
    HandleClose(music);
}

TEST_F(SndMusicTest, VolumeEnvelopeAndTypeVolumeReachTheDevice) {
    StartScripted();
    SndPlayInfo info = Info(3 | SND_FLAG_VOLUME_ENVELOPE);
    // The keys run from 0 to -2000 mB over 1000 ms, so about -1200 is due after 600 ms. The
    // tolerance of 150 mB equals 75 ms of envelope, room for the frame steps and the start.
    SndEnvelopeAddKey(&info.volume, 0.0f, 0);
    SndEnvelopeAddKey(&info.volume, -2000.0f, 1000);
    HMusic music = SndMusicPlay(m_file.c_str(), info);
    ASSERT_TRUE(FramesUntilState(2));
    Frames(600);
    ASSERT_FALSE(SndTestVolumes().empty());
    // The device gets the sum of all attenuations, so the type's share is subtracted to leave the
    // envelope's.
    const int32_t type = SndGetTypeAttenuation(3);
    EXPECT_NEAR(SndTestVolumes().back() - type, -1200, 150);
    // Past the last key the envelope holds its value, so this comparison can be exact.
    Frames(600);
    EXPECT_EQ(SndTestVolumes().back() - type, -2000);
    // No frame runs before the check: a type volume reaches a playing stream at once, as does the
    // stream's own volume below. In the end -602 - 2000 - 2000 = -4602 mB.
    SndSetTypeVolume(3, 0.5f);
    EXPECT_EQ(SndTestVolumes().back(), SndGetTypeAttenuation(3) - 2000);
    SndMusicSetVolume(music, 0.1f);
    EXPECT_EQ(SndTestVolumes().back(), SndGetTypeAttenuation(3) - 2000 - 2000);
    HandleClose(music);
}

TEST_F(SndMusicTest, PluginPlaysInPlaceOfTheFileUnlessTheFileIsAsked) {
    // Must come before StartScripted, since the plug-in is loaded during start-up.
    SndMusicPluginSetForTest(&TONE_CALLS);
    StartScripted();
    EXPECT_EQ(SndGetMusicPluginState(), SND_MUSIC_PLUGIN_LOADED);
    SndSetMusicParams(7, 8);
    SndSetMusicParam3(9);
    SndMusicSetValues(4, 5, 6);
    HMusic music = SndMusicPlay(MissingPath().c_str(), Info());
    ASSERT_TRUE(FramesUntilState(2));
    EXPECT_EQ(SndGetMusicPluginState(), SND_MUSIC_PLUGIN_PLAYING);
    // After the leading 1 come music parameters 1 and 3 (7 and 9), then the three values of
    // SndMusicSetValues. Parameter 2 isn't passed, though its 8 can still be read back.
    const int32_t expected[SND_MUSIC_PARAMS] = {1, 7, 9, 4, 5, 6};
    EXPECT_EQ(0, std::memcmp(g_tone.params, expected, sizeof(expected)));
    EXPECT_EQ(SndGetMusicParam2(), 8);
    Frames(1000);
    EXPECT_GT(SndTestStreamWritten(), 44100u * 4); // the ring and its refills
    EXPECT_TRUE(Errors().empty());                 // the missing file was never opened

    SndMusicStop();
    Frames(1000);
    EXPECT_EQ(SndMusicCountForTest(), 0u);
    // Stopping the music stops the plug-in once but keeps it loaded for the next stream.
    EXPECT_EQ(g_tone.stops, 1);
    EXPECT_EQ(SndGetMusicPluginState(), SND_MUSIC_PLUGIN_LOADED);

    // SND_FLAG_MUSIC_FILE bypasses the loaded plug-in: starts stays at 1, and this time the
    // missing file is opened and logged.
    HMusic file = SndMusicPlay(MissingPath().c_str(), Info(3 | SND_FLAG_MUSIC_FILE));
    Frames(100);
    EXPECT_EQ(g_tone.starts, 1);
    EXPECT_EQ(Errors().size(), 1u);
    HandleClose(music);
    HandleClose(file);
    // Shutting down the engine also shuts down the plug-in, exactly once, and the state returns to
    // none.
    SndDestroy();
    EXPECT_EQ(g_tone.destroys, 1);
    EXPECT_EQ(SndGetMusicPluginState(), SND_MUSIC_PLUGIN_NONE);
}

TEST_F(SndMusicTest, PluginThatRefusesLeavesMusicToTheFiles) {
    // A copy with one entry null, enough for the whole table to be refused.
    SndMusicPluginCalls missingVolume = TONE_CALLS;
    missingVolume.getVolume = nullptr;
    struct Case {
        const char* what;
        const SndMusicPluginCalls* calls;
        int initResult, startResult;
        int state;
    };
    // The first two rows fail during start-up and never get past registered. The third loads, but
    // its start call returns 0, so that one stream falls back to the file.
    const Case cases[] = {
        {"incomplete", &missingVolume, 1, 1, SND_MUSIC_PLUGIN_REGISTERED},
        {"refuses to start up", &TONE_CALLS, 0, 1, SND_MUSIC_PLUGIN_REGISTERED},
        {"refuses to play", &TONE_CALLS, 1, 0, SND_MUSIC_PLUGIN_LOADED},
    };
    for (const Case& c : cases) {
        g_tone = TonePlugin{};
        g_tone.initResult = c.initResult;
        g_tone.startResult = c.startResult;
        SndMusicPluginSetForTest(c.calls);
        StartScripted();
        EXPECT_EQ(SndGetMusicPluginState(), c.state) << c.what;
        HMusic music = SndMusicPlay(m_file.c_str(), Info());
        EXPECT_TRUE(FramesUntilState(2)) << c.what;
        // The state never becomes PLAYING although a stream plays, so the sound must come from the
        // file.
        EXPECT_EQ(SndGetMusicPluginState(), c.state) << c.what;
        HandleClose(music);
        // Each row needs a full shut-down, because the plug-in is only taken up at the next start.
        SndDestroy();
    }
}

// The registry names the plug-in's folder, which the user can write: a registered plug-in is never loaded.
TEST_F(SndMusicTest, RegisteredPluginIsNeverLoaded) {
    // Both registry roots are redirected to a temporary folder, so the test neither reads nor
    // changes the real settings.
    const std::filesystem::path store = std::filesystem::temp_directory_path() / "SndMusicTest.reg";
    std::filesystem::create_directories(store / "machine");
    std::filesystem::create_directories(store / "user");
    PlatRegSetStoreFolder(PLAT_REG_LOCAL_MACHINE, ((store / "machine").string() + "/").c_str());
    PlatRegSetStoreFolder(PLAT_REG_CURRENT_USER, ((store / "user").string() + "/").c_str());
    StartScripted();
    EXPECT_EQ(SndGetMusicPluginState(), SND_MUSIC_PLUGIN_NONE);
    // The registry is looked up at start-up, so the engine is shut down before the key is written
    // and started again after.
    SndDestroy();
    HRegKey key = RegKeyCreate(RegKeyCurrentUser(), u"Software\\Zidovode", REG_KEY_ALL_ACCESS);
    ASSERT_NE(key, nullptr);
    ASSERT_TRUE(RegSetString(key, u"MusicPath", u"/tmp"));
    RegKeyClose(key);
    StartScripted();
    EXPECT_EQ(SndGetMusicPluginState(), SND_MUSIC_PLUGIN_REGISTERED);
    HMusic music = SndMusicPlay(m_file.c_str(), Info());
    EXPECT_TRUE(FramesUntilState(2));
    HandleClose(music);
    SndDestroy();
    // A registered state survives SndDestroy, unlike a loaded one, which turns to none.
    EXPECT_EQ(SndGetMusicPluginState(), SND_MUSIC_PLUGIN_REGISTERED);
    // The redirection is lifted before the folder behind it is deleted.
    PlatRegSetStoreFolder(PLAT_REG_LOCAL_MACHINE, nullptr);
    PlatRegSetStoreFolder(PLAT_REG_CURRENT_USER, nullptr);
    std::filesystem::remove_all(store);
}

TEST(SndEnvelopeTest, KeysAndAdvance) {
    SndEnvelope e;
    EXPECT_TRUE(SndEnvelopeAddKey(&e, -600.0f, 500)); // a first key after 0 gets the same value at 0
    ASSERT_EQ(e.keys.size(), 2u);
    EXPECT_EQ(e.keys[0].timeMs, 0u);
    EXPECT_EQ(e.keys[0].value, -600.0f);
    EXPECT_TRUE(SndEnvelopeAddKey(&e, 0.0f, 1500));
    // Keys must be added in order of time. A refused key leaves the list as it was, still three
    // long.
    EXPECT_FALSE(SndEnvelopeAddKey(&e, -100.0f, 1000)); // before the last key
    EXPECT_EQ(e.keys.size(), 3u);
    struct Step {
        uint32_t ms;
        float value;
        bool atEnd;
    };
    // The times add up to 250, 500, 1000, 1499, 1500 and 2500 ms. Between the keys at 500 and 1500
    // the value is linear: -300 at 1000 and -600 * 1 / 1000 = -0.6 at 1499. The end is reached
    // exactly at 1500, and the last value holds after it.
    const Step steps[] = {{250, -600.0f, false}, {250, -600.0f, false}, {500, -300.0f, false},
                          {499, -0.6f, false},   {1, 0.0f, true},       {1000, 0.0f, true}};
    for (const Step& s : steps) {
        // The time is added first and the value taken at the new position, so SndEnvelopeAtEnd
        // must be asked after this call.
        EXPECT_NEAR(SndEnvelopeAdvance(&e, s.ms), s.value, 0.01f) << e.elapsedMs;
        EXPECT_EQ(SndEnvelopeAtEnd(e), s.atEnd) << e.elapsedMs;
    }
}

} // namespace
