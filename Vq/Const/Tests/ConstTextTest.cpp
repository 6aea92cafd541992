// ConstTextTest.cpp: the text group's tables read from small images (text files, protected strings, embedded
// translations, fonts, licences, store, manifests, feats, markers, streaks, music), their lookups and rules,
// and the refusal of malformed rows with the tables in use left as they were.
#include "Vq/Const/ConstText.h"
#include "Vq/Const/Const.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Const/ConstSkill.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Platform/Locale/PlatLocaleFake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// The group's chunks, stated here apart from the code.
enum : uint32_t {
    // The ids are spelled out rather than taken from the tables' code, so a chunk that moves or
    // changes its number there makes the lookup by id fail in these tests.
    TEXT_TEST_FILES = CONST_CHUNK_TEXT + 0,       // 18 languages x 99 uint32 file ids
    TEXT_TEST_SECURE = CONST_CHUNK_TEXT + 1,      // 12,538 bytes of bits
    TEXT_TEST_FONTS = CONST_CHUNK_TEXT + 2,       // 200 x {7 uint32, 13 uint32 file ids}
    TEXT_TEST_EULA = CONST_CHUNK_TEXT + 3,        // 7 x {territory, 11 file ids}
    TEXT_TEST_EMB_BYTES = CONST_CHUNK_TEXT + 4,   // the translations' UTF-8 bytes
    TEXT_TEST_EMB = CONST_CHUNK_TEXT + 5,         // 72 x 10 {offset, bytes}
    TEXT_TEST_STORE = CONST_CHUNK_TEXT + 6,       // 101 x 44 bytes
    // The chunks at + 8 and + 9 have no names of their own. The tests reach them as
    // TEXT_TEST_MANIFEST0 + m for m of 1 and 2, which is why the feats start at + 10.
    TEXT_TEST_MANIFEST0 = CONST_CHUNK_TEXT + 7,   // then manifests 1 and 2, uint32 ids
    TEXT_TEST_FEATS = CONST_CHUNK_TEXT + 10,      // 13 x {feat, mission, name text, points}
    TEXT_TEST_FEAT_TEXTS = CONST_CHUNK_TEXT + 11, // 209 x {key, 4 text ids}
    TEXT_TEST_NPC = CONST_CHUNK_TEXT + 12,        // 8 x {id, 3 file ids}
    TEXT_TEST_STREAKS = CONST_CHUNK_TEXT + 13,    // 22 x {flags, float width, file, colour}
    TEXT_TEST_MUSIC = CONST_CHUNK_TEXT + 14,      // 23 x {key, value}
};
// The size of the translations' byte chunk. The tests use it to place one text flush with the
// pool's end and to describe others that run past it, so it has to match the size the placeholder
// writes.
constexpr unsigned TEXT_TEST_POOL_BYTES = 98304;

// The group's chunks as a test sets them: the placeholder rows, then the case's changes.
class CTextTestImage {
public:
    // Each image starts as its own copy of the shared placeholder, so a case's changes stay in
    // that image and the next one starts from unchanged rows.
    CTextTestImage() : m_chunks(Placeholders()) {}
    // Sets a field of bytes (1, 2 or 4) at offset within record of chunk, little-endian.
    void Set(uint32_t chunk, unsigned record, unsigned offset, unsigned bytes, uint32_t value) {
        // The position comes from the table's own record size: a font record is 20 uint32, 80
        // bytes, so offset 76 of record 5 is byte 5 * 80 + 76 = 476. The at() below throws on a
        // byte past the chunk instead of writing outside it.
        const unsigned at = record * Table(chunk).recordBytes + offset;
        for (unsigned i = 0; i < bytes; ++i) Chunk(chunk).at(at + i) = (uint8_t)(value >> (8 * i));
    }
    // Writes consecutive uint32 fields from the start of the record. Fields beyond the list keep
    // what they had, so {key, i} on a feat text sets the key and the first text and leaves the
    // other three.
    void SetFields(uint32_t chunk, unsigned record, std::initializer_list<uint32_t> fields) {
        unsigned offset = 0;
        // The expression advances offset and takes 4 off again, so the first field goes to 0, the
        // second to 4 and so on.
        for (uint32_t field : fields) Set(chunk, record, (offset += 4) - 4, 4, field);
    }
    // Stores the float's exact bit pattern, as the reader's Error line prints it: 1.5f is
    // 0x3FC00000, shown there as 1069547520.
    void SetFloat(uint32_t chunk, unsigned record, unsigned offset, float value) {
        uint32_t bits;
        memcpy(&bits, &value, sizeof(bits));
        Set(chunk, record, offset, 4, bits);
    }
    // A translation of text index in slot (1..10), its UTF-8 bytes at offset in the pool.
    void SetTranslation(unsigned index, unsigned slot, unsigned offset, const std::string& utf8) {
        // The copy has no bounds check of its own: offset plus the text's size must stay within
        // the pool. Rows meant to point outside it are therefore written with SetFields, which
        // leaves the pool's bytes alone.
        std::copy(utf8.begin(), utf8.end(), Chunk(TEXT_TEST_EMB_BYTES).begin() + offset);
        // Ten records per text, one for each slot from 1: text 5 in slot 4 is record 5 * 10 + 4 -
        // 1 = 53. Slot 0 is the default text and has no record, so passing 0 would hit the record
        // before this text's first.
        SetFields(TEXT_TEST_EMB, index * 10 + slot - 1, {offset, (uint32_t)utf8.size()});
    }
    // Reads every chunk, then commits them all only when every one read cleanly, as the loader does.
    bool Load() const {
        // The chunks are walked in the order of ConstTextTables, the same order m_chunks is filled
        // in, so i selects both the table and its bytes.
        const ConstTableList list = ConstTextTables();
        for (unsigned i = 0; i < list.count; ++i) {
            const ConstTable& table = list.tables[i];
            EXPECT_EQ(m_chunks[i].size(), table.count * table.recordBytes) << table.name;
            ConstReader reader(m_chunks[i].data(), (unsigned)m_chunks[i].size());
            // Leaves at the first refused chunk, before any commit. Later chunks are not read, so
            // the Error line a case looks for comes from the first table that objects.
            if (!table.read(reader)) return false;
            EXPECT_EQ(reader.Left(), 0u) << table.name;
        }
        // Committing is a second pass on purpose: done inside the loop above, a refusal in a later
        // chunk would leave the earlier tables already replaced.
        for (unsigned i = 0; i < list.count; ++i) list.tables[i].commit();
        return true;
    }

private:
    // The placeholder chunks, written once. Why: they never change, and writing them field by field took
    // most of the time of a case that builds an image per malformed row.
    static const std::vector<std::vector<uint8_t>>& Placeholders() {
        // A local static is initialised on the first call only, by running the lambda once. The
        // constructor copies the result, so nothing may write through this reference.
        static const std::vector<std::vector<uint8_t>> s_chunks = [] {
            std::vector<std::vector<uint8_t>> chunks;
            const ConstTableList list = ConstTextTables();
            for (unsigned i = 0; i < list.count; ++i) {
                TArray<uint8_t> bytes;
                ConstWriter writer(&bytes);
                list.tables[i].writePlaceholder(writer);
                // Copies the written bytes into the vector, because the TArray they were written
                // to is gone at the end of this pass.
                chunks.emplace_back(bytes.Ptr(), bytes.Ptr() + bytes.Count());
            }
            return chunks;
        }();
        return s_chunks;
    }
    // Turns a chunk id into its position in the group's list. An id not in the list fails the test
    // but still returns 0, so the caller goes on with the first table rather than an index outside
    // the list.
    unsigned Index(uint32_t chunk) const {
        const ConstTableList list = ConstTextTables();
        for (unsigned i = 0; i < list.count; ++i)
            if (list.tables[i].chunkId == chunk) return i;
        ADD_FAILURE() << "no chunk " << chunk;
        return 0;
    }
    const ConstTable& Table(uint32_t chunk) const { return ConstTextTables().tables[Index(chunk)]; }
    std::vector<uint8_t>& Chunk(uint32_t chunk) { return m_chunks[Index(chunk)]; }

    // One byte vector per table, by position in ConstTextTables and not by chunk id; Index
    // converts between the two.
    std::vector<std::vector<uint8_t>> m_chunks;
};

// Building a u16string from a null pointer is undefined, so a missing text becomes "(null)". A
// comparison with a real text then fails with a readable message.
std::u16string TextTestWide(const wchar* text) {
    return text ? std::u16string(text) : std::u16string(u"(null)");
}

// The tables hold file ids in their path form, so expected ids go through the same conversion
// before they are compared. The buffer has room for two units and the terminator.
std::u16string TextTestPath(uint32_t fileId) {
    wchar path[3];
    FileIdToPath(fileId, path);
    return path;
}

// A locale of each embedded-text slot 1..10.
const char* const s_textTestSlotLocale[] = {"ko_KR.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8", "it_IT.UTF-8",
                                            "es_ES.UTF-8", "zh_TW.UTF-8", "zh_CN.UTF-8", "ja_JP.UTF-8",
                                            "pl_PL.UTF-8", "ru_RU.UTF-8"};

// Appends a text so that differing texts give differing numbers. Null becomes 0xFFFFFFFF, which no
// 16-bit unit can equal, while an empty text becomes a lone 0. The closing 0 keeps neighbours
// apart: "ab", "c" and "a", "bc" give different lists.
void TextTestPutText(std::vector<uint32_t>* out, const wchar* text) {
    if (!text) {
        out->push_back(0xFFFFFFFF);
        return;
    }
    for (const wchar* at = text; *at; ++at) out->push_back(*at);
    out->push_back(0);
}

// Appends the text files, protected strings, embedded texts, fonts and licences, read through the
// public accessors. The order is fixed, so two lists taken at different times can be compared
// number by number.
void TextTestPutInUseTexts(std::vector<uint32_t>* out) {
    for (unsigned language = 0; language < LANGUAGES; ++language)
        for (unsigned file = 0; file < CONST_TEXT_FILES; ++file)
            TextTestPutText(out, ConstTextGetFileIds(language)[file]);
    const uint8_t* secure = ConstSecureStrings();
    // The bit count is rounded up to whole bytes, so a last byte that is only partly used is
    // included as well.
    out->insert(out->end(), secure, secure + (CONST_SECURE_STRING_BITS + 7) / 8);
    for (const char* locale : s_textTestSlotLocale) {
        // The accessor takes no slot and picks the translation from the locale, so each slot's
        // column can be reached only by setting a locale that maps to it.
        PlatLocaleSetFake(locale);
        for (unsigned index = 0; index < TEXTEMBS; ++index) TextTestPutText(out, ConstTxtEmbGetText(index));
    }
    // Without this the Russian locale of the loop's last pass would stay set for whatever asks for
    // an embedded text next.
    PlatLocaleSetFake(nullptr);
    for (unsigned i = 0; i < CONST_FONTS; ++i) {
        const ConstFont& f = *ConstFontGetData(i);
        // The value is signed, and a braced list of uint32_t refuses an implicit conversion from
        // it, hence the cast; -1 is recorded as 0xFFFFFFFF.
        out->insert(out->end(),
                    {f.family, f.variant, f.style, f.flag, f.size, f.secondSize, (uint32_t)f.value});
        for (const wchar* file : f.files) TextTestPutText(out, file);
    }
    for (unsigned i = 0; i < CONST_EULAS; ++i) {
        out->push_back(ConstEulaGetData(i)->territory);
        for (const wchar* file : ConstEulaGetData(i)->files) TextTestPutText(out, file);
    }
}

// The second half of the snapshot: store, manifests, feats, feat texts, markers, streak classes
// and music, again in a fixed order.
void TextTestPutInUseContent(std::vector<uint32_t>* out) {
    for (unsigned i = 0; i < CONST_STORE_ENTRIES; ++i) {
        const ConstStoreEntry& e = *ConstStoreGetEntry(i);
        out->insert(out->end(), {e.entry, e.category, e.subKind, e.region, e.nameText, e.secondText, e.kind,
                                 e.thirdText, e.iconFile, e.secondFile, e.sharedFile, e.furtherFile});
    }
    for (unsigned m = 0; m < 3; ++m) {
        unsigned count;
        const uint32_t* ids = ConstManifestGet(m, &count);
        out->insert(out->end(), ids, ids + count);
    }
    for (unsigned i = 0; i < CONST_FEATS; ++i) {
        const ConstFeat& f = *ConstFeatGetData(i);
        out->insert(out->end(), {f.feat, f.mission, f.nameText, f.points});
    }
    // One enumeration covers a single key, so a list taken while other keys are loaded would leave
    // their texts out. The snapshots are taken with the placeholder in use.
    unsigned cursor = 0; // the placeholder's feat texts all have key 0
    while (const ConstFeatText* text = ConstFeatEnumByKey(0, &cursor))
        out->insert(out->end(), {text->key, text->texts[0], text->texts[1], text->texts[2], text->texts[3]});
    for (unsigned i = 0; i < CONST_NPC_BANGS; ++i) {
        const ConstNpcBang& b = *ConstNpcBangGetData(i);
        out->insert(out->end(), {b.id, b.files[0], b.files[1], b.files[2]});
    }
    for (unsigned i = 0; i < CONST_STREAK_CLASSES; ++i) {
        const ConstStreakClass& s = *ConstStreakGetClass(i);
        uint32_t width;
        // The width is recorded by its bits, so even the smallest change shows and no float
        // comparison is involved.
        memcpy(&width, &s.width, sizeof(width));
        out->insert(out->end(), {s.flags, width, s.file, s.colour});
    }
    for (unsigned i = 0; i < CONST_MUSIC_PARAMS; ++i) {
        uint32_t key, value;
        ConstMusicGetParams(i, &key, &value);
        out->insert(out->end(), {key, value});
    }
}

// Everything the group's accessors answer, as one list of numbers.
std::vector<uint32_t> TextTestInUse() {
    // Texts first, then content. MalformedRowsAreRefusedWithTheTablesInUseUnchanged takes this
    // list once before its cases and again after each one.
    std::vector<uint32_t> all;
    TextTestPutInUseTexts(&all);
    TextTestPutInUseContent(&all);
    return all;
}

// Kept at namespace scope because the log handler is a plain function and has no object in which
// to hold what it saw.
std::vector<std::u16string> s_textTestErrors;
unsigned TextTestRecordError(unsigned severity, const wchar* text) {
    // Other severities are dropped, so Errors() holds only the lines a refused row could have
    // caused.
    if (severity == LOG_ERROR) s_textTestErrors.push_back(text);
    return 0;
}

// The Error lines recorded, and the placeholder rows in use again after each test.
class ConstTextGroup : public testing::Test {
protected:
    void SetUp() override {
        LogAddHandler(TextTestRecordError);
        // Drops the lines an earlier test left behind, so a search in Errors() can match only what
        // this test logged.
        s_textTestErrors.clear();
    }
    // Runs even when an ASSERT ended the test early, so a test may leave its own image and locale
    // in place. Loading an unchanged image commits the placeholder rows again, which tests that
    // load nothing themselves rely on, such as the one expecting two store categories.
    void TearDown() override {
        LogRemoveHandler(TextTestRecordError);
        PlatLocaleSetFake(nullptr);
        EXPECT_TRUE(CTextTestImage().Load());
    }
    // Joins the recorded lines, one per row. Each 16-bit unit is cut down to a char, which keeps
    // plain ASCII messages intact and would garble other characters.
    static std::string Errors() {
        std::string all;
        for (const std::u16string& line : s_textTestErrors)
            all += std::string(line.begin(), line.end()) + "\n";
        return all;
    }
};

// ---- Embedded texts ------------------------------------------------------------------------------------

struct TextTestSlotCase {
    // The inputs of one slot choice and its result: a code page group, a language and the slot
    // expected. Slot 0 stands for the default text.
    unsigned group;
    unsigned language;
    unsigned slot;
};
// In each pair that selects a translation the slot equals the language, from {1, 2, 2} to {7, 10,
// 10}. The other rows mix groups and languages that are valid apart but do not belong together,
// such as group 3 with language 7.
const TextTestSlotCase s_textTestSlotCases[] = {
    {1, 2, 2}, {1, 3, 3},  {1, 4, 4},  {1, 5, 5}, // Western European with French..Spanish
    {1, 1, 0},                                    // code page 1252 with Korean: no pair, the default
    {1, 0, 0}, {1, 6, 0},  {1, 10, 0},            // nor with English or another language
    {2, 1, 1}, {2, 2, 0},                         // Korean only with Korean
    {3, 6, 6}, {4, 7, 7},  {5, 8, 8},  {6, 9, 9}, {7, 10, 10}, {3, 7, 0}, {4, 6, 0},
    {5, 1, 0}, {6, 10, 0}, {7, 9, 0},  {0, 2, 0}, {0, 1, 0},   {0, 0, 0}, // another code page never selects
};

TEST(ConstTxtEmbSlot, OnlyTheCodePageAndLanguagePairsSelectATranslation) {
    for (const TextTestSlotCase& c : s_textTestSlotCases) {
        SCOPED_TRACE(testing::Message() << "group " << c.group << " language " << c.language);
        EXPECT_EQ(ConstTxtEmbGetSlot(c.group, c.language), c.slot);
    }
}

TEST_F(ConstTextGroup, TranslationsComeFromTheImageForTheLocalesSlot) {
    CTextTestImage image;
    // Text 13 gets two translations side by side in the pool: "D'accord" takes bytes 0 to 7, so
    // the Korean one starts at 8. A wrong offset or length would mix the two.
    image.SetTranslation(13, 2, 0, "D'accord");
    image.SetTranslation(13, 1, 8, "\xED\x99\x95\xEC\x9D\xB8"); // two Hangul syllables
    const std::string russian = "\xD0\x9E\xD0\x9A"; // two Cyrillic letters, at the pool's very end
    // The very last record, 71 * 10 + 10 - 1 = 719, with its four bytes at 98300 to 98303. A text
    // that ends exactly at the pool's end must be accepted; the malformed rows include one that
    // ends a byte later.
    image.SetTranslation(71, 10, TEXT_TEST_POOL_BYTES - (unsigned)russian.size(), russian);
    ASSERT_TRUE(image.Load()) << Errors();
    struct {
        const char* locale;
        unsigned index;
        std::u16string text;
    } const cases[] = {
        {"fr_FR.UTF-8", 13, u"D'accord"},
        {"ko_KR.UTF-8", 13, u"\uD655\uC778"},
        {"ru_RU.UTF-8", 71, u"\u041E\u041A"},
        {"de_DE.UTF-8", 13, u"OK"},                    // no German translation: the default
        {"fr_FR.UTF-8", 14, u"Connecting to Corvane"}, // another text without one
        {"en_US.UTF-8", 13, u"OK"},
        {"C", 13, u"OK"},
    };
    // The image is loaded once and only the locale changes, so this also shows that the slot
    // follows the locale in force at each call and is not settled when the tables are loaded.
    // TearDown puts the locale back.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        PlatLocaleSetFake(c.locale);
        EXPECT_EQ(TextTestWide(ConstTxtEmbGetText(c.index)), c.text);
    }
}

// ---- Malformed rows ------------------------------------------------------------------------------------

struct TextTestBadCase {
    // One malformed row: a label for the trace, the change that spoils a placeholder image, and a
    // part of the Error line expected. The lambdas capture nothing, so they convert to plain
    // function pointers.
    const char* what;
    void (*make)(CTextTestImage& image);
    const char* error; // what the Error line says
};
// Each case spoils one place and expects the table, record and value to be named. The record can
// be a later one than was changed: key 5 in feat text 4 makes record 5, still 0, the one out of
// order. For the repeated manifest id, 0x20000 + 99 = 131171 is what the placeholder already has
// in record 99. In the last byte of the protected strings bits 0 and 1 are strings 100,296 and
// 100,297, so 0x07 marks one too many.
const TextTestBadCase s_textTestBadCases[] = {
    {"a file for language 13", [](CTextTestImage& i) { i.Set(TEXT_TEST_FILES, 13, 20, 4, 77); },
     "table \"text files\" record 13: file id 77"},
    {"a text file past the archive's ids",
     [](CTextTestImage& i) { i.Set(TEXT_TEST_FILES, 17, 0, 4, FILE_ID_MAX + 1); },
     "table \"text files\" record 17: file id 4261478401"},
    {"a glyph file past the archive's ids",
     [](CTextTestImage& i) { i.Set(TEXT_TEST_FONTS, 5, 28 + 12 * 4, 4, 0xFFFFFFFF); },
     "table \"fonts\" record 5: file id 4294967295"},
    {"a licence file past the archive's ids",
     [](CTextTestImage& i) { i.Set(TEXT_TEST_EULA, 0, 4, 4, 0xFFFFFFFF); },
     "table \"licence documents\" record 0: file id 4294967295"},
    {"a protected string past the last id",
     [](CTextTestImage& i) { i.Set(TEXT_TEST_SECURE, 12537, 0, 1, 0x07); },
     "table \"protected strings\" record 12537: bits 7"},
    {"a translation past the pool",
     [](CTextTestImage& i) {
         // The text would cover bytes 98300 to 98304, and the pool's last byte is 98303. The
         // offset is valid here, so the length is the value reported.
         i.SetFields(TEXT_TEST_EMB, 3, {TEXT_TEST_POOL_BYTES - 4, 5});
     },
     "table \"embedded texts\" record 3: bytes 5"},
    {"a translation starting past the pool",
     [](CTextTestImage& i) {
         // In 32 bits, 0xFFFFFFFF + 1 wraps to 0, so a check of the sum alone would let this row
         // through. The Error line must name the offset itself.
         i.SetFields(TEXT_TEST_EMB, 3, {0xFFFFFFFF, 1});
     },
     "table \"embedded texts\" record 3: offset 4294967295"},
    {"a translation not in UTF-8", [](CTextTestImage& i) { i.SetTranslation(5, 4, 10, "ab\xC3\x28"); },
     "table \"embedded texts\" record 53: text not in UTF-8 at 10"},
    {"a terminator inside a translation",
     [](CTextTestImage& i) { i.SetTranslation(5, 4, 10, std::string("ab\0cd", 5)); },
     "table \"embedded texts\" record 53: text with a terminator at 10"},
    {"font family 9", [](CTextTestImage& i) { i.Set(TEXT_TEST_FONTS, 5, 0, 4, 9); },
     "table \"fonts\" record 5: family 9"},
    {"font style 8", [](CTextTestImage& i) { i.Set(TEXT_TEST_FONTS, 5, 8, 4, 8); },
     "table \"fonts\" record 5: style 8"},
    {"font value 1", [](CTextTestImage& i) { i.Set(TEXT_TEST_FONTS, 199, 24, 4, 1); },
     "table \"fonts\" record 199: value 1"},
    {"a licence of another territory", [](CTextTestImage& i) { i.Set(TEXT_TEST_EULA, 3, 0, 4, 4); },
     "table \"licence documents\" record 3: territory 4"},
    {"store category 2", [](CTextTestImage& i) { i.Set(TEXT_TEST_STORE, 7, 4, 1, 2); },
     "table \"store entries\" record 7: category 2"},
    {"store sub-kind 2", [](CTextTestImage& i) { i.Set(TEXT_TEST_STORE, 7, 5, 1, 2); },
     "table \"store entries\" record 7: sub-kind 2"},
    {"store padding not zero", [](CTextTestImage& i) { i.Set(TEXT_TEST_STORE, 7, 6, 2, 0x100); },
     "table \"store entries\" record 7: zero bytes 256"},
    {"store region 7", [](CTextTestImage& i) { i.Set(TEXT_TEST_STORE, 7, 8, 4, 7); },
     "table \"store entries\" record 7: region 7"},
    {"store kind 4", [](CTextTestImage& i) { i.Set(TEXT_TEST_STORE, 100, 20, 4, 4); },
     "table \"store entries\" record 100: kind 4"},
    {"a store text past the texts", [](CTextTestImage& i) { i.Set(TEXT_TEST_STORE, 0, 24, 4, 100299); },
     "table \"store entries\" record 0: third text 100299"},
    {"a repeated manifest id",
     [](CTextTestImage& i) { i.Set(TEXT_TEST_MANIFEST0 + 1, 100, 0, 4, 0x20000 + 99); },
     "table \"manifest 1\" record 100: id (not above the one before) 131171"},
    {"manifest id 0", [](CTextTestImage& i) { i.Set(TEXT_TEST_MANIFEST0 + 2, 0, 0, 4, 0); },
     "table \"manifest 2\" record 0: id (not above the one before) 0"},
    {"feat points 20", [](CTextTestImage& i) { i.Set(TEXT_TEST_FEATS, 2, 12, 4, 20); },
     "table \"feats\" record 2: points 20"},
    {"a feat mission past the missions", [](CTextTestImage& i) { i.Set(TEXT_TEST_FEATS, 12, 4, 4, 881); },
     "table \"feats\" record 12: mission 881"},
    {"feat texts out of order", [](CTextTestImage& i) { i.Set(TEXT_TEST_FEAT_TEXTS, 4, 0, 4, 5); },
     "table \"feat texts\" record 5: key (below the one before) 0"},
    {"a feat text past the texts", [](CTextTestImage& i) { i.Set(TEXT_TEST_FEAT_TEXTS, 208, 16, 4, 100299); },
     "table \"feat texts\" record 208: text 100299"},
    {"streak class 0 with flags", [](CTextTestImage& i) { i.Set(TEXT_TEST_STREAKS, 0, 0, 4, 0x80); },
     "table \"streak classes\" record 0: flags 128"},
    {"a streak class without flags", [](CTextTestImage& i) { i.Set(TEXT_TEST_STREAKS, 3, 0, 4, 0); },
     "table \"streak classes\" record 3: flags 0"},
    {"a streak width above 1", [](CTextTestImage& i) { i.SetFloat(TEXT_TEST_STREAKS, 3, 4, 1.5f); },
     "table \"streak classes\" record 3: width (float bits) 1069547520"},
    {"a streak width below 0.1", [](CTextTestImage& i) { i.SetFloat(TEXT_TEST_STREAKS, 3, 4, 0.05f); },
     "table \"streak classes\" record 3: width (float bits) 1028443341"},
    {"a streak width that is no number", [](CTextTestImage& i) { i.SetFloat(TEXT_TEST_STREAKS, 3, 4, NAN); },
     "table \"streak classes\" record 3: width (float bits) 2143289344"},
};

TEST_F(ConstTextGroup, MalformedRowsAreRefusedWithTheTablesInUseUnchanged) {
    // Taken from the placeholder rows. No case should commit anything, so the same list serves for
    // all of them, and a table that did change would also fail the cases after it.
    const std::vector<uint32_t> before = TextTestInUse();
    for (const TextTestBadCase& c : s_textTestBadCases) {
        SCOPED_TRACE(c.what);
        // Otherwise a line logged for an earlier case could satisfy the search of this one.
        s_textTestErrors.clear();
        // A fresh image per case keeps the malformed places from adding up, so the refusal comes
        // from this row alone.
        CTextTestImage image;
        c.make(image);
        EXPECT_FALSE(image.Load());
        EXPECT_NE(Errors().find(c.error), std::string::npos) << Errors();
        EXPECT_TRUE(TextTestInUse() == before);
    }
}

// ---- Text files, protected strings, fonts, licences ----------------------------------------------------

TEST_F(ConstTextGroup, TextFilesBecomeFileIdStringsAndLanguagesElevenToSixteenHaveNone) {
    for (const unsigned language : {0u, 12u, 17u}) {
        SCOPED_TRACE(language);
        for (unsigned file = 0; file < CONST_TEXT_FILES; ++file)
            EXPECT_EQ(ConstTextGetFileIds(language)[file], nullptr); // the placeholder names none
    }
    CTextTestImage image;
    // Every file gets an id of its own, 1 + language * 1000 + file: file 5 of language 10 is
    // 10006. With 99 files a language stays inside its thousand, so a swapped row or column shows.
    // Languages 11 to 16 are passed over because an image that names a file for them is refused.
    for (unsigned language = 0; language < LANGUAGES; ++language)
        for (unsigned file = 0; file < CONST_TEXT_FILES; ++file)
            if (language <= 10 || language == 17)
                image.Set(TEXT_TEST_FILES, language, file * 4, 4, 1 + language * 1000 + file);
    // Replaces the 17099 the loop put in the last field of the last row with an id that does not
    // fit in 16 bits.
    image.Set(TEXT_TEST_FILES, 17, 98 * 4, 4, 70000);
    ASSERT_TRUE(image.Load()) << Errors();
    EXPECT_EQ(TextTestWide(ConstTextGetFileIds(0)[0]), TextTestPath(1));
    EXPECT_EQ(TextTestWide(ConstTextGetFileIds(10)[5]), TextTestPath(10006));
    EXPECT_EQ(TextTestWide(ConstTextGetFileIds(17)[98]), TextTestPath(70000));
    for (unsigned language = 11; language <= 16; ++language)
        for (unsigned file = 0; file < CONST_TEXT_FILES; ++file)
            EXPECT_EQ(ConstTextGetFileIds(language)[file], nullptr) << language;
}

TEST_F(ConstTextGroup, TheLastProtectedStringIsMarked) {
    EXPECT_EQ(ConstSecureStrings()[12537], 0); // the placeholder protects none
    CTextTestImage image;
    // Bit b of byte n stands for string n * 8 + b, so bit 1 of byte 12537 is 12537 * 8 + 1 =
    // 100,297.
    image.Set(TEXT_TEST_SECURE, 12537, 0, 1, 0x02); // string 100,297
    image.Set(TEXT_TEST_SECURE, 0, 0, 1, 0x01);     // string 0
    ASSERT_TRUE(image.Load()) << Errors();
    EXPECT_EQ(ConstSecureStrings()[12537], 0x02);
    EXPECT_EQ(ConstSecureStrings()[0], 0x01);
}

TEST_F(ConstTextGroup, AFontRecordReadsFieldByFieldWithItsGlyphFiles) {
    CTextTestImage image;
    // Seven number fields, then the first glyph file at offset 28. The number fields sit at the
    // highest family and style the reader takes, as 9 and 8 are refused, and 0xFFFFFFFF has to
    // come back as the signed -1.
    image.SetFields(TEXT_TEST_FONTS, 199, {8, 4, 7, 1, 12, 14, 0xFFFFFFFF, 500});
    // The thirteenth and last glyph file, at 28 + 48 = 76. Files 1 to 11 are left alone and must
    // stay null, which would catch a read shifted by one field.
    image.Set(TEXT_TEST_FONTS, 199, 28 + 12 * 4, 4, 0x20000);
    ASSERT_TRUE(image.Load()) << Errors();
    const ConstFont& font = *ConstFontGetData(199);
    EXPECT_EQ(font.family, 8u);
    EXPECT_EQ(font.variant, 4u);
    EXPECT_EQ(font.style, 7u);
    EXPECT_EQ(font.flag, 1u);
    EXPECT_EQ(font.size, 12u);
    EXPECT_EQ(font.secondSize, 14u);
    EXPECT_EQ(font.value, -1);
    EXPECT_EQ(TextTestWide(font.files[0]), TextTestPath(500));
    EXPECT_EQ(TextTestWide(font.files[12]), TextTestPath(0x20000));
    for (unsigned range = 1; range < 12; ++range) EXPECT_EQ(font.files[range], nullptr) << range;
    EXPECT_EQ(ConstFontGetData(0)->files[0], nullptr);
}

TEST(ConstFontRanges, ThirteenRangesThatNeverOverlapFromTheFirstPrintableCharacter) {
    const ConstFontRange* ranges = ConstFontGetRanges();
    EXPECT_EQ(ranges[0].first, 0x21u);
    // A range may begin at the value where another ends, so last counts as the first character
    // outside the range. Each range is compared with all the earlier ones because no sorted order
    // is assumed.
    for (unsigned r = 0; r < CONST_FONT_RANGES; ++r) {
        EXPECT_LT(ranges[r].first, ranges[r].last) << r;
        for (unsigned other = 0; other < r; ++other)
            EXPECT_TRUE(ranges[r].last <= ranges[other].first || ranges[other].last <= ranges[r].first)
                << r << " overlaps " << other;
    }
}

TEST_F(ConstTextGroup, LicenceDocumentsSitAtTheirTerritories) {
    for (unsigned territory = 0; territory < CONST_EULAS; ++territory) {
        EXPECT_EQ(ConstEulaGetData(territory)->territory, territory);
        EXPECT_EQ(ConstEulaGetData(territory)->value, 25u);
    }
    CTextTestImage image;
    // The territory takes the first four bytes and files follow, so file 10 is at 4 + 40 = 44, the
    // record's last field. The value of 25 checked below has no field in the record and must
    // survive the load.
    image.Set(TEXT_TEST_EULA, 6, 4 + 10 * 4, 4, 4242); // territory 6, Russian
    ASSERT_TRUE(image.Load()) << Errors();
    EXPECT_EQ(TextTestWide(ConstEulaGetData(6)->files[10]), TextTestPath(4242));
    EXPECT_EQ(ConstEulaGetData(6)->files[0], nullptr);
    EXPECT_EQ(ConstEulaGetData(6)->value, 25u);
}

TEST(ConstTextPrinted, StylesAndGlowsSitAtTheirIds) {
    // The accessors take an index, while callers hold a style or glow id. That works only as long
    // as each row's id equals its position.
    for (unsigned style = 0; style < CONST_TEXT_STYLES; ++style)
        EXPECT_EQ(ConstTxtStyleGetData(style)->style, style);
    EXPECT_EQ(TextTestWide(ConstTxtStyleGetData(9)->name), u"BannerSub");
    EXPECT_EQ(ConstTxtStyleGetData(10)->name, nullptr);
    for (unsigned glow = 0; glow < CONST_GLOWS; ++glow) EXPECT_EQ(ConstGlowGetData(glow)->glow, glow);
    EXPECT_EQ(ConstGlowGetData(6)->colour, 0xE987A7u); // (233, 135, 167): red in bits 16-23
}

// ---- Store -------------------------------------------------------------------------------------------

TEST_F(ConstTextGroup, TheStoreIndexPutsTheCategoryZeroEntriesBeforeTheOthersInTheStartUpSortsOrder) {
    // The placeholder: two categories (the store fixture's hand-made rows of category 1), covering every entry.
    ASSERT_EQ(ConstStoreGetCategoryCount(), 2u);
    // A category's last pointer is inclusive, hence the + 1. Subtracting across two categories is
    // meaningful because both point into one index in which the second follows the first.
    EXPECT_EQ(ConstStoreGetCategory(1)->last - ConstStoreGetCategory(0)->first + 1, (long)CONST_STORE_ENTRIES);

    // 36 category-0 entries spread among 65 of category 1.
    CTextTestImage image;
    ConstSortEntry expected[CONST_STORE_ENTRIES];
    unsigned zeros = 0;
    for (unsigned i = 0; i < CONST_STORE_ENTRIES; ++i) {
        // Picks the records where i * 36 / 101 steps up to the next whole number. The quotient
        // runs from 0 to 36 and rises by at most 1, so there are exactly 36 of them: the first is
        // i = 2, where 72 / 101 is 0 and 108 / 101 is 1, and the last is i = 100.
        const uint8_t category =
            (i * 36 / CONST_STORE_ENTRIES) != ((i + 1) * 36 / CONST_STORE_ENTRIES) ? 0 : 1;
        zeros += category == 0;
        image.Set(TEXT_TEST_STORE, i, 4, 1, category);
        expected[i] = {category, i};
    }
    ASSERT_EQ(zeros, 36u);
    // The expected order comes from the sort itself, because entries with equal categories need
    // not stay in record order. Filling the list by record number would assume that they do.
    ConstSortIndex(expected, CONST_STORE_ENTRIES);
    ASSERT_TRUE(image.Load()) << Errors();
    ASSERT_EQ(ConstStoreGetCategoryCount(), 2u);
    const ConstStoreCategory& first = *ConstStoreGetCategory(0);
    const ConstStoreCategory& second = *ConstStoreGetCategory(1);
    EXPECT_EQ(first.last - first.first + 1, 36);
    EXPECT_EQ(second.first, first.last + 1);
    EXPECT_EQ(second.last - second.first + 1, 65);
    for (unsigned n = 0; n < CONST_STORE_ENTRIES; ++n) {
        // From n = 36 on this reads past the first category's last pointer into the second
        // category's entries, which works because the two are adjacent in one index.
        const ConstStoreEntry* entry = first.first[n];
        EXPECT_EQ(entry, ConstStoreGetEntry(expected[n].index)) << n;
        EXPECT_EQ(entry->category, n < 36 ? 0 : 1) << n;
    }
}

TEST_F(ConstTextGroup, AStoreEntryReadsFieldByField) {
    CTextTestImage image;
    // Eleven words fill the 44-byte record. The second word is only a filler: its four bytes are
    // the category, the sub-kind and two padding bytes, which the next three lines set one by one.
    // All the values differ, so two exchanged fields cannot pass.
    image.SetFields(TEXT_TEST_STORE, 100, {100, 0, 6, 11, 12, 3, 13, 14, 15, 16, 17});
    image.Set(TEXT_TEST_STORE, 100, 4, 1, 1);
    // 250 is accepted although 2 is refused, so the sub-kind is not a plain range from 0 upwards.
    image.Set(TEXT_TEST_STORE, 100, 5, 1, 250);
    image.Set(TEXT_TEST_STORE, 100, 6, 2, 0);
    ASSERT_TRUE(image.Load()) << Errors();
    const ConstStoreEntry& e = *ConstStoreGetEntry(100);
    const std::vector<uint32_t> fields = {e.entry,    e.category,   e.subKind,    e.region,
                                          e.nameText, e.secondText, e.kind,       e.thirdText,
                                          e.iconFile, e.secondFile, e.sharedFile, e.furtherFile};
    EXPECT_EQ(fields, (std::vector<uint32_t>{100, 1, 250, 6, 11, 12, 3, 13, 14, 15, 16, 17}));
}

struct TextTestRegionCase {
    unsigned territory;
    unsigned language;
    unsigned region;
};
// Outside territory 2 the language makes no difference. Inside it, languages 2 to 5 give regions
// 3, 5, 4 and 6, which is not in language order, and the remaining languages tested fall back to
// region 2.
const TextTestRegionCase s_textTestRegionCases[] = {
    {0, 2, 1}, {1, 3, 1}, {3, 2, 1}, {6, 5, 1}, // every territory but 2: region 1
    {2, 2, 3}, {2, 3, 5}, {2, 4, 4}, {2, 5, 6}, // territory 2 by language
    {2, 0, 2}, {2, 1, 2}, {2, 6, 2}, {2, 17, 2},
};

TEST(ConstStoreRegion, TerritoryTwoSplitsByLanguage) {
    for (const TextTestRegionCase& c : s_textTestRegionCases)
        EXPECT_EQ(ConstStoreGetRegion(c.territory, c.language), c.region)
            << "territory " << c.territory << " language " << c.language;
}

// ---- Manifests ---------------------------------------------------------------------------------------

TEST_F(ConstTextGroup, ThePlaceholderManifestsAreRunsOfIdsTheTestFileServerServes) {
    // Manifest 0 names the composite data file first, then its run.
    const uint32_t first[] = {0x10000, 0x20000, 0x30000};
    for (unsigned m = 0; m < 3; ++m) {
        unsigned count = 0;
        const uint32_t* ids = ConstManifestGet(m, &count);
        // The extra id at the front of manifest 0 shifts its run by one place. The last id is
        // therefore first[m] + count - 1 - before, and the id after that must be absent.
        const unsigned before = m == 0 ? 1 : 0;
        EXPECT_EQ(count, CONST_MANIFEST_IDS[m]);
        EXPECT_EQ(ids[before], first[m]);
        EXPECT_EQ(ids[count - 1], first[m] + count - 1 - before);
        EXPECT_TRUE(ConstManifestContains(m, first[m] + count - 1 - before));
        EXPECT_FALSE(ConstManifestContains(m, first[m] + count - before));
    }
    // The count may be left out by passing null. 13290 is below 0x10000, so putting it ahead of
    // the run keeps the ids ascending, as the reader demands.
    EXPECT_EQ(ConstManifestGet(0, nullptr)[0], 13290u);
    EXPECT_TRUE(ConstManifestContains(0, 13290));
    EXPECT_EQ(ConstProgramFileId(), 387425u);
}

TEST_F(ConstTextGroup, ManifestMembershipAgreesWithABinarySearchOverEveryId) {
    CTextTestImage image;
    // Ids three apart leave two absent ids between neighbours, and adding m gives each manifest a
    // different set. The largest 32-bit id must sit in manifest 2's last record, since an id after
    // it could not be higher and the image would be refused.
    for (unsigned m = 0; m < 3; ++m)
        for (unsigned i = 0; i < CONST_MANIFEST_IDS[m]; ++i)
            image.Set(TEXT_TEST_MANIFEST0 + m, i, 0, 4, m == 2 && i == 109 ? 0xFFFFFFFF : 7 + 3 * i + m);
    ASSERT_TRUE(image.Load()) << Errors();
    for (unsigned m = 0; m < 3; ++m) {
        unsigned count;
        const uint32_t* ids = ConstManifestGet(m, &count);
        // Runs from 0, below the first id, to several past the highest regular one, 7 + 3 * (count
        // - 1) + m. The id 0xFFFFFFFF lies far outside this loop and is checked separately below.
        for (uint32_t id = 0; id < 7 + 3 * count + 5; ++id)
            ASSERT_EQ(ConstManifestContains(m, id), std::binary_search(ids, ids + count, id))
                << m << " " << id;
    }
    EXPECT_TRUE(ConstManifestContains(2, 0xFFFFFFFF));
    EXPECT_FALSE(ConstManifestContains(1, 0xFFFFFFFF));
}

// ---- Feats, markers, streaks, music --------------------------------------------------------------------

TEST_F(ConstTextGroup, FeatTextsEnumerateByKeyAndAnAbsentKeyGivesNullAtOnce) {
    CTextTestImage image;
    // Keys 1, 1, 3, 3, 3, then 10 upward, the last record 0xFFFFFFFF; the first text numbers the record.
    for (unsigned i = 0; i < CONST_FEAT_TEXTS; ++i) {
        // From record 5 the key is 5 + i, so key 100 belongs to record 95. Keys may repeat but not
        // fall, which keeps records of one key next to each other.
        const uint32_t key = i < 2 ? 1 : i < 5 ? 3 : i == CONST_FEAT_TEXTS - 1 ? 0xFFFFFFFF : 5 + i;
        image.SetFields(TEXT_TEST_FEAT_TEXTS, i, {key, i});
    }
    ASSERT_TRUE(image.Load()) << Errors();
    // The empty results cover a key below the first (0), one in a gap (2) and one just under the
    // last (0xFFFFFFFE). Key 0xFFFFFFFF sits in the final record, so its enumeration must stop at
    // the table's end.
    struct {
        uint32_t key;
        std::vector<uint32_t> records;
    } const cases[] = {
        {3, {2, 3, 4}}, {1, {0, 1}}, {2, {}}, {0, {}}, {100, {95}}, {0xFFFFFFFF, {208}}, {0xFFFFFFFE, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        std::vector<uint32_t> records;
        // The cursor must start at 0 for each key; the enumeration carries its place in it from
        // call to call.
        unsigned cursor = 0;
        while (const ConstFeatText* text = ConstFeatEnumByKey(c.key, &cursor)) {
            EXPECT_EQ(text->key, c.key);
            records.push_back(text->texts[0]);
            // Ends the test if the enumeration returns more records than exist, for instance
            // because the cursor does not advance. Without it the loop would not finish.
            ASSERT_LE(records.size(), (size_t)CONST_FEAT_TEXTS);
        }
        EXPECT_EQ(records, c.records);
    }
}

TEST_F(ConstTextGroup, FeatsMarkersStreaksAndMusicReadFieldByField) {
    CTextTestImage image;
    // The last valid mission and the highest values next to refused ones: a mission past the
    // missions is a malformed row.
    image.SetFields(TEXT_TEST_FEATS, 12, {77, MISSIONS - 1, 5000, 100});
    image.SetFields(TEXT_TEST_NPC, 7, {9, 100, 200, 300});
    image.SetFields(TEXT_TEST_STREAKS, 21, {0x80, 0, 41, 0x80FF0000});
    // Replaces the 0 written as the width above, which would be refused as below 0.1. The lower
    // limit itself has to be accepted, and it is compared exactly afterwards because its bits are
    // only carried through.
    image.SetFloat(TEXT_TEST_STREAKS, 21, 4, 0.1f);
    image.SetFields(TEXT_TEST_MUSIC, 22, {0xABCD, 0x1234});
    ASSERT_TRUE(image.Load()) << Errors();
    const ConstFeat& feat = *ConstFeatGetData(12);
    EXPECT_EQ(std::vector<uint32_t>({feat.feat, feat.mission, feat.nameText, feat.points}),
              std::vector<uint32_t>({77, MISSIONS - 1, 5000, 100}));
    const ConstNpcBang& marker = *ConstNpcBangGetData(7);
    EXPECT_EQ(std::vector<uint32_t>({marker.id, marker.files[0], marker.files[1], marker.files[2]}),
              std::vector<uint32_t>({9, 100, 200, 300}));
    const ConstStreakClass& streak = *ConstStreakGetClass(21);
    EXPECT_EQ(streak.flags, 0x80u);
    EXPECT_EQ(streak.width, 0.1f);
    EXPECT_EQ(streak.file, 41u);
    EXPECT_EQ(streak.colour, 0x80FF0000u);
    EXPECT_EQ(ConstStreakGetClass(0)->flags, 0u);
    uint32_t key = 0, value = 0;
    ConstMusicGetParams(22, &key, &value);
    EXPECT_EQ(key, 0xABCDu);
    EXPECT_EQ(value, 0x1234u);
}

struct TextTestStreakCase {
    // The three inputs are signed bytes, so -128 to 127 is their full range, and the last case
    // uses both ends of it.
    int8_t turn, scaleA, scaleB;
    float angle, factorA, factorB;
};
const TextTestStreakCase s_textTestStreakCases[] = {
    {0, 0, 0, 0.0f, 1.0f, 1.0f},
    {25, 10, -50, 1.5707964f, 1.1f, 0.5f},         // a quarter turn
    {50, 100, -100, 3.1415927f, 2.0f, 0.0f},       // half a turn
    {-1, 0, 0, 6.2203536f, 1.0f, 1.0f},            // -1 counts from 100: 99 steps
    {-50, 0, 0, 3.1415927f, 1.0f, 1.0f},           // 50 steps
    {-128, 127, -128, -1.7592919f, 2.27f, -0.28f}, // -28 is still negative: the steps run backwards
};

TEST(ConstStreakTransform, TurnsInHundredthsOfACircleAndScalesInPercent) {
    for (const TextTestStreakCase& c : s_textTestStreakCases) {
        // The casts make the trace print numbers; an int8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message() << (int)c.turn << " " << (int)c.scaleA << " " << (int)c.scaleB);
        float out[3];
        ConstStreakDecodeTransform(c.turn, c.scaleA, c.scaleB, out);
        // Neighbouring floats near 6.22 are about 4.8e-7 apart, so the tolerance allows a rounding
        // difference of a step or two in the largest angle.
        EXPECT_NEAR(out[0], c.angle, 1e-6);
        EXPECT_NEAR(out[1], c.factorA, 1e-6);
        EXPECT_NEAR(out[2], c.factorB, 1e-6);
    }
}

// ---- Callers' mistakes -------------------------------------------------------------------------------

std::string TextTestLiteral(const char* text) {
    // EXPECT_DEATH reads its text as a regular expression. The brackets in "arrsize(s_font)" would
    // form a group and not match real brackets, so each special character gets a backslash:
    // "arrsize\(s_font\)".
    std::string out;
    for (const char* at = text; *at; ++at) {
        if (strchr("()[]{}.*+?|^$\\", *at)) out += '\\';
        out += *at;
    }
    return out;
}

// A caller's mistake and the message it must die with, which is the text of the failed condition.
// Renaming a table or an index in the checked code therefore changes these rows too.
struct TextTestAssertCase {
    const char* text;
    void (*run)();
};
const TextTestAssertCase s_textTestAssertCases[] = {
    {"index < arrsize(s_fileId)", [] { ConstTextGetFileIds(LANGUAGES); }},
    {"index < arrsize(s_font)", [] { ConstFontGetData(CONST_FONTS); }},
    {"index < arrsize(s_textStyle)", [] { ConstTxtStyleGetData(CONST_TEXT_STYLES); }},
    {"index < arrsize(s_store)", [] { ConstStoreGetEntry(CONST_STORE_ENTRIES); }},
    {"category < s_categories", [] { ConstStoreGetCategory(2); }}, // the placeholder has two categories
    {"index < arrsize(s_eula)", [] { ConstEulaGetData(CONST_EULAS); }},
    {"No valid case for switch variable 'manifest'", [] { ConstManifestGet(3, nullptr); }},
    {"No valid case for switch variable 'manifest'", [] { ConstManifestContains(3, 1); }},
    {"index < arrsize(s_featData)", [] { ConstFeatGetData(CONST_FEATS); }},
    {"index < arrsize(s_glow)", [] { ConstGlowGetData(CONST_GLOWS); }},
    {"index < arrsize(s_npcBang)", [] { ConstNpcBangGetData(CONST_NPC_BANGS); }},
    {"index < arrsize(s_streakClass)", [] { ConstStreakGetClass(CONST_STREAK_CLASSES); }},
    {"index < CONST_MUSIC_PARAMS",
     [] {
         uint32_t key, value;
         // Both pointers are valid here, so the index is the only mistake in the call.
         ConstMusicGetParams(CONST_MUSIC_PARAMS, &key, &value);
     }},
};

TEST(ConstTextDeathTest, AnIndexPastItsTableIsFatal) {
    for (const TextTestAssertCase& c : s_textTestAssertCases) {
        SCOPED_TRACE(c.text);
        // The call runs in a child process, so its end does not stop the loop and the tables in
        // this process stay as they were.
        EXPECT_DEATH(c.run(), TextTestLiteral(c.text));
    }
}

TEST_F(ConstTextGroup, StoreCategoryTwoIsFatalWithTwoCategories) {
    CTextTestImage image;
    // One more entry in category 1 leaves the number of categories at two. The limit checked is
    // the count built from the loaded rows, so this repeats the placeholder's case after a load of
    // its own.
    image.Set(TEXT_TEST_STORE, 50, 4, 1, 1);
    ASSERT_TRUE(image.Load()) << Errors();
    ASSERT_EQ(ConstStoreGetCategoryCount(), 2u);
    EXPECT_DEATH(ConstStoreGetCategory(2), "category < s_categories");
}

} // namespace
