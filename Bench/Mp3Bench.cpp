// Mp3Bench.cpp: decoding 60 s MP3 streams whole, our decoder beside libmpg123 (its default optimised
// decoder and its generic one) on the same bytes in the same run. The streams are encoded at start-up from
// generated sounds with the sound tool and the encoder.
#include "Bench/BenchRatio.h"
#include "Engine/Sound/Mp3/Mp3Api.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mpg123.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Fixture {
    const char* name;
    const char* sound;
    const char* encoder;
};
const Fixture FIXTURES[] = {
    {"js44k128", "rate 44100 channels 2 synth 60 sine 440 pinknoise gain -6", "--cbr -b 128 -m j"},
    {"mono22k", "rate 22050 channels 1 synth 60 sine 200-4000 pinknoise gain -6", "--cbr -b 64 -m m"},
    {"st48k320", "rate 48000 channels 2 synth 60 sine 100-15000 brownnoise gain -6", "--cbr -b 320 -m s"},
};

const Bytes& Stream(int index) {
    static Bytes s_streams[3];
    Bytes& out = s_streams[index];
    if (out.empty()) {
        char folder[] = "/tmp/mp3bench.XXXXXX";
        if (!mkdtemp(folder))
            std::abort();
        const std::string wav = std::string(folder) + "/a.wav", mp3 = std::string(folder) + "/a.mp3";
        const std::string command = std::string("sox -n ") + wav + " " + FIXTURES[index].sound +
                                    " >/dev/null 2>&1 && lame --quiet -t " + FIXTURES[index].encoder + " " + wav +
                                    " " + mp3 + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "Mp3Bench: sox and lame are needed (scripts/setup installs them)\n");
            std::abort();
        }
        std::ifstream in(mp3, std::ios::binary);
        out.assign(std::istreambuf_iterator<char>(in), {});
        std::remove(wav.c_str());
        std::remove(mp3.c_str());
        rmdir(folder);
    }
    return out;
}

void BM_Mp3Decode(benchmark::State& state) {
    const Bytes& data = Stream(int(state.range(0)));
    Mp3Start();
    auto mp = std::make_unique<Mp3Decoder>();
    uint8_t buffer[MP3_MAX_FRAME_PCM_BYTES];
    int64_t bytes = 0;
    for (auto _ : state) {
        Mp3Open(mp.get(), data.data(), int(data.size()), nullptr);
        for (;;) {
            uint8_t* dst = buffer;
            int room = sizeof(buffer);
            if (Mp3Decode(mp.get(), &dst, &room) <= 0)
                break;
            bytes += dst - buffer;
        }
        benchmark::DoNotOptimize(buffer);
    }
    state.SetBytesProcessed(bytes);
}

// The peer's 16-bit output, which it rounds from its float work as ours does.
void PeerDecode(benchmark::State& state, const char* decoder) {
    const Bytes& data = Stream(int(state.range(0)));
    mpg123_init();
    int error = 0;
    mpg123_handle* mh = mpg123_new(decoder, &error);
    if (!mh) {
        state.SkipWithError("the peer decoder is missing");
        return;
    }
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    int64_t bytes = 0;
    for (auto _ : state) {
        mpg123_open_feed(mh);
        mpg123_feed(mh, data.data(), data.size());
        off_t num;
        unsigned char* audio;
        size_t done;
        for (;;) {
            const int r = mpg123_decode_frame(mh, &num, &audio, &done);
            if (r == MPG123_NEW_FORMAT)
                continue;
            if (r != MPG123_OK)
                break;
            bytes += int64_t(done);
        }
        mpg123_close(mh);
    }
    mpg123_delete(mh);
    state.SetBytesProcessed(bytes);
}

void BM_PeerDecode(benchmark::State& state) { PeerDecode(state, nullptr); }
void BM_PeerDecodeGeneric(benchmark::State& state) { PeerDecode(state, "generic"); }

BENCHMARK(BM_Mp3Decode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerDecode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerDecodeGeneric)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

const BenchPair PAIRS[] = {
    {"BM_Mp3Decode/0", "BM_PeerDecode/0"},        {"BM_Mp3Decode/0", "BM_PeerDecodeGeneric/0"},
    {"BM_Mp3Decode/1", "BM_PeerDecode/1"},        {"BM_Mp3Decode/1", "BM_PeerDecodeGeneric/1"},
    {"BM_Mp3Decode/2", "BM_PeerDecode/2"},        {"BM_Mp3Decode/2", "BM_PeerDecodeGeneric/2"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(PAIRS)
