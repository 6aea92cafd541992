// InvVisibilityStatus.cpp: the visibility toggles: their states and texts, the menu's entries, the request
// when a state is chosen, the follow-up when the display flags change, and the drawing of the state icons.
#include "Vq/Ui/Game/Inventory/InvVisibilityStatus.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Ui/Controls/UiCtlDropMenu.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/Game/Inventory/InvEquipment.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"

namespace {

constexpr uint32_t INV_VISIBILITY_MENU_STYLE = 0x280;
constexpr uint32_t INV_VISIBILITY_TIP_STYLE = 8;
constexpr float INV_VISIBILITY_SIDE = 24;

// One choice of a toggle: bits is the value the display flags must have under the toggle's mask,
// already in flag position, so no shifting is needed to compare or send it.
struct InvVisibilityEntry {
    uint32_t state, bits;
};
struct InvVisibilityToggle {
    uint32_t nameText;
    uint32_t bits;
    InvVisibilityEntry states[4];
};
// Each row lists all four values its two-bit mask can take, so a lookup with any flags finds a
// state. State numbers are shared between rows but not their bits: both bits clear is state 6 in
// the first row and 3 in the others. The order of a row's entries is the order they are added to
// the menu.
constexpr InvVisibilityToggle s_visibilityToggles[INV_VISIBILITY_TOGGLES] = {
    {810, 0x3, {{0, 0x3}, {2, 0x1}, {5, 0x2}, {6, 0}}},
    {811, 0xC, {{0, 0xC}, {2, 0x4}, {4, 0x8}, {3, 0}}},
    {89052, 0x30, {{1, 0x30}, {2, 0x10}, {4, 0x20}, {3, 0}}},
    {89053, 0xC0, {{1, 0xC0}, {2, 0x40}, {4, 0x80}, {3, 0}}},
};
// Indexed by state number, not by an entry's position in its toggle, so the order here must follow
// the states 0 to 6.
constexpr uint32_t s_visibilityStateTexts[INV_VISIBILITY_STATES] = {812, 89054, 813, 816, 814, 815, 817};

// Shared by every icon frame: created when the class is registered and closed when it is
// unregistered, not per frame.
HFrameImageList s_visIconImageList, s_visBackgroundImageList, s_visHighlightImageList;

// Table reads by toggle go through here, so the index check stands in one place.
const InvVisibilityToggle& InvVisibilityToggleOf(unsigned toggle) {
    if (toggle >= INV_VISIBILITY_TOGGLES) ASSERT_TEXT("toggle < INV_VISIBILITY_TOGGLES");
    return s_visibilityToggles[toggle];
}

// The class below the toggle icon button. The button asks for one layer at a time, and the layer's
// kind selects which image list and which picture in it are drawn.
int32_t InvVisibilityDrawIcon(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        // Registering over lists that are still open would lose their handles, so all three must
        // be null here.
        if (s_visIconImageList) ASSERT_TEXT("!s_iconImageList");
        if (s_visBackgroundImageList) ASSERT_TEXT("!s_backgroundImageList");
        if (s_visHighlightImageList) ASSERT_TEXT("!s_highlightImageList");
        s_visIconImageList =
            FrameImageListCreate(17, 7, 18, {24, 24}, {128, 64}, UiArtPath(INV_VISIBILITY_ART_ICONS).text, 8);
        s_visBackgroundImageList =
            FrameImageListCreate(17, 7, 18, {24, 24}, {64, 32}, UiArtPath(INV_VISIBILITY_ART_BACKGROUND).text, 2);
        s_visHighlightImageList = FrameImageListCreate(21, 14, 0x100000, {32, 32}, {32, 32},
                                                    UiArtPath(INV_VISIBILITY_ART_HIGHLIGHT).text, 1);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseIfValid(s_visIconImageList);
        HandleCloseIfValid(s_visBackgroundImageList);
        HandleCloseIfValid(s_visHighlightImageList);
        // Cleared so that the checks at a later registration hold.
        s_visIconImageList = s_visBackgroundImageList = s_visHighlightImageList = nullptr;
        return 0;
    case FRAME_MSG_DRAW_LAYER: {
        if (!msg) return 0;
        const FrameMsgDrawLayer& draw = *(const FrameMsgDrawLayer*)msg;
        HFrameImageList list = nullptr;
        int32_t index = -1;
        // Kinds 1 and 2 are the two background pictures, 3 is the highlight, and 4 and 5 depend on
        // the state carried in draw.value. Another kind leaves the list null and draws nothing.
        switch (draw.kind) {
        case 1: list = s_visBackgroundImageList; index = 1; break;
        case 2: list = s_visBackgroundImageList; index = 0; break;
        case 3: list = s_visHighlightImageList; index = 0; break;
        case 4:
        case 5:
            list = s_visIconImageList;
            index = InvVisibilityIconImage(draw.value, draw.kind);
            break;
        default: break;
        }
        // The index is tested while still signed: the -1 for a value that is no state would turn
        // into a huge picture number in the cast.
        if (list && index >= 0) FrameContentAddImage(hdr->frameId, draw.rect, list, (unsigned)index, draw.layer, draw.outModel);
        return 0;
    }
    case FRAME_MSG_MEASURE:
        if (msg && ((const FrameMsgMeasure*)msg)->result)
            *((const FrameMsgMeasure*)msg)->result = {INV_VISIBILITY_SIDE, INV_VISIBILITY_SIDE};
        return 0;
    default: return FrameCallBaseProc(hdr, msg, result);
    }
}

// One toggle: a frame whose only child, code 0, is the drop menu. A pick only sends a request;
// m_state, the icon and the tooltip move when the changed display flags are broadcast.
class InvVisibilityStatus : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        m_toggle = (unsigned)*(const uintptr_t*)record;
        // Called for its range check alone, before the index is used for anything else.
        InvVisibilityToggleOf(m_toggle);
        m_state = InvVisibilityState(m_toggle, InvEquipCallsGet().displayFlags());
        const UiCtlDropMenuCreate create = {InvVisibilityIconProc, m_state};
        FrameCreate(frameId, INV_VISIBILITY_MENU_STYLE, 0, InvEquipCallsGet().menuProc, (uintptr_t)&create, nullptr);
        FrameSubscribeMsg(frameId, CHAR_UI_VISIBILITY);
        // Comes after the menu is created, because the tooltip is put on the menu's own button.
        Tooltip();
    }

    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& m = *(const FrameMsgMeasure*)record;
        if (m.result) *m.result = {INV_VISIBILITY_SIDE, INV_VISIBILITY_SIDE};
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& l = *(const FrameMsgLayout*)record;
        if (const uint32_t menu = FrameGetChild(frameId, 0)) FrameSetRect(menu, {0, 0}, {l.width, l.height});
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        const uint32_t menu = FrameGetChild(frameId, 0);
        // Other children's notifications are dropped, and so is one from a frame that is no longer
        // the menu.
        if (n.childCode != 0 || n.childId != menu) return;
        const InvVisibilityToggle& toggle = InvVisibilityToggleOf(m_toggle);
        // The menu asks for its entries. Each one carries its state number both as the icon's
        // parameter and as the entry's value, and that value is what a pick is read as below.
        if (n.notifyId == UI_CTL_DROP_MENU_NOTIFY_FILL) {
            for (const InvVisibilityEntry& e : toggle.states) {
                const UiCtlDropMenuEntryCreate item = {0, InvVisibilityIconProc, e.state, TextGet(s_visibilityStateTexts[e.state])};
                const UiCtlDropMenuEntrySpec added = {nullptr, (uintptr_t)&item, e.state};
                FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_ADD, (uintptr_t)&added, nullptr);
            }
            return;
        }
        if (n.notifyId != UI_CTL_DROP_MENU_NOTIFY_PICKED) return;
        const uint32_t state = (uint32_t)n.wparam;
        uint32_t bits = 0;
        // Picking the state already shown, or one this toggle lacks, sends nothing.
        if (state == m_state || !InvVisibilityStateBits(m_toggle, state, &bits)) return;
        // The mask goes along so that only this toggle's bits change: helm state 4 requests 0x8
        // within 0xC. m_state stays as it is until CHAR_UI_VISIBILITY arrives.
        InvEquipCallsGet().requestVisibility(bits, toggle.bits);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case INV_VISIBILITY_MSG_GET_STATE:
            if (result) *(uint32_t*)result = m_state;
            return true;
        case CHAR_UI_VISIBILITY: {
            const CharUiValuePair* change = (const CharUiValuePair*)msg;
            // a holds the changed bits and b the flags after the change. A change of 0xC alone is
            // nothing to the toggle with mask 0x30, but the message still counts as answered.
            if (!change || !(change->a & InvVisibilityToggleOf(m_toggle).bits)) return true;
            m_state = InvVisibilityState(m_toggle, change->b);
            if (const uint32_t menu = FrameGetChild(frameId, 0))
                FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_SET_ICON, m_state, nullptr);
            Tooltip();
            return true;
        }
        default: return false;
        }
    }

private:
    // Formats the toggle's name with the state's text and sets it on the menu's button. Without a
    // menu or a button it does nothing, so it must be run again after each state change.
    void Tooltip() const {
        uint32_t button = 0;
        if (const uint32_t menu = FrameGetChild(frameId, 0))
            FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_GET_BUTTON, (uintptr_t)&button, nullptr);
        if (!button) return;
        const wchar* stateText = m_state < INV_VISIBILITY_STATES ? TextGet(s_visibilityStateTexts[m_state]) : TextGet(1);
        // The state's text is copied with its terminator, so the format parameter does not rest on
        // the storage TextGet returned while TextFormat builds its own text.
        TArray<wchar> state;
        state.Assign(stateText, StrLen(stateText) + 1);
        const wchar* text = TextFormat(InvVisibilityToggleOf(m_toggle).nameText, TEXT_PARAM_SEGMENT1, state.Ptr());
        // The size is in bytes and includes the terminator.
        FrameSetTooltip(button, INV_VISIBILITY_TIP_STYLE, UiTipTextProc, (uintptr_t)text,
                        (StrLen(text) + 1) * (unsigned)sizeof(wchar));
    }

    unsigned m_toggle = 0;
    uint32_t m_state = INV_VISIBILITY_STATES;
};

} // namespace

// Masking first keeps the other toggles' bits out of the comparison: for toggle 1, flags 0x35 give
// 0x35 & 0xC = 0x4, which is state 2.
uint32_t InvVisibilityState(unsigned toggle, uint32_t displayFlags) {
    const InvVisibilityToggle& t = InvVisibilityToggleOf(toggle);
    for (const InvVisibilityEntry& e : t.states)
        if (e.bits == (displayFlags & t.bits)) return e.state;
    return INV_VISIBILITY_STATES;
}

// On false, *bits is left untouched, so callers must test the result before using it.
bool InvVisibilityStateBits(unsigned toggle, uint32_t state, uint32_t* bits) {
    for (const InvVisibilityEntry& e : InvVisibilityToggleOf(toggle).states)
        if (e.state == state) {
            *bits = e.bits;
            return true;
        }
    return false;
}

uint32_t InvVisibilityToggleBits(unsigned toggle) {
    return InvVisibilityToggleOf(toggle).bits;
}

uint32_t InvVisibilityStateText(uint32_t state) {
    if (state >= INV_VISIBILITY_STATES) ASSERT_TEXT("state < INV_VISIBILITY_STATES");
    return s_visibilityStateTexts[state];
}

int32_t InvVisibilityIconImage(uint32_t state, uint32_t kind) {
    if (state >= INV_VISIBILITY_STATES) return -1;
    // States that look alike share a pair of pictures: 0 and 1 use pair 0, 2 uses pair 1, 4 and 5
    // use pair 2, 3 and 6 use pair 3. Kind 4 takes the odd picture of the pair, so state 5 gives
    // picture 5 for kind 4 and picture 4 for kind 5.
    const int32_t e = state == 2 ? 1 : (state == 3 || state == 6) ? 3 : (state == 4 || state == 5) ? 2 : 0;
    return 2 * e + (kind == 4 ? 1 : 0);
}

int32_t InvVisibilityStatusProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<InvVisibilityStatus>::Proc(hdr, msg, result);
}

int32_t InvVisibilityIconProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CLASS_CREATE) {
        // Runs before the base class is set below, so that whatever it writes to the record there
        // is replaced by the state pictures.
        const int32_t answer = UiCtlToggleIconProc(hdr, msg, result);
        // Why: the toggle icon asks the class below it to draw; the state pictures are that class.
        if (FrameClassCreate* create = (FrameClassCreate*)msg) {
            create->baseProc = InvVisibilityDrawIcon;
            create->baseFlags = 0;
        }
        return answer;
    }
    return UiCtlToggleIconProc(hdr, msg, result);
}
