// DnDialog.cpp: the dialog kit: canvas primitives, the controls' drawing, BC1 pictures, and the dialog's
// focus, hover, pressing and keyboard navigation.
#include "Vq/Download/DnDialog.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Draws and runs small windows built of controls, in design coordinates that DnCanvas scales to a
// buffer of three bytes a pixel. A control keeps its content as bytes in data and its condition as
// bits in state. DnDialog owns the controls, changes those bits in OnEvent and sets m_dirty, which
// OnIdle turns into a redraw that arrives at OnPaint. Drawing follows list order, so later
// controls lie on top, and hit tests walk the list backwards to match. Without a window the dialog
// still handles events and draws, leaving out text.
constexpr unsigned HOVER_MS = 500;
// Indexed by text size, 0 to 3, as chosen by the DN_TEXT_SIZE flags in DrawText.
constexpr int FONT_HEIGHTS[4] = {-15, -18, -22, -36};
constexpr unsigned KEY_ENTER = 20, KEY_SPACE = 21, KEY_TAB = 22;
// OnEvent tests the arrows as one range from KEY_DOWN to KEY_UP, so the four codes must stay
// adjacent.
constexpr unsigned KEY_DOWN = 28, KEY_LEFT = 29, KEY_UP = 31; // Right (30) lies between

uint8_t Channel(uint32_t argb, unsigned shift) {
    return (uint8_t)(argb >> shift);
}

// Every colour channel moved by delta and clamped; alpha kept.
uint32_t Shift(uint32_t argb, int delta) {
    uint32_t out = argb & 0xFF000000;
    for (unsigned shift = 0; shift < 24; shift += 8) {
        // The sum is taken as int so that it can leave the byte range before the clamp: 224 + 64 =
        // 288 becomes 255, and 32 - 64 becomes 0.
        const int c = std::clamp((int)Channel(argb, shift) + delta, 0, 255);
        out |= (uint32_t)c << shift;
    }
    return out;
}

// Halves three channels in one shift; the mask removes the low bit that each channel would drop
// into the top of the one below. 0xFF804020 becomes 0xFF402010.
uint32_t Halve(uint32_t argb) {
    return (argb & 0xFF000000) | ((argb >> 1) & 0x007F7F7F);
}

// Each channel must already be at most 255, since a larger one would run into its neighbour.
uint32_t Opaque(uint32_t r, uint32_t g, uint32_t b) {
    return 0xFF000000 | r << 16 | g << 8 | b;
}

// Scales 5 and 6 bit channels to the full byte range, so 31 and 63 both give 255; a red of 16
// gives 16 * 255 / 31 = 131.
void Expand565(uint16_t c, uint32_t* r, uint32_t* g, uint32_t* b) {
    *r = ((c >> 11) & 31) * 255 / 31;
    *g = ((c >> 5) & 63) * 255 / 63;
    *b = (c & 31) * 255 / 31;
}

} // namespace

// Mixes k over c by alpha a. The ends are exact: a = 0 returns c and a = 255 returns k. Between
// them, c = 100, k = 200, a = 128 gives (12700 + 25600 + 128) / 255 = 150.
uint8_t DnBlend(uint8_t c, uint8_t k, uint8_t a) {
    return (uint8_t)(((unsigned)c * (255 - a) + (unsigned)k * a + 128) / 255);
}

// Decodes one 4 x 4 block into 16 ARGB pixels, row by row from the top left. The block holds two
// 565 colours, low byte first, then 32 bits of indices.
void DnBc1Decode(const uint8_t block[8], uint32_t out[16]) {
    const uint16_t c0 = (uint16_t)(block[0] | block[1] << 8), c1 = (uint16_t)(block[2] | block[3] << 8);
    uint32_t r[4], g[4], b[4];
    Expand565(c0, &r[0], &g[0], &b[0]);
    Expand565(c1, &r[1], &g[1], &b[1]);
    uint32_t colours[4];
    colours[0] = Opaque(r[0], g[0], b[0]);
    colours[1] = Opaque(r[1], g[1], b[1]);
    // The order of the two stored colours selects the mode: c0 above c1 gives two blends at
    // thirds, otherwise there is one midpoint and a transparent entry. With reds of 255 and 0, the
    // thirds are 511 / 3 = 170 and 256 / 3 = 85.
    if (c0 > c1) {
        colours[2] = Opaque((2 * r[0] + r[1] + 1) / 3, (2 * g[0] + g[1] + 1) / 3, (2 * b[0] + b[1] + 1) / 3);
        colours[3] = Opaque((r[0] + 2 * r[1] + 1) / 3, (g[0] + 2 * g[1] + 1) / 3, (b[0] + 2 * b[1] + 1) / 3);
    } else {
        colours[2] = Opaque((r[0] + r[1] + 1) / 2, (g[0] + g[1] + 1) / 2, (b[0] + b[1] + 1) / 2);
        colours[3] = 0; // transparent
    }
    const uint32_t indices = (uint32_t)block[4] | block[5] << 8 | block[6] << 16 | (uint32_t)block[7] << 24;
    // Pixel i uses bits 2i and 2i + 1, lowest first: pixel 5, second row and second column, reads
    // bits 10 and 11.
    for (unsigned i = 0; i < 16; ++i) out[i] = colours[(indices >> (2 * i)) & 3];
}

// ---- Canvas ----

void DnCanvas::ToPixels(const DnRect& rect, int* left, int* top, int* right, int* bottom) const {
    const int pw = (int)pixelWidth, ph = (int)pixelHeight, dw = (int)designWidth, dh = (int)designHeight;
    *left = std::clamp(rect.left * pw / dw, 0, pw);
    *right = std::clamp(rect.right * pw / dw, 0, pw);
    *top = std::clamp(rect.top * ph / dh, 0, ph);
    *bottom = std::clamp(rect.bottom * ph / dh, 0, ph);
}

void DnCanvas::BlendPixel(int x, int y, uint32_t argb) {
    // Callers may pass positions off the canvas: DottedRect hands in b - 1, which is -1 for a
    // rectangle cut off at the top edge.
    if (x < 0 || y < 0 || x >= (int)pixelWidth || y >= (int)pixelHeight) return;
    // Rows follow each other without padding, three bytes a pixel, with the lowest colour channel
    // of argb first.
    uint8_t* p = pixels + ((size_t)y * pixelWidth + (size_t)x) * 3;
    const uint8_t a = Channel(argb, 24);
    if (a == 0) return;
    if (a == 255) { // the formula gives the colour itself
        p[0] = Channel(argb, 0);
        p[1] = Channel(argb, 8);
        p[2] = Channel(argb, 16);
        return;
    }
    p[0] = DnBlend(p[0], Channel(argb, 0), a);
    p[1] = DnBlend(p[1], Channel(argb, 8), a);
    p[2] = DnBlend(p[2], Channel(argb, 16), a);
}

void DnCanvas::FillRect(uint32_t argb, const DnRect& rect) {
    int l, t, r, b;
    ToPixels(rect, &l, &t, &r, &b);
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x) BlendPixel(x, y, argb);
}

void DnCanvas::Outline(uint32_t argb, const DnRect& rect, int thickness) {
    int l, t, r, b;
    ToPixels(rect, &l, &t, &r, &b);
    // At least one pixel, so that the frame does not vanish when the canvas is smaller than the
    // design size.
    const int tp = std::max(1, thickness * (int)pixelWidth / (int)designWidth);
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x)
            if (y < t + tp || y >= b - tp || x < l + tp || x >= r - tp) BlendPixel(x, y, argb);
}

// Draws a filled box with a raised or sunken edge: w1 is the width of the top and left edges and
// d1 their change in brightness, w2 and d2 the same for bottom and right. Negative deltas on both
// sides make it look pressed.
void DnCanvas::Bevel(uint32_t argb, const DnRect& rect, int w1, int w2, int d1, int d2) {
    int l, t, r, b;
    ToPixels(rect, &l, &t, &r, &b);
    const int p1 = w1 * (int)pixelWidth / (int)designWidth, p2 = w2 * (int)pixelWidth / (int)designWidth;
    const uint32_t light = Shift(argb, d1), dark = Shift(argb, d2), darkest = Halve(dark);
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x) {
            uint32_t colour = argb;
            // The order of the tests settles the corners: bottom and right are tested after top
            // and left, so they win where the edges meet. The darkest outer line needs a dark edge
            // of at least two pixels, or it would cover that edge completely.
            if (y < t + p1 || x < l + p1) colour = light;
            if (y >= b - p2 || x >= r - p2) colour = dark;
            if (p2 > 1 && (y == b - 1 || x == r - 1)) colour = darkest;
            BlendPixel(x, y, colour);
        }
}

void DnCanvas::DottedRect(uint32_t argb, const DnRect& rect) {
    int l, t, r, b;
    ToPixels(rect, &l, &t, &r, &b);
    // The dots are single pixels at every second position whatever the scale, so the frame gets
    // finer, not thicker, on a larger canvas.
    for (int x = l; x < r; x += 2) {
        BlendPixel(x, t, argb);
        BlendPixel(x, b - 1, argb);
    }
    for (int y = t; y < b; y += 2) {
        BlendPixel(l, y, argb);
        BlendPixel(r - 1, y, argb);
    }
}

void DnCanvas::DrawText(uint32_t argb, const DnRect& rect, uint32_t flags, const char* text) {
    // Text needs the window's fonts, so a canvas without a window shows none.
    if (!window || !text) return;
    const unsigned size = flags & DN_TEXT_SIZE3   ? 3
                          : flags & DN_TEXT_SIZE2 ? 2
                          : flags & DN_TEXT_SIZE1 ? 1
                                                  : 0;
    // Bold wins over underline, as no font has both. The index counts three styles to a size, the
    // order in which the dialog's constructor adds them: size 2 in bold is 2 * 3 + 1 = 7.
    const unsigned style = flags & DN_TEXT_BOLD ? 1 : flags & DN_TEXT_UNDERLINE ? 2 : 0;
    const unsigned font = fonts[size * 3 + style];
    const OsWindowColour colour = {Channel(argb, 0), Channel(argb, 8), Channel(argb, 16)};
    const unsigned osFlags =
        flags & (DN_TEXT_CENTER | DN_TEXT_RIGHT | DN_TEXT_VCENTER | DN_TEXT_BOTTOM | DN_TEXT_WRAP);
    OsWindowRect line = {rect.left, rect.top, rect.right, rect.bottom};
    const int height = (int)OsWindowGetFontHeight(window, font);
    while (*text && line.top < rect.bottom) {
        const char* next = nullptr;
        OsWindowDrawText(window, font, colour, line, osFlags, text, &next);
        // Without wrapping one line is all. The test for next == text ends the loop when a line
        // takes no characters, for instance in a rectangle too narrow for one; otherwise the same
        // text would be drawn on each line down to the bottom.
        if (!(flags & DN_TEXT_WRAP) || !next || next == text) break;
        text = next;
        line.top += height;
    }
}

// ---- Controls ----

uint32_t DnControl::Value() const {
    if (data.size() < 4) return 0;
    return (uint32_t)data[0] | data[1] << 8 | data[2] << 16 | (uint32_t)data[3] << 24;
}

// The terminating zero is kept, because the controls hand data.data() on as a C string.
static std::vector<uint8_t> TextBytes(const char* text) {
    return std::vector<uint8_t>(text, text + strlen(text) + 1);
}

DnButton::DnButton(uint32_t id, const DnRect& rect, uint32_t face, uint32_t textColour, uint32_t extraFlags,
                   const char* text)
    : DnControl(id, rect, DN_STATE_CLICKABLE | DN_STATE_FOCUSABLE | extraFlags), face(face),
      textColour(textColour) {
    data = TextBytes(text);
}

void DnButton::Draw(DnCanvas& canvas) {
    if (rect.Width() < 2 || rect.Height() < 2) return;
    const bool highlight = state & DN_STATE_HIGHLIGHT, pressed = state & DN_STATE_PRESSED;
    DnRect box = rect;
    // A highlighted button gives up one unit on every side for the black outline drawn further
    // down, so its outer size stays the same.
    if (highlight) box = {rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    if (!pressed)
        canvas.Bevel(face, box, 1, 2, 64, -64);
    else if (highlight)
        canvas.Bevel(face, box, 1, 1, -64, -64);
    else
        canvas.Bevel(face, box, 2, 2, -64, -64);
    if (highlight) canvas.Outline(0xFF000000, rect, 1);
    DnRect textBox = box;
    // The label moves one unit right and down along with the sunken edge.
    if (pressed) textBox = {box.left + 1, box.top + 1, box.right + 1, box.bottom + 1};
    canvas.DrawText(textColour, textBox, DN_TEXT_CENTER | DN_TEXT_VCENTER, (const char*)data.data());
    // The focus frame lies four units inside, so a side of 8 or less would leave it no room.
    if ((state & DN_STATE_FOCUSED) && rect.Width() > 8 && rect.Height() > 8)
        canvas.DottedRect(0xFF000000, {rect.left + 4, rect.top + 4, rect.right - 4, rect.bottom - 4});
}

void DnBar::Draw(DnCanvas& canvas) {
    const uint32_t value = std::min(Value(), 4096u);
    int l, t, r, b;
    canvas.ToPixels(rect, &l, &t, &r, &b);
    // A value of 4096 is a full bar: at 200 pixels wide, 1024 fills 50. The product is taken in 64
    // bits so that a wide bar cannot overflow it.
    const int filled = l + (int)((int64_t)(r - l) * value / 4096);
    for (int y = t; y < b; ++y)
        for (int x = l; x < filled; ++x) canvas.BlendPixel(x, y, colour);
}

std::string DnPercentBar::Label() const {
    char text[16];
    snprintf(text, sizeof(text), "%u%%", std::min(Value(), 100u));
    return text;
}

void DnPercentBar::Draw(DnCanvas& canvas) {
    const int percent = (int)std::min(Value(), 100u);
    canvas.Outline(barColour, rect, 2);
    // The two units on each side belong to the outline. Adding 50 rounds to the nearest unit: 33
    // percent of an inner width of 90 is (2970 + 50) / 100 = 30.
    const int right = std::min(rect.left + 2 + (percent * (rect.Width() - 4) + 50) / 100, rect.right - 2);
    canvas.FillRect(barColour, {rect.left + 2, rect.top + 2, right, rect.bottom - 2});
    canvas.DrawText(textColour, rect, DN_TEXT_CENTER | DN_TEXT_VCENTER | DN_TEXT_BOLD, Label().c_str());
}

DnText::DnText(uint32_t id, const DnRect& rect, uint32_t colour, uint32_t flags, const char* text)
    : DnControl(id, rect, 0), colour(colour), flags(flags) {
    data = TextBytes(text);
}

DnPattern::DnPattern(uint32_t id, const DnRect& rect, std::initializer_list<uint32_t> colours)
    : DnControl(id, rect, 0), colours(colours) {}

void DnPattern::Draw(DnCanvas& canvas) {
    if (colours.empty() || rect.Width() <= 0 || rect.Height() <= 0) return;
    int l, t, r, b;
    canvas.ToPixels(rect, &l, &t, &r, &b);
    if (r <= l || b <= t) return; // nothing of it on the canvas
    // Stripes are a whole number of pixels wide, by the smaller of the two scales, so all of them
    // are equally wide; a 512 unit rectangle on 1024 pixels gives 2 if the height scales alike.
    const int stripe = std::max(1, std::min((r - l) / rect.Width(), (b - t) / rect.Height()));
    // Why: the pattern is the background of every window and is repainted on every pass; with opaque
    // colours each row comes out the same whatever lay under it, so the first row is drawn and copied.
    const bool opaque =
        std::all_of(colours.begin(), colours.end(), [](uint32_t c) { return Channel(c, 24) == 255; });
    for (int y = t; y < b; ++y) {
        if (opaque && y > t) {
            const size_t row = (size_t)canvas.pixelWidth * 3;
            memcpy(canvas.pixels + (size_t)y * row + (size_t)l * 3,
                   canvas.pixels + (size_t)t * row + (size_t)l * 3, (size_t)(r - l) * 3);
            continue;
        }
        // With three colours and stripes of 2, columns 0 and 1 take the first colour and column 6
        // starts over with it.
        for (int x = l; x < r; ++x)
            canvas.BlendPixel(x, y, colours[(size_t)((x - l) / stripe) % colours.size()]);
    }
}

DnOption::DnOption(uint32_t id, const DnRect& rect, uint32_t colour, uint32_t focusColour, uint32_t flags,
                   uint32_t extraFlags, const char* text)
    : DnControl(id, rect, DN_STATE_CLICKABLE | DN_STATE_HOVERABLE | DN_STATE_FOCUSABLE | extraFlags),
      colour(colour), focusColour(focusColour), flags(flags) {
    data = TextBytes(text);
}

void DnOption::Draw(DnCanvas& canvas) {
    // Hover underlines and focus recolours, so the two can show at once.
    const uint32_t textFlags = flags | (state & DN_STATE_HOVERED ? (uint32_t)DN_TEXT_UNDERLINE : 0u);
    canvas.DrawText(state & DN_STATE_FOCUSED ? focusColour : colour, rect, textFlags,
                    (const char*)data.data());
}

DnLink::DnLink(uint32_t id, const DnRect& rect, uint32_t colour, uint32_t hoverColour, uint32_t flags,
               const char* text)
    : DnControl(id, rect, DN_STATE_CLICKABLE | DN_STATE_HOVERABLE | DN_STATE_FOCUSABLE), colour(colour),
      hoverColour(hoverColour), flags(flags | DN_TEXT_UNDERLINE) {
    data = TextBytes(text);
}

void DnLink::Draw(DnCanvas& canvas) {
    const char* text = (const char*)data.data();
    canvas.DrawText(state & DN_STATE_HOVERED ? hoverColour : colour, rect, flags, text);
    if (!(state & DN_STATE_FOCUSED) || !canvas.window) return;
    const unsigned size = flags & DN_TEXT_SIZE3   ? 3
                          : flags & DN_TEXT_SIZE2 ? 2
                          : flags & DN_TEXT_SIZE1 ? 1
                                                  : 0;
    const unsigned font = canvas.fonts[size * 3 + 2];
    const int width = (int)OsWindowMeasureText(canvas.window, font, text);
    const int height = (int)OsWindowGetFontHeight(canvas.window, font);
    canvas.DottedRect(0xFF000000, {rect.left, rect.top, rect.left + width, rect.top + height});
}

// Draws a diagonal band of light over those pixels whose colour lies between lowKey and highKey.
// The control's value is the band's leading edge in pixels along x + y; 0 switches it off.
void DnShine::Draw(DnCanvas& canvas) {
    const int offset = (int)Value();
    if (!offset) return;
    int steps[64][3];
    for (int k = 0; k < 64; ++k)
        for (unsigned c = 0; c < 3; ++c)
            steps[k][c] = k * ((int)Channel(shine, 8 * c) - (int)Channel(highKey, 8 * c)) / 63;
    int l, t, r, b;
    canvas.ToPixels(rect, &l, &t, &r, &b);
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x) {
            const int sum = (x - l) + (y - t);
            if (sum <= offset - 128 || sum >= offset) continue;
            uint8_t* p = canvas.pixels + ((size_t)y * canvas.pixelWidth + (size_t)x) * 3;
            bool keyed = true;
            for (unsigned c = 0; c < 3; ++c)
                keyed = keyed && p[c] >= Channel(lowKey, 8 * c) && p[c] <= Channel(highKey, 8 * c);
            if (!keyed) continue;
            // Strength peaks in the middle of the band and falls to 0 at both ends. With offset
            // 200 the band covers sums 73 to 199: sum 136 gets step 63, while 73 and 199 get step
            // 0.
            const int* step = steps[63 - std::min(std::abs(sum + 64 - offset), 63)];
            for (unsigned c = 0; c < 3; ++c) p[c] = (uint8_t)std::clamp((int)p[c] + step[c], 0, 255);
        }
}

DnImage::DnImage(uint32_t id, const DnRect& rect, unsigned width, unsigned height,
                 std::vector<uint8_t> blocks)
    : DnControl(id, rect, 0), width(width), height(height) {
    // Partial blocks at the right and bottom count in full: a 10 x 6 picture needs 3 * 2 blocks,
    // 48 bytes. Too little data leaves m_texels empty, which Draw takes as nothing to show.
    const size_t needed = (size_t)((width + 3) / 4) * ((height + 3) / 4) * 8;
    if (!width || !height || blocks.size() < needed) {
        LogMsg(LOG_ERROR, "DnImage: a %ux%u picture in %zu bytes of blocks; it is not drawn", width, height,
               blocks.size());
        return;
    }
    data = std::move(blocks);
    const unsigned blocksWide = (width + 3) / 4;
    m_texels.resize((size_t)width * height);
    uint32_t pixels[16];
    for (unsigned by = 0; by < (height + 3) / 4; ++by)
        for (unsigned bx = 0; bx < blocksWide; ++bx) {
            DnBc1Decode(&data[((size_t)by * blocksWide + bx) * 8], pixels);
            for (unsigned i = 0; i < 16; ++i) {
                const unsigned u = bx * 4 + i % 4, v = by * 4 + i / 4;
                // Blocks at the edge reach beyond a picture whose size is not a multiple of 4;
                // those pixels are dropped.
                if (u < width && v < height) m_texels[(size_t)v * width + u] = pixels[i];
            }
        }
}

void DnImage::Draw(DnCanvas& canvas) {
    if (m_texels.empty() || rect.Width() <= 0 || rect.Height() <= 0) return;
    int l, t, r, b;
    canvas.ToPixels(rect, &l, &t, &r, &b);
    const int scale = std::max(1, std::min((r - l) / rect.Width(), (b - t) / rect.Height()));
    const int step = 4 * scale;
    // Centres the picture and then moves its origin to a multiple of four picture pixels: 448 wide
    // in 500 pixels at scale 1 gives 26, which becomes 24. The picture repeats from there in all
    // directions until the rectangle is full.
    const int ox = (l + ((r - l) - (int)width * scale) / 2) / step * step;
    const int oy = (t + ((b - t) - (int)height * scale) / 2) / step * step;
    if (r <= l) return;
    std::vector<uint32_t> columns((size_t)(r - l)); // the picture column of each pixel column, once a paint
    for (int x = l; x < r; ++x)
        columns[(size_t)(x - l)] = (uint32_t)((((x - ox) / scale) % (int)width + (int)width) % (int)width);
    for (int y = t; y < b; ++y) {
        const int v = (((y - oy) / scale) % (int)height + (int)height) % (int)height;
        const uint32_t* row = &m_texels[(size_t)v * width];
        for (int x = l; x < r; ++x) {
            const uint32_t argb = row[columns[(size_t)(x - l)]];
            if (argb >> 24) canvas.BlendPixel(x, y, argb);
        }
    }
}

// ---- Dialog ----

DnDialog::DnDialog(const char* title, unsigned designWidth, unsigned designHeight, bool closable)
    : m_designWidth(designWidth), m_designHeight(designHeight) {
    m_window = OsWindowCreate(this, title, designWidth, designHeight, closable);
    // Fonts belong to a window, so none are added when its creation failed; the destructor and the
    // timer calls make the same test.
    if (!m_window) return;
    for (unsigned size = 0; size < 4; ++size)
        for (unsigned style = 0; style < 3; ++style)
            m_fonts[size * 3 + style] = OsWindowAddFont(this, FONT_HEIGHTS[size], style == 1, style == 2);
}

DnDialog::~DnDialog() {
    ClearControls();
    if (m_window) OsWindowDestroy(this);
}

// Takes ownership: the controls must come from new, as ClearControls deletes them. Focus already
// set is kept; otherwise the first focusable control receives it.
void DnDialog::AddControls(std::initializer_list<DnControl*> controls) {
    for (DnControl* control : controls) m_controls.push_back(control);
    MoveFocus(false, false);
    m_dirty = true;
}

void DnDialog::ClearControls() {
    while (!m_controls.empty()) {
        delete m_controls.back();
        m_controls.pop_back();
    }
    m_dirty = true;
}

// Replaces the whole content of the first control with this id, which must exist. The bytes must
// not point into that control's own data, which is overwritten while they are read.
void DnDialog::SetControlData(uint32_t id, const void* bytes, unsigned count) {
    DnControl* control = nullptr;
    for (DnControl* c : m_controls)
        if (c->id == id && !control) control = c;
    ASSERT(control);
    control->data.assign((const uint8_t*)bytes, (const uint8_t*)bytes + count);
    m_dirty = true;
}

void DnDialog::SetControlText(uint32_t id, const char* text) {
    SetControlData(id, text, (unsigned)strlen(text) + 1);
}

// Settles focus and highlight together. Without move the focused control keeps its place; with
// move the next or previous focusable one takes over, wrapping at the ends: with focusable
// controls at 0 and 2 and focus on 2, a forward move finds nothing further and returns to 0.
void DnDialog::MoveFocus(bool move, bool backward) {
    DnControl *firstDefault = nullptr, *firstFocusable = nullptr, *lastFocusable = nullptr, *target = nullptr;
    int focused = -1;
    for (size_t i = 0; i < m_controls.size(); ++i) {
        DnControl* c = m_controls[i];
        if (c->state & DN_STATE_FOCUSED) focused = (int)i;
        c->state &= ~(DN_STATE_FOCUSED | DN_STATE_HIGHLIGHT);
        if ((c->state & DN_STATE_DEFAULT) && !firstDefault) firstDefault = c;
        if (c->state & DN_STATE_FOCUSABLE) {
            if (!firstFocusable) firstFocusable = c;
            lastFocusable = c;
        }
    }
    if (!move && focused >= 0) target = m_controls[(size_t)focused];
    if (move && !backward)
        for (size_t i = (size_t)(focused + 1); i < m_controls.size() && !target; ++i)
            if (m_controls[i]->state & DN_STATE_FOCUSABLE) target = m_controls[i];
    if (move && backward)
        for (int i = focused - 1; i >= 0 && !target; --i)
            if (m_controls[(size_t)i]->state & DN_STATE_FOCUSABLE) target = m_controls[(size_t)i];
    if (!target) target = backward ? lastFocusable : firstFocusable;
    if (target) {
        target->state |= DN_STATE_FOCUSED;
        // The highlight marks what Enter will press: the focused control if it is clickable, else
        // the first default control.
        if (target->state & DN_STATE_CLICKABLE) {
            target->state |= DN_STATE_HIGHLIGHT;
            return;
        }
    }
    if (firstDefault) firstDefault->state |= DN_STATE_HIGHLIGHT;
}

void DnDialog::Press(DnControl* control) {
    if (control) control->state |= DN_STATE_PRESSED;
}

void DnDialog::Activate(DnControl* control) {
    // A command needs press and release on the same control, so letting go elsewhere cancels it;
    // id 0 sends nothing. The control is not read after OnCommand, since a handler may have
    // replaced the controls, but the dialog itself must outlive the call.
    if (control && (control->state & DN_STATE_PRESSED) && control->id) OnCommand(control->id);
    for (DnControl* c : m_controls) c->state &= ~DN_STATE_PRESSED;
}

// Searches from the end of the list, the reverse of the drawing order. A needState of 0 accepts
// every control, so for a mouse press a picture lying over a button is the one that is hit.
DnControl* DnDialog::TopmostAt(int x, int y, uint32_t needState) const {
    for (size_t i = m_controls.size(); i-- > 0;) {
        DnControl* c = m_controls[i];
        if ((c->state & needState) == needState && x >= c->rect.left && x < c->rect.right &&
            y >= c->rect.top && y < c->rect.bottom)
            return c;
    }
    return nullptr;
}

void DnDialog::StopTimer() {
    if (m_timer && m_window) OsWindowKillTimer(this);
    m_timer = false;
}

void DnDialog::OnEvent(unsigned code, unsigned key, int x, int y, bool shift) {
    auto first = [this](uint32_t state) -> DnControl* {
        for (DnControl* c : m_controls)
            if ((c->state & state) == state) return c;
        return nullptr;
    };
    switch (code) {
    case OS_MSG_DEVICE_CHANGE:
        if (key == 1) OnDeviceArrival();
        break;
    case OS_MSG_KEY_DOWN:
        if (key == KEY_ENTER) {
            StopTimer();
            DnControl* c = first(DN_STATE_FOCUSED | DN_STATE_CLICKABLE);
            // Enter falls back to the highlighted control when the focused one cannot be clicked;
            // Space, below, has no such fallback.
            Press(c ? c : first(DN_STATE_HIGHLIGHT | DN_STATE_CLICKABLE));
        } else if (key == KEY_SPACE) {
            StopTimer();
            Press(first(DN_STATE_FOCUSED | DN_STATE_CLICKABLE));
        } else if (key == KEY_TAB || (key >= KEY_DOWN && key <= KEY_UP)) {
            StopTimer();
            // Focus stays put while a control is held down, so the release still belongs to the
            // control that was pressed.
            if (!first(DN_STATE_PRESSED))
                MoveFocus(true, key == KEY_TAB ? shift : key == KEY_LEFT || key == KEY_UP);
        }
        break;
    case OS_MSG_KEY_UP:
        if (key == KEY_ENTER || key == KEY_SPACE) Activate(first(DN_STATE_PRESSED | DN_STATE_CLICKABLE));
        break;
    case OS_MSG_MOUSE_DOWN:
        StopTimer();
        Press(TopmostAt(x, y, 0));
        break;
    case OS_MSG_MOUSE_MOVE: {
        DnControl* hovered = first(DN_STATE_HOVERED);
        DnControl* under = TopmostAt(x, y, DN_STATE_HOVERABLE);
        if (hovered == under) break;
        if (hovered) hovered->state &= ~DN_STATE_HOVERED;
        if (under) {
            under->state |= DN_STATE_HOVERED;
            // Moving onto another control starts the wait anew, so focus follows the mouse only
            // after it has rested on one control for HOVER_MS. A key that acts on the dialog or a
            // mouse press stops the wait.
            if (m_window) OsWindowSetTimer(this, HOVER_MS);
            m_timer = true;
        } else {
            StopTimer();
        }
        break;
    }
    case OS_MSG_MOUSE_UP:
        Activate(TopmostAt(x, y, 0));
        break;
    case OS_MSG_TIMER: {
        DnControl* hovered = first(DN_STATE_HOVERED);
        if (hovered && !(hovered->state & DN_STATE_FOCUSED)) {
            // Cleared first because MoveFocus keeps the last focused control it meets: an old one
            // further down the list would win over the hovered one.
            for (DnControl* c : m_controls) c->state &= ~DN_STATE_FOCUSED;
            hovered->state |= DN_STATE_FOCUSED;
            MoveFocus(false, false);
        }
        break;
    }
    default:
        // Events not handled here leave m_dirty alone and cause no repaint.
        return;
    }
    m_dirty = true;
}

void DnDialog::Draw(uint8_t* pixels, unsigned pixelWidth, unsigned pixelHeight) {
    DnCanvas canvas = {
        pixels, pixelWidth, pixelHeight, m_designWidth, m_designHeight, m_window ? this : nullptr, {}};
    memcpy(canvas.fonts, m_fonts, sizeof(m_fonts));
    for (DnControl* control : m_controls) control->Draw(canvas);
}

void DnDialog::OnIdle() {
    if (!m_dirty) return;
    // Cleared before the redraw, so that a change made during it is kept for the next idle pass.
    m_dirty = false;
    if (m_window) OsWindowRedraw(this);
}

void DnDialog::OnInput(const OsMsg& msg) {
    OnEvent(msg.type, msg.a, msg.x, msg.y, OsInputIsShiftDown(OS_KEY_SHIFT));
}

void DnDialog::OnPaint(uint8_t* pixels, unsigned width, unsigned height) {
    Draw(pixels, width, height);
}
