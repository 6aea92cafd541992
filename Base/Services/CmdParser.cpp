// CmdParser.cpp: tokens, option segments, name matching, typed values, positional arguments and response
// files.
#include "Base/Services/CmdParser.h"

#include "Base/Os/Win32/OsCmdLine.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/CmdParserLocal.h"

namespace {

constexpr uint32_t CMD_KEY = 0x00636D64; // 'cmd'
constexpr wchar SEPARATORS[] = u" \"\t\r\n\x1A";
constexpr wchar SEGMENT_SEPARATORS[] = u" \"\t\r\n\x1A-/=:";
constexpr wchar MASK[] = u"***";

struct CmdEntry {
    uint32_t flags;
    const wchar* name;
    uint32_t id;
    union {
        uint32_t u;
        int32_t i;
        float f;
    } value;
    wchar* string; // the owned copy of a string option's value; null while it has the default
    unsigned nameLength;
    bool given;
};

struct CmdContext {
    FCmdPositionalProc positionalProc;
    FCmdErrorProc errorProc;
    void* userData;
};

wchar Fold(wchar ch) {
    return ch >= u'A' && ch <= u'Z' ? (wchar)(ch + 32) : ch;
}

bool IsSegmentSeparator(wchar ch) {
    return ch && StrChr(SEGMENT_SEPARATORS, ch);
}

// Whether name (of chars characters) equals text's first chars characters under the entry's case rule.
bool NameEquals(const CmdEntry& entry, const wchar* text, unsigned chars) {
    return entry.flags & CMD_FLAG_CASE_SENSITIVE ? !StrCmp(entry.name, text, chars)
                                                 : !StrCmpI(entry.name, text, chars);
}

unsigned CommonPrefix(const wchar* a, const wchar* b) {
    unsigned n = 0;
    while (a[n] && Fold(a[n]) == Fold(b[n])) ++n;
    return n;
}

uint32_t DefaultOn(const CmdEntry& entry) {
    return entry.flags & CMD_FLAG_INVERT ? 0 : 1;
}

// Why: a secret option's value never appears in an error text.
const wchar* ValueShown(const CmdEntry& entry, const wchar* value) {
    return entry.flags & CMD_FLAG_SECRET ? MASK : value;
}

class CCmdParser : public CRefObject {
public:
    CCmdParser(const CmdParserDef* defs, unsigned count);
    ~CCmdParser() override {
        for (unsigned i = 0; i < m_entries.Count(); ++i) MemFree(m_entries[i].string);
    }

    int Parse(const CmdContext& context, const wchar* text);
    const CmdEntry& Entry(uint32_t id) const;

private:
    bool ParseText(const CmdContext& context, const wchar* text, unsigned depth);
    bool ParseOption(const CmdContext& context, const wchar* token);
    bool ParsePositional(const CmdContext& context, const wchar* token);
    bool ParseResponseFile(const CmdContext& context, const wchar* path, unsigned depth);
    int MatchName(const wchar* at, const wchar* segmentEnd, int previous) const;
    void SetValue(const CmdContext& context, unsigned index, const wchar* text, unsigned chars);
    void Error(const CmdContext& context, unsigned code, const wchar* text, const wchar* text2) const;
    const wchar* Masked(const wchar* token, TArray<wchar>* masked) const;

    TArray<CmdEntry> m_entries;
    TArray<int> m_idIndex;          // id -> entry index, -1 for none; larger ids are searched
    TArray<unsigned> m_positionals; // entries of positional arguments: required ones first, in table order
    unsigned m_required = 0;
    unsigned m_positionalCount = 0; // positional arguments consumed so far
    int m_waiting = -1;             // the entry waiting for its value in the next token
    bool m_hasSecret = false;
};

CCmdParser::CCmdParser(const CmdParserDef* defs, unsigned count) {
    m_entries.SetCount(count);
    uint32_t largestId = 0;
    for (unsigned loop = 0; loop < count; ++loop) {
        const CmdParserDef& def = defs[loop];
        bool flagged = (def.flags & CMD_POSITIONAL_MASK) != 0;
        // Why a name must not be empty: it would match everywhere without consuming anything.
        ASSERT(flagged || (def.name && def.name[0]));
        if (flagged && def.name) ASSERT_TEXT("flagged || !def[loop].name");
        CmdEntry& entry = m_entries[loop];
        MemZero(&entry, sizeof(entry));
        entry.flags = def.flags;
        entry.name = def.name;
        entry.id = def.id;
        entry.nameLength = def.name ? StrLen(def.name) : 0;
        if ((def.flags & CMD_TYPE_MASK) == CMD_TYPE_SWITCH && (def.flags & CMD_FLAG_INVERT))
            entry.value.u = 1;
        if (def.id > largestId) largestId = def.id;
        if (def.flags & CMD_FLAG_SECRET) m_hasSecret = true;
    }
    for (unsigned pass = 0; pass < 2; ++pass)
        for (unsigned i = 0; i < count; ++i) {
            uint32_t kind = m_entries[i].flags & CMD_POSITIONAL_MASK;
            if (kind && (kind == CMD_POSITIONAL_REQUIRED) == (pass == 0)) m_positionals.Add(i);
            if (pass == 0 && kind == CMD_POSITIONAL_REQUIRED) ++m_required;
        }
    unsigned slots = largestId < 2 * count ? largestId + 1 : 2 * count;
    m_idIndex.SetCount(slots);
    for (unsigned i = 0; i < slots; ++i) m_idIndex[i] = -1;
    for (unsigned i = count; i-- > 0;)
        if (m_entries[i].id < slots) m_idIndex[m_entries[i].id] = (int)i;
}

const CmdEntry& CCmdParser::Entry(uint32_t id) const {
    if (id < m_idIndex.Count()) {
        int index = m_idIndex[id];
        if (index < 0) ASSERT_TEXT("arg");
        return m_entries[(unsigned)index];
    }
    for (unsigned i = 0; i < m_entries.Count(); ++i)
        if (m_entries[i].id == id) return m_entries[i];
    ASSERT_TEXT("arg");
}

int CCmdParser::Parse(const CmdContext& context, const wchar* text) {
    if (!text) {
        // The program's own name comes first: skip it and the blanks after it.
        text = OsGetCommandLine();
        TArray<wchar> program;
        StrTokenizeToArray(&text, &program, SEPARATORS);
    }
    if (!ParseText(context, text, 0)) return 0;
    if (m_positionalCount < m_required) {
        Error(context, CMD_ERROR_TOO_FEW, u"", nullptr);
        return 0;
    }
    return 1;
}

bool CCmdParser::ParseText(const CmdContext& context, const wchar* text, unsigned depth) {
    const wchar* cursor = text;
    TArray<wchar> token;
    for (;;) {
        token.Trim(0);
        if (!StrTokenizeToArray(&cursor, &token, SEPARATORS)) return true;
        const wchar* t = token.Ptr();
        if (m_waiting >= 0) {
            unsigned index = (unsigned)m_waiting;
            m_waiting = -1;
            SetValue(context, index, t, StrLen(t));
            continue;
        }
        if (t[0] == u'-' || t[0] == u'/') {
            if (ParseOption(context, t)) continue;
        } else if (t[0] == u'@') {
            if (!ParseResponseFile(context, t + 1, depth)) return false;
            continue;
        }
        if (!ParsePositional(context, t)) return false;
    }
}

// The entry whose name begins the text from at to segmentEnd, or -1. A name equal to the whole text wins;
// else the last match in table order, preferring after a switch (previous) the names that share its
// leading characters. The switch just matched is not matched again.
int CCmdParser::MatchName(const wchar* at, const wchar* segmentEnd, int previous) const {
    const unsigned available = (unsigned)(segmentEnd - at);
    int best = -1;
    unsigned bestShared = 0;
    for (unsigned i = 0; i < m_entries.Count(); ++i) {
        const CmdEntry& entry = m_entries[i];
        if (!entry.name || (int)i == previous || entry.nameLength > available) continue;
        if (!NameEquals(entry, at, entry.nameLength)) continue;
        if (entry.nameLength == available) return (int)i;
        unsigned shared = previous >= 0 ? CommonPrefix(m_entries[(unsigned)previous].name, entry.name) : 0;
        if (best < 0 || shared >= bestShared) {
            best = (int)i;
            bestShared = shared;
        }
    }
    return best;
}

// A token after "-" or "/": false when a segment matches no option (error 0 reported).
bool CCmdParser::ParseOption(const CmdContext& context, const wchar* token) {
    const wchar* p = token;
    for (;;) {
        while (IsSegmentSeparator(*p)) ++p;
        if (!*p) return true;
        const wchar* at = p;
        while (*p && !IsSegmentSeparator(*p)) ++p;
        const wchar* segmentEnd = p;

        int previous = -1;
        while (at < segmentEnd) {
            int match = MatchName(at, segmentEnd, previous);
            if (match < 0) {
                Error(context, CMD_ERROR_INVALID_ARGUMENT, token, nullptr);
                return false;
            }
            const unsigned index = (unsigned)match;
            const CmdEntry& entry = m_entries[index];
            at += entry.nameLength;
            if (at == segmentEnd && (*segmentEnd == u'=' || *segmentEnd == u':')) {
                SetValue(context, index, segmentEnd + 1, StrLen(segmentEnd + 1));
                return true;
            }
            if ((entry.flags & CMD_TYPE_MASK) != CMD_TYPE_SWITCH) {
                if (at < segmentEnd)
                    SetValue(context, index, at, (unsigned)(segmentEnd - at));
                else
                    m_waiting = match;
                break;
            }
            if (at < segmentEnd && *at == u'+') {
                SetValue(context, index, at++, 1);
            } else if (at == segmentEnd && *segmentEnd == u'-') {
                SetValue(context, index, segmentEnd, 1);
                ++p;
            } else {
                SetValue(context, index, u"", 0);
            }
            previous = match;
        }
    }
}

bool CCmdParser::ParsePositional(const CmdContext& context, const wchar* token) {
    if (m_positionalCount < m_positionals.Count()) {
        unsigned index = m_positionals[m_positionalCount++];
        SetValue(context, index, token, StrLen(token));
        return true;
    }
    if (context.positionalProc && context.positionalProc(token, context.userData)) return true;
    Error(context, CMD_ERROR_TOO_MANY, token, nullptr);
    return false;
}

bool CCmdParser::ParseResponseFile(const CmdContext& context, const wchar* path, unsigned depth) {
    TArray<wchar> text;
    // Why a depth limit: a response file that names itself would otherwise recurse until the stack runs out.
    if (depth >= CMD_MAX_RESPONSE_DEPTH) {
        LogMsg(LOG_ERROR, u"CmdParserParse: response files nest deeper than %u at '%s'; the parse stops",
               CMD_MAX_RESPONSE_DEPTH, path);
        Error(context, CMD_ERROR_INVALID_FILE, path, nullptr);
        return false;
    }
    if (!CmdReadResponseFile(path, &text)) {
        Error(context, CMD_ERROR_INVALID_FILE, path, nullptr);
        return false;
    }
    return ParseText(context, text.Ptr(), depth + 1);
}

void CCmdParser::SetValue(const CmdContext& context, unsigned index, const wchar* text, unsigned chars) {
    CmdEntry& entry = m_entries[index];
    entry.given = true;
    TArray<wchar> value;
    value.Add(text, chars);
    value.Add(0);
    const wchar* v = value.Ptr();
    const uint32_t argType = entry.flags & CMD_TYPE_MASK;
    const wchar* end = v;
    switch (argType) {
    case CMD_TYPE_SWITCH:
        if (!v[0])
            entry.value.u = DefaultOn(entry);
        else if (!StrCmp(v, u"+"))
            entry.value.u = 1;
        else if (!StrCmp(v, u"-"))
            entry.value.u = 0;
        else
            Error(context, CMD_ERROR_INVALID_VALUE, entry.name ? entry.name : u"", ValueShown(entry, v));
        return;
    case CMD_TYPE_FLOAT: {
        // The float reader is narrow: a unit outside ASCII ends the number like any other stray character.
        TArray<char> narrow;
        narrow.SetCount(chars + 1);
        for (unsigned i = 0; i <= chars; ++i) narrow[i] = v[i] < 0x80 ? (char)v[i] : '\x7F';
        const char* narrowEnd;
        entry.value.f = StrToFloat(narrow.Ptr(), &narrowEnd);
        end = v + (narrowEnd - narrow.Ptr());
        break;
    }
    case CMD_TYPE_INT:
        entry.value.i = StrToInt(v, &end, 0);
        break;
    case CMD_TYPE_UNSIGNED:
        entry.value.u = StrToUnsigned(v, &end, 0);
        break;
    case CMD_TYPE_STRING:
        MemFree(entry.string);
        entry.string = StrDup(v);
        return;
    default:
        ASSERT_NO_CASE(argType);
    }
    if (*end) Error(context, CMD_ERROR_INVALID_VALUE, entry.name ? entry.name : u"", ValueShown(entry, v));
}

// The token as an error may show it: when the table has a secret option, the value after "=" or ":" of an
// option token is hidden, since a misspelt name may have been meant for the secret one.
const wchar* CCmdParser::Masked(const wchar* token, TArray<wchar>* masked) const {
    if (!m_hasSecret || (token[0] != u'-' && token[0] != u'/')) return token;
    unsigned end = 1;
    while (token[end] && token[end] != u'=' && token[end] != u':') ++end;
    if (!token[end]) return token;
    masked->Add(token, end + 1);
    masked->Add(MASK, arrsize(MASK));
    return masked->Ptr();
}

void CCmdParser::Error(const CmdContext& context, unsigned code, const wchar* text,
                       const wchar* text2) const {
    if (!context.errorProc) return;
    TArray<wchar> maskedText;
    // Why: error texts end up in logs and dialogs, which must never show a password.
    if (code == CMD_ERROR_INVALID_ARGUMENT || code == CMD_ERROR_TOO_MANY) text = Masked(text, &maskedText);
    TArray<wchar> message;
    switch (code) {
    case CMD_ERROR_INVALID_ARGUMENT:
        StrArrayPrintf(&message, u"Invalid argument: %s", text);
        break;
    case CMD_ERROR_INVALID_FILE:
        StrArrayPrintf(&message, u"Invalid file: %s", text);
        break;
    case CMD_ERROR_INVALID_VALUE:
        StrArrayPrintf(&message, u"Argument %s invalid value: %s", text, text2);
        break;
    case CMD_ERROR_TOO_FEW:
        StrArrayPrintf(&message, u"Too few arguments");
        break;
    case CMD_ERROR_TOO_MANY:
        StrArrayPrintf(&message, u"Too many arguments: %s", text);
        break;
    default:
        ASSERT_NO_CASE(code);
    }
    context.errorProc(message.Count() ? message.Ptr() : u"", code, text, text2, context.userData);
}

CCmdParser* ParserFromHandle(HCmdParser handle) {
    CCmdParser* ptr = static_cast<CCmdParser*>(HandleGetObject(handle, CMD_KEY));
    ASSERT(ptr);
    return ptr;
}

} // namespace

HCmdParser CmdParserCreate(const CmdParserDef* defs, unsigned count) {
    ASSERT(defs);
    ASSERT(count);
    return HandleCast<HCmdParser>(
        HandleCreate(new CCmdParser(defs, count), "HCmdParser", CMD_KEY, nullptr, nullptr));
}

int CmdParserParse(HCmdParser parser, FCmdPositionalProc positionalProc, FCmdErrorProc errorProc,
                   const wchar* text, void* userData) {
    return ParserFromHandle(parser)->Parse({positionalProc, errorProc, userData}, text);
}

uint32_t CmdParserGet(HCmdParser parser, uint32_t id) {
    const CmdEntry& arg = ParserFromHandle(parser)->Entry(id);
    uint32_t type = arg.flags & CMD_TYPE_MASK;
    ASSERT(type == CMD_TYPE_SWITCH || type == CMD_TYPE_INT || type == CMD_TYPE_UNSIGNED);
    return arg.value.u;
}

float CmdParserGetFloat(HCmdParser parser, uint32_t id) {
    const CmdEntry& arg = ParserFromHandle(parser)->Entry(id);
    ASSERT((arg.flags & CMD_TYPE_MASK) == CMD_TYPE_FLOAT);
    return arg.value.f;
}

const wchar* CmdParserGetString(HCmdParser parser, uint32_t id) {
    const CmdEntry& arg = ParserFromHandle(parser)->Entry(id);
    ASSERT((arg.flags & CMD_TYPE_MASK) == CMD_TYPE_STRING);
    return arg.string ? arg.string : u"";
}

bool CmdReadResponseFile(const wchar* path, TArray<wchar>* text) {
    // Why: a name of two or three characters above U+00FF would otherwise name a file inside the archive,
    // which before start-up has opened it is a fatal error; a response file is a file on disk.
    if (ExtractArchiveFileId(path, nullptr)) {
        LogMsg(LOG_ERROR, u"CmdParserParse: the response file '%s' names no file on disk", path);
        return false;
    }
    unsigned error = 0;
    HFile file = FileOpen(path, FILE_OPEN_READ, &error);
    if (!file) {
        LogMsg(LOG_ERROR, u"CmdParserParse: cannot open the response file '%s' (error %u)", path, error);
        return false;
    }
    unsigned bytes = 0;
    const uint8_t* raw = (const uint8_t*)FileLock(file, &bytes);
    // Why checked and not asserted: the file is outside input; one without the mark is refused.
    bool marked = bytes >= 2 && ((raw[0] == 0xFF && raw[1] == 0xFE) || (raw[0] == 0xFE && raw[1] == 0xFF));
    FileUnlock(file, raw);
    if (!marked) {
        LogMsg(LOG_ERROR, u"CmdParserParse: the response file '%s' is not UTF-16 text with a byte-order mark",
               path);
        HandleClose(file);
        return false;
    }
    const wchar* unicode = FileLockText(file, &bytes);
    unsigned chars = bytes / (unsigned)sizeof(wchar);
    if (chars > 1) text->Add(unicode + 1, chars - 1);
    text->Add(0);
    FileUnlock(file, unicode);
    HandleClose(file);
    return true;
}
