// ActMotdTest.cpp: the announcement list of the login screen without frames: the token lists, which file
// sections a viewer sees, the yearly events at their edges and the weekly rotations on a context clock.
#include "Vq/Ui/Account/ActMotd.h"

#include "Vq/Const/ConstChar.h"

#include "Base/Os/Win32/OsTime.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Base/Services/ProfileLocal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int32_t TERRITORY_AMERICA = 0, TERRITORY_EUROPE = 2;
constexpr unsigned ENGLISH = 0, FRENCH = 2, GERMAN = 3, ITALIAN = 4;
constexpr unsigned NO_WEEK = 0; // a rotation key in neither table

// Error lines logged while it lives.
class MotdLogWatch {
public:
    MotdLogWatch() : m_queue(LogQueueCreate(0)) {}
    ~MotdLogWatch() { LogQueueDestroy(m_queue); }
    std::vector<std::u16string> Errors() {
        std::vector<std::u16string> lines;
        unsigned severity;
        while (const wchar* line = LogQueueRead(m_queue, &severity))
            if (severity == LOG_ERROR) lines.push_back(line);
        return lines;
    }

private:
    LogQueue m_queue;
};

struct MotdProfile {
    HProfile profile = ProfileCreate();
    explicit MotdProfile(const std::u16string& text) {
        const std::u16string whole = u"\xFEFF" + text;
        ProfileParseText(profile, whole.c_str(), (unsigned)whole.size());
    }
    ~MotdProfile() { HandleClose(profile); }
};

uint32_t Seconds(uint32_t year, unsigned month, unsigned day, unsigned hour, unsigned minute = 0) {
    const OsTimeDesc desc = {year, month, day, 0, hour, minute, 0};
    return TimeFileTimeToSeconds(OsTimeFromDesc(&desc));
}

// A moment when no yearly event runs (late May).
const uint32_t QUIET = Seconds(2026, 5, 20, 12);

std::vector<std::u16string> Headers(HProfile profile, int32_t territory, unsigned language,
                                    uint32_t seconds = QUIET) {
    std::vector<ActMotdItem> items;
    ActMotdCollect(profile, ActMotdViewerFlags(territory, language), seconds, NO_WEEK, NO_WEEK, &items);
    std::vector<std::u16string> headers;
    for (const ActMotdItem& item : items) headers.push_back(item.header);
    return headers;
}

std::vector<uint32_t> HeaderIds(uint32_t seconds, unsigned weekA = NO_WEEK, unsigned weekB = NO_WEEK) {
    std::vector<ActMotdItem> items;
    ActMotdCollect(nullptr, ActMotdViewerFlags(0, ENGLISH), seconds, weekA, weekB, &items);
    std::vector<uint32_t> ids;
    for (const ActMotdItem& item : items) ids.push_back(item.headerId);
    return ids;
}

using Strings = std::vector<std::u16string>;

} // namespace

TEST(ActMotdFlagsTest, TokensMatchByTheirBeginningWithoutRegardToCase) {
    const struct {
        const char16_t* value;
        bool ok;
        uint32_t flags;
    } cases[] = {
        {u"", true, 0},
        {u"  \t ", true, 0},
        {u"LangEnglish LocEurope", true, 0x40001},
        {u"langfrench\tLOCCHN", true, 0x400004},
        {u"LangRussianExtra", true, 0x400}, // characters after a keyword are not looked at
        {u"LocAmerica LangKlingon", false, 0},
        {u"Lang", false, 0},
    };
    for (const auto& entry : cases) {
        uint32_t flags = 0xDEAD;
        EXPECT_EQ(ActMotdParseFlags(entry.value, &flags), entry.ok) << (const char*)entry.value;
        EXPECT_EQ(flags, entry.flags);
    }
    // A token far longer than any keyword is cut, not read past its buffer.
    const std::u16string longToken = u"LangGerman" + std::u16string(5000, u'x');
    uint32_t flags = 0;
    EXPECT_TRUE(ActMotdParseFlags(longToken.c_str(), &flags));
    EXPECT_EQ(flags, 0x8u);
}

TEST(ActMotdFlagsTest, TheViewerIsTheTerritoryBitAndTheLanguageBit) {
    EXPECT_EQ(ActMotdViewerFlags(TERRITORY_EUROPE, FRENCH), 0x40004u);
    EXPECT_EQ(ActMotdViewerFlags(-1, ENGLISH), 0x10001u); // no territory yet counts as the first
    EXPECT_EQ(ActMotdViewerFlags(6, 10), 0x400400u);
    EXPECT_EQ(ActMotdViewerFlags(40, 40), 0u); // out of the table's reach: no bit, no undefined shift
}

TEST(ActMotdListTest, SectionsShowToTheViewersTheirTokensName) {
    MotdProfile file(u"[ChatFilter]\nheader = filter\n"
                     u"[a]\nexact = LangEnglish LocEurope\nheader = europe english\ntext = body a\n"
                     u"[b]\npartial = LangFrench LangGerman\nheader = french or german\n"
                     u"[c]\npartial = \nheader = everybody\n"
                     u"[d]\nexact = LocAmerica LangNope\nheader = broken\n"
                     u"[e]\nexact = LangItalian\npartial = LocEurope LocAmerica\nheader = italian\n");
    const struct {
        const char* name;
        int32_t territory;
        unsigned language;
        Strings headers;
    } cases[] = {
        {"english in europe", TERRITORY_EUROPE, ENGLISH, {u"europe english", u"everybody"}},
        {"english in america", TERRITORY_AMERICA, ENGLISH, {u"everybody"}},
        {"french", TERRITORY_EUROPE, FRENCH, {u"french or german", u"everybody"}},
        {"german", TERRITORY_AMERICA, GERMAN, {u"french or german", u"everybody"}},
        {"italian in america", TERRITORY_AMERICA, ITALIAN, {u"everybody", u"italian"}},
        {"italian in korea", 1, ITALIAN, {u"everybody"}},
    };
    for (const auto& entry : cases) {
        MotdLogWatch log;
        EXPECT_EQ(Headers(file.profile, entry.territory, entry.language), entry.headers) << entry.name;
        const Strings errors = log.Errors();
        ASSERT_EQ(errors.size(), 1u) << entry.name;
        EXPECT_NE(errors[0].find(u"ActMotdParseFlags: Unknown flag token 'LangNope' in MotD file"),
                  std::u16string::npos);
    }
}

TEST(ActMotdListTest, OnlyTheFirstItemStartsExpandedAndFileStringsComeAsLiterals) {
    MotdProfile file(u"[one]\nheader = <b>First</b>\ntext = see <a=1>here</a>\n[two]\nheader = Second\n");
    std::vector<ActMotdItem> items;
    ActMotdCollect(file.profile, ActMotdViewerFlags(0, ENGLISH), Seconds(2026, 12, 31, 12), 24, 28, &items);
    ASSERT_EQ(items.size(), 5u); // two sections, the new-year event, one row of each rotation
    EXPECT_EQ(std::u16string(items[0].body), u"see <a=1>here</a>");
    EXPECT_EQ(items[0].headerId, ACT_MOTD_NO_TEXT);
    EXPECT_EQ(std::u16string(items[1].body), u""); // a missing key reads as empty
    EXPECT_EQ(items[2].headerId, 99859u);
    EXPECT_EQ(items[3].headerId, 100075u);
    EXPECT_EQ(items[4].bodyId, 100058u);
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].expanded, i == 0 ? 1u : 0u) << i;
}

TEST(ActMotdListTest, YearlyEventsApplyStrictlyBetweenTheirEdges) {
    const struct {
        const char* name;
        uint32_t seconds;
        std::vector<uint32_t> ids;
    } cases[] = {
        {"quiet", QUIET, {}},
        {"new year's eve: the event across the year's end", Seconds(2026, 12, 31, 23), {99859}},
        {"new year's day: its second row", Seconds(2027, 1, 1, 12), {99859}},
        {"the end of the new-year event", Seconds(2027, 1, 2, 20), {}},
        {"the exact start is outside", Seconds(2026, 4, 1, 7), {}},
        {"a second later it applies", Seconds(2026, 4, 1, 7) + 1, {99839}},
        {"two events at once, in row order", Seconds(2026, 4, 16, 12), {99841, 99843}},
        {"october overlaps", Seconds(2026, 10, 20, 0), {99855, 99853}},
    };
    for (const auto& entry : cases) EXPECT_EQ(HeaderIds(entry.seconds), entry.ids) << entry.name;
}

TEST(ActMotdListTest, AFileFilteredOutOnAQuietWeekGivesNothing) {
    MotdProfile file(u"[a]\nexact = LangKorean\nheader = korean only\n");
    EXPECT_TRUE(Headers(file.profile, TERRITORY_EUROPE, ENGLISH).empty());
    // Rotation keys not in the tables add nothing either; keys in them add their rows, A before B.
    EXPECT_EQ(HeaderIds(QUIET, 12, 92), (std::vector<uint32_t>{100069, 100067}));
    EXPECT_EQ(HeaderIds(QUIET, 28, 24), std::vector<uint32_t>{});
}

namespace {

// A property context of its own whose clock the test sets.
class ActMotdClockTest : public testing::Test {
protected:
    void TearDown() override { Leave(); }
    void SetTime(uint32_t seconds) {
        Leave();
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
        TimeUseContextClocks();
        TimeSetRealTime(TimeSecondsToFileTime(seconds), 0x1000);
    }
    void Leave() {
        if (!m_context) return;
        TimeUseSystemClock();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        m_context = nullptr;
    }
    std::vector<uint32_t> Now() {
        return HeaderIds(TimeGetSeconds(), ConstCharGetWeeklyA(), ConstCharGetWeeklyB());
    }
    PropContext* m_context = nullptr;
};

} // namespace

TEST_F(ActMotdClockTest, RotationATurnsOnMondayAtFifteenUtc) {
    // 2026-12-14 is a Monday; the rows before and after the turn (entries 128 and 12 of rotation A).
    SetTime(Seconds(2026, 12, 14, 14, 59));
    const std::vector<uint32_t> before = Now();
    SetTime(Seconds(2026, 12, 14, 15, 0));
    const std::vector<uint32_t> after = Now();
    ASSERT_EQ(before.size(), 3u); // the December event, rotation A, rotation B
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(before[1], 100085u);
    EXPECT_EQ(after[1], 100069u);
    EXPECT_NE(before[2], after[2]); // rotation B turned with it
}
