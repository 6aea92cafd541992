// ImgBench.cpp: the image library beside its peers on one synthetic 512 x 512 picture: DXT1/DXT5 encoding
// (stb_dxt in its high-quality mode, libsquish's cluster fit) with the PSNR of each result, DXT decoding
// (libsquish), ARGB into RGB 565 / ARGB 4444 and the 32-bit blend (pixman), the inverse palette (a plain
// nearest search) and bicubic halving / general rescaling (stb_image_resize, Catmull-Rom). On 2048 x 2048 and
// 512 x 512 pictures: mip chains beside stb_image_resize's alpha-weighted box filter (and libsquish's decoder
// and stb_dxt for DXT5), and colour adjustment. The DXT transcoders, block flips and DXT blend shortcuts have
// no peer (no standard component converts DXT blocks directly): each stands beside its target, at most a
// tenth of our own road through ARGB 8888 (decode and encode), printed as the target's reference.
#include "Base/Rtl/Mem.h"
#include "Bench/BenchRatio.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Gr/Img/ImgLocal.h"

#include <benchmark/benchmark.h>
#include <cstring> // before the peers' headers, which use memcpy without including it
#include <omp.h>
#include <pixman.h>
#include <squish.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_DXT_IMPLEMENTATION
#include <stb_dxt.h>
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr uint32_t SIDE = 512;
constexpr uint32_t PIXELS = SIDE * SIDE;
constexpr uint32_t BLOCKS = PIXELS / 16;

// A picture with what textures hold: smooth gradients, fine noise, hard edges and an alpha ramp with holes.
struct Picture {
    std::vector<uint32_t> argb; // ARGB 8888 words
    std::vector<uint8_t> rgba;  // the same pixels as bytes R, G, B, A for the peers
    Picture() : argb(PIXELS), rgba(PIXELS * 4) {
        std::mt19937 rng(17);
        for (uint32_t y = 0; y < SIDE; ++y)
            for (uint32_t x = 0; x < SIDE; ++x) {
                const double fx = x / (double)SIDE, fy = y / (double)SIDE;
                int r = (int)(128 + 100 * std::sin(fx * 9 + fy * 3)), g = (int)(96 + 80 * std::cos(fy * 7));
                int b = (int)(64 + 60 * std::sin((fx - fy) * 13));
                if (((x / 37) + (y / 29)) % 5 == 0) r = 255 - r, g = 40, b = 220; // hard-edged patches
                const int n = (int)(rng() % 13) - 6;
                r = std::min(255, std::max(0, r + n)), g = std::min(255, std::max(0, g + n));
                uint32_t a = (x + y) / 4 > 255 ? 255 : (x + y) / 4;
                if ((x / 16 + y / 16) % 7 == 0) a = 0;
                argb[y * SIDE + x] = a << 24 | (uint32_t)r << 16 | (uint32_t)g << 8 | (uint32_t)b;
                uint8_t* p = &rgba[4 * (y * SIDE + x)];
                p[0] = (uint8_t)r, p[1] = (uint8_t)g, p[2] = (uint8_t)b, p[3] = (uint8_t)a;
            }
    }
};

const Picture& Pic() {
    static const Picture s_picture;
    return s_picture;
}

// libsquish spreads an image over OpenMP threads, whose work the measuring thread's CPU time would miss;
// held to one thread it does, and is timed for, the whole of the work on one thread as ours does.
void SquishOneThread() {
    omp_set_num_threads(1);
}

// PSNR over the channels the format keeps (alpha only in DXT5), decoding with our decoder for every side.
double Psnr(unsigned format, const void* blocks) {
    std::vector<uint32_t> back(PIXELS);
    void* dest[2] = {back.data(), nullptr};
    const void* source[2] = {blocks, nullptr};
    ImgBltConvert(dest, nullptr, GR_FORMAT_ARGB_8888, nullptr, source, nullptr, format, nullptr, {SIDE, SIDE},
                  1, 0, nullptr);
    double sum = 0;
    unsigned count = 0;
    for (uint32_t i = 0; i < PIXELS; ++i) {
        const uint32_t a = Pic().argb[i], b = back[i];
        const bool alpha = format == GR_FORMAT_DXT5;
        if (!alpha && (a >> 24) < 128) continue; // transparent in DXT1: colour does not count
        for (unsigned ch = 0; ch < (alpha ? 4u : 3u); ++ch) {
            const double d = (double)((a >> (8 * ch)) & 0xFF) - (double)((b >> (8 * ch)) & 0xFF);
            sum += d * d;
            ++count;
        }
    }
    return 10 * std::log10(255.0 * 255.0 / (sum / count));
}

// For DXT1 the peers get the same rule as ours: alpha below 128 is transparent.
void OursEncode(benchmark::State& state, unsigned format) {
    std::vector<uint8_t> blocks(BLOCKS * (format == GR_FORMAT_DXT1 ? 8 : 16));
    void* dest[2] = {blocks.data(), nullptr};
    const void* source[2] = {Pic().argb.data(), nullptr};
    for (auto _ : state) {
        ImgBltConvert(dest, nullptr, format, nullptr, source, nullptr, GR_FORMAT_ARGB_8888, nullptr,
                      {SIDE, SIDE}, 1, 0, nullptr);
        benchmark::DoNotOptimize(blocks.data());
    }
    state.counters["PSNR"] = Psnr(format, blocks.data());
}
void BM_ImgEncodeDxt1(benchmark::State& state) {
    OursEncode(state, GR_FORMAT_DXT1);
}
void BM_ImgEncodeDxt5(benchmark::State& state) {
    OursEncode(state, GR_FORMAT_DXT5);
}

void StbEncode(benchmark::State& state, bool dxt5) {
    const unsigned blockBytes = dxt5 ? 16 : 8;
    std::vector<uint8_t> blocks(BLOCKS * blockBytes);
    for (auto _ : state) {
        uint8_t* out = blocks.data();
        for (uint32_t by = 0; by < SIDE; by += 4)
            for (uint32_t bx = 0; bx < SIDE; bx += 4, out += blockBytes) {
                uint8_t block[64];
                for (unsigned row = 0; row < 4; ++row)
                    memcpy(block + 16 * row, &Pic().rgba[4 * ((by + row) * SIDE + bx)], 16);
                stb_compress_dxt_block(out, block, dxt5, STB_DXT_HIGHQUAL);
            }
        benchmark::DoNotOptimize(blocks.data());
    }
    // stb writes no transparent DXT1 texels; its colour is still compared on the opaque ones.
    state.counters["PSNR"] = Psnr(dxt5 ? GR_FORMAT_DXT5 : GR_FORMAT_DXT1, blocks.data());
}
void BM_StbEncodeDxt1(benchmark::State& state) {
    StbEncode(state, false);
}
void BM_StbEncodeDxt5(benchmark::State& state) {
    StbEncode(state, true);
}

void SquishEncode(benchmark::State& state, bool dxt5) {
    std::vector<uint8_t> blocks(BLOCKS * (dxt5 ? 16 : 8));
    const int flags =
        (dxt5 ? squish::kDxt5 : squish::kDxt1 | squish::kWeightColourByAlpha) | squish::kColourClusterFit;
    SquishOneThread();
    for (auto _ : state) {
        squish::CompressImage(Pic().rgba.data(), SIDE, SIDE, blocks.data(), flags);
        benchmark::DoNotOptimize(blocks.data());
    }
    state.counters["PSNR"] = Psnr(dxt5 ? GR_FORMAT_DXT5 : GR_FORMAT_DXT1, blocks.data());
}
void BM_SquishEncodeDxt1(benchmark::State& state) {
    SquishEncode(state, false);
}
void BM_SquishEncodeDxt5(benchmark::State& state) {
    SquishEncode(state, true);
}

// Decoding: the blocks our encoder made, into ARGB words (ours) or RGBA bytes (the peer).
std::vector<uint8_t> Encoded(unsigned format) {
    std::vector<uint8_t> blocks(BLOCKS * (format == GR_FORMAT_DXT1 ? 8 : 16));
    void* dest[2] = {blocks.data(), nullptr};
    const void* source[2] = {Pic().argb.data(), nullptr};
    ImgBltConvert(dest, nullptr, format, nullptr, source, nullptr, GR_FORMAT_ARGB_8888, nullptr, {SIDE, SIDE},
                  1, 0, nullptr);
    return blocks;
}

void OursDecode(benchmark::State& state, unsigned format) {
    const std::vector<uint8_t> blocks = Encoded(format);
    std::vector<uint32_t> out(PIXELS);
    void* dest[2] = {out.data(), nullptr};
    const void* source[2] = {blocks.data(), nullptr};
    for (auto _ : state) {
        ImgBltConvert(dest, nullptr, GR_FORMAT_ARGB_8888, nullptr, source, nullptr, format, nullptr,
                      {SIDE, SIDE}, 1, 0, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
}
void BM_ImgDecodeDxt1(benchmark::State& state) {
    OursDecode(state, GR_FORMAT_DXT1);
}
void BM_ImgDecodeDxt5(benchmark::State& state) {
    OursDecode(state, GR_FORMAT_DXT5);
}

// The largest difference of a channel between our decode (ARGB words) and the peer's (RGBA bytes); the
// colour of a texel both leave fully transparent does not count (libsquish writes it black, ours keeps it).
unsigned DecodeWorstStep(unsigned format, const std::vector<uint8_t>& blocks,
                         const std::vector<uint8_t>& rgba) {
    std::vector<uint32_t> argb(PIXELS);
    void* dest[2] = {argb.data(), nullptr};
    const void* source[2] = {blocks.data(), nullptr};
    ImgBltConvert(dest, nullptr, GR_FORMAT_ARGB_8888, nullptr, source, nullptr, format, nullptr, {SIDE, SIDE},
                  1, 0, nullptr);
    unsigned worst = 0;
    for (uint32_t i = 0; i < PIXELS; ++i) {
        const uint32_t ours[4] = {PixR(argb[i]), PixG(argb[i]), PixB(argb[i]), PixA(argb[i])};
        const bool clear = ours[3] == 0 && rgba[4 * i + 3] == 0;
        for (unsigned ch = clear ? 3 : 0; ch < 4; ++ch) {
            const int d = (int)ours[ch] - (int)rgba[4 * i + ch];
            worst = std::max(worst, (unsigned)std::abs(d));
        }
    }
    return worst;
}

void SquishDecode(benchmark::State& state, unsigned format) {
    const std::vector<uint8_t> blocks = Encoded(format);
    std::vector<uint8_t> out(PIXELS * 4);
    const int flags = format == GR_FORMAT_DXT1 ? squish::kDxt1 : squish::kDxt5;
    SquishOneThread();
    squish::DecompressImage(out.data(), SIDE, SIDE, blocks.data(), flags);
    const unsigned worst = DecodeWorstStep(format, blocks, out);
    // Why one step: the two round the interpolated alphas and colours differently.
    if (worst > 1) return state.SkipWithError("libsquish's decode differs from ours by more than one step");
    for (auto _ : state) {
        squish::DecompressImage(out.data(), SIDE, SIDE, blocks.data(), flags);
        benchmark::DoNotOptimize(out.data());
    }
}
void BM_SquishDecodeDxt1(benchmark::State& state) {
    SquishDecode(state, GR_FORMAT_DXT1);
}
void BM_SquishDecodeDxt5(benchmark::State& state) {
    SquishDecode(state, GR_FORMAT_DXT5);
}

// Pixel formats: ours through the driver, pixman's SRC and OVER composites on the same memory.
void OursPack(benchmark::State& state, unsigned format, uint32_t flags) {
    const unsigned bytes = ImgFmtGetBitCount(format) / 8;
    std::vector<uint8_t> out(PIXELS * bytes, 0x80);
    void* dest[2] = {out.data(), nullptr};
    const void* source[2] = {Pic().argb.data(), nullptr};
    for (auto _ : state) {
        ImgBltConvert(dest, nullptr, format, nullptr, source, nullptr, GR_FORMAT_ARGB_8888, nullptr,
                      {SIDE, SIDE}, 1, flags, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
}
void BM_ImgPack565(benchmark::State& state) {
    OursPack(state, GR_FORMAT_RGB_565, 0);
}
void BM_ImgPack4444(benchmark::State& state) {
    OursPack(state, GR_FORMAT_ARGB_4444, 0);
}
void BM_ImgBlend32(benchmark::State& state) {
    OursPack(state, GR_FORMAT_XRGB_8888, GR_BLT_BLEND);
}

void PixmanPack(benchmark::State& state, pixman_format_code_t format, pixman_op_t op) {
    const unsigned bytes = PIXMAN_FORMAT_BPP(format) / 8;
    std::vector<uint32_t> in(Pic().argb);
    std::vector<uint8_t> out(PIXELS * bytes, 0x80);
    pixman_image_t* source = pixman_image_create_bits(PIXMAN_a8r8g8b8, SIDE, SIDE, in.data(), SIDE * 4);
    pixman_image_t* dest = pixman_image_create_bits(format, SIDE, SIDE, (uint32_t*)out.data(), SIDE * bytes);
    for (auto _ : state) {
        pixman_image_composite32(op, source, nullptr, dest, 0, 0, 0, 0, 0, 0, SIDE, SIDE);
        benchmark::DoNotOptimize(out.data());
    }
    pixman_image_unref(source);
    pixman_image_unref(dest);
}
void BM_PixmanPack565(benchmark::State& state) {
    PixmanPack(state, PIXMAN_r5g6b5, PIXMAN_OP_SRC);
}
void BM_PixmanPack4444(benchmark::State& state) {
    PixmanPack(state, PIXMAN_a4r4g4b4, PIXMAN_OP_SRC);
}
void BM_PixmanBlend32(benchmark::State& state) {
    PixmanPack(state, PIXMAN_x8r8g8b8, PIXMAN_OP_OVER);
}

// Inverse palette: ours beside the plain search of every RGB 565 colour through all 256 entries.
std::vector<uint32_t> Palette() {
    std::mt19937 rng(23);
    std::vector<uint32_t> palette(256);
    for (uint32_t& p : palette) p = rng() | 0xFF000000;
    return palette;
}

void BM_ImgInversePalette(benchmark::State& state) {
    const std::vector<uint32_t> palette = Palette();
    for (auto _ : state) {
        uint8_t* inverse = ImgPalFindNearest(palette.data());
        benchmark::DoNotOptimize(inverse);
        ImgPalFreeInverse(inverse);
    }
}

void BM_BruteInversePalette(benchmark::State& state) {
    const std::vector<uint32_t> palette = Palette();
    std::vector<uint8_t> inverse(65537);
    for (auto _ : state) {
        for (uint32_t c = 0; c < 65536; ++c) {
            const int r = (int)EQ_UP(8, 5, c >> 11), g = (int)EQ_UP(8, 6, (c >> 5) & 63),
                      b = (int)EQ_UP(8, 5, c & 31);
            unsigned best = ~0u, bestIndex = 0;
            for (unsigned i = 0; i < 256; ++i) {
                const int dr = (int)((palette[i] >> 16) & 0xFF) - r, dg = (int)((palette[i] >> 8) & 0xFF) - g;
                const int db = (int)(palette[i] & 0xFF) - b;
                const unsigned d = (unsigned)(dr * dr + dg * dg + db * db);
                if (d < best) best = d, bestIndex = i;
            }
            inverse[c] = (uint8_t)bestIndex;
        }
        benchmark::DoNotOptimize(inverse.data());
    }
}

// Rescaling at 0.5: 512 -> 256 takes the halving path, 510 -> 255 the general one.
void OursScale(benchmark::State& state, uint32_t from) {
    const uint32_t to = from / 2;
    std::vector<uint32_t> in((size_t)from * from), out((size_t)to * to);
    for (uint32_t y = 0; y < from; ++y)
        memcpy(&in[(size_t)y * from], &Pic().argb[(size_t)y * SIDE], from * 4);
    for (auto _ : state) {
        ImgScaleBicubic(out.data(), {to, to}, in.data(), {from, from}, 1.0f);
        benchmark::DoNotOptimize(out.data());
    }
}
void BM_ImgScaleHalving(benchmark::State& state) {
    OursScale(state, 512);
}
void BM_ImgScaleGeneral(benchmark::State& state) {
    OursScale(state, 510);
}

void StbScale(benchmark::State& state, uint32_t from) {
    const uint32_t to = from / 2;
    std::vector<uint8_t> out((size_t)to * to * 4);
    for (auto _ : state) {
        stbir_resize_uint8_generic(Pic().rgba.data(), (int)from, (int)from, SIDE * 4, out.data(), (int)to,
                                   (int)to, 0, 4, 3, 0, STBIR_EDGE_WRAP, STBIR_FILTER_CATMULLROM,
                                   STBIR_COLORSPACE_LINEAR, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
}
void BM_StbScaleHalving(benchmark::State& state) {
    StbScale(state, 512);
}
void BM_StbScaleGeneral(benchmark::State& state) {
    StbScale(state, 510);
}

// ---- Mip chains
// ---------------------------------------------------------------------------------------------
constexpr uint32_t BIG = 2048;

// The picture tiled to 2048 x 2048, opaque (the PSNR of the chain compares opaque pictures).
const std::vector<uint32_t>& BigOpaque() {
    static const std::vector<uint32_t> s_big = [] {
        std::vector<uint32_t> big((size_t)BIG * BIG);
        for (uint32_t y = 0; y < BIG; ++y)
            for (uint32_t x = 0; x < BIG; ++x)
                big[(size_t)y * BIG + x] = Pic().argb[(y % SIDE) * SIDE + x % SIDE] | 0xFF000000;
        return big;
    }();
    return s_big;
}

void BM_ImgMipChainArgb(benchmark::State& state) {
    const unsigned levels = ImgCalcLevelCount({BIG, BIG});
    void** bits = ImgMemAlloc(GR_FORMAT_ARGB_8888, {BIG, BIG}, 0, nullptr);
    memcpy(bits[0], BigOpaque().data(), (size_t)BIG * BIG * 4);
    for (auto _ : state) {
        ImgMipBuild(bits, GR_FORMAT_ARGB_8888, {BIG, BIG}, nullptr, 1, levels);
        benchmark::DoNotOptimize(bits[levels - 1]);
    }
    // PSNR of level 1 against the peer's box filter.
    std::vector<uint8_t> peer((size_t)BIG / 2 * BIG / 2 * 4);
    stbir_resize_uint8_generic((const uint8_t*)BigOpaque().data(), BIG, BIG, BIG * 4, peer.data(), BIG / 2,
                               BIG / 2, 0, 4, 3, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_BOX,
                               STBIR_COLORSPACE_LINEAR, nullptr);
    double sum = 0;
    for (size_t i = 0; i < peer.size(); ++i) {
        const double d = (double)((const uint8_t*)bits[1])[i] - peer[i];
        sum += d * d;
    }
    state.counters["PSNR"] = 10 * std::log10(255.0 * 255.0 / (sum / (double)peer.size() + 1e-12));
    MemFree(bits);
}

// Each level from the one above with the box filter, alpha-weighted (the peer's default with an alpha
// channel).
void BM_StbMipChainArgb(benchmark::State& state) {
    std::vector<std::vector<uint8_t>> levels;
    for (uint32_t side = BIG; side; side /= 2) levels.emplace_back((size_t)side * side * 4);
    memcpy(levels[0].data(), BigOpaque().data(), levels[0].size());
    for (auto _ : state) {
        for (size_t l = 1; l < levels.size(); ++l) {
            const int from = (int)(BIG >> (l - 1)), to = (int)(BIG >> l);
            stbir_resize_uint8_generic(levels[l - 1].data(), from, from, 0, levels[l].data(), to, to, 0, 4, 3,
                                       0, STBIR_EDGE_CLAMP, STBIR_FILTER_BOX, STBIR_COLORSPACE_LINEAR,
                                       nullptr);
        }
        benchmark::DoNotOptimize(levels.back().data());
    }
}

void BM_ImgMipChainDxt5(benchmark::State& state) {
    const unsigned levels = ImgCalcLevelCount({SIDE, SIDE});
    void** bits = ImgMemAlloc(GR_FORMAT_DXT5, {SIDE, SIDE}, 0, nullptr);
    const void* source[2] = {Pic().argb.data(), nullptr};
    ImgBltConvert(bits, nullptr, GR_FORMAT_DXT5, nullptr, source, nullptr, GR_FORMAT_ARGB_8888, nullptr,
                  {SIDE, SIDE}, 1, 0, nullptr);
    for (auto _ : state) {
        ImgMipBuild(bits, GR_FORMAT_DXT5, {SIDE, SIDE}, nullptr, 1, levels);
        benchmark::DoNotOptimize(bits[levels - 1]);
    }
    MemFree(bits);
}

// The peer road: decode each level with libsquish, halve with stb_image_resize, encode with stb_dxt's
// high-quality mode.
void BM_StbMipChainDxt5(benchmark::State& state) {
    std::vector<uint8_t> blocks(BLOCKS * 16);
    void* dest[2] = {blocks.data(), nullptr};
    const void* source[2] = {Pic().argb.data(), nullptr};
    ImgBltConvert(dest, nullptr, GR_FORMAT_DXT5, nullptr, source, nullptr, GR_FORMAT_ARGB_8888, nullptr,
                  {SIDE, SIDE}, 1, 0, nullptr);
    std::vector<uint8_t> above((size_t)SIDE * SIDE * 4), below(above.size()), next(blocks.size());
    SquishOneThread();
    for (auto _ : state) {
        const void* level = blocks.data();
        for (uint32_t side = SIDE; side > 4; side /= 2) {
            squish::DecompressImage(above.data(), (int)side, (int)side, level, squish::kDxt5);
            const uint32_t half = side / 2;
            stbir_resize_uint8_generic(above.data(), (int)side, (int)side, 0, below.data(), (int)half,
                                       (int)half, 0, 4, 3, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_BOX,
                                       STBIR_COLORSPACE_LINEAR, nullptr);
            for (uint32_t by = 0; by < half; by += 4)
                for (uint32_t bx = 0; bx < half; bx += 4) {
                    uint8_t rgba[64];
                    for (unsigned r = 0; r < 4; ++r)
                        memcpy(rgba + 16 * r, &below[((size_t)(by + r) * half + bx) * 4], 16);
                    stb_compress_dxt_block(&next[((size_t)by / 4 * (half / 4) + bx / 4) * 16], rgba, 1,
                                           STB_DXT_HIGHQUAL);
                }
            level = next.data();
        }
        benchmark::DoNotOptimize(next.data());
    }
}

// ---- Direct DXT routes beside the road through ARGB 8888
// -------------------------------------------------------
struct DxtLevel {
    std::vector<uint8_t> blocks;
    DxtLevel(unsigned format, bool opaque) : blocks(BLOCKS * (format == GR_FORMAT_DXT1 ? 8 : 16)) {
        std::vector<uint32_t> argb = Pic().argb;
        if (opaque)
            for (uint32_t& p : argb) p |= 0xFF000000;
        void* dest[2] = {blocks.data(), nullptr};
        const void* source[2] = {argb.data(), nullptr};
        ImgBltConvert(dest, nullptr, format, nullptr, source, nullptr, GR_FORMAT_ARGB_8888, nullptr,
                      {SIDE, SIDE}, 1, 0, nullptr);
    }
};

// One level converted by the registered converter, or by the two passes through ARGB 8888.
void Route(benchmark::State& state, unsigned destFormat, unsigned sourceFormat, uint32_t flags, bool road,
           bool opaqueSource) {
    const DxtLevel source(sourceFormat, opaqueSource), original(destFormat, false);
    std::vector<uint8_t> dest = original.blocks;
    std::vector<uint32_t> scratch(PIXELS);
    const ImgBltConverter* direct = ImgBltRegistryFind({destFormat, sourceFormat, flags});
    const ImgBltConverter* decode = ImgBltRegistryFind({GR_FORMAT_ARGB_8888, sourceFormat, 0});
    const ImgBltConverter* encode = ImgBltRegistryFind({destFormat, GR_FORMAT_ARGB_8888, flags});
    const unsigned destPitch = SIDE / 4 * (destFormat == GR_FORMAT_DXT1 ? 8 : 16);
    const unsigned sourcePitch = SIDE / 4 * (sourceFormat == GR_FORMAT_DXT1 ? 8 : 16);
    for (auto _ : state) {
        if (flags) memcpy(dest.data(), original.blocks.data(), dest.size());
        if (!road) {
            direct->Convert(dest.data(), nullptr, nullptr, destPitch, source.blocks.data(), nullptr,
                            sourcePitch, {SIDE, SIDE});
        } else {
            decode->Convert(scratch.data(), nullptr, nullptr, SIDE * 4, source.blocks.data(), nullptr,
                            sourcePitch, {SIDE, SIDE});
            encode->Convert(dest.data(), nullptr, nullptr, destPitch, scratch.data(), nullptr, SIDE * 4,
                            {SIDE, SIDE});
        }
        benchmark::DoNotOptimize(dest.data());
    }
}
// The labels: the shortcuts have no peer; the road is ours too, printed only to give their target its scale.
constexpr char IMG_ROUTE_OURS[] = "no peer; target: at most 0.1 of the road";
constexpr char IMG_ROUTE_ROAD[] = "ours, for scale: the road through ARGB 8888";

void BM_ImgTranscodeDxt3FromDxt1(benchmark::State& s) {
    Route(s, GR_FORMAT_DXT3, GR_FORMAT_DXT1, 0, false, false);
    s.SetLabel(IMG_ROUTE_OURS);
}
void BM_RoadTranscodeDxt3FromDxt1(benchmark::State& s) {
    Route(s, GR_FORMAT_DXT3, GR_FORMAT_DXT1, 0, true, false);
    s.SetLabel(IMG_ROUTE_ROAD);
}
void BM_ImgTranscodeDxt3FromDxt5(benchmark::State& s) {
    Route(s, GR_FORMAT_DXT3, GR_FORMAT_DXT5, 0, false, false);
    s.SetLabel(IMG_ROUTE_OURS);
}
void BM_RoadTranscodeDxt3FromDxt5(benchmark::State& s) {
    Route(s, GR_FORMAT_DXT3, GR_FORMAT_DXT5, 0, true, false);
    s.SetLabel(IMG_ROUTE_ROAD);
}
// An opaque DXT5 source blended over DXT5: every block takes the copy shortcut.
void BM_ImgBlendDxt5Opaque(benchmark::State& s) {
    Route(s, GR_FORMAT_DXT5, GR_FORMAT_DXT5, GR_BLT_BLEND, false, true);
    s.SetLabel(IMG_ROUTE_OURS);
}
void BM_RoadBlendDxt5Opaque(benchmark::State& s) {
    Route(s, GR_FORMAT_DXT5, GR_FORMAT_DXT5, GR_BLT_BLEND, true, true);
    s.SetLabel(IMG_ROUTE_ROAD);
}

// A DXT1 level flipped vertically by moving blocks and index bits, beside decode, flip, encode.
void BM_ImgFlipDxt1(benchmark::State& state) {
    DxtLevel level(GR_FORMAT_DXT1, false);
    void* bits[1] = {level.blocks.data()};
    for (auto _ : state) {
        ImgFlipLevels(bits, GR_FORMAT_DXT1, SIDE, SIDE, 1, 0, 1);
        benchmark::DoNotOptimize(level.blocks.data());
    }
    state.SetLabel(IMG_ROUTE_OURS);
}
void BM_RoadFlipDxt1(benchmark::State& state) {
    DxtLevel level(GR_FORMAT_DXT1, false);
    std::vector<uint32_t> argb(PIXELS), row(SIDE);
    void* bits[2] = {level.blocks.data(), nullptr};
    void* scratch[2] = {argb.data(), nullptr};
    for (auto _ : state) {
        ImgBltConvert(scratch, nullptr, GR_FORMAT_ARGB_8888, nullptr, bits, nullptr, GR_FORMAT_DXT1, nullptr,
                      {SIDE, SIDE}, 1, 0, nullptr);
        for (uint32_t y = 0; y < SIDE / 2; ++y)
            std::swap_ranges(&argb[y * SIDE], &argb[y * SIDE] + SIDE, &argb[(SIDE - 1 - y) * SIDE]);
        ImgBltConvert(bits, nullptr, GR_FORMAT_DXT1, nullptr, scratch, nullptr, GR_FORMAT_ARGB_8888, nullptr,
                      {SIDE, SIDE}, 1, 0, nullptr);
        benchmark::DoNotOptimize(level.blocks.data());
    }
    state.SetLabel(IMG_ROUTE_ROAD);
}

// Colour adjustment of a 1024 x 1024 ARGB 8888 image (brightness, contrast, hue), in bytes per second.
void BM_ImgAdjustArgb(benchmark::State& state) {
    std::vector<uint32_t> image((size_t)1024 * 1024);
    for (size_t i = 0; i < image.size(); ++i) image[i] = Pic().argb[i % PIXELS];
    void* bits[1] = {image.data()};
    ImgAdjMatrix m;
    ImgAdjIdentity(&m);
    ImgAdjBrightnessContrast(0.1f, 1.1f, &m);
    ImgAdjHueSaturationValue(0.3f, 0.9f, 1.0f, &m);
    for (auto _ : state) {
        ImgAdjApply(bits, GR_FORMAT_ARGB_8888, {1024, 1024}, 1, &m);
        benchmark::DoNotOptimize(image.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)image.size() * 4);
}

} // namespace

BENCHMARK(BM_ImgEncodeDxt1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbEncodeDxt1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SquishEncodeDxt1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImgEncodeDxt5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbEncodeDxt5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SquishEncodeDxt5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImgDecodeDxt1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SquishDecodeDxt1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImgDecodeDxt5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SquishDecodeDxt5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImgPack565)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixmanPack565)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImgPack4444)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixmanPack4444)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImgBlend32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixmanBlend32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImgInversePalette)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BruteInversePalette)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImgScaleHalving)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StbScaleHalving)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImgScaleGeneral)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StbScaleGeneral)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImgMipChainArgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbMipChainArgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImgMipChainDxt5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbMipChainDxt5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImgTranscodeDxt3FromDxt1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoadTranscodeDxt3FromDxt1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImgTranscodeDxt3FromDxt5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoadTranscodeDxt3FromDxt5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImgBlendDxt5Opaque)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoadBlendDxt5Opaque)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImgFlipDxt1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoadFlipDxt1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImgAdjustArgb)->Unit(benchmark::kMicrosecond);

static const BenchPair s_pairs[] = {
    {"BM_ImgEncodeDxt1", "BM_StbEncodeDxt1"},     {"BM_ImgEncodeDxt1", "BM_SquishEncodeDxt1"},
    {"BM_ImgEncodeDxt5", "BM_StbEncodeDxt5"},     {"BM_ImgEncodeDxt5", "BM_SquishEncodeDxt5"},
    {"BM_ImgDecodeDxt1", "BM_SquishDecodeDxt1"},  {"BM_ImgDecodeDxt5", "BM_SquishDecodeDxt5"},
    {"BM_ImgPack565", "BM_PixmanPack565"},        {"BM_ImgPack4444", "BM_PixmanPack4444"},
    {"BM_ImgBlend32", "BM_PixmanBlend32"},        {"BM_ImgInversePalette", "BM_BruteInversePalette"},
    {"BM_ImgScaleHalving", "BM_StbScaleHalving"}, {"BM_ImgScaleGeneral", "BM_StbScaleGeneral"},
    {"BM_ImgMipChainArgb", "BM_StbMipChainArgb"}, {"BM_ImgMipChainDxt5", "BM_StbMipChainDxt5"},
};
BENCH_MAIN_WITH_RATIOS(s_pairs)
