// PackGuildArt.h: the fixture art of the guild pages and the battle guide: the tabard designer's emblem
// element cells, arrow buttons and a few emblems' art, the guild services' icons and the battle guide's entry
// icons, each at the size the window cuts it; and the guild emblem rows that name the emblems' art.
// The content-pack program stores them; the test servers serve them.
#pragma once

#include "Base/Services/Riff.h"
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackComposite.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The emblem element's cells (frame, selection, back and one more, 64 x 64 in a row of 256 x 64).
constexpr uint32_t PACK_GUILD_EMBLEM_LAYOUT = 61201;
// The arrow buttons: 128 x 64 cut into 21 x 21 images. Why the cells are whole columns: the texture coding
// shows exactly at most two colours in a 4 x 4 block, and four 21 x 21 cells meet inside one; each column
// of arrows has a colour of its own.
constexpr uint32_t PACK_GUILD_ARROWS = 111776;
// The guild services' icons: sixteen 64 x 64 cells of 256 x 256.
constexpr uint32_t PACK_GUILD_SERVICE_ICONS = 175137;
// The battle guide's entry icons: four 64 x 64 cells of 128 x 128.
constexpr uint32_t PACK_GUILD_BATTLE_ICONS = 283989;

// The guild emblems the fixture gives art: emblems 1 to PACK_GUILD_EMBLEMS_WITH_ART, emblem e's art file
// PACK_GUILD_EMBLEM_ART_FIRST + e, 128 x 128 of one colour (the tabard's element drops the top level and
// shows 64 x 64). Emblem 0 stays the blank one and every other emblem has none.
constexpr uint32_t PACK_GUILD_EMBLEMS_WITH_ART = 8, PACK_GUILD_EMBLEM_ART_FIRST = 0x31000,
                   PACK_GUILD_EMBLEM_SIDE = 128;
constexpr uint32_t PackGuildEmblemArt(uint32_t emblem) {
    return emblem >= 1 && emblem <= PACK_GUILD_EMBLEMS_WITH_ART ? PACK_GUILD_EMBLEM_ART_FIRST + emblem : 0;
}

constexpr PackFlatArtDesc PACK_GUILD_ART[] = {
    {PACK_GUILD_EMBLEM_LAYOUT, 256, 64, 64, 64},
    {PACK_GUILD_ARROWS, 128, 64, 21, 64},
    {PACK_GUILD_SERVICE_ICONS, 256, 256, 64, 64},
    {PACK_GUILD_BATTLE_ICONS, 128, 128, 64, 64},
};

// PACK_GUILD_ART and the emblems' art.
std::vector<PackFlatArtDesc> PackGuildArt();
// Stores PackGuildArt into the default archive. False with the reason in error.
bool PackWriteGuildArt(std::string* error);
// The same files as a file server delivers them, in file-id order. Empty when the art could not be encoded.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> PackGuildServedFiles();

// The cape art the fixture's pattern and cape-id rows name, from the composite fixture's tabard textures:
// pattern p takes shape p % 2 (part 0 its base, part 1 its pattern); variant 0 has no trim, every other the
// fixture's one trim.
constexpr uint32_t PackGuildPatternArt(uint32_t pattern, unsigned part) {
    return part ? PACK_CPS_TEX_SHAPE_PATTERN[pattern % 2] : PACK_CPS_TEX_SHAPE_BASE[pattern % 2];
}
constexpr uint32_t PackGuildTrimArt(uint32_t variant) {
    return variant ? PACK_CPS_TEX_TRIM : 0;
}

// ---- Rows (PackGuildRows.cpp, library ToolsPackUi)

// Replaces the guild emblem table's chunk of riff (an image being written) with the fixture's rows: the
// emblems' art files of PackGuildEmblemArt.
void PackGuildEmblemRows(HRiff riff);
// Replaces the guild cape pattern and cape-id tables' chunks of riff with PackGuildPatternArt's and
// PackGuildTrimArt's rows, so that every guild cape a local run paints has its base picture.
void PackGuildCapeRows(HRiff riff);
