// FrameContentTest.cpp: content layers: fades and opacity, transparency, the dimming of modal frames, the
// default frame procedure's layer colours, frames that mark their own layers while they fill them, and text
// added to layers, and the tree's dump of them.
#include "Engine/Frame/FrameDump.h"
#include "Engine/Frame/Tests/FrameRenderTest.h"
#include "Engine/Gr/GrFontLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

class FrameContent : public FrameRenderTest {};

std::vector<std::string> s_logLines;
unsigned CollectLog(unsigned, const wchar* text) {
    std::string line;
    for (; *text; ++text) line += (char)*text;
    s_logLines.push_back(line);
    return 0;
}

TEST_F(FrameContent, FadesContinueFromTheOpacityTheyFind) {
    const uint32_t f = Named('F', 0, 10, 10, 100, 100, 1 << 0);
    RunPass(500); // a long step also pays back the smoothing's carry: later long steps count exactly
    CFrameContent& content = FrameFromId(f)->content;
    // From 0.5 a fade of 1 to 0 over 2 s stands at 1 s already, and ends one second later.
    FrameSetOpacity(f, 0.5f);
    FrameFadeOpacity(f, 1, 0, 2, 0);
    EXPECT_FLOAT_EQ(content.m_fadeElapsed, 1.0f);
    RunPass(500); // steps of a quarter second or more pass unsmoothed
    EXPECT_FLOAT_EQ(FrameGetOpacity(f), 0.25f);
    EXPECT_EQ(Info(LayerModel(f, 0)).alpha, (unsigned)MathRound(0.25f * 255));
    RunPass(500);
    EXPECT_FLOAT_EQ(FrameGetOpacity(f), 0.0f);
    EXPECT_FALSE(content.m_fading);
    EXPECT_TRUE(FrameFromId(f)->state & FRAME_STATE_TRANSPARENT);
    // Setting 0.25 during a fade of 0 to 1 over 4 s moves it to 1 s.
    FrameFadeOpacity(f, 0, 1, 4, FRAME_FADE_FROM_SOURCE);
    EXPECT_FLOAT_EQ(content.m_fadeElapsed, 0.0f);
    FrameSetOpacity(f, 0.25f);
    EXPECT_FLOAT_EQ(content.m_fadeElapsed, 1.0f);
    // A fade that destroys its frame does so in the update after it ends.
    FrameFadeOpacity(f, 1, 0, 0, FRAME_FADE_DESTROY);
    RunPass(300);
    EXPECT_TRUE(FrameIsValid(f));
    RunPass(300);
    EXPECT_FALSE(FrameIsValid(f));
}

TEST_F(FrameContent, AnOpacityThatRoundsToZeroTakesTheFrameOutOfDrawing) {
    const uint32_t parent = Named('P', 0, 10, 10, 200, 200, 1 << 0);
    const uint32_t child = Named('C', parent, 10, 10, 50, 50, 1 << 0);
    Pass();
    const struct {
        float opacity;
        bool transparent;
        unsigned childAlpha; // the child's model: its own opacity (1) times the parent's
    } cases[] = {{0.001f, true, 0}, {0.003f, false, 1}, {0.5f, false, 128}, {1.0f, false, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opacity);
        FrameSetOpacity(parent, c.opacity);
        Pass();
        EXPECT_EQ((FrameFromId(parent)->state & FRAME_STATE_TRANSPARENT) != 0, c.transparent);
        EXPECT_EQ(FrameCacheGetOrderKey(FrameFromId(child)) != 0, !c.transparent);
        if (!c.transparent)
            EXPECT_EQ(Info(LayerModel(child, 0)).alpha, c.childAlpha);
        else
            EXPECT_EQ(LayerModel(child, 0), nullptr); // not drawn: its models went, its marks stay
    }
}

TEST_F(FrameContent, AModalFrameDimsTheScreenBehindIt) {
    const uint32_t modal = Named('M', 0, 100, 100, 200, 200, 0, FRAME_STYLE_MODAL);
    RunPass(100);
    const HGrModel dimming = FrameContentDimmingModel(FrameFromId(modal));
    ASSERT_NE(dimming, nullptr);
    EXPECT_LT(Info(dimming).alpha, 51u);
    RunPass(300);
    EXPECT_EQ(Info(dimming).alpha, 51u);
    RunPass(300);
    EXPECT_EQ(Info(dimming).alpha, 51u);
    // It covers the whole root and draws first in the modal frame's layer 0.
    float v[20];
    GrNullModelGetVertices(dimming, 0, v, 4);
    EXPECT_EQ(v[5 * 3 + 0], 1024.0f);
    EXPECT_EQ(v[5 * 3 + 1], 768.0f);
    GrNullDeviceClearDraws(m_device);
    Pass();
    const unsigned count = GrNullDeviceGetDrawnModels(m_device, nullptr, 0);
    std::vector<HGrModel> drawn(count);
    GrNullDeviceGetDrawnModels(m_device, drawn.data(), count);
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), dimming), 1);
}

TEST_F(FrameContent, TheDefaultProcedureDrawsEachLayersColour) {
    const uint32_t f = FrameCreate(0, 0, 0, FrameDefProc, 0, nullptr);
    FrameAddClass(f, FrameTestProc(0), 0);
    FrameSetRect(f, {10, 10}, {100, 50});
    HGrModel models[FRAME_CONTENT_LAYERS] = {};
    On(f, FRAME_MSG_CONTENT, [f, &models](const FrameMsgHdr*, uintptr_t msg, void*) {
        const FrameMsgContent* content = (const FrameMsgContent*)msg;
        for (unsigned layer = 1; layer < FRAME_CONTENT_LAYERS; ++layer)
            if (content->layerMask & (1u << layer))
                FrameContentDraw(f, 0, 0, content->client, layer, &models[layer]);
        return 0;
    });
    Pass();
    models[0] = LayerModel(f, 0); // the background the toolkit asked for
    const uint32_t colours[FRAME_CONTENT_LAYERS] = {0xff000000, 0xff202020, 0xff808080, 0xffffffff,
                                                    0xff808080, 0xff808080, 0xffffffff, 0xffffffff,
                                                    0x20000000, 0x20000000};
    for (unsigned layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer) {
        SCOPED_TRACE(layer);
        ASSERT_NE(models[layer], nullptr);
        EXPECT_EQ(GrNullModelTexel(models[layer], 0, 0, 0), GrNullColorTexel(colours[layer]));
        GrNullMaterialInfo material;
        GrNullModelGetMaterial(models[layer], 0, &material);
        EXPECT_EQ(material.flags, 0x20003e0u);
        if (layer) HandleClose(models[layer]); // the caller's own reference
    }
    // The blinking layer is hidden on a frame without the key focus.
    EXPECT_FALSE(Info(LayerModel(f, 7)).visible);
    EXPECT_TRUE(Info(LayerModel(f, 6)).visible);
}

TEST_F(FrameContent, AFrameThatMarksItselfWhileFillingIsRebuiltOnceMoreThenWaits) {
    LogAddHandler(CollectLog);
    s_logLines.clear();
    const uint32_t once = Box(0, 10, 10, 50, 50);
    const uint32_t other = Box(0, 100, 10, 50, 50);
    const uint32_t always = Box(0, 200, 10, 50, 50);
    bool marked = false;
    On(once, FRAME_MSG_CONTENT, [once, &marked](const FrameMsgHdr*, uintptr_t, void*) {
        if (!marked) FrameContentInvalidateLayers(once, 1 << 5);
        marked = true;
        return 0;
    });
    On(always, FRAME_MSG_CONTENT, [always](const FrameMsgHdr*, uintptr_t, void*) {
        FrameContentInvalidateLayers(always, 1 << 3);
        return 0;
    });
    LogClear();
    Pass();
    // The frames that were sent FRAME_MSG_CONTENT, in order.
    std::string contents;
    const std::string log = Log() + ", ";
    for (size_t start = 0, end; (end = log.find(", ", start)) != std::string::npos; start = end + 2) {
        const std::string entry = log.substr(start, end - start);
        if (entry.size() > 8 && entry.compare(entry.size() - 8, 8, " CONTENT") == 0)
            contents += entry.substr(0, entry.size() - 8) + " ";
    }
    // The frame marked again goes behind those already queued, once; the one that always marks itself
    // is rebuilt twice and waits for the next update.
    const std::string o = std::to_string(once), t = std::to_string(other), a = std::to_string(always);
    EXPECT_EQ(contents, o + " " + t + " " + a + " " + o + " " + a + " ");
    unsigned cyclic = 0;
    for (const std::string& line : s_logLines) {
        if (line.find("Cyclical model invalidation detected (layers:32)") != std::string::npos) ++cyclic;
        if (line.find("Cyclical model invalidation detected (layers:8)") != std::string::npos) ++cyclic;
    }
    EXPECT_EQ(cyclic, 3u);
    LogClear();
    Pass();
    const std::string next = Log();
    EXPECT_EQ(next.find(o + " CONTENT"), std::string::npos);
    EXPECT_NE(next.find(a + " CONTENT"), std::string::npos);
    LogRemoveHandler(CollectLog);
}

// Text with the headless default font: lines 14 units high, characters 7 wide, one unit per pixel.
class FrameContentText : public FrameContent {
public:
    void SetUp() override {
        FrameFontTestReset();
        FrameTextStyleTestReset();
        FrameContent::SetUp();
    }
    void TearDown() override {
        FrameContent::TearDown();
        FrameTextStyleTestReset();
    }
    // The bottom-left corner of each model of the frame's layer, as the stream names them.
    static std::string LayerLines(uint32_t frameId, unsigned layer) {
        std::string names;
        const TArray<HGrModel>* models = LayerModels(frameId, layer);
        for (unsigned i = 0; models && i < models->Count(); ++i) names += (i ? " " : "") + Name((*models)[i]);
        return names;
    }
    // The colour (RGB) a text model's band takes: the texel at the corner of its page region, a blank
    // margin column that the ramp gives the text's colour at no coverage.
    static uint32_t TextColour(HGrModel model) {
        float v[5];
        GrNullModelGetVertices(model, 0, v, 1);
        const unsigned x = (unsigned)std::lround((v[3] - 1.0f / 512) * 256);
        const unsigned y = (unsigned)std::lround((v[4] - 1.0f / 512) * 256);
        return GrNullModelTexel(model, 0, x, y) & 0xffffff;
    }
    // The width in frame units of text in the built-in font at 14 units (the default style's): each glyph
    // adds a pixel of spacing, a space takes 6 pixels, in cells 21 pixels high.
    static float BuiltinWidth(const char16_t* text) {
        HGrFont font = GrFontCreateDefault();
        float pixels = 0;
        for (const char16_t* c = text; *c; ++c) {
            const uint8_t* block = nullptr;
            const FntGlyph* glyph = IGrFontFromHandle(font)->Lookup(*c, &block);
            pixels += glyph ? (float)FntGlyphGetDims(*glyph, block).x + 1 : 6;
        }
        HandleClose(font);
        return pixels * 14 / 21;
    }
};

TEST_F(FrameContentText, TextJoinsTheLayerAndTheCallerKeepsItsOwnReferences) {
    for (const bool callerList : {false, true}) {
        SCOPED_TRACE(callerList ? "with a caller list" : "without a caller list");
        const unsigned before = GrNullLiveCount(GR_NULL_MODELS);
        const uint32_t f = Box(0, 100, 100, 200, 100);
        TArray<HGrModel> list;
        // A model of an earlier call in the caller's list stays out of the layer.
        if (callerList)
            FrameTextLayout(f, u"x", 1, {0, 0, 50, 50}, 0, FRAME_TEXT_STYLE_DEFAULT, 0, 0, nullptr, &list);
        On(f, FRAME_MSG_CONTENT, [f, callerList, &list](const FrameMsgHdr*, uintptr_t msg, void*) {
            if (!(((const FrameMsgContent*)msg)->layerMask & (1u << 4))) return 0;
            // The box's left edge, 10.3, rounds up to the whole pixel 11; each word takes a line.
            FrameContentAddText(f, u"one two", 7, {10.3f, 0, 38.3f, 60}, 0, FRAME_TEXT_STYLE_DEFAULT, 0,
                                0xff00ff00, nullptr, callerList ? &list : nullptr, 4);
            return 0;
        });
        GrNullDeviceClearDraws(m_device);
        Pass();
        EXPECT_EQ(Stream(), "view 0.0000 0.0000 1.0000 1.0000\n"
                            "draw line@11,30 line@11,46\n"
                            "view 0.0000 0.0000 1.0000 1.0000\n");
        const TArray<HGrModel>* layer = LayerModels(f, 4);
        ASSERT_NE(layer, nullptr);
        ASSERT_EQ(layer->Count(), 2u);
        for (unsigned i = 0; i < layer->Count(); ++i) {
            // The world transform, reset, stored: slot 0 holds the identity (an unset slot holds zeros).
            const GrMatrix world = Info((*layer)[i]).world;
            EXPECT_EQ(world.m[0][0] + world.m[1][1] + world.m[2][2], 3.0f);
            EXPECT_EQ(TextColour((*layer)[i]), 0x00ff00u);
        }
        if (callerList) {
            // The caller's handles name the layer's models (a duplicate is a handle of its own).
            ASSERT_EQ(list.Count(), 3u);
            EXPECT_EQ(Name(list[1]) + " " + Name(list[2]), LayerLines(f, 4));
        }
        EXPECT_EQ(GrNullLiveCount(GR_NULL_MODELS), before + list.Count() + (callerList ? 0 : 2));
        // The frame's end releases the layer's references; the caller's keep its models alive.
        FrameDestroy(f);
        Pass();
        EXPECT_EQ(GrNullLiveCount(GR_NULL_MODELS), before + list.Count());
        for (unsigned i = 0; i < list.Count(); ++i) HandleClose(list[i]);
        EXPECT_EQ(GrNullLiveCount(GR_NULL_MODELS), before);
    }
}

TEST_F(FrameContentText, TheRecordFormUsesTheFramesStyleAndColourInLayer6) {
    FrameTextStyleRegister(0, 0, 0, 0xff111111, nullptr);
    FrameTextStyleRegister(1, 0, 0, 0xff336699, nullptr);
    const uint32_t f = Box(0, 100, 100, 200, 100);
    FrameSetTextStyle(f, 1);
    uint32_t chars = 0;
    FrameTextParams params = {FRAME_TEXT_WANT_CHARS, nullptr, &chars, nullptr, nullptr};
    On(f, FRAME_MSG_CONTENT, [f, &params](const FrameMsgHdr*, uintptr_t, void*) {
        // a: the layout flags (right-aligned); c is not read.
        const FrameTextMsg record = {u"ab cd", 5,          {0, 0, 28, 60}, FRAME_TEXT_RIGHT,
                                     0,        0xdeadbeef, &params,        nullptr};
        FrameContentAddTextRecord(f, &record);
        return 0;
    });
    Pass();
    // Right-aligned in 28 units: each line starts its own width before the box's right edge.
    const std::string lines = "line@" + std::to_string((int)(28 - BuiltinWidth(u"ab"))) + ",46 line@" +
                              std::to_string((int)(28 - BuiltinWidth(u"cd"))) + ",30";
    EXPECT_EQ(LayerLines(f, 6), lines);
    EXPECT_EQ(chars, 5u);
    const TArray<HGrModel>* layer = LayerModels(f, 6);
    ASSERT_NE(layer, nullptr);
    for (unsigned i = 0; i < layer->Count(); ++i)
        EXPECT_EQ(TextColour((*layer)[i]), 0x336699u);
    for (unsigned other = 0; other < 6; ++other) EXPECT_EQ(LayerModel(f, other), nullptr) << other;
}

} // namespace

// The developer's dump lists the frames under the root with their rectangles, the part of each its clipping
// ancestors leave shown, visibility and the texts their layers show now: a text goes with its layer's models
// when the layer is built again without it.
TEST_F(FrameContentText, TheDumpListsEachFrameWithTheTextsItShowsNow) {
    const uint32_t shown = Box(0, 100, 50, 200, 100);
    const uint32_t hidden = Box(shown, 10, 10, 50, 20);
    FrameShow(hidden, 0);
    // A frame that clips its children to itself, and a child that reaches out of it to the right and top.
    const uint32_t clipping = Box(0, 400, 50, 100, 100, FRAME_STYLE_3D);
    const uint32_t reaching = Box(clipping, 50, 50, 100, 100);
    // One that reaches past the screen's left edge: the screen is not a clipping ancestor.
    const uint32_t leftOut = Box(0, -50, 50, 100, 100);
    const wchar* text = u"a\\b";
    On(shown, FRAME_MSG_CONTENT, [shown, &text](const FrameMsgHdr*, uintptr_t msg, void*) {
        if (!(((const FrameMsgContent*)msg)->layerMask & (1u << 4))) return 0;
        for (const wchar* line : {text, u"cd"})
            if (line) FrameContentAddText(shown, line, StrLen(line), {0, 0, 100, 60}, 0, FRAME_TEXT_STYLE_DEFAULT,
                                          0, 0xff00ff00, nullptr, nullptr, 4);
        return 0;
    });
    Pass();
    const std::string path = ::testing::TempDir() + "/frames.txt";
    const auto lines = [&](uint32_t sequence) {
        EXPECT_TRUE(FrameDumpWrite(path.c_str(), sequence));
        std::vector<std::string> found;
        std::ifstream file(path);
        for (std::string line; std::getline(file, line);) found.push_back(line);
        return found;
    };
    std::vector<std::string> dump = lines(7);
    ASSERT_EQ(dump.size(), 7u); // the head, the toolkit's root, the five frames
    EXPECT_EQ(dump[0].rfind("frames 7 ", 0), 0u) << dump[0];
    const std::string id = std::to_string(shown), child = std::to_string(hidden);
    // Window pixels count down from the top; frame units up from the bottom.
    MathVec2 root;
    FrameGetRootSize(&root);
    const auto y = [&](float units) { return std::to_string((int)lroundf((root.y - units) / FrameGetPixelSize())); };
    const auto rect = [&](int x0, float y0, int x1, float y1) {
        return std::to_string(x0) + "\t" + y(y1) + "\t" + std::to_string(x1) + "\t" + y(y0) + "\t";
    };
    EXPECT_EQ(dump[2], id + "\t" + std::to_string(FrameGetParent(shown)) + "\t1\t0\t00000000\t1\t1.00\t" +
                           rect(100, 50, 300, 150) + rect(100, 50, 300, 150) + "a\\\\b\\ncd\\n");
    EXPECT_EQ(dump[3], child + "\t" + id + "\t2\t0\t00000000\t0\t1.00\t" + rect(110, 60, 160, 80) +
                           rect(110, 60, 160, 80));
    // The reaching child shows only the part inside the clipping frame.
    EXPECT_EQ(dump[5], std::to_string(reaching) + "\t" + std::to_string(clipping) + "\t2\t0\t00000000\t1\t1.00\t" +
                           rect(450, 100, 550, 200) + rect(450, 100, 500, 150));
    EXPECT_EQ(dump[6], std::to_string(leftOut) + "\t" + std::to_string(FrameGetParent(leftOut)) +
                           "\t1\t0\t00000000\t1\t1.00\t" + rect(-50, 50, 50, 150) + rect(-50, 50, 50, 150));
    // Built again with one text less, the frame shows only the other.
    text = nullptr;
    FrameContentInvalidateLayers(shown, 1u << 4);
    Pass();
    dump = lines(8);
    ASSERT_EQ(dump.size(), 7u);
    EXPECT_EQ(dump[2].substr(dump[2].rfind('\t') + 1), "cd\\n");
    // The caller's lines come last, as given.
    EXPECT_TRUE(FrameDumpWrite(path.c_str(), 9, "focus 5 1.00 2.00\n"));
    std::ifstream file(path);
    std::string line, last;
    while (std::getline(file, line)) last = line;
    EXPECT_EQ(last, "focus 5 1.00 2.00");
    // A file that cannot be written is an error, not a crash.
    EXPECT_FALSE(FrameDumpWrite("/nonexistent-folder/frames.txt", 10));
}
