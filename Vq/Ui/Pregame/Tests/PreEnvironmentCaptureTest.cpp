// The four pregame sets drawn by the GL ES 3 back end without a window, over the placeholder content a local
// run is served (compressed models expanded as the client does, their texture): each set draws its ground
// in the placeholder colour through post-processing (and the water's reflection where the device allows it)
// over a picture it cleared itself.
// The pictures go to the build's picture folder.
#include "Vq/Ui/Pregame/PreEnvironment.h"
#include "Vq/Ui/Pregame/PreEnvironmentLocal.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/Gles3/Tests/GlHeadless.h"
#include "Engine/Model/MdlChunkExpand.h"
#include "Engine/Model/Model.h"
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackPregame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr unsigned PRE_CAPTURE_WIDTH = 320, PRE_CAPTURE_HEIGHT = 240;

const PreModelCalls s_preCaptureCalls = {
    [](UiChModel*, TArray<HGrModel>*) {},
    [](UiChModel*) { return 1.0f; },
    [](UiChModel*, uint32_t, TArray<MathVec3>*, TArray<MathVec3>*) {},
    [](UiChModel*, float references[2], float* height) {
        references[0] = references[1] = 0;
        *height = 0;
    },
    [](UiChModel*) { return 0.0f; },
    [] {},
    [] {},
    [](unsigned, const HGrModel*) {},
};

class PreEnvironmentCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_gl.Open(PRE_CAPTURE_WIDTH, PRE_CAPTURE_HEIGHT));
        char folder[] = "/tmp/PreEnvironmentCapture.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        const std::string path = m_folder + "/Test.dat";
        const std::u16string wide(path.begin(), path.end());
        m_archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ASSERT_NE(m_archive, nullptr);
        ArchiveSetDefault(m_archive);
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
        TimeUseContextClocks();
        TimeSetRealTime(0x01D9000000000000ull, 0x1000);
        PreSetModelCallsForTest(&s_preCaptureCalls);
        // What the servers deliver, expanded as the client does on first use.
        for (const PackPregameFile& file : PackPregameServedFiles())
            PackWriteArchiveFile(m_archive, file.fileId, file.bytes);
        for (uint32_t id : PackPregameModelIds()) {
            const std::vector<uint8_t> packed = PackPregamePackedModel(id, {});
            ASSERT_NE(MdlBloat(id, (unsigned)packed.size(), packed.data(), nullptr), 0u) << id;
        }
    }
    void TearDown() override {
        PreSetModelCallsForTest(nullptr);
        ModelShutdown();
        PropContextSet(nullptr);
        if (m_context) PropContextDestroy(m_context);
        TimeUseSystemClock();
        ArchiveSetDefault(nullptr);
        if (m_archive) HandleClose(m_archive);
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    GlHeadless m_gl;
    std::string m_folder;
    HArchive m_archive = nullptr;
    PropContext* m_context = nullptr;
};

} // namespace

TEST_F(PreEnvironmentCaptureTest, EachSetDrawsItsGroundThroughPostProcessing) {
    for (uint32_t scene : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(scene);
        PreEnvironment* set = PreEnvironmentCreate(scene);
        set->Load();
        set->Activate();
        MathVec3 spot;
        set->GetPlacement(&spot, nullptr);
        // The select view's camera: 100 back from the spot, slightly above it, looking at its middle.
        const MathVec3 at = {spot.x, spot.y, spot.z - 35}, eye = {spot.x, spot.y + 100, spot.z - 37};
        const MathVec3 up = {0, 0, -1};
        GlPicture picture;
        for (int frame = 0; frame < 3; ++frame) {
            GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
            GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.3089970f, 48000, 4.0f / 3.0f, GR_PERSPECTIVE_VERTICAL);
            GrTransformSetIdentity(GR_TRANSFORM_VIEW);
            GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &at, &up);
            m_gl.Clear(0xFF000000);
            // As the scene's camera does before the set draws: the water chooses its technique outside a
            // sub-frame.
            GrDeviceFlush(nullptr);
            set->Render(0.05f, eye, at);
            picture = m_gl.Capture();
        }
        picture.SavePng(("PreEnvironmentCapture" + std::to_string(scene + 1)).c_str());
        // The lower half shows the set's ground, lit, in something other than the black it was cleared to.
        const GlBox ground = picture.Covered(0xFF000000, 8);
        EXPECT_FALSE(ground.Empty());
        EXPECT_GT(ground.y1, (int)PRE_CAPTURE_HEIGHT / 2);
        set->Release();
    }
}

// The set's picture owes nothing to what the buffers held: a frame looking straight down at the spot, then
// the back buffer filled with a colour the set never draws, then the select view, whose upper part shows no
// geometry: there the picture is the set's haze colour, which it clears to, and neither the fill nor
// anything of the frame before.
TEST_F(PreEnvironmentCaptureTest, EachSetClearsThePictureToItsHazeBeforeItDraws) {
    constexpr uint32_t STALE = 0xFFFF00FF;
    // Why this wide: the set's post-processing lifts the haze a little (bloom); black, the fill and the
    // ground all lie further off in some channel.
    constexpr int TOLERANCE = 20;
    for (uint32_t scene : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(scene);
        PreEnvironment* set = PreEnvironmentCreate(scene);
        set->Load();
        set->Activate();
        MathVec3 spot;
        set->GetPlacement(&spot, nullptr);
        const auto draw = [&](const MathVec3& eye, const MathVec3& at, const MathVec3& up) {
            GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
            GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.3089970f, 48000, 4.0f / 3.0f,
                                   GR_PERSPECTIVE_VERTICAL);
            GrTransformSetIdentity(GR_TRANSFORM_VIEW);
            GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &at, &up);
            m_gl.Clear(STALE);
            GrDeviceFlush(nullptr);
            set->Render(0.05f, eye, at);
            return m_gl.Capture();
        };
        draw({spot.x, spot.y, spot.z - 60}, spot, {0, 1, 0});
        const GlPicture select =
            draw({spot.x, spot.y + 100, spot.z - 37}, {spot.x, spot.y, spot.z - 35}, {0, 0, -1});
        select.SavePng(("PreEnvironmentClear" + std::to_string(scene + 1)).c_str());
        const uint32_t haze = static_cast<const PreChapter*>(set)->HazeColour();
        const uint8_t* top = select.At(PRE_CAPTURE_WIDTH / 2, 0);
        for (unsigned c = 0; c < 3; ++c)
            EXPECT_NEAR(top[c], (int)(haze >> (16 - 8 * c) & 0xFF), TOLERANCE) << "channel " << c;
        set->Release();
    }
}
