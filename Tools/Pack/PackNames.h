// PackNames.h: the names the fixture gives in the constant tables' image: the professions' names, the
// chapters' names and the name of the map the demo character enters, each a text of the English table
// (Texts/00-English.tsv); and that map's own overview picture, shown whole, which its local map draws.
#pragma once

#include "Base/Services/Riff.h"

#include <cstdint>

constexpr uint32_t PACK_NAMES_MISSION = 148; // the map VqPeers' demo character enters
constexpr uint32_t PACK_NAMES_MISSION_TEXT = 91220;
constexpr uint32_t PACK_NAMES_PROFESSION_TEXT = 91210; // + profession - 1, for professions 1 to 10
// A chapter's three texts, + chapter - 1 for chapters 1 to PACK_NAMES_CHAPTERS: its title on character
// creation's chapter card, its name (a campaign character's line, the skill lists' group) and its name as
// something an account owns (tooltips, the credits' chapter list).
constexpr unsigned PACK_NAMES_CHAPTERS = 5;
constexpr uint32_t PACK_NAMES_CHAPTER_TITLE_TEXT = 91221;
constexpr uint32_t PACK_NAMES_CHAPTER_NAME_TEXT = 91226;
constexpr uint32_t PACK_NAMES_CHAPTER_PRODUCT_TEXT = 91231;
// The demo map's overview picture (an interface art file, DXT1, 4 x 4 cells of their own colours): a pixel a
// map unit (96 world units), as a map's own picture covers the map's own space.
constexpr uint32_t PACK_NAMES_MISSION_IMAGE = 399970, PACK_NAMES_MISSION_IMAGE_SIDE = 64;
constexpr uint32_t PACK_NAMES_MISSION_REVEALED = 0x40000; // the mission flag: its picture is shown whole
constexpr uint32_t PACK_NAMES_MISSION_PARTY = 8; // the demo map's party size, so two players make a party

// Patches the profession names, the chapters' texts and the demo map's row of riff (an image being written,
// those rows the placeholder's) with the fixture's name texts, and gives the demo map its picture, shown
// whole, and room for a party of PACK_NAMES_MISSION_PARTY (also on the party search's page); profession
// 0 (none) and chapter 0 (the core, named by the lists themselves) keep their "no text", and the chapters
// keep their placeholder missions and worlds.
void PackNameRows(HRiff riff);
