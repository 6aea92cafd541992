// UiIconTest.cpp: the icon caches over real frames on the recording back end, their icons built by the
// composite module from pictures in a scratch archive and the composite fixture's data: their sizes and
// eviction order, a hit sharing the cached texture, items' own, composite and dyed pictures, the PvP entries
// kept apart by their pair where the key collides and dyed by it, unlock pictures, the item-change broadcast,
// the game view's item messages handed to the cache, and the caches filling again after the shut-down.
#include "Vq/Ui/Controls/UiIcon.h"
#include "Vq/Ui/Game/GmViewUiMsgLocal.h"

#include "Vq/Ui/Tests/UiArtTest.h"
#include "Vq/Ui/UiServicesLocal.h"
#include "Vq/UiMsg/UiMsg.h"

#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"
#include "Engine/Gr/GrNull.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTextureLocal.h"
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackComposite.h"
#include "Vq/Composite/CpsUiTexture.h"
#include "Vq/Composite/Tests/CpsDataTestSupport.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Item/Cli/ItCliRecv.h"
#include "Vq/Item/Cli/ItemCli.h"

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

// Picture files: an item's, another one it changes to, a PvP record's and an unlock record's; a file without
// a picture stands for items whose picture has not come.
constexpr uint32_t UI_ICON_TEST_ITEM_FILE = 0x5E001, UI_ICON_TEST_OTHER_FILE = 0x5E002;
constexpr uint32_t UI_ICON_TEST_PVP_FILE = 0x5E003, UI_ICON_TEST_UNLOCK_FILE = 0x5E004;
constexpr uint32_t UI_ICON_TEST_BARE_FILE = 0x5E00F;
constexpr uint32_t UI_ICON_TEST_ITEM = 0xFF00FF00, UI_ICON_TEST_OTHER = 0xFF0000FF, UI_ICON_TEST_PVP = 0xFFFFFF00;
constexpr uint32_t UI_ICON_TEST_UNLOCK = 0xFF00FFFF, UI_ICON_TEST_COMPOSITE = 0xFFFF00FF;
constexpr uint32_t UI_ICON_TEST_MISSING = 0xFFFF0000, UI_ICON_TEST_MASK = 0x80FFFFFF;
constexpr uint32_t UI_ICON_TEST_ITEM_TYPE = 2;
constexpr unsigned UI_ICON_TEST_PVP_RECORD = 4, UI_ICON_TEST_UNLOCK_RECORD = 12;
constexpr uint32_t UI_ICON_TEST_PVP_FLAGS = 0x40; // a record's own icon flags travel with the mixed-dye flag

// An item of the item module (made again when it exists): its picture file, flags and dye.
void UiIconTestItem(uint32_t itemId, uint32_t fileId = UI_ICON_TEST_BARE_FILE, uint32_t flags = 0,
                    uint32_t dyeColor = ITEM_COLOR_DEFAULT, uint32_t dyeByte = 0) {
    const ItemCliGeneral general = {itemId, fileId, UI_ICON_TEST_ITEM_TYPE, dyeByte, dyeColor, 0, 0, flags, 0};
    ItemCliOnGeneral(general, true);
}

class UiIconTest : public UiArtTest {
protected:
    UiIconTest() : UiArtTest({}) {}
    void SetUp() override {
        UiArtTest::SetUp();
        UiServicesSetSeamsForTest(&UI_ICON_TEST_SEAMS);
        ASSERT_NO_FATAL_FAILURE(m_scratch.OpenAsDefault("UiIconTest"));
        ASSERT_NO_FATAL_FAILURE(CpsTestLoad(PackCpsFixtureDesc()));
        // The fixed pictures shown for a model without one.
        m_files.Put(CGrTestFiles::IdPath(CPS_UI_MISSING_TEXTURE_ID),
                    PackCpsTexture(GR_FORMAT_DXT5, 16, 16, UI_ICON_TEST_MISSING));
        m_files.Put(CGrTestFiles::IdPath(CPS_UI_MISSING_MASK_ID), PackCpsTexture(GR_FORMAT_DXT5, 16, 16, UI_ICON_TEST_MASK));
        Picture(UI_ICON_TEST_ITEM_FILE, UI_ICON_TEST_ITEM, true);
        Picture(UI_ICON_TEST_OTHER_FILE, UI_ICON_TEST_OTHER, false);
        Picture(UI_ICON_TEST_PVP_FILE, UI_ICON_TEST_PVP, true);
        Picture(UI_ICON_TEST_UNLOCK_FILE, UI_ICON_TEST_UNLOCK, false);
        // The composite fixture's masked item shows the picture of its picture geometry.
        Picture(PACK_CPS_FILE_ITEM_MASKED_UI, UI_ICON_TEST_COMPOSITE, false);
        m_pvpRows.Set(UI_ICON_TEST_PVP_RECORD, 0, UI_ICON_TEST_PVP_FILE).Set(UI_ICON_TEST_PVP_RECORD, 6, UI_ICON_TEST_PVP_FLAGS);
        m_pvpRows.Load();
        m_unlockRows.Set(UI_ICON_TEST_UNLOCK_RECORD, 0, UI_ICON_TEST_UNLOCK_FILE);
        m_unlockRows.Load();
    }
    void TearDown() override {
        InContext([] { UiIconShutdown(); });
        UiServicesSetSeamsForTest(nullptr);
        CpsDataClear();
        m_scratch.Close();
        UiArtTest::TearDown();
    }
    // A model file's picture (stream 1, DXT5 as the content's) of one colour, with a half-transparent mask
    // (stream 12) when masked.
    void Picture(uint32_t fileId, uint32_t argb, bool masked) {
        wchar path[FILE_ID_PATH_CHARS];
        for (const unsigned stream : masked ? std::vector<unsigned>{1, 12} : std::vector<unsigned>{1}) {
            PackWriteArchiveStream(nullptr, fileId, stream, {1}); // the archive tells the picture is there
            FileIdToPath(fileId, stream, path);
            m_files.Put(path, PackCpsTexture(GR_FORMAT_DXT5, 32, 32, stream == 1 ? argb : UI_ICON_TEST_MASK));
        }
    }
    static uint32_t Texel(HGrTexture texture) {
        GrTextureComplete(texture);
        return GrNullTextureTexel(texture, 1, 1);
    }
    static uint32_t Width(HGrTexture texture) {
        GrTextureComplete(texture);
        GrTexture2dState state = {};
        IGrTexture2dGetState(texture, &state);
        return state.dims.width;
    }
    // The texel and width of an icon the caller gets (its reference closed).
    template <class F> std::pair<uint32_t, uint32_t> Look(F get) {
        std::pair<uint32_t, uint32_t> seen;
        InContext([&] {
            HGrTexture texture = get();
            seen = {Texel(texture), Width(texture)};
            HandleClose(texture);
        });
        return seen;
    }
    // An item made where the icons are asked for: in the interface's context.
    void Item(uint32_t itemId, uint32_t fileId, uint32_t flags = 0, uint32_t dyeColor = ITEM_COLOR_DEFAULT,
              uint32_t dyeByte = 0) {
        InContext([&] { UiIconTestItem(itemId, fileId, flags, dyeColor, dyeByte); });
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

    CExeScratchArchive m_scratch;
    CCpsConstRows m_pvpRows{CCpsConstRows::Find(ConstItemTables(), CONST_CHUNK_ITEM + 0)};
    CCpsConstRows m_unlockRows{CCpsConstRows::Find(ConstItemTables(), CONST_CHUNK_ITEM + 1)};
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
    {"items", UI_ICON_CACHE_ITEMS, 89,
     [](unsigned n) {
         UiIconTestItem(1000 + n);
         HandleClose(UiIconGetItem(1000 + n));
     },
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

TEST_F(UiIconTest, AHitSharesTheCachedPictureAndTheCallerHoldsItsOwnReference) {
    Item(7, UI_ICON_TEST_ITEM_FILE);
    HGrTexture first = nullptr, second = nullptr;
    InContext([&] {
        first = UiIconGetItem(7);
        second = UiIconGetItem(7);
    });
    EXPECT_EQ(Texel(first), UI_ICON_TEST_ITEM);
    // Each caller gets its own reference to the one cached texture: closing one leaves the other usable.
    EXPECT_NE(first, second);
    EXPECT_EQ(HandleGetObject(first, GR_TEXTURE_HANDLE_KEY), HandleGetObject(second, GR_TEXTURE_HANDLE_KEY));
    InContext([&] {
        HandleClose(first);
        UiIconForgetItem(7); // the cache's reference goes too
        EXPECT_EQ(UiIconGetCache(UI_ICON_CACHE_ITEMS).Count(), 0u);
        EXPECT_EQ(Texel(second), UI_ICON_TEST_ITEM);
        HandleClose(second);
    });
}

TEST_F(UiIconTest, AnItemsIconIsThePictureOfItsFileCompositeOrDyed) {
    struct Case {
        const char* what;
        uint32_t fileId, flags, dyeColor, dyeByte;
        uint32_t texel, width; // texel 0: any colour but the plain picture's
    };
    const Case cases[] = {
        {"plain", UI_ICON_TEST_OTHER_FILE, 0, ITEM_COLOR_DEFAULT, 0, UI_ICON_TEST_OTHER, 32},
        // A composite item shows its picture geometry's picture.
        {"composite", PACK_CPS_ID_ITEM_MASKED, ITEM_FLAG_COMPOSITE, ITEM_COLOR_DEFAULT, 0, UI_ICON_TEST_COMPOSITE, 32},
        // Masked and undyed: the picture as it is; dyed: coloured through the mask into a 64 x 64 texture.
        {"masked undyed", UI_ICON_TEST_ITEM_FILE, 0, ITEM_COLOR_DEFAULT, 0, UI_ICON_TEST_ITEM, 32},
        {"masked dyed", UI_ICON_TEST_ITEM_FILE, 0, 0, 0, 0, 64},
        // No picture yet: the fixed one.
        {"no picture", UI_ICON_TEST_BARE_FILE, 0, ITEM_COLOR_DEFAULT, 0, UI_ICON_TEST_MISSING, 16},
    };
    uint32_t itemId = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Item(++itemId, c.fileId, c.flags, c.dyeColor, c.dyeByte);
        const auto [texel, width] = Look([&] { return UiIconGetItem(itemId); });
        if (c.texel)
            EXPECT_EQ(texel, c.texel);
        else
            EXPECT_NE(texel, UI_ICON_TEST_ITEM);
        EXPECT_EQ(width, c.width);
    }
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
    for (size_t i = 0; i < textures.size(); ++i)
        for (size_t j = i + 1; j < textures.size(); ++j) EXPECT_NE(textures[i], textures[j]) << i << " " << j;

    // Each pair finds its own entry again.
    InContext([&] {
        for (size_t i = 0; i < std::size(pairs); ++i)
            EXPECT_EQ(cache.GetVariant(pairs[i].index, pairs[i].dyeValue), textures[i]) << i;
    });
    EXPECT_EQ(cache.Count(), 6u);

    // The icon is the record's picture; the undyed value 0 leaves it as it is, the pair's dye value (mixed
    // colours 1 and 2) goes through the mask into the 64 x 64 dyed picture.
    const auto undyed = Look([] { return UiIconGetPvpItem(UI_ICON_TEST_PVP_RECORD, ITEM_COLOR_IDENTITY); });
    EXPECT_EQ(undyed, std::make_pair(UI_ICON_TEST_PVP, 32u));
    EXPECT_EQ(Look([] { return UiIconGetPvpItem(UI_ICON_TEST_PVP_RECORD, 0x21); }).second, 64u);
}

TEST_F(UiIconTest, AnItemChangeForgetsTheIconAndBroadcastsCachedOrNot) {
    const uint32_t listener = Create();
    std::vector<std::pair<uint32_t, uint32_t>> records;
    On(listener, UI_MSG_ITEM_ICON_CHANGED, [&](const FrameMsgHdr*, uintptr_t msg, void*) {
        const uint32_t* record = (const uint32_t*)msg;
        records.push_back({record[0], record[1]});
        return 0;
    });
    Item(5, UI_ICON_TEST_OTHER_FILE);
    EXPECT_EQ(Look([] { return UiIconGetItem(5); }).first, UI_ICON_TEST_OTHER);
    // The item now shows another picture; until the change is told the cache keeps the old one.
    Item(5, UI_ICON_TEST_ITEM_FILE);
    EXPECT_EQ(Look([] { return UiIconGetItem(5); }).first, UI_ICON_TEST_OTHER);
    records.clear();
    InContext([&] {
        FrameSubscribeMsg(listener, UI_MSG_ITEM_ICON_CHANGED);
        UiIconItemChanged(6); // never looked up
        UiIconItemChanged(5);
    });
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], std::make_pair(6u, 0u));
    EXPECT_EQ(records[1], std::make_pair(5u, 0u));
    EXPECT_EQ(UiIconGetCache(UI_ICON_CACHE_ITEMS).Count(), 0u);

    // The next lookup builds the changed icon anew; forgetting an item tells nobody.
    EXPECT_EQ(Look([] { return UiIconGetItem(5); }).first, UI_ICON_TEST_ITEM);
    InContext([] { UiIconForgetItem(5); });
    EXPECT_EQ(records.size(), 2u);
    EXPECT_EQ(UiIconGetCache(UI_ICON_CACHE_ITEMS).Count(), 0u);
}

// The game view hands the item module's messages to the cache: a changed item and one whose files arrived are
// drawn anew, a destroyed one is forgotten; an item leaving its bag keeps its picture.
TEST_F(UiIconTest, TheGameViewsItemMessagesReachTheCache) {
    Item(5, UI_ICON_TEST_ITEM_FILE);
    const GmUiMsgCalls calls = GmUiMsgDefaultCalls();
    const struct {
        uint32_t msgId;
        bool kept;
    } cases[] = {{UI_MSG_ITEM_0F1, true}, {UI_MSG_ITEM_106, false}, {UI_MSG_ITEM_107, false},
                 {UI_MSG_ITEM_0F9, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.msgId);
        Look([] { return UiIconGetItem(5); });
        ASSERT_EQ(UiIconGetCache(UI_ICON_CACHE_ITEMS).Count(), 1u);
        // 0x100000F1's record is {inventory, item, bag slot, slot}; the others' {item}.
        const uint32_t words[4] = {c.msgId == UI_MSG_ITEM_0F1 ? 1u : 5u, 5, 0, 0};
        InContext([&] { calls.iconCacheTake(c.msgId, (uintptr_t)words); });
        EXPECT_EQ(UiIconGetCache(UI_ICON_CACHE_ITEMS).Count(), c.kept ? 1u : 0u);
        InContext([] { UiIconForgetItem(5); });
    }
    InContext([&] { calls.iconCacheTake(UI_MSG_ITEM_106, 0); }); // no record: nothing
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

TEST_F(UiIconTest, UnlockIconsAreTheUnlockRecordsPicture) {
    HGrTexture first = nullptr, second = nullptr;
    InContext([&] {
        first = UiIconGetUnlock(UI_ICON_TEST_UNLOCK_RECORD);
        second = UiIconGetUnlock(UI_ICON_TEST_UNLOCK_RECORD);
    });
    EXPECT_EQ(Texel(first), UI_ICON_TEST_UNLOCK);
    EXPECT_EQ(HandleGetObject(first, GR_TEXTURE_HANDLE_KEY), HandleGetObject(second, GR_TEXTURE_HANDLE_KEY));
    InContext([&] {
        HandleClose(first);
        HandleClose(second);
    });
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
