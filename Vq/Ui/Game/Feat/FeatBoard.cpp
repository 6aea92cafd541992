// FeatBoard.cpp: the feat board window, its pages, entry rows and the detail tooltip; the lists come from
// the mission module, which answers repeated requests from its own copy for a minute.
#include "Vq/Ui/Game/Feat/FeatBoard.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Game/Feat/FeatLocal.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <cmath>

namespace {

// One past the last valid index: m_board starts with it, and Refresh and ListReady do nothing
// while it stands. Show refuses any index from FEAT_BOARDS up, so a request can't set it.
constexpr uint32_t FEAT_BOARD_NONE = FEAT_BOARDS;
constexpr uint32_t FEAT_TIMER_REFRESH = 0;
constexpr uint32_t FEAT_DESCRIPTION_STYLE = 0x300, FEAT_TABS_STYLE = 0x300, FEAT_VIEW_STYLE = 0x20000;
constexpr uint32_t FEAT_HEADING_STYLE = 0x24300, FEAT_LIST_STYLE = 0x4300, FEAT_ROW_STYLE = 0x300;
constexpr uint32_t FEAT_ENTRY_TEXT_STYLE = 0x84300, FEAT_DETAIL_TEXT_STYLE = 0x80300;
constexpr uint32_t FEAT_DETAIL_NAME_STYLE = FEAT_DETAIL_TEXT_STYLE | 0x80000;
constexpr uint32_t FEAT_TEXT_COLOUR = 0xFFF0F0F0, FEAT_STRIPE_COLOUR = 0x20FFFFFF;
constexpr uint32_t FEAT_HUD_MATERIAL_FLAGS = 0x020003E0;
constexpr uint32_t FEAT_TEXT_PLACE = 27505, FEAT_TEXT_SCORE = 4, FEAT_TEXT_LITERAL = 8;
constexpr uint32_t FEAT_TEXT_DETAIL_PLACE = 34034;
// Text style indices passed to FrameSetTextStyle. FEAT_FONT_ROW_MIN is given to no text here; its
// height is the floor for a row's height.
constexpr int32_t FEAT_FONT_FIRST = 8, FEAT_FONT_MEDAL = 7, FEAT_FONT_OTHER = 0, FEAT_FONT_ROW_MIN = 9;
constexpr unsigned FEAT_MEDALS = 3;
// The skip equals the 40-unit column plus the 4-unit gap, the same 44 units that the rank number's
// column and gap take. Scores therefore start at the same x in medal rows and numbered rows;
// change these widths together.
constexpr float FEAT_MEDAL_COLUMN = 40, FEAT_MEDAL_SKIP = 44, FEAT_ICON_GAP = 4;
constexpr float FEAT_RANK_COLUMN = 40, FEAT_SCORE_COLUMN = 90, FEAT_COLUMN_GAP = 4;
constexpr float FEAT_DETAIL_MEDAL_W = 64, FEAT_DETAIL_MEDAL_H = 96, FEAT_DETAIL_MIN_TEXT = 224;
// The medal column is the medal's 64 units plus a gap of 4, and the bullet skip is the bullet's 7
// plus a gap of 2. Flow tests for a line break with the bullet and gap but advances by the skip,
// so the two must stay equal.
constexpr float FEAT_DETAIL_MEDAL_COLUMN = 68, FEAT_BULLET = 7, FEAT_BULLET_SKIP = 9, FEAT_NAME_GAP = 2;
constexpr float FEAT_MEASURE_BOTTOM = -10000;
// The medal art: 32 x 32 icons for the rows, 64 x 96 medals for the tooltip.
constexpr uint32_t FEAT_ART_ICONS = 399930, FEAT_ART_MEDALS = 399931;

// The pages' tab titles, headings and names in the detail tooltip.
struct FeatPageRow {
    // Text ids for TextGet: the tab title, the heading above the page's list, and the page name
    // inserted into the tooltip's place line.
    uint32_t tabText, headingText, nameText;
};
// Indexed by page number, so row order is page order. If FEAT_PAGES grew without a new row here,
// the added page would get text ids of 0.
constexpr FeatPageRow s_featPages[FEAT_PAGES] = {{31715, 32232, 31715}, {31843, 32233, 31843}, {58890, 58891, 58890}};

// Art shared by the rows and tooltips, made with the first user and released with the last.
HFrameImageList s_iconImageList, s_medalImageList;
HGrMaterial s_featStripe;
// Counts the live rows and tooltips together. Each calls FeatArtAcquire on creation and
// FeatArtRelease on destruction, and an unmatched call would free the art too early or keep it for
// good.
unsigned s_featArtUsers;

// The post-increment yields the old count, so just the caller that finds 0 creates the art. Any of
// the three handles may be null afterwards, and the code that uses them checks for that.
void FeatArtAcquire() {
    if (s_featArtUsers++) return;
    s_iconImageList = FrameImageListCreate(17, 7, 0, {32, 32}, {128, 32}, UiArtPath(FEAT_ART_ICONS).text, FEAT_MEDALS);
    // Four images, one more than the medals: ranks 0 to 2 have their own and every later rank
    // shares index 3. At 64 units each they fill the 256-unit width of the art.
    s_medalImageList = FrameImageListCreate(2, 7, 0, {64, 96}, {256, 128}, UiArtPath(FEAT_ART_MEDALS).text, 4);
    s_featStripe = GrMaterialCreateColorEx(&FEAT_STRIPE_COLOUR, FEAT_HUD_MATERIAL_FLAGS, 0);
}

void FeatArtRelease() {
    // Rows still alive keep the art; the call that brings the count to 0 goes on to close it.
    if (--s_featArtUsers) return;
    HandleCloseIfValid(s_iconImageList);
    HandleCloseIfValid(s_medalImageList);
    HandleCloseIfValid(s_featStripe);
    // Cleared because the art can be made again by a later first user, and until then the null
    // checks must not see closed handles.
    s_iconImageList = nullptr, s_medalImageList = nullptr, s_featStripe = nullptr;
}

// Ranks count from 0: rank 0 gets style 8, ranks 1 and 2 get style 7, and rank 3 onward gets style
// 0.
int32_t FeatRankFont(uint32_t rank) {
    return rank == 0 ? FEAT_FONT_FIRST : rank < FEAT_MEDALS ? FEAT_FONT_MEDAL : FEAT_FONT_OTHER;
}

// Makes a text child in the shared colour. Rows and tooltips pass a null string where they have
// nothing to show, which still creates the frame; 0 comes back if creation fails.
uint32_t FeatCreateText(uint32_t parent, uint32_t style, uint32_t code, const wchar* coded, int32_t font) {
    const uint32_t text = FrameCreate(parent, style, code, CtlTextProc, (uintptr_t)coded, nullptr);
    if (!text) return 0;
    CtlTextSetColor(text, FEAT_TEXT_COLOUR);
    FrameSetTextStyle(text, font);
    return text;
}

// Asks a child for its preferred size. A missing child (id 0) counts as 0 by 0, so the measuring
// code can add up optional children without testing each one.
MathVec2 FeatPreferred(uint32_t frameId, float width = 0) {
    MathVec2 size = {0, 0};
    if (frameId) FrameMeasure(&size, frameId, {width, 0});
    return size;
}

// ---- Board window

class FeatBoard : public UiCtlHandler {
public:
    // Builds the description and one tab per page, then subscribes to the two messages that drive
    // the window. No list is requested here, since no board is chosen yet.
    void OnCreate(uintptr_t) override {
        FrameCreate(frameId, FEAT_DESCRIPTION_STYLE, FEAT_BOARD_CHILD_DESCRIPTION, CtlTextMlProc, 0, nullptr);
        const uint32_t tabs =
            FrameCreate(frameId, FEAT_TABS_STYLE, FEAT_BOARD_CHILD_TABS, UiCtlPageSkinProc, 0, nullptr);
        for (uint32_t page = 0; page < FEAT_PAGES && tabs; ++page) {
            // The page number travels as the view page's create parameter and arrives in
            // FeatPage::OnCreate, which picks its heading by it.
            const CtlViewPageDesc content = {0, FeatPageProc, page};
            // The page number is also the tab's code, so the value from CtlPageGetCurrentPage can
            // go straight into a request, and ListReady can find a page's frame by the number it
            // receives.
            const CtlPageItem item = {TextGet(s_featPages[page].tabText), FEAT_VIEW_STYLE, (int32_t)page,
                                      CtlViewProc, (uintptr_t)&content};
            CtlPageAddPage(tabs, item);
        }
        // If this selection raises the tab notification, Refresh returns at once because m_board
        // still holds the "no board" index.
        if (tabs) CtlPageSelectPage(tabs, 0);
        FrameSubscribeMsg(frameId, FEAT_UI_MSG_SHOW);
        FrameSubscribeMsg(frameId, FEAT_UI_MSG_LIST);
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        // A newly selected tab has to ask for its own list, since a request covers just one page
        // of the board.
        if (notify.childCode == FEAT_BOARD_CHILD_TABS && notify.notifyId == CTL_PAGE_NOTIFY_SELECTED) Refresh();
    }

    void OnTimer(uintptr_t record) override {
        if (record && ((const FrameMsgTimer*)record)->code == FEAT_TIMER_REFRESH) Refresh();
    }

    // Stacks from the top: the description at its own height, a blank line, then the tabs in all
    // that remains. OnMeasure adds up the same three parts, so a change to one belongs in the
    // other.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        const uint32_t flagsTop = FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y;
        if (const uint32_t text = FrameGetChild(frameId, FEAT_BOARD_CHILD_DESCRIPTION))
            FrameMarginsPlace(text, flagsTop, &margins, nullptr);
        FrameMarginsShrink(FrameGetTextHeight(frameId), FRAME_MARGINS_TOP, &margins);
        if (const uint32_t tabs = FrameGetChild(frameId, FEAT_BOARD_CHILD_TABS))
            FrameMarginsPlace(tabs, FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y, &margins, nullptr);
    }

    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        const MathVec2 text = FeatPreferred(FrameGetChild(frameId, FEAT_BOARD_CHILD_DESCRIPTION), measure.width);
        const MathVec2 tabs = FeatPreferred(FrameGetChild(frameId, FEAT_BOARD_CHILD_TABS), measure.width);
        *measure.result = {std::max(text.x, tabs.x), text.y + FrameGetTextHeight(frameId) + tabs.y};
    }

    // Takes the window's two subscribed messages and reports them as handled; any other id returns
    // false. Both records are two uint32_t values: agent then board for the show request, board
    // then page for a finished list.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case FEAT_UI_MSG_SHOW:
            if (msg)
                Show(((const uint32_t*)msg)[0], ((const uint32_t*)msg)[1]);
            else
                LogMsg(LOG_ERROR, "FeatBoardProc: a board request without its record is dropped");
            return true;
        case FEAT_UI_MSG_LIST:
            if (msg) ListReady(((const uint32_t*)msg)[0], ((const uint32_t*)msg)[1]);
            return true;
        default:
            return false;
        }
    }

private:
    // Switches the window to a board. The steps run in order: refuse a bad index, set the title,
    // stop if the board is already shown, then store the new board before Refresh reads it.
    void Show(uint32_t agent, uint32_t board) {
        if (board >= FEAT_BOARDS) {
            // Why: the index comes from the server; a board the table does not hold is not shown.
            LogMsg(LOG_ERROR, "FeatBoardProc: board %u is not one of the %u boards; ignored", board, FEAT_BOARDS);
            return;
        }
        const FeatCalls& calls = FeatCallsGet();
        // The title is set before the same-board test below, so a request for the shown board but
        // another agent still renames the window. An unknown agent or a null name leaves the title
        // as it was.
        if (calls.agentExists(agent))
            if (const wchar* name = calls.agentName(agent)) FrameSetTitle(frameId, name);
        // Why: the window hears the request twice when the view opens it for it; the board already shown
        // keeps its list and its timer instead of asking the server a second time.
        if (board == m_board) return;
        m_board = board;
        if (const uint32_t text = FrameGetChild(frameId, FEAT_BOARD_CHILD_DESCRIPTION)) {
            const uint32_t textId = calls.boardText(board);
            // A board without a text id gets an empty description, so the previous board's text
            // does not stay on screen.
            CtlTextMlSetText(text, textId ? TextGet(textId) : u"");
        }
        Refresh();
    }

    // Requests the selected page of the current board and starts the timer again; OnTimer calls
    // back here, which keeps the list up to date while the window lives. The rows arrive
    // separately, through FEAT_UI_MSG_LIST and ListReady.
    void Refresh() {
        if (m_board == FEAT_BOARD_NONE) return;
        // Restarting the timer makes the interval count from the latest request, whether that came
        // from a tab change, a new board or the timer itself.
        FrameKillTimer(frameId, FEAT_TIMER_REFRESH);
        const uint32_t tabs = FrameGetChild(frameId, FEAT_BOARD_CHILD_TABS);
        const int32_t page = tabs ? CtlPageGetCurrentPage(tabs) : -1;
        // Without tabs or a selected page the index is -1, which is replaced by page 0 before the
        // conversion to unsigned.
        FeatCallsGet().request(m_board, page < 0 ? 0 : (uint32_t)page);
        FrameSetTimer(frameId, FEAT_TIMER_REFRESH, FEAT_REFRESH_SECONDS);
    }

    // Refills the page the list belongs to, even if another tab is selected by now. A list for a
    // board other than the shown one is dropped, which covers late answers after a board change.
    void ListReady(uint32_t board, uint32_t page) {
        // Why: before a board is shown m_board holds the "no board" index, which no list may fill.
        if (m_board == FEAT_BOARD_NONE || board != m_board || page >= FEAT_PAGES) return;
        const uint32_t tabs = FrameGetChild(frameId, FEAT_BOARD_CHILD_TABS);
        // The rows' parent is two levels down: the tab's frame is a scroll view, and the view's
        // page is the FeatPage frame that understands the clear and add messages.
        const uint32_t view = tabs ? CtlPageGetPageFrame(tabs, (int32_t)page) : 0;
        const uint32_t pageFrame = view ? CtlViewGetPage(view) : 0;
        if (!pageFrame) ASSERT_TEXT("cycleListFrame");
        // The whole list is sent again on each refresh, so the old rows must go first or the new
        // ones would be added on top of them.
        FrameSendMsg(pageFrame, FEAT_PAGE_MSG_CLEAR, 0, nullptr);
        const FeatCalls& calls = FeatCallsGet();
        // There is no count to ask for: the list ends at the first index for which the mission
        // module returns null.
        for (unsigned index = 0;; ++index) {
            const MissionCliFeatEntry* entry = calls.entry(board, page, index);
            if (!entry) break;
            FrameSendMsg(pageFrame, FEAT_PAGE_MSG_ADD, (uintptr_t)entry, nullptr);
        }
    }

    uint32_t m_board = FEAT_BOARD_NONE;
};

// ---- Page

class FeatPage : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const uint32_t page = (uint32_t)*(const uintptr_t*)record;
        // A page number outside the table falls back to the first page's heading instead of
        // reading past the array.
        const uint32_t heading = page < FEAT_PAGES ? s_featPages[page].headingText : s_featPages[0].headingText;
        if (const uint32_t text = FrameCreate(frameId, FEAT_HEADING_STYLE, FEAT_PAGE_CHILD_HEADING, CtlTextProc,
                                              (uintptr_t)TextGet(heading), nullptr))
            FrameSetTextStyle(text, FEAT_FONT_FIRST);
        FrameCreate(frameId, FEAT_LIST_STYLE, FEAT_PAGE_CHILD_LIST, CtlFrameListProc, 0, nullptr);
    }

    // The heading takes its height off the top first, and the list is centred in what is left.
    // OnMeasure returns the sum of both heights, so the surrounding scroll view knows the full
    // length.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        if (const uint32_t heading = FrameGetChild(frameId, FEAT_PAGE_CHILD_HEADING))
            FrameMarginsPlace(heading, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y, &margins,
                              nullptr);
        if (const uint32_t list = FrameGetChild(frameId, FEAT_PAGE_CHILD_LIST))
            FrameMarginsPlace(list, FRAME_MARGINS_TOP | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_Y, &margins,
                              nullptr);
    }

    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        const MathVec2 heading = FeatPreferred(FrameGetChild(frameId, FEAT_PAGE_CHILD_HEADING), measure.width);
        const MathVec2 list = FeatPreferred(FrameGetChild(frameId, FEAT_PAGE_CHILD_LIST), measure.width);
        *measure.result = {std::max(heading.x, list.x), heading.y + list.y};
    }

    // Answers the messages FeatBoard::ListReady sends. With no list child, or an add without an
    // entry, nothing happens but the message still counts as handled.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        const uint32_t list = FrameGetChild(frameId, FEAT_PAGE_CHILD_LIST);
        switch (hdr->msgId) {
        case FEAT_PAGE_MSG_ADD:
            if (list && msg) {
                const MissionCliFeatEntry* entry = (const MissionCliFeatEntry*)msg;
                // The entry's position becomes the row's item code, and the entry pointer goes on
                // as the row's create parameter.
                CtlFrameListAddItem(list, FEAT_ROW_STYLE, entry->position, FeatEntryProc, msg);
                FrameSetMouseMask(frameId, 0, 0xFFFFFFFF);
            }
            return true;
        case FEAT_PAGE_MSG_CLEAR:
            if (list) CtlFrameListClear(list);
            return true;
        default:
            return false;
        }
    }
};

// ---- Entry row

class FeatEntry : public UiCtlHandler {
public:
    // Builds the row from the entry and keeps nothing of it but the rank. Later layout, drawing
    // and tooltip calls don't touch the entry, so they don't depend on how long the mission module
    // keeps it.
    void OnCreate(uintptr_t record) override {
        const MissionCliFeatEntry* entry = (const MissionCliFeatEntry*)*(const uintptr_t*)record;
        if (!entry) ASSERT_TEXT("msg.createParam");
        FeatArtAcquire();
        m_rank = entry->position;
        const int32_t font = FeatRankFont(m_rank);
        // Ranks 0 to 2 show a medal icon and later ones a number, so a row never has both. The
        // number is the rank plus 1: rank 3, the first without a medal, reads as place 4.
        if (m_rank < FEAT_MEDALS) {
            const CtlImageListDesc desc = {s_iconImageList, (int32_t)m_rank};
            if (s_iconImageList)
                FrameCreate(frameId, 0, FEAT_ENTRY_CHILD_MEDAL, CtlImageListProc, (uintptr_t)&desc, nullptr);
        } else {
            FeatCreateText(frameId, FEAT_ENTRY_TEXT_STYLE, FEAT_ENTRY_CHILD_RANK,
                           TextFormat(FEAT_TEXT_PLACE, TEXT_PARAM_NUM1, m_rank + 1), font);
        }
        FeatCreateText(frameId, FEAT_ENTRY_TEXT_STYLE, FEAT_ENTRY_CHILD_SCORE,
                       TextFormat(FEAT_TEXT_SCORE, TEXT_PARAM_NUM1, entry->value), font);
        // An empty title is treated like a missing one, so it skips the check and causes no log
        // line.
        const wchar* name = entry->title && entry->title[0] ? entry->title : nullptr;
        if (name && !TextValidateCoded(name)) {
            // Why: the entry's name is the server's coded string; one that does not decode is left out.
            LogMsg(LOG_ERROR, "FeatEntryProc: the name of rank %u is no coded string; the row shows none", m_rank);
            name = nullptr;
        }
        FeatCreateText(frameId, FEAT_ENTRY_TEXT_STYLE, FEAT_ENTRY_CHILD_NAME, name, font);
        // Entries whose kind is 0 get no tooltip.
        if (entry->kind) {
            // The fields are read back in FeatDetail::OnCreate as board, page and rank. The
            // tooltip looks its entry up again by them, using the rank as list index, so an
            // entry's position must match its index in the list.
            const FeatDetailCreate detail = {entry->id, entry->subkey, m_rank};
            FrameSetTooltip(frameId, 0, FeatDetailProc, (uintptr_t)&detail, sizeof(detail));
        }
    }

    void OnDestroy() override { FeatArtRelease(); }

    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        // Odd ranks draw nothing, so the table is striped.
        if (!(content.layerMask & 1u) || (m_rank & 1u) || !s_featStripe) return;
        FrameContentAddMaterial(frameId, content.client, s_featStripe, {0, 0}, {1, 1}, 0, nullptr);
    }

    void OnGetInsets(void* result) override {
        if (result) *(MathRect*)result = {20, 4, 20, 4};
    }

    // Puts the tooltip on the side with more room, with the opposite side as second choice. In a
    // root 1000 units wide, a row centred at x 700 is past 500 and opens to the left; one centred
    // at exactly 500 opens to the right.
    void OnRectChanged(uintptr_t) override {
        MathVec2 size = {0, 0}, centre = {0, 0}, root = {0, 0};
        FrameGetGeometry(frameId, nullptr, &size, nullptr, nullptr);
        FrameMapPoint(&centre, frameId, {size.x / 2, size.y / 2}, 0);
        FrameGetRootSize(&root);
        const bool right = centre.x > root.x / 2;
        FrameSetTooltipPlacement(frameId, right ? FRAME_TIP_LEFT : FRAME_TIP_RIGHT,
                                 right ? FRAME_TIP_RIGHT : FRAME_TIP_LEFT, {0, 0});
    }

    // Places the columns from left to right: medal or rank number, score, name. With a first
    // column of 44 units and a score column of 94, the name starts at 138 and takes the rest of
    // the width, never less than 0.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        float x = 0;
        const float h = layout.height;
        if (const uint32_t medal = FrameGetChild(frameId, FEAT_ENTRY_CHILD_MEDAL)) {
            const float side = MedalSide();
            // Centres the icon in the 40-unit column: the 32-unit icon sits 4 units in, a 24-unit
            // one 8 units.
            FrameSetRect(medal, {x + (FEAT_MEDAL_COLUMN - side) / 2, (h - side) / 2}, {side, side});
            // The larger of the two wins, so a bigger icon would push the score along. With
            // today's sizes the sums are 36 and 28, and 44 applies.
            x += std::max(side + FEAT_ICON_GAP, FEAT_MEDAL_SKIP);
        }
        if (const uint32_t rank = FrameGetChild(frameId, FEAT_ENTRY_CHILD_RANK)) {
            FrameSetRect(rank, {x, 0}, {FEAT_RANK_COLUMN, h});
            x += FEAT_RANK_COLUMN + FEAT_COLUMN_GAP;
        }
        if (const uint32_t score = FrameGetChild(frameId, FEAT_ENTRY_CHILD_SCORE)) {
            FrameSetRect(score, {x, 0}, {FEAT_SCORE_COLUMN, h});
            x += FEAT_SCORE_COLUMN + FEAT_COLUMN_GAP;
        }
        if (const uint32_t name = FrameGetChild(frameId, FEAT_ENTRY_CHILD_NAME))
            FrameSetRect(name, {x, 0}, {std::max(layout.width - x, 0.0f), h});
    }

    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        // Adds up to 138, where OnLayout starts the name of a row with a medal or a number.
        const float columns = FEAT_MEDAL_SKIP + FEAT_SCORE_COLUMN + FEAT_COLUMN_GAP;
        const MathVec2 name = FeatPreferred(FrameGetChild(frameId, FEAT_ENTRY_CHILD_NAME));
        const MathVec2 score = FeatPreferred(FrameGetChild(frameId, FEAT_ENTRY_CHILD_SCORE));
        const float icon = FrameGetChild(frameId, FEAT_ENTRY_CHILD_MEDAL) ? MedalSide() : 0;
        // The style height keeps a row from collapsing when its name is empty, and the icon and
        // both texts can still make it taller.
        const float height = std::max({FrameGetTextStyleHeight(FEAT_FONT_ROW_MIN), icon, name.y, score.y});
        *measure.result = {columns + name.x, height};
    }

private:
    // The first place has a larger icon than the second and third. OnLayout and OnMeasure both use
    // this, so the reserved height fits the drawn icon.
    float MedalSide() const { return m_rank == 0 ? 32.0f : 24.0f; }

    uint32_t m_rank = 0;
};

// ---- Detail tooltip

class FeatDetail : public UiCtlHandler {
public:
    // Sets UiCtlTipProc as the base of this frame class, so the detail frame builds on the common
    // tooltip control.
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = UiCtlTipProc; }

    // Fills the tooltip from the list as it is now. If the entry is gone, for example after a
    // shorter list arrived, the tooltip stays without children.
    void OnCreate(uintptr_t record) override {
        // Comes before the early returns because OnDestroy releases the art whether or not an
        // entry was found.
        FeatArtAcquire();
        const FeatDetailCreate* create = (const FeatDetailCreate*)*(const uintptr_t*)record;
        // The page number indexes s_featPages further down, so it has to be checked here.
        if (!create || create->page >= FEAT_PAGES) return;
        const FeatCalls& calls = FeatCallsGet();
        const MissionCliFeatEntry* entry = calls.entry(create->board, create->page, create->rank);
        if (!entry) return;
        const uint32_t rank = entry->position;
        if (s_medalImageList) {
            // Ranks from 3 up are capped to index 3, the image they share.
            const CtlImageListDesc desc = {s_medalImageList, (int32_t)std::min(rank, FEAT_MEDALS)};
            FrameCreate(frameId, 0, FEAT_DETAIL_CHILD_MEDAL, CtlImageListProc, (uintptr_t)&desc, nullptr);
        }
        const uint32_t missionText = calls.missionNameText();
        FeatCreateText(frameId, FEAT_DETAIL_TEXT_STYLE, FEAT_DETAIL_CHILD_MISSION,
                       missionText ? TextGet(missionText) : nullptr, FEAT_FONT_FIRST);
        // Both pieces get arrays of their own because they must be readable together while the
        // place line is formatted from them.
        TArray<wchar> pageName, place;
        TextGetInto(&pageName, s_featPages[create->page].nameText);
        TextFormatInto(&place, FEAT_TEXT_PLACE, TEXT_PARAM_NUM1, rank + 1);
        FeatCreateText(frameId, FEAT_DETAIL_TEXT_STYLE, FEAT_DETAIL_CHILD_PLACE,
                       TextFormat(FEAT_TEXT_DETAIL_PLACE, TEXT_PARAM_SEGMENT1, pageName.Ptr(), TEXT_PARAM_SEGMENT1 + 1,
                                  place.Ptr(), TEXT_PARAM_NUM1, entry->value),
                       FEAT_FONT_MEDAL);
        // Why: the names are the server's; the tooltip lays out eight at most.
        const unsigned names = std::min<unsigned>(entry->nameCount, FEAT_NAMES_MAX);
        for (unsigned i = 0; i < names; ++i) {
            if (!entry->names[i]) continue;
            FeatCreateText(frameId, FEAT_DETAIL_NAME_STYLE, FEAT_DETAIL_CHILD_NAME0 + i,
                           TextFormat(FEAT_TEXT_LITERAL, TEXT_PARAM_STR1, entry->names[i]), FEAT_FONT_OTHER);
            // Bullets separate names, so the first has none. Flow relies on this: it breaks lines
            // only before a name with a bullet.
            if (i == 0) continue;
            if (const uint32_t bullet =
                    FrameCreate(frameId, 0, FEAT_DETAIL_CHILD_BULLET0 + i, UiCtlBulletProc, 0, nullptr))
                FrameSendMsg(bullet, UI_CTL_BULLET_MSG_SET_ON, 1, nullptr);
        }
    }

    void OnDestroy() override { FeatArtRelease(); }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        Flow(layout.width, layout.height, true);
    }

    // Measures in two steps: the names are flowed in a column as wide as the two text lines, at
    // least 224 units, and the column then grows if a line of names came out wider. The height is
    // never below the medal's 96.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        const MathVec2 mission = FeatPreferred(FrameGetChild(frameId, FEAT_DETAIL_CHILD_MISSION));
        const MathVec2 place = FeatPreferred(FrameGetChild(frameId, FEAT_DETAIL_CHILD_PLACE));
        float width = std::max({FEAT_DETAIL_MIN_TEXT, mission.x, place.x});
        // The widest name line: names flow in lines of the text column's width.
        const float namesHeight = Flow(width + FEAT_DETAIL_MEDAL_COLUMN, 0, false);
        // Flow has just set m_widestLine, so this must follow the call. It matters when a single
        // name is wider than the column, which no line break can cure.
        width = std::max(width, m_widestLine);
        // Must match the way Flow moves down. With lines of 20 and 16 and a text height of 14,
        // both give 52 above the names.
        const float textHeight = mission.y + FEAT_NAME_GAP + place.y + FrameGetTextHeight(frameId) + namesHeight;
        *measure.result = {width + FEAT_DETAIL_MEDAL_COLUMN, std::max(FEAT_DETAIL_MEDAL_H, textHeight)};
    }

private:
    // Places (when place) the medal, the two text lines and the names flowing in lines; the names' height.
    float Flow(float width, float height, bool place) {
        if (place)
            if (const uint32_t medal = FrameGetChild(frameId, FEAT_DETAIL_CHILD_MEDAL))
                FrameSetRect(medal, {0, height - FEAT_DETAIL_MEDAL_H}, {FEAT_DETAIL_MEDAL_W, FEAT_DETAIL_MEDAL_H});
        const float left = FEAT_DETAIL_MEDAL_COLUMN, right = width;
        float top = height;
        for (uint32_t code : {FEAT_DETAIL_CHILD_MISSION, FEAT_DETAIL_CHILD_PLACE}) {
            const uint32_t text = FrameGetChild(frameId, code);
            const MathVec2 size = FeatPreferred(text);
            if (place && text) FrameSetRect(text, {left, top - size.y}, {std::max(right - left, 0.0f), size.y});
            top -= size.y + FEAT_NAME_GAP;
        }
        // Leaves one blank line before the names and takes back the gap the loop added after the
        // second text. With a text height of 14, top drops by 12 more.
        top -= FrameGetTextHeight(frameId) - FEAT_NAME_GAP;
        const float namesTop = top;
        float x = left, lineHeight = 0;
        // Reset on each run, since measuring and placing share this field.
        m_widestLine = 0;
        for (uint32_t i = 0; i < FEAT_NAMES_MAX; ++i) {
            const uint32_t name = FrameGetChild(frameId, FEAT_DETAIL_CHILD_NAME0 + i);
            if (!name) continue;
            const uint32_t bullet = FrameGetChild(frameId, FEAT_DETAIL_CHILD_BULLET0 + i);
            const MathVec2 size = FeatPreferred(name);
            bool newLine = false;
            // Example with right at 292: names 100, 90 and 60 wide start at 68. The second needs
            // 170 + 9 + 90 = 269 and fits; the third needs 271 + 9 + 60 = 340 and starts a new
            // line. The widest line is then 203, including the gap after its last name.
            if (bullet && x + FEAT_BULLET + FEAT_NAME_GAP + size.x > right) {
                top -= lineHeight;
                x = left, lineHeight = 0, newLine = true;
            }
            lineHeight = std::max(lineHeight, size.y);
            if (bullet) {
                // A bullet at the start of a line would separate nothing, so it is hidden. It is
                // shown again explicitly because a later layout with another width may move its
                // name back into a line.
                if (place) FrameShow(bullet, !newLine);
                if (!newLine) {
                    // Centres the bullet on its name's height: for a name 15 high it spans from 11
                    // to 4 units below the top of the line.
                    if (place) FrameSetRect(bullet, {x, top - (size.y + FEAT_BULLET) / 2}, {FEAT_BULLET, FEAT_BULLET});
                    x += FEAT_BULLET_SKIP;
                }
            }
            if (place) FrameSetRect(name, {x, top - size.y}, size);
            x += size.x + FEAT_NAME_GAP;
            m_widestLine = std::max(m_widestLine, x - left);
        }
        // The last line has not been subtracted yet, as the loop does so only at a break. Without
        // names, lineHeight is 0 and so is the result.
        top -= lineHeight;
        return namesTop - top;
    }

    float m_widestLine = 0;
};

} // namespace

int32_t FeatBoardProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<FeatBoard>::Proc(hdr, msg, result);
}

// Created through the view descriptor in FeatBoard::OnCreate; its create parameter is the page
// number.
int32_t FeatPageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<FeatPage>::Proc(hdr, msg, result);
}

// Created as a list item by FeatPage; its create parameter is the MissionCliFeatEntry pointer and
// must not be null.
int32_t FeatEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<FeatEntry>::Proc(hdr, msg, result);
}

// Created as a row's tooltip; its create parameter is a FeatDetailCreate, and a null one leaves
// the tooltip empty.
int32_t FeatDetailProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<FeatDetail>::Proc(hdr, msg, result);
}
