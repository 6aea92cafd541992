// CpsGlesTest.cpp: a dressed player figure (appearance, five items, a tabard) drawn by the GL ES 3 back end
// without a window, on the tables a local run is served. Built with every file present, and built from the
// parts' reduced copies and updated once the full files arrived, it must give the same picture, pixel for
// pixel; and its parts show the art of their textures, not black.
#include "Vq/Composite/Tests/CpsFixtureTables.h"
#include "Vq/Composite/Tests/CpsModelTestSupport.h"

#include "Engine/Gr/Gles3/Tests/GlHeadless.h"
#include "Engine/Gr/GrNull.h"
#include "Engine/Model/MdlAnimate.h"

#include <cstdlib>

namespace {

constexpr unsigned CPS_GLES_WIDTH = 96, CPS_GLES_HEIGHT = 160;
constexpr uint32_t CPS_GLES_BACKGROUND = 0xFF203040;
constexpr unsigned CPS_GLES_P1 = PACK_CPS_PROFESSIONS[0];
constexpr uint32_t CPS_GLES_WEAPON_ITEM = 90;
// Two more composite items of the first profession, on components 4 and 5, with the masked item's files.
constexpr uint32_t CPS_GLES_ITEM_C4 = 13, CPS_GLES_ITEM_C5 = 14;

// The GL ES 3 device the figure is drawn on.
class CpsGlesDevice : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_gl.Open(CPS_GLES_WIDTH, CPS_GLES_HEIGHT)); }
    void TearDown() override {}
    GlHeadless m_gl;
};

class CpsGlesTest : public TCpsModelFixture<CpsGlesDevice> {
protected:
    void SetUp() override {
        TCpsModelFixture<CpsGlesDevice>::SetUp();
        m_name = "CpsGlesTest";
        TimeUseContextClocks();
    }
    // The served tables' colours and layouts: the skin texture holds body part 3's art, the armour texture
    // the masked item's, in the middle, where the parts' texture coordinates sample.
    CCpsFixtureTables m_tables;
    void TearDown() override {
        TCpsModelFixture<CpsGlesDevice>::TearDown();
        ModelShutdown();
        TimeUseSystemClock();
    }
    static PackCpsDesc Desc() {
        PackCpsDesc desc = PackCpsFixtureDesc();
        const PackCpsRecord& masked = desc.records[PACK_CPS_ID_ITEM_MASKED];
        desc.records[CPS_GLES_ITEM_C4] = masked;
        desc.records[CPS_GLES_ITEM_C4].type = PackCpsType(16, CPS_GLES_P1);
        desc.records[CPS_GLES_ITEM_C5] = masked;
        desc.records[CPS_GLES_ITEM_C5].type = PackCpsType(18, CPS_GLES_P1);
        return desc;
    }
    // The figure: appearance, the five items (four composite parts and a weapon on its link) and a tabard.
    HCompositePlayer Dress() {
        HCompositePlayer player = Player(CpsTestAppearance(CPS_GLES_P1, PACK_CPS_RACE, 0, 3, 0, 1, 0, 2));
        CpsSetItem(player, PACK_CPS_ID_ITEM_MASKED, 5, 3);
        CpsSetItem(player, PACK_CPS_ID_COSTUME, ITEM_COLOR_DEFAULT, 0);
        CpsSetItem(player, CPS_GLES_ITEM_C4, ITEM_COLOR_DEFAULT, 0);
        CpsSetItem(player, CPS_GLES_ITEM_C5, 9, 2);
        MakeItem(CPS_GLES_WEAPON_ITEM, PACK_CPS_FILE_LINK_WEAPON, 2, 0);
        CpsSetSlotItem(player, 3, CPS_GLES_WEAPON_ITEM, 0);
        const CompositeTabard tabard = {10, 20, 30, 0, 1, 2, 3};
        CpsSetTabard(player, &tabard, 0);
        return player;
    }
    // The figure seen from the front, its model posed at rest.
    GlPicture Draw(HCompositePlayer player) {
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 0.65f, 10000, (float)CPS_GLES_WIDTH / CPS_GLES_HEIGHT,
                               GR_PERSPECTIVE_VERTICAL);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        const MathVec3 eye = {0, -220, -40}, target = {0, 0, -40}, up = {0, 0, -1};
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        HModel model = CpsGetModel(player);
        TArray<HGrModel> list;
        ModelAnimate(model, 0, &list, 0);
        EXPECT_GT(list.Count(), 0u);
        m_gl.Clear(CPS_GLES_BACKGROUND);
        m_gl.Draw(list.Count(), list.Ptr());
        GlPicture picture = m_gl.Capture();
        HandleClose(model);
        return picture;
    }
};

// The textures of the parts worn, whose full files come later in the second build.
const uint32_t s_cpsGlesPartTextures[] = {
    PACK_CPS_TEX_FACE_SKIN,  PACK_CPS_TEX_HAIR,      PACK_CPS_TEX_BODY_ARMOR, PACK_CPS_TEX_BODY_SKIN,
    PACK_CPS_TEX_ITEM_ARMOR, PACK_CPS_TEX_ITEM_MASK, PACK_CPS_TEX_COSTUME,    PACK_CPS_TEX_EMBLEM_PART};

TEST_F(CpsGlesTest, FigureFromReducedCopiesEqualsTheFigureFromFullFilesOnceTheyArrive) {
    // Every file present.
    ASSERT_NO_FATAL_FAILURE(Start(Desc()));
    HCompositePlayer full = Dress();
    CpsUpdatePending();
    ASSERT_FALSE(Object(full)->IsPending());
    ASSERT_EQ(ModelIsLoaded(Object(full)->m_model), 1u);
    const GlPicture expected = Draw(full);
    EXPECT_FALSE(expected.SavePng("CpsGlesFull").empty());
    EXPECT_FALSE(expected.Covered(CPS_GLES_BACKGROUND).Empty()) << "the figure is on the picture";
    Stop();

    // The parts' full textures missing: the figure shows with interim textures and waits for them.
    ASSERT_NO_FATAL_FAILURE(Start(Desc()));
    for (const uint32_t fileId : s_cpsGlesPartTextures) ASSERT_TRUE(FileDelete(nullptr, fileId));
    HCompositePlayer interim = Dress();
    CpsUpdatePending();
    ASSERT_TRUE(Object(interim)->IsPending());
    const GlPicture early = Draw(interim);
    EXPECT_FALSE(early.SavePng("CpsGlesInterim").empty());
    std::string error;
    ASSERT_TRUE(PackCpsFixture(nullptr, &error)) << error;
    CpsUpdatePending();
    EXPECT_FALSE(Object(interim)->IsPending());
    const GlPicture late = Draw(interim);
    EXPECT_FALSE(late.SavePng("CpsGlesArrived").empty());

    ASSERT_EQ(late.width, expected.width);
    ASSERT_EQ(late.height, expected.height);
    unsigned differ = 0;
    for (size_t i = 0; i < late.rgba.size(); ++i) differ += late.rgba[i] != expected.rgba[i];
    EXPECT_EQ(differ, 0u) << "bytes that differ from the figure built with every file";
}

// Where the figure's parts stand, in the parts' own units (feet at 0, heights growing upward), and the blit
// texture each samples: the face the skin, the leg armour the armour.
struct CpsGlesPartPoint {
    const char* part;
    float height, depth;
    unsigned blit;
};
const CpsGlesPartPoint s_cpsGlesPartPoints[] = {
    {"face", 50, 2.0f, 0},
    {"leg armour", 6, 1.0f, 1},
};

// The middle texel of blit texture blit of model (its art, where the parts sample).
uint32_t CpsGlesMiddleTexel(HModel model, unsigned blit) {
    HGrTexture texture = nullptr;
    ModelGetTexture(model, blit, &texture, nullptr);
    if (!texture) return 0;
    GrTextureComplete(texture);
    const ConstCompositeDims dims = ConstCompositeGetDims(blit);
    const uint32_t texel = GrNullTextureTexel(texture, dims.width / 2, dims.height / 2);
    HandleClose(texture);
    return texel;
}

TEST_F(CpsGlesTest, FigureShowsTheArtOfItsPartsNotBlack) {
    ASSERT_NO_FATAL_FAILURE(Start(Desc()));
    HCompositePlayer player = Dress();
    CpsUpdatePending();
    ASSERT_FALSE(Object(player)->IsPending());
    HModel model = CpsGetModel(player);
    const float scale = ModelGetScale(model);
    const GlPicture picture = Draw(player);
    EXPECT_FALSE(picture.SavePng("CpsGlesColours").empty());

    // Why: a colour record of zeros or art laid out away from where the parts sample draws the figure black.
    const GlBox figure = picture.Covered(CPS_GLES_BACKGROUND);
    ASSERT_FALSE(figure.Empty());
    unsigned black = 0;
    for (int y = figure.y0; y <= figure.y1; ++y)
        for (int x = figure.x0; x <= figure.x1; ++x) {
            const uint8_t* p = picture.At((unsigned)x, (unsigned)y);
            black += p[0] < 16 && p[1] < 16 && p[2] < 16;
        }
    EXPECT_EQ(black, 0u) << "black pixels on the figure";

    // Each part shows its blit texture's art (the figure is drawn unlit here).
    for (const CpsGlesPartPoint& point : s_cpsGlesPartPoints) {
        SCOPED_TRACE(point.part);
        const uint32_t art = CpsGlesMiddleTexel(model, point.blit);
        EXPECT_NE(art & 0xFFFFFF, 0u) << "the art in the middle of blit texture " << point.blit;
        const MathVec3 at = {0, point.depth * scale, -point.height * scale};
        float screen[2];
        GrTransformProjectPoint(screen, &at);
        const unsigned x = (unsigned)((screen[0] + 1) * 0.5f * CPS_GLES_WIDTH);
        const unsigned y = (unsigned)((1 - screen[1]) * 0.5f * CPS_GLES_HEIGHT);
        ASSERT_LT(x, CPS_GLES_WIDTH);
        ASSERT_LT(y, CPS_GLES_HEIGHT);
        const uint8_t* pixel = picture.At(x, y);
        for (unsigned c = 0; c < 3; ++c)
            EXPECT_LE(std::abs((int)pixel[c] - (int)((art >> (16 - 8 * c)) & 0xFF)), 8) << "channel " << c;
    }
    HandleClose(model);
}

} // namespace
