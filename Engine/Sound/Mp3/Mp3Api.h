// Mp3Api.h: the MPEG audio Layer III decoder: MP3 data held whole in memory becomes interleaved 16-bit PCM,
// one frame per call. The decoder allocates nothing; the caller owns each Mp3Decoder's storage.
#pragma once

#include "Engine/Sound/SndDevice.h"

#include <cstdint>

constexpr int MP3_RESERVOIR_BYTES = 8192;
constexpr int MP3_PCM_BYTES = 32768;
constexpr int MP3_MAX_FRAME_PCM_BYTES = 4608;

struct Mp3SideChannel {
    int32_t part2_3_length, big_values, global_gain, scalefac_compress, window_switching_flag, block_type,
        mixed_block_flag, table_select[3], subblock_gain[3], region0_count, region1_count, preflag,
        scalefac_scale, count1table_select;
};

struct Mp3Header {
    int32_t mpeg1, mpeg25, layer, protection, bitrateIndex, sampleRateIndex, padding, privateBit, mode,
        modeExtension, copyright, original, emphasis;
};

// One decoder; its fields are the decoder's own, read by the tests only.
struct Mp3Decoder {
    alignas(16) float ring[2][2][272];   // synthesis ring: channel, half, 17 vectors of 16
    float overlap[2][32][18];            // second halves of the last IMDCT outputs
    int32_t bo[2], toggle[2];            // ring position and half per channel
    const uint8_t* source;
    int32_t sourceBytes, readPos;
    int32_t parsePos;                    // source bytes consumed by the frame layer
    uint8_t reservoir[MP3_RESERVOIR_BYTES];
    int32_t reservoirFill, mainBitPos;
    uint8_t headerBuf[64];
    int32_t headerBitPos, headerBytes, sideInfoBytes;
    alignas(16) int16_t pcm[MP3_PCM_BYTES / 2];
    int32_t pcmEnd, pcmStart;            // bytes produced by the frame, bytes handed out
    Mp3Header header;
    int32_t refSet, refMpeg1, refMpeg25, refLayer, refProtection, refSampleRateIndex, refMode;
    int32_t main_data_begin, scfsi[2][4];
    Mp3SideChannel side[2][2];           // [granule][channel]
    int32_t scalefac[2][2][62];          // long bands 0..22, then short [window][13]
    int32_t intensityScale, lsfMaxPos[62]; // MPEG-2 right channel: the illegal position per band
    int32_t bitrate, sampleRate, frameBytes, mainDataBytes, channels, granules;
    int32_t nonzero[2], zero[2];
    int32_t searchStart;                 // 0 after Mp3Open, -1 afterwards
};

void Mp3Start();    // builds the static tables once; later calls do nothing; call before any decoder runs
void Mp3Shutdown(); // frees the tables Mp3Start made

// Opens (or reopens from its start) the data, bytes long, which must outlive the decoder's use. Returns 1 and
// fills format (when not null) from the first frame, or 0 and logs an Error when no frame is found.
int Mp3Open(Mp3Decoder* mp, const void* data, int bytes, SndWaveFormat* format);

// Decodes the next frame into *dstPtr: returns 1 after copying its PCM (advancing *dstPtr, lowering
// *dstBytes), 0 at the end of the data or for a frame without PCM, -2 when the frame does not fit in
// *dstBytes (nothing copied, the frame dropped).
int Mp3Decode(Mp3Decoder* mp, uint8_t** dstPtr, int* dstBytes);

// The PCM bytes of one frame: 576 or 1,152 samples by the sample rate, times channels (1 or 2) x 2.
int Mp3GetFrameBytes(int sampleRate, int channels, int bytesPerSample);

// The processor probe: bit 0 MMX, bit 1 3DNow!, bit 2 SSE. Tests replace it before Mp3Start to choose the
// windowing form; null restores the real probe.
using Mp3CpuProbe = unsigned (*)();
void Mp3SetCpuProbe(Mp3CpuProbe probe);
unsigned Mp3CpuFeatures();
