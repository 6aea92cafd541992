// CpsDataTest.cpp: the composite data file written from a description and read back (records, file slots,
// lists), files cut short or naming what the tables cannot hold, the corrupt file leaving the archive, and
// the base lists' chapter fallback.
#include "Vq/Composite/Tests/CpsDataTestSupport.h"

#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"

#include <cstring>

namespace {

constexpr uint32_t CPS_DATA_TEST_FILE = 13290;

// Three race groups; lists in group 0 for professions 1 and 7, in group 1 for profession 7, in group 2
// for profession 1; records with every kind of slot pattern, the last with no files at all.
PackCpsDesc CpsDataTestDesc() {
    PackCpsDesc desc;
    desc.raceGroups = 3;
    desc.lists.resize(3 * 11 * 20);
    desc.lists[PackCpsListIndex(0, 1, 1)] = {1};
    desc.lists[PackCpsListIndex(0, 1, 11)] = {2, 3};
    desc.lists[PackCpsListIndex(0, 7, 3)] = {4};
    desc.lists[PackCpsListIndex(1, 7, 3)] = {5, 4};
    desc.lists[PackCpsListIndex(2, 1, 11)] = {3};
    desc.records.resize(7);
    desc.records[1].type = PackCpsType(1, 1);
    desc.records[1].file[0] = 1000;
    desc.records[1].file[5] = 1001;
    desc.records[2].type = PackCpsType(11, 0, COMPOSITE_TYPE_COLOR2);
    for (unsigned k = 0; k < COMPOSITE_FILES; ++k) desc.records[2].file[k] = 2000 + k;
    desc.records[3].type = PackCpsType(19, 10, COMPOSITE_TYPE_OVERLAY | COMPOSITE_TYPE_DEV);
    desc.records[3].file[10] = 0x7FFFFFFF;
    desc.records[4].type = PackCpsType(3, 7);
    desc.records[4].file[3] = 4003;
    desc.records[5].type = PackCpsType(14, 7);
    desc.records[5].file[6] = 5006;
    desc.records[5].file[9] = 5009;
    desc.records[6].type = PackCpsType(2, 0); // the last record: no files
    return desc;
}

std::vector<uint16_t> CpsDataTestList(unsigned type, unsigned race, unsigned profession) {
    unsigned count = 99;
    const uint16_t* ids = CpsDataGetBaseList(type, race, profession, &count);
    EXPECT_EQ(ids == nullptr, count == 0);
    return ids ? std::vector<uint16_t>(ids, ids + count) : std::vector<uint16_t>();
}

void CpsDataTestExpectRecords(const PackCpsDesc& desc) {
    ASSERT_EQ(CpsDataGetRecordCount(), desc.records.size());
    for (uint32_t id = 1; id < desc.records.size(); ++id) {
        SCOPED_TRACE(id);
        const CompositeRecord& record = CpsDataGetRecord(id);
        uint32_t slots = 0;
        for (unsigned k = 0; k < COMPOSITE_FILES; ++k) {
            EXPECT_EQ(record.file[k], desc.records[id].file[k]) << "slot " << k;
            if (desc.records[id].file[k]) slots |= 1u << k;
        }
        EXPECT_EQ(record.type, desc.records[id].type | slots);
    }
}

} // namespace

TEST(CpsData, WrittenFileReadsBackRecordForRecordAndListForList) {
    const PackCpsDesc desc = CpsDataTestDesc();
    ASSERT_NO_FATAL_FAILURE(CpsTestLoad(desc));
    EXPECT_EQ(CpsDataGetRaceGroups(), 3u);
    CpsDataTestExpectRecords(desc);
    EXPECT_EQ(CpsRecordType(CpsDataGetRecord(3)), 19u);
    EXPECT_EQ(CpsRecordProfession(CpsDataGetRecord(3)), 10u);
    for (unsigned g = 0; g < 3; ++g)
        for (unsigned p = 0; p < 11; ++p)
            for (unsigned t = 0; t < 20; ++t) {
                const std::vector<uint16_t>& written = desc.lists[PackCpsListIndex(g, p, t)];
                if (written.empty()) continue; // empty lists fall back (below)
                SCOPED_TRACE(testing::Message() << "group " << g << " profession " << p << " type " << t);
                EXPECT_EQ(CpsDataTestList(t, g, p), written);
            }
    CpsDataClear();
    EXPECT_EQ(CpsDataGetRecordCount(), 0u);
}

TEST(CpsData, BaseListsFallBackToTheGroupOfTheProfessionsChapter) {
    ASSERT_NO_FATAL_FAILURE(CpsTestLoad(CpsDataTestDesc()));
    struct ListCase {
        unsigned type, race, profession;
        std::vector<uint16_t> ids;
    };
    const ListCase cases[] = {
        {3, 2, 7, {5, 4}}, // profession 7 (chapter 2): group 2 is empty, group 1's list
        {3, 1, 7, {5, 4}}, // its own list
        {3, 0, 7, {4}},    // its own list, not the chapter's
        {11, 1, 1, {2, 3}}, // profession 1 (chapter 0): group 0's list
        {11, 2, 1, {3}},
        {3, 2, 9, {}},      // profession 9 (chapter 3): group 2 is itself, and empty
        {1, 3, 1, {}},      // a race past the groups
        {4, 0, 1, {}},      // empty everywhere
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " race " << c.race << " profession " << c.profession);
        EXPECT_EQ(CpsDataTestList(c.type, c.race, c.profession), c.ids);
    }
    // With one group only, a chapter's group past the table falls back to group 0.
    PackCpsDesc one = CpsDataTestDesc();
    one.raceGroups = 1;
    one.lists.resize(11 * 20);
    ASSERT_NO_FATAL_FAILURE(CpsTestLoad(one));
    EXPECT_EQ(CpsDataTestList(11, 0, 10), std::vector<uint16_t>{});
    EXPECT_EQ(CpsDataTestList(3, 0, 7), std::vector<uint16_t>{4});
    CpsDataClear();
}

TEST(CpsData, FilesCutShortAreRefusedAndTheTablesInUseStay) {
    const PackCpsDesc desc = CpsDataTestDesc();
    const std::vector<uint8_t> whole = PackCpsDataFile(desc);
    const size_t listsEnd = 1 + 3 * 11 * 20 * 2 + (1 + 2 + 1 + 2 + 1) * 2;
    // Record 1 has files in slots 0 and 5: its second file id ends at listsEnd + 4 (record 0) + 12.
    const size_t record1End = listsEnd + 4 + 12;
    struct CutCase {
        const char* what;
        size_t bytes;
        bool loads;
    };
    const CutCase cases[] = {
        {"empty", 0, false},
        {"inside the lists", 200, false},
        {"inside a list's ids", 1 + 22 * 2 + 1, false},
        {"inside a file id", record1End - 2, false},
        {"after a type word whose files are missing", record1End - 8, false},
        {"at a record boundary", record1End, true},
        {"whole", whole.size(), true},
        {"three bytes after the last record", whole.size() + 3, true},
        {"at the boundary before the last record", whole.size() - 4, true},
    };
    std::vector<uint8_t> padded = whole;
    padded.insert(padded.end(), {0, 0, 0});
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(CpsTestLoad(desc));
        CCpsErrorLog log;
        EXPECT_EQ(CpsDataLoadMemory(padded.data(), (unsigned)c.bytes), c.loads);
        if (c.loads) continue; // (a shorter file's lists may name records it no longer holds)
        EXPECT_EQ(log.Count("CpsDataLoad: "), 1u);
        CpsDataTestExpectRecords(desc); // the tables before the bad file
    }
    CpsDataClear();
}

TEST(CpsData, RowsTheTablesCannotHoldAreLeftOutWithAnErrorLine) {
    PackCpsDesc desc = CpsDataTestDesc();
    desc.records[4].type = PackCpsType(20, 7);  // type past the types
    desc.records[5].type = PackCpsType(14, 11); // profession past the professions
    desc.lists[PackCpsListIndex(0, 1, 11)] = {7, 2, 0, 3, 65535}; // ids past the records, and id 0
    const std::vector<uint8_t> bytes = PackCpsDataFile(desc);
    CCpsErrorLog log;
    ASSERT_TRUE(CpsDataLoadMemory(bytes.data(), (unsigned)bytes.size()));
    EXPECT_EQ(log.Count("kept as unusable"), 2u);
    EXPECT_EQ(log.Count("left out"), 3u);
    EXPECT_TRUE(CpsDataGetRecord(4).type & COMPOSITE_TYPE_DEV);
    EXPECT_TRUE(CpsDataGetRecord(5).type & COMPOSITE_TYPE_DEV);
    EXPECT_FALSE(CpsDataGetRecord(2).type & COMPOSITE_TYPE_DEV);
    EXPECT_EQ(CpsDataTestList(11, 0, 1), (std::vector<uint16_t>{2, 3}));

    // A file id with bit 31 has no archive path: the file is corrupt.
    std::vector<uint8_t> reserved = PackCpsDataFile(CpsDataTestDesc());
    reserved[reserved.size() - 4 - 1] |= 0x80; // record 5's last file id, its highest byte
    EXPECT_FALSE(CpsDataLoadMemory(reserved.data(), (unsigned)reserved.size()));
    EXPECT_EQ(log.Count("reserved bit"), 1u);
    CpsDataClear();
}

TEST(CpsData, TheArchiveFileLoadsAndACorruptOneLeavesTheArchive) {
    CExeScratchArchive scratch;
    ASSERT_NO_FATAL_FAILURE(scratch.OpenAsDefault("CpsDataTest"));
    CCpsErrorLog log;
    EXPECT_FALSE(CpsDataLoad(CPS_DATA_TEST_FILE));
    EXPECT_EQ(log.Count("is missing"), 1u);

    const PackCpsDesc desc = CpsDataTestDesc();
    PackWriteArchiveFile(nullptr, CPS_DATA_TEST_FILE, PackCpsDataFile(desc));
    ASSERT_TRUE(CpsDataLoad(CPS_DATA_TEST_FILE));
    CpsDataTestExpectRecords(desc);

    std::vector<uint8_t> cut = PackCpsDataFile(desc);
    cut.resize(cut.size() - 6); // inside record 5's last file id
    PackWriteArchiveFile(nullptr, CPS_DATA_TEST_FILE, cut);
    EXPECT_FALSE(CpsDataLoad(CPS_DATA_TEST_FILE));
    EXPECT_EQ(log.Count("is corrupt; removed from the archive"), 1u);
    EXPECT_FALSE(FileExists(nullptr, CPS_DATA_TEST_FILE, 0));
    CpsDataTestExpectRecords(desc);
    CpsDataClear();
}

TEST(CpsData, TheFixtureFileHoldsEveryBaseListOfBothProfessions) {
    ASSERT_NO_FATAL_FAILURE(CpsTestLoad(PackCpsFixtureDesc()));
    EXPECT_EQ(CpsDataGetRecordCount(), PACK_CPS_RECORDS);
    for (unsigned profession : PACK_CPS_PROFESSIONS) {
        SCOPED_TRACE(profession);
        for (unsigned type : {1u, 2u, 3u, 4u, 5u, 6u, 9u, 10u, 11u, 12u, 13u})
            EXPECT_EQ(CpsDataTestList(type, PACK_CPS_RACE, profession).size(), 1u) << "type " << type;
    }
    const CompositeRecord& costume = CpsDataGetRecord(PACK_CPS_ID_COSTUME);
    EXPECT_EQ(CpsRecordType(costume), 15u);
    EXPECT_EQ(costume.file[1], PACK_CPS_TEX_COSTUME);
    CpsDataClear();
}

TEST(CpsDataDeath, LookupsOutsideTheTablesAreCallersMistakes) {
    ASSERT_NO_FATAL_FAILURE(CpsTestLoad(CpsDataTestDesc()));
    unsigned count = 0;
    wchar path[FILE_ID_MAX_PATH];
    EXPECT_DEATH(CpsDataGetRecord(0), "id != 0");
    EXPECT_DEATH(CpsDataGetRecord(7), "id < s_items.Count");
    EXPECT_DEATH(CpsDataGetBaseList(0, 0, 11, &count), "profession < arrsize");
    EXPECT_DEATH(CpsDataGetBaseList(20, 0, 1, &count), "type < arrsize");
    EXPECT_DEATH(CpsDataGetBaseList(1, 0, 1, nullptr), "count");
    EXPECT_DEATH(CpsDataFileIdToPath(0x80000001u, path, FILE_ID_MAX_PATH), "FILE_ID_RESERVED_BIT");
    EXPECT_DEATH(CpsDataFileIdToPath(5, path, 3), "pathLength >= FILE_ID_MAX_PATH");
    CpsDataClear();
}
