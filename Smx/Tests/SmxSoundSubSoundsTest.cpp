// Sub-sounds and play lists: slots and their refusals, the list's length following its sub-sounds, a
// refused list leaving the sound as it was, release taking the sub-sounds along, and channels playing a
// list whose sub-sound is replaced.
#include "Smx/Tests/SmxTestSystem.h"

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
        // Zeroed memory makes the three slots start out empty, as a null slot holds no sub-sound.
        parent->subSounds = static_cast<SoundI**>(SMX_CALLOC(3 * sizeof(SoundI*)));
    }
    void TearDown() override {
        // A test that releases the parent itself sets it to null, so it isn't released twice.
        if (parent) parent->release(true);
    }
    // Only the fields that slots and play lists compare are filled in; there is no sample data
    // behind them.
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
    // Filling a slot ties both ends: the child learns its parent and index, and the parent counts
    // one more filled slot.
    ASSERT_EQ(parent->setSubSoundAt(1, a), RESULT_OK);
    EXPECT_EQ(a->parent, parent);
    EXPECT_EQ(a->subSoundIndex, 1);
    EXPECT_EQ(parent->subSoundsSet, 1);
    SoundI* got = nullptr;
    ASSERT_EQ(parent->getSubSoundAt(1, &got), RESULT_OK);
    EXPECT_EQ(got, a);
    // A sound sits in one slot at a time, so a second slot of the same parent is refused as well.
    EXPECT_EQ(parent->setSubSoundAt(2, a), RESULT_SUBSOUND_OWNED);
    EXPECT_EQ(parent->setSubSoundAt(3, nullptr), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(parent->getSubSoundAt(-1, &got), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(parent->getSubSoundAt(0, nullptr), RESULT_BAD_ARGUMENT);
    // Setting null empties the slot without releasing the child, which goes back to the caller;
    // hence the release at the end of the test.
    ASSERT_EQ(parent->setSubSoundAt(1, nullptr), RESULT_OK);
    EXPECT_EQ(a->parent, nullptr);
    EXPECT_EQ(parent->subSoundsSet, 0);
    a->release(true);
}

TEST_F(SmxSubSoundFixture, APlayListTakesItsSubSoundsLengthsAndFollowsThem) {
    parent->setSubSoundAt(0, child(100));
    parent->setSubSoundAt(1, child(50));
    // A sub-sound may be listed more than once: 50 + 100 + 50 gives the length of 200.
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
    // The list keeps its three entries, but the two that name slot 1 now count as 0, which leaves
    // the 100 of slot 0.
    ASSERT_EQ(parent->setSubSoundAt(1, nullptr), RESULT_OK);
    old->release(true);
    EXPECT_EQ(parent->lengthPcm, 100u);
    ASSERT_EQ(parent->setSubSoundAt(1, child(70)), RESULT_OK);
    // 70 + 100 + 70: a new child in the slot gives its length to both entries that name it.
    EXPECT_EQ(parent->lengthPcm, 240u);
    EXPECT_EQ(parent->playList[2].length, 70u);

    Sample* odd = child(10, SAMPLEFORMAT_INT8);
    EXPECT_EQ(parent->setSubSoundAt(2, odd), RESULT_BAD_FORMAT);
    // The child is still 8-bit, so the result shows that the compressed mode is compared before
    // the format.
    odd->mode = MODE_SOFTWARE_MIX | MODE_KEEP_COMPRESSED;
    EXPECT_EQ(parent->setSubSoundAt(2, odd), RESULT_SUBSOUND_MISMATCH);
    // A refused child was not taken over and remains the caller's to release.
    odd->release(true);
}

TEST_F(SmxSubSoundFixture, ARefusedPlayListLeavesTheSoundAsItWas) {
    parent->setSubSoundAt(0, child(100));
    // Accepted despite its other format because there is no play list yet; the formats meet when a
    // list names both slots.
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
    // The same list that was accepted above is refused once the parent is not mixed in software.
    parent->mode = 0;
    EXPECT_EQ(parent->setPlayList(good, 1), RESULT_NO_SOFTWARE_MIXER);
}

TEST_F(SmxSubSoundFixture, ReleaseTakesTheSubSoundsAlongAndASubSoundLeavesItsSlot) {
    Sample* a = child(10);
    Sample* b = child(20);
    parent->setSubSoundAt(0, a);
    parent->setSubSoundAt(2, b);
    // A child released on its own empties its slot, so the parent's later release doesn't reach a
    // freed object.
    ASSERT_EQ(b->release(true), RESULT_OK);
    EXPECT_EQ(parent->subSounds[2], nullptr);
    EXPECT_EQ(parent->subSoundsSet, 1);
    EXPECT_EQ(parent->release(true), RESULT_OK); // a goes with it; the leak check sees the rest
    parent = nullptr;
}

} // namespace

// ---- Refusals of a slot, and channels playing a play list whose sub-sound changes ---------------------

namespace SmxTest {

TEST_F(SmxSubSoundFixture, SlotRefusalsByTheirCauses) {
    parent->setSubSoundAt(0, child(100));
    const int order[] = {0};
    // The list gives the parent its 16-bit stereo format, and that is what the mono case is
    // refused against.
    ASSERT_EQ(parent->setPlayList(order, 1), RESULT_OK);
    Sample* owned = child(10);
    Sample* other = memNew<Sample>(__FILE__, __LINE__, 0);
    // Set by hand: having a parent at all is enough for the refusal, without filling a slot of it.
    owned->parent = other;
    Sample* compressed = child(10);
    compressed->mode |= MODE_KEEP_COMPRESSED;
    Sample* mono = child(10, SAMPLEFORMAT_INT16, 1);
    Sample* device = child(10);
    device->mode = MODE_DEVICE_VOICES;
    const struct {
        const char* what;
        Sample* sound;
        Result expected;
    } cases[] = {
        {"a sound with a parent already", owned, RESULT_SUBSOUND_OWNED},
        {"kept compressed among decoded", compressed, RESULT_SUBSOUND_MISMATCH},
        {"another channel count", mono, RESULT_BAD_FORMAT},
        {"not mixed in software", device, RESULT_NO_SOFTWARE_MIXER},
    };
    for (const auto& c : cases) EXPECT_EQ(parent->setSubSoundAt(1, c.sound), c.expected) << c.what;
    // A parent whose sub-sounds live in its own block takes no others.
    parent->subSoundBlock = parent;
    // Even emptying a slot is refused in this state.
    EXPECT_EQ(parent->setSubSoundAt(1, nullptr), RESULT_SUBSOUND_LIST);
    parent->subSoundBlock = nullptr;
    // Undone before the releases, since a released sub-sound clears its slot in its parent.
    owned->parent = nullptr;
    for (Sample* s : {owned, other, compressed, mono, device}) s->release(true);
}

class SmxPlayListChannelFixture : public SystemFixture {};

TEST_F(SmxPlayListChannelFixture, AReplacedSubSoundMovesChannelsPlayingLaterEntries) {
    start(4, 4);
    WaveFormat empty = {};
    empty.format = SAMPLEFORMAT_INT16;
    empty.channels = 1;
    SampleSoftware* parent = nullptr;
    ASSERT_EQ(
        createSoftwareSample(system, MODE_SOFTWARE_MIX | MODE_2D_SOUND | MODE_LOOP_FORWARD, &empty, &parent),
        RESULT_OK);
    parent->defaultFrequency = 1000.0f;
    parent->subSoundCount = 2;
    parent->subSounds = static_cast<SoundI**>(SMX_CALLOC(2 * sizeof(SoundI*)));
    system->addSound(parent);
    SampleSoftware* first = sound(MODE_SOFTWARE_MIX | MODE_2D_SOUND, 300);
    SampleSoftware* second = sound(MODE_SOFTWARE_MIX | MODE_2D_SOUND, 200);
    sounds.clear(); // the parent releases its sub-sounds
    ASSERT_EQ(parent->setSubSoundAt(0, first), RESULT_OK);
    ASSERT_EQ(parent->setSubSoundAt(1, second), RESULT_OK);
    const int order[] = {0, 1};
    ASSERT_EQ(parent->setPlayList(order, 2), RESULT_OK);
    ASSERT_EQ(parent->lengthPcm, 500u);

    ChannelI* c = channel(play(parent, CHANNEL_PICK, true));
    ASSERT_NE(c, nullptr);
    ChannelReal* voice = c->voices[0];
    // The first entry covers samples 0 to 299, so 350 is 50 samples into the second.
    ASSERT_EQ(voice->setPosition(350, UNIT_SAMPLES), RESULT_OK); // in the second entry
    // Set by hand to agree with the position above.
    voice->playListEntry = 1;

    SampleSoftware* longer = nullptr;
    WaveFormat d = {};
    d.format = SAMPLEFORMAT_INT16;
    d.channels = 1;
    d.lengthPcm = 400;
    ASSERT_EQ(createSoftwareSample(system, MODE_SOFTWARE_MIX | MODE_2D_SOUND, &d, &longer), RESULT_OK);
    longer->lengthPcm = 400;
    longer->mode = first->mode;
    // The old sound leaves the slot before it is released. Until the new one is in, the list is
    // just the second entry, 200 samples long, and the voice must keep its place in that entry all
    // the same.
    ASSERT_EQ(parent->setSubSoundAt(0, nullptr), RESULT_OK);
    first->release(true);
    ASSERT_EQ(parent->setSubSoundAt(0, longer), RESULT_OK);
    EXPECT_EQ(parent->lengthPcm, 600u);
    unsigned position = 0;
    ASSERT_EQ(voice->getPosition(&position, UNIT_SAMPLES), RESULT_OK);
    // The second entry now starts at 400, so 50 samples into it is 450; a voice left at 350 would
    // have slipped back into the first.
    EXPECT_EQ(position, 450u); // the same place in the second entry
    EXPECT_EQ(voice->loopStart, 0u);
    // The voice's own loop must follow the list's new length, or it would wrap at the old 500.
    EXPECT_EQ(voice->loopLength, 600u);
    c->stop();
    // The second and the longer sound are released along with the parent; the first was released
    // above, when it had no parent.
    parent->release(true);
}

} // namespace SmxTest
