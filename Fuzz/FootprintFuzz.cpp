// FootprintFuzz.cpp: footprints and the walked trail over a ground the input makes (its rectangle, the
// terrain's heights on the 96-unit grid, the normal and the surface, each possibly huge, not finite or
// inverted), with prints of any position, facing, size (0, huge, NaN) and kind, on the recording back end.
// After every print each region stays a ring of at most 512 vertices whose indices address them in whole
// triangles, at most 256 regions live, and the trail's cells are empty or hold a point inside their cell.
//
// Input: byte 0 the rectangle, byte 1 the surface, bytes 2-5 the normal's pick; then 64 height picks (an 8 x
// 8 tile of grid heights repeated over the map); then operations of a byte each with their arguments.
#include "Fuzz/FuzzInput.h"
#include "Fuzz/FuzzRecordWorld.h"
#include "Vq/AgentView/AvFootprint.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr unsigned FP_FUZZ_MAX_OPS = 256;
constexpr unsigned FP_FUZZ_TILE = 8;

const uint32_t FP_FUZZ_FLOATS[] = {0x00000000, 0x3F800000, 0xBF800000, 0x42C80000, 0x447A0000, 0x45400000,
                                   0xC5400000, 0x49742400, 0x7149F2CA, 0x7FC00000, 0x7F800000, 0xFF800000,
                                   0x0DA24260, 0x40F00000, 0x44FA1000, 0x3DCCCCCD, 0x00000001, 0x7F7FFFFF,
                                   0x46000000, 0xC6000000, 0x40400000, 0x3FC00000, 0x45900000, 0x43000000};

struct FootprintFuzzGround {
    MathRect rect;
    uint32_t surface;
    MathVec3 normal;
    float heights[FP_FUZZ_TILE * FP_FUZZ_TILE];
};
FootprintFuzzGround s_ground;

float FuzzFloat(FuzzReader& in) {
    const uint32_t bits = in.Pick(FP_FUZZ_FLOATS);
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

void GroundRect(MathRect* rect) {
    *rect = s_ground.rect;
}
uint32_t GroundSurface(const MapPoint&) {
    return s_ground.surface;
}
void GroundNormal(const MapPoint&, MathVec3* normal) {
    *normal = s_ground.normal;
}
float GroundAltitude(float x, float y) {
    // Why the guard: the grid points the prints ask for are whole multiples of 96 within the map.
    const long gx = std::isfinite(x) ? (long)(x / 96) : 0, gy = std::isfinite(y) ? (long)(y / 96) : 0;
    return s_ground.heights[((gy % FP_FUZZ_TILE + FP_FUZZ_TILE) % FP_FUZZ_TILE) * FP_FUZZ_TILE +
                            (gx % FP_FUZZ_TILE + FP_FUZZ_TILE) % FP_FUZZ_TILE];
}
const AvFootprintGround s_fuzzGround = {GroundRect, GroundSurface, GroundNormal, GroundAltitude};

const MathRect FP_FUZZ_RECTS[] = {{-20000, -20000, 20000, 20000},
                                  {0, 0, 100, 100},
                                  {-1e30f, -1e30f, 1e30f, 1e30f},
                                  {500, 500, -500, -500},
                                  {NAN, 0, 100, 100},
                                  {-3000, -3000, 3000, 9000},
                                  {0, 0, 0, 0}};

#define FP_FUZZ_CHECK(cond)                                                                                  \
    do {                                                                                                     \
        if (!(cond)) FuzzCheckFailed("FootprintFuzz", #cond, __LINE__, s_input, s_inputSize);                \
    } while (0)
const uint8_t* s_input;
size_t s_inputSize;

void CheckRegionAt(float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y) || fabsf(x) > 1e9f || fabsf(y) > 1e9f) return;
    const AvFootprintRegionInfo info =
        AvFootprintGetRegion((int)floorf(x / FOOTPRINT_REGION_SIZE), (int)floorf(y / FOOTPRINT_REGION_SIZE));
    if (!info.model) return;
    FP_FUZZ_CHECK(info.vertexCount <= FOOTPRINT_REGION_VERTICES);
    FP_FUZZ_CHECK(info.indexCount % 3 == 0);
    for (unsigned k = 0; k < info.indexCount; ++k) FP_FUZZ_CHECK(info.indices[k] < info.vertexCount);
    for (unsigned i = 0; i < info.vertexCount * info.vertexFloats; ++i)
        FP_FUZZ_CHECK(std::isfinite(info.vertices[i]));
}

void CheckTrail() {
    unsigned columns = 0, rows = 0;
    const uint16_t* grid = AvGetFootprintGrid(&columns, &rows);
    if (!grid) return;
    for (unsigned i = 0; i < columns * rows; ++i) FP_FUZZ_CHECK(!grid[i] || (grid[i] & 0x8000));
}

} // namespace

int FootprintFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    FuzzRecordWorldOpen("FootprintFuzz");
    s_input = data;
    s_inputSize = size;
    FuzzReader in{data, size, 0};
    s_ground.rect = FP_FUZZ_RECTS[in.Byte() % std::size(FP_FUZZ_RECTS)];
    s_ground.surface = in.Byte();
    s_ground.normal = {FuzzFloat(in), FuzzFloat(in), FuzzFloat(in)};
    if (in.Byte() & 1) s_ground.normal = {0, 0, -1};
    for (float& h : s_ground.heights) h = (in.Byte() & 3) ? (float)(int8_t)in.Byte() : FuzzFloat(in);
    AvFootprintSetGroundForTest(&s_fuzzGround);
    AvFootprintStart();
    for (unsigned op = 0; in.More() && op < FP_FUZZ_MAX_OPS; ++op) {
        const uint8_t code = in.Byte();
        const MathVec3 p = {FuzzFloat(in), FuzzFloat(in), FuzzFloat(in)};
        switch (code % 4) {
        case 0:
        case 1: {
            const float facing[2] = {FuzzFloat(in), FuzzFloat(in)};
            const float printSize = FuzzFloat(in);
            const uint8_t bits = in.Byte();
            const MapPoint point = {p.x, p.y, (bits & 0x10) ? 3u : 0u, 0};
            AvFootprintAdd(&point, &p, facing, printSize, bits & 7);
            CheckRegionAt(p.x, p.y);
            FP_FUZZ_CHECK(AvFootprintGetRegionCount() <= FOOTPRINT_REGIONS);
            break;
        }
        case 2:
            AvTrailRecord(&p);
            CheckTrail();
            break;
        default:
            s_ground.surface = in.Byte();
            break;
        }
    }
    AvFootprintShutdown();
    AvFootprintSetGroundForTest(nullptr);
    return 0;
}
