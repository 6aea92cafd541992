// MsPathPackTest.cpp: dependency lists written, read back, and refused when malformed.
#include "Engine/Map/Services/MsPathPack.h"

#include "Engine/Map/Tests/MapLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds list chunks byte by byte, so the reader is tested against a layout that does not come
// from MapPathWrite. Valid lists make the round trip through MapPathRead and MapPathWrite, with
// Names turning the array into comparable strings. Malformed ones must be refused with one log
// line and an unchanged array.
std::vector<uint8_t> List(uint32_t signature, uint8_t version, const std::vector<std::u16string>& names) {
    std::vector<uint8_t> data(5);
    memcpy(data.data(), &signature, 4);
    data[4] = version;
    for (const std::u16string& name : names) {
        // c_str() has a 0 after the last character, so size() + 1 characters include the
        // terminator; an empty name adds just two zero bytes.
        const uint8_t* bytes = (const uint8_t*)name.c_str();
        data.insert(data.end(), bytes, bytes + 2 * (name.size() + 1));
    }
    return data;
}

std::vector<std::u16string> Names(const TArray<wchar>& filenames) {
    std::vector<std::u16string> names;
    unsigned cursor = 0;
    while (const wchar* name = MapPathNext(filenames, &cursor)) names.push_back(name);
    return names;
}

} // namespace

TEST(MapPath, ReadsBothSignaturesAndWritesTheCurrentOne) {
    for (uint32_t signature : {MAP_PATH_SIGNATURE, MAP_PATH_SIGNATURE_OLD}) {
        SCOPED_TRACE(signature);
        // The second name's characters need more than 8 bits, so narrowing them anywhere would
        // show.
        const std::vector<uint8_t> data = List(signature, 1, {u"a.dat", u"\x0101\x0102"});
        TArray<wchar> filenames;
        ASSERT_EQ(MapPathRead((unsigned)data.size(), data.data(), &filenames), 1u);
        // MapPathRead leaves out the extra 0 that ends an in-memory list, so it is added here.
        filenames.Add(0);
        EXPECT_EQ(Names(filenames), (std::vector<std::u16string>{u"a.dat", u"\x0101\x0102"}));

        TArray<uint8_t> written;
        MapPathWrite(filenames, &written);
        EXPECT_EQ(std::vector<uint8_t>(written.Ptr(), written.Term()),
                  List(MAP_PATH_SIGNATURE, 1, {u"a.dat", u"\x0101\x0102"}));
    }
}

TEST(MapPath, MalformedListsAreRefusedAndKeepTheArray) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        const char* message;
    };
    std::vector<uint8_t> cut = List(MAP_PATH_SIGNATURE, 1, {u"abc"});
    cut.resize(cut.size() - 2); // the terminator is gone
    std::vector<uint8_t> odd = List(MAP_PATH_SIGNATURE, 1, {u"abc"});
    // Nine bytes now follow the header, which is no whole number of characters.
    odd.push_back(0);
    // In the empty name case "a" is valid and already copied when the second name fails, so the
    // trimming is tested too. The too long name is one character over the limit of 259.
    const Case cases[] = {
        {"4 bytes", {0x30, 0x98, 0x93, 0x29}, "MapPath: Invalid size"},
        {"signature", List(0x12345678, 1, {u"a"}),
         "MapPath: Invalid signature (expected 29939830, found 12345678)"},
        {"version", List(MAP_PATH_SIGNATURE, 2, {u"a"}), "MapPath: Invalid version (found 2, expected 1)"},
        {"empty name", List(MAP_PATH_SIGNATURE, 1, {u"a", u""}), "MapPath: Invalid filename"},
        {"too long", List(MAP_PATH_SIGNATURE, 1, {std::u16string(260, u'x')}), "MapPath: Invalid filename"},
        {"unterminated", cut, "MapPath: Invalid filename 'abc'"},
        {"half a character", odd, "MapPath: Invalid filename"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapLogCapture log;
        TArray<wchar> filenames;
        // Four characters and the terminator make the 5 checked below.
        filenames.Add(u"kept", 5);
        EXPECT_EQ(MapPathRead((unsigned)c.data.size(), c.data.data(), &filenames), 0u);
        EXPECT_EQ(log.Count(LOG_ERROR, c.message), 1u);
        EXPECT_EQ(filenames.Count(), 5u);
    }
}

TEST(MapPath, LongestNameAndEmptyList) {
    TArray<wchar> filenames;
    const std::vector<uint8_t> longest = List(MAP_PATH_SIGNATURE, 1, {std::u16string(259, u'x')});
    EXPECT_EQ(MapPathRead((unsigned)longest.size(), longest.data(), &filenames), 1u);
    const std::vector<uint8_t> none = List(MAP_PATH_SIGNATURE, 1, {});
    EXPECT_EQ(MapPathRead((unsigned)none.size(), none.data(), &filenames), 1u);
    // 259 characters and a terminator; the empty list is accepted and adds nothing.
    EXPECT_EQ(filenames.Count(), 260u);
}
