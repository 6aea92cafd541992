// The codec base and tag lists: unique tags, changed-tag reads, text terminators, merges, the read-ahead of a
// block-decoding codec, unit conversion for seeking, and the user reader codec.
#include "Smx/src/SmxCodec.h"

#include "Smx/src/SmxFile.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxMetadata.h"
#include "Smx/src/SmxPluginFactory.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace Smx;

namespace {

// Reads up to the first zero byte, so it suits only tags whose data ends in a terminator, not
// binary ones.
std::string Text(const TagRecord& tag) {
    return std::string((const char*)tag.data);
}

} // namespace

TEST(SmxMetadata, UniqueTagKeepsOneTagWithTheLatestData) {
    Metadata tags;
    // The lengths passed in these tests count the characters alone. The list adds the terminator
    // itself.
    ASSERT_EQ(tags.addTag(TAGTYPE_SHOUTCAST, "TITLE", "first song", 10, TAGDATA_STRING, true), RESULT_OK);
    TagRecord tag;
    // Index -1 asks for the next changed tag, and reading a tag clears its mark. Without this
    // read, the count of 1 changed tag below could not be told from the mark left by the first
    // add.
    ASSERT_EQ(tags.getTag("TITLE", -1, &tag), RESULT_OK); // clears its mark
    ASSERT_EQ(tags.addTag(TAGTYPE_SHOUTCAST, "TITLE", "two", 3, TAGDATA_STRING, true), RESULT_OK);
    int count = 0, changed = 0;
    tags.getNumTags(&count, &changed);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(changed, 1);
    ASSERT_EQ(tags.getTag("TITLE", 0, &tag), RESULT_OK);
    // The shorter text replaced the longer one and still ends at its terminator.
    EXPECT_EQ(Text(tag), "two");
    // Three characters and the added terminator. A length left over from "first song" would be 11.
    EXPECT_EQ(tag.dataLength, 4u);
    EXPECT_TRUE(tag.updated);
    // Another tag type or a non-unique add makes a new tag.
    tags.addTag(TAGTYPE_ID3V2, "TITLE", "x", 1, TAGDATA_STRING, true);
    // Not unique, so it is added beside the first tag of the same type and name. With the ID3v2
    // tag above, the list grows from 1 to 3.
    tags.addTag(TAGTYPE_SHOUTCAST, "TITLE", "y", 1, TAGDATA_STRING, false);
    tags.getNumTags(&count, nullptr);
    EXPECT_EQ(count, 3);
}

TEST(SmxMetadata, ChangedTagsAreReadOnceEach) {
    Metadata tags;
    tags.addTag(TAGTYPE_ID3V1, "A", "1", 1, TAGDATA_BINARY, false);
    tags.addTag(TAGTYPE_ID3V1, "B", "2", 1, TAGDATA_BINARY, false);
    TagRecord tag;
    // With no name and index -1, each call returns the next tag still marked as changed and clears
    // its mark. The third call finds nothing, although both tags are still in the list.
    ASSERT_EQ(tags.getTag(nullptr, -1, &tag), RESULT_OK);
    EXPECT_STREQ(tag.name, "A");
    ASSERT_EQ(tags.getTag(nullptr, -1, &tag), RESULT_OK);
    EXPECT_STREQ(tag.name, "B");
    EXPECT_EQ(tags.getTag(nullptr, -1, &tag), RESULT_NO_SUCH_TAG);
    EXPECT_EQ(tags.getTag("a", 0, &tag), RESULT_NO_SUCH_TAG); // names match exactly
    EXPECT_EQ(tags.getTag(nullptr, 2, &tag), RESULT_NO_SUCH_TAG);
    // An index of 0 or more counts through the tags whether they are marked or not, so "B" is
    // found again, now with its mark cleared.
    ASSERT_EQ(tags.getTag(nullptr, 1, &tag), RESULT_OK);
    EXPECT_STREQ(tag.name, "B");
    EXPECT_FALSE(tag.updated);
}

TEST(SmxMetadata, TextBlocksGetTheirTerminators) {
    // Plain strings get one zero byte and both UTF-16 types two, as one of their characters takes
    // two bytes. UTF-8 and binary data keep the length they were passed.
    struct Case {
        int dataType;
        unsigned length;
        unsigned dataLength;
    } cases[] = {
        {TAGDATA_STRING, 6, 7}, // 5 characters passed with their terminator: one more zero byte
        {TAGDATA_STRING_UTF16, 4, 6}, {TAGDATA_STRING_UTF16BE, 4, 6},
        {TAGDATA_STRING_UTF8, 4, 4},  {TAGDATA_BINARY, 4, 4},
    };
    for (const Case& c : cases) {
        Metadata tags;
        // At length 4 the source goes on with 'o', so the zeros checked at bytes 4 and 5 can only
        // have been added by the list, not copied from here.
        const char data[8] = "hello";
        ASSERT_EQ(tags.addTag(TAGTYPE_ID3V2, "T", data, c.length, c.dataType, false), RESULT_OK);
        TagRecord tag;
        ASSERT_EQ(tags.getTag("T", 0, &tag), RESULT_OK);
        EXPECT_EQ(tag.dataLength, c.dataLength) << c.dataType;
        // Checks only the added bytes, and so does nothing for UTF-8 and binary data.
        for (unsigned i = c.length; i < c.dataLength; ++i) EXPECT_EQ(((const char*)tag.data)[i], 0);
    }
}

TEST(SmxMetadata, MergeMovesTagsAndReplacesUniqueOnes) {
    Metadata mine, theirs;
    mine.addTag(TAGTYPE_SHOUTCAST, "StreamTitle", "old", 3, TAGDATA_STRING, true);
    theirs.addTag(TAGTYPE_ICECAST, "StreamTitle", "new title", 9, TAGDATA_STRING, true);
    theirs.addTag(TAGTYPE_ICECAST, "icy-name", "radio", 5, TAGDATA_STRING, false);
    // The unique "StreamTitle" replaces the one already here even though its tag type differs,
    // where addTag would have made a second tag. "icy-name" is new and simply moves over, which
    // makes 2 tags and leaves the other list empty.
    ASSERT_EQ(mine.merge(&theirs), RESULT_OK);
    int count = 0;
    theirs.getNumTags(&count, nullptr);
    EXPECT_EQ(count, 0);
    mine.getNumTags(&count, nullptr);
    EXPECT_EQ(count, 2);
    TagRecord tag;
    ASSERT_EQ(mine.getTag("StreamTitle", 0, &tag), RESULT_OK);
    EXPECT_EQ(Text(tag), "new title");
    EXPECT_EQ(tag.dataLength, 10u);
}

namespace {

// A codec that decodes blocks of 8 bytes counting up from its position; decodes counts its reads.
struct BlockFields {
    // The next byte value to give out. Nothing here sets next or decodes before they are used, so
    // the tests rely on a new codec's fields starting at zero.
    unsigned next;
    int decodes;
    // What the last set-position call was given, after the codec base had converted it.
    unsigned lastPosition;
    unsigned lastUnit;
    // Kept in the codec's own fields because state->waveFormat points at it for as long as the
    // codec lives.
    WaveFormat format;
};

// Two channels of 16 bits make 4 bytes a frame. The base needs that and the rate of 44100 to
// convert positions into samples.
Result BlockOpen(CodecState* state, unsigned, CreateSoundInfo*) {
    BlockFields* f = codecFields<BlockFields>(state);
    f->format.format = SAMPLEFORMAT_INT16;
    f->format.channels = 2;
    f->format.frequency = 44100;
    state->waveFormat = &f->format;
    return RESULT_OK;
}

// Gives at most one block of 8 bytes and still returns RESULT_OK, so a caller that wants more has
// to call again.
Result BlockRead(CodecState* state, void* buffer, unsigned bytes, unsigned* read) {
    BlockFields* f = codecFields<BlockFields>(state);
    ++f->decodes;
    const unsigned n = bytes < 8 ? bytes : 8;
    for (unsigned i = 0; i < n; ++i) ((uint8_t*)buffer)[i] = uint8_t(f->next++);
    *read = n;
    return RESULT_OK;
}

// Only records the call. It doesn't move next, so a read afterwards goes on counting from where it
// was.
Result BlockSetPosition(CodecState* state, int, unsigned position, unsigned unit) {
    BlockFields* f = codecFields<BlockFields>(state);
    f->lastPosition = position;
    f->lastUnit = unit;
    return RESULT_OK;
}

struct CodecFixture : testing::Test {
    PluginFactory factory;
    Codec* codec = nullptr;

    // An ASSERT in a helper leaves only the helper, which is why this returns nothing. A test goes
    // on after a failed make().
    void make(CodecDescription d) {
        ASSERT_EQ(factory.createCodec(&d, &codec), RESULT_OK);
        ASSERT_EQ(d.open(&codec->state, 0, nullptr), RESULT_OK);
    }
    void TearDown() override {
        if (codec) codec->release();
    }
    CodecDescription blockDescription() {
        CodecDescription d = {};
        d.name = "block test codec";
        // Samples are the only unit offered. The base has to convert other units to samples or
        // refuse them.
        d.timeUnits = UNIT_SAMPLES;
        d.open = BlockOpen;
        d.read = BlockRead;
        d.setPosition = BlockSetPosition;
        // The size must cover the BlockFields as well as the codec, since codecFields finds them
        // inside the same instance.
        d.size = codecInstanceSize<BlockFields>();
        return d;
    }
};

} // namespace

TEST_F(CodecFixture, ReadAheadDecodesOneBlockAndKeepsTheRest) {
    make(blockDescription());
    uint8_t ahead[8];
    // The read-ahead buffer is exactly one block long, so each refill takes one whole decode.
    codec->pcmBuffer = ahead;
    codec->pcmBufferSize = 8;
    uint8_t out[20] = {};
    unsigned got = 0;
    // One byte is asked for, but the codec decodes a whole block, 0 to 7. Byte 0 is handed out and
    // seven wait in the buffer.
    ASSERT_EQ(codec->read(out, 1, &got), RESULT_OK);
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(codecFields<BlockFields>(&codec->state)->decodes, 1);
    ASSERT_EQ(codec->read(out, 7, &got), RESULT_OK); // the rest of the block, no decode
    EXPECT_EQ(codecFields<BlockFields>(&codec->state)->decodes, 1);
    EXPECT_EQ(out[6], 7);
    // The buffer is empty now, so these 20 bytes need new blocks of at most 8 and run from 8 to
    // 27. Nothing is lost or repeated where the blocks meet.
    ASSERT_EQ(codec->read(out, 20, &got), RESULT_OK);
    EXPECT_EQ(got, 20u);
    EXPECT_EQ(out[0], 8);
    EXPECT_EQ(out[19], 27);
    // Cleared before the test returns: the array is gone by the time TearDown releases the codec.
    codec->pcmBuffer = nullptr; // the test's own memory
    codec->pcmBufferSize = 0;
}

TEST_F(CodecFixture, SetPositionConvertsToTheCodecsUnit) {
    make(blockDescription());
    BlockFields* f = codecFields<BlockFields>(&codec->state);
    struct Case {
        unsigned position;
        unsigned unit;
        Result result;
        unsigned samples;
    } cases[] = {
        {1000, UNIT_MILLISECONDS, RESULT_OK, 44100},
        {400, UNIT_PCM_BYTES, RESULT_OK, 100}, // 4 bytes a frame
        {77, UNIT_SAMPLES, RESULT_OK, 77},
        {5, UNIT_FILE_BYTES, RESULT_BAD_FORMAT, 0},
    };
    for (const Case& c : cases) {
        // Reset for each case, so that the refused unit shows 0, which means the codec's callback
        // was not called.
        f->lastPosition = 0;
        // One second is 44100 samples at this rate, and 400 bytes are 100 frames. Sub-sound -1 is
        // accepted here just as 0 is below.
        EXPECT_EQ(codec->setPosition(-1, c.position, c.unit), c.result) << c.unit;
        EXPECT_EQ(f->lastPosition, c.samples) << c.unit;
    }
    codec->pcmBufferPos = 3;
    ASSERT_EQ(codec->setPosition(0, 0, UNIT_SAMPLES), RESULT_OK);
    EXPECT_EQ(codec->pcmBufferPos, 0u);                                     // the read-ahead is dropped
    EXPECT_EQ(codec->setPosition(1, 0, UNIT_SAMPLES), RESULT_BAD_ARGUMENT); // no sub-sound 1
    unsigned length = 0;
    // The block codec's description sets no callback for length or position, and the base says so
    // instead of making up a value.
    EXPECT_EQ(codec->getLength(&length, UNIT_SAMPLES), RESULT_NO_PLUGIN_CALLBACK);
    EXPECT_EQ(codec->getPosition(&length, UNIT_SAMPLES), RESULT_NO_PLUGIN_CALLBACK);
}

TEST_F(CodecFixture, UserReaderDescribesTheCallersSound) {
    const CodecDescription* user = codecUserDescription();
    EXPECT_STREQ(user->name, "SMX User Reader Codec");
    EXPECT_EQ(user->type, SOUNDKIND_USER);
    ASSERT_EQ(factory.createCodec(user, &codec), RESULT_OK);
    NullFile* file = memNew<NullFile>(__FILE__, __LINE__, 0);
    ASSERT_EQ(file->open(nullptr, 4000, false, nullptr), RESULT_OK);
    // Setting fileOwner as well hands the file over to the codec, so the test doesn't delete it.
    codec->state.file = codec->fileOwner = file;
    CreateSoundInfo info = {};
    info.size = sizeof(info);
    info.length = 4000;
    info.channels = 2;
    info.frequency = 22050;
    info.format = SAMPLEFORMAT_INT8;
    // The one good case comes last, because the checks after the loop read the format left by that
    // open.
    struct Case {
        int format;
        int channels;
        Result result;
    } cases[] = {{0, 2, RESULT_BAD_FORMAT},
                 {6, 2, RESULT_BAD_FORMAT},
                 {SAMPLEFORMAT_INT8, 0, RESULT_BAD_FORMAT},
                 {SAMPLEFORMAT_INT8, 2, RESULT_OK}};
    for (const Case& c : cases) {
        info.format = c.format;
        info.channels = c.channels;
        EXPECT_EQ(user->open(&codec->state, 0, &info), c.result) << c.format << " " << c.channels;
    }
    WaveFormat format;
    ASSERT_EQ(Codec::defaultGetWaveFormat(&codec->state, 0, &format), RESULT_OK);
    // 4000 bytes of 8-bit stereo are 2 bytes a frame, which gives 2000 frames.
    EXPECT_EQ(format.lengthPcm, 2000u);
    EXPECT_EQ(format.lengthBytes, 4000u);
    EXPECT_EQ(format.blockAlign, 4u); // two bytes a channel, whatever the format
    uint8_t out[16];
    // A fill value that a decoder would overwrite. After the read it is still there, although the
    // read reports all 16 bytes as given.
    memset(out, 0x33, sizeof out);
    unsigned got = 0;
    ASSERT_EQ(codec->read(out, 16, &got), RESULT_OK);
    EXPECT_EQ(got, 16u);
    EXPECT_EQ(out[0], 0x33); // the data comes from the caller's callback, not from here
}
