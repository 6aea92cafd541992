// StoreControls.h: the small controls every store panel uses: the art button, the hover class, the price
// text with its formatting, the edit filter and the click sound. Game thread only.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"
#include "Vq/Ui/Store/StoreShopCart.h"

#include <cstdint>

// ---- StoreButton: create parameter = its text id (0: none) ------------------------------------------------

enum : uint32_t {
    STORE_BUTTON_STYLE_LEFT = 0x1000,   // list 0, icon at the bottom left, selectable
    STORE_BUTTON_STYLE_BACK = 0x2000,   // list 1, bottom right
    STORE_BUTTON_STYLE_NEXT = 0x4000,   // list 2, bottom right
    STORE_BUTTON_STYLE_CART = 0x8000,   // list 3, bottom right
    STORE_BUTTON_STYLE_SELECT = 0x10000, // list 4, bottom left, selectable
};
enum : uint32_t {
    STORE_BUTTON_MSG_CLICK = 85,
    STORE_BUTTON_MSG_GLOW = 86,   // wparam: 1 on, 0 off
    STORE_BUTTON_MSG_SELECT = 87, // wparam: selected
};
constexpr uint32_t STORE_BUTTON_TINT_DISABLED = 0x8F8F8F8F;
constexpr uint32_t STORE_BUTTON_TEXT_DISABLED = 0xFF808080;
constexpr uint32_t STORE_BUTTON_TEXT_ENABLED = 0xFFDCDCDC;
constexpr uint32_t STORE_BUTTON_TEXT_HOVER = 0xFFFFFFFF;

// How a button with these styles draws in this state.
struct StoreButtonLook {
    uint32_t list;   // image list 0..4 (content files 200541, 200542, 200543, 200544, 200547)
    bool iconLeft;   // the icon square at the bottom left, else bottom right
    uint32_t image;  // 0 normal, 1 under the mouse, 2 selected
    uint32_t tint;   // 0xFFFFFFFF, or STORE_BUTTON_TINT_DISABLED
    uint32_t textColour;
};
StoreButtonLook StoreButtonGetLook(uint32_t style, bool enabled, bool hover, bool selected);
int32_t StoreButtonProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- StoreHoverClass (FrameAddClass; class flags bit 0 picks the second art) ---------------------------

int32_t StoreHoverClassProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// StoreHoverHighlight (FrameAddClass): a highlight around the frame while the mouse is over it.
int32_t StoreHoverHighlightProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- Prices -------------------------------------------------------------------------------------------------

constexpr uint32_t STORE_PRICE_MSG_SET = 93; // msg: const StorePriceRecord*
// The coded text of amount in currency slot: "%.2f" with a decimal comma in slot 2, inside text 34889 (slot
// 2), 34891 (slot 3) or 33142 (others), as a literal-string parameter. Scratch text of the text module.
const wchar* StoreFormatPrice(uint32_t slot, float amount);
// amount as "%.2f" prints it, into out (size bytes, terminated); the characters written.
unsigned StorePriceDigits(float amount, char* out, unsigned size);
// The coded text of a price record: the price of its slot (slot 0 counts as 1), with the list price struck
// beside it (text 78936) when above 0.
const wchar* StorePriceText(const StorePriceRecord& price);
// The price text class over the marked-up text; create parameter: const StorePriceRecord* or null.
int32_t StorePriceTextProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- Pictures -------------------------------------------------------------------------------------------------

// The material of a content file's picture (one layer, texture operation 7, blend 402); dim: desaturated to
// 0.3 and darkened to 0.8. The caller closes it. A file id of 0 or past the archive's ids gives null (the
// latter logged).
HGrMaterial StoreCreatePictureMaterial(uint32_t fileId, bool dim);

// ---- Edits and sounds ---------------------------------------------------------------------------------------

// A class added over an edit: drops '<' and '>' typed into it.
int32_t StoreEditFilterProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
void StoreClickSound(); // the interface sound of content file 175330
