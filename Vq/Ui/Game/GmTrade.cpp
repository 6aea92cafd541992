// GmTrade.cpp: the player trade window: the prompt, the sheet of both offers, one request to the trade module
// at a time with the state it moves to on the module's answer, the queue of what must leave the player's
// offer, the accept check for customised or marked partner items, and the completion lines in the chat.
#include "Vq/Ui/Game/GmTrade.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlLink.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/GmGold.h"
#include "Vq/Ui/Game/GmTradeCart.h"
#include "Vq/Ui/Game/GmTradeLocal.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>

namespace {

// Turns clicks, cart changes and module messages into a small state machine for one trade. User
// actions end in Start, which records the request, disables the controls and calls the module; the
// answer reaches Result through AnswerMsg, or directly when nothing was sent. Result moves the
// state, then lets ProcessQueue send the next waiting withdrawal before the controls come back.
// Messages about the partner only set flags and redraw from the module's current offer, which is
// never cached here. One routine, Place, serves both layout and measure for the prompt and the
// sheet.
enum : uint32_t {
    GM_TRADE_TRANSACT_NONE = 0,
    GM_TRADE_TRANSACT_CANCEL = 1,
    GM_TRADE_TRANSACT_ACCEPT = 2,
    GM_TRADE_TRANSACT_UNACCEPT = 3,
    GM_TRADE_TRANSACT_ADD = 4,
    GM_TRADE_TRANSACT_REMOVE = 5,
    GM_TRADE_TRANSACT_SUBMIT = 6,
    GM_TRADE_TRANSACT_UNSUBMIT = 7,
};
// Combined as bits. A first offer gives 0x2; when the partner's offer is cleared the value becomes
// 0x1, and the next ready message makes it 0x3, which is the case that shows the "modified"
// warning.
constexpr uint32_t GM_TRADE_PARTNER_CHANGED = 0x1, GM_TRADE_PARTNER_READY = 0x2;
constexpr uint32_t GM_TRADE_TEXT_STYLE = 0x20300, GM_TRADE_STATUS_STYLE = 0x24300, GM_TRADE_BUTTON_STYLE = 0x40300;
constexpr uint32_t GM_TRADE_PROMPT_STYLE = 0x40300, GM_TRADE_CART_PARTNER_STYLE = 0x1300;
constexpr uint32_t GM_TRADE_CART_PLAYER_STYLE = 0x300, GM_TRADE_GOLD_STYLE = 0x80300, GM_TRADE_GOLD_EDIT_STYLE = 0x4300;
constexpr uint32_t GM_TRADE_CONFIRM_STYLE = 0x294030;
constexpr uint32_t GM_TRADE_WARN_COLOUR = 0xFFFC423B, GM_TRADE_WARN_TEXT_FLAGS = 8;
constexpr uint32_t GM_TRADE_CHAT_CHANNEL = 10;
constexpr uint32_t GM_TRADE_SOUND_ENDED = 134907, GM_TRADE_SOUND_COMPLETED = 134909;
constexpr uint32_t GM_TRADE_ITEM_FLAG_QUANTITY = 0x80000, GM_TRADE_ITEM_FLAG_MARKED = 0x40000000;
constexpr uint32_t GM_TRADE_NAME_FLAGS_COUNTED = 1027, GM_TRADE_NAME_FLAGS_PLAIN = 1;
constexpr float GM_TRADE_BUTTON_WIDTH = 100, GM_TRADE_BUTTON_GAP = 4, GM_TRADE_GOLD_HEIGHT = 14;
// Bottom edge used while measuring: the top is at 0 and y falls going down, so this leaves ample
// height for the children to be measured in.
constexpr float GM_TRADE_OFFER_GAP = 8, GM_TRADE_MEASURE_BOTTOM = -10000;

// Text ids.
enum : uint32_t {
    GM_TRADE_TEXT_SEPARATOR = 2,
    GM_TRADE_TEXT_NO_NAME = 3,
    GM_TRADE_TEXT_LIST_JOIN = 9,
    GM_TRADE_TEXT_DECLINE = 19,
    GM_TRADE_TEXT_ACCEPT = 35,
    GM_TRADE_TEXT_TITLE = 1099,
    GM_TRADE_TEXT_DONE_PARTNER = 1100,
    GM_TRADE_TEXT_DONE_PLAYER = 1101,
    GM_TRADE_TEXT_CHANGE = 1102,
    GM_TRADE_TEXT_NOTICE = 1103,
    GM_TRADE_TEXT_PARTNER_OFFER = 1104,
    GM_TRADE_TEXT_STATUS_CHANGED = 1105,
    GM_TRADE_TEXT_PLAYER_OFFER = 1106,
    GM_TRADE_TEXT_SUBMIT = 1107,
    GM_TRADE_TEXT_PROMPT = 1108,
    GM_TRADE_TEXT_VIEW = 1109,
    GM_TRADE_TEXT_CUSTOMIZED = 1110,
    GM_TRADE_TEXT_ENDED = 1113,
    GM_TRADE_TEXT_WARN_MODIFIED = 40466,
    GM_TRADE_TEXT_STATUS = 73528,
    GM_TRADE_TEXT_MARKED = 77619,
    GM_TRADE_TEXT_CONFIRM = 77620,
    GM_TRADE_TEXT_NONE = 100298,
};

// Joins coded strings in place. The old terminator becomes CONCAT_CODED and the new piece brings
// its own: a buffer of A, B, 0 plus C turns into A, B, CONCAT_CODED, C, 0. A null or empty piece
// leaves the buffer alone, so Count() stays 0 until something real was added.
void GmTradeAppendCoded(TArray<wchar>* buffer, const wchar* coded) {
    if (!coded || !coded[0]) return;
    if (buffer->Count()) (*buffer)[buffer->Count() - 1] = CONCAT_CODED;
    buffer->Add(coded, StrLen(coded) + 1);
}

// Replaces the content with a copy including the terminator. Null leaves an empty buffer, not an
// empty string.
void GmTradeCopy(TArray<wchar>* buffer, const wchar* coded) {
    buffer->Clear();
    if (coded) buffer->Add(coded, StrLen(coded) + 1);
}

uint32_t GmTradeCreateText(uint32_t parent, uint32_t style, uint32_t code, const wchar* coded) {
    return FrameCreate(parent, style, code, CtlTextProc, (uintptr_t)coded, nullptr);
}

uint32_t GmTradeCreateButton(uint32_t parent, uint32_t code, uint32_t textId) {
    const CtlBtnCreateParam caption = {TextGet(textId)};
    return FrameCreate(parent, GM_TRADE_BUTTON_STYLE, code, UiCtlBtnProc, (uintptr_t)&caption, nullptr);
}

// Like the show and send helpers below, this ignores a missing child. Callers rely on that, since
// the prompt and the sheet have different children and the same code paths run for both.
void GmTradeEnable(uint32_t parent, uint32_t code, bool enable) {
    if (const uint32_t child = FrameGetChild(parent, code)) FrameEnable(child, enable ? 1 : 0);
}

void GmTradeShow(uint32_t parent, uint32_t code, bool show) {
    if (const uint32_t child = FrameGetChild(parent, code)) FrameShow(child, show ? 1 : 0);
}

void GmTradeSend(uint32_t parent, uint32_t code, unsigned msgId, uintptr_t msg, void* result = nullptr) {
    if (const uint32_t child = FrameGetChild(parent, code)) FrameSendMsg(child, msgId, msg, result);
}

class GmTrade : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const GmTradeCreate* create = (const GmTradeCreate*)*(const uintptr_t*)record;
        if (!create) {
            // Why: a window shown without its record has no partner to trade with; it stays an empty frame
            // that closes like any dialog instead of ending the client.
            LogMsg(LOG_ERROR, "GmTradeProc: the window was opened without its record {prompt, partner}; it stays empty");
            m_empty = true;
            return;
        }
        // Set before anything else, because PartnerName, used for both the prompt text and the
        // title, looks the player up by it.
        m_partner = create->partner;
        for (uint32_t id : {UI_MSG_TRADE_ENDED, UI_MSG_TRADE_PARTNER_GOLD, UI_MSG_TRADE_CANCELLED, UI_MSG_TRADE_166,
                            UI_MSG_TRADE_PARTNER_CLEARED, UI_MSG_TRADE_168, UI_MSG_TRADE_OFFER_COUNT,
                            UI_MSG_TRADE_REFUSED, UI_MSG_TRADE_DONE})
            FrameSubscribeMsg(frameId, id);
        if (create->prompt) {
            m_state = GM_TRADE_STATE_NONE;
            TArray<wchar> name;
            PartnerName(&name);
            GmTradeCreateText(frameId, GM_TRADE_PROMPT_STYLE, GM_TRADE_CHILD_TXT_PROMPT,
                              TextFormat(GM_TRADE_TEXT_PROMPT, TEXT_PARAM_SEGMENT1, name.Ptr()));
            GmTradeCreateButton(frameId, GM_TRADE_CHILD_BTN_VIEW, GM_TRADE_TEXT_VIEW);
            GmTradeCreateButton(frameId, GM_TRADE_CHILD_BTN_DECLINE, GM_TRADE_TEXT_DECLINE);
        } else {
            // The state must be set before BuildSheet, which calls RefreshPartner, and that
            // asserts a state other than NONE.
            m_state = GM_TRADE_STATE_EDITING;
            GmTradeCallsGet().setPartnerName(GmTradeCallsGet().playerNameAlt(m_partner));
            BuildSheet();
        }
        TArray<wchar> name;
        PartnerName(&name);
        FrameSetTitle(frameId, TextFormat(GM_TRADE_TEXT_TITLE, TEXT_PARAM_SEGMENT1, name.Ptr()));
    }

    // Leaving the refusal word untouched lets an empty window close. Otherwise the close is
    // refused and becomes a cancel request, and Close destroys the frame once that succeeds. While
    // another request is pending the click is dropped, not remembered.
    void OnCloseQuery(uint32_t* refuse) override {
        if (!refuse) ASSERT_TEXT("breakClose");
        if (m_empty) return;
        // The window stays until the server confirmed the cancel.
        *refuse = 1;
        if (m_transaction == GM_TRADE_TRANSACT_NONE) Start(GM_TRADE_TRANSACT_CANCEL);
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        const GmTradeCalls& calls = GmTradeCallsGet();
        switch (notify.childCode) {
        // Modify and Accept also need an idle module, whereas Cancel and Decline go through
        // FrameClose and so through OnCloseQuery, which makes its own check.
        case GM_TRADE_CHILD_BTN_MODIFY:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED && !calls.busy()) Modify();
            break;
        case GM_TRADE_CHILD_BTN_CANCEL:
        case GM_TRADE_CHILD_BTN_DECLINE:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED) FrameClose(frameId);
            break;
        case GM_TRADE_CHILD_BTN_ACCEPT:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED && !calls.busy()) AcceptCheck();
            break;
        case GM_TRADE_CHILD_BTN_VIEW:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED) View();
            break;
        case GM_TRADE_CHILD_CART_PLAYER:
            // The cart sends the address of its item record as wparam; a notification without one
            // carries nothing to act on.
            if (notify.wparam) CartNotify(notify.notifyId, *(const GmTradeCartItem*)notify.wparam);
            break;
        case GM_TRADE_CHILD_GOLD_EDIT_PLAYER:
            if (notify.notifyId == GM_GOLD_EDIT_NOTIFY_VALUE || notify.notifyId == GM_GOLD_EDIT_NOTIFY_MAXIMUM)
                GoldChanged();
            break;
        case GM_TRADE_CHILD_CONFIRM:
            if (notify.notifyId == DLG_MSG_RESULT_YES && m_transaction == GM_TRADE_TRANSACT_NONE)
                Start(GM_TRADE_TRANSACT_ACCEPT);
            break;
        default: break;
        }
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        Place(&margins, nullptr);
    }

    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        // A width of 0 or less means no limit was given, and 400 is used instead.
        MathRect margins = {0, GM_TRADE_MEASURE_BOTTOM, measure.width > 0 ? measure.width : 400, 0};
        MathVec2 occupied = {0, 0};
        Place(&margins, &occupied);
        *measure.result = occupied;
    }

    // Returns true when the message was handled and false to leave it to others. For queries the
    // value goes both into the answer word and, if given, into the result.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case GM_TRADE_MSG_VIEW:
            // Acts as a click on View, so it takes the same path as the user's. Once the sheet is
            // open the button no longer exists and the message does nothing.
            GmTradeSend(frameId, GM_TRADE_CHILD_BTN_VIEW, CTL_BTN_MSG_CLICK, 0);
            return true;
        case GM_TRADE_MSG_IS_VIEWED:
            // Why: the HUD asks with a result word it zeroed; a class above may have answered already.
            *answer = m_state != GM_TRADE_STATE_NONE && !m_empty;
            if (result && *answer) *(uint32_t*)result = 1;
            return true;
        case GM_TRADE_MSG_GET_PARTNER:
            *answer = (int32_t)m_partner;
            if (result) *(uint32_t*)result = m_partner;
            return true;
        case GM_TRADE_MSG_GET_STATE:
            *answer = (int32_t)m_state;
            if (result) *(uint32_t*)result = m_state;
            return true;
        case UI_MSG_TRADE_ENDED: Ended(); return true;
        // The partner's offer is ready. In the prompt only the flag is kept, and BuildSheet reads
        // it when the sheet opens. Accept stays off while a request is pending; UpdateControls
        // decides again after its answer.
        case UI_MSG_TRADE_PARTNER_GOLD:
            m_partnerFlags |= GM_TRADE_PARTNER_READY;
            if (m_state != GM_TRADE_STATE_NONE) {
                RefreshPartner();
                GmTradeEnable(frameId, GM_TRADE_CHILD_BTN_ACCEPT, AcceptAllowed() && !m_transaction);
            }
            return true;
        // Despite its name, this message runs the completion path: both offers are listed in the
        // chat and the window goes away.
        case UI_MSG_TRADE_CANCELLED: Completed(); return true;
        case UI_MSG_TRADE_166: {
            TArray<wchar> name;
            PartnerName(&name);
            GmTradeCallsGet().chat(GM_TRADE_CHAT_CHANNEL, TextFormat(GM_TRADE_TEXT_NOTICE, TEXT_PARAM_SEGMENT1, name.Ptr()));
            return true;
        }
        case UI_MSG_TRADE_PARTNER_CLEARED:
            // An assignment, not an OR: it drops READY and sets CHANGED together. CHANGED is never
            // cleared again, so later offers in this window carry the warning.
            m_partnerFlags = GM_TRADE_PARTNER_CHANGED;
            if (m_state != GM_TRADE_STATE_NONE) {
                // An acceptance applied to the offer that is now gone, so the player falls back to
                // merely having submitted and must accept again.
                if (m_state == GM_TRADE_STATE_ACCEPTED) m_state = GM_TRADE_STATE_OFFERED;
                RefreshPartner();
                GmTradeEnable(frameId, GM_TRADE_CHILD_BTN_ACCEPT, false);
            }
            return true;
        case UI_MSG_TRADE_168:
            // Why: the module reports a freeze for every "wait" answer of the server, also while the prompt
            // is shown; the prompt has no offer to lock, so state 0 stays the prompt (whose View builds the
            // sheet) and the sheet opens frozen once viewed.
            if (m_state == GM_TRADE_STATE_NONE)
                m_frozenBeforeView = true;
            else
                Freeze();
            return true;
        case UI_MSG_TRADE_OFFER_COUNT:
            // Without a record the last count is kept. The status line is refreshed only while it
            // is the visible one, that is until the partner is ready.
            if (msg) m_statusCount = *(const uint32_t*)msg;
            if (m_state != GM_TRADE_STATE_NONE && !(m_partnerFlags & GM_TRADE_PARTNER_READY)) RefreshStatus();
            return true;
        case UI_MSG_TRADE_REFUSED: Result(false); return true;
        case UI_MSG_TRADE_DONE: Result(true); return true;
        default: return false;
        }
    }

private:
    // The partner's name as the character module codes it; text 3 when it no longer knows the player.
    void PartnerName(TArray<wchar>* out) const {
        const wchar* name = GmTradeCallsGet().playerName(m_partner);
        // Why: the partner may have left the map; the window keeps working with a stand-in name.
        GmTradeCopy(out, name ? name : TextGet(GM_TRADE_TEXT_NO_NAME));
    }

    // Expects m_state to be set already. Children are created first and then filled by the refresh
    // calls, which find them by code; RefreshStatus even asserts that its text exists.
    void BuildSheet() {
        TArray<wchar> name;
        PartnerName(&name);
        GmTradeCreateButton(frameId, GM_TRADE_CHILD_BTN_MODIFY, GM_TRADE_TEXT_SUBMIT);
        GmTradeCreateButton(frameId, GM_TRADE_CHILD_BTN_CANCEL, TEXT_ID_CANCEL);
        GmTradeCreateButton(frameId, GM_TRADE_CHILD_BTN_ACCEPT, GM_TRADE_TEXT_ACCEPT);
        GmTradeCreateText(frameId, GM_TRADE_TEXT_STYLE, GM_TRADE_CHILD_TXT_PARTNER_OFFER,
                          TextFormat(GM_TRADE_TEXT_PARTNER_OFFER, TEXT_PARAM_SEGMENT1, name.Ptr()));
        GmTradeCreateText(frameId, GM_TRADE_STATUS_STYLE, GM_TRADE_CHILD_TXT_PARTNER_MODIFYING, nullptr);
        if (const uint32_t warn = FrameCreate(frameId, GM_TRADE_STATUS_STYLE, GM_TRADE_CHILD_TXT_WARN_MODIFIED,
                                              UiCtlTextShyProc, (uintptr_t)TextGet(GM_TRADE_TEXT_WARN_MODIFIED),
                                              nullptr)) {
            // Raised by one layer because Place lays this text over the partner cart instead of
            // giving it room of its own.
            FrameSetDepthLayer(warn, 1);
            CtlTextSetColor(warn, GM_TRADE_WARN_COLOUR);
            CtlTextSetTextFlags(warn, GM_TRADE_WARN_TEXT_FLAGS);
            // The watched cart is named by its child code, not by a frame id, since it is only
            // created a few lines further on.
            FrameSendMsg(warn, UI_CTL_TEXT_SHY_MSG_WATCH, GM_TRADE_CHILD_CART_PARTNER, nullptr);
        }
        GmTradeCreateText(frameId, GM_TRADE_TEXT_STYLE, GM_TRADE_CHILD_TXT_PLAYER_OFFER, TextGet(GM_TRADE_TEXT_PLAYER_OFFER));
        FrameCreate(frameId, GM_TRADE_CART_PARTNER_STYLE, GM_TRADE_CHILD_CART_PARTNER, GmTradeCartProc, 0, nullptr);
        FrameCreate(frameId, GM_TRADE_CART_PLAYER_STYLE, GM_TRADE_CHILD_CART_PLAYER, GmTradeCartProc, 0, nullptr);
        FrameCreate(frameId, GM_TRADE_GOLD_STYLE, GM_TRADE_CHILD_GOLD_PARTNER, GmGoldProc, 0, nullptr);
        if (const uint32_t edit = FrameCreate(frameId, GM_TRADE_GOLD_EDIT_STYLE, GM_TRADE_CHILD_GOLD_EDIT_PLAYER,
                                              GmGoldEditProc, 0, nullptr))
            FrameSendMsg(edit, GM_GOLD_EDIT_MSG_SUBSCRIBE, 1, nullptr);
        GmTradeEnable(frameId, GM_TRADE_CHILD_BTN_ACCEPT, AcceptAllowed());
        RefreshPartner();
        if (!(m_partnerFlags & GM_TRADE_PARTNER_READY)) RefreshStatus();
        UpdateControls();
    }

    // Replaces the prompt by the sheet in the same frame. The prompt's children are destroyed, not
    // hidden, so Place and the helpers no longer find them.
    void View() {
        if (m_state != GM_TRADE_STATE_NONE) ASSERT_TEXT("m_tradeState == TRADE_STATE_NONE");
        m_state = m_frozenBeforeView ? GM_TRADE_STATE_FROZEN : GM_TRADE_STATE_EDITING;
        for (uint32_t code : {GM_TRADE_CHILD_TXT_PROMPT, GM_TRADE_CHILD_BTN_DECLINE, GM_TRADE_CHILD_BTN_VIEW})
            if (const uint32_t child = FrameGetChild(frameId, code)) FrameDestroy(child);
        GmTradeCallsGet().setPartnerName(GmTradeCallsGet().playerNameAlt(m_partner));
        BuildSheet();
        // Has to come after BuildSheet: Freeze locks the cart and the gold edit by sending them
        // messages, which would be lost while they do not exist.
        if (m_state == GM_TRADE_STATE_FROZEN) Freeze();
        FrameNotify(frameId, GM_TRADE_NOTIFY_VIEWED, 0, 0);
        FrameInvalidateLayout(frameId);
    }

    // The server froze the offer: only completion, the end or a cancel follow.
    void Freeze() {
        m_state = GM_TRADE_STATE_FROZEN;
        GmTradeSend(frameId, GM_TRADE_CHILD_CART_PLAYER, GM_TRADE_CART_MSG_LOCK, 1);
        GmTradeSend(frameId, GM_TRADE_CHILD_GOLD_EDIT_PLAYER, GM_GOLD_EDIT_MSG_SUBSCRIBE, 0);
    }

    // The gold edit's value (its answer word).
    uint32_t GoldValue() const {
        const uint32_t edit = FrameGetChild(frameId, GM_TRADE_CHILD_GOLD_EDIT_PLAYER);
        return edit ? (uint32_t)FrameSendMsg(edit, GM_GOLD_EDIT_MSG_GET_VALUE, 0, nullptr) : 0;
    }

    // Asks the module each time, so the number is the current one even if no refresh has run since
    // the offer changed.
    unsigned PartnerItems() const {
        uint32_t gold = 0;
        unsigned count = 0;
        const TradeOfferEntry* entries = nullptr;
        GmTradeCallsGet().partnerOffer(&gold, &count, &entries);
        return count;
    }

    // Accept is offered in state 2 once the partner's offer is ready, and never while the partner offers
    // more items than the cart can show.
    bool AcceptAllowed() const {
        return m_state == GM_TRADE_STATE_OFFERED && (m_partnerFlags & GM_TRADE_PARTNER_READY) &&
               PartnerItems() <= GM_TRADE_CART_SLOTS;
    }

    void RefreshPartner() {
        if (m_state == GM_TRADE_STATE_NONE) ASSERT_TEXT("m_tradeState != TRADE_STATE_NONE");
        // One flag switches between two views: the status line alone, or the offer caption with
        // gold and cart. The warning needs ready and changed together.
        const bool ready = (m_partnerFlags & GM_TRADE_PARTNER_READY) != 0;
        GmTradeShow(frameId, GM_TRADE_CHILD_TXT_PARTNER_MODIFYING, !ready);
        GmTradeShow(frameId, GM_TRADE_CHILD_TXT_PARTNER_OFFER, ready);
        GmTradeShow(frameId, GM_TRADE_CHILD_GOLD_PARTNER, ready);
        GmTradeShow(frameId, GM_TRADE_CHILD_CART_PARTNER, ready);
        GmTradeShow(frameId, GM_TRADE_CHILD_TXT_WARN_MODIFIED, ready && (m_partnerFlags & GM_TRADE_PARTNER_CHANGED));
        uint32_t gold = 0;
        unsigned count = 0;
        const TradeOfferEntry* entries = nullptr;
        GmTradeCallsGet().partnerOffer(&gold, &count, &entries);
        if (count && !entries) ASSERT_TEXT("partnerItems");
        if (count > GM_TRADE_CART_SLOTS)
            // Why: items the cart cannot show must never be accepted unseen; Accept stays off.
            LogMsg(LOG_ERROR, "GmTradeProc: the partner offers %u items, the cart shows %u; Accept stays disabled",
                   count, GM_TRADE_CART_SLOTS);
        GmTradeSend(frameId, GM_TRADE_CHILD_GOLD_PARTNER, GM_GOLD_MSG_SET_AMOUNT, gold);
        // Cleared and refilled from scratch, so the cart mirrors the module's list without any
        // comparison. The loop stops at the cart's size, and for a larger offer AcceptAllowed
        // keeps Accept off.
        GmTradeSend(frameId, GM_TRADE_CHILD_CART_PARTNER, GM_TRADE_CART_MSG_CLEAR, 0);
        for (unsigned i = 0; i < count && i < GM_TRADE_CART_SLOTS; ++i) {
            const GmTradeCartItem item = {entries[i].item, entries[i].quantity};
            GmTradeSend(frameId, GM_TRADE_CHILD_CART_PARTNER, GM_TRADE_CART_MSG_ADD, (uintptr_t)&item);
        }
        // Place skips hidden children, so switching between the two views moves everything below
        // them.
        FrameInvalidateLayout(frameId);
    }

    void RefreshStatus() {
        const uint32_t status = FrameGetChild(frameId, GM_TRADE_CHILD_TXT_PARTNER_MODIFYING);
        if (!status) ASSERT_TEXT("statusFrame");
        TArray<wchar> name;
        PartnerName(&name);
        const uint32_t textId =
            (m_partnerFlags & GM_TRADE_PARTNER_CHANGED) ? GM_TRADE_TEXT_STATUS_CHANGED : GM_TRADE_TEXT_STATUS;
        CtlTextSetText(status, TextFormat(textId, TEXT_PARAM_SEGMENT1, name.Ptr(), TEXT_PARAM_NUM1, m_statusCount));
    }

    // Sends one request; the caller must have checked that none is pending. The item argument
    // carries the gold amount for a submit and is unused by requests that need no value. Since a
    // refused request is resolved before returning, Start may already have begun the next one, or
    // have closed the window, when it comes back.
    void Start(uint32_t request, uint32_t item = 0, uint32_t quantity = 0) {
        if (m_transaction != GM_TRADE_TRANSACT_NONE) ASSERT_TEXT("m_tradeTransaction == TRADE_TRANSACT_NONE");
        // Recorded before the module is called, because Result ignores every answer while no
        // request is recorded.
        m_transaction = request;
        // Kept because Result overwrites m_state with CLOSING on a successful cancel, and Close
        // still has to know whether the sheet had been open.
        m_stateAtStart = m_state;
        // Everything that could start another request is turned off until the answer. The prompt
        // has only its two buttons.
        if (m_state != GM_TRADE_STATE_NONE) {
            GmTradeSend(frameId, GM_TRADE_CHILD_CART_PLAYER, GM_TRADE_CART_MSG_READ_ONLY, 1);
            for (uint32_t code : {GM_TRADE_CHILD_GOLD_EDIT_PLAYER, GM_TRADE_CHILD_BTN_ACCEPT, GM_TRADE_CHILD_BTN_CANCEL,
                                  GM_TRADE_CHILD_BTN_MODIFY})
                GmTradeEnable(frameId, code, false);
        } else {
            GmTradeEnable(frameId, GM_TRADE_CHILD_BTN_VIEW, false);
            GmTradeEnable(frameId, GM_TRADE_CHILD_BTN_DECLINE, false);
        }
        const GmTradeCalls& calls = GmTradeCallsGet();
        bool sent = false;
        switch (request) {
        case GM_TRADE_TRANSACT_CANCEL: sent = calls.cancel(); break;
        case GM_TRADE_TRANSACT_ACCEPT: sent = calls.accept(); break;
        case GM_TRADE_TRANSACT_UNACCEPT: sent = calls.unaccept(); break;
        case GM_TRADE_TRANSACT_ADD: sent = calls.addItem(item, quantity); break;
        case GM_TRADE_TRANSACT_REMOVE: sent = calls.removeItem(item); break;
        case GM_TRADE_TRANSACT_SUBMIT: sent = calls.submit(item); break;
        case GM_TRADE_TRANSACT_UNSUBMIT: sent = calls.unsubmit(); break;
        default: ASSERT_NO_CASE(request);
        }
        // Why: a request the idle module refused (an item no longer in its offer, a quantity it cannot
        // carry) gets no answer from the server; it ends here as a failure. A cancel without a session is
        // answered by nobody either: it has succeeded.
        if (!sent)
            Result(false);
        else if (request == GM_TRADE_TRANSACT_CANCEL && !(calls.sessionFlags() & TRADE_FLAG_ACTIVE))
            Result(true);
    }

    // The single place where a request ends, for module answers and for requests that were never
    // sent. An answer with no request pending is dropped. On failure the state stays as it was, so
    // the controls return to what they offered before.
    void Result(bool success) {
        if (m_transaction == GM_TRADE_TRANSACT_NONE) return;
        switch (m_transaction) {
        case GM_TRADE_TRANSACT_CANCEL:
            if (success) m_state = GM_TRADE_STATE_CLOSING;
            break;
        case GM_TRADE_TRANSACT_ACCEPT:
            if (success) m_state = GM_TRADE_STATE_ACCEPTED;
            break;
        case GM_TRADE_TRANSACT_ADD:
            // The cart already shows the item the player dropped in; the answer either makes it
            // final or takes it back out, so cart and module agree.
            GmTradeSend(frameId, GM_TRADE_CHILD_CART_PLAYER,
                        success ? GM_TRADE_CART_MSG_CONFIRM : GM_TRADE_CART_MSG_TAKE_BACK, 0);
            break;
        case GM_TRADE_TRANSACT_REMOVE:
            // The entry leaves the queue on failure as well, so a refused removal is not repeated.
            // It is still the head: new entries are only added at the tail, and nothing else pops
            // while a request runs.
            if (!RevokeCount()) ASSERT_TEXT("m_revokeQueue.Count()");
            RevokePop();
            break;
        case GM_TRADE_TRANSACT_SUBMIT:
            if (success) m_state = GM_TRADE_STATE_OFFERED;
            break;
        case GM_TRADE_TRANSACT_UNSUBMIT:
        case GM_TRADE_TRANSACT_UNACCEPT:
            if (success) m_state = GM_TRADE_STATE_EDITING;
            break;
        default: ASSERT_TEXT("No valid case for switch variable 'm_tradeTransaction'");
        }
        // Must be cleared before ProcessQueue, which does nothing while a request is recorded, and
        // before Start, which asserts there is none.
        m_transaction = GM_TRADE_TRANSACT_NONE;
        // Close destroys the frame, so nothing may follow it here.
        if (m_state == GM_TRADE_STATE_CLOSING) {
            Close(m_stateAtStart != GM_TRADE_STATE_NONE, GM_TRADE_SOUND_ENDED);
            return;
        }
        ProcessQueue();
        // With withdrawals left or a new request just sent, the controls stay off, and the player
        // cannot slip another request in between.
        if (!RevokeCount() && m_transaction == GM_TRADE_TRANSACT_NONE) UpdateControls();
    }

    // Derives each control from the state alone, so it can be called after any change. The cart
    // and the gold edit are open only in EDITING, and the Modify button reads Submit there and
    // Change once an offer is out.
    void UpdateControls() {
        if (m_state == GM_TRADE_STATE_NONE) {
            GmTradeEnable(frameId, GM_TRADE_CHILD_BTN_VIEW, true);
            GmTradeEnable(frameId, GM_TRADE_CHILD_BTN_DECLINE, true);
            return;
        }
        const uint32_t caption = m_state == GM_TRADE_STATE_EDITING ? GM_TRADE_TEXT_SUBMIT
                                 : m_state == GM_TRADE_STATE_OFFERED || m_state == GM_TRADE_STATE_ACCEPTED
                                     ? GM_TRADE_TEXT_CHANGE
                                     : GM_TRADE_TEXT_NONE;
        GmTradeSend(frameId, GM_TRADE_CHILD_BTN_MODIFY, CTL_BTN_MSG_SET_TEXT, (uintptr_t)TextGet(caption));
        GmTradeSend(frameId, GM_TRADE_CHILD_CART_PLAYER, GM_TRADE_CART_MSG_READ_ONLY, m_state != GM_TRADE_STATE_EDITING);
        GmTradeEnable(frameId, GM_TRADE_CHILD_GOLD_EDIT_PLAYER, m_state == GM_TRADE_STATE_EDITING);
        GmTradeEnable(frameId, GM_TRADE_CHILD_BTN_CANCEL, true);
        GmTradeEnable(frameId, GM_TRADE_CHILD_BTN_MODIFY, true);
        GmTradeEnable(frameId, GM_TRADE_CHILD_BTN_ACCEPT, AcceptAllowed());
    }

    // Sends at most one step and is called again by Result. With item 41 emptied in ACCEPTED:
    // unaccept is sent, success gives EDITING, then the removal of 41 is sent, its answer pops the
    // entry, and the controls come back.
    void ProcessQueue() {
        if (!RevokeCount() || m_transaction != GM_TRADE_TRANSACT_NONE || GmTradeCallsGet().busy()) return;
        switch (m_state) {
        case GM_TRADE_STATE_EDITING:
            while (RevokeCount() && m_revokeQueue[m_revokeHead] == 0) RevokePop();
            if (RevokeCount()) Start(GM_TRADE_TRANSACT_REMOVE, m_revokeQueue[m_revokeHead]);
            break;
        case GM_TRADE_STATE_OFFERED: Start(GM_TRADE_TRANSACT_UNSUBMIT); break;
        case GM_TRADE_STATE_ACCEPTED: Start(GM_TRADE_TRANSACT_UNACCEPT); break;
        default:
            // Why: the server can freeze the offer while withdrawals wait; they stay queued, the trade can
            // only end from here.
            break;
        }
    }

    // One button with two meanings. While editing it submits the offer with the gold now in the
    // edit; the items are already with the module through their add requests. After that it only
    // withdraws, and the player submits again by hand.
    void Modify() {
        if (m_transaction != GM_TRADE_TRANSACT_NONE) return;
        switch (m_state) {
        case GM_TRADE_STATE_EDITING: {
            Start(GM_TRADE_TRANSACT_SUBMIT, GoldValue());
            break;
        }
        case GM_TRADE_STATE_OFFERED: Start(GM_TRADE_TRANSACT_UNSUBMIT); break;
        case GM_TRADE_STATE_ACCEPTED: Start(GM_TRADE_TRANSACT_UNACCEPT); break;
        default: break; // nothing to modify in the prompt, a frozen offer or while closing
        }
    }

    // An added item needs a request at once, so it is taken back if one cannot be sent now. An
    // emptied slot can wait, so it is queued even while another request runs. A frozen offer
    // queues nothing.
    void CartNotify(unsigned notifyId, const GmTradeCartItem& item) {
        if (notifyId == GM_TRADE_CART_NOTIFY_ADDED) {
            if (m_transaction != GM_TRADE_TRANSACT_NONE || GmTradeCallsGet().busy())
                GmTradeSend(frameId, GM_TRADE_CHILD_CART_PLAYER, GM_TRADE_CART_MSG_TAKE_BACK, 0);
            else
                Start(GM_TRADE_TRANSACT_ADD, item.item, item.quantity);
        } else if (notifyId == GM_TRADE_CART_NOTIFY_EMPTIED && m_state != GM_TRADE_STATE_FROZEN) {
            m_revokeQueue.Add(item.item);
            ProcessQueue();
        }
    }

    // Reacts only when the edit falls below the gold already submitted. With 500 offered, an edit
    // now at 300 queues a withdrawal, while 500 or 800 changes nothing. If the queue already holds
    // entries, they force the withdrawal anyway.
    void GoldChanged() {
        if ((m_state != GM_TRADE_STATE_OFFERED && m_state != GM_TRADE_STATE_ACCEPTED) || RevokeCount()) return;
        const uint32_t value = GoldValue();
        uint32_t gold = 0;
        unsigned count = 0;
        const TradeOfferEntry* entries = nullptr;
        GmTradeCallsGet().playerOffer(&gold, &count, &entries);
        if (value >= gold) return;
        m_revokeQueue.Add(0u);
        ProcessQueue();
    }

    // Accepts at once when no partner item needs a warning; otherwise it opens a yes/no box whose
    // Yes comes back through OnNotify and starts the request there.
    void AcceptCheck() {
        if (!AcceptAllowed() || m_transaction != GM_TRADE_TRANSACT_NONE) return;
        const GmTradeCalls& calls = GmTradeCallsGet();
        uint32_t gold = 0;
        unsigned count = 0;
        const TradeOfferEntry* entries = nullptr;
        calls.partnerOffer(&gold, &count, &entries);
        TArray<wchar> listA, listB;
        for (unsigned i = 0; i < count && entries; ++i) {
            const uint32_t item = entries[i].item;
            // The marked test comes first, so an item that is both marked and customised appears
            // once, in the marked list.
            TArray<wchar>* list = (calls.itemFlags(item) & GM_TRADE_ITEM_FLAG_MARKED) ? &listB
                                  : calls.itemCustomized(item)                       ? &listA
                                                                                     : nullptr;
            if (!list) continue;
            if (list->Count()) GmTradeAppendCoded(list, TextGet(GM_TRADE_TEXT_SEPARATOR));
            GmTradeAppendCoded(list, calls.itemName(item, GM_TRADE_NAME_FLAGS_PLAIN, 0));
        }
        if (!listA.Count() && !listB.Count()) {
            Start(GM_TRADE_TRANSACT_ACCEPT);
            return;
        }
        TArray<wchar> text;
        // Builds one text: the customised paragraph, then the marked one, each followed by two
        // separators and left out if its list is empty, and the question last.
        for (int part = 0; part < 2; ++part) {
            const TArray<wchar>& list = part ? listB : listA;
            if (!list.Count()) continue;
            GmTradeAppendCoded(&text, TextFormat(part ? GM_TRADE_TEXT_MARKED : GM_TRADE_TEXT_CUSTOMIZED,
                                                 TEXT_PARAM_SEGMENT1, list.Ptr()));
            GmTradeAppendCoded(&text, TextGet(GM_TRADE_TEXT_SEPARATOR));
            GmTradeAppendCoded(&text, TextGet(GM_TRADE_TEXT_SEPARATOR));
        }
        GmTradeAppendCoded(&text, TextGet(GM_TRADE_TEXT_CONFIRM));
        // A second click on Accept replaces the earlier box, so that only one child carries this
        // code.
        if (const uint32_t old = FrameGetChild(frameId, GM_TRADE_CHILD_CONFIRM)) FrameDestroy(old);
        if (const uint32_t confirm = FrameCreate(frameId, GM_TRADE_CONFIRM_STYLE, GM_TRADE_CHILD_CONFIRM,
                                                 UiCtlMsgBoxProc, (uintptr_t)text.Ptr(), nullptr)) {
            FrameAddClass(confirm, UiCtlDlgProc, 0);
            FrameSendMsg(confirm, DLG_MSG_MSG_SET_YES_TEXT, (uintptr_t)TextGet(TEXT_ID_YES), nullptr);
            FrameSendMsg(confirm, DLG_MSG_MSG_SET_NO_TEXT, (uintptr_t)TextGet(TEXT_ID_NO), nullptr);
        }
    }

    // The offer of one side as a list for the chat: names joined by text 9, then the gold; false when empty.
    bool OfferList(bool partner, TArray<wchar>* out) const {
        const GmTradeCalls& calls = GmTradeCallsGet();
        uint32_t gold = 0;
        unsigned count = 0;
        const TradeOfferEntry* entries = nullptr;
        (partner ? calls.partnerOffer : calls.playerOffer)(&gold, &count, &entries);
        // Cleared first because Completed passes the same buffer for both sides.
        out->Clear();
        for (unsigned i = 0; i < count && entries; ++i) {
            const uint32_t item = entries[i].item;
            const bool counted = (calls.itemFlags(item) & GM_TRADE_ITEM_FLAG_QUANTITY) != 0;
            const wchar* name = counted ? calls.itemName(item, GM_TRADE_NAME_FLAGS_COUNTED, entries[i].quantity)
                                        : calls.itemName(item, GM_TRADE_NAME_FLAGS_PLAIN, 0);
            // Skipped before the joining text is added, so a missing name leaves no stray joiner
            // in the list.
            if (!name) continue;
            if (out->Count()) GmTradeAppendCoded(out, TextGet(GM_TRADE_TEXT_LIST_JOIN));
            GmTradeAppendCoded(out, name);
        }
        if (gold) {
            if (out->Count()) GmTradeAppendCoded(out, TextGet(GM_TRADE_TEXT_LIST_JOIN));
            GmTradeAppendCoded(out, calls.formatGold(gold));
        }
        return out->Count() != 0;
    }

    // The current state tells whether the sheet was open, as no cancel of the player's has
    // replaced it by CLOSING.
    void Ended() {
        Close(m_state != GM_TRADE_STATE_NONE, GM_TRADE_SOUND_ENDED);
    }

    // The offers are read from the module, so it must still hold them when the message arrives. An
    // empty side gets no line. The owner is told while the frame still exists, and destroying it
    // comes last.
    void Completed() {
        const GmTradeCalls& calls = GmTradeCallsGet();
        TArray<wchar> name, list;
        PartnerName(&name);
        if (OfferList(true, &list))
            calls.chat(GM_TRADE_CHAT_CHANNEL, TextFormat(GM_TRADE_TEXT_DONE_PARTNER, TEXT_PARAM_SEGMENT1, name.Ptr(),
                                                         TEXT_PARAM_SEGMENT1 + 1, list.Ptr()));
        if (OfferList(false, &list))
            calls.chat(GM_TRADE_CHAT_CHANNEL, TextFormat(GM_TRADE_TEXT_DONE_PLAYER, TEXT_PARAM_SEGMENT1, name.Ptr(),
                                                         TEXT_PARAM_SEGMENT1 + 1, list.Ptr()));
        calls.setPartnerName(nullptr);
        FrameNotify(frameId, GM_TRADE_NOTIFY_ENDED, 0, 0);
        calls.playSound(GM_TRADE_SOUND_COMPLETED);
        FrameDestroy(frameId);
    }

    // An unviewed prompt never set the partner's name or sent the viewed notification, so neither
    // is undone for it. The chat line and the sound come in both cases.
    void Close(bool viewed, uint32_t sound) {
        const GmTradeCalls& calls = GmTradeCallsGet();
        if (viewed) {
            calls.setPartnerName(nullptr);
            FrameNotify(frameId, GM_TRADE_NOTIFY_ENDED, 0, 0);
        }
        calls.chat(GM_TRADE_CHAT_CHANNEL, TextGet(GM_TRADE_TEXT_ENDED));
        calls.playSound(sound);
        FrameDestroy(frameId);
    }

    // Places (occupied null) or measures the shown children from the top.
    void Place(MathRect* margins, MathVec2* occupied) const {
        const float h = FrameGetTextHeight(frameId);
        MathVec2 used = {0, 0};
        // Handles one child. Hidden or absent ones count as 0 by 0. When measuring, it adds every
        // height to the total as if all children were stacked, so each side-by-side row below has
        // to take the surplus off again.
        auto item = [&](uint32_t code, uint32_t flags, FrameMarginsParams* params) {
            const uint32_t child = FrameGetChild(frameId, code);
            if (!child || !FrameIsShown(child)) return MathVec2{0, 0};
            if (occupied) {
                MathVec2 size = {0, 0};
                FrameMarginsMeasure(child, flags, margins, &size, params);
                used.x = std::max(used.x, size.x);
                used.y += size.y;
                return size;
            }
            // Works on a copy, as the same button parameters are passed for several buttons and
            // placing writes the placed size into them.
            FrameMarginsParams local = params ? *params : FrameMarginsParams{};
            FrameMarginsPlace(child, flags, margins, &local);
            return local.placedSize;
        };
        auto gap = [&](float amount) {
            if (occupied) {
                MathVec2 size = {0, 0};
                FrameMarginsConsume(amount, FRAME_MARGINS_TOP, margins, &size);
                used.y += amount;
            } else {
                FrameMarginsShrink(amount, FRAME_MARGINS_TOP, margins);
            }
        };
        FrameMarginsParams button = {FRAME_MARGINS_INPUT_MIN_WIDTH, GM_TRADE_BUTTON_WIDTH, 0, {}, {}};
        const uint32_t rowFlags = FRAME_MARGINS_BOTTOM | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_X;
        if (m_state == GM_TRADE_STATE_NONE) {
            item(GM_TRADE_CHILD_TXT_PROMPT, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y, nullptr);
            gap(h / 2);
            const MathVec2 decline = item(GM_TRADE_CHILD_BTN_DECLINE, rowFlags, &button);
            FrameMarginsShrink(GM_TRADE_BUTTON_GAP, FRAME_MARGINS_LEFT, margins);
            const MathVec2 view = item(GM_TRADE_CHILD_BTN_VIEW, rowFlags, &button);
            if (occupied) {
                used.x = std::max(used.x, decline.x + view.x + GM_TRADE_BUTTON_GAP);
                // Both button heights were added, so the smaller is removed to leave the taller:
                // 20 and 22 add 42, minus 20 gives 22. Two buttons of 100 make the row 204 wide.
                used.y -= std::min(decline.y, view.y);
                *occupied = used;
            }
            return;
        }
        const uint32_t topRow = FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;
        const uint32_t topBlock = FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y;
        const uint32_t partnerOffer = FrameGetChild(frameId, GM_TRADE_CHILD_TXT_PARTNER_OFFER);
        const uint32_t partnerGold = FrameGetChild(frameId, GM_TRADE_CHILD_GOLD_PARTNER);
        // Both are shown only when the partner is ready; otherwise the status line further down
        // takes this place.
        if (partnerOffer && partnerGold && FrameIsShown(partnerOffer) && FrameIsShown(partnerGold)) {
            MathRect row = *margins;
            FrameMarginsParams gold = {FRAME_MARGINS_INPUT_HEIGHT, 0, GM_TRADE_GOLD_HEIGHT, {}, {}};
            FrameMarginsParams line = {FRAME_MARGINS_INPUT_MIN_HEIGHT, 0, GM_TRADE_GOLD_HEIGHT, {}, {}};
            const MathVec2 text = item(GM_TRADE_CHILD_TXT_PARTNER_OFFER, topRow | FRAME_MARGINS_CONSUME_X, &line);
            const float height = std::max(text.y, GM_TRADE_GOLD_HEIGHT);
            // Set from the saved row, so the gold starts 8 units right of the caption whatever the
            // caption's placement did to the margins.
            margins->x0 = row.x0 + text.x + GM_TRADE_OFFER_GAP;
            const MathVec2 goldSize = item(GM_TRADE_CHILD_GOLD_PARTNER, topRow, &gold);
            // The row ends here: what follows starts again at the left edge, below the row.
            *margins = row;
            margins->y1 = row.y1 - height;
            if (occupied) {
                // A caption of 16 and gold of 14 added 30; taking off 14 leaves the row's height
                // of 16.
                used.y -= std::min(text.y, goldSize.y);
                used.x = std::max(used.x, text.x + goldSize.x + GM_TRADE_OFFER_GAP);
            }
            gap(h / 2);
        }
        item(GM_TRADE_CHILD_TXT_PARTNER_MODIFYING, topBlock, nullptr);
        const MathVec2 partnerCart = item(GM_TRADE_CHILD_CART_PARTNER, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_Y,
                                          nullptr);
        if (!occupied)
            if (const uint32_t warn = FrameGetChild(frameId, GM_TRADE_CHILD_TXT_WARN_MODIFIED)) {
                // An overlay over the partner cart's lower edge, taking no room of its own.
                MathVec2 size = {0, 0};
                FrameMeasure(&size, warn, {margins->x1 - margins->x0, 0});
                // The cart has consumed its height by now, so margins->y1 is its lower edge. The
                // warning is at least as wide as the cart.
                FrameSetRect(warn, {margins->x0, margins->y1}, {std::max(partnerCart.x, size.x), size.y});
            }
        gap(h / 2);
        {
            MathRect row = *margins;
            FrameMarginsParams line = {FRAME_MARGINS_INPUT_MIN_HEIGHT, 0, std::max(h / 2, GM_TRADE_GOLD_HEIGHT), {}, {}};
            const MathVec2 text = item(GM_TRADE_CHILD_TXT_PLAYER_OFFER, topRow | FRAME_MARGINS_CONSUME_X, &line);
            const MathVec2 edit = item(GM_TRADE_CHILD_GOLD_EDIT_PLAYER, FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT, nullptr);
            // Half a text height is the floor, so the row keeps its room even if both parts are
            // smaller.
            const float height = std::max({text.y, edit.y, h / 2});
            if (occupied) {
                used.y -= std::min(text.y, edit.y);
                used.x = std::max(used.x, text.x + edit.x);
            }
            *margins = row;
            margins->y1 = row.y1 - height;
            // After the subtraction the total holds the taller part only; this tops it up to the
            // row's height. With h at 40, no caption and an edit of 14, it adds 6 to reach 20.
            if (occupied) used.y += height - std::max(text.y, edit.y);
        }
        item(GM_TRADE_CHILD_CART_PLAYER, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_Y, nullptr);
        const MathVec2 cancel = item(GM_TRADE_CHILD_BTN_CANCEL, rowFlags, &button);
        FrameMarginsShrink(GM_TRADE_BUTTON_GAP, FRAME_MARGINS_LEFT, margins);
        const MathVec2 modify = item(GM_TRADE_CHILD_BTN_MODIFY, rowFlags, &button);
        // Anchored to the right edge, while the other two start from the left. The width sum below
        // counts a second gap to keep it clear of Modify.
        const MathVec2 accept =
            item(GM_TRADE_CHILD_BTN_ACCEPT, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_X, &button);
        if (occupied) {
            // Reduces three added heights to the tallest: 20, 20 and 22 added 62, and 40 is taken
            // off.
            used.y -= cancel.y + modify.y + accept.y - std::max({cancel.y, modify.y, accept.y});
            used.x = std::max(used.x, cancel.x + modify.x + accept.x + 2 * GM_TRADE_BUTTON_GAP);
            *occupied = used;
        }
    }

    // The head never passes the array's count, so the unsigned difference cannot wrap.
    unsigned RevokeCount() const { return m_revokeQueue.Count() - m_revokeHead; }
    // Advances the head instead of moving elements, and frees the entries only when the last is
    // gone. With three queued the head goes to 1, then 2, and the third pop clears the array and
    // resets it to 0.
    void RevokePop() {
        if (++m_revokeHead < m_revokeQueue.Count()) return;
        m_revokeQueue.Clear();
        m_revokeHead = 0;
    }

    uint32_t m_partnerFlags = 0;
    // Last count the module reported, kept even while the prompt is shown so that the status line
    // has it when the sheet opens.
    uint32_t m_statusCount = 0;
    uint32_t m_partner = 0;
    TArray<uint32_t> m_revokeQueue; // from m_revokeHead on; 0 asks to withdraw the submission
    unsigned m_revokeHead = 0;
    uint32_t m_state = GM_TRADE_STATE_NONE;
    // Meaningful only for the request that Start recorded last; it is not reset when the request
    // ends.
    uint32_t m_stateAtStart = GM_TRADE_STATE_NONE;
    // NONE is what allows a new request; only Start sets another value and only Result puts it
    // back.
    uint32_t m_transaction = GM_TRADE_TRANSACT_NONE;
    bool m_empty = false; // opened without a record: no partner, no children
    bool m_frozenBeforeView = false; // the server froze the trade while the prompt was shown
};

} // namespace

int32_t GmTradeProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmTrade>::Proc(hdr, msg, result);
}
