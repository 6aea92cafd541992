// Param.cpp: the option table, the parse into three fixed arrays, and the accessors.
#include "Vq/Param/Param.h"
#include "Vq/Param/ParamLocal.h"

#include "Base/Os/Win32/OsCmdLine.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/CmdParser.h"
#include "Platform/Process/PlatProcess.h"

namespace {

// Turns the command line into three arrays, for flags, strings and numbers, that the accessors
// index by id minus the first id of their kind. ParamParse runs the parser over s_options,
// StoreRow copies each row's value out of it, and SettlePassword then decides what the password
// slot may keep. Everything lives in file-level state, and s_parsed lets this happen once. The
// accessors do not start the parse: read earlier, the arrays are still zero, and a setter's value
// for an id with a row is overwritten by the first parse.
constexpr uint32_t FLAG = CMD_TYPE_SWITCH;
constexpr uint32_t STRING = CMD_TYPE_STRING;
constexpr uint32_t NUMBER = CMD_TYPE_UNSIGNED;
// The password's row of the string table (the two enums are apart, so the id is made plain first).
constexpr uint32_t PASSWORD_SLOT = (uint32_t)PARAM_PASSWORD - PARAM_STRING_FIRST;

// StoreRow finds a row's slot by its id, so the order here matters just for the usage text, which
// lists the rows as they stand. A new option needs its id in Param.h, inside the range of its
// type, and the row count raised both below and in ParamTest.cpp.
const CmdParserDef s_options[] = {
    {STRING, u"authsrv", PARAM_AUTHSRV},
    {FLAG, u"autologin", PARAM_AUTOLOGIN},
    {FLAG, u"bmp", PARAM_BMP},
    {STRING, u"character", PARAM_CHARACTER},
    {FLAG, u"diag", PARAM_DIAG},
    {FLAG, u"dsound", PARAM_DSOUND},
    {STRING, u"email", PARAM_EMAIL},
    {FLAG, u"exit", PARAM_EXIT},
    {NUMBER, u"fps", PARAM_FPS},
    {FLAG, u"fqdn", PARAM_FQDN},
    {STRING, u"framedump", PARAM_FRAMEDUMP},
    {FLAG, u"nofqdn", PARAM_NOFQDN},
    {FLAG, u"lodfull", PARAM_LODFULL},
    {FLAG, u"image", PARAM_IMAGE},
    {FLAG, u"log", PARAM_LOG},
    {STRING, u"map", PARAM_MAP},
    {FLAG, u"mce", PARAM_MCE},
    {STRING, u"mock", PARAM_MOCK},
    {FLAG, u"mute", PARAM_MUTE},
    {FLAG, u"nopatchui", PARAM_NOPATCHUI},
    {FLAG, u"noshaders", PARAM_NOSHADERS},
    {FLAG, u"nosound", PARAM_NOSOUND},
    {FLAG, u"noui", PARAM_NOUI},
    {FLAG, u"oldfov", PARAM_OLDFOV},
    {FLAG, u"smx", PARAM_SMX},
    {STRING | CMD_FLAG_SECRET, u"password", PARAM_PASSWORD},
    {FLAG, u"perf", PARAM_PERF},
    {NUMBER, u"port", PARAM_PORT},
    {STRING, u"portal", PARAM_PORTAL},
    {STRING, u"portaldll", PARAM_PORTALDLL},
    {FLAG, u"prefresetlocal", PARAM_PREFRESETLOCAL},
    {FLAG, u"repair", PARAM_REPAIR},
    {FLAG, u"resetmap", PARAM_RESETMAP},
    {FLAG, u"sndasio", PARAM_SNDASIO},
    {FLAG, u"sndfastbuf", PARAM_SNDFASTBUF},
    {FLAG, u"sndwinmm", PARAM_SNDWINMM},
    {NUMBER, u"sai", PARAM_SAI},
    {NUMBER, u"stress", PARAM_STRESS},
    {FLAG, u"uisizenormal", PARAM_UISIZENORMAL},
    {FLAG, u"uninstall", PARAM_UNINSTALL},
    {FLAG, u"update", PARAM_UPDATE},
    {FLAG, u"windowed", PARAM_WINDOWED},
};
static_assert(arrsize(s_options) == 42, "the option table has 42 rows");

constexpr wchar SEPARATORS[] = u" \"\t\r\n\x1A";
constexpr wchar PASSWORD[] = u"password";
// Without the terminator: 9 - 1 = 8, so name + 8 points right behind the word.
constexpr unsigned PASSWORD_CHARS = arrsize(PASSWORD) - 1;

bool s_parsed;
EParamParse s_result;
uint32_t s_flags[PARAM_FLAGS];
wchar s_strings[PARAM_STRINGS][PARAM_STRING_CHARS];
uint32_t s_values[PARAM_VALUES];
const wchar* s_testText;
FParamReadLine s_readLine = PlatProcessReadStdinLine;

// How the command line itself names the password.
enum EPasswordForm { PASSWORD_ABSENT, PASSWORD_STDIN, PASSWORD_DIRECT };

// Why: a value written on the command line can be read by every local user (the process list), so only
// the response-file and standard-input forms are accepted; this finds how the top level gives it.
EPasswordForm FindPasswordForm(const wchar* text) {
    EPasswordForm form = PASSWORD_ABSENT;
    bool valueNext = false;
    TArray<wchar> token;
    // The loop's step empties token, and continue runs it too. The scan covers the whole text,
    // even words behind the one that stopped the parser: "-log stray -password=x" still answers
    // PASSWORD_DIRECT.
    for (const wchar* cursor = text;; token.Trim(0)) {
        if (!StrTokenizeToArray(&cursor, &token, SEPARATORS)) break;
        const wchar* t = token.Ptr();
        if (valueNext) {
            valueNext = false;
            if (StrCmp(t, u"-")) return PASSWORD_DIRECT;
            form = PASSWORD_STDIN;
            continue;
        }
        // Words that are no option are passed over, "@file" among them, so a password inside a
        // response file leaves the form at PASSWORD_ABSENT.
        if (t[0] != u'-' && t[0] != u'/') continue;
        const wchar* name = StrStrI(t, PASSWORD);
        if (!name) continue;
        // What follows the name decides: "-password=-" leaves "=-" and means standard input,
        // "-passwordsecret" leaves "secret" and counts as direct, and a bare "-password" leaves
        // nothing, so the next word is judged.
        const wchar* rest = name + PASSWORD_CHARS;
        if (!rest[0])
            valueNext = true;
        else if ((rest[0] == u'=' || rest[0] == u':') && !StrCmp(rest + 1, u"-"))
            form = PASSWORD_STDIN;
        else
            return PASSWORD_DIRECT;
    }
    return form;
}

void ReadPasswordLine(wchar* dest) {
    // One wchar needs at most 3 bytes of UTF-8, so the 259 characters that fit in dest take 777
    // bytes plus the terminator, within these 780.
    char line[PARAM_STRING_CHARS * 3];
    if (!s_readLine(line, sizeof(line))) line[0] = 0;
    // At the end of the input, or on bytes that do not convert, dest becomes empty; the "-" it
    // held never stays as the password.
    if (StrFromUtf8(dest, line, PARAM_STRING_CHARS) < 0) dest[0] = 0;
    // The stack copy is wiped as well, or the password would outlive ParamWipePassword.
    MemZeroSecure(line, sizeof(line));
}

// The password after the parse: kept from a response file, read from standard input for "-", refused
// when the command line itself holds it.
void SettlePassword(const wchar* text) {
    wchar* password = s_strings[PASSWORD_SLOT];
    const EPasswordForm form = FindPasswordForm(text);
    if (form == PASSWORD_DIRECT) {
        LogMsg(LOG_ERROR,
               "ParamParse: a password written on the command line is ignored; give it in an @file "
               "or as \"-\" on standard input");
        // Clears the slot whatever filled it, so a response file's password goes too when the
        // command line also holds one. s_result is left as the parser set it.
        MemZeroSecure(password, PARAM_STRING_CHARS * sizeof(wchar));
        return;
    }
    // The stored value is tested and not form, so a response file that gives "-" leads to standard
    // input as well.
    if (!StrCmp(password, u"-")) ReadPasswordLine(password);
}

void StoreRow(HCmdParser parser, const CmdParserDef& row) {
    // The mask drops CMD_FLAG_SECRET, which brings the password's row to the STRING case.
    switch (row.flags & CMD_TYPE_MASK) {
    case FLAG:
        // The subtraction is unsigned, so one comparison checks both ends of the range: an id
        // below the first wraps to a huge number.
        if (row.id - PARAM_FLAG_FIRST >= arrsize(s_flags))
            ASSERT_TEXT("ptr->id - PARAM_FLAG_FIRST < arrsize(s_flags)");
        s_flags[row.id - PARAM_FLAG_FIRST] = CmdParserGet(parser, row.id);
        break;
    case STRING:
        if (row.id - PARAM_STRING_FIRST >= arrsize(s_strings))
            ASSERT_TEXT("ptr->id - PARAM_STRING_FIRST < arrsize(s_strings)");
        StrCopy(s_strings[row.id - PARAM_STRING_FIRST], CmdParserGetString(parser, row.id),
                PARAM_STRING_CHARS);
        break;
    case NUMBER:
        if (row.id - PARAM_VALUE_FIRST >= arrsize(s_values))
            ASSERT_TEXT("ptr->id - PARAM_VALUE_FIRST < arrsize(s_values)");
        s_values[row.id - PARAM_VALUE_FIRST] = CmdParserGet(parser, row.id);
        break;
    default:
        ASSERT_TEXT("No valid case for switch variable 'ptr->flags & CMD_TYPE_MASK'");
    }
}

// True when a word that is no option asks for help ("help" or "?" after its "-", "--" or "/").
bool AsksForHelp(const wchar* word) {
    while (*word == u'-' || *word == u'/') ++word;
    // Case does not matter for "help". A bare "help" passes here too; the caller's check of the
    // error code is what tells it from "-help".
    return !StrCmpI(word, u"help") || !StrCmp(word, u"?");
}

// The parser's first problem decides the result; the words that follow it are not looked at.
void OnParseError(const wchar* message, unsigned code, const wchar* text, const wchar*, void* userData) {
    EParamParse* result = static_cast<EParamParse*>(userData);
    if (*result != PARAM_PARSE_OK) return;
    if (code == CMD_ERROR_INVALID_ARGUMENT && AsksForHelp(text)) {
        *result = PARAM_PARSE_HELP;
        return;
    }
    *result = PARAM_PARSE_BAD;
    // Help returned above without a log line. The message is logged as the parser wrote it, with a
    // secret's value already masked: "-passwrd=***".
    LogMsg(LOG_ERROR, u"ParamParse: %s; the program does not start", message);
}

// What follows an option's name in the usage.
const char* ValueHint(const CmdParserDef& row) {
    // Must come before the switch: the password is of type STRING and would otherwise be shown
    // with " <text>".
    if (row.flags & CMD_FLAG_SECRET) return " - (read from standard input; or give it in an @file)";
    switch (row.flags & CMD_TYPE_MASK) {
    case STRING:
        return " <text>";
    case NUMBER:
        return " <number>";
    default:
        return "";
    }
}

// The arguments after the program's name.
const wchar* ArgumentsOfProcess() {
    const wchar* text = OsGetCommandLine();
    TArray<wchar> program;
    // Moves text past the first token, the program's name; the token itself is dropped.
    StrTokenizeToArray(&text, &program, SEPARATORS);
    return text;
}

} // namespace

EParamParse ParamParse() {
    if (s_parsed) return s_result;
    s_parsed = true;
    HCmdParser parser = CmdParserCreate(s_options, arrsize(s_options));
    if (!parser) ASSERT_TEXT("parser");
    const wchar* text = s_testText ? s_testText : ArgumentsOfProcess();
    // Why the parser's own result is not used: its error procedure has seen the first problem, and the
    // values before it are kept either way.
    s_result = PARAM_PARSE_OK;
    // OnParseError records a problem only while s_result reads PARAM_PARSE_OK, hence the reset
    // before this call.
    CmdParserParse(parser, nullptr, OnParseError, text, &s_result);
    // Every row is stored, given or not, and before the parser is closed, since the values are
    // read from it.
    for (const CmdParserDef& row : s_options) StoreRow(parser, row);
    HandleClose(parser);
    // Has to follow the StoreRow loop, which would otherwise put a refused password or the plain
    // "-" back into the slot.
    SettlePassword(text);
    return s_result;
}

unsigned ParamGetUsage(char* dest, unsigned bytes) {
    ASSERT(dest && bytes);
    char name[32];
    StrToUtf8(name, ProductShortName(), sizeof(name));
    int written = StrPrintf(dest, bytes,
                            "usage: %s [option ...] [@file]  (a value follows \"=\", \":\" or a space; "
                            "a flag may end in \"+\" or \"-\")\n",
                            name);
    for (const CmdParserDef& row : s_options) {
        // Relies on StrPrintf returning what it really wrote. With 16 bytes the head line fills
        // 15; each row then gets 1 byte, room for the terminator alone, adds 0, and the result
        // stays 15.
        const unsigned at = (unsigned)written;
        written += StrPrintf(dest + at, bytes - at, "  -%S%s\n", row.name, ValueHint(row));
    }
    return (unsigned)written;
}

uint32_t ParamGetFlag(uint32_t id) {
    if (id - PARAM_FLAG_FIRST >= arrsize(s_flags))
        ASSERT_TEXT("flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0]))");
    return s_flags[id - PARAM_FLAG_FIRST];
}

const wchar* ParamGetString(uint32_t id) {
    if (id - PARAM_STRING_FIRST >= arrsize(s_strings))
        ASSERT_TEXT("string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0]))");
    // Points into the array itself, so a later ParamSetString or ParamWipePassword changes the
    // text a caller still holds.
    return s_strings[id - PARAM_STRING_FIRST];
}

uint32_t ParamGetValue(uint32_t id) {
    if (id - PARAM_VALUE_FIRST >= arrsize(s_values))
        ASSERT_TEXT("value - PARAM_VALUE_FIRST < (sizeof(s_values) / sizeof((s_values)[0]))");
    return s_values[id - PARAM_VALUE_FIRST];
}

uint32_t ParamSetFlag(uint32_t id, uint32_t value) {
    // Called for its range check alone; an id outside the flags ends here before the write.
    ParamGetFlag(id);
    s_flags[id - PARAM_FLAG_FIRST] = value;
    return 1;
}

uint32_t ParamSetString(uint32_t id, const wchar* text) {
    ParamGetString(id);
    ASSERT(text);
    StrCopy(s_strings[id - PARAM_STRING_FIRST], text, PARAM_STRING_CHARS);
    return 1;
}

void ParamWipePassword() {
    MemZeroSecure(s_strings[PASSWORD_SLOT], PARAM_STRING_CHARS * sizeof(wchar));
}

EParamParse ParamParseText(const wchar* text) {
    // Set just for this call. If a parse has already run, text is ignored and the earlier result
    // comes back.
    s_testText = text;
    const EParamParse result = ParamParse();
    s_testText = nullptr;
    return result;
}

// The reader set by ParamSetReadLine stays in place, so a test has to restore that itself.
void ParamResetForTest() {
    s_parsed = false;
    s_result = PARAM_PARSE_OK;
    MemZero(s_flags, sizeof(s_flags));
    MemZero(s_strings, sizeof(s_strings));
    MemZero(s_values, sizeof(s_values));
}

void ParamSetReadLine(FParamReadLine readLine) {
    s_readLine = readLine ? readLine : PlatProcessReadStdinLine;
}
