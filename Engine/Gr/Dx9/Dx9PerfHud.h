// Dx9PerfHud.h: the performance overlay of the Direct3D 9 back end: one of the core's graphs at a time over
// the picture, with its curves, scale, legend and toggles, drawn from pre-transformed vertices in memory.
#pragma once

#include "Engine/Gr/Dx9/Dx9Local.h"

struct PlatFont;

namespace IDx9 {

// Pre-transformed vertices: position, 1 / w and colour; the labels add a texture coordinate.
struct DxHudVertex {
    float x, y, z, rhw;
    uint32_t colour;
};
struct DxHudTexVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(DxHudVertex) == 20 && sizeof(DxHudTexVertex) == 28);

// The label textures of a graph, in the order they are drawn.
enum : unsigned { HUD_SCALE, HUD_TITLES, HUD_LEGEND, HUD_TOGGLES, HUD_LABELS };

struct DxPerfGraph {
    uint32_t cursor;        // the curve vertex the next sample overwrites
    uint32_t width, height; // back buffer of the last layout
    uint32_t dirty;
    float left, bottom, right, top;
    uint32_t graphId, seriesCount;
    TArray<uint32_t> colours;
    float min, max;
    uint32_t toggleCount, toggles;
    CPlatD3d9Texture* labels[HUD_LABELS];
    uint32_t labelHeight[HUD_LABELS]; // texels
    TArray<DxHudTexVertex> quads[HUD_LABELS];
    TArray<TArray<DxHudVertex>> curves; // one per series, made by the first layout
    TArray<DxHudVertex> lines;          // the frame, as a line list
};

struct DxPerfHud {
    uint32_t current;            // graph index; 0: none chosen
    TArray<DxPerfGraph*> graphs; // by graph id; entry 0 stays null
    uint32_t visible;
    PlatFont* font;
};

// DDI_CMD_SHOW_PERF_HUD: on makes the overlay or shows it; off hides it.
void IDxPerfHudShow(CContext* context, uint32_t on);
// DDI_CMD_UPDATE_PERF_GRAPH: one sample; dropped while there is no overlay.
void IDxPerfHudSample(CContext* context, const DdiCmdUpdatePerfGraph& cmd);
// DDI_CMD_RELEASE of a graph; ids beyond the table, or without an overlay, are ignored.
void IDxPerfHudRelease(CContext* context, uint32_t graphId);
// Draws the current graph over the back buffer (present and read-back, outside a scene).
void IDxPerfHudDraw(CContext* context);
// Tab (previous with shift) and the system characters that flip toggles.
void IDxPerfHudTab(CContext* context, bool shift);
void IDxPerfHudChar(CContext* context, uint32_t character);
// With the device.
void IDxPerfHudDestroy(CContext* context);

// The scale label of value index i (1..10) over the range.
void IDxPerfHudScaleText(float min, float max, unsigned i, char* text, unsigned bytes);

} // namespace IDx9
