// GmMapFrontier.h: the frontier lines of world 2, where the area held by faction 0 meets faction 1's. Each
// held place is a control point whose influence falls off with distance; per faction the zero level of the
// balance of influences is traced on a grid, the crossings are linked into chains and a textured ribbon is
// built along each chain, visible only where the other faction's influence is strong enough. The map view
// owns one frontier set. The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>
#include <vector>

constexpr uint32_t GM_MAP_FRONTIER_WORLD = 2;
constexpr unsigned GM_MAP_FRONTIER_FACTIONS = 2;
constexpr unsigned GM_MAP_FRONTIER_RASTER_MAX = 4096;    // cells a side the trace may cover
constexpr unsigned GM_MAP_FRONTIER_VERTICES_MAX = 65535; // 16-bit indices
constexpr uint32_t GM_MAP_FRONTIER_FVF = 0x109;          // position, diffuse colour, one texture set

struct GmMapFrontierPoint {
    uint32_t mission;
    uint32_t faction; // 0 or 1
    float x, y;       // model space
};

struct GmMapFrontierFalloff {
    float a, start, end, bias;
    float k0, endSquared, k1, k2; // derived
};

struct GmMapFrontierSample {
    float value;
    MathVec2 direction;
    float otherSum;
};

struct GmMapRibbonVertex {
    float x, y, z;
    uint32_t colour; // ARGB
    float u, v;
};
static_assert(sizeof(GmMapRibbonVertex) == 24);

struct GmMapRibbon {
    std::vector<GmMapRibbonVertex> vertices;
    std::vector<uint16_t> indices;
    unsigned strips = 0;
};

// The settings and control points of one frontier, and its per-faction models.
struct GmMapFrontier {
    std::vector<GmMapFrontierPoint> points;
    GmMapFrontierFalloff falloff = {};
    float cell = 100;
    float alphaLow = 0, alphaHigh = 0;
    unsigned nodeLimit = 1u << 20; // crossings one trace keeps (28 bytes each)
    struct Faction {
        bool exists = false;
        HGrMaterial material = nullptr;
        float widthFactor = 1;
        HGrModel model = nullptr;
        bool dirty = true;
    } factions[GM_MAP_FRONTIER_FACTIONS];
};

// Settings; each marks every faction dirty unless within the tolerances (0.01; bias 0.0001). start < end.
void GmMapFrontierSetFalloff(GmMapFrontier* frontier, float s, float start, float end, float bias);
void GmMapFrontierSetCell(GmMapFrontier* frontier, float cell);
void GmMapFrontierSetThresholds(GmMapFrontier* frontier, float low, float high);
// Sets a mission's control point (faction 0 or 1), or with faction GM_MAP_FACTION_NONE (4) removes it. A
// point of the same faction within 0.001 per axis is left alone.
void GmMapFrontierSetPoint(GmMapFrontier* frontier, uint32_t mission, uint32_t faction, float x, float y);

// The influence balance for faction at p (model space).
GmMapFrontierSample GmMapFrontierSampleAt(const GmMapFrontier& frontier, uint32_t faction, MathVec2 p);
// The ribbon of faction's frontier with the width factor; false with an Error line when the raster is NaN or
// larger than GM_MAP_FRONTIER_RASTER_MAX cells a side (no ribbon then). An empty ribbon is no frontier.
bool GmMapFrontierBuildRibbon(const GmMapFrontier& frontier, uint32_t faction, float widthFactor,
                              GmMapRibbon* out);

// The frontier set of a world: the frontier with the faction materials (world 2 only), the map view's
// settings and the world's control points.
struct GmMapFrontierSet {
    GmMapFrontier frontier;
    uint32_t world = 0;
};
GmMapFrontierSet* GmMapFrontierSetCreate(uint32_t world);
// Reads the control points of the world's missions again.
void GmMapFrontierSetRefresh(GmMapFrontierSet* set);
// Appends (to an empty array) the models of faction 0 then 1 of world 2, rebuilt when dirty; each a new
// reference the caller closes.
void GmMapFrontierSetBuildModels(GmMapFrontierSet* set, std::vector<HGrModel>* models);
// A faction's model, rebuilt when dirty: a new reference, or null without a frontier.
HGrModel GmMapFrontierGetFactionModel(GmMapFrontier* frontier, uint32_t faction);
void GmMapFrontierSetDestroy(GmMapFrontierSet* set); // null ignored
