// Mp3TestSupport.h: what the decoder tests share: a bit writer and a frame writer for hand-built frames,
// fixtures encoded at test time from generated sounds, whole-stream decoding with the decoder and with the
// comparison peer, and a record of the Error log lines.
#pragma once

#include "Engine/Sound/Mp3/Mp3Api.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

class BitWriter {
public:
    void Put(uint32_t value, int bits); // most significant bit first
    void PutCode(int table, int x, int y); // the codeword of (x, y), or of quadruple x for tables 32 and 33
    int Bits() const { return m_bits; }
    Bytes Take(int bytes) const; // padded with zeros to bytes
private:
    Bytes m_data;
    int m_bits = 0;
};

// A hand-built Layer III frame. The main data is written right after the side information; with
// main_data_begin > 0 it starts that many bytes back, in the previous frames' space.
struct TestFrame {
    int version = 3;            // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5, 1 the reserved code
    int layer = 1;              // the layer code: 1 Layer III, 2 Layer II
    int protection = 1;         // 0: a CRC follows the header
    int bitrateIndex = 9;
    int sampleRateIndex = 0;
    int padding = 0;
    int mode = 3;               // 3 mono
    int modeExtension = 0;
    int mainDataBegin = 0;
    int scfsi[2][4] = {};
    Mp3SideChannel side[2][2] = {};
    BitWriter main;             // the main data of every granule and channel, in order
    int Channels() const { return mode == 3 ? 1 : 2; }
    int Granules() const { return version == 3 ? 2 : 1; }
};

int TestFrameBytes(const TestFrame& frame); // the frame length its header gives
Bytes WriteFrame(const TestFrame& frame);   // header, CRC, side info and main data, padded to the frame length
Bytes Concat(const std::vector<Bytes>& parts);

// A silent frame of the given kind whose granules carry nothing (part2_3_length 0).
TestFrame SilentFrame(int version = 3, int sampleRateIndex = 0, int mode = 3);

struct Decoded {
    std::vector<int16_t> pcm;
    int frames = 0;      // calls that returned 1
    int channels = 0, rate = 0;
    int shortGranules = 0; // granules of a channel in short blocks (block type 2); DecodeAll only
};
Decoded DecodeAll(const Bytes& data);      // Mp3Open, then Mp3Decode until it returns 0
Decoded PeerDecodeAll(const Bytes& data);  // the peer's float output x 32,767 rounded to nearest even

// Encodes a sound made by the sound tool's arguments (after "-n") with the encoder's arguments, without the
// info frame; kept for the run in a scratch folder. Empty when either tool fails.
Bytes MakeFixture(const std::string& name, const std::string& soundArgs, const std::string& encoderArgs);

// Error log lines written while the object lives.
class ErrorLog {
public:
    ErrorLog();
    ~ErrorLog();
    int Count() const;
};
