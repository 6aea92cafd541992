// SmxCodecWav.h: the WAV codec ("SMX Wav Codec"), which reads RIFF WAVE files of integer and float PCM
// (plain or extensible) with their cue points, labels and sampler loop, and the raw codec ("SMX Raw Codec")
// for headerless PCM that the caller describes.
#pragma once

#include "Smx/src/SmxCodec.h"

#include <cstdint>

namespace Smx {

constexpr int WAV_MARKER_NAME_CHARS = 256;

struct WavMarker {
    uint32_t id;
    uint32_t sampleOffset;
    char name[WAV_MARKER_NAME_CHARS];
};

// The WAV codec's own fields after the codec base.
struct WavFields {
    uint8_t* fmt; // the file's format chunk, at least 40 bytes, zero-padded
    unsigned fmtBytes;
    uint8_t pcmFormat[40]; // the decoded output's extensible format record
    WavMarker* markers;    // handed to the sound as its markers when the sound is made
    unsigned markerCount;
    unsigned loopStart;
    unsigned loopEnd;
};

const CodecDescription* codecWavDescription();
const CodecDescription* codecRawDescription();

} // namespace Smx
