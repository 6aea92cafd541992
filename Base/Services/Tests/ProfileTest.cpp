// ProfileTest.cpp: the profile text syntax (the example and its edge cases), typed reads and their log
// lines, setting values, enumerators, loading and merging files, and save/load round trips.
#include "Base/Services/Profile.h"
#include "Base/Services/ProfileLocal.h"

#include "Base/Rtl/Exe/File.h"

#include "Base/Services/Tests/ServicesTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives the profile store through its handle functions: text is parsed or loaded into an
// HProfile, read back by section, key and value index, changed, and saved. In-memory tests mostly
// wrap the handle in CTestProfile, whose helpers turn values and names into string vectors that
// can be compared whole. File tests put their bytes in a CServicesTestFolder or save there, then
// read back through the file layer, because a saved file may still be finishing in the background.
// Where log lines matter, a CServicesLogRecorder is built before the call that may log.
constexpr char16_t BOM = 0xFEFF;

// A profile parsed from text (U+FEFF is put in front unless bom is false).
class CTestProfile {
public:
    // The length handed over is the full size of the string, embedded NULs included, so in the NUL
    // case of the Syntax test it is the parser that stops and not the length. With bom false the
    // text goes in bare, which the parser is expected to reject.
    explicit CTestProfile(const std::u16string& text = u"", bool bom = true) {
        m_profile = ProfileCreate();
        std::u16string full = bom ? BOM + text : text;
        ProfileParseText(m_profile, full.c_str(), (unsigned)full.size());
    }
    ~CTestProfile() { HandleClose(m_profile); }
    operator HProfile() const { return m_profile; }

    // The text is copied into a string of its own, so a later change to the profile cannot alter a
    // result already taken. A slot that is missing and a slot that is empty both come back as
    // "<default>"; Count tells them apart.
    std::u16string Get(const wchar* section, const wchar* key, unsigned index = 0) const {
        return ProfileGetString(m_profile, section, key, u"<default>", index);
    }
    unsigned Count(const wchar* section, const wchar* key) const {
        return ProfileGetValueCount(m_profile, section, key);
    }
    // Reads just the slots below the count, so a "<default>" in the result stands for an empty
    // slot and not for one past the end.
    std::vector<std::u16string> Values(const wchar* section, const wchar* key) const {
        std::vector<std::u16string> values;
        for (unsigned i = 0; i < Count(section, key); ++i) values.push_back(Get(section, key, i));
        return values;
    }
    // Steps the enumerator until it returns null and copies each name before the enumerator is
    // closed. The order is kept, so tests can check that sections come in the order they first
    // appeared.
    std::vector<std::u16string> Sections() const {
        std::vector<std::u16string> names;
        HProfSectionEnum sections = ProfSectionEnumCreate(m_profile);
        while (const wchar* name = ProfSectionEnumNext(sections)) names.push_back(name);
        HandleClose(sections);
        return names;
    }
    std::vector<std::u16string> Keys(const wchar* section) const {
        std::vector<std::u16string> names;
        HProfKeyEnum keys = ProfKeyEnumCreate(m_profile, section);
        while (const wchar* name = ProfKeyEnumNext(keys)) names.push_back(name);
        HandleClose(keys);
        return names;
    }

private:
    HProfile m_profile;
};

using Texts = std::vector<std::u16string>;

TEST(Profile, TheExample) {
    CServicesLogRecorder log;
    CTestProfile profile(u"k=1\r\n[Video]\r\nWidth = 1024 ; screen\r\nList= a, \"b, c\" ,,d");
    // k=1 stands before the first bracket and so lands in the section with the empty name, which
    // is listed like a named one.
    EXPECT_EQ(profile.Sections(), (Texts{u"", u"Video"}));
    EXPECT_EQ(profile.Values(u"", u"k"), Texts{u"1"});
    EXPECT_EQ(profile.Values(u"Video", u"Width"), Texts{u"1024"});
    // Three commas lie outside the quotes and give four slots: a / b, c / empty / d. The comma
    // inside the quotes does not split.
    EXPECT_EQ(profile.Count(u"Video", u"List"), 4u);
    EXPECT_EQ(profile.Get(u"Video", u"List", 0), u"a");
    EXPECT_EQ(profile.Get(u"Video", u"List", 1), u"b, c");
    EXPECT_EQ(profile.Get(u"Video", u"List", 2), u"<default>"); // an empty text reads as the default
    EXPECT_EQ(profile.Get(u"Video", u"List", 3), u"d");
    // Reading the empty slot as a string logs nothing, unlike the integer read of an empty text in
    // TypedReads, which reports an error.
    EXPECT_TRUE(log.All().empty());
}

// Each text is parsed into a fresh profile and one key is checked for its slot count and its
// contents. The count matters where commas meet line ends: "a=1," has one slot, since a trailing
// comma opens no new one, while "a=,5" has two.
TEST(Profile, Syntax) {
    struct Case {
        std::u16string text;
        const wchar* section;
        const wchar* key;
        Texts values; // "<default>" for an empty text or slot
    };
    // The last rows show merging by slot. After k=1, the line k=,,3 writes an empty text over slot
    // 0 and adds slots 1 and 2; after k=1,2,3, the line k=9 replaces slot 0 and leaves 2 and 3
    // standing.
    const Case cases[] = {
        {u"key", u"", u"key", {}},
        {u"a=,5", u"", u"a", {u"<default>", u"5"}},
        {u"a=1,\r\n", u"", u"a", {u"1"}},
        {u"x=a;b", u"", u"x", {u"a;b"}},
        {u"x=a ;b", u"", u"x", {u"a"}},
        {u"x=a\t;b\r\ny=2", u"", u"x", {u"a"}},
        {u"a=x  \r\n", u"", u"a", {u"x"}},
        {u"a=x  ", u"", u"a", {u"x  "}},     // the end of the text keeps trailing blanks
        {u"k  =1", u"", u"k", {u"1"}},       // trailing blanks leave the key name
        {u"a;b=1", u"", u"a;b", {u"1"}},     // a semicolon after a non-blank belongs to the key
        {u"a ;b=1", u"", u"a", {}},          // after a blank it starts a comment
        {u"a=\" x \"", u"", u"a", {u" x "}}, // quoted blanks stay
        {u"a= \"x\" \r\n", u"", u"a", {u"x"}},
        {u"a= \"x\" ", u"", u"a", {u"x "}},            // at the end of the text the blank stays
        {u"a=p\"q,r\"s", u"", u"a", {u"pq,rs"}},       // quotes anywhere, not stored
        {u"a=\"l1\r\nl2\"", u"", u"a", {u"l1\nl2"}},   // a quoted value runs over lines without CR
        {u"a=\"x,y\r\nb=2", u"", u"a", {u"x,y\nb=2"}}, // an unmatched quote takes the rest
        {u"a==b", u"", u"a", {u"=b"}},
        {u"; note\r\n;k=1\r\nk=2", u"", u"k", {u"2"}},
        {u"[ A b ]\r\nk=1", u" A b ", u"k", {u"1"}}, // section names are kept as written
        {u"[S]k=v", u"S", u"k", {u"v"}},             // a key may follow the bracket
        {u"[S];k=v", u"S", u";k", {u"v"}},           // where a semicolon is no comment
        {u"[S\r\nk=v", u"S", u"k", {u"v"}},          // a line end also ends the name
        {u"k=1\r\nk=,,3", u"", u"k", {u"<default>", u"<default>", u"3"}},
        {u"k=1,2,3\r\nk=9", u"", u"k", {u"9", u"2", u"3"}},  // fewer values keep the higher slots
        {std::u16string(u"k=1\0k=2", 7), u"", u"k", {u"1"}}, // the text ends at a NUL
    };
    for (const Case& c : cases) {
        // Narrowing unit by unit is enough for the trace because the texts in the table are plain
        // ASCII.
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        CTestProfile profile(c.text);
        EXPECT_EQ(profile.Count(c.section, c.key), c.values.size());
        EXPECT_EQ(profile.Values(c.section, c.key), c.values);
    }
}

TEST(Profile, EmptyTextAndMissingMark) {
    CServicesLogRecorder log;
    CTestProfile empty;
    EXPECT_TRUE(empty.Sections().empty());
    EXPECT_TRUE(log.All().empty());

    // The text would be valid with the mark in front. Without it nothing is parsed, not even the
    // one good line, and a single error is logged.
    CTestProfile noMark(u"k=1", false);
    EXPECT_TRUE(noMark.Sections().empty());
    EXPECT_EQ(log.At(LOG_ERROR), Texts{u"Profile: Invalid unicode file"});
}

// The first spelling of a name is the one kept, and later spellings find the same entry. WIDTH=2,3
// therefore overwrites slot 0 of Width, 1 becoming 2, and adds slot 1, and no second section or
// key appears.
TEST(Profile, NamesMatchAnyAsciiCase) {
    CTestProfile profile(u"[Video]\r\nWidth=1\r\n[VIDEO]\r\nWIDTH=2,3\r\nheight=4");
    EXPECT_EQ(profile.Sections(), Texts{u"Video"});
    EXPECT_EQ(profile.Keys(u"video"), (Texts{u"Width", u"height"}));
    EXPECT_EQ(profile.Values(u"vIdEo", u"width"), (Texts{u"2", u"3"}));
}

// Number reads take the longest valid start of the text. Text left over after a number costs a
// performance line but keeps the number; text with no number at all costs an error line and gives
// the default.
TEST(Profile, TypedReads) {
    CServicesLogRecorder log;
    CTestProfile profile(
        u"[S]\r\na=12abc\r\nb=0x10\r\nc=010\r\nd=,5\r\ne= -7 \r\nf=1.5\r\ng=abc\r\nh=-1\r\ni=2.5e1x");
    struct Case {
        const wchar* key;
        unsigned index;
        int32_t value;
        // How many lines the one read must add at LOG_ERROR and at LOG_PERF.
        unsigned errors, perfs;
    };
    // The prefix picks the base: 0x10 reads as 16 and 010 as octal 8. Key d shows the difference
    // between an empty slot and none: slot 0 exists but is empty, so it logs an error, while slot
    // 2 lies past the end and gives the default silently, as does a missing key.
    const Case ints[] = {
        {u"a", 0, 12, 0, 1},  {u"b", 0, 16, 0, 0},  {u"c", 0, 8, 0, 0},
        {u"d", 0, -99, 1, 0}, {u"d", 1, 5, 0, 0},   {u"d", 2, -99, 0, 0},
        {u"e", 0, -7, 0, 0},  {u"g", 0, -99, 1, 0}, {u"none", 0, -99, 0, 0},
    };
    for (const Case& c : ints) {
        SCOPED_TRACE(std::string(c.key, c.key + 1) + std::to_string(c.index));
        // The recorder keeps collecting, so without this the counts would include lines from
        // earlier cases.
        log.Clear();
        EXPECT_EQ(ProfileGetInt(profile, u"S", c.key, -99, c.index), c.value);
        EXPECT_EQ(log.At(LOG_ERROR).size(), c.errors);
        EXPECT_EQ(log.At(LOG_PERF).size(), c.perfs);
    }
    log.Clear();
    EXPECT_EQ(ProfileGetInt(profile, u"S", u"a", 0, 0), 12);
    EXPECT_EQ(log.At(LOG_PERF),
              Texts{u"The profile string [S]:a:'12abc' contains trailing non-whitespace characters."});
    log.Clear();
    EXPECT_EQ(ProfileGetInt(profile, u"S", u"d", 3, 0), 3);
    EXPECT_EQ(log.At(LOG_ERROR), Texts{u"The profile string [S]:d:'' is not a valid integer."});
    log.Clear();
    // A minus sign is accepted in an unsigned read, and -1 wraps to the largest 32-bit value. No
    // error is logged for it, as the check below expects the line for g alone.
    EXPECT_EQ(ProfileGetUnsigned(profile, u"S", u"h", 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(ProfileGetUnsigned(profile, u"S", u"g", 4, 0), 4u);
    EXPECT_EQ(log.At(LOG_ERROR), Texts{u"The profile string [S]:g:'abc' is not a valid unsigned integer."});
    log.Clear();
    EXPECT_EQ(ProfileGetFloat(profile, u"S", u"f", 0, 0), 1.5f);
    EXPECT_EQ(ProfileGetFloat(profile, u"S", u"i", 0, 0), 25.0f);
    EXPECT_EQ(ProfileGetFloat(profile, u"S", u"g", 0.25f, 0), 0.25f);
    EXPECT_EQ(log.At(LOG_ERROR), Texts{u"The profile string [S]:g:'abc' is not a valid float."});
    // The one line comes from 2.5e1x, which reads as 25 with an x left over; 1.5 is read whole and
    // abc is an error instead.
    EXPECT_EQ(log.At(LOG_PERF).size(), 1u);
}

TEST(Profile, SetCreatesWhatIsMissing) {
    CTestProfile profile;
    // Setting slot 3 of a key that does not exist yet creates the section, the key and four slots,
    // with 0 to 2 left empty.
    ProfileSetString(profile, u"New", u"Key", u"v", 3);
    EXPECT_EQ(profile.Count(u"new", u"key"), 4u);
    EXPECT_EQ(profile.Get(u"New", u"Key", 0), u"<default>");
    EXPECT_EQ(profile.Get(u"New", u"Key", 3), u"v");
    ProfileSetString(profile, u"new", u"KEY", u"w", 3);
    EXPECT_EQ(profile.Get(u"New", u"Key", 3), u"w");
    // The number is above 2147483647, so formatting it as a signed value would show up as a
    // negative text.
    ProfileSetUnsigned(profile, u"New", u"Number", 4000000000u, 0);
    EXPECT_EQ(profile.Get(u"New", u"Number"), u"4000000000");
    EXPECT_EQ(profile.Keys(u"NEW"), (Texts{u"Key", u"Number"}));
    // Asking about an absent section gives a count of zero and an enumerator that ends at once,
    // not an assertion.
    EXPECT_EQ(profile.Count(u"Absent", u"Key"), 0u);
    EXPECT_EQ(profile.Keys(u"Absent"), Texts{});
}

// Both enumerators are made before the profile handle is closed and used after it, so they must
// hold the profile themselves. Section A is set twice with B between, yet is listed once and in
// first place, with k1 and k3 in the order they were set.
TEST(Profile, EnumeratorKeepsTheProfileAlive) {
    HProfile profile = ProfileCreate();
    ProfileSetString(profile, u"A", u"k1", u"1", 0);
    ProfileSetString(profile, u"B", u"k2", u"2", 0);
    ProfileSetString(profile, u"A", u"k3", u"3", 0);
    HProfSectionEnum sections = ProfSectionEnumCreate(profile);
    HProfKeyEnum keys = ProfKeyEnumCreate(profile, u"a");
    HandleClose(profile);
    EXPECT_EQ(std::u16string(ProfSectionEnumNext(sections)), u"A");
    EXPECT_EQ(std::u16string(ProfSectionEnumNext(sections)), u"B");
    EXPECT_EQ(ProfSectionEnumNext(sections), nullptr);
    EXPECT_EQ(std::u16string(ProfKeyEnumNext(keys)), u"k1");
    EXPECT_EQ(std::u16string(ProfKeyEnumNext(keys)), u"k3");
    EXPECT_EQ(ProfKeyEnumNext(keys), nullptr);
    HandleClose(sections);
    HandleClose(keys);
}

// ---- Files ------------------------------------------------------------------------------------------------

// Opens a file that was just saved: the file layer closes a written file in the background, and the open
// must not be refused in that moment.
HFile OpenSaved(const std::u16string& path) {
    unsigned error = 0;
    HFile file = FileOpen(path.c_str(), FILE_OPEN_READ, &error);
    // An ASSERT macro returns without a value and cannot be used in a function that returns one.
    // The test therefore runs on after a failure, and the callers check the handle for null before
    // using it.
    EXPECT_EQ(error, FILE_SUCCESS);
    return file;
}

// The file's content as the program sees it: writes finish in the background, and the file layer shows a
// file's newest content at once.
std::string ReadThroughFileLayer(const std::u16string& path) {
    HFile file = OpenSaved(path);
    // A text no test expects, so the caller's comparison fails visibly and no null handle is
    // locked.
    if (!file) return "<cannot open>";
    unsigned bytes = 0;
    const void* data = FileLock(file, &bytes);
    // Built from pointer and length, since UTF-16 bytes contain zeros that would end a C string
    // early. The copy has to be made before the unlock.
    std::string content((const char*)data, bytes);
    FileUnlock(file, data);
    HandleClose(file);
    return content;
}

// A new profile loaded from a file that was just saved; the open file is shared by the load.
HProfile LoadSaved(const std::u16string& path) {
    // Kept open until the load has returned, so the load does not have to open the file alone. The
    // returned profile belongs to the caller, who closes it.
    HFile held = OpenSaved(path);
    HProfile profile = ProfileCreate();
    EXPECT_EQ(ProfileLoad(profile, path.c_str()), 1);
    if (held) HandleClose(held);
    return profile;
}

// The second file writes its section and key in the other letter case and still meets the first
// file's entries: a=1,2,3 followed by A=9 gives 9,2,3. Key b, which the second file does not name,
// keeps its value.
TEST(ProfileFile, LoadsMergeInOrder) {
    CServicesTestFolder folder;
    folder.Write("first.ini", ServicesUtf16(u"[S]\r\na=1,2,3\r\nb=x"));
    folder.Write("second.ini",
                 "[s]\r\nA=9\r\nc=caf\xC3\xA9"); // UTF-8 without a mark: converted by the file layer
    HProfile profile = ProfileCreate();
    EXPECT_EQ(ProfileLoad(profile, folder.Wide("first.ini").c_str()), 1);
    EXPECT_EQ(ProfileLoad(profile, folder.Wide("second.ini").c_str()), 1);
    EXPECT_EQ(ProfileGetValueCount(profile, u"S", u"a"), 3u);
    EXPECT_EQ(std::u16string(ProfileGetString(profile, u"S", u"a", u"", 0)), u"9");
    EXPECT_EQ(std::u16string(ProfileGetString(profile, u"S", u"a", u"", 2)), u"3");
    EXPECT_EQ(std::u16string(ProfileGetString(profile, u"S", u"b", u"", 0)), u"x");
    EXPECT_EQ(std::u16string(ProfileGetString(profile, u"S", u"c", u"", 0)), u"caf\u00E9");
    HandleClose(profile);
}

TEST(ProfileFile, MissingFileLeavesTheProfile) {
    CServicesTestFolder folder;
    CServicesLogRecorder log;
    CTestProfile profile(u"k=1");
    EXPECT_EQ(ProfileLoad(profile, folder.Wide("absent.ini").c_str()), 0);
    EXPECT_EQ(profile.Get(u"", u"k"), u"1");
    // Must be fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(log.At(LOG_ERROR).empty());
    // rfind with position 0 can match only at the start, so a result of 0 means that the line
    // begins with this text. Just the last error is looked at, which leaves room for earlier ones.
    EXPECT_EQ(log.At(LOG_ERROR).back().rfind(u"ProfileLoad: cannot open", 0), 0u);
    EXPECT_EQ(ProfileSave(profile, folder.Wide("no/such/folder/x.ini").c_str()), 0);
}

// The Error line names a disk file in the system's form, whatever form the program held it in.
TEST(ProfileFile, AFileThatCannotBeOpenedIsNamedInTheSystemsForm) {
    CServicesTestFolder folder;
    // The path goes in with backslashes, and the expected message is built from the folder's own
    // form, so the test passes only if the name is converted before it is logged.
    std::u16string windowsForm = folder.Wide("absent.ini");
    for (char16_t& ch : windowsForm)
        if (ch == u'/') ch = u'\\';
    CServicesLogRecorder log;
    CTestProfile profile;
    EXPECT_EQ(ProfileLoad(profile, windowsForm.c_str()), 0);
    ASSERT_FALSE(log.At(LOG_ERROR).empty());
    const std::u16string line = log.At(LOG_ERROR).back();
    EXPECT_EQ(line.rfind(u"ProfileLoad: cannot open '" + folder.Wide("absent.ini") + u"'", 0), 0u)
        << std::string(line.begin(), line.end());
}

TEST(ProfileFile, BigEndianTextIsSwapped) {
    CServicesTestFolder folder;
    std::string bytes = "\xFE\xFF";
    // Writes the high byte first: k becomes 00 6B and U+00E9 becomes 00 E9. Read without swapping,
    // they would be U+6B00 and U+E900, and neither the key nor the value would match.
    for (char16_t unit : std::u16string(u"k=\u00E9")) bytes += {(char)(unit >> 8), (char)(unit & 0xFF)};
    folder.Write("be.ini", bytes);
    HProfile profile = ProfileCreate();
    ASSERT_EQ(ProfileLoad(profile, folder.Wide("be.ini").c_str()), 1);
    EXPECT_EQ(std::u16string(ProfileGetString(profile, u"", u"k", u"", 0)), u"\u00E9");
    HandleClose(profile);
}

TEST(ProfileFile, SaveWritesTheFormat) {
    CServicesTestFolder folder;
    CTestProfile profile;
    ProfileSetString(profile, u"S", u"k", u"1", 0);
    // Skipping slot 1 leaves it empty, and the file must show it as two commas in a row, or the 2
    // would come back in slot 1.
    ProfileSetString(profile, u"S", u"k", u"2", 2);
    ASSERT_EQ(ProfileSave(profile, folder.Wide("out.ini").c_str()), 1);
    EXPECT_EQ(ReadThroughFileLayer(folder.Wide("out.ini")), ServicesUtf16(u"[S]\r\nk=1,,2\r\n\r\n"));
}

// Each value is stored twice: as one slot among many, where commas must not split it, and alone
// under its own key, where the line end must not trim it. The empty text sits between other
// values, so losing its slot would shift the ones after it.
TEST(ProfileFile, RoundTripKeepsValuesExactly) {
    const std::u16string values[] = {
        u"plain",
        u"a,b",
        u"semi;colon",
        u"x ;not a comment",
        u"line\nfeed",
        u"  lead",
        u"trail\t",
        u" both ",
        u"a=b",
        u"[not a section]",
        u"\u00E9\U0001F600",
        u"",
        u";start",
        std::u16string(5000, u'w') + u",", // longer than any formatting buffer
    };
    CServicesTestFolder folder;
    CServicesLogRecorder log;
    CTestProfile profile;
    for (unsigned i = 0; i < arrsize(values); ++i) {
        ProfileSetString(profile, u"Values", u"list", values[i].c_str(), i);
        // The keys run from ka to kn, one letter for each of the 14 values.
        ProfileSetString(profile, u"Single", (u"k" + std::u16string(1, (char16_t)(u'a' + i))).c_str(),
                         values[i].c_str(), 0);
    }
    ASSERT_EQ(ProfileSave(profile, folder.Wide("round.ini").c_str()), 1);
    HProfile loaded = LoadSaved(folder.Wide("round.ini"));
    for (unsigned i = 0; i < arrsize(values); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::u16string(ProfileGetString(loaded, u"Values", u"list", u"", i)), values[i]);
        const std::u16string key = u"k" + std::u16string(1, (char16_t)(u'a' + i));
        EXPECT_EQ(std::u16string(ProfileGetString(loaded, u"Single", key.c_str(), u"", 0)), values[i]);
    }
    EXPECT_TRUE(log.At(LOG_ERROR).empty());
    HandleClose(loaded);
}

TEST(ProfileFile, DoubleQuoteCannotBeSaved) {
    CServicesTestFolder folder;
    CServicesLogRecorder log;
    CTestProfile profile;
    // The syntax drops quotes on reading and has no way to write one as data. The comma is there
    // as well, so the saved value still needs quoting to stay in one slot.
    ProfileSetString(profile, u"S", u"q", u"say \"hi\", then go", 0);
    // This key shows whether a stray quote got into the file: an unmatched one would take the
    // following lines into the value of q.
    ProfileSetString(profile, u"S", u"next", u"kept", 0);
    // Losing the quotes does not fail the save. It returns 1, and one error line covers the value
    // although it holds two quotes.
    ASSERT_EQ(ProfileSave(profile, folder.Wide("q.ini").c_str()), 1);
    EXPECT_EQ(log.At(LOG_ERROR).size(), 1u);
    HProfile loaded = LoadSaved(folder.Wide("q.ini"));
    // The quote is left out, and nothing after it is disturbed.
    EXPECT_EQ(std::u16string(ProfileGetString(loaded, u"S", u"q", u"", 0)), u"say hi, then go");
    EXPECT_EQ(std::u16string(ProfileGetString(loaded, u"S", u"next", u"", 0)), u"kept");
    HandleClose(loaded);
}

// The threadsafe style runs each death test in a freshly started process, which repeats this test
// up to the statement. The last argument is matched against that process's error output, so each
// line checks which argument the assertion names.
TEST(ProfileDeathTest, NullArgumentsAssert) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CTestProfile profile;
    EXPECT_EXIT(ProfileGetString(profile, nullptr, u"k", u"", 0), testing::ExitedWithCode(1), "sectionStr");
    EXPECT_EXIT(ProfileGetInt(profile, u"s", nullptr, 0, 0), testing::ExitedWithCode(1), "keyStr");
    EXPECT_EXIT(ProfileSetString(profile, u"s", u"k", nullptr, 0), testing::ExitedWithCode(1), "valuestr");
    EXPECT_EXIT(ProfileLoad(profile, nullptr), testing::ExitedWithCode(1), "path");
    EXPECT_EXIT(ProfileGetValueCount(nullptr, u"s", u"k"), testing::ExitedWithCode(1), "profile");
}

} // namespace
