// SmxSample.h: a sound whose data lives whole in memory. An output that cannot play interleaved
// multichannel data keeps one mono sample per channel; the parent then shows the caller interleaved data
// through the system's shared scratch, copied from the channels on lock and back on unlock.
#pragma once

#include "Smx/src/SmxSound.h"

namespace Smx {

constexpr int SAMPLE_MAX_SPLIT = 16;

struct Sample : SoundI {
    int sampleCount = 0; // per-channel samples of a split sample; 0: one interleaved sample
    Sample* samples[SAMPLE_MAX_SPLIT] = {};
    bool hasData = true;
    void* lockScratch = nullptr; // the system's shared scratch, held from the first lock to release
    unsigned lockLength = 0;
    unsigned lockOffset = 0;
    bool splitLocked = false; // a split lock waits for its unlock
    // Made by the output's own createSample (a background open's placeholder for device voices): only
    // that output can fill it in.
    bool deviceMade = false;

    Sample* asSample() override { return this; }

    // Stops the channels playing it, gives the scratch back, releases the per-channel samples with their
    // memory, then the sound.
    Result release(bool freeMemory) override;
    void forgetSystem() override; // with the per-channel samples
    // Not split: the output's lockBuffer. Split: the interleaved copy in the scratch, holding the system's
    // sampleSplitLock until unlock; RESULT_BAD_ARGUMENT past the scratch's 16,384 bytes, RESULT_BAD_FORMAT
    // for compressed data or a format without an element rule.
    Result lock(unsigned offset, unsigned length, void** region1, void** region2, unsigned* length1,
                unsigned* length2) override;
    Result unlock(void* region1, void* region2, unsigned length1, unsigned length2) override;

    Result setPlaybackDefaults(float frequency, float volume, float pan, int priority) override;
    Result setRandomVariation(float frequency, float volume, float pan) override;
    Result setDistanceRange(float min, float max) override;
    Result setConeShape(float insideAngle, float outsideAngle, float outsideVolume) override;
    Result setModeBits(unsigned bits) override;
    Result setLoopCount(int count) override;
    Result setLoopRange(unsigned start, unsigned startUnit, unsigned end, unsigned endUnit) override;

    // The device's view of the sample's own buffer: region 1 from offset, region 2 from the buffer's start
    // with what passes its end.
    virtual Result lockBuffer(unsigned offset, unsigned length, void** region1, void** region2,
                              unsigned* length1, unsigned* length2);
    virtual Result unlockBuffer(void* region1, void* region2, unsigned length1, unsigned length2);
    virtual Result setDataPointer(void* pointer);

private:
    // Copies between the scratch and each channel; toScratch picks the direction.
    Result copySplit(bool toScratch);
};

} // namespace Smx
