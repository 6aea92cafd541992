// GmMapViewCaptureTest.cpp: the map view drawn by the GL ES 3 back end headless over a world of 4 x 4 chunks
// whose 2 x 2 parchment and satellite tiles are flat art of known colours: at detail 0 the explored area
// shows the satellite tile's colour and everything else the parchment tile's, as a reference composed from
// the same tiles and the exploration mask says, pixel by pixel away from the soft edges.
#include "Vq/Ui/Game/Map/GmMapView.h"

#include "Base/Rtl/Handle.h"
#include "Base/Services/Riff.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/GrImage.h"
#include "Tools/Pack/PackWorldMap.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstLoad.h"
#include "Vq/Ui/Game/Map/GmMapExplore.h"
#include "Vq/Ui/Game/Map/GmMapGeometry.h"
#include "Vq/Ui/Game/Map/Tests/GmMapTestWorld.h"
#include "Vq/Ui/Tests/UiCaptureSupport.h"
#include "Vq/Ui/UiArt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr uint32_t CAPTURE_WORLD = 3;
constexpr uint32_t PARCHMENT_ART = 400100, SATELLITE_ART = 400200; // + tile index

class GmMapViewCapture : public UiCaptureFixture {
protected:
    void SetUp() override {
        UiCaptureFixture::SetUp();
        std::string error;
        for (uint32_t i = 0; i < 4; ++i) {
            ASSERT_TRUE(PackWriteFlatArt(m_archive.Archive(), {PARCHMENT_ART + i, 512, 512, 0, 0}, &error))
                << error;
            ASSERT_TRUE(PackWriteFlatArt(m_archive.Archive(), {SATELLITE_ART + i, 128, 128, 0, 0}, &error))
                << error;
        }
        ConstWorldData& w = m_world->worlds[CAPTURE_WORLD];
        w.chunkCX = w.chunkCY = 4;
        w.parchmentCX = w.parchmentCY = 2;
        w.satelliteCX = w.satelliteCY = 2;
        w.pixelWidth = w.pixelHeight = 2048;
        m_world->dims[0] = m_world->dims[1] = 64;
        // The explored area: cells 10..21 x 6..13 (map units 320..704 x 192..448).
        for (uint32_t y = 6; y <= 13; ++y)
            for (uint32_t x = 10; x <= 21; ++x) m_world->Explore(x, y);
        m_calls = GmMapTestWorld::Table();
        m_calls.parchmentFile = [](uint32_t, ConstWorldCell c) {
            return Path(PARCHMENT_ART + c.y * 2 + c.x);
        };
        m_calls.satelliteFile = [](uint32_t, ConstWorldCell c) {
            return Path(SATELLITE_ART + c.y * 2 + c.x);
        };
        m_calls.chunkFile = [](uint32_t, ConstWorldCell) { return (const wchar*)nullptr; };
        GmMapSetCallsForTest(&m_calls);
    }
    void TearDown() override {
        GmMapViewDestroy(m_view);
        GmMapSetCallsForTest(nullptr);
        UiCaptureFixture::TearDown();
    }
    static const wchar* Path(uint32_t fileId) {
        static wchar paths[8][FILE_ID_PATH_CHARS];
        wchar* path = paths[fileId % 8];
        FileIdToPath(fileId, path);
        return path;
    }
    // Draws the view until its files have loaded (the picture stops changing).
    GlPicture DrawSettled() {
        GlPicture last;
        for (int frame = 0; frame < 60; ++frame) {
            m_gl.Clear(BACKGROUND);
            GmMapViewDraw(m_view, m_gl.Device());
            GlPicture picture = m_gl.Capture();
            if (frame > 20 && picture.rgba == last.rgba) return picture;
            last = std::move(picture);
        }
        return last;
    }

    std::unique_ptr<GmMapTestWorld> m_world = std::make_unique<GmMapTestWorld>();
    GmMapCalls m_calls = {};
    GmMapView* m_view = nullptr;
};

TEST_F(GmMapViewCapture, ExploredAreaShowsTheSatelliteOverTheParchment) {
    m_view = GmMapViewCreate(CAPTURE_WORLD, 0);
    GmMapViewSetTransparency(m_view, 1);
    GmMapViewSetDetail(m_view, 0);
    const MathRect visible = {0, 0, 1024, 768}; // the top-left tiles, 480 x 360 pixels for 1024 x 768 units
    GmMapViewSetChunkWindow(m_view, visible);
    GmMapViewSetVisibleRect(m_view, visible);
    const GlPicture picture = DrawSettled();
    ASSERT_EQ(picture.width, WIDTH);
    const MapExploreGrid grid = MapExploreGetGrid();
    unsigned checked = 0, explored = 0, differing = 0;
    for (unsigned py = 4; py < HEIGHT; py += 8)
        for (unsigned px = 4; px < WIDTH; px += 8) {
            const float mx = ((float)px + 0.5f) * 1024 / WIDTH, my = ((float)py + 0.5f) * 768 / HEIGHT;
            if (mx < 120 || my < 120) continue; // the edge mask's band
            const int64_t cx = (int64_t)(mx / 32), cy = (int64_t)(my / 32);
            // Away from the soft edges: the whole 3 x 3 neighbourhood explored, or none of it.
            const uint32_t mask = MapExploreNeighbours(grid, cx, cy);
            if (mask != 0 && mask != 0x1FF) continue;
            // Parchment tiles of 511 texels x 2 units; satellite tiles of 128 pixels x 8 units.
            const uint32_t ptile = (mx >= 1022 ? 1 : 0) + (my >= 1022 ? 2 : 0);
            const uint32_t stile = (mx >= 1024 ? 1 : 0) + (my >= 1024 ? 2 : 0);
            const uint32_t want = mask ? PackFlatArtColor(SATELLITE_ART + stile, 0)
                                       : PackFlatArtColor(PARCHMENT_ART + ptile, 0);
            const uint8_t* got = picture.At(px, py);
            const int dr = (int)got[0] - (int)(want >> 16 & 255), dg = (int)got[1] - (int)(want >> 8 & 255),
                      db = (int)got[2] - (int)(want & 255);
            ++checked;
            explored += mask != 0;
            if (std::abs(dr) > 8 || std::abs(dg) > 8 || std::abs(db) > 8) {
                if (!differing)
                    ADD_FAILURE() << "at " << px << ", " << py << " (" << mx << ", " << my << ") want "
                                  << std::hex << want << " got " << (int)got[0] << " " << (int)got[1] << " "
                                  << (int)got[2];
                ++differing;
            }
        }
    if (differing) EXPECT_FALSE(picture.SavePng("GmMapViewCapture").empty());
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(explored, 20u);
    EXPECT_GT(checked - explored, 200u);
}

// The frontier, the trail and the marker over the same world: a picture with them differs from one without
// only where they lie (the frontier's ribbon on the bisector of two opposite places, the trail's dot, the
// marker), and in each of those places.
TEST_F(GmMapViewCapture, FrontierTrailAndMarkerDrawWhereTheyLie) {
    std::string error;
    for (uint32_t art : {265588u, 265590u, 66630u, 72168u, 52024u})
        ASSERT_TRUE(PackWriteFlatArt(m_archive.Archive(), {art, 64, 64, 0, 0}, &error)) << error;
    ASSERT_TRUE(PackWriteFlatArt(m_archive.Archive(), {111829, 64, 32, 0, 0}, &error)) << error;
    m_world->worlds[2] = m_world->worlds[CAPTURE_WORLD];
    m_world->trailColumns = m_world->trailRows = 2;
    m_world->trail = {0x8000 | 31 << 6 | 31, 0, 0, 0};
    const MathRect visible = {0, 0, 1024, 768};
    auto draw = [&](bool extras) {
        if (extras) {
            m_world->Place(10, 2, 350, 300).value44 = 0;
            m_world->Place(11, 2, 450, 300).value44 = 1;
        }
        m_view = GmMapViewCreate(2, 0);
        GmMapViewSetTransparency(m_view, 1);
        GmMapViewSetDetail(m_view, 1);
        GmMapViewSetChunkWindow(m_view, visible);
        GmMapViewSetVisibleRect(m_view, visible);
        if (extras) {
            GmMapViewSetMapRect(m_view, {600, 100, 624, 124});
            GmMapViewSetTrailEnabled(m_view, 1);
            GmMapViewSetPlayerPos(m_view, {900, 700});
            GmMapViewSetMarkers(m_view, 1, MapPointUnset(), {700, 500});
        }
        GlPicture last;
        for (int frame = 0; frame < 40; ++frame) {
            m_gl.Clear(BACKGROUND);
            GmMapViewDraw(m_view, m_gl.Device());
            GmMapViewDrawMarker(m_view, m_gl.Device());
            last = m_gl.Capture();
        }
        GmMapViewDestroy(m_view);
        m_view = nullptr;
        return last;
    };
    const GlPicture plain = draw(false), drawn = draw(true);
    // Boxes (map units) where each may differ: the ribbon of both factions, the trail's dot, the marker.
    struct Box {
        const char* name;
        float x0, y0, x1, y1;
        unsigned differing;
    } boxes[] = {{"frontier", 360, 190, 440, 410, 0},
                 {"trail", 596, 108, 616, 128, 0},
                 {"marker", 680, 480, 720, 520, 0}};
    unsigned stray = 0;
    for (unsigned py = 0; py < HEIGHT; ++py)
        for (unsigned px = 0; px < WIDTH; ++px) {
            const uint8_t *a = plain.At(px, py), *b = drawn.At(px, py);
            if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) <= 6) continue;
            const float mx = ((float)px + 0.5f) * 1024 / WIDTH, my = ((float)py + 0.5f) * 768 / HEIGHT;
            bool inside = false;
            for (Box& box : boxes)
                if (mx >= box.x0 && mx <= box.x1 && my >= box.y0 && my <= box.y1) {
                    ++box.differing;
                    inside = true;
                }
            stray += !inside;
        }
    if (stray || !boxes[0].differing || !boxes[1].differing || !boxes[2].differing) {
        EXPECT_FALSE(plain.SavePng("GmMapViewCapturePlain").empty());
        EXPECT_FALSE(drawn.SavePng("GmMapViewCaptureExtras").empty());
    }
    EXPECT_EQ(stray, 0u);
    for (const Box& box : boxes) EXPECT_GT(box.differing, 0u) << box.name;
}

// The fixture's test world as the tables and the archive hold it (Tools/Pack), drawn half way between the
// satellite and the chunk detail, so that every layer of the view shows at once: the parchment everywhere,
// the satellite over the explored area, the frontier between the entry and its stand-in, the trail's dot
// and the current marker. The picture matches a reference composed from the tiles' colours and the
// exploration mask; the frontier, the trail and marker B change it in their places and nowhere else, and
// marker A, which only the chunk detail shows, in none.
class GmMapViewFixtureWorld : public UiCaptureFixture {
protected:
    void SetUp() override {
        UiCaptureFixture::SetUp();
        TArray<uint8_t> placeholder, image;
        ConstImageWritePlaceholder(&placeholder);
        HRiff riff = RiffOpen(RIFF_CREATE_WRITE, placeholder.Count(), placeholder.Ptr());
        PackWorldMapRows(riff);
        RiffWrite(riff, &image);
        HandleClose(riff);
        ASSERT_TRUE(ConstLoadTables(image.Count(), image.Ptr()));
        std::string error;
        ASSERT_TRUE(PackWriteWorldMap(m_archive.Archive(), &error)) << error;
        // The satellite layer of 2 x 128 pixels is 64 exploration cells wide.
        m_world->dims[0] = m_world->dims[1] = 64;
        // The explored area: cells 16..23 x 14..21 (map units 512..768 x 448..704).
        for (uint32_t y = 14; y <= 21; ++y)
            for (uint32_t x = 16; x <= 23; ++x) m_world->Explore(x, y);
        m_world->trailColumns = m_world->trailRows = 2;
        m_world->trail = {0x8000 | 31 << 6 | 31, 0, 0, 0};
        // The tables from the image just loaded; the exploration, trail and files as the test world says.
        const GmMapCalls tables = GmMapDefaultCalls();
        m_calls = GmMapTestWorld::Table();
        m_calls.missionData = tables.missionData;
        m_calls.chapterData = tables.chapterData;
        m_calls.worldMissions = tables.worldMissions;
        m_calls.worldData = tables.worldData;
        m_calls.parchmentFile = tables.parchmentFile;
        m_calls.satelliteFile = tables.satelliteFile;
        // Why no chunk pictures: at this detail they would cover the explored area in part, which the
        // chunk tests check on their own.
        m_calls.chunkFile = [](uint32_t, ConstWorldCell) { return (const wchar*)nullptr; };
        GmMapSetCallsForTest(&m_calls);
    }
    void TearDown() override {
        GmMapViewDestroy(m_view);
        GmMapSetCallsForTest(nullptr);
        TArray<uint8_t> placeholder;
        ConstImageWritePlaceholder(&placeholder);
        EXPECT_TRUE(ConstLoadTables(placeholder.Count(), placeholder.Ptr()));
        UiCaptureFixture::TearDown();
    }
    GlPicture Draw(bool extras) {
        const MathRect visible = {0, 0, 1024, 768};
        m_view = GmMapViewCreate(PACK_WORLD_MAP_WORLD, 0);
        GmMapViewSetTransparency(m_view, 1);
        GmMapViewSetDetail(m_view, DETAIL);
        GmMapViewSetChunkWindow(m_view, visible);
        GmMapViewSetVisibleRect(m_view, visible);
        if (extras) {
            GmMapViewSetMapRect(m_view, {600, 100, 624, 124});
            GmMapViewSetTrailEnabled(m_view, 1);
            GmMapViewSetPlayerPos(m_view, {900, 700});
            GmMapViewSetMarkers(m_view, 1, MARKER_A, MARKER_B);
        }
        GlPicture last;
        for (int frame = 0; frame < 40; ++frame) {
            m_gl.Clear(BACKGROUND);
            GmMapViewDraw(m_view, m_gl.Device());
            GmMapViewDrawMarker(m_view, m_gl.Device());
            last = m_gl.Capture();
        }
        GmMapViewDestroy(m_view);
        m_view = nullptr;
        return last;
    }

    static constexpr float DETAIL = 0.5f;
    static constexpr MathVec2 MARKER_A = {200, 600}, MARKER_B = {850, 300};
    std::unique_ptr<GmMapTestWorld> m_world = std::make_unique<GmMapTestWorld>();
    GmMapCalls m_calls = {};
    GmMapView* m_view = nullptr;
};

TEST_F(GmMapViewFixtureWorld, ThePictureIsTheTilesUnderTheMaskWithTheFrontierTrailAndMarker) {
    const GlPicture plain = Draw(false), drawn = Draw(true);
    ASSERT_EQ(drawn.width, WIDTH);
    const MapExploreGrid grid = MapExploreGetGrid();
    // The grain darkens what lies under it by its colour times the detail.
    const uint32_t grain = PackFlatArtColor(72168, 0);
    struct Box {
        const char* name;
        float x0, y0, x1, y1;
        bool drawn;
        unsigned differing;
    } boxes[] = {{"frontier", 360, 190, 440, 410, true, 0},
                 {"trail", 596, 108, 616, 128, true, 0},
                 {"marker B", MARKER_B.x - 20, MARKER_B.y - 20, MARKER_B.x + 20, MARKER_B.y + 20, true, 0},
                 {"marker A", MARKER_A.x - 20, MARKER_A.y - 20, MARKER_A.x + 20, MARKER_A.y + 20, false, 0}};
    unsigned checked = 0, explored = 0, differing = 0;
    for (unsigned py = 0; py < HEIGHT; ++py)
        for (unsigned px = 0; px < WIDTH; ++px) {
            const float mx = ((float)px + 0.5f) * 1024 / WIDTH, my = ((float)py + 0.5f) * 768 / HEIGHT;
            const uint8_t *a = plain.At(px, py), *got = drawn.At(px, py);
            // What the trail and the markers add: the picture without them differs.
            bool off = std::abs(a[0] - got[0]) + std::abs(a[1] - got[1]) + std::abs(a[2] - got[2]) > 6;
            // The reference, where the tiles and the mask settle it: away from the edge mask's band, the
            // tiles' seams (texels of both sides filtered together) and the soft edges of the explored area.
            const int64_t cx = (int64_t)(mx / 32), cy = (int64_t)(my / 32);
            const uint32_t mask = MapExploreNeighbours(grid, cx, cy);
            const bool settled = mx >= 120 && my >= 120 && std::fabs(mx - 1023) > 4 &&
                                 std::fabs(my - 1023) > 4 && (mask == 0 || mask == 0x1FF);
            if (settled) {
                // Parchment tiles of 511 texels x 2 units; satellite tiles of 128 pixels x 8 units.
                const uint32_t ptile = (mx >= 1022 ? 1 : 0) + (my >= 1022 ? 2 : 0);
                const uint32_t stile = (mx >= 1024 ? 1 : 0) + (my >= 1024 ? 2 : 0);
                const uint32_t parchment = PackFlatArtColor(PACK_WORLD_MAP_PARCHMENT_ART + ptile, 0);
                const uint32_t satellite = PackFlatArtColor(PACK_WORLD_MAP_SATELLITE_ART + stile, 0);
                const float s = mask ? 1 - DETAIL : 0; // the satellite's share over the parchment
                for (unsigned c = 0; c < 3; ++c) {
                    const unsigned shift = 16 - 8 * c;
                    const float under =
                        (float)(parchment >> shift & 255) * (1 - s) + (float)(satellite >> shift & 255) * s;
                    const float want = under * (1 - DETAIL * (float)(grain >> shift & 255) / 255);
                    off |= std::fabs((float)got[c] - want) > 8;
                }
            }
            Box* in = nullptr;
            for (Box& box : boxes)
                if (mx >= box.x0 && mx <= box.x1 && my >= box.y0 && my <= box.y1) in = &box;
            if (in) {
                in->differing += off;
                continue;
            }
            if (!settled) continue;
            ++checked;
            explored += mask != 0;
            if (off) {
                if (!differing)
                    ADD_FAILURE() << "at " << px << ", " << py << " (" << mx << ", " << my << ") explored "
                                  << (mask != 0) << " got " << (int)got[0] << " " << (int)got[1] << " "
                                  << (int)got[2];
                ++differing;
            }
        }
    if (differing) EXPECT_FALSE(drawn.SavePng("GmMapViewFixtureWorld").empty());
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(explored, 200u);
    EXPECT_GT(checked - explored, 2000u);
    for (const Box& box : boxes)
        if (box.drawn)
            EXPECT_GT(box.differing, 0u) << box.name;
        else
            EXPECT_EQ(box.differing, 0u) << box.name;
}

// The own overview image of the fixture's outpost, read by the real calls out of the archive the content
// lives in: a 300 x 200 DXT1 image whose cells keep their colours; a file the archive lacks loads nothing.
TEST_F(GmMapViewFixtureWorld, TheOwnOverviewImageLoadsFromTheArchive) {
    const GmMapCalls calls = GmMapDefaultCalls();
    void** bits = nullptr;
    unsigned format = 0, levels = 0;
    Coord2u dims = {0, 0};
    const uint32_t imageId = ConstMissionGetClientData(PACK_WORLD_MAP_OUTPOST).imageFileId;
    ASSERT_EQ(imageId, PACK_WORLD_MAP_IMAGE);
    ASSERT_EQ(calls.loadImage(imageId, &bits, &format, &dims, &levels), 1u);
    EXPECT_EQ(format, (unsigned)GR_FORMAT_DXT1);
    EXPECT_EQ(dims.x, 300u);
    EXPECT_EQ(dims.y, 200u);
    EXPECT_EQ(levels, 1u);
    // The first block of the lower right cell: both endpoints that cell's colour in 5:6:5.
    const uint8_t* block = (const uint8_t*)bits[0] + ((150 / 4) * (300 / 4) + 250 / 4) * 8;
    const uint32_t want = PackFlatArtColor(PACK_WORLD_MAP_IMAGE, 5);
    const uint16_t c0 = (uint16_t)(block[0] | block[1] << 8);
    EXPECT_EQ(c0 >> 11, (want >> 19) & 31);
    EXPECT_EQ((c0 >> 5) & 63, (want >> 10) & 63);
    EXPECT_EQ(c0 & 31, (want >> 3) & 31);
    GrImageFree(bits);
    bits = nullptr;
    EXPECT_EQ(calls.loadImage(PACK_WORLD_MAP_IMAGE + 1000, &bits, &format, &dims, &levels), 0u);
    GrImageFree(bits);
}

} // namespace
