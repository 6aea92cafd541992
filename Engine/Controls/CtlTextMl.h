// CtlTextMl.h: marked-up text: the markup language (line breaks, paragraphs, images, quoting, anchors, bold,
// colour, text style, indentation, list items, underline, strike) and the one walk that lays a text out.
// Every markup error is logged at Error and skipped; the walk never reads past the text's terminator.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"

#include "Base/Rtl/Array.h"

#include "Base/Rtl/RtlMath.h"

namespace CtlTextMl {

// Characters an anchor's "text=" value keeps.
constexpr unsigned ANCHOR_TEXT_CHARS = 128;

// Text flags the style tags set.
constexpr uint32_t TEXT_FLAG_BOLD = 0x1, TEXT_FLAG_STRIKE = 0x80, TEXT_FLAG_UNDERLINE = 0x100;

// The state that tags change while a text is laid out.
struct TextStyle {
    int32_t anchorValue; // -1: none
    uint32_t anchorColor;
    uint32_t anchorTextFlags;
    uint32_t anchorHoverColor;
    uint32_t textColor; // ARGB; alpha 0: the text style's own
    uint32_t textFlags;
    int32_t textStyle; // -1: the frame's own
    uint32_t indent;
    uint32_t insideAnchor; // 0 or 1
    wchar anchorText[ANCHOR_TEXT_CHARS + 1];
};

// Receives every image and list bullet: its rectangle's lower-left corner and size (frame units, y up), the
// part of the material's art to show (art size, view position, view size in art pixels).
using FImage = void (*)(const TextStyle& style, HGrMaterial material, const MathVec2& position,
                        const MathVec2& size, const MathVec2& artSize, const MathVec2& viewPos,
                        const MathVec2& viewSize, void* state);
// Receives every run of plain text: the rectangle left for text (y1 the current line's top), the pen as the
// frame toolkit's text layout reads and writes it (x from rect's left, y the downward shift of the lines
// used), *chars the characters offered; it lays them out wrapping at rect's right edge, moves the pen, sets
// *chars to those it placed and *bounds to their rectangle (left inverted when none).
using FSnippet = void (*)(const TextStyle& style, const MathRect& rect, MathVec2* pen, MathRect* bounds,
                          unsigned* chars, const wchar* text, void* state);

// Lays text (terminated) out once in region (frame units, y up) from its top-left corner with base line
// height lineHeight; outBounds (may be null) receives the union of what was placed (inverted when nothing).
// images[i] is the material of "<img=i"; image may be null.
void Markup(const TextStyle& base, float lineHeight, const MathRect& region, MathRect* outBounds,
            const wchar* text, const HGrMaterial* images, unsigned imageCount, FImage image, FSnippet snippet,
            void* state);

} // namespace CtlTextMl

// The list bullet every marked-up text shares. Releases the current bullet material; with a file name makes
// one from that texture file. The sizes are kept either way; a bullet with a zero view size is not drawn.
void CtlTextMlSetBullet(const wchar* fileName, const MathVec2& artSize, const MathVec2& viewPos,
                        const MathVec2& viewSize, const MathVec2& offset);
// The inline-image texture every marked-up text shares: a texture file cut into cells of cellWidth x
// cellHeight pixels (both above 0 with a file, asserted). Releases the current texture; with a file name
// loads that one (shared by name) and keeps the cells; null keeps none and clears the cells.
void CtlTextMlSetImageTexture(const wchar* fileName, unsigned cellWidth, unsigned cellHeight);
// The texture kept (null when none; the module's own reference) and its cells (each out may be null).
HGrTexture CtlTextMlGetImageTexture(unsigned* cellWidth, unsigned* cellHeight);

// ---- The marked-up text control
// ---------------------------------------------------------------------------- Shows a coded string, once
// decoded, as marked-up text in content layer 6; images become image controls (child code 1 inside an anchor,
// else 0) and every line of an anchor a text button (child code 2).

constexpr uint32_t CTLTEXTML_STYLE_SINGLE_LINE_FLAG = 0x2000; // text laid out with the toolkit's flag 0x10
constexpr uint32_t CTLTEXTML_STYLE_REPORT_ANCHORS = 0x4000;   // anchors are reported (7), never shown
constexpr uint32_t CTLTEXTML_STYLE_ANCHOR_ON_PRESS = 0x8000;  // anchor buttons report on press

enum : unsigned {
    CTLTEXTML_MSG_REDECODE = 85,
    CTLTEXTML_MSG_GET_ANCHOR_TEXT = 86,        // msg: const CtlTextMlAnchorQuery*, result: wchar[maxChars]
    CTLTEXTML_MSG_GET_ANCHOR_PARAM_TEXT = 87,  // msg: const CtlTextMlAnchorQuery*, result: wchar[maxChars]
    CTLTEXTML_MSG_GET_DECODED_TEXT = 88,       // result: TArray<wchar>*
    CTLTEXTML_MSG_GET_CODED_TEXT = 89,         // result: TArray<wchar>*
    CTLTEXTML_MSG_SET_ANCHOR_COLOR = 90,       // msg: const uint32_t*
    CTLTEXTML_MSG_SET_ANCHOR_TEXT_FLAGS = 91,  // msg: the flags
    CTLTEXTML_MSG_SET_ANCHOR_HOVER_COLOR = 92, // msg: const uint32_t*
    CTLTEXTML_MSG_SET_COLOR = 93,              // msg: const uint32_t*
    CTLTEXTML_MSG_SET_FILTER = 94,             // msg: 0 or 1
    CTLTEXTML_MSG_SET_TEXT_FLAGS = 95,         // msg: the flags
    CTLTEXTML_MSG_SET_TEXT = 97,               // msg: the coded string
    CTLTEXTML_MSG_SET_TEXT_IMAGES = 98,        // msg: const CtlTextMlTextImages*
};
struct CtlTextMlAnchorQuery {
    int32_t anchorValue;
    unsigned maxChars; // of the destination, terminator included
};
struct CtlTextMlTextImages {
    const wchar* codedText;
    unsigned imageCount;
    const wchar* const* imageFiles;
};
// An anchor passage of the text: its value and its text (valid during notification 7).
struct CtlTextMlAnchorSnippet {
    int32_t anchorValue;
    const wchar* text;
};
struct CtlTextMlAnchorList {
    const CtlTextMlAnchorSnippet* snippets;
    unsigned count;
};

// Notifications to the parent.
enum : unsigned {
    CTLTEXTML_NOTIFY_ANCHORS = 7, // lparam: const CtlTextMlAnchorList* (style REPORT_ANCHORS only)
    CTLTEXTML_NOTIFY_ANCHOR = 8,  // an anchor was clicked: wparam its value, lparam the child's
    CTLTEXTML_NOTIFY_FILTER = 9,  // lparam: TArray<wchar>* holding the decoded text; the parent may change it
    CTLTEXTML_NOTIFY_DECODED = 10, // wparam: the decode's code
};

// The frame procedure (no base class); its create parameter is a coded string or null.
int32_t CtlTextMlProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

void CtlTextMlRedecode(uint32_t frameId);
// The shown text of every anchor button with anchorValue, joined in child order, into dest (maxChars).
void CtlTextMlGetAnchorText(uint32_t frameId, int32_t anchorValue, wchar* dest, unsigned maxChars);
// The "text=" value of the first anchor button with anchorValue.
void CtlTextMlGetAnchorParamText(uint32_t frameId, int32_t anchorValue, wchar* dest, unsigned maxChars);
void CtlTextMlGetDecodedText(uint32_t frameId, TArray<wchar>* dest);
void CtlTextMlGetCodedText(uint32_t frameId, TArray<wchar>* dest);
void CtlTextMlSetAnchorColor(uint32_t frameId, uint32_t color);
void CtlTextMlSetAnchorTextFlags(uint32_t frameId, uint32_t flags);
void CtlTextMlSetAnchorHoverColor(uint32_t frameId, uint32_t color);
void CtlTextMlSetColor(uint32_t frameId, uint32_t color);
void CtlTextMlSetFilter(uint32_t frameId, unsigned filter);
void CtlTextMlSetTextFlags(uint32_t frameId, uint32_t flags);
void CtlTextMlSetText(uint32_t frameId, const wchar* codedText);
void CtlTextMlSetTextImages(uint32_t frameId, const wchar* codedText, unsigned imageCount,
                            const wchar* const* imageFiles);
