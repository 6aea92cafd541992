// PackRoadArt.cpp: the road's art table and its looks, drawn texel by texel.
#include "Tools/Pack/PackRoadArt.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t ROAD_CLEAR = 0x00000000, ROAD_LIGHT = 0xFFE0E4EC, ROAD_DARK = 0xFF101010, ROAD_GOLD = 0xFFD8B060;
constexpr uint32_t ROAD_BORDER = PACK_UI_DLG_BORDER_ARGB;

using L = PackRoadLook;
// Why every file here: the client asks for each of them on the road a player walks (log-in, character select
// and creation, the game view and its windows); without them a control draws nothing or a blank box.
const std::vector<PackRoadArtDesc> ROAD_ART = {
    {PACK_ROAD_CURSOR_ARROW, 32, 32, 0, 0, L::Arrow, 0xFFF0F0F0},        // the pointer; a refused drop
    {8976, 32, 32, 0, 0, L::Discs, 0xFF3A6EA5},                          // the download status's icon
    {9131, 128, 32, 16, 16, L::Discs, 0xFF4E8A5A},                       // a skill's stat icons
    {23867, 32, 32, 0, 0, L::Compass, 0xFFE8C050},                       // the map's and compass's heading arrow
    {50465, 64, 32, 32, 32, L::Discs, 0xFF4E8A5A},                       // the compass's and map's agent dots
    {50466, 64, 64, 0, 0, L::Border, ROAD_GOLD},                         // an agent dot's highlight
    {52024, 64, 64, 0, 0, L::Shade, 0},                                  // the local map's ramp, grain and trail
    {66630, 64, 64, 0, 0, L::Discs, 0xFFC8922A},
    {72168, 64, 64, 0, 0, L::Shade, 0},
    {111829, 64, 32, 32, 32, L::Discs, 0xFF3A6EA5},                      // the compass's and map's markers
    {104946, 256, 128, 56, 56, L::Border, ROAD_BORDER},                       // the skill icons' overlays
    {107270, 64, 64, 0, 0, L::Shade, 0},                                 // the tabard's shading
    {107278, 128, 64, 20, 20, L::Digits, ROAD_LIGHT},                         // an item's count digits
    {122641, 128, 64, 32, 32, L::Discs, 0xFF3A6EA5},                     // creation's download icons
    {122669, 128, 256, 0, 0, L::Band, 0xFF2A3344},                       // the doll's backgrounds
    {122670, 128, 256, 0, 0, L::Band, 0xFF33303C},
    {122676, 32, 32, 0, 0, L::Panel, 0xFF5A2E2E},                        // the inventory's bin
    {122685, 64, 64, 0, 0, L::Panel, 0xFF303030},                        // a locked skill
    {134682, 32, 32, 0, 0, L::Hand, 0xFFF0E0C0},                         // the pointing hand
    {PACK_ROAD_CURSOR_HAND, 32, 32, 0, 0, L::Hand, 0xFFE8C050},          // the hand over an item or gold
    {134688, 32, 32, 0, 0, L::Cross, 0xFFF0F0F0},                        // the move and size cursors
    {134690, 32, 32, 0, 0, L::Cross, 0xFFE0E0A0},
    {134692, 32, 32, 0, 0, L::Cross, 0xFFA0E0E0},
    {134694, 32, 32, 0, 0, L::Cross, 0xFFE0A0E0},
    {134723, 64, 16, 16, 16, L::Buttons, 0},                             // the scroll bars' arrows
    {134724, 64, 16, 16, 16, L::Buttons, 0},
    {134725, 16, 16, 0, 0, L::Buttons, 0},                               // the scroll thumb
    {134727, 16, 16, 0, 0, L::Panel, 0xFF1A1E28},                        // the scroll track
    {134761, 256, 128, 0, 0, L::Band, 0xFF2E3A2E},                       // the loading screen's picture
    {141061, 32, 32, 0, 0, L::Discs, 0xFFC8922A},                        // a compass marker
    {143004, 32, 32, 16, 16, L::Discs, 0xFF4E8A5A},                      // the party's status dots
    {143023, 64, 64, 0, 0, L::Border, ROAD_BORDER},                           // the skill bar's frame, unlocked
    {143031, 128, 128, 24, 24, L::Digits, ROAD_LIGHT},                        // the items' key numbers
    {143762, 128, 32, 21, 21, L::Buttons, 0},                            // the windows' title buttons
    // Why a border clear inside: the bar's caption "Menu" lies on it.
    {143780, 128, 128, 128, 27, L::Border, ROAD_BORDER},                      // the game view's menu bar
    {157726, 512, 256, 52, 64, L::Border, 0xFF505868},                   // the equipment slots' silhouettes,
    {157728, 512, 256, 52, 64, L::Border, 0xFF585068},                   // by the character's sex
    {164398, 64, 64, 0, 0, L::Card, 0xFF6A7F9A},                         // an empty slot's portrait
    {164400, 64, 64, 0, 0, L::Band, 0xFF384858},                         // a region's backdrop
    {164429, 128, 256, 0, 0, L::Card, 0xFF4E8A5A},                       // creation's chapter cards
    {164431, 128, 256, 0, 0, L::Card, 0xFF3A6EA5},
    {164435, 64, 64, 0, 0, L::Border, ROAD_GOLD},                             // a doll cell's frame
    {164439, 64, 16, 0, 0, L::Band, 0xFF8A7040},                         // a colour row's underline
    {164443, 128, 256, 0, 0, L::Card, 0xFF7A4A8A},                       // creation's profession cards
    {164445, 128, 256, 0, 0, L::Card, 0xFF8A4A4A},
    {164447, 128, 256, 0, 0, L::Card, 0xFF4A7A8A},
    {164449, 128, 256, 0, 0, L::Card, 0xFF8A7A4A},
    {164451, 128, 256, 0, 0, L::Card, 0xFF4A8A5A},
    {164455, 128, 256, 0, 0, L::Card, 0xFF5A5A9A},
    {164465, 128, 256, 0, 0, L::Card, 0xFF6A6A8A},                       // creation's sex cards
    {164467, 128, 256, 0, 0, L::Card, 0xFF8A6A6A},
    {164471, 128, 256, 0, 0, L::Card, 0xFF4E8A5A},                       // the play-style cards
    {164473, 128, 256, 0, 0, L::Card, 0xFF9A4A3A},
    {164481, 32, 32, 16, 16, L::Discs, 0xFFC8922A},                      // the status dots' combo marks
    {175120, 64, 128, 0, 0, L::Panel, 0xFF232A3A},                       // creation's camera help
    {175123, 64, 64, 0, 0, L::Border, ROAD_BORDER},                           // the colour picker's frame
    // Why translucent: the band reaches below its text over the page's buttons, whose captions show through it.
    {191398, 128, 512, 0, 0, L::Band, 0x502A3344},                       // the account pages' explanation band
    {191406, 64, 64, 0, 0, L::Discs, 0xFF3A6EA5},                        // the attributes' faction icons
    {191408, 64, 64, 0, 0, L::Discs, 0xFF9A4A3A},
    {191412, 64, 64, 0, 0, L::Discs, 0xFF4E8A5A},
    {191421, 64, 64, 0, 0, L::Border, ROAD_GOLD},                        // a map marker's highlight
    {192406, 128, 128, 0, 0, L::Border, ROAD_BORDER},                         // the message of the day's border
    // Why translucent: the strip lies over the scene where the character stands.
    {200570, 512, 512, 0, 0, L::Band, 0x802A3344},                       // character select's strip
    {205453, 8, 32, 0, 0, L::Band, 0xFF1A2030},                          // the loading screen's top band
    {205456, 128, 256, 0, 0, L::Card, 0xFF8A7A4A},                       // the third chapter's card
    {205462, 128, 256, 0, 0, L::Card, 0xFF4A6A9A},                       // two more profession cards
    {205464, 128, 256, 0, 0, L::Card, 0xFF9A6A4A},
    {256681, 256, 512, 64, 64, L::Buttons, 0},                           // the compass's buttons
    {256682, 128, 64, 32, 32, L::Discs, 0xFF9A4A3A},                     // the compass's and map's flags
    {257163, 64, 64, 0, 0, L::Border, ROAD_GOLD},                             // a chosen icon's ring
    {265559, 64, 64, 0, 0, L::Panel, 0xFF202020},                        // an empty skill
    {265565, 128, 128, 32, 32, L::Digits, 0xFFF0F0F0},                   // the floating numbers' digits
    {265566, 128, 128, 32, 32, L::Digits, 0xFFE04040},
    {265567, 128, 128, 32, 32, L::Digits, 0xFF60D060},
    {265568, 128, 128, 32, 32, L::Digits, 0xFF6090E0},
    {265569, 128, 128, 32, 32, L::Digits, 0xFFE8C050},
    {277147, 64, 16, 16, 16, L::Discs, 0xFF4E8A5A},                      // the connection's state icons
    {277152, 64, 64, 64, 16, L::Buttons, 0},                             // the deck builder's toggles
    {293019, 64, 16, 16, 16, L::Buttons, 0},                             // the selection's close button
    {296984, 128, 128, 0, 0, L::Panel, 0xC0202838},                      // character select's info backdrop
    {332780, 512, 128, 52, 52, L::Discs, 0xFFC8922A},                    // the score box's icons
    {337391, 64, 64, 0, 0, L::Border, ROAD_GOLD},                             // an item's second mark
    {369945, 64, 64, 0, 0, L::Discs, 0xFF8A7A4A},                        // the fourth faction's icon
    {399904, 32, 32, 16, 16, L::Expand, 0},                              // the expand buttons (announcements)
};

struct RoadCanvas {
    unsigned width, height;
    std::vector<uint32_t> texels;
    void Put(int x, int y, uint32_t argb) {
        if (x >= 0 && y >= 0 && (unsigned)x < width && (unsigned)y < height) texels[(size_t)y * width + x] = argb;
    }
};

// The cell's rectangle on the canvas.
struct RoadCell {
    int x0, y0, w, h;
    unsigned index;
};

uint32_t RoadScale(uint32_t argb, float f) {
    const auto c = [&](unsigned shift) { return (uint32_t)std::clamp(((argb >> shift) & 0xFF) * f, 0.0f, 255.0f); };
    return (argb & 0xFF000000) | c(16) << 16 | c(8) << 8 | c(0);
}

void RoadPutBox(RoadCanvas* canvas, const RoadCell& cell, uint32_t fill, uint32_t edge) {
    for (int y = 0; y < cell.h; ++y)
        for (int x = 0; x < cell.w; ++x) {
            const bool onEdge = x == 0 || y == 0 || x == cell.w - 1 || y == cell.h - 1;
            const uint32_t argb = onEdge ? edge : fill;
            if (argb >> 24) canvas->Put(cell.x0 + x, cell.y0 + y, argb);
        }
}

// The main colour turned a step a cell, so neighbouring icons differ.
uint32_t RoadCellColour(uint32_t argb, unsigned index) {
    const uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    switch (index % 3) {
    case 1: return (argb & 0xFF000000) | g << 16 | b << 8 | r;
    case 2: return (argb & 0xFF000000) | b << 16 | r << 8 | g;
    default: return argb;
    }
}

void RoadPutDisc(RoadCanvas* canvas, const RoadCell& cell, uint32_t argb) {
    const float cx = cell.w / 2.0f, cy = cell.h / 2.0f, radius = std::min(cx, cy) - 1.5f;
    for (int y = 0; y < cell.h; ++y)
        for (int x = 0; x < cell.w; ++x) {
            const float r = hypotf(x + 0.5f - cx, y + 0.5f - cy);
            if (r <= radius) canvas->Put(cell.x0 + x, cell.y0 + y, r > radius - 1.5f ? ROAD_LIGHT : argb);
        }
}

// A 3 x 5 digit, one row a byte, bit 2 the leftmost column; then a plus and a minus.
constexpr uint8_t ROAD_DIGITS[12][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}, {0, 2, 7, 2, 0}, {0, 0, 7, 0, 0},
};

void RoadPutDigit(RoadCanvas* canvas, const RoadCell& cell, uint32_t argb) {
    const uint8_t* rows = ROAD_DIGITS[cell.index % 12];
    const int scale = std::max(1, std::min(cell.w / 5, cell.h / 7));
    const int x0 = cell.x0 + (cell.w - 3 * scale) / 2, y0 = cell.y0 + (cell.h - 5 * scale) / 2;
    // Why a dark edge first: the numbers stand over pictures and the world of any colour.
    for (int pass = 0; pass < 2; ++pass)
        for (int row = 0; row < 5; ++row)
            for (int column = 0; column < 3; ++column) {
                if (!(rows[row] & (4 >> column))) continue;
                const int grow = pass == 0 ? 1 : 0;
                for (int y = -grow; y < scale + grow; ++y)
                    for (int x = -grow; x < scale + grow; ++x)
                        canvas->Put(x0 + column * scale + x, y0 + row * scale + y, pass == 0 ? ROAD_DARK : argb);
            }
}

// Raised, hovered, pressed and disabled faces, over and over; each with a light dot in its middle, so an
// icon button reads as one.
void RoadPutButtonFace(RoadCanvas* canvas, const RoadCell& cell) {
    static constexpr uint32_t FILLS[4] = {PACK_UI_SKL_MENU_RAISED_ARGB, 0xFF46557A, 0xFF1C2230, 0xFF404040};
    static constexpr uint32_t EDGES[4] = {0xFFB0B8C8, 0xFFD0D8E8, PACK_UI_SKL_MENU_PRESSED_ARGB, 0xFF707070};
    const unsigned look = cell.index % 4;
    RoadPutBox(canvas, cell, FILLS[look], EDGES[look]);
    const int side = std::max(2, std::min(cell.w, cell.h) / 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            canvas->Put(cell.x0 + (cell.w - side) / 2 + x, cell.y0 + (cell.h - side) / 2 + y,
                        look == 3 ? 0xFF808080 : ROAD_LIGHT);
}

// Why square corners: the card views draw their faces opaque, so clear corners showed black.
void RoadPutCard(RoadCanvas* canvas, const RoadCell& cell, uint32_t argb) {
    for (int y = 0; y < cell.h; ++y)
        for (int x = 0; x < cell.w; ++x) {
            const int edge = std::min(std::min(x, cell.w - 1 - x), std::min(y, cell.h - 1 - y));
            // Why darker towards the bottom: the caption the client writes there stays readable.
            const uint32_t fill = RoadScale(0xFF1C2436, 1.3f - 0.6f * (y + 0.5f) / cell.h);
            canvas->Put(cell.x0 + x, cell.y0 + y, edge < 3 ? ROAD_GOLD : fill);
        }
    RoadPutDisc(canvas, {cell.x0 + cell.w / 4, cell.y0 + cell.h / 8, cell.w / 2, cell.w / 2, 0}, argb);
}

void RoadPutBand(RoadCanvas* canvas, const RoadCell& cell, uint32_t argb) {
    for (int y = 0; y < cell.h; ++y)
        for (int x = 0; x < cell.w; ++x) canvas->Put(cell.x0 + x, cell.y0 + y, RoadScale(argb, 1.25f - 0.5f * y / cell.h));
}

void RoadPutShade(RoadCanvas* canvas, const RoadCell& cell) {
    for (int y = 0; y < cell.h; ++y) {
        const uint32_t grey = 0x80 + (uint32_t)(16.0f * (1.0f - (float)y / cell.h));
        for (int x = 0; x < cell.w; ++x) canvas->Put(cell.x0 + x, cell.y0 + y, 0xFF000000 | grey * 0x010101);
    }
}

// A cursor shape given by inside(x, y), filled with argb inside a one-texel dark edge.
template <typename Inside> void RoadPutOutlined(RoadCanvas* canvas, uint32_t argb, Inside inside) {
    for (int y = 0; y < (int)canvas->height; ++y)
        for (int x = 0; x < (int)canvas->width; ++x) {
            if (!inside(x, y)) continue;
            const bool edge = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
            canvas->Put(x, y, edge ? ROAD_DARK : argb);
        }
}

void RoadPutCursor(RoadCanvas* canvas, L look, uint32_t argb) {
    switch (look) {
    case L::Arrow:
        RoadPutOutlined(canvas, argb, [](int x, int y) { return y >= 0 && y < 20 && x >= 0 && x <= y * 2 / 3; });
        break;
    case L::Hand:
        // A finger up from (8, 0) over a palm.
        RoadPutOutlined(canvas, argb, [](int x, int y) {
            const bool finger = x >= 6 && x <= 10 && y >= 0 && y < 12;
            const bool palm = x >= 4 && x <= 18 && y >= 10 && y < 22;
            return finger || palm;
        });
        break;
    case L::Cross:
        RoadPutOutlined(canvas, argb, [](int x, int y) {
            return (std::abs(x - 16) <= 1 && y >= 4 && y <= 28) || (std::abs(y - 16) <= 1 && x >= 4 && x <= 28);
        });
        break;
    default: // L::Compass
        RoadPutOutlined(canvas, argb, [&](int x, int y) {
            const int half = (int)canvas->width / 2;
            return y >= 2 && y < half + 8 && std::abs(x - half) * 3 <= y;
        });
        break;
    }
}

// A box, lighter when hovered, with a plus while closed and a minus while open.
void RoadPutExpand(RoadCanvas* canvas, const RoadCell& cell) {
    const bool hovered = cell.index % 2 == 1, open = cell.index >= 2;
    RoadPutBox(canvas, {cell.x0 + 1, cell.y0 + 1, cell.w - 2, cell.h - 2, 0}, hovered ? 0xFF46557A : PACK_UI_SKL_MENU_RAISED_ARGB,
               ROAD_LIGHT);
    const int cx = cell.x0 + cell.w / 2, cy = cell.y0 + cell.h / 2, arm = cell.w / 4;
    for (int d = -arm; d < arm; ++d) {
        canvas->Put(cx + d, cy, ROAD_LIGHT);
        if (!open) canvas->Put(cx, cy + d, ROAD_LIGHT);
    }
}

void RoadPutCell(RoadCanvas* canvas, const PackRoadArtDesc& desc, const RoadCell& cell) {
    switch (desc.look) {
    case L::Border: RoadPutBox(canvas, cell, ROAD_CLEAR, desc.argb); break;
    case L::Panel: RoadPutBox(canvas, cell, desc.argb, ROAD_BORDER); break;
    case L::Buttons: RoadPutButtonFace(canvas, cell); break;
    case L::Discs: RoadPutDisc(canvas, cell, RoadCellColour(desc.argb, cell.index)); break;
    case L::Digits: RoadPutDigit(canvas, cell, desc.argb); break;
    case L::Card: RoadPutCard(canvas, cell, desc.argb); break;
    case L::Band: RoadPutBand(canvas, cell, desc.argb); break;
    case L::Shade: RoadPutShade(canvas, cell); break;
    case L::Expand: RoadPutExpand(canvas, cell); break;
    default: RoadPutCursor(canvas, desc.look, desc.argb); break;
    }
}

std::vector<uint32_t> RoadDraw(const PackRoadArtDesc& desc) {
    RoadCanvas canvas = {desc.width, desc.height, std::vector<uint32_t>((size_t)desc.width * desc.height, ROAD_CLEAR)};
    const unsigned w = desc.cellWidth ? desc.cellWidth : desc.width, h = desc.cellHeight ? desc.cellHeight : desc.height;
    unsigned index = 0;
    for (unsigned y = 0; y + h <= desc.height; y += h)
        for (unsigned x = 0; x + w <= desc.width; x += w)
            RoadPutCell(&canvas, desc, {(int)x, (int)y, (int)w, (int)h, index++});
    return canvas.texels;
}

} // namespace

const std::vector<PackRoadArtDesc>& PackRoadArtDescs() {
    return ROAD_ART;
}

std::vector<PackUiDrawnFile> PackRoadArt() {
    std::vector<PackUiDrawnFile> files;
    for (const PackRoadArtDesc& desc : ROAD_ART) files.push_back({desc.fileId, desc.width, desc.height, RoadDraw(desc)});
    std::sort(files.begin(), files.end(),
              [](const PackUiDrawnFile& a, const PackUiDrawnFile& b) { return a.fileId < b.fileId; });
    return files;
}

std::vector<std::vector<uint32_t>> PackRoadCubeFaces() {
    constexpr unsigned side = PACK_ROAD_CUBE_SIDE;
    std::vector<std::vector<uint32_t>> faces(6, std::vector<uint32_t>((size_t)side * side));
    for (unsigned face = 0; face < 6; ++face)
        for (unsigned y = 0; y < side; ++y)
            for (unsigned x = 0; x < side; ++x) {
                // The sides from a pale sky at the top to the ground's green at the bottom; above all sky, below
                // all ground.
                const float t = face == 2 ? 0.0f : face == 3 ? 1.0f : (float)y / (side - 1);
                const uint32_t sky = 0xFF8CB4DC, ground = 0xFF4A6A3A;
                faces[face][(size_t)y * side + x] = t < 0.5f ? RoadScale(sky, 1.0f - 0.2f * t) : RoadScale(ground, 1.4f - 0.4f * t);
            }
    return faces;
}
