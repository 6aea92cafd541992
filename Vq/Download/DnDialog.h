// DnDialog.h: the dialog kit of the windows shown before the graphics device exists: controls placed in
// design units and drawn in software into the native window kit's 24-bit buffer, with focus, hover,
// pressing and keyboard navigation handled here and activated controls reported by id. Single-threaded:
// everything on the thread that made the dialog.
#pragma once

#include "Base/Os/Win32/OsWindow.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// A rectangle in design units, right and bottom exclusive.
struct DnRect {
    int left, top, right, bottom;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// Control state flags.
enum : uint32_t {
    DN_STATE_CLICKABLE = 0x01,
    DN_STATE_DEFAULT = 0x04,   // default button: highlighted when the focused control is not clickable
    DN_STATE_HOVERABLE = 0x08, // hover-tracked
    DN_STATE_FOCUSABLE = 0x10,
    DN_STATE_HIGHLIGHT = 0x20, // drawn with a black outline
    DN_STATE_PRESSED = 0x40,
    DN_STATE_FOCUSED = 0x80,
    DN_STATE_HOVERED = 0x100,
};

// Text flags: alignment, vertical placement, wrapping, style and size (0 to 3).
enum : uint32_t {
    DN_TEXT_CENTER = 0x01,
    DN_TEXT_RIGHT = 0x02,
    DN_TEXT_VCENTER = 0x04,
    DN_TEXT_BOTTOM = 0x08,
    DN_TEXT_WRAP = 0x10,
    DN_TEXT_BOLD = 0x20,
    DN_TEXT_UNDERLINE = 0x40,
    DN_TEXT_SIZE1 = 0x80,
    DN_TEXT_SIZE2 = 0x100,
    DN_TEXT_SIZE3 = 0x200,
};

// A colour channel c under colour channel k of alpha a: (c (255 - a) + k a + 128) / 255.
uint8_t DnBlend(uint8_t c, uint8_t k, uint8_t a);
// One BC1 block (8 bytes) into 16 ARGB pixels, row by row; a transparent pixel has alpha 0.
void DnBc1Decode(const uint8_t block[8], uint32_t out[16]);

// The pixels of a paint: 24-bit {blue, green, red} rows of pixelWidth, design units scaled to them.
struct DnCanvas {
    uint8_t* pixels;
    unsigned pixelWidth, pixelHeight;
    unsigned designWidth, designHeight;
    OsWindow* window; // for text; null draws no text
    unsigned fonts[12];

    // Pixels of a design rectangle, clipped to the buffer.
    void ToPixels(const DnRect& rect, int* left, int* top, int* right, int* bottom) const;
    void BlendPixel(int x, int y, uint32_t argb);
    void FillRect(uint32_t argb, const DnRect& rect);
    void Outline(uint32_t argb, const DnRect& rect, int thickness);
    void Bevel(uint32_t argb, const DnRect& rect, int w1, int w2, int d1, int d2);
    void DottedRect(uint32_t argb, const DnRect& rect);
    void DrawText(uint32_t argb, const DnRect& rect, uint32_t flags, const char* text);
};

class DnControl {
public:
    DnControl(uint32_t id, const DnRect& rect, uint32_t state) : state(state), id(id), rect(rect) {}
    virtual ~DnControl() = default;
    virtual void Draw(DnCanvas& canvas) = 0;
    uint32_t Value() const; // the first 4 bytes of data, 0 when shorter

    std::vector<uint8_t> data;
    uint32_t state;
    uint32_t id;
    DnRect rect;
};

class DnButton : public DnControl {
public:
    DnButton(uint32_t id, const DnRect& rect, uint32_t face, uint32_t textColour, uint32_t extraFlags,
             const char* text);
    void Draw(DnCanvas& canvas) override;
    uint32_t face, textColour;
};

class DnFill : public DnControl {
public:
    DnFill(uint32_t id, const DnRect& rect, uint32_t colour) : DnControl(id, rect, 0), colour(colour) {}
    void Draw(DnCanvas& canvas) override { canvas.FillRect(colour, rect); }
    uint32_t colour;
};

class DnFrame : public DnControl {
public:
    DnFrame(uint32_t id, const DnRect& rect, uint32_t colour) : DnControl(id, rect, 0), colour(colour) {}
    void Draw(DnCanvas& canvas) override { canvas.Outline(colour, rect, 2); }
    uint32_t colour;
};

// Filled from the left to value / 4096 of its width (values above 4096 count as 4096).
class DnBar : public DnControl {
public:
    DnBar(uint32_t id, const DnRect& rect, uint32_t colour) : DnControl(id, rect, 0), colour(colour) {}
    void Draw(DnCanvas& canvas) override;
    uint32_t colour;
};

// An outline, a bar to the percentage (at most 100) and the percentage as text.
class DnPercentBar : public DnControl {
public:
    DnPercentBar(uint32_t id, const DnRect& rect, uint32_t barColour, uint32_t textColour)
        : DnControl(id, rect, 0), barColour(barColour), textColour(textColour) {}
    void Draw(DnCanvas& canvas) override;
    std::string Label() const; // "%u%%" of the percentage drawn
    uint32_t barColour, textColour;
};

class DnText : public DnControl {
public:
    DnText(uint32_t id, const DnRect& rect, uint32_t colour, uint32_t flags, const char* text);
    void Draw(DnCanvas& canvas) override { canvas.DrawText(colour, rect, flags, (const char*)data.data()); }
    uint32_t colour, flags;
};

// Vertical stripes cycling through the colours.
class DnPattern : public DnControl {
public:
    DnPattern(uint32_t id, const DnRect& rect, std::initializer_list<uint32_t> colours);
    void Draw(DnCanvas& canvas) override;
    std::vector<uint32_t> colours;
};

// A focusable text: the focus colour when focused, underlined while hovered.
class DnOption : public DnControl {
public:
    DnOption(uint32_t id, const DnRect& rect, uint32_t colour, uint32_t focusColour, uint32_t flags,
             uint32_t extraFlags, const char* text);
    void Draw(DnCanvas& canvas) override;
    uint32_t colour, focusColour, flags;
};

// A focusable underlined text: the hover colour while hovered; a dotted outline of its extent when focused.
class DnLink : public DnControl {
public:
    DnLink(uint32_t id, const DnRect& rect, uint32_t colour, uint32_t hoverColour, uint32_t flags,
           const char* text);
    void Draw(DnCanvas& canvas) override;
    uint32_t colour, hoverColour, flags;
};

// A soft diagonal band of light at the pixel offset in data (0: none) over the pixels whose channels all
// lie between the low and the high key colour's.
class DnShine : public DnControl {
public:
    DnShine(uint32_t id, const DnRect& rect, uint32_t shine, uint32_t lowKey, uint32_t highKey)
        : DnControl(id, rect, 0), shine(shine), lowKey(lowKey), highKey(highKey) {}
    void Draw(DnCanvas& canvas) override;
    uint32_t shine, lowKey, highKey;
};

// A block-compressed picture (BC1 blocks, row of blocks after row of blocks), integer-scaled and centred.
class DnImage : public DnControl {
public:
    DnImage(uint32_t id, const DnRect& rect, unsigned width, unsigned height, std::vector<uint8_t> blocks);
    void Draw(DnCanvas& canvas) override;
    unsigned width, height;

private:
    // Why: the blocks decoded once, width x height ARGB rows; a paint then reads a pixel per pixel instead
    // of decoding a block for each (every pass of the update loop repaints the window).
    std::vector<uint32_t> m_texels;
};

// A PNG or JPEG picture as 8-bit RGBA rows.
struct DnPictureData {
    unsigned width = 0, height = 0;
    std::vector<uint8_t> rgba;
};
// Decodes PNG or JPEG bytes; false (logged at Error, picture unchanged) when they do not decode.
bool DnPictureDecode(const void* bytes, unsigned count, DnPictureData* picture);
// The decoded picture of bytes that stay in place as long as the program runs (the compiled-in art), shared
// by every holder: decoded again only once nobody holds it. Empty (and logged as above) when it does not
// decode. Any thread.
std::shared_ptr<const DnPictureData> DnPictureShared(const void* bytes, unsigned count);

// The picture sampled at each pixel of the rectangle a paint last gave it (ARGB rows), kept for the next
// paint of the same rectangle.
struct DnPictureSamples {
    std::shared_ptr<const DnPictureData> source;
    int left = 0, top = 0, right = 0, bottom = 0;
    std::vector<uint32_t> argb;
    std::vector<uint8_t> opaqueRows; // when every sample is opaque: the rows as the canvas stores them
};

// A picture covering its rectangle (cropped equally on both sides), sampled bilinearly and blended by its
// alpha. A picture that does not decode draws nothing.
class DnPicture : public DnControl {
public:
    DnPicture(uint32_t id, const DnRect& rect, const void* bytes, unsigned count);
    DnPicture(uint32_t id, const DnRect& rect, std::shared_ptr<const DnPictureData> picture);
    void Draw(DnCanvas& canvas) override;
    std::shared_ptr<const DnPictureData> picture;

private:
    DnPictureSamples m_samples;
};

// The picture stretched over the rectangle up to the percentage in data (at most 100), the back colour after.
class DnFillImage : public DnControl {
public:
    DnFillImage(uint32_t id, const DnRect& rect, uint32_t backColour, const void* bytes, unsigned count);
    DnFillImage(uint32_t id, const DnRect& rect, uint32_t backColour,
                std::shared_ptr<const DnPictureData> picture);
    void Draw(DnCanvas& canvas) override;
    uint32_t backColour;
    std::shared_ptr<const DnPictureData> picture;

private:
    DnPictureSamples m_samples;
};

class DnDialog : public OsWindow {
public:
    // Creates the native window (title in UTF-8, design size, closable); without one (no display) the
    // dialog still works for its caller, drawing nothing on screen.
    DnDialog(const char* title, unsigned designWidth, unsigned designHeight, bool closable);
    virtual ~DnDialog();

    // Appends the controls (the dialog owns them), then sets the focus.
    void AddControls(std::initializer_list<DnControl*> controls);
    void ClearControls(); // deletes every control, the last first
    // The first control with that id gets a copy of the bytes (text with its terminator); an id that no
    // control has is a fatal assertion "control" (ids are the dialog's own).
    void SetControlData(uint32_t id, const void* bytes, unsigned count);
    void SetControlText(uint32_t id, const char* text);
    const std::vector<DnControl*>& Controls() const { return m_controls; }
    bool HasWindow() const { return m_window; } // false without a display

    // Events with the native layer's codes (key down 14, key up 15, button down 18, move 20, button up 21,
    // timer 30, device change 1); points in design units; shift: Shift held.
    void OnEvent(unsigned code, unsigned key, int x, int y, bool shift);
    // Draws every control into a buffer of pixelWidth x pixelHeight.
    void Draw(uint8_t* pixels, unsigned pixelWidth, unsigned pixelHeight);

    virtual void OnDeviceArrival() {}
    virtual void OnCommand(uint32_t /*id*/) {}

    void OnIdle() override;
    void OnInput(const OsMsg& msg) override;
    void OnPaint(uint8_t* pixels, unsigned width, unsigned height) override;

    bool m_dirty = true;

private:
    void MoveFocus(bool move, bool backward);
    void Press(DnControl* control);
    void Activate(DnControl* control);
    DnControl* TopmostAt(int x, int y, uint32_t needState) const;
    void StopTimer();

    std::vector<DnControl*> m_controls; // drawing, focus and (from the end) hit-test order
    unsigned m_designWidth, m_designHeight;
    unsigned m_fonts[12] = {};
    bool m_window = false;
    bool m_timer = false;
};

// The title of the downloader's windows.
constexpr char DN_TITLE[] = "Tarnholm Ashbound";

// A rectangle of width x height centred on area, moved back inside (0, 0, limitWidth, limitHeight) and
// clipped to it.
DnRect DnCentreRect(const DnRect& area, int width, int height, int limitWidth, int limitHeight);
// The downloader's background: stripes two units wide of two greys over rect.
void DnAddBackground(DnDialog* dialog, const DnRect& rect);
// A block-compressed picture from its stored record; a record that does not decompress (logged) draws
// nothing.
struct DnImageRecord;
DnImage* DnImageFromRecord(uint32_t id, const DnRect& rect, const DnImageRecord& record);
// The header image of the 512 x 360 windows (one for Traditional Chinese, one for the other languages),
// centred on (28, 50, 488, 186).
void DnAddHeader(DnDialog* dialog);
// The error dialog's controls: the background, a box with the message (white, bold, wrapped) and "OK" (id 1).
void DnErrorBuild(DnDialog* dialog, const char* message);
// Shows message (UTF-8) in a modal 512 x 360 dialog until OK is pressed, the window is gone or the program
// is asked to quit (EventQuitRequested); pumps and sleeps 10 ms between passes. The thread that owns the
// kit's windows.
void DnErrorShow(const char* message);

// The archive layer's repair progress: a window with a bar (id 1, done x 4096 / total) shown while done is
// below total, closed when they meet. The thread that opens the archive.
void DnArchiveRepairProgress(uint64_t done, uint64_t total);
DnDialog* DnArchiveRepairWindow(); // the window while it is shown, else null
