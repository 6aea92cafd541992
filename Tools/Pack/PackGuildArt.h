// PackGuildArt.h: the fixture art of the guild pages and the battle guide: the tabard designer's emblem
// element cells and arrow buttons, the guild services' icons and the battle guide's entry icons, each at
// the size the window's image list cuts it. The content-pack program stores them; the test servers serve
// them.
#pragma once

#include "Tools/Pack/Pack.h"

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

constexpr PackFlatArtDesc PACK_GUILD_ART[] = {
    {PACK_GUILD_EMBLEM_LAYOUT, 256, 64, 64, 64},
    {PACK_GUILD_ARROWS, 128, 64, 21, 64},
    {PACK_GUILD_SERVICE_ICONS, 256, 256, 64, 64},
    {PACK_GUILD_BATTLE_ICONS, 128, 128, 64, 64},
};

// Stores PACK_GUILD_ART into the default archive. False with the reason in error.
bool PackWriteGuildArt(std::string* error);
// The same files as a file server delivers them, in file-id order. Empty when the art could not be encoded.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> PackGuildServedFiles();
