// ModelSequence.cpp: finding a model's sequences by animation id, starting them with a cross-fade from what
// played, blending a second sequence in with ramps, children that follow, and overlays on deformer nodes.
#include "Engine/Model/MdlAnimate.h"

#include "Base/Rtl/Log.h"
#include "Engine/Model/MdlCursor.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace {

// Starts sequences by pointing an instance's slots at records inside its skeleton's sequence data.
// A play call looks the record up by binary search; Start then moves the sequence that was playing
// into the blend slot to fade out, fills the main slot and hands the id on to following children,
// which go through Start in turn. An explicit blend uses the same blend slot but is marked by
// MODEL_FLAG_BLENDING, which changes how the next Start treats it. Overlays are a separate list,
// one entry per node, recognised by their sequence pointer.
constexpr int32_t CROSS_FADE_TICKS = 20000;
constexpr uint32_t STATE_FOLLOW_ALWAYS = 36543; // an action point whose followers never restart

// Null until ModelSetSequenceFallbacks fills it; a value of -1 means the id has no fallback.
std::unique_ptr<std::unordered_map<uint32_t, int32_t>> s_fallback;

// Records are 23 bytes each, and the wide factor keeps the offset from wrapping at 32 bits. The
// index is not checked, so callers must keep it below m_seqCount.
const uint8_t* Sequence(const MdlSkeleton& skeleton, unsigned index) {
    return skeleton.m_sequences.data + 23ull * index;
}

// The first sequence whose id is not below id (the sequences are ordered by id).
unsigned LowerBound(const MdlSkeleton& skeleton, uint32_t id) {
    // Searches the half-open range [lo, hi) and gives m_seqCount when all ids are lower. With ids
    // 4, 4, 7, looking for 4 gives 0, for 5 gives 2 and for 9 gives 3.
    unsigned lo = 0, hi = skeleton.m_seqCount;
    while (lo < hi) {
        const unsigned mid = lo + (hi - lo) / 2;
        if (MdlSequenceId(Sequence(skeleton, mid)) < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The index is written even when the id is absent, so it names a match only if the result is true.
bool Find(const MdlSkeleton& skeleton, uint32_t id, unsigned* index) {
    *index = LowerBound(skeleton, id);
    return *index < skeleton.m_seqCount && MdlSequenceId(Sequence(skeleton, *index)) == id;
}

// The sequence for id: its own, else its fallback's (one step only), else the first.
const uint8_t* FindForId(const MdlSkeleton& skeleton, uint32_t id) {
    // Needs at least one sequence, because the last resort is record 0; callers test m_seqCount
    // first.
    unsigned index;
    if (Find(skeleton, id, &index)) return Sequence(skeleton, index);
    if (s_fallback) {
        auto it = s_fallback->find(id);
        if (it != s_fallback->end() && it->second != -1 && Find(skeleton, (uint32_t)it->second, &index))
            return Sequence(skeleton, index);
    }
    return Sequence(skeleton, 0);
}

// Declared ahead because Start and StartFollowers call each other, one level of children at a
// time.
void Start(MdlInstance* instance, const uint8_t* sequence, uint32_t flags);

void StartFollowers(MdlInstance* instance, uint32_t id) {
    if (!instance->m_childCount) return;
    for (MdlActionPointState& point : instance->m_actionPoints)
        for (MdlInstance* child : point.children) {
            if (!(child->m_flags & MODEL_FLAG_FOLLOW_SEQUENCE) || !child->m_skel->m_skeleton.m_seqCount)
                continue;
            // A child keeps the flags of its own last start rather than taking the parent's. With
            // MODEL_PLAY_NO_RESTART added, a child already in the chosen sequence runs on from its
            // present time.
            uint32_t flags = child->m_seqSlot.playFlags;
            if (point.word == STATE_FOLLOW_ALWAYS || (child->m_flags & MODEL_FLAG_LINK_ATTACHED))
                flags |= MODEL_PLAY_NO_RESTART;
            // The id is looked up in the child's own skeleton, so a child without it plays its
            // fallback or its first sequence.
            Start(child, FindForId(child->m_skel->m_skeleton, id), flags);
        }
}

void Start(MdlInstance* instance, const uint8_t* sequence, uint32_t flags) {
    // Already playing this sequence: the flags are replaced, the time is kept, and the followers
    // are not touched.
    if ((flags & MODEL_PLAY_NO_RESTART) && instance->m_seqSlot.sequence == sequence) {
        instance->m_seqSlot.playFlags = flags;
        instance->m_flags |= MODEL_FLAG_DIRTY;
        return;
    }
    if (flags & MODEL_PLAY_CUT) {
        instance->m_flags &= ~MODEL_FLAG_BLENDING;
        instance->m_blendDuration = instance->m_blendElapsed = 0;
        instance->m_blendWeight = 0;
    } else if (instance->m_flags & MODEL_FLAG_BLENDING) {
        // The blended sequence fades out from the weight it has now.
        const float w = instance->m_blendWeight * MdlBlendRamp(*instance);
        // Below half weight the main sequence dominates the pose, so it becomes the one to fade,
        // at the share it holds. With w = 0.25 it gets weight 0.75 and a fade of 5000 ticks. From
        // 0.5 up the blend slot stays as it is and just the main slot changes.
        if (w < 0.5f) {
            instance->m_blendSlot = instance->m_seqSlot;
            instance->m_blendWeight = 1 - w;
            instance->m_blendDuration = instance->m_blendRampOut = (int32_t)(w * 0.2f * 100000);
            instance->m_blendRampIn = 0;
        }
    } else {
        // A cross-fade that has run out, or was never started, counts as weight 0, so the sequence
        // playing now takes the blend slot.
        const float w = instance->m_blendElapsed < instance->m_blendDuration
                            ? instance->m_blendWeight * MdlBlendRamp(*instance)
                            : 0;
        // A change while the last cross-fade is still mostly the old pose keeps that cross-fade.
        if (w < 0.5f) {
            instance->m_blendSlot = instance->m_seqSlot;
            // At 100000 ticks a second this is 0.2 seconds. The ramp out spans the whole fade, so
            // the old sequence starts at full weight and loses it throughout.
            instance->m_blendDuration = instance->m_blendRampOut = CROSS_FADE_TICKS;
            instance->m_blendRampIn = 0;
            instance->m_blendWeight = 1.0f;
            instance->m_blendElapsed = 0;
        }
    }
    instance->m_seqSlot = {
        flags, flags & MODEL_PLAY_FROM_END ? MdlSequenceEnd(sequence) : MdlSequenceStart(sequence), sequence};
    instance->m_flags |= MODEL_FLAG_DIRTY;
    // Passes the id of the sequence really chosen, which after a fallback differs from the one
    // asked for.
    StartFollowers(instance, MdlSequenceId(sequence));
}

const MdlSkeleton& Skeleton(HModel model) {
    return MdlInstanceFromHandle(model, "iModel")->m_skel->m_skeleton;
}

// The first sequence with id; null when none.
const uint8_t* FirstOfId(const MdlSkeleton& skeleton, uint32_t id) {
    unsigned index;
    return Find(skeleton, id, &index) ? Sequence(skeleton, index) : nullptr;
}

// The skeleton that owns a sequence's deformer table.
const MdlSkeleton& Owner(const MdlInstance& instance, const uint8_t* sequence) {
    // The index counts from 1 into the lineage. Zero, a value past the end or an empty entry means
    // the instance's own skeleton.
    const unsigned index = MdlSequenceSkelIndex(sequence);
    const auto& lineage = instance.m_skel->m_lineage;
    if (index && index <= lineage.size() && lineage[index - 1]) return lineage[index - 1]->m_skeleton;
    return instance.m_skel->m_skeleton;
}

} // namespace

void ModelFindSequences(HModel model, uint32_t id, unsigned* count, unsigned* first) {
    ASSERT(count && first);
    const MdlSkeleton& skeleton = Skeleton(model);
    *first = LowerBound(skeleton, id);
    // Equal ids lie next to each other because of the ordering, so one run holds them all. When
    // there is none, count is 0 and first is where the id would stand.
    unsigned end = *first;
    while (end < skeleton.m_seqCount && MdlSequenceId(Sequence(skeleton, end)) == id) ++end;
    *count = end - *first;
}

int32_t ModelGetSequenceInfo(HModel model, unsigned index, ModelSequenceInfo* info) {
    ASSERT(info);
    const MdlInstance* instance = MdlInstanceFromHandle(model, "iModel");
    const MdlSkeleton& skeleton = instance->m_skel->m_skeleton;
    *info = {};
    if (!skeleton.m_seqCount) return 0;
    if (index >= skeleton.m_seqCount) {
        LogMsg(LOG_ERROR, u"Attempt to query invalid sequence %d on model %s", (int)index,
               instance->m_skel->m_name.c_str());
        index = 0;
    }
    const uint8_t* sequence = Sequence(skeleton, index);
    const int32_t ticks = MdlSequenceEnd(sequence) - MdlSequenceStart(sequence);
    *info = {MdlSequenceId(sequence), (float)ticks * 0.00001f, MdlF32(sequence + 19)};
    return ticks;
}

const MdlEvent* ModelGetSequenceEvents(HModel model, unsigned index, unsigned* count) {
    ASSERT(count);
    const MdlSkeleton& skeleton = Skeleton(model);
    *count = 0;
    if (index >= skeleton.m_seqCount) return nullptr;
    const uint8_t* sequence = Sequence(skeleton, index);
    // Two bytes of the record give a half-open range in the skeleton's events: 3 and 5 mean two
    // events, from number 3. An empty, reversed or overrunning range yields null and a count of 0.
    // The pointer refers to the skeleton's own storage.
    const unsigned first = sequence[13], end = sequence[14];
    if (first >= end || end > skeleton.m_events.size()) return nullptr;
    *count = end - first;
    return skeleton.m_events.data() + first;
}

void ModelGetSequenceIds(HModel model, TArray<uint32_t>* ids) {
    ASSERT(ids);
    const MdlSkeleton& skeleton = Skeleton(model);
    uint32_t* out = ids->New(skeleton.m_seqCount);
    for (unsigned i = 0; i < skeleton.m_seqCount; ++i) out[i] = MdlSequenceId(Sequence(skeleton, i));
}

void ModelPlaySequence(HModel model, uint32_t id, uint32_t flags) {
    MdlInstance* instance = MdlInstanceFromHandle(model, "iModel");
    const MdlSkeleton& skeleton = instance->m_skel->m_skeleton;
    if (!skeleton.m_seqCount) return;
    // An id the model lacks still starts something, through the fallback or the first sequence.
    Start(instance, FindForId(skeleton, id), flags);
}

void ModelPlaySequenceIndex(HModel model, unsigned index, uint32_t flags) {
    MdlInstance* instance = MdlInstanceFromHandle(model, "iModel");
    const MdlSkeleton& skeleton = instance->m_skel->m_skeleton;
    if (!skeleton.m_seqCount) return;
    ASSERT(index < skeleton.m_seqCount);
    Start(instance, Sequence(skeleton, index), flags);
}

void ModelBlendSequence(HModel model, unsigned index, float offset, float blend, float rampIn, float rampOut,
                        float weight) {
    MdlInstance* instance = MdlInstanceFromHandle(model, "iModel");
    ASSERT(weight > 0 && weight <= 1.0f);
    const int32_t o = MdlSecondsToTicks(offset), b = MdlSecondsToTicks(blend);
    const int32_t r = MdlSecondsToTicks(rampIn), q = MdlSecondsToTicks(rampOut);
    const MdlSkeleton& skeleton = instance->m_skel->m_skeleton;
    if (!skeleton.m_seqCount) return;
    // Both ramps must fit into the blend; the sum is taken in 64 bits so that it cannot overflow.
    ASSERT((int64_t)r + q <= b);
    // A blend already marked as running wins and this call is dropped. A plain cross-fade does not
    // set the flag, so it is overwritten.
    if (instance->m_flags & MODEL_FLAG_BLENDING) return;
    ASSERT(index < skeleton.m_seqCount);
    const uint8_t* sequence = Sequence(skeleton, index);
    const int32_t end = MdlSequenceEnd(sequence);
    // The start time is capped at the sequence's end: an offset of 60000 ticks into a sequence
    // from 10000 to 50000 begins at 50000.
    instance->m_blendSlot = {0, (int32_t)std::min<int64_t>((int64_t)o + MdlSequenceStart(sequence), end),
                             sequence};
    instance->m_blendDuration = b;
    instance->m_blendRampIn = r;
    instance->m_blendRampOut = q;
    instance->m_blendWeight = weight;
    instance->m_blendElapsed = 0;
    instance->m_flags |= MODEL_FLAG_BLENDING | MODEL_FLAG_DIRTY;
    // Followers get the blended sequence through Start, as their main sequence and not as a blend.
    StartFollowers(instance, MdlSequenceId(sequence));
}

void ModelSetSequenceFallbacks(unsigned count, const ModelSequenceFallback* pairs) {
    // The table can be set once per run. If an id appears twice in the pairs, the later one holds.
    ASSERT(!s_fallback);
    s_fallback = std::make_unique<std::unordered_map<uint32_t, int32_t>>();
    for (unsigned i = 0; i < count; ++i) (*s_fallback)[pairs[i].id] = pairs[i].fallback;
}

void ModelPlayOverlay(HModel model, uint32_t id, float weight, uint32_t flags) {
    MdlInstance* instance = MdlInstanceFromHandle(model, "iModel");
    const MdlSkeleton& skeleton = instance->m_skel->m_skeleton;
    unsigned index;
    // Takes an exact match, without fallback, since a different sequence would bring other
    // deformers.
    if (!Find(skeleton, id, &index)) {
        LogMsg(LOG_DEBUG, u"model %s has no deformers for sequence 0x%x", instance->m_skel->m_name.c_str(),
               id);
        return;
    }
    weight = std::clamp(weight, 0.0f, 1.0f);
    const uint8_t* sequence = Sequence(skeleton, index);
    bool found = false;
    // When the sequence is already overlaid, its entries are updated in place instead of being
    // added twice. Their weight stays; ModelSetDeformerWeight changes it.
    for (MdlOverlay& overlay : instance->m_overlays) {
        if (overlay.slot.sequence != sequence) continue;
        overlay.slot.playFlags = flags;
        if (!(flags & MODEL_PLAY_NO_RESTART)) overlay.slot.time = MdlSequenceStart(sequence);
        found = true;
    }
    if (found) {
        instance->m_flags |= MODEL_FLAG_DIRTY;
        return;
    }
    // Deformer records {word, id, number, count, count words of node index + 1}, ordered by id.
    const MdlSkeleton& owner = Owner(*instance, sequence);
    const unsigned nodes = (unsigned)instance->m_skel->m_skeleton.m_tracks.size();
    for (const MdlBytes& record : owner.m_deformers) {
        if (MdlU32(record.data + 4) != id) continue;
        const uint32_t count = MdlU32(record.data + 12);
        for (uint32_t i = 0; i < count; ++i) {
            // A stored 5 means node 4. A stored 0 wraps to the largest unsigned value and is
            // dropped by the range test below.
            const uint32_t node = MdlU32(record.data + 16 + 4 * i) - 1;
            if (node >= nodes) continue; // names no node of this skeleton
            instance->m_overlays.push_back({{flags, MdlSequenceStart(sequence), sequence}, node, weight});
        }
        // Keeps the list grouped by node; the stable sort leaves overlays on one node in the order
        // they were added.
        std::stable_sort(instance->m_overlays.begin(), instance->m_overlays.end(),
                         [](const MdlOverlay& a, const MdlOverlay& b) { return a.node < b.node; });
        instance->m_flags |= MODEL_FLAG_DIRTY;
        return;
    }
    LogMsg(LOG_DEBUG, u"model %s has no deformers for sequence 0x%x:%d", instance->m_skel->m_name.c_str(), id,
           0);
}

void ModelSetOverlayTime(HModel model, uint32_t id, float fraction) {
    MdlInstance* instance = MdlInstanceFromHandle(model, "iModel");
    // Finds the same first record as ModelPlayOverlay, which the pointer comparison below depends
    // on.
    const uint8_t* sequence = FirstOfId(instance->m_skel->m_skeleton, id);
    if (!sequence) return;
    const int32_t start = MdlSequenceStart(sequence), end = MdlSequenceEnd(sequence);
    // Clamping keeps the time inside the sequence: from 1000 to 5000, a fraction of 0.25 gives
    // 2000.
    const float f = std::clamp(fraction, 0.0f, 1.0f);
    for (MdlOverlay& overlay : instance->m_overlays)
        if (overlay.slot.sequence == sequence)
            overlay.slot.time = start + (int32_t)(f * (float)(end - start));
}

void ModelStopOverlay(HModel model, uint32_t id) {
    MdlInstance* instance = MdlInstanceFromHandle(model, "iModel");
    const uint8_t* sequence = FirstOfId(instance->m_skel->m_skeleton, id);
    if (!sequence) return;
    // Removes the entries of every node at once and keeps the rest in node order.
    std::erase_if(instance->m_overlays, [&](const MdlOverlay& o) { return o.slot.sequence == sequence; });
}

void ModelSetDeformerWeight(HModel model, uint32_t id, float weight) {
    MdlInstance* instance = MdlInstanceFromHandle(model, "iModel");
    const uint8_t* sequence = FirstOfId(instance->m_skel->m_skeleton, id);
    if (!sequence) return;
    // Why: a weight that is not a number would pose the nodes as nothing; it counts as 0.
    const float w = weight > 0 ? std::min(weight, 1.0f) : 0.0f;
    // A weight of 0 leaves the entries in the list, so it can be raised again later;
    // ModelStopOverlay is what removes them.
    for (MdlOverlay& overlay : instance->m_overlays) {
        if (overlay.slot.sequence != sequence) continue;
        overlay.weight = w;
        instance->m_flags |= MODEL_FLAG_DIRTY;
    }
}
