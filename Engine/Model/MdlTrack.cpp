// MdlTrack.cpp: key search, the track samplers, the quaternion blend and basis, and the poses of nodes
// and texture transforms on the graphics core's stacks.
#include "Engine/Model/MdlTrack.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Model/MdlCursor.h"

#include <cfloat>
#include <cmath>

namespace {

// Key times sit 4 bytes apart and are read back as signed, so a time line may start below 0.
// Nothing checks i here: callers keep it below keys.count.
int32_t TimeAt(const MdlKeys& keys, unsigned i) {
    return (int32_t)MdlU32(keys.times + 4 * i);
}

// Copied instead of cast, since the keys have no guaranteed float alignment inside the record.
void Floats(const uint8_t* at, unsigned count, float* out) {
    memcpy(out, at, 4 * count);
}

// The vector track's value, or fallback when the track is absent.
void VectorOr(const MdlKeys& keys, int32_t t, float fallback, float out[3]) {
    if (keys.count)
        MdlSampleVector(keys, t, out);
    else
        out[0] = out[1] = out[2] = fallback;
}

// The quaternion of no rotation in x, y, z, w order. Mixed puts it in for a side without a
// rotation track, so the other side's rotation fades toward none instead of being taken whole.
const float IDENTITY[4] = {0, 0, 0, 1};

// The position, rotation and scale of one node from one side, or from a side and a second one mixed with
// weight w (rotation and scale null when neither side has that track).
struct Pose {
    // Already includes the node's pivot. MdlPoseNode takes the pivot off again as its last step.
    MathVec3 p;
    float q[4];
    // False leaves q at the identity, and PlacePose then does a plain translation.
    bool rotates;
    float s[3];
    bool scales;
};

// The pose of a node fed by one slot. A position key is an offset from the pivot: with pivot (1,
// 2, 3) and a sampled (0.5, 0, 0), p becomes (1.5, 2, 3). Absent tracks keep the defaults set in
// the first line.
Pose Single(const MathVec3& pivot, const MdlPoseSide& a) {
    Pose pose{pivot, {0, 0, 0, 1}, false, {1, 1, 1}, false};
    const MdlNodeTracks& tracks = *a.tracks;
    if (tracks.position.count) {
        float v[3];
        MdlSampleVector(tracks.position, a.time, v);
        pose.p = {pivot.x + v[0], pivot.y + v[1], pivot.z + v[2]};
    }
    if ((pose.rotates = tracks.rotation.count != 0)) MdlSampleRotation(tracks.rotation, a.time, pose.q);
    if ((pose.scales = tracks.scale.count != 0)) MdlSampleVector(tracks.scale, a.time, pose.s);
    return pose;
}

// Mixes track by track, since the two animations may carry different tracks for the same node. A
// side without a track counts as its neutral value: offset 0, identity rotation, scale 1.
Pose Mixed(const MathVec3& pivot, const MdlPoseSide& a, const MdlPoseSide& b, float w) {
    Pose pose{pivot, {0, 0, 0, 1}, false, {1, 1, 1}, false};
    const MdlNodeTracks& ta = *a.tracks;
    const MdlNodeTracks& tb = *b.tracks;
    float v[3];
    // The pivot enters once at full weight and just the offsets are weighted. With w 0.25 and a
    // position track on side a alone sampling x = 8, p.x is pivot.x + 6.
    if (ta.position.count) {
        MdlSampleVector(ta.position, a.time, v);
        pose.p = {pose.p.x + (1 - w) * v[0], pose.p.y + (1 - w) * v[1], pose.p.z + (1 - w) * v[2]};
    }
    if (tb.position.count) {
        MdlSampleVector(tb.position, b.time, v);
        pose.p = {pose.p.x + w * v[0], pose.p.y + w * v[1], pose.p.z + w * v[2]};
    }
    if ((pose.rotates = ta.rotation.count || tb.rotation.count)) {
        float qa[4], qb[4];
        if (ta.rotation.count)
            MdlSampleRotation(ta.rotation, a.time, qa);
        else
            memcpy(qa, IDENTITY, sizeof qa);
        if (tb.rotation.count)
            MdlSampleRotation(tb.rotation, b.time, qb);
        else
            memcpy(qb, IDENTITY, sizeof qb);
        MdlQuatBlend(qa, qb, w, pose.q);
    }
    // A missing scale counts as 1: side a without a track, side b at 3 and w 0.5 give 2.
    if ((pose.scales = ta.scale.count || tb.scale.count)) {
        float sa[3], sb[3];
        VectorOr(ta.scale, a.time, 1, sa);
        VectorOr(tb.scale, b.time, 1, sb);
        for (unsigned i = 0; i < 3; ++i) pose.s[i] = (1 - w) * sa[i] + w * sb[i];
    }
    return pose;
}

// Multiplies the pose's rotation and translation onto the world matrix. Scale is left to Scale(),
// so that MdlPoseNode can turn a billboard between the two.
void PlacePose(const Pose& pose) {
    if (pose.rotates) {
        float rows[3][4];
        MdlQuatToBasis(pose.q, pose.p, rows);
        GrTransformMultiplyBasis(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
    } else {
        GrTransformTranslate(GR_TRANSFORM_WORLD, &pose.p);
    }
}

void Scale(const Pose& pose) {
    if (!pose.scales) return;
    // Why: keys above 0 can still mix or interpolate to 0 when far apart in size (3e38 toward 1e-38 rounds to
    // 0), and the graphics core refuses a factor that is not positive.
    float s3[3];
    // Written so that NaN, which fails the comparison, also becomes FLT_MIN.
    for (unsigned i = 0; i < 3; ++i) s3[i] = pose.s[i] > FLT_MIN ? pose.s[i] : FLT_MIN;
    const MathVec3 s = {s3[0], s3[1], s3[2]};
    GrTransformScale(GR_TRANSFORM_WORLD, &s);
}

} // namespace

// A binary search that narrows to neighbouring keys with k[lo] <= t < k[hi]. With times 0, 100,
// 300 and t = 150, mid 1 is not past t, so lo becomes 1 and the answer is {1, 50/200 = 0.25}.
MdlKeyAt MdlKeyFind(const MdlKeys& keys, int32_t t) {
    const unsigned n = keys.count;
    ASSERT(n >= 2);
    if (t <= TimeAt(keys, 0)) return {0, 0};
    // Past the end the answer is the last pair with fraction 1, not the last index, because the
    // samplers read key lo + 1 as well.
    if (t >= TimeAt(keys, n - 1)) return {n - 2, 1};
    unsigned lo = 0, hi = n - 1;
    while (hi - lo >= 2) {
        const unsigned mid = lo + (hi - lo) / 2;
        if (TimeAt(keys, mid) > t)
            hi = mid;
        else
            lo = mid;
    }
    const int32_t k0 = TimeAt(keys, lo), k1 = TimeAt(keys, lo + 1);
    ASSERT(k1 > k0);
    // The differences are taken in 64 bits: two signed 32-bit times can lie further apart than an
    // int32_t holds, for example -2000000000 and 2000000000.
    return {lo, (float)((int64_t)t - k0) / (float)((int64_t)k1 - k0)};
}

// Six floats starting at key lo are that key's vector and the next one's. Times outside the track
// hold the end value, because MdlKeyFind clamps the fraction to 0 or 1.
void MdlSampleVector(const MdlKeys& keys, int32_t t, float out[3]) {
    const MdlKeyAt at = MdlKeyFind(keys, t);
    float v[6];
    Floats(keys.values + 12 * at.lo, 6, v);
    for (unsigned i = 0; i < 3; ++i) out[i] = v[i] + at.fraction * (v[3 + i] - v[i]);
}

float MdlSampleScalar(const MdlKeys& keys, int32_t t) {
    const MdlKeyAt at = MdlKeyFind(keys, t);
    float v[2];
    Floats(keys.values + 4 * at.lo, 2, v);
    return v[0] + at.fraction * (v[1] - v[0]);
}

// Both keys are read in one copy, the later one starting at q + 4. The blend rescales its result,
// so even a time exactly on a key passes through the normalisation.
void MdlSampleRotation(const MdlKeys& keys, int32_t t, float out[4]) {
    const MdlKeyAt at = MdlKeyFind(keys, t);
    float q[8];
    Floats(keys.values + 16 * at.lo, 8, q);
    MdlQuatBlend(q, q + 4, at.fraction, out);
}

void MdlSampleColor(const MdlKeys& keys, int32_t t, float opacity, uint8_t out[4]) {
    const MdlKeyAt at = MdlKeyFind(keys, t);
    const uint8_t* c0 = keys.values + 4 * at.lo;
    const uint8_t* c1 = c0 + 4;
    // The byte difference is computed as an int, so a falling channel works too. Truncation rounds
    // down: 10 toward 13 at 0.5 is 11.5 and gives 11.
    for (unsigned i = 0; i < 3; ++i) out[i] = (uint8_t)(c0[i] + at.fraction * (c1[i] - c0[i]));
    // Alpha is truncated once, after the opacity is applied: 255 at opacity 0.5 gives 127. An
    // opacity above 1 could push the value past what a byte holds.
    out[3] = (uint8_t)((c0[3] + at.fraction * (c1[3] - c0[3])) * opacity);
}

// For tracks that hold a value until the next key. Unlike MdlKeyFind it can answer the last index,
// n - 1. With times 0, 100, 300, t = 99 gives 0, t = 100 gives 1 and t = 300 gives 2.
unsigned MdlSampleStep(const MdlKeys& keys, int32_t t) {
    const unsigned n = keys.count;
    ASSERT(n >= 2);
    if (t >= TimeAt(keys, n - 1)) return n - 1;
    if (t < TimeAt(keys, 0)) return 0;
    unsigned lo = 0, hi = n - 1; // k[lo] <= t < k[hi]
    while (hi - lo >= 2) {
        const unsigned mid = lo + (hi - lo) / 2;
        if (TimeAt(keys, mid) > t)
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

// Needs at least one key, since it reads the last one at count - 1. With keys from 0 to 300, a
// clock of 1000 gives 100.
int32_t MdlClockTime(const MdlKeys& keys, uint32_t clock) {
    const int64_t span = (int64_t)TimeAt(keys, keys.count - 1) - TimeAt(keys, 0);
    // Why: the clock is taken unsigned, so the time stays non-negative and keeps moving past 2^31.
    return span > 0 ? (int32_t)(clock % (uint64_t)span) : 0;
}

void MdlQuatBlend(const float q0[4], const float q1[4], float f, float out[4]) {
    const float d = q0[0] * q1[0] + q0[1] * q1[1] + q0[2] * q1[2] + q0[3] * q1[3];
    // q and -q are the same rotation. When the dot product is negative, flipping q1 makes the
    // blend take the shorter way round. For unit inputs and f in 0 .. 1 it also keeps the squared
    // length m at 0.5 or more, so the division below stays away from 0.
    const float s = d < 0 ? -1.0f : 1.0f;
    float r[4];
    for (unsigned i = 0; i < 4; ++i) r[i] = (1 - f) * q0[i] + (f * s) * q1[i];
    const float m = r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3];
    // Both rescalings are computed and one is chosen, without a branch: which one applies follows the
    // key values and is not predictable.
    const float k = 3 - m;
    // Two Newton steps toward 1 / sqrt(m) starting from 1, folded into one expression. At m = 1, k
    // is 2 and the factor is 2 * (12 - 4) / 16 = 1. At m = 0.9 it gives about 1.05407 against the
    // exact 1.05409. The error grows away from 1, hence the narrow range in which it is chosen.
    const float fast = k * (12 - m * k * k) * 0.0625f;
    const float exact = 1 / sqrtf(m);
    const float g = m >= 0.9f && m <= 1.1f ? fast : exact;
    for (unsigned i = 0; i < 4; ++i) out[i] = r[i] * g;
}

void MdlQuatToBasis(const float q[4], const MathVec3& p, float rows[3][4]) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    // The terms assume a quaternion of length 1; another length would add scale and distortion to
    // the rotation. For q = (0, 0, 0.7071, 0.7071) the rotation parts of the rows are (0, 1, 0),
    // (-1, 0, 0) and (0, 0, 1), up to rounding. The fourth number of a row is one component of p.
    const float r[3][4] = {
        {1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * z * w, 2 * x * z - 2 * y * w, p.x},
        {2 * x * y - 2 * z * w, 1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * x * w, p.y},
        {2 * x * z + 2 * y * w, 2 * y * z - 2 * x * w, 1 - 2 * x * x - 2 * y * y, p.z},
    };
    memcpy(rows, r, sizeof r);
}

bool MdlKeysValid(const uint8_t* times, unsigned count) {
    // A single key is refused because the samplers work on a pair of keys and MdlKeyFind asserts
    // at least two. Equal times are refused below because they would make its divisor 0. With
    // count 0 the times pointer is not read.
    if (count == 1) return false;
    for (unsigned i = 1; i < count; ++i)
        if ((int32_t)MdlU32(times + 4 * i) <= (int32_t)MdlU32(times + 4 * (i - 1))) return false;
    return true;
}

bool MdlNodeTracksValid(const MdlNodeTracks& tracks) {
    for (const MdlKeys* keys : {&tracks.position, &tracks.rotation, &tracks.scale})
        if (!MdlKeysValid(keys->times, keys->count)) return false;
    for (unsigned i = 0; i < 3 * tracks.scale.count; ++i)
        if (!(MdlF32(tracks.scale.values + 4 * i) > 0)) return false; // NaN too
    return true;
}

// Replays the pushes and pops that MdlPoseNode will make, without touching the stack. Pop counts
// 0, 0, 1, 2 give depths 1, 2, 2, 1. The first node must have a count of 0, as nothing has been
// pushed before it.
bool MdlNodesValid(const std::vector<MdlTrack>& nodes) {
    uint32_t depth = 0;
    for (const MdlTrack& node : nodes) {
        const uint32_t back = node.words[3] & MDL_NODE_POP_MASK;
        // Tested before the subtraction, which is unsigned and would wrap.
        if (back > depth) return false;
        depth = depth - back + 1;
        if (depth > MDL_NODE_DEPTH) return false;
    }
    return true;
}

// The three tracks lie one after another, each with all its times followed by all its values. With
// counts 2, 3, 0 the position times start at byte 0 and its values at 8, the rotation times at 32
// and its values at 44, and the data ends at 92. The result points into the record, so it must not
// outlive it.
MdlNodeTracks MdlNodeTracksOf(const MdlTrack& track) {
    MdlNodeTracks tracks;
    const uint8_t* at = track.keys;
    const unsigned valueBytes[3] = {12, 16, 12};
    MdlKeys* lists[3] = {&tracks.position, &tracks.rotation, &tracks.scale};
    for (unsigned l = 0; l < 3; ++l) {
        const unsigned n = track.keyCounts[l];
        *lists[l] = {at, at + 4 * n, n};
        at += (4 + valueBytes[l]) * n;
    }
    return tracks;
}

MdlTexTracks MdlTexTracksOf(const MdlCurve& curve) {
    const unsigned a = curve.keyCounts[0], b = curve.keyCounts[1];
    // A key takes 16 bytes, 4 of time and 12 of value, so the scale track follows after 16 * a
    // bytes.
    const uint8_t* second = curve.keys + 16 * a;
    return {{curve.keys, curve.keys + 4 * a, a}, {second, second + 4 * b, b}};
}

// Composes the node's matrix as placement, billboard turn, scale and finally a move by minus the
// pivot. Since p holds the pivot as well, rotation and scale act about the pivot: a node without
// tracks moves there and back and ends up with its parent's matrix. The matrix stays on the stack
// for the nodes after it, so nodes must be posed in record order.
void MdlPoseNode(const MdlPoseNodeArgs& args) {
    // Why: a pop of 0 is no pop, and the graphics core refuses it; the node just saves its parent.
    if (const unsigned back = args.flags & MDL_NODE_POP_MASK)
        GrTransformPushPop(GR_TRANSFORM_WORLD, back);
    else
        GrTransformPush(GR_TRANSFORM_WORLD);
    const bool billboard = (args.flags & (MDL_NODE_BILLBOARD | MDL_NODE_BILLBOARD_UP)) != 0;
    auto face = [&] {
        if (!billboard) return;
        // The matrix loses its rotation but keeps its translation and the lengths of its axes.
        GrMatrix upright = *GrTransformGetMatrix(GR_TRANSFORM_WORLD);
        GrMatrixRemove(&upright, GR_MATRIX_REMOVE_ROTATION);
        GrTransformSetMatrix(GR_TRANSFORM_WORLD, &upright);
        // The upright basis wins when both billboard flags are set.
        const float(*basis)[4] = args.bases[args.flags & MDL_NODE_BILLBOARD_UP ? 1 : 0];
        GrTransformMultiplyBasis(GR_TRANSFORM_WORLD, basis[0], basis[1], basis[2]);
    };
    if (args.overlayCount) {
        // Each overlay mixes slot A's pose with its own and is multiplied on in turn.
        for (unsigned i = 0; i < args.overlayCount; ++i) {
            const MdlPoseOverlay& overlay = args.overlays[i];
            const Pose pose = Mixed(args.pivot, args.a, overlay.side, overlay.weight);
            PlacePose(pose);
            // The facing waits for the last overlay, because the rotation of a later one would
            // turn the node away from the viewer again.
            if (i + 1 == args.overlayCount) face();
            Scale(pose);
        }
    } else {
        const Pose pose =
            args.weight > 0 ? Mixed(args.pivot, args.a, args.b, args.weight) : Single(args.pivot, args.a);
        PlacePose(pose);
        face();
        Scale(pose);
    }
    // Runs before the pivot is taken off, so the callback finds the matrix with its origin at the
    // node's placed pivot.
    if (args.carry) args.carry(args.context);
    const MathVec3 back = {-args.pivot.x, -args.pivot.y, -args.pivot.z};
    GrTransformTranslate(GR_TRANSFORM_WORLD, &back);
}

// Later calls act on the coordinate first, as in MdlPoseNode: it is centred, then scaled, then
// moved.
void MdlPoseTexture(const MdlCurve& record, uint32_t clock, int32_t timeA, int32_t timeB, float weight) {
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    const MdlTexTracks tracks = MdlTexTracksOf(record);
    const uint32_t flags = record.words[3];
    float offset[3] = {MdlF32((const uint8_t*)&record.words[0]), MdlF32((const uint8_t*)&record.words[1]),
                       MdlF32((const uint8_t*)&record.words[2])};
    float add[3] = {0, 0, 0}, scale[3] = {1, 1, 1};
    const bool clocked = (flags & MDL_TEX_CLOCK) != 0;
    int32_t t = timeA;
    if (clocked) {
        int32_t last = 0;
        if (tracks.offset.count) last = (int32_t)MdlU32(tracks.offset.times + 4 * (tracks.offset.count - 1));
        if (tracks.scale.count) {
            const int32_t scaleLast = (int32_t)MdlU32(tracks.scale.times + 4 * (tracks.scale.count - 1));
            if (scaleLast > last) last = scaleLast;
        }
        // Both tracks share one period, the later of their last key times, so they restart
        // together. With ends at 200 and 500, a clock of 1200 gives 200. A last time of 0 or below
        // gives 0 and avoids a division by 0.
        t = last > 0 ? (int32_t)(clock % (uint32_t)last) : 0;
    }
    // A clock record ignores both slot times and the weight.
    const bool mixed = !clocked && weight != 0;
    for (unsigned list = 0; list < 2; ++list) {
        const MdlKeys& keys = list ? tracks.scale : tracks.offset;
        float* value = list ? scale : add;
        // An absent track keeps its neutral start value, 0 for the offset and 1 for the scale.
        if (!keys.count) continue;
        MdlSampleVector(keys, t, value);
        if (mixed) {
            float b[3];
            MdlSampleVector(keys, timeB, b);
            for (unsigned i = 0; i < 3; ++i) value[i] = (1 - weight) * value[i] + weight * b[i];
        }
    }
    const MathVec3 move = {offset[0] + add[0], offset[1] + add[1], offset[2] + add[2]};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, &move);
    if (tracks.scale.count) {
        const MathVec3 s = {scale[0], scale[1], scale[2]};
        GrTransformScale(GR_TRANSFORM_TEXTURE, &s);
    }
    // Puts the middle of the 0 .. 1 square at the origin, so the scale works about the centre of
    // the texture and not its corner.
    const MathVec3 centre = {-0.5f, -0.5f, 0};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, &centre);
    // Maps -1 .. 1 to 0 .. 1 with y turned over: x = -1 becomes 0 and y = 1 becomes 0. The
    // centring above then acts on the result.
    if (flags & MDL_TEX_PROJECTED) {
        const MathVec3 half = {0.5f, 0.5f, 0}, flip = {0.5f, -0.5f, 1};
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &half);
        GrTransformScale(GR_TRANSFORM_TEXTURE, &flip);
    }
}
