// ChatLogTest.cpp: the chat log in a client context: the ring of 512 lines, whispers held until the game
// view is ready, the whisper filter and the preference-85 gate, the sound of a new whisperer on the fake
// clock, the account records 45 to 50 and bad ones dropped, the dump's file numbers and content, and the
// base name of a player.
#include "Vq/Chat/Tests/ChatLogTestContext.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Time.h"
#include "Engine/Text/Tests/TextTestPack.h"
#include "Vq/Comm/CommCli.h"
#include "Vq/Trade/Cli/TradeCli.h"

#include <filesystem>
#include <memory>

namespace {

const wchar* ChatTestLineText(unsigned i) {
    const std::u16string text = u"line " + std::u16string(1, (char16_t)(u'A' + i % 26)) +
                                std::u16string(1, (char16_t)(u'0' + i / 26 % 10)) +
                                std::u16string(1, (char16_t)(u'0' + i / 260));
    return TextFormat(0, TEXT_PARAM_STR1, text.c_str());
}

using ChatLogRing = ChatLogTestContext;
using ChatLogWhispers = ChatLogTestContext;
using ChatLogRecords = ChatLogTestContext;

} // namespace

TEST_F(ChatLogRing, The513thLineDropsTheOldestAndType7IsNeverKept) {
    std::vector<std::u16string> added;
    for (unsigned i = 0; i < CHAT_LOG_LINES + 1; ++i) {
        added.push_back(ChatTestLineText(i));
        ChatLogAdd(added.back().c_str(), i % COMM_TYPES == COMM_TYPE_UNLOGGED ? 0 : i % COMM_TYPES);
        ChatLogAdd(u"\x0105", COMM_TYPE_UNLOGGED); // shown, never kept
        if (i == 1) Pass(1000);
    }
    std::vector<ChatTestLine> logged = Logged();
    ASSERT_EQ(logged.size(), CHAT_LOG_LINES);
    EXPECT_EQ(logged.front().second, added[1]); // the second line ever added is the oldest now
    EXPECT_EQ(logged.back().second, added.back());
    EXPECT_EQ(logged.front().first, 1u);

    // Times grow with the clock; past the last line: null, "no type", time 0.
    uint32_t position = 0, type;
    uint64_t first = 0, second = 0;
    ChatLogGetLine(&position, &type, &first);
    ChatLogGetLine(&position, &type, &second);
    EXPECT_GE(second - first, 1000 * TIME_FILETIME_PER_MS); // a second passed after the second line
    position = CHAT_LOG_LINES;
    uint64_t time = 1;
    EXPECT_EQ(ChatLogGetLine(&position, &type, &time), nullptr);
    EXPECT_EQ(type, CHAT_LOG_NO_TYPE);
    EXPECT_EQ(time, 0u);

    // A line that is not a coded string is refused with an Error line; the log is unchanged.
    const wchar bad[] = {0x0105, 4, 0};
    ChatLogAdd(bad, 0);
    EXPECT_EQ(Logged(), logged);
    ASSERT_EQ(s_chatTest.errors.size(), 1u);
    EXPECT_EQ(s_chatTest.errors[0].rfind("ChatLogAdd:", 0), 0u);

    // Without a log nothing is kept or read.
    ChatDestroy();
    ChatLogAdd(added[5].c_str(), 0);
    position = 0;
    EXPECT_EQ(ChatLogGetLine(&position, &type, nullptr), nullptr);
}

TEST_F(ChatLogWhispers, AWhisperBeforeReadyComesAfterTheLinesAddedMeanwhile) {
    Post(45, ChatTestWhisper(u"Ann Hero", u"early"));
    EXPECT_TRUE(s_chatTest.lines.empty());
    EXPECT_EQ(ChatLogTestHeldWhispers(), 1u);
    const std::u16string meanwhile = ChatTestLineText(1);
    ChatLogAdd(meanwhile.c_str(), 3);

    ChatLogReady();
    const std::u16string shown = TextFormat(1645, 7, u"Ann Hero", 8, u"early");
    EXPECT_EQ(Logged(), (std::vector<ChatTestLine>{{3, meanwhile}, {14, shown}}));
    EXPECT_EQ(ChatLogTestHeldWhispers(), 0u);

    // Ready: shown at once. Left the game: held again, in arrival order.
    Post(45, ChatTestWhisper(u"Bob", u"now"));
    EXPECT_EQ(s_chatTest.lines.back().second, Coded(TextFormat(1645, 7, u"Bob", 8, u"now")));
    ChatLogNotReady();
    Post(45, ChatTestWhisper(u"Cy", u"one"));
    Post(45, ChatTestWhisper(u"Di", u"two"));
    const size_t before = s_chatTest.lines.size();
    ChatLogSetReady(1);
    ASSERT_EQ(s_chatTest.lines.size(), before + 2);
    EXPECT_EQ(s_chatTest.lines[before].second, Coded(TextFormat(1645, 7, u"Cy", 8, u"one")));
    EXPECT_EQ(s_chatTest.lines[before + 1].second, Coded(TextFormat(1645, 7, u"Di", 8, u"two")));

    // Held whispers die with the log.
    ChatLogNotReady();
    Post(45, ChatTestWhisper(u"Ed", u"lost"));
    ChatDestroy();
    EXPECT_FALSE(ChatLogTestExists());
    ChatCreate();
    ChatLogReady();
    EXPECT_EQ(s_chatTest.lines.size(), before + 2);
}

TEST_F(ChatLogWhispers, OneSoundPerSenderInThreeMinutes) {
    ChatLogReady();
    struct Step {
        uint32_t advanceMs;
        const char16_t* sender;
        bool sound;
    };
    const Step steps[] = {
        {0, u"Ann", true},
        {179999, u"Ann", false}, // within three minutes of her last whisper
        {1, u"Bob", true},
        {179998, u"Ann", false}, // three minutes after her first, but not after her last
        {180000, u"Ann", true},  // three minutes after her last
        {0, u"ann", true},       // names are compared exactly
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(ChatTestNarrow(step.sender));
        Pass(step.advanceMs);
        const size_t before = s_chatTest.sounds.size();
        Post(45, ChatTestWhisper(step.sender, u"hi"));
        ASSERT_EQ(s_chatTest.sounds.size(), before + (step.sound ? 1 : 0));
    }
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(CHAT_WHISPER_SOUND, path);
    EXPECT_EQ(s_chatTest.sounds[0], (std::pair<std::u16string, uint32_t>{path, 64}));
    EXPECT_EQ(s_chatTest.lines.size(), std::size(steps));
}

TEST_F(ChatLogWhispers, TheFilterDropsWhispersButShowsTheNameAsSent) {
    WriteFilter("spam = Suppress\nBad = Censor\n");
    ChatLogReady();
    struct Case {
        const char16_t* name;
        const char16_t* text;
        const char16_t* shownText; // null: dropped
    };
    const Case cases[] = {
        {u"Bad Guy", u"hello", u"hello"},   // a censored name is shown as sent
        {u"Pal", u"Bad news", u"--- news"}, // the text is shown filtered
        {u"Pal", u"buy spam now", nullptr}, // a suppressed text drops the whisper
        {u"spam", u"hello", nullptr},       // so does a suppressed name
        {u"Pal", u"", nullptr},             // and an empty text
        {u"Ctl\x01Name",
         u"a\x03"
         u"b",
         u"ab"}, // control words never reach the coded line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ChatTestNarrow(c.name));
        s_chatTest.lines.clear();
        Post(45, ChatTestWhisper(c.name, c.text));
        if (!c.shownText) {
            EXPECT_TRUE(s_chatTest.lines.empty());
            continue;
        }
        ASSERT_EQ(s_chatTest.lines.size(), 1u);
        std::u16string name = c.name;
        std::erase(name, u'\x01');
        EXPECT_EQ(s_chatTest.lines[0], (ChatTestLine{14, TextFormat(1645, 7, name.c_str(), 8, c.shownText)}));
    }
}

TEST_F(ChatLogWhispers, Preference85LetsOnlyFriendsAndTheTradePartnerThrough) {
    ChatLogReady();
    ServerFriend(u"Friend", FRIEND_CATEGORY_FRIEND, 1);
    ServerFriend(u"Ignored", FRIEND_CATEGORY_IGNORED, 1);
    FriendAdd(u"Local", u"Local", FRIEND_CATEGORY_LOCAL);
    FriendAdd(u"Trader", u"Trader", FRIEND_CATEGORY_PARTNER);
    FriendAdd(u"Other", u"Other", FRIEND_CATEGORY_PARTNER);
    TradeCliSetPartnerName(u"Trader");
    struct Case {
        const char16_t* sender;
        bool gateOff, gateOn;
    };
    const Case cases[] = {
        {u"Stranger", true, false}, {u"Friend", true, true}, {u"Ignored", true, false},
        {u"Local", true, true},     {u"Trader", true, true}, {u"Other", true, false},
    };
    for (const uint32_t gate : {0u, 1u}) {
        PrSetFlag(CHAT_PREF_WHISPER_GATE, gate);
        for (const Case& c : cases) {
            SCOPED_TRACE(ChatTestNarrow(c.sender) + (gate ? " gate on" : " gate off"));
            s_chatTest.lines.clear();
            Post(45, ChatTestWhisper(c.sender, u"hi"));
            EXPECT_EQ(s_chatTest.lines.size(), (gate ? c.gateOn : c.gateOff) ? 1u : 0u);
        }
    }
    TradeCliSetPartnerName(nullptr);
}

TEST_F(ChatLogRecords, ResultsNoticesAndCounts) {
    ChatEditEnable();
    s_chatTest.message.id[0] = 9;
    std::u16string(u"Sender").copy(s_chatTest.message.name1, 6);
    const uint8_t knownId[16] = {9}, unknownId[16] = {8};
    auto result = [](uint32_t code, uint32_t value, const std::u16string& s1, const std::u16string& s2) {
        return ChatTestRecord().Word(code).Word(value).Field(s1, 512).Field(s2, 512);
    };
    auto notice = [](uint32_t code, uint32_t value, const wchar* s1, const wchar* s2) {
        return ChatTestLine{10, TextFormat(CommCliGetResultTextId(code), 1, value, 7, s1, 8, s2)};
    };
    struct Case {
        const char* what;
        uint32_t type;
        ChatTestRecord record;
        std::vector<ChatTestLine> lines;
        const char16_t* partner; // the last whisper partner afterwards
        unsigned portalLogins;
        unsigned timerWarnings;
    };
    const Case cases[] = {
        {"46 code 5", 46, result(5, 77, u"x", u"y"), {notice(5, 77, u"x", u"y")}, nullptr, 0, 0},
        {"46 code 2: a partner", 46, result(2, 0, u"Pal", u""), {notice(2, 0, u"Pal", u"")}, u"Pal", 0, 0},
        {"46 code 118: offline, then a partner",
         46,
         result(118, 0, u"Gone", u""),
         {{10, TextFormat(1917, 7, u"Gone")}, notice(118, 0, u"Gone", u"")},
         u"Gone",
         0,
         0},
        {"46 code 123: log in again, show nothing", 46, result(123, 0, u"", u""), {}, u"Gone", 1, 0},
        {"46 code 231: the timer warning",
         46,
         result(231, 3, u"", u""),
         {notice(231, 3, u"", u"")},
         u"Gone",
         0,
         1},
        {"47 flag 0", 47, ChatTestRecord().Word(0), {}, u"Gone", 0, 0},
        {"47 flag 1", 47, ChatTestRecord().Word(1), {{13, TextGet(1925)}}, u"Gone", 0, 0},
        {"48 a stored message",
         48,
         ChatTestRecord().Field(std::u16string((const char16_t*)knownId, 8), 8),
         {{10, TextFormat(1891, 7, u"Sender")}},
         u"Gone",
         0,
         0},
        {"48 an unknown one",
         48,
         ChatTestRecord().Field(std::u16string((const char16_t*)unknownId, 8), 8),
         {},
         u"Gone",
         0,
         0},
        {"49 code 0",
         49,
         ChatTestRecord().Word(0).Zeros(40).Text(u"Nemo"),
         {{10, TextFormat(1890, 7, u"Nemo")}},
         u"Gone",
         0,
         0},
        {"49 code 5",
         49,
         ChatTestRecord().Word(5).Zeros(40).Text(u"Nemo"),
         {{10, TextFormat(CommCliGetResultTextId(5), 7, u"Nemo")}},
         u"Gone",
         0,
         0},
        {"50 count 29", 50, ChatTestRecord().Word(29), {{10, TextFormat(1892, 1, 29)}}, u"Gone", 0, 0},
        {"50 count 30",
         50,
         ChatTestRecord().Word(30),
         {{10, TextFormat(1892, 1, 30)}, {10, TextGet(1926)}},
         u"Gone",
         0,
         0},
        {"51: not the log's", 51, ChatTestRecord().Word(1), {}, u"Gone", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_chatTest.lines.clear();
        s_chatTest.portalLogins = 0;
        s_chatTest.timerWarnings.clear();
        Post(c.type, c.record);
        EXPECT_EQ(s_chatTest.lines, c.lines);
        const wchar* partner = ChatEditGetLastWhisperName();
        EXPECT_EQ(partner ? std::u16string(partner) : u"<none>", c.partner ? c.partner : u"<none>");
        EXPECT_EQ(s_chatTest.portalLogins, c.portalLogins);
        ASSERT_EQ(s_chatTest.timerWarnings.size(), c.timerWarnings);
        if (c.timerWarnings) {
            EXPECT_EQ(s_chatTest.timerWarnings[0], (std::vector<uint32_t>{0, 0, 1}));
        }
    }
    EXPECT_TRUE(s_chatTest.errors.empty());
}

TEST_F(ChatLogRecords, RecordsTooShortOrUnterminatedAreDroppedWithAnError) {
    ChatLogReady();
    struct Case {
        const char* what;
        uint32_t type;
        ChatTestRecord record;
    };
    const Case cases[] = {
        {"45 without its text", 45, ChatTestRecord().Word(1).Field(u"Ann", 20)},
        {"45 whose text runs to the end", 45, ChatTestWhisper(u"Ann", u"hello").Cut(4 + 40 + 6)},
        {"46 cut in its second text", 46, ChatTestRecord().Word(5).Word(0).Zeros(2 * 1024 - 2)},
        {"47 empty", 47, ChatTestRecord()},
        {"48 of 15 bytes", 48, ChatTestRecord().Zeros(15)},
        {"49 cut in its block", 49, ChatTestRecord().Word(0).Zeros(39)},
        {"50 of 3 bytes", 50, ChatTestRecord().Zeros(3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_chatTest.errors.clear();
        Post(c.type, c.record);
        EXPECT_TRUE(s_chatTest.lines.empty());
        ASSERT_EQ(s_chatTest.errors.size(), 1u);
        EXPECT_EQ(s_chatTest.errors[0].rfind("ChatLogOnAccountRecord:", 0), 0u) << s_chatTest.errors[0];
    }
    // A name that fills its field without a terminator is cut to 19 characters; record 49's name ends at
    // the record's end.
    Post(45, ChatTestRecord().Word(1).Field(u"ABCDEFGHIJKLMNOPQRST", 20).Text(u"x"));
    Post(49, ChatTestRecord().Word(0).Zeros(40).Field(u"Nemo", 2));
    EXPECT_EQ(s_chatTest.lines,
              (std::vector<ChatTestLine>{{14, TextFormat(1645, 7, u"ABCDEFGHIJKLMNOPQRS", 8, u"x")},
                                         {10, TextFormat(1890, 7, u"Ne")}}));
}

namespace {

// The dump's tests decode with fixture string files: text 0 shows its literal, text 2 is a line feed.
class ChatLogDumps : public ChatLogTestContext {
protected:
    void SetUp() override {
        ChatLogTestContext::SetUp();
        // The archive is set up from the default property context; the text service runs in the client's.
        PropContext* client = PropContextGet();
        PropContextSet(nullptr);
        m_pack = std::make_unique<CTextTestPack>(16, 0);
        m_pack->AddFile(LANGUAGE_ENGLISH, {{u"%str1%"}, {u""}, {u"\n"}});
        PropContextSet(client);
        m_pack->Register();
    }
    void TearDown() override {
        PropContext* client = PropContextGet();
        PropContextSet(nullptr);
        m_pack.reset();
        PropContextSet(client);
        ChatLogTestContext::TearDown();
    }
    // Each case of a test may take a user data folder of its own.
    void UseUserFolder(const std::string& name) {
        m_userName = name;
        m_userData = m_folder.Wide(name);
        ChatLogTestSetUserDataPath(m_userData.c_str());
    }
    std::string DumpFolder() const { return m_folder.Native(m_userName + "/ChatDumps"); }
    void Touch(const char* name) const { m_folder.WriteFile(m_userName + "/ChatDumps/" + name); }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(DumpFolder(), error))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The dump and its decode.
    void Dump() {
        ChatLogDump();
        m_pack->PumpAll();
    }

    std::unique_ptr<CTextTestPack> m_pack;
    std::string m_userName = "User";
};

// A dump's content as the file layer holds it (its write to the disk runs on the layer's workers).
std::u16string ChatTestReadUtf16(const std::string& path) {
    const std::u16string wide = OsTestWide(path);
    HFile file = FileOpen(wide.c_str(), FILE_OPEN_READ, nullptr);
    if (!file) return u"<none>";
    unsigned bytes = 0;
    const void* data = FileLock(file, &bytes);
    std::u16string text(bytes / 2, u'\0');
    memcpy(text.data(), data, text.size() * 2);
    FileUnlock(file, data);
    HandleClose(file);
    return text;
}

} // namespace

TEST_F(ChatLogDumps, TheContentIsTheShownLinesDecodedWithCrLfAndTheFinalZero) {
    ChatLogAdd(TextFormat(0, 7, u"hello"), 3);
    ChatLogAdd(TextFormat(0, 7, u"hidden"), 0); // type 0 is hidden by flag preference 4
    ChatLogAdd(TextFormat(0, 7, u"world"), 10);
    PrSetFlag(4, 1);
    s_chatTest.lines.clear();
    Dump();
    ASSERT_EQ(Files(), std::vector<std::string>{"vq001.txt"});
    EXPECT_EQ(ChatTestReadUtf16(DumpFolder() + "/vq001.txt"),
              std::u16string(u"hello\r\n\r\nworld\r\n\r\n", 18) + u'\0');
    const std::u16string path = m_userData + u"\\ChatDumps\\vq001.txt";
    ASSERT_EQ(s_chatTest.lines.size(), 1u);
    EXPECT_EQ(s_chatTest.lines[0], (ChatTestLine{10, TextFormat(37650, 7, path.c_str())}));
}

TEST_F(ChatLogDumps, OnlyHiddenLinesWriteNothing) {
    ChatLogAdd(TextFormat(0, 7, u"hidden"), 0);
    PrSetFlag(4, 1);
    s_chatTest.lines.clear();
    Dump();
    EXPECT_TRUE(Files().empty());
    EXPECT_TRUE(s_chatTest.lines.empty());
}

TEST_F(ChatLogDumps, TheNextNumberFollowsTheHighestAndGapsAreUsedOnlyOnce999Exists) {
    struct Case {
        const char* what;
        std::vector<const char*> present;
        const char* written; // null: no free number
    };
    const Case cases[] = {
        {"empty folder", {}, "vq001.txt"},
        {"vq005 alone", {"vq005.txt"}, "vq006.txt"},
        {"vq001 and vq999", {"vq001.txt", "vq999.txt"}, "vq002.txt"},
        {"names that are no dump", {"vq00a.txt", "vqx.txt", "vq0001.txt", "vq007.dat"}, "vq001.txt"},
        {"upper case counts", {"VQ010.TXT"}, "vq011.txt"},
        {"every number", {}, nullptr},
    };
    ChatLogAdd(TextFormat(0, 7, u"line"), 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseUserFolder(std::string("User ") + c.what);
        for (const char* name : c.present) Touch(name);
        if (!c.written) {
            char name[16];
            for (unsigned i = 1; i < 1000; ++i) {
                snprintf(name, sizeof(name), "vq%03u.txt", i);
                Touch(name);
            }
        }
        const std::vector<std::string> before = Files();
        s_chatTest.lines.clear();
        Dump();
        std::vector<std::string> after = Files();
        ASSERT_EQ(s_chatTest.lines.size(), 1u);
        if (!c.written) {
            EXPECT_EQ(after, before);
            const std::u16string folder = m_userData + u"\\ChatDumps";
            EXPECT_EQ(s_chatTest.lines[0], (ChatTestLine{10, TextFormat(37651, 7, folder.c_str())}));
            continue;
        }
        std::erase_if(
            after, [&](const std::string& name) { return std::count(before.begin(), before.end(), name); });
        EXPECT_EQ(after, std::vector<std::string>{c.written});
        // The log's lines include the notices of earlier dumps; the file holds them all.
        const std::u16string content = ChatTestReadUtf16(DumpFolder() + "/" + c.written);
        ASSERT_FALSE(content.empty());
        EXPECT_EQ(content.back(), u'\0');
    }
}

TEST(ChatCopyBaseName, Cases) {
    struct Case {
        const char16_t* source;
        unsigned destChars;
        const char16_t* copied;
    };
    const Case cases[] = {
        {u"Ann Hero [TAG]", 20, u"Ann Hero"}, // two words and a bracketed tag
        {u"Ann Hero\t (x)", 20, u"Ann Hero"}, // any white space before it goes
        {u"(Tag) Ann", 20, u""},              // the first word starts with "("
        {u"Ann Hero", 20, u"Ann Hero"},       // no tag
        {u"Ann Hero ", 20, u"Ann Hero "},     // no tag: trailing space kept
        {u"An(n) Hero", 20, u"An(n) Hero"},   // "(" inside a word
        {u"Ann Hero [TAG]", 4, u"Ann"},       // cut to the destination
        {u"Ann Hero [TAG]", 1, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ChatTestNarrow(c.source));
        wchar dest[32];
        ChatCopyBaseName(dest, c.source, c.destChars);
        EXPECT_EQ(std::u16string(dest), c.copied);
    }
}

TEST(ChatLanguageIsAvailable, EveryLanguageButSeven) {
    for (uint32_t language = 0; language < 18; ++language)
        EXPECT_EQ(ChatLanguageIsAvailable(language), language == 7 ? 0u : 1u) << language;
}
