// MapWriter.cpp: the map writer of the tests and tools.
#include "Engine/Map/Tests/MapWriter.h"

#include "Engine/Map/MapEnv.h"
#include "Engine/Map/MapLocation.h"
#include "Engine/Map/MapOccluder.h"
#include "Engine/Map/MapProp.h"
#include "Engine/Map/MapWater.h"
#include "Engine/Map/Services/MsChunk.h"

#include "Base/Services/Riff.h"
#include "Engine/Gr/Img/ImgFile.h"
#include "Tools/Terrain/TwTerrain.h"
#include "Engine/Map/Path/PathConvert.h"
#include "Engine/Map/Path/PathObstacle.h"
#include "Tools/Path/PwPath.h"

#include <algorithm>
#include <cstring>

namespace {
// Why: resize and copy rather than insert, which g++ 12 wrongly warns about for small types.
void PutBytes(MapBytes* out, const void* bytes, size_t count) {
    // The old size is kept as an offset because resize may move the storage. For the same reason
    // the source must not lie inside the output. With a count of 0 the copy is skipped, so an
    // empty vector's pointer is never handed to memcpy.
    const size_t at = out->size();
    out->resize(at + count);
    if (count) memcpy(out->data() + at, bytes, count);
}
// Writes the value's bytes as they lie in memory, so its type alone decides the width in the file.
// Where a literal or a size is passed, the callers name the type explicitly; dropping it would
// shift everything that follows.
template <typename T> void Put(MapBytes* out, T value) {
    PutBytes(out, &value, sizeof(T));
}
} // namespace

MapBytes MapWriteHeader(uint32_t version) {
    MapBytes out;
    Put<uint32_t>(&out, MAP_HEADER_SIGNATURE);
    Put<uint32_t>(&out, version);
    return out;
}

// Takes the same file name the map will be loaded under, because the identifier is stored mixed
// with a mask made from that name.
MapBytes MapWriteParams(MathRect rect, uint32_t flags, const uint32_t guid[4],
                        const std::u16string& fileName) {
    MapBytes out;
    Put<uint32_t>(&out, 0x5943eeef);
    Put<uint8_t>(&out, 2);
    Put(&out, rect.x0);
    Put(&out, rect.y0);
    Put(&out, rect.x1);
    Put(&out, rect.y1);
    Put(&out, flags);
    const uint32_t mask = MapParamsGuidMask(fileName.c_str());
    // XOR with the same mask restores the word, so a reader with another name's mask gets a
    // different identifier.
    for (unsigned i = 0; i < 4; ++i) Put<uint32_t>(&out, guid[i] ^ mask);
    return out;
}

// Counts are 16-bit, so a list must stay below 65536 entries or its count wraps while all its
// entries are still written.
MapBytes MapWriteMission(const MapDescMission& mission) {
    MapBytes out;
    Put<uint32_t>(&out, 0x40010020);
    Put<uint8_t>(&out, 10);
    Put(&out, mission.viewPoint);
    Put(&out, mission.viewDir);
    for (const std::vector<MapDescStart>& list : mission.lists) {
        Put<uint16_t>(&out, (uint16_t)list.size());
        for (const MapDescStart& start : list) {
            Put(&out, start.x);
            Put(&out, start.y);
            Put(&out, start.angle);
            Put(&out, start.value);
        }
    }
    // No flag marks the second kind of list. When it is left out the chunk simply ends, and only
    // the bytes that remain tell a reader which form it has.
    if (mission.hasList2) {
        Put<uint16_t>(&out, (uint16_t)mission.list2.size());
        for (const MathVec2& point : mission.list2) {
            Put(&out, point.x);
            Put(&out, point.y);
        }
    }
    return out;
}

// Builds a table of one 32-bit offset per grid cell, followed by the records of the cells that are
// present. Offsets count from the start of the table: in a 2 by 1 grid the table takes 8 bytes and
// the first record starts at 8.
MapBytes MapWriteVisData(float heightOffset, unsigned chunksX, unsigned chunksY,
                         const std::vector<MapDescVisChunk>& chunks) {
    // Filling with 0xFF marks each cell as absent until its offset is stored, which also covers a
    // chunk list shorter than the grid.
    MapBytes block(4 * chunksX * chunksY, 0xFF);
    for (unsigned i = 0; i < chunks.size() && i < chunksX * chunksY; ++i) {
        if (!chunks[i].present) continue;
        // Taken before the record is appended, since the end of the block is where it will start.
        const uint32_t offset = (uint32_t)block.size();
        memcpy(block.data() + 4 * i, &offset, 4);
        Put(&block, chunks[i].base);
        Put(&block, chunks[i].scale);
        PutBytes(&block, chunks[i].codes.data(), chunks[i].codes.size());
    }
    MapBytes out;
    Put<uint32_t>(&out, 0x44534956);
    Put<uint32_t>(&out, 0);
    Put(&out, heightOffset);
    // The size covers the table and the records together, so it can be written only once the block
    // is complete.
    Put<uint32_t>(&out, (uint32_t)block.size());
    PutBytes(&out, block.data(), block.size());
    return out;
}

MapBytes MapWriteLights(const std::vector<MapDescLight>& lights) {
    MapBytes out;
    Put<uint32_t>(&out, 0x4554494c);
    Put<uint8_t>(&out, 2);
    Put<uint16_t>(&out, (uint16_t)lights.size());
    // Members go out one at a time, so padding in the description's struct never reaches the file.
    for (const MapDescLight& light : lights) {
        Put(&out, light.x);
        Put(&out, light.y);
        Put(&out, light.z);
        Put(&out, light.rangeNear);
        Put(&out, light.rangeFar);
        PutBytes(&out, light.rgb, 3);
        Put(&out, light.intensityCode);
    }
    return out;
}

MapBytes MapWriteCollision(const std::vector<MapDescPolygon>& polygons) {
    MapBytes out;
    Put<uint32_t>(&out, 0xfa9a8550);
    Put<uint8_t>(&out, 0);
    Put<uint16_t>(&out, (uint16_t)polygons.size());
    // The total over all polygons stands ahead of the first one, so it needs a pass of its own.
    // The small map's single triangle gives one polygon and a total of 3.
    size_t total = 0;
    for (const MapDescPolygon& polygon : polygons) total += polygon.vertices.size();
    Put<uint16_t>(&out, (uint16_t)total);
    for (const MapDescPolygon& polygon : polygons) {
        // The count is one byte: 255 vertices are the most a polygon can have before it wraps.
        Put<uint8_t>(&out, (uint8_t)polygon.vertices.size());
        for (const MapDescPolygon::Vertex& vertex : polygon.vertices) {
            Put(&out, vertex.x);
            Put(&out, vertex.y);
            Put(&out, vertex.flags);
        }
    }
    return out;
}

// There is no name count; the list runs to the end of its chunk. The signature and the version
// take 5 bytes, the offset at which MapReadNames begins.
MapBytes MapWriteDependencies(const std::vector<std::u16string>& names, uint32_t signature) {
    MapBytes out;
    Put(&out, signature);
    Put<uint8_t>(&out, 1);
    for (const std::u16string& name : names) {
        // Two bytes a character and one more character for the terminator: "sea.tga" takes 16
        // bytes.
        PutBytes(&out, name.c_str(), 2 * (name.size() + 1));
    }
    return out;
}

// Turns a description into a whole container file. A kind can yield a data chunk, a dependency
// chunk, both or neither, with ids formed from the description's stage. The payloads must already
// be in that stage's form, since nothing is converted here.
MapBytes MapWriteFile(const MapDesc& desc) {
    HRiff riff = RiffCreate(desc.containerType);
    for (const MapDescChunk& chunk : desc.chunks) {
        // An entry with no data writes no chunk, so an entry freshly made by MapDescFind leaves no
        // trace in the file.
        if (!chunk.data.empty()) {
            const uint32_t id = MapChunkId(desc.stage, MAP_CHUNK_TYPE_DATA, chunk.kind);
            TArray<uint8_t>* data = RiffChunkWriteLock(riff, id);
            data->Add(chunk.data.data(), (unsigned)chunk.data.size());
            RiffChunkWriteUnlock(riff, id);
        }
        // The flag decides, not the names: with the flag set and no names, a chunk holding only
        // the 5 header bytes is written.
        if (chunk.hasList) {
            const uint32_t id = MapChunkId(desc.stage, MAP_CHUNK_TYPE_DEPENDENCIES, chunk.kind);
            const MapBytes list = MapWriteDependencies(chunk.list);
            TArray<uint8_t>* data = RiffChunkWriteLock(riff, id);
            data->Add(list.data(), (unsigned)list.size());
            RiffChunkWriteUnlock(riff, id);
        }
    }
    TArray<uint8_t> bytes;
    // The file is written to a separate array before the container is closed, so the returned
    // bytes do not depend on the handle.
    RiffWrite(riff, &bytes);
    HandleClose(riff);
    return MapBytes(bytes.Ptr(), bytes.Term());
}

// The props come first, then tagged sections, ended by 255. Nothing here carries a byte size, so a
// reader can find the next section only by parsing the one before it.
MapBytes MapWritePropsStripped(const MapDescProps& desc) {
    MapBytes out;
    Put<uint32_t>(&out, PR_SIGNATURE);
    Put<uint8_t>(&out, desc.type);
    Put<uint8_t>(&out, 0);
    Put<uint16_t>(&out, (uint16_t)desc.props.size());
    for (const MapDescProp& prop : desc.props) {
        Put(&out, prop.nameIndex);
        Put(&out, prop.position);
        PutBytes(&out, prop.angles, 3);
        Put(&out, prop.scaleCode);
        Put(&out, prop.flags);
        // One byte again, so an outline holds at most 255 points; the count is written even when
        // it is 0.
        Put<uint8_t>(&out, (uint8_t)prop.outline.size());
        for (auto [dx, dy] : prop.outline) {
            Put(&out, dx);
            Put(&out, dy);
        }
    }
    auto pairs = [&out](const std::vector<std::pair<uint16_t, uint16_t>>& list) {
        Put<uint16_t>(&out, (uint16_t)list.size());
        for (auto [a, b] : list) {
            Put(&out, a);
            Put(&out, b);
        }
    };
    Put<uint8_t>(&out, 4);
    pairs(desc.keys);
    // Leaving out the section differs from writing an empty one, which would still have its tag,
    // its version and a count of 0.
    if (desc.hasTextures) {
        Put<uint8_t>(&out, 6);
        Put(&out, desc.textureVersion);
        pairs(desc.textures);
    }
    Put<uint8_t>(&out, 255);
    return out;
}

// The two stages differ in three ways: the stripped form has no section sizes, packs angle and
// value as codes, and puts the angle before the value.
MapBytes MapWriteLocations(unsigned stage,
                           const std::vector<std::pair<uint8_t, std::vector<MapDescLocation>>>& records,
                           uint32_t version) {
    MapBytes out;
    Put<uint32_t>(&out, LOC_SIGNATURE);
    Put<uint32_t>(&out, version);
    auto header = [&](uint8_t tag, uint32_t size) {
        Put(&out, tag);
        if (stage != MAP_STAGE_STRIP) Put(&out, size);
    };
    for (const auto& [tag, list] : records) {
        // Bytes per location, which must match what the loop below writes. The size also counts
        // the 2 bytes of the list's own count: three locations in the bloated form give 2 + 48 =
        // 50.
        const unsigned each = stage == MAP_STAGE_STRIP ? 11 : 16;
        header(tag, (uint32_t)(2 + each * list.size()));
        Put<uint16_t>(&out, (uint16_t)list.size());
        for (const MapDescLocation& l : list) {
            Put(&out, l.x);
            Put(&out, l.y);
            if (stage == MAP_STAGE_STRIP) {
                Put(&out, l.angleCode);
                Put(&out, l.valueCode);
            } else {
                // The factor is 65535/65536, so a code of 1000 becomes about 999.98.
                Put<float>(&out, l.valueCode * 0.9999847412109375f);
                // The factor is a full turn divided by 256: code 64 becomes about 1.5708, a
                // quarter turn.
                Put<float>(&out, l.angleCode * 0.024543693f);
            }
        }
    }
    // In the bloated form the terminator has a size field too, and it is 0.
    header(255, 0);
    return out;
}

MapBytes MapWriteOccluders(const std::vector<MapDescOccluder>& occluders, uint32_t version) {
    MapBytes out;
    Put<uint32_t>(&out, OCC_SIGNATURE);
    Put<uint32_t>(&out, version);
    Put<uint8_t>(&out, 0);
    Put<uint16_t>(&out, (uint16_t)occluders.size());
    // Each occluder states its point count before its id, and the points follow as whole vectors,
    // so the reader can size a record from its first byte.
    for (const MapDescOccluder& occluder : occluders) {
        Put<uint8_t>(&out, (uint8_t)occluder.points.size());
        Put(&out, occluder.id);
        for (const MathVec3& point : occluder.points) Put(&out, point);
    }
    Put<uint8_t>(&out, 255);
    return out;
}

// Derives the grid from the rectangle at 96 units a cell, each axis on its own. A width of 12288
// gives 128 cells; 5000 gives about 52.08, which is not whole, so that axis keeps the default of
// 32.
MapBytes MapWriteTerrain(unsigned stage, MathRect rect) {
    unsigned dims[2] = {32, 32};
    const float extent[2] = {rect.x1 - rect.x0, rect.y1 - rect.y0};
    for (unsigned i = 0; i < 2; ++i) {
        const float cells = extent[i] / 96.0f;
        // The range is tested first because converting a negative or far too large float to
        // unsigned is undefined. The remaining tests demand a whole number of cells that is a
        // multiple of 32.
        if (cells >= 32 && cells <= 8192 && cells == (float)(unsigned)cells && !((unsigned)cells % 32))
            dims[i] = (unsigned)cells;
    }
    const TwTerrain terrain = TwMakeTerrain(dims[0], dims[1], TwShape::Flat, 0);
    MapBytes out;
    if (stage == MAP_STAGE_STRIP)
        TwWriteStripped(terrain, &out);
    else
        TwWriteBloated(terrain, &out);
    return out;
}

namespace {
// One colour per face, all different, so that a face read from the wrong place can be told apart.
const uint32_t s_cubeColours[6] = {0xFF80A0C0, 0xFF8090B0, 0xFF6080A0, 0xFFA0C0E0, 0xFF7090B0, 0xFF90B0D0};
} // namespace

// A complete small map in either stage. Only the terrain and path writers are given the stage; the
// other payloads are built the same way for both. The file name must be the one the map is loaded
// by, because the parameters chunk depends on it.
MapDesc MapDescSmall(unsigned stage, const std::u16string& fileName, MathRect rect) {
    const uint32_t guid[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    MapDescMission mission;
    mission.lists[0] = {{100, -200, 127, 7}};
    MapDesc desc;
    desc.stage = stage;
    // Entries with a name list refer to it by position. In the sound chunk the defaults 0 and 1
    // are the wind and the theme, and the one emitter's 2 is the waves, so reordering the names
    // changes what is heard.
    desc.chunks = {
        {MAP_CHUNK_HEADER, MapWriteHeader()},
        {MAP_CHUNK_PARAMS, MapWriteParams(rect, 3u << 24 | MAP_PARAMS_FLAG_V3, guid, fileName)},
        {MAP_CHUNK_COLLISION, MapWriteCollision({{{{0, 0, 0}, {100, 0, 1}, {100, 100, 0}}}})},
        {MAP_CHUNK_TERRAIN, MapWriteTerrain(stage, rect)},
        {MAP_CHUNK_MISSION, MapWriteMission(mission)},
        {MAP_CHUNK_PATH, MapWritePath(stage, rect)},
        {MAP_CHUNK_LIGHT, MapWriteLights({{10, 20, -30, 100, 500, {255, 128, 0}, 128}})},
        {MAP_CHUNK_WATER, MapWriteWater(), true, MapWaterNames()},
        {MAP_CHUNK_ENVIRONMENT, MapWriteEnvironment(MapDescEnvSmall()), true, MAP_ENV_SMALL_NAMES},
        {MAP_CHUNK_SHORE, MapWriteShore({{0, 0, 0.8f, 0.25f, {{-2500, -1000}, {-1200, -600}, {0, -900}, {1300, -500}, {2600, -800}}, 0}}),
         true, {u"shore.dds"}},
        {MAP_CHUNK_SOUND, MapWriteSounds(0, 1, {{2, 0xFFFF, -1500, 0, 500, 2000, 1000}}), true,
         {u"wind.wav", u"theme.mp3", u"waves.wav"}},
        {MAP_CHUNK_CUBEMAP, MapWriteCubeMaps({{{0, 0, -200}, 2, MapWriteCubeDds(8, s_cubeColours)}})},
    };
    return desc;
}

// Returns the first chunk of the kind, adding an empty one if there is none. The addition may move
// the whole vector, so a reference from an earlier call must not be used after a call that could
// add.
MapDescChunk& MapDescFind(MapDesc& desc, unsigned kind) {
    for (MapDescChunk& chunk : desc.chunks)
        if (chunk.kind == kind) return chunk;
    desc.chunks.push_back({kind, {}});
    return desc.chunks.back();
}

// Drops every chunk of the kind, not just the first as MapDescFind would find; a kind that is
// absent changes nothing.
void MapDescRemove(MapDesc& desc, unsigned kind) {
    desc.chunks.erase(std::remove_if(desc.chunks.begin(), desc.chunks.end(),
                                     [kind](const MapDescChunk& chunk) { return chunk.kind == kind; }),
                      desc.chunks.end());
}

// Writes the sections in rising tag order, most as a tag, a 16-bit count and the records. The
// version does more than fill the header: it also decides whether a sky record has its last field,
// so a description must set it to match the layout a test wants.
MapBytes MapWriteEnvironment(const MapDescEnvironment& env) {
    MapBytes out;
    Put<uint32_t>(&out, ENV_SIGNATURE);
    Put<uint32_t>(&out, env.version);
    // Writes the count even for an empty vector, so these sections stay in the stream with 0
    // records.
    auto count = [&out](unsigned tag, size_t n) {
        Put<uint8_t>(&out, (uint8_t)tag);
        Put<uint16_t>(&out, (uint16_t)n);
    };
    count(0, env.clouds.size());
    for (const MapDescEnvClouds& c : env.clouds) {
        Put(&out, c.opacity), Put(&out, c.fadeBand), Put(&out, c.height);
        Put(&out, c.tiling), Put(&out, c.scrollSpeed), Put(&out, c.texture);
    }
    count(1, env.post.size());
    for (const MapDescEnvPost& p : env.post) {
        Put(&out, p.bloom), Put(&out, p.saturation), Put(&out, p.tintAmount);
        PutBytes(&out, p.tintBgr, 3);
    }
    count(2, env.haze.size());
    for (const MapDescEnvHaze& h : env.haze) {
        PutBytes(&out, h.bgr, 3);
        Put(&out, h.start), Put(&out, h.end), Put(&out, h.heightLow), Put(&out, h.heightHigh);
    }
    count(3, env.light.size());
    for (const MapDescEnvLight& l : env.light) {
        PutBytes(&out, l.ambientBgr, 3), Put(&out, l.ambientIntensity);
        PutBytes(&out, l.sunBgr, 3), Put(&out, l.sunIntensity);
    }
    count(4, env.extraNames.size());
    for (uint16_t name : env.extraNames) Put(&out, name);
    count(5, env.sky.size());
    for (const MapDescEnvSky& s : env.sky) {
        Put(&out, s.layerScale);
        for (uint16_t texture : s.textures) Put(&out, texture);
        Put(&out, s.sunTexture), Put(&out, s.hazeHeight), Put(&out, s.scrollU), Put(&out, s.scrollV);
        Put(&out, s.sunSize);
        // Older versions end the record one field earlier. Writing the field regardless would
        // shift all later sky records and sections.
        if (env.version >= ENV_VERSION_SKY16) Put(&out, s.hazeOffset);
    }
    count(6, env.water.size());
    for (const MapDescEnvWater& w : env.water) {
        Put(&out, w.kind), Put(&out, w.flags);
        // Three zero bytes that belong to the record's layout; without them the floats that follow
        // would be read from the wrong offset.
        PutBytes(&out, "\0\0\0", 3);
        for (float value : w.values) Put(&out, value);
        Put(&out, w.absorption), Put(&out, w.surface), Put(&out, w.pattern), Put(&out, w.perturbation);
    }
    count(7, env.wind.size());
    // The first four bytes of the struct go out as they lie in memory, so the order of its members
    // is part of the file format.
    for (const MapDescEnvWind& w : env.wind) PutBytes(&out, &w, 4);
    // This section has a tag but no count, since there is exactly one global record: eight 16-bit
    // indices and the sun's angle.
    Put<uint8_t>(&out, 8);
    PutBytes(&out, env.global, 16);
    Put(&out, env.sunAngle);
    count(9, env.rows.size());
    for (const MapDescEnvRow& row : env.rows) {
        PutBytes(&out, row.index, 16);
        Put(&out, row.x), Put(&out, row.y), Put(&out, row.inner), Put(&out, row.outer);
    }
    count(11, env.tags.size());
    for (const MapDescEnvTag& tag : env.tags) Put(&out, tag.tag), Put(&out, tag.index), Put(&out, tag.flags);
    // With the flag off, the tag itself is missing, which is a different file from one with the
    // tag and no polygons.
    if (env.hasPolygons) {
        count(12, env.polygons.size());
        for (const MapDescEnvPolygon& polygon : env.polygons) {
            Put<uint8_t>(&out, (uint8_t)polygon.points.size());
            Put(&out, polygon.index);
            for (const MathVec2& point : polygon.points) Put(&out, point.x), Put(&out, point.y);
        }
    }
    Put<uint8_t>(&out, 255);
    return out;
}

// The order is fixed by the texture numbers in MapDescEnvSmall: 0 and 1 are used by its skies and
// 2 by the sea's pattern.
const std::vector<std::u16string> MAP_ENV_SMALL_NAMES = {u"sky_west.tga", u"sky_east.tga", u"sea.tga"};

// Two environments beside the global one, at x -1500 and 1500. With inner radius 1000 and outer
// radius 2000, their outer circles overlap from x -500 to 500, so a test can stand in one alone,
// between both, or outside.
MapDescEnvironment MapDescEnvSmall() {
    MapDescEnvironment env;
    env.sky.resize(3);
    env.sky[1].textures[0] = 0;
    env.sky[2].textures[0] = 1;
    env.water.resize(2);
    env.water[1].pattern = 2;
    env.water[1].values[0] = 0;
    env.haze.push_back({{40, 60, 80}, 2000, 9000, -500, -700});
    env.rows.resize(2);
    // The index slots follow the section tags. Slot 5 takes sky 1 and slot 6 takes water 1, which
    // makes this the environment with its own sea; the eastern row takes sky 2 and leaves the
    // water at 0.
    env.rows[0] = {{0, 0, 1, 0, 0, 1, 1, 0}, -1500, 0, 1000, 2000};
    env.rows[1] = {{0, 0, 0, 0, 0, 2, 0, 0}, 1500, 0, 1000, 2000};
    env.tags = {{7, 1, 0}};
    return env;
}

// A negative quality leaves the byte out altogether, which gives the tests a truncated chunk of 4
// bytes instead of 5.
MapBytes MapWriteWater(uint32_t version, int quality) {
    MapBytes out;
    Put(&out, version);
    if (quality >= 0) Put<uint8_t>(&out, (uint8_t)quality);
    return out;
}

// The number always has two digits, so frame 7 is water07.tga and the names sort in frame order.
// The loader refuses a list of 31, so the count here must not shrink.
std::vector<std::u16string> MapWaterNames() {
    std::vector<std::u16string> names;
    for (unsigned i = 0; i < 32; ++i)
        names.push_back(u"water" + std::u16string(1, u'0' + i / 10) + std::u16string(1, u'0' + i % 10) + u".tga");
    return names;
}

// Replaces only the names, in the positions the payloads already refer to; the data and the
// hasList flags are left as they are. On a map without one of these chunks, MapDescFind adds an
// entry with no data.
void MapDescNameArt(MapDesc& desc,
                    const std::function<std::u16string(MapDescArt art, unsigned frame)>& name) {
    MapDescFind(desc, MAP_CHUNK_ENVIRONMENT).list = {name(MapDescArt::SkyWest, 0),
                                                     name(MapDescArt::SkyEast, 0), name(MapDescArt::Sea, 0)};
    MapDescFind(desc, MAP_CHUNK_SHORE).list = {name(MapDescArt::Shore, 0)};
    // Taken after the other lookups, since those may add chunks and move this list. The callback
    // must not add chunks either while the loop below fills it.
    std::vector<std::u16string>& frames = MapDescFind(desc, MAP_CHUNK_WATER).list;
    frames.resize(MAP_WATER_ANIM_FRAMES);
    for (unsigned i = 0; i < MAP_WATER_ANIM_FRAMES; ++i) frames[i] = name(MapDescArt::WaterFrame, i);
}

// Reads back what MapWriteDependencies writes, without being told the stage. A file that is empty
// or not a container gives an empty result, as does a kind that has no list.
std::vector<std::u16string> MapReadNames(const MapBytes& file, unsigned kind) {
    std::vector<std::u16string> names;
    if (file.empty() || !RiffGetType((unsigned)file.size(), file.data())) return names;
    // The container works on the caller's bytes in place, so the file has to stay alive and
    // unchanged until the handle is closed.
    HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, (unsigned)file.size(), file.data());
    // Every stage's id is tried, and names from more than one stage would be joined in stage
    // order.
    for (unsigned stage = 0; stage < MAP_STAGES; ++stage) {
        const uint32_t id = MapChunkId(stage, MAP_CHUNK_TYPE_DEPENDENCIES, kind);
        unsigned bytes = 0;
        const uint8_t* list = (const uint8_t*)RiffChunkLock(riff, id, &bytes);
        if (!list) continue;
        // After the signature and the version byte: names, each with its terminator.
        std::u16string name;
        // Names start at an odd offset, so each character is put together from two bytes, low byte
        // first, instead of being read through a 16-bit pointer. The bound ignores a single byte
        // left at the end.
        for (unsigned at = 5; at + 1 < bytes; at += 2) {
            if (const char16_t c = (char16_t)(list[at] | list[at + 1] << 8)) {
                name += c;
                continue;
            }
            // A name is kept only when its terminator is reached; characters after the last
            // terminator are dropped.
            names.push_back(name);
            name.clear();
        }
        RiffChunkUnlock(riff, id);
    }
    HandleClose(riff);
    return names;
}

MapBytes MapWriteShore(const std::vector<MapDescShoreChain>& chains, uint32_t version) {
    MapBytes out;
    Put<uint32_t>(&out, 0x53484F52);
    Put<uint32_t>(&out, version);
    Put<uint32_t>(&out, (uint32_t)chains.size());
    for (const MapDescShoreChain& c : chains) {
        Put(&out, c.flags), Put(&out, c.height), Put(&out, c.opacity), Put(&out, c.rate);
        // The points vary in number, so their count stands before them, and the chain's texture
        // index comes only after the last point.
        Put<uint32_t>(&out, (uint32_t)c.points.size());
        for (const MathVec2& p : c.points) Put(&out, p.x), Put(&out, p.y);
        Put(&out, c.texture);
    }
    // Closed by a tag of 255 and a 32-bit size of 0, unlike the sound and cube map chunks, which
    // end with the tag alone.
    Put<uint8_t>(&out, 255);
    Put<uint32_t>(&out, 0);
    return out;
}

MapBytes MapWriteSounds(uint16_t defaultAmbient, uint16_t defaultMusic,
                        const std::vector<MapDescSoundEmitter>& emitters, uint32_t version) {
    MapBytes out;
    Put<uint32_t>(&out, 0x6d736e64);
    Put<uint32_t>(&out, version);
    Put<uint8_t>(&out, 0);
    // Both defaults are positions in the chunk's name list, as are the emitters' ambient entries.
    // They form a section of their own, ahead of the emitters' tag.
    Put(&out, defaultAmbient), Put(&out, defaultMusic);
    Put<uint8_t>(&out, 1);
    Put<uint16_t>(&out, (uint16_t)emitters.size());
    for (const MapDescSoundEmitter& e : emitters) {
        Put(&out, e.ambient), Put(&out, e.music), Put(&out, e.x), Put(&out, e.y);
        Put(&out, e.inner), Put(&out, e.outer), Put(&out, e.mid);
    }
    Put<uint8_t>(&out, 255);
    return out;
}

MapBytes MapWriteCubeDds(unsigned side, const uint32_t colours[6]) {
    // A 2D file of face 0 from the image library's writer, made a cube by its caps and the other faces.
    std::vector<uint32_t> texels(side * side, colours[0]);
    // The image writer receives a pointer into texels, which therefore has to live until the call
    // returns.
    const void* level = texels.data();
    ImgFileData file;
    ImgDdsWrite(&level, nullptr, GR_FORMAT_ARGB_8888, {side, side}, 1, &file);
    MapBytes out(file.Ptr(), file.Ptr() + file.Count());
    // The standard DDS flags for a cube map, 0x200, and for all six of its faces, 0xFC00.
    const uint32_t caps2 = 0x200 | 0xFC00;
    // The field's place in a DDS file: 4 bytes of magic number and 108 bytes into the header. It
    // is patched because the writer was asked for a plain 2D image.
    memcpy(out.data() + 112, &caps2, 4);
    // Faces follow one another with a single level each. For a side of 8, every further face adds
    // 64 texels, or 256 bytes.
    for (unsigned face = 1; face < 6; ++face)
        for (unsigned i = 0; i < side * side; ++i) Put(&out, colours[face]);
    return out;
}

MapBytes MapWriteCubeMaps(const std::vector<MapDescCubeSample>& samples, uint32_t version) {
    MapBytes out;
    Put<uint32_t>(&out, 0x45425543);
    Put<uint32_t>(&out, version);
    Put<uint8_t>(&out, 0);
    Put<uint16_t>(&out, (uint16_t)samples.size());
    for (const MapDescCubeSample& s : samples) {
        // Counts only the image. The position and flags between this size and the image are not
        // part of it.
        Put<uint32_t>(&out, (uint32_t)s.image.size());
        Put(&out, s.position.x), Put(&out, s.position.y), Put(&out, s.position.z);
        Put(&out, s.flags);
        PutBytes(&out, s.image.data(), s.image.size());
    }
    Put<uint8_t>(&out, 255);
    return out;
}

// Writes four tagged sections for the bloated stage and three for the stripped one, which has no
// mask section. Even the version's width differs, one byte against four, so the stage must be
// known before the chunk can be read.
MapBytes MapWriteZones(unsigned stage, const MapDescZones& desc) {
    const bool stripped = stage == MAP_STAGE_STRIP;
    MapBytes out;
    Put<uint32_t>(&out, 0x59220320);
    if (stripped)
        Put<uint8_t>(&out, 10);
    else
        Put<uint32_t>(&out, 10);
    // A bloated record's size is filled in once its payload is written.
    auto begin = [&](uint8_t tag) {
        Put<uint8_t>(&out, tag);
        if (stripped) {
            Put<uint32_t>(&out, 0); // ignored
            return (size_t)0;
        }
        // Reserves the size and returns the offset just after it. An offset stays good while the
        // output grows, where a pointer would not.
        Put<uint32_t>(&out, 0);
        return out.size();
    };
    auto end = [&](size_t start) {
        if (stripped) return;
        // The payload alone is counted, and the result goes into the 4 bytes just before it. Each
        // begin must meet its end before the next section starts, or the size would take in both.
        const uint32_t size = (uint32_t)(out.size() - start);
        memcpy(out.data() + start - 4, &size, 4);
    };
    size_t start = begin(1);
    Put<uint32_t>(&out, (uint32_t)desc.defs.size());
    for (const MapDescZoneDef& def : desc.defs) {
        Put(&out, def.id);
        // Only the stripped form carries the name, with a terminator and no length.
        if (stripped) {
            for (char16_t ch : def.name) Put(&out, ch);
            Put<char16_t>(&out, 0);
        }
        uint32_t models = 0;
        for (const MapDescZoneLayer& layer : def.layers) models += (uint32_t)layer.models.size();
        Put<uint32_t>(&out, (uint32_t)def.layers.size());
        // The total over all layers, shifted by the delta so that a test can declare a wrong
        // number. With two models and a delta of 1 it says 3, and the loops below add one filler
        // entry to each array.
        Put<uint32_t>(&out, models + (uint32_t)def.modelCountDelta);
        // Layers are stored by column: one property for all layers, then the next. Swapping two of
        // these loops would give every layer the wrong values without changing the size.
        for (const MapDescZoneLayer& layer : def.layers) Put(&out, layer.fadeClass);
        for (const MapDescZoneLayer& layer : def.layers) Put(&out, layer.spacing);
        for (const MapDescZoneLayer& layer : def.layers) Put(&out, layer.radius);
        for (const MapDescZoneLayer& layer : def.layers) Put(&out, layer.density);
        for (const MapDescZoneLayer& layer : def.layers) Put(&out, layer.scale);
        for (const MapDescZoneLayer& layer : def.layers) Put(&out, layer.pattern);
        for (const MapDescZoneLayer& layer : def.layers) Put<uint32_t>(&out, (uint32_t)layer.models.size());
        for (const MapDescZoneLayer& layer : def.layers)
            for (const auto& model : layer.models) Put(&out, model.first);
        for (int k = 0; k < (int)def.modelCountDelta; ++k) Put<float>(&out, 1); // malformed: extra entries
        for (const MapDescZoneLayer& layer : def.layers)
            for (const auto& model : layer.models) Put(&out, model.second);
        for (int k = 0; k < (int)def.modelCountDelta; ++k) Put<uint32_t>(&out, 0);
    }
    end(start);
    // The ground-cover list is a full record in both stages.
    Put<uint8_t>(&out, 2);
    Put<uint32_t>(&out, 0);
    // The size is filled in by hand further down, because end does nothing in the stripped stage
    // and this record needs its size in both.
    start = out.size();
    Put<uint8_t>(&out, (uint8_t)desc.cover.size());
    for (const auto& entry : desc.cover) Put(&out, entry.first);
    // Packs two 4-bit values to a byte, the earlier entry in the low half. Values 2 and 5 give
    // 0x52; with an odd number of entries the last high half is 0.
    for (size_t i = 0; i < desc.cover.size(); i += 2)
        Put<uint8_t>(&out, (uint8_t)((desc.cover[i].second & 15) |
                                     (i + 1 < desc.cover.size() ? (desc.cover[i + 1].second & 15) << 4 : 0)));
    {
        const uint32_t size = (uint32_t)(out.size() - start);
        memcpy(out.data() + start - 4, &size, 4);
    }
    start = begin(3);
    Put<uint32_t>(&out, (uint32_t)desc.zones.size());
    for (const MapDescZone& zone : desc.zones) {
        Put(&out, zone.defId);
        Put(&out, zone.seed);
        // The stripped stage stores a height code and the bloated one a height. The description
        // holds both, and neither is derived from the other here.
        if (stripped)
            Put(&out, zone.heightCode);
        else
            Put(&out, zone.height);
        Put<uint32_t>(&out, (uint32_t)zone.vertices.size());
        for (const MathVec2& v : zone.vertices) Put(&out, v);
        // The mask offset and rectangle exist only beside the mask section, which the stripped
        // form leaves out as well.
        if (!stripped) {
            Put(&out, zone.maskOffset);
            for (int32_t value : zone.maskRect) Put(&out, value);
        }
    }
    end(start);
    if (!stripped) {
        start = begin(4);
        PutBytes(&out, desc.masks.data(), desc.masks.size());
        end(start);
    }
    Put<uint8_t>(&out, 255);
    Put<uint32_t>(&out, 0);
    return out;
}

// The smallest form of the chunk: a header and the closing tag, with no tree, placements or
// models.
MapBytes MapWriteSightStripped() {
    MapBytes out;
    Put<uint32_t>(&out, 0x53474854);
    Put<uint32_t>(&out, 2);
    Put<uint8_t>(&out, 255);
    return out;
}

// Nodes, solids and models refer to each other by byte offset, so the offsets are worked out
// before the sections are written. Node offsets count from the start of the node section, and
// model and solid offsets from the start of the model section.
MapBytes MapWriteSightBloated(const MapDescSight& sight) {
    std::vector<uint32_t> nodeOffsets, modelOffsets;
    uint32_t offset = 0;
    for (const MapDescSightNode& node : sight.nodes) {
        nodeOffsets.push_back(offset);
        // 16 fixed bytes for two children, the split and the count, then 4 for each placement. A
        // first node with 2 placements takes 24 bytes, so the next one is at 24. A full pass is
        // needed because a child may come later in the list.
        offset += 16 + 4 * (uint32_t)node.placements.size();
    }
    MapBytes models;
    for (const std::vector<MapDescSightSolid>& model : sight.models) {
        modelOffsets.push_back((uint32_t)models.size());
        Put<uint32_t>(&models, (uint32_t)model.size());
        // The first solid lies behind the model's list of offsets. For a first model with two
        // solids that list ends at 12, so the first solid is at 12; with 6 planes it takes 8 + 96
        // bytes, and the second is at 116.
        uint32_t solidAt = (uint32_t)models.size() + 4 * (uint32_t)model.size();
        for (const MapDescSightSolid& solid : model) {
            Put<uint32_t>(&models, solidAt);
            solidAt += 8 + 16 * (uint32_t)solid.planes.size();
        }
        for (const MapDescSightSolid& solid : model) {
            Put<uint32_t>(&models, solid.flags);
            Put<uint32_t>(&models, (uint32_t)solid.planes.size());
            for (const MathPlane& plane : solid.planes) Put(&models, plane);
        }
    }
    MapBytes out;
    Put<uint32_t>(&out, 0x53474854);
    Put<uint32_t>(&out, 2);
    Put<uint8_t>(&out, 0);
    // After the first pass the running offset equals the size of the whole node section.
    Put<uint32_t>(&out, offset);
    for (const MapDescSightNode& node : sight.nodes) {
        // A negative child is written as 0. That is also the offset of the first node, so a child
        // naming node 0 would read the same as no child.
        for (int child : node.child) Put<uint32_t>(&out, child < 0 ? 0 : nodeOffsets[(size_t)child]);
        Put(&out, node.split);
        Put<uint32_t>(&out, (uint32_t)node.placements.size());
        for (uint32_t index : node.placements) Put(&out, index);
    }
    Put<uint8_t>(&out, 1);
    // 56 is the size of one placement as written below: the model's offset, the matrix and the
    // key. A change to any of them has to change this number.
    Put<uint32_t>(&out, (uint32_t)sight.placements.size() * 56);
    for (const MapDescSightPlacement& placement : sight.placements) {
        // An index past the last model is written as it stands, which lets a description carry a
        // reference to no real model.
        Put<uint32_t>(&out, placement.model < modelOffsets.size() ? modelOffsets[placement.model] : placement.model);
        PutBytes(&out, placement.matrix, sizeof placement.matrix);
        Put(&out, placement.key);
    }
    Put<uint8_t>(&out, 2);
    Put<uint32_t>(&out, (uint32_t)models.size());
    PutBytes(&out, models.data(), models.size());
    Put<uint8_t>(&out, 255);
    Put<uint32_t>(&out, 0);
    return out;
}

// The stripped form is always made first. It is either returned as it is or used as the input of
// the conversion to the bloated one. For a rectangle from -6144 to 6144 the seed lies at -3072 on
// both axes.
MapBytes MapWritePath(unsigned stage, MathRect rect) {
    // One ground seed a quarter of the way in from the south-west corner, clear of the small map's collision
    // triangle at the centre (a seed on a wall reaches no trapezoid); the bloated form carries the tools'
    // small hand-made planes.
    const PwStrip strip = {1, {{rect.x0 + (rect.x1 - rect.x0) / 4, rect.y0 + (rect.y1 - rect.y0) / 4}}, 0};
    const std::vector<uint8_t> stripped = PwWriteStrip(strip);
    if (stage == MAP_STAGE_STRIP) return MapBytes(stripped.begin(), stripped.end());
    const std::vector<uint8_t> planes = PwWriteMaps(PwGroundAndBridge());
    TArray<uint8_t> maps, out;
    maps.Add(planes.data(), (unsigned)planes.size());
    const uint16_t propIds[2] = {0, 1};
    PathObstacleGrid grid;
    // Built with no obstacles, so the conversion gets a grid that covers the map and blocks
    // nothing.
    PathObstacleGridBuild(rect, 0, nullptr, &grid);
    PathConvert((unsigned)stripped.size(), stripped.data(), maps, 2, propIds, grid, &out);
    return MapBytes(out.Ptr(), out.Term());
}

// Places everything by fractions of the rectangle, so it suits any map size. For -6144 to 6144,
// x(0.6) is 1228.8, which keeps both zones in the eastern part.
MapDescZones MapDescZonesSmall(MathRect rect) {
    const auto x = [&rect](float f) { return rect.x0 + f * (rect.x1 - rect.x0); };
    const auto y = [&rect](float f) { return rect.y0 + f * (rect.y1 - rect.y0); };
    MapDescZones zones;
    MapDescZoneDef trees;
    trees.id = 1;
    trees.name = u"trees";
    MapDescZoneLayer treeLayer;
    treeLayer.spacing = 30; // level 2: cells of 384 units
    treeLayer.density = 0.3f;
    treeLayer.scale = 0.2f;
    treeLayer.models = {{1.0f, 0}};
    trees.layers = {treeLayer};
    MapDescZoneDef grass;
    grass.id = 2;
    grass.name = u"grass";
    MapDescZoneLayer grassLayer;
    grassLayer.spacing = 5; // level 0: cells of 96 units
    grassLayer.density = 1;
    grassLayer.models = {{1.0f, 0}};
    grass.layers = {grassLayer};
    zones.defs = {trees, grass};
    zones.cover = {{1, 2}};
    const uint16_t below = 34078; // 1,000
    MapDescZone treeZone;
    treeZone.defId = 1;
    treeZone.seed = 3;
    treeZone.heightCode = below;
    treeZone.vertices = {{x(0.6f), y(0.02f)}, {x(0.6f), y(0.75f)}, {x(0.98f), y(0.75f)}, {x(0.98f), y(0.02f)}};
    // Starts as a copy so that both zones share the height code; definition, seed and outline are
    // then replaced.
    MapDescZone grassZone = treeZone;
    grassZone.defId = 2;
    grassZone.seed = 7;
    // Overlaps the tree zone between the fractions 0.25 and 0.75 in y and reaches past it to the
    // north, so the map has ground with trees only, grass only and both.
    grassZone.vertices = {{x(0.6f), y(0.25f)}, {x(0.6f), y(0.98f)}, {x(0.98f), y(0.98f)}, {x(0.98f), y(0.25f)}};
    zones.zones = {treeZone, grassZone};
    return zones;
}

void MapDescAddZones(MapDesc& desc, const std::u16string& treeModel, const std::u16string& grassModel,
                     MathRect rect) {
    // The payload below is written in the stripped form, which would not fit a map of another
    // stage.
    ASSERT(desc.stage == MAP_STAGE_STRIP);
    MapDescChunk& chunk = MapDescFind(desc, MAP_CHUNK_ZONES);
    chunk.data = MapWriteZones(MAP_STAGE_STRIP, MapDescZonesSmall(rect));
    chunk.hasList = true;
    // Tree first, then grass, the same order as the definitions in MapDescZonesSmall. A second
    // call replaces the chunk's data and names instead of adding to them.
    chunk.list = {treeModel, grassModel};
}

// Lays the names end to end, each with its own terminator, and closes the list with one more zero.
// Without that last zero a reader that walks from name to name would run off the end.
TArray<wchar> MapNameList(const std::vector<std::u16string>& names) {
    TArray<wchar> list;
    for (const std::u16string& name : names) list.Add(name.c_str(), (unsigned)name.size() + 1);
    list.Add(0);
    return list;
}
