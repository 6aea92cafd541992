// ConstLoadTest.cpp: the table image's loader over small fake tables (each fault refused with an Error line
// naming the table and the tables in use unchanged; a good image read in full before anything commits),
// the placeholder image, and the word filter's tables.
#include "Vq/Const/ConstLoad.h"

#include "Base/Rtl/Log.h"
#include "Base/Services/Riff.h"
#include "Net/Msg/MsgRules.h"
#include "Vq/Const/ConstAvContent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// ---- Fake tables: "fake alpha" (3 records {u32 value, u32 text}) and "fake beta" (2 records, u16) in one
// module, "fake gamma" (4 records, u8, at most 200) in another ----

constexpr uint32_t LOAD_CHUNK_ALPHA = 0x7F000, LOAD_CHUNK_BETA = 0x7F001, LOAD_CHUNK_GAMMA = 0x7F100;
// Gives the gamma table a record that its read can refuse, which the alpha and beta reads never
// do.
constexpr uint8_t LOAD_GAMMA_MAX = 200;

// The comparison is bytewise, which works because the struct has no padding: 24 bytes of u32, 4 of
// u16 and 4 of u8. A new field must keep it that way or operator== has to change.
struct LoadFakeRows {
    uint32_t alphaValue[3], alphaText[3];
    uint16_t beta[2];
    uint8_t gamma[4];
    bool operator==(const LoadFakeRows& other) const { return !memcmp(this, &other, sizeof(*this)); }
};
// Reads fill only the staged rows and commits copy them to the rows in use. A refused image may
// therefore leave the staged rows half written without harm to the others.
LoadFakeRows s_loadStaged, s_loadInUse;
// Proves the order of the loader's calls, which the rows alone could not show.
std::vector<std::string> s_loadEvents; // "read <table>" and "commit <table>" in order

// Takes value and text in turn, 8 bytes a record, the order in which LoadFakeWriteAlpha and
// LoadGoodChunks write them.
bool LoadFakeReadAlpha(ConstReader& reader) {
    s_loadEvents.push_back("read fake alpha");
    for (unsigned i = 0; i < 3; ++i) {
        s_loadStaged.alphaValue[i] = reader.U32();
        s_loadStaged.alphaText[i] = reader.U32();
    }
    return true;
}
bool LoadFakeReadBeta(ConstReader& reader) {
    s_loadEvents.push_back("read fake beta");
    for (uint16_t& value : s_loadStaged.beta) value = reader.U16();
    return true;
}
// Stops at the first record above the limit and logs its own Error line. The loader's line, which
// names the table, follows that one.
bool LoadFakeReadGamma(ConstReader& reader) {
    s_loadEvents.push_back("read fake gamma");
    for (unsigned i = 0; i < 4; ++i) {
        s_loadStaged.gamma[i] = reader.U8();
        if (s_loadStaged.gamma[i] > LOAD_GAMMA_MAX) {
            LogMsg(LOG_ERROR, "LoadFakeReadGamma: record %u holds %u, above %u", i, s_loadStaged.gamma[i],
                   LOAD_GAMMA_MAX);
            return false;
        }
    }
    return true;
}
// Copies only this table's own fields, so a table that wrongly commits alone shows up as a mix of
// old and new rows.
void LoadFakeCommitAlpha() {
    s_loadEvents.push_back("commit fake alpha");
    memcpy(s_loadInUse.alphaValue, s_loadStaged.alphaValue, sizeof(s_loadInUse.alphaValue));
    memcpy(s_loadInUse.alphaText, s_loadStaged.alphaText, sizeof(s_loadInUse.alphaText));
}
void LoadFakeCommitBeta() {
    s_loadEvents.push_back("commit fake beta");
    memcpy(s_loadInUse.beta, s_loadStaged.beta, sizeof(s_loadInUse.beta));
}
void LoadFakeCommitGamma() {
    s_loadEvents.push_back("commit fake gamma");
    memcpy(s_loadInUse.gamma, s_loadStaged.gamma, sizeof(s_loadInUse.gamma));
}
// Writes the records alone; the count ahead of them in the chunk comes from the image writer.
void LoadFakeWriteAlpha(ConstWriter& writer) {
    for (unsigned i = 0; i < 3; ++i) {
        writer.U32(0);
        writer.U32(CONST_NO_TEXT);
    }
}
void LoadFakeWriteBeta(ConstWriter& writer) {
    for (unsigned i = 0; i < 2; ++i) writer.U16(0xFFFF);
}
// Writes 4 bytes whatever table uses it, which the fatal placeholder case relies on with a table
// that declares 3.
void LoadFakeWriteGamma(ConstWriter& writer) {
    for (unsigned i = 0; i < 4; ++i) writer.U8(0);
}

// The two numbers are the record count and the bytes a record takes. With the 4-byte count in
// front, a chunk is 4 + 3 * 8 = 28 bytes for alpha and 4 + 2 * 2 = 8 for beta; the expected fault
// texts quote these sizes.
const ConstTable LOAD_FAKE_FIRST[] = {
    {LOAD_CHUNK_ALPHA, "fake alpha", 3, 8, LoadFakeReadAlpha, LoadFakeCommitAlpha, LoadFakeWriteAlpha},
    {LOAD_CHUNK_BETA, "fake beta", 2, 2, LoadFakeReadBeta, LoadFakeCommitBeta, LoadFakeWriteBeta},
};
const ConstTable LOAD_FAKE_SECOND[] = {
    {LOAD_CHUNK_GAMMA, "fake gamma", 4, 1, LoadFakeReadGamma, LoadFakeCommitGamma, LoadFakeWriteGamma},
};
ConstTableList LoadFakeFirstTables() {
    return {LOAD_FAKE_FIRST, 2};
}
ConstTableList LoadFakeSecondTables() {
    return {LOAD_FAKE_SECOND, 1};
}
// The modules' order and the tables' order within each give the order of reads and commits: alpha,
// beta, gamma.
const FConstTables LOAD_FAKE_MODULES[] = {LoadFakeFirstTables, LoadFakeSecondTables};

// ---- Images made by hand ----

struct LoadChunk {
    uint32_t id;
    std::vector<uint8_t> bytes;
};

// Builds the container by hand instead of through the writer under test, so that faulty images can
// be made too. The type can be replaced to get a container that is no table image.
std::vector<uint8_t> LoadImageBytes(const std::vector<LoadChunk>& chunks, uint8_t type = CONST_IMAGE_TYPE) {
    TArray<uint8_t> out;
    ConstWriter writer(&out);
    for (uint8_t ch : RIFF_SIGNATURE) writer.U8(ch);
    writer.U8(type);
    for (const LoadChunk& chunk : chunks) {
        writer.U32(chunk.id);
        // The size counts the chunk's data only, not the 8 bytes of id and size before it.
        writer.U32((uint32_t)chunk.bytes.size());
        for (uint8_t b : chunk.bytes) writer.U8(b);
    }
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

// The three tables' chunks with every value offset by base (gamma stays within its range for base < 190).
std::vector<LoadChunk> LoadGoodChunks(uint8_t base) {
    // With base 100 the alpha records are {110, 5100}, {120, 5101} and {130, 5102}, beta is 107
    // and 108, and gamma is 101 to 104. LoadGoodRows gives the same values as rows, so the two
    // must change together.
    TArray<uint8_t> alpha, beta, gamma;
    ConstWriter a(&alpha), b(&beta), g(&gamma);
    // Each chunk starts with its record count, which the loader compares with the table's own.
    a.U32(3);
    for (uint32_t i = 0; i < 3; ++i) {
        a.U32(base + 10 * (i + 1));
        a.U32(base + 5000 + i);
    }
    b.U32(2);
    b.U16((uint16_t)(base + 7));
    b.U16((uint16_t)(base + 8));
    g.U32(4);
    for (uint8_t i = 0; i < 4; ++i) g.U8((uint8_t)(base + i + 1));
    const auto bytes = [](const TArray<uint8_t>& array) {
        return std::vector<uint8_t>(array.Ptr(), array.Ptr() + array.Count());
    };
    return {
        {LOAD_CHUNK_ALPHA, bytes(alpha)}, {LOAD_CHUNK_BETA, bytes(beta)}, {LOAD_CHUNK_GAMMA, bytes(gamma)}};
}

LoadFakeRows LoadGoodRows(uint8_t base) {
    LoadFakeRows rows = {};
    for (uint32_t i = 0; i < 3; ++i) {
        rows.alphaValue[i] = base + 10 * (i + 1);
        rows.alphaText[i] = base + 5000 + i;
    }
    rows.beta[0] = (uint16_t)(base + 7);
    rows.beta[1] = (uint16_t)(base + 8);
    for (uint8_t i = 0; i < 4; ++i) rows.gamma[i] = (uint8_t)(base + i + 1);
    return rows;
}

// Changes the count in place, little-endian, and leaves the size alone; the chunk must hold at
// least its 4 count bytes.
void LoadSetCount(LoadChunk* chunk, uint32_t count) {
    for (unsigned i = 0; i < 4; ++i) chunk->bytes[i] = (uint8_t)(count >> (8 * i));
}

std::vector<std::u16string> s_loadErrors;
// A log handler is a plain function without a context pointer, so the lines go to a global list.
// Less severe lines are dropped.
unsigned LoadRecordError(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR) s_loadErrors.push_back(text);
    return 0;
}

std::string LoadNarrow(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

// The fake modules in place of the program's, the Error lines recorded, and tables in use from a first good
// image (base 100), which every refused image must leave as they are.
class ConstLoad : public testing::Test {
protected:
    // Differs from the bases 0 and 50 of the images the cases load, so any value taken from one of
    // those shows in the comparison.
    static constexpr uint8_t IN_USE_BASE = 100;
    // The fake modules must be set before the load, or the image would be checked against the
    // program's own tables.
    void SetUp() override {
        ConstLoadTestSetModules(LOAD_FAKE_MODULES, arrsize(LOAD_FAKE_MODULES));
        LogAddHandler(LoadRecordError);
        const std::vector<uint8_t> image = LoadImageBytes(LoadGoodChunks(IN_USE_BASE));
        ASSERT_TRUE(ConstLoadTables((unsigned)image.size(), image.data()));
        ASSERT_EQ(s_loadInUse, LoadGoodRows(IN_USE_BASE));
        // Drops the traces of this first load, so a case sees only the events and lines it causes
        // itself.
        s_loadEvents.clear();
        s_loadErrors.clear();
    }
    // A null list gives the program's own modules back, which the ConstLoadProgramTables cases
    // need.
    void TearDown() override {
        LogRemoveHandler(LoadRecordError);
        ConstLoadTestSetModules(nullptr, 0);
    }
    // The Error lines, one a line.
    static std::string Errors() {
        std::string all;
        for (const std::u16string& line : s_loadErrors) all += LoadNarrow(line) + "\n";
        return all;
    }
};

TEST_F(ConstLoad, AGoodImageIsReadInFullBeforeEveryTableCommits) {
    // All three reads come before the first commit. If tables were committed as they are read, a
    // fault in the last one would leave the earlier ones already replaced.
    const std::vector<std::string> inOrder = {"read fake alpha",   "read fake beta",   "read fake gamma",
                                              "commit fake alpha", "commit fake beta", "commit fake gamma"};
    std::vector<LoadChunk> chunks = LoadGoodChunks(0);
    const std::vector<uint8_t> image = LoadImageBytes(chunks);
    EXPECT_TRUE(ConstLoadTables((unsigned)image.size(), image.data()));
    EXPECT_EQ(s_loadInUse, LoadGoodRows(0));
    EXPECT_EQ(s_loadEvents, inOrder);
    EXPECT_EQ(Errors(), "");

    // The chunks in another order, with a chunk no table claims (a later table's, say): the same tables.
    s_loadEvents.clear();
    // The chunks now come as gamma, the unknown one, beta, alpha. The events keep their order,
    // because the loader goes through the tables and looks up each one's chunk, not the other way
    // round.
    std::vector<LoadChunk> shuffled = LoadGoodChunks(50);
    std::swap(shuffled[0], shuffled[2]);
    shuffled.insert(shuffled.begin() + 1, LoadChunk{0x7FFFF, {1, 2, 3}});
    const std::vector<uint8_t> other = LoadImageBytes(shuffled);
    EXPECT_TRUE(ConstLoadTables((unsigned)other.size(), other.data()));
    EXPECT_EQ(s_loadInUse, LoadGoodRows(50));
    EXPECT_EQ(s_loadEvents, inOrder);
    EXPECT_EQ(Errors(), "");
}

TEST_F(ConstLoad, AFaultyImageIsRefusedNamingTheTableAndTheTablesInUseStay) {
    struct FaultCase {
        const char* what;
        std::vector<uint8_t> (*image)();
        const char* named;          // the table the Error line names; null: none (no table image at all)
        const char* fault;          // what the Error line says is wrong
        const char* read = nullptr; // the Error line of a table's read before it, if any
    };
    // Each image has a single fault. Tables before the faulty one may have been read by the time
    // it is found, so the checks allow read events but no commit.
    const FaultCase cases[] = {
        {"the first table one record short",
         [] {
             std::vector<LoadChunk> chunks = LoadGoodChunks(0);
             LoadSetCount(&chunks[0], 2);
             // Takes one 8-byte record off as well, so count and size agree with each other and
             // only the table's own count, 3, disagrees.
             chunks[0].bytes.resize(chunks[0].bytes.size() - 8);
             return LoadImageBytes(chunks);
         },
         "\"fake alpha\"", "holds 2 records, not 3"},
        {"a missing chunk",
         [] {
             std::vector<LoadChunk> chunks = LoadGoodChunks(0);
             chunks.erase(chunks.begin() + 1);
             return LoadImageBytes(chunks);
         },
         "\"fake beta\" (chunk 0x7f001)", "is missing"},
        {"a wrong count, the size unchanged",
         [] {
             std::vector<LoadChunk> chunks = LoadGoodChunks(0);
             // The count is compared before the size: the chunk still has the right 8 bytes, and
             // the line names the count.
             LoadSetCount(&chunks[2], 5);
             return LoadImageBytes(chunks);
         },
         "\"fake gamma\"", "holds 5 records, not 4"},
        {"a byte too many",
         [] {
             std::vector<LoadChunk> chunks = LoadGoodChunks(0);
             chunks[0].bytes.push_back(0);
             return LoadImageBytes(chunks);
         },
         "\"fake alpha\"", "is 29 bytes, not 28"},
        {"a byte too few",
         [] {
             std::vector<LoadChunk> chunks = LoadGoodChunks(0);
             chunks[1].bytes.pop_back();
             return LoadImageBytes(chunks);
         },
         "\"fake beta\"", "is 7 bytes, not 8"},
        {"a chunk too short for its count",
         [] {
             std::vector<LoadChunk> chunks = LoadGoodChunks(0);
             // Two bytes cannot hold the 4-byte count, so the size is reported here and not a
             // count.
             chunks[2].bytes.resize(2);
             return LoadImageBytes(chunks);
         },
         "\"fake gamma\"", "is 2 bytes, not 8"},
        {"the last table's read refusing a record",
         [] {
             std::vector<LoadChunk> chunks = LoadGoodChunks(0);
             // Skips the 4 count bytes to reach record 2. Alpha and beta have been read without
             // fault by then, which makes this the hardest case for leaving the tables in use
             // alone.
             chunks[2].bytes[4 + 2] = LOAD_GAMMA_MAX + 1;
             return LoadImageBytes(chunks);
         },
         "\"fake gamma\"", "refused its records", "LoadFakeReadGamma: record 2 holds 201"},
        {"another container type", [] { return LoadImageBytes(LoadGoodChunks(0), CONST_IMAGE_TYPE - 1); },
         nullptr, "(container type 7, not 8)"},
        {"cut short in the last chunk",
         [] {
             std::vector<uint8_t> image = LoadImageBytes(LoadGoodChunks(0));
             // The chunk's header still announces 8 bytes but only 5 are left. A chunk that runs
             // past the end of the image is not found at all, so it is reported as missing and not
             // as too short.
             image.resize(image.size() - 3);
             return image;
         },
         "\"fake gamma\"", "is missing"},
        {"cut short in the header", [] { return std::vector<uint8_t>(RIFF_SIGNATURE, RIFF_SIGNATURE + 3); },
         nullptr, "3 bytes are no table image (container type 0"},
        {"no signature",
         [] {
             std::vector<uint8_t> image = LoadImageBytes(LoadGoodChunks(0));
             // Without the signature the type byte is not looked at, and the container type is
             // given as 0.
             image[0] = 'x';
             return image;
         },
         nullptr, "(container type 0, not 8)"},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.what);
        s_loadErrors.clear();
        s_loadEvents.clear();
        const std::vector<uint8_t> image = c.image();
        EXPECT_FALSE(ConstLoadTables((unsigned)image.size(), image.data()));
        const std::string errors = Errors();
        // Finds the loader's own line, since a table's read may have logged one before it. For
        // faults of a table the word "table" must follow directly.
        const size_t line = errors.find("ConstLoadTables: " + std::string(c.named ? "table " : ""));
        ASSERT_NE(line, std::string::npos) << errors;
        // Errors() ends each line with a newline, so the end is always found.
        const std::string loaderLine = errors.substr(line, errors.find('\n', line) - line);
        if (c.named) {
            EXPECT_NE(loaderLine.find(c.named), std::string::npos) << loaderLine;
        }
        EXPECT_NE(loaderLine.find(c.fault), std::string::npos) << loaderLine;
        EXPECT_NE(loaderLine.find("the tables in use stay"), std::string::npos) << loaderLine;
        EXPECT_EQ(s_loadInUse, LoadGoodRows(IN_USE_BASE));
        // rfind with position 0 tests only the start of the string, so this asks that no event
        // begins with "commit".
        for (const std::string& event : s_loadEvents) EXPECT_EQ(event.rfind("commit", 0), std::string::npos);
        if (c.read) {
            // The read's line names the record and has to come first; the loader's line then names
            // the table.
            EXPECT_LT(errors.find(c.read), line) << errors;
        }
    }
    // A null image is refused as an empty one.
    s_loadErrors.clear();
    EXPECT_FALSE(ConstLoadTables(0, nullptr));
    EXPECT_NE(Errors().find("ConstLoadTables: 0 bytes are no table image"), std::string::npos) << Errors();
    EXPECT_EQ(s_loadInUse, LoadGoodRows(IN_USE_BASE));
}

// Checks the placeholder first chunk by chunk against the tables' declarations and then by loading
// it, so a count or size that writer and loader both got wrong the same way would still be seen.
TEST_F(ConstLoad, ThePlaceholderImageHoldsEveryTablesCountAndLoads) {
    TArray<uint8_t> image;
    ConstImageWritePlaceholder(&image);
    ASSERT_EQ(RiffGetType(image.Count(), image.Ptr()), CONST_IMAGE_TYPE);
    HRiff riff = RiffOpen(0, image.Count(), image.Ptr());
    for (const FConstTables module : LOAD_FAKE_MODULES) {
        const ConstTableList list = module();
        for (unsigned t = 0; t < list.count; ++t) {
            const ConstTable& table = list.tables[t];
            SCOPED_TRACE(table.name);
            unsigned bytes = 0;
            const uint8_t* data = (const uint8_t*)RiffChunkLock(riff, table.chunkId, &bytes);
            ASSERT_NE(data, nullptr);
            // The 4 bytes are the count, which the reader below takes first.
            EXPECT_EQ(bytes, 4 + table.count * table.recordBytes);
            ConstReader reader(data, bytes);
            EXPECT_EQ(reader.U32(), table.count);
            RiffChunkUnlock(riff, table.chunkId);
        }
    }
    HandleClose(riff);

    EXPECT_TRUE(ConstLoadTables(image.Count(), image.Ptr()));
    // What the three placeholder writers put in: zero for the alpha values and gamma,
    // CONST_NO_TEXT for the alpha texts and 0xFFFF for beta.
    LoadFakeRows none = {};
    for (uint32_t& text : none.alphaText) text = CONST_NO_TEXT;
    none.beta[0] = none.beta[1] = 0xFFFF;
    EXPECT_EQ(s_loadInUse, none);
}

// The program's own tables: their placeholder image loads, and with the first table (the skills) one record
// short it is refused with one Error line naming that table.
TEST(ConstLoadProgramTables, ThePlaceholderLoadsAndOneRecordShortOfTheSkillsDoesNot) {
    TArray<uint8_t> placeholder;
    ConstImageWritePlaceholder(&placeholder);
    ASSERT_TRUE(ConstLoadTables(placeholder.Count(), placeholder.Ptr()));

    const ConstTable& skills = ConstSkillTables().tables[0];
    HRiff riff = RiffOpen(RIFF_CREATE_WRITE, placeholder.Count(), placeholder.Ptr());
    unsigned bytes = 0;
    const uint8_t* old = (const uint8_t*)RiffChunkLock(riff, skills.chunkId, &bytes);
    ASSERT_NE(old, nullptr);
    // Copies the data, less its last record, while the lock still holds the pointer.
    std::vector<uint8_t> shorter(old, old + bytes - skills.recordBytes);
    RiffChunkUnlock(riff, skills.chunkId);
    TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, skills.chunkId);
    ConstWriter writer(chunk);
    writer.U32(skills.count - 1);
    // Starts behind the old count, which the line above has replaced with the lower one. Count and
    // size agree, so the loader can only object to the count.
    for (size_t i = 4; i < shorter.size(); ++i) writer.U8(shorter[i]);
    RiffChunkWriteUnlock(riff, skills.chunkId);
    TArray<uint8_t> image;
    RiffWrite(riff, &image);
    HandleClose(riff);

    // Recording starts only now, so the lines of the first load are not counted.
    LogAddHandler(LoadRecordError);
    s_loadErrors.clear();
    EXPECT_FALSE(ConstLoadTables(image.Count(), image.Ptr()));
    LogRemoveHandler(LoadRecordError);
    // The line is compared whole, not searched for a part, so it also fixes the wording and that
    // nothing else is logged as an Error.
    ASSERT_EQ(s_loadErrors.size(), 1u);
    EXPECT_EQ(LoadNarrow(s_loadErrors[0]), "ConstLoadTables: table \"" + std::string(skills.name) +
                                               "\" holds " + std::to_string(skills.count - 1) +
                                               " records, not " + std::to_string(skills.count) +
                                               "; the tables in use stay");
}

// The footstep events: the placeholder walks surface 12 on surface 2's events; an image's own rows come back
// in row order.
TEST(ConstLoadProgramTables, FootstepEventsComeFromTheirChunk) {
    TArray<uint8_t> placeholder;
    ConstImageWritePlaceholder(&placeholder);
    ASSERT_TRUE(ConstLoadTables(placeholder.Count(), placeholder.Ptr()));
    const uint32_t* events = ConstAvGetFootstepEvents();
    // A surface has 20 events and surfaces count from 1, so surface 12 starts at (12 - 1) * 20 =
    // 220 and surface 2 at 20. The second check makes sure that surfaces 1 and 2 differ, since a
    // table of equal values would pass the first.
    for (unsigned i = 0; i < 20; ++i) {
        EXPECT_EQ(events[220 + i], events[20 + i]) << i;
        EXPECT_NE(events[i], events[20 + i]) << i;
    }

    HRiff riff = RiffOpen(RIFF_CREATE_WRITE, placeholder.Count(), placeholder.Ptr());
    TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, CONST_CHUNK_AV_CONTENT + 1);
    // Drops the placeholder rows, so that the new count lands at the start of the chunk.
    chunk->Trim(0);
    ConstWriter writer(chunk);
    writer.U32(CONST_AV_FOOTSTEP_EVENTS);
    // Each row gets a value of its own, so a swapped or shifted row is caught.
    for (unsigned i = 0; i < CONST_AV_FOOTSTEP_EVENTS; ++i) writer.U32(0xD5197000 + i);
    RiffChunkWriteUnlock(riff, CONST_CHUNK_AV_CONTENT + 1);
    TArray<uint8_t> image;
    RiffWrite(riff, &image);
    HandleClose(riff);
    ASSERT_TRUE(ConstLoadTables(image.Count(), image.Ptr()));
    // Asked for again after the load and not taken from the earlier pointer.
    events = ConstAvGetFootstepEvents();
    for (unsigned i = 0; i < CONST_AV_FOOTSTEP_EVENTS; ++i) ASSERT_EQ(events[i], 0xD5197000 + i) << i;
    // Loads the placeholder again, as the tables belong to the whole program and later tests would
    // otherwise see these rows.
    ASSERT_TRUE(ConstLoadTables(placeholder.Count(), placeholder.Ptr()));
}

// Mistakes of a table module, which no image can cause: fatal.
TEST(ConstLoadDeathTest, ATableThatDisagreesWithItsOwnRecordSizeIsFatal) {
    // In this style the child process runs the test program again from its start up to the fatal
    // call, instead of going on from a fork, which does not go well with running threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct MisuseCase {
        const char* text;
        void (*run)();
    };
    const MisuseCase cases[] = {
        {"readTookTheRecords",
         [] {
             // The table claims 2 bytes a record, so a chunk of 4 + 4 * 2 = 12 bytes passes the
             // size check, but LoadFakeReadGamma takes 1 byte a record and leaves 4 unread.
             static const ConstTable shortRead[] = {{LOAD_CHUNK_GAMMA, "short read", 4, 2, LoadFakeReadGamma,
                                                     LoadFakeCommitGamma, LoadFakeWriteGamma}};
             // The table is static, so the lambda can use it without a capture, and only a lambda
             // without captures converts to the plain function a module is.
             static const FConstTables modules[] = {[]() { return ConstTableList{shortRead, 1}; }};
             ConstLoadTestSetModules(modules, 1);
             const std::vector<uint8_t> image =
                 LoadImageBytes({{LOAD_CHUNK_GAMMA, {4, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}}});
             ConstLoadTables((unsigned)image.size(), image.data());
         }},
        {"placeholderFitsTheTable",
         [] {
             // Declares 3 records of 1 byte while its writer puts out 4 bytes.
             static const ConstTable longPlaceholder[] = {{LOAD_CHUNK_GAMMA, "long placeholder", 3, 1,
                                                           LoadFakeReadGamma, LoadFakeCommitGamma,
                                                           LoadFakeWriteGamma}};
             static const FConstTables modules[] = {[]() { return ConstTableList{longPlaceholder, 1}; }};
             ConstLoadTestSetModules(modules, 1);
             TArray<uint8_t> image;
             ConstImageWritePlaceholder(&image);
         }},
        {"chunkIdIsNew",
         [] {
             // Listing one module twice makes its first chunk id come up a second time.
             static const FConstTables modules[] = {LoadFakeFirstTables, LoadFakeFirstTables};
             ConstLoadTestSetModules(modules, 2);
             TArray<uint8_t> image;
             ConstImageWritePlaceholder(&image);
         }},
    };
    for (const MisuseCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The modules set inside run() go away with the child process, so the test program itself
        // keeps its own.
        EXPECT_DEATH(c.run(), c.text);
    }
}

// ---- The word filter's tables ----

std::u16string LoadFiltered(const char16_t* text) {
    // The filter works in place, so it is given a copy, and the same text can be used for each
    // check.
    std::u16string copy = text;
    ConstFilterChatApply(copy.data(), 1);
    return copy;
}

// Rewrites field bytes of one record of a chunk in an image: at byte offset within the record.
void LoadPatchRecord(std::vector<uint8_t>* image, uint32_t chunkId, unsigned recordBytes, unsigned record,
                     unsigned offset, std::vector<uint8_t> bytes) {
    // Steps from chunk to chunk by the size in each header; the bound makes sure a whole header is
    // left to read.
    for (size_t at = RIFF_HEADER_BYTES; at + RIFF_CHUNK_HEADER_BYTES <= image->size();) {
        ConstReader header(image->data() + at, RIFF_CHUNK_HEADER_BYTES);
        const uint32_t id = header.U32(), size = header.U32();
        if (id == chunkId) {
            // The 4 skips the record count. For 10-byte records, record 3 and offset 2, the first
            // byte written is byte 4 + 30 + 2 = 36 of the chunk's data.
            std::copy(bytes.begin(), bytes.end(),
                      image->begin() +
                          (long)(at + RIFF_CHUNK_HEADER_BYTES + 4 + record * recordBytes + offset));
            return;
        }
        at += RIFF_CHUNK_HEADER_BYTES + size;
    }
    // Reached only when no chunk has the id; without a failure here the image would stay good and
    // the case would test nothing.
    ADD_FAILURE() << "no chunk " << chunkId;
}

TEST(ConstLoadWordFilter, ThePlaceholderWordsAreMaskedAndAMalformedTrieIsRefused) {
    // Only the filter's tables, so the image is small and an Error line can come from no other
    // table.
    static const FConstTables modules[] = {ConstWordFilterTables};
    ConstLoadTestSetModules(modules, 1);
    LogAddHandler(LoadRecordError);
    TArray<uint8_t> placeholder;
    ConstImageWritePlaceholder(&placeholder);
    const std::vector<uint8_t> image(placeholder.Ptr(), placeholder.Ptr() + placeholder.Count());
    ASSERT_TRUE(ConstLoadTables((unsigned)image.size(), image.data()));
    const char16_t* const text = u"Darn it, heck! Drat. darned hecks";
    // Case does not matter, and each letter becomes a dash, so the length stays. Only whole words
    // are masked: "darned" and "hecks" contain listed words but are left alone.
    const std::u16string masked = u"---- it, ----! ----. darned hecks";
    EXPECT_EQ(LoadFiltered(text), masked);

    struct TrieCase {
        const char* what;
        uint32_t chunkId;
        unsigned recordBytes, record, offset;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    // The first case writes two 16-bit numbers into node 3, first child 10 and child count 2, so
    // its children would be 10 and 11. The second sets the middle of node 8's three action bytes,
    // at offset 7, to 5. The third sets the number of root children to 12.
    const TrieCase cases[] = {
        {"children past the last node",
         CONST_CHUNK_FILTER,
         10,
         3,
         2,
         {10, 0, 2, 0},
         "node 3 (children 10..+2"},
        {"an unknown action", CONST_CHUNK_FILTER, 10, 8, 7, {5}, "node 8 (children 0..+0, actions 4 5 4)"},
        {"more root children than nodes", CONST_CHUNK_FILTER + 1, 2, 0, 0, {12, 0}, "12 root children"},
    };
    for (const TrieCase& c : cases) {
        SCOPED_TRACE(c.what);
        s_loadErrors.clear();
        // Starts from the good image each time, so faults do not add up.
        std::vector<uint8_t> bad = image;
        LoadPatchRecord(&bad, c.chunkId, c.recordBytes, c.record, c.offset, c.bytes);
        EXPECT_FALSE(ConstLoadTables((unsigned)bad.size(), bad.data()));
        std::string errors;
        for (const std::u16string& line : s_loadErrors) errors += LoadNarrow(line) + "\n";
        EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
        EXPECT_NE(errors.find("ConstLoadTables: table \"word filter"), std::string::npos) << errors;
        // The words of the good image must still be masked, which shows that the refused trie did
        // not replace the one in use.
        EXPECT_EQ(LoadFiltered(text), masked);
    }
    LogRemoveHandler(LoadRecordError);
    // The filter's data is shared by the program, so the words are taken out again before the
    // usual modules return.
    ConstFilterSetData(nullptr, 0, 0, nullptr);
    ConstLoadTestSetModules(nullptr, 0);
}

} // namespace
