// PathOutput.cpp: a built plane's portals (trimmed to what the plane registered before shares, split where
// a portal inside the plane has trapezoids on both sides, paired across planes) and the writers of the
// plane's stored form, which the import reads back.
#include "Engine/Map/Path/PathOutput.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Path/PathBuilderLocal.h"
#include "Engine/Map/Path/PathData.h"
#include "Engine/Map/Path/PathFormat.h"
#include "Engine/Map/Services/MsChunk.h"

#include <algorithm>
#include <cstring>

namespace {

// ---- portals --------------------------------------------------------------------------------------------

// The stretch of line y that a zero-height trapezoid's horizontal side covers runs from its bottom corner
// to its top corner: the map orders the points of one line by x, and the side's bounds are those corners.
bool HorizontalSide(const Trapezoid* t, int side) {
    const Subsegment* s = side ? t->rightSegment : t->leftSegment;
    return s && s->vector.y == 0 && t->top.y == t->bottom.y;
}

// Cuts t at top and at bottom where cutTop and cutBottom say; the pieces above top and below bottom stop
// being portals on side.
void CutOutside(CPathBuilder* b, Trapezoid* t, int side, const PathDPoint& top, bool cutTop,
                const PathDPoint& bottom, bool cutBottom) {
    Trapezoid *upper, *lower;
    if (cutTop) {
        PathBuilderCut(b, t, top, &upper, &lower);
        PathBuilderAddVertex(b, top);
        (side ? upper->portalRight : upper->portalLeft) = PATH_PORTAL_NONE;
        t = lower;
    }
    if (cutBottom) {
        PathBuilderCut(b, t, bottom, &upper, &lower);
        PathBuilderAddVertex(b, bottom);
        (side ? lower->portalRight : lower->portalLeft) = PATH_PORTAL_NONE;
    }
}

// Keeps side (0 left, 1 right) of t a portal only within the partner's range; cuts t where the range ends
// inside it. The parts outside stop being portals. Vertical portals are trimmed by y (not when
// horizontalOnly); a horizontal one (a zero-height trapezoid on the partner's line) by x, cutting at the
// partner's ends, which the map orders on that line by x.
void TrimSide(CPathBuilder* b, Trapezoid* t, int side, bool horizontalOnly) {
    uint16_t& portal = side ? t->portalRight : t->portalLeft;
    if (portal == PATH_PORTAL_NONE || portal >= b->portals.size()) return;
    const PathPortalDef& def = b->portals[portal];
    const auto it = b->pairs->find(uint32_t(def.targetMap) << 16 | def.id);
    if (it == b->pairs->end()) return;
    const PathPortalPair pair = it->second;
    if (std::fabs(pair.top.y - pair.bottom.y) <= EPS && std::fabs(t->top.y - t->bottom.y) <= EPS &&
        std::fabs(t->top.y - pair.top.y) <= EPS) {
        // Why not kept whole: a walk or search would take the part without a partner for a crossing that
        // leads off the other plane.
        if (!HorizontalSide(t, side)) return;
        const double y = t->top.y;
        const double lo = std::fmax(pair.bottom.x, t->bottom.x), hi = std::fmin(pair.top.x, t->top.x);
        if (hi - lo <= EPS) {
            portal = PATH_PORTAL_NONE;
            return;
        }
        const bool cutRight = pair.top.x < t->top.x;
        const bool cutLeft = pair.bottom.x > t->bottom.x;
        CutOutside(b, t, side, {pair.top.x, y}, cutRight, {pair.bottom.x, y}, cutLeft);
        return;
    }
    if (horizontalOnly) return;
    if (pair.bottom.y >= t->top.y || pair.top.y <= t->bottom.y) {
        portal = PATH_PORTAL_NONE;
        return;
    }
    const bool cutTop = pair.top.y < t->top.y;
    const bool cutBottom = pair.bottom.y > t->bottom.y;
    CutOutside(b, t, side, pair.top, cutTop, pair.bottom, cutBottom);
}

double PortalSideX(const Trapezoid* t, int side, bool top) {
    if (side == SIDE_RIGHT) return top ? t->xTopLeft : t->xBottomLeft;
    return top ? t->xTopRight : t->xBottomRight;
}

void Finish(CPathBuilder* b, uint32_t index, int side) {
    PathPortalDef& def = b->portals[index];
    std::vector<Trapezoid*> run = std::move(def.tags[side]);
    def.tags[0].clear(), def.tags[1].clear();
    std::sort(run.begin(), run.end(), [](const Trapezoid* x, const Trapezoid* y) {
        if (x->top.y != y->top.y) return x->top.y > y->top.y;
        return x->top.x > y->top.x;
    });
    size_t chain = 1;
    while (chain < run.size() && std::fabs(run[chain]->top.y - run[chain - 1]->bottom.y) <= EPS) ++chain;
    run.resize(chain);
    // Why: the stored run is at most 1,023 trapezoids and the list is indexed with 16 bits.
    if (run.size() >= 1024 || b->portalTrapezoids.size() + run.size() > 0xFFFF) {
        LogMsg(LOG_ERROR, "Failure: portal %u of plane %u has a run of %u trapezoids", def.id, b->mapIndex,
               uint32_t(run.size()));
        b->failed = true;
        return;
    }
    def.first = uint32_t(b->portalTrapezoids.size());
    def.count = uint32_t(run.size());
    b->portalTrapezoids.insert(b->portalTrapezoids.end(), run.begin(), run.end());
    if (def.targetMap != b->mapIndex && b->pairs) {
        const Trapezoid *first = run.front(), *last = run.back();
        (*b->pairs)[def.id | uint32_t(b->mapIndex) << 16] = {
            {PortalSideX(first, side, true), first->top.y}, {PortalSideX(last, side, false), last->bottom.y}};
    }
}

void FinishAll(CPathBuilder* b) {
    for (uint32_t i = 0; i < b->portals.size(); ++i) {
        PathPortalDef* def = &b->portals[i];
        if (b->failed) {
            def->tags[0].clear(), def->tags[1].clear();
            continue;
        }
        const bool l = !def->tags[SIDE_LEFT].empty(), r = !def->tags[SIDE_RIGHT].empty();
        if (l && r && def->targetMap == b->mapIndex) {
            if (b->portals.size() >= PATH_PORTAL_NONE) {
                LogMsg(LOG_ERROR, "Failure: plane %u has more portals than 16 bits index", b->mapIndex);
                b->failed = true;
                continue;
            }
            const uint32_t n = uint32_t(b->portals.size());
            PathPortalDef copy = {
                def->targetMap, def->id, def->sides, {{}, std::move(def->tags[SIDE_RIGHT])}, 0, 0};
            def->tags[SIDE_RIGHT].clear();
            const uint8_t sideBits = def->sides & 3;
            if (sideBits == 1) copy.sides = 4;
            if (sideBits == 2) def->sides = 4;
            for (Trapezoid* t : copy.tags[SIDE_RIGHT]) t->portalLeft = uint16_t(n);
            b->portals.push_back(std::move(copy));
            def = &b->portals[i];
            Finish(b, i, SIDE_LEFT);
        } else if (l && r) {
            const Trapezoid* head = def->tags[SIDE_RIGHT].back();
            LogMsg(LOG_ERROR, "Failure: Dual-sided portal singleton at (%f, %f)", head->xTopLeft,
                   head->top.y);
            b->failed = true;
        } else if (l || r) {
            Finish(b, i, l ? SIDE_LEFT : SIDE_RIGHT);
        }
    }
}

// ---- writers --------------------------------------------------------------------------------------------

struct Writer {
    CPathBuilder* b;
    unsigned stage;
    TArray<uint8_t>* out;
    unsigned header; // offset of the header's counts
    std::vector<QueryNodeContainer*> lists[3];
    std::unordered_map<const QueryNodeContainer*, uint32_t> ids;
};

void Put(Writer* w, const void* data, unsigned bytes) {
    w->out->Add((const uint8_t*)data, bytes);
}
void Put32(Writer* w, uint32_t v) {
    Put(w, &v, 4);
}
void Put16(Writer* w, uint16_t v) {
    Put(w, &v, 2);
}
void PutF(Writer* w, float v) {
    Put(w, &v, 4);
}

void SetCount(Writer* w, unsigned which, uint32_t count) {
    memcpy(w->out->Ptr() + w->header + 4 * which, &count, 4);
}

// Writes one sub-chunk whose body body() appends.
template <class F> void Chunk(Writer* w, unsigned tag, F body) {
    unsigned sizeOffset = 0;
    MsChunkWrite(w->stage, tag, 0, &sizeOffset, w->out);
    body();
    if (w->stage != MAP_STAGE_STRIP) MsChunkWriteEnd(w->stage, sizeOffset, w->out);
}

uint32_t TrapezoidIndex(const Trapezoid* t) {
    return t ? t->index : uint32_t(PATH_TRAPEZOID_NONE);
}
uint32_t NodeId(const Writer* w, const QueryNodeContainer* n) {
    if (!n) return PATH_NODE_NONE;
    const auto it = w->ids.find(n);
    return it == w->ids.end() ? PATH_NODE_NONE : it->second;
}
uint32_t VertexOf(Writer* w, const PathDPoint& p) {
    const int32_t v = PathBuilderFindVertex(w->b, p);
    if (v < 0) {
        // Why no assertion: every cut point is registered, so this is a builder fault, and the plane then
        // fails instead of the client.
        LogMsg(LOG_ERROR, "Failure: no vertex at (%f, %f) in plane %u", p.x, p.y, w->b->mapIndex);
        w->b->failed = true;
        return PATH_NODE_NONE;
    }
    return uint32_t(v);
}

void Number(Writer* w) {
    static const uint32_t first[3] = {FIRST_X_NODE_INDEX, FIRST_Y_NODE_INDEX, FIRST_SINK_NODE_INDEX};
    std::vector<QueryNodeContainer*> stack = {w->b->root};
    while (!stack.empty()) {
        QueryNodeContainer* n = stack.back();
        stack.pop_back();
        if (!n || (n->flags & NODE_VISIT_WRITER)) continue;
        n->flags |= NODE_VISIT_WRITER;
        w->ids[n] = first[n->type] + uint32_t(w->lists[n->type].size());
        w->lists[n->type].push_back(n);
        if (n->type != SINK_NODE) {
            stack.push_back(n->child[0]);
            stack.push_back(n->child[1]);
        }
    }
}

void WriteTrapezoid(Writer* w, const Trapezoid* t, bool* infinite) {
    for (const Trapezoid* n : {t->above[0], t->above[1], t->below[0], t->below[1]})
        Put32(w, TrapezoidIndex(n));
    Put16(w, t->portalLeft);
    Put16(w, t->portalRight);
    float yTop = float(t->top.y), yBottom = float(t->bottom.y);
    float xtl = float(t->xTopLeft), xtr = float(t->xTopRight), xbl = float(t->xBottomLeft),
          xbr = float(t->xBottomRight);
    if (xtr < xtl) xtr = xtl;
    if (xbr < xbl) xbr = xbl;
    if (yTop < yBottom) yTop = yBottom;
    const float inf = std::numeric_limits<float>::infinity();
    if (xtl == -inf || xtr == inf || xbl == -inf || xbr == inf || yTop == inf || yBottom == -inf)
        *infinite = true;
    for (float v : {yTop, yBottom, xtl, xtr, xbl, xbr}) PutF(w, v);
}

void WriteAll(Writer* w) {
    CPathBuilder* b = w->b;
    MsChunkWrite(w->stage, PATH_CHUNK_MAP_HEADER, 4 * PATH_PLANE_COUNTS, nullptr, w->out);
    w->header = w->out->Count();
    for (unsigned i = 0; i < PATH_PLANE_COUNTS; ++i) Put32(w, 0);
    Chunk(w, PATH_CHUNK_POINTS, [&] {
        for (const PathSeedPoint& p : b->seeds) PutF(w, float(p.x)), PutF(w, float(p.y));
    });
    SetCount(w, PATH_COUNT_POINTS, uint32_t(b->seeds.size()));
    Chunk(w, PATH_CHUNK_VERTICES, [&] {
        for (const PathDPoint& p : b->vertices) PutF(w, float(p.x)), PutF(w, float(p.y));
    });
    SetCount(w, PATH_COUNT_VERTICES, uint32_t(b->vertices.size()));
    uint32_t count = 0;
    for (Trapezoid* t = b->first; t; t = t->next) t->index = count++;
    bool infinite = false;
    Chunk(w, PATH_CHUNK_TRAPEZOIDS, [&] {
        for (Trapezoid* t = b->first; t; t = t->next) WriteTrapezoid(w, t, &infinite);
    });
    SetCount(w, PATH_COUNT_TRAPEZOIDS, count);
    if (infinite) {
        LogMsg(LOG_ERROR, "Failure: Infinite trapezoid bounds");
        b->failed = true;
    }
    Number(w);
    Chunk(w, PATH_CHUNK_ROOT, [&] { w->out->Add(uint8_t(b->root->type)); });
    Chunk(w, PATH_CHUNK_X_NODES, [&] {
        for (const QueryNodeContainer* n : w->lists[X_NODE]) {
            Put32(w, VertexOf(w, n->segment->start));
            Put32(w, VertexOf(w, n->segment->end));
            Put32(w, NodeId(w, n->child[0]));
            Put32(w, NodeId(w, n->child[1]));
        }
    });
    SetCount(w, PATH_COUNT_X_NODES, uint32_t(w->lists[X_NODE].size()));
    Chunk(w, PATH_CHUNK_Y_NODES, [&] {
        for (const QueryNodeContainer* n : w->lists[Y_NODE]) {
            Put32(w, VertexOf(w, n->point));
            Put32(w, NodeId(w, n->child[0]));
            Put32(w, NodeId(w, n->child[1]));
        }
    });
    SetCount(w, PATH_COUNT_Y_NODES, uint32_t(w->lists[Y_NODE].size()));
    Chunk(w, PATH_CHUNK_SINK_NODES, [&] {
        for (const QueryNodeContainer* n : w->lists[SINK_NODE]) Put32(w, TrapezoidIndex(n->trapezoid));
    });
    SetCount(w, PATH_COUNT_SINK_NODES, uint32_t(w->lists[SINK_NODE].size()));
    Chunk(w, PATH_CHUNK_PORTAL_TRAPEZOIDS, [&] {
        for (const Trapezoid* t : b->portalTrapezoids) Put32(w, t->index);
    });
    SetCount(w, PATH_COUNT_PORTAL_TRAPEZOIDS, uint32_t(b->portalTrapezoids.size()));
    Chunk(w, PATH_CHUNK_PORTALS, [&] {
        for (const PathPortalDef& d : b->portals) {
            ASSERT(d.count < 1024);
            Put16(w, uint16_t(d.count));
            Put16(w, uint16_t(d.first));
            Put16(w, d.targetMap);
            Put16(w, d.id);
            w->out->Add(d.sides);
        }
    });
    SetCount(w, PATH_COUNT_PORTALS, uint32_t(b->portals.size()));
}

// Pairs the plane's portals in the links of the planes before it, in the order the import reads them. False
// with an Error line (links then partly updated) when a portal would take a partner that is already paired,
// as when two portals of a plane share a link id towards the same plane.
bool LinkPortals(const CPathBuilder* b, PathPortalLinkTable* links) {
    for (const PathPortalDef& d : b->portals) {
        bool paired = false;
        const auto found = links->find(uint32_t(d.targetMap) << 16 | d.id);
        if (found != links->end()) {
            if (found->second) {
                LogMsg(LOG_ERROR, "Failure: plane %u portal link %u to plane %u is paired twice", b->mapIndex,
                       d.id, d.targetMap);
                return false;
            }
            found->second = paired = true;
        }
        links->emplace(uint32_t(b->mapIndex) << 16 | d.id, paired);
    }
    return true;
}

} // namespace

void PathBuilderAddPortals(CPathBuilder* b, uint32_t entryCount, const PathPortalEntry* entries) {
    for (uint32_t i = 0; i < entryCount; ++i)
        if (entries[i].map == b->mapIndex)
            b->portals.push_back({entries[i].targetMap, entries[i].id, entries[i].sides, {}, 0, 0});
    if (b->portals.size() >= PATH_PORTAL_NONE) {
        LogMsg(LOG_ERROR, "Failure: plane %u has more portals than 16 bits index", b->mapIndex);
        b->failed = true;
    }
    if (b->failed) return;
    if (b->pairs) {
        // Cuts append their pieces to the live list, where the loop reaches them; a cut trapezoid keeps its
        // link to the next one. The ground keeps its vertical portals whole: the props' planes are trimmed
        // to them. Horizontal ones are trimmed on both planes (PathRegisterHorizontalPortals).
        const bool horizontalOnly = b->mapIndex == 0;
        for (Trapezoid* t = b->first; t; t = t->next) {
            TrimSide(b, t, 0, horizontalOnly);
            if (!t->freed) TrimSide(b, t, 1, horizontalOnly);
        }
    }
    for (Trapezoid* t = b->first; t; t = t->next) {
        for (int side = 0; side < 2; ++side) {
            const uint16_t p = side ? t->portalRight : t->portalLeft;
            if (p == PATH_PORTAL_NONE) continue;
            if (p >= b->portals.size()) {
                LogMsg(LOG_ERROR, "Failure: segment portal %u outside the %u portals of plane %u", p,
                       uint32_t(b->portals.size()), b->mapIndex);
                b->failed = true;
                continue;
            }
            b->portals[p].tags[side ? SIDE_LEFT : SIDE_RIGHT].push_back(t);
        }
    }
    FinishAll(b);
}

void PathRegisterHorizontalPortals(uint32_t segmentCount, const PathSegment* segments, uint32_t portalCount,
                                   const PathPortalEntry* portals, PathPortalPairTable* pairs) {
    // Why only whole horizontal lines: a portal that also has a sloped or vertical piece is trimmed by y
    // against what its plane finishes, as before.
    std::unordered_map<uint32_t, PathPortalPair> found;
    std::unordered_map<uint32_t, bool> unusable;
    uint32_t first = 0; // the first portal entry of the segment's plane
    for (uint32_t i = 0; i < segmentCount; ++i) {
        const PathSegment& s = segments[i];
        if (s.portal < 0) continue;
        while (first < portalCount && portals[first].map < s.map) ++first;
        const uint32_t e = first + uint32_t(s.portal);
        // An entry that is not the plane's fails the plane when it is built.
        if (e >= portalCount || portals[e].map != s.map || portals[e].targetMap == s.map) continue;
        const uint32_t key = portals[e].id | uint32_t(s.map) << 16;
        if (s.vector.y != 0 || s.vector.x == 0) {
            unusable[key] = true;
            continue;
        }
        const double lo = std::fmin(s.start.x, s.end.x), hi = std::fmax(s.start.x, s.end.x);
        const auto [at, added] = found.try_emplace(key, PathPortalPair{{hi, s.start.y}, {lo, s.start.y}});
        if (added) continue;
        if (at->second.top.y != s.start.y) unusable[key] = true;
        at->second.top.x = std::fmax(at->second.top.x, hi);
        at->second.bottom.x = std::fmin(at->second.bottom.x, lo);
    }
    for (const auto& [key, pair] : found)
        if (!unusable.count(key)) (*pairs)[key] = pair;
}

int PathBuildMap(unsigned stage, uint16_t mapIndex, uint32_t segmentCount, const PathSegment* segments,
                 uint32_t portalEntryCount, const PathPortalEntry* portalEntries, uint32_t seedCount,
                 const PathSeedPoint* seeds, MsProgress* progress, PathPortalPairTable* pairs,
                 TArray<uint8_t>* out, PathPortalLinkTable* links) {
    CPathBuilder* b = PathBuilderCreate();
    int ok = PathBuilderBuild(b, mapIndex, segmentCount, segments, portalEntryCount, portalEntries, seedCount,
                              seeds, progress, pairs);
    if (ok && links && !LinkPortals(b, links)) ok = 0;
    if (ok) {
        Writer w = {b, stage, out, 0, {}, {}};
        WriteAll(&w);
        ok = b->failed ? 0 : 1;
    }
    PathBuilderDestroy(b);
    return ok;
}
