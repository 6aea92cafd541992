// ImgPal.cpp: palettes: the inverse table from RGB 565 colours to the nearest opaque palette entry, built
// through a grid of overlapping buckets so each colour compares only a few entries.
#include "Engine/Gr/Img/ImgLocal.h"

#include "Base/Rtl/Mem.h"

namespace {

constexpr unsigned BUCKETS = 15; // per channel; bucket k holds values 16k .. 16k + 31
constexpr unsigned GRID = BUCKETS * BUCKETS * BUCKETS;
constexpr unsigned ITEMS = 8 * 256 + GRID; // each entry enters at most 8 buckets, empty ones get 1
constexpr uint16_t NO_ITEM = 0xFFFF;

struct Item {
    uint16_t next;
    uint8_t entry;
};

// Why: the search state is large; one build keeps it on the heap rather than the caller's stack.
struct Search {
    uint16_t head[GRID];
    Item item[ITEMS];
    unsigned itemCount;
};

unsigned Sq(int d) {
    return (unsigned)(d * d);
}

unsigned Distance(uint32_t a, int r, int g, int b) {
    return Sq((int)PixR(a) - r) + Sq((int)PixG(a) - g) + Sq((int)PixB(a) - b);
}

void Push(Search& s, unsigned bucket, uint8_t entry) {
    ASSERT(s.itemCount < ITEMS);
    s.item[s.itemCount] = {s.head[bucket], entry};
    s.head[bucket] = (uint16_t)s.itemCount++;
}

unsigned Bucket(unsigned r, unsigned g, unsigned b) {
    return r * BUCKETS * BUCKETS + g * BUCKETS + b;
}

void InsertOpaque(Search& s, const uint32_t* palette) {
    for (unsigned i = 0; i < 256; ++i) {
        const uint32_t p = palette[i];
        if (PixA(p) < 128) continue;
        unsigned lo[3], hi[3];
        const uint32_t v[3] = {PixR(p), PixG(p), PixB(p)};
        for (unsigned c = 0; c < 3; ++c) {
            const int t = (int)(v[c] >> 4);
            lo[c] = (unsigned)(t - 1 > 0 ? t - 1 : 0);
            hi[c] = (unsigned)(t < 14 ? t : 14);
        }
        for (unsigned r = lo[0]; r <= hi[0]; ++r)
            for (unsigned g = lo[1]; g <= hi[1]; ++g)
                for (unsigned b = lo[2]; b <= hi[2]; ++b) Push(s, Bucket(r, g, b), (uint8_t)i);
    }
}

void FillEmpty(Search& s, const uint32_t* palette) {
    for (unsigned r = 0; r < BUCKETS; ++r)
        for (unsigned g = 0; g < BUCKETS; ++g)
            for (unsigned b = 0; b < BUCKETS; ++b) {
                const unsigned bucket = Bucket(r, g, b);
                if (s.head[bucket] != NO_ITEM) continue;
                unsigned best = ~0u, bestEntry = 0;
                for (unsigned i = 0; i < 256; ++i) {
                    if (PixA(palette[i]) < 128) continue;
                    const unsigned d = Distance(palette[i], 16 * (r + 1), 16 * (g + 1), 16 * (b + 1));
                    if (d <= best) best = d, bestEntry = i; // later entries win ties here
                }
                Push(s, bucket, (uint8_t)bestEntry);
            }
}

unsigned LookupBucket(unsigned v) {
    const int k = (int)((v + 8) >> 4) - 1;
    return (unsigned)(k < 0 ? 0 : (k > 14 ? 14 : k));
}

bool AnyOpaque(const uint32_t* palette) {
    for (unsigned i = 0; i < 256; ++i)
        if (PixA(palette[i]) >= 128) return true;
    return false;
}

} // namespace

uint8_t* ImgPalFindNearest(const uint32_t* palette) {
    ASSERT(palette);
    uint8_t* inverse = (uint8_t*)MEM_ALLOC(IMG_PAL_INVERSE_BYTES);
    if (!AnyOpaque(palette)) {
        // Why: with no entry to choose from, every colour takes entry 0 rather than an unset byte.
        MemZero(inverse, 65536);
    } else {
        Search* s = (Search*)MEM_ALLOC(sizeof(Search));
        memset(s->head, 0xFF, sizeof(s->head));
        s->itemCount = 0;
        InsertOpaque(*s, palette);
        FillEmpty(*s, palette);
        for (unsigned c = 0; c < 65536; ++c) {
            const unsigned r = EQ_UP(8, 5, c >> 11), g = EQ_UP(8, 6, (c >> 5) & 0x3F),
                           b = EQ_UP(8, 5, c & 0x1F);
            unsigned best = ~0u, bestEntry = 0;
            for (uint16_t it = s->head[Bucket(LookupBucket(r), LookupBucket(g), LookupBucket(b))];
                 it != NO_ITEM; it = s->item[it].next) {
                const unsigned d = Distance(palette[s->item[it].entry], (int)r, (int)g, (int)b);
                if (d <= best) best = d, bestEntry = s->item[it].entry; // later in the list = lower index
            }
            inverse[c] = (uint8_t)bestEntry;
        }
        MemFree(s);
    }
    unsigned lowest = 0;
    for (unsigned i = 1; i < 256; ++i)
        if (PixA(palette[i]) < PixA(palette[lowest])) lowest = i;
    inverse[65536] = (uint8_t)lowest;
    return inverse;
}

void ImgPalFreeInverse(uint8_t* inverse) {
    ASSERT(inverse);
    MemFree(inverse);
}

unsigned ImgPalHasAlpha(const uint32_t* palette) {
    for (unsigned i = 0; i < 256; ++i)
        if (PixA(palette[i]) != 255) return 1;
    return 0;
}
