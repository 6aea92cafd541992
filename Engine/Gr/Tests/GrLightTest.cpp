// GrLightTest.cpp: light zones, the 32 light slots and the gathering of an item's lights, read from the
// SET_LIGHT records the recording back end receives.
#include "Engine/Gr/Tests/GrTestSupport.h"

#include "Engine/Gr/GrDeviceLocal.h"
#include "Engine/Gr/GrLightLocal.h"

#include <cmath>
#include <vector>

namespace {

// Tests build zones and lights through the public calls, gather the lights that reach an item's
// bounding sphere into a slot mask, and check that mask or the records a device flush then emits.
// The fixture owns the handles its helpers make and closes them after the test body, while its
// Gather and SentLights helpers wrap the two observation points. Gathering has to come before the
// flush, because the flush is what sends the lights that were given slots. The misuse cases at the
// end run without the fixture and expect the process to die.
const uint8_t WHITE[3] = {255, 255, 255};

class GrLightFixture : public GrDeviceFixture {
protected:
    // Handles are closed before the base teardown, lights ahead of the zones they were created in.
    // A test that closes a light itself must also take it out of m_lights, or it would be closed
    // twice here.
    void TearDown() override {
        for (HGrLight light : m_lights) HandleClose(light);
        for (HGrLightZone zone : m_zones) HandleClose(zone);
        GrDeviceFixture::TearDown();
    }
    uint32_t Context() { return GrDeviceResolve(m_device)->m_id; }
    HGrLightZone Zone(uint32_t flags) {
        m_zones.push_back(GrLightZoneCreate(flags));
        return m_zones.back();
    }
    HGrLight Keep(HGrLight light) {
        m_lights.push_back(light);
        return light;
    }
    // A null zone puts the light in the global zone. The light is white and ends up in m_lights,
    // so the caller need not close it.
    HGrLight Omni(HGrLightZone zone, MathVec3 at, float farDist) {
        HGrLight light = Keep(zone ? GrLightCreate(zone, GR_LIGHT_OMNI, WHITE, 1) : GrLightCreateGlobal(GR_LIGHT_OMNI, WHITE, 1));
        GrLightSetPosition(light, &at, 0);
        GrLightSetRange(light, 1, farDist);
        return light;
    }
    // The lights of an item at (x, y, z) of radius r: the mask; m_ok says whether the slots sufficed.
    uint32_t Gather(HGrLightZone zone, float x, float y, float z, float r, uint32_t* used = nullptr,
                    HGrLightZone extra = nullptr, unsigned receivesOmni = 1) {
        const float bound[4] = {x, y, z, r};
        // A caller that passes used supplies the starting set of taken slots; without one the
        // gather starts from an empty set.
        uint32_t mask = 0, localUsed = 0;
        m_ok = GrLightGather(Context(), zone ? IGrLightZoneFromHandle(zone) : nullptr,
                                          extra ? IGrLightZoneFromHandle(extra) : nullptr, bound, receivesOmni,
                                          &mask, used ? used : &localUsed);
        return mask;
    }
    // SET_LIGHT records sent at the flush, as (slot, type) pairs.
    std::vector<std::pair<uint32_t, uint32_t>> SentLights() {
        // Dropping the earlier records first leaves just those of this flush to be counted.
        DdiRecordClearCalls();
        GrDeviceFlush(m_device);
        std::vector<std::pair<uint32_t, uint32_t>> sent;
        for (const RecordedCmd& cmd : RecordedCmds())
            if (cmd.Type() == DDI_CMD_SET_LIGHT) sent.push_back({cmd.words[2], cmd.words[3]});
        return sent;
    }
    std::vector<HGrLight> m_lights;
    std::vector<HGrLightZone> m_zones;
    unsigned m_ok = 1;
};

// A gathered light is one bit, 1 << slot, so the bit count is the number of lights gathered.
unsigned BitCount(uint32_t mask) {
    return (unsigned)__builtin_popcount(mask);
}

} // namespace

TEST_F(GrLightFixture, ThirtyThirdLightFailsWithEverySlotUsed) {
    HGrLightZone zone = Zone(0);
    for (unsigned i = 0; i < 33; ++i) Keep(GrLightCreate(zone, GR_LIGHT_DIRECTIONAL, WHITE, 1));
    uint32_t used = 0;
    Gather(zone, 0, 0, 0, 1, &used);
    // The gather reports failure, yet the 32 lights that found a slot keep it and are still sent
    // at the flush.
    EXPECT_EQ(m_ok, 0u);
    EXPECT_EQ(used, 0xFFFFFFFFu);
    EXPECT_EQ(SentLights().size(), 32u);

    // Within a fresh batch 32 of them fit.
    HandleClose(m_lights.back());
    m_lights.pop_back();
    // The set is full after the failed gather, so it has to be emptied before the remaining 32
    // lights can fit.
    used = 0;
    EXPECT_EQ(Gather(zone, 0, 0, 0, 1, &used), 0xFFFFFFFFu);
    EXPECT_EQ(m_ok, 1u);
}

TEST_F(GrLightFixture, SlotsAreSentOncePerFlushUntilTheLightChanges) {
    HGrLightZone zone = Zone(GR_LIGHTZONE_EXCLUSIVE);
    const MathVec3 at = {1, 2, 3};
    HGrLight light = Omni(zone, at, 10);
    const uint8_t red[3] = {255, 0, 0};
    struct Step {
        const char* what;
        void (*change)(HGrLight light, const MathVec3& at, const uint8_t* red);
        unsigned sent;
    };
    // Setting an equal position or range leaves the light's slot valid, so one record is sent.
    // Setting the diffuse colour costs a second record even when the value is the same, and so
    // does a disable followed by an enable, although the light ends as it began.
    const Step steps[] = {
        {"unchanged", [](HGrLight, const MathVec3&, const uint8_t*) {}, 1},
        {"same position", [](HGrLight l, const MathVec3& p, const uint8_t*) { GrLightSetPosition(l, &p, 0); }, 1},
        {"same range", [](HGrLight l, const MathVec3&, const uint8_t*) { GrLightSetRange(l, 1, 10); }, 1},
        {"diffuse", [](HGrLight l, const MathVec3&, const uint8_t* c) { GrLightSetDiffuse(l, c, 1); }, 2},
        {"same diffuse again", [](HGrLight l, const MathVec3&, const uint8_t* c) { GrLightSetDiffuse(l, c, 1); }, 2},
        {"ambient", [](HGrLight l, const MathVec3&, const uint8_t* c) { GrLightSetAmbient(l, c, 1); }, 2},
        {"disable and enable", [](HGrLight l, const MathVec3&, const uint8_t*) {
             GrLightDisable(l);
             GrLightEnable(l);
         }, 2},
    };
    // Each step gathers on both sides of its change and flushes once. An untouched light shares
    // one record between the two gathers, while a changed one needs a record for each state. The
    // count restarts with the next step because a flush makes the light be sent again.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(BitCount(Gather(zone, 1, 2, 3, 1)), 1u);
        step.change(light, at, red);
        EXPECT_EQ(BitCount(Gather(zone, 1, 2, 3, 1)), 1u);
        EXPECT_EQ(SentLights().size(), step.sent);
    }
}

TEST_F(GrLightFixture, SetLightCarriesTheLight) {
    HGrLightZone zone = Zone(GR_LIGHTZONE_EXCLUSIVE);
    const uint8_t colour[3] = {255, 51, 0};
    HGrLight light = Keep(GrLightCreate(zone, GR_LIGHT_DIRECTIONAL, colour, 2));
    const MathVec3 direction = {0, 0, -4};
    GrLightSetDirection(light, &direction, 0);
    const uint32_t mask = Gather(zone, 0, 0, 0, 1);
    DdiRecordClearCalls();
    GrDeviceFlush(m_device);
    for (const RecordedCmd& cmd : RecordedCmds()) {
        if (cmd.Type() != DDI_CMD_SET_LIGHT) continue;
        // The size check must stop the test before the words are read through the struct.
        ASSERT_EQ(cmd.words.size(), sizeof(DdiCmdSetLight) / 4);
        const DdiCmdSetLight* set = (const DdiCmdSetLight*)cmd.words.data();
        EXPECT_EQ(mask, 1u << set->slot);
        EXPECT_EQ(set->lightType, (uint32_t)GR_LIGHT_DIRECTIONAL);
        // Colour bytes are scaled to 0..1 and multiplied by the intensity of 2: 255 / 255 * 2 = 2
        // and 51 / 255 * 2 = 0.4.
        EXPECT_FLOAT_EQ(set->diffuse[0], 2);
        EXPECT_FLOAT_EQ(set->diffuse[1], 0.4f);
        // The direction of length 4 arrives with unit length, within a tolerance of 0.005.
        EXPECT_NEAR(set->vector[2], -1, 0.005f);
        EXPECT_TRUE(std::isinf(set->nearDist));
        return;
    }
    FAIL() << "no SET_LIGHT";
}

TEST_F(GrLightFixture, ZonesAndTheGlobalZone) {
    Keep(GrLightCreateGlobal(GR_LIGHT_DIRECTIONAL, WHITE, 1));
    HGrLightZone exclusive = Zone(GR_LIGHTZONE_EXCLUSIVE);
    HGrLightZone shared = Zone(0);
    Keep(GrLightCreate(exclusive, GR_LIGHT_DIRECTIONAL, WHITE, 1));
    Keep(GrLightCreate(shared, GR_LIGHT_DIRECTIONAL, WHITE, 1));
    HGrLightZone extra = Zone(GR_LIGHTZONE_EXCLUSIVE);
    Keep(GrLightCreate(extra, GR_LIGHT_DIRECTIONAL, WHITE, 1));
    struct Case {
        const char* what;
        HGrLightZone zone;
        HGrLightZone extra;
        unsigned lights;
    };
    const Case cases[] = {
        {"exclusive zone: no global lights", exclusive, nullptr, 1},
        {"shared zone: its light and the global one", shared, nullptr, 2},
        {"no zone, the global zone current: gathered once", nullptr, nullptr, 1},
        {"an extra zone adds its lights", exclusive, extra, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t used = 0;
        EXPECT_EQ(BitCount(Gather(c.zone, 0, 0, 0, 1, &used, c.extra)), c.lights);
        // The second gather starts from an empty set and must still give the same bits, so the
        // lights keep their slots from one gather to the next.
        EXPECT_EQ(used, Gather(c.zone, 0, 0, 0, 1, nullptr, c.extra));
    }
    // With the shared zone current, an item without a zone gets that zone's light plus the global
    // one. The reset below comes before TearDown closes the zone.
    GrLightZoneSetCurrent(shared);
    EXPECT_EQ(BitCount(Gather(nullptr, 0, 0, 0, 1)), 2u);
    GrLightZoneResetCurrent();
}

TEST_F(GrLightFixture, OmniReachAndTheTileGrid) {
    HGrLightZone zone = Zone(GR_LIGHTZONE_EXCLUSIVE);
    const MathRect area = {0, 0, 1000, 1000};
    GrLightZoneSetBounds(zone, &area, 2); // cells of 192 units
    Omni(zone, {150, 150, 0}, 20);          // attenuated: in the grid
    Omni(zone, {900, 900, 0}, INFINITY);    // infinite reach: stays in the list
    HGrLight moved = Omni(zone, {500, 500, 0}, 20);
    const CIGrLightZone* object = IGrLightZoneFromHandle(zone);
    EXPECT_FALSE(object->m_lights.Empty());
    struct Case {
        const char* what;
        float x, y, r;
        unsigned receivesOmni;
        unsigned lights;
    };
    // An omni light counts when the distance is within its range plus the item's radius. From x =
    // 150 with range 20 and radius 5.5 the limit is 25.5, so x = 175 (distance 25) is reached and
    // x = 176 (distance 26) is not. The infinite light adds one to each case that receives omni
    // lights.
    const Case cases[] = {
        {"beside the attenuated light", 160, 150, 1, 1, 2},
        {"touching its reach", 175, 150, 5.5f, 1, 2},
        {"just out of reach", 176, 150, 5.5f, 1, 1},
        {"far away: the infinite light only", 10, 900, 1, 1, 1},
        {"no omni lights", 160, 150, 1, 0, 0},
        {"beside the moved light", 500, 500, 1, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BitCount(Gather(zone, c.x, c.y, 0, c.r, nullptr, nullptr, c.receivesOmni)), c.lights);
    }
    const MathVec3 away = {700, 100, 0};
    // The move is 200 in x and 400 in y, more than a cell, so the grid has to drop the light at
    // the old place and find it at the new one.
    GrLightSetPosition(moved, &away, 0);
    EXPECT_EQ(BitCount(Gather(zone, 500, 500, 0, 1)), 1u);
    EXPECT_EQ(BitCount(Gather(zone, 700, 100, 0, 1)), 2u);
    GrLightDisable(moved);
    EXPECT_EQ(BitCount(Gather(zone, 700, 100, 0, 1)), 1u);
}

TEST_F(GrLightFixture, DuplicateCopiesListAndGridLights) {
    HGrLightZone zone = Zone(GR_LIGHTZONE_EXCLUSIVE);
    const MathRect area = {0, 0, 100, 100};
    GrLightZoneSetBounds(zone, &area, 2);
    Omni(zone, {50, 50, 0}, 5);
    Keep(GrLightCreate(zone, GR_LIGHT_DIRECTIONAL, WHITE, 1));
    CIGrLightZone* copy = GrLightZoneDuplicate(IGrLightZoneFromHandle(zone));
    // The copy is held by a reference count instead of a handle, so the fixture does not release
    // it; the DecRef at the end pairs with this.
    copy->IncRef();
    EXPECT_EQ(copy->m_flags, GR_LIGHTZONE_EXCLUSIVE);
    // The near item lies within the omni light's reach of 5. The far one is about 64 units away
    // and gets the directional light alone.
    const float near[4] = {50, 50, 0, 1}, far[4] = {5, 5, 0, 1};
    uint32_t mask = 0, used = 0;
    ASSERT_EQ(GrLightGather(Context(), copy, nullptr, near, 1, &mask, &used), 1u);
    EXPECT_EQ(BitCount(mask), 2u);
    // Only used is cleared; mask still holds two bits, so the count of 1 below also shows that a
    // gather overwrites it.
    used = 0;
    ASSERT_EQ(GrLightGather(Context(), copy, nullptr, far, 1, &mask, &used), 1u);
    EXPECT_EQ(BitCount(mask), 1u);
    copy->DecRef();
}

TEST_F(GrLightFixture, FrameCountsTheMostLightsOfAnItem) {
    HGrLightZone zone = Zone(GR_LIGHTZONE_EXCLUSIVE);
    for (unsigned i = 0; i < 3; ++i) Keep(GrLightCreate(zone, GR_LIGHT_DIRECTIONAL, WHITE, 1));
    // Ending a frame first separates the measured frame from the setup. The counter then reads 3
    // for the frame just ended, and 0 after a frame without a gather.
    GrDeviceEndFrame(m_device);
    Gather(zone, 0, 0, 0, 1);
    GrDeviceEndFrame(m_device);
    EXPECT_EQ(GrPerfGetCounter(5, 2), 3u);
    GrDeviceEndFrame(m_device);
    EXPECT_EQ(GrPerfGetCounter(5, 2), 0u);
}

TEST(GrLightDeath, Misuse) {
    struct Case {
        const char* what;
        void (*call)();
        const char* expression;
    };
    const Case cases[] = {
        {"type 2", [] { GrLightCreateGlobal(2, WHITE, 1); }, "type < GR_LIGHTTYPES"},
        {"direction of an omni light",
         [] {
             HGrLight light = GrLightCreateGlobal(GR_LIGHT_OMNI, WHITE, 1);
             const MathVec3 v = {0, 0, 1};
             GrLightSetDirection(light, &v, 0);
         },
         "m_type == GR_LIGHT_DIRECTIONAL"},
        {"range of a directional light",
         [] { GrLightSetRange(GrLightCreateGlobal(GR_LIGHT_DIRECTIONAL, WHITE, 1), 1, 2); },
         "m_type != GR_LIGHT_DIRECTIONAL"},
        {"bounds without a global zone", [] {
             const MathRect area = {0, 0, 1, 1};
             GrLightZoneSetBounds(nullptr, &area, 1);
         }, "s_globalZone"},
        {"bounds while no partition is registered", [] {
             GrLightPartitionRegister(nullptr);
             const MathRect area = {0, 0, 768, 768};
             GrLightZoneSetBounds(GrLightZoneCreate(0), &area, 2);
         }, "GrLightPartitionGetProcs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // EXPECT_DEATH runs the call in a child process and matches the expression against its
        // error output. Lights created or a partition unregistered by one case therefore do not
        // carry over to the next, and the handles need no closing.
        EXPECT_DEATH(c.call(), c.expression);
    }
}

