// MapDataTest.cpp: whole map files loaded, created, bloated and destroyed through the chunk system, with the
// scripted terrain and path layers.
#include "Engine/Map/Collision/Coll.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapEnv.h"

#include "Engine/Map/Tests/MapFakeLayers.h"
#include "Engine/Map/Tests/MapLogCapture.h"
#include "Engine/Map/Tests/MapWriter.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Services/Riff.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The buffer starts zeroed, so the returned string ends at the first zero after what FileIdToPath
// wrote. The dependency test uses such a name both for a map and for an entry in its list.
std::u16string ArchiveName(uint32_t fileId) {
    wchar path[8] = {};
    FileIdToPath(fileId, path);
    return path;
}

// Passed to the writer as well as to the loader: the parameters' GUID is masked with the name, so
// a file written under one name and loaded under another would not give back the same GUID. Log
// messages show it with a forward slash, as Maps/small.map.
const std::u16string DISK_NAME = u"Maps\\small.map";

// The fake terrain's record of importing the small map's terrain payload of stage, with extra bytes before
// it.
std::string TerrainImport(unsigned stage = MAP_STAGE_BLOAT, size_t extra = 0) {
    // The size comes from writing the same payload again for the same rectangle, so the expected
    // text follows the writer and not a fixed number.
    return "TrnImport " + std::to_string(MapWriteTerrain(stage, {-3072, -3072, 3072, 3072}).size() + extra);
}

// The fake path's record of importing the small map's bloated path payload.
std::string PathImport() {
    return "PathCreateFromData " +
           std::to_string(MapWritePath(MAP_STAGE_BLOAT, {-3072, -3072, 3072, 3072}).size());
}

// TearDown requires that no fake layer is still alive, so a test has to destroy each map it loads
// or creates. A failed load must have released its own layers by then.
struct MapFixture : ::testing::Test {
    void SetUp() override { MapFakeReset(); }
    void TearDown() override { EXPECT_EQ(MapFakeGetLive(), 0u); }

    MapContext* Load(const MapBytes& bytes, const std::u16string& name = DISK_NAME) {
        MsProgress progress;
        MapContext* map =
            MapDataLoad(MAP_TYPE_CLIENT, name.c_str(), 0, (unsigned)bytes.size(), bytes.data(), &progress);
        EXPECT_EQ(progress.Depth(), 1u); // the caller's tracker is left as it was, also on failure
        return map;
    }
    std::vector<std::string> Calls() const { return MapFakeGetCalls(); }
};

// The chunk of id in a written container, or empty.
MapBytes ChunkOf(const TArray<uint8_t>& file, uint32_t id) {
    // Opened for reading with flags 0. The bytes are copied out while the chunk is locked, and the
    // handle is closed before returning, so the result does not depend on the container.
    HRiff riff = RiffOpen(0, file.Count(), file.Ptr());
    unsigned bytes = 0;
    const void* data = RiffChunkLock(riff, id, &bytes);
    MapBytes chunk;
    // A chunk that is not there gives a null pointer. It was never locked then, so the unlock
    // stays inside this branch.
    if (data) {
        chunk.assign((const uint8_t*)data, (const uint8_t*)data + bytes);
        RiffChunkUnlock(riff, id);
    }
    HandleClose(riff);
    return chunk;
}

} // namespace

// The stage takes the top four bits, the type the next four and the kind the low 24. Stage 2, type
// 1 and kind 2 give 0x20000000 + 0x01000000 + 2 = 0x21000002.
TEST(MapChunkId, StageTypeAndKind) {
    EXPECT_EQ(MapChunkId(MAP_STAGE_BLOAT, MAP_CHUNK_TYPE_DATA, MAP_CHUNK_TERRAIN), 0x20000002u);
    EXPECT_EQ(MapChunkId(MAP_STAGE_BLOAT, MAP_CHUNK_TYPE_DEPENDENCIES, MAP_CHUNK_TERRAIN), 0x21000002u);
    EXPECT_EQ(MapChunkId(MAP_STAGE_STRIP, MAP_CHUNK_TYPE_DATA, MAP_CHUNK_TERRAIN), 0x10000002u);
    EXPECT_EQ(MapChunkId(MAP_STAGE_STRIP, MAP_CHUNK_TYPE_DEPENDENCIES, MAP_CHUNK_TERRAIN), 0x11000002u);
    // Stage 16 would need a fifth bit, and kind 1 << 24 would spill into the type's bits and pass
    // for another chunk's id. Both stop the program instead of being cut to fit.
    EXPECT_DEATH(MapChunkId(16, 0, 0), "stage < 16");
    EXPECT_DEATH(MapChunkId(0, 0, 1u << 24), "baseId < \\(1 << TYPE_SHIFT\\)");
}

using MapDataLoadTest = MapFixture;

TEST_F(MapDataLoadTest, SmallMapFillsItsLayersAndProgressReachesOne) {
    MapDesc desc = MapDescSmall(MAP_STAGE_BLOAT, DISK_NAME);
    const MapBytes bytes = MapWriteFile(desc);
    // The lambda captures nothing, so it can serve as a plain callback; the vector reaches it
    // through the value pointer.
    std::vector<float> reports;
    MsProgress progress([](void* value, float f) { static_cast<std::vector<float>*>(value)->push_back(f); },
                        &reports);
    MapLogCapture log;
    MapContext* map =
        MapDataLoad(MAP_TYPE_CLIENT, DISK_NAME.c_str(), 0, (unsigned)bytes.size(), bytes.data(), &progress);
    ASSERT_TRUE(map);
    EXPECT_EQ(log.Count(LOG_ERROR), 0u);
    ASSERT_FALSE(reports.empty());
    EXPECT_FLOAT_EQ(reports.back(), 1.0f);
    // Equal neighbours are allowed; what must not happen is a report lower than the one before it.
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));

    EXPECT_EQ(map->params.rect.x0, -3072.0f);
    EXPECT_EQ(map->params.rect.y1, 3072.0f);
    EXPECT_EQ(map->params.guid[0], 0x11111111u); // unmasked with the file's name
    // The texture mode is read without a map, so it is state shared by the whole module. Loading
    // sets it, and destroying the map has to put it back to 0, as checked below.
    EXPECT_EQ(MapParamsGetTexMode(), 1u);
    ASSERT_EQ(MapMissionGetStartCount(map, 0), 1u);
    EXPECT_EQ(MapMissionGetStartPoint(map, 0, 0)->value, 7u);
    // The only start point has index 0; an index past the end gives null. List 1 exists as a query
    // but counts zero.
    EXPECT_EQ(MapMissionGetStartPoint(map, 0, 1), nullptr);
    EXPECT_EQ(MapMissionGetStartCount(map, 1), 0u);
    ASSERT_TRUE(map->lights);
    EXPECT_EQ(map->lights->handles.Count(), 1u);
    ASSERT_TRUE(map->collision);
    EXPECT_EQ(map->collision->polygons.Count(), 0u); // a client map keeps no polygons
    EXPECT_TRUE(map->terrain && map->path && map->pathEngine);
    EXPECT_EQ(map->visData, nullptr);
    ASSERT_TRUE(map->environment);
    EXPECT_EQ(map->environment->envArray.Count(), 2u);
    // Terrain comes first, then the path, then the path engine. The log taken after the destroy
    // shows the same three going in reverse, so no layer outlives one created before it.
    EXPECT_EQ(Calls(), (std::vector<std::string>{TerrainImport(), PathImport(), "PeCreate 0"}));

    MapDataDestroy(map);
    EXPECT_EQ(MapParamsGetTexMode(), 0u);
    EXPECT_EQ(Calls(), (std::vector<std::string>{TerrainImport(), PathImport(), "PeCreate 0", "PeDestroy",
                                                 "PathDestroy", "TrnFree"}));
}

TEST_F(MapDataLoadTest, OldParametersSelectTheSimpleTextureMode) {
    MapDesc desc = MapDescSmall(MAP_STAGE_BLOAT, DISK_NAME);
    const uint32_t guid[4] = {};
    // With 0 as the second argument the loaded parameters report version 1 and the texture mode
    // stays 0, while the small map's own parameters give mode 1.
    MapDescFind(desc, MAP_CHUNK_PARAMS).data = MapWriteParams({-3072, -3072, 3072, 3072}, 0, guid, DISK_NAME);
    MapContext* map = Load(MapWriteFile(desc));
    ASSERT_TRUE(map);
    EXPECT_EQ(MapParamsVersion(map->params), 1u);
    EXPECT_EQ(MapParamsGetTexMode(), 0u);
    MapDataDestroy(map);
}

// The expected calls show how far each load came. Header and parameter errors stop it before the
// terrain, a mission error comes after the terrain but before the path, and light and environment
// errors come after the path but before the path engine.
TEST_F(MapDataLoadTest, BrokenFilesFailWithTheChunkNamedAndEarlierLayersDestroyed) {
    struct Case {
        const char* name;
        void (*change)(MapDesc&);
        const char* message;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"no header",
         [](MapDesc& d) { MapDescRemove(d, MAP_CHUNK_HEADER); },
         "Map 'Maps/small.map' missing chunk 'Header Bloated Data'",
         {}},
        {"header version",
         [](MapDesc& d) { MapDescFind(d, MAP_CHUNK_HEADER).data = MapWriteHeader(2); },
         "Map 'Maps/small.map' corrupt chunk 'Header Bloated Data'",
         {}},
        {"parameters signature",
         [](MapDesc& d) { MapDescFind(d, MAP_CHUNK_PARAMS).data[0] ^= 1; },
         "corrupt chunk 'Map Parameters Bloated Data'",
         {}},
        {"mission signature",
         [](MapDesc& d) { MapDescFind(d, MAP_CHUNK_MISSION).data[0] ^= 1; },
         "corrupt chunk 'Mission Bloated Data'",
         {TerrainImport(), "TrnFree"}},
        {"terrain the map's rectangle cannot hold",
         [](MapDesc& d) {
             // Without its chunk the terrain is created instead of imported, and the script makes
             // that creation fail. The error still names the terrain chunk, and no TrnFree follows
             // because there is no terrain to free.
             MapDescRemove(d, MAP_CHUNK_TERRAIN);
             MapFakeGetScript().terrainCreateFails = true;
         },
         "corrupt chunk 'Terrain Bloated Data'",
         {"TrnCreate 0"}},
        {"light cut",
         [](MapDesc& d) { MapDescFind(d, MAP_CHUNK_LIGHT).data.pop_back(); },
         "corrupt chunk 'Light Bloated Data'",
         {TerrainImport(), PathImport(), "PathDestroy", "TrnFree"}},
        {"environment cut",
         [](MapDesc& d) { MapDescFind(d, MAP_CHUNK_ENVIRONMENT).data.pop_back(); },
         "corrupt chunk 'Environment Bloated Data'",
         {TerrainImport(), PathImport(), "PathDestroy", "TrnFree"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the calls and script flags left by the previous case. It has to run before the
        // change, since one of the changes sets a script flag that a later reset would wipe out.
        MapFakeReset();
        MapDesc desc = MapDescSmall(MAP_STAGE_BLOAT, DISK_NAME);
        c.change(desc);
        MapLogCapture log;
        EXPECT_EQ(Load(MapWriteFile(desc)), nullptr);
        EXPECT_EQ(log.Count(LOG_ERROR, c.message), 1u);
        EXPECT_EQ(Calls(), c.calls);
        // Checked in each case, so a layer left behind is reported under the name of the case that
        // left it.
        EXPECT_EQ(MapFakeGetLive(), 0u);
    }
}

TEST_F(MapDataLoadTest, DependencyListsAreCheckedBeforeTheirChunk) {
    struct Case {
        const char* name;
        MapBytes list;
        // Decides which names the list may hold, because the rules differ between a map from the
        // archive and one from disk.
        std::u16string fileName;
        const char* message; // null: the map loads
    };
    // In an archive map, archive id names and relative names pass, while absolute, rooted and
    // climbing ones are refused. Tex\..\..\a.dds goes one folder down and two up, so it ends above
    // its start. The same kind of absolute name passes in a disk map.
    const Case cases[] = {
        {"4 bytes", {0x30, 0x98, 0x93, 0x29}, DISK_NAME, "MapPath: Invalid size"},
        {"old signature", MapWriteDependencies({u"a.dds"}, 0x76981124), DISK_NAME, nullptr},
        {"archive id name in an archive map", MapWriteDependencies({ArchiveName(0x12345)}), ArchiveName(77),
         nullptr},
        {"relative name in an archive map", MapWriteDependencies({u"Tex\\a.dds"}), ArchiveName(77), nullptr},
        {"absolute name in an archive map", MapWriteDependencies({u"C:\\Windows\\a.dds"}), ArchiveName(77),
         "MapPath: Invalid filename 'C:\\Windows\\a.dds'"},
        {"rooted name in an archive map", MapWriteDependencies({u"/etc/passwd"}), ArchiveName(77),
         "MapPath: Invalid filename '/etc/passwd'"},
        {"climbing name in an archive map", MapWriteDependencies({u"Tex\\..\\..\\a.dds"}), ArchiveName(77),
         "MapPath: Invalid filename"},
        {"absolute name in a disk map", MapWriteDependencies({u"C:\\art\\a.dds"}), DISK_NAME, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapFakeReset();
        // Written under the name it is later loaded with, so that the dependency list is the only
        // thing that differs from an intact map.
        MapDesc desc = MapDescSmall(MAP_STAGE_BLOAT, c.fileName);
        MapBytes file = MapWriteFile(desc);
        // The list goes in beside the terrain's data.
        HRiff riff = RiffOpen(RIFF_CREATE_WRITE, (unsigned)file.size(), file.data());
        // Stage 2 and type 1 give 0x21000002, the dependency chunk that belongs to the bloated
        // terrain data. The bytes go in raw, so a malformed list reaches the loader unchanged.
        TArray<uint8_t>* list = RiffChunkWriteLock(riff, MapChunkId(2, 1, MAP_CHUNK_TERRAIN));
        list->Add(c.list.data(), (unsigned)c.list.size());
        RiffChunkWriteUnlock(riff, MapChunkId(2, 1, MAP_CHUNK_TERRAIN));
        TArray<uint8_t> written;
        // The container with the added chunk comes out in a new array; the load below reads that
        // array and not the bytes it was opened on.
        RiffWrite(riff, &written);
        HandleClose(riff);

        MapLogCapture log;
        MapContext* map = Load(MapBytes(written.Ptr(), written.Term()), c.fileName);
        if (!c.message) {
            EXPECT_TRUE(map);
            EXPECT_EQ(log.Count(LOG_ERROR), 0u);
            // Destroyed before the next case resets the fakes, and only if the load gave a map, so
            // a failed expectation does not turn into a crash.
            if (map) MapDataDestroy(map);
            continue;
        }
        EXPECT_EQ(map, nullptr);
        // A refused list logs two errors: one with the exact reason and one naming the chunk. The
        // second says Dependencies, which shows that the list failed and not the terrain's data.
        EXPECT_EQ(log.Count(LOG_ERROR, c.message), 1u);
        EXPECT_EQ(log.Count(LOG_ERROR, "corrupt chunk 'Terrain Bloated Dependencies'"), 1u);
    }
}

TEST_F(MapDataLoadTest, AbsentChunksAreCreatedEmptyOrSkipped) {
    MapDesc desc = MapDescSmall(MAP_STAGE_BLOAT, DISK_NAME);
    // The terrain, environment, header and parameters stay in the file. These kinds are optional:
    // the load succeeds without them.
    for (unsigned kind : {MAP_CHUNK_PATH, MAP_CHUNK_LIGHT, MAP_CHUNK_MISSION, MAP_CHUNK_COLLISION, MAP_CHUNK_SHORE,
                          MAP_CHUNK_SOUND, MAP_CHUNK_CUBEMAP})
        MapDescRemove(desc, kind);
    MapContext* map = Load(MapWriteFile(desc));
    ASSERT_TRUE(map);
    EXPECT_TRUE(map->path && map->lights && map->collision);
    EXPECT_TRUE(map->shore && map->sounds && map->cubeMaps);
    EXPECT_TRUE(map->sight && map->zones);
    EXPECT_EQ(map->lights->handles.Count(), 0u);
    EXPECT_EQ(MapMissionGetStartCount(map, 2), 1u); // each list of an empty mission holds one zero entry
    MathVec3 point, direction;
    // The empty mission also supplies a default view, which is why these values are known without
    // a mission chunk.
    MapMissionGetView(map, &point, &direction);
    EXPECT_EQ(point.z, -7000.0f);
    EXPECT_EQ(direction.y, 1.0f);
    // The terrain is still imported, as its chunk remained. The path is created instead of
    // imported, and the engine is made after it as usual.
    EXPECT_EQ(Calls(), (std::vector<std::string>{TerrainImport(), "PathCreate 0", "PeCreate 0"}));
    MapDataDestroy(map);
}

// Empty input, plain text and a container of another type all end in the same single error, and
// TearDown confirms that nothing was left alive.
TEST_F(MapDataLoadTest, NotAContainer) {
    const struct {
        const char* name;
        MapBytes bytes;
    } cases[] = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o', ' '}},
        {"model container type", {'f', 'f', 'v', 'c', 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MapLogCapture log;
        EXPECT_EQ(Load(c.bytes), nullptr);
        EXPECT_EQ(log.Count(LOG_ERROR, "Map 'Maps/small.map' is not a valid riff type"), 1u);
    }
}

TEST_F(MapDataLoadTest, CreatedMapHasEveryLayerEmpty) {
    MsProgress progress;
    // The two numbers are sizes, not corners. The rectangle is centred on the origin, so a width
    // of 6144 runs from -3072 to 3072.
    MapContext* map = MapDataCreate(MAP_TYPE_CLIENT, {6144, 6144}, &progress);
    EXPECT_FLOAT_EQ(progress.Current(), 1.0f);
    EXPECT_EQ(map->params.rect.x0, -3072.0f);
    EXPECT_EQ(map->params.rect.x1, 3072.0f);
    EXPECT_EQ(map->params.flags, 0x03000020u);
    EXPECT_TRUE(map->terrain && map->path && map->pathEngine && map->lights && map->collision);
    ASSERT_TRUE(map->environment);
    // The environment object exists but holds no entries, unlike the small map's, which has two.
    EXPECT_EQ(map->environment->envArray.Count(), 0u);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"TrnCreate 0", "PathCreate 0", "PeCreate 0"}));
    MapDataDestroy(map);
}

using MapDataBloatTest = MapFixture;

TEST_F(MapDataBloatTest, StrippedMapBecomesLoadable) {
    MapDesc desc = MapDescSmall(MAP_STAGE_STRIP, DISK_NAME);
    // A kind without a bloat handler, with a dependency list: copied byte for byte, its names renamed.
    MapDescChunk& shore = MapDescFind(desc, MAP_CHUNK_SHORE);
    const MapBytes shorePayload = MapWriteShore({{0, 0, 1, 1, {{0, 0}, {100, 100}}, 1}});
    shore.data = shorePayload;
    shore.hasList = true;
    shore.list = {u"a.dds", u"b.dds"};
    const MapBytes source = MapWriteFile(desc);

    TArray<uint8_t> out;
    MsProgress progress;
    // Puts an X before each name, so a.dds becomes Xa.dds, and counts its calls through value. A
    // name that skipped the callback would show both in the count and in the written list.
    auto rename = [](const wchar* name, unsigned chars, wchar* buffer, void* value) -> const wchar* {
        ++*static_cast<unsigned*>(value);
        buffer[0] = u'X';
        // Each pass writes one character and a zero after it, and the bound keeps both inside the
        // buffer. With chars = 8 the last pass is i = 5, filling places 6 and 7: X, six characters
        // and the zero.
        for (unsigned i = 0; name[i] && i + 2 < chars; ++i) buffer[i + 1] = name[i], buffer[i + 2] = 0;
        return buffer;
    };
    unsigned renamed = 0;
    MapLogCapture log;
    ASSERT_EQ(MapDataBloat(DISK_NAME.c_str(), (unsigned)source.size(), source.data(), MAP_TYPE_CLIENT,
                           MAP_STAGE_BLOAT, &progress, &out, rename, &renamed),
              1u);
    EXPECT_EQ(log.Count(LOG_ERROR), 0u);
    // The shore's, the water's, the environment's and the sounds' names.
    EXPECT_EQ(renamed, 2u + MapWaterNames().size() + MAP_ENV_SMALL_NAMES.size() + 3u);
    EXPECT_FLOAT_EQ(progress.Current(), 1.0f);
    EXPECT_EQ(RiffGetType(out.Count(), out.Ptr()), 3u);

    // The payload keeps its bytes but moves to the bloated stage's id. Only the list beside it
    // changes, since that is where the names are.
    EXPECT_EQ(ChunkOf(out, MapChunkId(2, 0, MAP_CHUNK_SHORE)), shorePayload);
    EXPECT_EQ(ChunkOf(out, MapChunkId(2, 1, MAP_CHUNK_SHORE)), MapWriteDependencies({u"Xa.dds", u"Xb.dds"}));
    EXPECT_EQ(ChunkOf(out, MapChunkId(2, 0, MAP_CHUNK_HEADER)), MapWriteHeader());
    const MapBytes terrain = ChunkOf(out, MapChunkId(2, 0, MAP_CHUNK_TERRAIN));
    // The bloated terrain starts with these four bytes. They are the extra 4 in the import size
    // expected below: the stripped payload's size plus 4.
    EXPECT_EQ(MapBytes(terrain.begin(), terrain.begin() + 4), MapBytes({'T', 'R', 'N', 'B'}));
    // The terrain is built into the bloat state from the new chunk, and the path from the state.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"TrnDataBloat", TerrainImport(MAP_STAGE_STRIP, 4),
                                                 "PathBloat", "TrnFree"}));

    // The output must also pass the real loader, which covers the chunks not compared above.
    MapContext* map = Load(MapBytes(out.Ptr(), out.Term()));
    ASSERT_TRUE(map);
    MapDataDestroy(map);
}

// Each case breaks one thing in a stripped map and expects one error naming the stripped chunk.
// The last removes the terrain, yet the path is blamed, because the path is built from the
// terrain's state.
TEST_F(MapDataBloatTest, FailuresWriteNothing) {
    struct Case {
        const char* name;
        void (*change)(MapDesc&);
        const char* message;
    };
    const Case cases[] = {
        {"no header", [](MapDesc& d) { MapDescRemove(d, MAP_CHUNK_HEADER); },
         "missing chunk 'Header Stripped Data'"},
        {"terrain refused", [](MapDesc&) { MapFakeGetScript().terrainBloatFails = true; },
         "corrupt chunk 'Terrain Stripped Data'"},
        {"collision cut", [](MapDesc& d) { MapDescFind(d, MAP_CHUNK_COLLISION).data.pop_back(); },
         "corrupt chunk 'Collision Stripped Data'"},
        {"path without terrain", [](MapDesc& d) { MapDescRemove(d, MAP_CHUNK_TERRAIN); },
         "corrupt chunk 'Path Stripped Data'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapFakeReset();
        MapDesc desc = MapDescSmall(MAP_STAGE_STRIP, DISK_NAME);
        c.change(desc);
        const MapBytes source = MapWriteFile(desc);
        TArray<uint8_t> out;
        // A marker byte: the array must still hold just this one element after the failure, so
        // neither partial output nor a cleared array gets through.
        out.Add(42);
        MsProgress progress;
        MapLogCapture log;
        EXPECT_EQ(MapDataBloat(DISK_NAME.c_str(), (unsigned)source.size(), source.data(), MAP_TYPE_CLIENT,
                               MAP_STAGE_BLOAT, &progress, &out, nullptr, nullptr),
                  0u);
        EXPECT_EQ(log.Count(LOG_ERROR, c.message), 1u);
        EXPECT_EQ(out.Count(), 1u);
        // A failed bloat has to close the progress steps it opened, or the caller's tracker would
        // go on at the wrong level.
        EXPECT_EQ(progress.Depth(), 1u);
        EXPECT_EQ(MapFakeGetLive(), 0u);
    }
}
