// ConstText.cpp: the text group's table list and placeholder rows, and its tables of text files, protected
// strings, fonts, text styles and licence documents.
#include "Vq/Const/Const.h"
#include "Vq/Const/ConstLoad.h"
#include "Vq/Const/ConstTextLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"

#include <cstring>
#include <vector>

namespace {

// ---- Text files --------------------------------------------------------------------------------------

// Languages 11..16 have no text files.
constexpr bool TextFileLanguageHasFiles(unsigned language) {
    // Language 17 is admitted apart from the run 0 to 10, so this is no plain upper bound.
    // TextFileRead refuses a nonzero id for any other language.
    return language <= 10 || language == 17;
}

// Why: FileIdToPath has no string for an id above FILE_ID_MAX, and the ids come from outside.
bool TextFileIdsValid(const char* table, unsigned record, const uint32_t* ids, unsigned count) {
    // Id 0 passes, because ConstTextFileIdStr later turns it into null. The first id above the
    // limit is logged and ends the check.
    for (unsigned i = 0; i < count; ++i)
        if (ids[i] > FILE_ID_MAX) return ConstTextRefuse(table, record, "file id", ids[i]);
    return true;
}

// The read step fills only this staging array, and TextFileCommit derives the strings from it. A
// refused read therefore leaves the strings in use as they were.
uint32_t s_textFileStaged[LANGUAGES][CONST_TEXT_FILES];
// Owns the characters that s_textFileStrs points to. A later commit rewrites these buffers in
// place, so a string handed out earlier does not keep its old text.
ConstFileIdPath s_textFilePaths[LANGUAGES][CONST_TEXT_FILES];
ConstFileIdStr s_textFileStrs[LANGUAGES][CONST_TEXT_FILES];

// One record a language: its 99 file ids (0 = none).
bool TextFileRead(ConstReader& reader) {
    for (unsigned language = 0; language < LANGUAGES; ++language) {
        // The language rule is applied as each id arrives, while the range rule waits until the
        // whole record is staged. Zeros are accepted for every language.
        for (uint32_t& id : s_textFileStaged[language]) {
            id = reader.U32();
            if (id && !TextFileLanguageHasFiles(language))
                return ConstTextRefuse("text files", language, "file id", id);
        }
        if (!TextFileIdsValid("text files", language, s_textFileStaged[language], CONST_TEXT_FILES))
            return false;
    }
    return true;
}

void TextFileCommit() {
    for (unsigned language = 0; language < LANGUAGES; ++language)
        for (unsigned file = 0; file < CONST_TEXT_FILES; ++file)
            s_textFileStrs[language][file] =
                ConstTextFileIdStr(s_textFileStaged[language][file], &s_textFilePaths[language][file]);
}

void TextFileWritePlaceholder(ConstWriter& writer) {
    // Zero is the one id valid for every language, so these rows pass TextFileRead and commit as
    // null strings.
    for (unsigned i = 0; i < LANGUAGES * CONST_TEXT_FILES; ++i) writer.U32(0);
}

// ---- Protected strings -------------------------------------------------------------------------------

constexpr unsigned TEXT_SECURE_BYTES = (CONST_SECURE_STRING_BITS + 7) / 8;
// Why: bits past the last string id would mark strings that do not exist.
constexpr uint8_t TEXT_SECURE_LAST_MASK = (uint8_t)((1u << (CONST_SECURE_STRING_BITS % 8)) - 1);
// With a bit count divisible by 8 the mask would come out as 0 and every bit of the last byte
// would be refused, although all eight would be valid. A remainder of 3 gives (1 << 3) - 1 = 7,
// the three low bits.
static_assert(CONST_SECURE_STRING_BITS % 8 != 0);

uint8_t s_textSecureStaged[TEXT_SECURE_BYTES];
uint8_t s_textSecure[TEXT_SECURE_BYTES];

// One record a byte of the bit array.
bool TextSecureRead(ConstReader& reader) {
    for (uint8_t& bits : s_textSecureStaged) bits = reader.U8();
    const uint8_t last = s_textSecureStaged[TEXT_SECURE_BYTES - 1];
    // Only the last byte can hold surplus bits. With a mask of 0x07, a last byte of 0x0B leaves
    // 0x08 and is refused, while 0x03 leaves nothing and passes.
    if (last & ~TEXT_SECURE_LAST_MASK)
        return ConstTextRefuse("protected strings", TEXT_SECURE_BYTES - 1, "bits", last);
    return true;
}

void TextSecureCommit() {
    memcpy(s_textSecure, s_textSecureStaged, sizeof(s_textSecure));
}

void TextSecureWritePlaceholder(ConstWriter& writer) {
    for (unsigned i = 0; i < TEXT_SECURE_BYTES; ++i) writer.U8(0);
}

// ---- Fonts -------------------------------------------------------------------------------------------

constexpr ConstFontRange s_fontRanges[] = {
    {0x21, 0x7F},     {0xA1, 0xFF},     {0x100, 0x180},   {0x391, 0x460},   {0x2010, 0x266B},
    {0x3000, 0x3020}, {0x3041, 0x3100}, {0x3105, 0x312A}, {0x3131, 0x318F}, {0xAC00, 0xD7A4},
    {0x4E00, 0x9FA6}, {0xF900, 0xFA6B}, {0xFF01, 0xFFE7},
};
// Position ties a range to its glyph file: files[r] of a font serves s_fontRanges[r], so
// reordering the ranges means reordering the ids in the image too. The ranges are not ascending
// (0xAC00 comes before 0x4E00), so a binary search over them would fail.
static_assert(arrsize(s_fontRanges) == CONST_FONT_RANGES);

// Seven 4-byte fields and 13 file ids make 28 + 52 = 80 bytes. FontRead must consume exactly this
// much for each font.
constexpr unsigned FONT_RECORD_BYTES = 7 * 4 + CONST_FONT_RANGES * 4;

// ConstFont holds path strings rather than ids, so the ids wait here beside the row until
// FontCommit converts them.
struct FontStaged {
    ConstFont row; // files still null
    uint32_t fileIds[CONST_FONT_RANGES];
};
FontStaged s_fontStaged[CONST_FONTS];
ConstFont s_font[CONST_FONTS];
ConstFileIdPath s_fontPaths[CONST_FONTS][CONST_FONT_RANGES];

bool FontRead(ConstReader& reader) {
    for (unsigned i = 0; i < CONST_FONTS; ++i) {
        FontStaged& staged = s_fontStaged[i];
        ConstFont& font = staged.row;
        font = {};
        font.family = reader.U32();
        font.variant = reader.U32();
        font.style = reader.U32();
        font.flag = reader.U32();
        font.size = reader.U32();
        font.secondSize = reader.U32();
        font.value = reader.I32();
        for (uint32_t& id : staged.fileIds) id = reader.U32();
        const bool fieldsValid = ConstTextCheckFields("fonts", i,
                                                      {{"family", font.family, 8},
                                                       {"variant", font.variant, 4},
                                                       {"style", font.style, 7},
                                                       {"flag", font.flag, 1}});
        if (!fieldsValid) return false;
        // Checked apart from the other fields because ConstTextCheckFields compares unsigned
        // values with a maximum, and -1 as unsigned is the largest of all. A refused -2 appears in
        // the log as 4294967294.
        if (font.value != 0 && font.value != -1)
            return ConstTextRefuse("fonts", i, "value", (uint32_t)font.value);
        if (!TextFileIdsValid("fonts", i, staged.fileIds, CONST_FONT_RANGES)) return false;
    }
    return true;
}

void FontCommit() {
    for (unsigned i = 0; i < CONST_FONTS; ++i) {
        // The row copy must come before the loop, since it also copies the staged null file
        // pointers and would wipe strings already set.
        s_font[i] = s_fontStaged[i].row;
        for (unsigned r = 0; r < CONST_FONT_RANGES; ++r)
            s_font[i].files[r] = ConstTextFileIdStr(s_fontStaged[i].fileIds[r], &s_fontPaths[i][r]);
    }
}

void FontWritePlaceholder(ConstWriter& writer) {
    // 200 fonts of 80 bytes are written as 4000 zero words. Zero lies within every range FontRead
    // checks.
    for (unsigned i = 0; i < CONST_FONTS * FONT_RECORD_BYTES / 4; ++i) writer.U32(0);
}

// ---- Text styles -------------------------------------------------------------------------------------

// clang-format off
constexpr ConstTxtStyle s_textStyle[] = {
    {0, 0, 0, 240, 240, 240, u"Body"},
    {1, 1, 0, 255, 255, 255, u"Emphasis"},
    {2, 0, 0, 180, 180, 180, u"Deemphasis"},
    {3, 0, 66, 255, 234, 184, nullptr},
    {4, 0, 66, 160, 160, 160, nullptr},
    {5, 0, 66, 255, 245, 223, nullptr},
    {6, 2, 64, 255, 241, 215, nullptr},
    {7, 3, 64, 255, 245, 223, u"Header1"},
    {8, 4, 64, 255, 234, 184, u"Header2"},
    {9, 6, 16, 235, 215, 160, u"BannerSub"},
    {10, 7, 16, 255, 235, 180, nullptr},
    {11, 5, 64, 240, 240, 240, nullptr},
    {12, 0, 0, 15, 15, 15, nullptr},
    {13, 3, 0, 0, 10, 32, nullptr},
    {14, 4, 0, 0, 21, 71, nullptr},
};
// clang-format on
static_assert(arrsize(s_textStyle) == CONST_TEXT_STYLES);

// ---- Licence documents -------------------------------------------------------------------------------

struct EulaStaged {
    uint32_t territory;
    uint32_t fileIds[CONST_TXT_EMB_SLOTS];
};
EulaStaged s_eulaStaged[CONST_EULAS];
ConstEula s_eula[CONST_EULAS];
ConstFileIdPath s_eulaPaths[CONST_EULAS][CONST_TXT_EMB_SLOTS];

// Record: the territory, then the document of each language slot. The second field, 25 in every record,
// is not data and is not in the image.
bool EulaRead(ConstReader& reader) {
    for (unsigned i = 0; i < CONST_EULAS; ++i) {
        EulaStaged& staged = s_eulaStaged[i];
        staged.territory = reader.U32();
        for (uint32_t& id : staged.fileIds) id = reader.U32();
        // Records must stand in territory order, because ConstEulaGetData uses the territory
        // directly as the index.
        if (staged.territory != i)
            return ConstTextRefuse("licence documents", i, "territory", staged.territory);
        if (!TextFileIdsValid("licence documents", i, staged.fileIds, CONST_TXT_EMB_SLOTS)) return false;
    }
    return true;
}

void EulaCommit() {
    for (unsigned i = 0; i < CONST_EULAS; ++i) {
        s_eula[i].territory = s_eulaStaged[i].territory;
        s_eula[i].value = CONST_EULA_VALUE;
        for (unsigned slot = 0; slot < CONST_TXT_EMB_SLOTS; ++slot)
            s_eula[i].files[slot] = ConstTextFileIdStr(s_eulaStaged[i].fileIds[slot], &s_eulaPaths[i][slot]);
    }
}

void EulaWritePlaceholder(ConstWriter& writer) {
    for (unsigned i = 0; i < CONST_EULAS; ++i) {
        // The territory has to be written even in a placeholder: an all-zero record would be
        // refused from territory 1 onwards.
        writer.U32(i);
        for (unsigned slot = 0; slot < CONST_TXT_EMB_SLOTS; ++slot) writer.U32(0);
    }
}

// For each row, record count times record size must equal the bytes its placeholder writer
// produces and its reader consumes; TextCommitPlaceholder asserts this. A licence record, for
// example, is 4 + 11 * 4 = 48 bytes.
const ConstTable s_textFileTables[] = {
    {CONST_CHUNK_TEXT + 0, "text files", LANGUAGES, CONST_TEXT_FILES * 4, TextFileRead, TextFileCommit,
     TextFileWritePlaceholder},
    {CONST_CHUNK_TEXT + 1, "protected strings", TEXT_SECURE_BYTES, 1, TextSecureRead, TextSecureCommit,
     TextSecureWritePlaceholder},
    {CONST_CHUNK_TEXT + 2, "fonts", CONST_FONTS, FONT_RECORD_BYTES, FontRead, FontCommit,
     FontWritePlaceholder},
    {CONST_CHUNK_TEXT + 3, "licence documents", CONST_EULAS, 4 + CONST_TXT_EMB_SLOTS * 4, EulaRead,
     EulaCommit, EulaWritePlaceholder},
};

// ---- The group ---------------------------------------------------------------------------------------

constexpr FConstTables s_textSources[] = {
    ConstTextFileTables, ConstTxtEmbTables, ConstStoreTables, ConstManifestTables, ConstContentTables,
};

// Joins the sources' lists in the order of s_textSources, which is also the order in which
// TextCommitPlaceholder reads and commits the tables.
std::vector<ConstTable> TextGroupBuild() {
    std::vector<ConstTable> tables;
    for (FConstTables source : s_textSources) {
        const ConstTableList list = source();
        tables.insert(tables.end(), list.tables, list.tables + list.count);
    }
    return tables;
}

// Built on the first call and unchanged afterwards, so the pointer ConstTextTables takes from it
// stays valid.
const std::vector<ConstTable>& TextGroup() {
    static const std::vector<ConstTable> s_textGroup = TextGroupBuild();
    return s_textGroup;
}

// As the loader does: every table reads, then every table commits.
bool TextCommitPlaceholder() {
    // Placeholder rows make a round trip through the image format, so they meet the same checks as
    // loaded rows. The reader works on this table's local buffer, so read must copy what it needs
    // into staging.
    for (const ConstTable& table : TextGroup()) {
        TArray<uint8_t> bytes;
        ConstWriter writer(&bytes);
        table.writePlaceholder(writer);
        ConstReader reader(bytes.Ptr(), bytes.Count());
        // The tests run in order: the size must match the table's declaration, the rows must be
        // accepted, and no bytes may remain.
        const bool placeholderReads =
            bytes.Count() == table.count * table.recordBytes && table.read(reader) && !reader.Left();
        ASSERT(placeholderReads);
    }
    for (const ConstTable& table : TextGroup()) table.commit();
    return true;
}

} // namespace

// The static's initialiser runs once, on the first call, and later calls do nothing. A read or
// commit function must not call an accessor that comes back here, because re-entering the
// initialisation of a local static is undefined.
void ConstTextEnsurePlaceholder() {
    static const bool s_textPlaceholderCommitted = TextCommitPlaceholder();
    (void)s_textPlaceholderCommitted;
}

// The result is false in every case, so a reader can log and fail in one return statement.
bool ConstTextRefuse(const char* table, unsigned record, const char* field, uint32_t value) {
    LogMsg(LOG_ERROR, "ConstLoadTables: table \"%s\" record %u: %s %u is out of range; refused", table,
           record, field, value);
    return false;
}

bool ConstTextCheckFields(const char* table, unsigned record, std::initializer_list<ConstTextField> fields) {
    // The maximum is inclusive and the minimum is an implied 0: with a maximum of 8, 8 passes and
    // 9 is refused. Only the first bad field is logged.
    for (const ConstTextField& field : fields)
        if (field.value > field.max) return ConstTextRefuse(table, record, field.name, field.value);
    return true;
}

// The result points into storage, which must live as long as the string is used. For id 0 storage
// is left untouched. Callers pass ids already checked against FILE_ID_MAX by the read step.
ConstFileIdStr ConstTextFileIdStr(uint32_t fileId, ConstFileIdPath* storage) {
    if (!fileId) return nullptr;
    FileIdToPath(fileId, storage->text);
    return storage->text;
}

ConstTableList ConstTextFileTables() {
    return {s_textFileTables, arrsize(s_textFileTables)};
}

ConstTableList ConstTextTables() {
    // Commits the placeholders before handing out the tables. Otherwise the first accessor call
    // after a load would commit them over the loaded rows.
    ConstTextEnsurePlaceholder();
    const std::vector<ConstTable>& tables = TextGroup();
    return {tables.data(), (unsigned)tables.size()};
}

const ConstFileIdStr* ConstTextGetFileIds(unsigned language) {
    if (language >= LANGUAGES) ASSERT_TEXT("index < arrsize(s_fileId)");
    ConstTextEnsurePlaceholder();
    return s_textFileStrs[language];
}

const uint8_t* ConstSecureStrings() {
    ConstTextEnsurePlaceholder();
    return s_textSecure;
}

const ConstFont* ConstFontGetData(unsigned font) {
    if (font >= CONST_FONTS) ASSERT_TEXT("index < arrsize(s_font)");
    ConstTextEnsurePlaceholder();
    return &s_font[font];
}

const ConstFontRange* ConstFontGetRanges() {
    // The ranges are compiled in, so no placeholder commit is needed first.
    return s_fontRanges;
}

const ConstTxtStyle* ConstTxtStyleGetData(unsigned style) {
    if (style >= CONST_TEXT_STYLES) ASSERT_TEXT("index < arrsize(s_textStyle)");
    return &s_textStyle[style];
}

const ConstEula* ConstEulaGetData(unsigned territory) {
    if (territory >= CONST_EULAS) ASSERT_TEXT("index < arrsize(s_eula)");
    ConstTextEnsurePlaceholder();
    // The placeholder call above must come first: before any commit the array is all zeros, and
    // this test would fail for every territory but 0.
    if (s_eula[territory].territory != territory) ASSERT_TEXT("s_eula[index].territory == index");
    return &s_eula[territory];
}
