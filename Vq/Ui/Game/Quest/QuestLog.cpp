// QuestLog.cpp: the quest log window: the list, the details pane of the chosen entry, the abandon button and
// its confirmation, following the character module's quest messages.
#include "Vq/Ui/Game/Quest/QuestLocal.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliQuest.h"
#include "Vq/Lang/LangText.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <cmath>

namespace {

// Fills a view with the character module's quests plus one objectives entry, and shows the page
// that matches the selected entry. Changes arrive two ways: character messages go through
// AnswerMsg, and clicks and list selections go through OnNotify. Both lead to Show, which swaps
// the details page and then refreshes the abandon button. Abandoning takes two steps:
// OpenConfirmation stores the selected tag in a QuestConfirm box, and the OK notification reads it
// back from there. The child frames must exist before Fill runs, because messages to a missing
// list are dropped.
constexpr uint32_t QL_TEXT_ABANDON = 1117, QL_TEXT_CONFIRM = 1118, QL_TEXT_NOT_HERE = 1119;
constexpr uint32_t QL_TEXT_HEADING = 1120, QL_TEXT_CAPTION = 1128, QL_TEXT_NO_ABANDON = 73947;
constexpr uint32_t QL_HEADING_COLOUR = 0xFFFFEAB8;
constexpr uint32_t QL_TIP_ANCHOR = 4, QL_TIP_ALIGN = 2;
constexpr uint32_t QL_MAP_OUTPOST = 0;
// A minimum, not a fixed width: a button measured at 130 gets 130, one measured at 60 gets 100.
constexpr float QL_BUTTON_WIDTH = 100;
constexpr uint32_t QL_CONFIRM_STYLE = 0x89000; // the OK and cancel buttons


// Holds no fields of its own. The selection lives in the list page, the displayed tag in the
// details page and the tag to abandon in the confirmation box, so each is asked for by message
// when needed.
class QuestLog : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const bool mobile = GmViewIsMobileHud();
        if (const uint32_t abandon = FrameCreate(frameId, 0x40100, QUEST_LOG_CHILD_ABANDON, UiCtlBtnProc, 0, nullptr)) {
            CtlBtnSetText(abandon, TextGet(QL_TEXT_ABANDON));
            FrameSetClassFlags(abandon, UiCtlBtnProc, UI_CTL_BTN_SECOND_LOOK, 0);
        }
        const CtlViewPageDesc page = {0, QuestListProc, 0};
        if (const uint32_t view = FrameCreate(frameId, 0x20100, QUEST_LOG_CHILD_LIST, CtlViewProc, (uintptr_t)&page, nullptr))
            FrameAddClass(view, UiCtlBackdropProc, 0);
        MakeText(QUEST_LOG_CHILD_HEADING, mobile ? 0xC0100 : 0x90100, QL_TEXT_HEADING);
        MakeText(QUEST_LOG_CHILD_CAPTION, 0x90100, QL_TEXT_CAPTION);
        // Created without a page; Show sets one once a tag is known.
        if (const uint32_t details = FrameCreate(frameId, 0x20100, QUEST_LOG_CHILD_DETAILS, CtlViewProc, 0, nullptr))
            if (mobile) FrameAddClass(details, UiCtlBackdropProc, 0);
        // Comes after all the children are made, since it sends to the list, sets the details page
        // and updates the abandon button.
        Fill();
        for (unsigned id : {CHAR_UI_QUEST_ADD, CHAR_UI_QUEST_REMOVE, CHAR_UI_QUEST_ACTIVE, CHAR_UI_QUEST_LOG_ADD})
            FrameSubscribeMsg(frameId, id);
    }

    // Every case ends in false, including the handled ones; QuestConfirm, by contrast, returns
    // true for the messages it answers.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t*) {
        switch (hdr->msgId) {
        case CHAR_UI_QUEST_ADD:
            if (msg) {
                const QuestTag tag = {QUEST_TYPE_CHALLENGE, ((const CharUiQuest*)msg)->id};
                // The entry has to be in the list before SelectAndShow can select it.
                ListSend(QUEST_LIST_MSG_ADD, &tag);
                SelectAndShow(tag);
            }
            break;
        case CHAR_UI_QUEST_REMOVE:
            if (msg) {
                const QuestTag tag = {QUEST_TYPE_CHALLENGE, *(const uint32_t*)msg};
                ListSend(QUEST_LIST_MSG_REMOVE, &tag);
                // An open box for the removed quest is closed, while a box for another quest
                // stays. With quest 7 removed, a box tagged 7 goes and one tagged 9 remains.
                if (const uint32_t confirm = FrameGetChild(frameId, QUEST_LOG_CHILD_CONFIRM)) {
                    QuestTag open = QUEST_TAG_NONE;
                    FrameSendMsg(confirm, QUEST_CONFIRM_MSG_GET_TAG, 0, &open);
                    if (open == tag) FrameDestroy(confirm);
                }
                // The removed quest may have been the selected one, so the button is worked out
                // again. The details page is not changed in this case; it follows the list's
                // notifications in OnNotify.
                UpdateAbandon();
            }
            break;
        case CHAR_UI_QUEST_ACTIVE:
            if (msg) SelectAndShow({QUEST_TYPE_CHALLENGE, ((const CharUiQuest*)msg)->id});
            break;
        case CHAR_UI_QUEST_LOG_ADD: {
            ListSend(QUEST_LIST_MSG_ADD, &QUEST_TAG_MISSION);
            // The objectives entry is selected only when nothing else is, so its arrival does not
            // take the player away from a quest being read.
            if (Selected() == QUEST_TAG_NONE) SelectAndShow(QUEST_TAG_MISSION);
            break;
        }
        default: break;
        }
        return false;
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.childCode == QUEST_LOG_CHILD_LIST && n.notifyId == QUEST_LIST_NOTIFY_DESELECTED) {
            // An empty tag makes Show set a page without a procedure, which replaces the previous
            // details.
            Show(QUEST_TAG_NONE);
        } else if (n.childCode == QUEST_LOG_CHILD_LIST && n.notifyId == QUEST_LIST_NOTIFY_SELECTED && n.wparam) {
            const QuestTag tag = *(const QuestTag*)n.wparam;
            Show(tag);
            if (tag.questType == QUEST_TYPE_MISSION) {
                // The objectives entry and an active quest exclude each other here: choosing the
                // objectives clears the active quest, choosing a held quest makes it active.
                CharCliClearActiveQuest();
            } else if (tag.questType == QUEST_TYPE_CHALLENGE && QuestIsHeld(tag.challengeCode)) {
                uint32_t active = 0;
                // A quest that is already active is not requested again. This matters because
                // CHAR_UI_QUEST_ACTIVE selects the entry in the list; should that selection notify
                // this window, the ids match and the exchange ends here.
                if (!CharCliGetActiveQuest(&active, nullptr, nullptr) || active != tag.challengeCode)
                    CharCliSelectActiveQuest(tag.challengeCode);
            }
        } else if (n.childCode == QUEST_LOG_CHILD_ABANDON && n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            OpenConfirmation();
        } else if (n.childCode == QUEST_LOG_CHILD_CONFIRM && n.notifyId == DLG_MSG_RESULT_OK) {
            QuestTag tag = QUEST_TAG_NONE;
            // The tag comes from the box, not from Selected(), since the selection can change
            // while the box is open. The list entry is not removed here; that happens on
            // CHAR_UI_QUEST_REMOVE.
            FrameSendMsg(n.childId, QUEST_CONFIRM_MSG_GET_TAG, 0, &tag);
            // Why: the quest may have gone since; the character module asserts on one it does not hold.
            if (tag.questType == QUEST_TYPE_CHALLENGE && QuestIsHeld(tag.challengeCode))
                CharCliQuestCommand(tag.challengeCode);
            else
                LogMsg(LOG_ERROR, "QuestLogProc: the confirmed quest is gone; nothing abandoned");
        }
    }

    void OnGamepadTarget(uintptr_t, void* result) override {
        if (result) *(uint32_t*)result = FrameGetChild(frameId, QUEST_LOG_CHILD_LIST);
    }

    // Works downward from the top edge, with y measured from the bottom. On the desktop everything
    // is stacked; the mobile layout puts heading and list in the left half, and caption, button
    // and details in the right. Desktop example with h 400 and a heading 20 high: top becomes 376,
    // the list is floor(150.4) = 150 high at y 226, and the rest starts at 222.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const bool mobile = GmViewIsMobileHud();
        const float w = layout.width, h = layout.height;
        const float areaW = mobile ? w / 2 : w;
        const uint32_t abandon = FrameGetChild(frameId, QUEST_LOG_CHILD_ABANDON);
        const MathVec2 buttonSize = LogMeasured(abandon, {0, 0});
        float top = h;
        if (const uint32_t heading = FrameGetChild(frameId, QUEST_LOG_CHILD_HEADING)) {
            MathVec2 size = LogMeasured(heading, {areaW, 0});
            // Lines up the two columns. With h 600, a button 30 high and smaller texts, the
            // heading is 35 high and the list ends at 600 - 35 - 4 = 561; the details end at 596 -
            // 35 = 561 as well.
            if (mobile) size.y = std::max(size.y, buttonSize.y + 5);
            FrameSetRect(heading, {0, top - size.y}, {areaW, size.y});
            top -= size.y + 4;
        }
        float restTop = 0, restLeft = 0, restRight = w;
        if (const uint32_t list = FrameGetChild(frameId, QUEST_LOG_CHILD_LIST)) {
            if (mobile) {
                FrameSetRect(list, {2, 0}, {std::max(0.0f, areaW - 4), std::max(0.0f, top)});
                restTop = h - 4, restLeft = w / 2 + 8;
            } else {
                // The list takes two fifths of the remaining height but at least 80: a top of 150
                // would give 60 and is raised to 80.
                const float listH = std::max(80.0f, std::floor(top * 0.4f));
                FrameSetRect(list, {2, top - listH}, {std::max(0.0f, areaW - 4), listH});
                restTop = top - listH - 4;
            }
        }
        float rowH = 0;
        const uint32_t caption = FrameGetChild(frameId, QUEST_LOG_CHILD_CAPTION);
        const MathVec2 captionSize = LogMeasured(caption, {restRight - restLeft, 0});
        // A hidden button adds no height, so the caption alone sets the row. UpdateAbandon
        // therefore invalidates the layout after changing visibility.
        if (abandon && FrameIsShown(abandon)) {
            const float bw = std::max(QL_BUTTON_WIDTH, buttonSize.x);
            FrameSetRect(abandon, {restRight - bw, restTop - buttonSize.y}, {bw, buttonSize.y});
            rowH = buttonSize.y;
        }
        if (caption) FrameSetRect(caption, {restLeft, restTop - captionSize.y}, captionSize);
        rowH = std::max(rowH, captionSize.y) + 5;
        if (const uint32_t details = FrameGetChild(frameId, QUEST_LOG_CHILD_DETAILS))
            FrameSetRect(details, {restLeft, 0}, {restRight - restLeft, std::max(0.0f, restTop - rowH)});
    }

private:
    // A missing frame measures as zero, which lets OnLayout do its sums without testing each child
    // first.
    static MathVec2 LogMeasured(uint32_t frame, const MathVec2& available) {
        MathVec2 size = {0, 0};
        if (frame) FrameMeasure(&size, frame, available);
        return size;
    }

    void MakeText(uint32_t code, uint32_t style, uint32_t text) {
        const uint32_t label = FrameCreate(frameId, style, code, CtlTextProc, 0, nullptr);
        if (!label) return;
        FrameSetTextStyle(label, 8);
        CtlTextSetColor(label, QL_HEADING_COLOUR);
        CtlTextSetText(label, TextGet(text));
    }

    // The child is a view that wraps the list; the list messages go to the page inside it.
    uint32_t List() const { return CtlViewGetPage(FrameGetChild(frameId, QUEST_LOG_CHILD_LIST)); }

    void ListSend(unsigned msgId, const QuestTag* tag) {
        if (const uint32_t list = List()) FrameSendMsg(list, msgId, (uintptr_t)tag, nullptr);
    }

    // Stays QUEST_TAG_NONE when there is no list page or nothing writes a tag.
    QuestTag Selected() const {
        QuestTag tag = QUEST_TAG_NONE;
        if (const uint32_t list = List()) FrameSendMsg(list, QUEST_LIST_MSG_SELECTED, 0, &tag);
        return tag;
    }

    // Adds all entries first and then picks the one to open. An active quest wins if it has a
    // marker or if there are no objectives; otherwise the objectives entry is chosen. With neither
    // an active quest nor objectives, the empty tag is shown.
    void Fill() {
        unsigned iterator = 0;
        for (uint32_t id; (id = CharCliEnumQuests(&iterator)) != 0xFFFFFFFF;) {
            const QuestTag tag = {QUEST_TYPE_CHALLENGE, id};
            ListSend(QUEST_LIST_MSG_ADD, &tag);
        }
        unsigned entries = 0;
        // One successful step is enough: however many entries there are, the list gets a single
        // objectives line.
        const bool objectives = CharCliEnumQuestEntries(&entries) != 0xFFFFFFFF;
        if (objectives) ListSend(QUEST_LIST_MSG_ADD, &QUEST_TAG_MISSION);
        uint32_t active = 0;
        CharQuestMarker marker = {};
        QuestTag first = QUEST_TAG_NONE;
        if (CharCliGetActiveQuest(&active, &marker, nullptr)) {
            // One finite coordinate already counts as a marker.
            const bool hasMarker = std::isfinite(marker.x) || std::isfinite(marker.y);
            first = hasMarker || !objectives ? QuestTag{QUEST_TYPE_CHALLENGE, active} : QUEST_TAG_MISSION;
        } else if (objectives) {
            first = QUEST_TAG_MISSION;
        }
        SelectAndShow(first);
        UpdateAbandon();
    }

    void SelectAndShow(const QuestTag& tag) {
        ListSend(QUEST_LIST_MSG_SELECT, &tag);
        Show(tag);
    }

    // Asks the current page for its tag and leaves it in place if it already shows the wanted one,
    // so repeated calls do not rebuild it. An empty tag always resets the view, because a view
    // without a page also reports QUEST_TAG_NONE.
    void Show(const QuestTag& tag) {
        const uint32_t view = FrameGetChild(frameId, QUEST_LOG_CHILD_DETAILS);
        if (view) {
            QuestTag shown = QUEST_TAG_NONE;
            if (const uint32_t page = CtlViewGetPage(view)) FrameSendMsg(page, QUEST_DETAILS_MSG_TAG, 0, &shown);
            if (!(shown == tag) || tag.questType == QUEST_TYPE_NONE) {
                FrameProc proc = nullptr;
                if (tag.questType == QUEST_TYPE_CHALLENGE) proc = QuestChallengeDetailsProc;
                if (tag.questType == QUEST_TYPE_MISSION) proc = QuestMissionDetailsProc;
                const CtlViewPageDesc page = {0, proc, (uintptr_t)&tag};
                FrameSendMsg(view, CTL_VIEW_MSG_SET_PAGE, (uintptr_t)&page, nullptr);
            }
        }
        UpdateAbandon();
    }

    // Decides between hidden, shown but disabled with a tip, and enabled. The order of the tests
    // counts: a quest with QUEST_FLAG_MISSION is hidden whatever its other flags, and one with
    // QUEST_FLAG_NO_ABANDON gives that reason even outside an outpost.
    void UpdateAbandon() {
        const uint32_t abandon = FrameGetChild(frameId, QUEST_LOG_CHILD_ABANDON);
        if (!abandon) return;
        const QuestTag tag = Selected();
        bool shown = false, enabled = false;
        uint32_t tip = 0;
        CharQuestInfo info = {};
        // The held test must come before CharCliGetQuestInfo, as the module's queries assert on a
        // quest it does not hold.
        if (tag.questType == QUEST_TYPE_CHALLENGE && QuestIsHeld(tag.challengeCode)) {
            CharCliGetQuestInfo(tag.challengeCode, &info);
            if (info.flags & QUEST_FLAG_MISSION) {
            } else if (info.flags & QUEST_FLAG_NO_ABANDON) {
                shown = true, tip = QL_TEXT_NO_ABANDON;
            } else if (QuestCallsGet().mapKind() != QL_MAP_OUTPOST) {
                shown = true, tip = QL_TEXT_NOT_HERE;
            } else {
                shown = enabled = true;
            }
        }
        FrameShow(abandon, shown);
        FrameEnable(abandon, enabled);
        if (tip) {
            const wchar* coded = TextGet(tip);
            unsigned length = 0;
            while (coded[length]) ++length;
            // The size is in bytes and includes the terminator: 5 characters give 6 *
            // sizeof(wchar).
            FrameSetTooltip(abandon, 0, UiTipTextProc, (uintptr_t)coded, (length + 1) * (unsigned)sizeof(wchar));
            FrameSetTooltipPlacement(abandon, QL_TIP_ANCHOR, QL_TIP_ALIGN, {0, 0});
        } else {
            FrameClearTooltip(abandon);
        }
        FrameInvalidateLayout(frameId);
    }

    void OpenConfirmation() {
        const QuestTag tag = Selected();
        // Why: the button is enabled only in an outpost for a quest that may go; a click that arrives
        // otherwise (a stale enable) opens nothing.
        if (tag.questType != QUEST_TYPE_CHALLENGE || QuestCallsGet().mapKind() != QL_MAP_OUTPOST) {
            LogMsg(LOG_ERROR, "QuestLogProc: nothing to abandon here; no confirmation");
            return;
        }
        // At most one box exists under this child code, so the lookups in AnswerMsg find the
        // current one.
        if (const uint32_t old = FrameGetChild(frameId, QUEST_LOG_CHILD_CONFIRM)) FrameDestroy(old);
        const uint32_t confirm = FrameCreate(frameId, QL_CONFIRM_STYLE, QUEST_LOG_CHILD_CONFIRM, QuestConfirmProc,
                                             (uintptr_t)TextGet(QL_TEXT_CONFIRM), nullptr);
        if (!confirm) return;
        FrameAddClass(confirm, UiCtlDlgProc, 0);
        FrameSendMsg(confirm, DLG_MSG_MSG_SET_OK_TEXT, (uintptr_t)TextGet(TEXT_ID_OK), nullptr);
        FrameSendMsg(confirm, DLG_MSG_MSG_SET_CANCEL_TEXT, (uintptr_t)TextGet(TEXT_ID_CANCEL), nullptr);
        // The create parameter already carries the text, so the tag follows by message. Without it
        // the box would report QUEST_TAG_NONE and OK would abandon nothing.
        FrameSendMsg(confirm, QUEST_CONFIRM_MSG_SET_TAG, (uintptr_t)&tag, nullptr);
    }
};

// The confirmation: the message box with the tag it was opened for.
class QuestConfirm : public UiCtlHandler {
public:
    // The message box is the base class; this class adds just the stored tag and its two messages.
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = UiCtlMsgBoxProc; }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t*) {
        if (hdr->msgId == QUEST_CONFIRM_MSG_GET_TAG) {
            if (result) *(QuestTag*)result = m_tag;
            return true;
        }
        if (hdr->msgId == QUEST_CONFIRM_MSG_SET_TAG) {
            // Copied by value, because the sender's tag is a local of OpenConfirmation.
            if (msg) m_tag = *(const QuestTag*)msg;
            return true;
        }
        return false;
    }

private:
    QuestTag m_tag = QUEST_TAG_NONE;
};

} // namespace

int32_t QuestLogProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<QuestLog>::Proc(hdr, msg, result);
}

int32_t QuestConfirmProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<QuestConfirm>::Proc(hdr, msg, result);
}
