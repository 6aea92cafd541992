// CompressBench.cpp: the compressor beside zlib (raw deflate, level 6) on text and binary files, and delta
// mode on two versions of a file. Both sides write into an output buffer kept from call to call and set up
// their own coder state in every call.
#include "Base/Compress/Cmp.h"
#include "Bench/BenchRatio.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

// Files every Debian system carries: license texts (two of them in two versions) and the C library.
const char* const LICENSES = "/usr/share/common-licenses/";
const char* const TEXT_FILES[] = {"Apache-2.0", "Artistic", "CC0-1.0", "GFDL-1.3", "GPL-1",  "GPL-2",
                                  "GPL-3",      "LGPL-2.1", "LGPL-3",  "MPL-1.1",  "MPL-2.0"};
const char* const BINARY_FILE = "/usr/lib/x86_64-linux-gnu/libc.so.6";

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fprintf(stderr, "CompressBench: cannot read %s\n", path.c_str());
        return {};
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const Bytes& Text() {
    static const Bytes s_text = [] {
        Bytes all;
        for (const char* name : TEXT_FILES) {
            Bytes file = ReadFile(std::string(LICENSES) + name);
            all.insert(all.end(), file.begin(), file.end());
        }
        return all;
    }();
    return s_text;
}

const Bytes& Binary() {
    static const Bytes s_binary = ReadFile(BINARY_FILE);
    return s_binary;
}

// A 16 KiB piece of the binary: the size of a typical small content file, where set-up costs show.
const Bytes& Small() {
    static const Bytes s_small(Binary().begin(), Binary().begin() + std::min<size_t>(Binary().size(), 16384));
    return s_small;
}

Bytes CmpPack(const Bytes& source, const Bytes* old = nullptr) {
    Bytes out(source.size());
    unsigned bytes = 0;
    CmpCompress(out.data(), &bytes, source.data(), (unsigned)source.size(), old ? old->data() : nullptr,
                old ? (unsigned)old->size() : 0, 0);
    out.resize(bytes);
    return out;
}

// Into out, which the caller sized by deflateBound and keeps between calls, as ours writes into a buffer it
// keeps; each call sets up its own stream state, as ours does. The packed size.
size_t ZlibPackInto(const Bytes& source, Bytes* out) {
    z_stream z = {};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    z.next_in = (Bytef*)source.data();
    z.avail_in = (uInt)source.size();
    z.next_out = out->data();
    z.avail_out = (uInt)out->size();
    int result = deflate(&z, Z_FINISH);
    const size_t bytes = z.total_out;
    deflateEnd(&z);
    if (result != Z_STREAM_END) fprintf(stderr, "CompressBench: deflate failed (%d)\n", result);
    return bytes;
}

size_t ZlibBound(const Bytes& source) {
    return compressBound((uLong)source.size()) + 64; // raw deflate needs no more than the wrapped stream
}

Bytes ZlibPack(const Bytes& source) {
    Bytes out(ZlibBound(source));
    out.resize(ZlibPackInto(source, &out));
    return out;
}

bool ZlibUnpack(const Bytes& packed, Bytes* out) {
    z_stream z = {};
    inflateInit2(&z, -15);
    z.next_in = (Bytef*)packed.data();
    z.avail_in = (uInt)packed.size();
    z.next_out = out->data();
    z.avail_out = (uInt)out->size();
    int result = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return result == Z_STREAM_END;
}

void BM_CmpCompress(benchmark::State& state, const Bytes& (*corpus)()) {
    const Bytes& source = corpus();
    Bytes out(source.size());
    unsigned bytes = 0;
    for (auto _ : state) {
        CmpCompress(out.data(), &bytes, source.data(), (unsigned)source.size(), nullptr, 0, 0);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)source.size());
    state.counters["out_bytes"] = bytes;
    state.counters["size_vs_zlib"] = (double)bytes / (double)ZlibPack(source).size();
}

void BM_ZlibDeflate6(benchmark::State& state, const Bytes& (*corpus)()) {
    const Bytes& source = corpus();
    Bytes out(ZlibBound(source));
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = ZlibPackInto(source, &out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)source.size());
    state.counters["out_bytes"] = (double)bytes;
}

void BM_CmpDecompress(benchmark::State& state, const Bytes& (*corpus)()) {
    const Bytes& source = corpus();
    Bytes packed = CmpPack(source);
    Bytes out(source.size());
    for (auto _ : state) {
        bool ok = CmpDecompress(out.data(), (unsigned)out.size(), packed.data(), (unsigned)packed.size(),
                                nullptr, 0);
        benchmark::DoNotOptimize(ok);
    }
    if (out != source) state.SkipWithError("round trip differs");
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)source.size());
}

void BM_ZlibInflate(benchmark::State& state, const Bytes& (*corpus)()) {
    const Bytes& source = corpus();
    Bytes packed = ZlibPack(source);
    Bytes out(source.size());
    for (auto _ : state) {
        bool ok = ZlibUnpack(packed, &out);
        benchmark::DoNotOptimize(ok);
    }
    if (out != source) state.SkipWithError("round trip differs");
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)source.size());
}

// A later version of a file against its earlier one: the delta stream's size beside the plain stream's.
void BM_CmpDelta(benchmark::State& state, const char* oldName, const char* newName) {
    const Bytes old = ReadFile(std::string(LICENSES) + oldName);
    const Bytes source = ReadFile(std::string(LICENSES) + newName);
    Bytes out(source.size());
    unsigned bytes = 0;
    for (auto _ : state) {
        CmpCompress(out.data(), &bytes, source.data(), (unsigned)source.size(), old.data(),
                    (unsigned)old.size(), 0);
        benchmark::DoNotOptimize(out.data());
    }
    Bytes check(source.size());
    if (!CmpDecompress(check.data(), (unsigned)check.size(), out.data(), bytes, old.data(),
                       (unsigned)old.size()) ||
        check != source)
        state.SkipWithError("delta round trip differs");
    double plain = (double)CmpPack(source).size();
    state.counters["delta_bytes"] = bytes;
    state.counters["plain_bytes"] = plain;
    state.counters["delta_vs_plain"] = bytes / plain;
}

const Bytes& (*const TEXT)() = Text;
const Bytes& (*const BINARY)() = Binary;
const Bytes& (*const SMALL)() = Small;

BENCHMARK_CAPTURE(BM_CmpDecompress, text, TEXT);
BENCHMARK_CAPTURE(BM_ZlibInflate, text, TEXT);
BENCHMARK_CAPTURE(BM_CmpDecompress, binary, BINARY);
BENCHMARK_CAPTURE(BM_ZlibInflate, binary, BINARY);
BENCHMARK_CAPTURE(BM_CmpCompress, text, TEXT);
BENCHMARK_CAPTURE(BM_ZlibDeflate6, text, TEXT);
BENCHMARK_CAPTURE(BM_CmpCompress, binary, BINARY);
BENCHMARK_CAPTURE(BM_ZlibDeflate6, binary, BINARY);
BENCHMARK_CAPTURE(BM_CmpCompress, small, SMALL);
BENCHMARK_CAPTURE(BM_ZlibDeflate6, small, SMALL);
BENCHMARK_CAPTURE(BM_CmpDelta, lgpl, "LGPL-2", "LGPL-2.1");
BENCHMARK_CAPTURE(BM_CmpDelta, gfdl, "GFDL-1.2", "GFDL-1.3");

const BenchPair s_pairs[] = {
    {"BM_CmpDecompress/text", "BM_ZlibInflate/text"},  {"BM_CmpDecompress/binary", "BM_ZlibInflate/binary"},
    {"BM_CmpCompress/text", "BM_ZlibDeflate6/text"},   {"BM_CmpCompress/binary", "BM_ZlibDeflate6/binary"},
    {"BM_CmpCompress/small", "BM_ZlibDeflate6/small"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
