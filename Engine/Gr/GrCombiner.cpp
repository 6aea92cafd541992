// GrCombiner.cpp: a model's transform slots turned into one matrix per geometry group by a flat program
// of averages and copies, and the group and submodel bounds that follow the matrices.
#include "Engine/Gr/GrModelLocal.h"

#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrGeosetLocal.h"
#include "Engine/Gr/GrTransformLocal.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Build works out where each slot's matrix lives and which instructions must run, SetTransform
// writes matrices into those places, and Update runs the program and then moves the bounds.
// m_transform starts with one record per geometry group, in group order, followed by records for
// slots that could not share a group's record. A shared record is both an input and a result, so
// the program's order is what keeps an input readable until its last use. m_combinedDirty links
// the steps: writing a matrix sets it, Update clears it. Build or CopyFrom must come first, to
// size the arrays.
constexpr uint32_t END = 0xFFFFFFFF;
constexpr float BAD_TRANSLATION = 1000000.0f;
constexpr unsigned BAD_TRANSFORM_LOGS = 8;

// The game thread's work arrays, reused by every build.
TArray<uint32_t> s_bestKey;
unsigned s_badTransforms;

// The blend groups of one submodel's geometry.
struct Groups {
    unsigned count;
    const uint32_t* transformCounts;
    const uint32_t* transformIndices;
    unsigned slots;
};

// Gives both kinds of geometry one shape, so that Build can walk them alike. A geoset wins;
// without one, dynaset must be set, as it is read without a test. The pointers are borrowed from
// the geometry.
Groups GroupsOf(const GrSubmodel& s) {
    if (s.geoset) {
        Groups g = {IGrGeosetGetGroupCount(s.geoset), nullptr, nullptr, IGrGeosetGetTransformCount(s.geoset)};
        IGrGeosetGetTransforms(s.geoset, &g.transformCounts, &g.transformIndices);
        return g;
    }
    const CIGrDynamic* d = s.dynaset;
    return {d->m_groupCount, d->m_groupTransformCount.Ptr(), d->m_transformIndex.Ptr(), d->m_transformCount};
}

float RowLength2(const GrMatrix& m, unsigned row) {
    return m.m[row][0] * m.m[row][0] + m.m[row][1] * m.m[row][1] + m.m[row][2] * m.m[row][2];
}

// The factor by which the matrix can enlarge a sphere's radius. Under a uniform scale all rows
// have the same length, so row 0 will do: a row (0, 2, 0) has squared length 4 and gives 2.
float MatrixScale(const GrMatrix& m) {
    if (!(m.flags & GR_MATRIX_SCALE)) return 1;
    if (!(m.flags & GR_MATRIX_NON_UNIFORM_SCALE)) return sqrtf(RowLength2(m, 0));
    return GrMatrixGetMaxScale(m);
}

} // namespace

// ---- Build ----------------------------------------------------------------------------------------------

void GrCombiner::Build(unsigned submodelCount, GrSubmodel* submodels) {
    unsigned slots = 0;
    m_groupRange.SetCount(submodelCount + 1);
    m_groupRange[0] = 0;
    unsigned total = 0;
    for (unsigned s = 0; s < submodelCount; ++s) {
        const Groups g = GroupsOf(submodels[s]);
        if (g.slots > slots) slots = g.slots;
        m_groupRange[s + 1] = m_groupRange[s] + g.count;
        for (unsigned i = 0; i < g.count; ++i) total += g.transformCounts[i];
    }
    const unsigned range = m_groupRange[submodelCount];
    if (!range) ASSERT_TEXT("combinedTransformRange");

    // Each slot belongs to the group with the fewest transforms that uses it; among equals, the last.
    m_worldToCombined.SetCount(slots);
    s_bestKey.SetCount(slots);
    memset(m_worldToCombined.Ptr(), 0xFF, slots * sizeof(uint32_t));
    memset(s_bestKey.Ptr(), 0xFF, slots * sizeof(uint32_t));
    for (unsigned s = 0; s < submodelCount; ++s) {
        const Groups g = GroupsOf(submodels[s]);
        const uint32_t* index = g.transformIndices;
        for (unsigned i = 0; i < g.count; ++i) {
            const uint32_t group = m_groupRange[s] + i;
            const uint32_t n = g.transformCounts[i];
            // The transform count sits in the top byte, and subtracting the group makes a later
            // group's key smaller: one transform gives 0x1000000 for group 0 and 0xFFFFFB for
            // group 5, two give 0x1FFFFFB for group 5. The ordering needs fewer than 0x1000000
            // groups.
            const uint32_t key = (n << 24) - group;
            for (unsigned k = 0; k < n; ++k, ++index) {
                const uint32_t t = *index;
                ASSERT(t < slots);
                // This choice makes the group that owns the slot's record its last reader: groups
                // with more transforms run earlier, and equal ones run in group order. Another
                // choice would let a group overwrite a matrix that a later instruction still
                // reads.
                if (key < s_bestKey[t]) {
                    s_bestKey[t] = key;
                    m_worldToCombined[t] = group;
                }
            }
        }
    }
    unsigned next = range, placements = 0;
    // Going down from the top, a slot gives up the group's record if a lower slot has the same
    // group, so the lowest one keeps it. The others get records from range on, which no
    // instruction writes.
    for (unsigned t = slots; t-- > 0;) {
        // At most 0x1000000 means one transform. Such a group has a single slot, which therefore
        // keeps the group's record, and the group needs no instruction.
        if (s_bestKey[t] <= 0x1000000) ++placements;
        if (m_worldToCombined[t] == END) {
            m_worldToCombined[t] = next++;
            continue;
        }
        for (unsigned lower = 0; lower < t; ++lower) {
            if (m_worldToCombined[lower] != m_worldToCombined[t]) continue;
            m_worldToCombined[t] = next++;
            break;
        }
    }
    m_transform.SetCount(next);
    memset(m_transform.Ptr(), 0, next * sizeof(GrMatrix));
    if (!(range >= placements)) ASSERT_TEXT("combinedTransformRange >= directPlacements");
    if (!(total >= range)) ASSERT_TEXT("totalTransformCount >= combinedTransformRange");

    // A group of n transforms takes n + 1 words, the four passes end with one END each, and a
    // directly placed group saves its two words. Group 0 with slots 0 and 1 and group 1 with slot
    // 1 give 2 - 2 * 1 + 3 + 4 = 7: END, END, 0, 0, 1, END, END.
    const unsigned words = range - 2 * placements + total + 4;
    m_instruction.SetCount(words);
    unsigned at = 0;
    for (uint32_t n = 4; n >= 1; --n) {
        for (unsigned s = 0; s < submodelCount; ++s) {
            const Groups g = GroupsOf(submodels[s]);
            const uint32_t* index = g.transformIndices;
            // index moves on in the loop header, so groups that continue leaves to another pass
            // still step over their slots.
            for (unsigned i = 0; i < g.count; index += g.transformCounts[i], ++i) {
                const uint32_t count = g.transformCounts[i];
                if (!count) ASSERT_TEXT("transformCount");
                if (count > 4) ASSERT_TEXT("transformCount <= 4");
                if (count != n) continue;
                const uint32_t group = m_groupRange[s] + i;
                // SetTransform writes this slot's matrix straight into the group's record, so
                // there is nothing to copy.
                if (n == 1 && m_worldToCombined[index[0]] == group) continue;
                ASSERT(at + n + 1 <= words);
                m_instruction[at++] = group;
                for (unsigned k = 0; k < n; ++k) m_instruction[at++] = m_worldToCombined[index[k]];
            }
        }
        // Written even for a pass without groups, since Run learns n only by counting ENDs.
        m_instruction[at++] = END;
    }
    if (at != words) ASSERT_TEXT("instruction == instructionCount");

    m_combinedBound.SetCount(range);
    m_combinedTransformedBound.SetCount(range);
    m_dynasetToBound.Trim(0);
    for (unsigned s = 0; s < submodelCount; ++s) {
        const unsigned first = m_groupRange[s];
        if (submodels[s].geoset) {
            IGrGeosetGetGroupBounds(submodels[s].geoset, &m_combinedBound[first]);
        } else {
            for (unsigned e = first; e < m_groupRange[s + 1]; ++e) m_combinedBound[e] = submodels[s].dynaset->m_bound;
            m_dynasetToBound.Add({submodels[s].dynaset, first});
        }
        for (unsigned e = first; e < m_groupRange[s + 1]; ++e) {
            const GrBound& b = m_combinedBound[e];
            m_combinedTransformedBound[e] = {b.m_center.x, b.m_center.y, b.m_center.z, b.m_sphereRadius};
        }
    }
    m_combinedDirty = 1;
}

// ---- Update ---------------------------------------------------------------------------------------------

bool GrCombiner::Run(uint32_t tag) {
    const unsigned words = m_instruction.Count();
    const unsigned records = m_transform.Count();
    const uint32_t* program = m_instruction.Ptr();
    GrMatrix* m = m_transform.Ptr();
    static const float WEIGHT[5] = {0, 1, 0.5f, 0.33333334f, 0.25f};
    unsigned at = 0;
    for (unsigned n = 4; n >= 1; --n) {
        while (at < words && program[at] != END) {
            const unsigned start = at;
            // The last operand is at at + n, so that must lie inside the program before the n + 1
            // record numbers are read. An END among them fails too, being no valid record number.
            bool valid = at + n < words;
            for (unsigned k = 0; valid && k <= n; ++k) valid = program[at + k] < records;
            if (!valid) {
                LogMsg(LOG_ERROR, "GrCombiner: Invalid combine instruction at %u of %u for model 0x%x", start,
                       words, tag);
                TArray<char> line;
                const char* head = words > 7 ? "GrCombiner: Instructions: " : "GrCombiner: All instructions: ";
                line.Add(head, (unsigned)strlen(head));
                const unsigned from = words > 7 ? start : 0;
                const unsigned to = words > 7 ? (start + 8 < words ? start + 8 : words) : words;
                for (unsigned w = from; w < to; ++w) {
                    char word[16];
                    const int length = snprintf(word, sizeof(word), "%08x ", program[w]);
                    line.Add(word, (unsigned)length);
                }
                line.Add('\0');
                LogMsg(LOG_ERROR, "%s", line.Ptr());
                return false;
            }
            float* dest = &m[program[at]].m[0][0];
            const GrMatrix& a = m[program[at + 1]];
            if (n == 1) {
                m[program[at]] = a;
            } else {
                // Why: every source is read before dest is written, since dest may be one of them.
                const float* sa = &a.m[0][0];
                const float* sb = &m[program[at + 2]].m[0][0];
                const float* sc = n > 2 ? &m[program[at + 3]].m[0][0] : nullptr;
                const float* sd = n > 3 ? &m[program[at + 4]].m[0][0] : nullptr;
                // If one source rotates or scales, the average may too, so the flags are joined.
                // They are collected before dest's flags are written, since dest may be a source.
                uint32_t flags = a.flags | m[program[at + 2]].flags;
                if (sc) flags |= m[program[at + 3]].flags;
                if (sd) flags |= m[program[at + 4]].flags;
                float sum[12];
                for (unsigned f = 0; f < 12; ++f) sum[f] = sa[f] + sb[f];
                if (sc)
                    for (unsigned f = 0; f < 12; ++f) sum[f] += sc[f];
                if (sd)
                    for (unsigned f = 0; f < 12; ++f) sum[f] += sd[f];
                for (unsigned f = 0; f < 12; ++f) dest[f] = sum[f] * WEIGHT[n];
                m[program[at]].flags = flags;
            }
            at += n + 1;
        }
        ++at;
    }
    return true;
}

void GrCombiner::Update(unsigned submodelCount, GrSubmodel* submodels, uint32_t tag) {
    if (!NeedsUpdate()) ASSERT_TEXT("m_combinedDirty || m_dynasetToBound.Count()");
    if (m_combinedDirty) {
        // Cleared before the run, because a failed run ends in Build, which sets it again for the
        // next update.
        m_combinedDirty = 0;
        if (!Run(tag)) {
            // Why: a program that names records beyond the array would write outside it; rebuilt from the
            // geometry, it runs again at the next update.
            Build(submodelCount, submodels);
            return;
        }
    }
    for (unsigned i = 0; i < m_dynasetToBound.Count(); ++i)
        m_combinedBound[m_dynasetToBound[i].entry] = m_dynasetToBound[i].dynaset->m_bound;
    if (!m_combinedTransformedBound.Count()) ASSERT_TEXT("m_combinedTransformedBound.Count()");
    if (m_combinedTransformedBound.Count() != m_combinedBound.Count())
        ASSERT_TEXT("m_combinedTransformedBound.Count() == m_combinedBound.Count()");
    // There is one bound per group, so this reads only the group records at the front of
    // m_transform, not the extra slot records behind them.
    for (unsigned i = m_combinedBound.Count(); i-- > 0;) {
        const GrMatrix& M = m_transform[i];
        const GrBound& b = m_combinedBound[i];
        const MathVec3& c = b.m_center;
        GrSphere& out = m_combinedTransformedBound[i];
        if (!(M.flags & (GR_MATRIX_ROTATION | GR_MATRIX_SCALE))) {
            out = {c.x + M.m[0][3], c.y + M.m[1][3], c.z + M.m[2][3], b.m_sphereRadius};
            continue;
        }
        float p[3];
        for (unsigned r = 0; r < 3; ++r) p[r] = M.m[r][0] * c.x + M.m[r][1] * c.y + M.m[r][2] * c.z + M.m[r][3];
        // For a non-uniform scale the largest factor is taken, so the sphere may be too big but
        // still encloses the group. With scale 2 a radius of 3 becomes 6.
        out = {p[0], p[1], p[2], b.m_sphereRadius * MatrixScale(M)};
    }
    for (unsigned s = 0; s < submodelCount; ++s) {
        const unsigned first = m_groupRange[s], count = m_groupRange[s + 1] - first;
        const GrMatrix& M = m_transform[first];
        // A lone group that only moves can keep its whole bound with a new centre; otherwise the
        // bound is built from the groups' spheres.
        if (count == 1 && !(M.flags & (GR_MATRIX_ROTATION | GR_MATRIX_SCALE))) {
            GrBound b = m_combinedBound[first];
            b.m_center = {b.m_center.x + M.m[0][3], b.m_center.y + M.m[1][3], b.m_center.z + M.m[2][3]};
            submodels[s].bound = b;
        } else {
            GrBoundFromSpheres(&submodels[s].bound, count, &m_combinedTransformedBound[first]);
        }
    }
}

// ---- Slots ----------------------------------------------------------------------------------------------

void GrCombiner::SetTransform(unsigned slot, uint32_t tag) {
    if (!(slot < m_worldToCombined.Count())) ASSERT_TEXT("index < m_worldToCombined.Count()");
    GrMatrix m = *GrTransformGetMatrix(GR_TRANSFORM_WORLD);
    if (m.flags & GR_MATRIX_SHEAR) ASSERT_TEXT("!(m.flags & GR_MATRIX_SHEAR)");
    const float l0 = RowLength2(m, 0), l1 = RowLength2(m, 1), l2 = RowLength2(m, 2);
    // A NaN or infinity in a row makes that row's squared length non-finite, so three tests cover
    // nine elements. The negated comparisons also catch a NaN translation, for which a plain test
    // against the limit would be false.
    const bool bad = !std::isfinite(l0) || !std::isfinite(l1) || !std::isfinite(l2) ||
                     !(fabsf(m.m[0][3]) < BAD_TRANSLATION) || !(fabsf(m.m[1][3]) < BAD_TRANSLATION) ||
                     !(fabsf(m.m[2][3]) < BAD_TRANSLATION);
    if (bad) {
        if (s_badTransforms < BAD_TRANSFORM_LOGS) {
            ++s_badTransforms;
            LogMsg(LOG_ERROR, "Bad transform (index %d) set on model 0x%x. (%f, %f, %f)", (int)slot, tag,
                   (double)l0, (double)l1, (double)l2);
            for (unsigned r = 0; r < 3; ++r)
                LogMsg(LOG_ERROR, "(%f, %f, %f, %f)", (double)m.m[r][0], (double)m.m[r][1],
                       (double)m.m[r][2], (double)m.m[r][3]);
        }
        // The identity goes in instead, since one bad matrix would spread through the averages
        // that read it.
        GrMatrixIdentity(&m);
    }
    m_transform[m_worldToCombined[slot]] = m;
    m_combinedDirty = 1;
}

const GrMatrix& GrCombiner::SlotRecord(unsigned slot) const {
    if (!(slot < m_worldToCombined.Count())) ASSERT_TEXT("index < m_worldToCombined.Count()");
    return m_transform[m_worldToCombined[slot]];
}

// A group's number is also its record's number, so a submodel's matrices lie side by side and one
// pointer serves. Blends are current only after Update has run the program.
void GrCombiner::GetGroups(unsigned submodel, unsigned* count, const GrMatrix** records) const {
    const unsigned offset = m_groupRange[submodel];
    *count = m_groupRange[submodel + 1] - offset;
    if (!(offset + *count <= m_combinedBound.Count())) ASSERT_TEXT("offset + count <= m_combinedBound.Count()");
    *records = &m_transform[offset];
}

// Saves by slot number, not by record, so that the matrices can be restored after Build has laid
// the records out anew.
void GrCombiner::SaveTransforms(TArray<GrMatrix>* saved) const {
    saved->SetCount(m_worldToCombined.Count());
    for (unsigned t = 0; t < m_worldToCombined.Count(); ++t) (*saved)[t] = m_transform[m_worldToCombined[t]];
}

// The smaller count wins: with 3 saved and 5 slots, slots 0 to 2 are written while 3 and 4 keep
// their records. The dirty flag makes the next Update blend again.
void GrCombiner::RestoreTransforms(unsigned count, const GrMatrix* saved) {
    const unsigned n = count < m_worldToCombined.Count() ? count : m_worldToCombined.Count();
    for (unsigned t = 0; t < n; ++t) m_transform[m_worldToCombined[t]] = saved[t];
    m_combinedDirty = 1;
}

// Layout, program and matrices are copied together, because the record numbers in the program and
// the slot table fit only this m_transform. The copied m_dynasetToBound refers to the same
// dynasets as the source's.
void GrCombiner::CopyFrom(const GrCombiner& source) {
    m_dynasetToBound.Assign(source.m_dynasetToBound.Ptr(), source.m_dynasetToBound.Count());
    m_combinedBound.Assign(source.m_combinedBound.Ptr(), source.m_combinedBound.Count());
    m_combinedDirty = source.m_combinedDirty;
    m_groupRange.Assign(source.m_groupRange.Ptr(), source.m_groupRange.Count());
    m_transform.Assign(source.m_transform.Ptr(), source.m_transform.Count());
    m_combinedTransformedBound.Assign(source.m_combinedTransformedBound.Ptr(),
                                      source.m_combinedTransformedBound.Count());
    m_instruction.Assign(source.m_instruction.Ptr(), source.m_instruction.Count());
    m_worldToCombined.Assign(source.m_worldToCombined.Ptr(), source.m_worldToCombined.Count());
}
