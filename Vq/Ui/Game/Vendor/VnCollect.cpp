// VnCollect.cpp: the collector's page.
#include "Vq/Ui/Game/Vendor/VnCollect.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImage.h"
#include "Vq/Ui/Game/Vendor/VnItem.h"
#include "Vq/Ui/Game/Vendor/VnLocal.h"
#include "Vq/Ui/Game/Vendor/VnSell.h"
#include "Vq/Ui/Game/Vendor/VnTransaction.h"
#include "Vq/Ui/Game/Vendor/VnUnlockLocal.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <vector>

namespace {

// Runs a page where the player picks a reward and pays for it with stacks of one trophy. OnCreate
// reads the service record, builds the child frames and ends in FindTrophies, which fills the
// sorted m_stacks. From then on inventory messages edit m_stacks and Update recounts it, setting
// the ENOUGH bit, the missing line and the Collect button. Picking a list entry loads it into the
// detail frame, whose item id is the chosen reward. Collect turns m_stacks into a plan through
// VnCollectPlan, sends one transaction and holds ISSUED until a done or failed message clears it.
constexpr uint32_t VN_COLLECT_STYLE_NEEDED = 0x28100, VN_COLLECT_STYLE_MISSING = 0x18100, VN_COLLECT_STYLE_DESC = 0x100,
                   VN_COLLECT_STYLE_TROPHY = 0x100, VN_COLLECT_STYLE_LIST = 0x20100, VN_COLLECT_PAGE_STYLE = 0x18100,
                   VN_COLLECT_STYLE_ENTRY = 0x2000, VN_COLLECT_STYLE_DETAIL = 0x3100, VN_COLLECT_STYLE_BTN = 0x40100;
constexpr int32_t VN_COLLECT_NEEDED_TEXT_STYLE = 9, VN_COLLECT_MISSING_TEXT_STYLE = 2;
constexpr uint32_t VN_COLLECT_TEXT_NUMBER = 4, VN_COLLECT_TEXT_MISSING = 969, VN_COLLECT_TEXT_COLLECT = 970,
                   VN_COLLECT_TEXT_TAKE = 971, VN_COLLECT_TEXT_EXIT = 967;
// Bits of m_flags. Update keeps ENOUGH, ISSUED lasts from an accepted request to its answer, and
// LOOT is settled once at creation and then steers each definition lookup.
constexpr uint32_t VN_COLLECT_FLAG_ENOUGH = 1, VN_COLLECT_FLAG_ISSUED = 2, VN_COLLECT_FLAG_LOOT = 4;
constexpr uint32_t VN_COLLECT_ITEM_FLAG_LOOT = 0x40;
constexpr int32_t VN_COLLECT_BAGS = 5;
constexpr uint32_t VN_COLLECT_NAME_FLAGS = 0;
constexpr uint32_t VN_COLLECT_GIVE_MAX = 0xFF; // one byte a given amount on the wire
constexpr float VN_COLLECT_ICON_W = 39, VN_COLLECT_ICON_H = 48, VN_COLLECT_BUTTON_W = 100, VN_COLLECT_DETAIL_H = 104,
                VN_COLLECT_MIN_LIST = 90;

class VnCollect : public UiCtlHandler {
public:
    // The record holds a pointer to the service description, hence the double dereference. The
    // child frames must exist before FindTrophies runs at the end, because Update writes to the
    // missing line and the Collect button.
    void OnCreate(uintptr_t record) override {
        const CharUiDialogueChoice* service = record ? (const CharUiDialogueChoice*)*(const uintptr_t*)record : nullptr;
        if (!service) ASSERT_TEXT("param");
        if (service->head.kind != CHAR_TRANSACTION_COLLECT) ASSERT_TEXT("param->service == CHAR_TRANSACTION_COLLECT");
        const VnCalls& calls = VnCallsGet();
        m_trophy = service->first;
        // Why: the trophy comes from the server; one the item module does not hold needs nothing and matches
        // nothing.
        if (m_trophy && !calls.itemValid(m_trophy)) {
            LogMsg(LOG_ERROR, "VnCollect: trophy %u is unknown; collected without it", m_trophy);
            m_trophy = 0;
        }
        if (m_trophy) {
            // The trophy item's own quantity is the price: a trophy item with quantity 25 means 25
            // trophies are asked for.
            m_needed = calls.itemQuantity(m_trophy);
            // LOOT has to be set before the next line, which passes it to the definition lookup.
            // Matches passes the same bit, so both sides of its comparison come from the same kind
            // of lookup.
            if (calls.itemFlags(m_trophy) & VN_COLLECT_ITEM_FLAG_LOOT) m_flags |= VN_COLLECT_FLAG_LOOT;
            m_trophyDef = VnUnlockCallsGet().itemDefinition(m_trophy, (m_flags & VN_COLLECT_FLAG_LOOT) != 0);
            const GmCtlItemImageCreate image = {VN_ITEM_IMAGE_FLAGS, 0, m_trophy, 0};
            FrameCreate(frameId, VN_COLLECT_STYLE_TROPHY, VN_COLLECT_CHILD_TROPHY, GmCtlItemImageProc, (uintptr_t)&image, nullptr);
            const uint32_t needed = FrameCreate(frameId, VN_COLLECT_STYLE_NEEDED, VN_COLLECT_CHILD_NEEDED, CtlTextProc, 0, nullptr);
            CtlTextSetText(needed, TextFormat(VN_COLLECT_TEXT_NUMBER, TEXT_PARAM_NUM1, m_needed));
            FrameSetTextStyle(needed, VN_COLLECT_NEEDED_TEXT_STYLE);
            const uint32_t missing = FrameCreate(frameId, VN_COLLECT_STYLE_MISSING, VN_COLLECT_CHILD_MISSING, CtlTextProc, 0, nullptr);
            FrameSetTextStyle(missing, VN_COLLECT_MISSING_TEXT_STYLE);
        }
        const uint32_t desc = FrameCreate(frameId, VN_COLLECT_STYLE_DESC, VN_COLLECT_CHILD_DESC, CtlTextMlProc, 0, nullptr);
        if (service->text) FrameSendMsg(desc, CTLTEXTML_MSG_SET_TEXT, (uintptr_t)service->text, nullptr);
        // With no trophy there is nothing to hand over, so the button carries the take text
        // instead of the collect text.
        Button(VN_COLLECT_CHILD_COLLECT, m_trophy ? VN_COLLECT_TEXT_COLLECT : VN_COLLECT_TEXT_TAKE);
        Button(VN_COLLECT_CHILD_EXIT, VN_COLLECT_TEXT_EXIT);
        // The detail frame starts with item 0, which means no reward is chosen; UpdateButton keeps
        // Collect disabled until that changes.
        const VnItemCreate none = {0};
        FrameCreate(frameId, VN_COLLECT_STYLE_DETAIL, VN_COLLECT_CHILD_DETAIL, VnItemFrameProc, (uintptr_t)&none, nullptr);
        const CtlViewPageDesc page = {VN_COLLECT_PAGE_STYLE, CtlFrameListSelProc, 0};
        const uint32_t view =
            FrameCreate(frameId, VN_COLLECT_STYLE_LIST, VN_COLLECT_CHILD_LIST, UiCtlViewSkinProc, (uintptr_t)&page, nullptr);
        FrameAddClass(view, UiCtlBackdropProc, 0);
        // Entries are added to the page inside the view, not to the view frame itself.
        const uint32_t list = CtlViewGetPage(view);
        // Why: the count and the ids come from the server; zero and repeated ids are left out.
        const uint32_t count = service->values ? service->count : 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t item = service->values[i];
            // The item id doubles as the entry's code in the list, so a second entry with the same
            // id would clash with the first.
            if (!item || CtlFrameListGetItemFrameId(list, item)) {
                LogMsg(LOG_ERROR, "VnCollect: reward %u of item %u is no item or listed twice; left out", i, item);
                continue;
            }
            const VnItemCreate create = {item};
            CtlFrameListAddItem(list, VN_COLLECT_STYLE_ENTRY, item, VnItemFrameProc, (uintptr_t)&create);
        }
        FindTrophies();
        FrameSubscribeMsg(frameId, VN_UI_TRANSACTION_FAILED);
        FrameSubscribeMsg(frameId, VN_UI_TRANSACTION_DONE);
        // Without a trophy m_needed stays 0 and no inventory change can alter the result, so the
        // inventory messages are not subscribed.
        if (m_trophy)
            for (uint32_t msgId : {UI_MSG_ITEM_0EE, UI_MSG_ITEM_0F1, UI_MSG_ITEM_106, UI_MSG_ITEM_ICON_CHANGED})
                FrameSubscribeMsg(frameId, msgId);
    }
    // Works by cutting strips off one rectangle: the top row first, then the buttons, the missing
    // line and the detail panel. The list gets what is left, so the order of the steps decides who
    // gives way when the page is small.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        // The top row: the needed count and the trophy at the left, the description beside them.
        MathRect top = margins;
        float topHeight = 0;
        // The trophy and needed frames are created together, so finding the icon also vouches for
        // the needed text. Without them topHeight stays 0 and the description alone sets the row's
        // height.
        if (const uint32_t icon = Child(VN_COLLECT_CHILD_TROPHY)) {
            FrameMarginsParams params = {FRAME_MARGINS_INPUT_WIDTH | FRAME_MARGINS_INPUT_HEIGHT, VN_COLLECT_ICON_W, VN_COLLECT_ICON_H, {}, {}};
            // Placed before the icon, so the number stands to the left of the picture; each
            // placing consumes its width from the row.
            FrameMarginsPlace(Child(VN_COLLECT_CHILD_NEEDED), FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_X, &top, nullptr);
            FrameMarginsPlace(icon, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_X, &top, &params);
            topHeight = VN_COLLECT_ICON_H;
        }
        FrameMarginsParams desc = {};
        FrameMarginsPlace(Child(VN_COLLECT_CHILD_DESC), FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X, &top, &desc);
        // The row is as tall as its taller part: a description 30 high beside the 48 high icon
        // takes 48, one 70 high takes 70.
        FrameMarginsShrink(std::max(topHeight, desc.placedSize.y), FRAME_MARGINS_TOP, &margins);
        // The bottom row: Exit and Collect; the missing line above them.
        MathRect row = margins;
        FrameMarginsParams button = {FRAME_MARGINS_INPUT_WIDTH, VN_COLLECT_BUTTON_W, 0, {}, {}};
        // Exit is placed first from the right edge, so it ends up rightmost with Collect to its
        // left.
        FrameMarginsPlace(Child(VN_COLLECT_CHILD_EXIT), FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_X, &row, &button);
        FrameMarginsPlace(Child(VN_COLLECT_CHILD_COLLECT), FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_X, &row, &button);
        // Only the width was given as input; the height comes from the size reported by the last
        // placing, that of Collect.
        FrameMarginsShrink(button.placedSize.y, FRAME_MARGINS_BOTTOM, &margins);
        const uint32_t missing = Child(VN_COLLECT_CHILD_MISSING);
        // A hidden missing line takes no space, which is why Update asks for a new layout when the
        // line appears or goes.
        if (missing && FrameIsShown(missing))
            FrameMarginsPlace(missing, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y, &margins, nullptr);
        // The detail panel, unless the list would keep less than 90 units.
        const uint32_t detail = Child(VN_COLLECT_CHILD_DETAIL);
        // With 200 units left, 200 - 104 = 96 reaches 90 and the panel is shown; with 180 left, 76
        // does not and it is hidden. A hidden panel still holds the chosen item, so collecting
        // keeps working.
        const bool detailFits = margins.y1 - margins.y0 - VN_COLLECT_DETAIL_H >= VN_COLLECT_MIN_LIST;
        FrameShow(detail, detailFits);
        if (detailFits) {
            FrameMarginsParams params = {FRAME_MARGINS_INPUT_HEIGHT, 0, VN_COLLECT_DETAIL_H, {}, {}};
            FrameMarginsPlace(detail, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y, &margins, &params);
        }
        FrameMarginsPlace(Child(VN_COLLECT_CHILD_LIST), FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y, &margins, nullptr);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        switch (n.childCode) {
        case VN_COLLECT_CHILD_LIST:
            ListNotify(n);
            return;
        case VN_COLLECT_CHILD_COLLECT:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) Collect();
            return;
        case VN_COLLECT_CHILD_EXIT:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) FrameNotify(frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
            return;
        default:
            return;
        }
    }
    // Returns true for the messages the page handles and false for the rest. The payload is read
    // as an array of 32-bit words whose meaning depends on the message, and a null payload is
    // ignored.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        const uint32_t* words = (const uint32_t*)msg;
        switch (hdr->msgId) {
        case UI_MSG_ITEM_0EE:
            // Word 1 is the item and word 2 its bag. The Find test keeps an item that is announced
            // twice from being counted twice.
            if (words && Counts(words[1], (int32_t)words[2]) && !Find(words[1])) {
                // Inserting at the lower bound keeps m_stacks sorted, which Find relies on.
                const auto at = std::lower_bound(m_stacks.begin(), m_stacks.end(), words[1]);
                m_stacks.insert(at, words[1]);
                // One more stack cannot undo a sum that already suffices, so the recount is
                // skipped then.
                if (!(m_flags & VN_COLLECT_FLAG_ENOUGH)) Update();
            }
            return true;
        case UI_MSG_ITEM_0F1:
            // No bag or definition is tested here: being in m_stacks is enough, and an item that
            // was not counted changes nothing when it goes.
            if (words && Find(words[1])) {
                m_stacks.erase(std::lower_bound(m_stacks.begin(), m_stacks.end(), words[1]));
                Update();
            }
            return true;
        case UI_MSG_ITEM_106:
            // Membership stays as it is; Update reads the quantities afresh, so a grown or
            // shrunken stack is taken into account.
            if (words && Find(words[0])) Update();
            return true;
        case UI_MSG_ITEM_ICON_CHANGED:
            if (words && words[0] == m_trophy) FrameContentInvalidate(Child(VN_COLLECT_CHILD_TROPHY));
            return true;
        case VN_UI_TRANSACTION_FAILED:
            // The ISSUED test keeps the page from reacting to an answer when it has no request of
            // its own waiting.
            if (words && words[0] == CHAR_TRANSACTION_COLLECT && (m_flags & VN_COLLECT_FLAG_ISSUED)) {
                m_flags &= ~VN_COLLECT_FLAG_ISSUED;
                ShowBox(VnTransactionErrorText(CHAR_TRANSACTION_COLLECT, words[1]));
            }
            return true;
        case VN_UI_TRANSACTION_DONE:
            if (words && words[0] == CHAR_TRANSACTION_COLLECT && (m_flags & VN_COLLECT_FLAG_ISSUED)) {
                m_flags &= ~VN_COLLECT_FLAG_ISSUED;
                VnCallsGet().playSound(VN_COLLECT_SOUND);
            }
            return true;
        default:
            return false;
        }
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void Button(uint32_t code, uint32_t textId) {
        const CtlBtnCreateParam caption = {TextGet(textId)};
        FrameCreate(frameId, VN_COLLECT_STYLE_BTN, code, UiCtlBtnProc, (uintptr_t)&caption, nullptr);
    }
    // A binary search, valid only while m_stacks is sorted by item id.
    bool Find(uint32_t item) const { return std::binary_search(m_stacks.begin(), m_stacks.end(), item); }
    // Two items are the same trophy when their definitions are equal. A definition of 0 matches
    // nothing, so a page without a trophy finds no stacks.
    bool Matches(uint32_t item) const {
        return m_trophyDef && item &&
               VnUnlockCallsGet().itemDefinition(item, (m_flags & VN_COLLECT_FLAG_LOOT) != 0) == m_trophyDef;
    }
    // An item placed in a bag counts when the bag is one of the player's five and the item is a trophy.
    bool Counts(uint32_t item, int32_t bag) const { return bag >= 0 && bag < VN_COLLECT_BAGS && Matches(item); }
    // Builds m_stacks from scratch out of the inventory. Update runs even without a trophy, since
    // it also sets the ENOUGH bit and the button for a free reward.
    void FindTrophies() {
        m_stacks.clear();
        if (m_trophy) {
            TArray<uint32_t> items;
            VnCallsGet().inventoryItems(&items);
            for (unsigned i = 0; i < items.Count(); ++i)
                if (Matches(items[i])) m_stacks.push_back(items[i]);
            // Sorting must come first: unique drops only neighbouring duplicates, and Find needs
            // the order afterwards.
            std::sort(m_stacks.begin(), m_stacks.end());
            m_stacks.erase(std::unique(m_stacks.begin(), m_stacks.end()), m_stacks.end());
        }
        Update();
    }
    // Recounts what is still lacking and brings the ENOUGH bit, the missing line and the button in
    // step with it. With m_needed 0 nothing is lacking, so ENOUGH is set at once.
    void Update() {
        uint32_t remaining = m_needed;
        for (uint32_t item : m_stacks) {
            if (!remaining) break;
            const uint32_t quantity = VnCallsGet().itemQuantity(item);
            // Stops at 0 instead of letting the unsigned value wrap. For 25 needed and stacks of
            // 10, 8 and 20, remaining goes 25, 15, 7, 0.
            remaining = quantity >= remaining ? 0 : remaining - quantity;
        }
        if (remaining) m_flags &= ~VN_COLLECT_FLAG_ENOUGH;
        else m_flags |= VN_COLLECT_FLAG_ENOUGH;
        if (const uint32_t missing = Child(VN_COLLECT_CHILD_MISSING)) {
            // Read before FrameShow below, so that a change of visibility can be told from a mere
            // change of the number.
            const bool was = FrameIsShown(missing) != 0;
            if (remaining) {
                TArray<wchar> name;
                const wchar* coded = VnCallsGet().itemName(m_trophy, VN_COLLECT_NAME_FLAGS);
                // The copied length includes the terminating zero; without a name the placeholder
                // text is used.
                if (coded) name.Assign(coded, StrLen(coded) + 1);
                else TextGetInto(&name, VN_TEXT_NONE);
                CtlTextSetText(missing, TextFormat(VN_COLLECT_TEXT_MISSING, TEXT_PARAM_NUM1, remaining, TEXT_PARAM_SEGMENT1, name.Ptr()));
            }
            FrameShow(missing, remaining != 0);
            if (was != (remaining != 0)) FrameInvalidateLayout(frameId);
        }
        UpdateButton();
    }
    // Needs both a reward in the detail frame and the ENOUGH bit. A waiting request does not
    // disable the button; Collect itself turns a second click away.
    void UpdateButton() {
        FrameEnable(Child(VN_COLLECT_CHILD_COLLECT),
                    VnItemGetItemId(Child(VN_COLLECT_CHILD_DETAIL)) && (m_flags & VN_COLLECT_FLAG_ENOUGH));
    }
    // The detail frame is changed before UpdateButton is called, because the button's state is
    // read from the item in that frame.
    void ListNotify(const FrameNotifyRecord& n) {
        const uint32_t detail = Child(VN_COLLECT_CHILD_DETAIL);
        if (n.notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
            FrameSendMsg(detail, VN_ITEM_MSG_CLEAR, 0, nullptr);
            UpdateButton();
        } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            const VnItemCreate set = {(uint32_t)n.wparam};
            FrameSendMsg(detail, VN_ITEM_MSG_SET_ITEM, (uintptr_t)&set, nullptr);
            UpdateButton();
        } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.wparam) {
            // An entry's own notification arrives wrapped in the list's, with wparam pointing to
            // the inner record. A double click goes through the Collect button instead of calling
            // Collect directly; a single click selects the entry.
            const FrameNotifyRecord& entry = *(const FrameNotifyRecord*)n.wparam;
            if (entry.notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK) CtlBtnClick(Child(VN_COLLECT_CHILD_COLLECT));
            else if (entry.notifyId == VN_ITEM_NOTIFY_CLICK) CtlFrameListSelectItem(CtlViewGetPage(n.childId), entry.childCode);
        }
    }
    // Plans the stacks, checks that the plan fits one request, then sends it. Each refusal before
    // the end returns without setting ISSUED, so the player can try again.
    void Collect() {
        const uint32_t reward = VnItemGetItemId(Child(VN_COLLECT_CHILD_DETAIL));
        if (!reward || (m_flags & VN_COLLECT_FLAG_ISSUED)) return;
        TArray<VnCollectGive> plan;
        if (m_trophy) {
            // Built in the order of m_stacks, since VnCollectPlan pairs items and quantities by
            // index.
            std::vector<uint32_t> quantities;
            for (uint32_t item : m_stacks) quantities.push_back(VnCallsGet().itemQuantity(item));
            VnCollectPlan(m_stacks.data(), quantities.data(), (unsigned)m_stacks.size(), m_needed, &plan);
        }
        // Why: one request carries at most 16 stacks; a collection needing more is explained, not sent.
        if (plan.Count() > VN_TRANSACT_ITEMS_MAX) {
            ShowBox(VN_COLLECT_TEXT_TOO_MANY);
            return;
        }
        // The count check above keeps the plan within these fixed arrays.
        uint32_t given[VN_TRANSACT_ITEMS_MAX];
        uint8_t amounts[VN_TRANSACT_ITEMS_MAX];
        // Stays true while each planned amount equals the full stack; the amounts are then left
        // out and a null pointer is passed. A free reward has an empty plan and also takes this
        // path.
        bool whole = true;
        for (unsigned i = 0; i < plan.Count(); ++i) {
            // Why: an amount is one byte on the wire; a larger one cannot be given as asked.
            if (plan[i].amount > VN_COLLECT_GIVE_MAX) {
                LogMsg(LOG_ERROR, "VnCollect: %u of stack %u does not fit the request; nothing sent", plan[i].amount, plan[i].item);
                ShowBox(VnTransactionErrorText(CHAR_TRANSACTION_COLLECT, VN_REASON_REFUSED));
                return;
            }
            given[i] = plan[i].item;
            amounts[i] = (uint8_t)plan[i].amount;
            if (plan[i].amount != VnCallsGet().itemQuantity(plan[i].item)) whole = false;
        }
        const uint32_t received[1] = {reward};
        if (!VnCallsGet().transact(CHAR_TRANSACTION_COLLECT, 0, plan.Count(), given, whole ? nullptr : amounts, 0, 1,
                                   received, nullptr)) {
            ShowBox(VnTransactionErrorText(CHAR_TRANSACTION_COLLECT, VN_REASON_REFUSED));
            return;
        }
        // Set only after transact has accepted the request; the done or failed message clears it.
        m_flags |= VN_COLLECT_FLAG_ISSUED;
    }
    // The box has one child code, so an earlier box still open is destroyed before the new one is
    // made.
    void ShowBox(uint32_t textId) {
        if (const uint32_t old = Child(VN_COLLECT_CHILD_MESSAGE)) FrameDestroy(old);
        FrameCreate(frameId, DLG_MSG_STYLE_BTN_OK, VN_COLLECT_CHILD_MESSAGE, UiCtlMsgBoxProc, (uintptr_t)TextGet(textId), nullptr);
    }

    uint32_t m_flags = 0;
    // Number of trophies asked for; 0 when the reward is free.
    uint32_t m_needed = 0;
    // Definition shared by the matching stacks; 0 when there is no trophy, which makes Matches
    // fail.
    uint32_t m_trophyDef = 0;
    uint32_t m_trophy = 0;
    // Must stay sorted and free of duplicates: Find searches it by halves, and Update would count
    // a repeated id twice.
    std::vector<uint32_t> m_stacks; // carried trophy stacks by item id
};

} // namespace

// Sorts indices instead of the two arrays, so each item keeps its quantity and the input stays
// untouched. For quantities 5, 2, 9 and 10 needed it gives 2, then 5, then 3 of the 9. If the
// stacks fall short, the plan simply holds what there is.
void VnCollectPlan(const uint32_t* items, const uint32_t* quantities, unsigned count, uint32_t needed,
                   TArray<VnCollectGive>* out) {
    out->Clear();
    std::vector<unsigned> order(count);
    for (unsigned i = 0; i < count; ++i) order[i] = i;
    // A stable sort leaves equal stacks in input order. The page passes them sorted by id, and
    // that is what makes ties go by item id.
    std::stable_sort(order.begin(), order.end(), [&](unsigned a, unsigned b) { return quantities[a] < quantities[b]; });
    for (unsigned i = 0; i < count && needed; ++i) {
        const unsigned at = order[i];
        // An empty stack would use up one of the request's places and give nothing.
        if (!quantities[at]) continue;
        const uint32_t give = std::min(quantities[at], needed);
        needed -= give;
        out->Add({items[at], give});
    }
}

int32_t VnCollectProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnCollect>::Proc(hdr, msg, result);
}
