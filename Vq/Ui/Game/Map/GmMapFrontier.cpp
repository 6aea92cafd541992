// GmMapFrontier.cpp: control points, the influence field, the grid trace of its zero level, the chains of
// crossings and the ribbons along them (GmMapFrontier.h).
#include "Vq/Ui/Game/Map/GmMapFrontier.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Vq/Ui/Game/Map/GmMapHelpers.h"
#include "Vq/Ui/Game/Map/GmMapLocal.h"
#include "Vq/Ui/UiArt.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// Turns the control points of two factions into ribbon models that follow the border between their
// influences. The setters and GmMapFrontierSetPoint store a change and mark both factions dirty;
// GmMapFrontierGetFactionModel rebuilds on demand through GmMapFrontierBuildRibbon. That function
// samples the field row by row, stores each sign change as a Node, links the nodes by index into
// chains and passes them to BuildStrip. Nodes and chains last for one build, while points,
// settings, materials, models and dirty flags stay in GmMapFrontier. GmMapFrontierSetCreate must
// come first and GmMapFrontierSetDestroy releases what the set holds.
constexpr int32_t NONE = -1;
// Ribbon width in model units, measured from the traced line towards the faction's own side (see
// NodeOffset).
constexpr float GM_FRONTIER_OFFSET = 32;
// A whole number, so taking it off u keeps the same phase in a repeating texture.
constexpr float GM_FRONTIER_U_WRAP = 1000;
constexpr uint32_t GM_FRONTIER_TEXTURES[GM_MAP_FRONTIER_FACTIONS] = {265588, 265590};
constexpr uint32_t GM_FRONTIER_MATERIAL_FLAGS = 0x20003E0;

// One crossing of the zero level, linked both ways by index into the node vector. Indices are used
// because the vector grows during the trace and would invalidate pointers. NONE in prev marks a
// chain's head, NONE in next its tail; a ring has neither.
struct Node {
    int32_t prev, next;
    float x, y;
    float dx, dy;
    // Sum of the other faction's influence here, interpolated along the grid edge; NodeAlpha turns
    // it into opacity.
    float other;
};

// What the trace remembers of the latest sample in one grid column, so that a single row of
// records is enough for the whole raster.
struct Column {
    float value, dx, dy, other;
    // Nodes on the right and top edges of this sample's cell, or NONE. The cell to the right picks
    // up rightEnd as its left crossing, the cell above picks up topEnd as its bottom crossing.
    int32_t rightEnd, topEnd;
    int32_t sign;
};

// Both factions go stale together: a point counts as own for one of them and as other for the
// other, and the settings are shared.
void MarkDirty(GmMapFrontier* frontier) {
    for (GmMapFrontier::Faction& f : frontier->factions) f.dirty = true;
}

// Weight of a point at distance r: hyperbolic up to start, then a straight line that reaches 0 at
// end. The two pieces meet at start with the value k0. slope receives the steepness as a positive
// number; beyond end it is still k1, so callers must drop such points themselves, as Add does.
float Influence(const GmMapFrontierFalloff& f, float r, float* slope) {
    if (r < f.start) {
        const float w = 1 / (f.a * r + 1);
        *slope = f.a * w * w;
        return w;
    }
    *slope = f.k1;
    return r < f.end ? f.k2 - f.k1 * r : 0;
}

// The sums of one sample, point by point.
struct GmMapFrontierSampler {
    const GmMapFrontierFalloff& f;
    uint32_t faction;
    float own = 0, other = 0;
    MathVec2 dOwn = {0, 0}, dOther = {0, 0};

    GmMapFrontierSampler(const GmMapFrontier& frontier, uint32_t faction)
        : f(frontier.falloff), faction(faction) {}
    void Add(const GmMapFrontierPoint& c, MathVec2 p) {
        const float dx = c.x - p.x, dy = c.y - p.y;
        const float r2 = dx * dx + dy * dy;
        // Written as a negation so that a NaN distance is skipped too.
        if (!(r2 < f.endSquared)) return;
        const float r = std::sqrt(r2);
        float slope = 0;
        const float w = Influence(f, r, &slope);
        // Why: on the point itself the pull has no direction (and would divide by 0).
        const float g = r > 0 ? -(slope / r) : 0;
        // g is negative or 0, so g * (dx, dy) points away from the control point, the way its
        // influence falls.
        if (c.faction == faction) {
            own += w;
            dOwn.x += g * dx;
            dOwn.y += g * dy;
        } else {
            other += w;
            dOther.x += g * dx;
            dOther.y += g * dy;
        }
    }
    // The side of the frontier a sample lies on: -1, 1, or 0 where no point reaches (no data there). A value
    // of exactly 0 within reach counts with the positive side, so that a frontier running through the
    // samples themselves (two points' bisector on the grid) is found.
    int32_t Sign(float value) const {
        if (value < 0) return -1;
        if (value > 0) return 1;
        return own + other > 0 ? 1 : 0;
    }
    GmMapFrontierSample Result() const {
        // T(s) = 1 - 1 / (s + 1); T(s) / s = 1 / (s + 1), whose limit at s = 0 is 1.
        const float tOwn = 1 - 1 / (own + 1), tOther = 1 - 1 / (other + 1);
        GmMapFrontierSample sample;
        // Squashing each sum to s / (s + 1) keeps it below 1 however many points pile up. With no
        // bias, own = 1 and other = 0.25 give 0.5 - 0.2 = 0.3.
        sample.value = tOwn - tOther - f.bias;
        // The result points roughly from the faction's own points towards the other's, across the
        // frontier.
        sample.direction = {dOwn.x / (own + 1) - dOther.x / (other + 1),
                            dOwn.y / (own + 1) - dOther.y / (other + 1)};
        // The raw sum, not the squashed one; the alpha thresholds are compared with this scale.
        sample.otherSum = other;
        return sample;
    }
};

struct GmMapFrontierSigned {
    GmMapFrontierSample sample;
    int32_t sign;
};

// The control points in square buckets at least the end distance wide, so that a sample visits only the
// points of the 3 x 3 buckets around it instead of all of them.
struct GmMapFrontierBuckets {
    float x0, y0, size;
    unsigned cols, rows;
    std::vector<unsigned> start; // cols * rows + 1 offsets into order
    // Points into the caller's vector, which must not change while the buckets are in use.
    std::vector<const GmMapFrontierPoint*> order;

    GmMapFrontierBuckets(const std::vector<GmMapFrontierPoint>& points, float x0_, float y0_, float width,
                         float height, float end)
        : x0(x0_), y0(y0_) {
        constexpr float SIDE = 256;
        // Never smaller than end, or a point in reach could lie outside the 3 x 3 buckets. The
        // width and height terms hold the grid to about 256 buckets a side, and the last term
        // prevents a division by 0.
        size = std::max({end, width / SIDE, height / SIDE, 1e-3f});
        // With width 4000 and size 1000 this gives 5 columns; the extra one takes points lying
        // exactly on the far edge.
        cols = (unsigned)std::min(std::ceil(width / size) + 1, SIDE + 2);
        rows = (unsigned)std::min(std::ceil(height / size) + 1, SIDE + 2);
        std::vector<unsigned> of(points.size());
        // Counting sort: counts are stored one slot ahead, so the running sum turns them into
        // start offsets. Bucket counts 2, 0, 3 become 0, 2, 2, 5, and an empty bucket has equal
        // neighbours.
        start.assign((size_t)cols * rows + 1, 0);
        for (size_t i = 0; i < points.size(); ++i) {
            of[i] = Index(points[i].x, points[i].y);
            ++start[of[i] + 1];
        }
        for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
        order.resize(points.size());
        // A copy that advances as the buckets fill; start itself must stay intact for Sample.
        std::vector<unsigned> fill(start.begin(), start.end() - 1);
        for (size_t i = 0; i < points.size(); ++i) order[fill[of[i]]++] = &points[i];
    }
    unsigned Cell(float v, float origin, unsigned count) const {
        const float c = std::floor((v - origin) / size);
        // Clamps in float before the cast, because casting a negative or too large float to
        // unsigned is undefined. NaN fails the comparison and lands in bucket 0.
        return !(c > 0) ? 0 : c >= (float)(count - 1) ? count - 1 : (unsigned)c;
    }
    unsigned Index(float x, float y) const { return Cell(y, y0, rows) * cols + Cell(x, x0, cols); }
    // Gives the same field as GmMapFrontierSampleAt apart from rounding, since points are added in
    // bucket order, and adds the sign that the trace needs.
    GmMapFrontierSigned Sample(const GmMapFrontier& frontier, uint32_t faction, MathVec2 p) const {
        GmMapFrontierSampler sampler(frontier, faction);
        const unsigned cx = Cell(p.x, x0, cols), cy = Cell(p.y, y0, rows);
        // The lower bound is tested first because cy - 1 would wrap at 0; the same holds for cx.
        for (unsigned y = cy ? cy - 1 : 0; y <= std::min(cy + 1, rows - 1); ++y)
            for (unsigned x = cx ? cx - 1 : 0; x <= std::min(cx + 1, cols - 1); ++x)
                for (unsigned i = start[y * cols + x]; i < start[y * cols + x + 1]; ++i)
                    sampler.Add(*order[i], p);
        const GmMapFrontierSample sample = sampler.Result();
        return {sample, sampler.Sign(sample.value)};
    }
};

// A crossing between two samples on either side (both with data).
bool Crosses(int32_t a, int32_t b) {
    return a && b && a != b;
}

// ---- Chains

bool IsHead(const std::vector<Node>& nodes, int32_t n) {
    return nodes[(size_t)n].prev == NONE;
}
bool IsTail(const std::vector<Node>& nodes, int32_t n) {
    return nodes[(size_t)n].next == NONE;
}

// Reverses the open chain holding n (n an end); returns its new head.
int32_t Reverse(std::vector<Node>& nodes, int32_t n) {
    // The chain must be open: on a ring this walk would never meet NONE. Cost grows with the
    // chain's length.
    int32_t head = n;
    while (nodes[(size_t)head].prev != NONE) head = nodes[(size_t)head].prev;
    int32_t last = NONE;
    for (int32_t at = head; at != NONE;) {
        Node& node = nodes[(size_t)at];
        // Saved before the swap, which moves it into prev.
        const int32_t next = node.next;
        std::swap(node.prev, node.next);
        last = at;
        at = next;
    }
    return last;
}

// Overwrites both links unchecked, so first must be a tail and second a head, or the rest of a
// chain is cut off.
void Link(std::vector<Node>& nodes, int32_t first, int32_t second) {
    nodes[(size_t)first].next = second;
    nodes[(size_t)second].prev = first;
}

// Connects the crossings on a cell's bottom and left edges, whichever way their chains run. If b
// and l are the two ends of one chain, one of the first two cases applies and closes it into a
// ring. The reversing cases are reached with two different chains, both open, as Reverse requires.
void Join(std::vector<Node>& nodes, int32_t b, int32_t l) {
    if (IsTail(nodes, b) && IsHead(nodes, l)) {
        Link(nodes, b, l);
    } else if (IsHead(nodes, b) && IsTail(nodes, l)) {
        Link(nodes, l, b);
    } else if (IsTail(nodes, b) && IsTail(nodes, l)) {
        // b's chain reversed: b becomes its head and follows l.
        Reverse(nodes, b);
        Link(nodes, l, b);
    } else if (IsHead(nodes, b) && IsHead(nodes, l)) {
        // b's chain reversed: b becomes its tail and goes before l.
        Reverse(nodes, b);
        Link(nodes, b, l);
    }
    // Anything else: an end already closed into a ring by an earlier join; nothing to link.
}

// Links one cell; returns the outgoing right and top ends.
void LinkCell(std::vector<Node>& nodes, int32_t r, int32_t t, std::vector<int32_t>* hooks, int32_t b,
              int32_t l, int32_t* rightEnd, int32_t* topEnd) {
    // b and l are crossings made by the cells below and to the left; r and t are new ones on this
    // cell's right and top edges. A line enters through one edge and leaves through another, so
    // the task is to pair them up.
    bool rUsed = false, tUsed = false;
    if (b != NONE && l != NONE) {
        Join(nodes, b, l);
    } else if (b != NONE || l != NONE) {
        // One incoming chain goes on to r if there is one, otherwise to t. It grows at whichever
        // end e is, so a chain's direction is not fixed by the scan.
        const int32_t e = b != NONE ? b : l;
        const int32_t n = r != NONE ? r : t;
        if (n != NONE) {
            if (IsTail(nodes, e))
                Link(nodes, e, n);
            else if (IsHead(nodes, e))
                Link(nodes, n, e);
            (n == r ? rUsed : tUsed) = true;
        }
    }
    // Neither new node was taken by an incoming chain: they form a chain of their own, t before r.
    // This also covers a cell with all four edges crossed, where b and l were joined above.
    if (r != NONE && t != NONE && !rUsed && !tUsed) Link(nodes, t, r);
    *rightEnd = r;
    *topEnd = t;
    // Remembers one new node of the cell as a way into its chain; UniqueChains sorts out hooks
    // that share a chain.
    if (r != NONE || t != NONE) hooks->push_back(t != NONE ? t : r);
}

// Each chain once: its head, or for a ring its lowest node.
std::vector<int32_t> UniqueChains(const std::vector<Node>& nodes, const std::vector<int32_t>& hooks) {
    // Marking whole chains as seen means later hooks on the same chain cost one lookup.
    std::vector<uint8_t> seen(nodes.size(), 0);
    std::vector<int32_t> chains;
    for (int32_t hook : hooks) {
        if (seen[(size_t)hook]) continue;
        int32_t first = hook, lowest = hook;
        bool ring = false;
        for (int32_t at = nodes[(size_t)hook].prev; at != NONE; at = nodes[(size_t)at].prev) {
            // Walking back to the hook itself means there is no head. For a ring 5, 9, 7 entered
            // at 9 the start becomes 5, independent of the hook.
            if (at == hook) {
                ring = true;
                break;
            }
            first = at;
            lowest = std::min(lowest, at);
        }
        if (ring) first = lowest;
        int32_t at = first;
        do {
            seen[(size_t)at] = 1;
            at = nodes[(size_t)at].next;
        } while (at != NONE && at != first);
        chains.push_back(first);
    }
    return chains;
}

// ---- Ribbon

uint32_t NodeAlpha(const GmMapFrontier& frontier, float other) {
    // Also returns 0 for NaN.
    if (!(other > frontier.alphaLow)) return 0;
    if (other >= frontier.alphaHigh) return 255;
    // Reached only with low < other < high, so the divisor is positive. With low 0.17 and high
    // 0.18, a sum of 0.175 gives about 127.
    return (uint32_t)std::floor((other - frontier.alphaLow) / (frontier.alphaHigh - frontier.alphaLow) * 255);
}

// Vector from the line to the ribbon's other edge. The minus turns the node's direction round, so
// the ribbon lies on the faction's own side and the two factions' ribbons do not cover each other
// along a shared line.
MathVec2 NodeOffset(const Node& node) {
    const float length = std::sqrt(node.dx * node.dx + node.dy * node.dy);
    // Why: a node without a direction gets no offset instead of a NaN.
    if (!(length > 0) || !std::isfinite(length)) return {0, 0};
    return {-GM_FRONTIER_OFFSET * node.dx / length, -GM_FRONTIER_OFFSET * node.dy / length};
}

struct RibbonBuilder {
    GmMapRibbon* out;
    bool full = false;

    // Whether n more vertices fit 16-bit indices; the first time they do not, logs and stops the ribbon.
    bool Room(unsigned n) {
        if (!full && out->vertices.size() + n <= GM_MAP_FRONTIER_VERTICES_MAX) return true;
        if (!full)
            LogMsg(LOG_ERROR, "GmMapFrontierBuildStrip: the ribbon stops at %u vertices",
                   (unsigned)out->vertices.size());
        // Stays set for the remaining chains, so the error is logged once and no later, smaller
        // piece slips in.
        full = true;
        return false;
    }
    void Emit(float x, float y, uint32_t alpha, float u, float v) {
        // White with the alpha in the top byte: alpha 127 gives 0x7FFFFFFF.
        out->vertices.push_back({x, y, 0, alpha << 24 | 0xFFFFFF, u, v});
    }
};

// Walks each chain segment by segment, sharing the vertex pair between neighbouring segments while
// a strip lasts. A strip starts anew after an invisible stretch or when u is wrapped.
void BuildStrip(const GmMapFrontier& frontier, const std::vector<Node>& nodes,
                const std::vector<int32_t>& chains, float widthFactor, GmMapRibbon* out) {
    RibbonBuilder builder = {out};
    for (int32_t first : chains) {
        float u = 0;
        bool newStrip = true;
        for (int32_t a = first; !builder.full;) {
            const int32_t b = nodes[(size_t)a].next;
            if (b == NONE) break;
            const Node& na = nodes[(size_t)a];
            const Node& nb = nodes[(size_t)b];
            // Keeps u small enough for good float precision. A new strip is needed because the
            // shared vertices already carry the old u: at 1000.5 the next strip starts at 0.5.
            if (u > GM_FRONTIER_U_WRAP) {
                u -= GM_FRONTIER_U_WRAP;
                newStrip = true;
            } else if (u < -GM_FRONTIER_U_WRAP) {
                u += GM_FRONTIER_U_WRAP;
                newStrip = true;
            }
            const MathVec2 oa = NodeOffset(na), ob = NodeOffset(nb);
            // len1 is the ribbon's mean width and len2 the segment's length along its centre line.
            // Their ratio keeps the texture's proportions: a 16 unit step at width 32 with factor
            // 0.5 advances u by 0.25.
            const float len1 = std::hypot((oa.x + ob.x) / 2, (oa.y + ob.y) / 2);
            const float len2 =
                std::hypot(nb.x + ob.x / 2 - (na.x + oa.x / 2), nb.y + ob.y / 2 - (na.y + oa.y / 2));
            // Why: two opposite offsets have no width between them; u holds instead of becoming infinite.
            const float next = len1 > 0 ? u + len2 / len1 * widthFactor : u;
            const uint32_t alphaA = NodeAlpha(frontier, na.other), alphaB = NodeAlpha(frontier, nb.other);
            // Nothing of this segment would show, so no vertices are spent on it; u still advances
            // below, which keeps the pattern in step after the gap.
            if (!alphaA && !alphaB) {
                newStrip = true;
            } else {
                // A new strip needs its starting pair as well as the end pair.
                if (!builder.Room(newStrip ? 4 : 2)) break;
                if (newStrip) {
                    builder.Emit(na.x + oa.x, na.y + oa.y, alphaA, u, 1);
                    builder.Emit(na.x, na.y, alphaA, u, 0);
                    ++out->strips;
                    newStrip = false;
                }
                builder.Emit(nb.x + ob.x, nb.y + ob.y, alphaB, next, 1);
                builder.Emit(nb.x, nb.y, alphaB, next, 0);
                // The last four vertices are the start pair and the end pair, offset edge first in
                // each. Room has kept the count within 65535, so the casts lose nothing.
                const uint16_t n = (uint16_t)out->vertices.size();
                const uint16_t tri[6] = {(uint16_t)(n - 4), (uint16_t)(n - 3), (uint16_t)(n - 2),
                                         (uint16_t)(n - 2), (uint16_t)(n - 3), (uint16_t)(n - 1)};
                out->indices.insert(out->indices.end(), tri, tri + 6);
            }
            u = next;
            a = b;
            // Closes a ring after its last segment. That segment ends in fresh copies of the first
            // node's vertices, since u has moved on since the start.
            if (a == first) break;
        }
    }
}

// ---- Models

HGrMaterial FactionMaterial(uint32_t faction) {
    // Tries a two-stage material first and falls back to a single-layer one if validateMaterial
    // refuses it. The caller owns the returned handle; the texture handle is closed here on both
    // paths.
    HGrTexture texture = GrTextureCreateFromFile(UiArtPath(GM_FRONTIER_TEXTURES[faction]).text, 0);
    const uint32_t bufferOp = 7, stageCount = 2;
    const uint32_t argFlags[2] = {35, 8};
    const HGrTexture textures[2] = {texture, nullptr};
    const uint32_t colorOp[2] = {0, 16}, alphaOp[2] = {13, 13}, texFlags[2] = {256, 0};
    const int32_t texArray[2] = {0, -1};
    HGrMaterial material =
        GrMaterialCreateMultiPass(1, &bufferOp, &stageCount, 2, argFlags, textures, colorOp, alphaOp,
                                  texFlags, texArray, nullptr, 0x30003E0, 0);
    if (!GmMapCallsGet().validateMaterial(material)) {
        HandleClose(material);
        const uint32_t op = 7, layerFlags = 322;
        material =
            GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, GM_FRONTIER_MATERIAL_FLAGS, 0);
    }
    HandleClose(texture);
    return material;
}

} // namespace

void GmMapFrontierSetFalloff(GmMapFrontier* frontier, float s, float start, float end, float bias) {
    // k1 divides by end - start.
    ASSERT(start < end);
    // Equals 1 / s, so the hyperbolic part has dropped to one half at distance s.
    const float a = 0.5f / (s * 0.5f);
    GmMapFrontierFalloff& f = frontier->falloff;
    // Compares with the stored values, so a string of tiny changes still takes effect once their
    // total passes a tolerance.
    if (std::fabs(a - f.a) <= 0.01f && std::fabs(start - f.start) <= 0.01f &&
        std::fabs(end - f.end) <= 0.01f && std::fabs(bias - f.bias) <= 0.0001f)
        return;
    f.a = a;
    f.start = start;
    f.end = end;
    f.bias = bias;
    // With s = 20, start = 500 and end = 1000: a = 0.05, k0 = 1 / 26 or about 0.0385, k1 about
    // 0.000077 and k2 about 0.077. At distance 750 the weight is then half of k0.
    f.k0 = 1 / (a * start + 1);
    f.endSquared = end * end;
    f.k1 = f.k0 / (end - start);
    f.k2 = f.k1 * end;
    MarkDirty(frontier);
}

void GmMapFrontierSetCell(GmMapFrontier* frontier, float cell) {
    if (std::fabs(cell - frontier->cell) <= 0.01f) return;
    frontier->cell = cell;
    MarkDirty(frontier);
}

void GmMapFrontierSetThresholds(GmMapFrontier* frontier, float low, float high) {
    if (std::fabs(low - frontier->alphaLow) <= 0.01f && std::fabs(high - frontier->alphaHigh) <= 0.01f)
        return;
    frontier->alphaLow = low;
    frontier->alphaHigh = high;
    MarkDirty(frontier);
}

void GmMapFrontierSetPoint(GmMapFrontier* frontier, uint32_t mission, uint32_t faction, float x, float y) {
    // At most one point per mission is kept, which is what makes repeated refreshes harmless.
    auto it = std::find_if(frontier->points.begin(), frontier->points.end(),
                           [mission](const GmMapFrontierPoint& p) { return p.mission == mission; });
    // Any faction outside the two removes the point; removing an absent one leaves the models
    // valid.
    if (faction >= GM_MAP_FRONTIER_FACTIONS) {
        if (it == frontier->points.end()) return;
        frontier->points.erase(it);
        MarkDirty(frontier);
        return;
    }
    if (it != frontier->points.end()) {
        // Returning early here avoids a rebuild when a refresh finds nothing new.
        if (it->faction == faction && std::fabs(it->x - x) <= 0.001f && std::fabs(it->y - y) <= 0.001f)
            return;
        *it = {mission, faction, x, y};
    } else {
        frontier->points.push_back({mission, faction, x, y});
    }
    MarkDirty(frontier);
}

GmMapFrontierSample GmMapFrontierSampleAt(const GmMapFrontier& frontier, uint32_t faction, MathVec2 p) {
    GmMapFrontierSampler sampler(frontier, faction);
    // Visits all points, which suits single queries; the trace uses the buckets instead.
    for (const GmMapFrontierPoint& c : frontier.points) sampler.Add(c, p);
    return sampler.Result();
}

bool GmMapFrontierBuildRibbon(const GmMapFrontier& frontier, uint32_t faction, float widthFactor,
                              GmMapRibbon* out) {
    // Cleared up front, so out is empty on the failure path and for an empty frontier.
    out->vertices.clear();
    out->indices.clear();
    out->strips = 0;
    if (frontier.points.empty()) return true;
    // Raster bounds: every point's position +- the end distance.
    const float end = std::isnan(frontier.falloff.end) ? 1000 : frontier.falloff.end;
    float x0 = frontier.points[0].x, x1 = x0, y0 = frontier.points[0].y, y1 = y0;
    for (const GmMapFrontierPoint& p : frontier.points) {
        x0 = std::min(x0, p.x - end);
        x1 = std::max(x1, p.x + end);
        y0 = std::min(y0, p.y - end);
        y1 = std::max(y1, p.y + end);
    }
    const float width = x1 - x0, height = y1 - y0, cell = frontier.cell;
    // Worked out in double and checked before the casts below. One point with end 1000 and cell 25
    // spans 2000 units, or 80 x 80 samples.
    const double cols = std::ceil((double)width / cell), rows = std::ceil((double)height / cell);
    // Why a limit: NaN or far points would make a raster without end; the frontier is left out instead.
    if (std::isnan(width) || std::isnan(height) || !(cols <= GM_MAP_FRONTIER_RASTER_MAX) ||
        !(rows <= GM_MAP_FRONTIER_RASTER_MAX) || !(cell > 0)) {
        LogMsg(LOG_ERROR,
               "GmMapFrontierBuildRibbon: raster %g x %g of cell %g over (%g, %g, %g, %g); no frontier",
               (double)width, (double)height, (double)cell, (double)x0, (double)x1, (double)y0, (double)y1);
        return false;
    }
    const unsigned columns = (unsigned)cols, rowCount = (unsigned)rows;
    const GmMapFrontierBuckets buckets(frontier.points, x0, y0, width, height, end);
    std::vector<Node> nodes;
    std::vector<int32_t> hooks;
    // Slot 0 is a permanent empty column left of the raster; column j uses slot j + 1. Sign 0
    // keeps the initial records from producing crossings.
    std::vector<Column> records(columns + 1, Column{0, 0, 0, 0, NONE, NONE, 0});
    for (unsigned i = 0; i < rowCount; ++i) {
        // Why a limit: a field folded into many small rings would keep crossings without end; the trace
        // stops and the ribbon is built from the rows traced so far.
        if (nodes.size() > frontier.nodeLimit) {
            LogMsg(LOG_ERROR, "GmMapFrontierTrace: more than %u crossings; traced %u of %u rows",
                   frontier.nodeLimit, i, rowCount);
            break;
        }
        const float y = y0 + cell * (float)(i + 1);
        for (unsigned j = 0; j < columns; ++j) {
            const float x = x0 + cell * (float)(j + 1);
            const GmMapFrontierSigned signedSample = buckets.Sample(frontier, faction, {x, y});
            const GmMapFrontierSample& s = signedSample.sample;
            // Still the sample of the row before, because this slot is overwritten only at the end
            // of the step; left was already overwritten in this row.
            const Column& below = records[j + 1];
            const Column& left = records[j];
            int32_t r = NONE, t = NONE;
            if (i > 0 && Crosses(signedSample.sign, below.sign)) {
                // k is the zero's share of the way from the sample below to this one: values -1
                // and 3 give 0.25, so with cell 25 the node sits 18.75 under y. Differing signs
                // mean one value is negative and the other is not, so the divisor cannot be 0.
                const float k = -below.value / (s.value - below.value);
                nodes.push_back({NONE, NONE, x, y - (1 - k) * cell, below.dx + (s.direction.x - below.dx) * k,
                                 below.dy + (s.direction.y - below.dy) * k,
                                 below.other + (s.otherSum - below.other) * k});
                r = (int32_t)nodes.size() - 1;
            }
            if (j > 0 && Crosses(signedSample.sign, left.sign)) {
                const float k = -left.value / (s.value - left.value);
                nodes.push_back({NONE, NONE, x - (1 - k) * cell, y, left.dx + (s.direction.x - left.dx) * k,
                                 left.dy + (s.direction.y - left.dy) * k,
                                 left.other + (s.otherSum - left.other) * k});
                t = (int32_t)nodes.size() - 1;
            }
            int32_t rightEnd = NONE, topEnd = NONE;
            LinkCell(nodes, r, t, &hooks, below.topEnd, left.rightEnd, &rightEnd, &topEnd);
            // Must come last: below refers to this very slot.
            records[j + 1] = {s.value,  s.direction.x, s.direction.y,    s.otherSum,
                              rightEnd, topEnd,        signedSample.sign};
        }
    }
    BuildStrip(frontier, nodes, UniqueChains(nodes, hooks), widthFactor, out);
    return true;
}

// Returns a new reference while the frontier keeps its own, so a caller can hold a model across a
// later rebuild.
HGrModel GmMapFrontierGetFactionModel(GmMapFrontier* frontier, uint32_t faction) {
    ASSERT(faction < GM_MAP_FRONTIER_FACTIONS);
    GmMapFrontier::Faction& f = frontier->factions[faction];
    f.exists = true;
    if (f.dirty) {
        if (f.model) HandleClose(f.model);
        f.model = nullptr;
        if (!f.material) {
            static std::minstd_rand random;
            const uint32_t colour = 0x80000000 | (uint32_t)(random() & 0xFFFFFF);
            f.material = GrMaterialCreateColorEx(&colour, GM_FRONTIER_MATERIAL_FLAGS, 0);
        }
        GmMapRibbon ribbon;
        // widthFactor is read here and no setter watches it, so code that changes it later must
        // also set dirty.
        if (GmMapFrontierBuildRibbon(*frontier, faction, f.widthFactor, &ribbon) && !ribbon.indices.empty()) {
            HGrGeoset geoset =
                GrGeosetCreate((unsigned)ribbon.vertices.size(), GM_MAP_FRONTIER_FVF, ribbon.vertices.data(),
                               (unsigned)ribbon.indices.size(), ribbon.indices.data(), 0);
            f.model = GrModelCreate(1, &geoset, &f.material, nullptr, nullptr);
            GrTransformSetIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(f.model, 0);
            HandleClose(geoset);
        }
        // Cleared even when no ribbon came out, so a refused raster is not retried and logged
        // again until a setting or point changes.
        f.dirty = false;
    }
    return f.model ? HandleCast<HGrModel>(HandleDuplicate(f.model)) : nullptr;
}

GmMapFrontierSet* GmMapFrontierSetCreate(uint32_t world) {
    GmMapFrontierSet* set = new GmMapFrontierSet;
    set->world = world;
    GmMapFrontierSetFalloff(&set->frontier, 1, 0, 1000, 0);
    set->frontier.cell = 100;
    // The materials must be in place before the first model is built, or
    // GmMapFrontierGetFactionModel picks a random colour.
    if (world == GM_MAP_FRONTIER_WORLD)
        for (uint32_t faction = 0; faction < GM_MAP_FRONTIER_FACTIONS; ++faction) {
            GmMapFrontier::Faction& f = set->frontier.factions[faction];
            f.exists = true;
            f.material = FactionMaterial(faction);
            f.widthFactor = 0.5f;
        }
    GmMapFrontierSetFalloff(&set->frontier, 20, 500, 1000, 0);
    GmMapFrontierSetCell(&set->frontier, 25);
    // With the falloff above, a lone point of the other faction reaches 0.17 at about 98 units and
    // 0.18 at about 91, so the ribbon shows just where the other side is close.
    GmMapFrontierSetThresholds(&set->frontier, 0.17f, 0.18f);
    GmMapFrontierSetRefresh(set);
    return set;
}

void GmMapFrontierSetRefresh(GmMapFrontierSet* set) {
    if (set->world >= CONST_MISSION_WORLDS) return;
    unsigned count = 0;
    const uint32_t* missions = GmMapCallsGet().worldMissions(set->world, &count);
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t mission = missions[i];
        if (mission >= MISSIONS) continue;
        const ConstMissionClientData& data = *GmMapCallsGet().missionData(mission);
        // A mission lacking either coordinate is passed over; a point set for it earlier stays.
        if (!data.mapX || !data.mapY) continue;
        // y changes sign between map data and model space; the cast comes first so that the
        // negation is done in float.
        GmMapFrontierSetPoint(&set->frontier, mission, GmMapGetMissionFaction(mission), (float)data.mapX,
                              -(float)data.mapY);
    }
}

void GmMapFrontierSetBuildModels(GmMapFrontierSet* set, std::vector<HGrModel>* models) {
    ASSERT(models && models->empty());
    if (set->world != GM_MAP_FRONTIER_WORLD) return;
    // Factions without a frontier are skipped, so a position in the array does not tell the
    // faction.
    for (uint32_t faction = 0; faction < GM_MAP_FRONTIER_FACTIONS; ++faction)
        if (HGrModel model = GmMapFrontierGetFactionModel(&set->frontier, faction)) models->push_back(model);
}

void GmMapFrontierSetDestroy(GmMapFrontierSet* set) {
    if (!set) return;
    // Closes the set's own references; models handed out earlier are separate references and
    // remain their holders' duty.
    for (GmMapFrontier::Faction& f : set->frontier.factions) {
        if (f.material) HandleClose(f.material);
        if (f.model) HandleClose(f.model);
    }
    delete set;
}
