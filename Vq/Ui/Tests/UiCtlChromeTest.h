// UiCtlChromeTest.h: what the tests of the dialog chrome and the tip frame share: every art file the two
// name, each an image of one colour (its file id) so that a content model names its art by its first texel,
// and what a model shows: its rectangle, its cell of the boxes' image list, its colour quad's colour, its
// tint.
#pragma once

#include "Engine/Frame/Tests/FrameRenderTest.h"
#include "Engine/Gr/GrModelLocal.h"

#include <algorithm>
#include <cmath>
#include <vector>

struct UiChromeTestArt {
    uint32_t fileId;
    uint32_t width, height;
};
inline constexpr UiChromeTestArt UI_CHROME_TEST_ARTS[] = {
    {134710, 128, 128}, {134711, 128, 128}, {134712, 128, 128}, {158484, 128, 128}, {293020, 128, 128},
    {293021, 128, 128}, {134731, 128, 32},  {134733, 128, 16},  {143005, 32, 32},   {284000, 32, 32},
};
// The close and pin boxes: 16 x 16 cells in a row over 128 texels.
inline constexpr uint32_t UI_CHROME_TEST_BOXES = 134733;

class UiCtlChromeTest : public FrameRenderTest {
public:
    void SetUp() override {
        FrameRenderTest::SetUp();
        for (const UiChromeTestArt& art : UI_CHROME_TEST_ARTS)
            m_files.Put(CGrTestFiles::IdPath(art.fileId),
                        CGrTestFiles::Image(art.width, art.height, 0xff000000 | art.fileId));
    }

    // The art file a model draws, 0 for a model of something else (a colour quad, a line of text).
    static uint32_t ArtOf(HGrModel model) {
        const uint32_t texel = GrNullModelTexel(model, 0, 0, 0) & 0xffffff;
        for (const UiChromeTestArt& art : UI_CHROME_TEST_ARTS)
            if (texel == art.fileId) return texel;
        return 0;
    }
    // The art files of a layer's models, in order (0 for the others).
    static std::vector<uint32_t> LayerArts(uint32_t frameId, unsigned layer) {
        std::vector<uint32_t> arts;
        const TArray<HGrModel>* models = LayerModels(frameId, layer);
        for (unsigned i = 0; models && i < models->Count(); ++i) arts.push_back(ArtOf((*models)[i]));
        return arts;
    }
    // The models of a layer that draw no art: colour quads and lines of text.
    static std::vector<HGrModel> LayerOthers(uint32_t frameId, unsigned layer) {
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
    static int BoxImageAt(uint32_t frameId, unsigned layer, const MathRect& rect) {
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
};

#define EXPECT_UI_CHROME_RECT(r, a, b, c, d)                                                                 \
    do {                                                                                                     \
        EXPECT_FLOAT_EQ((r).x0, a);                                                                          \
        EXPECT_FLOAT_EQ((r).y0, b);                                                                          \
        EXPECT_FLOAT_EQ((r).x1, c);                                                                          \
        EXPECT_FLOAT_EQ((r).y1, d);                                                                          \
    } while (0)
