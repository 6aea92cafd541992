// GrStartupTest.cpp: what a program that links the graphics core holds before its first call. A program of
// its own, linking the core and nothing of the other tests, so that only start-up has run: every table its
// initialisers fill is complete, none of their registrations was dropped by the linker, and the image
// library's self-checks ran.
#include "Engine/Gr/DdiId.h"
#include "Engine/Gr/DdiObject.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrFontPage.h"
#include "Engine/Gr/GrFvfLocal.h"
#include "Engine/Gr/GrPerfLocal.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Gr/Img/ImgLocal.h"
#include "Platform/Clock/PlatClockFake.h"

#include <gtest/gtest.h>

namespace {

class CStartupObject : public CDdiObject {
public:
    explicit CStartupObject(uint32_t type) : CDdiObject(type) {}
};

} // namespace

TEST(GrStartup, EveryFastPathIsFoundByItsOwnFormats) {
    const GrFvfFastPath* paths = GrFvfGetFastPaths();
    for (unsigned i = 0; i < GR_FVF_FAST_PATHS; ++i) {
        SCOPED_TRACE(i);
        // Finding each as itself also shows that no two share their formats.
        EXPECT_EQ(GrFvfFindFastPath(paths[i].destFvf, paths[i].sourceFvf, paths[i].transform), &paths[i]);
    }
}

TEST(GrStartup, EightVertexPackersAndNoOthers) {
    for (unsigned flip = 0; flip < 2; ++flip) {
        for (unsigned sets = 1; sets <= 4; ++sets) {
            const GrVertexPacker* packer = GrVertexPackerFind(sets, flip);
            ASSERT_NE(packer, nullptr) << sets << " sets, flip " << flip;
            EXPECT_EQ(packer->setCount, sets);
            EXPECT_EQ(packer->flip, flip);
        }
        EXPECT_EQ(GrVertexPackerFind(0, flip), nullptr);
        EXPECT_EQ(GrVertexPackerFind(5, flip), nullptr);
    }
}

TEST(GrStartup, ConverterTablesAreComplete) {
    // Sixteen font converter registrations, three of them repeating a key.
    EXPECT_EQ(FntConverterRegistrationCount(), 16u);
    EXPECT_EQ(FntConverterKeyCount(), 13u);
    // The image library's converters register from objects nothing names: all of them are linked.
    EXPECT_EQ(ImgBltRegistryCount(), 171u);
}

TEST(GrStartup, AlphaTablesCheckedOnceBeforeMain) {
    EXPECT_EQ(ImgAlphaTablesCheckCount(), 1u);
}

TEST(GrStartup, EveryIdPoolHandsOutOneFirst) {
    for (uint32_t type = 0; type < DDI_IDS; ++type) {
        CStartupObject first(type);
        EXPECT_EQ(first.m_id, 1u) << "type " << type;
        EXPECT_EQ(DdiIdGet(type, 0), nullptr) << "type " << type;
    }
}

TEST(GrStartup, CountersStartFromOneFrameRecordOfZeros) {
    PlatClockFakeStart(5000, 0x01D0000000000000ull);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, 4), 0u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, 3), 0u);
    PlatClockFakeAdvance(16);
    GrPerfFrameStep();
    // The window now spans the start record and the first frame's.
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, 3), 1u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, 2), 1u);
    PlatClockFakeStop();
}
