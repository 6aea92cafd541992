// WalkX11WorldDraw.cpp: the map the test servers serve (the fixture map at their id), drawn headless by the
// GL ES 3 back end from the camera the client dumped, for the walk to hold its picture of the world against.
#include "Vq/Main/Tests/WalkX11World.h"

#include "Net/Peers/PeerMap.h"
#include "Platform/Window/PlatWindow.h"
#include "Vq/Ui/Game/Tests/GmViewCaptureFixture.h"

namespace {

// The capture fixture over the map at the peers' id, run by hand inside the walk's test.
class CWalkWorldDraw : public GmViewCapture {
public:
    CWalkWorldDraw(unsigned width, unsigned height) {
        m_width = width;
        m_height = height;
        m_map = PEER_MAP_FILE_ID;
    }
    void TestBody() override {}
    bool Draw(const WalkFocus& focus, GlXwdPicture* picture) {
        // Why a monitor of our own: the dummy window system's display is smaller than the window, and a
        // window is fitted into its display; this one holds the window whole.
        const PlatRect monitor = {0, 0, 2 * (int)m_width, 2 * (int)m_height};
        PlatWindowFakeMonitors(monitor, &monitor, &monitor, 1);
        SetUp();
        bool drawn = !HasFatalFailure();
        if (drawn) {
            // Why frames first: the map reads its files and the view settles as in the capture tests.
            GmViewCapture::Draw(WALK_WORLD_SETTLE_FRAMES);
            const GlPicture map = DrawMap({focus.eye[0], focus.eye[1], focus.eye[2]},
                                          {focus.target[0], focus.target[1], focus.target[2]}, focus.fov);
            picture->width = map.width;
            picture->height = map.height;
            picture->pixels.resize((size_t)map.width * map.height);
            for (unsigned y = 0; y < map.height; ++y)
                for (unsigned x = 0; x < map.width; ++x) {
                    const uint8_t* p = map.At(x, y);
                    picture->pixels[(size_t)y * map.width + x] =
                        (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
                }
            drawn = map.width == m_width && map.height == m_height;
        }
        TearDown();
        PlatWindowFakeMonitors({}, nullptr, nullptr, 0);
        return drawn;
    }

private:
    static constexpr unsigned WALK_WORLD_SETTLE_FRAMES = 16;
};

} // namespace

bool WalkDrawWorld(const WalkFocus& focus, unsigned width, unsigned height, GlXwdPicture* picture) {
    *picture = {};
    if (!focus.camera) return false;
    CWalkWorldDraw draw(width, height);
    return draw.Draw(focus, picture);
}
