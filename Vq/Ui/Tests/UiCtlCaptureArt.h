// UiCtlCaptureArt.h: the art files the game's dialog chrome, tip frame and control skins name, with the
// sizes and image-list cells they are drawn with, for writing them as flat art (Tools/Pack) into a test's
// or a benchmark's archive; and where a frame lies on the captured root.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Engine/Frame/Frame.h"
#include "Tools/Pack/Pack.h"

#include <cstdint>

inline constexpr PackFlatArtDesc UI_CTL_CAPTURE_ART[] = {
    {134699, 128, 32, 21, 21}, // check box images
    {134700, 32, 32, 0, 0},    // mouse-over highlight
    {134702, 32, 32, 0, 0},    {134703, 32, 32, 0, 0},   {134704, 32, 32, 0, 0},
    {134705, 32, 32, 0, 0},    {195338, 32, 32, 0, 0},   {382135, 32, 32, 0, 0},
    {382137, 32, 32, 0, 0},    {134707, 32, 32, 0, 0},   {134708, 32, 32, 0, 0},
    {134709, 32, 32, 0, 0}, // game button bodies
    {134710, 128, 128, 0, 0},  {134711, 128, 128, 0, 0}, {134712, 128, 128, 0, 0},
    {158484, 128, 128, 0, 0},  {293020, 128, 128, 0, 0}, {293021, 128, 128, 0, 0}, // dialog bodies
    {134731, 128, 32, 0, 0},                                                       // title bar
    {134733, 128, 16, 16, 16},                                                     // close and pin boxes
    {134713, 128, 32, 0, 0},   {134715, 128, 32, 0, 0},  {300838, 128, 32, 0, 0},  // drop list bodies
    {134714, 32, 32, 0, 0},                                                        // drop list popup
    {164469, 512, 32, 0, 0},                                                       // label
    {134723, 64, 16, 16, 16},  {134724, 64, 16, 16, 16},                           // scroll arrows
    {134725, 16, 16, 0, 0},    {134726, 16, 16, 0, 0},   {134727, 16, 16, 0, 0},
    {134728, 16, 16, 0, 0},                            // scroll thumbs and tracks
    {143005, 32, 32, 0, 0},    {284000, 32, 32, 0, 0}, // tip frame borders
};

// The frame's rectangle in root units: its origin walked up through its parents' client origins.
inline MathRect UiCaptureFrameRect(uint32_t frameId) {
    MathVec2 position, size;
    FrameGetGeometry(frameId, &position, &size, nullptr, nullptr);
    MathVec2 origin = position;
    for (uint32_t parent = FrameGetParent(frameId); parent; parent = FrameGetParent(parent)) {
        MathVec2 parentPosition;
        MathRect insets;
        FrameGetGeometry(parent, &parentPosition, nullptr, nullptr, nullptr);
        FrameGetInsets(&insets, parent);
        origin.x += parentPosition.x + insets.x0;
        origin.y += parentPosition.y + insets.y0;
    }
    return {origin.x, origin.y, origin.x + size.x, origin.y + size.y};
}
