// Real sound on the automatic output: a system on its default output plays a tone through the SDL sink,
// whose disk driver writes what it played to a file; the file holds the tone at its level.
#include "Smx/src/SmxChannelGroup.h"
#include "Smx/src/SmxDsp.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxSystem.h"

#include "Platform/Kernel/PlatThread.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

using namespace Smx;

namespace {

constexpr double TONE_HZ = 750.0;
constexpr double TONE_LEVEL = 0.5;

double s_phase = 0; // the one tone's; only the mixer's thread touches it

// A mono sine at TONE_HZ, copied into every channel asked for.
Result ToneRead(DSPState* state, float*, float* out, unsigned length, int, int outChannels) {
    DSPI* unit = state->instance;
    for (unsigned i = 0; i < length; ++i) {
        const float v = float(TONE_LEVEL * sin(s_phase));
        s_phase += 2 * M_PI * TONE_HZ / unit->system->outputRate;
        for (int c = 0; c < outChannels; ++c) out[i * outChannels + c] = v;
    }
    return RESULT_OK;
}

std::vector<int16_t> ReadSamples(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

long FileSize(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    return file ? long(file.tellg()) : 0;
}

} // namespace

TEST(SmxOutputWasapiSound, AToneOnTheDefaultOutputReachesTheDevice) {
    const std::string path = testing::TempDir() + "smx-wasapi-disk.raw";
    // Why the disk driver: it needs no sound card and keeps what it played, in real time.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);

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
    ASSERT_EQ(system.masterGroup->dspHead->addInputNow(tone, true, nullptr, nullptr, true), RESULT_OK);

    // A second of 16-bit stereo: the silence the device buffer starts with, then the tone.
    const long wanted = 48000 * 4;
    while (FileSize(path) < wanted) PlatThreadSleepUs(2000);
    ASSERT_EQ(system.close(), RESULT_OK);
    memDelete(tone, __FILE__, __LINE__);

    const std::vector<int16_t> samples = ReadSamples(path);
    size_t start = 0;
    while (start < samples.size() && abs(samples[start]) < 1000) ++start; // past the silence before the tone
    start += 2 * 480; // 10 ms in, past the first sample's half wave
    ASSERT_LT(start + 2 * 19200, samples.size());
    // 0.4 s from there on.
    const size_t frames = 19200;
    double energyLeft = 0, energyRight = 0;
    int crossings = 0;
    for (size_t i = 0; i < frames; ++i) {
        const double left = samples[start + i * 2] / 32768.0, right = samples[start + i * 2 + 1] / 32768.0;
        energyLeft += left * left;
        energyRight += right * right;
        if (i > 0 && (samples[start + (i - 1) * 2] < 0) != (samples[start + i * 2] < 0)) ++crossings;
    }
    EXPECT_NEAR(crossings, 2 * TONE_HZ * 0.4, 4); // the tone's frequency
    const double rmsDb = 10 * log10(energyLeft / frames);
    EXPECT_NEAR(rmsDb, 20 * log10(TONE_LEVEL / sqrt(2.0)), 1.0);
    EXPECT_NEAR(energyLeft, energyRight, energyLeft * 0.01);
}
