// UiChLoginCaptureTest.cpp: the demo character after a log-in against the account and portal peers, drawn by
// the GL ES 3 back end without a window: its list entry's summary dresses a pregame model on the composite
// fixture (race 0, profession 1, items 12 and 2801) on the tables a local run is served, which stands at the
// fourth chapter's spot; the set drawn through the select view's camera, framed and projected as the scene
// does, with and without the character differs only in a figure-sized patch over the spot, in which the
// figure stands whole, in its parts' colours, and the character's card portrait differs from the same card
// without the model only where the figure stands.
#include "Vq/Net/Cli/Tests/GcTestSupport.h"

#include "Vq/Composite/Tests/CpsFixtureTables.h"
#include "Vq/Composite/Tests/CpsModelTestSupport.h"

#include "Base/Os/Win32/Input/OsInput.h"
#include "Engine/Event/EventLocal.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrProcGeo.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Gles3/Tests/GlHeadless.h"
#include "Engine/Model/MdlChunkExpand.h"
#include "Net/Peers/PeerSummary.h"
#include "Tools/Pack/PackPregame.h"
#include "Tools/Pack/PackTexture.h"
#include "Vq/Ui/Char/UiChModel.h"
#include "Vq/Ui/Char/UiChSelector.h"
#include "Vq/Ui/Char/Tests/UiChShowTarget.h"
#include "Vq/Ui/Char/UiChSummary.h"
#include "Vq/Ui/Pregame/PreEnvironment.h"
#include "Vq/Ui/Pregame/UiPregame.h"
#include "Vq/Ui/Pregame/UiPregameCamera.h"
#include "Vq/Ui/Pregame/UiPregameSlots.h"

#include <cmath>
#include <cstring>

namespace {

constexpr unsigned UI_CH_LOGIN_WIDTH = 320, UI_CH_LOGIN_HEIGHT = 240;
constexpr uint32_t UI_CH_LOGIN_BACKDROP_ARGB = 0xFF2060A0;
constexpr uint32_t UI_CH_LOGIN_CHAPTER_4 = 3; // "PregameScene"'s default
constexpr float UI_CH_LOGIN_REFERENCE_ASPECT = 1.3333334f; // the frames' projections take the angle at 4:3
constexpr float UI_CH_LOGIN_FIRST_LOOK_AT_Y = 35.0f;       // the select view's look-at before it is framed
const char16_t UI_CH_LOGIN_NAME[] = u"Wanderer";

// The account peer's demo character, as the test servers of a local run keep it.
class UiChLoginDevice : public GcTest {
protected:
    void SetUp() override {
        // Why: a test before this one in the program may have ended an interactive property context (which
        // asks every event context to quit) or left the window system's quit message waiting (which the
        // client's context would take as its own); the client's context must run.
        EvtTestReset();
        for (unsigned i = 0; i < 256; ++i) {
            bool quit = false;
            if (!OsInputPumpOne(&quit)) break;
        }
        for (OsMsg msg = {}; OsInputReadMsg(&msg); msg = OsMsg{}) {
        }
        GcTest::SetUp();
        if (HasFatalFailure()) return;
        PeerAuthCharacter demo = {UI_CH_LOGIN_NAME, {}, 0, PeerSummaryDemo()};
        memset(demo.id, 0xD1, sizeof(demo.id));
        m_account.characters = {demo};
        ASSERT_TRUE(m_gl.Open(UI_CH_LOGIN_WIDTH, UI_CH_LOGIN_HEIGHT));
    }
    GlHeadless m_gl;
};

const UiPregameSlotFiles s_loginFilesPresent = {[](uint32_t, const uint32_t*, uint32_t) {},
                                                [](uint32_t) { return true; }};

class UiChLoginCaptureTest : public TCpsModelFixture<UiChLoginDevice> {
protected:
    void SetUp() override {
        TCpsModelFixture<UiChLoginDevice>::SetUp();
        m_name = "UiChLoginCaptureTest";
    }
    void TearDown() override {
        if (m_set) m_set->Release();
        m_set = nullptr;
        if (m_model) m_model->DecRef();
        m_model = nullptr;
        for (HHandle handle : m_kept) HandleCloseIfValid(handle);
        TCpsModelFixture<UiChLoginDevice>::TearDown();
        ModelShutdown();
        TimeUseSystemClock();
    }
    // The set's models as a local run is served them, expanded as the client does on first use, and the
    // backdrop of the character's card.
    void WriteContent(uint32_t backdrop) {
        for (const PackPregameFile& file : PackPregameServedFiles()) PackWriteArchiveFile(nullptr, file.fileId, file.bytes);
        for (uint32_t id : PackPregameModelIds()) {
            const std::vector<uint8_t> packed = PackPregamePackedModel(id, {});
            ASSERT_NE(MdlBloat(id, (unsigned)packed.size(), packed.data(), nullptr), 0u) << id;
        }
        PackWriteArchiveFile(nullptr, backdrop, PackPlainTexture(UI_CH_LOGIN_BACKDROP_ARGB));
    }
    // The scene's projection as the frame sets it for the select view (projection flags 2): the camera's
    // angle is the diagonal one of a 4:3 screen.
    static void SetSceneProjection(float fov) {
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        const float vertical = GrTransformConvertFov(fov, UI_CH_LOGIN_REFERENCE_ASPECT,
                                                     GR_PERSPECTIVE_DIAGONAL, GR_PERSPECTIVE_VERTICAL);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, vertical, PREGAME_CAM_FAR,
                               (float)UI_CH_LOGIN_WIDTH / UI_CH_LOGIN_HEIGHT, GR_PERSPECTIVE_VERTICAL);
    }
    // The select view's framing of a figure of height (second reference height second): the look-at height
    // that keeps it in the visible height.
    void Frame(UiPregameCamera* camera, float height, float second) {
        camera->lookAtOffset.targetX = 0;
        camera->lookAtOffset.targetY = UI_CH_LOGIN_FIRST_LOOK_AT_Y;
        MathVec3 eye, lookAt, base;
        UiPregameCameraOrbit(*camera, m_set, true, &eye, &lookAt);
        SetSceneProjection(camera->fov.target);
        m_set->GetPlacement(&base, nullptr);
        const float visible = UiPregameCameraVisibleHeight(eye, base, lookAt.z);
        camera->lookAtOffset.targetY = UiPregameCameraLookAtHeight(camera->mode, visible, height, second);
    }
    // The set drawn through the select view's camera (its spring targets), the character focused or not.
    GlPicture DrawSet(UiChModel* focused, const UiPregameCamera& camera, MathVec3* spot) {
        m_set->SetFocus(focused);
        GlPicture picture;
        for (int frame = 0; frame < 2; ++frame) {
            TArray<HGrModel> list;
            UiPregameSlotsUpdate(0.05f, 1, &m_model, m_set->GetLightZone(), &list);
            MathVec3 eye, lookAt;
            UiPregameCameraOrbit(camera, m_set, true, &eye, &lookAt);
            SetSceneProjection(camera.fov.target);
            const MathVec3 up = {0, 0, -1};
            GrTransformSetIdentity(GR_TRANSFORM_VIEW);
            GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &lookAt, &up);
            float screen[2];
            m_set->GetPlacement(spot, nullptr);
            GrTransformProjectPoint(screen, spot);
            m_spotPixel[0] = (int)((screen[0] + 1) * 0.5f * UI_CH_LOGIN_WIDTH);
            m_spotPixel[1] = (int)((1 - screen[1]) * 0.5f * UI_CH_LOGIN_HEIGHT);
            const MathVec3 top = {spot->x, spot->y, spot->z - m_framedHeight};
            GrTransformProjectPoint(screen, &top);
            m_topPixel = (int)((1 - screen[1]) * 0.5f * UI_CH_LOGIN_HEIGHT);
            m_gl.Clear(0xFF000000);
            GrDeviceFlush(nullptr);
            m_set->Render(0.05f, eye, lookAt);
            picture = m_gl.Capture();
        }
        return picture;
    }
    GlPicture Show(HGrTexture target) { return UiChShowTarget(m_gl, target); }

    PreEnvironment* m_set = nullptr;
    UiChModel* m_model = nullptr;
    std::vector<HHandle> m_kept;
    int m_spotPixel[2] = {};
    float m_framedHeight = 0; // the height the camera frames the figure by
    int m_topPixel = 0;       // the row of the spot raised by that height
};

unsigned UiChLoginDiffering(const GlPicture& a, const GlPicture& b, const GlBox* outside) {
    unsigned count = 0;
    for (unsigned y = 0; y < a.height; ++y)
        for (unsigned x = 0; x < a.width; ++x) {
            if (outside && (int)x >= outside->x0 && (int)x <= outside->x1 && (int)y >= outside->y0 &&
                (int)y <= outside->y1)
                continue;
            count += memcmp(a.At(x, y), b.At(x, y), 3) != 0;
        }
    return count;
}

// The box of the pixels where two pictures differ.
GlBox UiChLoginChanged(const GlPicture& a, const GlPicture& b) {
    GlBox box;
    box.x0 = box.y0 = 1 << 30;
    box.x1 = box.y1 = -1;
    for (unsigned y = 0; y < a.height; ++y)
        for (unsigned x = 0; x < a.width; ++x) {
            if (!memcmp(a.At(x, y), b.At(x, y), 3)) continue;
            box.x0 = std::min(box.x0, (int)x);
            box.x1 = std::max(box.x1, (int)x);
            box.y0 = std::min(box.y0, (int)y);
            box.y1 = std::max(box.y1, (int)y);
        }
    return box;
}

TEST_F(UiChLoginCaptureTest, TheDemoCharacterStandsAtTheSpotAndOnItsCard) {
    StartPeer();
    UseFixedServer();
    StartClient();
    ASSERT_TRUE(LogIn(UI_CH_LOGIN_NAME));
    GcCharacterEntry entry = {};
    OnGameThread([&] { GcGetCharacterByName(UI_CH_LOGIN_NAME, &entry); });
    ASSERT_EQ(std::u16string(entry.name), UI_CH_LOGIN_NAME) << "the account's list holds the demo character";
    UiChSummary summary;
    uint32_t outdated = 0;
    ASSERT_TRUE(summary.ReadEntry(entry, &outdated));
    const uint32_t backdrop = UiChSelectorBackdropFile(entry);

    // The composite fixture and the set, as a local run has them once its files came.
    ASSERT_NO_FATAL_FAILURE(Start(PackCpsFixtureDesc()));
    const CCpsFixtureTables tables;
    TimeUseContextClocks();
    ASSERT_NO_FATAL_FAILURE(WriteContent(backdrop));
    m_set = PreEnvironmentCreate(UI_CH_LOGIN_CHAPTER_4);
    m_set->Load();
    m_set->Activate();

    m_model = new UiChModel();
    m_model->IncRef();
    UiPregameSlotPlace(m_model, m_set);
    EXPECT_TRUE(UiPregameSlotSetUp(m_model, summary, s_loginFilesPresent)) << "dressed from the summary";
    ASSERT_TRUE(m_model->Model());
    CpsUpdatePending();
    TArray<HGrModel> list;
    UiPregameSlotsUpdate(0.05f, 1, &m_model, m_set->GetLightZone(), &list);
    ASSERT_GT(m_model->RenderCount(), 0u);
    float range[2], height = 0;
    m_model->GetHeightRange(range, &height);
    EXPECT_GT(height, 30.0f) << "the figure is built, not the engine's stand-in";

    // The character stands at the set's spot: the drawn model's place.
    MathVec3 spot, facing;
    m_set->GetPlacement(&spot, &facing);
    TArray<HGrModel> drawn;
    m_model->CollectRenderList(&drawn);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrModelLoadTransform(drawn[0], 0);
    const GrMatrix placed = *GrTransformGetMatrix(GR_TRANSFORM_WORLD);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    EXPECT_NEAR(placed.m[0][3], spot.x, 0.01f);
    EXPECT_NEAR(placed.m[1][3], spot.y, 0.01f);
    EXPECT_NEAR(placed.m[2][3], spot.z, 0.01f);

    // Through the select view's camera, framed by the figure's height, the character is a figure standing on
    // the spot, whole in the picture and no taller than the height it is framed by.
    UiPregameCamera camera;
    camera.mode = PREGAME_CAMERA_SELECT;
    camera.pitch.target = PREGAME_CAM_PITCH;
    m_framedHeight = height;
    Frame(&camera, m_framedHeight, range[1]);
    const GlPicture with = DrawSet(m_model, camera, &spot);
    const GlPicture without = DrawSet(nullptr, camera, &spot);
    EXPECT_FALSE(with.SavePng("UiChLoginSet").empty());
    const GlBox figure = UiChLoginChanged(with, without);
    ASSERT_FALSE(figure.Empty()) << "the character shows";
    EXPECT_LT(figure.x1 - figure.x0, (int)UI_CH_LOGIN_WIDTH / 2) << "the set shows around the character";
    EXPECT_GT(figure.y0, 0) << "the figure's top is in the picture";
    EXPECT_LT(figure.y1, (int)UI_CH_LOGIN_HEIGHT - 1) << "its feet are in the picture";
    EXPECT_LE(figure.x0, m_spotPixel[0]);
    EXPECT_GE(figure.x1, m_spotPixel[0]) << "over the spot";
    EXPECT_NEAR(figure.y1, m_spotPixel[1], 2) << "its feet on the spot, neither below nor floating above";
    EXPECT_GE(figure.y0, m_topPixel - 2) << "no taller than the height the camera frames it by";
    unsigned black = 0;
    for (int y = figure.y0; y <= figure.y1; ++y)
        for (int x = figure.x0; x <= figure.x1; ++x) {
            const uint8_t* p = with.At((unsigned)x, (unsigned)y);
            if (memcmp(p, without.At((unsigned)x, (unsigned)y), 3))
                black += p[0] < 16 && p[1] < 16 && p[2] < 16;
        }
    EXPECT_EQ(black, 0u) << "the figure's pixels show its parts' colours, not black";

    // The card: the portrait before the region's backdrop, and the same card without the model.
    const GrImageDims dims = {UI_CH_SELECTOR_TARGET_SIZE, UI_CH_SELECTOR_TARGET_SIZE};
    HGrTexture withModel = GrTextureCreateRenderTarget(&dims, 0), empty = GrTextureCreateRenderTarget(&dims, 0);
    HGrModel card = UiChSelectorBuildBackdrop(backdrop);
    m_kept = {withModel, empty, card};
    TArray<HGrModel> scratch;
    TArray<MathVec3> points;
    UiChSelectorRenderPortrait(m_model, card, withModel, &scratch, &points);
    EXPECT_GT(points.Count(), 0u) << "the portrait looks at the figure's own point";
    UiChSelectorRenderPortrait(nullptr, card, empty, &scratch, &points);
    const GlPicture portrait = Show(withModel), plain = Show(empty);
    EXPECT_FALSE(portrait.SavePng("UiChLoginPortrait").empty());
    EXPECT_TRUE(plain.Covered(UI_CH_LOGIN_BACKDROP_ARGB, 8).Empty()) << "the empty card is all backdrop";
    const GlBox standing = portrait.Covered(UI_CH_LOGIN_BACKDROP_ARGB, 8);
    ASSERT_FALSE(standing.Empty()) << "the figure shows on the card";
    EXPECT_LT(standing.x1 - standing.x0, (int)portrait.width * 3 / 4) << "the backdrop shows beside the figure";
    EXPECT_EQ(UiChLoginDiffering(portrait, plain, &standing), 0u) << "pixels away from the figure differ";
}

} // namespace
