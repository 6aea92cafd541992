// ImgFileBench.cpp: image files. Reading BMP (24-bit), TGA (32-bit) and PSD (RGB plus alpha) of 2048 x 2048
// through the front end and into ARGB 8888, beside stb_image decoding the same bytes (pixel-identical,
// checked before timing); the JPEG writer at quality 95 beside tjCompress2 with the same settings (4:2:0,
// the accurate DCT; the decoded pictures checked to agree before timing), with sizes and PSNR as counters;
// the texture format's read and write of one DXT5 level alone beside their targets (no standard component
// reads or writes this format): at most zlib's inflate time and twice its deflate time (level 6) for the
// same raw level, which are measured first as the targets' references (other work: zlib entropy-codes the
// level into a smaller file; not peers), each target printed as a percentage with whether it is met.
#include "Engine/Gr/GrImage.h"

#include "Base/Rtl/Mem.h"
#include "Bench/BenchRatio.h"
#include "Bench/BenchScale.h"

#include <benchmark/benchmark.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#include <stb_image.h>
#pragma GCC diagnostic pop

#include <turbojpeg.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr uint32_t SIDE = 2048;
constexpr Coord2u DIMS = {SIDE, SIDE};
constexpr size_t PIXELS = (size_t)SIDE * SIDE;

typedef std::vector<uint8_t> Bytes;

// Smooth colour with fine noise and hard-edged patches, opaque (the reference decoder takes a document's
// translucent colours as blended over white).
struct Picture {
    std::vector<uint32_t> argb;
    Picture() : argb(PIXELS) {
        std::mt19937 rng(23);
        for (uint32_t y = 0; y < SIDE; ++y)
            for (uint32_t x = 0; x < SIDE; ++x) {
                const double fx = x / (double)SIDE, fy = y / (double)SIDE;
                int r = (int)(128 + 100 * std::sin(fx * 9 + fy * 3)), g = (int)(96 + 80 * std::cos(fy * 7));
                int b = (int)(64 + 60 * std::sin((fx - fy) * 13));
                if (((x / 97) + (y / 71)) % 5 == 0) r = 255 - r, g = 40, b = 220;
                const int n = (int)(rng() % 7) - 3;
                r = std::min(255, std::max(0, r + n)), g = std::min(255, std::max(0, g + n));
                argb[(size_t)y * SIDE + x] = 0xFF000000u | (uint32_t)r << 16 | (uint32_t)g << 8 | (uint32_t)b;
            }
    }
};

const Picture& ThePicture() {
    static const Picture picture;
    return picture;
}

Bytes Encode(const wchar* name, unsigned format) {
    void** bits = ImgMemAlloc(format, DIMS, 1, nullptr);
    const void* source[1] = {ThePicture().argb.data()};
    ImgBltConvert(bits, nullptr, format, nullptr, source, nullptr, GR_FORMAT_ARGB_8888, nullptr, DIMS, 1, 0,
                  nullptr);
    ImgFileData data;
    GrImageEncode(&data, name, bits, nullptr, format, DIMS, 1);
    MemFree(bits);
    return Bytes(data.Ptr(), data.Ptr() + data.Count());
}

// A 24-bit BMP with its pixels right after the 54 header bytes (the form the reference decoder takes).
Bytes Bmp24() {
    const size_t row = SIDE * 3, data = row * SIDE;
    Bytes b(54 + data, 0);
    auto put32 = [&](size_t at, uint32_t v) { memcpy(&b[at], &v, 4); };
    b[0] = 'B', b[1] = 'M';
    put32(2, (uint32_t)b.size());
    put32(10, 54);
    put32(14, 40);
    put32(18, SIDE);
    put32(22, SIDE);
    b[26] = 1, b[28] = 24;
    put32(34, (uint32_t)data);
    for (uint32_t y = 0; y < SIDE; ++y)
        for (uint32_t x = 0; x < SIDE; ++x)
            memcpy(&b[54 + (SIDE - 1 - y) * row + 3 * x], &ThePicture().argb[(size_t)y * SIDE + x], 3);
    return b;
}

const Bytes& File(int which) {
    static const Bytes files[3] = {Bmp24(), Encode(u"b.tga", GR_FORMAT_ARGB_8888),
                                   Encode(u"b.psd", GR_FORMAT_ARGB_8888)};
    return files[which];
}

// Ours: the front end's probes and reader, then ARGB 8888 when the file is of another format.
std::vector<uint32_t> OursToArgb(const Bytes& file) {
    void** bits = nullptr;
    unsigned format;
    Coord2u dims;
    GrImageLoadFromMemory((uint32_t)file.size(), file.data(), &bits, nullptr, &format, &dims, nullptr);
    std::vector<uint32_t> argb(PIXELS);
    if (format == GR_FORMAT_ARGB_8888) {
        memcpy(argb.data(), bits[0], PIXELS * 4);
    } else {
        void* dest[1] = {argb.data()};
        ImgBltConvert(dest, nullptr, GR_FORMAT_ARGB_8888, nullptr, bits, nullptr, format, nullptr, dims, 1, 0,
                      nullptr);
    }
    GrImageFree(bits);
    return argb;
}

void BM_ImgRead(benchmark::State& state) {
    const Bytes& file = File((int)state.range(0));
    for (auto _ : state) {
        void** bits = nullptr;
        unsigned format;
        Coord2u dims;
        GrImageLoadFromMemory((uint32_t)file.size(), file.data(), &bits, nullptr, &format, &dims, nullptr);
        if (format != GR_FORMAT_ARGB_8888) {
            void** argb = ImgMemAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
            ImgBltConvert(argb, nullptr, GR_FORMAT_ARGB_8888, nullptr, bits, nullptr, format, nullptr, dims,
                          1, 0, nullptr);
            benchmark::DoNotOptimize(argb[0]);
            MemFree(argb);
        }
        benchmark::DoNotOptimize(bits[0]);
        GrImageFree(bits);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)PIXELS * 4);
}

void BM_StbRead(benchmark::State& state) {
    const Bytes& file = File((int)state.range(0));
    // Pixel-identical before anything is timed.
    int x, y, n;
    uint8_t* rgba = stbi_load_from_memory(file.data(), (int)file.size(), &x, &y, &n, 4);
    const std::vector<uint32_t> ours = OursToArgb(file);
    bool same = rgba && x == (int)SIDE && y == (int)SIDE;
    for (size_t i = 0; same && i < PIXELS; ++i) {
        const uint8_t* p = rgba + 4 * i;
        same = ours[i] == ((uint32_t)p[3] << 24 | p[0] << 16 | p[1] << 8 | p[2]);
    }
    stbi_image_free(rgba);
    if (!same) {
        state.SkipWithError("the two decoders disagree");
        return;
    }
    for (auto _ : state) {
        uint8_t* pixels = stbi_load_from_memory(file.data(), (int)file.size(), &x, &y, &n, 4);
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)PIXELS * 4);
}

// ---- JPEG ---------------------------------------------------------------------------------------------

// A JPEG decoded by libjpeg-turbo into the picture's byte order (blue, green, red, unused); empty when it
// does not decode.
Bytes JpegBenchDecode(const unsigned char* jpeg, unsigned long bytes) {
    Bytes back(PIXELS * 4);
    tjhandle handle = tjInitDecompress();
    if (tjDecompress2(handle, jpeg, bytes, back.data(), SIDE, 0, SIDE, TJPF_BGRX, 0) != 0) back.clear();
    tjDestroy(handle);
    return back;
}

double Psnr(const unsigned char* jpeg, unsigned long bytes) {
    const Bytes back = JpegBenchDecode(jpeg, bytes);
    if (back.empty()) return 0;
    double squares = 0;
    const uint8_t* source = (const uint8_t*)ThePicture().argb.data();
    for (size_t i = 0; i < PIXELS * 4; ++i)
        if (i % 4 != 3) squares += (back[i] - source[i]) * (back[i] - source[i]);
    return 10 * std::log10(255.0 * 255.0 / (squares / (PIXELS * 3.0)));
}

void BM_ImgJpegWrite(benchmark::State& state) {
    const void* bits[1] = {ThePicture().argb.data()};
    ImgFileData data;
    for (auto _ : state) {
        data.SetCount(0);
        ImgJpegWrite(bits, nullptr, GR_FORMAT_XRGB_8888, DIMS, 1, &data);
        benchmark::DoNotOptimize(data.Ptr());
    }
    state.counters["bytes"] = data.Count();
    state.counters["psnr"] = Psnr(data.Ptr(), data.Count());
}

// The writer's settings: quality 95, 4:2:0 and the accurate integer DCT (libjpeg's defaults; TurboJPEG takes
// the fast DCT below quality 96 unless asked).
bool TjBenchCompress(tjhandle handle, unsigned char** out, unsigned long* size) {
    return tjCompress2(handle, (const unsigned char*)ThePicture().argb.data(), SIDE, 0, SIDE, TJPF_BGRX, out,
                       size, TJSAMP_420, 95, TJFLAG_ACCURATEDCT) == 0;
}

// Both files decode to the same picture, every channel within one step, else the two wrote different JPEGs.
bool TjBenchAgrees(tjhandle handle) {
    const void* bits[1] = {ThePicture().argb.data()};
    ImgFileData ours;
    unsigned char* peer = nullptr;
    unsigned long size = 0;
    if (!ImgJpegWrite(bits, nullptr, GR_FORMAT_XRGB_8888, DIMS, 1, &ours) ||
        !TjBenchCompress(handle, &peer, &size))
        return false;
    const Bytes a = JpegBenchDecode(ours.Ptr(), ours.Count()), b = JpegBenchDecode(peer, size);
    tjFree(peer);
    if (a.empty() || a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (i % 4 != 3 && std::abs(a[i] - b[i]) > 1) return false;
    return true;
}

void BM_TjCompress(benchmark::State& state) {
    tjhandle handle = tjInitCompress();
    if (!TjBenchAgrees(handle)) {
        tjDestroy(handle);
        return state.SkipWithError("the two JPEGs decode to different pictures");
    }
    unsigned char* out = nullptr;
    unsigned long size = 0;
    for (auto _ : state) {
        TjBenchCompress(handle, &out, &size);
        benchmark::DoNotOptimize(out);
    }
    state.counters["bytes"] = size;
    state.counters["psnr"] = Psnr(out, size);
    tjFree(out);
    tjDestroy(handle);
}

// ---- The texture format beside zlib ---------------------------------------------------------------------

struct Dxt5Level {
    void** bits;
    Bytes raw;
    Dxt5Level() {
        bits = ImgMemAlloc(GR_FORMAT_DXT5, DIMS, 1, nullptr);
        const void* source[1] = {ThePicture().argb.data()};
        ImgBltConvert(bits, nullptr, GR_FORMAT_DXT5, nullptr, source, nullptr, GR_FORMAT_ARGB_8888, nullptr,
                      DIMS, 1, 0, nullptr);
        const size_t bytes = (size_t)ImgCalcFormatLevelSize(GR_FORMAT_DXT5, DIMS, 0);
        raw.assign((uint8_t*)bits[0], (uint8_t*)bits[0] + bytes);
    }
};

const Dxt5Level& TheLevel() {
    static const Dxt5Level level;
    return level;
}

void BM_AtexWrite(benchmark::State& state) {
    ImgFileData data;
    const CBenchCpuClock clock;
    for (auto _ : state) {
        data.SetCount(0);
        ImgAtexWrite(TheLevel().bits, GR_FORMAT_DXT5, DIMS, 1, IMG_ATEX_MAGIC, &data);
        benchmark::DoNotOptimize(data.Ptr());
    }
    BenchScalePercent(state, "zlib deflate", clock.Seconds(), "pct_of_deflate", 200);
    state.counters["bytes"] = data.Count();
    state.SetLabel("no peer; target: at most 2 x zlib deflate");
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)TheLevel().raw.size());
}

void BM_ZlibDeflate(benchmark::State& state) {
    const Bytes& raw = TheLevel().raw;
    Bytes out(compressBound(raw.size()));
    uLongf size = 0;
    const CBenchCpuClock clock;
    for (auto _ : state) {
        size = out.size();
        compress2(out.data(), &size, raw.data(), raw.size(), 6);
        benchmark::DoNotOptimize(out.data());
    }
    BenchScaleRecord(state, "zlib deflate", clock.Seconds());
    state.counters["bytes"] = size;
    state.SetLabel("for scale, not a peer: zlib deflate, level 6");
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)raw.size());
}

void BM_AtexRead(benchmark::State& state) {
    ImgFileData data;
    ImgAtexWrite(TheLevel().bits, GR_FORMAT_DXT5, DIMS, 1, IMG_ATEX_MAGIC, &data);
    void** bits = ImgMemAlloc(GR_FORMAT_DXT5, DIMS, 1, nullptr);
    const CBenchCpuClock clock;
    for (auto _ : state) {
        ImgAtexRead(data.Ptr(), data.Count(), GR_FORMAT_DXT5, DIMS, 1, bits, nullptr);
        benchmark::DoNotOptimize(bits[0]);
    }
    BenchScalePercent(state, "zlib inflate", clock.Seconds(), "pct_of_inflate", 100);
    // Solid and uniform halves come back as canonical blocks of the same look: compare the pixels.
    std::vector<uint32_t> read(PIXELS), written(PIXELS);
    void* readTo[1] = {read.data()};
    void* writtenTo[1] = {written.data()};
    ImgBltConvert(readTo, nullptr, GR_FORMAT_ARGB_8888, nullptr, bits, nullptr, GR_FORMAT_DXT5, nullptr, DIMS,
                  1, 0, nullptr);
    ImgBltConvert(writtenTo, nullptr, GR_FORMAT_ARGB_8888, nullptr, TheLevel().bits, nullptr, GR_FORMAT_DXT5,
                  nullptr, DIMS, 1, 0, nullptr);
    if (read != written) state.SkipWithError("pixels differ");
    MemFree(bits);
    state.SetLabel("no peer; target: at most zlib inflate");
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)TheLevel().raw.size());
}

void BM_ZlibInflate(benchmark::State& state) {
    const Bytes& raw = TheLevel().raw;
    Bytes packed(compressBound(raw.size()));
    uLongf packedSize = packed.size();
    compress2(packed.data(), &packedSize, raw.data(), raw.size(), 6);
    Bytes out(raw.size());
    const CBenchCpuClock clock;
    for (auto _ : state) {
        uLongf size = out.size();
        uncompress(out.data(), &size, packed.data(), packedSize);
        benchmark::DoNotOptimize(out.data());
    }
    BenchScaleRecord(state, "zlib inflate", clock.Seconds());
    state.SetLabel("for scale, not a peer: zlib inflate");
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)raw.size());
}

} // namespace

BENCHMARK(BM_ImgRead)->Arg(0)->Arg(1)->Arg(2)->ArgName("bmp0_tga1_psd2")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbRead)->Arg(0)->Arg(1)->Arg(2)->ArgName("bmp0_tga1_psd2")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImgJpegWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TjCompress)->Unit(benchmark::kMillisecond);
// Each target's reference before it.
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AtexRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDeflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AtexWrite)->Unit(benchmark::kMillisecond);

namespace {
const BenchPair PAIRS[] = {
    {"BM_ImgRead/bmp0_tga1_psd2:0", "BM_StbRead/bmp0_tga1_psd2:0"},
    {"BM_ImgRead/bmp0_tga1_psd2:1", "BM_StbRead/bmp0_tga1_psd2:1"},
    {"BM_ImgRead/bmp0_tga1_psd2:2", "BM_StbRead/bmp0_tga1_psd2:2"},
    {"BM_ImgJpegWrite", "BM_TjCompress"},
};
} // namespace

BENCH_MAIN_WITH_RATIOS(PAIRS)
