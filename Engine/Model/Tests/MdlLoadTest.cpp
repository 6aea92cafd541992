// Loading ahead of use: the preload cache (a file whose readiness the tests decide) and the geometry-only
// loads of cluster models.
#include "Engine/Model/Tests/MdlModelFixture.h"

namespace {

// The installed check reads s_ready on each call, so a test flips one flag to make preloads wait
// or finish. Nothing loads in the background here: an entry moves on when the test asks for it
// again or runs an update.
class MdlPreloadTest : public MdlModelFixture {
protected:
    void SetUp() override {
        MdlModelFixture::SetUp();
        // A static outlives each test, so it is set again here; a test that ended with false would
        // otherwise leave the next one waiting.
        s_ready = true;
        MdlPreloadSetReadyCheck([](HFile) { return s_ready; });
    }
    static inline bool s_ready = true;
};

using MdlLoadGeometriesTest = MdlModelFixture;

} // namespace

TEST_F(MdlPreloadTest, FilesThatNeedNoPreloadAnswerAtOnce) {
    WriteStream(600, MDL_STREAM_EXPANDED, MdlWriteFile(MdlFixtureModel()));
    // The model stays open through the loop, which keeps the geometry of 601 in the cache while it
    // is asked for.
    HModel cached = Create(601, MdlFixtureModel());
    struct Case {
        const char* name;
        std::u16string path;
    };
    const Case cases[] = {
        {"disk path", Wide(m_folder + "/a.mdl")},
        {"no expanded stream", IdPath(602)},
        {"geometry already cached", IdPath(601)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ModelPreload(c.path.c_str()), 1u) << c.name;
        // A finished entry would answer 1 as well, so the count of 0 is what shows that no entry
        // was made.
        EXPECT_EQ(MdlPreloadCount(), 0u) << c.name;
    }
    EXPECT_EQ(ModelIsLoaded(cached), 1u);
}

TEST_F(MdlPreloadTest, AnEntryMakesItsModelOnceItsFileIsReady) {
    WriteStream(610, MDL_STREAM_EXPANDED, MdlWriteFile(MdlFixtureModel()));
    s_ready = false;
    EXPECT_EQ(ModelPreload(IdPath(610).c_str()), 0u);
    // The second request has to find the waiting entry of the first: the count stays at 1 and no
    // model exists yet.
    EXPECT_EQ(ModelPreload(IdPath(610).c_str()), 0u);
    EXPECT_EQ(MdlPreloadCount(), 1u);
    EXPECT_EQ(MdlInstanceLiveCount(), 0u);
    s_ready = true;
    // Asking again is enough to finish the entry; no update runs in between.
    EXPECT_EQ(ModelPreload(IdPath(610).c_str()), 1u);
    EXPECT_EQ(MdlInstanceLiveCount(), 1u);
    EXPECT_NE(MdlCacheFind(MDL_KIND_GEOMETRY, IdPath(610).c_str()), nullptr);
    // Asked again: the same entry, no second model.
    EXPECT_EQ(ModelPreload(IdPath(610).c_str()), 1u);
    EXPECT_EQ(MdlInstanceLiveCount(), 1u);
    ModelShutdown();
    EXPECT_EQ(MdlPreloadCount(), 0u);
    EXPECT_EQ(MdlInstanceLiveCount(), 0u);
    EXPECT_EQ(MdlCacheCount(), 0u);
}

// The limit is 32 entries, and only finished ones give way. With 30 finished and 5 pending, 3
// finished ones go and 27 + 5 = 32 stay; with 5 and 35, all 5 finished ones go and the 35 pending
// stay above the limit.
TEST_F(MdlPreloadTest, TrimmingKeepsTheMostRecentFinishedAndEveryPending) {
    struct Case {
        const char* name;
        unsigned finished, pending;
        unsigned left;
    };
    const Case cases[] = {
        {"forty finished", 40, 0, 32},
        {"thirty-two finished", 32, 0, 32},
        {"five finished, thirty-five pending", 5, 35, 35},
        {"thirty finished, five pending", 30, 5, 32},
    };
    for (const Case& c : cases) {
        uint32_t fileId = 700;
        for (unsigned i = 0; i < c.finished + c.pending; ++i) {
            WriteStream(fileId, MDL_STREAM_EXPANDED, MdlWriteFile(MdlFixtureModel()));
            // The first c.finished requests finish within their own call, the later ones stay
            // pending.
            s_ready = i < c.finished;
            ModelPreload(IdPath(fileId++).c_str());
        }
        // The first asks again: it becomes the most recent.
        s_ready = false;
        ModelPreload(IdPath(700).c_str());
        // The check still answers false, so the update cannot finish a pending entry and its
        // effect on the count is trimming alone.
        MdlPreloadUpdate();
        EXPECT_EQ(MdlPreloadCount(), c.left) << c.name;
        // A finished entry owns one live model and a pending one none, so 32 left with 5 pending
        // means 27 models.
        EXPECT_EQ(MdlPreloadCount() - c.pending, MdlInstanceLiveCount()) << c.name;
        if (c.finished > 32) {
            // With the check at false, only a kept entry can answer 1; had 700 been trimmed as the
            // oldest, this request would start a new pending entry.
            EXPECT_EQ(ModelPreload(IdPath(700).c_str()), 1u) << c.name; // kept
            EXPECT_EQ(MdlPreloadCount(), c.left) << c.name;
        }
        // The next case starts at file 700 again, so no entry may remain.
        MdlPreloadClear();
        EXPECT_EQ(MdlInstanceLiveCount(), 0u) << c.name;
    }
}

// A slot is filled when the file has something to draw: geosets for 800, a streak group alone for
// 803. File 801 has neither and 802 is never written, so both slots are null.
TEST_F(MdlLoadGeometriesTest, SlotsHoldOnlyGeometriesWithParts) {
    MdlDesc empty = MdlFixtureModel();
    empty.geosets.clear();
    MdlDesc streaksOnly = empty;
    streaksOnly.streakGroupBones = {0};
    WriteStream(800, MDL_STREAM_EXPANDED, MdlWriteFile(MdlFixtureModel()));
    WriteStream(801, MDL_STREAM_EXPANDED, MdlWriteFile(empty));
    WriteStream(803, MDL_STREAM_EXPANDED, MdlWriteFile(streaksOnly));
    const std::u16string names[] = {IdPath(800), IdPath(801), IdPath(802), IdPath(803)};
    const wchar* pointers[] = {names[0].c_str(), names[1].c_str(), names[2].c_str(), names[3].c_str()};
    MdlGeometryFile* slots[4] = {};
    MdlLoadGeometries(4, pointers, slots);
    ASSERT_NE(slots[0], nullptr);
    EXPECT_EQ(slots[0]->m_geometry.m_geosets.size(), 2u);
    // The single count is the slot's own hold on the file, which the caller gives back with
    // MdlFileRelease below.
    EXPECT_EQ(slots[0]->m_instanceCount, 1u);
    EXPECT_EQ(slots[1], nullptr);
    EXPECT_EQ(slots[2], nullptr);
    ASSERT_NE(slots[3], nullptr);
    MdlFileRelease(slots[0], 0);
    MdlFileRelease(slots[3], 0);
}
