// FrameModelTest.cpp: the models of frames: nine-slice borders, dashed outlines, art quads and the shared
// art textures.
#include "Engine/Frame/Tests/FrameRenderTest.h"

namespace {

class FrameModel : public FrameRenderTest {};

struct Vert {
    float x, y, z, u, v;
};

std::vector<Vert> Vertices(HGrModel model) {
    const unsigned count = GrNullModelGetVertices(model, 0, nullptr, 0);
    std::vector<Vert> out(count);
    GrNullModelGetVertices(model, 0, &out[0].x, count);
    return out;
}

TEST_F(FrameModel, ANineSliceNarrowerThanItsCornersSplitsThem) {
    const GrImageDims art = {64, 64};
    struct Case {
        const char* what;
        MathRect rect;
        float xs[4];
        float us[4];
    };
    const float h = 0.5f / 64;
    const Case cases[] = {
        {"wide",
         {0, 0, 100, 100},
         {0, 16, 84, 100},
         {h, h + (1 - 2 * h) * 16 / 64, h + (1 - 2 * h) * 48 / 64, 1 - h}},
        // 20 units, 16-unit corners: both inner edges at +10, each half mapped to the art's outer 10 pixels.
        {"narrow", {0, 0, 20, 100}, {0, 10, 10, 20}, {h, 10.0f / 64, 1 - 10.0f / 64, 1 - h}},
        {"right to left", {20, 0, 0, 100}, {20, 10, 10, 0}, {h, 10.0f / 64, 1 - 10.0f / 64, 1 - h}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HGrModel model = FrameModelNineSlice(c.rect, {16, 16, 16, 16}, u"border.tga", art, 0, 0x180);
        const std::vector<Vert> v = Vertices(model);
        ASSERT_EQ(v.size(), 16u);
        for (unsigned col = 0; col < 4; ++col) {
            EXPECT_FLOAT_EQ(v[col].x, c.xs[col]);
            EXPECT_FLOAT_EQ(v[col].u, c.us[col]);
        }
        // Rows run from the top: the top edge takes the art's top texels.
        EXPECT_FLOAT_EQ(v[0].y, c.rect.y1);
        EXPECT_FLOAT_EQ(v[0].v, h);
        EXPECT_FLOAT_EQ(v[12].y, c.rect.y0);
        EXPECT_FLOAT_EQ(v[12].v, 1 - h);
        EXPECT_EQ(GrNullModelGetIndices(model, 0, nullptr, 0), 54u);
        const GrNullModelInfo info = Info(model);
        EXPECT_EQ(info.tag, FRAME_MODEL_TAG);
        EXPECT_EQ(info.category, 6u);
        EXPECT_EQ(info.world.m[0][0] + info.world.m[1][1] + info.world.m[2][2], 3.0f); // slot 0 was stored
        HandleClose(model);
    }
}

TEST_F(FrameModel, APatternOutlineRepeatsItsDashesEvery32Units) {
    // Bits 4 to 7, 12 to 15, 20 to 23 and 28 to 31: dashes 4 units long with 4-unit gaps.
    HGrModel model = FrameModelPatternOutline({10, 20, 74, 36}, 0xff00ff00, 0xF0F0F0F0);
    for (unsigned x = 0; x < 32; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(GrNullModelTexel(model, 0, x, 0), (x / 4) % 2 ? 0xff00ff00u : 0u);
        EXPECT_EQ(GrNullModelTexel(model, 0, x, 31), GrNullModelTexel(model, 0, x, 0));
    }
    const std::vector<Vert> v = Vertices(model);
    ASSERT_EQ(v.size(), 8u);
    const struct {
        unsigned first;
        float x0, y0, x1, y1, repeats;
    } edges[] = {
        {0, 10, 20, 74, 20, 2}, {2, 10, 36, 74, 36, 2}, {4, 10, 20, 10, 36, 0.5f}, {6, 74, 20, 74, 36, 0.5f}};
    for (const auto& e : edges) {
        SCOPED_TRACE(e.first);
        EXPECT_EQ(v[e.first].x, e.x0);
        EXPECT_EQ(v[e.first].y, e.y0);
        EXPECT_EQ(v[e.first].u, 0);
        EXPECT_EQ(v[e.first + 1].x, e.x1);
        EXPECT_EQ(v[e.first + 1].y, e.y1);
        EXPECT_FLOAT_EQ(v[e.first + 1].u, e.repeats);
    }
    uint16_t indices[12];
    ASSERT_EQ(GrNullModelGetIndices(model, 0, indices, 12), 12u);
    const uint16_t expected[12] = {0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7};
    EXPECT_TRUE(std::equal(indices, indices + 12, expected));
    HandleClose(model);
}

TEST_F(FrameModel, ArtTexturesAreSharedWhateverTheCaseOfTheirNames) {
    m_files.Put(u"Art\\Icons.tga", CGrTestFiles::Image(128, 64, 0xFF0000FF));
    const GrImageDims art = {128, 64};
    HGrModel a = FrameModelArtQuad({0, 0, 32, 32}, u"Art\\Icons.tga", art, {32, 16}, {32, 32}, 0, 0x180);
    HGrModel b = FrameModelArtQuad({0, 0, 32, 32}, u"art\\ICONS.TGA", art, {0, 0}, {32, 32}, 13, 0x180);
    // One file read, one image.
    EXPECT_EQ(m_files.opens, 1u);
    EXPECT_EQ(GrNullModelTextureId(a, 0), GrNullModelTextureId(b, 0));
    EXPECT_EQ(GrNullModelTexel(b, 0, 0, 0), 0xFF0000FFu);
    GrNullMaterialInfo ma, mb;
    GrNullModelGetMaterial(a, 0, &ma);
    GrNullModelGetMaterial(b, 0, &mb);
    EXPECT_EQ(ma.layerFlags[0], 0x192u);
    EXPECT_EQ(ma.sortOrder, 2);  // asked 0: the opaque material chose its order
    EXPECT_EQ(mb.sortOrder, 12); // blend values from 13 on sort later
    // Half a texel inside the pixel rectangle (32, 16)-(64, 48), v counted from the art's top.
    const std::vector<Vert> v = Vertices(a);
    EXPECT_FLOAT_EQ(v[0].u, 32.5f / 128); // bottom-left
    EXPECT_FLOAT_EQ(v[0].v, 47.5f / 64);
    EXPECT_FLOAT_EQ(v[3].u, 63.5f / 128); // top-right
    EXPECT_FLOAT_EQ(v[3].v, 16.5f / 64);
    HandleClose(a);
    HandleClose(b);
    // Flushing the cache lets the texture go once its last user is gone.
    const unsigned textures = GrNullLiveCount(GR_NULL_TEXTURES);
    FrameArtCacheFlush();
    EXPECT_EQ(GrNullLiveCount(GR_NULL_TEXTURES), textures - 1);
}

} // namespace
