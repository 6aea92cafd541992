// MapLayerTest.cpp: the plain chunk layers: the locations in both stages and the occluders with their
// nearby query against a scan of every occluder.
#include "Engine/Map/MapLocation.h"
#include "Engine/Map/MapOccluder.h"

#include "Engine/Map/Tests/MapLogCapture.h"
#include "Engine/Map/Tests/MapWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <tuple>

// ---- Locations ----

TEST(MapLocations, BloatThenImport) {
    // List 0 appears twice with list 1 between, so the import has to append by tag instead of
    // replacing a list. The same three records are written again in the bloated stage at the end
    // for the byte comparison.
    const MapBytes stripped = MapWriteLocations(
        MAP_STAGE_STRIP,
        {{0, {{1, 2, 128, 65535}, {3, 4, 0, 0}}}, {1, {{5, 6, 64, 2}}}, {0, {{7, 8, 1, 1}}}});
    TArray<uint8_t> bloated;
    bloated.Add(uint8_t(0xAB)); // what the array held before stays in front
    ASSERT_EQ(LocBloat((unsigned)stripped.size(), stripped.data(), &bloated), 1u);
    EXPECT_EQ(bloated[0], 0xAB);
    // The marker byte is not part of the payload, so the import starts one byte in and is given
    // one byte less.
    Locations* locations = LocImport(bloated.Count() - 1, bloated.Ptr() + 1);
    ASSERT_TRUE(locations);
    const TArray<MapLocation>& list0 = locations->lists[0];
    ASSERT_EQ(list0.Count(), 3u); // the second record of list 0 appends
    EXPECT_EQ(list0[0].x, 1.0f);
    EXPECT_EQ(list0[0].y, 2.0f);
    // The angle byte divides a full turn into 256 steps: 128 gives pi here, and 64 in list 1 gives
    // pi / 2.
    EXPECT_NEAR(list0[0].angle, 3.14159265f, 1e-6f);
    // The top value 65535 comes out as about 65534, while the small value 2 below stays 2 within
    // 1e-4.
    EXPECT_NEAR(list0[0].value, 65534.0f, 0.01f);
    EXPECT_EQ(list0[2].x, 7.0f);
    ASSERT_EQ(locations->lists[1].Count(), 1u);
    EXPECT_NEAR(locations->lists[1][0].angle, 3.14159265f / 2, 1e-6f);
    EXPECT_NEAR(locations->lists[1][0].value, 2.0f, 1e-4f);
    LocDestroy(locations);
    // The bloated form as the writer makes it, byte for byte.
    const MapBytes expected = MapWriteLocations(
        MAP_STAGE_BLOAT,
        {{0, {{1, 2, 128, 65535}, {3, 4, 0, 0}}}, {1, {{5, 6, 64, 2}}}, {0, {{7, 8, 1, 1}}}});
    EXPECT_EQ(MapBytes(bloated.Ptr() + 1, bloated.Term()), expected);
}

// A payload without records is valid: the import answers an object with both lists empty, not
// null, and it still has to be destroyed.
TEST(MapLocations, HeaderAndEndGiveTwoEmptyLists) {
    const MapBytes bloated = MapWriteLocations(MAP_STAGE_BLOAT, {});
    Locations* locations = LocImport((unsigned)bloated.size(), bloated.data());
    ASSERT_TRUE(locations);
    EXPECT_EQ(locations->lists[0].Count(), 0u);
    EXPECT_EQ(locations->lists[1].Count(), 0u);
    LocDestroy(locations);
}

// Each case feeds its first payload to LocBloat and its second to LocImport. The two columns are
// independent, so one row may hold a different fault for each stage.
TEST(MapLocations, RefusedPayloads) {
    const std::vector<std::pair<uint8_t, std::vector<MapDescLocation>>> one = {{0, {{1, 2, 3, 4}}}};
    struct Case {
        const char* name;
        MapBytes stripped, bloated;
    };
    // Takes the bytes by value, so the caller's payload stays whole. `less` must not exceed the
    // size, or the unsigned subtraction wraps.
    auto cut = [](MapBytes bytes, size_t less) {
        bytes.resize(bytes.size() - less);
        return bytes;
    };
    MapBytes badSignature = MapWriteLocations(MAP_STAGE_STRIP, one);
    badSignature[0] ^= 1;
    MapBytes badSignatureBloated = MapWriteLocations(MAP_STAGE_BLOAT, one);
    badSignatureBloated[0] ^= 1;
    MapBytes bloatedCountPastRecord = MapWriteLocations(MAP_STAGE_BLOAT, one);
    // The count follows the 8 header bytes and the record's own 5 bytes, a tag and a four-byte
    // size.
    bloatedCountPastRecord[8 + 5] = 2; // two locations declared in a record that holds one
    // The cut lengths differ because the end takes 1 byte stripped and 5 bloated. Cutting 2 and 7
    // therefore also takes 1 and 2 bytes off the location itself.
    const Case cases[] = {
        {"version 1", MapWriteLocations(MAP_STAGE_STRIP, one, 1), MapWriteLocations(MAP_STAGE_BLOAT, one, 1)},
        {"signature", badSignature, badSignatureBloated},
        {"tag 2", MapWriteLocations(MAP_STAGE_STRIP, {{2, {}}}),
         MapWriteLocations(MAP_STAGE_BLOAT, {{2, {}}})},
        {"no end", cut(MapWriteLocations(MAP_STAGE_STRIP, one), 1),
         cut(MapWriteLocations(MAP_STAGE_BLOAT, one), 5)},
        {"location cut", cut(MapWriteLocations(MAP_STAGE_STRIP, one), 2),
         cut(MapWriteLocations(MAP_STAGE_BLOAT, one), 7)},
        {"header only half", MapBytes(4, 0), bloatedCountPastRecord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TArray<uint8_t> out;
        // The array starts with one byte so that a refused bloat can be seen to leave nothing
        // appended behind it.
        out.Add(uint8_t(7));
        EXPECT_EQ(LocBloat((unsigned)c.stripped.size(), c.stripped.data(), &out), 0u);
        EXPECT_EQ(out.Count(), 1u);
        EXPECT_EQ(LocImport((unsigned)c.bloated.size(), c.bloated.data()), nullptr);
    }
}

// ---- Occluders ----

static MapDescOccluder Quad(uint32_t id, MathVec3 centre) {
    // A flat square of side 2 around `centre` at constant z, so its middle is exactly the point
    // that the range checks measure from.
    return {id,
            {{centre.x - 1, centre.y - 1, centre.z},
             {centre.x + 1, centre.y - 1, centre.z},
             {centre.x + 1, centre.y + 1, centre.z},
             {centre.x - 1, centre.y + 1, centre.z}}};
}

TEST(MapOccluders, EmptySetAndRange) {
    Occluders* empty = OccCreate();
    TArray<MathVec3> points;
    // Starts at 9 so that the check proves the query writes 0 itself when there is nothing to
    // find.
    unsigned count = 9;
    OccGetNear(empty, {0, 0, 0}, &points, &count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(points.Count(), 0u);
    OccDestroy(empty);
    OccDestroy(nullptr);

    // Distance is measured to the centre, not the corners: quad 1 is kept although two of its
    // corners lie at x = 20001, and all four of its points are returned.
    const MapBytes data =
        MapWriteOccluders({Quad(1, {20000, 0, 0}), Quad(2, {20001, 0, 0}), Quad(3, {0, -5, 0})});
    Occluders* occluders = OccImport((unsigned)data.size(), data.data());
    ASSERT_TRUE(occluders);
    OccGetNear(occluders, {0, 0, 0}, &points, &count);
    ASSERT_EQ(count, 2u); // exactly 20,000 away is near; one unit more is not
    ASSERT_EQ(points.Count(), 8u);
    // Both indexes rely on quad 1 being returned before quad 3, four points each: 20000 - 1 =
    // 19999 for the first corner of quad 1, and -5 - 1 = -6 for that of quad 3.
    EXPECT_EQ(points[0].x, 19999.0f);
    EXPECT_EQ(points[4].y, -6.0f);
    OccDestroy(occluders);
}

// Damaged structure refuses the whole payload with null. A well-formed record with the wrong
// number of points is only logged and left out, and the occluders after it are still imported.
TEST(MapOccluders, RefusedAndSkipped) {
    MapBytes cut = MapWriteOccluders({Quad(1, {0, 0, 0})});
    cut.resize(cut.size() - 2);
    MapBytes noEnd = MapWriteOccluders({});
    noEnd.pop_back();
    const struct {
        const char* name;
        MapBytes data;
    } refused[] = {
        {"version 2", MapWriteOccluders({}, 2)},
        {"record cut", cut},
        {"no end", noEnd},
        {"header only", MapBytes(8, 0)},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OccImport((unsigned)c.data.size(), c.data.data()), nullptr);
    }

    // Why skipped: the graphics core reads four points per occluder.
    MapLogCapture log;
    const MapBytes data = MapWriteOccluders({{7, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}}, Quad(8, {0, 0, 0})});
    Occluders* occluders = OccImport((unsigned)data.size(), data.data());
    ASSERT_TRUE(occluders);
    EXPECT_EQ(log.Count(LOG_ERROR, "Occluder 00000007 has 3 points"), 1u);
    ASSERT_EQ(occluders->occluders.Count(), 1u);
    EXPECT_EQ(occluders->occluders[0]->id, 8u);
    OccDestroy(occluders);
}

TEST(MapOccluders, NearEqualsAScanOfEveryOccluder) {
    // The fixed seed repeats the generator's sequence on every run, so a failing round can be
    // replayed. Adding or removing a draw changes all later rounds.
    std::mt19937 random(58);
    for (unsigned round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::uniform_real_distribution<float> coordinate(-60000, 60000);
        // Some rounds put every centre on a few spots, so the tree holds equal centres.
        const unsigned spots = round % 4 == 0 ? 3 : 0;
        std::vector<MapDescOccluder> quads;
        const unsigned n = 1 + random() % 300;
        for (unsigned i = 0; i < n; ++i) {
            // In the spot rounds x is 0, 15000 or 30000 and y is 0, while z still varies within
            // 6000 either way.
            const float x = spots ? (float)(random() % spots) * 15000 : coordinate(random);
            quads.push_back(Quad(i, {x, spots ? 0 : coordinate(random), coordinate(random) / 10}));
        }
        const MapBytes data = MapWriteOccluders(quads);
        Occluders* occluders = OccImport((unsigned)data.size(), data.data());
        ASSERT_TRUE(occluders);
        for (unsigned q = 0; q < 10; ++q) {
            const MathVec3 at = {coordinate(random), coordinate(random), 0};
            TArray<MathVec3> points;
            unsigned count = 0;
            OccGetNear(occluders, at, &points, &count);
            // Multisets ignore the order in which the query returns points but still count
            // repeats, so an occluder returned twice or missed once shows up.
            std::multiset<std::tuple<float, float, float>> found, expected;
            for (unsigned p = 0; p < points.Count(); ++p)
                found.insert({points[p].x, points[p].y, points[p].z});
            unsigned expectedCount = 0;
            // The scan walks the imported occluders, not `quads`, so a mismatch points at the
            // query and not at the import.
            for (unsigned o = 0; o < occluders->occluders.Count(); ++o) {
                const Occluder* occluder = occluders->occluders[o];
                const float dx = occluder->centre.x - at.x, dy = occluder->centre.y - at.y,
                            dz = occluder->centre.z - at.z;
                // Only strictly greater is skipped, so a centre exactly at the range counts as
                // near, as the 20,000 case above requires of the query.
                if (dx * dx + dy * dy + dz * dz > OCC_NEAR_RANGE * OCC_NEAR_RANGE) continue;
                ++expectedCount;
                for (unsigned p = 0; p < occluder->points.Count(); ++p)
                    expected.insert({occluder->points[p].x, occluder->points[p].y, occluder->points[p].z});
            }
            EXPECT_EQ(count, expectedCount);
            EXPECT_EQ(found, expected);
        }
        OccDestroy(occluders);
    }
}
