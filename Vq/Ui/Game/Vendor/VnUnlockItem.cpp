// VnUnlockItem.cpp: the item unlock page, its groups, its element and its type filter buttons.
#include "Vq/Ui/Game/Vendor/VnUnlockItem.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlLink.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/Game/GmTipItem.h"
#include "Vq/Ui/Game/Vendor/VnCredit.h"
#include "Vq/Ui/Game/Vendor/VnItem.h"
#include "Vq/Ui/Game/Vendor/VnLocal.h"
#include "Vq/Ui/Game/Vendor/VnSell.h"
#include "Vq/Ui/Game/Vendor/VnTransaction.h"
#include "Vq/Ui/Game/Vendor/VnUnlockLocal.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <vector>

namespace {

// Shows the unlockable items for one item type filter, grouped by profession, and spends reward
// points on the selected one. Checking a filter button empties the list and sends a stock request;
// the stock message that answers it fills the groups. A click travels from element to group to
// page, and the page puts the item into its detail element, whose item id then serves as the
// page's selection. Button state, price and unlock request are derived from that id, so the detail
// must be set or cleared before the button is updated. After a request is accepted, a pending flag
// keeps the button disabled until the matching outcome message arrives.
constexpr uint32_t VN_ITEMU_TEXT_UNLOCK = 1072, VN_ITEMU_TEXT_CLOSE = 967, VN_ITEMU_TEXT_INTRO = 1073,
                   VN_ITEMU_TEXT_UNLOCKED = 1076, VN_ITEMU_TEXT_COMMON = 61766, VN_ITEMU_TEXT_TIP = 54505,
                   VN_ITEMU_TEXT_TIP_TWO = 54506;
constexpr uint32_t VN_ITEMU_STYLE_SUMMARY = 0x1100, VN_ITEMU_STYLE_BTN = 0x40100, VN_ITEMU_STYLE_DETAIL = 0x1100,
                   VN_ITEMU_STYLE_LIST = 0x20100, VN_ITEMU_STYLE_POINTS = 0x2100, VN_ITEMU_STYLE_PRICE = 0x1100,
                   VN_ITEMU_STYLE_TEXT = 0x100, VN_ITEMU_STYLE_FILTER = 0x80000, VN_ITEMU_STYLE_FILTER_FIRST = 0x180000,
                   VN_ITEMU_STYLE_TAG = 0x88000, VN_ITEMU_PAGE_STYLE = 0x18000, VN_ITEMU_GROUP_PAGE_STYLE = 0x8000;
constexpr uint32_t VN_ITEMU_BACKDROP_FLAGS = 8;
constexpr uint32_t VN_ITEMU_NAME_COLOR = 0xFFF0F0F0;
constexpr uint32_t VN_ITEMU_TIP_FLAGS = 95;
// Position n belongs to the filter button with child code VN_UNLOCK_ITEM_CHILD_FILTER + n, so this
// order is also the order of the buttons in the row. An added type needs a case in VnItemTypeCell
// and must stay below VN_ITEMU_TYPES.
constexpr uint32_t s_vnItemTypes[VN_UNLOCK_ITEM_FILTERS] = {0, 27, 2, 15, 5, 26, 32, 35, 36, 12, 22, 40};
// Exclusive upper bound for a filter's type: the set message asserts it, and a button whose type
// is not below it draws nothing.
constexpr uint32_t VN_ITEMU_TYPES = 46;
// Filter art: 32 x 32 cells, the background's 24 in a 256 x 128 art.
constexpr uint32_t VN_ITEMU_ART_BACKGROUND = 152635, VN_ITEMU_ART_CHECK = 152641, VN_ITEMU_ART_HIGHLIGHT = 152636;
// Both sides of a filter button as its measure message reports them; the art cells in
// VnItemTypeList are cut to the same size, so the two have to change together.
constexpr float VN_ITEMU_SIDE = 32;
constexpr uint32_t VN_ITEMU_TIP_ANCHOR = 8, VN_ITEMU_TIP_ALIGN = 1;
constexpr uint32_t VN_ITEMU_PLACE_TOP = 276, VN_ITEMU_PLACE_POINTS = 280, VN_ITEMU_PLACE_ROW = 148,
                   VN_ITEMU_PLACE_CLOSE = 137, VN_ITEMU_PLACE_UNLOCK = 9, VN_ITEMU_PLACE_PRICE = 265,
                   VN_ITEMU_PLACE_BLOCK = 289, VN_ITEMU_PLACE_FILL = 96;
// VN_ITEMU_MIN_LIST is the height the page layout tries to keep for the list by dropping first the
// summary and then the detail.
constexpr float VN_ITEMU_MIN_LIST = 60, VN_ITEMU_BUTTON_WIDTH = 100;
// Sent by a group to the frame list that holds it. The page receives them wrapped in
// CTL_FRAMELIST_NOTIFY_ITEM, with wparam pointing at the group's own notification record, and
// sorts them out in GroupNotify.
constexpr uint32_t VN_ITEMU_GROUP_NOTIFY_SELECTED = 8, VN_ITEMU_GROUP_NOTIFY_DOUBLE = 9,
                   VN_ITEMU_GROUP_NOTIFY_CLEARED = 10, VN_ITEMU_GROUP_NOTIFY_SHOW = 11;

// The background cell of a filter's item type, not pressed; the assertion's case for any other type.
unsigned VnItemTypeCell(uint32_t type) {
    // Each type owns two neighbouring cells, the even one returned here and the odd one after it
    // for the pressed look. Type 15 gives 6, so its pressed picture is cell 7. The cells follow
    // the art and not the button order: type 40 is the last button but has cell 18.
    switch (type) {
    case 0: return 0;
    case 27: return 2;
    case 2: return 4;
    case 15: return 6;
    case 5: return 8;
    case 26: return 10;
    case 32: return 12;
    case 35: return 14;
    case 36: return 16;
    case 40: return 18;
    case 12: return 20;
    case 22: return 22;
    default: ASSERT_TEXT("ITEM_TYPE_IMAGE_INDICES != itemTypeImageIndex");
    }
    return 0;
}

// Zero has two meanings, no item or an item with nothing left to pay, so callers that want
// "unlocked" test the item id as well.
uint32_t VnItemCost(uint32_t item) {
    return item ? VnUnlockCallsGet().itemUnlockCost(item) : 0;
}

// ---- Type filter button

HFrameImageList s_vnItemBackground, s_vnItemCheck, s_vnItemHighlight;

// Keeps the item type and hover state of one filter button. Pushing and checking come from the
// standard button underneath, while VnUnlockItemTypeProc answers drawing, measuring and insets
// before the remaining messages get here.
class VnUnlockItemType : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        FrameSetTooltipPlacement(frameId, VN_ITEMU_TIP_ANCHOR, VN_ITEMU_TIP_ALIGN, {0, 0});
    }
    // A zero record ends the hover. The redraw is needed because the highlight is a layer that
    // Draw adds only while m_hover is set.
    void OnMouseHover(uintptr_t record) override {
        m_hover = record != 0;
        FrameContentInvalidate(frameId);
    }
    // Returns true when the message is dealt with, with *answer as its result; false leaves the
    // message to the caller.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId == VN_UNLOCK_ITEM_TYPE_MSG_GET) {
            if (!result) ASSERT_TEXT("itemType");
            *(uint32_t*)result = m_type;
            return true;
        }
        if (hdr->msgId != VN_UNLOCK_ITEM_TYPE_MSG_SET) return false;
        if ((uint32_t)msg >= VN_ITEMU_TYPES) ASSERT_TEXT("itemType < ITEM_TYPES");
        // The type is stored before Tooltip runs, since the tooltip text is chosen from m_type;
        // the redraw then picks the new background cell.
        m_type = (uint32_t)msg;
        Tooltip();
        FrameContentInvalidate(frameId);
        return true;
    }
    // Adds its pictures only in a pass whose mask has bit 0, and then stacks them in order:
    // background on layer 0, check mark on 1, highlight on 2.
    void Draw(const FrameMsgContent& content) {
        if (!(content.layerMask & 1u) || m_type >= VN_ITEMU_TYPES) return;
        uint32_t pushed = 0;
        FrameSendMsg(frameId, CTL_BTN_MSG_IS_PUSHED, 0, &pushed);
        // The pushed state is asked from the base button at drawing time. A pushed button of type
        // 26 uses cell 10 + 1 = 11.
        Add(content, s_vnItemBackground, VnItemTypeCell(m_type) + (pushed ? 1 : 0), 0);
        if (CtlBtnIsChecked(frameId)) Add(content, s_vnItemCheck, 0, 1);
        if (m_hover) Add(content, s_vnItemHighlight, 0, 2);
    }

private:
    // A missing image list is skipped, so the other layers still draw. The model handle that comes
    // back is closed at once because the button never refers to it again.
    void Add(const FrameMsgContent& content, HFrameImageList list, unsigned cell, unsigned layer) {
        if (!list) return;
        HGrModel model = nullptr;
        FrameContentAddImage(frameId, content.client, list, cell, layer, &model);
        HandleCloseIfValid(model);
    }
    // Builds a tooltip of at most two lines. Types 40 and 12 have fixed texts, the others ask
    // itemTypeText twice with different flags, and for type 0 the two answers change places.
    void Tooltip() {
        uint32_t first = VN_TEXT_NONE, second = VN_TEXT_NONE;
        if (m_type == 40) {
            first = 39906;
        } else if (m_type == 12) {
            first = 39659;
            second = 39661;
        } else {
            first = VnUnlockCallsGet().itemTypeText(m_type, 0x10000);
            second = VnUnlockCallsGet().itemTypeText(m_type, 0x100000);
            if (m_type == 0) std::swap(first, second);
        }
        TArray<wchar> parts[2];
        unsigned count = 0;
        // Texts that are VN_TEXT_NONE are skipped and the rest packed from the front. If only the
        // second exists it lands in parts[0] with count 1, which is why the one-line case below
        // can read parts[0] without asking which text it was.
        for (uint32_t text : {first, second})
            if (text != VN_TEXT_NONE) {
                TArray<wchar> inner;
                TextGetInto(&inner, text);
                TextFormatInto(&parts[count++], VN_ITEMU_TEXT_TIP, TEXT_PARAM_SEGMENT1, inner.Ptr());
            }
        // With no text at all the old tooltip has to be removed, or a button given a new type
        // would keep the previous type's tip.
        if (!count) {
            FrameClearTooltip(frameId);
            return;
        }
        TArray<wchar> tip;
        if (count == 2)
            TextFormatInto(&tip, VN_ITEMU_TEXT_TIP_TWO, TEXT_PARAM_SEGMENT1, parts[0].Ptr(), TEXT_PARAM_SEGMENT1 + 1, parts[1].Ptr());
        else
            tip.Assign(parts[0].Ptr(), parts[0].Count());
        // Count is in characters while the size argument is in bytes, hence the multiplication.
        FrameSetTooltip(frameId, 0, UiTipTextProc, (uintptr_t)tip.Ptr(), tip.Count() * (unsigned)sizeof(wchar));
    }

    // Holds no real type until the page sends VN_UNLOCK_ITEM_TYPE_MSG_SET right after creating the
    // button.
    uint32_t m_type = VN_UNLOCK_ITEM_TYPE_NONE;
    bool m_hover = false;
};

// Cuts an art into 32 x 32 cells. The art must have room for the requested count: 256 x 128 gives
// 8 x 4 = 32 places, enough for the background's 24.
HFrameImageList VnItemTypeList(uint32_t art, GrImageDims artSize, unsigned cells, uint32_t format, uint32_t flags) {
    return FrameImageListCreate(format, 7, flags, {32, 32}, artSize, UiArtPath(art).text, cells);
}

// ---- Element

class VnUnlockItemElement : public VnItem {
public:
    // The tag is made before the base class runs, so that it already exists if the base calls the
    // Refresh override, which looks it up. The name child is not created here, so its color waits
    // until the base has finished.
    void OnCreate(uintptr_t record) override {
        const uint32_t tag = FrameCreate(frameId, VN_ITEMU_STYLE_TAG, VN_UNLOCK_ITEM_ELEMENT_CHILD_TAG, CtlTextProc, 0, u"TxtTag");
        CtlTextSetText(tag, TextGet(VN_ITEMU_TEXT_UNLOCKED));
        FrameShow(tag, 0);
        VnItem::OnCreate(record);
        CtlTextMlSetColor(FrameGetChild(frameId, VN_ITEM_CHILD_NAME), VN_ITEMU_NAME_COLOR);
    }
    // Starts from the base flags and takes away bit 0 for an item that costs nothing more; an
    // empty element keeps the base flags.
    void GetTextFlags(uint32_t* flags) override {
        VnItem::GetTextFlags(flags);
        if (itemId && !VnItemCost(itemId)) *flags &= ~1u;
    }
    // An element without an item counts as not unlocked, which keeps the tag hidden. The form is
    // one of four, by unlocked state and by Detail(), and is applied before the base refresh so
    // that the base works on the final form.
    void Refresh() override {
        const bool unlocked = itemId && !VnItemCost(itemId);
        FrameShow(FrameGetChild(frameId, VN_UNLOCK_ITEM_ELEMENT_CHILD_TAG), unlocked);
        if (Detail())
            FrameApplyForm(frameId, unlocked ? u"VnUnlockItem-Item-Unlocked-Detail" : u"VnUnlockItem-Item-Detail");
        else
            FrameApplyForm(frameId, unlocked ? u"VnUnlockItem-Item-Unlocked" : u"VnUnlockItem-Item");
        VnItem::Refresh();
    }
    // The tip is made from the item id, so an element that loses its item must drop the old tip.
    void UpdateTooltip() override {
        if (!itemId) {
            FrameClearTooltip(frameId);
            return;
        }
        const GmTipItemCreate tip = {itemId, VN_ITEMU_TIP_FLAGS};
        FrameSetTooltip(frameId, 0, GmTipItemProc, (uintptr_t)&tip, sizeof(tip));
    }
};

// ---- Group

class VnUnlockItemGroup : public UiCtlHandler {
public:
    // The record points at a word holding the profession, and a null record is treated like
    // VN_UNLOCK_ITEM_GROUP_COMMON. That value gives a group with no header whose list is open,
    // because nothing could open it later.
    void OnCreate(uintptr_t record) override {
        const uint32_t profession = record ? (uint32_t)*(const uintptr_t*)record : VN_UNLOCK_ITEM_GROUP_COMMON;
        bool open = true;
        if (profession != VN_UNLOCK_ITEM_GROUP_COMMON) {
            const uint32_t header = FrameCreate(frameId, 0, VN_UNLOCK_ITEM_GROUP_CHILD_HEADER, UiCtlGroupHeaderProc, 0, nullptr);
            TArray<wchar> title;
            // Profession 0 takes the common title and a value outside the profession range gets no
            // name, so ConstCharGetProfessionName is called only with 1 to CHAR_PROFESSIONS - 1.
            TextGetInto(&title, profession == 0 ? VN_ITEMU_TEXT_COMMON
                                : profession < CHAR_PROFESSIONS ? ConstCharGetProfessionName(profession) : VN_TEXT_NONE);
            FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_NAME, (uintptr_t)title.Ptr(), nullptr);
            // Common items and the character's primary profession start open, the others
            // collapsed. With primary profession 3, groups 0 and 3 show their items and group 5
            // shows only its header.
            open = profession == 0 || profession == VnCallsGet().primaryProfession();
            FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, open ? 1 : 0, nullptr);
        }
        const uint32_t items = FrameCreate(frameId, VN_ITEMU_GROUP_PAGE_STYLE, VN_UNLOCK_ITEM_GROUP_CHILD_ITEMS, CtlFrameListSelProc, 0, nullptr);
        FrameShow(items, open);
    }
    // Takes the given width and adds up the heights of the children that are shown. With a header
    // of 20 and a list of 90 the group is 110 high when open and 20 when collapsed.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& msg = *(const FrameMsgMeasure*)record;
        if (!msg.result) return;
        MathVec2 total = {msg.width, 0};
        for (uint32_t code : {VN_UNLOCK_ITEM_GROUP_CHILD_HEADER, VN_UNLOCK_ITEM_GROUP_CHILD_ITEMS}) {
            const uint32_t child = Child(code);
            if (!child || !FrameIsShown(child)) continue;
            MathVec2 size = {0, 0};
            FrameMeasure(&size, child, {msg.width, 0});
            total.y += size.y;
        }
        *msg.result = total;
    }
    // The header, if there is one, takes its strip out of the margins first; the list then fills
    // what is left. In the other order the list would take the header's space.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        if (const uint32_t header = Child(VN_UNLOCK_ITEM_GROUP_CHILD_HEADER))
            FrameMarginsPlace(header, VN_ITEMU_PLACE_TOP, &margins, nullptr);
        FrameMarginsPlace(Child(VN_UNLOCK_ITEM_GROUP_CHILD_ITEMS), VN_ITEMU_PLACE_FILL, &margins, nullptr);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.childCode == VN_UNLOCK_ITEM_GROUP_CHILD_HEADER && n.notifyId == 7) {
            // The header's wparam is its new open state. Hiding the list changes the height
            // OnMeasure returns, so the size must be invalidated, not just the layout.
            FrameShow(Child(VN_UNLOCK_ITEM_GROUP_CHILD_ITEMS), n.wparam ? 1 : 0);
            FrameInvalidateSize(frameId);
            return;
        }
        if (n.childCode != VN_UNLOCK_ITEM_GROUP_CHILD_ITEMS) return;
        if (n.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            // SELECTED has to go out before SHOW. The page answers SELECTED by clearing the other
            // groups, and a group that loses its selection can report CLEARED, which empties the
            // detail; SHOW afterwards fills it with the new item.
            FrameNotify(frameId, VN_ITEMU_GROUP_NOTIFY_SELECTED, n.wparam, 0);
            FrameNotify(frameId, VN_ITEMU_GROUP_NOTIFY_SHOW, n.wparam, 0);
        } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
            // A deselection is passed on only when nothing in this list is selected any more, so
            // moving from one item to another inside the group does not empty the page's detail.
            uint32_t code = 0;
            if (!CtlFrameListGetSelection(Child(VN_UNLOCK_ITEM_GROUP_CHILD_ITEMS), &code))
                FrameNotify(frameId, VN_ITEMU_GROUP_NOTIFY_CLEARED, 0, 0);
        } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.wparam) {
            // The list wraps the element's own notification, with wparam pointing at it. Elements
            // are added with their item id as code, so childCode is the item to select. A double
            // click carries no id, as the page acts on the item in its detail.
            const FrameNotifyRecord& element = *(const FrameNotifyRecord*)n.wparam;
            if (element.notifyId == VN_ITEM_NOTIFY_CLICK)
                CtlFrameListSelectItem(Child(VN_UNLOCK_ITEM_GROUP_CHILD_ITEMS), element.childCode);
            else if (element.notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK)
                FrameNotify(frameId, VN_ITEMU_GROUP_NOTIFY_DOUBLE, 0, 0);
        }
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        const uint32_t items = Child(VN_UNLOCK_ITEM_GROUP_CHILD_ITEMS);
        switch (hdr->msgId) {
        case VN_UNLOCK_ITEM_GROUP_MSG_CLEAR_SELECTION:
            CtlFrameListClearSelection(items);
            return true;
        case VN_UNLOCK_ITEM_GROUP_MSG_ADD: {
            // Here msg is the address of an item id, not the id itself. A null address, id 0 and
            // an item already in the list are all accepted and change nothing, which keeps item
            // codes unique within the group.
            const uint32_t item = msg ? *(const uint32_t*)msg : 0;
            if (item && !CtlFrameListGetItemFrameId(items, item)) {
                const VnItemCreate create = {item};
                CtlFrameListAddItem(items, 0, item, VnUnlockItemElementProc, (uintptr_t)&create);
            }
            return true;
        }
        case VN_UNLOCK_ITEM_GROUP_MSG_GET_SELECTION: {
            uint32_t code = 0;
            // Gives 0 when nothing is selected, which cannot be mistaken for an item because id 0
            // is never added.
            if (result) *(uint32_t*)result = CtlFrameListGetSelection(items, &code) ? code : 0;
            return true;
        }
        default:
            return false;
        }
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
};

// ---- Page

class VnUnlockItem : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The record holds a pointer to the service record, so it is read through twice. A page
        // created without one is accepted; one created for another service trips the assertion.
        const VnServiceRecord* service = record ? (const VnServiceRecord*)*(const uintptr_t*)record : nullptr;
        if (service && service->service != CHAR_TRANSACTION_UNLOCK_ITEM)
            ASSERT_TEXT("CHAR_TRANSACTION_UNLOCK_ITEM == createParam.service");
        const uint32_t summary =
            FrameCreate(frameId, VN_ITEMU_STYLE_SUMMARY, VN_UNLOCK_ITEM_CHILD_SUMMARY, VnAccountFeaturesSummaryProc, 0, nullptr);
        FrameAddClass(summary, UiCtlBackdropProc, VN_ITEMU_BACKDROP_FLAGS);
        Button(VN_UNLOCK_ITEM_CHILD_UNLOCK, VN_ITEMU_TEXT_UNLOCK);
        Button(VN_UNLOCK_ITEM_CHILD_CLOSE, VN_ITEMU_TEXT_CLOSE);
        // The detail starts with item 0 and hidden, which is the page's "nothing selected" state
        // as Selected() reads it.
        const VnItemCreate none = {0};
        FrameShow(FrameCreate(frameId, VN_ITEMU_STYLE_DETAIL, VN_UNLOCK_ITEM_CHILD_DETAIL, VnUnlockItemElementProc,
                              (uintptr_t)&none, nullptr),
                  0);
        // The view gets a selectable frame list as its page. That inner list, reached through
        // Groups(), holds the profession groups.
        const CtlViewPageDesc page = {VN_ITEMU_PAGE_STYLE, CtlFrameListSelProc, 0};
        const uint32_t view =
            FrameCreate(frameId, VN_ITEMU_STYLE_LIST, VN_UNLOCK_ITEM_CHILD_LIST, UiCtlViewSkinProc, (uintptr_t)&page, nullptr);
        FrameAddClass(view, UiCtlBackdropProc, 0);
        FrameCreate(frameId, VN_ITEMU_STYLE_POINTS, VN_UNLOCK_ITEM_CHILD_POINTS, VnRewardPointsProc, 0, nullptr);
        FrameShow(FrameCreate(frameId, VN_ITEMU_STYLE_PRICE, VN_UNLOCK_ITEM_CHILD_PRICE, VnRewardPointsProc, 0, nullptr), 0);
        const uint32_t intro = FrameCreate(frameId, VN_ITEMU_STYLE_TEXT, VN_UNLOCK_ITEM_CHILD_INTRO, CtlTextMlProc, 0, nullptr);
        FrameSendMsg(intro, CTLTEXTML_MSG_SET_TEXT, (uintptr_t)TextGet(VN_ITEMU_TEXT_INTRO), nullptr);
        // Why: the last code opens the radio group, so it is made first.
        for (uint32_t n = VN_UNLOCK_ITEM_FILTERS; n-- > 0;) {
            const uint32_t button = FrameCreate(frameId, n == VN_UNLOCK_ITEM_FILTERS - 1 ? VN_ITEMU_STYLE_FILTER_FIRST : VN_ITEMU_STYLE_FILTER,
                                                VN_UNLOCK_ITEM_CHILD_FILTER + n, VnUnlockItemTypeProc, 0, nullptr);
            FrameSendMsg(button, VN_UNLOCK_ITEM_TYPE_MSG_SET, s_vnItemTypes[n], nullptr);
        }
        // Filter 0 stands for item type 0. No stock request is made here directly; requests come
        // from Filter, which OnNotify calls when a button reports that it is checked.
        CtlBtnSetChecked(Child(VN_UNLOCK_ITEM_CHILD_FILTER), 1);
        UpdateButton();
        // These are the messages AnswerMsg handles, and a new case there needs its id in this list
        // too.
        for (uint32_t msgId : {UI_MSG_ACCOUNT_COUNTER, UI_MSG_CHAR_066, VN_UI_TRANSACTION_FAILED, VN_UI_TRANSACTION_DONE,
                               UI_MSG_CHAR_0B8, UI_MSG_CHAR_0BC})
            FrameSubscribeMsg(frameId, msgId);
    }
    // Works with a shrinking free rectangle: each placement in margins takes its part and the next
    // sees the remainder. The list is placed last and gets what is left.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float line = FrameGetTextHeight(frameId);
        MathRect margins = {0, 0, layout.width, layout.height};
        FrameMarginsPlace(Child(VN_UNLOCK_ITEM_CHILD_INTRO), VN_ITEMU_PLACE_TOP, &margins, nullptr);
        FrameMarginsShrink(line / 2, FRAME_MARGINS_BOTTOM, &margins);
        FrameMarginsPlace(Child(VN_UNLOCK_ITEM_CHILD_POINTS), VN_ITEMU_PLACE_POINTS, &margins, nullptr);
        FrameMarginsShrink(4, FRAME_MARGINS_BOTTOM, &margins);
        // The buttons are placed in a copy so that they advance along the row without using up the
        // page's height. Afterwards the tallest button plus 4 is taken from margins once: with
        // buttons 32 high that is 36, whatever their number.
        MathRect row = margins;
        float tallest = 0;
        for (uint32_t n = 0; n < VN_UNLOCK_ITEM_FILTERS; ++n) {
            FrameMarginsParams placed = {};
            FrameMarginsPlace(Child(VN_UNLOCK_ITEM_CHILD_FILTER + n), VN_ITEMU_PLACE_ROW, &row, &placed);
            tallest = std::max(tallest, placed.placedSize.y);
            FrameMarginsShrink(4, FRAME_MARGINS_LEFT, &row);
        }
        FrameMarginsShrink(tallest + 4, FRAME_MARGINS_BOTTOM, &margins);
        MathRect buttons = margins;
        FrameMarginsParams button = {FRAME_MARGINS_INPUT_MIN_WIDTH, VN_ITEMU_BUTTON_WIDTH, 0, {}, {}};
        FrameMarginsPlace(Child(VN_UNLOCK_ITEM_CHILD_CLOSE), VN_ITEMU_PLACE_CLOSE, &buttons, &button);
        // Both placements write to the same params, so the close button's height is saved before
        // the unlock button overwrites it. They share one row, so only the larger height leaves
        // the margins.
        const float height = button.placedSize.y;
        FrameMarginsPlace(Child(VN_UNLOCK_ITEM_CHILD_UNLOCK), VN_ITEMU_PLACE_UNLOCK, &buttons, &button);
        FrameMarginsShrink(std::max(height, button.placedSize.y), FRAME_MARGINS_TOP, &margins);
        FrameMarginsPlace(Child(VN_UNLOCK_ITEM_CHILD_PRICE), VN_ITEMU_PLACE_PRICE, &margins, nullptr);
        FrameMarginsShrink(5, FRAME_MARGINS_TOP, &margins);
        // The summary (only with credits) and the detail above the list; a short page drops the summary first,
        // then the detail.
        const uint32_t summary = Child(VN_UNLOCK_ITEM_CHILD_SUMMARY), detail = Child(VN_UNLOCK_ITEM_CHILD_DETAIL);
        // Starts as depleted, so a summary that does not answer is left out.
        uint32_t depleted = 1;
        FrameSendMsg(summary, VN_SUMMARY_MSG_IS_DEPLETED, 0, &depleted);
        const bool hasDetail = VnItemGetItemId(detail) != 0;
        const MathRect start = margins;
        bool summaryShown = !depleted, detailShown = hasDetail;
        // Every try starts again from the same rectangle and gives up one block if the list would
        // be too low. With 200 free, a summary of 100 + 2 and a detail of 60 + 8 leave 30, below
        // 60; without the summary 132 remain and the loop ends. Once both blocks are gone it stops
        // even if the list is still too low, so there are at most three rounds.
        for (;;) {
            margins = start;
            if (summaryShown) {
                FrameMarginsPlace(summary, VN_ITEMU_PLACE_BLOCK, &margins, nullptr);
                FrameMarginsShrink(2, FRAME_MARGINS_TOP, &margins);
            }
            if (detailShown) {
                FrameMarginsPlace(detail, VN_ITEMU_PLACE_BLOCK, &margins, nullptr);
                FrameMarginsShrink(8, FRAME_MARGINS_TOP, &margins);
            }
            if (margins.y1 - margins.y0 >= VN_ITEMU_MIN_LIST) break;
            if (summaryShown) summaryShown = false;
            else if (detailShown) detailShown = false;
            else break;
        }
        FrameShow(summary, summaryShown);
        // Hiding the detail for lack of room does not clear its item, so the selection and the
        // unlock button keep working.
        FrameShow(detail, detailShown);
        FrameMarginsPlace(Child(VN_UNLOCK_ITEM_CHILD_LIST), VN_ITEMU_PLACE_FILL, &margins, nullptr);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.childCode >= VN_UNLOCK_ITEM_CHILD_FILTER && n.childCode < VN_UNLOCK_ITEM_CHILD_FILTER + VN_UNLOCK_ITEM_FILTERS) {
            // Only the checked notification counts. The button that loses its check when another
            // is chosen must not start a request of its own.
            if (n.notifyId == CTL_BTN_NOTIFY_CHECKED) {
                uint32_t type = VN_UNLOCK_ITEM_TYPE_NONE;
                FrameSendMsg(n.childId, VN_UNLOCK_ITEM_TYPE_MSG_GET, 0, &type);
                Filter(type);
            }
        } else if (n.childCode == VN_UNLOCK_ITEM_CHILD_LIST && n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.wparam) {
            // The frame list's record wraps the group's record, just as the group's list wraps an
            // element's.
            GroupNotify(*(const FrameNotifyRecord*)n.wparam);
        } else if (n.childCode == VN_UNLOCK_ITEM_CHILD_UNLOCK && n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            Unlock();
        } else if (n.childCode == VN_UNLOCK_ITEM_CHILD_CLOSE && n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            FrameNotify(frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        }
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        const uint32_t* words = (const uint32_t*)msg;
        switch (hdr->msgId) {
        case UI_MSG_ACCOUNT_COUNTER:
            // A changed account counter can alter whether the summary is depleted, and OnLayout is
            // where that is asked.
            FrameInvalidateLayout(frameId);
            return true;
        case UI_MSG_CHAR_066:
            // The points decide whether the price is affordable; changes to other stats are
            // ignored.
            if (words && words[0] == VN_UNLOCK_STAT_POINTS) UpdateButton();
            return true;
        case UI_MSG_CHAR_0B8:
            if (msg) Stock(*(const CharUiIntList*)msg);
            return true;
        case UI_MSG_CHAR_0BC:
            if (words && words[0] == CHAR_TRANSACTION_UNLOCK_ITEM) Replaced(words[1], words[2]);
            return true;
        case VN_UI_TRANSACTION_FAILED:
            // Without the pending test the page would react to an outcome it is not waiting for,
            // such as a repeated message. The flag is cleared before UpdateButton because the
            // button stays disabled while it is set.
            if (words && words[0] == CHAR_TRANSACTION_UNLOCK_ITEM && m_pending) {
                m_pending = false;
                UpdateButton();
                ShowFailure(words[1]);
            }
            return true;
        case VN_UI_TRANSACTION_DONE:
            // The list is not touched here: a changed item id arrives separately through
            // UI_MSG_CHAR_0BC. UpdateButton reads the cost again, so an item whose cost has
            // dropped to 0 leaves the button disabled.
            if (words && words[0] == CHAR_TRANSACTION_UNLOCK_ITEM && m_pending) {
                m_pending = false;
                UpdateButton();
                VnCallsGet().playSound(VN_UNLOCK_ITEM_SOUND);
            }
            return true;
        default:
            return false;
        }
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    uint32_t Groups() const { return CtlViewGetPage(Child(VN_UNLOCK_ITEM_CHILD_LIST)); }
    void Button(uint32_t code, uint32_t textId) {
        const CtlBtnCreateParam caption = {TextGet(textId)};
        FrameCreate(frameId, VN_ITEMU_STYLE_BTN, code, UiCtlBtnProc, (uintptr_t)&caption, nullptr);
    }
    // The detail element is the one place where the page's selection lives; the groups' own
    // selections are kept in step with it through notifications.
    uint32_t Selected() const { return VnItemGetItemId(Child(VN_UNLOCK_ITEM_CHILD_DETAIL)); }
    // Enabled only with no request pending, an item in the detail, a cost above 0 and enough
    // points. An item with no cost is already unlocked. Affordability is asked from the price
    // child, so its price has to be set before this runs.
    void UpdateButton() {
        const uint32_t item = Selected();
        uint32_t affordable = 0;
        FrameSendMsg(Child(VN_UNLOCK_ITEM_CHILD_PRICE), VN_REWARD_POINTS_MSG_CAN_AFFORD, 0, &affordable);
        FrameEnable(Child(VN_UNLOCK_ITEM_CHILD_UNLOCK), !m_pending && item && VnItemCost(item) && affordable);
    }
    // Brings summary, price and detail back to the empty state. It leaves the unlock button alone,
    // so callers follow it with UpdateButton, which then finds no item.
    void ResetDetail() {
        FrameSendMsg(Child(VN_UNLOCK_ITEM_CHILD_SUMMARY), VN_SUMMARY_MSG_SET_TYPE, VN_PURCHASE_TYPE_NONE, nullptr);
        FrameSendMsg(Child(VN_UNLOCK_ITEM_CHILD_PRICE), VN_REWARD_POINTS_MSG_SET_TYPE, VN_PURCHASE_TYPE_NONE, nullptr);
        FrameShow(Child(VN_UNLOCK_ITEM_CHILD_PRICE), 0);
        const uint32_t detail = Child(VN_UNLOCK_ITEM_CHILD_DETAIL);
        FrameSendMsg(detail, VN_ITEM_MSG_CLEAR, 0, nullptr);
        FrameShow(detail, 0);
        FrameInvalidateLayout(frameId);
    }
    // The old items go at once, so the list stays empty until the stock arrives and nothing of the
    // previous type can be selected meanwhile.
    void Filter(uint32_t type) {
        CtlFrameListClear(Groups());
        ResetDetail();
        UpdateButton();
        // The request goes through learnSkill as one word, the stock tag combined with the type in
        // the low 24 bits. Type 27 fills them with 0x00001B; the mask keeps a larger value from
        // changing the tag.
        VnCallsGet().learnSkill(VN_UNLOCK_ITEM_STOCK_TAG | (type & 0xFFFFFF));
    }
    void Stock(const CharUiIntList& stock) {
        // Stock lists for other services come by the same message and must not clear this page.
        if (stock.value != CHAR_TRANSACTION_UNLOCK_ITEM) return;
        // A stock message replaces the whole list. The selection goes with it, since the selected
        // item need not be in the new stock.
        CtlFrameListClear(Groups());
        ResetDetail();
        const VnCalls& calls = VnCallsGet();
        // Why: the count and the ids come from the server; items that are not components are left out.
        const uint32_t count = stock.values ? stock.count : 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t item = stock.values[i];
            if (!item || calls.itemType(item) != VN_UNLOCK_ITEM_TYPE_COMPONENT) {
                LogMsg(LOG_ERROR, "VnUnlockItem: stock item %u is no component; left out", item);
                continue;
            }
            // Upgrades (property 603) share key 0 with the common items; their group, when made first, has no
            // header.
            uint32_t key = 0, profession = VN_UNLOCK_ITEM_GROUP_COMMON;
            if (!calls.itemProperty603(item)) {
                profession = calls.itemProfession(item);
                // A profession outside the known range is filed under the common items, so the
                // item still appears.
                if (profession >= CHAR_PROFESSIONS) profession = 0;
                key = profession;
            }
            // The group is made when the first item with its key turns up, and that item decides
            // about the header. An upgrade first gives key 0 without a header, and a later common
            // item joins it; a common item first gives key 0 the common header, which later
            // upgrades then share.
            uint32_t group = CtlFrameListGetItemFrameId(Groups(), key);
            if (!group) group = CtlFrameListAddItem(Groups(), 0, key, VnUnlockItemGroupProc, profession);
            FrameSendMsg(group, VN_UNLOCK_ITEM_GROUP_MSG_ADD, (uintptr_t)&item, nullptr);
        }
        UpdateButton();
    }
    void GroupNotify(const FrameNotifyRecord& n) {
        switch (n.notifyId) {
        case VN_ITEMU_GROUP_NOTIFY_SELECTED:
            // Keeps one selection across all groups. The sender, known by its frame id, is left
            // out, or it would lose the selection it has just reported.
            for (uint32_t code : GroupCodes())
                if (const uint32_t group = CtlFrameListGetItemFrameId(Groups(), code); group && group != n.childId)
                    FrameSendMsg(group, VN_UNLOCK_ITEM_GROUP_MSG_CLEAR_SELECTION, 0, nullptr);
            break;
        case VN_ITEMU_GROUP_NOTIFY_SHOW:
            Show((uint32_t)n.wparam);
            break;
        case VN_ITEMU_GROUP_NOTIFY_CLEARED:
            ResetDetail();
            UpdateButton();
            break;
        case VN_ITEMU_GROUP_NOTIFY_DOUBLE:
            // A double click takes the button's path instead of calling Unlock directly, so both
            // ways of unlocking share one route.
            CtlBtnClick(Child(VN_UNLOCK_ITEM_CHILD_UNLOCK));
            break;
        default:
            break;
        }
    }
    // Walks the possible group keys in rising order and returns those that exist as a separate
    // vector, so callers can change list contents while they go through it.
    std::vector<uint32_t> GroupCodes() const {
        std::vector<uint32_t> codes;
        for (uint32_t code = 0; code <= VN_UNLOCK_ITEM_GROUP_COMMON; ++code)
            if (CtlFrameListGetItemFrameId(Groups(), code)) codes.push_back(code);
        return codes;
    }
    // An item without cost still gets its detail, but with the price hidden and the purchase type
    // set to none. UpdateButton comes last because it reads both the item in the detail and the
    // price set here.
    void Show(uint32_t item) {
        const uint32_t cost = VnItemCost(item);
        const uint32_t type = cost ? VnUnlockItemPurchaseType(item) : VN_PURCHASE_TYPE_NONE;
        const uint32_t price = Child(VN_UNLOCK_ITEM_CHILD_PRICE);
        FrameSendMsg(Child(VN_UNLOCK_ITEM_CHILD_SUMMARY), VN_SUMMARY_MSG_SET_TYPE, type, nullptr);
        FrameSendMsg(price, VN_REWARD_POINTS_MSG_SET_TYPE, type, nullptr);
        if (cost) FrameSendMsg(price, VN_REWARD_POINTS_MSG_SET_PRICE, cost, nullptr);
        FrameShow(price, cost != 0);
        const uint32_t detail = Child(VN_UNLOCK_ITEM_CHILD_DETAIL);
        const VnItemCreate set = {item};
        FrameSendMsg(detail, VN_ITEM_MSG_SET_ITEM, (uintptr_t)&set, nullptr);
        FrameShow(detail, 1);
        FrameInvalidateLayout(frameId);
        UpdateButton();
    }
    void Unlock() {
        const uint32_t item = Selected();
        // Tested again here so that a second click before the outcome cannot send the item twice.
        if (m_pending || !item) return;
        const uint32_t received[1] = {item};
        // Why: the character module refuses while the character is blocked; the page shows that failure at
        // once instead of waiting for an answer that never comes.
        if (!VnCallsGet().transact(CHAR_TRANSACTION_UNLOCK_ITEM, 0, 0, nullptr, nullptr, 0, 1, received, nullptr)) {
            ShowFailure(VN_REASON_REFUSED);
            return;
        }
        // Set only after the request was accepted. A refused one has no outcome message to clear
        // the flag, and the button would stay disabled.
        m_pending = true;
        FrameEnable(Child(VN_UNLOCK_ITEM_CHILD_UNLOCK), 0);
    }
    // Exchanges an item in whichever groups contain it, keeping its place and selection.
    void Replaced(uint32_t oldItem, uint32_t newItem) {
        for (uint32_t code : GroupCodes()) {
            const uint32_t group = CtlFrameListGetItemFrameId(Groups(), code);
            const uint32_t items = FrameGetChild(group, VN_UNLOCK_ITEM_GROUP_CHILD_ITEMS);
            if (!oldItem || !CtlFrameListGetItemFrameId(items, oldItem)) continue;
            // Selection and neighbours are read before the removal, as the old item can no longer
            // be asked about them afterwards.
            uint32_t selected = 0;
            const bool wasSelected = CtlFrameListGetSelection(items, &selected) && selected == oldItem;
            uint32_t previous = 0, next = 0;
            CtlFrameListGetRelatedItem(items, CTL_FRAMELIST_REL_PREV, oldItem, nullptr, &previous);
            CtlFrameListGetRelatedItem(items, CTL_FRAMELIST_REL_NEXT, oldItem, nullptr, &next);
            CtlFrameListRemoveItem(items, oldItem);
            // With no new item, or one the group already has, the removal is the whole change.
            if (!newItem || CtlFrameListGetItemFrameId(items, newItem)) continue;
            FrameSendMsg(group, VN_UNLOCK_ITEM_GROUP_MSG_ADD, (uintptr_t)&newItem, nullptr);
            // Puts the new item where the old one was. In 10, 20, 30, replacing 20 by 25 leaves 10
            // and 30, and 25 is moved behind 10. A first item has no previous, so the new one goes
            // before its old next; an only item needs no move.
            if (previous) CtlFrameListMoveItem(items, newItem, CTL_FRAMELIST_REL_NEXT, previous);
            else if (next) CtlFrameListMoveItem(items, newItem, CTL_FRAMELIST_REL_PREV, next);
            // Selecting the new item sends the usual notifications, which bring the detail, price
            // and button over to the new id.
            if (wasSelected) CtlFrameListSelectItem(items, newItem);
        }
    }
    void ShowFailure(uint32_t reason) {
        // A box still open from an earlier failure is removed first, because both would use the
        // same child code.
        if (const uint32_t old = Child(VN_UNLOCK_ITEM_CHILD_MESSAGE)) FrameDestroy(old);
        FrameCreate(frameId, DLG_MSG_STYLE_BTN_OK, VN_UNLOCK_ITEM_CHILD_MESSAGE, UiCtlMsgBoxProc,
                    (uintptr_t)TextGet(VnTransactionErrorText(CHAR_TRANSACTION_UNLOCK_ITEM, reason)), nullptr);
    }

    // True from an accepted request to its outcome message, and read wherever the button is
    // enabled or an outcome is judged.
    bool m_pending = false;
};

} // namespace

// Sorts an item by which unlock price applies to it. No item, an item that is not a component and
// one without cost give VN_PURCHASE_TYPE_NONE.
uint32_t VnUnlockItemPurchaseType(uint32_t item) {
    const VnCalls& calls = VnCallsGet();
    if (!item || calls.itemType(item) != VN_UNLOCK_ITEM_TYPE_COMPONENT || !VnItemCost(item)) return VN_PURCHASE_TYPE_NONE;
    const uint32_t target = calls.itemProperty603(item);
    // Property 603 is 0 for an ordinary item, otherwise the item type an upgrade is meant for. The
    // accepted targets are more than the filter buttons offer: 24, 37, 38, 39 and 41 have no
    // button, so the two lists cannot be derived from each other.
    switch (target) {
    case 0: return VN_PURCHASE_TYPE_ITEM;
    case 2: case 5: case 12: case 15: case 22: case 24: case 26: case 27: case 32:
    case 35: case 36: case 37: case 38: case 39: case 40: case 41:
        return VN_PURCHASE_TYPE_UPGRADE;
    default:
        // Why: the target type comes from the item's server data; an unknown one is not sold here.
        LogMsg(LOG_ERROR, "VnUnlockItem: item %u targets item type %u, none the unlock prices know; not offered", item, target);
        return VN_PURCHASE_TYPE_NONE;
    }
}

int32_t VnUnlockItemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnUnlockItem>::Proc(hdr, msg, result);
}

int32_t VnUnlockItemGroupProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnUnlockItemGroup>::Proc(hdr, msg, result);
}

int32_t VnUnlockItemElementProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnUnlockItemElement>::Proc(hdr, msg, result);
}

// Sits between the standard button and VnUnlockItemType. It owns the class's shared art and
// answers the messages that determine the look itself, so the button below never sees them.
int32_t VnUnlockItemTypeProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    // With CtlBtnProc as base the frame keeps button behaviour, which Draw and the page rely on
    // for the pushed and checked states.
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlBtnProc;
        return 0;
    case FRAME_MSG_CLASS_REGISTER:
        if (s_vnItemBackground || s_vnItemCheck || s_vnItemHighlight) ASSERT_TEXT("!sm_backgroundImageList");
        // One set of lists is made when the class is registered and shared by all filter buttons.
        // The 24 background cells are 12 types in two states each.
        s_vnItemBackground = VnItemTypeList(VN_ITEMU_ART_BACKGROUND, {256, 128}, 24, 2, 18);
        s_vnItemCheck = VnItemTypeList(VN_ITEMU_ART_CHECK, {32, 32}, 1, 17, 18);
        s_vnItemHighlight = VnItemTypeList(VN_ITEMU_ART_HIGHLIGHT, {32, 32}, 1, 21, 14 | 0x100000);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        // The handles are set to null after closing, because registering the class again asserts
        // that they are empty and Add takes null as "no art".
        for (HFrameImageList* list : {&s_vnItemBackground, &s_vnItemCheck, &s_vnItemHighlight}) {
            HandleCloseIfValid(*list);
            *list = nullptr;
        }
        return 0;
    case FRAME_MSG_CONTENT:
        // Why: the standard button would draw its box and caption; this button is its art alone.
        if (hdr->param && *hdr->param) UiCtlInstance<VnUnlockItemType>::Get(hdr)->Draw(*(const FrameMsgContent*)msg);
        return 0;
    case FRAME_MSG_MEASURE:
        // The size is fixed at 32 x 32 whatever space is offered, which keeps the art unscaled and
        // the filter row even.
        if (msg && ((const FrameMsgMeasure*)msg)->result) *((const FrameMsgMeasure*)msg)->result = {VN_ITEMU_SIDE, VN_ITEMU_SIDE};
        return 0;
    case FRAME_MSG_GET_INSETS:
        if (result) *(MathRect*)result = {0, 0, 0, 0};
        return 0;
    default:
        return UiCtlInstance<VnUnlockItemType>::Proc(hdr, msg, result);
    }
}
