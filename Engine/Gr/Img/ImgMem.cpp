// ImgMem.cpp: image memory: one block holding the level-pointer table, the palette and the levels smallest
// first, so that a chain grows or shrinks at its large end without moving the levels it keeps.
#include "Engine/Gr/Img/ImgLocal.h"

#include "Base/Rtl/Mem.h"

namespace {

// The table stores plain pointers, so its slots double as the unit in which offsets are turned
// back into a slot count.
constexpr uint64_t SLOT_BYTES = sizeof(void*);
constexpr uint64_t PALETTE_BYTES = 1024;
constexpr unsigned MIN_LEVEL_SLOTS = 12;
// Spare slots let a chain gain levels later without moving the level data behind the table.
constexpr unsigned SPARE_LEVEL_SLOTS = 5;
constexpr uint64_t VALIDATE_SLACK = 4096; // the heap may round a block up by this much
constexpr unsigned CUBE_FACES = 6;

struct Layout {
    uint64_t tableBytes;
    uint64_t paletteBytes;
    uint64_t levelBytes;
    uint64_t offset[MAX_LEVEL_COUNT]; // from the start of the table
};

// Rounds up to a multiple of 4, so 5 becomes 8 and 8 stays 8.
uint64_t Round4(uint64_t v) {
    return (v + 3) & ~(uint64_t)3;
}

// The mask test works because a power of two has a single bit set: 4 & 3 is 0, while 6 & 5 is 4.
// Zero would pass the mask, hence its own test.
void CheckBlock(const Coord2u& blockSize) {
    if (!blockSize.x || (blockSize.x & (blockSize.x - 1))) ASSERT_TEXT("MathIsPow2(blockSize.x)");
    if (!blockSize.y || (blockSize.y & (blockSize.y - 1))) ASSERT_TEXT("MathIsPow2(blockSize.y)");
}

// A count of 0 asks for the full chain, and a count beyond the full chain is cut to it, so callers
// get a count that fits the dimensions.
unsigned CutLevels(const Coord2u& dims, unsigned levels) {
    const unsigned full = ImgCalcLevelCount(dims);
    return (!levels || levels > full) ? full : levels;
}

// One level gets 12 slots, seven levels also get 12, and eight get 13. There is thus at least one
// slot more than there are levels, as CalcLayout demands.
unsigned SlotsFor(unsigned levels) {
    return levels + SPARE_LEVEL_SLOTS < MIN_LEVEL_SLOTS ? MIN_LEVEL_SLOTS : levels + SPARE_LEVEL_SLOTS;
}

Layout CalcLayout(unsigned bitCount, const Coord2u& blockSize, const Coord2u& dims, unsigned levels,
                  uint64_t levelSlots, bool withPalette) {
    // The extra slot holds the null that ends the table, which is how CountLevels finds the end of
    // the chain.
    ASSERT(levelSlots > levels);
    ASSERT(levels <= MAX_LEVEL_COUNT);
    Layout layout = {};
    layout.tableBytes = levelSlots * SLOT_BYTES;
    layout.paletteBytes = withPalette ? PALETTE_BYTES : 0;
    uint64_t offset = layout.tableBytes + layout.paletteBytes;
    // Walks from the smallest level to the largest. With 12 slots of 8 bytes, no palette and
    // levels of 64, 16 and 4 bytes, level 2 lies at 96, level 1 at 100 and level 0 at 116, and
    // levelBytes is 84. A level's offset depends on the slot count, the palette and the smaller
    // levels, not on how many larger ones follow.
    for (unsigned level = levels; level-- > 0;) {
        layout.offset[level] = offset;
        offset = Round4(offset + ImgCalcLevelSize(bitCount, blockSize, dims, level));
    }
    layout.levelBytes = offset - layout.tableBytes - layout.paletteBytes;
    return layout;
}

uint64_t Total(const Layout& layout) {
    return layout.tableBytes + layout.paletteBytes + layout.levelBytes;
}

void* AllocBytes(uint64_t bytes) {
    // Why: sizes are formed in 64 bits; a chain too large for the allocator is the caller's mistake.
    if (!(bytes < MAX_ALLOC)) ASSERT_TEXT("bytes < MAX_ALLOC");
    // The cast loses nothing once the size has passed the check above.
    return MEM_ALLOC((unsigned)bytes);
}

// Writes the whole table, spare slots included, because CountLevels and SlotsMatch both rely on
// the nulls behind the last level.
void SetLevelPointers(void** table, uint8_t* base, const Layout& layout, unsigned levels,
                      uint64_t levelSlots) {
    for (uint64_t slot = 0; slot < levelSlots; ++slot)
        table[slot] = slot < levels ? base + layout.offset[slot] : nullptr;
}

// Trusts the table to be null-terminated; the bound stops the walk at MAX_LEVEL_COUNT when no null
// comes first.
unsigned CountLevels(void* const* bits) {
    unsigned count = 0;
    while (count < MAX_LEVEL_COUNT && bits[count]) ++count;
    return count;
}

// 1 when the table at base matches the layout: every level at its offset, the spare slots null.
unsigned SlotsMatch(void* const* table, const uint8_t* base, const Layout& layout, unsigned levels,
                    uint64_t levelSlots) {
    for (uint64_t slot = 0; slot < levelSlots; ++slot) {
        const void* expected = slot < levels ? base + layout.offset[slot] : nullptr;
        if (table[slot] != expected) return 0;
    }
    return 1;
}

// The slot count that the smallest level's offset implies, or 0 when the pointer lies outside the block.
uint64_t DerivedSlots(void* const* table, const uint8_t* base, uint64_t blockBytes, unsigned levels,
                      uint64_t paletteBytes) {
    // Reverses CalcLayout: the smallest level directly follows the table and the palette, so its
    // distance from base gives the table size. An offset of 96 without a palette means 12 slots.
    // The division truncates, so 100 also gives 12, but SlotsMatch then rejects the pointer
    // because it expects 96.
    const uintptr_t smallest = (uintptr_t)table[levels - 1];
    if (smallest < (uintptr_t)base + paletteBytes || smallest >= (uintptr_t)base + blockBytes) return 0;
    return (smallest - (uintptr_t)base - paletteBytes) / SLOT_BYTES;
}

} // namespace

// A non-null palette pointer is what reserves palette space, and it receives the address just
// behind the table. The returned table is also the start of the block, so a single MemFree
// releases table, palette and levels together.
void** ImgMemAllocRaw(unsigned bitCount, const Coord2u& blockSize, const Coord2u& dims, unsigned levels,
                      void** palette) {
    CheckBlock(blockSize);
    levels = CutLevels(dims, levels);
    const unsigned slots = SlotsFor(levels);
    const Layout layout = CalcLayout(bitCount, blockSize, dims, levels, slots, palette != nullptr);
    void** table = (void**)AllocBytes(Total(layout));
    SetLevelPointers(table, (uint8_t*)table, layout, levels, slots);
    if (palette) *palette = (uint8_t*)table + layout.tableBytes;
    return table;
}

void** ImgMemAlloc(unsigned format, const Coord2u& dims, unsigned levels, void** palette) {
    Coord2u block;
    ImgFmtGetBlockSize(&block, format);
    const bool paletted = ImgFmtClassify(format) & IMG_FMT_PALETTED;
    // An unpaletted format reserves no palette, so the caller's pointer is cleared rather than
    // left unset.
    if (palette && !paletted) *palette = nullptr;
    return ImgMemAllocRaw(ImgFmtGetBitCount(format), block, dims, levels, paletted ? palette : nullptr);
}

void*** ImgMemAllocCube(unsigned format, const Coord2u& dims, unsigned levels) {
    if (ImgFmtClassify(format) & IMG_FMT_PALETTED)
        ASSERT_TEXT("!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    Coord2u block;
    ImgFmtGetBlockSize(&block, format);
    levels = CutLevels(dims, levels);
    const unsigned slots = SlotsFor(levels);
    const Layout layout = CalcLayout(ImgFmtGetBitCount(format), block, dims, levels, slots, false);
    // Why: each face starts with a pointer table, so face areas keep pointer alignment.
    const uint64_t faceBytes = (Total(layout) + SLOT_BYTES - 1) & ~(SLOT_BYTES - 1);
    // One block holds six face pointers followed by six equal areas, each laid out like a single
    // image with its own table. With 8-byte pointers, a face needing 180 bytes takes 184, so face
    // 1 starts at 48 + 184 = 232.
    void*** faces = (void***)AllocBytes(CUBE_FACES * SLOT_BYTES + CUBE_FACES * faceBytes);
    for (unsigned f = 0; f < CUBE_FACES; ++f) {
        uint8_t* face = (uint8_t*)faces + CUBE_FACES * SLOT_BYTES + f * faceBytes;
        faces[f] = (void**)face;
        SetLevelPointers(faces[f], face, layout, levels, slots);
    }
    return faces;
}

// Keeps the smallest levels and adds or drops at the large end. The dimensions describe level 0 of
// the new chain, not of the old one. Pixels of added levels are not written here. The block may
// move, so the caller must go on with the returned pointer and drop the old one.
void** ImgMemSetLevelCount(void** bits, unsigned format, const Coord2u& dims, unsigned levels) {
    if (ImgFmtClassify(format) & IMG_FMT_PALETTED)
        ASSERT_TEXT("!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    Coord2u block;
    ImgFmtGetBlockSize(&block, format);
    const unsigned bitCount = ImgFmtGetBitCount(format);
    const unsigned n = CutLevels(dims, levels);
    const unsigned prevLevels = CountLevels(bits);
    ASSERT(prevLevels);
    if (n == prevLevels) return bits;

    // Without a palette the smallest level starts right behind the table, so its offset gives the
    // slot count the block was made with.
    const uint64_t slots = ((uint8_t*)bits[prevLevels - 1] - (uint8_t*)bits) / SLOT_BYTES;
    // The table must have room for the new levels and the closing null. Keeping the same slot
    // count keeps the offsets of the retained levels, so no pixels need copying.
    if (slots >= n + 1) {
        const Layout layout = CalcLayout(bitCount, block, dims, n, slots, false);
        const uint64_t total = Total(layout);
        if (total < MAX_ALLOC) {
            // Why: a shrinking block is really shrunk (the heap may move it; the levels keep their offsets
            // and the table is rewritten), so that the memory still validates with its new, smaller shape.
            void* resized = total <= MemSize(bits) && n < prevLevels
                                ? MemRealloc(bits, (unsigned)total, 0, __FILE__, __LINE__)
                                : MemRealloc(bits, (unsigned)total, MEM_FLAG_IN_PLACE, __FILE__, __LINE__);
            if (resized) {
                bits = (void**)resized;
                // Needed even if the block stayed put, since the level numbers shift: going from 5
                // levels to 3, the old level 2 becomes level 0.
                SetLevelPointers(bits, (uint8_t*)bits, layout, n, slots);
                return bits;
            }
        }
    }
    void** fresh = ImgMemAllocRaw(bitCount, block, dims, n, nullptr);
    // Levels are matched from the small end. Growing from 3 to 5 copies old level 0 to new level
    // 2; shrinking from 5 to 3 copies old level 2 to new level 0.
    if (n > prevLevels) {
        for (unsigned j = 0; j < prevLevels; ++j)
            memcpy(fresh[n - prevLevels + j], bits[j],
                   (size_t)ImgCalcLevelSize(bitCount, block, dims, n - prevLevels + j));
    } else {
        for (unsigned i = 0; i < n; ++i)
            memcpy(fresh[i], bits[prevLevels - n + i], (size_t)ImgCalcLevelSize(bitCount, block, dims, i));
    }
    // The old block is released after the copy, since bits supplies both the source pointers and
    // their data.
    MemFree(bits);
    return fresh;
}

unsigned ImgMemValidate(void* const* bits, unsigned format, const Coord2u& dims, unsigned levels,
                        unsigned withPalette) {
    Coord2u block;
    ImgFmtGetBlockSize(&block, format);
    CheckBlock(block);
    if (!bits) return 0;
    levels = CutLevels(dims, levels);
    const bool palette = withPalette && (ImgFmtClassify(format) & IMG_FMT_PALETTED);
    const uint64_t size = MemSize(bits);
    // Makes sure the slots up to the closing null lie within the block before the table is read.
    if (size <= levels * SLOT_BYTES + SLOT_BYTES) return 0;
    const uint64_t slots =
        DerivedSlots(bits, (const uint8_t*)bits, size, levels, palette ? PALETTE_BYTES : 0);
    if (slots <= levels || slots * SLOT_BYTES > size) return 0;
    const Layout layout = CalcLayout(ImgFmtGetBitCount(format), block, dims, levels, slots, palette);
    // The size is tested before the table walk. A block that is too small for the layout, or
    // larger than it by more than the slack, is refused.
    if (size < Total(layout) || size > Total(layout) + VALIDATE_SLACK) return 0;
    // The match is exact, so a chain with more levels than asked for fails too: its extra pointer
    // sits where a null is expected.
    return SlotsMatch(bits, (const uint8_t*)bits, layout, levels, slots);
}

unsigned ImgMemValidateCube(void* const* const* faces, unsigned format, const Coord2u& dims,
                            unsigned levels) {
    if (ImgFmtClassify(format) & IMG_FMT_PALETTED)
        ASSERT_TEXT("!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    Coord2u block;
    ImgFmtGetBlockSize(&block, format);
    if (!faces) return 0;
    levels = CutLevels(dims, levels);
    const uint64_t size = MemSize(faces);
    const uint64_t head = CUBE_FACES * SLOT_BYTES;
    if (size <= levels * SLOT_BYTES + head + SLOT_BYTES) return 0;
    const uint8_t* face0 = (const uint8_t*)faces + head;
    // The first face pointer is checked before it is followed, since DerivedSlots reads the table
    // it points to.
    if ((const uint8_t*)faces[0] != face0) return 0;
    const uint64_t slots = DerivedSlots(faces[0], face0, size - head, levels, 0);
    if (slots <= levels) return 0;
    const Layout layout = CalcLayout(ImgFmtGetBitCount(format), block, dims, levels, slots, false);
    // Must round as ImgMemAllocCube does, or the faces after the first would be looked for at the
    // wrong offsets.
    const uint64_t faceBytes = (Total(layout) + SLOT_BYTES - 1) & ~(SLOT_BYTES - 1);
    const uint64_t need = CUBE_FACES * faceBytes + head;
    if (size < need || size > need + VALIDATE_SLACK) return 0;
    for (unsigned f = 0; f < CUBE_FACES; ++f) {
        const uint8_t* face = face0 + f * faceBytes;
        // The address is compared first, so SlotsMatch reads a table only at its expected place
        // inside the block.
        if ((const uint8_t*)faces[f] != face || !SlotsMatch(faces[f], face, layout, levels, slots)) return 0;
    }
    return 1;
}
