// ConstItem.h: the item tables: PvP items and unlocks, books, elements, crafting formulas, item texts, dye
// records and the decoding of dye values, starter items, the composite texture layout and the costume sets.
// Read-only once the table image is loaded (ConstLoadTables); until then the accessors answer from the
// placeholder rows. An index out of range is a caller's mistake (fatal assertion).
#pragma once

#include "Engine/Model/ModelApi.h" // MODEL_NUM_TEX_BLITIDS: the textures a composite model blits into

#include <cstdint>

constexpr unsigned ITEM_PVP_ITEM_COUNT = 340;
constexpr unsigned ITEM_PVP_UNLOCK_COUNT = 390;
constexpr unsigned ITEM_BOOKS = 33;
constexpr unsigned ITEM_ELEMENTS = 41;
constexpr unsigned ITEM_FORMULAS = 1498;
constexpr unsigned ITEM_ATTRIBUTES = 559;
constexpr unsigned ITEM_DESCRIPTIONS = 356;
constexpr unsigned ITEM_COLORS = 14;
constexpr unsigned ITEM_MATERIALS = 50;
constexpr unsigned ITEM_STARTER_TYPES = 6;
constexpr unsigned COMPOSITE_COMPONENTS = 8;
constexpr unsigned COSTUME_BODY_COUNT = 23;
constexpr unsigned COSTUME_HAT_COUNT = 59;

// The room the image gives each record's list (the lists of the records are held in place).
constexpr unsigned ITEM_PVP_ITEM_WORDS = 6;
constexpr unsigned ITEM_PVP_UNLOCK_WORDS = 5;
constexpr unsigned ITEM_BOOK_PAGES = 18; // the book window's pages
constexpr uint32_t ITEM_BOOK_PAGE_KIND_NONE = 0xFFFFFFFF;
constexpr uint32_t ITEM_BOOK_PAGE_FLAG_COMPOSITE = 1; // the picture comes through the composite UI loader
constexpr uint32_t ITEM_BOOK_PAGE_FLAG_SMALL = 2;     // the picture is the 64 x 64 form
constexpr uint32_t ITEM_BOOK_PAGE_FLAG_REMOVABLE = 4; // the page can be taken out of the book
constexpr uint32_t ITEM_BOOK_PAGE_FLAGS = 7;
constexpr unsigned ITEM_FORMULA_INGREDIENTS = 4;
constexpr unsigned COMPOSITE_LAYOUT_RECTS = 32; // rectangles of one (profession, sex, blit id)
constexpr unsigned COSTUME_PROFESSIONS = 10;    // costume files exist for professions 0..9
constexpr unsigned COSTUME_BODY_SLOTS = 4;
constexpr unsigned ITEM_AURA_NONE = 44;

// Dye values: with ITEM_COLOR_FLAG_MIXED in the caller's flags a value holds up to eight 4-bit colour
// numbers, lowest first (0, 14 and 15 empty); without it, a packed colour adjustment.
constexpr uint32_t ITEM_COLOR_FLAG_MIXED = 0x20000000;
constexpr uint32_t ITEM_COLOR_IDENTITY = 0;    // the undyed mixed dye
constexpr uint32_t ITEM_COLOR_DEFAULT = 57400; // the undyed packed adjustment (0xE038)

struct ConstItemPvpItem {
    uint32_t iconFileId; // 0 for an unused entry
    uint32_t nameText;
    uint32_t itemType;   // 2..46
    uint32_t variant;    // 0..33, for the icon builder
    uint32_t profession; // 1..11, 11 any
    uint32_t value;      // 0..3
    uint32_t iconFlags;
    uint32_t wordCount; // 0..ITEM_PVP_ITEM_WORDS default data words
    uint32_t words[ITEM_PVP_ITEM_WORDS];
};

struct ConstItemPvpUnlock {
    uint32_t iconFileId; // 0 for an unused entry; announced with a new unlock
    uint32_t nameText;
    uint32_t itemType; // 0..46
    uint32_t value;    // 0..3
    uint32_t flags;
    uint32_t value2;     // 0..2
    uint32_t profession; // 1..11, 11 any
    uint32_t unlockKey;  // ascending over the table, so unique
    uint32_t wordCount;  // 0..ITEM_PVP_UNLOCK_WORDS default data words
    uint32_t words[ITEM_PVP_UNLOCK_WORDS];
};

struct ConstItemBook {
    uint32_t bookId;
    uint32_t value1; // 0..4
    uint32_t value2; // 0..3
    uint32_t titleText;
    uint32_t fileId;                 // 0 none
    uint32_t pageCount;              // 0..ITEM_BOOK_PAGES
    uint32_t pages[ITEM_BOOK_PAGES]; // the pages' file ids, in reading order
    // The kind of the page item that belongs on each page; ITEM_BOOK_PAGE_KIND_NONE: the page has no item.
    uint32_t pageKinds[ITEM_BOOK_PAGES];
    uint32_t pageFlags[ITEM_BOOK_PAGES]; // ITEM_BOOK_PAGE_FLAG_... of each page
};

struct ConstItemElement {
    uint32_t nameText;
    uint32_t flags; // the low byte is tested
    uint32_t index; // 0..37
};

struct ConstItemIngredient {
    uint32_t element; // below ITEM_ELEMENTS
    uint32_t amount;  // at least 1
    float unitValue;
    float share; // a recipe's shares add up to 1
};

// A crafting recipe. The crafting window bounds the items to craft by gold / goldCost, by the character's
// statistic 13 / secondCost (each only when the cost is not 0) and by each ingredient's held amount / amount.
struct ConstItemFormula {
    float value;              // sum of amount * unitValue * share over the ingredients
    uint32_t goldCost;        // 1..15,000
    uint32_t secondCost;      // 0, 1 or 15
    uint32_t ingredientCount; // 1..ITEM_FORMULA_INGREDIENTS
    ConstItemIngredient ingredients[ITEM_FORMULA_INGREDIENTS];
};

struct ConstCompositeRect {
    uint32_t left, top, right, bottom; // texels of the full-size texture
};

struct ConstCompositeDims {
    uint32_t width, height;
};

// Item record of PvP item index (< ITEM_PVP_ITEM_COUNT) / of unlock index (< ITEM_PVP_UNLOCK_COUNT).
const ConstItemPvpItem* ConstItemPvpGetItem(unsigned index);
const ConstItemPvpUnlock* ConstItemPvpGetUnlock(unsigned unlockIndex);
const ConstItemBook* ConstItemGetBook(unsigned book);          // book < ITEM_BOOKS
const ConstItemElement* ConstItemGetElement(unsigned element); // element < ITEM_ELEMENTS
const ConstItemFormula* ConstItemGetFormula(unsigned formula); // formula < ITEM_FORMULAS
uint32_t ConstItemGetAttributeText(unsigned attribute);        // text id; attribute < ITEM_ATTRIBUTES
uint32_t ConstItemGetDescriptionText(unsigned description);    // text id; description < ITEM_DESCRIPTIONS
uint32_t ConstItemGetColor(unsigned color); // the colour's name text id; color < ITEM_COLORS
// The five dye bytes {brightness (128 neutral), contrast, hue, saturation, lightness} of (color <
// ITEM_COLORS, material < ITEM_MATERIALS).
const uint8_t* ConstItemGetDye(unsigned color, unsigned material);
// The display colour 0x00RRGGBB of (color < ITEM_COLORS, material < ITEM_MATERIALS): its dye record's hue,
// saturation and lightness as red, green and blue.
uint32_t ConstItemColorGetRgb(unsigned color, unsigned material);
// The starter item of (chapter 1..5, profession < 11, type < ITEM_STARTER_TYPES); its second value goes to
// *second when second is not null.
uint32_t ConstItemGetStarter(unsigned chapter, unsigned profession, unsigned type, uint32_t* second);

// True when dye is the undyed value for flags: 0 with ITEM_COLOR_FLAG_MIXED, else ITEM_COLOR_DEFAULT.
bool ConstItemColorIsDefault(uint32_t dye, uint32_t flags);
// The colour adjustment {brightness, contrast, hue in radians, saturation, lightness} of a dye value with the
// caller's flags and the item's material (50 and above read as material 1). Dye values come from the
// server: a mixed dye that names no colour 1..13 gives the undyed adjustment, and of more than four colours
// the first four count, each with an Error line.
void ConstItemColorDecode(uint32_t dye, uint32_t flags, unsigned material, float out[5]);
// The colour adjustment of a hair or skin colour record, whose five bytes read as a dye record's.
void ConstColorMakeAdjust(const uint8_t record[5], float out[5]);

// The rectangles of component (< COMPOSITE_COMPONENTS) in the texture blitId (< MODEL_NUM_TEX_BLITIDS) of
// (profession < 11, sex < 2); their number goes to *count (not null). The pointer is valid for *count
// entries.
const ConstCompositeRect* ConstCompositeGetRects(unsigned profession, unsigned sex, unsigned blitId,
                                                 unsigned component, unsigned* count);
unsigned ConstCompositeGetComponent(unsigned type);        // part type < 20 -> component 0..7, 8 for none
ConstCompositeDims ConstCompositeGetDims(unsigned blitId); // blitId < MODEL_NUM_TEX_BLITIDS
unsigned ConstCompositeGetFormat(unsigned blitId);         // the engine's pixel format id, 27 for none

// Costume sets: body sets 1..COSTUME_BODY_COUNT, hat sets 1..COSTUME_HAT_COUNT; profession < 11. The tables
// hold files for professions 0..9: profession 10 gets file 0 and finds no set. File 0 is no file and never
// matches.
uint32_t ConstCostumeGetBodyAura(unsigned set); // aura id, ITEM_AURA_NONE for none
uint32_t ConstCostumeGetBodyFile(unsigned set, unsigned slot, unsigned profession); // slot < 4
unsigned ConstCostumeFindBodySet(uint32_t fileId,
                                 unsigned profession); // the first set whose slot 0 is fileId; 0 none
uint32_t ConstCostumeGetHatAura(unsigned set);
uint32_t ConstCostumeGetHatFile(unsigned set, unsigned profession);
unsigned ConstCostumeFindHatSet(uint32_t fileId, unsigned profession); // the first set holding fileId; 0 none
