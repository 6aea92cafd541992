// PwPath.cpp: the path data writer. Framing is written here byte by byte rather than through the map's chunk
// service, so that the tests reading it check the reader against an independent writer.
#include "Tools/Path/PwPath.h"

#include "Base/Rtl/Crc.h"

#include <cstring>

namespace {

// Why resize and copy rather than insert: g++ 12's optimiser takes the insert of a few bytes for a write past
// the vector's new storage (-Wstringop-overflow), a false report.
void Put(std::vector<uint8_t>* out, const void* data, size_t bytes) {
    // The old size has to be taken before the resize, and data() read after it, because growing
    // may move the storage. The bytes are copied as they lie in memory, so the output has the byte
    // order of the machine that runs the tool.
    const size_t at = out->size();
    out->resize(at + bytes);
    memcpy(out->data() + at, data, bytes);
}
void Put32(std::vector<uint8_t>* out, uint32_t v) {
    Put(out, &v, 4);
}
void Put16(std::vector<uint8_t>* out, uint16_t v) {
    Put(out, &v, 2);
}
void PutF(std::vector<uint8_t>* out, float v) {
    Put(out, &v, 4);
}
// Writes the 5 bytes before a sub-chunk's content. The size leaves out these 5 bytes and is not
// patched afterwards, so the caller must pass exactly the number of bytes it goes on to write.
void Head(std::vector<uint8_t>* out, uint8_t tag, size_t size) {
    out->push_back(tag);
    Put32(out, (uint32_t)size);
}

} // namespace

void PwWritePlane(const PwPlane& plane, std::vector<uint8_t>* out) {
    // The first sub-chunk holds eight 32-bit counts, hence 32 bytes. An empty list still gets its
    // count of 0 and, below, a header with size 0. The portal count comes before the portal
    // trapezoid count, though their data follow in the opposite order.
    Head(out, 0, 32);
    for (size_t count :
         {plane.points.size(), plane.vertices.size(), plane.trapezoids.size(), plane.xNodes.size(),
          plane.yNodes.size(), plane.sinkNodes.size(), plane.portals.size(), plane.portalTrapezoids.size()})
        Put32(out, (uint32_t)count);
    Head(out, 11, 8 * plane.points.size());
    for (const PwPoint& p : plane.points) PutF(out, p.x), PutF(out, p.y);
    Head(out, 1, 8 * plane.vertices.size());
    for (const PwPoint& p : plane.vertices) PutF(out, p.x), PutF(out, p.y);
    // A trapezoid takes 4 neighbours * 4 + 2 portals * 2 + 6 coordinates * 4 = 16 + 4 + 24 = 44
    // bytes. A field added to the loop must change this number too, or a reader loses its place at
    // the next header.
    Head(out, 2, 44 * plane.trapezoids.size());
    for (const PwTrapezoid& t : plane.trapezoids) {
        // The cast keeps the bits of a negative index, so -1 for no neighbour is stored as
        // 0xFFFFFFFF.
        for (int32_t n : {t.above[0], t.above[1], t.below[0], t.below[1]}) Put32(out, (uint32_t)n);
        Put16(out, t.portalLeft);
        Put16(out, t.portalRight);
        for (float v : {t.yTop, t.yBottom, t.xTopLeft, t.xTopRight, t.xBottomLeft, t.xBottomRight})
            PutF(out, v);
    }
    Head(out, 3, 1);
    out->push_back(plane.rootType);
    Head(out, 4, 16 * plane.xNodes.size());
    for (const PwXNode& n : plane.xNodes)
        Put32(out, n.upper), Put32(out, n.lower), Put32(out, n.left), Put32(out, n.right);
    Head(out, 5, 12 * plane.yNodes.size());
    for (const PwYNode& n : plane.yNodes) Put32(out, n.vertex), Put32(out, n.above), Put32(out, n.below);
    Head(out, 6, 4 * plane.sinkNodes.size());
    for (uint32_t t : plane.sinkNodes) Put32(out, t);
    Head(out, 10, 4 * plane.portalTrapezoids.size());
    for (uint32_t t : plane.portalTrapezoids) Put32(out, t);
    // Four 16-bit fields and one flag byte make 9 bytes. The fields are written one at a time
    // because PwPortal in memory is padded to an even size.
    Head(out, 9, 9 * plane.portals.size());
    for (const PwPortal& p : plane.portals) {
        Put16(out, p.count);
        Put16(out, p.first);
        Put16(out, p.targetMap);
        Put16(out, p.linkId);
        out->push_back(p.flags);
    }
}

// Planes follow one another with no size around them; only the leading count and each plane's own
// sub-chunk headers tell where they end.
std::vector<uint8_t> PwWriteMaps(const std::vector<PwPlane>& planes) {
    std::vector<uint8_t> out;
    Put32(&out, (uint32_t)planes.size());
    for (const PwPlane& plane : planes) PwWritePlane(plane, &out);
    return out;
}

// Unlike the plane form, a tag here is followed directly by its value with no size, so a reader
// must know each layout. The source count is stored in 16 bits. Without sources the result is 4 +
// 5 + 3 + 5 + 2 = 19 bytes, and each source adds 8.
std::vector<uint8_t> PwWriteStrip(const PwStrip& strip) {
    std::vector<uint8_t> out;
    Put32(&out, 0xEEFE704C);
    out.push_back(12);
    Put32(&out, strip.sequence);
    out.push_back(7);
    Put16(&out, (uint16_t)strip.sources.size());
    for (const PwPoint& p : strip.sources) PutF(&out, p.x), PutF(&out, p.y);
    out.push_back(14);
    Put32(&out, strip.checksum);
    out.push_back(0);
    out.push_back(255);
    return out;
}

// Walks the tagged chunks after the first 12 bytes and combines the CRCs of those tagged 8 and 13.
// XOR makes their order irrelevant. The output is written only on success.
bool PwBloatChecksum(const std::vector<uint8_t>& bloated, uint32_t* checksum) {
    constexpr size_t HEADER = 12;
    if (bloated.size() < HEADER) return false;
    uint32_t sum = 0;
    unsigned found = 0;
    for (size_t at = HEADER; at + 5 <= bloated.size();) {
        const uint8_t tag = bloated[at];
        uint32_t size;
        // Copied rather than read through a pointer, since a size following a one-byte tag is
        // usually not aligned.
        memcpy(&size, &bloated[at + 1], 4);
        // Compares with the bytes left instead of adding size to at, so a huge size cannot wrap
        // round. The loop condition guarantees that the subtraction does not go below 0.
        if (size > bloated.size() - at - 5) return false;
        if (tag == 8 || tag == 13) {
            sum ^= CrcCompute(0, &bloated[at + 5], size);
            ++found;
        }
        if (tag == 255) break;
        at += 5 + size;
    }
    // Also reached when the data runs out without an end tag, so the count of matching chunks
    // decides whether the result is complete.
    if (found != 2) return false;
    *checksum = sum;
    return true;
}

std::vector<PwPlane> PwGroundAndBridge() {
    constexpr uint32_t SINK = 0x80000000;
    PwPlane ground;
    ground.points = {{100, 100}};
    ground.vertices = {{0, 500}, {1000, 500}};
    PwTrapezoid upper, lower;
    // Neighbour links are indexes into the trapezoid list filled below and must be set on both
    // sides: upper is 0 and names 1 beneath it, lower is 1 and names 0 above it.
    upper.below[0] = 1;
    upper.yTop = 1000, upper.yBottom = 500;
    upper.xTopLeft = upper.xBottomLeft = 0, upper.xTopRight = upper.xBottomRight = 1000;
    lower.above[0] = 0;
    lower.portalRight = 0;
    lower.yTop = 500, lower.yBottom = 0;
    lower.xTopLeft = lower.xBottomLeft = 0, lower.xTopRight = lower.xBottomRight = 1000;
    ground.trapezoids = {upper, lower};
    ground.rootType = 1;
    // The only branch: it compares with vertex 0, at y 500, and leads to sink 0 above and sink 1
    // below. Through sinkNodes these give trapezoids 0 and 1, so a point at y 250 ends in the
    // lower one.
    ground.yNodes = {{0, SINK | 0, SINK | 1}};
    ground.sinkNodes = {0, 1};
    ground.portalTrapezoids = {1};
    // One trapezoid from entry 0 of portalTrapezoids, leading to plane 1 with link id 7. The
    // bridge's portal has the same link id and names plane 0.
    ground.portals = {{1, 0, 1, 7, 0}};

    PwPlane bridge;
    bridge.points = {{1500, 250}};
    PwTrapezoid deck;
    deck.portalLeft = 0;
    deck.yTop = 500, deck.yBottom = 0;
    deck.xTopLeft = deck.xBottomLeft = 1000, deck.xTopRight = deck.xBottomRight = 2000;
    bridge.trapezoids = {deck};
    // With a single trapezoid there is nothing to branch on, so the root is the sink node itself
    // and the plane needs neither vertices nor X or Y nodes.
    bridge.rootType = 2;
    bridge.sinkNodes = {0};
    bridge.portalTrapezoids = {0};
    bridge.portals = {{1, 0, 0, 7, 0}};
    return {ground, bridge};
}
