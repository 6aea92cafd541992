// LdFrameCaptureTest.cpp: the loading screen drawn headless by the GL ES 3 back end over the fixture map,
// with its pictures written as flat art: entering another map shows the region's picture under the top
// band; entering the same map again shows a still of the view the player leaves, which matches that view as
// the map draws it from the same camera.
#include "Vq/Ui/Loading/LdFrame.h"
#include "Vq/Ui/Loading/LdFrameLocal.h"

#include "Vq/Ui/Loading/Tests/LdTestTables.h"
#include "Vq/Ui/Tests/UiCaptureSupport.h"

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"
#include "Base/Rtl/Time.h"
#include "Engine/Event/EventLocal.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/Gles3/Tests/GlHeadless.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/Model.h"
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackZones.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

constexpr unsigned LD_CAPTURE_WIDTH = 640, LD_CAPTURE_HEIGHT = 480;
constexpr uint32_t LD_CAPTURE_BLACK = 0xFF000000;
constexpr uint32_t LD_CAPTURE_MAP = 0x6100;
constexpr uint32_t LD_CAPTURE_REGION12_PICTURE = 205497;
constexpr uint32_t LD_CAPTURE_BACKDROP = 205455; // the band the art frame draws under the top edge
// The game view's camera on the fixture map: 800 units above the ground, looking east and down at 45
// degrees over the trees (up is -z on the map).
constexpr MathVec3 LD_CAPTURE_EYE = {900, -1300, -800}, LD_CAPTURE_TARGET = {1700, -1300, 0},
                   LD_CAPTURE_UP = {0, 0, -1};

HGrDevice s_ldCaptureDevice = nullptr;

void LdCaptureStarted(const EventHdr*, const void*) {
    FrameSystemInit(s_ldCaptureDevice);
}

// The screen's downloads and server address are not what these pictures show.
const LdFrameSeams LD_CAPTURE_SEAMS = {
    [] {},
    [] {},
    [](uint32_t, uint32_t) {},
    [] {},
    [](DownloadTrackState* state) {
        *state = {};
        return (int32_t)0;
    },
    [](uint8_t address[MISSION_SERVER_ADDRESS_BYTES]) { memset(address, 0, MISSION_SERVER_ADDRESS_BYTES); },
};

// The mean absolute difference of R, G and B over the rows from top to bottom (fractions of the height).
double LdCaptureMeanDifference(const GlPicture& a, const GlPicture& b, float top, float bottom) {
    double sum = 0;
    unsigned count = 0;
    for (unsigned y = (unsigned)(top * (float)a.height); y < (unsigned)(bottom * (float)a.height); ++y)
        for (unsigned x = 0; x < a.width; ++x) {
            for (unsigned c = 0; c < 3; ++c) sum += std::abs(a.At(x, y)[c] - b.At(x, y)[c]);
            count += 3;
        }
    return count ? sum / count : 0;
}

// Whether the pixel at (fx, fy) (fractions of the width and height, rows from the top) shows argb within
// tolerance per channel.
::testing::AssertionResult LdCaptureShows(const GlPicture& picture, float fx, float fy, uint32_t argb,
                                          int tolerance = 2) {
    const unsigned x = (unsigned)(fx * (float)picture.width), y = (unsigned)(fy * (float)picture.height);
    const uint8_t* p = picture.At(x, y);
    const int want[3] = {(int)(argb >> 16 & 0xFF), (int)(argb >> 8 & 0xFF), (int)(argb & 0xFF)};
    for (unsigned c = 0; c < 3; ++c)
        if (std::abs(p[c] - want[c]) > tolerance)
            return ::testing::AssertionFailure()
                   << "at " << x << ", " << y << ": got " << (int)p[0] << " " << (int)p[1] << " " << (int)p[2]
                   << ", want " << want[0] << " " << want[1] << " " << want[2];
    return ::testing::AssertionSuccess();
}

class LdFrameCapture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LdTestLoadRegions());
        ASSERT_NO_FATAL_FAILURE(m_archive.Open("LdFrameCapture"));
        ArchiveSetDefault(m_archive.Archive());
        std::string error;
        const PackFlatArtDesc arts[] = {
            {LD_CAPTURE_REGION12_PICTURE, 1024, 512, 0, 0},
            {LD_TOP_BAND_PICTURE, 32, 32, 0, 0},
            {LD_CAPTURE_BACKDROP, 512, 256, 0, 0},
        };
        for (const PackFlatArtDesc& art : arts)
            ASSERT_TRUE(PackWriteFlatArt(m_archive.Archive(), art, &error)) << error;
        ASSERT_TRUE(m_gl.Open(LD_CAPTURE_WIDTH, LD_CAPTURE_HEIGHT));
        s_ldCaptureDevice = m_gl.Device();
        EvtTestSetHooks(EvtTestWindowlessHooks());
        EventContextCreate(LdCaptureStarted, 0, nullptr, nullptr);
        EventScheduler(ExeGetMs(), 1);
        FrameComputeRootSize(LD_CAPTURE_WIDTH, LD_CAPTURE_HEIGHT, 1.0f);
        LdFrameTestSetSeams(&LD_CAPTURE_SEAMS);
        m_started = true;
    }
    void TearDown() override {
        if (m_started) {
            if (MapIsCreated()) MapUnload();
            FrameSystemShutdown();
            UiCaptureStopContext(m_tick);
        }
        LdFrameTestSetSeams(nullptr);
        s_ldCaptureDevice = nullptr;
        ArchiveSetDefault(nullptr);
        LdTestLoadPlaceholderTables();
    }

    uint32_t Screen(uint32_t mission, uint32_t sameMap) {
        const LdFrameCreateParam param = {mission, sameMap, 0};
        return FrameCreate(0, FRAME_STYLE_FILL_PARENT, 0, LdFrameProc, (uintptr_t)&param, nullptr);
    }
    // Lays the frames out, builds their content and draws them over black, a few times so that the
    // pictures' files are read; the back buffer.
    GlPicture Draw() {
        GlPicture picture;
        for (unsigned i = 0; i < 16; ++i) {
            FrameRectLayoutPass();
            FrameContentUpdate(0);
            m_gl.Clear(LD_CAPTURE_BLACK);
            FrameCacheDraw(0.016f);
            picture = m_gl.Capture();
        }
        return picture;
    }
    // The game view's frame: the camera to the map, then the map drawn into the back buffer from the view
    // the loading screen takes its still from; repeated until the models' files are read. The last picture.
    GlPicture View() {
        GlPicture picture;
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        for (unsigned i = 0; i < 20; ++i) {
            MathVec3 direction;
            MapUpdate(0.05f, LD_CAPTURE_EYE, LD_CAPTURE_TARGET, LD_CAPTURE_UP, &direction);
            GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
            GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.308997f, 48000.0f,
                                   (float)LD_CAPTURE_WIDTH / LD_CAPTURE_HEIGHT, GR_PERSPECTIVE_DIAGONAL);
            GrTransformSetIdentity(GR_TRANSFORM_VIEW);
            GrTransformLookAt(GR_TRANSFORM_VIEW, &LD_CAPTURE_EYE, &LD_CAPTURE_TARGET, &LD_CAPTURE_UP);
            // Why: no clear of our own first; the reflection pass must start outside a sub-frame.
            MapRenderView(LD_CAPTURE_EYE, LD_CAPTURE_TARGET, LD_CAPTURE_UP, nullptr);
            GrDeviceFlush(nullptr);
            picture = m_gl.Capture();
        }
        return picture;
    }

    CFakeTick m_tick{30000};
    CExeScratchArchive m_archive;
    GlHeadless m_gl;
    bool m_started = false;
};

} // namespace

TEST_F(LdFrameCapture, AnotherMapShowsTheRegionPictureUnderTheTopBand) {
    const uint32_t mission = LD_TEST_MISSION_REGION12;
    const uint32_t frameId = Screen(mission, 0);
    const GlPicture picture = Draw();
    EXPECT_FALSE(picture.SavePng("LdFrameRegion").empty());
    // From the top: the band over the top 13 % of the screen (the bar lies within the middle 80 % of the
    // width), the backdrop down to 128 units, then the picture.
    MathVec2 root;
    FrameGetRootSize(&root);
    const float backdropEnd = 128 / root.y;
    ASSERT_GT(backdropEnd, 0.14f);
    EXPECT_TRUE(LdCaptureShows(picture, 0.02f, 0.06f, PackFlatArtColor(LD_TOP_BAND_PICTURE, 0)));
    EXPECT_TRUE(LdCaptureShows(picture, 0.98f, 0.10f, PackFlatArtColor(LD_TOP_BAND_PICTURE, 0)));
    EXPECT_TRUE(
        LdCaptureShows(picture, 0.5f, (0.14f + backdropEnd) / 2, PackFlatArtColor(LD_CAPTURE_BACKDROP, 0)));
    // The picture is drawn from a smaller level of its texture, whose block coding is made again at load:
    // its colour may move by a few steps.
    for (const float fy : {backdropEnd + 0.05f, 0.6f, 0.9f})
        EXPECT_TRUE(LdCaptureShows(picture, 0.5f, fy, PackFlatArtColor(LD_CAPTURE_REGION12_PICTURE, 0), 4))
            << fy;
    FrameDestroy(frameId);
}

TEST_F(LdFrameCapture, TheSameMapShowsAStillThatMatchesTheView) {
    std::string error;
    ASSERT_TRUE(PackFixtureMap(m_archive.Archive(), LD_CAPTURE_MAP, &error)) << error;
    ASSERT_EQ(MapLoad(ExeTestIdPath(LD_CAPTURE_MAP).c_str(), 0, nullptr, nullptr), 1u);
    const GlPicture view = View();
    EXPECT_FALSE(view.SavePng("LdFrameView").empty());

    const uint32_t mission = LD_TEST_MISSION_REGION12;
    const uint32_t frameId = Screen(mission, 1);
    const GlPicture still = Draw();
    EXPECT_FALSE(still.SavePng("LdFrameStill").empty());
    // Below the band: the still, scaled into its texture and back to the screen, differs from the view by
    // little; the region picture it replaces would differ by much.
    const double stillDifference = LdCaptureMeanDifference(view, still, 0.2f, 1.0f);
    EXPECT_LT(stillDifference, 6.0) << "the still is the view";
    FrameDestroy(frameId);

    Screen(mission, 0);
    const GlPicture region = Draw();
    EXPECT_GT(LdCaptureMeanDifference(view, region, 0.2f, 1.0f), 8 * stillDifference + 10)
        << "a picture other than the view is told apart";
}
