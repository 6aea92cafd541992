// QuestTaskTracker.cpp: the task tracker of the HUD: the first open objectives of the mission, or the first
// open steps of the active quest, beside a small picture, with the game view's input guide below it.
#include "Vq/Ui/Game/Quest/QuestLocal.h"

#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliQuest.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Game/GmNotice.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <string>

namespace {

// Two control handlers make up the tracker: an outer one stacks the entry above the input guide
// and shows or hides both by the window prefs, while the entry decides what is tracked and draws
// it. The entry answers character messages by choosing its subject again and then refreshing, so
// Choose has to run before Refresh when the data may have changed. Mission objectives are written
// at once; a quest first shows its name and gets its steps later, when its decoded log text comes
// back through OnTextDecoded. The two procs at the end handle the measure message themselves.
constexpr uint32_t QT_TEXT_FIRST = 79592, QT_TEXT_NEXT = 79593;
constexpr uint32_t QT_UI_FIRST = 0x1000014C, QT_UI_LAST = 0x1000015C;
// Stands for no quest and for no objective, and is also the value that ends the walk over the log
// entries.
constexpr uint32_t QT_NONE = 0xFFFFFFFF;
// Why a limit: quest ids run below the "no quest" value of the mission table; a larger id from the server
// names no quest the tracker could show.
constexpr uint32_t QT_QUEST_LIMIT = CONST_MISSION_QUEST_NONE;
constexpr uint32_t QT_PICTURE_TEXTURE = 0x30;
constexpr uint32_t QT_LABEL_MARKUP = 16;
constexpr int32_t QT_LABEL_STYLE = 7;
// The label's x of 42 leaves a gap of 10 beside the picture, which is 32 wide.
constexpr float QT_PICTURE_SIDE = 32, QT_PICTURE_SIZE = 256, QT_LABEL_X = 42;
constexpr float QT_LABEL_WIDTH = 243, QT_LABEL_HEIGHT = 64, QT_GUIDE_GAP = 10;
constexpr uint32_t QT_MAP_OUTPOST = 0;

// A quest the tracker shows: one the character holds, with an id a quest can have.
bool Tracks(uint32_t quest) {
    // The limit is tested first, so QT_NONE, which cannot be below any limit, is refused before
    // QuestIsHeld is asked.
    return quest < QT_QUEST_LIMIT && QuestIsHeld(quest);
}

// Gives an owned string, so that one formatted text can go back into TextFormat as a segment of
// the next. Null gives an empty string.
std::u16string Copy(const wchar* coded) {
    return coded ? std::u16string((const char16_t*)coded) : std::u16string();
}

// At most one of m_quest and m_objective differs from QT_NONE. Objectives win over a quest, and
// when both are QT_NONE nothing is tracked; Refresh picks its branch by this rule.
class QuestTrackerEntry : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        FrameSetMouseMask(frameId, 0, ~0u);
        if (const uint32_t picture = FrameCreate(frameId, 0x300, QUEST_TRACKER_ENTRY_CHILD_PICTURE, CtlImgProc, 0, nullptr)) {
            FrameSetDepthLayer(picture, 1);
            FrameAddClass(picture, UiCtlBackdropProc, 1);
            // Hidden at first to agree with m_picture being 0, the state that ShowPicture compares
            // against.
            FrameShow(picture, 0);
        }
        if (const uint32_t label = FrameCreate(frameId, 0x300, QUEST_TRACKER_ENTRY_CHILD_LABEL, CtlTextMlProc, 0, nullptr)) {
            CtlTextMlSetText(label, TextGet(1));
            CtlTextMlSetTextFlags(label, QT_LABEL_MARKUP);
            FrameSetTextStyle(label, QT_LABEL_STYLE);
            FrameSetMouseMask(label, 0, ~0u);
        }
        // The whole range is subscribed, both ends included, because AnswerMsg takes nearly every
        // message in it as a reason to choose again.
        for (uint32_t id = QT_UI_FIRST; id <= QT_UI_LAST; ++id) FrameSubscribeMsg(frameId, id);
        FrameSubscribeMsg(frameId, FRAME_MSG_LANGUAGE);
        // Both children must exist by now: SetLabel and ShowPicture look them up by code and do
        // nothing when they are absent.
        Choose();
        Refresh(true);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t*) {
        if (hdr->msgId == QUEST_TRACKER_MSG_TRACKED) {
            // The caller's result must have room for two values, the quest first and the objective
            // second; either may be QT_NONE.
            if (result) ((uint32_t*)result)[0] = m_quest, ((uint32_t*)result)[1] = m_objective;
            return true;
        }
        if (hdr->msgId < QT_UI_FIRST || hdr->msgId > QT_UI_LAST) return false;
        if (hdr->msgId == CHAR_UI_QUEST_LOG_TEXTS) {
            if (msg && m_quest != QT_NONE && ((const CharUiQuest*)msg)->id == m_quest) {
                m_objective = QT_NONE;
                // New texts for the tracked quest are drawn without asking for them again. With
                // true, an answer that still left the details unknown would lead to another
                // request, and so on.
                Refresh(false);
            }
            return false;
        }
        const uint32_t quest = m_quest;
        Choose();
        // Only an unchanged quest skips the refresh. Objectives are always redrawn, because a
        // later line may have changed while the first open one, the only one m_objective holds,
        // stayed the same.
        if (m_quest != quest || m_objective != QT_NONE) Refresh(true);
        // Why: nothing chosen any more still clears what was shown.
        else if (m_quest == QT_NONE) Refresh(true);
        return false;
    }

    void OnUiScale(uintptr_t) override { Refresh(true); }

    void OnTextDecoded(uintptr_t record) override {
        const FrameMsgTextDecoded& decoded = *(const FrameMsgTextDecoded*)record;
        // The code is the quest id that Refresh gave to FrameDecodeText, so a text that arrives
        // after the tracker moved to another quest is dropped.
        if (decoded.code == m_quest) BuildQuestLines(decoded.text);
    }

    void OnRectChanged(uintptr_t record) override {
        const FrameMsgRectChanged& rect = *(const FrameMsgRectChanged*)record;
        MathVec2 origin = {0, 0}, root = {0, 0};
        FrameMapPoint(&origin, frameId, {0, 0}, 0);
        FrameGetRootSize(&root);
        // The centre of the entry decides the side. With a root 1024 wide, an entry 300 wide at x
        // 400 has its centre at 550, which is not below 512, so it counts as right; a centre
        // exactly in the middle does too.
        const bool left = origin.x + rect.size.x / 2 < root.x / 2;
        if (left == m_left) return;
        m_left = left;
        FrameInvalidateLayout(frameId);
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const uint32_t label = FrameGetChild(frameId, QUEST_TRACKER_ENTRY_CHILD_LABEL);
        const MathVec2 size = LabelSize();
        const float row = std::max(size.y, QT_PICTURE_SIDE), top = layout.height;
        // Heights count upward from the bottom, so both children hang from the top edge. In a
        // layout 64 high, a label 20 high goes to y 44 and the picture to y 32. On the left half
        // of the screen the picture is the outer, left item; on the right half it moves to the
        // right edge and the label starts at 0.
        if (label) FrameSetRect(label, {m_left ? QT_LABEL_X : 0, top - size.y}, size);
        if (const uint32_t picture = FrameGetChild(frameId, QUEST_TRACKER_ENTRY_CHILD_PICTURE))
            FrameSetRect(picture, {m_left ? 0 : layout.width - QT_PICTURE_SIDE, top - QT_PICTURE_SIDE},
                         {QT_PICTURE_SIDE, QT_PICTURE_SIDE});
        (void)row;
    }

    // The width is fixed and the height follows the label, but never drops below the picture's 32,
    // so a single short line does not cut the picture.
    void Measure(const FrameMsgMeasure& measure) const {
        *measure.result = {QUEST_TRACKER_WIDTH, std::max(LabelSize().y, QT_PICTURE_SIDE)};
    }

private:
    MathVec2 LabelSize() const {
        MathVec2 size = {0, 0};
        if (const uint32_t label = FrameGetChild(frameId, QUEST_TRACKER_ENTRY_CHILD_LABEL))
            FrameMeasure(&size, label, {QT_LABEL_WIDTH, QT_LABEL_HEIGHT});
        return size;
    }

    // Sets m_quest and m_objective afresh from the character data and draws nothing; the caller
    // has to refresh.
    void Choose() {
        m_objective = QT_NONE;
        unsigned iterator = 0;
        uint32_t id = CharCliEnumQuestEntries(&iterator);
        if (id != QT_NONE) {
            // One log entry is enough to rule out the quest. If all entries are marked, both
            // members end as QT_NONE and the tracker is cleared instead of falling back to the
            // active quest.
            m_quest = QT_NONE;
            for (; id != QT_NONE; id = CharCliEnumQuestEntries(&iterator)) {
                CharQuestLogEntryInfo info = {};
                CharCliGetQuestLogEntry(id, &info);
                if (!(info.flags & CHAR_QUEST_LOG_FLAG_MARKED)) {
                    m_objective = id;
                    break;
                }
            }
            return;
        }
        uint32_t active = 0;
        m_quest = CharCliGetActiveQuest(&active, nullptr, nullptr) && Tracks(active) ? active : QT_NONE;
    }

    void SetLabel(const wchar* coded) {
        if (const uint32_t label = FrameGetChild(frameId, QUEST_TRACKER_ENTRY_CHILD_LABEL)) {
            CtlTextMlSetText(label, coded);
            // A new text can change the label's height, which moves the children inside the entry
            // and also changes what Measure reports to the parent.
            FrameInvalidateLayout(frameId);
            FrameInvalidateSize(frameId);
        }
    }

    void ShowPicture(uint32_t file) {
        const uint32_t picture = FrameGetChild(frameId, QUEST_TRACKER_ENTRY_CHILD_PICTURE);
        if (!picture) return;
        // Nothing is loaded when the file is the same and the picture's visibility already fits
        // it: shown for a file, hidden for 0.
        if (file == m_picture && (file != 0) == (FrameIsShown(picture) != 0)) return;
        m_picture = file;
        FrameShow(picture, file != 0);
        if (!file) return;
        if (HGrTexture texture = GrTextureCreateFromFile(UiArtPath(file).text, QT_PICTURE_TEXTURE)) {
            CtlImgSetImage(picture, texture, {0, 0}, {1, 1}, {QT_PICTURE_SIZE, QT_PICTURE_SIZE});
            HandleClose(texture);
        }
    }

    // Draws the current choice without changing it. The flag request allows one question to the
    // server when the quest's details are not known yet.
    void Refresh(bool request) {
        const QuestCalls& calls = QuestCallsGet();
        if (m_objective != QT_NONE) {
            const uint32_t missionName = calls.missionName();
            std::u16string text;
            unsigned lines = 0, iterator = 0;
            for (uint32_t id = CharCliEnumQuestEntries(&iterator); id != QT_NONE && lines < QUEST_TRACKER_LINES;
                 id = CharCliEnumQuestEntries(&iterator)) {
                CharQuestLogEntryInfo info = {};
                CharCliGetQuestLogEntry(id, &info);
                // Marked entries are skipped before the count, so they take none of the
                // QUEST_TRACKER_LINES.
                if (info.flags & CHAR_QUEST_LOG_FLAG_MARKED) continue;
                const wchar* line = info.text && info.text[0] ? info.text : TextGet(1);
                // The first line is joined to the mission name, and each further one wraps the
                // text so far: open lines A and B give FIRST(name, A), then NEXT(that, B). Without
                // a name, A moves to the first place and text 1 fills the second.
                if (lines++ == 0)
                    text = Copy(missionName ? TextFormat(QT_TEXT_FIRST, TEXT_PARAM_SEGMENT1, TextGet(missionName),
                                                         TEXT_PARAM_SEGMENT1 + 1, line)
                                            : TextFormat(QT_TEXT_FIRST, TEXT_PARAM_SEGMENT1, line, TEXT_PARAM_SEGMENT1 + 1,
                                                         TextGet(1)));
                else
                    text = Copy(TextFormat(QT_TEXT_NEXT, TEXT_PARAM_SEGMENT1, text.c_str(), TEXT_PARAM_SEGMENT1 + 1, line));
            }
            ShowPicture(calls.missionPictureOf(calls.mission()));
            SetLabel(text.empty() ? TextGet(1) : text.c_str());
            return;
        }
        // The quest is checked again because OnUiScale refreshes without choosing, and the
        // character may have lost it since.
        if (m_quest == QT_NONE || !Tracks(m_quest)) {
            SetLabel(TextGet(1));
            ShowPicture(0);
            return;
        }
        CharQuestInfo info = {};
        CharCliGetQuestInfo(m_quest, &info);
        const wchar* name = info.name && info.name[0] ? info.name : TextGet(1);
        // The name and the default picture stand until the steps are decoded, and they stay if no
        // step is open.
        SetLabel(TextFormat(QT_TEXT_FIRST, TEXT_PARAM_SEGMENT1, name, TEXT_PARAM_SEGMENT1 + 1, TextGet(1)));
        ShowPicture(QUEST_TRACKER_DEFAULT_PICTURE);
        CharQuestDetails details = {};
        if (CharCliGetQuestDetails(m_quest, &details)) {
            // The quest id travels as the code of the decoding, and OnTextDecoded compares it when
            // the text is ready.
            if (details.logText2 && details.logText2[0]) FrameDecodeText(frameId, m_quest, details.logText2);
        } else if (request) {
            CharCliQuestRequest(m_quest);
        }
    }

    void BuildQuestLines(const wchar* text) {
        // Decoding ends later than the call that started it, so the quest may be gone by then.
        if (m_quest == QT_NONE || !Tracks(m_quest)) {
            m_quest = m_objective = QT_NONE;
            return;
        }
        const QuestCalls& calls = QuestCallsGet();
        CharQuestInfo info = {};
        CharCliGetQuestInfo(m_quest, &info);
        const std::u16string name = Copy(info.name && info.name[0] ? info.name : TextGet(1));
        CharQuestDetails details = {};
        // The mission is used only when the details are known; otherwise the picture falls back to
        // the default, as it does for a mission without a picture.
        const uint32_t mission = CharCliGetQuestDetails(m_quest, &details) ? details.value3 : MISSIONS_NONE;
        const uint32_t missionPicture = mission != MISSIONS_NONE ? calls.missionPictureOf(mission) : 0;
        const uint32_t picture = missionPicture ? missionPicture : QUEST_TRACKER_DEFAULT_PICTURE;
        unsigned length = 0;
        while (text && text[length]) ++length;
        const std::u16string label = QuestTrackerQuestLabel(name.c_str(), text, length);
        // No open step means no label, and the name set by Refresh is left in place.
        if (label.empty()) return;
        ShowPicture(picture);
        SetLabel(label.c_str());
    }

    static constexpr uint32_t MISSIONS_NONE = 880;
    uint32_t m_quest = QT_NONE, m_objective = QT_NONE, m_picture = 0;
    bool m_left = true;
};

class QuestTracker : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        FrameSetMouseMask(frameId, 0, ~0u);
        FrameCreate(frameId, 0x300, QUEST_TRACKER_CHILD_ENTRY, QuestTrackerEntryProc, 1, nullptr);
        // The map kind is read once, when the guide is created, and passed as its flag.
        FrameCreate(frameId, 0x300, QUEST_TRACKER_CHILD_GUIDE, GmInputGuideProc,
                    QuestCallsGet().mapKind() == QT_MAP_OUTPOST ? 1 : 0, nullptr);
        FrameSubscribeMsg(frameId, PREF_MSG_WINDOW);
        // Comes after both children are created, since it finds them by code.
        UpdateVisibility();
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t*) {
        if (hdr->msgId == PREF_MSG_WINDOW && msg) {
            const uint32_t pref = ((const PrefMsg*)msg)->pref;
            if (pref == QUEST_TRACKER_PREF_ENTRY || pref == QUEST_TRACKER_PREF_GUIDE) UpdateVisibility();
        }
        return false;
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        float top = layout.height;
        if (const uint32_t entry = FrameGetChild(frameId, QUEST_TRACKER_CHILD_ENTRY)) {
            MathVec2 size = {0, 0};
            FrameMeasure(&size, entry, {QUEST_TRACKER_WIDTH, QT_PICTURE_SIDE});
            size.y = std::max(size.y, QT_PICTURE_SIDE);
            FrameSetRect(entry, {0, top - size.y}, {QUEST_TRACKER_WIDTH, size.y});
            // The guide starts below the entry and the gap. With a height of 200 and an entry 50
            // high, the entry sits at y 150 and top becomes 140, so a guide 30 high goes to y 110.
            top -= size.y + QT_GUIDE_GAP;
        }
        if (const uint32_t guide = FrameGetChild(frameId, QUEST_TRACKER_CHILD_GUIDE)) {
            MathVec2 size = {0, 0};
            FrameMeasure(&size, guide, {QUEST_TRACKER_WIDTH, 0});
            FrameSetRect(guide, {0, top - size.y}, {QUEST_TRACKER_WIDTH, size.y});
        }
    }

private:
    void UpdateVisibility() {
        const QuestCalls& calls = QuestCallsGet();
        if (const uint32_t entry = FrameGetChild(frameId, QUEST_TRACKER_CHILD_ENTRY))
            FrameShow(entry, calls.windowVisible(QUEST_TRACKER_PREF_ENTRY));
        // The guide needs its pref and a gamepad, the entry only its pref.
        if (const uint32_t guide = FrameGetChild(frameId, QUEST_TRACKER_CHILD_GUIDE))
            FrameShow(guide, calls.windowVisible(QUEST_TRACKER_PREF_GUIDE) && calls.gamepad());
    }
};

} // namespace

// Builds the label from the open steps, at most QUEST_TRACKER_LINES of them, and returns an empty
// string when there are none. For "{s}a{sc}b" only a is open, so the result is the name with a.
// The name must be a coded text, as it goes in as a segment, while a step goes in as a plain
// string.
std::u16string QuestTrackerQuestLabel(const wchar* name, const wchar* text, unsigned length) {
    TArray<QuestStep> steps;
    QuestSplitSteps(text, length, &steps);
    std::u16string label;
    unsigned lines = 0;
    for (unsigned i = 0; i < steps.Count() && lines < QUEST_TRACKER_LINES; ++i) {
        if (steps[i].done) continue;
        const std::u16string step = QuestStepText(text, steps[i]);
        if (lines++ == 0)
            label = Copy(TextFormat(QT_TEXT_FIRST, TEXT_PARAM_SEGMENT1, name, TEXT_PARAM_STR1 + 1, (const wchar*)step.c_str()));
        else
            label = Copy(TextFormat(QT_TEXT_NEXT, TEXT_PARAM_SEGMENT1, label.c_str(), TEXT_PARAM_STR1 + 1,
                                    (const wchar*)step.c_str()));
    }
    return label;
}

int32_t QuestTrackerProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        // The base proc runs first, so that the fixed size written afterwards is the one that
        // stays.
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        *((const FrameMsgMeasure*)msg)->result = {QUEST_TRACKER_WIDTH, QUEST_TRACKER_HEIGHT};
        return answer;
    }
    return UiCtlInstance<QuestTracker>::Proc(hdr, msg, result);
}

int32_t QuestTrackerEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Measure needs the entry object to reach its label, so a measure message that comes while the
    // param slot is empty goes the ordinary way.
    if (hdr->msgId == FRAME_MSG_MEASURE && hdr->param && *hdr->param) {
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        UiCtlInstance<QuestTrackerEntry>::Get(hdr)->Measure(*(const FrameMsgMeasure*)msg);
        return answer;
    }
    return UiCtlInstance<QuestTrackerEntry>::Proc(hdr, msg, result);
}
