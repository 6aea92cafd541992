// AtnTournamentList.cpp: the tournament page's list (entries by start time, then id; a mark on those holding
// the player's instance), its entries and the detail panel the list and the parties view show.
#include "Vq/Ui/Game/AutoTourn/AtnFrame.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstTime.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/AutoTourn/AtnLocal.h"
#include "Vq/Ui/Game/AutoTourn/AtnTournament.h"
#include "Vq/Ui/Game/Controls/GmCtlSelection.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Style words for the child frames; the two 0x300 values on the next line are separate names so
// that the detail frame and the texts within it can change apart.
constexpr uint32_t ATN_LIST_STYLE_VIEW = 0x20000, ATN_STYLE_LIST_PAGE = 0x18000, ATN_STYLE_ENTRY_TEXT = 0x20300;
constexpr uint32_t ATN_LIST_STYLE_DETAIL = 0x300, ATN_STYLE_DETAIL_TEXT = 0x300;
// ATN_TEXT_ENTRY serves twice, for an entry's line in the list and for the detail panel's title,
// so both read the same for one tournament.
constexpr uint32_t ATN_TEXT_ENTRY = 61756, ATN_TEXT_MARK = 65453, ATN_TEXT_PRIZE = 63452, ATN_TEXT_TICKET = 69946;
constexpr uint32_t ATN_TEXT_SCHEDULE_WRAP = 62465, ATN_TEXT_NO_DESCRIPTION = 100298;
constexpr uint32_t ATN_COLOUR_NAME = 0xFFF0F0F0, ATN_COLOUR_SELECTED = 0xFFFFEAB8;
constexpr uint32_t ATN_ENTRY_NAME_TEXT_FLAGS = 64;
constexpr int32_t ATN_MARK_TEXT_STYLE = 2, ATN_DETAIL_TITLE_TEXT_STYLE = 8;
// An entry is 32 high; the inset of 2 above and below leaves 28 for its name and mark.
constexpr float ATN_ENTRY_HEIGHT = 32, ATN_ENTRY_INSET_X = 4, ATN_ENTRY_INSET_Y = 2, ATN_MARK_GAP = 2;
constexpr float ATN_DETAIL_INSET = 2;
// Messages from AtnList to its entries: the first carries a pointer to the AtnTournament record,
// the second a plain yes or no.
constexpr unsigned ATN_ENTRY_MSG_RECORD = 104, ATN_ENTRY_MSG_MARK = 105;
constexpr unsigned ATN_ENTRY_NOTIFY_ACTIVATE = 10;
constexpr unsigned ATN_CLOCK_STYLE = CONST_TIME_CLOCK_AM_PM;

// Record times are plain seconds, while the ConstTime formatters take a file time, so AtnDate and
// AtnClock both convert first.
const wchar* AtnDate(uint32_t seconds) {
    return ConstTimeFormatDate(TimeSecondsToFileTime(seconds));
}
const wchar* AtnClock(uint32_t seconds) {
    return ConstTimeFormatClock(TimeSecondsToFileTime(seconds), ATN_CLOCK_STYLE);
}

// A later start, or the same start and a greater id, sorts after.
uint32_t AtnEntryAfter(uint32_t itemA, uint32_t itemB) {
    const AtnCalls& calls = AtnCallsGet();
    // The comparison gets item frame ids. AtnList::Refresh adds each item with its tournament id
    // as the child code, so the code leads back to the record.
    const AtnTournament* a = calls.tournament(FrameGetChildCode(itemA));
    const AtnTournament* b = calls.tournament(FrameGetChildCode(itemB));
    // With either record missing the answer is 0 in both directions, so neither item counts as the
    // later one.
    if (!a || !b) return 0;
    // Ids 7 and 5 that both start at 1000 fall through to the id: 7 > 5 gives 1 and 7 sorts after
    // 5. Ids are compared so that equal starts still have one fixed order.
    return a->startTime != b->startTime ? a->startTime > b->startTime : a->id > b->id;
}

// ---- Entry

class AtnEntry : public UiCtlHandler {
public:
    // Creates the highlight and the name. The mark is left out here: ATN_ENTRY_MSG_MARK creates
    // and destroys it as needed, so every other method must cope with its absence.
    void OnCreate(uintptr_t) override {
        if (const uint32_t highlight = FrameCreate(frameId, 0x300, ATN_ENTRY_CHILD_HIGHLIGHT, GmCtlSelectionProc, 0, nullptr))
            FrameSetDepthLayer(highlight, -1);
        if (const uint32_t name = FrameCreate(frameId, ATN_STYLE_ENTRY_TEXT, ATN_ENTRY_CHILD_NAME, CtlTextProc, 0, nullptr)) {
            CtlTextSetTextFlags(name, ATN_ENTRY_NAME_TEXT_FLAGS);
            CtlTextSetColor(name, ATN_COLOUR_NAME);
        }
    }
    // Reacts to button 0 alone. Bit 0 of the flags turns the press into an activation instead of a
    // selection; AtnList::OnNotify passes an activation on as ATN_NOTIFY_BACK.
    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)record;
        if (!mouse || mouse->button != 0) return;
        FrameNotify(frameId, (mouse->flags & 1) ? ATN_ENTRY_NOTIFY_ACTIVATE : CTL_FRAMELIST_ITEM_NOTIFY_SELECT, 0, 0);
    }
    // The toolkit's hover word is 1 entering and 0 leaving.
    void OnMouseHover(uintptr_t hover) override {
        if (const uint32_t highlight = FrameGetChild(frameId, ATN_ENTRY_CHILD_HIGHLIGHT))
            FrameSendMsg(highlight, GM_CTL_SELECTION_MSG_HIGHLIGHT, hover ? 1 : 0, nullptr);
    }
    // Places the mark from the right edge and gives the name what is left. At width 200 with a
    // mark 20 wide, right goes 196, 176, 174 and the name is 170 wide; without a mark it is 192
    // wide.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        if (const uint32_t highlight = FrameGetChild(frameId, ATN_ENTRY_CHILD_HIGHLIGHT))
            FrameSetRect(highlight, {0, 0}, {layout.width, layout.height});
        // Clamped because a layout lower than the two insets would otherwise give a negative
        // height.
        const float h = std::max(0.0f, layout.height - 2 * ATN_ENTRY_INSET_Y);
        float right = layout.width - ATN_ENTRY_INSET_X;
        if (const uint32_t mark = FrameGetChild(frameId, ATN_ENTRY_CHILD_MARK)) {
            const float w = AtnFrameMeasure(mark, 0).x;
            right -= w;
            FrameSetRect(mark, {right, ATN_ENTRY_INSET_Y}, {w, h});
            right -= ATN_MARK_GAP;
        }
        if (const uint32_t name = FrameGetChild(frameId, ATN_ENTRY_CHILD_NAME))
            FrameSetRect(name, {ATN_ENTRY_INSET_X, ATN_ENTRY_INSET_Y}, {std::max(0.0f, right - ATN_ENTRY_INSET_X), h});
    }
    // The height is fixed and the offered width is taken as it is, so neither a long name nor a
    // mark changes the size of the row.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (measure.result) *measure.result = {measure.width, ATN_ENTRY_HEIGHT};
    }
    // True means the message was handled, with 0 as the answer; messages not listed here return
    // false.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case CTL_FRAMELIST_ITEM_MSG_DESELECTED:
        case CTL_FRAMELIST_ITEM_MSG_SELECTED: {
            // Both messages run the same two steps, so name colour and highlight cannot disagree
            // about the selection.
            const bool selected = hdr->msgId == CTL_FRAMELIST_ITEM_MSG_SELECTED;
            if (const uint32_t name = FrameGetChild(frameId, ATN_ENTRY_CHILD_NAME))
                CtlTextSetColor(name, selected ? ATN_COLOUR_SELECTED : ATN_COLOUR_NAME);
            if (const uint32_t highlight = FrameGetChild(frameId, ATN_ENTRY_CHILD_HIGHLIGHT))
                FrameSendMsg(highlight, GM_CTL_SELECTION_MSG_SELECT, selected ? 1 : 0, nullptr);
            return true;
        }
        // The record pointer is read during the message and not stored. A null one, possible when
        // the table no longer has the id, leaves the old text in place.
        case ATN_ENTRY_MSG_RECORD: {
            const AtnTournament* t = (const AtnTournament*)msg;
            const uint32_t name = FrameGetChild(frameId, ATN_ENTRY_CHILD_NAME);
            if (t && name)
                CtlTextSetText(name, TextFormat(ATN_TEXT_ENTRY, TEXT_PARAM_SEGMENT1, TextGet(t->nameText),
                                                TEXT_PARAM_SEGMENT1 + 1, AtnDate(t->startTime)));
            return true;
        }
        case ATN_ENTRY_MSG_MARK: {
            const uint32_t mark = FrameGetChild(frameId, ATN_ENTRY_CHILD_MARK);
            // Create when wanted and absent, destroy when unwanted and present. A repeated message
            // with the same value therefore neither adds a second mark nor destroys a missing one.
            if (msg && !mark) {
                if (const uint32_t made = FrameCreate(frameId, ATN_STYLE_ENTRY_TEXT, ATN_ENTRY_CHILD_MARK, CtlTextProc, 0, nullptr)) {
                    FrameSetTextStyle(made, ATN_MARK_TEXT_STYLE);
                    CtlTextSetText(made, TextGet(ATN_TEXT_MARK));
                }
            } else if (!msg && mark) {
                FrameDestroy(mark);
            }
            // The name's width depends on the mark, so it has to be placed again.
            FrameInvalidateLayout(frameId);
            return true;
        }
        default: return false;
        }
    }
};

// ---- Detail panel

class AtnDetail : public UiCtlHandler {
public:
    // Five parts are multi-line texts, whose height follows from the width; the title is a
    // single-line text with its own text style. Their order on screen comes from Order(), not from
    // the order of creation.
    void OnCreate(uintptr_t) override {
        for (uint32_t code : {ATN_DETAIL_CHILD_DESCRIPTION, ATN_DETAIL_CHILD_PRIZE, ATN_DETAIL_CHILD_TICKET,
                              ATN_DETAIL_CHILD_NUMBERS, ATN_DETAIL_CHILD_SCHEDULE})
            FrameCreate(frameId, ATN_STYLE_DETAIL_TEXT, code, CtlTextMlProc, 0, nullptr);
        if (const uint32_t title = FrameCreate(frameId, ATN_STYLE_DETAIL_TEXT, ATN_DETAIL_CHILD_TITLE, CtlTextProc, 0, nullptr))
            FrameSetTextStyle(title, ATN_DETAIL_TITLE_TEXT_STYLE);
    }
    // ATN_MSG_DETAIL_SET stores the id and changes nothing on screen. An ATN_MSG_REFRESH has to
    // follow before the new tournament's texts appear.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId == ATN_MSG_DETAIL_SET) {
            m_tournament = (uint32_t)msg;
            return true;
        }
        if (hdr->msgId != ATN_MSG_REFRESH) return false;
        Refresh();
        return true;
    }
    // Works downwards from the top edge, y growing upwards. In a panel 100 high a title measuring
    // 16 takes 20 with its insets: top becomes 80 and the title stands at 82 to 98.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        float top = layout.height;
        for (uint32_t code : Order()) {
            if (code == GAP) {
                // The gap is taken even when the description above it is hidden; OnMeasure counts
                // it the same way.
                top -= std::ceil(FrameGetTextHeight(frameId));
                continue;
            }
            const uint32_t child = FrameGetChild(frameId, code);
            if (!child || !FrameIsShown(child)) continue;
            const float h = AtnFrameMeasure(child, layout.width).y + 2 * ATN_DETAIL_INSET;
            top -= h;
            FrameSetRect(child, {0, top + ATN_DETAIL_INSET}, {std::max(0.0f, layout.width), h - 2 * ATN_DETAIL_INSET});
        }
    }
    // Adds up the same rows, insets and gap as OnLayout. The two must stay in step: a part counted
    // in one alone would leave a blank strip or push the last rows below 0.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        float height = 0;
        for (uint32_t code : Order()) {
            if (code == GAP) {
                height += std::ceil(FrameGetTextHeight(frameId));
                continue;
            }
            const uint32_t child = FrameGetChild(frameId, code);
            if (child && FrameIsShown(child)) height += AtnFrameMeasure(child, measure.width).y + 2 * ATN_DETAIL_INSET;
        }
        *measure.result = {measure.width, height};
    }

private:
    // A marker and not a child code, so the loops over Order() must test for it before they look
    // up a child.
    static constexpr uint32_t GAP = 0xFFFFFFFF;
    // Top to bottom; GAP is a text line's gap.
    static const std::array<uint32_t, 7>& Order() {
        static const std::array<uint32_t, 7> s_order = {ATN_DETAIL_CHILD_TITLE, ATN_DETAIL_CHILD_DESCRIPTION, GAP,
                                                        ATN_DETAIL_CHILD_SCHEDULE, ATN_DETAIL_CHILD_NUMBERS,
                                                        ATN_DETAIL_CHILD_PRIZE, ATN_DETAIL_CHILD_TICKET};
        return s_order;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // A null text leaves the old text in the child, so callers pass null together with shown =
    // false.
    void SetMl(uint32_t code, const wchar* text, bool shown = true) {
        const uint32_t child = Child(code);
        if (!child) return;
        if (text) CtlTextMlSetText(child, text);
        FrameShow(child, shown ? 1 : 0);
    }

    // Refills every part from the current record. With no tournament set, or one that has left the
    // table, it returns early and the panel keeps its last texts.
    void Refresh() {
        if (!m_tournament) return;
        const AtnTournament* t = AtnCallsGet().tournament(m_tournament);
        if (!t) return;
        // A prize of 0 hides the line altogether, and OnLayout then gives it no room.
        SetMl(ATN_DETAIL_CHILD_PRIZE, t->prize ? TextFormat(ATN_TEXT_PRIZE, TEXT_PARAM_NUM1, t->prize) : nullptr, t->prize != 0);
        SetMl(ATN_DETAIL_CHILD_TICKET, TextFormat(ATN_TEXT_TICKET, TEXT_PARAM_NUM1, t->ticketCount, TEXT_PARAM_SEGMENT1,
                                                  TicketName(*t)));
        // ATN_TEXT_NO_DESCRIPTION in the record stands for having no description; that row is
        // hidden rather than shown with this text.
        const bool described = t->descriptionText != ATN_TEXT_NO_DESCRIPTION;
        SetMl(ATN_DETAIL_CHILD_DESCRIPTION, described ? Description(*t) : nullptr, described);
        if (const uint32_t title = Child(ATN_DETAIL_CHILD_TITLE))
            CtlTextSetText(title, TextFormat(ATN_TEXT_ENTRY, TEXT_PARAM_SEGMENT1, TextGet(t->nameText),
                                             TEXT_PARAM_SEGMENT1 + 1, AtnDate(t->startTime)));
        SetMl(ATN_DETAIL_CHILD_NUMBERS, TextFormat(AtnGetDetailText(t->type), TEXT_PARAM_NUM1, t->detail1,
                                                   TEXT_PARAM_NUM1 + 1, t->detail2));
        const wchar* schedule = Schedule(*t);
        SetMl(ATN_DETAIL_CHILD_SCHEDULE, schedule ? TextFormat(ATN_TEXT_SCHEDULE_WRAP, TEXT_PARAM_SEGMENT1, schedule) : nullptr,
              schedule != nullptr);
        // New texts wrap to new heights and rows may have appeared or gone, so the parts must be
        // placed again.
        FrameInvalidateLayout(frameId);
    }

    // The type is tested before the lookup. With 32 rows, type 31 is the last one looked up; type
    // 32 is logged and gets the fallback text, so the ticket line is still formatted.
    static const wchar* TicketName(const AtnTournament& t) {
        // Why checked: the ticket type is the server's byte and the table of names has 32 rows.
        if (t.ticketType >= TOURNAMENT_TICKETS) {
            LogMsg(LOG_ERROR, "AtnTournamentDetail: tournament %u names ticket type %u of %u; no name shown", t.id,
                   t.ticketType, TOURNAMENT_TICKETS);
            return TextGet(ATN_TEXT_NO_DESCRIPTION);
        }
        return TextGet(ConstTournamentGetTicketName(t.ticketType));
    }
    static const wchar* Description(const AtnTournament& t) {
        const AtnDescription d = AtnGetDescription(t);
        // The nested ids count only when the second id is 88057, whose text has three places of
        // its own; that text is built first and then goes into the description as one segment.
        const wchar* second = d.second == 88057 ? TextFormat(d.second, TEXT_PARAM_SEGMENT1, TextGet(d.nested[0]),
                                                             TEXT_PARAM_SEGMENT1 + 1, TextGet(d.nested[1]),
                                                             TEXT_PARAM_SEGMENT1 + 2, TextGet(d.nested[2]))
                                                : TextGet(d.second);
        return TextFormat(t.descriptionText, TEXT_PARAM_SEGMENT1, TextGet(d.first), TEXT_PARAM_SEGMENT1 + 1, second,
                          TEXT_PARAM_SEGMENT1 + 2, TextGet(d.third));
    }
    // The schedule line by period; null for a period above 5.
    static const wchar* Schedule(const AtnTournament& t) {
        // For a period above 5 this id is 0, but the default case returns null before it is used.
        const uint32_t text = AtnGetScheduleText(t.period);
        // Built ahead of the switch for every period, though just 2, 3 and 4 put it into their
        // line.
        const wchar* period = TextFormat(AtnGetPeriodText(t.periodKind), TEXT_PARAM_NUM1, t.n1, TEXT_PARAM_NUM1 + 1, t.n2);
        switch (t.period) {
        case 0:
            // Period 0 shows the start's clock and date and then the clock of the second time;
            // period 1 goes by the third time instead.
            return TextFormat(text, TEXT_PARAM_SEGMENT1, AtnClock(t.startTime), TEXT_PARAM_SEGMENT1 + 1,
                              AtnDate(t.startTime), TEXT_PARAM_SEGMENT1 + 2, AtnClock(t.secondTime));
        case 1:
            return TextFormat(text, TEXT_PARAM_SEGMENT1, AtnClock(t.thirdTime), TEXT_PARAM_SEGMENT1 + 1, AtnDate(t.thirdTime));
        case 2:
        case 3:
        case 4: return TextFormat(text, TEXT_PARAM_SEGMENT1, period);
        case 5: return TextGet(text);
        default: return nullptr;
        }
    }

    // 0 until the first ATN_MSG_DETAIL_SET, and Refresh does nothing while it is 0.
    uint32_t m_tournament = 0;
};

// ---- List

class AtnList : public UiCtlHandler {
public:
    // The sort handler is set here, while the list is still empty, so every item added later is
    // placed by AtnEntryAfter.
    void OnCreate(uintptr_t) override {
        const CtlViewPageDesc page = {ATN_STYLE_LIST_PAGE, CtlFrameListSelProc, 0};
        if (FrameCreate(frameId, ATN_LIST_STYLE_VIEW, ATN_LIST_CHILD_VIEW, UiCtlViewSkinProc, (uintptr_t)&page, nullptr))
            if (const uint32_t list = List()) CtlFrameListSetSortHandler(list, AtnEntryAfter);
        FrameCreate(frameId, ATN_LIST_STYLE_DETAIL, ATN_LIST_CHILD_DETAIL, AtnTournamentDetailProc, 0, nullptr);
    }
    // Marks come by their own message: Refresh does not send them, so an entry it adds has none
    // until the next ATN_MSG_MARK_OWN.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId == ATN_MSG_REFRESH) {
            Refresh();
            return true;
        }
        if (hdr->msgId != ATN_MSG_MARK_OWN) return false;
        const uint32_t list = List();
        if (!list) return true;
        // Every entry gets its yes or no, not just the owning one, so that a mark also goes away
        // when the player's instance is gone. Ids without an item are passed over.
        for (uint32_t id : m_rules.GetIds())
            if (const uint32_t entry = CtlFrameListGetItemFrameId(list, id))
                FrameSendMsg(entry, ATN_ENTRY_MSG_MARK, AtnCallsGet().ownInstance(id) != 0, nullptr);
        return true;
    }
    // Turns the list control's notifications into a change of m_rules and then into Selected(). An
    // activation returns before that and leaves the selection as it is.
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.childCode != ATN_LIST_CHILD_VIEW) return;
        switch (n.notifyId) {
        case CTL_FRAMELIST_NOTIFY_ITEM: {
            const FrameNotifyRecord* item = (const FrameNotifyRecord*)n.wparam;
            if (item && item->notifyId == ATN_ENTRY_NOTIFY_ACTIVATE) FrameNotify(frameId, ATN_NOTIFY_BACK, 0, 0);
            return;
        }
        case CTL_FRAMELIST_NOTIFY_DESELECTED: m_rules.Select(0); break;
        case CTL_FRAMELIST_NOTIFY_SELECTED: m_rules.Select((uint32_t)n.wparam); break;
        default: return;
        }
        Selected();
    }
    // The detail panel goes on top if it needs at most half the height, else it is hidden. At
    // height 400 a panel of 150 stands at 250 and the view gets 250; a panel of 220 is hidden and
    // the view gets all 400.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float width = std::max(0.0f, layout.width), height = std::max(0.0f, layout.height);
        float top = height;
        if (const uint32_t detail = FrameGetChild(frameId, ATN_LIST_CHILD_DETAIL)) {
            const float h = AtnFrameMeasure(detail, width).y;
            const bool fits = h <= height / 2;
            FrameShow(detail, fits ? 1 : 0);
            if (fits) {
                FrameSetRect(detail, {0, top - h}, {width, h});
                top -= h;
            }
        }
        if (const uint32_t view = FrameGetChild(frameId, ATN_LIST_CHILD_VIEW)) FrameSetRect(view, {0, 0}, {width, top});
    }

    const CAtnTournamentList& Rules() const { return m_rules; }

private:
    // 0 when the view was not created; callers check for that before using the list.
    uint32_t List() const {
        const uint32_t view = FrameGetChild(frameId, ATN_LIST_CHILD_VIEW);
        return view ? CtlViewGetPage(view) : 0;
    }
    void Detail(unsigned msgId, uintptr_t value) {
        if (const uint32_t detail = FrameGetChild(frameId, ATN_LIST_CHILD_DETAIL)) FrameSendMsg(detail, msgId, value, nullptr);
    }

    // Brings the list control in line with m_rules: drop vanished items, add or re-sort the rest,
    // resend the records, then settle the selection.
    void Refresh() {
        const uint32_t list = List();
        if (!list) return;
        // Both values are taken before m_rules.Refresh(), which may change the selection and the
        // ids; afterwards the old state could not be told.
        const uint32_t before = m_rules.GetSelection();
        const bool wasEmpty = m_rules.GetIds().empty();
        m_rules.Refresh();
        const std::vector<uint32_t>& ids = m_rules.GetIds();
        // Why gathered first: removing items while walking the list would skip their neighbours.
        std::vector<uint32_t> gone;
        uint32_t item = 0, code = 0;
        for (CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_FIRST, 0, &item, &code); item;
             CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_NEXT, code, &item, &code))
            if (std::find(ids.begin(), ids.end(), code) == ids.end()) gone.push_back(code);
        for (uint32_t id : gone) CtlFrameListRemoveItem(list, id);
        const AtnCalls& calls = AtnCallsGet();
        for (uint32_t id : ids) {
            uint32_t entry = CtlFrameListGetItemFrameId(list, id);
            if (!entry) entry = CtlFrameListAddItem(list, 0, id, AtnTournamentEntryProc, id);
            else CtlFrameListResortItem(list, id);
            if (entry) FrameSendMsg(entry, ATN_ENTRY_MSG_RECORD, (uintptr_t)calls.tournament(id), nullptr);
        }
        if (wasEmpty && !ids.empty()) {
            // m_rules has by now chosen its first entry itself; this makes the list control show
            // the same one.
            CtlFrameListSelectItem(list, ids.front());
        } else if (before && !m_rules.GetSelection()) {
            // The selected tournament has vanished. The control is cleared only if it still has a
            // selection of its own.
            uint32_t shown = 0;
            if (CtlFrameListGetSelection(list, &shown)) CtlFrameListClearSelection(list);
        }
        // Sent even when the selection stayed the same, since the record behind the panel may have
        // changed.
        Detail(ATN_MSG_REFRESH, 0);
    }

    // With nothing selected the panel is left alone and goes on showing its last tournament. The
    // parent is told in both cases, with the id or 0 in ATN_NOTIFY_CLOSE.
    void Selected() {
        const uint32_t selection = m_rules.GetSelection();
        if (selection) {
            Detail(ATN_MSG_DETAIL_SET, selection);
            Detail(ATN_MSG_REFRESH, 0);
            FrameInvalidateLayout(frameId);
        }
        FrameNotify(frameId, ATN_NOTIFY_CLOSE, selection, 0);
    }

    // Holds the ids and the selection; the frames are only brought in line with it.
    CAtnTournamentList m_rules;
};

} // namespace

int32_t AtnTournamentListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<AtnList>::Proc(hdr, msg, result);
}

// AtnList::Refresh passes this as the item proc for each tournament it adds.
int32_t AtnTournamentEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<AtnEntry>::Proc(hdr, msg, result);
}

// Also used by AtnView in the parties view, so a change to AtnDetail shows in both places.
int32_t AtnTournamentDetailProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<AtnDetail>::Proc(hdr, msg, result);
}
