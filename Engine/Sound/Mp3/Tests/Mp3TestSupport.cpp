// Mp3TestSupport.cpp: the frame writer, fixtures, whole-stream decoding and the Error record of the tests.
#include "Engine/Sound/Mp3/Tests/Mp3TestSupport.h"

#include "Base/Rtl/Log.h"
#include "Engine/Sound/Mp3/Mp3Local.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mpg123.h>
#include <unistd.h>

namespace {

// Makes MP3 streams for the tests and decodes them with the engine's decoder and with libmpg123
// into the same Decoded form for comparison. Streams come from two sources: a TestFrame is
// serialised bit by bit, header and side information first and then its main data padded to the
// frame size, or sox and lame encode generated sound into a scratch folder. An ErrorLog counts
// logged errors while it lives, in a counter shared by the process that a new one resets, so two
// of them must not overlap.
const int BITRATES[2][15] = {
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
};
// The row is the header's version field: 0 is MPEG-2.5, 2 is MPEG-2 and 3 is MPEG-1. The reserved
// 1 repeats the MPEG-1 row, matching the mpeg1 flags below, so frames with that version still get
// a size.
const int RATES[4][3] = {{11025, 12000, 8000}, {44100, 48000, 32000}, {22050, 24000, 16000}, {44100, 48000, 32000}};

std::atomic<int> s_errors;

unsigned CountError(unsigned severity, const wchar*) {
    if (severity == LOG_ERROR)
        ++s_errors;
    return 0;
}

// Same scale and ties-to-even rounding as the decoder's own samples. The clamp has to precede the
// cast, since converting a double outside the int16_t range is undefined.
int16_t PeerSample(float value) {
    const double scaled = std::nearbyint(double(value) * 32767.0);
    return int16_t(scaled > 32767 ? 32767 : scaled < -32768 ? -32768 : scaled);
}

// The private bits round the side information to full bytes: 17 (mono) or 32 for MPEG-1, 9 or 17
// for the others. WriteFrame divides the bit count by 8 and relies on this.
void WriteSide(BitWriter& bits, const TestFrame& f) {
    const bool mpeg1 = f.version == 3 || f.version == 1;
    const bool mono = f.mode == 3;
    bits.Put(uint32_t(f.mainDataBegin), mpeg1 ? 9 : 8);
    bits.Put(0, mpeg1 ? (mono ? 5 : 3) : (mono ? 1 : 2));
    if (mpeg1)
        for (int ch = 0; ch < f.Channels(); ++ch)
            for (int g = 0; g < 4; ++g)
                bits.Put(uint32_t(f.scfsi[ch][g]), 1);
    for (int gr = 0; gr < (mpeg1 ? 2 : 1); ++gr)
        for (int ch = 0; ch < f.Channels(); ++ch) {
            const Mp3SideChannel& s = f.side[gr][ch];
            bits.Put(uint32_t(s.part2_3_length), 12);
            bits.Put(uint32_t(s.big_values), 9);
            bits.Put(uint32_t(s.global_gain), 8);
            bits.Put(uint32_t(s.scalefac_compress), mpeg1 ? 4 : 9);
            bits.Put(uint32_t(s.window_switching_flag), 1);
            // Both branches write 22 bits, so the size does not depend on the block type.
            if (s.window_switching_flag) {
                bits.Put(uint32_t(s.block_type), 2);
                bits.Put(uint32_t(s.mixed_block_flag), 1);
                bits.Put(uint32_t(s.table_select[0]), 5);
                bits.Put(uint32_t(s.table_select[1]), 5);
                for (int w = 0; w < 3; ++w)
                    bits.Put(uint32_t(s.subblock_gain[w]), 3);
            } else {
                for (int r = 0; r < 3; ++r)
                    bits.Put(uint32_t(s.table_select[r]), 5);
                bits.Put(uint32_t(s.region0_count), 4);
                bits.Put(uint32_t(s.region1_count), 3);
            }
            if (mpeg1)
                bits.Put(uint32_t(s.preflag), 1);
            bits.Put(uint32_t(s.scalefac_scale), 1);
            bits.Put(uint32_t(s.count1table_select), 1);
        }
}

// The encoded fixtures of one test process, removed when it ends.
std::string ScratchFolder() {
    // Why a plain array: the exit handler runs after the destructors of statics made before it.
    static char s_folder[] = "/tmp/mp3test.XXXXXX";
    static const bool s_made = [] {
        // mkdtemp writes the final name over the X's, so the array must be writable; the static
        // initialiser makes this happen once.
        if (!mkdtemp(s_folder))
            std::abort();
        std::atexit([] { std::filesystem::remove_all(s_folder); });
        return true;
    }();
    (void)s_made;
    return s_folder;
}

} // namespace

// Highest bit first. Fresh bytes are zero, so just the ones are set: Put(5, 3) on an empty writer
// leaves 0xA0.
void BitWriter::Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
        if (m_bits % 8 == 0)
            m_data.push_back(0);
        if ((value >> i) & 1)
            m_data.back() |= uint8_t(0x80 >> (m_bits % 8));
        ++m_bits;
    }
}

// Writes the code word alone; linbits and signs are up to the caller. For the count1 tables 32 and
// 33, x is the quadruple and y is 0.
void BitWriter::PutCode(int table, int x, int y) {
    const Mp3HuffList list = Mp3HuffListOf(table);
    for (int i = 0; i < list.count; ++i)
        if (list.codes[i].x == x && list.codes[i].y == y) {
            Put(list.codes[i].code, list.codes[i].length);
            return;
        }
    std::abort(); // a test asked for a pair the table does not hold
}

// Pads with zeros or cuts to the size asked for; the writer itself is unchanged.
Bytes BitWriter::Take(int bytes) const {
    Bytes out = m_data;
    out.resize(size_t(bytes), 0);
    return out;
}

// The division truncates: MPEG-1 at 128 kbit/s and 44,100 Hz is 128000 * 144 / 44100 = 417 bytes,
// plus padding. bitrateIndex must be 0 to 14. The reserved sample rate index 3 is sized as index
// 0.
int TestFrameBytes(const TestFrame& f) {
    const bool mpeg1 = f.version == 3 || f.version == 1;
    const int bitrate = BITRATES[mpeg1][f.bitrateIndex] * 1000;
    const int rate = RATES[f.version][f.sampleRateIndex < 3 ? f.sampleRateIndex : 0];
    return bitrate * (mpeg1 ? 144 : 72) / rate + f.padding;
}

Bytes WriteFrame(const TestFrame& f) {
    BitWriter bits;
    bits.Put(0x7FF, 11);
    bits.Put(uint32_t(f.version), 2);
    bits.Put(uint32_t(f.layer), 2);
    bits.Put(uint32_t(f.protection), 1);
    bits.Put(uint32_t(f.bitrateIndex), 4);
    bits.Put(uint32_t(f.sampleRateIndex), 2);
    bits.Put(uint32_t(f.padding), 1);
    bits.Put(0, 1);
    bits.Put(uint32_t(f.mode), 2);
    bits.Put(uint32_t(f.modeExtension), 2);
    bits.Put(0, 4);
    if (!f.protection)
        bits.Put(0xBEEF, 16); // never checked
    WriteSide(bits, f);
    const int headerBytes = bits.Bits() / 8;
    Bytes out = bits.Take(headerBytes);
    // Bitrate index 0 (free format) has no computable size, so such a frame ends after its side
    // information.
    const int frameBytes = f.bitrateIndex ? TestFrameBytes(f) : headerBytes;
    const Bytes main = f.main.Take(frameBytes - headerBytes > 0 ? frameBytes - headerBytes : 0);
    out.insert(out.end(), main.begin(), main.end());
    return out;
}

Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TestFrame SilentFrame(int version, int sampleRateIndex, int mode) {
    TestFrame f;
    f.version = version;
    f.sampleRateIndex = sampleRateIndex;
    f.mode = mode;
    f.bitrateIndex = version == 3 ? 9 : 8;
    return f;
}

Decoded DecodeAll(const Bytes& data) {
    Mp3Start();
    Decoded out;
    auto mp = std::make_unique<Mp3Decoder>();
    SndWaveFormat format{};
    if (!Mp3Open(mp.get(), data.data(), int(data.size()), &format))
        return out;
    out.channels = format.channels;
    out.rate = int(format.samplesPerSec);
    uint8_t buffer[MP3_MAX_FRAME_PCM_BYTES];
    // Bounds the loop should the decoder keep reporting frames without end.
    for (int guard = 0; guard < 1000000; ++guard) {
        uint8_t* dst = buffer;
        int room = sizeof(buffer);
        const int result = Mp3Decode(mp.get(), &dst, &room);
        if (result <= 0)
            break;
        ++out.frames;
        for (int gr = 0; gr < mp->granules; ++gr)
            for (int ch = 0; ch < mp->channels; ++ch)
                out.shortGranules += mp->side[gr][ch].window_switching_flag && mp->side[gr][ch].block_type == 2;
        // Mp3Decode moves dst forward, so its distance from buffer is the number of bytes written,
        // two per sample.
        const auto* samples = reinterpret_cast<const int16_t*>(buffer);
        out.pcm.insert(out.pcm.end(), samples, samples + (dst - buffer) / 2);
    }
    return out;
}

Decoded PeerDecodeAll(const Bytes& data) {
    Decoded out;
    mpg123_init();
    int error = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &error);
    if (!mh)
        return out;
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_QUIET, 0);
    // Gapless mode could trim the encoder's delay and padding, and the sample counts would no
    // longer match DecodeAll.
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    mpg123_open_feed(mh);
    mpg123_feed(mh, data.data(), data.size());
    for (;;) {
        off_t num;
        unsigned char* audio;
        size_t bytes;
        const int r = mpg123_decode_frame(mh, &num, &audio, &bytes);
        // Reported ahead of the audio in a new format, so no frame is counted here.
        if (r == MPG123_NEW_FORMAT) {
            long rate;
            int channels, encoding;
            mpg123_getformat(mh, &rate, &channels, &encoding);
            out.rate = int(rate);
            out.channels = channels;
            continue;
        }
        // The stream was fed whole, so its end shows as a request for more data, which leaves the
        // loop just as an error does.
        if (r != MPG123_OK)
            break;
        ++out.frames;
        const auto* values = reinterpret_cast<const float*>(audio);
        for (size_t i = 0; i < bytes / sizeof(float); ++i)
            out.pcm.push_back(PeerSample(values[i]));
    }
    mpg123_delete(mh);
    return out;
}

Bytes MakeFixture(const std::string& name, const std::string& soundArgs, const std::string& encoderArgs) {
    const std::string wav = ScratchFolder() + "/" + name + ".wav";
    const std::string mp3 = ScratchFolder() + "/" + name + ".mp3";
    // Cached by name alone: two fixtures with one name and different arguments would share the
    // first one's file. Opened at the end so that tellg gives the size.
    std::ifstream cached(mp3, std::ios::binary | std::ios::ate);
    if (!cached) {
        const std::string command = "sox -n " + wav + " " + soundArgs + " >/dev/null 2>&1 && lame --quiet -t " +
                                    encoderArgs + " " + wav + " " + mp3 + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            return {};
        // A successful open also clears the failure left by the first attempt.
        cached.open(mp3, std::ios::binary | std::ios::ate);
    }
    // Why one read: a byte-wise stream iterator over a minute of music is slow under the sanitizers.
    Bytes data(cached ? size_t(cached.tellg()) : 0);
    cached.seekg(0);
    cached.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size()));
    data.resize(size_t(cached.gcount()));
    return data;
}

ErrorLog::ErrorLog() {
    s_errors = 0;
    LogAddHandler(CountError);
}

ErrorLog::~ErrorLog() {
    LogRemoveHandler(CountError);
}

int ErrorLog::Count() const {
    return s_errors;
}
