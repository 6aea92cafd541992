// PackUiDrawn.cpp: the compass rose's layers, the windows' frame art, the skill lists' option menu art, the
// buttons' and drop lists' bodies, the chat button, the game view's cursors and the creation's step bar,
// drawn texel by texel.
#include "Tools/Pack/PackUiDrawn.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr uint32_t CLEAR = 0x00000000;
constexpr uint32_t DIAL_ARGB = 0xFFE8DCB8, DIAL_RIM_ARGB = 0xFF6A5434, MARK_ARGB = 0xFF202020;
constexpr uint32_t NORTH_ARGB = 0xFFC02020, POINT_ARGB = 0xFF3A3A3A;
constexpr uint32_t SHADE_GREY = 0x80;

// A 5 x 7 letter, one row a byte, bit 4 the leftmost column.
struct Glyph {
    uint8_t rows[7];
};
constexpr Glyph GLYPH_N = {{0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}};
constexpr Glyph GLYPH_E = {{0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}};
constexpr Glyph GLYPH_S = {{0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}};
constexpr Glyph GLYPH_W = {{0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}};
constexpr Glyph GLYPH_QUESTION = {{0x0E, 0x11, 0x01, 0x06, 0x04, 0x00, 0x04}};
constexpr Glyph GLYPH_EXCLAIM = {{0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}};
constexpr Glyph GLYPH_I = {{0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E}};

struct Canvas {
    unsigned width, height;
    std::vector<uint32_t> texels;
    Canvas(unsigned w, unsigned h, uint32_t fill) : width(w), height(h), texels((size_t)w * h, fill) {}
    void Put(int x, int y, uint32_t argb) {
        if (x >= 0 && y >= 0 && (unsigned)x < width && (unsigned)y < height)
            texels[(size_t)y * width + x] = argb;
    }
};

// The letter centred on (cx, cy) at scale texels a glyph pixel.
void DrawGlyph(Canvas* canvas, const Glyph& glyph, int cx, int cy, int scale, uint32_t argb) {
    const int x0 = cx - 5 * scale / 2, y0 = cy - 7 * scale / 2;
    for (int row = 0; row < 7; ++row)
        for (int column = 0; column < 5; ++column) {
            if (!(glyph.rows[row] & (0x10 >> column))) continue;
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx)
                    canvas->Put(x0 + column * scale + dx, y0 + row * scale + dy, argb);
        }
}

// Distance of texel (x, y)'s centre from the canvas's centre.
float FromCentre(const Canvas& canvas, unsigned x, unsigned y) {
    return hypotf(x + 0.5f - canvas.width / 2.0f, y + 0.5f - canvas.height / 2.0f);
}

// The fixed dial: a light disc inside a dark rim, ticks every 45 degrees; clear outside.
std::vector<uint32_t> RoseDial() {
    Canvas canvas(PACK_UI_ROSE_SIDE, PACK_UI_ROSE_SIDE, CLEAR);
    const float outer = PACK_UI_ROSE_SIDE / 2.0f - 1, rim = outer - 4;
    for (unsigned y = 0; y < canvas.height; ++y)
        for (unsigned x = 0; x < canvas.width; ++x) {
            const float r = FromCentre(canvas, x, y);
            if (r <= rim)
                canvas.Put(x, y, DIAL_ARGB);
            else if (r <= outer)
                canvas.Put(x, y, DIAL_RIM_ARGB);
        }
    const float centre = PACK_UI_ROSE_SIDE / 2.0f;
    for (unsigned tick = 0; tick < 8; ++tick) {
        const float angle = tick * 0.78539816f;
        for (float r = rim - 6; r < rim; r += 0.5f)
            canvas.Put((int)(centre + r * sinf(angle)), (int)(centre - r * cosf(angle)), MARK_ARGB);
    }
    return canvas.texels;
}

// The turning rose: a four-pointed star (its north point red) and the four letters; clear elsewhere, so the
// dial shows between them. North is at the top of the art.
std::vector<uint32_t> RoseMarks() {
    Canvas canvas(PACK_UI_ROSE_SIDE, PACK_UI_ROSE_SIDE, CLEAR);
    const int centre = PACK_UI_ROSE_SIDE / 2, length = 38, half = 7;
    for (int y = 0; y < (int)canvas.height; ++y)
        for (int x = 0; x < (int)canvas.width; ++x) {
            const int dx = x - centre, dy = y - centre;
            // A point along each axis: thin at its tip, half wide at the centre.
            const bool vertical =
                std::abs(dy) <= length && std::abs(dx) * length <= half * (length - std::abs(dy));
            const bool horizontal =
                std::abs(dx) <= length && std::abs(dy) * length <= half * (length - std::abs(dx));
            if (vertical && dy < 0)
                canvas.Put(x, y, NORTH_ARGB);
            else if (vertical || horizontal)
                canvas.Put(x, y, POINT_ARGB);
        }
    const int edge = 50, scale = 2;
    DrawGlyph(&canvas, GLYPH_N, centre, centre - edge, scale, NORTH_ARGB);
    DrawGlyph(&canvas, GLYPH_S, centre, centre + edge, scale, MARK_ARGB);
    DrawGlyph(&canvas, GLYPH_E, centre + edge, centre, scale, MARK_ARGB);
    DrawGlyph(&canvas, GLYPH_W, centre - edge, centre, scale, MARK_ARGB);
    return canvas.texels;
}

// The shading layer: mid grey (no change) with a soft lighter band towards the dial's top, as if lit from
// above. Why mid grey outside the dial: the layer covers the whole compass square, so any other grey there
// would lighten or darken the view around the compass.
std::vector<uint32_t> RoseShade() {
    Canvas canvas(PACK_UI_ROSE_SIDE, PACK_UI_ROSE_SIDE, CLEAR);
    const float outer = PACK_UI_ROSE_SIDE / 2.0f - 1;
    for (unsigned y = 0; y < canvas.height; ++y)
        for (unsigned x = 0; x < canvas.width; ++x) {
            const bool onDial = FromCentre(canvas, x, y) <= outer;
            const uint32_t grey =
                SHADE_GREY + (onDial ? (uint32_t)(24.0f * (1.0f - (float)y / (canvas.height - 1))) : 0);
            canvas.Put(x, y, 0xFF000000 | grey << 16 | grey << 8 | grey);
        }
    return canvas.texels;
}

// A frame: fill inside a border of three texels (the outer one darker), the corners cut by one texel.
std::vector<uint32_t> Frame(unsigned width, unsigned height, uint32_t fill) {
    Canvas canvas(width, height, fill);
    const uint32_t dark = 0xFF000000 | (PACK_UI_DLG_BORDER_ARGB & 0xFEFEFE) >> 1;
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            const unsigned edge = std::min(std::min(x, width - 1 - x), std::min(y, height - 1 - y));
            const bool corner = (x == 0 || x == width - 1) && (y == 0 || y == height - 1);
            if (corner)
                canvas.Put(x, y, CLEAR);
            else if (edge == 0)
                canvas.Put(x, y, dark);
            else if (edge < 3)
                canvas.Put(x, y, PACK_UI_DLG_BORDER_ARGB);
        }
    return canvas.texels;
}

// The message boxes' icons: each a disc in its colour with a white mark, clear around it.
std::vector<uint32_t> DialogIcons() {
    const unsigned side = PACK_UI_DLG_ICON_SIDE;
    Canvas page(side * 4, side, CLEAR);
    const Glyph* marks[PACK_UI_DLG_ICON_COUNT] = {&GLYPH_QUESTION, &GLYPH_EXCLAIM, &GLYPH_I};
    for (unsigned icon = 0; icon < PACK_UI_DLG_ICON_COUNT; ++icon) {
        const float centre = side / 2.0f, radius = side / 2.0f - 3;
        for (unsigned y = 0; y < side; ++y)
            for (unsigned x = 0; x < side; ++x)
                if (hypotf(x + 0.5f - centre, y + 0.5f - centre) <= radius)
                    page.Put((int)(icon * side + x), (int)y, PACK_UI_DLG_ICON_ARGB[icon]);
        DrawGlyph(&page, *marks[icon], (int)(icon * side + side / 2), (int)(side / 2), 5, 0xFFFFFFFF);
    }
    return page.texels;
}

// The option menus' marks, 5 x 7 like the letters above. Each icon image pair (normal, pressed) by its first
// image: the view modes' pictograms (rows, small squares, large squares), the two-state cross and check,
// the rarities (a ring, a plus, a star, the star also for the elite sort), the sort methods' initials, and
// the sealed-deck scopes.
struct SklMenuMark {
    unsigned image;
    Glyph glyph;
};
constexpr SklMenuMark SKL_MENU_MARKS[] = {
    {0, {{0x1F, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x1F}}},  // rows
    {2, {{0x15, 0x00, 0x15, 0x00, 0x15, 0x00, 0x15}}},  // small squares
    {4, {{0x1B, 0x1B, 0x00, 0x1B, 0x1B, 0x00, 0x00}}},  // large squares
    {7, {{0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}}},  // cross
    {9, {{0x00, 0x01, 0x01, 0x02, 0x12, 0x0C, 0x04}}},  // check
    {12, {{0x04, 0x15, 0x0E, 0x1F, 0x0E, 0x15, 0x04}}}, // star
    {14, {{0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}}}, // plus
    {16, {{0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E, 0x00}}}, // ring
    {18, {{0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}}, // A: attribute
    {20, {{0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}}, // C: chapter
    {22, GLYPH_E},                                      // E: energy cost
    {24, {{0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}}}, // P: profession
    {26, {{0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}}}, // R: recharge
    {28, {{0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}}}, // T: skill type
    {30, GLYPH_S},                                      // S: activation seconds
    {32, {{0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}}}, // D: the deck's own professions
    {34, {{0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}}, // M: more, every profession
};
constexpr Glyph SKL_MENU_DISABLED_MARK = {{0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}};

void SklMenuPutMark(Canvas* canvas, unsigned image, const Glyph& glyph, uint32_t argb) {
    const unsigned cell = PACK_UI_SKL_MENU_CELL, columns = canvas->width / cell;
    const int cx = (int)((image % columns) * cell + cell / 2), cy = (int)((image / columns) * cell + cell / 2);
    DrawGlyph(canvas, glyph, cx, cy, 3, argb);
}

std::vector<uint32_t> SklMenuIcons() {
    Canvas canvas(256, 128, CLEAR);
    for (const SklMenuMark& mark : SKL_MENU_MARKS) {
        SklMenuPutMark(&canvas, mark.image, mark.glyph, PACK_UI_SKL_MENU_MARK_ARGB);
        SklMenuPutMark(&canvas, mark.image + 1, mark.glyph, PACK_UI_SKL_MENU_PRESSED_ARGB);
    }
    for (unsigned image : {6u, 11u}) SklMenuPutMark(&canvas, image, SKL_MENU_DISABLED_MARK, PACK_UI_SKL_MENU_DISABLED_ARGB);
    return canvas.texels;
}

// The buttons' bodies: a square panel inside a one-texel border, grey when disabled, blue-grey raised, dark
// with a gold border pressed.
struct ButtonLook {
    uint32_t fill, border;
};
enum { BUTTON_DISABLED, BUTTON_IDLE, BUTTON_ACTIVE, BUTTON_LOOKS };
constexpr ButtonLook BUTTON_LOOK[BUTTON_LOOKS] = {
    {0xFF404040, 0xFF707070}, {PACK_UI_SKL_MENU_RAISED_ARGB, 0xFFB0B8C8}, {0xFF1C2230, PACK_UI_SKL_MENU_PRESSED_ARGB}};

void PutButton(Canvas* canvas, unsigned x0, unsigned y0, unsigned side, const ButtonLook& look) {
    for (unsigned y = 0; y < side; ++y)
        for (unsigned x = 0; x < side; ++x) {
            const bool edge = x == 0 || y == 0 || x == side - 1 || y == side - 1;
            canvas->Put((int)(x0 + x), (int)(y0 + y), edge ? look.border : look.fill);
        }
}

std::vector<uint32_t> SklMenuBackgrounds() {
    Canvas canvas(64, 64, CLEAR);
    const unsigned cell = PACK_UI_SKL_MENU_CELL;
    for (unsigned image = 0; image < BUTTON_LOOKS; ++image)
        PutButton(&canvas, (image % 2) * cell, (image / 2) * cell, cell, BUTTON_LOOK[image]);
    return canvas.texels;
}

std::vector<uint32_t> ButtonBody(unsigned look) {
    Canvas canvas(32, 32, CLEAR);
    PutButton(&canvas, 0, 0, 32, BUTTON_LOOK[look]);
    return canvas.texels;
}

// A field of width x height at (x0, y0): the look's fill inside its one-texel border.
void PutPanel(Canvas* canvas, unsigned x0, unsigned y0, unsigned width, unsigned height, const ButtonLook& look) {
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            const bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            canvas->Put((int)(x0 + x), (int)(y0 + y), edge ? look.border : look.fill);
        }
}

// A drop list's body: the field, and a down arrow (a wedge 9 texels wide) centred in the right third, which
// the nine-slice keeps at its size at the list's right end.
std::vector<uint32_t> DropListBody(const ButtonLook& look, uint32_t arrow) {
    Canvas canvas(128, 32, CLEAR);
    PutPanel(&canvas, 0, 0, 128, 32, look);
    const int cx = 107, top = 13;
    for (int row = 0; row < 5; ++row)
        for (int x = cx - 4 + row; x <= cx + 4 - row; ++x) canvas.Put(x, top + row, arrow);
    return canvas.texels;
}

// The chat button's two images stacked: a rounded bubble with a tail and three dots, light then gold.
std::vector<uint32_t> ChatButton() {
    Canvas canvas(64, 64, CLEAR);
    const uint32_t ink[2] = {0xFFE0E4EC, PACK_UI_SKL_MENU_PRESSED_ARGB};
    for (unsigned image = 0; image < 2; ++image) {
        const int y0 = (int)image * 32;
        for (int y = 4; y < 22; ++y)
            for (int x = 4; x < 36; ++x) {
                const bool corner = (x < 6 || x > 33) && (y < 6 || y > 19);
                if (!corner) canvas.Put(x, y0 + y, ink[image]);
            }
        for (int row = 0; row < 6; ++row)
            for (int x = 10; x < 16 - row; ++x) canvas.Put(x, y0 + 22 + row, ink[image]);
        for (int dot = 0; dot < 3; ++dot)
            for (int y = 12; y < 15; ++y)
                for (int x = 0; x < 3; ++x) canvas.Put(12 + dot * 7 + x, y0 + y, 0xFF34405A);
    }
    return canvas.texels;
}

// An arrow pointing up and left from the top-left texel: a wedge 20 texels tall, its right edge leaning at
// two columns for every three rows, a one-texel dark outline; clear elsewhere.
std::vector<uint32_t> CursorArrow(uint32_t fill) {
    constexpr int side = PACK_UI_CURSOR_SIDE, tall = 20;
    Canvas canvas(side, side, CLEAR);
    const auto inside = [](int x, int y) { return y >= 0 && y < tall && x >= 0 && x <= y * 2 / 3; };
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            if (!inside(x, y)) continue;
            const bool edge = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
            canvas.Put(x, y, edge ? 0xFF101010 : fill);
        }
    return canvas.texels;
}

// The step bar's images: a ring in each cell, and the done mark's dot alone in image 1.
std::vector<uint32_t> CrStepMarks() {
    const unsigned side = PACK_UI_CR_STEP_SIDE;
    Canvas page(side * 2, side * 2, CLEAR);
    for (unsigned image = 0; image < 4; ++image) {
        const unsigned x0 = (image % 2) * side, y0 = (image / 2) * side;
        for (unsigned y = 0; y < side; ++y)
            for (unsigned x = 0; x < side; ++x) {
                const float r = hypotf(x + 0.5f - side / 2.0f, y + 0.5f - side / 2.0f);
                if (image == 1 ? r <= 5.0f : r >= 7.0f && r <= 9.0f)
                    page.Put((int)(x0 + x), (int)(y0 + y),
                             image == 1 ? PACK_UI_CR_STEP_DONE_ARGB : PACK_UI_CR_STEP_RING_ARGB);
            }
    }
    return page.texels;
}

} // namespace

std::vector<PackUiDrawnFile> PackUiDrawnArt() {
    const unsigned rose = PACK_UI_ROSE_SIDE;
    std::vector<PackUiDrawnFile> files = {
        {PACK_UI_ROSE_DIAL, rose, rose, RoseDial()},
        {PACK_UI_ROSE_MARKS, rose, rose, RoseMarks()},
        {PACK_UI_ROSE_SHADE, rose, rose, RoseShade()},
        {PACK_UI_DLG_TITLE, 128, 32, Frame(128, 32, PACK_UI_DLG_TITLE_ARGB)},
        {PACK_UI_CHAT_TAB, 32, 32, Frame(32, 32, PACK_UI_DLG_FILL_ARGB)},
        {PACK_UI_TITLE_BANNER, 512, 32, Frame(512, 32, PACK_UI_DLG_TITLE_ARGB)},
        {PACK_UI_DLG_COLOURED, 128, 128, Frame(128, 128, CLEAR)},
        {PACK_UI_DLG_ICONS, PACK_UI_DLG_ICON_SIDE * 4, PACK_UI_DLG_ICON_SIDE, DialogIcons()},
        {PACK_UI_SKL_MENU_BACKGROUNDS, 64, 64, SklMenuBackgrounds()},
        {PACK_UI_SKL_MENU_ICONS, 256, 128, SklMenuIcons()},
        {PACK_UI_CURSOR_FOE, PACK_UI_CURSOR_SIDE, PACK_UI_CURSOR_SIDE, CursorArrow(PACK_UI_CURSOR_FOE_ARGB)},
        {PACK_UI_CURSOR_AGENT, PACK_UI_CURSOR_SIDE, PACK_UI_CURSOR_SIDE, CursorArrow(PACK_UI_CURSOR_AGENT_ARGB)},
        {PACK_UI_CR_STEP_MARKS, PACK_UI_CR_STEP_SIDE * 2, PACK_UI_CR_STEP_SIDE * 2, CrStepMarks()},
        {PACK_UI_CR_STEP_BAND, 64, 32, Frame(64, 32, PACK_UI_DLG_TITLE_ARGB)},
    };
    for (uint32_t body :
         {PACK_UI_DLG_PLAIN, PACK_UI_DLG_SIZED, PACK_UI_DLG_FIXED, PACK_UI_DLG_WIDE, PACK_UI_DLG_TALL})
        files.push_back({body, 128, 128, Frame(128, 128, PACK_UI_DLG_FILL_ARGB)});
    for (uint32_t body : PACK_UI_BUTTON_IDLE) files.push_back({body, 32, 32, ButtonBody(BUTTON_IDLE)});
    for (uint32_t body : PACK_UI_BUTTON_ACTIVE) files.push_back({body, 32, 32, ButtonBody(BUTTON_ACTIVE)});
    for (uint32_t body : PACK_UI_BUTTON_DISABLED) files.push_back({body, 32, 32, ButtonBody(BUTTON_DISABLED)});
    const ButtonLook field = {0xFF232A3A, BUTTON_LOOK[BUTTON_IDLE].border};
    files.push_back({PACK_UI_DROP_ENABLED, 128, 32, DropListBody(field, 0xFFE0E4EC)});
    files.push_back({PACK_UI_DROP_OPEN, 128, 32, DropListBody({field.fill, PACK_UI_SKL_MENU_PRESSED_ARGB},
                                                              PACK_UI_SKL_MENU_PRESSED_ARGB)});
    files.push_back({PACK_UI_DROP_DISABLED, 128, 32, DropListBody(BUTTON_LOOK[BUTTON_DISABLED], 0xFF808080)});
    files.push_back({PACK_UI_CHAT_BUTTON, 64, 64, ChatButton()});
    // Why a grey a little above half: the highlight doubles what lies under it times its texel, so half is
    // neutral; a little above lightens the hovered control's look and caption (below half it darkened them).
    files.push_back({PACK_UI_HIGHLIGHT, 32, 32, std::vector<uint32_t>(32 * 32, 0xFFA8A8A8)});
    std::sort(files.begin(), files.end(),
              [](const PackUiDrawnFile& a, const PackUiDrawnFile& b) { return a.fileId < b.fileId; });
    return files;
}
