// Markers: kept by position with ties in insertion order, positions in each unit, names, removal and the
// markers a sub-sound in its parent's block sees.
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxSample.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Smx;

namespace {

struct SmxMarkerFixture : testing::Test {
    Sample* sound = nullptr;
    void SetUp() override {
        sound = memNew<Sample>(__FILE__, __LINE__, 0);
        sound->format = SAMPLEFORMAT_INT16;
        sound->channels = 2;
        sound->defaultFrequency = 1000;
    }
    void TearDown() override { sound->release(true); }
    std::string names() {
        std::string all;
        int count = 0;
        sound->getMarkerCount(&count);
        for (int i = 0; i < count; ++i) {
            SoundMarker* m = nullptr;
            sound->getMarker(i, &m);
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
    EXPECT_EQ(names(), "a b1 b2 b3 c ");
    SoundMarker* m = nullptr;
    ASSERT_EQ(sound->getMarker(4, &m), RESULT_OK);
    EXPECT_EQ(m->index, 4);
    EXPECT_EQ(sound->getMarker(5, &m), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(sound->addMarker(1, UNIT_FILE_BYTES, "x", nullptr, 0, false), RESULT_BAD_ARGUMENT);
    int count = 0;
    sound->getMarkerCount(&count);
    EXPECT_EQ(count, 5);
}

TEST_F(SmxMarkerFixture, InfoGivesTheNameCutAndThePositionInEachUnit) {
    SoundMarker* m = nullptr;
    ASSERT_EQ(sound->addMarker(250, UNIT_SAMPLES, std::string(300, 'n').c_str(), &m, 0, false), RESULT_OK);
    EXPECT_EQ(std::strlen(m->name), size_t(SOUND_NAME_LENGTH));
    char name[4] = "xxx";
    unsigned position = 0;
    ASSERT_EQ(sound->getMarkerInfo(m, name, sizeof name, &position, UNIT_PCM_BYTES), RESULT_OK);
    EXPECT_STREQ(name, "nnn");
    EXPECT_EQ(position, 1000u);
    sound->getMarkerInfo(m, nullptr, 0, &position, UNIT_MILLISECONDS);
    EXPECT_EQ(position, 250u);
    EXPECT_EQ(sound->getMarkerInfo(m, nullptr, 0, nullptr, UNIT_SAMPLES), RESULT_BAD_ARGUMENT);

    SoundMarker* nameless = nullptr;
    sound->addMarker(1, UNIT_SAMPLES, nullptr, &nameless, 0, false);
    sound->getMarkerInfo(nameless, name, sizeof name, nullptr, UNIT_SAMPLES);
    EXPECT_STREQ(name, "");
}

TEST_F(SmxMarkerFixture, RemovalTakesOnlyThisSoundsMarkers) {
    SoundMarker *a = nullptr, *b = nullptr;
    sound->addMarker(1, UNIT_SAMPLES, "a", &a, 0, false);
    sound->addMarker(2, UNIT_SAMPLES, "b", &b, 0, false);
    Sample other;
    EXPECT_EQ(other.removeMarker(a), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(sound->removeMarker(a), RESULT_OK);
    EXPECT_EQ(names(), "b ");
    EXPECT_EQ(sound->removeMarker(nullptr), RESULT_BAD_ARGUMENT);
}

TEST_F(SmxMarkerFixture, ASubSoundInItsParentsBlockSeesItsOwnMarkersThere) {
    sound->addMarker(10, UNIT_SAMPLES, "zero", nullptr, 0, false);
    sound->addMarker(20, UNIT_SAMPLES, "one", nullptr, 1, false);
    sound->addMarker(30, UNIT_SAMPLES, "one too", nullptr, 1, false);
    Sample sub;
    sub.parent = sound;
    sub.subSoundBlock = sound;
    sub.subSoundIndex = 1;
    int count = 0;
    sub.getMarkerCount(&count);
    EXPECT_EQ(count, 2);
    SoundMarker* m = nullptr;
    ASSERT_EQ(sub.getMarker(1, &m), RESULT_OK);
    EXPECT_STREQ(m->name, "one too");
}

} // namespace
