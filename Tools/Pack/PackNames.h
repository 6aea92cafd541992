// PackNames.h: the names the fixture gives in the constant tables' image: the professions' names and the
// name of the map the demo character enters, each a text of the English table (Texts/00-English.tsv).
#pragma once

#include "Base/Services/Riff.h"

#include <cstdint>

constexpr uint32_t PACK_NAMES_MISSION = 148; // the map VqPeers' demo character enters
constexpr uint32_t PACK_NAMES_MISSION_TEXT = 91220;
constexpr uint32_t PACK_NAMES_PROFESSION_TEXT = 91210; // + profession - 1, for professions 1 to 10

// Patches the profession names and the demo map's row of riff (an image being written, those rows the
// placeholder's) with the fixture's name texts; profession 0 (none) keeps its "no text".
void PackNameRows(HRiff riff);
