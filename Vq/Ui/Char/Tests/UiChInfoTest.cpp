// UiChInfoTest.cpp: the character info panel over scripted character-list entries whose summaries the test
// servers' writer makes: which lines show for valid, outdated and unreadable summaries, what each line says
// (its coded text), the answers to the panel's queries, a re-target that must not keep the last character's
// lines, and the icon row beside the name.
#include "Vq/Ui/Char/UiChInfo.h"
#include "Vq/Ui/Char/UiChInfoLocal.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"
#include "Net/Peers/PeerSummary.h"
#include "Vq/Char/CharData.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/Tests/ConstMissionTestTables.h"
#include "Vq/Net/Cli/Gc.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Runs the panel against a scripted character source instead of the client's list. A test packs a
// PeerSummary into bytes, files it under a name in a shared map, opens the panel on that name,
// then compares the child codes shown, their coded texts and the answers to query messages. The
// map and the error list live at file level because the source and log hooks are plain functions
// with no fixture pointer. Frame calls go through InContext, and a pass runs after each open or
// re-target before anything is read.
constexpr uint32_t UI_CH_INFO_TEST_MAP = 148;
constexpr uint32_t UI_CH_INFO_TEST_MAP_NAME = 4242;

std::map<std::u16string, GcCharacterEntry> s_chInfoEntries;
std::vector<std::string> s_chInfoErrors;

// A name not in the map leaves the entry all zero, so its summaryBytes is 0. That is how the
// "Nobody" case gets a summary that cannot be read.
void UiChInfoTestGet(const wchar* name, GcCharacterEntry* entry) {
    memset(entry, 0, sizeof(*entry));
    auto found = s_chInfoEntries.find(name);
    if (found != s_chInfoEntries.end()) *entry = found->second;
}

// The panel's and the summary's Error lines (the texts, which have no string files here, log their own).
unsigned UiChInfoTestRecordError(unsigned severity, const wchar* text) {
    // Text errors are dropped so that a test can demand an empty list. The copy narrows each
    // UTF-16 unit to a char, which keeps ASCII messages readable.
    if (severity == LOG_ERROR && !std::u16string_view(text).starts_with(u"Text:"))
        s_chInfoErrors.push_back(std::string(text, text + std::char_traits<wchar>::length(text)));
    return 0;
}

// Files a packed summary under a name; adding the same name again replaces the earlier entry. Name
// and summary must fit the entry's own storage, since the copies take their length from the
// source.
void UiChInfoTestAdd(const std::u16string& name, const std::vector<uint8_t>& summary) {
    GcCharacterEntry entry = {};
    // The extra unit is the terminator: "Ann" copies four units.
    memcpy(entry.name, name.c_str(), (name.size() + 1) * sizeof(wchar));
    memcpy(entry.summary, summary.data(), summary.size());
    entry.summaryBytes = (uint32_t)summary.size();
    s_chInfoEntries[name] = entry;
}

// A campaign character of chapter 3 on the test map: primary profession 4, secondary 6, level 20, flags B
// and C (icons 0 and 3), the lines' tail chosen by appearance property 6.
PeerSummary UiChInfoTestCharacter() {
    PeerSummary s;
    // Property 3 holds the primary profession. Property 6 set to 1 makes the lines end in text 10;
    // with 0 they end in text 11.
    s.appearance = CharDataAppearancePack(3, 4) | CharDataAppearancePack(6, 1);
    s.chapter = 3;
    s.level = 20;
    s.map = UI_CH_INFO_TEST_MAP;
    s.secondary = 6;
    s.flagB = s.flagC = 1;
    return s;
}

class UiChInfoTest : public FrameTest {
protected:
    static void SetUpTestSuite() {
        // Gives the test map a name text, so the location line can go from map 148 to text 4242.
        ConstTestLoadMissionWords(
            {{UI_CH_INFO_TEST_MAP, offsetof(ConstMissionClientData, nameText), UI_CH_INFO_TEST_MAP_NAME}});
    }
    // Loading an empty list drops the suite's mission words, so they do not reach later suites.
    static void TearDownTestSuite() { ConstTestLoadMissionWords({}); }

    void SetUp() override {
        FrameTest::SetUp();
        // File-level data outlives a test, so both containers are emptied before the hooks can use
        // them.
        s_chInfoEntries.clear();
        s_chInfoErrors.clear();
        UiChInfoSetCharacterSourceForTest(UiChInfoTestGet);
        LogAddHandler(UiChInfoTestRecordError);
        OpenWindow();
        InContext([&] {
            m_screen = Create();
            FrameSetRect(m_screen, {0, 0}, {800, 600});
        });
    }
    // The hooks are set outside the fixture object, so they must be taken out here or they would
    // stay in place for later tests.
    void TearDown() override {
        LogRemoveHandler(UiChInfoTestRecordError);
        UiChInfoSetCharacterSourceForTest(nullptr);
        FrameTest::TearDown();
    }

    void Open(const wchar* name) {
        InContext([&] {
            // The name travels as a raw pointer in the creation parameter, so it must stay alive
            // during the call; the tests pass literals.
            m_panel = FrameCreate(m_screen, 0, UI_CH_INFO_CHILD, UiChInfoProc, (uintptr_t)name, u"Info");
            FrameSetRect(m_panel, {10, 10}, {300, 200});
        });
        RunPass(16);
    }
    // Keeps the same panel and only sends it a new name, so anything left over from the last
    // character would show.
    void ShowOther(const wchar* name) {
        InContext([&] { FrameSendMsg(m_panel, UI_CH_INFO_MSG_SHOW, (uintptr_t)name, nullptr); });
        RunPass(16);
    }
    // The text children shown, in code order.
    std::vector<uint32_t> ShownLines() {
        std::vector<uint32_t> shown;
        InContext([&] {
            // The scan ends at the kind line, so children with higher codes are not reported.
            for (uint32_t code = 0; code <= UI_CH_INFO_CHILD_KIND; ++code)
                if (FrameIsShown(FrameGetChild(m_panel, code))) shown.push_back(code);
        });
        return shown;
    }
    std::u16string Line(uint32_t code) {
        std::u16string text;
        InContext([&] {
            TArray<wchar> coded;
            CtlTextGetCodedText(FrameGetChild(m_panel, code), &coded);
            // A child without coded text gives an empty string, which is also how the re-target
            // test sees a cleared line.
            if (coded.Count()) text = coded.Ptr();
        });
        return text;
    }
    // The coded text that make builds inside the context.
    std::u16string Coded(const std::function<const wchar*()>& make) {
        std::u16string text;
        InContext([&] { text = make(); });
        return text;
    }
    uint32_t Ask(unsigned msgId) {
        // No test expects this value, so a query left unanswered fails even where the right answer
        // is 0.
        uint32_t value = 0xDEAD;
        InContext([&] { FrameSendMsg(m_panel, msgId, 0, &value); });
        return value;
    }

    uint32_t m_screen = 0, m_panel = 0;
};

TEST_F(UiChInfoTest, AValidCharacterShowsEveryLineWithItsValues) {
    UiChInfoTestAdd(u"Ann", PeerSummaryWrite(UiChInfoTestCharacter()));
    Open(u"Ann");
    EXPECT_EQ(ShownLines(), (std::vector<uint32_t>{0, 1, 2, 3, 4, 6}));
    EXPECT_EQ(Line(UI_CH_INFO_CHILD_NAME), Coded([] { return TextFormat(8, TEXT_PARAM_STR1, u"Ann"); }));
    // Two professions are joined by text 767, primary first, and the tail 10 is appended to the
    // joined text. The name and location lines carry no tail.
    EXPECT_EQ(Line(UI_CH_INFO_CHILD_PROFESSIONS), Coded([] {
                  return TextConcatId(
                      TextFormat(767, TEXT_PARAM_SEGMENT1, TextGet(ConstCharGetProfessionName(4)),
                                 TEXT_PARAM_SEGMENT1 + 1, TextGet(ConstCharGetProfessionName(6))),
                      10);
              }));
    EXPECT_EQ(Line(UI_CH_INFO_CHILD_KIND), Coded([] { return TextConcatId(TextGet(456), 10); }));
    EXPECT_EQ(Line(UI_CH_INFO_CHILD_CAMPAIGN),
              Coded([] { return TextConcatId(TextGet(ConstChapterGetText2(3)), 10); }));
    EXPECT_EQ(Line(UI_CH_INFO_CHILD_LEVEL),
              Coded([] { return TextConcatId(TextFormat(458, TEXT_PARAM_NUM1, 20), 10); }));
    EXPECT_EQ(Line(UI_CH_INFO_CHILD_LOCATION),
              Coded([] { return TextFormat(455, TEXT_PARAM_SEGMENT1, TextGet(UI_CH_INFO_TEST_MAP_NAME)); }));
    EXPECT_EQ(Ask(UI_CH_INFO_MSG_CHAPTER), 3u);
    EXPECT_EQ(Ask(UI_CH_INFO_MSG_PVP), 0u);
    EXPECT_EQ(Ask(UI_CH_INFO_MSG_PRIMARY), 4u);
    EXPECT_EQ(Ask(UI_CH_INFO_MSG_SECONDARY), 6u);
    EXPECT_EQ(Ask(UI_CH_INFO_MSG_VALID), 1u);
    EXPECT_TRUE(s_chInfoErrors.empty());
}

// Version 7 counts as outdated: no error is logged and the tail is still 10. Version 9 and the
// missing entry both log an error and fall back to tail 11.
TEST_F(UiChInfoTest, SummariesThatCannotBeShownLeaveOnlyTheNotAvailableLine) {
    PeerSummary outdated = UiChInfoTestCharacter();
    outdated.version = 7;
    PeerSummary future = UiChInfoTestCharacter();
    future.version = 9;
    UiChInfoTestAdd(u"Old", PeerSummaryWrite(outdated));
    UiChInfoTestAdd(u"New", PeerSummaryWrite(future));
    struct Case {
        const wchar* name;
        uint32_t tail; // the outdated summary still reads its appearance
        bool error;
    } const cases[] = {
        {u"Old", 10, false}, {u"New", 11, true}, {u"Nobody", 11, true}, // no entry of that name in the list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<wchar>::length(c.name)));
        // Errors logged for "New" would otherwise count for "Nobody" as well.
        s_chInfoErrors.clear();
        Open(c.name);
        // Code 5 shows only in these cases, and 3 is the one code shared with a valid character's
        // list.
        EXPECT_EQ(ShownLines(), (std::vector<uint32_t>{3, 5}));
        EXPECT_EQ(Line(UI_CH_INFO_CHILD_UNAVAILABLE),
                  Coded([&] { return TextConcatId(TextGet(460), c.tail); }));
        EXPECT_EQ(Ask(UI_CH_INFO_MSG_VALID), 0u);
        EXPECT_EQ(Ask(UI_CH_INFO_MSG_CHAPTER), (uint32_t)-1);
        // Without a valid summary both professions answer 11, which differs from the 0 given for a
        // valid character with no secondary.
        EXPECT_EQ(Ask(UI_CH_INFO_MSG_PRIMARY), 11u);
        EXPECT_EQ(Ask(UI_CH_INFO_MSG_SECONDARY), 11u);
        EXPECT_EQ(!s_chInfoErrors.empty(), c.error);
        // Open creates its panel under the same child code each time, so the old one goes before
        // the next case.
        InContext([&] { FrameDestroy(m_panel); });
    }
}

TEST_F(UiChInfoTest, PvPProfessionsAndGuildHallLines) {
    PeerSummary pvp = UiChInfoTestCharacter();
    pvp.pvp = 1;
    PeerSummary primaryOnly = UiChInfoTestCharacter();
    primaryOnly.secondary = 0;
    PeerSummary neither = UiChInfoTestCharacter();
    neither.appearance = 0; // no primary profession, tail 11
    neither.secondary = 0;
    PeerSummary hall = UiChInfoTestCharacter();
    // The map is still 148, yet the location line must read text 511 and not 4242: a guild hall
    // takes precedence over the map.
    hall.guildHall[7] = 1;
    UiChInfoTestAdd(u"Pvp", PeerSummaryWrite(pvp));
    UiChInfoTestAdd(u"One", PeerSummaryWrite(primaryOnly));
    UiChInfoTestAdd(u"None", PeerSummaryWrite(neither));
    UiChInfoTestAdd(u"Hall", PeerSummaryWrite(hall));

    Open(u"Pvp");
    EXPECT_EQ(ShownLines(), (std::vector<uint32_t>{1, 2, 3, 4, 6})); // no campaign, whatever the chapter
    EXPECT_EQ(Line(UI_CH_INFO_CHILD_KIND), Coded([] { return TextConcatId(TextGet(457), 10); }));
    EXPECT_EQ(Ask(UI_CH_INFO_MSG_PVP), 1u);

    ShowOther(u"One");
    // Code 0 is back after the PvP character hid it, so a re-target also shows lines again.
    EXPECT_EQ(ShownLines(), (std::vector<uint32_t>{0, 1, 2, 3, 4, 6}));
    // A single profession stands alone, without the joining text 767.
    EXPECT_EQ(Line(UI_CH_INFO_CHILD_PROFESSIONS),
              Coded([] { return TextConcatId(TextGet(ConstCharGetProfessionName(4)), 10); }));
    EXPECT_EQ(Ask(UI_CH_INFO_MSG_SECONDARY), 0u);

    ShowOther(u"None");
    EXPECT_EQ(Line(UI_CH_INFO_CHILD_PROFESSIONS), Coded([] { return TextConcatId(TextGet(3), 11); }));

    ShowOther(u"Hall");
    EXPECT_EQ(Line(UI_CH_INFO_CHILD_LOCATION),
              Coded([] { return TextFormat(455, TEXT_PARAM_SEGMENT1, TextGet(511)); }));
}

TEST_F(UiChInfoTest, ARetargetDoesNotKeepTheLastCharactersPlaceOrCampaign) {
    UiChInfoTestAdd(u"Ann", PeerSummaryWrite(UiChInfoTestCharacter()));
    PeerSummary nowhere; // no map, no campaign
    nowhere.chapter = 0;
    // Primary profession 2 differs from Ann's 4, so the last query shows whose data answers.
    nowhere.appearance = CharDataAppearancePack(3, 2);
    UiChInfoTestAdd(u"Bob", PeerSummaryWrite(nowhere));
    Open(u"Ann");
    ShowOther(u"Bob");
    EXPECT_EQ(Line(UI_CH_INFO_CHILD_NAME), Coded([] { return TextFormat(8, TEXT_PARAM_STR1, u"Bob"); }));
    // Ann fills both this line and the campaign line, so an empty text proves that the re-target
    // cleared them.
    EXPECT_EQ(Line(UI_CH_INFO_CHILD_LOCATION), u"");
    EXPECT_EQ(Line(UI_CH_INFO_CHILD_CAMPAIGN), u"");
    EXPECT_EQ(Ask(UI_CH_INFO_MSG_PRIMARY), 2u);
}

TEST_F(UiChInfoTest, TheIconsOfTheSetFlagsStandInARowBesideTheName) {
    UiChInfoTestAdd(u"Ann", PeerSummaryWrite(UiChInfoTestCharacter())); // icons 0 and 3
    Open(u"Ann");
    RunPass(16);
    MathVec2 namePos, nameSize, pos0, size0, pos3, size3, preferred;
    InContext([&] {
        FrameGetPreferredSize(&preferred, m_panel);
        const auto child = [&](uint32_t code) { return FrameGetChild(m_panel, code); };
        FrameGetGeometry(child(UI_CH_INFO_CHILD_NAME), &namePos, &nameSize, nullptr, nullptr);
        FrameGetGeometry(child(UI_CH_INFO_CHILD_ICON0), &pos0, &size0, nullptr, nullptr);
        FrameGetGeometry(child(UI_CH_INFO_CHILD_ICON0 + 3), &pos3, &size3, nullptr, nullptr);
    });
    EXPECT_GT(size0.x, 0);
    EXPECT_EQ(size0.x, size0.y);
    EXPECT_EQ(size3.x, size0.x);
    EXPECT_GT(pos0.x, namePos.x + nameSize.x);
    // Icon 3 begins where icon 0 ends. With icons 20 wide and the first at x 100, it stands at
    // 120, not at 160.
    EXPECT_EQ(pos3.x, pos0.x + size0.x); // icons 1 and 2 (flag D clear, never set) take no place
    EXPECT_EQ(pos3.y, pos0.y);
    // The sums are top edges, so the icon's top may be at or above the name's top but not below
    // it.
    EXPECT_GE(pos0.y + size0.y, namePos.y + nameSize.y); // level with the name's top
    EXPECT_GE(preferred.x, 256);
    EXPECT_GE(preferred.y, 140);
}

} // namespace
