// VnTabard.cpp: the guild tabard designer and its colour, emblem and pattern pickers.
#include "Vq/Ui/Game/Vendor/VnTabard.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/Controls/GmCtlColorPick.h"
#include "Vq/Ui/Game/GmAgentDoll.h"
#include "Vq/Ui/Game/GmGold.h"
#include "Vq/Ui/Game/Vendor/VnGuildLocal.h"
#include "Vq/Ui/Game/Vendor/VnLocal.h"
#include "Vq/Ui/Game/Vendor/VnSell.h"
#include "Vq/Ui/Game/Vendor/VnTransaction.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstring>

namespace {

// Builds a vendor page on which a guild designs its cape, in one of two layouts: a plain notice
// while the player has no guild, the designer otherwise. Three pickers each own some words of the
// cape array; when one reports a change, the page has it write those words into the shared design,
// dresses the doll in the result and works out afresh whether the accept button may be used.
// Accepting sends price and design, then the page waits for the transaction's answer, which closes
// it or brings up a failure box. The pickers must exist before the design is filled, since a
// random design is drawn by them.
constexpr uint32_t VN_TABARD_TEXT_EMPTY = 1037, VN_TABARD_TEXT_HELP = 1027, VN_TABARD_TEXT_CANCEL = 967,
                   VN_TABARD_TEXT_ACCEPT = 35, VN_TABARD_TEXT_RANDOM = 34, VN_TABARD_TEXT_SLOT_EMBLEM = 1029,
                   VN_TABARD_TEXT_SLOT_BACKGROUND = 1030, VN_TABARD_TEXT_SLOT_PATTERN = 1031,
                   VN_TABARD_TEXT_PATTERN = 1028;
constexpr int32_t VN_TABARD_HELP_TEXT_STYLE = 8;
constexpr uint32_t VN_TABARD_STYLE_SLOT_FIRST = 0x180000, VN_TABARD_STYLE_SLOT = 0x80000,
                   VN_TABARD_STYLE_PATTERN_TEXT = 0x4000;
constexpr uint32_t VN_TABARD_GRID_BRIGHTNESS = 8, VN_TABARD_GRID_ROWS = 4;
constexpr float VN_TABARD_EMBLEM_SIZE = 64;
// The emblem element's art: cells of art 61201 (0 the frame, 1 the selection, 2 the back), the emblem
// art's texture flags and its tint (guild colour 15 at brightness 15), the layers it draws on.
constexpr uint32_t VN_TABARD_ART_EMBLEM_LAYOUT = 61201;
// The sheet is 256 x 64 and a cell 64 x 64, which gives the 4 cells.
constexpr unsigned VN_TABARD_EMBLEM_CELLS = 4, VN_TABARD_EMBLEM_CELL_FRAME = 0,
                   VN_TABARD_EMBLEM_CELL_SELECTED = 1, VN_TABARD_EMBLEM_CELL_BACK = 2;
// The arrow buttons' image list is created with these three values too, so a change here reaches
// more than the emblems.
constexpr unsigned VN_TABARD_EMBLEM_LIST_FORMAT = 0, VN_TABARD_EMBLEM_LIST_OP = 7,
                   VN_TABARD_EMBLEM_LIST_FLAGS = 18;
constexpr uint32_t VN_TABARD_EMBLEM_TEXTURE_FLAGS = 80, VN_TABARD_EMBLEM_TINT = 15 << 4 | 15;
constexpr uint32_t VN_TABARD_STYLE_EMBLEM_VIEW = 0xa000, VN_TABARD_EMBLEM_TIMER = 1;
// Serves both as the delay before the first attempt to scroll and as the pause between later
// attempts.
constexpr float VN_TABARD_EMBLEM_WAIT = 0.1f;
constexpr unsigned VN_TABARD_EMBLEM_LAYER_BACK = 0, VN_TABARD_EMBLEM_LAYER_ART = 1;
// Read as rows applied to (x, y, z, 1), this gives x' = 64 - y and y' = x: (0, 0) goes to (64, 0)
// and (64, 64) to (0, 64). The 64 shifts the turned picture back into the cell, so it has to
// follow the element's size.
constexpr float VN_TABARD_EMBLEM_TURN[3][4] = {{0, -1, 0, 64}, {1, 0, 0, 0}, {0, 0, 1, 0}};
// The doll's views: the whole figure, and the back with the cape.
constexpr GmAgentDollView VN_TABARD_VIEW_FULL = {1, 0}, VN_TABARD_VIEW_ZOOM = {6, 0};

// Which layout stands on the page. NONE holds before the first build and between Clear and the
// build that follows it.
enum : uint32_t { VN_TABARD_MODE_NONE = 0, VN_TABARD_MODE_EMPTY = 1, VN_TABARD_MODE_DESIGNER = 2 };

// A textId of 0 makes a button without a caption, which is how the arrow buttons ask for theirs.
// The caption record lives on the stack for this call only.
uint32_t VnTabardButton(uint32_t parent, uint32_t style, uint32_t code, uint32_t textId, const wchar* name) {
    const CtlBtnCreateParam caption = {textId ? TextGet(textId) : nullptr};
    return FrameCreate(parent, style, code, UiCtlBtnProc, (uintptr_t)&caption, name);
}

// A UI button wearing the arrow art of kind.
uint32_t VnTabardArrowButton(uint32_t parent, uint32_t code, uint32_t kind, const wchar* name) {
    const uint32_t button = VnTabardButton(parent, 0, code, 0, name);
    // The arrow class goes on top of the ordinary button, so clicks still work as before. kind
    // travels as the class's flags, and VnTabardArrowProc picks the cell from them.
    FrameAddClass(button, VnTabardArrowProc, kind);
    return button;
}

// The colour sits above the low four bits and the brightness in them: colour 3 at brightness 8
// gives 3 * 16 + 8 = 56. The masks wrap values that are too large, which works only while both
// counts are powers of two.
uint32_t VnTabardPack(uint32_t color, uint32_t brightness) {
    return (color & (VN_TABARD_COLORS - 1)) << 4 | (brightness & (VN_TABARD_BRIGHTNESS - 1));
}

// ---- Colour picker

class VnTabardColor : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const uint32_t* cape = *(const uint32_t* const*)record;
        // The emblem button starts checked because m_current starts at the emblem slot; the two
        // have to be changed together.
        CtlBtnSetChecked(VnTabardButton(frameId, VN_TABARD_STYLE_SLOT_FIRST, VN_TABARD_COLOR_SLOT_EMBLEM,
                                        VN_TABARD_TEXT_SLOT_EMBLEM, u"BtnEmblem"),
                         1);
        VnTabardButton(frameId, VN_TABARD_STYLE_SLOT, VN_TABARD_COLOR_SLOT_BACKGROUND,
                       VN_TABARD_TEXT_SLOT_BACKGROUND, u"BtnBackground");
        VnTabardButton(frameId, VN_TABARD_STYLE_SLOT, VN_TABARD_COLOR_SLOT_PATTERN,
                       VN_TABARD_TEXT_SLOT_PATTERN, u"BtnPattern");
        uint32_t colors[VN_TABARD_COLORS];
        for (uint32_t i = 0; i < VN_TABARD_COLORS; ++i)
            colors[i] = VnTabardPack(i, VN_TABARD_GRID_BRIGHTNESS);
        const GmCtlColorPickCreate grid = {colors, 1, 0, VN_TABARD_COLORS, VN_TABARD_GRID_ROWS, -1};
        FrameCreate(frameId, 0, VN_TABARD_COLOR_CHILD_GRID, GmCtlColorPickProc, (uintptr_t)&grid,
                    u"ColorPick");
        const CtlSliderRange range = {0, (int32_t)VN_TABARD_BRIGHTNESS - 1};
        const uint32_t slider =
            FrameCreate(frameId, 0, VN_TABARD_COLOR_CHILD_BRIGHTNESS, UiCtlSliderSkinProc, 0, u"Brightness");
        FrameSendMsg(slider, CTL_SLIDER_MSG_SET_RANGE, (uintptr_t)&range, nullptr);
        FrameApplyForm(frameId, u"VnGuildTabardColor");
        // The defaults go in before the cape is looked at, so that without a cape Show has a
        // usable brightness for the slider and the grid.
        for (auto& slot : m_slots) slot = {0, VN_TABARD_GRID_BRIGHTNESS};
        if (cape)
            Read(cape);
        else
            Show();
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        switch (n.childCode) {
        case VN_TABARD_COLOR_SLOT_BACKGROUND:
        case VN_TABARD_COLOR_SLOT_EMBLEM:
        case VN_TABARD_COLOR_SLOT_PATTERN:
            if (n.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
            // The button's child code doubles as the index into m_slots, so the slot codes must
            // stay within 0 to 2.
            m_current = n.childCode;
            Show();
            return;
        case VN_TABARD_COLOR_CHILD_BRIGHTNESS:
            if (n.notifyId != CTL_SLIDER_NOTIFY_CHANGED && n.notifyId != CTL_SLIDER_NOTIFY_RELEASED) return;
            // Tint is enough here: the slider already stands at the new value, and only the grid's
            // colours have to follow it.
            m_slots[m_current].brightness = (uint32_t)n.wparam & (VN_TABARD_BRIGHTNESS - 1);
            Tint();
            FrameNotify(frameId, VN_TABARD_PICKER_NOTIFY_CHANGED, 0, 0);
            return;
        case VN_TABARD_COLOR_CHILD_GRID:
            // The range check keeps a pick outside the palette from reaching the slot. The
            // brightness is unchanged by a pick, so the grid's colours still hold and are not
            // built again.
            if (n.notifyId != GM_CTL_COLOR_PICK_NOTIFY_PICKED || n.wparam >= VN_TABARD_COLORS) return;
            m_slots[m_current].color = (uint32_t)n.wparam;
            FrameNotify(frameId, VN_TABARD_PICKER_NOTIFY_CHANGED, 0, 0);
            return;
        default:
            return;
        }
    }
    // Returns true for the messages handled here and false for the rest; the answer is 0 either
    // way.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        // No change notification goes out: the page asked for the random values and fetches them
        // itself with the write message.
        case VN_TABARD_PICKER_MSG_RANDOMIZE:
            for (auto& slot : m_slots) {
                slot.brightness = VnGuildCallsGet().random() & (VN_TABARD_BRIGHTNESS - 1);
                slot.color = VnGuildCallsGet().random() & (VN_TABARD_COLORS - 1);
            }
            Show();
            return true;
        // result is the caller's whole cape array. Only the three colour words are touched, so the
        // pickers can fill the same array one after another.
        case VN_TABARD_PICKER_MSG_WRITE: {
            uint32_t* cape = (uint32_t*)result;
            cape[VN_TABARD_WORD_BACKGROUND] = Packed(VN_TABARD_COLOR_SLOT_BACKGROUND);
            cape[VN_TABARD_WORD_EMBLEM_COLOR] = Packed(VN_TABARD_COLOR_SLOT_EMBLEM);
            cape[VN_TABARD_WORD_PATTERN_COLOR] = Packed(VN_TABARD_COLOR_SLOT_PATTERN);
            return true;
        }
        case VN_TABARD_PICKER_MSG_READ:
            Read((const uint32_t*)msg);
            return true;
        default:
            return false;
        }
    }

private:
    struct Slot {
        uint32_t color, brightness;
    };
    uint32_t Packed(uint32_t slot) const {
        return VnTabardPack(m_slots[slot].color, m_slots[slot].brightness);
    }
    // Splits each packed word again, 56 into colour 3 and brightness 8. The order of the words has
    // to agree with the slot codes, because Packed and OnNotify index m_slots by those codes.
    void Read(const uint32_t* cape) {
        const uint32_t words[3] = {cape[VN_TABARD_WORD_BACKGROUND], cape[VN_TABARD_WORD_EMBLEM_COLOR],
                                   cape[VN_TABARD_WORD_PATTERN_COLOR]};
        for (unsigned i = 0; i < 3; ++i)
            m_slots[i] = {words[i] >> 4 & (VN_TABARD_COLORS - 1), words[i] & (VN_TABARD_BRIGHTNESS - 1)};
        Show();
    }
    // The slider shows the current slot's brightness, the grid its colours at that brightness.
    void Show() {
        CtlSliderSetValue(FrameGetChild(frameId, VN_TABARD_COLOR_CHILD_BRIGHTNESS),
                          (int32_t)m_slots[m_current].brightness);
        Tint();
    }
    // Repaints the palette at the current slot's brightness and marks the slot's colour. At
    // brightness 8 the entries run 8, 24, 40 and so on, one colour apart each time.
    void Tint() {
        uint32_t colors[VN_TABARD_COLORS];
        for (uint32_t i = 0; i < VN_TABARD_COLORS; ++i)
            colors[i] = VnTabardPack(i, m_slots[m_current].brightness);
        const GmCtlColorPickBuild build = {colors, (int32_t)m_slots[m_current].color};
        FrameSendMsg(FrameGetChild(frameId, VN_TABARD_COLOR_CHILD_GRID), GM_CTL_COLOR_PICK_MSG_BUILD,
                     (uintptr_t)&build, nullptr);
    }

    Slot m_slots[3] = {};
    uint32_t m_current = VN_TABARD_COLOR_SLOT_EMBLEM;
};

// ---- Emblem picker

// The arrow buttons' art: 21 x 21 cells of art 111776.
constexpr uint32_t VN_TABARD_ART_ARROWS = 111776;
// A 128 x 64 sheet has room for 6 columns and 3 rows of 21 x 21 cells, hence 18.
constexpr unsigned VN_TABARD_ARROW_CELLS = 18;
// Shared by the arrow buttons: created when their class is registered, closed and set back to null
// when it is unregistered.
HFrameImageList s_vnTabardArrowList = nullptr;

// The emblem elements' shared art: the frame cells and one image per element holding its tinted emblem.
HFrameImageList s_vnTabardLayoutList = nullptr, s_vnTabardEmblemList = nullptr;

// One cell of the emblem picker. It takes an index in the shared emblem list when created, puts
// its tinted art there once, and from then on draws by that index.
class VnTabardEmblemElement : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The create parameter is the emblem number itself, where the pickers receive a pointer to
        // a cape.
        const uint32_t emblem = (uint32_t) * (const uintptr_t*)record;
        // Without the shared list m_image stays -1 and m_art false, so drawing and destruction
        // both pass the emblem image by.
        if (!s_vnTabardEmblemList) return;
        // The index is taken before it is known whether there is art, so the blank emblem holds
        // one too; OnDestroy gives it back in either case.
        m_image = (int32_t)FrameImageListAllocIndex(s_vnTabardEmblemList);
        // Emblem 0 is the blank one: no art, the frame alone.
        const uint32_t file = *ConstGuildGetEmblemFileId(emblem);
        if (!file) return;
        HGrTexture art = GrTextureCreateFromFile(UiArtPath(file).text, VN_TABARD_EMBLEM_TEXTURE_FLAGS);
        if (!art) {
            LogMsg(LOG_ERROR, "VnGuildTabardEmblem: emblem %u has no art; its element shows the frame alone",
                   emblem);
            return;
        }
        // Why the top level goes: the art holds a larger picture than the 64 x 64 the element shows.
        GrTextureRemoveLevel(art, 0);
        ConstColorTint tint;
        ConstColorGuildGetTint(VN_TABARD_EMBLEM_TINT, &tint);
        GrTextureAdjustColor(art, tint.brightness, tint.contrast, tint.hue, tint.saturation, tint.lightness);
        FrameImageListSetImage(s_vnTabardEmblemList, (unsigned)m_image, art, {0, 0}, 0, 0);
        // Our own handle is done with once the image is in the list. m_art is set last, so the
        // early returns above leave it false and OnContent never draws an index that was not
        // filled.
        HandleClose(art);
        m_art = true;
    }
    void OnDestroy() override {
        // The list may already be null if the class was unregistered first. Setting m_image to -1
        // keeps the index from being released twice.
        if (m_image >= 0 && s_vnTabardEmblemList)
            FrameImageListReleaseIndex(s_vnTabardEmblemList, (unsigned)m_image);
        m_image = -1;
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& msg = *(const FrameMsgMeasure*)record;
        if (msg.result) *msg.result = {VN_TABARD_EMBLEM_SIZE, VN_TABARD_EMBLEM_SIZE};
    }
    // Stacks the pieces by layer: back on 0, art on 1, then the frame on 2. When selected, the
    // selection cell takes 2 and the frame moves up to 3, so the frame stays the topmost piece.
    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        Add(content, s_vnTabardLayoutList, VN_TABARD_EMBLEM_CELL_BACK, VN_TABARD_EMBLEM_LAYER_BACK);
        if (m_art) Add(content, s_vnTabardEmblemList, (unsigned)m_image, VN_TABARD_EMBLEM_LAYER_ART, true);
        if (m_selected) {
            Add(content, s_vnTabardLayoutList, VN_TABARD_EMBLEM_CELL_SELECTED,
                VN_TABARD_EMBLEM_LAYER_ART + 1);
            Add(content, s_vnTabardLayoutList, VN_TABARD_EMBLEM_CELL_FRAME, VN_TABARD_EMBLEM_LAYER_ART + 2);
        } else {
            Add(content, s_vnTabardLayoutList, VN_TABARD_EMBLEM_CELL_FRAME, VN_TABARD_EMBLEM_LAYER_ART + 1);
        }
    }
    // Reports the press without the emblem number; the list reads that from the child code of the
    // element that sent it.
    void OnMouseDown(uintptr_t record) override {
        if (((const FrameMsgMouse*)record)->button == 0)
            FrameNotify(frameId, VN_TABARD_EMBLEM_NOTIFY_PRESSED, 0, 0);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        if (hdr->msgId != VN_TABARD_EMBLEM_MSG_SELECTED) return false;
        *answer = 0;
        // Redraws only on a real change, so repeating the same state costs nothing.
        if (m_selected != (msg != 0)) {
            m_selected = msg != 0;
            FrameContentInvalidate(frameId);
        }
        return true;
    }
    bool m_selected = false;
    bool m_art = false;
    int32_t m_image = -1;

private:
    void Add(const FrameMsgContent& content, HFrameImageList list, unsigned index, unsigned layer,
             bool turned = false) {
        // Draws only the layers asked for in this pass. The shift binds tighter than the &, so
        // layer 2 tests the bit with value 4.
        if (!list || !(content.layerMask & 1u << layer)) return;
        HGrModel model = nullptr;
        FrameContentAddImage(frameId, content.client, list, index, layer, &model);
        if (model && turned) {
            // The emblem art stands a quarter turn from the element's upright.
            GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
            GrTransformMultiplyBasis(GR_TRANSFORM_TEXTURE, VN_TABARD_EMBLEM_TURN[0], VN_TABARD_EMBLEM_TURN[1],
                                     VN_TABARD_EMBLEM_TURN[2]);
            GrModelSetTextureTransform(model, 0);
        }
        // The model stays null when no image was added, hence the closing call that accepts that.
        HandleCloseIfValid(model);
    }
};

// The row of emblems: passes an element's press on to the picker with the element's emblem.
class VnTabardEmblemList : public UiCtlHandler {
public:
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& msg = *(const FrameMsgMeasure*)record;
        // Half the emblems, rounded up, because the second row takes the odd one. Five emblems
        // would make rows of 2 and 3, so the list measures 3 * 64 = 192 by 2 * 64 = 128.
        const uint32_t columns = VN_TABARD_EMBLEMS - VN_TABARD_EMBLEMS / 2;
        if (msg.result) *msg.result = {columns * VN_TABARD_EMBLEM_SIZE, 2 * VN_TABARD_EMBLEM_SIZE};
    }
    void OnCreate(uintptr_t) override {
        const uint32_t firstRow = VN_TABARD_EMBLEMS / 2;
        // The emblem number is used both as child code and as create parameter, so Select and
        // OnTimer can find an element by its emblem. With five emblems, emblem 3 falls in row 1,
        // column 3 - 2 = 1, at (64, 64).
        for (uint32_t emblem = 0; emblem < VN_TABARD_EMBLEMS; ++emblem) {
            const uint32_t element =
                FrameCreate(frameId, 0, emblem, VnGuildTabardEmblemElementProc, emblem, nullptr);
            const uint32_t row = emblem < firstRow ? 0 : 1, column = row ? emblem - firstRow : emblem;
            FrameSetRect(element, {column * VN_TABARD_EMBLEM_SIZE, row * VN_TABARD_EMBLEM_SIZE},
                         {VN_TABARD_EMBLEM_SIZE, VN_TABARD_EMBLEM_SIZE});
        }
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.notifyId == VN_TABARD_EMBLEM_NOTIFY_PRESSED)
            FrameNotify(frameId, VN_TABARD_EMBLEM_NOTIFY_PRESSED, n.childCode, 0);
    }
};

int32_t VnTabardEmblemListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnTabardEmblemList>::Proc(hdr, msg, result);
}

// Keeps the chosen emblem and its highlight in step. Scrolling to it is put off to a timer,
// because the view's scroll range is not known right after creation.
class VnTabardEmblem : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const uint32_t* cape = *(const uint32_t* const*)record;
        const CtlViewPageDesc page = {0, VnTabardEmblemListProc, 0};
        FrameCreate(frameId, VN_TABARD_STYLE_EMBLEM_VIEW, VN_TABARD_EMBLEM_CHILD_LIST, UiCtlViewSkinProc,
                    (uintptr_t)&page, u"Emblems");
        FrameApplyForm(frameId, u"VnGuildTabardEmblem");
        // Comes after the view is created, as Select sends to the elements in its page. Without a
        // cape no element is highlighted until the first Select.
        if (cape) {
            Select(cape[VN_TABARD_WORD_EMBLEM] % VN_TABARD_EMBLEMS);
            Reveal();
        }
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.childCode != VN_TABARD_EMBLEM_CHILD_LIST || n.notifyId != VN_TABARD_EMBLEM_NOTIFY_PRESSED)
            return;
        if (n.wparam >= VN_TABARD_EMBLEMS) return;
        // No Reveal is needed here: an emblem that was just pressed is already in view.
        Select((uint32_t)n.wparam);
        FrameNotify(frameId, VN_TABARD_PICKER_NOTIFY_CHANGED, 0, 0);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case VN_TABARD_PICKER_MSG_RANDOMIZE: {
            uint32_t emblem = VnGuildCallsGet().random() % VN_TABARD_EMBLEMS;
            // Moves on to the next emblem when the draw repeats the current one, so the highlight
            // visibly changes. The modulo takes the last emblem back to 0.
            if (emblem == m_emblem) emblem = (emblem + 1) % VN_TABARD_EMBLEMS;
            Select(emblem);
            return true;
        }
        case VN_TABARD_PICKER_MSG_WRITE:
            ((uint32_t*)result)[VN_TABARD_WORD_EMBLEM] = m_emblem;
            return true;
        case VN_TABARD_PICKER_MSG_READ:
            Select(((const uint32_t*)msg)[VN_TABARD_WORD_EMBLEM] % VN_TABARD_EMBLEMS);
            Reveal();
            return true;
        default:
            return false;
        }
    }
    // Until the view knows its scroll range (it has been laid out) the timer comes back; then the selected
    // emblem goes to the view's left edge.
    void OnTimer(uintptr_t record) override {
        if (((const FrameMsgTimer*)record)->code != VN_TABARD_EMBLEM_TIMER) return;
        // Stopped first, so the timer runs on only if the check below sets it again.
        FrameKillTimer(frameId, VN_TABARD_EMBLEM_TIMER);
        const uint32_t view = FrameGetChild(frameId, VN_TABARD_EMBLEM_CHILD_LIST);
        CtlViewScrollData range = {};
        CtlViewGetScrollH(view, &range);
        if (!range.size && range.max <= range.min) {
            // Why: a view as wide as its page has no bar and never reports a range; nothing to scroll then.
            MathVec2 shown = {0, 0}, page = {0, 0};
            FrameGetGeometry(view, nullptr, &shown, nullptr, nullptr);
            FrameGetGeometry(CtlViewGetPage(view), nullptr, &page, nullptr, nullptr);
            // Tries again while the view has no width yet, or while the page is wider and a range
            // is still to come: a 300 wide view on a 640 wide page waits, a 700 wide one gives up.
            if (shown.x <= 0 || shown.x < page.x)
                FrameSetTimer(frameId, VN_TABARD_EMBLEM_TIMER, VN_TABARD_EMBLEM_WAIT);
            return;
        }
        MathVec2 at = {0, 0};
        // The point comes out relative to the view as currently scrolled, so the present position
        // is added to it. At position 100 with the emblem showing at x = 28, the new position is
        // 128, which puts it at the left edge.
        FrameMapPoint(&at, FrameGetChild(CtlViewGetPage(view), m_emblem), {0, 0}, view);
        CtlViewSetScrollH(view, range.pos + (int32_t)at.x);
    }

private:
    void Reveal() {
        // Any waiting timer is dropped first, so repeated calls leave a single one with its full
        // wait ahead.
        FrameKillTimer(frameId, VN_TABARD_EMBLEM_TIMER);
        FrameSetTimer(frameId, VN_TABARD_EMBLEM_TIMER, VN_TABARD_EMBLEM_WAIT);
    }
    // The old element is cleared before m_emblem is overwritten, as its number is needed to find
    // it. Choosing the same emblem again turns it off and on and leaves it selected. Callers bring
    // the number into range beforehand.
    void Select(uint32_t emblem) {
        const uint32_t list = CtlViewGetPage(FrameGetChild(frameId, VN_TABARD_EMBLEM_CHILD_LIST));
        FrameSendMsg(FrameGetChild(list, m_emblem), VN_TABARD_EMBLEM_MSG_SELECTED, 0, nullptr);
        m_emblem = emblem;
        FrameSendMsg(FrameGetChild(list, m_emblem), VN_TABARD_EMBLEM_MSG_SELECTED, 1, nullptr);
    }

    uint32_t m_emblem = 0;
};

// ---- Pattern picker

class VnTabardPattern : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const uint32_t* cape = *(const uint32_t* const*)record;
        CtlTextSetText(FrameCreate(frameId, VN_TABARD_STYLE_PATTERN_TEXT, VN_TABARD_PATTERN_CHILD_TEXT,
                                   CtlTextProc, 0, u"TxtPattern"),
                       TextGet(VN_TABARD_TEXT_PATTERN));
        VnTabardArrowButton(frameId, VN_TABARD_PATTERN_CHILD_LEFT_LARGE, VN_TABARD_ARROW_LEFT_LARGE,
                            u"BtnLeftLarge");
        VnTabardArrowButton(frameId, VN_TABARD_PATTERN_CHILD_LEFT, VN_TABARD_ARROW_LEFT, u"BtnLeft");
        VnTabardArrowButton(frameId, VN_TABARD_PATTERN_CHILD_RIGHT, VN_TABARD_ARROW_RIGHT, u"BtnRight");
        VnTabardArrowButton(frameId, VN_TABARD_PATTERN_CHILD_RIGHT_LARGE, VN_TABARD_ARROW_RIGHT_LARGE,
                            u"BtnRightLarge");
        FrameApplyForm(frameId, u"VnGuldTabardPattern");
        if (cape) Read(cape);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        // A range test, so the four arrows' child codes have to stay consecutive, from the large
        // left one to the large right one.
        if (n.notifyId != CTL_BTN_NOTIFY_CLICKED || n.childCode < VN_TABARD_PATTERN_CHILD_LEFT_LARGE ||
            n.childCode > VN_TABARD_PATTERN_CHILD_RIGHT_LARGE)
            return;
        VnTabardPatternStep(n.childCode, &m_pattern, &m_variant);
        FrameNotify(frameId, VN_TABARD_PICKER_NOTIFY_CHANGED, 0, 0);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case VN_TABARD_PICKER_MSG_RANDOMIZE:
            m_pattern = VnGuildCallsGet().random() % VN_TABARD_PATTERNS;
            m_variant = VnGuildCallsGet().random() % VN_TABARD_VARIANTS;
            return true;
        case VN_TABARD_PICKER_MSG_WRITE: {
            uint32_t* cape = (uint32_t*)result;
            uint32_t current[VN_GUILD_CAPE_WORDS] = {};
            cape[VN_TABARD_WORD_PATTERN] = m_pattern;
            cape[VN_TABARD_WORD_VARIANT] = m_variant;
            // The flags are not edited here. They are carried over from the guild's present cape,
            // or are 0 without one, so they alone never make the design differ from that cape in
            // CanAccept.
            cape[VN_TABARD_WORD_FLAGS] =
                VnGuildCallsGet().ownCape(current) ? current[VN_TABARD_WORD_FLAGS] : 0;
            return true;
        }
        case VN_TABARD_PICKER_MSG_READ:
            Read((const uint32_t*)msg);
            return true;
        default:
            return false;
        }
    }

private:
    void Read(const uint32_t* cape) {
        m_pattern = cape[VN_TABARD_WORD_PATTERN] % VN_TABARD_PATTERNS;
        m_variant = cape[VN_TABARD_WORD_VARIANT] % VN_TABARD_VARIANTS;
    }

    uint32_t m_pattern = 0, m_variant = 0;
};

// ---- Page

class VnGuildTabard : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const VnServiceRecord* service = record ? (const VnServiceRecord*)*(const uintptr_t*)record : nullptr;
        if (!service) ASSERT_TEXT("param");
        if (service->service != CHAR_TRANSACTION_GUILD_TABARD)
            ASSERT_TEXT("param->service == CHAR_TRANSACTION_GUILD_TABARD");
        // Copied out of the service record, so the record is not needed after creation. The same
        // amount is displayed, compared with the player's gold and sent with the order.
        m_price = service->words[1];
        if (VnGuildCallsGet().ownGuild())
            BuildDesigner();
        else
            BuildEmpty();
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        switch (n.childCode) {
        case VN_TABARD_CHILD_CANCEL:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) FrameNotify(frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
            return;
        case VN_TABARD_CHILD_ZOOM:
            if (n.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
            // m_zoom tells what the next click does, not what is showing. It starts true with the
            // full figure, so the first click shows the zoomed view and clears it, and the second
            // brings the full figure back.
            FrameSendMsg(Child(VN_TABARD_CHILD_DOLL), AGENT_DOLL_MSG_VIEW,
                         (uintptr_t)(m_zoom ? &VN_TABARD_VIEW_ZOOM : &VN_TABARD_VIEW_FULL), nullptr);
            m_zoom = !m_zoom;
            return;
        case VN_TABARD_CHILD_ACCEPT:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) Accept();
            return;
        case VN_TABARD_CHILD_RANDOM:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) Randomize();
            return;
        case VN_TABARD_CHILD_COLOR:
        case VN_TABARD_CHILD_EMBLEM:
        case VN_TABARD_CHILD_PATTERN:
            if (n.notifyId != VN_TABARD_PICKER_NOTIFY_CHANGED || m_mode != VN_TABARD_MODE_DESIGNER) return;
            // childId is the frame of the picker that reported. It overwrites only its own words,
            // and the other pickers' choices in m_design stay.
            FrameSendMsg(n.childId, VN_TABARD_PICKER_MSG_WRITE, 0, m_design);
            Wear();
            UpdateAccept();
            return;
        default:
            return;
        }
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        const uint32_t* words = (const uint32_t*)msg;
        switch (hdr->msgId) {
        case UI_MSG_GUILD_OWN:
            // The notice gives way to the designer. If the designer is already up it is kept,
            // along with any unfinished design, and only the button is looked at again.
            if (m_mode == VN_TABARD_MODE_EMPTY) {
                Clear();
                BuildDesigner();
            } else {
                UpdateAccept();
            }
            return true;
        case UI_MSG_GUILD_RESET:
            if (m_mode == VN_TABARD_MODE_DESIGNER) {
                Clear();
                BuildEmpty();
            }
            return true;
        case UI_MSG_ITEM_0EC:
        case UI_MSG_GUILD_RANK:
            // The message's contents are not used; gold, rank and cape are asked for anew in
            // CanAccept.
            UpdateAccept();
            return true;
        case VN_UI_TRANSACTION_DONE:
            // m_issued limits this to an order sent from this page, and the first word to the
            // tabard service, as other transactions arrive by the same message.
            if (words && words[0] == CHAR_TRANSACTION_GUILD_TABARD && m_issued) {
                m_issued = false;
                FrameNotify(frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
            }
            return true;
        case VN_UI_TRANSACTION_FAILED:
            if (words && words[0] == CHAR_TRANSACTION_GUILD_TABARD && m_issued) {
                // Cleared before UpdateAccept, since CanAccept refuses while an order is out and
                // the button would stay disabled.
                m_issued = false;
                UpdateAccept();
                ShowFailure(words[1]);
            }
            return true;
        default:
            return false;
        }
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    // Subscribes to just the one message that can end this layout. The cancel button is handled by
    // the same code as in the designer.
    void BuildEmpty() {
        m_mode = VN_TABARD_MODE_EMPTY;
        CtlTextSetText(FrameCreate(frameId, 0, VN_TABARD_CHILD_HELP, CtlTextProc, 0, u"TxtHelp"),
                       TextGet(VN_TABARD_TEXT_EMPTY));
        VnTabardButton(frameId, 0, VN_TABARD_CHILD_CANCEL, VN_TABARD_TEXT_CANCEL, u"BtnCancel");
        FrameSubscribeMsg(frameId, UI_MSG_GUILD_OWN);
        FrameApplyForm(frameId, u"VnGuildTabard-Empty");
    }
    void BuildDesigner() {
        m_mode = VN_TABARD_MODE_DESIGNER;
        // Reset on every build, because a new doll starts in the full view whatever the previous
        // one showed.
        m_zoom = true;
        for (uint32_t msgId : {VN_UI_TRANSACTION_FAILED, VN_UI_TRANSACTION_DONE, UI_MSG_ITEM_0EC,
                               UI_MSG_GUILD_RANK, UI_MSG_GUILD_RESET, UI_MSG_GUILD_OWN})
            FrameSubscribeMsg(frameId, msgId);
        const uint32_t help = FrameCreate(frameId, 0, VN_TABARD_CHILD_HELP, CtlTextProc, 0, u"TxtHelp");
        CtlTextSetText(help, TextGet(VN_TABARD_TEXT_HELP));
        FrameSetTextStyle(help, VN_TABARD_HELP_TEXT_STYLE);
        const uint32_t doll = FrameCreate(frameId, 0, VN_TABARD_CHILD_DOLL, GmAgentDollProc, 0, u"Doll");
        FrameSetDepthLayer(doll, -1);
        FrameSendMsg(doll, AGENT_DOLL_MSG_SET_AGENT, VnCallsGet().controlledAgent(), nullptr);
        FrameSendMsg(doll, AGENT_DOLL_MSG_VIEW, (uintptr_t)&VN_TABARD_VIEW_FULL, nullptr);
        VnTabardArrowButton(frameId, VN_TABARD_CHILD_ZOOM, VN_TABARD_ARROW_ZOOM, u"BtnZoom");
        uint32_t cape[VN_GUILD_CAPE_WORDS] = {};
        m_hasCape = VnGuildCallsGet().ownCape(cape);
        // Brought into range once, ahead of both uses, so that the pickers and m_design start from
        // the same values.
        if (m_hasCape) VnTabardCapeInRange(cape);
        // Points into this function's stack. The pickers copy what they need in their OnCreate and
        // do not keep the pointer; null tells them the guild has no cape.
        const uint32_t* given = m_hasCape ? cape : nullptr;
        FrameCreate(frameId, 0, VN_TABARD_CHILD_COLOR, VnGuildTabardColorProc, (uintptr_t)given,
                    u"ColorPicker");
        FrameCreate(frameId, 0, VN_TABARD_CHILD_PATTERN, VnGuildTabardPatternProc, (uintptr_t)given,
                    u"PatternPicker");
        FrameCreate(frameId, 0, VN_TABARD_CHILD_EMBLEM, VnGuildTabardEmblemProc, (uintptr_t)given,
                    u"EmblemPicker");
        FrameSendMsg(FrameCreate(frameId, 0, VN_TABARD_CHILD_GOLD, GmGoldProc, 0, u"Gold"),
                     GM_GOLD_MSG_SET_AMOUNT, m_price, nullptr);
        VnTabardButton(frameId, 0, VN_TABARD_CHILD_ACCEPT, VN_TABARD_TEXT_ACCEPT, u"BtnAccept");
        VnTabardButton(frameId, 0, VN_TABARD_CHILD_RANDOM, VN_TABARD_TEXT_RANDOM, u"BtnRandom");
        VnTabardButton(frameId, 0, VN_TABARD_CHILD_CANCEL, VN_TABARD_TEXT_CANCEL, u"BtnCancel");
        FrameApplyForm(frameId, u"VnGuildTabard-Full");
        // Placed after the children are made: Wear sends to the doll, and Randomize sends to the
        // three pickers as well.
        if (m_hasCape) {
            std::memcpy(m_design, cape, sizeof(m_design));
            Wear();
        } else {
            Randomize();
        }
        UpdateAccept();
    }
    // Leaving one layout for the other: the children go and the layout's subscriptions with them.
    void Clear() {
        // Mirrors the list in BuildDesigner, so a message added there belongs here too. From the
        // notice layout only one of them was subscribed.
        for (uint32_t msgId : {VN_UI_TRANSACTION_FAILED, VN_UI_TRANSACTION_DONE, UI_MSG_ITEM_0EC,
                               UI_MSG_GUILD_RANK, UI_MSG_GUILD_RESET, UI_MSG_GUILD_OWN})
            FrameUnsubscribeMsg(frameId, msgId);
        FrameDestroyChildren(frameId);
        // Forgets an order still out, so a freshly built designer does not start with its accept
        // button blocked.
        m_issued = false;
        m_mode = VN_TABARD_MODE_NONE;
    }
    void Randomize() {
        // Each picker draws, then writes its own words into m_design. The words do not overlap, so
        // the order is free, and the doll is dressed once at the end instead of three times.
        for (uint32_t code : {VN_TABARD_CHILD_COLOR, VN_TABARD_CHILD_PATTERN, VN_TABARD_CHILD_EMBLEM}) {
            FrameSendMsg(Child(code), VN_TABARD_PICKER_MSG_RANDOMIZE, 0, nullptr);
            FrameSendMsg(Child(code), VN_TABARD_PICKER_MSG_WRITE, 0, m_design);
        }
        Wear();
        UpdateAccept();
    }
    // Puts the design on the doll only, nothing is sent. As many bytes are copied as the dye
    // record holds, so m_design must be at least that long.
    void Wear() {
        GmDollDyeRecord worn;
        std::memcpy(worn.words, m_design, sizeof(worn.words));
        FrameSendMsg(Child(VN_TABARD_CHILD_DOLL), AGENT_DOLL_MSG_CAPE, (uintptr_t)&worn, nullptr);
    }
    // Needs no order out, a guild, gold of at least the price (exactly the price is enough) and a
    // rank not below the minimum. A guild without a cape may then take any design; otherwise the
    // design has to differ from the present cape.
    bool CanAccept() const {
        const VnGuildCalls& guild = VnGuildCallsGet();
        if (m_issued || !guild.ownGuild() || VnCallsGet().gold() < m_price ||
            guild.ownRank() < VN_TABARD_MIN_RANK)
            return false;
        uint32_t current[VN_GUILD_CAPE_WORDS] = {};
        if (!guild.ownCape(current)) return true;
        // The design only ever holds values in range, so the present cape is reduced the same way
        // before comparing. Otherwise an unchanged design could count as new.
        VnTabardCapeInRange(current);
        return std::memcmp(current, m_design, sizeof(m_design)) != 0;
    }
    void UpdateAccept() {
        // The notice layout has no accept button, and then there is nothing to update.
        if (const uint32_t accept = Child(VN_TABARD_CHILD_ACCEPT)) FrameEnable(accept, CanAccept());
    }
    void Accept() {
        // Asked again at the click, because gold, rank or cape may have changed since the button
        // was last updated.
        if (!CanAccept()) return;
        FrameEnable(Child(VN_TABARD_CHILD_ACCEPT), 0);
        // Why: the character module refuses while the character is blocked; the page shows that failure at
        // once instead of waiting for an answer that never comes.
        if (!VnGuildCallsGet().sendTabard(m_price, m_design)) {
            // m_issued is still false here, so the button can come back at once for another try.
            UpdateAccept();
            ShowFailure(VN_REASON_REFUSED);
            return;
        }
        // Set only once the order is really out. It keeps CanAccept false until the done or failed
        // message arrives.
        m_issued = true;
    }
    void ShowFailure(uint32_t reason) {
        // The box has a fixed child code, so an earlier one is removed first and a second failure
        // replaces its text.
        if (const uint32_t old = Child(VN_TABARD_CHILD_MESSAGE)) FrameDestroy(old);
        FrameCreate(frameId, DLG_MSG_STYLE_BTN_OK, VN_TABARD_CHILD_MESSAGE, UiCtlMsgBoxProc,
                    (uintptr_t)TextGet(VnTransactionErrorText(CHAR_TRANSACTION_GUILD_TABARD, reason)),
                    nullptr);
    }

    uint32_t m_price = 0;
    uint32_t m_mode = VN_TABARD_MODE_NONE;
    // True from a successful send until its answer, or until the layout is cleared.
    bool m_issued = false;
    bool m_zoom = true;
    bool m_hasCape = false;
    uint32_t m_design[VN_GUILD_CAPE_WORDS] = {};
};

} // namespace

// The cells lie in pairs, the pressed one right after the idle one: bit 4 gives cell 7 pressed and
// 6 idle. The bits are tested from the lowest up, so the lowest one set decides, and a kind with
// none of the four gets the pair 2 and 3.
unsigned VnTabardArrowCell(uint32_t kind, bool pressed) {
    const unsigned cell = kind & 1 ? 1 : kind & 2 ? 5 : kind & 4 ? 7 : kind & 8 ? 9 : 3;
    return pressed ? cell : cell - 1;
}

// Looks after the shared arrow image and draws it in place of the button's own look. Messages not
// named here go on to the base class.
int32_t VnTabardArrowProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        if (s_vnTabardArrowList) ASSERT_TEXT("!sm_imageList");
        s_vnTabardArrowList = FrameImageListCreate(
            VN_TABARD_EMBLEM_LIST_FORMAT, VN_TABARD_EMBLEM_LIST_OP, VN_TABARD_EMBLEM_LIST_FLAGS, {21, 21},
            {128, 64}, UiArtPath(VN_TABARD_ART_ARROWS).text, VN_TABARD_ARROW_CELLS);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseIfValid(s_vnTabardArrowList);
        s_vnTabardArrowList = nullptr;
        return 0;
    case FRAME_MSG_CONTENT: {
        // Why: the button's own box and caption would cover the arrow; the arrow is the button's whole look.
        const FrameMsgContent* content = (const FrameMsgContent*)msg;
        // The arrow lies on layer 0 alone. The other layers return here as well without reaching
        // the base class, which is what keeps the caption away.
        if (!content || !s_vnTabardArrowList || !(content->layerMask & 1u)) return 0;
        HGrModel model = nullptr;
        FrameContentAddImage(hdr->frameId, content->client, s_vnTabardArrowList,
                             VnTabardArrowCell(hdr->classFlags, CtlBtnIsPushed(hdr->frameId) != 0), 0,
                             &model);
        HandleCloseIfValid(model);
        return 0;
    }
    default:
        return FrameCallBaseProc(hdr, msg, result);
    }
}

// Reduces the cape's words in place so they can serve as choices in the pickers; values already in
// range stay as they are. The flags word is left alone.
void VnTabardCapeInRange(uint32_t* cape) {
    for (unsigned word :
         {VN_TABARD_WORD_BACKGROUND, VN_TABARD_WORD_PATTERN_COLOR, VN_TABARD_WORD_EMBLEM_COLOR})
        cape[word] %= VN_TABARD_COLORS * VN_TABARD_BRIGHTNESS;
    cape[VN_TABARD_WORD_PATTERN] %= VN_TABARD_PATTERNS;
    cape[VN_TABARD_WORD_VARIANT] %= VN_TABARD_VARIANTS;
    cape[VN_TABARD_WORD_EMBLEM] %= VN_TABARD_EMBLEMS;
}

// The large arrows change the pattern and keep the variant. The small ones walk through the
// variants and carry into the neighbouring pattern at either end. Both numbers must be in range on
// entry, and stay so.
void VnTabardPatternStep(uint32_t button, uint32_t* pattern, uint32_t* variant) {
    switch (button) {
    // The count is added before the 1 is taken off because the number is unsigned: pattern 0
    // becomes the last pattern instead of wrapping to a huge value.
    case VN_TABARD_PATTERN_CHILD_LEFT_LARGE:
        *pattern = (*pattern + VN_TABARD_PATTERNS - 1) % VN_TABARD_PATTERNS;
        return;
    case VN_TABARD_PATTERN_CHILD_RIGHT_LARGE:
        *pattern = (*pattern + 1) % VN_TABARD_PATTERNS;
        return;
    // With 4 variants, pattern 2 variant 0 steps back to pattern 1 variant 3, so the small arrow
    // never skips a combination.
    case VN_TABARD_PATTERN_CHILD_LEFT:
        if (*variant) {
            --*variant;
            return;
        }
        *variant = VN_TABARD_VARIANTS - 1;
        *pattern = (*pattern + VN_TABARD_PATTERNS - 1) % VN_TABARD_PATTERNS;
        return;
    // The mirror of the step above: with 4 variants, pattern 1 variant 3 goes on to pattern 2
    // variant 0, and the last pattern leads back to the first.
    case VN_TABARD_PATTERN_CHILD_RIGHT:
        if (*variant + 1 < VN_TABARD_VARIANTS) {
            ++*variant;
            return;
        }
        *variant = 0;
        *pattern = (*pattern + 1) % VN_TABARD_PATTERNS;
        return;
    default:
        return;
    }
}

int32_t VnGuildTabardProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnGuildTabard>::Proc(hdr, msg, result);
}
int32_t VnGuildTabardColorProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnTabardColor>::Proc(hdr, msg, result);
}
int32_t VnGuildTabardEmblemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnTabardEmblem>::Proc(hdr, msg, result);
}
int32_t VnGuildTabardPatternProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnTabardPattern>::Proc(hdr, msg, result);
}
// Class registration is handled here, ahead of the single elements, because the two image lists
// belong to the class. The rest goes to the element's own instance.
int32_t VnGuildTabardEmblemElementProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        if (s_vnTabardLayoutList || s_vnTabardEmblemList) ASSERT_TEXT("!sm_layoutImgList");
        s_vnTabardLayoutList = FrameImageListCreate(
            VN_TABARD_EMBLEM_LIST_FORMAT, VN_TABARD_EMBLEM_LIST_OP, VN_TABARD_EMBLEM_LIST_FLAGS, {64, 64},
            {256, 64}, UiArtPath(VN_TABARD_ART_EMBLEM_LAYOUT).text, VN_TABARD_EMBLEM_CELLS);
        // Starts empty; each element adds its picture in OnCreate, under the index it allocates.
        s_vnTabardEmblemList = FrameImageListCreateEmpty(
            VN_TABARD_EMBLEM_LIST_FORMAT, VN_TABARD_EMBLEM_LIST_OP, VN_TABARD_EMBLEM_LIST_FLAGS, {64, 64});
        if (s_vnTabardEmblemList)
            FrameImageListAddLayer(s_vnTabardEmblemList, VN_TABARD_EMBLEM_LIST_FORMAT,
                                   VN_TABARD_EMBLEM_LIST_OP, VN_TABARD_EMBLEM_LIST_FLAGS);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        // Nulled as well as closed, so that a later registration passes its check and an element
        // destroyed afterwards sees that there is no list to release from.
        for (HFrameImageList* list : {&s_vnTabardLayoutList, &s_vnTabardEmblemList}) {
            HandleCloseIfValid(*list);
            *list = nullptr;
        }
        return 0;
    default:
        return UiCtlInstance<VnTabardEmblemElement>::Proc(hdr, msg, result);
    }
}
