// ZnPopulate.cpp: the deterministic population of a zone cell: candidates by pattern and density, the
// polygon, keep-out and site tests, the model choice, orientation and scale, and the export of placements.
// Every random draw comes from a generator seeded by the cell, the level and the zone, so a cell rebuilt
// later yields the very same props; the library is built without fused multiply-adds for the same reason.
#include "Engine/Map/Zones/ZnLocal.h"

#include "Base/Rtl/Random.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float TWO_PI = 6.2831855f;
constexpr MathVec2 CANDIDATES[SLOTS_PER_CHUNK] = {
    {0.6f, 0.8f}, {0.8f, 0.2f}, {0.4f, 0.4f}, {0.0f, 0.6f}, {0.2f, 0.0f}};

// The noise lattice: 16 x 16 fixed values in [0, 1), addressed [(x & 15) + 16 (y & 15)].
constexpr float NOISE[256] = {
    0.0607f, 0.5044f, 0.0287f, 0.6449f, 0.9366f, 0.6452f, 0.6232f, 0.2550f, 0.3160f, 0.6909f, 0.5928f,
    0.1076f, 0.0493f, 0.9444f, 0.1590f, 0.8387f, 0.0144f, 0.7652f, 0.6918f, 0.3344f, 0.9827f, 0.8363f,
    0.4412f, 0.0214f, 0.1785f, 0.3384f, 0.6638f, 0.2560f, 0.3613f, 0.2438f, 0.7128f, 0.8640f, 0.1328f,
    0.0927f, 0.7104f, 0.3331f, 0.5620f, 0.4704f, 0.6493f, 0.6295f, 0.7232f, 0.9046f, 0.2650f, 0.1063f,
    0.2390f, 0.4021f, 0.5234f, 0.4714f, 0.4233f, 0.3410f, 0.0673f, 0.2860f, 0.1175f, 0.9417f, 0.4662f,
    0.9607f, 0.8142f, 0.0301f, 0.6119f, 0.7175f, 0.1612f, 0.3170f, 0.1046f, 0.4890f, 0.4404f, 0.9077f,
    0.9731f, 0.2203f, 0.1154f, 0.2644f, 0.5726f, 0.5453f, 0.0402f, 0.3379f, 0.0039f, 0.3034f, 0.4250f,
    0.0877f, 0.8980f, 0.8683f, 0.1509f, 0.1099f, 0.9099f, 0.7549f, 0.5276f, 0.5914f, 0.7645f, 0.4743f,
    0.0895f, 0.3084f, 0.1993f, 0.1068f, 0.5212f, 0.8895f, 0.6478f, 0.5588f, 0.3083f, 0.0601f, 0.0062f,
    0.9753f, 0.2071f, 0.0890f, 0.3280f, 0.2744f, 0.1251f, 0.1545f, 0.7905f, 0.2749f, 0.5085f, 0.8487f,
    0.7759f, 0.3829f, 0.8287f, 0.5403f, 0.4119f, 0.3090f, 0.2626f, 0.8125f, 0.4148f, 0.7827f, 0.1595f,
    0.6964f, 0.5790f, 0.7342f, 0.3893f, 0.9181f, 0.7571f, 0.9111f, 0.1650f, 0.8778f, 0.6736f, 0.4003f,
    0.4337f, 0.5807f, 0.4164f, 0.0219f, 0.4299f, 0.2369f, 0.9500f, 0.0654f, 0.4843f, 0.7514f, 0.4938f,
    0.3371f, 0.6822f, 0.8196f, 0.1092f, 0.9853f, 0.4658f, 0.8510f, 0.3398f, 0.0751f, 0.7730f, 0.4362f,
    0.2479f, 0.3787f, 0.8074f, 0.5785f, 0.6911f, 0.3524f, 0.0325f, 0.4076f, 0.1831f, 0.7668f, 0.4852f,
    0.5946f, 0.1821f, 0.9611f, 0.0002f, 0.1866f, 0.1510f, 0.1884f, 0.4410f, 0.0805f, 0.2320f, 0.0216f,
    0.5303f, 0.8537f, 0.8813f, 0.2895f, 0.3742f, 0.1713f, 0.3058f, 0.5094f, 0.2725f, 0.4883f, 0.0465f,
    0.2882f, 0.9108f, 0.2648f, 0.5520f, 0.6576f, 0.5270f, 0.4147f, 0.0862f, 0.8147f, 0.1457f, 0.2047f,
    0.8135f, 0.2346f, 0.4754f, 0.3235f, 0.4059f, 0.6260f, 0.5610f, 0.3398f, 0.0147f, 0.6961f, 0.7860f,
    0.2674f, 0.9517f, 0.1958f, 0.3187f, 0.4570f, 0.9230f, 0.2123f, 0.5942f, 0.5322f, 0.1593f, 0.1791f,
    0.9289f, 0.5901f, 0.2860f, 0.5708f, 0.8581f, 0.3834f, 0.2782f, 0.7527f, 0.2928f, 0.7038f, 0.3425f,
    0.9534f, 0.0887f, 0.6866f, 0.0709f, 0.8292f, 0.1204f, 0.2517f, 0.7098f, 0.5887f, 0.4558f, 0.4042f,
    0.8875f, 0.1474f, 0.7237f, 0.6099f, 0.6452f, 0.2794f, 0.2683f, 0.9662f, 0.1141f, 0.2369f, 0.1846f,
    0.3863f, 0.6827f, 0.8046f,
};

inline float Lattice(int x, int y) {
    return NOISE[(x & 15) + 16 * (y & 15)];
}

MathVec3 Cross(const MathVec3& a, const MathVec3& b) {
    MathVec3 c;
    MathVec3Cross(&c, a, b);
    return c;
}

// v scaled by the fast reciprocal square root of its squared length; false for a zero vector.
bool FastNormalize(MathVec3* v) {
    float lengthSq = v->x * v->x + v->y * v->y + v->z * v->z;
    if (lengthSq == 0) return false;
    MathFastRecipSqrt(&lengthSq);
    *v = {v->x * lengthSq, v->y * lengthSq, v->z * lengthSq};
    return true;
}

void DefaultOrientation(float angle, MathVec3* forward, MathVec3* up) {
    *up = {0, 0, -1};
    *forward = angle == 0 ? MathVec3{0, 1, 0} : MathVec3{cosf(angle), sinf(angle), 0};
}

// The basis that stands the model on n, turned by angle.
void TiltOrientation(float angle, const MathVec3& n, MathVec3* forward, MathVec3* up) {
    MathVec3 s = Cross(n, {cosf(angle), sinf(angle), 0});
    if (!FastNormalize(&s)) return DefaultOrientation(angle, forward, up);
    MathVec3 f = Cross(s, n);
    FastNormalize(&f);
    *forward = {f.y, s.y, n.y};
    *up = {f.z, s.z, n.z};
}

uint64_t CellKey(unsigned level, int x, int y) {
    return (uint64_t)level << 60 | ((uint64_t)(uint32_t)x << 28 ^ (uint64_t)(uint32_t)y);
}

// The coarser props whose keep-out radius may reach into cell (cx, cy) of level: per coarser level, the props
// of the cell holding it and the one prop of the neighbour that may lie across the shared edge.
struct KeepOutProps {
    struct Coarser {
        const ZnProp* props = nullptr;
        unsigned count = 0;
        const ZnProp* neighbour = nullptr;
    } levels[ZONE_LEVEL_COUNT];
    unsigned used = 0;

    void Gather(const ZnMap& map, unsigned level, int cx, int cy) {
        used = 0;
        for (unsigned coarser = level + 1; coarser < ZONE_LEVEL_COUNT; ++coarser) {
            const unsigned q = (unsigned)(cx & 1) + 2 * (unsigned)(cy & 1);
            // Why: floor halving, so that negative cells find the parent that holds them.
            cx >>= 1, cy >>= 1;
            Coarser& c = levels[used++];
            unsigned flags;
            c.props = ZnCellProps(map, coarser, cx, cy, &c.count, &flags);
            c.neighbour = nullptr;
            const ZnIRect& bounds = map.levels[coarser].bounds;
            unsigned count;
            if (q == 1 && cy > bounds.y0) {
                const ZnProp* props = ZnCellProps(map, coarser, cx, cy - 1, &count, &flags);
                if (count && (flags & 1)) c.neighbour = &props[0];
            } else if (q == 0 && cx > bounds.x0) {
                const ZnProp* props = ZnCellProps(map, coarser, cx - 1, cy, &count, &flags);
                if (count && (flags & 2)) {
                    const unsigned index = (flags & 1) ? 1 : 0;
                    if (index < count) c.neighbour = &props[index];
                }
            }
        }
    }

    // 1 when P lies within the keep-out radius of one of the props.
    bool Reach(MathVec2 p, float spacing) const {
        auto near = [&](const ZnProp& prop) {
            const float dx = prop.x - p.x, dy = prop.y - p.y, reach = prop.layer->radius + spacing;
            return dx * dx + dy * dy < reach * reach;
        };
        for (unsigned k = 0; k < used; ++k) {
            const Coarser& c = levels[k];
            for (unsigned i = 0; i < c.count; ++i)
                if (near(c.props[i])) return true;
            if (c.neighbour && near(*c.neighbour)) return true;
        }
        return false;
    }
};

// Resolves model m of the layer once: its ground-cover entry (level 0) or its model info and distance.
void Resolve(Zones* zones, ZnDef* def, const ZnLayer& layer, unsigned m) {
    if (def->resolved[m]) return;
    def->resolved[m] = 1;
    if (layer.level == 0) {
        auto found = zones->coverByName.find(ZnFoldName(def->names[m].c_str()));
        def->coverIndex[m] = found == zones->coverByName.end() ? 0 : found->second;
        return;
    }
    const ZnModelInfo* info = ZnGetModelInfo(zones, def->names[m].c_str());
    def->models[m] = info;
    def->modelDistances[m] = fminf(info->drawDistance, layer.distance);
}

// The ground's part of the site test (the map rectangle, the texture flags, the heights against the zone's,
// the slope): 2 when it refuses a model with flags at (x, y), else 0; *normal receives the ground normal
// once the slope is looked at.
unsigned SiteGround(const Zones* zones, float x, float y, float spacing, float height, uint32_t flags,
                    MathVec3* normal) {
    const MathRect& rect = zones->map.rect;
    if (!(x >= rect.x0 && x < rect.x1 && y >= rect.y0 && y < rect.y1)) return 2;
    TrnTerrain* terrain = zones->set.terrain;
    const int cellsX = MathRound((rect.x1 - rect.x0) / ZN_CELL_UNITS);
    const int cellsY = MathRound((rect.y1 - rect.y0) / ZN_CELL_UNITS);
    auto clamp = [](int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; };
    const int c0 = clamp(MathFloor((x - spacing - rect.x0) / ZN_CELL_UNITS), cellsX);
    const int c1 = clamp(MathFloor((x + spacing + ZN_CELL_UNITS - rect.x0) / ZN_CELL_UNITS), cellsX);
    const int r0 = clamp(MathFloor((rect.y1 - (y + spacing)) / ZN_CELL_UNITS), cellsY);
    const int r1 = clamp(MathFloor((rect.y1 - (y - spacing - ZN_CELL_UNITS)) / ZN_CELL_UNITS), cellsY);
    if (c0 < c1 && r0 < r1) {
        const TrnRect cells = {(unsigned)c0, (unsigned)r0, (unsigned)c1, (unsigned)r1};
        const unsigned n = (unsigned)((c1 - c0) * (r1 - r0));
        // Why: most props cover a few cells; the heap is asked only for the wide ones.
        constexpr unsigned LOCAL_CELLS = 256;
        uint32_t localFlags[LOCAL_CELLS];
        float localHeights[LOCAL_CELLS];
        std::vector<uint32_t> wideFlags;
        std::vector<float> wideHeights;
        uint32_t* textureFlags = localFlags;
        float* heights = localHeights;
        if (n > LOCAL_CELLS) {
            wideFlags.resize(n);
            wideHeights.resize(n);
            textureFlags = wideFlags.data();
            heights = wideHeights.data();
        }
        g_znTerrain.cellFlags(terrain, cells, textureFlags);
        for (unsigned i = 0; i < n; ++i) {
            const uint32_t texture = textureFlags[i];
            if ((texture & 0x2) && !(flags & ZN_MODEL_ANY_TEXTURE)) return 2;
            if ((flags & ZN_MODEL_NEEDS_TEXTURE) && !(texture & 0x40)) return 2;
        }
        if (!(flags & ZN_MODEL_NO_HEIGHT_TEST)) {
            g_znTerrain.heights(terrain, cells, heights);
            for (unsigned i = 0; i < n; ++i) {
                const float t = heights[i];
                if (flags & ZN_MODEL_UNDER_WATER) {
                    if (t < height + 120) return 2;
                } else if (!(flags & (ZN_MODEL_AT_ZONE_HEIGHT | ZN_MODEL_BELOW_ZONE))) {
                    if (t > height - 16) return 2;
                } else if (t < height) {
                    return 2;
                }
            }
        }
    }
    float altitude;
    g_znTerrain.altitude(terrain, x, y, &altitude, normal);
    const float flat = normal->x * normal->x + normal->y * normal->y, vertical = normal->z * normal->z;
    if (flags & ZN_MODEL_STEEP_ONLY) {
        if (vertical < 2.9929001f * flat) return 2;
    } else if (flags & ZN_MODEL_FACE_SLOPE) {
        if (0.332929f * flat < vertical) return 2;
    }
    return 0;
}

// Small props on fully lit ground take the full-light variant of their model.
bool FullLight(const Zones* zones, float x, float y, float spacing) {
    return spacing <= 76.8f && g_znTerrain.fullLight(zones->set.terrain, x, y);
}

struct Placer {
    Zones* zones = nullptr;
    unsigned level = 0;
    int cx = 0, cy = 0;
    float x0 = 0, y0 = 0, side = 0;
    // Why: a cell is populated thousands of times a step; clearing five props it may never use costs more
    // than placing the ones it does.
    ZnProp props[SLOTS_PER_CHUNK];
    unsigned candidate[SLOTS_PER_CHUNK];
    unsigned count = 0, flags = 0;
    bool exported = false;
    // Why: every candidate of the cell asks the same coarser cells; they are looked up once, at the first.
    KeepOutProps keepOut;
    bool keepOutGathered = false;

    // The props in candidate order, as the cell keeps them.
    void Sort() {
        bool ordered = true;
        for (unsigned i = 1; i < count; ++i) ordered = ordered && candidate[i - 1] < candidate[i];
        if (ordered) return;
        ZnProp sorted[SLOTS_PER_CHUNK];
        unsigned n = 0;
        for (unsigned k = 0; k < SLOTS_PER_CHUNK; ++k)
            for (unsigned i = 0; i < count; ++i)
                if (candidate[i] == k) sorted[n++] = props[i];
        for (unsigned i = 0; i < count; ++i) props[i] = sorted[i];
    }

    void Layer(const ZnLayerRef& ref);
    void Create(ZnDef* def, const ZnLayer& layer, const ZnZone* zone, unsigned m, MathVec2 p, MathVec3 normal,
                CRandom* random);
};

void Placer::Layer(const ZnLayerRef& ref) {
    const ZnLayer& layer = *ref.layer;
    ZnDef* def = const_cast<ZnDef*>(ref.def);
    if (layer.pattern > 4 || !layer.modelCount) return; // bad content, or nothing to place
    const ZnZone* zone = ref.zone;
    CRandom random;
    random.Initialize((((((uint32_t)cx << 4) ^ (uint32_t)cy) << 8 ^ level) << 12) ^ zone->seed);
    const float jitter = 0.4f * side;
    const float d = jitter - 2 * layer.spacing;
    // The noise patterns read one lattice point per cell and zone, the same for every candidate.
    const int nx = cx ^ (int)zone->seed, ny = cy ^ (int)zone->seed;
    float noise = 1;
    switch (layer.pattern) {
    case 1:
        noise = ZnNoise(0.5f, nx, ny) + ZnNoise(0.125f, nx, ny);
        break;
    case 2:
        noise = 2 * ZnNoise(0.5f, nx, ny);
        break;
    case 3:
        noise = 2.5f * ZnNoise(0.5f, nx, ny);
        break;
    default:
        break;
    }
    for (unsigned k = 0; k < SLOTS_PER_CHUNK; ++k) {
        if (flags & (1u << k)) continue;
        const float p = layer.pattern == 0 ? random.GetFloat() : noise;
        if (p > 1) continue;
        if (random.GetFloat() > layer.density * p) continue;
        float ox, oy;
        if (layer.pattern == 4) {
            ox = oy = d + layer.spacing;
        } else {
            ox = random.GetFloat() * d + layer.spacing;
            oy = random.GetFloat() * d + layer.spacing;
        }
        const MathVec2 point = {x0 + CANDIDATES[k].x * side + ox, y0 + CANDIDATES[k].y * side + oy};
        if (ref.coverage != 3 && !ZnZoneDiscInside(zones->set, zone, point, layer.spacing)) continue;
        if (level < ZONE_LEVEL_COUNT - 1) {
            if (!keepOutGathered) {
                keepOut.Gather(zones->map, level, cx, cy);
                keepOutGathered = true;
            }
            if (keepOut.Reach(point, layer.spacing)) continue;
        }
        const float u = random.GetFloat();
        unsigned chosen = layer.modelCount - 1;
        for (unsigned i = 0; i < layer.modelCount; ++i)
            if (u <= def->thresholds[layer.first + i]) {
                chosen = i;
                break;
            }
        if (chosen >= 256) continue; // bad content: the prop keeps its model index in a byte
        const unsigned m = layer.first + chosen;
        MathVec3 normal = {0, 0, 0};
        if (SiteGround(zones, point.x, point.y, layer.spacing, zone->height, def->modelFlags[m], &normal))
            continue;
        Resolve(zones, def, layer, m);
        if (level == 0 && !def->coverIndex[m]) continue; // a sprite the ground-cover list does not hold
        candidate[count] = k;
        Create(def, layer, zone, m, point, normal, &random);
        flags |= 1u << k;
    }
}

void Placer::Create(ZnDef* def, const ZnLayer& layer, const ZnZone* zone, unsigned m, MathVec2 p,
                    MathVec3 normal, CRandom* random) {
    const uint32_t modelFlags = def->modelFlags[m];
    ZnProp& prop = props[count++];
    prop.model = nullptr;
    prop.coverIndex = 0;
    prop.x = p.x, prop.y = p.y;
    if (modelFlags & ZN_MODEL_AT_ZONE_HEIGHT) {
        prop.z = zone->height;
    } else {
        MathVec3 ignored;
        g_znTerrain.altitude(zones->set.terrain, p.x, p.y, &prop.z, &ignored);
    }
    prop.timer = 1.5f;
    prop.opacity = 1;
    prop.scale = 1;
    prop.level = (uint8_t)level;
    prop.modelIndex = (uint8_t)(m - layer.first);
    prop.def = def;
    prop.layer = &layer;
    prop.frame = -1;
    prop.grIndex = prop.grCount = 0;
    ZnSet& set = zones->set;
    if (level == 0) {
        ZnOrient(zones, random->GetFloat() * TWO_PI, modelFlags, normal, p.x, p.y, &prop.forward, &prop.up);
        prop.coverIndex = def->coverIndex[m];
    } else {
        const MathVec3 position = {p.x, p.y, prop.z};
        if (!set.exportTarget) {
            // Why: the site test's full-light answer only picks the model's variant, so the light map is read
            // only for the props that make a model.
            const uint32_t variant =
                FullLight(zones, p.x, p.y, layer.spacing) ? ZN_MODEL_CREATE_FULL_LIGHT : 0;
            prop.model = ModelCreate(def->names[m].c_str(), &position, variant, nullptr);
            ModelSetDrawGroup(prop.model, ZN_DRAW_GROUP);
        }
        ZnOrient(zones, random->GetFloat() * TWO_PI, modelFlags, normal, p.x, p.y, &prop.forward, &prop.up);
        if (layer.scale != 0) {
            const float r = (modelFlags & ZN_MODEL_SMALL_SCALE) ? random->GetFloat() : 2 * random->GetFloat();
            prop.scale = MathRoundF((1 + layer.scale * (r - 1)) * 250) * 0.004f;
        }
        prop.opacity = ZnOpacityAt(zones->map, prop);
        if (prop.model) {
            ModelSetPosition(prop.model, &position, &prop.forward, &prop.up);
            ModelSetScale(prop.model, prop.scale);
            ModelSetImpostorDistance(prop.model, def->modelDistances[m]);
            ModelSetAlpha(prop.model, MathRoundUnsigned(prop.opacity * 255));
        }
    }
    if (set.exportTarget && !exported && !(modelFlags & ZN_MODEL_NO_EXPORT)) {
        const float radius = level ? prop.scale * def->models[m]->radius : 0;
        if (!set.exportNonZeroOnly || radius != 0)
            set.exportTarget->Add(
                {def->names[m].c_str(), {p.x, p.y, prop.z}, prop.forward, prop.up, radius, prop.scale});
    }
}

} // namespace

float ZnNoise(float f, int ix, int iy) {
    const float x = (float)ix * f, y = (float)iy * f;
    const float fx0 = floorf(x), fy0 = floorf(y);
    const int x0 = (int)fx0, y0 = (int)fy0;
    const float fx = x - fx0, fy = y - fy0;
    const float p = Lattice(x0, y0), q = Lattice(x0 + 1, y0), s = Lattice(x0, y0 + 1),
                t = Lattice(x0 + 1, y0 + 1);
    const float bottom = p + (q - p) * fx, top = s + (t - s) * fx;
    return bottom + (top - bottom) * fy;
}

unsigned ZnSiteTest(const Zones* zones, float x, float y, float spacing, float height, uint32_t flags,
                    MathVec3* normal) {
    if (SiteGround(zones, x, y, spacing, height, flags, normal)) return 2;
    return FullLight(zones, x, y, spacing) ? 1 : 0;
}

void ZnOrient(const Zones* zones, float angle, uint32_t flags, MathVec3 normal, float x, float y,
              MathVec3* forward, MathVec3* up) {
    if (normal.z == 0) {
        float altitude;
        g_znTerrain.altitude(zones->set.terrain, x, y, &altitude, &normal);
    }
    if (flags & ZN_MODEL_FACE_SLOPE) {
        MathVec3 flat = {normal.x, normal.y, 0};
        if (!FastNormalize(&flat)) return DefaultOrientation(angle, forward, up);
        *forward = flat;
        *up = {0, 0, -1};
    } else if (flags & ZN_MODEL_TILT) {
        TiltOrientation(angle, normal, forward, up);
    } else if (flags & ZN_MODEL_HALF_TILT) {
        MathVec3 n = {0.35f * normal.x, 0.35f * normal.y, 0.35f * normal.z - 0.65f};
        if (!FastNormalize(&n)) return DefaultOrientation(angle, forward, up);
        TiltOrientation(angle, n, forward, up);
    } else {
        DefaultOrientation(angle, forward, up);
    }
}

void ZnPopulateCell(Zones* zones, unsigned level, int cx, int cy) {
    ZnSet& set = zones->set;
    if (!set.reusableZones.empty()) ASSERT_TEXT("!m_reusableZoneArray.Count()");
    if (!set.reusableLayers.empty()) ASSERT_TEXT("!m_reusableLayerArray.Count()");
    if (!set.partitioned) return;
    const float side = ZN_CELL_UNITS * (float)(1u << level);
    const float x0 = (float)cx * side, y0 = (float)cy * side;
    const PartitionCellRect rect = set.partition.GetCellRect({x0, y0, x0 + side, y0 + side});
    const PartitionCellRect& last = set.cachedRect;
    if (!set.zoneCacheValid || rect.x0 != last.x0 || rect.y0 != last.y0 || rect.x1 != last.x1 ||
        rect.y1 != last.y1) {
        set.partition.Query(rect);
        const uint32_t stamp = ++set.queryStamp;
        const TArray<PartitionCell*>& cells = set.partition.Result();
        set.cachedZones.clear();
        for (unsigned c = 0; c < cells.Count(); ++c)
            for (IPartition::Tag* tag = cells[c]->tags.Head(); tag; tag = cells[c]->tags.Next(tag)) {
                ZnZone* zone = static_cast<ZnZone*>(tag->object);
                if (zone->queryStamp == stamp) continue;
                zone->queryStamp = stamp;
                set.cachedZones.push_back(zone);
            }
        // Why: the layers' order decides which candidates they take; keep the zones' order of creation.
        std::sort(set.cachedZones.begin(), set.cachedZones.end(),
                  [](const ZnZone* a, const ZnZone* b) { return a->firstVertex < b->firstVertex; });
        set.cachedRect = rect;
        set.zoneCacheValid = true;
    }
    set.reusableZones.assign(set.cachedZones.begin(), set.cachedZones.end());
    for (ZnZone* zone : set.reusableZones) {
        const unsigned coverage = ZnZoneCoverage(set, zone, level, cx, cy);
        if (!coverage || !zone->def) continue;
        for (const ZnLayer& layer : zone->def->layers)
            if (layer.level == level) set.reusableLayers.push_back({zone, zone->def, &layer, coverage});
    }
    if (!set.reusableLayers.empty()) {
        Placer placer;
        placer.zones = zones, placer.level = level, placer.cx = cx, placer.cy = cy;
        placer.x0 = x0, placer.y0 = y0, placer.side = side;
        const uint64_t key = CellKey(level, cx, cy);
        if (set.exportTarget) placer.exported = set.exportedCells.count(key) != 0;
        for (const ZnLayerRef& ref : set.reusableLayers) placer.Layer(ref);
        if (set.exportTarget && !placer.exported) set.exportedCells.insert(key);
        placer.Sort();
        if (placer.count) ZnCellStore(&zones->map, level, cx, cy, placer.props, placer.count, placer.flags);
    }
    set.reusableZones.clear();
    set.reusableLayers.clear();
}
