// Real sound through the wave-out output: a system on OUTPUT_WINMM plays a tone into the SDL sink, whose
// disk driver writes what it played to a file; and a recording takes what the disk driver's capture reads.
#include "Smx/src/SmxChannelGroup.h"
#include "Smx/src/SmxDsp.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxOutputWinmm.h"
#include "Smx/src/SmxPluginFactory.h"
#include "Smx/src/SmxSound.h"
#include "Smx/src/SmxSystem.h"

#include "Platform/Kernel/PlatThread.h"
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
        std::ofstream(in, std::ios::binary).write((const char*)pattern.data(), std::streamsize(pattern.size() * 2));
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
