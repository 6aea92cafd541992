// GmCharAction.cpp: the character action button and its menu items.
#include "Vq/Ui/Game/GmCharAction.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"

namespace {

// Shows a button that opens a list of actions below itself and reports the chosen action's index
// to its parent. The menu's existence is the open state: it is looked up by child code when
// needed, and a press creates or destroys it. A choice comes either from a release on an item,
// passed on by the list, or from a single press, drag and release, during which the button itself
// tracks the item under the pointer. Both routes end in Choose. The action index doubles as mask
// bit, list item code and notification value, so these must stay in step.
constexpr unsigned CHAR_ACTION_TEXTS[CHAR_ACTIONS] = {443, 439, 440, 441, 442, 445};
constexpr uint32_t CHAR_ACTION_BUTTON_STYLE = 0x70000, CHAR_ACTION_NO_PARENT_STYLE = 0x2;
constexpr uint32_t CHAR_ACTION_MENU_STYLE = 0x4028;
constexpr uint32_t CHAR_ACTION_TEXT_STYLE = 0x20280, CHAR_ACTION_TEXT_FLAGS = 16;
constexpr uint32_t CHAR_ACTION_COLOUR = 0xFFF0F0F0, CHAR_ACTION_COLOUR_HOT = 0xFFFFEAB8;
// Squared, so no root is needed: a move of (3, 2) gives 13 and is still a click, (4, 0) gives 16
// and starts the drag.
constexpr float CHAR_ACTION_DRAG_SQUARED = 16;
constexpr uint32_t CHAR_ACTION_ITEM_NOTIFY_CHOSEN = 7, CHAR_ACTION_MENU_NOTIFY_DESTROYED = 3;
constexpr uint32_t CHAR_ACTION_MSG_CLOSE = 86;

// Copies name into out (chars wide, terminated), cut so that it never ends in the first half of a pair.
void CharActionCopyName(wchar* out, unsigned chars, const wchar* name) {
    TextCopyLiteral(out, name, chars);
    // An empty name has length 0 and skips the test, which would otherwise read before the buffer.
    // A complete pair ends in 0xDC00 or above and is kept.
    const unsigned length = StrLen(out);
    // Why: a cut between the two halves of a surrogate pair would leave a character no font can show.
    if (length && out[length - 1] >= 0xD800 && out[length - 1] < 0xDC00) out[length - 1] = 0;
}

class CharActionItem : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The record points to a slot that holds the create parameter. The descriptor is a local
        // of the loop in Open, so the item copies the action and does not keep the pointer.
        const GmCharActionItemCreate* create = (const GmCharActionItemCreate*)*(const uintptr_t*)record;
        if (!create) ASSERT_TEXT("actionDesc");
        if (create->action >= CHAR_ACTIONS) ASSERT_TEXT("createParam.action < CHAR_ACTIONS");
        m_action = create->action;
        const uint32_t text = FrameCreate(frameId, CHAR_ACTION_TEXT_STYLE, 0, CtlTextProc,
                                          (uintptr_t)GmCharActionText(m_action, create->name), nullptr);
        if (!text) ASSERT_TEXT("descText");
        FrameSendMsg(text, CTLTEXT_MSG_SET_TEXT_FLAGS, CHAR_ACTION_TEXT_FLAGS, nullptr);
        // Must follow the creation of the text, which Colour finds as child 0. Highlight could not
        // set this first colour, since it returns early while m_hot is unchanged.
        Colour();
    }
    void OnGetInsets(void* result) override {
        if (result) *(MathRect*)result = {1, 0, 1, 2};
    }
    void OnMouseHover(uintptr_t record) override { Highlight(record != 0); }
    void OnMouseUp(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        if (mouse.button == 0) FrameNotify(frameId, CHAR_ACTION_ITEM_NOTIFY_CHOSEN, m_action, 0);
    }
    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        if (content.layerMask & 0x20) UiArtDrawHighlight(frameId, content.client, 0, m_hot ? 1 : 0, 5, nullptr);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != CHAR_ACTION_ITEM_MSG_HIGHLIGHT) return false;
        Highlight(msg != 0);
        return true;
    }

private:
    // Shared by the item's own hover and the button's drag tracking, so the same state can arrive
    // twice; the repeat costs no redraw.
    void Highlight(bool on) {
        if (on == m_hot) return;
        m_hot = on;
        Colour();
        // The same layer bit that OnContent tests; if the two differed, the old highlight would
        // stay on screen.
        FrameContentInvalidateLayers(frameId, 0x20);
    }
    void Colour() {
        const uint32_t colour = m_hot ? CHAR_ACTION_COLOUR_HOT : CHAR_ACTION_COLOUR;
        FrameSendMsg(FrameGetChild(frameId, 0), CTLTEXT_MSG_SET_COLOR, (uintptr_t)&colour, nullptr);
    }
    uint32_t m_action = CHAR_ACTIONS;
    bool m_hot = false;
};

class CharAction : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) {
        record->baseProc = UiCtlBtnProc;
        record->baseCreateParam = 0; // the create parameter is this class's, not a caption
        *record->style |= CHAR_ACTION_BUTTON_STYLE | (record->parentId ? 0 : CHAR_ACTION_NO_PARENT_STYLE);
    }
    void OnCreate(uintptr_t record) override {
        const GmCharActionCreate* create = (const GmCharActionCreate*)*(const uintptr_t*)record;
        // Without a create parameter the mask stays 0, and Open then never shows a menu.
        if (!create) return;
        m_mask = create->actionMask;
        // Copied because the name is needed again at every opening, long after the creator's
        // string may be gone.
        CharActionCopyName(m_name, CHAR_ACTION_NAME_CHARS, create->name);
    }
    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        if (mouse.button != 0) return;
        if (const uint32_t menu = Menu()) FrameDestroy(menu);
        else Open();
        m_press = {mouse.x, mouse.y};
        // A click without a drag therefore leaves the new menu open: OnMouseUp returns before
        // choosing.
        m_dragging = false;
    }
    void OnMouseMove(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        if (!(mouse.buttonState & 1) || !Menu()) return;
        const float dx = mouse.x - m_press.x, dy = mouse.y - m_press.y;
        // The distance counts only until the drag has begun; after that the pointer may come back
        // near the press point and is still tracked.
        if (!m_dragging && dx * dx + dy * dy < CHAR_ACTION_DRAG_SQUARED) return;
        const uint32_t action = ActionAt(mouse.x, mouse.y);
        if (action != m_hovered) {
            SetHighlight(m_hovered, 0);
            SetHighlight(action, 1);
            m_hovered = action;
        }
        m_dragging = true;
    }
    void OnMouseUp(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        if (mouse.button != 0 || !m_dragging) return;
        m_dragging = false;
        // Why the tracked item: the release reaches the button after it left its pressed look, whose other
        // insets move its client area before the menu is laid out again; the moves tracked the pointer.
        const uint32_t action = m_hovered;
        // A release outside the items finds CHAR_ACTIONS here, so nothing is chosen and the menu
        // stays open.
        if (action < CHAR_ACTIONS) Choose(action);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.childCode != CHAR_ACTION_CHILD_MENU) return;
        // The list passes an item's own notification on as its notification 7, wparam the item's record.
        if (n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.wparam) {
            const FrameNotifyRecord& item = *(const FrameNotifyRecord*)n.wparam;
            // The range is checked before the narrowing cast, so a large value cannot be cut down
            // to a valid index.
            if (item.notifyId == CHAR_ACTION_ITEM_NOTIFY_CHOSEN && item.wparam < CHAR_ACTIONS) Choose((uint32_t)item.wparam);
        } else if (n.notifyId == CHAR_ACTION_MENU_NOTIFY_DESTROYED) FrameSendMsg(frameId, CHAR_ACTION_MSG_CLOSE, 0, nullptr);
    }
    void OnLayout(uintptr_t) override {
        const uint32_t menu = Menu();
        if (!menu) return;
        MathVec2 size = {0, 0};
        // Example: a preferred size of 120 by 80 puts the menu's origin at (0, -80) and its top
        // edge at 0.
        FrameGetPreferredSize(&size, menu);
        // Frame y grows upward: the menu's top edge on the button's bottom edge, hanging below it.
        FrameSetRect(menu, {0, -size.y}, size);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != CHAR_ACTION_MSG_CLOSE) return false;
        // Reached through the menu's destroyed notification, so the tracking is reset whichever
        // code closed the menu.
        m_hovered = CHAR_ACTIONS;
        m_dragging = false;
        return true;
    }

private:
    uint32_t Menu() const { return FrameGetChild(frameId, CHAR_ACTION_CHILD_MENU); }
    void Open() {
        // Bits beyond the known actions are ignored, so a mask holding only such bits opens no
        // empty menu.
        if (!(m_mask & ((1u << CHAR_ACTIONS) - 1))) return;
        const uint32_t menu = FrameCreate(frameId, CHAR_ACTION_MENU_STYLE, CHAR_ACTION_CHILD_MENU, CtlFrameListProc, 0,
                                          nullptr);
        for (uint32_t action = 0; action < CHAR_ACTIONS; ++action) {
            // A mask of 0x5 adds two items with the codes 0 and 2, not 0 and 1; ActionAt and
            // SetHighlight rely on the code being the action.
            if (!(m_mask & (1u << action))) continue;
            const GmCharActionItemCreate create = {action, m_name};
            CtlFrameListAddItem(menu, 0, action, GmCharActionItemProc, (uintptr_t)&create);
        }
        m_hovered = CHAR_ACTIONS;
        // Makes OnLayout run, which gives the new menu its size and place.
        FrameInvalidateLayout(frameId);
    }
    // The action of the first item whose rectangle holds the point (the button's units): minimum edges
    // inclusive, maximum exclusive; CHAR_ACTIONS for none.
    uint32_t ActionAt(float x, float y) const {
        const uint32_t menu = Menu();
        if (!menu) return CHAR_ACTIONS;
        MathVec2 point = {0, 0};
        // The item rectangles are compared with this mapped point, so both must be in frame 0's
        // coordinates.
        FrameMapPoint(&point, frameId, {x, y}, 0);
        uint32_t item = 0, code = 0;
        CtlFrameListGetRelatedItem(menu, CTL_FRAMELIST_REL_FIRST, 0, &item, &code);
        while (item) {
            const MathRect r = CtlFrameListGetItemRect(menu, code);
            // With rows from 0 to 20 and 20 to 40, a point at y 20 belongs to the second row only.
            if (r.x0 <= point.x && point.x < r.x1 && r.y0 <= point.y && point.y < r.y1) return code;
            CtlFrameListGetRelatedItem(menu, CTL_FRAMELIST_REL_NEXT, code, &item, &code);
        }
        return CHAR_ACTIONS;
    }
    void SetHighlight(uint32_t action, uint32_t on) {
        // Lets OnMouseMove pass CHAR_ACTIONS for no item when the pointer enters or leaves the
        // list.
        if (action >= CHAR_ACTIONS) return;
        if (const uint32_t item = CtlFrameListGetItemFrameId(Menu(), action))
            FrameSendMsg(item, CHAR_ACTION_ITEM_MSG_HIGHLIGHT, on, nullptr);
    }
    void Choose(uint32_t action) {
        FrameNotify(frameId, CHAR_ACTION_NOTIFY_CHOSEN, action, 0);
        // Looked up after the notification, because the parent's handler may already have closed
        // the menu.
        if (const uint32_t menu = Menu()) FrameDestroy(menu);
        m_hovered = CHAR_ACTIONS;
    }

    uint32_t m_mask = 0, m_hovered = CHAR_ACTIONS;
    MathVec2 m_press = {0, 0};
    bool m_dragging = false;
    wchar m_name[CHAR_ACTION_NAME_CHARS] = {};
};

} // namespace

int32_t GmCharActionProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CharAction>::Proc(hdr, msg, result);
}

int32_t GmCharActionItemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CharActionItem>::Proc(hdr, msg, result);
}

// Action 0 uses text 443 and action 1 text 439, with the name put in as a parameter. Other
// callers' names are cut to the same limit; one already cut by CharAction passes unchanged.
const wchar* GmCharActionText(uint32_t action, const wchar* name) {
    if (action >= CHAR_ACTIONS) ASSERT_TEXT("action < CHAR_ACTIONS");
    wchar copy[CHAR_ACTION_NAME_CHARS];
    CharActionCopyName(copy, CHAR_ACTION_NAME_CHARS, name);
    return TextFormat(CHAR_ACTION_TEXTS[action], TEXT_PARAM_STR1, (const wchar*)copy);
}
