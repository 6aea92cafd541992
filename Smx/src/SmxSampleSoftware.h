// SmxSampleSoftware.h: the sample the software voices read: PCM data in memory with four spare frames on
// each side, and the frames after the loop end rewritten so that interpolation across the loop point reads
// what comes next in the loop.
#pragma once

#include "Smx/src/SmxCodec.h"
#include "Smx/src/SmxSample.h"

#include <cstdint>

namespace Smx {

constexpr int SAMPLE_TAIL_FRAMES = 4;

struct SampleSoftware : Sample {
    uint8_t* data = nullptr;     // 16-byte aligned PCM, tailBytes of zeros before and after
    void* dataMemory = nullptr;  // the allocation; null when the caller's memory is played in place
    uint8_t* loopTail = nullptr; // the bytes the loop-end patch covered
    uint8_t loopTailInline[8] = {};
    bool loopTailPatched = false;
    unsigned tailBytes = 0;     // four frames in the sample's format and channels
    unsigned patchedOffset = 0; // where the saved bytes belong

    ~SampleSoftware() override;
    SampleSoftware* softwareSample() override { return this; }
    // RESULT_NOT_STARTED without a system; frees the data and the tail, then the sample.
    Result release(bool freeMemory) override;
    // The sound's rules, then the loop-end patch for the new loop mode.
    Result setModeBits(unsigned bits) override;
    // The sound's rules, then the patch moved to the new loop end.
    Result setLoopRange(unsigned start, unsigned startUnit, unsigned end, unsigned endUnit) override;
    // Bytes of the data; RESULT_BAD_ARGUMENT (all outputs cleared) for an offset at or past the end or a
    // length over the size. A lock over the patched bytes puts the real data back first.
    Result lockBuffer(unsigned offset, unsigned length, void** region1, void** region2, unsigned* length1,
                      unsigned* length2) override;
    // Patches the loop end again over the new data.
    Result unlockBuffer(void* region1, void* region2, unsigned length1, unsigned length2) override;
    Result setDataPointer(void* pointer) override;

    // Puts the saved bytes back and, for a looping sample, saves the bytes at the loop end and rewrites them.
    void patchLoopTail();

private:
    void restoreLoopTail();
};

// A sample for the description's format, channels and PCM length (lengthBytes for the compressed formats
// 7, 9 and 10), filled with zeros unless mode has MODE_FROM_MEMORY_IN_PLACE (without clear only the spare
// frames are, for a caller that writes every byte of the data); *sample is used when set, else made.
// RESULT_OUT_OF_MEMORY when the data with its spare frames would pass 32 bits or cannot be had.
Result createSoftwareSample(SystemI* system, unsigned mode, const WaveFormat* description,
                            SampleSoftware** sample, bool clear = true);

} // namespace Smx
