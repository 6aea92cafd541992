// TextFixupTest.cpp: the grammar fix-ups over substituted texts in English, German, Italian and Korean (and
// the French plural of "-al"), the table's hashes, and what unknown fix-ups do.
#include "Engine/Text/Tests/TextTestPack.h"

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Rtl/Hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Fix wraps a text as one literal run and sends it through TextFixup::Process. The context is
// shared state that Process works in, so it is reset around each test.
class TextFixupTest : public testing::Test {
protected:
    void SetUp() override { TextContextReset(); }
    void TearDown() override { TextContextReset(); }

    // The display text of one literal run.
    static std::u16string Fix(unsigned language, const std::u16string& text, unsigned feminine = 0) {
        // Process expects a coded string, not bare text: the run marker, the characters and the
        // run's end word, with the terminator supplied by c_str().
        std::u16string source;
        source += CONCAT_LITERAL;
        source += text;
        source += TERM_INTERMEDIATE;
        TArray<wchar> dest;
        TextFixup::Process(TextContextGet(), &dest, source.c_str(), language, feminine);
        EXPECT_GT(dest.Count(), 0u);
        // The terminator is counted in dest, so the last element must be 0 before dest is read as
        // a string.
        EXPECT_EQ(dest[dest.Count() - 1], 0);
        // The spans kept in the context have to be gone after a call, or they would carry over
        // into the next text.
        EXPECT_EQ(TextContextGet()->m_spanArray.Count(), 0u);
        // The string is copied out because dest is freed on return.
        return std::u16string(dest.Ptr());
    }
};

} // namespace

TEST_F(TextFixupTest, EdgeCasesAcrossLanguages) {
    struct Case {
        unsigned language;
        std::u16string text;
        std::u16string expected;
        // Passed on to Process: 1 picks the quoted feminine form, so "actor" becomes "actress",
        // and 0 drops the fix-up and keeps the word.
        unsigned feminine;
    };
    // Articles depend on what follows them: [der] needs the [f] after it to become "die", and [an]
    // with no word after it stays "a(n)". Endings depend on an earlier number: [plur] after 2 lets
    // [s] through, [sing] after 1 removes it. Korean particles look backward: 책 ends in a
    // consonant and takes 을, 사과 ends in a vowel and takes 를, and digits go by their spoken form,
    // so 3 (삼) takes 을 and 2 (이) takes 를. [al] replaces the ending already written, turning
    // "cheval" into "chevaux".
    const Case cases[] = {
        // English articles and plurals.
        {LANGUAGE_ENGLISH, u"[an] apple", u"an apple", 0},
        {LANGUAGE_ENGLISH, u"[an] Egg", u"an Egg", 0},
        {LANGUAGE_ENGLISH, u"[an] 8-ball", u"an 8-ball", 0},
        {LANGUAGE_ENGLISH, u"[an] box", u"a box", 0},
        {LANGUAGE_ENGLISH, u"take [an]", u"take a(n)", 0},
        {LANGUAGE_ENGLISH, u"[an] [proper]Bob", u"Bob", 0},
        {LANGUAGE_ENGLISH, u"[the] [u]Bob", u"Bob", 0},
        {LANGUAGE_ENGLISH, u"[the] cat", u"the cat", 0},
        {LANGUAGE_ENGLISH, u"2[plur] apple[s]", u"2 apples", 0},
        {LANGUAGE_ENGLISH, u"1[sing] apple[s]", u"1 apple", 0},
        {LANGUAGE_ENGLISH, u"12[sep]345[plur]", u"12,345", 0},
        {LANGUAGE_ENGLISH, u"[lbracket]x[rbracket][null]", u"[x]", 0},
        {LANGUAGE_ENGLISH, u"a\\[b\\\\", u"a[b\\", 0},
        // German separators, articles and endings.
        {LANGUAGE_GERMAN, u"12[sep]345[plur] Punkt[e]", u"12.345 Punkte", 0},
        {LANGUAGE_GERMAN, u"[nosep]12[sep]345[plur]", u"12345", 0},
        {LANGUAGE_GERMAN, u"[der] [f]Katze", u"die Katze", 0},
        {LANGUAGE_GERMAN, u"[einem] [m]Hund", u"einem Hund", 0},
        {LANGUAGE_GERMAN, u"[ein] [p]Hunde", u"Hunde", 0},
        {LANGUAGE_GERMAN, u"[ein] [proper][m]Hans", u"der Hans", 0},
        {LANGUAGE_GERMAN, u"[des] [n]Hauses", u"des Hauses", 0},
        {LANGUAGE_GERMAN, u"[an] apple", u"an apple", 0}, // English record when German has none
        {LANGUAGE_GERMAN, u"1[sing] Punkt[e]", u"1 Punkt", 0},
        // Italian articles and endings.
        {LANGUAGE_ITALIAN, u"[il] [m]studente", u"lo studente", 0},
        {LANGUAGE_ITALIAN, u"[il] [m]amico", u"l'amico", 0},
        {LANGUAGE_ITALIAN, u"[il] [pm]amici", u"gli amici", 0},
        {LANGUAGE_ITALIAN, u"[un] [f]amica", u"un'amica", 0},
        {LANGUAGE_ITALIAN, u"[un] [m]zaino", u"uno zaino", 0},
        {LANGUAGE_ITALIAN, u"[il] [f]casa", u"la casa", 0},
        {LANGUAGE_ITALIAN, u"[il] [m]ieri", u"lo ieri", 0},
        {LANGUAGE_ITALIAN, u"2[plur] mela[e]", u"2 mele", 0},
        {LANGUAGE_ITALIAN, u"1[sing] mela[e]", u"1 mela", 0},
        {LANGUAGE_ITALIAN, u"2[plur] giorno[i]", u"2 giorni", 0},
        {LANGUAGE_ITALIAN, u"12[sep]345[plur]", u"12.345", 0},
        // Korean particles by the last syllable or digit before them.
        {LANGUAGE_KOREAN, u"책[을를]", u"책을", 0},
        {LANGUAGE_KOREAN, u"사과[을를]", u"사과를", 0},
        {LANGUAGE_KOREAN, u"3[을를]", u"3을", 0},
        {LANGUAGE_KOREAN, u"2[을를]", u"2를", 0},
        {LANGUAGE_KOREAN, u"[을를] x", u"을(를) x", 0},
        {LANGUAGE_KOREAN, u"책[이가] 책[은는] 책[과와] 책[으로로]", u"책이 책은 책과 책으로", 0},
        {LANGUAGE_KOREAN, u"나[이가] 나[은는] 나[과와] 나[으로로]", u"나가 나는 나와 나로", 0},
        {LANGUAGE_KOREAN, u"12[sep]345[plur]", u"12,345", 0},
        // Feminine forms, quoted plural forms.
        {LANGUAGE_ENGLISH, u"the actor[f:\"actress\"]", u"the actress", 1},
        {LANGUAGE_ENGLISH, u"the actor[f:\"actress\"]", u"the actor", 0},
        {LANGUAGE_ENGLISH, u"2[plur] mouse[\"mice\"]", u"2 mice", 0},
        {LANGUAGE_ENGLISH, u"1[sing] mouse[pl:\"mice\"]", u"1 mouse", 0},
        // The French plural of "-al" is "-aux".
        {LANGUAGE_FRENCH, u"2[plur] cheval[al]", u"2 chevaux", 0},
    };
    // The failure message narrows each UTF-16 unit to a char, so Korean texts are unreadable
    // there; the language number helps to find the case.
    for (const Case& c : cases)
        EXPECT_EQ(Fix(c.language, c.text, c.feminine), c.expected)
            << c.language << " " << std::string(c.text.begin(), c.text.end());
}

TEST_F(TextFixupTest, UnknownFixupsAreLoggedAndShownAsWritten) {
    // The recorder has to exist before the first Fix call for the errors to be counted.
    CLogRecorder log;
    // The quoted form replaces the word directly before it. Here a space comes before the bracket,
    // so there is nothing to replace and the fix-up stays in the text.
    EXPECT_EQ(Fix(LANGUAGE_ENGLISH, u"a [\"x\"] b"), u"a [\"x\"] b"); // quoted form only after a word
    EXPECT_EQ(Fix(LANGUAGE_ENGLISH, u"[bogus]"), u"[bogus]");
    EXPECT_EQ(Fix(LANGUAGE_ENGLISH, u"x[]"), u"x[]");
    // Three bad fix-ups give exactly three hits for each message part, so an error is neither lost
    // nor repeated. The counts are taken before the cut-off text below, which they therefore do
    // not cover.
    EXPECT_EQ(log.Count(LOG_ERROR, "Invalid text fixup"), 3u);
    EXPECT_EQ(log.Count(LOG_ERROR, "in text string"), 3u);
    // A fix-up cut by the end of the text: its last character (the run's end) is not part of its name.
    EXPECT_EQ(Fix(LANGUAGE_ENGLISH, u"cut [the"), u"cut the");
}

TEST_F(TextFixupTest, CharactersBelowTenNeverReachTheText) {
    // The 5 is dropped on its own. The 4 follows a backslash, and escaping does not save it: both
    // the backslash and the 4 disappear.
    EXPECT_EQ(Fix(LANGUAGE_ENGLISH, std::u16string(u"a\u0005b\\\u0004c")), u"abc");
}

TEST_F(TextFixupTest, TableIsSortedAndNamedHashesMatch) {
    unsigned count = 0;
    const TextFixupRecord* table = TextFixup::Table(&count);
    // Stops the test on a wrong count, because the loops below rely on it as the table's length.
    // Adding or removing a record means changing this number.
    ASSERT_EQ(count, 59u);
    // Order is by hash value, not by name, so a new record belongs where its hash falls. Equal
    // neighbours are allowed.
    for (unsigned i = 1; i < count; ++i) EXPECT_LE(table[i - 1].hash, table[i].hash) << i;
    // The names that introduce a quoted form include the opening quote, as in f:", which gives
    // them a different hash from plain f and leaves the quoted word out of it.
    const struct {
        const wchar* name;
        uint32_t hash;
    } named[] = {
        {u"m", 0x0B81B762},     {u"proper", 0x0C5AEFEC}, {u"u", 0x0EE05402},        {u"e", 0x0EE05432},
        {u"과와", 0x0F42F2A2},  {u"einem", 0x16B35BF5},  {u"pn", 0x1BFFDE88},       {u"pf", 0x25A194EB},
        {u"den", 0x2BF9BD5E},   {u"an", 0x2D1887E4},     {u"nosep", 0x2F8DE7BE},    {u"s", 0x33A5EAC2},
        {u"_", 0x37CA9163},     {u"f", 0x41CD9892},      {u"rbracket", 0x45FB21B0}, {u"은는", 0x46E6B73D},
        {u"en", 0x47988030},    {u"un", 0x47988080},     {u"plur", 0x48D633B8},     {u"a", 0x5B0236BF},
        {u"eines", 0x5EAF9055}, {u"el", 0x66DDF346},     {u"lbracket", 0x69D5F712}, {u"hi", 0x6E0D3F25},
        {u"i", 0x6F0D9D1D},     {u"으로로", 0x733972C1}, {u"er", 0x7754090C},       {u"sep", 0x782D2CF2},
        {u"der", 0x7A253792},   {u"f:\"", 0x81FF8DB2},   {u"des", 0x820B988D},      {u"einen", 0x86A175A2},
        {u"null", 0x9439A742},  {u"n", 0x9BB7CEB3},      {u"sing", 0x9F439ECD},     {u"le", 0x9FAFBBCC},
        {u"p", 0x9FFDDB59},     {u"es", 0xAF66AC63},     {u"ein", 0xB3910700},      {u"the", 0xC067241E},
        {u"al", 0xCFDDB272},    {u"pm", 0xD2D31168},     {u"dem", 0xDBEFE72D},      {u"이가", 0xE55CD33A},
        {u"il", 0xE7DD7DAA},    {u"\"", 0xE87B47C7},     {u"b", 0xE87B47E7},        {u"을를", 0xF29C088E},
        {u"pl:\"", 0xF327AD12}, {u"x", 0xF86832CC},
    };
    // The check runs one way: each listed name must have a record, but a record without a listed
    // name goes unnoticed. The table has 59 records and the list is shorter.
    for (const auto& n : named) {
        EXPECT_EQ(StrHashI(n.name), n.hash) << std::string(n.name, n.name + StrLen(n.name));
        // A linear search finds the record even if the table is out of order, so a sorting mistake
        // shows up only in the order check above.
        EXPECT_TRUE(
            std::any_of(table, table + count, [&](const TextFixupRecord& r) { return r.hash == n.hash; }));
    }
}
