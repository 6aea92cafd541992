// GrFontConvert.cpp: the effect converters, one per pixel size and effect, their registry, and the copy of a
// band into its page.
#include "Engine/Gr/GrFontPage.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Log.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

// The ramp index of one source pixel for each effect; s is the level, rows dims.x bytes.
struct IndexPlain {
    static unsigned At(const uint8_t* s, const FntDims&, unsigned x, unsigned y, unsigned w) {
        return s[y * w + x];
    }
};
struct IndexBold {
    static unsigned At(const uint8_t* s, const FntDims&, unsigned x, unsigned y, unsigned w) {
        const unsigned v = s[y * w + x];
        return x ? std::max<unsigned>(v, s[y * w + x - 1]) : v;
    }
};
struct IndexInvert {
    static unsigned At(const uint8_t* s, const FntDims&, unsigned x, unsigned y, unsigned w) {
        return 255u - s[y * w + x];
    }
};

unsigned Shade(unsigned v, unsigned b) {
    return b ? FONT_RAMP_BLENDED_BLACK + 256 * (b >> 4) + v : v;
}

// The halo effects darken a pixel by the coverage around it: the sum of the band's pixels within RADIUS of it
// (clipped to the band), divided by DIVISOR.
unsigned HaloIndex(unsigned sum, unsigned divisor, unsigned pixel) {
    const unsigned h = std::min(255u, sum / divisor);
    return h ? FONT_RAMP_BLENDED_BLACK + 256 * (h >> 4) + pixel : pixel;
}
struct IndexOutline {
    static constexpr int RADIUS = 1;
    static constexpr unsigned DIVISOR = 2;
};
struct IndexGlow {
    static constexpr int RADIUS = 2;
    static constexpr unsigned DIVISOR = 12;
};

// The band's summed-area table: entry (x, y) of a (w + 1)-wide grid holds the sum of the pixels above and to
// the left of (x, y), so any window's sum is four reads.
void FntSummedArea(const uint8_t* source, const FntDims& dims, std::vector<uint32_t>* table) {
    const unsigned w = dims.x + 1;
    table->assign((size_t)w * (dims.y + 1), 0);
    uint32_t* t = table->data();
    for (unsigned y = 0; y < dims.y; ++y) {
        uint32_t row = 0;
        for (unsigned x = 0; x < dims.x; ++x) {
            row += source[(size_t)y * dims.x + x];
            t[(size_t)(y + 1) * w + x + 1] = t[(size_t)y * w + x + 1] + row;
        }
    }
}

struct IndexShadow {
    static unsigned At(const uint8_t* s, const FntDims&, unsigned x, unsigned y, unsigned w) {
        const unsigned b = x > 0 && y > 0 ? s[(y - 1) * w + x - 1] : 0;
        return Shade(s[y * w + x], b);
    }
};
struct IndexShadowUpLeft {
    static unsigned At(const uint8_t* s, const FntDims& dims, unsigned x, unsigned y, unsigned w) {
        const unsigned b = x + 1 < dims.x && y + 1 < dims.y ? s[(y + 1) * w + x + 1] : 0;
        return Shade(s[y * w + x], b);
    }
};

bool FntEightBlank(const uint8_t* source) {
    uint64_t eight;
    memcpy(&eight, source, 8);
    return !eight;
}

template <typename Index>
concept FntHalo = requires { Index::RADIUS; };

template <typename Pixel, typename Index> class TFntConverter final : public CFntConverter {
public:
    void Convert(uint8_t* dest, unsigned destPitch, const uint8_t* source, const FntDims& dims,
                 const uint32_t* ramp) const override {
        // Why: a local copy, since the pixel stores could alias dims and would make every step reload it.
        const FntDims size = dims;
        if constexpr (FntHalo<Index>) {
            ConvertHalo(dest, destPitch, source, size, ramp);
            return;
        } else {
            Pixel* row = (Pixel*)dest;
            for (unsigned y = 0; y < size.y; ++y, row += destPitch) {
                unsigned x = 0;
                // Why: most of a band is empty, and plain text shows no coverage as the ramp's first entry;
                // eight such pixels are filled at once.
                if constexpr (std::is_same_v<Index, IndexPlain>) {
                    for (; x + 8 <= size.x; x += 8) {
                        if (FntEightBlank(source + (size_t)y * size.x + x)) {
                            std::fill_n(row + x, 8, (Pixel)ramp[0]);
                            continue;
                        }
                        for (unsigned k = x; k < x + 8; ++k)
                            row[k] = (Pixel)ramp[Index::At(source, size, k, y, size.x)];
                    }
                }
                for (; x < size.x; ++x) row[x] = (Pixel)ramp[Index::At(source, size, x, y, size.x)];
            }
        }
    }

private:
    // Why a summed-area table: the glow sums 25 pixels around each one; the table makes every sum four reads.
    static void ConvertHalo(uint8_t* dest, unsigned destPitch, const uint8_t* source, const FntDims& size,
                            const uint32_t* ramp) {
        thread_local std::vector<uint32_t> table;
        FntSummedArea(source, size, &table);
        const uint32_t* t = table.data();
        const unsigned w = size.x + 1;
        const int r = Index::RADIUS;
        Pixel* row = (Pixel*)dest;
        for (unsigned y = 0; y < size.y; ++y, row += destPitch) {
            const unsigned y0 = (unsigned)std::max(0, (int)y - r), y1 = std::min(size.y, y + r + 1);
            for (unsigned x = 0; x < size.x; ++x) {
                const unsigned x0 = (unsigned)std::max(0, (int)x - r), x1 = std::min(size.x, x + r + 1);
                const uint32_t sum = t[(size_t)y1 * w + x1] - t[(size_t)y0 * w + x1] - t[(size_t)y1 * w + x0] +
                                     t[(size_t)y0 * w + x0];
                row[x] = (Pixel)ramp[HaloIndex(sum, Index::DIVISOR, source[(size_t)y * size.x + x])];
            }
        }
    }
};

struct CFntConverterEntry {
    uint32_t key; // bytes per pixel | effects << 8, for the lookup
    const CFntConverter* converter;
    CHashLink link;
};

uint32_t Hash(unsigned bytesPerPixel, uint32_t effects) {
    return (effects << 2) ^ bytesPerPixel;
}

uint32_t Key(unsigned bytesPerPixel, uint32_t effects) {
    return bytesPerPixel | effects << 8;
}

struct CFntConverterRegistry {
    THashTable<CFntConverterEntry> table;
    CFntConverterEntry entries[16];
    unsigned count = 0;

    void Register(unsigned bytesPerPixel, uint32_t effects, const CFntConverter* converter) {
        CFntConverterEntry& entry = entries[count++];
        entry.key = Key(bytesPerPixel, effects);
        entry.converter = converter;
        table.Add(&entry, Hash(bytesPerPixel, effects));
    }
};

// Why: built on first use, the table before its registrations, whatever the order of start-up. Entries
// register in this order; a key registered twice keeps its first converter (the lookup walks its chain in
// registration order).
CFntConverterRegistry& Registry() {
    static const TFntConverter<uint8_t, IndexPlain> plain1;
    static const TFntConverter<uint16_t, IndexPlain> plain2;
    static const TFntConverter<uint32_t, IndexPlain> plain4;
    static const TFntConverter<uint16_t, IndexBold> bold2;
    static const TFntConverter<uint8_t, IndexInvert> invert1;
    static const TFntConverter<uint16_t, IndexInvert> invert2;
    static const TFntConverter<uint32_t, IndexInvert> invert4;
    static const TFntConverter<uint16_t, IndexOutline> outline2;
    static const TFntConverter<uint8_t, IndexShadow> shadow1;
    static const TFntConverter<uint16_t, IndexShadow> shadow2;
    static const TFntConverter<uint32_t, IndexShadow> shadow4;
    static const TFntConverter<uint16_t, IndexShadowUpLeft> shadowUpLeft2;
    static const TFntConverter<uint16_t, IndexGlow> glow2;
    static CFntConverterRegistry* registry = [] {
        auto* created = new CFntConverterRegistry();
        created->table.Initialize(offsetof(CFntConverterEntry, link), 8);
        created->Register(1, 0, &plain1);
        created->Register(2, 0, &plain2);
        created->Register(4, 0, &plain4);
        created->Register(2, FONT_EFFECT_BOLD, &bold2);
        created->Register(1, FONT_EFFECT_INVERT, &invert1);
        created->Register(2, FONT_EFFECT_INVERT, &invert2);
        created->Register(4, FONT_EFFECT_INVERT, &invert4);
        created->Register(2, FONT_EFFECT_OUTLINE, &outline2);
        created->Register(1, FONT_EFFECT_SHADOW, &shadow1);
        created->Register(2, FONT_EFFECT_SHADOW, &shadow2);
        created->Register(4, FONT_EFFECT_SHADOW, &shadow4);
        created->Register(2, FONT_EFFECT_SHADOW_UP_LEFT, &shadowUpLeft2);
        created->Register(2, FONT_EFFECT_GLOW, &glow2);
        // The 32-bit converters are registered a second time (the shadow one twice); the first answers.
        created->Register(4, 0, &plain4);
        created->Register(4, FONT_EFFECT_INVERT, &invert4);
        created->Register(4, FONT_EFFECT_SHADOW, &shadow4);
        ASSERT(created->count == 16);
        return created;
    }();
    return *registry;
}

} // namespace

const CFntConverter* FntConverterFind(unsigned bytesPerPixel, uint32_t effects) {
    const CFntConverterRegistry& registry = Registry();
    const uint32_t key = Key(bytesPerPixel, effects);
    for (CFntConverterEntry* entry = registry.table.FindHash(Hash(bytesPerPixel, effects)); entry;
         entry = registry.table.FindHashNext(entry))
        if (entry->key == key) return entry->converter;
    return nullptr;
}

unsigned FntConverterKeyCount() {
    const CFntConverterRegistry& registry = Registry();
    unsigned keys = 0;
    for (unsigned i = 0; i < registry.count; ++i) {
        bool seen = false;
        for (unsigned j = 0; j < i; ++j) seen = seen || registry.entries[j].key == registry.entries[i].key;
        keys += !seen;
    }
    return keys;
}

unsigned FntConverterRegistrationCount() {
    return Registry().count;
}

void FontConvert(uint8_t* const* destLevels, const FntPoint& pos, unsigned destWidth,
                 const uint8_t* const* sourceLevels, const FntDims& bandDims, unsigned levels,
                 uint32_t effects, const uint32_t* ramp, unsigned bytesPerPixel) {
    ASSERT(destWidth >= bandDims.x);
    const uint32_t masked = effects & FONT_EFFECT_MASK;
    const CFntConverter* conv = FntConverterFind(bytesPerPixel, masked);
    if (!conv) {
        LogMsg(LOG_ERROR, "FontConvert(): No converter available for effects 0x%x", masked);
        conv = FntConverterFind(bytesPerPixel, 0);
    }
    ASSERT(conv);
    for (unsigned i = 0; i < levels; ++i) {
        const unsigned destPitch = std::max(1u, destWidth >> i);
        const FntDims dims = {std::max(1u, bandDims.x >> i), std::max(1u, bandDims.y >> i)};
        uint8_t* dest = destLevels[i] + bytesPerPixel * ((size_t)(pos.y >> i) * destPitch + (pos.x >> i));
        conv->Convert(dest, destPitch, sourceLevels[i], dims, ramp);
    }
}
