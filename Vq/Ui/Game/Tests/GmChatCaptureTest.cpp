// GmChatCaptureTest.cpp: the chat window drawn headless by the GL ES 3 back end on the fake clock, with the
// built-in font for every glyph: three lines said in a closed window show, and 21 s later they are gone,
// the picture then equal to a closed window that never had a line; opened, the same window shows the old
// lines again where its lines stand, equal to an open window that has just received the same lines, each in
// its channel's colours.
#include "Vq/Ui/Game/GmChat.h"

#include "Base/Rtl/Exe/File.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Text/TextLocal.h"
#include "Tools/Pack/Pack.h"
#include "Vq/Ui/Game/GmChatLocal.h"
#include "Vq/Ui/Game/GmViewUiMsg.h"
#include "Vq/Ui/Tests/UiCaptureSupport.h"
#include "Vq/Ui/UiInitLocal.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint32_t GM_CHAT_CAPTURE_STRINGS = 399000; // the string files' ids, clear of the art's
constexpr unsigned GM_CHAT_CAPTURE_PER_FILE = 2048;
constexpr unsigned GM_CHAT_CAPTURE_FILES = 40; // ids up to 81919

const std::map<uint32_t, std::u16string> s_gmChatCaptureTexts = {
    {0, u"%str1%"},
    {8, u"%str1%"},
    {1643, u"<a=1>%str1%</a>: <quote>%str2%"},
    {722, u"All"}, {723, u"Alliance"}, {725, u"Team"}, {726, u"Trade"}, {727, u"Whisper"}, {16194, u"Guild"},
    {716, u"E"}, {717, u"A"}, {718, u"L"}, {720, u"T"}, {721, u"R"}, {27504, u"G"},
    {75647, u"Equipment: "}, {75648, u"Skills: "},
};

std::map<uint32_t, uint32_t> s_gmChatCaptureFlags, s_gmChatCaptureValues;

GmChatCalls GmChatCaptureCalls() {
    GmChatCalls calls = {};
    calls.isObserver = [] { return 0u; };
    calls.isGameMaster = [] { return 0u; };
    calls.isOutpost = [] { return 0u; };
    calls.isChatUnrestricted = [] { return 1u; };
    calls.territory = [] { return 0u; };
    calls.manualSelection = [] { return 0u; };
    calls.target = [] { return 0u; };
    calls.setManualSelection = [](uint32_t) {};
    calls.playerAgentByName = [](const wchar*) { return 0u; };
    calls.playerName = [](uint32_t) -> const wchar* { return nullptr; };
    calls.prefFlag = [](uint32_t pref) { return s_gmChatCaptureFlags[pref]; };
    calls.setPrefFlag = [](uint32_t pref, uint32_t value) { s_gmChatCaptureFlags[pref] = value; };
    calls.prefValue = [](uint32_t pref) { return s_gmChatCaptureValues[pref]; };
    calls.setPrefValue = [](uint32_t pref, uint32_t value) { s_gmChatCaptureValues[pref] = value; };
    calls.chatLanguageMode = [] { return 0u; };
    calls.sendText = [](const wchar*, uint32_t) {};
    calls.displayCodedText = [](uint32_t, const wchar*) {};
    calls.historyAdd = [](const wchar*) {};
    calls.historyPrev = []() -> const wchar* { return nullptr; };
    calls.historyNext = []() -> const wchar* { return nullptr; };
    calls.historyReset = [] {};
    calls.lastWhisperName = []() -> const wchar* { return nullptr; };
    calls.getNameSet = [](TArray<wchar>* set) { set->Clear(); };
    calls.setMessageFragment = [](const wchar*, uint32_t) {};
    calls.setNameFragment = [](const wchar*, uint32_t) {};
    calls.getMessageFragment = [](TArray<wchar>* text, uint32_t* focus) {
        text->Assign(u"", 1);
        *focus = 0;
    };
    calls.getNameFragment = calls.getMessageFragment;
    calls.chatDump = [] {};
    calls.isHidden = [](uint32_t) { return 0u; };
    calls.filterPref = [](uint32_t) { return 4u; };
    calls.logEnum = [](uint32_t*, uint32_t*, uint64_t*) -> const wchar* { return nullptr; };
    calls.filterApply = [](wchar*, uint32_t) {};
    calls.templateType = [](const wchar*) { return 2u; };
    calls.urlGet = [](unsigned, unsigned, char* dest) { dest[0] = 0; };
    calls.urlSearch = [](const wchar*, unsigned, char* dest) { dest[0] = 0; };
    calls.openUrl = [](const char*) {};
    calls.fileTime = [] { return (uint64_t)133000000000000000ull; };
    calls.clockFormat = [] { return 1u; };
    return calls;
}

struct GmChatCaptureLine {
    uint32_t commType;
    const char16_t* sender;
    const char16_t* message;
};
// Said in the team channel (white), the alliance (grey words, a green name) and the trade channel (pink).
const GmChatCaptureLine s_gmChatCaptureLines[] = {
    {3, u"Ann", u"WWWW MMMM WWWW"},
    {9, u"BBBBBB", u"MMMM"},
    {12, u"Cid", u"MMMMMMMM MMMMMMMM"},
};

class GmChatCapture : public UiCaptureFixture {
protected:
    void SetUp() override {
        UiCaptureFixture::SetUp();
        if (HasFatalFailure()) return;
        s_gmChatCaptureFlags.clear();
        s_gmChatCaptureValues.clear();
        m_calls = GmChatCaptureCalls();
        GmChatSetCallsForTest(&m_calls);
        ASSERT_NO_FATAL_FAILURE(AddStrings());
        UiInitRegisterFonts();
    }
    void TearDown() override {
        for (HFile file : m_strings) HandleClose(file);
        m_strings.clear();
        TextContextReset();
        GmChatSetCallsForTest(nullptr);
        UiCaptureFixture::TearDown();
    }
    void AddStrings() {
        std::vector<std::u16string> paths;
        for (unsigned f = 0; f < GM_CHAT_CAPTURE_FILES; ++f) {
            std::vector<PackString> strings(GM_CHAT_CAPTURE_PER_FILE);
            for (const auto& [id, text] : s_gmChatCaptureTexts)
                if (id / GM_CHAT_CAPTURE_PER_FILE == f) strings[id % GM_CHAT_CAPTURE_PER_FILE].text = text;
            PackWriteArchiveFile(m_archive.Archive(), GM_CHAT_CAPTURE_STRINGS + f, PackStringFile(strings));
            // Held open and locked once, so that the text cache finds it resident.
            HFile file = FileOpenId(m_archive.Archive(), GM_CHAT_CAPTURE_STRINGS + f, 0, FILE_OPEN_READ, nullptr);
            ASSERT_NE(file, nullptr);
            unsigned bytes = 0;
            FileUnlock(file, FileLock(file, &bytes));
            m_strings.push_back(file);
            wchar path[FILE_ID_PATH_CHARS];
            FileIdToPath(GM_CHAT_CAPTURE_STRINGS + f, path);
            paths.push_back(path);
        }
        TextContextReset();
        TextSetDownloadFunc([](uint32_t) {}, GM_CHAT_CAPTURE_PER_FILE);
        std::vector<const wchar*> pointers;
        for (const std::u16string& path : paths) pointers.push_back(path.c_str());
        TextSetLanguageFiles(LANGUAGE_ENGLISH, (unsigned)pointers.size(), pointers.data());
        TextSetLanguage(LANGUAGE_ENGLISH);
    }
    uint32_t CreateChat() {
        const uint32_t chat = FrameCreate(0, 0, 13, GmChatProc, 0, u"Chat");
        FrameSetRect(chat, {10, 10}, {400, 300});
        return chat;
    }
    void SayLines() {
        for (const GmChatCaptureLine& line : s_gmChatCaptureLines) {
            const std::u16string sender = TextFormat(0, TEXT_PARAM_STR1, line.sender);
            const std::u16string message = TextFormat(0, TEXT_PARAM_STR1, line.message);
            const GmChatLineRecord record = {line.commType, message.c_str(), sender.c_str(), 0, 0};
            FrameBroadcastMsg(UI_MSG_GAME_080, (uintptr_t)&record, nullptr);
        }
    }
    // Runs the clock for ms, 100 ms at a time, as the rendered frames do: the fake clock, the frames' timers
    // and their fades.
    void Run(uint32_t ms) {
        for (; ms; ms -= ms < 100 ? ms : 100) {
            const uint32_t step = ms < 100 ? ms : 100;
            m_tick.Advance(step);
            EventScheduler(ExeGetMs(), 1);
            FrameTimersAdvance((float)step / 1000.0f);
            FrameRectLayoutPass();
            FrameContentUpdate((float)step / 1000.0f);
            TextUpdate(step);
        }
    }
    // Draws until the decoded texts have arrived.
    GlPicture Settle() {
        GlPicture picture;
        for (unsigned i = 0; i < 6; ++i) {
            TextUpdate(128);
            EventScheduler(ExeGetMs(), 1);
            picture = Draw();
        }
        return picture;
    }
    // Whether two pictures of the root agree, everywhere or inside rect (root units, y up).
    static bool Same(const GlPicture& a, const GlPicture& b, const MathRect* rect = nullptr) {
        if (a.width != b.width || a.height != b.height) return false;
        MathVec2 root;
        FrameGetRootSize(&root);
        const float scale = (float)a.width / root.x;
        unsigned x0 = 0, x1 = a.width, y0 = 0, y1 = a.height;
        if (rect) {
            x0 = (unsigned)(rect->x0 * scale), x1 = (unsigned)(rect->x1 * scale);
            y0 = a.height - (unsigned)(rect->y1 * scale), y1 = a.height - (unsigned)(rect->y0 * scale);
        }
        for (unsigned y = y0; y < y1 && y < a.height; ++y)
            for (unsigned x = x0; x < x1 && x < a.width; ++x)
                if (memcmp(a.At(x, y), b.At(x, y), 3) != 0) return false;
        return true;
    }
    // The rectangle of the log's first two lines in root units (the third borders the tab row).
    static MathRect LinesRect(uint32_t chat) {
        const uint32_t list = CtlViewGetPage(FrameGetChild(FrameGetChild(chat, GM_CHAT_CHILD_LOG), 0));
        MathRect rect = CtlFrameListGetItemRect(list, 0);
        for (uint32_t code = 1; code < 2; ++code) {
            const MathRect item = CtlFrameListGetItemRect(list, code);
            rect = {std::min(rect.x0, item.x0), std::min(rect.y0, item.y0), std::max(rect.x1, item.x1),
                    std::max(rect.y1, item.y1)};
        }
        return rect;
    }
    // Pixels within 40 of colour (RGB) on every channel.
    static unsigned Count(const GlPicture& picture, uint32_t colour) {
        unsigned count = 0;
        const int want[3] = {(int)(colour >> 16 & 0xFF), (int)(colour >> 8 & 0xFF), (int)(colour & 0xFF)};
        for (unsigned y = 0; y < picture.height; ++y)
            for (unsigned x = 0; x < picture.width; ++x) {
                const uint8_t* p = picture.At(x, y);
                bool near = true;
                for (unsigned c = 0; c < 3; ++c) near = near && std::abs(p[c] - want[c]) <= 40;
                count += near;
            }
        return count;
    }

    GmChatCalls m_calls{};
    std::vector<HFile> m_strings;
};

} // namespace

TEST_F(GmChatCapture, OldLinesFadeFromTheClosedWindowAndShowAgainWhenItOpens) {
    s_gmChatCaptureValues[PREF_VALUE_CHAT_STATE] = CHAT_STATE_CLOSED;
    uint32_t chat = CreateChat();
    Settle();
    SayLines();
    const GlPicture fresh = Settle();
    EXPECT_GT(Count(fresh, GmChatLogColourA(12)), 0u) << "the trade line's words, pink";
    EXPECT_GT(Count(fresh, GmChatLogColourB(9)), 0u) << "the alliance sender's name, green";
    Run(21000);
    const GlPicture closedLater = Settle();
    EXPECT_FALSE(closedLater.SavePng("GmChatCaptureClosed").empty());
    FrameSendMsg(chat, GM_CHAT_MSG_OPEN, 0, nullptr);
    const GlPicture openLater = Settle();
    EXPECT_FALSE(openLater.SavePng("GmChatCaptureOpen").empty());
    FrameDestroy(chat);
    Settle();

    // The references: a closed window that never had a line, then the same window opened and told the
    // same lines.
    s_gmChatCaptureValues[PREF_VALUE_CHAT_STATE] = CHAT_STATE_CLOSED;
    chat = CreateChat();
    const GlPicture closedEmpty = Settle();
    EXPECT_TRUE(Same(closedLater, closedEmpty)) << "after 21 s the closed window shows no line";
    EXPECT_FALSE(Same(fresh, closedEmpty)) << "the new lines did show";
    FrameSendMsg(chat, GM_CHAT_MSG_OPEN, 0, nullptr);
    Settle();
    SayLines();
    const GlPicture openFresh = Settle();
    const MathRect lines = LinesRect(chat);
    EXPECT_GT(lines.y1 - lines.y0, 10.0f);
    EXPECT_TRUE(Same(openLater, openFresh, &lines)) << "an open window shows its old lines as new ones";
    EXPECT_GT(Count(openLater, GmChatLogColourA(12)), 0u);
    EXPECT_GT(Count(openLater, GmChatLogColourB(9)), 0u);
    FrameDestroy(chat);
}
