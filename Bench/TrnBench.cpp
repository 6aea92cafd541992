// TrnBench.cpp: the terrain's stored-data decoders beside zlib's inflate of the same data (deflated at level
// 6): the height code of a 1,024 x 1,024-cell map beside its floats, and the shadow run code beside the
// same one-bit images. Then a whole map's bloat and import, with the process's peak memory.
#include "Bench/BenchRatio.h"
#include "Engine/Map/Services/MsProgress.h"
#include "Engine/Map/Terrain/TrnCodec.h"
#include "Engine/Map/Terrain/TrnData.h"
#include "Engine/Map/Terrain/TrnImport.h"
#include "Tools/Terrain/TwTerrain.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zlib.h>

#include <vector>

namespace {

// Measures how fast the terrain's stored forms unpack, with one shared set of test data behind all
// the benchmarks. Get builds that set on its first call and keeps it, and each benchmark calls it
// ahead of its timed loop, so generating and compressing the data stay out of the timings. A
// decoder and its zlib peer restore the same number of output bytes, which makes their byte rates
// comparable, while a counter gives the size of the packed input. The import benchmark starts from
// the stripped bytes instead and takes them through bloat, import and free.
constexpr unsigned kDims = 1024;
constexpr unsigned kShadowImages = 64;
constexpr size_t kImageBytes = TRN_SHADOW_SIZE * TRN_SHADOW_STRIDE;

// shadowCode holds the codes of all images back to back with no separators, so shadowLengths, in
// image order, is the only way to find where one code ends and the next begins.
struct Data {
    std::vector<uint8_t> heightCode, heightZlib;
    std::vector<float> heights;
    std::vector<uint8_t> images, shadowCode, shadowZlib;
    std::vector<unsigned> shadowLengths;
    std::vector<uint8_t> stripped;
};

// compressBound gives the largest size the deflated data can reach, so one call is enough;
// compress2 then replaces size with the length really written, and the vector is cut to it.
std::vector<uint8_t> Deflate(const void* data, size_t bytes) {
    uLongf size = compressBound(bytes);
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, (const Bytef*)data, bytes, 6);
    out.resize(size);
    return out;
}

const Data& Get() {
    static const Data s_data = [] {
        Data d;
        const auto chunks = TwGenerate(TwShape::Crater, kDims, kDims, -500, true);
        TwEncodeHeights(chunks, false, &d.heightCode);
        d.heights.resize((size_t)kDims * kDims);
        // Each chunk fills 1,024 floats (32 x 32), so the array runs chunk by chunk, not in rows
        // across the map: chunk 3 starts at float 3,072.
        for (size_t i = 0; i < chunks.size(); ++i) TwChunkHeights(chunks[i], d.heights.data() + i * 1024);
        d.heightZlib = Deflate(d.heights.data(), d.heights.size() * 4);
        // Shadow images: blobs of shadow cast by round shapes, as ground under props gets.
        d.images.assign(kShadowImages * kImageBytes, 0);
        // A fixed seed and unsigned wrap-around give the same blobs on every run, which keeps
        // results comparable between runs.
        uint32_t seed = 99;
        for (unsigned n = 0; n < kShadowImages; ++n) {
            for (unsigned blob = 0; blob < 6; ++blob) {
                seed = seed * 1103515245u + 12345u;
                const int cx = (int)(seed >> 8) % 272, cy = (int)(seed >> 16) % 272,
                          r = 10 + (int)(seed >> 24) % 40;
                // Walking the image rather than the circle clips blobs that reach over an edge,
                // and the OR lets blobs overlap. The leftmost pixel is the top bit of its byte: x
                // = 10 sets 0x80 >> 2 = 0x20 in byte 1 of the row.
                for (int y = 0; y < 272; ++y)
                    for (int x = 0; x < 272; ++x)
                        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r)
                            d.images[n * kImageBytes + y * TRN_SHADOW_STRIDE + x / 8] |=
                                (uint8_t)(0x80 >> (x % 8));
            }
            // Work space of more than one byte per pixel (74,528 bytes for 73,984 pixels); only
            // the first length bytes are kept.
            std::vector<uint8_t> code(272 * 274);
            unsigned length = 0;
            TrnShadowEncode(d.images.data() + n * kImageBytes, 272, TRN_SHADOW_STRIDE, 272, code.data(),
                            (unsigned)code.size(), &length);
            d.shadowLengths.push_back(length);
            d.shadowCode.insert(d.shadowCode.end(), code.begin(), code.begin() + length);
        }
        // All images go into one zlib stream, so inflate restores them in a single call, whereas
        // the run code is decoded image by image.
        d.shadowZlib = Deflate(d.images.data(), d.images.size());
        TwTerrain t = TwMakeTerrain(kDims, kDims, TwShape::Crater, -500);
        // The stripped map gets the same chunks as the height code, so both benchmarks work on the
        // same ground.
        t.heights = chunks;
        TwWriteStripped(t, &d.stripped);
        return d;
    }();
    return s_data;
}

void BM_TrnHeightDecode(benchmark::State& state) {
    const Data& d = Get();
    std::vector<float> out((size_t)kDims * kDims);
    for (auto _ : state) {
        // The reader is opened anew in each iteration so that every decode starts at the first
        // byte of the code.
        TrnBitReader reader;
        TrnBitReaderOpen(&reader, d.heightCode.data(), (unsigned)d.heightCode.size());
        if (!TrnHeightDecode(kDims, kDims, &reader, out.data())) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    // Counts the floats produced, 4 MiB an iteration, not the code read; a better packed input
    // therefore does not lower the rate.
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)out.size() * 4);
    state.counters["inMiB"] = (double)d.heightCode.size() / (1 << 20);
}

void BM_ZlibInflateHeights(benchmark::State& state) {
    const Data& d = Get();
    std::vector<float> out((size_t)kDims * kDims);
    for (auto _ : state) {
        // uncompress reads size as the room in the output and overwrites it with the bytes
        // written, so it must be set again before each call.
        uLongf size = out.size() * 4;
        if (uncompress((Bytef*)out.data(), &size, d.heightZlib.data(), d.heightZlib.size()) != Z_OK)
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)out.size() * 4);
    state.counters["inMiB"] = (double)d.heightZlib.size() / (1 << 20);
}

void BM_TrnShadowDecode(benchmark::State& state) {
    const Data& d = Get();
    std::vector<uint8_t> out(d.images.size());
    for (auto _ : state) {
        // The cursor goes back to the first code in each iteration and moves on by each image's
        // own length.
        const uint8_t* code = d.shadowCode.data();
        for (unsigned n = 0; n < kShadowImages; ++n) {
            if (!TrnShadowDecode(code, d.shadowLengths[n], out.data() + n * kImageBytes, 272,
                                 TRN_SHADOW_STRIDE, 272))
                state.SkipWithError("decode failed");
            code += d.shadowLengths[n];
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)out.size());
    state.counters["inKiB"] = (double)d.shadowCode.size() / 1024;
}

void BM_ZlibInflateShadows(benchmark::State& state) {
    const Data& d = Get();
    std::vector<uint8_t> out(d.images.size());
    for (auto _ : state) {
        uLongf size = out.size();
        if (uncompress(out.data(), &size, d.shadowZlib.data(), d.shadowZlib.size()) != Z_OK)
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)out.size());
    state.counters["inKiB"] = (double)d.shadowZlib.size() / 1024;
}

// Stripped bytes in per second; the peak resident size of the whole process (test data included).
void BM_TrnBloatImport(benchmark::State& state) {
    const Data& d = Get();
    const TrnImportContext context = {{0.0f, -96.0f * kDims, 96.0f * kDims, 0.0f}, 0};
    for (auto _ : state) {
        // The buffer and the progress object are new in each iteration, so their set-up and
        // release are part of the measured time.
        TArray<uint8_t> bloated;
        MsProgress progress;
        if (!TrnDataBloat(context, (unsigned)d.stripped.size(), d.stripped.data(), &progress, &bloated))
            state.SkipWithError("bloat failed");
        TrnTerrain* terrain = TrnImport(context, 0, bloated.Count(), bloated.Ptr(), nullptr, &progress);
        if (!terrain)
            state.SkipWithError("import failed");
        else
            TrnFree(terrain);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)d.stripped.size());
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in KiB, hence the division by 1,024 for MiB. The peak never falls
    // during a process, so benchmarks run earlier in the same process count towards it too.
    state.counters["peakMiB"] = (double)usage.ru_maxrss / 1024;
}

BENCHMARK(BM_TrnHeightDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflateHeights)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrnShadowDecode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZlibInflateShadows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrnBloatImport)->Unit(benchmark::kMillisecond);

const BenchPair s_pairs[] = {
    {"BM_TrnHeightDecode", "BM_ZlibInflateHeights"},
    {"BM_TrnShadowDecode", "BM_ZlibInflateShadows"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
