// DnBloatTest.cpp: bloat types by magic and container type, and which received files fail.
#include "Vq/Download/DnBloat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Container(uint8_t type) {
    return {'f', 'f', 'v', 'c', type, 0, 0, 0, 0};
}

std::vector<uint8_t> Text(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(DnBloat, TypesAndOutcomes) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        uint32_t type;
        uint32_t isMap;
        uint32_t failed;
    };
    const Case cases[] = {
        {"empty", {}, DN_BLOAT_NONE, 0, 0},
        {"three bytes", Text("ffv"), DN_BLOAT_NONE, 0, 0},
        {"plain text", Text("hello, world"), DN_BLOAT_NONE, 0, 0},
        {"texture", Text("ATEX and more"), DN_BLOAT_TEXTURE, 0, 0},
        {"texture set", Text("ATTX"), DN_BLOAT_TEXTURE_SET, 0, 0},
        {"server map", Container(1), DN_BLOAT_SERVER_MAP, 0, 1},
        {"model", Container(2), DN_BLOAT_MODEL, 0, 0},
        {"map", Container(3), DN_BLOAT_MAP, DN_BLOAT_MAP, 0},
        {"container 4", Container(4), DN_BLOAT_INVALID, 0, 1},
        {"model 5", Container(5), DN_BLOAT_MODEL_5, 0, 0},
        {"container 6", Container(6), DN_BLOAT_INVALID, 0, 1},
        {"container 7", Container(7), DN_BLOAT_INVALID, 0, 1},
        {"sound", Container(8), DN_BLOAT_SOUND, 0, 0},
        {"container 9", Container(9), DN_BLOAT_NONE, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned bytes = (unsigned)c.data.size();
        EXPECT_EQ(DnBloatGetType(bytes, c.data.data()), c.type);
        EXPECT_EQ(DnBloatIsMap(bytes, c.data.data()), c.isMap);
        uint32_t failed = 7;
        std::vector<uint8_t> newData;
        DnBloatFile(0x1234, bytes, c.data.data(), &failed, &newData, nullptr);
        EXPECT_EQ(failed, c.failed);
        EXPECT_TRUE(newData.empty());
    }
}

TEST(DnBloat, AnUnfinishedSlicedExpansionIsNotJudged) {
    const std::vector<uint8_t> serverMap = Container(1);
    uint32_t progressive[4] = {1, 0, 0, 0};
    uint32_t failed = 7;
    std::vector<uint8_t> newData;
    DnBloatFile(1, (unsigned)serverMap.size(), serverMap.data(), &failed, &newData, progressive);
    EXPECT_EQ(failed, 0u);
}

} // namespace
