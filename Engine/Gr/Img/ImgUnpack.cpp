// ImgUnpack.cpp: alpha unpacking (half of the alpha range stretched over all of it, in place, every level) of
// ARGB 8888 and DXT5 images, and the alpha of one DXT5 texel at a texture coordinate.
#include "Engine/Gr/Img/ImgLocal.h"

#include "Base/Rtl/RtlMath.h"

namespace {

// Stretches half of the alpha range over the whole range in place, and separately reads the alpha
// of a single DXT5 texel. Four static unpacker objects enter themselves in the registry during
// start-up; ImgUnpackApply looks one up by format and mode and runs it over every level.
constexpr unsigned UNPACK_SLOTS = 8;
// Constant initialisation makes the registry ready before the constructors of the static unpackers
// add to it.
constinit TImgRegistry<ImgUnpacker, UNPACK_SLOTS> s_unpackRegistry = {};

// Keys can collide: format 2 in mode 0 and format 1 in mode 1 both give 2. The lookup therefore
// compares format and mode again.
uint32_t UnpackKey(unsigned format, unsigned mode) {
    return mode ? format << 1 : format;
}

// Mode 1 stretches the lower half of the range, mode 0 the upper half.
template <unsigned MODE> uint32_t MapAlpha(uint32_t a) {
    // In mode 1, 100 becomes 200 and everything from 128 up becomes 255. In mode 0, 192 becomes
    // 128 and everything below 128 becomes 0.
    if (MODE) return a < 128 ? 2 * a : 255;
    return a < 128 ? 0 : 2 * a - 256;
}

template <unsigned MODE> class CUnpackArgb final : public ImgUnpacker {
public:
    CUnpackArgb() : ImgUnpacker(GR_FORMAT_ARGB_8888, MODE) {}
    void Unpack(void* bits, const Coord2u& levelDims) const override {
        uint8_t* at = (uint8_t*)bits;
        const size_t count = (size_t)levelDims.x * levelDims.y;
        for (size_t i = 0; i < count; ++i) at[4 * i + 3] = (uint8_t)MapAlpha<MODE>(at[4 * i + 3]);
    }
};

template <unsigned MODE> class CUnpackDxt5 final : public ImgUnpacker {
public:
    CUnpackDxt5() : ImgUnpacker(GR_FORMAT_DXT5, MODE) {}
    void Unpack(void* bits, const Coord2u& levelDims) const override {
        const size_t blocks = (size_t)((levelDims.x + 3) / 4) * ((levelDims.y + 3) / 4);
        for (size_t b = 0; b < blocks; ++b) {
            uint8_t* block = (uint8_t*)bits + 16 * b;
            if (!block[0]) continue;
            uint32_t px[16] = {}, half[2];
            ImgDxtDecodeInterpAlpha(px, block);
            // Only alpha matters here, and the re-encoded half replaces the first 8 bytes of the
            // block, so the colour half stays bit for bit.
            for (uint32_t& p : px) p = MapAlpha<MODE>(PixA(p)) << 24;
            ImgDxtEncodeInterpAlpha(half, px);
            memcpy(block, half, 8);
        }
    }
};

const CUnpackArgb<1> s_unpackArgb1;
const CUnpackArgb<0> s_unpackArgb0;
const CUnpackDxt5<1> s_unpackDxt5_1;
const CUnpackDxt5<0> s_unpackDxt5_0;

} // namespace

ImgUnpacker::ImgUnpacker(unsigned unpackFormat, unsigned unpackMode)
    : format(unpackFormat), mode(unpackMode) {
    ASSERT(!ImgUnpackerFind(unpackFormat, unpackMode));
    s_unpackRegistry.Add(this, UnpackKey(unpackFormat, unpackMode));
}

const ImgUnpacker* ImgUnpackerFind(unsigned format, unsigned mode) {
    for (const ImgUnpacker* u = s_unpackRegistry.First(UnpackKey(format, mode)); u; u = u->m_next)
        if (u->format == format && u->mode == mode) return u;
    return nullptr;
}

unsigned ImgUnpackerCount() {
    return s_unpackRegistry.count;
}

void ImgUnpackApply(void* const* bits, unsigned format, const Coord2u& dims, unsigned levels, unsigned mode) {
    const ImgUnpacker* unpack = ImgUnpackerFind(format, mode);
    ASSERT(unpack);
    Coord2u level = dims;
    for (unsigned i = 0; i < levels; ++i) {
        unpack->Unpack(bits[i], level);
        // Sides halve rounding down and stop at 1: 5 x 3, 2 x 1, 1 x 1.
        level = {level.x > 1 ? level.x >> 1 : 1, level.y > 1 ? level.y >> 1 : 1};
    }
}

unsigned ImgSampleDxt5(const void* bits, unsigned format, const Coord2u& dims, const ImgUv& uv) {
    ASSERT(bits);
    ASSERT(format == GR_FORMAT_DXT5);
    ASSERT(dims.x && dims.y);
    ASSERT(uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1);
    // Scaling by the side less one makes coordinate 1 hit the last texel instead of one past it.
    const uint32_t x = MathFloorUnsigned((float)(dims.x - 1) * uv.x),
                   y = MathFloorUnsigned((float)(dims.y - 1) * uv.y);
    const uint8_t* half = (const uint8_t*)bits + 16 * ((size_t)(y / 4) * ((dims.x + 3) / 4) + x / 4);
    const unsigned t = (y % 4) * 4 + x % 4;
    // The 48 index bits are read as two groups of 24, eight texels each. Texel 9 uses the bytes
    // from 5 on, shifted by 3.
    const uint8_t* group = half + (t < 8 ? 2 : 5);
    const uint32_t bitsOfGroup = group[0] | group[1] << 8 | group[2] << 16;
    const unsigned idx = (bitsOfGroup >> (3 * (t % 8))) & 7;
    const unsigned a0 = half[0], a1 = half[1];
    // The endpoints have to be returned first, because the blends below hold only from index 2 on.
    // With a0 = 255 and a1 = 0, index 2 gives (6 * 255 + 3) / 7 = 219.
    if (idx == 0) return a0;
    if (idx == 1) return a1;
    if (a0 > a1) return ((8 - idx) * a0 + (idx - 1) * a1 + 3) / 7;
    if (idx == 6) return 0;
    if (idx == 7) return 255;
    return ((6 - idx) * a0 + (idx - 1) * a1 + 3) / 5;
}
