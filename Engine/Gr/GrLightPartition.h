// GrLightPartition.h: where the spatial partition that light zones keep their attenuated omni lights in is
// registered. The partition belongs to the map's services, which stand above the graphics core, so the core
// reaches it only through the procedures that those services register at start-up. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"

struct GrLightPartitionProcs {
    // An empty partition over area (x0, y0, x1, y1) in cells of tileSize terrain tiles.
    void* (*create)(const MathRect& area, unsigned tileSize);
    void (*destroy)(void* partition); // forgets every object still in it
    // Puts object over the cells its circle covers, or moves it there; a circle outside the area leaves it in
    // no cell.
    void (*insertCircle)(void* partition, void* object, MathVec2 centre, float radius);
    void (*remove)(void* partition, void* object); // nothing for an object that is not in it
    void (*removeAll)(void* partition);
    // Every object over a cell that rect covers, each once, into out (emptied first).
    void (*query)(void* partition, const MathRect& rect, TArray<void*>* out);
};

// procs (kept, not copied; null unregisters) serve every zone given bounds afterwards.
void GrLightPartitionRegister(const GrLightPartitionProcs* procs);
const GrLightPartitionProcs* GrLightPartitionGetProcs(); // null while none is registered
