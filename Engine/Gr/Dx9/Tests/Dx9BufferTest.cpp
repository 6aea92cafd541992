// Dx9BufferTest.cpp: vertex format codes and declarations, the lock hints, and geosets and dynasets built
// into the stand-in device's buffers: cached once, skinned on the CPU, depth sorted, released, and given
// back before a reset.
#include "Engine/Gr/Dx9/Tests/Dx9TestSupport.h"
#include "Engine/Gr/Tests/DdiGeometryFake.h"

using namespace IDx9;

namespace {

// Drives the buffer and vertex format code against a fake device, then checks the device's
// journal, the bytes left in the buffers and the core's counters. A test puts a geoset or dynaset
// into g_geometry, has it built into a DdiDrawBuffers and looks at the result. Present ends a
// frame and runs the upkeep that frees released space. Failures are armed just before the call
// that should meet them, since the next matching call uses them up.
constexpr uint32_t P = GR_FVF_POSITION, G = GR_FVF_GROUP, N = GR_FVF_NORMAL, F = GR_FVF_TANGENT_FRAME;

class DxBuffer : public DxFixture {
protected:
    void SetUp() override {
        DxFixture::SetUp();
        ASSERT_EQ(Update(0x2b8d), DDI_STATUS_OK);
        FakeGeometryServices(&IDx9::g_services);
        // Cleared last, so that the calls made while creating the device do not enter the counts a
        // test takes.
        PlatD3d9FakeClearJournal();
    }
    DdiDrawBuffers Geoset(uint32_t id, uint32_t itemFlags = 0, uint32_t stateFlags = 0) {
        DdiDrawBuffers out;
        IDxBufferBuildGeoset(m_context, stateFlags, FakeItem(DDI_CMD_BATCH_DRAW_STATIC, id, itemFlags), &out);
        return out;
    }
    // The bytes of alloc in its buffer.
    std::vector<uint8_t> Bytes(const DxBufferAlloc* alloc) {
        CPlatD3d9Buffer* object = (CPlatD3d9Buffer*)alloc->buffer->object;
        void* data = nullptr;
        // This locks the device object directly, not through IDxBufferLock, yet the journal still
        // records it. A test that counts locks must add its own reads.
        EXPECT_EQ(object->Lock(alloc->offset, alloc->used, &data, 0), PLAT_D3D_OK);
        std::vector<uint8_t> bytes((uint8_t*)data, (uint8_t*)data + alloc->used);
        object->Unlock();
        return bytes;
    }
};

TEST_F(DxBuffer, CodesStridesAndHowTheyAreSet) {
    struct Case {
        uint32_t gr, code, stride;
        std::vector<uint16_t> declOffsets; // empty: set as a flexible format
    };
    // The strides add up from the offsets: the third case is 12 bytes of position, three packed
    // vectors of 4 and two texture coordinates of 8, so 12 + 12 + 16 = 40. The fourth is 12 + 4 +
    // 12 + 8 = 36.
    const Case cases[] = {
        {P | N | GR_FVF_TEXCOORDS(1), 0x112, 32, {}},
        {P | G | N | GR_FVF_TEXCOORDS(1), 0x8116, 36, {}},
        {P | F | GR_FVF_TEXCOORDS(2), 0x40202, 40, {0, 12, 16, 20, 24, 32}},
        {P | G | GR_FVF_TANGENT | GR_FVF_TEXCOORDS(1), 0x18106, 36, {0, 12, 16, 28}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gr);
        EXPECT_EQ(IDxFvfFromGr(c.gr), c.code);
        EXPECT_EQ(GrFvfGetVertexSize(c.gr), c.stride);
        IDxFvfSet(m_context, c.code);
        std::vector<uint16_t> offsets;
        for (const PlatD3dVertexElement& element : PlatD3d9FakeDeclaration())
            offsets.push_back(element.offset);
        EXPECT_EQ(offsets, c.declOffsets);
        // Once a declaration is in force the device reports format 0, so a nonzero format here
        // means the flexible path was taken.
        EXPECT_EQ(PlatD3d9FakeDevice().fvf, c.declOffsets.empty() ? c.code : 0u);
    }
    // The comma expression sets the format before the declaration is read. It has to be set again
    // because the last case left another declaration in force.
    const std::vector<PlatD3dVertexElement> frame =
        (IDxFvfSet(m_context, 0x40202), PlatD3d9FakeDeclaration());
    ASSERT_EQ(frame.size(), 6u);
    const uint8_t usages[] = {PLAT_D3DDECLUSAGE_POSITION, PLAT_D3DDECLUSAGE_NORMAL,
                              PLAT_D3DDECLUSAGE_TANGENT,  PLAT_D3DDECLUSAGE_BINORMAL,
                              PLAT_D3DDECLUSAGE_TEXCOORD, PLAT_D3DDECLUSAGE_TEXCOORD};
    for (unsigned i = 0; i < 6; ++i) EXPECT_EQ(frame[i].usage, usages[i]);
    EXPECT_EQ(frame[5].usageIndex, 1u);
    EXPECT_EQ(PlatD3d9FakeDevice().declarations, 2u); // one per code, however often it is set
}

TEST_F(DxBuffer, ARefusedDeclarationLeavesThePreviousFormat) {
    IDxFvfSet(m_context, 0x112);
    PlatD3d9FakeFail("CreateVertexDeclaration", PLAT_E_FAIL);
    IDxFvfSet(m_context, 0x40202);
    EXPECT_EQ(PlatD3d9FakeDevice().fvf, 0x112u);
    IDxFvfSet(m_context, 0x40202); // tried again, and cached
    EXPECT_EQ(PlatD3d9FakeDevice().fvf, 0u);
    // The refused attempt left no entry behind, which is why the second call could try again and
    // store the only one.
    EXPECT_EQ(m_context->decls.Count(), 1u);
}

TEST_F(DxBuffer, UnmappedFlagsAreFatal) {
    // A death test runs its statement in a child process and matches the text against what that
    // process prints. The first set of flags has no position; the second asks for a normal beside
    // a tangent frame, which already carries one.
    EXPECT_DEATH(IDxFvfFromGr(G | N), "currFlag");
    EXPECT_DEATH(IDxFvfFromGr(P | F | N), "GR_FVF_NORMAL");
}

TEST_F(DxBuffer, LockHintsOfAFrame) {
    struct Case {
        uint32_t compat;
        bool dynamic;
        std::vector<uint32_t> flags; // of three locks in one frame
    };
    // In Direct3D 9 terms 0x2800 is discard and 0x1800 no-overwrite, both without the system lock.
    // Only the first lock of a dynamic buffer in a frame may discard; a later discard would throw
    // away data written earlier in that frame.
    const Case cases[] = {
        {0, true, {0x2800, 0x1800, 0x1800}},
        {0, false, {0x1800, 0x1800, 0x1800}},
        {COMPAT_NO_LOCK_HINTS, true, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.compat + c.dynamic);
        m_context->info.compatFlags = c.compat;
        PlatD3d9FakeClearJournal();
        for (unsigned i = 0; i < 3; ++i) {
            DxBufferAlloc* alloc = IDxBufferAllocate(m_context, true, 16, 4, c.dynamic);
            ASSERT_TRUE(IDxBufferLock(m_context, alloc));
            IDxBufferUnlock(alloc);
            char line[64];
            // The size is 16 * 4 = 64 bytes. As the line includes the offset, a count of one also
            // shows that locks with equal flags got separate places.
            snprintf(line, sizeof(line), "Lock vertex %u 64 flags 0x%x", alloc->offset, c.flags[i]);
            EXPECT_EQ(PlatD3d9FakeJournalCount(line), 1u) << line;
        }
        // Ends the frame, so that the next case starts with a first lock of its own.
        IDxBufferFrame(m_context);
    }
}

TEST_F(DxBuffer, AStaticGeosetIsWrittenOnceAndCountedEveryDraw) {
    g_geometry.geosets[3] = MakeGeoset(P | N, 4, {}, {0, 1, 2, 2, 1, 3});
    for (unsigned frame = 0; frame < 100; ++frame) {
        const DdiDrawBuffers out = Geoset(3);
        ASSERT_TRUE(out.vertex && out.index);
        EXPECT_EQ(out.format, 0x12u);
        EXPECT_EQ(out.vertexCount, 4u);
        DrawSelection selection = {};
        IDxBufferSetStream(m_context, &selection, out.vertex);
        IDxBufferSetIndices(m_context, &selection, out.index);
        ASSERT_EQ(Present(), DDI_STATUS_OK);
    }
    EXPECT_EQ(PlatD3d9FakeJournalCount("CreateVertexBuffer"), 1u);
    // One lock for the vertices and one for the indices, both in the first frame; the other 99 use
    // the cached data.
    EXPECT_EQ(PlatD3d9FakeJournalCount("Lock"), 2u);
    EXPECT_EQ(g_geometry.geosetIndexCalls, 1u);
    EXPECT_EQ(g_geometry.marked, std::vector<uint32_t>{3});
    // Counted per draw, not per write: 100 frames * 4 vertices = 400.
    EXPECT_EQ(g_geometry.counters[GR_COUNTER_VERTICES_HARDWARE_TRANSFORM], 400u);
    EXPECT_EQ(g_geometry.counters[GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM], 0u);
}

TEST_F(DxBuffer, TheLargestGroupDecidesCpuSkinningWhereverItIs) {
    ASSERT_EQ(m_context->skinningMatrices, 67u); // (256 constants - 53) / 3
    struct Case {
        std::vector<uint32_t> groups;
        uint32_t compat;
        bool cpu;
    };
    // With 67 matrices the usable groups are 0 to 66, so 66 still goes to the hardware and 70 does
    // not. The last case would fit, but its compatibility flag forces the CPU.
    const Case cases[] = {
        {{0, 10, 70}, 0, true}, // the largest last
        {{70, 10, 0}, 0, true}, // the largest first: the last vertex alone would say no
        {{0, 10, 66}, 0, false},
        {{0, 1, 2}, COMPAT_CPU_SKINNING, true},
    };
    uint32_t id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(id);
        m_context->info.compatFlags = c.compat;
        g_geometry.geosets[id] = MakeGeoset(P | G, 3, c.groups, {0, 1, 2});
        g_geometry.counters.clear();
        for (unsigned draw = 0; draw < 3; ++draw) {
            const DdiDrawBuffers out = Geoset(id);
            ASSERT_TRUE(out.vertex);
            EXPECT_EQ(out.dynamicVertices, c.cpu);
            EXPECT_EQ((out.format & 0xE) == 0x6, !c.cpu); // the blend index stays only for the hardware
            if (c.cpu) {
                // Moved by their group's matrix: x = vertex index + group.
                const std::vector<uint8_t> bytes = Bytes(out.vertex);
                for (unsigned v = 0; v < 3; ++v) {
                    float x;
                    // The step is 12 bytes because CPU skinning drops the group and leaves only
                    // the position. For groups 0, 10, 70 the x values are 0, 11 and 72.
                    memcpy(&x, bytes.data() + 12 * v, 4);
                    EXPECT_EQ(x, (float)(v + c.groups[v]));
                }
            }
        }
        // Vertices skinned on the CPU are not kept with the geoset, so each draw writes them anew.
        EXPECT_EQ(m_context->bufferAllocator->FindGeoset(id)->vertex == nullptr, c.cpu);
        // Three draws of 3 vertices make 9, on the counter of whichever side transforms them.
        EXPECT_EQ(g_geometry.counters[c.cpu ? GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM
                                            : GR_COUNTER_VERTICES_HARDWARE_TRANSFORM],
                  9u);
        ++id;
    }
}

TEST_F(DxBuffer, DepthSortedIndicesAreWrittenEveryDrawBackToFront) {
    // Triangle 0 near (z 1), triangle 1 far (z 5).
    g_geometry.geosets[4] = MakeGeoset(P, 6, {}, {0, 1, 2, 3, 4, 5}, {1, 1, 1, 5, 5, 5});
    for (unsigned draw = 0; draw < 2; ++draw) {
        const DdiDrawBuffers out = Geoset(4, DDI_SORT_CENTRE);
        ASSERT_TRUE(out.index);
        const std::vector<uint8_t> bytes = Bytes(out.index);
        const std::vector<uint16_t> indices((const uint16_t*)bytes.data(), (const uint16_t*)bytes.data() + 6);
        // Whole triangles change places; the order of the indices inside each one stays, and with
        // it the winding.
        EXPECT_EQ(indices, (std::vector<uint16_t>{3, 4, 5, 0, 1, 2}));
        EXPECT_FALSE(m_context->bufferAllocator->FindGeoset(4)->index);
        EXPECT_TRUE(m_context->bufferAllocator->FindGeoset(4)->vertex);
    }
    EXPECT_EQ(PlatD3d9FakeJournalCount("Lock index"), 4u); // two writes, and the test's two reads
    EXPECT_EQ(PlatD3d9FakeJournalCount("Lock vertex"), 1u);
}

TEST_F(DxBuffer, AReleasedGeosetWaitsForTheNextUpkeep) {
    g_geometry.geosets[2] = MakeGeoset(P, 3, {}, {0, 1, 2});
    const DdiDrawBuffers out = Geoset(2);
    DdiBuffer* buffer = out.vertex->buffer;
    DdiCmdRelease release = MakeDxCmd<DdiCmdRelease>(DDI_CMD_RELEASE);
    release.objectType = DDI_GEOSET;
    release.id = 2;
    EXPECT_EQ(Run(release), DDI_STATUS_OK);
    // Three positions of 12 bytes.
    EXPECT_EQ(buffer->inUse, 36u); // still there until the upkeep
    EXPECT_FALSE(m_context->bufferAllocator->FindGeoset(2)->vertex);
    release.id = 99; // never drawn
    EXPECT_EQ(Run(release), DDI_STATUS_OK);
    DrawSelection selection = {};
    // The released allocation can still be bound in the same frame, which is why its space may not
    // be reused before the upkeep.
    IDxBufferSetStream(m_context, &selection, out.vertex);
    ASSERT_EQ(Present(), DDI_STATUS_OK);
    EXPECT_EQ(buffer->inUse, 0u);
    EXPECT_EQ(Geoset(2).vertex->buffer, buffer); // drawn again: rebuilt
}

TEST_F(DxBuffer, ADynasetIsWrittenEveryDrawIntoDynamicBuffers) {
    g_geometry.dynasets[5] = MakeGeoset(P | GR_FVF_DIFFUSE, 4, {}, {0, 1, 2});
    DdiDrawBuffers out;
    IDxBufferBuildDynaset(m_context, FakeItem(DDI_CMD_BATCH_DRAW_DYNAMIC, 5), &out);
    ASSERT_TRUE(out.vertex && out.index);
    EXPECT_EQ(out.format, 0x42u);
    EXPECT_EQ(out.outputWord, 7u);
    EXPECT_EQ(out.vertex->buffer->dynamic, 1u);
    EXPECT_EQ(Bytes(out.vertex), g_geometry.dynasets[5].vertices);
    EXPECT_TRUE(g_geometry.counters.empty()); // only geosets count their vertices
    // A failed index lock leaves the item without data.
    PlatD3d9FakeFail("Lock", PLAT_E_FAIL);
    // out still holds the pointers of the first build, so the null results below show that a
    // failure clears both, not just the one that failed.
    IDxBufferBuildDynaset(m_context, FakeItem(DDI_CMD_BATCH_DRAW_DYNAMIC, 5), &out);
    EXPECT_FALSE(out.vertex);
    EXPECT_FALSE(out.index);
}

TEST_F(DxBuffer, BuffersAreGivenBackSoThatALostDeviceResets) {
    g_geometry.geosets[1] = MakeGeoset(P, 3, {}, {0, 1, 2});
    ASSERT_TRUE(Geoset(1).vertex);
    IDxFvfSet(m_context, 0x40202);
    // Direct3D 9 refuses a reset while default-pool objects are alive, so this makes sure there is
    // something to give back.
    EXPECT_GT(PlatD3d9FakeDevice().liveDefaultObjects, 0u);
    PlatD3d9FakeFail("Present", PLAT_D3DERR_DEVICELOST);
    ASSERT_EQ(Present(), DDI_STATUS_OK);
    // Present answers OK even though the device is lost; it is this clear that performs the reset.
    ASSERT_EQ(Clear(1), DDI_STATUS_OK);
    EXPECT_EQ(PlatD3d9FakeDevice().resets, 1u);
    EXPECT_EQ(PlatD3d9FakeJournalCount("Reset refused"), 0u);
    EXPECT_FALSE(m_context->bufferAllocator);
    EXPECT_EQ(m_context->decls.Count(), 0u);
    EXPECT_TRUE(Geoset(1).vertex); // the next draw builds again
}

TEST_F(DxBuffer, ABufferTheDeviceCannotMakeFallsBackThenGivesNone) {
    // Both refusals are survived: managed resources are evicted once, and the creation that
    // succeeds asks for pool 2, system memory.
    PlatD3d9FakeFail("CreateVertexBuffer", PLAT_D3DERR_OUTOFVIDEOMEMORY, 2);
    DxBufferAlloc* alloc = IDxBufferAllocate(m_context, true, 12, 3, false);
    ASSERT_TRUE(alloc);
    EXPECT_EQ(PlatD3d9FakeJournalCount("EvictManagedResources"), 1u);
    // The request was only 12 * 3 = 36 bytes; the buffer is made far larger so that many
    // allocations can share it.
    EXPECT_EQ(PlatD3d9FakeJournalCount("CreateVertexBuffer 262144 usage 0x208 pool 2"), 1u);
    // An internal driver error gets no such rescue: the caller receives null, the context is
    // marked and one error is logged.
    PlatD3d9FakeFail("CreateIndexBuffer", PLAT_D3DERR_DRIVERINTERNALERROR);
    GrLogCapture log;
    EXPECT_FALSE(IDxBufferAllocate(m_context, false, 2, 3, false));
    EXPECT_EQ(m_context->resourceFailed, 1u);
    EXPECT_EQ(log.Count(LOG_ERROR, "IDxBufferAllocate"), 1u);
}

} // namespace
