// AttribList.cpp: the attribute list: one row per attribute of an agent with its name, its level and the
// buttons that spend and refund attribute points. A click asks the character module, which shows the
// change at once and tells the server; every row follows the module's broadcasts for its agent.
#include "Vq/Ui/Game/Attributes/Attrib.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliAttrib.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/Attributes/AttribLocal.h"
#include "Vq/Ui/UiCtlHandler.h"

namespace {

constexpr uint32_t ATL_LIST_VIEW_STYLE = 0x20280;
constexpr uint32_t ATL_STYLE_NO_BORDER = 0x1000; // the list's own style: a view without the frame border
constexpr uint32_t ATL_ITEM_NAME_STYLE = 0xa0000, ATL_ITEM_NAME_COLOUR = 0xFFFFEAB8, ATL_ITEM_TEXT_FLAGS = 64;
constexpr uint32_t ATL_ITEM_NAME_MOUSE = 0x10;
constexpr uint32_t ATL_BTN_STYLE = 0x40080;
constexpr uint32_t ATL_LEVEL_TEXT_STYLE = 0xa4000;
constexpr uint32_t ATL_TEXT_NUMBER = 4;
constexpr uint32_t ATL_MAP_OUTPOST = 0;
// Missions with this flag lock raises outside their outposts.
constexpr uint32_t ATL_MISSION_FLAG_LOCK_RAISES = 0x40000;
// The kind travels in AttribBtnsCreate and is also stored as the button's user data. Refresh and
// OnNotify branch on it, so one class serves both the refund and the raise button.
constexpr uint32_t ATL_KIND_DECREASE = 0, ATL_KIND_INCREASE = 1;
constexpr MathRect ATL_LEVEL_INSETS = {0, 1, 0, 1};
// Tooltip placements: the anchor and alignment points, and the offsets that put the tooltips of a row's
// level and buttons at one place beside the row.
constexpr uint32_t ATL_TIP_ANCHOR = 10, ATL_TIP_ALIGN_NAME = 3, ATL_TIP_ALIGN_ROW = 5;
// The offsets are 33 units apart (-13, -46, -79), one step per piece of the row, so they only meet
// at one spot while decrease button, increase button and level keep that spacing in the row's
// form.
constexpr float ATL_TIP_OFFSET_DECREASE = -13, ATL_TIP_OFFSET_INCREASE = -46, ATL_TIP_OFFSET_LEVEL = -79;

// AttribLevelGetValueTable hands out a pointer to this table, which stays valid because the table
// is static.
constexpr AttribValuePair s_levelValues[] = {{1, 0}, {0, 1}};

// Reads the first 32-bit word of a broadcast's payload as the agent, so it fits only payloads that
// begin with the agent id. A null payload matches no agent.
bool NamesAgent(uintptr_t msg, uint32_t agent) {
    return msg && *(const uint32_t*)msg == agent;
}

// ---- The list

class AttribList : public UiCtlHandler {
public:
    // Builds a scrolling view whose page is a frame list. The rows are items of that inner list,
    // not children of this frame, and none exist until ATTRIB_LIST_MSG_SET_AGENT supplies an
    // agent.
    void OnCreate(uintptr_t) override {
        const CtlViewPageDesc page = {0, CtlFrameListProc, 0};
        const uint32_t view =
            FrameCreate(frameId, ATL_LIST_VIEW_STYLE, ATTRIB_LIST_CHILD_VIEW, CtlViewProc, (uintptr_t)&page, nullptr);
        // The border is added to the view, not to this frame, and is left out when the creator set
        // the no-border style.
        if (view && !FrameTestStyles(frameId, ATL_STYLE_NO_BORDER)) FrameAddClass(view, UiFrameBorderProc, 0);
        // Broadcasts are not addressed to one list: each handler below first compares the
        // payload's agent with m_agent.
        FrameSubscribeMsg(frameId, ATTRIB_UI_MSG_REMOVED);
        FrameSubscribeMsg(frameId, ATTRIB_UI_MSG_RECORD);
        FrameSubscribeMsg(frameId, ATTRIB_UI_MSG_REBUILD);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        if (const uint32_t view = FrameGetChild(frameId, ATTRIB_LIST_CHILD_VIEW))
            FrameMarginsPlace(view, FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y, &margins, nullptr);
    }
    // The size is that of the inner view. The result is zeroed first, so a list without its view
    // measures 0 by 0 instead of leaving the caller's value in place.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        *measure.result = {0, 0};
        if (const uint32_t view = FrameGetChild(frameId, ATTRIB_LIST_CHILD_VIEW))
            FrameMeasure(measure.result, view, {measure.width, measure.height});
    }
    // Returns true for each message it knows, even when the payload names another agent and
    // nothing is done; other ids return false.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        // Here msg is the agent id itself, not a pointer. Setting the same agent again keeps the
        // rows, and agent 0 empties the list.
        case ATTRIB_LIST_MSG_SET_AGENT:
            if ((uint32_t)msg != m_agent) {
                // Must be stored before Rebuild, which enumerates the records of m_agent.
                m_agent = (uint32_t)msg;
                Rebuild();
            }
            return true;
        // Only adds a missing row. A row that already exists is left alone, because its buttons
        // and level subscribe to the same broadcast and refresh themselves.
        case ATTRIB_UI_MSG_RECORD:
            if (NamesAgent(msg, m_agent)) {
                const CharUiAttribRecord& record = *(const CharUiAttribRecord*)msg;
                const uint32_t rows = Rows();
                // The cast to unsigned lets one comparison reject negative ids too: -1 becomes
                // 4294967295, which is not below CHAR_ATTRIBS.
                if (rows && (uint32_t)record.record.attribId < CHAR_ATTRIBS &&
                    !CtlFrameListGetItemFrameId(rows, (uint32_t)record.record.attribId))
                    AddRow((uint32_t)record.record.attribId);
            }
            return true;
        case ATTRIB_UI_MSG_REMOVED:
            if (NamesAgent(msg, m_agent)) {
                const CharUiAttribId& removed = *(const CharUiAttribId*)msg;
                const uint32_t rows = Rows();
                // A removal for an attribute without a row is ignored, so a repeated broadcast
                // does no harm.
                if (rows && CtlFrameListGetItemFrameId(rows, removed.attribute))
                    CtlFrameListRemoveItem(rows, removed.attribute);
            }
            return true;
        case ATTRIB_UI_MSG_REBUILD:
            if (NamesAgent(msg, m_agent)) Rebuild();
            return true;
        default:
            return false;
        }
    }

private:
    uint32_t Rows() const { return AttribListGetRows(frameId); }
    // The attribute serves as the item's code, which is how later lookups and removals find the
    // row. Nothing is checked here: the callers make sure that the list exists, the attribute is
    // in range and it has no row yet.
    void AddRow(uint32_t attribute) {
        const AttribItemCreate create = {m_agent, attribute};
        CtlFrameListAddItem(Rows(), 0, attribute, AttribListItemProc, (uintptr_t)&create);
    }
    // Clears before it looks at the agent, so that switching to agent 0 leaves an empty list
    // rather than the previous agent's rows.
    void Rebuild() {
        const uint32_t rows = Rows();
        if (!rows) return;
        CtlFrameListClear(rows);
        if (!m_agent) return;
        const AttribCalls& calls = AttribCallsGet();
        // The enumeration starts at 0 and the call advances the iterator until it returns null. A
        // record whose attribute already has a row is skipped, so each item code stays unique.
        unsigned iterator = 0;
        while (const ChCliAttribRecord* record = calls.enumerate(m_agent, &iterator)) {
            // Why the check: a row's attribute indexes the constant tables; the module keeps its own in
            // range, a stray one is left out rather than trusted.
            if ((uint32_t)record->attribId >= CHAR_ATTRIBS || CtlFrameListGetItemFrameId(rows, record->attribId))
                continue;
            AddRow((uint32_t)record->attribId);
        }
    }

    // 0 means that no agent has been set.
    uint32_t m_agent = 0;
};

// ---- A row

class AttribListItem : public UiCtlHandler {
public:
    // The message record points to a word that holds the creation pointer, hence the double
    // indirection. The row keeps no state of its own: agent and attribute are handed to the
    // children, which do the updating.
    void OnCreate(uintptr_t record) override {
        const AttribItemCreate* create = (const AttribItemCreate*)*(const uintptr_t*)record;
        if (!create) ASSERT_TEXT("msg.createParam");
        // The attribute is passed on to nameText below, which requires an id under CHAR_ATTRIBS.
        if (create->attribute >= CHAR_ATTRIBS) ASSERT_TEXT("createParam.attrib < (unsigned)CHAR_ATTRIBS");
        // Both structures are locals of this method, so AttribBtns has to copy what it needs while
        // it is being created.
        const AttribBtnsCreate dec = {create->agent, create->attribute, ATL_KIND_DECREASE};
        const AttribBtnsCreate inc = {create->agent, create->attribute, ATL_KIND_INCREASE};
        FrameCreate(frameId, 0, ATTRIB_ITEM_CHILD_DEC, AttribBtnsProc, (uintptr_t)&dec, u"BtnDec");
        FrameCreate(frameId, 0, ATTRIB_ITEM_CHILD_INC, AttribBtnsProc, (uintptr_t)&inc, u"BtnInc");
        FrameCreate(frameId, 0, ATTRIB_ITEM_CHILD_LEVEL, AttribLevelProc, (uintptr_t)create, u"Level");
        // The name depends only on the attribute, so it is set once and no broadcast touches it.
        const uint32_t name = FrameCreate(frameId, ATL_ITEM_NAME_STYLE, ATTRIB_ITEM_CHILD_NAME, CtlTextProc,
                                          (uintptr_t)TextGet(AttribCallsGet().nameText(create->attribute)), u"Name");
        if (name) {
            CtlTextSetColor(name, ATL_ITEM_NAME_COLOUR);
            CtlTextSetTextFlags(name, ATL_ITEM_TEXT_FLAGS);
            FrameSetMouseMask(name, ATL_ITEM_NAME_MOUSE, 0);
            GmTipCharAttribSet(name, {create->agent, create->attribute, 0});
            FrameSetTooltipPlacement(name, ATL_TIP_ANCHOR, ATL_TIP_ALIGN_NAME, {0, 0});
        }
        // Applied last, when the children named BtnDec, BtnInc, Level and Name exist; the class
        // has no OnLayout of its own.
        FrameApplyForm(frameId, u"Attributes-ListItem");
    }
};

// ---- The buttons

class AttribBtns : public UiCtlHandler {
public:
    // One frame holds one button. The button is created first because Refresh looks it up to set
    // its caption and enabled state.
    void OnCreate(uintptr_t record) override {
        const AttribBtnsCreate* create = (const AttribBtnsCreate*)*(const uintptr_t*)record;
        if (!create) ASSERT_TEXT("msg.createParam");
        if (create->attribute >= CHAR_ATTRIBS) ASSERT_TEXT("createParam.attrib < (unsigned)CHAR_ATTRIBS");
        // Copied because the structure belongs to the creating row's stack frame, while Refresh
        // and OnNotify need agent and attribute for the life of the control.
        m_create = *create;
        const uint32_t button =
            FrameCreate(frameId, ATL_BTN_STYLE, ATTRIB_BTNS_CHILD_BUTTON, UiCtlBtnProc, 0, nullptr);
        if (button) {
            FrameSetUserData(button, m_create.kind);
            const bool increase = m_create.kind == ATL_KIND_INCREASE;
            GmTipCharAttribSet(button, {m_create.agent, m_create.attribute,
                                        increase ? ATTRIB_TIP_INCREASE : ATTRIB_TIP_DECREASE});
            FrameSetTooltipPlacement(button, ATL_TIP_ANCHOR, ATL_TIP_ALIGN_ROW,
                                     {increase ? ATL_TIP_OFFSET_INCREASE : ATL_TIP_OFFSET_DECREASE, 0});
        }
        Refresh();
        FrameSubscribeMsg(frameId, ATTRIB_UI_MSG_POINTS);
        FrameSubscribeMsg(frameId, ATTRIB_UI_MSG_RECORD);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        if (const uint32_t button = FrameGetChild(frameId, ATTRIB_BTNS_CHILD_BUTTON))
            FrameMarginsPlace(button, FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y, &margins, nullptr);
    }
    // A click only sends the request. Caption, visibility and enabled state change later, when the
    // module's points or record broadcast reaches AnswerMsg.
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode != ATTRIB_BTNS_CHILD_BUTTON || notify.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
        const AttribCalls& calls = AttribCallsGet();
        if (m_create.kind == ATL_KIND_INCREASE)
            calls.increase(m_create.agent, m_create.attribute);
        else
            calls.decrease(m_create.agent, m_create.attribute);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        // A change of the unspent points can enable or disable the raise button of any attribute,
        // so this case tests the agent alone, while a record broadcast must also match the
        // attribute.
        if (hdr->msgId == ATTRIB_UI_MSG_POINTS) {
            if (NamesAgent(msg, m_create.agent)) Refresh();
            return true;
        }
        if (hdr->msgId == ATTRIB_UI_MSG_RECORD) {
            if (NamesAgent(msg, m_create.agent) &&
                (uint32_t)((const CharUiAttribRecord*)msg)->record.attribId == m_create.attribute)
                Refresh();
            return true;
        }
        return false;
    }

private:
    // Derives everything from the module's current record. Example for a raise button with
    // nextRankCost 4: with 3 points it is shown, disabled and reads 4; with 4 points it is enabled
    // unless the mission locks raises.
    void Refresh() {
        const AttribCalls& calls = AttribCallsGet();
        const ChCliAttribRecord* record = calls.record(m_create.agent, m_create.attribute);
        const uint32_t button = FrameGetChild(frameId, ATTRIB_BTNS_CHILD_BUTTON);
        // These defaults stand when the agent has no record for the attribute: the control is
        // hidden and its button disabled.
        bool shown = false, enabled = false;
        int32_t caption = 0;
        if (record && m_create.kind == ATL_KIND_DECREASE) {
            // Nothing can be refunded at base value 0. Otherwise the button shows, but it is
            // enabled only in an outpost or in PvP mode.
            shown = record->baseValue != 0;
            enabled = calls.mapKind() == ATL_MAP_OUTPOST || calls.pvpMode();
            caption = record->rankCost;
        } else if (record) {
            // A next cost of -1 means there is no further level to buy, which hides the raise
            // button.
            shown = record->nextRankCost != -1;
            // The mission flag alone does not lock: in an outpost raises stay possible even when
            // it is set.
            const bool locked = (calls.missionFlags() & ATL_MISSION_FLAG_LOCK_RAISES) && calls.mapKind() != ATL_MAP_OUTPOST;
            enabled = calls.points(m_create.agent) >= record->nextRankCost && !locked;
            caption = record->nextRankCost;
        }
        // Hides the whole control, not just the button, and does so even if the button could not
        // be created.
        FrameShow(frameId, shown);
        if (!button) return;
        FrameEnable(button, enabled);
        // The clamp keeps a cost of -1 from turning into 4294967295 in the unsigned text
        // parameter.
        CtlBtnSetText(button, TextFormat(ATL_TEXT_NUMBER, TEXT_PARAM_NUM1, (uint32_t)(caption < 0 ? 0 : caption)));
    }

    AttribBtnsCreate m_create = {};
};

// ---- The level number

class AttribLevel : public UiCtlHandler {
public:
    // Checks only for a null pointer; the creating row has already checked the attribute's range.
    // The values are copied because the structure lives only as long as the row's creation.
    void OnCreate(uintptr_t record) override {
        const AttribItemCreate* create = (const AttribItemCreate*)*(const uintptr_t*)record;
        if (!create) ASSERT_TEXT("msg.createParam");
        m_create = *create;
        const uint32_t text = FrameCreate(frameId, ATL_LEVEL_TEXT_STYLE, ATTRIB_LEVEL_CHILD_TEXT, CtlTextProc, 0, nullptr);
        if (text) CtlTextSetTextFlags(text, ATL_ITEM_TEXT_FLAGS);
        Refresh();
        GmTipCharAttribSet(frameId, {m_create.agent, m_create.attribute, ATTRIB_TIP_LEVELS});
        FrameSetTooltipPlacement(frameId, ATL_TIP_ANCHOR, ATL_TIP_ALIGN_ROW, {ATL_TIP_OFFSET_LEVEL, 0});
        FrameSubscribeMsg(frameId, ATTRIB_UI_MSG_RECORD);
    }
    void OnGetInsets(void* result) override {
        if (result) *(MathRect*)result = ATL_LEVEL_INSETS;
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        // The text keeps the full size of the frame but is moved by one unit vertically.
        if (const uint32_t text = FrameGetChild(frameId, ATTRIB_LEVEL_CHILD_TEXT))
            FrameSetRect(text, {0, -1}, {layout.width, layout.height});
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != ATTRIB_UI_MSG_RECORD) return false;
        if (NamesAgent(msg, m_create.agent) &&
            (uint32_t)((const CharUiAttribRecord*)msg)->record.attribId == m_create.attribute)
            Refresh();
        return true;
    }

private:
    // Shows the effective value and colours it against the base value. Base 12 with value 14 reads
    // 14 in the above colour, value 10 reads 10 in the below colour, and equal values take the
    // neutral one.
    void Refresh() {
        const uint32_t text = FrameGetChild(frameId, ATTRIB_LEVEL_CHILD_TEXT);
        if (!text) return;
        const ChCliAttribRecord* record = AttribCallsGet().record(m_create.agent, m_create.attribute);
        const int32_t base = record ? record->baseValue : 0;
        // A negative effective value is shown as 0. Without a record both numbers are 0, which
        // gives the equal colour.
        const int32_t shown = record && record->value > 0 ? record->value : 0;
        CtlTextSetText(text, TextFormat(ATL_TEXT_NUMBER, TEXT_PARAM_NUM1, (uint32_t)shown));
        CtlTextSetColor(text, shown < base   ? ATTRIB_LEVEL_COLOUR_BELOW
                              : shown > base ? ATTRIB_LEVEL_COLOUR_ABOVE
                                             : ATTRIB_LEVEL_COLOUR_EQUAL);
    }

    AttribItemCreate m_create = {};
};

} // namespace

// The procs stand outside the unnamed namespace so that other files can create these controls
// while the classes stay private to this one.
int32_t AttribListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<AttribList>::Proc(hdr, msg, result);
}

int32_t AttribListItemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<AttribListItem>::Proc(hdr, msg, result);
}

int32_t AttribBtnsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<AttribBtns>::Proc(hdr, msg, result);
}

int32_t AttribLevelProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<AttribLevel>::Proc(hdr, msg, result);
}

// Gives the inner frame list that holds the rows, or 0 when the view is missing; callers must test
// for 0 before they use it.
uint32_t AttribListGetRows(uint32_t listFrame) {
    const uint32_t view = FrameGetChild(listFrame, ATTRIB_LIST_CHILD_VIEW);
    return view ? CtlViewGetPage(view) : 0;
}

// With a non-zero flag the outputs are left untouched, so the caller has to initialise them.
void AttribLevelGetValueTable(uint32_t flag, const AttribValuePair** entries, unsigned* count) {
    if (flag) return;
    *entries = s_levelValues;
    *count = (unsigned)(sizeof s_levelValues / sizeof s_levelValues[0]);
}

// ---- The deck builder's attribute pane: a header with the points above the attribute list

namespace {

constexpr uint32_t ATP_LIST_STYLE = 0x1300, ATP_HEADER_STYLE = 0x300;
constexpr uint32_t ATP_TEXT_POINTS = 57737, ATP_TEXT_NONE = 3;

// Joins an AttribList with a header of unspent and total points. The pane passes its agent down to
// the list and refreshes only the header itself; the list follows its own broadcasts.
class AttribPane : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        FrameCreate(frameId, ATP_LIST_STYLE, ATTRIB_PANE_CHILD_LIST, AttribListProc, 0, nullptr);
        FrameCreate(frameId, ATP_HEADER_STYLE, ATTRIB_PANE_CHILD_HEADER, CtlTextProc, 0, nullptr);
        FrameSubscribeMsg(frameId, ATTRIB_UI_MSG_POINTS);
        FrameSubscribeMsg(frameId, ATTRIB_UI_MSG_TOTAL);
        // No agent is set yet at this point, so the header starts with the text for none.
        Refresh();
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        // The header must be placed first: it consumes its height from the margins, and the list
        // then fills what is left.
        if (const uint32_t header = FrameGetChild(frameId, ATTRIB_PANE_CHILD_HEADER))
            FrameMarginsPlace(header, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y, &margins,
                              nullptr);
        if (const uint32_t list = FrameGetChild(frameId, ATTRIB_PANE_CHILD_LIST))
            FrameMarginsPlace(list, FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y, &margins, nullptr);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        // The agent is forwarded even when it is unchanged, since the list ignores a repeat. The
        // header is refreshed in either case.
        case ATTRIB_PANE_MSG_SET_AGENT:
            m_agent = (uint32_t)msg;
            if (const uint32_t list = FrameGetChild(frameId, ATTRIB_PANE_CHILD_LIST))
                FrameSendMsg(list, ATTRIB_LIST_MSG_SET_AGENT, m_agent, nullptr);
            Refresh();
            return true;
        case ATTRIB_UI_MSG_POINTS:
        case ATTRIB_UI_MSG_TOTAL:
            if (NamesAgent(msg, m_agent)) Refresh();
            return true;
        default:
            return false;
        }
    }

private:
    void Refresh() {
        const uint32_t header = FrameGetChild(frameId, ATTRIB_PANE_CHILD_HEADER);
        if (!header) return;
        const AttribCalls& calls = AttribCallsGet();
        // Negative counts are shown as 0, because the text parameters are unsigned.
        const auto shown = [](int32_t value) { return value < 0 ? 0u : (uint32_t)value; };
        // Without an agent neither points nor total is asked for. Otherwise the first number is
        // the unspent points and the second the total.
        CtlTextSetText(header, m_agent ? TextFormat(ATP_TEXT_POINTS, TEXT_PARAM_NUM1, shown(calls.points(m_agent)),
                                                    TEXT_PARAM_NUM1 + 1, shown(calls.total(m_agent)))
                                       : TextGet(ATP_TEXT_NONE));
    }

    uint32_t m_agent = 0;
};

} // namespace

int32_t AttribPaneProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<AttribPane>::Proc(hdr, msg, result);
}
