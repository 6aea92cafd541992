// SmxTestHost.cpp: the engine device's calls into the sound library, in its order.
#include "Smx/Tests/SmxTestHost.h"

#include "Smx/src/SmxSound.h"

using namespace Smx;

namespace SmxTest {

TestHost::~TestHost() {
    stop();
}

Result TestHost::start(int outputType, void* driverData, int blockCount) {
    Result result = system.setOutput(outputType);
    int count = 0;
    if (result == RESULT_OK) result = system.getNumDrivers(&count);
    for (int i = 0; result == RESULT_OK && i < count; ++i) {
        char name[HOST_DRIVER_NAME_CHARS] = {};
        HostDriver d;
        result = system.getDriverInfo(i, name, HOST_DRIVER_NAME_CHARS, nullptr);
        if (result == RESULT_OK)
            result = system.getDriverCaps(i, &d.caps, &d.minRate, &d.maxRate, &d.speakerMode);
        d.name = name;
        drivers.push_back(d);
    }
    if (result == RESULT_OK) result = system.setSoftwareChannels(HOST_CHANNELS);
    if (result == RESULT_OK && count > 0) {
        int mode = SPEAKERS_2;
        result = system.getDriverCaps(0, nullptr, nullptr, nullptr, &mode);
        if (result == RESULT_OK) result = system.setSpeakerMode(mode);
    }
    if (result == RESULT_OK) result = system.setDSPBufferSize(HOST_BLOCK_LENGTH, blockCount);
    if (result == RESULT_OK) result = system.init(HOST_CHANNELS, 0, driverData);
    if (result == RESULT_OK) result = system.getHardwareChannels(&hardware2D, &hardware3D, &hardwareTotal);
    if (result == RESULT_OK) result = system.getDriver(&driver);
    return result;
}

Result TestHost::createSound(const int16_t* pcm, unsigned frames, int channels, int rate, unsigned flags,
                             SoundI** sound) {
    CreateSoundInfo info = {};
    info.size = sizeof(info);
    info.length = frames * unsigned(channels) * 2;
    info.channels = channels;
    info.frequency = rate;
    info.format = SAMPLEFORMAT_INT16;
    unsigned mode = MODE_HEADERLESS | MODE_FROM_MEMORY | MODE_SOFTWARE_MIX;
    mode |= (flags & HOST_SOUND_3D) ? MODE_3D_SOUND | MODE_WORLD_POSITION : MODE_2D_SOUND;
    mode |= (flags & HOST_SOUND_LOOP) ? MODE_LOOP_FORWARD : MODE_NO_LOOP;
    const Result result = system.createSound(pcm, mode, &info, sound);
    if (result == RESULT_OK) m_sounds.push_back(*sound);
    return result;
}

Result TestHost::frame() {
    return system.update();
}

Result TestHost::stop() {
    for (SoundI* sound : m_sounds) sound->release(true);
    m_sounds.clear();
    return system.close();
}

} // namespace SmxTest
