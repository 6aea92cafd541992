// ScoreSummary.cpp: the score summary banner: the record's texts in the single or two-sided form, the copies
// that tell a changed text, and the pulse beside it.
#include "Vq/Ui/Game/Score/ScoreSummary.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlText.h"
#include "Vq/Char/CharMsgUi.h"
#include "Vq/Ui/Game/Compass/CompassModel.h"
#include "Vq/Ui/Game/Score/ScoreLocal.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <string>

namespace {

// Shows a score record as text frames: one white line when both of its values are 0, otherwise a
// left and a right text coloured by those values. Creation and the update message both go through
// Build, which creates or reuses the children and asks for a new layout; measuring and layout then
// work from the children that exist. An update also compares the new texts with the copies held
// from the previous record and starts a pulse beside a side that differs. The copies are replaced
// last, since the comparison needs the old ones.
constexpr uint32_t SCORE_SUMMARY_LEFT_STYLE = 0xA2300, SCORE_SUMMARY_RIGHT_STYLE = 0xA8300;
constexpr uint32_t SCORE_SUMMARY_SINGLE_STYLE = 0xA4300, SCORE_SUMMARY_PULSE_STYLE = 0x20;
constexpr int32_t SCORE_SUMMARY_FONT_SIDE = 10, SCORE_SUMMARY_FONT_SINGLE = 8;
constexpr uint32_t SCORE_SUMMARY_TEXT_FLAGS = 8, SCORE_SUMMARY_WHITE = 0xFFFFFFFF;
constexpr float SCORE_SUMMARY_PULSE_MIN = 24, SCORE_SUMMARY_PULSE_INSET = 12;

// A missing child measures as zero, so callers can add up heights without checking which children
// exist.
MathVec2 ScoreSummaryPreferred(uint32_t frameId, float width) {
    MathVec2 size = {0, 0};
    if (frameId) FrameMeasure(&size, frameId, {width, 0});
    return size;
}

class ScoreSummary : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The record holds the create parameter, itself a pointer to the score text, hence the
        // double dereference.
        const CharUiScoreText* text = (const CharUiScoreText*)*(const uintptr_t*)record;
        FrameSetMouseMask(frameId, 0, 0xFFFFFFFF);
        if (!text) {
            LogMsg(LOG_ERROR, "ScoreSummaryProc: created without its record; it stays empty");
            return;
        }
        // Nothing is compared here, so the first texts appear without a pulse.
        Copy(*text);
        Build(*text);
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float w = layout.width, h = layout.height;
        const uint32_t single = FrameGetChild(frameId, SCORE_SUMMARY_CHILD_SINGLE);
        const float h4 = ScoreSummaryPreferred(single, w).y;
        // y runs upward, so h - h4 puts the single line against the top edge; the sides go
        // directly below it.
        if (single) FrameSetRect(single, {0, h - h4}, {w, h4});
        const uint32_t left = FrameGetChild(frameId, SCORE_SUMMARY_CHILD_LEFT);
        const uint32_t right = FrameGetChild(frameId, SCORE_SUMMARY_CHILD_RIGHT);
        const float side = SidesHeight(w);
        if (left) FrameSetRect(left, {0, h - h4 - side}, {w / 2, side});
        if (right) FrameSetRect(right, {w / 2, h - h4 - side}, {w / 2, side});
    }

    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        // Uses the same sums as OnLayout, so the height asked for is the height laid out. With no
        // single line and sides 14 and 20 high, the result is 20.
        const float h4 =
            ScoreSummaryPreferred(FrameGetChild(frameId, SCORE_SUMMARY_CHILD_SINGLE), measure.width).y;
        *measure.result = {measure.width, h4 + SidesHeight(measure.width)};
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != SCORE_SUMMARY_MSG_UPDATE) return false;
        // A null record changes nothing but still counts as handled.
        if (msg) Update(*(const CharUiScoreText*)msg);
        return true;
    }

private:
    // One nonzero value is enough: values 0 and 3 give the two-sided form.
    static bool TwoSided(const CharUiScoreText& text) { return text.value1 || text.value2; }

    // Each side is measured at half the width, as it is laid out, and the taller one sets the row
    // height for both.
    float SidesHeight(float width) const {
        const float left =
            ScoreSummaryPreferred(FrameGetChild(frameId, SCORE_SUMMARY_CHILD_LEFT), width / 2).y;
        const float right =
            ScoreSummaryPreferred(FrameGetChild(frameId, SCORE_SUMMARY_CHILD_RIGHT), width / 2).y;
        return std::max(left, right);
    }

    void Copy(const CharUiScoreText& text) {
        const wchar* texts[2] = {text.text1, text.text2};
        for (unsigned side = 0; side < 2; ++side) {
            // Keeps a missing text apart from an empty one, as both leave an empty copy.
            m_held[side] = texts[side] != nullptr;
            m_copies[side] = texts[side] ? texts[side] : u"";
        }
    }

    void Update(const CharUiScoreText& text) {
        // Build runs first because Pulse needs the side's text frame to exist.
        Build(text);
        if (TwoSided(text)) {
            const wchar* texts[2] = {text.text1, text.text2};
            // A side whose last text was missing holds no copy and does not pulse on its next one.
            for (unsigned side = 0; side < 2; ++side)
                if (texts[side] && m_held[side] && m_copies[side] != texts[side]) Pulse(side);
        }
        Copy(text);
    }

    // Reuses the child if there is one. A null text or a colour id of 0 leaves what the child
    // already shows, and 0 is returned only when creation fails.
    uint32_t Side(uint32_t code, uint32_t style, const wchar* text, uint32_t colourId) {
        uint32_t child = FrameGetChild(frameId, code);
        if (!child && !(child = FrameCreate(frameId, style, code, CtlTextProc, 0, nullptr))) return 0;
        if (text) CtlTextSetText(child, text);
        if (colourId) CtlTextSetColor(child, ScoreCallsGet().colourLight(colourId));
        FrameSetTextStyle(child, SCORE_SUMMARY_FONT_SIDE);
        CtlTextSetTextFlags(child, SCORE_SUMMARY_TEXT_FLAGS);
        return child;
    }

    void Build(const CharUiScoreText& text) {
        if (TwoSided(text)) {
            Side(SCORE_SUMMARY_CHILD_LEFT, SCORE_SUMMARY_LEFT_STYLE, text.text1, text.value1);
            Side(SCORE_SUMMARY_CHILD_RIGHT, SCORE_SUMMARY_RIGHT_STYLE, text.text2, text.value2);
        } else {
            for (uint32_t code : {SCORE_SUMMARY_CHILD_LEFT, SCORE_SUMMARY_CHILD_RIGHT})
                if (const uint32_t child = FrameGetChild(frameId, code)) FrameDestroy(child);
            uint32_t single = FrameGetChild(frameId, SCORE_SUMMARY_CHILD_SINGLE);
            if (!single)
                single = FrameCreate(frameId, SCORE_SUMMARY_SINGLE_STYLE, SCORE_SUMMARY_CHILD_SINGLE,
                                     CtlTextProc, 0, nullptr);
            if (single) {
                if (text.text1) CtlTextSetText(single, text.text1);
                CtlTextSetColor(single, SCORE_SUMMARY_WHITE);
                FrameSetTextStyle(single, SCORE_SUMMARY_FONT_SINGLE);
                CtlTextSetTextFlags(single, SCORE_SUMMARY_TEXT_FLAGS);
            }
        }
        // A changed text or form can change the banner's height, so the parent has to lay out
        // again too.
        FrameInvalidateLayout(frameId);
        if (const uint32_t parent = FrameGetParent(frameId)) FrameInvalidateLayout(parent);
    }

    void Pulse(unsigned side) {
        // Relies on the right child codes following the left ones: side 1 gives text child 1 and
        // pulse child 3.
        const uint32_t text = FrameGetChild(frameId, SCORE_SUMMARY_CHILD_LEFT + side);
        if (!text) return;
        MathVec2 position = {0, 0}, size = {0, 0};
        FrameGetGeometry(text, &position, &size, nullptr, nullptr);
        const uint32_t code = SCORE_SUMMARY_CHILD_PULSE_LEFT + side;
        // A pulse still present from an earlier change is removed first, so its code is free and
        // the effect starts anew.
        if (const uint32_t old = FrameGetChild(frameId, code)) FrameDestroy(old);
        // Twice the text height, but at least 48: a height of 20 gives 48, a height of 30 gives
        // 60.
        m_pulseSize = 2 * std::max(SCORE_SUMMARY_PULSE_MIN, FrameGetTextHeight(text));
        const uint32_t pulse = FrameCreate(frameId, SCORE_SUMMARY_PULSE_STYLE, code, CompassQuestEffectProc,
                                           (uintptr_t)&m_pulseSize, nullptr);
        if (!pulse) return;
        // The pulse is centred 12 units in from the outer edge of its text: for a right text at x
        // 100 and 100 wide, x is 188.
        const float x = side == 0 ? position.x + SCORE_SUMMARY_PULSE_INSET
                                  : position.x + size.x - SCORE_SUMMARY_PULSE_INSET;
        FrameSetRect(pulse, {x, position.y + size.y / 2}, {1, 1});
    }

    // Own copies of the last record's texts, because they are compared when a later record
    // arrives.
    std::u16string m_copies[2];
    bool m_held[2] = {false, false};
    // A member rather than a local because the effect frame is given its address, which stays
    // valid after Pulse returns.
    float m_pulseSize = 0;
};

} // namespace

int32_t ScoreSummaryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<ScoreSummary>::Proc(hdr, msg, result);
}
