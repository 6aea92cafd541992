// ImeTest.cpp: composition, candidate, reading and status records made from a scripted input method,
// byte for byte; the commands; the languages and the keys the input method keeps.
#include "Base/Os/Win32/Ime/Ime.h"
#include "Base/Os/Win32/Input/OsInputLocal.h"

#include "Base/Rtl/Mem.h"
#include "Platform/Ime/PlatImeFake.h"
#include "Platform/Input/PlatKeyMap.h"
#include "Platform/Library/PlatSdl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The number 7 comes back in the fake's call log, as in "SetEnabled 7 1", so the tests can see
// which window a call was made for.
const HPlatWindow WINDOW{7};

// One record as read from the input layer. The data block is copied in, so the tests can compare
// it by value after the block itself has been freed.
struct Got {
    uint32_t type;
    int32_t x;
    uint32_t a, b;
    // Stays empty when the record carries no block.
    std::vector<uint8_t> bytes; // the data block
};

// Builds the expected block piece by piece. Each call returns the object, so a whole block reads
// as one chain in the order of its bytes.
class Bytes {
public:
    // Low byte first. A negative argument wraps, so Word(-1) gives four bytes of 0xFF.
    Bytes& Word(uint32_t value) {
        for (int i = 0; i < 4; ++i) m_bytes.push_back((uint8_t)(value >> (8 * i)));
        return *this;
    }
    // Adds the UTF-16 units without a terminator; the tests add that themselves with Zeros(2).
    Bytes& Text(const std::u16string& text) {
        for (char16_t ch : text) {
            m_bytes.push_back((uint8_t)ch);
            m_bytes.push_back((uint8_t)(ch >> 8));
        }
        return *this;
    }
    Bytes& Zeros(size_t count) {
        m_bytes.resize(m_bytes.size() + count);
        return *this;
    }
    std::vector<uint8_t> m_bytes;
};

// Runs the input layer against the scripted input method m_ime. A test fills in the fake's fields,
// sends a window message, and compares the records that the message left in the input queue. The
// fake also logs the calls it gets in m_ime.calls.
class ImeTest : public ::testing::Test {
protected:
    void SetUp() override {
        OsInputReset();
        PlatImeSetFake(&m_ime);
    }
    // The shutdown comes first, while the fake is still installed to take its calls. The fake is
    // taken out last, because m_ime is destroyed with the fixture and must not stay reachable.
    void TearDown() override {
        ImeShutdown(WINDOW);
        OsInputReset();
        PlatImeSetFake(nullptr);
    }
    // The layout is set before ImeInit and ImeAttach so that it is in place when they run. The
    // text length counts the terminator, and the same caret given three times makes an empty
    // selection.
    void Start(uint32_t layout, const std::u16string& text, unsigned caret) {
        m_ime.layout = layout;
        ImeInit();
        ImeAttach(WINDOW);
        ImeSetText(text.c_str(), (unsigned)text.size() + 1);
        ImeSetSelection(caret, caret, caret);
    }
    // Hands one message to the window procedure's input layer, then reads every record it gave.
    std::vector<Got> Send(uint32_t message, uint32_t wParam, uint32_t lParam) {
        OsInputWindowProc(WINDOW, message, wParam, lParam);
        return Read();
    }
    // Empties the queue, so the records of one Send cannot show up in the next. The number of
    // bytes worth comparing is worked out from the record's type and the block's own header.
    static std::vector<Got> Read() {
        std::vector<Got> out;
        OsMsg msg{};
        while (OsInputReadMsg(&msg)) {
            Got got{msg.type, msg.x, msg.a, msg.b, {}};
            if (msg.data) {
                size_t size = MemSize(msg.data);
                if (msg.type == OS_MSG_IME_COMPOSITION) {
                    const uint32_t* words = (const uint32_t*)msg.data;
                    // Eight header words, then the text, then the clauses; words 6 and 7 hold the
                    // byte sizes of those two. The first test's block is 32 + 10 + 12 = 54 bytes.
                    size = 32 + words[6] + words[7];
                } else if (msg.type == OS_MSG_IME_READING) {
                    // Four header words, the last of which holds the byte size of the characters
                    // that follow.
                    size = 16 + ((const uint32_t*)msg.data)[3];
                } else {
                    // Other blocks are candidate records, which have one fixed size however many
                    // strings they hold.
                    size = sizeof(ImeCandidateRecord);
                }
                got.bytes.assign((const uint8_t*)msg.data, (const uint8_t*)msg.data + size);
                // The reader owns the block and must free it, after the copy above.
                MemFree(msg.data);
            }
            out.push_back(got);
            // Drops the freed pointer, so it cannot be taken for the block of the next record.
            msg = OsMsg{};
        }
        return out;
    }
    CPlatImeFake m_ime;
};

// Follows one composition from start to end. The composed text is shown inside the field's own
// text at the caret, so offsets from the input method move by the caret's position, here 1.
TEST_F(ImeTest, AJapaneseSyllableComposesAndCommits) {
    Start(0x04110411, u"ab", 1);
    // The start message gives no record by itself; the first one comes with the composition text.
    EXPECT_TRUE(Send(WM_IME_STARTCOMPOSITION, 0, 0).empty());
    m_ime.composition = u"かな";
    m_ime.cursor = 2;
    m_ime.attributes = {1, 1};
    // Clause borders, not lengths: 0 and 2 make one clause over both characters.
    m_ime.clauses = {0, 2};
    std::vector<Got> got =
        Send(WM_IME_COMPOSITION, 0, GCS_COMPSTR | GCS_CURSORPOS | GCS_COMPATTR | GCS_COMPCLAUSE);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, (uint32_t)OS_MSG_IME_COMPOSITION);
    // The composition covers 1 to 3 with the caret at 3. The text takes (4 + 1) * 2 = 10 bytes
    // with its terminator. The single clause takes three words, 12 bytes: its borders 0 and 2
    // moved by 1 to 1 and 3, then its attribute 1.
    EXPECT_EQ(got[0].bytes, Bytes()
                                .Word(1)
                                .Word(3)
                                .Word(3)
                                .Word(1)
                                .Word(0)
                                .Word(1)
                                .Word(10)
                                .Word(12)
                                .Text(u"aかなb")
                                .Zeros(2)
                                .Word(1)
                                .Word(3)
                                .Word(1)
                                .m_bytes);

    // The result replaces the composed characters in the text, and the caret lands behind it at 1
    // + 2 = 3.
    m_ime.result = u"仮名";
    got = Send(WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
    ASSERT_EQ(got.size(), 1u);
    const uint32_t* words = (const uint32_t*)got[0].bytes.data();
    EXPECT_EQ(words[0], 3u); // start and end behind the result
    EXPECT_EQ(words[1], 3u);
    EXPECT_EQ(words[3], 0u); // no longer composing
    // The text starts behind the 32 header bytes; four units are compared, without the terminator.
    EXPECT_EQ(std::u16string((const char16_t*)(got[0].bytes.data() + 32), 4), u"a仮名b");

    got = Send(WM_IME_ENDCOMPOSITION, 0, 0);
    ASSERT_EQ(got.size(), 1u);
    // The end sends the committed text once more, now with no clauses: the clause count and the
    // clause bytes are both 0.
    EXPECT_EQ(got[0].bytes, Bytes()
                                .Word(3)
                                .Word(3)
                                .Word(0)
                                .Word(0)
                                .Word(0)
                                .Word(0)
                                .Word(10)
                                .Word(0)
                                .Text(u"a仮名b")
                                .Zeros(2)
                                .m_bytes);
}

// Values from the input method are not taken as they come. The caret 99 is cut to the text's
// length 2, the clause that would end at 7 is dropped so that only 0 to 1 remains, and the
// attribute 9 comes out as 6.
TEST_F(ImeTest, BadClauseOffsetsAndCaretAreBounded) {
    Start(0x04110411, u"", 0);
    m_ime.composition = u"ab";
    m_ime.cursor = 99;
    m_ime.attributes = {9};
    m_ime.clauses = {0, 1, 7};
    // The clauses are read although the message's flags do not name them.
    std::vector<Got> got = Send(WM_IME_COMPOSITION, 0, GCS_COMPSTR | GCS_CURSORPOS);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, Bytes()
                                .Word(0)
                                .Word(2)
                                .Word(2)
                                .Word(1)
                                .Word(0)
                                .Word(1)
                                .Word(6)
                                .Word(12)
                                .Text(u"ab")
                                .Zeros(2)
                                .Word(0)
                                .Word(1)
                                .Word(6)
                                .m_bytes);
}

TEST_F(ImeTest, AKoreanSyllableAndItsCandidates) {
    Start(0x04120412, u"", 0);
    m_ime.composition = u"한";
    std::vector<Got> got = Send(WM_IME_COMPOSITION, 0, GCS_COMPSTR | GCS_CURSORPOS);
    ASSERT_EQ(got.size(), 1u);
    // The same word is 0 for the Japanese composition above.
    EXPECT_EQ(((const uint32_t*)got[0].bytes.data())[4], 1u); // shown as a block

    m_ime.candidatesOpen = true;
    // In order: the number of candidates, the selected one, the start of the page and the page
    // size.
    m_ime.candidateInfo = PlatImeCandInfo{3, 1, 0, 9};
    // The second string has a space in it; just the part before the space goes into the record.
    m_ime.candidates = {u"韓", u"漢 x", u"汗"};
    got = Send(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, (uint32_t)OS_MSG_IME_CAND_OPEN);
    Bytes want;
    // The page size 9 is kept as the count shown although there are just 3 strings. Each string is
    // one character and a terminator, so the strings take 3 * 2 * 2 = 12 bytes.
    want.Word(0)
        .Word(3)
        .Word(1)
        .Word(-1)
        .Word(0)
        .Word(9)
        .Word(3)
        .Word(12)
        .Text(u"韓")
        .Zeros(2)
        .Text(u"漢")
        .Zeros(2)
        .Text(u"汗")
        .Zeros(2);
    // The rest of the fixed-size record must be zero, so unused string space carries no leftovers.
    want.Zeros(sizeof(ImeCandidateRecord) - want.m_bytes.size());
    EXPECT_EQ(got[0].bytes, want.m_bytes);

    got = Send(WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, (uint32_t)OS_MSG_IME_CAND_CLOSE);
}

// Checks which candidates make up the page. The count shown is the page's size, while the string
// count is how many candidates are really there to fill it, so the two can differ.
TEST_F(ImeTest, CandidatePages) {
    struct Case {
        const char* name;
        uint32_t layout;
        PlatImeCandInfo info;
        std::vector<std::u16string> candidates;
        uint32_t vertical, first, count, strings;
        int32_t selected;
    };
    std::vector<std::u16string> many;
    // One letter each, from A to Y, so the first string of a page tells where the page starts: J
    // for 9, U for 20.
    for (int i = 0; i < 25; ++i) many.push_back(std::u16string(1, (char16_t)(u'A' + i)));
    // With page size 9, selection 12 lies outside a page starting at 0, so the page becomes 12 / 9
    // * 9 = 9. A page of 16 is cut to 10, and from 20 just 5 of the 25 candidates remain. In the
    // simplified Chinese cases the first three strings, 2 + 3 + 4 characters, fill a page and the
    // fourth starts the next; no selection is reported there, so it is -1.
    const Case cases[] = {
        {"Japanese: the page holding the selection", 0x04110411, {25, 12, 0, 9}, many, 1, 9, 9, 9, 12},
        {"Japanese: page start as reported", 0x04110411, {25, 3, 3, 9}, many, 1, 3, 9, 9, 3},
        {"a page size of 0 shows nothing", 0x04110411, {25, 12, 0, 0}, many, 1, 0, 0, 0, 12},
        {"more than ten are cut to ten", 0x04090409, {25, 0, 20, 16}, many, 0, 20, 10, 5, 0},
        {"simplified Chinese pages by length",
         0x00040804,
         {4, 2, 0, 9},
         {u"ab", u"cde", u"fghi", u"jk"},
         1,
         0,
         3,
         3,
         -1},
        {"simplified Chinese, the next page",
         0x00040804,
         {4, 3, 0, 9},
         {u"ab", u"cde", u"fghi", u"jk"},
         1,
         3,
         1,
         1,
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.layout, u"", 0);
        m_ime.candidatesOpen = true;
        m_ime.candidateInfo = c.info;
        m_ime.candidates = c.candidates;
        std::vector<Got> got = Send(WM_IME_NOTIFY, IMN_CHANGECANDIDATE, 1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].type, (uint32_t)OS_MSG_IME_CAND_CHANGE);
        const ImeCandidateRecord* record = (const ImeCandidateRecord*)got[0].bytes.data();
        EXPECT_EQ(record->vertical, c.vertical);
        EXPECT_EQ(record->selected, c.selected);
        EXPECT_EQ(record->first, c.first);
        EXPECT_EQ(record->countShown, c.count);
        EXPECT_EQ(record->stringCount, c.strings);
        // An empty page has no first string to compare.
        if (c.strings) {
            EXPECT_EQ(record->strings[0], c.candidates[c.first][0]);
        }
        // Each pass calls Start again, so the input method is shut down between passes.
        ImeShutdown(WINDOW);
    }
}

// The strings lie one behind the other, each with its terminator. "ab c" becomes "ab" and takes 3
// units, so the second string starts at unit 3; its 300 characters are cut to 255 and take 256
// with the terminator.
TEST_F(ImeTest, CandidatesAreCutAtASpaceAndAt255) {
    Start(0x04110411, u"", 0);
    m_ime.candidatesOpen = true;
    m_ime.candidateInfo = PlatImeCandInfo{2, 0, 0, 2};
    m_ime.candidates = {u"ab c", std::u16string(300, u'x')};
    std::vector<Got> got = Send(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1);
    ASSERT_EQ(got.size(), 1u);
    const ImeCandidateRecord* record = (const ImeCandidateRecord*)got[0].bytes.data();
    EXPECT_EQ(std::u16string(record->strings), u"ab");
    EXPECT_EQ(std::u16string(record->strings + 3), std::u16string(255, u'x'));
    EXPECT_EQ(record->stringBytes, (3u + 256u) * 2u);
    // No list from the input method: nothing to show.
    m_ime.candidatesOpen = false;
    // The notification alone is not enough: without a list to read, no record is made.
    EXPECT_TRUE(Send(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1).empty());
}

TEST_F(ImeTest, TraditionalChineseCompositionGoesOutAsAReadingString) {
    Start(0x04040404, u"", 0);
    m_ime.composition = u"ㄅㄆ";
    std::vector<Got> got = Send(WM_IME_COMPOSITION, 0, GCS_COMPSTR);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].type, (uint32_t)OS_MSG_IME_READING);
    // Each character takes a whole word here, not two bytes, so two characters make the 8 bytes
    // given in the fourth word.
    EXPECT_EQ(got[0].bytes, Bytes().Word(1).Word(2).Word(-1).Word(8).Word(0x3105).Word(0x3106).m_bytes);
    // The composition record still follows, behind the reading.
    EXPECT_EQ(got[1].type, (uint32_t)OS_MSG_IME_COMPOSITION);
}

// In the status, the low half of a says whether the input method is open, and the upper half is a
// number chosen from the layout: device 31 gives 10 and device 16 gives 4. When it counts as
// closed, the whole of a is 0, while b still names the language.
TEST_F(ImeTest, Status) {
    struct Case {
        const char* name;
        uint32_t layout;
        bool open;
        uint32_t conversion;
        uint32_t a, b;
    };
    const Case cases[] = {
        {"Japanese open", 0x04110411, true, IME_CMODE_NATIVE, 0x10001, IME_LANG_JPN},
        {"Japanese closed", 0x04110411, false, IME_CMODE_NATIVE, 0, IME_LANG_JPN},
        {"Korean open in Latin mode counts as closed", 0x04120412, true, 0, 0, IME_LANG_KOR},
        {"Japanese open in Latin mode stays open", 0x04110411, true, 0, 0x10001, IME_LANG_JPN},
        {"traditional Chinese, device 31", 0x001F0404, true, IME_CMODE_NATIVE, 10u << 16 | 1, IME_LANG_CHT},
        {"simplified Chinese, device 16", 0x00100804, true, IME_CMODE_NATIVE, 4u << 16 | 1, IME_LANG_CHS},
        {"English", 0x04090409, true, IME_CMODE_NATIVE, 0x10001, IME_LANG_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts in English and changes the layout afterwards, so the expected language can come
        // only from the state at the change message.
        Start(0x04090409, u"", 0);
        m_ime.layout = c.layout;
        m_ime.open = c.open;
        m_ime.conversion = c.conversion;
        std::vector<Got> got = Send(WM_INPUTLANGCHANGE, 0, c.layout);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].type, (uint32_t)OS_MSG_IME_STATUS);
        EXPECT_EQ(got[0].x, 0);
        EXPECT_EQ(got[0].a, c.a);
        EXPECT_EQ(got[0].b, c.b);
        ImeShutdown(WINDOW);
    }
    // A context switched off gives nothing; switched on, the status.
    Start(0x04110411, u"", 0);
    EXPECT_TRUE(Send(WM_IME_SETCONTEXT, 0, 0).empty());
    EXPECT_EQ(Send(WM_IME_SETCONTEXT, 1, 0).size(), 1u);
    EXPECT_EQ(Send(WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0).size(), 1u);
}

// Records can also come through the message queue, made beforehand or asked for by a message
// without data. They must come out in the order they were posted.
TEST_F(ImeTest, ReadyRecordsFromTheTextServices) {
    Start(0x04110411, u"", 0);
    // Allocated with MemAlloc because it is handed over with the message; the test does not free
    // it.
    OsMsg* ready = (OsMsg*)MemAlloc(sizeof(OsMsg), 0, __FILE__, __LINE__);
    *ready = OsMsg{OS_MSG_IME_SELECTION, 4, 0, 1, 5, nullptr};
    OsInputPostMsg(OsWinMsg{WINDOW, WM_OS_MSG, 0, 0, ready});
    OsInputPostMsg(OsWinMsg{WINDOW, WM_OS_IME_CAND_CLOSE, 0, 0, nullptr});
    OsInputPostMsg(OsWinMsg{WINDOW, WM_OS_IME_READING_CLOSE, 0, 0, nullptr});
    OsInputPostMsg(OsWinMsg{WINDOW, WM_OS_IME_COMPOSITION, 0, 0, nullptr}); // no block: nothing
    // Four messages were posted, but the composition without a block is dropped, so three records
    // remain.
    std::vector<Got> got = Read();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].type, (uint32_t)OS_MSG_IME_SELECTION);
    EXPECT_EQ(got[0].x, 4);
    EXPECT_EQ(got[0].b, 5u);
    EXPECT_EQ(got[1].type, (uint32_t)OS_MSG_IME_CAND_CLOSE);
    EXPECT_EQ(got[2].type, (uint32_t)OS_MSG_IME_READING_CLOSE);
}

// The focused text's rectangle reaches the input method for its window, through the input layer's forwarder.
TEST_F(ImeTest, TheTextRectangleReachesTheInputMethod) {
    Start(0x04110411, u"", 0);
    // Start makes calls of its own; clearing the log leaves just the one under test.
    m_ime.calls.clear();
    OsInputImeSetTextRect(10, 20, 110, 44);
    EXPECT_EQ(m_ime.calls, (std::vector<std::string>{"SetTextRect 7 10 20 110 44"}));
}

// Pixels become the window system's coordinates by the window's size over its size in pixels.
TEST(PlatImeScaleRect, Cases) {
    struct Case {
        const char* what;
        int window[2], pixels[2];
        PlatImeRect expected;
    };
    // At one and a half times, 10 * 800 / 1200 is 6.67 and becomes 6, and 44 * 600 / 900 is 29.33
    // and becomes 29. With no window size the rectangle passes through unchanged.
    const Case cases[] = {
        {"the same sizes", {800, 600}, {800, 600}, {10, 20, 110, 44}},
        {"a dense screen, twice the pixels", {800, 600}, {1600, 1200}, {5, 10, 55, 22}},
        {"one and a half times, rounded down", {800, 600}, {1200, 900}, {6, 13, 73, 29}},
        {"no window size known", {0, 0}, {1600, 1200}, {10, 20, 110, 44}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PlatImeRect r =
            PlatImeScaleRect({10, 20, 110, 44}, c.window[0], c.window[1], c.pixels[0], c.pixels[1]);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

TEST_F(ImeTest, Commands) {
    Start(0x04110411, u"", 0);
    // The comparison below takes the whole log, so the calls made by Start must be gone.
    m_ime.calls.clear();
    ImeCommand(IME_CMD_ENABLE, 0, 0);
    ImeCommand(IME_CMD_DISABLE, 0, 0);
    ImeCommand(IME_CMD_CLOSE_CANDIDATES, 0, 2);
    ImeCommand(IME_CMD_SELECT_CANDIDATE, 5, 0);
    ImeCommand(IME_CMD_SELECT_AND_PAGE, 6, 0);
    ImeCommand(IME_CMD_CANCEL_COMPOSITION, 0, 0);
    ImeCommand(IME_CMD_COMPLETE_COMPOSITION, 0, 0);
    // Seven commands give eight calls: selecting with paging makes two, first the selection of 6
    // and then the page starting at 6.
    EXPECT_EQ(m_ime.calls,
              (std::vector<std::string>{"SetEnabled 7 1", "SetEnabled 7 0", "Notify 17 2 0", "Notify 18 0 5",
                                        "Notify 18 0 6", "Notify 22 0 6", "Notify 21 4 0", "Notify 21 1 0"}));
    // An unknown command ends the program with code 1. The check runs in a child process, so the
    // test program itself goes on.
    EXPECT_EXIT(ImeCommand(7, 0, 0), ::testing::ExitedWithCode(1), "");
}

// Typed characters come only while SDL's text input runs: it stays on whether the input method is on or off,
// as plain typing reaches the program with the system's input method off.
TEST(ImeSystem, EnableAndDisableSwitchTheOpenStatusWhileTextInputStaysOn) {
    // Must be set before the window system starts, so that the test needs no display. No fake is
    // installed here; the calls reach the platform's own input method.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_TRUE(PlatWindowInit());
    ImeInit();
    ImeAttach(PLAT_WINDOW_NONE);
    EXPECT_FALSE(PlatImeGet()->GetOpenStatus());
    EXPECT_TRUE(PlatSdl().SDL_IsTextInputActive());
    ImeCommand(IME_CMD_ENABLE, 0, 0);
    EXPECT_TRUE(PlatImeGet()->GetOpenStatus());
    EXPECT_TRUE(PlatSdl().SDL_IsTextInputActive());
    ImeCommand(IME_CMD_DISABLE, 0, 0);
    EXPECT_FALSE(PlatImeGet()->GetOpenStatus());
    EXPECT_TRUE(PlatSdl().SDL_IsTextInputActive());
    // The input method is shut down before the window system it works on.
    ImeShutdown(PLAT_WINDOW_NONE);
    PlatWindowShutdown();
}

// 0x0C04 and 0x1004 have the same low byte as the two Chinese entries and still give no language,
// so the low byte alone must not decide.
TEST(Ime, Languages) {
    const unsigned cases[][2] = {{0x0404, IME_LANG_CHT},  {0x0804, IME_LANG_CHS}, {0x0C04, IME_LANG_NONE},
                                 {0x1004, IME_LANG_NONE}, {0x0411, IME_LANG_JPN}, {0x0412, IME_LANG_KOR},
                                 {0x0409, IME_LANG_NONE}, {0x040C, IME_LANG_NONE}};
    for (const auto& c : cases) EXPECT_EQ(ImeGetLanguage(c[0]), c[1]) << std::hex << c[0];
}

TEST(Ime, KeysTheInputMethodKeeps) {
    struct Case {
        unsigned vk;
        bool ctrl, shift, eaten;
    };
    // The modifiers matter in both directions: F2 (VK_F1 + 1) is kept when pressed alone but not
    // with Ctrl, while F10 is kept with Ctrl but not alone.
    const Case cases[] = {
        {VK_BACK, 1, 0, true},    {VK_BACK, 0, 0, false},  {'8', 1, 0, true},       {'Y', 1, 0, true},
        {VK_SPACE, 1, 0, true},   {VK_DELETE, 1, 0, true}, {VK_APPS, 0, 0, true},   {VK_F1 + 1, 0, 0, true},
        {VK_F1 + 1, 1, 0, false}, {VK_F1 + 5, 0, 1, true}, {VK_F1 + 6, 1, 0, true}, {VK_F1 + 6, 0, 1, true},
        {VK_F10, 1, 0, true},     {VK_F10, 1, 1, true},    {VK_F10, 0, 0, false},   {VK_F12, 1, 0, true},
        {'A', 1, 0, false},
    };
    // A failure prints the key code and then the two modifiers, since the cases have no names.
    for (const Case& c : cases)
        EXPECT_EQ(ImeIsKeyEaten(c.vk, c.ctrl, c.shift), c.eaten) << c.vk << " " << c.ctrl << c.shift;
}

} // namespace
