// GrStageAssignTest.cpp: the stage compiler fits layers into passes: records per pass, their counts and the
// last-pass flag, and the contracts it asserts.
#include "Engine/Gr/GrMaterialLocal.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// What one record of a pass should hold (the words the compiler writes).
struct Rec {
    uint32_t colorOp, alphaOp;
    int32_t texLayer;
    uint32_t flagsHas; // bits that must be set in texFlags
};
struct StageCase {
    const char* name;
    std::vector<uint32_t> ops;
    std::vector<uint32_t> flags;
    uint32_t capacity;
    std::vector<std::vector<Rec>> passes; // each pass's records, terminator last
};

constexpr uint32_t T = GR_TEXOPS, K = GR_TEXOP_KEEP, BREAK = GR_TEXFLAG_PASS_BREAK;
// Layer flags that add an argument op: 3 (add) and 13 (modulate).
constexpr uint32_t ADD = 0x1, MODULATE = 0x2;

const StageCase s_cases[] = {
    {"one load layer", {0}, {0}, 8, {{{0, K, 0, 0}, {0, T, -1, 0}}}},
    {"a load and two adds, two records a pass",
     {0, 3, 3},
     {0, 0, 0},
     2,
     {{{0, K, 0, 0}, {0, T, -1, 0}}, {{0, K, 1, 0}, {3, T, -1, 0}}, {{0, K, 2, 0}, {3, T, -1, 0}}}},
    {"an argument op that folds into the group's op",
     {13, 13},
     {0x2, 0},
     8,
     {{{13, K, 0, 0}, {13, K, 1, 0}, {13, T, -1, 0}}}},
    {"an argument op that does not fold goes first, the load follows reversed",
     {0, 3},
     {0, 0x2},
     8,
     {{{13, K, 1, 0}, {3, K, 0, 0}, {0, T, -1, 0}}}},
    {"a layer flagged to break opens a pass of its own",
     {0, 3, 3},
     {0, BREAK, 0},
     8,
     {{{0, K, 0, 0}, {0, T, -1, 0}}, {{0, K, 1, BREAK}, {3, T, -1, BREAK}}, {{0, K, 2, 0}, {3, T, -1, 0}}}},
    // The loading layer of the second group fills the first pass; the second pass adds the rest to the
    // frame buffer without reserving a stage for a reversed load that is no longer to come.
    {"a group whose loading layer an earlier pass placed goes on unreversed",
     {0, 0, 3},
     {ADD, ADD, ADD},
     3,
     {{{3, K, 0, ADD}, {0, K, 1, ADD}, {0, T, -1, 0}}, {{3, K, 2, ADD}, {3, K, -1, ADD}, {3, T, -1, 0}}}},
    {"the same with argument ops that fold into the group's modulate",
     {0, 0, 13},
     {MODULATE, MODULATE, MODULATE},
     3,
     {{{13, K, 0, MODULATE}, {0, K, 1, MODULATE}, {0, T, -1, 0}},
      {{13, K, 2, MODULATE}, {13, K, -1, MODULATE}, {13, T, -1, 0}}}},
    {"the same where the last layer has no argument op",
     {0, 0, 3},
     {ADD, ADD, 0},
     3,
     {{{3, K, 0, ADD}, {0, K, 1, ADD}, {0, T, -1, 0}}, {{0, K, 2, 0}, {3, K, -1, ADD}, {3, T, -1, 0}}}},
};

// Builds every pass in turn as a back end would, with the counts of the earlier passes kept.
std::vector<std::vector<GrStageDef>> BuildPasses(const StageCase& c, std::vector<uint32_t>* doneFlags) {
    std::vector<std::vector<GrStageDef>> passes;
    std::vector<uint32_t> counts(16, 0);
    for (unsigned pass = 0; pass < 16; ++pass) {
        counts[pass] = c.capacity;
        std::vector<GrStageDef> stages(c.capacity);
        for (GrStageDef& stage : stages) memset(&stage, 0x5A, sizeof(stage));
        uint32_t done = 7;
        GrStageAssign((unsigned)c.ops.size(), c.ops.data(), c.flags.data(), pass, counts.data(),
                      stages.data(), &done);
        stages.resize(counts[pass]);
        passes.push_back(stages);
        doneFlags->push_back(done);
        if (done) break;
    }
    return passes;
}

} // namespace

TEST(GrStageAssign, FitsLayersIntoPasses) {
    for (const StageCase& c : s_cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> done;
        const std::vector<std::vector<GrStageDef>> passes = BuildPasses(c, &done);
        ASSERT_EQ(passes.size(), c.passes.size());
        for (unsigned p = 0; p < passes.size(); ++p) {
            SCOPED_TRACE(p);
            EXPECT_EQ(done[p], p + 1 == passes.size() ? 1u : 0u);
            ASSERT_EQ(passes[p].size(), c.passes[p].size()); // stageCount: stages and the terminator
            for (unsigned r = 0; r < passes[p].size(); ++r) {
                SCOPED_TRACE(r);
                const GrStageDef& got = passes[p][r];
                const Rec& want = c.passes[p][r];
                EXPECT_EQ(got.colorOp, want.colorOp);
                EXPECT_EQ(got.alphaOp, want.alphaOp);
                EXPECT_EQ(got.texLayer, want.texLayer);
                EXPECT_EQ(got.texFlags & want.flagsHas, want.flagsHas);
                EXPECT_EQ(got.pixelProgramId, -1);
                EXPECT_EQ(got.argFlags, 0x5A5A5A5Au); // left to the material code
            }
        }
    }
}

TEST(GrStageAssign, ReplaysEarlierPassesWithoutWritingThem) {
    const uint32_t ops[3] = {0, 3, 3}, flags[3] = {0, 0, 0};
    uint32_t counts[3] = {2, 2, 2};
    GrStageDef stages[2];
    memset(stages, 0x5A, sizeof(stages));
    uint32_t done = 0;
    GrStageAssign(3, ops, flags, 2, counts, stages, &done);
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(stages[0].texLayer, 2); // only the pass asked for
    // A pass past the last one closes the last and writes nothing.
    uint32_t more[4] = {2, 2, 2, 8};
    GrStageDef untouched[8];
    memset(untouched, 0x5A, sizeof(untouched));
    GrStageAssign(3, ops, flags, 3, more, untouched, &done);
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(more[3], 8u);
    EXPECT_EQ(untouched[0].colorOp, 0x5A5A5A5Au);
}

TEST(GrStageAssignDeathTest, BrokenContractsAssert) {
    GrStageDef stages[8];
    uint32_t done = 0;
    const uint32_t op0 = 0;
    {
        const uint32_t identity = GR_TEXFLAG_TEXTURE_IDENTITY;
        uint32_t counts[1] = {8};
        EXPECT_DEATH(GrStageAssign(1, &op0, &identity, 0, counts, stages, &done), "colorOp != GR_TEXOPS");
    }
    {
        const uint32_t flags = 0;
        uint32_t counts[1] = {1};
        EXPECT_DEATH(GrStageAssign(1, &op0, &flags, 0, counts, stages, &done), "stageCount\\[pass\\] >= 2");
    }
    {
        std::vector<uint32_t> ops(33, 3), flags(33, 0);
        uint32_t counts[1] = {8};
        EXPECT_DEATH(GrStageAssign(33, ops.data(), flags.data(), 0, counts, stages, &done),
                     "layerCount <= 32");
    }
}

// Layers without argument ops, random ops, breaks and capacities: every layer lands in exactly one stage,
// in order, and no pass outgrows what was offered.
TEST(GrStageAssign, EveryLayerIsPlacedOnceInOrder) {
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    for (unsigned run = 0; run < 2000; ++run) {
        const unsigned count = 1 + next(8);
        std::vector<uint32_t> ops(count), flags(count);
        for (unsigned i = 0; i < count; ++i) {
            ops[i] = next(GR_TEXOP_FIRST_EFFECT);
            flags[i] = next(5) ? 0 : GR_TEXFLAG_PASS_BREAK;
        }
        const uint32_t capacity = 2 + next(6);
        SCOPED_TRACE(run);
        std::vector<uint32_t> counts(count + 1, capacity);
        std::vector<int32_t> placed;
        uint32_t done = 0;
        for (unsigned pass = 0; pass <= count && !done; ++pass) {
            std::vector<GrStageDef> stages(capacity);
            GrStageAssign(count, ops.data(), flags.data(), pass, counts.data(), stages.data(), &done);
            ASSERT_LE(counts[pass], capacity);
            ASSERT_GE(counts[pass], 2u);
            EXPECT_EQ(stages[counts[pass] - 1].alphaOp, GR_TEXOPS);
            for (unsigned s = 0; s + 1 < counts[pass]; ++s) placed.push_back(stages[s].texLayer);
        }
        EXPECT_EQ(done, 1u);
        ASSERT_EQ(placed.size(), count);
        for (unsigned i = 0; i < count; ++i) EXPECT_EQ(placed[i], (int32_t)i);
    }
}

// Argument ops, layers without texture and breaks at random: every run ends, no pass outgrows what was
// offered and every layer with a texture is sampled by exactly one stage.
TEST(GrStageAssign, EveryTexturedLayerIsSampledOnceWithArgumentOps) {
    const uint32_t layerFlags[8] = {0,
                                    ADD,
                                    MODULATE,
                                    GR_TEXFLAG_MODULATE_2X_ARG,
                                    GR_TEXFLAG_DXTL,
                                    ADD | GR_TEXFLAG_TEXTURE_IDENTITY,
                                    MODULATE | GR_TEXFLAG_TEXTURE_IDENTITY,
                                    GR_TEXFLAG_MODULATE_2X_ARG | GR_TEXFLAG_TEXTURE_IDENTITY};
    uint32_t seed = 99;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    for (unsigned run = 0; run < 5000; ++run) {
        const unsigned count = 1 + next(8);
        std::vector<uint32_t> ops(count), flags(count);
        for (unsigned i = 0; i < count; ++i) {
            // Why: half the ops from loads, adds and modulates, so that groups of one op with folding
            // argument ops and loads straddling a pass end come up often.
            const uint32_t common[3] = {0, 3, 13};
            ops[i] = next(2) ? next(GR_TEXOP_FIRST_EFFECT) : common[next(3)];
            flags[i] = layerFlags[next(8)] | (next(5) ? 0 : GR_TEXFLAG_PASS_BREAK);
        }
        const uint32_t capacity = 2 + next(7);
        SCOPED_TRACE(run);
        std::vector<uint32_t> counts(2 * count + 1, capacity);
        std::vector<unsigned> sampled(count, 0);
        uint32_t done = 0;
        for (unsigned pass = 0; pass < counts.size() && !done; ++pass) {
            std::vector<GrStageDef> stages(capacity);
            GrStageAssign(count, ops.data(), flags.data(), pass, counts.data(), stages.data(), &done);
            ASSERT_LE(counts[pass], capacity);
            ASSERT_GE(counts[pass], 2u);
            EXPECT_EQ(stages[counts[pass] - 1].alphaOp, GR_TEXOPS);
            for (unsigned s = 0; s + 1 < counts[pass]; ++s) {
                ASSERT_LT(stages[s].texLayer, (int32_t)count);
                if (stages[s].texLayer >= 0) ++sampled[stages[s].texLayer];
            }
        }
        EXPECT_EQ(done, 1u);
        for (unsigned i = 0; i < count; ++i)
            EXPECT_EQ(sampled[i], (flags[i] & GR_TEXFLAG_TEXTURE_IDENTITY) ? 0u : 1u) << "layer " << i;
    }
}
