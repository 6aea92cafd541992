// DdiDispatchWindow.h: what both back ends do alike with their render window: its destruction, moves and
// sizes reported to the core, and the 32 x 32 cursor made from a texture. Templates over the back end's
// context, which has the fields used here (contextIndex, devWindow, monitor, devMode, cursorTexture,
// cursorHotX, cursorHotY); only the back ends include this header. The bound thread.
#pragma once

#include "Engine/Gr/GrDdi.h"
#include "Engine/Gr/Window/Win32/GrWindow.h"

#include <cstring>

constexpr uint32_t DDI_METRIC_LEFT = 6, DDI_METRIC_TOP = 7, DDI_METRIC_WIDTH = 10, DDI_METRIC_HEIGHT = 11;
// The cursor's 16-bit colour format, for back buffers of 16 bits.
constexpr uint32_t DDI_CURSOR_RGB565 = 5;

// Handles the window's destruction, and its moves and sizes while no settings update runs (updating false),
// and answers true; false for every other event, which the back end handles itself.
template <class C>
bool DdiWindowEventCommon(C* context, const GrWindowEvent* event, bool updating,
                          const DdiServiceTable& services) {
    auto report = [context, &services](uint32_t metric, int32_t value) {
        services.deviceSetModeMetric(context->contextIndex, context->devMode, metric, value, 1);
    };
    switch (event->type) {
    case GR_WINDOW_EVENT_DESTROY:
        context->devWindow = nullptr;
        context->monitor = {};
        context->devMode = GR_MODE_HIDDEN;
        return true;
    case GR_WINDOW_EVENT_MOVE: {
        if (updating || !context->devWindow || context->devWindow->IsMinimized()) return true;
        report(DDI_METRIC_LEFT, event->a);
        report(DDI_METRIC_TOP, event->b);
        PlatRect monitor = {};
        if (!context->devWindow->GetMonitor(&monitor)) monitor = {};
        if (context->devMode != 2 || !memcmp(&monitor, &context->monitor, sizeof(monitor))) return true;
        // On another monitor the core sizes the window again from its width.
        context->monitor = monitor;
        int32_t width = 0;
        if (!services.deviceGetMetric(context->contextIndex, DDI_METRIC_WIDTH, &width)) width = 0;
        report(DDI_METRIC_WIDTH, width);
        return true;
    }
    case GR_WINDOW_EVENT_SIZE:
        if (updating) return true;
        report(DDI_METRIC_WIDTH, event->a);
        report(DDI_METRIC_HEIGHT, event->b);
        return true;
    default:
        return false;
    }
}

// Gives the window the context's cursor: none for DDI_INVALID_ID, else the texture's 32 x 32 pixels in
// format (GR_FORMAT_ARGB8888 or DDI_CURSOR_RGB565) with every pixel whose alpha is below 128 made clear.
template <class C> void DdiCursorApply(C* context, const DdiServiceTable& services, uint32_t format) {
    constexpr unsigned PIXELS = 32 * 32;
    constexpr uint32_t FORMAT_A8 = 12;
    CWin32Window* window = context->devWindow;
    if (!window) return;
    if (context->cursorTexture == DDI_INVALID_ID) {
        window->ClearCursor();
        return;
    }
    uint8_t alpha[PIXELS];
    uint32_t colour[PIXELS];
    services.textureBlt(context->cursorTexture, alpha, FORMAT_A8, 32, 0);
    if (format == GR_FORMAT_ARGB8888) {
        services.textureBlt(context->cursorTexture, colour, format, 32 * 4, 0);
        for (unsigned i = 0; i < PIXELS; ++i)
            if (alpha[i] < 128) colour[i] = 0;
    } else {
        uint16_t* colour16 = (uint16_t*)colour;
        services.textureBlt(context->cursorTexture, colour16, format, 32 * 2, 0);
        for (unsigned i = 0; i < PIXELS; ++i)
            if (alpha[i] < 128) colour16[i] = 0;
    }
    const GrPixel hotspot = {context->cursorHotX, context->cursorHotY};
    window->SetCursor(format, colour, alpha, &hotspot);
}

// Keeps the cursor of a SET_CURSOR record in the context.
template <class C> void DdiCursorStore(C* context, const DdiCmdSetCursor& cmd) {
    context->cursorTexture = cmd.textureId;
    context->cursorHotX = cmd.hotX;
    context->cursorHotY = cmd.hotY;
}
