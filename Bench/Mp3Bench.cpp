// Mp3Bench.cpp: decoding 60 s MP3 streams whole, our decoder beside libmpg123 (its default optimised
// decoder and its generic one) on the same bytes in the same run. The streams are encoded at start-up from
// generated sounds with the sound tool and the encoder. Before the timing, our 16-bit PCM is checked
// against each peer decoder's: the same number of samples, each within one step.
#include "Bench/BenchRatio.h"
#include "Engine/Sound/Mp3/Mp3Api.h"

#include <benchmark/benchmark.h>
#include <cstdint>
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

using Pcm = std::vector<int16_t>;

// Our decoder over the whole stream; returns the PCM bytes and appends the samples to pcm when given.
int64_t OursDecodeStream(Mp3Decoder* mp, const Bytes& data, Pcm* pcm) {
    uint8_t buffer[MP3_MAX_FRAME_PCM_BYTES];
    int64_t bytes = 0;
    Mp3Open(mp, data.data(), int(data.size()), nullptr);
    for (;;) {
        uint8_t* dst = buffer;
        int room = sizeof(buffer);
        if (Mp3Decode(mp, &dst, &room) <= 0)
            break;
        bytes += dst - buffer;
        if (pcm)
            pcm->insert(pcm->end(), reinterpret_cast<int16_t*>(buffer), reinterpret_cast<int16_t*>(dst));
    }
    benchmark::DoNotOptimize(buffer);
    return bytes;
}

// The peer over the whole stream in its 16-bit output, which it rounds from its float work as ours does.
int64_t PeerDecodeStream(mpg123_handle* mh, const Bytes& data, Pcm* pcm) {
    int64_t bytes = 0;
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
        if (pcm)
            pcm->insert(pcm->end(), reinterpret_cast<int16_t*>(audio), reinterpret_cast<int16_t*>(audio + done));
    }
    mpg123_close(mh);
    return bytes;
}

// A peer decoder (null: the default) set up as the benchmark runs it, or null when it is missing.
mpg123_handle* PeerOpen(const char* decoder) {
    mpg123_init();
    int error = 0;
    mpg123_handle* mh = mpg123_new(decoder, &error);
    if (!mh)
        return nullptr;
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    return mh;
}

// Before any timing: ours and the peer decoder give the same number of samples, each within one step.
bool SamePcm(int stream, const char* decoder) {
    mpg123_handle* mh = PeerOpen(decoder);
    if (!mh)
        return false;
    Pcm peer, ours;
    PeerDecodeStream(mh, Stream(stream), &peer);
    mpg123_delete(mh);
    auto mp = std::make_unique<Mp3Decoder>();
    OursDecodeStream(mp.get(), Stream(stream), &ours);
    if (ours.empty() || ours.size() != peer.size())
        return false;
    for (size_t i = 0; i < ours.size(); ++i)
        if (std::abs(ours[i] - peer[i]) > 1)
            return false;
    return true;
}

void BM_Mp3Decode(benchmark::State& state) {
    const int stream = int(state.range(0));
    Mp3Start();
    if (!SamePcm(stream, nullptr) || !SamePcm(stream, "generic"))
        return state.SkipWithError("our PCM differs from the peer's by more than one step");
    auto mp = std::make_unique<Mp3Decoder>();
    int64_t bytes = 0;
    for (auto _ : state)
        bytes += OursDecodeStream(mp.get(), Stream(stream), nullptr);
    state.SetBytesProcessed(bytes);
}

void PeerDecode(benchmark::State& state, const char* decoder) {
    mpg123_handle* mh = PeerOpen(decoder);
    if (!mh) {
        state.SkipWithError("the peer decoder is missing");
        return;
    }
    const Bytes& data = Stream(int(state.range(0)));
    int64_t bytes = 0;
    for (auto _ : state)
        bytes += PeerDecodeStream(mh, data, nullptr);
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
