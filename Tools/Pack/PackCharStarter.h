// PackCharStarter.h: the fixture's starter items in the constant tables' image: the composite fixture's first
// profession starts in its masked armour piece in every chapter, so a pregame character whose content files
// are still missing shows it; every other row stays empty.
#pragma once

#include "Base/Services/Riff.h"

#include <cstdint>

constexpr uint32_t PACK_CHAR_STARTER_SECOND = 0; // the starter table's second value: no dye byte

// Replaces the starter table's chunk of riff (an image being written) with the fixture's rows.
void PackCharStarterRows(HRiff riff);
