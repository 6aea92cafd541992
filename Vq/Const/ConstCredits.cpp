// ConstCredits.cpp: the credits table.
#include "Vq/Const/ConstCredits.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Vq/Const/ConstImage.h"

#include <initializer_list>

namespace {

// The chapter runs from 1 to at most 5 without falling, as CreditsRead requires. Multiplying
// before the integer division matters: row / CONST_CREDITS_ROWS alone would be 0 for every row.
// Each row gets its own names id.
constexpr ConstCreditsRow CreditsPlaceholderRow(unsigned row) {
    return {1 + row * 5 / CONST_CREDITS_ROWS, CONST_NO_TEXT, CONST_NO_TEXT, CONST_CREDITS_NAMES_PLACEHOLDER + row,
            CONST_NO_TEXT};
}

struct CreditsRows {
    ConstCreditsRow rows[CONST_CREDITS_ROWS];
};
// Being constexpr, this lets the live table be filled before any code runs, so the accessors need
// no set-up call.
constexpr CreditsRows CreditsPlaceholders() {
    CreditsRows placeholder = {};
    for (unsigned i = 0; i < CONST_CREDITS_ROWS; ++i) placeholder.rows[i] = CreditsPlaceholderRow(i);
    return placeholder;
}

// Rows are staged here so that a refused image leaves s_credits untouched.
CreditsRows s_creditsStaged;
CreditsRows s_credits = CreditsPlaceholders(); // the placeholder rows answer until an image is loaded

// Why: the enumeration bisects, so rows out of chapter order would hide categories.
bool CreditsRead(ConstReader& reader) {
    uint32_t previous = 0;
    for (unsigned i = 0; i < CONST_CREDITS_ROWS; ++i) {
        ConstCreditsRow& row = s_creditsStaged.rows[i];
        row.chapter = reader.U32();
        row.title = reader.U32();
        row.subtitle = reader.U32();
        row.names = reader.U32();
        row.secondNames = reader.U32();
        // Equal chapters pass, since a chapter may span several rows; only a drop is refused.
        // Starting previous at 0 lets the first row hold any chapter.
        if (row.chapter < previous) {
            LogMsg(LOG_ERROR,
                   "CreditsRead: table \"credits\" record %u has chapter %u after chapter %u (rows must be "
                   "sorted by chapter); the image is refused",
                   i, row.chapter, previous);
            return false;
        }
        previous = row.chapter;
    }
    return true;
}

void CreditsCommit() {
    s_credits = s_creditsStaged;
}

void CreditsWritePlaceholder(ConstWriter& writer) {
    for (unsigned i = 0; i < CONST_CREDITS_ROWS; ++i) {
        const ConstCreditsRow row = CreditsPlaceholderRow(i);
        // The field order must match CreditsRead, and the five words make up the 20 bytes given in
        // s_creditsTables.
        for (uint32_t field : {row.chapter, row.title, row.subtitle, row.names, row.secondNames}) writer.U32(field);
    }
}

const ConstTable s_creditsTables[] = {
    {CONST_CHUNK_CREDITS, "credits", CONST_CREDITS_ROWS, 20, CreditsRead, CreditsCommit, CreditsWritePlaceholder},
};

} // namespace

ConstTableList ConstCreditsTables() {
    return {s_creditsTables, arrsize(s_creditsTables)};
}

const ConstCreditsRow& ConstCreditsGetRow(unsigned row) {
    if (!(row < CONST_CREDITS_ROWS)) ASSERT_TEXT("row < CONST_CREDITS_ROWS");
    return s_credits.rows[row];
}

// Start with *index at 0 and repeat with the same chapter until null. If chapter 2 fills rows 4
// and 5, the calls return row 4 (index 5), row 5 (index 6), then null.
const ConstCreditsRow* CreditsGetCategory(unsigned chapter, unsigned* index) {
    if (!index) ASSERT_TEXT("index");
    unsigned at = *index;
    if (at == 0) {
        // The first row of the chapter: the lowest row whose chapter is not below it.
        unsigned low = 0, high = CONST_CREDITS_ROWS;
        // Rows before low are below the chapter and rows from high on are not, so the loop ends
        // with both at the first match, or at the row count if there is none.
        while (low < high) {
            const unsigned mid = low + (high - low) / 2;
            if (s_credits.rows[mid].chapter < chapter) low = mid + 1;
            else high = mid;
        }
        at = low;
    }
    // Tests the bound before reading the row. On null, *index keeps its value, so a further call
    // with it gives null again while the table is unchanged.
    if (at >= CONST_CREDITS_ROWS || s_credits.rows[at].chapter != chapter) return nullptr;
    *index = at + 1;
    return &s_credits.rows[at];
}
