// A sound's codec reads over a test codec of generated PCM with scriptable short reads, early ends and
// failures: readPcm (decoded, and raw from the file for data kept compressed), loading a sample (split ones
// too) and zero-filling it, and seeking.
#include "Smx/src/SmxCodec.h"
#include "Smx/src/SmxFile.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxMetadata.h"
#include "Smx/src/SmxSampleSoftware.h"
#include "Smx/src/SmxSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

using namespace Smx;

namespace {

// 16-bit mono PCM whose sample k is k × 3, with the script of how the codec answers.
struct Generated {
    // 20,000 samples are 40,000 bytes, more than two of the 16,384-byte blocks in which readPcm
    // asks the codec, so a full read takes several calls.
    unsigned samples = 20000;
    unsigned position = 0; // bytes
    unsigned maxPerRead = ~0u;
    unsigned endAt = ~0u;   // bytes after which the data ends
    // The default of -1 matches no call, since calls counts up from 0.
    int failOnCall = -1;    // this call (0-based) fails with RESULT_FILE_FAILED
    bool silentEnd = false; // the end gives 0 bytes with RESULT_OK
    int calls = 0;
    unsigned largestAsk = 0;
    // ORed together over the calls, so a flag seen once stays until a test clears it.
    unsigned flagsSeen = 0;
    // Left null where a test has no interest in the flags; GeneratedRead then skips looking at
    // them.
    SoundI* sound = nullptr;
};

// Every byte is worked out from its absolute position in the stream, so the data comes out the
// same however the reads are cut up, even when one ends in the middle of a sample.
Result GeneratedRead(CodecState* state, void* buffer, unsigned bytes, unsigned* got) {
    Generated& g = *static_cast<Generated*>(state->pluginData);
    if (g.sound) g.flagsSeen |= g.sound->soundFlags;
    g.largestAsk = std::max(g.largestAsk, bytes);
    // The call is counted even when it fails, and a failing call leaves both the position and *got
    // untouched.
    if (g.calls++ == g.failOnCall) return RESULT_FILE_FAILED;
    const unsigned end = std::min(g.samples * 2, g.endAt);
    // The inner min keeps the unsigned subtraction from wrapping when the position lies past the
    // end: at position 40,000 with an end of 7,000 it gives 0 bytes left.
    unsigned n = std::min({bytes, g.maxPerRead, end - std::min(g.position, end)});
    for (unsigned i = 0; i < n; ++i) {
        const unsigned byte = g.position + i;
        // Little-endian: sample 100 is 300, or 0x012C, so byte 200 gives 0x2C and byte 201 gives
        // 0x01.
        const uint16_t sample = uint16_t(byte / 2 * 3);
        static_cast<uint8_t*>(buffer)[i] = uint8_t(byte % 2 ? sample >> 8 : sample);
    }
    g.position += n;
    *got = n;
    // A read cut by maxPerRead before the end is short but still RESULT_OK, so the caller has to
    // ask again. A read that stops exactly at the end is not short and gives RESULT_OK too; the
    // end is reported by the next one.
    return n < bytes && g.position >= end && !g.silentEnd ? RESULT_END_OF_DATA : RESULT_OK;
}

// A position past the end is cut to the end and still succeeds, so the caller learns where it
// landed from GeneratedGetPosition.
Result GeneratedSetPosition(CodecState* state, int, unsigned position, unsigned) {
    Generated& g = *static_cast<Generated*>(state->pluginData);
    g.position = std::min(position, g.samples) * 2;
    return RESULT_OK;
}

Result GeneratedGetPosition(CodecState* state, unsigned* position, unsigned) {
    *position = static_cast<Generated*>(state->pluginData)->position / 2;
    return RESULT_OK;
}

// The callbacks are plain functions without a pointer to the test, so what they record is static
// and has to be cleared between tests and cases.
struct Callbacks {
    static inline unsigned readBytes = 0;
    static inline int seeks = 0;
    static inline unsigned seekPosition = 0;
    static int read(SoundI*, void*, unsigned bytes) {
        readBytes += bytes;
        return 0;
    }
    static int seek(SoundI*, int, unsigned position, unsigned unit) {
        ++seeks;
        // Any other unit stores ~0u, so a check of the position fails for a wrong unit as well.
        seekPosition = unit == UNIT_SAMPLES ? position : ~0u;
        return 0;
    }
};

// The codec points into the members here (wave, generated, fileStandIn). They outlive it because
// TearDown releases the sample, and the codec with it, before the fixture is destroyed.
struct SmxSoundReadFixture : testing::Test {
    SystemI system;
    Generated generated;
    WaveFormat wave = {};
    SampleSoftware* sample = nullptr;
    NullFile fileStandIn; // the codec needs a file; its reads are the test codec's

    void SetUp() override {
        WaveFormat d = {};
        d.format = SAMPLEFORMAT_INT16;
        d.channels = 1;
        d.lengthPcm = generated.samples;
        ASSERT_EQ(createSoftwareSample(&system, 0, &d, &sample), RESULT_OK);
        Codec* codec = memNew<Codec>(__FILE__, __LINE__, 0);
        codec->description.read = GeneratedRead;
        codec->description.setPosition = GeneratedSetPosition;
        codec->description.getPosition = GeneratedGetPosition;
        codec->description.getWaveFormat = Codec::defaultGetWaveFormat;
        wave.format = SAMPLEFORMAT_INT16;
        wave.channels = 1;
        wave.blockAlign = 2;
        // The codec keeps a pointer, so a test can change wave.blockAlign later and the next read
        // goes by it.
        codec->state.waveFormat = &wave;
        codec->state.pluginData = &generated;
        codec->state.file = &fileStandIn;
        sample->codec = codec;
        // Lets the codec look at the sound's flags while a read is under way, which can't be seen
        // from outside once readPcm has returned.
        generated.sound = sample;
        Callbacks::readBytes = 0;
        Callbacks::seeks = 0;
    }
    void TearDown() override { sample->release(true); }
    // The step through uint16_t gives the same wrap as the bytes of GeneratedRead: sample 10,923
    // is 32,769, which reads back as -32,767.
    static int16_t expected(unsigned k) { return int16_t(uint16_t(k * 3)); }
};

// Whatever the result, the bytes delivered before the stop must be reported, passed to the
// callback and counted in readPosition. With the second call failing, that is one block: 16,384
// bytes or 8,192 samples. The silent codec gives 5,000 bytes and then 0 with RESULT_OK, which
// readPcm has to turn into an end instead of asking forever.
TEST_F(SmxSoundReadFixture, ReadPcmCases) {
    struct Case {
        const char* what;
        unsigned maxPerRead, endAt;
        int failOnCall;
        bool silentEnd;
        unsigned length;
        Result result;
        unsigned read;
    } cases[] = {
        {"whole", ~0u, ~0u, -1, false, 40000, RESULT_OK, 40000},
        {"short reads add up", 1000, ~0u, -1, false, 40000, RESULT_OK, 40000},
        {"end of data", ~0u, 20000, -1, false, 40000, RESULT_END_OF_DATA, 20000},
        {"end of data after short reads", 3000, 7000, -1, false, 10000, RESULT_END_OF_DATA, 7000},
        {"a failing second block", ~0u, ~0u, 1, false, 40000, RESULT_FILE_FAILED, 16384},
        {"a codec falling silent", ~0u, 5000, -1, true, 40000, RESULT_END_OF_DATA, 5000},
    };
    for (const Case& c : cases) {
        // calls has to restart as well: the earlier cases have already counted past 1, so
        // failOnCall = 1 would not match any more.
        generated.position = generated.calls = 0;
        generated.maxPerRead = c.maxPerRead;
        generated.endAt = c.endAt;
        generated.failOnCall = c.failOnCall;
        generated.silentEnd = c.silentEnd;
        // Rewinding the codec by hand does not touch the sound's own position, so that is put back
        // separately.
        sample->readPosition = 0;
        Callbacks::readBytes = 0;
        sample->pcmReadCallback = Callbacks::read;
        // -1 marks untouched places. The generator would give it for sample 21,845, which is past
        // its 20,000, so it can't be mistaken for data.
        std::vector<int16_t> out(c.length / 2, -1);
        unsigned read = 0;
        EXPECT_EQ(sample->readPcm(out.data(), c.length, &read), c.result) << c.what;
        EXPECT_EQ(read, c.read) << c.what;
        EXPECT_EQ(Callbacks::readBytes, c.read) << c.what;
        EXPECT_EQ(sample->readPosition, c.read / 2) << c.what;
        for (unsigned k = 0; k < c.read / 2; ++k) ASSERT_EQ(out[k], expected(k)) << c.what << " " << k;
        if (c.read < c.length) {
            EXPECT_EQ(out[c.read / 2], -1) << c.what;
        }
        // The mark must be gone after a failed or shortened read too.
        EXPECT_FALSE(sample->soundFlags & SOUNDFLAG_READING);
    }
}

// Each fault is undone before the next is set up, so that every refusal has a single cause. A
// codec without a file and a sound without a codec give different results.
TEST_F(SmxSoundReadFixture, ReadPcmRefusals) {
    int16_t out[4];
    unsigned read = 0;
    EXPECT_EQ(sample->readPcm(nullptr, 8, &read), RESULT_BAD_ARGUMENT);
    sample->format = 11;
    EXPECT_EQ(sample->readPcm(out, 8, &read), RESULT_BAD_FORMAT);
    sample->format = SAMPLEFORMAT_INT16;
    File* file = sample->codec->state.file;
    sample->codec->state.file = nullptr;
    EXPECT_EQ(sample->readPcm(out, 8, &read), RESULT_NO_PLUGIN_CALLBACK);
    sample->codec->state.file = file;
    Sample bare;
    EXPECT_EQ(bare.readPcm(out, 8, &read), RESULT_NO_SUCH_PLUGIN);
}

// A file that carries tags, as a network file does.
struct TaggedFile : NullFile {
    Metadata tags;
    // Hands out a pointer to the file's own list, which stays part of the file.
    Result getTags(Metadata** out) override {
        *out = &tags;
        return RESULT_OK;
    }
};

TEST_F(SmxSoundReadFixture, ReadsGoThroughTheCodecWhichTakesTheFilesTags) {
    TaggedFile file;
    ASSERT_EQ(file.tags.addTag(TAGTYPE_ICECAST, "TITLE", "Rain", 4, TAGDATA_BINARY, true), RESULT_OK);
    sample->codec->state.file = &file;
    int count = -1;
    ASSERT_EQ(sample->getTagCount(&count, nullptr), RESULT_OK);
    // Attaching the file passes nothing on by itself: its tag shows up in the sound's count after
    // a read.
    EXPECT_EQ(count, 0);
    std::vector<int16_t> out(100);
    unsigned read = 0;
    ASSERT_EQ(sample->readPcm(out.data(), 200, &read), RESULT_OK);
    ASSERT_EQ(sample->getTagCount(&count, nullptr), RESULT_OK);
    EXPECT_EQ(count, 1);
    // The local file is destroyed before TearDown releases the sample, so the codec must not be
    // left pointing at it.
    sample->codec->state.file = &fileStandIn;
}

TEST_F(SmxSoundReadFixture, ACompressedSoundReadsTheFilesRawBytes) {
    std::vector<uint8_t> bytes(30000);
    // k * 7 alone would repeat every 256 bytes. Adding k / 256 shifts each run by one, so data
    // taken from a wrong offset doesn't match.
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = uint8_t(k * 7 + k / 256);
    MemoryFile file;
    ASSERT_EQ(file.open(bytes.data(), unsigned(bytes.size()), false, nullptr), RESULT_OK);
    sample->codec->state.file = &file;
    // The sample keeps its 16-bit mono format, so readPosition still counts two bytes as one
    // sample: 20,000 raw bytes move it by 10,000.
    sample->mode |= MODE_KEEP_COMPRESSED;
    sample->pcmReadCallback = Callbacks::read;
    struct Case {
        const char* what;
        unsigned from, length;
        Result result;
        unsigned read;
    } cases[] = {
        {"within the file", 0, 20000, RESULT_OK, 20000},
        {"from the middle", 1000, 5000, RESULT_OK, 5000},
        {"past the end", 0, 40000, RESULT_END_OF_DATA, 30000},
        {"from the end", 30000, 100, RESULT_END_OF_DATA, 0},
    };
    for (const Case& c : cases) {
        // A raw read starts where the file stands. readPosition, cleared below, counts what was
        // delivered and doesn't choose the place.
        ASSERT_EQ(file.seek(int(c.from), FILE_SEEK_START), RESULT_OK) << c.what;
        sample->readPosition = 0;
        Callbacks::readBytes = 0;
        std::vector<uint8_t> out(c.length, 0xEE);
        // Starts at a value no case expects, so the case that reads nothing proves that 0 is
        // really written.
        unsigned read = ~0u;
        EXPECT_EQ(sample->readPcm(out.data(), c.length, &read), c.result) << c.what;
        EXPECT_EQ(read, c.read) << c.what;
        EXPECT_EQ(Callbacks::readBytes, c.read) << c.what;
        EXPECT_EQ(sample->readPosition, c.read / 2) << c.what;
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + c.read, bytes.begin() + c.from)) << c.what;
        if (c.read < c.length) {
            EXPECT_EQ(out[c.read], 0xEE) << c.what;
        }
    }
    EXPECT_EQ(generated.calls, 0); // the decoder is never asked
    file.close();
    sample->codec->state.file = nullptr;
}

TEST(SmxSoundReadCompressed, LoadFromCodecCopiesTheFilesBytes) {
    // 64 samples of 4 bits take 32 bytes, which leaves 4 more in each block; 1,000 blocks make
    // 36,000 bytes for 64,000 samples.
    constexpr unsigned blocks = 1000, blockBytes = 36; // 4-bit blocks of 64 samples
    SystemI system;
    WaveFormat d = {};
    d.format = SAMPLEFORMAT_IMA4;
    d.channels = 1;
    d.lengthBytes = blocks * blockBytes;
    d.lengthPcm = blocks * 64;
    d.blockAlign = blockBytes;
    SampleSoftware* sample = nullptr;
    ASSERT_EQ(createSoftwareSample(&system, MODE_KEEP_COMPRESSED, &d, &sample), RESULT_OK);
    sample->mode |= MODE_KEEP_COMPRESSED;
    Codec* codec = memNew<Codec>(__FILE__, __LINE__, 0);
    codec->description.getWaveFormat = Codec::defaultGetWaveFormat; // no decoder: nothing is decoded
    codec->state.waveFormat = &d;
    sample->codec = codec;
    std::vector<uint8_t> bytes(d.lengthBytes);
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = uint8_t(k * 13 + k / 256);

    struct Case {
        const char* what;
        unsigned fileBytes;
        Result result;
        unsigned loaded;
    } cases[] = {
        {"the whole data", d.lengthBytes, RESULT_OK, d.lengthBytes},
        {"a file cut short", 20000, RESULT_END_OF_DATA, 20000},
    };
    for (const Case& c : cases) {
        // Clears what the case before loaded. The source byte at 20,000 is 238, so a single byte
        // too many would show against the 0 expected there.
        std::memset(sample->data, 0, d.lengthBytes);
        MemoryFile file;
        ASSERT_EQ(file.open(bytes.data(), c.fileBytes, false, nullptr), RESULT_OK);
        codec->state.file = &file;
        unsigned loaded = 0;
        EXPECT_EQ(sample->loadFromCodec(0, d.lengthBytes, &loaded), c.result) << c.what;
        EXPECT_EQ(loaded, c.loaded) << c.what; // in bytes, as the data is kept
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + c.loaded, sample->data)) << c.what;
        if (c.loaded < d.lengthBytes) {
            EXPECT_EQ(sample->data[c.loaded], 0) << c.what;
        }
        file.close();
        // The file lives for one pass of the loop, so the codec lets go of it before the next case
        // or the release.
        codec->state.file = nullptr;
    }
    sample->release(true);
}

// The parent holds no data of its own here: it has one mono software sample per channel, and
// loading must deal the codec's interleaved frames out to them.
TEST(SmxSoundReadSplit, LoadFromCodecFillsEachChannelOfASplitSample) {
    constexpr unsigned frames = 10000;
    SystemI system;
    ASSERT_EQ(system.initDSP(), RESULT_OK);
    Sample* parent = memNew<Sample>(__FILE__, __LINE__, 0);
    parent->system = &system;
    parent->format = SAMPLEFORMAT_INT16;
    parent->channels = 2;
    parent->lengthPcm = frames;
    parent->sampleCount = 2;
    WaveFormat mono = {};
    mono.format = SAMPLEFORMAT_INT16;
    mono.channels = 1;
    mono.lengthPcm = frames;
    SampleSoftware* channel[2] = {};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(createSoftwareSample(&system, 0, &mono, &channel[i]), RESULT_OK);
        // From here the channel samples belong to the parent, whose release at the end is their
        // only cleanup.
        parent->samples[i] = channel[i];
    }
    // The codec gives interleaved stereo: value k of its stream is k × 3.
    Generated generated;
    generated.samples = frames * 2;
    WaveFormat stereo = {};
    stereo.format = SAMPLEFORMAT_INT16;
    stereo.channels = 2;
    // One frame is two 16-bit values, so whole blocks never part the left value from the right.
    stereo.blockAlign = 4;
    NullFile fileStandIn; // the codec needs a file; its reads are the test codec's
    Codec* codec = memNew<Codec>(__FILE__, __LINE__, 0);
    codec->description.read = GeneratedRead;
    codec->description.getWaveFormat = Codec::defaultGetWaveFormat;
    codec->state.waveFormat = &stereo;
    codec->state.pluginData = &generated;
    codec->state.file = &fileStandIn;
    parent->codec = codec;

    struct Case {
        const char* what;
        unsigned endAt, maxPerRead;
        Result result;
        unsigned loaded;
    } cases[] = {
        {"whole", ~0u, ~0u, RESULT_OK, frames},
        {"in short reads", ~0u, 1000, RESULT_OK, frames},
        {"a short codec", 7000 * 4, 3000, RESULT_END_OF_DATA, 7000},
    };
    for (const Case& c : cases) {
        for (SampleSoftware* ch : channel) std::memset(ch->data, 0, frames * 2);
        // This codec has no position callbacks, so the test rewinds the stream itself.
        generated.position = 0;
        generated.endAt = c.endAt;
        generated.maxPerRead = c.maxPerRead;
        unsigned loaded = 0;
        EXPECT_EQ(parent->loadFromCodec(0, frames, &loaded), c.result) << c.what;
        EXPECT_EQ(loaded, c.loaded) << c.what;
        for (int i = 0; i < 2; ++i) {
            const int16_t* data = reinterpret_cast<const int16_t*>(channel[i]->data);
            // Frame f of channel i is value 2f + i of the stream: frame 10 of the second channel
            // is value 21, which is 63.
            for (unsigned f = 0; f < c.loaded; ++f)
                ASSERT_EQ(data[f], SmxSoundReadFixture::expected(2 * f + unsigned(i))) << c.what << " " << f;
            if (c.loaded < frames) {
                EXPECT_EQ(data[c.loaded], 0) << c.what;
            }
        }
        // The lock taken for a split load must be given back when the codec ends early as well.
        EXPECT_FALSE(parent->splitLocked) << c.what;
    }
    parent->release(true);
}

TEST_F(SmxSoundReadFixture, BlocksAreWholeUnitsOfTheBlockAlignment) {
    // 16,384 holds 2,730 whole units of 6 bytes, hence the 16,380 expected.
    wave.blockAlign = 6;
    std::vector<uint8_t> out(40000);
    unsigned read = 0;
    sample->readPcm(out.data(), 40000, &read);
    EXPECT_EQ(generated.largestAsk, 16380u);
    wave.blockAlign = 20000; // a unit larger than the block is read whole
    // The first read ran to the end of the stream, so without the rewind the second would find
    // nothing.
    generated.position = generated.largestAsk = 0;
    sample->readPcm(out.data(), 40000, &read);
    EXPECT_EQ(generated.largestAsk, 20000u);
}

TEST_F(SmxSoundReadFixture, AReadOffTheMainThreadIsMarkedAndHoldsTheStreamReadLock) {
    ASSERT_EQ(osCritCreate(&system.streamReadLock, false), RESULT_OK);
    // Makes this thread the main one, so the read below counts as on it and the one in the new
    // thread as off it.
    osThreadId(&system.mainThreadId);
    std::vector<int16_t> out(100);
    unsigned read = 0;
    sample->readPcm(out.data(), 200, &read);
    EXPECT_EQ(generated.flagsSeen & (SOUNDFLAG_READING | SOUNDFLAG_READ_OFF_MAIN),
              unsigned(SOUNDFLAG_READING));
    // flagsSeen still holds what the first read left, so the new bit alone is checked afterwards.
    // The join comes first, so the codec has finished writing it.
    std::thread reader([&] { sample->readPcm(out.data(), 200, &read); });
    reader.join();
    EXPECT_EQ(generated.flagsSeen & SOUNDFLAG_READ_OFF_MAIN, unsigned(SOUNDFLAG_READ_OFF_MAIN));
    EXPECT_EQ(sample->soundFlags & SOUNDFLAG_READING, 0u);
    // The lock was given back: this thread can take it.
    osCritEnter(system.streamReadLock);
    osCritLeave(system.streamReadLock);
    osCritFree(system.streamReadLock);
    // Cleared so that nothing later takes a lock that has been freed.
    system.streamReadLock = nullptr;
}

TEST_F(SmxSoundReadFixture, LoadFromCodecFillsTheSampleAndStopsWithAShortCodec) {
    unsigned loaded = 0;
    EXPECT_EQ(sample->loadFromCodec(0, generated.samples, &loaded), RESULT_OK);
    EXPECT_EQ(loaded, generated.samples);
    const int16_t* data = reinterpret_cast<int16_t*>(sample->data);
    for (unsigned k = 0; k < generated.samples; ++k) ASSERT_EQ(data[k], expected(k)) << k;

    // Without this the samples of the first load would still be there and hide where the second
    // one stopped.
    sample->zeroFill(0, generated.samples);
    generated.position = 0;
    generated.endAt = 9000 * 2;
    // An odd size makes reads end between the two bytes of a sample, and the halves must still
    // join up.
    generated.maxPerRead = 777;
    EXPECT_EQ(sample->loadFromCodec(0, generated.samples, &loaded), RESULT_END_OF_DATA);
    EXPECT_EQ(loaded, 9000u);
    EXPECT_EQ(data[8999], expected(8999));
    EXPECT_EQ(data[9000], 0);
}

TEST_F(SmxSoundReadFixture, ZeroFillClearsOnlyItsRange) {
    unsigned loaded = 0;
    sample->loadFromCodec(0, generated.samples, &loaded);
    // Start and length, not start and end: samples 100 to 17,099 are cleared, and the neighbours
    // on both sides keep their values.
    ASSERT_EQ(sample->zeroFill(100, 17000), RESULT_OK);
    const int16_t* data = reinterpret_cast<int16_t*>(sample->data);
    EXPECT_EQ(data[99], expected(99));
    EXPECT_EQ(data[100], 0);
    EXPECT_EQ(data[17099], 0);
    EXPECT_EQ(data[17100], expected(17100));
}

// readPosition takes the place the codec reports after the seek, while the callback is told the
// place that was asked for: 99,999 against 20,000.
TEST_F(SmxSoundReadFixture, SeekingTakesTheCodecsPosition) {
    sample->pcmSetPositionCallback = Callbacks::seek;
    EXPECT_EQ(sample->seekCodec(0, 500), RESULT_OK);
    EXPECT_EQ(sample->readPosition, 500u);
    EXPECT_EQ(generated.position, 1000u);
    EXPECT_EQ(sample->seekPcm(99999), RESULT_OK); // the codec stops at its end
    EXPECT_EQ(sample->readPosition, generated.samples);
    EXPECT_EQ(Callbacks::seeks, 2);
    EXPECT_EQ(Callbacks::seekPosition, 99999u);
    // Without a file the seek is refused, even though the codec still has its callbacks.
    sample->codec->state.file = nullptr;
    EXPECT_EQ(sample->seekCodec(0, 1), RESULT_SEEK_FAILED);
}

} // namespace
