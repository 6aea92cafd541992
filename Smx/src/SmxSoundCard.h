// SmxSoundCard.h: the root of the software mixer's graph: mixes its inputs like any unit and hands the
// output its block in the output's own sample format.
#pragma once

#include "Smx/src/SmxDsp.h"

namespace Smx {

class DSPSoundCard : public DSPFilter {
public:
    // dspBufferLength × channels floats (pool blocks are 16-byte aligned); none for a float output.
    float* convertBuffer = nullptr;

    ~DSPSoundCard() override;
    // The unit checks, the conversion buffer unless d->format is float (RESULT_OUT_OF_MEMORY when it
    // cannot be had), and level 0: the root.
    Result setDescription(const DSPDescriptor* d) override;
    // Mixes into the conversion buffer and converts into in (the output's bytes), or mixes straight into
    // in for a float output.
    Result execute(float* in, float** out, unsigned* length, int wantedChannels, int* outChannels,
                   int speakerMode) override;
    Result release(bool freeMemory) override;
};

} // namespace Smx
