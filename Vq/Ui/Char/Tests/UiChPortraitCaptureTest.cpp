// UiChPortraitCaptureTest.cpp: a selector card's portrait drawn by the GL ES 3 back end without a window: a
// pregame model dressed on the composite fixture before its region backdrop, into a 128 x 128 render target
// shown on the screen. The portrait with the model differs from the same card without it only where the
// figure stands, and it frames the figure alike wherever the model stands.
#include "Vq/Composite/Tests/CpsModelTestSupport.h"

#include <cstring>

#include "Engine/Gr/GrProcGeo.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Gles3/Tests/GlHeadless.h"
#include "Tools/Pack/PackComposite.h"
#include "Tools/Pack/PackTexture.h"
#include "Vq/Composite/Tests/CpsFixtureColours.h"
#include "Vq/Ui/Char/UiChModel.h"
#include "Vq/Ui/Char/UiChSelector.h"
#include "Vq/Ui/Char/Tests/UiChShowTarget.h"

namespace {

constexpr unsigned UI_CH_PORTRAIT_SIZE = UI_CH_SELECTOR_TARGET_SIZE;
constexpr uint32_t UI_CH_PORTRAIT_BACKDROP_ARGB = 0xFF2060A0;

class UiChPortraitDevice : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_gl.Open(UI_CH_PORTRAIT_SIZE, UI_CH_PORTRAIT_SIZE)); }
    void TearDown() override {}
    GlHeadless m_gl;
};

class UiChPortraitCaptureTest : public TCpsModelFixture<UiChPortraitDevice> {
protected:
    void SetUp() override {
        TCpsModelFixture<UiChPortraitDevice>::SetUp();
        m_name = "UiChPortraitCaptureTest";
        TimeUseContextClocks();
    }
    void TearDown() override {
        if (m_model) m_model->DecRef();
        m_model = nullptr;
        TCpsModelFixture<UiChPortraitDevice>::TearDown();
        ModelShutdown();
        TimeUseSystemClock();
    }
    GlPicture Show(HGrTexture target) { return UiChShowTarget(m_gl, target); }
    UiChModel* m_model = nullptr;
};

TEST_F(UiChPortraitCaptureTest, PortraitDiffersFromTheEmptyCardOnlyWhereTheFigureStands) {
    ASSERT_NO_FATAL_FAILURE(Start(PackCpsFixtureDesc()));
    PackWriteArchiveFile(nullptr, UI_CH_SELECTOR_BACKDROP_DEFAULT, PackPlainTexture(UI_CH_PORTRAIT_BACKDROP_ARGB));
    HGrTexture art = GrTextureCreateFromFile(ExeTestIdPath(UI_CH_SELECTOR_BACKDROP_DEFAULT).c_str(), 0);
    GrTextureComplete(art);

    m_model = new UiChModel();
    m_model->IncRef();
    m_model->SetPlacement({0, 0, 0}, {0, 1, 0});
    m_model->SetAppearance(CpsTestAppearance(PACK_CPS_PROFESSIONS[0]));
    ASSERT_TRUE(m_model->Model());
    CpsUpdatePending();
    m_model->Update(0, nullptr);
    ASSERT_GT(m_model->RenderCount(), 0u);

    const GrImageDims dims = {UI_CH_PORTRAIT_SIZE, UI_CH_PORTRAIT_SIZE};
    HGrTexture withModel = GrTextureCreateRenderTarget(&dims, 0);
    HGrTexture without = GrTextureCreateRenderTarget(&dims, 0);
    HGrModel backdrop = UiChSelectorBuildBackdrop(UI_CH_SELECTOR_BACKDROP_DEFAULT);
    TArray<HGrModel> list;
    TArray<MathVec3> points;
    UiChSelectorRenderPortrait(m_model, backdrop, withModel, &list, &points);
    ASSERT_GT(points.Count(), 0u);
    const MathVec3 changedFocus = points[0];
    UiChSelectorRenderPortrait(nullptr, backdrop, without, &list, &points);
    const GlPicture figure = Show(withModel);
    const GlPicture empty = Show(without);
    EXPECT_FALSE(figure.SavePng("UiChPortraitFigure").empty());
    EXPECT_FALSE(empty.SavePng("UiChPortraitEmpty").empty());

    EXPECT_TRUE(empty.Covered(UI_CH_PORTRAIT_BACKDROP_ARGB, 8).Empty()) << "the empty card is all backdrop";
    const GlBox changed = figure.Covered(UI_CH_PORTRAIT_BACKDROP_ARGB, 8);
    ASSERT_FALSE(changed.Empty()) << "the figure shows";
    EXPECT_LT(changed.x1 - changed.x0, (int)UI_CH_PORTRAIT_SIZE / 2) << "the backdrop shows around the figure";
    EXPECT_LT(changed.y1 - changed.y0, (int)UI_CH_PORTRAIT_SIZE / 2);
    unsigned outside = 0;
    for (unsigned y = 0; y < UI_CH_PORTRAIT_SIZE; ++y)
        for (unsigned x = 0; x < UI_CH_PORTRAIT_SIZE; ++x) {
            const bool inBox = (int)x >= changed.x0 && (int)x <= changed.x1 && (int)y >= changed.y0 && (int)y <= changed.y1;
            if (!inBox) outside += memcmp(figure.At(x, y), empty.At(x, y), 3) != 0;
        }
    EXPECT_EQ(outside, 0u) << "pixels away from the figure that differ from the empty card";

    // The portrait looks at the model's action point 39456: wherever the model stands, the card frames it alike.
    // The scene's camera is current when the selector renders; the portrait neither takes it in nor keeps its own.
    m_model->SetPlacement({20, -30, 0}, {0, 1, 0});
    m_model->Update(0.1f, nullptr);
    const MathVec3 sceneEye = {500, 400, -300}, sceneTarget = {0, 0, 0}, sceneUp = {0, 0, -1};
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &sceneEye, &sceneTarget, &sceneUp);
    const GrMatrix sceneView = *GrTransformGetMatrix(GR_TRANSFORM_VIEW);
    UiChSelectorRenderPortrait(m_model, backdrop, withModel, &list, &points);
    EXPECT_EQ(memcmp(GrTransformGetMatrix(GR_TRANSFORM_VIEW), &sceneView, sizeof(sceneView)), 0);
    ASSERT_GT(points.Count(), 0u) << "the fixture skeleton has the point";
    EXPECT_FLOAT_EQ(points[0].x - 20, changedFocus.x);
    const GlBox moved = Show(withModel).Covered(UI_CH_PORTRAIT_BACKDROP_ARGB, 8);
    EXPECT_EQ(moved.x0, changed.x0);
    EXPECT_EQ(moved.x1, changed.x1);
    EXPECT_EQ(moved.y0, changed.y0);

    HandleClose(backdrop);
    HandleClose(withModel);
    HandleClose(without);
    HandleClose(art);
}

// The same model over the real composite module: a word it takes in place keeps the model, a new profession
// builds a new one, and the reference heights come from the smallest and the largest body with the word kept.
TEST_F(UiChPortraitCaptureTest, ModelOnTheCompositeModule) {
    ASSERT_NO_FATAL_FAILURE(Start(PackCpsFixtureDesc()));
    m_model = new UiChModel();
    m_model->IncRef();
    const uint32_t word = CpsTestAppearance(PACK_CPS_PROFESSIONS[0], PACK_CPS_RACE, 0, 0);
    m_model->SetAppearance(word);
    const HModel first = m_model->Model();
    ASSERT_TRUE(first);
    CpsUpdatePending();
    m_model->Update(0.5f, nullptr);
    m_model->SetAppearance(CpsTestAppearance(PACK_CPS_PROFESSIONS[0], PACK_CPS_RACE, 0, 5));
    EXPECT_EQ(m_model->Model(), first) << "a new height is taken in place";
    EXPECT_FLOAT_EQ(m_model->AnimationTime(), 0.5f);
    m_model->SetAppearance(word);
    CpsUpdatePending();
    m_model->Update(0, nullptr);

    float range[2] = {}, height = 0;
    m_model->GetHeightRange(range, &height);
    EXPECT_GT(height, 0.0f);
    EXPECT_GT(range[0], 0.0f);
    EXPECT_LT(range[0], range[1]) << "the smallest body is shorter than the largest";
    CpsSummary summary = {};
    ASSERT_EQ(CpsGetSummary(m_model->Composite(), &summary), 1u);
    EXPECT_EQ(summary.appearance, word) << "the word is restored";

    m_model->SetAppearance(CpsTestAppearance(PACK_CPS_PROFESSIONS[1]));
    EXPECT_TRUE(m_model->Model());
    EXPECT_NE(m_model->Model(), first) << "another profession builds a new composite";
    EXPECT_FLOAT_EQ(m_model->AnimationTime(), 0.5f) << "the pose goes on";
}

} // namespace
