// FrameHitTest.cpp: the drawn frames in drawing order with their order keys, and the three searches for the
// frame under a point that the mouse, touch and the gamepad cursor make over them, front to back.
#include "Engine/Frame/FrameLocal.h"

#include <algorithm>
#include <cfloat>

namespace {

// The walk that gives every drawn frame its order key: a frame's first child draws one key above it, later
// children share their predecessor's key (siblings do not overlap) until the depth layer changes, and then
// take the highest key reached so far plus one. Popups follow the root's tree, overlays come last.
struct OrderWalk {
    TArray<FrameDrawEntry>* list;
    bool hiding; // the interface is hidden: FRAME_STATE_INTERFACE frames are left out, not their children
    int32_t highest;

    void Walk(CFrame* frame, int32_t key) {
        if (frame->state & FRAME_STATE_INVISIBLE) return;
        if (!(hiding && (frame->state & FRAME_STATE_INTERFACE))) list->Add({frame->msg.m_frameId, key});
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

bool HasMask(uint32_t mask, uint32_t wanted) {
    return (mask & wanted) == wanted;
}

} // namespace

void FrameDrawOrder(TArray<FrameDrawEntry>* list) {
    if (!list) ASSERT_TEXT("list");
    list->Trim(0);
    OrderWalk walk = {list, s_interfaceHiding < 0, 0};
    walk.Walk(FrameRoot(), 0);
    TArray<CFrame*> popups;
    FrameCollectPopups(&popups);
    for (unsigned i = 0; i < popups.Count(); ++i)
        if (DrawnInTree(popups[i])) walk.Walk(popups[i], walk.highest + 1);
    TArray<CFrame*> overlays;
    FrameCollectOverlays(&overlays);
    std::stable_sort(overlays.Ptr(), overlays.Term(),
                     [](CFrame* a, CFrame* b) { return FrameGetDepthLayer(a) < FrameGetDepthLayer(b); });
    for (unsigned i = 0; i < overlays.Count(); ++i)
        if (DrawnInTree(overlays[i])) walk.Walk(overlays[i], walk.highest + 1);
    std::stable_sort(list->Ptr(), list->Term(),
                     [](const FrameDrawEntry& a, const FrameDrawEntry& b) { return a.key < b.key; });
}

int32_t FrameDrawOrderKey(CFrame* frame) {
    TArray<FrameDrawEntry> list;
    FrameDrawOrder(&list);
    for (unsigned i = 0; i < list.Count(); ++i)
        if (list[i].frameId == frame->msg.m_frameId) return list[i].key;
    return 0;
}

// Why: the frames' own hit-test handlers run inside these searches and may destroy frames, so the list
// holds ids and each is validated before it is used.
CFrame* FrameHitTestInputFrame(const MathVec2& point, uint32_t touchMask, uint32_t mouseMask,
                               uint32_t* element) {
    if (!element) ASSERT_TEXT("element");
    *element = 0;
    TArray<FrameDrawEntry> list;
    FrameDrawOrder(&list);
    for (unsigned i = list.Count(); i > 0; --i) {
        const uint32_t frameId = list[i - 1].frameId;
        if (!FrameValidate(frameId)) continue;
        CFrame* frame = FrameFromId(frameId);
        const bool modal = frame->style & FRAME_STYLE_MODAL;
        // The one-frame test answers the same for both masks, so a frame that both admit is tested once.
        const bool byMouse = mouseMask && HasMask(frame->mouse.m_mask, mouseMask);
        if (byMouse || HasMask(frame->touch.m_mask, touchMask)) {
            const uint32_t value = FrameRectHitTest(frame, point);
            if (value && FrameValidate(frameId)) {
                *element = value;
                return frame;
            }
        }
        if (modal) break;
    }
    return nullptr;
}

CFrame* FrameHitTestMouseFrame(const MathVec2& point, uint32_t mask, uint32_t* element) {
    if (!element) ASSERT_TEXT("element");
    *element = 0;
    TArray<FrameDrawEntry> list;
    FrameDrawOrder(&list);
    for (unsigned i = list.Count(); i > 0; --i) {
        const uint32_t frameId = list[i - 1].frameId;
        if (!FrameValidate(frameId)) continue;
        CFrame* frame = FrameFromId(frameId);
        const bool modal = frame->style & FRAME_STYLE_MODAL;
        if (HasMask(frame->mouse.m_mask, mask)) {
            const uint32_t value = FrameRectHitTest(frame, point);
            if (value && FrameValidate(frameId)) {
                *element = value;
                return frame;
            }
        }
        if (modal) break;
    }
    return nullptr;
}

CFrame* FrameHitTestNearestFrame(const MathVec2& point, float radius, uint32_t mask, uint32_t* element) {
    if (!element) ASSERT_TEXT("element");
    *element = 0;
    TArray<FrameDrawEntry> list;
    FrameDrawOrder(&list);
    // Squared distances start at this far: a frame within the radius always beats it.
    constexpr float START_DISTANCE = 100000.0f;
    const float radiusSq = radius * radius;
    uint32_t bestId = 0;
    int32_t bestKey = 0;
    float bestDistSq = FLT_MAX;
    for (unsigned i = list.Count(); i > 0; --i) {
        const uint32_t frameId = list[i - 1].frameId;
        if (!FrameValidate(frameId)) continue;
        CFrame* frame = FrameFromId(frameId);
        if (bestId && FrameValidate(bestId) && list[i - 1].key < bestKey) {
            // An enclosing frame does not take the point from a frame inside it.
            const MathRect& inner = FrameFromId(bestId)->rect.m_clientRect;
            const MathRect& outer = frame->rect.m_clientRect;
            if (outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && outer.x1 >= inner.x1 && outer.y1 >= inner.y1)
                continue;
        }
        if (HasMask(frame->mouse.m_mask, mask)) {
            float distSq = START_DISTANCE;
            const uint32_t value = FrameRectHitTestNear(frame, point, radiusSq, &distSq);
            if (value && FrameValidate(frameId) && distSq < bestDistSq) {
                bestId = frameId;
                bestKey = list[i - 1].key;
                bestDistSq = distSq;
                *element = value;
            }
        }
        if (FrameValidate(frameId) && (frame->style & FRAME_STYLE_MODAL)) break;
    }
    if (!bestId || !FrameValidate(bestId)) {
        *element = 0;
        return nullptr;
    }
    return FrameFromId(bestId);
}

uint32_t FrameHitTestMouse(const MathVec2& point, uint32_t mask, uint32_t* result) {
    CFrame* frame = FrameHitTestMouseFrame(point, mask, result);
    return frame ? frame->msg.m_frameId : 0;
}

uint32_t FrameHitTestInput(const MathVec2& point, uint32_t touchMask, uint32_t mouseMask, uint32_t* result) {
    CFrame* frame = FrameHitTestInputFrame(point, touchMask, mouseMask, result);
    return frame ? frame->msg.m_frameId : 0;
}

uint32_t FrameHitTestNearest(const MathVec2& point, float radius, uint32_t mask, uint32_t* result) {
    CFrame* frame = FrameHitTestNearestFrame(point, radius, mask, result);
    return frame ? frame->msg.m_frameId : 0;
}

MathVec2 FrameMapInputPoint(CFrame* frame, float x, float y) {
    const MathVec2 root = FrameRootSize();
    const MathVec2 local = {x * root.x - frame->rect.m_clientRect.x0,
                            y * root.y - frame->rect.m_clientRect.y0};
    if (!(frame->style & FRAME_STYLE_3D)) return local;
    MathVec2 normalized;
    FrameLocalToNormalized(&normalized, frame->msg.m_frameId, local);
    return normalized;
}
