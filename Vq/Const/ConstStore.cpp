// ConstStore.cpp: the in-game store's entries with their image table, the category index built from them
// at commit, and the store region rule.
#include "Vq/Const/ConstSkill.h"
#include "Vq/Const/ConstTextLocal.h"

#include "Base/Rtl/Assert.h"

namespace {

constexpr unsigned STORE_RECORD_BYTES = 44;
constexpr unsigned STORE_CATEGORIES_MAX = 2; // the category byte is 0 or 1
constexpr uint8_t s_storeSubKinds[] = {1, 8, 9, 26, 250};

ConstStoreEntry s_storeStaged[CONST_STORE_ENTRIES];
ConstStoreEntry s_store[CONST_STORE_ENTRIES];
// The entries sorted by category byte with the start-up index sort, and each category's span of it.
const ConstStoreEntry* s_storeIndex[CONST_STORE_ENTRIES];
ConstStoreCategory s_storeCategory[STORE_CATEGORIES_MAX];
unsigned s_storeCategories;

bool StoreSubKindValid(uint8_t subKind) {
    for (uint8_t valid : s_storeSubKinds)
        if (subKind == valid) return true;
    return false;
}

bool StoreRowValid(unsigned i, const ConstStoreEntry& entry, uint16_t zero) {
    if (!StoreSubKindValid(entry.subKind))
        return ConstTextRefuse("store entries", i, "sub-kind", entry.subKind);
    return ConstTextCheckFields("store entries", i,
                                {{"category", entry.category, STORE_CATEGORIES_MAX - 1},
                                 {"zero bytes", zero, 0},
                                 {"region", entry.region, 6},
                                 {"name text", entry.nameText, CONST_NO_TEXT},
                                 {"second text", entry.secondText, CONST_NO_TEXT},
                                 {"kind", entry.kind, 3},
                                 {"third text", entry.thirdText, CONST_NO_TEXT}});
}

bool StoreRead(ConstReader& reader) {
    for (unsigned i = 0; i < CONST_STORE_ENTRIES; ++i) {
        ConstStoreEntry& entry = s_storeStaged[i];
        entry.entry = reader.U32();
        entry.category = reader.U8();
        entry.subKind = reader.U8();
        const uint16_t zero = reader.U16();
        entry.region = reader.U32();
        entry.nameText = reader.U32();
        entry.secondText = reader.U32();
        entry.kind = reader.U32();
        entry.thirdText = reader.U32();
        entry.iconFile = reader.U32();
        entry.secondFile = reader.U32();
        entry.sharedFile = reader.U32();
        entry.furtherFile = reader.U32();
        if (!StoreRowValid(i, entry, zero)) return false;
    }
    return true;
}

// The index: entries in table order sorted by category byte, then one category per run of equal bytes.
void StoreBuildIndex() {
    ConstSortEntry sorted[CONST_STORE_ENTRIES];
    for (unsigned i = 0; i < CONST_STORE_ENTRIES; ++i) sorted[i] = {s_store[i].category, i};
    ConstSortIndex(sorted, CONST_STORE_ENTRIES);
    s_storeCategories = 0;
    for (unsigned i = 0; i < CONST_STORE_ENTRIES; ++i) {
        s_storeIndex[i] = &s_store[sorted[i].index];
        if (!s_storeCategories ||
            (*s_storeCategory[s_storeCategories - 1].first)->category != s_storeIndex[i]->category)
            s_storeCategory[s_storeCategories++].first = &s_storeIndex[i];
        s_storeCategory[s_storeCategories - 1].last = &s_storeIndex[i];
    }
}

void StoreCommit() {
    for (unsigned i = 0; i < CONST_STORE_ENTRIES; ++i) s_store[i] = s_storeStaged[i];
    StoreBuildIndex();
}

// Hand-made rows for the products the store's fixture catalog sells, beside the placeholder rows: their
// category, most per purchase, region (the regional copies of one product in regions 1 to 6) and pictures.
struct StoreFixtureRow {
    uint8_t first, last; // entries
    uint8_t category;
    uint8_t most;
    bool regional; // the span's entries are one product in regions 1, 2, ...
};
constexpr StoreFixtureRow s_storeFixtureRows[] = {
    {0, 5, 0, 1, true},   {6, 6, 0, 1, false},  {7, 12, 0, 1, true},  {13, 14, 0, 1, false},
    {17, 18, 0, 1, false}, {19, 19, 0, 26, false}, {31, 36, 0, 1, true}, {49, 55, 1, 1, false},
    {61, 61, 1, 8, false}, {64, 68, 0, 1, false}, {71, 71, 1, 1, false}, {80, 80, 1, 1, false},
    {88, 88, 1, 9, false}, {89, 90, 1, 1, false}, {99, 99, 1, 1, false},
};
constexpr uint32_t STORE_FIXTURE_PICTURES = 0x10100; // + entry; the second pictures at + 0x100 + entry
// The fixture's products shown other than as plain products (kind 0): the skill products (kind 3) and an
// add-on (kind 1), each with a description that embeds its pictures (texts of the fixture's string files).
struct StoreFixtureKind {
    uint8_t first, last; // entries
    uint32_t kind, description;
};
constexpr StoreFixtureKind s_storeFixtureKinds[] = {
    {61, 61, 0, 91100}, {88, 88, 0, 91100}, {19, 19, 1, 91101}, {49, 53, 3, 91103},
};

void StoreWritePlaceholder(ConstWriter& writer) {
    for (unsigned i = 0; i < CONST_STORE_ENTRIES; ++i) {
        const StoreFixtureRow* fixture = nullptr;
        for (const StoreFixtureRow& row : s_storeFixtureRows)
            if (i >= row.first && i <= row.last) fixture = &row;
        writer.U32(i);
        writer.U8(fixture ? fixture->category : 0);
        writer.U8(fixture ? fixture->most : s_storeSubKinds[0]);
        writer.U16(0);
        writer.U32(fixture && fixture->regional ? i - fixture->first + 1 : 0); // region
        const StoreFixtureKind* shown = nullptr;
        for (const StoreFixtureKind& row : s_storeFixtureKinds)
            if (i >= row.first && i <= row.last) shown = &row;
        writer.U32(CONST_NO_TEXT);
        writer.U32(CONST_NO_TEXT);
        writer.U32(shown ? shown->kind : 0);
        writer.U32(shown ? shown->description : CONST_NO_TEXT);
        writer.U32(fixture ? STORE_FIXTURE_PICTURES + i : 0);
        writer.U32(fixture ? STORE_FIXTURE_PICTURES + 0x100 + i : 0);
        writer.U32(0);
        writer.U32(0);
    }
}

const ConstTable s_storeTables[] = {
    {CONST_CHUNK_TEXT + 6, "store entries", CONST_STORE_ENTRIES, STORE_RECORD_BYTES, StoreRead, StoreCommit,
     StoreWritePlaceholder},
};

} // namespace

ConstTableList ConstStoreTables() {
    return {s_storeTables, arrsize(s_storeTables)};
}

const ConstStoreEntry* ConstStoreGetEntry(unsigned entry) {
    if (entry >= CONST_STORE_ENTRIES) ASSERT_TEXT("index < arrsize(s_store)");
    ConstTextEnsurePlaceholder();
    return &s_store[entry];
}

unsigned ConstStoreGetCategoryCount() {
    ConstTextEnsurePlaceholder();
    return s_storeCategories;
}

const ConstStoreCategory* ConstStoreGetCategory(unsigned category) {
    ConstTextEnsurePlaceholder();
    if (category >= s_storeCategories) ASSERT_TEXT("category < s_categories");
    return &s_storeCategory[category];
}

unsigned ConstStoreGetRegion(unsigned territory, unsigned language) {
    if (territory != 2) return 1;
    switch (language) {
    case 2:
        return 3;
    case 3:
        return 5;
    case 4:
        return 4;
    case 5:
        return 6;
    default:
        return 2;
    }
}
