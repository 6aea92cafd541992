// AttribFrame.cpp: the attributes window, the character sheet of one character: its name, badges and
// professions, its portrait, its experience and two statistics, and tabs with the general page, the factions
// and the titles (on the mobile HUD also the deck builder, in strips and as a tab). It shows the agent the deck
// builder names.
#include "Vq/Ui/Game/Attributes/Attrib.h"

#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlPlace.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/Game/Attributes/AttribLocal.h"
#include "Vq/Ui/Game/Feat/FeatBoard.h"
#include "Vq/Ui/Game/GmAgentDoll.h"
#include "Vq/Ui/Game/GmDeckBuilder.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <string>

namespace {

constexpr uint32_t AF_TEXT_STYLE = 0x80100, AF_CHILD_STYLE = 0x300, AF_VIEW_STYLE = 0x20000;
constexpr uint32_t AF_DOLL_STYLE = 0x2100, AF_SECTION_STYLE = 0x4300, AF_DECK_PAGE_STYLE = 0x100;
constexpr int32_t AF_FONT_NAME = 8, AF_FONT_PROFESSIONS = 7, AF_FONT_SECTION = 8;
constexpr uint32_t AF_TEXT_PROFESSIONS = 767, AF_TEXT_GENERAL = 59946, AF_TEXT_ACCOUNT = 59947;
constexpr uint32_t AF_TEXT_SECTION = 68600, AF_TEXT_NO_NUMBER = 63456;
// Indexed by the ATTRIB_TAB_* number, not by the order in which the tabs are added.
constexpr uint32_t AF_TAB_TEXTS[4] = {61659, 27539, 27540, 54206};
constexpr float AF_LEFT = 10, AF_TOP = 8, AF_LINE_GAP = 6, AF_STATS_GAP = 4, AF_BADGE_GAP = 2, AF_PORTRAIT = 52;
constexpr float AF_MOBILE_BAR_GAP = 8, AF_MOBILE_COLUMN_MIN = 50, AF_MOBILE_COLUMN_BACK = 16, AF_SECTION_WIDTH = 120;
constexpr uint32_t AF_BADGE_VALUE = 1;
constexpr uint32_t AF_TIP_STYLE = 0x1000, AF_TIP_ANCHOR = 12, AF_TIP_ALIGN = 3;

constexpr uint32_t AF_CHILD_DECK_ROSTER = ATTRIB_FRAME_CHILD_DECK_ROSTER, AF_CHILD_DECK_ROW = ATTRIB_FRAME_CHILD_DECK_ROW,
                   AF_CHILD_DECK_PANE = ATTRIB_FRAME_CHILD_DECK_PANE, AF_CHILD_DOLL = ATTRIB_FRAME_CHILD_DOLL,
                   AF_CHILD_BADGES = ATTRIB_FRAME_CHILD_BADGES;
constexpr uint32_t AF_GENERAL_CHILD_ACCOUNT = ATTRIB_GENERAL_CHILD_ACCOUNT, AF_GENERAL_CHILD_TEXT = ATTRIB_GENERAL_CHILD_TEXT,
                   AF_GENERAL_CHILD_SECTION = ATTRIB_GENERAL_CHILD_SECTION;
constexpr uint32_t AF_SECTION_CHILD_HEADER = ATTRIB_SECTION_CHILD_HEADER, AF_SECTION_CHILD_LIST = ATTRIB_SECTION_CHILD_LIST;
// Broadcasts: the account record set, renamed and changed; a hero added; two the notes text follows.
enum : unsigned {
    AF_UI_MSG_ACCOUNT_SET = 0x1000002a,
    AF_UI_MSG_ACCOUNT_RENAME = 0x1000002b,
    AF_UI_MSG_ACCOUNT_CHANGE = 0x1000002c,
    AF_UI_MSG_HERO_ADDED = 0x10000039,
    AF_UI_MSG_PLAYER_FLAGS = 0x10000067,
    AF_UI_MSG_VALUE = 0x100000c2,
    AF_UI_MSG_NOTES = 0x100000c7,
};
// AF_UI_MSG_VALUE carries the changed value's id in its first word; the general page reads its
// notes text again for this id alone.
constexpr uint32_t AF_VALUE_NOTES = 549;

// Outlives the window: OnNotify writes it when a tab is selected and the next OnCreate reads it,
// so a reopened window returns to that tab.
uint32_t s_rememberedTab = ATTRIB_TAB_NONE;

// The statistic rows' label, tooltip and account-record number by kind.
struct AfStatRowKind {
    // Here value is an index into the account record's values, not a number to show.
    uint32_t label, tooltip, value;
};
// The position is the row's kind, which is also its child code and its bit in rowKinds, so entries
// must not be reordered. Kind 2, for example, has label 68598, tooltip 68599 and shows values[5].
constexpr AfStatRowKind AF_STAT_ROWS[ATTRIB_STAT_ROW_KINDS] = {
    {68595, 68596, 4}, {61663, 63127, 1}, {68598, 68599, 5}, {59949, 63129, 3}, {59950, 63130, 2}, {61664, 63131, 0},
};
constexpr uint32_t AF_STAT_ROW_ZERO_AS_TEXT = 3;

// A statistic row: one number of the account record (its kind is its code in the section's list).
class AttribStatRow : public UiCtlHandler {
public:
    // Puts the statistic control beneath this class. The row sends the name, text and number
    // messages to its own frame, and AnswerMsg below declines them, so they reach that control.
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = UiCtlStatProc; }
    void OnCreate(uintptr_t) override {
        // The section passes no create parameter; the kind comes from the code under which the row
        // was added to the list.
        m_kind = FrameGetChildCode(frameId);
        if (m_kind >= ATTRIB_STAT_ROW_KINDS) return;
        const AfStatRowKind& kind = AF_STAT_ROWS[m_kind];
        FrameSendMsg(frameId, UI_CTL_STAT_MSG_SET_NAME, (uintptr_t)TextGet(kind.label), nullptr);
        const wchar* tip = TextGet(kind.tooltip);
        // The size is in bytes and takes in the terminator: a tooltip of 10 characters passes (10
        // + 1) * 2 = 22 bytes.
        FrameSetTooltip(frameId, AF_TIP_STYLE, UiTipTextProc, (uintptr_t)tip, (StrLen(tip) + 1) * sizeof(wchar));
        FrameSetTooltipPlacement(frameId, AF_TIP_ANCHOR, AF_TIP_ALIGN, {0, 0});
        FrameSubscribeMsg(frameId, AF_UI_MSG_ACCOUNT_SET);
        FrameSubscribeMsg(frameId, AF_UI_MSG_ACCOUNT_CHANGE);
        // The broadcasts tell of later changes; a record that is already set has to be read here,
        // or the row would stay without a number until the next one.
        Refresh();
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != AF_UI_MSG_ACCOUNT_SET && hdr->msgId != AF_UI_MSG_ACCOUNT_CHANGE) return false;
        Refresh();
        return true;
    }

private:
    void Refresh() {
        if (m_kind >= ATTRIB_STAT_ROW_KINDS) return;
        const CharCliAcctNameData* account = AttribCallsGet().account ? AttribCallsGet().account() : nullptr;
        // A missing account record counts as 0, so before the record is set a row of kind 3 shows
        // text 63456 and the others show the number 0.
        const uint32_t value = account ? account->values[AF_STAT_ROWS[m_kind].value] : 0;
        if (m_kind == AF_STAT_ROW_ZERO_AS_TEXT && value == 0)
            FrameSendMsg(frameId, UI_CTL_STAT_MSG_SET_TEXT, (uintptr_t)TextGet(AF_TEXT_NO_NUMBER), nullptr);
        else
            FrameSendMsg(frameId, UI_CTL_STAT_MSG_SET_NUMBER, value, nullptr);
    }
    // Starts out of range, which makes Refresh do nothing until OnCreate has found a valid kind.
    uint32_t m_kind = ATTRIB_STAT_ROW_KINDS;
};

// A statistic section: a header over a list of rows.
class AttribStatSection : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The record's first word is the create parameter, here a pointer. When the record or that
        // word is null the section still gets its header and list, but the header has no text and
        // the list no rows.
        const AttribStatSectionCreate* create =
            record && *(const uintptr_t*)record ? (const AttribStatSectionCreate*)*(const uintptr_t*)record : nullptr;
        if (const uint32_t header =
                FrameCreate(frameId, AF_SECTION_STYLE, AF_SECTION_CHILD_HEADER, CtlTextProc, 0, nullptr)) {
            FrameSetTextStyle(header, AF_FONT_SECTION);
            if (create) CtlTextSetText(header, TextGet(create->headerText));
        }
        const uint32_t list = FrameCreate(frameId, AF_SECTION_STYLE, AF_SECTION_CHILD_LIST, CtlFrameListProc, 0, nullptr);
        if (!list || !create) return;
        // Tests one bit per kind, from 0 up, and hands the kind on as the child code that
        // AttribStatRow reads back. With rowKinds 4, (4 >> kind) & 1 is 1 at kind 2 alone, so one
        // row is added.
        for (uint32_t kind = 0; kind < ATTRIB_STAT_ROW_KINDS; ++kind)
            if ((create->rowKinds >> kind) & 1)
                CtlFrameListAddItem(list, AF_CHILD_STYLE, kind, AttribStatRowProc, 0);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        // The room still free. The header takes its height off the top first, so the list starts
        // right below it; swapping the codes in the loop would swap the two on screen.
        MathRect margins = {0, 0, layout.width, layout.height};
        for (uint32_t code : {AF_SECTION_CHILD_HEADER, AF_SECTION_CHILD_LIST})
            if (const uint32_t child = FrameGetChild(frameId, code))
                FrameMarginsPlace(child, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y, &margins,
                                  nullptr);
    }
    // Visits the same children in the same order as OnLayout, so the measured height agrees with
    // what the layout will use up. A child added to one must be added to the other.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        // A height of 0 or less is taken as no limit and replaced by 1,000,000, so the children
        // are not measured against an empty rectangle.
        MathRect margins = {0, 0, measure.width, measure.height > 0 ? measure.height : 1e6f};
        MathVec2 used = {0, 0};
        for (uint32_t code : {AF_SECTION_CHILD_HEADER, AF_SECTION_CHILD_LIST})
            if (const uint32_t child = FrameGetChild(frameId, code))
                FrameMarginsMeasure(child, FRAME_MARGINS_TOP | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_Y, &margins,
                                    &used, nullptr);
        *measure.result = used;
    }
};

// The general page: the account line, the notes text and the statistic section.
class AttribGeneralPage : public UiCtlHandler {
public:
    // Creates the children before filling them: ShowNotes and ShowAccount look their text up by
    // child code and return without a word when it is missing. The account line starts hidden,
    // since its name may not be known yet.
    void OnCreate(uintptr_t) override {
        FrameCreate(frameId, AF_CHILD_STYLE, AF_GENERAL_CHILD_TEXT, CtlTextMlProc, 0, nullptr);
        if (const uint32_t account =
                FrameCreate(frameId, AF_CHILD_STYLE, AF_GENERAL_CHILD_ACCOUNT, CtlTextMlProc, 0, nullptr))
            FrameShow(account, 0);
        // The row bits are 1 << 2 = 4, a single row of kind 2. The struct lives on this stack
        // frame; the section reads it while FrameCreate runs and keeps no pointer to it.
        const AttribStatSectionCreate section = {AF_TEXT_SECTION, 1u << ATTRIB_STAT_ROW_CHARACTERS};
        FrameCreate(frameId, AF_CHILD_STYLE, AF_GENERAL_CHILD_SECTION, AttribStatSectionProc, (uintptr_t)&section,
                    nullptr);
        ShowNotes();
        ShowAccount();
        // The account's changed numbers are not followed here, because the statistic rows
        // subscribe to that broadcast themselves.
        for (unsigned id : {AF_UI_MSG_ACCOUNT_SET, AF_UI_MSG_ACCOUNT_RENAME, AF_UI_MSG_HERO_ADDED, AF_UI_MSG_NOTES,
                            AF_UI_MSG_VALUE})
            FrameSubscribeMsg(frameId, id);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case AF_UI_MSG_ACCOUNT_SET:
        case AF_UI_MSG_ACCOUNT_RENAME: ShowAccount(); return true;
        case AF_UI_MSG_VALUE:
            // The first word names the value that changed. Other ids, or a null message, change
            // nothing but still count as answered.
            if (msg && *(const uint32_t*)msg == AF_VALUE_NOTES) ShowNotes();
            return true;
        case AF_UI_MSG_HERO_ADDED:
        case AF_UI_MSG_NOTES: ShowNotes(); return true;
        default: return false;
        }
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        // One line of the page's own text height serves as the gap below a shown text.
        const float line = FrameGetTextHeight(frameId);
        for (uint32_t code : {AF_GENERAL_CHILD_ACCOUNT, AF_GENERAL_CHILD_TEXT}) {
            const uint32_t child = FrameGetChild(frameId, code);
            // A hidden text takes neither room nor a gap. With a line of 16 and an account text 16
            // high, the notes start 32 below the top; with the account hidden they start at the
            // top.
            if (!child || !FrameIsShown(child)) continue;
            FrameMarginsPlace(child, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y, &margins,
                              nullptr);
            FrameMarginsShrink(line, FRAME_MARGINS_TOP, &margins);
        }
        if (const uint32_t section = FrameGetChild(frameId, AF_GENERAL_CHILD_SECTION)) {
            // The section stands at the left, at least 120 wide, below whatever the two texts have
            // used.
            FrameMarginsParams params = {FRAME_MARGINS_INPUT_MIN_WIDTH, AF_SECTION_WIDTH, 0, {}, {}};
            FrameMarginsPlace(section, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_X, &margins,
                              &params);
        }
    }

private:
    void ShowNotes() {
        const uint32_t text = FrameGetChild(frameId, AF_GENERAL_CHILD_TEXT);
        if (!text) return;
        const wchar* notes = TextGet(AF_TEXT_GENERAL);
        CtlTextMlSetText(text, notes);
        FrameShow(text, notes && notes[0]);
        // OnLayout skips hidden texts, so a change of visibility moves what lies below and needs a
        // new layout.
        FrameInvalidateLayout(frameId);
    }
    void ShowAccount() {
        const uint32_t line = FrameGetChild(frameId, AF_GENERAL_CHILD_ACCOUNT);
        if (!line) return;
        const CharCliAcctNameData* account = AttribCallsGet().account ? AttribCallsGet().account() : nullptr;
        // The record can exist before it has a name; a null or an empty name hides the line
        // instead of showing text 59947 around nothing.
        const bool named = account && account->name && account->name[0];
        if (named) CtlTextMlSetText(line, AttribGeneralAccountText(account->name));
        FrameShow(line, named);
        FrameInvalidateLayout(frameId);
    }
};

// OnCreate builds the children for the desktop or the mobile HUD and then shows the start agent.
// After that the deck builder's broadcast names the agent, and ShowAgent is the one place that
// changes it and passes it to the portrait, professions and name. The children are found by their
// codes whenever they are needed, so a child that was not created is skipped.
class AttribFrame : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const AttribCalls& calls = AttribCallsGet();
        // Read once and kept: OnLayout must arrange the same set of children that is created here,
        // so the value must not change while the window lives.
        m_mobile = calls.mobileHud();
        uint32_t start = calls.controlledAgent();
        if (m_mobile) {
            // These three parts are created with agent 0; the deck tab further down gets the start
            // agent in the same place of its record.
            const GmDeckBuilderCreate roster = {0, GM_DECK_PANE_ROSTER}, pane = {0, GM_DECK_PANE_ATTRIBUTES},
                                      row = {0, GM_DECK_PANE_PROFESSION};
            FrameCreate(frameId, AF_CHILD_STYLE, AF_CHILD_DECK_ROSTER, GmDeckBuilderProc, (uintptr_t)&roster, nullptr);
            // Asked after the roster exists, so that it can take part in the answer. start already
            // holds the controlled agent and keeps it unless a listener writes another.
            FrameBroadcastMsg(GM_DECK_BUILDER_UI_MSG_GET_AGENT, 0, &start);
            FrameCreate(frameId, AF_CHILD_STYLE, AF_CHILD_DECK_PANE, GmDeckBuilderProc, (uintptr_t)&pane, nullptr);
            FrameCreate(frameId, AF_CHILD_STYLE, AF_CHILD_DECK_ROW, GmDeckBuilderProc, (uintptr_t)&row, nullptr);
        }
        FrameCreate(frameId, AF_CHILD_STYLE, ATTRIB_FRAME_CHILD_STATS, AttribStatsProc, 0, nullptr);
        if (!m_mobile && calls.dollProc)
            if (const uint32_t doll = FrameCreate(frameId, AF_DOLL_STYLE, AF_CHILD_DOLL, calls.dollProc, 0, nullptr)) {
                const GmAgentDollView view = {0, 1};
                const GmDollMouse mouse = {0, 0, 14};
                FrameSendMsg(doll, AGENT_DOLL_MSG_VIEW, (uintptr_t)&view, nullptr);
                FrameSendMsg(doll, AGENT_DOLL_MSG_MOUSE, (uintptr_t)&mouse, nullptr);
            }
        const uint32_t tabs = FrameCreate(frameId, AF_CHILD_STYLE, ATTRIB_FRAME_CHILD_TABS, UiCtlPageSkinProc, 0, nullptr);
        if (const uint32_t text = FrameCreate(frameId, AF_TEXT_STYLE, ATTRIB_FRAME_CHILD_PROFESSIONS, CtlTextProc, 0, nullptr))
            FrameSetTextStyle(text, AF_FONT_PROFESSIONS);
        if (const uint32_t text = FrameCreate(frameId, AF_TEXT_STYLE, ATTRIB_FRAME_CHILD_NAME, CtlTextProc, 0, nullptr)) {
            FrameSetTextStyle(text, AF_FONT_NAME);
            // A first text until ShowAgent replaces it with the agent's name; it remains when
            // there is no start agent or that agent has no name.
            if (const wchar* name = calls.playerName ? calls.playerName() : nullptr) CtlTextSetText(text, name);
        }
        // The flags passed at creation are the starting state; later ones arrive through
        // AF_UI_MSG_PLAYER_FLAGS in AnswerMsg.
        if (calls.badgeListProc)
            if (const uint32_t badges = FrameCreate(frameId, AF_CHILD_STYLE, AF_CHILD_BADGES, calls.badgeListProc,
                                                    calls.playerFlags(), nullptr))
                FrameSendMsg(badges, GM_CTL_BADGE_LIST_MSG_SET_VALUE, AF_BADGE_VALUE, nullptr);
        if (tabs) {
            if (m_mobile) {
                const GmDeckBuilderCreate deck = {start, GM_DECK_PANE_SKILLS};
                const CtlPageItem item = {TextGet(AF_TAB_TEXTS[ATTRIB_TAB_DECK]), AF_DECK_PAGE_STYLE, (int32_t)ATTRIB_TAB_DECK,
                                          GmDeckBuilderProc, (uintptr_t)&deck};
                CtlPageAddPage(tabs, item);
            }
            // The order of these calls differs from the tab numbers, which are 1, 2 and 0. Each
            // page carries its number as its code, and that code is what gets selected and
            // remembered, so the order can change without touching the remembered tab.
            AddTab(tabs, ATTRIB_TAB_FACTIONS, AttribFactionsProc);
            AddTab(tabs, ATTRIB_TAB_TITLES, AttribTitlesProc);
            AddTab(tabs, ATTRIB_TAB_GENERAL, AttribGeneralPageProc);
            // Selected after the pages have been added, because the start tab may be any of them.
            CtlPageSelectPage(tabs, (int32_t)AttribFrameStartTab(s_rememberedTab, m_mobile));
        }
        ShowProfessions();
        // Comes after the children are made: ShowAgent looks up the portrait, professions and name
        // by code, and one created later would miss the start agent.
        ShowAgent(start);
        FrameSubscribeMsg(frameId, ATTRIB_UI_MSG_PROFESSIONS);
        FrameSubscribeMsg(frameId, AF_UI_MSG_PLAYER_FLAGS);
        FrameSubscribeMsg(frameId, ATTRIB_UI_MSG_DECK_BUILDER_AGENT);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode != ATTRIB_FRAME_CHILD_TABS || notify.notifyId != CTL_PAGE_NOTIFY_SELECTED) return;
        const int32_t page = CtlPageGetCurrentPage(notify.childId);
        // A negative page means that none is current; the last remembered tab then stays.
        if (page >= 0) s_rememberedTab = (uint32_t)page;
    }
    // Cuts the window up from the top, with margins as the room still free. y1 is the top edge and
    // falls as room is used, so the order of the steps is the order on screen. Portrait, name,
    // badges and professions form the head; the statistics follow, and the tabs get the rest.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        // A third of the width, but at least 50: a window 300 wide gives 100, one 120 wide gives
        // 50 instead of 40.
        const float column = std::max(layout.width / 3, AF_MOBILE_COLUMN_MIN);
        if (m_mobile) {
            if (const uint32_t bar = FrameGetChild(frameId, AF_CHILD_DECK_ROSTER))
                FrameMarginsPlace(bar, FRAME_MARGINS_LEFT | FRAME_MARGINS_FILL_Y | FRAME_MARGINS_CONSUME_X, &margins,
                                  nullptr);
            FrameMarginsShrink(AF_MOBILE_BAR_GAP, FRAME_MARGINS_LEFT, &margins);
        }
        // Kept because the head narrows margins from the left; the parts below the head start
        // again from this full width.
        const MathRect afterBar = margins;
        // The portrait and the two text lines beside it.
        float portrait = 0;
        if (const uint32_t doll = FrameGetChild(frameId, AF_CHILD_DOLL)) {
            FrameMarginsParams fixed = {FRAME_MARGINS_INPUT_WIDTH | FRAME_MARGINS_INPUT_HEIGHT, AF_PORTRAIT, AF_PORTRAIT,
                                        {}, {}};
            // Uses up width but no height, so the name and professions stand beside the portrait
            // and not below it.
            FrameMarginsPlace(doll, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_X, &margins, &fixed);
            portrait = fixed.placedSize.y;
        }
        FrameMarginsShrink(AF_LEFT, FRAME_MARGINS_LEFT, &margins);
        FrameMarginsShrink(AF_TOP, FRAME_MARGINS_TOP, &margins);
        // Moves the text lines right by the column less 16, for example 100 - 16 = 84, before they
        // are centred in what remains.
        if (m_mobile) FrameMarginsShrink(column - AF_MOBILE_COLUMN_BACK, FRAME_MARGINS_LEFT, &margins);
        const float textTop = margins.y1;
        const uint32_t lineFlags = FRAME_MARGINS_TOP | FRAME_MARGINS_CONSUME_Y |
                                   (m_mobile ? FRAME_MARGINS_CENTER : FRAME_MARGINS_LEFT);
        const uint32_t name = FrameGetChild(frameId, ATTRIB_FRAME_CHILD_NAME);
        // Filled in when the name is placed. The badges take their position and height from it, so
        // the name has to be placed first.
        FrameMarginsParams nameAt = {};
        if (name) FrameMarginsPlace(name, lineFlags, &margins, &nameAt);
        // The badges on the name's line, after the name.
        if (const uint32_t badges = FrameGetChild(frameId, AF_CHILD_BADGES)) {
            // On the desktop the name starts at 52 + 10 = 62. If it is 80 wide, the badges start
            // at 62 + 80 + 2 = 144 and, with the right edge at 300, get 156. A name that reaches
            // the edge leaves them a width of 0, not a negative one.
            const float x = nameAt.placedPosition.x + nameAt.placedSize.x + AF_BADGE_GAP;
            FrameSetRect(badges, {x, nameAt.placedPosition.y - 1},
                         {std::max(margins.x1 - x, 0.f), nameAt.placedSize.y + 1});
        }
        FrameMarginsShrink(AF_LINE_GAP, FRAME_MARGINS_TOP, &margins);
        if (const uint32_t professions = FrameGetChild(frameId, ATTRIB_FRAME_CHILD_PROFESSIONS))
            FrameMarginsPlace(professions, lineFlags, &margins, nullptr);
        // The height used since textTop: a name of 18, the gap of 6 and professions of 16 make 40.
        const float texts = textTop - margins.y1;
        margins = afterBar;
        // The taller side decides where the head ends: with a portrait of 52 and texts of 40, the
        // rest starts 54 below the top.
        FrameMarginsShrink(std::max(portrait, texts) + AF_BADGE_GAP, FRAME_MARGINS_TOP, &margins);
        const uint32_t stats = FrameGetChild(frameId, ATTRIB_FRAME_CHILD_STATS);
        if (!m_mobile) {
            if (stats)
                FrameMarginsPlace(stats, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y, &margins,
                                  nullptr);
            FrameMarginsShrink(AF_STATS_GAP, FRAME_MARGINS_TOP, &margins);
        } else {
            // The statistics and the profession row in a column on the left, the attribute pane below them.
            MathRect left = margins;
            const uint32_t columnFlags = FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_Y;
            for (uint32_t child : {stats, FrameGetChild(frameId, AF_CHILD_DECK_ROW)}) {
                FrameMarginsParams width = {FRAME_MARGINS_INPUT_WIDTH, column, 0, {}, {}};
                if (child) FrameMarginsPlace(child, columnFlags, &left, &width);
            }
            FrameMarginsShrink(AF_STATS_GAP, FRAME_MARGINS_TOP, &left);
            // Placed last in the column, since it fills the height that the statistics and the
            // profession row have left.
            if (const uint32_t pane = FrameGetChild(frameId, AF_CHILD_DECK_PANE)) {
                FrameMarginsParams width = {FRAME_MARGINS_INPUT_WIDTH, column, 0, {}, {}};
                FrameMarginsPlace(pane, FRAME_MARGINS_LEFT | FRAME_MARGINS_FILL_Y, &left, &width);
            }
            // Steps over the column in the original rectangle: with a column of 100 the tabs start
            // 108 further right.
            FrameMarginsShrink(column + AF_MOBILE_BAR_GAP, FRAME_MARGINS_LEFT, &margins);
            FrameMarginsShrink(AF_STATS_GAP, FRAME_MARGINS_TOP, &margins);
        }
        // Fills both directions, so it has to come after everything else has taken its share.
        if (const uint32_t tabs = FrameGetChild(frameId, ATTRIB_FRAME_CHILD_TABS))
            FrameMarginsPlace(tabs, FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y, &margins, nullptr);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        // The message word is the agent id itself here, while the professions and player flags
        // broadcasts pass a pointer to a record. Reading one as the other would use an id as an
        // address.
        if (hdr->msgId == ATTRIB_UI_MSG_DECK_BUILDER_AGENT) {
            ShowAgent((uint32_t)msg);
            return true;
        }
        if (hdr->msgId == ATTRIB_UI_MSG_PROFESSIONS) {
            // The broadcast comes for other agents too; their changes are answered without
            // touching the text.
            if (msg && *(const uint32_t*)msg == m_agent) ShowProfessions();
            return true;
        }
        if (hdr->msgId == AF_UI_MSG_PLAYER_FLAGS) {
            const CharUiPlayerFlags* flags = (const CharUiPlayerFlags*)msg;
            // A table without playerId cannot tell the players apart, so the flags of any player
            // are then taken.
            const AttribCalls& calls = AttribCallsGet();
            // Why: the broadcast tells every player's flags; the badges are the local player's own.
            if (flags && (!calls.playerId || flags->player == calls.playerId()))
                if (const uint32_t badges = FrameGetChild(frameId, AF_CHILD_BADGES))
                    FrameSendMsg(badges, GM_CTL_BADGE_LIST_MSG_SET_BITS, flags->flags, nullptr);
            return true;
        }
        return false;
    }
    uint32_t Agent() const { return m_agent; }

private:
    // Wraps the page in a view: the tab's own procedure is CtlViewProc, and the description tells
    // that view which page to create inside. The deck tab does not come through here; it is added
    // directly with its own style.
    void AddTab(uint32_t tabs, uint32_t tab, FrameProc pageProc) {
        const CtlViewPageDesc content = {0, pageProc, 0};
        const CtlPageItem item = {TextGet(AF_TAB_TEXTS[tab]), AF_VIEW_STYLE, (int32_t)tab, CtlViewProc,
                                  (uintptr_t)&content};
        CtlPageAddPage(tabs, item);
    }
    void ShowAgent(uint32_t agent) {
        // Agent 0 leaves the window on the agent it shows, and a repeated broadcast for the same
        // agent does no work.
        if (!agent || agent == m_agent) return;
        // Set before ShowProfessions, which reads m_agent and not the argument.
        m_agent = agent;
        if (const uint32_t doll = FrameGetChild(frameId, AF_CHILD_DOLL))
            FrameSendMsg(doll, AGENT_DOLL_MSG_SET_AGENT, agent, nullptr);
        ShowProfessions();
        if (const uint32_t name = FrameGetChild(frameId, ATTRIB_FRAME_CHILD_NAME))
            if (const wchar* coded = AttribCallsGet().agentName(agent)) CtlTextSetText(name, coded);
    }
    void ShowProfessions() {
        const uint32_t text = FrameGetChild(frameId, ATTRIB_FRAME_CHILD_PROFESSIONS);
        if (const wchar* coded = text && m_agent ? AttribFrameProfessions(m_agent) : nullptr)
            CtlTextSetText(text, coded);
    }

    // 0 until the first ShowAgent, so the start agent differs from it and gets past the test for a
    // repeated agent.
    uint32_t m_agent = 0;
    bool m_mobile = false;
};

} // namespace

// The deck tab exists on the mobile HUD alone, so the desktop must not start on it. Remembered 4
// gives 3 on the mobile HUD and 1 on the desktop; remembered 3 gives 1 on the desktop; 2 stays 2
// on both; a number above 4 gives 1.
uint32_t AttribFrameStartTab(uint32_t remembered, bool mobileHud) {
    if (remembered == ATTRIB_TAB_NONE) return mobileHud ? ATTRIB_TAB_DECK : ATTRIB_TAB_FACTIONS;
    if (!mobileHud && remembered == ATTRIB_TAB_DECK) return ATTRIB_TAB_FACTIONS;
    return remembered < ATTRIB_TAB_NONE ? remembered : ATTRIB_TAB_FACTIONS;
}

uint32_t& AttribFrameRememberedTab() {
    return s_rememberedTab;
}

const wchar* AttribFrameProfessions(uint32_t agent) {
    const AttribCalls& calls = AttribCallsGet();
    // Both start at 0, which stands for no profession, so an agent for which nothing is filled in
    // ends at null.
    uint32_t primary = 0, secondary = 0;
    calls.professions(agent, &primary, &secondary);
    // Text 767 joins two names and is used when both are there. Professions (3, 5) give the joined
    // text, (3, 0) the primary's name alone, and (0, 5) null, since a secondary without a primary
    // is not shown.
    if (primary && secondary) {
        TArray<wchar> first, second;
        TextAppendCoded(&first, TextGet(calls.professionName(primary)));
        TextAppendCoded(&second, TextGet(calls.professionName(secondary)));
        return TextFormat(AF_TEXT_PROFESSIONS, TEXT_PARAM_SEGMENT1, (const wchar*)first.Ptr(), TEXT_PARAM_SEGMENT1 + 1,
                          (const wchar*)second.Ptr());
    }
    if (primary) return TextGet(calls.professionName(primary));
    return nullptr;
}

const wchar* AttribGeneralAccountText(const wchar* accountName) {
    // Why quoted: the name is the player's own text inside a marked-up line; none of it may read as markup.
    const unsigned chars = StrLen(accountName);
    std::u16string literal(chars + 1, u'\0');
    // The count returned here, not the length of the name, goes into the prefix and into the cut
    // below.
    const unsigned written = TextCopyLiteral(literal.data(), accountName, chars + 1);
    wchar prefix[24];
    // The number must match the characters that follow, or the quote would end too early or run on
    // into the line's own text. With 3 characters written for "Abc" the result is <quote=3>Abc.
    // The longest prefix, with a ten-digit number, needs 19 of the 24 places including the
    // terminator.
    StrPrintf(prefix, 24, u"<quote=%u>", written);
    const std::u16string quoted = std::u16string(prefix) + literal.substr(0, written);
    // quoted is a local string, so its pointer holds just for this call. The result is scratch
    // text, which ShowAccount hands to its control at once.
    return TextFormat(AF_TEXT_ACCOUNT, TEXT_PARAM_STR1, (const wchar*)quoted.c_str());
}

// The classes are private to this file; this procedure and the three below are how other code and
// FrameCreate reach them. UiCtlInstance ties a frame to its handler object.
int32_t AttribFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<AttribFrame>::Proc(hdr, msg, result);
}

int32_t AttribGeneralPageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<AttribGeneralPage>::Proc(hdr, msg, result);
}

int32_t AttribStatSectionProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<AttribStatSection>::Proc(hdr, msg, result);
}

// Registered by the section for its list items. The row finds its kind through its child code, so
// it has to be created under a code below ATTRIB_STAT_ROW_KINDS to show anything.
int32_t AttribStatRowProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<AttribStatRow>::Proc(hdr, msg, result);
}
