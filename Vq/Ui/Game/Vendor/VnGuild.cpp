// VnGuild.cpp: the guild registration page with its name-and-tag editor, and the guild service page with its
// service element.
#include "Vq/Ui/Game/Vendor/VnGuild.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Controls/UiNameCreator.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/Game/Controls/GmCtlSelection.h"
#include "Vq/Ui/Game/GmGold.h"
#include "Vq/Ui/Game/Vendor/VnGuildLocal.h"
#include "Vq/Ui/Game/Vendor/VnLocal.h"
#include "Vq/Ui/Game/Vendor/VnSell.h"
#include "Vq/Ui/Game/Vendor/VnTransaction.h"
#include "Vq/Ui/Game/Vendor/VnUnlockLocal.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace {

// Indexed by service number, so the order of the rows is fixed. A row holds two text ids, the icon
// cell and the price. For services 1 to 11 the cell is the service less one, but 12, 13 and 14 use
// cells 13, 11 and 12, so the cell can't be computed from the service. Row 0 is a placeholder
// without texts or icon.
constexpr VnGuildServiceInfo VN_GUILD_SERVICE_TABLE[VN_GUILD_SERVICES] = {
    {VN_TEXT_NONE, VN_TEXT_NONE, -1, 1000},
    {986, 987, 0, 10000},
    {988, 989, 1, 100000},
    {990, 991, 2, 50000},
    {992, 993, 3, 100000},
    {994, 995, 4, 100000},
    {996, 997, 5, 25000},
    {998, 999, 6, 50000},
    {1000, 1001, 7, 100000},
    {1002, 1003, 8, 10000},
    {1004, 1005, 9, 25000},
    {1006, 1007, 10, 10000},
    {79112, 79113, 13, 10000},
    {79114, 79115, 11, 10000},
    {79116, 79117, 12, 10000},
};
constexpr uint32_t VN_GUILD_TEXT_OWNED = 981, VN_GUILD_TEXT_ADD = 982, VN_GUILD_TEXT_SHORT = 983,
                   VN_GUILD_TEXT_HAS = 984, VN_GUILD_TEXT_TITLE = 985, VN_GUILD_TEXT_EXIT = 967,
                   VN_GUILD_TEXT_BOUGHT = 1834, VN_GUILD_TEXT_REGISTER = 35, VN_GUILD_TEXT_IN_GUILD = 1032,
                   VN_GUILD_TEXT_NAME_LABEL = 1025, VN_GUILD_TEXT_TAG_LABEL = 1026, VN_GUILD_TEXT_LITERAL = 8;
constexpr uint32_t VN_GUILD_REASON_NAME = 14; // the name is taken: the message repeats it
constexpr uint32_t VN_GUILD_STYLE_OWNED = 0xa0100, VN_GUILD_STYLE_NAME = 0x20000,
                   VN_GUILD_STYLE_PRICE = 0x20100;
constexpr int32_t VN_GUILD_OWNED_TEXT_STYLE = 4, VN_GUILD_DETAIL_NAME_TEXT_STYLE = 7,
                  VN_GUILD_LABEL_TEXT_STYLE = 7;
constexpr uint32_t VN_GUILD_LABEL_COLOR = 0xFFFFEAB8;
constexpr uint32_t VN_GUILD_STYLE_HIGHLIGHT = 0x300;
// The services' icons: 64 x 64 cells of art 175137.
constexpr uint32_t VN_GUILD_ICON_ART = 175137;
constexpr unsigned VN_GUILD_ICON_CELLS = 16, VN_GUILD_ICON_FORMAT = 17, VN_GUILD_ICON_OP = 7,
                   VN_GUILD_ICON_FLAGS = 18;
// One image list shared by all service elements. VnGuildServiceElementProc creates it when the
// class registers and closes it when the class unregisters; the elements check it for null and
// then go without an icon.
HFrameImageList s_vnGuildIcons = nullptr;
constexpr float VN_GUILD_ICON_ITEM = 24, VN_GUILD_ICON_DETAIL = 64;
constexpr float VN_GUILD_DETAIL_HEIGHT = 150, VN_GUILD_ITEM_MIN_HEIGHT = 24, VN_GUILD_ITEM_PAD = 4;
// The element's margins: an item's edges, the gap after the icon and after each part at the right; the
// detail's extra gap at the right of its top strip.
constexpr float VN_GUILD_ITEM_EDGE_X = 4, VN_GUILD_ITEM_EDGE_Y = 2, VN_GUILD_ROW_GAP = 4, VN_GUILD_DETAIL_GAP = 10;
constexpr float VN_GUILD_SERVICE_BUTTON_WIDTH = 120, VN_GUILD_REGISTER_BUTTON_WIDTH = 100;
// Placements of the pages' and elements' children.
constexpr uint32_t VN_GUILD_PLACE_FILL = FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y,
                   VN_GUILD_PLACE_ICON = FRAME_MARGINS_CENTER | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_X,
                   VN_GUILD_PLACE_TRAILING = FRAME_MARGINS_CENTER | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_X,
                   VN_GUILD_PLACE_NAME = FRAME_MARGINS_CENTER | FRAME_MARGINS_FILL_X,
                   VN_GUILD_PLACE_TOP_ROW = FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y,
                   VN_GUILD_PLACE_BUTTON = FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_X,
                   VN_GUILD_PLACE_DETAIL = FRAME_MARGINS_BOTTOM | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y,
                   VN_GUILD_PLACE_STACK = FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_Y,
                   VN_GUILD_PLACE_PRICE = FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_Y;

uint32_t VnGuildButton(uint32_t parent, uint32_t code, uint32_t textId, const wchar* name) {
    // The caption lives on this stack frame, so its address is good only until the function
    // returns.
    const CtlBtnCreateParam caption = {TextGet(textId)};
    return FrameCreate(parent, 0, code, UiCtlBtnProc, (uintptr_t)&caption, name);
}

// Places a page's buttons side by side from the bottom right, each width wide, and takes the taller one off
// the bottom of *margins.
void VnGuildPlaceButtons(MathRect* margins, float width, std::initializer_list<uint32_t> buttons) {
    // The buttons use up width in this copy, so the caller's margins keep their full width and
    // lose height alone. The first button listed ends up furthest right: {Exit, Add} puts Add to
    // the left of Exit.
    MathRect row = *margins;
    float height = 0;
    for (const uint32_t button : buttons) {
        // A page may pass a child it doesn't have in its present mode, such as the register button
        // while the player is in a guild; the id is then 0 and takes no room.
        if (!button) continue;
        // Made afresh for each button, because the placement writes the resulting size back into
        // it.
        FrameMarginsParams params = {FRAME_MARGINS_INPUT_WIDTH, width, 0, {}, {}};
        FrameMarginsPlace(button, VN_GUILD_PLACE_BUTTON, &row, &params);
        height = std::max(height, params.placedSize.y);
    }
    // Done once after the loop, as the buttons share one row. With no button placed the height is
    // 0 and the margins stay as they were.
    FrameMarginsShrink(height, FRAME_MARGINS_BOTTOM, margins);
}

// The failure box of a page: an old one goes first.
void VnGuildFailureBox(uint32_t page, uint32_t code, const wchar* coded) {
    // The box is found by its child code, so removing the old one keeps that code unique when a
    // second failure comes before the first was dismissed.
    if (const uint32_t old = FrameGetChild(page, code)) FrameDestroy(old);
    FrameCreate(page, DLG_MSG_STYLE_BTN_OK, code, UiCtlMsgBoxProc, (uintptr_t)coded, nullptr);
}

// ---- Service element

class VnGuildElement : public UiCtlHandler {
public:
    // One class serves both as a list item and as the detail panel; the DETAIL style tells them
    // apart. An item has a highlight and no description, the detail the reverse, so code shared by
    // both looks these children up and skips a missing one.
    void OnCreate(uintptr_t record) override {
        // The record points to a slot that holds the create parameter, hence the double
        // indirection. The parameter is null for the detail panel.
        const VnGuildElementCreate* create = *(const VnGuildElementCreate* const*)record;
        const bool detail = FrameTestStyles(frameId, VN_GUILD_ELEMENT_STYLE_DETAIL) != 0;
        if (!detail)
            FrameCreate(frameId, VN_GUILD_STYLE_HIGHLIGHT, VN_GUILD_ELEMENT_CHILD_HIGHLIGHT,
                        GmCtlSelectionProc, 0, u"Selection");
        const CtlImageListDesc icon = {s_vnGuildIcons, -1};
        // Starts hidden and without a cell (-1); SetService shows it once a service with an icon
        // is set.
        FrameShow(FrameCreate(frameId, 0, VN_GUILD_ELEMENT_CHILD_ICON, CtlImageListProc,
                              s_vnGuildIcons ? (uintptr_t)&icon : 0, u"Icon"),
                  0);
        const uint32_t owned = FrameCreate(frameId, VN_GUILD_STYLE_OWNED, VN_GUILD_ELEMENT_CHILD_OWNED,
                                           CtlTextProc, 0, u"TxtOwned");
        CtlTextSetText(owned, TextGet(VN_GUILD_TEXT_OWNED));
        FrameSetTextStyle(owned, VN_GUILD_OWNED_TEXT_STYLE);
        // Hidden at first while the price is shown; from then on SetOwned switches the two as a
        // pair.
        FrameShow(owned, 0);
        const uint32_t name = FrameCreate(frameId, VN_GUILD_STYLE_NAME, VN_GUILD_ELEMENT_CHILD_NAME,
                                          CtlTextProc, 0, u"TxtName");
        if (detail) FrameSetTextStyle(name, VN_GUILD_DETAIL_NAME_TEXT_STYLE);
        CtlTextSetColor(name, VN_GUILD_NAME_COLOR);
        if (detail)
            FrameCreate(frameId, 0, VN_GUILD_ELEMENT_CHILD_DESCRIPTION, CtlTextProc, 0, u"TxtDescription");
        FrameCreate(frameId, VN_GUILD_STYLE_PRICE, VN_GUILD_ELEMENT_CHILD_PRICE, GmGoldProc, 0, u"Gold");
        FrameApplyForm(frameId, detail ? u"VnGuildService-Detail" : u"VnGuildService-Item");
        // A list item gets its service and owned state here for good or until a message changes
        // them. The detail has no record and is filled by the page through the SERVICE and OWNED
        // messages.
        if (create) {
            SetService(create->service);
            SetOwned(create->owned != 0);
        }
    }
    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        if (mouse.button != 0) return;
        // A double click is reported with its own code instead of the click's, so a listener that
        // selects on a click has to handle both.
        FrameNotify(frameId,
                    mouse.flags & FRAME_MOUSE_DOUBLE_CLICK ? VN_GUILD_ELEMENT_NOTIFY_DOUBLE_CLICK
                                                           : VN_GUILD_ELEMENT_NOTIFY_CLICK,
                    0, 0);
    }
    // The detail is 150 high; a list item two lines of text high, at least 24, and 4 more; both as wide as
    // offered.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& m = *(const FrameMsgMeasure*)record;
        if (!m.result) return;
        const bool detail = FrameTestStyles(frameId, VN_GUILD_ELEMENT_STYLE_DETAIL) != 0;
        // With a text height of 10 the lines come to 20, the minimum of 24 wins and the item is 28
        // high; with 15 they come to 30 and the item is 34 high.
        const float lines = std::max(2 * FrameGetTextHeight(frameId), VN_GUILD_ITEM_MIN_HEIGHT);
        *m.result = {m.width, detail ? VN_GUILD_DETAIL_HEIGHT : lines + VN_GUILD_ITEM_PAD};
    }
    // A list item: the highlight covers it, its row sits inside 4 and 2 unit edges. The detail: its row is a
    // strip 64 high at the top, the description below it after one text line.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        if (!FrameTestStyles(frameId, VN_GUILD_ELEMENT_STYLE_DETAIL)) {
            // A copy taken before the edges come off, so the highlight reaches the item's full
            // bounds while the row is inset.
            MathRect all = margins;
            if (const uint32_t highlight = Child(VN_GUILD_ELEMENT_CHILD_HIGHLIGHT))
                FrameMarginsPlace(highlight, VN_GUILD_PLACE_FILL, &all, nullptr);
            FrameMarginsShrink(VN_GUILD_ITEM_EDGE_X, FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT, &margins);
            FrameMarginsShrink(VN_GUILD_ITEM_EDGE_Y, FRAME_MARGINS_TOP | FRAME_MARGINS_BOTTOM, &margins);
            PlaceRow(margins, VN_GUILD_ICON_ITEM, 0);
            return;
        }
        MathRect strip = margins;
        // Y grows upward, so y1 is the top edge: a detail 150 high gets its strip from 86 to 150.
        // If the element is lower than 64, the strip stops at the bottom edge.
        strip.y0 = std::max(margins.y0, margins.y1 - VN_GUILD_ICON_DETAIL);
        PlaceRow(strip, VN_GUILD_ICON_DETAIL, VN_GUILD_DETAIL_GAP);
        // The strip was placed from its own rectangle and took nothing off margins, so its height
        // comes off here together with the blank line.
        FrameMarginsShrink(VN_GUILD_ICON_DETAIL + FrameGetTextHeight(frameId), FRAME_MARGINS_TOP, &margins);
        FrameMarginsPlace(Child(VN_GUILD_ELEMENT_CHILD_DESCRIPTION), VN_GUILD_PLACE_FILL, &margins, nullptr);
    }
    // A non-null record turns the highlight on and a null one turns it off. The detail panel has
    // no highlight and does nothing.
    void OnMouseHover(uintptr_t record) override {
        if (const uint32_t highlight = Child(VN_GUILD_ELEMENT_CHILD_HIGHLIGHT))
            FrameSendMsg(highlight, GM_CTL_SELECTION_MSG_HIGHLIGHT, record ? 1 : 0, nullptr);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        // Both messages run the same code, with the message id deciding on or off, so the
        // highlight and the name's color can't disagree.
        case VN_GUILD_ELEMENT_MSG_DESELECT:
        case VN_GUILD_ELEMENT_MSG_SELECT:
            if (const uint32_t highlight = Child(VN_GUILD_ELEMENT_CHILD_HIGHLIGHT))
                FrameSendMsg(highlight, GM_CTL_SELECTION_MSG_SELECT,
                             hdr->msgId == VN_GUILD_ELEMENT_MSG_SELECT ? 1 : 0, nullptr);
            CtlTextSetColor(Child(VN_GUILD_ELEMENT_CHILD_NAME), hdr->msgId == VN_GUILD_ELEMENT_MSG_SELECT
                                                                    ? VN_GUILD_NAME_COLOR_SELECTED
                                                                    : VN_GUILD_NAME_COLOR);
            return true;
        case VN_GUILD_ELEMENT_MSG_OWNED:
            SetOwned(msg != 0);
            return true;
        // Changes the service alone and leaves the owned state as it was, so a sender that
        // switches the detail to another service must send OWNED too.
        case VN_GUILD_ELEMENT_MSG_SERVICE:
            SetService((uint32_t)msg);
            return true;
        default:
            return false;
        }
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // The icon in its square cell at the left, then from the right the price and the owned label (those
    // shown, each one style line high), the name two text lines high in what is left.
    void PlaceRow(MathRect margins, float iconSide, float rightGap) {
        // The margins came by value, so the caller's rectangle is untouched. The order of the
        // placements matters: each part takes its room from what is left, and the name has to come
        // last because it fills the remainder.
        FrameMarginsParams cell = {FRAME_MARGINS_INPUT_WIDTH | FRAME_MARGINS_INPUT_HEIGHT, iconSide, iconSide, {}, {}};
        FrameMarginsPlace(Child(VN_GUILD_ELEMENT_CHILD_ICON), VN_GUILD_PLACE_ICON, &margins, &cell);
        FrameMarginsShrink(VN_GUILD_ROW_GAP, FRAME_MARGINS_LEFT, &margins);
        if (rightGap) FrameMarginsShrink(rightGap, FRAME_MARGINS_RIGHT, &margins);
        for (const uint32_t code : {VN_GUILD_ELEMENT_CHILD_PRICE, VN_GUILD_ELEMENT_CHILD_OWNED}) {
            const uint32_t part = Child(code);
            // A hidden part takes neither width nor gap. As SetOwned shows one of the two at a
            // time, the name gets the room the other would have used.
            if (!FrameIsShown(part)) continue;
            FrameMarginsParams line = {FRAME_MARGINS_INPUT_HEIGHT, 0, FrameGetTextHeight(part), {}, {}};
            FrameMarginsPlace(part, VN_GUILD_PLACE_TRAILING, &margins, &line);
            FrameMarginsShrink(VN_GUILD_ROW_GAP, FRAME_MARGINS_RIGHT, &margins);
        }
        const uint32_t name = Child(VN_GUILD_ELEMENT_CHILD_NAME);
        FrameMarginsParams lines = {FRAME_MARGINS_INPUT_HEIGHT, 0, 2 * FrameGetTextHeight(name), {}, {}};
        FrameMarginsPlace(name, VN_GUILD_PLACE_NAME, &margins, &lines);
    }
    void SetOwned(bool owned) {
        FrameShow(Child(VN_GUILD_ELEMENT_CHILD_OWNED), owned);
        FrameShow(Child(VN_GUILD_ELEMENT_CHILD_PRICE), !owned);
    }
    void SetService(uint32_t service) {
        // Any number may be passed: VnGuildService answers for values outside the table too. With
        // VN_GUILD_SERVICES the element goes blank, with no text, a hidden icon and a price of 0.
        const VnGuildServiceInfo info = VnGuildService(service);
        const uint32_t icon = Child(VN_GUILD_ELEMENT_CHILD_ICON);
        // The index is set only when there is a cell for it. Otherwise the icon keeps its earlier
        // cell and is hidden by the next line, so the old picture doesn't show.
        if (s_vnGuildIcons && info.icon >= 0) CtlImageListSetIndex(icon, info.icon);
        FrameShow(icon, s_vnGuildIcons && info.icon >= 0);
        FrameSetUserData(Child(VN_GUILD_ELEMENT_CHILD_NAME), service);
        CtlTextSetText(Child(VN_GUILD_ELEMENT_CHILD_NAME), TextGet(info.name));
        FrameSendMsg(Child(VN_GUILD_ELEMENT_CHILD_PRICE), GM_GOLD_MSG_SET_AMOUNT, info.price, nullptr);
        if (const uint32_t description = Child(VN_GUILD_ELEMENT_CHILD_DESCRIPTION))
            CtlTextSetText(description, TextGet(info.description));
    }
};

// The list: its items one under the other in service order, each as high as it measures; passes an item's
// clicks on to the page with the item's service.
class VnGuildServiceList : public UiCtlHandler {
public:
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        // An item's child code is its service number, so walking the codes gives service order
        // whatever order the items were created in. Services that weren't offered have no child
        // and leave no gap.
        for (uint32_t service = 0; service < VN_GUILD_SERVICES; ++service)
            if (const uint32_t item = FrameGetChild(frameId, service))
                FrameMarginsPlace(item, VN_GUILD_PLACE_TOP_ROW, &margins, nullptr);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        // The child code goes out as wparam, which is how the page learns the service without
        // knowing the item frames.
        if (n.notifyId == VN_GUILD_ELEMENT_NOTIFY_CLICK || n.notifyId == VN_GUILD_ELEMENT_NOTIFY_DOUBLE_CLICK)
            FrameNotify(frameId, n.notifyId, n.childCode, 0);
    }
};

int32_t VnGuildServiceListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnGuildServiceList>::Proc(hdr, msg, result);
}

// ---- Add-service page

class VnGuildAddService : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The record points to a slot holding the announcement's address. Whatever is needed later
        // is copied into members, as the pointer isn't kept.
        const VnServiceRecord* service = record ? (const VnServiceRecord*)*(const uintptr_t*)record : nullptr;
        if (!service) ASSERT_TEXT("param");
        if (service->service != CHAR_TRANSACTION_GUILD_ADD_SERVICE)
            ASSERT_TEXT("param->service == CHAR_TRANSACTION_GUILD_ADD_SERVICE");
        // Bit s says that the guild has service s already; word4 has the same layout and says
        // which services are offered. The two are independent, so an offered service can be shown
        // as owned.
        m_owned = service->word5;
        CtlTextSetText(FrameCreate(frameId, 0, VN_GUILD_SERVICE_CHILD_TITLE, CtlTextProc, 0, u"TxtTitle"),
                       TextGet(VN_GUILD_TEXT_TITLE));
        VnGuildButton(frameId, VN_GUILD_SERVICE_CHILD_ADD, VN_GUILD_TEXT_ADD, u"BtnAdd");
        VnGuildButton(frameId, VN_GUILD_SERVICE_CHILD_EXIT, VN_GUILD_TEXT_EXIT, u"BtnExit");
        // Comes before the loop below because the items are created as its children.
        const uint32_t list =
            FrameCreate(frameId, 0, VN_GUILD_SERVICE_CHILD_LIST, VnGuildServiceListProc, 0, u"List");
        FrameCreate(frameId, VN_GUILD_ELEMENT_STYLE_DETAIL, VN_GUILD_SERVICE_CHILD_DETAIL,
                    VnGuildServiceElementProc, 0, u"Detail");
        // Bit 15 and above name no service: the server's mask is taken only where the table has rows.
        for (uint32_t s = 0; s < VN_GUILD_SERVICES; ++s) {
            // The shift binds tighter than the mask, so this tests bit s: a word4 of 0x12 offers
            // services 1 and 4.
            if (!(service->word4 >> s & 1)) continue;
            // Lives for one turn of the loop; the element's OnCreate reads what it needs from it
            // and keeps no pointer.
            const VnGuildElementCreate item = {s, m_owned >> s & 1};
            FrameCreate(list, 0, s, VnGuildServiceElementProc, (uintptr_t)&item, nullptr);
        }
        FrameApplyForm(frameId, u"VnGuildAddService");
        // Nothing is selected yet, so this blanks the detail panel, and the next call leaves the
        // Add button disabled.
        Detail();
        UpdateButton();
        // Subscribed last, when the list, detail and button that the message handlers work on
        // exist.
        for (uint32_t msgId : {VN_UI_TRANSACTION_FAILED, VN_UI_TRANSACTION_DONE, UI_MSG_ITEM_0EC})
            FrameSubscribeMsg(frameId, msgId);
    }
    // The title across the top and a line below it, the buttons at the bottom right, the detail above them
    // when it takes at most half of what is left, the list in the rest.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        const uint32_t title = Child(VN_GUILD_SERVICE_CHILD_TITLE);
        FrameMarginsPlace(title, VN_GUILD_PLACE_TOP_ROW, &margins, nullptr);
        FrameMarginsShrink(FrameGetTextHeight(title), FRAME_MARGINS_TOP, &margins);
        // Exit is listed first and so sits in the corner with Add to its left.
        VnGuildPlaceButtons(&margins, VN_GUILD_SERVICE_BUTTON_WIDTH,
                            {Child(VN_GUILD_SERVICE_CHILD_EXIT), Child(VN_GUILD_SERVICE_CHILD_ADD)});
        const uint32_t detail = Child(VN_GUILD_SERVICE_CHILD_DETAIL);
        MathVec2 size = {0, 0};
        FrameMeasure(&size, detail, {margins.x1 - margins.x0, margins.y1 - margins.y0});
        // The detail measures 150, so it needs at least 300 units between the title and the
        // buttons: at 300 it is shown, at 299 it is hidden and the list takes the whole space.
        const bool fits = size.y <= 0.5f * (margins.y1 - margins.y0);
        FrameShow(detail, fits);
        if (fits) {
            // Pins the height to the measured one, since the placement itself settles just the
            // width and the side.
            FrameMarginsParams params = {FRAME_MARGINS_INPUT_HEIGHT, 0, size.y, {}, {}};
            FrameMarginsPlace(detail, VN_GUILD_PLACE_DETAIL, &margins, &params);
        }
        FrameMarginsPlace(Child(VN_GUILD_SERVICE_CHILD_LIST), VN_GUILD_PLACE_FILL, &margins, nullptr);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        switch (n.childCode) {
        case VN_GUILD_SERVICE_CHILD_EXIT:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) FrameNotify(frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
            return;
        case VN_GUILD_SERVICE_CHILD_ADD:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) Add();
            return;
        case VN_GUILD_SERVICE_CHILD_LIST:
            // The value is used as a service number below, so anything past the table is dropped
            // before it reaches Select.
            if (n.wparam >= VN_GUILD_SERVICES) return;
            if (n.notifyId == VN_GUILD_ELEMENT_NOTIFY_CLICK ||
                n.notifyId == VN_GUILD_ELEMENT_NOTIFY_DOUBLE_CLICK) {
                // Selecting comes first because it refreshes the Add button for this service. The
                // double click then presses that button, so it takes the same path through Add and
                // its checks as a normal click.
                Select((uint32_t)n.wparam);
                if (n.notifyId == VN_GUILD_ELEMENT_NOTIFY_DOUBLE_CLICK)
                    CtlBtnClick(Child(VN_GUILD_SERVICE_CHILD_ADD));
            }
            return;
        default:
            return;
        }
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        const uint32_t* words = (const uint32_t*)msg;
        switch (hdr->msgId) {
        case UI_MSG_ITEM_0EC:
            // UpdateButton reads the player's gold anew, so the button and its tooltip follow the
            // present amount.
            UpdateButton();
            return true;
        case VN_UI_TRANSACTION_DONE:
            // Results of other transaction kinds arrive here too. A result counts only if its
            // first word names this kind and a purchase of this page is waiting; otherwise it is
            // swallowed without effect.
            if (words && words[0] == CHAR_TRANSACTION_GUILD_ADD_SERVICE && m_pending != VN_GUILD_SERVICES) {
                // Saved before the reset because the steps below need the service. It can differ
                // from m_selected: the player may pick another item while the answer is under way.
                const uint32_t bought = m_pending;
                m_pending = VN_GUILD_SERVICES;
                // The owned state is updated locally, without a new announcement. A pending
                // service is below VN_GUILD_SERVICES, so the shift stays within the word.
                m_owned |= 1u << bought;
                FrameSendMsg(FrameGetChild(Child(VN_GUILD_SERVICE_CHILD_LIST), bought),
                             VN_GUILD_ELEMENT_MSG_OWNED, 1, nullptr);
                VnUnlockCallsGet().chatLine(TextFormat(VN_GUILD_TEXT_BOUGHT, TEXT_PARAM_SEGMENT1,
                                                       TextGet(VnGuildService(bought).name)));
                // The panel is refreshed only if it still shows the bought service; the list item
                // was told on its own above.
                if (m_selected == bought) Detail();
                UpdateButton();
            }
            return true;
        case VN_UI_TRANSACTION_FAILED:
            if (words && words[0] == CHAR_TRANSACTION_GUILD_ADD_SERVICE && m_pending != VN_GUILD_SERVICES) {
                // Cleared before UpdateButton, which keeps the button disabled as long as a
                // purchase is pending. The owned mask is untouched, so the player can try again.
                m_pending = VN_GUILD_SERVICES;
                UpdateButton();
                VnGuildFailureBox(
                    frameId, VN_GUILD_SERVICE_CHILD_MESSAGE,
                    TextGet(VnTransactionErrorText(CHAR_TRANSACTION_GUILD_ADD_SERVICE, words[1])));
            }
            return true;
        default:
            return false;
        }
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // The range test comes first so that VN_GUILD_SERVICES, which stands for no selection, gives
    // false instead of reading a bit of the server's mask.
    bool Owned(uint32_t service) const { return service < VN_GUILD_SERVICES && (m_owned >> service & 1); }
    void Select(uint32_t service) {
        const uint32_t list = Child(VN_GUILD_SERVICE_CHILD_LIST);
        // The old item is deselected before the new one is selected. Clicking the selected item
        // again therefore turns it off and on and ends up selected.
        if (m_selected != VN_GUILD_SERVICES)
            FrameSendMsg(FrameGetChild(list, m_selected), VN_GUILD_ELEMENT_MSG_DESELECT, 0, nullptr);
        // A service without an item in the list can't be selected; the selection falls back to
        // none, and the detail and button follow below.
        m_selected = FrameGetChild(list, service) ? service : VN_GUILD_SERVICES;
        if (m_selected != VN_GUILD_SERVICES)
            FrameSendMsg(FrameGetChild(list, m_selected), VN_GUILD_ELEMENT_MSG_SELECT, 0, nullptr);
        Detail();
        UpdateButton();
    }
    // Sends the service and the owned flag together, since the element keeps the flag of the
    // previous service otherwise. With nothing selected this blanks the panel and clears the flag.
    void Detail() {
        const uint32_t detail = Child(VN_GUILD_SERVICE_CHILD_DETAIL);
        FrameSendMsg(detail, VN_GUILD_ELEMENT_MSG_SERVICE, m_selected, nullptr);
        FrameSendMsg(detail, VN_GUILD_ELEMENT_MSG_OWNED, Owned(m_selected) ? 1 : 0, nullptr);
    }
    void UpdateButton() {
        const uint32_t button = Child(VN_GUILD_SERVICE_CHILD_ADD);
        // Removed before the early return, so a disabled button doesn't keep the reason that
        // applied to an earlier selection.
        FrameClearTooltip(button);
        // While an answer is awaited or nothing is selected, the button is disabled without a
        // tooltip: there is no service-related reason to give.
        if (m_pending != VN_GUILD_SERVICES || m_selected == VN_GUILD_SERVICES) {
            FrameEnable(button, 0);
            return;
        }
        TArray<wchar> tip;
        // The same call decides whether the button is enabled and supplies the reason, so the
        // tooltip matches the state.
        const bool refused = VnGuildAddServiceTip(m_selected, Owned(m_selected), VnCallsGet().gold(), &tip);
        FrameEnable(button, !refused);
        // The size is in bytes and includes the terminator: a coded text of 10 characters is
        // passed as 11 times the size of a wchar.
        if (refused)
            FrameSetTooltip(button, 0, UiTipTextProc, (uintptr_t)tip.Ptr(),
                            (StrLen(tip.Ptr()) + 1) * (unsigned)sizeof(wchar));
    }
    void Add() {
        // The conditions are checked again here rather than trusting the button, whose state dates
        // from the last UpdateButton. The pending test limits the page to one purchase at a time.
        if (m_pending != VN_GUILD_SERVICES || m_selected == VN_GUILD_SERVICES || Owned(m_selected)) return;
        const uint32_t price = VnGuildService(m_selected).price;
        // Having exactly the price is enough, the same limit as in VnGuildAddServiceTip.
        if (VnCallsGet().gold() < price) return;
        // Why: the character module refuses while the character is blocked; the page shows that failure at
        // once instead of waiting for an answer that never comes.
        if (!VnGuildCallsGet().sendService(m_selected, price)) {
            VnGuildFailureBox(
                frameId, VN_GUILD_SERVICE_CHILD_MESSAGE,
                TextGet(VnTransactionErrorText(CHAR_TRANSACTION_GUILD_ADD_SERVICE, VN_REASON_REFUSED)));
            return;
        }
        // Set only once the request was accepted, so a refusal leaves the page ready for another
        // attempt.
        m_pending = m_selected;
        UpdateButton();
    }

    // Bit mask by service number, taken from the announcement and extended by each purchase that
    // succeeds.
    uint32_t m_owned = 0;
    // The service whose answer is awaited; VN_GUILD_SERVICES means none. Kept apart from
    // m_selected because the selection may move in the meantime.
    uint32_t m_pending = VN_GUILD_SERVICES;
    // The service shown in the detail panel, or VN_GUILD_SERVICES for none. If set, it has an item
    // in the list.
    uint32_t m_selected = VN_GUILD_SERVICES;
};

// ---- Name-and-tag editor

class VnGuildNameEditor : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        for (auto [code, text, name] :
             {std::tuple{VN_GUILD_EDITOR_CHILD_NAME_LABEL, VN_GUILD_TEXT_NAME_LABEL, u"TxtNameLabel"},
              std::tuple{VN_GUILD_EDITOR_CHILD_TAG_LABEL, VN_GUILD_TEXT_TAG_LABEL, u"TxtTagLabel"}}) {
            const uint32_t label = FrameCreate(frameId, 0, code, CtlTextProc, 0, name);
            CtlTextSetText(label, TextGet(text));
            FrameSetTextStyle(label, VN_GUILD_LABEL_TEXT_STYLE);
            CtlTextSetColor(label, VN_GUILD_LABEL_COLOR);
        }
        // Both fields use the same control; the create parameter chooses between the guild name
        // and the tag.
        FrameCreate(frameId, 0, VN_GUILD_EDITOR_CHILD_NAME, UiNameCreatorProc, NAME_CREATOR_GUILD, u"Name");
        FrameCreate(frameId, 0, VN_GUILD_EDITOR_CHILD_TAG, UiNameCreatorProc, NAME_CREATOR_GUILD_TAG, u"Tag");
        FrameApplyForm(frameId, u"VnGuildRegister-Editor");
        // Puts the keyboard in the name field, so the player can type without clicking first.
        FrameSetKeyFocus(FrameGetChild(frameId, VN_GUILD_EDITOR_CHILD_NAME));
    }
    // From the top: the name's label, half a line, the name, two lines, the tag's label, half a line, the tag.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        const float line = FrameGetTextHeight(frameId);
        // The second number is the gap below the part. With a line of 16 the gaps are 8, 32, 8 and
        // 0, which ties each label to its field and keeps the two pairs apart.
        const std::pair<uint32_t, float> stack[] = {{VN_GUILD_EDITOR_CHILD_NAME_LABEL, 0.5f * line},
                                                    {VN_GUILD_EDITOR_CHILD_NAME, 2 * line},
                                                    {VN_GUILD_EDITOR_CHILD_TAG_LABEL, 0.5f * line},
                                                    {VN_GUILD_EDITOR_CHILD_TAG, 0}};
        for (const auto& [code, gap] : stack) {
            FrameMarginsPlace(FrameGetChild(frameId, code), VN_GUILD_PLACE_STACK, &margins, nullptr);
            if (gap) FrameMarginsShrink(gap, FRAME_MARGINS_TOP, &margins);
        }
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        // A change in either field is reported the same way and without details; the page asks
        // with VN_GUILD_EDITOR_MSG_VALID whether both are acceptable.
        if (n.notifyId == UI_NAME_CREATOR_NOTIFY_CHANGED)
            FrameNotify(frameId, VN_GUILD_EDITOR_NOTIFY_CHANGED, 0, 0);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case VN_GUILD_EDITOR_MSG_NAME:
            // The result buffer is the sender's and must hold VN_GUILD_NAME_CHARS + 1 characters,
            // as that is the capacity passed on. The tag message below needs VN_GUILD_TAG_CHARS +
            // 1 in the same way.
            FrameSendMsg(FrameGetChild(frameId, VN_GUILD_EDITOR_CHILD_NAME), UI_NAME_CREATOR_MSG_GET_TEXT,
                         VN_GUILD_NAME_CHARS + 1, result);
            return true;
        case VN_GUILD_EDITOR_MSG_TAG:
            FrameSendMsg(FrameGetChild(frameId, VN_GUILD_EDITOR_CHILD_TAG), UI_NAME_CREATOR_MSG_GET_TEXT,
                         VN_GUILD_TAG_CHARS + 1, result);
            return true;
        case VN_GUILD_EDITOR_MSG_VALID: {
            // Both start at 0, so a field that gives no answer counts as not valid.
            uint32_t name = 0, tag = 0;
            FrameSendMsg(FrameGetChild(frameId, VN_GUILD_EDITOR_CHILD_NAME), UI_NAME_CREATOR_MSG_IS_VALID, 0,
                         &name);
            FrameSendMsg(FrameGetChild(frameId, VN_GUILD_EDITOR_CHILD_TAG), UI_NAME_CREATOR_MSG_IS_VALID, 0,
                         &tag);
            *(uint32_t*)result = name && tag ? 1 : 0;
            return true;
        }
        default:
            return false;
        }
    }
};

// ---- Register page

class VnGuildRegister : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const VnServiceRecord* service = record ? (const VnServiceRecord*)*(const uintptr_t*)record : nullptr;
        if (!service) ASSERT_TEXT("param");
        if (service->service != CHAR_TRANSACTION_GUILD_REGISTER)
            ASSERT_TEXT("param->service == CHAR_TRANSACTION_GUILD_REGISTER");
        // The announced price is shown on the form, compared with the player's gold and sent with
        // the request, so the three agree.
        m_price = service->words[1];
        // Decides which of two layouts the page has: the form for a player without a guild,
        // otherwise a text naming his guild and an exit button.
        if (!VnGuildCallsGet().ownGuild()) {
            BuildForm();
            return;
        }
        m_mode = MODE_IN_GUILD;
        // May be null, in which case the text is formatted with an empty name.
        const wchar* guild = VnGuildCallsGet().ownGuildName();
        CtlTextSetText(FrameCreate(frameId, 0, VN_GUILD_REGISTER_CHILD_TEXT, CtlTextProc, 0, u"TxtGuild"),
                       TextFormat(VN_GUILD_TEXT_IN_GUILD, TEXT_PARAM_STR1, guild ? guild : u""));
        VnGuildButton(frameId, VN_GUILD_REGISTER_CHILD_EXIT, VN_GUILD_TEXT_EXIT, u"BtnExit");
        // The one message this mode needs: when it comes, AnswerMsg turns the page into the form.
        // The form's own messages are subscribed in BuildForm.
        FrameSubscribeMsg(frameId, UI_MSG_GUILD_RESET);
        FrameApplyForm(frameId, u"VnGuildRegister");
    }
    // The guild's text at the top, the buttons at the bottom right, the price above them at the right, the
    // name-and-tag editor in the rest; each part only in the mode that has it.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        // The parts are placed in this order because each one but the editor takes its height off
        // the margins; the editor then fills what remains.
        if (const uint32_t text = Child(VN_GUILD_REGISTER_CHILD_TEXT))
            FrameMarginsPlace(text, VN_GUILD_PLACE_STACK, &margins, nullptr);
        VnGuildPlaceButtons(&margins, VN_GUILD_REGISTER_BUTTON_WIDTH,
                            {Child(VN_GUILD_REGISTER_CHILD_EXIT), Child(VN_GUILD_REGISTER_CHILD_REGISTER)});
        if (const uint32_t price = Child(VN_GUILD_REGISTER_CHILD_PRICE))
            FrameMarginsPlace(price, VN_GUILD_PLACE_PRICE, &margins, nullptr);
        if (const uint32_t editor = Child(VN_GUILD_REGISTER_CHILD_EDITOR))
            FrameMarginsPlace(editor, VN_GUILD_PLACE_FILL, &margins, nullptr);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        switch (n.childCode) {
        case VN_GUILD_REGISTER_CHILD_EXIT:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) FrameNotify(frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
            return;
        case VN_GUILD_REGISTER_CHILD_REGISTER:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) Register();
            return;
        case VN_GUILD_REGISTER_CHILD_EDITOR:
            // Runs after each edit reported by the editor, so the register button follows the
            // validity of the name and tag as they are typed.
            if (n.notifyId == VN_GUILD_EDITOR_NOTIFY_CHANGED) UpdateButton();
            return;
        default:
            return;
        }
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        const uint32_t* words = (const uint32_t*)msg;
        switch (hdr->msgId) {
        case UI_MSG_GUILD_RESET:
            if (m_mode == MODE_IN_GUILD) {
                // Order matters here: BuildForm subscribes to this same message again, reuses the
                // exit button's child code and asserts MODE_UNINITIALIZED. So the subscription,
                // the children and the mode are cleared first.
                FrameUnsubscribeMsg(frameId, UI_MSG_GUILD_RESET);
                FrameDestroyChildren(frameId);
                m_mode = MODE_UNINITIALIZED;
                BuildForm();
            } else {
                // The form is already up, so it is enough to ask again whether registering is
                // possible.
                UpdateButton();
            }
            return true;
        case UI_MSG_GUILD_OWN:
            // Subscribed in form mode only. It closes the page whether or not a request of this
            // page is waiting.
            FrameNotify(frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
            return true;
        case UI_MSG_ITEM_0EC:
            UpdateButton();
            return true;
        case VN_UI_TRANSACTION_DONE:
            // Words[0] is the transaction kind. Without a request of its own under way the page
            // ignores the result, so a registration it didn't start won't close it here.
            if (words && words[0] == CHAR_TRANSACTION_GUILD_REGISTER && m_issued) {
                m_issued = false;
                FrameNotify(frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
            }
            return true;
        case VN_UI_TRANSACTION_FAILED:
            if (words && words[0] == CHAR_TRANSACTION_GUILD_REGISTER && m_issued) {
                // Cleared before UpdateButton, because CanRegister says no while a request is out.
                m_issued = false;
                UpdateButton();
                Failure(words[1]);
            }
            return true;
        default:
            return false;
        }
    }

private:
    // A page goes from UNINITIALIZED to one of the other two during creation. IN_GUILD can pass
    // through UNINITIALIZED to FORM on a guild reset; FORM isn't left again while the page lives.
    enum : uint32_t { MODE_UNINITIALIZED = 0, MODE_IN_GUILD = 1, MODE_FORM = 2 };
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void BuildForm() {
        if (m_mode != MODE_UNINITIALIZED) ASSERT_TEXT("m_mode == MODE_UNINITIALIZED");
        m_mode = MODE_FORM;
        // Sets up all the messages of the form at once. UpdateButton, which several of them lead
        // to, copes with a register button that doesn't exist yet.
        for (uint32_t msgId : {UI_MSG_GUILD_OWN, UI_MSG_GUILD_RESET, VN_UI_TRANSACTION_FAILED,
                               VN_UI_TRANSACTION_DONE, UI_MSG_ITEM_0EC})
            FrameSubscribeMsg(frameId, msgId);
        FrameCreate(frameId, 0, VN_GUILD_REGISTER_CHILD_EDITOR, VnGuildNameEditorProc, 0, u"NameEditor");
        FrameSendMsg(FrameCreate(frameId, 0, VN_GUILD_REGISTER_CHILD_PRICE, GmGoldProc, 0, u"Gold"),
                     GM_GOLD_MSG_SET_AMOUNT, m_price, nullptr);
        VnGuildButton(frameId, VN_GUILD_REGISTER_CHILD_REGISTER, VN_GUILD_TEXT_REGISTER, u"BtnRegister");
        VnGuildButton(frameId, VN_GUILD_REGISTER_CHILD_EXIT, VN_GUILD_TEXT_EXIT, u"BtnExit");
        FrameApplyForm(frameId, u"VnGuildRegister");
        // Brings the new button into line with the editor's first content, the gold and the guild
        // state.
        UpdateButton();
    }
    bool CanRegister() const {
        // Starts at 0, so a missing answer from the editor means the form can't be sent.
        uint32_t valid = 0;
        FrameSendMsg(Child(VN_GUILD_REGISTER_CHILD_EDITOR), VN_GUILD_EDITOR_MSG_VALID, 0, &valid);
        // The one place for the conditions; both the button's state and Register use it. Gold
        // equal to the price is enough.
        return !m_issued && !VnGuildCallsGet().ownGuild() && VnCallsGet().gold() >= m_price && valid;
    }
    void UpdateButton() {
        if (const uint32_t button = Child(VN_GUILD_REGISTER_CHILD_REGISTER))
            FrameEnable(button, CanRegister());
    }
    void Register() {
        // Asked again at the moment of the click, since the gold or the guild may have changed
        // after the button was last updated.
        if (!CanRegister()) return;
        // Disabled by hand because m_issued is still false here, and UpdateButton would leave the
        // button enabled.
        FrameEnable(Child(VN_GUILD_REGISTER_CHILD_REGISTER), 0);
        wchar tag[VN_GUILD_TAG_CHARS + 1] = {};
        // The name goes into a member because Failure may have to repeat it when the answer comes,
        // long after this call. The tag isn't needed again and stays local.
        FrameSendMsg(Child(VN_GUILD_REGISTER_CHILD_EDITOR), VN_GUILD_EDITOR_MSG_NAME, 0, m_name);
        FrameSendMsg(Child(VN_GUILD_REGISTER_CHILD_EDITOR), VN_GUILD_EDITOR_MSG_TAG, 0, tag);
        // Guarantees the terminator in the last element, whatever the editor wrote before it.
        m_name[VN_GUILD_NAME_CHARS] = 0;
        // Why: the character module refuses while the character is blocked; the page shows that failure at
        // once instead of waiting for an answer that never comes.
        if (!VnGuildCallsGet().sendRegister(m_price, m_name, tag)) {
            // As m_issued was not set, this enables the button again if the other conditions still
            // hold.
            UpdateButton();
            Failure(VN_REASON_REFUSED);
            return;
        }
        m_issued = true;
    }
    void Failure(uint32_t reason) {
        const uint32_t text = VnTransactionErrorText(CHAR_TRANSACTION_GUILD_REGISTER, reason);
        // Only the text for a taken name has a place for a parameter, which is the name as it was
        // sent, not what the editor holds now. The other reasons use their text as it is.
        VnGuildFailureBox(frameId, VN_GUILD_REGISTER_CHILD_MESSAGE,
                          reason == VN_GUILD_REASON_NAME
                              ? TextFormat(text, TEXT_PARAM_STR1, (const wchar*)m_name)
                              : TextGet(text));
    }

    uint32_t m_price = 0;
    uint32_t m_mode = MODE_UNINITIALIZED;
    // True from an accepted request until its result arrives; it blocks a second request and tells
    // this page's results from others.
    bool m_issued = false;
    // The name of the last request, kept for the failure message; the extra element is for the
    // terminator.
    wchar m_name[VN_GUILD_NAME_CHARS + 1] = {};
};

} // namespace

VnGuildServiceInfo VnGuildService(uint32_t service) {
    // Service 0 and numbers past the table are answered without reading it. Zero costs 1000, the
    // same as its table row, while an unknown number costs 0; neither has texts or an icon.
    // Service 2, for example, gives its row with icon 1 and price 100000.
    if (service >= VN_GUILD_SERVICES || !service)
        return {VN_TEXT_NONE, VN_TEXT_NONE, -1, service ? 0u : 1000u};
    return VN_GUILD_SERVICE_TABLE[service];
}

// Returns true when the service can't be bought and then fills *coded with the reason; on false
// *coded isn't touched. Ownership is tested first, so an owned service gives that reason even if
// the gold is short as well.
bool VnGuildAddServiceTip(uint32_t service, bool owned, uint32_t gold, TArray<wchar>* coded) {
    const VnGuildServiceInfo info = VnGuildService(service);
    if (owned) {
        TextFormatInto(coded, VN_GUILD_TEXT_HAS, TEXT_PARAM_SEGMENT1, TextGet(info.name));
        return true;
    }
    if (gold >= info.price) return false;
    wchar digits[16];
    // The early return above ensures gold is below the price, so the unsigned difference can't
    // wrap. For a price of 10000 and 7500 gold the digits are 2500. Ten digits and a terminator
    // are the most a 32-bit value needs, so 16 is enough.
    StrPrintf(digits, 16, u"%u", info.price - gold);
    TArray<wchar> missing;
    // The plain digits are turned into a coded text first, because the message below takes its two
    // parameters as coded segments: the service's name and the missing amount.
    TextFormatInto(&missing, VN_GUILD_TEXT_LITERAL, TEXT_PARAM_STR1, (const wchar*)digits);
    TextFormatInto(coded, VN_GUILD_TEXT_SHORT, TEXT_PARAM_SEGMENT1, TextGet(info.name),
                   TEXT_PARAM_SEGMENT1 + 1, missing.Ptr());
    return true;
}

int32_t VnGuildAddServiceProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnGuildAddService>::Proc(hdr, msg, result);
}
int32_t VnGuildServiceElementProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The class messages are handled before any instance is involved, since the icon list belongs
    // to the class and not to one element.
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        // A second registration would overwrite the handle and lose the first list.
        if (s_vnGuildIcons) ASSERT_TEXT("!s_iconImageList");
        // A sheet of 256 by 256 in cells of 64 by 64 gives 4 times 4, the 16 cells passed at the
        // end. The service table uses cells 0 to 13.
        s_vnGuildIcons =
            FrameImageListCreate(VN_GUILD_ICON_FORMAT, VN_GUILD_ICON_OP, VN_GUILD_ICON_FLAGS, {64, 64},
                                 {256, 256}, UiArtPath(VN_GUILD_ICON_ART).text, VN_GUILD_ICON_CELLS);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseIfValid(s_vnGuildIcons);
        // Reset so that a later registration passes the assertion above and no element picks up
        // the closed handle.
        s_vnGuildIcons = nullptr;
        return 0;
    default:
        return UiCtlInstance<VnGuildElement>::Proc(hdr, msg, result);
    }
}
int32_t VnGuildRegisterProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnGuildRegister>::Proc(hdr, msg, result);
}
int32_t VnGuildNameEditorProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnGuildNameEditor>::Proc(hdr, msg, result);
}
