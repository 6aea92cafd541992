// PeAdapter.cpp: the adapter to the external path-finding library. It keeps the library's root, its own
// error handler, the agent shape and at most one mesh, and turns the map's points into the library's whole
// positions and back.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Map/PathEngine/Pe.h"
#include "Engine/Map/PathEngine/PeLibrary.h"
#include "Engine/Map/Services/MapPoint.h"

#include <cstdlib>

namespace {

// The agent's outline: a hexagon 20 units wide and long.
constexpr int32_t AGENT_SHAPE[12] = {0, 10, 10, 3, 10, -3, 0, -10, -10, -3, -10, 3};
// Goes out as the third coordinate of each position lookup, since the lookups use only the map
// point's x and y.
constexpr int32_t PLACE_HEIGHT = 50000;

// Keeps no state. The root receives a pointer to it in PeCreate, so it has to live as long as the
// root does.
class ErrorHandler final : public IPeErrorHandler {
public:
    int Handle(const char* errorType, const char* description, const char* const*) override {
        // A null text is replaced by an empty one, because %s must not receive a null pointer.
        LogMsg(LOG_ERROR, "Path error (%s): %s", errorType ? errorType : "", description ? description : "");
        return 0;
    }
};

} // namespace

// Owns root and handler. The shape and the mesh belong to the root, so nothing here deletes them.
// A null root means there is no mesh either.
struct PeHolder {
    IPeRoot* root;
    ErrorHandler* handler;
    IPeShape* shape;
    IPeMesh* mesh;
};

PeHolder* PeCreate() {
    PeHolder* holder = new PeHolder{};
    const FPeEntry entry = PeOpenLibrary();
    if (!entry) return holder;
    holder->handler = new ErrorHandler;
    holder->root = entry(holder->handler);
    if (holder->root) holder->shape = holder->root->MakeShape(6, AGENT_SHAPE);
    return holder;
}

PeHolder* PeLoad(unsigned bytes, const void* data) {
    PeHolder* holder = PeCreate();
    // Returning before the assertion lets an empty chunk come with null data.
    if (!bytes || !holder->root) return holder;
    ASSERT(data);
    holder->mesh = holder->root->LoadMesh("tok", (const char*)data, bytes, nullptr);
    if (!holder->mesh) {
        PeDestroy(holder);
        return nullptr;
    }
    holder->mesh->PrepareCollision(holder->shape, nullptr);
    holder->mesh->PreparePaths(holder->shape, nullptr);
    return holder;
}

// The root goes first, because it was given the handler and may still report through it while it
// ends. Releasing it also frees the shape and the mesh.
void PeDestroy(PeHolder* holder) {
    if (!holder) return;
    if (holder->root) holder->root->Release();
    delete holder->handler;
    delete holder;
}

unsigned PeIsLoaded(const PeHolder* holder) {
    ASSERT(holder);
    return holder->mesh != nullptr;
}

namespace {

// The caller checks Placeable first and afterwards tests the result's cell for -1.
PeLibPosition Place(const IPeMesh* mesh, float x, float y) {
    const int32_t point[3] = {MathRound(x), MathRound(y), PLACE_HEIGHT};
    return mesh->PositionOf(point);
}

// Whole coordinates the library can take: finite and well inside 32 bits.
bool Placeable(float x, float y) {
    // A NaN fails these comparisons, so it is refused along with the infinities. The limit also
    // leaves room for a sum: a start and a displacement below 1e9 give a target below 2e9, which
    // still fits 32 bits.
    return x > -1e9f && x < 1e9f && y > -1e9f && y < 1e9f;
}

MapPoint Out(int32_t x, int32_t y) {
    return {(float)x, (float)y, 0, 0};
}

// Moves a contact that truncation put on the positive side of the edge (ex, ey) one unit back.
void OffEdge(int32_t* x, int32_t* y, int32_t x0, int32_t y0, int64_t ex, int64_t ey) {
    // The cross product is positive on the side to leave. The step is taken on the axis that
    // changes it most: for the edge (500, 0) to (500, 600) the point (501, 300) gives 1 * 600, so
    // x drops to 500 and the product to 0.
    if ((int64_t)(*x - x0) * ey - (int64_t)(*y - y0) * ex <= 0) return;
    if (std::llabs(ex) < std::llabs(ey))
        *x += ey <= 0 ? 1 : -1;
    else
        *y += ex < 0 ? -1 : 1;
}

} // namespace

unsigned PeQueryAltitude(const PeHolder* holder, const MapPoint& point, float* altitude) {
    ASSERT(holder && altitude);
    *altitude = 0;
    if (!holder->mesh || !Placeable(point.x, point.y)) return 0;
    const PeLibPosition at = Place(holder->mesh, point.x, point.y);
    if (at.cell == -1) return 0;
    *altitude = -holder->mesh->HeightAt(at);
    return 1;
}

void PeFindPath(const PeHolder* holder, const MapPoint& from, const MapPoint& to, float, unsigned maxCount,
                unsigned* count, MapPoint* points) {
    ASSERT(holder && count && points);
    *count = 0;
    if (!holder->mesh || !Placeable(from.x, from.y) || !Placeable(to.x, to.y)) return;
    const PeLibPosition a = Place(holder->mesh, from.x, from.y), b = Place(holder->mesh, to.x, to.y);
    if (a.cell == -1 || b.cell == -1) return;
    IPePath* path = holder->mesh->ShortestPath(holder->shape, nullptr, a, b);
    if (!path) return;
    const PeLibPosition* positions = path->Positions();
    // A longer path is cut at its far end, so the last point returned need not be the destination.
    const unsigned size = path->Size() < maxCount ? path->Size() : maxCount;
    for (unsigned i = 0; i < size; ++i) points[i] = Out(positions[i].x, positions[i].y);
    *count = size;
    // The positions belong to the path, so they are copied out before this call.
    path->Destroy();
}

void PeWalk(const PeHolder* holder, const MapPoint& from, const MathVec2& delta, uint32_t flags,
            unsigned maxCount, unsigned* count, MapPoint* points) {
    ASSERT(holder && count && points);
    *count = 0;
    if (!holder->mesh || !Placeable(from.x, from.y) || !Placeable(delta.x, delta.y)) return;
    PeLibPosition at = Place(holder->mesh, from.x, from.y);
    if (at.cell == -1) return;
    float dx = delta.x, dy = delta.y;
    auto append = [&](int32_t x, int32_t y) {
        // A point beyond maxCount is dropped, while the walk itself goes on.
        if (*count < maxCount) points[(*count)++] = Out(x, y);
    };
    for (unsigned move = 0; move < 2; ++move) {
        // The displacement is added to the rounded start: from 100.4 by 50.3 the target is 100 +
        // 50.3, rounded to 150, not 151.
        const int32_t tx = MathRound(at.x + dx), ty = MathRound(at.y + dy);
        IPeCollision* collision = holder->mesh->FirstCollision(holder->shape, nullptr, at, tx, ty);
        if (!collision) {
            append(tx, ty);
            return;
        }
        int32_t edge[4];
        collision->BlockingEdge(edge);
        // The edge has been copied, so the report can go here, ahead of the later returns.
        collision->Destroy();
        const int64_t ex = (int64_t)edge[2] - edge[0], ey = (int64_t)edge[3] - edge[1];
        const int64_t mx = (int64_t)tx - at.x, my = (int64_t)ty - at.y;
        int32_t cx = at.x, cy = at.y;
        const int64_t denominator = ex * my - ey * mx;
        // Zero means the move is parallel to the edge or has no length. There is no single meeting
        // point then, and the contact stays at the start of the move.
        if (denominator != 0) {
            // Where the move's line meets the edge's line, truncated to whole units.
            const double s = (double((int64_t)edge[0] - at.x) * ey - double((int64_t)edge[1] - at.y) * ex) /
                             double(mx * ey - my * ex);
            cx = (int32_t)(at.x + s * mx);
            cy = (int32_t)(at.y + s * my);
            OffEdge(&cx, &cy, edge[0], edge[1], ex, ey);
        }
        append(cx, cy);
        // The second move ends at its own contact; there is no slide after a slide.
        if (flags || move == 1) return;
        // Slide: the rest of the displacement along the edge.
        at = Place(holder->mesh, (float)cx, (float)cy);
        // The contact has already been appended, so the caller still gets it when no slide can
        // start there.
        if (at.cell == -1) return;
        const double length2 = double(ex) * ex + double(ey) * ey;
        // Projects dx and dy, which still hold the whole displacement, onto the edge. For (400,
        // 200) on the edge (0, 600) along is 120000 / 360000, giving (0, 200): a contact at (500,
        // 400) slides to (500, 600). An edge without length gives 0 instead of a division by zero.
        const double along = length2 > 0 ? (ex * double(dx) + ey * double(dy)) / length2 : 0;
        dx = float(ex * along);
        dy = float(ey * along);
        int32_t nx = MathRound(at.x + dx), ny = MathRound(at.y + dy);
        const int32_t ox = nx, oy = ny;
        OffEdge(&nx, &ny, edge[0], edge[1], ex, ey);
        // The correction goes back into the displacement, because the next pass computes its
        // target again from at, dx and dy.
        dx += float(nx - ox);
        dy += float(ny - oy);
    }
}
