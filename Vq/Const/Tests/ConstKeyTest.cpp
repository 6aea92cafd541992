// ConstKeyTest.cpp: key and control-key names, the built-in bindings and the time texts, shown through
// fixture string files whose every string prints its own id and its parameters; the key tables of the image
// and their malformed rows.
#include "Vq/Const/ConstKey.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstTime.h"

#include "Base/Os/Win32/OsTime.h"
#include "Base/Services/Tests/ServicesTestSupport.h"
#include "Engine/Text/Tests/TextTestPack.h"
#include "Platform/Window/PlatWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Ids per string file: the files the cases need are 0 (keys, days, months, units), 7 (durations), 14
// (hours and minutes), 15 (a short date) and 24 (the clock, "no text").
constexpr unsigned KEY_TEST_STRINGS_PER_FILE = 4096;
// Covers files 0 to 24, so the highest file a case needs, 24, is the last one made and the ids run
// from 0 to 102399.
constexpr unsigned KEY_TEST_FILES = 25;
// An id belongs to file id / 4096: 1553 is in file 0, 31895 in 7, 59835 in 14, 61774 in 15 and
// 100298 in 24. A case that expects an id from another file needs that file added here, as the
// others are registered empty.
constexpr unsigned KEY_TEST_PRINTED_FILES[] = {0, 7, 14, 15, 24};

// A string file in which every id shows as "id(num1|num2|num3|num4|str1|str2|str3)"; segment parameters
// (types 10 to 12) land in str1 to str3 like the literal ones. Made once per file for the whole program.
const std::vector<uint8_t>& KeyTestPrinterFile(unsigned file) {
    // A std::map keeps its elements in place when others are added, so a reference returned for
    // one file stays valid while later files are made. An empty entry means the file is not made
    // yet.
    static std::map<unsigned, std::vector<uint8_t>> s_files;
    std::vector<uint8_t>& bytes = s_files[file];
    if (!bytes.empty()) return bytes;
    std::vector<PackString> strings;
    for (unsigned i = 0; i < KEY_TEST_STRINGS_PER_FILE; ++i) {
        // The id is the program-wide one, not the place in the file: string 1994 of file 24 prints
        // 24 * 4096 + 1994 = 100298.
        const std::string id = std::to_string(file * KEY_TEST_STRINGS_PER_FILE + i);
        strings.push_back(
            {std::u16string(id.begin(), id.end()) + u"(%num1%|%num2%|%num3%|%num4%|%str1%|%str2%|%str3%)"});
    }
    bytes = PackStringFile(strings);
    return bytes;
}

// Drops the empty parameters at the end of each list and empty lists: "1553(2)", "1634(||||12|05|1632)".
std::string KeyTestCompact(const std::u16string& text) {
    // Narrows unit by unit, which keeps the text intact only for ASCII; the printed ids and the
    // parameters the cases use are ASCII.
    std::string out(text.begin(), text.end());
    // "()" is looked for only once no "|)" is left, and each pass removes one of them.
    // "1553(2||||||)" loses its six bars one by one and ends as "1553(2)"; "1044(||||||)" shrinks
    // to "1044()" and then to "1044". Nested lists close from the inside in the same way, while
    // empty parameters ahead of a filled one stay, so positions can still be read.
    for (size_t at; (at = out.find("|)")) != std::string::npos || (at = out.find("()")) != std::string::npos;)
        out.erase(at, out[at] == '|' ? 1 : 2);
    return out;
}

// Receives the decoded texts. TextDecode takes a plain function and a pointer, so Collect is
// static and finds its sink through param; it copies the text, which then need not outlive the
// call.
struct KeyTestSink {
    std::vector<std::u16string> got;
    static void Collect(void* param, const wchar* text) { ((KeyTestSink*)param)->got.emplace_back(text); }
};

// Writes a key table's placeholder rows with some 32-bit words replaced, and reads and commits them as the
// loader does; false when the table refuses them.
bool KeyTestLoad(unsigned table, const std::map<unsigned, uint32_t>& words = {}) {
    // The table argument is the index in ConstKeyTables(), and the keys of words count 32-bit
    // words from the first record, since writePlaceholder writes the records without a leading
    // count.
    const ConstTable& info = ConstKeyTables().tables[table];
    TArray<uint8_t> bytes;
    ConstWriter writer(&bytes);
    info.writePlaceholder(writer);
    // Catches a placeholder that does not fill its table exactly; the replacements below index
    // into these bytes and rely on that size.
    EXPECT_EQ(bytes.Count(), info.count * info.recordBytes);
    // Stores each replacement in little-endian order: word 5 takes bytes 20 to 23, lowest byte
    // first.
    for (const auto& [word, value] : words)
        for (unsigned i = 0; i < 4; ++i) bytes[4 * word + i] = (uint8_t)(value >> (8 * i));
    ConstReader reader(bytes.Ptr(), bytes.Count());
    // Leaves before the commit, so a refused table never reaches the rows in use. The malformed
    // row cases depend on this order.
    if (!info.read(reader)) return false;
    // The read has to take all the bytes; a rest would mean that it and the record size disagree.
    EXPECT_EQ(reader.Left(), 0u);
    info.commit();
    return true;
}

// Positions in ConstKeyTables().tables. A key record is one word, the key's text; a control record
// is two, the name's text and then the control name's text.
enum : unsigned { KEY_TEST_TABLE_KEYS = 0, KEY_TEST_TABLE_CONTROLS = 1 };

// Key texts 1000 + key; control keys {2000 + key, 3000 + key} (all in the first file).
void KeyTestLoadNumberedTexts() {
    // Distinct numbers let a case tell from the shown id which table, which column and which key
    // an answer came from.
    std::map<unsigned, uint32_t> keys, controls;
    for (unsigned key = 0; key < CONST_KEY_KEYBOARD_KEYS; ++key) keys[key] = 1000 + key;
    for (unsigned key = CONST_KEY_FIRST; key < CONST_KEY_TERM; ++key) {
        // Control records count from CONST_KEY_FIRST and hold two words each, so the name is at
        // the even word and the control name at the odd one. Key 240 then shows 2240 as its name
        // and 3240 as its control name.
        controls[2 * (key - CONST_KEY_FIRST)] = 2000 + key;
        controls[2 * (key - CONST_KEY_FIRST) + 1] = 3000 + key;
    }
    ASSERT_TRUE(KeyTestLoad(KEY_TEST_TABLE_KEYS, keys));
    ASSERT_TRUE(KeyTestLoad(KEY_TEST_TABLE_CONTROLS, controls));
}

// Sets the time zone for the scope (POSIX form, "XYZ-3" is three hours ahead of UTC).
class CKeyTestZone {
public:
    // The old value is copied into a string before setenv, because the pointer from getenv may no
    // longer hold after the environment changes. The C library takes up the new zone at tzset.
    explicit CKeyTestZone(const char* zone) {
        const char* old = getenv("TZ");
        m_had = old != nullptr;
        if (old) m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    // Puts the variable back as it was found. An unset TZ is not the same as an empty one, so
    // m_had decides between setting and removing it.
    ~CKeyTestZone() {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    std::string m_old;
};

// The clock values are UTC whatever zone is set: 22:00 on the 18th made here reads as 01:00 on the
// 19th under "XYZ-3".
uint64_t KeyTestFileTime(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute) {
    const OsTimeDesc desc = {year, month, day, 0, hour, minute, 0};
    return OsTimeFromDesc(&desc);
}

// Gives each case the printing string files, and puts the placeholder key tables back afterwards,
// since those tables are shared by the whole program.
class ConstKeyText : public testing::Test {
protected:
    // AddRawFile is given no file number, so the order of the calls sets it; the empty files are
    // there to keep 7, 14, 15 and 24 in their places.
    void SetUp() override {
        for (unsigned file = 0; file < KEY_TEST_FILES; ++file) {
            bool printed = false;
            for (unsigned f : KEY_TEST_PRINTED_FILES) printed |= f == file;
            // The others are never asked for.
            m_pack.AddRawFile(LANGUAGE_ENGLISH, printed ? KeyTestPrinterFile(file) : std::vector<uint8_t>());
        }
        m_pack.Register();
    }
    // Without this the numbered texts of one case would still be in use in the next.
    void TearDown() override {
        KeyTestLoad(KEY_TEST_TABLE_KEYS);
        KeyTestLoad(KEY_TEST_TABLE_CONTROLS);
    }

    // Turns a coded text into what a player would read, in the compact form. The sink lives on the
    // stack, so the text has to arrive before this returns: PumpAll runs the pending file loads
    // that the decoding waits for. One coded text must give one result.
    std::string Shown(const wchar* coded) {
        KeyTestSink sink;
        TextDecode(coded, KeyTestSink::Collect, &sink);
        m_pack.PumpAll();
        EXPECT_EQ(sink.got.size(), 1u);
        return sink.got.empty() ? "<none>" : KeyTestCompact(sink.got[0]);
    }

    // The strings per file must be the number KeyTestPrinterFile uses, or the ids would be split
    // into the wrong file and place.
    CTextTestPack m_pack{KEY_TEST_STRINGS_PER_FILE, 0};
};

struct KeyNameCase {
    unsigned key;
    bool control; // ConstKeyGetControlName instead of ConstKeyGetName
    const char* shown;
};

} // namespace

TEST_F(ConstKeyText, KeysAndControlKeysShowTheirTextsAndNumbers) {
    KeyTestLoadNumberedTexts();
    // The numbers are offsets within runs of keys: F keys show key - 31 (43 gives 12), keypad
    // digits key - 95 (100 gives 5), and 107 to 111 show key - 106. In a pair the first number is
    // the place within the group and the second the group, so 240 is number 4 of group 2. Key 198
    // counts from 9, which makes 200 number 11.
    const KeyNameCase cases[] = {
        {33, false, "1553(2)"},    {32, false, "1553(1)"},   {43, false, "1553(12)"}, // F1..F12
        {100, false, "1584(5)"},   {95, false, "1584(0)"},   {104, false, "1584(9)"}, // keypad digits
        {110, false, "1587(4)"},   {107, false, "1587(1)"},  {111, false, "1587(5)"},
        {44, false, "1044"},       {106, false, "1106"},     {116, false, "1116"}, // the image's texts
        {240, false, "2240(4|2)"}, {240, true, "3240(4|2)"},                       // group 2 of 237..244
        {200, false, "2200(11)"},  {198, true, "3198(9)"},                         // 198..201 count from 9
        {129, false, "2129(1)"},   {132, true, "3132(4)"},   {229, false, "2229(1|1)"},
        {293, true, "3293(8|7)"},  {128, false, "2128"},     {133, true, "3133"},
        {294, false, "2294"},      {297, true, "3297"},
    };
    for (const KeyNameCase& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Shown(c.control ? ConstKeyGetControlName(c.key) : ConstKeyGetName(c.key)), c.shown);
    }
}

// Shows which names depend on the image. Key 20 takes its text from the key table and so falls to
// "no text"; 200 does too but still carries its number 11; F2, key 33, has a built-in text and
// does not change.
TEST_F(ConstKeyText, ThePlaceholderRowsNameNoText) {
    ASSERT_TRUE(KeyTestLoad(KEY_TEST_TABLE_KEYS));
    ASSERT_TRUE(KeyTestLoad(KEY_TEST_TABLE_CONTROLS));
    EXPECT_EQ(Shown(ConstKeyGetName(20)), "100298");
    EXPECT_EQ(Shown(ConstKeyGetControlName(200)), "100298(11)");
    EXPECT_EQ(Shown(ConstKeyGetName(33)), "1553(2)");
}

// With a window system running, a typed character comes ahead of the image's text and is passed as
// str1 of string 8. Keys that type nothing fall back to the image, so 28 shows 1028, and keypad
// digits keep their built-in text.
TEST_F(ConstKeyText, AKeyThatTypesACharacterShowsIt) {
    KeyTestLoadNumberedTexts();
    // Why the dummy driver: the window system then gives the US layout without a display.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    // Has to follow the setenv, as the driver is picked when the window system starts. The last
    // argument 0 there keeps a driver already chosen from outside.
    ASSERT_TRUE(PlatWindowInit());
    const KeyNameCase cases[] = {
        {65, false, "8(||||A)"}, {49, false, "8(||||1)"},
        {3, false, "8(||||')"},  {28, false, "1028"}, // the down arrow types nothing
        {100, false, "1584(5)"},
    };
    for (const KeyNameCase& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Shown(ConstKeyGetName(c.key)), c.shown);
    }
    // The other cases here read key names with no window system running, so it must not stay up
    // after this one.
    PlatWindowShutdown();
}

// EXPECT_DEATH runs each call in a child process and matches the text as a regular expression
// against its error output, hence the escaped brackets. For a code below CONST_KEY_FIRST the
// unsigned subtraction wraps to a huge number, so one comparison in the name lookup refuses codes
// on both sides of the control range.
TEST(ConstKeyDeathTest, CodesOutsideTheTablesAreFatal) {
    struct Case {
        // Kept as a function so that the fatal call happens inside EXPECT_DEATH and not while the
        // table of cases is built.
        std::function<void()> run;
        const char* text;
    };
    const Case cases[] = {
        {[] { ConstKeyGetName(120); }, "key - CONST_KEY_FIRST < arrsize\\(s_keyInfo\\)"},
        {[] { ConstKeyGetName(117); }, "key - CONST_KEY_FIRST < arrsize\\(s_keyInfo\\)"},
        {[] { ConstKeyGetName(CONST_KEY_TERM); }, "key - CONST_KEY_FIRST < arrsize\\(s_keyInfo\\)"},
        {[] { ConstKeyGetControlName(CONST_KEY_FIRST - 1); }, "key >= CONST_KEY_FIRST"},
        {[] { ConstKeyGetControlName(5); }, "key >= CONST_KEY_FIRST"},
        {[] { ConstKeyGetControlName(CONST_KEY_TERM); }, "key < CONST_KEY_TERM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DEATH(c.run(), c.text);
    }
}

TEST(ConstKeyBindings, RowsOfTheBuiltInMap) {
    const uint32_t* bindings = ConstKeyGetDefaultBindings();
    // A few rows of the built-in map: Alt, Space, the first keypad key, the last key.
    EXPECT_EQ(bindings[0], 137u);
    // Entries are indexed by keyboard key. Those at 0 and 21 hold control key codes, while 95 and
    // 116 are bound to themselves.
    EXPECT_EQ(bindings[21], 128u);
    EXPECT_EQ(bindings[95], 95u);
    EXPECT_EQ(bindings[116], 116u);
}

// Each case breaks one word of otherwise valid rows, and the table must refuse it, name the record
// and leave the names as they were. This is not a fixture case, so it puts the placeholder rows
// back itself.
TEST(ConstKeyImage, MalformedRowsAreRefusedAndTheTablesInUseStay) {
    struct Case {
        unsigned table;
        // For the key table the word is the record; for the control table the record is word / 2,
        // so word 2 * 169 + 1 = 339 belongs to record 169.
        unsigned word;
        const char* line; // what the Error line names
    };
    const Case cases[] = {
        {KEY_TEST_TABLE_KEYS, 5, "key texts record 5"},
        {KEY_TEST_TABLE_KEYS, 116, "key texts record 116"},
        {KEY_TEST_TABLE_CONTROLS, 0, "control keys record 0"},
        {KEY_TEST_TABLE_CONTROLS, 2 * 169 + 1, "control keys record 169"}, // the last control text
    };
    // Values that differ from the placeholder's are needed here: the refused loads start from
    // placeholder rows, so a wrong commit would change these names and be noticed.
    ASSERT_TRUE(KeyTestLoad(KEY_TEST_TABLE_KEYS, {{5, 1234}, {116, 7}}));
    ASSERT_TRUE(KeyTestLoad(KEY_TEST_TABLE_CONTROLS, {{1, 0}, {2 * 169 + 1, 9}}));
    // Compares the coded texts directly, so no string files are needed. They are copied, which
    // keeps them independent of the buffers that later calls return.
    const std::u16string before[] = {ConstKeyGetName(5), ConstKeyGetName(116), ConstKeyGetControlName(128),
                                     ConstKeyGetControlName(297)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CServicesLogRecorder log;
        // One above CONST_NO_TEXT is the nearest value that must be refused.
        EXPECT_FALSE(KeyTestLoad(c.table, {{c.word, CONST_NO_TEXT + 1}}));
        const std::vector<std::u16string> errors = log.At(LOG_ERROR);
        // Exactly one Error line is allowed, so the check reports the bad record once and stops
        // there.
        ASSERT_EQ(errors.size(), 1u);
        const std::u16string wanted(c.line, c.line + strlen(c.line));
        EXPECT_NE(errors[0].find(wanted), std::u16string::npos);
        EXPECT_EQ(ConstKeyGetName(5), before[0]);
        EXPECT_EQ(ConstKeyGetName(116), before[1]);
        EXPECT_EQ(ConstKeyGetControlName(128), before[2]);
        EXPECT_EQ(ConstKeyGetControlName(297), before[3]);
    }
    ASSERT_TRUE(KeyTestLoad(KEY_TEST_TABLE_KEYS));
    ASSERT_TRUE(KeyTestLoad(KEY_TEST_TABLE_CONTROLS));
    TextReleaseBuffers();
}

// ---- Time texts
// ----------------------------------------------------------------------------------------------

TEST_F(ConstKeyText, ClockTextsFollowTheirFlags) {
    // The UTC hours in the cases are chosen around this shift: 00:05 is 03:05 local, 09:00 is noon
    // and 20:59 is 23:59.
    CKeyTestZone zone("XYZ-3"); // three hours ahead of UTC
    struct Case {
        uint32_t hour, minute; // UTC
        unsigned flags;
        const char* shown;
    };
    // The AM/PM form is string 1634 and the 24 hour form 100275. Hour 0 and hour 12 both show as
    // 12 on the 12 hour clock, and the last parameter tells them apart: 1632 before noon, 1633
    // from 12:00 on. That parameter is passed in the 24 hour form as well.
    const Case cases[] = {
        {0, 5, CONST_TIME_CLOCK_AM_PM | CONST_TIME_CLOCK_UTC, "1634(||||12|05|1632)"},
        {0, 5, CONST_TIME_CLOCK_24H | CONST_TIME_CLOCK_TWO_DIGIT | CONST_TIME_CLOCK_UTC,
         "100275(||||00|05|1632)"},
        {0, 5, CONST_TIME_CLOCK_AM_PM, "1634(||||3|05|1632)"}, // local time
        {0, 5, CONST_TIME_CLOCK_24H | CONST_TIME_CLOCK_TWO_DIGIT, "100275(||||03|05|1632)"},
        {9, 0, CONST_TIME_CLOCK_AM_PM | CONST_TIME_CLOCK_TWO_DIGIT, "1634(||||12|00|1633)"}, // noon
        {10, 7, CONST_TIME_CLOCK_UTC, "100275(||||10|07|1632)"},
        {20, 59, CONST_TIME_CLOCK_24H, "100275(||||23|59|1633)"},
        {22, 30, CONST_TIME_CLOCK_UTC | CONST_TIME_CLOCK_AM_PM, "1634(||||10|30|1633)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(Shown(ConstTimeFormatClock(KeyTestFileTime(2023, 3, 18, c.hour, c.minute), c.flags)),
                  c.shown);
    }
}

// Local time and UTC are the same in this zone, so the flags are tried without
// CONST_TIME_CLOCK_UTC and give midnight as 12 or 00.
TEST_F(ConstKeyText, TheMeridiemFlagsOfTheIssueInUtc) {
    CKeyTestZone zone("UTC0");
    const uint64_t fiveMinutes = KeyTestFileTime(2023, 3, 18, 0, 5);
    EXPECT_EQ(Shown(ConstTimeFormatClock(fiveMinutes, CONST_TIME_CLOCK_AM_PM)), "1634(||||12|05|1632)");
    EXPECT_EQ(Shown(ConstTimeFormatClock(fiveMinutes, CONST_TIME_CLOCK_24H | CONST_TIME_CLOCK_TWO_DIGIT)),
              "100275(||||00|05|1632)");
}

TEST_F(ConstKeyText, DurationsAndElapsedTimes) {
    struct Case {
        const char* what;
        const wchar* coded;
        const char* shown;
    };
    // All texts are coded while this table is built and shown only afterwards, so each returned
    // pointer has to stay good across the later calls. Below 3600 seconds a duration has two
    // parts, from 3600 on three: 360061 s is 100 h, 1 min, 1 s, and the hours are not cut to two
    // digits. Hours and minutes drop the seconds, so 12359 s gives 3 and 25. Elapsed times use one
    // unit, so 60 s is 1 minute.
    const Case cases[] = {
        {"59 s", ConstTimeFormatDuration(59), "31896(|||||00|59)"},
        {"an hour", ConstTimeFormatDuration(3600), "31895(||||01|00|00)"},
        {"zero", ConstTimeFormatDuration(0), "31896(|||||00|00)"},
        {"just under an hour", ConstTimeFormatDuration(3599), "31896(|||||59|59)"},
        {"100 hours", ConstTimeFormatDuration(360000 + 61), "31895(||||100|01|01)"},
        {"hours and minutes", ConstTimeFormatHoursMinutes(3 * 3600 + 25 * 60 + 59),
         "59835(3|25|||1638|1637)"},
        {"no hours", ConstTimeFormatHoursMinutes(59), "59835(0|0|||1638|1637)"},
        {"seconds", ConstTimeFormatElapsed(59), "1635(59||||1636)"},
        {"a minute", ConstTimeFormatElapsed(60), "1635(1||||1637)"},
        {"weeks", ConstTimeFormatElapsed(3 * 604800), "1635(3||||1640)"},
        {"a year", ConstTimeFormatElapsed(31556926), "1635(1||||1642)"},
        {"given", ConstTimeFormatElapsedDesc({TIME_UNIT_DAYS, 4}), "1635(4||||1639)"},
        {"months", ConstTimeFormatElapsedDesc({TIME_UNIT_MONTHS, 0}), "1635(0||||1641)"},
    };
    for (const Case& c : cases) EXPECT_EQ(Shown(c.coded), c.shown) << c.what;
}

TEST_F(ConstKeyText, DatesUseTheLocalDayAndMonthNames) {
    CKeyTestZone zone("XYZ-3");
    const uint64_t time = KeyTestFileTime(2023, 3, 18, 22, 0); // Sunday the 19th, 01:00 local
    // The day name is 1592 plus the days since Sunday and the month name 1606 plus month - 1, so
    // March is 1608. Both go in as texts, str1 and str3. The year is a number parameter and is
    // printed with digit grouping, as "2,023".
    EXPECT_EQ(Shown(ConstTimeFormatDate(time)), "1631(|19||2,023|1592||1608)");
    EXPECT_EQ(Shown(ConstTimeFormatShortDate(time, true)), "1630(|19|3|2,023)");
    EXPECT_EQ(Shown(ConstTimeFormatShortDate(time, false)), "61774(|19|3|2,023)");
    // 23:00 local on the last day of the year, an hour before day, month and year would all
    // change; a Tuesday, so 1592 + 2.
    EXPECT_EQ(Shown(ConstTimeFormatDate(KeyTestFileTime(2024, 12, 31, 20, 0))),
              "1631(|31||2,024|1594||1617)");
    // Months count from 1. The long names are 1606 to 1617 and the short ones 1618 to 1629.
    EXPECT_EQ(Shown(ConstTimeGetMonthName(1, false)), "1606");
    EXPECT_EQ(Shown(ConstTimeGetMonthName(12, false)), "1617");
    EXPECT_EQ(Shown(ConstTimeGetMonthName(1, true)), "1618");
    EXPECT_EQ(Shown(ConstTimeGetMonthName(12, true)), "1629");
}

TEST(ConstTimeDeathTest, OutOfRangeArgumentsAreFatal) {
    struct Case {
        std::function<void()> run;
        const char* text;
    };
    // Covers both ends of the month range, 0 and 13, and the two clock forms asked for together,
    // which exclude each other.
    const Case cases[] = {
        {[] { ConstTimeFormatClock(0, CONST_TIME_CLOCK_24H | CONST_TIME_CLOCK_AM_PM); },
         "!showAmPm \\|\\| !use24"},
        {[] { ConstTimeGetMonthName(0, false); }, "month"},
        {[] { ConstTimeGetMonthName(13, true); }, "month < arrsize\\(s_monthStr\\)"},
        {[] {
             // The first value past the last unit, so it just misses the unit table.
             ConstTimeFormatElapsedDesc({TIME_UNIT_YEARS + 1, 1});
         },
         "simpleElapsedDesc.timeUnit < arrsize\\(s_unitStrs\\)"},
        {[] { ConstTimeFormatDate(0x8000000000000000ull); }, "month"}, // a time the split refuses
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DEATH(c.run(), c.text);
    }
}
