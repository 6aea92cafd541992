// GmDmgMonitor.cpp: the damage monitor and its rows: merging repeat hits of a skill, reusing faded rows, the
// oldest row replaced when no room is left, and the rows' side-dependent layout.
#include "Vq/Ui/Game/GmDmgMonitor.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Style bits and the style number are applied together by MakeText, so the name and the count look
// alike; only their frame styles differ.
constexpr uint32_t GM_DMG_TEXT_STYLE_FLAGS = 16;
constexpr int32_t GM_DMG_TEXT_STYLE = 7;
constexpr uint32_t GM_DMG_TEXT_COLOR = 0xFFFF8080;
constexpr uint32_t GM_DMG_NAME_STYLE = 0x100, GM_DMG_COUNT_STYLE = 0x8101;
// Share of the root width past which a row counts as right-side: with a root 1600 wide the limit
// is 1200.
constexpr float GM_DMG_RIGHT_SIDE = 0.75f;
// The count takes at least this width even while hidden, so the name does not shift when a second
// hit shows the count.
constexpr float GM_DMG_COUNT_MIN_WIDTH = 25;

// Null means the real calls. The pointer is kept as given and the table is not copied, so a
// replacement must live until it is taken out again.
const GmDmgMonitorCalls* s_dmgCalls;

// The real table is built once, on the first call. The replacement is looked up on each call, so a
// test can put one in or take it out after rows exist.
const GmDmgMonitorCalls& GmDmgCalls() {
    static const GmDmgMonitorCalls s_real = GmDmgMonitorDefaultCalls();
    return s_dmgCalls ? *s_dmgCalls : s_real;
}

// ---- Row

class GmDmgRow : public UiCtlHandler {
public:
    // The icon list and both texts must exist before Set runs: Set builds the icon from m_icons
    // and finds the name by its child code. The count starts hidden because a first hit stands for
    // itself.
    void OnCreate(uintptr_t record) override {
        const GmDmgMonitorCalls& calls = GmDmgCalls();
        m_icons = calls.openIcons();
        if (m_icons) m_iconIndex = FrameImageListAllocIndex(m_icons);
        MakeText(GM_DMG_ROW_CHILD_COUNT, GM_DMG_COUNT_STYLE);
        MakeText(GM_DMG_ROW_CHILD_NAME, GM_DMG_NAME_STYLE);
        if (const uint32_t count = FrameGetChild(frameId, GM_DMG_ROW_CHILD_COUNT)) FrameShow(count, 0);
        // record points at the creation parameter, and that word is itself the address of the
        // GmDmgRecord, hence the double step. Damage passes a record that lives only for its own
        // call, so Set copies the two fields.
        const GmDmgRecord* set = (const GmDmgRecord*)*(const uintptr_t*)record;
        // Why no assertion: the monitor always passes the record; a row made without one stays free.
        if (set) Set(*set);
        FrameSubscribeMsg(frameId, FRAME_MSG_PREPARE);
        FrameSetMouseMask(frameId, 0, ~0u);
    }

    // The row owns the list it got from openIcons and gives it back through the same table.
    // Clearing the pointer keeps later code from using a closed list.
    void OnDestroy() override {
        if (m_icons) GmDmgCalls().closeIcons(m_icons);
        m_icons = nullptr;
    }

    // True means the message was one of the row's own. Each query tolerates a null result, and the
    // answer word is 0 either way.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        // Touches only the count. Amount, skill and age stay as they were until a SET follows,
        // which is why Reuse sends both.
        case GM_DMG_ROW_MSG_RESET:
            m_count = 1;
            if (const uint32_t count = FrameGetChild(frameId, GM_DMG_ROW_CHILD_COUNT)) FrameShow(count, 0);
            return true;
        case GM_DMG_ROW_MSG_AGE:
            if (result) *(float*)result = m_age;
            return true;
        // A skill of 0 in the reply tells Damage that the row can be taken over.
        case GM_DMG_ROW_MSG_GET:
            if (result) *(GmDmgRecord*)result = {m_amount, m_skill};
            return true;
        // The first repeat takes the count from 1 to 2 and makes it visible, so a visible count is
        // at least 2.
        case GM_DMG_ROW_MSG_REPEAT:
            ++m_count;
            if (const uint32_t count = FrameGetChild(frameId, GM_DMG_ROW_CHILD_COUNT)) {
                // Why the row's own buffer: a hit must not take a fresh per-frame text buffer each time.
                CtlTextSetText(count, TextFormatInto(&m_countText, GM_DMG_TEXT_COUNT, TEXT_PARAM_NUM1, m_count));
                FrameShow(count, 1);
            }
            return true;
        case GM_DMG_ROW_MSG_SET:
            if (msg) Set(*(const GmDmgRecord*)msg);
            return true;
        case GM_DMG_ROW_MSG_COUNT:
            if (result) *(uint32_t*)result = m_count;
            return true;
        default:
            return false;
        }
    }

    // The age grows even while the row is held or hovered; only the fade waits. A row held for six
    // seconds is already past 4.75 when the hold ends, so it starts to fade on the next prepare.
    void OnPrepare(uintptr_t record) override {
        const float elapsed = record ? *(const float*)record : 0;
        if (std::isfinite(elapsed) && elapsed > 0) m_age += elapsed;
        if (GmDmgCalls().holdRows()) return;
        const uint32_t icon = FrameGetChild(frameId, GM_DMG_ROW_CHILD_ICON);
        if (icon && FrameGetMouseFocus() == icon) return;
        // Below 5% opacity the skill is set to 0, which frees the row and ends this branch. The
        // frame itself stays in the list, invisible, until Damage reuses it or a smaller layout
        // removes it.
        if (m_age > GM_DMG_FADE_AGE && m_skill) {
            FrameFadeOpacity(frameId, 1.0f, 0.0f, GM_DMG_FADE_SECONDS, 0);
            if (FrameGetOpacity(frameId) < GM_DMG_FREE_OPACITY) m_skill = 0;
        }
        FrameContentInvalidate(frameId);
    }

    // Places icon, count and name from the row's outer side inwards; e picks that side. With a
    // text height of 16, t is 8: the bottom 8 units are spacing and the icon fills the 32 above
    // them.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        if (layout.width == 0 || layout.height == 0) return;
        const bool right = GmDmgMonitorRowIsRightSide(frameId, layout.width);
        const uint32_t e = right ? FRAME_MARGINS_RIGHT : FRAME_MARGINS_LEFT;
        const float t = 0.5f * FrameGetTextHeight(frameId);
        const uint32_t icon = FrameGetChild(frameId, GM_DMG_ROW_CHILD_ICON);
        if (icon) {
            // The tooltip offset is one icon width towards the inside: minus 32 for a right-side
            // row, plus 32 for a left-side one.
            if (right)
                FrameSetTooltipPlacement(icon, 12, 12, {-GM_DMG_ICON_SIDE, 0});
            else
                FrameSetTooltipPlacement(icon, 10, 10, {GM_DMG_ICON_SIDE, 0});
        }
        MathRect margins = {0, 0, layout.width, layout.height};
        FrameMarginsShrink(t, FRAME_MARGINS_BOTTOM, &margins);
        if (icon) {
            FrameMarginsParams params = {FRAME_MARGINS_INPUT_WIDTH | FRAME_MARGINS_INPUT_HEIGHT, GM_DMG_ICON_SIDE,
                                         GM_DMG_ICON_SIDE, {}, {}};
            FrameMarginsPlace(icon, e | FRAME_MARGINS_TOP, &margins, &params);
        }
        // Steps over the icon and a gap of half a text line. At width 300 and t = 8 this leaves
        // 260; a count at its minimum of 25 leaves 235, and the 16 taken below leaves 219 for the
        // name.
        FrameMarginsShrink(t + GM_DMG_ICON_SIDE, e, &margins);
        if (const uint32_t count = FrameGetChild(frameId, GM_DMG_ROW_CHILD_COUNT)) {
            FrameMarginsParams params = {FRAME_MARGINS_INPUT_MIN_WIDTH, GM_DMG_COUNT_MIN_WIDTH, 0, {}, {}};
            FrameMarginsPlace(count, e | FRAME_MARGINS_CONSUME_X | FRAME_MARGINS_CENTER, &margins, &params);
        }
        FrameMarginsShrink(2 * t, e, &margins);
        if (const uint32_t name = FrameGetChild(frameId, GM_DMG_ROW_CHILD_NAME)) {
            // A name with under 100 units is hidden and its old placement kept. The test runs on
            // each layout, so the name returns once the row is wide enough.
            const bool room = margins.x1 - margins.x0 >= GM_DMG_NAME_MIN_WIDTH;
            FrameShow(name, room);
            if (room) FrameMarginsPlace(name, e | FRAME_MARGINS_CENTER, &margins, nullptr);
        }
    }

    // Takes the width offered and asks for the height by the same formula as
    // GmDmgMonitorRowHeight. The two must stay equal, since the monitor counts how many rows fit
    // with that function.
    void Measure(const FrameMsgMeasure& measure) {
        *measure.result = {measure.width, 0.5f * FrameGetTextHeight(frameId) + GM_DMG_ICON_SIDE};
    }

private:
    // A text that cannot be created is simply absent: the other methods look the child up each
    // time and skip it when missing.
    void MakeText(uint32_t code, uint32_t style) {
        const uint32_t text = FrameCreate(frameId, style, code, CtlTextProc, 0, nullptr);
        if (!text) return;
        CtlTextSetColor(text, GM_DMG_TEXT_COLOR);
        CtlTextSetTextFlags(text, GM_DMG_TEXT_STYLE_FLAGS);
        FrameSetTextStyle(text, GM_DMG_TEXT_STYLE);
        FrameSetMouseMask(text, 0, ~0u);
    }

    // Fills the row for a new hit or a merged one: full opacity again, age 0, new amount. The icon
    // is destroyed before makeIcon runs because the new one takes the same child code; rebuilding
    // it also replays the pop on a repeat hit.
    void Set(const GmDmgRecord& record) {
        const GmDmgMonitorCalls& calls = GmDmgCalls();
        FrameFadeOpacity(frameId, 1.0f, 1.0f, GM_DMG_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
        m_age = 0;
        m_amount = record.points;
        // Must be read before m_skill is overwritten. A faded row has skill 0, so it gets its name
        // written again even when the same skill returns; m_named covers a row whose name was not
        // yet set.
        const bool sameSkill = m_named && m_skill == record.skill;
        m_skill = record.skill;
        if (const uint32_t icon = FrameGetChild(frameId, GM_DMG_ROW_CHILD_ICON)) FrameDestroy(icon);
        calls.makeIcon(frameId, m_icons, m_iconIndex, m_skill);
        // Why the check: a repeat hit sets the row again with the same skill; the name is not formatted again
        // for nothing. The count is not touched here: it changes only with a reset (which hides it) or a repeat
        // (which formats it), so it already shows m_count.
        if (!sameSkill)
            if (const uint32_t name = FrameGetChild(frameId, GM_DMG_ROW_CHILD_NAME)) {
                CtlTextSetText(name, TextGet(calls.skillNameText(m_skill)));
                m_named = true;
            }
        FrameInvalidateLayout(frameId);
    }

    HFrameImageList m_icons = nullptr;
    TArray<wchar> m_countText; // the count's formatted text, reused from hit to hit
    // Means something only while m_icons is not null.
    unsigned m_iconIndex = 0;
    // Seconds since the last Set; Damage compares it between rows to find the oldest.
    float m_age = 0;
    // m_skill 0 marks a free row. m_amount is the running sum of merged hits and is handed back by
    // GET.
    uint32_t m_count = 1, m_amount = 0, m_skill = 0;
    bool m_named = false; // the name shows m_skill's
};

// ---- Monitor

class GmDmgMonitor : public UiCtlHandler {
public:
    // The frame listens for damage even if the list could not be made; Damage then finds no list
    // and drops the hit.
    void OnCreate(uintptr_t) override {
        FrameSubscribeMsg(frameId, GM_DMG_MSG_DAMAGE);
        const uint32_t list = FrameCreate(frameId, 0, GM_DMG_CHILD_LIST, CtlFrameListProc, 0, nullptr);
        FrameSetMouseMask(frameId, 0, ~0u);
        if (list) FrameSetMouseMask(list, 0, ~0u);
    }

    // Returns false for the damage report too, so the report is never marked as answered here.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t*) {
        if (hdr->msgId == GM_DMG_MSG_DAMAGE) {
            if (!msg) {
                LogMsg(LOG_ERROR, "GmDmgMonitorProc: a damage report without its record; dropped");
            } else {
                Damage(*(const GmDmgRecord*)msg);
            }
        }
        return false;
    }

    // Remembers the height that Damage later measures against, then trims surplus rows. With rows
    // of 40 and a height of 200 the capacity is 5, so a sixth row survives and a seventh goes.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        if (layout.width == 0 || layout.height == 0) return;
        m_width = layout.width, m_height = layout.height;
        const uint32_t list = FrameGetChild(frameId, GM_DMG_CHILD_LIST);
        if (!list) return;
        MathRect margins = {0, 0, layout.width, layout.height};
        FrameMarginsPlace(list, FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y, &margins, nullptr);
        const float h = GmDmgMonitorRowHeight(frameId);
        const unsigned capacity = (unsigned)(layout.height / h);
        // Rows past the room (one more is kept) go from the end of the list.
        for (std::vector<uint32_t> codes = Codes(); codes.size() > capacity + 1; codes.pop_back())
            FrameSendMsg(list, CTL_FRAMELIST_MSG_REMOVE_ITEM, codes.back(), nullptr);
    }

private:
    // A snapshot of the item codes in list order. The trimming loop works from this copy because
    // it removes items, which would upset a walk through the live list.
    std::vector<uint32_t> Codes() const {
        std::vector<uint32_t> codes;
        const uint32_t list = FrameGetChild(frameId, GM_DMG_CHILD_LIST);
        if (!list) return codes;
        uint32_t frame = 0, code = 0;
        CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_FIRST, 0, &frame, &code);
        while (frame) {
            codes.push_back(code);
            CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_NEXT, code, &frame, &code);
        }
        return codes;
    }

    // Picks a row in a fixed order: the one already showing this skill, then the first free one,
    // then a new one if it fits, and last the oldest.
    void Damage(const GmDmgRecord& record) {
        if (record.skill == 0) return;
        // Why: the skill comes from the server and indexes the skill table.
        if (record.skill >= SKILLS) {
            LogMsg(LOG_ERROR, "GmDmgMonitorProc: skill %u is past the table; the hit is not shown", record.skill);
            return;
        }
        GmDmgCalls().recordSkill(record.skill);
        const uint32_t list = FrameGetChild(frameId, GM_DMG_CHILD_LIST);
        if (!list) return;
        uint32_t freeRow = 0, oldest = 0;
        float oldestAge = -1;
        // The rows walked in place: a hit must not cost an allocation of the list's codes.
        size_t rows = 0;
        uint32_t row = 0, code = 0;
        CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_FIRST, 0, &row, &code);
        for (; row; CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_NEXT, code, &row, &code)) {
            ++rows;
            GmDmgRecord held = {};
            FrameSendMsg(row, GM_DMG_ROW_MSG_GET, 0, &held);
            // Free rows hold skill 0 and cannot match, because a record with skill 0 was turned
            // away above.
            if (held.skill == record.skill) {
                // Why saturating: a sum past 32 bits shows the largest amount rather than a wrapped one.
                const uint64_t sum = (uint64_t)held.points + record.points;
                const GmDmgRecord merged = {(uint32_t)std::min<uint64_t>(sum, UINT32_MAX), record.skill};
                // SET stores the sum and restarts the age but leaves the count alone, so REPEAT
                // has to follow.
                FrameSendMsg(row, GM_DMG_ROW_MSG_SET, (uintptr_t)&merged, nullptr);
                FrameSendMsg(row, GM_DMG_ROW_MSG_REPEAT, 0, nullptr);
                return;
            }
            if (!freeRow && held.skill == 0) freeRow = row;
            float age = 0;
            FrameSendMsg(row, GM_DMG_ROW_MSG_AGE, 0, &age);
            // Starting from -1 lets a row of age 0 qualify; with equal ages the earlier row in the
            // list is kept.
            if (age > oldestAge) oldestAge = age, oldest = row;
        }
        // Taking a faded row first keeps the list from growing while old frames stand idle.
        if (freeRow) {
            Reuse(freeRow, record);
            return;
        }
        const float h = GmDmgMonitorRowHeight(frameId);
        // Four rows of 40 in a height of 200 leave room for a fifth (5 * 40 = 200); with five, a
        // sixth would need 240 and the oldest row is replaced.
        if ((rows + 1) * h <= m_height) {
            // The code counter only goes up, so a new row does not take the code of one that
            // layout removed.
            CtlFrameListAddItem(list, 0, m_nextCode++, GmDmgMonitorRowProc, (uintptr_t)&record);
            return;
        }
        if (oldest) Reuse(oldest, record); // with no rows and no room nothing is shown
    }

    // The frame keeps its place and code in the list. RESET keeps the old skill's count from
    // carrying over to the new one.
    static void Reuse(uint32_t row, const GmDmgRecord& record) {
        FrameSendMsg(row, GM_DMG_ROW_MSG_RESET, 0, nullptr);
        FrameSendMsg(row, GM_DMG_ROW_MSG_SET, (uintptr_t)&record, nullptr);
    }

    // Size from the last layout with a nonzero area.
    float m_width = 0, m_height = 0;
    uint32_t m_nextCode = 0;
};

// The object behind a frame's parameter slot, or null when the slot is missing or still empty, so
// the caller can skip a frame without its object.
template <class T> T* GmDmgBound(const FrameMsgHdr* hdr) {
    return hdr->param && *hdr->param ? (T*)*hdr->param : nullptr;
}

} // namespace

// With a text height of 16 a row is 8 + 32 = 40 high. It is at least the icon's 32, so dividing by
// it is sound.
float GmDmgMonitorRowHeight(uint32_t monitor) {
    return 0.5f * FrameGetTextHeight(monitor) + GM_DMG_ICON_SIDE;
}

// Adds the width to the parent's left edge in root coordinates. A parent at 1000 with width 250
// reaches 1250, past the 1200 of a 1600 root, so it is right-side; exactly 1200 would still be
// left.
bool GmDmgMonitorRowIsRightSide(uint32_t row, float width) {
    const uint32_t parent = FrameGetParent(row);
    MathVec2 origin = {0, 0}, root = {0, 0};
    if (parent) FrameMapPoint(&origin, parent, {0, 0}, 0);
    FrameGetRootSize(&root);
    return origin.x + width > GM_DMG_RIGHT_SIDE * root.x;
}

int32_t GmDmgMonitorProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmDmgMonitor>::Proc(hdr, msg, result);
}

int32_t GmDmgMonitorRowProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Measuring is handled outside the handler class: the base procedure runs first, and the row
    // then writes its own size over the result.
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        if (GmDmgRow* row = GmDmgBound<GmDmgRow>(hdr)) row->Measure(*(const FrameMsgMeasure*)msg);
        return answer;
    }
    return UiCtlInstance<GmDmgRow>::Proc(hdr, msg, result);
}

// Rows ask for the table at each use, so a swap also reaches rows that already exist, including
// the closing of their icon lists.
void GmDmgMonitorSetCallsForTest(const GmDmgMonitorCalls* calls) {
    s_dmgCalls = calls;
}
