// ZnChunk.cpp: the zones object as a whole: the zones chunk in its bloated form (load) and its stripped
// form (bloat), the definitions with their layers, the ground-cover list and the model-info cache.
#include "Engine/Map/Zones/ZnLocal.h"

#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Services/MsPathPack.h"
#include "Engine/Services/Grid.h"

#include "Base/Rtl/Log.h"

#include <cmath>
#include <cstring>

namespace {

// Both forms use these tags in the same fixed order: the readers ask for exactly the next tag, so
// a record that is absent or out of place makes the whole chunk fail.
constexpr unsigned TAG_DEFINITIONS = 1, TAG_GROUND_COVER = 2, TAG_ZONES = 3, TAG_MASKS = 4, TAG_END = 255;
constexpr uint32_t MAX_DEFINITION_ID = 0xFFFF; // ids are small; a larger one is bad content
// Indexed by a layer's fadeClass. A class of 3 or more is not an error; CreateDefinition gives it
// a length of 1000.
constexpr float FADE_LENGTH[3] = {500, 1000, 2000};

// CreateDefinition reads this to work out layer distances, so a change affects only definitions
// made afterwards. It is never 0, because ZnSetDetailLevel turns 0 into 1.
unsigned s_detailLevel = 1;

// The default behind g_znReadModel. It returns false only when the file cannot be opened, and an
// opened handle is closed here.
bool ReadModelFile(const wchar* fileName, uint32_t* classFlags, TArray<uint8_t>* records) {
    unsigned error = 0;
    HFile file = ModelOpenCollisionData(fileName, &error);
    if (!file) return false;
    ModelReadCollisionShapes(file, nullptr, classFlags, nullptr, records);
    HandleClose(file);
    return true;
}

// The fields of one definition as the chunk stores them (both forms share them after the name).
struct DefRecord {
    uint32_t id, layerCount, modelCount;
    // This points into the chunk itself and owns nothing, so the record is usable only while the
    // chunk's bytes are. Each layer takes six 4-byte fields and one pattern byte, which makes 25;
    // each model takes a threshold and a flags word, which makes 8.
    const uint8_t* arrays; // layerCount x 25 + modelCount x 8 bytes
};

bool ReadDefArrays(MsReader* reader, DefRecord* def) {
    if (!reader->Read(&def->layerCount) || !reader->Read(&def->modelCount)) return false;
    // The sum is done in 64 bits because the counts come straight from the chunk. In 32 bits,
    // 171,798,692 layers x 25 would wrap to 4 and pass the Fits test below.
    const uint64_t bytes = 25ull * def->layerCount + 8ull * def->modelCount;
    if (!reader->Fits(bytes)) return false;
    def->arrays = reader->at;
    reader->at += bytes;
    return true;
}

// Copies the value out instead of casting the pointer, since chunk fields have no alignment. With
// 3 layers, for example, the model counts begin 63 bytes into the arrays. The index counts
// elements of T, not bytes.
template <typename T> T Field(const uint8_t* at, unsigned index) {
    T value;
    memcpy(&value, at + index * sizeof(T), sizeof(T));
    return value;
}

// Builds the definition of a record with its names; false (Error line) when the content is malformed.
bool CreateDefinition(Zones* zones, const DefRecord& record, const wchar* const* names) {
    const unsigned n = record.layerCount, m = record.modelCount;
    // The arrays lie one after another, one per field, not one record per layer. For n = 2 and m =
    // 3 the offsets are fade 0, spacing 8, radius 16, density 24, scale 32, pattern 40, counts 42,
    // thresholds 50 and flags 62, ending at 74 = 25 x 2 + 8 x 3. The caller must have checked that
    // length, as ReadDefArrays does.
    const uint8_t* fade = record.arrays;
    const uint8_t* spacing = fade + 4 * n;
    const uint8_t* radius = spacing + 4 * n;
    const uint8_t* density = radius + 4 * n;
    const uint8_t* scale = density + 4 * n;
    const uint8_t* pattern = scale + 4 * n;
    const uint8_t* counts = pattern + n;
    const uint8_t* thresholds = counts + 4 * n;
    const uint8_t* flags = thresholds + 4 * m;
    // Summed in 64 bits so that huge counts cannot wrap round to m. Once the sum equals m, each
    // layer's range from first to first + modelCount stays inside the model arrays below.
    uint64_t total = 0;
    for (unsigned i = 0; i < n; ++i) total += Field<uint32_t>(counts, i);
    if (total != m) {
        LogMsg(LOG_ERROR, "ZnLoad: definition %u has %u models but its layers hold %llu", record.id, m,
               (unsigned long long)total);
        return false;
    }
    // This is only logged. The definition is still created, with empty model arrays, so that zones
    // naming it can be loaded.
    if (!m) LogMsg(LOG_PERF, "Zones: Zone id #%d has zero models", (int)record.id);
    // An id of 0 asks for a free one: the most recently freed id, or else the next slot at the end
    // of the table. Slot 0 is always occupied by null, so the first id handed out this way is 1.
    uint32_t id = record.id;
    if (!id) {
        if (!zones->freeIds.empty()) {
            id = zones->freeIds.back();
            zones->freeIds.pop_back();
        } else {
            id = (uint32_t)(zones->defArray.empty() ? 1 : zones->defArray.size());
        }
    }
    // Checked before the resize, which would otherwise let a single bad id make the table
    // enormous.
    if (id > MAX_DEFINITION_ID) {
        LogMsg(LOG_ERROR, "ZnLoad: definition id %u is out of range", id);
        return false;
    }
    // The table is indexed by id and may have gaps, which stay null. Id 5 in a table of one slot
    // grows it to six, with 1 to 4 empty.
    if (zones->defArray.size() <= id) zones->defArray.resize(id + 1, nullptr);
    if (zones->defArray[id]) {
        LogMsg(LOG_ERROR, "ZnLoad: definition id %u appears twice", id);
        return false;
    }
    ZnDef* def = new ZnDef;
    def->id = id;
    def->layers.resize(n);
    unsigned first = 0;
    for (unsigned i = 0; i < n; ++i) {
        ZnLayer& layer = def->layers[i];
        layer.fadeClass = Field<uint32_t>(fade, i);
        layer.spacing = Field<float>(spacing, i);
        layer.radius = Field<float>(radius, i);
        layer.density = Field<float>(density, i);
        layer.scale = Field<float>(scale, i);
        layer.pattern = pattern[i];
        layer.modelCount = Field<uint32_t>(counts, i);
        // Layers share the definition's model arrays, each owning a consecutive run. Counts of 2,
        // 0 and 3 give first = 0, 2 and 2.
        layer.first = first;
        first += layer.modelCount;
        // Written as a negated range test so that a NaN is refused too. The definition is not in
        // the table yet, so it has to be deleted here.
        if (!(layer.scale >= 0 && layer.scale <= 0.5f)) {
            LogMsg(LOG_ERROR, "ZnLoad: definition %u has a scale outside 0-0.5", id);
            delete def;
            return false;
        }
        // Picks the first level whose limit lies above the spacing; the limits are about 9.6,
        // 19.2, 38.4 and 76.8. A spacing of 30 gives level 2, and 100 matches none and keeps the
        // last level, 4.
        layer.level = ZONE_LEVEL_COUNT - 1;
        for (unsigned level = 0; level < ZONE_LEVEL_COUNT - 1; ++level)
            if (layer.spacing < (float)(1u << level) * 96.0f * 0.1f) {
                layer.level = level;
                break;
            }
        // The range d grows with the detail level, and level 0 has a longer base of its own once
        // detail is above 1. The distance is d less the fade length, but never under half of d. At
        // detail 2, a level 0 layer has d = 7680: fade class 0 gives 7180 and class 2 gives 5680.
        const float d = (layer.level == 0 && s_detailLevel > 1)
                            ? 3840.0f * (float)s_detailLevel
                            : ZN_RANGE[layer.level] * (float)s_detailLevel;
        const float fadeLength = layer.fadeClass < 3 ? FADE_LENGTH[layer.fadeClass] : 1000.0f;
        layer.distance = fmaxf(d / 2, d - fadeLength);
    }
    def->thresholds.resize(m);
    def->modelFlags.resize(m);
    def->names.resize(m);
    for (unsigned i = 0; i < m; ++i) {
        def->thresholds[i] = Field<float>(thresholds, i);
        def->modelFlags[i] = Field<uint32_t>(flags, i);
        def->names[i] = names[i];
    }
    def->models.assign(m, nullptr);
    def->coverIndex.assign(m, 0);
    def->modelDistances.assign(m, 0);
    def->resolved.assign(m, 0);
    // From here the table owns the definition, and Purge is what deletes it. Everything that can
    // fail has already returned, so the table never holds a half-built definition.
    zones->defArray[id] = def;
    return true;
}

// ---- The bloated readers ----

struct LoadContext {
    Zones* zones;
    const MathRect* mapRect;
    // Definitions take these names in chunk order, with nextName as the cursor, so the list must
    // follow the same order as the definitions and their models.
    std::vector<const wchar*> names; // the dependency list
    size_t nextName = 0;
};

bool ReadHeader(LoadContext&, MsReader* reader) {
    uint32_t signature, version;
    if (!reader->Read(&signature) || !reader->Read(&version)) return false;
    if (signature != ZN_SIGNATURE || version != ZN_VERSION) {
        LogMsg(LOG_ERROR, "ZnLoad: bad signature or version (%#x, %u)", signature, version);
        return false;
    }
    return true;
}

// Gives the step a reader limited to this record and moves the outer reader past all of it at
// once. Bytes a step leaves unread are therefore skipped, and the next tag is still found.
bool OpenRecord(MsReader* reader, unsigned tag, MsReader* record) {
    uint32_t size = 0;
    if (!MsChunkRead(MAP_STAGE_BLOAT, &reader->at, reader->end, tag, &size)) return false;
    *record = {reader->at, reader->at + size};
    reader->at += size;
    return true;
}

bool ReadDefinitions(LoadContext& context, MsReader* reader) {
    MsReader record;
    if (!OpenRecord(reader, TAG_DEFINITIONS, &record)) return false;
    uint32_t count;
    if (!record.Read(&count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        DefRecord def;
        if (!record.Read(&def.id) || !ReadDefArrays(&record, &def)) return false;
        // nextName never passes names.size(), so this subtraction cannot go below zero, whereas
        // adding modelCount to the cursor could wrap where size_t has 32 bits.
        if (context.names.size() - context.nextName < def.modelCount) {
            LogMsg(LOG_ERROR, "ZnLoad: definition %u names more models than the file list holds", def.id);
            return false;
        }
        const wchar* const* names = context.names.data() + context.nextName;
        if (!CreateDefinition(context.zones, def, names)) return false;
        context.nextName += def.modelCount;
        // Keeps one flat list of the model names of all definitions, which ReadGroundCover
        // indexes. After definitions with 2 and 3 models, index 3 is the second model of the
        // second definition.
        for (unsigned k = 0; k < def.modelCount; ++k) context.zones->takenNames.push_back(names[k]);
    }
    return true;
}

bool ReadGroundCover(LoadContext& context, MsReader* reader) {
    MsReader record;
    if (!OpenRecord(reader, TAG_GROUND_COVER, &record)) return false;
    uint8_t count;
    if (!record.Read(&count)) return false;
    std::vector<uint32_t> indices(count);
    for (uint32_t& index : indices) {
        if (!record.Read(&index)) return false;
        if (index >= context.zones->takenNames.size()) {
            LogMsg(LOG_ERROR, "ZnLoad: ground cover names model %u of %u", index,
                   (unsigned)context.zones->takenNames.size());
            return false;
        }
    }
    // The size codes are 4 bits each, two to a byte with the low half first, so an odd count is
    // rounded up: 5 codes take 3 bytes.
    if (!record.Fits((count + 1u) / 2)) return false;
    const uint8_t* codes = record.at;
    Zones* zones = context.zones;
    zones->coverList.clear();
    zones->coverByName.clear();
    for (unsigned i = 0; i < count; ++i) {
        // The code is the number of doublings from 8 x 8, taken in turn by the first and the
        // second size. Code 0 gives 8 and 8, code 3 gives 32 and 16, and code 4 gives 32 and 32.
        const unsigned code = (codes[i / 2] >> (4 * (i & 1))) & 0xF;
        const wchar* name = zones->takenNames[indices[i]];
        const std::u16string key = ZnFoldName(name);
        // Names that differ only in ASCII case count as one model. The first one wins, so the list
        // can be shorter than the count in the chunk.
        if (zones->coverByName.count(key)) continue;
        zones->coverList.push_back({name, 8u << ((code + 1) >> 1), 8u << (code >> 1)});
        // Stored after the push, so the value is the list position plus one: the first entry gets
        // 1, and 0 never names an entry.
        zones->coverByName[key] = (uint32_t)zones->coverList.size();
    }
    return true;
}

bool ReadZones(LoadContext& context, MsReader* reader) {
    MsReader record;
    if (!OpenRecord(reader, TAG_ZONES, &record)) return false;
    uint32_t count;
    if (!record.Read(&count)) return false;
    Zones* zones = context.zones;
    std::vector<MathVec2> vertices;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t defId, vertexCount;
        uint8_t seed;
        float height;
        if (!record.Read(&defId) || !record.Read(&seed) || !record.Read(&height) ||
            !record.Read(&vertexCount))
            return false;
        // The 20 bytes are the mask offset and the four rectangle values. Checking them together
        // with the vertices is why the reads of those fields further down need no test of their
        // own.
        if (!record.Fits(8ull * vertexCount + 20)) return false;
        vertices.resize(vertexCount);
        if (vertexCount) memcpy(vertices.data(), record.at, 8ull * vertexCount);
        // The reader has to pass the whole zone before any of the skips below, or the next pass
        // would start reading in the middle of this one.
        record.at += 8ull * vertexCount;
        uint32_t maskOffset = 0;
        int32_t maskRect[4] = {};
        record.Read(&maskOffset);
        for (int32_t& value : maskRect) record.Read(&value);
        if (vertexCount > ZN_MAX_VERTICES) {
            LogMsg(LOG_ERROR, "Zone vertex count exceeded 100");
            continue;
        }
        if (vertexCount < 3) continue; // no area: nothing to place in
        bool finite = std::isfinite(height);
        for (const MathVec2& v : vertices) finite = finite && std::isfinite(v.x) && std::isfinite(v.y);
        if (!finite) {
            LogMsg(LOG_ERROR, "ZnLoad: zone %u has a coordinate that is not finite", i);
            return false;
        }
        // Definition id 0 always fails here, because slot 0 is null, and so does an id that falls
        // in a gap of the table.
        ZnDef* def = defId < zones->defArray.size() ? zones->defArray[defId] : nullptr;
        if (!def) {
            LogMsg(LOG_ERROR, "ZnLoad: zone %u uses definition %u, which does not exist", i, defId);
            return false;
        }
        // The mask offset and rectangle are handed over unverified, since the mask block comes
        // later in the chunk; ReadMasks tests them for every zone.
        if (!ZnZoneCreate(zones, def, vertexCount, vertices.data(), seed, roundf(height), maskOffset,
                          maskRect, *context.mapRect))
            return false;
    }
    ZnSetTrim(&zones->set);
    return true;
}

bool ReadMasks(LoadContext& context, MsReader* reader) {
    MsReader record;
    if (!OpenRecord(reader, TAG_MASKS, &record)) return false;
    ZnSet& set = context.zones->set;
    // The rest of the record is the mask block, with no count of its own. It must be in place
    // before the loop below, which tests each zone's offset and rectangle against it.
    set.masks.Assign(record.at, (unsigned)(record.end - record.at));
    for (ZnZone* zone : set.zones)
        if (!ZnZoneMaskFits(set, zone)) {
            LogMsg(LOG_ERROR, "ZnLoad: a zone's coverage mask lies outside the mask block");
            return false;
        }
    // Why: the partition is filled only once the zones are known to be sound.
    if (set.partitioned)
        for (ZnZone* zone : set.zones) set.partition.InsertRect(zone, zone->box);
    return true;
}

bool ReadEnd(LoadContext&, MsReader* reader) {
    MsReader record;
    return OpenRecord(reader, TAG_END, &record);
}

// ---- The stripped readers (bloat) ----

struct BloatContext {
    Zones* zones; // the temporary object
    const MathRect* mapRect;
    TArray<uint8_t>* out;
};

void Put(TArray<uint8_t>* out, const void* data, unsigned bytes) {
    out->Add((const uint8_t*)data, bytes);
}
// The type of the argument decides how many bytes are written: a uint8_t seed takes one, a
// uint32_t count four. Changing a variable's type therefore changes the chunk layout that the load
// readers expect.
template <typename T> void Put(TArray<uint8_t>* out, T value) {
    Put(out, &value, sizeof(T));
}

// The stripped form stores the version in one byte and the bloated form in four, which is why the
// header is written afresh and not copied.
bool BloatHeader(BloatContext& context, MsReader* reader) {
    uint32_t signature;
    uint8_t version;
    if (!reader->Read(&signature) || !reader->Read(&version)) return false;
    if (signature != ZN_SIGNATURE || version != ZN_VERSION) {
        LogMsg(LOG_ERROR, "ZnBloat: bad signature or version (%#x, %u)", signature, version);
        return false;
    }
    Put(context.out, ZN_SIGNATURE);
    Put(context.out, ZN_VERSION);
    return true;
}

// Unlike OpenRecord, this gives no separate reader: the outer one is left inside the record, past
// four bytes that go unused. The caller must then consume the fields exactly, or the next tag is
// looked for in the wrong place. The comma expression advances the reader and yields true.
bool OpenStripped(MsReader* reader, unsigned tag) {
    if (!MsChunkRead(MAP_STAGE_STRIP, &reader->at, reader->end, tag, nullptr)) return false;
    return reader->Fits(4) && (reader->at += 4, true);
}

bool BloatDefinitions(BloatContext& context, MsReader* reader) {
    if (!OpenStripped(reader, TAG_DEFINITIONS)) return false;
    uint32_t count;
    if (!reader->Read(&count)) return false;
    unsigned sizeOffset;
    MsChunkWrite(MAP_STAGE_BLOAT, TAG_DEFINITIONS, 0, &sizeOffset, context.out);
    Put(context.out, count);
    for (uint32_t i = 0; i < count; ++i) {
        DefRecord def;
        if (!reader->Read(&def.id)) return false;
        wchar ch; // the definition's name, which the bloated form leaves out
        // Reads up to and including the terminating zero; a name that runs off the end of the
        // chunk fails the step.
        do
            if (!reader->Read(&ch)) return false;
        while (ch);
        if (!ReadDefArrays(reader, &def)) return false;
        Put(context.out, def.id);
        Put(context.out, def.layerCount);
        Put(context.out, def.modelCount);
        // The arrays are the same in both forms and are copied as they stand. The 32-bit product
        // cannot overflow, because ReadDefArrays has shown that these bytes fit in a chunk whose
        // length is itself 32 bits.
        Put(context.out, def.arrays, 25 * def.layerCount + 8 * def.modelCount);
    }
    MsChunkWriteEnd(MAP_STAGE_BLOAT, sizeOffset, context.out);
    return true;
}

bool CopyRecord(BloatContext& context, MsReader* reader, unsigned tag) {
    // Taken before the record is opened, so the copy includes its header as well as its contents.
    // This works because the record is laid out alike in both forms.
    const uint8_t* start = reader->at;
    MsReader record;
    if (!OpenRecord(reader, tag, &record)) return false;
    Put(context.out, start, (unsigned)(reader->at - start));
    return true;
}

bool BloatGroundCover(BloatContext& context, MsReader* reader) {
    return CopyRecord(context, reader, TAG_GROUND_COVER);
}

bool BloatZones(BloatContext& context, MsReader* reader) {
    if (!OpenStripped(reader, TAG_ZONES)) return false;
    uint32_t count;
    if (!reader->Read(&count)) return false;
    unsigned sizeOffset;
    MsChunkWrite(MAP_STAGE_BLOAT, TAG_ZONES, 0, &sizeOffset, context.out);
    // Kept as an offset and not a pointer, since the buffer may move as it grows. The count
    // written here is provisional and is replaced after the loop.
    const unsigned countOffset = context.out->Count();
    Put(context.out, count);
    uint32_t written = 0;
    std::vector<MathVec2> vertices;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t defId, vertexCount;
        uint8_t seed;
        uint16_t code;
        if (!reader->Read(&defId) || !reader->Read(&seed) || !reader->Read(&code) ||
            !reader->Read(&vertexCount))
            return false;
        if (!reader->Fits(8ull * vertexCount)) return false;
        vertices.resize(vertexCount);
        if (vertexCount) memcpy(vertices.data(), reader->at, 8ull * vertexCount);
        reader->at += 8ull * vertexCount;
        // The same zones are dropped here as in ReadZones: too many vertices or fewer than three.
        // Their bytes have already been passed, so the loop goes on with the next zone.
        if (vertexCount > ZN_MAX_VERTICES) {
            LogMsg(LOG_ERROR, "Zone vertex count exceeded 100");
            continue;
        }
        if (vertexCount < 3) continue;
        for (const MathVec2& v : vertices)
            if (!std::isfinite(v.x) || !std::isfinite(v.y)) {
                LogMsg(LOG_ERROR, "ZnBloat: zone %u has a coordinate that is not finite", i);
                return false;
            }
        // Maps the 16-bit code evenly onto 50,000 units starting at -25,000: 0 gives -25000, 32768
        // gives 0 and 65535 gives about 24999.24. The fraction is kept in the output; ReadZones
        // rounds it on load.
        const float height = (float)code * 0.762939453125f - 25000.0f;
        // No definition is needed, as this zone exists only to supply the mask offset and
        // rectangle written below; the stripped form carries neither.
        ZnZone* zone = ZnZoneCreate(context.zones, nullptr, vertexCount, vertices.data(), seed, height, -1,
                                    nullptr, *context.mapRect);
        Put(context.out, defId);
        Put(context.out, seed);
        Put(context.out, height);
        Put(context.out, vertexCount);
        Put(context.out, vertices.data(), 8 * vertexCount);
        Put(context.out, zone->maskOffset);
        Put(context.out, zone->maskRect, sizeof(zone->maskRect));
        ++written;
    }
    // Corrects the count for dropped zones: of five zones with one two-vertex outline, four are
    // written and 4 is stored. Without this, ReadZones would read past the last zone.
    memcpy(context.out->Ptr() + countOffset, &written, 4);
    MsChunkWriteEnd(MAP_STAGE_BLOAT, sizeOffset, context.out);
    return true;
}

// Takes nothing from the stripped chunk, which has no mask record. The masks come from the
// temporary object's set, so this step has to follow BloatZones.
bool BloatMasks(BloatContext& context, MsReader*) {
    unsigned sizeOffset;
    MsChunkWrite(MAP_STAGE_BLOAT, TAG_MASKS, 0, &sizeOffset, context.out);
    const ZnSet& set = context.zones->set;
    Put(context.out, set.masks.Ptr(), set.masks.Count());
    MsChunkWriteEnd(MAP_STAGE_BLOAT, sizeOffset, context.out);
    return true;
}

bool BloatEnd(BloatContext& context, MsReader* reader) {
    return CopyRecord(context, reader, TAG_END);
}

// A map rectangle the zones can lay their cells and partition over: finite, not turned over, at most
// 4,096 terrain cells a side (as the terrain).
bool RectUsable(const MathRect& rect) {
    const float limit = 4096.0f * ZN_CELL_UNITS;
    return std::isfinite(rect.x0) && std::isfinite(rect.y0) && std::isfinite(rect.x1) &&
           std::isfinite(rect.y1) && rect.x1 >= rect.x0 && rect.y1 >= rect.y0 && rect.x1 - rect.x0 <= limit &&
           rect.y1 - rect.y0 <= limit && fabsf(rect.x0) <= 2 * limit && fabsf(rect.y0) <= 2 * limit;
}

Zones* NewZones(const MathRect& mapRect, uint32_t mapFlags, bool real) {
    Zones* zones = new Zones;
    // Occupies slot 0 so that real ids start at 1, which the id choice in CreateDefinition and the
    // loop in Purge rely on.
    zones->defArray.push_back(nullptr);
    ZnSetInit(&zones->set, mapRect, real);
    ZnMapInit(&zones->map, mapRect, mapFlags, real);
    return zones;
}

// Deletes the definitions nothing uses any more; their ids become free.
void Purge(Zones* zones) {
    ASSERT(!zones->defArray.empty());
    for (size_t id = 1; id < zones->defArray.size(); ++id) {
        ZnDef* def = zones->defArray[id];
        if (!def || def->refCount) continue;
        delete def;
        zones->defArray[id] = nullptr;
        zones->freeIds.push_back((uint32_t)id);
    }
}

} // namespace

ZnTerrainCalls g_znTerrain = {
    [](TrnTerrain* terrain, float x, float y, float* z, MathVec3* normal) -> unsigned {
        *z = 0;
        *normal = {0, 0, -1};
        // With no terrain set, the four calls in this table give flat answers instead of failing:
        // height 0, a normal along -z, zero texture flags and zero light.
        if (!terrain) return 0;
        return TrnQueryAltitude(terrain, {x, y, 1}, z, normal);
    },
    [](TrnTerrain* terrain, const TrnRect& rect, float* heights) {
        const unsigned width = rect.x1 - rect.x0;
        if (!terrain) {
            memset(heights, 0, sizeof(float) * width * (rect.y1 - rect.y0));
            return;
        }
        // Fills heights row by row, width values per row; x1 and y1 are exclusive. Cells come in
        // contiguous runs, so each copy is cut at the rectangle's right edge and the iterator is
        // placed again after it. If x runs from 30 to 40 and the first run is 2, it copies 30 and
        // 31 and restarts at 32. A run of zero would never end the loop, hence the assertion.
        GridBlockIter iter;
        TrnMapHeightIterBegin(&iter, terrain, rect);
        for (unsigned y = rect.y0; y < rect.y1; ++y)
            for (unsigned x = rect.x0; x < rect.x1;) {
                GridBlockIterBegin(&iter, x, y);
                const unsigned run = iter.run < rect.x1 - x ? iter.run : rect.x1 - x;
                ASSERT(run);
                memcpy(heights + (y - rect.y0) * width + (x - rect.x0), iter.cell, sizeof(float) * run);
                x += run;
            }
    },
    [](TrnTerrain* terrain, const TrnRect& rect, uint32_t* flags) {
        const unsigned width = rect.x1 - rect.x0;
        unsigned count = 0;
        const uint32_t* table = terrain ? TrnGetTextureFlags(terrain, &count) : nullptr;
        if (!table || !count) {
            memset(flags, 0, sizeof(uint32_t) * width * (rect.y1 - rect.y0));
            return;
        }
        // Walks the rectangle in runs as the height call does, but each cell holds an index into
        // the flags table. An index beyond the table gives 0.
        GridBlockIter iter;
        TrnMapTileIterBegin(&iter, terrain, rect);
        for (unsigned y = rect.y0; y < rect.y1; ++y)
            for (unsigned x = rect.x0; x < rect.x1;) {
                GridBlockIterBeginBytes(&iter, x, y);
                const unsigned run = iter.run < rect.x1 - x ? iter.run : rect.x1 - x;
                ASSERT(run);
                for (unsigned k = 0; k < run; ++k)
                    flags[(y - rect.y0) * width + (x - rect.x0) + k] =
                        iter.cell[k] < count ? table[iter.cell[k]] : 0;
                x += run;
            }
    },
    [](TrnTerrain* terrain, float x, float y) -> unsigned {
        return terrain ? TrnQueryFullLight(terrain, {x, y}) : 0;
    },
};

// ZnGetModelInfo reads models only through this pointer, so another reader can be put in its
// place.
FZnReadModel g_znReadModel = ReadModelFile;

// Lowers only A to Z and leaves other letters alone. Both coverByName and modelInfo are keyed by
// the result, so a lookup in either has to fold its name in the same way. The name must not be
// null.
std::u16string ZnFoldName(const wchar* name) {
    std::u16string folded(name);
    for (char16_t& ch : folded)
        if (ch >= u'A' && ch <= u'Z') ch = (char16_t)(ch - u'A' + u'a');
    return folded;
}

const ZnModelInfo* ZnGetModelInfo(Zones* zones, const wchar* fileName) {
    const std::u16string key = ZnFoldName(fileName);
    auto found = zones->modelInfo.find(key);
    if (found != zones->modelInfo.end()) return &found->second;
    // The entry is made before the file is read, so a model that cannot be opened is remembered
    // with its default values and is not tried again.
    ZnModelInfo& info = zones->modelInfo[key];
    uint32_t classFlags = 0;
    TArray<uint8_t> records;
    if (!g_znReadModel(fileName, &classFlags, &records)) return &info;
    // Records are 16 bytes each, and a shorter remainder at the end is ignored.
    for (unsigned at = 0; at + 16 <= records.Count(); at += 16) {
        const uint32_t type = Field<uint32_t>(records.Ptr() + at, 0);
        const float first = Field<float>(records.Ptr() + at + 4, 0);
        const float second = Field<float>(records.Ptr() + at + 8, 0);
        if (type == 0) {
            // A type 0 record sets the size only while it is still 0, whereas a type 1 record
            // always overwrites it.
            if (info.size == 0) info.size = second;
            // The larger of twice the first value and the second is scaled by about 6.79, then
            // held between 3000 and 16000. Values of 20 and 1000 give about 6788; a larger value
            // under about 442 ends at 3000. With several type 0 records the last one decides.
            const float distance = fmaxf(first * 2, second) * 5.2083335f / 0.767327f;
            info.drawDistance = fminf(fmaxf(distance, 3000.0f), 16000.0f);
        } else if (type == 1) {
            info.radius = first;
            info.size = second;
        }
    }
    info.noOcclusion = (classFlags & 0x40) != 0;
    return &info;
}

void ZnSetDetailLevel(unsigned level) {
    s_detailLevel = level ? level : 1;
}

unsigned ZnGetDetailLevel() {
    return s_detailLevel;
}

Zones* ZnCreate(const MathRect& mapRect, uint32_t mapFlags) {
    // Why: a map whose rectangle no grid covers is refused by its terrain; until then its zones stay inert.
    return NewZones(mapRect, mapFlags, RectUsable(mapRect));
}

Zones* ZnLoad(const MathRect& mapRect, uint32_t mapFlags, unsigned bytes, const void* data,
              const TArray<wchar>* fileNames) {
    // Null data is allowed with zero bytes, but such a chunk still ends in a null result, because
    // the header cannot be read.
    if (!(!bytes || data)) ASSERT_TEXT("!bloatDataLength || bloatData");
    if (!RectUsable(mapRect)) {
        LogMsg(LOG_ERROR, "ZnLoad: the map rectangle cannot hold zones");
        return nullptr;
    }
    Zones* zones = NewZones(mapRect, mapFlags, true);
    LoadContext context = {zones, &mapRect, MapPathIndex(fileNames)};
    MsReader reader = {(const uint8_t*)data, (const uint8_t*)data + bytes};
    typedef bool (*FReader)(LoadContext&, MsReader*);
    // The order follows the chunk and also the steps' needs: ground cover indexes the names the
    // definitions took, zones look up definitions, and masks are checked against the zones already
    // made.
    static const FReader s_readers[] = {ReadHeader, ReadDefinitions, ReadGroundCover,
                                        ReadZones,  ReadMasks,       ReadEnd};
    for (FReader step : s_readers)
        if (!step(context, &reader)) {
            LogMsg(LOG_ERROR, "ZnLoad: the zones chunk is corrupt");
            ZnDestroy(zones);
            return nullptr;
        }
    zones->takenNames.clear(); // they point into the caller's list
    ZnMapAfterLoad(zones);
    return zones;
}

unsigned ZnBloat(const MathRect& mapRect, uint32_t mapFlags, unsigned bytes, const void* data,
                 TArray<uint8_t>* out) {
    if (!(!bytes || data)) ASSERT_TEXT("!stripDataLength || stripData");
    if (!out) ASSERT_TEXT("buffer");
    if (!RectUsable(mapRect)) {
        LogMsg(LOG_ERROR, "ZnBloat: the map rectangle cannot hold zones");
        return 0;
    }
    // Remembered so that a failure in any step can cut the output back to what the caller passed
    // in.
    const unsigned before = out->Count();
    Zones* zones = NewZones(mapRect, mapFlags, false);
    BloatContext context = {zones, &mapRect, out};
    MsReader reader = {(const uint8_t*)data, (const uint8_t*)data + bytes};
    typedef bool (*FReader)(BloatContext&, MsReader*);
    static const FReader s_readers[] = {BloatHeader, BloatDefinitions, BloatGroundCover,
                                        BloatZones,  BloatMasks,       BloatEnd};
    bool ok = true;
    for (FReader step : s_readers)
        if (!step(context, &reader)) {
            ok = false;
            break;
        }
    // The temporary object goes on success and failure alike; by now everything needed from it has
    // been written to out.
    ZnDestroy(zones);
    if (!ok) {
        LogMsg(LOG_ERROR, "ZnBloat: the zones chunk is corrupt");
        out->Trim(before);
        return 0;
    }
    return 1;
}

void ZnDestroy(Zones* zones) {
    if (!zones) ASSERT_TEXT("zones");
    // The first pass removes definitions that nothing refers to. The second, after the set and the
    // map are freed, removes those whose reference count has dropped to zero in between. A
    // definition still left in the table after that is a reference leak, which the loop before the
    // final delete asserts on.
    Purge(zones);
    ZnSetFree(zones);
    ZnMapFree(zones);
    zones->modelInfo.clear();
    zones->coverList.clear();
    zones->coverByName.clear();
    Purge(zones);
    for (ZnDef* def : zones->defArray)
        if (def) ASSERT_TEXT("!*ptr");
    delete zones;
}

void ZnSetTerrain(Zones* zones, TrnTerrain* terrain) {
    if (!zones) ASSERT_TEXT("zones");
    zones->set.terrain = terrain;
}

void ZnSetEnvironment(Zones* zones, CEnvironment* environment) {
    if (!zones) ASSERT_TEXT("zones");
    zones->set.environment = environment;
}

void ZnSetActive(Zones* zones, unsigned active) {
    if (!zones) ASSERT_TEXT("zones");
    zones->map.inactive = !active;
}
