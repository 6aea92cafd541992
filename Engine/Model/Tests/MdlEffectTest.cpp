// MdlEffectTest.cpp: effect files are accepted only whole and consistent, keys are found by lower bound and
// equality, path keys by a case-insensitive search and an exact match, codes are converted on load, and a
// file that cannot be read leaves its table empty with one Error line.
#include "Base/Rtl/Exe/File.h"
#include "Engine/Model/MdlEffect.h"
#include "Engine/Model/Tests/AmetWriter.h"
#include "Engine/Model/Tests/MdlModelFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

// The base description most tests start from; each changes its own copy. Keys 5 and 9 ascend
// because the lookup is a lower-bound search. The name, value, texture and colour lists hold one
// element each, so index 1 is already past their ends, which the tests for missing constants rely
// on.
AmetDesc TwoEffects() {
    AmetDesc d;
    d.effects = {{5, 0x1, {{6, 0, 0, 0x8, -1}}}, {9, 0x2, {{13, 1, 0, 0, 0}, {12, 2, 0, 0x1, 0}}}};
    d.binaryPaths = {u"a\\b.amat", u"c\\D.amat"};
    // The first list has one entry and the second none. The parsed tables still answer for index
    // 1, with an empty path.
    d.entries = {{{0, u"fx\\glow.amat", {1}, {0}, {0}, {3}, {0}}}, {}};
    d.constNames = {"mdlGlowColor"};
    d.constValues = {{1, 2, 3, 4}};
    d.texPaths = {u"fx\\t.dds"};
    d.colors = {0xFFFF0000};
    return d;
}

// Overwrites four bytes in place and leaves the size alone, so a count or offset can be made wrong
// without moving the data behind it. The caller must keep at + 4 within the vector. memcpy allows
// any alignment.
void Put32(std::vector<uint8_t>* bytes, size_t at, uint32_t value) {
    memcpy(bytes->data() + at, &value, 4);
}

TEST(AmetParse, AcceptsAWrittenFile) {
    const std::vector<uint8_t> bytes = AmetWrite(TwoEffects());
    AmetFile file;
    ASSERT_EQ(AmetParse(bytes.data(), bytes.size(), &file), 1u);
    ASSERT_EQ(file.keys, (std::vector<uint32_t>{5, 9}));
    EXPECT_EQ(file.effects[1].texOp, (std::vector<uint32_t>{0, 12})); // 13 and up load as 0
    EXPECT_EQ(file.effects[0].layerFlags[0], MdlConvertLayerFlags(0x8));
    EXPECT_EQ(file.effects[0].texArray[0], -1);
    EXPECT_EQ(file.binaryTables[0][0].path, u"fx\\glow.amat");
    EXPECT_TRUE(file.binaryTables[0][1].path.empty());
    EXPECT_EQ(file.constNames[0], "mdlGlowColor");
    EXPECT_EQ(file.texPaths[0], u"fx\\t.dds");
}

// One way to damage a good file. change edits the bytes in place and may shorten them; what labels
// the failure through SCOPED_TRACE.
struct BreakCase {
    const char* what;
    std::function<void(std::vector<uint8_t>*)> change;
};

TEST(AmetParse, RejectsBrokenFiles) {
    const std::vector<uint8_t> good = AmetWrite(TwoEffects());
    // Large counts test the arithmetic as well as the limits: 0x40000000 times four bytes is
    // exactly 2^32, which a 32-bit product would turn into 0 and find acceptable. Likewise
    // 0xFFFFFF00 is -256 when read as signed, a place in front of the data.
    const BreakCase cases[] = {
        {"12 bytes", [](std::vector<uint8_t>* b) { b->resize(12); }},
        {"size field equal to the size", [](std::vector<uint8_t>* b) { Put32(b, 8, (uint32_t)b->size()); }},
        {"magic", [](std::vector<uint8_t>* b) { (*b)[0] = 'X'; }},
        {"version 2", [](std::vector<uint8_t>* b) { Put32(b, 4, 2); }},
        {"keys past the end", [](std::vector<uint8_t>* b) { Put32(b, AMET_AT_KEYS, (uint32_t)b->size()); }},
        {"keys before the start", [](std::vector<uint8_t>* b) { Put32(b, AMET_AT_KEYS, 0xFFFFFF00); }},
        {"effect count beyond the data", [](std::vector<uint8_t>* b) { Put32(b, 16, 0x40000000); }},
        {"effect slots past the end",
         [](std::vector<uint8_t>* b) { Put32(b, AMET_AT_EFFECTS, (uint32_t)b->size() - 30); }},
        {"texture count beyond the slots", [](std::vector<uint8_t>* b) { Put32(b, 52, 1000); }},
        {"constant name count beyond the data", [](std::vector<uint8_t>* b) { Put32(b, 44, 5000); }},
        {"constant value count beyond the data", [](std::vector<uint8_t>* b) { Put32(b, 68, 0x7FFFFFFF); }},
        {"cut in the strings", [](std::vector<uint8_t>* b) { b->resize(b->size() - 3); }},
    };
    for (const BreakCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages a fresh copy, so the faults do not add up and a rejection belongs to
        // the named change.
        std::vector<uint8_t> bytes = good;
        c.change(&bytes);
        AmetFile file;
        // 77 is a marker. It survives only if the parser stores nothing in the caller's AmetFile
        // before the whole input has passed.
        file.flags = 77;
        EXPECT_EQ(AmetParse(bytes.data(), bytes.size(), &file), 0u);
        EXPECT_EQ(file.flags, 77u); // untouched
    }
}

TEST(AmetParse, RejectsEntriesNamingMissingConstants) {
    AmetDesc d = TwoEffects();
    d.entries[0][0].constName = {1}; // one name only
    std::vector<uint8_t> bytes = AmetWrite(d);
    AmetFile file;
    EXPECT_EQ(AmetParse(bytes.data(), bytes.size(), &file), 0u);
    // Starting over from the base description undoes the bad name index, so the second rejection
    // can only come from the value index.
    d = TwoEffects();
    d.entries[0][0].constValue = {1}; // a fixed value past the one value
    bytes = AmetWrite(d);
    EXPECT_EQ(AmetParse(bytes.data(), bytes.size(), &file), 0u);
}

TEST(AmetParse, EveryCutIsRejectedOrWhole) {
    const std::vector<uint8_t> good = AmetWrite(TwoEffects());
    for (size_t size = 0; size < good.size(); ++size) {
        // The copy ends exactly at the cut, so a memory checker can see a read beyond it. At size
        // 0 data() may be null, so the length has to be judged before the first byte is read.
        std::vector<uint8_t> cut(good.begin(), good.begin() + (std::ptrdiff_t)size);
        AmetFile file;
        // The last string's terminator is the only byte a cut may lose unnoticed: none.
        EXPECT_EQ(AmetParse(cut.data(), cut.size(), &file), 0u) << size;
    }
}

// Key 7 shows why equality is needed after the search: its lower bound is key 9 at index 1, which
// must not be returned. Keys 10 and 0xFFFFFFFF have their lower bound at the end, where there is
// no key to compare.
TEST(AmetLookup, KeysByLowerBoundAndEquality) {
    const std::vector<uint8_t> bytes = AmetWrite(TwoEffects());
    AmetFile file;
    ASSERT_TRUE(AmetParse(bytes.data(), bytes.size(), &file));
    const struct {
        uint32_t key;
        int index;
    } cases[] = {{5, 0}, {9, 1}, {7, -1}, {4, -1}, {10, -1}, {0xFFFFFFFF, -1}};
    for (const auto& c : cases) EXPECT_EQ(AmetFindEffect(file, c.key), c.index) << c.key;
}

TEST(AmetLookup, PathsSearchIgnoringCaseAndMatchExactly) {
    const std::vector<uint8_t> bytes = AmetWrite(TwoEffects());
    AmetFile file;
    ASSERT_TRUE(AmetParse(bytes.data(), bytes.size(), &file));
    // The search ignores case, so both spellings of this path lead to index 1, but only the stored
    // spelling passes the exact match. b.amat falls between the two paths and shows that the end
    // of a path is not enough.
    EXPECT_EQ(AmetFindBinaryPath(file, u"c\\D.amat"), 1);
    EXPECT_EQ(AmetFindBinaryPath(file, u"C\\d.amat"), -1);
    EXPECT_EQ(AmetFindBinaryPath(file, u"a\\b.amat"), 0);
    EXPECT_EQ(AmetFindBinaryPath(file, u"b.amat"), -1);

    // With AMET_FLAG_FILE_IDS the binaries are listed by number instead of path. 15 lies between
    // 10 and 20, so its lower bound is 20 and the equality test has to refuse it.
    AmetDesc d;
    d.flags = AMET_FLAG_FILE_IDS;
    d.effects = {{3, 0, {}}};
    d.binaryIds = {10, 20};
    const std::vector<uint8_t> ids = AmetWrite(d);
    ASSERT_TRUE(AmetParse(ids.data(), ids.size(), &file));
    EXPECT_EQ(AmetFindBinaryId(file, 20), 1);
    EXPECT_EQ(AmetFindBinaryId(file, 15), -1);
}

// The effect tables and the texture root are process-wide state reached through free functions, so
// each test has to leave them as it found them.
class ModelEffectsTest : public MdlModelFixture {
protected:
    // Id 0 leaves table 0 without a file and a null path does the same for table 1. This runs
    // before the base TearDown, while what the base set up still exists. ArtRoot must go too, or a
    // later test would not see the default root.
    void TearDown() override {
        ModelEffectsLoadAll(0, nullptr);
        unsetenv("ArtRoot");
        MdlModelFixture::TearDown();
    }
    // Every call writes the same file name, so a second call replaces the first file and returns
    // an equal path.
    std::u16string WriteFile(const std::vector<uint8_t>& bytes) {
        const std::string path = m_folder + "/effects.amet";
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        return Wide(path);
    }
};

TEST_F(ModelEffectsTest, LoadsTablesAndTheirTextures) {
    const std::u16string path = WriteFile(AmetWrite(TwoEffects()));
    ModelEffectsLoadAll(0, path.c_str());
    const ModelEffectTable& table = ModelEffectsGet(1);
    ASSERT_TRUE(table.file);
    EXPECT_EQ(table.textures.size(), 1u);
    EXPECT_EQ(table.colors.size(), 1u);
    EXPECT_FALSE(ModelEffectsGet(0).file);
    EXPECT_EQ(std::u16string(ModelEffectsTextureRoot()), u"C:\\art\\");
    ModelEffectsClear(1);
    EXPECT_FALSE(ModelEffectsGet(1).file);
    EXPECT_TRUE(ModelEffectsGet(1).textures.empty());
}

TEST_F(ModelEffectsTest, TextureRootFromTheEnvironment) {
    // Set before the load, so that the root taken during initialization is this one and not the
    // default.
    setenv("ArtRoot", "/art/root/", 1);
    const std::u16string path = WriteFile(AmetWrite(TwoEffects()));
    ModelEffectsInitialize(1, path.c_str());
    EXPECT_EQ(std::u16string(ModelEffectsTextureRoot()), u"/art/root/");
}

TEST_F(ModelEffectsTest, PathsOutsideTheRootAreLeftOut) {
    AmetDesc d = TwoEffects();
    // The first path climbs out of the root and the second starts at a root of its own. The third
    // is good: its last component merely begins with two dots, so the check must compare whole
    // components.
    d.texPaths = {u"..\\secret.dds", u"\\abs.dds", u"ok\\..x.dds"};
    const std::u16string path = WriteFile(AmetWrite(d));
    GrLogCapture log;
    ModelEffectsInitialize(1, path.c_str());
    const ModelEffectTable& table = ModelEffectsGet(1);
    // A path left out keeps its slot as a null texture, so the indices of the textures after it do
    // not shift.
    ASSERT_EQ(table.textures.size(), 3u);
    EXPECT_EQ(table.textures[0], nullptr);
    EXPECT_EQ(table.textures[1], nullptr);
    EXPECT_NE(table.textures[2], nullptr);
    EXPECT_EQ(log.Count(LOG_ERROR, "not under the texture root"), 2u);
}

TEST_F(ModelEffectsTest, TextureIdsThatAreNoFileIdsAreLeftOut) {
    AmetDesc d;
    d.flags = AMET_FLAG_FILE_IDS;
    d.effects = {{3, 0, {}}};
    d.binaryIds = {10};
    // 0 leaves an empty slot without an Error line, while the next two values are out of range and
    // logged. That is why three slots are null but only two errors are counted.
    d.texIds = {0, FILE_ID_MAX + 1, 0xFFFFFFFF, 77};
    const std::u16string path = WriteFile(AmetWrite(d));
    GrLogCapture log;
    ModelEffectsInitialize(1, path.c_str());
    const ModelEffectTable& table = ModelEffectsGet(1);
    ASSERT_TRUE(table.file);
    ASSERT_EQ(table.textures.size(), 4u);
    EXPECT_EQ(table.textures[0], nullptr);
    EXPECT_EQ(table.textures[1], nullptr);
    EXPECT_EQ(table.textures[2], nullptr);
    EXPECT_EQ(log.Count(LOG_ERROR, "is not a file id"), 2u);
}

TEST_F(ModelEffectsTest, AFileThatCannotBeReadLeavesTheTableEmpty) {
    const std::u16string good = WriteFile(AmetWrite(TwoEffects()));
    // Table 1 is filled first, so finding it empty later proves that a failed load drops the old
    // contents.
    ModelEffectsInitialize(1, good.c_str());
    std::vector<uint8_t> bad = AmetWrite(TwoEffects());
    bad.resize(12);
    const std::u16string path = WriteFile(bad);
    GrLogCapture log;
    ModelEffectsInitialize(1, path.c_str());
    EXPECT_FALSE(ModelEffectsGet(1).file);
    EXPECT_TRUE(ModelEffectsGet(1).textures.empty());
    EXPECT_EQ(log.Count(LOG_ERROR, "ModelEffectsInitialize() failed on file"), 1u);
    // The capture is still running and its count is cumulative: the short file gave one error and
    // the missing file brings it to two.
    ModelEffectsInitialize(1, Wide(m_folder + "/missing.amet").c_str());
    EXPECT_EQ(log.Count(LOG_ERROR, "ModelEffectsInitialize() failed on file"), 2u);
}

TEST_F(ModelEffectsTest, TableZeroFromTheArchive) {
    const std::vector<uint8_t> bytes = AmetWrite(TwoEffects());
    // Puts the effect file under its own id and closes the handle before the load opens that id
    // again.
    HFile file = FileOpenId(nullptr, MODEL_EFFECT_FILE_ID, 0, FILE_OPEN_WRITE, nullptr);
    FileWrite(file, bytes.data(), (unsigned)bytes.size());
    HandleClose(file);
    ModelEffectsLoadAll(MODEL_EFFECT_FILE_ID, nullptr);
    EXPECT_TRUE(ModelEffectsGet(0).file);
    EXPECT_FALSE(ModelEffectsGet(1).file);
    // The choice depends on the geometry flag alone: table 1 is selected here although it holds no
    // file.
    EXPECT_EQ(ModelEffectsSelect(MDL_GEO_FLAG_DISK_FILE), 1u);
    EXPECT_EQ(ModelEffectsSelect(0), 0u);
}

} // namespace
