// SndSmxTest.cpp: the mixing-library device, first on a table that records the library calls it makes
// (driver recognition, buffer counts, outputs, sound lifetimes), then end to end through the library's
// offline WAV writer: a tone comes out at the volume and pan asked.
#include "Engine/Sound/Smx/SndSmx.h"
#include "Engine/Sound/Tests/SndTestSupport.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Checks the sound device by swapping the table through which it calls the library. Up to the last
// test that table is the recording one: its functions write down what the device asked for and
// answer from a scripted Recorder, so a test sets the answers, drives the device and compares the
// lines. The fixture installs the table before a test opens the device and removes it after
// closing. The last test uses the real library's table with two entries replaced, so that the mix
// lands in a WAV file whose samples are measured.
int s_smxWindow; // the engine's window token: only its address counts

struct Driver {
    std::string name;
    unsigned caps;
    int minRate, maxRate, mode;
};

// The recording library: a scripted driver list; every call is kept as a line of text.
struct Recorder {
    std::vector<Driver> drivers;
    std::vector<std::string> calls;
    // These two results are what the recording library answers; a test sets one to an error to
    // drive the device down its failure path.
    Smx::Result createSound = Smx::RESULT_OK;
    Smx::Result init = Smx::RESULT_OK;
    int hw2D = 0, hw3D = 0;
    unsigned lastMode = 0;
    Smx::CreateSoundInfo lastInfo = {};
    std::vector<uint8_t> lastData;
    int soundsMade = 0;
};
// The table holds plain function pointers, so its lambdas cannot capture the recorder and reach it
// through this pointer instead. It must be set before the device makes a recorded call.
Recorder* s_rec;
// A made-up handle, non-null but pointing at nothing; the recording functions hand it out and
// never dereference it.
Smx::SystemI* const SYSTEM = reinterpret_cast<Smx::SystemI*>(0x5000);

// Declared apart from its definition to carry the attribute, which lets the compiler check the
// arguments against the format string.
void Note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Note(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    // A line longer than 255 characters is cut, not overrun.
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    s_rec->calls.push_back(line);
}

// The entries are matched by position, so their order must follow the members of SndSmxCalls.
// Queries such as the driver list, the hardware counts and the playing state leave no line, which
// keeps the expected lists down to requests that change something.
const SndSmxCalls RECORDING = {
    [](HSmxSystem* s) {
        Note("SystemCreate");
        *s = SYSTEM;
        return Smx::RESULT_OK;
    },
    [](HSmxSystem) {
        Note("SystemRelease");
        return Smx::RESULT_OK;
    },
    [](HSmxSystem, int type) {
        Note("SetOutput %d", type);
        return Smx::RESULT_OK;
    },
    [](HSmxSystem, int* n) {
        *n = int(s_rec->drivers.size());
        return Smx::RESULT_OK;
    },
    [](HSmxSystem, int d, char* name, int length, Smx::Guid*) {
        // Cuts the name to the caller's length, terminator included, so an overlong driver name
        // cannot overrun the device's buffer.
        snprintf(name, size_t(length), "%s", s_rec->drivers[size_t(d)].name.c_str());
        return Smx::RESULT_OK;
    },
    [](HSmxSystem, int d, unsigned* caps, int* minRate, int* maxRate, int* mode) {
        const Driver& driver = s_rec->drivers[size_t(d)];
        *caps = driver.caps;
        *minRate = driver.minRate;
        *maxRate = driver.maxRate;
        *mode = driver.mode;
        return Smx::RESULT_OK;
    },
    [](HSmxSystem, int n) {
        Note("SoftwareChannels %d", n);
        return Smx::RESULT_OK;
    },
    [](HSmxSystem, int length, int count) {
        Note("DSPBuffer %d x %d", length, count);
        return Smx::RESULT_OK;
    },
    [](HSmxSystem, int mode) {
        Note("SpeakerMode %d", mode);
        return Smx::RESULT_OK;
    },
    [](HSmxSystem, int channels, unsigned, void*) {
        Note("Init %d", channels);
        return s_rec->init;
    },
    [](HSmxSystem) { return Smx::RESULT_OK; },
    [](HSmxSystem, float doppler, float distance, float rolloff) {
        Note("3DSettings %g %g %g", doppler, distance, rolloff);
        return Smx::RESULT_OK;
    },
    [](HSmxSystem, int, const float*, const float*, const float*, const float* up) {
        Note("Listener up %g", up[2]);
        return Smx::RESULT_OK;
    },
    [](HSmxSystem, int* hw2D, int* hw3D, int* total) {
        *hw2D = s_rec->hw2D;
        *hw3D = s_rec->hw3D;
        *total = 0;
        return Smx::RESULT_OK;
    },
    [](HSmxSystem, const void* data, unsigned mode, Smx::CreateSoundInfo* info, HSmxSound* sound) {
        // Mode, info and data are kept before the result is decided, so a refused sound leaves its
        // record too. The data is read for the full info length, so the device must pass a real
        // buffer even when its own caller gave none.
        s_rec->lastMode = mode;
        s_rec->lastInfo = *info;
        const auto* bytes = static_cast<const uint8_t*>(data);
        s_rec->lastData.assign(bytes, bytes + info->length);
        if (s_rec->createSound != Smx::RESULT_OK) return s_rec->createSound;
        *sound = reinterpret_cast<HSmxSound>(uintptr_t(0x100 + ++s_rec->soundsMade));
        // Handles count up from 0x101 for sounds that were made, and Note prints them in hex: the
        // fourth sound of a test appears as 104.
        return Smx::RESULT_OK;
    },
    [](HSmxSystem, int, HSmxSound sound, bool paused, HSmxChannel* channel) {
        Note("PlaySound %lx paused %d", (unsigned long)uintptr_t(sound), paused);
        *channel = 7;
        // Channel 7 is handed out for any sound, which is where the line "Stop 7" comes from.
        return Smx::RESULT_OK;
    },
    [](HSmxSound sound) {
        Note("SoundRelease %lx", (unsigned long)uintptr_t(sound));
        return Smx::RESULT_OK;
    },
    [](HSmxSound, unsigned, unsigned, void**, void**, unsigned*, unsigned*) { return Smx::RESULT_OK; },
    [](HSmxSound, void*, void*, unsigned, unsigned) { return Smx::RESULT_OK; },
    [](HSmxChannel c) {
        Note("Stop %u", c);
        return Smx::RESULT_OK;
    },
    [](HSmxChannel, bool paused) {
        Note("Paused %d", paused);
        return Smx::RESULT_OK;
    },
    [](HSmxChannel, float v) {
        Note("Volume %.4f", v);
        return Smx::RESULT_OK;
    },
    [](HSmxChannel, float hz) {
        Note("Frequency %g", hz);
        return Smx::RESULT_OK;
    },
    [](HSmxChannel, float pan) {
        Note("Pan %g", pan);
        return Smx::RESULT_OK;
    },
    [](HSmxChannel, unsigned* p, unsigned) {
        *p = 0;
        return Smx::RESULT_OK;
    },
    [](HSmxChannel, const float* p, const float*) {
        Note("Position %g", p[0]);
        return Smx::RESULT_OK;
    },
    [](HSmxChannel, float lo, float hi) {
        Note("MinMax %g %g", lo, hi);
        return Smx::RESULT_OK;
    },
    [](HSmxChannel, bool* playing) {
        *playing = true;
        // A channel is reported as playing whatever happened to it, so an answer of 0 from the
        // device cannot have come from here.
        return Smx::RESULT_OK;
    },
    [](HSmxChannel, int count) {
        Note("LoopCount %d", count);
        return Smx::RESULT_OK;
    },
};

// 16-bit mono PCM at 22050 Hz: 2 bytes a frame, hence 44100 bytes a second.
const SndWaveFormat MONO = {1, 1, 22050, 44100, 2, 16, 0};

class SndSmxTest : public SndTest {
protected:
    void SetUp() override {
        SndTest::SetUp();
        s_rec = &m_rec;
        SndSmxSetCallsForTest(&RECORDING);
        SndSetWindow(&s_smxWindow);
        // The first and third entries agree in caps, rates and mode while the second differs, so
        // the primary driver can be traced to the third by its properties alone.
        m_rec.drivers = {{"Primary Sound Driver", 0x300, 100, 48000, 5},
                         {"Other Card", 0x400, 100, 96000, 5},
                         {"Real Card With A Name Longer Than Forty-Eight Characters", 0x300, 100, 48000, 5}};
    }
    void TearDown() override {
        // Closed while the test's table is still installed, so that the device's last calls go to
        // the library that made its objects. Tests that have already closed the device come
        // through here too, so a second Close must do no harm.
        m_device->Close();
        // The cap and the stereo switch are put back because tests change them on a device the
        // fixture only borrows.
        m_device->SetMaxEaxLevel(3);
        m_device->SetForceStereo(0);
        SndSmxSetCallsForTest(nullptr);
        SndSetWindow(nullptr);
        SndTest::TearDown();
    }
    std::vector<std::string> CallsFrom(const char* first) const {
        // Finding the text at position 0 is a prefix test. The result runs from the first match to
        // the end of the record, so a comparison also catches extra calls at the tail; with no
        // match it is empty.
        for (size_t i = 0; i < m_rec.calls.size(); ++i)
            if (m_rec.calls[i].rfind(first, 0) == 0)
                return {m_rec.calls.begin() + long(i), m_rec.calls.end()};
        return {};
    }

    CSoundDevice* m_device = SndGetSmxDevice();
    Recorder m_rec;
};

TEST_F(SndSmxTest, OpenRecognisesTheDriverBehindThePrimaryOne) {
    m_device->SetMaxEaxLevel(2);
    ASSERT_EQ(m_device->Open(), 1);
    // The 47 characters left here and their terminator fill 48 bytes.
    EXPECT_STREQ(m_device->GetDeviceName(), "Real Card With A Name Longer Than Forty-Eight C");
    EXPECT_STREQ(m_device->GetVendorName(), "Unknown Vendor");
    EXPECT_EQ(m_device->GetEaxLevel(), 2u); // the card's EAX 3, capped
    EXPECT_EQ(m_device->GetSpeakerClass(), 3u);
    m_device->Close();

    m_rec.drivers[2].maxRate = 44100; // nothing matches the primary driver any more
    m_device->SetMaxEaxLevel(3);
    ASSERT_EQ(m_device->Open(), 1);
    EXPECT_STREQ(m_device->GetDeviceName(), "Unknown Device");
}

TEST_F(SndSmxTest, SetUpOrderBuffersAndOutputs) {
    struct Case {
        const char* what;
        unsigned caps0;
        int quality;
        uint32_t value;
        bool forceStereo;
        std::vector<std::string> expected;
    };
    // The last buffer count set before Init is the one that holds. Quality 1, 2 and 3 give 8, 6
    // and 4 buffers; the fast-buffer value gives 4 at quality 0, and caps of 0x2 give 10 even at
    // quality 4. WinMM first gets the 6 of quality 2, then 10 once its output is chosen, while
    // ASIO keeps its 6. Forcing stereo turns speaker mode 5 into 2.
    const Case cases[] = {
        {"emulated driver",
         0x2,
         4,
         0,
         false,
         {"SoftwareChannels 128", "SpeakerMode 5", "DSPBuffer 1024 x 10", "Init 128"}},
        {"fast buffers",
         0,
         0,
         SND_VALUE_FAST_BUFFER,
         false,
         {"SoftwareChannels 128", "SpeakerMode 5", "DSPBuffer 1024 x 4", "Init 128"}},
        {"quality 1",
         0,
         1,
         0,
         true,
         {"SoftwareChannels 128", "SpeakerMode 2", "DSPBuffer 1024 x 8", "Init 128"}},
        {"quality 2",
         0,
         2,
         0,
         false,
         {"SoftwareChannels 128", "SpeakerMode 5", "DSPBuffer 1024 x 6", "Init 128"}},
        {"quality 3",
         0,
         3,
         0,
         false,
         {"SoftwareChannels 128", "SpeakerMode 5", "DSPBuffer 1024 x 4", "Init 128"}},
        {"WinMM",
         0,
         2,
         SND_VALUE_WINMM,
         false,
         {"SoftwareChannels 128", "SpeakerMode 5", "DSPBuffer 1024 x 6", "SetOutput 7", "DSPBuffer 1024 x 10",
          "Init 128"}},
        {"ASIO",
         0,
         2,
         SND_VALUE_ASIO,
         false,
         {"SoftwareChannels 128", "SpeakerMode 5", "DSPBuffer 1024 x 6", "SetOutput 10", "Init 128"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the lines left by the previous round's Close.
        m_rec.calls.clear();
        m_rec.drivers[0].caps = c.caps0;
        SndSetQuality(c.quality);
        // The three switches are written in each round, on or off, so one turned on for an earlier
        // case cannot leak into the next.
        for (uint32_t key : {SND_VALUE_FAST_BUFFER, SND_VALUE_WINMM, SND_VALUE_ASIO})
            SndSetValue(key, key == c.value);
        m_device->SetForceStereo(c.forceStereo);
        ASSERT_EQ(m_device->Open(), 1);
        EXPECT_EQ(CallsFrom("SoftwareChannels"), c.expected);
        m_device->Close();
    }
}

TEST_F(SndSmxTest, OpenFailsWithoutAWindowOrWhenTheLibraryRefuses) {
    SndSetWindow(nullptr);
    EXPECT_EQ(m_device->Open(), 0);
    // Without a window the device must give up before its first recorded library call.
    EXPECT_TRUE(m_rec.calls.empty());
    SndSetWindow(&s_smxWindow);
    m_rec.init = Smx::RESULT_OUT_OF_MEMORY;
    EXPECT_EQ(m_device->Open(), 0);
    m_device->Close();
    EXPECT_EQ(m_rec.calls.back(), "SystemRelease"); // the system made before the failure goes at close
}

TEST_F(SndSmxTest, SoundsAreRawSixteenBitPcmSharedByTheirDuplicates) {
    ASSERT_EQ(m_device->Open(), 1);
    struct Case {
        uint32_t flags;
        unsigned mode;
    };
    // Compared with 0x1849, the repeating sound trades bit 0x1 for 0x2. The looping 3D sound makes
    // the same trade, swaps 0x8 for 0x10 and adds 0x80000.
    for (const Case& c :
         {Case{0, 0x1849}, Case{SND_FLAG_REPEAT, 0x184A}, Case{SND_FLAG_3D | SND_FLAG_LOOPING, 0x81852}}) {
        const std::vector<uint8_t> data(64, 0x22);
        CDeviceSound* sound = m_device->CreateSound(c.flags, &MONO, 64, data.data());
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(m_rec.lastMode, c.mode) << c.flags;
        EXPECT_EQ(m_rec.lastInfo.length, 64u);
        EXPECT_EQ(m_rec.lastInfo.channels, 1);
        EXPECT_EQ(m_rec.lastInfo.frequency, 22050);
        EXPECT_EQ(m_rec.lastInfo.format, Smx::SAMPLEFORMAT_INT16);
        EXPECT_EQ(m_rec.lastData, data);
        // These three releases do not lower the handle count, so the stream made below is sound
        // 104.
        m_device->Release(sound);
    }

    // Without data the sound is made from silence; a duplicate keeps the library sound alive.
    CDeviceSound* stream = m_device->CreateSound(SND_FLAG_STREAMING, &MONO, 4096, nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(m_rec.lastData, std::vector<uint8_t>(4096, 0));
    CDeviceSound* copy = m_device->DuplicateSound(stream);
    m_rec.calls.clear();
    m_device->Release(stream);
    EXPECT_TRUE(m_rec.calls.empty());
    // The extra reference means the copy needs two releases. The first makes no library call; the
    // second drops the last hold on the shared sound, which is then released exactly once.
    m_device->AddRef(copy);
    m_device->Release(copy);
    EXPECT_TRUE(m_rec.calls.empty());
    m_device->Release(copy);
    EXPECT_EQ(m_rec.calls, (std::vector<std::string>{"SoundRelease 104"}));

    // A refusal by the library must come back as a null sound.
    m_rec.createSound = Smx::RESULT_OUT_OF_MEMORY;
    EXPECT_EQ(m_device->CreateSound(0, &MONO, 64, nullptr), nullptr);
}

TEST_F(SndSmxTest, PlaySetsTheChannelUpPausedThenLetsItGo) {
    ASSERT_EQ(m_device->Open(), 1);
    m_device->Set3dParams(1.5f, 0.5f, 10.0f, 100.0f);
    CDeviceSound* sound = m_device->CreateSound(SND_FLAG_3D, &MONO, 64, nullptr);
    EXPECT_EQ(m_device->IsPlaying(sound), 0); // never played: no channel
    SndInfo info = {};
    info.flags = SND_FLAG_3D | SND_FLAG_LOOPING | SND_FLAG_PAN | SND_FLAG_FREQUENCY;
    // Volumes are in hundredths of a decibel: -120 dB is a gain of 0.000001, which the
    // four-decimal line shows as 0.0000.
    info.effVolume = -12000;
    info.pan = 0.25f;
    // A factor on the format's own rate: 2.0 x 22050 gives the 44100 expected below.
    info.frequency = 2.0f;
    info.pos[0] = 9;
    m_rec.calls.clear();
    m_device->Play(&info, &MONO, sound);
    // The order matters: the channel starts paused, takes its settings, and is let go last, so
    // nothing is heard at the library's defaults. A loop count of -1 repeats without end.
    EXPECT_EQ(m_rec.calls,
              (std::vector<std::string>{"PlaySound 101 paused 1", "Volume 0.0000", "LoopCount -1", "Pan 0.25",
                                        "Frequency 44100", "MinMax 50 1000", "Position 9", "Paused 0"}));
    m_rec.calls.clear();
    // -20 dB is a gain of 10^(-20/20) = 0.1.
    m_device->SetVolume(sound, -2000);
    // A loop count of 0 lets the current pass finish and then ends the sound, where a stop would
    // cut it off.
    m_device->StopLooping(sound);
    const float pos[3] = {0, 0, 0}, fwd[3] = {0, 1, 0};
    m_device->UpdateListener(pos, fwd);
    EXPECT_EQ(m_device->IsPlaying(sound), 1);
    m_device->Release(sound);
    // IsPlaying adds no line. Releasing a sound that has a channel also stops that channel, after
    // the library sound is released.
    EXPECT_EQ(m_rec.calls, (std::vector<std::string>{"Volume 0.1000", "LoopCount 0", "Listener up -1",
                                                     "SoundRelease 101", "Stop 7"}));
}

// The real library, its output the offline WAV writer: a tone at -6 dB panned hard left comes out at
// half its amplitude in the left channel and nothing in the right.
TEST_F(SndSmxTest, ATonePlaysAtItsVolumeAndPanThroughTheLibrary) {
    // Static so that the captureless lambda below can name it.
    static std::string s_wav;
    // A writable array, because mkdtemp replaces the X characters in place with the name it
    // picked.
    char folder[] = "/tmp/SndSmxTest.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    s_wav = std::string(folder) + "/out.wav";
    // A copy of the real table with two entries changed below. It is static because TearDown
    // closes the device through it after this function's locals are gone.
    static SndSmxCalls calls = SndSmxLibraryCalls();
    // The writer is chosen as the system is made, so that the device finds its driver.
    calls.systemCreate = [](HSmxSystem* system) {
        const Smx::Result result = SmxSystemCreate(system);
        return result == Smx::RESULT_OK ? SmxSystemSetOutput(*system, Smx::OUTPUT_WAVE_FILE_OFFLINE) : result;
    };
    calls.systemInit = [](HSmxSystem system, int channels, unsigned flags, void*) {
        // For the WAV writer, the library takes the driver data argument of its init call as the
        // output file's name.
        return SmxSystemInit(system, channels, flags, const_cast<char*>(s_wav.c_str()));
    };
    // Replaces the recording table from SetUp, and must come before Open so that the system is
    // made by the real library.
    SndSmxSetCallsForTest(&calls);
    ASSERT_EQ(m_device->Open(), 1);

    constexpr unsigned RATE = 44100;
    std::vector<int16_t> tone(RATE);
    // 441 Hz at 44100 samples a second is 100 samples a period, so the buffer holds 441 whole
    // periods and loops without a click.
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(16000.0 * std::sin(2.0 * M_PI * 441.0 * double(i) / RATE));
    const SndWaveFormat format = {1, 1, RATE, RATE * 2, 2, 16, 0};
    CDeviceSound* sound =
        m_device->CreateSound(SND_FLAG_PAN | SND_FLAG_LOOPING, &format, RATE * 2, tone.data());
    ASSERT_NE(sound, nullptr);
    SndInfo info = {};
    info.flags = SND_FLAG_PAN | SND_FLAG_LOOPING;
    // -6.02 dB is a gain of 10^(-6.02/20), or 0.5.
    info.effVolume = -602;
    info.pan = -1.0f;
    m_device->Play(&info, &format, sound);
    // The offline writer mixes when Update is called, not as time passes, so these calls decide
    // how much audio the file holds. At 1024 frames a call, 40 calls give 40960 frames.
    for (int i = 0; i < 40; ++i) m_device->Update();
    m_device->Release(sound);
    // Closing ends the writer, so the file is complete before it is read back.
    m_device->Close();

    std::ifstream in(s_wav, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Room for the 44-byte header and 8192 frames of 16-bit stereo. This keeps the header reads in
    // bounds and leaves frames to measure after the skipped part, so the averages below never
    // divide by zero.
    ASSERT_GT(bytes.size(), 44u + 4 * 8192);
    uint16_t channels = 0, bits = 0;
    // In a WAV file with the plain 44-byte header, the channel count is at byte 22 and the bits
    // per sample at byte 34.
    memcpy(&channels, &bytes[22], 2);
    memcpy(&bits, &bytes[34], 2);
    ASSERT_EQ(channels, 2);
    double left = 0, right = 0;
    size_t frames = 0;
    // Skip the first block, where the mix starts.
    for (size_t at = 44 + 4 * 4096; at + 4 <= bytes.size(); at += size_t(channels) * bits / 8, ++frames) {
        // A stereo frame is 2 x 16 / 8 = 4 bytes, or 8 bytes with 32-bit samples. Both forms are
        // brought to the same scale, with 1.0 as full level, so one expected value serves either.
        float l = 0, r = 0;
        if (bits == 16) {
            int16_t s[2];
            memcpy(s, &bytes[at], 4);
            l = float(s[0]) / 32768.0f;
            r = float(s[1]) / 32768.0f;
        } else {
            ASSERT_EQ(bits, 32);
            memcpy(&l, &bytes[at], 4);
            memcpy(&r, &bytes[at + 4], 4);
        }
        // Sums of squares; divided by the frame count and rooted below, they give each side's RMS
        // level.
        left += double(l) * l;
        right += double(r) * r;
    }
    // A sine's RMS is its peak over the square root of 2: 16000 / 32768 = 0.488, then 0.345, and
    // halved by the volume 0.173.
    const double expected = 16000.0 / 32768.0 / std::sqrt(2.0) * 0.5; // -6.02 dB
    // The left side may be off by 6 percent, about 0.010. The right must stay under 1 percent of
    // the expected level, about 0.0017, rather than be exactly zero.
    EXPECT_NEAR(std::sqrt(left / double(frames)), expected, expected * 0.06);
    EXPECT_LT(std::sqrt(right / double(frames)), expected * 0.01);
}

} // namespace
