// AvCharAnimTest.cpp: the character animation table and weapon kinds, and animation sets built from written
// models: resolving with the kinds' orders and the sequence fallbacks, the slot cache, random runs, models
// that list their ids out of order or too many of them, and the cache that shares sets by file and deletes
// them a minute after their last user, on a clock that wraps at 32 bits during the tests.
#include "Vq/AgentView/AvCharAnim.h"
#include "Vq/AgentView/AvSeq.h"

#include "Base/Rtl/Random.h"
#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Vq/AgentView/Tests/AvModelFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

// The sequence key of animation 2 (calm idle) and of animation 0 (stance idle), whose fallbacks end in 2's.
constexpr uint32_t AV_CA_KEY_2 = 0x33E46F23;
constexpr uint32_t AV_CA_KEY_0 = 0x33E48DF5;

TEST(AvCharAnimTable, IdsAndPriorities) {
    EXPECT_EQ(AvCharAnimId(AV_CA_KEY_2, 0), 0x8985FC38u);
    // The letters' indices tell the kinds apart.
    std::set<uint32_t> ids;
    for (unsigned kind = 0; kind < AV_WEAPON_KINDS; ++kind) ids.insert(AvCharAnimId(AV_CA_KEY_2, kind));
    EXPECT_EQ(ids.size(), AV_WEAPON_KINDS);
    // The priorities the animation control ranks by, range by range.
    const std::pair<unsigned, uint32_t> firstOfRange[] = {
        {0, 0},    {3, 1},    {4, 16},   {7, 17},   {8, 24},   {12, 32},  {14, 48},  {17, 64},  {33, 80},
        {35, 272}, {41, 288}, {53, 384}, {55, 512}, {56, 513}, {57, 512}, {58, 513}, {59, 768}, {61, 1280}};
    for (size_t r = 0; r < std::size(firstOfRange); ++r) {
        const unsigned end = r + 1 < std::size(firstOfRange) ? firstOfRange[r + 1].first : CHAR_ANIMATIONS;
        for (unsigned a = firstOfRange[r].first; a < end; ++a)
            EXPECT_EQ(AvCharAnimGetRow(a).priority, firstOfRange[r].second) << a;
    }
    // Every kind's order starts with itself and names eight distinct kinds.
    for (unsigned kind = 0; kind < AV_WEAPON_KINDS; ++kind) {
        const AvWeaponKind& k = AvCharAnimGetKind(kind);
        EXPECT_EQ(k.order[0], kind);
        EXPECT_EQ(std::set<uint8_t>(std::begin(k.order), std::end(k.order)).size(), AV_WEAPON_ORDER) << kind;
    }
}

struct AvCaBitsCase {
    unsigned a, b;
    uint32_t set, clear;
};
const AvCaBitsCase s_avCaBitsCases[] = {
    {35, CHAR_ANIMATIONS, 0x20, 0x20}, // further set bits; 0x20 cleared as 35 does not keep it
    {3, CHAR_ANIMATIONS, 0, 0},        // keeps 0x20
    {55, 17, 0x410, 0x20 | 0x8},       // the next animation's set bits are cleared
    {7, 62, 0, 0x400},
    {36, 36, 0x1, 0x20 | 0x1},
};

TEST(AvCharAnimTable, TransitionBits) {
    for (const AvCaBitsCase& c : s_avCaBitsCases) {
        SCOPED_TRACE(testing::Message() << c.a << " then " << c.b);
        uint32_t setBits = 0xDEAD, clearBits = 0xDEAD;
        AvCharAnimTransitionBits(c.a, c.b, &setBits, &clearBits);
        EXPECT_EQ(setBits, c.set);
        EXPECT_EQ(clearBits, c.clear);
    }
}

// ---- Animation sets ---------------------------------------------------------------------------------

class AvCharAnimSetTest : public AvModelFixture {
protected:
    // The clock starts half a minute before the 32-bit tick wraps.
    AvCharAnimSetTest() { m_startTick = 0xFFFFFFFFu - 30000; }
    void SetUp() override {
        AvModelFixture::SetUp();
        RandomSeed(3, 5);
    }
    void TearDown() override {
        for (CCharAnimSet* set : m_sets) AvCharAnimRelease(set);
        AvCharAnimCacheShutdown();
        AvModelFixture::TearDown();
    }
    // A model of fileId whose sequences have ids (sorted, as model files list them).
    HModel Sorted(uint32_t fileId, std::vector<uint32_t> ids, const std::vector<uint32_t>& points = {}) {
        std::sort(ids.begin(), ids.end());
        return CreateModel(fileId, ids, points);
    }
    // The set of model, released by the fixture.
    CCharAnimSet* Get(HModel model, bool wantSpecial = false) {
        m_sets.push_back(AvCharAnimGet(model, wantSpecial));
        return m_sets.back();
    }
    void Release(CCharAnimSet* set) {
        m_sets.erase(std::find(m_sets.begin(), m_sets.end(), set));
        AvCharAnimRelease(set);
    }
    struct Found {
        bool ok;
        uint32_t id;
        unsigned index;
    };
    static Found Find(CCharAnimSet* set, unsigned kind, unsigned animation) {
        Found f = {false, 0, 99};
        f.ok = AvCharAnimFind(set, kind, animation, &f.id, &f.index);
        return f;
    }

    std::vector<CCharAnimSet*> m_sets;
};

TEST_F(AvCharAnimSetTest, AnAnimationResolvesToItsKindsId) {
    CCharAnimSet* set = Get(Sorted(100, {0x10, AvCharAnimId(AV_CA_KEY_2, 0)}));
    const Found f = Find(set, 0, 2);
    EXPECT_TRUE(f.ok);
    EXPECT_EQ(f.id, 0x8985FC38u);
    EXPECT_EQ(f.index, 1u);
    EXPECT_EQ(AvCharAnimSlot(set, 0, 2), 2u); // entry 1 + 1
}

// Kind 0 tries u, s, d, t, h, b, c, r, then the kinds its order leaves out, ascending: each round removes the
// kind found from a model that has the animation in every kind.
TEST_F(AvCharAnimSetTest, KindZeroFallsBackAlongItsOrderThenTheRest) {
    const unsigned expected[] = {0, 1, 9, 5, 3, 4, 8, 7, 2, 6, 10, 11};
    std::vector<unsigned> kinds = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    for (unsigned round = 0; round < AV_WEAPON_KINDS; ++round) {
        SCOPED_TRACE(round);
        std::vector<uint32_t> ids;
        for (unsigned kind : kinds) ids.push_back(AvCharAnimId(AV_CA_KEY_2, kind));
        const Found f = Find(Get(Sorted(110 + round, ids)), 0, 2);
        ASSERT_TRUE(f.ok);
        EXPECT_EQ(f.id, AvCharAnimId(AV_CA_KEY_2, expected[round]));
        kinds.erase(std::find(kinds.begin(), kinds.end(), expected[round]));
    }
}

struct AvCaFallbackCase {
    const char* name;
    std::vector<uint32_t> ids;
    unsigned kind, animation;
    uint32_t expected; // AV_SEQ_NONE: not found
};

TEST_F(AvCharAnimSetTest, SequenceKeyFallbacksAndTheSingleLetterFlag) {
    const uint32_t key44 = 0x34D2901F; // animation 44: single letter; falls back to 0x337C96C1, 0x3712868A
    const AvCaFallbackCase cases[] = {
        {"first fallback of the key, in another kind",
         {AvCharAnimId(0x3712868A, 5)},
         0,
         2,
         AvCharAnimId(0x3712868A, 5)},
        {"the row's second key", {AvCharAnimId(870579879, 3)}, 0, 5, AvCharAnimId(870579879, 3)},
        {"the own key in any kind before a fallback",
         {AvCharAnimId(0x3712868A, 0), AvCharAnimId(AV_CA_KEY_2, 11)},
         0,
         2,
         AvCharAnimId(AV_CA_KEY_2, 11)},
        {"single letter: the own key in another kind is passed over",
         {AvCharAnimId(key44, 1), AvCharAnimId(0x337C96C1, 0)},
         0,
         44,
         AvCharAnimId(0x337C96C1, 0)},
        {"single letter: the own kind's own key",
         {AvCharAnimId(key44, 1), AvCharAnimId(0x337C96C1, 0)},
         1,
         44,
         AvCharAnimId(key44, 1)},
        {"single letter: only the fallbacks go through every kind",
         {AvCharAnimId(key44, 1)},
         0,
         44,
         AV_SEQ_NONE},
        {"no sequence for any kind", {0x10, 0x20}, 4, 61, AV_SEQ_NONE},
    };
    uint32_t fileId = 130;
    for (const AvCaFallbackCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Found f = Find(Get(Sorted(fileId++, c.ids)), c.kind, c.animation);
        EXPECT_EQ(f.ok, c.expected != AV_SEQ_NONE);
        EXPECT_EQ(f.id, c.expected);
        if (!f.ok) EXPECT_EQ(f.index, 0u);
    }
}

// An answer is kept in the slot cache, a missing animation too, so the search runs once per slot.
TEST_F(AvCharAnimSetTest, AnswersAreCachedPerSlot) {
    CCharAnimSet* set = Get(Sorted(140, {AvCharAnimId(AV_CA_KEY_2, 0), 0xF0000000}));
    EXPECT_EQ(AvCharAnimSlot(set, 0, 61), 0u);
    EXPECT_FALSE(Find(set, 0, 61).ok);
    EXPECT_EQ(AvCharAnimSlot(set, 0, 61), AV_CHAR_ANIM_SLOT_NONE);
    EXPECT_FALSE(Find(set, 0, 61).ok);
    EXPECT_EQ(AvCharAnimSlot(set, 1, 61), 0u); // other slots are untouched

    // Entry 0: the raw index would read as "not resolved yet" and search again on every call.
    EXPECT_TRUE(Find(set, 3, 2).ok);
    EXPECT_EQ(AvCharAnimSlot(set, 3, 2), 1u);
    const Found again = Find(set, 3, 2);
    EXPECT_EQ(again.id, AvCharAnimId(AV_CA_KEY_2, 0));
}

TEST_F(AvCharAnimSetTest, EachSequenceOfARunComesUp) {
    const uint32_t id = AvCharAnimId(AV_CA_KEY_2, 0);
    CCharAnimSet* set = Get(CreateModel(150, {0x10, id, id, id, 0xF0000000}));
    std::set<unsigned> seen;
    for (unsigned i = 0; i < 40; ++i) {
        const Found f = Find(set, 0, 2);
        EXPECT_EQ(f.id, id);
        seen.insert(f.index);
    }
    EXPECT_EQ(seen, (std::set<unsigned>{1, 2, 3}));
    unsigned first = 99;
    EXPECT_TRUE(AvCharAnimFindFirst(set, 0, AV_CA_KEY_2, &first));
    EXPECT_EQ(first, 1u);
}

TEST_F(AvCharAnimSetTest, FindFirstTriesTheKindTwoNeighboursAndU) {
    const uint32_t m = 0x11111111, other = 0x22222222;
    // Sorted ids: m as d (kind 9), then other as u.
    CCharAnimSet* set = Get(CreateModel(160, {AvCharAnimId(m, 9), AvCharAnimId(other, 0)}));
    const struct {
        unsigned kind;
        uint32_t m;
        bool found;
        unsigned index;
    } cases[] = {
        {0, m, true, 0},     // u, s, then d
        {9, m, true, 0},     // its own letter
        {5, m, false, 0},    // t, s, r, u: d is not among them
        {5, other, true, 1}, // u, last
        {3, other, true, 1}, // h, b, w, then u
        {0, 0x33333333, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << std::hex << c.m);
        unsigned index = 77;
        EXPECT_EQ(AvCharAnimFindFirst(set, c.kind, c.m, &index), c.found);
        if (c.found) EXPECT_EQ(index, c.index);
    }
}

TEST_F(AvCharAnimSetTest, SpecialsAndActionPoints) {
    const std::vector<uint32_t> ids = {0x3036F616, 0x313AC9D1, 0x50000000, 0x5E4178FF, 0x5E4178FF};
    CCharAnimSet* special = Get(CreateModel(170, ids, {0x30, 0x10, 0x20}), true);
    std::set<uint32_t> seen;
    for (unsigned i = 0; i < 40; ++i) seen.insert(AvCharAnimRandomSpecial(special));
    EXPECT_EQ(seen, (std::set<uint32_t>{0x3036F616, 0x313AC9D1, 0x5E4178FF}));
    EXPECT_EQ(AvCharAnimRandomSpecial(Get(CreateModel(171, ids))), AV_SEQ_NONE); // not asked for

    // The model lists its points unsorted; the search by halving finds each.
    for (uint32_t point : {0x10u, 0x20u, 0x30u})
        EXPECT_TRUE(AvCharAnimHasActionPoint(special, point)) << point;
    for (uint32_t point : {0x0u, 0x15u, 0x40u})
        EXPECT_FALSE(AvCharAnimHasActionPoint(special, point)) << point;
}

TEST_F(AvCharAnimSetTest, AModelThatDidNotLoadAnswersNothing) {
    CCharAnimSet* set = Get(CreateModel(180, {}));
    EXPECT_FALSE(Find(set, 0, 2).ok);
    unsigned index = 0;
    EXPECT_FALSE(AvCharAnimFindFirst(set, 0, AV_CA_KEY_2, &index));
    EXPECT_EQ(AvCharAnimRandomSpecial(set), AV_SEQ_NONE);
    EXPECT_FALSE(AvCharAnimHasActionPoint(set, 0));
}

// ---- Models that break the file's rules ------------------------------------------------------------------

// The 256th distinct id: its raw index, 255, would read as "no sequence".
TEST_F(AvCharAnimSetTest, AModelOf300IdsResolvesIts256th) {
    const uint32_t target = AvCharAnimId(AV_CA_KEY_2, 0);
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < 255; ++i) ids.push_back(0x10000000 + i);
    ids.push_back(target);
    for (uint32_t i = 0; i < 44; ++i) ids.push_back(0xF0000000 + i);
    CCharAnimSet* set = Get(CreateModel(200, ids));
    const Found f = Find(set, 0, 2);
    EXPECT_TRUE(f.ok);
    EXPECT_EQ(f.id, target);
    EXPECT_EQ(f.index, 255u);
}

// Lookups by halving need ascending ids: a model listing them otherwise is sorted, with an Error line. An
// id's second run (not next to its first) is left out.
TEST_F(AvCharAnimSetTest, IdsOutOfOrderAreSorted) {
    const uint32_t idle0 = AvCharAnimId(AV_CA_KEY_0, 0), idle2 = AvCharAnimId(AV_CA_KEY_2, 0);
    ASSERT_GT(idle0, idle2);
    GrLogCapture log;
    CCharAnimSet* set = Get(CreateModel(210, {idle0, idle2, idle0}));
    EXPECT_EQ(log.Count(LOG_ERROR, "out of id order"), 1u);
    for (unsigned i = 0; i < 20; ++i) {
        const Found f = Find(set, 0, 0);
        EXPECT_EQ(f.id, idle0); // unsorted, halving would miss it and fall back to idle2
        EXPECT_EQ(f.index, 0u);
    }
    EXPECT_EQ(Find(set, 0, 2).index, 1u);
}

// The slot cache holds entry + 1 in 16 bits below the 0xFFFF marker: ids past the 65,534th are left out.
TEST_F(AvCharAnimSetTest, AModelOfTooManyIdsKeepsTheFirst65534) {
    const uint32_t idle2 = AvCharAnimId(AV_CA_KEY_2, 0), idle0 = AvCharAnimId(AV_CA_KEY_0, 0);
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < 65533; ++i) ids.push_back(0x10000000 + i);
    ids.push_back(idle2); // the last kept
    ids.push_back(idle0); // the first left out
    ids.push_back(0xF0000000);
    GrLogCapture log;
    CCharAnimSet* set = Get(CreateModel(220, ids));
    EXPECT_EQ(log.Count(LOG_ERROR, "kept the first 65534"), 1u);
    const Found f2 = Find(set, 0, 2);
    EXPECT_EQ(f2.id, idle2);
    EXPECT_EQ(f2.index, 65533u);
    EXPECT_EQ(AvCharAnimSlot(set, 0, 2), 65534u);
    EXPECT_EQ(Find(set, 0, 0).id, idle2); // its own id is gone: its fallback key's
}

// ---- The cache
// ---------------------------------------------------------------------------------------------

// Two characters of one file share its set; released, it stays a minute (the clock wrapping meanwhile) and
// serves the next character of that file, then goes. The file changes in between: a set that still answers
// from the first content is the kept one.
TEST_F(AvCharAnimSetTest, ASharedSetOutlivesItsUsersForAMinute) {
    const uint32_t asU = AvCharAnimId(AV_CA_KEY_2, 0), asT = AvCharAnimId(AV_CA_KEY_2, 5);
    // A new character's model of file 230 holding id, after the models before it are gone.
    auto character = [this](uint32_t id) {
        CloseModels();
        ModelShutdown();
        return CreateModel(230, {id});
    };
    CCharAnimSet* first = Get(CreateModel(230, {asU}));
    CCharAnimSet* second = Get(CreateModel(230, {asU}));
    EXPECT_EQ(first, second);
    EXPECT_NE(Get(CreateModel(231, {asU})), first); // another file
    Release(first);
    Release(second);

    TimeAdvance(60000);
    ASSERT_LT(TimeGetMs(), m_startTick); // wrapped
    CCharAnimSet* kept = Get(character(asT));
    EXPECT_EQ(Find(kept, 0, 2).id, asU);
    Release(kept);

    TimeAdvance(60001);
    CCharAnimSet* rebuilt = Get(character(asT));
    EXPECT_EQ(Find(rebuilt, 0, 2).id, asT);
    Release(rebuilt);

    // Sweeps run 15 s apart at most: after one at 50 s, a set idle for 60,001 ms waits for the next.
    TimeAdvance(50000);
    Release(Get(CreateModel(232, {asU})));
    TimeAdvance(10001);
    EXPECT_EQ(Find(Get(character(asU)), 0, 2).id, asT);
}

using AvCharAnimSetDeathTest = AvCharAnimSetTest;

TEST_F(AvCharAnimSetDeathTest, ShuttingDownWithASetInUseAsserts) {
    Get(CreateModel(240, {0x10}));
    EXPECT_DEATH(AvCharAnimCacheShutdown(), "GetRefCount");
}

} // namespace
