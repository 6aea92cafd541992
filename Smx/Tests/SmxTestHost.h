// SmxTestHost.h: a test host that drives the sound library the way the engine's mixing-library device
// does: the start-up calls in the device's order, raw 16-bit PCM sounds created from memory, and one
// update per frame, on the output type a test names.
#pragma once

#include "Smx/SmxApi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace SmxTest {

constexpr int HOST_CHANNELS = 128;
constexpr int HOST_BLOCK_LENGTH = 1024;
constexpr int HOST_DRIVER_NAME_CHARS = 128;

struct HostDriver {
    std::string name;
    unsigned caps = 0;
    int minRate = 0, maxRate = 0, speakerMode = 0;
};

enum : unsigned {
    HOST_SOUND_3D = 0x1,   // 3D, placed in the world
    HOST_SOUND_LOOP = 0x2, // loops forward for ever
};

class TestHost {
public:
    HSmxSystem system = nullptr; // made by start
    std::vector<HostDriver> drivers;
    int hardware2D = -1, hardware3D = -1, hardwareTotal = -1, driver = -1;

    ~TestHost();
    // The device's start-up: the output the test names, the drivers' names and capabilities, 128 software
    // channels, driver 0's speaker mode, blocks of 1,024 samples (blockCount of them, 4 to 10), init with
    // 128 channels, no flags and driverData; then the hardware channel counts and the selected driver.
    // The output type is set first: the device's automatic choice has no output on this platform. Every
    // call goes through the public functions.
    Smx::Result start(int outputType, void* driverData, int blockCount = 4);
    // A sound as the device makes them: headerless 16-bit PCM from memory, mixed in software, 2D or 3D
    // (flags HOST_SOUND_*), described by an extra-info record. The host releases it at stop.
    Smx::Result createSound(const int16_t* pcm, unsigned frames, int channels, int rate, unsigned flags,
                            HSmxSound* sound);
    // Plays a 2D sound as the device does: on a picked channel, paused, with its volume and pan set, then
    // unpaused.
    Smx::Result play(HSmxSound sound, float volume, float pan, HSmxChannel* channel);
    // Plays a 3D sound the same way, placed at position with its minimum distance.
    Smx::Result play3D(HSmxSound sound, const float position[3], float minDistance, HSmxChannel* channel);
    Smx::Result frame(); // one update
    // Releases the host's sounds and the system (an offline writer then completes its file).
    Smx::Result stop();

private:
    std::vector<HSmxSound> m_sounds;
};

} // namespace SmxTest
