// Pe.h: the adapter to the external path-finding library: the mesh a map may carry instead of its own path
// data, with the agent shape, and the three queries the map answers from it while it holds a mesh. The
// thread that runs the map.
#pragma once

#include <cstdint>

struct PeHolder;

PeHolder* PeCreate(); // an empty holder (with the library and the agent shape when the library is there)
// A holder with the mesh; without bytes or without the library one without a mesh; null when the library
// refused the mesh.
PeHolder* PeLoad(unsigned bytes, const void* data);
void PeDestroy(PeHolder* holder);

// The path-finder's queries, used instead of the map's own path data while a mesh is loaded.
struct MapPoint;
struct MathVec2;
unsigned PeIsLoaded(const PeHolder* holder); // 1 while it holds a mesh
// 1 with the altitude (z down) at the point; 0 with altitude 0 off the mesh.
unsigned PeQueryAltitude(const PeHolder* holder, const MapPoint& point, float* altitude);
// At most two straight moves along delta: the end, or the contact with a wall and (unless flags asks to
// stop at the first contact) the end of a slide along it. Points are on plane 0.
void PeWalk(const PeHolder* holder, const MapPoint& from, const MathVec2& delta, uint32_t flags,
            unsigned maxCount, unsigned* count, MapPoint* points);
// The library's shortest path between the points (at most maxCount); none when either is off the mesh.
// maxDistance does not reach the library.
void PeFindPath(const PeHolder* holder, const MapPoint& from, const MapPoint& to, float maxDistance,
                unsigned maxCount, unsigned* count, MapPoint* points);
