// MissionCliSummaryTest.cpp: the character summary codec: records of every version upgraded and read, short
// and malformed records refused with an Error line, and the packed form against fixed bytes.
#include "Vq/Mission/Cli/MissionCliSummary.h"

#include "Base/Rtl/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Counts the Error lines logged while it lives.
class MissionSummaryErrors {
public:
    MissionSummaryErrors() {
        s_count = 0;
        LogAddHandler(Handler);
    }
    ~MissionSummaryErrors() { LogRemoveHandler(Handler); }
    MissionSummaryErrors(const MissionSummaryErrors&) = delete;
    MissionSummaryErrors& operator=(const MissionSummaryErrors&) = delete;
    unsigned Count() const { return s_count; }

private:
    static unsigned Handler(unsigned severity, const wchar*) {
        s_count += severity == LOG_ERROR;
        return 0;
    }
    static inline unsigned s_count;
};

void MissionSummaryPut(std::vector<uint8_t>* bytes, unsigned at, uint32_t value, unsigned size) {
    for (unsigned i = 0; i < size; ++i) (*bytes)[at + i] = (uint8_t)(value >> 8 * i);
}

// The entry size and where the entries start in a record of the version.
unsigned MissionSummaryEntryBytes(unsigned version) {
    return version >= 6 ? 5 : 4;
}
unsigned MissionSummaryEntriesAt(unsigned version) {
    return version == 3 ? 33 : 37;
}

// A record of the version whose fields hold recognisable values: word 0 given, words 2 to 5 0x20..0x23
// (version 3: its dropped fifth word 0x99 before them), mission 0x0321, value B 0xDEADBEEF, the bit field
// given (not in version 3), entry i {0x100 + i, 0x200 + i, 0x30 + i} (the third value from version 6 on).
// Its length is the version's layout for count entries; the count byte may be set apart from it.
std::vector<uint8_t> MissionSummaryRecord(unsigned version, unsigned count, uint32_t word0, uint32_t bits) {
    const unsigned entryBytes = MissionSummaryEntryBytes(version);
    const unsigned entriesAt = MissionSummaryEntriesAt(version);
    std::vector<uint8_t> bytes(std::max(37u, entriesAt + entryBytes * count), 0xEE);
    MissionSummaryPut(&bytes, 0, version, 2);
    MissionSummaryPut(&bytes, 2, 0x0321, 2);
    MissionSummaryPut(&bytes, 4, 0xDEADBEEF, 4);
    MissionSummaryPut(&bytes, 8, word0, 4);
    const unsigned wordsAt = version == 3 ? 16 : 12;
    if (version == 3) MissionSummaryPut(&bytes, 12, 0x99, 4);
    for (unsigned i = 0; i < 4; ++i) MissionSummaryPut(&bytes, wordsAt + 4 * i, 0x20 + i, 4);
    if (version != 3) MissionSummaryPut(&bytes, 28, bits, 4);
    bytes[32] = (uint8_t)count;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned at = entriesAt + entryBytes * i;
        MissionSummaryPut(&bytes, at, 0x100 + i, 2);
        MissionSummaryPut(&bytes, at + 2, 0x200 + i, 2);
        if (entryBytes == 5) bytes[at + 4] = (uint8_t)(0x30 + i);
    }
    return bytes;
}

bool MissionSummaryIsZero(const CharSummary& summary) {
    static const CharSummary s_zero = {};
    return !memcmp(&summary, &s_zero, sizeof(summary));
}

} // namespace

TEST(MissionCliSummary, VersionThreeUpgradesAllTheWay) {
    struct Case {
        uint32_t word0;
        uint32_t kind;
    };
    // The kind comes from bits 20-23 of word 0: 7 and 8 give 2, any other group 1.
    const Case cases[] = {{0x00700000, 2}, {0xF08FFFFF, 2}, {0x00600000, 1}, {0x00900000, 1}, {0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word0);
        const std::vector<uint8_t> bytes = MissionSummaryRecord(3, 2, c.word0, 0);
        ASSERT_EQ(bytes.size(), 41u);
        CharSummary summary;
        uint32_t converted = 7;
        ASSERT_TRUE(MissionCliUnpackCharSummary((unsigned)bytes.size(), bytes.data(), &summary, &converted));
        EXPECT_EQ(converted, 1u);
        EXPECT_EQ(summary.word0, c.word0);
        EXPECT_EQ(summary.kind, c.kind);
        // The fifth word at 12 is gone: words 2 to 5 come from 16 on.
        EXPECT_EQ(summary.guildWords[0], 0x20u);
        EXPECT_EQ(summary.guildWords[3], 0x23u);
        EXPECT_EQ(summary.missionId, 0x0321u);
        EXPECT_EQ(summary.valueB, 0xDEADBEEFu);
        ASSERT_EQ(summary.count, 2u);
        for (unsigned i = 0; i < 2; ++i) {
            EXPECT_EQ(summary.compositeIds[i], 0x100u + i);
            EXPECT_EQ(summary.colours[i], 0x200u + i);
            EXPECT_EQ(summary.thirdValues[i], 0u);
        }
        EXPECT_EQ(summary.flagF, 1u);
        EXPECT_EQ(summary.valueC + summary.flagD + summary.valueE + summary.flagG + summary.flagH +
                      summary.flagI,
                  0u);
    }
}

// Each step from 4 on: what it does to the bit field and the entries' third values, and that nothing else
// moves.
TEST(MissionCliSummary, LaterVersionsUpgradeTheirFlags) {
    struct Case {
        unsigned version;
        uint32_t bits;
        uint32_t flagF, flagG, flagH, flagI;
        bool thirdKept;
    };
    // Bits: kind 5, value C 0x11, flag D, value E 9 = 0x2715; F 0x4000, G 0x8000, H 0x10000, I 0x20000.
    const Case cases[] = {
        {4, 0x2715, 1, 0, 0, 0, false},                    // 4 -> 5 sets flag F
        {5, 0x2715, 0, 0, 0, 0, false},                    // flag F copied as it is
        {5, 0x2715 | 0x4000 | 0x18000, 1, 0, 0, 0, false}, // 6 -> 7 clears G and H
        {6, 0x2715 | 0x18000, 0, 0, 0, 0, true},
        {7, 0xFFFE2715 | 0x1C000, 1, 1, 1, 0, true}, // 7 -> 8 keeps bits 0-16, drops I and 18-31
        {8, 0xFFFE2715 | 0x1C000, 1, 1, 1, 1, true}, // read as it stands; bits 18-31 ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " bits " << std::hex << c.bits);
        const std::vector<uint8_t> bytes = MissionSummaryRecord(c.version, 3, 0x00700000, c.bits);
        CharSummary summary;
        uint32_t converted = 7;
        ASSERT_TRUE(MissionCliUnpackCharSummary((unsigned)bytes.size(), bytes.data(), &summary, &converted));
        EXPECT_EQ(converted, 0u);
        EXPECT_EQ(summary.kind, 5u);
        EXPECT_EQ(summary.valueC, 0x11u);
        EXPECT_EQ(summary.flagD, 1u);
        EXPECT_EQ(summary.valueE, 9u);
        EXPECT_EQ(summary.flagF, c.flagF);
        EXPECT_EQ(summary.flagG, c.flagG);
        EXPECT_EQ(summary.flagH, c.flagH);
        EXPECT_EQ(summary.flagI, c.flagI);
        EXPECT_EQ(summary.word0, 0x00700000u);
        EXPECT_EQ(summary.guildWords[1], 0x21u);
        EXPECT_EQ(summary.missionId, 0x0321u);
        EXPECT_EQ(summary.valueB, 0xDEADBEEFu);
        ASSERT_EQ(summary.count, 3u);
        EXPECT_EQ(summary.compositeIds[2], 0x102u);
        EXPECT_EQ(summary.colours[2], 0x202u);
        EXPECT_EQ(summary.thirdValues[2], c.thirdKept ? 0x32u : 0u);
        EXPECT_EQ(summary.compositeIds[3], 0u);
    }
}

// Every version at exactly its length reads; one byte less fails with an Error line and a zero summary. The
// short header of each version fails before its count is read.
TEST(MissionCliSummary, ShortRecordsFailCleanly) {
    for (unsigned version = 3; version <= CHAR_SUMMARY_VERSION; ++version) {
        for (unsigned count : {0u, 1u, 5u}) {
            SCOPED_TRACE(testing::Message() << "version " << version << " count " << count);
            std::vector<uint8_t> bytes = MissionSummaryRecord(version, count, 0, 0);
            CharSummary summary;
            uint32_t converted;
            EXPECT_TRUE(
                MissionCliUnpackCharSummary((unsigned)bytes.size(), bytes.data(), &summary, &converted));

            for (unsigned size : {(unsigned)bytes.size() - 1, 36u, 33u, 2u}) {
                if (size >= bytes.size()) continue;
                SCOPED_TRACE(size);
                // Why a copy of that size: the sanitizer then sees any read past the short record.
                const std::vector<uint8_t> shortRecord(bytes.begin(), bytes.begin() + size);
                MissionSummaryErrors errors;
                memset(&summary, 0x5A, sizeof(summary));
                EXPECT_FALSE(MissionCliUnpackCharSummary(size, shortRecord.data(), &summary, &converted));
                EXPECT_GE(errors.Count(), 1u);
                EXPECT_TRUE(MissionSummaryIsZero(summary));
            }
        }
    }
}

TEST(MissionCliSummary, UnreadableRecordsFail) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> sixEntries = MissionSummaryRecord(8, 6, 0, 0);
    std::vector<uint8_t> manyOld = MissionSummaryRecord(4, 5, 0, 0);
    manyOld[32] = 6;
    manyOld.resize(37 + 5 * 6 + 10);
    const Case cases[] = {
        {"empty", {}},
        {"one byte", {8}},
        {"version 8 with six entries", sixEntries},
        {"version 4 with six entries", manyOld},
        {"version 9", MissionSummaryRecord(9, 1, 0, 0)},
        {"version 0x108", MissionSummaryRecord(0x108, 1, 0, 0)}, // 8 in its low byte
        {"version 2", MissionSummaryRecord(2, 1, 0, 0)},
        {"version 0", MissionSummaryRecord(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MissionSummaryErrors errors;
        CharSummary summary;
        memset(&summary, 0x5A, sizeof(summary));
        uint32_t converted = 7;
        EXPECT_FALSE(
            MissionCliUnpackCharSummary((unsigned)c.bytes.size(), c.bytes.data(), &summary, &converted));
        EXPECT_GE(errors.Count(), 1u);
        EXPECT_TRUE(MissionSummaryIsZero(summary));
        EXPECT_EQ(converted, 0u);
    }
}

TEST(MissionCliSummary, PackThenUnpackCutsToTheFields) {
    CharSummary wide;
    uint32_t* words = &wide.word0;
    for (unsigned i = 0; i < 31; ++i) words[i] = 0xFFFFFF00u | (0x11 * i);
    wide.count = 5;
    TArray<uint8_t> packed;
    packed.Add((const uint8_t*)"ab", 2); // packing appends
    MissionCliPackCharSummary(wide, &packed);
    ASSERT_EQ(packed.Count(), 2u + 37 + 5 * 5);
    EXPECT_EQ(packed[0], 'a');

    CharSummary back;
    uint32_t converted = 7;
    ASSERT_TRUE(MissionCliUnpackCharSummary(packed.Count() - 2, packed.Ptr() + 2, &back, &converted));
    EXPECT_EQ(converted, 0u);
    CharSummary expected = wide;
    expected.kind &= 0xF;
    expected.valueC &= 0x1F;
    expected.valueE &= 0xF;
    for (uint32_t* flag :
         {&expected.flagD, &expected.flagF, &expected.flagG, &expected.flagH, &expected.flagI})
        *flag &= 1;
    expected.missionId &= 0xFFFF;
    for (unsigned i = 0; i < 5; ++i) {
        expected.compositeIds[i] &= 0xFFFF;
        expected.colours[i] &= 0xFFFF;
        expected.thirdValues[i] &= 0xFF;
    }
    const uint32_t* got = &back.word0;
    const uint32_t* want = &expected.word0;
    for (unsigned i = 0; i < 31; ++i) EXPECT_EQ(got[i], want[i]) << "word " << i;
}

TEST(MissionCliSummary, PackWritesTheVersionEightBytes) {
    CharSummary summary = {};
    summary.word0 = 0x11223344;
    summary.kind = 3;
    summary.guildWords[0] = 0xA0A1A2A3;
    summary.guildWords[3] = 0xB0B1B2B3;
    summary.count = 1;
    summary.compositeIds[0] = 0x1234;
    summary.colours[0] = 0x5678;
    summary.thirdValues[0] = 0x9A;
    summary.valueC = 0x15;
    summary.missionId = 0x0321;
    summary.valueB = 0xDEADBEEF;
    summary.flagD = 1;
    summary.valueE = 0xA;
    summary.flagF = 1;
    summary.flagG = 1;
    summary.flagI = 1;
    // Unused entry slots are not written.
    summary.compositeIds[1] = 0x7777;
    TArray<uint8_t> packed;
    MissionCliPackCharSummary(summary, &packed);
    static const uint8_t s_golden[] = {
        0x08, 0x00,                                        // version
        0x21, 0x03,                                        // mission
        0xEF, 0xBE, 0xAD, 0xDE,                            // value B
        0x44, 0x33, 0x22, 0x11,                            // word 0
        0xA3, 0xA2, 0xA1, 0xA0, 0,    0, 0, 0, 0, 0, 0, 0, // words 2 to 4
        0xB3, 0xB2, 0xB1, 0xB0,                            // word 5
        0x53, 0xEB, 0x02, 0x00,                            // kind 3, C 0x15, D, E 0xA, F, G, I
        0x01,                                              // count
        0x00, 0x00, 0x00, 0x00,                            // reserved
        0x34, 0x12, 0x78, 0x56, 0x9A,                      // the entry
    };
    ASSERT_EQ(packed.Count(), sizeof(s_golden));
    EXPECT_EQ(memcmp(packed.Ptr(), s_golden, sizeof(s_golden)), 0);
}
