// VnItem.cpp: the vendor item element: its children, its item and context, its texts and picture flags, and
// its clicks, hover and tooltip placement.
#include "Vq/Ui/Game/Vendor/VnItem.h"

#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImage.h"
#include "Vq/Ui/Game/Controls/GmCtlSelection.h"
#include "Vq/Ui/Game/GmTipItem.h"
#include "Vq/Ui/Game/Vendor/VnLocal.h"
#include "Vq/UiMsg/UiMsg.h"

namespace {

// Keeps one item's picture, name, description and tooltip in step with a stored item id and
// context value. Creation builds the child frames first and then sets the record's item through
// SetItem, the path a later set message also takes. That path ends in the virtual Refresh, which
// fetches the texts through the VnCalls table and hands them to the children. Two item broadcasts
// repeat part or all of that refresh when they carry the stored id. The frame's detail style
// decides between a description child and a tooltip with hover highlight.
constexpr uint32_t VN_ITEM_CHILD_STYLE = 0x300, VN_ITEM_DESC_STYLE = 0x20000, VN_ITEM_DESC_PAGE_STYLE = 0x40000;
constexpr uint32_t VN_ITEM_NAME_TEXT_FLAGS = 16;
constexpr int32_t VN_ITEM_DETAIL_TEXT_STYLE = 7;
constexpr uint32_t VN_ITEM_GAMEPAD_FLAGS = 0x30;
constexpr uint32_t VN_ITEM_TIP_SHOW_ALL = 255;
constexpr uint32_t VN_ITEM_TEXT_NO_DESCRIPTION = 1;
constexpr uint32_t VN_ITEM_TIP_ANCHOR_RIGHT = 3, VN_ITEM_TIP_ALIGN_RIGHT = 12, VN_ITEM_TIP_ANCHOR_LEFT = 5,
                   VN_ITEM_TIP_ALIGN_LEFT = 10;

// Refresh starts its text pointers at null, so a name that was not filled in is shown as an empty
// string.
const wchar* VnItemText(const wchar* text) {
    return text ? text : u"";
}

} // namespace

bool VnItem::Detail() const {
    return FrameTestStyles(frameId, VN_ITEM_STYLE_DETAIL) != 0;
}

// Refresh passes in a copy of the plain flags. Leaving it unchanged, as here, also spares the
// detail style a second text query.
void VnItem::GetTextFlags(uint32_t* flags) {
    if (!flags) ASSERT_TEXT("flags");
}

void VnItem::OnCreate(uintptr_t record) {
    // The creation record holds a pointer to the VnItemCreate, hence the double dereference.
    // Either level may be null, which gives an element without an item.
    CreateChildren(record ? (const VnItemCreate*)*(const uintptr_t*)record : nullptr);
}

void VnItem::CreateChildren(const VnItemCreate* create) {
    FrameSubscribeMsg(frameId, UI_MSG_ITEM_ICON_CHANGED);
    FrameSubscribeMsg(frameId, UI_MSG_ITEM_106);
    const GmCtlItemImageCreate image = {VN_ITEM_IMAGE_FLAGS, 0, 0, 0};
    FrameCreate(frameId, VN_ITEM_CHILD_STYLE, VN_ITEM_CHILD_IMAGE, GmCtlItemImageProc, (uintptr_t)&image, u"ImgItem");
    const uint32_t selection =
        FrameCreate(frameId, VN_ITEM_CHILD_STYLE, VN_ITEM_CHILD_SELECTION, GmCtlSelectionProc, 0, u"Selection");
    FrameSetDepthLayer(selection, -1);
    // The style is read once here because it decides three things together: the description child,
    // the name's text style and which form is applied.
    const bool detail = Detail();
    if (detail) {
        const CtlViewPageDesc page = {VN_ITEM_DESC_PAGE_STYLE, CtlTextMlProc, 0};
        FrameCreate(frameId, VN_ITEM_DESC_STYLE, VN_ITEM_CHILD_DESC, UiCtlViewSkinProc, (uintptr_t)&page, u"TxtDesc");
    }
    const uint32_t name = FrameCreate(frameId, VN_ITEM_CHILD_STYLE, VN_ITEM_CHILD_NAME, CtlTextMlProc, 0, u"TxtName");
    FrameSetMouseMask(name, 0, 0xFFFFFFFF);
    FrameSendMsg(name, CTLTEXTML_MSG_SET_TEXT_FLAGS, VN_ITEM_NAME_TEXT_FLAGS, nullptr);
    if (detail) FrameSetTextStyle(name, VN_ITEM_DETAIL_TEXT_STYLE);
    if (FrameTestStyles(frameId, VN_ITEM_STYLE_FORM)) FrameApplyForm(frameId, detail ? u"VnItem-Detail" : u"VnItem");
    // This comes last because SetItem sends to the image, name and description children made
    // above. A zero id skips it and leaves the element empty.
    if (create && create->itemId) SetItem(create->itemId);
}

void VnItem::OnDestroy() {
    FrameUnsubscribeMsg(frameId, UI_MSG_ITEM_ICON_CHANGED);
    FrameUnsubscribeMsg(frameId, UI_MSG_ITEM_106);
}

void VnItem::SetItem(uint32_t item) {
    itemId = item;
    const GmCtlItemImageItem image = {0, item, 0};
    FrameSendMsg(FrameGetChild(frameId, VN_ITEM_CHILD_IMAGE), GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)&image, nullptr);
    if (!Detail()) {
        UpdateTooltip();
        FrameSetGamepadFlags(frameId, VN_ITEM_GAMEPAD_FLAGS, 0);
    }
    // An overriding Refresh can read this flag to tell a newly set item from a repeat refresh of
    // the same one, so it must be dropped again right after the call.
    settingItem = true;
    Refresh();
    settingItem = false;
}

void VnItem::UpdateTooltip() {
    // Why: an element without an item has nothing to describe; the item tooltip asserts a nonzero id.
    if (!itemId) {
        FrameClearTooltip(frameId);
        return;
    }
    const GmTipItemCreate tip = {itemId, VN_ITEM_TIP_SHOW_ALL};
    FrameSetTooltip(frameId, 0, GmTipItemProc, (uintptr_t)&tip, sizeof(tip));
}

void VnItem::RefreshImage() {
    const VnCalls& calls = VnCallsGet();
    uint32_t flags = VN_ITEM_IMAGE_FLAGS;
    // The equip queries run only for a nonzero id that is in the inventory. Belonging to an equip
    // set is enough for the equipped picture flags; otherwise the slot must differ from
    // ITEM_EQUIP_SLOTS, which stands for no slot.
    if (itemId && calls.itemInInventory(itemId) &&
        (calls.itemEquipSetMask(itemId) != 0 || calls.itemEquipSlot(itemId) != ITEM_EQUIP_SLOTS))
        flags = VN_ITEM_IMAGE_FLAGS_EQUIPPED;
    const uint32_t image = FrameGetChild(frameId, VN_ITEM_CHILD_IMAGE);
    FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, flags, nullptr);
    FrameContentInvalidate(image);
}

void VnItem::Refresh() {
    RefreshImage();
    const VnCalls& calls = VnCallsGet();
    // With context 0 the texts use flags 77; with a context of, say, 5 they use 79.
    const uint32_t plain = context ? VN_ITEM_TEXT_FLAGS_CONTEXT : VN_ITEM_TEXT_FLAGS;
    uint32_t flags = plain;
    GetTextFlags(&flags);
    const wchar* name = nullptr;
    const wchar* description = nullptr;
    calls.itemText(itemId, flags, context, &name, &description);
    CtlTextMlSetText(FrameGetChild(frameId, VN_ITEM_CHILD_NAME), VnItemText(name));
    // Without the detail style no description child was created, so there is nothing further to
    // fill.
    if (!Detail()) return;
    // Changes made by GetTextFlags are meant for the name alone. When the flags differ, the
    // description is fetched again with the plain ones and the second name is thrown away.
    if (flags != plain) {
        const wchar* unused = nullptr;
        description = nullptr;
        calls.itemText(itemId, plain, context, &unused, &description);
    }
    const uint32_t page = CtlViewGetPage(FrameGetChild(frameId, VN_ITEM_CHILD_DESC));
    CtlTextMlSetText(page, description ? description : TextGet(VN_ITEM_TEXT_NO_DESCRIPTION));
}

void VnItem::OnMouseDown(uintptr_t record) {
    const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
    if (mouse.button != 0) return;
    // Only button 0 gets this far. A press flagged as a double click sends that notification
    // instead of the plain click, not both.
    FrameNotify(frameId, mouse.flags & FRAME_MOUSE_DOUBLE_CLICK ? VN_ITEM_NOTIFY_DOUBLE_CLICK : VN_ITEM_NOTIFY_CLICK, 0,
                0);
}

void VnItem::OnMouseHover(uintptr_t record) {
    if (Detail()) return;
    // The record serves only as an on/off value here: nonzero turns the highlight on, zero turns
    // it off.
    FrameSendMsg(FrameGetChild(frameId, VN_ITEM_CHILD_SELECTION), GM_CTL_SELECTION_MSG_HIGHLIGHT, record ? 1 : 0,
                 nullptr);
}

void VnItem::OnRectChanged(uintptr_t) {
    MathVec2 size = {0, 0}, root = {0, 0}, centre = {0, 0};
    FrameGetGeometry(frameId, nullptr, &size, nullptr, nullptr);
    FrameGetRootSize(&root);
    FrameMapPoint(&centre, frameId, {size.x * 0.5f, size.y * 0.5f}, 0);
    // The element's centre is compared with the middle of the root frame. With a root 1600 wide, a
    // centre at x 1200 takes the right-hand placement, while exactly 800 still takes the left-hand
    // one.
    if (centre.x > root.x * 0.5f)
        FrameSetTooltipPlacement(frameId, VN_ITEM_TIP_ANCHOR_RIGHT, VN_ITEM_TIP_ALIGN_RIGHT, {0, 0});
    else
        FrameSetTooltipPlacement(frameId, VN_ITEM_TIP_ANCHOR_LEFT, VN_ITEM_TIP_ALIGN_LEFT, {0, 0});
}

bool VnItem::AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
    *answer = 0;
    const uint32_t* words = (const uint32_t*)msg;
    switch (hdr->msgId) {
    case VN_ITEM_MSG_DESELECT:
    case VN_ITEM_MSG_SELECT:
        FrameSendMsg(FrameGetChild(frameId, VN_ITEM_CHILD_SELECTION), GM_CTL_SELECTION_MSG_SELECT,
                     hdr->msgId == VN_ITEM_MSG_SELECT ? 1 : 0, nullptr);
        return true;
    case VN_ITEM_MSG_CLEAR:
        itemId = 0;
        FrameSetGamepadFlags(frameId, 0, VN_ITEM_GAMEPAD_FLAGS);
        return true;
    case VN_ITEM_MSG_QUERY_ITEM:
    case VN_ITEM_MSG_GET_ITEM_ID:
        if (!result) ASSERT_TEXT("result");
        *(uint32_t*)result = itemId;
        return true;
    case VN_ITEM_MSG_SET_ITEM:
        if (!words) ASSERT_TEXT("msg");
        // The first word of the message is VnItemCreate's itemId.
        SetItem(words[0]);
        return true;
    case VN_ITEM_MSG_SET_CONTEXT:
        // An unchanged context skips the refresh and its text queries.
        if ((uint32_t)msg != context) {
            context = (uint32_t)msg;
            Refresh();
        }
        return true;
    case UI_MSG_ITEM_ICON_CHANGED:
        // The check for a nonzero itemId keeps an empty element from matching a broadcast that
        // carries id 0. Only the picture flags are redone here; the other broadcast below redoes
        // the texts as well.
        if (words && itemId && words[0] == itemId) RefreshImage();
        return true;
    case UI_MSG_ITEM_106:
        if (words && itemId && words[0] == itemId) Refresh();
        return true;
    default:
        return false;
    }
}

int32_t VnItemFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnItem>::Proc(hdr, msg, result);
}

uint32_t VnItemGetItemId(uint32_t frameId) {
    // Starting from 0 means a frame that does not answer the message reads as having no item.
    uint32_t itemId = 0;
    FrameSendMsg(frameId, VN_ITEM_MSG_GET_ITEM_ID, 0, &itemId);
    return itemId;
}

void VnItemQueryItemId(uint32_t frameId, uint32_t* itemId) {
    // Unlike VnItemGetItemId, this leaves the caller's value as it was when nothing answers. The
    // pointer must not be null, since the element asserts on it.
    FrameSendMsg(frameId, VN_ITEM_MSG_QUERY_ITEM, 0, itemId);
}
