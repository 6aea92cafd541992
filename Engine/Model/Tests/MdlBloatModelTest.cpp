// MdlBloatModelTest.cpp: a compressed model file end to end: stream 0 expanded by the loader's registered
// expansion, the model built with three distinct detail levels, and a second expansion writing the same
// bytes.
#include "Engine/Model/MdlChunkExpand.h"
#include "Engine/Model/Tests/MdlModelFixture.h"
#include "Engine/Model/Tests/MdlPackWriter.h"

#include <gtest/gtest.h>

namespace {

class MdlBloatModelTest : public MdlModelFixture {
protected:
    std::vector<uint8_t> Stream(uint32_t fileId, unsigned stream) {
        HFile file = FileOpenId(nullptr, fileId, stream, FILE_OPEN_READ, nullptr);
        if (!file) return {};
        unsigned bytes = 0;
        const void* data = FileLock(file, &bytes);
        std::vector<uint8_t> out(static_cast<const uint8_t*>(data),
                                 static_cast<const uint8_t*>(data) + bytes);
        FileUnlock(file, data);
        HandleClose(file);
        return out;
    }
};

} // namespace

TEST_F(MdlBloatModelTest, CompressedFixtureBuildsWithThreeLevels) {
    MdlSetBloat(MdlBloatAll);
    const std::vector<uint8_t> packed = MdlPackedFixtureModel();
    WriteStream(500, 0, packed);
    const MathVec3 origin = {0, 0, 0};
    HModel model = Keep(ModelCreate(IdPath(500).c_str(), &origin, 0, nullptr));
    ASSERT_EQ(1u, ModelIsLoaded(model));
    const MdlGeometry& geometry = Instance(model)->m_geom->m_geometry;
    ASSERT_EQ(1u, geometry.m_geosets.size());
    const MdlGeoset& geoset = geometry.m_geosets[0];
    EXPECT_EQ(12u * 12u * 6u, geoset.indexCount[0]);
    EXPECT_LT(geoset.indexCount[1], geoset.indexCount[0]);
    EXPECT_LT(geoset.indexCount[2], geoset.indexCount[1]);
    const std::array<HGrGeoset, 3>& levels = geometry.m_levelGeosets[0];
    EXPECT_NE(levels[0], levels[1]);
    EXPECT_NE(levels[1], levels[2]);

    // The same stream 0 expanded again gives the same streams.
    const std::vector<uint8_t> main = Stream(500, MDL_STREAM_EXPANDED),
                               second = Stream(500, MDL_STREAM_COLLISION);
    ASSERT_FALSE(main.empty());
    ASSERT_EQ(1u, MdlBloat(500, (unsigned)packed.size(), packed.data(), nullptr));
    EXPECT_EQ(main, Stream(500, MDL_STREAM_EXPANDED));
    EXPECT_EQ(second, Stream(500, MDL_STREAM_COLLISION));
}
