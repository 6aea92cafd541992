// MapChunkFuzz.cpp: the first byte picks one of the map's payload readers, the rest is its payload: the
// dependency list, the record headers of both encodings, the parameters, the mission, the visibility heights
// (decoded for every chunk of their table), the lights, the collision polygons with their path edges and
// the terrain textures' bloat, the props (imported, and bloated with the collision build over scripted
// collision data), the occluders with their nearby query, the locations in both stages and the
// environment, read with a name list and blended at points spread over the map, and the water chunk with a
// name list of 0 to 32 names; the shores with a camera walk over and off the map, the sound layer updated
// at points around its emitters, and the cube maps (their images through the DDS reader) with their queries;
// the zones in both stages, their cells populated; the sight payload, imported and asked about segments
// drawn from its own bytes, with and without a radius.
// Nothing asserts, leaks or reads outside the payload; a refused payload changes nothing.
#include "Engine/Map/Collision/Coll.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapEnv.h"
#include "Engine/Map/MapWater.h"
#include "Engine/Map/MapLocation.h"
#include "Engine/Map/MapOccluder.h"
#include "Engine/Map/MapProp.h"
#include "Engine/Map/Services/MsPathPack.h"
#include "Engine/Map/CubeMap.h"
#include "Engine/Map/MapSound.h"
#include "Engine/Map/Shr.h"
#include "Engine/Map/Zones/ZnLocal.h"
#include "Engine/Map/Sight/St.h"


#include "Base/Rtl/Random.h"

#include <cstdint>

static void ReadRecords(unsigned stage, const uint8_t* at, const uint8_t* end) {
    while (at < end) {
        unsigned tag = 0;
        uint32_t size = 0;
        const uint8_t* cursor = at;
        if (stage == MAP_STAGE_STRIP) {
            if (!MsChunkReadAny(stage, &cursor, end, &tag, nullptr)) return;
        } else {
            if (!MsChunkReadAny(stage, &cursor, end, &tag, &size)) return;
            cursor = at;
            if (!MsChunkSkip(stage, &cursor, end)) return;
        }
        at = cursor;
    }
}

static void ReadVisData(unsigned bytes, const uint8_t* data) {
    // Rectangles from one to four chunks across, so the table covers a part of the payload or all of it.
    const MapParams params = {{-3072, -3072, bytes % 2 ? 3072.0f : 6144.0f, 3072}, 0, {}};
    MapVisData* vis = MapVisDataLoad(params, bytes, data);
    if (!vis) return;
    MapVisCell cells[MAP_VIS_CHUNK_CELLS] = {};
    for (unsigned y = 0; y <= vis->chunksY; ++y)
        for (unsigned x = 0; x <= vis->chunksX; ++x) MapVisDataLowerHeights(vis, x, y, cells);
    MapVisDataDestroy(vis);
}

static const MathRect s_rect = {-6144, -6144, 6144, 6144};

static TArray<wchar> PropNames() {
    TArray<wchar> names;
    for (const wchar* name : {u"rock.mdl", u"bare.mdl", u"gone.mdl"}) {
        unsigned n = 0;
        while (name[n]) ++n;
        names.Add(name, n + 1);
    }
    names.Add(0);
    return names;
}

// rock.mdl: a footprint with layers, a portal and merging runs; bare.mdl: no vertices; gone.mdl: cannot
// be opened.
static bool ReadFakeCollision(const wchar* name, TArray<uint8_t>* vertices, TArray<uint8_t>* layers) {
    if (name[0] == u'g') return false;
    static const PropFootprintVertex rock[] = {
        {0, 0, 0, 0, 0, 0, 0},   {0, 0, 0, 0, 10, 1, 0},   {0, 2, 0, 0, 20, 0, 0}, {1, 0, 1, 2, 0, 0, -5},
        {1, 0, 0, 0, 10, 0, -5}, {1, 2, 0, 0, 10, 10, -5}, {2, 0, 0, 0, 5, 5, -9}, {0, 6, 2, 1, 30, 0, 0},
    };
    if (name[0] == u'r') vertices->Add((const uint8_t*)rock, sizeof(rock));
    const uint32_t layer[4] = {0, 0x41F00000, 0, 0}; // radius 30
    layers->Add((const uint8_t*)layer, sizeof(layer));
    return true;
}

static void ReadProps(const uint8_t* payload, unsigned bytes) {
    const TArray<wchar> names = PropNames();
    Props* props =
        PrImport(s_rect, bytes - 1, payload + 1, payload[0] & 2 ? &names : nullptr, payload[0] & 1);
    if (!props) return;
    uint32_t bits[2][100] = {};
    for (unsigned i = 0; i < 100; ++i) bits[0][i] = bits[1][i] = 0x55555555u << (i & 1);
    const uint32_t* const bitmaps[2] = {bits[0], bits[1]};
    PrUpdateView(props, {0, 0, -300}, {100, 100, 0}, 30000, bitmaps);
    PrDestroy(props);
}

static void BloatProps(const uint8_t* payload, unsigned bytes) {
    const TArray<wchar> names = PropNames();
    g_propReadCollision = ReadFakeCollision;
    TArray<uint8_t> out;
    if (PrBloat(bytes, payload, &names, nullptr, &out)) {
        // Why: the bloat copies the keys as they are; the import is the one that checks their props.
        if (Props* props = PrImport(s_rect, out.Count(), out.Ptr(), &names, 1)) PrDestroy(props);
    }
}

static void ReadOccluders(const uint8_t* payload, unsigned bytes) {
    Occluders* occluders = OccImport(bytes, payload);
    if (!occluders) return;
    TArray<MathVec3> points;
    unsigned count = 0;
    OccGetNear(occluders, {0, 0, 0}, &points, &count);
    if (points.Count() != count * OCC_POINTS) __builtin_trap();
    OccDestroy(occluders);
}

static void ReadLocations(const uint8_t* payload, unsigned bytes) {
    TArray<uint8_t> out;
    if (LocBloat(bytes, payload, &out)) {
        Locations* bloated = LocImport(out.Count(), out.Ptr());
        if (!bloated) __builtin_trap(); // the import takes whatever the bloat writes
        LocDestroy(bloated);
    }
    if (Locations* locations = LocImport(bytes, payload)) LocDestroy(locations);
}

static void ReadEnvironment(const uint8_t* payload, unsigned bytes) {
    TArray<wchar> names;
    for (const wchar* name : {u"sky_west.tga", u"sky_east.tga", u"SEA.tga"}) {
        unsigned n = 0;
        while (name[n]) ++n;
        names.Add(name, n + 1);
    }
    names.Add(0);
    CEnvironment* env = EnvLoad(s_rect, bytes, payload, &names, nullptr);
    if (!env) return;
    // Why: the points follow the payload, so a saved input replays the same updates.
    CRandom random;
    random.Initialize(bytes);
    for (unsigned i = 0; i < 16; ++i) {
        const MathVec3 at = {random.GetFloat() * 14000 - 7000, random.GetFloat() * 14000 - 7000, 0};
        EnvUpdate(env, nullptr, 0.05f, at, {0, 1, 0});
    }
    EnvFade(env, payload[0], payload[bytes - 1]);
    EnvDestroy(env);
}

static void ReadWater(const uint8_t* payload, unsigned bytes) {
    TArray<wchar> names;
    for (unsigned i = 0; i < payload[0] % 34u; ++i) names.Add(u"w.tga", 6);
    names.Add(0);
    if (MapWater* water = MapWaterLoad(bytes - 1, payload + 1, &names)) MapWaterDestroy(water);
}

static unsigned AcceptMaterial(HGrMaterial) {
    return 1;
}

static void ReadShore(const uint8_t* payload, unsigned bytes) {
    g_shrValidateMaterial = AcceptMaterial;
    TArray<wchar> names;
    names.Add(u"surf.dds", 9);
    names.Add(0);
    Shore* shore = ShrLoad(s_rect, bytes, payload, &names);
    if (!shore) return;
    // Why: the walk follows the payload, so a saved input replays the same steps.
    CRandom random;
    random.Initialize(bytes);
    MapVisSetAllVisible();
    const uint32_t white = 0xFFFFFFFF;
    TArray<HGrModel> models;
    for (unsigned i = 0; i < 24; ++i) {
        const MathVec3 camera = {random.GetFloat() * 30000 - 15000, random.GetFloat() * 30000 - 15000, -500};
        ShrSetLight(shore, {0, 0, random.GetFloat() * 2 - 1}, &white, 1, &white, random.GetFloat());
        ShrUpdate(shore, random.GetFloat(), random.GetFloat() * 20 - 10, camera);
        models.Trim(0);
        if (ShrGetModels(shore, &models) != models.Count()) __builtin_trap();
    }
    ShrDestroy(shore);
}

static HSound PlayNothing(const wchar* name, uint32_t) {
    return name && *name ? (HSound)(uintptr_t)1 : nullptr;
}
static void SetVolume(HSound, float volume) {
    if (!(volume >= 0 && volume <= 1)) __builtin_trap();
}
static void StopNothing(HSound, uint32_t) {}
static void CloseNothing(HSound) {}

static void ReadSounds(const uint8_t* payload, unsigned bytes) {
    g_mapSoundCalls = {PlayNothing, SetVolume, StopNothing, CloseNothing};
    TArray<wchar> names;
    for (const wchar* name : {u"wind.wav", u"theme.mp3", u"", u"sea.wav"}) {
        unsigned n = 0;
        while (name[n]) ++n;
        names.Add(name, n + 1);
    }
    MapSound* layer = MapSoundLoad(bytes, payload, &names);
    if (!layer) return;
    CRandom random;
    random.Initialize(bytes);
    for (unsigned i = 0; i < 16; ++i) {
        const MathVec3 at = {random.GetFloat() * 4000 - 2000, random.GetFloat() * 4000 - 2000, 0};
        if (i == 8) MapSoundEnable(layer, 0, 1);
        MapSoundUpdate(layer, at);
        if (layer->ambient.voices.Count() > MAP_SOUND_VOICES || layer->music.voices.Count() > MAP_SOUND_VOICES)
            __builtin_trap();
    }
    MapSoundDestroy(layer);
}

static void ReadCubeMaps(const uint8_t* payload, unsigned bytes) {
    // The old raw form brought to version 2: all of it, or nothing written.
    TArray<uint8_t> converted;
    if (CubeMapConvert(bytes, payload, &converted) ? converted.Count() < bytes : converted.Count() != 0)
        __builtin_trap();
    CubeMapSet* set = CubeMapLoad(bytes, payload, nullptr);
    if (!set) return;
    if (!CubeMapFindNearest(set, {0, 0, 0})) __builtin_trap();
    if (HGrTextureCube global = CubeMapGetGlobal(set, CUBE_MAP_KIND_GLOBAL)) HandleClose(global);
    CubeMapDestroy(set);
}

// Zones over a small map: loaded (17) or bloated from the stripped form and then loaded (18), every cell
// of levels 0-4 populated by an export, over the flat default ground and model files of radius 20.
static const MathRect s_zoneRect = {-1536, -1536, 1536, 1536};

static bool ReadFakeZoneModel(const wchar*, uint32_t* classFlags, TArray<uint8_t>* records) {
    *classFlags = 0;
    const uint32_t cylinder[4] = {1, 0x41A00000, 0x42C80000, 0}; // radius 20, size 100
    records->Add((const uint8_t*)cylinder, sizeof(cylinder));
    return true;
}

static void PopulateZones(Zones* zones) {
    TArray<ZnPlacement> placements;
    ZnGetPlacements(zones, 0, 0, &placements);
    for (unsigned i = 0; i < placements.Count(); ++i)
        if (!placements[i].fileName) __builtin_trap();
    ZnDestroy(zones);
}

static void ReadZones(const uint8_t* payload, unsigned bytes, bool stripped) {
    g_znReadModel = ReadFakeZoneModel;
    TArray<wchar> names;
    for (const wchar* name : {u"a.mdl", u"b.mdl", u"c.mdl", u"d.mdl", u"e.mdl", u"f.mdl"}) names.Add(name, 6);
    names.Add(0);
    if (!stripped) {
        if (Zones* zones = ZnLoad(s_zoneRect, 0, bytes, payload, &names)) PopulateZones(zones);
        return;
    }
    TArray<uint8_t> out;
    if (!ZnBloat(s_zoneRect, 0, bytes, payload, &out)) {
        if (out.Count()) __builtin_trap(); // a refused bloat leaves the buffer as it was
        return;
    }
    if (Zones* zones = ZnLoad(s_zoneRect, 0, out.Count(), out.Ptr(), &names)) PopulateZones(zones);
}

static void ReadSight(const uint8_t* payload, unsigned bytes) {
    const uint32_t guid[4] = {};
    Sight* sight = StImport(guid, s_rect, bytes, payload);
    if (!sight) return;
    CRandom random;
    random.Initialize(bytes);
    for (unsigned i = 0; i < sight->placements.Count(); ++i) StSetState(sight, sight->placements[i].key, i % 3);
    for (unsigned i = 0; i < 64; ++i) {
        auto coordinate = [&random] { return (random.GetFloat() - 0.5f) * 14000; };
        const MathVec3 from = {coordinate(), coordinate(), coordinate() * 0.1f};
        const MathVec3 to = {coordinate(), coordinate(), coordinate() * 0.1f};
        float fraction = -1;
        const unsigned hit = StTestSegment(sight, from, to, random.GetRange(0, 15), &fraction, i & 1 ? 0 : 25.0f);
        if (hit != (fraction < 1)) __builtin_trap();
    }
    StDestroy(sight);
}

int MapChunkFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 0x100000) return 0;
    const uint8_t* payload = data + 1;
    const unsigned bytes = (unsigned)size - 1;
    switch (data[0] % 20) {
    case 0: {
        TArray<wchar> names;
        if (MapPathRead(bytes, payload, &names)) {
            names.Add(0);
            TArray<uint8_t> written;
            MapPathWrite(names, &written);
        }
        break;
    }
    case 1:
        ReadRecords(payload[0] % MAP_STAGES, payload + 1, payload + bytes);
        break;
    case 2: {
        MapParams params = {};
        MapParamsLoad(&params, u"fuzz.map", bytes, payload);
        break;
    }
    case 3: {
        MapMission mission;
        MapMissionCreate(&mission);
        MapMissionLoad(&mission, bytes, payload);
        break;
    }
    case 4:
        ReadVisData(bytes, payload);
        break;
    case 5: {
        MapLight* lights = MapLightCreate();
        MapLightLoad(lights, bytes, payload);
        MapLightDestroy(lights);
        break;
    }
    case 6: {
        Coll* collision = CollLoad(bytes, payload, 1);
        TArray<CollPathEdge> edges;
        TArray<CollPoint> points;
        CollAppendPathEdges(collision, &edges, &points);
        if (collision) CollDestroy(collision);
        break;
    }
    case 7: {
        TArray<uint8_t> out;
        MapBloatTerrainTexture(bytes, payload, &out);
        break;
    }
    case 8:
        ReadProps(payload, bytes);
        break;
    case 9:
        BloatProps(payload, bytes);
        break;
    case 10:
        ReadOccluders(payload, bytes);
        break;
    case 11:
        ReadLocations(payload, bytes);
        break;
    case 12:
        ReadEnvironment(payload, bytes);
        break;
    case 13:
        ReadWater(payload, bytes);
        break;
    case 14:
        ReadShore(payload, bytes);
        break;
    case 15:
        ReadSounds(payload, bytes);
        break;
    case 16:
        ReadCubeMaps(payload, bytes);
        break;
    case 17:
        ReadZones(payload, bytes, false);
        break;
    case 18:
        ReadZones(payload, bytes, true);
        break;
    case 19:
        ReadSight(payload, bytes);
        break;
    }
    return 0;
}
