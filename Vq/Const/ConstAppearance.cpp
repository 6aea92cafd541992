// ConstAppearance.cpp: the appearance choice lists, and the appearance counts and colour records of the
// table image with their reads.
#include "Vq/Const/ConstAppearance.h"

#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstImage.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Types.h"

#include <bit>
#include <cstring>

namespace {

// ---- Choice lists ---------------------------------------------------------------------------------------
// A combined list is the listed entries of set 0, then of set 1, then of set 2, each set in index order; a
// set's listed entries are the bits of its mask.

enum AppearanceList : uint8_t {
    // The values are the first index of s_appearanceSets, so their order must match the order of
    // its blocks.
    APPEARANCE_LIST_HAIR,
    APPEARANCE_LIST_SKIN,
    APPEARANCE_LIST_PART_SEX0,
    APPEARANCE_LIST_PART_SEX1,
    APPEARANCE_LISTS,
};

// One bit mask per set, in which bit i lists index i. The position of a listed bit, counted
// through sets 0, 1 and 2, is the choice number.
struct AppearanceSets {
    uint32_t listed[CONST_APPEARANCE_SETS];
};

// Bits first to last, both included: (6, 7) gives 0xFF & ~0x3F = 0xC0. Shifting 2u by last, and
// not 1u by last + 1, keeps the shift below 32 even when last is 31.
constexpr uint32_t AppearanceSpan(unsigned first, unsigned last) {
    return ((2u << last) - 1) & ~((1u << first) - 1);
}

constexpr uint32_t AppearanceBit(unsigned index) {
    return 1u << index;
}

constexpr uint32_t APPEARANCE_SPAN_0_15 = AppearanceSpan(0, 15);

// [list][profession 1..10]
constexpr AppearanceSets s_appearanceSets[APPEARANCE_LISTS][CHAR_PROFESSIONS - 1] = {
    {
        // hair colour
        {{AppearanceSpan(0, 7), 0, APPEARANCE_SPAN_0_15}},
        {{AppearanceSpan(0, 6), AppearanceSpan(0, 1) | AppearanceSpan(6, 7), APPEARANCE_SPAN_0_15}},
        {{AppearanceSpan(0, 4), AppearanceSpan(0, 1) | AppearanceBit(3), APPEARANCE_SPAN_0_15}},
        {{AppearanceSpan(0, 10), AppearanceBit(8), APPEARANCE_SPAN_0_15}},
        {{AppearanceSpan(0, 7), AppearanceBit(0) | AppearanceSpan(2, 3) | AppearanceSpan(5, 7),
          APPEARANCE_SPAN_0_15}},
        {{AppearanceSpan(0, 9), AppearanceBit(0) | AppearanceSpan(4, 5) | AppearanceBit(7),
          APPEARANCE_SPAN_0_15}},
        {{0, AppearanceSpan(0, 6), 0}},
        {{0, AppearanceSpan(0, 6), 0}},
        {{0, 0, APPEARANCE_SPAN_0_15}},
        {{0, 0, APPEARANCE_SPAN_0_15}},
    },
    {
        // skin colour
        {{AppearanceSpan(0, 7), AppearanceSpan(0, 4) | AppearanceBit(6), AppearanceSpan(0, 7)}},
        {{AppearanceSpan(0, 6), AppearanceSpan(0, 4) | AppearanceBit(6), AppearanceSpan(0, 7)}},
        {{AppearanceSpan(0, 6), AppearanceSpan(0, 4), AppearanceSpan(0, 7)}},
        {{AppearanceSpan(0, 6), AppearanceSpan(0, 4), AppearanceSpan(0, 7)}},
        {{AppearanceSpan(0, 5), AppearanceSpan(0, 4), AppearanceSpan(0, 6)}},
        {{AppearanceSpan(0, 8), AppearanceSpan(0, 4), AppearanceSpan(0, 7)}},
        {{0, AppearanceSpan(0, 5), 0}},
        {{0, AppearanceSpan(0, 6), 0}},
        {{0, 0, AppearanceSpan(0, 7)}},
        {{0, 0, AppearanceSpan(0, 7)}},
    },
    {
        // model part, sex 0
        {{AppearanceSpan(0, 8), AppearanceSpan(0, 8), AppearanceBit(0) | AppearanceSpan(2, 8)}},
        {{AppearanceSpan(0, 9), AppearanceSpan(0, 7), AppearanceSpan(0, 8)}},
        {{AppearanceSpan(0, 11), AppearanceSpan(1, 7), AppearanceSpan(1, 9)}},
        {{AppearanceSpan(0, 8), AppearanceSpan(0, 7), AppearanceSpan(0, 9)}},
        {{AppearanceSpan(0, 7), AppearanceSpan(0, 7), AppearanceSpan(0, 8)}},
        {{AppearanceSpan(0, 8), AppearanceSpan(0, 8), AppearanceSpan(0, 8)}},
        {{0, AppearanceSpan(0, 7), 0}},
        {{0, AppearanceSpan(0, 8), 0}},
        {{0, 0, AppearanceSpan(0, 10)}},
        {{0, 0, AppearanceSpan(0, 11)}},
    },
    {
        // model part, sex 1
        {{AppearanceSpan(0, 9), AppearanceSpan(0, 9), AppearanceSpan(0, 8)}},
        {{AppearanceSpan(0, 9), AppearanceSpan(0, 9), AppearanceSpan(0, 8)}},
        {{AppearanceSpan(0, 9), AppearanceSpan(0, 5) | AppearanceSpan(7, 9),
          AppearanceSpan(0, 2) | AppearanceSpan(4, 7)}},
        {{AppearanceSpan(0, 10), AppearanceSpan(0, 9), AppearanceSpan(0, 10)}},
        {{AppearanceSpan(0, 9), AppearanceSpan(0, 9), AppearanceSpan(0, 8)}},
        {{AppearanceSpan(0, 8), AppearanceSpan(0, 9), AppearanceSpan(0, 8)}},
        {{0, AppearanceSpan(0, 9), 0}},
        {{0, AppearanceSpan(0, 9), 0}},
        {{0, 0, AppearanceSpan(0, 12)}},
        {{0, 0, AppearanceSpan(0, 10)}},
    },
};

// Number of choices over the three sets. Hair for profession 2 has 7 + 4 + 16 = 27.
constexpr unsigned AppearanceListLength(const AppearanceSets& sets) {
    return std::popcount(sets.listed[0]) + std::popcount(sets.listed[1]) + std::popcount(sets.listed[2]);
}

// Why: a choice past its list is read as choice 0, which must then name an entry.
constexpr bool AppearanceListsHoldChoiceZero() {
    for (const auto& list : s_appearanceSets)
        for (const AppearanceSets& sets : list)
            if (!AppearanceListLength(sets)) return false;
    return true;
}
// Checked while compiling, so editing a mask until some profession's list is empty stops the
// build.
static_assert(AppearanceListsHoldChoiceZero());

// An entry a list leaves out, and the choice of the equal entry it stands for.
struct AppearanceAlias {
    uint8_t list;
    uint8_t profession;
    uint8_t set;
    uint8_t index;
    // A position in the combined list, not an index within the set, so it can lead into another
    // set. The skin alias for profession 5, set 2, index 7 holds 6, which is set 1, index 0,
    // because set 0 supplies choices 0 to 5.
    uint8_t choice;
};

// Searched only for entries whose bit is clear in s_appearanceSets. The choices are fixed numbers,
// so a changed mask shifts the positions behind it and the aliases of that list and profession
// must be worked out again.
constexpr AppearanceAlias s_appearanceAliases[] = {
    {APPEARANCE_LIST_HAIR, 1, 1, 0, 5},      {APPEARANCE_LIST_HAIR, 1, 1, 1, 2},
    {APPEARANCE_LIST_HAIR, 1, 1, 2, 0},      {APPEARANCE_LIST_HAIR, 1, 1, 3, 6},
    {APPEARANCE_LIST_HAIR, 1, 1, 4, 3},      {APPEARANCE_LIST_HAIR, 1, 1, 5, 1},
    {APPEARANCE_LIST_HAIR, 1, 1, 6, 4},      {APPEARANCE_LIST_HAIR, 1, 1, 7, 7},
    {APPEARANCE_LIST_HAIR, 2, 1, 2, 4},      {APPEARANCE_LIST_HAIR, 2, 1, 3, 0},
    {APPEARANCE_LIST_HAIR, 2, 1, 4, 2},      {APPEARANCE_LIST_HAIR, 2, 1, 5, 3},
    {APPEARANCE_LIST_HAIR, 3, 1, 2, 3},      {APPEARANCE_LIST_HAIR, 3, 1, 4, 1},
    {APPEARANCE_LIST_HAIR, 4, 1, 0, 3},      {APPEARANCE_LIST_HAIR, 4, 1, 1, 2},
    {APPEARANCE_LIST_HAIR, 4, 1, 2, 4},      {APPEARANCE_LIST_HAIR, 4, 1, 3, 8},
    {APPEARANCE_LIST_HAIR, 4, 1, 4, 6},      {APPEARANCE_LIST_HAIR, 4, 1, 5, 1},
    {APPEARANCE_LIST_HAIR, 4, 1, 6, 7},      {APPEARANCE_LIST_HAIR, 4, 1, 7, 0},
    {APPEARANCE_LIST_HAIR, 4, 1, 9, 10},     {APPEARANCE_LIST_HAIR, 4, 1, 10, 9},
    {APPEARANCE_LIST_HAIR, 5, 1, 1, 7},      {APPEARANCE_LIST_HAIR, 5, 1, 4, 5},
    {APPEARANCE_LIST_HAIR, 6, 1, 1, 0},      {APPEARANCE_LIST_HAIR, 6, 1, 2, 4},
    {APPEARANCE_LIST_HAIR, 6, 1, 3, 2},      {APPEARANCE_LIST_HAIR, 6, 1, 6, 1},
    {APPEARANCE_LIST_HAIR, 6, 1, 8, 6},      {APPEARANCE_LIST_HAIR, 6, 1, 9, 5},
    {APPEARANCE_LIST_PART_SEX0, 1, 2, 1, 0}, {APPEARANCE_LIST_PART_SEX0, 3, 1, 0, 0},
    {APPEARANCE_LIST_PART_SEX0, 3, 2, 0, 0}, {APPEARANCE_LIST_PART_SEX1, 3, 1, 6, 4},
    {APPEARANCE_LIST_PART_SEX1, 3, 2, 3, 4}, {APPEARANCE_LIST_SKIN, 1, 1, 5, 0},
    {APPEARANCE_LIST_SKIN, 2, 1, 5, 0},      {APPEARANCE_LIST_SKIN, 3, 1, 5, 0},
    {APPEARANCE_LIST_SKIN, 4, 1, 5, 0},      {APPEARANCE_LIST_SKIN, 5, 1, 5, 0},
    {APPEARANCE_LIST_SKIN, 6, 1, 5, 0},      {APPEARANCE_LIST_SKIN, 5, 2, 7, 6},
};

// Profession 0 is refused because the choice lists and the counts start at profession 1 and are
// indexed with profession - 1.
void AppearanceCheckProfession(unsigned profession) {
    ASSERT(profession);
    ASSERT(profession < CHAR_PROFESSIONS);
}

// Model parts are the one kind whose list depends on the sex; hair and skin use one list for both.
unsigned AppearanceModelPartList(unsigned sex) {
    ASSERT(sex <= 1);
    return sex ? APPEARANCE_LIST_PART_SEX1 : APPEARANCE_LIST_PART_SEX0;
}

unsigned AppearanceChoices(unsigned list, unsigned profession) {
    AppearanceCheckProfession(profession);
    return AppearanceListLength(s_appearanceSets[list][profession - 1]);
}

// The index of the n-th set bit of mask (mask holds more than n bits).
unsigned AppearanceNthListed(uint32_t mask, unsigned n) {
    // Each pass clears the lowest set bit, so n passes leave the wanted one lowest. For mask 0xC3
    // and n = 2 the mask becomes 0xC2, then 0xC0, and the result is 6.
    for (; n; --n) mask &= mask - 1;
    return (unsigned)std::countr_zero(mask);
}

// Finds the set that holds the choice, then the bit within it. Hair choice 9 of profession 2: set
// 0 has 7 entries, so 2 remain; set 1 is 0xC3 with 4 entries, and its entry 2 is index 6. The
// result is set 1, index 6, which AppearanceEntryToChoice turns back into 9.
void AppearanceChoiceToEntry(unsigned list, unsigned choice, unsigned profession, unsigned* index,
                             unsigned* set) {
    // Why: a stored choice past the list (an older or damaged appearance) must still name an entry.
    if (choice >= AppearanceChoices(list, profession)) choice = 0;
    const AppearanceSets& sets = s_appearanceSets[list][profession - 1];
    unsigned s = 0;
    // The choice is below the total by now, so the loop stops before s passes the last set. An
    // empty set is stepped over, since even 0 >= 0 holds: hair choice 0 of profession 7 lands in
    // set 1.
    for (; choice >= (unsigned)std::popcount(sets.listed[s]); ++s) choice -= std::popcount(sets.listed[s]);
    *set = s;
    *index = AppearanceNthListed(sets.listed[s], choice);
}

// The reverse of AppearanceChoiceToEntry for listed entries. An entry left out of the list gives
// the choice of its equal, so converting that choice back yields the equal entry and not the
// original one.
unsigned AppearanceEntryToChoice(unsigned list, unsigned index, unsigned chapter, unsigned profession) {
    ASSERT(chapter < 3);
    AppearanceCheckProfession(profession);
    const AppearanceSets& sets = s_appearanceSets[list][profession - 1];
    // The range test comes first because shifting a 32-bit mask by 32 or more is undefined.
    if (index < 32 && (sets.listed[chapter] >> index & 1)) {
        // The listed bits below this one give the position within the set, and the full sizes of
        // the earlier sets are added. Index 6 of mask 0xC3 has 2 bits below it; with 7 entries in
        // set 0 the choice is 9.
        unsigned choice = (unsigned)std::popcount(sets.listed[chapter] & (AppearanceBit(index) - 1));
        for (unsigned s = 0; s < chapter; ++s) choice += std::popcount(sets.listed[s]);
        return choice;
    }
    // Reached only for an unlisted index; a linear search is enough for a table this short.
    for (const AppearanceAlias& alias : s_appearanceAliases)
        if (alias.list == list && alias.profession == profession && alias.set == chapter &&
            alias.index == index)
            return alias.choice;
    // Choice 0 is a valid answer here because the static_assert guarantees that each list has one.
    return 0; // an index past its set
}

// ---- Appearance counts ----------------------------------------------------------------------------------
// The image holds the counts of components 0, 1, 2 and 7, each [set][sex][profession 1..10].

constexpr unsigned APPEARANCE_NO_COUNTS = 0xFF;
// Maps an appearance component to its row in the count tables; components 3 to 6 have none. It
// must stay the inverse of s_appearanceCountComponent: component 7 has slot 3, and slot 3 names
// component 7.
constexpr uint8_t s_appearanceCountSlot[CHAR_APPEARANCES] = {
    0, 1, 2, APPEARANCE_NO_COUNTS, APPEARANCE_NO_COUNTS, APPEARANCE_NO_COUNTS, APPEARANCE_NO_COUNTS, 3};
// Gives the component number back for the error message, and its length fixes the number of count
// slots.
constexpr uint8_t s_appearanceCountComponent[] = {0, 1, 2, 7};
constexpr unsigned APPEARANCE_COUNT_SLOTS = arrsize(s_appearanceCountComponent);

// Bit p: the set offers profession p.
constexpr uint32_t s_appearanceSetProfessions[CONST_APPEARANCE_SETS] = {0x7E, 0x1FE, 0x67E};

// Why: the widest choice field of a stored appearance is 6 bits, so no set offers more.
constexpr uint32_t APPEARANCE_MAX_COUNT = 64;

// The dimensions follow the order in which ConstAppearanceReadCounts walks the image. The last
// index is profession - 1.
typedef uint32_t AppearanceCounts[APPEARANCE_COUNT_SLOTS][CONST_APPEARANCE_SETS][CHAR_APPEARANCE_SEXES]
                                 [CHAR_PROFESSIONS - 1];
constexpr unsigned APPEARANCE_COUNT_RECORDS = sizeof(AppearanceCounts) / sizeof(uint32_t);

// The live counts that ConstCharGetAppearanceCount reads; ConstAppearanceCommitCounts is what
// changes them.
AppearanceCounts s_appearanceCounts; // zero until loaded, as the placeholder image
// Filled while an image is read. A refused image may leave it half written, which does no harm to
// the live counts.
AppearanceCounts s_appearanceCountsStaged;

// Whether a count fits its set: at most APPEARANCE_MAX_COUNT, 0 where the set does not offer the profession.
bool AppearanceCountFits(uint32_t count, unsigned record, unsigned slot, unsigned set, unsigned sex,
                         unsigned profession) {
    // Bit p of the set's mask answers for profession p. 0x67E has bits 1 to 6, 9 and 10, so for
    // set 2 a count for profession 7 or 8 must be 0.
    const bool offered = s_appearanceSetProfessions[set] >> profession & 1;
    if (count <= (offered ? APPEARANCE_MAX_COUNT : 0)) return true;
    LogMsg(LOG_ERROR,
           "ConstAppearanceReadCounts: table \"appearance counts\" record %u (appearance %u, set %u, sex %u, "
           "profession %u) holds %u choices (at most %u, 0 where the set does not offer the profession); the "
           "image is refused",
           record, s_appearanceCountComponent[slot], set, sex, profession, count, APPEARANCE_MAX_COUNT);
    return false;
}

// Reads one word per record into the staged counts and stops at the first that does not fit,
// returning false. The live table is not touched, whatever the outcome.
bool ConstAppearanceReadCounts(ConstReader& reader) {
    unsigned record = 0;
    for (unsigned slot = 0; slot < APPEARANCE_COUNT_SLOTS; ++slot)
        for (unsigned set = 0; set < CONST_APPEARANCE_SETS; ++set)
            for (unsigned sex = 0; sex < CHAR_APPEARANCE_SEXES; ++sex)
                for (unsigned profession = 1; profession < CHAR_PROFESSIONS; ++profession, ++record) {
                    const uint32_t count = reader.U32();
                    if (!AppearanceCountFits(count, record, slot, set, sex, profession)) return false;
                    s_appearanceCountsStaged[slot][set][sex][profession - 1] = count;
                }
    return true;
}

// Replaces the whole live table with the staged one, so it belongs after a read that returned
// true; after a failed read the staged table may mix two images.
void ConstAppearanceCommitCounts() {
    memcpy(s_appearanceCounts, s_appearanceCountsStaged, sizeof(s_appearanceCounts));
}

// Writes the placeholder's zeros. A count of 0 passes AppearanceCountFits for every set and
// profession, so the reader accepts this table.
void ConstAppearanceWriteCounts(ConstWriter& writer) {
    for (unsigned record = 0; record < APPEARANCE_COUNT_RECORDS; ++record) writer.U32(0);
}

// ---- Hair and skin colours ------------------------------------------------------------------------------
// Per kind: the records of both sexes with one flag word per index, and the records each race offers each
// profession. The image holds them as two tables a kind: the records (sex 0's, sex 1's, the flag word) and
// the lists (first record, count), [race][profession 0..10].

enum AppearanceColorKind : unsigned { APPEARANCE_HAIR, APPEARANCE_SKIN, APPEARANCE_COLOR_KINDS };

constexpr unsigned s_appearanceColorCount[APPEARANCE_COLOR_KINDS] = {CONST_COLOR_HAIR_COUNT,
                                                                     CONST_COLOR_SKIN_COUNT};
// The names serve both the table descriptions below and the readers' error lines, which keeps the
// two alike.
constexpr const char* s_appearanceColorTable[APPEARANCE_COLOR_KINDS] = {"hair colours", "skin colours"};
constexpr const char* s_appearanceListTable[APPEARANCE_COLOR_KINDS] = {"hair colour lists",
                                                                       "skin colour lists"};

// A run of count colours starting at record first of the kind's table. The same run applies to
// both sexes, which have separate colours under the same record numbers.
struct AppearanceColorList {
    uint32_t first;
    uint32_t count;
};

struct AppearanceColors {
    // A kind uses the first s_appearanceColorCount[kind] entries of each array.
    ConstAppearanceColor colors[CHAR_APPEARANCE_SEXES][CONST_COLOR_HAIR_COUNT];
    // One word per record, shared by both sexes and limited by the reader to 0 or 1.
    uint32_t flags[CONST_COLOR_HAIR_COUNT];
    // Indexed by the profession itself, with a row for profession 0, unlike the counts and choice
    // lists, which subtract 1.
    AppearanceColorList lists[CONST_COLOR_RACES][CHAR_PROFESSIONS];
};
// The arrays are sized for hair in both kinds. With more skin than hair colours, reading the skin
// table would write past their end.
static_assert(CONST_COLOR_SKIN_COUNT <= CONST_COLOR_HAIR_COUNT);

AppearanceColors s_appearanceColors[APPEARANCE_COLOR_KINDS]; // zero until loaded, as the placeholder image
// Holds colours and lists while an image is read. The two parts come from different tables and are
// committed separately.
AppearanceColors s_appearanceColorsStaged[APPEARANCE_COLOR_KINDS];

constexpr unsigned APPEARANCE_LIST_RECORDS = CONST_COLOR_RACES * CHAR_PROFESSIONS;

// A record is the colour bytes of sex 0, those of sex 1, then the flag word. The reads must keep
// this order and cover APPEARANCE_COLOR_RECORD_BYTES in all.
template <AppearanceColorKind KIND> bool ConstAppearanceReadColors(ConstReader& reader) {
    AppearanceColors& staged = s_appearanceColorsStaged[KIND];
    for (unsigned record = 0; record < s_appearanceColorCount[KIND]; ++record) {
        // The outer loop runs over the sexes, binding colors to one sex's whole array; the inner
        // one fills the bytes of this record.
        for (ConstAppearanceColor(&colors)[CONST_COLOR_HAIR_COUNT] : staged.colors)
            for (uint8_t& byte : colors[record].bytes) byte = reader.U8();
        staged.flags[record] = reader.U32();
        // Refused before anything is committed, so a live flag word is 0 or 1.
        if (staged.flags[record] > 1) {
            LogMsg(LOG_ERROR,
                   "ConstAppearanceReadColors: table \"%s\" record %u holds flag word %u, not 0 or 1; the "
                   "image is refused",
                   s_appearanceColorTable[KIND], record, staged.flags[record]);
            return false;
        }
    }
    return true;
}

// Reads the (first, count) pairs and refuses a run that leaves the kind's colours. The limit is a
// constant and not something taken from the colour table, so the check does not depend on which of
// the two tables is read first.
template <AppearanceColorKind KIND> bool ConstAppearanceReadLists(ConstReader& reader) {
    // The two-dimensional array is walked as one row: record = race * CHAR_PROFESSIONS +
    // profession. With 11 professions, counting 0, record 13 is race 1, profession 2, which the
    // error line works out by division and remainder.
    AppearanceColorList* staged = &s_appearanceColorsStaged[KIND].lists[0][0];
    const unsigned colors = s_appearanceColorCount[KIND];
    for (unsigned record = 0; record < APPEARANCE_LIST_RECORDS; ++record) {
        // A first equal to the number of colours is accepted with count 0, as an empty run at the
        // end. A first of 5 with count 0xFFFFFFFF is refused, although their 32-bit sum would wrap
        // to 4.
        const uint32_t first = reader.U32();
        const uint32_t count = reader.U32();
        // Why: compared as first <= colors and count <= colors - first, so no sum can wrap.
        if (first > colors || count > colors - first) {
            LogMsg(
                LOG_ERROR,
                "ConstAppearanceReadLists: table \"%s\" record %u (race %u, profession %u) lists %u colours "
                "from colour %u, past the %u there are; the image is refused",
                s_appearanceListTable[KIND], record, record / CHAR_PROFESSIONS, record % CHAR_PROFESSIONS,
                count, first, colors);
            return false;
        }
        staged[record] = {first, count};
    }
    return true;
}

// Copies the colours and flags but not the lists, which belong to the other table of the kind;
// copying the whole structure would also publish lists that their own commit has not released.
template <AppearanceColorKind KIND> void ConstAppearanceCommitColors() {
    memcpy(s_appearanceColors[KIND].colors, s_appearanceColorsStaged[KIND].colors,
           sizeof(AppearanceColors::colors));
    memcpy(s_appearanceColors[KIND].flags, s_appearanceColorsStaged[KIND].flags,
           sizeof(AppearanceColors::flags));
}

// The counterpart for the lists, leaving the colours and flags as they are.
template <AppearanceColorKind KIND> void ConstAppearanceCommitLists() {
    memcpy(s_appearanceColors[KIND].lists, s_appearanceColorsStaged[KIND].lists,
           sizeof(AppearanceColors::lists));
}

// The colours of both sexes and the 4-byte flag word. It is the record size given in the table
// descriptions and the number of zero bytes written per placeholder record.
constexpr unsigned APPEARANCE_COLOR_RECORD_BYTES = CHAR_APPEARANCE_SEXES * sizeof(ConstAppearanceColor) + 4;

// The zero bytes also form a flag word of 0, which the reader accepts.
template <AppearanceColorKind KIND> void ConstAppearanceWriteColors(ConstWriter& writer) {
    for (unsigned record = 0; record < s_appearanceColorCount[KIND]; ++record)
        for (unsigned byte = 0; byte < APPEARANCE_COLOR_RECORD_BYTES; ++byte) writer.U8(0);
}

// Not a template, because both kinds have the same number of list records. A pair of zeros is an
// empty run, which passes the range check.
void ConstAppearanceWriteLists(ConstWriter& writer) {
    for (unsigned record = 0; record < APPEARANCE_LIST_RECORDS; ++record) {
        writer.U32(0);
        writer.U32(0);
    }
}

// Returns a pointer into the live table and stores the length of the run, so count must not be
// null. When the length is 0 the pointer must not be read: it may stand just past the last colour.
// The caller does not own the memory, and a later commit changes what it holds.
const ConstAppearanceColor* AppearanceColorGet(AppearanceColorKind kind, unsigned race, unsigned sex,
                                               unsigned profession, unsigned* count) {
    if (race >= CONST_COLOR_RACES) ASSERT_TEXT("race < arrsize(s_colorInfo)");
    if (profession >= CHAR_PROFESSIONS) ASSERT_TEXT("profession < arrsize(s_colorInfo[0])");
    const AppearanceColors& colors = s_appearanceColors[kind];
    const AppearanceColorList& list = colors.lists[race][profession];
    *count = list.count;
    // Any sex other than 0 selects the second array, so this index stays in range without a check.
    return colors.colors[sex ? 1 : 0] + list.first;
}

// The index is a record number in the kind's whole table, not a position within a run returned by
// AppearanceColorGet.
uint32_t AppearanceColorGetFlags(AppearanceColorKind kind, unsigned index) {
    if (index >= s_appearanceColorCount[kind]) ASSERT_TEXT("index < arrsize(s_flags)");
    return s_appearanceColors[kind].flags[index];
}

// A row gives the chunk id, name, record count and bytes per record, then the functions that read,
// commit and write the table. The count and size must agree with what those functions consume and
// produce: a list record, for example, is two words, so 8 bytes.
const ConstTable s_appearanceTables[] = {
    {CONST_CHUNK_APPEARANCE + 0, "appearance counts", APPEARANCE_COUNT_RECORDS, 4, ConstAppearanceReadCounts,
     ConstAppearanceCommitCounts, ConstAppearanceWriteCounts},
    {CONST_CHUNK_APPEARANCE + 1, s_appearanceColorTable[APPEARANCE_HAIR], CONST_COLOR_HAIR_COUNT,
     APPEARANCE_COLOR_RECORD_BYTES, ConstAppearanceReadColors<APPEARANCE_HAIR>,
     ConstAppearanceCommitColors<APPEARANCE_HAIR>, ConstAppearanceWriteColors<APPEARANCE_HAIR>},
    {CONST_CHUNK_APPEARANCE + 2, s_appearanceListTable[APPEARANCE_HAIR], APPEARANCE_LIST_RECORDS, 8,
     ConstAppearanceReadLists<APPEARANCE_HAIR>, ConstAppearanceCommitLists<APPEARANCE_HAIR>,
     ConstAppearanceWriteLists},
    {CONST_CHUNK_APPEARANCE + 3, s_appearanceColorTable[APPEARANCE_SKIN], CONST_COLOR_SKIN_COUNT,
     APPEARANCE_COLOR_RECORD_BYTES, ConstAppearanceReadColors<APPEARANCE_SKIN>,
     ConstAppearanceCommitColors<APPEARANCE_SKIN>, ConstAppearanceWriteColors<APPEARANCE_SKIN>},
    {CONST_CHUNK_APPEARANCE + 4, s_appearanceListTable[APPEARANCE_SKIN], APPEARANCE_LIST_RECORDS, 8,
     ConstAppearanceReadLists<APPEARANCE_SKIN>, ConstAppearanceCommitLists<APPEARANCE_SKIN>,
     ConstAppearanceWriteLists},
};

} // namespace

// Hands out a view of the static array, which stays valid for the life of the program.
ConstTableList ConstAppearanceTables() {
    return {s_appearanceTables, arrsize(s_appearanceTables)};
}

// Number of entries a set offers for one component, as loaded from the table image; it is 0 until
// an image with counts has been committed. The choice lists above are built in and do not depend
// on it.
unsigned ConstCharGetAppearanceCount(unsigned appearance, unsigned chapter, unsigned profession,
                                     unsigned sex) {
    ASSERT(appearance < CHAR_APPEARANCES);
    ASSERT(chapter < 3);
    AppearanceCheckProfession(profession);
    ASSERT(sex <= 1);
    const unsigned slot = s_appearanceCountSlot[appearance];
    // Components 3 to 6 have no table, so they report 0 instead of indexing with the marker value.
    if (slot == APPEARANCE_NO_COUNTS) return 0;
    return s_appearanceCounts[slot][chapter][sex][profession - 1];
}

unsigned ConstCharGetHairColorChoices(unsigned profession) {
    return AppearanceChoices(APPEARANCE_LIST_HAIR, profession);
}

unsigned ConstCharGetSkinColorChoices(unsigned profession) {
    return AppearanceChoices(APPEARANCE_LIST_SKIN, profession);
}

// The sex picks one of two lists, so a choice number made for one sex must not be used with the
// other.
unsigned ConstCharGetModelPartChoices(unsigned sex, unsigned profession) {
    return AppearanceChoices(AppearanceModelPartList(sex), profession);
}

// A choice beyond the list is treated as choice 0, so index and set are filled in either way. The
// skin and model part versions below behave the same.
void ConstCharChoiceToHairColor(unsigned choice, unsigned profession, unsigned* index, unsigned* set) {
    AppearanceChoiceToEntry(APPEARANCE_LIST_HAIR, choice, profession, index, set);
}

void ConstCharChoiceToSkinColor(unsigned choice, unsigned profession, unsigned* index, unsigned* set) {
    AppearanceChoiceToEntry(APPEARANCE_LIST_SKIN, choice, profession, index, set);
}

void ConstCharChoiceToModelPart(unsigned choice, unsigned profession, unsigned* index, unsigned* set,
                                unsigned sex) {
    AppearanceChoiceToEntry(AppearanceModelPartList(sex), choice, profession, index, set);
}

// An index that is neither listed nor an alias gives 0, the same value as a real choice 0, so the
// result cannot be used to test whether an entry exists.
unsigned ConstCharHairColorToChoice(unsigned index, unsigned chapter, unsigned profession) {
    return AppearanceEntryToChoice(APPEARANCE_LIST_HAIR, index, chapter, profession);
}

unsigned ConstCharSkinColorToChoice(unsigned index, unsigned chapter, unsigned profession) {
    return AppearanceEntryToChoice(APPEARANCE_LIST_SKIN, index, chapter, profession);
}

// Pass the same sex as to ConstCharChoiceToModelPart, or the number refers to the other list.
unsigned ConstCharModelPartToChoice(unsigned index, unsigned chapter, unsigned profession, unsigned sex) {
    return AppearanceEntryToChoice(AppearanceModelPartList(sex), index, chapter, profession);
}

// Race and profession are checked against the table size; profession 0 is allowed here, unlike in
// the choice functions.
const ConstAppearanceColor* ConstColorHairGet(unsigned race, unsigned sex, unsigned profession,
                                              unsigned* count) {
    return AppearanceColorGet(APPEARANCE_HAIR, race, sex, profession, count);
}

const ConstAppearanceColor* ConstColorSkinGet(unsigned race, unsigned sex, unsigned profession,
                                              unsigned* count) {
    return AppearanceColorGet(APPEARANCE_SKIN, race, sex, profession, count);
}

// Flags belong to the colour record and not to a sex, race or profession, so the index alone is
// enough.
uint32_t ConstColorHairGetFlags(unsigned index) {
    return AppearanceColorGetFlags(APPEARANCE_HAIR, index);
}

uint32_t ConstColorSkinGetFlags(unsigned index) {
    return AppearanceColorGetFlags(APPEARANCE_SKIN, index);
}
