// SmxChannelSoftware.h: the voice of the software output: plays a sample through a small chain of DSP
// units (the wave table reading the sample, the head unit feeding the channel group's unit through a
// connection that carries the voice's volume and speaker levels).
#pragma once

#include "Smx/src/SmxChannelReal.h"
#include "Smx/src/SmxResampler.h"
#include "Smx/src/SmxWaveTable.h"

namespace Smx {

class ChannelSoftware : public ChannelReal {
public:
    float listenerAngle = 0.0f; // degrees between the listener's front and the voice
    DSPFilter headStorage;
    DSPFilter* head = nullptr;
    DSPWaveTable waveTableStorage;
    DSPWaveTable* waveTable = nullptr;
    DSPInputResampler* resampler = nullptr; // in front of a DSP unit being played
    DSPI* lowpass = nullptr; // before the head, with INIT_VOICE_LOWPASS or INIT_DIRECTION_LOWPASS
    DSPI* reverbSource = nullptr;
    DSPConnection* headConnection = nullptr; // head into the group's unit
    std::atomic<bool> pauseRequested{false}; // by the stream pass; the mixer pauses the voice

    // The base init, then the idle head and wave-table units; the wave table mixes at groupUnit's rate.
    Result init(int index, SystemI* system, void* output, DSPI* groupUnit) override;
    // Builds the chain into the parent's group unit (queued) and aims the wave table at the sound; a sound
    // kept compressed has no source here (RESULT_BAD_FORMAT).
    Result allocForSound() override;
    // Plays a DSP unit through a resampler made for it (RESULT_OUT_OF_MEMORY when it cannot be had).
    Result allocForDsp(DSPI* unit) override;
    Result start() override;
    // Makes the units idle (at once under the connection lock with now, else at the block's end) and
    // queues their disconnection.
    Result stop(bool a, bool reset, bool now) override;
    Result stopVoice(bool a, bool reset) override;
    Result close() override;
    Result moveToGroup(DSPI* oldGroup, DSPI* newGroup) override;
    Result setPaused(bool paused) override;
    // The wave table's published frame (getPosition for a DSP unit played through the resampler).
    Result getPlayedPosition(unsigned* out) override;
    // Marks the voice and tells the system's mixer, which pauses it before its next block.
    void requestPause() override;
    void applyPauseRequest() override;
    Result setVolume(float volume) override;
    Result setFrequency(float hz) override;
    Result applyDelay() override;
    Result setPosition(unsigned position, unsigned unit) override;
    Result getPosition(unsigned* out, unsigned unit) override;
    Result set3DOcclusion(float direct, float reverb) override;
    // Stores the send in the global reverb (the flags' instance), the ambient reverb and every mode-1
    // zone; the voice's source feeds each of their units it is not connected to yet, at its send level.
    Result setReverbMix(const ChannelReverbProperties* properties) override;
    Result isPlaying(bool* out) override;
    Result getDspHead(DSPI** out) override;
    Result getSpectrum(float* out, int numValues, int channel, int window) override;
    Result getWaveData(float* out, int count, int channel) override;

    // Places a 3D voice among the speakers by its direction from the listener, spread over its channels
    // and blended with the 2D settings by the channel's panLevel3D. RESULT_LEVEL_RANGE (the levels left as
    // they were) when the listener's vectors give a direction component outside ±1.01.
    Result update3D() override;
    // The pan law: constant power for a mono sound, a linear balance for several channels.
    Result setPan(float pan, float frontBack) override;
    // The head connection's levels from the eight speaker levels for the system's speaker mode.
    Result setSpeakerMix(float fl, float fr, float c, float lfe, float bl, float br, float sl,
                         float sr) override;
    // One output row of the head connection: levels[i] × the channel's input level i.
    Result setSpeakerLevels(int speaker, const float* levels, int count) override;

    // The units of every reverb take the reverb source as an input (queued).
    Result connectReverbs(DSPI* source);
    // The send levels to the reverb's connected instances from the channel's room level and gains.
    Result updateReverbSend(ReverbI* reverb, float volume);
    // The sends of the global and ambient reverbs and of the mode-1 zones (zones only with zonesOnly).
    Result updateReverbSends(float volume, bool zonesOnly);

    // The parent's level matrix entry of an output row and an input; 0 without a matrix.
    float levelOf(int row, int input) const;
    // The volume with the channel's fade, distance, cone, occlusion and groups on the head connection.
    Result applyVolume(float volume);
    // With a lowpass, occlusion (occ: the direct gain left) and, with INIT_DIRECTION_LOWPASS, the angle to
    // the listener set its cutoff; fully open it is bypassed.
    Result applyLowpass(float occ);
};

} // namespace Smx
