// StoreControls.cpp: the store's art button, hover class, price text and formatting, edit filter and click
// sound.
#include "Vq/Ui/Store/StoreControls.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/FileIdCheck.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/Ui/UiServices.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Shared building blocks for the store's frames. The art button derives its look from style flags
// and live state whenever it draws, and takes its icons from image lists that exist from class
// registration to unregistration. Price records become text in steps: a slot is chosen, the amount
// is turned into digits with integer arithmetic, and a text pattern for the slot is filled in; the
// price text control sits on top of this. The rest are small helpers: hover insets and highlight,
// a character filter, picture materials and a click sound.
constexpr uint32_t STORE_CLICK_SOUND = 175330;
constexpr uint32_t STORE_TEXT_PRICE_SLOT_2 = 34889;
constexpr uint32_t STORE_TEXT_PRICE_SLOT_3 = 34891;
constexpr uint32_t STORE_TEXT_PRICE = 33142;
constexpr uint32_t STORE_TEXT_PRICE_WAS = 78936;
constexpr float STORE_HOVER_INSET = 5;
constexpr uint32_t STORE_HIGHLIGHT_ART = 296963;
constexpr uint32_t STORE_HIGHLIGHT_REBUILD = 0x20;
constexpr float STORE_HIGHLIGHT_GROW = 4;
constexpr unsigned STORE_HIGHLIGHT_LAYER = 14;
constexpr unsigned STORE_PRICE_CHARS = 128;
constexpr uint32_t STORE_PICTURE_TEXTURE = 48;
constexpr uint32_t STORE_PICTURE_TEXTURE_DIM = 112; // the same, modifiable for the dimming
constexpr uint32_t STORE_PICTURE_OPERATION = 7;
constexpr uint32_t STORE_PICTURE_BLEND = 402;
constexpr uint32_t STORE_PICTURE_MATERIAL_FLAGS = 0x20003E0;
constexpr float STORE_PICTURE_DIM_SATURATION = 0.3f;
constexpr float STORE_PICTURE_DIM_VALUE = 0.8f;

constexpr unsigned STORE_BUTTON_LISTS = 5;
// StoreButtonLook.list indexes this table and s_storeButtonLists alike, so the order must agree
// with the list numbers in StoreButtonGetLook.
constexpr uint32_t STORE_BUTTON_ART[STORE_BUTTON_LISTS] = {200541, 200542, 200543, 200544, 200547};
constexpr unsigned STORE_BUTTON_IMAGES = 4; // normal, hover, selected, glow
// The top byte of the ARGB tint, which is the only part of it applied to the icon.
constexpr uint32_t STORE_BUTTON_TINT_ALPHA = STORE_BUTTON_TINT_DISABLED >> 24;
// The buttons' image lists, made when the class registers and released when it goes.
HFrameImageList s_storeButtonLists[STORE_BUTTON_LISTS];

class CStoreButton : public UiCtlHandler {
public:
    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        // Draws in layer 0 alone; without this test the icon would be added again for other
        // layers.
        if (!(content.layerMask & 1u)) return;
        const StoreButtonLook look = Look();
        const HFrameImageList list = s_storeButtonLists[look.list];
        // The icon is a square as large as the shorter side allows. In an area 200 by 40 it is 40
        // wide, at 0..40 on the left or 160..200 on the right. Written as !(side > 0), the check
        // below also stops a side that is not a number.
        const float side = content.width < content.height ? content.width : content.height;
        if (!list || !(side > 0)) return;
        const float left = look.iconLeft ? content.client.x0 : content.client.x1 - side;
        const MathRect square = {left, content.client.y0, left + side, content.client.y0 + side};
        HGrModel model = nullptr;
        FrameContentAddImage(frameId, square, list, look.image, 0, &model);
        // The disabled tint's grey is what the art shows dimmed; its alpha is applied to the icon.
        if (model && look.tint != 0xFFFFFFFF) GrModelSetAlpha(model, STORE_BUTTON_TINT_ALPHA);
        // The model handle is needed just for the alpha change, so it is given up here whether or
        // not the alpha was set.
        HandleCloseIfValid(model);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float side = layout.height;
        const bool left = Look().iconLeft;
        // The text takes what the icon's square leaves, on the opposite side. The width is held at
        // 0 when the button is narrower than it is high.
        FrameSetRect(m_text, {left ? side : 0, 0}, {layout.width - side > 0 ? layout.width - side : 0, layout.height});
    }
    // Adds the text's height to its width because the icon's square is as wide as the button is
    // high. A text of 120 by 20 asks for 140 by 20, and OnLayout then gives the text its 120 back.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        MathVec2 text = {0, 0};
        FrameMeasure(&text, m_text, {measure.width, measure.height});
        *measure.result = {text.x + text.y, text.y};
    }
    void OnCreate(uintptr_t record) override {
        // The record points to the create parameter, which is a text id and not a string. Id 0, or
        // no record, creates the button without text.
        const uint32_t textId = record ? (uint32_t) * (const uintptr_t*)record : 0;
        m_text = FrameCreate(frameId, 0x300, 0, CtlTextMlProc, textId ? (uintptr_t)TextGet(textId) : 0, nullptr);
        Restyle();
    }
    void OnEnable(uintptr_t) override { Restyle(); }
    // A non-null record means the mouse is over the button, null that it has left.
    void OnMouseHover(uintptr_t record) override {
        m_hover = record != 0;
        Restyle();
    }
    void OnMouseDown(uintptr_t) override { Click(); }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case STORE_BUTTON_MSG_CLICK: Click(); return true;
        case STORE_BUTTON_MSG_GLOW: m_glowing = msg != 0; return true;
        case STORE_BUTTON_MSG_SELECT:
            m_selected = msg != 0;
            Restyle();
            return true;
        default: return false;
        }
    }
    // Nothing of the look is stored. Drawing, layout and text colour all work it out from the
    // current styles, enabled state and flags, so they cannot disagree.
    StoreButtonLook Look() const {
        return StoreButtonGetLook(FrameTestStyles(frameId, 0xFFFFFFFF), FrameIsEnabledInTree(frameId) != 0, m_hover, m_selected);
    }

private:
    // Shared by the mouse and STORE_BUTTON_MSG_CLICK, so a click sent by message is also ignored
    // while the button or a parent is disabled. The selected flag is set before the parent is
    // told; a parent that answers with STORE_BUTTON_MSG_SELECT 0 therefore has the last word.
    void Click() {
        if (!FrameIsEnabledInTree(frameId)) return;
        m_selected = true;
        FrameNotify(frameId, 7, 0, 0);
        Restyle();
        StoreClickSound();
    }
    // Colours the text at once and leaves the icon to the next OnContent, which the invalidation
    // asks for.
    void Restyle() {
        if (m_text) CtlTextMlSetColor(m_text, Look().textColour);
        FrameContentInvalidate(frameId);
    }

    uint32_t m_text = 0;
    bool m_hover = false, m_selected = false, m_glowing = false;
};

class CStoreHover : public UiCtlHandler {
public:
    void OnGetInsets(void* result) override {
        if (result) *(MathRect*)result = {STORE_HOVER_INSET, STORE_HOVER_INSET, STORE_HOVER_INSET, STORE_HOVER_INSET};
    }
};

// Around the frame while the mouse is over it: a nine-slice highlight grown by 4 on every side.
class CStoreHoverHighlight : public UiCtlHandler {
public:
    // Runs on entering and on leaving alike. The rebuild then adds the highlight or, without mouse
    // focus, adds nothing, which is how it disappears.
    void OnMouseHover(uintptr_t) override { FrameContentInvalidate(frameId); }
    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        if (!(content.layerMask & STORE_HIGHLIGHT_REBUILD) || !FrameHasMouseFocus(frameId)) return;
        const MathRect& c = content.client;
        const MathRect grown = {c.x0 - STORE_HIGHLIGHT_GROW, c.y0 - STORE_HIGHLIGHT_GROW, c.x1 + STORE_HIGHLIGHT_GROW,
                                c.y1 + STORE_HIGHLIGHT_GROW};
        UiCtlSkinAddGrid(frameId, grown, STORE_HIGHLIGHT_ART, {32, 32}, STORE_HIGHLIGHT_LAYER, nullptr);
    }
};

class CStorePriceText : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) {
        record->baseProc = CtlTextMlProc;
        // The text control takes its create parameter as the text itself. This class is created
        // with the address of a price record, so the base must get 0 instead.
        record->baseCreateParam = 0;
    }
    void OnCreate(uintptr_t record) override {
        // Two levels of pointer: the record points to the create parameter, and that is the
        // price's address. It may be null, in which case the text stays empty until
        // STORE_PRICE_MSG_SET.
        const StorePriceRecord* price = record ? *(const StorePriceRecord* const*)record : nullptr;
        if (price) CtlTextMlSetText(frameId, StorePriceText(*price));
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        if (hdr->msgId != STORE_PRICE_MSG_SET || !msg) return false;
        *answer = 0;
        CtlTextMlSetText(frameId, StorePriceText(*(const StorePriceRecord*)msg));
        return true;
    }
};

} // namespace

// The style flags are tested in order and the first match wins, so LEFT beats SELECT, NEXT, BACK
// and CART. The text colours of 0 in the chain are placeholders that both paths below overwrite.
StoreButtonLook StoreButtonGetLook(uint32_t style, bool enabled, bool hover, bool selected) {
    StoreButtonLook look = {0, true, 0, 0xFFFFFFFF, STORE_BUTTON_TEXT_ENABLED};
    if (style & STORE_BUTTON_STYLE_LEFT) look = {0, true, 0, 0xFFFFFFFF, 0};
    else if (style & STORE_BUTTON_STYLE_SELECT) look = {4, true, 0, 0xFFFFFFFF, 0};
    else if (style & STORE_BUTTON_STYLE_NEXT) look = {2, false, 0, 0xFFFFFFFF, 0};
    else if (style & STORE_BUTTON_STYLE_BACK) look = {1, false, 0, 0xFFFFFFFF, 0};
    else if (style & STORE_BUTTON_STYLE_CART) look = {3, false, 0, 0xFFFFFFFF, 0};
    const bool selectable = (style & (STORE_BUTTON_STYLE_LEFT | STORE_BUTTON_STYLE_SELECT)) != 0;
    // Returns early, so a disabled button keeps image 0 even if it is hovered or selected.
    if (!enabled) {
        look.tint = STORE_BUTTON_TINT_DISABLED;
        look.textColour = STORE_BUTTON_TEXT_DISABLED;
        return look;
    }
    look.textColour = hover ? STORE_BUTTON_TEXT_HOVER : STORE_BUTTON_TEXT_ENABLED;
    // The selected image is for LEFT and SELECT alone and goes before hover. With both flags set,
    // a SELECT button shows image 2 and a NEXT button image 1.
    if (selected && selectable)
        look.image = 2;
    else if (hover)
        look.image = 1;
    return look;
}

int32_t StoreButtonProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The lists belong to the class and are shared by all its buttons, so they are made here once
    // and not per instance.
    if (hdr->msgId == FRAME_MSG_CLASS_REGISTER) {
        for (unsigned i = 0; i < STORE_BUTTON_LISTS; ++i) {
            wchar path[FILE_ID_PATH_CHARS];
            FileIdToPath(STORE_BUTTON_ART[i], path);
            s_storeButtonLists[i] = FrameImageListCreate(2, 7, 18, {64, 64}, {128, 128}, path, STORE_BUTTON_IMAGES);
        }
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_CLASS_UNREGISTER) {
        for (HFrameImageList& list : s_storeButtonLists) {
            HandleCloseIfValid(list);
            // Cleared after closing, so OnContent finds no list instead of a closed handle.
            list = nullptr;
        }
        return 0;
    }
    return UiCtlInstance<CStoreButton>::Proc(hdr, msg, result);
}

int32_t StoreHoverClassProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CStoreHover>::Proc(hdr, msg, result);
}

int32_t StoreHoverHighlightProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CStoreHoverHighlight>::Proc(hdr, msg, result);
}

// Writes the amount with two decimals and returns the length without the terminator. Example:
// 0.125 has mantissa 8388608 and exponent -26; times 100 and shifted right by 26 that is 12 with
// exactly half left over, and as 12 is even the result is "0.12". For 0.375 the 37.5 goes up to
// the even 38.
unsigned StorePriceDigits(float amount, char* out, unsigned size) {
    uint32_t bits;
    memcpy(&bits, &amount, sizeof(bits));
    const uint32_t biased = bits >> 23 & 0xFF;
    // Why: "%.2f" of the exact binary value, rounded half to even as the C library does, in integers;
    // what the fast road cannot hold exactly (not a number, infinite, 2^40 or more) goes to snprintf.
    if (biased == 0xFF || biased >= 127 + 40 || size < 48) {
        const int written = snprintf(out, size, "%.2f", (double)amount);
        // snprintf returns the length it wanted, so a cut text is reported as size - 1, what
        // really is in the buffer.
        return written < 0 ? 0u : (unsigned)written < size ? (unsigned)written : size - 1;
    }
    // The amount is mantissa times 2^exponent. Normal numbers get their implied top bit back;
    // subnormal ones have none and use the exponent of biased value 1.
    const uint64_t mantissa = biased ? (bits & 0x7FFFFF) | 0x800000 : bits & 0x7FFFFF;
    const int exponent = (biased ? (int)biased : 1) - 127 - 23;
    uint64_t hundredths = mantissa * 100;
    if (exponent >= 0) {
        // Cannot overflow: mantissa * 100 is below 2^31, and the test above limits the exponent to
        // 16, so the result stays below 2^47.
        hundredths <<= exponent;
    } else if (exponent <= -64) {
        hundredths = 0; // below 2^-40: far under half a hundredth
    } else {
        // The shift is 1..63 here, which keeps both shifts of a 64-bit value defined.
        const unsigned shift = (unsigned)-exponent;
        const uint64_t rest = hundredths & ((uint64_t(1) << shift) - 1), half = uint64_t(1) << (shift - 1);
        hundredths >>= shift;
        if (rest > half || (rest == half && (hundredths & 1))) ++hundredths;
    }
    char reversed[24];
    unsigned n = 0;
    // Digits come out lowest first and are turned round at the end: 1250 gives 0, 5, point, 2, 1
    // and then "12.50". The do loop runs at least once, so amounts below 1 keep their leading 0.
    reversed[n++] = (char)('0' + hundredths % 10);
    reversed[n++] = (char)('0' + hundredths / 10 % 10);
    reversed[n++] = '.';
    uint64_t whole = hundredths / 100;
    do {
        reversed[n++] = (char)('0' + whole % 10);
        whole /= 10;
    } while (whole);
    unsigned length = 0;
    // Taken from the sign bit and not from a comparison, so negative zero prints as "-0.00", like
    // printf.
    if (bits >> 31) out[length++] = '-';
    while (n) out[length++] = reversed[--n];
    out[length] = 0;
    return length;
}

const wchar* StoreFormatPrice(uint32_t slot, float amount) {
    char digits[STORE_PRICE_CHARS];
    StorePriceDigits(amount, digits, sizeof(digits));
    wchar wide[STORE_PRICE_CHARS];
    unsigned i = 0;
    // Slot 2 is written with a decimal comma, so 12.5 becomes "12,50"; other slots keep the point.
    for (; digits[i] && i + 1 < STORE_PRICE_CHARS; ++i) wide[i] = slot == 2 && digits[i] == '.' ? u',' : (wchar)digits[i];
    wide[i] = 0;
    const uint32_t textId = slot == 2 ? STORE_TEXT_PRICE_SLOT_2 : slot == 3 ? STORE_TEXT_PRICE_SLOT_3 : STORE_TEXT_PRICE;
    return TextFormat(textId, (unsigned)TEXT_PARAM_STR1, (const wchar*)wide);
}

const wchar* StorePriceText(const StorePriceRecord& price) {
    // Why: a slot from a record outside the four columns would read past the prices.
    uint32_t slot = price.currency ? price.currency : 1;
    if (slot >= STORE_CURRENCIES) slot = 1;
    // A list price of 0, below 0 or not a number means there is no earlier price to show.
    if (!(price.listPrice > 0)) return StoreFormatPrice(slot, price.prices[slot]);
    // Both texts are copied into strings before TextFormat runs again, so neither relies on the
    // returned pointer outliving the next call.
    const std::u16string now = StoreFormatPrice(slot, price.prices[slot]);
    const std::u16string was = StoreFormatPrice(slot, price.listPrice);
    return TextFormat(STORE_TEXT_PRICE_WAS, (unsigned)TEXT_PARAM_SEGMENT1, was.c_str(),
                      (unsigned)(TEXT_PARAM_SEGMENT1 + 1), now.c_str());
}

int32_t StorePriceTextProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CStorePriceText>::Proc(hdr, msg, result);
}

int32_t StoreEditFilterProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CHAR && msg) {
        const uint32_t character = ((const FrameMsgChar*)msg)->character;
        // Returning without the base call swallows the character, so typed angle brackets never
        // reach the edit control.
        if (character == u'<' || character == u'>') return 0;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

HGrMaterial StoreCreatePictureMaterial(uint32_t fileId, bool dim) {
    if (!fileId) return nullptr;
    // Why: the id comes from the store table's content; one past the archive's ids has no path.
    if (!FileIdCheck("StoreCreatePictureMaterial", fileId)) return nullptr;
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    HGrTexture texture = GrTextureCreateFromFile(path, dim ? STORE_PICTURE_TEXTURE_DIM : STORE_PICTURE_TEXTURE);
    if (!texture) return nullptr;
    // The texture is changed before the material is built from it. Zero ids, ids that fail the
    // check and files that do not load have already returned null.
    if (dim) GrTextureAdjustColor(texture, 0, 1, 0, STORE_PICTURE_DIM_SATURATION, STORE_PICTURE_DIM_VALUE);
    HGrMaterial material = GrMaterialCreate(1, &texture, &STORE_PICTURE_OPERATION, &STORE_PICTURE_BLEND, nullptr,
                                            nullptr, STORE_PICTURE_MATERIAL_FLAGS, 0);
    // Closed on the one path that has a texture; just the material handle leaves the function.
    HandleClose(texture);
    return material;
}

void StoreClickSound() {
    // The path belongs to the temporary that UiArtPath returns, which lives to the end of this
    // statement, so the pointer must not be kept in a variable first.
    UiPlaySound(UiArtPath(STORE_CLICK_SOUND).text, 0);
}
