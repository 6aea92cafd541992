// Dx9PerfHudTest.cpp: the performance overlay on the stand-in: graphs made from the core's data by their
// first sample, curves sized by the back buffer, samples on the scale, the keys, graph choice, release, and
// the labels rendered through the platform's font.
#include "Engine/Gr/Dx9/Dx9PerfHud.h"
#include "Engine/Gr/Dx9/Dx9Shader.h"
#include "Engine/Gr/Dx9/Tests/Dx9TestSupport.h"

#include <cstdio>

namespace {

using IDx9::DxPerfGraph;

// Owns the strings, while the pointer arrays refer into them. A copied FakeGraph therefore still
// points at the names of its source, which has to stay alive.
struct FakeGraph {
    std::u16string title;
    std::vector<std::u16string> names;
    std::vector<uint32_t> colours;
    GrPerfRange range;
    std::vector<std::u16string> toggleNames;
    uint32_t toggles = 0;
    // What the service hands out.
    std::vector<const wchar*> namePtrs, togglePtrs;
};
// The service hands out addresses inside these entries. A std::map does not move its entries when
// others are added, so they stay valid until the next clear.
std::map<uint32_t, FakeGraph> s_graphs;
std::vector<std::pair<uint32_t, uint32_t>> s_togglesSet;
std::vector<uint32_t> s_graphsMarked;

void IgnoreReadBack(void*, uint32_t, const GrImageDims*, const void*, uint32_t, const GrImageDims*,
                    uint32_t) {}

// Runs the overlay against graph data held in the globals above, which the replaced services read
// and write.
class DxPerfHud : public DxFixture {
protected:
    void SetUp() override {
        DxFixture::SetUp();
        Begin();
    }
    // Kept apart from SetUp so that a derived fixture can change a metric after the device fixture
    // is ready but before the first Update reads it.
    void Begin() {
        ASSERT_EQ(Update(0x2b8d), DDI_STATUS_OK);
        // The globals outlive a test, so its graphs and records have to go before the next one
        // starts.
        s_graphs.clear();
        s_togglesSet.clear();
        s_graphsMarked.clear();
        // Graph 3 has two series and two toggles; graph 5 has one series, no toggles and a
        // fractional range. Ids 0 to 2 and 4 stay unused, which leaves null entries in the
        // overlay's table.
        Graph(3, {0, 100}, 2, 2);
        Graph(5, {0, 2.5f}, 1, 0);
        // These replace the entries set up by the device fixture, so they must come after its
        // SetUp. The lambdas capture nothing and work on the globals only.
        IDx9::g_services.perfGraphGetData = [](uint32_t id, const wchar** title, uint32_t* count,
                                               const wchar* const** names, const uint32_t** colours,
                                               const GrPerfRange** range, uint32_t* toggleCount,
                                               const wchar* const** toggleNames, uint32_t* toggles) {
            auto it = s_graphs.find(id);
            *count = it == s_graphs.end() ? 0 : (uint32_t)it->second.names.size();
            *toggleCount = 0;
            // An unknown id answers a count of 0 and leaves title, names, colours and range
            // unwritten, so a caller must look at the count first.
            if (!*count) return;
            FakeGraph& g = it->second;
            *title = g.title.c_str();
            *names = g.namePtrs.data();
            *colours = g.colours.data();
            *range = &g.range;
            *toggleCount = (uint32_t)g.togglePtrs.size();
            *toggleNames = g.togglePtrs.data();
            *toggles = g.toggles;
        };
        IDx9::g_services.perfGraphSetToggles = [](uint32_t id, uint32_t toggles) {
            s_togglesSet.push_back({id, toggles});
        };
        IDx9::g_services.idMarkCreated = [](uint32_t, uint32_t type, uint32_t id) {
            if (type == DDI_PERF_GRAPH) s_graphsMarked.push_back(id);
        };
    }
    // Appends to the entry, so an id is to be filled once after a clear.
    static void Graph(uint32_t id, GrPerfRange range, unsigned series, unsigned toggles) {
        FakeGraph& g = s_graphs[id];
        g.title = u"Frame";
        g.range = range;
        for (unsigned i = 0; i < series; ++i) {
            g.names.push_back(u"Series");
            g.colours.push_back(0xFF00FF00 + i);
        }
        for (unsigned i = 0; i < toggles; ++i) g.toggleNames.push_back(u"Toggle");
        // Pointers are taken only when all names are in. A growing vector moves its strings, and a
        // short string keeps its text inside itself, so earlier pointers would dangle.
        for (auto& name : g.names) g.namePtrs.push_back(name.c_str());
        for (auto& name : g.toggleNames) g.togglePtrs.push_back(name.c_str());
    }
    void Show(uint32_t on) {
        DdiCmdValue cmd = MakeDxCmd<DdiCmdValue>(DDI_CMD_SHOW_PERF_HUD);
        cmd.value = on;
        EXPECT_EQ(Run(cmd), DDI_STATUS_OK);
    }
    // The command carries no count: values must hold one float for each series of the graph, two
    // for graph 3 and one for graph 5. The vector lives until Run has returned.
    void Sample(uint32_t id, std::vector<float> values) {
        DdiCmdUpdatePerfGraph cmd = MakeDxCmd<DdiCmdUpdatePerfGraph>(DDI_CMD_UPDATE_PERF_GRAPH);
        cmd.graphId = id;
        cmd.values = DdiAddrOf(values.data());
        EXPECT_EQ(Run(cmd), DDI_STATUS_OK);
    }
    // Calls the window event handler directly instead of sending a command. The meaning of a
    // depends on the type: the character for a key, or whether shift is held for Tab.
    void Event(uint32_t type, int32_t a) {
        const GrWindowEvent event = {type, a, 0, m_context->devWindow};
        IDx9::IDxDeviceWindowEvent(&event, m_context);
    }
    void ReleaseGraph(uint32_t id) {
        DdiCmdRelease cmd = MakeDxCmd<DdiCmdRelease>(DDI_CMD_RELEASE);
        cmd.objectType = DDI_PERF_GRAPH;
        cmd.id = id;
        EXPECT_EQ(Run(cmd), DDI_STATUS_OK);
    }
    // Null when there is no overlay yet, when the id is beyond the table, or when the entry is
    // empty. It never makes a graph.
    DxPerfGraph* Graph(uint32_t id) {
        IDx9::DxPerfHud* hud = m_context->perfHud;
        return hud && id < hud->graphs.Count() ? hud->graphs[id] : nullptr;
    }
    // The overlay's draw calls of one present.
    std::vector<std::string> Drawn() {
        // Clearing first limits the answer to one present. That present is a real one, so it also
        // builds curves and labels that are made on drawing, and several tests call Drawn just for
        // that.
        PlatD3d9FakeClearJournal();
        EXPECT_EQ(Present(), DDI_STATUS_OK);
        std::vector<std::string> drawn;
        for (const std::string& line : PlatD3d9FakeJournal())
            if (line.rfind("DrawPrimitiveUP", 0) == 0) drawn.push_back(line.substr(0, line.find(" ->")));
        return drawn;
    }
};

TEST_F(DxPerfHud, CurvesFollowTheBackBufferAndTheCursorWraps) {
    Show(1);
    Sample(3, {50, 50});
    DxPerfGraph* graph = Graph(3);
    ASSERT_TRUE(graph);
    EXPECT_EQ(s_graphsMarked, std::vector<uint32_t>{3});
    EXPECT_EQ(graph->curves.Count(), 0u); // made by the first draw
    const std::vector<std::string> drawn = Drawn();
    ASSERT_EQ(graph->curves.Count(), 2u);
    EXPECT_EQ(graph->curves[0].Count(), 304u);
    // Primitive 3 is a line strip, so 304 points give 303 lines, once for each of the two series.
    // Format 0x44 is a transformed position of four floats plus a colour, 20 bytes.
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "DrawPrimitiveUP 3 303 stride 20 fvf 0x44"), 2);
    for (int i = 0; i < 310; ++i) Sample(3, {50, 50});
    // 310 - 304 = 6. The sample before the first draw is not counted, because there were no curves
    // to put it in; otherwise the cursor would stand at 7.
    EXPECT_EQ(graph->cursor, 6u);

    // Values on the scale: above max on the top line, below min on the bottom line, the middle between.
    struct Case {
        float value;
        float y;
    };
    const float top = graph->top, bottom = graph->bottom;
    // A fifth and four fifths of the 600 lines. Screen y grows downwards, so the top has the
    // smaller number and the value 50 lands at 300.
    EXPECT_EQ(top, 120.0f);
    EXPECT_EQ(bottom, 480.0f);
    const Case cases[] = {{150, top}, {100, top}, {-5, bottom}, {0, bottom}, {50, (top + bottom) / 2}};
    for (const Case& c : cases) {
        // Read before the sample, which writes at the cursor and then moves it on.
        const uint32_t at = graph->cursor;
        Sample(3, {c.value, 0});
        EXPECT_EQ(graph->curves[0][at].y, c.y) << c.value;
        EXPECT_EQ(graph->curves[1][at].y, bottom);
    }
}

TEST_F(DxPerfHud, DrawsWithThePlainStateAtPresentAndReadBack) {
    Show(1);
    Sample(3, {50, 50});
    // What a frame's draw may leave behind: a pixel program and its own blending.
    const uint32_t pixel[] = {0xFFFF0200, 0x0000FFFF};
    // The first word has the bits of the two blend states, and 2 and 1 are Direct3D's ONE and
    // ZERO. As this differs from the overlay's blending, the overlay has to set its own again,
    // where it shows in the journal.
    const uint32_t opaque[] = {1u << D3DRS_SRCBLEND | 1u << D3DRS_DESTBLEND, 0, 2, 1};
    // The overlay is drawn on both paths, and each must restore the plain state for itself, so the
    // leftovers are put back for each round.
    for (const char* when : {"present", "read-back"}) {
        SCOPED_TRACE(when);
        CPlatD3d9Shader* shader = nullptr;
        ASSERT_EQ(m_context->device->CreatePixelShader(pixel, &shader), PLAT_D3D_OK);
        m_context->pixelShader = shader;
        ASSERT_TRUE(IDx9::IDxShaderApplyRenderBlock(m_context, std::size(opaque), opaque));
        PlatD3d9FakeClearJournal();
        if (when[0] == 'p') {
            EXPECT_EQ(Present(), DDI_STATUS_OK);
        } else {
            DdiCmdReadBackBuffer cmd = MakeDxCmd<DdiCmdReadBackBuffer>(DDI_CMD_READ_BACK_BUFFER);
            cmd.convert = DdiAddrOf((const void*)&IgnoreReadBack);
            EXPECT_EQ(Run(cmd), DDI_STATUS_OK);
        }
        const std::vector<std::string> journal = PlatD3d9FakeJournal();
        const auto at = [&journal](const std::string& prefix) {
            for (size_t i = 0; i < journal.size(); ++i)
                if (journal[i].rfind(prefix, 0) == 0) return (long)i;
            return -1L;
        };
        const long firstDraw = at("DrawPrimitiveUP");
        // Without a draw the position is -1, and the comparisons of order below would mean
        // nothing.
        ASSERT_GE(firstDraw, 0);
        for (const char* call :
             {"SetPixelShader none", "SetRenderState 19 5", "SetRenderState 20 6", "SetRenderState 27 1"}) {
            const long i = at(call);
            EXPECT_GE(i, 0) << call;
            EXPECT_LT(i, firstDraw) << call;
        }
        // The context's record must be cleared along with the device, or a later draw could take
        // the old program for still bound.
        EXPECT_EQ(m_context->pixelShader, nullptr);
        shader->Release();
    }
}

TEST_F(DxPerfHud, EmptyRangeSamplesOnTheBottomLine) {
    // The copy's name pointers still refer to graph 5's strings, which stay in the map for the
    // whole test.
    s_graphs[7] = s_graphs[5];
    s_graphs[7].range = {10, 10};
    Show(1);
    Sample(7, {10});
    // Makes the curves; a sample sent before this has nowhere to go.
    Drawn();
    DxPerfGraph* graph = Graph(7);
    ASSERT_TRUE(graph);
    Sample(7, {12});
    // The range has no width, so (12 - 10) / 0 must not decide the place. The point is at index 0,
    // as the sample that made the graph did not move the cursor.
    EXPECT_EQ(graph->curves[0][0].y, graph->bottom);
}

TEST_F(DxPerfHud, ScaleLabels) {
    struct Case {
        float min, max;
        unsigned i;
        const char* text;
    };
    // Row i of ten reads min + (max - min) * i / 10: for 5 to 25, row 5 is 5 + 20 * 5 / 10 = 15.
    // The narrow range up to 2.5 gets two decimals, the wider ones none.
    const Case cases[] = {
        {0, 100, 1, "10"}, {0, 100, 10, "100"}, {0, 2.5f, 1, "0.25"}, {0, 2.5f, 10, "2.50"}, {5, 25, 5, "15"},
    };
    for (const Case& c : cases) {
        char text[32];
        IDx9::IDxPerfHudScaleText(c.min, c.max, c.i, text, sizeof(text));
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(DxPerfHud, SystemCharactersFlipToggles) {
    // Set before the first sample, because that is when the graph takes over its data.
    s_graphs[3].toggles = 0x2;
    Show(1);
    Sample(3, {1, 1});
    Drawn();
    struct Case {
        int32_t character;
        uint32_t toggles; // after the key
    };
    // Digits are bits 0 to 9 and letters go on from a = 10, modulo 32: v is 31, w is 32 and so bit
    // 0 again, z is 35 and so bit 3. Each row builds on the toggles left by the one before;
    // capitals are ignored.
    const Case cases[] = {
        {'0', 0x3},        {'w', 0x2}, // Alt+W flips bit 0, as Alt+0 does
        {'a', 0x402},      {'v', 0x80000402},
        {'z', 0x8000040A}, {'!', 0x8000040A}, // not a key of the overlay
        {'W', 0x8000040A},
    };
    for (const Case& c : cases) {
        Event(GR_WINDOW_EVENT_SYSCHAR, c.character);
        EXPECT_EQ(Graph(3)->toggles, c.toggles) << (char)c.character;
    }
    // Seven keys, but the last two change nothing and must not reach the service.
    EXPECT_EQ(s_togglesSet.size(), 5u);
    EXPECT_EQ(s_togglesSet.back(), std::make_pair(3u, 0x8000040Au));
    // A flip marks the graph, and the next present clears the mark.
    EXPECT_EQ(Graph(3)->dirty, 1u);
    Drawn();
    EXPECT_EQ(Graph(3)->dirty, 0u);
}

TEST_F(DxPerfHud, TabShowsNothingUntilTheFirstSampleAndSamplesBeforeTheOverlayAreLost) {
    Sample(3, {1, 1}); // no overlay yet: lost
    // The lost sample did not even make the graph, since graphs are made only while an overlay
    // exists.
    EXPECT_TRUE(s_graphsMarked.empty());
    Show(1);
    Event(GR_WINDOW_EVENT_TAB, 0);
    EXPECT_TRUE(Drawn().empty());
    Sample(3, {1, 1});
    EXPECT_FALSE(Drawn().empty());
    EXPECT_EQ(m_context->perfHud->current, 3u);
    Sample(5, {1});
    Event(GR_WINDOW_EVENT_TAB, 0);
    EXPECT_EQ(m_context->perfHud->current, 5u);
    Event(GR_WINDOW_EVENT_TAB, 0); // wraps past the null entries
    EXPECT_EQ(m_context->perfHud->current, 3u);
    // From 3 it steps back over the empty entries 2, 1 and 0, then wraps to 5.
    Event(GR_WINDOW_EVENT_TAB, 1); // with shift: back, wrapping from 0 to the last
    EXPECT_EQ(m_context->perfHud->current, 5u);
    // Hidden: nothing drawn; shown again: drawn.
    Show(0);
    EXPECT_TRUE(Drawn().empty());
    // No new sample is needed: hiding keeps the graphs and the current choice.
    Show(1);
    EXPECT_FALSE(Drawn().empty());
}

TEST_F(DxPerfHud, ReleaseDeletesTheGraphAndChoosesTheNext) {
    Show(1);
    Sample(3, {1, 1});
    Sample(5, {1});
    Drawn();
    ASSERT_EQ(m_context->perfHud->current, 3u);
    ReleaseGraph(3);
    EXPECT_EQ(Graph(3), nullptr);
    // Releasing the current graph moves the choice on, so the overlay does not go on pointing at a
    // deleted entry.
    EXPECT_EQ(m_context->perfHud->current, 5u);
    ReleaseGraph(40); // beyond the table: ignored
    ReleaseGraph(5);
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(DxPerfHud, LabelsAreWhiteTextWithCoverageAsAlpha) {
    Show(1);
    Sample(3, {1, 1});
    // The labels are rendered by the first draw, so there is nothing to look at before it.
    Drawn();
    DxPerfGraph* graph = Graph(3);
    ASSERT_TRUE(graph);
    for (unsigned label = 0; label < IDx9::HUD_LABELS; ++label) {
        SCOPED_TRACE(label);
        ASSERT_TRUE(graph->labels[label]);
        const PlatD3d9FakeTextureState state = PlatD3d9FakeTexture(graph->labels[label]);
        EXPECT_EQ(state.width, 128u);
        EXPECT_EQ(state.format, (uint32_t)PLAT_D3DFMT_A8R8G8B8);
        EXPECT_EQ(state.pool, (uint32_t)PLAT_D3DPOOL_MANAGED);
        const std::vector<uint8_t> texels = PlatD3d9FakeTextureLevel(graph->labels[label], 0, 0);
        ASSERT_EQ(texels.size(), 128u * 4 * state.height);
        unsigned inked = 0, notWhite = 0;
        for (size_t i = 0; i < texels.size(); i += 4) {
            // A8R8G8B8 lies in memory as blue, green, red, alpha, so byte 3 is the coverage and
            // the other three must be 255 even where nothing is inked.
            inked += texels[i + 3] != 0;
            notWhite += texels[i] != 255 || texels[i + 1] != 255 || texels[i + 2] != 255;
        }
        EXPECT_GT(inked, 20u);
        EXPECT_EQ(notWhite, 0u);
    }
    EXPECT_EQ(PlatD3d9FakeTexture(graph->labels[IDx9::HUD_SCALE]).height, 256u); // ten rows
    EXPECT_EQ(PlatD3d9FakeTexture(graph->labels[IDx9::HUD_TITLES]).height, 64u); // three rows
    EXPECT_EQ(PlatD3d9FakeTexture(graph->labels[IDx9::HUD_LEGEND]).height, 32u); // two series
    // Six vertices, two triangles, for each label row: ten rows make 60 and three titles 18.
    EXPECT_EQ(graph->quads[IDx9::HUD_SCALE].Count(), 60u);
    EXPECT_EQ(graph->quads[IDx9::HUD_TITLES].Count(), 18u); // title, "Legend", "Toggles"
}

// Calls the device fixture's SetUp directly and skips the one of DxPerfHud, which would run Begin,
// and with it the first Update, before the metric is set.
class DxPerfHudNarrow : public DxPerfHud {
protected:
    void SetUp() override {
        DxFixture::SetUp();
        g_dxCore.metrics[10] = 150;
        Begin();
    }
};

TEST_F(DxPerfHudNarrow, NoCurvesUnderThePanelWidth) {
    Show(1);
    Sample(3, {1, 1});
    const std::vector<std::string> drawn = Drawn();
    DxPerfGraph* graph = Graph(3);
    ASSERT_TRUE(graph);
    ASSERT_LT(graph->width, 194u);
    // The curves exist but hold no points, so indexing the first one is still valid.
    EXPECT_EQ(graph->curves[0].Count(), 0u);
    Sample(3, {1, 1});
    // With no points there is nothing to wrap around, so a sample has to leave the cursor at 0 and
    // write nothing.
    EXPECT_EQ(graph->cursor, 0u);
    EXPECT_FALSE(drawn.empty()); // the frame and labels still draw
}

} // namespace
