// PackRoadArt.h: the art the screens a player passes ask for beyond the windows' frames and buttons
// (PackUiDrawn.h): cursors, scroll bars, the log-in and character screens' backdrops and cards, the creation
// cards, the game view's icons, overlays, dots and digits, the doll's backgrounds and the figures' reflected
// sky, each drawn from plain shapes that say what the control is.
#pragma once

#include "Tools/Pack/PackUiDrawn.h"

#include <cstdint>
#include <vector>

// What a drawn file looks like, cell by cell (a file without cells is one cell).
enum class PackRoadLook : uint8_t {
    Border,  // a light border, clear inside: drawn over a picture or a caption
    Panel,   // a dark panel in a light border
    Buttons, // button faces by cell: raised, hovered, pressed, disabled, again
    Discs,   // a disc a cell, its colour turning with the cell
    Digits,  // the digits 0-9, then a plus and a minus, light with a dark edge
    Card,    // a card face: a dark panel in a gold border with a disc in its upper half
    Band,    // a dim vertical gradient (a backdrop)
    Shade,   // mid grey, what a twice-multiplied layer leaves alone, a little lighter at the top
    Arrow,   // a pointer arrow, its tip at the top left
    Hand,    // a pointing hand, its finger tip at (8, 0)
    Cross,   // a cross through the centre
    Compass, // an arrow pointing up from the centre
    Expand,  // a box with a plus (cells 0 and 1, the second hovered) or a minus (cells 2 and 3)
};

struct PackRoadArtDesc {
    uint32_t fileId;
    unsigned width, height;
    unsigned cellWidth, cellHeight; // 0: the whole file
    PackRoadLook look;
    uint32_t argb; // the look's main colour
};

// The cursors' art: 32 x 32, as the cursor loader takes it.
constexpr uint32_t PACK_ROAD_CURSOR_ARROW = 8957, PACK_ROAD_CURSOR_HAND = 134684;
// The figures' reflected sky when the map names none: a cube map of 16 x 16 faces.
constexpr uint32_t PACK_ROAD_ENVIRONMENT_CUBE = 296939;
constexpr unsigned PACK_ROAD_CUBE_SIDE = 16;

// Every described file (the cube map aside), by file id ascending.
const std::vector<PackRoadArtDesc>& PackRoadArtDescs();
// Every drawn file of PackRoadArtDescs, by file id ascending.
std::vector<PackUiDrawnFile> PackRoadArt();
// The cube map file's six faces, each ARGB row by row from the top: +x, -x, +y (the sky), -y (the ground),
// +z, -z.
std::vector<std::vector<uint32_t>> PackRoadCubeFaces();
