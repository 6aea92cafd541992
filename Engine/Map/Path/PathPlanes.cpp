// PathPlanes.cpp: segments, portal entries and seeds from pathing points; the planes built in index order.
#include "Engine/Map/Path/PathPlanes.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Path/PathOutput.h"
#include "Engine/Map/Services/MsProgress.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float SEED_LIMIT = 131071.0f;

double RoundToFour(float v) {
    const int whole = (int)roundf(v); // halves away from zero
    // 7.5 rounds to 8 and stays 8, 6.4 becomes 6 and then 4, and -7 becomes -4, not -8.
    return (double)(whole / 4 * 4);   // division toward zero
}

} // namespace

unsigned PathRoundSeed(MathVec2 src, PathSeedPoint* seed) {
    // Written as a negated conjunction so that NaN, which fails every comparison, is refused too.
    // The bound also keeps the int conversion in RoundToFour in range.
    if (!(src.x < SEED_LIMIT && src.x > -SEED_LIMIT && src.y < SEED_LIMIT && src.y > -SEED_LIMIT)) {
        LogMsg(LOG_ERROR, "PathRoundSeed: ground seed (%g, %g) lies outside +-131071", src.x, src.y);
        return 0;
    }
    *seed = {RoundToFour(src.x), RoundToFour(src.y), 0};
    return 1;
}

void PathAddSegment(const PathPoint& a, const PathPoint& b, unsigned portalBase,
                    TArray<PathSegment>* segments, TArray<PathPortalEntry>* portals) {
    // A horizontal segment starts at its right end: (0, 0) to (10, 0) is stored from (10, 0) with
    // vector (-10, 0).
    const bool reversed = b.y > a.y || (b.y == a.y && b.x >= a.x);
    const PathPoint& s = reversed ? b : a;
    const PathPoint& e = reversed ? a : b;
    const PathDPoint start = {s.x, s.y}, end = {e.x, e.y};
    const PathDPoint vector = {end.x - start.x, end.y - start.y};
    // Tested before the portal entry is added, so that a dropped segment uses up no portal number.
    if (vector.x == 0 && vector.y == 0) {
        LogMsg(LOG_DEBUG, "Degenerate pathing segment at (%g, %g)", start.x, start.y);
        return;
    }
    int16_t portal = -1;
    if (a.flags & PATH_POINT_PORTAL) {
        // Taken before the Add below, so it is the new entry's index within its plane: base 5 and
        // 7 entries give 2.
        portal = (int16_t)(portals->Count() - portalBase);
        // The side bits refer to the stored direction, so they swap when the ends were exchanged:
        // PATH_POINT_SIDE_A gives 1 as is, 2 reversed.
        uint8_t sides = 0;
        if (a.flags & PATH_POINT_SIDE_A) sides |= reversed ? 2 : 1;
        if (a.flags & PATH_POINT_SIDE_B) sides |= reversed ? 1 : 2;
        portals->Add({(uint16_t)a.map, a.targetMap, a.portal, sides, {0, 0}});
    }
    segments->Add({start, end, vector, (uint16_t)a.map, portal});
}

unsigned PathAddPropSegments(unsigned count, const PathPoint* points, TArray<PathSegment>* segments,
                             TArray<PathPortalEntry>* portals, TArray<PathSeedPoint>* seeds) {
    ASSERT(points || !count);
    // PathBuildAllMaps hands each plane its own run of portals, and numbers count from that run's
    // start. A plane's points must therefore come as one run in a single call, or two of its
    // portals could share a number.
    unsigned portalBase = portals->Count();
    int32_t previousMap = count ? points[0].map : 0;
    for (unsigned i = 0; i < count; ++i) {
        const PathPoint& p = points[i];
        // The next point is checked only in its own turn, so the segment leading to a bad point
        // can already be in the list when 0 is returned.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || p.map < 0 || p.map > 0xFFFF) {
            LogMsg(LOG_ERROR, "PathAddPropSegments: pathing point %u (%g, %g) of plane %d is unusable", i,
                   p.x, p.y, p.map);
            return 0;
        }
        if (p.map != previousMap) {
            portalBase = portals->Count();
            previousMap = p.map;
        }
        if (p.flags & PATH_POINT_SEED) {
            seeds->Add({p.x, p.y, (uint16_t)p.map});
            continue;
        }
        if (p.flags & PATH_POINT_END) continue;
        if (i + 1 == count) {
            // The last point always ends its polyline; one that does not has no next point to join.
            LogMsg(LOG_ERROR, "PathAddPropSegments: the last pathing point does not end its polyline");
            return 0;
        }
        // The largest number given is thus 32,766, which fits int16_t; -1 marks a segment that is
        // no portal.
        if ((p.flags & PATH_POINT_PORTAL) && portals->Count() - portalBase >= 0x7FFF) {
            LogMsg(LOG_ERROR, "PathAddPropSegments: plane %d has more portals than a segment can number",
                   p.map);
            return 0;
        }
        PathAddSegment(p, points[i + 1], portalBase, segments, portals);
    }
    return 1;
}

unsigned PathBuildAllMaps(unsigned stage, unsigned expected, unsigned segmentCount,
                          const PathSegment* segments, unsigned portalCount, const PathPortalEntry* portals,
                          unsigned seedCount, const PathSeedPoint* seeds, MsProgress* progress,
                          TArray<uint8_t>* out, unsigned* built) {
    ASSERT(out && built);
    // Kept as an offset and turned into a pointer only after the last append, so it holds even if
    // growing out moves its storage.
    const unsigned countAt = out->Count();
    const uint32_t zero = 0;
    out->Add((const uint8_t*)&zero, 4);
    PathPortalPairTable pairs;
    PathRegisterHorizontalPortals(segmentCount, segments, portalCount, portals, &pairs);
    PathPortalLinkTable links;
    unsigned s = 0, p = 0, k = 0, count = 0;
    bool ok = true;
    for (unsigned i = 0;; ++i) {
        if (i > 0xFFFF) {
            LogMsg(LOG_ERROR, "PathBuildAllMaps: more than 65,536 planes");
            ok = false;
            break;
        }
        // The three cursors only move forward: segments of planes 0, 0, 1 give plane 0 the first
        // two and plane 1 the third. An entry of an earlier plane out of order would stop its
        // cursor for good.
        const unsigned s0 = s, p0 = p, k0 = k;
        while (s < segmentCount && segments[s].map == i) ++s;
        while (p < portalCount && portals[p].map == i) ++p;
        while (k < seedCount && seeds[k].map == i) ++k;
        if (progress) progress->Push(i == 0 ? 1.0f : 0.0f);
        const int planeBuilt = PathBuildMap(stage, (uint16_t)i, s - s0, segments + s0, p - p0, portals + p0,
                                            k - k0, seeds + k0, progress, &pairs, out, &links);
        if (progress) progress->Pop();
        if (!planeBuilt) {
            LogMsg(LOG_ERROR, "Failed to build path map for map index %d", (int)i);
            ok = false;
            break;
        }
        ++count;
        // Tested after the build, so plane 0 is built even when there are no segments.
        if (s == segmentCount) break;
        if (segments[s].map != i + 1) {
            LogMsg(LOG_ERROR, "PathBuildAllMaps: the segments of plane %u follow plane %u", segments[s].map,
                   i);
            ok = false;
            break;
        }
    }
    // Waits until all planes are built, since a portal may lead to a later plane; the first bad
    // one ends the loop.
    for (unsigned i = 0; ok && i < portalCount; ++i)
        if (portals[i].targetMap >= count) {
            LogMsg(LOG_ERROR, "PathBuildAllMaps: a portal of plane %u leads to plane %u of %u",
                   portals[i].map, portals[i].targetMap, count);
            ok = false;
        }
    // Written on failure too; it then counts only the finished planes, though out may also hold
    // part of the failed one.
    const uint32_t written = count;
    memcpy(out->Ptr() + countAt, &written, 4);
    *built = count;
    // More planes than expected are accepted, and an earlier error suppresses this one.
    if (ok && count < expected) {
        LogMsg(LOG_ERROR,
               "This map has %u pathable props but only %u pathing maps were built. This can happen when "
               "there are "
               "props that have nothing but degenerate pathing segments. Check for props that have been "
               "placed in "
               "ways that would invalidate their pathing.  For example a horizontal walkable plane that has "
               "been "
               "rotated making it vertical would cause this error.Check VerEzod.log for the locations of the "
               "degenerate pathing data.",
               expected, count);
        ok = false;
    }
    return ok ? 1 : 0;
}
