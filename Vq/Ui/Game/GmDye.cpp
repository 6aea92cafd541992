// GmDye.cpp: the dye window: its dye slots (drag in, drag out, colour-name tooltip), the preview that dresses
// the controlled character with the target item in the mixed colour, the mix with its warning rules, and the
// dye request.
#include "Vq/Ui/Game/GmDye.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImage.h"
#include "Vq/Ui/Game/GmAgentDoll.h"
#include "Vq/Ui/Game/GmDoll.h"
#include "Vq/Ui/Game/GmDyeLocal.h"
#include "Vq/Ui/Game/GmViewNotify.h"
#include "Vq/Ui/UiCtlHandler.h"

namespace {

// Keeps a dialog in which up to four dyes and one target item are combined into a packed colour
// word, one colour index per nibble. Slots and preview each hold their own item and report changes
// by notification; the window mirrors them in m_dyes and m_target. Its Refresh then derives the
// mix and the warning, sends the mix to the preview and enables or disables the apply button. The
// preview redresses the doll whenever its mix or target changes. Item data, the player's state and
// the dye request go through the GmDyeCalls table.
constexpr unsigned GM_DYE_COLORS = 14;      // colour indices below this (ITEM_COLORS)
constexpr unsigned GM_DYE_EQUIP_SLOTS = 9;  // equipment slots 0..8; 9 none
// Four colours are four nibbles, the 16 bits that GmDyeMix keeps with its 0xFFFF mask.
constexpr unsigned GM_DYE_MIX_MAX = 4;      // colours a mix keeps (ITEM_DYE_MIX_MAX)
constexpr uint32_t GM_DYE_DRAG_KIND = 2;    // MOUSE_OP_DRAG_DYE_COLOR
constexpr uint32_t GM_DYE_DRAG_ITEM = 5;    // MOUSE_OP_DRAG_ITEM
constexpr int32_t GM_DYE_ACCEPT = 3;
constexpr uint32_t GM_DYE_BUTTON_STYLE = 0x40000, GM_DYE_PREVIEW_STYLE = 0x1040;
constexpr uint32_t GM_DYE_WARNING_COLOUR = 0xFFFC423B;
constexpr uint32_t GM_DYE_SLOT_MOUSE = 0x19, GM_DYE_PREVIEW_MOUSE = 0x9;
constexpr uint32_t GM_DYE_SLOT_FLAGS = GM_CTL_ITEM_FLAG_KEEP_TOOLTIP;
constexpr uint32_t GM_DYE_DRAG_FLAGS = 10;
constexpr MathVec2 GM_DYE_SIZE = {400, 600}, GM_DYE_DRAG_SIZE = {52, 64}, GM_DYE_DRAG_GRAB = {26, 32};
constexpr uint32_t GM_DYE_TIP_ANCHOR = 12, GM_DYE_TIP_ALIGN = 3;
constexpr MathVec2 GM_DYE_TIP_OFFSET = {-20, -20};
constexpr uint32_t GM_DYE_SLOT_7_SHOWN = 0x20, GM_DYE_SLOT_8_SHOWN = 0x80;

enum : uint32_t {
    GM_DYE_TEXT_EMPTY = 1,
    GM_DYE_TEXT_LIST_JOIN = 9,
    GM_DYE_TEXT_APPLY = 56283,
};

const wchar* const s_dyeSlotNames[GM_DYE_SLOTS] = {u"Dye1", u"Dye2", u"Dye3", u"Dye4"};
// The doll's view preset of the target's equipment slot.
constexpr uint32_t s_dyeSlotViews[GM_DYE_EQUIP_SLOTS] = {7, 8, 9, 10, 11, 12, 13, 9, 11};

// The colour indices of a colour content, lowest nibble first; a nibble past the colour table (server data)
// is logged and left out. Returns the count (at most 8).
unsigned GmDyeColors(uint32_t content, uint32_t colors[8]) {
    unsigned count = 0;
    // A zero nibble is skipped and does not end the list: 0x305 yields 5, then 3. A 32-bit word
    // has eight nibbles, so the array can't overflow.
    for (; content; content >>= 4) {
        const uint32_t color = content & 15;
        if (!color) continue;
        if (color >= GM_DYE_COLORS) {
            LogMsg(LOG_ERROR, "GmDyeColors: colour %u is past the colour table; left out of the mix", color);
            continue;
        }
        colors[count++] = color;
    }
    return count;
}

// A drag without data reads as item 0, which both GmDyeIsDropableDye and GmDyeCanDyeItem refuse.
uint32_t GmDyeDragItem(const FrameMsgDrag& drag) {
    const GmDragSource* source = (const GmDragSource*)drag.data;
    return source ? source->value : 0;
}

// The colour content of a dye item, 0 when the item is no dye or unknown.
uint32_t GmDyeContent(uint32_t item) {
    const GmDyeCalls& calls = GmDyeCallsGet();
    uint32_t type = 0, flags = 0, dyeWord = 0;
    // The type is checked before the components are read, so other items that have components
    // don't count as dyes.
    if (!item || !calls.itemInfo(item, &type, &flags, &dyeWord) || type != GM_DYE_ITEM_TYPE) return 0;
    uint32_t content = 0;
    calls.itemComponents(item, &content);
    return content;
}

// Takes a dye dragged as an inventory item or out of a dye slot. The item is looked up afresh on
// each call, so the answer holds only for that moment.
bool GmDyeIsDropableDye(uint32_t kind, uint32_t item) {
    if (kind != GM_DYE_DRAG_ITEM && kind != GM_DYE_DRAG_KIND) return false;
    const GmDyeCalls& calls = GmDyeCallsGet();
    uint32_t type = 0, flags = 0, dyeWord = 0;
    if (!item || !calls.itemInfo(item, &type, &flags, &dyeWord) || type != GM_DYE_ITEM_TYPE) return false;
    uint32_t content = 0;
    return calls.itemComponents(item, &content) != 0;
}

// ---- Dye slot

class GmDyeSlot : public UiCtlHandler {
public:
    // The record points at the creation word, which here is the item id itself. The image class
    // has to be added before Refresh, which sends that class its item and flags.
    void OnCreate(uintptr_t record) override {
        const uint32_t dye = (uint32_t)*(const uintptr_t*)record;
        FrameSetMouseMask(frameId, GM_DYE_SLOT_MOUSE, 0);
        FrameSubscribeMsg(frameId, ITEM_UI_ITEM_TAKEN);
        FrameAddClass(frameId, GmCtlItemImageProc, 0);
        // Why: the record comes from the inventory window, whose item may have gone or be no dye meanwhile.
        m_dye = GmDyeIsDropableDye(GM_DYE_DRAG_KIND, dye) ? dye : 0;
        Refresh();
    }

    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        if (mouse.button != 0 || !m_dye) return;
        // The id is copied first because SetDye(0) below clears m_dye while the drag still needs
        // it.
        const uint32_t dye = m_dye;
        const GmCtlItemImageCreate image = {GM_DYE_DRAG_FLAGS, 0, dye, 0};
        FrameCreateDragFrame(0, GmCtlItemImageProc, (uintptr_t)&image, GM_DYE_DRAG_SIZE, GM_DYE_DRAG_GRAB);
        const GmDragSource source = {GM_DYE_DRAG_KIND, dye, 0};
        FrameDragBegin(frameId, 0, 0, GM_DYE_DRAG_KIND, &source, sizeof(source));
        // The slot gives up its dye as soon as the drag begins. A drop on a slot puts it in there,
        // this one included; if no slot takes it, nothing here restores it.
        SetDye(0);
        FrameNotify(frameId, GM_DYE_NOTIFY_SLOT, 0, 0);
    }

    // The drop-target flag is set by an acceptable query and cleared by a hover message without
    // data or by the drop.
    void Drag(unsigned msgId, uintptr_t msg) {
        switch (msgId) {
        case FRAME_MSG_DRAG_END: FrameDestroyDragFrame(); return;
        case FRAME_MSG_DRAG_HOVER:
            if (!msg) SetFlags(m_flags & ~GM_CTL_ITEM_FLAG_DROP_TARGET);
            return;
        case FRAME_MSG_DRAG_QUERY: {
            if (!msg) return;
            const FrameMsgDrag& drag = *(const FrameMsgDrag*)msg;
            // An unsuitable item leaves the accept word untouched and the slot unmarked.
            if (!GmDyeIsDropableDye(drag.value, GmDyeDragItem(drag))) return;
            if (drag.acceptWord) *drag.acceptWord = GM_DYE_ACCEPT;
            SetFlags(m_flags | GM_CTL_ITEM_FLAG_DROP_TARGET);
            return;
        }
        case FRAME_MSG_DROP: {
            if (!msg) return;
            const FrameMsgDrag& drag = *(const FrameMsgDrag*)msg;
            const uint32_t item = GmDyeDragItem(drag);
            // The flag is cleared directly, without SetFlags, because both ways out of this case
            // run Refresh, which sends the flags anyway.
            m_flags &= ~GM_CTL_ITEM_FLAG_DROP_TARGET;
            // Why: a drop is judged again; the item may have gone since the query.
            if (!GmDyeIsDropableDye(drag.value, item)) {
                Refresh();
                return;
            }
            SetDye(item);
            FrameNotify(frameId, GM_DYE_NOTIFY_SLOT, item, 0);
            return;
        }
        default: return;
        }
    }

    // Returns true for a message dealt with here and false to leave it to others; the number for
    // the sender goes into answer.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        // No notification goes out: the window sends this from SetSlot after clearing its own
        // entry for the slot.
        case GM_DYE_SLOT_MSG_EMPTY: SetDye(0); return true;
        case GM_DYE_SLOT_MSG_GET_DYE:
            if (result) *(uint32_t*)result = m_dye;
            *answer = (int32_t)m_dye;
            return true;
        case ITEM_UI_ITEM_TAKEN: {
            const ItemUiBagItem* taken = (const ItemUiBagItem*)msg;
            // Every slot subscribes to this message, so when a stack shared by several slots is
            // taken, each of them empties itself and notifies the window.
            if (!taken || !m_dye || taken->item != m_dye) return true;
            SetDye(0);
            FrameNotify(frameId, GM_DYE_NOTIFY_SLOT, 0, 0);
            return true;
        }
        default: return false;
        }
    }

private:
    void SetDye(uint32_t dye) {
        m_dye = dye;
        Refresh();
    }
    // An unchanged word sends nothing, so repeated drag queries over the slot cause no further
    // messages.
    void SetFlags(uint32_t flags) {
        if (flags == m_flags) return;
        m_flags = flags;
        FrameSendMsg(frameId, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, m_flags, nullptr);
    }
    // Sends item, flags and tooltip together. It must follow every direct change of m_dye or
    // m_flags, or the image keeps the old state.
    void Refresh() {
        const GmCtlItemImageItem item = {0, m_dye, 0};
        FrameSendMsg(frameId, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)&item, nullptr);
        FrameSendMsg(frameId, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, m_flags, nullptr);
        Tooltip();
    }
    // Names are listed lowest nibble first: content 0x53 gives the name of colour 3, the joining
    // text, then the name of colour 5.
    void Tooltip() {
        uint32_t colors[8];
        const unsigned count = m_dye ? GmDyeColors(GmDyeContent(m_dye), colors) : 0;
        // Covers an empty slot as well as a dye without a usable colour; the colors array is unset
        // in both cases.
        if (!count) {
            FrameClearTooltip(frameId);
            return;
        }
        const GmDyeCalls& calls = GmDyeCallsGet();
        TArray<wchar> text;
        for (unsigned i = 0; i < count; ++i) {
            if (i) TextAppendFormatList(&text, GM_DYE_TEXT_LIST_JOIN, nullptr);
            TextAppendFormatList(&text, calls.colorNameText(colors[i]), nullptr);
        }
        // The length is in bytes, hence the factor of sizeof(wchar).
        FrameSetTooltip(frameId, 0, UiTipTextProc, (uintptr_t)text.Ptr(), text.Count() * (unsigned)sizeof(wchar));
        FrameSetTooltipPlacement(frameId, GM_DYE_TIP_ANCHOR, GM_DYE_TIP_ALIGN, GM_DYE_TIP_OFFSET);
    }

    uint32_t m_flags = GM_DYE_SLOT_FLAGS;
    uint32_t m_dye = 0;
};

// ---- Preview

class GmDyePreview : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const uint32_t appearance = GmDyeCallsGet().controlledAppearance();
        ToDoll(DOLL_MSG_SHOW, nullptr);
        ToDoll(DOLL_MSG_APPEARANCE, &appearance);
        FrameShow(Doll(), 1);
        Dress();
        FrameSetMouseMask(frameId, GM_DYE_PREVIEW_MOUSE, 0);
        FrameSubscribeMsg(frameId, ITEM_UI_ITEM_TAKEN);
    }

    // Unlike the slots, this takes the inventory drag kind alone, so a dye pulled out of a slot
    // can't become the target. Query and drop pass the same test, which covers an item that has
    // gone in between.
    void Drag(unsigned msgId, uintptr_t msg) {
        if (!msg || (msgId != FRAME_MSG_DRAG_QUERY && msgId != FRAME_MSG_DROP)) return;
        const FrameMsgDrag& drag = *(const FrameMsgDrag*)msg;
        const uint32_t item = GmDyeDragItem(drag);
        if (drag.value != GM_DYE_DRAG_ITEM || !GmDyeCanDyeItem(item)) return;
        if (msgId == FRAME_MSG_DRAG_QUERY) {
            if (drag.acceptWord) *drag.acceptWord = GM_DYE_ACCEPT;
            return;
        }
        // The window doesn't know of this change yet, so it is notified and can recompute its
        // warning.
        SetTarget(item, true);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case GM_DYE_PREVIEW_MSG_MIX:
            // The message word is the mix itself, not a pointer to it.
            m_mix = (uint32_t)msg;
            Dress();
            return true;
        // An item that can't be dyed becomes target 0. No notification is sent, because the
        // window, which sends this, applies the same test to its own copy.
        case GM_DYE_PREVIEW_MSG_TARGET: SetTarget(GmDyeCanDyeItem((uint32_t)msg) ? (uint32_t)msg : 0, false); return true;
        case ITEM_UI_ITEM_TAKEN: {
            const ItemUiBagItem* taken = (const ItemUiBagItem*)msg;
            if (taken && m_target && taken->item == m_target) SetTarget(0, true);
            return true;
        }
        // Why: the agent doll below asserts on the doll control's own message range; these go to the doll.
        default: return false;
        }
    }

private:
    uint32_t Doll() const { return FrameGetChild(frameId, AGENT_DOLL_CHILD_DOLL); }
    void ToDoll(unsigned msgId, const void* arg) const {
        if (const uint32_t doll = Doll()) FrameSendMsg(doll, msgId, (uintptr_t)arg, nullptr);
    }

    // The figure is redressed before the notification. The window answers that with a Refresh,
    // which sends the mix back and dresses the figure again.
    void SetTarget(uint32_t item, bool notify) {
        m_target = item;
        Dress();
        if (notify) FrameNotify(frameId, GM_DYE_NOTIFY_TARGET, item, 0);
    }

    // Rebuilds the outfit from current equipment on each call and keeps no record of what was sent
    // before. The target takes the place of the item worn in its slot.
    void Dress() const {
        const GmDyeCalls& calls = GmDyeCallsGet();
        uint32_t targetSlot = GM_DYE_EQUIP_SLOTS;
        uint32_t type = 0, flags = 0, dyeWord = 0;
        if (m_target && calls.itemInfo(m_target, &type, &flags, &dyeWord)) targetSlot = calls.typeEquipSlot(type);
        // Clamping makes every out-of-range slot read as 9, none, and keeps s_dyeSlotViews from
        // being read past its end.
        if (targetSlot > GM_DYE_EQUIP_SLOTS) targetSlot = GM_DYE_EQUIP_SLOTS;
        const uint32_t display = calls.displayFlags();
        for (uint32_t slot = 0; slot < GM_DYE_EQUIP_SLOTS; ++slot) {
            if (slot == targetSlot) continue;
            // Slots 7 and 8 are sent only while their display bit is set: with display 0x20, slot
            // 7 is sent and slot 8 is skipped. The target is sent below regardless of these bits.
            if (slot == 7 && !(display & GM_DYE_SLOT_7_SHOWN)) continue;
            if (slot == 8 && !(display & GM_DYE_SLOT_8_SHOWN)) continue;
            const GmDollSlot record = {calls.equipped(slot), slot, 0};
            ToDoll(DOLL_MSG_SLOT, &record);
        }
        // Why: an item without an equipment slot may be dyed (the drop lets it in) but has no place on the
        // figure and no view to turn to; it is shown by the tint alone.
        if (m_target && targetSlot < GM_DYE_EQUIP_SLOTS) {
            const GmDollSlot record = {m_target, targetSlot, m_mix};
            ToDoll(DOLL_MSG_SLOT, &record);
            // The same view number goes into both records. A target in slot 3 uses view 10; slots
            // 7 and 8 share views 9 and 11 with slots 2 and 4.
            const GmDollMouse mouse = {1, 1, s_dyeSlotViews[targetSlot]};
            ToDoll(DOLL_MSG_MOUSE, &mouse);
            const GmDollView view = {s_dyeSlotViews[targetSlot], 0};
            ToDoll(DOLL_MSG_VIEW, &view);
        }
        // The tint has alpha in its top byte and is split by shifts into separate bytes:
        // 0xFF102030 becomes 0x10, 0x20, 0x30, 0xFF.
        const uint32_t tint = GmDyeTint(m_mix, calls.colorRgb);
        const GmDollBackgroundColour colour = {
            {(uint8_t)(tint >> 16), (uint8_t)(tint >> 8), (uint8_t)tint, (uint8_t)(tint >> 24)}, 0};
        ToDoll(DOLL_MSG_BACKGROUND, &colour);
    }

    uint32_t m_mix = 0;
    uint32_t m_target = 0;
};

// ---- Window

class GmDye : public UiCtlHandler {
public:
    // The record holds a pointer to the creation values, and null stands for no dye and no target.
    // The children are made first, because the messages and the Refresh at the end look them up.
    // Only the first slot receives the given dye.
    void OnCreate(uintptr_t record) override {
        const GmDyeCreate* create = (const GmDyeCreate*)*(const uintptr_t*)record;
        const GmDyeCreate values = create ? *create : GmDyeCreate{0, 0};
        Button(GM_DYE_CHILD_APPLY, GM_DYE_TEXT_APPLY, u"Apply");
        Button(GM_DYE_CHILD_CANCEL, TEXT_ID_CANCEL, u"Cancel");
        for (uint32_t i = 0; i < GM_DYE_SLOTS; ++i)
            FrameCreate(frameId, 0, GM_DYE_CHILD_SLOT_FIRST + i, GmDyeSlotProc, i ? 0 : values.dye, s_dyeSlotNames[i]);
        const uint32_t preview =
            FrameCreate(frameId, GM_DYE_PREVIEW_STYLE, GM_DYE_CHILD_PREVIEW, GmAgentDollProc, 0, u"Preview");
        FrameAddClass(preview, GmDyePreviewProc, 0);
        // Why on top rather than beneath the doll: as the base class the border lets the mouse through, which
        // would leave the preview unable to take drops; it draws over the figure either way.
        FrameAddClass(preview, UiFrameBorderProc, 0);
        const uint32_t warning =
            FrameCreate(frameId, 0, GM_DYE_CHILD_WARNING, CtlTextProc, (uintptr_t) nullptr, u"MixWarning");
        const uint32_t colour = GM_DYE_WARNING_COLOUR;
        FrameSendMsg(warning, CTLTEXT_MSG_SET_COLOR, (uintptr_t)&colour, nullptr);
        FrameApplyForm(frameId, u"GmView-Dye");
        // Why here: the game view applies a stored placement after the window is made, which wins.
        FrameSetSize(frameId, GM_DYE_SIZE);
        // Read back from the slot, which has turned an unsuitable dye into 0, so that window and
        // slot agree. The entry is written directly because SetSlot would run Refresh before the
        // target is known.
        m_dyes[0] = SlotDye(0);
        FrameSendMsg(preview, GM_DYE_PREVIEW_MSG_TARGET, values.target, nullptr);
        // The preview doesn't notify for this message, so the window judges the target itself with
        // the same function.
        m_target = GmDyeCanDyeItem(values.target) ? values.target : 0;
        Refresh();
    }

    // Why: the game view gives a dialog without a stored placement its automatic size: the window's own
    // size, less the insets the toolkit adds to what a frame measures.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& m = *(const FrameMsgMeasure*)record;
        if (!m.result) return;
        // With insets of 8 on each side, for example, the answer is 384 by 584, and adding the
        // insets gives 400 by 600 again.
        MathRect insets = {};
        FrameGetInsets(&insets, frameId);
        *m.result = {GM_DYE_SIZE.x - insets.x0 - insets.x1, GM_DYE_SIZE.y - insets.y0 - insets.y1};
    }

    // Slots and preview report state, buttons report clicks. A slot's notification is consumed
    // here whatever its id, so it never reaches the button tests.
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.childCode >= GM_DYE_CHILD_SLOT_FIRST && n.childCode < GM_DYE_CHILD_SLOT_FIRST + GM_DYE_SLOTS) {
            if (n.notifyId == GM_DYE_NOTIFY_SLOT) SetSlot(n.childCode - GM_DYE_CHILD_SLOT_FIRST, (uint32_t)n.wparam);
            return;
        }
        if (n.childCode == GM_DYE_CHILD_PREVIEW && n.notifyId == GM_DYE_NOTIFY_TARGET) {
            // Taken as it is, since the preview notifies only after GmDyeCanDyeItem has passed or
            // with 0 for a target that was taken.
            m_target = (uint32_t)n.wparam;
            Refresh();
            return;
        }
        if (n.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
        if (n.childCode == GM_DYE_CHILD_APPLY) Apply();
        else if (n.childCode == GM_DYE_CHILD_CANCEL) FrameDestroy(frameId);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void* result, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != GM_DYE_MSG_GET_STATE) return false;
        if (GmDyeState* state = (GmDyeState*)result) {
            for (unsigned i = 0; i < GM_DYE_SLOTS; ++i) state->dyes[i] = m_dyes[i];
            state->target = m_target;
            state->mix = m_mix;
            state->warningText = m_warning;
            // The same condition as in Refresh; the two must change together.
            state->applyEnabled = m_warning == 0 && m_target;
        }
        return true;
    }

private:
    void Button(uint32_t code, uint32_t textId, const wchar* name) {
        const CtlBtnCreateParam caption = {TextGet(textId)};
        FrameCreate(frameId, GM_DYE_BUTTON_STYLE, code, UiCtlBtnProc, (uintptr_t)&caption, name);
    }
    // A missing slot frame reads as 0, the same as an empty slot.
    uint32_t SlotDye(unsigned slot) const {
        uint32_t dye = 0;
        if (const uint32_t frame = FrameGetChild(frameId, GM_DYE_CHILD_SLOT_FIRST + slot))
            FrameSendMsg(frame, GM_DYE_SLOT_MSG_GET_DYE, 0, &dye);
        return dye;
    }

    void SetSlot(unsigned slot, uint32_t dye) {
        if (slot >= GM_DYE_SLOTS) ASSERT_TEXT("slot < arrsize(m_dyeId)");
        // An unchanged slot needs no recount, and past this line the slot itself can't be among
        // the holders counted below.
        if (dye == m_dyes[slot]) return;
        if (dye) {
            // A stack of n dyes fills at most n slots: the slots holding it already, counted in order, give
            // way from the nth on.
            const uint32_t quantity = GmDyeCallsGet().itemQuantity(dye);
            // With a stack of 2 in slots 0 and 1 and a drop on slot 2, slot 0 counts as 1 and
            // stays, slot 1 counts as 2 and is emptied, and slot 2 then takes the dye. With a
            // single dye the drop amounts to a move.
            uint32_t number = 0;
            for (unsigned i = 0; i < GM_DYE_SLOTS; ++i) {
                if (m_dyes[i] != dye) continue;
                if (++number < quantity) continue;
                m_dyes[i] = 0;
                if (const uint32_t frame = FrameGetChild(frameId, GM_DYE_CHILD_SLOT_FIRST + i))
                    FrameSendMsg(frame, GM_DYE_SLOT_MSG_EMPTY, 0, nullptr);
            }
        }
        m_dyes[slot] = dye;
        Refresh();
    }

    // Derives everything shown from m_dyes and m_target, so it must run after either changes. The
    // mix is computed before the warning, which reads it.
    void Refresh() {
        uint32_t contents[GM_DYE_SLOTS];
        unsigned count = 0;
        bool plain = false, premixed = false;
        for (unsigned i = 0; i < GM_DYE_SLOTS; ++i) {
            // Dyes without content are left out of the mix and of the plain or premixed count.
            const uint32_t content = m_dyes[i] ? GmDyeContent(m_dyes[i]) : 0;
            if (!content) continue;
            contents[count++] = content;
            // Below 16 the content is a single nibble, one colour: 0x5 is plain, 0x35 is premixed.
            if (content < 16) plain = true;
            else premixed = true;
        }
        m_mix = GmDyeMix(contents, count);
        if (const uint32_t preview = FrameGetChild(frameId, GM_DYE_CHILD_PREVIEW))
            FrameSendMsg(preview, GM_DYE_PREVIEW_MSG_MIX, m_mix, nullptr);
        m_warning = Warning(plain && premixed);
        if (const uint32_t warning = FrameGetChild(frameId, GM_DYE_CHILD_WARNING))
            FrameSendMsg(warning, CTLTEXT_MSG_SET_TEXT, (uintptr_t)TextGet(m_warning ? m_warning : GM_DYE_TEXT_EMPTY),
                         nullptr);
        if (const uint32_t apply = FrameGetChild(frameId, GM_DYE_CHILD_APPLY))
            FrameEnable(apply, m_warning == 0 && m_target ? 1 : 0);
    }

    // The tests run in order of priority and the first that applies is returned; 0 means the mix
    // may be applied. Target and mix come first because the later tests need both.
    uint32_t Warning(bool mixedKinds) const {
        if (!m_target) return GM_DYE_TEXT_NO_TARGET;
        if (!m_mix) return GM_DYE_TEXT_NO_COLOR;
        if (mixedKinds) return GM_DYE_TEXT_MIXED_KINDS;
        uint32_t colors[8];
        const unsigned count = GmDyeColors(m_mix, colors);
        // At least two colours are needed, so a single plain dye passes: 0x5 is accepted, 0x55 is
        // refused, 0x35 is accepted.
        bool same = count >= 2;
        for (unsigned i = 1; same && i < count; ++i) same = colors[i] == colors[0];
        if (same) return GM_DYE_TEXT_ONE_COLOR;
        uint32_t type = 0, flags = 0, dyeWord = 0;
        // Signatures ignore order, so an item dyed 0x35 is refused the mix 0x53 as well.
        if (GmDyeCallsGet().itemInfo(m_target, &type, &flags, &dyeWord) && (flags & GM_DYE_ITEM_FLAG_DYED) &&
            GmDyeSignature(dyeWord) == GmDyeSignature(m_mix))
            return GM_DYE_TEXT_SAME_COLORS;
        return 0;
    }

    // Reached from the apply button, which Refresh enables only with a target and no warning.
    void Apply() {
        if (!m_target) ASSERT_TEXT("m_itemId");
        uint32_t dyes[GM_DYE_SLOTS];
        // Closes the gaps between slots: item ids 40, 0, 41, 0 are sent as 40, 41 with count 2. A
        // dye lying in two slots is listed twice.
        unsigned count = 0;
        for (uint32_t dye : m_dyes)
            if (dye) dyes[count++] = dye;
        const GmDyeCalls& calls = GmDyeCallsGet();
        // Why: the item module logs an item that left meanwhile and sends nothing; the window then stays.
        if (!count || !calls.applyDye(m_target, count, dyes)) {
            LogMsg(LOG_ERROR, "GmDye: the dye request for item %u was not sent; the window stays open", m_target);
            return;
        }
        calls.playSound(GM_DYE_SOUND_APPLY);
        // Comes last, so no member is used once the window has been told to go.
        FrameDestroy(frameId);
    }

    // m_mix and m_warning are results of Refresh; m_dyes mirrors the slots and m_target the
    // preview.
    uint32_t m_mix = 0;
    uint32_t m_dyes[GM_DYE_SLOTS] = {};
    uint32_t m_target = 0;
    uint32_t m_warning = 0;
};

} // namespace

// Each colour is shifted in at the bottom, so the latest ends up lowest: contents 0x5 and 0x3 give
// 0x53. The mask pushes out the earliest beyond four: 0x4321 gives 0x1234, and a following 0x5
// makes it 0x2345.
uint32_t GmDyeMix(const uint32_t* contents, unsigned count) {
    uint32_t mix = 0;
    for (unsigned i = 0; i < count; ++i) {
        uint32_t colors[8];
        const unsigned n = GmDyeColors(contents[i], colors);
        for (unsigned k = 0; k < n; ++k) mix = ((mix << 4) | colors[k]) & 0xFFFF;
    }
    return mix;
}

// Counts each colour in two bits at position 2 * color, which makes the result independent of
// order. For 0x553, colour 3 occurs once (0x40) and colour 5 twice (0x800), giving 0x840. The
// largest shift is 30, so every nibble value fits, and each counter runs modulo 4.
uint32_t GmDyeSignature(uint32_t mix) {
    uint32_t signature = 0;
    for (; mix; mix >>= 4) {
        const uint32_t color = mix & 15;
        if (!color) continue;
        const uint32_t shift = 2 * color;
        const uint32_t counter = ((signature >> shift) + 1) & 3;
        signature = (signature & ~(3u << shift)) | counter << shift;
    }
    return signature;
}

// Averages each channel over the colours by way of its complement: 200 and 100 give 55 + 155 =
// 210, halved to 105, and 255 - 105 = 150. The integer division truncates the complement, so
// fractions round the channel up: 255 and 254 give 255. A colour that occurs twice weighs twice.
uint32_t GmDyeTint(uint32_t mix, uint32_t (*colorRgb)(uint32_t color)) {
    uint32_t colors[8];
    const unsigned count = GmDyeColors(mix & 0xFFFF, colors);
    // Leaving here also keeps the division below from dividing by zero.
    if (!count) return GM_DYE_TINT_NONE;
    if (count > GM_DYE_MIX_MAX) ASSERT_TEXT("rgbCount < arrsize(rgbColor)");
    uint32_t tint = 0xFF000000;
    for (unsigned shift = 0; shift < 24; shift += 8) {
        uint32_t sum = 0;
        for (unsigned i = 0; i < count; ++i) sum += 255 - ((colorRgb(colors[i]) >> shift) & 0xFF);
        tint |= (255 - sum / count) << shift;
    }
    return tint;
}

// Answers 1 for an item that is known, not barred from dyeing, no dye itself and held by the
// controlled agent, else 0. Window and preview both rely on it, so a new rule belongs here.
uint32_t GmDyeCanDyeItem(uint32_t item) {
    if (!item) return 0;
    const GmDyeCalls& calls = GmDyeCallsGet();
    uint32_t type = 0, flags = 0, dyeWord = 0;
    if (!calls.itemInfo(item, &type, &flags, &dyeWord)) return 0;
    if ((flags & GM_DYE_ITEM_FLAG_NO_DYE) || type == GM_DYE_ITEM_TYPE) return 0;
    const uint32_t agent = calls.itemInventoryAgent(item);
    // Agent 0 is refused first; otherwise an item without a holder would match when no agent is
    // controlled.
    return agent && agent == calls.controlledAgent() ? 1 : 0;
}

int32_t GmDyeProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmDye>::Proc(hdr, msg, result);
}

// Drag messages go to the slot first and then still pass through Proc like the rest. The test of
// hdr->param keeps Get from running on a frame whose param is empty.
int32_t GmDyeSlotProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    const uint32_t id = hdr->msgId;
    if ((id == FRAME_MSG_DRAG_QUERY || id == FRAME_MSG_DROP || id == FRAME_MSG_DRAG_HOVER ||
         id == FRAME_MSG_DRAG_END) &&
        hdr->param && *hdr->param)
        UiCtlInstance<GmDyeSlot>::Get(hdr)->Drag(id, msg);
    return UiCtlInstance<GmDyeSlot>::Proc(hdr, msg, result);
}

// Query and drop end here even if Drag refuses the item; other drag messages go on to Proc.
int32_t GmDyePreviewProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    const uint32_t id = hdr->msgId;
    if ((id == FRAME_MSG_DRAG_QUERY || id == FRAME_MSG_DROP) && hdr->param && *hdr->param) {
        UiCtlInstance<GmDyePreview>::Get(hdr)->Drag(id, msg);
        // Why: the agent doll below takes item drops for equipping; a drop here is the preview's own.
        return 0;
    }
    return UiCtlInstance<GmDyePreview>::Proc(hdr, msg, result);
}
