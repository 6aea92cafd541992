// Mp3Decode.cpp: the decoder's frame layer: the memory source, frame search and header check, side
// information, the bit reservoir and the per-frame driver of the Layer III stages.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Sound/Mp3/Mp3Local.h"

#include <bit>
#include <cstring>

namespace {

// Walks MP3 data in memory frame by frame and leaves each frame's 16-bit PCM in the Mp3Decoder. A
// byte scan finds a header, the side information behind it gives the frame's sizes, and the main
// data is appended to a bit reservoir that feeds the Huffman, requantizing, stereo, antialias and
// synthesis stages. Read position, reservoir and reference header persist in the Mp3Decoder
// between calls, so frames are taken in stream order. Mp3Start must run first, then Mp3Open, then
// Mp3Decode repeatedly.
int32_t s_mp3Started;

const int BITRATE_KBPS[2][15] = {
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
};
// The row is mpeg1 + 2 * mpeg25: 0 for MPEG-2, 1 for MPEG-1, 2 for MPEG-2.5. HeaderAcceptable
// keeps out row 3 and the reserved fourth column.
const int SAMPLE_RATES[3][4] = {
    {22050, 24000, 16000, 22050},
    {44100, 48000, 32000, 44100},
    {11025, 12000, 8000, 11025},
};
constexpr int MAX_SEARCH_BYTES = 4096;

// Position -1 continues from readPos; any other value seeks first. A request past the end is cut
// short, so callers compare the returned count with what they asked for.
int ReadBytes(Mp3Decoder* mp, void* dest, int count, int position) {
    if (position != -1)
        mp->readPos = position;
    const int left = mp->sourceBytes - mp->readPos;
    if (count > left)
        count = left > 0 ? left : 0;
    if (count > 0)
        std::memcpy(dest, mp->source + mp->readPos, size_t(count));
    mp->readPos += count;
    return count;
}

// Starts at bit 11, just past the sync bits. FF FB 90 64 gives mpeg1 1, layer 1, protection 1,
// bitrateIndex 9 and sampleRateIndex 0: MPEG-1 Layer III, 128 kbps, 44,100 Hz.
void ParseHeader(Mp3Decoder* mp) {
    Mp3Header& h = mp->header;
    int32_t pos = 11;
    const auto bits = [&](int n) { return int32_t(Mp3GetBits(mp->headerBuf, 4, &pos, n)); };
    h.mpeg25 = bits(1) == 0;
    h.mpeg1 = bits(1);
    h.layer = bits(2);
    h.protection = bits(1);
    h.bitrateIndex = bits(4);
    h.sampleRateIndex = bits(2);
    h.padding = bits(1);
    h.privateBit = bits(1);
    h.mode = bits(2);
    h.modeExtension = bits(2);
    h.copyright = bits(1);
    h.original = bits(1);
    h.emphasis = bits(2);
}

// Why the reserved version code and free format are refused: the first has no defined sample rates and the
// second no frame length, so accepting them only turns noise into false frames.
bool HeaderAcceptable(const Mp3Header& h) {
    // The two-bit layer code 1 means Layer III. Bitrate index 15 would read past the 15 columns of
    // BITRATE_KBPS.
    return h.bitrateIndex != 15 && h.bitrateIndex != 0 && h.sampleRateIndex != 3 && h.layer == 1 &&
           !(h.mpeg25 && h.mpeg1);
}

// The first acceptable header after Mp3Open becomes the reference, and later ones must share its
// version and sample rate, which weeds out chance sync patterns in the data. Bitrate and mode may
// change from frame to frame.
bool MatchesReference(Mp3Decoder* mp) {
    const Mp3Header& h = mp->header;
    if (!mp->refSet) {
        mp->refSet = 1;
        mp->refMpeg1 = h.mpeg1;
        mp->refMpeg25 = h.mpeg25;
        mp->refLayer = h.layer;
        mp->refProtection = h.protection;
        mp->refSampleRateIndex = h.sampleRateIndex;
        mp->refMode = h.mode;
        return true;
    }
    return h.mpeg1 == mp->refMpeg1 && h.mpeg25 == mp->refMpeg25 && h.sampleRateIndex == mp->refSampleRateIndex;
}

bool ReadSideInfo(Mp3Decoder* mp) {
    const Mp3Header& h = mp->header;
    const bool mono = h.mode == 3;
    mp->sideInfoBytes = h.mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    if (ReadBytes(mp, mp->headerBuf + mp->headerBytes, mp->sideInfoBytes, -1) != mp->sideInfoBytes)
        return false;
    mp->parsePos += mp->sideInfoBytes;
    mp->channels = mono ? 1 : 2;
    mp->granules = h.mpeg1 ? 2 : 1;

    const int32_t limit = mp->headerBytes + mp->sideInfoBytes;
    int32_t pos = mp->headerBitPos;
    const auto bits = [&](int n) { return int32_t(Mp3GetBits(mp->headerBuf, limit, &pos, n)); };
    mp->main_data_begin = bits(h.mpeg1 ? 9 : 8);
    bits(h.mpeg1 ? (mono ? 5 : 3) : (mono ? 1 : 2));
    if (h.mpeg1)
        for (int ch = 0; ch < mp->channels; ++ch)
            for (int g = 0; g < 4; ++g)
                mp->scfsi[ch][g] = bits(1);
    for (int gr = 0; gr < mp->granules; ++gr) {
        for (int ch = 0; ch < mp->channels; ++ch) {
            Mp3SideChannel& s = mp->side[gr][ch];
            s.part2_3_length = bits(12);
            s.big_values = bits(9);
            s.global_gain = bits(8);
            s.scalefac_compress = bits(h.mpeg1 ? 4 : 9);
            s.window_switching_flag = bits(1);
            // Both branches consume 22 bits, so the fields after them stay aligned. With window
            // switching the stream carries neither a third table nor region counts, hence the
            // zeros.
            if (s.window_switching_flag) {
                s.block_type = bits(2);
                s.mixed_block_flag = bits(1);
                s.table_select[0] = bits(5);
                s.table_select[1] = bits(5);
                s.table_select[2] = 0;
                for (int w = 0; w < 3; ++w)
                    s.subblock_gain[w] = bits(3);
                s.region0_count = s.region1_count = 0;
            } else {
                s.block_type = s.mixed_block_flag = 0;
                for (int r = 0; r < 3; ++r)
                    s.table_select[r] = bits(5);
                s.subblock_gain[0] = s.subblock_gain[1] = s.subblock_gain[2] = 0;
                s.region0_count = bits(4);
                s.region1_count = bits(3);
            }
            s.preflag = h.mpeg1 ? bits(1) : 0;
            s.scalefac_scale = bits(1);
            s.count1table_select = bits(1);
        }
    }
    mp->bitrate = BITRATE_KBPS[h.mpeg1][h.bitrateIndex] * 1000;
    mp->sampleRate = SAMPLE_RATES[h.mpeg1 + 2 * h.mpeg25][h.sampleRateIndex];
    // A frame holds 1,152 samples in MPEG-1 and 576 otherwise; divided by 8 bits per byte that
    // gives 144 and 72. At 128 kbps and 44,100 Hz the result truncates to 417, and the padding bit
    // adds one byte when set. Without padding or checksum, stereo leaves 417 - 4 - 32 = 381 main
    // data bytes.
    mp->frameBytes = mp->bitrate * (h.mpeg1 ? 144 : 72) / mp->sampleRate;
    const int mainBytes = mp->frameBytes + h.padding - mp->headerBytes - mp->sideInfoBytes;
    mp->mainDataBytes = mainBytes > 0 ? mainBytes : 0;
    return true;
}

bool FindFrame(Mp3Decoder* mp, int start) {
    mp->pcmEnd = 0;
    if (start != -1) {
        mp->parsePos = start;
        mp->readPos = start;
    }
    const int32_t origin = mp->parsePos;
    uint32_t window = 0;
    for (;;) {
        if (mp->parsePos - origin > MAX_SEARCH_BYTES)
            return false;
        uint8_t byte;
        if (ReadBytes(mp, &byte, 1, -1) != 1)
            return false;
        ++mp->parsePos;
        // The oldest of the last four bytes sits lowest, so the mask tests for FF followed by
        // three set bits. The zero start value prevents a match before four bytes are in. A
        // rejected header leaves the window intact, and the search resumes one byte further on.
        window = (window >> 8) | uint32_t(byte) << 24;
        if ((window & 0xE0FF) != 0xE0FF)
            continue;
        for (int i = 0; i < 4; ++i)
            mp->headerBuf[i] = uint8_t(window >> (8 * i));
        ParseHeader(mp);
        if (!HeaderAcceptable(mp->header) || !MatchesReference(mp))
            continue;
        break;
    }
    mp->headerBitPos = 32;
    mp->headerBytes = 4;
    // A protection bit of 0 means a 16-bit checksum follows the header. It is read only to step
    // over it and is not verified.
    if (mp->header.protection == 0) {
        if (ReadBytes(mp, mp->headerBuf + 4, 2, -1) != 2)
            return false;
        mp->parsePos += 2;
        mp->headerBitPos += 16;
        mp->headerBytes = 6;
    }
    return ReadSideInfo(mp);
}

void DecodeFrameL3(Mp3Decoder* mp) {
    // Sliding the upper half down makes room while keeping recent bytes, which later frames may
    // still point back to; main_data_begin reaches back at most 511 bytes.
    if (mp->reservoirFill + mp->mainDataBytes >= MP3_RESERVOIR_BYTES - 4) {
        std::memmove(mp->reservoir, mp->reservoir + 4096, 4096);
        mp->reservoirFill -= 4096;
        mp->mainBitPos -= 32768;
    }
    const int32_t fillBefore = mp->reservoirFill;
    uint8_t* dest = mp->reservoir + fillBefore;
    const int got = ReadBytes(mp, dest, mp->mainDataBytes, -1);
    // Data cut off at the end of the source is padded with zeros, so the stages never read
    // leftovers from earlier reservoir contents.
    std::memset(dest + got, 0, size_t(mp->mainDataBytes - got));
    mp->parsePos += mp->mainDataBytes;
    mp->reservoirFill += mp->mainDataBytes;
    // Main data may begin in bytes stored by earlier frames: with 1,000 bytes held and
    // main_data_begin 200, decoding starts at byte 800, bit 6,400. A negative result means those
    // bytes were never received, as when a stream is cut mid-way. The frame then yields no PCM,
    // but its own bytes stay stored for the frames that follow.
    mp->mainBitPos = (fillBefore - mp->main_data_begin) * 8;
    if (mp->mainBitPos < 0)
        return;

    for (int gr = 0; gr < mp->granules; ++gr) {
        alignas(16) int16_t lines[2][578];
        alignas(16) float values[2][576];
        alignas(16) float out[2][576];
        // Every channel must be requantized before Mp3StereoReorder, which works on both channels
        // together.
        for (int ch = 0; ch < mp->channels; ++ch) {
            Mp3HuffmanDecode(mp, gr, ch, lines[ch]);
            Mp3Requantize(mp, gr, ch, lines[ch], values[ch]);
        }
        Mp3StereoReorder(mp, gr, values, out);
        for (int ch = 0; ch < mp->channels; ++ch)
            Mp3Antialias(mp, gr, ch, out[ch]);
        Mp3SynthGranule(mp, gr, out);
        // One granule is 576 samples of 2 bytes per channel, so a stereo MPEG-1 frame ends at 2 x
        // 2 x 1,152 = 4,608 bytes.
        mp->pcmEnd += mp->channels * 1152;
    }
}

} // namespace

void Mp3Start() {
    if (s_mp3Started)
        return;
    s_mp3Started = 1;
    Mp3SynthBuild();
    Mp3HuffmanBuild();
    Mp3RequantizeBuild();
}

void Mp3Shutdown() {
    Mp3HuffmanFree();
    Mp3RequantizeFree();
}

int Mp3Open(Mp3Decoder* mp, const void* data, int bytes, SndWaveFormat* format) {
    ASSERT(s_mp3Started);
    std::memset(static_cast<void*>(mp), 0, sizeof(*mp));
    mp->source = static_cast<const uint8_t*>(data);
    mp->sourceBytes = data && bytes > 0 ? bytes : 0;
    if (!FindFrame(mp, 0)) {
        LogMsg(LOG_ERROR, "Mp3Open: no Layer III frame within the first %d bytes; nothing opened",
               MAX_SEARCH_BYTES);
        return 0;
    }
    // The search above only validated the data and filled in the format. Leaving 0 here makes the
    // first Mp3Decode search from the start again, so the first frame is not lost.
    mp->searchStart = 0;
    if (format) {
        format->formatTag = 1;
        format->channels = uint16_t(mp->channels);
        format->samplesPerSec = uint32_t(mp->sampleRate);
        format->avgBytesPerSec = uint32_t(mp->channels * mp->sampleRate * 2);
        format->blockAlign = uint16_t(mp->channels * 2);
        format->bitsPerSample = 16;
        format->extraSize = 0;
    }
    return 1;
}

int Mp3Decode(Mp3Decoder* mp, uint8_t** dstPtr, int* dstBytes) {
    ASSERT(s_mp3Started);
    ASSERT(mp);
    ASSERT(dstPtr);
    ASSERT(dstBytes);
    mp->pcmEnd = mp->pcmStart = 0;
    if (!FindFrame(mp, mp->searchStart))
        return 0;
    mp->searchStart = -1;
    DecodeFrameL3(mp);
    const int n = mp->pcmEnd - mp->pcmStart;
    // The frame has already been consumed and searchStart is -1, so the next call moves on to the
    // following frame instead of retrying this one.
    if (n > *dstBytes)
        return -2;
    std::memcpy(*dstPtr, reinterpret_cast<const uint8_t*>(mp->pcm) + mp->pcmStart, size_t(n));
    *dstPtr += n;
    *dstBytes -= n;
    mp->pcmStart += n;
    return n ? 1 : 0;
}

int Mp3GetFrameBytes(int sampleRate, int channels, int bytesPerSample) {
    ASSERT(channels == 1 || channels == 2);
    ASSERT(bytesPerSample == 2);
    // 32,000 Hz is the lowest MPEG-1 rate; slower streams have one granule per frame. 44,100 Hz
    // stereo gives 4,608 bytes, 22,050 Hz mono 1,152.
    return (sampleRate < 32000 ? 576 : 1152) * channels * bytesPerSample;
}
