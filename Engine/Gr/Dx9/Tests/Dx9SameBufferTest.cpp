// Dx9SameBufferTest.cpp: both back ends fed the same geosets, dynasets, releases and frames lay out the
// same allocations, answer the same statuses and count the same vertices.
#include "Engine/Gr/Dx9/Tests/Dx9TestSupport.h"
#include "Engine/Gr/Gles3/Tests/GlTestSupport.h"
#include "Engine/Gr/Tests/DdiGeometryFake.h"

namespace {

constexpr uint32_t POS = GR_FVF_POSITION, GROUP = GR_FVF_GROUP, NORMAL = GR_FVF_NORMAL;

// One allocation as laid out, or all zero for none.
struct Layout {
    // Of these six values only dedicated is worked out: it is 1 when the buffer behind the
    // allocation has a size other than DDI_BUFFER_CLASS_SIZE.
    uint32_t offset, size, stride, used, dynamic, dedicated;
    bool operator==(const Layout&) const = default;
};
// Copies the numbers out instead of keeping the pointer. A null allocation and an allocation
// without a buffer both give all zeros, so they compare equal to each other.
Layout LayoutOf(const DdiBufferAlloc* alloc) {
    if (!alloc || !alloc->buffer) return {};
    return {alloc->offset,          alloc->size,
            alloc->stride,          alloc->used,
            alloc->buffer->dynamic, alloc->buffer->size != DDI_BUFFER_CLASS_SIZE};
}

// Holds two layouts per build, vertices then indices. Five builds a frame over three frames make
// 30 layouts, and two entry calls a frame make 6 statuses.
struct FedRun {
    std::vector<Layout> layouts;
    std::vector<uint32_t> statuses;
    uint64_t hardware = 0, software = 0;
};

// The back end under test: its build calls and its entry.
struct Backend {
    // These are plain function pointers, so the lambdas passed in must capture nothing. Each of
    // them looks its context up again on every call.
    void (*geoset)(uint32_t stateFlags, const DdiCmdBatchDraw& item, DdiDrawBuffers* out);
    void (*dynaset)(const DdiCmdBatchDraw& item, DdiDrawBuffers* out);
    uint32_t (*entry)(uint32_t contextIndex, uint32_t bytes, const void* buffer);
};

FedRun Feed(const Backend& backend) {
    // Both runs count into the same g_geometry, so without this the second run would start from
    // the first one's totals.
    g_geometry.counters.clear();
    FedRun run;
    auto keep = [&run](const DdiDrawBuffers& out) {
        run.layouts.push_back(LayoutOf(out.vertex));
        run.layouts.push_back(LayoutOf(out.index));
    };
    DdiCmdRelease release = MakeDxCmd<DdiCmdRelease>(DDI_CMD_RELEASE);
    release.objectType = DDI_GEOSET;
    DdiCmdValue present = MakeDxCmd<DdiCmdValue>(DDI_CMD_PRESENT);
    for (unsigned frame = 0; frame < 3; ++frame) {
        // One DdiDrawBuffers serves all five builds of a frame, so keep must read it before the
        // next build writes to it.
        DdiDrawBuffers out;
        for (uint32_t id : {1u, 2u, 3u, 4u}) {
            backend.geoset(id == 3 ? DDI_SHADER_NORMAL : 0,
                           FakeItem(DDI_CMD_BATCH_DRAW_STATIC, id, id == 4 ? DDI_SORT_FARTHEST : 0), &out);
            keep(out);
        }
        backend.dynaset(FakeItem(DDI_CMD_BATCH_DRAW_DYNAMIC, 1), &out);
        keep(out);
        // The middle frame releases geoset 2, which the last frame then builds again. The other
        // two frames release id 50, for which the test defines no geoset.
        release.id = frame == 1 ? 2 : 50;
        run.statuses.push_back(backend.entry(1, sizeof(release), &release));
        run.statuses.push_back(backend.entry(1, sizeof(present), &present));
    }
    run.hardware = g_geometry.counters[GR_COUNTER_VERTICES_HARDWARE_TRANSFORM];
    run.software = g_geometry.counters[GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM];
    return run;
}

class SameBuffers : public DxFixture {};

TEST_F(SameBuffers, BothBackEndsLayOutAndCountAlike) {
    ASSERT_EQ(Update(0x2b8d), DDI_STATUS_OK);
    g_core = FakeCore{};
    g_core.metrics = {{10, 640}, {11, 480}, {6, 0}, {7, 0}};
    DdiServiceTable glServices = FakeServices();
    DdiCmdCreateContext create = MakeCmd<DdiCmdCreateContext>(DDI_CMD_CREATE_CONTEXT);
    create.services = DdiAddrOf(&glServices);
    ASSERT_EQ(SendCmd(1, create), DDI_STATUS_OK);
    DdiCmdValue update = MakeCmd<DdiCmdValue>(DDI_CMD_UPDATE_DEVICE);
    update.value = 0x2b8d;
    ASSERT_EQ(SendCmd(1, update), DDI_STATUS_OK);
    // The order matters: the fakes go into the GL table, the Direct3D 9 table becomes a copy of
    // it, and only then do the two metric entries go back to those of m_services, since the copy
    // overwrites them.
    FakeGeometryServices(&IGles3::g_services);
    IDx9::g_services = IGles3::g_services;
    IDx9::g_services.deviceGetMetric = m_services.deviceGetMetric;
    IDx9::g_services.deviceSetModeMetric = m_services.deviceSetModeMetric;
    g_geometry.geosets[1] = MakeGeoset(POS | NORMAL, 30, {}, {0, 1, 2, 3, 4, 5});
    g_geometry.geosets[2] = MakeGeoset(POS | GROUP, 9, {0, 1, 2, 70, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5});
    g_geometry.geosets[3] = MakeGeoset(POS | GR_FVF_TEXCOORDS(1), 9000, {}, {0, 1, 2}); // a buffer of its own
    g_geometry.geosets[4] = MakeGeoset(POS, 6, {}, {0, 1, 2, 3, 4, 5}, {1, 1, 1, 2, 2, 2});
    g_geometry.dynasets[1] = MakeGeoset(POS | GR_FVF_DIFFUSE, 12, {}, {0, 1, 2});

    const FedRun dx = Feed({[](uint32_t state, const DdiCmdBatchDraw& item, DdiDrawBuffers* out) {
                                IDx9::IDxBufferBuildGeoset(IDx9::IDxDdiGetContext(1), state, item, out);
                            },
                            [](const DdiCmdBatchDraw& item, DdiDrawBuffers* out) {
                                IDx9::IDxBufferBuildDynaset(IDx9::IDxDdiGetContext(1), item, out);
                            },
                            DdiDx9Entry});
    const FedRun gl = Feed({[](uint32_t state, const DdiCmdBatchDraw& item, DdiDrawBuffers* out) {
                                IGles3::IGlBufferBuildGeoset(IGles3::IGlDdiGetContext(1), state, item, out);
                            },
                            [](const DdiCmdBatchDraw& item, DdiDrawBuffers* out) {
                                IGles3::IGlBufferBuildDynaset(IGles3::IGlDdiGetContext(1), item, out);
                            },
                            DdiGlEntry});
    // A fatal check, because the loop below indexes both vectors by the size of the first.
    ASSERT_EQ(dx.layouts.size(), gl.layouts.size());
    for (size_t i = 0; i < dx.layouts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(dx.layouts[i], gl.layouts[i]);
    }
    // The vertices of geoset id are at 2 * (id - 1) within the first frame, so id 3 gives 4.
    EXPECT_EQ(dx.layouts[4].dedicated, 1u); // geoset 3's vertices
    EXPECT_EQ(dx.statuses, gl.statuses);
    EXPECT_EQ(dx.hardware, gl.hardware);
    EXPECT_EQ(dx.software, gl.software);
    // The total is 27. Only geoset 2 may count here, so a second geoset falling back to the CPU
    // would break this check too.
    EXPECT_EQ(dx.software, 3u * 9); // geoset 2 on the CPU, its nine vertices each frame
    EXPECT_EQ(SendCmd(1, MakeCmd<DdiCmd>(DDI_CMD_DESTROY_CONTEXT)), DDI_STATUS_OK);
}

} // namespace
