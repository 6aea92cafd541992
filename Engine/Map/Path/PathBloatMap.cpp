// PathBloatMap.cpp: the map's path bloat: its inputs gathered from the layers the map's bloat has built so
// far (the terrain's heights, the collision polylines, the props' pathing points and the zones' obstacles).
#include "Engine/Map/Collision/Coll.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapProp.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Path/PathBloat.h"
#include "Engine/Map/Terrain/TrnData.h"
#include "Engine/Map/Zones/Zn.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"

#include <cstring>

namespace {

// The zones' placements of level 2 and up with a radius: the agents' obstacles.
void ZonePlacements(const MapBloatState* state, TArray<PathZonePlacement>* out) {
    // A map without zones leaves out empty, so the build gets a zone count of 0 and no obstacle
    // circles.
    if (!state->zones) return;
    TArray<ZnPlacement> placements;
    ZnGetPlacements(state->zones, 2, 1, &placements);
    for (unsigned i = 0; i < placements.Count(); ++i) {
        const ZnPlacement& p = placements[i];
        out->Add(PathZonePlacement{p.position.x, p.position.y, p.radius});
    }
}

} // namespace

unsigned PathBloat(uint8_t version, MapBloatState* state, uint32_t flags, unsigned bytes, const void* data,
                   const TArray<wchar>*, MsProgress* progress, TArray<uint8_t>* out) {
    // A null payload passes only together with a length of 0.
    if (!data && bytes) ASSERT_TEXT("stripData || !stripDataLength");
    if (!out) ASSERT_TEXT("buffer");
    // Only the terrain is required here, since its heights make the ground; props and zones may be
    // null and then add nothing. This return comes before out is touched.
    if (!state || !state->terrain) {
        LogMsg(LOG_ERROR, "PathBloat: the map has no terrain to build the ground from");
        return 0;
    }
    TrnDims dims = {};
    TArray<float> heights;
    TrnMapCopyHeights(state->terrain, &dims, &heights);

    // Only the sizes are compared; the loops below still copy field by field.
    static_assert(sizeof(CollPathEdge) == sizeof(PathPoint) &&
                  sizeof(PropCollisionPoint) == sizeof(PathPoint));
    // These arrays must live until PathBloatBuild returns, because input holds bare pointers into
    // them.
    TArray<PathPoint> points;
    TArray<MathVec2> portalPoints;
    {
        TArray<CollPathEdge> edges;
        TArray<CollPoint> collPortals;
        CollAppendPathEdges(state->collision, &edges, &collPortals);
        for (unsigned i = 0; i < edges.Count(); ++i) {
            const CollPathEdge& e = edges[i];
            // Collision edges carry no height or plane of their own: z is 0 and the plane is 0,
            // the ground.
            points.Add({e.x, e.y, 0, 0, (int32_t)e.flags, e.id, 0});
        }
        for (unsigned i = 0; i < collPortals.Count(); ++i)
            portalPoints.Add({collPortals[i].x, collPortals[i].y});
    }
    const uint16_t* owners = nullptr;
    unsigned ownerCount = 0;
    if (state->props) {
        TArray<PropCollisionPoint> propPoints;
        // portalPoints already holds the collision's pairs here, so this call must append to it.
        PrGetCollisionPoints(state->props, &propPoints, &portalPoints);
        for (unsigned i = 0; i < propPoints.Count(); ++i) {
            const PropCollisionPoint& p = propPoints[i];
            // Props follow the collision's points, which keeps plane 0 first: with 3 edges and 5
            // prop points, entries 0 to 2 are the ground's and pointCount is 8.
            points.Add({p.x, p.y, p.z, (int32_t)p.layer, (int32_t)p.flags, p.portal, p.linked});
        }
        // The owner table is borrowed from the props and is not freed here.
        owners = PrGetLayerOwners(state->props, &ownerCount);
    }
    TArray<PathZonePlacement> zones;
    ZonePlacements(state, &zones);

    PathBloatInput input;
    input.slopeMode = version;
    input.headerWord = flags;
    input.rect = state->params.rect;
    input.samplesX = dims.x;
    input.samplesY = dims.y;
    // Pointers are taken only after the last Add, since a growing array can move its storage.
    input.heights = heights.Ptr();
    input.pointCount = points.Count();
    input.points = points.Ptr();
    input.portalPointCount = portalPoints.Count();
    input.portalPoints = portalPoints.Ptr();
    input.propCount = ownerCount;
    input.props = owners;
    input.zoneCount = zones.Count();
    input.zones = zones.Ptr();
    return PathBloatBuild(input, bytes, data, progress, out);
}
