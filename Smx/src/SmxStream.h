// SmxStream.h: a sound decoded while it plays. Its data passes through a ring sample that real voices
// loop over; the stream voice stands between the channel and those voices and, driven by the stream pass,
// decodes into the part of the ring already played while it tracks where in the stream the listener is.
#pragma once

#include "Smx/src/SmxChannelReal.h"
#include "Smx/src/SmxSample.h"
#include "Smx/src/SmxSystem.h"

#include <atomic>

namespace Smx {

class ChannelStream;

constexpr unsigned STREAM_NO_SEEK = 0xFFFFFFFFu;

struct Stream : SoundI {
    ChannelStream* streamChannel = nullptr;
    Sample* ringSample = nullptr; // its lengthPcm is the ring's length
    unsigned lastPosition = 0;    // readPosition before the last block was loaded
    unsigned decodeBlock = 1;
    int loopsLeft = -1;
    unsigned startPosition = 0; // where in the stream the ring's content begins
    // The shared sub-sound stream every sub-sound decodes through: it borrows its parent's ring, stream
    // voice and codec, which its release leaves alone.
    bool borrowsParts = false;

    bool isStream() const override { return true; }
    // RESULT_STILL_OPENING until open; the loop count and what is left of it.
    Result setLoopCount(int count) override;
    // Stops its channel, leaves the stream lists, frees the ring and the stream voice, then the sound.
    Result release(bool freeMemory) override;
    void forgetSystem() override;
    // Frees the ring and the stream voice and releases the codec; the sound itself stays (a background
    // open's placeholder outlives its failed build).
    void dropParts();

    // Decodes length samples into the ring from ring position; what could not be decoded (the stream
    // ended) is silence. RESULT_END_OF_DATA when the data ended; nested: stop at the end of the data.
    Result fillRing(unsigned position, unsigned length, unsigned* filled, bool nested);
    // The whole ring filled from the read position; the end of the data counts as success.
    Result prebuffer();
    // Repositions the codec: RESULT_BAD_ARGUMENT past the end, RESULT_SEEK_FAILED where the file cannot
    // seek (except to the start from the start).
    Result seek(unsigned position, unsigned unit);
    Result getStreamPosition(unsigned* out, unsigned unit) const;
    // The shared sub-sound stream made for a codec or extra info with count sub-sounds.
    Result buildSubSounds(int count);
    bool loopsForward() const { return (mode & MODE_LOOP_FORWARD) && loopsLeft != 0; }
    // Whether the codec stands in the selected sub-sound (always, for a codec without sub-sounds).
    bool codecAtSelection() const;

private:
    // fillRing over the play list's entries, each decoded by its sub-sound in turn.
    Result fillFromList(unsigned position, unsigned length, unsigned* filled);
    // The sub-sound of play-list entry (null for an empty slot).
    Stream* entrySound(int entry) const;
    // Makes entry current and positions its sub-sound at its start.
    Result startEntry(int entry);
    // The codec's sub-sound index for seeks: the selected one when the stream or its parent has sub-sounds.
    int codecSubSound() const;
};

class ChannelStream : public ChannelReal, public StreamFeed {
public:
    std::atomic<bool> isFinished{false}; // ended, failed or stopped: the stream pass leaves it alone
    unsigned lastVoicePosition = 0;
    unsigned writeCursor = 0;
    unsigned playedTotal = 0;  // wrapping
    unsigned decodedTotal = 0; // wrapping, since the last seek
    unsigned pendingSeekPosition = STREAM_NO_SEEK;
    unsigned pendingSeekUnit = UNIT_SAMPLES;
    unsigned skipCount = 0; // play that does not advance position after a pending seek
    Stream* owner = nullptr;
    OsCrit* channelLock = nullptr; // the counters and the real voices; dropped while decoding

    ~ChannelStream() override;
    Result create(SystemI* system, Stream* stream);

    bool isStream() const override { return true; }
    Result update3D() override;
    Result moveToGroup(DSPI* oldGroup, DSPI* newGroup) override;
    Result allocForSound() override;
    Result start() override;
    Result update(int deltaMs) override;
    Result updateStream() override;
    Result stop(bool a, bool reset, bool now) override;
    Result setPaused(bool paused) override;
    Result setVolume(float volume) override;
    Result setFrequency(float frequency) override;
    Result setPan(float pan, float frontBack) override;
    Result applyDelay() override;
    Result setSpeakerMix(float fl, float fr, float c, float lfe, float bl, float br, float sl,
                         float sr) override;
    Result setSpeakerLevels(int speaker, const float* levels, int count) override;
    Result setPosition(unsigned position, unsigned unit) override;
    Result getPosition(unsigned* out, unsigned unit) override;
    Result setLoopRange(unsigned start, unsigned length) override;
    Result setLoopCount(int count) override;
    Result set3DAttributes() override;
    Result set3DDistanceRange() override;
    Result set3DOcclusion(float direct, float reverb) override;
    Result setReverbMix(const ChannelReverbProperties* properties) override;
    Result getReverbMix(ChannelReverbProperties* properties) override;
    Result isPlaying(bool* out) override;
    Result getDspHead(DSPI** out) override;
    Result getSpectrum(float* out, int numValues, int channel, int window) override;
    Result getWaveData(float* out, int count, int channel) override;
    Result setModeBits(unsigned bits) override;

    // StreamFeed
    bool finished() const override { return isFinished; }
    void markEnded() override;

private:
    // The stream of the sound played (a sub-sound's stream reads its parent's ring).
    Stream* stream() const;
    void pauseVoices();
    template <class F> Result eachVoice(F f);
};

} // namespace Smx
