// PackCharStarter.h: the fixture's starter items and appearance colours in the constant tables' image: the
// composite fixture's first profession starts in its masked armour piece in every chapter, so a pregame
// character whose content files are still missing shows it (every other row stays empty); the fixture's race
// has hair and skin colours for every profession, so its figures can be built.
#pragma once

#include "Base/Services/Riff.h"

#include <cstdint>

constexpr uint32_t PACK_CHAR_STARTER_SECOND = 0; // the starter table's second value: no dye byte

// Replaces the starter table's chunk of riff (an image being written) with the fixture's rows.
void PackCharStarterRows(HRiff riff);
// Replaces the hair and skin colour lists and colour records of riff with the fixture's: race 0 takes
// colours 0 to 3 of each kind for every profession, and those four records of each kind are plausible hair
// and skin adjustments (the other records stay zero, which would turn a figure's skin or hair black).
void PackCharColourRows(HRiff riff);
// Replaces the composite texture layouts of riff with the fixture's: for both sexes of the fixture's
// professions, the skin texture holds body part 3's art (component 3), the armour texture the armour item's
// (component 6) and the emblem texture the emblem part's (component 7), each in one region of the art's size
// in the middle of the texture, where the parts sample (without a layout nothing is copied into the figure's
// textures).
void PackCharLayoutRows(HRiff riff);
