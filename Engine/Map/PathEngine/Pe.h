// Pe.h: the external path-finder's mesh holder, which a map may carry instead of its own path data. Built
// with the path-finding layers; until then programs link a stand-in and tests a scripted fake.
#pragma once

#include <cstdint>

struct PeHolder;

PeHolder* PeCreate();                               // an empty holder
PeHolder* PeLoad(unsigned bytes, const void* data); // a holder with the mesh, or null when refused
void PeDestroy(PeHolder* holder);

// The path-finder's queries, used instead of the map's own path data while a mesh is loaded.
struct MapPoint;
struct MathVec2;
unsigned PeIsLoaded(const PeHolder* holder);
unsigned PeQueryAltitude(const PeHolder* holder, const MapPoint& point, float* altitude); // 1 when found
void PeWalk(const PeHolder* holder, const MapPoint& from, const MathVec2& delta, uint32_t flags,
            unsigned maxCount, unsigned* count, MapPoint* points);
void PeFindPath(const PeHolder* holder, const MapPoint& from, const MapPoint& to, float maxDistance,
                unsigned maxCount, unsigned* count, MapPoint* points);
