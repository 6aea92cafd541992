// UiCaptureSupport.h: what the headless captures of the game's windows share: the preference store brought up
// once, ending the windowless event context a capture ran in, checking the colour a root point shows, and the
// fixture that draws the root over the captures' flat art.
#pragma once

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Event/EventLocal.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gles3/Tests/GlHeadless.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Tests/UiCtlCaptureArt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Brings the preference store up with its defaults, once per process whichever capture asks first (the
// chrome's close keys read a preference); true once it is up.
inline bool UiCaptureInitPrefs() {
    static const bool s_ready = (PrInitialize(), true);
    return s_ready;
}

// Ends the capture's event context: posts the quit and runs passes on tick (at most four) until the
// context is gone, then drops the test hooks and the property context.
inline void UiCaptureStopContext(CFakeTick& tick) {
    EventPostQuit();
    for (unsigned i = 0; i < 4 && EvtTestContextCount(); ++i) {
        tick.Advance(1);
        EventScheduler(ExeGetMs(), 1);
    }
    EvtTestSetHooks(nullptr);
    EvtTestReset();
    PropContextSet(nullptr);
}

// Expects the pixel under point (root frame units, y growing upward) of a picture of the whole root to show
// want (ARGB) within tolerance per channel; fileId and cell name the art expected there in the message.
inline void UiCaptureExpectPixel(const GlPicture& picture, const MathVec2& point, uint32_t want,
                                 unsigned tolerance, uint32_t fileId, unsigned cell) {
    MathVec2 root;
    FrameGetRootSize(&root);
    const float scale = (float)picture.width / root.x;
    const int x = (int)(point.x * scale), y = (int)picture.height - 1 - (int)(point.y * scale);
    ASSERT_TRUE(x >= 0 && y >= 0 && x < (int)picture.width && y < (int)picture.height);
    const uint8_t* got = picture.At((unsigned)x, (unsigned)y);
    const int wantRgb[3] = {(int)(want >> 16 & 0xFF), (int)(want >> 8 & 0xFF), (int)(want & 0xFF)};
    for (unsigned c = 0; c < 3; ++c)
        EXPECT_LE(std::abs(got[c] - wantRgb[c]), (int)tolerance)
            << "art " << fileId << " cell " << cell << " at " << x << ", " << y << ": got " << (int)got[0]
            << " " << (int)got[1] << " " << (int)got[2] << ", want " << wantRgb[0] << " " << wantRgb[1] << " "
            << wantRgb[2];
}

// The root drawn at 480 x 360 by the headless GL ES 3 device over a black background, in a windowless event
// context whose frames are built on that device, with every art file of UI_CTL_CAPTURE_ART written as flat
// art into a scratch archive (named after the test suite) made the default.
class UiCaptureFixture : public ::testing::Test {
public:
    static constexpr unsigned WIDTH = 480, HEIGHT = 360;
    static constexpr uint32_t BACKGROUND = 0xFF000000;

protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(m_archive.Open(::testing::UnitTest::GetInstance()->current_test_suite()->name()));
        ArchiveSetDefault(m_archive.Archive());
        std::string error;
        for (const PackFlatArtDesc& art : UI_CTL_CAPTURE_ART)
            ASSERT_TRUE(PackWriteFlatArt(m_archive.Archive(), art, &error)) << error;
        ASSERT_TRUE(m_gl.Open(WIDTH, HEIGHT));
        Device() = m_gl.Device();
        EvtTestSetHooks(EvtTestWindowlessHooks());
        EventContextCreate(Started, 0, nullptr, nullptr);
        EventScheduler(ExeGetMs(), 1);
        FrameComputeRootSize(WIDTH, HEIGHT, 1.0f);
        ASSERT_TRUE(UiCaptureInitPrefs());
        m_started = true;
    }
    void TearDown() override {
        if (m_started) {
            FrameSystemShutdown();
            UiCaptureStopContext(m_tick);
        }
        Device() = nullptr;
        ArchiveSetDefault(nullptr);
    }

    // Lays the frames out, builds their content and draws them over the background; the back buffer.
    GlPicture Draw() {
        FrameRectLayoutPass();
        FrameContentUpdate(0);
        m_gl.Clear(BACKGROUND);
        FrameCacheDraw(0.016f);
        return m_gl.Capture();
    }

    CFakeTick m_tick{30000};
    CExeScratchArchive m_archive;
    GlHeadless m_gl;
    bool m_started = false;

private:
    // The device the context's frames are built on, handed to the context's start.
    static HGrDevice& Device() {
        static HGrDevice s_device = nullptr;
        return s_device;
    }
    static void Started(const EventHdr*, const void*) { FrameSystemInit(Device()); }
};
