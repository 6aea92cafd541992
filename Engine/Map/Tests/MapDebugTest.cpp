// MapDebugTest.cpp: the map's debug displays and the forwarders to the environment, props and terrain over
// the scripted terrain and path data: the tile map laid over the terrain and taken off again, the outline
// switch, the props' diagnostic views, the occlusion-plane request, fireworks, prop blits and the vertex
// rectangle query.
#include "Engine/Map/MapQuery.h"

#include "Engine/Map/Tests/MapFakeLayers.h"
#include "Engine/Map/Tests/MapLogCapture.h"

#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrNull.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Gr/Tests/GrTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The default map (6,144 units square) with a device, current in its property context.
class MapDebugTest : public GrDeviceFixture {
protected:
    void SetUp() override {
        GrDeviceFixture::SetUp();
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
        MapFakeReset();
        MapLoad(u"(null)", 0, nullptr, nullptr);
        MapFakeReset();
    }
    void TearDown() override {
        MapUnload();
        MapFakeReleaseOverlay();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        GrDeviceFixture::TearDown();
    }
    static std::vector<std::string> TakeCalls() {
        std::vector<std::string> calls = MapFakeGetCalls();
        MapFakeGetCalls().clear();
        return calls;
    }
    // The texel the overlay shows for a tile-map pixel of red level (0..15) in an RGB 565 picture.
    static uint32_t Red(unsigned level) {
        return ImgFmtConvertPixel(GR_FORMAT_ARGB_8888, GR_FORMAT_RGB_565, level << 11);
    }
    PropContext* m_context = nullptr;
};

TEST_F(MapDebugTest, TileMapIsLaidOverTheTerrainAndTakenOffAgain) {
    // 3 x 2 tiles; 1 where the ground's path map does not reach. The picture grows to 4 x 4, the least a
    // texture may be: each tile row spreads over two pixel rows.
    MapFakeGetScript().tileDims[0] = 3;
    MapFakeGetScript().tileDims[1] = 2;
    MapFakeGetScript().tileMap = {0, 1, 0, 1, 1, 1};
    MapToggleTileMap();
    EXPECT_EQ(TakeCalls(),
              (std::vector<std::string>{"PathGetTileMap", "TrnSetOverlayTexture", "TrnSetDisplayMode 1"}));
    EXPECT_EQ(MapGetContext()->minimap, 1u);
    const HGrTexture overlay = MapFakeGetOverlay();
    ASSERT_NE(overlay, nullptr);
    // Each picture pixel covers three quarters of a tile: the marked share of its area, 0..15 in red.
    const unsigned row0[4] = {0, 10, 10, 0}, row1[4] = {15, 15, 15, 15};
    for (unsigned x = 0; x < 4; ++x) {
        SCOPED_TRACE(x);
        for (unsigned y = 0; y < 2; ++y) {
            EXPECT_EQ(GrNullTextureTexel(overlay, x, y), Red(row0[x]));
            EXPECT_EQ(GrNullTextureTexel(overlay, x, 2 + y), Red(row1[x]));
        }
    }
    EXPECT_EQ(GrNullTextureTexel(overlay, 0, 4), 0u) << "four rows only";

    MapToggleTileMap();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"TrnSetDisplayMode 0"}));
    EXPECT_EQ(MapGetContext()->minimap, 0u);
}

TEST_F(MapDebugTest, TileMapOfATallMapIsSquare) {
    MapFakeGetScript().tileDims[0] = 2;
    MapFakeGetScript().tileDims[1] = 4;
    MapFakeGetScript().tileMap = {1, 0, 1, 0, 1, 0, 1, 0};
    MapToggleTileMap();
    ASSERT_NE(MapFakeGetOverlay(), nullptr);
    // The width becomes 4, at least the height: each tile spreads over two pixels.
    EXPECT_EQ(GrNullTextureTexel(MapFakeGetOverlay(), 1, 3), Red(15));
    EXPECT_EQ(GrNullTextureTexel(MapFakeGetOverlay(), 2, 3), Red(0));
    EXPECT_EQ(GrNullTextureTexel(MapFakeGetOverlay(), 3, 0), Red(0));
}

TEST_F(MapDebugTest, PathDataWithoutATileMapShowsNothing) {
    struct Case {
        const char* name;
        uint32_t x, y;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"no tiles", 0, 0, {}},
        {"fewer bytes than tiles", 2, 2, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapFakeGetScript().tileDims[0] = c.x;
        MapFakeGetScript().tileDims[1] = c.y;
        MapFakeGetScript().tileMap = c.bytes;
        MapLogCapture log;
        MapToggleTileMap();
        EXPECT_EQ(log.Count(LOG_ERROR, "MapToggleTileMap"), 1u);
        EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"PathGetTileMap", "TrnSetDisplayMode 0"}));
        EXPECT_EQ(MapGetContext()->minimap, 0u);
        EXPECT_EQ(MapFakeGetOverlay(), nullptr);
    }
}

TEST_F(MapDebugTest, DisplaysAndForwardersReachTheirLayer) {
    MapToggleTerrainDisplay();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"TrnToggleOutlines"}));

    Props* props = MapGetContext()->props;
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(props->visMode, PR_VIS_MODE_NONE);
    MapCyclePropVisMode();
    EXPECT_EQ(props->visMode, 0u);
    MapPropBlitTexture(0x1234, 1); // no prop has the key: ignored

    {
        MapLogCapture log;
        MapShowOcclusionPlanes();
        EXPECT_EQ(log.Count(LOG_DEBUG, "Occlusion plane rendering is only enabled for Dev. build versions."),
                  1u);
    }

    TrnRect rect = {};
    TrnDims centre = {}, dims = {};
    EXPECT_EQ(MapQueryTerrainVertices({-10, -20, 30, 40}, 4, &rect, &centre, &dims), 1u);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"TrnQueryRect -10 -20 30 40 4"}));
    EXPECT_EQ(rect.x1, 3u);
    EXPECT_EQ(centre.x, 2u);
    MapFakeGetScript().vertexRectFound = 0;
    EXPECT_EQ(MapQueryTerrainVertices({0, 0, 1, 1}, 1, &rect, nullptr, nullptr), 0u);

    CEnvironment* env = MapGetContext()->environment;
    ASSERT_NE(env, nullptr);
    const float ambient = env->global.record.light.ambientIntensity;
    const wchar* const textures[4] = {u"a.tga", u"b.tga", u"c.tga", u"d.tga"};
    MapStartFireworks(textures, u"night.tga", u"bang.wav", 2);
    ASSERT_NE(env->fireworks, nullptr);
    EXPECT_EQ(env->global.record.light.ambientIntensity, 0.2f) << "the night's ambient";
    MapStopFireworks();
    EXPECT_EQ(env->fireworks, nullptr);
    EXPECT_EQ(env->global.record.light.ambientIntensity, ambient);
}

} // namespace
