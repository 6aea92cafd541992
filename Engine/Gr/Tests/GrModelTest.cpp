// GrModelTest.cpp: models: the collector's flags and categories, holds while a device draws them, clones,
// colours, merged geosets, submodel constants and ray tests.
#include "Engine/Gr/Tests/GrModelFixture.h"

#include "Engine/Gr/GrDdi.h"
#include "Engine/Gr/GrDeviceLocal.h"
#include "Engine/Gr/GrGeosetLocal.h"
#include "Engine/Gr/Tests/GrLogCapture.h"

#include <cmath>

namespace {

// Runs the collector by hand, without queuing a draw, so a test can see which sort lists its
// models land in. The models, materials and geosets come from the fixture, which closes them in
// TearDown after flushing the device.
class GrModelTest : public GrModelFixture {
protected:
    // Sort orders of the items GrModelCollect appends for models under flags.
    std::vector<uint32_t> Collected(const std::vector<HGrModel>& models, uint32_t flags) {
        TArray<GrSubmodel*> sorts[GR_SORTS];
        // The collector adds triangle counts here instead of into the device's own totals; the
        // values are dropped.
        float triangles[GR_DEVICE_CATEGORIES] = {};
        for (HGrModel model : models)
            GrModelCollect(Context(), IGrModelFromHandle(model), triangles, GR_DEVICE_CATEGORIES, ~0u, flags, sorts);
        std::vector<uint32_t> orders;
        // An order is listed once however many items its list holds, and always in ascending
        // order, so the result tells which orders were filled but not by how many submodels.
        for (unsigned order = 0; order < GR_SORTS; ++order)
            if (sorts[order].Count()) orders.push_back(order);
        // Collecting leaves render references on the models for this context. They go only once
        // the lists have been read, and must go here because a held model asserts when it is
        // changed or closed.
        GrModelReleaseRenderRefs(Context());
        return orders;
    }
    uint32_t Context() { return GrDeviceResolve(m_device)->m_id; }
};

} // namespace

TEST_F(GrModelTest, CollectorFlagsChooseSortOrders) {
    std::vector<HGrModel> models;
    // Pairs of operation and sort order. Operation 0 gets an opaque texture and operation 7 one
    // with alpha 0x80.
    for (const auto& [op, order] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}, {0, 3}, {7, 5}, {0, 12}, {7, 16}})
        models.push_back(Model(Triangle(), Material(op, order, op ? 0x80FFFFFF : 0xFFFFFFFF), {0, 0, 10}));
    struct Case {
        uint32_t flags;
        std::vector<uint32_t> orders;
    };
    // Flag 0x2 swaps the set: without it order 16 is left out, with it only order 16 can remain.
    // 0x4 and 0x8 then narrow by sort order, not by operation: 12 uses operation 0 like 1 and 3,
    // yet falls on the 0x8 side with 5. Order 16 belongs to that side too, so 0x2 with 0x4 leaves
    // nothing.
    const Case cases[] = {
        {0x0, {1, 3, 5, 12}}, {0x2, {16}}, {0x4, {1, 3}}, {0x8, {5, 12}}, {0x2 | 0x4, {}}, {0x2 | 0x8, {16}},
    };
    for (const Case& c : cases) EXPECT_EQ(Collected(models, c.flags), c.orders) << "flags " << c.flags;
}

TEST_F(GrModelTest, CollectorSkipsHiddenCulledAndEmpty) {
    HGrModel shown = Model(Triangle(), Material(0, 2), {0, 0, 10});
    HGrModel hidden = Model(Triangle(), Material(0, 2), {0, 0, 10});
    GrModelSetVisible(hidden, 0);
    // The view is the identity and looks down +z from the origin, so z = -50 lies outside the
    // frustum stored by GrModelSetCamera.
    HGrModel behind = Model(Triangle(), Material(0, 2), {0, 0, -50});
    const float none[3] = {0, 0, 0};
    // One vertex and no indices: a valid geoset with nothing to draw. It goes into m_geosets so
    // that TearDown closes it.
    m_geosets.push_back(GrGeosetCreate(1, GR_FVF_POSITION, none, 0, nullptr, 0));
    HGrModel empty = Model(m_geosets.back(), Material(0, 2), {0, 0, 10});
    // Model creation and earlier work may have counted already; the exact numbers below need
    // counters that start from zero.
    GrPerfReset();
    EXPECT_EQ(Collected({shown, hidden, behind, empty}, 0), std::vector<uint32_t>{2});
    // Every model counts its submodels, drawn or not.
    EXPECT_EQ(GrPerfGetCounter(10, 1), 4u);
    // The list {2} would look the same with several items in it, so these two counters show that
    // just one of the four models got through.
    EXPECT_EQ(GrPerfGetCounter(11, 1), 1u);
    EXPECT_EQ(GrPerfGetCounter(12, 1), 1u);
}

TEST_F(GrModelTest, CategoriesCountTrianglesOnlyWhereTheDeviceHasAnEntry) {
    HGrModel model = Model(Triangle(), Material(0, 2), {0, 0, 10});
    CIGrDevice* device = GrDeviceResolve(m_device);
    for (unsigned category : {3u, 8u, 9u, 31u}) {
        SCOPED_TRACE(category);
        // The totals keep growing over the rounds of the loop, so each round compares with its own
        // snapshot.
        float before[GR_DEVICE_CATEGORIES];
        memcpy(before, device->m_categoryTriangles, sizeof(before));
        GrModelSetCategory(model, category);
        GrDeviceDrawModels(m_device, 1, &model, 0);
        // The flush ends the device's hold on the model before the next round sets another
        // category.
        GrDeviceFlush(m_device);
        // The model has one triangle, so its own entry grows by 1 and the others stay. A category
        // at or above GR_DEVICE_CATEGORIES matches no i, and then no entry may change.
        for (unsigned i = 0; i < GR_DEVICE_CATEGORIES; ++i)
            EXPECT_EQ(device->m_categoryTriangles[i], before[i] + (i == category ? 1 : 0)) << i;
    }
}

TEST_F(GrModelTest, ChangesWhileADeviceHoldsTheModelAssert) {
    HGrModel model = Model(Triangle(), Material(0, 2), {0, 0, 10});
    HGrMaterial other = Material(0, 3);
    GrDeviceDrawModels(m_device, 1, &model, 0);
    EXPECT_EQ(IGrModelFromHandle(model)->m_renderRefCount, 1u);
    // A death test runs its statement in a child process, so the model here keeps its material and
    // its one reference, and the next checks start from the same state.
    EXPECT_DEATH(GrModelSetSubmodelMaterial(model, 0, other), "m_renderRefCount == 0");
    EXPECT_DEATH(GrModelSetCamera(model), "m_renderRefCount == 0");
    EXPECT_DEATH(GrModelSetGeosets(model, 1, &m_geosets[0]), "m_renderRefCount == 0");
    // Flushing runs the queued batch and lets go of the model; the same material change that
    // asserted above now succeeds.
    GrDeviceFlush(m_device);
    EXPECT_EQ(IGrModelFromHandle(model)->m_renderRefCount, 0u);
    GrModelSetSubmodelMaterial(model, 0, other);
    // The submodel carries its material's sort order, which has to follow the switch from 2 to 3.
    EXPECT_EQ(IGrModelFromHandle(model)->m_submodel[0].sortOrder, 3u);
}

TEST_F(GrModelTest, ClosingAHeldOrCachedModelAsserts) {
    HGrModel model = Model(Triangle(), Material(0, 2), {0, 0, 10});
    GrModelsCache(1, &model);
    EXPECT_DEATH(HandleClose(model), "Model closed while cached");
    GrModelsUncache(1, &model);
    // Cache and uncache calls must balance: the count is back at zero here, so one more uncache
    // asserts.
    EXPECT_DEATH(GrModelsUncache(1, &model), "m_cachedCount");
    GrDeviceDrawModels(m_device, 1, &model, 0);
    // The model is still queued when the test ends. TearDown can close it because it flushes the
    // device first.
    EXPECT_DEATH(HandleClose(model), "Model closed while in render queue");
}

TEST_F(GrModelTest, ClonesShareGeometryButNotTagOrCategory) {
    HGrModel model = Model(Triangle(), Material(0, 2), {1, 2, 10});
    GrModelSetTag(model, 0x1234);
    GrModelSetCategory(model, 6);
    const uint32_t colour = 0x80112233;
    GrModelSetColor(model, &colour);
    // The clone has a handle of its own, so it is added to m_models to be closed separately from
    // its source.
    m_models.push_back(GrModelClone(model));
    const CIGrModel* source = IGrModelFromHandle(model);
    const CIGrModel* clone = IGrModelFromHandle(m_models.back());
    EXPECT_EQ(clone->m_tag, 0u);
    EXPECT_EQ(clone->m_category, 0u);
    EXPECT_NE(clone->m_id, source->m_id);
    // The submodel names its owner by id, and back ends look up a model's transforms by that id. A
    // plain copy of the source's submodel would lead them to the wrong model.
    EXPECT_EQ(clone->m_submodel[0].modelId, clone->m_id);
    EXPECT_EQ(clone->m_submodel[0].geoset, source->m_submodel[0].geoset);
    EXPECT_EQ(clone->m_submodel[0].colour, colour);
    EXPECT_EQ(clone->m_frustum, source->m_frustum);
    // A slot's matrix keeps its translation in the fourth column, so row 0 holds the x of {1, 2,
    // 10}: the clone took over the placement.
    EXPECT_EQ(clone->m_combiner.SlotRecord(0).m[0][3], 1);
}

TEST_F(GrModelTest, ColourAlphaAndVisibility) {
    HGrGeoset geosets[2] = {Triangle(), Triangle()};
    HGrMaterial materials[2] = {Material(0, 2), Material(0, 2)};
    const unsigned visible[2] = {1, 0};
    const uint32_t colours[2] = {0xFF102030, 0x80405060};
    m_models.push_back(GrModelCreate(2, geosets, materials, visible, colours));
    const CIGrModel* model = IGrModelFromHandle(m_models.back());
    EXPECT_EQ(model->m_submodel[1].visible, 0u);
    // Setting alpha replaces the top byte in all submodels and keeps their red, green and blue:
    // 0xFF102030 becomes 0x00102030 and 0x80405060 becomes 0x00405060.
    GrModelSetAlpha(m_models.back(), 0);
    EXPECT_EQ(model->m_submodel[0].colour, 0x00102030u);
    EXPECT_EQ(model->m_submodel[1].colour, 0x00405060u);
    const uint32_t red = 0xFFFF0000;
    GrModelSetSubmodelColor(m_models.back(), 1, &red);
    EXPECT_EQ(model->m_submodel[1].colour, red);
    GrModelSetSubmodelVisible(m_models.back(), 1, 1);
    EXPECT_EQ(model->m_submodel[1].visible, 1u);
    // The model has submodels 0 and 1, so 2 is the first index out of range.
    EXPECT_DEATH(GrModelSetSubmodelColor(m_models.back(), 2, &red), "index < m_submodel.Count");
}

TEST_F(GrModelTest, SubmodelConstantsStaySortedByKey) {
    HGrModel model = Model(Triangle(), Material(0, 2), {0, 0, 10});
    const uint32_t a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
    // Keys arrive as 9, 3, 6, 3. The second 3 finds its entry and overwrites it, so three
    // constants remain, in the order 3, 6, 9.
    for (uint32_t key : {9u, 3u, 6u, 3u}) GrModelSetSubmodelConstant(model, 0, key, key == 3 ? b : a);
    const GrSubmodel& s = IGrModelFromHandle(model)->m_submodel[0];
    ASSERT_EQ(s.constantCount, 3u);
    EXPECT_EQ(s.constants[0].key, 3u);
    EXPECT_EQ(s.constants[0].value[3], 8u);
    EXPECT_EQ(s.constants[1].key, 6u);
    EXPECT_EQ(s.constants[2].key, 9u);
}

namespace {
// Key and first value word of the constants seen, as flat pairs. The hook is a plain function and
// has no fixture to write to, hence a static; a test clears it before installing the hook.
std::vector<uint32_t> s_seenConstants;
// Reads the constants of each draw item as the back end runs the batch.
void ReadConstants(uint32_t, const DdiCmd* cmd) {
    if (cmd->type != DDI_CMD_DRAW_BATCH) return;
    // The draw items follow the batch header directly. cmd->bytes is the size of that header,
    // while batchBytes is counted from the start of cmd and so includes it.
    const uint8_t* at = (const uint8_t*)cmd + cmd->bytes;
    const uint8_t* end = (const uint8_t*)cmd + ((const DdiCmdDrawBatch*)cmd)->batchBytes;
    for (; at < end; at += ((const DdiCmd*)at)->bytes) {
        const DdiCmdBatchDraw* draw = (const DdiCmdBatchDraw*)at;
        // Items of other kinds have a different layout and are passed over; the loop still steps
        // across them by their own size.
        if (draw->type != DDI_CMD_BATCH_DRAW_STATIC) continue;
        // The address is followed only now, while the back end runs the batch, so the block it
        // names must have stayed alive and unchanged since the draw.
        const GrSubmodelConstant* constants = DdiAddrTo<const GrSubmodelConstant>(draw->constants);
        for (unsigned i = 0; i < draw->constantCount; ++i) {
            s_seenConstants.push_back(constants[i].key);
            s_seenConstants.push_back(constants[i].value[0]);
        }
    }
}
} // namespace

TEST_F(GrModelTest, ConstantsChangedAfterTheDrawReachTheBackEndAsDrawn) {
    HGrModel model = Model(Triangle(), Material(0, 2), {0, 0, 10});
    const uint32_t drawn[4] = {11, 0, 0, 0}, later[4] = {22, 0, 0, 0};
    GrModelSetSubmodelConstant(model, 0, 5, drawn);
    GrDeviceDrawModels(m_device, 1, &model, 0);
    // Inserted and replaced between the draw and the flush: the queued item still names the drawn block.
    for (uint32_t key = 1; key < 30; ++key) GrModelSetSubmodelConstant(model, 0, key, later);
    s_seenConstants.clear();
    DdiRecordSetHook(ReadConstants);
    GrDeviceFlush(m_device);
    // The hook is global to the recording back end; left in place it would also see the flush in
    // TearDown.
    DdiRecordSetHook(nullptr);
    // One pair: key 5 with the 11 it had when drawn, though the model by now holds 29 keys set to
    // 22.
    EXPECT_EQ(s_seenConstants, (std::vector<uint32_t>{5, 11}));
    // Blocks replaced while the device held the model are kept for the queued item; after the
    // flush none may be left over.
    EXPECT_EQ(IGrModelFromHandle(model)->m_retired.Count(), 0u);
    GrDeviceDrawModels(m_device, 1, &model, 0);
    s_seenConstants.clear();
    DdiRecordSetHook(ReadConstants);
    GrDeviceFlush(m_device);
    DdiRecordSetHook(nullptr);
    // Keys 1 to 29, two words for each. Key 5 was replaced and not added, so it is no thirtieth.
    EXPECT_EQ(s_seenConstants.size(), 29u * 2);
}

TEST_F(GrModelTest, MergedGeosets) {
    HGrGeoset parts[2] = {Triangle(), Triangle()};
    // Each array is one row of a part's matrix with the translation last: part 0 moves by (10, 20,
    // 30), part 1 by (-5, 0, 0).
    const float x0[4] = {1, 0, 0, 10}, y0[4] = {0, 1, 0, 20}, z0[4] = {0, 0, 1, 30};
    const float x1[4] = {1, 0, 0, -5}, y1[4] = {0, 1, 0, 0}, z1[4] = {0, 0, 1, 0};
    const float tx[3] = {1, 0, 0}, ty[3] = {0, 1, 0};
    const float* xs[2] = {x0, x1};
    const float* ys[2] = {y0, y1};
    const float* zs[2] = {z0, z1};
    const float* txs[2] = {tx, tx};
    const float* tys[2] = {ty, ty};
    HGrMaterial material = Material(0, 2);
    m_models.push_back(GrModelCreateWithTransforms(2, parts, material, xs, ys, zs, txs, tys, 0));
    ASSERT_TRUE(m_models.back());
    const GrSubmodel& s = IGrModelFromHandle(m_models.back())->m_submodel[0];
    const CIGrGeosetData* data = s.geoset->m_data;
    EXPECT_EQ(data->m_vertexCount, 6u);
    ASSERT_EQ(data->m_index.Count(), 6u);
    // The second part's indices are shifted by the three vertices before it: its first index 0
    // becomes 3.
    EXPECT_EQ(data->m_index[3], 3u);
    // The parts have positions only; merging adds the normals.
    EXPECT_TRUE(data->m_fvf & GR_FVF_NORMAL);
    const float* first = (const float*)data->m_vertices.Ptr();
    // The stride is in bytes and the merged vertex is larger than a position, so the fourth vertex
    // is found through m_vertexSize and not by counting floats.
    const float* fourth = (const float*)(data->m_vertices.Ptr() + 3 * data->m_vertexSize);
    // Both parts start with the vertex (-1, -1, 0): x becomes -1 + 10 = 9 and z 0 + 30 = 30, while
    // the second part's x becomes -1 - 5 = -6.
    EXPECT_EQ(first[0], 9);
    EXPECT_EQ(first[2], 30);
    EXPECT_EQ(fourth[0], -6);
}

TEST_F(GrModelTest, MergedGeosetsBeyondSixteenBitIndicesAreRefused) {
    std::vector<float> vertices(3 * 40000, 0.0f);
    // Either part fits 16-bit indices by itself; only the sum of 80000 vertices goes past 65536.
    m_geosets.push_back(GrGeosetCreate(40000, GR_FVF_POSITION, vertices.data(), 0, nullptr, 0));
    HGrGeoset parts[2] = {m_geosets.back(), m_geosets.back()};
    const float x[4] = {1, 0, 0, 0}, y[4] = {0, 1, 0, 0}, z[4] = {0, 0, 1, 0}, t[3] = {0, 0, 0};
    const float* xs[2] = {x, x};
    const float* ys[2] = {y, y};
    const float* zs[2] = {z, z};
    const float* ts[2] = {t, t};
    GrLogCapture log;
    // Comparing the live count shows that a refused merge leaves no half-made model behind.
    const unsigned before = IGrModelLiveCount();
    EXPECT_EQ(GrModelCreateWithTransforms(2, parts, Material(0, 2), xs, ys, zs, ts, ts, 0), nullptr);
    EXPECT_EQ(log.Count(LOG_ERROR, "GrModelCreateWithTransforms: 80000 vertices"), 1u);
    EXPECT_EQ(IGrModelLiveCount(), before);
}

TEST_F(GrModelTest, RayTests) {
    HGrModel model = Model(Triangle(2), Material(0, 2), {0, 0, 10});
    const MathVec3 origin = {0, 0, 0};
    struct Case {
        const char* what;
        MathVec3 direction;
        float start;
        unsigned hit;
        float distance;
    };
    // On a miss the distance keeps its starting value. For the longer direction the expected 10.05
    // is 10 x 1.005, the hit's offset measured along the direction as given; the ray parameter
    // would be 10 / 1.005, about 9.95.
    const Case cases[] = {
        {"straight at it", {0, 0, 1}, 100, 1, 10},
        {"length 1.005 is accepted", {0, 0, 1.005f}, 100, 1, 10.05f},
        {"nearer than the bound: not tested", {0, 0, 1}, 5, 0, 5},
        {"away from it", {0, 0, -1}, 100, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The distance goes in as the bound of the search and comes out as the distance of a hit.
        float distance = c.start;
        EXPECT_EQ(GrModelIntersectRay(model, &origin, &c.direction, 0, &distance, 0), c.hit);
        EXPECT_NEAR(distance, c.distance, 1e-4f);
    }
    // With slope 0, a bound beyond *distance costs no triangle test.
    const unsigned tested = IGrGeosetTrianglesTested();
    const MathVec3 ahead = {0, 0, 1};
    float near = 5;
    GrModelIntersectRay(model, &origin, &ahead, 0, &near, 0);
    EXPECT_EQ(IGrGeosetTrianglesTested(), tested);
    // A length of 1.02 is outside the tolerance that let 1.005 through.
    const MathVec3 tooLong = {0, 0, 1.02f};
    float distance = 100;
    EXPECT_DEATH(GrModelIntersectRay(model, &origin, &tooLong, 0, &distance, 0), "Invalid unit vector");
}

TEST_F(GrModelTest, TexCoordTransformStoresTheSecondTextureTransformAtItsIndex) {
    const HGrModel model = Model(Triangle(), Material(0, 1), {0, 0, 10});
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE2);
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, 1); // the first texture transform is not the one stored
    const MathVec3 scale = {0.04f, 0.04f, 0.04f};
    GrTransformScale(GR_TRANSFORM_TEXTURE2, &scale);
    GrModelSetTexCoordTransform(model, 3);
    const CIGrModel* m = IGrModelFromHandle(model);
    // Storing at index 3 grows the array to four entries; those before it are filled with zeros,
    // not with the identity.
    ASSERT_EQ(m->m_texTransform2.Count(), 4u);
    EXPECT_FLOAT_EQ(m->m_texTransform2[3].m[0][0], 0.04f);
    EXPECT_FLOAT_EQ(m->m_texTransform2[3].m[1][1], 0.04f);
    for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(m->m_texTransform2[i].m[0][0], 0.0f) << i; // never stored
    // The transforms are global and the fixture's TearDown resets only the world transform, so
    // this scale would carry over into later tests.
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE2);
}

// The back ends read a model's texture transforms by the words of a pass: -1 leaves the entry alone, the low
// byte picks the transform; a 2D entry keeps its translation in the third row, a full one is transposed; bump
// stages take the 2 x 2 part of the second transforms.
TEST_F(GrModelTest, BackEndsReadTheTextureTransforms) {
    HGrModel model = Model(Triangle(), Material(0, 1), {0, 0, 10});
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    const MathVec3 offset = {0.25f, 0.5f, 0}, scale = {2, 3, 1};
    // Translate and then scale leaves the offset unscaled: a coordinate is scaled first and moved
    // after, so u = 1 gives 2 x 1 + 0.25 = 2.25.
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, &offset);
    GrTransformScale(GR_TRANSFORM_TEXTURE, &scale);
    GrModelSetTextureTransform(model, 1);
    GrMatrix bump = {{{0.5f, -0.25f, 0, 0}, {0.125f, 0.75f, 0, 0}, {0, 0, 1, 0}}, 0};
    GrTransformSetMatrix(GR_TRANSFORM_TEXTURE2, &bump);
    GrModelSetTextureTransform2(model, 0);
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE2);
    const uint32_t id = IGrModelFromHandle(model)->m_submodel[0].modelId;

    float out[3][16];
    // A value found in none of the transforms, so an entry the back end did not write can be told
    // apart.
    for (auto& m : out)
        for (float& v : m) v = -7;
    // 1 and 0x101 have the same low byte, so both entries read the transform stored at index 1,
    // once as 2D and once in full.
    const uint32_t words[3] = {0xFFFFFFFF, 1, 0x101};
    DdiServiceTableCore.modelGetTransformsEx(id, 3, words, 0x4, &out[0][0]);
    for (float v : out[0]) EXPECT_EQ(v, -7.0f); // untouched
    // The offset stands at elements 8 and 9 in the 2D form and at 12 and 13 in the full one.
    const float flat[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0.25f, 0.5f, 1, 0, 0, 0, 0, 1};
    const float full[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0.25f, 0.5f, 0, 1};
    for (unsigned i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(out[1][i], flat[i]) << i;
        EXPECT_FLOAT_EQ(out[2][i], full[i]) << i;
    }

    float bumpOut[2][4] = {{-7, -7, -7, -7}, {-7, -7, -7, -7}};
    // The low byte of 0x100 is 0, the index where the second transform was stored.
    const uint32_t bumpWords[2] = {0x100, 0xFFFFFFFF};
    DdiServiceTableCore.modelGetTransforms(id, 2, bumpWords, &bumpOut[0][0]);
    // The 2 x 2 part comes out column by column: rows (0.5, -0.25) and (0.125, 0.75) become 0.5,
    // 0.125, -0.25, 0.75.
    const float expected[4] = {0.5f, 0.125f, -0.25f, 0.75f};
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(bumpOut[0][i], expected[i]) << i;
        EXPECT_EQ(bumpOut[1][i], -7.0f) << i;
    }
}
