// SndOpenAlTest.cpp: the OpenAL device on a loopback device that renders into memory: what comes out
// follows the volume, pan, pitch, reverb and occlusion the engine asks for.
#include "Engine/Sound/OpenAL/SndOpenAl.h"
#include "Base/Rtl/Time.h"
#include "Engine/Sound/SndDecode.h"
#include "Engine/Sound/SndReverb.h"
#include "Engine/Sound/Tests/SndTestSupport.h"

#include <AL/al.h>

#include <cmath>
#include <fstream>
#include <vector>

namespace {

// The loopback device and the test tones share this rate, so at normal pitch one rendered frame
// uses up one source sample. The sample and byte counts in the tests below rest on that.
constexpr unsigned RATE = 44100;

// Makes mono 16-bit samples. A looped tone needs a whole number of cycles or its seam clicks: 441
// Hz has 100 samples a cycle, so one second holds exactly 441 cycles. The amplitude must stay
// within 32,767 for the cast to hold.
std::vector<int16_t> Tone(float hz, float seconds, float amplitude = 12000.0f) {
    std::vector<int16_t> samples(size_t(seconds * RATE));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(amplitude * std::sin(2.0 * M_PI * hz * double(i) / RATE));
    return samples;
}

struct Rendered {
    std::vector<int16_t> pcm; // stereo
    // Channel 0 is left and 1 is right, interleaved, hence the step of two and the division by
    // half the size. Squaring in double keeps the sum from overflowing. An empty buffer gives NaN.
    double Rms(unsigned channel) const {
        double sum = 0;
        for (size_t i = channel; i < pcm.size(); i += 2) sum += double(pcm[i]) * pcm[i];
        return std::sqrt(sum / double(pcm.size() / 2));
    }
    // Negative when this rendering is quieter than the reference: half the RMS gives about -6 dB.
    // The reference must not be silent, or the quotient is no finite number.
    double Db(unsigned channel, const Rendered& reference) const {
        return 20.0 * std::log10(Rms(channel) / reference.Rms(channel));
    }
    // In the second half: the first lets a change of pitch settle in the mixer.
    unsigned Crossings(unsigned channel) const {
        unsigned count = 0;
        // Starts two entries in, so that pcm[i - 2] is the same channel's previous sample. The
        // number of frames must be even, or the halfway index would be odd and swap the channels.
        // Half a second is 22,050 frames, so the count covers a quarter of a second: about 220
        // crossings at 441 Hz.
        for (size_t i = pcm.size() / 2 + channel + 2; i < pcm.size(); i += 2)
            count += (pcm[i - 2] < 0) != (pcm[i] < 0);
        return count;
    }
};

class SndOpenAlTest : public SndTest {
protected:
    // The loopback has to be chosen before Open, because the device is opened on it.
    void SetUp() override {
        SndTest::SetUp();
        SndOpenAlUseLoopbackForTest(RATE);
        m_device = SndGetOpenAlDevice();
        ASSERT_TRUE(m_device->Open());
    }
    // Undoes SetUp in reverse: the sounds are released while their device is still open, and the
    // loopback rate goes back to 0 for the tests that follow.
    void TearDown() override {
        for (CDeviceSound* sound : m_sounds) m_device->Release(sound);
        m_device->Close();
        SndOpenAlUseLoopbackForTest(0);
        SndTest::TearDown();
    }
    // Creates a mono 16-bit sound from samples in memory. TearDown releases what is returned here,
    // so a test must not release it as well. A failed creation returns null and is not recorded.
    CDeviceSound* Static(const std::vector<int16_t>& mono) {
        const SndWaveFormat format = {1, 1, RATE, RATE * 2, 2, 16, 0};
        CDeviceSound* sound = m_device->CreateSound(0, &format, uint32_t(mono.size() * 2), mono.data());
        if (sound) m_sounds.push_back(sound);
        return sound;
    }
    // A loopback device mixes on request, so the sound moves on by exactly the frames asked for
    // here and the results don't depend on the machine's speed. The device is told frames, while
    // the vector holds two entries for each.
    static Rendered Render(float seconds) {
        Rendered out;
        out.pcm.resize(size_t(seconds * RATE) * 2);
        EXPECT_TRUE(SndOpenAlRenderForTest(out.pcm.data(), unsigned(out.pcm.size() / 2)));
        return out;
    }
    // Plays a sound and renders half a second of it.
    Rendered PlayAndRender(CDeviceSound* sound, const SndInfo& info) {
        m_device->Play(&info, nullptr, sound);
        Rendered out = Render(0.5f);
        // A sound left looping would be mixed into the next rendering and spoil its measurement.
        m_device->StopLooping(sound);
        return out;
    }
    // Starts from a zeroed record, so the frequency ratio must be set to 1 for normal pitch. The
    // volume is in millibels, hundredths of a decibel: -600 is -6 dB.
    static SndInfo Info2d(int32_t mb, uint32_t flags = SND_FLAG_LOOPING) {
        SndInfo info{};
        info.flags = flags;
        info.effVolume = mb;
        info.frequency = 1.0f;
        return info;
    }

    CSoundDevice* m_device = nullptr;
    // Sounds that TearDown releases. A sound the test releases itself must stay out of this list.
    std::vector<CDeviceSound*> m_sounds;
};

TEST_F(SndOpenAlTest, FormatsOtherThanMonoOrStereoOf8Or16BitsFail) {
    struct Case {
        uint16_t channels, bits;
        const char16_t* line;
    };
    const Case cases[] = {
        {1, 24, u"COpenALDevice::CreateSound() failed (unsupported bitrate 24)"},
        {6, 16, u"COpenALDevice::CreateSound() failed (unsupported channel count 6)"},
    };
    for (const Case& c : cases) {
        // Each case compares the whole error list, so the line of the case before must be gone.
        ClearLog();
        // Just the channel count and the bit depth vary. The other fields describe frames of 6
        // bytes in both cases, and the 12 bytes of data make two such frames.
        const SndWaveFormat format = {1, c.channels, RATE, RATE * 6, 6, c.bits, 0};
        const uint8_t data[12] = {};
        EXPECT_EQ(m_device->CreateSound(0, &format, sizeof(data), data), nullptr);
        EXPECT_EQ(Errors(), std::vector<std::u16string>{c.line});
    }
    // The refused sounds must not be left in the device's count.
    EXPECT_EQ(m_device->GetSoundCount(), 0u);
    EXPECT_STREQ(m_device->GetVendorName(), "OpenAL Community");
    EXPECT_EQ(m_device->GetEaxLevel(), 5u);
}

TEST_F(SndOpenAlTest, LevelFollowsTheMillibels) {
    CDeviceSound* sound = Static(Tone(441, 1));
    ASSERT_NE(sound, nullptr);
    const Rendered full = PlayAndRender(sound, Info2d(0));
    // Makes sure there is a real signal first: against silence the decibel differences below would
    // mean nothing.
    ASSERT_GT(full.Rms(0), 1000.0);
    // The expected drop is the millibels over 100: -600 must measure -6 dB, about half the level,
    // and -2000 must measure -20 dB, a tenth of it.
    for (int32_t mb : {-600, -2000}) {
        const Rendered quieter = PlayAndRender(sound, Info2d(mb));
        EXPECT_NEAR(quieter.Db(0, full), mb / 100.0, 0.5) << mb;
    }
}

TEST_F(SndOpenAlTest, PanPlacesTheSourceAndSplitsTheEnergy) {
    CDeviceSound* sound = Static(Tone(441, 1));
    std::vector<double> leftOverRight;
    for (float pan : {-1.0f, 0.0f, 1.0f}) {
        SndInfo info = Info2d(0, SND_FLAG_LOOPING | SND_FLAG_PAN);
        info.pan = pan;
        const Rendered out = PlayAndRender(sound, info);
        // A ratio of the two channels is free of the overall level, so a pan that also changes the
        // loudness doesn't disturb the check.
        leftOverRight.push_back(out.Rms(0) / out.Rms(1));
    }
    // The test asks for a clear lean, not a hard split: 1.5 is about 3.5 dB, and the right side
    // uses its reciprocal. In the middle the channels may differ by 5 percent.
    EXPECT_GT(leftOverRight[0], 1.5);
    EXPECT_NEAR(leftOverRight[1], 1.0, 0.05);
    EXPECT_LT(leftOverRight[2], 1 / 1.5);
}

TEST_F(SndOpenAlTest, PitchScalesTheZeroCrossings) {
    CDeviceSound* sound = Static(Tone(441, 1));
    // The reference count, about 220. The tolerance of 0.05 on the ratios below therefore allows
    // about 11 crossings.
    const unsigned normal = PlayAndRender(sound, Info2d(0)).Crossings(0);
    SndInfo info = Info2d(0, SND_FLAG_LOOPING | SND_FLAG_FREQUENCY);
    info.frequency = 2.0f;
    const unsigned doubled = PlayAndRender(sound, info).Crossings(0);
    EXPECT_NEAR(double(doubled) / normal, 2.0, 0.05);
    const SndInfo plain = Info2d(0);
    m_device->Play(&plain, nullptr, sound);
    // Changes the pitch of a sound that already plays. SetFrequency takes a rate in hertz, where
    // the info record takes a ratio: 22,050 on a 44,100 Hz sound is half speed.
    m_device->SetFrequency(sound, RATE / 2);
    const unsigned halved = Render(0.5f).Crossings(0);
    EXPECT_NEAR(double(halved) / normal, 0.5, 0.05);
}

// The cache plays every sound of a decoded file from one buffer: a duplicate outlives its original.
TEST_F(SndOpenAlTest, DuplicatesShareTheBufferUntilTheLastRelease) {
    const std::vector<int16_t> tone = Tone(441, 1);
    const SndWaveFormat format = {1, 1, RATE, RATE * 2, 2, 16, 0};
    // Created directly and not through Static, because the test releases the original itself and
    // TearDown would release it a second time.
    CDeviceSound* original = m_device->CreateSound(0, &format, uint32_t(tone.size() * 2), tone.data());
    ASSERT_NE(original, nullptr);
    CDeviceSound* copy = m_device->DuplicateSound(original);
    m_sounds.push_back(copy);
    EXPECT_EQ(m_device->GetSoundCount(), 2u);
    m_device->Release(original);
    EXPECT_EQ(m_device->GetSoundCount(), 1u);
    // Plays the copy once the original is gone: an audible level shows that the shared samples are
    // still there.
    EXPECT_GT(PlayAndRender(copy, Info2d(0)).Rms(0), 1000.0);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SndOpenAlTest, WrappedUnlockQueuesTwoBuffers) {
    const SndWaveFormat format = {1, 1, RATE, RATE * 2, 2, 16, 0};
    // A stream starts without data. Its ring of 8,000 bytes holds 4,000 samples, about 91 ms.
    CDeviceSound* stream = m_device->CreateSound(SND_FLAG_STREAMING, &format, 8000, nullptr);
    ASSERT_NE(stream, nullptr);
    m_sounds.push_back(stream);
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t b1 = 0, b2 = 0;
    // The lock runs past the end of the ring: 4,000 bytes reach from offset 4,000 to the end, and
    // the other 2,000 wrap to the start. Hence two pointers and two sizes.
    ASSERT_TRUE(m_device->Lock(stream, 4000, 6000, &p1, &b1, &p2, &b2));
    EXPECT_EQ(b1, 4000u);
    EXPECT_EQ(b2, 2000u);
    m_device->Unlock(stream, p1, b1, p2, b2, 6000);
    // Starts at 1 so that the 0 checked below must have been written by GetPosition.
    uint32_t position = 1;
    EXPECT_TRUE(m_device->GetPosition(stream, &position));
    EXPECT_EQ(position, 0u);
    const SndInfo streaming = Info2d(0, SND_FLAG_STREAMING);
    m_device->Play(&streaming, nullptr, stream);
    Render(0.06f); // 2,646 samples: the first buffer and 646 samples of the second
    // Unlocking queued 6,000 bytes, or 3,000 samples, so 354 of them are still to be played.
    EXPECT_TRUE(m_device->IsPlaying(stream));
    // The next unlock takes the finished buffer back; the position counts it.
    ASSERT_TRUE(m_device->Lock(stream, 2000, 2000, &p1, &b1, &p2, &b2));
    m_device->Unlock(stream, p1, b1, p2, b2, 2000);
    EXPECT_TRUE(m_device->GetPosition(stream, &position));
    // The position is in bytes: 2,646 samples of 2 bytes make 5,292. The tolerance of 64 bytes is
    // 32 samples.
    EXPECT_NEAR(double(position), 5292.0, 64.0);
    // 4,410 samples are more than the 1,354 still queued, so the stream runs dry.
    Render(0.1f);
    EXPECT_FALSE(m_device->IsPlaying(stream)); // 8,000 bytes played out
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SndOpenAlTest, OcclusionCutsTheHighBandAndLeaves2dSoundsAlone) {
    CDeviceSound* low = Static(Tone(200, 1));
    CDeviceSound* high = Static(Tone(8000, 1));
    // Clear and muffled renderings use the same position, so the loss over distance cancels out in
    // their difference.
    SndInfo info3d = Info2d(0, SND_FLAG_LOOPING | SND_FLAG_3D);
    info3d.pos[1] = 100.0f;
    SndOcclusion occluded;
    SndOcclusionDefault(&occluded);
    occluded.occlusion = -2000;
    std::vector<double> drops;
    for (CDeviceSound* sound : {low, high}) {
        const Rendered clear = PlayAndRender(sound, info3d);
        // Set before the next Play, so the device has to keep the occlusion for a sound that isn't
        // playing yet.
        m_device->SetOcclusion(sound, &occluded);
        const Rendered muffled = PlayAndRender(sound, info3d);
        drops.push_back(muffled.Db(0, clear));
        SndOcclusion open;
        SndOcclusionDefault(&open);
        m_device->SetOcclusion(sound, &open);
    }
    // Drops are negative decibels. If the low tone loses 5 dB, the high one must lose more than
    // 11.
    EXPECT_LT(drops[1], drops[0] - 6.0); // the high tone loses far more
    EXPECT_GT(drops[0], -7.0);

    CDeviceSound* flat = Static(Tone(8000, 1));
    const Rendered before = PlayAndRender(flat, Info2d(0));
    m_device->SetOcclusion(flat, &occluded);
    const Rendered after = PlayAndRender(flat, Info2d(0));
    // The 2D sound has been given the same occlusion record, yet its level may move by half a
    // decibel at most.
    EXPECT_NEAR(after.Db(0, before), 0.0, 0.5);
}

TEST_F(SndOpenAlTest, ReverbLeavesATail) {
    // Not looped, and only 50 ms long: what is heard after the first 100 ms can come from the
    // reverb alone.
    CDeviceSound* burst = Static(Tone(441, 0.05f));
    SndInfo info = Info2d(0, SND_FLAG_3D);
    info.pos[1] = 100.0f;
    std::vector<double> tails;
    // First a room level of -10,000 mB, which is -100 dB and as good as no reverb, then full
    // level. The quiet round comes first, so no earlier tail can leak into it.
    for (int32_t room : {-10000, 0}) {
        SndReverbPreset reverb = SND_REVERB_DEFAULT;
        reverb.room = room;
        reverb.decayTime = 3.0f;
        m_device->SetReverb(&reverb);
        SndOcclusion open;
        SndOcclusionDefault(&open);
        m_device->Play(&info, nullptr, burst);
        m_device->SetOcclusion(burst, &open);
        Render(0.1f); // the burst
        tails.push_back(Render(0.3f).Rms(0));
        // Four seconds outlast the decay time of three.
        Render(4.0f); // the tail dies away
    }
    EXPECT_LT(tails[0], 5.0);
    EXPECT_GT(tails[1], 50.0);
}

} // namespace

namespace {

// Writes a 44-byte header and then the samples, which must be interleaved stereo at RATE. The
// numbers go out in the byte order of the machine, and the format wants little-endian.
void WriteWav(const std::string& path, const std::vector<int16_t>& stereo) {
    const uint32_t bytes = uint32_t(stereo.size() * 2);
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&out](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&out](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The size counts what follows this field: 36 more bytes of header and the samples.
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(RATE);
    u32(RATE * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    out.write(reinterpret_cast<const char*>(stereo.data()), std::streamsize(bytes));
}

// The whole engine on the OpenAL device: a looping streamed MP3 passes the listener from left to right,
// with the default reverb; the result is kept as SndOpenAlEngine.wav in the tests' temporary folder.
TEST_F(SndTest, EngineOnOpenAlRendersAStreamPassingTheListener) {
    const std::u16string file =
        WriteMp3("pass.snd", "rate 44100 channels 1 synth 40 sine 440 gain -3", "--cbr -b 64 -m m");
    // Leaves before the loopback is set and the engine started, so a skipped test has nothing to
    // undo.
    if (file.empty()) GTEST_SKIP() << "the sound tools are missing";
    // Set before SndInitialize, which opens the device. This test sits on the plain SndTest
    // fixture because here the engine opens the device and not SetUp.
    SndOpenAlUseLoopbackForTest(RATE);
    SndSetDeviceSetting(SND_DEVICE_OPENAL);
    SndInitialize(1);
    // Without this check an engine that fell back to the null device would fail later and less
    // clearly.
    ASSERT_FALSE(SndIsNullDevice());
    EXPECT_TRUE(SndGetReverb());
    SndSetTypeVolume(1, 1.0f);
    float position[3] = {-3000, 400, 0};
    HSound sound = SndPlay3d(file.c_str(), SND_FLAG_LOOPING | SND_FLAG_MOVABLE | 1, position, 480.0f);
    const float ahead[3] = {0, 1, 0};
    std::vector<int16_t> all;
    std::vector<double> windows; // the RMS of every frame's 20 ms
    // 882 frames are the 20 ms by which TimeAdvance moves the engine's clock, so engine time and
    // audio time stay in step.
    constexpr unsigned FRAME_SAMPLES = RATE / 50;
    for (int frame = 0; frame < 300; ++frame) { // six seconds
        TimeAdvance(20);
        position[0] += 20.0f;
        SndSetPosition(sound, position);
        SndSetListener(m_listener, ahead);
        SndUpdate();
        // Decodes by hand in every frame, before the rendering uses the data, so the stream's
        // supply doesn't hang on thread timing.
        SndDecodeRunPassForTest();
        Rendered out;
        out.pcm.resize(FRAME_SAMPLES * 2);
        ASSERT_TRUE(SndOpenAlRenderForTest(out.pcm.data(), FRAME_SAMPLES));
        windows.push_back((out.Rms(0) + out.Rms(1)) / 2);
        all.insert(all.end(), out.pcm.begin(), out.pcm.end());
    }
    EXPECT_EQ(SndGetStat(1), 1u); // it streams
    // The first 15 frames, 300 ms, are left out to give the stream time to start.
    for (size_t i = 15; i < windows.size(); ++i) EXPECT_GT(windows[i], 20.0) << "a gap at frame " << i;
    Rendered left, right;
    // The sound moves 20 units a frame, 1,000 a second. Dividing before the last doubling keeps
    // both offsets even, so the slice starts on a left sample.
    left.pcm.assign(all.begin() + RATE / 2 * 2, all.begin() + RATE * 2 * 2); // x from -2,500 to -1,000
    right.pcm.assign(all.end() - RATE * 3 / 2 * 2, all.end());               // x from 1,500 to 3,000
    EXPECT_GT(left.Rms(0), 1.5 * left.Rms(1));
    EXPECT_GT(right.Rms(1), 1.5 * right.Rms(0));
    WriteWav(testing::TempDir() + "SndOpenAlEngine.wav", all); // kept after the run as the test's artefact
    HandleClose(sound);
    SndDestroy();
    // Comes after SndDestroy, once the engine is done with the device.
    SndOpenAlUseLoopbackForTest(0);
    EXPECT_TRUE(Errors().empty());
}

} // namespace
