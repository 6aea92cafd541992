// VnUnlockSkill.cpp: the skill unlock page.
#include "Vq/Ui/Game/Vendor/VnUnlockSkill.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/CharMsgUi.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/Controls/GmCtlSkList.h"
#include "Vq/Ui/Game/Vendor/VnCredit.h"
#include "Vq/Ui/Game/Vendor/VnLocal.h"
#include "Vq/Ui/Game/Vendor/VnProfession.h"
#include "Vq/Ui/Game/Vendor/VnSell.h"
#include "Vq/Ui/Game/Vendor/VnTransaction.h"
#include "Vq/Ui/Game/Vendor/VnUnlockLocal.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>

namespace {

// Lists the skills of a chosen profession and sends the request that unlocks the selected one.
// Checking a profession button empties the list and asks for that profession's stock; the stock
// message refills the list, and the selection sets the purchase type and price that decide whether
// Unlock is enabled. A request that went out keeps Unlock disabled until a done or failed message
// arrives, while a separate unlock-set message turns the skill's row into an unlocked one.
// Selection, type and price live in the child frames and are asked back by message, so the order
// in which they are set matters.
constexpr uint32_t VN_SKILL_TEXT_UNLOCK = 1078, VN_SKILL_TEXT_CLOSE = 967, VN_SKILL_TEXT_INTRO = 1079,
                   VN_SKILL_TEXT_TITLE = 58902;
constexpr uint32_t VN_SKILL_STYLE_SUMMARY = 0x1100, VN_SKILL_STYLE_BTN = 0x40100, VN_SKILL_STYLE_LIST = 0x100,
                   VN_SKILL_STYLE_POINTS = 0x2100, VN_SKILL_STYLE_PRICE = 0x1100, VN_SKILL_STYLE_TEXT = 0x100,
                   VN_SKILL_STYLE_PROFESSION = 0x80100, VN_SKILL_STYLE_PROFESSION_FIRST = 0x180100;
constexpr uint32_t VN_SKILL_BACKDROP_FLAGS = 8, VN_SKILL_LIST_PREF_TYPE = 4;
// VN_SKILL_NONE is the related id that means "no related skill"; zero is not used for that, so
// both tests of a related id compare with this value.
constexpr uint32_t VN_SKILL_NONE = 3436, VN_SKILL_FLAG_USE_RELATED = 0x400000, VN_SKILL_FLAG_ELITE = 0x4;
constexpr uint32_t VN_SKILL_PRICE_ELITE = 3000, VN_SKILL_PRICE = 1000;
// The index is the button's offset from VN_UNLOCK_SKILL_CHILD_PROFESSION, so the order here is the
// order along the row. Offset 8 carries profession 10 and offset 9 carries profession 9, so an
// offset can't be turned into a profession by adding one.
constexpr uint32_t s_vnSkillProfessions[VN_UNLOCK_SKILL_PROFESSIONS] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 9};
constexpr uint32_t VN_SKILL_PLACE_TOP = 276, VN_SKILL_PLACE_POINTS = 280, VN_SKILL_PLACE_ROW = 148,
                   VN_SKILL_PLACE_CLOSE = 137, VN_SKILL_PLACE_UNLOCK = 9, VN_SKILL_PLACE_PRICE = 265,
                   VN_SKILL_PLACE_SUMMARY = 289, VN_SKILL_PLACE_FILL = 96;
constexpr float VN_SKILL_SUMMARY_MIN_HEIGHT = 250, VN_SKILL_BUTTON_WIDTH = 100;

// The page's handler. Its one piece of state of its own is m_pending; the rest is read from the
// children, which OnCreate therefore makes before anything queries them.
class VnUnlockSkill : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The record points at the create parameter, which may be null: the page then opens
        // without the service check.
        const VnServiceRecord* service = record ? (const VnServiceRecord*)*(const uintptr_t*)record : nullptr;
        if (service && service->service != CHAR_TRANSACTION_UNLOCK_SKILL)
            ASSERT_TEXT("CHAR_TRANSACTION_UNLOCK_SKILL == createParam.service");
        const uint32_t summary =
            FrameCreate(frameId, VN_SKILL_STYLE_SUMMARY, VN_UNLOCK_SKILL_CHILD_SUMMARY, VnAccountFeaturesSummaryProc, 0, nullptr);
        FrameAddClass(summary, UiCtlBackdropProc, VN_SKILL_BACKDROP_FLAGS);
        Button(VN_UNLOCK_SKILL_CHILD_UNLOCK, VN_SKILL_TEXT_UNLOCK);
        Button(VN_UNLOCK_SKILL_CHILD_CLOSE, VN_SKILL_TEXT_CLOSE);
        const uint32_t list = FrameCreate(frameId, VN_SKILL_STYLE_LIST, VN_UNLOCK_SKILL_CHILD_LIST, GmCtlSkListProc, 0, nullptr);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, VnCallsGet().controlledAgent(), nullptr);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, VN_SKILL_LIST_PREF_TYPE, nullptr);
        FrameCreate(frameId, VN_SKILL_STYLE_POINTS, VN_UNLOCK_SKILL_CHILD_POINTS, VnRewardPointsProc, 0, nullptr);
        // The price starts hidden because nothing is selected yet; Selected shows it for a skill
        // that can still be unlocked.
        FrameShow(FrameCreate(frameId, VN_SKILL_STYLE_PRICE, VN_UNLOCK_SKILL_CHILD_PRICE, VnRewardPointsProc, 0, nullptr), 0);
        const uint32_t intro = FrameCreate(frameId, VN_SKILL_STYLE_TEXT, VN_UNLOCK_SKILL_CHILD_INTRO, CtlTextMlProc, 0, nullptr);
        FrameSendMsg(intro, CTLTEXTML_MSG_SET_TEXT, (uintptr_t)TextGet(VN_SKILL_TEXT_INTRO), nullptr);
        // Why: the last code opens the radio group, so it is made first, as on the trader's page.
        for (uint32_t n = VN_UNLOCK_SKILL_PROFESSIONS; n-- > 0;) {
            const uint32_t button = FrameCreate(frameId, n == VN_UNLOCK_SKILL_PROFESSIONS - 1 ? VN_SKILL_STYLE_PROFESSION_FIRST : VN_SKILL_STYLE_PROFESSION,
                                                VN_UNLOCK_SKILL_CHILD_PROFESSION + n, VnProfessionButtonProc, 0, nullptr);
            FrameSendMsg(button, VN_PROFESSION_BTN_MSG_SET, s_vnSkillProfessions[n], nullptr);
        }
        // The player's own profession starts checked; its stock comes with the server's next message.
        const uint32_t profession = VnCallsGet().primaryProfession();
        // Title looks the profession's name up without a check of its own, so an id outside the
        // table is stopped here and the page opens without a title or a checked filter.
        if (profession >= CHAR_PROFESSIONS) {
            LogMsg(LOG_ERROR, "VnUnlockSkill: the player's profession %u is none the table knows; no filter checked", profession);
        } else {
            for (uint32_t n = 0; n < VN_UNLOCK_SKILL_PROFESSIONS; ++n)
                if (s_vnSkillProfessions[n] == profession) CtlBtnSetChecked(Child(VN_UNLOCK_SKILL_CHILD_PROFESSION + n), 1);
            Title(profession);
        }
        // Needs the list and the price frame to exist, since it asks both; with no selection it
        // leaves Unlock disabled.
        UpdateButton();
        for (uint32_t msgId : {UI_MSG_ACCOUNT_COUNTER, UI_MSG_CHAR_066, VN_UI_TRANSACTION_FAILED, VN_UI_TRANSACTION_DONE,
                               UI_MSG_CHAR_0BA, UI_MSG_SKILL_UNLOCK_SET})
            FrameSubscribeMsg(frameId, msgId);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float line = FrameGetTextHeight(frameId);
        MathRect margins = {0, 0, layout.width, layout.height};
        FrameMarginsPlace(Child(VN_UNLOCK_SKILL_CHILD_INTRO), VN_SKILL_PLACE_TOP, &margins, nullptr);
        FrameMarginsShrink(line / 2, FRAME_MARGINS_BOTTOM, &margins);
        FrameMarginsPlace(Child(VN_UNLOCK_SKILL_CHILD_POINTS), VN_SKILL_PLACE_POINTS, &margins, nullptr);
        FrameMarginsShrink(4, FRAME_MARGINS_BOTTOM, &margins);
        // The profession buttons are placed in a copy, so moving along the row doesn't narrow the
        // area left for the frames below. Only the height of the tallest button plus 12 is then
        // taken from the real margins.
        MathRect row = margins;
        float tallest = 0;
        for (uint32_t n = 0; n < VN_UNLOCK_SKILL_PROFESSIONS; ++n) {
            FrameMarginsParams placed = {};
            FrameMarginsPlace(Child(VN_UNLOCK_SKILL_CHILD_PROFESSION + n), VN_SKILL_PLACE_ROW, &row, &placed);
            tallest = std::max(tallest, placed.placedSize.y);
            FrameMarginsShrink(4, FRAME_MARGINS_LEFT, &row);
        }
        FrameMarginsShrink(tallest + 12, FRAME_MARGINS_BOTTOM, &margins);
        // Close and Unlock share one row in another copy of the margins. The first height is saved
        // because the second placing overwrites button: heights of 24 and 28 take 28 from the
        // page.
        MathRect buttons = margins;
        FrameMarginsParams button = {FRAME_MARGINS_INPUT_MIN_WIDTH, VN_SKILL_BUTTON_WIDTH, 0, {}, {}};
        FrameMarginsPlace(Child(VN_UNLOCK_SKILL_CHILD_CLOSE), VN_SKILL_PLACE_CLOSE, &buttons, &button);
        float height = button.placedSize.y;
        FrameMarginsPlace(Child(VN_UNLOCK_SKILL_CHILD_UNLOCK), VN_SKILL_PLACE_UNLOCK, &buttons, &button);
        FrameMarginsShrink(std::max(height, button.placedSize.y), FRAME_MARGINS_TOP, &margins);
        FrameMarginsPlace(Child(VN_UNLOCK_SKILL_CHILD_PRICE), VN_SKILL_PLACE_PRICE, &margins, nullptr);
        FrameMarginsShrink(5, FRAME_MARGINS_TOP, &margins);
        const uint32_t summary = Child(VN_UNLOCK_SKILL_CHILD_SUMMARY);
        // Starts as depleted, so the summary stays hidden if the frame gives no answer.
        uint32_t depleted = 1;
        FrameSendMsg(summary, VN_SUMMARY_MSG_IS_DEPLETED, 0, &depleted);
        // Measured after the other rows have taken their space: with credits left, a remaining
        // height of 250 shows the summary and 249 gives the room to the list.
        const bool summaryShown = !depleted && margins.y1 - margins.y0 >= VN_SKILL_SUMMARY_MIN_HEIGHT;
        FrameShow(summary, summaryShown);
        if (summaryShown) {
            FrameMarginsPlace(summary, VN_SKILL_PLACE_SUMMARY, &margins, nullptr);
            FrameMarginsShrink(2, FRAME_MARGINS_TOP, &margins);
        }
        // Placed last, because the list fills whatever the other frames have left.
        FrameMarginsPlace(Child(VN_UNLOCK_SKILL_CHILD_LIST), VN_SKILL_PLACE_FILL, &margins, nullptr);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.childCode >= VN_UNLOCK_SKILL_CHILD_PROFESSION &&
            n.childCode < VN_UNLOCK_SKILL_CHILD_PROFESSION + VN_UNLOCK_SKILL_PROFESSIONS) {
            // The other notifications of a profession button end here without effect; only the
            // button becoming checked starts a new request.
            if (n.notifyId == CTL_BTN_NOTIFY_CHECKED) Filter(VnProfessionButtonGet(n.childId));
        } else if (n.childCode == VN_UNLOCK_SKILL_CHILD_LIST && n.notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION) {
            // A notification without a selection record counts as nothing selected, which hides
            // the price and disables Unlock.
            Selected(n.wparam ? *(const SkillListSelection*)n.wparam : SkillListSelection{0, 0});
        } else if (n.childCode == VN_UNLOCK_SKILL_CHILD_UNLOCK && n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            Unlock();
        } else if (n.childCode == VN_UNLOCK_SKILL_CHILD_CLOSE && n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            FrameNotify(frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        }
    }
    // Returns true for each message the page subscribes to, even when its payload is missing or
    // meant for another service, and false for any other id.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        const uint32_t* words = (const uint32_t*)msg;
        switch (hdr->msgId) {
        case UI_MSG_ACCOUNT_COUNTER:
            // A changed account counter can change whether the summary is depleted, and OnLayout
            // is where that is asked and the summary shown or hidden.
            FrameInvalidateLayout(frameId);
            return true;
        case UI_MSG_CHAR_066:
            // Of the character's stats only the reward points affect whether the selected skill
            // can be afforded.
            if (words && words[0] == VN_UNLOCK_STAT_POINTS) UpdateButton();
            return true;
        case UI_MSG_CHAR_0BA:
            if (msg) Stock(*(const CharUiListsValue*)msg);
            return true;
        case UI_MSG_SKILL_UNLOCK_SET:
            if (words) Unlocked(words[0]);
            return true;
        case VN_UI_TRANSACTION_FAILED:
            // The service and m_pending are both checked, so a result for another page, or one
            // arriving with no request of this page under way, shows no message. The flag is
            // cleared before UpdateButton, which would otherwise keep Unlock disabled.
            if (words && words[0] == CHAR_TRANSACTION_UNLOCK_SKILL && m_pending) {
                m_pending = false;
                UpdateButton();
                ShowFailure(words[1]);
            }
            return true;
        case VN_UI_TRANSACTION_DONE:
            // Ends the wait and plays the sound only. The row itself changes in Unlocked, on
            // UI_MSG_SKILL_UNLOCK_SET.
            if (words && words[0] == CHAR_TRANSACTION_UNLOCK_SKILL && m_pending) {
                m_pending = false;
                UpdateButton();
                VnCallsGet().playSound(VN_UNLOCK_SKILL_SOUND);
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
        FrameCreate(frameId, VN_SKILL_STYLE_BTN, code, UiCtlBtnProc, (uintptr_t)&caption, nullptr);
    }
    // The profession must be below CHAR_PROFESSIONS; both callers check it first. The profession's
    // name is fetched on its own and put into the title text as its first segment.
    void Title(uint32_t profession) {
        TArray<wchar> name;
        TextGetInto(&name, ConstCharGetProfessionName(profession));
        FrameSendMsg(Child(VN_UNLOCK_SKILL_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_SET_HEADER,
                     (uintptr_t)TextFormat(VN_SKILL_TEXT_TITLE, TEXT_PARAM_SEGMENT1, name.Ptr()), nullptr);
    }
    // The zero default stands for no selection, so callers test skillId before using the result.
    SkillListSelection Selection() const {
        SkillListSelection selection = {0, 0};
        FrameSendMsg(Child(VN_UNLOCK_SKILL_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_GET_SELECTION, 0, &selection);
        return selection;
    }
    // Summary and price get the same type together, so the credits shown and the affordability
    // answer refer to the same kind of purchase. Call it before UpdateButton, which asks the price
    // frame.
    void SetType(uint32_t type) {
        FrameSendMsg(Child(VN_UNLOCK_SKILL_CHILD_SUMMARY), VN_SUMMARY_MSG_SET_TYPE, type, nullptr);
        FrameSendMsg(Child(VN_UNLOCK_SKILL_CHILD_PRICE), VN_REWARD_POINTS_MSG_SET_TYPE, type, nullptr);
    }
    // Works the button out afresh from the pending flag, the list's selection and the price
    // frame's answer. Call it after any of these change; affordable starts at 0, so no answer
    // means disabled.
    void UpdateButton() {
        const SkillListSelection selection = Selection();
        uint32_t affordable = 0;
        FrameSendMsg(Child(VN_UNLOCK_SKILL_CHILD_PRICE), VN_REWARD_POINTS_MSG_CAN_AFFORD, 0, &affordable);
        FrameEnable(Child(VN_UNLOCK_SKILL_CHILD_UNLOCK),
                    !m_pending && selection.skillId && !(selection.flags & VN_UNLOCK_SKILL_FLAG_UNLOCKED) && affordable);
    }
    // The id a skill is listed under: its related skill when the table names one without USE_RELATED.
    static uint32_t Listed(uint32_t skill, uint32_t related, uint32_t flags) {
        // With related 200, skill 100 is listed as 200 when its flags are 0 and stays 100 when
        // they hold 0x400000; with related 3436 it stays 100 either way.
        return related != VN_SKILL_NONE && !(flags & VN_SKILL_FLAG_USE_RELATED) ? related : skill;
    }
    // Clears the old stock, type and price before asking for the new one, so a skill of the
    // previous profession can't be unlocked while the answer is under way. The list stays empty
    // until Stock runs.
    void Filter(uint32_t profession) {
        FrameSendMsg(Child(VN_UNLOCK_SKILL_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_CLEAR, 0, nullptr);
        SetType(VN_PURCHASE_TYPE_NONE);
        FrameShow(Child(VN_UNLOCK_SKILL_CHILD_PRICE), 0);
        UpdateButton();
        // The stock request goes through the same call as an unlock, told apart by its tag. The
        // profession sits above the low 16 bits: profession 5 adds 0x50000.
        VnCallsGet().learnSkill(VN_UNLOCK_SKILL_STOCK_TAG | (profession << 16));
        if (profession < CHAR_PROFESSIONS) Title(profession);
    }
    void Stock(const CharUiListsValue& stock) {
        // The lists message also serves other services, so its value is checked before the list is
        // touched.
        if (stock.value != CHAR_TRANSACTION_UNLOCK_SKILL) return;
        const uint32_t list = Child(VN_UNLOCK_SKILL_CHILD_LIST);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_CLEAR, 0, nullptr);
        // Why: the counts and ids come from the server; ids outside the skill table are dropped.
        const struct {
            // A part whose array is null gets a count of 0, so the loop below never reads through
            // it. The first array holds the skills already unlocked, the second those still to
            // unlock.
            uint32_t count;
            const uint32_t* skills;
            uint32_t flags;
        } parts[] = {{stock.values0 ? stock.count0 : 0, stock.values0, VN_UNLOCK_SKILL_FLAGS_UNLOCKED},
                     {stock.values1 ? stock.count1 : 0, stock.values1, 0}};
        for (const auto& part : parts) {
            for (uint32_t i = 0; i < part.count; ++i) {
                uint32_t related = 0, flags = 0;
                if (!VnCallsGet().skillInfo(part.skills[i], &related, &flags)) {
                    LogMsg(LOG_ERROR, "VnUnlockSkill: skill %u of the stock is outside the skill table; left out", part.skills[i]);
                    continue;
                }
                const SkillListEntryData entry = {Listed(part.skills[i], related, flags), part.flags};
                FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD, (uintptr_t)&entry, nullptr);
            }
        }
        // Clearing and refilling can change the selection, so price and button are worked out
        // again from what the list now reports.
        Selected(Selection());
    }
    // Brings type, price and button in line with a selection. No skill, an unlocked one or one
    // outside the skill table gives no type and a hidden price; flags of 0x4 give the elite type
    // and 3000, flags without that bit the skill type and 1000.
    void Selected(const SkillListSelection& selection) {
        uint32_t related = 0, flags = 0;
        const uint32_t price = Child(VN_UNLOCK_SKILL_CHILD_PRICE);
        // The order matters: skillInfo runs only for a real, still locked skill, and it fills the
        // flags that the else branch reads.
        if (!selection.skillId || (selection.flags & VN_UNLOCK_SKILL_FLAG_UNLOCKED) ||
            !VnCallsGet().skillInfo(selection.skillId, &related, &flags)) {
            SetType(VN_PURCHASE_TYPE_NONE);
            FrameShow(price, 0);
        } else {
            SetType(flags & VN_SKILL_FLAG_ELITE ? VN_PURCHASE_TYPE_ELITE : VN_PURCHASE_TYPE_SKILL);
            FrameSendMsg(price, VN_REWARD_POINTS_MSG_SET_PRICE, VnUnlockSkillPrice(flags), nullptr);
            FrameShow(price, 1);
        }
        // Comes last because affordability depends on the type and price just set.
        UpdateButton();
    }
    // Asks the list again for the selection and sends the unlock request. A request already under
    // way or an empty selection makes it do nothing.
    void Unlock() {
        const SkillListSelection selection = Selection();
        if (m_pending || !selection.skillId) return;
        uint32_t skill = selection.skillId, related = 0, flags = 0;
        // The reverse case of Listed: a skill with USE_RELATED is shown under its own id but
        // requested under its related one. Skill 100 with related 200 and flags 0x400000 is listed
        // as 100 and sent as 200.
        if (VnCallsGet().skillInfo(skill, &related, &flags) && related != VN_SKILL_NONE && (flags & VN_SKILL_FLAG_USE_RELATED))
            skill = related;
        // Why: the character module sends nothing without a controlled character; the page shows that failure
        // instead of waiting for an answer that never comes.
        if (!VnCallsGet().learnSkill(VN_UNLOCK_SKILL_REQUEST_TAG + (skill & 0xFFFF))) {
            ShowFailure(VN_REASON_REFUSED);
            return;
        }
        // Set only once the request went out. After a refusal it stays false, so the button
        // remains usable for another try.
        m_pending = true;
        FrameEnable(Child(VN_UNLOCK_SKILL_CHILD_UNLOCK), 0);
    }
    // Runs for any skill reported as unlocked, whether or not this page asked for it. The id is
    // mapped through Listed first, because the rows were added under that id.
    void Unlocked(uint32_t skill) {
        uint32_t related = 0, flags = 0;
        if (!VnCallsGet().skillInfo(skill, &related, &flags)) return;
        const uint32_t listed = Listed(skill, related, flags), list = Child(VN_UNLOCK_SKILL_CHILD_LIST);
        uint32_t copies = 0;
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_COPY_COUNT, listed, &copies);
        // A skill the list doesn't hold, such as one of another profession, must not be added to
        // the stock on show.
        if (!copies) return;
        // The old row goes before the new one is added, so the skill isn't shown both as locked
        // and as unlocked.
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_REMOVE, listed, nullptr);
        const SkillListEntryData entry = {listed, VN_UNLOCK_SKILL_FLAGS_UNLOCKED};
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD, (uintptr_t)&entry, nullptr);
        // The replaced row may have been the selected one; this hides its price and disables
        // Unlock if it is now unlocked.
        Selected(Selection());
    }
    void ShowFailure(uint32_t reason) {
        // The message box has a single child code, so an earlier box still open is destroyed
        // before the new one takes that code.
        if (const uint32_t old = Child(VN_UNLOCK_SKILL_CHILD_MESSAGE)) FrameDestroy(old);
        FrameCreate(frameId, DLG_MSG_STYLE_BTN_OK, VN_UNLOCK_SKILL_CHILD_MESSAGE, UiCtlMsgBoxProc,
                    (uintptr_t)TextGet(VnTransactionErrorText(CHAR_TRANSACTION_UNLOCK_SKILL, reason)), nullptr);
    }

    // True from a request that went out until its done or failed message. Changing the filter
    // doesn't reset it, so Unlock stays disabled for the new stock too until the answer comes.
    bool m_pending = false;
};

} // namespace

// Only the elite bit counts: 0x4 and 0x400004 both give 3000, 0x400000 gives 1000. The page uses
// the result for display and the affordability check; the unlock request carries no price.
uint32_t VnUnlockSkillPrice(uint32_t skillFlags) {
    return skillFlags & VN_SKILL_FLAG_ELITE ? VN_SKILL_PRICE_ELITE : VN_SKILL_PRICE;
}

int32_t VnUnlockSkillProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnUnlockSkill>::Proc(hdr, msg, result);
}
