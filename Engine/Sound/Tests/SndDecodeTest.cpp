// SndDecodeTest.cpp: the decode thread and its tasks on the mute device. The thread runs one pass per
// SndDecodeRunPassForTest, so every result is read after a known pass; the engine clock moves by hand.
#include "Engine/Sound/Mp3/Tests/Mp3TestSupport.h"
#include "Engine/Sound/SndDecode.h"
#include "Engine/Sound/SndSound.h"
#include "Engine/Sound/Tests/SndTestSupport.h"

#include <cstring>
#include <thread>

namespace {

constexpr uint32_t STEREO_FRAME_PCM = 4608;

Bytes WithTrims(uint32_t leading, uint32_t trailing, const Bytes& mp3) {
    Bytes out = {'A', 'M', 'P'};
    for (uint32_t v : {leading, trailing})
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    out.insert(out.end(), mp3.begin(), mp3.end());
    return out;
}

Bytes SilentFrames(int count) {
    std::vector<Bytes> frames(size_t(count), WriteFrame(SilentFrame(3, 0, 0)));
    return Concat(frames);
}

// A frame whose main data lies before the stream: it opens but yields no PCM.
Bytes NoPcmSource() {
    TestFrame frame = SilentFrame(3, 0, 0);
    frame.mainDataBegin = 10;
    return WriteFrame(frame);
}

TEST(SndDecodeTrimsTest, ShouldStreamBySizeHeaderAndRepeat) {
    struct Case {
        uint32_t bytes;
        bool header;
        uint32_t leading, trailing;
        uint32_t flags;
        bool streams;
    };
    const Case cases[] = {
        {0x40000, false, 0, 0, 0, false},
        {0x40001, false, 0, 0, 0, true},
        {0x40001, true, 0, 0, SND_FLAG_LOOPING, true},        // a header without trims counts as none
        {0x40001, true, 1105, 0, 0, true},
        {0x40001, true, 0, 400, SND_FLAG_LOOPING, false},     // trims must cut every repeat
        {0x40001, true, 1105, 400, SND_FLAG_REPEAT, false},
        {0x40000, true, 1105, 400, 0, false},
    };
    for (const Case& c : cases) {
        Bytes data(c.bytes, 0);
        if (c.header) {
            const Bytes head = WithTrims(c.leading, c.trailing, {});
            std::memcpy(data.data(), head.data(), head.size());
        }
        EXPECT_EQ(SndDecodeShouldStream(data.data(), c.bytes, c.flags), c.streams)
            << c.bytes << " header " << c.header << " flags " << c.flags;
    }
}

TEST(SndDecodeTrimsTest, ReadsTheHeaderOnlyWhenWhole) {
    uint32_t leading = 7, trailing = 7;
    const Bytes whole = WithTrims(0x01020304, 5, {});
    EXPECT_EQ(SndDecodeReadTrims(whole.data(), uint32_t(whole.size()), &leading, &trailing), 11u);
    EXPECT_EQ(leading, 0x01020304u);
    EXPECT_EQ(trailing, 5u);
    EXPECT_EQ(SndDecodeReadTrims(whole.data(), 10, &leading, &trailing), 0u);
    EXPECT_EQ(leading, 0u);
    EXPECT_EQ(trailing, 0u);
    const Bytes other = {'A', 'M', 'Q', 1, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(SndDecodeReadTrims(other.data(), uint32_t(other.size()), &leading, &trailing), 0u);
}

TEST(SndDecodeTrimsTest, CutsLeadingAndTrailingSamples) {
    struct Case {
        uint32_t bytes, leading, trailing;
        unsigned bits;
        bool fits;
        uint32_t first, left; // first byte value left, bytes left
    };
    const Case cases[] = {
        {10000, 1105, 400, 16, true, 2210 % 256, 10000 - 3010},
        {10000, 0, 0, 16, true, 0, 10000},
        {10000, 3, 2, 8, true, 3, 9995},
        {3010, 1105, 400, 16, true, 0, 0},                    // exactly all: empty, not an error
        {3009, 1105, 400, 16, false, 0, 0},                   // longer than the PCM
        {10000, 0xFFFFFFFF, 0xFFFFFFFF, 16, false, 0, 0},     // the byte count overflows 32 bits
        {10000, 0x80000000, 0, 16, false, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> pcm(c.bytes);
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = uint8_t(i);
        EXPECT_EQ(SndDecodeCutTrims(&pcm, c.leading, c.trailing, c.bits), c.fits) << c.leading;
        ASSERT_EQ(pcm.size(), c.left) << c.leading;
        if (!pcm.empty()) {
            EXPECT_EQ(pcm.front(), c.first);
            EXPECT_EQ(pcm.back(), uint8_t(c.bytes - 1 - (c.left == c.bytes ? 0 : c.trailing * (c.bits / 8))));
        }
    }
}

class SndDecodeThreadTest : public SndTest {
protected:
    void SetUp() override {
        SndTest::SetUp();
        StartMute();
    }

    // Runs passes until the task reports; its result.
    struct Result {
        int passes = 0;
        CDeviceSound* sound = nullptr;
        uint32_t bytes = 0;
        SndWaveFormat format{};
    };
    Result Wait(HDecodeTask* task, int maxPasses = 2000) {
        Result r;
        while (r.passes < maxPasses) {
            SndDecodeRunPassForTest();
            ++r.passes;
            if (SndDecodeGetResult(task, &r.sound, &r.bytes, &r.format))
                return r;
        }
        ADD_FAILURE() << "no result";
        return r;
    }
    void Release(CDeviceSound* sound) {
        if (sound)
            SndGetDevice()->Release(sound);
    }
};

TEST_F(SndDecodeThreadTest, DecodesWholeInSlicesAndCutsTrims) {
    const Bytes mp3 = MakeFixture("decode-mono22k", "rate 22050 channels 1 synth 1 sine 440 gain -3",
                                  "--cbr -b 64 -m m");
    ASSERT_FALSE(mp3.empty());
    const Decoded plain = DecodeAll(mp3);
    const uint32_t plainBytes = uint32_t(plain.pcm.size() * 2);

    HDecodeTask whole = SndDecodeStart(nullptr, mp3.data(), uint32_t(mp3.size()), 0, nullptr);
    Result r = Wait(&whole);
    EXPECT_EQ(whole, nullptr);
    ASSERT_NE(r.sound, nullptr);
    EXPECT_EQ(r.bytes, plainBytes);
    EXPECT_EQ(r.format.channels, 1);
    EXPECT_EQ(r.format.samplesPerSec, 22050u);
    EXPECT_GT(r.passes, 2); // a slice of a few frames per pass, not the whole file at once
    Release(r.sound);

    const Bytes trimmed = WithTrims(1105, 400, mp3);
    HDecodeTask cut = SndDecodeStart(nullptr, trimmed.data(), uint32_t(trimmed.size()), 0, nullptr);
    r = Wait(&cut);
    ASSERT_NE(r.sound, nullptr);
    EXPECT_EQ(r.bytes, plainBytes - 3010);
    Release(r.sound);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SndDecodeThreadTest, NoPcmCompletesWithoutASound) {
    const Bytes notMp3(5000, 0x55);
    const Bytes tooLong = WithTrims(0xFFFFFFFF, 0xFFFFFFFF, SilentFrames(3));
    const Bytes noPcm = NoPcmSource();
    for (const Bytes* data : {&notMp3, &tooLong, &noPcm}) {
        HDecodeTask task = SndDecodeStart(nullptr, data->data(), uint32_t(data->size()), 0, nullptr);
        Result r = Wait(&task);
        EXPECT_EQ(task, nullptr);
        EXPECT_EQ(r.sound, nullptr);
        EXPECT_EQ(r.bytes, 0u);
    }
    EXPECT_EQ(Errors().size(), 1u); // the trims; the decoder logs its own failure to open
    Frames(200);
    EXPECT_EQ(SndDecodeFinishedCountForTest(), 0u);
    EXPECT_EQ(SndDecodeTasksInFlight(), 0u);
}

TEST_F(SndDecodeThreadTest, StreamKeepsItsRingAheadAndEndsOnce) {
    const Bytes mp3 = SilentFrames(400); // about 10.4 s, longer than the 3.97 s ring
    HDecodeTask task = SndDecodeStart(nullptr, mp3.data(), uint32_t(mp3.size()), SND_FLAG_STREAMING, nullptr);
    Result r = Wait(&task);
    ASSERT_NE(task, nullptr); // the stream runs on under its handle
    ASSERT_NE(r.sound, nullptr);
    EXPECT_EQ(r.bytes, 152u * STEREO_FRAME_PCM);
    SndInfo info{};
    SndGetDevice()->Play(&info, &r.format, r.sound);

    int frames = 0;
    while (SndDecodeActiveCountForTest() && frames < 1000) {
        Frames(100, 100);
        const uint32_t wait = SndDecodeRunPassForTest();
        if (SndDecodeActiveCountForTest()) {
            EXPECT_EQ(wait, 166u);
        }
        ++frames;
        EXPECT_TRUE(SndGetDevice()->IsPlaying(r.sound));
    }
    EXPECT_EQ(SndDecodeActiveCountForTest(), 0u);
    // 10.4 s of source through a 3.97 s ring: the source runs dry after about 6.4 s of play; the task ends when
    // the write position next reaches the ring's end, at most one ring later.
    EXPECT_GE(frames, 64);
    EXPECT_LE(frames, 106);
    Frames(5000, 100);
    EXPECT_FALSE(SndGetDevice()->IsPlaying(r.sound)); // played the ring out once more and stopped
    Release(r.sound);
    HandleClose(task);
    Frames(200);
    EXPECT_EQ(SndDecodeFinishedCountForTest(), 0u);
}

TEST_F(SndDecodeThreadTest, ClosingAStreamEndsItAtItsNextRun) {
    const Bytes mp3 = SilentFrames(400);
    HDecodeTask task = SndDecodeStart(nullptr, mp3.data(), uint32_t(mp3.size()), SND_FLAG_STREAMING, nullptr);
    Result r = Wait(&task);
    ASSERT_NE(r.sound, nullptr);
    Release(r.sound);
    HandleClose(task);
    EXPECT_EQ(SndDecodeActiveCountForTest(), 1u);
    SndDecodeRunPassForTest();
    EXPECT_EQ(SndDecodeActiveCountForTest(), 0u);
    EXPECT_EQ(SndDecodeFinishedCountForTest(), 1u);
    Frames(180);
    EXPECT_EQ(SndDecodeFinishedCountForTest(), 0u);
    EXPECT_EQ(SndMuteSoundCount(), 0u);
}

TEST_F(SndDecodeThreadTest, RepeatingStreamWithoutPcmEnds) {
    const Bytes mp3 = NoPcmSource();
    HDecodeTask task =
        SndDecodeStart(nullptr, mp3.data(), uint32_t(mp3.size()), SND_FLAG_STREAMING | SND_FLAG_LOOPING, nullptr);
    Result r = Wait(&task);
    ASSERT_NE(r.sound, nullptr);
    SndInfo info{};
    SndGetDevice()->Play(&info, &r.format, r.sound);
    Release(r.sound);
    for (int i = 0; i < 100 && SndDecodeActiveCountForTest(); ++i) {
        Frames(500, 100);
        SndDecodeRunPassForTest();
    }
    EXPECT_EQ(SndDecodeActiveCountForTest(), 0u);
    EXPECT_EQ(Errors().size(), 1u);
    HandleCloseIfValid(task);
}

TEST_F(SndDecodeThreadTest, CallbackEndsTheStreamAndRunsOnDestruction) {
    const Bytes mp3 = SilentFrames(400);
    HDecodeTask task = SndDecodeStart(nullptr, mp3.data(), uint32_t(mp3.size()), SND_FLAG_STREAMING, nullptr);
    Result r = Wait(&task);
    Release(r.sound);
    int calls = 0;
    SndDecodeSetCallback(task, [](void* p) { ++*static_cast<int*>(p); }, &calls);
    SndDecodeRunPassForTest();
    EXPECT_EQ(calls, 0);
    Frames(180);
    EXPECT_EQ(calls, 1);
    SndDecodeSetCallback(task, [](void* p) { ++*static_cast<int*>(p); }, &calls); // the task is gone: at once
    EXPECT_EQ(calls, 2);
    HandleClose(task);
}

TEST_F(SndDecodeThreadTest, FadeOutReleasesTheSoundAfterItsDuration) {
    const SndWaveFormat format{1, 1, 22050, 44100, 2, 16, 0};
    CDeviceSound* sound = SndGetDevice()->CreateSound(0, &format, 44100, nullptr);
    const unsigned before = SndMuteSoundCount();
    SndDecodeFadeOut(sound, 1000, -600);
    Release(sound);
    uint32_t elapsed = 0;
    while (SndMuteSoundCount() == before && elapsed < 3000) {
        Frames(50, 50);
        elapsed += 50;
        SndDecodeRunPassForTest();
    }
    EXPECT_GE(elapsed, 1000u);
    EXPECT_LE(elapsed, 1000u + 166u + 50u);
    EXPECT_EQ(SndMuteSoundCount(), before - 1);
}

TEST_F(SndDecodeThreadTest, StopDestroysQueuedTasksAndRestartWorks) {
    const Bytes mp3 = SilentFrames(400);
    HDecodeTask stream = SndDecodeStart(nullptr, mp3.data(), uint32_t(mp3.size()), SND_FLAG_STREAMING, nullptr);
    HDecodeTask whole = SndDecodeStart(nullptr, mp3.data(), uint32_t(mp3.size()), 0, nullptr);
    SndDecodeRunPassForTest();
    SndDecodeThreadStop();
    EXPECT_EQ(SndDecodeActiveCountForTest(), 0u);
    EXPECT_EQ(SndDecodeTasksInFlight(), 0u);
    CDeviceSound* sound = nullptr;
    uint32_t bytes = 0;
    SndWaveFormat format{};
    for (HDecodeTask* task : {&stream, &whole}) {
        EXPECT_EQ(SndDecodeGetResult(task, &sound, &bytes, &format), 1); // gone: ready, no sound
        EXPECT_EQ(*task, nullptr);
        EXPECT_EQ(sound, nullptr);
    }
    EXPECT_EQ(SndDecodeThreadStart(), 1);
    HDecodeTask again = SndDecodeStart(nullptr, mp3.data(), uint32_t(mp3.size()), 0, nullptr);
    Result r = Wait(&again);
    EXPECT_EQ(r.bytes, 400u * STEREO_FRAME_PCM);
    Release(r.sound);
}

// The thread on its own clock while the game thread plays, stops and starts sounds: refills and fades run
// beside the device calls of the frames.
class SndDecodeFreeThreadTest : public SndTest {
protected:
    void SetUp() override {
        SndTest::SetUp();
        SndDecodeSetStepModeForTest(false);
        StartMute();
    }
};

TEST_F(SndDecodeFreeThreadTest, RefillsWhileTheGameThreadPlaysAndStops) {
    // The thread may still read it while the fixture stops the engine.
    static const Bytes mp3 = SilentFrames(200);
    for (int round = 0; round < 3; ++round) {
        HDecodeTask task = SndDecodeStart(nullptr, mp3.data(), uint32_t(mp3.size()), SND_FLAG_STREAMING, nullptr);
        CDeviceSound* sound = nullptr;
        uint32_t bytes = 0;
        SndWaveFormat format{};
        while (!SndDecodeGetResult(&task, &sound, &bytes, &format))
            std::this_thread::yield();
        ASSERT_NE(sound, nullptr);
        SndInfo info{};
        SndGetDevice()->Play(&info, &format, sound);
        Frames(2000, 100);
        SndDecodeFadeOut(sound, 300, 0);
        SndGetDevice()->Release(sound);
        HandleCloseIfValid(task);
        Frames(1000, 100);
    }
    SUCCEED();
}

// The same through the engine: a long measured file streams while the game thread reads its level, starts a
// second sound of it and stops them, so the meter is fed and read from both threads.
TEST_F(SndDecodeFreeThreadTest, StreamsOfTheEngineWhileTheGameThreadReadsAndStops) {
    const std::u16string file = WriteSound("long.snd", 1, 700);
    for (int round = 0; round < 2; ++round) {
        HSound first = SndPlay(file.c_str(), SND_FLAG_MEASURE | 3);
        while (SndCachePendingCount()) {
            SndUpdate();
            std::this_thread::yield();
        }
        EXPECT_TRUE(SndIsPlaying(first));
        HSound second = SndPlay(file.c_str(), SND_FLAG_MEASURE | 3);
        for (int frame = 0; frame < 20; ++frame) {
            Frames(100, 100);
            EXPECT_LE(SndGetLevel(first), 0.4f);
        }
        SndStop(first, 0);
        Frames(500, 100);
        SndStop(second, 0);
        HandleClose(first);
        HandleClose(second);
    }
    EXPECT_TRUE(Errors().empty());
}

} // namespace
