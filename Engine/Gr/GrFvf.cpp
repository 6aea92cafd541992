// GrFvf.cpp: vertex sizes, packing of tangent frames, and ConvertFvf with its specialised loops, its
// component-by-component road, and the texture-coordinate transform.
#include "Engine/Gr/GrFvfLocal.h"

#include "Base/Rtl/Hash.h"
#include "Engine/Gr/DdiServiceLocal.h"

#include <cstring>
#include <immintrin.h>

namespace {

constexpr uint32_t GR_FVF_DIRECTIONS = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT;

// Why: the size is four table lookups (bits 0-3, 4-6, 8-11, 12-15), so bits without data never count.
constexpr unsigned LowSize(unsigned bits) {
    return (bits & 1 ? 12 : 0) + (bits & 2 ? 4 : 0) + (bits & 4 ? 12 : 0) + (bits & 8 ? 4 : 0);
}
constexpr unsigned HighSize(unsigned bits) {
    return (bits & 1 ? 12 : 0) + (bits & 2 ? 12 : 0) + (bits & 4 ? 12 : 0);
}
constexpr unsigned SetsSize(unsigned bits) {
    return 8 * ((bits & 1) + (bits >> 1 & 1) + (bits >> 2 & 1) + (bits >> 3 & 1));
}
template <unsigned N, unsigned (*F)(unsigned)> struct TSizeTable {
    unsigned size[N];
    constexpr TSizeTable() : size() {
        for (unsigned i = 0; i < N; ++i) size[i] = F(i);
    }
};
constexpr TSizeTable<16, LowSize> s_lowSize;
constexpr TSizeTable<8, HighSize> s_highSize;
constexpr TSizeTable<16, SetsSize> s_setsSize;

constexpr unsigned FvfSize(uint32_t fvf) {
    return s_lowSize.size[fvf & 0xf] + s_highSize.size[fvf >> 4 & 7] + s_setsSize.size[fvf >> 8 & 0xf] +
           s_setsSize.size[fvf >> 12 & 0xf];
}

inline uint32_t PackByte(float c) {
    // Why: 1.5 + 0.49999952 c lies in [1, 2), so bits 15-22 of its pattern are the top byte of the fraction;
    // 0.49999952 rather than 0.5 keeps 1.0 from reaching 256.
    const float biased = 1.5f + 0.49999952f * c;
    uint32_t bits;
    memcpy(&bits, &biased, sizeof(bits));
    return bits >> 15 & 0xff;
}
inline uint32_t PackVector(float x, float y, float z) {
    return PackByte(x) << 16 | PackByte(y) << 8 | PackByte(z);
}

// Moves points and directions by a vertex's matrix. The general road takes the matrix row by row; the
// specialised loops keep its columns in vector registers while the group stays the same (vertices of a group
// lie together). Both add the terms in the same order, ((m0 x + m1 y) + m2 z) + m3, so their results agree
// to the bit.
class CRowMover {
public:
    void Load(const GrMatrix* matrices, unsigned group) {
        // Why: a local copy cannot alias the bytes written, so its terms stay in registers.
        memcpy(&m_m, &matrices[group], sizeof(m_m));
    }
    void Move(float* out, const uint8_t* source, bool point) const {
        float v[3];
        memcpy(v, source, sizeof(v));
        for (unsigned i = 0; i < 3; ++i) {
            out[i] = m_m.m[i][0] * v[0] + m_m.m[i][1] * v[1] + m_m.m[i][2] * v[2];
            if (point) out[i] = out[i] + m_m.m[i][3];
        }
    }
    void Store(uint8_t* dest, const uint8_t* source, bool point) const {
        float out[3];
        Move(out, source, point);
        memcpy(dest, out, sizeof(out));
    }
    // The packed word of a direction, moved first when transform is set.
    uint32_t Pack(const uint8_t* vector, bool transform) const {
        float v[3];
        if (transform)
            Move(v, vector, false);
        else
            memcpy(v, vector, sizeof(v));
        return PackVector(v[0], v[1], v[2]);
    }

private:
    GrMatrix m_m;
};

class CColumnMover {
public:
    void Load(const GrMatrix* matrices, unsigned group) {
        if (group == m_group) return;
        m_group = group;
        const GrMatrix& m = matrices[group];
        for (unsigned j = 0; j < 4; ++j) m_c[j] = _mm_setr_ps(m.m[0][j], m.m[1][j], m.m[2][j], 0);
    }
    __m128 Apply(const uint8_t* source, bool point) const {
        float v[3];
        memcpy(v, source, sizeof(v));
        __m128 r = _mm_add_ps(_mm_mul_ps(m_c[0], _mm_set1_ps(v[0])), _mm_mul_ps(m_c[1], _mm_set1_ps(v[1])));
        r = _mm_add_ps(r, _mm_mul_ps(m_c[2], _mm_set1_ps(v[2])));
        return point ? _mm_add_ps(r, m_c[3]) : r;
    }
    void Move(float* out, const uint8_t* source, bool point) const {
        float lanes[4];
        _mm_storeu_ps(lanes, Apply(source, point));
        memcpy(out, lanes, 3 * sizeof(float));
    }
    void Store(uint8_t* dest, const uint8_t* source, bool point) const {
        const __m128 r = Apply(source, point);
        // Why: exactly 12 bytes; a 16-byte store could pass the end of the destination.
        _mm_storel_pi((__m64*)dest, r);
        _mm_store_ss((float*)(dest + 8), _mm_movehl_ps(r, r));
    }
    // As PackByte on the three lanes at once: z, y, x in lanes 0 to 2 give the word's bytes in order.
    uint32_t Pack(const uint8_t* vector, bool transform) const {
        __m128 v;
        if (transform) {
            const __m128 r = Apply(vector, false);
            v = _mm_shuffle_ps(r, r, _MM_SHUFFLE(3, 0, 1, 2));
        } else {
            float f[3];
            memcpy(f, vector, sizeof(f));
            v = _mm_setr_ps(f[2], f[1], f[0], 0);
        }
        const __m128 biased = _mm_add_ps(_mm_set1_ps(1.5f), _mm_mul_ps(_mm_set1_ps(0.49999952f), v));
        __m128i bytes = _mm_and_si128(_mm_srli_epi32(_mm_castps_si128(biased), 15), _mm_set1_epi32(0xff));
        bytes = _mm_packs_epi32(bytes, bytes);
        bytes = _mm_packus_epi16(bytes, bytes);
        return (uint32_t)_mm_cvtsi128_si32(bytes) & 0xffffff;
    }

private:
    unsigned m_group = ~0u;
    __m128 m_c[4] = {};
};
// A format pair whose components are tested per vertex (the general road) ...
struct FvfRuntime {
    typedef CRowMover Mover;
    uint32_t dest;
    uint32_t source;
    unsigned transform;
};
// ... and one fixed at compile time, whose tests fold away (a specialised loop).
template <uint32_t D, uint32_t S, unsigned T> struct TFvfFixed {
    typedef CColumnMover Mover;
    static constexpr uint32_t dest = D;
    static constexpr uint32_t source = S;
    static constexpr unsigned transform = T;
};

inline void CopyWords(uint8_t* d, const uint8_t* s, unsigned bytes) {
    memcpy(d, s, bytes);
}
inline void ZeroWords(uint8_t* d, unsigned bytes) {
    memset(d, 0, bytes);
}

// A point or direction component: moved, copied, zeroed or skipped. keep receives the source's vector.
template <class F>
inline void ConvertVector(const F& f, uint32_t bit, bool point, uint8_t*& d, const uint8_t*& s,
                          const typename F::Mover& m, const uint8_t** keep) {
    if (f.source & bit) {
        if (f.dest & bit) {
            if (f.transform) {
                m.Store(d, s, point);
            } else {
                CopyWords(d, s, 12);
            }
            d += 12;
        }
        if (keep) *keep = s;
        s += 12;
    } else if (f.dest & bit) {
        ZeroWords(d, 12);
        d += 12;
    }
}

// A 32-bit component that is copied, zeroed or skipped.
template <class F> inline void ConvertWord(const F& f, uint32_t bit, uint8_t*& d, const uint8_t*& s) {
    if (f.source & bit) {
        if (f.dest & bit) {
            CopyWords(d, s, 4);
            d += 4;
        }
        s += 4;
    } else if (f.dest & bit) {
        ZeroWords(d, 4);
        d += 4;
    }
}

// One vertex, component by component in layout order.
template <class F>
inline void ConvertVertex(const F& f, uint8_t* d, const uint8_t* s, const GrMatrix* matrices,
                          typename F::Mover& m) {
    if (f.transform) {
        unsigned group = 0;
        if (f.source & GR_FVF_GROUP) group = s[(f.source & GR_FVF_POSITION) ? 12 : 0];
        m.Load(matrices, group);
    }
    ConvertVector(f, GR_FVF_POSITION, true, d, s, m, nullptr);
    ConvertWord(f, GR_FVF_GROUP, d, s);
    const uint8_t* normal = nullptr;
    const uint8_t* tangent = nullptr;
    const uint8_t* bitangent = nullptr;
    ConvertVector(f, GR_FVF_NORMAL, false, d, s, m, &normal);
    ConvertWord(f, GR_FVF_DIFFUSE, d, s);
    ConvertVector(f, GR_FVF_TANGENT, false, d, s, m, &tangent);
    ConvertVector(f, GR_FVF_BITANGENT, false, d, s, m, &bitangent);
    if (f.source & GR_FVF_TANGENT_FRAME) {
        if (f.dest & GR_FVF_TANGENT_FRAME) {
            // Why: packed words cannot be transformed; they are carried over as they are.
            CopyWords(d, s, 12);
            d += 12;
        }
        s += 12;
    } else if (f.dest & GR_FVF_TANGENT_FRAME) {
        if ((f.source & GR_FVF_DIRECTIONS) == GR_FVF_DIRECTIONS) {
            const bool moved = f.transform;
            const uint32_t words[3] = {m.Pack(normal, moved), m.Pack(tangent, moved),
                                       m.Pack(bitangent, moved)};
            memcpy(d, words, sizeof(words));
        } else {
            ZeroWords(d, 12);
        }
        d += 12;
    }
    for (unsigned set = 0; set < 8; ++set) {
        const uint32_t bit = 0x100u << set;
        if (f.source & bit) {
            if (f.dest & bit) {
                CopyWords(d, s, 8);
                d += 8;
            }
            s += 8;
        } else if (f.dest & bit) {
            ZeroWords(d, 8);
            d += 8;
        }
    }
}

template <class F>
void ConvertLoop(const F& f, uint8_t* dest, const uint8_t* destEnd, const uint8_t* source, unsigned count,
                 const GrMatrix* matrices) {
    const unsigned destSize = FvfSize(f.dest), sourceSize = FvfSize(f.source);
    typename F::Mover mover;
    for (unsigned i = 0; i < count; ++i) {
        ConvertVertex(f, dest, source, matrices, mover);
        dest += destSize;
        source += sourceSize;
    }
    if (dest != destEnd) ASSERT_TEXT("dest == destTerm");
}

template <uint32_t D, uint32_t S, unsigned T>
void Fast(uint8_t* dest, const uint8_t* destEnd, const uint8_t* source, unsigned count,
          const GrMatrix* matrices) {
    // Why: a transform only ever drops a group; registering one that keeps it would break that rule.
    static_assert(T || (D & GR_FVF_GROUP) || !(S & GR_FVF_GROUP),
                  "transform || (destFvf & GR_FVF_GROUP) || !(sourceFvf & GR_FVF_GROUP)");
    ConvertLoop(TFvfFixed<D, S, T>(), dest, destEnd, source, count, matrices);
}

#define FAST(d, s, t)                                                                                        \
    { d, s, t, Fast<d, s, t> }
constexpr GrFvfFastPath s_fastPaths[GR_FVF_FAST_PATHS] = {
    FAST(0x001, 0x005, 0), FAST(0x005, 0x001, 0), FAST(0x005, 0x007, 1), FAST(0x101, 0x105, 0),
    FAST(0x105, 0x101, 0), FAST(0x105, 0x105, 1), FAST(0x101, 0x103, 1), FAST(0x105, 0x107, 1),
    FAST(0x301, 0x305, 0), FAST(0x305, 0x301, 0), FAST(0x305, 0x305, 1), FAST(0x305, 0x307, 1),
    FAST(0x701, 0x705, 0), FAST(0x705, 0x701, 0), FAST(0x705, 0x705, 1), FAST(0x705, 0x707, 1),
    FAST(0xf01, 0xf05, 0), FAST(0xf05, 0xf01, 0), FAST(0xf05, 0xf05, 1), FAST(0xf05, 0xf07, 1),
    FAST(0x005, 0x105, 0), FAST(0x005, 0x305, 0), FAST(0x005, 0x705, 0), FAST(0x005, 0xf05, 0),
    FAST(0x005, 0x107, 1), FAST(0x005, 0x307, 1), FAST(0x005, 0x707, 1), FAST(0x005, 0xf07, 1),
    FAST(0x705, 0x105, 0), FAST(0x705, 0x305, 0), FAST(0x105, 0x305, 0), FAST(0x705, 0x105, 1),
    FAST(0x705, 0x305, 1), FAST(0x105, 0x305, 1), FAST(0x141, 0x135, 0), FAST(0x341, 0x335, 0),
    FAST(0x341, 0x337, 1), FAST(0x343, 0x337, 0), FAST(0x741, 0x735, 0), FAST(0x741, 0x737, 1),
    FAST(0x743, 0x737, 0), FAST(0xf41, 0xf37, 1), FAST(0xf43, 0xf37, 0), FAST(0xf41, 0xf35, 0),
};
#undef FAST

constexpr uint32_t FastKey(uint32_t destFvf, uint32_t sourceFvf, uint32_t transform) {
    return destFvf ^ (destFvf >> 4) ^ (sourceFvf << 1) ^ transform;
}

// The table node of a specialised conversion.
struct FastNode {
    const GrFvfFastPath* path;
    CHashLink link;
};

// Why: filled on first use from constant data, so no order of static initialisation matters.
const THashTable<FastNode>& FastTable() {
    static FastNode s_nodes[GR_FVF_FAST_PATHS];
    static THashTable<FastNode> s_table;
    static const bool s_filled = [] {
        s_table.Initialize(offsetof(FastNode, link), 8);
        for (unsigned i = 0; i < GR_FVF_FAST_PATHS; ++i) {
            const GrFvfFastPath& p = s_fastPaths[i];
            s_nodes[i].path = &p;
            s_table.Add(&s_nodes[i], FastKey(p.destFvf, p.sourceFvf, p.transform));
        }
        return true;
    }();
    (void)s_filled;
    return s_table;
}

} // namespace

unsigned GrFvfGetVertexSize(uint32_t fvf) {
    return FvfSize(fvf);
}

unsigned GrFvfGetStorageSize(uint32_t fvf) {
    return FvfSize(fvf & ~GR_FVF_TEXCOORD_MASK) + 8 * GR_FVF_TEXCOORD_COUNT(fvf);
}

void GrFvfCompose(unsigned hasNormal, unsigned texCoordCount, unsigned groupCount, uint32_t* fvf,
                  unsigned* vertexSize) {
    ASSERT(texCoordCount <= 8);
    *fvf = GR_FVF_POSITION | GR_FVF_TEXCOORDS(texCoordCount) | (hasNormal ? (uint32_t)GR_FVF_NORMAL : 0u) |
           (groupCount > 1 ? (uint32_t)GR_FVF_GROUP : 0u);
    *vertexSize = GrFvfGetVertexSize(*fvf);
}

uint32_t GrFvfPackVector(float x, float y, float z) {
    return PackVector(x, y, z);
}

const GrFvfFastPath* GrFvfGetFastPaths() {
    return s_fastPaths;
}

const GrFvfFastPath* GrFvfFindFastPath(uint32_t destFvf, uint32_t sourceFvf, uint32_t transform) {
    const THashTable<FastNode>& table = FastTable();
    for (const FastNode* node = table.FindHash(FastKey(destFvf, sourceFvf, transform)); node;
         node = table.FindHashNext(node)) {
        const GrFvfFastPath* p = node->path;
        if (p->destFvf == destFvf && p->sourceFvf == sourceFvf && p->transform == transform) return p;
    }
    return nullptr;
}

void GrFvfConvertGeneral(uint8_t* dest, uint32_t destFvf, const uint8_t* source, uint32_t sourceFvf,
                         unsigned count, const GrMatrix* matrices, unsigned transform) {
    if (transform && (destFvf & GR_FVF_GROUP)) ASSERT_TEXT("!(destFvf & GR_FVF_GROUP)");
    const uint8_t* end = dest + (size_t)count * FvfSize(destFvf);
    ConvertLoop(FvfRuntime{destFvf, sourceFvf, transform ? 1u : 0u}, dest, end, source, count, matrices);
}

void ConvertFvf(void* dest, unsigned destFirst, uint32_t destFvf, const void* source, uint32_t sourceFvf,
                unsigned count, const GrMatrix* matrices, unsigned transform) {
    const size_t stride = GrFvfGetVertexSize(destFvf);
    uint8_t* write = (uint8_t*)dest + destFirst * stride;
    if (!transform && destFvf == sourceFvf) {
        if (count) memcpy(write, source, count * stride);
        return;
    }
    if (!transform)
        transform = (sourceFvf & GR_FVF_GROUP) && !(destFvf & GR_FVF_GROUP);
    else if (destFvf & GR_FVF_GROUP)
        ASSERT_TEXT("!transform || !(destFvf & GR_FVF_GROUP)");
    if (transform && count) ASSERT(matrices);
    if (const GrFvfFastPath* fast = GrFvfFindFastPath(destFvf, sourceFvf, transform)) {
        fast->convert(write, write + count * stride, (const uint8_t*)source, count, matrices);
        return;
    }
    // A missing specialised loop is no failure: the general road gives the same vertices, only slower.
    GrFvfConvertGeneral(write, destFvf, (const uint8_t*)source, sourceFvf, count, matrices, transform);
}

void GrFvfTransformTexCoords(void* vertices, unsigned first, uint32_t fvf, unsigned texCoord, unsigned count,
                             const GrMatrix* matrix) {
    if (texCoord >= GR_FVF_TEXCOORD_COUNT(fvf)) ASSERT_TEXT("texCoord < GR_FVF_TEXCOORD_COUNT(destFvf)");
    const auto& m = matrix->m;
    if (!matrix->flags && m[0][3] == 0.0f && m[1][3] == 0.0f) return;
    const size_t stride = GrFvfGetVertexSize(fvf);
    const unsigned setsBefore = (unsigned)__builtin_popcount(fvf >> 8 & ((1u << texCoord) - 1));
    const unsigned offset = FvfSize(fvf & ~GR_FVF_TEXCOORD_MASK) + 8 * setsBefore;
    uint8_t* at = (uint8_t*)vertices + first * stride + offset;
    for (unsigned i = 0; i < count; ++i, at += stride) {
        float uv[2];
        memcpy(uv, at, sizeof(uv));
        float u = uv[0], v = uv[1];
        if (!matrix->flags) {
            u += m[0][3];
            v += m[1][3];
        } else if (matrix->flags == GR_MATRIX_SCALE) {
            u = m[0][0] * uv[0] + m[0][3];
            v = m[1][1] * uv[1] + m[1][3];
        } else {
            u = m[0][0] * uv[0] + m[0][1] * uv[1] + m[0][3];
            v = m[1][0] * uv[0] + m[1][1] * uv[1] + m[1][3];
        }
        uv[0] = u;
        uv[1] = v;
        memcpy(at, uv, sizeof(uv));
    }
}

// ---- Service slots 14 and 15 ----

void DdiFvfTransformPositions(float* out, const void* vertices, uint32_t fvf, uint32_t count,
                              const float* rows) {
    const size_t stride = GrFvfGetVertexSize(fvf);
    const uint8_t* at = (const uint8_t*)vertices;
    for (uint32_t i = 0; i < count; ++i, at += stride) {
        float p[3];
        memcpy(p, at, sizeof(p));
        uint32_t group = 0;
        if (fvf & GR_FVF_GROUP) memcpy(&group, at + 12, sizeof(group));
        const float* r = rows + 4 * (size_t)group;
        out[i] = r[0] * p[0] + r[1] * p[1] + r[2] * p[2] + r[3];
    }
}

void DdiFvfConvert(void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf, uint32_t count,
                   const float* matrices) {
    ConvertFvf(dest, 0, destFvf, source, sourceFvf, count, reinterpret_cast<const GrMatrix*>(matrices), 0);
}
