// Sub-sounds and play lists: slots and their refusals, the list's length following its sub-sounds, a
// refused list leaving the sound as it was, and release taking the sub-sounds along.
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxSample.h"

#include <gtest/gtest.h>

using namespace Smx;

namespace {

struct SmxSubSoundFixture : testing::Test {
    Sample* parent = nullptr;

    void SetUp() override {
        parent = memNew<Sample>(__FILE__, __LINE__, 0);
        parent->mode = MODE_SOFTWARE_MIX;
        parent->subSoundCount = 3;
        parent->subSounds = static_cast<SoundI**>(SMX_CALLOC(3 * sizeof(SoundI*)));
    }
    void TearDown() override {
        if (parent) parent->release(true);
    }
    Sample* child(unsigned length, int format = SAMPLEFORMAT_INT16, int channels = 2) {
        Sample* s = memNew<Sample>(__FILE__, __LINE__, 0);
        s->mode = MODE_SOFTWARE_MIX;
        s->lengthPcm = length;
        s->format = format;
        s->channels = channels;
        return s;
    }
};

TEST_F(SmxSubSoundFixture, SlotsAndTheirRefusals) {
    Sample* a = child(100);
    ASSERT_EQ(parent->setSubSoundAt(1, a), RESULT_OK);
    EXPECT_EQ(a->parent, parent);
    EXPECT_EQ(a->subSoundIndex, 1);
    EXPECT_EQ(parent->subSoundsSet, 1);
    SoundI* got = nullptr;
    ASSERT_EQ(parent->getSubSoundAt(1, &got), RESULT_OK);
    EXPECT_EQ(got, a);
    EXPECT_EQ(parent->setSubSoundAt(2, a), RESULT_SUBSOUND_OWNED);
    EXPECT_EQ(parent->setSubSoundAt(3, nullptr), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(parent->getSubSoundAt(-1, &got), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(parent->getSubSoundAt(0, nullptr), RESULT_BAD_ARGUMENT);
    ASSERT_EQ(parent->setSubSoundAt(1, nullptr), RESULT_OK);
    EXPECT_EQ(a->parent, nullptr);
    EXPECT_EQ(parent->subSoundsSet, 0);
    a->release(true);
}

TEST_F(SmxSubSoundFixture, APlayListTakesItsSubSoundsLengthsAndFollowsThem) {
    parent->setSubSoundAt(0, child(100));
    parent->setSubSoundAt(1, child(50));
    const int order[] = {1, 0, 1};
    ASSERT_EQ(parent->setPlayList(order, 3), RESULT_OK);
    EXPECT_EQ(parent->lengthPcm, 200u);
    EXPECT_EQ(parent->loopLength, 200u);
    EXPECT_EQ(parent->format, SAMPLEFORMAT_INT16);
    EXPECT_EQ(parent->channels, 2);
    unsigned entries = 0;
    parent->getLength(&entries, UNIT_LIST_ENTRY);
    EXPECT_EQ(entries, 3u);

    SoundI* old = nullptr;
    parent->getSubSoundAt(1, &old);
    ASSERT_EQ(parent->setSubSoundAt(1, nullptr), RESULT_OK);
    old->release(true);
    EXPECT_EQ(parent->lengthPcm, 100u);
    ASSERT_EQ(parent->setSubSoundAt(1, child(70)), RESULT_OK);
    EXPECT_EQ(parent->lengthPcm, 240u);
    EXPECT_EQ(parent->playList[2].length, 70u);

    Sample* odd = child(10, SAMPLEFORMAT_INT8);
    EXPECT_EQ(parent->setSubSoundAt(2, odd), RESULT_BAD_FORMAT);
    odd->mode = MODE_SOFTWARE_MIX | MODE_KEEP_COMPRESSED;
    EXPECT_EQ(parent->setSubSoundAt(2, odd), RESULT_SUBSOUND_MISMATCH);
    odd->release(true);
}

TEST_F(SmxSubSoundFixture, ARefusedPlayListLeavesTheSoundAsItWas) {
    parent->setSubSoundAt(0, child(100));
    parent->setSubSoundAt(1, child(50, SAMPLEFORMAT_FLOAT32));
    const int good[] = {0}, mixed[] = {0, 1}, outside[] = {0, 3};
    ASSERT_EQ(parent->setPlayList(good, 1), RESULT_OK);
    struct Case {
        const int* indices;
        int count;
        Result result;
    } cases[] = {{mixed, 2, RESULT_BAD_FORMAT},
                 {outside, 2, RESULT_BAD_ARGUMENT},
                 {good, 0, RESULT_BAD_ARGUMENT},
                 {nullptr, -1, RESULT_BAD_ARGUMENT}};
    for (const Case& c : cases) {
        EXPECT_EQ(parent->setPlayList(c.indices, c.count), c.result);
        EXPECT_EQ(parent->playListLength, 1);
        EXPECT_EQ(parent->lengthPcm, 100u);
        EXPECT_EQ(parent->format, SAMPLEFORMAT_INT16);
    }
    parent->mode = 0;
    EXPECT_EQ(parent->setPlayList(good, 1), RESULT_NO_SOFTWARE_MIXER);
}

TEST_F(SmxSubSoundFixture, ReleaseTakesTheSubSoundsAlongAndASubSoundLeavesItsSlot) {
    Sample* a = child(10);
    Sample* b = child(20);
    parent->setSubSoundAt(0, a);
    parent->setSubSoundAt(2, b);
    ASSERT_EQ(b->release(true), RESULT_OK);
    EXPECT_EQ(parent->subSounds[2], nullptr);
    EXPECT_EQ(parent->subSoundsSet, 1);
    EXPECT_EQ(parent->release(true), RESULT_OK); // a goes with it; the leak check sees the rest
    parent = nullptr;
}

} // namespace
