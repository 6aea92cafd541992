// InvAccount.cpp: the account storage window: its pages and page tabs, the unlocked page count, the storage
// gold with Deposit and Withdraw, their prompts and the gold drags and drops.
#include "Vq/Ui/Game/Inventory/InvAccount.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/Game/GmGold.h"
#include "Vq/Ui/Game/GmGoldLocal.h"
#include "Vq/Ui/Game/GmSplit.h"
#include "Vq/Ui/Game/GmViewNotify.h"
#include "Vq/Ui/Game/Inventory/InvAccountLocal.h"
#include "Vq/Ui/Game/Inventory/InvBag.h"
#include "Vq/Ui/Game/Inventory/InvLocal.h"
#include "Vq/Ui/Game/Inventory/InvMaterial.h"
#include "Vq/Ui/Game/Inventory/InvMsg.h"
#include "Vq/Ui/Game/Inventory/InvSlot.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <bit>

namespace {

// Indexed by the entry that InvAccountPageEntry returns, not by page position. The values are
// image numbers in the tab icon list; one at or above INV_ACCOUNT_TAB_ICONS would leave its tab
// without an image.
constexpr uint32_t INV_ACCOUNT_ICONS[INV_ACCOUNT_PAGES] = {0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 16, 17};
// Text ids of the tab tooltips, in the same entry order as INV_ACCOUNT_ICONS; a change of order in
// one table needs the same change in the other.
constexpr uint32_t INV_ACCOUNT_TOOLTIPS[INV_ACCOUNT_PAGES] = {47760,  47761,  47762,  47763,  87534,
                                                              87535,  87536,  87537,  87538,  100282,
                                                              100283, 100284, 100285, 100279, 18435};
constexpr unsigned INV_ACCOUNT_BAG_PAGES = 14;
// Caps on two of the parts InvAccountUnlockedPages adds up. With the extra page the largest sum is
// 4 + 9 + 1 = 14, which equals INV_ACCOUNT_BAG_PAGES, so the count never passes the last bag page.
constexpr unsigned INV_ACCOUNT_CHAPTER_PAGES_MAX = 4, INV_ACCOUNT_BOUGHT_MAX = 9;

constexpr uint32_t INV_ACCOUNT_PAGES_STYLE = 0x22300, INV_ACCOUNT_PAGES_CLASS_STYLE = 0x8000;
constexpr uint32_t INV_ACCOUNT_GOLD_STYLE = 0x10300, INV_ACCOUNT_BUTTON_STYLE = 0x40300;
constexpr uint32_t INV_ACCOUNT_DEPOSIT_STYLE = 0x1000, INV_ACCOUNT_WITHDRAW_STYLE = 0x2000;
enum : uint32_t {
    INV_ACCOUNT_TEXT_DEPOSIT = 796,
    INV_ACCOUNT_TEXT_DEPOSIT_PROMPT = 797,
    INV_ACCOUNT_TEXT_DEPOSIT_OK = 798,
    INV_ACCOUNT_TEXT_WITHDRAW = 799,
    INV_ACCOUNT_TEXT_WITHDRAW_PROMPT = 800,
    INV_ACCOUNT_TEXT_WITHDRAW_OK = 801,
};
constexpr float INV_ACCOUNT_GOLD_HEIGHT = 24, INV_ACCOUNT_BUTTON_MIN_WIDTH = 120;
constexpr uint32_t INV_ACCOUNT_PLACE_TOP = FRAME_MARGINS_TOP | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_Y;
constexpr unsigned INV_ACCOUNT_NOTIFY_7 = 7;
constexpr unsigned INV_ACCOUNT_SEAM = 120; // the drag seam of the window and its tabs

// Tabs: the icon list of art 277149 (18 images of 32 x 32 on 256 x 256), 43 x 32, the hover timer.
constexpr uint32_t INV_ACCOUNT_ART_ICONS = 277149;
constexpr unsigned INV_ACCOUNT_TAB_ICONS = 18;
constexpr float INV_ACCOUNT_TAB_W = 43, INV_ACCOUNT_TAB_H = 32;
constexpr float INV_ACCOUNT_TAB_DX = 10, INV_ACCOUNT_TAB_DY = -4;
constexpr unsigned INV_ACCOUNT_TAB_LAYER = 5;
constexpr uint32_t INV_ACCOUNT_TAB_TIMER = 0;
constexpr float INV_ACCOUNT_TAB_HOVER_SECONDS = 0.5f, INV_ACCOUNT_TAB_FADED = 0.5f;
constexpr uint32_t INV_ACCOUNT_TIP_ANCHOR = 10, INV_ACCOUNT_TIP_ALIGN = 5;
constexpr uint32_t INV_ACCOUNT_SPLIT_MODIFIER = 0x4;

// One list shared by all tabs: made when the tab class registers, closed and nulled when it
// unregisters. Tab drawing skips the icon while it is null.
HFrameImageList s_iconImageList = nullptr;

// Yields the value of the dragged item's source, or 0 for a drag of another kind or one without
// data, so callers need not check the kind before the cast.
uint32_t InvAccountDragItem(uint32_t kind, const void* data) {
    return kind == MOUSE_OP_DRAG_ITEM && data ? ((const GmDragSource*)data)->value : 0;
}

// Sends the gold move of amount in the direction asked, clamped again to what may move now.
void InvAccountMoveGold(bool deposit, uint32_t amount) {
    const GmGoldCalls& gold = GmGoldCallsGet();
    const uint32_t carried = gold.gold(), storage = gold.storageGold();
    // Why: gold may have changed while a prompt was open; a move past the limits would wrap the totals.
    const uint32_t limit = deposit ? GmGoldStorableAmount() : GmGoldWithdrawableAmount();
    // The amount comes from a prompt or a button press and is only a request: asked for 700 with a
    // limit of 500, the move is 500. A limit of 0 ends in the logged return below.
    const uint32_t a = std::min(amount, limit);
    if (!a) {
        LogMsg(LOG_ERROR, "InvAccount: %s of %u gold with %u carried and %u stored moves nothing; not sent",
               deposit ? "deposit" : "withdrawal", amount, carried, storage);
        return;
    }
    // moveGold takes the two resulting totals, not the amount moved. With 500 carried and 100
    // stored, a deposit of 200 sends (300, 300) and a withdrawal of 100 sends (600, 0).
    if (deposit)
        InvAccountCallsGet().moveGold(carried - a, storage + a);
    else
        InvAccountCallsGet().moveGold(carried + a, storage - a);
}

// ---- Window

class InvAccount : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The record points to a word that in turn holds the address of the create data, so both
        // the record and that word may be null.
        const InvAccountCreate* given = record ? (const InvAccountCreate*)*(const uintptr_t*)record : nullptr;
        // Why: the mobile menu makes its storage page without the server's record; it opens as a storage
        // without the material and extra pages instead of failing the assertion the Part names.
        const InvAccountCreate none = {0, 0, 0};
        if (!given)
            LogMsg(LOG_ERROR, "InvAccount: opened without its create record; no material or extra page");
        const InvAccountCreate* create = given ? given : &none;
        // Set before the unlocked count is taken and before the pages control is made, as both
        // depend on it.
        m_extra = create->extra != 0;
        const InvAccountCalls& calls = InvAccountCallsGet();
        const uint32_t bagCount = calls.storageBagCount();
        const unsigned unlocked = InvAccountUnlockedPagesNow(m_extra);
        // The extra flag goes in as the create parameter; InvAccountPagesProc keeps it as user
        // data, from where the tabs fetch it.
        const uint32_t pages = FrameCreate(frameId, INV_ACCOUNT_PAGES_STYLE, INV_ACCOUNT_CHILD_PAGES,
                                           InvAccountPagesProc, m_extra, nullptr);
        // Why: the Part asserts a storage bag; the count is server data, so a storage without one opens
        // empty.
        if (!bagCount)
            LogMsg(LOG_ERROR, "InvAccount: the account storage holds no bag; the window opens without pages");
        else if (pages)
            AddPages(pages, create->material != 0, bagCount, unlocked);
        const uint32_t gold =
            FrameCreate(frameId, INV_ACCOUNT_GOLD_STYLE, INV_ACCOUNT_CHILD_GOLD, GmGoldProc, 0, nullptr);
        if (gold) FrameAddClass(gold, UiFrameBorderProc, 0);
        Button(INV_ACCOUNT_CHILD_DEPOSIT, INV_ACCOUNT_TEXT_DEPOSIT);
        Button(INV_ACCOUNT_CHILD_WITHDRAW, INV_ACCOUNT_TEXT_WITHDRAW);
        FrameSetMouseMask(frameId, FRAME_MOUSE_DRAG, 0);
        // Both gold messages arrive in AnswerMsg, which brings the two buttons up to date.
        FrameSubscribeMsg(frameId, ITEM_UI_GOLD);
        FrameSubscribeMsg(frameId, ITEM_UI_GOLD_STORAGE);
        // Must follow the creation of the buttons, which are looked up by child code, and gives
        // them their first state without waiting for a gold message.
        EnableButtons();
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float t = FrameGetTextHeight(frameId);
        MathRect margins = {0, 0, layout.width, layout.height};
        Stack(&margins, t, nullptr);
    }

    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        const float t = FrameGetTextHeight(frameId);
        MathRect margins = {0, 0, measure.width, measure.height};
        MathVec2 size = {0, 0};
        // Measuring runs the same stacking as the layout, so the order and gaps asked for match
        // those placed later.
        Stack(&margins, t, &size);
        *measure.result = size;
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        // The children handled here all report with the same notification id; the child code tells
        // them apart, and the meaning of wparam changes with it: a page code, a drag record's
        // address or an amount of gold.
        if (notify.notifyId != INV_ACCOUNT_NOTIFY_7) return;
        switch (notify.childCode) {
        case INV_ACCOUNT_CHILD_PAGES:
            // Remembers the page code just shown; AddPages reads it back the next time the window
            // is made.
            InvCallsGet().setPrefValue(INV_ACCOUNT_PREF_PAGE, (uint32_t)notify.wparam);
            break;
        case INV_ACCOUNT_CHILD_GOLD:
            // Here wparam is the address of a drag record. An accepted drag of the gold display
            // acts as a press of Withdraw, so it takes the same path through Pressed, its limits
            // and its prompt.
            if (notify.wparam && ((const FrameMsgDrag*)notify.wparam)->accept)
                if (const uint32_t withdraw = FrameGetChild(frameId, INV_ACCOUNT_CHILD_WITHDRAW))
                    CtlBtnClick(withdraw);
            break;
        case INV_ACCOUNT_CHILD_DEPOSIT:
            Pressed(true);
            break;
        case INV_ACCOUNT_CHILD_WITHDRAW:
            Pressed(false);
            break;
        case INV_ACCOUNT_CHILD_DEPOSIT_PROMPT:
            // The prompt's amount is not taken as final: InvAccountMoveGold clamps it to the limit
            // at this moment.
            InvAccountMoveGold(true, (uint32_t)notify.wparam);
            break;
        case INV_ACCOUNT_CHILD_WITHDRAW_PROMPT:
            InvAccountMoveGold(false, (uint32_t)notify.wparam);
            break;
        default:
            break;
        }
    }

    // Answers drags over the window itself. Only gold is taken, and only while some of it can be
    // stored; the answer goes both into the drag's accept word, when it has one, and into the
    // return value.
    int32_t Drag(unsigned msgId, const FrameMsgDrag& drag) {
        if (drag.value != MOUSE_OP_DRAG_GOLD) return INV_ACCEPT_NONE;
        const int32_t accept = GmGoldStorableAmount() ? INV_ACCEPT_STORAGE_GOLD : INV_ACCEPT_NONE;
        if (drag.acceptWord) *drag.acceptWord = accept;
        // The drop reads no amount from the drag. It clicks Deposit, and Pressed then decides
        // between moving a single coin and opening the prompt.
        if (msgId == FRAME_MSG_DROP && accept)
            if (const uint32_t deposit = FrameGetChild(frameId, INV_ACCOUNT_CHILD_DEPOSIT))
                CtlBtnClick(deposit);
        return accept;
    }

    // Returns true when the message is dealt with here; the answer is 0 for everything but a drag
    // sent through the seam.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case INV_ACCOUNT_SEAM:
            // In the seam message the result pointer carries the frame message id in, and msg
            // points to the drag record; without both the answer stays 0.
            if (msg && result) *answer = Drag(*(const unsigned*)result, *(const FrameMsgDrag*)msg);
            return true;
        case ITEM_UI_GOLD:
        case ITEM_UI_GOLD_STORAGE:
            EnableButtons();
            return true;
        default:
            return false;
        }
    }

private:
    void Button(uint32_t code, uint32_t text) {
        const uint32_t button =
            FrameCreate(frameId, INV_ACCOUNT_BUTTON_STYLE, code, UiCtlBtnProc, 0, nullptr);
        if (!button) return;
        FrameSetClassFlags(button, UiCtlBtnProc, UI_CTL_BTN_SECOND_LOOK, 0);
        CtlBtnSetText(button, TextGet(text));
    }

    void AddPages(uint32_t pages, bool material, uint32_t bagCount, unsigned unlocked) {
        const InvCalls& calls = InvCallsGet();
        // Tabs appear as soon as there is a choice: a material page, or more than one bag. A lone
        // bag gets a titled page instead.
        const bool tabs = material || bagCount > 1;
        const uint32_t style = tabs ? INV_ACCOUNT_PAGE_STYLE_TABS : 0;
        const uint32_t remembered = calls.prefValue(INV_ACCOUNT_PREF_PAGE);
        bool rememberedAdded = false;
        // The page code is the bag's offset from INV_ACCOUNT_STORAGE_FIRST, so the same number
        // serves as page code, remembered page and index against the unlocked count.
        for (unsigned i = 0; i < INV_ACCOUNT_BAG_PAGES; ++i) {
            const uint32_t bagSlot = INV_ACCOUNT_STORAGE_FIRST + i;
            const bool held = calls.bagSlotCount((int32_t)bagSlot) != 0;
            // Why: one untabbed page shows a single bag alone; the empty panes come only with the tabs.
            if (!held && !tabs) continue;
            const uint32_t page = CtlPageAddPage(
                pages, {nullptr, style, (int32_t)i, InvBagProc, held ? bagSlot : INV_ACCOUNT_NO_BAG});
            if (page && !tabs) FrameSetTitle(page, TextGet(INV_ACCOUNT_TEXT_SINGLE));
            // A page can be entered only if its bag is held and it lies within the unlocked count:
            // with 5 unlocked and seven bags held, codes 0 to 4 stay enabled and 5 and 6 are added
            // but disabled.
            const bool enabled = held && i < unlocked;
            if (!enabled) CtlPageEnablePage(pages, (int32_t)i, 0);
            // The preference may name a page that has since become unavailable; only one that is
            // enabled now counts as found.
            if (enabled && remembered == i) rememberedAdded = true;
        }
        if (material) {
            const uint32_t page = CtlPageAddPage(pages, {nullptr, style, (int32_t)INV_ACCOUNT_PAGE_MATERIAL,
                                                         InvElementBagProc, INV_MATERIAL_BAG_SLOT});
            if (page && !tabs) FrameSetTitle(page, TextGet(INV_ACCOUNT_TEXT_SINGLE));
            // Why: U never reaches 14, so the material page is left out of the unlocked-page rule, as its
            // tab's fade is; otherwise materials could never be entered.
            if (remembered == INV_ACCOUNT_PAGE_MATERIAL) rememberedAdded = true;
        }
        // Selected last, once the pages exist. When the remembered page was not added or is
        // disabled, no selection is made here and the choice stays with the page control.
        if (rememberedAdded) CtlPageSelectPage(pages, (int32_t)remembered);
    }

    // Gold display, a half-line gap, Deposit, Withdraw, a line's gap, the pages, from the top down; with size
    // the heights are summed and the widest taken instead of placing.
    void Stack(MathRect* margins, float t, MathVec2* size) {
        // Measures or places one child, depending on whether size is given. A child that does not
        // exist takes no room, so the stack closes up over it.
        auto place = [&](uint32_t code, uint32_t flags, FrameMarginsParams params) {
            const uint32_t child = FrameGetChild(frameId, code);
            if (!child) return;
            if (size) {
                MathVec2 used = {0, 0};
                FrameMarginsMeasure(child, flags, margins, &used, &params);
                size->x = std::max(size->x, used.x);
                size->y += used.y;
            } else {
                FrameMarginsPlace(child, flags, margins, &params);
            }
        };
        // The margins shrink in both modes, so the later children are measured against the same
        // remaining room as they are placed in. With a text height of 16 the two gaps are 8 and
        // 16.
        auto gap = [&](float amount) {
            if (size) size->y += amount;
            FrameMarginsShrink(amount, FRAME_MARGINS_TOP, margins);
        };
        place(INV_ACCOUNT_CHILD_GOLD, INV_ACCOUNT_PLACE_TOP,
              {FRAME_MARGINS_INPUT_HEIGHT, 0, INV_ACCOUNT_GOLD_HEIGHT, {}, {}});
        gap(t / 2);
        place(INV_ACCOUNT_CHILD_DEPOSIT, INV_ACCOUNT_PLACE_TOP,
              {FRAME_MARGINS_INPUT_MIN_WIDTH, INV_ACCOUNT_BUTTON_MIN_WIDTH, 0, {}, {}});
        place(INV_ACCOUNT_CHILD_WITHDRAW, INV_ACCOUNT_PLACE_TOP,
              {FRAME_MARGINS_INPUT_MIN_WIDTH, INV_ACCOUNT_BUTTON_MIN_WIDTH, 0, {}, {}});
        gap(t);
        // When measuring, the pages are asked for their own height like the other children; when
        // placing, they fill all that is left in both directions, so they have to come last.
        place(INV_ACCOUNT_CHILD_PAGES,
              size ? INV_ACCOUNT_PLACE_TOP : FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y,
              {0, 0, 0, {}, {}});
    }

    // A button needs gold on the giving side and room on the receiving side: Deposit is off with
    // nothing carried or with the storage at GM_GOLD_STORAGE_MAX, and Withdraw mirrors this with
    // the carried maximum.
    void EnableButtons() {
        const GmGoldCalls& gold = GmGoldCallsGet();
        const uint32_t carried = gold.gold(), storage = gold.storageGold();
        if (const uint32_t deposit = FrameGetChild(frameId, INV_ACCOUNT_CHILD_DEPOSIT))
            FrameEnable(deposit, carried && storage < GM_GOLD_STORAGE_MAX);
        if (const uint32_t withdraw = FrameGetChild(frameId, INV_ACCOUNT_CHILD_WITHDRAW))
            FrameEnable(withdraw, storage && carried < GM_GOLD_CARRIED_MAX);
    }

    void Pressed(bool deposit) {
        const uint32_t m = deposit ? GmGoldStorableAmount() : GmGoldWithdrawableAmount();
        // Why: the button is disabled whenever nothing may move; gold changing under a press is logged, not
        // fatal.
        if (!m) {
            LogMsg(LOG_ERROR, "InvAccount: %s pressed with nothing to move; ignored",
                   deposit ? "Deposit" : "Withdraw");
            return;
        }
        // With a single coin to move there is no amount to choose, so the prompt is skipped.
        if (m == 1) {
            InvAccountMoveGold(deposit, 1);
            return;
        }
        const uint32_t code = deposit ? INV_ACCOUNT_CHILD_DEPOSIT_PROMPT : INV_ACCOUNT_CHILD_WITHDRAW_PROMPT;
        // A second press replaces an open prompt of the same direction, so no two children share
        // the code that OnNotify and FrameGetChild go by.
        if (const uint32_t old = FrameGetChild(frameId, code)) FrameDestroy(old);
        // These arrays hold the texts that the create record refers to, so they must live until
        // FrameCreate has returned; each text has its own array because both are needed at once.
        TArray<wchar> prompt, ok;
        const GmGoldSplitCreate create = {
            TextGetInto(&prompt,
                        deposit ? INV_ACCOUNT_TEXT_DEPOSIT_PROMPT : INV_ACCOUNT_TEXT_WITHDRAW_PROMPT),
            TextGetInto(&ok, deposit ? INV_ACCOUNT_TEXT_DEPOSIT_OK : INV_ACCOUNT_TEXT_WITHDRAW_OK)};
        if (const uint32_t frame =
                FrameCreate(frameId, deposit ? INV_ACCOUNT_DEPOSIT_STYLE : INV_ACCOUNT_WITHDRAW_STYLE, code,
                            GmGoldSplitProc, (uintptr_t)&create, nullptr))
            FrameAddClass(frame, UiCtlDlgProc, 0);
    }

    // Whether the storage has the extra page; set once in OnCreate.
    bool m_extra = false;
};

// ---- Tab button

// Why: the page control swaps the tab class in place when its tabs start to show, which only a class without
// an instance word allows; the tab asks its control for its page and the extra flag whenever it needs them.
int32_t InvAccountTabPage(uint32_t tab) {
    // Preset to -1, so a notification that nobody answers reads as no page. The range check also
    // protects the icon and tooltip tables from an index outside them.
    int32_t page = -1;
    FrameNotify(tab, INV_ACCOUNT_TAB_NOTIFY_PAGE, 0, (uintptr_t)&page);
    return page >= 0 && page < (int32_t)INV_ACCOUNT_PAGES ? page : -1;
}

bool InvAccountTabExtra(uint32_t tab) {
    uint32_t extra = 0;
    FrameNotify(tab, INV_ACCOUNT_TAB_NOTIFY_EXTRA, 0, (uintptr_t)&extra);
    return extra != 0;
}

// Worked out afresh on each call from the current unlocked count. Page -1 tells the caller that
// the tab has no page to show.
InvAccountTabState InvAccountTabStateOf(uint32_t tab) {
    const int32_t page = InvAccountTabPage(tab);
    if (page < 0) return {-1, 0, false};
    const bool extra = InvAccountTabExtra(tab);
    const unsigned unlocked = InvAccountUnlockedPagesNow(extra);
    const uint32_t icon = InvAccountEntryIcon(InvAccountPageEntry((unsigned)page, unlocked, extra));
    // Locked pages are faded: with 5 unlocked, page 4 is solid and page 5 faded. The material tab
    // is recognised by its icon and exempt, as its page index lies past any unlocked count.
    return {page, icon, (unsigned)page >= unlocked && icon != INV_ACCOUNT_ICON_MATERIAL};
}

void InvAccountTabCreate(uint32_t tab) {
    const int32_t page = InvAccountTabPage(tab);
    if (page >= 0) {
        const bool extra = InvAccountTabExtra(tab);
        const unsigned entry = InvAccountPageEntry((unsigned)page, InvAccountUnlockedPagesNow(extra), extra);
        const wchar* text = TextGet(InvAccountEntryTooltip(entry));
        // The size is in bytes and includes the terminator: a text of 5 characters is passed as 6
        // * sizeof(wchar).
        FrameSetTooltip(tab, 0, UiTipTextProc, (uintptr_t)text, (StrLen(text) + 1) * (unsigned)sizeof(wchar));
        FrameSetTooltipPlacement(tab, INV_ACCOUNT_TIP_ANCHOR, INV_ACCOUNT_TIP_ALIGN, {0, 0});
    }
    FrameSetMouseMask(tab, FRAME_MOUSE_DRAG, 0);
}

void InvAccountTabContent(uint32_t tab, const FrameMsgContent& content) {
    // Draws only when the tab's own layer is being rebuilt; layer 5 is bit 32 of the mask.
    if (!(content.layerMask & (1u << INV_ACCOUNT_TAB_LAYER))) return;
    const InvAccountTabState state = InvAccountTabStateOf(tab);
    if (state.page < 0) return;
    // The icon stays square on the wider tab. At 43 x 32 the side is 32, so with the offsets the
    // image spans 10 to 42 across and -4 to 28 down.
    const float side = std::min(content.width, content.height);
    if (s_iconImageList && state.icon < INV_ACCOUNT_TAB_ICONS)
        FrameContentAddImage(
            tab,
            {INV_ACCOUNT_TAB_DX, INV_ACCOUNT_TAB_DY, INV_ACCOUNT_TAB_DX + side, INV_ACCOUNT_TAB_DY + side},
            s_iconImageList, state.icon, INV_ACCOUNT_TAB_LAYER, nullptr);
    if (state.faded) FrameFadeOpacity(tab, INV_ACCOUNT_TAB_FADED, INV_ACCOUNT_TAB_FADED, 0, 0);
}

// Tabs take item drags only, unlike the window, which takes gold only. The nonzero answer is the
// same constant that the window gives for gold.
int32_t InvAccountTabAccept(uint32_t tab, const FrameMsgDrag& drag) {
    if (drag.value != MOUSE_OP_DRAG_ITEM) return INV_ACCEPT_NONE;
    // The material page refuses an item whose element is INV_ELEMENT_NONE or above; the bag pages
    // make no such test here.
    if (InvAccountTabPage(tab) == (int32_t)INV_ACCOUNT_PAGE_MATERIAL &&
        InvAccountCallsGet().itemElement(InvAccountDragItem(drag.value, drag.data)) >= INV_ELEMENT_NONE)
        return INV_ACCEPT_NONE;
    return INV_ACCEPT_STORAGE_GOLD;
}

int32_t InvAccountTabDrag(uint32_t tab, unsigned msgId, const FrameMsgDrag& drag) {
    switch (msgId) {
    case FRAME_MSG_DRAG_QUERY: {
        const int32_t accept = InvAccountTabAccept(tab, drag);
        if (drag.acceptWord) *drag.acceptWord = accept;
        return accept;
    }
    case FRAME_MSG_DRAG_HOVER:
        // Entering with a drag starts a half-second timer whose end clicks the tab, so the player
        // can open a page while still holding the item; leaving before then stops it.
        if (drag.accept)
            FrameSetTimer(tab, INV_ACCOUNT_TAB_TIMER, INV_ACCOUNT_TAB_HOVER_SECONDS);
        else
            FrameKillTimer(tab, INV_ACCOUNT_TAB_TIMER);
        return 0;
    case FRAME_MSG_DROP: {
        // Asked again at the drop rather than relying on the last query, since the drop arrives
        // with its own record.
        const int32_t accept = InvAccountTabAccept(tab, drag);
        if (drag.acceptWord) *drag.acceptWord = accept;
        if (accept) {
            const bool split = (drag.modifiers & INV_ACCOUNT_SPLIT_MODIFIER) != 0;
            // A drop with the split modifier opens the page first, so that the pane is the one
            // showing when the put request reaches it.
            if (split) CtlBtnClick(tab);
            // This record lives on the stack and is passed by address; the pages control hands it
            // on to the pane while the notification is running, so a receiver must not keep the
            // pointer.
            const InvBagPut put = {InvAccountDragItem(drag.value, drag.data), split ? 1u : 0u};
            // The click, and the notification itself, can run code that destroys the tab; hence
            // the check here and again before the timer is stopped.
            if (FrameIsValid(tab)) FrameNotify(tab, INV_ACCOUNT_TAB_NOTIFY_DROP, (uintptr_t)&put, 0);
        }
        if (FrameIsValid(tab)) FrameKillTimer(tab, INV_ACCOUNT_TAB_TIMER);
        return accept;
    }
    default:
        return 0;
    }
}

// Asks a tab for its InvAccountTabState; sent by InvAccountTabGetState.
constexpr unsigned INV_ACCOUNT_TAB_MSG_STATE = 121;

// Turns the three frame drag messages into one call with a drag record. The handled flag tells the
// caller whether to return the answer or to pass the message on.
int32_t InvAccountDragWrap(const FrameMsgHdr* hdr, uintptr_t msg, bool* handled,
                           int32_t (*drag)(const FrameMsgHdr*, unsigned, const FrameMsgDrag&)) {
    *handled = false;
    // Without an instance word there is no window object to call, so such a message is left to the
    // normal handling.
    if (!hdr->param || !*hdr->param) return 0;
    if (hdr->msgId == FRAME_MSG_DRAG_HOVER) {
        // A hover message brings only an enter or leave flag in msg, not a record, so one is made
        // up with that flag as its accept field: 1 on entering, 0 on leaving.
        const FrameMsgDrag enterLeave = {0, 0, 0, nullptr, msg ? 1 : 0, nullptr, 0, 0};
        *handled = true;
        return drag(hdr, hdr->msgId, enterLeave);
    }
    if (msg && (hdr->msgId == FRAME_MSG_DRAG_QUERY || hdr->msgId == FRAME_MSG_DROP)) {
        *handled = true;
        return drag(hdr, hdr->msgId, *(const FrameMsgDrag*)msg);
    }
    return 0;
}

} // namespace

// Bit 0 of the mask is ignored, as one page is granted in any case. Mask 0x17 leaves three bits,
// giving 3 + 1 = 4; with 2 bought pages and the extra one the count is 4 + 2 + 1 = 7. An empty
// mask with nothing else gives 1.
unsigned InvAccountUnlockedPages(uint32_t chapterMask, uint32_t bought, bool extra) {
    const unsigned k = (unsigned)std::popcount(chapterMask & ~1u);
    return std::min(k + 1, INV_ACCOUNT_CHAPTER_PAGES_MAX) +
           std::min(bought, (uint32_t)INV_ACCOUNT_BOUGHT_MAX) + (extra ? 1 : 0);
}

unsigned InvAccountUnlockedPagesNow(bool extra) {
    const InvAccountCalls& calls = InvAccountCallsGet();
    return InvAccountUnlockedPages(calls.chapterMask(), calls.boughtPages(), extra);
}

// Maps a page position to its row in the icon and tooltip tables. The extra page sits last among
// the unlocked ones and pushes the others back by one: with 5 unlocked, page 3 keeps entry 3, page
// 4 becomes the extra entry, page 5 takes entry 4 and page 13 entry 12.
unsigned InvAccountPageEntry(unsigned page, unsigned unlocked, bool extra) {
    // Testing for zero unlocked pages also keeps the subtraction below from wrapping. The material
    // page and anything past it map to the material entry.
    if (page >= INV_ACCOUNT_PAGE_MATERIAL || !extra || !unlocked)
        return std::min(page, INV_ACCOUNT_PAGE_MATERIAL);
    const unsigned s = unlocked - 1;
    if (page == s) return INV_ACCOUNT_ENTRY_EXTRA;
    return page > s ? page - 1 : page;
}

uint32_t InvAccountEntryIcon(unsigned entry) {
    if (entry >= INV_ACCOUNT_PAGES) ASSERT_TEXT("entry < INV_ACCOUNT_PAGES");
    return INV_ACCOUNT_ICONS[entry];
}

uint32_t InvAccountEntryTooltip(unsigned entry) {
    if (entry >= INV_ACCOUNT_PAGES) ASSERT_TEXT("entry < INV_ACCOUNT_PAGES");
    return INV_ACCOUNT_TOOLTIPS[entry];
}

// Drag messages are tried first because their answer must be returned as it stands; everything
// else goes through the handler class.
int32_t InvAccountProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    bool handled = false;
    const int32_t answer =
        InvAccountDragWrap(hdr, msg, &handled, [](const FrameMsgHdr* h, unsigned id, const FrameMsgDrag& d) {
            return UiCtlInstance<InvAccount>::Get(h)->Drag(id, d);
        });
    if (handled) return answer;
    return UiCtlInstance<InvAccount>::Proc(hdr, msg, result);
}

// Builds on the skinned page control: it adds its own tabs and answers their questions, so that a
// tab needs no state of its own.
int32_t InvAccountPagesProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE: {
        FrameClassCreate* create = (FrameClassCreate*)msg;
        create->baseProc = UiCtlPageSkinProc;
        if (create->style) *create->style |= INV_ACCOUNT_PAGES_CLASS_STYLE;
        return 0;
    }
    case FRAME_MSG_CREATE:
        // Stored before the base class sees the message, and so before any page is added, because
        // a tab asks for this flag while it is being created.
        FrameSetUserData(hdr->frameId, msg && *(const uintptr_t*)msg ? 1 : 0);
        break;
    case CTL_PAGE_MSG_GET_METRICS: {
        // The base fills in the metrics first; the tab class and row height are then put over its
        // values.
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        if (result) {
            CtlPageMetrics& metrics = *(CtlPageMetrics*)result;
            metrics.tabClass = InvAccountTabProc;
            metrics.rowHeight = INV_ACCOUNT_TAB_H;
        }
        return answer;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyRecord* notify = (const FrameNotifyRecord*)msg;
        if (!notify || !CtlPageIsBtnCode((int32_t)notify->childCode)) break;
        // Tab button codes are the bitwise complement of a page number: code -1 gives 0 and code
        // -3 gives 2.
        const int32_t page = ~(int32_t)notify->childCode;
        switch (notify->notifyId) {
        case INV_ACCOUNT_TAB_NOTIFY_DROP:
            // Hands the tab's drop to the pane behind it, passing on the address of the InvBagPut
            // unchanged. If there is no pane, the drop is ignored.
            if (notify->wparam)
                if (const uint32_t pane = CtlPageGetPageFrame(hdr->frameId, page))
                    FrameSendMsg(pane, INV_BAG_MSG_PUT, notify->wparam, nullptr);
            return 0;
        case INV_ACCOUNT_TAB_NOTIFY_PAGE:
            if (notify->lparam)
                *(int32_t*)notify->lparam = CtlPageGetPageCode(hdr->frameId, (int32_t)notify->childCode);
            return 0;
        case INV_ACCOUNT_TAB_NOTIFY_EXTRA:
            if (notify->lparam) *(uint32_t*)notify->lparam = FrameGetUserData(hdr->frameId);
            return 0;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t InvAccountTabProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    const uint32_t tab = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        if (s_iconImageList) ASSERT_TEXT("!s_iconImageList");
        s_iconImageList = FrameImageListCreate(17, 7, 18, {32, 32}, {256, 256},
                                               UiArtPath(INV_ACCOUNT_ART_ICONS).text, INV_ACCOUNT_TAB_ICONS);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseIfValid(s_iconImageList);
        s_iconImageList = nullptr;
        return 0;
    case FRAME_MSG_CREATE:
        InvAccountTabCreate(tab);
        return 0;
    case FRAME_MSG_CONTENT: {
        // The base draws first and the icon is added afterwards; the tab is checked again because
        // the base call may have ended it.
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        if (msg && FrameIsValid(tab)) InvAccountTabContent(tab, *(const FrameMsgContent*)msg);
        return answer;
    }
    case FRAME_MSG_GET_INSETS: {
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        // Clears the insets that the base has written, so the content gets the whole tab.
        if (result) *(MathRect*)result = {0, 0, 0, 0};
        return answer;
    }
    case FRAME_MSG_MEASURE:
        // A tab has a fixed size whatever room is offered, so the base class is not asked.
        if (msg && ((const FrameMsgMeasure*)msg)->result)
            *((const FrameMsgMeasure*)msg)->result = {INV_ACCOUNT_TAB_W, INV_ACCOUNT_TAB_H};
        return 0;
    case FRAME_MSG_TIMER:
        if (msg && ((const FrameMsgTimer*)msg)->code == INV_ACCOUNT_TAB_TIMER) {
            // Stopped before the click, so one hover gives one click and the tab is not touched
            // again after a click that may destroy it.
            FrameKillTimer(tab, INV_ACCOUNT_TAB_TIMER);
            CtlBtnClick(tab);
            return 0;
        }
        break;
    case FRAME_MSG_DRAG_HOVER: {
        const FrameMsgDrag enterLeave = {0, 0, 0, nullptr, msg ? 1 : 0, nullptr, 0, 0};
        return InvAccountTabDrag(tab, hdr->msgId, enterLeave);
    }
    case FRAME_MSG_DRAG_QUERY:
    case FRAME_MSG_DROP:
        if (msg) return InvAccountTabDrag(tab, hdr->msgId, *(const FrameMsgDrag*)msg);
        return 0;
    case INV_ACCOUNT_SEAM:
        if (msg && result) return InvAccountTabDrag(tab, *(const unsigned*)result, *(const FrameMsgDrag*)msg);
        return 0;
    case INV_ACCOUNT_TAB_MSG_STATE:
        if (result) *(InvAccountTabState*)result = InvAccountTabStateOf(tab);
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// Sends a drag straight to the window or a tab through the seam message, without a real mouse
// drag. The frame message id travels in the result argument.
int32_t InvAccountDragMsg(uint32_t frame, unsigned frameMsg, uint32_t kind, const void* data, int32_t accept,
                          uint32_t modifiers) {
    int32_t word = 0;
    FrameMsgDrag drag = {0, 0, kind, data, accept, &word, modifiers, 0};
    const int32_t answer = FrameSendMsg(frame, INV_ACCOUNT_SEAM, (uintptr_t)&drag, &frameMsg);
    // Queries and drops report through the accept word, which stays 0 if the receiver does not
    // write it; for other messages the plain return value counts.
    return frameMsg == FRAME_MSG_DRAG_QUERY || frameMsg == FRAME_MSG_DROP ? word : answer;
}

InvAccountTabState InvAccountTabGetState(uint32_t tab) {
    // Preset to the no-page state, which the caller gets back if the frame does not answer.
    InvAccountTabState state = {-1, 0, false};
    FrameSendMsg(tab, INV_ACCOUNT_TAB_MSG_STATE, 0, &state);
    return state;
}
