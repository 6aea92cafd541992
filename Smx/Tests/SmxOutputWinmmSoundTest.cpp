// Real sound through the wave-out output: a system on OUTPUT_WINMM plays a tone into the SDL sink, whose
// disk driver writes what it played to a file; a recording takes what the disk driver's capture reads; and
// the test host plays a sound on the wave-out and ASIO outputs alike.
#include "Smx/src/SmxChannelGroup.h"
#include "Smx/src/SmxDsp.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxOutputWinmm.h"
#include "Smx/src/SmxPluginFactory.h"
#include "Smx/src/SmxSound.h"
#include "Smx/src/SmxSystem.h"

#include "Platform/Kernel/PlatThread.h"
#include "Smx/SmxApi.h"
#include "Smx/win32/src/SmxOsLocal.h"
#include "SmxTestHost.h"
#include "SmxToneCheck.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

using namespace Smx;
using namespace SmxTest;

TEST(SmxOutputWinmmSound, AToneReachesTheDevice) {
    const std::string path = testing::TempDir() + "smx-winmm-disk.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);

    s_toneHz = 620;
    SystemI system;
    ASSERT_EQ(system.setOutput(OUTPUT_WINMM), RESULT_OK);
    // Why ten blocks: a loaded machine can hold the mixer thread back while the device plays on.
    ASSERT_EQ(system.setDSPBufferSize(1024, 10), RESULT_OK);
    int drivers = 0;
    ASSERT_EQ(system.getNumDrivers(&drivers), RESULT_OK);
    ASSERT_GE(drivers, 1);
    ASSERT_EQ(system.init(0, 0, nullptr), RESULT_OK);
    DSPFilter* tone = memNew<DSPFilter>(__FILE__, __LINE__, 0);
    tone->system = &system;
    DSPDescriptor d = {};
    strcpy(d.name, "test tone");
    d.read = ToneRead;
    ASSERT_EQ(tone->setDescription(&d), RESULT_OK);
    tone->setFlag(DSP_FLAG_ACTIVE);
    ASSERT_EQ(system.masterGroup->dspHead->addInput(tone, nullptr), RESULT_OK);

    ToneFound found;
    while (!MeasureTone(ReadSamples(path, false), system.outputRate, &found)) PlatThreadSleepUs(5000);
    ASSERT_EQ(system.close(), RESULT_OK);
    memDelete(tone, __FILE__, __LINE__);
    EXPECT_NEAR(found.crossings, 2 * s_toneHz * 0.4, 4);
    EXPECT_NEAR(found.leftDb, 20 * log10(TONE_LEVEL / sqrt(2.0)), 1.0);
    EXPECT_NEAR(found.leftDb, found.rightDb, 0.05);
}

// The disk driver's capture reads a file of numbered frames; the record ring holds them in order.
TEST(SmxOutputWinmmSound, ARecordingTakesWhatTheDeviceCaptures) {
    const std::string in = testing::TempDir() + "smx-winmm-disk-in.raw";
    const unsigned frames = 48000;
    {
        std::vector<int16_t> pattern;
        for (unsigned i = 0; i < frames; ++i) pattern.push_back(int16_t(i % 30000 + 1));
        std::ofstream(in, std::ios::binary)
            .write((const char*)pattern.data(), std::streamsize(pattern.size() * 2));
    }
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", in.c_str(), 1);
    setenv("SDL_DISKAUDIOFILE", (testing::TempDir() + "smx-winmm-disk.raw").c_str(), 1);

    SystemI system;
    PluginFactory factory;
    factory.setSystem(&system);
    Output* output = nullptr;
    ASSERT_EQ(factory.createOutput(outputWinmmDescriptor(), &output), RESULT_OK);
    const OutputDescriptor& d = output->descriptor;
    SoundI sound;
    sound.format = SAMPLEFORMAT_INT16;
    sound.channels = 1;
    sound.defaultFrequency = 48000;
    sound.lengthPcm = frames;
    ASSERT_EQ(d.recordStart(&output->state, 0, &sound, true), RESULT_OK);
    // 40 buffers of 240 frames handed back: they are filled and stay put until the ring wraps.
    unsigned position = 0;
    while (position < 40 * 240) {
        PlatThreadSleepUs(2000);
        ASSERT_EQ(d.getRecordPosition(&output->state, &position), RESULT_OK);
    }
    void *p1 = nullptr, *p2 = nullptr;
    unsigned l1 = 0, l2 = 0;
    ASSERT_EQ(d.lockRecordBuffer(&output->state, 0, 9600 * 2, &p1, &p2, &l1, &l2), RESULT_OK);
    ASSERT_EQ(l1, 9600u * 2);
    const int16_t* ring = (const int16_t*)p1;
    unsigned first = 0;
    while (first < 9600 && ring[first] == 0) ++first; // silence the device may start with
    ASSERT_LT(first, 4800u);
    for (unsigned i = first; i < 9600; ++i) ASSERT_EQ(ring[i], int16_t(ring[first] + int(i - first))) << i;
    ASSERT_EQ(d.recordStop(&output->state), RESULT_OK);
    d.close(&output->state);
    output->release();
}

// The engine's device reaches the wave-out and ASIO outputs through its switches, and DirectSound as the
// output the older system version picks: the test host's call sequence on each plays a looping stereo tone
// sound, frame by frame, and the disk driver's file holds it.
TEST(SmxOutputWinmmSound, TheHostsSoundPlaysOnEitherSwitchedOutput) {
    struct Case {
        int type;
        bool floatFile; // the built-in ASIO driver and the DirectSound stand-in play float frames
        int fileRate;   // the DirectSound stand-in mixes its buffers at 44.1 kHz
    };
    for (const Case& c :
         {Case{OUTPUT_WINMM, false, 48000}, Case{OUTPUT_ASIO, true, 48000}, Case{OUTPUT_AUTO, true, 44100}}) {
        SCOPED_TRACE(c.type);
        osSetWindowsVersion(c.type == OUTPUT_AUTO ? 5 : 6, 1);
        const std::string path = testing::TempDir() + "smx-host-disk-" + std::to_string(c.type) + ".raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
        const double hz = 600;
        std::vector<int16_t> pcm(2 * 48000); // one second: whole periods, so the loop joins smoothly
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = int16_t(std::lround(TONE_LEVEL * 32767 * sin(2 * M_PI * hz * double(i / 2) / 48000)));
        TestHost host;
        ASSERT_EQ(host.start(c.type, nullptr, 10), RESULT_OK);
        EXPECT_EQ(host.system->outputRate, 48000);
        HSmxSound sound = nullptr;
        ASSERT_EQ(host.createSound(pcm.data(), 48000, 2, 48000, HOST_SOUND_LOOP, &sound), RESULT_OK);
        HSmxChannel channel = 0;
        ASSERT_EQ(SmxSystemPlaySound(host.system, CHANNEL_PICK, sound, false, &channel), RESULT_OK);
        ToneFound found;
        for (;;) {
            ASSERT_EQ(host.frame(), RESULT_OK);
            std::vector<int16_t> samples = ReadSamples(path, false);
            if (c.floatFile) {
                std::vector<int16_t> converted(samples.size() / 2);
                for (size_t i = 0; i < converted.size(); ++i) {
                    float v = 0;
                    memcpy(&v, &samples[i * 2], 4);
                    converted[i] = int16_t(std::lround(std::fmax(-1.0, std::fmin(1.0, v)) * 32767));
                }
                samples.swap(converted);
            }
            if (MeasureTone(samples, c.fileRate, &found)) break;
            PlatThreadSleepUs(5000); // a frame of the host
        }
        if (c.type == OUTPUT_AUTO) EXPECT_EQ(host.system->output->descriptor.outputType, OUTPUT_DIRECTSOUND);
        ASSERT_EQ(host.stop(), RESULT_OK);
        osSetWindowsVersion(6, 1);
        EXPECT_NEAR(found.crossings, 2 * hz * 0.4, 4);
        EXPECT_NEAR(found.leftDb, 20 * log10(TONE_LEVEL / sqrt(2.0)), 1.0);
        EXPECT_NEAR(found.leftDb, found.rightDb, 0.05);
    }
}
