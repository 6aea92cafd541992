// MdlPackWriter.cpp: compressed skeleton chunks from a description.
#include "Engine/Model/Tests/MdlPackWriter.h"

#include "Engine/Model/Tests/MdlDeltaWriter.h"

#include <cstring>

namespace {

struct Out {
    std::vector<uint8_t> bytes;
    template <typename T> void Put(T value) {
        const size_t at = bytes.size();
        bytes.resize(at + sizeof(T));
        memcpy(bytes.data() + at, &value, sizeof(T));
    }
    // Bytes that tell records apart: the low byte of a running number (not of the position, which moves
    // with the codec forms).
    void Pattern(size_t count) {
        for (size_t i = 0; i < count; ++i) bytes.push_back((uint8_t)(next++ * 7 + 3));
    }
    unsigned next = 0;
};

void Times(Out* out, const std::vector<uint32_t>& times, bool padded) {
    MdlEncodeDwords(&out->bytes, times.data(), (unsigned)times.size(), padded);
}

void Keys(Out* out, const std::vector<MdlPackKey>& keys, bool padded) {
    std::vector<uint32_t> times;
    for (const MdlPackKey& key : keys) times.push_back(key.time);
    Times(out, times, padded);
    for (const MdlPackKey& key : keys)
        for (float v : key.value) out->Put(v);
}

void Rotations(Out* out, const std::vector<MdlPackRotation>& keys, bool padded) {
    std::vector<uint32_t> times;
    for (const MdlPackRotation& key : keys) times.push_back(key.time);
    Times(out, times, padded);
    uint16_t previous[3] = {0, 0, 0};
    for (const MdlPackRotation& key : keys)
        for (unsigned a = 0; a < 3; ++a) {
            MdlEncodeWord(&out->bytes, key.angles[a], previous[a], padded);
            previous[a] = key.angles[a];
        }
}

void Records(Out* out, const std::vector<uint32_t>& counts, unsigned headBytes, unsigned countAt,
             unsigned itemBytes) {
    out->Put((uint32_t)counts.size());
    for (uint32_t c : counts) {
        out->Pattern(countAt);
        out->Put(c);
        out->Pattern(headBytes - countAt - 4 + (size_t)c * itemBytes);
    }
}

void Sounds(Out* out, const MdlPackDesc& desc) {
    out->Put((uint32_t)desc.sounds.size() | (desc.wideSounds ? 0x10000u : 0));
    out->Put((uint32_t)desc.extraSounds);
    for (const MdlPackSound& s : desc.sounds) {
        out->Put(s.word);
        out->Put(s.sequence);
        if (desc.wideSounds)
            out->Put(s.offset);
        else
            out->Put((uint8_t)s.offset);
        out->Put(s.byte);
        out->Put(s.value);
        for (uint16_t t : s.tail) out->Put(t);
    }
    out->Pattern(12ull * desc.extraSounds);
}

} // namespace

std::vector<uint8_t> MdlWritePackedSkeleton(const MdlPackDesc& desc) {
    Out out;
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
        out.Put((uint32_t)desc.actionPoints);
        out.Pattern(24ull * desc.actionPoints);
    }
    if (f & 0x10) {
        out.Put((uint32_t)desc.tracks.size());
        out.Put(desc.trackWord);
        for (const MdlPackTrack& t : desc.tracks) {
            for (float p : t.pivot) out.Put(p);
            out.Put(t.flags);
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
    if (f & 0x40) Records(&out, desc.records0x40, 8, 4, 8);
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
    if (f & 0x800) Records(&out, desc.records0x800, 8, 4, 8);
    if (f & 0x2000) Records(&out, desc.records0x2000, 8, 4, 5);
    if (f & 0x1000) Records(&out, desc.records0x1000, 8, 4, 20);
    if (f & 0x8000) {
        out.Put((uint32_t)desc.children.size());
        for (const MdlPackChild& c : desc.children) out.Put(c.word);
        for (const MdlPackChild& c : desc.children) out.Put(c.x);
        for (const MdlPackChild& c : desc.children) out.Put(c.y);
    }
    if (f & 0x80) Records(&out, desc.records0x80, 12, 4, 4);
    if (f & 0x400) Records(&out, desc.records0x400, 8, 4, 8);
    return out.bytes;
}

std::vector<uint8_t> MdlWriteAnimationList(const std::vector<std::u16string>& names) {
    Out out;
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
    if (!desc.animationFiles.empty()) put(3005, MdlWriteAnimationList(desc.animationFiles));
    TArray<uint8_t> buffer;
    RiffWrite(riff, &buffer);
    HandleClose(riff);
    return std::vector<uint8_t>(buffer.Ptr(), buffer.Ptr() + buffer.Count());
}
