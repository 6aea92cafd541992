// ImgFlip.cpp: mirroring images in place, left-right, top-bottom or both, every level at once. Pixels move
// whole; DXT blocks change places and their index fields are rearranged inside, endpoints untouched. Levels
// smaller than a block flip inside it; other levels that do not fit whole blocks go through ARGB 8888.
#include "Engine/Gr/Img/ImgLocal.h"

#include "Base/Rtl/Mem.h"

#include <bit>

namespace {

// Mirrors image levels in place, choosing a routine by element kind and direction. CFlipGrid
// objects enter themselves in a registry on construction, and ImgFlipLevels looks up the one it
// needs with ImgFlipperFind. It then walks the mip chain in three stages that never go back:
// whole-grid flips, flips inside a single block, and a detour through ARGB 8888 for whatever is
// left. MakePerm and PermuteBlock serve both block cases, moving index bits while the endpoints
// stay.
constexpr unsigned FLIP_SLOTS = 64;
// constinit has the registry ready before any constructor runs, which the flipper objects need
// because they add themselves during static initialisation.
constinit TImgRegistry<ImgFlipper, FLIP_SLOTS> s_flipRegistry = {};

uint32_t FlipKey(unsigned unit, unsigned horizontal, unsigned vertical) {
    // Units from 8 up are bits per pixel and also mix in their base-2 logarithm: unit 32 flipped
    // horizontally gives 1 ^ 128 ^ 5 = 132. Horizontal alone and vertical alone share a key, since
    // only their sum enters.
    return ((vertical + horizontal) ^ (unit << 2) ^ (unit >= 8 ? 31 - std::countl_zero(unit) : 0));
}

// ---- Index fields of one block ----------------------------------------------------------------------------
// Pixel p of a field of `bits`-bit entries moves to perm[p].
uint64_t PermuteField(uint64_t field, unsigned bits, const uint8_t* perm) {
    const uint64_t mask = (1ull << bits) - 1;
    uint64_t out = 0;
    // perm must name each position once, or two entries would be ORed together. With 2-bit entries
    // and a horizontal flip, a row holding 0, 1, 2, 3 (0xE4) becomes 3, 2, 1, 0 (0x1B).
    for (unsigned p = 0; p < 16; ++p) out |= ((field >> (bits * p)) & mask) << (bits * perm[p]);
    return out;
}

void PermuteBlock(unsigned unit, uint8_t* block, const uint8_t* perm) {
    if (unit != IMG_FLIP_UNIT_DXTA) {
        // Colour data starts the block in DXT1 and follows 8 bytes of alpha otherwise. Its first 4
        // bytes are the two endpoints, whose order selects the palette, so only the 4 index bytes
        // after them change.
        uint8_t* color = block + (unit == IMG_FLIP_UNIT_DXT1 ? 0 : 8);
        Store32(color + 4, (uint32_t)PermuteField(Load32(color + 4), 2, perm));
    }
    if (unit == IMG_FLIP_UNIT_EXPLICIT) {
        uint64_t alpha;
        memcpy(&alpha, block, 8);
        alpha = PermuteField(alpha, 4, perm);
        memcpy(block, &alpha, 8);
    } else if (unit == IMG_FLIP_UNIT_INTERP || unit == IMG_FLIP_UNIT_DXTA) {
        uint64_t indices = 0;
        // Two endpoint bytes come first, then 16 indices of 3 bits in 6 bytes; the upper two bytes
        // of the variable stay zero and are not written back.
        memcpy(&indices, block + 2, 6);
        indices = PermuteField(indices, 3, perm);
        memcpy(block + 2, &indices, 6);
    }
}

// Where pixel p of a w x h area goes; pixels outside it stay.
void MakePerm(uint8_t* perm, unsigned w, unsigned h, bool horizontal, bool vertical) {
    for (unsigned p = 0; p < 16; ++p) {
        const unsigned x = p % 4, y = p / 4;
        perm[p] = (uint8_t)p;
        // Flipped both ways in a full block, pixel 1 goes to 4 * 3 + 2 = 14, and 14 goes back to
        // 1. In a 2 x 1 area flipped horizontally only pixels 0 and 1 trade places.
        if (x < w && y < h)
            perm[p] = (uint8_t)(4 * (vertical ? h - 1 - y : y) + (horizontal ? w - 1 - x : x));
    }
}

// ---- Routines ---------------------------------------------------------------------------------------------
// Element i of a cols x rows grid trades places with its mirror image; every moved element (and one that is
// its own mirror image) is mirrored inside when it is a block.
class CFlipGrid final : public ImgFlipper {
public:
    CFlipGrid(unsigned unit, unsigned horizontal, unsigned vertical)
        : ImgFlipper(unit, horizontal, vertical) {
        // Always a full 4 x 4 block, because Flip moves whole blocks; ImgFlipInBlock builds its
        // own permutation for smaller areas.
        MakePerm(m_perm, 4, 4, horizontal, vertical);
    }
    void Flip(void* levelBits, const Coord2u& dims, unsigned pitch) const override {
        const bool blocks = unit < 8;
        const unsigned bytes =
            blocks ? (unit == IMG_FLIP_UNIT_DXT1 || unit == IMG_FLIP_UNIT_DXTA ? 8 : 16) : unit / 8;
        uint32_t cols = dims.x, rows = dims.y;
        if (blocks) {
            // A vertical flip of a partial block row would bring its padding into the visible
            // rows. A horizontal flip keeps each pixel in its row, so a height of 6 is fine there
            // and counts as two block rows.
            if (vertical) {
                ASSERT(!(dims.x % DXT_BLOCK_CX));
                ASSERT(!(dims.y % DXT_BLOCK_CY));
            }
            cols = (dims.x + 3) / 4;
            rows = (dims.y + 3) / 4;
        }
        uint8_t* bits = (uint8_t*)levelBits;
        const uint64_t count = (uint64_t)cols * rows;
        for (uint64_t i = 0; i < count; ++i) {
            const uint32_t x = (uint32_t)(i % cols), y = (uint32_t)(i / cols);
            const uint32_t mx = horizontal ? cols - 1 - x : x, my = vertical ? rows - 1 - y : y;
            const uint64_t j = (uint64_t)my * cols + mx;
            // Mirroring twice leads back to the start, so j < i means the pair was already handled
            // from its other end. In a row of 5 flipped horizontally, 0 trades with 4, 1 with 3,
            // and 2 stays.
            if (j < i) continue;
            uint8_t* a = bits + (size_t)y * pitch + (size_t)x * bytes;
            uint8_t* b = bits + (size_t)my * pitch + (size_t)mx * bytes;
            if (j > i) {
                uint8_t t[16];
                memcpy(t, a, bytes);
                memcpy(a, b, bytes);
                memcpy(b, t, bytes);
            }
            if (blocks) {
                PermuteBlock(unit, a, m_perm);
                // An element that is its own mirror image must be permuted once only; a second
                // pass would undo the first.
                if (j > i) PermuteBlock(unit, b, m_perm);
            }
        }
    }

private:
    uint8_t m_perm[16];
};

// Three directions for each unit; flipping neither way has no object, and ImgFlipLevels returns
// before it would look for one.
#define IMG_FLIPPERS(name, unit)                                                                             \
    const CFlipGrid s_flipH##name(unit, 1, 0);                                                               \
    const CFlipGrid s_flipV##name(unit, 0, 1);                                                               \
    const CFlipGrid s_flipHV##name(unit, 1, 1)

IMG_FLIPPERS(8, 8);
IMG_FLIPPERS(16, 16);
IMG_FLIPPERS(24, 24);
IMG_FLIPPERS(32, 32);
IMG_FLIPPERS(Dxt1, IMG_FLIP_UNIT_DXT1);
IMG_FLIPPERS(Explicit, IMG_FLIP_UNIT_EXPLICIT);
IMG_FLIPPERS(Interp, IMG_FLIP_UNIT_INTERP);
IMG_FLIPPERS(Dxta, IMG_FLIP_UNIT_DXTA);

// Formats are grouped by where their index fields lie: DXT2 and DXT3 differ only in how colour
// relates to alpha, so one routine serves both.
unsigned BlockUnit(unsigned format) {
    switch (format) {
    case GR_FORMAT_DXT1:
        return IMG_FLIP_UNIT_DXT1;
    case GR_FORMAT_DXT2:
    case GR_FORMAT_DXT3:
        return IMG_FLIP_UNIT_EXPLICIT;
    case GR_FORMAT_DXT4:
    case GR_FORMAT_DXT5:
    case GR_FORMAT_DXTL:
        return IMG_FLIP_UNIT_INTERP;
    case GR_FORMAT_DXTA:
        return IMG_FLIP_UNIT_DXTA;
    default:
        ASSERT_NO_CASE(format);
        return 0;
    }
}

} // namespace

ImgFlipper::ImgFlipper(unsigned flipUnit, unsigned flipHorizontal, unsigned flipVertical)
    : unit(flipUnit), horizontal(flipHorizontal), vertical(flipVertical) {
    // A second flipper with the same unit and directions would make the lookup depend on
    // registration order. The registry links the object itself, so it must outlive every lookup.
    ASSERT(!ImgFlipperFind({flipUnit, flipHorizontal, flipVertical}));
    s_flipRegistry.Add(this, FlipKey(flipUnit, flipHorizontal, flipVertical));
}

const ImgFlipper* ImgFlipperFind(const ImgFlipKey& key) {
    for (const ImgFlipper* f = s_flipRegistry.First(FlipKey(key.unit, key.horizontal, key.vertical)); f;
         f = f->m_next)
        if (f->unit == key.unit && f->horizontal == key.horizontal && f->vertical == key.vertical) return f;
    return nullptr;
}

unsigned ImgFlipperCount() {
    return s_flipRegistry.count;
}

void ImgFlipInBlock(unsigned unit, void* block, const Coord2u& dims, unsigned horizontal, unsigned vertical) {
    ASSERT(dims.x);
    ASSERT(dims.y);
    ASSERT(dims.x < DXT_BLOCK_CX);
    ASSERT(dims.y < DXT_BLOCK_CY);
    // A side of 1 has nothing to mirror, so a 3 x 1 level flipped only vertically is left alone.
    if (!(horizontal && dims.x > 1) && !(vertical && dims.y > 1)) return;
    uint8_t perm[16];
    MakePerm(perm, dims.x, dims.y, horizontal, vertical);
    PermuteBlock(unit, (uint8_t*)block, perm);
}

void ImgFlipLevels(void* const* levelBits, unsigned format, uint32_t width, uint32_t height, unsigned levels,
                   unsigned horizontal, unsigned vertical) {
    if (!horizontal && !vertical) return;
    Coord2u block;
    ImgFmtGetBlockSize(&block, format);
    const unsigned bits = ImgFmtGetBitCount(format);
    const bool compressed = ImgFmtClassify(format) & IMG_FMT_COMPRESSED;
    const unsigned unit = compressed ? BlockUnit(format) : bits;
    // The lookup compares directions for equality and the objects hold 0 or 1, so callers must
    // pass exactly those values.
    const ImgFlipper* fullFlip = ImgFlipperFind({unit, horizontal, vertical});
    ASSERT(fullFlip);
    const uint32_t multiple = block.x;
    ASSERT(multiple);
    ASSERT(std::has_single_bit(multiple));

    auto halve = [&]() {
        width = width > 1 ? width >> 1 : 1;
        height = height > 1 ? height >> 1 : 1;
    };
    auto fits = [&]() {
        const bool wide = !(width & (block.x - 1)), tall = !(height & (block.y - 1));
        // These are the conditions CFlipGrid::Flip asserts: a vertical flip needs both sides to be
        // whole blocks, a horizontal one only the width.
        return (!horizontal || wide) && (!vertical || (wide && tall));
    };
    unsigned level = 0;
    for (; level < levels && fits(); ++level, halve()) {
        // Bytes per row of blocks: DXT1 at width 16 gives 16 * 4 * 4 / 8 = 32, four blocks of 8
        // bytes.
        const unsigned pitch =
            (unsigned)(((uint64_t)(width + block.x - 1) & ~(uint64_t)(block.x - 1)) * bits * block.y / 8);
        fullFlip->Flip(levelBits[level], {width, height}, pitch);
    }
    // A 16 x 16 DXT level ends its chain here: 16, 8 and 4 flip as grids, 2 and 1 inside their
    // block.
    for (; level < levels && width < block.x && height < block.y; ++level, halve())
        ImgFlipInBlock(unit, levelBits[level], {width, height}, horizontal, vertical);
    if (level >= levels) return;
    // Why through ARGB 8888: a level that neither fits whole blocks nor one block cannot move its pixels by
    // index bits; it is decoded, flipped and encoded again.
    const ImgFlipper* bufferedFlip = ImgFlipperFind({32, horizontal, vertical});
    ASSERT(bufferedFlip);
    // Sized for the current level, which is the largest one left, so the later levels reuse it.
    uint32_t* buffer = (uint32_t*)MEM_ALLOC(width * height * 4);
    // Every remaining level takes this path, even one that would fit inside a block: for a 12 x 12
    // DXT image these are 6 x 6, 3 x 3 and 1 x 1. Encoding again can change block data slightly,
    // unlike the two loops above.
    for (; level < levels; ++level, halve()) {
        void* argb[1] = {buffer};
        const void* source[1] = {levelBits[level]};
        ImgBltConvert(argb, nullptr, GR_FORMAT_ARGB_8888, nullptr, source, nullptr, format, nullptr,
                      {width, height}, 1, 0, nullptr);
        bufferedFlip->Flip(buffer, {width, height}, width * 4);
        void* dest[1] = {levelBits[level]};
        const void* flipped[1] = {buffer};
        ImgBltConvert(dest, nullptr, format, nullptr, flipped, nullptr, GR_FORMAT_ARGB_8888, nullptr,
                      {width, height}, 1, 0, nullptr);
    }
    MemFree(buffer);
}
