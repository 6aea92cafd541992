// GrDrawBatchTest.cpp: the draw batches GrDeviceDrawModels writes, read back from the recording back end:
// which items, in which order, with which state records, sequence numbers, colours and light slots.
#include "Engine/Gr/Tests/GrModelFixture.h"

#include "Engine/Gr/GrDrawBatchLocal.h"
#include "Engine/Gr/GrGeosetLocal.h"
#include "Engine/Gr/GrMaterialLocal.h"
#include "Engine/Gr/GrLightLocal.h"

#include <algorithm>
#include <random>

namespace {

// One batch as received: its header and sub-commands, each as words.
struct Batch {
    std::vector<std::vector<uint32_t>> records; // the header first
    // The pointers lead into this batch's own words, so they hold no longer than the batch does
    // and records must not change meanwhile.
    std::vector<const DdiCmdBatchDraw*> Draws() const {
        std::vector<const DdiCmdBatchDraw*> draws;
        for (const auto& r : records)
            if (r[1] == DDI_CMD_BATCH_DRAW_STATIC || r[1] == DDI_CMD_BATCH_DRAW_DYNAMIC)
                draws.push_back((const DdiCmdBatchDraw*)r.data());
        return draws;
    }
    // The header counts as a record, so the list starts with DDI_CMD_DRAW_BATCH.
    std::vector<uint32_t> Types() const {
        std::vector<uint32_t> types;
        for (const auto& r : records) types.push_back(r[1]);
        return types;
    }
};

// Draw() sends the models through the real queue and takes the recorded stream apart again, so the
// tests compare what the back end received and not the sorter's inner state. m_bytes and m_cmds
// describe the latest Draw() alone.
class GrDrawBatchTest : public GrModelFixture {
protected:
    // Draws models with flags and flushes: the batches the back end received.
    std::vector<Batch> Draw(const std::vector<HGrModel>& models, uint32_t flags = 0) {
        DdiRecordClearCalls();
        m_bytes = GrDeviceDrawModels(m_device, (unsigned)models.size(), models.data(), flags);
        GrDeviceFlush(m_device);
        m_cmds = RecordedCmds();
        std::vector<Batch> batches;
        // The recorder lists a batch's header and its sub-commands one after another as separate
        // commands, so they have to be gathered by size.
        for (size_t i = 0; i < m_cmds.size(); ++i) {
            if (m_cmds[i].Type() != DDI_CMD_DRAW_BATCH) continue;
            Batch batch;
            uint32_t bytes = 0;
            // Word 3 of the header is the size of the whole batch in bytes, the header included;
            // word 0 of any record is its own size.
            const uint32_t total = m_cmds[i].words[3];
            for (; bytes < total; ++i) {
                batch.records.push_back(m_cmds[i].words);
                bytes += m_cmds[i].words[0];
            }
            EXPECT_EQ(bytes, total);
            // The inner loop stops at the first command after the batch. Stepping back makes up
            // for the outer loop's increment, which would otherwise skip a batch that follows
            // directly.
            --i;
            batches.push_back(batch);
        }
        return batches;
    }
    // Model ids in drawing order, running on from one batch into the next.
    std::vector<uint32_t> DrawnModels(const std::vector<Batch>& batches) {
        std::vector<uint32_t> ids;
        for (const Batch& b : batches)
            for (const DdiCmdBatchDraw* d : b.Draws()) ids.push_back(d->modelId);
        return ids;
    }
    unsigned m_bytes = 0;
    std::vector<RecordedCmd> m_cmds;
};

} // namespace

// Neither an empty list nor a hidden model may leave a header without draws in the queue.
TEST_F(GrDrawBatchTest, NothingToDrawWritesNoBatch) {
    HGrModel hidden = Model(Triangle(), Material(0, 2), {0, 0, 10});
    GrModelSetVisible(hidden, 0);
    EXPECT_TRUE(Draw({}).empty());
    EXPECT_TRUE(Draw({hidden}).empty());
    EXPECT_EQ(m_bytes, 0u);
}

// Without flags the overlay item, of sort order 16, is left out; with 0x2 it is the one item
// drawn; with 0x4 added it is dropped too.
TEST_F(GrDrawBatchTest, OverlayFlags) {
    HGrModel opaque = Model(Triangle(), Material(0, 1), {0, 0, 10});
    HGrModel overlay = Model(Triangle(), Material(7, 16, 0x80FFFFFF), {0, 0, 10});
    EXPECT_EQ(DrawnModels(Draw({opaque, overlay}, 0)), std::vector<uint32_t>{Id(opaque)});
    EXPECT_EQ(DrawnModels(Draw({opaque, overlay}, 0x2)), std::vector<uint32_t>{Id(overlay)});
    EXPECT_TRUE(Draw({opaque, overlay}, 0x2 | 0x4).empty());
}

// Both materials have sort order 1 but different shaders. The group holding the nearest item goes
// first, so the depths come out as 10, 90, 50: a90 stays with a10 although b50 is nearer.
TEST_F(GrDrawBatchTest, OpaqueItemsGroupByTheShaderWithTheNearestItem) {
    HGrMaterial a = Material(0, 1, 0xFF000001), b = Material(0, 1, 0xFF000002, 0x1);
    HGrModel a10 = Model(Triangle(), a, {0, 0, 10});
    HGrModel b50 = Model(Triangle(), b, {0, 0, 50});
    HGrModel a90 = Model(Triangle(), a, {0, 0, 90});
    const std::vector<Batch> batches = Draw({b50, a90, a10});
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(DrawnModels(batches), (std::vector<uint32_t>{Id(a10), Id(a90), Id(b50)}));
    // State records only on change; one sort order keeps one sequence number.
    EXPECT_EQ(batches[0].Types(),
              (std::vector<uint32_t>{DDI_CMD_DRAW_BATCH, DDI_CMD_BATCH_SET_STATE, DDI_CMD_BATCH_SET_TEXTURES,
                                     DDI_CMD_BATCH_DRAW_STATIC, DDI_CMD_BATCH_DRAW_STATIC, DDI_CMD_BATCH_SET_STATE,
                                     DDI_CMD_BATCH_SET_TEXTURES, DDI_CMD_BATCH_DRAW_STATIC}));
    for (const DdiCmdBatchDraw* d : batches[0].Draws()) EXPECT_EQ(d->sequence, 1u);
    // A header of 16 bytes, two state and two texture records of 16 each, and three draws.
    EXPECT_EQ(batches[0].records[0][3], 16 + 4 * 16 + 3 * sizeof(DdiCmdBatchDraw));
    EXPECT_EQ(m_bytes, batches[0].records[0][3]);
}

TEST_F(GrDrawBatchTest, TranslucentItemsFarFirstTiesByShader) {
    HGrMaterial first = Material(7, 5, 0x80000001), second = Material(7, 5, 0x80000001, 0x1);
    // Which material gets the lower shader id is not fixed, so the test looks it up and names the
    // two by the result.
    const uint32_t firstShader = IGrMaterialFromHandle(first)->m_shader->m_id;
    const uint32_t secondShader = IGrMaterialFromHandle(second)->m_shader->m_id;
    HGrMaterial low = firstShader < secondShader ? first : second;
    HGrMaterial high = firstShader < secondShader ? second : first;
    // The nearest item has the low shader and the farthest the high one, so sorting by shader
    // before depth would give a different order.
    HGrModel near = Model(Triangle(), low, {0, 0, 10});
    HGrModel tieHigh = Model(Triangle(), high, {0, 0, 40});
    HGrModel tieLow = Model(Triangle(), low, {0, 0, 40});
    HGrModel far = Model(Triangle(), high, {0, 0, 80});
    const std::vector<Batch> batches = Draw({near, tieHigh, far, tieLow});
    EXPECT_EQ(DrawnModels(batches), (std::vector<uint32_t>{Id(far), Id(tieLow), Id(tieHigh), Id(near)}));
    std::vector<uint32_t> sequences;
    for (const DdiCmdBatchDraw* d : batches[0].Draws()) sequences.push_back(d->sequence);
    // Every translucent item has a sequence number of its own, while the opaque items above share
    // one.
    EXPECT_EQ(sequences, (std::vector<uint32_t>{1, 2, 3, 4}));
}

TEST_F(GrDrawBatchTest, DrawItemWords) {
    // Flag 0x2000 halves each byte of the colour, alpha included: 0xFF808080 becomes 0x7F404040,
    // as FF halves to 7F and 80 to 40.
    HGrModel halved = Model(Triangle(), Material(0, 2, 0xFFFFFFFF, 0x2000), {0, 0, 10});
    const uint32_t grey = 0xFF808080;
    GrModelSetColor(halved, &grey);
    HGrDynaset dynaset = GrDynasetCreate(GR_FVF_POSITION, 0);
    float* v = (float*)GrDynasetLockVertices(dynaset, 3);
    const float tri[9] = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
    memcpy(v, tri, sizeof(tri));
    const MathVec3 lo = {-1, -1, 0}, hi = {1, 1, 0};
    // The bounds are handed over by the caller; these enclose the triangle just written.
    GrDynasetUnlockVertices(dynaset, &lo, &hi);
    HGrMaterial material = Material(0, 3);
    // Static and dynamic geometry go into a model through the same array of handles, hence the
    // cast.
    m_models.push_back(GrModelCreate(1, (const HGrGeoset*)&dynaset, &material, nullptr, nullptr));
    HGrModel dynamic = m_models.back();
    Place(dynamic, {0, 0, 20});
    // This model is not made by the fixture's Model(), so its camera is set here; the last check
    // compares it with the other model's.
    GrModelSetCamera(dynamic);
    const std::vector<Batch> batches = Draw({halved, dynamic});
    ASSERT_EQ(batches.size(), 1u);
    const std::vector<const DdiCmdBatchDraw*> draws = batches[0].Draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0]->type, (uint32_t)DDI_CMD_BATCH_DRAW_STATIC);
    EXPECT_EQ(draws[0]->colour, 0x7F404040u);
    EXPECT_EQ(draws[0]->geometryId, IGrGeosetFromHandle(m_geosets[0])->m_id);
    EXPECT_EQ(draws[1]->type, (uint32_t)DDI_CMD_BATCH_DRAW_DYNAMIC);
    EXPECT_EQ(draws[1]->geometryId, IGrDynasetFromHandle(dynaset)->m_id);
    EXPECT_EQ(draws[1]->colour, 0xFFFFFFFFu);
    EXPECT_EQ(draws[1]->sequence, 2u); // sort order 3 after 2
    EXPECT_EQ(draws[0]->cameraId, draws[1]->cameraId);
    HandleClose(dynaset);
}

// The light mask has 32 bits. The first model's zone uses them all, so the second model's light
// finds no free slot and the batch is closed.
TEST_F(GrDrawBatchTest, ThirtyThirdLightStartsANewBatch) {
    const uint8_t white[3] = {255, 255, 255};
    // Exclusive zones keep the lights apart: the first model sees 32 and the second a single one.
    HGrLightZone full = GrLightZoneCreate(GR_LIGHTZONE_EXCLUSIVE), other = GrLightZoneCreate(GR_LIGHTZONE_EXCLUSIVE);
    std::vector<HGrLight> lights;
    for (unsigned i = 0; i < 32; ++i) lights.push_back(GrLightCreate(full, GR_LIGHT_DIRECTIONAL, white, 1));
    lights.push_back(GrLightCreate(other, GR_LIGHT_DIRECTIONAL, white, 1));
    HGrMaterial lit = Material(0, 1, 0xFFFFFFFF, 0, GR_TEST_LIT_LAYER);
    HGrModel first = Model(Triangle(), lit, {0, 0, 10});
    HGrModel second = Model(Triangle(), lit, {0, 0, 20});
    GrModelsSetLightZone(1, &first, full);
    GrModelsSetLightZone(1, &second, other);
    const std::vector<Batch> batches = Draw({second, first});
    ASSERT_EQ(batches.size(), 2u);
    // The second batch repeats state and textures although the material is the same, because
    // nothing carries over from one batch to the next.
    const std::vector<uint32_t> types = {DDI_CMD_DRAW_BATCH, DDI_CMD_BATCH_SET_STATE, DDI_CMD_BATCH_SET_TEXTURES,
                                         DDI_CMD_BATCH_DRAW_STATIC};
    EXPECT_EQ(batches[0].Types(), types);
    EXPECT_EQ(batches[1].Types(), types);
    EXPECT_EQ(batches[0].Draws()[0]->modelId, Id(first));
    EXPECT_EQ(batches[0].Draws()[0]->lightMask, 0xFFFFFFFFu);
    // Checks how many lights are set and leaves open which slot is used.
    EXPECT_EQ(__builtin_popcount(batches[1].Draws()[0]->lightMask), 1);
    unsigned sent = 0;
    for (const RecordedCmd& cmd : m_cmds) sent += cmd.Type() == DDI_CMD_SET_LIGHT;
    // The 32 lights of the first batch and the one of the second, each sent once.
    EXPECT_EQ(sent, 33u);
    for (HGrLight light : lights) HandleClose(light);
    HandleClose(full);
    HandleClose(other);
}

// The light is global and reaches both models, so the differing masks come from the materials'
// layers alone.
TEST_F(GrDrawBatchTest, UnlitItemsCarryNoLights) {
    const uint8_t white[3] = {255, 255, 255};
    HGrLight light = GrLightCreateGlobal(GR_LIGHT_DIRECTIONAL, white, 1);
    HGrModel plain = Model(Triangle(), Material(0, 2), {0, 0, 10});
    EXPECT_EQ(Draw({plain})[0].Draws()[0]->lightMask, 0u);
    HGrModel lit = Model(Triangle(), Material(0, 2, 0xFFFFFFFF, 0, GR_TEST_LIT_LAYER), {0, 0, 10});
    EXPECT_EQ(__builtin_popcount(Draw({lit})[0].Draws()[0]->lightMask), 1);
    // A global light left open could reach the models of other tests.
    HandleClose(light);
}

TEST_F(GrDrawBatchTest, NegativeDepthsSortAsZero) {
    // Centre behind the eye, large enough to be seen: its depth key is negative and stored as 0.
    HGrModel straddling = Model(Triangle(100), Material(7, 5, 0x80FFFFFF), {0, 0, -5});
    HGrModel ahead = Model(Triangle(), Material(7, 5, 0x80FFFFFF), {0, 0, 10});
    // Far first puts depth 10 ahead of 0. A raw negative key would give the same order, which is
    // why the stored depth is checked as well.
    EXPECT_EQ(DrawnModels(Draw({straddling, ahead})), (std::vector<uint32_t>{Id(ahead), Id(straddling)}));
    EXPECT_EQ(IGrModelFromHandle(straddling)->m_submodel[0].depth, 0);
}

TEST(GrDrawSort, MatchesAStandardSortOnDistinctKeys) {
    // A fixed seed gives the same items in every run.
    std::mt19937 random(38);
    for (unsigned sortType : {2u, 3u}) {
        for (unsigned count : {2u, 3u, 17u, 1000u}) {
            std::vector<GrSubmodel> items(count);
            for (unsigned i = 0; i < count; ++i) {
                items[i] = {};
                // Eight values per key force ties: 1000 items share 512 combinations of depth,
                // shader and textures, so the later keys have to decide.
                items[i].depth = (float)(random() % 8);
                items[i].shaderId = random() % 8;
                items[i].texturesId = random() % 8;
                items[i].cameraId = i; // distinct: one right order
            }
            // The pointers lead into items, which must not be resized from here on.
            std::vector<GrSubmodel*> ours, expected;
            for (GrSubmodel& item : items) ours.push_back(&item);
            expected = ours;
            GrDrawSort(sortType, ours.data(), count);
            // Uses the sorter's own comparison, so this tests the sorting and not whether the
            // order itself is the wanted one.
            std::sort(expected.begin(), expected.end(),
                      [&](const GrSubmodel* a, const GrSubmodel* b) { return GrDrawLess(sortType, a, b); });
            EXPECT_EQ(ours, expected) << "type " << sortType << ", " << count << " items";
        }
    }
}
