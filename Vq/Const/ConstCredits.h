// ConstCredits.h: the credits table: per chapter of the game, the categories of contributors the credits
// window shows (a title, a subtitle and one or two names texts of ";"-separated names). One table of the
// image, its rows sorted by chapter.
#pragma once

#include <cstdint>

constexpr unsigned CONST_CREDITS_ROWS = 209;

struct ConstCreditsRow {
    uint32_t chapter;
    uint32_t title;       // text ids; CONST_NO_TEXT (ConstImage.h) for none
    uint32_t subtitle;
    uint32_t names;       // ";"-separated names, one column
    uint32_t secondNames; // ";"-separated names, two columns
};

// Row row < CONST_CREDITS_ROWS (else fatal).
const ConstCreditsRow& ConstCreditsGetRow(unsigned row);

// Enumerates a chapter's rows in table order: *index starts at 0 (the first call finds the chapter's first
// row by bisection) and is moved past each row returned; null once the chapter's rows have ended.
const ConstCreditsRow* CreditsGetCategory(unsigned chapter, unsigned* index);

// The placeholder image's rows cover chapters 1 to 5 (row r is chapter 1 + 5r / 209), names text
// CONST_CREDITS_NAMES_PLACEHOLDER + r, no title, subtitle or second names.
constexpr uint32_t CONST_CREDITS_NAMES_PLACEHOLDER = 0x3A000;
