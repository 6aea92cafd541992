// SmxChannelReal.h: one voice of an output, the object that actually plays a sound (or a DSP unit) for a
// channel, with the behaviour every voice inherits; and the emulated voice, which keeps time without
// making sound and is what a channel plays on while it is virtual.
#pragma once

#include "Smx/src/SmxDsp.h"
#include "Smx/src/SmxReverb.h"
#include "Smx/src/SmxSound.h"

#include <cstdint>

namespace Smx {

class ChannelPool;
class SoundGroupI;
struct SoundI;

constexpr int VOICE_MAX_SUB_VOICES = 16;

// Voice flags.
enum : unsigned {
    VOICE_ALLOCATED = 0x10, // taken, not yet started
    VOICE_PAUSED = 0x20,
    VOICE_PLAYING = 0x40,
    VOICE_STOPPED = 0x80,
    VOICE_TAKEN = 0x100, // taken from the pool
    VOICE_RESERVED = 0x1000,
    VOICE_ATTACHED = 0x2000,
};

// The channel's flag for a channel that went virtual before its start was released.
constexpr unsigned CHANNEL_FLAG_VIRTUAL_BEFORE_START = 0x04;
constexpr unsigned CHANNEL_FLAG_MUTED = 0x08;

// What a voice reads of the channel it serves and of that channel's group: the channel's settings and 3D
// gains, its clocks, and the group's unit and effective gains.
struct VoiceParent {
    int index = 0;
    unsigned flags = 0;
    float volume = 1.0f;
    float frequency = 44100.0f;
    float dopplerPitch = 1.0f;
    float fadeVolume = 1.0f;
    float reverbDirectGain = 1.0f;
    float distanceGain = 1.0f;
    float coneGain = 1.0f;
    float occlusionGain = 1.0f;
    float panLevel3D = 1.0f;
    float directOcclusion = 0.0f;
    float reverbOcclusion = 0.0f;
    float pan = 0.0f;
    int speakerMode = 0; // 0 pan, 1 speaker mix, 2 level matrix
    float speakerMix[8] = {};
    float position[3] = {};
    float velocity[3] = {};   // units a second
    float distance = 0.0f;    // from the nearest listener
    float spreadAngle = 0.0f; // degrees
    // The channel's 3D shape, which device voices hand to the device.
    float minDistance = 1.0f;
    float maxDistance = 1000000000.0f;
    float coneInsideAngle = 360.0f;
    float coneOutsideAngle = 360.0f;
    float coneOutsideVolume = 1.0f;
    float coneOrientation[3] = {0.0f, 0.0f, 1.0f};
    float dopplerLevel = 1.0f;
    const float* levels = nullptr; // output channels × the system's maxInputChannels, or none
    float inputLevels[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    uint64_t startClock = 0;
    uint64_t endClock = 0;
    DSPI* groupUnit = nullptr; // the DSP unit of the channel's group
    float groupVolume = 1.0f;  // the group's effective volume, pitch and direct gain
    float groupPitch = 1.0f;
    float groupDirectGain = 1.0f;
    float groupReverbGain = 1.0f;
};

class ChannelReal {
public:
    SystemI* system = nullptr;
    int subVoiceCount = 1;
    ChannelReal* subVoices[VOICE_MAX_SUB_VOICES] = {};
    int inputIndex = 0;
    ChannelPool* pool = nullptr;
    VoiceParent* parent = nullptr;
    void* output = nullptr;
    SoundI* sound = nullptr;
    DSPI* dsp = nullptr;
    unsigned mode = 0;
    unsigned voiceFlags = 0;
    int index = 0;
    unsigned position = 0;
    int direction = 0;
    int loopsLeft = -1;
    unsigned loopStart = 0;
    unsigned loopLength = 0;
    unsigned length = 0;
    float maxFrequency = 1000000.0f;
    float minFrequency = 100.0f;
    int playListEntry = 0;

    ChannelReal() = default;
    ChannelReal(const ChannelReal&) = delete;
    ChannelReal& operator=(const ChannelReal&) = delete;
    virtual ~ChannelReal() = default;

    virtual Result init(int index, SystemI* system, void* output, DSPI* groupUnit);
    virtual Result update3D() { return RESULT_OK; }
    virtual bool isStream() const { return false; }
    virtual Result moveToGroup(DSPI*, DSPI*) { return RESULT_OK; }
    virtual Result close();
    virtual Result allocForDsp(DSPI* unit);
    virtual Result allocForSound();
    virtual Result start() { return RESULT_OK; }
    virtual Result update(int) { return RESULT_OK; }
    virtual Result updateStream() { return RESULT_OK; }
    // For the stream pass, which runs beside the mixer without its lock: the position in samples the voice
    // has played to (getPosition, unless the voice publishes it), and a pause the voice takes where no
    // block is being mixed (at once, unless the mixer applies it before its next block).
    virtual Result getPlayedPosition(unsigned* out) { return getPosition(out, UNIT_SAMPLES); }
    virtual void requestPause() { setPaused(true); }
    // The mixer, under the DSP lock before a block: a requested pause is taken.
    virtual void applyPauseRequest() {}
    virtual Result stop(bool a, bool reset, bool now);
    virtual Result stopVoice(bool a, bool reset);
    virtual Result setPaused(bool paused);
    virtual Result getPaused(bool* out) const;
    virtual Result setVolume(float) { return RESULT_OK; }
    virtual Result setFrequency(float) { return RESULT_OK; }
    virtual Result setPan(float, float) { return RESULT_OK; }
    virtual Result applyDelay() { return RESULT_OK; }
    // Folds the eight speaker levels into the voice's volume and pan.
    virtual Result setSpeakerMix(float fl, float fr, float c, float lfe, float bl, float br, float sl,
                                 float sr);
    virtual Result setSpeakerLevels(int speaker, const float* levels, int count);
    // Folds the parent's level matrix into the voice's volume and pan; nothing without one.
    virtual Result setVolumeFromLevels(float volume);
    virtual Result setPosition(unsigned position, unsigned unit);
    virtual Result getPosition(unsigned* out, unsigned unit);
    virtual Result setLoopRange(unsigned start, unsigned length);
    virtual Result setLoopCount(int count);
    virtual Result set3DAttributes() { return RESULT_OK; }
    virtual Result set3DDistanceRange() { return RESULT_OK; }
    virtual Result set3DOcclusion(float direct, float reverb);
    // The channel's send record in the system's global reverb, for the instance its flags name.
    virtual Result setReverbMix(const ChannelReverbProperties* properties);
    virtual Result getReverbMix(ChannelReverbProperties* properties);
    virtual Result isPlaying(bool* out);
    virtual Result isVirtual(bool* out) const;
    virtual Result getDspHead(DSPI** out);
    virtual Result setModeBits(unsigned bits);
    // Snapshots of what the voice just played (SmxSpectrum.h); voices without a head unit of their own:
    // RESULT_NO_SOFTWARE_MIXER.
    virtual Result getSpectrum(float* out, int numValues, int channel, int window);
    virtual Result getWaveData(float* out, int count, int channel);

    // The channel count of what the voice plays: the played sound's, the DSP unit's, or 0.
    int sourceChannels() const;
    // Pool in-use bookkeeping of attach and stop.
    void addInUse(int delta);

protected:
    // The snapshots over a head unit for what the voice plays: RESULT_BAD_HANDLE when it plays neither a
    // sound nor a DSP unit, RESULT_UNIT_MISSING without a head.
    Result spectrumOfHead(DSPFilter* head, float* out, int numValues, int channel, int window);
    Result waveDataOfHead(DSPFilter* head, float* out, int count, int channel);
};

// Keeps time as if it played; its DSP head stands in the group's unit so that effects on the channel
// keep their place.
class ChannelEmulated : public ChannelReal {
public:
    DSPFilter headStorage;
    DSPI* dspHead = nullptr;

    // The base init, then the DSP head (unless the system mixes nothing), and backward play allowed.
    Result init(int index, SystemI* system, void* output, DSPI* groupUnit) override;
    Result allocForSound() override;
    Result moveToGroup(DSPI* oldGroup, DSPI* newGroup) override;
    Result stop(bool a, bool reset, bool now) override;
    Result close() override;
    Result isVirtual(bool* out) const override;
    Result getDspHead(DSPI** out) override;
    // Moves the position by the parent's frequency over deltaMs, with the loop and end rules.
    Result update(int deltaMs) override;
};

} // namespace Smx
