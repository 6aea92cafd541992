// UiCaptureSupport.h: what the headless captures of the game's windows share: the preference store brought up
// once, ending the windowless event context a capture ran in, and checking the colour a root point shows.
#pragma once

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Event/EventLocal.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gles3/Tests/GlHeadless.h"
#include "Vq/Pref/Pref.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
