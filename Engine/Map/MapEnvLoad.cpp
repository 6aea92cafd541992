// MapEnvLoad.cpp: the environment chunk's payload: eight tables of section values shared by the rows, the
// global row, the placed environments, their tags and polygons.
#include "Engine/Map/MapEnvLocal.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Services/MsPathPack.h"

#include "Engine/Services/Grid.h"

#include "Base/Rtl/Log.h"

#include <cstring>
#include <vector>

namespace {

// Decodes the environment payload in one forward pass: header, eight value tables, global row,
// placed environments, tags, optional polygons and an end tag. The tables are not copied; Tables
// keeps pointers into the payload, and FillRecord decodes the entries that a row's eight indices
// select. The order matters, because environments start as copies of the global record, while tags
// and polygons refer to environments by array index. Names point into the caller's list until
// EnvRecordAcquire swaps them for pool copies. The first refused step ends the pass and leaves
// what was already built in env.
constexpr unsigned ENV_TABLES = 8;
// The first eight values serve both as the tables' tags in the payload and as indices into the
// arrays of Tables, so their order must match s_entryBytes and s_tableBits.
enum : unsigned {
    T_CLOUDS,
    T_POST,
    T_HAZE,
    T_LIGHT,
    T_EXTRA,
    T_SKY,
    T_WATER,
    T_WIND,
    TAG_GLOBAL = 8,
    TAG_ENVIRONMENTS = 9,
    TAG_TAGS = 11,
    TAG_POLYGONS = 12,
    TAG_END = 255
};
// Sizes in the payload, packed without padding. The sky's 15 is not used for stepping, because
// both places that need an entry size take Tables::skyBytes for that table.
const unsigned s_entryBytes[ENV_TABLES] = {10, 6, 19, 8, 2, 15, 57, 4};
const uint32_t s_tableBits[ENV_TABLES] = {ENV_CLOUDS, ENV_POST, ENV_HAZE,  ENV_LIGHT,
                                          ENV_EXTRA,  ENV_SKY,  ENV_WATER, ENV_WIND};
// A row is eight 16-bit indices. The global row adds one byte for the sun angle, and an
// environment row adds x, y and two radii of four bytes each.
constexpr unsigned ROW_BYTES = 16, GLOBAL_ROW_BYTES = 17, ENV_ROW_BYTES = 32, TAG_BYTES = 5;
constexpr uint16_t NO_INDEX = 0xFFFF;
constexpr float ANGLE_UNIT = 0.024543693f; // 2 pi / 256
constexpr float HALF_PI = ANGLE_UNIT * 64;
constexpr float FULL_TURN = 6.2831853f;

struct Reader : MsReader {
    // The byte is consumed even when it does not match, so a caller testing for an optional part
    // must restore the position itself.
    bool Tag(unsigned tag) {
        uint8_t byte;
        return Read(&byte) && byte == tag;
    }
    // A tagged list: its count, and its entries of entryBytes each, which must fit.
    bool List(unsigned tag, unsigned entryBytes, uint16_t* count, const uint8_t** entries) {
        if (!Tag(tag) || !Read(count) || !Fits((uint64_t)*count * entryBytes)) return false;
        *entries = at;
        at += (size_t)*count * entryBytes;
        return true;
    }
};

// Copies the bytes because packed fields fall on odd offsets, such as the haze height at byte 11,
// where a direct typed read could be misaligned.
template <typename T> T Get(const uint8_t* at) {
    T value;
    memcpy(&value, at, sizeof(T));
    return value;
}
// 128 gives 0.5 and 255 gives about 0.996, so 1.0 is never reached.
float Fraction(uint8_t b) {
    return (float)b / 256.0f;
}
EnvColor Color(const uint8_t* at) {
    return {at[0], at[1], at[2]};
}

struct Tables {
    const uint8_t* entries[ENV_TABLES];
    uint16_t counts[ENV_TABLES];
    unsigned skyBytes;
    std::vector<const wchar*> names;
};

// NO_INDEX means no name and succeeds with null; another index past the list refuses the payload.
// The pointer still belongs to the caller's file name list.
bool Name(const Tables& t, const uint8_t* at, const wchar** name) {
    const uint16_t index = Get<uint16_t>(at);
    if (index == NO_INDEX) {
        *name = nullptr;
        return true;
    }
    if (index >= t.names.size()) return false;
    *name = t.names[index];
    return true;
}

void Clouds(const uint8_t* e, EnvClouds* c) {
    c->cloudOpacity = Fraction(e[0]);
    c->cloudFadeBand = Fraction(e[1]);
    c->cloudHeight = (float)Get<uint32_t>(e + 2);
    // Maps the byte to 1 up to about 15.94; 128 gives 8.5.
    c->cloudTiling = (float)e[6] * 0.05859375f + 1.0f;
    c->cloudScrollSpeed = Fraction(e[7]);
}

void Haze(const uint8_t* e, EnvHaze* h) {
    h->hazeColor = Color(e);
    h->hazeStart = (float)Get<uint32_t>(e + 3);
    h->hazeEnd = (float)Get<uint32_t>(e + 7);
    // Heights are signed, unlike the two distances above, so haze can lie below zero.
    h->hazeHeightLow = (float)Get<int32_t>(e + 11);
    h->hazeHeightHigh = (float)Get<int32_t>(e + 15);
}

bool Sky(const Tables& t, const uint8_t* e, EnvSky* s) {
    s->skyLayerScale = Fraction(e[0]);
    for (unsigned i = 0; i < ENV_SKY_TEXTURES; ++i)
        if (!Name(t, e + 1 + 2 * i, &s->skyTexture[i])) return false;
    s->skyHazeHeight = Fraction(e[9]);
    // Maps 0 to -1, 32768 to 0 and 65535 to just under 1, so a layer can scroll either way.
    s->skyScrollU = (float)Get<uint16_t>(e + 10) / 32768.0f - 1.0f;
    s->skyScrollV = (float)Get<uint16_t>(e + 12) / 32768.0f - 1.0f;
    s->sunSize = Fraction(e[14]);
    // Only the 16-byte entry has this last byte; reading it from a 15-byte entry would take the
    // first byte of whatever follows.
    s->skyHazeOffset = t.skyBytes == 16 ? Fraction(e[15]) : 0.0f;
    return Name(t, e + 7, &s->sunTexture);
}

bool Water(const Tables& t, const uint8_t* e, EnvWater* w) {
    if (e[0] > 3) return false;
    w->waterKind = e[0];
    w->waterFlags = e[1] & 7;
    // The order of this list is the order in the payload: ten packed floats from byte 5 to byte
    // 44, so fresnel, the eighth, is read at byte 33.
    float* reals[] = {&w->waterLevel,         &w->waveAmplitude, &w->patternScale,       &w->patternScale2,
                      &w->patternScrollSpeed, &w->surfaceScale,  &w->surfaceScrollSpeed, &w->fresnel,
                      &w->specular,           &w->specularSize};
    for (unsigned i = 0; i < 10; ++i) *reals[i] = Get<float>(e + 5 + 4 * i);
    w->absorptionColor = Get<uint32_t>(e + 45);
    w->surfaceColor = Get<uint32_t>(e + 49);
    return Name(t, e + 53, &w->waterPattern) && Name(t, e + 55, &w->waterPerturbation);
}

void Wind(const uint8_t* e, EnvWind* w) {
    w->windDirection = (float)e[0] * ANGLE_UNIT;
    w->windElevation = (float)e[1] * ANGLE_UNIT;
    // Bytes above 64, a quarter turn, become negative angles: 240 is first about 5.89 and ends as
    // -0.39, which is 22.5 degrees below level.
    if (w->windElevation > HALF_PI) w->windElevation -= FULL_TURN;
    w->windGust = Fraction(e[2]);
    w->windSpeed = (float)e[3] * 3.90625f;
}

// Fills every section of record from the tables the row's eight indices select; the names are the list's
// (not yet the pool's). flags gets the bits of the non-zero indices.
bool FillRecord(const Tables& t, const uint8_t* row, EnvRecord* r) {
    uint16_t index[ENV_TABLES];
    const uint8_t* e[ENV_TABLES];
    r->flags = 0;
    for (unsigned i = 0; i < ENV_TABLES; ++i) {
        index[i] = Get<uint16_t>(row + 2 * i);
        // Index 0 is checked like the others, so an empty table refuses every row, the global one
        // included.
        if (index[i] >= t.counts[i]) return false;
        e[i] = t.entries[i] + (size_t)index[i] * (i == T_SKY ? t.skyBytes : s_entryBytes[i]);
        if (index[i]) r->flags |= s_tableBits[i];
    }
    Clouds(e[T_CLOUDS], &r->clouds);
    r->post = {Fraction(e[T_POST][0]), Fraction(e[T_POST][1]), Fraction(e[T_POST][2]), Color(e[T_POST] + 3)};
    Haze(e[T_HAZE], &r->haze);
    const uint8_t* l = e[T_LIGHT];
    // The shared light entry has no sun angle, so the value the caller put in the record
    // beforehand is carried through.
    r->light = {Color(l), Fraction(l[3]), Color(l + 4), Fraction(l[7]), r->light.sunAngle};
    Wind(e[T_WIND], &r->wind);
    return Name(t, e[T_CLOUDS] + 8, &r->clouds.cloudTexture) && Name(t, e[T_EXTRA], &r->extraName) &&
           Sky(t, e[T_SKY], &r->sky) && Water(t, e[T_WATER], &r->water);
}

bool ReadGlobal(Reader* r, const Tables& t, CEnvironment* env) {
    if (!r->Tag(TAG_GLOBAL) || !r->Fits(GLOBAL_ROW_BYTES)) return false;
    EnvRecord record = {};
    // Set before FillRecord, which preserves it. The angle is the byte after the eight indices; 64
    // is a quarter turn.
    record.light.sunAngle = (float)r->at[ROW_BYTES] * ANGLE_UNIT;
    if (!FillRecord(t, r->at, &record)) return false;
    r->at += GLOBAL_ROW_BYTES;
    // Replaces the bits FillRecord derived from non-zero indices, so the global record counts as
    // having all sections even where it uses entry 0.
    record.flags = ENV_ALL;
    EnvRecordRelease(env->global.record);
    EnvRecordAcquire(&record);
    env->global.record = record;
    return true;
}

bool ReadEnvironments(Reader* r, const Tables& t, CEnvironment* env) {
    uint16_t count;
    const uint8_t* rows;
    if (!r->List(TAG_ENVIRONMENTS, ENV_ROW_BYTES, &count, &rows)) return false;
    env->envArray.SetAlloc(env->envArray.Count() + count);
    for (unsigned i = 0; i < count; ++i, rows += ENV_ROW_BYTES) {
        // The copy supplies the global sun angle, which environment rows do not carry. FillRecord
        // replaces all eight names, so the acquire below counts this row's names and not the
        // global ones.
        EnvRecord record = env->global.record;
        record.x = (float)Get<int32_t>(rows + 16);
        record.y = (float)Get<int32_t>(rows + 20);
        const float inner = (float)Get<uint32_t>(rows + 24), outer = (float)Get<uint32_t>(rows + 28);
        // Radii are kept squared: 100 is stored as 10000.
        record.innerRadiusSq = inner * inner;
        record.outerRadiusSq = outer * outer;
        // Returning here leaks no name references, because the record has acquired none yet.
        if (!FillRecord(t, rows, &record)) return false;
        EnvRecordAcquire(&record);
        EnvEntry* entry = new EnvEntry();
        entry->record = record;
        // Taken before Add, so it equals the slot the entry is about to occupy.
        entry->index = (int32_t)env->envArray.Count();
        env->envArray.Add(entry);
    }
    return true;
}

bool ReadTags(Reader* r, CEnvironment* env) {
    uint16_t count;
    const uint8_t* records;
    if (!r->List(TAG_TAGS, TAG_BYTES, &count, &records)) return false;
    for (unsigned i = 0; i < count; ++i, records += TAG_BYTES) {
        const uint16_t index = Get<uint16_t>(records + 2);
        // Why: the index comes from the file; one past the environments is a refused payload.
        if (index != NO_INDEX && index >= env->envArray.Count()) return false;
        // NO_INDEX ties the tag to the global environment, recorded as -1 in the tag itself.
        EnvEntry* entry = index == NO_INDEX ? &env->global : env->envArray[index];
        EnvTag* tag = new EnvTag{Get<uint16_t>(records),
                                 index == NO_INDEX ? -1 : (int32_t)index,
                                 records[4] & ENV_TAG_DISABLED,
                                 {}};
        env->tags.Add(tag, HashData(tag->tag));
        // If two tags name the same environment, both stay in the table but the entry points to
        // the later one.
        entry->tag = tag;
    }
    return true;
}

bool ReadPolygons(Reader* r, CEnvironment* env) {
    const uint8_t* start = r->at;
    if (!r->Tag(TAG_POLYGONS)) {
        // Polygons are optional: stepping back lets EnvRead test the same byte as the end tag.
        r->at = start;
        return true;
    }
    uint16_t count;
    if (!r->Read(&count)) return false;
    for (unsigned i = 0; i < count; ++i) {
        uint8_t points;
        uint16_t index;
        // Why: a polygon without points has no mean, and its index comes from the file.
        if (!r->Read(&points) || !r->Read(&index) || !points || index >= env->envArray.Count() ||
            !r->Fits((uint64_t)points * 8))
            return false;
        EnvEntry* entry = env->envArray[index];
        for (unsigned p = 0; p < points; ++p, r->at += 8)
            entry->points.Add({Get<float>(r->at), Get<float>(r->at + 4)});
        MathVec2 centre;
        // Replaces the position and outer radius from the row; the inner radius stays. Several
        // polygons for one environment add to the same points, so the last call covers them all.
        PointSetExtent(entry->points.Ptr(), entry->points.Count(), &centre, &entry->record.outerRadiusSq);
        entry->record.x = centre.x;
        entry->record.y = centre.y;
    }
    return true;
}

} // namespace

bool EnvRead(CEnvironment* env, unsigned bytes, const uint8_t* data, const TArray<wchar>* fileNames) {
    Reader r = {data, data + bytes};
    Tables t = {};
    if (fileNames) {
        // Without a list, names stays empty and only NO_INDEX is accepted as a name index.
        unsigned cursor = 0;
        while (const wchar* name = MapPathNext(*fileNames, &cursor)) t.names.push_back(name);
    }
    uint32_t signature = 0, version = 0;
    const char* failed = "header";
    bool ok = r.Read(&signature) && r.Read(&version) && signature == ENV_SIGNATURE &&
              (version & 0xFFFF) == ENV_VERSION;
    // Acceptance tests only the low 16 bits of the version, but this comparison uses all 32, so
    // the high bits can affect the sky entry's size.
    t.skyBytes = version >= ENV_VERSION_SKY16 ? 16 : 15;
    for (unsigned i = 0; ok && i < ENV_TABLES; ++i) {
        failed = "table";
        ok = r.List(i, i == T_SKY ? t.skyBytes : s_entryBytes[i], &t.counts[i], &t.entries[i]);
    }
    // The label is set before the step runs, so on failure the log names the step that refused.
    if (ok) failed = "global environment", ok = ReadGlobal(&r, t, env);
    if (ok) failed = "environments", ok = ReadEnvironments(&r, t, env);
    if (ok) failed = "tags", ok = ReadTags(&r, env);
    if (ok) failed = "polygons", ok = ReadPolygons(&r, env);
    if (ok) failed = "end", ok = r.Tag(TAG_END);
    if (!ok)
        LogMsg(LOG_ERROR, "EnvLoad: corrupt environment payload (%s); the map has no environment", failed);
    return ok;
}
