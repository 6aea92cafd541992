// SmxOutputOpenAlVoice.h: the OpenAL output's voice: it runs its own small chain of units (the wave table
// reading the sample into a head unit) and queues what the head produces, one mono 16-bit stream per
// OpenAL source it holds, on those sources. 2D sounds stand at fixed speaker places around the listener.
#pragma once

#include "Smx/src/SmxChannelReal.h"
#include "Smx/src/SmxOutputOpenAlLocal.h"
#include "Smx/src/SmxResampler.h"
#include "Smx/src/SmxWaveTable.h"

namespace Smx {

constexpr int OPENAL_VOICE_MAX_SOURCES = 16;

class ChannelOpenAL : public ChannelReal {
public:
    DSPFilter headStorage;
    DSPFilter* head = nullptr;
    DSPWaveTable waveTableStorage;
    DSPWaveTable* waveTable = nullptr;
    DSPInputResampler* resampler = nullptr; // in front of a DSP unit being played
    DSPI* lowPass = nullptr; // with INIT_VOICE_LOWPASS or INIT_DIRECTION_LOWPASS; bypassed
    OutputOpenAL* al = nullptr;
    int sourceCount = 0;
    OpenALSource* sources[OPENAL_VOICE_MAX_SOURCES] = {};
    int16_t* pcmBlock = nullptr;
    float* floatBlock = nullptr;
    bool firstFill = false;

    ~ChannelOpenAL() override;
    // output is the OpenAL output's Output; its OpenAL state must be initialised.
    Result init(int index, SystemI* system, void* output, DSPI* poolData) override;
    Result close() override;
    // Chains the wave table to the sound and takes free sources: one per speaker of the system's mode, at
    // most the sound's channels (fewer, or none, when the output's table runs out).
    Result allocForSound() override;
    // Plays a DSP unit through a resampler made for it, at the group's rate.
    Result allocForDsp(DSPI* unit) override;
    // Places the sources (2D sounds at their speaker places) and makes the units run; sound starts with
    // the next refill.
    Result start() override;
    // Gives the sources back under the DSP lock, so that a refill never sees half of them.
    Result stop(bool a, bool reset, bool now) override;
    Result stopVoice(bool a, bool reset) override;
    Result setPaused(bool paused) override;
    Result setVolume(float volume) override;
    Result setFrequency(float hz) override;
    // RESULT_BAD_ARGUMENT for a 3D sound: a 3D voice stands where its channel is.
    Result setPan(float pan, float frontBack) override;
    // In milliseconds, samples or PCM bytes of the sound (others: RESULT_BAD_FORMAT; past the end of the
    // sound, or of its loop when it loops: RESULT_BAD_ARGUMENT); only the first voice of a channel moves.
    Result setPosition(unsigned position, unsigned unit) override;
    Result getPosition(unsigned* out, unsigned unit) override;
    // A 3D sound's sources at its channel's place (depth turned to the library's axes), spread apart by the
    // channel's spread angle; with a linear or table roll-off the library's own attenuation is kept out
    // (the sources one unit from the listener, the volume carrying the distance). RESULT_BAD_ARGUMENT for
    // a 2D sound.
    Result set3DAttributes() override;
    Result set3DDistanceRange() override;
    Result isPlaying(bool* out) override;
    Result getDspHead(DSPI** out) override;
    // With the reverb extension: the record goes to every source's properties (at most two FX slots:
    // more -> RESULT_NO_PLUGIN_CALLBACK) and is read back from the first. Without it a device voice has no
    // reverb mix: RESULT_NOT_3D for a 2D sound, RESULT_NO_PLUGIN_CALLBACK for a 3D one.
    Result setReverbMix(const ChannelReverbProperties* properties) override;
    Result getReverbMix(ChannelReverbProperties* properties) override;
    // The fifth extension places a voice among the speakers itself; the others fold the levels into the
    // volume and pan as every voice does.
    Result setSpeakerMix(float fl, float fr, float c, float lfe, float bl, float br, float sl,
                         float sr) override;
    Result setSpeakerLevels(int speaker, const float* levels, int count) override;
    // With the extension occlusion lowers the direct and room paths of the reverb mix; without it, the
    // volume.
    Result set3DOcclusion(float direct, float reverb) override;
    // Writes the extension level's default reverb mix to every source the voice holds.
    Result resetReverbMix();
    Result getSpectrum(float* out, int numValues, int channel, int window) override;
    Result getWaveData(float* out, int count, int channel) override;

    // Renders as many blocks as the sources have played (every buffer at the first fill) and queues them.
    Result refill();

private:
    void releaseSources();
    // Takes free sources for what the voice plays and gives them the level's default reverb mix.
    Result assignSources();
    void releaseResampler();
};

} // namespace Smx
