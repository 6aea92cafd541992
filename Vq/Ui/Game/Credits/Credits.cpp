// Credits.cpp: the credits window (rolling or browsed) and its category control.
#include "Vq/Ui/Game/Credits/Credits.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstCredits.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <string>

namespace {

constexpr uint32_t CREDITS_ALL_MOUSE = 0xFFFFFFFF;
constexpr uint32_t CREDITS_VIEW_STYLE = 0x20000, CREDITS_CHAPTERS_STYLE = 256, CREDITS_LIST_STYLE = 256;
constexpr uint32_t CREDITS_PLACE_CHAPTERS = 0x130, CREDITS_PLACE_VIEW = 0x60;
constexpr uint32_t CREDITS_PLACE_ROW = 0x112, CREDITS_PLACE_LEFT = 0x118, CREDITS_PLACE_RIGHT = 0x114;
// The drop list gets its items in this order, so the item of a chapter sits at index chapter -
// CREDITS_FIRST_CHAPTER: chapter 3 is item 2. ShowChapter relies on that.
constexpr uint32_t CREDITS_FIRST_CHAPTER = 1, CREDITS_LAST_CHAPTER = 5;
constexpr uint32_t CREDITS_ROLL_CHILD = 2, CREDITS_ROLL_STYLE = 0x80;
constexpr int32_t CREDITS_ROLL_DEPTH = -5;
constexpr uint32_t CREDITS_TEXT_FLAGS = 64;
constexpr int32_t CREDITS_STYLE_TITLE = 9, CREDITS_STYLE_SUBTITLE = 8, CREDITS_STYLE_NAME = 0;

// The text controls of a category, each with its insets {left, bottom, right, top}.
template <int Bottom, int Top, int Side>
int32_t CreditsTextProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Naming CtlTextProc as the base lets FrameCallBaseProc below hand everything but the insets
    // to the plain text control.
    if (hdr->msgId == FRAME_MSG_CLASS_CREATE) {
        FrameClassCreate* create = (FrameClassCreate*)msg;
        create->baseProc = CtlTextProc;
        create->baseCreateParam = 0;
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_GET_INSETS && result) {
        *(MathRect*)result = {(float)Side, (float)Bottom, (float)Side, (float)Top};
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
// The arguments run Bottom, Top, Side, unlike the rect's own order: the title's <16, 64, 0>
// becomes {0, 16, 0, 64}.
constexpr FrameProc CREDITS_TITLE_PROC = CreditsTextProc<16, 64, 0>;
constexpr FrameProc CREDITS_SUBTITLE_PROC = CreditsTextProc<8, 32, 0>;
constexpr FrameProc CREDITS_NAME_PROC = CreditsTextProc<4, 4, 4>;

// Returns 0 when the frame can't be created; callers test for that before they set a text.
uint32_t CreditsMakeText(uint32_t parent, uint32_t code, FrameProc proc, int32_t textStyle) {
    const uint32_t text = FrameCreate(parent, 0, code, proc, 0, nullptr);
    if (!text) return 0;
    FrameSetTextStyle(text, textStyle);
    CtlTextSetTextFlags(text, CREDITS_TEXT_FLAGS);
    FrameSetMouseMask(text, 0, CREDITS_ALL_MOUSE);
    return text;
}

// Destroys the entries from code on, up to the first missing one.
void CreditsTrim(uint32_t category, uint32_t code) {
    // Works only while codes run without a gap, as an entry behind a missing code would survive.
    // The code moves on after each destroy, so no code is asked for twice.
    while (const uint32_t entry = FrameGetChild(category, code)) {
        FrameDestroy(entry);
        ++code;
    }
}

// Each ";"-separated piece of text to the next code from first; entries past the last used go.
void CreditsFill(uint32_t category, uint32_t first, uint32_t term, const wchar* text) {
    // "Ann;Bob" puts Ann at first and Bob at first + 1; if an earlier text had filled three codes,
    // the third entry is destroyed. Empty pieces count too: "Ann;" yields a second, blank entry,
    // and an empty text yields a single blank one.
    uint32_t code = first;
    std::u16string piece;
    for (const wchar* at = text;; ++at) {
        if (*at && *at != u';') {
            piece += *at;
            continue;
        }
        // Tested only when a piece is complete, so a text with exactly term - first pieces fits
        // without the error.
        if (code >= term) {
            LogMsg(LOG_ERROR, "CreditsCategoryFill: more names than child codes %u to %u; the rest dropped", first,
                   term - 1);
            break;
        }
        // An entry left from an earlier decode is reused and only its text changes, so decoding
        // again doesn't rebuild the controls.
        uint32_t entry = FrameGetChild(category, code);
        if (!entry) entry = CreditsMakeText(category, code, CREDITS_NAME_PROC, CREDITS_STYLE_NAME);
        if (entry) CtlTextSetLiteral(entry, piece.c_str());
        ++code;
        piece.clear();
        // The terminator closes a piece just as ';' does, so the last name has to be stored before
        // the loop is left.
        if (!*at) break;
    }
    CreditsTrim(category, code);
}

// One category: a title, a subtitle, rows of names and a two-column block of second names. The
// children are found by their codes and no list of them is kept. Names arrive in two steps: Decode
// requests them, then OnTextDecoded passes the result to CreditsCategoryFill, which creates the
// entries and asks for a new size and layout.
class CreditsCategory : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The record points at the creation parameter, which is itself the row pointer that
        // ShowChapter put in the list item.
        const ConstCreditsRow* row = record ? (const ConstCreditsRow*)*(const uintptr_t*)record : nullptr;
        if (!row) ASSERT_TEXT("msg.createParam");
        // Both ids are kept because Decode needs them again later; the title's and subtitle's are
        // used only here.
        m_names = row->names;
        m_secondNames = row->secondNames;
        if (row->title != CONST_NO_TEXT)
            if (const uint32_t title = CreditsMakeText(frameId, CREDITS_CHILD_TITLE, CREDITS_TITLE_PROC,
                                                       CREDITS_STYLE_TITLE))
                CtlTextSetText(title, TextGet(row->title));
        if (row->subtitle != CONST_NO_TEXT)
            if (const uint32_t subtitle = CreditsMakeText(frameId, CREDITS_CHILD_SUBTITLE, CREDITS_SUBTITLE_PROC,
                                                          CREDITS_STYLE_SUBTITLE))
                CtlTextSetText(subtitle, TextGet(row->subtitle));
        FrameSetMouseMask(frameId, 0, CREDITS_ALL_MOUSE);
        Decode();
        FrameSubscribeMsg(frameId, FRAME_MSG_LANGUAGE);
    }

    // Sizes change with the text scale and the language: the names are decoded again.
    void OnUiScale(uintptr_t) override { Decode(); }

    // The decoded code is the one Decode passed along, and tells names from second names.
    void OnTextDecoded(uintptr_t record) override {
        const FrameMsgTextDecoded* decoded = (const FrameMsgTextDecoded*)record;
        if (decoded) CreditsCategoryFill(frameId, m_names != CONST_NO_TEXT, decoded->code, decoded->text);
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        // The rows and then the columns share one margins rect, and the columns are cut from what
        // it holds after the rows. Placing the columns first would change where they start.
        ForRows([&](uint32_t child) { FrameMarginsPlace(child, CREDITS_PLACE_ROW, &margins, nullptr); });
        const float half = (margins.x1 - margins.x0) / 2;
        MathRect left = {margins.x0, margins.y0, half, margins.y1};
        MathRect right = {half, margins.y0, margins.x1, margins.y1};
        ForColumn(CREDITS_CHILD_SECOND_FIRST,
                  [&](uint32_t child) { FrameMarginsPlace(child, CREDITS_PLACE_LEFT, &left, nullptr); });
        ForColumn(CREDITS_CHILD_SECOND_FIRST + 1,
                  [&](uint32_t child) { FrameMarginsPlace(child, CREDITS_PLACE_RIGHT, &right, nullptr); });
    }

    // The two columns stand side by side below the rows. With rows of 300 x 50 and columns of 120
    // x 80 and 150 x 60, the width is max(300, 270) = 300 and the height 50 + 80 = 130.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        MathVec2 rows = {0, 0}, columns[2] = {{0, 0}, {0, 0}};
        ForRows([&](uint32_t child) { Stack(child, measure.width, &rows); });
        // A zero or negative width gives the columns 0, never a negative width.
        const float half = measure.width > 0 ? measure.width / 2 : 0;
        for (uint32_t side = 0; side < 2; ++side)
            ForColumn(CREDITS_CHILD_SECOND_FIRST + side, [&](uint32_t child) { Stack(child, half, &columns[side]); });
        measure.result->x = std::max(rows.x, columns[0].x + columns[1].x);
        measure.result->y = rows.y + std::max(columns[0].y, columns[1].y);
    }

private:
    // The first child code of each group doubles as the request's tag. A text the row lacks is not
    // requested, so no entries are made for it.
    void Decode() {
        if (m_names != CONST_NO_TEXT) FrameDecodeText(frameId, CREDITS_CHILD_NAMES_FIRST, TextGet(m_names));
        if (m_secondNames != CONST_NO_TEXT)
            FrameDecodeText(frameId, CREDITS_CHILD_SECOND_FIRST, TextGet(m_secondNames));
    }

    template <class Visit> void ForRows(Visit visit) const {
        // Title and subtitle are each optional, so a missing one is skipped; the names below have
        // consecutive codes, so there the first missing one ends the walk.
        for (uint32_t code : {CREDITS_CHILD_TITLE, CREDITS_CHILD_SUBTITLE})
            if (const uint32_t child = FrameGetChild(frameId, code)) visit(child);
        for (uint32_t code = CREDITS_CHILD_NAMES_FIRST; code < CREDITS_CHILD_NAMES_TERM; ++code) {
            const uint32_t child = FrameGetChild(frameId, code);
            if (!child) break;
            visit(child);
        }
    }
    // The columns take alternate codes: of second names "A;B;C", A and C go left and B goes right.
    // The caller picks the side by passing the first code or the one after it.
    template <class Visit> void ForColumn(uint32_t first, Visit visit) const {
        for (uint32_t code = first; code < CREDITS_CHILD_SECOND_TERM; code += 2) {
            const uint32_t child = FrameGetChild(frameId, code);
            if (!child) break;
            visit(child);
        }
    }
    // Adds a child below those already counted: the width is the widest so far, the heights add
    // up. 30 x 10 and then 50 x 10 give 50 x 20.
    static void Stack(uint32_t child, float width, MathVec2* dims) {
        MathVec2 size = {0, 0};
        FrameMeasure(&size, child, {width, 0});
        dims->x = std::max(dims->x, size.x);
        dims->y += size.y;
    }

    uint32_t m_names = CONST_NO_TEXT;
    uint32_t m_secondNames = CONST_NO_TEXT;
};

// Has two modes, fixed at creation by the browse style. Browsed, the list is a page inside a view
// and a drop list picks the chapter. Rolling, the list is a direct child that time steps scroll
// until the window destroys itself. ShowChapter fills the list in both.
class CreditsWindow : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        m_browse = FrameTestStyles(frameId, CREDITS_STYLE_BROWSE) != 0;
        if (m_browse) {
            const CtlViewPageDesc page = {0, CtlFrameListProc, 0};
            FrameCreate(frameId, CREDITS_VIEW_STYLE, CREDITS_CHILD_VIEW, CtlViewProc, (uintptr_t)&page, nullptr);
            if (const uint32_t chapters = FrameCreate(frameId, CREDITS_CHAPTERS_STYLE, CREDITS_CHILD_CHAPTERS,
                                                      UiCtlDropListSkinProc, 0, nullptr))
                for (uint32_t chapter = CREDITS_FIRST_CHAPTER; chapter <= CREDITS_LAST_CHAPTER; ++chapter)
                    CtlDropListAddItem(chapters, TextGet(ConstChapterGetText3(chapter)), chapter);
            // Leaving here keeps a browsed window off the time steps subscribed below, so it
            // neither rolls nor closes itself.
            return;
        }
        if (const uint32_t list = FrameCreate(frameId, CREDITS_LIST_STYLE, CREDITS_CHILD_LIST, CtlFrameListProc, 0,
                                              nullptr))
            FrameSetMouseMask(list, 0, CREDITS_ALL_MOUSE);
        FrameSetMouseMask(frameId, 0, CREDITS_ALL_MOUSE);
        // Must be set before the first step, which would otherwise add the whole clock value to
        // the offset.
        m_lastMs = TimeGetMs();
        FrameSubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord* notify = (const FrameNotifyRecord*)record;
        if (!notify || notify->childCode != CREDITS_CHILD_CHAPTERS || notify->notifyId != CTL_DROPLIST_NOTIFY_SELECTED)
            return;
        // The notification gives the item's index; the data fetched for it is the chapter number
        // stored by CtlDropListAddItem.
        CtlDropListItemData data = {(uint32_t)notify->wparam, 0};
        FrameSendMsg(notify->childId, CTL_DROPLIST_MSG_GET_ITEM_DATA, (uintptr_t)&data, nullptr);
        ShowChapter(data.data);
    }

    void OnTimeStep(uintptr_t) override {
        // The unsigned difference stays right when the millisecond count wraps. A step of 50 ms
        // adds a twentieth of CREDITS_ROLL_UNITS_PER_SECOND.
        const uint32_t now = TimeGetMs();
        m_offset += (float)(now - m_lastMs) * CREDITS_ROLL_UNITS_PER_SECOND / 1000;
        m_lastMs = now;
        // Why: before the first layout the total height is not known yet, and the window would close at once.
        if (!m_laidOut) return;
        // The window is gone after FrameDestroy, so the return must follow at once.
        if (m_offset > m_totalHeight) {
            FrameDestroy(frameId);
            return;
        }
        if (const uint32_t list = FrameGetChild(frameId, CREDITS_CHILD_LIST))
            FrameSetContentOffset(list, {0, m_offset});
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        if (m_browse) {
            if (const uint32_t chapters = FrameGetChild(frameId, CREDITS_CHILD_CHAPTERS))
                FrameMarginsPlace(chapters, CREDITS_PLACE_CHAPTERS, &margins, nullptr);
            if (const uint32_t view = FrameGetChild(frameId, CREDITS_CHILD_VIEW))
                FrameMarginsPlace(view, CREDITS_PLACE_VIEW, &margins, nullptr);
            return;
        }
        // In a window 600 high, a list of 2000 is placed from -2000 to 0 and the total is 2600: at
        // offset 600 its top meets the window's top, at 2600 its end does. Without a list the
        // total is just the window's height.
        const uint32_t list = FrameGetChild(frameId, CREDITS_CHILD_LIST);
        MathVec2 size = {0, 0};
        if (list) {
            FrameMeasure(&size, list, {layout.width, 0});
            FrameSetRect(list, {0, -size.y}, size);
        }
        // The list starts just below the bottom edge and has left through the top at this offset.
        m_totalHeight = layout.height + size.y;
        m_laidOut = true;
    }

    // The message value is the chapter number itself, not a pointer to a record. False leaves a
    // message unanswered here.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        if (hdr->msgId != CREDITS_MSG_SHOW_CHAPTER) return false;
        *answer = 0;
        ShowChapter((uint32_t)msg);
        return true;
    }

private:
    uint32_t List() const {
        if (!m_browse) return FrameGetChild(frameId, CREDITS_CHILD_LIST);
        const uint32_t view = FrameGetChild(frameId, CREDITS_CHILD_VIEW);
        return view ? CtlViewGetPage(view) : 0;
    }

    // Replaces the list's contents with the chapter's categories. A chapter outside the drop
    // list's range leaves the selection alone, and a rolling window has no drop list to update.
    void ShowChapter(uint32_t chapter) {
        const uint32_t chapters = FrameGetChild(frameId, CREDITS_CHILD_CHAPTERS);
        if (chapters && chapter >= CREDITS_FIRST_CHAPTER && chapter <= CREDITS_LAST_CHAPTER)
            FrameSendMsg(chapters, CTL_DROPLIST_MSG_SET_SELECTION, chapter - CREDITS_FIRST_CHAPTER, nullptr);
        const uint32_t list = List();
        if (!list) return;
        // Item codes are table places, so showing the same chapter twice without clearing would
        // add the same codes again.
        FrameSendMsg(list, CTL_FRAMELIST_MSG_CLEAR, 0, nullptr);
        unsigned index = 0;
        while (const ConstCreditsRow* row = CreditsGetCategory(chapter, &index)) {
            // The row's place in the table is unique, so it serves as the item's code.
            const CtlFrameListItemDesc item = {0, index - 1, CreditsCategoryProc, (uintptr_t)row};
            FrameSendMsg(list, CTL_FRAMELIST_MSG_ADD_ITEM, (uintptr_t)&item, nullptr);
        }
        // A rolling window also recomputes its total height in the layout this asks for.
        FrameInvalidateLayout(frameId);
    }

    bool m_browse = false;
    bool m_laidOut = false;
    uint32_t m_lastMs = 0;
    float m_offset = 0;
    float m_totalHeight = 0;
};

} // namespace

int32_t CreditsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CreditsWindow>::Proc(hdr, msg, result);
}

int32_t CreditsCategoryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CreditsCategory>::Proc(hdr, msg, result);
}

void CreditsCategoryFill(uint32_t category, bool hasNames, uint32_t code, const wchar* text) {
    if (code != CREDITS_CHILD_NAMES_FIRST && code != CREDITS_CHILD_SECOND_FIRST) {
        LogMsg(LOG_ERROR, "CreditsCategoryFill: no names text has code %u; ignored", code);
        return;
    }
    // A null text is handled as an empty one and leaves one blank entry.
    if (!text) text = u"";
    uint32_t first = CREDITS_CHILD_NAMES_FIRST, term = CREDITS_CHILD_NAMES_TERM;
    if (code == CREDITS_CHILD_SECOND_FIRST) {
        if (!hasNames && text[0] == u';') {
            // Without a names text, second names led by an empty piece form the single column; the empty
            // piece only marks that.
            ++text;
            // An earlier text may have filled the two columns; they would otherwise stay below the
            // single column. For ";Ann;Bob" the names codes then receive "Ann;Bob".
            CreditsTrim(category, CREDITS_CHILD_SECOND_FIRST);
        } else {
            first = CREDITS_CHILD_SECOND_FIRST;
            term = CREDITS_CHILD_SECOND_TERM;
        }
    }
    CreditsFill(category, first, term, text);
    FrameInvalidateSize(category);
    FrameInvalidateLayout(category);
}

void CreditsRoll(uint32_t view, uint32_t chapter) {
    // One roll per view: while one is running, a further call does nothing, even for another
    // chapter.
    if (FrameGetChild(view, CREDITS_ROLL_CHILD)) return;
    const uint32_t window = FrameCreate(view, CREDITS_ROLL_STYLE, CREDITS_ROLL_CHILD, CreditsProc, 0, nullptr);
    if (!window) return;
    FrameSetDepthLayer(window, CREDITS_ROLL_DEPTH);
    // Sent after creation because the list that takes the categories is built in the window's
    // OnCreate.
    FrameSendMsg(window, CREDITS_MSG_SHOW_CHAPTER, chapter, nullptr);
}
