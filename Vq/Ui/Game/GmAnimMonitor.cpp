// GmAnimMonitor.cpp: the animation monitor window and its rows.
#include "Vq/Ui/Game/GmAnimMonitor.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Game/GmStartMenuParts.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>

namespace {

// Keeps a table with one row per reported agent, fed by two subscribed messages. GmAnimMonitor
// looks the agent's row up by agent id and forwards the report to it, or adds a row that takes the
// report as its creation parameter; the end message removes the row. GmAnimRow writes a report
// straight into its four columns and stores none of its pointers itself. Headings and rows place
// their columns from the same fraction tables, which keeps them aligned. The window starts hidden,
// shows when a row is added and hides when the row count returns to zero.
constexpr uint32_t GM_ANIM_TEXT_LITERAL = 8, GM_ANIM_TEXT_NUMBER = 4;
constexpr uint32_t GM_ANIM_HEADING_STYLE = 0x80300, GM_ANIM_HEADING_COLOR = 0xFF80FFFF;
constexpr uint32_t GM_ANIM_TEXT_FLAGS = 8;
constexpr uint32_t GM_ANIM_DIVIDER_STYLE = 0x300, GM_ANIM_VIEW_STYLE = 0x20300;
constexpr uint32_t GM_ANIM_ROW_STYLE = 0x300, GM_ANIM_COLUMN_STYLE = 0x300, GM_ANIM_COLUMN_COLOR = 0xFFFFFFFF;
constexpr uint32_t GM_ANIM_DIALOG_FLAGS = 25;
constexpr uint32_t GM_ANIM_CLASS_STYLE = 0x20;
// Index i here, in the two column tables and in the row's child codes means the same column, so a
// reordering has to touch them together.
const wchar* const s_animHeadings[] = {u"Agent", u"Name", u"Sequence", u"Animation"};
constexpr unsigned GM_ANIM_LITERAL_CHARS = 256;
// Left edges as fractions of the width: at 400 wide the columns start at 0, 40, 180 and 250. With
// the widths below, a gap of 0.015 of the width, here 6, separates neighbours.
constexpr float s_animColumnX[] = {0.0f, 0.1f, 0.45f, 0.625f};
// Column widths as fractions; the animation column is w - 0.61 w, ending 0.015 w past the row's edge.
constexpr float s_animColumnW[] = {0.085f, 0.335f, 0.16f, 0.39f};

// A zero frame passes straight through, so callers can hand over the result of FrameGetChild
// without testing it.
uint32_t GmAnimLiteral(uint32_t frame, const wchar* text) {
    if (!frame) return frame;
    // Why a copy: the names come from model files, and a literal may not hold the coded strings' own
    // characters (the formatter asserts on them).
    wchar literal[GM_ANIM_LITERAL_CHARS];
    TextCopyLiteral(literal, text, GM_ANIM_LITERAL_CHARS);
    CtlTextSetText(frame, TextFormat(GM_ANIM_TEXT_LITERAL, TEXT_PARAM_STR1, (const wchar*)literal));
    return frame;
}

// ---- Row

class GmAnimRow : public UiCtlHandler {
public:
    // The columns have to exist before Set runs, because Set finds them again by child code.
    void OnCreate(uintptr_t record) override {
        for (uint32_t code = GM_ANIM_ROW_CHILD_ID; code <= GM_ANIM_ROW_CHILD_ANIMATION; ++code) {
            // Only the name column is a CtlTextMl control, which takes its colour, flags and text
            // as messages; the other three use the CtlText functions. Set makes the same split.
            const bool name = code == GM_ANIM_ROW_CHILD_NAME;
            const uint32_t column =
                FrameCreate(frameId, GM_ANIM_COLUMN_STYLE, code, name ? CtlTextMlProc : CtlTextProc, 0, nullptr);
            // A column that could not be made is skipped here and again in Set, OnLayout and
            // Measure, so the others still work.
            if (!column) continue;
            FrameSetMouseMask(column, 0, ~0u);
            if (name) {
                // The colour travels by address, unlike the text flags in the next message, which
                // travel by value.
                FrameSendMsg(column, CTLTEXTML_MSG_SET_COLOR, (uintptr_t)&GM_ANIM_COLUMN_COLOR, nullptr);
                FrameSendMsg(column, CTLTEXTML_MSG_SET_TEXT_FLAGS, GM_ANIM_TEXT_FLAGS, nullptr);
            } else {
                CtlTextSetColor(column, GM_ANIM_COLUMN_COLOR);
                CtlTextSetTextFlags(column, GM_ANIM_TEXT_FLAGS);
            }
        }
        FrameSetMouseMask(frameId, 0, ~0u);
        // The record holds the creation parameter, hence the second dereference: it is the report
        // address that Report passed to CtlFrameListAddItem.
        const GmAnimReport* report = (const GmAnimReport*)*(const uintptr_t*)record;
        // Why no assertion: the window always passes the report it was given; a row without one stays empty.
        if (report) Set(*report);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        if (hdr->msgId != GM_ANIM_MSG_REPORT) return false;
        // A message without a report leaves the old texts in place but still counts as answered.
        if (msg) Set(*(const GmAnimReport*)msg);
        *answer = 0;
        return true;
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        for (uint32_t code = GM_ANIM_ROW_CHILD_ID; code <= GM_ANIM_ROW_CHILD_ANIMATION; ++code)
            if (const uint32_t column = FrameGetChild(frameId, code))
                FrameSetRect(column, {s_animColumnX[code] * layout.width, 0},
                             {s_animColumnW[code] * layout.width, layout.height});
    }

    // Takes the tallest column at its share of the offered width. If the name once needed 28 and
    // the other columns 14, the row stays 28 high even after a shorter name arrives.
    void Measure(const FrameMsgMeasure& measure) {
        float tallest = m_tallest;
        for (uint32_t code = GM_ANIM_ROW_CHILD_ID; code <= GM_ANIM_ROW_CHILD_ANIMATION; ++code) {
            const uint32_t column = FrameGetChild(frameId, code);
            if (!column) continue;
            MathVec2 size = {0, 0};
            FrameMeasure(&size, column, {s_animColumnW[code] * measure.width, 0});
            tallest = std::max(tallest, size.y);
        }
        m_tallest = tallest; // a row never shrinks
        *measure.result = {measure.width, tallest};
    }

private:
    void Set(const GmAnimReport& report) {
        if (const uint32_t id = FrameGetChild(frameId, GM_ANIM_ROW_CHILD_ID))
            CtlTextSetText(id, TextFormat(GM_ANIM_TEXT_NUMBER, TEXT_PARAM_NUM1, report.agent));
        // Without a coded name an empty text is sent instead of nothing, which clears the name
        // left by an earlier report.
        if (const uint32_t name = FrameGetChild(frameId, GM_ANIM_ROW_CHILD_NAME))
            FrameSendMsg(name, CTLTEXTML_MSG_SET_TEXT,
                         (uintptr_t)(report.codedName ? report.codedName
                                                      : TextFormat(GM_ANIM_TEXT_LITERAL, TEXT_PARAM_STR1, u"")),
                         nullptr);
        GmAnimLiteral(FrameGetChild(frameId, GM_ANIM_ROW_CHILD_SEQUENCE), report.sequence);
        GmAnimLiteral(FrameGetChild(frameId, GM_ANIM_ROW_CHILD_ANIMATION), report.animation);
        // New texts can wrap differently, so the row has to be measured again.
        FrameInvalidateSize(frameId);
    }

    float m_tallest = 0;
};

// ---- Window

class GmAnimMonitor : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) {
        if (record && record->style) *record->style |= GM_ANIM_CLASS_STYLE;
    }

    void OnCreate(uintptr_t) override {
        FrameSetTitle(frameId, TextFormat(GM_ANIM_TEXT_LITERAL, TEXT_PARAM_STR1, u"Animation Monitor"));
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t heading =
                FrameCreate(frameId, GM_ANIM_HEADING_STYLE, GM_ANIM_CHILD_HEADINGS + i, CtlTextProc, 0, nullptr);
            if (!heading) continue;
            GmAnimLiteral(heading, s_animHeadings[i]);
            CtlTextSetColor(heading, GM_ANIM_HEADING_COLOR);
            CtlTextSetTextFlags(heading, GM_ANIM_TEXT_FLAGS);
        }
        FrameCreate(frameId, GM_ANIM_DIVIDER_STYLE, GM_ANIM_CHILD_DIVIDER, UiCtlDividerProc, 0, nullptr);
        // The view's page is the row list itself; GmAnimMonitorGetList later asks the view for it.
        const CtlViewPageDesc page = {0, CtlFrameListProc, 0};
        if (const uint32_t view =
                FrameCreate(frameId, GM_ANIM_VIEW_STYLE, GM_ANIM_CHILD_VIEW, CtlViewProc, (uintptr_t)&page, nullptr))
            FrameSetMouseMask(view, 0, ~0u);
        FrameAddClass(frameId, UiCtlDlgProc, GM_ANIM_DIALOG_FLAGS);
        // Subscribing comes after the children are made, so the first report already finds the
        // list.
        FrameSubscribeMsg(frameId, GM_ANIM_MSG_REPORT);
        FrameSubscribeMsg(frameId, GM_ANIM_MSG_REPORT_END);
        FrameShow(frameId, 0);
    }

    // Closing is refused and only hides the window. Rows and their count stay, later reports keep
    // updating them unseen, and the next newly added agent shows the window again.
    void OnCloseQuery(uint32_t* refuse) override {
        FrameShow(frameId, 0);
        if (refuse) *refuse = 1;
    }

    // Returns false even for the two messages it acts on, so they are not marked as answered here.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t*) {
        if (hdr->msgId == GM_ANIM_MSG_REPORT) {
            if (msg)
                Report(*(const GmAnimReport*)msg);
            else
                LogMsg(LOG_ERROR, "GmAnimMonitorProc: a sequence report without its record; dropped");
        } else if (hdr->msgId == GM_ANIM_MSG_REPORT_END && msg) {
            End(*(const uint32_t*)msg);
        }
        return false;
    }

    // Fills from the highest y downwards. With height 200, a line of 16 and a divider of 4, the
    // headings start at y 184, the divider at 180, and the view takes 0 to 180.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float line = FrameGetTextHeight(frameId);
        for (uint32_t i = 0; i < 4; ++i)
            if (const uint32_t heading = FrameGetChild(frameId, GM_ANIM_CHILD_HEADINGS + i))
                FrameSetRect(heading, {s_animColumnX[i] * layout.width, layout.height - line},
                             {s_animColumnW[i] * layout.width, line});
        // The clamps at zero, here and after the divider, keep the view's height from going
        // negative in a very low window.
        float top = std::max(layout.height - line, 0.0f);
        if (const uint32_t divider = FrameGetChild(frameId, GM_ANIM_CHILD_DIVIDER)) {
            MathVec2 size = {0, 0};
            FrameMeasure(&size, divider, {layout.width, 0});
            top = std::max(top - size.y, 0.0f);
            FrameSetRect(divider, {0, top}, {layout.width, size.y});
        }
        if (const uint32_t view = FrameGetChild(frameId, GM_ANIM_CHILD_VIEW))
            FrameSetRect(view, {0, 0}, {layout.width, top});
    }

private:
    void Report(const GmAnimReport& report) {
        const uint32_t list = GmAnimMonitorGetList(frameId);
        if (!list) return;
        // The agent id doubles as the list's item code. This lookup precedes the limit test, so
        // agents already listed keep updating when the table is full.
        if (const uint32_t row = CtlFrameListGetItemFrameId(list, report.agent)) {
            FrameSendMsg(row, GM_ANIM_MSG_REPORT, (uintptr_t)&report, nullptr);
            return;
        }
        // Why: each row is an agent the server named; the window keeps a bounded number.
        if (m_rows >= GM_ANIM_ROWS_MAX) {
            LogMsg(LOG_ERROR, "GmAnimMonitorProc: %u rows already; agent %u is not listed", m_rows, report.agent);
            return;
        }
        // The count rises only after the list accepted the item; a failed add leaves both the
        // count and the window's visibility alone.
        if (!CtlFrameListAddItem(list, GM_ANIM_ROW_STYLE, report.agent, GmAnimMonitorRowProc, (uintptr_t)&report))
            return;
        ++m_rows;
        FrameShow(frameId, 1);
    }

    void End(uint32_t agent) {
        const uint32_t list = GmAnimMonitorGetList(frameId);
        // The row must exist before the count drops. A repeated end, or one for an agent that was
        // never listed, would otherwise take the unsigned count below zero and wrap it.
        if (!list || !CtlFrameListGetItemFrameId(list, agent)) return;
        FrameSendMsg(list, CTL_FRAMELIST_MSG_REMOVE_ITEM, agent, nullptr);
        --m_rows;
        if (m_rows == 0) FrameShow(frameId, 0);
    }

    // Mirrors the number of rows in the list; Report and End are the only places that change it.
    unsigned m_rows = 0;
};

// The header's param points at the slot holding the handler object. Both the slot and the object
// are tested, so the result is null while no object is bound.
template <class T> T* GmAnimBound(const FrameMsgHdr* hdr) {
    return hdr->param && *hdr->param ? (T*)*hdr->param : nullptr;
}

} // namespace

uint32_t GmAnimMonitorGetList(uint32_t monitor) {
    // Stays 0 if there is no view or the view does not write a page, and callers treat 0 as no
    // list.
    uint32_t page = 0;
    if (const uint32_t view = FrameGetChild(monitor, GM_ANIM_CHILD_VIEW))
        FrameSendMsg(view, CTL_VIEW_MSG_GET_PAGE, 0, &page);
    return page;
}

int32_t GmAnimMonitorProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmAnimMonitor>::Proc(hdr, msg, result);
}

int32_t GmAnimMonitorRowProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Measuring bypasses the handler class: the base procedure answers first, then the row
    // overwrites the size with its own. In the reverse order the base could replace the row's
    // height.
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        if (GmAnimRow* row = GmAnimBound<GmAnimRow>(hdr)) row->Measure(*(const FrameMsgMeasure*)msg);
        return answer;
    }
    return UiCtlInstance<GmAnimRow>::Proc(hdr, msg, result);
}
