// The WAV and raw codecs over WAV files the tests write: formats, the 8-bit sign flip, sampler loops, pad
// bytes, cue labels, seeking, refused formats, and hostile headers.
#include "Smx/src/SmxCodecWav.h"

#include "Smx/Tests/SmxWavBytes.h"
#include "Smx/src/SmxFile.h"
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxPluginFactory.h"
#include "Smx/src/SmxSound.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace Smx;
using namespace SmxTest;

namespace {

// The step of 3 shares no factor with 256, so the values repeat only every 256 bytes. Data read
// from an offset wrong by less than that can't match by accident.
Bytes Samples(size_t bytes) {
    Bytes b(bytes);
    for (size_t i = 0; i < bytes; ++i) b[i] = uint8_t(i * 3 + 1);
    return b;
}

// A sampler chunk with a 36-byte fixed part and one 24-byte loop record. The loop count is at byte
// 28, and the loop's start and end are at 44 and 48, all with the low byte first.
Bytes Sampler(uint32_t loops, uint32_t start, uint32_t end) {
    Bytes b(60, 0);
    for (int i = 0; i < 4; ++i) {
        b[28 + i] = uint8_t(loops >> (8 * i));
        b[44 + i] = uint8_t(start >> (8 * i));
        b[48 + i] = uint8_t(end >> (8 * i));
    }
    return b;
}

// Takes its argument by value, so the caller's bytes stay whole.
Bytes Cut(Bytes b, size_t bytes) {
    b.resize(bytes);
    return b;
}

// A global, because the log takes a plain function pointer that can't carry a fixture with it.
int s_wavErrors = 0;
void CountWavErrors(const char*) {
    ++s_wavErrors;
}

// Opens the WAV or raw codec over bytes in memory and counts the errors it logs. Unlike the codec,
// the bytes belong to the fixture and must stay in place while a codec is open.
struct WavFixture : testing::Test {
    PluginFactory factory;
    Codec* codec = nullptr;
    Bytes file;

    void SetUp() override {
        s_wavErrors = 0;
        logSetHandler(CountWavErrors);
    }
    // The codec is released while errors are still being counted, then the handler is removed so
    // that later tests don't report to this counter.
    void TearDown() override {
        if (codec) codec->release();
        logSetHandler(nullptr);
    }
    Result open(const CodecDescription* d, Bytes bytes, unsigned mode = 0, CreateSoundInfo* info = nullptr,
                const char* key = nullptr) {
        // The old codec goes before its bytes are replaced, since its memory file was opened on
        // them.
        if (codec) codec->release();
        codec = nullptr;
        file = std::move(bytes);
        EXPECT_EQ(factory.createCodec(d, &codec), RESULT_OK);
        MemoryFile* memory = memNew<MemoryFile>(__FILE__, __LINE__, 0);
        EXPECT_EQ(memory->open(file.data(), unsigned(file.size()), false, key), RESULT_OK);
        // The codec owns the memory file through fileOwner, so releasing the codec is all the
        // cleanup there is.
        codec->state.file = codec->fileOwner = memory;
        codec->state.fileSize = memory->length;
        // The mode is set on the codec as well as passed to its open, as opening by hand skips
        // whatever else would fill it in.
        codec->mode = mode;
        return codec->description.open(&codec->state, mode, info);
    }
    Result openWav(Bytes bytes) { return open(codecWavDescription(), std::move(bytes)); }
    // The first sub-sound's format. Use it only after an open that succeeded, and don't keep the
    // reference past the next open, which releases the codec.
    const WaveFormat& format() { return codec->state.waveFormat[0]; }
    // Valid only while the WAV codec is open; the raw codec's fields are not of this type.
    WavFields* wav() { return codecFields<WavFields>(&codec->state); }
    Bytes readAll(unsigned chunk = 4096) {
        Bytes out;
        std::vector<uint8_t> buffer(chunk);
        for (;;) {
            unsigned got = 0;
            Result r = codec->read(buffer.data(), chunk, &got);
            // The bytes are kept before the result is looked at, so a last short read that also
            // reports the end still counts.
            out.insert(out.end(), buffer.begin(), buffer.begin() + got);
            if (r != RESULT_OK || got == 0) break;
        }
        return out;
    }
};

} // namespace

TEST_F(WavFixture, Descriptions) {
    const CodecDescription* w = codecWavDescription();
    const CodecDescription* r = codecRawDescription();
    EXPECT_STREQ(w->name, "SMX Wav Codec");
    EXPECT_STREQ(r->name, "SMX Raw Codec");
    EXPECT_EQ(w->type, SOUNDKIND_WAV);
    EXPECT_EQ(r->type, SOUNDKIND_RAW);
    EXPECT_EQ(w->version, 0x00010100u);
    // Milliseconds are not offered, so the codec base turns them into samples first, as the
    // seeking test relies on.
    EXPECT_EQ(w->timeUnits, UNIT_SAMPLES | UNIT_FILE_BYTES);
    EXPECT_EQ(r->timeUnits, UNIT_SAMPLES | UNIT_FILE_BYTES);
    EXPECT_EQ(w->defaultAsStream, 0);
}

TEST_F(WavFixture, FormatsItReads) {
    struct Case {
        Bytes fmt;
        int format;
        int channels;
        // The data bytes divided by the bytes in a frame: 24-bit stereo is 6 bytes a frame, so
        // 4800 bytes make 800.
        unsigned lengthPcm; // of 4800 data bytes
        // 8-bit data has its sign flipped as it is read, so a sound can't point straight at the
        // file's bytes. The wider formats are used as they are stored.
        Result canPoint;
    } cases[] = {
        {Fmt(1, 1, 8000, 8), SAMPLEFORMAT_INT8, 1, 4800, RESULT_POINT_UNSUPPORTED},
        {Fmt(1, 2, 44100, 16), SAMPLEFORMAT_INT16, 2, 1200, RESULT_OK},
        {Fmt(1, 2, 48000, 24), SAMPLEFORMAT_INT24, 2, 800, RESULT_OK},
        {Fmt(1, 1, 48000, 32), SAMPLEFORMAT_INT32, 1, 1200, RESULT_OK},
        {Fmt(3, 2, 48000, 32), SAMPLEFORMAT_FLOAT32, 2, 600, RESULT_OK},
        {Fmt(0xFFFE, 6, 48000, 16, 1), SAMPLEFORMAT_INT16, 6, 400, RESULT_OK},
        {Fmt(0xFFFE, 6, 48000, 32, 3), SAMPLEFORMAT_FLOAT32, 6, 200, RESULT_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        ASSERT_EQ(openWav(Riff({Chunk("fmt ", c.fmt), Chunk("data", Samples(4800))})), RESULT_OK);
        EXPECT_EQ(format().format, c.format);
        EXPECT_EQ(format().channels, c.channels);
        EXPECT_EQ(format().lengthBytes, 4800u);
        EXPECT_EQ(format().lengthPcm, c.lengthPcm);
        // The RIFF header, the format chunk with its own header, and the data chunk's header. A
        // 16-byte format chunk puts the data at 44.
        EXPECT_EQ(codec->dataOffset, 12u + 8 + c.fmt.size() + 8);
        EXPECT_EQ(codec->description.canPoint(&codec->state), c.canPoint);
        if (c.channels == 6) {
            // The six lowest bits, one for each channel.
            EXPECT_EQ(format().channelMask, 0x3Fu);
        }
        if (c.format != SAMPLEFORMAT_INT8) {
            // Chunks of 1000 bytes don't divide 4800 evenly and cut through 6-byte frames, so this
            // also checks that reads join up and that the last one is short.
            EXPECT_EQ(readAll(1000), Samples(4800));
        }
    }
    EXPECT_EQ(s_wavErrors, 0);
}

TEST_F(WavFixture, FormatsItRefuses) {
    // Each row has one thing wrong. The rows with 0 channels and 0 bits pass a last argument of 2,
    // so that the block align isn't 0 as well.
    struct Case {
        const char* what;
        Bytes fmt;
    } cases[] = {
        {"MPEG layer 3", Fmt(0x55, 2, 44100, 16, 0, 1)},
        {"ADPCM (needs a converter)", Fmt(0x11, 1, 22050, 4, 0, 256)},
        {"12-bit PCM", Fmt(1, 1, 8000, 12)},
        {"16-bit float", Fmt(3, 1, 8000, 16)},
        {"extensible of another sub-format", Fmt(0xFFFE, 2, 48000, 16, 0x55)},
        {"0 channels", Fmt(1, 0, 8000, 16, 0, 2)},
        {"0 rate", Fmt(1, 1, 0, 16)},
        {"0 bits", Fmt(1, 1, 8000, 0, 0, 2)},
        {"0 block align", Fmt(1, 1, 8000, 16, 0, 0)},
    };
    for (const Case& c : cases) {
        // Reset for each case: a refused format must log exactly one error, neither none nor
        // several.
        s_wavErrors = 0;
        EXPECT_EQ(openWav(Riff({Chunk("fmt ", c.fmt), Chunk("data", Samples(100))})), RESULT_BAD_FORMAT)
            << c.what;
        EXPECT_EQ(s_wavErrors, 1) << c.what;
    }
    s_wavErrors = 0;
    EXPECT_EQ(openWav(Riff({Chunk("data", Samples(100))})), RESULT_BAD_FORMAT);        // no format
    EXPECT_EQ(openWav(Riff({Chunk("fmt ", Fmt(1, 1, 8000, 16))})), RESULT_BAD_FORMAT); // no data
    // One error for the missing format and one for the missing data. The two files below that
    // aren't WAV at all are checked for their result only.
    EXPECT_EQ(s_wavErrors, 2);
    EXPECT_EQ(openWav(Bytes{'R', 'I', 'F'}), RESULT_BAD_FORMAT);
    Bytes notWave = Riff({Chunk("data", Samples(10))});
    // Byte 8 is the first letter of "WAVE", after "RIFF" and the four size bytes.
    notWave[8] = 'X';
    EXPECT_EQ(openWav(notWave), RESULT_BAD_FORMAT);
}

TEST_F(WavFixture, EightBitDataIsSignFlipped) {
    // WAV stores 8-bit samples unsigned with silence at 0x80. Flipping the top bit gives signed
    // samples: 0x80 becomes 0x00, and 0xFF becomes 0x7F.
    Bytes data = {0x80, 0x00, 0xFF, 0x7F};
    ASSERT_EQ(openWav(Riff({Chunk("fmt ", Fmt(1, 1, 8000, 8)), Chunk("data", data)})), RESULT_OK);
    EXPECT_EQ(readAll(), (Bytes{0x00, 0x80, 0x7F, 0xFF}));
}

TEST_F(WavFixture, SamplerLoop) {
    // The data is 4800 bytes of 16-bit mono, so there are 2400 samples and the last is number
    // 2399.
    struct Case {
        Bytes sampler;
        unsigned loopStart, loopEnd, mode;
    } cases[] = {
        {Sampler(1, 100, 2000), 100, 2000, MODE_LOOP_FORWARD},
        {Sampler(0, 100, 2000), 0, 0, 0},                       // loop count 0: no loop
        {Sampler(1, 100, 90000), 100, 2399, MODE_LOOP_FORWARD}, // end held to the last sample
        {Sampler(1, 5000, 90000), 0, 2399, MODE_LOOP_FORWARD},  // start past the data: from 0
        {Sampler(1, 300, 300), 0, 0, 0},                        // empty loop
        {Cut(Sampler(1, 100, 2000), 59), 0, 0, 0},              // short chunk
    };
    for (const Case& c : cases) {
        ASSERT_EQ(openWav(Riff({Chunk("fmt ", Fmt(1, 1, 8000, 16)), Chunk("smpl", c.sampler),
                                Chunk("data", Samples(4800))})),
                  RESULT_OK);
        EXPECT_EQ(format().loopStart, c.loopStart);
        EXPECT_EQ(format().loopEnd, c.loopEnd);
        EXPECT_EQ(format().mode, c.mode);
    }
}

TEST_F(WavFixture, OddChunkIsFollowedByAPadByte) {
    ASSERT_EQ(openWav(Riff({Chunk("junk", Samples(3)), Chunk("fmt ", Fmt(1, 1, 8000, 16)),
                            Chunk("odd ", Samples(5)), Chunk("data", Samples(6))})),
              RESULT_OK);
    // The pad byte is not part of a chunk's own size. "junk" takes 8 + 3 + 1 bytes and "odd "
    // takes 8 + 5 + 1, which puts the data at 70. Without the pads, the walk would read the next
    // id one byte early.
    EXPECT_EQ(codec->dataOffset, 12u + 12 + 24 + 14 + 8);
    EXPECT_EQ(readAll(), Samples(6));
}

TEST_F(WavFixture, CueLabelsNameTheMarkers) {
    Bytes cue;
    // The chunk starts with the number of cue points, then has 24 bytes for each, the last four of
    // which are the sample offset: 1000 for id 1 and 2000 for id 2.
    Add32(cue, 2);
    for (uint32_t id : {1u, 2u}) {
        Add32(cue, id);
        Add32(cue, 0);
        cue.insert(cue.end(), {'d', 'a', 't', 'a'});
        Add32(cue, 0);
        Add32(cue, 0);
        Add32(cue, id * 1000);
    }
    // The short label holds 2 bytes, too few for the 4-byte cue id that a label begins with. It
    // comes first in the list, so the two good labels are found only if the walk goes on past it.
    Bytes labelA, labelB, labelShort = {1, 0};
    Add32(labelA, 1);
    labelA.insert(labelA.end(), {'A', 0});
    Add32(labelB, 2);
    labelB.insert(labelB.end(), {'B', 0});
    Bytes list = {'a', 'd', 't', 'l'};
    for (const Bytes& c : {Chunk("labl", labelShort), Chunk("labl", labelA), Chunk("labl", labelB)})
        list.insert(list.end(), c.begin(), c.end());
    // The cue points come before the list, so the markers exist by the time the labels look them
    // up by id.
    ASSERT_EQ(openWav(Riff({Chunk("fmt ", Fmt(1, 1, 8000, 16)), Chunk("cue ", cue), Chunk("LIST", list),
                            Chunk("data", Samples(4000))})),
              RESULT_OK);
    ASSERT_EQ(wav()->markerCount, 2u);
    EXPECT_EQ(wav()->markers[0].sampleOffset, 1000u);
    EXPECT_STREQ(wav()->markers[0].name, "A");
    EXPECT_EQ(wav()->markers[1].sampleOffset, 2000u);
    EXPECT_STREQ(wav()->markers[1].name, "B");
    // Making the sound hands them over as its markers, in order, and the codec keeps none.
    SoundI sound;
    // Matches the file's rate.
    sound.defaultFrequency = 8000.0f;
    EXPECT_EQ(codec->description.soundCreate(&codec->state, 0, &sound), RESULT_OK);
    EXPECT_EQ(wav()->markerCount, 0u);
    const struct {
        const char* name;
        unsigned position;
    } expected[] = {{"A", 1000}, {"B", 2000}};
    int count = 0;
    ASSERT_EQ(sound.getMarkerCount(&count), RESULT_OK);
    ASSERT_EQ(count, 2);
    for (int i = 0; i < 2; ++i) {
        SoundMarker* m = nullptr;
        ASSERT_EQ(sound.getMarker(i, &m), RESULT_OK);
        char name[8] = {};
        unsigned position = 0;
        // Asked for in samples, so the position should come back just as the cue chunk gave it.
        ASSERT_EQ(sound.getMarkerInfo(m, name, sizeof(name), &position, UNIT_SAMPLES), RESULT_OK);
        EXPECT_STREQ(name, expected[i].name) << i;
        EXPECT_EQ(position, expected[i].position) << i;
    }
    EXPECT_EQ(sound.release(false), RESULT_OK);
}

// Headers from hostile files: refused, or a sound of what the file really holds; never a read outside it.
TEST_F(WavFixture, HostileHeaders) {
    Bytes hugeCue;
    // The chunk claims 4,294,967,295 records but has room for two: its 52 bytes less the 4-byte
    // count are 48, or 2 * 24.
    Add32(hugeCue, 0xFFFFFFFF);
    hugeCue.resize(4 + 24 * 2, 0);
    // The third argument of Chunk is the size written in the header. It says 256 MB, with 400
    // bytes behind it.
    Bytes truncatedData =
        Riff({Chunk("fmt ", Fmt(1, 2, 44100, 16)), Chunk("data", Samples(400), 0x10000000)});
    // This size is picked for 32-bit sums. The chunk's data starts at 44, and 44 + 0xFFFFFFF0
    // wraps to 28, which would send the walk back to bytes it has already passed.
    Bytes hugeChunk = Riff({Chunk("fmt ", Fmt(1, 2, 44100, 16)), Chunk("big ", Samples(16), 0xFFFFFFF0),
                            Chunk("data", Samples(400))});
    Bytes hugeRiff = Riff({Chunk("fmt ", Fmt(1, 2, 44100, 16)), Chunk("data", Samples(400))}, 0xFFFFFFF0);

    ASSERT_EQ(openWav(Riff(
                  {Chunk("fmt ", Fmt(1, 1, 8000, 16)), Chunk("cue ", hugeCue), Chunk("data", Samples(40))})),
              RESULT_OK);
    EXPECT_EQ(wav()->markerCount, 2u); // cut to the records the chunk holds
    EXPECT_EQ(s_wavErrors, 1);

    s_wavErrors = 0;
    ASSERT_EQ(openWav(truncatedData), RESULT_OK);
    EXPECT_EQ(format().lengthBytes, 400u); // cut to what the file holds
    // 400 bytes at 4 bytes a frame. The sample count has to follow the cut length and not the one
    // in the header.
    EXPECT_EQ(format().lengthPcm, 100u);
    EXPECT_EQ(readAll(), Samples(400));
    EXPECT_EQ(s_wavErrors, 1);

    s_wavErrors = 0;
    EXPECT_EQ(openWav(hugeChunk), RESULT_BAD_FORMAT); // the walk stops at a chunk passing its limit
    EXPECT_EQ(s_wavErrors, 2);                        // the chunk, then the missing data

    s_wavErrors = 0;
    ASSERT_EQ(openWav(hugeRiff), RESULT_OK); // the RIFF size is held to the file
    EXPECT_EQ(format().lengthBytes, 400u);
    EXPECT_EQ(s_wavErrors, 0);

    Bytes nested = {'a', 'd', 't', 'l'};
    // Each round wraps the list in another, adding 12 bytes, so 200 rounds make 2,404 bytes of
    // lists within lists. A reader that calls itself for each level must bound the depth, and the
    // sound must still open.
    for (int i = 0; i < 200; ++i) {
        Bytes inner = Chunk("LIST", nested);
        nested = {'a', 'd', 't', 'l'};
        nested.insert(nested.end(), inner.begin(), inner.end());
    }
    ASSERT_EQ(
        openWav(Riff({Chunk("fmt ", Fmt(1, 1, 8000, 16)), Chunk("LIST", nested), Chunk("data", Samples(8))})),
        RESULT_OK);
}

TEST_F(WavFixture, SeekingInSamplesAndFileBytes) {
    const Bytes data = Samples(4000);
    ASSERT_EQ(openWav(Riff({Chunk("fmt ", Fmt(1, 2, 44100, 16)), Chunk("data", data)})), RESULT_OK);
    struct Case {
        unsigned position;
        unsigned unit;
        unsigned byte;
    } cases[] = {{0, UNIT_SAMPLES, 0},
                 {10, UNIT_SAMPLES, 40},
                 {999, UNIT_SAMPLES, 3996},
                 {6, UNIT_FILE_BYTES, 6},
                 {250, UNIT_MILLISECONDS, 0}};
    for (const Case& c : cases) {
        Result r = codec->setPosition(0, c.position, c.unit);
        // There are only 1000 samples, so nothing can be read back and the checks below don't
        // apply.
        if (c.unit == UNIT_MILLISECONDS) { // 250 ms at 44100 Hz is sample 11025, past the data
            EXPECT_EQ(r, RESULT_OK);
            continue;
        }
        ASSERT_EQ(r, RESULT_OK) << c.position;
        uint8_t b[4];
        unsigned got = 0;
        codec->read(b, 4, &got);
        ASSERT_EQ(got, 4u);
        EXPECT_EQ(0, memcmp(b, data.data() + c.byte, 4)) << c.position;
        unsigned at = 0;
        EXPECT_EQ(codec->getPosition(&at, UNIT_FILE_BYTES), RESULT_OK);
        // The position counts the 4 bytes just read. After sample 999 it is 4000, the end of the
        // data.
        EXPECT_EQ(at, c.byte + 4);
    }
}

TEST_F(WavFixture, RawCodecDescribesHeaderlessData) {
    // The data has no header, so channels, rate and format all have to come from the caller.
    CreateSoundInfo info = {};
    info.size = sizeof(info);
    info.channels = 2;
    info.frequency = 22050;
    info.format = SAMPLEFORMAT_INT16;
    const Bytes data = Samples(1000);
    ASSERT_EQ(open(codecRawDescription(), data, 0, &info), RESULT_OK);
    EXPECT_EQ(format().lengthBytes, 1000u);
    // 16-bit stereo is 4 bytes a frame, so 1000 bytes are 250 frames, and sample 101 below is at
    // byte 404.
    EXPECT_EQ(format().lengthPcm, 250u);
    EXPECT_EQ(format().blockAlign, 4u);
    EXPECT_EQ(codec->description.canPoint(&codec->state), RESULT_OK);
    ASSERT_EQ(codec->setPosition(0, 101, UNIT_SAMPLES), RESULT_OK);
    uint8_t b[4];
    unsigned got = 0;
    ASSERT_EQ(codec->read(b, 4, &got), RESULT_OK);
    EXPECT_EQ(0, memcmp(b, data.data() + 404, 4));

    // The first row has the format that worked above and is refused for its mode alone. The others
    // keep mode 0 and have one bad field each.
    struct Case {
        unsigned mode;
        int format;
        int channels;
    } refused[] = {{MODE_SOFTWARE_MIX | MODE_KEEP_COMPRESSED, SAMPLEFORMAT_INT16, 2},
                   {0, SAMPLEFORMAT_NONE, 2},
                   {0, SAMPLEFORMAT_IMA4, 2},
                   {0, SAMPLEFORMAT_INT16, 0}};
    for (const Case& c : refused) {
        info.format = c.format;
        info.channels = c.channels;
        EXPECT_EQ(open(codecRawDescription(), data, c.mode, &info), RESULT_BAD_FORMAT) << c.format;
    }
    // Without the caller's description there is nothing to say what the bytes are.
    EXPECT_EQ(open(codecRawDescription(), data, 0, nullptr), RESULT_BAD_FORMAT);
}

TEST_F(WavFixture, KeyedRawDataReadsPlain) {
    CreateSoundInfo info = {};
    info.size = sizeof(info);
    info.channels = 1;
    info.frequency = 8000;
    info.format = SAMPLEFORMAT_INT16;
    const Bytes plain = Samples(64);
    // Stored data is made by reversing the bits of each byte and then mixing in a key byte with
    // XOR. Plain 0x01 becomes 0x80 before the key goes in. Reading has to undo the two steps in
    // the opposite order.
    Bytes stored(plain.size());
    const char key[] = "key";
    for (size_t i = 0; i < plain.size(); ++i) {
        uint8_t r = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (plain[i] & (1 << bit)) r |= uint8_t(0x80 >> bit);
        // The index runs over the three letters only, so the array's terminator is never used as a
        // key byte.
        stored[i] = uint8_t(r ^ key[i % 3]);
    }
    ASSERT_EQ(open(codecRawDescription(), stored, 0, &info, key), RESULT_OK);
    // Reads of 10 bytes don't line up with the 3-byte key, so each one has to go on from the key
    // byte where its file position falls and not from the first.
    EXPECT_EQ(readAll(10), plain); // 16-bit elements, every byte descrambled
}
