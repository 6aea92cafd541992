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

std::vector<uint8_t> ReadHostWav(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(f);
    return bytes;
}

uint32_t HeaderU32(const std::vector<uint8_t>& b, size_t at) {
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
    const std::vector<uint8_t> bytes = ReadHostWav(path);
    const unsigned data = 12u * HOST_BLOCK_LENGTH * 2 * 2; // 16-bit stereo
    ASSERT_EQ(bytes.size(), 68u + data);
    EXPECT_EQ(HeaderU32(bytes, 4), data + 60);
    EXPECT_EQ(HeaderU32(bytes, 64), data);
    EXPECT_EQ(errors, 0);
    logSetHandler(nullptr);
}

namespace {

// The mixer's voice position: a 32.32 step added once a frame; linear interpolation between the frame
// under it and the next (the loop's first frame after its last).
double Resampled(const std::vector<int16_t>& pcm, int channels, int channel, int rate, int outRate,
                 unsigned frame, bool loop) {
    const uint64_t step = uint64_t((double(rate) / outRate) * 4294967296.0);
    const uint64_t position = step * frame;
    const size_t frames = pcm.size() / unsigned(channels);
    size_t i = size_t(position >> 32);
    if (loop) i %= frames;
    if (i >= frames) return 0;
    size_t next = i + 1;
    if (next >= frames) next = loop ? 0 : i;
    const double f = double(uint32_t(position)) / 4294967296.0;
    const double a = pcm[i * unsigned(channels) + unsigned(channel)],
                 b = pcm[next * unsigned(channels) + unsigned(channel)];
    return (a + (b - a) * f) / 32768.0;
}

} // namespace

// The device's sounds played through the public functions into the WAV writer: a 440 Hz mono tone at
// 22,050 Hz panned -0.5, a looping stereo fixture at volume 0.5 and a 3D mono tone at twice its minimum
// distance on the right. After the 64-sample ramps the file holds what the test computes (linear
// interpolation at the mixer's 32.32 step, the square-root pan law, inverse roll-off, 16-bit truncation)
// within 2 LSB. The file is kept as the test's artefact.
TEST(SmxTestHost, RendersWhatTheTestComputes) {
    const std::string path = testing::TempDir() + "smx_test_host_render.wav";
    std::vector<int16_t> tone(22050), stereo(2 * 4410), ping(22050);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(8000 * std::sin(2 * M_PI * 440 * double(i) / 22050));
    for (size_t i = 0; i < stereo.size() / 2; ++i) {
        stereo[2 * i] = int16_t(6000 * std::sin(2 * M_PI * 300 * double(i) / 44100));
        stereo[2 * i + 1] = int16_t(6000 * std::cos(2 * M_PI * 500 * double(i) / 44100));
    }
    for (size_t i = 0; i < ping.size(); ++i)
        ping[i] = int16_t(5000 * std::sin(2 * M_PI * 1000 * double(i) / 22050));
    const unsigned blocks = 20;
    {
        TestHost host;
        ASSERT_EQ(host.start(OUTPUT_WAVE_FILE_OFFLINE, (void*)path.c_str(), 6), RESULT_OK);
        HSmxSound sounds[3] = {};
        ASSERT_EQ(host.createSound(tone.data(), 22050, 1, 22050, 0, &sounds[0]), RESULT_OK);
        ASSERT_EQ(host.createSound(stereo.data(), 4410, 2, 44100, HOST_SOUND_LOOP, &sounds[1]), RESULT_OK);
        ASSERT_EQ(host.createSound(ping.data(), 22050, 1, 22050, HOST_SOUND_3D, &sounds[2]), RESULT_OK);
        HSmxChannel channels[3] = {};
        ASSERT_EQ(host.play(sounds[0], 1.0f, -0.5f, &channels[0]), RESULT_OK);
        ASSERT_EQ(host.play(sounds[1], 0.5f, 0.0f, &channels[1]), RESULT_OK);
        const float right[3] = {2.0f, 0, 0};
        ASSERT_EQ(host.play3D(sounds[2], right, 1.0f, &channels[2]), RESULT_OK);
        for (unsigned i = 0; i < blocks; ++i) ASSERT_EQ(host.frame(), RESULT_OK);
        ASSERT_EQ(host.stop(), RESULT_OK);
    }
    const std::vector<uint8_t> bytes = ReadHostWav(path);
    ASSERT_EQ(bytes.size(), 68u + blocks * HOST_BLOCK_LENGTH * 4);
    const double panLeft = std::sqrt(0.75), panRight = std::sqrt(0.25); // pan -0.5
    const double rollOff = 1.0 / 2.0;                                   // minimum distance / distance
    for (unsigned f = 64; f < blocks * HOST_BLOCK_LENGTH; ++f) {
        const double t = Resampled(tone, 1, 0, 22050, 48000, f, false);
        const double sl = Resampled(stereo, 2, 0, 44100, 48000, f, true);
        const double sr = Resampled(stereo, 2, 1, 44100, 48000, f, true);
        const double p = Resampled(ping, 1, 0, 22050, 48000, f, false) * rollOff; // on the right: right only
        const int left = int((t * panLeft + sl * 0.5) * 32768),
                  right = int((t * panRight + sr * 0.5 + p) * 32768);
        const int16_t l = int16_t(bytes[68 + f * 4] | bytes[69 + f * 4] << 8);
        const int16_t r = int16_t(bytes[70 + f * 4] | bytes[71 + f * 4] << 8);
        ASSERT_LE(std::abs(l - left), 2) << f;
        ASSERT_LE(std::abs(r - right), 2) << f;
    }
}
