// PackTextTest.cpp: the text tables read as translators write them, refuse what the client could not show,
// make every language's string files, and the English table's texts come out right through the text system.
#include "Tools/Pack/PackText.h"

#include "Engine/Text/Tests/TextTestPack.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace {

// The text that shows its one string parameter as it stands: how the windows wrap a name as a coded text.
constexpr uint32_t PACK_TEXT_LITERAL_ID = 8;

bool PackTextReadString(const std::string& lines, PackTextTable* table, std::string* reason) {
    std::istringstream in(lines);
    return PackTextTableRead(in, table, reason);
}

TEST(PackTextTable, ReadsTheLinesAndRefusesWhatTheClientCouldNotShow) {
    struct Case {
        const char* name;
        std::string lines;
        const char* reason; // null: read
    };
    const Case cases[] = {
        {"comments, empty lines and CRLF", "# a comment\n\n451\tPlay\tcharacter select\r\n", nullptr},
        {"no note", "451\tPlay\n", nullptr},
        {"no id", "\tPlay\n", "line 1: no text id"},
        {"a word for an id", "Play\tPlay\n", "line 1: no text id"},
        {"no text", "451\n", "line 1: text 451 has no text"},
        {"an empty text", "451\t\tnote\n", "line 1: text 451 has no text"},
        {"an id twice", "451\tPlay\n\n451\tGo\n", "line 3: text id 451 is given twice"},
        {"an id beyond the files", "101376\tPlay\n", "beyond the string files"},
        {"not UTF-8", "451\tPl\xff" "y\n", "line 1: not UTF-8"},
        {"a control character", "451\tPl\x01y\n", "a control character"},
        {"a mistyped placeholder", "458\tLevel %num%\n", "no placeholder"},
        {"a placeholder past six", "458\tLevel %num7%\n", "no placeholder"},
        {"a lone percent sign", "458\t50% off\n", "no placeholder"},
    };
    for (const Case& c : cases) {
        PackTextTable table = {{1, {u"kept", ""}}};
        std::string reason;
        const bool read = PackTextReadString(c.lines, &table, &reason);
        EXPECT_EQ(read, c.reason == nullptr) << c.name << ": " << reason;
        if (c.reason) {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
            EXPECT_EQ(table.size(), 1u) << c.name << ": a refused table leaves the old one";
        } else {
            ASSERT_EQ(table.count(451), 1u) << c.name;
            EXPECT_EQ(table.at(451).text, u"Play") << c.name;
        }
    }
    PackTextTable table;
    std::string reason;
    ASSERT_TRUE(PackTextReadString("686\t%num1% file[s] left\\nback\\\\slash 100%%\tloading screen\n", &table, &reason))
        << reason;
    EXPECT_EQ(table.at(686).text, u"%num1% file[s] left\nback\\slash 100%%");
    EXPECT_EQ(table.at(686).note, "loading screen");
}

TEST(PackTextTable, TheLanguageComesFromTheFileName) {
    const std::pair<const char*, int> cases[] = {
        {"00-English.tsv", 0}, {"03-German.tsv", 3}, {"17-Other.tsv", 17}, {"11-None.tsv", -1},
        {"English.tsv", -1},   {"3-German.tsv", -1}, {"00-English.txt", -1}, {"99-X.tsv", -1},
    };
    for (const auto& [name, language] : cases) {
        unsigned got = 99;
        EXPECT_EQ(PackTextTableLanguage(name, &got), language >= 0) << name;
        if (language >= 0) {
            EXPECT_EQ(got, (unsigned)language) << name;
        }
    }
}

// Decodes coded strings with the English string files of a table registered.
class PackTextDecodeTest : public testing::Test {
protected:
    void Register(const std::vector<PackTextFile>& files) {
        for (const PackTextFile& file : files)
            if (file.language == LANGUAGE_ENGLISH) m_pack.AddRawFile(LANGUAGE_ENGLISH, file.bytes);
        m_pack.Register();
    }
    std::u16string Shown(const wchar* coded) {
        struct Sink {
            std::vector<std::u16string> got;
            static void Collect(void* param, const wchar* text) { ((Sink*)param)->got.emplace_back(text); }
        } sink;
        TextDecode(coded, Sink::Collect, &sink);
        for (unsigned pump = 0; pump < 64 && sink.got.empty(); ++pump) m_pack.Pump(128);
        TextReleaseBuffers();
        return sink.got.size() == 1 ? sink.got[0] : u"<not decoded>";
    }
    // A name as the windows pass it in a text parameter: the literal inside its own coded text.
    static const wchar* Literal(const wchar* name) { return TextFormat(PACK_TEXT_LITERAL_ID, TEXT_PARAM_STR1, name); }
    static unsigned CollectErrors(unsigned severity, const wchar* text) {
        if (severity >= LOG_ERROR) s_errors.emplace_back(text);
        return 0;
    }
    static std::string ErrorsText() {
        std::string all;
        for (const std::u16string& line : s_errors) all += std::string(line.begin(), line.end()) + "\n";
        return all;
    }

    CTextTestPack m_pack{PACK_TEXT_STRINGS_PER_FILE, 0};
    static inline std::vector<std::u16string> s_errors;
};

TEST_F(PackTextDecodeTest, EachLanguageHasItsFilesWithEnglishWhereItsTableHasNoText) {
    const std::map<unsigned, PackTextTable> tables = {
        {0, {{451, {u"Play", ""}}, {2048, {u"Two", ""}}}},
        {3, {{451, {u"Spielen", ""}}}},
    };
    const std::vector<PackTextFile> files = PackTextStringFiles(tables);
    ASSERT_EQ(files.size(), 12u * PACK_TEXT_FILES); // languages 0..10 and 17
    std::map<std::pair<unsigned, unsigned>, const PackTextFile*> byLanguageFile;
    for (const PackTextFile& file : files) {
        ASSERT_TRUE(PackTextLanguageHasFiles(file.language));
        const unsigned index = file.fileId - PackTextFileId(file.language, 0);
        ASSERT_LT(index, PACK_TEXT_FILES);
        EXPECT_TRUE(byLanguageFile.emplace(std::make_pair(file.language, index), &file).second) << file.fileId;
    }
    EXPECT_EQ(files.front().language, 0u) << "English first";
    // French has no table: English bytes; German has its own first file and English beyond it.
    EXPECT_EQ(byLanguageFile.at({2, 0})->bytes, byLanguageFile.at({0, 0})->bytes);
    EXPECT_NE(byLanguageFile.at({3, 0})->bytes, byLanguageFile.at({0, 0})->bytes);
    EXPECT_EQ(byLanguageFile.at({3, 2})->bytes, byLanguageFile.at({0, 2})->bytes);
    EXPECT_EQ(byLanguageFile.at({17, 98})->fileId, PackTextFileId(17, 98));
    Register(files);
    EXPECT_EQ(Shown(TextGet(451)), u"Play");
    EXPECT_EQ(Shown(TextGet(2048)), u"Two");
    EXPECT_EQ(Shown(TextGet(452)), u"");
}

// The English table of the repository: every text decodes with sample arguments, without an Error line, and
// the texts with plural forms, numbers, names and links come out as a player reads them.
TEST_F(PackTextDecodeTest, TheEnglishTableExpandsWithSampleArguments) {
    std::map<unsigned, PackTextTable> tables;
    std::string reason;
    ASSERT_TRUE(PackTextTablesRead(PACK_TEXT_TABLES, &tables, &reason)) << reason;
    Register(PackTextStringFiles(tables));
    LogAddHandler(CollectErrors);
    s_errors.clear();
    for (const auto& [id, row] : tables.at(0)) {
        const std::u16string shown =
            Shown(TextFormat(id, TEXT_PARAM_NUM1, 3, TEXT_PARAM_NUM1 + 1, 4, TEXT_PARAM_NUM1 + 2, 5,
                             TEXT_PARAM_STR1, u"Ash", TEXT_PARAM_STR1 + 1, u"Birch", TEXT_PARAM_STR1 + 2, u"Cedar"));
        EXPECT_NE(shown, u"<not decoded>") << id;
        if (row.text.find(u"%str1%") != std::u16string::npos) {
            EXPECT_NE(shown.find(u"Ash"), std::u16string::npos) << id;
        }
        if (row.text.find(u"%%") == std::u16string::npos) {
            EXPECT_EQ(shown.find(u'%'), std::u16string::npos) << id;
        }
        // Why not in markup: a fix-up inside a tag ([nosep] in a picture's file id) is the markup's to read; an
        // escaped bracket (\[) is shown as it stands.
        if (row.text.find(u'<') == std::u16string::npos && row.text.find(u"\\[") == std::u16string::npos) {
            EXPECT_EQ(shown.find(u'['), std::u16string::npos) << id << ": a fix-up left over";
        }
    }
    EXPECT_TRUE(s_errors.empty()) << ErrorsText();
    s_errors.clear();
    struct Case {
        std::u16string coded; // a copy: the scratch buffers end with each decode
        const char16_t* shown;
    };
    const Case cases[] = {
        {TextFormat(686, TEXT_PARAM_NUM1, 1), u"1 file left"},
        {TextFormat(686, TEXT_PARAM_NUM1, 0), u"0 files left"},
        {TextFormat(686, TEXT_PARAM_NUM1, 12345), u"12,345 files left"},
        {TextFormat(41843, TEXT_PARAM_NUM1, 2, TEXT_PARAM_NUM1 + 1, 1), u"Characters: 1 of 2"},
        {TextFormat(469, TEXT_PARAM_STR1, u"Wanderer"), u"Delete Wanderer? This cannot be undone."},
        {TextFormat(1643, TEXT_PARAM_STR1, u"Wanderer", TEXT_PARAM_STR1 + 1, u"hello"),
         u"<a=1>Wanderer</a>: <quote>hello"},
        {TextGet(451), u"Play"},
        // A step title of character creation, as its title pane shows it.
        {TextGet(362), u"Choose a Chapter"},
        // The numbered keys' names, as a window's hotkey label and the key bindings show them.
        {TextFormat(1553, TEXT_PARAM_NUM1, 11), u"F11"},
        {TextFormat(1584, TEXT_PARAM_NUM1, 0), u"Numpad 0"},
        {TextFormat(1587, TEXT_PARAM_NUM1, 4), u"Mouse 4"},
        // A countdown's minutes and seconds, as the reconnect dialog and the hide-UI button write them.
        {TextFormat(1130, TEXT_PARAM_STR1, u"00", TEXT_PARAM_STR1 + 1, u"09"), u"00:09"},
        // A time unit is a text of its own after the number; its plural follows the number before it.
        {TextFormat(1635, TEXT_PARAM_NUM1, 1, TEXT_PARAM_SEGMENT1, TextGet(1638)), u"1 hour"},
        {TextFormat(1635, TEXT_PARAM_NUM1, 3, TEXT_PARAM_SEGMENT1, TextGet(1640)), u"3 weeks"},
        {TextFormat(59835, TEXT_PARAM_NUM1, 2, TEXT_PARAM_SEGMENT1, TextGet(1638), TEXT_PARAM_NUM1 + 1, 1,
                    TEXT_PARAM_SEGMENT1 + 1, TextGet(1637)),
         u"2 hours 1 minute"},
        {TextFormat(520, TEXT_PARAM_NUM1, 1), u"1 minute left"},
        // Numbers and names in the order the windows pass them.
        {TextFormat(711, TEXT_PARAM_NUM1, 1, TEXT_PARAM_NUM1 + 1, 4, TEXT_PARAM_NUM1 + 2, 5, TEXT_PARAM_SEGMENT1,
                    Literal(u"Ash")),
         u"Raise Ash from 4 to 5 for 1 attribute point."},
        {TextFormat(974, TEXT_PARAM_SEGMENT1, Literal(u"Birch"), TEXT_PARAM_NUM1, 12),
         u"You need 12 more Birch."},
        {TextFormat(57885, TEXT_PARAM_SEGMENT1, Literal(u"Heroes"), TEXT_PARAM_NUM1, 3, TEXT_PARAM_NUM1 + 1, 1500),
         u"Heroes (3 of 1,500)"},
        {TextFormat(63269, TEXT_PARAM_SEGMENT1, Literal(u"Skill template"), TEXT_PARAM_STR1 + 1, u"Ash",
                    TEXT_PARAM_STR1 + 2, u"Birch"),
         u"Skill template Ash was renamed to Birch."},
        {TextFormat(50524, TEXT_PARAM_SEGMENT1, Literal(u"Wanderer"), TEXT_PARAM_SEGMENT1 + 1,
                    Literal(u"Skill template"), TEXT_PARAM_STR1 + 2, u"Ash"),
         u"Ash (Skill template) was loaded for Wanderer."},
        // Three kinds of credit: the lowest two joined first, the highest put before them.
        {TextFormat(1068, TEXT_PARAM_SEGMENT1, Literal(u"Ash"), TEXT_PARAM_SEGMENT1 + 1,
                    TextFormat(1069, TEXT_PARAM_SEGMENT1, Literal(u"Birch"), TEXT_PARAM_SEGMENT1 + 1,
                               Literal(u"Cedar"))),
         u"Ash, Birch and Cedar"},
        // A name over a character: the name, then the guild's tag as the second string.
        {TextFormat(2067, TEXT_PARAM_SEGMENT1, Literal(u"Ash"), TEXT_PARAM_STR1 + 1, u"OAK"), u"Ash [OAK]"},
        {TextFormat(522, TEXT_PARAM_STR1, u"Ash", TEXT_PARAM_SEGMENT1 + 1, Literal(u"1/2/2027")),
         u"Invited by Ash on 1/2/2027"},
        {TextFormat(31485, TEXT_PARAM_STR1, u"Ash", TEXT_PARAM_SEGMENT1 + 1, TextGet(903)), u"Ash (Known)"},
        // An unlock kind's name inside the vendor's credit line; a date made of a day's and a month's name.
        {TextFormat(1065, TEXT_PARAM_NUM1, 2, TEXT_PARAM_SEGMENT1, TextGet(2074)), u"Skill unlock: 2 credits"},
        {TextFormat(1631, TEXT_PARAM_SEGMENT1, TextGet(1597), TEXT_PARAM_NUM1 + 1, 18, TEXT_PARAM_SEGMENT1 + 2,
                    TextGet(1617), TEXT_PARAM_NUM1 + 3, 2026),
         u"Friday, 18 December 2026"},
        // A party result with the mission's level range; a name menu entry; a guild refusal naming the player.
        {TextFormat(2601, TEXT_PARAM_NUM1, 1, TEXT_PARAM_NUM1 + 1, 20),
         u"Every member of the party must be level 1 to 20 to enter."},
        {TextFormat(439, TEXT_PARAM_STR1, u"Ash"), u"Whisper to Ash"},
        {TextFormat(632, TEXT_PARAM_STR1, u"Ash"), u"Your guild rank is too low to invite Ash."},
    };
    for (const Case& c : cases) EXPECT_EQ(Shown(c.coded.c_str()), c.shown);
    EXPECT_TRUE(s_errors.empty()) << ErrorsText();
    LogRemoveHandler(CollectErrors);
}

// Texts one screen shows side by side tell their choices apart: rows that read alike (the name step's mode
// boxes once all read as one drafted caption) leave the player guessing which box does what.
TEST(PackTextTable, TextsShownSideBySideDiffer) {
    std::map<unsigned, PackTextTable> tables;
    std::string reason;
    ASSERT_TRUE(PackTextTablesRead(PACK_TEXT_TABLES, &tables, &reason)) << reason;
    const PackTextTable& english = tables.at(0);
    const std::vector<unsigned> groups[] = {
        {79790, 79878, 79792}, // the creation's mode boxes: captions
        {79791, 79879, 79793}, // and their tooltips
    };
    for (const std::vector<unsigned>& group : groups) {
        std::set<std::u16string> seen;
        for (unsigned id : group) {
            ASSERT_EQ(english.count(id), 1u) << id;
            EXPECT_TRUE(seen.insert(english.at(id).text).second) << id << " reads as another of its group";
        }
    }
}

} // namespace
