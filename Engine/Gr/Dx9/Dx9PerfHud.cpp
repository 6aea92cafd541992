// Dx9PerfHud.cpp: the performance overlay: graphs kept from the core's samples, their labels rendered once
// into textures, the layout rebuilt only when the back buffer's size changes or a toggle flips.
#include "Engine/Gr/Dx9/Dx9PerfHud.h"
#include "Engine/Gr/Dx9/Dx9Shader.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Platform/Font/PlatFont.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace IDx9;

namespace {

// Keeps performance graphs and draws the current one over the finished frame in back buffer
// pixels. Samples are written straight into the curve vertices, so drawing needs no conversion. A
// graph is made by its first sample, but its curves exist only after Layout, which IDxPerfHudDraw
// runs for the current graph; samples that come earlier are dropped. Key input changes the current
// graph or its toggles, and a flipped toggle marks the layout dirty for the next draw.
constexpr uint32_t FVF_LINES = 0x4 | 0x40;          // XYZRHW | DIFFUSE
constexpr uint32_t FVF_LABELS = 0x4 | 0x40 | 0x100; // and TEX1
constexpr uint32_t PT_LINELIST = 2, PT_LINESTRIP = 3, PT_TRIANGLELIST = 4;
constexpr uint32_t WHITE = 0xFFFFFFFF, GREY = 0xFF7F7F7F, CLEAR_TOGGLE = 0xFFC0C0C0;
// PANEL is the strip at the right of the back buffer that the plot leaves to the scale, legend and
// toggles.
constexpr unsigned LABEL_WIDTH = 128, ROW = 16, PANEL = 192, LEGEND_WIDTH = 120;
constexpr unsigned GRAPH_CHUNK = 64, VERTEX_CHUNK = 12;

// ---- Label textures ---------------------------------------------------------------------------------------

unsigned PowerOfTwo(unsigned value) {
    unsigned power = 1;
    while (power < value) power <<= 1;
    return power;
}

// Rows of text, white on black, at (0, 16 i); each texel white with the drawn coverage as alpha. Null with
// an Error line when the device refuses the texture.
CPlatD3d9Texture* RenderLabels(CContext* context, PlatFont* font, const char* const* rows, unsigned count,
                               uint32_t* height) {
    *height = PowerOfTwo(count * ROW);
    CPlatD3d9Texture* texture = nullptr;
    // The managed pool lets the labels survive a device reset, so they need not be rendered again.
    if (PlatD3dFailed(context->device->CreateTexture(LABEL_WIDTH, *height, 1, 0, PLAT_D3DFMT_A8R8G8B8,
                                                     PLAT_D3DPOOL_MANAGED, &texture))) {
        LogMsg(LOG_ERROR, "IDxPerfHudRender: a %u x %u label texture was refused; drawn without labels",
               LABEL_WIDTH, *height);
        return nullptr;
    }
    TArray<uint8_t> pixels;
    pixels.SetCount(LABEL_WIDTH * 3 * *height);
    memset(pixels.Ptr(), 0, pixels.Bytes());
    const PlatImage image = {pixels.Ptr(), LABEL_WIDTH * 3, LABEL_WIDTH, *height};
    const PlatClip clip = {0, 0, (int)LABEL_WIDTH, (int)*height};
    const uint8_t white[3] = {255, 255, 255};
    // Without a font the pixels stay black, which gives fully transparent labels.
    for (unsigned i = 0; i < count && font; ++i)
        PlatFontDraw(font, image, clip, 0, (int)(ROW * i), rows[i], (unsigned)strlen(rows[i]), white);
    PlatD3dLockedRect locked = {};
    if (PlatD3dFailed(texture->LockRect(0, 0, &locked, 0))) {
        LogMsg(LOG_ERROR, "IDxPerfHudRender: the label texture could not be locked; drawn without labels");
        texture->Release();
        return nullptr;
    }
    for (unsigned y = 0; y < *height; ++y) {
        // Rows are stepped by the device's pitch, which can be larger than the texture width in
        // bytes.
        uint32_t* row = (uint32_t*)((uint8_t*)locked.bits + (size_t)y * (size_t)locked.pitch);
        for (unsigned x = 0; x < LABEL_WIDTH; ++x)
            row[x] = 0x00FFFFFF | (uint32_t)pixels[(y * LABEL_WIDTH + x) * 3] << 24;
    }
    IDX_CHECK(texture->UnlockRect(0, 0));
    return texture;
}

// Labels from the core's wide texts.
CPlatD3d9Texture* RenderWide(CContext* context, PlatFont* font, const wchar* const* texts, unsigned count,
                             uint32_t* height) {
    TArray<char> utf8;
    TArray<const char*> rows;
    TArray<unsigned> starts;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned bytes = StrUtf8Bytes(texts[i]);
        // Offsets are kept instead of pointers because growing the buffer can move it; the
        // pointers are taken once its size is final.
        starts.Add(utf8.Count());
        utf8.SetCount(utf8.Count() + bytes);
        StrToUtf8(utf8.Ptr() + starts[i], texts[i], bytes);
    }
    for (unsigned i = 0; i < count; ++i) rows.Add(utf8.Ptr() + starts[i]);
    return RenderLabels(context, font, rows.Ptr(), count, height);
}

// ---- Graphs -----------------------------------------------------------------------------------------------

void DeleteGraph(DxPerfGraph* graph) {
    for (CPlatD3d9Texture* texture : graph->labels)
        if (texture) texture->Release();
    delete graph;
}

// Asks the core for the graph's description and renders all labels but the scale, which Layout
// makes. The curves stay empty here because their length depends on the back buffer's width.
DxPerfGraph* MakeGraph(CContext* context, DxPerfHud* hud, uint32_t graphId) {
    const wchar* title = nullptr;
    uint32_t seriesCount = 0, toggleCount = 0, toggles = 0;
    const wchar* const* seriesNames = nullptr;
    const wchar* const* toggleNames = nullptr;
    const uint32_t* colours = nullptr;
    const GrPerfRange* range = nullptr;
    g_services.perfGraphGetData(graphId, &title, &seriesCount, &seriesNames, &colours, &range, &toggleCount,
                                &toggleNames, &toggles);
    // No series means there is nothing to plot. The slot stays null, so the next sample asks the
    // core again.
    if (!seriesCount) return nullptr;
    DxPerfGraph* graph = new DxPerfGraph();
    graph->graphId = graphId;
    graph->seriesCount = seriesCount;
    graph->colours.Assign(colours, seriesCount);
    graph->min = range->min;
    graph->max = range->max;
    graph->toggleCount = toggleCount;
    graph->toggles = toggles;
    graph->dirty = 1;
    graph->lines.SetChunk(VERTEX_CHUNK);
    static const wchar LEGEND[] = u"Legend", TOGGLES[] = u"Toggles";
    // Layout picks these by row number: 0 the graph's title, 1 the legend heading, 2 the toggles
    // heading.
    const wchar* const titles[] = {title ? title : u"", LEGEND, TOGGLES};
    graph->labels[HUD_TITLES] = RenderWide(context, hud->font, titles, 3, &graph->labelHeight[HUD_TITLES]);
    graph->labels[HUD_LEGEND] =
        RenderWide(context, hud->font, seriesNames, seriesCount, &graph->labelHeight[HUD_LEGEND]);
    if (toggleCount)
        graph->labels[HUD_TOGGLES] =
            RenderWide(context, hud->font, toggleNames, toggleCount, &graph->labelHeight[HUD_TOGGLES]);
    g_services.idMarkCreated(context->contextIndex, DDI_PERF_GRAPH, graphId);
    return graph;
}

// Null when the chosen slot is empty or beyond the list; callers must check.
DxPerfGraph* Current(const DxPerfHud* hud) {
    return hud->current < hud->graphs.Count() ? hud->graphs[hud->current] : nullptr;
}

// Searches forward with wrap-around and ends at the current slot itself, so a lone graph stays
// chosen. With four slots and current 3 it tries 0, 1, 2, 3. When every slot is empty, current is
// left as it is.
void ChooseNext(DxPerfHud* hud) {
    const unsigned count = hud->graphs.Count();
    for (unsigned step = 1; step <= count; ++step) {
        const unsigned index = (hud->current + step) % count;
        if (hud->graphs[index]) {
            hud->current = index;
            return;
        }
    }
}

void ChoosePrevious(DxPerfHud* hud) {
    const unsigned count = hud->graphs.Count();
    for (unsigned step = 1; step <= count; ++step) {
        // Adding count first keeps the unsigned subtraction from wrapping. With four slots and
        // current 1 the order is 0, 3, 2, 1; the last step has step % count = 0 and lands on the
        // current slot.
        const unsigned index = (hud->current + count - step % count) % count;
        if (hud->graphs[index]) {
            hud->current = index;
            return;
        }
    }
}

// ---- Layout -----------------------------------------------------------------------------------------------

void Line(TArray<DxHudVertex>* lines, float x0, float y0, float x1, float y1, uint32_t colour) {
    lines->Add({x0, y0, 0, 1, colour});
    lines->Add({x1, y1, 0, 1, colour});
}
void Outline(TArray<DxHudVertex>* lines, float left, float top, float right, float bottom, uint32_t colour) {
    Line(lines, left, top, right, top, colour);
    Line(lines, right, top, right, bottom, colour);
    Line(lines, right, bottom, left, bottom, colour);
    Line(lines, left, bottom, left, top, colour);
}
// Two triangles covering one 128 x 16 row of a label texture at (x, y).
void Quad(TArray<DxHudTexVertex>* quads, float x, float y, unsigned row, uint32_t textureHeight,
          uint32_t colour) {
    const float v0 = (float)(row * ROW) / (float)textureHeight,
                v1 = (float)((row + 1) * ROW) / (float)textureHeight;
    const float x1 = x + LABEL_WIDTH, y1 = y + ROW;
    const DxHudTexVertex a = {x, y, 0, 1, colour, 0, v0}, b = {x1, y, 0, 1, colour, 1, v0};
    const DxHudTexVertex c = {x, y1, 0, 1, colour, 0, v1}, d = {x1, y1, 0, 1, colour, 1, v1};
    for (const DxHudTexVertex& vertex : {a, b, c, b, d, c}) quads->Add(vertex);
}

// Row i - 1 holds the value at i tenths of the range, so row 9 is the maximum; the minimum gets no
// label.
void MakeScale(CContext* context, PlatFont* font, DxPerfGraph* graph) {
    char texts[10][32];
    const char* rows[10];
    for (unsigned i = 1; i <= 10; ++i) {
        IDxPerfHudScaleText(graph->min, graph->max, i, texts[i - 1], sizeof(texts[0]));
        rows[i - 1] = texts[i - 1];
    }
    graph->labels[HUD_SCALE] = RenderLabels(context, font, rows, 10, &graph->labelHeight[HUD_SCALE]);
}

// Gives every series one point per two pixels, all on the bottom line, which discards the plotted
// history. At width 1024 that is (1024 - 192) / 2 = 416 points, from x = 4 to 834, just inside the
// right edge at 836.
void RebuildCurves(DxPerfGraph* graph, uint32_t width) {
    // Why: a back buffer narrower than the side panel leaves no room for a curve; the count must not wrap.
    const uint32_t count = width >= PANEL + 2 ? (width - PANEL) / 2 : 0;
    graph->curves.SetCount(graph->seriesCount);
    for (uint32_t s = 0; s < graph->seriesCount; ++s) {
        TArray<DxHudVertex>& curve = graph->curves[s];
        curve.SetChunk(VERTEX_CHUNK);
        curve.Clear();
        for (uint32_t k = 0; k < count; ++k)
            curve.Add({4.0f + 2.0f * (float)k, graph->bottom, 0, 1, graph->colours[s]});
    }
    // A narrower back buffer has fewer points, and the write position must stay inside the curves.
    if (graph->cursor >= count) graph->cursor = 0;
}

void Layout(CContext* context, PlatFont* font, DxPerfGraph* graph, uint32_t width, uint32_t height) {
    // Must be worked out before the new size is stored below. A toggle flip alone leaves it false,
    // so the curves keep their samples.
    const bool resized = width != graph->width || height != graph->height || !graph->curves.Count();
    // The plot takes 60 percent of the height and is centred: at 768 it is 460 high, from y = 154
    // to 614.
    const int32_t h = 60 * (int32_t)height / 100;
    graph->left = 4;
    graph->right = (float)((int32_t)width - (int32_t)PANEL + 4);
    graph->top = (float)(((int32_t)height - h) / 2);
    graph->bottom = graph->top + (float)h;
    graph->width = width;
    graph->height = height;
    graph->dirty = 0;
    if (resized) RebuildCurves(graph, width);
    // The height test stops a refused scale texture from being tried again at every layout.
    if (!graph->labels[HUD_SCALE] && !graph->labelHeight[HUD_SCALE]) MakeScale(context, font, graph);
    for (TArray<DxHudTexVertex>& quads : graph->quads) quads.Clear();
    TArray<DxHudVertex>& lines = graph->lines;
    lines.Clear();
    const float span = graph->bottom - graph->top;
    Outline(&lines, graph->left, graph->top, graph->right, graph->bottom, WHITE);
    for (unsigned i = 1; i <= 9; ++i) {
        const float y = graph->top + span * (float)i / 10;
        Line(&lines, 5, y, graph->right, y, GREY);
    }
    // Goes from the top down while the rows go from the bottom up: i = 0 puts row 9, the maximum,
    // at the top edge. Subtracting 8, half a row, centres the text on its grid line.
    for (unsigned i = 0; i <= 9; ++i)
        Quad(&graph->quads[HUD_SCALE], graph->right + 1, floorf(graph->top + span * (float)i / 10) - 8, 9 - i,
             graph->labelHeight[HUD_SCALE], WHITE);
    // A 120-pixel box starting 124 pixels from the right edge leaves a 4-pixel margin.
    const float legendLeft = (float)width - 124,
                legendBottom = graph->top + (float)(ROW * graph->seriesCount);
    Outline(&lines, legendLeft, graph->top, legendLeft + LEGEND_WIDTH, legendBottom, WHITE);
    for (unsigned i = 0; i < graph->seriesCount; ++i)
        Quad(&graph->quads[HUD_LEGEND], floorf(legendLeft) + 2, floorf(graph->top) + (float)(ROW * i), i,
             graph->labelHeight[HUD_LEGEND], graph->colours[i]);
    const float titleY = floorf(graph->top) - ROW;
    Quad(&graph->quads[HUD_TITLES], floorf(graph->left) + 1, titleY, 0, graph->labelHeight[HUD_TITLES],
         WHITE);
    Quad(&graph->quads[HUD_TITLES], floorf(legendLeft) + 1, titleY, 1, graph->labelHeight[HUD_TITLES], WHITE);
    // The toggle quads were cleared above, so DrawGraph has none to draw for a graph without
    // toggles.
    if (!graph->toggleCount) return;
    const float togglesTop = legendBottom + 20, togglesBottom = togglesTop + (float)(20 * graph->toggleCount);
    Outline(&lines, legendLeft, togglesTop, legendLeft + LEGEND_WIDTH, togglesBottom, WHITE);
    for (unsigned j = 0; j < graph->toggleCount; ++j) {
        const float y = floorf(togglesTop) + 2 + (float)(20 * j), x = legendLeft + 2;
        // Toggle j is bit j of the word, the same numbering IDxPerfHudChar uses for its keys.
        const bool set = (graph->toggles >> j & 1) != 0;
        Outline(&lines, x, y, x + ROW, y + ROW, WHITE);
        // Two strokes form the check mark inside the 16-pixel box.
        if (set) {
            Line(&lines, x + 3, y + 8, x + 7, y + 13, WHITE);
            Line(&lines, x + 7, y + 13, x + 13, y + 3, WHITE);
        }
        Quad(&graph->quads[HUD_TOGGLES], floorf(legendLeft) + 20, y, j, graph->labelHeight[HUD_TOGGLES],
             set ? WHITE : CLEAR_TOGGLE);
    }
    Quad(&graph->quads[HUD_TITLES], floorf(legendLeft) + 1, floorf(togglesTop) - ROW, 2,
         graph->labelHeight[HUD_TITLES], WHITE);
}

// Draws the lines and curves first, then the labels over them. Needs an open scene and the plain
// state that IDxPerfHudDraw sets beforehand.
void DrawGraph(CContext* context, DxPerfGraph* graph) {
    CPlatD3d9Device* device = context->device;
    IDX_CHECK(device->SetFVF(FVF_LINES));
    // A line list uses two vertices per primitive, while the strip below uses one more vertex than
    // it has segments.
    IDX_CHECK(device->DrawPrimitiveUP(PT_LINELIST, graph->lines.Count() / 2, graph->lines.Ptr(),
                                      sizeof(DxHudVertex)));
    for (unsigned s = 0; s < graph->curves.Count(); ++s) {
        const TArray<DxHudVertex>& curve = graph->curves[s];
        // A strip needs two points for one segment; a back buffer too narrow for a curve leaves
        // none.
        if (curve.Count() >= 2)
            IDX_CHECK(
                device->DrawPrimitiveUP(PT_LINESTRIP, curve.Count() - 1, curve.Ptr(), sizeof(DxHudVertex)));
    }
    // Why: the texture code filters stage bindings against what it set; the overlay's textures would
    // otherwise stay behind its back.
    IDxTextureUnbindStages(context);
    IDX_CHECK(device->SetFVF(FVF_LABELS));
    for (unsigned label = 0; label < HUD_LABELS; ++label) {
        // Skips a label whose texture was refused; the rest of the graph is still drawn.
        if (!graph->labels[label] || !graph->quads[label].Count()) continue;
        IDX_CHECK(device->SetTexture(0, graph->labels[label]));
        IDX_CHECK(device->DrawPrimitiveUP(PT_TRIANGLELIST, graph->quads[label].Count() / 3,
                                          graph->quads[label].Ptr(), sizeof(DxHudTexVertex)));
    }
    // Keeps the last label texture from staying bound on the device after the overlay.
    IDX_CHECK(device->SetTexture(0, nullptr));
}

} // namespace

// Text for the value at i tenths of the range. Whole numbers are printed when the range is a
// multiple of 10, since a tenth of it is then whole: for 0 to 50, i = 1 gives "5", while 0 to 25
// gives "2.50".
void IDx9::IDxPerfHudScaleText(float min, float max, unsigned i, char* text, unsigned bytes) {
    const float value = min + (max - min) * (float)i / 10;
    snprintf(text, bytes, fmodf(max - min, 10) < 0.01f ? "%0.0f" : "%0.2f", (double)value);
}

// Hiding only clears the flag: the graphs stay and go on taking samples. Everything is created by
// the first call that turns the overlay on, and samples before that are ignored.
void IDx9::IDxPerfHudShow(CContext* context, uint32_t on) {
    if (!on) {
        if (context->perfHud) context->perfHud->visible = 0;
        return;
    }
    if (!context->perfHud) {
        context->perfHud = new DxPerfHud();
        context->perfHud->graphs.SetChunk(GRAPH_CHUNK);
        // Slot 0 stays empty because graphs are indexed by id and IDxPerfHudSample ignores id 0.
        context->perfHud->graphs.Add(nullptr);
        context->perfHud->font = PlatFontCreate(ROW, false, false);
    }
    context->perfHud->visible = 1;
}

// Writes one value per series at the shared cursor, so cmd.values must hold seriesCount floats.
void IDx9::IDxPerfHudSample(CContext* context, const DdiCmdUpdatePerfGraph& cmd) {
    DxPerfHud* hud = context->perfHud;
    if (!hud || !cmd.graphId) return;
    while (hud->graphs.Count() <= cmd.graphId) hud->graphs.Add(nullptr);
    // The reference is taken only after the list has grown, since growth can move the slots.
    // Assigning through it stores a newly made graph.
    DxPerfGraph*& graph = hud->graphs[cmd.graphId];
    if (!graph && !(graph = MakeGraph(context, hud, cmd.graphId))) return;
    // There are no points until the graph has been laid out, and none on a back buffer too narrow
    // for a curve.
    if (!graph->curves.Count() || !graph->curves[0].Count()) return;
    const float* values = DdiAddrTo<const float>(cmd.values);
    for (uint32_t s = 0; s < graph->seriesCount; ++s) {
        // Why: an empty or reversed range has no scale; its samples lie on the bottom line, never NaN.
        float d = graph->max > graph->min ? (values[s] - graph->min) / (graph->max - graph->min) : 0;
        // Clamps to 0 to 1; a NaN sample fails both comparisons and becomes 0.
        d = d > 1 ? 1 : d > 0 ? d : 0;
        // Screen y grows downwards, hence 1 - d. With range 0 to 50 and a plot from 154 to 614, a
        // value of 20 gives d = 0.4 and y = 154 + 460 * 0.6 = 430.
        graph->curves[s][graph->cursor].y = graph->top + (graph->bottom - graph->top) * (1 - d);
    }
    // The curve does not scroll: at its end the cursor wraps and new samples overwrite the oldest
    // ones from the left.
    if (++graph->cursor >= graph->curves[0].Count()) graph->cursor = 0;
}

// Accepts a null context and an id that has no graph. The slot is emptied before ChooseNext runs,
// so the search cannot pick the deleted graph.
void IDx9::IDxPerfHudRelease(CContext* context, uint32_t graphId) {
    DxPerfHud* hud = context ? context->perfHud : nullptr;
    if (!hud || graphId >= hud->graphs.Count() || !hud->graphs[graphId]) return;
    DeleteGraph(hud->graphs[graphId]);
    hud->graphs[graphId] = nullptr;
    if (hud->current == graphId) ChooseNext(hud);
}

void IDx9::IDxPerfHudDraw(CContext* context) {
    DxPerfHud* hud = context->perfHud;
    if (!hud || !hud->visible || context->devLost) return;
    // The current slot may be empty, as slot 0 is at first; then the next graph that exists is
    // taken.
    if (!Current(hud)) ChooseNext(hud);
    DxPerfGraph* graph = Current(hud);
    if (!graph) return;
    CPlatD3d9Surface* backBuffer = nullptr;
    PlatD3dSurfaceDesc desc = {};
    if (PlatD3dFailed(context->device->GetBackBuffer(&backBuffer))) return;
    const bool described = !PlatD3dFailed(backBuffer->GetDesc(&desc));
    // GetBackBuffer added a reference, which must go on every path, because an outstanding one
    // would make a later device reset fail. The description is a copy and stays usable.
    backBuffer->Release();
    if (!described) return;
    if (graph->dirty || desc.width != graph->width || desc.height != graph->height)
        Layout(context, hud->font, graph, desc.width, desc.height);
    // When the scene cannot begin, nothing is drawn and IDxDeviceEndScene must not be called.
    if (IDxDeviceBeginScene(context) != DDI_STATUS_OK) return;
    // The frame's last draw left its own blending, stages and pixel program behind.
    IDxShaderPlainState(context);
    DrawGraph(context, graph);
    IDxDeviceEndScene(context);
}

void IDx9::IDxPerfHudTab(CContext* context, bool shift) {
    if (!context->perfHud) return;
    if (shift)
        ChoosePrevious(context->perfHud);
    else
        ChooseNext(context->perfHud);
}

// Flips a toggle of the current graph and passes the whole toggle word to the core. Digits choose
// bits 0 to 9 and lower-case letters go on from 10; other characters are ignored.
void IDx9::IDxPerfHudChar(CContext* context, uint32_t character) {
    DxPerfGraph* graph = context->perfHud ? Current(context->perfHud) : nullptr;
    if (!graph) return;
    uint32_t bit;
    if (character >= '0' && character <= '9')
        bit = character - '0';
    else if (character >= 'a' && character <= 'z')
        bit = (character - 'a' + 10) % 32;
    else
        return;
    graph->toggles ^= 1u << bit;
    graph->dirty = 1;
    g_services.perfGraphSetToggles(graph->graphId, graph->toggles);
}

// Clearing the pointer makes later samples, draws and keys do nothing until IDxPerfHudShow creates
// the overlay afresh.
void IDx9::IDxPerfHudDestroy(CContext* context) {
    DxPerfHud* hud = context->perfHud;
    if (!hud) return;
    for (unsigned i = 0; i < hud->graphs.Count(); ++i)
        if (hud->graphs[i]) DeleteGraph(hud->graphs[i]);
    PlatFontDestroy(hud->font);
    delete hud;
    context->perfHud = nullptr;
}
