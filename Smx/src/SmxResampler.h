// SmxResampler.h: the resampler units. A source read block by block into a small ring is stepped through
// at the wanted speed with the system's interpolation kernel: DSPResampler's source is its description's
// read callback, DSPInputResampler's ("SMX Resampler Unit") its DSP inputs.
#pragma once

#include "Smx/src/SmxDsp.h"

#include <cstdint>

namespace Smx {

class DSPResampler : public DSPFilter {
public:
    uint64_t totalPosition = 0; // 32.32 source frames consumed since the start
    uint64_t speed = 0;         // 32.32 source frames per output frame
    float frequency = 0.0f;
    int outputRate = 0;
    uint64_t ringPosition = 0; // 32.32 read position in the ring
    void* ringMemory = nullptr;
    uint8_t* ring = nullptr; // 16-byte aligned, margin frames into the allocation
    int channels = 0;        // of the ring's frames
    int ringChannels = 0;    // the input resampler: what its inputs produced
    int blockLength = 0;     // source frames fetched at a time
    int ringLength = 0;      // 2 × blockLength
    int fillPosition = 0;    // where the next block goes (0 or blockLength)
    int endMarker = -1;      // ring frame where the source's data ended; -1 while it has data
    int margin = 4;
    int blocksToFill = 2;
    int sourceLength = -1; // frames; -1 unknown
    int loopStart = 0;
    int loopLength = 0;
    int loopsLeft = -1;
    unsigned mode = 0;
    uint64_t startClock = 0; // DSP clock of the first frame produced; 0: none
    uint64_t endClock = 0;   // DSP clock of the first frame not produced; 0: none

    ~DSPResampler() override;
    // The unit checks, the block and channels (the description's, or the system's block length and widest
    // input), and the ring. RESULT_OUT_OF_MEMORY when the ring cannot be had.
    Result setDescription(const DSPDescriptor* d) override;
    // Rewinds the ring; the source is positioned by its owner.
    Result setPosition(unsigned position, bool recurse) override;
    Result setFrequency(float frequency);
    Result release(bool freeMemory) override;
    // A plain resampler reads its callback, never inputs: RESULT_CONNECTION_REFUSED.
    virtual Result addSource(DSPI* unit);
    Result readBlock(float* in, float** out, unsigned* length, int wantedChannels, int* outChannels,
                     int speakerMode) override;

protected:
    unsigned frameBytes() const;
    uint8_t* frameAt(int frame) const { return ring + size_t(frame) * frameBytes(); }
    // Writes one block at fillPosition from fetch (or silence), keeps the copy of the ring's start behind its
    // end, and returns whether the source said its data ended.
    template <typename Fetch> bool fillBlock(Fetch fetch);
    // Output frames until the next block is needed (*end: the source's end comes first); all of wanted
    // when neither comes within it.
    unsigned framesThisStep(unsigned wanted, bool useEnd, bool* needBlock, bool* end) const;
    // Holds totalPosition within the loop or the source's length.
    void holdPosition();
};

class DSPInputResampler : public DSPResampler {
public:
    // The unit as a queued input (with the loop check), and the ring rewound.
    Result addSource(DSPI* unit) override;
    Result readBlock(float* in, float** out, unsigned* length, int wantedChannels, int* outChannels,
                     int speakerMode) override;
};

} // namespace Smx
