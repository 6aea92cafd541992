// FrameCacheTest.cpp: the render cache: the draw stream of a sample interface on the recording device, order
// keys, cache references, invalidation, and what is left after the toolkit ends.
#include "Engine/Frame/Tests/FrameRenderTest.h"

#include "Engine/Gr/GrModelLocal.h"
#include "Engine/Gr/Tests/GrGolden.h"

namespace {

class FrameCache : public FrameRenderTest {
public:
    // A window W holding two same-layer siblings A and B, a frame T of wrapped text beside them and, a depth
    // layer up, a 3D view V; a 3D frame X beside W whose client area is empty (its insets take its whole
    // width); an overlay O created before a popup P.
    void BuildSample() {
        m_w = Named('W', 0, 100, 100, 800, 500, 1 << 0 | 1 << 4 | 1 << 9);
        m_x = Named('X', 0, 900, 100, 100, 100, 1 << 0 | 1 << 4, FRAME_STYLE_3D);
        On(m_x, FRAME_MSG_GET_INSETS, [](const FrameMsgHdr*, uintptr_t, void* result) {
            *(MathRect*)result = {60, 0, 40, 0};
            return 0;
        });
        m_a = Named('A', m_w, 10, 10, 100, 100, 1 << 0 | 1 << 4);
        m_b = Named('B', m_w, 200, 10, 100, 100, 1 << 0 | 1 << 4);
        m_t = Box(m_w, 350, 10, 120, 100);
        On(m_t, FRAME_MSG_CONTENT, [this](const FrameMsgHdr*, uintptr_t, void*) {
            // A background quad named as Named names it, and lines of text in layer 6 over it.
            FrameContentAddMaterial(m_t, {0, 'T', 1, 'T' + 1}, Material(), {0, 0}, {1, 1}, 0, nullptr);
            static const wchar TEXT[] = u"Wrapped text fills the lines of its box";
            const FrameTextMsg record = {TEXT, arrsize(TEXT) - 1, {0, 0, 120, 100}, 0, 0,
                                         0,    nullptr,           nullptr};
            FrameContentAddTextRecord(m_t, &record);
            return 0;
        });
        m_v = Named('V', m_w, 600, 300, 200, 150, 1 << 4, FRAME_STYLE_3D);
        FrameSetDepthLayer(m_v, 1);
        On(m_v, FRAME_MSG_RENDER_3D, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameMsgRender3D* r = (const FrameMsgRender3D*)msg;
            char line[80];
            snprintf(line, sizeof(line), "3d V %.4f %.4f %.4f %.4f", r->viewport.x0, r->viewport.y0,
                     r->viewport.x1, r->viewport.y1);
            NoteDraw(line);
            return 0;
        });
        m_o = Named('O', 0, 50, 50, 50, 50, 1 << 0, FRAME_STYLE_OVERLAY);
        m_p = Named('P', 0, 300, 300, 100, 100, 1 << 0, FRAME_STYLE_POPUP);
    }

    uint32_t m_w = 0, m_x = 0, m_a = 0, m_b = 0, m_t = 0, m_v = 0, m_o = 0, m_p = 0;
};

// Same-key siblings share one draw per layer: the text frame's background draws with its siblings' first
// layers, its wrapped lines (two in the built-in font at 14 units) in the batch of their second; the 3D view
// gets its client viewport and renders before its layers; the empty client area gets no viewport and
// none of its layers 4 to 8; the popup draws above the root's tree and the overlay above the popup.
const char GOLDEN_SAMPLE[] = "view 0.0000 0.0000 1.0000 1.0000\n"
                             "draw W0 X0\n"
                             "draw W4\n"
                             "draw W9\n"
                             "view 0.0000 0.0000 1.0000 1.0000\n"
                             "draw A0 B0 T0\n"
                             "draw A4 B4 line@0,70 line@0,86\n"
                             "view 0.6836 0.5208 0.8789 0.7161\n"
                             "3d V 0.6836 0.5208 0.8789 0.7161\n"
                             "draw V4\n"
                             "view 0.0000 0.0000 1.0000 1.0000\n"
                             "draw P0\n"
                             "draw O0\n"
                             "view 0.0000 0.0000 1.0000 1.0000\n";

TEST_F(FrameCache, TheSampleInterfaceDrawsItsGoldenStream) {
    BuildSample();
    Pass();
    EXPECT_EQ(Stream(), GOLDEN_SAMPLE);
    // Nothing changed: the same batches draw again, with nothing rebuilt.
    Pass();
    EXPECT_EQ(Stream(), GOLDEN_SAMPLE);
    // A 3D view told not to render keeps its viewport and its layers.
    FrameEnableRender3D(m_v, 0);
    Pass();
    std::string expected = GOLDEN_SAMPLE;
    expected.erase(expected.find("3d V"), expected.find("draw V4") - expected.find("3d V"));
    EXPECT_EQ(Stream(), expected);
}

// The batches the sample interface sends the back end, models named as the draw stream names them and each
// batch's items sorted by name; the golden file is Tests/Golden/FrameSampleInterface.txt (TH_UPDATE_GOLDEN=1
// rewrites it). A second pass with nothing changed sends the same batches.
TEST_F(FrameCache, TheSampleInterfaceSendsItsGoldenBatches) {
    BuildSample();
    for (unsigned pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        GrNullDeviceClearDraws(m_device);
        Pass();
        std::vector<HGrModel> drawn(GrNullDeviceGetDrawnModels(m_device, nullptr, 0));
        GrNullDeviceGetDrawnModels(m_device, drawn.data(), (unsigned)drawn.size());
        std::map<uint32_t, std::string> names;
        for (HGrModel model : drawn) names[IGrModelFromHandle(model)->m_id] = Name(model);
        GrGoldenCheck(FRAME_TEST_GOLDEN, "FrameSampleInterface", GrGoldenSortedBatchStream([&](uint32_t id) {
                          const auto found = names.find(id);
                          return found == names.end() ? std::string() : found->second;
                      }));
    }
}

TEST_F(FrameCache, EveryBatchedModelHoldsExactlyOneCacheReference) {
    BuildSample();
    Pass();
    const struct {
        uint32_t* frame;
        unsigned layer;
        int32_t refs;
    } cases[] = {{&m_w, 0, 1}, {&m_w, 4, 1}, {&m_w, 9, 1}, {&m_x, 0, 1}, {&m_x, 4, 0}, {&m_a, 0, 1},
                 {&m_b, 4, 1}, {&m_t, 6, 1}, {&m_v, 4, 1}, {&m_p, 0, 1}, {&m_o, 0, 1}};
    for (unsigned round = 0; round < 3; ++round) {
        for (const auto& c : cases) {
            SCOPED_TRACE(Name(LayerModel(*c.frame, c.layer)) + " round " + std::to_string(round));
            EXPECT_EQ(Info(LayerModel(*c.frame, c.layer)).cacheRefs, c.refs);
        }
        // A content change drops every batch; the next render takes the references again, once.
        FrameContentInvalidateLayers(m_a, 1 << 4);
        Pass();
    }
    // Hiding W drops its subtree from the draw list and its models from the layers and the batches.
    GrNullDeviceClearDraws(m_device);
    FrameShow(m_w, 0);
    Pass();
    const std::string stream = Stream();
    EXPECT_EQ(stream.find("W"), std::string::npos);
    EXPECT_EQ(stream.find("A"), std::string::npos);
    EXPECT_EQ(LayerModel(m_w, 0), nullptr);
}

TEST_F(FrameCache, OrderKeysFollowTheTreeAndTheDepthLayers) {
    BuildSample();
    Pass();
    const struct {
        uint32_t* frame;
        int32_t key;
    } cases[] = {{&m_w, 1}, {&m_x, 1}, {&m_a, 2}, {&m_b, 2}, {&m_t, 2}, {&m_v, 3}, {&m_p, 4}, {&m_o, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(*c.frame);
        EXPECT_EQ(FrameCacheGetOrderKey(FrameFromId(*c.frame)), c.key);
    }
    unsigned count = 0;
    CFrame* const* list = FrameCacheGetDrawList(&count);
    std::string order;
    for (unsigned i = 0; i < count; ++i) order += std::to_string(list[i]->msg.m_frameId) + " ";
    // Equal keys keep the walk's order (W before X, A before B before T) on every rebuild.
    const std::string expected = "1 " + std::to_string(m_w) + " " + std::to_string(m_x) + " " +
                                 std::to_string(m_a) + " " + std::to_string(m_b) + " " + std::to_string(m_t) +
                                 " " + std::to_string(m_v) + " " + std::to_string(m_p) + " " +
                                 std::to_string(m_o) + " ";
    EXPECT_EQ(order, expected);
    // A hidden frame's children are gone with it; interface frames (every frame, until it says otherwise) go
    // while the interface is hidden, not their children.
    FrameShow(m_w, 0);
    EXPECT_EQ(FrameCacheGetOrderKey(FrameFromId(m_a)), 0);
    FrameShow(m_w, 1);
    FrameSetCacheExclude(m_a, 0);
    FrameShowInterface(0);
    FrameCacheGetDrawList(&count);
    EXPECT_EQ(FrameFromId(m_w)->cacheEntry.m_drawnSerial == FrameCacheDrawListSerial(), false);
    EXPECT_EQ(FrameCacheGetOrderKey(FrameFromId(m_a)), 2);
    FrameShowInterface(1);
}

TEST_F(FrameCache, NothingIsLeftAfterTheToolkitEnds) {
    BuildSample();
    Pass();
    FrameContentInvalidateLayers(m_b, 1 << 0);
    Pass();
    HandleClose(m_material);
    m_material = nullptr;
    FrameSystemShutdown();
    // The device keeps the texture of the cursor it shows until it is told to show another.
    GrDeviceSetCursor(m_device, nullptr, nullptr);
    for (unsigned kind = 0; kind < GR_NULL_OBJECT_KINDS; ++kind) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(GrNullLiveCount(kind), 0u);
    }
}

} // namespace
