// GmViewCaptureFixture.h: the game view drawn headless by the GL ES 3 back end over the fixture map, its camera
// following a character that stands on the map (the camera's world scripted for that character only; the
// map's queries are the map's own), with the HUD hidden; what is drawn over the view (the store) shares it.
#pragma once

#include "Vq/Ui/Game/GmView.h"

#include "Vq/Ui/Game/GmCam.h"
#include "Vq/Ui/Game/GmCamLocal.h"
#include "Vq/Ui/Game/GmHud.h"
#include "Vq/Ui/Game/GmLocal.h"
#include "Vq/Ui/Game/Tests/GmCaptureWorld.h"

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"
#include "Engine/Event/EventLocal.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/Gles3/Tests/GlHeadless.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/Model.h"
#include "Tools/Pack/PackZones.h"
#include "Vq/Ui/Tests/UiCaptureSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>


inline constexpr unsigned GM_CAPTURE_WIDTH = 640, GM_CAPTURE_HEIGHT = 480;
inline constexpr uint32_t GM_CAPTURE_MAP = 0x6100;

inline HGrDevice s_gmCaptureDevice = nullptr;

inline void GmCaptureStarted(const EventHdr*, const void*) {
    FrameSystemInit(s_gmCaptureDevice);
}

// The mean absolute difference of R, G and B over the whole picture.
inline double GmCaptureDifference(const GlPicture& a, const GlPicture& b) {
    double sum = 0;
    for (unsigned y = 0; y < a.height; ++y)
        for (unsigned x = 0; x < a.width; ++x)
            for (unsigned c = 0; c < 3; ++c) sum += std::abs(a.At(x, y)[c] - b.At(x, y)[c]);
    return sum / (3.0 * a.width * a.height);
}

// The share of pixels that are not the black the back buffer was cleared to.
inline double GmCaptureLit(const GlPicture& picture) {
    unsigned lit = 0;
    for (unsigned y = 0; y < picture.height; ++y)
        for (unsigned x = 0; x < picture.width; ++x) {
            const uint8_t* p = picture.At(x, y);
            lit += (p[0] + p[1] + p[2]) > 24;
        }
    return (double)lit / (picture.width * picture.height);
}

class GmViewCapture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(m_archive.Open("GmViewCapture"));
        ArchiveSetDefault(m_archive.Archive());
        std::string error;
        ASSERT_TRUE(PackFixtureMap(m_archive.Archive(), m_map, &error)) << error;
        ASSERT_TRUE(m_gl.Open(m_width, m_height));
        s_gmCaptureDevice = m_gl.Device();
        EvtTestSetHooks(EvtTestWindowlessHooks());
        EventContextCreate(GmCaptureStarted, 0, nullptr, nullptr);
        EventScheduler(ExeGetMs(), 1);
        FrameComputeRootSize((float)m_width, (float)m_height, 1.0f);
        ASSERT_TRUE(UiCaptureInitPrefs());
        m_started = true;
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(m_map, path);
        MapLoad(path, 0, nullptr, nullptr);
        ASSERT_TRUE(MapIsCreated());
        m_camWorld = GmCaptureWorld(); // the camera keeps the table's address
        GmCamTestSetWorld(&m_camWorld);
        // The agent view is not started here: the view follows the camera's character and draws the map.
        GmCalls calls = GmCaptureCalls();
        GmSetCallsForTest(&calls);
        m_view = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 6, GmViewProc, 0, nullptr);
        // The world alone: the HUD over it (codes 10 to 146) is hidden, as the cinematic start hides it.
        GmViewSetAllShown(m_view, GM_SHOW_TYPE_CINEMATIC, false);
    }
    void TearDown() override {
        if (m_started) {
            if (m_view) FrameDestroy(m_view);
            if (MapIsCreated()) MapUnload();
            ModelShutdown();
            FrameSystemShutdown();
            UiCaptureStopContext(m_tick);
        }
        GmSetCallsForTest(nullptr);
        GmCamTestSetWorld(nullptr);
        s_gmCaptureDevice = nullptr;
        ArchiveSetDefault(nullptr);
    }

    // Frames as the toolkit runs them (update, prepare, the 3D views drawn), repeated so that the camera
    // settles and the map's files are read; the last back buffer.
    GlPicture Draw(unsigned frames) {
        GlPicture picture;
        for (unsigned i = 0; i < frames; ++i) {
            FrameRectLayoutPass();
            uint64_t renderResult = 0;
            FrameMsgUpdate update = {0.05f, 0.05f, &renderResult};
            FrameMsgBroadcast(FRAME_MSG_UPDATE, (uintptr_t)&update, nullptr);
            float seconds = 0.05f;
            FrameMsgBroadcast(FRAME_MSG_PREPARE, (uintptr_t)&seconds, nullptr);
            FrameContentUpdate(seconds);
            m_gl.Clear(0xFF000000);
            FrameCacheDraw(seconds);
            GrDeviceFlush(nullptr);
            picture = m_gl.Capture();
        }
        return picture;
    }

    // The map as the map itself draws it from the camera at eye looking at target (fov in radians), without
    // the view's own frame around it.
    GlPicture DrawMap(const MathVec3& eye, const MathVec3& target, float fov) {
        FrameSetProjection(m_view, fov, 48000, 2);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        const MathVec3 up = {0, 0, -1};
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        // Why no clear first: the reflection pass must start outside a sub-frame.
        MapRenderView(eye, target, up, nullptr);
        GrDeviceFlush(nullptr);
        return m_gl.Capture();
    }

    // The picture's size and the map, for a fixture that draws another (set before SetUp).
    unsigned m_width = GM_CAPTURE_WIDTH, m_height = GM_CAPTURE_HEIGHT;
    uint32_t m_map = GM_CAPTURE_MAP;
    CFakeTick m_tick{30000};
    CExeScratchArchive m_archive;
    GlHeadless m_gl;
    bool m_started = false;
    uint32_t m_view = 0;
    GmCamWorld m_camWorld = {};
};
