// MdlWriter.cpp: expanded model chunks from a description.
#include "Engine/Model/Tests/MdlWriter.h"

#include "Engine/Gr/GrFvf.h"
#include "Engine/Model/MdlFvf.h"

#include "Base/Rtl/Exe/File.h"

#include <cstring>

namespace {

// Byte buffer that the chunk writers here fill. They append fields in file order with no padding,
// so the static type passed to Put fixes how many bytes a field takes; that is why the callers
// cast counts and spell out uint32_t{0}. Header fields known late are patched in with PutAt over
// space reserved by Zeros.
class Out {
public:
    std::vector<uint8_t> bytes;
    // Grows the buffer first and then copies the value's memory into the new tail, in host byte
    // order. memcpy avoids an unaligned store, since a field can land at any offset.
    template <typename T> void Put(T value) {
        const size_t at = bytes.size();
        bytes.resize(at + sizeof(T));
        memcpy(bytes.data() + at, &value, sizeof(T));
    }
    // Overwrites bytes that are already there and never grows the buffer, so at + sizeof(T) must
    // not pass the current size. Later appends leave the offset valid, because it is an index and
    // not a pointer.
    template <typename T> void PutAt(size_t at, T value) { memcpy(bytes.data() + at, &value, sizeof(T)); }
    // resize value-initializes the added bytes, which is what makes them zero.
    void Zeros(size_t count) { bytes.resize(bytes.size() + count); }
    // Both counts come before both arrays. The second counts points, not floats: 6 indices and 12
    // floats give counts 6 and 4, then 12 bytes of indices and 48 of floats.
    void Mesh(const MdlDescMesh& mesh) {
        Put((uint32_t)mesh.indices.size());
        Put((uint32_t)(mesh.positions.size() / 3));
        for (uint16_t index : mesh.indices) Put(index);
        for (float value : mesh.positions) Put(value);
    }
};

// Only the number of times is stored. The values go out as they are, with no length of their own,
// so track.values must already hold one value per time in the size the reader expects.
void WriteTrack(Out* out, const MdlDescKeyedTrack& track) {
    out->Put(track.key);
    out->Put((uint32_t)track.times.size());
    for (int32_t t : track.times) out->Put(t);
    out->bytes.insert(out->bytes.end(), track.values.begin(), track.values.end());
}

// Fixed-size material records come first, then the stage and constant data of all materials pooled
// into parallel arrays. The pools keep material order, so the counts in the records are what
// divides them up again.
void WriteBinary(Out* out, const MdlDesc& desc) {
    std::vector<uint16_t> stageFlags;
    std::vector<std::string> names;
    std::vector<uint32_t> constFlags, constKeys;
    for (const MdlDescBinaryMtl& mtl : desc.binary) {
        for (size_t c = 0; c < mtl.constants.size(); ++c) {
            // Constants without a flag or key get 0, which keeps both arrays as long as the name
            // list. A gap would shift the entries of every later material.
            constFlags.push_back(c < mtl.constFlags.size() ? mtl.constFlags[c] : 0);
            constKeys.push_back(c < mtl.constKeys.size() ? mtl.constKeys[c] : 0);
        }
        out->Put(mtl.flags);
        out->Put(mtl.name);
        out->Put(uint32_t{0});
        // Stage and constant counts are single bytes, so a material can describe at most 255 of
        // each.
        out->Put((uint8_t)mtl.stageFlags.size());
        out->Put((uint8_t)mtl.constants.size());
        out->Put(uint8_t{0});
        stageFlags.insert(stageFlags.end(), mtl.stageFlags.begin(), mtl.stageFlags.end());
        names.insert(names.end(), mtl.constants.begin(), mtl.constants.end());
    }
    for (uint16_t flags : stageFlags) out->Put(flags);
    // Zero filler per stage, whose width depends on modeWord: three stages take 3 bytes when it is
    // 0 and 6 otherwise. MdlWriteGeometry stores the same word in the header.
    out->Zeros(stageFlags.size() * (desc.modeWord ? 2 : 1));
    for (uint32_t flags : constFlags) out->Put(flags);
    for (uint32_t key : constKeys) out->Put(key);
    for (const std::string& name : names) {
        out->bytes.insert(out->bytes.end(), name.begin(), name.end());
        out->Put(uint8_t{0});
    }
}

// Writes the counts, then index lists, vertices, transform counts per group, and transform ids.
// The vertex format is derived from the description, and sources it leaves out are filled with
// fixed data.
void WriteGeoset(Out* out, const MdlDesc& desc, const MdlDescGeoset& g) {
    // A level count of 0 means "same as the level before". With 6 indices, level1Count 3 and
    // level2Count 0, the three counts written are 6, 3 and 3.
    const uint32_t levels[3] = {(uint32_t)g.indices.size(),
                                g.level1Count ? g.level1Count : (uint32_t)g.indices.size(), 0};
    const uint32_t level2 = g.level2Count ? g.level2Count : levels[1];
    unsigned stride = 0;
    // Also yields the stride used to size the vertex block. The word stored in the chunk is this
    // value itself; the vertex writer below gets the form converted by MdlFvfToGr.
    const uint32_t fvf = MdlFvfBuild(1, g.tangents, g.bitangents, desc.forceGroups, g.texSets,
                                     (unsigned)g.vertsPerGroup.size(), &stride);
    out->Put(g.material);
    out->Put(uint16_t{0});
    out->Put(levels[0]);
    out->Put(levels[1]);
    out->Put(level2);
    out->Put(g.vertexCount);
    out->Put(fvf);
    out->Put((uint32_t)g.vertsPerGroup.size());
    out->Put((uint32_t)g.transformIds.size());
    out->Put(uint32_t{0});
    for (uint16_t index : g.indices) out->Put(index);
    // A level's indices are appended only when its count differs from the previous level's. Counts
    // 6, 3, 3 therefore give 9 indices in total, not 12. The modulo repeats the base list when a
    // level asks for more than it holds, so such a level needs a non-empty g.indices.
    if (levels[1] != levels[0])
        for (uint32_t i = 0; i < levels[1]; ++i) out->Put(g.indices[i % g.indices.size()]);
    if (level2 != levels[1])
        for (uint32_t i = 0; i < level2; ++i) out->Put(g.indices[i % g.indices.size()]);

    std::vector<MathVec3> positions(g.vertexCount), normals(g.vertexCount, MathVec3{0, 0, -1});
    // Vertices past the supplied positions are spread along x, so vertex 3 becomes (3, 0, 0) and
    // no two of the filled-in ones coincide.
    for (uint32_t v = 0; v < g.vertexCount; ++v)
        positions[v] = v < g.positions.size() ? g.positions[v] : MathVec3{(float)v, 0, 0};
    std::vector<std::vector<float>> sets(g.texSets, std::vector<float>(2 * g.vertexCount, 0.5f));
    std::vector<const float*> setPointers;
    // The pointers refer into the inner vectors of sets, so they are taken once sets is complete,
    // and sets must stay unchanged until the vertices are written.
    for (const auto& set : sets) setPointers.push_back(set.data());
    MdlVertexSources sources;
    sources.positions = positions.data();
    sources.normals = normals.data();
    // Tangents and bitangents share the normals array, so all three directions hold (0, 0, -1).
    sources.tangents = normals.data();
    sources.bitangents = normals.data();
    sources.texCoords = setPointers.data();
    sources.groupCount = (unsigned)g.vertsPerGroup.size();
    sources.vertsPerGroup = g.vertsPerGroup.data();
    // The offset is noted before the block is reserved, and the address is formed from it
    // afterwards, because growing the buffer can move its storage.
    const size_t at = out->bytes.size();
    out->Zeros((size_t)stride * g.vertexCount);
    MdlFvfWriteVertices(out->bytes.data() + at, MdlFvfToGr(fvf), stride, g.vertexCount, sources);
    // Without explicit counts the first group takes all transform ids and the others none: two
    // groups and three ids give 3, 0. Explicit counts are written unchecked, so they should add up
    // to transformIds.size().
    for (size_t group = 0; group < g.vertsPerGroup.size(); ++group)
        out->Put(group < g.transformsPerGroup.size() ? g.transformsPerGroup[group]
                 : group                             ? 0u
                                                     : (uint32_t)g.transformIds.size());
    for (uint32_t id : g.transformIds) out->Put(id);
}

// Cloud records of 88 bytes, zeroed and then patched at fixed offsets, so fields not set here read
// as zero. The emitter records follow after the last cloud as one zeroed block of 80 bytes each;
// desc.emitters is a total, not a count per cloud.
void WriteParticles(Out* out, const MdlDesc& desc) {
    for (const MdlDescCloud& cloud : desc.clouds) {
        const size_t at = out->bytes.size();
        out->Zeros(88);
        out->PutAt(at + 4, cloud.bone);
        out->PutAt(at + 8, cloud.material);
        out->PutAt(at + 16, cloud.scale);
        out->PutAt(at, cloud.flags);
        out->PutAt(at + 12, cloud.scaleKey);
        out->PutAt(at + 52, cloud.lifetime[0]);
        out->PutAt(at + 56, cloud.lifetime[1]);
    }
    out->Zeros(80ull * desc.emitters);
}

// Lightning records {flags, material, lifetime, frequency, segments, four floats, source and target counts},
// then every source {slot, kind, period, radius, target bits}, then every target {slot, kind, radius}.
void WriteLightnings(Out* out, const MdlDesc& desc) {
    // Three passes, because points are pooled behind all records. With 2 and 1 sources, the first
    // two source entries belong to the first record and the third to the second; targets are
    // divided the same way.
    for (const MdlDescLightning& l : desc.lightnings) {
        out->Put(l.flags);
        out->Put(l.material);
        out->Put(l.lifetime[0]);
        out->Put(l.lifetime[1]);
        out->Put(10.0f);
        out->Put(l.segments);
        for (float value : {1.0f, 64.0f, 4.0f, 0.1f}) out->Put(value);
        out->Put((uint32_t)l.sources.size());
        out->Put((uint32_t)l.targets.size());
    }
    for (const MdlDescLightning& l : desc.lightnings)
        for (const MdlDescLightningPoint& p : l.sources) {
            out->Put(p.slot);
            out->Put(p.kind);
            out->Put(p.period);
            out->Put(p.radius[0]);
            out->Put(p.radius[1]);
            out->Put(p.targets);
        }
    for (const MdlDescLightning& l : desc.lightnings)
        for (const MdlDescLightningPoint& p : l.targets) {
            out->Put(p.slot);
            out->Put(p.kind);
            out->Put(p.radius[0]);
            out->Put(p.radius[1]);
        }
}

} // namespace

// Materials come first, each with its stage count, followed by one array per stage field. Stages
// are flattened in material order, so a material's first stage is the sum of the counts before it:
// with 2 and 1 stages, the second material starts at index 2.
std::vector<uint8_t> MdlWriteLayeredTable(const std::vector<MdlDescLayeredMtl>& layered, bool modeWord) {
    Out out;
    std::vector<MdlDescStage> stages;
    for (const MdlDescLayeredMtl& mtl : layered) {
        out.Put(mtl.flags);
        out.Put(mtl.op);
        out.Put(mtl.animKey);
        out.Put(mtl.pixelShader);
        out.Put((uint8_t)mtl.stages.size());
        stages.insert(stages.end(), mtl.stages.begin(), mtl.stages.end());
    }
    for (const MdlDescStage& s : stages) out.Put(s.layerFlags);
    for (const MdlDescStage& s : stages) out.Put(s.texArray);
    for (const MdlDescStage& s : stages) out.Put(s.texTransform);
    for (const MdlDescStage& s : stages) out.Put(s.texOp);
    for (const MdlDescStage& s : stages) out.Put(s.texIndex);
    // The mode array is left out entirely when modeWord is false, so the flag has to agree with
    // the mode word in the geometry header.
    if (modeWord)
        for (const MdlDescStage& s : stages) out.Put(s.mode);
    return out.bytes;
}

// Reserves the header, patches its counts by offset, and appends the sections. Their order is part
// of the format: the bodies carry no tags, so moving one breaks every section after it.
std::vector<uint8_t> MdlWriteGeometry(const MdlDesc& desc) {
    Out out;
    out.Zeros(MDL_GEOMETRY_HEADER_BYTES);
    unsigned layeredStages = 0, binaryStages = 0, constants = 0;
    // The header holds totals across all materials, while the tables hold counts per material. The
    // stage totals are stored in one byte and the constant total in two.
    for (const MdlDescLayeredMtl& mtl : desc.layered) layeredStages += (unsigned)mtl.stages.size();
    for (const MdlDescBinaryMtl& mtl : desc.binary) {
        binaryStages += (unsigned)mtl.stageFlags.size();
        constants += (unsigned)mtl.constants.size();
    }
    out.PutAt(0, desc.geometryVersion);
    out.PutAt(24, (uint8_t)desc.layered.size());
    out.PutAt(25, (uint8_t)desc.binary.size());
    out.PutAt(26, (uint16_t)constants);
    out.PutAt(28, (uint8_t)layeredStages);
    out.PutAt(29, (uint8_t)binaryStages);
    out.PutAt(32, desc.modeWord);
    out.PutAt(36, desc.classFlags);
    // Explicit light records win over lightCount. The plain count is used only when there are
    // none, and then yields zeroed records of 28 bytes.
    const unsigned lights = desc.lightRecords.empty() ? desc.lightCount : (unsigned)desc.lightRecords.size();
    out.PutAt(48, (uint8_t)lights);
    out.PutAt(49, (uint8_t)desc.streakGroupBones.size());
    out.PutAt(50, (uint8_t)desc.streaks);
    out.PutAt(68, (uint32_t)desc.geosets.size());
    out.PutAt(76, (uint16_t)desc.collision.size());
    out.PutAt(78, (uint16_t)desc.records0x400.size());

    if (desc.lightRecords.empty()) out.Zeros(28ull * desc.lightCount);
    for (const MdlDescLight& light : desc.lightRecords) {
        out.Put(light.type);
        for (uint8_t c : light.rgb) out.Put(c);
        out.Put(light.intensity);
        out.Put(light.nearDist);
        out.Put(light.farDist);
        out.Put(light.place.x);
        out.Put(light.place.y);
        out.Put(light.place.z);
    }
    // Patching the header after sections were appended is fine, since offset 80 lies in the bytes
    // reserved at the start.
    out.PutAt(80, (uint16_t)desc.lightAnims.size());
    for (const MdlDescLightAnim& anim : desc.lightAnims) {
        out.Put(anim.light);
        out.Put(uint32_t{0});
        // All key counts precede the keys. Colors and values have no counts of their own, so they
        // must match colorTimes and times of the same track.
        out.Put((uint32_t)anim.colorTimes.size());
        for (const auto& times : anim.times) out.Put((uint32_t)times.size());
        for (float t : anim.colorTimes) out.Put(t);
        for (const auto& rgb : anim.colors)
            for (uint8_t c : rgb) out.Put(c);
        for (unsigned track = 0; track < 3; ++track) {
            for (float t : anim.times[track]) out.Put(t);
            for (float v : anim.values[track]) out.Put(v);
        }
    }
    const std::vector<uint8_t> layered = MdlWriteLayeredTable(desc.layered, desc.modeWord != 0);
    out.bytes.insert(out.bytes.end(), layered.begin(), layered.end());
    WriteBinary(&out, desc);
    if (!desc.lightnings.empty()) {
        // The lightning flag, the count and the section go together: without lightnings the header
        // words stay zero and nothing is appended.
        out.PutAt(8, uint32_t{0x80});
        out.PutAt(82, (uint16_t)desc.lightnings.size());
        WriteLightnings(&out, desc);
    }
    for (const MdlDescGeoset& geoset : desc.geosets) WriteGeoset(&out, desc, geoset);
    for (const MdlDescMesh& mesh : desc.collision) out.Mesh(mesh);
    for (const MdlDescMesh& mesh : desc.records0x400) {
        // These meshes have a leading zero word that the collision meshes above lack; otherwise
        // the layout is the same.
        out.Put(uint32_t{0});
        out.Mesh(mesh);
    }
    // 16 bytes per entry if the bone is counted in: 8 zero, 4 for the bone, 4 zero.
    for (int32_t bone : desc.streakGroupBones) {
        out.Zeros(8);
        out.Put(bone);
        out.Zeros(4);
    }
    out.Zeros(84ull * desc.streaks);
    out.PutAt(72, (uint32_t)desc.visTargets.size());
    for (const auto& list : desc.visTargets) {
        out.Put((uint32_t)list.size());
        for (const MdlDescVisTarget& target : list) {
            out.Put(target.type);
            out.Put(target.index);
        }
    }
    if (!desc.clouds.empty()) {
        // The section's byte size goes into the header, so it is measured around the call. Two
        // clouds and one emitter give 2 * 88 + 80 = 256. With no clouds the section is skipped,
        // emitters included.
        const size_t start = out.bytes.size();
        WriteParticles(&out, desc);
        out.PutAt(52, (uint32_t)(out.bytes.size() - start));
        out.PutAt(56, (uint32_t)desc.clouds.size());
        out.PutAt(60, (uint32_t)desc.emitters);
    }
    return out.bytes;
}

// Same scheme as the geometry chunk: a reserved header patched by offset, then untagged sections
// in fixed order. The order of the patches is free, that of the appended sections is not.
std::vector<uint8_t> MdlWriteSkeleton(const MdlDesc& desc) {
    Out out;
    out.Zeros(MDL_SKELETON_HEADER_BYTES);
    out.PutAt(0, desc.skeletonVersion);
    out.PutAt(8, desc.sectionFlags);
    out.PutAt(20, (uint32_t)desc.cylinders.size());
    // For sequences, points and sounds, a filled record list overrides the plain count. The
    // sections below make the same choice, so header and body agree.
    const unsigned sequences =
        desc.sequenceRecords.empty() ? desc.sequences : (unsigned)desc.sequenceRecords.size();
    const unsigned points = desc.pointIds.empty() ? desc.actionPoints : (unsigned)desc.pointIds.size();
    const unsigned sounds = desc.soundRecords.empty() ? desc.sounds : (unsigned)desc.soundRecords.size();
    out.PutAt(24, (uint32_t)sequences);
    out.PutAt(28, desc.skeletonClassFlags);
    out.PutAt(40, desc.fileScale);
    out.PutAt(44, (uint32_t)desc.tracks);
    out.PutAt(48, desc.trackWord);
    out.PutAt(52, (uint32_t)points);
    out.PutAt(60, (uint16_t)desc.eventTicks.size());
    out.PutAt(64, (uint32_t)sounds);
    // One count covers two sources: the generated records and the color tracks. They must be
    // appended next to each other, as they are below.
    out.PutAt(80, (uint16_t)(desc.records0x40 + desc.colorTracks.size()));
    out.PutAt(85, (uint8_t)desc.scalarTracks.size());
    out.PutAt(82, (uint16_t)desc.deformers.size());
    out.PutAt(36, desc.attachValue);
    out.PutAt(62, (uint16_t)desc.children.size());

    for (const MdlDescCylinder& c : desc.cylinders) {
        out.Put(c.index);
        out.Put(c.radius);
        out.Put(c.maximum);
        out.Put(c.minimum);
    }
    if (desc.pointIds.empty()) out.Zeros(24ull * desc.actionPoints);
    for (size_t i = 0; i < desc.pointIds.size(); ++i) {
        out.Put(desc.pointIds[i]);
        // Points without an offset sit at the origin, so pointOffsets may be shorter than
        // pointIds.
        const MathVec3 offset = i < desc.pointOffsets.size() ? desc.pointOffsets[i] : MathVec3{0, 0, 0};
        out.Put(offset.x);
        out.Put(offset.y);
        out.Put(offset.z);
        out.Zeros(8);
    }
    for (unsigned track = 0; track < desc.tracks; ++track) { // the tracks' four words
        out.Zeros(12);
        out.Put(track < desc.nodeFlags.size() ? desc.nodeFlags[track] : uint32_t{0});
    }
    for (unsigned track = 0; track < desc.tracks; ++track) {
        // Every track gets the same three key counts, followed by three lists, each with its times
        // before its values. Counts 3, 2, 0 add 3 * (4 + 12) = 48 bytes, then 2 * (4 + 16) = 40,
        // then nothing.
        for (uint16_t count : desc.trackKeys) out.Put(count);
        const unsigned valueBytes[3] = {12, 16, 12};
        for (unsigned list = 0; list < 3; ++list) {
            // k is int32_t here so that each time is put as a 4-byte integer; three keys get 0,
            // 1000 and 2000.
            for (int32_t k = 0; k < desc.trackKeys[list]; ++k) out.Put(1000 * k); // increasing times
            for (size_t k = 0; k < desc.trackKeys[list]; ++k) {
                // Supplied positions fill list 0 and supplied rotations list 1. Keys beyond them,
                // and all of list 2, get zeros of the list's value size, so the length depends on
                // the counts alone.
                if (list == 0 && k < desc.trackPositions.size()) {
                    for (float value :
                         {desc.trackPositions[k].x, desc.trackPositions[k].y, desc.trackPositions[k].z})
                        out.Put(value);
                } else if (list == 1 && k < desc.trackRotations.size()) {
                    for (float value : desc.trackRotations[k]) out.Put(value);
                } else {
                    out.Zeros(valueBytes[list]);
                }
            }
        }
    }
    for (int32_t ticks : desc.eventTicks) out.Put(ticks);
    // One zero byte per event, after all the ticks.
    out.Zeros(desc.eventTicks.size());
    if (desc.sequenceRecords.empty()) out.Zeros(23ull * desc.sequences);
    for (const MdlDescSequence& sequence : desc.sequenceRecords) {
        out.Put(sequence.skeleton);
        out.Put(sequence.id);
        out.Put(sequence.start);
        out.Put(sequence.end);
        out.Zeros(2);
        out.Put(sequence.loopStart);
        out.Zeros(4);
    }
    for (const MdlDescDeformer& deformer : desc.deformers) {
        out.Put(uint32_t{0});
        out.Put(deformer.id);
        out.Put(uint32_t{0});
        out.Put((uint32_t)deformer.nodes.size());
        for (uint32_t node : deformer.nodes) out.Put(node);
    }
    if (desc.soundRecords.empty()) out.Zeros(22ull * desc.sounds);
    // The sequence fields form an array of their own ahead of the remaining sound fields, so a
    // sound's data is split over two places.
    for (const MdlDescSound& sound : desc.soundRecords) out.Put(sound.sequence);
    for (const MdlDescSound& sound : desc.soundRecords) {
        out.Put(sound.key);
        out.Put(sound.file);
        out.Put(sound.value);
        for (int16_t value : sound.offset) out.Put(value);
    }
    // Same field order as WriteTrack: key, count, times, values. The 8 zero bytes are the values,
    // 4 per key.
    for (unsigned i = 0; i < desc.records0x40; ++i) { // two keys at 0 and 1000
        out.Put(uint32_t{0});
        out.Put(uint32_t{2});
        out.Put(uint32_t{0});
        out.Put(uint32_t{1000});
        out.Zeros(8);
    }
    for (const MdlDescKeyedTrack& track : desc.colorTracks) WriteTrack(&out, track);
    out.PutAt(84, (uint8_t)desc.visTracks.size());
    for (const MdlDescVisTrack& track : desc.visTracks) {
        out.Put(track.gate);
        out.Put(track.start);
        out.Zeros(2);
        out.Put((uint32_t)track.times.size());
        for (int32_t t : track.times) out.Put(t);
        // One 4-byte zero value per time, keeping the values parallel to the times.
        out.Zeros(4 * track.times.size());
    }
    for (const MdlDescKeyedTrack& track : desc.scalarTracks) WriteTrack(&out, track);
    // Times of all children first, then the flag and name pairs in the same order.
    for (const MdlDescChild& child : desc.children) out.Put(child.time);
    for (const MdlDescChild& child : desc.children) {
        out.Put(child.flag);
        out.Put(child.name);
    }
    return out.bytes;
}

// A camera's fixed fields are followed by three key counts and the keys. A camera with
// positionKeys is written with those alone; any other gets one key per track.
std::vector<uint8_t> MdlWriteCameras(const MdlDesc& desc) {
    Out out;
    out.Put(uint32_t{1});
    out.Put((uint32_t)desc.cameras.size());
    for (const MdlDescCamera& camera : desc.cameras) {
        out.Put(camera.id);
        for (float v : {camera.position.x, camera.position.y, camera.position.z}) out.Put(v);
        for (float v : camera.rotation) out.Put(v);
        out.Put(camera.fov);
        if (!camera.positionKeys.empty()) {
            out.Put((uint32_t)camera.positionKeys.size());
            // Zero counts for the second and third track, in the place where the other branch
            // writes its ones.
            out.Zeros(8);
            for (const auto& [seconds, p] : camera.positionKeys)
                for (float v : {seconds, p.x, p.y, p.z}) out.Put(v);
            continue;
        }
        // One key in each of three tracks: a time followed by a zero value of 12, 16 and 4 bytes.
        out.Put(uint32_t{1});
        out.Put(uint32_t{1});
        out.Put(uint32_t{1});
        out.Put(camera.positionTime);
        out.Zeros(12);
        out.Put(camera.rotationTime);
        out.Zeros(16);
        out.Put(camera.fovTime);
        out.Zeros(4);
    }
    return out.bytes;
}

// A 32-bit count, then 16-bit characters with a 16-bit zero after each name. "white.dds" alone
// takes 4 + 18 + 2 = 24 bytes. An empty name still writes its terminator and so keeps its index.
std::vector<uint8_t> MdlWriteNameList(const std::vector<std::u16string>& names) {
    Out out;
    out.Put((uint32_t)names.size());
    for (const std::u16string& name : names) {
        for (char16_t c : name) out.Put((uint16_t)c);
        out.Put(uint16_t{0});
    }
    return out.bytes;
}

// Builds the chunks in a temporary RIFF object and returns its serialized bytes. Geometry,
// skeleton and texture names are always present, even if empty; the other chunks appear only when
// the description has data for them.
std::vector<uint8_t> MdlWriteFile(const MdlDesc& desc) {
    HRiff riff = RiffCreate(2);
    const auto put = [riff](uint32_t id, const std::vector<uint8_t>& bytes) {
        // The chunk pointer is used only between lock and unlock, and Assign replaces what the
        // chunk held.
        TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, id);
        chunk->Assign(bytes.data(), (unsigned)bytes.size());
        RiffChunkWriteUnlock(riff, id);
    };
    put(MDL_CHUNK_GEOMETRY, MdlWriteGeometry(desc));
    // A ready-made skeletonChunk goes in byte for byte, and the skeleton fields of the description
    // are then ignored.
    put(MDL_CHUNK_SKELETON, desc.skeletonChunk.empty() ? MdlWriteSkeleton(desc) : desc.skeletonChunk);
    put(MDL_CHUNK_TEXTURE_NAMES, MdlWriteNameList(desc.textureNames));
    if (!desc.soundNames.empty()) put(MDL_CHUNK_SOUND_NAMES, MdlWriteNameList(desc.soundNames));
    if (!desc.animationNames.empty()) put(MDL_CHUNK_ANIMATION_NAMES, MdlWriteNameList(desc.animationNames));
    if (!desc.cameras.empty()) put(MDL_CHUNK_CAMERAS, MdlWriteCameras(desc));
    if (!desc.childNames.empty()) put(MDL_CHUNK_CHILD_NAMES, MdlWriteNameList(desc.childNames));
    if (!desc.binaryNames.empty()) put(MDL_CHUNK_TEXTURE_NAMES_2, MdlWriteNameList(desc.binaryNames));
    TArray<uint8_t> buffer;
    RiffWrite(riff, &buffer);
    // The handle is closed only after RiffWrite has serialized the chunks; the result is copied
    // from buffer, not from the handle.
    HandleClose(riff);
    return std::vector<uint8_t>(buffer.Ptr(), buffer.Ptr() + buffer.Count());
}

// A chunk is written only if its part of the description is set, so an empty description produces
// a container with none of them.
std::vector<uint8_t> MdlWriteCollisionFile(const MdlDescCollisionFile& desc) {
    HRiff riff = RiffCreate(2);
    const auto put = [riff](uint32_t id, const std::vector<uint8_t>& bytes) {
        TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, id);
        chunk->Assign(bytes.data(), (unsigned)bytes.size());
        RiffChunkWriteUnlock(riff, id);
    };
    // Records are 16 bytes counting up from the record's number, so neighbors can be told apart:
    // record 2 holds 2 to 17. The cast wraps values above 255.
    const auto records = [](uint32_t lead, unsigned count) {
        Out out;
        out.Put(lead);
        out.Put((uint32_t)count);
        for (unsigned r = 0; r < count; ++r)
            for (unsigned i = 0; i < 16; ++i) out.Put((uint8_t)(r + i));
        return out.bytes;
    };
    if (desc.classFlags) {
        Out out;
        out.Put(uint32_t{1});
        out.Put(desc.geometryFlags);
        out.Put(desc.skeletonFlags);
        put(4012, out.bytes);
    }
    if (desc.shapes) put(4004, records(2, desc.shapes));
    if (desc.cylinders) put(4007, records(1, desc.cylinders));
    if (!desc.planeGroups.empty()) {
        Out out;
        out.Put(uint32_t{1});
        out.Put((uint32_t)desc.planeGroups.size());
        for (const MdlDescPlaneGroup& group : desc.planeGroups) {
            out.Put(group.kind);
            // Explicit planes replace the generated ones, and group.planes is then not read.
            if (!group.values.empty()) {
                out.Put((uint32_t)group.values.size());
                for (const MathPlane& plane : group.values)
                    for (const float v : {plane.nx, plane.ny, plane.nz, plane.d}) out.Put(v);
                continue;
            }
            out.Put((uint32_t)group.planes);
            // Generated planes share the normal (0, 0, -1) and differ only in d, which is the
            // plane's number: three planes get 0, 1 and 2.
            for (unsigned p = 0; p < group.planes; ++p) {
                out.Put(0.0f);
                out.Put(0.0f);
                out.Put(-1.0f);
                out.Put((float)p);
            }
        }
        put(4011, out.bytes);
    }
    TArray<uint8_t> buffer;
    RiffWrite(riff, &buffer);
    HandleClose(riff);
    return std::vector<uint8_t>(buffer.Ptr(), buffer.Ptr() + buffer.Count());
}

// Small model for tests, built from explicit records where the writers accept either records or a
// count. It returns a description, not bytes, so a caller can alter it before passing it to
// MdlWriteFile.
MdlDesc MdlFixtureModel() {
    MdlDesc desc;
    MdlDescGeoset coarse;
    coarse.vertexCount = 4;
    coarse.indices = {0, 1, 2, 0, 2, 3};
    // Differs from the 6 base indices, so WriteGeoset appends a second list of 3 for this geoset;
    // level 2 repeats that count and adds none.
    coarse.level1Count = 3;
    // One group covering all four vertices, matching vertexCount.
    coarse.vertsPerGroup = {4};
    desc.geosets = {MdlDescGeoset{}, coarse};
    desc.layered = {MdlDescLayeredMtl{0, 0, 0, {MdlDescStage{}}},
                    MdlDescLayeredMtl{0, 0, 0, {MdlDescStage{}}}};
    desc.textureNames = {u"white.dds"};
    desc.lightRecords = {MdlDescLight{}};
    desc.pointIds = {0x1001, 0x64B0B3FA, 0x1002};
    desc.sequenceRecords = {{100, 0, 50000}, {200, 50000, 150000}};
    wchar sound[FILE_ID_PATH_CHARS];
    // The name is derived from the id, so the sound name list follows MDL_FIXTURE_SOUND_ID if that
    // changes.
    FileIdToPath(MDL_FIXTURE_SOUND_ID, sound);
    desc.soundNames = {sound};
    desc.soundRecords = {MdlDescSound{}};
    desc.cylinders = {{0, 20, 60, 0}, {1, 20, 60, 0}, {2, 25, 60, 0}};
    return desc;
}
