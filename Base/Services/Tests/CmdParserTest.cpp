// CmdParserTest.cpp: option forms and values, joined switches, prefix matching, positional arguments, the
// error codes and texts, masking of secret values, the process's command line and response files.
#include "Base/Services/CmdParser.h"

#include "Base/Services/Tests/ServicesTestSupport.h"
#include "Platform/Process/PlatProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Parses command lines given as text and compares the values read, the parse result and the
// messages with what is expected. Parsed does the work: it creates a parser from an option table,
// parses at once with the two recording callbacks, and keeps the handle open so that values can be
// read by these ids. The callbacks get a Recorder through the user pointer and store what they are
// told. A bad value is reported but leaves the result at 1, while a refused argument, a missing
// required one or an unreadable file makes it 0. Tests of positions and matching order bring
// tables of their own.
enum : uint32_t { FPS = 1, WINDOWED, SOUND, CHARACTER, PASSWORD, PORT, SCALE, LOG, LODFULL, CASED, PIN };

// Names match as prefixes, which is what lets a value or another switch follow without a
// separator. "log" and "lodfull" are there for joined switches, "sound" for a switch that starts
// at 1, "X" for matching by case, and the two secret options for masking.
const CmdParserDef s_options[] = {
    {CMD_TYPE_INT, u"fps", FPS},
    {CMD_TYPE_SWITCH, u"windowed", WINDOWED},
    {CMD_TYPE_SWITCH | CMD_FLAG_INVERT, u"sound", SOUND},
    {CMD_TYPE_STRING, u"character", CHARACTER},
    {CMD_TYPE_STRING | CMD_FLAG_SECRET, u"password", PASSWORD},
    {CMD_TYPE_UNSIGNED, u"port", PORT},
    {CMD_TYPE_FLOAT, u"scale", SCALE},
    {CMD_TYPE_SWITCH, u"log", LOG},
    {CMD_TYPE_SWITCH, u"lodfull", LODFULL},
    {CMD_TYPE_SWITCH | CMD_FLAG_CASE_SENSITIVE, u"X", CASED},
    {CMD_TYPE_UNSIGNED | CMD_FLAG_SECRET, u"pin", PIN},
};

// One call of the error callback, with its strings copied so that they can be compared after the
// parse.
struct Reported {
    unsigned code;
    std::u16string message, text, text2;
};

struct Recorder {
    std::vector<Reported> errors;
    std::vector<std::u16string> positionals;
    bool accept = false;
};

// A null text is stored as "(null)", which keeps it apart from an empty one.
void RecordError(const wchar* message, unsigned code, const wchar* text, const wchar* text2, void* user) {
    ((Recorder*)user)->errors.push_back({code, message, text ? text : u"(null)", text2 ? text2 : u"(null)"});
}

// Gets the arguments that no table entry took. The return value decides their fate: nonzero
// accepts the argument and parsing goes on, 0 makes it "Too many arguments" and fails the parse.
int RecordPositional(const wchar* token, void* user) {
    Recorder* recorder = (Recorder*)user;
    recorder->positionals.push_back(token);
    return recorder->accept;
}

// Parses text with the option table; the parser stays open for reading values.
class Parsed {
public:
    Parsed(const wchar* text, bool accept = false, const CmdParserDef* defs = s_options,
           unsigned count = arrsize(s_options)) {
        m_parser = CmdParserCreate(defs, count);
        // Must be set before CmdParserParse, because RecordPositional reads it during that call.
        m_recorder.accept = accept;
        m_result = CmdParserParse(m_parser, RecordPositional, RecordError, text, &m_recorder);
    }
    ~Parsed() { HandleClose(m_parser); }
    // Integer and switch values both come back as uint32_t, so -7 for a signed option reads as
    // (uint32_t)-7.
    uint32_t Get(uint32_t id) const { return CmdParserGet(m_parser, id); }
    std::u16string String(uint32_t id) const { return CmdParserGetString(m_parser, id); }
    float Float(uint32_t id) const { return CmdParserGetFloat(m_parser, id); }
    int Result() const { return m_result; }
    std::vector<std::u16string> Messages() const {
        std::vector<std::u16string> messages;
        for (const Reported& e : m_recorder.errors) messages.push_back(e.message);
        return messages;
    }
    const Recorder& Record() const { return m_recorder; }

private:
    HCmdParser m_parser;
    Recorder m_recorder;
    int m_result;
};

TEST(CmdParser, NumberForms) {
    struct Case {
        const wchar* text;
        uint32_t fps, port;
    };
    // A value may follow '=', ':', blanks or nothing at all. Numbers take C prefixes, so 0x10 is
    // 16 and 010 is 8. The byte 0x1A ends a token as a blank does, and an empty value gives 0
    // without a message.
    const Case cases[] = {
        {u"-fps=60", 60, 0},
        {u"-fps:60", 60, 0},
        {u"/fps 60", 60, 0},
        {u"-fps60", 60, 0},
        {u"-FPS=60", 60, 0},
        {u"-fps=-7", (uint32_t)-7, 0},
        {u"-port=0x10", 0, 16},
        {u"-port=010 -fps 1", 1, 8},
        {u"-fps=", 0, 0},
        {u"\t-fps\r\n60\x1A", 60, 0},
        {u"", 0, 0},
    };
    for (const Case& c : cases) {
        // Narrows the text unit by unit for the failure message, which is enough for the ASCII
        // used in these cases.
        SCOPED_TRACE(std::string(c.text, c.text + std::u16string(c.text).size()));
        Parsed parsed(c.text);
        EXPECT_EQ(parsed.Result(), 1);
        EXPECT_EQ(parsed.Get(FPS), c.fps);
        EXPECT_EQ(parsed.Get(PORT), c.port);
        EXPECT_TRUE(parsed.Messages().empty());
    }
    Parsed scale(u"-scale=1.5");
    EXPECT_EQ(scale.Float(SCALE), 1.5f);
}

TEST(CmdParser, Switches) {
    struct Case {
        const wchar* text;
        uint32_t windowed, sound, log, lodfull;
    };
    // A trailing '+' or '-' sets the switch to 1 or 0, also for the inverted one: "-sound+" is 1
    // and "-sound-" is 0. Inversion changes only the starting value and the bare form. In
    // "-log+windowed-" the sign ends the first switch, and matching starts again at "windowed".
    const Case cases[] = {
        {u"", 0, 1, 0, 0},
        {u"-windowed", 1, 1, 0, 0},
        {u"-windowed-", 0, 1, 0, 0},
        {u"-windowed+", 1, 1, 0, 0},
        {u"-windowed -windowed-", 0, 1, 0, 0},
        {u"-windowed=-", 0, 1, 0, 0},
        {u"-sound", 0, 0, 0, 0}, // inverted: given alone it turns off
        {u"-sound+", 0, 1, 0, 0},
        {u"-logwindowed", 1, 1, 1, 0}, // joined switches
        {u"/lodfulllog", 0, 1, 1, 1},
        {u"-log+windowed-", 0, 1, 1, 0},
        {u"-log -lodfull -sound-", 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::u16string(c.text).size()));
        Parsed parsed(c.text);
        EXPECT_EQ(parsed.Result(), 1);
        EXPECT_EQ(parsed.Get(WINDOWED), c.windowed);
        EXPECT_EQ(parsed.Get(SOUND), c.sound);
        EXPECT_EQ(parsed.Get(LOG), c.log);
        EXPECT_EQ(parsed.Get(LODFULL), c.lodfull);
        EXPECT_TRUE(parsed.Messages().empty());
    }
}

TEST(CmdParser, StringsKeepQuotedBlanks) {
    Parsed quoted(u"-character \"Ann Lee\" -fps 3");
    EXPECT_EQ(quoted.String(CHARACTER), u"Ann Lee");
    EXPECT_EQ(quoted.Get(FPS), 3u);
    // With the quotes around the whole argument, both blanks stay in the value and the name is
    // still recognised.
    Parsed whole(u"\"-character=Ann  Lee\"");
    EXPECT_EQ(whole.String(CHARACTER), u"Ann  Lee");
    Parsed again(u"-character=a -character=b");
    EXPECT_EQ(again.String(CHARACTER), u"b");
    Parsed none(u"");
    EXPECT_EQ(none.String(CHARACTER), u"");
}

TEST(CmdParser, NameEqualToTheSegmentWinsElseTheLastMatch) {
    const CmdParserDef shortFirst[] = {{CMD_TYPE_INT, u"a", 1}, {CMD_TYPE_INT, u"ab", 2}};
    const CmdParserDef longFirst[] = {{CMD_TYPE_INT, u"ab", 2}, {CMD_TYPE_INT, u"a", 1}};
    // Both names are prefixes of "ab" and "a" comes last in the table, but "ab" equals the whole
    // segment and so wins.
    Parsed exact(u"-ab 5", false, longFirst, 2);
    EXPECT_EQ(exact.Get(2), 5u);
    // Neither name equals "ab5", so the last match, "ab", takes it and leaves "5" as the value.
    Parsed later(u"-ab5", false, shortFirst, 2);
    EXPECT_EQ(later.Get(2), 5u);
    EXPECT_EQ(later.Get(1), 0u);
    // With "a" listed last it takes the segment, and "b5" is no number.
    Parsed last(u"-ab5", false, longFirst, 2);
    EXPECT_EQ(last.Get(1), 0u);
    EXPECT_EQ(last.Messages(), std::vector<std::u16string>{u"Argument a invalid value: b5"});
    EXPECT_EQ(last.Result(), 1);
}

TEST(CmdParser, Errors) {
    struct Case {
        const wchar* text;
        bool accept;
        int result;
        std::vector<std::u16string> messages;
    };
    // An unknown option is reported as invalid and then offered to the positional callback, so a
    // refusal adds a second message. "-windowedz" fails as a whole, because "z" is left over after
    // the switch and matches nothing. What follows the separator of an unknown option is masked,
    // as it may be the value of a misspelt secret one.
    const Case cases[] = {
        {u"-fps=60x", false, 1, {u"Argument fps invalid value: 60x"}},
        {u"-windowed=yes", false, 1, {u"Argument windowed invalid value: yes"}},
        {u"-nosuch", false, 0, {u"Invalid argument: -nosuch", u"Too many arguments: -nosuch"}},
        {u"-nosuch", true, 1, {u"Invalid argument: -nosuch"}},
        {u"-x",
         false,
         0,
         {u"Invalid argument: -x", u"Too many arguments: -x"}}, // "X" matches only in capitals
        {u"-windowedz", false, 0, {u"Invalid argument: -windowedz", u"Too many arguments: -windowedz"}},
        {u"bare -fps 1", false, 0, {u"Too many arguments: bare"}},
        {u"-pin=12ab", false, 1, {u"Argument pin invalid value: ***"}},
        {u"-pasword=hunter2",
         false,
         0,
         {u"Invalid argument: -pasword=***", u"Too many arguments: -pasword=***"}},
        {u"/pass:hunter2", true, 1, {u"Invalid argument: /pass:***"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::u16string(c.text).size()));
        Parsed parsed(c.text, c.accept);
        EXPECT_EQ(parsed.Result(), c.result);
        EXPECT_EQ(parsed.Messages(), c.messages);
    }
    Parsed partial(u"-fps=60x");
    EXPECT_EQ(partial.Get(FPS), 60u); // the number read before the stray characters stays
    // For a bad value the callback gets the option's name as the first text and the value as typed
    // as the second.
    const Reported& value = partial.Record().errors[0];
    EXPECT_EQ(value.code, (unsigned)CMD_ERROR_INVALID_VALUE);
    EXPECT_EQ(value.text, u"fps");
    EXPECT_EQ(value.text2, u"60x");
    Parsed secret(u"-password=hunter2 -pin=7");
    // Masking applies to messages only; the values themselves are read back in full.
    EXPECT_EQ(secret.String(PASSWORD), u"hunter2");
    EXPECT_EQ(secret.Get(PIN), 7u);
}

TEST(CmdParser, Positionals) {
    const CmdParserDef defs[] = {
        {CMD_POSITIONAL_REQUIRED | CMD_TYPE_STRING, nullptr, 1},
        {CMD_POSITIONAL_OPTIONAL | CMD_TYPE_STRING, nullptr, 2},
        {CMD_POSITIONAL_REQUIRED | CMD_TYPE_INT, nullptr, 3},
        {CMD_TYPE_SWITCH, u"v", 4},
    };
    // Required positions fill first, in table order; then the optional ones.
    Parsed all(u"a 5 -v b", false, defs, 4);
    // "a" fills id 1, "5" passes over the optional id 2 to the required id 3, and "b" then fills
    // id 2. The switch in between uses up no position and does not take "b" as its value.
    EXPECT_EQ(all.Result(), 1);
    EXPECT_EQ(all.String(1), u"a");
    EXPECT_EQ(all.Get(3), 5u);
    EXPECT_EQ(all.String(2), u"b");
    EXPECT_EQ(all.Get(4), 1u);

    Parsed few(u"a", false, defs, 4);
    EXPECT_EQ(few.Result(), 0);
    // Id 3 is required and got nothing. This is found at the end of the parse, so no argument is
    // named.
    EXPECT_EQ(few.Messages(), std::vector<std::u16string>{u"Too few arguments"});

    Parsed extra(u"a 5 b c", true, defs, 4);
    EXPECT_EQ(extra.Result(), 1);
    // Once the three positions are full, "c" goes to the callback, and accepting it leaves the
    // result at 1.
    EXPECT_EQ(extra.Record().positionals, std::vector<std::u16string>{u"c"});

    Parsed refused(u"a 5 b c", false, defs, 4);
    EXPECT_EQ(refused.Result(), 0);
    EXPECT_EQ(refused.Messages(), std::vector<std::u16string>{u"Too many arguments: c"});
}

TEST(CmdParser, ProcessCommandLineSkipsTheProgram) {
    char args[65536];
    unsigned bytes = PlatProcessGetArgs(args, sizeof(args));
    ASSERT_GT(bytes, 0u);
    std::vector<std::u16string> expected;
    // The arguments lie one after another, each ended by a zero byte. With "prog\0-a\0" bytes is
    // 8: the loop starts at 5, past the program's name, takes "-a" and stops at 8.
    for (const char* arg = args + strlen(args) + 1; arg < args + bytes; arg += strlen(arg) + 1)
        expected.push_back(std::u16string(arg, arg + strlen(arg)));
    // The table needs an entry, and this name is one the test's arguments are not expected to use,
    // so all of them reach the positional callback, even those that start with '-'.
    const CmdParserDef none[] = {{CMD_TYPE_SWITCH, u"\u00FF", 1}};
    // A null text makes the parser take the command line of the process.
    Parsed parsed(nullptr, true, none, 1);
    EXPECT_EQ(parsed.Result(), 1);
    EXPECT_EQ(parsed.Record().positionals, expected);
}

TEST(CmdParserResponseFile, ReadsUtf16TextWithAMark) {
    CServicesTestFolder folder;
    folder.Write("little.rsp", ServicesUtf16(u"-fps 30\r\n-character \"Ann Lee\"\r\n"));
    // FE FF is the big-endian byte order mark, so the loop below writes the high byte of each unit
    // first.
    std::string big = "\xFE\xFF";
    for (char16_t unit : std::u16string(u"-port=7 -scale:0.5"))
        big += {(char)(unit >> 8), (char)(unit & 0xFF)};
    folder.Write("big.rsp", big);
    folder.Write("nested.rsp", ServicesUtf16(u"-log \"@" + folder.Wide("big.rsp") + u"\""));
    // A file with a mark and no text is valid and adds nothing, unlike the file of zero bytes in
    // the next test.
    folder.Write("mark only.rsp", ServicesUtf16(u""));

    // A response file is read at the point where it is named, so its "-fps 30" comes before the
    // "-fps 31" at the end. The quotes keep the blank in "mark only.rsp" within one argument.
    std::u16string text = u"-windowed @" + folder.Wide("little.rsp") + u" @" + folder.Wide("nested.rsp") +
                          u" \"@" + folder.Wide("mark only.rsp") + u"\" -fps 31";
    Parsed parsed(text.c_str());
    EXPECT_EQ(parsed.Result(), 1);
    EXPECT_TRUE(parsed.Messages().empty());
    EXPECT_EQ(parsed.Get(WINDOWED), 1u);
    EXPECT_EQ(parsed.Get(FPS), 31u); // the later value wins
    EXPECT_EQ(parsed.String(CHARACTER), u"Ann Lee");
    EXPECT_EQ(parsed.Get(LOG), 1u);
    EXPECT_EQ(parsed.Get(PORT), 7u);
    EXPECT_EQ(parsed.Float(SCALE), 0.5f);
}

TEST(CmdParserResponseFile, UnreadableFilesFailTheParse) {
    CServicesTestFolder folder;
    folder.Write("utf8.rsp", "-fps 30");
    folder.Write("empty.rsp", "");
    // Names itself, so the parser has to end the nesting with an error instead of reading on
    // forever.
    folder.Write("self.rsp", ServicesUtf16(u"-log @" + folder.Wide("self.rsp")));
    // The last name would be an archive file id, and no archive is open.
    for (const char* name : {"utf8.rsp", "empty.rsp", "absent.rsp", "self.rsp", "\xC4\x80\xC4\x80"}) {
        SCOPED_TRACE(name);
        CServicesLogRecorder log;
        // The archive id must reach the parser as exactly two units, so it gets no folder in
        // front.
        const std::u16string path = name[0] == '\xC4' ? u"\u0100\u0100" : folder.Wide(name);
        const std::u16string text = u"@" + path + u" -windowed";
        Parsed parsed(text.c_str());
        EXPECT_EQ(parsed.Result(), 0);
        // Exactly one message is expected, also for the file that includes itself, so a failure
        // deep in the nesting is not reported again at each outer level.
        EXPECT_EQ(parsed.Messages(), std::vector<std::u16string>{u"Invalid file: " + path});
        EXPECT_EQ(parsed.Get(FPS), 0u);
        EXPECT_EQ(parsed.Get(WINDOWED), 0u); // the parse stopped at the file
        EXPECT_FALSE(log.At(LOG_ERROR).empty());
    }
}

TEST(CmdParserDeathTest, MisuseAsserts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A positional entry must have no name, so this table is rejected on creation.
    const CmdParserDef named[] = {{CMD_POSITIONAL_REQUIRED, u"x", 1}};
    // The pattern is a regular expression, so the bars and brackets of the assert's text are
    // escaped.
    EXPECT_EXIT(CmdParserCreate(named, 1), testing::ExitedWithCode(1), "flagged \\|\\| !def\\[loop\\].name");
    Parsed parsed(u"");
    EXPECT_EXIT(parsed.Get(99), testing::ExitedWithCode(1), "arg");
    // CmdParserGet refuses a string option; its value is read with CmdParserGetString.
    EXPECT_EXIT(parsed.Get(CHARACTER), testing::ExitedWithCode(1), "CMD_TYPE");
}

} // namespace
