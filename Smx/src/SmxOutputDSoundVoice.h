// SmxOutputDSoundVoice.h: the DirectSound output's voice: it plays a DirectSound sample through a duplicate
// of the sample's buffer (through the buffer itself for a single-instance sample) with the device's own
// volume, pan, frequency and 3D buffer parameters.
#pragma once

#include "Smx/src/SmxChannelReal.h"
#include "Smx/src/SmxOutputDSoundLocal.h"

namespace Smx {

class ChannelDSound : public ChannelReal {
public:
    bool software = true;
    OutputDSound* ds = nullptr;
    CPlatDsBuffer* buffer = nullptr; // a duplicate, or the sample's own
    CPlatDs3DBuffer* buffer3D = nullptr;
    // Why kept apart from the sound's mode: the voice may be stopped after its sound is gone.
    bool ownsBuffers = false; // a duplicate and its 3D view, not the sample's own
    // The EAX generation whose per-voice properties the voice writes (3D voices on an EAX device).
    int reverbVariant = DSOUND_EAX_NONE;
    CPlatKsPropertySet* propertySet = nullptr; // the 3D buffer's property-set view, fetched on first use

    // output is the DirectSound output's Output. Frequencies 100 to 200,000 Hz.
    Result init(int index, SystemI* system, void* output, DSPI* groupUnit) override;
    // RESULT_BAD_ARGUMENT without a sound or buffer, RESULT_NOT_STARTED without the output,
    // RESULT_DEVICE_CALL_FAILED when the device refuses a duplicate or its 3D view.
    Result allocForSound() override;
    Result start() override;
    // Releases the voice's own buffers, never a single-instance sample's.
    Result stopVoice(bool a, bool reset) override;
    Result setPaused(bool paused) override;
    // In millibels: 1.0 is 0, silence -10,000 (-8,000 for float data).
    Result setVolume(float volume) override;
    Result setFrequency(float hz) override;
    // RESULT_BAD_FORMAT on a 3D voice.
    Result setPan(float pan, float frontBack) override;
    // Milliseconds, samples or PCM bytes (others RESULT_BAD_FORMAT).
    Result setPosition(unsigned position, unsigned unit) override;
    Result getPosition(unsigned* out, unsigned unit) override;
    // With a linear or table roll-off the buffer stands one unit from the listener in the source's
    // direction and the volume carries the distance.
    Result set3DAttributes() override;
    Result set3DDistanceRange() override;
    // With EAX the occlusion goes to the reverb mix's direct, direct HF and room; else through the volume.
    Result set3DOcclusion(float direct, float reverb) override;
    // With EAX, the voice's EAX properties (RESULT_NO_PLUGIN_CALLBACK without a 3D buffer or its
    // property-set view, or for more than two FX slots; RESULT_BAD_REVERB_SLOT when the slots are refused;
    // RESULT_BAD_ARGUMENT when the device refuses the block); without, the library's own reverb send.
    Result setReverbMix(const ChannelReverbProperties* properties) override;
    Result getReverbMix(ChannelReverbProperties* properties) override;
    // A finished buffer drops the voice's allocated and playing flags.
    Result isPlaying(bool* out) override;
    Result setModeBits(unsigned bits) override;

private:
    unsigned playFlags() const;
    uint32_t apply3D() const; // deferred while the voice plays
    void releaseBuffers();
    Result eaxPropertySet(CPlatKsPropertySet** out);
};

// Millibels of a linear gain: 1.0 -> 0, 0 -> silence (silentMb), else 2000 log10 (at least -10,000).
int dsoundMillibels(float gain, int silentMb);
// Millibels of a pan from -1 to 1.
int dsoundPanMillibels(float pan);

} // namespace Smx
