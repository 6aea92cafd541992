// Markers: kept by position with ties in insertion order, positions in each unit, names, removal and the
// markers a sub-sound in its parent's block sees; the markers a cued WAV opens with, and the cursor of a
// channel playing a sound with markers.
#include "Smx/Tests/SmxTestSystem.h"
#include "Smx/Tests/SmxWavBytes.h"

#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxSample.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Smx;

namespace {

struct SmxMarkerFixture : testing::Test {
    Sample* sound = nullptr;
    void SetUp() override {
        sound = memNew<Sample>(__FILE__, __LINE__, 0);
        // 16-bit stereo at 1000 Hz makes the units easy to convert: one sample frame is 4 bytes
        // and lasts 1 ms.
        sound->format = SAMPLEFORMAT_INT16;
        sound->channels = 2;
        sound->defaultFrequency = 1000;
    }
    void TearDown() override { sound->release(true); }
    // Lists the names in index order through the public calls, each followed by a space, so a test
    // can check the whole order with one string.
    std::string names() {
        std::string all;
        int count = 0;
        sound->getMarkerCount(&count);
        for (int i = 0; i < count; ++i) {
            SoundMarker* m = nullptr;
            sound->getMarker(i, &m);
            // Names longer than 15 characters would come back cut, so the tests keep theirs short.
            char name[16];
            sound->getMarkerInfo(m, name, sizeof name, nullptr, UNIT_SAMPLES);
            all += std::string(name) + " ";
        }
        return all;
    }
};

TEST_F(SmxMarkerFixture, KeptByPositionWithTiesInTheOrderAdded) {
    struct Add {
        unsigned position, unit;
        const char* name;
    } adds[] = {{500, UNIT_SAMPLES, "c"},
                {100, UNIT_MILLISECONDS, "a"},
                {400, UNIT_PCM_BYTES, "b1"},
                {100, UNIT_SAMPLES, "b2"},
                {100, UNIT_SAMPLES, "b3"}};
    for (const Add& a : adds)
        ASSERT_EQ(sound->addMarker(a.position, a.unit, a.name, nullptr, 0, true), RESULT_OK);
    // 100 ms, 400 bytes and 100 samples are all the same position here, so a, b1, b2 and b3 tie
    // and keep the order they were added in. The marker at 500 comes last although it was added
    // first.
    EXPECT_EQ(names(), "a b1 b2 b3 c ");
    SoundMarker* m = nullptr;
    ASSERT_EQ(sound->getMarker(4, &m), RESULT_OK);
    // The index follows the sorted place, not the order of adding, so it changes as earlier
    // markers are inserted.
    EXPECT_EQ(m->index, 4);
    EXPECT_EQ(sound->getMarker(5, &m), RESULT_BAD_ARGUMENT);
    // A position in file bytes is refused, and the count below shows that nothing was added.
    EXPECT_EQ(sound->addMarker(1, UNIT_FILE_BYTES, "x", nullptr, 0, false), RESULT_BAD_ARGUMENT);
    int count = 0;
    sound->getMarkerCount(&count);
    EXPECT_EQ(count, 5);
}

TEST_F(SmxMarkerFixture, InfoGivesTheNameCutAndThePositionInEachUnit) {
    SoundMarker* m = nullptr;
    ASSERT_EQ(sound->addMarker(250, UNIT_SAMPLES, std::string(300, 'n').c_str(), &m, 0, false), RESULT_OK);
    // The 300 characters are cut to the limit, which does not include the closing zero.
    EXPECT_EQ(std::strlen(m->name), size_t(SOUND_NAME_LENGTH));
    // Room for three characters and the closing zero, which getMarkerInfo must fit the long name
    // into.
    char name[4] = "xxx";
    unsigned position = 0;
    ASSERT_EQ(sound->getMarkerInfo(m, name, sizeof name, &position, UNIT_PCM_BYTES), RESULT_OK);
    EXPECT_STREQ(name, "nnn");
    // 250 frames of 4 bytes.
    EXPECT_EQ(position, 1000u);
    sound->getMarkerInfo(m, nullptr, 0, &position, UNIT_MILLISECONDS);
    EXPECT_EQ(position, 250u);
    // Asking for neither the name nor the position is an error.
    EXPECT_EQ(sound->getMarkerInfo(m, nullptr, 0, nullptr, UNIT_SAMPLES), RESULT_BAD_ARGUMENT);

    SoundMarker* nameless = nullptr;
    sound->addMarker(1, UNIT_SAMPLES, nullptr, &nameless, 0, false);
    // The buffer still holds "nnn" from above, so an empty result proves that a missing name is
    // written as an empty string.
    sound->getMarkerInfo(nameless, name, sizeof name, nullptr, UNIT_SAMPLES);
    EXPECT_STREQ(name, "");
}

TEST_F(SmxMarkerFixture, RemovalTakesOnlyThisSoundsMarkers) {
    SoundMarker *a = nullptr, *b = nullptr;
    sound->addMarker(1, UNIT_SAMPLES, "a", &a, 0, false);
    sound->addMarker(2, UNIT_SAMPLES, "b", &b, 0, false);
    Sample other;
    // The marker belongs to another sound. The refusal must leave it in place, or the removal that
    // follows would fail.
    EXPECT_EQ(other.removeMarker(a), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(sound->removeMarker(a), RESULT_OK);
    EXPECT_EQ(names(), "b ");
    EXPECT_EQ(sound->removeMarker(nullptr), RESULT_BAD_ARGUMENT);
}

TEST_F(SmxMarkerFixture, ASubSoundInItsParentsBlockSeesItsOwnMarkersThere) {
    // The fifth argument is the index of the sub-sound the marker belongs to.
    sound->addMarker(10, UNIT_SAMPLES, "zero", nullptr, 0, false);
    sound->addMarker(20, UNIT_SAMPLES, "one", nullptr, 1, false);
    sound->addMarker(30, UNIT_SAMPLES, "one too", nullptr, 1, false);
    // Has no markers of its own. It looks them up in the block's sound and sees those that carry
    // its index.
    Sample sub;
    sub.parent = sound;
    sub.subSoundBlock = sound;
    sub.subSoundIndex = 1;
    int count = 0;
    sub.getMarkerCount(&count);
    EXPECT_EQ(count, 2);
    SoundMarker* m = nullptr;
    // The index counts only the sub-sound's own markers, so 1 is the parent's third marker.
    ASSERT_EQ(sub.getMarker(1, &m), RESULT_OK);
    EXPECT_STREQ(m->name, "one too");
}

} // namespace

// ---- Markers of opened files and the cursor of a channel playing them ----------------------------------

namespace SmxTest {
namespace {

// Kept outside the fixture because the callback is a plain function with no access to it. Each
// test and each step clears it first.
std::vector<int> s_passed;

// Notes the marker index and ignores the other arguments, so a test sees which markers were passed
// and in what order.
Result Passed(unsigned, int, void*, int index, int) {
    s_passed.push_back(index);
    return RESULT_OK;
}

class SmxMarkerCursorFixture : public SystemFixture {
protected:
    void SetUp() override {
        s_passed.clear();
        start(2, 2);
    }
};

} // namespace

TEST_F(SmxMarkerCursorFixture, ACuedWavOpensWithItsLabelledMarkers) {
    // A cue chunk is a count followed by 24 bytes per point: id, play position, the chunk it
    // refers to, two offsets and the sample offset. Only that last field carries the position
    // here, 100 and 200.
    Bytes cue;
    Add32(cue, 2);
    for (uint32_t id : {1u, 2u}) {
        Add32(cue, id);
        Add32(cue, 0);
        cue.insert(cue.end(), {'d', 'a', 't', 'a'});
        Add32(cue, 0);
        Add32(cue, 0);
        Add32(cue, id * 100);
    }
    // The list type comes first, then one labl chunk per name. Each holds the id of its cue point
    // and a text ending in zero, and the ids are what tie the names to the positions.
    Bytes labelA, labelB, list = {'a', 'd', 't', 'l'};
    Add32(labelA, 1);
    labelA.insert(labelA.end(), {'A', 0});
    Add32(labelB, 2);
    labelB.insert(labelB.end(), {'B', 0});
    for (const Bytes& c : {Chunk("labl", labelA), Chunk("labl", labelB)})
        list.insert(list.end(), c.begin(), c.end());
    // 800 bytes of 16-bit mono are 400 samples, so both cue points lie inside the data.
    const Bytes wav = Riff({Chunk("fmt ", Fmt(1, 1, 8000, 16)), Chunk("cue ", cue), Chunk("LIST", list),
                            Chunk("data", Bytes(800, 0))});
    // Opened once as an ordinary sample and once as a stream, which must give the same markers.
    for (unsigned mode : {0u, unsigned(MODE_STREAMED)}) {
        CreateSoundInfo info = {};
        info.size = sizeof(info);
        // A sound opened from memory has no file size to go by, so the length is passed in.
        info.length = unsigned(wav.size());
        SoundI* sound = nullptr;
        ASSERT_EQ(system->createSound(wav.data(), MODE_FROM_MEMORY | MODE_SOFTWARE_MIX | mode, &info, &sound),
                  RESULT_OK);
        int count = 0;
        ASSERT_EQ(sound->getMarkerCount(&count), RESULT_OK);
        ASSERT_EQ(count, 2) << mode;
        for (int i = 0; i < 2; ++i) {
            SoundMarker* m = nullptr;
            ASSERT_EQ(sound->getMarker(i, &m), RESULT_OK);
            char name[8] = {};
            unsigned position = 0;
            sound->getMarkerInfo(m, name, sizeof(name), &position, UNIT_SAMPLES);
            EXPECT_STREQ(name, i == 0 ? "A" : "B") << mode;
            EXPECT_EQ(position, unsigned(i + 1) * 100u) << mode;
        }
        EXPECT_EQ(sound->release(true), RESULT_OK);
    }
}

TEST_F(SmxMarkerCursorFixture, TheCursorFollowsPlayForwardsBackwardsAndAcrossTheWrap) {
    // Looping over 1000 samples, with markers 0, 1 and 2 at 100, 300 and 600.
    SampleSoftware* s = sound(MODE_SOFTWARE_MIX | MODE_2D_SOUND | MODE_LOOP_FORWARD, 1000);
    for (unsigned at : {100u, 300u, 600u})
        ASSERT_EQ(s->addMarker(at, UNIT_SAMPLES, nullptr, nullptr, 0, true), RESULT_OK);
    ChannelI* c = channel(play(s, CHANNEL_PICK, true));
    ASSERT_NE(c, nullptr);
    c->callbacks[CHANNEL_CALLBACK_MARKER] = Passed;
    // Going from 50 to 350 passes markers 0 and 1, and standing still passes none. A position
    // below the last one counts as a wrap: from 350 to 20 only marker 2 is left in the old pass,
    // and marker 0 follows at 150.
    struct Step {
        unsigned position;
        float frequency;
        std::vector<int> passed; // marker indices reported by this step
    } steps[] = {
        {50, 1000.0f, {}},   {350, 1000.0f, {0, 1}},
        {350, 1000.0f, {}},  {20, 1000.0f, {2}}, // wrapped: the rest of the pass, nothing of the new one yet
        {150, 1000.0f, {0}},
    };
    for (const Step& step : steps) {
        s_passed.clear();
        c->frequency = step.frequency;
        // Play is moved by hand and the check called directly, so the steps do not depend on
        // mixing or timing.
        c->voices[0]->position = step.position;
        ASSERT_EQ(c->checkMarkers(false), RESULT_OK);
        EXPECT_EQ(s_passed, step.passed) << step.position;
    }
    // Turned round (as a negative frequency does): the cursor faces backwards from where play is, then
    // passes the first marker and wraps round the start to the last ones.
    c->frequency = -1000.0f;
    // Passing true sets the cursor anew from the current position, 150, and the new direction.
    ASSERT_EQ(c->checkMarkers(true), RESULT_OK);
    // Drops whatever the turn itself may have reported, so the next check stands alone.
    s_passed.clear();
    c->voices[0]->position = 50;
    c->checkMarkers(false);
    // Going back from 150 to 50 crosses the marker at 100.
    EXPECT_EQ(s_passed, (std::vector<int>{0}));
    s_passed.clear();
    c->voices[0]->position = 700; // wrapped backwards
    c->checkMarkers(false);
    // No marker lies between 50 and the start, so the rest of the old pass is empty.
    EXPECT_EQ(s_passed, (std::vector<int>{}));
    c->voices[0]->position = 500;
    c->checkMarkers(false);
    // Going back from 700 to 500 crosses the marker at 600.
    EXPECT_EQ(s_passed, (std::vector<int>{2}));
    // Detached so that stopping the channel in the teardown cannot reach the callback.
    c->callbacks[CHANNEL_CALLBACK_MARKER] = nullptr;
}

} // namespace SmxTest
