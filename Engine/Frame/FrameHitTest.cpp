// FrameHitTest.cpp: the three searches for the frame under a point that the mouse, touch and the gamepad
// cursor make over the render cache's draw list, front to back, stopping behind the first modal frame.
#include "Engine/Frame/FrameLocal.h"

#include <cfloat>

namespace {

// Squared distances of the nearest search start at this far: a frame within the radius always beats it.
constexpr float NEAR_START_DISTANCE = 100000.0f;

// The draw list as ids and order keys. Why: the frames' own hit-test handlers run inside the searches and
// may destroy frames or change the tree, which frees or rebuilds the cache's array of frame pointers; ids
// stay meaningful (a dead id is not reused before the next time step), so each is validated before use.
// Taken again only when the cache rebuilt its list, so a search costs no copy.
// One drawn frame as the snapshot keeps it; frame is only read while nothing ran since the snapshot was
// taken, or after its id was validated.
struct SnapshotEntry {
    CFrame* frame;
    uint32_t frameId;
    int32_t key;
};
struct DrawSnapshot {
    TArray<SnapshotEntry> entries;
    uint32_t serial = 0;
    bool taken = false;
};
DrawSnapshot s_snapshot;
unsigned s_searchDepth = 0; // searches running; a nested one takes a snapshot of its own

void TakeSnapshot(DrawSnapshot* snapshot) {
    unsigned count;
    CFrame* const* frames = FrameCacheGetDrawList(&count);
    const uint32_t serial = FrameCacheDrawListSerial();
    if (snapshot->taken && snapshot->serial == serial && snapshot->entries.Count() == count) return;
    snapshot->entries.SetCount(count);
    for (unsigned i = 0; i < count; ++i)
        snapshot->entries[i] = {frames[i], frames[i]->msg.m_frameId, FrameCacheGetOrderKey(frames[i])};
    snapshot->serial = serial;
    snapshot->taken = true;
}

// Whether the one-frame test can be answered here: a frame without classes hears no hit-test message, so
// a point outside its window misses it. Why: a search walks every drawn frame, and sparing the messages to
// frames that cannot change the answer keeps a search over thousands of frames within a frame's budget.
bool SurelyMissed(const CFrame* frame, const MathVec2& point) {
    if (frame->msg.m_classes.Count()) return false;
    const MathRect& w = frame->rect.m_windowRect;
    return !(point.x >= w.x0 && point.x < w.x1 && point.y >= w.y0 && point.y < w.y1);
}

// The same for the near test: a frame without classes whose window lies farther than the radius.
bool SurelyFar(const CFrame* frame, const MathVec2& point, float radiusSq) {
    if (frame->msg.m_classes.Count()) return false;
    const MathRect& w = frame->rect.m_windowRect;
    const float dx = point.x < w.x0 ? w.x0 - point.x : (point.x > w.x1 ? point.x - w.x1 : 0);
    const float dy = point.y < w.y0 ? w.y0 - point.y : (point.y > w.y1 ? point.y - w.y1 : 0);
    return dx * dx + dy * dy > radiusSq;
}

bool HasMask(uint32_t mask, uint32_t wanted) {
    return (mask & wanted) == wanted;
}

bool Encloses(const MathRect& outer, const MathRect& inner) {
    return outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && outer.x1 >= inner.x1 && outer.y1 >= inner.y1;
}

// Runs search over the current draw list, with a snapshot that nothing inside the search can change under it.
template <class F> CFrame* Search(F search) {
    DrawSnapshot local;
    DrawSnapshot* snapshot = s_searchDepth ? &local : &s_snapshot;
    TakeSnapshot(snapshot);
    ++s_searchDepth;
    CFrame* found = search(snapshot->entries);
    --s_searchDepth;
    return found;
}

// The first frame from the front whose test at point succeeds; test(frame) tells whether the frame takes
// part and, when so, its hit-test value through *value.
// The first frame from the front whose test at point succeeds; test(frame, &value, &asked) tells whether
// the frame takes part and, when so, its hit-test value, and sets asked when the frame's classes were asked.
template <class F> CFrame* FrontMost(const TArray<SnapshotEntry>& list, uint32_t* element, F test) {
    // Until a frame's classes have been asked nothing else ran, and every frame of the snapshot is alive.
    bool asked = false;
    for (unsigned i = list.Count(); i > 0; --i) {
        const SnapshotEntry& entry = list[i - 1];
        if (asked && !FrameValidate(entry.frameId)) continue;
        CFrame* frame = entry.frame;
        const bool modal = frame->style & FRAME_STYLE_MODAL;
        uint32_t value = 0;
        if (test(frame, &value, &asked) && value && FrameValidate(entry.frameId)) {
            *element = value;
            return frame;
        }
        if (modal) break;
    }
    return nullptr;
}

} // namespace

CFrame* FrameHitTestMouseFrame(const MathVec2& point, uint32_t mask, uint32_t* element) {
    if (!element) ASSERT_TEXT("element");
    *element = 0;
    return Search([&](const TArray<SnapshotEntry>& list) {
        return FrontMost(list, element, [&](CFrame* frame, uint32_t* value, bool* asked) {
            if (!HasMask(frame->mouse.m_mask, mask)) return false;
            if (SurelyMissed(frame, point)) return false;
            *asked = true;
            *value = FrameRectHitTest(frame, point);
            return true;
        });
    });
}

CFrame* FrameHitTestInputFrame(const MathVec2& point, uint32_t touchMask, uint32_t mouseMask,
                               uint32_t* element) {
    if (!element) ASSERT_TEXT("element");
    *element = 0;
    return Search([&](const TArray<SnapshotEntry>& list) {
        return FrontMost(list, element, [&](CFrame* frame, uint32_t* value, bool* asked) {
            // The one-frame test answers the same for both masks, so a frame that both admit is tested once.
            const bool byMouse = mouseMask && HasMask(frame->mouse.m_mask, mouseMask);
            if (!byMouse && !HasMask(frame->touch.m_mask, touchMask)) return false;
            if (SurelyMissed(frame, point)) return false;
            *asked = true;
            *value = FrameRectHitTest(frame, point);
            return true;
        });
    });
}

CFrame* FrameHitTestNearestFrame(const MathVec2& point, float radius, uint32_t mask, uint32_t* element) {
    if (!element) ASSERT_TEXT("element");
    *element = 0;
    return Search([&](const TArray<SnapshotEntry>& list) -> CFrame* {
        const float radiusSq = radius * radius;
        // Until a frame's classes have been asked nothing else ran, and every frame of the snapshot is alive.
        bool asked = false;
        uint32_t bestId = 0;
        int32_t bestKey = 0;
        float bestDistSq = FLT_MAX;
        MathRect bestClient = {};
        for (unsigned i = list.Count(); i > 0; --i) {
            const SnapshotEntry& entry = list[i - 1];
            if (asked && !FrameValidate(entry.frameId)) continue;
            CFrame* frame = entry.frame;
            // An enclosing frame does not take the point from a frame inside it; skipped, it does not end the
            // search even when it is modal.
            if (bestId && entry.key < bestKey && Encloses(frame->rect.m_clientRect, bestClient)) continue;
            if (HasMask(frame->mouse.m_mask, mask) && !SurelyFar(frame, point, radiusSq)) {
                float distSq = NEAR_START_DISTANCE;
                asked = true;
                const uint32_t value = FrameRectHitTestNear(frame, point, radiusSq, &distSq);
                if (!FrameValidate(entry.frameId)) continue;
                if (value && distSq < bestDistSq) {
                    bestId = entry.frameId;
                    bestKey = entry.key;
                    bestDistSq = distSq;
                    bestClient = frame->rect.m_clientRect;
                    *element = value;
                }
            }
            if (frame->style & FRAME_STYLE_MODAL) break;
        }
        if (!bestId || !FrameValidate(bestId)) {
            *element = 0;
            return nullptr;
        }
        return FrameFromId(bestId);
    });
}

int32_t FrameDrawOrderKey(CFrame* frame) {
    return FrameCacheGetOrderKey(frame);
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
