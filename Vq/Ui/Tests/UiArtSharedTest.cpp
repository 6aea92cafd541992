// UiArtSharedTest.cpp: the shared interface art: the highlight's art by state and its grown rectangle, the
// backdrop band's vertex table at narrow and wide sizes with its material, the quad's corners, the banner,
// the framed box's art and insets, the icon in front of a text, and the toggle image's three states.
#include "Vq/Ui/UiArt.h"

#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMaterial.h"
#include "Vq/Ui/Tests/UiArtTest.h"

#include <functional>

namespace {

// The base fixture fills each of these with one colour, its file id, and ArtOf matches a model's
// first texel against this table. An art missing here reads as 0, so add an entry before a test
// draws a new file. The texture coordinates expected below are written against these sizes.
constexpr UiArtTestFile UI_SHARED_TEST_ARTS[] = {
    {UI_ART_HIGHLIGHT, 16, 16},
    {UI_ART_HIGHLIGHT_SELECTED, 16, 16},
    {UI_ART_HIGHLIGHT_SELECTED_HOVER, 16, 16},
    {UI_ART_BACKDROP, 1024, 256},
    {UI_ART_BANNER, 256, 64},
    {UI_ART_BOX, 128, 128},
    {UI_ART_TOGGLE, 64, 32},
    {UI_ART_INLINE_IMAGES, 64, 64},
};

class UiArtShared : public UiArtTest {
public:
    // The base keeps a span, not a copy, so the table passed must have static storage.
    UiArtShared() : UiArtTest(UI_SHARED_TEST_ARTS) {}
    // A frame whose content layer `layer` is built by draw; returns the frame.
    uint32_t Drawn(unsigned layer, std::function<void(uint32_t frameId)> draw) {
        const uint32_t frameId = Box(0, 100, 100, 300, 200);
        // The closure copies draw, but the tests' lambdas capture their locals by reference. Those
        // locals must stay alive until Done removes this handler.
        On(frameId, FRAME_MSG_CONTENT, [frameId, layer, draw](const FrameMsgHdr*, uintptr_t msg, void*) {
            if (((const FrameMsgContent*)msg)->layerMask & (1u << layer)) draw(frameId);
            return 0;
        });
        // The content message arrives during this pass, so what draw writes can be checked once
        // Drawn returns.
        Pass();
        return frameId;
    }
    void Done(uint32_t frameId) {
        // The handler goes first: a later frame may get the same id and would otherwise run a draw
        // whose captured locals are gone.
        On(frameId, FRAME_MSG_CONTENT, nullptr);
        FrameDestroy(frameId);
    }
};

TEST_F(UiArtShared, TheHighlightsArtFollowsTheStateOverTheGrownRectangle) {
    const struct {
        uint32_t selected, highlighted, art;
    } cases[] = {
        {0, 0, 0},
        {0, 1, UI_ART_HIGHLIGHT},
        {1, 0, UI_ART_HIGHLIGHT_SELECTED},
        {1, 1, UI_ART_HIGHLIGHT_SELECTED_HOVER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.art);
        // Neither 9 nor the handle 1 is an expected result, so the checks show that the call wrote
        // both, even in the state that draws nothing.
        uint32_t answer = 9;
        HGrModel out = (HGrModel)1;
        const uint32_t frameId = Drawn(3, [&](uint32_t id) {
            answer = UiArtDrawHighlight(id, {10, 20, 50, 40}, c.selected, c.highlighted, 3, &out);
        });
        EXPECT_EQ(answer, c.art ? 1u : 0u);
        if (!c.art) {
            EXPECT_EQ(out, nullptr);
            EXPECT_TRUE(LayerArts(frameId, 3).empty());
        } else {
            EXPECT_EQ(LayerArts(frameId, 3), std::vector<uint32_t>({c.art}));
            // The rectangle grows by 2 on each side: 10, 20, 50, 40 becomes 8, 18, 52, 42.
            EXPECT_UI_ART_RECT(Bounds(LayerModel(frameId, 3)), 8, 18, 52, 42);
            ASSERT_NE(out, nullptr);
            // The handle written to out is the test's to close, apart from the layer's own model.
            InContext([out] { HandleClose(out); });
        }
        Done(frameId);
    }
}

TEST_F(UiArtShared, TheBackdropBandsVertexTable) {
    const struct {
        float width, height;
        float cap, extent;
    } cases[] = {
        {700, 500, 350, 350.0f / 384}, // narrow: caps of half the width
        {768, 600, 384, 0.75f},        // exactly two caps
        {1024, 768, 384, 0.75f},       // wide: the middle stretches
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const uint32_t frameId = Drawn(2, [&](uint32_t id) { UiArtAddBackdrop(id, {c.width, c.height}, 2); });
        const HGrModel model = LayerModel(frameId, 2);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(ArtOf(model), UI_ART_BACKDROP);
        const std::vector<float> v = Vertices(model, 0);
        ASSERT_EQ(v.size(), 8u * 5);
        // Four columns bound three pieces. A cap is half the width up to 384: 700 gives 350 and no
        // middle, while 1024 gives 384 and leaves 256 between the caps.
        const float xs[4] = {0, c.cap, c.width - c.cap, c.width};
        // Both inner columns share one u, so the middle stretches a single column of the art. The
        // right cap runs back down to 0, which mirrors the left one.
        const float us[4] = {1.0f / 1024, c.extent, c.extent, 0};
        // Vertices come in pairs by column: i / 2 picks the column, i % 2 the edge. At width 1024,
        // vertex 5 is column 2 on the lower edge: x = 1024 - 384 = 640, y = 768 - 128 = 640.
        for (unsigned i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            const float* p = &v[i * 5];
            EXPECT_FLOAT_EQ(p[0], xs[i / 2]);
            EXPECT_FLOAT_EQ(p[1], i % 2 ? c.height - 128 : c.height);
            EXPECT_FLOAT_EQ(p[2], 0);
            EXPECT_FLOAT_EQ(p[3], us[i / 2]);
            EXPECT_FLOAT_EQ(p[4], i % 2 ? 255.0f / 256 : 1.0f / 256);
        }
        uint16_t indices[18];
        ASSERT_EQ(GrNullModelGetIndices(model, 0, indices, 18), 18u);
        // Two triangles make a piece, and neighbouring pieces share a column's two vertices, so
        // each piece repeats the first one's pattern with 2 added.
        EXPECT_EQ(std::vector<uint16_t>(indices, indices + 18),
                  std::vector<uint16_t>({0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3, 4, 6, 7, 4, 7, 5}));
        GrNullMaterialInfo material;
        GrNullModelGetMaterial(model, 0, &material);
        // The mask makes this check that these bits are set and lets the other flags differ.
        EXPECT_EQ(material.flags & 0x20003E0u, 0x20003E0u);
        EXPECT_EQ(material.layers, 1u);
        EXPECT_EQ(material.operations[0], 7u);
        const GrNullModelInfo info = Info(model);
        EXPECT_EQ(info.submodels, 1u);
        EXPECT_FLOAT_EQ(info.world.m[0][0], 1);
        EXPECT_FLOAT_EQ(info.world.m[1][1], 1);
        EXPECT_FLOAT_EQ(info.world.m[0][3], 0);
        Done(frameId);
    }
}

TEST_F(UiArtShared, TheQuadsCornersAndTextureSets) {
    // The quad is built with a count of 1, so the second pair, which would give coordinates from 0
    // to 1, must not show in the result.
    const MathVec2 extents[2] = {{0.5f, 0.25f}, {1, 1}}, origins[2] = {{0.25f, 0.5f}, {0, 0}};
    std::vector<float> v;
    InContext([&] {
        HGrGeoset geoset = UiArtBuildQuad({40, 20}, 1, extents, origins);
        const uint32_t white = 0xffffffff;
        HGrMaterial material = GrMaterialCreateColorEx(&white, 0x20003e0, 0);
        HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        // The vertices are read through a model, so the geoset gets a plain white material first.
        // They are copied into v before the handles close, which lets the check run outside the
        // context.
        v = Vertices(model, 0);
        HandleClose(model);
        HandleClose(material);
        HandleClose(geoset);
    });
    // A coordinate is the origin plus the extent's share: u runs from 0.25 to 0.25 + 0.5 = 0.75. v
    // runs against y, from 0.5 at y = 20 to 0.5 + 0.25 = 0.75 at y = 0.
    EXPECT_EQ(v, std::vector<float>({0, 20, 0, 0.25f, 0.5f,  40, 20, 0, 0.75f, 0.5f,
                                     0, 0,  0, 0.25f, 0.75f, 40, 0,  0, 0.75f, 0.75f}));
}

TEST_F(UiArtShared, TheBannerAndTheBox) {
    uint32_t added = 9;
    uint32_t frameId = Drawn(5, [&](uint32_t id) { added = UiArtAddBanner(id, 200, 5); });
    EXPECT_EQ(added, 1u);
    EXPECT_EQ(LayerArts(frameId, 5), std::vector<uint32_t>({UI_ART_BANNER}));
    EXPECT_UI_ART_RECT(Bounds(LayerModel(frameId, 5)), 0, 0, 200, 64);
    Done(frameId);
    // A banner of no width adds nothing and answers 0.
    frameId = Drawn(5, [&](uint32_t id) { added = UiArtAddBanner(id, 0, 5); });
    EXPECT_EQ(added, 0u);
    Done(frameId);

    uint32_t box = 0;
    InContext([&] { box = FrameCreate(0, 0, 0, UiBoxProc, 0, nullptr); });
    FrameSetRect(box, {100, 100}, {200, 120});
    Pass();
    MathRect insets;
    FrameGetInsets(&insets, box);
    EXPECT_UI_ART_RECT(insets, 8, 14, 16, 10);
    EXPECT_EQ(LayerArts(box, 0), std::vector<uint32_t>({UI_ART_BOX}));
    // The art covers the whole window, insets included, while Bounds is in client coordinates, so
    // the window is converted before comparing.
    const MathRect w = WindowInClient(box);
    EXPECT_UI_ART_RECT(Bounds(LayerModel(box, 0)), w.x0, w.y0, w.x1, w.y1);
    FrameDestroy(box);
}

TEST_F(UiArtShared, TheIconSitsInFrontOfTheTextsFirstLine) {
    uint32_t frameId = 0;
    InContext([&] { frameId = FrameCreate(0, 0, 0, UiIconTextProc, 0, nullptr); });
    FrameSetRect(frameId, {100, 100}, {200, 40});
    Pass();
    EXPECT_EQ(LayerArts(frameId, 0), std::vector<uint32_t>({UI_ART_INLINE_IMAGES}));
    // The 16 x 16 icon ends at x = 0, so it lies wholly left of the client area, and its top at 44
    // passes the frame's height of 40.
    EXPECT_UI_ART_RECT(Bounds(LayerModel(frameId, 0)), -16, 28, 0, 44);
    FrameDestroy(frameId);
}

TEST_F(UiArtShared, TheToggleImageShowsItsThreeStates) {
    uint32_t frameId = 0;
    InContext([&] { frameId = FrameCreate(0, 0, 0, UiToggleImageProc, 0, nullptr); });
    FrameSetRect(frameId, {100, 100}, {32, 16});
    Pass();
    MathVec2 size;
    FrameGetPreferredSize(&size, frameId);
    EXPECT_FLOAT_EQ(size.x, 32);
    EXPECT_FLOAT_EQ(size.y, 16);
    // The image shown: its cell of the 64 x 32 page (two across).
    const auto image = [&] {
        const HGrModel model = LayerModel(frameId, 4);
        if (!model || ArtOf(model) != UI_ART_TOGGLE) return -1;
        const std::vector<float> v = Vertices(model);
        float u = 1, t = 1;
        // Texture coordinates start at float 3 of each five. Their minimum is the cell's low
        // corner, whatever order the vertices come in.
        for (size_t k = 3; k < v.size(); k += 5) u = std::min(u, v[k]), t = std::min(t, v[k + 1]);
        // Cells count along the row first: a corner at u = 0.5, t = 0 gives 0 * 2 + 1 = 1, and one
        // at u = 0, t = 0.5 gives 1 * 2 + 0 = 2.
        return (int)std::floor(t * 2) * 2 + (int)std::floor(u * 2);
    };
    EXPECT_EQ(image(), 0);
    Move(116, 108); // over it
    Pass();
    EXPECT_EQ(image(), 1);
    // Hovered and checked both show cell 1, so the pointer must leave, and the image return to 0,
    // before the checked state is tried.
    Move(10, 10);
    Pass();
    EXPECT_EQ(image(), 0);
    InContext([&] { CtlBtnSetChecked(frameId, 1); });
    Pass();
    EXPECT_EQ(image(), 1);
    // The check is cleared along with disabling, and the pointer is still away, so cell 2 comes
    // from the disabled state alone.
    InContext([&] {
        CtlBtnSetChecked(frameId, 0);
        FrameEnable(frameId, 0);
    });
    Pass();
    EXPECT_EQ(image(), 2);
    FrameDestroy(frameId);
}

} // namespace
