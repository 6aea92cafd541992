// ConstAppearance.h: the character appearance tables: how many choices each appearance component offers per
// chapter set, sex and profession; the combined choice lists of hair colour (appearance 1), model part
// (appearance 2, by sex) and skin colour (appearance 7), whose positions a character's appearance stores;
// and the hair and skin colour records those choices select. The fixed lists are code; the counts and the
// colour records come from the table image (ConstAppearanceTables). Read-only once loaded; game thread.
// Every profession argument is 1..10 unless a line says otherwise: 0 asserts "profession", above 10
// "profession < CHAR_PROFESSIONS".
#pragma once

#include <cstdint>

constexpr unsigned CHAR_APPEARANCES = 8;      // appearance components 0..7
constexpr unsigned CHAR_APPEARANCE_SEXES = 2; // sexes 0 and 1
constexpr unsigned CONST_APPEARANCE_SETS = 3; // chapter sets 0..2, which the colour tables call races 0..2
constexpr unsigned CONST_COLOR_RACES = 4;     // the colour tables' races: the three sets and one more
constexpr unsigned CONST_COLOR_HAIR_COUNT = 243;
constexpr unsigned CONST_COLOR_SKIN_COUNT = 161;

// A hair or skin colour record as the content gives it.
struct ConstAppearanceColor {
    uint8_t bytes[5];
};
static_assert(sizeof(ConstAppearanceColor) == 5);

// Choices appearance (< CHAR_APPEARANCES) offers in chapter set chapter (< 3) to profession and sex (<= 1);
// 0 for components other than 0, 1, 2 and 7 and for professions the set does not offer.
unsigned ConstCharGetAppearanceCount(unsigned appearance, unsigned chapter, unsigned profession,
                                     unsigned sex);

// Lengths of profession's combined lists (sex <= 1 for the model part).
unsigned ConstCharGetHairColorChoices(unsigned profession);
unsigned ConstCharGetSkinColorChoices(unsigned profession);
unsigned ConstCharGetModelPartChoices(unsigned sex, unsigned profession);

// The set (0..2) and the index in it that a combined choice stands for. A choice past the list is read as
// choice 0.
void ConstCharChoiceToHairColor(unsigned choice, unsigned profession, unsigned* index, unsigned* set);
void ConstCharChoiceToSkinColor(unsigned choice, unsigned profession, unsigned* index, unsigned* set);
void ConstCharChoiceToModelPart(unsigned choice, unsigned profession, unsigned* index, unsigned* set,
                                unsigned sex);

// The combined choice that shows entry index of set chapter (< 3): its position in the list, or, for an
// entry the list leaves out, the position of the equal entry it stands for. An index past its set gives 0.
unsigned ConstCharHairColorToChoice(unsigned index, unsigned chapter, unsigned profession);
unsigned ConstCharSkinColorToChoice(unsigned index, unsigned chapter, unsigned profession);
unsigned ConstCharModelPartToChoice(unsigned index, unsigned chapter, unsigned profession, unsigned sex);

// The colour records race (< CONST_COLOR_RACES) offers profession (0..10 here): a pointer into sex's array
// (sex 0 the first, any other the second; the tables in use, so a later ConstLoadTables changes what it
// shows) and their count in *count.
const ConstAppearanceColor* ConstColorHairGet(unsigned race, unsigned sex, unsigned profession,
                                              unsigned* count);
const ConstAppearanceColor* ConstColorSkinGet(unsigned race, unsigned sex, unsigned profession,
                                              unsigned* count);

// The flag word (0 or 1) of colour record index (< CONST_COLOR_HAIR_COUNT or CONST_COLOR_SKIN_COUNT).
uint32_t ConstColorHairGetFlags(unsigned index);
uint32_t ConstColorSkinGetFlags(unsigned index);
