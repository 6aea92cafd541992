// PeerCompassScript.cpp: the compass's grid and markers as the character server sends them.
#include "Net/Peers/PeerCompassScript.h"

#include "Vq/Char/CharMsg.h"

const PeerCompassMarker PEER_COMPASS_MARKER_LIST[PEER_COMPASS_MARKERS] = {
    {1, 1500, 800, 0, 3},     // always shown
    {2, -2500, 3000, 2, 3},   // always shown, tinted red
    {3, 7000, -1000, 0, 3},   // beyond the range: on the rim
    {4, -800, -1200, 0, 2},   // only where explored
};

std::vector<PeerGameStep> PeerCompassScript(uint32_t bx, uint32_t by) {
    std::vector<PeerGameStep> steps = {
        PeerCharRecord(CHAR_SRV_EXPLORE_BEGIN).Word(PEER_COMPASS_GRID_BLOCKS).Word(PEER_COMPASS_GRID_BLOCKS).Word(0).Step(0),
        PeerCharRecord(CHAR_SRV_EXPLORE_MARK).Word(bx).Word(by).Step(0),
    };
    for (const PeerCompassMarker& m : PEER_COMPASS_MARKER_LIST)
        steps.push_back(PeerCharRecord(CHAR_SRV_MARKER_SET)
                            .Word(m.id)
                            .Pair(m.x, m.y)
                            .Word(0)
                            .Word(m.tint)
                            .Word(m.flags)
                            .Word(PEER_COMPASS_MARKER_ICON)
                            .Text(u"")
                            .Step(0));
    return steps;
}
