// PackStringTextTest.cpp: the string files ThPack writes from a text file carry the English game texts of
// their ids wherever the lines leave a text empty, and refuse lines the client could not show.
#include "Tools/Pack/Pack.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

constexpr unsigned STRING_TEXT_TEST_PER_FILE = 1024;

// The records of a string file, split by the byte count each record starts with (little-endian, header
// included); empty when a count overruns the file.
std::vector<std::vector<uint8_t>> StringTextRecords(const std::vector<uint8_t>& file) {
    std::vector<std::vector<uint8_t>> records;
    for (size_t at = 0; at < file.size();) {
        if (file.size() - at < 2) return {};
        const size_t bytes = file[at] | (size_t)file[at + 1] << 8;
        if (bytes < 2 || bytes > file.size() - at) return {};
        records.emplace_back(file.begin() + (ptrdiff_t)at, file.begin() + (ptrdiff_t)(at + bytes));
        at += bytes;
    }
    return records;
}

std::vector<std::vector<uint8_t>> StringTextWrite(const std::string& lines, unsigned file) {
    std::istringstream input(lines);
    std::vector<uint8_t> out;
    std::string reason;
    EXPECT_TRUE(PackStringFileFromLines(input, file, STRING_TEXT_TEST_PER_FILE, &out, &reason)) << reason;
    return StringTextRecords(out);
}

std::vector<uint8_t> StringTextRecord(const std::u16string& text) {
    return PackStringFile({PackString{text}});
}

TEST(PackStringTextTest, LinesKeepTheirTextsAndGameTextsFillTheRest) {
    using Texts = std::vector<std::pair<unsigned, std::u16string>>; // index in the file, text
    struct Case {
        const char* name;
        std::string lines;
        unsigned file;
        Texts expected; // an empty text: the record is empty
        size_t records; // 0: at least past the last expected index (the table may hold more)
    };
    const Case cases[] = {
        // Ids 2048 onward hold the money forms, the name form and property lines of the item texts.
        {"no lines", "", 2,
         {{2357 - 2048, u"%str1% (%num1%)"}, {2372 - 2048, u"Armor"}, {2382 - 2048, u"Damage"},
          {2436 - 2048, u"%str1% +%num1%"}, {2497 - 2048, u""}, {2498 - 2048, u"%num1% Gold"},
          {2501 - 2048, u"%num1%.%num2% Platinum"}},
         0},
        // A line's own text wins over the game text of its id; empty and missing lines take theirs.
        {"an edited line", std::string(2498 - 2048, '\n') + "Coins\n", 2,
         {{2357 - 2048, u"%str1% (%num1%)"}, {2498 - 2048, u"Coins"}, {2499 - 2048, u"%num1% Platinum"}}, 0},
        {"lines before and past the game texts", "Zero\nOne\n\nThree\n\xc3\xa9\n", 0,
         {{0, u"Zero"}, {1, u"One"}, {2, u"\n"}, {3, u"Three"}, {4, u"\u00e9"}, {5, u""}, {10, u"[m]"},
          {11, u"[f]"}},
         0},
        {"a decimal value and a tier name", "", 32,
         {{0, u""}, {33145 - 32768, u"%num1%.%num2%"}, {33146 - 32768, u"%str1% (%str2%)"}}, 0},
        {"a coloured component", "", 54, {{56261 - 55296, u"%str1% Dye"}}, 0},
        // A file without game texts is the lines alone, not padded to a full file.
        {"no game texts", "x\ny\n", 10, {{0, u"x"}, {1, u"y"}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::vector<uint8_t>> records = StringTextWrite(c.lines, c.file);
        if (c.records) {
            EXPECT_EQ(records.size(), c.records);
        }
        for (const auto& [index, text] : c.expected) {
            ASSERT_LT(index, records.size());
            EXPECT_EQ(records[index], StringTextRecord(text)) << index;
        }
    }
}

TEST(PackStringTextTest, LinesTheClientCannotShowAreRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"ok\n\xff\n", "line 2 is not UTF-8"},
        {"a\x01z\n", "line 1 holds a control character"},
    };
    for (const auto& [lines, reason] : cases) {
        std::istringstream input(lines);
        std::vector<uint8_t> out = {7};
        std::string why;
        EXPECT_FALSE(PackStringFileFromLines(input, 0, STRING_TEXT_TEST_PER_FILE, &out, &why));
        EXPECT_EQ(why, reason);
        EXPECT_EQ(out, std::vector<uint8_t>{7}) << "nothing written";
    }
}

} // namespace
