// The device's call sequence through the test host: on the WAV writer it starts with the writer's driver,
// takes sounds of every kind the device makes, and frame by frame writes a file of the mixed length.
#include "Smx/Tests/SmxTestHost.h"

#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxSampleSoftware.h"
#include "Smx/src/SmxSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using namespace Smx;
using namespace SmxTest;

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(f);
    return bytes;
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

} // namespace

TEST(SmxTestHost, TheDeviceSequenceRunsIntoAWavFile) {
    int errors = 0;
    static int* s_errors;
    s_errors = &errors;
    logSetHandler([](const char*) { ++*s_errors; });
    // Kept after the run as the test's artefact.
    const std::string path = testing::TempDir() + "smx_test_host.wav";
    std::vector<int16_t> tone(22050), stereo(2 * 4410), ping(4410);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(8000 * std::sin(2 * M_PI * 440 * double(i) / 22050));
    for (size_t i = 0; i < stereo.size(); ++i) stereo[i] = int16_t(i % 2 ? 1000 : -1000);
    for (size_t i = 0; i < ping.size(); ++i) ping[i] = int16_t(i % 64 < 32 ? 4000 : -4000);
    {
        TestHost host;
        ASSERT_EQ(host.start(OUTPUT_WAVE_FILE_OFFLINE, (void*)path.c_str(), 6), RESULT_OK);
        ASSERT_EQ(host.drivers.size(), 1u);
        EXPECT_EQ(host.drivers[0].name, "smxoutput.wav");
        EXPECT_TRUE(host.drivers[0].caps & DRIVERCAP_PCM16);
        EXPECT_EQ(host.system->softwareChannelCount, HOST_CHANNELS);
        EXPECT_EQ(host.system->channelCount, HOST_CHANNELS);
        EXPECT_EQ(host.system->dspBufferLength, HOST_BLOCK_LENGTH);
        EXPECT_EQ(host.system->dspBufferCount, 6);
        EXPECT_EQ(host.hardwareTotal, 0);
        EXPECT_EQ(host.driver, 0);

        struct Case {
            const std::vector<int16_t>* pcm;
            int channels, rate;
            unsigned flags, mode;
        } cases[] = {
            {&tone, 1, 22050, 0, MODE_2D_SOUND | MODE_NO_LOOP},
            {&stereo, 2, 44100, HOST_SOUND_LOOP, MODE_2D_SOUND | MODE_LOOP_FORWARD},
            {&ping, 1, 22050, HOST_SOUND_3D, MODE_3D_SOUND | MODE_WORLD_POSITION | MODE_NO_LOOP},
        };
        for (const Case& c : cases) {
            SoundI* sound = nullptr;
            const unsigned frames = unsigned(c.pcm->size()) / unsigned(c.channels);
            ASSERT_EQ(host.createSound(c.pcm->data(), frames, c.channels, c.rate, c.flags, &sound),
                      RESULT_OK);
            EXPECT_EQ(sound->mode & c.mode, c.mode);
            EXPECT_EQ(sound->lengthPcm, frames);
            EXPECT_EQ(sound->defaultFrequency, float(c.rate));
            EXPECT_EQ(memcmp(sound->softwareSample()->data, c.pcm->data(), c.pcm->size() * 2), 0);
        }
        for (int i = 0; i < 12; ++i) ASSERT_EQ(host.frame(), RESULT_OK);
        ASSERT_EQ(host.stop(), RESULT_OK);
    }
    const std::vector<uint8_t> bytes = ReadFile(path);
    const unsigned data = 12u * HOST_BLOCK_LENGTH * 2 * 2; // 16-bit stereo
    ASSERT_EQ(bytes.size(), 68u + data);
    EXPECT_EQ(U32(bytes, 4), data + 60);
    EXPECT_EQ(U32(bytes, 64), data);
    EXPECT_EQ(errors, 0);
    logSetHandler(nullptr);
}
