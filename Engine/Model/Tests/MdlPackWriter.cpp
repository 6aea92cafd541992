// MdlPackWriter.cpp: compressed skeleton chunks from a description.
#include "Engine/Model/Tests/MdlPackWriter.h"

#include "Base/Rtl/Exe/File.h"
#include "Engine/Model/Tests/MdlDeltaWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

// Turns descriptions of compressed skeletons, geometry, cloth and name lists into bytes and wraps
// them as chunks of a container for the loader to read. The writers append field after field to
// one growing buffer without padding for alignment, so the order of the calls is the format and
// the C++ type of each argument sets its width. Where a description leaves values open, patterned
// or default bytes take their place. The ready-made grid and character models fill such
// descriptions in code and pass through the same writers.
struct PackOut {
    std::vector<uint8_t> bytes;
    template <typename T> void Put(T value) {
        // Grows the buffer and copies with memcpy, because the position need not be aligned for T.
        // The width follows from T: passing an int where the format has 16 bits would shift
        // everything after it by two bytes.
        const size_t at = bytes.size();
        bytes.resize(at + sizeof(T));
        memcpy(bytes.data() + at, &value, sizeof(T));
    }
    // Bytes that tell records apart: the low byte of a running number (not of the position, which moves
    // with the codec forms).
    void Pattern(size_t count) {
        // The running number goes on from call to call: 3, 10, 17 and so on. As 7 is odd, 256
        // bytes pass before the pattern repeats.
        for (size_t i = 0; i < count; ++i) bytes.push_back((uint8_t)(next++ * 7 + 3));
    }
    unsigned next = 0;
};

// The padded form changes how many bytes the times take, so nothing written after them has a fixed
// offset.
void Times(PackOut* out, const std::vector<uint32_t>& times, bool padded) {
    MdlEncodeDwords(&out->bytes, times.data(), (unsigned)times.size(), padded);
}

// Two passes: the times of the whole list come first as one encoded run, then the values as plain
// floats in the same order.
void Keys(PackOut* out, const std::vector<MdlPackKey>& keys, bool padded) {
    std::vector<uint32_t> times;
    for (const MdlPackKey& key : keys) times.push_back(key.time);
    Times(out, times, padded);
    for (const MdlPackKey& key : keys)
        for (float v : key.value) out->Put(v);
}

void Rotations(PackOut* out, const std::vector<MdlPackRotation>& keys, bool padded) {
    std::vector<uint32_t> times;
    for (const MdlPackRotation& key : keys) times.push_back(key.time);
    Times(out, times, padded);
    // Each angle word is coded against the same axis of the key before, and the first key against
    // 0. The keys can thus be decoded only in order, and previous has to be updated after the word
    // is written, not before.
    uint16_t previous[3] = {0, 0, 0};
    for (const MdlPackRotation& key : keys)
        for (unsigned a = 0; a < 3; ++a) {
            MdlEncodeWord(&out->bytes, key.angles[a], previous[a], padded);
            previous[a] = key.angles[a];
        }
}

// Each record is a head of headBytes with its item count at countAt, followed by that many items.
// With a head of 16, the count at 12 and 3 items of 4 bytes, it writes 12 patterned bytes, the
// count and 12 more, 28 in all. The head must hold at least countAt + 4 bytes, or the unsigned
// subtraction wraps.
void Records(PackOut* out, const std::vector<uint32_t>& counts, unsigned headBytes, unsigned countAt,
             unsigned itemBytes) {
    out->Put((uint32_t)counts.size());
    for (uint32_t c : counts) {
        out->Pattern(countAt);
        out->Put(c);
        out->Pattern(headBytes - countAt - 4 + (size_t)c * itemBytes);
    }
}

// Keyed tracks the loader takes: a head {0, count}, key times 0, 1000, ... and patterned values (valueBytes
// a key). A visibility track's head reads as gate bit 0, start state 0.
void Tracks(PackOut* out, const std::vector<uint32_t>& counts, unsigned valueBytes) {
    out->Put((uint32_t)counts.size());
    for (uint32_t c : counts) {
        out->Put(uint32_t{0});
        out->Put(c);
        for (uint32_t k = 0; k < c; ++k) out->Put(1000 * k);
        out->Pattern((size_t)c * valueBytes);
    }
}

void Sounds(PackOut* out, const MdlPackDesc& desc) {
    // The count shares its word with the flag for wide offsets in bit 16, so it has to stay below
    // 65536.
    out->Put((uint32_t)desc.sounds.size() | (desc.wideSounds ? 0x10000u : 0));
    out->Put((uint32_t)desc.extraSounds);
    for (const MdlPackSound& s : desc.sounds) {
        out->Put(s.word);
        out->Put(s.sequence);
        // The narrow form keeps the low byte of the offset alone: 300 would be written as 44.
        if (desc.wideSounds)
            out->Put(s.offset);
        else
            out->Put((uint8_t)s.offset);
        out->Put(s.byte);
        out->Put(s.value);
        for (uint16_t t : s.tail) out->Put(t);
    }
    // The extra sounds have a count of their own above and come after the described ones, as 12
    // patterned bytes each.
    out->Pattern(12ull * desc.extraSounds);
}

// The character fixture's time line: each pose has a slot of its own, which one or more sequences play.
constexpr uint32_t CHAR_SLOT_TICKS = 100000, CHAR_SEQUENCE_TICKS = 80000;
// Slots start 100000 ticks apart but a sequence covers 80000. The 20000 ticks between belong to no
// sequence, so the turn from one pose into the next is not played.
enum : unsigned {
    CHAR_SLOT_DEATH,
    CHAR_SLOT_CALM,
    CHAR_SLOT_WALK,
    CHAR_SLOT_RUN,
    CHAR_SLOT_ALERT, // and the next two: the variants
    // The variants come last, so raising their number moves no other slot. A slot for which a node
    // lists no turns gets zeros, which is the still pose.
    CHAR_SLOTS = CHAR_SLOT_ALERT + MDL_CHAR_ALERT_U_SEQUENCES,
};
// Texture rows (16-bit fractions of v): the body's and the limbs'.
constexpr uint16_t CHAR_BODY_ROW = 16384, CHAR_LIMB_ROW = 49152;

// One node of the character: where it turns, how far the stack goes back before it, its part of the body
// and the action point at the part's end (none for the body).
struct CharNode {
    float pivot[3];
    // A limb with 1 goes back from the limb before it to the body, so the limbs hang on the body
    // side by side. Leg 0 follows the body directly and goes back 0.
    uint32_t pop;
    float lo[3], hi[3];
    uint16_t row;
    uint32_t point;
};
// A node's turn about x in degrees at the start, middle and end of each slot.
using CharTurns = float[CHAR_SLOTS][3];

// The angle word of a turn in degrees: a x 2 pi / 65535 - pi radians.
uint16_t CharAngle(float degrees) {
    const float pi = 3.14159265f;
    // Degrees from -180 to 180 cover the whole word: -180 gives 0, 90 gives 49151 and 180 gives
    // 65535. Turns outside that range do not fit in 16 bits.
    return (uint16_t)std::lround((degrees * pi / 180 + pi) * 65535 / (2 * pi));
}

// A box on one transform, every vertex on one texture row; no material culls it.
MdlPackGeoset CharBox(const CharNode& node, uint8_t transform) {
    MdlPackGeoset box;
    // The three bits of c choose the low or high end on x, y and z: corner 5 lies at high x, low y
    // and high z. The face table below names corners by these numbers.
    for (unsigned c = 0; c < 8; ++c) {
        box.positions.insert(box.positions.end(),
                             {c & 1 ? node.hi[0] : node.lo[0], c & 2 ? node.hi[1] : node.lo[1],
                              c & 4 ? node.hi[2] : node.lo[2]});
        box.fractions.push_back({32768, node.row});
    }
    // Each face goes round its four corners and is split along the diagonal from first to third:
    // 0, 1, 3, 2 gives the triangles 0 1 3 and 0 3 2. The faces do not all wind the same way seen
    // from outside, so a material that culls would lose some of them.
    const uint16_t faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                  {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& f : faces) box.indices.insert(box.indices.end(), {f[0], f[1], f[2], f[0], f[2], f[3]});
    // One group on one transform, so the box moves rigidly with its node.
    box.groupTransforms = {{transform}};
    return box;
}

// A node's track: its pivot, its stack pop and point count, and three rotation keys a slot.
MdlPackTrack CharTrack(const CharNode& node, const CharTurns& turns) {
    MdlPackTrack track;
    std::copy(std::begin(node.pivot), std::end(node.pivot), track.pivot);
    // The low byte holds the pop and bit 8 the single point: a limb that pops 1 gets 0x101.
    track.flags = node.pop | (node.point ? 1u << 8 : 0u);
    // The word for no turn is about half the range, not 0; a zero word would mean -180 degrees.
    const uint16_t still = CharAngle(0);
    // Keys sit at the start, middle and end of the sequence: slot 2 gets 200000, 240000 and
    // 280000. Going slot by slot keeps the times ascending.
    for (unsigned slot = 0; slot < CHAR_SLOTS; ++slot)
        for (unsigned k = 0; k < 3; ++k)
            track.rotations.push_back({slot * CHAR_SLOT_TICKS + k * CHAR_SEQUENCE_TICKS / 2,
                                       {CharAngle(turns[slot][k]), still, still}});
    return track;
}

} // namespace

// Writes a fixed head, then a section for each bit set in the flags, in an order that does not
// follow the bit values, so a new section must go where the loader looks for it. Cylinders and
// sequences have no bit: their counts stand in the head and they are written regardless. Other
// lists are left out without notice when their bit is off, even if they are filled.
std::vector<uint8_t> MdlWritePackedSkeleton(const MdlPackDesc& desc) {
    PackOut out;
    const uint32_t f = desc.sectionFlags;
    out.Put(desc.version);
    out.Put(uint32_t{0});
    out.Put(f);
    out.Put(desc.modelSignature);
    out.Put(desc.visSignature);
    out.Put((uint32_t)desc.cylinders.size());
    out.Put((uint32_t)desc.sequences.size());
    out.Put(desc.classFlags);
    out.Put(0.0f);
    out.Put(uint32_t{0});
    out.Put(desc.fileScale);
    for (const MdlDescCylinder& c : desc.cylinders) {
        out.Put(c.index);
        out.Put(c.radius);
        out.Put(c.maximum);
        out.Put(c.minimum);
    }
    if (f & 0x8) {
        // Described points take precedence over the bare number of patterned ones. The 8 zero
        // bytes after each described offset bring it to the 24 bytes a patterned point takes.
        out.Put((uint32_t)(desc.points.empty() ? desc.actionPoints : desc.points.size()));
        if (desc.points.empty()) out.Pattern(24ull * desc.actionPoints);
        for (const MdlPackPoint& point : desc.points) {
            out.Put(point.id);
            for (float v : point.offset) out.Put(v);
            out.Put(uint64_t{0});
        }
    }
    if (f & 0x10) {
        out.Put((uint32_t)desc.tracks.size());
        out.Put(desc.trackWord);
        for (const MdlPackTrack& t : desc.tracks) {
            for (float p : t.pivot) out.Put(p);
            out.Put(t.flags);
            // The three key counts are 16 bits wide. A longer list would still be written in full,
            // but its count would be cut and the rest of the chunk misread.
            out.Put((uint16_t)t.positions.size());
            out.Put((uint16_t)t.rotations.size());
            out.Put((uint16_t)t.scales.size());
            Keys(&out, t.positions, desc.padded);
            Rotations(&out, t.rotations, desc.padded);
            Keys(&out, t.scales, desc.padded);
        }
    }
    if (f & 0x100) {
        out.Put((uint32_t)desc.events.size());
        // Two loops on purpose: the first members of the events stand together, then the second
        // ones, not pair by pair. The children further down are split the same way.
        for (const auto& e : desc.events) out.Put(e.first);
        for (const auto& e : desc.events) out.Put(e.second);
    }
    for (const MdlPackSequence& s : desc.sequences) {
        out.Put(s.id);
        out.Put(s.words[0]);
        out.Put(s.words[1]);
        out.Put(s.firstEvent);
        out.Put(s.endEvent);
        out.Put(s.value);
        out.Put(s.word);
    }
    if (f & 0x4000) Records(&out, desc.records0x4000, 16, 12, 4);
    if (f & 0x200) Sounds(&out, desc);
    // The last argument is the size of one key's value: 4 bytes here and for 0x800 and 0x400, 1
    // for 0x2000 and 16 for 0x1000.
    if (f & 0x40) Tracks(&out, desc.records0x40, 4);
    if (f & 0x20) {
        out.Put((uint32_t)desc.curves.size());
        out.Put(desc.curveWord);
        for (const MdlPackCurve& c : desc.curves) {
            for (uint32_t w : c.words) out.Put(w);
            out.Put((uint16_t)c.first.size());
            out.Put((uint16_t)c.second.size());
            Keys(&out, c.first, desc.padded);
            Keys(&out, c.second, desc.padded);
        }
    }
    if (f & 0x800) Tracks(&out, desc.records0x800, 4);
    if (f & 0x2000) Tracks(&out, desc.records0x2000, 1);
    if (f & 0x1000) Tracks(&out, desc.records0x1000, 16);
    if (f & 0x8000) {
        out.Put((uint32_t)desc.children.size());
        for (const MdlPackChild& c : desc.children) out.Put(c.word);
        for (const MdlPackChild& c : desc.children) out.Put(c.x);
        for (const MdlPackChild& c : desc.children) out.Put(c.y);
    }
    // Here the count sits inside the head, not at its end: 4 patterned bytes, the count, 4 more,
    // then the items.
    if (f & 0x80) Records(&out, desc.records0x80, 12, 4, 4);
    if (f & 0x400) Tracks(&out, desc.records0x400, 4);
    return out.bytes;
}

// The packed form is the plain list behind a word of 1, so both kinds share one writer for the
// names.
std::vector<uint8_t> MdlWritePackedNameList(const std::vector<std::u16string>& names) {
    PackOut out;
    out.Put(uint32_t{1});
    const std::vector<uint8_t> list = MdlWriteNameList(names);
    out.bytes.insert(out.bytes.end(), list.begin(), list.end());
    return out.bytes;
}

std::vector<uint8_t> MdlWritePackedFile(const MdlPackDesc& desc) {
    HRiff riff = RiffCreate(2);
    const auto put = [riff](uint32_t id, const std::vector<uint8_t>& bytes) {
        TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, id);
        chunk->Assign(bytes.data(), (unsigned)bytes.size());
        RiffChunkWriteUnlock(riff, id);
    };
    put(3001, MdlWritePackedSkeleton(desc));
    // Without animation files the chunk is left out altogether and not written as an empty list.
    if (!desc.animationFiles.empty()) put(3005, MdlWritePackedNameList(desc.animationFiles));
    TArray<uint8_t> buffer;
    RiffWrite(riff, &buffer);
    HandleClose(riff);
    return std::vector<uint8_t>(buffer.Ptr(), buffer.Ptr() + buffer.Count());
}

std::vector<uint8_t> MdlWritePackedCloth(const MdlPackCloth& cloth) {
    PackOut out;
    // A vertex is 3 floats of position and 2 for each texture set, so 2 sets make 7 floats, and 70
    // floats are 10 vertices. The list must divide evenly: leftover floats are not counted but
    // would still be written.
    const unsigned floats = 3 + 2u * cloth.texSets;
    const uint16_t vertexCount = (uint16_t)(cloth.vertices.size() / floats);
    out.Put((uint32_t)cloth.array1.size());
    out.Put((uint32_t)cloth.array2.size());
    out.Put(cloth.value);
    out.Put(cloth.flags);
    out.Put(cloth.weight);
    out.Put(cloth.rigidness);
    out.Put(cloth.bend);
    out.Put(cloth.texSets);
    out.Put(vertexCount);
    out.Put((uint32_t)cloth.indices.size());
    out.Put(cloth.locked);
    out.Put(cloth.records);
    out.Put((uint16_t)cloth.softness.size());
    for (uint32_t w : cloth.array1) out.Put(w);
    for (uint32_t w : cloth.array2) out.Put(w);
    // With bit 0x40 there is a value for each vertex, otherwise for each locked one. A short list
    // is filled up with 0 and surplus entries are not written, so the number of values fits the
    // header either way.
    const unsigned valueCount = (cloth.flags & 0x40) ? vertexCount : cloth.locked;
    for (unsigned i = 0; i < valueCount; ++i) out.Put(i < cloth.values.size() ? cloth.values[i] : 0.0f);
    for (float f : cloth.vertices) out.Put(f);
    for (uint16_t i : cloth.indices) out.Put(i);
    // Each record is 36 bytes that count up from its own number: record 2 reads 2 to 37, which
    // shows when records are mixed up or shifted.
    for (unsigned r = 0; r < cloth.records; ++r)
        for (unsigned i = 0; i < 36; ++i) out.Put((uint8_t)(r + i));
    for (const auto& [vertex, softness] : cloth.softness) {
        out.Put(vertex);
        out.Put(softness);
    }
    return out.bytes;
}

std::vector<uint8_t> MdlWritePackedGeoset(const MdlPackGeoset& g) {
    PackOut out;
    const uint32_t vertexCount = (uint32_t)(g.positions.size() / 3);
    const uint32_t pairs = vertexCount * g.texSets;
    // A group may list several transforms, so the header needs the sum over the groups besides
    // their number.
    uint32_t transformIds = 0;
    for (const std::vector<uint8_t>& group : g.groupTransforms) transformIds += (uint32_t)group.size();
    out.Put(g.flags);
    out.Put(g.material);
    out.Put((uint16_t)0);
    out.Put((uint32_t)g.indices.size());
    out.Put(vertexCount);
    out.Put(g.texSets);
    out.Put((uint32_t)g.groupTransforms.size());
    out.Put(transformIds);
    out.Put((uint32_t)g.seams.size());
    for (uint16_t i : g.indices) out.Put(i);
    for (float f : g.positions) out.Put(f);
    // One packed vector for each vertex is always written; bits 0x8 and 0x10 add one block each.
    // With both set there are three blocks, which repeat the same values.
    const unsigned packedVectors = 1 + ((g.flags & 0x8) ? 1 : 0) + ((g.flags & 0x10) ? 1 : 0);
    for (unsigned k = 0; k < packedVectors; ++k)
        for (uint32_t v = 0; v < vertexCount; ++v) {
            const auto n = v < g.normals.size() ? g.normals[v] : std::pair<uint16_t, uint16_t>{32768, 16384};
            out.Put(n.first);
            out.Put(n.second);
        }
    // Without runs of its own an axis gets a single run over all pairs with a second value of 0.
    // The length is 16 bits wide, so this default holds up to 65535 pairs; larger geosets have to
    // bring their runs.
    const std::vector<std::pair<uint16_t, int16_t>> whole = {{(uint16_t)pairs, 0}};
    const auto& u = g.uRuns.empty() ? whole : g.uRuns;
    const auto& v = g.vRuns.empty() ? whole : g.vRuns;
    out.Put((uint16_t)u.size());
    out.Put((uint16_t)v.size());
    // The lengths of the u runs and then the v runs come first, and the second values follow in
    // the same order below.
    for (const auto* runs : {&u, &v})
        for (const auto& run : *runs) out.Put(run.first);
    for (const auto* runs : {&u, &v})
        for (const auto& run : *runs) out.Put(run.second);
    for (uint32_t i = 0; i < pairs; ++i) {
        const auto f = i < g.fractions.size() ? g.fractions[i] : std::pair<uint16_t, uint16_t>{0, 0};
        out.Put(f.first);
        out.Put(f.second);
    }
    // A group without a vertex count gets all the vertices, which suits a geoset of one group.
    // With several groups the description should give the counts.
    for (size_t i = 0; i < g.groupTransforms.size(); ++i)
        out.Put(i < g.groupVerts.size() ? g.groupVerts[i] : (uint16_t)vertexCount);
    for (const std::vector<uint8_t>& group : g.groupTransforms) out.Put((uint8_t)group.size());
    for (const std::vector<uint8_t>& group : g.groupTransforms)
        for (uint8_t id : group) out.Put(id);
    for (const auto& seam : g.seams)
        for (uint32_t w : seam) out.Put(w);
    return out.bytes;
}

std::vector<uint8_t> MdlWritePackedGeometry(const MdlPackGeometry& geometry) {
    PackOut out;
    // The bits for cloth and lights are added when there are any. Bit 0x8 for the geosets is not:
    // it has to be in the description's flags, or the geosets are left out.
    uint32_t flags = geometry.flags;
    if (!geometry.cloths.empty()) flags |= 0x20;
    if (geometry.lights) flags |= 0x2;
    out.Put(MDL_FILE_VERSION);
    out.Put((uint32_t)0);
    out.Put(flags);
    out.Put(geometry.signatures[0]);
    out.Put(geometry.signatures[1]);
    unsigned stages = 0;
    for (const MdlDescLayeredMtl& mtl : geometry.layered) stages += (unsigned)mtl.stages.size();
    // Reserves bytes 20 to 35 as zeros and then sets the layered count at 24, the stage count at
    // 28 and the mode word at 32. The offsets hold only while the fields written before take 20
    // bytes. Both counts are single bytes, so 256 would be stored as 0.
    for (unsigned i = 20; i < 36; ++i) out.Put((uint8_t)0);
    out.bytes[24] = (uint8_t)geometry.layered.size();
    out.bytes[28] = (uint8_t)stages;
    memcpy(&out.bytes[32], &geometry.modeWord, 4);
    out.Put(geometry.classFlags);
    out.Put(geometry.ratio[0]);
    out.Put(geometry.ratio[1]);
    if (flags & 0x2) {
        out.Put((uint32_t)geometry.lights);
        out.Pattern(28ull * geometry.lights);
    }
    // The form of the table depends on whether the mode word is set, so it is taken from the same
    // field as the word in the header.
    const std::vector<uint8_t> layered = MdlWriteLayeredTable(geometry.layered, geometry.modeWord != 0);
    out.bytes.insert(out.bytes.end(), layered.begin(), layered.end());
    if (flags & 0x20) {
        // The size in bytes precedes the number of cloths, so they are joined in a buffer of their
        // own before anything is written.
        std::vector<uint8_t> cloths;
        for (const std::vector<uint8_t>& c : geometry.cloths) cloths.insert(cloths.end(), c.begin(), c.end());
        out.Put((uint32_t)cloths.size());
        out.Put((uint32_t)geometry.cloths.size());
        out.bytes.insert(out.bytes.end(), cloths.begin(), cloths.end());
    }
    if (flags & 0x8) {
        out.Put((uint32_t)geometry.geosets.size());
        for (const MdlPackGeoset& g : geometry.geosets) {
            const std::vector<uint8_t> bytes = MdlWritePackedGeoset(g);
            out.bytes.insert(out.bytes.end(), bytes.begin(), bytes.end());
        }
    }
    return out.bytes;
}

// Works like MdlWritePackedFile, but the caller picks the type, the chunks and their order, so a
// test can also make containers with an unusual set of chunks.
std::vector<uint8_t>
MdlWritePackedContainer(unsigned type, const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& chunks) {
    HRiff riff = RiffCreate(type);
    for (const auto& [id, bytes] : chunks) {
        TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, id);
        chunk->Assign(bytes.data(), (unsigned)bytes.size());
        RiffChunkWriteUnlock(riff, id);
    }
    TArray<uint8_t> buffer;
    RiffWrite(riff, &buffer);
    HandleClose(riff);
    return std::vector<uint8_t>(buffer.Ptr(), buffer.Ptr() + buffer.Count());
}

std::vector<uint8_t> MdlPackedFixtureModel() {
    MdlPackGeometry geometry;
    geometry.ratio[0] = 0.2f;
    geometry.ratio[1] = 0.5f;
    MdlPackGeoset grid;
    // 12 cells a side need 13 vertices a side: 169 vertices and 288 triangles.
    constexpr unsigned n = 12;
    for (unsigned y = 0; y <= n; ++y)
        for (unsigned x = 0; x <= n; ++x) {
            const float z = 0.3f * std::sin(x * 0.5f) * std::cos(y * 0.5f); // rolling ground
            grid.positions.insert(grid.positions.end(), {float(x), float(y), z});
            // Multiplied before dividing, so the last vertex gets exactly 65535, while the second
            // gets 5461. Dividing first would lose the fraction at each step.
            grid.fractions.push_back({(uint16_t)(x * 65535 / n), (uint16_t)(y * 65535 / n)});
        }
    for (unsigned y = 0; y < n; ++y)
        for (unsigned x = 0; x < n; ++x) {
            // The next row starts 13 vertices on. For the cell at x 0, y 1 the corners are a 13, b
            // 14, c 27 and d 26, and the two triangles share the diagonal from a to c.
            const uint16_t a = uint16_t(y * (n + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + n + 2),
                           d = uint16_t(a + n + 1);
            grid.indices.insert(grid.indices.end(), {a, b, c, a, c, d});
        }
    grid.seams = {{{0, 1, 2}}};
    geometry.geosets = {grid};
    return MdlWritePackedContainer(2, {{3000, MdlWritePackedGeometry(geometry)},
                                       {3001, MdlWritePackedSkeleton(MdlPackDesc{})},
                                       {3003, MdlWritePackedNameList({u"white.dds"})}});
}

std::vector<uint8_t> MdlPackedCharacterModel() {
    // The body, legs 0 and 1, arms 0 and 1.
    const CharNode nodes[] = {
        {{0, 0, 0}, 0, {-10, -6, -70}, {10, 6, -28}, CHAR_BODY_ROW, 0},
        {{-5, 0, -28}, 0, {-9, -3, -28}, {-1, 3, 0}, CHAR_LIMB_ROW, MDL_CHAR_POINT_FOOT_0},
        {{5, 0, -28}, 1, {1, -3, -28}, {9, 3, 0}, CHAR_LIMB_ROW, MDL_CHAR_POINT_FOOT_1},
        {{-13, 0, -66}, 1, {-16, -3, -66}, {-10, 3, -38}, CHAR_LIMB_ROW, MDL_CHAR_POINT_HAND_0},
        {{13, 0, -66}, 1, {10, -3, -66}, {16, 3, -38}, CHAR_LIMB_ROW, MDL_CHAR_POINT_HAND_1},
    };
    // Slots: death, calm, walk, run, the three alert variants.
    const CharTurns turns[] = {
        {{0, 45, 90}, {}, {}, {10, 10, 10}, {}, {}, {}},
        {{}, {}, {20, -20, 20}, {40, -40, 40}, {}, {}, {}},
        {{}, {}, {-20, 20, -20}, {-40, 40, -40}, {}, {}, {}},
        {{}, {}, {-15, 15, -15}, {-30, 30, -30}, {30, 30, 30}, {45, 45, 45}, {60, 60, 60}},
        {{}, {}, {15, -15, 15}, {30, -30, 30}, {30, 30, 30}, {45, 45, 45}, {60, 60, 60}},
    };
    MdlPackDesc skeleton;
    // Turns on points and tracks. The bit for events is added further down once there are any,
    // because the skeleton writer skips a list whose bit is off.
    skeleton.sectionFlags = 0x8 | 0x10;
    skeleton.cylinders = {{0, 24, 0, -72}};
    skeleton.tracks.clear();
    MdlPackGeometry geometry;
    MdlDescLayeredMtl material{0x1, 0, 0, {MdlDescStage{}}}; // no culling
    geometry.layered = {material};
    // Track, geoset and transform of a node share its index, so they are added in one loop. A
    // track states how many points it has but not which, so the points have to be listed in the
    // order of the tracks.
    for (uint8_t n = 0; n < std::size(nodes); ++n) {
        skeleton.tracks.push_back(CharTrack(nodes[n], turns[n]));
        geometry.geosets.push_back(CharBox(nodes[n], n));
        // The point sits at the part's far end, 28 from where it turns; the body has none.
        if (nodes[n].point) skeleton.points.push_back({nodes[n].point, {0, 0, 28}});
    }
    // Ids and poses are kept apart, so eight sequences can share the calm slot. One alert id
    // occurs three times, each with a slot of its own, and a lookup by that id meets a run of
    // variants.
    const struct {
        uint32_t id;
        unsigned slot;
    } sequences[] = {
        {MDL_CHAR_ANIM_DEATH_S, CHAR_SLOT_DEATH},     {MDL_CHAR_ANIM_DEATH_U, CHAR_SLOT_DEATH},
        {MDL_CHAR_ANIM_CALM_S, CHAR_SLOT_CALM},       {MDL_CHAR_ANIM_CALM_U, CHAR_SLOT_CALM},
        {MDL_CHAR_ANIM_WALK_S, CHAR_SLOT_WALK},       {MDL_CHAR_ANIM_WALK_U, CHAR_SLOT_WALK},
        {MDL_CHAR_ANIM_RUN_S, CHAR_SLOT_RUN},         {MDL_CHAR_ANIM_RUN_U, CHAR_SLOT_RUN},
        {MDL_CHAR_ANIM_ALERT_S, CHAR_SLOT_ALERT},     {MDL_CHAR_ANIM_ALERT_U, CHAR_SLOT_ALERT},
        {MDL_CHAR_ANIM_ALERT_U, CHAR_SLOT_ALERT + 1}, {MDL_CHAR_ANIM_ALERT_U, CHAR_SLOT_ALERT + 2},
        {MDL_CHAR_ANIM_ATTACK_U, CHAR_SLOT_CALM},     {MDL_CHAR_ANIM_CAST_U, CHAR_SLOT_CALM},
        {MDL_CHAR_ANIM_HIT_U, CHAR_SLOT_CALM},        {MDL_CHAR_ANIM_KNOCKDOWN_U, CHAR_SLOT_CALM},
        {MDL_CHAR_SEQ_EMOTE, CHAR_SLOT_CALM},         {MDL_CHAR_SEQ_CINEMATIC, CHAR_SLOT_CALM},
    };
    skeleton.sequences.clear();
    for (const auto& q : sequences) {
        MdlPackSequence sequence;
        sequence.id = q.id;
        // Start and end fall on the first and last rotation keys of the slot: slot 3 runs from
        // 300000 to 380000.
        sequence.words[0] = q.slot * CHAR_SLOT_TICKS;
        sequence.words[1] = q.slot * CHAR_SLOT_TICKS + CHAR_SEQUENCE_TICKS;
        skeleton.sequences.push_back(sequence);
    }
    // Lookups halve the list: ascending ids, the variants of one id in their slots' order.
    std::stable_sort(skeleton.sequences.begin(), skeleton.sequences.end(),
                     [](const MdlPackSequence& a, const MdlPackSequence& b) { return a.id < b.id; });
    // Events, in ticks from the sequence's start, each sequence's contiguous in the list.
    const auto ticks = [](float seconds) { return (uint32_t)(seconds * 100000 + 0.5f); };
    // The helper above rounds to whole ticks by adding a half before the cut, which is right for
    // times from 0 upwards; 0.25 seconds become 25000.
    const std::pair<uint32_t, uint8_t> footfalls[] = {{ticks(MDL_CHAR_EVENT_FOOT_0), 2},
                                                      {ticks(MDL_CHAR_EVENT_FOOT_1), 6}};
    const std::pair<uint32_t, uint8_t> all[] = {
        {ticks(MDL_CHAR_EVENT_FOOT_0), 2}, {ticks(MDL_CHAR_EVENT_NOCK), 19}, {ticks(MDL_CHAR_EVENT_STRIKE), 1},
        {ticks(MDL_CHAR_EVENT_FOOT_1), 6}, {ticks(MDL_CHAR_EVENT_STRIKE_2), 21}};
    for (MdlPackSequence& sequence : skeleton.sequences) {
        std::vector<std::pair<uint32_t, uint8_t>> events;
        switch (sequence.id) {
        case MDL_CHAR_ANIM_WALK_S:
        case MDL_CHAR_ANIM_WALK_U:
        case MDL_CHAR_ANIM_RUN_S:
        case MDL_CHAR_ANIM_RUN_U: events.assign(std::begin(footfalls), std::end(footfalls)); break;
        case MDL_CHAR_ANIM_ATTACK_U:
        case MDL_CHAR_ANIM_CAST_U:
        case MDL_CHAR_ANIM_HIT_U:
        case MDL_CHAR_ANIM_KNOCKDOWN_U:
        case MDL_CHAR_SEQ_EMOTE:
        case MDL_CHAR_SEQ_CINEMATIC: events.assign(std::begin(all), std::end(all)); break;
        // The other sequences, such as death and calm, get an empty range: first and end are the
        // same index.
        default: break;
        }
        // The range is half open and its ends are single bytes. Four sequences with 2 events and
        // six with 5 make 38, well within a byte; more than 255 events in the list would wrap the
        // indexes.
        sequence.firstEvent = (uint8_t)skeleton.events.size();
        skeleton.events.insert(skeleton.events.end(), events.begin(), events.end());
        sequence.endEvent = (uint8_t)skeleton.events.size();
    }
    if (!skeleton.events.empty()) skeleton.sectionFlags |= 0x100;
    wchar texture[FILE_ID_PATH_CHARS];
    FileIdToPath(MDL_CHAR_TEXTURE_FILE_ID, texture);
    return MdlWritePackedContainer(2, {{3000, MdlWritePackedGeometry(geometry)},
                                       {3001, MdlWritePackedSkeleton(skeleton)},
                                       {3003, MdlWritePackedNameList({texture})}});
}

// Points are added to those already there, while the sequences are replaced. A point without an
// offset sits at the origin. The section flags are not touched, so the caller has to have bit 0x8
// set for the points to be written.
void MdlPackTakePointsAndSequences(const MdlDesc& desc, MdlPackDesc* skeleton) {
    for (size_t i = 0; i < desc.pointIds.size(); ++i) {
        const MathVec3 o = i < desc.pointOffsets.size() ? desc.pointOffsets[i] : MathVec3{0, 0, 0};
        skeleton->points.push_back({desc.pointIds[i], {o.x, o.y, o.z}});
    }
    skeleton->sequences.clear();
    for (const MdlDescSequence& record : desc.sequenceRecords) {
        // Fields not copied below, the event range among them, keep the defaults of a new
        // sequence.
        MdlPackSequence sequence;
        sequence.id = record.id;
        sequence.words[0] = (uint32_t)record.start;
        sequence.words[1] = (uint32_t)record.end;
        skeleton->sequences.push_back(sequence);
    }
}
