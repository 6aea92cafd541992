// SmxOutputWavWriter.h: the offline WAV writer output ("SMX WavWriter Output - Non real-time",
// OUTPUT_WAVE_FILE_OFFLINE): one block mixed per system update and appended to a WAV file, whose header
// holds the final sizes once the output stops.
#pragma once

#include "Smx/src/SmxOutput.h"

#include <cstdio>

namespace Smx {

constexpr unsigned WAVWRITER_HEADER_BYTES = 68;

// The writer's state, in the output's pluginData from init to close.
struct WavWriter {
    char fileName[256]; // the extra driver data as text, else "smxoutput.wav" in the working folder
    void* blockBuffer;
    int blockLength; // samples
    unsigned blockBytes;
    int channels;
    int rate;
    int bitsPerSample;
    unsigned dataBytes; // sample bytes written so far
    int format;
    FILE* file;
};

const OutputDescriptor* outputWavWriterDescriptor();

} // namespace Smx
