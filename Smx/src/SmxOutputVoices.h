// SmxOutputVoices.h: the two outputs the system always has beside its device: the software output, whose
// voices play through the DSP graph, and the emulated output, whose voices keep time for virtual channels.
#pragma once

#include "Smx/src/SmxChannelPool.h"
#include "Smx/src/SmxChannelSoftware.h"
#include "Smx/src/SmxOutput.h"

namespace Smx {

class OutputSoftware : public Output {
public:
    ChannelSoftware* voices = nullptr;
    int voiceCount = 0;

    // count voices in one pool for 2D and 3D, each set up under groupUnit (the master channel group's unit).
    // RESULT_NOT_STARTED without a system; count 0 does nothing.
    Result initSoftwareChannels(int count, DSPI* groupUnit);
    // The pool (closing every voice), the voices, then the object.
    Result release() override;

private:
    void releaseVoices();
};

class OutputEmulated : public Output {
public:
    ChannelEmulated* voices = nullptr;
    int voiceCount = 0;

    Result initVoices(int count, DSPI* groupUnit);
    Result release() override;

private:
    void releaseVoices();
};

} // namespace Smx
