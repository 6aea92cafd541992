// PathBuilderFuzz.cpp: the trapezoid map builder on segments and seeds chosen by the input. A plane either
// builds or fails with a log line, never an assertion, and two runs over the same segments keep the same
// trapezoids.
//
// Input: one byte of seed count (low 2 bits + 1), then per seed and per segment 4 bytes as two signed 16-bit
// coordinates (a seed one point, a segment two). At most 64 segments: the splitter duplicates straddling
// segments, so longer lists only make the run slow without reaching new code.
#include "Engine/Map/Path/PathBuilder.h"

#include "Base/Rtl/Assert.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr size_t MAX_SEGMENTS = 64;

PathDPoint ReadPoint(const uint8_t* p) {
    int16_t x, y;
    memcpy(&x, p, 2);
    memcpy(&y, p + 2, 2);
    return {double(x), double(y)};
}

// Trapezoid corners in list order, the signature of one run.
std::vector<double> Run(const std::vector<PathSegment>& segs, const std::vector<PathSeedPoint>& seeds,
                        int* ok) {
    CPathBuilder* b = PathBuilderCreate();
    *ok = PathBuilderBuild(b, 0, uint32_t(segs.size()), segs.data(), 0, nullptr, uint32_t(seeds.size()),
                           seeds.data(), nullptr, nullptr);
    std::vector<double> out;
    for (IPath::IBuild::Trapezoid* t = PathBuilderFirstTrapezoid(b); t; t = t->next) {
        out.insert(out.end(), {t->top.x, t->top.y, t->bottom.x, t->bottom.y});
        if (PathBuilderLocate(b, {(t->top.x + t->bottom.x) / 2, (t->top.y + t->bottom.y) / 2}))
            out.push_back(1);
    }
    PathBuilderDestroy(b);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t seedCount = (data[0] & 3) + 1;
    if (size < 1 + 4 * seedCount) return 0;
    std::vector<PathSeedPoint> seeds;
    const uint8_t* p = data + 1;
    for (size_t i = 0; i < seedCount; ++i, p += 4) {
        const PathDPoint s = ReadPoint(p);
        seeds.push_back({s.x, s.y, 0});
    }
    std::vector<PathSegment> segs;
    for (; p + 8 <= data + size && segs.size() < MAX_SEGMENTS; p += 8) {
        PathDPoint a = ReadPoint(p), b = ReadPoint(p + 4);
        if (a.x == b.x && a.y == b.y) continue;
        if (b.y > a.y || (b.y == a.y && b.x > a.x)) std::swap(a, b);
        segs.push_back({a, b, {b.x - a.x, b.y - a.y}, 0, -1});
    }
    int ok1, ok2;
    const std::vector<double> first = Run(segs, seeds, &ok1);
    const std::vector<double> second = Run(segs, seeds, &ok2);
    ASSERT(ok1 == ok2 && first == second);
    return 0;
}
