// UiIconTest.cpp: the icon caches over real frames on the recording back end: their sizes and eviction
// order, the PvP entries kept apart by their pair where the key collides, the item-change broadcast, and the
// caches filling again after the shut-down.
#include "Vq/Ui/Controls/UiIcon.h"

#include "Vq/Ui/Tests/UiArtTest.h"
#include "Vq/Ui/UiMsg.h"
#include "Vq/Ui/UiServicesLocal.h"

#include "Base/Rtl/StandIn.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Const/ConstSkill.h"

#include <algorithm>
#include <functional>
#include <list>
#include <random>
#include <string>
#include <vector>

namespace {

// Skills read with an icon file of their own (the placeholder rows have none).
const ConstSkillData* UiIconTestSkill(unsigned skill) {
    static ConstSkillData s_record;
    s_record = {};
    s_record.skillId = skill;
    s_record.iconFileId = 500000 + skill;
    return &s_record;
}
const UiServicesSeams UI_ICON_TEST_SEAMS = {nullptr, nullptr, nullptr, UiIconTestSkill};

class UiIconTest : public UiArtTest {
protected:
    UiIconTest() : UiArtTest({}) {}
    void SetUp() override {
        UiArtTest::SetUp();
        UiServicesSetSeamsForTest(&UI_ICON_TEST_SEAMS);
        s_calls.clear();
        StandInSetRecorder([](const char* receiver, const char* args) {
            s_calls.push_back(std::string(receiver) + " " + args);
        });
    }
    void TearDown() override {
        InContext([] { UiIconShutdown(); });
        StandInSetRecorder(nullptr);
        UiServicesSetSeamsForTest(nullptr);
        UiArtTest::TearDown();
    }
    static unsigned Calls(const char* receiver) {
        unsigned count = 0;
        for (const std::string& call : s_calls) count += call.rfind(receiver, 0) == 0;
        return count;
    }
    // The cache's keys from the most to the least recently used.
    static std::vector<uint32_t> Keys(EUiIconCache kind) {
        std::vector<uint32_t> keys;
        const UiIconCache& cache = UiIconGetCache(kind);
        for (const UiIconCacheNode* node = cache.Newest(); node; node = cache.Older(node))
            keys.push_back(node->key);
        return keys;
    }
    static bool Holds(EUiIconCache kind, uint32_t key) {
        const std::vector<uint32_t> keys = Keys(kind);
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    }

    static inline std::vector<std::string> s_calls;
};

// One kind of cache as the game reaches it: its maximum and a lookup of its n-th distinct id (n from 1).
struct UiIconCacheCase {
    const char* name;
    EUiIconCache kind;
    unsigned maxCount;
    std::function<void(unsigned n)> lookUp;
    std::function<uint32_t(unsigned n)> key;
};

const UiIconCacheCase UI_ICON_CACHE_CASES[] = {
    {"items", UI_ICON_CACHE_ITEMS, 89, [](unsigned n) { HandleClose(UiIconGetItem(1000 + n)); },
     [](unsigned n) { return 1000 + n; }},
    // Index 1 in a new dye value each time: every lookup is a new pair.
    {"pvp items", UI_ICON_CACHE_PVP_ITEMS, 89, [](unsigned n) { HandleClose(UiIconGetPvpItem(1, n)); },
     [](unsigned n) { return ITEM_PVP_ITEM_COUNT + n; }},
    {"unlocks", UI_ICON_CACHE_UNLOCKS, 89, [](unsigned n) { HandleClose(UiIconGetUnlock(n)); },
     [](unsigned n) { return n; }},
    {"skills", UI_ICON_CACHE_SKILLS, 64, [](unsigned n) { UiIconGetCache(UI_ICON_CACHE_SKILLS).Get(n); },
     [](unsigned n) { return n; }},
};

} // namespace

TEST_F(UiIconTest, EachCacheKeepsItsMaximumAndEvictsTheLeastRecentlyUsed) {
    for (const UiIconCacheCase& c : UI_ICON_CACHE_CASES) {
        SCOPED_TRACE(c.name);
        const UiIconCache& cache = UiIconGetCache(c.kind);
        EXPECT_EQ(cache.MaxCount(), c.maxCount);
        InContext([&] {
            for (unsigned n = 1; n <= c.maxCount; ++n) c.lookUp(n);
        });
        EXPECT_EQ(cache.Count(), c.maxCount);
        EXPECT_TRUE(Holds(c.kind, c.key(1)));

        // Id 1 looked up again goes to the front, so id 2 is now the one looked up longest ago.
        InContext([&] { c.lookUp(1); });
        EXPECT_EQ(Keys(c.kind).front(), c.key(1));
        EXPECT_EQ(Keys(c.kind).back(), c.key(2));

        // The next distinct id evicts id 2 alone; the count stays at the maximum.
        InContext([&] { c.lookUp(c.maxCount + 1); });
        EXPECT_EQ(cache.Count(), c.maxCount);
        EXPECT_FALSE(Holds(c.kind, c.key(2)));
        EXPECT_TRUE(Holds(c.kind, c.key(1)));
        EXPECT_TRUE(Holds(c.kind, c.key(3)));
        EXPECT_EQ(Keys(c.kind).front(), c.key(c.maxCount + 1));
        EXPECT_EQ(Keys(c.kind).size(), c.maxCount);
    }
}

TEST_F(UiIconTest, AHitCreatesNothingAndTheCallerHoldsItsOwnReference) {
    HGrTexture first = nullptr, second = nullptr;
    InContext([&] {
        first = UiIconGetItem(7);
        second = UiIconGetItem(7);
    });
    EXPECT_EQ(Calls("CpsGetItemIcon"), 1u);
    EXPECT_EQ(s_calls.back(), "CpsGetItemIcon 7");
    // Each caller gets its own reference to the cached texture: closing one leaves the other usable.
    EXPECT_NE(first, second);
    InContext([&] {
        HandleClose(first);
        UiIconForgetItem(7); // the cache's reference goes too
        EXPECT_EQ(UiIconGetCache(UI_ICON_CACHE_ITEMS).Count(), 0u);
        HandleClose(second);
    });
}

TEST_F(UiIconTest, PvpEntriesAreKeptApartByTheirPairWhereTheKeysCollide) {
    UiIconCache& cache = UiIconGetCache(UI_ICON_CACHE_PVP_ITEMS);
    struct Pair {
        uint32_t index, dyeValue;
    };
    // (1, 0) and (0, 340) share the key 340, as do (2, 0) and (1, 340); (3, 5) and (3, 6) share the index.
    const Pair pairs[] = {{1, 0}, {0, 340}, {2, 0}, {1, 340}, {3, 5}, {3, 6}};
    std::vector<HGrTexture> textures;
    InContext([&] {
        for (const Pair& p : pairs) textures.push_back(cache.GetVariant(p.index, p.dyeValue));
    });
    EXPECT_EQ(cache.Count(), 6u);
    EXPECT_EQ(Calls("CpsGetPvpItemIcon"), 6u);
    for (size_t i = 0; i < textures.size(); ++i)
        for (size_t j = i + 1; j < textures.size(); ++j) EXPECT_NE(textures[i], textures[j]) << i << " " << j;

    // Each pair finds its own entry again, without a new icon.
    InContext([&] {
        for (size_t i = 0; i < std::size(pairs); ++i)
            EXPECT_EQ(cache.GetVariant(pairs[i].index, pairs[i].dyeValue), textures[i]) << i;
    });
    EXPECT_EQ(Calls("CpsGetPvpItemIcon"), 6u);

    // The icon is asked with the record's icon, the mixed-dye flag and the dye value of the pair.
    s_calls.clear();
    InContext([] { HandleClose(UiIconGetPvpItem(4, 77)); });
    const ConstItemPvpItem* record = ConstItemPvpGetItem(4);
    char expected[128];
    snprintf(expected, sizeof(expected), "CpsGetPvpItemIcon file %u flags 0x%x dye 77 variant %u",
             record->iconFileId, record->iconFlags | ITEM_COLOR_FLAG_MIXED, record->variant);
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(s_calls[0], expected);
}

TEST_F(UiIconTest, AnItemChangeForgetsTheIconAndBroadcastsCachedOrNot) {
    const uint32_t listener = Create();
    std::vector<std::pair<uint32_t, uint32_t>> records;
    On(listener, UI_MSG_ITEM_ICON_CHANGED, [&](const FrameMsgHdr*, uintptr_t msg, void*) {
        const uint32_t* record = (const uint32_t*)msg;
        records.push_back({record[0], record[1]});
        return 0;
    });
    InContext([&] {
        FrameSubscribeMsg(listener, UI_MSG_ITEM_ICON_CHANGED);
        HandleClose(UiIconGetItem(5));
        UiIconItemChanged(6); // never looked up
        UiIconItemChanged(5);
    });
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], std::make_pair(6u, 0u));
    EXPECT_EQ(records[1], std::make_pair(5u, 0u));
    EXPECT_EQ(UiIconGetCache(UI_ICON_CACHE_ITEMS).Count(), 0u);

    // The next lookup builds the changed icon anew; forgetting an item tells nobody.
    InContext([] {
        HandleClose(UiIconGetItem(5));
        UiIconForgetItem(5);
    });
    EXPECT_EQ(Calls("CpsGetItemIcon 5"), 2u);
    EXPECT_EQ(records.size(), 2u);
    EXPECT_EQ(UiIconGetCache(UI_ICON_CACHE_ITEMS).Count(), 0u);
}

TEST_F(UiIconTest, AfterTheShutdownEachCacheFillsToItsMaximumBeforeEvicting) {
    for (const UiIconCacheCase& c : UI_ICON_CACHE_CASES) {
        SCOPED_TRACE(c.name);
        InContext([&] {
            for (unsigned n = 1; n <= c.maxCount + 3; ++n) c.lookUp(n);
            UiIconShutdown();
        });
        EXPECT_EQ(UiIconGetCache(c.kind).Count(), 0u);
        EXPECT_TRUE(Keys(c.kind).empty());
        // Ids 101.. are all new: the cache takes the maximum of them without losing one.
        InContext([&] {
            for (unsigned n = 101; n < 101 + c.maxCount; ++n) c.lookUp(n);
        });
        EXPECT_EQ(UiIconGetCache(c.kind).Count(), c.maxCount);
        EXPECT_TRUE(Holds(c.kind, c.key(101)));
        InContext([&] { c.lookUp(101 + c.maxCount); });
        EXPECT_FALSE(Holds(c.kind, c.key(101)));
        EXPECT_EQ(UiIconGetCache(c.kind).Count(), c.maxCount);
    }
}

TEST_F(UiIconTest, UnlockIconsComeFromTheUnlockRecord) {
    InContext([] {
        HandleClose(UiIconGetUnlock(12));
        HandleClose(UiIconGetUnlock(12));
    });
    const ConstItemPvpUnlock* record = ConstItemPvpGetUnlock(12);
    char expected[96];
    snprintf(expected, sizeof(expected), "CpsGetUnlockIcon file %u flags 0x%x", record->iconFileId,
             record->flags | ITEM_COLOR_FLAG_MIXED);
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(s_calls[0], expected);
}

namespace {

HGrTexture s_sharedTexture = nullptr;
unsigned s_created = 0;
HGrTexture UiIconTestCreate(uint32_t) {
    ++s_created;
    return HandleCast<HGrTexture>(HandleDuplicate(s_sharedTexture));
}
HGrTexture UiIconTestCreateVariant(uint32_t, uint32_t) {
    return UiIconTestCreate(0);
}

} // namespace

TEST_F(UiIconTest, RandomStepsKeepTheOrderOfAStandardListModel) {
    InContext([] {
        const uint32_t white = 0xffffffff;
        s_sharedTexture = GrTextureCreateColor(&white);
    });
    std::mt19937 random(3);
    // A cache answers ids (Get, Forget) or pairs (GetVariant), never both; Clear either.
    for (const auto& run : {std::pair{1u, false}, std::pair{2u, false}, std::pair{5u, false},
                                            std::pair{13u, false}, std::pair{1u, true}, std::pair{2u, true},
                                            std::pair{5u, true}}) {
        const unsigned maxCount = run.first;
        const bool variant = run.second;
        SCOPED_TRACE(testing::Message() << maxCount << (variant ? " pairs" : " ids"));
        // The model: (key, index, dye) from the most to the least recently used.
        struct Entry {
            uint32_t key, index, dye;
            bool operator==(const Entry&) const = default;
        };
        std::list<Entry> model;
        InContext([&] {
            UiIconCache cache(maxCount, UiIconTestCreate, UiIconTestCreateVariant);
            for (unsigned step = 0; step < 3000; ++step) {
                unsigned what = random() % 16;
                if (what < 14) what = variant ? 7 + what % 7 : what % 7;
                const unsigned created = s_created;
                bool hit = false;
                if (what < 7) {
                    const uint32_t id = 1 + random() % 24;
                    cache.Get(id);
                    auto found = std::find(model.begin(), model.end(), Entry{id, id, 0});
                    hit = found != model.end();
                    if (hit) model.erase(found);
                    model.push_front({id, id, 0});
                } else if (what < 14) {
                    // Pairs around the colliding keys: index 0..2, dyes 0 or 340 apart.
                    const uint32_t index = random() % 3, dye = (random() % 2) * 340 + random() % 2;
                    cache.GetVariant(index, dye);
                    const Entry entry = {index * 340 + dye, index, dye};
                    auto found = std::find(model.begin(), model.end(), entry);
                    hit = found != model.end();
                    if (hit) model.erase(found);
                    model.push_front(entry);
                } else if (what < 15 && !variant) {
                    const uint32_t id = 1 + random() % 24;
                    cache.Forget(id);
                    auto found = std::find(model.begin(), model.end(), Entry{id, id, 0});
                    if (found != model.end()) model.erase(found);
                    hit = true;
                } else if (what == 15 || variant) {
                    cache.Clear();
                    model.clear();
                    hit = true;
                }
                if (model.size() > maxCount) model.pop_back();
                ASSERT_EQ(s_created - created, hit ? 0u : 1u) << step;
                std::vector<Entry> order;
                for (const UiIconCacheNode* node = cache.Newest(); node; node = cache.Older(node))
                    order.push_back({node->key, node->index, node->dyeValue});
                ASSERT_EQ(order, std::vector<Entry>(model.begin(), model.end())) << step;
                ASSERT_EQ(cache.Count(), model.size()) << step;
            }
        });
    }
    InContext([] { HandleClose(s_sharedTexture); });
}
