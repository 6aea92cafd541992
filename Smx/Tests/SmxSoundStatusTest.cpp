// What a sound reports of the codec and file behind it: the open state with the buffered share and the
// starving mark, the codec's tags, and the tracks no codec here has.
#include "Smx/src/SmxCodec.h"
#include "Smx/src/SmxFile.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxMetadata.h"
#include "Smx/src/SmxSample.h"
#include "Smx/src/SmxSystem.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Smx;

namespace {

// A sample that says it is a stream, for the states only a stream shows.
struct TestStream : Sample {
    bool isStream() const override { return true; }
};

// Both sounds have a codec of their own but share one file, so a mark set on the file shows in
// either. The file is a member and outlives the releases in TearDown.
struct SmxSoundStatusFixture : testing::Test {
    SystemI system;
    MemoryFile file; // never opened: only its buffering marks are read
    Sample* sound = nullptr;
    TestStream* stream = nullptr;

    void SetUp() override {
        sound = memNew<Sample>(__FILE__, __LINE__, 0);
        stream = memNew<TestStream>(__FILE__, __LINE__, 0);
        // The list needs one element type, hence the cast of the stream to its base.
        for (Sample* s : {sound, static_cast<Sample*>(stream)}) {
            s->system = &system;
            s->codec = memNew<Codec>(__FILE__, __LINE__, 0);
            s->codec->state.file = &file;
        }
    }
    void TearDown() override {
        sound->release(true);
        stream->release(true);
    }
};

} // namespace

// An open sound is reported differently while something runs: a read makes it OPEN_PROBING, and
// feeding makes a stream OPEN_STREAMING unless it has ended or streams are updated without the
// thread. Other open states pass through unchanged. The buffered share is given for OPEN_DONE and
// OPEN_PROBING and is 0 for the rest.
TEST_F(SmxSoundStatusFixture, OpenStatusCases) {
    struct Case {
        const char* what;
        bool isStream;
        int openState;
        unsigned soundFlags;
        uint32_t initFlags;
        int state;
        unsigned percent;
    } cases[] = {
        {"open", false, OPEN_DONE, 0, 0, OPEN_DONE, 40},
        {"open while a read runs", false, OPEN_DONE, SOUNDFLAG_READING, 0, OPEN_PROBING, 40},
        {"queued", false, OPEN_QUEUED, 0, 0, OPEN_QUEUED, 0},
        {"failed while a read runs", false, OPEN_FAILED, SOUNDFLAG_READING, 0, OPEN_FAILED, 0},
        {"a sound is never streaming", false, OPEN_DONE, SOUNDFLAG_FED, 0, OPEN_DONE, 40},
        {"a fed stream", true, OPEN_DONE, SOUNDFLAG_FED, 0, OPEN_STREAMING, 0},
        {"a fed stream at its end", true, OPEN_DONE, SOUNDFLAG_FED | SOUNDFLAG_ENDED, 0, OPEN_DONE, 40},
        {"a stream not fed", true, OPEN_DONE, 0, 0, OPEN_DONE, 40},
        {"streams updated without the thread", true, OPEN_DONE, SOUNDFLAG_FED, INIT_STREAMS_IN_UPDATE,
         OPEN_DONE, 40},
        {"a stream repositioning", true, OPEN_REPOSITIONING, SOUNDFLAG_FED, 0, OPEN_REPOSITIONING, 0},
    };
    file.percentBuffered = 40;
    for (const Case& c : cases) {
        Sample* s = c.isStream ? stream : sound;
        // The two sounds and the system are reused, so each case sets all three inputs and nothing
        // carries over.
        s->openState = c.openState;
        s->soundFlags = c.soundFlags;
        system.initFlags = c.initFlags;
        int state = -1;
        // 99 and true are answers no case expects, so a match proves that the outputs were
        // written.
        unsigned percent = 99;
        bool starving = true;
        EXPECT_EQ(s->getOpenStatus(&state, &percent, &starving), RESULT_OK) << c.what;
        EXPECT_EQ(state, c.state) << c.what;
        EXPECT_EQ(percent, c.percent) << c.what;
        EXPECT_FALSE(starving) << c.what;
    }
}

TEST_F(SmxSoundStatusFixture, OpenStatusOutputsAreOptionalAndTheFileMayStarve) {
    EXPECT_EQ(sound->getOpenStatus(nullptr, nullptr, nullptr), RESULT_OK);
    file.flags |= FILE_WAITING; // the reader waits for the file thread's fill
    bool starving = false;
    EXPECT_EQ(sound->getOpenStatus(nullptr, nullptr, &starving), RESULT_OK);
    EXPECT_TRUE(starving);
    file.flags &= ~FILE_WAITING;

    // Without a codec the stored state is still reported, with nothing buffered and no starving,
    // and the call succeeds.
    Sample bare; // no codec, no file
    bare.openState = OPEN_QUEUED;
    int state = -1;
    unsigned percent = 99;
    starving = true;
    EXPECT_EQ(bare.getOpenStatus(&state, &percent, &starving), RESULT_OK);
    EXPECT_EQ(state, OPEN_QUEUED);
    EXPECT_EQ(percent, 0u);
    EXPECT_FALSE(starving);
}

TEST_F(SmxSoundStatusFixture, TagsComeFromTheCodecsList) {
    int count = -1, updated = -1;
    // The count is required, while the number of updated tags may be left out.
    EXPECT_EQ(sound->getTagCount(nullptr, nullptr), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(sound->getTagCount(&count, &updated), RESULT_OK); // a codec without tags
    EXPECT_EQ(count, 0);
    EXPECT_EQ(updated, 0);
    TagRecord tag = {};
    EXPECT_EQ(sound->getTagAt(nullptr, 0, &tag), RESULT_NO_SUCH_TAG);

    ASSERT_EQ(sound->codec->addTag(TAGTYPE_ID3V1, "TITLE", "Rain", 4, TAGDATA_STRING, false), RESULT_OK);
    // Seven bytes of binary data without the closing zero, so the check below compares by length
    // and not as a string.
    ASSERT_EQ(sound->codec->addTag(TAGTYPE_ID3V1, "ARTIST", "Someone", 7, TAGDATA_BINARY, false), RESULT_OK);
    EXPECT_EQ(sound->getTagCount(&count, nullptr), RESULT_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(sound->getTagAt("ARTIST", 0, &tag), RESULT_OK);
    EXPECT_STREQ(tag.name, "ARTIST");
    ASSERT_EQ(tag.dataLength, 7u);
    EXPECT_EQ(std::memcmp(tag.data, "Someone", 7), 0);
    // The record handed out still carries the mark, although reading the tag clears it in the
    // list: the next count finds one updated tag, not two.
    EXPECT_TRUE(tag.updated);
    EXPECT_EQ(sound->getTagCount(&count, &updated), RESULT_OK); // reading a tag clears its mark
    EXPECT_EQ(count, 2);
    EXPECT_EQ(updated, 1);
    EXPECT_EQ(sound->getTagAt(nullptr, -1, &tag), RESULT_OK); // the first changed one
    EXPECT_STREQ(tag.name, "TITLE");
    // The call before cleared the last mark, so an index of -1 finds no changed tag although the
    // list still holds two.
    EXPECT_EQ(sound->getTagAt(nullptr, -1, &tag), RESULT_NO_SUCH_TAG);
    // With a name given, the index counts among the tags of that name, and there is a single
    // TITLE.
    EXPECT_EQ(sound->getTagAt("TITLE", 1, &tag), RESULT_NO_SUCH_TAG);
    EXPECT_EQ(sound->getTagAt("TITLE", 0, nullptr), RESULT_BAD_ARGUMENT);

    Sample bare;
    // A sound without a codec has 0 tags, which is no error; asking for one of them is.
    EXPECT_EQ(bare.getTagCount(&count, &updated), RESULT_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(bare.getTagAt(nullptr, 0, &tag), RESULT_NO_SUCH_TAG);
}

TEST_F(SmxSoundStatusFixture, NoCodecHereHasTracks) {
    int count = -1;
    float volume = -1.0f;
    EXPECT_EQ(sound->getTrackCount(&count), RESULT_BAD_FORMAT);
    EXPECT_EQ(sound->setTrackVolume(0, 0.5f), RESULT_BAD_FORMAT);
    EXPECT_EQ(sound->getTrackVolume(0, &volume), RESULT_BAD_FORMAT);
    // A null output is refused before the missing tracks are looked at, so the result differs from
    // the calls above.
    EXPECT_EQ(sound->getTrackCount(nullptr), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(sound->getTrackVolume(0, nullptr), RESULT_BAD_ARGUMENT);
    // The refused calls left their outputs alone.
    EXPECT_EQ(count, -1);
    EXPECT_EQ(volume, -1.0f);
}
