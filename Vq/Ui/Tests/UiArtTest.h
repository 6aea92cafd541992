// UiArtTest.h: what the tests of the game's control skins, dialog chrome and tip frame share: the art files
// a fixture names, each an image of one colour (its file id) so that a content model names its art by its
// first texel, and what a model shows: its art, its rectangle, its cell of the boxes' image list, its colour
// quad's colour, its tint, the colour of a line of text.
#pragma once

#include "Engine/Frame/Tests/FrameRenderTest.h"
#include "Engine/Gr/GrModelLocal.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

struct UiArtTestFile {
    uint32_t fileId;
    uint32_t width, height;
};
// Every art file the dialog chrome and the tip frame name.
inline constexpr UiArtTestFile UI_CHROME_TEST_ARTS[] = {
    {134710, 128, 128}, {134711, 128, 128}, {134712, 128, 128}, {158484, 128, 128}, {293020, 128, 128},
    {293021, 128, 128}, {134731, 128, 32},  {134733, 128, 16},  {143005, 32, 32},   {284000, 32, 32},
};
// The close and pin boxes: 16 x 16 cells in a row over 128 texels.
inline constexpr uint32_t UI_CHROME_TEST_BOXES = 134733;

class UiArtTest : public FrameRenderTest {
public:
    // arts: the art files the derived fixture's tests name, in static storage.
    explicit UiArtTest(std::span<const UiArtTestFile> arts) : m_arts(arts) {}

    void SetUp() override {
        FrameRenderTest::SetUp();
        for (const UiArtTestFile& art : m_arts)
            m_files.Put(CGrTestFiles::IdPath(art.fileId),
                        CGrTestFiles::Image(art.width, art.height, 0xff000000 | art.fileId));
    }

    // The art file a model draws, 0 for a model of something else (a colour quad, a line of text).
    uint32_t ArtOf(HGrModel model) const {
        const uint32_t texel = GrNullModelTexel(model, 0, 0, 0) & 0xffffff;
        for (const UiArtTestFile& art : m_arts)
            if (texel == art.fileId) return texel;
        return 0;
    }
    // The art files of a layer's models, in order (0 for the others).
    std::vector<uint32_t> LayerArts(uint32_t frameId, unsigned layer) const {
        std::vector<uint32_t> arts;
        const TArray<HGrModel>* models = LayerModels(frameId, layer);
        for (unsigned i = 0; models && i < models->Count(); ++i) arts.push_back(ArtOf((*models)[i]));
        return arts;
    }
    // The models of a layer that draw no art: colour quads and lines of text.
    std::vector<HGrModel> LayerOthers(uint32_t frameId, unsigned layer) const {
        std::vector<HGrModel> others;
        const TArray<HGrModel>* models = LayerModels(frameId, layer);
        for (unsigned i = 0; models && i < models->Count(); ++i)
            if (!ArtOf((*models)[i])) others.push_back((*models)[i]);
        return others;
    }
    // A model's vertices, five floats each (x, y, z, u, v): of one submodel, or of all of them.
    static std::vector<float> Vertices(HGrModel model, unsigned submodel) {
        const unsigned count = GrNullModelGetVertices(model, submodel, nullptr, 0);
        std::vector<float> v(count * 5);
        GrNullModelGetVertices(model, submodel, v.data(), count);
        return v;
    }
    static std::vector<float> Vertices(HGrModel model) {
        std::vector<float> all;
        for (unsigned i = 0; i < Info(model).submodels; ++i) {
            const std::vector<float> v = Vertices(model, i);
            all.insert(all.end(), v.begin(), v.end());
        }
        return all;
    }
    // The rectangle a model covers, in the frame's client coordinates.
    static MathRect Bounds(HGrModel model) {
        const std::vector<float> v = Vertices(model);
        if (v.empty()) return {};
        MathRect r = {v[0], v[1], v[0], v[1]};
        for (size_t i = 0; i < v.size(); i += 5)
            r = {std::min(r.x0, v[i]), std::min(r.y0, v[i + 1]), std::max(r.x1, v[i]),
                 std::max(r.y1, v[i + 1])};
        return r;
    }
    static bool SameRect(const MathRect& a, const MathRect& b) {
        return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
    }
    // The boxes' image a layer shows over rect: its cell, -1 when none shows there.
    int BoxImageAt(uint32_t frameId, unsigned layer, const MathRect& rect) const {
        const TArray<HGrModel>* models = LayerModels(frameId, layer);
        for (unsigned i = 0; models && i < models->Count(); ++i) {
            HGrModel model = (*models)[i];
            if (ArtOf(model) != UI_CHROME_TEST_BOXES || !SameRect(Bounds(model), rect)) continue;
            const std::vector<float> v = Vertices(model);
            float u = 1;
            for (size_t k = 3; k < v.size(); k += 5) u = std::min(u, v[k]);
            return (int)std::floor(u * 128 / 16);
        }
        return -1;
    }
    // Whether a model is a quad of one ARGB colour.
    static bool IsColourQuad(HGrModel model, uint32_t argb) {
        return GrNullModelTexel(model, 0, 0, 0) == GrNullColorTexel(argb);
    }
    // The colour a model is drawn with (its tint).
    static uint32_t Tint(HGrModel model) { return IGrModelFromHandle(model)->m_submodel[0].colour; }
    // The frame's window rectangle in its client coordinates, as its content is built over it.
    static MathRect WindowInClient(uint32_t frameId) {
        const CFrameRect& r = FrameFromId(frameId)->rect;
        const MathRect& w = r.m_windowRect;
        const MathRect& c = r.m_clientRect;
        return {w.x0 - c.x0, w.y0 - c.y0, w.x1 - c.x0, w.y1 - c.y0};
    }

    // The colour (RGB) a line of text shows: the texel at the corner of its first band's page region.
    static uint32_t TextColour(HGrModel model) {
        float v[5];
        GrNullModelGetVertices(model, 0, v, 1);
        const unsigned x = (unsigned)std::lround((v[3] - 1.0f / 512) * 256);
        const unsigned y = (unsigned)std::lround((v[4] - 1.0f / 512) * 256);
        return GrNullModelTexel(model, 0, x, y) & 0xffffff;
    }
    // The colour a line of text drawn in argb on layer shows, in a frame of its own under parent (0: the
    // root), for comparing captions and titles with.
    uint32_t ReferenceTextColour(uint32_t argb, unsigned layer, uint32_t parent) {
        const uint32_t frameId = Box(parent, 600, 600, 200, 40);
        On(frameId, FRAME_MSG_CONTENT, [frameId, argb, layer](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameMsgContent* content = (const FrameMsgContent*)msg;
            if (content->layerMask & (1u << layer))
                FrameContentAddText(frameId, u"Ok", ~0u, content->client, 0, FRAME_TEXT_STYLE_DEFAULT, 0,
                                    argb, nullptr, nullptr, layer);
            return 0;
        });
        Pass();
        const uint32_t colour = TextColour(LayerModel(frameId, layer));
        On(frameId, FRAME_MSG_CONTENT, nullptr); // Why: a later frame may get the same id
        FrameDestroy(frameId);
        return colour;
    }

private:
    std::span<const UiArtTestFile> m_arts;
};

// A UiArtTest with a 1024 x 768 parent under the root for the controls under test, whose notifications
// (FRAME_NOTIFY_EX and up) are kept in order.
class UiArtParentTest : public UiArtTest {
public:
    using UiArtTest::UiArtTest;

    void SetUp() override {
        UiArtTest::SetUp();
        m_parent = Create();
        FrameSetRect(m_parent, {0, 0}, {1024, 768});
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord* record = (const FrameNotifyRecord*)msg;
            if (record->notifyId >= FRAME_NOTIFY_EX) m_notified.push_back(record->notifyId);
            return 0;
        });
    }
    static MathRect Insets(uint32_t frameId) {
        MathRect insets;
        FrameGetInsets(&insets, frameId);
        return insets;
    }

protected:
    uint32_t m_parent = 0;
    std::vector<unsigned> m_notified;
};

#define EXPECT_UI_ART_RECT(r, a, b, c, d)                                                                    \
    do {                                                                                                     \
        EXPECT_FLOAT_EQ((r).x0, a);                                                                          \
        EXPECT_FLOAT_EQ((r).y0, b);                                                                          \
        EXPECT_FLOAT_EQ((r).x1, c);                                                                          \
        EXPECT_FLOAT_EQ((r).y1, d);                                                                          \
    } while (0)
