// MdlPictureTest.cpp: a model drawn by the GL ES 3 back end without a window and read back. Its one node
// moves and turns between two keys of a sequence; at each the box of covered pixels matches the test's own
// pose and projection of the mesh, and the flat-colour display mode or a colour effect changes the covered
// pixels only.
#include "Engine/Gr/Gles3/Tests/GlHeadless.h"
#include "Engine/Model/MdlAnimate.h"
#include "Engine/Model/MdlEffect.h"
#include "Engine/Model/MdlInstance.h"
#include "Engine/Model/MdlMaterialSet.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/Tests/AmetWriter.h"
#include "Engine/Model/Tests/MdlWriter.h"

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr unsigned SIZE = 128;              // pixels a side
constexpr float HEIGHT = 2000, SPAN = 500;  // the camera above the model; half the picture in world units
constexpr uint32_t BACKGROUND = 0xFF402080; // no pixel of the model is this colour
constexpr uint32_t SEQUENCE = 100, FILE_ID = 0x4100;

// The mesh: a lopsided triangle in the ground plane, drawn from both sides so no winding hides it.
const MathVec3 VERTICES[3] = {{-200, -100, 0}, {250, -60, 0}, {-120, 180, 0}};
// The node's two keys (ticks 0 and 1000): at rest, then moved and turned by a 40-degree key about z.
const MathVec3 MOVES[2] = {{0, 0, 0}, {120, 90, 0}};
const std::array<float, 4> TURNS[2] = {std::array<float, 4>{0, 0, 0, 1},
                                       {0, 0, std::sin(0.3490659f), std::cos(0.3490659f)}};

// v turned as a key of rotation q (x, y, z, w) turns it. The file's keys hold the rotation's inverse (the
// pose takes their matrix transposed), so v turns by the conjugate (-x, -y, -z, w):
// v + 2w (u x v) + 2 u x (u x v) with u = (-x, -y, -z).
MathVec3 Turn(const std::array<float, 4>& q, const MathVec3& v) {
    const auto cross = [](const MathVec3& a, const MathVec3& b) {
        return MathVec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    const MathVec3 u = {-q[0], -q[1], -q[2]};
    const MathVec3 t = cross(u, v);
    const MathVec3 tt = cross(u, t);
    return {v.x + 2 * q[3] * t.x + 2 * tt.x, v.y + 2 * q[3] * t.y + 2 * tt.y,
            v.z + 2 * q[3] * t.z + 2 * tt.z};
}

class MdlPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.Open(SIZE, SIZE));
        char folder[] = "/tmp/MdlPictureTest.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        const std::string name = m_folder + "/Test.dat";
        m_archive = ArchiveOpen(std::u16string(name.begin(), name.end()).c_str(),
                                FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ASSERT_NE(m_archive, nullptr);
        ArchiveSetDefault(m_archive);
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
        TimeUseContextClocks();
        TimeSetRealTime(0x01D9000000000000ull, 0x1000);
        MdlSetClock(0);
    }
    void TearDown() override {
        if (m_model) HandleClose(m_model);
        ModelEffectsClear(0);
        ModelShutdown();
        PropContextSet(nullptr);
        if (m_context) PropContextDestroy(m_context);
        TimeUseSystemClock();
        ArchiveSetDefault(nullptr);
        if (m_archive) HandleClose(m_archive);
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }
    // One geoset of the mesh on node 0, whose position and rotation lists hold the two keys; one sequence
    // that runs past the second key.
    static MdlDesc Desc() {
        MdlDesc desc;
        MdlDescGeoset geoset;
        geoset.positions.assign(std::begin(VERTICES), std::end(VERTICES));
        geoset.indices = {0, 1, 2, 0, 2, 1};
        desc.geosets = {geoset};
        desc.layered = {MdlDescLayeredMtl{0, 0, 0, {MdlDescStage{}}}};
        desc.trackKeys = {2, 2, 0};
        desc.trackPositions.assign(std::begin(MOVES), std::end(MOVES));
        desc.trackRotations.assign(std::begin(TURNS), std::end(TURNS));
        desc.sequenceRecords = {{SEQUENCE, 0, 5000}};
        desc.cylinders = {{0, 300, 10, -10}};
        return desc;
    }
    HModel Create() {
        const std::vector<uint8_t> bytes = MdlWriteFile(Desc());
        HFile file = FileOpenId(nullptr, FILE_ID, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
        FileWrite(file, bytes.data(), (unsigned)bytes.size());
        HandleClose(file);
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(FILE_ID, path);
        const MathVec3 at = PLACE;
        m_model = ModelCreate(path, &at, 0, nullptr);
        return m_model;
    }
    // The camera straight above the middle of the picture, looking down (+z) with +y up.
    static void Camera() {
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        const MathRect rect = {-2 * SPAN, -2 * SPAN, 2 * SPAN, 2 * SPAN}; // at twice the model's distance
        GrTransformFrustum(GR_TRANSFORM_PROJECTION, &rect, 2 * HEIGHT);
        const MathVec3 eye = {CENTER.x, CENTER.y, -HEIGHT}, target = {CENTER.x, CENTER.y, 0}, up = {0, 1, 0};
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    }
    // Animates the model by seconds and draws what it puts in the draw list.
    GlPicture Draw(float seconds, const char* name) {
        Camera();
        TArray<HGrModel> list;
        ModelAnimate(m_model, seconds, &list, 0);
        EXPECT_GT(list.Count(), 0u) << name;
        gl.Clear(BACKGROUND);
        gl.Draw(list.Count(), list.Ptr());
        GlPicture picture = gl.Capture();
        EXPECT_FALSE(picture.SavePng(name).empty());
        return picture;
    }
    // The pixel box of the mesh under key k, posed and projected here: the node's turn, then its move and
    // the model's place; pixel centres inside the projected extent are the covered ones.
    static GlBox Expected(unsigned k) {
        Camera();
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (const MathVec3& v : VERTICES) {
            const MathVec3 turned = Turn(TURNS[k], v);
            const MathVec3 world = {turned.x + MOVES[k].x + PLACE.x, turned.y + MOVES[k].y + PLACE.y,
                                    turned.z + MOVES[k].z + PLACE.z};
            float screen[2];
            GrTransformProjectPoint(screen, &world);
            const float px = (screen[0] + 1) / 2 * SIZE, py = (1 - screen[1]) / 2 * SIZE;
            x0 = std::min(x0, px);
            y0 = std::min(y0, py);
            x1 = std::max(x1, px);
            y1 = std::max(y1, py);
        }
        return {(int)std::ceil(x0 - 0.5f), (int)std::ceil(y0 - 0.5f), (int)std::floor(x1 - 0.5f),
                (int)std::floor(y1 - 0.5f)};
    }
    static void ExpectBox(const GlBox& got, const GlBox& want, const char* where) {
        EXPECT_FALSE(got.Empty()) << where;
        EXPECT_NEAR(got.x0, want.x0, 1) << where;
        EXPECT_NEAR(got.y0, want.y0, 1) << where;
        EXPECT_NEAR(got.x1, want.x1, 1) << where;
        EXPECT_NEAR(got.y1, want.y1, 1) << where;
    }

    static constexpr MathVec3 PLACE = {1000, -2000, 0};
    static constexpr MathVec3 CENTER = {1050, -1980, 0};
    GlHeadless gl;
    std::string m_folder;
    HArchive m_archive = nullptr;
    PropContext* m_context = nullptr;
    HModel m_model = nullptr;
};

TEST_F(MdlPictureTest, TwoPosesCoverTheBoxesOfTheProjectedPosedMesh) {
    ASSERT_TRUE(Create());
    ASSERT_TRUE(ModelIsLoaded(m_model));
    // Sequence time 0 sits on the first key, time 1499 past the second, where the pose holds its value.
    struct Case {
        float seconds;
        unsigned key;
        const char* name;
    } cases[] = {{0, 0, "MdlPicturePose0"}, {0.015f, 1, "MdlPicturePose1"}};
    GlBox boxes[2];
    for (unsigned i = 0; i < 2; ++i) {
        const GlPicture picture = Draw(cases[i].seconds, cases[i].name);
        boxes[i] = picture.Covered(BACKGROUND);
        ExpectBox(boxes[i], Expected(cases[i].key), cases[i].name);
    }
    // The poses differ by more than the tolerance, so matching each says the pose was drawn.
    EXPECT_GT(std::abs(boxes[1].x1 - boxes[0].x1) + std::abs(boxes[1].y0 - boxes[0].y0), 4);
}

// Under an effect the covered pixels (of plain, which covers box) all change, to want when given (R, G, B
// within 2), and the background stays.
void ExpectCoveredChange(const GlPicture& plain, const GlPicture& under, const uint8_t* want,
                         const char* where) {
    const GlBox box = plain.Covered(BACKGROUND), underBox = under.Covered(BACKGROUND);
    EXPECT_TRUE(underBox.x0 == box.x0 && underBox.y0 == box.y0 && underBox.x1 == box.x1 &&
                underBox.y1 == box.y1)
        << where;
    unsigned covered = 0, changed = 0;
    for (unsigned y = 0; y < SIZE; ++y)
        for (unsigned x = 0; x < SIZE; ++x) {
            const uint8_t* a = plain.At(x, y);
            const uint8_t* b = under.At(x, y);
            const bool background = a[0] == (BACKGROUND >> 16 & 0xFF) && a[1] == (BACKGROUND >> 8 & 0xFF) &&
                                    a[2] == (BACKGROUND & 0xFF);
            if (background) {
                ASSERT_TRUE(b[0] == a[0] && b[1] == a[1] && b[2] == a[2]) << where << " at " << x << "," << y;
                continue;
            }
            ++covered;
            if (b[0] != a[0] || b[1] != a[1] || b[2] != a[2]) ++changed;
            if (!want) continue;
            for (unsigned c = 0; c < 3; ++c)
                EXPECT_NEAR(b[c], want[c], 2) << where << " at " << x << "," << y << " channel " << c;
        }
    EXPECT_GT(covered, 100u) << where;
    EXPECT_EQ(changed, covered) << where; // the plain look is not the effect's
}

TEST_F(MdlPictureTest, TheFlatColourModeChangesTheCoveredPixelsOnly) {
    ASSERT_TRUE(Create());
    for (unsigned pose = 0; pose < 2; ++pose) {
        const float seconds = pose ? 0.015f : 0;
        ModelSetDebugMode(m_model, 0);
        const GlPicture plain = Draw(seconds, pose ? "MdlPicturePlain1" : "MdlPicturePlain0");
        ExpectBox(plain.Covered(BACKGROUND), Expected(pose), "plain");
        ASSERT_EQ(ModelSetDebugMode(m_model, 2), 1u);
        const GlPicture flat = Draw(0, pose ? "MdlPictureFlat1" : "MdlPictureFlat0");
        // One part: the flat colour of a count of 1, as bytes R, G, B.
        const uint32_t argb = MdlDebugColor(1);
        const uint8_t want[3] = {(uint8_t)(argb >> 16), (uint8_t)(argb >> 8), (uint8_t)argb};
        ExpectCoveredChange(plain, flat, want, pose ? "flat, pose 1" : "flat, pose 0");
    }
}

// A render mode whose effect colours the parts with the model's material parameter 0: one layer without a
// texture whose argument operation 2 takes the constant colour (file layer flags 0x2 | 0x4), so the parts
// show the tint itself.
TEST_F(MdlPictureTest, AColourEffectChangesTheCoveredPixelsOnly) {
    AmetDesc effects;
    effects.effects = {{5, AMET_EFFECT_COLOR_SUBMODELS, {{0, AMET_TEX_NONE, 0, 0x6, 0}}}};
    const std::vector<uint8_t> bytes = AmetWrite(effects);
    HFile file = FileOpenId(nullptr, MODEL_EFFECT_FILE_ID, 0, FILE_OPEN_WRITE, nullptr);
    FileWrite(file, bytes.data(), (unsigned)bytes.size());
    HandleClose(file);
    ModelEffectsLoadAll(MODEL_EFFECT_FILE_ID, nullptr);
    ASSERT_TRUE(Create());
    const float tint[4] = {0.2f, 0.6f, 0.4f, 1};
    uint32_t param[4];
    memcpy(param, tint, sizeof param);
    ModelSetMaterialParam(m_model, 0, param);
    for (unsigned pose = 0; pose < 2; ++pose) {
        ModelRemoveRenderMode(m_model, 5);
        const GlPicture plain =
            Draw(pose ? 0.015f : 0, pose ? "MdlPicturePlainEffect1" : "MdlPicturePlainEffect0");
        ExpectBox(plain.Covered(BACKGROUND), Expected(pose), "plain");
        ModelAddRenderMode(m_model, 5);
        const GlPicture under = Draw(0, pose ? "MdlPictureEffect1" : "MdlPictureEffect0");
        const uint8_t want[3] = {51, 153, 102};
        ExpectCoveredChange(plain, under, want, pose ? "render mode, pose 1" : "render mode, pose 0");
    }
}

} // namespace
