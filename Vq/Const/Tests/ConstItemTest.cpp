// ConstItemTest.cpp: the item tables read from small images (records field by field, malformed rows refused),
// the dye decoding (packed, mixed, and the undyed answer to dye values that name no colour), starter items,
// the composite layout, the costume sets and the accessors' assertions.
#include "Vq/Const/ConstItem.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Vq/Const/ConstImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The tables' numbers within the item chunks, in the image's order.
enum : unsigned {
    // ItemTestTable adds these numbers to CONST_CHUNK_ITEM to form a chunk id, so their order must
    // follow the chunk ids. A new table goes before ITEM_TEST_TABLES, which the loops over all
    // tables use as their bound.
    ITEM_TEST_PVP_ITEMS,
    ITEM_TEST_PVP_UNLOCKS,
    ITEM_TEST_BOOKS,
    ITEM_TEST_ELEMENTS,
    ITEM_TEST_FORMULAS,
    ITEM_TEST_ATTRIBUTE_TEXTS,
    ITEM_TEST_DESCRIPTION_TEXTS,
    ITEM_TEST_COLOR_TEXTS,
    ITEM_TEST_DYES,
    ITEM_TEST_STARTERS,
    ITEM_TEST_LAYOUTS,
    ITEM_TEST_BODIES,
    ITEM_TEST_HATS,
    ITEM_TEST_TABLES,
};

// Searches the list by chunk id rather than by position, so a table's place in the list does not
// matter. The reference points into list.tables, not into the local list, and so outlives this
// call.
const ConstTable& ItemTestTable(unsigned table) {
    const ConstTableList list = ConstItemTables();
    for (unsigned i = 0; i < list.count; ++i)
        if (list.tables[i].chunkId == CONST_CHUNK_ITEM + table) return list.tables[i];
    // ADD_FAILURE marks the test failed but does not leave the function, so a table must still be
    // returned. The first one stands in and gives the caller a valid reference.
    ADD_FAILURE() << "no item table " << table;
    return list.tables[0];
}

// One table's image: its placeholder records, with the records a test replaces.
class ItemTestImage {
public:
    // Starts from the table's own placeholder records, so every record a test does not patch is
    // one the reader accepts, and whatever the reader then refuses comes from the patch.
    explicit ItemTestImage(unsigned table) : m_table(ItemTestTable(table)) {
        TArray<uint8_t> bytes;
        ConstWriter writer(&bytes);
        m_table.writePlaceholder(writer);
        m_bytes.assign(bytes.Ptr(), bytes.Ptr() + bytes.Count());
    }
    // Replaces record index with what write writes, which must be one whole record.
    ItemTestImage& Set(unsigned index, const std::function<void(ConstWriter&)>& write) {
        // The record goes into a buffer of its own first, so its length can be compared with
        // recordBytes before it is copied over the old one. Records lie back to back with no
        // header: record index starts at byte index * recordBytes.
        TArray<uint8_t> record;
        ConstWriter writer(&record);
        write(writer);
        EXPECT_EQ(record.Count(), m_table.recordBytes) << m_table.name;
        memcpy(&m_bytes[index * m_table.recordBytes], record.Ptr(), m_table.recordBytes);
        return *this;
    }
    // Overwrites the 32-bit field at byte offset of record index.
    ItemTestImage& SetField(unsigned index, unsigned offset, uint32_t value) {
        // Least significant byte first: 0x00000102 is stored as 02 01 00 00. The shift binds
        // looser than the product, so the amount is 8 * i: 0, 8, 16 and 24.
        for (unsigned i = 0; i < 4; ++i)
            m_bytes[index * m_table.recordBytes + offset + i] = (uint8_t)(value >> 8 * i);
        return *this;
    }
    unsigned Bytes() const { return (unsigned)m_bytes.size(); }
    // The reader is told of bytes bytes only, which may be fewer than the image holds; this is how
    // a test cuts a table short. No commit follows, so the rows in use stay as they were.
    bool Read(unsigned bytes) const {
        ConstReader reader(m_bytes.data(), bytes);
        return m_table.read(reader);
    }
    bool Read() const { return Read(Bytes()); }
    // Reads and, when the read was clean, makes the rows the table in use.
    bool Load() const {
        // Reading and committing are two steps, and a failed read returns before the commit. Since
        // the image began as the placeholder, a commit also drops the records an earlier test had
        // set in the same table.
        if (!Read()) return false;
        m_table.commit();
        return true;
    }

private:
    // A reference, not a copy: it refers to the entry in the list that ConstItemTables returned.
    const ConstTable& m_table;
    std::vector<uint8_t> m_bytes;
};

// The Error lines logged while it lives.
class ItemTestErrors {
public:
    // The lines are cleared before the handler is added, so each watcher starts from none. Create
    // it after the image is built and just before the call under test, so that the count covers
    // that call alone.
    ItemTestErrors() {
        s_lines.clear();
        LogAddHandler(Handler);
    }
    ~ItemTestErrors() { LogRemoveHandler(Handler); }
    const std::vector<std::string>& Lines() const { return s_lines; }

private:
    // The log takes a plain function with no object to pass along, which is why this is static and
    // collects into a static vector. Other severities are ignored, so the tests' counts are of
    // errors alone.
    static unsigned Handler(unsigned severity, const wchar* text) {
        if (severity != LOG_ERROR) return 0;
        std::string line;
        // Narrowing character by character keeps ASCII text as it is, which is enough for the
        // table names, field names and numbers the tests search for.
        for (; *text; ++text) line += (char)*text;
        s_lines.push_back(line);
        return 0;
    }
    // Shared by all watchers, so use one at a time: a second one alive would clear the first one's
    // lines.
    static inline std::vector<std::string> s_lines;
};

// Writes the words in list order, four bytes each, so the nth word of a record starts at byte
// offset 4 * n, counting from 0. The offsets in the malformed cases are counted the same way.
void ItemTestWords(ConstWriter& w, std::initializer_list<uint32_t> words) {
    for (uint32_t word : words) w.U32(word);
}

// Taking the array by reference fixes its length at five and lets a caller pass a braced list. The
// tolerance of 1e-5 absorbs the rounding of expected values written with about seven digits.
void ItemTestExpectAdjust(const float* got, const float (&expected)[5]) {
    for (unsigned i = 0; i < 5; ++i) EXPECT_NEAR(got[i], expected[i], 1e-5f) << "value " << i;
}

// The adjustment of the undyed packed value, 57,400: saturation 14 steps of 2.214 / 31.
constexpr float ITEM_TEST_UNDYED[5] = {0.0f, 1.0f, 0.0f, 0.99987f, 1.0f};

} // namespace

// Loads every item table with its placeholder first, then asks the accessors, so the answers do
// not depend on which tests ran before.
TEST(ConstItemTables, PlaceholdersHoldTheCountsAndReadAsNone) {
    for (unsigned t = 0; t < ITEM_TEST_TABLES; ++t) {
        ItemTestImage image(t);
        const ConstTable& table = ItemTestTable(t);
        SCOPED_TRACE(table.name);
        // The image is the records and nothing else, so its size must be exactly count times
        // recordBytes; the byte arithmetic in Set and SetField relies on this.
        EXPECT_EQ(image.Bytes(), table.count * table.recordBytes);
        EXPECT_TRUE(image.Load());
    }
    EXPECT_EQ(ConstItemPvpGetItem(339)->iconFileId, 0u);
    EXPECT_EQ(ConstItemPvpGetItem(339)->nameText, CONST_NO_TEXT);
    // Professions run from 0 to 10, so 11 is one past them. The table accepts it here, while 12 is
    // refused in the malformed cases.
    EXPECT_EQ(ConstItemPvpGetUnlock(389)->profession, 11u);
    EXPECT_EQ(ConstItemGetBook(32)->titleText, CONST_NO_TEXT);
    EXPECT_EQ(ConstItemGetAttributeText(558), CONST_NO_TEXT);
    EXPECT_EQ(ConstItemGetDescriptionText(355), CONST_NO_TEXT);
    EXPECT_EQ(ConstItemGetColor(13), CONST_NO_TEXT);
    EXPECT_EQ(ConstCostumeGetBodyAura(23), ITEM_AURA_NONE);
    EXPECT_EQ(ConstCostumeGetHatAura(1), ITEM_AURA_NONE);
    EXPECT_EQ(ConstCostumeFindBodySet(0, 0), 0u); // empty entries hold no file
    // Starts at a value other than 0, so that the 0 expected below proves the call wrote it. The
    // arguments 10, 1, 5 and 7 are the highest profession, sex, blit id and component that the
    // accessor's assertions let through.
    unsigned count = 7;
    ConstCompositeGetRects(10, 1, 5, 7, &count);
    EXPECT_EQ(count, 0u);
    // The placeholder dye is neutral: the identity adjustment, not the undyed one.
    float adjust[5];
    // Dye value 13 is colour 13 alone, which is taken straight from its record. Material 49 is the
    // last one below 50, from where materials fall back to material 1.
    ConstItemColorDecode(13, ITEM_COLOR_FLAG_MIXED, 49, adjust);
    ItemTestExpectAdjust(adjust, {0.0f, 1.0f, 0.0f, 1.0f, 1.0f});
}

// Writes one record per table with mostly different values, so that a field read from the wrong
// offset shows up as a wrong number.
TEST(ConstItemTables, RecordsReadBackFieldByField) {
    // Several values sit at the top of their range: item type 46, variant 33, value 3 and word
    // count 6 are accepted, while 47, 34, 4 and 7 are refused in the malformed cases. Eight
    // leading words and six data words make up the record.
    ASSERT_TRUE(ItemTestImage(ITEM_TEST_PVP_ITEMS)
                    .Set(7,
                         [](ConstWriter& w) {
                             ItemTestWords(w, {901, 902, 46, 33, 5, 3, 0x10, 6, 1, 2, 3, 4, 5, 6});
                         })
                    .Load());
    const ConstItemPvpItem* item = ConstItemPvpGetItem(7);
    EXPECT_EQ(item->iconFileId, 901u);
    EXPECT_EQ(item->nameText, 902u);
    EXPECT_EQ(item->itemType, 46u);
    EXPECT_EQ(item->variant, 33u);
    EXPECT_EQ(item->profession, 5u);
    EXPECT_EQ(item->value, 3u);
    EXPECT_EQ(item->iconFlags, 0x10u);
    EXPECT_EQ(item->wordCount, 6u);
    EXPECT_EQ(item->words[5], 6u);

    // Nine leading words, then the five data words. The ninth, 5, is the data-word count and also
    // its maximum, since 6 is refused.
    ASSERT_TRUE(ItemTestImage(ITEM_TEST_PVP_UNLOCKS)
                    .Set(389,
                         [](ConstWriter& w) {
                             ItemTestWords(w, {801, 802, 40, 2, 0x21, 1, 4, 5000, 5, 9, 8, 7, 6, 5});
                         })
                    .Load());
    const ConstItemPvpUnlock* unlock = ConstItemPvpGetUnlock(389);
    EXPECT_EQ(unlock->iconFileId, 801u);
    EXPECT_EQ(unlock->itemType, 40u);
    EXPECT_EQ(unlock->value, 2u);
    EXPECT_EQ(unlock->flags, 0x21u);
    EXPECT_EQ(unlock->value2, 1u);
    EXPECT_EQ(unlock->profession, 4u);
    EXPECT_EQ(unlock->unlockKey, 5000u);
    EXPECT_EQ(unlock->words[4], 5u);

    // Six leading words are followed by three arrays of ITEM_BOOK_PAGES words: pages, page kinds
    // and page flags. The unused tail of each array must be written too, or the record would be
    // too short for Set.
    ASSERT_TRUE(ItemTestImage(ITEM_TEST_BOOKS)
                    .Set(5,
                         [](ConstWriter& w) {
                             ItemTestWords(w, {5, 4, 3, 700, 701, 2, 71, 72});
                             for (unsigned i = 2; i < ITEM_BOOK_PAGES; ++i) w.U32(0);
                             ItemTestWords(w, {ITEM_BOOK_PAGE_KIND_NONE, 9001});
                             for (unsigned i = 2; i < ITEM_BOOK_PAGES; ++i) w.U32(0);
                             // The page count is 2, so the third flags word is out of use. In a
                             // used page even 8 is refused, so accepting 0xFFFF here shows that
                             // the check stops at the page count.
                             ItemTestWords(w, {0, 7, 0xFFFF}); // past the pages: not read as flags
                             for (unsigned i = 3; i < ITEM_BOOK_PAGES; ++i) w.U32(0);
                         })
                    .Load());
    const ConstItemBook* book = ConstItemGetBook(5);
    EXPECT_EQ(book->value1, 4u);
    EXPECT_EQ(book->value2, 3u);
    EXPECT_EQ(book->titleText, 700u);
    EXPECT_EQ(book->fileId, 701u);
    ASSERT_EQ(book->pageCount, 2u);
    EXPECT_EQ(book->pages[1], 72u);
    EXPECT_EQ(book->pageKinds[0], ITEM_BOOK_PAGE_KIND_NONE);
    EXPECT_EQ(book->pageKinds[1], 9001u);
    EXPECT_EQ(book->pageFlags[1], 7u);

    ASSERT_TRUE(ItemTestImage(ITEM_TEST_ELEMENTS)
                    .Set(40,
                         [](ConstWriter& w) {
                             ItemTestWords(w, {600, 0x1FF, 37});
                         })
                    .Load());
    EXPECT_EQ(ConstItemGetElement(40)->flags, 0x1FFu);
    EXPECT_EQ(ConstItemGetElement(40)->index, 37u);

    // {15 of element 38 at 10.0, share 1} has value 150.
    ASSERT_TRUE(ItemTestImage(ITEM_TEST_FORMULAS)
                    .Set(1497,
                         [](ConstWriter& w) {
                             w.F32(150.0f);
                             // Gold cost, second cost and ingredient count, then the first
                             // ingredient's element and amount; its unit value and share follow as
                             // floats.
                             ItemTestWords(w, {15000, 15, 1, 38, 15});
                             w.F32(10.0f);
                             w.F32(1.0f);
                             // Fills the remaining three ingredients, four words each, so the
                             // record has its full size. With an ingredient count of 1 they are
                             // not in use.
                             for (unsigned i = 0; i < 4 * 3; ++i) w.U32(0);
                         })
                    .Load());
    const ConstItemFormula* formula = ConstItemGetFormula(1497);
    // Exact float comparison holds here because 150, 10 and 1 have exact binary forms.
    EXPECT_EQ(formula->value, 150.0f);
    EXPECT_EQ(formula->goldCost, 15000u);
    EXPECT_EQ(formula->secondCost, 15u);
    ASSERT_EQ(formula->ingredientCount, 1u);
    EXPECT_EQ(formula->ingredients[0].element, 38u);
    EXPECT_EQ(formula->ingredients[0].amount, 15u);
    EXPECT_EQ(formula->ingredients[0].unitValue, 10.0f);
    EXPECT_EQ(formula->ingredients[0].share, 1.0f);

    ASSERT_TRUE(
        ItemTestImage(ITEM_TEST_ATTRIBUTE_TEXTS).Set(558, [](ConstWriter& w) { w.U32(100297); }).Load());
    ASSERT_TRUE(ItemTestImage(ITEM_TEST_DESCRIPTION_TEXTS).Set(0, [](ConstWriter& w) { w.U32(12); }).Load());
    ASSERT_TRUE(ItemTestImage(ITEM_TEST_COLOR_TEXTS).Set(13, [](ConstWriter& w) { w.U32(13); }).Load());
    EXPECT_EQ(ConstItemGetAttributeText(558), 100297u);
    EXPECT_EQ(ConstItemGetDescriptionText(0), 12u);
    EXPECT_EQ(ConstItemGetColor(13), 13u);
}

// Patches one record per case and expects one error line that names the table, the record and the
// field. Two tables get marked rows beforehand, which must still be there at the end.
TEST(ConstItemTables, MalformedRowsAreRefusedAndTheTablesInUseStay) {
    // The offset is in bytes from the start of the record, the value a raw 32-bit word. Floats are
    // therefore given by their bits, such as 0x7FC00000 for NaN.
    struct Patch {
        unsigned offset;
        uint32_t value;
    };
    struct MalformedCase {
        unsigned table;
        unsigned record;
        Patch patch;
        Patch second; // offset ~0u: none
        const char* field;
    };
    // ~0u lies past the end of any record, so it cannot be mistaken for a real field offset.
    constexpr Patch NONE = {~0u, 0};
    // Ranges are tried just outside their ends, such as item types 1 and 47. Some faults need a
    // second patch to bring the bad field into use: formula 9 gets an ingredient count of 2, and
    // then offset 32, which is 16 bytes past the first ingredient at 16, holds the second one's
    // element. The book case skips six leading words, the pages and the kinds, then one more word,
    // to reach the second page's flags.
    const MalformedCase cases[] = {
        {ITEM_TEST_PVP_ITEMS, 0, {4, 100299}, NONE, "name text 100299"},
        {ITEM_TEST_PVP_ITEMS, 1, {8, 1}, NONE, "item type 1"},
        {ITEM_TEST_PVP_ITEMS, 2, {8, 47}, NONE, "item type 47"},
        {ITEM_TEST_PVP_ITEMS, 3, {12, 34}, NONE, "variant 34"},
        {ITEM_TEST_PVP_ITEMS, 4, {16, 0}, NONE, "profession 0"},
        {ITEM_TEST_PVP_ITEMS, 5, {16, 12}, NONE, "profession 12"},
        {ITEM_TEST_PVP_ITEMS, 6, {20, 4}, NONE, "value 4"},
        {ITEM_TEST_PVP_ITEMS, 339, {28, 7}, NONE, "data-word count 7"},
        {ITEM_TEST_PVP_UNLOCKS, 0, {8, 47}, NONE, "item type 47"},
        {ITEM_TEST_PVP_UNLOCKS, 1, {12, 4}, NONE, "value 4"},
        {ITEM_TEST_PVP_UNLOCKS, 2, {20, 3}, NONE, "second value 3"},
        {ITEM_TEST_PVP_UNLOCKS, 3, {24, 12}, NONE, "profession 12"},
        {ITEM_TEST_PVP_UNLOCKS, 5, {28, 4}, NONE, "unlock key (not ascending) 4"}, // equals record 4's
        {ITEM_TEST_PVP_UNLOCKS, 389, {32, 6}, NONE, "data-word count 6"},
        {ITEM_TEST_BOOKS, 0, {4, 5}, NONE, "first value 5"},
        {ITEM_TEST_BOOKS, 1, {8, 4}, NONE, "second value 4"},
        {ITEM_TEST_BOOKS, 2, {12, 100299}, NONE, "title text 100299"},
        {ITEM_TEST_BOOKS, 32, {20, 19}, NONE, "page count 19"},
        // Record 3 has two pages; the second one's flags name a bit past the three known ones.
        {ITEM_TEST_BOOKS, 3, {20, 2}, {4 * (6 + 2 * ITEM_BOOK_PAGES + 1), 8}, "page flags 8"},
        {ITEM_TEST_ELEMENTS, 40, {8, 38}, NONE, "index 38"},
        {ITEM_TEST_FORMULAS, 0, {0, 0x7FC00000}, NONE, "value"}, // NaN
        {ITEM_TEST_FORMULAS, 1, {4, 0}, NONE, "gold cost 0"},
        {ITEM_TEST_FORMULAS, 2, {4, 15001}, NONE, "gold cost 15001"},
        {ITEM_TEST_FORMULAS, 3, {8, 2}, NONE, "second cost 2"},
        {ITEM_TEST_FORMULAS, 4, {12, 0}, NONE, "ingredient count 0"},
        {ITEM_TEST_FORMULAS, 5, {12, 5}, NONE, "ingredient count 5"},
        {ITEM_TEST_FORMULAS, 6, {16, 41}, NONE, "ingredient element 41"},
        {ITEM_TEST_FORMULAS, 7, {20, 0}, NONE, "ingredient amount 0"},
        {ITEM_TEST_FORMULAS, 8, {28, 0x7F800000}, NONE, "ingredient share"}, // infinity
        {ITEM_TEST_FORMULAS, 9, {12, 2}, {32, 41}, "ingredient element 41"}, // the second one in use
        {ITEM_TEST_ATTRIBUTE_TEXTS, 7, {0, 100299}, NONE, "text id 100299"},
        {ITEM_TEST_DESCRIPTION_TEXTS, 8, {0, 0xFFFFFFFF}, NONE, "text id 4294967295"},
        {ITEM_TEST_COLOR_TEXTS, 13, {0, 100299}, NONE, "text id 100299"},
        // Composite layouts: offsets that fall, or pass the room; rectangles outside their texture
        // (record 2 is blit id 2, 256 x 128; record 3 is blit id 3, which has no texture).
        {ITEM_TEST_LAYOUTS, 0, {4, 3}, NONE, "rectangle offset 0"},
        {ITEM_TEST_LAYOUTS, 1, {32, 33}, NONE, "rectangle offset 33"},
        {ITEM_TEST_LAYOUTS, 2, {32, 1}, {36 + 8, 257}, "rectangle outside its texture 0"},
        {ITEM_TEST_LAYOUTS, 2, {32, 2}, {36 + 16 + 12, 129}, "rectangle outside its texture 1"},
        {ITEM_TEST_LAYOUTS, 2, {32, 1}, {36, 5}, "rectangle outside its texture 0"}, // left past right
        {ITEM_TEST_LAYOUTS, 3, {32, 1}, {36 + 8, 1}, "rectangle outside its texture 0"},
        {ITEM_TEST_BODIES, 22, {0, 45}, NONE, "aura 45"},
        {ITEM_TEST_HATS, 58, {0, 45}, NONE, "aura 45"},
    };
    // Rows in use that a refused image must leave alone.
    ASSERT_TRUE(ItemTestImage(ITEM_TEST_PVP_ITEMS).SetField(9, 0, 4242).Load());
    // Record 22 is set 23, because costume sets are numbered from 1. The aura 7 is checked under
    // that number at the end.
    ASSERT_TRUE(ItemTestImage(ITEM_TEST_BODIES).SetField(22, 0, 7).Load());
    for (const MalformedCase& c : cases) {
        const ConstTable& table = ItemTestTable(c.table);
        SCOPED_TRACE(std::string(table.name) + " " + c.field);
        // A fresh image for each case, so patches do not pile up and the record named in the error
        // can only be the one patched here.
        ItemTestImage image(c.table);
        image.SetField(c.record, c.patch.offset, c.patch.value);
        if (c.second.offset != NONE.offset) image.SetField(c.record, c.second.offset, c.second.value);
        ItemTestErrors errors;
        EXPECT_FALSE(image.Read());
        // One line exactly: a bad row is reported once and no follow-up errors come after it.
        // ASSERT also guards the access to element 0 below, which would be invalid on an empty
        // vector.
        ASSERT_EQ(errors.Lines().size(), 1u);
        const std::string& line = errors.Lines()[0];
        // Looks for the text inside the line, so whatever the log puts before or after it does not
        // matter. For the floats the expected text ends at the field's name and leaves the printed
        // number open.
        EXPECT_NE(line.find(std::string(table.name) + " record " + std::to_string(c.record) + ": " + c.field),
                  std::string::npos)
            << line;
    }
    // Every table cut short by a byte is refused too.
    for (unsigned t = 0; t < ITEM_TEST_TABLES; ++t) {
        ItemTestImage image(t);
        SCOPED_TRACE(ItemTestTable(t).name);
        ItemTestErrors errors;
        // One byte less leaves the last field of the last record incomplete, while all the records
        // before it are whole.
        EXPECT_FALSE(image.Read(image.Bytes() - 1));
        ASSERT_EQ(errors.Lines().size(), 1u);
        EXPECT_NE(errors.Lines()[0].find("cut short"), std::string::npos) << errors.Lines()[0];
    }
    // Both tables were read again with bad data and cut short in between, so the marked values
    // prove that a refused read leaves the rows in use alone.
    EXPECT_EQ(ConstItemPvpGetItem(9)->iconFileId, 4242u);
    EXPECT_EQ(ConstCostumeGetBodyAura(23), 7u);
}

TEST(ConstItemColor, PackedAdjustments) {
    struct PackedCase {
        uint32_t dye;
        float expected[5];
    };
    // The expected values show the packing. Bits 14-15 give the first as -0.25 + n / 12, bits
    // 12-13 the second as 0.5 + 0.25 n, bits 7-11 the third as n / 31 of a full turn, bits 2-6 the
    // fourth as n * 2.214 / 31, and bits 0-1 the fifth as 1 + 0.1 n. The last case has n = 1, 2,
    // 1, 1, 1: -0.1667, 1.0, 0.2027, 0.0714 and 1.1.
    const PackedCase cases[] = {
        {ITEM_COLOR_DEFAULT, {0.0f, 1.0f, 0.0f, 0.99987f, 1.0f}},
        {0xFFFF0000 | ITEM_COLOR_DEFAULT,
         {0.0f, 1.0f, 0.0f, 0.99987f, 1.0f}}, // bits above the fields ignored
        {0, {-0.25f, 0.5f, 0.0f, 0.0f, 1.0f}},
        {0xFFFF, {0.0f, 1.25f, 6.2831855f, 2.214f, 1.3f}},
        {1u << 14 | 2u << 12 | 1u << 7 | 1u << 2 | 1u, {-0.1666667f, 1.0f, 0.2026834f, 0.0714194f, 1.1f}},
    };
    for (const PackedCase& c : cases) {
        SCOPED_TRACE(c.dye);
        float adjust[5];
        ConstItemColorDecode(c.dye, 0, 0, adjust);
        ItemTestExpectAdjust(adjust, c.expected);
    }
    // What counts as undyed depends on the mixed flag. Without it only the default packed value
    // does, and 0 is a real dye. With it 0 does, whatever the other flag bits hold, and the
    // default value, 0xE038, is not undyed because its groups 8 and 3 name colours.
    EXPECT_TRUE(ConstItemColorIsDefault(ITEM_COLOR_DEFAULT, 0));
    EXPECT_TRUE(ConstItemColorIsDefault(0, ITEM_COLOR_FLAG_MIXED | 0x11));
    EXPECT_FALSE(ConstItemColorIsDefault(0, 0));
    EXPECT_FALSE(ConstItemColorIsDefault(ITEM_COLOR_DEFAULT, ITEM_COLOR_FLAG_MIXED));
}

// The dye table is loaded once for the whole suite, which works because these tests only read it.
// A test that loaded other dyes would change the results of those after it.
class ConstItemMixedDye : public testing::Test {
protected:
    // Material 0: colour 3 a red, 5 a green, 7 a dark grey; material 1: colour 3 another record. The rest
    // neutral.
    static void SetUpTestSuite() {
        // The inner lambda keeps its own copy of the bytes, as it runs inside Set after this call
        // has returned. A dye record is five single bytes, not 32-bit words.
        auto dye = [](std::vector<uint8_t> bytes) {
            return [bytes](ConstWriter& w) {
                for (uint8_t b : bytes) w.U8(b);
            };
        };
        // Records are ordered by material, then colour: material * ITEM_COLORS + colour.
        ASSERT_TRUE(ItemTestImage(ITEM_TEST_DYES)
                        .Set(0 * ITEM_COLORS + 3, dye({100, 60, 0, 64, 0}))
                        .Set(0 * ITEM_COLORS + 5, dye({140, 80, 85, 64, 0}))
                        .Set(0 * ITEM_COLORS + 7, dye({120, 250, 0, 0, 2}))
                        .Set(1 * ITEM_COLORS + 3, dye({200, 30, 64, 128, 100}))
                        .Load());
    }
    static void Decode(uint32_t dye, unsigned material, float adjust[5]) {
        ConstItemColorDecode(dye, ITEM_COLOR_FLAG_MIXED, material, adjust);
    }
};

TEST_F(ConstItemMixedDye, DisplayColoursAreTheRecordsAsRgb) {
    // The same records as below: the red, the green and the grey of material 0, and material 1's own record
    // of colour 3 (hue 64 of 255 = 90.4 degrees, saturation 128 / 64 held at 1, lightness 100 / 510 + 0.25:
    // green 0.892 + 0, red 0.892 * 0.494).
    struct RgbCase {
        unsigned color, material;
        uint32_t rgb;
    };
    // The result is 0xRRGGBB, each channel rounded to the nearest of 255. For the red, lightness 0
    // / 510 + 0.25 at full saturation gives 0.5, so 127.5 becomes 128, or 0x80. The grey has
    // saturation 0 and lightness 2 / 510 + 0.25 = 0.2539, so 64.75 becomes 65, or 0x41, in all
    // three channels.
    const RgbCase cases[] = {
        {3, 0, 0x800000},
        {5, 0, 0x008000},
        {7, 0, 0x414141},
        {3, 1, 0x70E400},
    };
    for (const RgbCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.color << " material " << c.material);
        EXPECT_EQ(ConstItemColorGetRgb(c.color, c.material), c.rgb);
    }
}

TEST_F(ConstItemMixedDye, ColoursAreTakenDirectlyOrAveraged) {
    // Worked by hand. The red {100, 60, 0, 64, 0} is RGB (128, 0, 0); back to a record it is hue 0,
    // saturation 1 -> 70, lightness 64. The green is RGB (0, 128, 0), hue 85. The grey is RGB (65, 65, 65);
    // with the red it averages to (97, 33, 33) (the half rounded up), saturation 0.4923 -> 38, lightness 65.
    struct MixedCase {
        uint32_t dye;
        unsigned material;
        float expected[5];
    };
    // A dye value holds one colour per four bits, lowest first. A record's bytes decode as (b0 -
    // 128) / 255, b1 * 4 / 256, b2 / 256 of a full turn, b3 * 4 / 256 and b4 * 2 / 256. For 0x37,
    // b0 is the mean of 120 and 100, 110, which gives -18 / 255; b1 is the mean of 250 and 60,
    // 155, plus 10, which gives 165.
    const MixedCase cases[] = {
        // One colour alone: its record as it is.
        {3, 0, {-28 / 255.0f, 0.9375f, 0.0f, 1.0f, 0.0f}},
        {13, 0, {0.0f, 1.0f, 0.0f, 1.0f, 1.0f}},
        // One colour above the lowest group, and two equal colours: the same RGB, the round trip and +10 on
        // b1.
        {0x30, 0, {-28 / 255.0f, 70 * 4 / 256.0f, 0.0f, 70 * 4 / 256.0f, 0.5f}},
        {0x33, 0, {-28 / 255.0f, 70 * 4 / 256.0f, 0.0f, 70 * 4 / 256.0f, 0.5f}},
        {0xE3F03, 0, {-28 / 255.0f, 70 * 4 / 256.0f, 0.0f, 70 * 4 / 256.0f, 0.5f}}, // 0, 14 and 15 are empty
        {0x55, 0, {12 / 255.0f, 90 * 4 / 256.0f, 2.0862138f, 70 * 4 / 256.0f, 0.5f}},
        // Two colours: mean brightness and contrast, the mean colour rounded up.
        {0x37, 0, {-18 / 255.0f, 165 * 4 / 256.0f, 0.0f, 38 * 4 / 256.0f, 65 * 2 / 256.0f}},
        // Materials from 50 up are material 1.
        {3, 1, {72 / 255.0f, 0.46875f, 1.5707964f, 2.0f, 200 / 256.0f}},
        {3, 50, {72 / 255.0f, 0.46875f, 1.5707964f, 2.0f, 200 / 256.0f}},
        {3, 0xFFFFFFFF, {72 / 255.0f, 0.46875f, 1.5707964f, 2.0f, 200 / 256.0f}},
    };
    for (const MixedCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.dye << std::dec << " material " << c.material);
        ItemTestErrors errors;
        float adjust[5];
        Decode(c.dye, c.material, adjust);
        ItemTestExpectAdjust(adjust, c.expected);
        // Empty groups next to real colours are skipped without an error; an error is logged when
        // no colour is left or when there are more than four.
        EXPECT_TRUE(errors.Lines().empty());
    }
}

TEST_F(ConstItemMixedDye, ServerValuesWithoutColoursDecodeAsUndyed) {
    // None of these has a four-bit group from 1 to 13: 0xEFE0, for one, is made of 0, 14, 15 and
    // 14. The answer must be the undyed adjustment, with one error logged, rather than a mean over
    // no colours.
    for (uint32_t dye : {0u, 14u, 15u, 0xEFE0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(dye);
        ItemTestErrors errors;
        float adjust[5];
        Decode(dye, 0, adjust);
        ItemTestExpectAdjust(adjust, ITEM_TEST_UNDYED);
        ASSERT_EQ(errors.Lines().size(), 1u);
        EXPECT_NE(errors.Lines()[0].find("ConstItemColorDecode"), std::string::npos);
    }
}

TEST_F(ConstItemMixedDye, OfFiveColoursTheLowestFourCount) {
    // Colours 3, 3, 3, 3 and then the grey 7, which would darken the mean if it counted.
    float expected[5];
    // Two equal colours and four equal ones have the same mean, so 0x33 supplies the expected
    // result for 0x3333.
    Decode(0x33, 0, expected);
    ItemTestErrors errors;
    float adjust[5];
    Decode(0x73333, 0, adjust);
    // Compared exactly rather than within a tolerance: the fifth colour must have no influence at
    // all.
    for (unsigned i = 0; i < 5; ++i) EXPECT_EQ(adjust[i], expected[i]) << i;
    ASSERT_EQ(errors.Lines().size(), 1u);
    EXPECT_NE(errors.Lines()[0].find("ConstItemColorDecode"), std::string::npos);
}

TEST(ConstItemStarter, RowsByChapterTypeAndProfession) {
    // Rows [chapter - 1][type][profession] of 11 professions and 6 types.
    auto row = [](uint32_t item, uint32_t second) {
        // Copies item and second into the writer, which is called later from Set, when the
        // parameters are gone.
        return [=](ConstWriter& w) { ItemTestWords(w, {item, second}); };
    };
    // The record index is ((chapter - 1) * 6 + type) * 11 + profession. Chapter 3, type 2,
    // profession 7 is (2 * 6 + 2) * 11 + 7 = 161; chapter 5, type 5, profession 10 is 329, the
    // last of the 330.
    ASSERT_TRUE(ItemTestImage(ITEM_TEST_STARTERS)
                    .Set(0, row(1, 2))
                    .Set((2 * 6 + 2) * 11 + 7, row(4242, 17))
                    .Set((4 * 6 + 5) * 11 + 10, row(99, 98))
                    .Load());
    uint32_t second = 0;
    EXPECT_EQ(ConstItemGetStarter(1, 0, 0, &second), 1u);
    EXPECT_EQ(second, 2u);
    // The accessor takes the profession before the type, the reverse of the order in the row
    // index.
    EXPECT_EQ(ConstItemGetStarter(3, 7, 2, &second), 4242u);
    EXPECT_EQ(second, 17u);
    // The second value is optional: a null pointer is accepted and the item is still returned.
    EXPECT_EQ(ConstItemGetStarter(5, 10, 5, nullptr), 99u);
    EXPECT_EQ(ConstItemGetStarter(3, 7, 1, &second), 0u); // the neighbours hold nothing
    // Each of these calls is one step away from the filled row along one axis, type, chapter or
    // profession, so a wrong stride in the index would find 4242 here.
    EXPECT_EQ(ConstItemGetStarter(2, 7, 2, &second), 0u);
    EXPECT_EQ(ConstItemGetStarter(3, 6, 2, &second), 0u);
}

// Eight components need nine offsets: component c has the rectangles from offsets[c] up to, but
// not including, offsets[c + 1]. Component 1 runs from 1 to 3 and so has two.
TEST(ConstCompositeLayout, ComponentsTakeTheirRunOfRectangles) {
    // (profession 2, sex 1, blit id 0) is record (2 * 2 + 1) * 6 + 0: component 1 holds rectangles 1 and 2,
    // component 3 rectangle 3, the others none.
    ASSERT_TRUE(ItemTestImage(ITEM_TEST_LAYOUTS)
                    .Set(30,
                         [](ConstWriter& w) {
                             ItemTestWords(w, {1, 1, 3, 3, 4, 4, 4, 4, 4});
                             // Every coordinate carries the rectangle's own number, so left and
                             // bottom tell which rectangle a returned pointer refers to.
                             for (unsigned i = 0; i < COMPOSITE_LAYOUT_RECTS; ++i)
                                 ItemTestWords(w, {i, i, 100 + i, 200 + i});
                         })
                    .Load());
    struct RectCase {
        unsigned component, count, first;
    };
    // An empty component still gets a pointer to where its run would start: component 2 has count
    // 0 and points at rectangle 3. Callers must go by the count, not by the pointer.
    const RectCase cases[] = {{0, 0, 1}, {1, 2, 1}, {2, 0, 3}, {3, 1, 3}, {7, 0, 4}};
    for (const RectCase& c : cases) {
        SCOPED_TRACE(c.component);
        unsigned count = 99;
        const ConstCompositeRect* rects = ConstCompositeGetRects(2, 1, 0, c.component, &count);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(rects->left, c.first);
        EXPECT_EQ(rects->bottom, 200 + c.first);
    }
    unsigned count = 99;
    // The same profession and blit id for sex 0 is record (2 * 2 + 0) * 6 = 24, which is still the
    // placeholder.
    ConstCompositeGetRects(2, 0, 0, 1, &count); // the other sex
    EXPECT_EQ(count, 0u);
}

TEST(ConstCostume, SetsFilesAndSearches) {
    // Sets are numbered from 1, so set n is record n - 1 and 0 is free to mean that a search found
    // nothing. The file of profession p, slot s is at byte 4 + (p * 4 + s) * 4; profession 9, slot
    // 3 gives 160, the record's last word.
    ItemTestImage bodies(ITEM_TEST_BODIES);
    // Body sets: aura at 0, then files[profession 0..9][slot 0..3].
    bodies.SetField(0, 4 + (0 * 4 + 0) * 4, 500); // set 1, profession 0, slot 0
    bodies.SetField(3, 4 + (0 * 4 + 0) * 4, 500); // set 4 holds the same file: set 1 is found first
    bodies.SetField(1, 0, 12);                    // set 2's aura
    bodies.SetField(1, 4 + (9 * 4 + 3) * 4, 777); // set 2, profession 9, slot 3
    ASSERT_TRUE(bodies.Load());
    ItemTestImage hats(ITEM_TEST_HATS);
    hats.SetField(58, 0, 43);
    // A hat has one file per profession and no slots, so profession 3 is at byte 4 + 3 * 4 = 16.
    hats.SetField(58, 4 + 3 * 4, 901); // set 59, profession 3
    ASSERT_TRUE(hats.Load());

    EXPECT_EQ(ConstCostumeGetBodyAura(2), 12u);
    EXPECT_EQ(ConstCostumeGetBodyFile(2, 3, 9), 777u);
    EXPECT_EQ(ConstCostumeFindBodySet(500, 0), 1u);
    EXPECT_EQ(ConstCostumeFindBodySet(777, 9), 0u); // only slot 0 is searched
    EXPECT_EQ(ConstCostumeFindBodySet(500, 1), 0u);
    EXPECT_EQ(ConstCostumeGetHatAura(59), 43u);
    EXPECT_EQ(ConstCostumeGetHatFile(59, 3), 901u);
    EXPECT_EQ(ConstCostumeFindHatSet(901, 3), 59u);
    EXPECT_EQ(ConstCostumeFindHatSet(12345, 3), 0u);
    // A file id of 0 marks an empty entry, so searching for 0 must find no set although many
    // entries hold it.
    EXPECT_EQ(ConstCostumeFindHatSet(0, 0), 0u);
    // Profession 10 has no costume files.
    EXPECT_EQ(ConstCostumeGetBodyFile(2, 3, 10), 0u);
    EXPECT_EQ(ConstCostumeFindBodySet(500, 10), 0u);
    EXPECT_EQ(ConstCostumeGetHatFile(59, 10), 0u);
    EXPECT_EQ(ConstCostumeFindHatSet(901, 10), 0u);
}

// Each case gets one argument out of range and valid ones elsewhere, so the assertion that fires
// is the one for that argument.
TEST(ConstItemAccessors, IndexesOutOfRangeAreFatal) {
    // In this style the death test runs the test binary anew for each statement instead of only
    // forking, which is slower but does not carry over the state of other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct MisuseCase {
        const char* text; // a regular expression
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*run)();
    };
    // The texts are regular expressions, so brackets are escaped, and the two that end in a
    // newline match an assertion on the bare name and not a longer condition starting with it. A
    // set of 0 trips the same check as one past the end: the unsigned set - 1 wraps to the largest
    // value.
    const MisuseCase cases[] = {
        {"index < ITEM_PVP_ITEM_COUNT", [] { ConstItemPvpGetItem(ITEM_PVP_ITEM_COUNT); }},
        {"unlockIndex < ITEM_PVP_UNLOCK_COUNT", [] { ConstItemPvpGetUnlock(ITEM_PVP_UNLOCK_COUNT); }},
        {"book < ITEM_BOOKS", [] { ConstItemGetBook(ITEM_BOOKS); }},
        {"element < ITEM_ELEMENTS", [] { ConstItemGetElement(ITEM_ELEMENTS); }},
        {"formula < ITEM_FORMULAS", [] { ConstItemGetFormula(ITEM_FORMULAS); }},
        {"attribute < ITEM_ATTRIBUTES", [] { ConstItemGetAttributeText(ITEM_ATTRIBUTES); }},
        {"description < ITEM_DESCRIPTIONS", [] { ConstItemGetDescriptionText(ITEM_DESCRIPTIONS); }},
        {"color < ITEM_COLORS", [] { ConstItemGetColor(ITEM_COLORS); }},
        {"color < ITEM_COLORS", [] { ConstItemGetDye(ITEM_COLORS, 0); }},
        {"material < ITEM_MATERIALS", [] { ConstItemGetDye(0, ITEM_MATERIALS); }},
        {"Assertion: chapter\n", [] { ConstItemGetStarter(0, 0, 0, nullptr); }},
        {"chapter <= MISSION_CHAPTER_COUNT", [] { ConstItemGetStarter(6, 0, 0, nullptr); }},
        {"profession < CHAR_PROFESSIONS", [] { ConstItemGetStarter(1, 11, 0, nullptr); }},
        {"type < ITEM_STARTER_TYPES", [] { ConstItemGetStarter(1, 0, ITEM_STARTER_TYPES, nullptr); }},
        {"profession < CHAR_PROFESSIONS", [] { ConstCompositeGetRects(11, 0, 0, 0, nullptr); }},
        {"sex < CHAR_APPEARANCE_SEXES", [] { ConstCompositeGetRects(0, 2, 0, 0, nullptr); }},
        {"blitId < MODEL_NUM_TEX_BLITIDS", [] { ConstCompositeGetRects(0, 0, 6, 0, nullptr); }},
        {"component < COMPOSITE_COMPONENTS", [] { ConstCompositeGetRects(0, 0, 0, 8, nullptr); }},
        {"Assertion: count\n", [] { ConstCompositeGetRects(0, 0, 0, 0, nullptr); }},
        {"type < arrsize\\(s_components\\)", [] { ConstCompositeGetComponent(20); }},
        {"blitId < arrsize\\(s_dims\\)", [] { ConstCompositeGetDims(6); }},
        {"blitId < arrsize\\(s_format\\)", [] { ConstCompositeGetFormat(6); }},
        {"set - 1 < COSTUME_BODY_COUNT", [] { ConstCostumeGetBodyAura(0); }},
        {"set - 1 < COSTUME_BODY_COUNT", [] { ConstCostumeGetBodyFile(COSTUME_BODY_COUNT + 1, 0, 0); }},
        {"slot < 4", [] { ConstCostumeGetBodyFile(1, 4, 0); }},
        {"profession < CHAR_PROFESSIONS", [] { ConstCostumeFindBodySet(1, 11); }},
        {"set - 1 < COSTUME_HAT_COUNT", [] { ConstCostumeGetHatAura(COSTUME_HAT_COUNT + 1); }},
        {"profession < CHAR_PROFESSIONS", [] { ConstCostumeGetHatFile(1, 11); }},
        {"profession < CHAR_PROFESSIONS", [] { ConstCostumeFindHatSet(1, 11); }},
    };
    for (const MisuseCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The call runs in a child process, so the fatal assertion does not end this one and the
        // loop goes on. The text is matched against what the child writes to stderr.
        EXPECT_DEATH(c.run(), c.text);
    }
}
