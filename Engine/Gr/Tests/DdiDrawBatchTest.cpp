// DdiDrawBatchTest.cpp: the items of a draw batch (regrouping by vertex format inside groups, malformed
// batches refused), the walk's order of items and passes, and the per-item rules both back ends share:
// lights, colour writes and depth.
#include "Engine/Gr/DdiDrawBatch.h"
#include "Engine/Gr/Tests/DdiBatchWriter.h"
#include "Engine/Gr/Tests/GrLogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// The build a back end does, reduced to what the items keep: geometry id g has format formats[g]; an id
// in `failed` gets no vertex allocation.
struct FakeBuild {
    // Read through operator[], so an id that a test did not list gets format 0 rather than an
    // error.
    std::map<uint32_t, uint32_t> formats;
    std::vector<uint32_t> failed;
    DdiBufferAlloc alloc = {};
    // Grows by one entry per BuildFake call, so its length is also the number of builds; an empty
    // vector proves that no draw reached the back end.
    std::vector<uint32_t> stateFlags; // per build, the state flags in force
};

// The callback a test hands to DdiBatchBuild. backEnd must be the FakeBuild passed next to it,
// since the cast is unchecked. A failed id still gets its format and vertex count; the null
// out->vertex alone marks the failure, which the walk tests rely on.
void BuildFake(void* backEnd, uint32_t stateFlags, const DdiCmdBatchDraw& draw, DdiDrawBuffers* out) {
    FakeBuild* fake = (FakeBuild*)backEnd;
    fake->stateFlags.push_back(stateFlags);
    out->format = fake->formats[draw.geometryId];
    bool failed = false;
    for (uint32_t id : fake->failed) failed |= id == draw.geometryId;
    // Successful draws share the address of one alloc, so tests can compare the pointer but cannot
    // tell two draws apart by it.
    out->vertex = failed ? nullptr : &fake->alloc;
    out->vertexCount = 3;
}

// The geometry ids of the items in draw order.
std::string Order(const TArray<DdiBatchItem>& items, int32_t head) {
    // Follows the next links instead of the array index, because the links carry the draw order. A
    // negative index ends the chain, so a head of -1 gives an empty string.
    std::string order;
    for (int32_t i = head; i >= 0; i = items[(unsigned)i].next)
        order += (order.empty() ? "" : " ") + std::to_string(items[(unsigned)i].draw->geometryId);
    return order;
}

// Items of one format are drawn together in the order they arrived, and formats follow each other
// in the order they first appeared, all within one group.
TEST(DdiBatchBuild, RegroupsByFormatWithinGroups) {
    // Geometry id = 10 x format + arrival number, so the order reads as format and arrival.
    const struct {
        const char* name;
        // The group row traced: group 0 stays 11 21, while the arrivals 12, 22, 13 of group 1
        // become 12 13 22. Item 12 does not move up to 11, although both have format 1.
        std::vector<std::pair<uint32_t, uint32_t>> draws; // {geometry id, group}
        // In the five-format row, formats 1 to 3 have a chain each, giving 11 12, 21 22 and 31 32.
        // Formats 4 and 5 fall into the same last chain, which is not regrouped, so it reads 41 51
        // 42 52.
        const char* order;
    } rows[] = {
        {"two formats alternating", {{11, 0}, {21, 0}, {12, 0}, {22, 0}}, "11 12 21 22"},
        {"five formats: the fourth and fifth share the last chain in arrival order",
         {{11, 0}, {21, 0}, {31, 0}, {41, 0}, {51, 0}, {12, 0}, {22, 0}, {32, 0}, {42, 0}, {52, 0}},
         "11 12 21 22 31 32 41 51 42 52"},
        {"a group boundary is never crossed",
         {{11, 0}, {21, 0}, {12, 1}, {22, 1}, {13, 1}},
         "11 21 12 13 22"},
        {"one item", {{11, 5}}, "11"},
    };
    for (const auto& row : rows) {
        FakeBuild fake;
        DdiBatchWriter writer;
        writer.State(1);
        for (const auto& [id, group] : row.draws) {
            // Integer division recovers the format from the id: 11 and 12 give 1, 21 and 22 give
            // 2.
            fake.formats[id] = id / 10;
            writer.Static(id, group);
        }
        TArray<DdiBatchItem> items;
        // Neither an item index nor the -1 of an empty batch. If the build left it untouched,
        // Order would return an empty string and the row would fail.
        int32_t head = -2;
        ASSERT_TRUE(DdiBatchBuild(writer.Finish(), BuildFake, &fake, &items, &head)) << row.name;
        EXPECT_EQ(Order(items, head), row.order) << row.name;
    }
}

// State and textures are sticky: a draw takes the last ones set before it. A failed build does not
// drop its item, so the item count still matches the draw count.
TEST(DdiBatchBuild, ItemsKeepTheirStateTexturesAndBuffers) {
    FakeBuild fake;
    fake.formats = {{1, 7}, {2, 7}, {3, 7}};
    fake.failed = {2};
    DdiBatchWriter writer;
    // The textures are set after draw 1 and before the second state, so draw 1 has none, while
    // draws 2 and 3 keep set 9 across the change of state.
    writer.State(4, 0x80).Static(1).Textures(9).State(5, 0x100).Static(2).Static(3);
    TArray<DdiBatchItem> items;
    int32_t head = -1;
    ASSERT_TRUE(DdiBatchBuild(writer.Finish(), BuildFake, &fake, &items, &head));
    ASSERT_EQ(items.Count(), 3u);
    // Flags are those in force at each draw: 0x80 for the first, 0x100 for the two after the
    // second state.
    EXPECT_EQ(fake.stateFlags, (std::vector<uint32_t>{0x80, 0x100, 0x100}));
    EXPECT_EQ(items[0].state->shaderId, 4u);
    EXPECT_EQ(items[0].textures, nullptr);
    EXPECT_EQ(items[1].state->shaderId, 5u);
    EXPECT_EQ(items[1].textures->textureSetId, 9u);
    EXPECT_EQ(items[1].vertex, nullptr);
    EXPECT_EQ(items[2].vertex, &fake.alloc);
    // All three draws have format 7 and one group, so arrival order is draw order and the third
    // item ends the chain.
    EXPECT_EQ(items[2].next, -1);
    // An empty batch has no items.
    DdiBatchWriter empty;
    // Reuses the filled items and head on purpose: the build has to reset both, not merely leave
    // them alone.
    EXPECT_TRUE(DdiBatchBuild(empty.Finish(), BuildFake, &fake, &items, &head));
    EXPECT_EQ(items.Count(), 0u);
    EXPECT_EQ(head, -1);
}

// Refusal is all or nothing: each row puts a good state and draw ahead of the bad words, and still
// no item and no build may come out.
TEST(DdiBatchBuild, MalformedBatchesAreRefusedWhole) {
    const struct {
        const char* name;
        // Each sub-command starts with its byte count, then its type. The first row claims 40
        // bytes where 16 follow; a count of 0 would never advance a reader; the short draw fits
        // the batch but is smaller than a draw record.
        std::vector<uint32_t> words; // after a state and one good draw
    } rows[] = {
        {"a sub-command past the batch", {40, DDI_CMD_BATCH_SET_STATE, 1, 0}},
        {"a zero byte count", {0, DDI_CMD_BATCH_SET_STATE}},
        {"a short draw", {16, DDI_CMD_BATCH_DRAW_STATIC, 1, 0}},
        {"a state at the end", {16, DDI_CMD_BATCH_SET_STATE, 1, 0}},
        {"textures at the end", {16, DDI_CMD_BATCH_SET_TEXTURES, 1, 0}},
        {"a count that is no multiple of four", {10, 99, 0}},
    };
    for (const auto& row : rows) {
        FakeBuild fake;
        fake.formats[1] = 1;
        DdiBatchWriter writer;
        writer.State(1).Static(1).Words(row.words);
        TArray<DdiBatchItem> items;
        int32_t head = 0;
        GrLogCapture log;
        EXPECT_FALSE(DdiBatchBuild(writer.Finish(), BuildFake, &fake, &items, &head)) << row.name;
        EXPECT_EQ(log.Count(LOG_ERROR, "DRAW_BATCH"), 1u) << row.name;
        // The good draw comes first, so an empty list here shows that the whole batch is checked
        // before the first build. A check made while building would already have called BuildFake
        // once.
        EXPECT_TRUE(fake.stateFlags.empty()) << row.name << ": nothing built";
        EXPECT_EQ(items.Count(), 0u);
    }
    // A draw before any state.
    FakeBuild fake;
    DdiBatchWriter writer;
    // The state that follows does not rescue the first draw, and the valid second draw does not
    // save the batch.
    writer.Static(1).State(1).Static(1);
    TArray<DdiBatchItem> items;
    int32_t head = 0;
    GrLogCapture log;
    EXPECT_FALSE(DdiBatchBuild(writer.Finish(), BuildFake, &fake, &items, &head));
    EXPECT_EQ(log.Count(LOG_ERROR, "before any state"), 1u);
}

// ---- The walk
// ----------------------------------------------------------------------------------------------

// A back end that draws nothing: shader id s has passes[s] passes; it writes "item/pass" per draw.
struct FakeWalker {
    // Also read through operator[]: a shader id without an entry has 0 passes, so ApplyPass
    // refuses it.
    std::map<uint32_t, uint32_t> passes;
    std::string log;
    unsigned applied = 0;
    // The default lies far above the few draws of these tests, so Stop() answers false unless a
    // test lowers it.
    unsigned stopAfter = 1000; // draws before Stop() answers true
    unsigned draws = 0;
    bool Stop() const { return draws >= stopAfter; }
    // Returns false for a shader without passes and leaves *isLast unset, so the walk may read it
    // only after true. With a count of 2, pass 0 gives false and pass 1 gives true in *isLast.
    bool ApplyPass(const DdiCmdBatchSetState& state, uint32_t pass, bool* isLast) {
        ++applied;
        const uint32_t count = passes[state.shaderId];
        if (!count) return false;
        *isLast = pass + 1 == count;
        return true;
    }
    void Draw(const DdiBatchItem& item, uint32_t pass, bool, DdiBatchCounts* counts) {
        log += (log.empty() ? "" : " ") + std::to_string(item.draw->geometryId) + "/" + std::to_string(pass);
        ++counts->draws;
        ++draws;
    }
};

// Consecutive items under one state form a run. The whole run is drawn with pass 0, then again
// with pass 1, so a pass is applied per run and not per item.
TEST(DdiBatchWalk, RunsOfOneStateAreDrawnPassByPass) {
    const struct {
        const char* name;
        std::map<uint32_t, uint32_t> passes;
        const char* log;
    } rows[] = {
        {"two passes over 1-3, then one over 4", {{1, 2}, {2, 1}}, "1/0 2/0 3/0 1/1 2/1 3/1 4/0"},
        {"a shader without passes skips its items", {{1, 0}, {2, 1}}, "4/0"},
        {"three passes", {{1, 3}, {2, 1}}, "1/0 2/0 3/0 1/1 2/1 3/1 1/2 2/2 3/2 4/0"},
    };
    for (const auto& row : rows) {
        FakeBuild fake;
        for (uint32_t id = 1; id <= 4; ++id) fake.formats[id] = 1;
        fake.failed = {};
        DdiBatchWriter writer;
        // Two runs: items 1 to 3 under shader 1 and item 4 under shader 2. One format and one
        // group keep them in arrival order.
        writer.State(1).Static(1).Static(2).Static(3).State(2).Static(4);
        TArray<DdiBatchItem> items;
        int32_t head = -1;
        ASSERT_TRUE(DdiBatchBuild(writer.Finish(), BuildFake, &fake, &items, &head));
        FakeWalker walker;
        walker.passes = row.passes;
        DdiBatchCounts counts = {};
        DdiBatchWalk(walker, items, head, &counts);
        EXPECT_EQ(walker.log, row.log) << row.name;
    }
}

// An item whose build failed stays in the list, and the walk has to step over it in every pass
// without ending the run.
TEST(DdiBatchWalk, ItemsWithoutBuffersAreSkippedAndStopEndsTheWalk) {
    FakeBuild fake;
    fake.formats = {{1, 1}, {2, 1}, {3, 1}};
    fake.failed = {2};
    DdiBatchWriter writer;
    writer.State(1).Static(1).Static(2).Static(3);
    TArray<DdiBatchItem> items;
    int32_t head = -1;
    ASSERT_TRUE(DdiBatchBuild(writer.Finish(), BuildFake, &fake, &items, &head));
    FakeWalker walker;
    walker.passes = {{1, 2}};
    DdiBatchCounts counts = {};
    DdiBatchWalk(walker, items, head, &counts);
    // Item 2 has no vertex allocation and is missing from both passes, while item 3 behind it is
    // still drawn.
    EXPECT_EQ(walker.log, "1/0 3/0 1/1 3/1");
    FakeWalker stopping;
    stopping.passes = {{1, 2}};
    stopping.stopAfter = 1;
    DdiBatchWalk(stopping, items, head, &counts);
    // Stop() turns true after the first draw, which ends the remaining items of pass 0 as well as
    // pass 1.
    EXPECT_EQ(stopping.log, "1/0");
}

// ---- Per-item rules
// ----------------------------------------------------------------------------------------

TEST(DdiDrawLights, ListsStopAtSevenAndEveryVisitedLightAddsItsAmbient) {
    DdiLight lights[DDI_LIGHT_SLOTS] = {};
    for (uint32_t slot = 0; slot < DDI_LIGHT_SLOTS; ++slot) {
        lights[slot].type = slot >= 16 ? 1 : 0;
        // Stored blue, green, red: red 1 per light, blue the slot number.
        lights[slot].ambient[0] = (float)slot;
        lights[slot].ambient[2] = 1;
    }
    const struct {
        const char* name;
        // Bit n of the mask selects slot n. 0xFFF is slots 0 to 11, whose numbers add up to 66;
        // 0x1FF0001 is slot 0 plus slots 16 to 24.
        uint32_t mask, itemFlags;
        uint32_t dirCount, pointCount;
        // Slots are taken from the highest down, so 0xFFF lists 11 to 5 and drops 4 to 0.
        uint32_t firstDir, firstPoint; // slots of the first listed
        float ambientRed, ambientBlue;
    } rows[] = {
        {"twelve directional: the seven highest", 0xFFF, 0, 7, 0, 11, 0, 12, 66},
        {"twelve directional ignored by the item", 0xFFF, DRAW_ITEM_NO_DIFFUSE, 0, 0, 0, 0, 12, 66},
        {"three omni, no directional", 0x70000, 0, 0, 3, 0, 18, 3, 16 + 17 + 18},
        {"nine omni and one directional", 0x1FF0001, 0, 1, 7, 0, 24, 10,
         16 + 17 + 18 + 19 + 20 + 21 + 22 + 23 + 24},
        {"no lights", 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& row : rows) {
        DrawLightList list;
        DdiDrawCollectLights(lights, row.mask, row.itemFlags, &list);
        EXPECT_EQ(list.dirCount, row.dirCount) << row.name;
        EXPECT_EQ(list.pointCount, row.pointCount) << row.name;
        // The list holds pointers into the caller's array, not copies, so lights must outlive it.
        // The first entry is checked only when there is one.
        if (list.dirCount) EXPECT_EQ(list.dir[0], &lights[row.firstDir]) << row.name;
        if (list.pointCount) EXPECT_EQ(list.point[0], &lights[row.firstPoint]) << row.name;
        // The sum is in red, green, blue order, the reverse of the stored lights: element 0 counts
        // the lights and element 2 adds up the slot numbers.
        EXPECT_FLOAT_EQ(list.ambient[0], row.ambientRed) << row.name;
        EXPECT_FLOAT_EQ(list.ambient[2], row.ambientBlue) << row.name;
    }
}

TEST(DdiDrawRules, ColourWritesAndDepth) {
    EXPECT_EQ(DdiDrawColourMask(0), 15u);
    EXPECT_EQ(DdiDrawColourMask(DRAW_PASS_ALPHA_ONLY), 8u);
    // No-colour wins over alpha-only: with both flags the mask is 0, not 8.
    EXPECT_EQ(DdiDrawColourMask(DRAW_PASS_NO_COLOUR | DRAW_PASS_ALPHA_ONLY), 0u);
    const struct {
        const char* name;
        bool noDepth;
        uint32_t pass, passFlags, stateFlags, itemFlags;
        // Initialised in the order func, write, test, bias. Pass 0 compares less-equal and later
        // passes equal, unless a pass or item flag changes that; bias is set only for a biased
        // state after pass 0.
        DrawDepth depth;
    } rows[] = {
        {"first pass", false, 0, 0, 0, 0, {DRAW_DEPTH_LESS_EQUAL, 1, 1, 0}},
        {"later pass", false, 1, 0, 0, 0, {DRAW_DEPTH_EQUAL, 1, 1, 0}},
        {"later pass asking less-equal",
         false,
         1,
         DRAW_PASS_LESS_EQUAL,
         0,
         0,
         {DRAW_DEPTH_LESS_EQUAL, 1, 1, 0}},
        {"later pass, item less-equal",
         false,
         2,
         0,
         0,
         DRAW_ITEM_LESS_EQUAL,
         {DRAW_DEPTH_LESS_EQUAL, 1, 1, 0}},
        {"item equal", false, 0, 0, 0, DRAW_ITEM_DEPTH_EQUAL, {DRAW_DEPTH_EQUAL, 1, 1, 0}},
        {"target without depth, even pass 0", true, 0, 0, 0, 0, {DRAW_DEPTH_ALWAYS, 0, 1, 0}},
        {"state never writes", false, 0, 0, 0x800000, 0, {DRAW_DEPTH_LESS_EQUAL, 0, 1, 0}},
        {"write rule without its on bit", false, 0, 0, 0x4000000, 0, {DRAW_DEPTH_LESS_EQUAL, 0, 1, 0}},
        {"write rule on", false, 0, 0, 0x4400000, 0, {DRAW_DEPTH_LESS_EQUAL, 1, 1, 0}},
        {"write rule on, sorted item", false, 0, 0, 0x4400000, 0x20000, {DRAW_DEPTH_LESS_EQUAL, 0, 1, 0}},
        {"no writes from the state",
         false,
         0,
         0,
         DRAW_STATE_NO_DEPTH_WRITE,
         0,
         {DRAW_DEPTH_LESS_EQUAL, 0, 1, 0}},
        {"no writes from the pass",
         false,
         0,
         DRAW_PASS_NO_DEPTH_WRITE,
         0,
         0,
         {DRAW_DEPTH_LESS_EQUAL, 0, 1, 0}},
        {"no test from the state",
         false,
         0,
         0,
         DRAW_STATE_NO_DEPTH_TEST,
         0,
         {DRAW_DEPTH_LESS_EQUAL, 1, 0, 0}},
        {"no test from the pass", false, 0, DRAW_PASS_NO_DEPTH_TEST, 0, 0, {DRAW_DEPTH_LESS_EQUAL, 1, 0, 0}},
        {"biased state, first pass", false, 0, 0, DRAW_STATE_DEPTH_BIAS, 0, {DRAW_DEPTH_LESS_EQUAL, 1, 1, 0}},
        {"biased state, second pass", false, 1, 0, DRAW_STATE_DEPTH_BIAS, 0, {DRAW_DEPTH_EQUAL, 1, 1, 1}},
    };
    for (const auto& row : rows) {
        const DrawDepth depth =
            DdiDrawDepthRule(row.noDepth, row.pass, row.passFlags, row.stateFlags, row.itemFlags);
        EXPECT_EQ(depth.func, row.depth.func) << row.name;
        EXPECT_EQ(depth.write, row.depth.write) << row.name;
        EXPECT_EQ(depth.test, row.depth.test) << row.name;
        EXPECT_EQ(depth.bias, row.depth.bias) << row.name;
    }
    // With false the word gains 0x100; with true it comes back unchanged.
    EXPECT_EQ(DdiDrawFogWord(0x200, false), 0x300u);
    EXPECT_EQ(DdiDrawFogWord(0x200, true), 0x200u);
}

} // namespace
