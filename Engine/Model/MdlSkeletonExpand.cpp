// MdlSkeletonExpand.cpp: compressed skeleton chunk (3001) to expanded skeleton chunk (4001): key times
// through the dword codec, rotations from three quantised angles, widened sequence and sound records, and
// the animation files merged in.
#include "Engine/Model/MdlSkeletonExpand.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Model/MdlAnim.h"
#include "Engine/Model/MdlCursor.h"
#include "Engine/Model/MdlDelta.h"

#include <algorithm>
#include <cmath>

namespace {

// Rewrites a compressed skeleton chunk into the form MdlParseSkeleton reads. MdlDecompSkeleton
// copies the header and cylinders, then ReadSections walks the input once in its own order: action
// points go straight to the output, the other sections into separate buffers of Sections, and
// counts into header fields. The animation files can then replace the sequences and events. Only
// after that does BindSounds run, since a sound's sequence index depends on the final sequence
// list. Last, the buffers are joined in the loader's order.
constexpr float PI_F = 3.14159265f;
// Spreads 0 to 65535 over a full turn; MdlAnglesToQuaternion then takes off pi, so 0 is -pi, 65535
// is pi and 32768 is about 0.
constexpr float ANGLE_SCALE = 2.0f * PI_F / 65535.0f;

// Bytes being built, appended field by field.
struct Out {
    std::vector<uint8_t> bytes;
    // Writes as many bytes as T is wide, so the argument's type fixes the file layout: a uint16_t
    // count takes 2 bytes, and a byte cast to uint32_t takes 4.
    template <typename T> void Put(T value) {
        const size_t at = bytes.size();
        bytes.resize(at + sizeof(T));
        memcpy(bytes.data() + at, &value, sizeof(T));
    }
    void Put(const uint8_t* data, uint64_t count) { bytes.insert(bytes.end(), data, data + count); }
    void Append(const Out& other) { Put(other.bytes.data(), other.bytes.size()); }
};

// Overwrites in place and does not grow the vector, so at + sizeof(T) must lie within it.
template <typename T> void PutAt(std::vector<uint8_t>* bytes, size_t at, T value) {
    memcpy(bytes->data() + at, &value, sizeof(T));
}

// The sections built apart from the header, in the order the loader reads them.
struct Sections {
    Out tracks, records0x80, events, sequences, deformers, sounds, curves;
    Out records0x40, records0x400, records0x800, records0x2000, records0x1000, records0x8000;
    unsigned eventCount = 0, seqCount = 0;
    // Sound records until the sequences are final.
    struct Sound {
        // sequence is an id, not an index, and offset counts on from the first sequence with that
        // id.
        uint32_t word, sequence;
        uint16_t offset;
        uint8_t byte;
        float value;
        uint8_t tail[6];
    };
    std::vector<Sound> soundRecords;
    uint32_t extraSoundCount = 0;
    // Points into the compressed chunk, which must outlive the Sections.
    const uint8_t* extraSounds = nullptr;
};

bool Fail(const wchar* model, const char* what) {
    FileNameRec shown;
    FileNameRecInit(&shown, model);
    LogMsg(LOG_ERROR, u"MdlDecompSkeleton: %s: %S does not fit", shown.name, what);
    return false;
}

// A list of n records, each an h-byte head whose 32-bit word at countAt is c, then c x k bytes: copied
// as it stands (without n). n goes to the header field of width fieldBytes.
bool CopyRecords(MdlCursor* cursor, unsigned headBytes, unsigned countAt, unsigned itemBytes, Out* out,
                 std::vector<uint8_t>* header, size_t field, unsigned fieldBytes) {
    const uint8_t* count = cursor->Take(4);
    if (!count) return false;
    // With a 1-byte field 255 passes and 256 fails, as 256 >> 8 is 1. A 4-byte field skips the
    // test, since shifting a 32-bit value by 32 is undefined.
    const uint32_t n = MdlU32(count);
    // Why: the expanded header keeps some counts in 8 or 16 bits; a larger one would be cut.
    if (fieldBytes < 4 && n >> (8 * fieldBytes)) return false;
    // Kept so that the whole run can be copied in one go; records only serves to find where the
    // last record ends.
    const uint8_t* start = cursor->At();
    std::vector<MdlBytes> records;
    if (!MdlTakeRecords(cursor, n, headBytes, countAt, itemBytes, &records)) return false;
    out->Put(start, cursor->At() - start);
    if (fieldBytes == 1) PutAt(header, field, (uint8_t)n);
    if (fieldBytes == 2) PutAt(header, field, (uint16_t)n);
    if (fieldBytes == 4) PutAt(header, field, n);
    return true;
}

// One run of key times; decoded times are written as they are (ticks).
bool KeyTimes(MdlCursor* cursor, unsigned count, Out* out) {
    // Why: every time takes a byte at least, so a count beyond what is left fails before allocating.
    if (count > cursor->Left()) return false;
    std::vector<uint32_t> times(count);
    uint32_t* values = times.data();
    const uint8_t* at = cursor->At();
    const uint8_t* end = at + cursor->Left();
    if (!ExpandUnsignedDeltaDeltaVLEToDword(&values, &at, end, count)) return false;
    cursor->Take(at - cursor->At());
    for (uint32_t time : times) out->Put(time);
    return true;
}

// Times, then values of valueBytes each.
bool KeyList(MdlCursor* cursor, unsigned count, unsigned valueBytes, Out* out) {
    if (!KeyTimes(cursor, count, out)) return false;
    const uint8_t* values = cursor->Take((uint64_t)count * valueBytes);
    if (!values) return false;
    out->Put(values, (uint64_t)count * valueBytes);
    return true;
}

// Times first, then for each key three angle deltas of variable length, each applied to the same
// angle of the key before, starting from 0. A key comes out as a 4-float quaternion, which with
// its time makes the 20 bytes per key that ReadTracks counts.
bool RotationKeys(MdlCursor* cursor, unsigned count, Out* out) {
    if (!KeyTimes(cursor, count, out)) return false;
    uint16_t angles[3] = {0, 0, 0};
    float previous[4] = {0, 0, 0, 1};
    for (unsigned k = 0; k < count; ++k) {
        const uint8_t* at = cursor->At();
        const uint8_t* end = at + cursor->Left();
        for (uint16_t& angle : angles)
            if (!ExpandSignedDeltaVLEToWord(&at, end, &angle, angle)) return false;
        cursor->Take(at - cursor->At());
        float q[4];
        MdlAnglesToQuaternion(angles, q);
        // Consecutive keys in one hemisphere, so that blending between them takes the shorter arc.
        const float dot = q[0] * previous[0] + q[1] * previous[1] + q[2] * previous[2] + q[3] * previous[3];
        // q and -q are the same rotation, so negating a key changes only the path between keys.
        // The first key has none before it and is turned to w >= 0 instead.
        if (k ? dot < 0 : q[3] < 0)
            for (float& c : q) c = -c;
        for (float c : q) out->Put(c);
        memcpy(previous, q, sizeof q);
    }
    return true;
}

// Splits each 22-byte record: its 16 bytes of words go to one block, its three counts and decoded
// keys to another, because ReadTracks takes the words of all tracks before the first keys.
bool Tracks(MdlCursor* cursor, std::vector<uint8_t>* header, Out* out) {
    const uint8_t* head = cursor->Take(8);
    if (!head) return false;
    const uint32_t count = MdlU32(head);
    PutAt(header, 44, count);
    PutAt(header, 48, MdlU32(head + 4));
    if (count > cursor->Left() / 22) return false;
    Out words, keys;
    for (uint32_t t = 0; t < count; ++t) {
        const uint8_t* record = cursor->Take(22);
        if (!record) return false;
        words.Put(record, 16);
        const uint16_t first = MdlU16(record + 16), rotations = MdlU16(record + 18),
                       second = MdlU16(record + 20);
        keys.Put(first);
        keys.Put(rotations);
        keys.Put(second);
        if (!KeyList(cursor, first, 12, &keys) || !RotationKeys(cursor, rotations, &keys) ||
            !KeyList(cursor, second, 12, &keys))
            return false;
    }
    out->Append(words);
    out->Append(keys);
    return true;
}

// The same split as in Tracks, with 20 bytes of words, two counts and two lists of 12-byte values.
bool Curves(MdlCursor* cursor, std::vector<uint8_t>* header, Out* out) {
    const uint8_t* head = cursor->Take(8);
    if (!head) return false;
    const uint32_t count = MdlU32(head);
    PutAt(header, 72, count);
    PutAt(header, 76, MdlU32(head + 4));
    if (count > cursor->Left() / 24) return false;
    Out words, keys;
    for (uint32_t c = 0; c < count; ++c) {
        const uint8_t* record = cursor->Take(24);
        if (!record) return false;
        words.Put(record, 20);
        const uint16_t a = MdlU16(record + 20), b = MdlU16(record + 22);
        keys.Put(a);
        keys.Put(b);
        if (!KeyList(cursor, a, 12, &keys) || !KeyList(cursor, b, 12, &keys)) return false;
    }
    out->Append(words);
    out->Append(keys);
    return true;
}

bool Events(MdlCursor* cursor, Sections* s) {
    const uint8_t* count = cursor->Take(4);
    if (!count) return false;
    const uint32_t n = MdlU32(count);
    // Why: the event count is 16-bit in the expanded header.
    if (n > 0xFFFF) return false;
    const uint8_t* bytes = cursor->Take(5ull * n);
    if (!bytes) return false;
    s->events.Put(bytes, 5ull * n);
    s->eventCount = n;
    return true;
}

bool Sequences(MdlCursor* cursor, uint32_t count, Sections* s) {
    const uint8_t* records = cursor->Take(22ull * count);
    if (!records) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = records + 22 * i;
        // 22 bytes become 23: a zero byte is put in front, which moves the id from byte 0 to 1,
        // and the last two fields change places, so the word from 18 lands at 15 and the float
        // from 14 at 19.
        s->sequences.Put(uint8_t{0});
        s->sequences.Put(r, 14);
        s->sequences.Put(MdlU32(r + 18));
        s->sequences.Put(MdlF32(r + 14));
    }
    s->seqCount = count;
    return true;
}

bool Sounds(MdlCursor* cursor, Sections* s) {
    const uint8_t* head = cursor->Take(8);
    if (!head) return false;
    const uint32_t word = MdlU32(head);
    // The low 16 bits are the count and bit 16 tells the record size: the offset takes two bytes
    // in a 21-byte record and one in a 20-byte record.
    const unsigned count = word & 0xFFFF;
    const bool wide = (word & 0x10000) != 0;
    const unsigned recordBytes = wide ? 21 : 20;
    s->extraSoundCount = MdlU32(head + 4);
    const uint8_t* records = cursor->Take((uint64_t)count * recordBytes);
    s->extraSounds = cursor->Take(12ull * s->extraSoundCount);
    if (!records || !s->extraSounds) return false;
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t* r = records + recordBytes * i;
        Sections::Sound sound;
        sound.word = MdlU32(r);
        sound.sequence = MdlU32(r + 4);
        sound.offset = wide ? MdlU16(r + 8) : r[8];
        const uint8_t* rest = r + (wide ? 10 : 9);
        sound.byte = rest[0];
        sound.value = MdlF32(rest + 1);
        memcpy(sound.tail, rest + 5, 6);
        s->soundRecords.push_back(sound);
    }
    return true;
}

// The input has three columns: 4n bytes of words, n bytes x and n bytes y. The words are copied,
// and the bytes are widened and paired: x 3, 4 and y 7, 8 come out as 3, 7, 4, 8, each in 32 bits.
bool Interleaved(MdlCursor* cursor, std::vector<uint8_t>* header, Out* out) {
    const uint8_t* count = cursor->Take(4);
    if (!count) return false;
    const uint32_t n = MdlU32(count);
    // Why: this count is 16-bit in the expanded header.
    if (n > 0xFFFF) return false;
    const uint8_t* words = cursor->Take(4ull * n);
    const uint8_t* x = cursor->Take(n);
    const uint8_t* y = cursor->Take(n);
    if (!words || !x || !y) return false;
    out->Put(words, 4ull * n);
    for (uint32_t i = 0; i < n; ++i) {
        out->Put((uint32_t)x[i]);
        out->Put((uint32_t)y[i]);
    }
    PutAt(header, 62, (uint16_t)n);
    return true;
}

// The sections after the cylinders, in their compressed order; false at the first that does not fit.
bool ReadSections(MdlCursor* cursor, std::vector<uint8_t>* out, Sections* s, const wchar* model) {
    std::vector<uint8_t>& header = *out;
    // An optional section is present when its bit is set, and nothing in the data marks where it
    // starts, so the reads below must keep this order. The sequences have no bit and are read in
    // every case.
    const uint32_t flags = MdlU32(header.data() + 8);
    if (flags & 0x8) {
        const uint8_t* count = cursor->Take(4);
        const uint8_t* points = count ? cursor->Take(24ull * MdlU32(count)) : nullptr;
        if (!points) return Fail(model, "action points");
        PutAt(out, 52, MdlU32(count));
        // Appended directly because the loader expects the action points right behind the
        // cylinders, which are the last bytes of out so far.
        out->insert(out->end(), points, points + 24ull * MdlU32(count));
    }
    if ((flags & 0x10) && !Tracks(cursor, out, &s->tracks)) return Fail(model, "tracks");
    if ((flags & 0x100) && !Events(cursor, s)) return Fail(model, "sequence events");
    if (!Sequences(cursor, MdlU32(header.data() + 24), s)) return Fail(model, "sequences");
    if ((flags & 0x4000) && !CopyRecords(cursor, 16, 12, 4, &s->deformers, out, 82, 2))
        return Fail(model, "section 0x4000");
    if ((flags & 0x200) && !Sounds(cursor, s)) return Fail(model, "sound effects");
    if ((flags & 0x40) && !CopyRecords(cursor, 8, 4, 8, &s->records0x40, out, 80, 2))
        return Fail(model, "section 0x40");
    if ((flags & 0x20) && !Curves(cursor, out, &s->curves)) return Fail(model, "curves");
    if ((flags & 0x800) && !CopyRecords(cursor, 8, 4, 8, &s->records0x800, out, 85, 1))
        return Fail(model, "section 0x800");
    if ((flags & 0x2000) && !CopyRecords(cursor, 8, 4, 5, &s->records0x2000, out, 86, 1))
        return Fail(model, "section 0x2000");
    if ((flags & 0x1000) && !CopyRecords(cursor, 8, 4, 20, &s->records0x1000, out, 87, 1))
        return Fail(model, "section 0x1000");
    if ((flags & 0x8000) && !Interleaved(cursor, out, &s->records0x8000))
        return Fail(model, "section 0x8000");
    if ((flags & 0x80) && !CopyRecords(cursor, 12, 4, 4, &s->records0x80, out, 56, 4))
        return Fail(model, "section 0x80");
    if ((flags & 0x400) && !CopyRecords(cursor, 8, 4, 8, &s->records0x400, out, 84, 1))
        return Fail(model, "section 0x400");
    if (cursor->Left()) {
        FileNameRec shown;
        FileNameRecInit(&shown, model);
        LogMsg(LOG_ERROR, u"MdlDecompSkeleton: %s: %u bytes after the last section", shown.name,
               (unsigned)cursor->Left());
        return false;
    }
    return true;
}

// Binds every sound record to its sequence among the final ones and writes the kept records.
void BindSounds(const Sections& s, const uint8_t* sequences, unsigned seqCount, const wchar* model,
                std::vector<uint8_t>* header, Out* out) {
    struct Kept {
        uint32_t index;
        Sections::Sound sound;
    };
    std::vector<Kept> kept;
    auto idAt = [&](unsigned i) { return MdlU32(sequences + MDL_SEQUENCE_BYTES * i + 1); };
    for (const Sections::Sound& sound : s.soundRecords) {
        // Finds the first sequence whose id is not below the sound's, which needs the sequences in
        // ascending id order. With ids 4, 7, 7, 9, a sound for 7 with offset 1 gets lo 1 and index
        // 2 and is kept; offset 2 gives index 3, whose id is 9, and the sound is dropped with an
        // Error line.
        unsigned lo = 0, hi = seqCount;
        while (lo < hi) {
            const unsigned mid = lo + (hi - lo) / 2;
            if (idAt(mid) < sound.sequence)
                lo = mid + 1;
            else
                hi = mid;
        }
        const uint32_t index = lo + sound.offset;
        if (index < seqCount && idAt(index) == sound.sequence) {
            kept.push_back({index, sound});
        } else if (sound.sequence == MDL_SOUND_UNBOUND_ID) {
            Kept unbound{MDL_SOUND_NO_SEQUENCE, sound};
            unbound.sound.word = 0;
            kept.push_back(unbound);
        } else {
            LogMsg(LOG_ERROR, u"Model (%s): Sound effect missing sequence %u:%u", model, sound.sequence,
                   (unsigned)sound.offset);
        }
    }
    // Orders by sequence, then by word as a signed number; the stable sort keeps equal sounds in
    // file order.
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        if (a.index != b.index) return a.index < b.index;
        return (int32_t)a.sound.word < (int32_t)b.sound.word;
    });
    // The indices form a block of their own before the 18-byte records: two sounds give 8 bytes,
    // then 36.
    for (const Kept& k : kept) out->Put(k.index);
    for (const Kept& k : kept) {
        out->Put(k.sound.word);
        out->Put((uint32_t)k.sound.byte);
        out->Put(k.sound.value);
        out->Put(k.sound.tail, 6);
    }
    out->Put(s.extraSounds, 12ull * s.extraSoundCount);
    // The count of kept sounds, which is lower than the chunk's when some were dropped.
    PutAt(header, 64, (uint32_t)kept.size());
    PutAt(header, 68, s.extraSoundCount);
}

} // namespace

// Builds the rotation matrix of the three angles and reads the quaternion (x, y, z, w) off it.
// Each branch first derives one component from the diagonal and then divides by its root, so the
// branches choose a component that is well away from 0.
void MdlAnglesToQuaternion(const uint16_t angles[3], float q[4]) {
    float c[3], s[3];
    for (unsigned i = 0; i < 3; ++i) {
        const float angle = angles[i] * ANGLE_SCALE - PI_F;
        c[i] = cosf(angle);
        s[i] = sinf(angle);
    }
    // Rx Ry Rz, row-major.
    const float rx[3][3] = {{1, 0, 0}, {0, c[0], s[0]}, {0, -s[0], c[0]}};
    const float ry[3][3] = {{c[1], 0, -s[1]}, {0, 1, 0}, {s[1], 0, c[1]}};
    const float rz[3][3] = {{c[2], s[2], 0}, {-s[2], c[2], 0}, {0, 0, 1}};
    float rxy[3][3], m[3][3];
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned col = 0; col < 3; ++col)
            rxy[r][col] = rx[r][0] * ry[0][col] + rx[r][1] * ry[1][col] + rx[r][2] * ry[2][col];
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned col = 0; col < 3; ++col)
            m[r][col] = rxy[r][0] * rz[0][col] + rxy[r][1] * rz[1][col] + rxy[r][2] * rz[2][col];
    float& x = q[0];
    float& y = q[1];
    float& z = q[2];
    float& w = q[3];
    const float trace = m[0][0] + m[1][1] + m[2][2];
    // Without rotation the trace is 3, root is 2 and w is 1. A half turn about x has the diagonal
    // 1, -1, -1 and trace -1, so it takes the next branch, where root is 2, x is 1 and w is 0.
    if (trace > 0) {
        const float root = sqrtf(trace + 1);
        w = root / 2;
        const float t = 0.5f / root;
        x = (m[1][2] - m[2][1]) * t;
        y = (m[2][0] - m[0][2]) * t;
        z = (m[0][1] - m[1][0]) * t;
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const float root = sqrtf(1 + m[0][0] - m[1][1] - m[2][2]);
        x = root / 2;
        const float t = root != 0 ? 0.5f / root : 0;
        w = (m[1][2] - m[2][1]) * t;
        y = (m[1][0] + m[0][1]) * t;
        z = (m[2][0] + m[0][2]) * t;
    } else if (m[1][1] > m[2][2]) {
        const float root = sqrtf(1 + m[1][1] - m[0][0] - m[2][2]);
        y = root / 2;
        const float t = root != 0 ? 0.5f / root : 0;
        w = (m[2][0] - m[0][2]) * t;
        x = (m[1][0] + m[0][1]) * t;
        z = (m[2][1] + m[1][2]) * t;
    } else {
        const float root = sqrtf(1 + m[2][2] - m[0][0] - m[1][1]);
        z = root / 2;
        const float t = root != 0 ? 0.5f / root : 0;
        w = (m[0][1] - m[1][0]) * t;
        x = (m[2][0] + m[0][2]) * t;
        y = (m[2][1] + m[1][2]) * t;
    }
    const float magSq = x * x + y * y + z * z + w * w;
    ASSERT(fabsf(1.0f - magSq) <= 0.1f);
}

// out stays empty on a failure, as the result is built aside and moved in at the end; classFlags,
// cylinderCount and cylinders may already be set by then.
unsigned MdlDecompSkeleton(const uint8_t* chunk, const uint8_t* end, std::vector<uint8_t>* out,
                           const wchar* modelName, uint32_t* classFlags, uint32_t* cylinderCount,
                           HRiff source, std::vector<uint8_t>* cylinders, unsigned* animFileCount,
                           std::vector<std::u16string>* animFileNames) {
    out->clear();
    *animFileCount = 0;
    animFileNames->clear();
    // A chunk of 4 bytes or fewer counts as having no skeleton: success with out left empty.
    if (end - chunk <= 4) return 1;
    MdlCursor cursor(chunk, end);
    const uint8_t* header = cursor.Take(MDL_PACKED_SKELETON_HEADER_BYTES);
    if (!header) return Fail(modelName, "the header");
    *classFlags = MdlU32(header + 28);
    const uint32_t count = MdlU32(header + 20);
    const uint8_t* records = cursor.Take((uint64_t)MDL_CYLINDER_BYTES * count);
    if (!records) return Fail(modelName, "bounding cylinders");
    *cylinderCount = count;
    cylinders->assign(records, records + MDL_CYLINDER_BYTES * count);

    std::vector<uint8_t> built(header, header + MDL_PACKED_SKELETON_HEADER_BYTES);
    // resize fills the added half with zeros, so a count field there reads as 0 unless a section
    // sets it.
    built.resize(2 * MDL_PACKED_SKELETON_HEADER_BYTES);
    built.insert(built.end(), records, records + MDL_CYLINDER_BYTES * count);
    Sections s;
    if (!ReadSections(&cursor, &built, &s, modelName)) return 0;

    MdlAnimWalk walk;
    walk.modelName = modelName;
    walk.modelSignature = MdlU32(header + 12);
    walk.visSignature = MdlU32(header + 16);
    // Read from built and not from header, as Tracks wrote the count there during ReadSections.
    walk.trackCount = MdlU32(built.data() + 44);
    // The model's own sequences and events are the first entry; a size above 1 below means that
    // animation files were added to it.
    MdlAnimSkeleton& own = walk.skeletons.emplace_back();
    own.name = modelName;
    own.eventCount = s.eventCount;
    own.events = s.events.bytes;
    own.seqCount = s.seqCount;
    own.sequences = s.sequences.bytes;
    if (source) MdlAnimWalkList(&walk, modelName, source);

    Out sequences = s.sequences, events = s.events;
    unsigned seqCount = s.seqCount, eventCount = s.eventCount;
    if (walk.skeletons.size() > 1) {
        if (!MdlAnimMerge(walk, &sequences.bytes, &seqCount, &events.bytes, &eventCount)) return 0;
        PutAt(&built, 24, (uint32_t)seqCount);
    }
    PutAt(&built, 60, (uint16_t)eventCount);

    // This order is the contract with ReadSkeletonSections, which finds each section by the end of
    // the one before.
    Out rest;
    rest.Append(s.tracks);
    rest.Append(s.records0x80);
    rest.Append(events);
    rest.Append(sequences);
    rest.Append(s.deformers);
    // Uses the merged sequences and not those in s, because the indices must refer to the list
    // written to the chunk.
    BindSounds(s, sequences.bytes.data(), seqCount, modelName, &built, &rest);
    for (const Out* section : {&s.curves, &s.records0x40, &s.records0x400, &s.records0x800, &s.records0x2000,
                               &s.records0x1000, &s.records0x8000})
        rest.Append(*section);
    built.insert(built.end(), rest.bytes.begin(), rest.bytes.end());
    *out = std::move(built);
    *animFileCount = (unsigned)walk.names.size();
    *animFileNames = std::move(walk.names);
    return 1;
}
