// Real sound on the automatic output: a system on its default output plays a tone through the SDL sink,
// whose disk driver writes what it played to a file; the file holds the tone at its level.
#include "Smx/src/SmxChannelGroup.h"
#include "Smx/src/SmxDsp.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxOutputWasapi.h"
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

TEST(SmxOutputWasapiSound, AToneOnTheDefaultOutputReachesTheDevice) {
    const std::string path = testing::TempDir() + "smx-wasapi-disk.raw";
    // Why the disk driver: it needs no sound card and keeps what it played, in real time.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);

    s_toneHz = 750;
    SystemI system;
    ASSERT_EQ(system.setOutput(OUTPUT_AUTO), RESULT_OK);
    // Why ten blocks: a loaded test machine can hold the feed's thread back for tens of milliseconds, and
    // the device would then play silence into the middle of the tone.
    ASSERT_EQ(system.setDSPBufferSize(1024, 10), RESULT_OK);
    int drivers = 0;
    ASSERT_EQ(system.getNumDrivers(&drivers), RESULT_OK);
    ASSERT_GE(drivers, 1);
    ASSERT_EQ(system.init(0, 0, nullptr), RESULT_OK);
    EXPECT_EQ(system.outputRate, 48000); // the disk driver grants what it is asked for
    DSPFilter* tone = memNew<DSPFilter>(__FILE__, __LINE__, 0);
    tone->system = &system;
    DSPDescriptor d = {};
    strcpy(d.name, "test tone");
    d.read = ToneRead;
    ASSERT_EQ(tone->setDescription(&d), RESULT_OK);
    tone->setFlag(DSP_FLAG_ACTIVE);
    // Queued: the mixer is already running on its own thread.
    ASSERT_EQ(system.masterGroup->dspHead->addInput(tone, nullptr), RESULT_OK);

    // Until the device holds the measured stretch of the tone, however late it started.
    ToneFound found;
    while (!MeasureTone(ReadSamples(path, false), 48000, &found)) PlatThreadSleepUs(5000);
    ASSERT_EQ(system.close(), RESULT_OK);
    memDelete(tone, __FILE__, __LINE__);
    EXPECT_NEAR(found.crossings, 2 * s_toneHz * 0.4, 4); // the tone's frequency
    EXPECT_NEAR(found.leftDb, 20 * log10(TONE_LEVEL / sqrt(2.0)), 1.0);
    EXPECT_NEAR(found.leftDb, found.rightDb, 0.05);
}

// Recording for real: the disk driver's capture device reads a file the test writes, and the output's ring
// holds those frames in order.
TEST(SmxOutputWasapiSound, ARecordingTakesWhatTheDeviceCaptures) {
    const std::string in = testing::TempDir() + "smx-wasapi-disk-in.raw";
    const unsigned frames = 48000;
    {
        std::vector<int16_t> pattern;
        for (unsigned i = 0; i < frames; ++i) pattern.insert(pattern.end(), {int16_t(i % 30000 + 1), int16_t(-1)});
        std::ofstream(in, std::ios::binary).write((const char*)pattern.data(), std::streamsize(pattern.size() * 2));
    }
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", in.c_str(), 1);
    setenv("SDL_DISKAUDIOFILE", (testing::TempDir() + "smx-wasapi-disk.raw").c_str(), 1);

    SystemI system;
    PluginFactory factory;
    factory.setSystem(&system);
    Output* output = nullptr;
    ASSERT_EQ(factory.createOutput(outputWasapiDescriptor(), &output), RESULT_OK);
    const OutputDescriptor& d = output->descriptor;
    int count = 0;
    ASSERT_EQ(d.getRecordDriverCount(&output->state, &count), RESULT_OK);
    ASSERT_GE(count, 1);
    SoundI sound;
    sound.format = SAMPLEFORMAT_INT16;
    sound.channels = 2;
    sound.defaultFrequency = 48000;
    sound.lengthPcm = frames;
    output->recording = true; // what the system's record start sets
    ASSERT_EQ(d.recordStart(&output->state, 0, &sound, true), RESULT_OK);
    unsigned position = 0;
    while (position < 9600) {
        PlatThreadSleepUs(2000);
        ASSERT_EQ(d.getRecordPosition(&output->state, &position), RESULT_OK);
    }
    // The frames below the position are written and stay put until the ring wraps, half a second on.
    void *p1 = nullptr, *p2 = nullptr;
    unsigned l1 = 0, l2 = 0;
    ASSERT_EQ(d.lockRecordBuffer(&output->state, 0, 9600 * 4, &p1, &p2, &l1, &l2), RESULT_OK);
    ASSERT_EQ(l1, 9600u * 4);
    const int16_t* ring = (const int16_t*)p1;
    unsigned first = 0;
    while (first < 9600 && ring[first * 2] == 0) ++first; // silence the device may start with
    ASSERT_LT(first, 4800u);
    const int16_t start = ring[first * 2];
    for (unsigned i = first; i < 9600; ++i) {
        ASSERT_EQ(ring[i * 2], int16_t(start + int(i - first))) << i;
        ASSERT_EQ(ring[i * 2 + 1], -1) << i;
    }
    ASSERT_EQ(d.recordStop(&output->state), RESULT_OK);
    // The ring is gone with the recording: the lock refuses.
    EXPECT_EQ(d.lockRecordBuffer(&output->state, 0, 4, &p1, &p2, &l1, &l2), RESULT_NOT_STARTED);
    d.close(&output->state);
    output->release();
}
