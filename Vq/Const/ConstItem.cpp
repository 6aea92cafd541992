// ConstItem.cpp: the item, dye, composite and costume tables: their image records, the dye decoding and the
// accessors.
#include "Vq/Const/ConstItem.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/RtlMath.h"
#include "Base/Services/Color.h"
#include "Vq/Const/ConstAppearance.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstImage.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

constexpr unsigned CONST_ITEM_CHAPTERS = 5; // the starter tables' chapters 1..5
constexpr unsigned CONST_ITEM_STARTER_ROWS = CONST_ITEM_CHAPTERS * ITEM_STARTER_TYPES * CHAR_PROFESSIONS;
// Blit id varies fastest, so a layout's row number modulo MODEL_NUM_TEX_BLITIDS is its blit id;
// ConstItemReadLayout relies on that.
constexpr unsigned CONST_ITEM_LAYOUTS = CHAR_PROFESSIONS * CHAR_APPEARANCE_SEXES * MODEL_NUM_TEX_BLITIDS;

// Fails with text: for the checks whose quoted names are not this file's own.
void ConstItemCheck(bool ok, const char* text) {
    if (!ok) ASSERT_TEXT(text);
}

struct ConstItemDye {
    // ConstItemDyeToAdjust scales each byte to one of the five adjustment numbers.
    // ConstItemDyeToRgb reads bytes 2, 3 and 4 as hue, saturation and lightness.
    uint8_t b[5];
};
struct ConstItemStarter {
    uint32_t item, second;
};
// The rectangles of component k are rects[offsets[k]] .. rects[offsets[k + 1] - 1].
struct ConstItemLayout {
    // One entry more than there are components, so that the last component's run has an end too.
    // Offsets starting 0, 2, 2 give component 0 the rectangles 0 and 1 and component 1 none.
    uint32_t offsets[COMPOSITE_COMPONENTS + 1];
    ConstCompositeRect rects[COMPOSITE_LAYOUT_RECTS];
};
struct ConstItemCostumeBody {
    uint32_t aura;
    // Slot 0 is also the key by which ConstCostumeFindBodySet recognises a set.
    uint32_t files[COSTUME_PROFESSIONS][COSTUME_BODY_SLOTS];
};
struct ConstItemCostumeHat {
    uint32_t aura;
    uint32_t files[COSTUME_PROFESSIONS];
};

// Every table the image gives; one copy in use, one staged while an image is read.
struct ConstItemRows {
    // The tables are std::array so that ConstItemReadRows can take the row count from size() and
    // ConstItemCopyRows can assign a whole table at once.
    std::array<ConstItemPvpItem, ITEM_PVP_ITEM_COUNT> pvpItems;
    std::array<ConstItemPvpUnlock, ITEM_PVP_UNLOCK_COUNT> pvpUnlocks;
    std::array<ConstItemBook, ITEM_BOOKS> books;
    std::array<ConstItemElement, ITEM_ELEMENTS> elements;
    std::array<ConstItemFormula, ITEM_FORMULAS> formulas;
    std::array<uint32_t, ITEM_ATTRIBUTES> attributeTexts;
    std::array<uint32_t, ITEM_DESCRIPTIONS> descriptionTexts;
    std::array<uint32_t, ITEM_COLORS> colorTexts;
    std::array<ConstItemDye, ITEM_MATERIALS * ITEM_COLORS> dyes;    // material-major
    std::array<ConstItemStarter, CONST_ITEM_STARTER_ROWS> starters; // [chapter - 1][type][profession]
    std::array<ConstItemLayout, CONST_ITEM_LAYOUTS> layouts;        // [profession][sex][blit id]
    std::array<ConstItemCostumeBody, COSTUME_BODY_COUNT> bodies;
    std::array<ConstItemCostumeHat, COSTUME_HAT_COUNT> hats;
};

// Filled table by table through ConstItemStage. A refused read leaves it partly overwritten, which
// does not show, because only ConstItemCommit copies rows out of it.
ConstItemRows s_itemStaging;
// Reach this through ConstItemInUse(), which puts the placeholder rows in first.
// ConstItemLoadPlaceholder alone names it directly, since it runs inside that function's static
// initialiser and must not enter it again.
ConstItemRows s_itemInUse;

// Width and height by blit id. With 0 by 0 for blit ids 3 to 5, ConstItemReadLayout accepts a used
// rectangle there only if all its edges are 0.
constexpr ConstCompositeDims s_itemCompositeDims[MODEL_NUM_TEX_BLITIDS] = {{512, 256}, {512, 512}, {256, 128},
                                                                           {0, 0},     {0, 0},     {0, 0}};
constexpr unsigned s_itemCompositeFormats[MODEL_NUM_TEX_BLITIDS] = {15, 19, 19, 27, 27, 27};
// Indexed by the type given to ConstCompositeGetComponent; each value is a component number.
constexpr unsigned s_itemCompositeParts[] = {8, 8, 8, 3, 6, 4, 5, 7, 7, 7, 0, 0, 2, 2, 6, 3, 4, 2, 5, 1};
// Catches a dropped or doubled entry, which would shift the component of every type after it.
static_assert(arrsize(s_itemCompositeParts) == 20);

// ---- Reading records

// Reads a record's fields and keeps the first one out of its range.
struct ConstItemFields {
    ConstReader& reader;
    // Null while every field so far was in range. Nothing resets it: ConstItemReadRows stops at
    // the first bad record, so one object serves a whole table.
    const char* badField = nullptr;
    uint32_t badValue = 0;

    uint32_t Any() { return reader.U32(); }
    // Both bounds are inclusive. A refused value is still returned and stored, and the row reader
    // carries on to the record's end; code using the value before the refusal is noticed must cope
    // with any number.
    uint32_t Range(const char* field, uint32_t low, uint32_t high) {
        const uint32_t value = reader.U32();
        if (value < low || value > high) Refuse(field, value);
        return value;
    }
    // CONST_NO_TEXT is itself the highest id accepted, so "no text" passes and anything above it
    // is refused.
    uint32_t Text(const char* field) { return Range(field, 0, CONST_NO_TEXT); }
    // Refuses infinities and NaN. The float's bits are kept as the bad value because the Error
    // line prints an unsigned number: positive infinity shows as 2139095040.
    float Finite(const char* field) {
        const float value = reader.F32();
        if (!std::isfinite(value)) {
            uint32_t bits;
            memcpy(&bits, &value, sizeof(bits));
            Refuse(field, bits);
        }
        return value;
    }
    void Refuse(const char* field, uint32_t value) {
        // Later refusals are often only results of the first, so the first is the one worth
        // logging.
        if (badField) return;
        badField = field;
        badValue = value;
    }
};

// The order of the reads is the image's format. It must match ConstItemPlaceholderPvpItems, and
// the number of fields must match the record size in s_itemTables.
void ConstItemReadPvpItem(ConstItemFields& f, unsigned index, ConstItemPvpItem* rows) {
    ConstItemPvpItem& row = rows[index];
    row.iconFileId = f.Any();
    row.nameText = f.Text("name text");
    row.itemType = f.Range("item type", 2, 46);
    row.variant = f.Range("variant", 0, 33);
    row.profession = f.Range("profession", 1, 11);
    row.value = f.Range("value", 0, 3);
    row.iconFlags = f.Any();
    row.wordCount = f.Range("data-word count", 0, ITEM_PVP_ITEM_WORDS);
    // Reads every word whatever wordCount says, since each record has the same size; stopping
    // early would leave the next record starting in the middle of this one.
    for (uint32_t& word : row.words) word = f.Any();
}

void ConstItemReadPvpUnlock(ConstItemFields& f, unsigned index, ConstItemPvpUnlock* rows) {
    ConstItemPvpUnlock& row = rows[index];
    row.iconFileId = f.Any();
    row.nameText = f.Text("name text");
    row.itemType = f.Range("item type", 0, 46);
    row.value = f.Range("value", 0, 3);
    row.flags = f.Any();
    row.value2 = f.Range("second value", 0, 2);
    row.profession = f.Range("profession", 1, 11);
    row.unlockKey = f.Any();
    // Keys must rise strictly, so duplicates are refused too: with keys 5, 9, 9 record 2 fails.
    // Record 0 has no row before it to compare with.
    if (index && row.unlockKey <= rows[index - 1].unlockKey)
        f.Refuse("unlock key (not ascending)", row.unlockKey);
    row.wordCount = f.Range("data-word count", 0, ITEM_PVP_UNLOCK_WORDS);
    for (uint32_t& word : row.words) word = f.Any();
}

void ConstItemReadBook(ConstItemFields& f, unsigned index, ConstItemBook* rows) {
    ConstItemBook& row = rows[index];
    row.bookId = f.Any();
    row.value1 = f.Range("first value", 0, 4);
    row.value2 = f.Range("second value", 0, 3);
    row.titleText = f.Text("title text");
    row.fileId = f.Any();
    // Limits the pages in use. The three page arrays are still read at full length, and flags past
    // this count are taken unchecked.
    row.pageCount = f.Range("page count", 0, ITEM_BOOK_PAGES);
    for (uint32_t& page : row.pages) page = f.Any();
    for (uint32_t& kind : row.pageKinds) kind = f.Any();
    // Why checked: the book reader picks the picture's loader and form and the take-out button by these bits.
    for (unsigned i = 0; i < ITEM_BOOK_PAGES; ++i)
        row.pageFlags[i] = i < row.pageCount ? f.Range("page flags", 0, ITEM_BOOK_PAGE_FLAGS) : f.Any();
}

void ConstItemReadElement(ConstItemFields& f, unsigned index, ConstItemElement* rows) {
    ConstItemElement& row = rows[index];
    row.nameText = f.Text("name text");
    row.flags = f.Any();
    row.index = f.Range("index", 0, 37);
}

void ConstItemReadFormula(ConstItemFields& f, unsigned index, ConstItemFormula* rows) {
    ConstItemFormula& row = rows[index];
    row.value = f.Finite("value");
    row.goldCost = f.Range("gold cost", 1, 15000);
    row.secondCost = f.Any();
    // A list of allowed values rather than a range: 0, 1 and 15 pass, 2 to 14 do not.
    if (row.secondCost != 0 && row.secondCost != 1 && row.secondCost != 15)
        f.Refuse("second cost", row.secondCost);
    row.ingredientCount = f.Range("ingredient count", 1, ITEM_FORMULA_INGREDIENTS);
    for (unsigned i = 0; i < ITEM_FORMULA_INGREDIENTS; ++i) {
        ConstItemIngredient& ingredient = row.ingredients[i];
        const bool used = i < row.ingredientCount;
        // Both branches read one field, so the bytes stay in step. Only ingredients in use are
        // held to the limits; for the rest any value is kept.
        ingredient.element = used ? f.Range("ingredient element", 0, ITEM_ELEMENTS - 1) : f.Any();
        // Why at least 1: the crafting window divides the held amount by it.
        ingredient.amount = used ? f.Range("ingredient amount", 1, UINT32_MAX) : f.Any();
        // The two floats are checked for unused ingredients as well, so a placeholder or content
        // row must write finite numbers there.
        ingredient.unitValue = f.Finite("ingredient unit value");
        ingredient.share = f.Finite("ingredient share");
    }
}

// Serves the attribute, description and colour name tables, whose records are a single text id.
void ConstItemReadText(ConstItemFields& f, unsigned index, uint32_t* rows) {
    rows[index] = f.Text("text id");
}

void ConstItemReadDye(ConstItemFields& f, unsigned index, ConstItemDye* rows) {
    // Dye records are five single bytes rather than 32-bit fields, and every byte value is
    // allowed.
    for (uint8_t& b : rows[index].b) b = f.reader.U8();
}

void ConstItemReadStarter(ConstItemFields& f, unsigned index, ConstItemStarter* rows) {
    rows[index].item = f.Any();
    rows[index].second = f.Any();
}

void ConstItemReadLayout(ConstItemFields& f, unsigned index, ConstItemLayout* rows) {
    ConstItemLayout& row = rows[index];
    for (unsigned k = 0; k <= COMPOSITE_COMPONENTS; ++k) {
        // Each offset must be at least the one before it, so a run's length, offsets[k + 1] -
        // offsets[k], cannot go below zero in ConstCompositeGetRects. The first offset need not be
        // 0.
        row.offsets[k] = f.Range("rectangle offset", k ? row.offsets[k - 1] : 0, COMPOSITE_LAYOUT_RECTS);
    }
    // Why: the compositor copies texels into these rectangles, so each must lie inside its texture.
    const ConstCompositeDims dims = s_itemCompositeDims[index % MODEL_NUM_TEX_BLITIDS];
    for (unsigned i = 0; i < COMPOSITE_LAYOUT_RECTS; ++i) {
        ConstCompositeRect& rect = row.rects[i];
        // Braced initialisers are evaluated left to right, so the four reads land in the members'
        // order. As arguments of a function call they would have no fixed order.
        rect = {f.Any(), f.Any(), f.Any(), f.Any()};
        // Rectangles before the first offset or from the last offset on belong to no component;
        // they are read but not checked.
        const bool used = i >= row.offsets[0] && i < row.offsets[COMPOSITE_COMPONENTS];
        // Right and bottom are exclusive edges and may equal the size: in the 512 by 256 texture a
        // right edge of 512 passes and 513 is refused. Empty rectangles pass. The value logged is
        // the rectangle's number, not a coordinate.
        if (used && (rect.left > rect.right || rect.right > dims.width || rect.top > rect.bottom ||
                     rect.bottom > dims.height)) {
            f.Refuse("rectangle outside its texture", i);
        }
    }
}

void ConstItemReadCostumeBody(ConstItemFields& f, unsigned index, ConstItemCostumeBody* rows) {
    // ITEM_AURA_NONE is the highest value accepted, so "no aura" passes.
    rows[index].aura = f.Range("aura", 0, ITEM_AURA_NONE);
    for (auto& slots : rows[index].files)
        for (uint32_t& file : slots) file = f.Any();
}

void ConstItemReadCostumeHat(ConstItemFields& f, unsigned index, ConstItemCostumeHat* rows) {
    rows[index].aura = f.Range("aura", 0, ITEM_AURA_NONE);
    for (uint32_t& file : rows[index].files) file = f.Any();
}

// Reads every record of one table into rows; false with an Error line naming the table and the record.
template <auto MEMBER, auto READ_ROW>
bool ConstItemReadRows(ConstReader& reader, ConstItemRows& rows, const char* name) {
    // MEMBER selects the table within rows, and its size() gives the number of records to read.
    auto& dest = rows.*MEMBER;
    ConstItemFields fields{reader};
    for (unsigned i = 0; i < dest.size(); ++i) {
        // Passes the whole array with the index, because a row may be checked against the one
        // before it, as the unlock keys are.
        READ_ROW(fields, i, dest.data());
        // Asked before badField: a reader that has run out returns zeros, and a zero may itself be
        // refused, which would put the wrong cause in the log.
        if (reader.Failed()) {
            LogMsg(LOG_ERROR, "ConstItemReadRows: %s record %u is cut short; the tables in use stay", name,
                   i);
            return false;
        }
        if (fields.badField) {
            LogMsg(LOG_ERROR,
                   "ConstItemReadRows: %s record %u: %s %u is out of range; the tables in use stay", name, i,
                   fields.badField, fields.badValue);
            return false;
        }
    }
    // Bytes left after the last record are not noticed here; ConstItemLoadPlaceholder asks Left()
    // itself.
    return true;
}

// Replaces one table and leaves the others in to as they are, so each table can be committed
// separately.
template <auto MEMBER> void ConstItemCopyRows(ConstItemRows& to, const ConstItemRows& from) {
    to.*MEMBER = from.*MEMBER;
}

// ---- Placeholder rows

void ConstItemWriteWords(ConstWriter& w, uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) w.U32(value);
}

void ConstItemPlaceholderPvpItems(ConstWriter& w) {
    for (unsigned i = 0; i < ITEM_PVP_ITEM_COUNT; ++i) {
        w.U32(0);
        w.U32(CONST_NO_TEXT);
        w.U32(2);  // item type
        w.U32(0);  // variant
        w.U32(11); // any profession
        // The three extra words are the value, the icon flags and a data-word count of 0.
        ConstItemWriteWords(w, 0, 3 + ITEM_PVP_ITEM_WORDS);
    }
}

void ConstItemPlaceholderPvpUnlocks(ConstWriter& w) {
    for (unsigned i = 0; i < ITEM_PVP_UNLOCK_COUNT; ++i) {
        w.U32(0);
        w.U32(CONST_NO_TEXT);
        // Item type, value, flags and second value.
        ConstItemWriteWords(w, 0, 4);
        w.U32(11); // any profession
        // The row number serves as key because ConstItemReadPvpUnlock refuses equal or falling
        // keys.
        w.U32(i);  // the keys ascend
        ConstItemWriteWords(w, 0, 1 + ITEM_PVP_UNLOCK_WORDS);
    }
}

void ConstItemPlaceholderBooks(ConstWriter& w) {
    for (unsigned i = 0; i < ITEM_BOOKS; ++i) {
        w.U32(i);
        ConstItemWriteWords(w, 0, 2);
        w.U32(CONST_NO_TEXT);
        // File id and page count, then the page list itself. With a page count of 0 no page flags
        // are range-checked.
        ConstItemWriteWords(w, 0, 2 + ITEM_BOOK_PAGES);
        ConstItemWriteWords(w, ITEM_BOOK_PAGE_KIND_NONE, ITEM_BOOK_PAGES);
        ConstItemWriteWords(w, 0, ITEM_BOOK_PAGES);
    }
}

void ConstItemPlaceholderElements(ConstWriter& w) {
    for (unsigned i = 0; i < ITEM_ELEMENTS; ++i) {
        w.U32(CONST_NO_TEXT);
        ConstItemWriteWords(w, 0, 2);
    }
}

void ConstItemPlaceholderFormulas(ConstWriter& w) {
    for (unsigned i = 0; i < ITEM_FORMULAS; ++i) {
        w.F32(0.0f);
        w.U32(1); // gold cost
        w.U32(0); // second cost
        w.U32(1); // one ingredient: one of element 0, the whole share
        w.U32(0);
        w.U32(1);
        w.F32(0.0f);
        w.F32(1.0f);
        // The unused ingredients, four words each. An amount of 0 is accepted here because only
        // ingredients within the count need at least 1.
        ConstItemWriteWords(w, 0, 4 * (ITEM_FORMULA_INGREDIENTS - 1));
    }
}

void ConstItemPlaceholderAttributeTexts(ConstWriter& w) {
    ConstItemWriteWords(w, CONST_NO_TEXT, ITEM_ATTRIBUTES);
}
void ConstItemPlaceholderDescriptionTexts(ConstWriter& w) {
    ConstItemWriteWords(w, CONST_NO_TEXT, ITEM_DESCRIPTIONS);
}
void ConstItemPlaceholderColorTexts(ConstWriter& w) {
    ConstItemWriteWords(w, CONST_NO_TEXT, ITEM_COLORS);
}

void ConstItemPlaceholderDyes(ConstWriter& w) {
    // The neutral record: the identity adjustment {0, 1, 0, 1, 1}.
    static constexpr uint8_t neutral[5] = {128, 64, 0, 64, 128};
    for (unsigned i = 0; i < ITEM_MATERIALS * ITEM_COLORS; ++i) {
        for (uint8_t b : neutral) w.U8(b);
    }
}

void ConstItemPlaceholderStarters(ConstWriter& w) {
    ConstItemWriteWords(w, 0, 2 * CONST_ITEM_STARTER_ROWS);
}

void ConstItemPlaceholderLayouts(ConstWriter& w) {
    // All offsets are 0, so every component has an empty run and none of the zero rectangles
    // counts as used.
    ConstItemWriteWords(w, 0, CONST_ITEM_LAYOUTS * (COMPOSITE_COMPONENTS + 1 + 4 * COMPOSITE_LAYOUT_RECTS));
}

void ConstItemPlaceholderBodies(ConstWriter& w) {
    for (unsigned i = 0; i < COSTUME_BODY_COUNT; ++i) {
        w.U32(ITEM_AURA_NONE);
        // File id 0 stands for no file. The find functions turn 0 away before searching, so a
        // placeholder set is never found.
        ConstItemWriteWords(w, 0, COSTUME_PROFESSIONS * COSTUME_BODY_SLOTS);
    }
}

void ConstItemPlaceholderHats(ConstWriter& w) {
    for (unsigned i = 0; i < COSTUME_HAT_COUNT; ++i) {
        w.U32(ITEM_AURA_NONE);
        ConstItemWriteWords(w, 0, COSTUME_PROFESSIONS);
    }
}

// ---- The table list

struct ConstItemTableOps {
    // The destination is a parameter, which ConstTable's read does not have, so the same code can
    // fill the staging rows for the loader or the rows in use for the placeholders.
    bool (*readInto)(ConstReader& reader, ConstItemRows& rows, const char* name);
    void (*copy)(ConstItemRows& to, const ConstItemRows& from);
};

// Ties a table member to its row reader at compile time; a reader for another row type does not
// compile. The three text tables share one row type, so a mix-up among them would compile.
template <auto MEMBER, auto READ_ROW> constexpr ConstItemTableOps ConstItemOps() {
    return {ConstItemReadRows<MEMBER, READ_ROW>, ConstItemCopyRows<MEMBER>};
}

// The position is the table number, shared by s_itemTableNames, s_itemTables and the chunk ids.
// Add or move a table in all of them together: the static asserts compare only the lengths, not
// the order.
constexpr ConstItemTableOps s_itemOps[] = {
    ConstItemOps<&ConstItemRows::pvpItems, ConstItemReadPvpItem>(),
    ConstItemOps<&ConstItemRows::pvpUnlocks, ConstItemReadPvpUnlock>(),
    ConstItemOps<&ConstItemRows::books, ConstItemReadBook>(),
    ConstItemOps<&ConstItemRows::elements, ConstItemReadElement>(),
    ConstItemOps<&ConstItemRows::formulas, ConstItemReadFormula>(),
    ConstItemOps<&ConstItemRows::attributeTexts, ConstItemReadText>(),
    ConstItemOps<&ConstItemRows::descriptionTexts, ConstItemReadText>(),
    ConstItemOps<&ConstItemRows::colorTexts, ConstItemReadText>(),
    ConstItemOps<&ConstItemRows::dyes, ConstItemReadDye>(),
    ConstItemOps<&ConstItemRows::starters, ConstItemReadStarter>(),
    ConstItemOps<&ConstItemRows::layouts, ConstItemReadLayout>(),
    ConstItemOps<&ConstItemRows::bodies, ConstItemReadCostumeBody>(),
    ConstItemOps<&ConstItemRows::hats, ConstItemReadCostumeHat>(),
};

constexpr const char* s_itemTableNames[] = {
    "PvP items",
    "PvP unlocks",
    "books",
    "elements",
    "formulas",
    "item attribute texts",
    "item description texts",
    "item colour names",
    "dyes",
    "starter items",
    "composite layouts",
    "costume body sets",
    "costume hat sets",
};
static_assert(arrsize(s_itemTableNames) == arrsize(s_itemOps));

// Declared ahead because ConstItemCommit needs it, while its definition needs s_itemTables, which
// in turn refers to ConstItemCommit.
ConstItemRows& ConstItemInUse();

// ConstTable holds plain function pointers that carry no context, so the table number is a
// template argument and every table gets its own function.
template <unsigned TABLE> bool ConstItemStage(ConstReader& reader) {
    return s_itemOps[TABLE].readInto(reader, s_itemStaging, s_itemTableNames[TABLE]);
}

template <unsigned TABLE> void ConstItemCommit() {
    // Going through ConstItemInUse() makes the placeholder fill happen before this copy. Writing
    // to s_itemInUse directly would let the first accessor call run the fill later and overwrite
    // the loaded rows.
    s_itemOps[TABLE].copy(ConstItemInUse(), s_itemStaging);
}

template <unsigned TABLE>
constexpr ConstTable ConstItemTable(unsigned count, unsigned recordBytes,
                                    void (*writePlaceholder)(ConstWriter&)) {
    // The chunk id follows from the table number: the dyes, table 8, are chunk 0x10708.
    // Renumbering a table therefore changes the image's format.
    return {CONST_CHUNK_ITEM + TABLE, s_itemTableNames[TABLE], count,           recordBytes,
            ConstItemStage<TABLE>,    ConstItemCommit<TABLE>,  writePlaceholder};
}

// Record sizes count the fields the row readers take, mostly 4 bytes each: a PvP item has 8 single
// fields and its data words, while a dye is 5 bytes. ConstItemLoadPlaceholder compares these sizes
// with the writers and readers at run time.
constexpr ConstTable s_itemTables[] = {
    ConstItemTable<0>(ITEM_PVP_ITEM_COUNT, 4 * (8 + ITEM_PVP_ITEM_WORDS), ConstItemPlaceholderPvpItems),
    ConstItemTable<1>(ITEM_PVP_UNLOCK_COUNT, 4 * (9 + ITEM_PVP_UNLOCK_WORDS), ConstItemPlaceholderPvpUnlocks),
    ConstItemTable<2>(ITEM_BOOKS, 4 * (6 + 3 * ITEM_BOOK_PAGES), ConstItemPlaceholderBooks),
    ConstItemTable<3>(ITEM_ELEMENTS, 4 * 3, ConstItemPlaceholderElements),
    ConstItemTable<4>(ITEM_FORMULAS, 4 * (4 + 4 * ITEM_FORMULA_INGREDIENTS), ConstItemPlaceholderFormulas),
    ConstItemTable<5>(ITEM_ATTRIBUTES, 4, ConstItemPlaceholderAttributeTexts),
    ConstItemTable<6>(ITEM_DESCRIPTIONS, 4, ConstItemPlaceholderDescriptionTexts),
    ConstItemTable<7>(ITEM_COLORS, 4, ConstItemPlaceholderColorTexts),
    ConstItemTable<8>(ITEM_MATERIALS* ITEM_COLORS, 5, ConstItemPlaceholderDyes),
    ConstItemTable<9>(CONST_ITEM_STARTER_ROWS, 4 * 2, ConstItemPlaceholderStarters),
    ConstItemTable<10>(CONST_ITEM_LAYOUTS, 4 * (COMPOSITE_COMPONENTS + 1 + 4 * COMPOSITE_LAYOUT_RECTS),
                       ConstItemPlaceholderLayouts),
    ConstItemTable<11>(COSTUME_BODY_COUNT, 4 * (1 + COSTUME_PROFESSIONS * COSTUME_BODY_SLOTS),
                       ConstItemPlaceholderBodies),
    ConstItemTable<12>(COSTUME_HAT_COUNT, 4 * (1 + COSTUME_PROFESSIONS), ConstItemPlaceholderHats),
};
static_assert(arrsize(s_itemTables) == arrsize(s_itemOps));

// Fills the tables in use with the placeholder rows, straight from the bytes the image would hold; the
// staging rows are left alone, since a loader may be between its reads and its commits.
bool ConstItemLoadPlaceholder() {
    for (unsigned t = 0; t < arrsize(s_itemTables); ++t) {
        const ConstTable& table = s_itemTables[t];
        TArray<uint8_t> bytes;
        ConstWriter writer(&bytes);
        table.writePlaceholder(writer);
        // Holds the placeholder writer to the count and record size listed in s_itemTables.
        ASSERT(bytes.Count() == table.count * table.recordBytes);
        ConstReader reader(bytes.Ptr(), bytes.Count());
        // Uses s_itemOps rather than table.read, which would write to the staging rows.
        const bool read = s_itemOps[t].readInto(reader, s_itemInUse, table.name);
        // Nothing may be left over, so the row reader takes exactly the bytes the writer made.
        // Together with the size check above, a field added in only one place shows up on first
        // use.
        ASSERT(read && !reader.Left());
    }
    // The result only gives the static in ConstItemInUse() something to be initialised with.
    return true;
}

ConstItemRows& ConstItemInUse() {
    // Runs the fill once, on the first access from an accessor or a commit, so the accessors have
    // valid rows even when no image has been loaded.
    static const bool s_itemPlaceholderReady = ConstItemLoadPlaceholder();
    (void)s_itemPlaceholderReady;
    return s_itemInUse;
}

// ---- Dye decoding

struct ConstItemDyeField {
    // Width and lowest bit of the field within the packed dye. All bits clear gives minimum, all
    // bits set gives maximum.
    unsigned bits, shift;
    float minimum, maximum;
};
// In the order of the five output numbers. The fields fill bits 0 to 15 without gaps or overlap;
// higher bits of a packed dye are ignored.
constexpr ConstItemDyeField s_itemDyeFields[5] = {
    {2, 14, -0.25f, 0.0f}, {2, 12, 0.5f, 1.25f}, {5, 7, 0.0f, 6.2831855f},
    {5, 2, 0.0f, 2.214f},  {2, 0, 1.0f, 1.3f},
};

// The value of one step of a packed field, (maximum - minimum) / (2^bits - 1), in single precision.
constexpr float ConstItemDyeStep(const ConstItemDyeField& field) {
    // For the second field, (1.25 - 0.5) / 3 = 0.25, so its four values are 0.5, 0.75, 1.0 and
    // 1.25. Dividing by 2^bits - 1 rather than 2^bits is what makes the maximum reachable.
    return (field.maximum - field.minimum) / (float)((1u << field.bits) - 1);
}
constexpr float s_itemDyeSteps[5] = {
    ConstItemDyeStep(s_itemDyeFields[0]), ConstItemDyeStep(s_itemDyeFields[1]),
    ConstItemDyeStep(s_itemDyeFields[2]), ConstItemDyeStep(s_itemDyeFields[3]),
    ConstItemDyeStep(s_itemDyeFields[4]),
};

constexpr float CONST_ITEM_PI = 3.14159265f;

// Takes each field's step count and scales it into its range. For 0xE000 the top field holds 3,
// giving about 0, the next holds 2, giving 2 * 0.25 + 0.5 = 1.0, and the other three sit at their
// minimums 0, 0 and 1.0.
void ConstItemDecodePacked(uint32_t dye, float out[5]) {
    for (unsigned i = 0; i < 5; ++i) {
        const ConstItemDyeField& field = s_itemDyeFields[i];
        const uint32_t steps = (dye >> field.shift) & ((1u << field.bits) - 1);
        out[i] = (float)steps * s_itemDyeSteps[i] + field.minimum;
    }
}

// Turns a five-byte record into the same five numbers that ConstItemDecodePacked yields. The
// neutral record 128, 64, 0, 64, 128 comes out as 0, 1, 0, 1, 1.
void ConstItemDyeToAdjust(const uint8_t b[5], float out[5]) {
    // The cast to int keeps bytes below 128 negative: 0 gives about -0.5 and 255 about 0.5.
    out[0] = (float)((int)b[0] - 128) / 255.0f;
    out[1] = 4.0f * b[1] / 256.0f;
    // A full turn is 256 steps, so byte 64 is a quarter turn and 255 stays just short of 2 pi.
    out[2] = 2.0f * b[2] * CONST_ITEM_PI / 256.0f;
    out[3] = 4.0f * b[3] / 256.0f;
    out[4] = 2.0f * b[4] / 256.0f;
}

// Limits before narrowing, since the bare cast would wrap 256 round to 0. With the limit, -3
// becomes 0 and 300 becomes 255.
uint8_t ConstItemDyeByte(float value) {
    const int rounded = MathRound(value);
    return (uint8_t)(rounded < 0 ? 0 : rounded > 255 ? 255 : rounded);
}

// The colour of a dye record as red, green and blue bytes.
void ConstItemDyeToRgb(const uint8_t b[5], uint8_t rgb[3]) {
    // Byte 64 is full saturation. Higher bytes are held at 1.0 in the call below.
    const float saturation = b[3] / 64.0f;
    float channel[3];
    // The lightness byte covers only the middle half of the scale: 0 gives 0.25 and 255 gives
    // 0.75, so no record comes out as pure black or white.
    ColorHslToRgb(b[2] / 255.0f, saturation < 1.0f ? saturation : 1.0f, b[4] / 510.0f + 0.25f, &channel[0],
                  &channel[1], &channel[2]);
    for (unsigned k = 0; k < 3; ++k) rgb[k] = ConstItemDyeByte(channel[k] * 255.0f);
}

// The colour numbers 1..13 of a mixed dye, lowest group first; more than max sets *more.
unsigned ConstItemMixedColors(uint32_t dye, unsigned* colors, unsigned max, bool* more) {
    unsigned count = 0;
    *more = false;
    // Walks the dye's eight 4-bit groups from the lowest up.
    for (unsigned shift = 0; shift < 32; shift += 4) {
        const unsigned color = (dye >> shift) & 15;
        // Group value 0 is an empty place, and values from ITEM_COLORS up name no colour. For
        // 0xE31 the result is colours 1 and 3, with 14 skipped. Repeats are kept, so 0x221 counts
        // colour 2 twice in the average.
        if (color < 1 || color >= ITEM_COLORS) continue;
        // Tested only once a further valid colour turns up, so exactly max colours do not count as
        // too many. It also keeps the store below inside the array.
        if (count == max) {
            *more = true;
            break;
        }
        colors[count++] = color;
    }
    return count;
}

// The dye record of the averaged colours: their mean brightness and contrast (+10), the hue, saturation and
// lightness of their mean colour.
void ConstItemAverageDyes(const unsigned* colors, unsigned count, unsigned material, uint8_t record[5]) {
    // Room for four colours, the size of the list in ConstItemDecodeMixed. count must be 1 to 4:
    // more would overrun this array, and 0 would divide by zero below.
    uint8_t rgb[3 * 4];
    unsigned sum0 = 0, sum1 = 0;
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t* dye = ConstItemGetDye(colors[i], material);
        sum0 += dye[0];
        sum1 += dye[1];
        ConstItemDyeToRgb(dye, rgb + 3 * i);
    }
    uint8_t mean[3];
    ColorAverage(count, rgb, mean);
    float h, s, l;
    ColorRgbToHsl(mean[0] / 255.0f, mean[1] / 255.0f, mean[2] / 255.0f, &h, &s, &l);
    // Brightness and contrast are averaged as bytes, rounding down, because the RGB colour does
    // not carry them.
    record[0] = (uint8_t)(sum0 / count);
    // A mean of 64 becomes 74, which ConstItemDyeToAdjust turns into a factor of about 1.16.
    record[1] = (uint8_t)((10 + sum1 / count) % 256);
    record[2] = ConstItemDyeByte(h * 255.0f);
    // The quarter scale matches ConstItemDyeToRgb, where 64 is full saturation. A saturation of
    // 0.5 is raised to 0.6 and stored as 0.6 * 63.75, which is 38.
    record[3] = ConstItemDyeByte((s + 0.1f) * 255.0f * 0.25f);
    record[4] = ConstItemDyeByte(l * 255.0f);
}

// Picks one of three results: the default dye when no colour is named, a colour's own record for a
// dye of one group, or a blended record. Each path fills all five numbers of out.
void ConstItemDecodeMixed(uint32_t dye, unsigned material, float out[5]) {
    // An unknown material falls back to 1, so that it cannot trip the range check in
    // ConstItemGetDye.
    if (material >= ITEM_MATERIALS) material = 1;
    unsigned colors[4];
    bool more;
    const unsigned count = ConstItemMixedColors(dye, colors, arrsize(colors), &more);
    // Why not fatal: dye values come with the server's items.
    if (!count) {
        LogMsg(LOG_ERROR, "ConstItemColorDecode: mixed dye %#x names no colour 1..13; decoded as undyed",
               dye);
        ConstItemDecodePacked(ITEM_COLOR_DEFAULT, out);
        return;
    }
    if (more)
        LogMsg(LOG_ERROR, "ConstItemColorDecode: mixed dye %#x holds over four colours; four count", dye);
    // Only the lowest group is set, and it is a valid colour since count is not 0. The record is
    // used as stored, without the additions ConstItemAverageDyes makes; 0x30 also names a single
    // colour but goes through the averaging.
    if (dye <= 15) {
        ConstItemDyeToAdjust(ConstItemGetDye(dye, material), out);
        return;
    }
    uint8_t record[5];
    ConstItemAverageDyes(colors, count, material, record);
    ConstItemDyeToAdjust(record, out);
}

} // namespace

ConstTableList ConstItemTables() {
    return {s_itemTables, arrsize(s_itemTables)};
}

// ---- Items

const ConstItemPvpItem* ConstItemPvpGetItem(unsigned index) {
    ASSERT(index < ITEM_PVP_ITEM_COUNT);
    // Points into the rows in use. The address stays the same for the whole run, but a later
    // commit replaces what it points to; the same holds for the other accessors that return
    // pointers.
    return &ConstItemInUse().pvpItems[index];
}

const ConstItemPvpUnlock* ConstItemPvpGetUnlock(unsigned unlockIndex) {
    ASSERT(unlockIndex < ITEM_PVP_UNLOCK_COUNT);
    return &ConstItemInUse().pvpUnlocks[unlockIndex];
}

const ConstItemBook* ConstItemGetBook(unsigned book) {
    ASSERT(book < ITEM_BOOKS);
    return &ConstItemInUse().books[book];
}

const ConstItemElement* ConstItemGetElement(unsigned element) {
    ASSERT(element < ITEM_ELEMENTS);
    return &ConstItemInUse().elements[element];
}

const ConstItemFormula* ConstItemGetFormula(unsigned formula) {
    ASSERT(formula < ITEM_FORMULAS);
    return &ConstItemInUse().formulas[formula];
}

uint32_t ConstItemGetAttributeText(unsigned attribute) {
    ASSERT(attribute < ITEM_ATTRIBUTES);
    return ConstItemInUse().attributeTexts[attribute];
}

uint32_t ConstItemGetDescriptionText(unsigned description) {
    ASSERT(description < ITEM_DESCRIPTIONS);
    return ConstItemInUse().descriptionTexts[description];
}

// Returns the text id of the colour's name; the colour value itself comes from
// ConstItemColorGetRgb.
uint32_t ConstItemGetColor(unsigned color) {
    ASSERT(color < ITEM_COLORS);
    return ConstItemInUse().colorTexts[color];
}

const uint8_t* ConstItemGetDye(unsigned color, unsigned material) {
    ASSERT(color < ITEM_COLORS);
    ASSERT(material < ITEM_MATERIALS);
    // Colours lie together per material: colour 3 of material 2 is row 2 * ITEM_COLORS + 3. The
    // pointer leads to five bytes.
    return ConstItemInUse().dyes[material * ITEM_COLORS + color].b;
}

uint32_t ConstItemColorGetRgb(unsigned color, unsigned material) {
    uint8_t rgb[3];
    ConstItemDyeToRgb(ConstItemGetDye(color, material), rgb);
    // Packs red highest and leaves the top byte 0: red 255, green 128, blue 0 gives 0xFF8000.
    return (uint32_t)rgb[0] << 16 | (uint32_t)rgb[1] << 8 | rgb[2];
}

uint32_t ConstItemGetStarter(unsigned chapter, unsigned profession, unsigned type, uint32_t* second) {
    // Chapters count from 1, and the index below subtracts 1, so 0 has to be refused first.
    ASSERT(chapter);
    ConstItemCheck(chapter <= CONST_ITEM_CHAPTERS, "chapter <= MISSION_CHAPTER_COUNT");
    ASSERT(profession < CHAR_PROFESSIONS);
    ASSERT(type < ITEM_STARTER_TYPES);
    const ConstItemStarter& starter =
        ConstItemInUse()
            .starters[((chapter - 1) * ITEM_STARTER_TYPES + type) * CHAR_PROFESSIONS + profession];
    // second is optional; pass null when only the first item matters.
    if (second) *second = starter.second;
    return starter.item;
}

// ---- Dyes

bool ConstItemColorIsDefault(uint32_t dye, uint32_t flags) {
    // The flag decides how dye is encoded, so each encoding has its own default and the same
    // number may be default in one and not in the other.
    return dye == ((flags & ITEM_COLOR_FLAG_MIXED) ? ITEM_COLOR_IDENTITY : ITEM_COLOR_DEFAULT);
}

// Gives callers outside this module the conversion that mixed dyes use, for a record they hold
// themselves.
void ConstColorMakeAdjust(const uint8_t record[5], float out[5]) {
    ConstItemDyeToAdjust(record, out);
}

// The flags must be those that belong to the dye, as the number alone does not tell its encoding.
// material matters only for mixed dyes; a packed dye decodes alike on every material.
void ConstItemColorDecode(uint32_t dye, uint32_t flags, unsigned material, float out[5]) {
    if (flags & ITEM_COLOR_FLAG_MIXED)
        ConstItemDecodeMixed(dye, material, out);
    else
        ConstItemDecodePacked(dye, out);
}

// ---- Composite texture layout

const ConstCompositeRect* ConstCompositeGetRects(unsigned profession, unsigned sex, unsigned blitId,
                                                 unsigned component, unsigned* count) {
    ASSERT(profession < CHAR_PROFESSIONS);
    ASSERT(sex < CHAR_APPEARANCE_SEXES);
    ASSERT(blitId < MODEL_NUM_TEX_BLITIDS);
    ASSERT(component < COMPOSITE_COMPONENTS);
    ASSERT(count);
    // The index formula must keep blit id as the fastest part, as ConstItemReadLayout checked each
    // row's rectangles against the texture size for that position.
    const ConstItemLayout& layout =
        ConstItemInUse().layouts[(profession * CHAR_APPEARANCE_SEXES + sex) * MODEL_NUM_TEX_BLITIDS + blitId];
    *count = layout.offsets[component + 1] - layout.offsets[component];
    return layout.rects + layout.offsets[component]; // may be the end, for an empty last run
}

unsigned ConstCompositeGetComponent(unsigned type) {
    ConstItemCheck(type < arrsize(s_itemCompositeParts), "type < arrsize(s_components)");
    return s_itemCompositeParts[type];
}

ConstCompositeDims ConstCompositeGetDims(unsigned blitId) {
    ConstItemCheck(blitId < arrsize(s_itemCompositeDims), "blitId < arrsize(s_dims)");
    return s_itemCompositeDims[blitId];
}

unsigned ConstCompositeGetFormat(unsigned blitId) {
    ConstItemCheck(blitId < arrsize(s_itemCompositeFormats), "blitId < arrsize(s_format)");
    return s_itemCompositeFormats[blitId];
}

// ---- Costumes

uint32_t ConstCostumeGetBodyAura(unsigned set) {
    // Sets count from 1. For set 0 the unsigned subtraction wraps to the largest value, so this
    // one comparison refuses both 0 and numbers past the end.
    ASSERT(set - 1 < COSTUME_BODY_COUNT);
    return ConstItemInUse().bodies[set - 1].aura;
}

uint32_t ConstCostumeGetBodyFile(unsigned set, unsigned slot, unsigned profession) {
    ASSERT(set - 1 < COSTUME_BODY_COUNT);
    ASSERT(slot < 4);
    ASSERT(profession < CHAR_PROFESSIONS);
    // Professions from COSTUME_PROFESSIONS up are valid characters without costume files, so they
    // get 0 instead of a failure. The test must come before the lookup, whose array has no entry
    // for them.
    if (profession >= COSTUME_PROFESSIONS) return 0;
    return ConstItemInUse().bodies[set - 1].files[profession][slot];
}

// The reverse of ConstCostumeGetBodyFile for slot 0: searches the sets in order and returns the
// number of the first match, counting from 1, or 0 for none.
unsigned ConstCostumeFindBodySet(uint32_t fileId, unsigned profession) {
    ASSERT(profession < CHAR_PROFESSIONS);
    // File 0 has to be turned away here, because empty entries hold 0 and the first of them would
    // match.
    if (!fileId || profession >= COSTUME_PROFESSIONS) return 0;
    const auto& bodies = ConstItemInUse().bodies;
    for (unsigned i = 0; i < COSTUME_BODY_COUNT; ++i) {
        // Adding 1 turns the array index into the set number that ConstCostumeGetBodyAura and
        // ConstCostumeGetBodyFile expect.
        if (bodies[i].files[profession][0] == fileId) return i + 1;
    }
    return 0;
}

uint32_t ConstCostumeGetHatAura(unsigned set) {
    ASSERT(set - 1 < COSTUME_HAT_COUNT);
    return ConstItemInUse().hats[set - 1].aura;
}

uint32_t ConstCostumeGetHatFile(unsigned set, unsigned profession) {
    ASSERT(set - 1 < COSTUME_HAT_COUNT);
    ASSERT(profession < CHAR_PROFESSIONS);
    // As with bodies, a profession without costume files gets 0 rather than reading past the
    // array.
    if (profession >= COSTUME_PROFESSIONS) return 0;
    return ConstItemInUse().hats[set - 1].files[profession];
}

// Searches as ConstCostumeFindBodySet does, but a hat has one file per profession, so there is no
// slot to choose. If two sets share a file, the lower set number is returned.
unsigned ConstCostumeFindHatSet(uint32_t fileId, unsigned profession) {
    ASSERT(profession < CHAR_PROFESSIONS);
    if (!fileId || profession >= COSTUME_PROFESSIONS) return 0;
    const auto& hats = ConstItemInUse().hats;
    for (unsigned i = 0; i < COSTUME_HAT_COUNT; ++i) {
        if (hats[i].files[profession] == fileId) return i + 1;
    }
    return 0;
}
