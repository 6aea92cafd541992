// Real sound through the system's OpenAL library: a system on the OpenAL output plays a tone; the library's
// file-writer device, chosen by a configuration file the test writes, keeps what it played.
#include "Smx/src/SmxChannelGroup.h"
#include "Smx/src/SmxDsp.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxSystem.h"

#include "Platform/Kernel/PlatThread.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

using namespace Smx;

namespace {

constexpr double TONE_HZ = 600.0;
constexpr double TONE_LEVEL = 0.5;
double s_phase = 0; // the one tone's; only the mixer's thread touches it

Result ToneRead(DSPState* state, float*, float* out, unsigned length, int, int outChannels) {
    DSPI* unit = state->instance;
    for (unsigned i = 0; i < length; ++i) {
        const float v = float(TONE_LEVEL * sin(s_phase));
        s_phase += 2 * M_PI * TONE_HZ / unit->system->outputRate;
        for (int c = 0; c < outChannels; ++c) out[i * outChannels + c] = v;
    }
    return RESULT_OK;
}

std::vector<char> ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

long FileSize(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    return file ? long(file.tellg()) : 0;
}

} // namespace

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
    ASSERT_EQ(system.masterGroup->dspHead->addInputNow(tone, true, nullptr, nullptr, true), RESULT_OK);

    while (FileSize(wave) < 44 + 44100 * 4) PlatThreadSleepUs(2000); // a second of 16-bit stereo
    ASSERT_EQ(system.close(), RESULT_OK);
    memDelete(tone, __FILE__, __LINE__);

    const std::vector<char> bytes = ReadFile(wave);
    size_t data = 12;
    while (data + 8 <= bytes.size() && memcmp(&bytes[data], "data", 4) != 0) {
        uint32_t size = 0;
        memcpy(&size, &bytes[data + 4], 4);
        data += 8 + size;
    }
    ASSERT_LE(data + 8, bytes.size());
    std::vector<int16_t> samples((bytes.size() - data - 8) / 2);
    memcpy(samples.data(), &bytes[data + 8], samples.size() * 2);
    size_t start = 0;
    while (start < samples.size() && abs(samples[start]) < 1000) ++start; // past the silence before the tone
    start += 2 * 441;
    const size_t frames = 17640; // 0.4 s
    ASSERT_LT(start + 2 * frames, samples.size());
    double left = 0, right = 0;
    int crossings = 0;
    for (size_t i = 0; i < frames; ++i) {
        const double l = samples[start + 2 * i] / 32768.0, r = samples[start + 2 * i + 1] / 32768.0;
        left += l * l, right += r * r;
        if (i > 0 && (samples[start + 2 * (i - 1)] < 0) != (samples[start + 2 * i] < 0)) ++crossings;
    }
    EXPECT_NEAR(crossings, 2 * TONE_HZ * 0.4, 4);
    EXPECT_NEAR(10 * log10(left / frames), 20 * log10(TONE_LEVEL / sqrt(2.0)), 1.0);
    EXPECT_NEAR(left, right, left * 0.01);
}
