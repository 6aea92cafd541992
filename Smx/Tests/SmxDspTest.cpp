// The DSP graph: one run per block, silence, refused connections, queued edits, fixed channel counts and
// parameters.
#include "SmxDspTestUnits.h"

#include <algorithm>
#include <cmath>
#include <random>

using namespace SmxTest;

// Builds small graphs of units by hand, runs them a block at a time and compares samples, run
// counts, connection counts and result codes with worked values. Sources feed units, units feed
// the root, and a block is pulled from the root down through the inputs. Edits come in two forms:
// immediate ones take effect in the call, queued ones when the requests are flushed or the next
// block starts. The tests share the fixture's system and root, and the callbacks defined here
// report through file-level variables, so a test must reset or overwrite those before it relies on
// them.
class SmxDsp : public GraphFixture {};

TEST_F(SmxDsp, SharedInputRunsOncePerBlockAndGivesItsProcessedBlock) {
    DSPFilter* src = source(3);
    DSPFilter* a = make(GainRead, 0);
    DSPFilter* b = make(nullptr, 0);
    ASSERT_EQ(a->addInputNow(src, true, nullptr, nullptr, false), RESULT_OK);
    ASSERT_EQ(b->addInputNow(a, true, nullptr, nullptr, false), RESULT_OK); // a feeds b and the root
    ASSERT_EQ(root->addInputNow(a, true, nullptr, nullptr, false), RESULT_OK);
    ASSERT_EQ(root->addInputNow(b, true, nullptr, nullptr, false), RESULT_OK);
    // Two outputs read a's block at different moments of one mix, so it needs memory that b's work
    // cannot overwrite.
    EXPECT_NE(a->ownBufferMemory, nullptr);
    std::vector<float> out = block();
    EXPECT_EQ(RunsOf(src), 1);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(out[0],
                    12.0f); // 2 x 3 directly and 2 x 3 again through b: the cached block is the gained one
    block();
    // The cached block holds for one mix. The second block has to run the source again, once.
    EXPECT_EQ(RunsOf(src), 2);
}

TEST_F(SmxDsp, InactiveInputIsSilence) {
    DSPFilter* src = source(5);
    DSPFilter* mid = make(nullptr, 0);
    ASSERT_EQ(mid->addInputNow(src, true, nullptr, nullptr, false), RESULT_OK);
    ASSERT_EQ(root->addInputNow(mid, true, nullptr, nullptr, false), RESULT_OK);
    EXPECT_EQ(block(), (std::vector<float>{5, 5}));
    // From here the source is still connected but must not be pulled, which is why its run count
    // stays at the 1 of the first block.
    src->clearFlag(DSP_FLAG_ACTIVE);
    mid->lastOutChannels = 1;
    // mid's only input is silent: mid gives zeros with its own last channel count, and the root treats
    // mid as having produced nothing, so the root's output is zeros too.
    std::vector<float> out = block();
    for (float x : out) EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(RunsOf(src), 1);
}

TEST_F(SmxDsp, RefusedConnections) {
    DSPFilter* a = make(nullptr, 0);
    DSPFilter* b = make(nullptr, 0);
    DSPFilter* c = make(nullptr, 0);
    // The chain is a fed by b fed by c. Making a an input of c would close the loop a, b, c, a,
    // and the check has to walk the whole chain to see it.
    ASSERT_EQ(a->addInputNow(b, true, nullptr, nullptr, false), RESULT_OK);
    ASSERT_EQ(b->addInputNow(c, true, nullptr, nullptr, false), RESULT_OK);
    EXPECT_EQ(c->addInputNow(a, true, nullptr, nullptr, false), RESULT_CONNECTION_REFUSED); // further down
    EXPECT_EQ(b->addInputNow(a, true, nullptr, nullptr, false), RESULT_CONNECTION_REFUSED); // directly
    EXPECT_EQ(a->addInputNow(a, true, nullptr, nullptr, false), RESULT_CONNECTION_REFUSED);
    DSPFilter* card = make(nullptr, 0);
    card->description.unitKind = DSP_UNIT_SOUNDCARD;
    EXPECT_EQ(a->addInputNow(card, false, nullptr, nullptr, false), RESULT_CONNECTION_REFUSED);
    EXPECT_EQ(a->addInput(card, nullptr), RESULT_CONNECTION_REFUSED);
    EXPECT_EQ(a->addInputNow(nullptr, false, nullptr, nullptr, false), RESULT_BAD_ARGUMENT);
    // A queued add that closes a loop is refused when applied and gives its connection back.
    DSPConnection* queued = nullptr;
    // The request itself succeeds, because the loop check for a queued add comes when it is
    // applied. The sound card above is refused already at queueing.
    ASSERT_EQ(c->addInput(a, &queued), RESULT_OK);
    system.flushDSPRequests(true);
    EXPECT_EQ(c->inputCount, 0);
    EXPECT_EQ(queued->input, nullptr);
}

TEST_F(SmxDsp, QueuedDisconnectStopsPullingAtOnce) {
    DSPFilter* src = source(1);
    ASSERT_EQ(root->addInputNow(src, true, nullptr, nullptr, false), RESULT_OK);
    block();
    ASSERT_EQ(RunsOf(src), 1);
    ASSERT_EQ(root->queueDisconnectFrom(src), RESULT_OK);
    EXPECT_TRUE(src->hasFlag(DSP_FLAG_REQUEST_WAITING));
    // A block run before the request is applied does not pull the unit.
    system.mixSelect = 0;
    // The root is read directly because block() would apply the waiting request first, and the
    // state between request and flush is what is tested.
    float* out = nullptr;
    unsigned length = 16;
    int channels = 0;
    root->readBlock(system.mixBuffer[0], &out, &length, 2, &channels, SPEAKERS_2);
    // Reading the root by hand leaves out what block() does around it, so the executed state is
    // reset here before anything else is mixed.
    root->resetExecuted();
    EXPECT_EQ(RunsOf(src), 1);
    system.flushDSPRequests(true);
    EXPECT_EQ(root->inputCount, 0);
    EXPECT_FALSE(src->hasFlag(DSP_FLAG_REQUEST_WAITING));
    // Starts at -1 so that the 0 below proves the call wrote the count.
    int count = -1;
    EXPECT_EQ(root->getInputCount(&count, true), RESULT_OK);
    EXPECT_EQ(count, 0);
    DSPI* unit = nullptr;
    EXPECT_EQ(root->getInput(0, &unit, nullptr, true), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(root->disconnectFrom(src, nullptr, true), RESULT_NOT_CONNECTED);
}

namespace {
// What the last call of RecordStereo was given: the input's channel count and the first four
// samples of the out buffer as they stood on entry.
int s_seenInChannels = 0;
float s_seen[4];
// The out samples are saved before the loop overwrites them. The copy gives each output channel
// the first input channel of its frame: the integer division comes first, so with 2 out and 1 in,
// sample 5 belongs to frame 2 and reads in[2]. The out block must hold at least four samples.
Result RecordStereo(DSPState*, float* in, float* out, unsigned length, int inChannels, int outChannels) {
    s_seenInChannels = inChannels;
    for (int i = 0; i < 4; ++i) s_seen[i] = out[i];
    for (unsigned i = 0; i < length * unsigned(outChannels); ++i) out[i] = in[i / outChannels * inChannels];
    return RESULT_OK;
}
} // namespace

TEST_F(SmxDsp, FixedStereoUnitFedMono) {
    DSPFilter* mono = source(7);
    DSPFilter* stereo = make(RecordStereo, 2);
    ASSERT_EQ(stereo->addInputNow(mono, true, nullptr, nullptr, false), RESULT_OK);
    ASSERT_EQ(root->addInputNow(stereo, true, nullptr, nullptr, false), RESULT_OK);
    // Both mix buffers are marked, so whichever one becomes the out block would show the 42 if it
    // were not cleared.
    system.mixBuffer[0][0] = system.mixBuffer[1][0] = 42; // the out buffer must be cleared before the call
    std::vector<float> out = block(1);
    EXPECT_EQ(s_seenInChannels, 1);
    for (float x : s_seen) EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(out.size(), 2u);
}

namespace {
// Written by RememberParameter alone when the callback is reached, so a test can tell a refused
// value from one passed on.
float s_lastValue = 0;
Result RememberParameter(DSPState*, int, float value) {
    s_lastValue = value;
    return RESULT_OK;
}
} // namespace

TEST_F(SmxDsp, Parameters) {
    // Static because the unit's description is pointed at this table, and the unit belongs to the
    // fixture rather than to this function.
    static const DSPParameterDesc params[] = {{0.0f, 10.0f, 1.0f, "delay", "ms", "the delay"}};
    DSPFilter* unit = make(nullptr, 0);
    EXPECT_EQ(unit->setParameter(0, 1.0f), RESULT_NO_PLUGIN_CALLBACK);
    unit->description.parameterCount = 1;
    unit->description.parameters = params;
    unit->description.setParameter = RememberParameter;
    struct Case {
        int index;
        float value;
        Result result;
        float passed;
    };
    // The range is 0 to 10. 11 arrives as 10 and -3 as 0, both with RESULT_OK, while a bad index
    // or NaN is an error and never reaches the callback. NaN needs its own check, since it
    // compares false with both limits and would slip through a clamp.
    const Case cases[] = {{0, 5, RESULT_OK, 5},
                          {0, 11, RESULT_OK, 10},
                          {0, -3, RESULT_OK, 0},
                          {1, 1, RESULT_BAD_ARGUMENT, -1},
                          {-1, 1, RESULT_BAD_ARGUMENT, -1},
                          {0, NAN, RESULT_BAD_ARGUMENT, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " " << c.value);
        // -1 lies outside the range, so it cannot be a clamped value: if it is still there, the
        // callback was not called.
        s_lastValue = -1;
        EXPECT_EQ(unit->setParameter(c.index, c.value), c.result);
        EXPECT_EQ(s_lastValue, c.passed);
    }
    // text has room for four bytes, so "the delay" is cut to "the" and its terminating zero.
    char name[16], label[16], text[4];
    float min = 0, max = 0;
    ASSERT_EQ(unit->getParameterInfo(0, name, label, text, sizeof(text), &min, &max), RESULT_OK);
    EXPECT_STREQ(name, "delay");
    EXPECT_STREQ(text, "the");
    EXPECT_EQ(max, 10.0f);
    EXPECT_EQ(unit->getParameterInfo(1, name, label, text, 4, &min, &max), RESULT_BAD_ARGUMENT);
}

TEST_F(SmxDsp, Descriptions) {
    DSPFilter unit;
    // This unit is not made by the fixture, so its system has to be set by hand before the
    // description is checked.
    unit.system = &system;
    DSPDescriptor d = {};
    struct Case {
        int kind;
        int channels;
        Result result;
    };
    // The allowed channel count depends on the kind: kind 4 refuses 0 and takes 2, kind 7 the
    // reverse. For kind 0 a count of 3 gives a different error from a negative one, and kind 9 is
    // refused even with 0 channels.
    const Case cases[] = {{0, 2, RESULT_OK},
                          {0, 3, RESULT_CHANNELS_OVER_LIMIT},
                          {0, -1, RESULT_BAD_ARGUMENT},
                          {4, 0, RESULT_BAD_ARGUMENT},
                          {4, 2, RESULT_OK},
                          {5, 0, RESULT_OK},
                          {7, 2, RESULT_BAD_ARGUMENT},
                          {7, 0, RESULT_OK},
                          {9, 0, RESULT_BAD_ARGUMENT}};
    for (const Case& c : cases) {
        d.unitKind = c.kind;
        d.channels = c.channels;
        EXPECT_EQ(unit.setDescription(&d), c.result) << c.kind << " " << c.channels;
    }
    EXPECT_EQ(unit.setDescription(nullptr), RESULT_BAD_ARGUMENT);
    // Volume 2, pan -3 and priority 300 are outside their ranges and are stored as the nearest
    // limits, 1, -1 and 256, without an error.
    unit.setDefaults(22050, 2.0f, -3.0f, 300);
    float frequency, volume, pan;
    int priority;
    unit.getDefaults(&frequency, &volume, &pan, &priority);
    EXPECT_EQ(volume, 1.0f);
    EXPECT_EQ(pan, -1.0f);
    EXPECT_EQ(priority, 256);
}

TEST_F(SmxDsp, RemoveBridgesAnInsertedUnit) {
    DSPFilter* src = source(2);
    DSPFilter* effect = make(GainRead, 0);
    ASSERT_EQ(root->addInputNow(src, true, nullptr, nullptr, false), RESULT_OK);
    // The effect takes over the root's input 0 and the old input moves beneath it: src, effect,
    // root. The sample 2 is then doubled to 4.
    ASSERT_EQ(root->insertInput(effect, 0, nullptr, false), RESULT_OK);
    EXPECT_EQ(block(), (std::vector<float>{4, 4}));
    // Removing the effect joins src to the root again. Were the two connections just dropped, the
    // next block would be silent instead of 2.
    ASSERT_EQ(effect->remove(false), RESULT_OK);
    EXPECT_EQ(block(), (std::vector<float>{2, 2}));
    EXPECT_EQ(effect->inputCount + effect->outputCount, 0);
}

// Random queued and immediate edits against a model graph: after every block each unit reachable from the
// root ran exactly once and no other unit ran, there is no loop, and the counts match the model's edges.
TEST_F(SmxDsp, RandomEditsMatchAModelGraph) {
    constexpr int N = 8;
    DSPFilter* unit[N + 1];
    unit[0] = root;
    for (int i = 1; i <= N; ++i) unit[i] = source(i);
    std::vector<std::pair<int, int>> edges; // (output, input), in the order of each output's input list
    // An edit the real graph has queued. Kind 0 adds input b to a, kind 1 removes one such edge,
    // and kind 2 drops all edges of a and ignores b.
    struct Pending {
        int kind;
        int a;
        int b;
    };
    std::vector<Pending> queue;

    // Depth-first walk from a unit down through its inputs. It is true when both ends are the same
    // unit, so connecting a unit to itself counts as a loop. The seen list keeps shared units from
    // being expanded again.
    auto reaches = [&](int from, int target) {
        std::vector<int> stack{from};
        std::vector<bool> seen(N + 1);
        while (!stack.empty()) {
            int u = stack.back();
            stack.pop_back();
            if (u == target) return true;
            if (seen[u]) continue;
            seen[u] = true;
            for (auto& e : edges)
                if (e.first == u) stack.push_back(e.second);
        }
        return false;
    };
    // Takes out one edge at most. The same pair may be connected more than once, and each
    // disconnect must remove a single connection.
    auto removeEdge = [&](int a, int b) {
        for (size_t i = 0; i < edges.size(); ++i)
            if (edges[i].first == a && edges[i].second == b) {
                edges.erase(edges.begin() + long(i));
                return true;
            }
        return false;
    };
    // Edits are applied in the order they were queued, and loops are judged against the edges at
    // that moment. If 1 takes 2 and then 2 takes 1 are queued on an empty graph, the first is
    // added and the second dropped.
    auto applyQueue = [&] {
        for (const Pending& p : queue) {
            if (p.kind == 0 && !reaches(p.b, p.a)) edges.push_back({p.a, p.b});
            if (p.kind == 1) removeEdge(p.a, p.b);
            if (p.kind == 2)
                edges.erase(std::remove_if(edges.begin(), edges.end(),
                                           [&](auto& e) { return e.first == p.a || e.second == p.a; }),
                            edges.end());
        }
        queue.clear();
    };

    // A fixed seed gives the same edits on each run, so a failing step number can be reproduced.
    std::mt19937 random(4747);
    int before[N + 1] = {};
    for (int step = 0; step < 600; ++step) {
        SCOPED_TRACE(step);
        // a may be the root (0) but b is 1 to 8, so the root is never used as an input.
        const int a = int(random() % (N + 1)), b = int(random() % N) + 1;
        switch (random() % 6) {
        case 0: { // immediate add, refused when it would close a loop
            Result expected = reaches(b, a) ? RESULT_CONNECTION_REFUSED : RESULT_OK;
            ASSERT_EQ(unit[a]->addInputNow(unit[b], true, nullptr, nullptr, true), expected);
            if (expected == RESULT_OK) edges.push_back({a, b});
            break;
        }
        case 1:
            // Always accepted, even for a loop or a unit with itself. The model decides that in
            // applyQueue, as the graph does when it applies the request.
            ASSERT_EQ(unit[a]->addInput(unit[b], nullptr), RESULT_OK);
            queue.push_back({0, a, b});
            break;
        case 2: { // immediate, ahead of what is queued
            // The model's edges change at once while its queue stays as it is, so a queued edit
            // later meets the graph this one left behind.
            Result expected = removeEdge(a, b) ? RESULT_OK : RESULT_NOT_CONNECTED;
            ASSERT_EQ(unit[a]->disconnectFrom(unit[b], nullptr, true), expected);
            break;
        }
        case 3:
            ASSERT_EQ(unit[a]->queueDisconnectFrom(unit[b]), RESULT_OK);
            queue.push_back({1, a, b});
            break;
        case 4:
            // The root keeps its connections here; otherwise the whole graph would be cut off from
            // the output time and again.
            if (a == 0) break;
            ASSERT_EQ(unit[a]->queueDisconnectAll(true, true), RESULT_OK);
            queue.push_back({2, a, 0});
            break;
        default: {
            // The model catches up first, because block() applies the real queue before it mixes.
            applyQueue();
            block();
            ASSERT_EQ(lastResult, RESULT_OK);
            for (int i = 1; i <= N; ++i) {
                // Run counts only grow, so the difference from the last block is the number of
                // runs in this one.
                const int ran = RunsOf(unit[i]) - before[i];
                EXPECT_EQ(ran, reaches(0, i) ? 1 : 0) << "unit " << i;
                before[i] = RunsOf(unit[i]);
            }
            for (int i = 0; i <= N; ++i) {
                int in = 0, out = 0;
                // Each comparison adds 0 or 1, so parallel connections between the same two units
                // are counted separately.
                for (auto& e : edges) in += e.first == i, out += e.second == i;
                ASSERT_EQ(unit[i]->inputCount, in) << "unit " << i;
                ASSERT_EQ(unit[i]->outputCount, out) << "unit " << i;
                for (int k = 0; k < in; ++k) {
                    DSPI* input = nullptr;
                    ASSERT_EQ(unit[i]->getInput(k, &input, nullptr, false), RESULT_OK);
                    // After a block no request may be outstanding, so no connected input may still
                    // carry the waiting mark.
                    ASSERT_EQ(input->hasFlag(DSP_FLAG_REQUEST_WAITING), false);
                }
            }
        }
        }
    }
}

TEST_F(SmxDsp, IdleBypassAndHistory) {
    DSPFilter* src = source(3);
    DSPFilter* effect = make(GainRead, 0);
    ASSERT_EQ(effect->addInputNow(src, true, nullptr, nullptr, false), RESULT_OK);
    ASSERT_EQ(root->addInputNow(effect, true, nullptr, nullptr, false), RESULT_OK);
    // 40 is not a multiple of the 16-frame block, so the third block must wrap: 8 frames go at the
    // end of the ring and 8 at its start.
    ASSERT_EQ(effect->ensureHistory(40), RESULT_OK);
    EXPECT_EQ(block(), (std::vector<float>{6, 6}));
    float* ring = nullptr;
    unsigned position = 0, length = 0;
    effect->getHistory(&ring, &position, &length);
    EXPECT_EQ(position, 16u);
    EXPECT_EQ(ring[0], 6.0f);
    block();
    block();
    // Values the caller does not want may be passed as null.
    effect->getHistory(nullptr, &position, nullptr);
    EXPECT_EQ(position, 8u); // 48 frames into a ring of 40

    effect->setFlag(DSP_FLAG_BYPASS); // its own processing skipped, its input still mixed
    EXPECT_EQ(block(), (std::vector<float>{3, 3}));
    effect->clearFlag(DSP_FLAG_BYPASS);

    effect->setIdle(true, false); // idle from the end of this block
    EXPECT_EQ(block(), (std::vector<float>{6, 6}));
    EXPECT_TRUE(effect->hasFlag(DSP_FLAG_IDLE));
    const int runs = RunsOf(src);
    // An idle unit does not pull its inputs either, so the source's count must stand still.
    block();
    EXPECT_EQ(RunsOf(src), runs);
    effect->setIdle(false, false);
    EXPECT_EQ(block(), (std::vector<float>{6, 6}));
    // With the second argument true the flag is set in the call, with no block needed in between.
    effect->setIdle(true, true);
    EXPECT_TRUE(effect->hasFlag(DSP_FLAG_IDLE));
}

namespace {
// Stands in for the host's allocator and fails every request, which forces the out-of-memory path.
void* RefuseAlloc(size_t, unsigned) {
    return nullptr;
}
} // namespace

// A second output needs the input's own buffer; when that cannot be had the connection is undone whole,
// so counts, lists and the pool agree and the unit can still be removed and released.
TEST_F(SmxDsp, AnAddThatCannotGetItsMemoryLeavesTheGraphAsItWas) {
    for (bool queued : {true, false}) {
        DSPFilter* shared = source(1);
        DSPFilter* a = make(nullptr, 0);
        ASSERT_EQ(root->addInputNow(a, true, nullptr, nullptr, false), RESULT_OK);
        ASSERT_EQ(root->addInputNow(shared, true, nullptr, nullptr, false), RESULT_OK);
        // Installed after the units and their first connections exist, so the refused memory is
        // that of the add under test.
        memSetHostFunctions(RefuseAlloc, nullptr, nullptr);
        Result r = RESULT_OK;
        if (queued) {
            // A queued add has no result to return for a failure on applying it, so this path is
            // judged by the counts and lists below.
            ASSERT_EQ(a->addInput(shared, nullptr), RESULT_OK);
            system.flushDSPRequests(true);
        } else {
            r = a->addInputNow(shared, true, nullptr, nullptr, true);
        }
        // The default functions must be back before the block and the removals run, and before the
        // next pass makes new units.
        memSetHostFunctions(nullptr, nullptr, nullptr);
        if (!queued) EXPECT_EQ(r, RESULT_OUT_OF_MEMORY);
        EXPECT_EQ(shared->outputCount, 1) << queued;
        EXPECT_EQ(a->inputCount, 0) << queued;
        EXPECT_TRUE(a->inputs.empty());
        // The sample is 1 from shared directly. A leftover connection through a would have made it
        // 2.
        EXPECT_EQ(block(), (std::vector<float>{1, 1}));
        EXPECT_EQ(shared->remove(true), RESULT_OK);
        EXPECT_EQ(shared->outputCount, 0);
        EXPECT_EQ(a->remove(true), RESULT_OK);
    }
}

TEST_F(SmxDsp, OwnMemoryOnlyWhileFeedingTwoOutputs) {
    DSPFilter* shared = source(1);
    DSPFilter* a = make(nullptr, 0);
    ASSERT_EQ(root->addInputNow(a, true, nullptr, nullptr, false), RESULT_OK);
    ASSERT_EQ(root->addInputNow(shared, true, nullptr, nullptr, false), RESULT_OK);
    EXPECT_EQ(shared->ownBufferMemory, nullptr);
    ASSERT_EQ(a->addInputNow(shared, true, nullptr, nullptr, false), RESULT_OK);
    EXPECT_NE(shared->ownBufferMemory, nullptr);
    // shared is at level 1 as the root's input and at level 2 as a's input.
    EXPECT_EQ(shared->level, 2); // kept at the deeper of its two places
    ASSERT_EQ(a->disconnectFrom(shared, nullptr, true), RESULT_OK);
    EXPECT_EQ(shared->ownBufferMemory, nullptr);
    // Without memory of its own the unit must point back at the common buffer of its level; a
    // pointer left on the freed block would be written by the next mix.
    EXPECT_EQ(shared->buffer, system.levelBuffer(shared->level));
    EXPECT_EQ(block(), (std::vector<float>{1, 1}));
}
