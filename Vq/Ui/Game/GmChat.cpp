// GmChat.cpp: the chat window: composing and sending a line, the local and game-master commands, the tabs
// and the window's states, the message edit's validation and the filter bar.
#include "Vq/Ui/Game/GmChat.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/TokenTable.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlEditAuto.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Net/Msg/MsgRules.h"
#include "Vq/Chat/ChatLog.h"
#include "Vq/Comm/CommCli.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlEditBox.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/GmChatLocal.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstring>

namespace {

// ---- Tables

struct ChatTabRow {
    // The tab number, not the row's place in the table. Rows stand in the order in which BuildTabs
    // adds the pages (0, 2, 3, 4, 1, 5), while s_tabCommTypes, s_tabColours and the page codes go
    // by this number, so row 1 describes tab 2.
    uint32_t tab;
    uint32_t flags; // 1 disabled for observers, 2 disabled while not in a guild
    uint32_t caption;
    uint32_t observerCaption;
    // Registered with Shift in OnCreate and turned back into a tab by GmChatKeyToTab, which holds
    // the same pairs a second time. The two must change together: key 53 stands in the fifth row,
    // tab 1, and GmChatKeyToTab(53) gives 1.
    uint32_t hotKey;
};
constexpr uint32_t CHAT_TAB_FLAG_NOT_OBSERVER = 1, CHAT_TAB_FLAG_GUILD = 2;
const ChatTabRow s_chatTabs[CHAT_TABS] = {
    {0, 1, 722, GM_CHAT_TEXT_NONE, 49}, {2, 2, 723, GM_CHAT_TEXT_NONE, 50},
    {3, 0, 725, 724, 51},               {4, 1, 726, GM_CHAT_TEXT_NONE, 52},
    {1, 2, 16194, GM_CHAT_TEXT_NONE, 53}, {5, 0, 727, GM_CHAT_TEXT_NONE, 3},
};
static_assert(sizeof(s_chatTabs) / sizeof(s_chatTabs[0]) == CHAT_TABS, "one row per tab");

// Indexed by tab number. Each value needs a case in GmChatCommTypeDesignator, because
// GmChatComposeLine asserts on a tab whose type has no designator. Tab 5 maps to 14, whose
// designator is the double quote.
const uint32_t s_tabCommTypes[CHAT_TABS] = {3, 0, 9, 11, 12, 14};
const uint32_t s_tabColours[CHAT_TABS] = {0xFFFFFFFF, 0xFFFFC060, 0xFF00FF60, 0xFF80C0FF, 0xFFFFC0C4, 0xFFE0E0E0};

struct ChatFilterRow {
    uint32_t commType, caption, observerCaption;
};
// A row's index is also its button's child code and its place in the bar from the left, so
// reordering rows moves the buttons, and the notifications follow. The list is not the tab list:
// type 6 has a filter but no tab, and type 14 has a tab but no filter.
const ChatFilterRow s_chatFilters[] = {
    {3, 718, 718}, {9, 717, 717}, {11, 720, 719}, {12, 721, 721}, {0, 27504, 27504}, {6, 716, 716},
};
constexpr unsigned CHAT_FILTERS = sizeof(s_chatFilters) / sizeof(s_chatFilters[0]);
static_assert(CHAT_FILTERS == 6, "six filter buttons");

const wchar* const CHAT_FORM = u"GmChat";
const wchar* const CHAT_FORM_MESSAGE = u"GmChat-MessageOnly";
const wchar* const CHAT_FORM_NAME = u"GmChat-NameAndMessage";
constexpr uint32_t CHAT_COLOUR_PLAIN = 0xFFFFFFFF;
constexpr uint32_t CHAT_KEY_FLAGS_TAB = FRAME_KEY_SHIFT;
constexpr uint32_t CHAT_KEY_FLAGS_COMMAND = FRAME_KEY_ANY_MODIFIERS;
constexpr uint32_t CHAT_KEY_GRAB_FLAGS = 5;
constexpr float CHAT_WARNING_MAX_WIDTH = 400;

// Set as the last part of the window's state is in place in OnCreate and cleared in OnDestroy, so
// GmChatIsCreated still answers false while the window is choosing its first state and tab.
bool s_chatCreated = false;

// The window's forms as built in, used when the content's form file has none of that name: the filter bar
// at the top, the log, the tab row, the state button and the edits at the bottom (form units, y down).
constexpr FrameIntSize CHAT_FORM_SIZE = {400, 300};
constexpr uint32_t CHAT_FORM_ALL = FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_TOP | FRAME_FORM_BOTTOM;
constexpr uint32_t CHAT_FORM_BOTTOM_ROW = FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_BOTTOM;
constexpr uint32_t CHAT_FORM_CORNER = FRAME_FORM_LEFT | FRAME_FORM_BOTTOM;

// Builds the control table anew for the form name asked for; only the message edit differs. With a
// name edit, which covers 44 to 154, the message starts at 158 and is 242 wide; without it, it
// starts at 44 and is 356 wide. Both end at 400, the form's right edge. The name row is in the
// table either way, and SetState decides whether that edit is visible.
void ChatApplyForm(uint32_t frameId, const wchar* formName) {
    const bool withName = StrCmp(formName, CHAT_FORM_NAME) == 0;
    const FrameFormControl controls[] = {
        {GM_CHAT_CHILD_FILTERS, 0, 0, 400, 24, FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0, 0},
        {GM_CHAT_CHILD_LOG, 0, 24, 400, 220, CHAT_FORM_ALL, 0, 0},
        {GM_CHAT_CHILD_TABS, 0, 244, 400, 24, CHAT_FORM_BOTTOM_ROW, 0, 0},
        {GM_CHAT_CHILD_STATE, 0, 268, 40, 32, CHAT_FORM_CORNER, 0, 0},
        {GM_CHAT_CHILD_NAME, 44, 272, 110, 24, CHAT_FORM_CORNER, 0, 0},
        {GM_CHAT_CHILD_MESSAGE, withName ? 158 : 44, 272, withName ? 242 : 356, 24, CHAT_FORM_BOTTOM_ROW, 0, 0},
    };
    FrameRegisterForm(frameId, formName, CHAT_FORM_SIZE, sizeof(controls) / sizeof(controls[0]), controls);
}

// The set is space and codes 9 to 13, the same characters GmChatClassifyCommand passes to
// StrTokenize as delimiters. The two must stay equal, since the classifier finds the word's end
// with this test and its text with the tokenizer.
bool ChatIsBlank(wchar c) {
    return c == 32 || (c >= 9 && c <= 13);
}

// ---- Commands

enum : uint32_t { CHAT_WORD_WIKI, CHAT_WORD_REPORT, CHAT_WORD_HELP };
enum : uint32_t { CHAT_GM_WORD_DUMP, CHAT_GM_WORD_EXAMINE, CHAT_GM_WORD_TOGGLE_EXAMINE };

const CTokenTable& ChatLocalWords() {
    static const TokenEntry rows[] = {
        {u"wiki", CHAT_WORD_WIKI},   {u"report", CHAT_WORD_REPORT}, {u"help", CHAT_WORD_HELP},
        {u"도움", CHAT_WORD_HELP},   {u"도움줘", CHAT_WORD_HELP},   {u"aide", CHAT_WORD_HELP},
        {u"hilfe", CHAT_WORD_HELP},  {u"aiuto", CHAT_WORD_HELP},    {u"ayuda", CHAT_WORD_HELP},
        {u"幫助", CHAT_WORD_HELP},   {u"帮助", CHAT_WORD_HELP},     {u"ヘルプ", CHAT_WORD_HELP},
        {u"pomoc", CHAT_WORD_HELP},
    };
    static CTokenTable table;
    // The comma expression makes Initialize part of a function static's initialisation, so it runs
    // once, on the first call, and after the table itself has been constructed.
    static const bool built = (table.Initialize(sizeof(rows) / sizeof(rows[0]), rows), true);
    (void)built;
    return table;
}

const CTokenTable& ChatGameMasterWords() {
    static const TokenEntry rows[] = {
        {u".chatDump", CHAT_GM_WORD_DUMP},
        {u".examine", CHAT_GM_WORD_EXAMINE},
        {u".toggleexamine", CHAT_GM_WORD_TOGGLE_EXAMINE},
    };
    static CTokenTable table;
    static const bool built = (table.Initialize(sizeof(rows) / sizeof(rows[0]), rows), true);
    (void)built;
    return table;
}

} // namespace

// ---- Channels and composing

uint32_t GmChatTabToCommType(uint32_t tab) {
    if (tab >= CHAT_TABS) ASSERT_TEXT("tab < CHAT_TABS");
    return s_tabCommTypes[tab];
}

// Returns the character that leads a line on this channel, or 0 for a type that cannot be
// addressed from the edit. GmChatIsDesignated lists the same six characters plus the slash, so a
// new designator has to be added there too.
wchar GmChatCommTypeDesignator(uint32_t commType) {
    switch (commType) {
    case 3: return u'!';
    case 0: return u'%';
    case 9: return u'@';
    case 11: return u'#';
    case 12: return u'$';
    case 14: return u'"';
    default: return 0;
    }
}

// Returns -1 for a key that selects no tab. Callers must test the sign before casting, because the
// tab number is unsigned everywhere else.
int32_t GmChatKeyToTab(uint32_t key) {
    switch (key) {
    case 49: return 0;
    case 53: return 1;
    case 50: return 2;
    case 51: return 3;
    case 52: return 4;
    case 3: return 5;
    default: return -1;
    }
}

uint32_t GmChatTabHotKey(unsigned row) {
    if (row >= CHAT_TABS) ASSERT_TEXT("row < CHAT_TABS");
    return s_chatTabs[row].hotKey;
}

// The slash counts as a designator, so a command line goes out without a channel character in
// front of it. Null and empty text are not designated.
bool GmChatIsDesignated(const wchar* message) {
    if (!message) return false;
    switch (message[0]) {
    case u'!': case u'"': case u'#': case u'$': case u'%': case u'/': case u'@': return true;
    default: return false;
    }
}

// Produces the line to send and returns its length without the terminator. Tab 0 with "hello"
// gives "!hello"; tab 5 with the name "Ann" and "hi" gives a double quote followed by "Ann,hi";
// "@hi" stays as it is on any tab. Null message or name is taken as empty.
unsigned GmChatComposeLine(uint32_t tab, const wchar* message, const wchar* name, wchar* line, unsigned lineChars) {
    if (tab >= CHAT_TABS) ASSERT_TEXT("tab < CHAT_TABS");
    if (!line || !lineChars) ASSERT_TEXT("line");
    if (!message) message = u"";
    unsigned length = 0;
    const auto put = [&](const wchar* text) {
        // Stops one character short of the buffer so that the terminator written at the end has
        // room. With lineChars 4, tab 0 and "hello" the result is "!he", length 3; text that does
        // not fit is dropped without a report.
        for (; *text && length + 1 < lineChars; ++text) line[length++] = *text;
    };
    // A designator typed by the player beats the tab. On tab 5 this also means that the name
    // edit's text is left out of the line.
    if (!GmChatIsDesignated(message)) {
        const wchar designator = GmChatCommTypeDesignator(GmChatTabToCommType(tab));
        if (!designator) ASSERT_TEXT("designator");
        const wchar lead[2] = {designator, 0};
        put(lead);
        if (tab == 5) {
            put(name ? name : u"");
            put(u",");
        }
    }
    put(message);
    line[length] = 0;
    return length;
}

bool GmChatLineHasContent(const wchar* line) {
    if (!line || !line[0]) return false;
    // The first character is skipped as the designator, so "!" followed by blanks has no content.
    // On tab 5 the name and comma already count as content, which is why SendLine tests for an
    // empty message separately.
    const wchar* p = line + 1;
    while (*p && ChatIsBlank(*p)) ++p;
    return *p != 0;
}

// Splits a slash line into its first word and the rest. For "/wiki  red dye" the word is "wiki"
// and the argument "red dye"; for "/help" the argument is the empty string. The argument points
// into message, so it lives no longer than that text. It is null when the line is no slash line or
// the word is too long, but it is set for a word that turns out to be unknown.
GmChatCommand GmChatClassifyCommand(const wchar* message, bool gameMaster, const wchar** argument) {
    if (argument) *argument = nullptr;
    if (!message || message[0] != u'/') return GM_CHAT_COMMAND_NONE;
    const wchar* cursor = message + 1;
    wchar word[GM_CHAT_LINE_CHARS];
    // Why: a word that does not fit the buffer is no keyword; it must not match on its cut front.
    const wchar* end = cursor;
    while (*end && !ChatIsBlank(*end)) ++end;
    if ((unsigned)(end - cursor) >= GM_CHAT_LINE_CHARS) return GM_CHAT_COMMAND_NONE;
    StrTokenize(&cursor, word, GM_CHAT_LINE_CHARS, u" \t\n\v\f\r");
    const wchar* rest = end;
    while (*rest && ChatIsBlank(*rest)) ++rest;
    if (argument) *argument = rest;
    if (gameMaster) {
        uint32_t value = 0;
        ChatGameMasterWords().Find(word, &value);
        switch (value) {
        case CHAT_GM_WORD_DUMP: return GM_CHAT_COMMAND_CHAT_DUMP;
        case CHAT_GM_WORD_EXAMINE: return GM_CHAT_COMMAND_EXAMINE;
        case CHAT_GM_WORD_TOGGLE_EXAMINE: return GM_CHAT_COMMAND_TOGGLE_EXAMINE;
        default: break;
        }
    }
    uint32_t local = 0;
    if (!ChatLocalWords().Find(word, &local)) return GM_CHAT_COMMAND_NONE;
    switch (local) {
    case CHAT_WORD_WIKI: return GM_CHAT_COMMAND_WIKI;
    case CHAT_WORD_REPORT: return GM_CHAT_COMMAND_REPORT;
    case CHAT_WORD_HELP: return GM_CHAT_COMMAND_HELP;
    default: return GM_CHAT_COMMAND_NONE;
    }
}

bool GmChatWikiHasSearch(const wchar* argument) {
    if (!argument) return false;
    for (; *argument; ++argument)
        if (!ChatIsBlank(*argument)) return true;
    return false;
}

// Unlike GmChatTabToCommType, this accepts a number out of range and answers with the plain
// colour, so it can be asked before a tab has been chosen.
uint32_t GmChatTabColour(uint32_t tab) {
    return tab < CHAT_TABS ? s_tabColours[tab] : CHAT_COLOUR_PLAIN;
}

bool GmChatIsCreated() {
    return s_chatCreated;
}

namespace {

// ---- The edits' class, the warning tip and the filter bar

int32_t GmChatWarningTipProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = UiCtlTipProc;
        return 0;
    case FRAME_MSG_CREATE:
        FrameCreate(hdr->frameId, 0, 0, CtlTextMlProc, 0, nullptr);
        break;
    case FRAME_MSG_LAYOUT: {
        const FrameMsgLayout* layout = (const FrameMsgLayout*)msg;
        if (const uint32_t text = FrameGetChild(hdr->frameId, 0); text && layout)
            FrameSetRect(text, {0, 0}, {layout->width, layout->height});
        break;
    }
    // Sizes the tip from its text child alone and does not pass the message on. The offered width
    // is used when it lies between 0 and the maximum: 250 stays 250, while 0 or 900 becomes 400,
    // which makes long warnings wrap.
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* measure = (const FrameMsgMeasure*)msg;
        const uint32_t text = FrameGetChild(hdr->frameId, 0);
        if (measure && measure->result && text) {
            const float width = measure->width > 0 && measure->width < CHAT_WARNING_MAX_WIDTH ? measure->width
                                                                                               : CHAT_WARNING_MAX_WIDTH;
            FrameMeasure(measure->result, text, {width, measure->height});
            if (measure->result->x > CHAT_WARNING_MAX_WIDTH) measure->result->x = CHAT_WARNING_MAX_WIDTH;
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// The frame's origin in root units (the sum of the origins up the tree).
MathVec2 ChatRootOrigin(uint32_t frameId) {
    MathVec2 origin = {0, 0};
    // Each position is relative to the frame's parent, so walking up until there is no parent and
    // adding the origins gives the place in the root.
    for (uint32_t frame = frameId; frame; frame = FrameGetParent(frame)) {
        MathVec2 position = {0, 0};
        FrameGetGeometry(frame, &position, nullptr, nullptr, nullptr);
        origin.x += position.x;
        origin.y += position.y;
    }
    return origin;
}

// Places the tip in the edit's own coordinates, since it is the edit's child; the root origin
// serves only to tell which half of the screen the edit is in. For an edit at x 40, 240 wide, in a
// root 1000 wide, the centre is 160, left of 500, so the tip starts at x 240, the edit's right
// edge. Does nothing when no warning is up.
void ChatPlaceWarningTip(uint32_t edit) {
    const uint32_t tip = FrameGetChild(edit, GM_CHAT_EDIT_CHILD_WARNING);
    if (!tip) return;
    MathVec2 editSize = {0, 0}, rootSize = {0, 0}, tipSize = {0, 0};
    FrameGetGeometry(edit, nullptr, &editSize, nullptr, nullptr);
    FrameGetRootSize(&rootSize);
    // The tip is measured afresh each time because its text may have been replaced since the last
    // layout.
    FrameMeasure(&tipSize, tip, {CHAT_WARNING_MAX_WIDTH, rootSize.y});
    const MathVec2 origin = ChatRootOrigin(edit);
    const float centreX = origin.x + editSize.x / 2, centreY = origin.y + editSize.y / 2;
    // Beside the edit toward the middle of the screen: right of an edit in the left half, below one in the
    // upper half (y grows upward).
    const float x = centreX < rootSize.x / 2 ? editSize.x : -tipSize.x;
    const float y = centreY > rootSize.y / 2 ? -tipSize.y : editSize.y;
    FrameSetRect(tip, {x, y}, tipSize);
}

// A class laid over both the message and the name edit. It hands keys and the colour question to
// the window through notifications, and the window tells the two edits apart by child code.
int32_t GmChatEditProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_KEY_DOWN:
        // The window handles the key first, then the break lets the edit's own class have it as
        // well. The record is passed by address, so it may be read only during the notification.
        FrameNotify(hdr->frameId, GM_CHAT_NOTIFY_KEY, msg, 0);
        break;
    case FRAME_MSG_LAYOUT:
        ChatPlaceWarningTip(hdr->frameId);
        break;
    case CTL_EDIT_MSG_DRAW_TEXT: {
        // Zero means that the window gave no colour. OnNotify fills it in for the message edit
        // alone, so the name edit falls through to the base class and draws its text as usual.
        uint32_t colour = 0;
        FrameNotify(hdr->frameId, GM_CHAT_NOTIFY_COLOUR, 0, (uintptr_t)&colour);
        if (colour && msg) {
            const FrameTextMsg& record = *(const FrameTextMsg*)msg;
            UiCtlSkinAddText(hdr->frameId, record, record.a, record.b, colour, 6);
            return 0;
        }
        break;
    }
    case GM_CHAT_EDIT_MSG_INVALIDATE:
        FrameContentInvalidate(hdr->frameId);
        return 0;
    // The parameter is a text id. GM_CHAT_TEXT_NONE destroys the tip; another id creates it if
    // needed or replaces the text of the one already there. The layout is invalidated afterwards
    // because the tip is placed in the layout message, and a new text can change its size.
    case GM_CHAT_EDIT_MSG_WARNING: {
        const uint32_t textId = (uint32_t)msg;
        uint32_t tip = FrameGetChild(hdr->frameId, GM_CHAT_EDIT_CHILD_WARNING);
        if (textId == GM_CHAT_TEXT_NONE) {
            if (tip) FrameDestroy(tip);
            return 0;
        }
        if (!tip) tip = FrameCreate(hdr->frameId, 288, GM_CHAT_EDIT_CHILD_WARNING, GmChatWarningTipProc, 0, nullptr);
        if (tip) CtlTextMlSetText(FrameGetChild(tip, 0), TextGet(textId));
        FrameInvalidateLayout(hdr->frameId);
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t GmChatFiltersProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const GmChatCalls& calls = GmChatCallsGet();
        const bool observer = calls.isObserver() != 0;
        for (unsigned i = 0; i < CHAT_FILTERS; ++i) {
            const ChatFilterRow& row = s_chatFilters[i];
            const CtlBtnCreateParam caption = {TextGet(observer ? row.observerCaption : row.caption)};
            const uint32_t button =
                FrameCreate(hdr->frameId, CTL_BTN_STYLE_CHECKBOX | CTL_BTN_STYLE_NO_BOX, i, UiCtlBtnProc,
                            (uintptr_t)&caption, nullptr);
            // The box shows the opposite of the stored preference: a hidden channel is unchecked.
            // The notify branch inverts it again and stores 1 when the button becomes unchecked.
            if (button) CtlBtnSetChecked(button, calls.isHidden(row.commType) ? 0 : 1);
        }
        break;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyRecord* n = (const FrameNotifyRecord*)msg;
        // The child code indexes s_chatFilters just below, so anything beyond the table is left to
        // the base class.
        if (!n || n->childCode >= CHAT_FILTERS) break;
        if (n->notifyId != CTL_BTN_NOTIFY_CHECKED && n->notifyId != CTL_BTN_NOTIFY_UNCHECKED) break;
        const GmChatCalls& calls = GmChatCallsGet();
        const uint32_t pref = calls.filterPref(s_chatFilters[n->childCode].commType);
        if (pref >= PREF_FLAGS) ASSERT_TEXT("PREF_FLAGS != prefFilterFlag");
        calls.setPrefFlag(pref, n->notifyId == CTL_BTN_NOTIFY_UNCHECKED ? 1 : 0);
        return 0;
    }
    case FRAME_MSG_LAYOUT: {
        const FrameMsgLayout* layout = (const FrameMsgLayout*)msg;
        if (!layout) break;
        // The buttons share the bar evenly: in a bar 400 wide each gets about 66.7, and button 3
        // starts at 200.
        const float width = layout->width / CHAT_FILTERS;
        for (unsigned i = 0; i < CHAT_FILTERS; ++i)
            if (const uint32_t button = FrameGetChild(hdr->frameId, i))
                FrameSetRect(button, {width * i, 0}, {width, layout->height});
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// The window's state classes: closed and temporary windows draw nothing of their own and let the mouse
// through; the open window draws its skin.
int32_t GmChatTransparentProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CONTENT:
        return 0;
    case FRAME_MSG_HIT_TEST_CLIENT:
    case FRAME_MSG_HIT_TEST: {
        // The base class runs first and its result is then overwritten with 0. In the opposite
        // order the base could put a hit back, and the window would catch the mouse over the game
        // again.
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        const FrameMsgHitTest* test = (const FrameMsgHitTest*)msg;
        if (test && test->result) *test->result = 0;
        return answer;
    }
    default:
        return FrameCallBaseProc(hdr, msg, result);
    }
}

int32_t GmChatOpaqueProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return FrameCallBaseProc(hdr, msg, result);
}

// ---- The window

class ChatWindow : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override;
    void OnDestroy() override { s_chatCreated = false; }
    // The second half of TabHotKey: the first character to arrive ends both the key grab and the
    // character registration made there. Without it the edit that has just received the focus
    // would get no keys.
    void OnChar(uintptr_t) override {
        FrameReleaseAllKeys(frameId);
        FrameUnregisterChars(frameId);
    }
    void OnKeyDown(uintptr_t record) override;
    void OnNotify(uintptr_t record) override;
    // Takes whatever size is offered; the window has no preferred size of its own.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure* measure = (const FrameMsgMeasure*)record;
        if (measure && measure->result) *measure->result = {measure->width, measure->height};
    }
    // Returns true when the message belongs to this window, with the answer set to 0. False means
    // that it was not handled here.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer);

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    bool TabUsable(uint32_t tab) const;
    uint32_t ChooseTab(uint32_t tab) const;
    // The state to use when an action needs the edits visible. A closed window opens only
    // temporarily, so it closes again after Enter or Escape; an open or temporary one keeps its
    // state.
    uint32_t OpenState() const { return m_state == CHAT_STATE_CLOSED ? CHAT_STATE_TEMPORARY : m_state; }
    void SetState(uint32_t state, uint32_t tab);
    void BuildTabs();
    void SelectTab(uint32_t tab);
    void OpenWhisper(const wchar* name);
    void InsertText(const wchar* text);
    void UpdateMaxChars();
    void ValidateEdit();
    void SendLine();
    bool RunGameMasterCommand(const wchar* message);
    bool RunLocalCommand(const wchar* message);
    void ClearEdit();
    void OnMessageKey(const FrameMsgKey& key);
    void OnNameKey(const FrameMsgKey& key);
    bool TabHotKey(uint32_t edit, const FrameMsgKey& key);
    // Leaves a terminated string in every case, empty when the child does not exist. chars must be
    // at least 1, as both the first and the last element are written.
    void GetText(uint32_t code, wchar* text, unsigned chars) const {
        text[0] = 0;
        if (const uint32_t edit = Child(code)) CtlEditGetText(edit, chars, text);
        text[chars - 1] = 0;
    }
    unsigned TextLength(uint32_t code) const {
        const uint32_t edit = Child(code);
        return edit ? CtlEditGetTextLength(edit) : 0;
    }
    void Focus(uint32_t code) {
        if (const uint32_t edit = Child(code)) FrameSetKeyFocus(edit);
    }
    // Gives up the key focus only if one of this window's two edits holds it, so that a frame
    // elsewhere does not lose its focus.
    void DropFocus() {
        const uint32_t focus = FrameGetKeyFocus();
        if (focus && (focus == Child(GM_CHAT_CHILD_MESSAGE) || focus == Child(GM_CHAT_CHILD_NAME)))
            FrameSetKeyFocus(0);
    }
    void UpdatePrompt();

    // Makes SendLine store the tab once per window. SetState does not store the first tab it is
    // given, so a tab picked by fallback in OnCreate is written when the player really sends a
    // line on it.
    bool m_tabSaved = false;
    // Stays CHAT_STATE_UNSET until OnCreate calls SetState. BuildTabs relies on this to build the
    // first bar without trying to apply a state.
    uint32_t m_state = CHAT_STATE_UNSET;
    uint32_t m_tab = CHAT_TAB_NONE;
    // The index of the exchangeable class added in OnCreate; while it is 0, SetState leaves the
    // class alone.
    unsigned m_classIndex = 0;
    // The failure bits of the last ValidateEdit. While any is set, Enter does nothing and the text
    // is drawn in the plain colour. They are also compared with the new bits so that the warning
    // is sent only on a change.
    unsigned m_failureFlags = 0;
    // Starts as 1, so the guild tabs are enabled until a UI_MSG_GUILD_RESET arrives; both guild
    // messages rebuild the bar with the new value.
    uint32_t m_inGuild = 1;
};

// The counterpart of the GM_CHAT_NOTIFY_DESTROYING branch in OnNotify: brings back the text a
// previous window left unsent. An empty array means that there is nothing to restore.
void ChatRestoreEdit(uint32_t edit, void (*get)(TArray<wchar>*, uint32_t*)) {
    TArray<wchar> text;
    uint32_t hadFocus = 0;
    get(&text, &hadFocus);
    if (!edit || !text.Count()) return;
    *text.Top() = 0;
    CtlEditSetText(edit, text.Ptr());
    if (hadFocus) {
        FrameSetKeyFocus(edit);
        const uint32_t end = CtlEditGetTextLength(edit);
        CtlEditSetSelection(edit, end, end);
    }
}

void ChatWindow::OnCreate(uintptr_t) {
    const GmChatCalls& calls = GmChatCallsGet();
    FrameCreate(frameId, 0x20000, GM_CHAT_CHILD_STATE, GmChatBtnProc, 0, u"BtnStateSwitch");
    const uint32_t message = FrameCreate(frameId, 0, GM_CHAT_CHILD_MESSAGE, UiCtlGameEditProc, 0, u"EditMessage");
    if (message) FrameAddClass(message, GmChatEditProc, 0);
    const uint32_t name = FrameCreate(frameId, 0, GM_CHAT_CHILD_NAME, UiCtlAutoEditProc, 0, u"EditName");
    if (name) {
        FrameAddClass(name, GmChatEditProc, 0);
        CtlEditSetMaxChars(name, GM_CHAT_NAME_CHARS);
        FrameSendMsg(name, CTL_EDIT_MSG_SET_PROMPT, (uintptr_t)TextGet(GM_CHAT_TEXT_NAME_PROMPT), nullptr);
    }
    FrameCreate(frameId, 0, GM_CHAT_CHILD_FILTERS, GmChatFiltersProc, 0, u"Filters");
    const uint32_t log = FrameCreate(frameId, 0, GM_CHAT_CHILD_LOG, GmChatLogProc, 0, u"Log");
    if (log) {
        FrameSetDepthLayer(log, -1);
        FrameShow(log, 0);
    }
    ChatRestoreEdit(message, calls.getMessageFragment);
    ChatRestoreEdit(name, calls.getNameFragment);
    // A restored name takes precedence; the last whispered name fills the edit only when it is
    // still empty. This has to happen before the tab is chosen, because tab 5 is accepted from the
    // preferences only with a name present.
    if (name && !TextLength(GM_CHAT_CHILD_NAME))
        if (const wchar* last = calls.lastWhisperName()) CtlEditSetText(name, last);
    // The pages must exist before ChooseTab below, which asks the bar which tabs are usable.
    BuildTabs();
    FrameAddClass(frameId, UiCtlPageBodySkinProc, 0);
    // Adds an empty class slot and keeps its index. SetState puts the opaque or the transparent
    // procedure into this slot, so changing state replaces a class and does not pile up new ones.
    // It must therefore exist before the first SetState.
    m_classIndex = FrameAddClass(frameId, nullptr, 0);

    uint32_t state = calls.prefValue(PREF_VALUE_CHAT_STATE);
    // Stored values are not trusted: a state out of range becomes closed, a tab out of range
    // becomes 0, and so does tab 5 when there is no name to write to.
    if (state >= CHAT_STATE_UNSET) state = CHAT_STATE_CLOSED;
    uint32_t tab = calls.prefValue(PREF_VALUE_CHAT_TAB);
    if (tab >= CHAT_TABS || (tab == 5 && !TextLength(GM_CHAT_CHILD_NAME))) tab = 0;
    tab = ChooseTab(tab);
    // The message edit, which carries the outpost prompt, is hidden in the closed state, so the
    // window opens temporarily to let the prompt be seen.
    if (state == CHAT_STATE_CLOSED && calls.isOutpost() && calls.prefFlag(GM_CHAT_PREF_OUTPOST_PROMPT))
        state = CHAT_STATE_TEMPORARY;
    SetState(state, tab);
    s_chatCreated = true;
    if (name) {
        TArray<wchar> set;
        calls.getNameSet(&set);
        CtlEditAutoCompleteSetCandidates(name, set);
    }
    for (const ChatTabRow& row : s_chatTabs) FrameRegisterKey(frameId, row.hotKey, CHAT_KEY_FLAGS_TAB);
    FrameRegisterKey(frameId, GM_CHAT_KEY_SLASH_COMMAND, CHAT_KEY_FLAGS_COMMAND);
    FrameSubscribeMsg(frameId, UI_MSG_CHAT_NAME_SET);
    FrameSubscribeMsg(frameId, UI_MSG_GUILD_OWN);
    FrameSubscribeMsg(frameId, UI_MSG_GUILD_RESET);
    FrameSubscribeMsg(frameId, UI_MSG_PREF_FLAG_CHANGED);
    FrameSubscribeMsg(frameId, UI_MSG_GAME_190);
}

// A tab is usable when the bar exists, has the page and the page is enabled. Before BuildTabs has
// run no tab is usable.
bool ChatWindow::TabUsable(uint32_t tab) const {
    const uint32_t tabs = Child(GM_CHAT_CHILD_TABS);
    return tabs && CtlPageGetPageFrame(tabs, (int32_t)tab) && CtlPageIsPageEnabled(tabs, (int32_t)tab);
}

// Keeps the wanted tab if possible, otherwise takes the lowest usable number. For an observer
// without a guild, tabs 0, 1 and 2 are disabled and the answer is 3. Tabs 3 and 5 carry no
// disabling flag, so a bar built from the full table has something to return.
uint32_t ChatWindow::ChooseTab(uint32_t tab) const {
    if (tab < CHAT_TABS && TabUsable(tab)) return tab;
    for (uint32_t t = 0; t < CHAT_TABS; ++t)
        if (TabUsable(t)) return t;
    ASSERT_TEXT("chosenTab != CHAT_TABS");
    return 0;
}

// Replaces the whole tab bar, since captions and enabled pages depend on observer and guild
// status. Called from OnCreate, on the guild messages and on certain preference changes.
void ChatWindow::BuildTabs() {
    const GmChatCalls& calls = GmChatCallsGet();
    int32_t selected = -1;
    unsigned shown = 1;
    if (const uint32_t old = Child(GM_CHAT_CHILD_TABS)) {
        // The page and visibility have to be read before the old bar is destroyed; the new one is
        // given the same child code and takes them over below.
        selected = CtlPageGetCurrentPage(old);
        shown = FrameIsShown(old);
        FrameDestroy(old);
    }
    const uint32_t tabs = FrameCreate(frameId, 0, GM_CHAT_CHILD_TABS, GmChatPageProc, 0, u"Tabs");
    if (!tabs) return;
    FrameSetDepthLayer(tabs, -1);
    ChatApplyForm(frameId, CHAT_FORM);
    const bool observer = calls.isObserver() != 0;
    for (const ChatTabRow& row : s_chatTabs) {
        const uint32_t caption = observer && row.observerCaption != GM_CHAT_TEXT_NONE ? row.observerCaption : row.caption;
        const CtlPageItem item = {TextGet(caption), 0, (int32_t)row.tab, nullptr, 0};
        CtlPageAddPage(tabs, item);
        // A disabled tab still gets its page, so the row of tabs keeps its layout and TabUsable is
        // what tells the two kinds apart.
        const bool disabled = ((row.flags & CHAT_TAB_FLAG_NOT_OBSERVER) && observer) ||
                              ((row.flags & CHAT_TAB_FLAG_GUILD) && !m_inGuild);
        if (disabled) CtlPageEnablePage(tabs, (int32_t)row.tab, 0);
    }
    if (selected >= 0 && CtlPageGetPageFrame(tabs, selected) && CtlPageIsPageEnabled(tabs, selected))
        CtlPageSelectPage(tabs, selected);
    FrameShow(tabs, shown);
    if (m_state != CHAT_STATE_UNSET) {
        // The new bar learns the window's state; the tab is chosen again (a page may have gone).
        FrameSendMsg(tabs, GM_CHAT_PAGE_MSG_STATE, m_state, nullptr);
        // If the tab is unchanged, SetState returns at once because neither value differs, and the
        // message sent just above is then the only word the new bar gets of the state.
        SetState(m_state, ChooseTab(m_tab));
    }
}

// Whispering takes precedence over the outpost hint. With neither, a null prompt is sent so that
// an earlier one does not stay behind after a change of tab.
void ChatWindow::UpdatePrompt() {
    const GmChatCalls& calls = GmChatCallsGet();
    const uint32_t message = Child(GM_CHAT_CHILD_MESSAGE);
    if (!message) return;
    const wchar* prompt = nullptr;
    if (m_tab == 5)
        prompt = TextGet(GM_CHAT_TEXT_WHISPER_PROMPT);
    else if (calls.isOutpost() && calls.prefFlag(GM_CHAT_PREF_OUTPOST_PROMPT))
        prompt = TextGet(GM_CHAT_TEXT_OUTPOST_PROMPT);
    FrameSendMsg(message, CTL_EDIT_MSG_SET_PROMPT, (uintptr_t)prompt, nullptr);
    FrameSendMsg(message, GM_CHAT_EDIT_MSG_INVALIDATE, 0, nullptr);
}

// The one place that changes m_state and m_tab, and that brings children, form, class, prompt,
// length limit and preferences into line with them. A closed window keeps only the log and the
// state button visible; the filter bar needs the open state, and the name edit needs tab 5.
void ChatWindow::SetState(uint32_t state, uint32_t tab) {
    if (state > CHAT_STATE_UNSET) ASSERT_TEXT("state < CHAT_STATES");
    if (tab >= CHAT_TABS) ASSERT_TEXT("tab < CHAT_TABS");
    if (state == m_state && tab == m_tab) return;
    const GmChatCalls& calls = GmChatCallsGet();
    const uint32_t oldState = m_state, oldTab = m_tab;
    // The members are set before any child is touched. A page selection reported back through
    // OnNotify then calls SetState with the values already stored and ends at the test above, so
    // there is no loop.
    m_state = state;
    m_tab = tab;
    const bool open = state == CHAT_STATE_OPEN, closed = state == CHAT_STATE_CLOSED;
    if (const uint32_t filters = Child(GM_CHAT_CHILD_FILTERS)) FrameShow(filters, open);
    if (const uint32_t message = Child(GM_CHAT_CHILD_MESSAGE)) FrameShow(message, !closed);
    if (const uint32_t name = Child(GM_CHAT_CHILD_NAME)) FrameShow(name, !closed && tab == 5);
    if (const uint32_t tabs = Child(GM_CHAT_CHILD_TABS)) FrameShow(tabs, !closed);
    if (const uint32_t log = Child(GM_CHAT_CHILD_LOG)) {
        // OnCreate hides the log until the first state is known; from here on it is shown in every
        // state, and the messages below tell it whether the window is open.
        FrameShow(log, 1);
        FrameSendMsg(log, GM_CHAT_LOG_MSG_ACTIVE, open ? 1 : 0, nullptr);
        FrameSendMsg(log, GM_CHAT_LOG_MSG_TOUCH, open ? 1 : 0, nullptr);
    }
    if (closed)
        FrameApplyForm(frameId, u"");
    else
        ChatApplyForm(frameId, tab == 5 ? CHAT_FORM_NAME : CHAT_FORM_MESSAGE);
    if (m_classIndex) FrameSetClass(frameId, m_classIndex, open ? GmChatOpaqueProc : GmChatTransparentProc, 0);
    FrameContentInvalidate(frameId);
    FrameInvalidateLayout(frameId);
    if (const uint32_t button = Child(GM_CHAT_CHILD_STATE)) FrameSendMsg(button, GM_CHAT_BTN_MSG_STATE, state, nullptr);
    if (const uint32_t tabs = Child(GM_CHAT_CHILD_TABS)) FrameSendMsg(tabs, GM_CHAT_PAGE_MSG_STATE, state, nullptr);
    UpdatePrompt();
    // Needed on a change of tab for two reasons: tab 5 shares its line with the name, and the
    // validation it ends with depends on the tab's channel.
    UpdateMaxChars();
    if (tab != oldTab)
        if (const uint32_t tabs = Child(GM_CHAT_CHILD_TABS)) CtlPageSelectPage(tabs, (int32_t)tab);
    if (state != oldState && state != CHAT_STATE_UNSET) calls.setPrefValue(PREF_VALUE_CHAT_STATE, state);
    // The first tab set after creation is not stored, since it comes from the preferences or from
    // a fallback. The state has no such exception and is written on the first call too.
    if (tab != oldTab && oldTab != CHAT_TAB_NONE) calls.setPrefValue(PREF_VALUE_CHAT_TAB, tab);
}

void ChatWindow::ClearEdit() {
    if (const uint32_t message = Child(GM_CHAT_CHILD_MESSAGE)) CtlEditSetText(message, u"");
    ValidateEdit();
}

// Ignores a tab that is missing or disabled, so a hot key cannot reach one. Tab 5 goes through
// OpenWhisper, which also settles the name and the focus.
void ChatWindow::SelectTab(uint32_t tab) {
    if (tab >= CHAT_TABS || !TabUsable(tab)) return;
    if (tab == 5) {
        OpenWhisper(nullptr);
        return;
    }
    SetState(OpenState(), tab);
    ClearEdit();
    Focus(GM_CHAT_CHILD_MESSAGE);
}

// Chooses the name in order: the one given, the one already in the edit, the last one whispered
// to. Only if all three are missing does the focus go to the name edit; otherwise the player can
// type the message at once.
void ChatWindow::OpenWhisper(const wchar* name) {
    if (!TabUsable(5)) return;
    const GmChatCalls& calls = GmChatCallsGet();
    SetState(OpenState(), 5);
    ClearEdit();
    const uint32_t edit = Child(GM_CHAT_CHILD_NAME);
    bool nameFocus = false;
    if (name && name[0]) {
        wchar base[GM_CHAT_NAME_CHARS];
        ChatCopyBaseName(base, name, GM_CHAT_NAME_CHARS);
        if (edit) CtlEditSetText(edit, base);
    } else if (!TextLength(GM_CHAT_CHILD_NAME)) {
        const wchar* last = calls.lastWhisperName();
        if (last && last[0]) {
            if (edit) CtlEditSetText(edit, last);
        } else {
            nameFocus = true;
        }
    }
    // SetState computed the limit before the name was filled in, so it is computed again from the
    // new length.
    UpdateMaxChars();
    Focus(nameFocus ? GM_CHAT_CHILD_NAME : GM_CHAT_CHILD_MESSAGE);
}

// Appends text to the end of the message. It goes in whole or not at all: when it does not fit,
// the edit keeps its content and a notice is displayed. A closed window is opened fully here, not
// temporarily.
void ChatWindow::InsertText(const wchar* text) {
    if (!text) return;
    const GmChatCalls& calls = GmChatCallsGet();
    if (m_state == CHAT_STATE_CLOSED) SetState(CHAT_STATE_OPEN, m_tab < CHAT_TABS ? m_tab : ChooseTab(0));
    const uint32_t message = Child(GM_CHAT_CHILD_MESSAGE);
    if (!message) return;
    const unsigned length = CtlEditGetTextLength(message);
    const unsigned added = StrLen(text);
    // Why: on the whisper tab the edit holds fewer characters (the name shares the line); an insert that
    // passed the plain limit there would be cut by the edit, or make a line longer than the server takes.
    const unsigned nameLength = m_tab == 5 ? TextLength(GM_CHAT_CHILD_NAME) : 0;
    // On tab 5 the name and one further character are taken off: a name of 8 characters leaves
    // GM_CHAT_INSERT_MAX - 9. The guard before the subtraction keeps a long name from wrapping the
    // unsigned value and yields 0 instead.
    const unsigned limit = m_tab == 5 ? (nameLength + 1 < GM_CHAT_INSERT_MAX ? GM_CHAT_INSERT_MAX - 1 - nameLength : 0)
                                      : GM_CHAT_INSERT_MAX;
    // The first test protects the second, as limit - length would wrap if the edit already held
    // more than the limit. Passing both also proves that the joined text and its terminator fit in
    // the line buffer below.
    if (length > limit || added > limit - length) {
        calls.displayCodedText(COMM_TYPE_UNLOGGED, TextGet(GM_CHAT_TEXT_TOO_LONG));
        return;
    }
    wchar line[GM_CHAT_INSERT_MAX + 1];
    CtlEditGetText(message, GM_CHAT_INSERT_MAX + 1, line);
    line[length] = 0;
    memcpy(line + length, text, added * sizeof(wchar));
    line[length + added] = 0;
    CtlEditSetText(message, line);
    UpdateMaxChars();
}

void ChatWindow::UpdateMaxChars() {
    const uint32_t message = Child(GM_CHAT_CHILD_MESSAGE);
    if (!message) return;
    unsigned maxChars = GM_CHAT_EDIT_CHARS;
    if (m_tab == 5) {
        const unsigned nameLength = TextLength(GM_CHAT_CHILD_NAME);
        // The result is at least 1 even for an overlong name, so the edit is not given a limit of
        // zero.
        maxChars = nameLength < GM_CHAT_INSERT_MAX ? GM_CHAT_INSERT_MAX - nameLength : 1;
    }
    CtlEditSetMaxChars(message, maxChars);
    ValidateEdit();
}

// Runs the text through GmChatTextClean and marks the positions that came out different. The
// edit's text itself is not altered. It is called after each change made here to the text, the tab
// or the name, so that marks, warning and m_failureFlags fit what is shown.
void ChatWindow::ValidateEdit() {
    if (m_tab >= CHAT_TABS) return;
    const GmChatCalls& calls = GmChatCallsGet();
    const uint32_t message = Child(GM_CHAT_CHILD_MESSAGE);
    if (!message) return;
    wchar text[GM_CHAT_LINE_CHARS];
    GetText(GM_CHAT_CHILD_MESSAGE, text, GM_CHAT_LINE_CHARS);
    const uint32_t commType = GmChatTabToCommType(m_tab);
    // Only types 3, 11 and 12 ask whether chat is unrestricted, and only for players who are not
    // observers; in other cases the restriction counts as lifted.
    bool lifted = true;
    if ((commType == 3 || commType == 11 || commType == 12) && !calls.isObserver())
        lifted = calls.isChatUnrestricted() != 0;
    wchar cleaned[GM_CHAT_LINE_CHARS];
    unsigned failure = 0;
    GmChatTextClean(cleaned, text, GM_CHAT_LINE_CHARS, calls.territory(), lifted, &failure);
    cleaned[GM_CHAT_LINE_CHARS - 1] = 0;
    const unsigned length = StrLen(text), cleanLength = StrLen(cleaned);
    uint32_t marks[GM_CHAT_LINE_CHARS];
    bool changed = false;
    for (unsigned i = 0; i < length; ++i) {
        // The comparison goes by position, not by content. "abc" cleaned to "ab" marks just the
        // third character, but "xab" cleaned to "ab" marks all three, because everything behind a
        // removed character shifts.
        marks[i] = (i >= cleanLength || cleaned[i] != text[i]) ? 1 : 0;
        changed |= marks[i] != 0;
    }
    if (changed)
        CtlEditSetMarks(message, length, marks);
    else
        CtlEditSetMarks(message, 0, nullptr);
    // Sent only on a change, so typing on with the same failure does not rebuild the tip. The
    // control warning wins over the script warning, and bits of another kind send
    // GM_CHAT_TEXT_NONE, which removes the tip.
    if (failure != m_failureFlags) {
        const uint32_t warning = (failure & CHAT_FAILURE_CONTROL)  ? GM_CHAT_TEXT_WARN_CONTROL
                                 : (failure & CHAT_FAILURE_SCRIPT) ? GM_CHAT_TEXT_WARN_SCRIPT
                                                                   : GM_CHAT_TEXT_NONE;
        FrameSendMsg(message, GM_CHAT_EDIT_MSG_WARNING, warning, nullptr);
    }
    m_failureFlags = failure;
}

bool ChatWindow::RunGameMasterCommand(const wchar* message) {
    const GmChatCalls& calls = GmChatCallsGet();
    if (!calls.isGameMaster()) return false;
    const wchar* argument = nullptr;
    switch (GmChatClassifyCommand(message, true, &argument)) {
    case GM_CHAT_COMMAND_CHAT_DUMP:
        calls.chatDump();
        return true;
    case GM_CHAT_COMMAND_EXAMINE:
        // The broadcast needs manual selection and no argument, but the word is consumed either
        // way, so a refused examine is not sent as chat.
        if (calls.manualSelection() && argument && !argument[0]) FrameBroadcastMsg(UI_MSG_GAME_198, 0, nullptr);
        return true;
    case GM_CHAT_COMMAND_TOGGLE_EXAMINE:
        FrameBroadcastMsg(UI_MSG_GAME_199, 0, nullptr);
        return true;
    default:
        return false;
    }
}

// Returns true when the message was dealt with here. False lets SendLine pass the line on, which
// is also what happens to a slash word that is not in the local table.
bool ChatWindow::RunLocalCommand(const wchar* message) {
    const GmChatCalls& calls = GmChatCallsGet();
    const wchar* argument = nullptr;
    switch (GmChatClassifyCommand(message, false, &argument)) {
    case GM_CHAT_COMMAND_WIKI: {
        char url[256];
        url[0] = 0;
        // Why: an argument of blanks alone is no search text (the search address of an empty text is none).
        if (GmChatWikiHasSearch(argument))
            calls.urlSearch(argument, sizeof(url), url);
        else
            calls.urlGet(GM_CHAT_URL_WIKI, sizeof(url), url);
        url[sizeof(url) - 1] = 0;
        calls.openUrl(url);
        return true;
    }
    case GM_CHAT_COMMAND_REPORT: {
        // The report takes its name from the name edit, so it works only on tab 5, with a name
        // present and nothing after the word. Otherwise the line is sent on like an unknown
        // command.
        if (m_tab != 5 || !argument || argument[0]) return false;
        wchar name[GM_CHAT_NAME_CHARS];
        GetText(GM_CHAT_CHILD_NAME, name, GM_CHAT_NAME_CHARS);
        if (!name[0]) return false;
        const struct {
            uint32_t flag;
            const wchar* name;
        } record = {0, name};
        // The record and the name it points to are on this stack frame, so a receiver must copy
        // what it wants to keep.
        FrameBroadcastMsg(UI_MSG_GAME_06E, (uintptr_t)&record, nullptr);
        return true;
    }
    case GM_CHAT_COMMAND_HELP:
        FrameBroadcastMsg(UI_MSG_GAME_19D, 0, nullptr);
        return true;
    default:
        return false;
    }
}

void ChatWindow::SendLine() {
    if (m_tab >= CHAT_TABS) return;
    const GmChatCalls& calls = GmChatCallsGet();
    wchar message[GM_CHAT_LINE_CHARS], name[GM_CHAT_NAME_CHARS], line[GM_CHAT_LINE_CHARS];
    GetText(GM_CHAT_CHILD_MESSAGE, message, GM_CHAT_LINE_CHARS);
    GetText(GM_CHAT_CHILD_NAME, name, GM_CHAT_NAME_CHARS);
    GmChatComposeLine(m_tab, message, name, line, GM_CHAT_LINE_CHARS);
    if (!message[0] || !GmChatLineHasContent(line)) return;
    // The history keeps the message as typed, without designator or name, so a recalled line can
    // be sent on another tab. Commands are recorded too, since this comes before they are run.
    calls.historyAdd(message);
    if (!RunGameMasterCommand(message) && !RunLocalCommand(message)) {
        // A target goes along only with a slash line, and only under manual selection; ordinary
        // chat sends 0.
        const uint32_t value = message[0] == u'/' && calls.manualSelection() ? calls.target() : 0;
        if (!m_tabSaved) {
            calls.setPrefValue(PREF_VALUE_CHAT_TAB, m_tab);
            m_tabSaved = true;
        }
        calls.sendText(line, value);
    }
    // The outpost prompt has done its work once a line has been entered, command or chat; clearing
    // the flag also stops later windows from opening for it.
    if (calls.isOutpost() && calls.prefFlag(GM_CHAT_PREF_OUTPOST_PROMPT)) {
        calls.setPrefFlag(GM_CHAT_PREF_OUTPOST_PROMPT, 0);
        UpdatePrompt();
    }
}

bool ChatWindow::TabHotKey(uint32_t edit, const FrameMsgKey& key) {
    const int32_t tab = GmChatKeyToTab(key.key);
    // Shift with a hot key changes the tab only while the edit is empty. With text in it the key
    // has to type its character, such as an exclamation mark in the middle of a sentence.
    if (tab < 0 || !(key.modifiers & EVENT_MOD_SHIFT) || CtlEditGetTextLength(edit)) return false;
    SelectTab((uint32_t)tab);
    FrameGrabAllKeys(frameId, CHAT_KEY_GRAB_FLAGS);
    // Why: characters never reach a key grab, so the grab would outlive the key and leave the edit deaf;
    // taking the next character too ends it there, and that character (the hot key's own) is not typed.
    FrameRegisterChars(frameId, FRAME_KEY_PREFERRED);
    return true;
}

void ChatWindow::OnMessageKey(const FrameMsgKey& key) {
    const GmChatCalls& calls = GmChatCallsGet();
    switch (key.key) {
    case GM_CHAT_KEY_ENTER:
    case GM_CHAT_KEY_PAD_ENTER:
        // A message with failures is neither sent nor cleared; the text, its marks and the warning
        // stay for the player to correct.
        if (m_failureFlags) return;
        SendLine();
        [[fallthrough]];
    case GM_CHAT_KEY_ESCAPE:
        if (const uint32_t message = Child(GM_CHAT_CHILD_MESSAGE)) CtlEditSetText(message, u"");
        ValidateEdit();
        calls.historyReset();
        DropFocus();
        // Comes after the text has been cleared and the focus dropped, because closing hides the
        // edit. An open window stays open after sending.
        if (m_state == CHAT_STATE_TEMPORARY) SetState(CHAT_STATE_CLOSED, m_tab);
        return;
    case GM_CHAT_KEY_TAB:
        Focus(GM_CHAT_CHILD_NAME);
        return;
    case GM_CHAT_KEY_UP:
    case GM_CHAT_KEY_DOWN: {
        const wchar* line = key.key == GM_CHAT_KEY_UP ? calls.historyPrev() : calls.historyNext();
        // At the end of the history the edit keeps its present text.
        if (!line) return;
        if (const uint32_t message = Child(GM_CHAT_CHILD_MESSAGE)) {
            CtlEditSetText(message, line);
            const uint32_t end = CtlEditGetTextLength(message);
            CtlEditSetSelection(message, end, end);
        }
        ValidateEdit();
        return;
    }
    default:
        if (const uint32_t message = Child(GM_CHAT_CHILD_MESSAGE)) TabHotKey(message, key);
        return;
    }
}

void ChatWindow::OnNameKey(const FrameMsgKey& key) {
    switch (key.key) {
    case GM_CHAT_KEY_ENTER:
    case GM_CHAT_KEY_PAD_ENTER:
        // Enter moves on to the message once there is a name. With an empty name it acts like
        // Escape and leaves the window.
        if (TextLength(GM_CHAT_CHILD_NAME)) {
            Focus(GM_CHAT_CHILD_MESSAGE);
            return;
        }
        [[fallthrough]];
    case GM_CHAT_KEY_ESCAPE:
        DropFocus();
        if (m_state == CHAT_STATE_TEMPORARY) SetState(CHAT_STATE_CLOSED, m_tab);
        return;
    case GM_CHAT_KEY_TAB:
        Focus(GM_CHAT_CHILD_MESSAGE);
        return;
    default:
        if (const uint32_t name = Child(GM_CHAT_CHILD_NAME)) TabHotKey(name, key);
        return;
    }
}

// Handles the keys registered in OnCreate, which work without either edit having the focus. Tab
// keys come first; the slash key opens the edit with the slash typed and the caret behind it, so
// the player goes on with the command word.
void ChatWindow::OnKeyDown(uintptr_t record) {
    const FrameMsgKey* key = (const FrameMsgKey*)record;
    if (!key) return;
    const int32_t tab = GmChatKeyToTab(key->key);
    if (tab >= 0) {
        SelectTab((uint32_t)tab);
        return;
    }
    if (key->key != GM_CHAT_KEY_SLASH_COMMAND || m_tab >= CHAT_TABS) return;
    SetState(OpenState(), m_tab);
    if (const uint32_t message = Child(GM_CHAT_CHILD_MESSAGE)) {
        CtlEditSetText(message, u"/");
        CtlEditSetSelection(message, 1, 1);
        ValidateEdit();
        FrameSetKeyFocus(message);
    }
}

void ChatWindow::OnNotify(uintptr_t record) {
    const FrameNotifyRecord* n = (const FrameNotifyRecord*)record;
    if (!n) return;
    const GmChatCalls& calls = GmChatCallsGet();
    switch (n->childCode) {
    case GM_CHAT_CHILD_STATE:
        // The button is a switch between two ends: closed becomes open, while open and temporary
        // both become closed.
        if (n->notifyId == GM_CHAT_NOTIFY_PRESSED && m_tab < CHAT_TABS)
            SetState(m_state == CHAT_STATE_CLOSED ? CHAT_STATE_OPEN : CHAT_STATE_CLOSED, m_tab);
        return;
    case GM_CHAT_CHILD_MESSAGE:
    case GM_CHAT_CHILD_NAME: {
        const bool isMessage = n->childCode == GM_CHAT_CHILD_MESSAGE;
        switch (n->notifyId) {
        // The edit still exists at this point, so its text and focus can be saved for
        // ChatRestoreEdit in the next window.
        case GM_CHAT_NOTIFY_DESTROYING: {
            wchar text[GM_CHAT_LINE_CHARS];
            GetText(n->childCode, text, GM_CHAT_LINE_CHARS);
            const uint32_t focus = FrameHasKeyFocus(n->childId) ? 1 : 0;
            (isMessage ? calls.setMessageFragment : calls.setNameFragment)(text, focus);
            return;
        }
        case CTL_EDIT_NOTIFY_CHANGED:
            // A change in the name alters the room left for the message, so the limit is
            // recomputed; UpdateMaxChars validates the message as its last step.
            if (isMessage)
                ValidateEdit();
            else
                UpdateMaxChars();
            return;
        case GM_CHAT_NOTIFY_COLOUR:
            // The answer is written through lparam while the edit is drawing. Two characters are
            // enough to hold the first one and a terminator. Commands and failing text appear
            // plain, other text in its tab's colour.
            if (isMessage && n->lparam) {
                wchar first[2];
                GetText(GM_CHAT_CHILD_MESSAGE, first, 2);
                *(uint32_t*)n->lparam =
                    first[0] == u'/' || m_failureFlags ? CHAT_COLOUR_PLAIN : GmChatTabColour(m_tab);
            }
            return;
        case GM_CHAT_NOTIFY_KEY:
            if (!n->wparam) return;
            if (isMessage)
                OnMessageKey(*(const FrameMsgKey*)n->wparam);
            else
                OnNameKey(*(const FrameMsgKey*)n->wparam);
            return;
        default:
            return;
        }
    }
    case GM_CHAT_CHILD_LOG:
        if (n->notifyId == GM_CHAT_NOTIFY_PRESSED) OpenWhisper((const wchar*)n->wparam);
        return;
    case GM_CHAT_CHILD_TABS:
        if (n->notifyId == CTL_PAGE_NOTIFY_SELECTED) {
            if (n->wparam >= CHAT_TABS) ASSERT_TEXT("pageCode < CHAT_TABS");
            const uint32_t tab = (uint32_t)n->wparam;
            // A click on a page keeps the state and the typed message, unlike SelectTab, which
            // clears the edit.
            SetState(m_state, tab);
            Focus(tab == 5 && !TextLength(GM_CHAT_CHILD_NAME) ? GM_CHAT_CHILD_NAME : GM_CHAT_CHILD_MESSAGE);
        }
        return;
    default:
        return;
    }
}

bool ChatWindow::AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
    *answer = 0;
    switch (hdr->msgId) {
    case GM_CHAT_MSG_CLOSE:
        // The tab is tested first, here and in the open case, because SetState asserts on a tab
        // out of range and none is set before OnCreate has chosen one.
        if (m_tab < CHAT_TABS) SetState(CHAT_STATE_CLOSED, m_tab);
        return true;
    case GM_CHAT_MSG_FOCUS: {
        const uint32_t name = Child(GM_CHAT_CHILD_NAME), message = Child(GM_CHAT_CHILD_MESSAGE);
        // An empty name edit comes first, as a whisper cannot go anywhere without a name. If
        // neither edit is visible the focus stays where it is.
        if (name && FrameIsShown(name) && !CtlEditGetTextLength(name))
            FrameSetKeyFocus(name);
        else if (message && FrameIsShown(message))
            FrameSetKeyFocus(message);
        return true;
    }
    case GM_CHAT_MSG_IS_CLOSED:
        if (result) *(uint32_t*)result = m_state == CHAT_STATE_CLOSED ? 1 : 0;
        return true;
    case GM_CHAT_MSG_OPEN:
    case GM_CHAT_MSG_OPEN_TEMPORARY:
        // Only a closed window reacts, so a request for a temporary window does not turn an open
        // one into a window that closes after the next line.
        if (m_state == CHAT_STATE_CLOSED && m_tab < CHAT_TABS)
            SetState(hdr->msgId == GM_CHAT_MSG_OPEN ? CHAT_STATE_OPEN : CHAT_STATE_TEMPORARY, m_tab);
        return true;
    case GM_CHAT_MSG_WHISPER:
        OpenWhisper((const wchar*)msg);
        return true;
    case UI_MSG_CHAT_NAME_SET:
        if (msg)
            if (const uint32_t name = Child(GM_CHAT_CHILD_NAME))
                CtlEditAutoCompleteSetCandidates(name, *(const TArray<wchar>*)msg);
        return true;
    case UI_MSG_GUILD_OWN:
    case UI_MSG_GUILD_RESET:
        m_inGuild = hdr->msgId == UI_MSG_GUILD_OWN ? 1 : 0;
        BuildTabs();
        return true;
    case UI_MSG_PREF_FLAG_CHANGED: {
        const PrefMsg* changed = (const PrefMsg*)msg;
        if (!changed) return true;
        const uint32_t pref = changed->pref;
        if (pref == 4 || pref == 7 || pref == 8 || pref == 9 || pref == 10) BuildTabs();
        return true;
    }
    case UI_MSG_GAME_190:
        InsertText((const wchar*)msg);
        return true;
    default:
        return false;
    }
}

} // namespace

int32_t GmChatProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<ChatWindow>::Proc(hdr, msg, result);
}
