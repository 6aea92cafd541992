// MapPropChunk.cpp: the props payload. Content arrives stripped (angles and scale packed into bytes,
// outlines as offsets); the bloat unpacks it, runs the collision build and appends its output; the import
// turns the bloated payload into a prop set.
#include "Engine/Map/MapPropLocal.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Services/MsPathPack.h"
#include "Engine/Map/Services/MsProgress.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Both entry points walk the payload with one cursor and stop at the first read that fails.
// PrBloat reads stripped records and appends bloated ones in the order Import expects: props,
// points, owners, portals, keys, optional textures, end. The first five and the end must be
// present, so an empty list is still written. Props come first because keys and textures refer to
// them by index. The helpers leave half-done work behind on failure; PrBloat trims its output back
// and PrImport destroys the set.
constexpr unsigned PR_STRIPPED_RECORD_BYTES = 20;
constexpr unsigned PR_END_TAG = 255;
enum : unsigned {
    TAG_PROPS = 0,
    TAG_POINTS = 1,
    TAG_OWNERS = 2,
    TAG_PORTALS = 3,
    TAG_KEYS = 4,
    TAG_TEXTURES = 6
};
// A byte covers one full turn in 256 steps, so 64 is a quarter turn.
constexpr float PR_ANGLE_UNIT = 6.2831853f / 256.0f;
constexpr float PR_SCALE_UNIT = 0.007781982421875f; // the float of bits 0x3BFF0000
// Keeps the scale above zero: byte 0 gives 0.0078125, byte 128 gives 1.00390625 and byte 255 about
// 1.9922.
constexpr float PR_SCALE_BASE = 0.0078125f;

// A bounded reader over one part of the payload.
using Reader = MsReader;

// Accepts both types, and on success leaves the cursor on the first record, five bytes in.
bool ReadPropHeader(Reader* r) {
    uint32_t signature;
    uint8_t type;
    return r->Read(&signature) && r->Read(&type) && signature == PR_SIGNATURE &&
           (type == PR_TYPE || type == PR_TYPE_OLD);
}

// ---- Import ----

// The body of the bloated record with tag as a reader of its own; the cursor moves past the record.
bool ReadRecordBody(Reader* r, unsigned tag, Reader* body) {
    uint32_t size = 0;
    if (!MsChunkRead(MAP_STAGE_BLOAT, &r->at, r->end, tag, &size)) return false;
    *body = {r->at, r->at + size};
    // The cursor skips the whole body whatever the caller reads of it, so bytes left over at the
    // end of a body are passed over.
    r->at += size;
    return true;
}

// The reader is taken by value; the caller's cursor already stands behind this record.
bool ImportProps(Reader body, Props* props, const std::vector<const wchar*>& names) {
    uint16_t count;
    if (!body.Read(&count)) return false;
    for (unsigned i = 0; i < count; ++i) {
        PropRecord record;
        if (!body.Read(&record) || record.nameIndex >= names.size()) return false;
        if (!body.Fits((uint64_t)record.outlineCount * sizeof(MathVec2))) return false;
        IProps::Prop* prop = PropsAdd(props, record, names[record.nameIndex]);
        // Taken before the vertices are appended, so it is the index of the prop's first one:
        // outlines of 4 and 3 vertices start at 0 and 4.
        prop->outlineFirst = props->vertices.Count();
        prop->outlineCount = record.outlineCount;
        if (record.outlineCount)
            memcpy((void*)props->vertices.New(record.outlineCount), body.at,
                   record.outlineCount * sizeof(MathVec2));
        body.at += record.outlineCount * sizeof(MathVec2);
    }
    return true;
}

// A u32 count and its records into out (when out is given).
template <typename T> bool ImportList(Reader body, TArray<T>* out) {
    uint32_t count;
    // The product is formed in 64 bits: 0x20000000 records of 8 bytes would come to 0 in 32 bits
    // and pass the check.
    if (!body.Read(&count) || !body.Fits((uint64_t)count * sizeof(T))) return false;
    // Without out the list is still checked above, so keep has no say in whether a payload is
    // refused.
    if (out && count) memcpy((void*)out->New(count), body.at, count * sizeof(T));
    return true;
}

bool ImportKeys(Reader body, Props* props) {
    uint16_t count;
    if (!body.Read(&count)) return false;
    for (unsigned i = 0; i < count; ++i) {
        uint16_t key, propIndex;
        if (!body.Read(&key) || !body.Read(&propIndex)) return false;
        // Why: a key naming a prop the payload does not hold would leave the key table pointing nowhere.
        if (propIndex >= props->propArray.Count()) return false;
        // When a key occurs twice the table stays with the first prop, as emplace does not
        // replace; the later prop still gets the key in its own fields.
        props->keys.emplace(key, propIndex);
        IProps::Prop* prop = props->propArray[propIndex];
        prop->hasKey = true;
        prop->key = key;
        // A keyed prop with flags 0 ends with 0x10, one with 0x04 stays at 0x04.
        if (!(prop->flags & PROP_FLAG_KEEP_IMPOSTOR)) prop->flags |= PROP_FLAG_NO_IMPOSTOR;
    }
    return true;
}

bool ImportTextures(Reader* r, Props* props, const std::vector<const wchar*>& names) {
    // Looks ahead on a copy, because the record is optional: when another tag follows, r has not
    // moved and Import goes on to the end record.
    Reader peek = *r;
    unsigned tag = 0;
    uint32_t size = 0;
    if (!MsChunkReadAny(MAP_STAGE_BLOAT, &peek.at, peek.end, &tag, &size) || tag != TAG_TEXTURES) return true;
    Reader body;
    if (!ReadRecordBody(r, TAG_TEXTURES, &body)) return false;
    uint8_t version;
    uint16_t count;
    if (!body.Read(&version) || version != 0 || !body.Read(&count)) return false;
    for (unsigned i = 0; i < count; ++i) {
        uint16_t propIndex, nameIndex;
        if (!body.Read(&propIndex) || !body.Read(&nameIndex)) return false;
        if (propIndex >= props->propArray.Count()) return false;
        // A name index past the list does not refuse the payload here, unlike a model name in
        // ImportProps. A prop listed twice keeps the last texture.
        props->propArray[propIndex]->texture = nameIndex < names.size() ? names[nameIndex] : u"";
    }
    return true;
}

bool Import(Reader r, Props* props, const TArray<wchar>* fileNames, unsigned keep) {
    Reader body;
    if (!ReadPropHeader(&r) || !ReadRecordBody(&r, TAG_PROPS, &body)) return false;
    const std::vector<const wchar*> names = MapPathIndex(fileNames);
    if (!ImportProps(body, props, names)) return false;
    if (!ReadRecordBody(&r, TAG_POINTS, &body) || !ImportList(body, keep ? &props->collisionPoints : nullptr))
        return false;
    if (!ReadRecordBody(&r, TAG_OWNERS, &body) || !ImportList(body, keep ? &props->layerOwners : nullptr))
        return false;
    if (!ReadRecordBody(&r, TAG_PORTALS, &body) || !ImportList(body, keep ? &props->portalPoints : nullptr))
        return false;
    if (!ReadRecordBody(&r, TAG_KEYS, &body) || !ImportKeys(body, props)) return false;
    // The set counts as imported only once the end record has been read.
    return ImportTextures(&r, props, names) && ReadRecordBody(&r, PR_END_TAG, &body);
}

// ---- Bloat ----

void WriteBytes(TArray<uint8_t>* out, const void* data, unsigned bytes) {
    if (bytes) out->Add((const uint8_t*)data, bytes);
}

// The two results are perpendicular unit vectors. Angles 0, 0, 0 give up (0, 0, -1), as z grows
// downward, and forward (0, 1, 0); a third byte of 64 turns forward to (1, 0, 0) and leaves up
// alone.
void Orientation(const uint8_t angles[3], MathVec3* up, MathVec3* forward) {
    const float a = angles[0] * PR_ANGLE_UNIT, d = angles[1] * PR_ANGLE_UNIT, g = angles[2] * PR_ANGLE_UNIT;
    const float sa = sinf(a), ca = cosf(a), sd = sinf(d), cd = cosf(d), sg = sinf(g), cg = cosf(g);
    *up = {-ca * sd, -sa, -ca * cd};
    *forward = {sg * cd - cg * sa * sd, cg * ca, -sg * sd - cg * sa * cd};
}

bool BloatProps(Reader* r, const TArray<wchar>* fileNames, MsProgress* progress, TArray<uint8_t>* out,
                PropCollisionOutput* collision) {
    uint16_t count;
    // The stripped record is read straight from r with no body of its own, so the loop must use up
    // exactly its bytes for CopyPairs to find the next tag.
    if (!MsChunkRead(MAP_STAGE_STRIP, &r->at, r->end, TAG_PROPS, nullptr) || !r->Read(&count)) return false;
    unsigned sizeOffset = 0;
    MsChunkWrite(MAP_STAGE_BLOAT, TAG_PROPS, 0, &sizeOffset, out);
    WriteBytes(out, &count, 2);
    // An offset, not a pointer: the appends below may move the buffer.
    const unsigned first = out->Count();
    for (unsigned i = 0; i < count; ++i) {
        // Layout: name index at 0, position at 2, three angles at 14, scale at 17, flags at 18,
        // outline count at 19.
        uint8_t stripped[PR_STRIPPED_RECORD_BYTES];
        if (!r->Read(&stripped)) return false;
        // The radius stays 0 here; PrBuildCollision fills it in.
        PropRecord record = {};
        memcpy(&record.nameIndex, stripped, 2);
        memcpy(&record.position, stripped + 2, 12);
        // PropRecord is packed and its up vector sits at offset 14, unaligned for floats, so
        // Orientation writes to locals that are then copied in.
        MathVec3 up, forward;
        Orientation(stripped + 14, &up, &forward);
        record.up = up;
        record.forward = forward;
        record.scale = stripped[17] * PR_SCALE_UNIT + PR_SCALE_BASE;
        record.flags = stripped[18];
        record.outlineCount = stripped[19];
        // Checks the whole outline at once, 4 bytes a vertex, which is why the reads in the loop
        // below go untested.
        if (!r->Fits(record.outlineCount * 4u)) return false;
        WriteBytes(out, &record, sizeof(record));
        for (unsigned n = 0; n < record.outlineCount; ++n) {
            int16_t offset[2];
            r->Read(&offset);
            // Offsets are whole world units from the prop: x 1000 with offset -48 gives 952.
            const MathVec2 vertex = {record.position.x + offset[0], record.position.y + offset[1]};
            WriteBytes(out, &vertex, sizeof(vertex));
        }
    }
    // Runs after the last append, when the buffer no longer moves, and patches the records in
    // place.
    if (!PrBuildCollision(out->Ptr() + first, out->Count() - first, count, fileNames, progress, collision))
        return false;
    MsChunkWriteEnd(MAP_STAGE_BLOAT, sizeOffset, out);
    return true;
}

template <typename T> void WriteList(unsigned tag, const TArray<T>& list, TArray<uint8_t>* out) {
    unsigned sizeOffset = 0;
    MsChunkWrite(MAP_STAGE_BLOAT, tag, 0, &sizeOffset, out);
    const uint32_t count = list.Count();
    WriteBytes(out, &count, 4);
    WriteBytes(out, list.Ptr(), list.Bytes());
    MsChunkWriteEnd(MAP_STAGE_BLOAT, sizeOffset, out);
}

// Copies a stripped record of tag: head bytes, a u16 count and count pairs of 4 bytes.
bool CopyPairs(Reader* r, unsigned tag, unsigned headBytes, TArray<uint8_t>* out) {
    // The fixed part must fit before the version byte and the count are looked at.
    if (!MsChunkRead(MAP_STAGE_STRIP, &r->at, r->end, tag, nullptr) || !r->Fits(headBytes + 2u)) return false;
    if (headBytes && r->at[0] != 0) return false; // the version byte
    uint16_t count;
    memcpy(&count, r->at + headBytes, 2);
    // Three pairs take 14 bytes as keys and 15 as textures, which have one head byte.
    const unsigned bytes = headBytes + 2 + count * 4u;
    if (!r->Fits(bytes)) return false;
    unsigned sizeOffset = 0;
    MsChunkWrite(MAP_STAGE_BLOAT, tag, 0, &sizeOffset, out);
    // The pairs are copied unaltered; their prop indices are checked only by the import.
    WriteBytes(out, r->at, bytes);
    MsChunkWriteEnd(MAP_STAGE_BLOAT, sizeOffset, out);
    r->at += bytes;
    return true;
}

bool Bloat(Reader r, const TArray<wchar>* fileNames, MsProgress* progress, TArray<uint8_t>* out) {
    if (!ReadPropHeader(&r)) return false;
    WriteBytes(out, &PR_SIGNATURE, 4);
    // A payload of PR_TYPE_OLD leaves as PR_TYPE.
    WriteBytes(out, &PR_TYPE, 1);
    PropCollisionOutput collision;
    if (!BloatProps(&r, fileNames, progress, out, &collision)) return false;
    WriteList(TAG_POINTS, collision.points, out);
    WriteList(TAG_OWNERS, collision.layerOwners, out);
    WriteList(TAG_PORTALS, collision.portalPoints, out);
    if (!CopyPairs(&r, TAG_KEYS, 0, out)) return false;
    // The tag is looked at without moving the cursor, since the textures record may be absent.
    if (r.Fits(1) && r.at[0] == TAG_TEXTURES && !CopyPairs(&r, TAG_TEXTURES, 1, out)) return false;
    if (!MsChunkRead(MAP_STAGE_STRIP, &r.at, r.end, PR_END_TAG, nullptr)) return false;
    MsChunkWrite(MAP_STAGE_BLOAT, PR_END_TAG, 0, nullptr, out);
    return true;
}

} // namespace

Props* PrImport(const MathRect& mapRect, unsigned bytes, const void* data, const TArray<wchar>* fileNames,
                unsigned keep) {
    if (!data || !bytes) return nullptr;
    // Must come before PrCreate, which would replace such a rectangle by an empty one instead of
    // failing.
    if (!PrRectValid(mapRect)) {
        LogMsg(LOG_ERROR, "Props: map rectangle (%g, %g, %g, %g) cannot be partitioned", mapRect.x0,
               mapRect.y0, mapRect.x1, mapRect.y1);
        return nullptr;
    }
    Props* props = PrCreate(mapRect);
    const Reader r = {(const uint8_t*)data, (const uint8_t*)data + bytes};
    if (Import(r, props, fileNames, keep)) return props;
    PrDestroy(props);
    return nullptr;
}

unsigned PrBloat(unsigned bytes, const void* data, const TArray<wchar>* fileNames, MsProgress* progress,
                 TArray<uint8_t>* out) {
    if (!out) ASSERT_TEXT("buffer");
    if (!data || !bytes) return 0;
    // The output may already hold other data; a refused payload is cut back to this count.
    const unsigned before = out->Count();
    const Reader r = {(const uint8_t*)data, (const uint8_t*)data + bytes};
    if (Bloat(r, fileNames, progress, out)) return 1;
    out->Trim(before);
    return 0;
}
