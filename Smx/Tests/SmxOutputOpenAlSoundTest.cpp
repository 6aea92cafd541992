// Real sound through the system's OpenAL library: a system on the OpenAL output plays a tone; the library's
// file-writer device, chosen by a configuration file the test writes, keeps what it played.
#include "Smx/src/SmxChannelGroup.h"
#include "Smx/src/SmxDsp.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxSystem.h"

#include "Platform/Kernel/PlatThread.h"
#include "SmxToneCheck.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

using namespace Smx;
using namespace SmxTest;

TEST(SmxOutputOpenAlSound, AToneReachesTheLibrarysFileWriter) {
    const std::string wave = testing::TempDir() + "smx-openal-out.wav";
    const std::string config = testing::TempDir() + "smx-openal.conf";
    std::remove(wave.c_str());
    std::ofstream(config) << "[general]\ndrivers = wave\nfrequency = 44100\nchannels = stereo\n"
                             "sample-type = int16\ndither = false\n[wave]\nfile = "
                          << wave << "\n";
    // Why a configuration file: the library then plays into a file, and no sound card is needed.
    setenv("ALSOFT_CONF", config.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);

    s_toneHz = 600;
    SystemI system;
    ASSERT_EQ(system.setOutput(OUTPUT_OPENAL), RESULT_OK);
    // Why ten blocks: a loaded test machine can hold the feed's thread back for tens of milliseconds, and
    // the device would then play silence into the middle of the tone.
    ASSERT_EQ(system.setDSPBufferSize(1024, 10), RESULT_OK);
    int drivers = 0;
    ASSERT_EQ(system.getNumDrivers(&drivers), RESULT_OK);
    ASSERT_GE(drivers, 1);
    ASSERT_EQ(system.init(0, 0, nullptr), RESULT_OK);
    EXPECT_EQ(system.outputRate, 44100);
    DSPFilter* tone = memNew<DSPFilter>(__FILE__, __LINE__, 0);
    tone->system = &system;
    DSPDescriptor d = {};
    strcpy(d.name, "test tone");
    d.read = ToneRead;
    ASSERT_EQ(tone->setDescription(&d), RESULT_OK);
    tone->setFlag(DSP_FLAG_ACTIVE);
    // Queued: the mixer is already running on its own thread.
    ASSERT_EQ(system.masterGroup->dspHead->addInput(tone, nullptr), RESULT_OK);

    // Until the writer holds the measured stretch of the tone, however late it started.
    ToneFound found;
    while (!MeasureTone(ReadSamples(wave, true), 44100, &found)) PlatThreadSleepUs(5000);
    ASSERT_EQ(system.close(), RESULT_OK);
    memDelete(tone, __FILE__, __LINE__);
    EXPECT_NEAR(found.crossings, 2 * s_toneHz * 0.4, 4);
    EXPECT_NEAR(found.leftDb, 20 * log10(TONE_LEVEL / sqrt(2.0)), 1.0);
    EXPECT_NEAR(found.leftDb, found.rightDb, 0.05);
}
