// SmxWaveTable.h: the source of every software voice that plays a sample: reads the sample's data in
// place at the voice's frequency, with forward and ping-pong loops, backward play, play lists of
// sub-sounds, and start and end clocks. Positions of a sound with a play list count through the whole list.
#pragma once

#include "Smx/src/SmxDsp.h"
#include "Smx/src/SmxResample.h"

#include <atomic>
#include <cstdint>

namespace Smx {

class ChannelReal;
struct SampleSoftware;

class DSPWaveTable : public DSPI {
public:
    uint64_t position = 0; // 32.32 frames into the sample
    // Whole frames of position as the mixer (or a setter under the DSP lock) last left it: the stream
    // pass reads this without the lock.
    std::atomic<unsigned> publishedFrame{0};
    uint64_t speed = 0;    // 32.32 source frames per output frame
    int direction = 0;     // 0 forward, 1 backward
    float frequency = 0.0f;
    ChannelReal* channel = nullptr; // the voice: its mode, loop range and loops left
    SampleSoftware* sound = nullptr;
    uint64_t startClock = 0; // DSP clock of the first frame played; 0: none
    uint64_t endClock = 0;   // DSP clock of the first frame not played; 0: none
    // userData: the mix rate setFrequency divides by.

    // The unit checks, frequency 0, direction 0, the system's output rate as the mix rate.
    Result setDescription(const DSPDescriptor* d) override;
    // One block of the sample at the current speed; RESULT_BAD_ARGUMENT without a sound.
    Result readBlock(float* in, float** out, unsigned* length, int wantedChannels, int* outChannels,
                     int speakerMode) override;
    // A negative frequency plays backwards; a positive one forwards, except that a ping-pong voice keeps
    // the way it is going.
    Result setFrequency(float frequency);
    void publishPosition() { publishedFrame.store(unsigned(position >> 32), std::memory_order_release); }

    // The descriptor callbacks the voice gives the unit.
    static Result positionCallback(DSPState* state, unsigned position);
    static Result setParameterCallback(DSPState* state, int index, float value);
    static Result getParameterCallback(DSPState* state, int index, float* value, char* text);

private:
    // The sample being read and where it stands in the whole (32.32): a play list's entry, or the sound.
    struct Segment {
        SampleSoftware* sample;
        uint64_t start;
        uint64_t end;
    };
    Segment segmentOf(int entry) const;
    int entryAt(uint64_t position) const; // the play-list entry holding a position
    // Output frames to the next loop point, end of the segment or end of the sound at the current speed;
    // segmentEnd when the segment's end comes first.
    uint64_t framesToBoundary(bool looping, const Segment& segment, bool* segmentEnd) const;
    // Output frames until the kernel's reads reach the patched frames after the loop end: 0 while they do,
    // UINT64_MAX when they never will in this direction.
    uint64_t framesToPatch() const;
    // One frame rendered from a copy of the frames around the loop end with the real bytes put back.
    void renderRealFrame(float* out, ResampleKernel kernel, uint64_t kernelSpeed);
    // Applies a loop boundary; false when the sample has ended.
    bool crossBoundary(bool looping);
};

} // namespace Smx
