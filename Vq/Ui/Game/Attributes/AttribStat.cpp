// AttribStat.cpp: the statistic display (a label and a number that follow the character module) and the
// attribute tooltip, whose wording depends on which part of an attribute row opened it.
#include "Vq/Ui/Game/Attributes/Attrib.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliAttrib.h"
#include "Vq/Ui/Controls/UiCtlPlace.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/Game/Attributes/AttribLocal.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>

namespace {

constexpr uint32_t ATS_STAT_CHILD_STYLE = 0x280;
// Doubles as the "no text" marker: GmCharStatGetLabelText returns it for a statistic other than 9
// or 13, and OnCreate logs an error on seeing it but still hands its text to the child.
constexpr uint32_t ATS_STAT_TEXT_NONE = 3;
constexpr uint32_t ATS_STAT_CHARGE = 9, ATS_STAT_PAIR = 13, ATS_STAT_PAIR_TOTAL = 14;
constexpr uint32_t ATS_STAT_TEXT_CHARGE = 768, ATS_STAT_TIP_CHARGE = 769;
constexpr uint32_t ATS_STAT_TEXT_PAIR = 772, ATS_STAT_TIP_PAIR = 773;

constexpr uint32_t ATS_TIP_TEXT_BREAK = 2;
constexpr uint32_t ATS_TIP_TEXT_LEVELS = 707, ATS_TIP_TEXT_LEVELS_CHANGED = 708;
constexpr uint32_t ATS_TIP_TEXT_DECREASE = 709, ATS_TIP_TEXT_DECREASE_LOCKED = 710;
constexpr uint32_t ATS_TIP_TEXT_INCREASE = 711, ATS_TIP_TEXT_INCREASE_SHORT = 712;
constexpr uint32_t ATS_MAP_OUTPOST = 0;

// ---- Statistic display

class GmCharStatTip : public UiTipSource {
public:
    explicit GmCharStatTip(uint32_t stat) : m_stat(stat) {}
    // Built anew on each call from the id alone, so the wording follows the current values and
    // nothing has to be cached here.
    const wchar* GetText() override { return GmCharStatGetTooltip(m_stat); }
    uint32_t OnFrameMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*) override {
        // Why only 13: its tooltip shows the distance to statistic 14, so either changes it.
        if (hdr->msgId != ATTRIB_UI_MSG_STAT || !msg || m_stat != ATS_STAT_PAIR) return 0;
        const uint32_t changed = *(const uint32_t*)msg;
        return changed == ATS_STAT_PAIR || changed == ATS_STAT_PAIR_TOTAL;
    }
    void GetSubscriptions(TArray<uint32_t>* ids) override { ids->Add(ATTRIB_UI_MSG_STAT); }

private:
    uint32_t m_stat;
};

// The base has to stay the first member: CharStatTipFactory receives a pointer to it and casts
// that back to the whole record to reach the id.
struct GmCharStatTipParam {
    UiTipSourceCreateParam base;
    uint32_t stat;
};

UiTipSource* CharStatTipFactory(const UiTipSourceCreateParam* createParam) {
    return new GmCharStatTip(((const GmCharStatTipParam*)createParam)->stat);
}

class GmCharStat : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const uintptr_t stat = *(const uintptr_t*)record;
        // Tested at full pointer width before narrowing. On a 64-bit build 0x100000009 would
        // otherwise be cut down to 9 and pass as a valid statistic.
        if (stat >= ATTRIB_STAT_NONE) ASSERT_TEXT("m_charStat < CHAR_STATS");
        m_stat = (uint32_t)stat;
        const uint32_t child =
            FrameCreate(frameId, ATS_STAT_CHILD_STYLE, GM_CHAR_STAT_CHILD_STAT, UiCtlStatProc, 0, nullptr);
        const uint32_t label = GmCharStatGetLabelText(m_stat);
        if (label == ATS_STAT_TEXT_NONE)
            LogMsg(LOG_ERROR, u"GmCharStat has no name for stat %u.", m_stat);
        if (child) FrameSendMsg(child, UI_CTL_STAT_MSG_SET_NAME, (uintptr_t)TextGet(label), nullptr);
        const GmCharStatTipParam tip = {{CharStatTipFactory}, m_stat};
        FrameSetTooltip(frameId, 0, UiTipSourceProc, (uintptr_t)&tip, sizeof tip);
        FrameSubscribeMsg(frameId, ATTRIB_UI_MSG_STAT);
        // The subscription only brings later changes, so the first number is fetched here. This
        // has to follow the child's creation, because Refresh finds the child by its id and does
        // nothing without it.
        Refresh();
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        if (const uint32_t child = FrameGetChild(frameId, GM_CHAR_STAT_CHILD_STAT))
            FrameMarginsPlace(child, FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y, &margins, nullptr);
    }
    // The control takes its child's size as its own. The result is zeroed first, so without a
    // child it measures 0 by 0.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        *measure.result = {0, 0};
        if (const uint32_t child = FrameGetChild(frameId, GM_CHAR_STAT_CHILD_STAT))
            FrameMeasure(measure.result, child, {measure.width, measure.height});
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != ATTRIB_UI_MSG_STAT) return false;
        // The message only names the statistic that changed; Refresh reads the value itself.
        // Messages about other statistics, or with no payload, still count as answered, with
        // answer 0.
        if (msg && *(const uint32_t*)msg == m_stat) Refresh();
        return true;
    }

private:
    void Refresh() {
        if (const uint32_t child = FrameGetChild(frameId, GM_CHAR_STAT_CHILD_STAT))
            FrameSendMsg(child, UI_CTL_STAT_MSG_SET_NUMBER, (uintptr_t)(int32_t)AttribCallsGet().stat(m_stat),
                         nullptr);
    }

    uint32_t m_stat = ATTRIB_STAT_NONE;
};

// ---- Attribute tooltip

uint32_t Shown(int32_t level) {
    // Levels and costs can be negative here, for example base - 1 at base 0, and the texts take
    // unsigned numbers. So -1 is shown as 0 rather than as 4294967295.
    return level < 0 ? 0u : (uint32_t)level;
}

class GmTipCharAttrib : public UiTipSource {
public:
    explicit GmTipCharAttrib(const GmTipCharAttribCreate& create) : m_create(create) {}
    const wchar* GetText() override {
        // The returned pointer leads into m_text, so it holds only until the next GetText call or
        // the end of this object.
        return GmTipCharAttribRender(&m_text, m_create.agent, m_create.attribute, m_create.sections);
    }
    uint32_t OnFrameMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*) override {
        if (!msg) return 0;
        // A change of points matches on the agent alone, since points are not tied to one
        // attribute; a record change below must match the attribute too. The payload type depends
        // on the message id, so the id is tested before each cast.
        if (hdr->msgId == ATTRIB_UI_MSG_POINTS) return ((const CharUiAttribValue*)msg)->agent == m_create.agent;
        if (hdr->msgId != ATTRIB_UI_MSG_RECORD) return 0;
        const CharUiAttribRecord& record = *(const CharUiAttribRecord*)msg;
        return record.agent == m_create.agent && (uint32_t)record.record.attribId == m_create.attribute;
    }
    // Keep this list in step with the ids tested in OnFrameMsg: an id missing from either place
    // has no effect on the tooltip.
    void GetSubscriptions(TArray<uint32_t>* ids) override {
        ids->Add(ATTRIB_UI_MSG_POINTS);
        ids->Add(ATTRIB_UI_MSG_RECORD);
    }

private:
    GmTipCharAttribCreate m_create;
    TArray<wchar> m_text;
};

// As with the statistic's record, the base comes first so that the factory's cast from it is
// valid.
struct GmTipCharAttribParam {
    UiTipSourceCreateParam base;
    GmTipCharAttribCreate create;
};

UiTipSource* CharAttribTipFactory(const UiTipSourceCreateParam* createParam) {
    return new GmTipCharAttrib(((const GmTipCharAttribParam*)createParam)->create);
}

void TipBreak(TArray<wchar>* buffer) {
    // Nothing is added before the first section, so the tooltip never opens with blank space. A
    // buffer can have a nonzero count and yet hold just a terminator, hence the second test.
    if (!buffer->Count() || (*buffer)[0] == TERM_FINAL) return;
    TextAppend(buffer, ATS_TIP_TEXT_BREAK);
    TextAppend(buffer, ATS_TIP_TEXT_BREAK);
}

} // namespace

uint32_t GmCharStatGetLabelText(uint32_t stat) {
    return stat == ATS_STAT_CHARGE ? ATS_STAT_TEXT_CHARGE : stat == ATS_STAT_PAIR ? ATS_STAT_TEXT_PAIR : ATS_STAT_TEXT_NONE;
}

const wchar* GmCharStatGetTooltip(uint32_t stat) {
    if (stat == ATS_STAT_CHARGE) return TextGet(ATS_STAT_TIP_CHARGE);
    if (stat != ATS_STAT_PAIR) return TextGet(ATS_STAT_TEXT_NONE);
    const AttribCalls& calls = AttribCallsGet();
    const uint32_t value = calls.stat(ATS_STAT_PAIR), total = calls.stat(ATS_STAT_PAIR_TOTAL);
    // With 25 for statistic 13 and 40 for statistic 14, the text receives 15 and 40.
    return TextFormat(ATS_STAT_TIP_PAIR, TEXT_PARAM_NUM1, total - value, TEXT_PARAM_NUM1 + 1, total);
}

int32_t GmCharStatProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmCharStat>::Proc(hdr, msg, result);
}

// Fills the buffer and returns a pointer into it, valid until the buffer changes. With no sections
// it gives name and description, even without a record; with sections but no record, the name
// alone. Otherwise the requested sections follow in fixed order: levels, decrease, increase.
const wchar* GmTipCharAttribRender(TArray<wchar>* buffer, uint32_t agent, uint32_t attribute, uint32_t sections) {
    if (attribute >= CHAR_ATTRIBS) ASSERT_TEXT("m_attrib < (unsigned)CHAR_ATTRIBS");
    buffer->Clear();
    if (buffer->Alloc() < 256) buffer->SetAlloc(256);
    const AttribCalls& calls = AttribCallsGet();
    const wchar* name = TextGet(calls.nameText(attribute));
    // Copied: the scratch name would not outlive the next formatted part.
    TArray<wchar> nameCopy;
    TextAppendCoded(&nameCopy, name);
    // From here on name points into nameCopy, which must stay unchanged until the last append
    // below.
    name = nameCopy.Ptr();
    const ChCliAttribRecord* record = calls.record(agent, attribute);
    if (!sections || !record) {
        TextAppendCoded(buffer, name);
        if (sections) return buffer->Ptr();
        TextAppend(buffer, ATS_TIP_TEXT_BREAK);
        TextAppend(buffer, calls.descText(attribute));
        return buffer->Ptr();
    }
    const int32_t base = record->baseValue;
    if (sections & ATTRIB_TIP_LEVELS) {
        // The wording depends on whether the effective value differs from the base. Base 12 with
        // value 14 picks text 708 with 12 and 14; base 12 with value 12 picks 707.
        TextAppendFormat(buffer, record->value != base ? ATS_TIP_TEXT_LEVELS_CHANGED : ATS_TIP_TEXT_LEVELS, TEXT_PARAM_NUM1,
                         Shown(base), TEXT_PARAM_NUM1 + 1, Shown(record->value), TEXT_PARAM_SEGMENT1, name);
    }
    if (sections & ATTRIB_TIP_DECREASE) {
        TipBreak(buffer);
        // With rankCost 5 and base 4 the numbers are 5, 4 and 3. At base 0 the last one is clamped
        // to 0.
        TextAppendFormat(buffer, ATS_TIP_TEXT_DECREASE, TEXT_PARAM_NUM1, Shown(record->rankCost), TEXT_PARAM_NUM1 + 1,
                         Shown(base), TEXT_PARAM_NUM1 + 2, Shown(base - 1), TEXT_PARAM_SEGMENT1, name);
        // Added straight after the decrease text without a break, and only when the map kind is
        // not 0 and PvP mode is off.
        if (calls.mapKind() != ATS_MAP_OUTPOST && !calls.pvpMode()) TextAppend(buffer, ATS_TIP_TEXT_DECREASE_LOCKED);
    }
    if (sections & ATTRIB_TIP_INCREASE) {
        TipBreak(buffer);
        const int32_t cost = record->nextRankCost;
        TextAppendFormat(buffer, ATS_TIP_TEXT_INCREASE, TEXT_PARAM_NUM1, Shown(cost), TEXT_PARAM_NUM1 + 1, Shown(base),
                         TEXT_PARAM_NUM1 + 2, Shown(base + 1), TEXT_PARAM_SEGMENT1, name);
        const int32_t points = calls.points(agent);
        // A negative cost is shown as 0 above and never counts as a shortage. With cost 7 and 4
        // points the text reports 3 missing. The subtraction is done in 64 bits because negative
        // points could push it past the int32_t range.
        if (cost >= 0 && points < cost)
            TextAppendFormat(buffer, ATS_TIP_TEXT_INCREASE_SHORT, TEXT_PARAM_NUM1, (uint32_t)((int64_t)cost - points),
                             TEXT_PARAM_SEGMENT1, name);
    }
    // Reached with an empty buffer when, for instance, sections holds none of the three known
    // bits; the name keeps the tooltip from being blank.
    if (!buffer->Count()) TextAppendCoded(buffer, name);
    return buffer->Ptr();
}

void GmTipCharAttribSet(uint32_t frameId, const GmTipCharAttribCreate& create) {
    // Only the attribute is checked when the tooltip is attached. The agent's record is looked up
    // at each render, so it may still be absent at this point.
    if (create.attribute >= CHAR_ATTRIBS) ASSERT_TEXT("m_attrib < (unsigned)CHAR_ATTRIBS");
    // Why the sections travel in the record and not as the tooltip's style: the tip frame reads style bits
    // 0x1000 and 0x2000 as its narrow and wide widths.
    const GmTipCharAttribParam tip = {{CharAttribTipFactory}, create};
    FrameSetTooltip(frameId, 0, UiTipSourceProc, (uintptr_t)&tip, sizeof tip);
}
