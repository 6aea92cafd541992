// CompassFlowTest.cpp: the compass's markers against the game peer over loopback on the fixture map: the
// markers and the exploration grid the server sends after the character's entry reach the compass through the
// character module: those always shown are visible, each marker on the compass has its atlas cell, the one
// beyond the range is drawn on the rim at alpha 191, and a changed marker keeps its cell.
#include "Vq/Ui/Game/Tests/GmFlowFixture.h"

#include "Net/Peers/PeerCompassScript.h"
#include "Vq/Char/Cli/ChCliMap.h"
#include "Vq/Ui/Game/Compass/CompassMarker.h"

#include <cmath>

namespace {

class CompassFlowTest : public GmFlowTest {};

TEST_F(CompassFlowTest, ThePeersMarkersReachTheCompass) {
    Enter();
    MeetFoe();
    ASSERT_TRUE(PeerGameScriptStart(m_game, PeerCompassScript(), GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(PumpUntil(
        [&] {
            uint32_t have = 0;
            OnGameThread([&] {
                CharCliMarker marker;
                have = CharCliGetMarker(PEER_COMPASS_MARKERS, &marker);
            });
            if (!have) Frame();
            return have != 0;
        },
        0))
        << "the last marker";
    OnGameThread([&] {
        CompassMarker markers({0, 20, 200, 220});
        for (const PeerCompassMarker& m : PEER_COMPASS_MARKER_LIST) {
            SCOPED_TRACE(m.id);
            EXPECT_NE(markers.Cell(m.id), COMPASS_MARKER_NO_CELL);
            if (m.flags & COMPASS_MARKER_FLAG_ALWAYS) EXPECT_TRUE(markers.Visible(m.id));
        }
        // Centred on the player at (0, 0), north up: marker 3 lies 7,071 units away, on the rim.
        markers.BuildQuads({0, 0}, {0, 1});
        bool rim = false;
        for (unsigned q = 0; q < markers.QuadCount(0); ++q) {
            const CompassMarkerVertex& corner = markers.Vertex(0, 4 * q);
            const float x = corner.x + 12.5f - 100, y = corner.y - 12.5f - 120;
            if (std::fabs(std::sqrt(x * x + y * y) - 81.25f) < 0.01f) {
                rim = true;
                EXPECT_EQ(corner.colour >> 24, 191u);
            }
        }
        EXPECT_TRUE(rim);
        const uint32_t cell = markers.Cell(2);
        markers.OnMarkerChanged(2);
        EXPECT_EQ(markers.Cell(2), cell);
    });
}

} // namespace
