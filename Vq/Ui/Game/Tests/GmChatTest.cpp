// GmChatTest.cpp: the chat window and its log over real frames, real coded texts and typed input, with the
// modules around them scripted: composing and sending lines, the local and game-master commands, inserts,
// tabs, states and the outpost prompt, the tab hot keys; the log's 512 controls, template links, literal
// player text, paragraph marks, hide preferences, timestamps and name links; message 100 as sent.
#include "Vq/Ui/Game/GmChat.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/Tests/FrameInputTest.h"
#include "Engine/Text/Tests/TextTestPack.h"
#include "Net/Msg/Tests/MsgModulePair.h"
#include "Net/Msg/Tests/MsgTestWire.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Comm/CommCli.h"
#include "Vq/Comm/CommCliMsg.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/GmChatLocal.h"
#include "Vq/Ui/Game/GmViewUiMsg.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// ---- The scripted world

struct ChatTestLine {
    // A coded string, not display text. The tests make it with Coded, and logEnum hands out a
    // pointer into it, which holds only until the store changes.
    std::u16string coded;
    uint32_t commType;
    // In the same units as ChatTestWorld's fileTime. The tests store 1 while the clock stands at
    // 133000000000000000, so a replayed line is long past and arrives already expired.
    uint64_t time;
};

// The state behind every scripted call: the tests set the inputs here and read back what the
// window did. It is a member of the fixture, so each test starts from these defaults and nothing
// carries over from one test to the next.
struct ChatTestWorld {
    uint32_t observer = 0, gameMaster = 0, outpost = 0, manual = 0, target = 0;
    std::map<uint32_t, uint32_t> flags, values;
    std::vector<std::pair<std::u16string, uint32_t>> sent;
    std::vector<std::pair<uint32_t, std::u16string>> shown;
    std::vector<std::u16string> history;
    std::u16string lastWhisper;
    std::vector<std::string> urls;
    std::vector<std::u16string> searches;
    std::vector<ChatTestLine> store;
    std::map<std::u16string, uint32_t> agents;
    std::vector<uint32_t> selected;
    std::u16string censor, suppress; // words the filter censors or whose line it suppresses
    uint64_t fileTime = 133000000000000000ull;
    unsigned clockFormat = 0;
    // Maps a comm type to the index of the preference flag that hides it. Type 3 is hidden by flag
    // 8, and types 1 and 11 share flag 9, so one flag hides both. A type with no entry cannot be
    // hidden.
    std::map<uint32_t, uint32_t> hidePrefs = {{0, 4}, {6, 6}, {9, 7}, {3, 8}, {1, 9}, {11, 9}, {12, 10}};
};
// The scripted calls capture nothing, so they find the running test's world through this pointer.
// SetUp sets it before the calls are installed, and TearDown clears it only after the window is
// destroyed and the calls are removed.
ChatTestWorld* s_chatTestWorld = nullptr;

// The records of the broadcasts the window and the log make.
struct ChatTestVote {
    // The listener reads only the name, but this field has to stay in front of it: the broadcast's
    // parameter is cast to this type, so the layout must match the record the window sends.
    uint32_t flag;
    const wchar* name;
};
// The listener casts the parameter of UI_MSG_GAME_1C1 to this type, so the order and types of the
// fields must match the log's record. Both pointers belong to the sender, which is why the
// listener copies the texts during the call.
struct ChatTestTemplateOpen {
    uint32_t agent, type;
    const TArray<wchar>* code;
    const wchar* name;
};

std::u16string ChatNumber(unsigned value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}
ChatTestWorld& ChatW() {
    return *s_chatTestWorld;
}

// A null pointer becomes an empty string, so the recording calls can store whatever they are
// given. A test therefore cannot tell null from empty in what was recorded.
std::u16string ChatStr(const wchar* text) {
    return text ? std::u16string(text) : std::u16string();
}

// Builds the table of calls the window uses in place of the real modules. Queries answer from
// ChatTestWorld and actions are appended to its lists, so a test can check both what was done and
// how many times.
GmChatCalls ChatTestCalls() {
    GmChatCalls calls = {};
    calls.isObserver = [] { return ChatW().observer; };
    calls.isGameMaster = [] { return ChatW().gameMaster; };
    calls.isOutpost = [] { return ChatW().outpost; };
    calls.isChatUnrestricted = [] { return 1u; };
    calls.territory = [] { return 0u; };
    calls.manualSelection = [] { return ChatW().manual; };
    calls.target = [] { return ChatW().target; };
    calls.setManualSelection = [](uint32_t agent) { ChatW().selected.push_back(agent); };
    // The match is exact and an unknown name gives 0. A test that registers only "Rook" thus
    // proves that a sender shown as "Rook [IW]" lost its suffix before the lookup.
    calls.playerAgentByName = [](const wchar* name) {
        const auto it = ChatW().agents.find(ChatStr(name));
        return it == ChatW().agents.end() ? 0u : it->second;
    };
    // Player 7's name holds a tag on purpose, so that a name looked up by number is also tested
    // for staying literal. Every other player has no name.
    calls.playerName = [](uint32_t player) -> const wchar* { return player == 7 ? u"Mira <b>Vale" : nullptr; };
    // Indexing the map creates a missing entry as 0, so a preference no test has set reads as off.
    calls.prefFlag = [](uint32_t pref) { return ChatW().flags[pref]; };
    calls.setPrefFlag = [](uint32_t pref, uint32_t value) { ChatW().flags[pref] = value; };
    calls.prefValue = [](uint32_t pref) { return ChatW().values[pref]; };
    calls.setPrefValue = [](uint32_t pref, uint32_t value) { ChatW().values[pref] = value; };
    calls.chatLanguageMode = [] { return 1u; };
    calls.sendText = [](const wchar* line, uint32_t value) { ChatW().sent.push_back({ChatStr(line), value}); };
    calls.displayCodedText = [](uint32_t type, const wchar* coded) { ChatW().shown.push_back({type, ChatStr(coded)}); };
    calls.historyAdd = [](const wchar* line) { ChatW().history.push_back(ChatStr(line)); };
    calls.historyPrev = []() -> const wchar* { return ChatW().history.empty() ? nullptr : ChatW().history.back().c_str(); };
    calls.historyNext = []() -> const wchar* { return nullptr; };
    calls.historyReset = [] {};
    calls.lastWhisperName = []() -> const wchar* {
        return ChatW().lastWhisper.empty() ? nullptr : ChatW().lastWhisper.c_str();
    };
    calls.getNameSet = [](TArray<wchar>* set) { set->Clear(); };
    calls.setMessageFragment = [](const wchar*, uint32_t) {};
    calls.setNameFragment = [](const wchar*, uint32_t) {};
    calls.getMessageFragment = [](TArray<wchar>* text, uint32_t* focus) {
        text->Assign(u"", 1);
        *focus = 0;
    };
    calls.getNameFragment = calls.getMessageFragment;
    calls.chatDump = [] { ChatW().urls.push_back("dump"); };
    calls.isHidden = [](uint32_t type) {
        const auto it = ChatW().hidePrefs.find(type);
        return it == ChatW().hidePrefs.end() ? 0u : ChatW().flags[it->second];
    };
    // A type with no hide preference answers PREF_FLAGS here, where isHidden answers 0. Both calls
    // look in the same table, so they cannot disagree about which flag a type has.
    calls.filterPref = [](uint32_t type) {
        const auto it = ChatW().hidePrefs.find(type);
        return it == ChatW().hidePrefs.end() ? (uint32_t)PREF_FLAGS : it->second;
    };
    // Walks the store with a position the caller owns: each call returns the line at the position
    // and moves it on by one, and null marks the end. The time may be left out by passing null,
    // the type may not.
    calls.logEnum = [](uint32_t* position, uint32_t* type, uint64_t* time) -> const wchar* {
        if (*position >= ChatW().store.size()) return nullptr;
        const ChatTestLine& line = ChatW().store[(*position)++];
        *type = line.commType;
        if (time) *time = line.time;
        return line.coded.c_str();
    };
    // Works in place, as the log expects. The search runs on a copy, so dashes already written
    // cannot affect later matches, and a censored word keeps its length: "quote" becomes five
    // dashes. A suppressed line is emptied by ending it at its first character.
    calls.filterApply = [](wchar* text, uint32_t) {
        std::u16string s = text;
        if (!ChatW().suppress.empty() && s.find(ChatW().suppress) != std::u16string::npos) {
            text[0] = 0;
            return;
        }
        if (ChatW().censor.empty()) return;
        for (size_t at = s.find(ChatW().censor); at != std::u16string::npos; at = s.find(ChatW().censor, at + 1))
            for (size_t i = 0; i < ChatW().censor.size(); ++i) text[at + i] = u'-';
    };
    calls.templateType = [](const wchar* code) {
        // Codes of the fixture: "S..." a skill template, "E..." an equipment template, else none.
        return code[0] == u'S' ? 0u : code[0] == u'E' ? 1u : 2u;
    };
    // Puts the id into the result, so that a test can see which address was asked for: "/wiki"
    // without a search opens "url:20".
    calls.urlGet = [](unsigned id, unsigned chars, char* dest) { snprintf(dest, chars, "url:%u", id); };
    calls.urlSearch = [](const wchar* text, unsigned chars, char* dest) {
        ChatW().searches.push_back(ChatStr(text));
        snprintf(dest, chars, "search");
    };
    calls.openUrl = [](const char* url) { ChatW().urls.push_back(url); };
    calls.fileTime = [] { return ChatW().fileTime; };
    calls.clockFormat = [] { return ChatW().clockFormat; };
    return calls;
}

// The texts the window and the log show.
const std::map<uint32_t, std::u16string> s_chatTexts = {
    {0, u"%str1%"},
    {1, u""},
    {8, u"%str1%"},
    {714, u"Script"},
    {715, u"Control"},
    {716, u"F6"}, {717, u"F9"}, {718, u"F3"}, {719, u"F11o"}, {720, u"F11"}, {721, u"F12"},
    {722, u"All"}, {723, u"Alliance"}, {724, u"Observers"}, {725, u"Team"}, {726, u"Trade"}, {727, u"Whisper"},
    {728, u"Outpost prompt"}, {729, u"Whisper prompt"}, {730, u"Name"},
    {1632, u"AM"},
    {1633, u"PM"},
    {1634, u"%str1%:%str2% %str3%"},
    {1643, u"<a=1>%str1%</a>: <quote>%str2%"},
    {1644, u"<a=1>%str1%</a> (observing): <quote>%str2%"},
    {2067, u"%str1% [%str2%]"},
    {16194, u"Guild"},
    {27504, u"F0"},
    {36304, u"<a=1>%str1%</a> (party): <quote>%str2%"},
    {57736, u"[GM] "},
    {63457, u"Too long"},
    {75647, u"Equip:"},
    {75648, u"Skill:"},
    {100270, u"<c color=%str1%>[%str2%]</c>"},
    {100275, u"%str1%:%str2%"},
};

// A text's id is split by this number into a file and a place in it. Text 100270 lies in file 48
// at place 1966, since 48 * 2048 is 98304.
constexpr unsigned CHAT_TEST_STRINGS_PER_FILE = 2048;
constexpr uint32_t CHAT_TEST_LETTER_KEY = 70; // a key that is neither a tab's nor an edit's command

// Runs the real window and log over real frames, with the modules around them replaced by
// ChatTestWorld. A test sets the world first, then calls Create, because the window reads its
// saved tab and state when it is created. Helpers that touch frames do so inside InContext, and
// those that cause a change mostly end with Settle, so that checks see the finished result.
class GmChatTest : public FrameInputTest {
protected:
    void SetUp() override {
        FrameInputTest::SetUp();
        OpenWindow();
        s_chatTestWorld = &m_world;
        m_calls = ChatTestCalls();
        GmChatSetCallsForTest(&m_calls);
        std::map<unsigned, std::vector<PackString>> files;
        for (const auto& [id, text] : s_chatTexts) {
            std::vector<PackString>& file = files[id / CHAT_TEST_STRINGS_PER_FILE];
            // The file gets its full size before it is indexed. For the second and later texts of
            // the same file the size is already right and the call changes nothing.
            file.resize(CHAT_TEST_STRINGS_PER_FILE);
            file[id % CHAT_TEST_STRINGS_PER_FILE].text = text;
        }
        // The highest file index in use, 48 for texts 100270 and 100275. The map is sorted, so its
        // last key is the highest.
        const unsigned last = files.rbegin()->first;
        for (unsigned f = 0; f <= last; ++f) {
            // Indexing creates the files that no text falls into. They are added empty, because
            // the place of a file in the order of adding has to equal its index; leaving out a gap
            // would shift every later id.
            std::vector<PackString>& file = files[f];
            file.resize(CHAT_TEST_STRINGS_PER_FILE);
            m_pack.AddFile(LANGUAGE_ENGLISH, file);
        }
        InContext([this] { m_pack.Register(); });
        m_world.flags[4] = 0;
        FrameSubscribeBroadcasts();
    }
    // The window goes first, while its calls and the world still exist, since destroying it may
    // still use them. The frames settle before the calls are removed. A test that destroyed its
    // own window has set m_chat to 0, which skips the step here.
    void TearDown() override {
        if (m_chat) InContext([this] { FrameDestroy(m_chat); });
        Settle();
        GmChatSetCallsForTest(nullptr);
        s_chatTestWorld = nullptr;
        FrameInputTest::TearDown();
    }

    // A recording frame takes the broadcasts the window and the log make.
    void FrameSubscribeBroadcasts() {
        // A frame of its own, so that the broadcasts are recorded without going through the chat
        // window. It takes only the ids in the list below; another broadcast has to be added there
        // before a test can expect it.
        m_listener = Box(0, 0, 0, 1, 1);
        for (const uint32_t id : {UI_MSG_GAME_19D, UI_MSG_GAME_198, UI_MSG_GAME_199, UI_MSG_GAME_06E, UI_MSG_GAME_1C1}) {
            InContext([&] { FrameSubscribeMsg(m_listener, id); });
            // The id is captured by value, because the loop variable is gone by the time a message
            // arrives. The records behind the parameter are read at once and only copies are kept.
            On(m_listener, id, [this, id](const FrameMsgHdr*, uintptr_t msg, void*) {
                std::u16string detail;
                if (id == UI_MSG_GAME_06E && msg) detail = ChatStr(((const ChatTestVote*)msg)->name);
                if (id == UI_MSG_GAME_1C1 && msg) {
                    const ChatTestTemplateOpen* open = (const ChatTestTemplateOpen*)msg;
                    // Joins type, code and name with colons, so one comparison checks all three:
                    // an equipment template gives "1:E2:Armor". The type becomes a single
                    // character, which works for the values 0 to 9.
                    detail = std::u16string(1, (char16_t)(u'0' + open->type)) + u":" + ChatStr(open->code->Ptr()) +
                             u":" + ChatStr(open->name);
                }
                m_broadcasts.push_back({id, detail});
                return 0;
            });
        }
    }

    void Create() {
        InContext([this] {
            m_chat = FrameCreate(0, 0, 13, GmChatProc, 0, u"Chat");
            FrameSetRect(m_chat, {10, 10}, {400, 300});
        });
        Settle();
    }
    // Three passes of 16 ms let decoded texts, layout and notifications arrive. That is 48 ms in
    // all, far too short for a line to expire, so settling does not change which lines show.
    void Settle() {
        for (int i = 0; i < 3; ++i) RunPass(16);
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_chat, code); }
    uint32_t Tabs() const { return Child(GM_CHAT_CHILD_TABS); }
    // The list lies two steps below the log: the log's child 0 is a view, and the list is that
    // view's page. The result must be looked up inside the frame context.
    uint32_t LogList() const { return CtlViewGetPage(FrameGetChild(Child(GM_CHAT_CHILD_LOG), 0)); }

    void Send(uint32_t msgId, uintptr_t msg = 0) {
        InContext([&] { FrameSendMsg(m_chat, msgId, msg, nullptr); });
        Settle();
    }
    void Broadcast(uint32_t msgId, uintptr_t msg = 0) {
        InContext([&] { FrameBroadcastMsg(msgId, msg, nullptr); });
        Settle();
    }
    bool IsClosed() {
        uint32_t closed = 0;
        InContext([&] { FrameSendMsg(m_chat, GM_CHAT_MSG_IS_CLOSED, 0, &closed); });
        return closed != 0;
    }
    int32_t CurrentTab() {
        int32_t tab = -1;
        InContext([&] { tab = CtlPageGetCurrentPage(Tabs()); });
        return tab;
    }
    bool TabEnabled(int32_t tab) {
        unsigned enabled = 0;
        InContext([&] { enabled = CtlPageIsPageEnabled(Tabs(), tab); });
        return enabled != 0;
    }

    // Typing as the player does: characters into the focused edit, then keys.
    // Each character comes with the press and release of a letter key, as the platform delivers it (the
    // toolkit gives a character to the frame that took its key's press).
    void Type(const std::u16string& text) {
        // The key sent with each character is neither a tab's nor an edit command, and no modifier
        // is set. So "#x" typed into an empty edit is entered as text; the real Shift+3 would
        // select a tab instead.
        for (char16_t c : text) {
            Key(EVENT_KEY_DOWN, CHAT_TEST_LETTER_KEY);
            const EventCharData data = {(uint16_t)c, 0, 0, 0};
            Inject(EVENT_CHAR, &data, sizeof(data));
            Key(EVENT_KEY_UP, CHAT_TEST_LETTER_KEY);
        }
        Settle();
    }
    void Press(uint32_t key, uint32_t modifiers = 0) {
        Key(EVENT_KEY_DOWN, key, 0, modifiers);
        Key(EVENT_KEY_UP, key, 0, modifiers);
        Settle();
    }
    // The buffer of 200 is larger than the 120 characters the message edit accepts, so a text that
    // went past the limit would show here and not be cut down to a passing one.
    std::u16string EditText(uint32_t code) {
        wchar text[200] = {};
        InContext([&] { CtlEditGetText(Child(code), 200, text); });
        return text;
    }
    void SetEdit(uint32_t code, const std::u16string& text) {
        InContext([&] { CtlEditSetText(Child(code), text.c_str()); });
    }
    // Opens the window on a tab (with a whisper name on tab 5) and focuses the message edit.
    void OpenOn(uint32_t tab, const std::u16string& name = u"") {
        // A whisper needs a name, and the whisper message brings it along and selects tab 5. The
        // other tabs are selected in the tab row first, then the window is told of the selection
        // and opened.
        if (tab == 5) {
            Send(GM_CHAT_MSG_WHISPER, (uintptr_t)name.c_str());
        } else {
            InContext([&] { CtlPageSelectPage(Tabs(), (int32_t)tab); });
            InContext([&] { FrameNotify(Tabs(), CTL_PAGE_NOTIFY_SELECTED, tab, 0); });
            Send(GM_CHAT_MSG_OPEN);
        }
        // The focus is set last, so that typing reaches the message edit whatever the steps above
        // have focused. On the whisper tab that could otherwise be the name edit.
        InContext([&] { FrameSetKeyFocus(Child(GM_CHAT_CHILD_MESSAGE)); });
        Settle();
    }
    // The decoded text of the log's line control code.
    std::u16string LineText(uint32_t code) {
        TArray<wchar> text;
        InContext([&] {
            // The text control is child 0 of the list item. A code without a control gives 0 here
            // and an empty result, which looks the same as a line whose text is empty; LineCount
            // or LineShown tells the two apart.
            const uint32_t item = CtlFrameListGetItemFrameId(LogList(), code);
            if (item) CtlTextMlGetDecodedText(FrameGetChild(item, 0), &text);
        });
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }
    bool LineShown(uint32_t code) {
        unsigned shown = 0;
        InContext([&] { shown = CtlFrameListIsItemShown(LogList(), code); });
        return shown != 0;
    }
    unsigned LineCount() {
        unsigned count = 0;
        InContext([&] {
            // Probes 600 codes, more than the 512 controls the log keeps, so a log that failed to
            // reuse its controls would be counted too high and not seem full.
            for (uint32_t code = 0; code < 600; ++code)
                if (CtlFrameListGetItemFrameId(LogList(), code)) ++count;
        });
        return count;
    }
    // A coded line that shows text as it stands.
    std::u16string Coded(const std::u16string& text) {
        std::u16string coded;
        // Text 0 is "%str1%" alone, so formatting it wraps the given text as a literal parameter.
        // Tags or percent signs in it are then characters and not markup.
        InContext([&] { coded = TextFormat(0, TEXT_PARAM_STR1, text.c_str()); });
        return coded;
    }
    // A server line from a player: text 1643 with the name and the message.
    void Said(uint32_t commType, const std::u16string& name, const std::u16string& message) {
        InContext([&] {
            // The record holds plain pointers, so both strings have to live until the broadcast
            // returns. Note the order in the record: the message comes before the sender.
            std::u16string sender = TextFormat(0, TEXT_PARAM_STR1, name.c_str());
            std::u16string coded = TextFormat(0, TEXT_PARAM_STR1, message.c_str());
            const GmChatLineRecord record = {commType, coded.c_str(), sender.c_str(), 0, 0};
            FrameBroadcastMsg(UI_MSG_GAME_080, (uintptr_t)&record, nullptr);
        });
        Settle();
    }
    void PrefChanged(uint32_t pref, uint32_t value) {
        // The flag is stored before the broadcast, because the window and the log ask for
        // preferences through the scripted calls while they handle the message. The broadcast goes
        // out even if the value is unchanged, which some tests use to force a refresh.
        m_world.flags[pref] = value;
        const PrefMsg record = {pref, value};
        Broadcast(UI_MSG_PREF_FLAG_CHANGED, (uintptr_t)&record);
    }

    ChatTestWorld m_world;
    GmChatCalls m_calls{};
    CTextTestPack m_pack{CHAT_TEST_STRINGS_PER_FILE, 0};
    // m_chat is 0 whenever no window exists. A test that destroys the window itself has to reset
    // it, or TearDown would destroy the same frame again.
    uint32_t m_chat = 0, m_listener = 0;
    std::vector<std::pair<uint32_t, std::u16string>> m_broadcasts;
};

} // namespace

// ---- Composing, without a window

TEST(GmChatCompose, LinesCommandsAndKeys) {
    struct Case {
        uint32_t tab;
        const char16_t* message;
        const char16_t* name;
        const char16_t* line;
        bool content;
    };
    // Each tab puts its own designator in front: "!", "%", "@", "#", "$" for tabs 0 to 4, and a
    // quotation mark with the name and a comma for tab 5. The last column shows that a designator
    // alone, or with blanks, is no content, although the line is still composed.
    const Case cases[] = {
        {0, u"hello", u"", u"!hello", true},
        {5, u"hi", u"Bob", u"\"Bob,hi", true},
        {1, u"x", u"", u"%x", true},
        {2, u"x", u"", u"@x", true},
        {3, u"x", u"", u"#x", true},
        {4, u"x", u"", u"$x", true},
        {5, u"#x", u"Bob", u"#x", true}, // designated: sent as typed on every tab
        {0, u"/wiki", u"", u"/wiki", true},
        {0, u" \t ", u"", u"! \t ", false},
        {2, u"@  ", u"", u"@  ", false},
        {0, u"", u"", u"!", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line, c.line + std::char_traits<char16_t>::length(c.line)).c_str());
        wchar line[GM_CHAT_LINE_CHARS];
        GmChatComposeLine(c.tab, c.message, c.name, line, GM_CHAT_LINE_CHARS);
        EXPECT_EQ(std::u16string(line), c.line);
        EXPECT_EQ(GmChatLineHasContent(line), c.content);
    }
    // A short buffer is never overrun and always terminated.
    wchar small[4];
    // The whole line would be a quotation mark followed by "Bob,hello". A buffer of 4 keeps three
    // characters and the terminator, and the returned length counts what was written, without the
    // terminator.
    EXPECT_EQ(GmChatComposeLine(5, u"hello", u"Bob", small, 4), 3u);
    EXPECT_EQ(std::u16string(small), u"\"Bo");

    struct Command {
        const char16_t* message;
        bool gameMaster;
        GmChatCommand command;
        const char16_t* argument;
    };
    // A command is matched as a whole word without regard to case, so "/helpme" is none. The
    // argument starts after the blanks: "/HeLp  now" gives "now". The commands that begin with
    // "/." are recognised only for a game master, and otherwise count as ordinary text.
    const Command commands[] = {
        {u"/help", false, GM_CHAT_COMMAND_HELP, u""},
        {u"/hilfe", false, GM_CHAT_COMMAND_HELP, u""},
        {u"/HeLp  now", false, GM_CHAT_COMMAND_HELP, u"now"},
        {u"/도움", false, GM_CHAT_COMMAND_HELP, u""},
        {u"/helpme", false, GM_CHAT_COMMAND_NONE, nullptr},
        {u"/WIKI", false, GM_CHAT_COMMAND_WIKI, u""},
        {u"/wiki a b", false, GM_CHAT_COMMAND_WIKI, u"a b"},
        {u"/report", false, GM_CHAT_COMMAND_REPORT, u""},
        {u"/.examine", false, GM_CHAT_COMMAND_NONE, nullptr},
        {u"/.examine", true, GM_CHAT_COMMAND_EXAMINE, u""},
        {u"/.CHATDUMP", true, GM_CHAT_COMMAND_CHAT_DUMP, u""},
        {u"/.toggleexamine x", true, GM_CHAT_COMMAND_TOGGLE_EXAMINE, u"x"},
        {u"help", false, GM_CHAT_COMMAND_NONE, nullptr},
        {u"/", false, GM_CHAT_COMMAND_NONE, nullptr},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(std::string(c.message, c.message + std::char_traits<char16_t>::length(c.message)).c_str());
        const wchar* argument = nullptr;
        EXPECT_EQ(GmChatClassifyCommand(c.message, c.gameMaster, &argument), c.command);
        // The argument is compared only for a recognised command, since nothing is promised about
        // it otherwise. It is set to null before each call, so a value from an earlier case cannot
        // pass.
        if (c.command != GM_CHAT_COMMAND_NONE) EXPECT_EQ(ChatStr(argument), c.argument);
    }
    // A word longer than the line is no command, even when it starts like one.
    std::u16string longWord = u"/help";
    longWord.append(200, u'p');
    EXPECT_EQ(GmChatClassifyCommand(longWord.c_str(), true, nullptr), GM_CHAT_COMMAND_NONE);
    EXPECT_FALSE(GmChatWikiHasSearch(u" \t"));
    EXPECT_TRUE(GmChatWikiHasSearch(u" a"));

    // The tab hot keys: the digits 1 to 5 in display order, and the quotation mark's key.
    const uint32_t keys[] = {49, 53, 50, 51, 52, 3};
    // The keys are listed by tab code, which is not the display order: tab 1 has the digit 5 (key
    // 53), while tabs 2 to 4 have the digits 2 to 4. Key 54, the digit 6, belongs to no tab.
    for (uint32_t tab = 0; tab < CHAT_TABS; ++tab) EXPECT_EQ(GmChatKeyToTab(keys[tab]), (int32_t)tab);
    EXPECT_EQ(GmChatKeyToTab(54), -1);
    for (unsigned row = 0; row < CHAT_TABS; ++row) EXPECT_EQ(GmChatKeyToTab(GmChatTabHotKey(row)) >= 0, true);
}

// ---- The window

TEST_F(GmChatTest, TypedLinesAreComposedSentOrRunAsCommands) {
    struct Case {
        const char* what;
        uint32_t tab;
        const char16_t* name;
        const char16_t* typed;
        const char16_t* sent; // null: nothing sent
        bool history;
        uint32_t broadcast; // 0: none
        const char* url;    // null: none
        uint32_t gameMaster;
    };
    // Three outcomes are told apart. A line is sent, a command runs locally, or blanks do nothing;
    // only the last leaves no history. A word that merely looks like a command, or one that does
    // not apply here, is sent to the server as typed.
    const Case cases[] = {
        {"tab 0", 0, u"", u"hello", u"!hello", true, 0, nullptr, 0},
        {"whisper", 5, u"Bob", u"hi", u"\"Bob,hi", true, 0, nullptr, 0},
        {"designated on tab 0", 0, u"", u"#x", u"#x", true, 0, nullptr, 0},
        {"designated on tab 3", 3, u"", u"#x", u"#x", true, 0, nullptr, 0},
        {"designated on tab 4", 4, u"", u"#x", u"#x", true, 0, nullptr, 0},
        {"designated on the whisper tab", 5, u"Bob", u"#x", u"#x", true, 0, nullptr, 0},
        {"blanks only", 0, u"", u"   ", nullptr, false, 0, nullptr, 0},
        {"a designator and blanks", 4, u"", u"$  ", nullptr, false, 0, nullptr, 0},
        {"help", 0, u"", u"/help", nullptr, true, UI_MSG_GAME_19D, nullptr, 0},
        {"hilfe", 0, u"", u"/hilfe", nullptr, true, UI_MSG_GAME_19D, nullptr, 0},
        {"helpme", 0, u"", u"/helpme", u"/helpme", true, 0, nullptr, 0},
        {"wiki in capitals", 0, u"", u"/WIKI", nullptr, true, 0, "url:20", 0},
        {"wiki search", 0, u"", u"/wiki a b", nullptr, true, 0, "search", 0},
        {"wiki and blanks", 0, u"", u"/wiki   ", nullptr, true, 0, "url:20", 0},
        {"examine, no game master", 0, u"", u"/.examine", u"/.examine", true, 0, nullptr, 0},
        {"examine, game master", 0, u"", u"/.examine", nullptr, true, UI_MSG_GAME_198, nullptr, 1},
        {"report on the whisper tab", 5, u"Bob", u"/report", nullptr, true, UI_MSG_GAME_06E, nullptr, 0},
        {"report elsewhere", 0, u"", u"/report", u"/report", true, 0, nullptr, 0},
    };
    // One window serves the whole table, so each case depends on the one before having left the
    // edit empty. The recorded lists are cleared for every case, except the searches, which are
    // counted over the whole table at the end.
    Create();
    m_world.manual = 42;
    m_world.target = 42;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_world.sent.clear();
        m_world.history.clear();
        m_world.urls.clear();
        m_broadcasts.clear();
        m_world.gameMaster = c.gameMaster;
        OpenOn(c.tab, c.name);
        Type(c.typed);
        Press(GM_CHAT_KEY_ENTER);
        if (c.sent) {
            ASSERT_EQ(m_world.sent.size(), 1u);
            EXPECT_EQ(m_world.sent[0].first, c.sent);
            // A command line goes with the selected target; another line with 0.
            EXPECT_EQ(m_world.sent[0].second, c.sent[0] == u'/' ? 42u : 0u);
        } else {
            EXPECT_TRUE(m_world.sent.empty());
        }
        EXPECT_EQ(m_world.history.size(), c.history ? 1u : 0u);
        // History keeps what was typed, not what was sent: "hello" and not "!hello". Recalling a
        // line on another tab would otherwise carry the old tab's designator along.
        if (c.history) EXPECT_EQ(m_world.history[0], c.typed);
        if (c.broadcast) {
            ASSERT_EQ(m_broadcasts.size(), 1u);
            EXPECT_EQ(m_broadcasts[0].first, c.broadcast);
            // The report names the player in the whisper tab's name edit. This is why "/report" is
            // a command only on that tab and goes out as text from tab 0.
            if (c.broadcast == UI_MSG_GAME_06E) EXPECT_EQ(m_broadcasts[0].second, u"Bob");
        } else {
            EXPECT_TRUE(m_broadcasts.empty());
        }
        if (c.url) {
            ASSERT_EQ(m_world.urls.size(), 1u);
            EXPECT_EQ(m_world.urls[0], c.url);
        } else {
            EXPECT_TRUE(m_world.urls.empty());
        }
        EXPECT_EQ(EditText(GM_CHAT_CHILD_MESSAGE), u"") << "the edit is cleared after Enter";
    }
    // Only "/wiki a b" searches. The plain form and the one followed by blanks open the fixed
    // address, and a second entry here would mean that blanks had been taken for a search.
    ASSERT_EQ(m_world.searches.size(), 1u);
    EXPECT_EQ(m_world.searches[0], u"a b");
}

TEST_F(GmChatTest, InsertsUpToOneHundredTwentyCharactersAndNoLineIsLonger) {
    Create();
    OpenOn(0);
    const std::u16string hundred(100, u'a'), twenty(20, u'b');
    Broadcast(UI_MSG_GAME_190, (uintptr_t)hundred.c_str());
    Broadcast(UI_MSG_GAME_190, (uintptr_t)twenty.c_str());
    // The limit is one of the line: with the designator of tab 0 these 120 characters make a line
    // of 121.
    EXPECT_EQ(EditText(GM_CHAT_CHILD_MESSAGE), hundred + twenty) << "exactly 120 characters are kept";
    EXPECT_TRUE(m_world.shown.empty());
    Broadcast(UI_MSG_GAME_190, (uintptr_t)u"c");
    EXPECT_EQ(EditText(GM_CHAT_CHILD_MESSAGE), hundred + twenty) << "one more is refused whole";
    ASSERT_EQ(m_world.shown.size(), 1u);
    EXPECT_EQ(m_world.shown[0].first, (uint32_t)COMM_TYPE_UNLOGGED);
    std::u16string tooLong;
    InContext([&] { tooLong = TextGet(GM_CHAT_TEXT_TOO_LONG); });
    EXPECT_EQ(m_world.shown[0].second, tooLong);

    // On the whisper tab the name shares the line: an insert that would pass it is refused too.
    SetEdit(GM_CHAT_CHILD_MESSAGE, u"");
    OpenOn(5, u"Bobby");
    // The whisper line begins with a quotation mark, "Bobby" and a comma, 7 characters. Together
    // with 114 more it is 121 long, the same limit as on the other tabs, so one further character
    // has to be refused.
    const std::u16string fits(114, u'x');
    Broadcast(UI_MSG_GAME_190, (uintptr_t)fits.c_str());
    EXPECT_EQ(EditText(GM_CHAT_CHILD_MESSAGE), fits);
    Broadcast(UI_MSG_GAME_190, (uintptr_t)u"y");
    EXPECT_EQ(EditText(GM_CHAT_CHILD_MESSAGE), fits);
    EXPECT_EQ(m_world.shown.size(), 2u);

    // Random typing on random tabs with random names: no line sent is longer than 121 characters.
    std::mt19937 random(7);
    SetEdit(GM_CHAT_CHILD_MESSAGE, u"");
    for (int round = 0; round < 24; ++round) {
        const uint32_t tab = random() % CHAT_TABS;
        std::u16string name;
        for (unsigned i = random() % 25; i; --i) name.push_back((char16_t)(u'a' + random() % 26));
        if (tab == 5) {
            // The name is typed and not set, so that whatever limit the name edit puts on typing
            // applies. The window is opened with a stand-by name, which is cleared first, and an
            // empty random name is replaced by "n" so that the whisper has a receiver.
            OpenOn(5, u"x");
            SetEdit(GM_CHAT_CHILD_NAME, u"");
            InContext([&] { FrameSetKeyFocus(Child(GM_CHAT_CHILD_NAME)); });
            Type(name.empty() ? u"n" : name);
            InContext([&] { FrameSetKeyFocus(Child(GM_CHAT_CHILD_MESSAGE)); });
        } else {
            OpenOn(tab);
        }
        std::u16string typed;
        // 1 to 160 characters from the blank up to "y", so many rounds try to type past the limit.
        // A round may also start with a designator or a slash, or hold too little to be sent.
        for (unsigned i = 1 + random() % 160; i; --i) typed.push_back((char16_t)(u' ' + random() % 90));
        Type(typed);
        Press(GM_CHAT_KEY_ENTER);
    }
    // Without this the loop below would pass on an empty list and prove nothing.
    EXPECT_FALSE(m_world.sent.empty());
    for (const auto& [line, value] : m_world.sent) EXPECT_LE(line.size(), 121u);
}

TEST_F(GmChatTest, OutOfAGuildTheGuildTabsAreDisabledAndASavedGuildTabOpensOnTabZero) {
    m_world.values[PREF_VALUE_CHAT_TAB] = 1;
    m_world.values[PREF_VALUE_CHAT_STATE] = CHAT_STATE_OPEN;
    Create();
    EXPECT_EQ(CurrentTab(), 1) << "in a guild, the saved tab opens";
    Broadcast(UI_MSG_GUILD_RESET);
    EXPECT_FALSE(TabEnabled(1));
    EXPECT_FALSE(TabEnabled(2));
    EXPECT_TRUE(TabEnabled(0));
    EXPECT_EQ(CurrentTab(), 0);
    // The second half needs a window that reads the saved tab anew. m_chat is cleared at once, so
    // that TearDown does not destroy the frame twice.
    InContext([&] { FrameDestroy(m_chat); });
    m_chat = 0;
    Settle();

    // A new window, still out of the guild: the guild's UI message comes first at the next map.
    m_world.values[PREF_VALUE_CHAT_TAB] = 1;
    Create();
    Broadcast(UI_MSG_GUILD_RESET);
    EXPECT_EQ(CurrentTab(), 0);
    Broadcast(UI_MSG_GUILD_OWN);
    EXPECT_TRUE(TabEnabled(1));
    // Observers lose tabs 0 and 4 and see the observer caption on tab 3.
    m_world.observer = 1;
    // Changing the world tells the window nothing. The guild message is sent again so that the
    // window works out its tabs anew and asks whether the player is an observer.
    Broadcast(UI_MSG_GUILD_OWN);
    EXPECT_FALSE(TabEnabled(0));
    EXPECT_FALSE(TabEnabled(4));
    EXPECT_TRUE(TabEnabled(3));
}

// The tab row is the bar's whole height: no page (empty, a tab filters the log) is drawn over a tab.
TEST_F(GmChatTest, NoPageCoversTheTabRow) {
    m_world.values[PREF_VALUE_CHAT_STATE] = CHAT_STATE_OPEN;
    Create();
    InContext([&] {
        for (int32_t tab = 0; tab < (int32_t)CHAT_TABS; ++tab) {
            // A tab's button has the complement of the tab's number as its child code: 0xFFFFFFFF
            // for tab 0, 0xFFFFFFFE for tab 1. The page is found by the plain number.
            const uint32_t page = CtlPageGetPageFrame(Tabs(), tab), button = FrameGetChild(Tabs(), ~(uint32_t)tab);
            ASSERT_NE(page, 0u);
            ASSERT_NE(button, 0u);
            MathVec2 pageAt, pageSize, tabAt, tabSize;
            FrameGetGeometry(page, &pageAt, &pageSize, nullptr, nullptr);
            FrameGetGeometry(button, &tabAt, &tabSize, nullptr, nullptr);
            EXPECT_GT(tabSize.y, 0) << "tab " << tab;
            // Two vertical ranges overlap when each starts below the other's end. Ranges that only
            // touch do not count, and a page without width or height covers nothing.
            const bool overlap = pageSize.x > 0 && pageSize.y > 0 && pageAt.y < tabAt.y + tabSize.y &&
                                 tabAt.y < pageAt.y + pageSize.y;
            EXPECT_FALSE(overlap) << "page " << tab << " at y " << pageAt.y << " height " << pageSize.y
                                  << " covers its tab at y " << tabAt.y << " height " << tabSize.y;
        }
    });
}

TEST_F(GmChatTest, AClosedWindowOnAnOutpostComesUpTemporaryUntilALineIsSent) {
    // All three conditions are set before the window is created: on an outpost, the prompt
    // preference on, and the window saved as closed. The second half changes only the first of
    // them.
    m_world.outpost = 1;
    m_world.flags[GM_CHAT_PREF_OUTPOST_PROMPT] = 1;
    m_world.values[PREF_VALUE_CHAT_STATE] = CHAT_STATE_CLOSED;
    Create();
    EXPECT_FALSE(IsClosed()) << "temporary";
    EXPECT_EQ(m_world.values[PREF_VALUE_CHAT_STATE], (uint32_t)CHAT_STATE_TEMPORARY);
    EXPECT_TRUE(FrameIsShown(Child(GM_CHAT_CHILD_MESSAGE)));
    EXPECT_FALSE(FrameIsShown(Child(GM_CHAT_CHILD_FILTERS))) << "a temporary window shows no filter bar";
    InContext([&] { FrameSetKeyFocus(Child(GM_CHAT_CHILD_MESSAGE)); });
    Type(u"hi");
    Press(GM_CHAT_KEY_ENTER);
    ASSERT_EQ(m_world.sent.size(), 1u);
    EXPECT_EQ(m_world.flags[GM_CHAT_PREF_OUTPOST_PROMPT], 0u) << "the prompt is gone for good";
    EXPECT_TRUE(IsClosed()) << "a temporary window closes after its line";
    EXPECT_EQ(m_world.values[PREF_VALUE_CHAT_TAB], 0u) << "the first line saves the tab";

    // Away from an outpost the preference changes nothing.
    InContext([&] { FrameDestroy(m_chat); });
    m_chat = 0;
    m_world.outpost = 0;
    // The line sent above switched the preference off, so it is set again. The window then stays
    // closed because of the place alone.
    m_world.flags[GM_CHAT_PREF_OUTPOST_PROMPT] = 1;
    m_world.values[PREF_VALUE_CHAT_STATE] = CHAT_STATE_CLOSED;
    Create();
    EXPECT_TRUE(IsClosed());
}

TEST_F(GmChatTest, ATabHotKeyInAnEmptyEditSelectsTheTabAndTakesItsOwnCharacter) {
    m_world.values[PREF_VALUE_CHAT_STATE] = CHAT_STATE_OPEN;
    Create();
    OpenOn(0);
    // Shift+2 (the tab in display order 2, code 2) in the empty edit: the tab changes, the "@" it makes
    // is not typed, and typing goes on into the edit.
    // The hot key's press and its character, as the platform delivers them.
    Key(EVENT_KEY_DOWN, 50, 0, EVENT_MOD_SHIFT);
    const EventCharData at = {u'@', 0, 0, EVENT_MOD_SHIFT};
    Inject(EVENT_CHAR, &at, sizeof(at));
    Key(EVENT_KEY_UP, 50, 0, EVENT_MOD_SHIFT);
    Settle();
    EXPECT_EQ(CurrentTab(), 2);
    // This is the check that proves the character was swallowed. The sent line could not show it:
    // "@yo" comes out both when tab 2 adds its designator and when a typed "@" is kept as one.
    EXPECT_EQ(EditText(GM_CHAT_CHILD_MESSAGE), u"");
    Type(u"yo");
    Press(GM_CHAT_KEY_ENTER);
    ASSERT_EQ(m_world.sent.size(), 1u);
    EXPECT_EQ(m_world.sent[0].first, u"@yo");
    // With text in the edit the same key is only a key: the tab stays.
    InContext([&] { FrameSetKeyFocus(Child(GM_CHAT_CHILD_MESSAGE)); });
    Type(u"a");
    // Key 51 is the digit 3 and would select tab 3 from an empty edit. The edit holds "a", so the
    // tab has to remain 2.
    Press(51, EVENT_MOD_SHIFT);
    EXPECT_EQ(CurrentTab(), 2);
}

TEST_F(GmChatTest, TheStateButtonAndMessagesOpenAndCloseTheWindow) {
    Create();
    // No state was saved, so the preference reads 0 and the window starts closed. The log is shown
    // even then, since new lines appear over the game.
    EXPECT_TRUE(IsClosed());
    EXPECT_FALSE(FrameIsShown(Child(GM_CHAT_CHILD_MESSAGE)));
    EXPECT_TRUE(FrameIsShown(Child(GM_CHAT_CHILD_LOG)));
    Send(GM_CHAT_MSG_OPEN_TEMPORARY);
    EXPECT_FALSE(IsClosed());
    EXPECT_FALSE(FrameIsShown(Child(GM_CHAT_CHILD_FILTERS)));
    Send(GM_CHAT_MSG_CLOSE);
    EXPECT_TRUE(IsClosed());
    InContext([&] { FrameNotify(Child(GM_CHAT_CHILD_STATE), GM_CHAT_NOTIFY_PRESSED, 0, 0); });
    Settle();
    EXPECT_FALSE(IsClosed());
    EXPECT_TRUE(FrameIsShown(Child(GM_CHAT_CHILD_FILTERS)));
    EXPECT_EQ(m_world.values[PREF_VALUE_CHAT_STATE], (uint32_t)CHAT_STATE_OPEN);
    // A whisper request cuts the bracketed suffix and shows the name edit.
    Send(GM_CHAT_MSG_WHISPER, (uintptr_t)u"Bob [GT]");
    EXPECT_EQ(CurrentTab(), 5);
    EXPECT_EQ(EditText(GM_CHAT_CHILD_NAME), u"Bob");
    EXPECT_TRUE(FrameIsShown(Child(GM_CHAT_CHILD_NAME)));
    // The filter bar's buttons set and clear the hide preferences.
    // Button 1 (comm type 9) unchecked.
    InContext([&] { FrameNotify(FrameGetChild(Child(GM_CHAT_CHILD_FILTERS), 1), 9, 0, 0); });
    // The preference says "hide", so it is the reverse of the button: unchecking the button for
    // comm type 9 sets flag 7 to 1, the flag this type has in hidePrefs.
    EXPECT_EQ(m_world.flags[7], 1u);
}

// ---- The log

TEST_F(GmChatTest, TheLogKeepsFiveHundredTwelveControlsAndReusesTheOldest) {
    for (unsigned i = 0; i < 5; ++i) m_world.store.push_back({Coded(u"stored " + std::u16string(1, u'0' + i)), 3, 1});
    Create();
    EXPECT_EQ(LineCount(), 5u);
    EXPECT_EQ(LineText(0), u"stored 0");
    EXPECT_FALSE(LineShown(0)) << "replayed lines arrive expired in a closed window";
    for (unsigned i = 5; i < 513; ++i) {
        const std::u16string coded = Coded(u"line " + ChatNumber(i));
        InContext([&] {
            const UiMsgChatLine line = {3, coded.c_str()};
            FrameBroadcastMsg(UI_MSG_CHAT_LINE, (uintptr_t)&line, nullptr);
        });
    }
    Settle();
    EXPECT_EQ(LineCount(), 512u);
    EXPECT_EQ(LineText(0), u"line 512") << "the 513th line took the oldest control";
    EXPECT_EQ(LineText(1), u"stored 1") << "the second oldest stays";
    uint32_t first = 0, firstCode = 99;
    // Asks for the last item despite the variable's name. Control 0 must be moved as well as
    // refilled, or the newest line would stand at the top among the oldest.
    InContext([&] { CtlFrameListGetRelatedItem(LogList(), CTL_FRAMELIST_REL_LAST, 0, &first, &firstCode); });
    EXPECT_EQ(firstCode, 0u) << "and moved to the end";
    // Type 7 never enters the log.
    const std::u16string unlogged = Coded(u"quiet");
    InContext([&] {
        const UiMsgChatLine line = {7, unlogged.c_str()};
        FrameBroadcastMsg(UI_MSG_CHAT_LINE, (uintptr_t)&line, nullptr);
    });
    Settle();
    EXPECT_EQ(LineText(1), u"stored 1") << "a line of type 7 takes no control";
    // The count includes replayed lines and goes on past the number of controls: 5 + 508 is 513.
    // The line of type 7 has not raised it.
    EXPECT_EQ(GmChatLogTestAdded(Child(GM_CHAT_CHILD_LOG)), 513u);
}

// The log's scroll bar shows while the window is open, not while a line is written over the game.
TEST_F(GmChatTest, TheLogsScrollBarShowsOnlyWhileTheWindowIsOpen) {
    Create();
    for (unsigned i = 0; i < 60; ++i) {
        const std::u16string coded = Coded(u"line " + ChatNumber(i));
        InContext([&] {
            const UiMsgChatLine line = {3, coded.c_str()};
            FrameBroadcastMsg(UI_MSG_CHAT_LINE, (uintptr_t)&line, nullptr);
        });
    }
    // The bar is child 3 of the log's view. It is looked up after settling, because whether it is
    // needed depends on the layout of the lines, and a missing bar counts as not shown.
    const auto barShown = [&] {
        Settle();
        bool shown = false;
        InContext([&] {
            const uint32_t bar = FrameGetChild(FrameGetChild(Child(GM_CHAT_CHILD_LOG), 0), 3);
            shown = bar && FrameIsShown(bar);
        });
        return shown;
    };
    Send(GM_CHAT_MSG_OPEN_TEMPORARY);
    EXPECT_FALSE(barShown()) << "a line written over the game";
    Send(GM_CHAT_MSG_CLOSE);
    InContext([&] { FrameNotify(Child(GM_CHAT_CHILD_STATE), GM_CHAT_NOTIFY_PRESSED, 0, 0); });
    EXPECT_TRUE(barShown()) << "the open window: sixty lines need the bar";
    Send(GM_CHAT_MSG_CLOSE);
    EXPECT_FALSE(barShown());
}

TEST_F(GmChatTest, PlayerTextStaysLiteralAndTemplateCodesBecomeLinks) {
    Create();
    Send(GM_CHAT_MSG_OPEN);
    struct Case {
        const char* what;
        uint32_t commType;
        const char16_t* message;
        const char16_t* markup; // the line's text after the sender's part
        unsigned links;
    };
    // The number in a quote tag says how many of the following characters are literal, so "a
    // [Fire;S1]" is quoted with 11. Tags inside that count are plain text. Template links are
    // numbered from 2, because 1 is the sender's name, and both the brackets and the name of a
    // template carry the same number.
    const Case cases[] = {
        {"two templates on type 0", 0, u"a [Fire;S1] b [Armor;E2] c",
         u"<quote=2>a <a=2 color=@Quest>[Skill:</a><a=2 color=4292927712><quote=4>Fire</a><a=2 color=@Quest>]</a>"
         u"<quote=3> b <a=3 color=@Quest>[Equip:</a><a=3 color=4292927712><quote=5>Armor</a>"
         u"<a=3 color=@Quest>]</a><quote=2> c",
         2},
        {"none on type 3", 3, u"a [Fire;S1]", u"<quote=11>a [Fire;S1]", 0},
        {"none on type 12", 12, u"[Fire;S1]", u"<quote=9>[Fire;S1]", 0},
        {"an empty name stops the scan", 0, u"[;S1] [Fire;S1]", u"<quote=15>[;S1] [Fire;S1]", 0},
        {"an unknown code stops the scan", 0, u"[Fire;X1] [Ice;S2]", u"<quote=18>[Fire;X1] [Ice;S2]", 0},
        {"player markup shows as typed", 0, u"<img=5><a=9>x</a>", u"<quote=17><img=5><a=9>x</a>", 0},
        {"paragraph marks of type 11", 11, u"one<p>two<p>three", u"<quote=3>one<quote=3>two<quote=5>three", 0},
        {"a tag that is no mark ends the search", 11, u"a<p>b<b>c<p>d", u"<quote=1>a<quote=9>b<b>c<p>d", 0},
    };
    uint32_t code = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Said(c.commType, u"Ann", c.message);
        EXPECT_EQ(LineText(code), u"<a=1>Ann</a>: " + std::u16string(c.markup));
        // The anchors the text control made: the name and the template links only.
        std::vector<int32_t> anchors;
        InContext([&] {
            const uint32_t text = FrameGetChild(CtlFrameListGetItemFrameId(LogList(), code), 0);
            // Values up to 11 are tried, so the 9 in the player's typed "<a=9>" is covered: it
            // would turn up here if the tag had become a real anchor.
            for (int32_t value = 0; value < 12; ++value) {
                wchar anchor[64] = {};
                CtlTextMlGetAnchorText(text, value, anchor, 64);
                if (anchor[0]) anchors.push_back(value);
            }
        });
        std::vector<int32_t> expected = {1};
        for (unsigned i = 0; i < c.links; ++i) expected.push_back((int32_t)(2 + i));
        EXPECT_EQ(anchors, expected);
        ++code;
    }
    // Activating link 3 of the first line opens the equipment template it names.
    InContext([&] { FrameNotify(FrameGetChild(CtlFrameListGetItemFrameId(LogList(), 0), 0), CTLTEXTML_NOTIFY_ANCHOR, 3, 0); });
    ASSERT_EQ(m_broadcasts.size(), 1u);
    EXPECT_EQ(m_broadcasts[0].first, UI_MSG_GAME_1C1);
    EXPECT_EQ(m_broadcasts[0].second, u"1:E2:Armor");
}

TEST_F(GmChatTest, TheWordFilterCleansThePlayersWordsNotTheMarkup) {
    Create();
    Send(GM_CHAT_MSG_OPEN);
    // A rule that matches a tag's name must not break the tags around the player's words.
    m_world.censor = u"quote";
    Said(0, u"Ann", u"quote [quote;S1] <b>");
    // The counts show that the filter ran before the markup was built: five dashes and a blank
    // make 6, and the blank with the typed tag makes 4. Had it run afterwards, the word "quote" in
    // the tags would have been replaced too.
    EXPECT_EQ(LineText(0), u"<a=1>Ann</a>: <quote=6>----- <a=2 color=@Quest>[Skill:</a><a=2 color=4292927712>"
                           u"<quote=5>-----</a><a=2 color=@Quest>]</a><quote=4> <b>");
    m_world.censor.clear();
    m_world.suppress = u"spam";
    Said(0, u"Ann", u"buy spam now");
    // The suppressed line still takes a control, number 1, but its text is empty and it is not
    // shown.
    EXPECT_EQ(LineText(1), u"");
    EXPECT_FALSE(LineShown(1)) << "a suppressed line is hidden";
}

TEST_F(GmChatTest, NamesAndGuildTagsFromPlayersNeverBecomeMarkup) {
    Create();
    Send(GM_CHAT_MSG_OPEN);
    const std::u16string message = Coded(u"hello");
    InContext([&] {
        // The name and the guild tag are handed over as plain text and only the message is coded,
        // so the log itself has to quote them. "<img=1>Eve" has 10 characters and "<b>" has 3,
        // which gives the two counts expected below.
        const CharUiDialogueWhisper whisper = {u"<img=1>Eve", message.c_str(), u"<b>", 14};
        FrameBroadcastMsg(UI_MSG_CHAR_081, (uintptr_t)&whisper, nullptr);
        const CharUiDialoguePlayer player = {7, message.c_str(), 1};
        FrameBroadcastMsg(UI_MSG_CHAR_082, (uintptr_t)&player, nullptr);
    });
    Settle();
    EXPECT_EQ(LineText(0), u"<a=1><quote=10><img=1>Eve [<quote=3><b>]</a>: <quote=5>hello");
    EXPECT_EQ(LineText(1), u"<a=1><quote=12>Mira <b>Vale</a> (party): <quote=5>hello") << "comm type 1: text 36304";
    // The name link shows the name and the tag as typed.
    wchar anchor[64] = {};
    InContext([&] { CtlTextMlGetAnchorText(FrameGetChild(CtlFrameListGetItemFrameId(LogList(), 0), 0), 1, anchor, 64); });
    EXPECT_EQ(std::u16string(anchor), u"<img=1>Eve [<b>]");
}

TEST_F(GmChatTest, LinesThatAreNoValidCodedStringsAreDroppedAndNamesLoseControlCharacters) {
    Create();
    Send(GM_CHAT_MSG_OPEN);
    // A coded string cut short (no terminator word for its literal run) and a text id alone with a stray
    // control word: neither may reach the formatter.
    const wchar broken[] = {0x100, CONCAT_LITERAL, u'h', u'i', 0};
    const wchar stray[] = {0x100, 5, 0};
    const wchar* const bad[] = {broken, stray};
    // Each bad string goes in by both ways, as a player's message with a valid sender and as a
    // finished line. Four broadcasts must leave the log without a single control.
    for (const wchar* text : bad) {
        InContext([&] {
            const std::u16string sender = TextFormat(0, TEXT_PARAM_STR1, u"Ann");
            const GmChatLineRecord said = {3, text, sender.c_str(), 0, 0};
            FrameBroadcastMsg(UI_MSG_GAME_080, (uintptr_t)&said, nullptr);
            const UiMsgChatLine line = {3, text};
            FrameBroadcastMsg(UI_MSG_CHAT_LINE, (uintptr_t)&line, nullptr);
        });
    }
    Settle();
    EXPECT_EQ(LineCount(), 0u);
    // A whisperer's name with control characters keeps the rest, quoted.
    const std::u16string message = Coded(u"hi");
    InContext([&] {
        const wchar name[] = {u'E', u'v', 1, u'e', 0};
        const CharUiDialogueWhisper whisper = {name, message.c_str(), u"", 14};
        FrameBroadcastMsg(UI_MSG_CHAR_081, (uintptr_t)&whisper, nullptr);
    });
    Settle();
    // The quoted length is 3, so it was counted after the control character had been removed. A
    // count of 4 would also take in the character after the name.
    EXPECT_EQ(LineText(0), u"<a=1><quote=3>Eve</a>: <quote=2>hi");
}

TEST_F(GmChatTest, AHidePreferenceShowsEveryLineAgainAndTimestampsRebuildEachLine) {
    Create();
    for (unsigned i = 0; i < 600; ++i) {
        const std::u16string coded = Coded(u"n" + ChatNumber(i));
        m_world.store.push_back({coded, 3, 1});
        if (m_world.store.size() > 512) m_world.store.erase(m_world.store.begin());
        InContext([&] {
            const UiMsgChatLine line = {3, coded.c_str()};
            FrameBroadcastMsg(UI_MSG_CHAT_LINE, (uintptr_t)&line, nullptr);
        });
    }
    Settle();
    RunPass(19000); // every line expired and fading out in the closed window
    // The pass of 19 s lets the lines expire, and these 3 s in small steps let the fade run to its
    // end, so that the opacity is exactly 0.
    for (int i = 0; i < 30; ++i) RunPass(100);
    EXPECT_FLOAT_EQ(FrameGetOpacity(CtlFrameListGetItemFrameId(LogList(), 5)), 0.0f);
    PrefChanged(8, 0); // comm type 3's hide preference changed: every line shows again
    EXPECT_TRUE(LineShown(5));
    EXPECT_FLOAT_EQ(FrameGetOpacity(CtlFrameListGetItemFrameId(LogList(), 5)), 1.0f);
    PrefChanged(8, 1);
    EXPECT_FALSE(LineShown(5)) << "hidden by its channel";
    PrefChanged(8, 0);

    // Timestamps on after 600 lines: every control gets its own line back, with the clock in front.
    m_world.clockFormat = 1; // 24 hours
    PrefChanged(GM_CHAT_PREF_TIMESTAMPS, 1);
    for (uint32_t code : {0u, 87u, 88u, 511u}) {
        SCOPED_TRACE(code);
        // Control code k holds the line added k-th modulo 512: line 512 + k for k < 88, else line k.
        const unsigned line = code < 88 ? 512 + code : code;
        const std::u16string text = LineText(code);
        EXPECT_EQ(text.rfind(u"<c color=3372220415>[", 0), 0u) << "the stamp in colour 0xC8FFFFFF comes first";
        EXPECT_NE(text.find(u"]</c> n" + ChatNumber(line)), std::u16string::npos);
        // The stamp's last character would be the M of "AM" or "PM" just before the bracket if the
        // 12-hour text had been used.
        EXPECT_EQ(text.find(u"M]"), std::u16string::npos) << "24 hours: no meridiem";
    }
    // The locale's 12-hour form shows the meridiem.
    m_world.clockFormat = 2;
    // Timestamps are on already. Sending the preference again makes the log rebuild its lines with
    // the new clock format, which it would not notice by itself.
    PrefChanged(GM_CHAT_PREF_TIMESTAMPS, 1);
    EXPECT_NE(LineText(0).find(u"M]</c> n512"), std::u16string::npos);
    // Timestamps off: the lines without the stamp.
    PrefChanged(GM_CHAT_PREF_TIMESTAMPS, 0);
    EXPECT_EQ(LineText(0), u"n512");
}

TEST_F(GmChatTest, ANameLinkOpensTheWhisperTabOrSelectsThePlayer) {
    Create();
    Send(GM_CHAT_MSG_OPEN);
    Said(0, u"Rook [IW]", u"hi");
    m_world.agents[u"Rook"] = 55;
    // The notification's last parameter decides what the link does: 1 selects the player's agent
    // and 0 opens the whisper tab with the name.
    const auto activate = [&](uintptr_t parameter) {
        InContext([&] {
            FrameNotify(FrameGetChild(CtlFrameListGetItemFrameId(LogList(), 0), 0), CTLTEXTML_NOTIFY_ANCHOR, 1,
                        parameter);
        });
        Settle();
    };
    activate(1);
    EXPECT_EQ(m_world.selected, std::vector<uint32_t>{55}) << "the suffix is cut before the lookup";
    activate(0);
    EXPECT_EQ(CurrentTab(), 5);
    EXPECT_EQ(EditText(GM_CHAT_CHILD_NAME), u"Rook");
}

// ---- Message 100

namespace {

struct ChatSent {
    uint32_t value;
    std::u16string text;
};
std::vector<ChatSent> s_chatSent;
// In the message handed to a handler the value lies at byte 4 and the text, ended by a zero,
// begins at byte 8. The value is copied out with memcpy, and the text is copied because the
// message belongs to the caller.
int GmChatTestKeep(const void* msg, void*) {
    uint32_t value;
    memcpy(&value, (const uint8_t*)msg + 4, 4);
    s_chatSent.push_back({value, (const char16_t*)((const uint8_t*)msg + 8)});
    return 1;
}

// Replaces only the scripted sendText by the real one and connects it to a client and server pair,
// so a typed line runs through to the bytes in the client's send buffer. Everything else stays
// scripted as in GmChatTest.
class GmChatSendTest : public GmChatTest, public CMsgModulePair {
protected:
    void SetUp() override {
        GmChatTest::SetUp();
        m_calls.sendText = CommCliSendText;
        // The table is installed a second time after the change, so the new call is in force
        // whether the setter keeps the pointer or a copy.
        GmChatSetCallsForTest(&m_calls);
        CommCliReset();
        ASSERT_NO_FATAL_FAILURE(PairOpen({COMM_CLI_MSGS, COMM_CLI_MSG_COUNT, COMM_SRV_RECV, COMM_SRV_RECV_COUNT,
                                          COMM_SRV_MSGS, COMM_SRV_MSG_COUNT, GmChatTestKeep, CommCliMsgTestSetConn}));
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the pair is closed before the base fixture destroys the window
        // and removes the calls.
        PairClose();
        CommCliReset();
        GmChatTest::TearDown();
    }
};

} // namespace

TEST_F(GmChatSendTest, AWhisperLeavesAsMessageOneHundred) {
    Create();
    m_world.manual = 9;
    // Differs from the manual selection, 9, so the bytes show which of the two goes along with a
    // command. Its four bytes are all different, so their order shows as well.
    m_world.target = 0x01020304;
    OpenOn(5, u"Bob");
    Type(u"hi");
    Press(GM_CHAT_KEY_ENTER);
    OpenOn(0);
    Type(u"/who");
    Press(GM_CHAT_KEY_ENTER);
    // Golden bytes: id 100, the value, the length and the characters of each line.
    MsgTestWire golden;
    // The whisper carries 0 and the command below carries the target. The length counts characters
    // and not bytes: a quotation mark, "Bob", a comma and "hi" make 7.
    golden.U16(100).U32(0).U16(7);
    // The size is given because the text holds zero bytes and would otherwise end at the first
    // one. 7 characters of two bytes each, low byte first, make 14.
    golden.Bytes(std::string("\"\0B\0o\0b\0,\0h\0i\0", 14));
    golden.U16(100).U32(0x01020304).U16(4);
    golden.Bytes(std::string("/\0w\0h\0o\0", 8));
    // Both lines are compared together, as neither has been flushed from the buffer. Any further
    // message the window sent in between would show up as extra bytes.
    EXPECT_EQ(std::string((const char*)m_pair->client->sendBuffer, m_pair->client->sendBytes), golden.Str());
}
