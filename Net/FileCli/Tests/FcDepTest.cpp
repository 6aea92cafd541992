// FcDepTest.cpp: loading and parsing dependency tables, and their expansion in dependency order.
#include "Net/FileCli/FcDep.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds dependency tables as lists of words, turns them into bytes and checks the loader's error
// codes and the order the sorter gives. A successful load leaves its table in state shared by the
// FcDep calls, so a test loads first and then sorts roots against that table. The two parse
// functions work on the bytes alone and fill a caller's vector. After each test the fixture frees
// the sorter's work set and releases the loaded table.
typedef std::vector<uint32_t> Words;

// A table file: header 0, then each entry {fileId, baseId, dependencies..., 0}.
Words Table(std::initializer_list<Words> entries) {
    // Table({{0x100, 1, 2}}) yields {0, 0x100, 1, 2, 0}: the header, the entry's words, then its
    // terminator.
    Words words = {0};
    for (const Words& entry : entries) {
        words.insert(words.end(), entry.begin(), entry.end());
        words.push_back(0);
    }
    return words;
}

// Shifting puts the low byte first whatever the host's byte order: 0x100 becomes 00 01 00 00.
std::vector<uint8_t> WordsToBytes(const Words& words) {
    std::vector<uint8_t> out;
    for (uint32_t word : words)
        for (unsigned k = 0; k < 4; ++k) out.push_back((uint8_t)(word >> (8 * k)));
    return out;
}

unsigned Load(const std::vector<uint8_t>& bytes) {
    return FcDepLoad((unsigned)bytes.size(), bytes.data());
}

std::vector<uint32_t> Bases(const std::vector<FcDepPair>& pairs) {
    std::vector<uint32_t> bases;
    for (const FcDepPair& pair : pairs) bases.push_back(pair.baseId);
    return bases;
}

class FcDepTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Done here so that a test left early by a failed ASSERT still frees the work set, which
        // successive sorts in one test share.
        FcDepSortFree(work);
        FcDepReleaseAll();
    }
    // Sorts roots by base id; false when the expansion refused.
    bool Sort(Words roots, bool noDependencies, std::vector<uint32_t>* bases) {
        std::vector<FcDepPair> pairs;
        // The file id is left 0 because a root is found by its base id alone; the sorter fills in
        // the file id from the table.
        for (uint32_t root : roots) pairs.push_back({0, root});
        const bool ok = FcDepSort(&pairs, &work, noDependencies);
        *bases = Bases(pairs);
        return ok;
    }
    FcDepWorkSet* work = nullptr;
};

TEST_F(FcDepTest, LoadErrors) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        unsigned error;
    };
    // One whole entry followed by seven bytes, one fewer than the two ids that begin an entry.
    std::vector<uint8_t> tail = WordsToBytes(Table({{0x100, 1}}));
    tail.insert(tail.end(), {1, 2, 3, 4, 5, 6, 7});
    const Case cases[] = {
        {"empty table", WordsToBytes({0}), FCDEP_OK},
        {"absent", {}, FCDEP_ERROR_SHORT},
        {"three bytes", {0, 0, 0}, FCDEP_ERROR_SHORT},
        {"seven bytes after an entry", tail, FCDEP_ERROR_SHORT},
        {"header", WordsToBytes({1}), FCDEP_ERROR_HEADER},
        {"file id 0", WordsToBytes(Table({{0, 5}})), FCDEP_ERROR_FILE_ID},
        {"base id 0", WordsToBytes(Table({{5, 0}})), FCDEP_ERROR_BASE_ID},
        {"file id below its base id", WordsToBytes(Table({{0x100, 1}, {0x1FF, 0x200}})),
         FCDEP_ERROR_FILE_BELOW_BASE},
        {"file id equal to its base id", WordsToBytes(Table({{0x200, 0x200}})), FCDEP_OK},
        {"no terminator", WordsToBytes({0, 0x100, 1}), FCDEP_ERROR_UNTERMINATED},
        {"dependency list cut", WordsToBytes({0, 0x100, 1, 2}), FCDEP_ERROR_UNTERMINATED},
        {"base twice", WordsToBytes(Table({{0x100, 1}, {0x101, 1}})), FCDEP_ERROR_DUPLICATE_BASE},
        {"entries", WordsToBytes(Table({{0x100, 1, 2}, {0x200, 2}})), FCDEP_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Load(c.bytes), c.error);
        std::vector<FcDepPair> pairs;
        // A list is read without the table, so a base id twice is no error there.
        EXPECT_EQ(FcDepParseList((unsigned)c.bytes.size(), c.bytes.data(), &pairs),
                  c.error == FCDEP_ERROR_DUPLICATE_BASE ? FCDEP_OK : c.error);
    }
}

TEST_F(FcDepTest, AFailedLoadKeepsTheTableHeld) {
    ASSERT_EQ(Load(WordsToBytes(Table({{0x100, 1}, {0x200, 2}}))), FCDEP_OK);
    // The entry {0x300, 3} is complete and only the lone word after it is too short, so the load
    // fails after reading a good entry. Neither that entry nor an emptied table may show up below.
    EXPECT_EQ(Load(WordsToBytes({0, 0x300, 3, 0, 0x400})), FCDEP_ERROR_SHORT);
    std::vector<FcDepPair> all;
    FcDepGetAll(&all);
    EXPECT_EQ(all, (std::vector<FcDepPair>{{0x100, 1}, {0x200, 2}}));
}

TEST_F(FcDepTest, ExpansionOrders) {
    // A=1 needs B=2; B needs C=3; D=4 needs B and C; E=5 needs nothing. 9 is not in the table.
    ASSERT_EQ(Load(WordsToBytes(Table({{0x10, 1, 2}, {0x20, 2, 3}, {0x30, 3}, {0x40, 4, 2, 3}, {0x50, 5}}))),
              FCDEP_OK);
    struct Case {
        Words roots;
        bool noDependencies;
        Words bases;
    };
    // Each root is preceded by its dependencies, and a base id is emitted once. For roots {5, 4,
    // 1}: 5 stands alone, 4 pulls in 2, which first pulls in 3, giving 3, 2, 4; then 1 finds 2
    // already placed. An unknown root such as 9 is skipped and the sort still succeeds.
    const Case cases[] = {
        {{1, 2}, false, {3, 2, 1}}, {{1, 2}, true, {1, 2}},  {{9}, false, {}},
        {{9, 5}, false, {5}},       {{4}, false, {3, 2, 4}}, {{5, 4, 1}, false, {5, 3, 2, 4, 1}},
        {{1, 1}, false, {3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.roots));
        std::vector<uint32_t> bases;
        ASSERT_TRUE(Sort(c.roots, c.noDependencies, &bases));
        EXPECT_EQ(bases, c.bases);
    }
    std::vector<FcDepPair> pairs = {{0, 1}};
    ASSERT_TRUE(FcDepSort(&pairs, &work, false));
    EXPECT_EQ(pairs, (std::vector<FcDepPair>{{0x30, 3}, {0x20, 2}, {0x10, 1}}));
}

TEST_F(FcDepTest, MissingDependenciesAndCyclesAreRefusedWithoutChangingThePairs) {
    struct Case {
        const char* name;
        Words table;
        uint32_t root;
    };
    // Unlike an unknown root, an unknown dependency makes the sort fail. In the last case the loop
    // 2, 3, 2 does not contain root 1, so looking only for a return to the root would miss it.
    const Case cases[] = {
        {"missing", Table({{0x10, 1, 7}}), 1},
        {"self", Table({{0x10, 1, 1}}), 1},
        {"loop of three", Table({{0x10, 1, 2}, {0x20, 2, 3}, {0x30, 3, 1}}), 1},
        {"loop below the root", Table({{0x10, 1, 2}, {0x20, 2, 3}, {0x30, 3, 2}}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case defines base id 1 again without a release between them, so a successful load
        // must replace the held table, not add to it.
        ASSERT_EQ(Load(WordsToBytes(c.table)), FCDEP_OK);
        std::vector<FcDepPair> pairs = {{0, c.root}};
        EXPECT_FALSE(FcDepSort(&pairs, &work, false));
        EXPECT_EQ(pairs, (std::vector<FcDepPair>{{0, c.root}}));
        std::vector<uint32_t> bases;
        EXPECT_TRUE(Sort({c.root}, true, &bases)); // the roots alone need no expansion
    }
}

TEST_F(FcDepTest, ParseSortedOrdersByBaseAndCloses) {
    // The high bit in 0x80000001 makes the order depend on unsigned comparison; compared as
    // signed, that base id would come before 3.
    const std::vector<uint8_t> bytes =
        WordsToBytes(Table({{0x80000010, 0x80000001}, {0x20, 7, 0x80000001}, {0x30, 3}}));
    std::vector<FcDepPair> pairs = {{1, 1}};
    ASSERT_EQ(FcDepParseSorted((unsigned)bytes.size(), bytes.data(), &pairs), FCDEP_OK);
    // The earlier {1, 1} is replaced, the dependency of 7 is left out, and a pair of all ones
    // closes the list.
    EXPECT_EQ(pairs,
              (std::vector<FcDepPair>{{0x30, 3}, {0x20, 7}, {0x80000010, 0x80000001}, {0xFFFFFFFF, 0xFFFFFFFF}}));
    std::vector<FcDepPair> before = pairs;
    // Three bytes cannot hold the header word, and the failure must leave the previous result,
    // closing pair included, as it was.
    EXPECT_EQ(FcDepParseSorted(3, bytes.data(), &pairs), FCDEP_ERROR_SHORT);
    EXPECT_EQ(pairs, before);
}

} // namespace
