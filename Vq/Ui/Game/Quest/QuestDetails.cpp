// QuestDetails.cpp: the details pages of the quest log (a quest's steps, location and description; the
// mission's objectives), their task lines and the step-markup splitter the task tracker shares.
#include "Vq/Ui/Game/Quest/QuestLocal.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliQuest.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <string>

namespace {

// The first text takes one part, the location text or the mission's name, whichever there is; the
// second takes both.
constexpr uint32_t QD_TEXT_LOCATION_MISSION = 1126, QD_TEXT_LOCATION_BOTH = 1127;
constexpr uint32_t QD_LOCATION_COLOUR = 0xFFFFEAB8;
constexpr uint32_t QD_DONE_COLOUR = 0xFFA0A0A0, QD_OPEN_COLOUR = 0xFFF0F0F0;
constexpr uint32_t QD_DONE_MARKUP = 128;
// A quest whose value3 is this number names no mission, and the mission table is then not asked.
constexpr uint32_t QD_NO_MISSION = 880;

enum : uint32_t { QD_QUEST_CHILD_STEPS = 0, QD_QUEST_CHILD_DESCRIPTION = 1, QD_QUEST_CHILD_LOCATION = 2 };
enum : uint32_t { QD_MISSION_CHILD_VIEW = 0 };
enum : uint32_t { QD_TASK_CHILD_BULLET = 0, QD_TASK_CHILD_TEXT = 1 };

// Only the text is lowered, and only its ASCII letters, so the token itself must be given in lower
// case: "{SC}" in the text matches "{sc}". A text that ends inside the token does not match.
bool StartsWithToken(const wchar* text, unsigned length, const char* token) {
    unsigned i = 0;
    for (; token[i]; ++i) {
        if (i >= length) return false;
        wchar c = text[i];
        if (c >= u'A' && c <= u'Z') c = (wchar)(c - u'A' + u'a');
        if (c != (wchar)token[i]) return false;
    }
    return true;
}

// A missing child (frame 0) measures as zero, so the layout sums below need no check of their own.
MathVec2 DetailsMeasured(uint32_t frame, const MathVec2& available) {
    MathVec2 size = {0, 0};
    if (frame) FrameMeasure(&size, frame, available);
    return size;
}

// ---- Task line

class QuestTask : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The record holds a pointer to the creation parameter, hence the double indirection; a
        // line made without one is open and shows text 1.
        const QuestTaskCreate* create = record ? *(const QuestTaskCreate* const*)record : nullptr;
        const uint32_t text = FrameCreate(frameId, 0x300, QD_TASK_CHILD_TEXT, CtlTextMlProc, 0, nullptr);
        if (!FrameTestStyles(frameId, QUEST_TASK_STYLE_NO_BULLET))
            FrameCreate(frameId, 0x300, QD_TASK_CHILD_BULLET, UiCtlBulletProc, 0, nullptr);
        m_done = create && create->done;
        // Look works through the children, so it runs after both have been created.
        Look();
        if (text) CtlTextMlSetText(text, create && create->text && create->text[0] ? create->text : TextGet(1));
        FrameSetGamepadFlags(frameId, 0, 0x30);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t*) {
        switch (hdr->msgId) {
        case QUEST_TASK_MSG_DONE:
            m_done = msg != 0;
            Look();
            return true;
        case QUEST_TASK_MSG_TEXT:
            // An empty or null text is taken as answered but changes nothing; the line keeps the
            // words it has.
            if (const uint32_t text = FrameGetChild(frameId, QD_TASK_CHILD_TEXT); text && msg && *(const wchar*)msg)
                CtlTextMlSetText(text, (const wchar*)msg);
            return true;
        case QUEST_TASK_MSG_IS_DONE:
            if (result) *(uint32_t*)result = m_done ? 1 : 0;
            return true;
        default: return false;
        }
    }

    void OnGetInsets(void* result) override {
        if (result) *(MathRect*)result = {0, 1, 0, 1};
    }

    void OnLayout(uintptr_t record) override {
        // y grows upward here: the bullet sits at the top edge, the text is centred on the line's
        // height. With a width of 200 and a bullet 16 wide, the text starts at x 16 and gets 184.
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        float x = 0;
        if (const uint32_t bullet = FrameGetChild(frameId, QD_TASK_CHILD_BULLET)) {
            const MathVec2 size = DetailsMeasured(bullet, {0, 0});
            FrameSetRect(bullet, {0, layout.height - size.y}, size);
            x = size.x;
        }
        if (const uint32_t text = FrameGetChild(frameId, QD_TASK_CHILD_TEXT)) {
            const MathVec2 size = DetailsMeasured(text, {std::max(0.0f, layout.width - x), 0});
            FrameSetRect(text, {x, layout.height / 2 - size.y / 2}, {std::max(0.0f, layout.width - x), size.y});
        }
    }

    // Called by QuestMeasuredProc. The text is measured at the width OnLayout will give it, so
    // that its wrapped height agrees. With 200 offered, a 16 by 16 bullet and a text of 150 by 30,
    // the answer is 200 by 30.
    void Measure(const FrameMsgMeasure& measure) const {
        MathVec2 bullet = {0, 0};
        if (const uint32_t b = FrameGetChild(frameId, QD_TASK_CHILD_BULLET)) bullet = DetailsMeasured(b, {0, 0});
        const MathVec2 text =
            DetailsMeasured(FrameGetChild(frameId, QD_TASK_CHILD_TEXT), {std::max(0.0f, measure.width - bullet.x), 0});
        *measure.result = {std::max(measure.width, bullet.x + text.x), std::max(bullet.y, text.y)};
    }

private:
    // Brings both children in line with m_done. It must follow each change of the flag, as the
    // children keep their own colour and state.
    void Look() {
        if (const uint32_t text = FrameGetChild(frameId, QD_TASK_CHILD_TEXT)) {
            CtlTextMlSetColor(text, m_done ? QD_DONE_COLOUR : QD_OPEN_COLOUR);
            CtlTextMlSetTextFlags(text, m_done ? QD_DONE_MARKUP : 0);
        }
        if (const uint32_t bullet = FrameGetChild(frameId, QD_TASK_CHILD_BULLET))
            FrameSendMsg(bullet, UI_CTL_BULLET_MSG_SET_ON, m_done ? 1 : 0, nullptr);
    }

    bool m_done = false;
};

// ---- Quest page

class QuestChallengeDetails : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const QuestTag* tag = record ? *(const QuestTag* const*)record : nullptr;
        // Without a quest tag m_id stays 0xFFFFFFFF. That value ends the enumeration in
        // QuestIsHeld, so it never counts as held and the page stays blank.
        if (tag && tag->questType == QUEST_TYPE_CHALLENGE) m_id = tag->challengeCode;
        FrameSubscribeMsg(frameId, FRAME_MSG_LANGUAGE);
        FrameSubscribeMsg(frameId, CHAR_UI_QUEST_LOG_TEXTS);
        FrameCreate(frameId, 0x300, QD_QUEST_CHILD_STEPS, CtlFrameListProc, 0, nullptr);
        FrameCreate(frameId, 0x300, QD_QUEST_CHILD_DESCRIPTION, CtlTextMlProc, 0, nullptr);
        if (const uint32_t location = FrameCreate(frameId, 0x300, QD_QUEST_CHILD_LOCATION, CtlTextProc, 0, nullptr))
            CtlTextSetColor(location, QD_LOCATION_COLOUR);
        // When the module has no details yet they are requested, and the CHAR_UI_QUEST_LOG_TEXTS
        // message for this id runs Refresh again. The subscription above therefore comes first. A
        // quest that is not held is not asked for.
        if (!Refresh() && QuestIsHeld(m_id)) CharCliQuestRequest(m_id);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t*) {
        if (hdr->msgId == QUEST_DETAILS_MSG_TAG) {
            if (result) *(QuestTag*)result = {QUEST_TYPE_CHALLENGE, m_id};
            return true;
        }
        // The message may concern another quest, hence the id check. It is left unanswered (false)
        // even when it was used.
        if (hdr->msgId == CHAR_UI_QUEST_LOG_TEXTS && msg && ((const CharUiQuest*)msg)->id == m_id) Refresh();
        return false;
    }

    void OnUiScale(uintptr_t) override { Refresh(); }

    void OnTextDecoded(uintptr_t record) override {
        const FrameMsgTextDecoded& decoded = *(const FrameMsgTextDecoded*)record;
        // The code is the quest id that Refresh gave to FrameDecodeText.
        if (decoded.code == m_id) RebuildSteps(decoded.text);
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        // Blocks go from the top down: steps, location if shown, description, with one text line
        // between them. With a height of 200, a line of 15, steps 100, location 20 and description
        // 50, the steps lie at y 100, the location at 65 and the description at 0.
        const float w = layout.width, h = LineHeight();
        float top = layout.height;
        const uint32_t steps = FrameGetChild(frameId, QD_QUEST_CHILD_STEPS);
        const MathVec2 stepSize = DetailsMeasured(steps, {w, 0});
        if (steps) FrameSetRect(steps, {0, top - stepSize.y}, {w, stepSize.y});
        top -= stepSize.y + h;
        const uint32_t location = FrameGetChild(frameId, QD_QUEST_CHILD_LOCATION);
        if (location && FrameIsShown(location)) {
            const MathVec2 size = DetailsMeasured(location, {w, 0});
            FrameSetRect(location, {0, top - size.y}, {w, size.y});
            top -= size.y + h;
        }
        if (const uint32_t description = FrameGetChild(frameId, QD_QUEST_CHILD_DESCRIPTION)) {
            const MathVec2 size = DetailsMeasured(description, {w, 0});
            FrameSetRect(description, {0, top - size.y}, {w, size.y});
        }
    }

    void Measure(const FrameMsgMeasure& measure) const {
        // Adds up the same blocks and gaps as OnLayout; a change to one needs the same change in
        // the other, or the description is cut off or leaves a gap.
        const float w = measure.width, h = LineHeight();
        float height = DetailsMeasured(FrameGetChild(frameId, QD_QUEST_CHILD_DESCRIPTION), {w, 0}).y + h +
                       DetailsMeasured(FrameGetChild(frameId, QD_QUEST_CHILD_STEPS), {w, 0}).y;
        const uint32_t location = FrameGetChild(frameId, QD_QUEST_CHILD_LOCATION);
        if (location && FrameIsShown(location)) height += h + DetailsMeasured(location, {w, 0}).y;
        *measure.result = {w, height};
    }

private:
    float LineHeight() const {
        // The height of a single letter, measured in this frame, serves as the gap between blocks,
        // so the gaps follow the text size.
        MathVec2 size = {0, 0};
        FrameMeasureText(&size, frameId, u"A", 1, {0, 0, 1000, 1000}, 0, -1, 0, nullptr);
        return size.y;
    }

    // False means that nothing was shown, because the quest is not held or its details are not
    // there; OnCreate uses this to decide on a request.
    bool Refresh() {
        CharQuestDetails details = {};
        // The order matters: the module asserts on a quest it does not hold, so the held check has
        // to come before the details call.
        if (!QuestIsHeld(m_id) || !CharCliGetQuestDetails(m_id, &details)) return false;
        const QuestCalls& calls = QuestCallsGet();
        const wchar* locationText = details.text3 ? details.text3 : u"";
        const uint32_t missionName = details.value3 != QD_NO_MISSION ? calls.missionNameOf(details.value3) : 0;
        const wchar* line = nullptr;
        if (missionName)
            line = locationText[0] ? TextFormat(QD_TEXT_LOCATION_BOTH, TEXT_PARAM_SEGMENT1, locationText,
                                                TEXT_PARAM_SEGMENT1 + 1, TextGet(missionName))
                                   : TextFormat(QD_TEXT_LOCATION_MISSION, TEXT_PARAM_SEGMENT1, TextGet(missionName));
        else if (locationText[0])
            line = TextFormat(QD_TEXT_LOCATION_MISSION, TEXT_PARAM_SEGMENT1, locationText);
        // With neither a location text nor a mission name the line is hidden, and OnLayout and
        // Measure then leave out both its height and its gap.
        if (const uint32_t location = FrameGetChild(frameId, QD_QUEST_CHILD_LOCATION)) {
            if (line) CtlTextSetText(location, line);
            FrameShow(location, line != nullptr);
        }
        // The steps are not filled here. Their marks are split in the decoded text, which arrives
        // in OnTextDecoded; the old lines stay until then. An empty text is not sent for decoding,
        // so the list is cleared at once.
        if (details.logText2 && details.logText2[0])
            FrameDecodeText(frameId, m_id, details.logText2);
        else if (const uint32_t steps = FrameGetChild(frameId, QD_QUEST_CHILD_STEPS))
            CtlFrameListClear(steps);
        if (const uint32_t description = FrameGetChild(frameId, QD_QUEST_CHILD_DESCRIPTION)) {
            if (details.logText1 && details.logText1[0]) {
                CtlTextMlSetText(description, details.logText1);
            } else {
                LogMsg(LOG_ERROR, "No description text found for challenge %u", m_id);
                CtlTextMlSetText(description, TextGet(1));
            }
        }
        FrameInvalidateLayout(frameId);
        FrameInvalidateSize(frameId);
        return true;
    }

    void RebuildSteps(const wchar* text) {
        const uint32_t steps = FrameGetChild(frameId, QD_QUEST_CHILD_STEPS);
        if (!steps) return;
        // The item codes restart at 0 below, so the old lines have to go first.
        CtlFrameListClear(steps);
        TArray<QuestStep> split;
        const unsigned length = text ? StrLenW(text) : 0;
        // A null text has length 0 and yields no steps, which leaves the list empty.
        QuestSplitSteps(text, length, &split);
        for (unsigned i = 0; i < split.Count(); ++i) {
            const std::u16string step = QuestStepText(text, split[i]);
            // The step is plain decoded text, so it goes in as a string parameter of text 8, not
            // as a coded text itself.
            const QuestTaskCreate create = {TextFormat(8, TEXT_PARAM_STR1, (const wchar*)step.c_str()), split[i].done};
            CtlFrameListAddItem(steps, 0, i, QuestTaskProc, (uintptr_t)&create);
        }
        FrameInvalidateLayout(frameId);
        FrameInvalidateSize(frameId);
    }

    static unsigned StrLenW(const wchar* text) {
        // The text must not be null; RebuildSteps checks that before the call.
        unsigned n = 0;
        while (text[n]) ++n;
        return n;
    }

    uint32_t m_id = 0xFFFFFFFF;
};

// ---- Objectives page

class QuestMissionDetails : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const CtlViewPageDesc page = {0, CtlFrameListProc, 0};
        FrameCreate(frameId, 0x300, QD_MISSION_CHILD_VIEW, CtlViewProc, (uintptr_t)&page, nullptr);
        // The entries that exist already are read from the module; later ones come by message.
        // Both ways end in Add, which ignores an id it has.
        unsigned iterator = 0;
        for (uint32_t id; (id = CharCliEnumQuestEntries(&iterator)) != 0xFFFFFFFF;) {
            CharQuestLogEntryInfo info = {};
            CharCliGetQuestLogEntry(id, &info);
            Add(id, info.text, info.flags);
        }
        for (unsigned id : {CHAR_UI_QUEST_LOG_ADD, CHAR_UI_QUEST_LOG_MARK, CHAR_UI_QUEST_LOG_TEXT})
            FrameSubscribeMsg(frameId, id);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t*) {
        switch (hdr->msgId) {
        case QUEST_DETAILS_MSG_TAG:
            if (result) *(QuestTag*)result = QUEST_TAG_MISSION;
            return true;
        case CHAR_UI_QUEST_LOG_ADD:
            if (const CharUiQuestLogAdd* r = (const CharUiQuestLogAdd*)msg) Add(r->id, r->text, r->flags);
            return false;
        case CHAR_UI_QUEST_LOG_MARK:
            // The message carries only the entry's id. The line is switched to done; this page has
            // no message that opens it again.
            if (msg)
                if (const uint32_t line = Line(*(const uint32_t*)msg)) FrameSendMsg(line, QUEST_TASK_MSG_DONE, 1, nullptr);
            return false;
        case CHAR_UI_QUEST_LOG_TEXT:
            if (msg)
                if (const uint32_t line = Line(*(const uint32_t*)msg)) {
                    // Here too only the id is sent, so the new text is read from the module. An
                    // empty one leaves the line as it is.
                    CharQuestLogEntryInfo info = {};
                    CharCliGetQuestLogEntry(*(const uint32_t*)msg, &info);
                    if (info.text && info.text[0]) FrameSendMsg(line, QUEST_TASK_MSG_TEXT, (uintptr_t)info.text, nullptr);
                }
            return false;
        default: return false;
        }
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        if (const uint32_t view = FrameGetChild(frameId, QD_MISSION_CHILD_VIEW)) {
            const MathVec2 size = DetailsMeasured(view, {layout.width, 0});
            FrameSetRect(view, {0, layout.height - size.y}, size);
        }
    }

    void Measure(const FrameMsgMeasure& measure) const {
        *measure.result = DetailsMeasured(FrameGetChild(frameId, QD_MISSION_CHILD_VIEW), {measure.width, measure.height});
    }

private:
    // The list is the page inside the view, not a direct child, so it has to be asked from the
    // view.
    uint32_t List() const { return CtlViewGetPage(FrameGetChild(frameId, QD_MISSION_CHILD_VIEW)); }
    uint32_t Line(uint32_t id) const {
        const uint32_t list = List();
        return list ? CtlFrameListGetItemFrameId(list, id) : 0;
    }
    void Add(uint32_t id, const wchar* text, uint32_t flags) {
        const uint32_t list = List();
        // The entry id is the item code, so a second ADD for the same id neither doubles the line
        // nor changes it.
        if (!list || CtlFrameListGetItemFrameId(list, id)) return;
        const QuestTaskCreate create = {text && text[0] ? text : TextGet(1), (flags & CHAR_QUEST_LOG_FLAG_MARKED) != 0};
        // Bit 0x1 of the flags gives the line a bullet; flags of 0 create it with
        // QUEST_TASK_STYLE_NO_BULLET.
        CtlFrameListAddItem(list, flags & 0x1 ? 0 : QUEST_TASK_STYLE_NO_BULLET, id, QuestTaskProc, (uintptr_t)&create);
        FrameInvalidateSize(frameId);
    }
};

template <class T> int32_t QuestMeasuredProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The base procedure runs first and T's Measure then overwrites the size, so the order must
    // stay. Measure needs the instance; while *hdr->param is empty the message takes the ordinary
    // path.
    if (hdr->msgId == FRAME_MSG_MEASURE && hdr->param && *hdr->param) {
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        UiCtlInstance<T>::Get(hdr)->Measure(*(const FrameMsgMeasure*)msg);
        return answer;
    }
    return UiCtlInstance<T>::Proc(hdr, msg, result);
}

} // namespace

// Cuts a decoded text into ranges, each starting after its mark; text before the first mark is an
// open step of its own. "{sc}Find{s}Go" (13 characters) gives {4, 4, done} and {11, 2, open}. The
// steps are added to those already in the array, and they point into text, so they are of use only
// together with it.
void QuestSplitSteps(const wchar* text, unsigned length, TArray<QuestStep>* steps) {
    if (!text) return;
    unsigned cursor = 0;
    while (cursor < length) {
        bool done = false;
        if (StartsWithToken(text + cursor, length - cursor, "{sc}")) {
            cursor += 4, done = true;
        } else if (StartsWithToken(text + cursor, length - cursor, "{s}")) {
            cursor += 3;
        }
        // Starting one past the cursor makes each turn advance, even when a step begins with a
        // brace that opens no known mark: "{x}Go" becomes one step, braces included.
        unsigned end = cursor + 1;
        while (end < length && text[end] != u'{') ++end;
        // A text that ends right after a mark puts end one past the text. "{s}" alone has cursor 3
        // and end 4; the cut to 3 gives a step of length 0.
        end = std::min(end, length);
        steps->Add({cursor, end - cursor, done});
        cursor = end;
    }
}

// The text must be the one the step was split from, since the step holds only positions.
std::u16string QuestStepText(const wchar* text, const QuestStep& step) {
    std::u16string out;
    out.reserve(step.length);
    // Why: a literal parameter may not hold the control characters below STRING_CHAR_FIRST.
    for (unsigned i = 0; i < step.length; ++i)
        if (text[step.start + i] >= STRING_CHAR_FIRST) out.push_back((char16_t)text[step.start + i]);
    return out;
}

// Walks the module's quests to the end mark 0xFFFFFFFF, so an id from a tag or message can be
// checked before it reaches calls that require a held quest.
bool QuestIsHeld(uint32_t id) {
    unsigned iterator = 0;
    for (uint32_t q; (q = CharCliEnumQuests(&iterator)) != 0xFFFFFFFF;)
        if (q == id) return true;
    return false;
}

int32_t QuestTaskProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return QuestMeasuredProc<QuestTask>(hdr, msg, result);
}
int32_t QuestChallengeDetailsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return QuestMeasuredProc<QuestChallengeDetails>(hdr, msg, result);
}
int32_t QuestMissionDetailsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return QuestMeasuredProc<QuestMissionDetails>(hdr, msg, result);
}
