// AgMapTest.cpp: cell rectangles of circles, clamping, the cell bit sets against reference sets, the
// registration of an agent's two circles and the prediction of its next change of cells, and misuse.
#include "Engine/Agent/AgMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <utility>

namespace {

using AgMapTestIds = std::set<uint32_t>;

// Turns the words back into ids: bit b of word w stands for id w * 32 + b, so bit 4 of word 3 is
// id 100. No words give an empty set.
AgMapTestIds AgMapTestBits(const TArray<uint32_t>& words) {
    AgMapTestIds ids;
    for (unsigned w = 0; w < words.Count(); ++w) {
        for (unsigned b = 0; b < 32; ++b) {
            if (words[w] & (1u << b)) ids.insert(w * 32 + b);
        }
    }
    return ids;
}

// The ids of one cell and its word count.
std::pair<AgMapTestIds, unsigned> AgMapTestCell(const AgCellMap& map, unsigned link, int cx, int cy) {
    TArray<uint32_t> words;
    // A rectangle's x1 and y1 are exclusive, so this one covers a single cell, and words.Count()
    // is then that cell's own word count. cx and cy must stay below 127, or cx + 1 no longer fits
    // the int8_t.
    map.Collect(&words, link, {(int8_t)cx, (int8_t)cy, (int8_t)(cx + 1), (int8_t)(cy + 1)});
    return {AgMapTestBits(words), words.Count()};
}

MapPoint AgMapTestPoint(float x, float y) {
    return {x, y, 0, 0};
}

} // namespace

// Cells are 2,048 units wide. A circle that merely touches a border counts on both sides of it:
// 1992 + 56 = 2048 already takes in cell 1, and 2104 - 56 = 2048 still takes in cell 0. Negative
// coordinates round down, so -3010 to -2990 lies in cell -2 and gives x0 -2, x1 -1. Bounds past
// the int8_t range stop at -128 or 127, which leaves a far or infinite point with an empty
// rectangle.
TEST(AgCellRectOfCircle, Cases) {
    const struct {
        const char* name;
        float x, y, radius;
        AgCellRect rect;
    } cases[] = {
        {"inside cell 0", 100, 100, 56, {0, 0, 1, 1}},
        {"crosses the origin", 40, 40, 56, {-1, -1, 1, 1}},
        {"touches the right border of cell 0", 1992, 100, 56, {0, 0, 2, 1}},
        {"touches the left border of cell 1", 2104, 100, 56, {0, 0, 2, 1}},
        {"negative side", -3000, -100, 10, {-2, -1, -1, 0}},
        {"far beyond the bytes", 1e9f, -1e9f, 10, {127, -128, 127, -128}},
        {"infinite point", INFINITY, INFINITY, 10, {127, 127, 127, 127}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AgCellRect rect = AgCellRectOfCircle(AgMapTestPoint(c.x, c.y), c.radius);
        // The sides are compared one by one so that a failure names the wrong side.
        EXPECT_EQ(rect.x0, c.rect.x0);
        EXPECT_EQ(rect.y0, c.rect.y0);
        EXPECT_EQ(rect.x1, c.rect.x1);
        EXPECT_EQ(rect.y1, c.rect.y1);
    }
}

TEST(AgCellMap, ClampAtTheMapEdge) {
    const struct {
        const char* name;
        // Each side is pulled into the dims by itself. A rectangle wholly outside ends with equal
        // sides: x 7 to 9 against a limit of 6 becomes 6 to 6. The zero rectangle also changes
        // when the map does not reach the origin, from 0 to 2 on each side, but still covers no
        // cell.
        AgCellRect dims, rect, clamped;
    } cases[] = {
        {"inside stays", {-1, -1, 6, 6}, {0, 1, 2, 3}, {0, 1, 2, 3}},
        {"over two edges", {-1, -1, 6, 6}, {-3, 0, 2, 9}, {-1, 0, 2, 6}},
        {"wholly outside becomes empty", {-1, -1, 6, 6}, {7, -9, 9, -5}, {6, -1, 6, -1}},
        {"no cell away from the origin", {2, 2, 5, 5}, {0, 0, 0, 0}, {2, 2, 2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AgCellMap map;
        map.SetDims(c.dims);
        // Clamp edits its argument in place, and the table is const.
        AgCellRect rect = c.rect;
        map.Clamp(&rect);
        EXPECT_TRUE(rect == c.clamped);
    }
}

// Contains works in units: dims -1 to 6 span -2048 to 6 * 2048 = 12288. Both ends count as inside,
// unlike the exclusive x1 of a cell rectangle.
TEST(AgCellMap, ContainsIncludesTheBorders) {
    AgCellMap map;
    map.SetDims({-1, -1, 6, 6});
    EXPECT_TRUE(map.Contains(-2048, -2048));
    EXPECT_TRUE(map.Contains(12288, 12288));
    EXPECT_FALSE(map.Contains(-2048.5f, 0));
    EXPECT_FALSE(map.Contains(0, 12288.5f));
    // An ordered comparison with NaN is false, so the check has to ask whether the point is
    // inside; asking whether it is outside would let NaN through.
    EXPECT_FALSE(map.Contains(NAN, 0));
    // CheckPoint gives no result to compare; returning at all is the pass. Points one unit outside
    // end the process in MisuseIsFatal.
    map.CheckPoint(AgMapTestPoint(12288, -2048));
}

TEST(AgCellMap, SetDimsKeepsTheBitsOfKeptCells) {
    AgCellMap map;
    map.SetDims({0, 0, 2, 2});
    // Id 7 goes into all four layer-0 cells and id 40 into a single layer-1 cell, so bits that end
    // up in the wrong cell or layer after a resize show.
    map.Add(0, 7, {0, 0, 2, 2});
    map.Add(1, 40, {1, 1, 2, 2});
    // Two more rows: the four cells stay, the new ones start empty.
    map.SetDims({0, 0, 2, 4});
    EXPECT_EQ(AgMapTestCell(map, 0, 1, 1).first, AgMapTestIds({7}));
    EXPECT_EQ(AgMapTestCell(map, 1, 1, 1).first, AgMapTestIds({40}));
    EXPECT_EQ(AgMapTestCell(map, 0, 0, 3).second, 0u);
    // One row: the first two cells keep their bits; the dropped ones are freed (LSan checks).
    map.SetDims({0, 0, 2, 1});
    EXPECT_EQ(AgMapTestCell(map, 0, 1, 0).first, AgMapTestIds({7}));
    // Cell (1, 0) never held id 40; a word here would mean that the dropped cell (1, 1) had slid
    // into its place.
    EXPECT_EQ(AgMapTestCell(map, 1, 1, 0).second, 0u);
    map.SetDims({0, 0, 2, 2});
    // This cell was dropped with id 7 in it. Growing the map again must give a fresh cell and not
    // the old bits.
    EXPECT_EQ(AgMapTestCell(map, 0, 1, 1).second, 0u);
}

// A cell keeps as many words as its highest id needs, id / 32 + 1. Ids 3 and 100 take 4 words;
// with 100 gone, 3 is the highest and one word remains, so shrinking also has to pass over words
// that were empty already. Ids 96 and 100 share word 3, so removing 100 keeps all four.
TEST(AgCellMap, RemovingTopIdsShrinksTheWords) {
    const struct {
        const char* name;
        std::set<uint32_t> added;
        // Id 8000 belongs to word 250, far past the single word of its cell; removing it must
        // change neither the ids nor the word count.
        uint32_t removed;
        unsigned words;
    } cases[] = {
        {"highest alone", {3, 100}, 100, 1}, // past the empty words 1 and 2
        {"highest above another", {3, 40, 100}, 100, 2},
        {"middle keeps the top", {3, 40, 100}, 40, 4},
        {"top word still holds another", {96, 100}, 100, 4},
        {"last id", {100}, 100, 0},
        {"absent id above the top", {3}, 8000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AgCellMap map;
        map.SetDims({0, 0, 1, 1});
        for (uint32_t id : c.added) map.Add(0, id, {0, 0, 1, 1});
        map.Remove(0, c.removed, {0, 0, 1, 1});
        AgMapTestIds expected = c.added;
        // Erasing an id the set does not hold does nothing, so the absent id needs no case of its
        // own.
        expected.erase(c.removed);
        auto [ids, words] = AgMapTestCell(map, 0, 0, 0);
        EXPECT_EQ(ids, expected);
        EXPECT_EQ(words, c.words);
    }
}

// Random moves of a few agents in both layers, checked after each step against one std::set per cell: the
// ids, each cell's word count (its highest id's word + 1) and the collect over a random rectangle.
TEST(AgCellMap, RandomMovesMatchReferenceSets) {
    const AgCellRect dims = {-2, -1, 3, 3};
    // Ids on both sides of word borders (31 and 32, 63 and 64) and one that needs 256 words, so
    // words grow and shrink by large steps.
    const uint32_t agents[] = {0, 5, 31, 32, 63, 64, 200, 8191};
    std::map<std::pair<unsigned, std::pair<int, int>>, AgMapTestIds> reference;
    // The rectangle each agent holds in each layer, empty at first. Move gets the cells to leave
    // from here and writes the new rectangle back, so the same entry has to be passed for the same
    // agent and layer each time.
    AgCellRect stored[AG_CELL_LINKS][std::size(agents)] = {};
    AgCellMap map;
    map.SetDims(dims);
    // The fixed seed makes a run repeatable with a given standard library: a failing step fails
    // again at the same number.
    std::mt19937 random(88105);
    auto coord = [&random](int low, int high) {
        return (int8_t)std::uniform_int_distribution<int>(low, high)(random);
    };
    // Starts up to two cells outside the map on each side and spans zero to three cells, so empty,
    // partly outside and wholly outside rectangles all come up.
    auto randomRect = [&]() {
        int8_t x0 = coord(dims.x0 - 2, dims.x1 + 1), y0 = coord(dims.y0 - 2, dims.y1 + 1);
        return AgCellRect{x0, y0, (int8_t)(x0 + coord(0, 3)), (int8_t)(y0 + coord(0, 3))};
    };
    auto clampInto = [](int v, int low, int high) { return (int8_t)std::min(std::max(v, low), high); };
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        unsigned link = coord(0, 1), a = coord(0, (int)std::size(agents) - 1);
        AgCellRect target = randomRect();
        // Worked out here without calling Clamp, so the expected rectangle does not depend on the
        // code under test.
        AgCellRect clamped = {clampInto(target.x0, dims.x0, dims.x1), clampInto(target.y0, dims.y0, dims.y1),
                              clampInto(target.x1, dims.x0, dims.x1), clampInto(target.y1, dims.y0, dims.y1)};
        // Copied before the call, because Move overwrites the stored rectangle.
        AgCellRect before = stored[link][a];
        // The result tells whether the rectangle changed, not whether a cell did: going from one
        // empty rectangle to a different empty one also returns true.
        EXPECT_EQ(map.Move(link, agents[a], &stored[link][a], target), clamped != before);
        EXPECT_TRUE(stored[link][a] == clamped);
        // The old cells are cleared before the new ones are filled. In the other order the agent
        // would vanish from the cells that both rectangles cover.
        for (int cy = before.y0; cy < before.y1; ++cy)
            for (int cx = before.x0; cx < before.x1; ++cx) reference[{link, {cx, cy}}].erase(agents[a]);
        for (int cy = clamped.y0; cy < clamped.y1; ++cy)
            for (int cx = clamped.x0; cx < clamped.x1; ++cx) reference[{link, {cx, cy}}].insert(agents[a]);

        // Both layers are read in full after each step, so a move that disturbs another cell or
        // the other layer fails at that step.
        for (unsigned l = 0; l < AG_CELL_LINKS; ++l) {
            for (int cy = dims.y0; cy < dims.y1; ++cy) {
                for (int cx = dims.x0; cx < dims.x1; ++cx) {
                    const AgMapTestIds& ids = reference[{l, {cx, cy}}];
                    auto [found, words] = AgMapTestCell(map, l, cx, cy);
                    ASSERT_EQ(found, ids) << "layer " << l << " cell " << cx << "," << cy;
                    // The highest id decides: 8191 / 32 + 1 = 256 words, and an empty cell has
                    // none.
                    ASSERT_EQ(words, ids.empty() ? 0u : *ids.rbegin() / 32 + 1);
                }
            }
        }
        // Passed on unclamped: Collect has to clip it to the map, as the loops below do with max
        // and min.
        AgCellRect area = randomRect();
        AgMapTestIds expected;
        for (int cy = std::max<int>(area.y0, dims.y0); cy < std::min<int>(area.y1, dims.y1); ++cy)
            for (int cx = std::max<int>(area.x0, dims.x0); cx < std::min<int>(area.x1, dims.x1); ++cx)
                expected.insert(reference[{link, {cx, cy}}].begin(), reference[{link, {cx, cy}}].end());
        TArray<uint32_t> result;
        result.Add(0xFFFFFFFFu); // emptied first
        EXPECT_EQ(AgMapTestBits(*map.Collect(&result, link, area)), expected);
    }
}

namespace {

AgCellUpdateIn AgMapTestAgent(float x, float y, float vx, float vy) {
    AgCellUpdateIn in = {};
    in.point = AgMapTestPoint(x, y);
    in.velocity[0] = vx;
    in.velocity[1] = vy;
    in.bodyRadius = 48;
    in.viewRadius = 500;
    in.time = 0xFFFFF000u; // near the wrap
    in.inWorld = true;
    return in;
}

// What an agent keeps between two calls. The rectangles say which cells it is registered in, so
// the next call can take it out of them. The event time starts at a value other than 0, so a call
// that does not write it is noticed.
struct AgMapTestRegistered {
    AgCellRect cellRect = {0, 0, 0, 0};
    AgCellRect viewCellRect = {0, 0, 0, 0};
    uint32_t timeCellEvent = 12345;
};

} // namespace

TEST(AgCellMapUpdateAgent, RegistersBodyAndViewAndLeavesThem) {
    AgCellMap map;
    map.SetDims({-4, -4, 4, 4});
    AgMapTestRegistered agent;
    // The body's edge is at 2000 + 48 = 2048 and touches cell 1. The view spans x 1500 to 2500 and
    // y -400 to 600, so it also reaches row -1.
    AgCellUpdateIn in = AgMapTestAgent(2000, 100, 0, 0);
    EXPECT_TRUE(
        AgCellMapUpdateAgent(&map, 9, in, &agent.cellRect, &agent.viewCellRect, &agent.timeCellEvent));
    EXPECT_EQ(agent.timeCellEvent, 0u); // standing
    EXPECT_TRUE(agent.cellRect == (AgCellRect{0, 0, 2, 1}));
    EXPECT_TRUE(agent.viewCellRect == (AgCellRect{0, -1, 2, 1}));
    // Layer 0 holds the body circles and layer 1 the view circles; cell (1, -1) is reached by the
    // view alone.
    EXPECT_EQ(AgMapTestCell(map, 0, 1, 0).first, AgMapTestIds({9}));
    EXPECT_EQ(AgMapTestCell(map, 1, 1, -1).first, AgMapTestIds({9}));
    // The same point again changes nothing.
    EXPECT_FALSE(
        AgCellMapUpdateAgent(&map, 9, in, &agent.cellRect, &agent.viewCellRect, &agent.timeCellEvent));

    // Invisible: out of every layer-0 cell, still in its layer-1 cells.
    in.invisible = true;
    EXPECT_TRUE(
        AgCellMapUpdateAgent(&map, 9, in, &agent.cellRect, &agent.viewCellRect, &agent.timeCellEvent));
    TArray<uint32_t> all;
    EXPECT_TRUE(AgMapTestBits(*map.Collect(&all, 0, map.Dims())).empty());
    EXPECT_EQ(AgMapTestBits(*map.Collect(&all, 1, {0, -1, 2, 1})), AgMapTestIds({9}));

    // Out of the world, and an invalid point: no cell in either layer, no event.
    const struct {
        const char* name;
        bool inWorld;
        float x;
    } gone[] = {{"out of the world", false, 2000}, {"invalid point", true, INFINITY}};
    for (const auto& c : gone) {
        SCOPED_TRACE(c.name);
        AgMapTestRegistered other;
        // This agent moves, so the event time of 0 expected below comes from leaving the cells and
        // not from standing still.
        AgCellUpdateIn visible = AgMapTestAgent(2000, 100, 5, 5);
        AgCellMapUpdateAgent(&map, 70, visible, &other.cellRect, &other.viewCellRect, &other.timeCellEvent);
        AgCellUpdateIn out = visible;
        out.inWorld = c.inWorld;
        out.point = AgMapTestPoint(c.x, INFINITY);
        EXPECT_TRUE(
            AgCellMapUpdateAgent(&map, 70, out, &other.cellRect, &other.viewCellRect, &other.timeCellEvent));
        EXPECT_EQ(other.timeCellEvent, 0u);
        // Agent 9 is still in layer 1, so the check counts id 70 instead of expecting empty cells.
        for (unsigned link = 0; link < AG_CELL_LINKS; ++link)
            EXPECT_EQ(AgMapTestBits(*map.Collect(&all, link, map.Dims())).count(70), 0u);
    }
}

TEST(AgCellMapUpdateAgent, FirstRegistrationAwayFromTheOrigin) {
    AgCellMap map;
    map.SetDims({2, 2, 6, 6});
    // Both rectangles start as {0, 0, 0, 0}, which lies outside this map. Add and Remove stop the
    // program on a rectangle outside the dims, so the update must not hand this one on as it is.
    AgMapTestRegistered agent;
    AgCellUpdateIn in = AgMapTestAgent(9000, 9000, 0, 0);
    EXPECT_TRUE(
        AgCellMapUpdateAgent(&map, 3, in, &agent.cellRect, &agent.viewCellRect, &agent.timeCellEvent));
    // 9000 less or plus 48 stays within 8192 to 10240, which is cell 4.
    EXPECT_EQ(AgMapTestCell(map, 0, 4, 4).first, AgMapTestIds({3}));
    in.inWorld = false;
    EXPECT_TRUE(
        AgCellMapUpdateAgent(&map, 3, in, &agent.cellRect, &agent.viewCellRect, &agent.timeCellEvent));
    EXPECT_TRUE(AgMapTestCell(map, 0, 4, 4).first.empty());
    // The agent has left its cells already, so a repeated call has nothing to change.
    EXPECT_FALSE(
        AgCellMapUpdateAgent(&map, 3, in, &agent.cellRect, &agent.viewCellRect, &agent.timeCellEvent));
}

TEST(AgCellMapUpdateAgent, PredictsTheNextChangeOfCells) {
    // Body radius 48, view radius 500, time 0xFFFFF000 (4,096 ms before the wrap).
    const struct {
        const char* name;
        float x, y, vx, vy;
        bool invisible;
        // The delay is the distance from a circle's leading edge to the next border, divided by
        // the speed and rounded up to a millisecond: 548 / 300 s gives 1827. The trailing edge
        // does not count: at x 1600 the view's rear edge at 1100 would pass 2048 after 9480 ms,
        // yet 19960 is expected. The wait is capped at 60000. An event time of 0 means no event,
        // so 4096 ms, which lands on 0, becomes 4097.
        uint32_t delay; // from the time, modulo 2^32
    } cases[] = {
        // At x 1000 the view's edge (1500) is 548 from the border at 2048, the body's (1048) 1000.
        {"view reaches the border first", 1000, 1000, 100, 0, false, 5480},
        {"taken up to the next ms", 1000, 1000, 300, 0, false, 1827},
        {"toward minus x", 1000, 1000, -100, 0, false, 5000},
        // At y 1800 the body's edge (1848) is 200 from the border at 2048.
        {"the smaller of x and y", 1000, 1800, 100, 100, false, 2000},
        // At 1600 the view's rectangle reaches 2 (x + 500 = 2100), its far border is 4096 - 2100 = 1996 away,
        // the body's edge (1648) 400 from 2048.
        {"body reaches the border first", 1600, 1000, 100, 0, false, 4000},
        {"invisible: only the view", 1600, 1000, 100, 0, true, 19960},
        {"speed 1 unit/s, far from any border", 1000, 1000, 1, 0, false, 60000},
        {"beyond the last byte cell: at once", 127 * 2048 + 100, 1000, 100, 0, false, 1},
        {"lands on the wrap: 0 becomes 1", 1000, 1000, 0, 1000 * 548 / 4096.0f, false, 4097},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AgCellMap map;
        // The widest dims an int8_t rectangle can state, so the map's edge does not cut the
        // circles of the ordinary cases.
        map.SetDims({-128, -128, 127, 127});
        AgMapTestRegistered agent;
        AgCellUpdateIn in = AgMapTestAgent(c.x, c.y, c.vx, c.vy);
        in.invisible = c.invisible;
        AgCellMapUpdateAgent(&map, 1, in, &agent.cellRect, &agent.viewCellRect, &agent.timeCellEvent);
        // The sum wraps like the clock: 0xFFFFF000 + 5480 is 1384.
        EXPECT_EQ(agent.timeCellEvent, in.time + c.delay);
    }
}

TEST(AgCellMapDeathTest, MisuseIsFatal) {
    // In this style the child process runs the test binary afresh instead of carrying on from a
    // fork, which suits a parent that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* text; // a regular expression
        // A plain function pointer is enough, as the lambdas capture nothing; the map comes in as
        // a parameter.
        void (*run)(AgCellMap& map);
    } cases[] = {
        {"link < LINKS",
         [](AgCellMap& map) {
             map.Add(2, 1, {0, 0, 1, 1});
         }},
        {"link < LINKS",
         [](AgCellMap& map) {
             TArray<uint32_t> result;
             map.Collect(&result, 2, {0, 0, 1, 1});
         }},
        {"rect\\.x1 >= rect\\.x0",
         [](AgCellMap& map) {
             map.Add(0, 1, {1, 0, 0, 1});
         }},
        {"rect\\.y1 >= rect\\.y0",
         [](AgCellMap& map) {
             map.Remove(1, 1, {0, 1, 1, 0});
         }},
        {"rect\\.x0 >= m_dims\\.x0",
         [](AgCellMap& map) {
             // The dims are -1 to 2 on both axes, so -2 is the first cell outside. The four sides
             // are shared out between Add and Remove and between the two layers.
             map.Add(0, 1, {-2, 0, 1, 1});
         }},
        {"rect\\.y0 >= m_dims\\.y0",
         [](AgCellMap& map) {
             map.Remove(0, 1, {0, -2, 1, 1});
         }},
        {"rect\\.x1 <= m_dims\\.x1",
         [](AgCellMap& map) {
             map.Add(1, 1, {0, 0, 5, 1});
         }},
        {"rect\\.y1 <= m_dims\\.y1",
         [](AgCellMap& map) {
             map.Remove(1, 1, {0, 0, 1, 5});
         }},
        {"rect->x1 >= rect->x0",
         [](AgCellMap& map) {
             AgCellRect rect = {1, 0, 0, 1};
             map.Clamp(&rect);
         }},
        {"rect->y1 >= rect->y0",
         [](AgCellMap& map) {
             // Collect clips a rectangle that reaches outside the map, but a reversed one is
             // refused with the same kind of text as in Clamp's case above.
             TArray<uint32_t> result;
             map.Collect(&result, 0, {0, 1, 1, 0});
         }},
        {"point\\.position\\.x >= m_dims\\.x0 \\* CELL_SIZE",
         [](AgCellMap& map) { map.CheckPoint(AgMapTestPoint(-2049, 0)); }},
        {"point\\.position\\.x <= m_dims\\.x1 \\* CELL_SIZE",
         [](AgCellMap& map) { map.CheckPoint(AgMapTestPoint(4097, 0)); }},
        {"point\\.position\\.y >= m_dims\\.y0 \\* CELL_SIZE",
         [](AgCellMap& map) { map.CheckPoint(AgMapTestPoint(0, -2049)); }},
        {"point\\.position\\.y <= m_dims\\.y1 \\* CELL_SIZE",
         [](AgCellMap& map) { map.CheckPoint(AgMapTestPoint(0, 4097)); }},
    };
    // The map is built inside the death statement, so each case starts from a fresh one in its own
    // child process.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DEATH(
            {
                AgCellMap map;
                map.SetDims({-1, -1, 2, 2});
                c.run(map);
            },
            c.text);
    }
}
