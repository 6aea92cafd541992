// GmSkCaptureDlg.cpp: the skill capture dialog: the bosses' names, their skills in a skill list with the
// known ones tagged, the capture button's state and tooltip, and the answer to the server (capture or
// cancel, a close box cancelling too).
#include "Vq/Ui/Game/GmSkDlg.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/Game/Controls/GmCtlSkList.h"
#include "Vq/Ui/Game/GmSkDlgLocal.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <vector>

namespace {

// Turns the server's capture offer, a record of words, into a dialog and sends the player's answer
// back. Parse checks the record before OnCreate builds any child. After that the child controls
// hold the state, and Selection asks the list for its choice whenever it is needed. UpdateButton
// decides whether the chosen skill may be captured; it runs at the end of creation, on a selection
// change and when a listed skill becomes known. Game data and requests go through the GmSkDlgCalls
// table, and m_answered keeps a button's answer from being followed by a cancel from the close
// query.
constexpr uint32_t CAPTURE_BTN_STYLE = 0x440000, CAPTURE_BOSS_STYLE = 0x80000, CAPTURE_TEXT_STYLE = 0x300;
constexpr uint32_t CAPTURE_TEXT_CAPTURE = 863, CAPTURE_TEXT_CANCEL = 864, CAPTURE_TEXT_PROMPT = 861;
constexpr uint32_t CAPTURE_TEXT_HEADER_TWO = 868, CAPTURE_TEXT_HEADER_ONE = 869;
constexpr int32_t CAPTURE_PROMPT_TEXT_STYLE = 8;
constexpr float CAPTURE_BTN_WIDTH = 120, CAPTURE_BOSS_INDENT = 20;

class SkCapture : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The record's first word holds the address of the create parameter, hence the two steps.
        // That address may be null, which Parse refuses.
        const GmSkCaptureCreate* create = (const GmSkCaptureCreate*)*(const uintptr_t*)record;
        std::vector<uint32_t> bosses, skills;
        // A refused offer leaves the frame without children until OnTimer destroys it. OnLayout
        // and UpdateButton look each child up and skip the absent ones, so they can run in
        // between.
        if (!Parse(create, &bosses, &skills)) {
            // Why: the offer is server data; a dialog without a boss has nothing to offer.
            FrameSetTimer(frameId, 0, 0);
            return;
        }
        const GmSkDlgCalls& calls = GmSkDlgCallsGet();
        Button(GM_SK_CAPTURE_CHILD_CAPTURE, CAPTURE_TEXT_CAPTURE);
        Button(GM_SK_CAPTURE_CHILD_CANCEL, CAPTURE_TEXT_CANCEL);
        const uint32_t list = FrameCreate(frameId, CAPTURE_TEXT_STYLE, GM_SK_CAPTURE_CHILD_BOSSES, CtlFrameListProc, 0, nullptr);
        for (unsigned i = 0; i < bosses.size(); ++i) {
            const wchar* name = calls.agentName(bosses[i]);
            const uint32_t item = CtlFrameListAddItem(list, CAPTURE_BOSS_STYLE, i, CtlTextMlProc, 0);
            // An agent without a known name gets text 3, so each boss still has its item.
            CtlTextMlSetText(item, name ? name : TextGet(3));
        }
        const uint32_t skillList = FrameCreate(frameId, CAPTURE_TEXT_STYLE, GM_SK_CAPTURE_CHILD_LIST, GmSkDlgCallsGet().skillListProc, 0, nullptr);
        FrameSendMsg(skillList, GM_CTL_SKILL_LIST_MSG_SET_FLAGS, 0, nullptr);
        FrameSendMsg(skillList, GM_CTL_SKILL_LIST_MSG_SET_AGENT, calls.controlledAgent(), nullptr);
        FrameSendMsg(skillList, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, SKILL_LIST_PREF_TYPE_CAPTURE, nullptr);
        FrameSendMsg(skillList, GM_CTL_SKILL_LIST_MSG_SET_HEADER, (uintptr_t)Header(), nullptr);
        const uint32_t prompt = FrameCreate(frameId, CAPTURE_TEXT_STYLE, GM_SK_CAPTURE_CHILD_PROMPT, CtlTextMlProc, 0, nullptr);
        FrameSetTextStyle(prompt, CAPTURE_PROMPT_TEXT_STYLE);
        CtlTextMlSetText(prompt, TextGet(CAPTURE_TEXT_PROMPT));
        const uint32_t info = FrameCreate(frameId, CAPTURE_TEXT_STYLE, GM_SK_CAPTURE_CHILD_INFO, CtlTextMlProc, 0, nullptr);
        // Counts the offered skills the character does not know yet; it picks the info text below.
        unsigned fresh = 0;
        for (uint32_t skill : skills) {
            const bool known = calls.skillKnown(skill);
            fresh += !known;
            // Known skills are listed too, but with KNOWN_FLAGS, which makes UpdateButton refuse
            // them.
            const SkillListEntryData entry = {skill, known ? KNOWN_FLAGS : 0u};
            FrameSendMsg(skillList, GM_CTL_SKILL_LIST_MSG_ADD, (uintptr_t)&entry, nullptr);
        }
        // The empty list is tested first because fresh is 0 there as well. Three skills of which
        // two are known give fresh 1 and text 865; with all three known it is 866, and with no
        // skills 867.
        CtlTextMlSetText(info, TextGet(skills.empty() ? GM_SK_CAPTURE_TEXT_NONE
                                       : fresh == 0   ? GM_SK_CAPTURE_TEXT_ALL_KNOWN
                                                      : GM_SK_CAPTURE_TEXT_NEW));
        FrameSubscribeMsg(frameId, CHAR_UI_SKILL_KNOWN);
        // Runs last, since it needs both the capture button and the skill list to exist.
        UpdateButton();
    }
    void OnTimer(uintptr_t) override { FrameDestroy(frameId); }
    // Closing counts as a cancel only while no button has answered, so the server does not get a
    // second answer.
    void OnCloseQuery(uint32_t*) override {
        if (m_answered) return;
        m_answered = true;
        GmSkDlgCallsGet().captureCancel();
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode == GM_SK_CAPTURE_CHILD_LIST && notify.notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION)
            return UpdateButton();
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
        if (notify.childCode == GM_SK_CAPTURE_CHILD_CAPTURE) {
            // Only skill 0 is refused here. Whether a skill may be chosen at all is settled in
            // UpdateButton, through the button's enabled state.
            const SkillListSelection selection = Selection();
            // Why no assertion: a click that races a list change finds no selection; nothing is sent then.
            if (!selection.skillId) {
                LogMsg(LOG_ERROR, "GmSkCaptureProc: the capture button was pressed without a selected skill");
                return;
            }
            // Set before the request and the destruction, so that a close query arriving after
            // this point sends no cancel.
            m_answered = true;
            GmSkDlgCallsGet().captureChoose(selection.skillId);
            FrameDestroy(frameId);
        } else if (notify.childCode == GM_SK_CAPTURE_CHILD_CANCEL) {
            m_answered = true;
            GmSkDlgCallsGet().captureCancel();
            FrameDestroy(frameId);
        }
    }
    // The buttons sit at y 0, the texts are stacked from the full height downwards, and the skill
    // list takes what is left between them.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float h = FrameGetTextHeight(frameId);
        float buttonHeight = 0;
        for (uint32_t code : {GM_SK_CAPTURE_CHILD_CANCEL, GM_SK_CAPTURE_CHILD_CAPTURE}) {
            const uint32_t button = FrameGetChild(frameId, code);
            if (!button) continue;
            MathVec2 size = {0, 0};
            FrameMeasure(&size, button, {CAPTURE_BTN_WIDTH, 0});
            buttonHeight = size.y;
            // Cancel takes the right end and capture the place beside it: at width 400 cancel
            // spans 280 to 400 and capture 160 to 280.
            const float right = code == GM_SK_CAPTURE_CHILD_CANCEL ? layout.width : layout.width - CAPTURE_BTN_WIDTH;
            FrameSetRect(button, {right - CAPTURE_BTN_WIDTH, 0}, {CAPTURE_BTN_WIDTH, size.y});
        }
        // The lower border of what is placed so far. With height 300, a text line of 15, and info,
        // prompt and bosses 20, 20 and 30 high, they land at y 280, 245 and 215, and top ends at
        // 200.
        float top = layout.height;
        auto place = [&](uint32_t code, float indent) {
            const uint32_t child = FrameGetChild(frameId, code);
            if (!child) return;
            MathVec2 size = {0, 0};
            // Measured at the width the child will really get, because wrapped text grows taller
            // as the indent narrows it.
            FrameMeasure(&size, child, {layout.width - indent, 0});
            top -= size.y;
            FrameSetRect(child, {indent, top}, {layout.width - indent, size.y});
        };
        place(GM_SK_CAPTURE_CHILD_INFO, 0);
        top -= h;
        place(GM_SK_CAPTURE_CHILD_PROMPT, 0);
        place(GM_SK_CAPTURE_CHILD_BOSSES, CAPTURE_BOSS_INDENT);
        top -= h;
        if (const uint32_t list = FrameGetChild(frameId, GM_SK_CAPTURE_CHILD_LIST)) {
            // With top 200 and buttons 25 high the list gets 175. A dialog too small for its texts
            // would make this negative, so it is held at 0.
            const float height = top - buttonHeight;
            FrameSetRect(list, {0, buttonHeight}, {layout.width, height > 0 ? height : 0});
        }
    }

    // Each path returns false with the answer at 0; the message is only observed here.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != CHAR_UI_SKILL_KNOWN || !msg) return false;
        // A skill the character has just learned stays in the list, tagged as known.
        const uint32_t skill = ((const CharUiSkillCopy*)msg)->skill;
        const uint32_t list = FrameGetChild(frameId, GM_SK_CAPTURE_CHILD_LIST);
        // Starts at 0, so if the list writes no count the skill is taken as not listed and nothing
        // changes.
        uint32_t copies = 0;
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_COPY_COUNT, skill, &copies);
        if (copies) {
            // The entry is taken out and added again with the new flags, so the untagged one does
            // not stay beside it.
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_REMOVE, skill, nullptr);
            const SkillListEntryData entry = {skill, KNOWN_FLAGS};
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD, (uintptr_t)&entry, nullptr);
            // The button may have been enabled for this very skill, which must not be captured now
            // that it is known.
            UpdateButton();
        }
        return false;
    }

private:
    // The desaturated bit is more than a look: UpdateButton reads it from the selection as
    // "already known".
    static constexpr uint32_t KNOWN_FLAGS = SKILL_LIST_ENTRY_DESATURATED | SKILL_LIST_ENTRY_TAG_903;

    // The offer's bosses and skills; false (with an Error line) when it cannot be read or names no boss.
    static bool Parse(const GmSkCaptureCreate* create, std::vector<uint32_t>* bosses, std::vector<uint32_t>* skills) {
        // The order matters: the pointers and the word count are tested before the first word is
        // read.
        if (!create || !create->words || create->wordCount == 0 || create->words[0] == 0) {
            LogMsg(LOG_ERROR, "GmSkCaptureProc: a capture offer without a boss; no dialog");
            return false;
        }
        const uint32_t* w = create->words;
        const uint32_t bossCount = w[0];
        // The first test keeps the subtraction in the second from wrapping below zero; the second
        // demands one more word for the skill count. Five words {2, a, b, 1, s} pass: 2 is not
        // above 4, and 4 - 2 leaves 2.
        if (bossCount > create->wordCount - 1 || create->wordCount - 1 - bossCount < 1) {
            LogMsg(LOG_ERROR, "GmSkCaptureProc: a capture offer of %u words names %u bosses; no dialog",
                   create->wordCount, bossCount);
            return false;
        }
        bosses->assign(w + 1, w + 1 + bossCount);
        // The words behind the skill count: 5 - 2 - 2 = 1 in that example, so a skill count of 1
        // fits. Surplus words are accepted and ignored.
        const uint32_t rest = create->wordCount - 2 - bossCount;
        const uint32_t skillCount = w[1 + bossCount];
        if (skillCount > rest) {
            LogMsg(LOG_ERROR, "GmSkCaptureProc: a capture offer names %u skills in %u words; no dialog", skillCount, rest);
            return false;
        }
        for (uint32_t i = 0; i < skillCount; ++i) {
            const uint32_t skill = w[2 + bossCount + i];
            // One bad skill costs only itself, not the offer. Ids kept here are valid indexes for
            // the skill table.
            if (skill == 0 || skill >= SKILLS) {
                LogMsg(LOG_ERROR, "GmSkCaptureProc: offered skill %u is no skill of the table; left out", skill);
                continue;
            }
            skills->push_back(skill);
        }
        return true;
    }

    const wchar* Header() const {
        uint32_t primary = 0, secondary = 0;
        const GmSkDlgCalls& calls = GmSkDlgCallsGet();
        calls.professions(calls.controlledAgent(), &primary, &secondary);
        // Professions outside the table become 0, so the name lookup stays in range; a secondary
        // of 0 then selects the header with one name.
        if (primary >= CHAR_PROFESSIONS) primary = 0;
        if (secondary >= CHAR_PROFESSIONS) secondary = 0;
        const wchar* first = TextGet(ConstCharGetProfessionName(primary));
        if (!secondary) return TextFormat(CAPTURE_TEXT_HEADER_ONE, TEXT_PARAM_SEGMENT1, first);
        return TextFormat(CAPTURE_TEXT_HEADER_TWO, TEXT_PARAM_SEGMENT1, first, TEXT_PARAM_SEGMENT1 + 1,
                          TextGet(ConstCharGetProfessionName(secondary)));
    }

    void Button(uint32_t code, uint32_t text) {
        const uint32_t button = FrameCreate(frameId, CAPTURE_BTN_STYLE, code, UiCtlBtnProc, 0, nullptr);
        CtlBtnSetText(button, TextGet(text));
    }

    SkillListSelection Selection() const {
        // Zeroed first, so that a list which writes nothing reads as no selection.
        SkillListSelection selection = {0, 0};
        FrameSendMsg(FrameGetChild(frameId, GM_SK_CAPTURE_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_GET_SELECTION, 0, &selection);
        return selection;
    }

    void UpdateButton() {
        const uint32_t button = FrameGetChild(frameId, GM_SK_CAPTURE_CHILD_CAPTURE);
        if (!button) return;
        const SkillListSelection selection = Selection();
        // Cleared on each pass; otherwise the closed-chapter tip of an earlier selection would
        // stay on the button.
        FrameClearTooltip(button);
        // The range test must come before the table lookup below. Nothing selected and an already
        // known skill both disable the button without a tip.
        if (!selection.skillId || selection.skillId >= SKILLS || (selection.flags & SKILL_LIST_ENTRY_DESATURATED)) {
            FrameEnable(button, 0);
            return;
        }
        const ConstSkillData& row = *ConstSkillGetData(selection.skillId);
        // The shift is done before the mask, and chapters of 32 and up are kept out because
        // shifting a 32-bit value that far is undefined. With mask 5, chapter 2 gives 5 >> 2 = 1
        // and is open; chapter 1 gives 2, whose low bit is 0, and is closed.
        if (row.chapter < 32 && (GmSkDlgCallsGet().chapterMaskPvm() >> row.chapter & 1)) {
            FrameEnable(button, 1);
            return;
        }
        FrameEnable(button, 0);
        const uint32_t chapterText = row.chapter < CHAPTERS ? ConstChapterGetText3(row.chapter) : 3;
        const wchar* tip = TextFormat(GM_SK_CAPTURE_TEXT_CLOSED_CHAPTER, TEXT_PARAM_SEGMENT1, TextGet(row.nameText),
                                      TEXT_PARAM_SEGMENT1 + 1, TextGet(chapterText));
        // The size is in bytes and includes the terminating null: a tip of 10 characters passes 11
        // * sizeof(wchar).
        FrameSetTooltip(button, 0, UiTipTextProc, (uintptr_t)tip, (StrLen(tip) + 1) * sizeof(wchar));
    }

    bool m_answered = false;
};

} // namespace

int32_t GmSkCaptureProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<SkCapture>::Proc(hdr, msg, result);
}
