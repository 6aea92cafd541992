// FrameCache.cpp: the render cache: the draw list of every drawn frame in back-to-front order with its
// order keys, the batches of viewport, draw and 3D commands built from it and the content layers, and the
// drawing of those batches once per rendered frame.
#include "Engine/Frame/FrameLocal.h"

#include "Base/Rtl/Log.h"

#include <algorithm>
#include <climits>
#include <cmath>

int32_t s_interfaceHiding = 0;

namespace {

enum ECacheCommand : uint32_t {
    CMD_DRAW = 0,        // value: first batched model; extra: count
    CMD_RENDER_3D = 1,   // value: command frame
    CMD_CLIENT_VIEW = 2, // value: command frame; its own clip rectangle
    CMD_FRAME_VIEW = 3,  // value: command frame; its parent's clip rectangle
};

struct CacheCommand {
    uint32_t type;
    uint32_t value;
    uint32_t extra;
};

// The layer passes: which layers each draws, and with which viewport.
struct LayerPass {
    unsigned first;
    unsigned last;
    uint32_t viewCommand;
};
constexpr LayerPass PASSES[] = {
    {0, 3, CMD_FRAME_VIEW},
    {4, 8, CMD_CLIENT_VIEW},
    {9, 9, CMD_FRAME_VIEW},
};
static_assert(arrsize(PASSES) == 3, "three layer passes");
constexpr unsigned PASS_CLIENT = 1;

// A drawn frame while the draw list is sorted: equal keys keep their walk order.
struct OrderEntry {
    int32_t key;
    uint32_t seq;
    CFrame* frame;
};

unsigned s_cacheCount = 0;
uint32_t s_drawListSerial = 0;
bool s_drawListValid = false;
TArray<CFrame*> s_drawList;
TArray<OrderEntry> s_order; // reused between rebuilds
TArray<CFrame*> s_popups;
TArray<CFrame*> s_overlays;
TArray<CacheCommand> s_commands;
TArray<HGrModel> s_models; // one cache reference each
TArray<CFrame*> s_commandFrames;
TArray<TArray<HGrModel>> s_accumulators;

MathRect ScreenRect() {
    const MathVec2 root = FrameRootSize();
    return {0, 0, root.x, root.y};
}

// The rectangle the parent clips the frame with: the screen for the root, a popup and an overlay.
MathRect ParentClipRect(const CFrame* frame) {
    const CFrame* parent = FrameParent(frame);
    if (!parent || (frame->style & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY))) return ScreenRect();
    return parent->rect.m_clipRect;
}

MathRect PassRect(const CFrame* frame, unsigned pass) {
    return pass == PASS_CLIENT ? FrameRectSnapOutward(frame->rect.m_clipRect) : ParentClipRect(frame);
}

bool IdenticalRect(const MathRect& a, const MathRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

bool EmptyOnScreen(const MathRect& rect) {
    const MathRect screen = ScreenRect();
    const float x0 = std::max(rect.x0, screen.x0), x1 = std::min(rect.x1, screen.x1);
    const float y0 = std::max(rect.y0, screen.y0), y1 = std::min(rect.y1, screen.y1);
    return !(x0 < x1 && y0 < y1);
}

// ---- The draw list ----

struct OrderWalk {
    bool hiding; // the interface is hidden: FRAME_STATE_INTERFACE frames are left out, not their children
    int32_t highest;

    void Walk(CFrame* frame, int32_t key) {
        if (frame->state & FRAME_STATE_INVISIBLE) return;
        frame->cacheEntry.m_orderKey = key;
        if (!(hiding && (frame->state & FRAME_STATE_INTERFACE))) s_order.Add({key, s_order.Count(), frame});
        if (key > highest) highest = key;
        const TList<CRelation>& children = frame->relation.m_depthList;
        bool first = true;
        int32_t childKey = key + 1;
        int32_t layer = 0;
        for (CRelation* child = children.Head(); child; child = children.Next(child)) {
            if (child->IsMarker()) continue;
            CFrame* childFrame = FrameOf(child);
            if (childFrame->style & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)) continue;
            if (!first && child->m_depthLayer != layer) childKey = highest + 1;
            first = false;
            layer = child->m_depthLayer;
            Walk(childFrame, childKey);
        }
    }
};

bool DrawnInTree(CFrame* frame) {
    for (; frame; frame = FrameParent(frame))
        if (frame->state & FRAME_STATE_INVISIBLE) return false;
    return true;
}

void RebuildDrawList() {
    s_order.Trim(0);
    OrderWalk walk = {s_interfaceHiding < 0, 0};
    walk.Walk(FrameRoot(), 0);
    s_popups.Trim(0);
    FrameCollectPopups(&s_popups);
    for (unsigned i = 0; i < s_popups.Count(); ++i)
        if (DrawnInTree(s_popups[i])) walk.Walk(s_popups[i], walk.highest + 1);
    s_overlays.Trim(0);
    FrameCollectOverlays(&s_overlays);
    std::stable_sort(s_overlays.Ptr(), s_overlays.Term(),
                     [](CFrame* a, CFrame* b) { return FrameGetDepthLayer(a) < FrameGetDepthLayer(b); });
    for (unsigned i = 0; i < s_overlays.Count(); ++i)
        if (DrawnInTree(s_overlays[i])) walk.Walk(s_overlays[i], walk.highest + 1);
    // Why: frames of equal keys keep the order the walk met them in, so that the same tree always draws (and
    // replays) the same way.
    std::sort(s_order.Ptr(), s_order.Term(), [](const OrderEntry& a, const OrderEntry& b) {
        return a.key != b.key ? a.key < b.key : a.seq < b.seq;
    });
    ++s_drawListSerial;
    s_drawList.Trim(0);
    for (unsigned i = 0; i < s_order.Count(); ++i) {
        CFrame* frame = s_order[i].frame;
        frame->cacheEntry.m_drawnSerial = s_drawListSerial;
        s_drawList.Add(frame);
    }
    s_drawListValid = true;
}

// ---- The batches ----

void DropBatches() {
    if (s_models.Count()) GrModelsUncache(s_models.Count(), s_models.Ptr());
    s_models.Trim(0);
    s_commands.Trim(0);
    s_commandFrames.Trim(0);
}

void AddCommand(uint32_t type, CFrame* frame) {
    if (!frame) ASSERT_TEXT("frame");
    s_commands.Add({type, s_commandFrames.Count(), 0});
    s_commandFrames.Add(frame);
}

void Flush() {
    for (unsigned i = 0; i < s_accumulators.Count(); ++i) {
        TArray<HGrModel>& run = s_accumulators[i];
        if (!run.Count()) continue;
        const unsigned start = s_models.Add(run.Ptr(), run.Count());
        GrModelsCache(run.Count(), run.Ptr());
        s_commands.Add({CMD_DRAW, start, run.Count()});
        run.Trim(0);
    }
}

TArray<HGrModel>& Accumulator(unsigned n) {
    while (s_accumulators.Count() <= n) s_accumulators.New();
    return s_accumulators[n];
}

// Within one order key, frames that share viewports are drawn layer by layer: every frame's first
// non-empty layer in frame order, then every second one, and so on, each run one draw call.
void RebuildBatches() {
    for (unsigned i = 0; i < s_accumulators.Count(); ++i) s_accumulators[i].Trim(0);
    bool havePrevious = false;
    bool previousShown = false;
    MathRect previous = {};
    int32_t previousKey = 0;
    for (unsigned f = 0; f < s_drawList.Count(); ++f) {
        CFrame* frame = s_drawList[f];
        const int32_t key = frame->cacheEntry.m_orderKey;
        if (f && key != previousKey) Flush();
        previousKey = key;
        const TArray<TArray<HGrModel>>& layers = frame->content.m_layers;
        const HGrModel dimming = FrameContentDimmingModel(frame);
        const unsigned layerCount = std::max(layers.Count(), dimming ? 1u : 0u);
        bool pending3D = (frame->style & FRAME_STYLE_3D) != 0;
        unsigned n = 0;
        for (unsigned pass = 0; pass < arrsize(PASSES); ++pass) {
            const MathRect rect = PassRect(frame, pass);
            if (!havePrevious || !IdenticalRect(rect, previous)) {
                havePrevious = true;
                previous = rect;
                previousShown = !EmptyOnScreen(rect);
                if (!previousShown) continue;
                Flush();
                AddCommand(PASSES[pass].viewCommand, frame);
            } else if (!previousShown) {
                continue;
            }
            if (pass == PASS_CLIENT && pending3D) {
                AddCommand(CMD_RENDER_3D, frame);
                pending3D = false;
            }
            for (unsigned layer = PASSES[pass].first; layer <= PASSES[pass].last && layer < layerCount;
                 ++layer) {
                unsigned added = 0;
                if (layer == 0 && dimming) {
                    Accumulator(n).Add(dimming);
                    ++added;
                }
                if (layer < layers.Count() && layers[layer].Count()) {
                    Accumulator(n).Add(layers[layer].Ptr(), layers[layer].Count());
                    ++added;
                }
                if (added) ++n;
            }
            if (layerCount <= PASSES[pass].last && !pending3D) break;
        }
    }
    if (previousShown) Flush();
}

// ---- Drawing ----

// A clip rectangle in device units (0..1 of the root, y up), its edges limited to the screen.
MathRect DeviceRect(const MathRect& rect) {
    const MathVec2 root = FrameRootSize();
    return {std::max(rect.x0 / root.x, 0.0f), std::max(rect.y0 / root.y, 0.0f),
            std::min(rect.x1 / root.x, 1.0f), std::min(rect.y1 / root.y, 1.0f)};
}

CFrame* CommandFrame(uint32_t index) {
    CFrame* frame = index < s_commandFrames.Count() ? s_commandFrames[index] : nullptr;
    if (!frame) ASSERT_TEXT("frame");
    return frame;
}

void DrawBatches(float renderSeconds) {
    HGrDevice device = FrameDevice();
    MathRect viewport = {0, 0, 1, 1};
    // Why: a 3D view's handler may change the tree or its content, which drops the batches; the walk then
    // ends where they end.
    for (unsigned i = 0; i < s_commands.Count(); ++i) {
        const CacheCommand command = s_commands[i];
        switch (command.type) {
        case CMD_DRAW:
            GrDeviceDrawModels(device, command.extra, s_models.Ptr() + command.value, 1);
            break;
        case CMD_RENDER_3D: {
            CFrame* frame = CommandFrame(command.value);
            if (frame->state & FRAME_STATE_NO_RENDER_3D) break;
            FrameMsgRender3D record = {renderSeconds, viewport};
            FrameMsgSend(frame, FRAME_MSG_RENDER_3D, (uintptr_t)&record, nullptr);
            break;
        }
        case CMD_CLIENT_VIEW:
        case CMD_FRAME_VIEW: {
            CFrame* frame = CommandFrame(command.value);
            const bool client = command.type == CMD_CLIENT_VIEW;
            viewport =
                DeviceRect(client ? FrameRectSnapOutward(frame->rect.m_clipRect) : ParentClipRect(frame));
            if (viewport.x1 >= viewport.x0 && viewport.y0 <= viewport.y1)
                GrDeviceSetViewport(device, &viewport);
            else
                LogMsg(LOG_PERF, "FrCache: ignored invalid %s viewport rect (%0.6f,%0.6f,%0.6f,%0.6f)",
                       client ? "client" : "frame", viewport.x0, viewport.y0, viewport.x1, viewport.y1);
            break;
        }
        default:
            ASSERT_NO_CASE(command.type);
        }
    }
    const MathRect whole = {0, 0, 1, 1};
    GrDeviceSetViewport(device, &whole);
}

// Frees what the cache holds once no frame is left.
void ReleaseAll() {
    DropBatches();
    s_drawList.Clear();
    s_order.Clear();
    s_popups.Clear();
    s_overlays.Clear();
    s_commands.Clear();
    s_models.Clear();
    s_commandFrames.Clear();
    s_accumulators.Clear();
    s_drawListValid = false;
}

} // namespace

CFrameCacheEntry::CFrameCacheEntry() {
    ++s_cacheCount;
    FrameCacheInvalidateList();
}

void FrameCacheRemove(CFrame*) {
    if (!s_cacheCount) ASSERT_TEXT("s_cacheCount");
    --s_cacheCount;
    FrameCacheInvalidateList();
    // Why: the commands name frames by pointer; this one is going, so they go before it does.
    DropBatches();
    if (!s_cacheCount) ReleaseAll();
}

void FrameCacheInvalidateList() {
    s_drawListValid = false;
    FrameMouseRetest();
}

void FrameCacheInvalidateBatches() {
    DropBatches();
}

void FrameCacheDraw(float renderSeconds) {
    if (!s_drawListValid) {
        RebuildDrawList();
        DropBatches();
        RebuildBatches();
    } else if (!s_commands.Count()) {
        RebuildBatches();
    }
    DrawBatches(renderSeconds);
}

CFrame* const* FrameCacheGetDrawList(unsigned* count) {
    if (!count) ASSERT_TEXT("count");
    if (!s_drawListValid) {
        RebuildDrawList();
        DropBatches();
    }
    *count = s_drawList.Count();
    return s_drawList.Ptr();
}

uint32_t FrameCacheDrawListSerial() {
    return s_drawListSerial;
}

int32_t FrameCacheGetOrderKey(CFrame* frame) {
    unsigned count;
    FrameCacheGetDrawList(&count);
    return frame->cacheEntry.m_drawnSerial == s_drawListSerial ? frame->cacheEntry.m_orderKey : 0;
}
