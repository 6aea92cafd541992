// Real sound through the ASIO output: a system on OUTPUT_ASIO loads the built-in driver, whose buffer
// switch runs as the SDL sink's disk driver drains it; the file holds the tone at its level.
#include "Smx/src/SmxChannelGroup.h"
#include "Smx/src/SmxDsp.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxSystem.h"

#include "Platform/Kernel/PlatThread.h"
#include "SmxToneCheck.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

using namespace Smx;
using namespace SmxTest;

namespace {

// The built-in driver plays float frames: as 16-bit samples for the tone check.
std::vector<int16_t> ReadFloatSamples(const std::string& path) {
    const std::vector<int16_t> raw = ReadSamples(path, false);
    std::vector<int16_t> samples(raw.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        float v = 0;
        memcpy(&v, &raw[i * 2], 4);
        samples[i] = int16_t(std::lround(std::fmax(-1.0, std::fmin(1.0, v)) * 32767));
    }
    return samples;
}

} // namespace

TEST(SmxOutputAsioSound, AToneReachesTheDevice) {
    const std::string path = testing::TempDir() + "smx-asio-disk.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);

    s_toneHz = 530;
    SystemI system;
    ASSERT_EQ(system.setOutput(OUTPUT_ASIO), RESULT_OK);
    int drivers = 0;
    ASSERT_EQ(system.getNumDrivers(&drivers), RESULT_OK);
    ASSERT_EQ(drivers, 1); // the built-in one
    ASSERT_EQ(system.init(0, 0, nullptr), RESULT_OK);
    EXPECT_EQ(system.outputRate, 48000);
    DSPFilter* tone = memNew<DSPFilter>(__FILE__, __LINE__, 0);
    tone->system = &system;
    DSPDescriptor d = {};
    strcpy(d.name, "test tone");
    d.read = ToneRead;
    ASSERT_EQ(tone->setDescription(&d), RESULT_OK);
    tone->setFlag(DSP_FLAG_ACTIVE);
    ASSERT_EQ(system.masterGroup->dspHead->addInput(tone, nullptr), RESULT_OK);

    ToneFound found;
    while (!MeasureTone(ReadFloatSamples(path), system.outputRate, &found)) PlatThreadSleepUs(5000);
    ASSERT_EQ(system.close(), RESULT_OK);
    memDelete(tone, __FILE__, __LINE__);
    EXPECT_NEAR(found.crossings, 2 * s_toneHz * 0.4, 4);
    EXPECT_NEAR(found.leftDb, 20 * log10(TONE_LEVEL / sqrt(2.0)), 1.0);
    EXPECT_NEAR(found.leftDb, found.rightDb, 0.05);
}
