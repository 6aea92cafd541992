// MdlSkeleton.cpp: reads the skeleton chunk of an expanded model file into the shared skeleton record, and
// its cameras on first use.
#include "Engine/Model/MdlCursor.h"
#include "Engine/Model/MdlTrack.h"

#include <algorithm>
#include <cmath>

namespace {

// Records of keyed tracks: an 8-byte head {key, key count}, then the key times and each key's value of
// keyBytes - 4 bytes. The samplers need two keys or more with increasing times (or none).
bool TakeTracks(MdlCursor* cursor, uint64_t count, unsigned keyBytes, std::vector<MdlBytes>* records) {
    if (!MdlTakeRecords(cursor, count, 8, 4, keyBytes, records)) return false;
    for (const MdlBytes& track : *records)
        if (!MdlKeysValid(track.data + 8, MdlU32(track.data + 4))) return false;
    return true;
}

// Fills the whole cylinder table from a sparse list in ascending slot order; a slot without a
// record of its own takes the first record. With records for slots 0 and 5, slots 1 to 4 and those
// after 5 get a copy of slot 0's. An empty list leaves the table as it is.
void ReadCylinders(MdlSkeleton* skeleton, const uint8_t* records, uint32_t count) {
    if (!count) return;
    uint32_t next = 0;
    for (uint32_t i = 0; i < MDL_CYLINDERS; ++i) {
        const uint8_t* record = records;
        if (next < count && MdlU32(records + 16 * next) == i) record = records + 16 * next++;
        skeleton->m_cylinders[i] = {MdlF32(record + 4), MdlF32(record + 8), MdlF32(record + 12)};
    }
}

// The fixed words of all tracks come first as one block, then each track's three key counts
// followed by its keys. track.keys points into m_chunk and is not a copy.
unsigned ReadTracks(MdlSkeleton* skeleton, MdlCursor* cursor, uint32_t count) {
    const uint8_t* words = cursor->Take(16ull * count);
    if (!words) return MDL_FAIL_TRACKS;
    skeleton->m_tracks.reserve(count);
    for (uint32_t t = 0; t < count; ++t) {
        MdlTrack track{};
        for (unsigned w = 0; w < 4; ++w) track.words[w] = MdlU32(words + 16 * t + 4 * w);
        const uint8_t* counts = cursor->Take(6);
        if (!counts) return MDL_FAIL_TRACKS;
        for (unsigned k = 0; k < 3; ++k) track.keyCounts[k] = MdlU16(counts + 2 * k);
        // A key is a 4-byte time plus 12 or 16 bytes of value: counts of 2, 3 and 0 make 32 + 60 +
        // 0 = 92 bytes.
        const uint64_t keyBytes =
            16ull * track.keyCounts[0] + 20ull * track.keyCounts[1] + 16ull * track.keyCounts[2];
        track.keys = cursor->Take(keyBytes);
        if (!track.keys) return MDL_FAIL_TRACKS;
        // Why: the samplers need two keys at least and times that increase, the poses positive scales.
        if (!MdlNodeTracksValid(MdlNodeTracksOf(track))) return MDL_FAIL_TRACKS;
        skeleton->m_tracks.push_back(track);
    }
    return MDL_OK;
}

// All times come first, then one kind byte per event; a stored time of 250000 becomes 2.5.
unsigned ReadEvents(MdlSkeleton* skeleton, MdlCursor* cursor, unsigned count) {
    const uint8_t* times = cursor->Take(4ull * count);
    const uint8_t* kinds = cursor->Take(count);
    if (!times || !kinds) return MDL_FAIL_EVENTS;
    for (unsigned e = 0; e < count; ++e)
        skeleton->m_events.push_back({kinds[e], (float)((int32_t)MdlU32(times + 4 * e) * 0.00001)});
    return MDL_OK;
}

// Laid out like the tracks: a block of five words per curve, then each curve's two counts and its
// keys.
unsigned ReadCurves(MdlSkeleton* skeleton, MdlCursor* cursor, uint32_t count) {
    const uint8_t* words = cursor->Take(20ull * count);
    if (!words) return MDL_FAIL_CURVES;
    for (uint32_t c = 0; c < count; ++c) {
        MdlCurve curve{};
        for (unsigned w = 0; w < 4; ++w) curve.words[w] = MdlU32(words + 20 * c + 4 * w);
        curve.key = MdlU32(words + 20 * c + 16);
        const uint8_t* counts = cursor->Take(4);
        if (!counts) return MDL_FAIL_CURVES;
        curve.keyCounts[0] = MdlU16(counts);
        curve.keyCounts[1] = MdlU16(counts + 2);
        curve.keys = cursor->Take(16ull * curve.keyCounts[0] + 16ull * curve.keyCounts[1]);
        if (!curve.keys) return MDL_FAIL_CURVES;
        const MdlTexTracks lists = MdlTexTracksOf(curve);
        if (!MdlKeysValid(lists.offset.times, lists.offset.count) ||
            !MdlKeysValid(lists.scale.times, lists.scale.count))
            return MDL_FAIL_CURVES;
        skeleton->m_curves.push_back(curve);
    }
    return MDL_OK;
}

// Every sequence runs forwards, and a looping one has a loop of at least one tick.
bool SequencesValid(const MdlSkeleton& skeleton) {
    for (unsigned i = 0; i < skeleton.m_seqCount; ++i) {
        const uint8_t* record = skeleton.m_sequences.data + 23 * i;
        const int32_t start = (int32_t)MdlU32(record + 5), end = (int32_t)MdlU32(record + 9);
        if (start > end) return false;
        // The word at 15 must stay below the sequence's length: from 100 to 600, 499 passes and
        // 500 fails. The length is taken in 64 bits, as end - start can exceed int32_t. A sequence
        // with start equal to end is not tested.
        if (start < end && MdlU32(record + 15) >= (uint32_t)((int64_t)end - start)) return false;
    }
    return true;
}

// True for one sequence and one track without keys, with no curves, no 0x80 or 0x40 records and
// the top bit of m_trackWord clear. MdlParseSkeleton then takes the animates flag away.
bool IsStatic(const MdlSkeleton& skeleton) {
    if (skeleton.m_seqCount != 1 || !skeleton.m_records0x80.empty() || skeleton.m_tracks.size() != 1)
        return false;
    const MdlTrack& track = skeleton.m_tracks[0];
    return !track.keyCounts[0] && !track.keyCounts[1] && !track.keyCounts[2] &&
           (int32_t)skeleton.m_trackWord >= 0 && skeleton.m_records0x40.empty() && skeleton.m_curves.empty();
}

// The chunk holds no section offsets: each section starts where the one before it ended, so these
// reads must keep the order in which MdlDecompSkeleton appends them. The counts come from the
// header, and the first section that does not fit ends the parse with a fail code.
unsigned ReadSkeletonSections(MdlSkeleton* skeleton, MdlCursor* cursor, const uint8_t* header) {
    const uint32_t cylinders = MdlU32(header + 20);
    const uint8_t* cylinderRecords = cursor->Take(16ull * cylinders);
    if (!cylinderRecords) return MDL_FAIL_CYLINDERS;
    ReadCylinders(skeleton, cylinderRecords, cylinders);

    skeleton->m_actionPointCount = MdlU32(header + 52);
    if (!cursor->Take(24ull * skeleton->m_actionPointCount, &skeleton->m_actionPoints))
        return MDL_FAIL_ACTION_POINTS;
    skeleton->m_trackWord = MdlU32(header + 48);
    if (unsigned fail = ReadTracks(skeleton, cursor, MdlU32(header + 44))) return fail;
    // Why: the poses walk the graphics core's stack by these counts, which would assert past its ends.
    if (!MdlNodesValid(skeleton->m_tracks)) return MDL_FAIL_TRACKS;
    if (!MdlTakeRecords(cursor, MdlU32(header + 56), 12, 4, 4, &skeleton->m_records0x80))
        return MDL_FAIL_SKEL_0x80;
    if (unsigned fail = ReadEvents(skeleton, cursor, MdlU16(header + 60))) return fail;
    if (!cursor->Take(23ull * skeleton->m_seqCount, &skeleton->m_sequences)) return MDL_FAIL_NO_SEQUENCES;
    // Why: playback divides by the loop's length and moves from start towards end.
    if (!SequencesValid(*skeleton)) return MDL_FAIL_NO_SEQUENCES;
    if (!MdlTakeRecords(cursor, MdlU16(header + 82), 16, 12, 4, &skeleton->m_deformers))
        return MDL_FAIL_SKEL_0x4000;
    skeleton->m_soundCount = MdlU32(header + 64);
    skeleton->m_extraSoundCount = MdlU32(header + 68);
    // A sound takes 22 bytes in two places: a block of 4-byte sequence indices, then 18 bytes per
    // sound. The 12-byte extra records follow.
    if (!cursor->Take(22ull * skeleton->m_soundCount + 12ull * skeleton->m_extraSoundCount,
                      &skeleton->m_sounds))
        return MDL_FAIL_SOUNDS;
    if (unsigned fail = ReadCurves(skeleton, cursor, MdlU32(header + 72))) return fail;
    if (!TakeTracks(cursor, MdlU16(header + 80), 8, &skeleton->m_records0x40)) return MDL_FAIL_SKEL_0x40;
    if (!TakeTracks(cursor, header[84], 8, &skeleton->m_records0x400)) return MDL_FAIL_PARTICLES;
    // Why: a visibility track's gate is a bit of a 32-bit word.
    for (const MdlBytes& track : skeleton->m_records0x400)
        if (track.data[0] >= 32) return MDL_FAIL_PARTICLES;
    // Key sizes differ by section: 8 is a time and 4 bytes, 5 a time and one byte, 20 a time and
    // 16 bytes.
    if (!TakeTracks(cursor, header[85], 8, &skeleton->m_records0x800)) return MDL_FAIL_SKEL_0x800;
    if (!TakeTracks(cursor, header[86], 5, &skeleton->m_records0x2000)) return MDL_FAIL_SKEL_0x2000;
    if (!TakeTracks(cursor, header[87], 20, &skeleton->m_records0x1000)) return MDL_FAIL_SKEL_0x1000;
    skeleton->m_childCount = MdlU16(header + 62);
    if (!cursor->Take(4ull * skeleton->m_childCount, &skeleton->m_childTimes) ||
        !cursor->Take(8ull * skeleton->m_childCount, &skeleton->m_childRecords))
        return MDL_FAIL_SKEL_0x8000;
    return MDL_OK;
}

} // namespace

// Checks the version before the full header length, so a short chunk of another version reports
// the version. A failure can return with the skeleton partly filled.
unsigned MdlParseSkeleton(MdlSkeleton* skeleton, const void* chunk, unsigned bytes) {
    const uint8_t* data = (const uint8_t*)chunk;
    if (bytes < 4 || MdlU32(data) != MDL_FILE_VERSION) return MDL_FAIL_VERSION;
    if (bytes < MDL_SKELETON_HEADER_BYTES) return MDL_FAIL_SHORT;
    // The tracks and curves keep pointers into this copy, so m_chunk must not be resized or
    // reassigned while they are in use.
    skeleton->m_chunk.assign(data, data + bytes);
    const uint8_t* header = skeleton->m_chunk.data();
    skeleton->m_sectionFlags = MdlU32(header + 8);
    skeleton->m_signatures[0] = MdlU32(header + 12);
    skeleton->m_signatures[1] = MdlU32(header + 16);
    skeleton->m_seqCount = MdlU32(header + 24);
    skeleton->m_classFlags = MdlU32(header + 28);
    skeleton->m_impostorDistance = MdlF32(header + 32);
    skeleton->m_attachValue = MdlU32(header + 36);
    skeleton->m_fileScale = MdlF32(header + 40);
    if (!skeleton->m_seqCount) return MDL_FAIL_NO_SEQUENCES;
    if (!MdlU32(header + 44)) return MDL_FAIL_TRACKS;

    // A skeleton chunk may carry bytes after its last section: they are not read.
    MdlCursor cursor(header + MDL_SKELETON_HEADER_BYTES, header + bytes);
    if (unsigned fail = ReadSkeletonSections(skeleton, &cursor, header)) return fail;

    skeleton->m_skeletonFlags = MDL_SKEL_FLAG_ANIMATES;
    if (skeleton->m_sectionFlags & 0x6) skeleton->m_skeletonFlags |= MDL_SKEL_FLAG_IMPOSTORS;
    if (skeleton->m_sectionFlags & 0x1) skeleton->m_skeletonFlags |= MODEL_SKELETON_FLAG_COMPOSITED;
    if (IsStatic(*skeleton)) skeleton->m_skeletonFlags &= ~MDL_SKEL_FLAG_ANIMATES;
    // Written as a negated test so that a NaN distance gets the default too; the default needs the
    // cylinders read above.
    if (!(skeleton->m_impostorDistance > 0)) skeleton->m_impostorDistance = MdlImpostorDistanceDefault(*skeleton);
    return MDL_OK;
}

// Scales the larger of the first cylinder's diameter and height by about 6.79: size 1000 gives
// about 6788, a size under about 442 the floor of 3000, one over about 2357 the cap of 16000.
float MdlImpostorDistanceDefault(const MdlSkeleton& skeleton) {
    const MdlCylinder& c = skeleton.m_cylinders[0];
    const float size = std::max(2 * c.radius, c.maximum - c.minimum);
    const float distance = size * 5.2083335f / 0.767327f;
    // Why: a size that is not finite (a bad file) gives the nearest distance.
    return std::isfinite(distance) ? std::clamp(distance, 3000.0f, 16000.0f) : 3000.0f;
}

namespace {

// Turns the float seconds that lead count keys of keyBytes each into ticks, in place.
bool KeyTimesToTicks(uint8_t* keys, uint32_t count, unsigned keyBytes) {
    for (uint32_t k = 0; k < count; ++k) {
        int32_t ticks;
        if (!MdlSecondsToTicks(MdlF32(keys + keyBytes * k), &ticks)) return false;
        // A tick count is as wide as the float it replaces, so the values behind it stay where
        // they are.
        memcpy(keys + keyBytes * k, &ticks, 4);
    }
    return true;
}

// Walks the cameras and rewrites their key times: a 48-byte head with three key counts at its end,
// then the three key lists. Counts of 2 each make 48 + 32 + 40 + 16 = 136 bytes.
unsigned ParseCameras(std::vector<uint8_t>* bytes, unsigned* cameraCount) {
    if (bytes->size() < 8 || MdlU32(bytes->data()) != 1) return MDL_FAIL_VERSION;
    uint8_t* const start = bytes->data();
    MdlCursor cursor(start + 8, start + bytes->size());
    const uint32_t count = MdlU32(start + 4);
    for (uint32_t c = 0; c < count; ++c) {
        const uint8_t* head = cursor.Take(48);
        if (!head) return MDL_FAIL_CAMERAS;
        const uint32_t keyCounts[3] = {MdlU32(head + 36), MdlU32(head + 40), MdlU32(head + 44)};
        const unsigned keyBytes[3] = {16, 20, 8};
        for (unsigned list = 0; list < 3; ++list) {
            // The product is taken in 64 bits so that a huge count cannot wrap to a small size
            // that fits.
            uint8_t* keys = (uint8_t*)cursor.Take((uint64_t)keyCounts[list] * keyBytes[list]);
            if (!keys || !KeyTimesToTicks(keys, keyCounts[list], keyBytes[list])) return MDL_FAIL_CAMERAS;
        }
    }
    // Unlike the skeleton chunk, this one has to end exactly with its last camera.
    if (cursor.Left()) return MDL_FAIL_LEFT_OVER;
    *cameraCount = count;
    return MDL_OK;
}

} // namespace

unsigned MdlReadCameras(MdlSkeleton* skeleton, HRiff riff) {
    if (skeleton->m_camerasRead) return MDL_OK;
    // Set before the read, so there is one attempt per skeleton: after a failure later calls
    // return MDL_OK without trying again.
    skeleton->m_camerasRead = 1;
    unsigned bytes = 0;
    const uint8_t* data = riff ? (const uint8_t*)RiffChunkLock(riff, MDL_CHUNK_CAMERAS, &bytes) : nullptr;
    if (!data) return MDL_FAIL_VERSION;
    // ParseCameras writes into the bytes, so it works on a copy and the chunk can be unlocked at
    // once.
    std::vector<uint8_t> copy(data, data + bytes);
    RiffChunkUnlock(riff, MDL_CHUNK_CAMERAS);
    unsigned count = 0;
    const unsigned fail = ParseCameras(&copy, &count);
    if (fail) return fail;
    skeleton->m_cameras = std::move(copy);
    skeleton->m_cameraCount = count;
    return MDL_OK;
}
