// InvMaterial.cpp: the material storage page and its element slots: the slots of the shown, placed elements,
// the drop of a material on its element, the hovered element's highlight, the item broadcasts, the class-wide
// icon lists and the drags out of a slot.
#include "Vq/Ui/Game/Inventory/InvMaterial.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImage.h"
#include "Vq/Ui/Game/GmTipItem.h"
#include "Vq/Ui/Game/GmViewNotify.h"
#include "Vq/Ui/Game/Inventory/InvAccountLocal.h"
#include "Vq/Ui/Game/Inventory/InvBag.h"
#include "Vq/Ui/Game/Inventory/InvLocal.h"
#include "Vq/Ui/Game/Inventory/InvMsg.h"
#include "Vq/Ui/Game/Inventory/InvSlot.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"

namespace {

// Fills a page with one small frame per shown element and moves items in and out by dragging. The
// page keeps the bag's item ids indexed by element and passes them to the slots; an element's
// place + 1 is its slot's child code. Drops only broadcast a move request, and the display changes
// when the bag and item broadcasts come back. The procs at the end pick out the drag messages and
// call the page's or slot's drag methods directly. The slots share three icon lists, made with the
// first live slot and released with the last.
constexpr float INV_ELEMENT_SLOT_W = 60, INV_ELEMENT_SLOT_H = 16, INV_ELEMENT_STEP_X = 70,
                INV_ELEMENT_ROW = 20;
constexpr float INV_ELEMENT_EDGE = 4, INV_ELEMENT_PAGE_W = 208;
constexpr unsigned INV_ELEMENT_COLUMNS = 3;
constexpr uint32_t INV_ELEMENT_PLACES = 40; // places 0-39
constexpr unsigned INV_ELEMENT_BAG_MSG_DRAG_SEAM = 90;
constexpr uint32_t INV_ELEMENT_TEXT_COUNT = 4;
constexpr uint32_t INV_ELEMENT_TEXT_STYLE = 0x28000;
constexpr unsigned INV_ELEMENT_ICON_LAYER = 8, INV_ELEMENT_BORDER_LAYER = 5;
constexpr uint32_t INV_ELEMENT_DRAG_DISPLAY = 0x2A;
// The drag distance is held as a square, so 9 means the mouse has to move 3 units.
constexpr float INV_ELEMENT_DRAG_W = 39, INV_ELEMENT_DRAG_H = 48, INV_ELEMENT_DRAG_DISTANCE_SQ = 9;
constexpr uint32_t INV_ELEMENT_MOUSE_PRESSED = 0x1, INV_ELEMENT_MOUSE_DRAGGING = 0x4;
constexpr uint32_t INV_ELEMENT_TIP_FLAGS = 255, INV_ELEMENT_TIP_STYLE_ITEM = 8;
constexpr uint32_t INV_ELEMENT_TIP_ANCHOR = 12, INV_ELEMENT_TIP_ALIGN = 3;
constexpr uint32_t INV_ELEMENT_SPLIT_MODIFIER = 0x4;

// The icon lists: art 199313 the backdrop, art 143027 the 38 icons, 8 to a row of 16 x 16 cells.
constexpr uint32_t INV_ELEMENT_ART_BACKDROP = 199313, INV_ELEMENT_ART_ICONS = 143027;
constexpr unsigned INV_ELEMENT_ICONS = 38, INV_ELEMENT_ICONS_PER_ROW = 8;
constexpr uint32_t INV_ELEMENT_LIST_FORMAT = 19, INV_ELEMENT_LIST_OP = 7, INV_ELEMENT_LIST_FLAGS = 384;
constexpr uint32_t INV_ELEMENT_TEXTURE_FLAGS = GR_TEXTURE_ENABLE_MODIFICATION;
// The order is shared with the rows of the adjust table in InvElementListsCreate; the last name is
// the number of lists.
enum : unsigned { INV_ELEMENT_LIST_BRIGHT, INV_ELEMENT_LIST_PLAIN, INV_ELEMENT_LIST_DIM, INV_ELEMENT_LISTS };

// Shared by all slots. An entry stays null when its list could not be made, so users test it
// before drawing.
HFrameImageList s_elementLists[INV_ELEMENT_LISTS] = {};
unsigned s_elementSlotsLive = 0;

// A texture of art, adjusted by value (1 leaves it as it is).
HGrTexture InvElementArt(HGrTexture source, float saturation, float value) {
    // Even without an adjustment the result is a clone, so the caller can close it and still hold
    // the source. A null source gives null.
    if (!source || (saturation == 1 && value == 1)) return source ? GrTextureClone(source) : nullptr;
    HGrTexture clone = GrTextureClone(source);
    if (clone) GrTextureAdjustColor(clone, 0, 1, 0, saturation, value);
    return clone;
}

// Loads the two pictures once and builds each list from its own tinted copies. Failures are
// tolerated step by step: a missing list leaves a null entry, a missing picture just leaves that
// layer unset.
void InvElementListsCreate() {
    HGrTexture backdrop =
        GrTextureCreateFromFile(UiArtPath(INV_ELEMENT_ART_BACKDROP).text, INV_ELEMENT_TEXTURE_FLAGS);
    HGrTexture icons =
        GrTextureCreateFromFile(UiArtPath(INV_ELEMENT_ART_ICONS).text, INV_ELEMENT_TEXTURE_FLAGS);
    // One row per list in enum order, saturation then value: the bright and dim lists both drop to
    // 0.3 saturation, and value 1.25 or 0.8 sets them apart.
    const float adjust[INV_ELEMENT_LISTS][2] = {{0.3f, 1.25f}, {1, 1}, {0.3f, 0.8f}};
    for (unsigned l = 0; l < INV_ELEMENT_LISTS; ++l) {
        HFrameImageList list = FrameImageListCreateEmpty(INV_ELEMENT_LIST_FORMAT, INV_ELEMENT_LIST_OP,
                                                         INV_ELEMENT_LIST_FLAGS, {16, 16});
        s_elementLists[l] = list;
        if (!list) continue;
        FrameImageListAddLayer(list, INV_ELEMENT_LIST_FORMAT, INV_ELEMENT_LIST_OP, INV_ELEMENT_LIST_FLAGS);
        HGrTexture back = InvElementArt(backdrop, adjust[l][0], adjust[l][1]);
        HGrTexture icon = InvElementArt(icons, adjust[l][0], adjust[l][1]);
        for (unsigned j = 0; j < INV_ELEMENT_ICONS; ++j) {
            // OnContent passes m_image straight in as the list index, so it relies on icon j
            // getting index j in this new list.
            const unsigned index = FrameImageListAllocIndex(list);
            if (back) FrameImageListSetImage(list, index, back, {0, 0}, 0, 0);
            if (icon)
                FrameImageListSetImage(list, index, icon,
                                       {(int32_t)(j % INV_ELEMENT_ICONS_PER_ROW * 16),
                                        (int32_t)(j / INV_ELEMENT_ICONS_PER_ROW * 16)},
                                       0, 2);
        }
        HandleCloseIfValid(back);
        HandleCloseIfValid(icon);
    }
    // The sources are closed after the loop because each pass clones them again.
    HandleCloseIfValid(backdrop);
    HandleCloseIfValid(icons);
}

void InvElementListsRelease() {
    // Iterates by reference so that the null reaches the table; a stale handle would otherwise be
    // left for the next first slot.
    for (HFrameImageList& list : s_elementLists) {
        HandleCloseIfValid(list);
        list = nullptr;
    }
}

// Whether an element has a slot on the page: inside the table, not hidden, placed; its place.
bool InvElementShown(uint32_t element, uint32_t* place) {
    uint32_t flags = 0;
    *place = INV_ELEMENT_NONE;
    // The range test comes first, so the table is not asked about an element beyond its end. A
    // false answer may still leave a place written, so callers must look at the result before
    // using it.
    if (element >= INV_ELEMENT_NONE || !InvAccountCallsGet().element(element, &flags, place)) return false;
    return !(flags & INV_ELEMENT_FLAG_HIDDEN) && *place < INV_ELEMENT_PLACES;
}

uint32_t InvElementDragItem(uint32_t kind, const void* data) {
    // Only the item kind is read as a GmDragSource; any other kind, or no data, gives item 0.
    return kind == MOUSE_OP_DRAG_ITEM && data ? ((const GmDragSource*)data)->value : 0;
}

// ---- Element slot

class InvElementSlot : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The record points at the create parameter, which the page fills with the element number.
        m_element = record ? (uint32_t) * (const uintptr_t*)record : INV_ELEMENT_NONE;
        // The lists have to exist before the page sends INV_ELEMENT_SLOT_MSG_IMAGE, whose handler
        // asserts on them. OnDestroy must undo this count exactly once per slot.
        if (s_elementSlotsLive++ == 0) InvElementListsCreate();
        FrameSubscribeMsg(frameId, UI_MSG_ITEM_ICON_CHANGED);
        Refresh();
    }
    void OnDestroy() override {
        if (--s_elementSlotsLive == 0) InvElementListsRelease();
    }

    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        if (!(content.layerMask & (1u << INV_ELEMENT_ICON_LAYER))) return;
        const HFrameImageList list = s_elementLists[List()];
        const float w = content.width, h = content.height;
        // The icon is a square as high as the slot, set against its right edge: a 60 x 16 slot
        // draws it from x 44 to 60.
        if (list && m_image < INV_ELEMENT_ICONS)
            FrameContentAddImage(frameId, {w - h, 0, w, h}, list, m_image, INV_ELEMENT_ICON_LAYER, nullptr);
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        // Leaves 23 units for the icon: in a slot 60 wide the text is 37 wide and ends 7 before
        // the icon.
        if (const uint32_t text = FrameGetChild(frameId, INV_ELEMENT_SLOT_CHILD_TEXT))
            FrameSetRect(text, {0, -3}, {layout.width - 23, layout.height});
    }

    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        // The second press of a double click is not recorded, so its release does not count as
        // another click.
        if (mouse.button != 0 || (mouse.flags & FRAME_MOUSE_DOUBLE_CLICK)) return;
        m_press = {mouse.x, mouse.y};
        m_mouse |= INV_ELEMENT_MOUSE_PRESSED;
    }

    void OnMouseMove(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        // A drag starts once per press and only from a slot that holds an item.
        if (!(m_mouse & INV_ELEMENT_MOUSE_PRESSED) || (m_mouse & INV_ELEMENT_MOUSE_DRAGGING) || !m_item)
            return;
        const float dx = mouse.x - m_press.x, dy = mouse.y - m_press.y;
        // A move of (2, 2) gives 8 and is still a click; (3, 0) gives 9 and starts the drag.
        if (dx * dx + dy * dy < INV_ELEMENT_DRAG_DISTANCE_SQ) return;
        // Zero-filled so that the type read below is defined even when itemInfo fails for an
        // unknown item.
        InvItemInfo info = {};
        InvCallsGet().itemInfo(m_item, &info);
        const GmCtlItemImageCreate create = {INV_ELEMENT_DRAG_DISPLAY, 0, m_item, GM_CTL_ITEM_TYPE_ITEM};
        // The last vector is half the size, 19.5 by 24, the middle of the dragged picture.
        FrameCreateDragFrame(0, GmCtlItemImageProc, (uintptr_t)&create,
                             {INV_ELEMENT_DRAG_W, INV_ELEMENT_DRAG_H},
                             {INV_ELEMENT_DRAG_W / 2, INV_ELEMENT_DRAG_H / 2});
        const uint32_t kind = info.type == ITEM_TYPE_BAG ? MOUSE_OP_DRAG_BAG : MOUSE_OP_DRAG_ITEM;
        const GmDragSource source = {GM_DRAG_SOURCE_ITEM, m_item, 0};
        // Set before the drag begins, so that further moves do not start a second one and the
        // release is not taken for a click.
        m_mouse |= INV_ELEMENT_MOUSE_DRAGGING;
        m_displayFlags |= INV_ELEMENT_SLOT_DRAGGED;
        FrameDragBegin(frameId, 0, 0, kind, &source, sizeof(source));
    }

    void OnMouseUp(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        if (mouse.button != 0) return;
        // A click needs the release over the slot, a recorded press and no drag in between; it is
        // worked out before m_mouse is cleared.
        const bool click =
            mouse.over && (m_mouse & INV_ELEMENT_MOUSE_PRESSED) && !(m_mouse & INV_ELEMENT_MOUSE_DRAGGING);
        m_mouse = 0;
        if (!click) return;
        MathVec2 point = {mouse.x, mouse.y};
        // The position is given in the parent's coordinates, or in the slot's own when there is no
        // parent. The notification carries a pointer to this local, so it is valid only during the
        // call.
        if (const uint32_t parent = FrameGetParent(frameId))
            FrameMapPoint(&point, frameId, {mouse.x, mouse.y}, parent);
        FrameNotify(frameId, INV_ELEMENT_SLOT_NOTIFY_CLICK, (uintptr_t)&point, 0);
    }

    void DragMove(const FrameMsgDrag& drag) {
        // OnMouseMove starts drags of these two kinds only, so any other kind is an error.
        if (drag.value != MOUSE_OP_DRAG_ITEM && drag.value != MOUSE_OP_DRAG_BAG)
            ASSERT_TEXT("No valid case for switch variable 'msg.code'");
        if (drag.accept) {
            FrameSetCursorArt(frameId, UiArtPath(INV_ART_CURSOR_ACCEPT).text, {0, 0});
        } else {
            FrameSetCursorArt(frameId, UiArtPath(INV_ART_CURSOR_REFUSE).text, {0, 0});
            FrameSetCursorImage(frameId, UiArtPath(INV_ART_CURSOR_REFUSE_IMAGE).text);
        }
    }

    // Undoes what OnMouseMove set up: the mouse state, the dragged flag, the drag picture and the
    // cursor. The notification goes last, and the page passes it on to its own parent.
    void DragEnd() {
        m_mouse = 0;
        m_displayFlags &= ~INV_ELEMENT_SLOT_DRAGGED;
        FrameContentInvalidate(frameId);
        FrameDestroyDragFrame();
        RestoreCursor();
        FrameNotify(frameId, INV_ELEMENT_SLOT_NOTIFY_DRAG_ENDED, 0, 0);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case INV_ELEMENT_SLOT_MSG_IMAGE:
            // The lists live as long as any slot does; an image set without the plain list means
            // they could not be built.
            if (!s_elementLists[INV_ELEMENT_LIST_PLAIN]) ASSERT_TEXT("s_backgroundImageList");
            m_image = (uint32_t)msg;
            FrameContentInvalidate(frameId);
            return true;
        case INV_ELEMENT_SLOT_MSG_HIGHLIGHT:
            m_highlight = msg != 0;
            Refresh();
            return true;
        case INV_ELEMENT_SLOT_MSG_SET_ITEM:
            SetItem((uint32_t)msg);
            return true;
        case INV_ELEMENT_SLOT_MSG_GET_STATE:
            // Count, list and colour are worked out at the time of asking, not stored, so they
            // reflect the current quantity.
            if (result)
                *(InvElementSlotState*)result = {m_element, m_item,         Count(),    List(),
                                                 Colour(),  m_displayFlags, m_highlight};
            return true;
        case UI_MSG_ITEM_ICON_CHANGED:
            // Concerns only the slot holding that very item; the picture is redrawn without
            // touching the count text.
            if (msg && m_item && *(const uint32_t*)msg == m_item) FrameContentInvalidate(frameId);
            return true;
        default:
            return false;
        }
    }

private:
    uint32_t Count() const { return m_item ? InvCallsGet().itemQuantity(m_item) : 0; }
    // The highlight outranks the count. An empty slot and an item whose quantity is 0 or unknown
    // both fall to the dim list: 12 pieces give plain, the same slot while hovered gives bright.
    unsigned List() const {
        return m_highlight ? INV_ELEMENT_LIST_BRIGHT
               : Count()   ? INV_ELEMENT_LIST_PLAIN
                           : INV_ELEMENT_LIST_DIM;
    }
    // Makes the same three-way choice as List; change both together, or the text and icon will
    // disagree.
    uint32_t Colour() const {
        return m_highlight ? INV_ELEMENT_COLOUR_HIGHLIGHT
               : Count()   ? INV_ELEMENT_COLOUR_HELD
                           : INV_ELEMENT_COLOUR_EMPTY;
    }

    void RestoreCursor() {
        if (m_item)
            FrameSetCursorArt(frameId, UiArtPath(INV_ART_CURSOR_ITEM).text, {7, 14});
        else
            FrameClearCursor(frameId);
    }

    // Also sent for an unchanged item, when it serves to refresh the count. Tooltip and cursor
    // follow the item: a filled slot describes the item, an empty one its element.
    void SetItem(uint32_t item) {
        m_item = item;
        if (item) {
            const GmTipItemCreate tip = {item, INV_ELEMENT_TIP_FLAGS};
            FrameSetTooltip(frameId, INV_ELEMENT_TIP_STYLE_ITEM, GmTipItemProc, (uintptr_t)&tip, sizeof(tip));
        } else if (m_element < INV_ELEMENT_NONE) {
            const GmTipItemElementCreate tip = {m_element};
            FrameSetTooltip(frameId, 0, GmTipItemElementProc, (uintptr_t)&tip, sizeof(tip));
        }
        FrameSetTooltipPlacement(frameId, INV_ELEMENT_TIP_ANCHOR, INV_ELEMENT_TIP_ALIGN, {0, 0});
        RestoreCursor();
        Refresh();
    }

    // The count text (made on first use) and its colour, and the icon.
    void Refresh() {
        // Looked up by code on each call, so a text that could not be created is tried again at
        // the next refresh.
        uint32_t text = FrameGetChild(frameId, INV_ELEMENT_SLOT_CHILD_TEXT);
        if (!text)
            text = FrameCreate(frameId, INV_ELEMENT_TEXT_STYLE, INV_ELEMENT_SLOT_CHILD_TEXT, CtlTextProc, 0,
                               nullptr);
        if (text) {
            CtlTextSetText(text, TextFormatInto(&m_text, INV_ELEMENT_TEXT_COUNT, TEXT_PARAM_NUM1, Count()));
            CtlTextSetColor(text, Colour());
        }
        FrameContentInvalidate(frameId);
    }

    uint32_t m_image = 0;
    MathVec2 m_press = {0, 0};
    uint32_t m_mouse = 0;
    uint32_t m_element = INV_ELEMENT_NONE;
    uint32_t m_item = 0;
    uint32_t m_displayFlags = 0;
    bool m_highlight = false;
    // The buffer the count text is formatted into, kept in the slot so that its storage lasts as
    // long as the slot.
    TArray<wchar> m_text;
};

// ---- Page

class InvElementBag : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        FrameSetMouseMask(frameId, FRAME_MOUSE_DRAG, 0);
        m_bagSlot = record ? (uint32_t) * (const uintptr_t*)record : INV_MATERIAL_BAG_SLOT;
        InvCallsGet().bagItems((int32_t)m_bagSlot, &m_items);
        // The index into the bag's items is the element number itself; elements that are hidden or
        // not placed get no slot but keep their entry in m_items.
        for (uint32_t e = 0; e < m_items.Count() && e < INV_ELEMENT_NONE; ++e) {
            uint32_t place = 0;
            if (!InvElementShown(e, &place)) continue;
            const uint32_t slot = FrameCreate(frameId, 0, place + 1, InvElementSlotProc, e, nullptr);
            if (!slot) continue;
            // The icon is chosen by place, not by element, so the order of the icons in the art
            // has to match the places.
            FrameSendMsg(slot, INV_ELEMENT_SLOT_MSG_IMAGE, place, nullptr);
            FrameSendMsg(slot, INV_ELEMENT_SLOT_MSG_SET_ITEM, m_items[e], nullptr);
            // Counts only slots that were really made, since OnMeasure sizes the page from it.
            ++m_slotCount;
        }
        // Why: element entries past the table (server data) have no slot; they are left out, once logged.
        if (m_items.Count() > INV_ELEMENT_NONE)
            LogMsg(LOG_ERROR,
                   "InvElementBag: bag slot %u holds %u entries; those past element %u are ignored",
                   m_bagSlot, m_items.Count(), INV_ELEMENT_NONE - 1);
        if (!FrameTestStyles(frameId, INV_BAG_STYLE_NO_TITLE_BAR)) FrameAddClass(frameId, UiCtlTitleBarProc, 0);
        for (uint32_t id : {UI_MSG_BAG_CHANGED, UI_MSG_ITEM_ADDED, UI_MSG_ITEM_REMOVED, UI_MSG_ITEM_UPDATED})
            FrameSubscribeMsg(frameId, id);
    }

    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        if (!(content.layerMask & (1u << INV_ELEMENT_BORDER_LAYER))) return;
        FrameContentAddArtGrid(frameId, content.window, UiArtPath(INV_BAG_ART_BORDER).text, {32, 32}, 7, 0,
                               INV_ELEMENT_BORDER_LAYER, nullptr);
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        // Counts the slots found, not the places, so gaps close up: slots at places 0, 2 and 5 are
        // laid out as positions 0, 1 and 2.
        unsigned index = 0;
        for (uint32_t place = 0; place < INV_ELEMENT_PLACES; ++place)
            if (const uint32_t slot = FrameGetChild(frameId, place + 1))
                FrameSetRect(slot, InvElementSlotPosition(index++, layout.height),
                             {INV_ELEMENT_SLOT_W, INV_ELEMENT_SLOT_H});
    }

    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (measure.result) *measure.result = InvElementBagMeasure(m_slotCount);
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.notifyId == INV_ELEMENT_SLOT_NOTIFY_DRAG_ENDED)
            FrameNotify(frameId, INV_ELEMENT_BAG_NOTIFY_DRAG_ENDED, 0, 0);
        else if (notify.notifyId == 9 && notify.wparam)
            Put(*(const InvBagPut*)notify.wparam);
    }

    // Treats the page as a drop target. The query decides whether the item is accepted and moves
    // the highlight, a drop hands the item to Put, and a hover message that reports leaving takes
    // the highlight away.
    int32_t Drag(unsigned msgId, const FrameMsgDrag& drag) {
        switch (msgId) {
        case FRAME_MSG_DRAG_QUERY: {
            // Anything but an item maps to no element, so a dragged bag is refused and clears the
            // highlight.
            const uint32_t element =
                drag.value == MOUSE_OP_DRAG_ITEM
                    ? InvAccountCallsGet().itemElement(InvElementDragItem(drag.value, drag.data))
                    : INV_ELEMENT_NONE;
            uint32_t place = 0;
            // The mouse position plays no part: wherever on the page the item is, its own element
            // decides the slot.
            const int32_t accept = drag.value == MOUSE_OP_DRAG_ITEM && InvElementShown(element, &place)
                                       ? INV_ACCEPT_MOVE
                                       : INV_ACCEPT_NONE;
            // The toolkit's query is answered through this word, since InvElementBagProc itself
            // returns 0.
            if (drag.acceptWord) *drag.acceptWord = accept;
            // The old highlight has to go off before m_hovered is overwritten, or it would stay
            // lit. An element without a slot is harmless here, because SlotOf gives 0 and nothing
            // is sent.
            if (element != m_hovered) {
                Highlight(m_hovered, false);
                m_hovered = element;
                Highlight(element, true);
                FrameContentInvalidate(frameId);
            }
            return accept;
        }
        case FRAME_MSG_DROP: {
            // Why: the query accepts kind 5 only, so a drop of any other kind is a toolkit fault.
            if (drag.value != MOUSE_OP_DRAG_ITEM) ASSERT_TEXT("No valid case for switch variable 'msg.code'");
            const InvBagPut put = {InvElementDragItem(drag.value, drag.data),
                                   (drag.modifiers & INV_ELEMENT_SPLIT_MODIFIER) ? 1u : 0u};
            Put(put);
            // Put returns early for an item without a shown element, so the hovered element is
            // cleared here too.
            m_hovered = INV_ELEMENT_NONE;
            FrameContentInvalidate(frameId);
            return 0;
        }
        case FRAME_MSG_DRAG_HOVER:
            // Entering needs no work, as the next query sets the highlight.
            if (!drag.accept) {
                Highlight(m_hovered, false);
                m_hovered = INV_ELEMENT_NONE;
            }
            return 0;
        default:
            return 0;
        }
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case INV_ELEMENT_BAG_MSG_PUT:
            if (msg) Put(*(const InvBagPut*)msg);
            return true;
        case INV_ELEMENT_BAG_MSG_DRAG_SEAM:
            // Here result is an input: it points at the id of the drag message to play, as
            // InvElementBagDragMsg sends it.
            if (msg && result) *answer = Drag(*(const unsigned*)result, *(const FrameMsgDrag*)msg);
            return true;
        default:
            break;
        }
        // A broadcast without a record counts as handled, so the cases below may read msg; ids
        // below UI_MSG_BASE are left to others.
        if (!msg) return hdr->msgId >= UI_MSG_BASE;
        switch (hdr->msgId) {
        case UI_MSG_BAG_CHANGED:
            // Item 0 makes Reread tell every slot.
            if (((const ItemUiBagSlot*)msg)->bagSlot == m_bagSlot) Reread(0);
            return true;
        case UI_MSG_ITEM_ADDED:
        case UI_MSG_ITEM_REMOVED: {
            const ItemUiBagItem& record = *(const ItemUiBagItem*)msg;
            if (record.bagSlot != m_bagSlot) return true;
            // Why: the index is server data; one past the bag's entries is dropped instead of asserted.
            if (record.slot >= m_items.Count()) {
                LogMsg(LOG_ERROR, "InvElementBag: item %u at index %u of a bag of %u entries; dropped",
                       record.item, record.slot, m_items.Count());
                return true;
            }
            // The record's slot is the element number. The entry is updated even when that element
            // has no slot on the page; Send then does nothing.
            m_items[record.slot] = hdr->msgId == UI_MSG_ITEM_ADDED ? record.item : 0;
            Send(record.slot, m_items[record.slot]);
            return true;
        }
        case UI_MSG_ITEM_UPDATED:
            // Sends the slot the same item id again, which makes it read its quantity anew.
            Reread(*(const uint32_t*)msg);
            return true;
        default:
            return false;
        }
    }

private:
    // Element 5 at place 12 is the child with code 13; an element that is not shown gives 0, which
    // the senders below skip.
    uint32_t SlotOf(uint32_t element) const {
        uint32_t place = 0;
        return InvElementShown(element, &place) ? FrameGetChild(frameId, place + 1) : 0;
    }
    void Send(uint32_t element, uint32_t item) const {
        if (const uint32_t slot = SlotOf(element))
            FrameSendMsg(slot, INV_ELEMENT_SLOT_MSG_SET_ITEM, item, nullptr);
    }
    void Highlight(uint32_t element, bool on) const {
        if (const uint32_t slot = SlotOf(element))
            FrameSendMsg(slot, INV_ELEMENT_SLOT_MSG_HIGHLIGHT, on ? 1 : 0, nullptr);
    }

    // The common end of a drop, the put message and a slot notification. It asks for a move and
    // changes no item here; an item whose element is not shown is ignored without a message.
    void Put(const InvBagPut& put) {
        const uint32_t element = InvAccountCallsGet().itemElement(put.item);
        uint32_t place = 0;
        if (!put.item || !InvElementShown(element, &place)) return;
        Highlight(element, false);
        m_hovered = INV_ELEMENT_NONE;
        // The target index in the bag is the element. A split needs at least 2 pieces, so a split
        // drop of a single piece is sent as a whole move.
        const InvMoveRequest request = {put.item, m_bagSlot, element,
                                        put.split && InvCallsGet().itemQuantity(put.item) >= 2 ? 1u : 0u};
        FrameBroadcastMsg(UI_MSG_ITEM_MOVE_REQUEST, (uintptr_t)&request, nullptr);
    }

    // Reads the items again and tells the slots holding item (every slot for 0).
    void Reread(uint32_t item) {
        // The new contents are read beside the old ones, because the comparison needs both.
        TArray<uint32_t> items;
        InvCallsGet().bagItems((int32_t)m_bagSlot, &items);
        for (uint32_t e = 0; e < items.Count() && e < INV_ELEMENT_NONE; ++e) {
            // Matches a slot the item has left, which is then sent its new content; the test on
            // items[e] finds the slot it is in now.
            const bool held = e < m_items.Count() && m_items[e] == item;
            if (!item || held || items[e] == item) Send(e, items[e]);
        }
        // Replaced only after the loop, which still compares with the old entries.
        m_items.Clear();
        for (unsigned i = 0; i < items.Count(); ++i) m_items.Add(items[i]);
    }

    uint32_t m_bagSlot = INV_MATERIAL_BAG_SLOT;
    // Item ids by element number, 0 for an element without an item.
    TArray<uint32_t> m_items;
    unsigned m_slotCount = 0;
    // The element of the item being dragged over the page, or INV_ELEMENT_NONE; its slot is the
    // highlighted one.
    uint32_t m_hovered = INV_ELEMENT_NONE;
};

} // namespace

// Adding 2 before the division rounds the rows up: 7 slots give 9 / 3 = 3 rows and a height of 20
// * 3 + 4 = 64.
MathVec2 InvElementBagMeasure(unsigned slotCount) {
    return {INV_ELEMENT_PAGE_W,
            INV_ELEMENT_ROW * (float)((slotCount + 2) / INV_ELEMENT_COLUMNS) + INV_ELEMENT_EDGE};
}

// Each further row lowers y by 20. At height 64, index 4 is column 1, row 1: x = 4 + 70 = 74 and y
// = 64 - 16 - 4 - 20 = 24. Index 6 in the third row ends at y = 4, the edge, so the heights from
// InvElementBagMeasure fit exactly.
MathVec2 InvElementSlotPosition(unsigned index, float height) {
    return {INV_ELEMENT_EDGE + INV_ELEMENT_STEP_X * (float)(index % INV_ELEMENT_COLUMNS),
            height - INV_ELEMENT_SLOT_H - INV_ELEMENT_EDGE -
                INV_ELEMENT_ROW * (float)(index / INV_ELEMENT_COLUMNS)};
}

int32_t InvElementBagProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    const bool hover = hdr->msgId == FRAME_MSG_DRAG_HOVER;
    // Drag messages are taken over only once an instance exists. A hover message passes with msg 0
    // as well, because that is its value for leaving; the query and the drop need a record to
    // read.
    if (hdr->param && *hdr->param &&
        (hover || (msg && (hdr->msgId == FRAME_MSG_DRAG_QUERY || hdr->msgId == FRAME_MSG_DROP)))) {
        InvElementBag* page = UiCtlInstance<InvElementBag>::Get(hdr);
        if (hover) {
            // The hover message's value is 1 entering and 0 leaving.
            const FrameMsgDrag enterLeave = {0, 0, 0, nullptr, msg ? 1 : 0, nullptr, 0, 0};
            page->Drag(hdr->msgId, enterLeave);
        } else {
            page->Drag(hdr->msgId, *(const FrameMsgDrag*)msg);
        }
        return 0;
    }
    return UiCtlInstance<InvElementBag>::Proc(hdr, msg, result);
}

int32_t InvElementSlotProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The slot is the source of the drag, so it gets the move and end messages; the page, as the
    // target, gets the query, drop and hover.
    if (hdr->param && *hdr->param && msg &&
        (hdr->msgId == FRAME_MSG_DRAG_MOVE || hdr->msgId == FRAME_MSG_DRAG_END)) {
        InvElementSlot* slot = UiCtlInstance<InvElementSlot>::Get(hdr);
        if (hdr->msgId == FRAME_MSG_DRAG_MOVE)
            slot->DragMove(*(const FrameMsgDrag*)msg);
        else
            slot->DragEnd();
        return 0;
    }
    return UiCtlInstance<InvElementSlot>::Proc(hdr, msg, result);
}

int32_t InvElementBagDragMsg(uint32_t page, unsigned frameMsg, uint32_t kind, const void* data,
                             int32_t accept, uint32_t modifiers) {
    int32_t word = 0;
    FrameMsgDrag drag = {0, 0, kind, data, accept, &word, modifiers, 0};
    // Sends the drag record as msg and the id of the message to play through the result pointer,
    // which the page's seam case reads.
    const int32_t answer = FrameSendMsg(page, INV_ELEMENT_BAG_MSG_DRAG_SEAM, (uintptr_t)&drag, &frameMsg);
    // A query's verdict comes back in word, which Drag fills through acceptWord; other messages
    // give the page's answer.
    return frameMsg == FRAME_MSG_DRAG_QUERY ? word : answer;
}

// At 0 no icon lists are held, since the last slot to go releases them.
unsigned InvElementSlotLiveCount() {
    return s_elementSlotsLive;
}
