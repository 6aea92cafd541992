// GmMapWorldCaptureTest.cpp: the world map drawn by the GL ES 3 back end headless over a scripted world whose
// location image lists are flat art of known colours: each tag's images show their list's colour in the
// rectangle the image's anchor gives around the place's point on the screen, as a reference composed from
// the lists' art and the points computed from the view says, and the background just beyond them.
#include "Vq/Ui/Game/Map/GmMapWorld.h"

#include "Engine/Frame/FrameLocal.h"
#include "Tools/Pack/Pack.h"
#include "Vq/Ui/Controls/UiCtlDistrict.h"
#include "Vq/Ui/Controls/UiCtlDistrictLocal.h"
#include "Vq/Ui/Game/Map/GmMapCtlLocation.h"
#include "Vq/Ui/Game/Map/GmMapInfo.h"
#include "Vq/Ui/Game/Map/MapWindow.h"
#include "Vq/Ui/Game/Map/Tests/GmMapTestWorld.h"
#include "Vq/Ui/Tests/UiCaptureSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

class GmMapWorldCapture : public UiCaptureFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(UiCaptureFixture::SetUp());
        std::string error;
        // Every location image list as flat art, one cell per image, so that each image has its own colour.
        for (unsigned n = 0; n < LOCATION_IMAGE_LISTS; ++n) {
            const LocationImageListRow& row = GmMapCtlLocationListRow(n);
            const LocationImageLayout& l = GmMapCtlLocationLayoutRow(row.layout);
            const uint32_t width = row.singleImage ? l.imageWidth : l.artWidth;
            const uint32_t height = row.singleImage ? l.imageHeight : l.artHeight;
            ASSERT_TRUE(PackWriteFlatArt(m_archive.Archive(), {row.artFile, width, height, l.imageWidth, l.imageHeight},
                                         &error))
                << "list " << n << ": " << error;
        }
        // World 1, 2048 map units a side: the detailed view, one unit a pixel, on the player at (1050, 1050).
        ConstWorldData& w = m_world->worlds[1];
        w.pixelWidth = w.pixelHeight = 2048;
        w.chunkCX = w.chunkCY = 4;
        m_world->mission = 5;
        m_world->Place(5, 1, 0, 0).rect2 = {1000, 1000, 1100, 1100};
        m_world->mapRect = {0, 0, 9600, 9600};
        m_world->focus = 1;
        m_world->focusPosition = {4800, 4800};
        m_worldCalls.isGameMaster = [] { return 0u; };
        m_worldCalls.guildHallMission = [] { return (uint32_t)MISSIONS; };
        m_worldCalls.ownGuildId = []() -> const uint8_t* { return nullptr; };
        m_worldCalls.sendMapClick = [](MathVec2) {};
        m_worldCalls.cameraView = [](MathVec3* eye, MathVec3* target) {
            *eye = {0, 0, 0};
            *target = {0, 1, 0};
        };
        m_worldCalls.preferredDistrict = [](uint32_t, int32_t* territory, int32_t* language) {
            *territory = 1;
            *language = 0;
        };
        m_worldCalls.activeQuest = [](uint32_t*, MathVec2*, uint32_t*) { return false; };
        MapWorldSetCallsForTest(&m_worldCalls);
        m_windowCalls.isDeveloper = [] { return 0u; };
        m_windowCalls.sendMapClick = [](MathVec2) {};
        m_windowCalls.leadsNpcParty = [] { return false; };
        m_windowCalls.activeQuestMarker = [](uint32_t*, MathVec2*) { return false; };
        m_windowCalls.cameraView = m_worldCalls.cameraView;
        MapWindowSetCallsForTest(&m_windowCalls);
    }
    void TearDown() override {
        if (m_frame && FrameIsValid(m_frame)) FrameDestroy(m_frame);
        MapWorldSetCallsForTest(nullptr);
        MapWindowSetCallsForTest(nullptr);
        m_world.reset();
        UiCaptureFixture::TearDown();
    }
    void AddPlace(uint32_t m, uint32_t x, uint32_t y, uint32_t type) {
        ConstMissionClientData& d = m_world->Place(m, 1, x, y);
        d.type = type;
        m_world->Unlock(m);
    }

    std::unique_ptr<GmMapTestWorld> m_world = std::make_unique<GmMapTestWorld>();
    MapWorldCalls m_worldCalls = {};
    MapWindowCalls m_windowCalls = {};
    uint32_t m_frame = 0;
};

} // namespace

TEST_F(GmMapWorldCapture, TagImagesShowTheirListsArtAtTheirPlaces) {
    AddPlace(10, 900, 980, 5);
    AddPlace(11, 1200, 1150, 5);
    m_frame = FrameCreate(0, 0xa0, 146, GmMapWorldProc, 1, nullptr);
    FrameSetRect(m_frame, {0, 0}, {(float)WIDTH, (float)HEIGHT});
    MapWorldState* s = MapWorldGetState(m_frame);
    ASSERT_TRUE(s);
    MapWorldStep(s, 0);
    // Drawn until the images have faded in and their art has loaded: the picture stops changing.
    GlPicture picture, last;
    for (unsigned pass = 0; pass < 40; ++pass) {
        FrameRectLayoutPass();
        FrameContentUpdate(0.1f);
        m_gl.Clear(BACKGROUND);
        FrameCacheDraw(0.1f);
        picture = m_gl.Capture();
        if (pass > 12 && picture.rgba == last.rgba) break;
        last = picture;
    }
    // The detailed view shows one map unit a frame unit; the visible rectangle spans the picture.
    const MathRect v = s->camera.visible;
    ASSERT_GT(v.x1, v.x0);
    ASSERT_GT(v.y1, v.y0);
    const float scale = WIDTH / (v.x1 - v.x0);
    EXPECT_NEAR(HEIGHT / (v.y1 - v.y0), scale, 1e-3f);
    for (uint32_t m : {10u, 11u}) {
        SCOPED_TRACE(m);
        const uint32_t tag = FrameGetChild(m_frame, MAP_WORLD_CHILD_TAG_FIRST + m);
        ASSERT_NE(tag, 0u);
        unsigned sets = 0;
        const std::vector<ImageToken>* images =
            GmMapCtlLocationIconImages(FrameGetChild(tag, LOCATION_TAG_CHILD_ICON), &sets);
        ASSERT_TRUE(images);
        ASSERT_EQ(images->size(), 1u);
        const ImageToken& token = images->front();
        ASSERT_EQ(token.imageTokenType, (uint32_t)IMAGE_TOKEN_TYPE_IMAGE_LIST);
        // The reference: the image's art cell in the rectangle its anchor puts on the place's point (pixels,
        // y down: map y grows down the screen), the background around it.
        const LocationImageListRow& row = GmMapCtlLocationListRow(token.imageListIndex);
        const LocationImageLayout& l = GmMapCtlLocationLayoutRow(row.layout);
        const uint32_t colour = PackFlatArtColor(row.artFile, row.singleImage ? 0 : token.imageIndex);
        const ConstMissionClientData& d = m_world->missions[m];
        const float px = ((float)d.mapX - v.x0) * scale, py = ((float)d.mapY - v.y0) * scale;
        const int x0 = (int)std::lround(px - l.anchorX * scale), y0 = (int)std::lround(py - l.anchorY * scale);
        const int x1 = x0 + (int)std::lround(l.imageWidth * scale), y1 = y0 + (int)std::lround(l.imageHeight * scale);
        unsigned wrong = 0, inside = 0;
        for (int y = y0 - 4; y < y1 + 4; ++y)
            for (int x = x0 - 4; x < x1 + 4; ++x) {
                // Why the edges are left out: the images are filtered, so their border pixels blend.
                if (std::abs(x - x0) < 2 || std::abs(x - x1) < 2 || std::abs(y - y0) < 2 || std::abs(y - y1) < 2)
                    continue;
                ASSERT_TRUE(x >= 0 && y >= 0 && x < (int)WIDTH && y < (int)HEIGHT);
                const bool in = x > x0 && x < x1 && y > y0 && y < y1;
                inside += in;
                const uint32_t want = in ? colour : BACKGROUND;
                const uint8_t* got = picture.At((unsigned)x, (unsigned)y);
                const int rgb[3] = {(int)(want >> 16 & 0xFF), (int)(want >> 8 & 0xFF), (int)(want & 0xFF)};
                for (unsigned c = 0; c < 3; ++c) wrong += std::abs(got[c] - rgb[c]) > 8;
            }
        EXPECT_GT(inside, 100u);
        EXPECT_EQ(wrong, 0u) << "art " << row.artFile << " image " << token.imageIndex << " at " << x0 << ", " << y0;
    }
}
