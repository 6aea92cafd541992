// Profile.cpp: the profile's sections and keys, its text parser, its typed reads, its writer and its
// enumerators.
#include "Base/Services/Profile.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/ProfileLocal.h"

#include <cstddef>

namespace {

// Holds profiles in memory as ordered tables of sections, keys and value slots, and converts them
// from and to text. ProfileLoad only queues an open file; the next call that needs the contents
// reaches the profile through ProfileFromHandle, which first runs the queued files through
// CProfileParser. Reads then find a slot's text and convert it on the spot, and ProfileSave writes
// the tables in the form the parser accepts, quoting where needed. Enumerators walk the same
// tables and hold a reference, because they keep pointers to nodes that live as long as the
// profile.
constexpr wchar UNICODE_BOM = 0xFEFF;
constexpr unsigned TABLE_SLOTS = 8;
constexpr unsigned SAVE_RESERVE_CHARS = 65536;

// Nodes start like CHashNameHead so that the tables find them by name.
struct ProfKey {
    uint32_t m_word;
    wchar* m_name;
    CHashLink m_link;
    TArray<wchar*> m_values; // null: an empty slot
};

struct ProfSection {
    uint32_t m_word;
    wchar* m_name;
    CHashLink m_link;
    THashTable<ProfKey> m_keys;
};
static_assert(offsetof(ProfKey, m_name) == HASH_NAME_OFFSET &&
                  offsetof(ProfSection, m_name) == HASH_NAME_OFFSET,
              "nodes found by name keep the name where the table reads it");

// Owns its sections, keys, value texts and the handles of files not yet parsed. Sections and keys
// are freed only in the destructor, which is why enumerators and callers may keep node and name
// pointers for as long as they keep the profile alive.
class CProfile : public CRefObject {
public:
    CProfile() { m_sections.Initialize(offsetof(ProfSection, m_link), TABLE_SLOTS); }
    ~CProfile() override;

    ProfSection* FindSection(const wchar* name) const { return m_sections.FindName(name); }
    ProfSection* GetSection(const wchar* name);
    ProfKey* FindKey(const wchar* section, const wchar* key) const;
    ProfKey* GetKey(ProfSection* section, const wchar* name, unsigned chars);
    static void SetValue(ProfKey* key, unsigned index, const wchar* value, unsigned chars);
    ProfSection* FirstSection() const { return m_sections.Head(); }
    ProfSection* NextSection(const ProfSection* section) const { return m_sections.Next(section); }

    void ParsePending();
    void AddPending(HFile file) { m_pending.Add(file); }

private:
    THashTable<ProfSection> m_sections;
    TArray<HFile> m_pending; // files loaded and not yet parsed
};

// chars leaves out the terminator, and text needs none: the parser passes names and values
// straight from its unterminated buffer.
wchar* CopyText(const wchar* text, unsigned chars) {
    wchar* copy = (wchar*)MemAlloc((chars + 1) * (unsigned)sizeof(wchar), 0, __FILE__, __LINE__);
    MemCopy(copy, text, chars * (unsigned)sizeof(wchar));
    copy[chars] = 0;
    return copy;
}

// The table links lie inside the nodes, so each node is unlinked before it is deleted. Files that
// were loaded but never needed are still open at this point and are closed here.
CProfile::~CProfile() {
    while (ProfSection* section = m_sections.Head()) {
        while (ProfKey* key = section->m_keys.Head()) {
            section->m_keys.Unlink(key);
            for (unsigned i = 0; i < key->m_values.Count(); ++i) MemFree(key->m_values[i]);
            MemFree(key->m_name);
            delete key;
        }
        m_sections.Unlink(section);
        MemFree(section->m_name);
        delete section;
    }
    for (unsigned i = 0; i < m_pending.Count(); ++i) HandleClose(m_pending[i]);
}

// Names are hashed without regard to case, so "Video" and "VIDEO" share one section, which keeps
// the spelling that came first.
ProfSection* CProfile::GetSection(const wchar* name) {
    if (ProfSection* section = FindSection(name)) return section;
    ProfSection* section = new ProfSection();
    section->m_name = StrDup(name);
    section->m_keys.Initialize(offsetof(ProfKey, m_link), TABLE_SLOTS);
    m_sections.Add(section, StrHashI(name));
    return section;
}

ProfKey* CProfile::FindKey(const wchar* section, const wchar* key) const {
    ProfSection* found = FindSection(section);
    return found ? found->m_keys.FindName(key) : nullptr;
}

// name may be unterminated, while the table search needs a terminated string, so the copy is made
// before the search. It becomes the name of a new key, or is freed when the key already exists.
ProfKey* CProfile::GetKey(ProfSection* section, const wchar* name, unsigned chars) {
    wchar* copy = CopyText(name, chars);
    if (ProfKey* key = section->m_keys.FindName(copy)) {
        MemFree(copy);
        return key;
    }
    ProfKey* key = new ProfKey();
    key->m_name = copy;
    section->m_keys.Add(key, StrHashI(copy));
    return key;
}

// Writing past the end fills the gap with null slots, which readers treat as absent: setting index
// 2 on a key with one value gives three slots, the middle one null. The count is computed in 64
// bits so that index + 1 cannot wrap to 0 before it is checked.
void CProfile::SetValue(ProfKey* key, unsigned index, const wchar* value, unsigned chars) {
    unsigned count = key->m_values.Count();
    if (index >= count) {
        key->m_values.SetCount(ArrayCheckCount((uint64_t)index + 1, sizeof(wchar*)));
        for (unsigned i = count; i <= index; ++i) key->m_values[i] = nullptr;
    }
    MemFree(key->m_values[index]);
    key->m_values[index] = CopyText(value, chars);
}

// ---- Parsing --------------------------------------------------------------------------------------------

bool IsBlank(wchar ch) {
    return ch == u' ' || ch == u'\t';
}
bool IsLineEnd(wchar ch) {
    return ch == u'\r' || ch == u'\n';
}
bool IsWhitespace(wchar ch) {
    return IsBlank(ch) || IsLineEnd(ch);
}

// A state machine fed one unit at a time, with the unit before it as the only look-back. A parser
// serves one text: its section, state and open quote would otherwise leak into the next one.
class CProfileParser {
public:
    // The lone terminator makes the current section name an empty string, so keys that come before
    // any header go to the section with the empty name.
    explicit CProfileParser(CProfile* profile) : m_profile(profile) { m_sectionName.Add(0); }
    void Parse(const wchar* text, unsigned chars);

private:
    enum EState { BETWEEN, COMMENT, SECTION, KEY, VALUE };

    void Between(wchar ch, wchar prev);
    void EndKey(bool trim);
    void StoreValue(bool trim);
    // Creates the section on first need, so a text whose first entry is a header does not leave an
    // empty unnamed section in the profile.
    ProfSection* Section() {
        if (!m_section) m_section = m_profile->GetSection(m_sectionName.Ptr());
        return m_section;
    }

    CProfile* m_profile;
    EState m_state = BETWEEN;
    TArray<wchar> m_sectionName;      // the current section's name, terminated
    ProfSection* m_section = nullptr; // the current section once a key made it exist
    TArray<wchar> m_text;             // the name or value being collected (not terminated)
    ProfKey* m_key = nullptr;
    unsigned m_valueIndex = 0;
    // Example: for a value written as "a " in quotes and followed by two blanks, m_text holds four
    // units and this is 2, so trimming removes the two outer blanks and keeps the quoted one.
    unsigned m_quotedEnd = 0; // units of m_text up to the last one read inside quotes: never trimmed
    bool m_quoting = false;
};

// A semicolon opens a comment only at the start of the text or after whitespace. Directly after a
// closing bracket it begins a key name instead, like any other visible character.
void CProfileParser::Between(wchar ch, wchar prev) {
    if (ch == u';' && (prev == UNICODE_BOM || IsWhitespace(prev))) {
        m_state = COMMENT;
    } else if (ch == u'[') {
        m_text.Trim(0);
        m_state = SECTION;
    } else if (!IsWhitespace(ch)) {
        m_text.Trim(0);
        m_text.Add(ch);
        m_state = KEY;
    }
}

// Finds or creates the key even when no "=" follows, so a bare name on a line becomes a key
// without value slots.
void CProfileParser::EndKey(bool trim) {
    unsigned chars = m_text.Count();
    if (trim)
        while (chars && IsBlank(m_text[chars - 1])) --chars;
    m_key = m_profile->GetKey(Section(), m_text.Ptr() ? m_text.Ptr() : u"", chars);
}

void CProfileParser::StoreValue(bool trim) {
    unsigned chars = m_text.Count();
    if (trim)
        while (chars > m_quotedEnd && IsBlank(m_text[chars - 1])) --chars;
    CProfile::SetValue(m_key, m_valueIndex, m_text.Ptr() ? m_text.Ptr() : u"", chars);
}

// The text must begin with the byte-order mark, which is then used as the first prev; that lets a
// semicolon right behind it open a comment. A NUL ends the text early.
void CProfileParser::Parse(const wchar* text, unsigned chars) {
    if (!chars || text[0] != UNICODE_BOM) {
        LogMsg(LOG_ERROR, "Profile: Invalid unicode file");
        return;
    }
    wchar prev = UNICODE_BOM;
    for (unsigned i = 1; i < chars && text[i]; prev = text[i++]) {
        const wchar ch = text[i];
        switch (m_state) {
        case BETWEEN:
            Between(ch, prev);
            break;
        case COMMENT:
            if (IsLineEnd(ch)) m_state = BETWEEN;
            break;
        case SECTION:
            // A line end closes a header as well as the bracket does. The name is taken as it
            // stands, blanks and semicolons included, and the section is created at once, so a
            // header without keys still shows up in enumeration and in a saved file.
            if (ch == u']' || IsLineEnd(ch)) {
                m_sectionName.Assign(m_text.Ptr(), m_text.Count());
                m_sectionName.Add(0);
                m_section = m_profile->GetSection(m_sectionName.Ptr());
                m_state = BETWEEN;
            } else {
                m_text.Add(ch);
            }
            break;
        case KEY:
            if (ch == u'=') {
                EndKey(true);
                m_text.Trim(0);
                // The key may already exist with values from earlier text, and the new ones
                // replace them slot by slot from 0: "a = 9" after "a = 1, 2, 3" leaves 9, 2, 3.
                m_valueIndex = 0;
                m_quotedEnd = 0;
                m_quoting = false;
                m_state = VALUE;
            } else if (IsLineEnd(ch)) {
                EndKey(true);
                m_state = BETWEEN;
            } else if (ch == u';' && IsWhitespace(prev)) {
                EndKey(true);
                m_state = COMMENT;
            } else {
                m_text.Add(ch);
            }
            break;
        case VALUE:
            // Quotes only switch the mode and are not stored. Inside them commas, semicolons and
            // line feeds are plain text, so a value can span lines; a quote left open runs on to
            // the next quote or the end of the text.
            if (ch == u'"') {
                m_quoting = !m_quoting;
                m_quotedEnd = m_text.Count();
            } else if (m_quoting) {
                // Carriage returns are dropped inside quotes, so a CR LF pair in a quoted value is
                // stored as a single line feed.
                if (ch != u'\r') m_text.Add(ch);
                m_quotedEnd = m_text.Count();
            } else if (ch == u',') {
                StoreValue(true);
                ++m_valueIndex;
                m_text.Trim(0);
                m_quotedEnd = 0;
            } else if (IsLineEnd(ch) || (ch == u';' && IsWhitespace(prev))) {
                // An empty last value is not stored: "a = 1," sets slot 0 alone, and "a =" leaves
                // the slots of an existing key as they were. An empty value before a comma does
                // get stored, as an empty text.
                if (m_text.Count()) StoreValue(true);
                m_state = IsLineEnd(ch) ? BETWEEN : COMMENT;
            } else if (IsBlank(ch) && !m_text.Count()) {
                // leading blanks are skipped
            } else {
                m_text.Add(ch);
            }
            break;
        }
    }
    // Reached when the text stops without a final line end. The pending name or value is then
    // stored with its trailing blanks.
    if (m_state == KEY) EndKey(false);
    if (m_state == VALUE && m_text.Count()) StoreValue(false);
}

// Files are parsed in the order they were loaded, so where two of them set the same slot the later
// one wins. With nothing queued the loop does not run, which keeps the call cheap enough to make
// before each access.
void CProfile::ParsePending() {
    // Why the list is taken first: a parse that ended this profile's last use must not see it half emptied.
    TArray<HFile> pending = static_cast<TArray<HFile>&&>(m_pending);
    for (unsigned i = 0; i < pending.Count(); ++i) {
        unsigned bytes = 0;
        const wchar* text = FileLockText(pending[i], &bytes);
        // FileLockText reports bytes while the parser counts UTF-16 units. The temporary parser
        // gives each file a fresh start in the unnamed section.
        CProfileParser(this).Parse(text, bytes / (unsigned)sizeof(wchar));
        FileUnlock(pending[i], text);
        HandleClose(pending[i]);
    }
}

// ---- Typed reads ----------------------------------------------------------------------------------------

const wchar* SlotText(CProfile* profile, const wchar* section, const wchar* key, unsigned index) {
    ProfKey* found = profile->FindKey(section, key);
    return found && index < found->m_values.Count() ? found->m_values[index] : nullptr;
}

// Wider than IsBlank, because a quoted value may hold line feeds after its number.
bool IsTrailingSpace(wchar ch) {
    return ch == 32 || (ch >= 9 && ch <= 13);
}

// The number read from text (converted through read, which answers the first unit not taken), or the
// default when there is none, with the log lines of a malformed text.
template <class T, class F>
T ReadNumber(const wchar* section, const wchar* key, const wchar* text, T defaultValue, const char* typeWord,
             F parse) {
    if (!text) return defaultValue;
    const wchar* end = text;
    T value = parse(text, &end);
    // The converter leaves end at the start when it found no number; this is what tells a real 0
    // from a text such as "abc".
    if (end == text) {
        LogMsg(LOG_ERROR, u"The profile string [%s]:%s:'%s' is not a valid %S.", section, key, text,
               typeWord);
        return defaultValue;
    }
    while (IsTrailingSpace(*end)) ++end;
    if (*end)
        LogMsg(LOG_PERF, u"The profile string [%s]:%s:'%s' contains trailing non-whitespace characters.",
               section, key, text);
    return value;
}

float ReadFloat(const wchar* text, const wchar** end) {
    // The float reader is narrow: a unit outside ASCII ends the number like any other stray character.
    TArray<char> narrow;
    unsigned chars = StrLen(text);
    narrow.SetCount(chars + 1);
    // One char per UTF-16 unit, terminator included, keeps offsets equal in both buffers. That is
    // what allows the end found in the narrow copy to be mapped back onto text.
    for (unsigned i = 0; i <= chars; ++i) narrow[i] = text[i] < 0x80 ? (char)text[i] : '\x7F';
    const char* narrowEnd;
    float value = StrToFloat(narrow.Ptr(), &narrowEnd);
    *end = text + (narrowEnd - narrow.Ptr());
    return value;
}

// ---- Saving ---------------------------------------------------------------------------------------------

void AppendUnit(TArray<uint8_t>* bytes, wchar unit) {
    // The low byte goes first whatever the machine's byte order, so the mark 0xFEFF lands in the
    // file as FF FE.
    uint8_t pair[2] = {(uint8_t)unit, (uint8_t)(unit >> 8)};
    bytes->Add(pair, 2);
}

void AppendText(TArray<uint8_t>* bytes, const wchar* text) {
    for (; *text; ++text) AppendUnit(bytes, *text);
}

// Whether the parser would read text back differently unless it stands in double quotes.
bool NeedsQuotes(const wchar* text) {
    // An empty text is written as nothing at all. Leaving here also keeps the index StrLen(text) -
    // 1 below from wrapping.
    if (!text[0]) return false;
    if (IsBlank(text[0]) || IsBlank(text[StrLen(text) - 1])) return true;
    // Each of these units has a meaning to the parser outside quotes: a comma would split the
    // value, and a line end would finish it. A semicolon matters there only after whitespace, but
    // is quoted wherever it stands.
    for (const wchar* p = text; *p; ++p)
        if (*p == u',' || *p == u';' || *p == u'"' || IsLineEnd(*p)) return true;
    return false;
}

void AppendValue(TArray<uint8_t>* bytes, const ProfSection* section, const ProfKey* key, const wchar* text) {
    if (!NeedsQuotes(text)) {
        AppendText(bytes, text);
        return;
    }
    AppendUnit(bytes, u'"');
    bool dropped = false;
    for (const wchar* p = text; *p; ++p) {
        // The parser has no escape for a quote and would take this one as the end of the quoted
        // part, exposing the commas or line feeds behind it.
        if (*p == u'"')
            dropped = true;
        else
            AppendUnit(bytes, *p);
    }
    AppendUnit(bytes, u'"');
    if (dropped)
        LogMsg(LOG_ERROR,
               u"ProfileSave: a value of [%s]:%s holds a double quote, which the format cannot keep; it "
               u"is written without it",
               section->m_name, key->m_name);
}

// Public functions that read or change the contents get the profile here, so none of them sees it
// without the files loaded before. ProfileLoad looks the object up itself, since it only adds to
// the queue.
CProfile* ProfileFromHandle(HProfile profile) {
    ASSERT(profile);
    CProfile* prof = static_cast<CProfile*>(HandleGetObject(profile, 0));
    ASSERT(prof);
    prof->ParsePending();
    return prof;
}

// ---- Enumerators ----------------------------------------------------------------------------------------

class CProfKeyEnum : public CRefObject {
public:
    CProfKeyEnum(CProfile* profile, ProfSection* section) : m_profile(profile), m_section(section) {
        // The reference keeps the nodes behind m_next alive even if the profile's own handle is
        // closed during the walk.
        m_profile->IncRef();
        // A null section leaves m_next null, so Next ends at once and does not touch m_section.
        m_next = section ? section->m_keys.Head() : nullptr;
    }
    ~CProfKeyEnum() override { m_profile->DecRef(); }
    // Newly loaded files are parsed before the step, so keys they append are still reached while a
    // next key is waiting. Once m_next is null the walk stays finished, even if keys are added
    // later.
    const wchar* Next() {
        m_profile->ParsePending();
        if (!m_next) return nullptr;
        ProfKey* key = m_next;
        m_next = m_section->m_keys.Next(key);
        return key->m_name;
    }

private:
    CProfile* m_profile;
    ProfSection* m_section;
    ProfKey* m_next;
};

class CProfSectionEnum : public CRefObject {
public:
    // The first section is fixed here, so an enumerator made on an empty profile yields nothing
    // even if sections are added afterwards.
    explicit CProfSectionEnum(CProfile* profile) : m_profile(profile) {
        m_profile->IncRef();
        m_next = profile->FirstSection();
    }
    ~CProfSectionEnum() override { m_profile->DecRef(); }
    const wchar* Next() {
        m_profile->ParsePending();
        if (!m_next) return nullptr;
        ProfSection* section = m_next;
        m_next = m_profile->NextSection(section);
        return section->m_name;
    }

private:
    CProfile* m_profile;
    ProfSection* m_next;
};

} // namespace

// Files still queued are parsed before this text, so the text overrides the slots they share.
void ProfileParseText(HProfile profile, const wchar* text, unsigned chars) {
    ASSERT(text || !chars);
    CProfileParser(ProfileFromHandle(profile)).Parse(text, chars);
}

HProfile ProfileCreate() {
    return HandleCast<HProfile>(HandleCreate(new CProfile(), "HProfile", 0, nullptr, nullptr));
}

// A result of 1 means that the file opened, not that its text is valid; a bad text is logged
// later, when it is parsed. The file stays open until then, and the profile takes over closing it.
int ProfileLoad(HProfile profile, const wchar* path) {
    ASSERT(profile);
    ASSERT(path);
    CProfile* prof = static_cast<CProfile*>(HandleGetObject(profile, 0));
    ASSERT(prof);
    unsigned error = 0;
    HFile file = FileOpen(path, FILE_OPEN_READ, &error);
    if (!file) {
        // Why a name record: the path may be an archive file's id, which reads as text only as its number.
        FileNameRec name;
        FileNameRecInit(&name, path);
        LogMsg(LOG_ERROR, u"ProfileLoad: cannot open '%s' (error %u); the profile is unchanged", name.name,
               error);
        return 0;
    }
    prof->AddPending(file);
    return 1;
}

int ProfileSave(HProfile profile, const wchar* path) {
    // Queued files are read and closed before the output file is opened below, so a profile can be
    // saved over a file it was just loaded from.
    CProfile* prof = ProfileFromHandle(profile);
    ASSERT(path);
    TArray<uint8_t> bytes;
    bytes.SetAlloc(SAVE_RESERVE_CHARS * (unsigned)sizeof(wchar));
    AppendUnit(&bytes, UNICODE_BOM);
    for (ProfSection* section = prof->FirstSection(); section; section = prof->NextSection(section)) {
        // The unnamed section comes out as "[]", which the parser reads back as the empty name, so
        // its keys return to it wherever it stands in the order.
        AppendUnit(&bytes, u'[');
        AppendText(&bytes, section->m_name);
        AppendText(&bytes, u"]\r\n");
        for (ProfKey* key = section->m_keys.Head(); key; key = section->m_keys.Next(key)) {
            AppendText(&bytes, key->m_name);
            AppendUnit(&bytes, u'=');
            for (unsigned i = 0; i < key->m_values.Count(); ++i) {
                // A comma is written for null slots too, which keeps later values at their index:
                // a null slot followed by "x" becomes "key=,x", and x returns to slot 1.
                if (i) AppendUnit(&bytes, u',');
                if (key->m_values[i]) AppendValue(&bytes, section, key, key->m_values[i]);
            }
            AppendText(&bytes, u"\r\n");
        }
        AppendText(&bytes, u"\r\n");
    }
    unsigned error = 0;
    HFile file = FileOpen(path, FILE_OPEN_WRITE, &error);
    if (!file) {
        FileNameRec name;
        FileNameRecInit(&name, path);
        LogMsg(LOG_ERROR, u"ProfileSave: cannot open '%s' for writing (error %u); nothing was saved",
               name.name, error);
        return 0;
    }
    FileWrite(file, bytes.Ptr(), bytes.Count());
    HandleClose(file);
    return 1;
}

const wchar* ProfileGetString(HProfile profile, const wchar* sectionStr, const wchar* keyStr,
                              const wchar* defaultValue, unsigned index) {
    CProfile* prof = ProfileFromHandle(profile);
    ASSERT(sectionStr);
    ASSERT(keyStr);
    const wchar* text = SlotText(prof, sectionStr, keyStr, index);
    return text && text[0] ? text : defaultValue;
}

int32_t ProfileGetInt(HProfile profile, const wchar* sectionStr, const wchar* keyStr, int32_t defaultValue,
                      unsigned index) {
    CProfile* prof = ProfileFromHandle(profile);
    ASSERT(sectionStr);
    ASSERT(keyStr);
    return ReadNumber(sectionStr, keyStr, SlotText(prof, sectionStr, keyStr, index), defaultValue, "integer",
                      [](const wchar* text, const wchar** end) { return StrToInt(text, end, 0); });
}

uint32_t ProfileGetUnsigned(HProfile profile, const wchar* sectionStr, const wchar* keyStr,
                            uint32_t defaultValue, unsigned index) {
    CProfile* prof = ProfileFromHandle(profile);
    ASSERT(sectionStr);
    ASSERT(keyStr);
    return ReadNumber(sectionStr, keyStr, SlotText(prof, sectionStr, keyStr, index), defaultValue,
                      "unsigned integer",
                      [](const wchar* text, const wchar** end) { return StrToUnsigned(text, end, 0); });
}

float ProfileGetFloat(HProfile profile, const wchar* sectionStr, const wchar* keyStr, float defaultValue,
                      unsigned index) {
    CProfile* prof = ProfileFromHandle(profile);
    ASSERT(sectionStr);
    ASSERT(keyStr);
    return ReadNumber(sectionStr, keyStr, SlotText(prof, sectionStr, keyStr, index), defaultValue, "float",
                      ReadFloat);
}

unsigned ProfileGetValueCount(HProfile profile, const wchar* sectionStr, const wchar* keyStr) {
    CProfile* prof = ProfileFromHandle(profile);
    ASSERT(sectionStr);
    ASSERT(keyStr);
    ProfKey* key = prof->FindKey(sectionStr, keyStr);
    return key ? key->m_values.Count() : 0;
}

void ProfileSetString(HProfile profile, const wchar* sectionStr, const wchar* keyStr, const wchar* valuestr,
                      unsigned index) {
    CProfile* prof = ProfileFromHandle(profile);
    ASSERT(sectionStr);
    ASSERT(keyStr);
    ASSERT(valuestr);
    // Earlier loads have been parsed by now, so this value replaces theirs. A file loaded
    // afterwards can still replace it in turn.
    ProfKey* key = prof->GetKey(prof->GetSection(sectionStr), keyStr, StrLen(keyStr));
    CProfile::SetValue(key, index, valuestr, StrLen(valuestr));
}

void ProfileSetUnsigned(HProfile profile, const wchar* sectionStr, const wchar* keyStr, uint32_t value,
                        unsigned index) {
    // The largest value, 4294967295, takes ten digits and a terminator, so 16 units are enough.
    wchar text[16];
    StrPrintf(text, arrsize(text), u"%u", value);
    ProfileSetString(profile, sectionStr, keyStr, text, index);
}

HProfKeyEnum ProfKeyEnumCreate(HProfile profile, const wchar* sectionStr) {
    CProfile* prof = ProfileFromHandle(profile);
    ASSERT(sectionStr);
    // The section is looked up, not created, so listing an unknown name leaves the profile
    // unchanged.
    CProfKeyEnum* enumerator = new CProfKeyEnum(prof, prof->FindSection(sectionStr));
    return HandleCast<HProfKeyEnum>(HandleCreate(enumerator, "HProfKeyEnum", 0, nullptr, nullptr));
}

const wchar* ProfKeyEnumNext(HProfKeyEnum enumerator) {
    ASSERT(enumerator);
    CProfKeyEnum* keys = static_cast<CProfKeyEnum*>(HandleGetObject(enumerator, 0));
    ASSERT(keys);
    return keys->Next();
}

HProfSectionEnum ProfSectionEnumCreate(HProfile profile) {
    CProfile* prof = ProfileFromHandle(profile);
    return HandleCast<HProfSectionEnum>(
        HandleCreate(new CProfSectionEnum(prof), "HProfSectionEnum", 0, nullptr, nullptr));
}

const wchar* ProfSectionEnumNext(HProfSectionEnum enumerator) {
    ASSERT(enumerator);
    CProfSectionEnum* sections = static_cast<CProfSectionEnum*>(HandleGetObject(enumerator, 0));
    ASSERT(sections);
    return sections->Next();
}
