// VnLearnSkill.cpp: the skill trainer's page: its list, the price of learning and the request.
#include "Vq/Ui/Game/Vendor/VnLearnSkill.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Item/Cli/ItemName.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/Controls/GmCtlSkList.h"
#include "Vq/Ui/Game/Vendor/VnLocal.h"
#include "Vq/Ui/Game/Vendor/VnSell.h"
#include "Vq/Ui/Game/Vendor/VnTransaction.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

namespace {

// Runs a page that lists the skills a trainer offers, shows what learning one costs and sends one
// learning request at a time. Creation fills the list from the service record, then sets the price
// line and heading, and only then subscribes to broadcasts. Accepting stores the requested skill
// id as pending, which keeps the accept button disabled until a learned or failed broadcast clears
// it. UpdatePrice is the common step: selection, gold and point changes and both outcomes of a
// request lead back to it, and it recomputes the button and cost text from current values.
constexpr uint32_t VN_LEARN_BTN_STYLE = 0x440000;
constexpr uint32_t VN_LEARN_TEXT_ACCEPT = 1039, VN_LEARN_TEXT_CANCEL = 967, VN_LEARN_TEXT_COST = 1047, VN_LEARN_TEXT_POINTS = 2507,
                   VN_LEARN_TEXT_LITERAL = 8, VN_LEARN_TEXT_SEPARATOR = 9, VN_LEARN_TEXT_HEADING_TWO = 58900, VN_LEARN_TEXT_HEADING_ONE = 58901;
constexpr uint32_t VN_LEARN_COST_COLOR = 0xFFF0F0F0;
constexpr uint32_t VN_LEARN_LIST_FLAGS = (uint32_t)-3, VN_LEARN_LIST_PREF_TYPE = 3;
constexpr uint32_t VN_LEARN_SKILL_NONE = 3436;        // the table's "no related skill"
constexpr uint32_t VN_LEARN_SKILL_IGNORED = 3;        // a learned-skill broadcast the page leaves alone
constexpr uint32_t VN_LEARN_SKILL_FLAG_ALWAYS = 0x10; // never shown as known
constexpr uint32_t VN_LEARN_SKILL_FLAG_USE_RELATED = 0x400000;
constexpr uint32_t VN_LEARN_ENTRY_FLAG_OFFERED = 4, VN_LEARN_ENTRY_FLAGS_KNOWN = 3, VN_LEARN_ENTRY_FLAG_LEARNED = 1;
constexpr uint32_t VN_LEARN_MISSION_FLAG_ALT = 0x40000, VN_LEARN_MISSION_TYPE_ALT = 4;
constexpr uint32_t VN_LEARN_PLAYER_FLAG_REDUCED = 0x4;
constexpr uint32_t VN_LEARN_GOLD_FLAG = 1;
constexpr uint32_t VN_LEARN_PROFESSION_NONE = 0;
constexpr unsigned VN_LEARN_PRICES = 21;
// Row 0 holds the normal prices and row 1 the reduced ones. Both are indexed by the same clamped
// difference in VnLearnSkillPrice, so the rows must stay equally long.
constexpr uint32_t s_vnLearnPrices[2][VN_LEARN_PRICES] = {
    {50, 60, 70, 80, 90, 100, 125, 150, 175, 200, 250, 300, 350, 400, 475, 550, 625, 700, 800, 900, 1000},
    {25, 30, 35, 40, 45, 50, 60, 75, 90, 100, 125, 150, 175, 200, 225, 250, 300, 350, 400, 450, 500},
};

const wchar* VnLearnLiteral(const wchar* text) {
    return TextFormat(VN_LEARN_TEXT_LITERAL, TEXT_PARAM_STR1, text);
}

// Appends the coded part, between the warning colour's tags when asked.
void VnLearnAppend(TArray<wchar>* out, const wchar* coded, bool warning) {
    // Results of the text functions are copied into local arrays before the next text call, so
    // nothing here relies on an earlier returned pointer staying valid. The lengths include the
    // terminator.
    TArray<wchar> part;
    if (warning) {
        TArray<wchar> inner;
        const wchar* open = VnLearnLiteral(u"<c=@Warning>");
        inner.Assign(open, StrLen(open) + 1);
        const wchar* joined = TextConcat(inner.Ptr(), coded);
        inner.Assign(joined, StrLen(joined) + 1);
        coded = TextConcat(inner.Ptr(), VnLearnLiteral(u"</c>"));
    }
    part.Assign(coded, StrLen(coded) + 1);
    // An empty output has no string to join to yet, so the first part is taken as it is.
    const wchar* joined = out->Count() ? TextConcat(out->Ptr(), part.Ptr()) : part.Ptr();
    TArray<wchar> copy;
    copy.Assign(joined, StrLen(joined) + 1);
    out->Assign(copy.Ptr(), copy.Count());
}

// A page object moves between two states, idle and waiting for the answer to one request, with
// m_pending telling them apart.
class VnLearnSkill : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The record holds a pointer to the service data rather than the data itself. A null at
        // either level ends in the assert below.
        const CharUiDialogueChoices* service = record ? (const CharUiDialogueChoices*)*(const uintptr_t*)record : nullptr;
        if (!service) ASSERT_TEXT("param");
        if (service->head.kind != CHAR_TRANSACTION_LEARN_SKILL)
            ASSERT_TEXT("param->service == CHAR_TRANSACTION_LEARN_SKILL");
        const VnCalls& calls = VnCallsGet();
        // This must be settled before the list is filled, because Listed uses it to pick the id
        // under which a skill is entered. Either the mission flag or the mission type is enough.
        m_alternate = (calls.missionFlags() & VN_LEARN_MISSION_FLAG_ALT) || calls.missionType() == VN_LEARN_MISSION_TYPE_ALT;
        Button(VN_LEARN_CHILD_ACCEPT, VN_LEARN_TEXT_ACCEPT, u"BtnAccept");
        Button(VN_LEARN_CHILD_CANCEL, VN_LEARN_TEXT_CANCEL, u"BtnCancel");
        const uint32_t list = FrameCreate(frameId, 0, VN_LEARN_CHILD_LIST, GmCtlSkListProc, 0, u"ListStock");
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_FLAGS, VN_LEARN_LIST_FLAGS, nullptr);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, calls.controlledAgent(), nullptr);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, VN_LEARN_LIST_PREF_TYPE, nullptr);
        const uint32_t cost = FrameCreate(frameId, 0, VN_LEARN_CHILD_COST, CtlTextMlProc, 0, u"TxtCost");
        const uint32_t colour = VN_LEARN_COST_COLOR;
        FrameSendMsg(cost, CTLTEXTML_MSG_SET_COLOR, (uintptr_t)&colour, nullptr);
        FrameApplyForm(frameId, u"VnLearnSkill");
        // Why: the count and the ids come from the server; ids outside the skill table are dropped.
        const uint32_t count = service->choices ? service->count : 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t skill = service->choices[i].value;
            uint32_t related = 0, flags = 0;
            if (!calls.skillInfo(skill, &related, &flags)) {
                LogMsg(LOG_ERROR, "VnLearnSkill: offered skill %u is outside the skill table; left out", skill);
                continue;
            }
            // The bits add up: a choice whose flag is set starts at 4, and if the skill is also
            // unlocked it becomes 4 | 3 = 7. The known bits include the learned bit, which is what
            // makes UpdatePrice refuse the entry.
            uint32_t entryFlags = service->choices[i].flag ? VN_LEARN_ENTRY_FLAG_OFFERED : 0;
            if (!(flags & VN_LEARN_SKILL_FLAG_ALWAYS) && calls.skillUnlocked(skill)) entryFlags |= VN_LEARN_ENTRY_FLAGS_KNOWN;
            // The known test above uses the offered id, while the entry itself carries the id that
            // Listed returns.
            const SkillListEntryData entry = {Listed(skill), entryFlags};
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD, (uintptr_t)&entry, nullptr);
        }
        // The list, accept button and cost text must exist by now, since this reads the first and
        // writes the other two.
        UpdatePrice();
        Heading(list);
        for (uint32_t msgId : {UI_MSG_CHAR_04E, UI_MSG_CHAR_051, UI_MSG_CHAR_066, UI_MSG_ITEM_0EC, VN_UI_TRANSACTION_FAILED})
            FrameSubscribeMsg(frameId, msgId);
    }
    void OnNotify(uintptr_t record) override {
        // A selection notification carries the new selection, which is passed straight on so the
        // price step need not ask the list for it.
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.childCode == VN_LEARN_CHILD_ACCEPT && n.notifyId == CTL_BTN_NOTIFY_CLICKED) Accept();
        else if (n.childCode == VN_LEARN_CHILD_CANCEL && n.notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameNotify(frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        else if (n.childCode == VN_LEARN_CHILD_LIST && n.notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION)
            UpdatePrice((const SkillListSelection*)n.wparam);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        const uint32_t* words = (const uint32_t*)msg;
        switch (hdr->msgId) {
        case UI_MSG_CHAR_04E:
            // The page closes itself only when the broadcast names the controlled agent; other
            // agents' broadcasts are taken without effect.
            if (words && words[0] == VnCallsGet().controlledAgent()) FrameNotify(frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
            return true;
        case UI_MSG_CHAR_051:
            if (words) Learned(words[0]);
            return true;
        case UI_MSG_CHAR_066:
            // Of the stat broadcasts only the skill point stat triggers an update here.
            if (words && words[0] == VN_LEARN_STAT_POINTS) UpdatePrice();
            return true;
        case UI_MSG_ITEM_0EC:
            UpdatePrice();
            return true;
        case VN_UI_TRANSACTION_FAILED:
            // Failures of other transaction kinds are ignored. The second word is the reason that
            // selects the message text.
            if (words && words[0] == CHAR_TRANSACTION_LEARN_SKILL) Failed(words[1]);
            return true;
        default:
            return false;
        }
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void Button(uint32_t code, uint32_t textId, const wchar* name) {
        const CtlBtnCreateParam caption = {TextGet(textId)};
        FrameCreate(frameId, VN_LEARN_BTN_STYLE, code, UiCtlBtnProc, (uintptr_t)&caption, name);
    }
    // In the alternate-skill mode a skill naming a related skill (without USE_RELATED) is listed as that one.
    uint32_t Listed(uint32_t skill) const {
        // For example, in alternate mode a skill 100 whose related skill is 200 is listed as 200,
        // unless its flags contain 0x400000, in which case it stays 100 and Accept makes the swap.
        // A failed table lookup returns the skill unchanged.
        uint32_t related = 0, flags = 0;
        if (m_alternate && VnCallsGet().skillInfo(skill, &related, &flags) && related != VN_LEARN_SKILL_NONE &&
            !(flags & VN_LEARN_SKILL_FLAG_USE_RELATED))
            return related;
        return skill;
    }
    SkillListSelection Selection() const {
        // The zeros stand if the list writes nothing, and a zero skillId is treated as no
        // selection.
        SkillListSelection selection = {0, 0};
        FrameSendMsg(Child(VN_LEARN_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_GET_SELECTION, 0, &selection);
        return selection;
    }

    void Heading(uint32_t list) {
        const VnCalls& calls = VnCallsGet();
        const uint32_t primary = calls.primaryProfession(), secondary = calls.secondaryProfession();
        // Why: the professions come from the server; a name is looked up only for a profession the table has.
        TArray<wchar> primaryName, secondaryName;
        // A primary profession outside the table leaves an empty name, and the heading is still
        // set.
        const wchar* name = primary < CHAR_PROFESSIONS ? TextGet(ConstCharGetProfessionName(primary)) : u"";
        primaryName.Assign(name, StrLen(name) + 1);
        // A secondary profession of none, or one outside the table, falls through to the heading
        // with a single name.
        if (secondary != VN_LEARN_PROFESSION_NONE && secondary < CHAR_PROFESSIONS) {
            name = TextGet(ConstCharGetProfessionName(secondary));
            secondaryName.Assign(name, StrLen(name) + 1);
            const TextArg args[] = {TextArg(TEXT_PARAM_SEGMENT1), TextArg(primaryName.Ptr()),
                                    TextArg(TEXT_PARAM_SEGMENT1 + 1), TextArg(secondaryName.Ptr()), TextArg(0u)};
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_HEADER, (uintptr_t)TextFormatList(VN_LEARN_TEXT_HEADING_TWO, args),
                         nullptr);
            return;
        }
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_HEADER,
                     (uintptr_t)TextFormat(VN_LEARN_TEXT_HEADING_ONE, TEXT_PARAM_SEGMENT1, primaryName.Ptr()), nullptr);
    }

    // The selection as the list's notification gives it, else as the list holds it.
    void UpdatePrice(const SkillListSelection* notified = nullptr) {
        const VnCalls& calls = VnCallsGet();
        // The points serve twice: they go into the price and at least one must be left to learn.
        // The price does not depend on which skill is selected.
        const uint32_t points = calls.stat(VN_LEARN_STAT_POINTS);
        const uint32_t price = VnLearnSkillPrice(calls.stat(VN_LEARN_STAT_LEVEL), points,
                                                 (calls.playerFlags() & VN_LEARN_PLAYER_FLAG_REDUCED) != 0);
        const uint32_t gold = calls.gold();
        const SkillListSelection selection = notified ? *notified : Selection();
        // Accept needs a selected skill not yet learned, no request under way, enough gold and a
        // point. Gold equal to the price is enough.
        FrameEnable(Child(VN_LEARN_CHILD_ACCEPT), selection.skillId && !m_pending &&
                                                      !(selection.flags & VN_LEARN_ENTRY_FLAG_LEARNED) && gold >= price &&
                                                      points != 0);
        TArray<wchar> cost;
        // The warning colour follows the same limits as the button: with a price of 550 and 549
        // gold, the price is marked and Accept is off.
        VnLearnAppend(&cost, TextFormat(VN_LEARN_TEXT_POINTS, TEXT_PARAM_NUM1, 1u), points < 1);
        VnLearnAppend(&cost, TextGet(VN_LEARN_TEXT_SEPARATOR), false);
        VnLearnAppend(&cost, ItemCliFormatGold(price, VN_LEARN_GOLD_FLAG), gold < price);
        FrameSendMsg(Child(VN_LEARN_CHILD_COST), CTLTEXTML_MSG_SET_TEXT,
                     (uintptr_t)TextFormat(VN_LEARN_TEXT_COST, TEXT_PARAM_SEGMENT1, cost.Ptr()), nullptr);
    }

    void Accept() {
        const SkillListSelection selection = Selection();
        // Repeating these checks keeps a second request from going out while one is pending, and
        // an empty selection from being sent.
        if (m_pending || !selection.skillId) return;
        uint32_t skill = selection.skillId, related = 0, flags = 0;
        // This is the counterpart of Listed: a skill with the USE_RELATED flag is shown under its
        // own id but requested as its related skill.
        if (VnCallsGet().skillInfo(skill, &related, &flags) && related != VN_LEARN_SKILL_NONE &&
            (flags & VN_LEARN_SKILL_FLAG_USE_RELATED))
            skill = related;
        // Why: the character module sends nothing without a controlled character; the page shows that failure
        // instead of waiting for a skill that never comes.
        if (!VnCallsGet().learnSkill(skill | VN_LEARN_REQUEST_TAG)) {
            ShowFailure(VN_REASON_REFUSED);
            return;
        }
        // The id is stored without the request tag, because Learned compares it with the plain id
        // from the broadcast. It is set only once the request has gone out, so a refusal leaves
        // the page idle.
        m_pending = skill;
        FrameEnable(Child(VN_LEARN_CHILD_ACCEPT), 0);
    }

    void Learned(uint32_t skill) {
        if (skill != VN_LEARN_SKILL_IGNORED) {
            // Entries were added under the id from Listed, so the broadcast id has to be mapped
            // the same way to find them.
            const uint32_t listed = Listed(skill), list = Child(VN_LEARN_CHILD_LIST);
            uint32_t copies = 0;
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_COPY_COUNT, listed, &copies);
            // A skill that is not in the list is not added. For one that is, the old entry is
            // removed before its replacement goes in with the known flags.
            if (copies) {
                FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_REMOVE, listed, nullptr);
                const SkillListEntryData entry = {listed, VN_LEARN_ENTRY_FLAGS_KNOWN};
                FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD, (uintptr_t)&entry, nullptr);
            }
        }
        // Skills learned without a request from this page update the list above but make no sound.
        // The comparison uses the broadcast id, not the listed one.
        if (!m_pending || skill != m_pending) return;
        // Clearing this before UpdatePrice matters, as a pending request would keep Accept
        // disabled.
        m_pending = 0;
        VnCallsGet().playSound(VN_LEARN_SOUND);
        UpdatePrice();
    }

    void Failed(uint32_t reason) {
        // A failure that arrives with nothing pending still shows its message; only the button and
        // price update is skipped.
        if (m_pending) {
            m_pending = 0;
            UpdatePrice();
        }
        ShowFailure(reason);
    }

    void ShowFailure(uint32_t reason) {
        // The message box has a fixed child code, so an earlier one still open is destroyed before
        // the new one takes its place.
        if (const uint32_t old = Child(VN_LEARN_CHILD_MESSAGE)) FrameDestroy(old);
        FrameCreate(frameId, DLG_MSG_STYLE_BTN_OK, VN_LEARN_CHILD_MESSAGE, UiCtlMsgBoxProc,
                    (uintptr_t)TextGet(VnTransactionErrorText(CHAR_TRANSACTION_LEARN_SKILL, reason)), nullptr);
    }

    // Holds the id actually requested, which can differ from the selected one; 0 means no request
    // is waiting.
    uint32_t m_pending = 0;
    bool m_alternate = false;
};

} // namespace

uint32_t VnLearnSkillPrice(uint32_t stat14, uint32_t stat13, bool reduced) {
    // With a level of 20 and 5 points the index is 15, giving 550, or 250 when reduced. If the
    // second value is larger, the unsigned subtraction wraps to a huge number and the clamp turns
    // it into index 20, the highest price: 1000, or 500 when reduced.
    uint32_t index = stat14 - stat13;
    if (index >= VN_LEARN_PRICES) index = VN_LEARN_PRICES - 1;
    return s_vnLearnPrices[reduced ? 1 : 0][index];
}

int32_t VnLearnSkillProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnLearnSkill>::Proc(hdr, msg, result);
}
