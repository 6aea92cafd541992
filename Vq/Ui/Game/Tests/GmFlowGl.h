// GmFlowGl.h: what the flow tests that draw through the GL ES 3 back end share: one toolkit frame in the
// interface's order, the frames drawn as they stand and read back, a frame's window rectangle, the game
// view's other windows hidden for a picture of one, and the device's teardown.
#pragma once

#include "Base/Os/Win32/Input/OsInput.h"
#include "Engine/Event/EventLocal.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/Gles3/Tests/GlHeadless.h"
#include "Engine/Text/Text.h"
#include "Tools/Pack/PackUiDrawn.h"

#include <algorithm>
#include <memory>
#include <vector>

// The game view's children have codes below this (its HUD windows and dialogs).
constexpr uint32_t GM_FLOW_VIEW_CODES = 1024;

// One toolkit frame of seconds (the game thread): time step, update, text decodes, timers, layout, prepare,
// content, everything up to the drawing.
inline void GmFlowToolkitFrame(float seconds) {
    FrameMsgTimeStep step = {seconds, seconds};
    FrameMsgBroadcast(FRAME_MSG_TIME_STEP, (uintptr_t)&step, nullptr);
    uint64_t renderResult = 0;
    FrameMsgUpdate update = {seconds, seconds, &renderResult};
    FrameMsgBroadcast(FRAME_MSG_UPDATE, (uintptr_t)&update, nullptr);
    TextUpdate((uint32_t)(seconds * 1000 + 0.5f));
    TextReleaseBuffers();
    FrameTimersAdvance(seconds);
    FrameRectLayoutPass();
    FrameMsgBroadcast(FRAME_MSG_PREPARE, (uintptr_t)&seconds, nullptr);
    FrameContentUpdate(seconds);
}

// What shows through a floating window's body away from its border: the pack's panel colour blended at its
// alpha over the opaque background the picture is cleared to (ARGB).
constexpr uint32_t GmFlowWindowBody(uint32_t background) {
    const uint32_t alpha = PACK_UI_DLG_FILL_ARGB >> 24;
    uint32_t argb = 0xFF000000;
    for (unsigned shift : {0u, 8u, 16u}) {
        const uint32_t over = (PACK_UI_DLG_FILL_ARGB >> shift) & 0xFF, under = (background >> shift) & 0xFF;
        argb |= ((over * alpha + under * (255 - alpha) + 127) / 255) << shift;
    }
    return argb;
}

// The frames drawn as they stand, no time passing, over background, and read back (the game thread).
inline GlPicture GmFlowRender(GlHeadless& gl, uint32_t background) {
    FrameRectLayoutPass();
    float seconds = 0;
    FrameMsgBroadcast(FRAME_MSG_PREPARE, (uintptr_t)&seconds, nullptr);
    FrameContentUpdate(seconds);
    gl.Clear(background);
    FrameCacheDraw(0);
    GrDeviceFlush(nullptr);
    return gl.Capture();
}

// A frame's window rectangle in root units (the game thread). Why the insets: a point maps from the client
// origin, which a frame with chrome keeps inside its window.
inline MathRect GmFlowWindowRect(uint32_t frame) {
    MathVec2 origin = {}, size = {};
    FrameMapPoint(&origin, frame, {0, 0}, 0);
    FrameGetGeometry(frame, nullptr, &size, nullptr, nullptr);
    MathRect insets = {};
    FrameGetInsets(&insets, frame); // left, bottom, right, top
    const MathVec2 at = {origin.x - insets.x0, origin.y - insets.y0};
    return {at.x, at.y, at.x + size.x, at.y + size.y};
}

// The game view's shown children hidden but those in kept, for a picture of kept alone (the game thread):
// the other HUD windows and dialogs stand where the view's form puts them, behind and beside kept. Returns
// those hidden, for GmFlowShowAgain.
inline std::vector<uint32_t> GmFlowHideViewBut(uint32_t view, const std::vector<uint32_t>& kept) {
    std::vector<uint32_t> hidden;
    for (uint32_t code = 0; code < GM_FLOW_VIEW_CODES; ++code) {
        const uint32_t child = FrameGetChild(view, code);
        if (!child || !FrameIsVisible(child) || std::find(kept.begin(), kept.end(), child) != kept.end())
            continue;
        FrameShowAlt(child, 0);
        hidden.push_back(child);
    }
    return hidden;
}
inline void GmFlowShowAgain(const std::vector<uint32_t>& hidden) {
    for (uint32_t child : hidden) FrameShowAlt(child, 1);
}

// Closes the device after the client context ended. Why the queue is drained: the teardown of the frames
// and the device leaves a quit message in the window system's queue, which the next test's client context
// would take as its own.
inline void GmFlowCloseGl(std::unique_ptr<GlHeadless>& gl) {
    gl.reset();
    EvtTestReset();
    for (unsigned i = 0; i < 256; ++i) {
        bool quit = false;
        if (!OsInputPumpOne(&quit)) break;
    }
    for (OsMsg msg = {}; OsInputReadMsg(&msg); msg = OsMsg{}) {
    }
}
