// PwPath.h: writes path data for content packs and test maps: the stripped path payload a map file stores,
// and hand-made planes in the stored plane form (the maps chunk's content) for small test maps.
#pragma once

#include <cstdint>
#include <vector>

struct PwPoint {
    float x, y;
};

// A trapezoid record: neighbours are trapezoid indexes of the same plane (-1 none), portals indexes of the
// plane's portals (0xFFFF none).
struct PwTrapezoid {
    int32_t above[2] = {-1, -1};
    int32_t below[2] = {-1, -1};
    uint16_t portalLeft = 0xFFFF, portalRight = 0xFFFF;
    float yTop = 0, yBottom = 0, xTopLeft = 0, xTopRight = 0, xBottomLeft = 0, xBottomRight = 0;
};
// Node references: X nodes from 0, Y nodes from 0x40000000, sink nodes from 0x80000000, 0xFFFFFFFF none.
struct PwXNode {
    uint32_t upper, lower; // vertex indexes of the wall's ends
    uint32_t left, right;
};
struct PwYNode {
    uint32_t vertex;
    uint32_t above, below;
};
struct PwPortal {
    uint16_t count = 0, first = 0; // the run of portalTrapezoids
    uint16_t targetMap = 0, linkId = 0;
    uint8_t flags = 0;
};
struct PwPlane {
    std::vector<PwPoint> points; // seed points
    std::vector<PwPoint> vertices;
    std::vector<PwTrapezoid> trapezoids;
    uint8_t rootType = 2; // 0 first X node, 1 first Y node, 2 first sink node
    std::vector<PwXNode> xNodes;
    std::vector<PwYNode> yNodes;
    std::vector<uint32_t> sinkNodes; // trapezoid indexes
    std::vector<uint32_t> portalTrapezoids;
    std::vector<PwPortal> portals;
};

// Appends one plane's ten sub-chunks (bloated framing: tag, u32 size).
void PwWritePlane(const PwPlane& plane, std::vector<uint8_t>* out);
// The maps chunk's content: the plane count and every plane.
std::vector<uint8_t> PwWriteMaps(const std::vector<PwPlane>& planes);

// The stripped path payload of a map file.
struct PwStrip {
    uint32_t sequence = 1;
    std::vector<PwPoint> sources; // the ground's seed points
    uint32_t checksum = 0;
};
std::vector<uint8_t> PwWriteStrip(const PwStrip& strip);
// The checksum a map stores for its path data: CRC-32 of the maps chunk's content XOR CRC-32 of the obstacle
// chunk's content, read from the tool's own bloat of the payload. False when bloated is not a bloated path
// payload holding both chunks.
bool PwBloatChecksum(const std::vector<uint8_t>& bloated, uint32_t* checksum);

// A small hand-made map: plane 0 the ground, a square room 0..1000 of two trapezoids stacked at y 500, whose
// lower trapezoid's right side x = 1000 (y 0..500) is the crossing onto plane 1; plane 1 a bridge deck
// 1000..2000 x 0..500 of one trapezoid whose left side is the crossing back. Both crossings carry link id 7.
std::vector<PwPlane> PwGroundAndBridge();
