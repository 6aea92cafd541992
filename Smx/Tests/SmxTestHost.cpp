// SmxTestHost.cpp: the engine device's calls into the sound library, in its order.
#include "Smx/Tests/SmxTestHost.h"

using namespace Smx;

namespace SmxTest {

TestHost::~TestHost() {
    // The result is dropped here, so a test that wants to see a release failure calls stop itself
    // first. The second call then finds no sounds and a null system, and does nothing.
    stop();
}

// Each step runs only while result is still RESULT_OK, so the first failure skips the rest and is
// what the caller gets. A system created before that failure stays in the member until stop
// releases it.
Result TestHost::start(int outputType, void* driverData, int blockCount) {
    Result result = SmxSystemCreate(&system);
    if (result == RESULT_OK) result = SmxSystemSetOutput(system, outputType);
    int count = 0;
    if (result == RESULT_OK) result = SmxSystemGetNumDrivers(system, &count);
    for (int i = 0; result == RESULT_OK && i < count; ++i) {
        char name[HOST_DRIVER_NAME_CHARS] = {};
        HostDriver d;
        result = SmxSystemGetDriverInfo(system, i, name, HOST_DRIVER_NAME_CHARS, nullptr);
        if (result == RESULT_OK)
            result = SmxSystemGetDriverCaps(system, i, &d.caps, &d.minRate, &d.maxRate, &d.speakerMode);
        d.name = name;
        drivers.push_back(d);
    }
    if (result == RESULT_OK) result = SmxSystemSetSoftwareChannels(system, HOST_CHANNELS);
    // With no drivers there is no driver 0 to ask, and the speaker mode is left as it was.
    if (result == RESULT_OK && count > 0) {
        int mode = SPEAKERS_2;
        result = SmxSystemGetDriverCaps(system, 0, nullptr, nullptr, nullptr, &mode);
        if (result == RESULT_OK) result = SmxSystemSetSpeakerMode(system, mode);
    }
    if (result == RESULT_OK) result = SmxSystemSetDSPBufferSize(system, HOST_BLOCK_LENGTH, blockCount);
    // Why the global qualifier (here and in frame()): two test suites are classes named after these calls,
    // and where their files share a translation unit with this one the plain names would be ambiguous.
    if (result == RESULT_OK) result = ::SmxSystemInit(system, HOST_CHANNELS, 0, driverData);
    if (result == RESULT_OK)
        result = SmxSystemGetHardwareChannels(system, &hardware2D, &hardware3D, &hardwareTotal);
    if (result == RESULT_OK) result = SmxSystemGetOutputValue(system, &driver);
    return result;
}

Result TestHost::createSound(const int16_t* pcm, unsigned frames, int channels, int rate, unsigned flags,
                             HSmxSound* sound) {
    CreateSoundInfo info = {};
    info.size = sizeof(info);
    // The length is in bytes, two per sample: 4,410 stereo frames give 4,410 * 2 * 2 = 17,640.
    info.length = frames * unsigned(channels) * 2;
    info.channels = channels;
    info.frequency = rate;
    info.format = SAMPLEFORMAT_INT16;
    unsigned mode = MODE_HEADERLESS | MODE_FROM_MEMORY | MODE_SOFTWARE_MIX;
    mode |= (flags & HOST_SOUND_3D) ? MODE_3D_SOUND | MODE_WORLD_POSITION : MODE_2D_SOUND;
    mode |= (flags & HOST_SOUND_LOOP) ? MODE_LOOP_FORWARD : MODE_NO_LOOP;
    const Result result = SmxSystemCreateSound(system, pcm, mode, &info, sound);
    // Only a sound that was made is recorded. stop releases each one in the list, so a caller must
    // not release it as well.
    if (result == RESULT_OK) m_sounds.push_back(*sound);
    return result;
}

Result TestHost::play(HSmxSound sound, float volume, float pan, HSmxChannel* channel) {
    // The channel starts paused so that nothing is mixed before its volume and pan are in place.
    // If a setter fails, the channel is left paused.
    Result result = SmxSystemPlaySound(system, CHANNEL_PICK, sound, true, channel);
    if (result == RESULT_OK) result = SmxChannelSetVolume(*channel, volume);
    if (result == RESULT_OK) result = SmxChannelSetPan(*channel, pan);
    if (result == RESULT_OK) result = SmxChannelSetPaused(*channel, false);
    return result;
}

Result TestHost::play3D(HSmxSound sound, const float position[3], float minDistance, HSmxChannel* channel) {
    const float still[3] = {0, 0, 0};
    Result result = SmxSystemPlaySound(system, CHANNEL_PICK, sound, true, channel);
    // The test's source at distance 2 with a minimum of 1 is expected at 1 / 2 of its level.
    if (result == RESULT_OK) result = SmxChannelSet3DMinMaxDistance(*channel, minDistance, 10000.0f);
    if (result == RESULT_OK) result = SmxChannelSet3DAttributes(*channel, position, still);
    if (result == RESULT_OK) result = SmxChannelSetPaused(*channel, false);
    return result;
}

Result TestHost::frame() {
    return ::SmxSystemUpdate(system);
}

Result TestHost::stop() {
    Result result = RESULT_OK;
    // A failed release does not end the loop: the remaining sounds and the system are still
    // released, and the first failure is the one returned.
    for (HSmxSound sound : m_sounds)
        if (const Result r = SmxSoundRelease(sound); r != RESULT_OK && result == RESULT_OK) result = r;
    m_sounds.clear();
    if (!system) return result;
    const Result r = SmxSystemRelease(system);
    // Clearing the pointer makes a later stop return at the check above instead of releasing the
    // system twice.
    system = nullptr;
    return result == RESULT_OK ? r : result;
}

} // namespace SmxTest
