// Decoding 60 s of 16-bit stereo 44.1 kHz WAV from memory into 16-bit frames: the sound library's
// createSound making a sample of it on an initialised system (and, alone, its WAV codec opened on a memory
// file and read whole) beside a standard sound-file library reading the same bytes through its virtual I/O.
#include "BenchRatio.h"

#include "Smx/src/SmxCodecWav.h"
#include "Smx/src/SmxFile.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxPluginFactory.h"
#include "Smx/src/SmxSound.h"
#include "Smx/src/SmxSystem.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstring>
#include <vector>

using namespace Smx;

namespace {

constexpr unsigned RATE = 44100, CHANNELS = 2, SECONDS = 60;
// 44,100 x 60 = 2,646,000 frames, which is 10,584,000 bytes of 16-bit stereo.
constexpr unsigned FRAMES = RATE * SECONDS;

// Writes the low byte first whatever the host's byte order, as RIFF requires: 16 becomes 10 00 00
// 00 in hex.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

void PutId(std::vector<uint8_t>& b, const char* id) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(id[i]));
}

// A plain 44-byte header and 60 s of noise-like samples.
const std::vector<uint8_t>& WavBytes() {
    // Built on the first call and kept, so each benchmark fetches it before its loop and all of
    // them decode the same bytes.
    static const std::vector<uint8_t> bytes = [] {
        const uint32_t dataBytes = FRAMES * CHANNELS * 2;
        std::vector<uint8_t> b;
        b.reserve(44 + dataBytes);
        PutId(b, "RIFF");
        // The RIFF size leaves out its own 8-byte chunk head: 44 - 8 = 36 header bytes plus the
        // samples.
        Put32(b, 36 + dataBytes);
        PutId(b, "WAVE");
        PutId(b, "fmt ");
        Put32(b, 16);
        // Two 16-bit fields in one write: format 1 (PCM) in the low half and the channel count in
        // the high half, giving the bytes 01 00 02 00.
        Put32(b, 1 | CHANNELS << 16);
        Put32(b, RATE);
        Put32(b, RATE * CHANNELS * 2);
        // Again two 16-bit fields: 4 bytes per frame, then 16 bits per sample.
        Put32(b, CHANNELS * 2 | 16 << 16);
        PutId(b, "data");
        Put32(b, dataBytes);
        uint32_t noise = 12345;
        for (uint32_t i = 0; i < FRAMES * CHANNELS; ++i) {
            // The product wraps modulo 2^32 by design. The sample is taken from the upper 16 bits
            // because the low bits of such a generator repeat after short periods.
            noise = noise * 1664525u + 1013904223u;
            b.push_back(uint8_t(noise >> 16));
            b.push_back(uint8_t(noise >> 24));
        }
        return b;
    }();
    return bytes;
}

// Each iteration covers the codec's whole life: creation, opening on the memory file, one read of
// everything and release. The output buffer and the factory are made once, outside the timing.
void BM_SmxWavDecode(benchmark::State& state) {
    const std::vector<uint8_t>& wav = WavBytes();
    std::vector<int16_t> out(size_t(FRAMES) * CHANNELS);
    PluginFactory factory;
    for (auto _ : state) {
        Codec* codec = nullptr;
        factory.createCodec(codecWavDescription(), &codec);
        MemoryFile* file = memNew<MemoryFile>(__FILE__, __LINE__, 0);
        file->open(wav.data(), unsigned(wav.size()), false, nullptr);
        // The codec gets the file both to read from and in its owner field; the loop itself never
        // deletes it. The file and its size have to be in place before the description's open is
        // called.
        codec->state.file = codec->fileOwner = file;
        codec->state.fileSize = file->length;
        if (codec->description.open(&codec->state, 0, nullptr) != RESULT_OK)
            state.SkipWithError("not opened");
        // Starts at zero so that a read which delivers nothing is caught by the length check
        // below.
        unsigned got = 0;
        codec->read(out.data(), unsigned(out.size() * 2), &got);
        if (got != out.size() * 2) state.SkipWithError("short decode");
        benchmark::DoNotOptimize(out.data());
        codec->release();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size() * 2));
}
BENCHMARK(BM_SmxWavDecode)->Unit(benchmark::kMillisecond);

// The system is set up once outside the loop, so an iteration times only the making and releasing
// of one sample.
void BM_SmxCreateSound(benchmark::State& state) {
    const std::vector<uint8_t>& wav = WavBytes();
    SystemI system;
    if (system.setOutput(OUTPUT_SILENT_OFFLINE) != RESULT_OK ||
        system.init(8, INIT_STREAMS_IN_UPDATE, nullptr) != RESULT_OK)
        state.SkipWithError("no system");
    CreateSoundInfo info = {};
    info.size = sizeof(info);
    // A bare memory pointer carries no size, so the byte length of the WAV image, header included,
    // travels in the info.
    info.length = unsigned(wav.size());
    for (auto _ : state) {
        SoundI* sound = nullptr;
        // With MODE_FROM_MEMORY the argument that otherwise names a file is the address of the
        // data. The result is tested first, so sound is read only after a success; its length must
        // then be all 2,646,000 frames.
        if (system.createSound(wav.data(), MODE_FROM_MEMORY | MODE_SOFTWARE_MIX, &info, &sound) !=
                RESULT_OK ||
            sound->lengthPcm != FRAMES) {
            state.SkipWithError("not created");
            break;
        }
        benchmark::DoNotOptimize(sound);
        // Released inside the loop, so memory does not grow with the iteration count; the cost of
        // releasing is therefore part of the measured time.
        sound->release(true);
    }
    // Counts decoded bytes, not file bytes, as the other two benchmarks do, so the throughputs
    // compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FRAMES) * CHANNELS * 2);
}
BENCHMARK(BM_SmxCreateSound)->Unit(benchmark::kMillisecond);

// The state behind the virtual I/O callbacks. Seek and Read keep at between 0 and size, which is
// what lets Read subtract without a check.
struct Memory {
    const uint8_t* data;
    sf_count_t size;
    sf_count_t at;
};

sf_count_t Length(void* user) {
    return ((Memory*)user)->size;
}
// A whence other than SEEK_SET or SEEK_CUR counts from the end. The target is clamped to the data:
// with size 100 and at 90, moving on by 20 stops at 100.
sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    Memory* m = (Memory*)user;
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->at : m->size;
    m->at = base + offset < 0 ? 0 : base + offset > m->size ? m->size : base + offset;
    return m->at;
}
// Near the end it returns fewer bytes than asked, and 0 once the cursor stands at size.
sf_count_t Read(void* ptr, sf_count_t count, void* user) {
    Memory* m = (Memory*)user;
    const sf_count_t n = count < m->size - m->at ? count : m->size - m->at;
    memcpy(ptr, m->data + m->at, size_t(n));
    m->at += n;
    return n;
}
// The callback table has a place for writing, but the file is opened with SFM_READ, so this
// accepts nothing.
sf_count_t Write(const void*, sf_count_t, void*) {
    return 0;
}
sf_count_t Tell(void* user) {
    return ((Memory*)user)->at;
}

void BM_SndfileWavDecode(benchmark::State& state) {
    const std::vector<uint8_t>& wav = WavBytes();
    std::vector<int16_t> out(size_t(FRAMES) * CHANNELS);
    SF_VIRTUAL_IO io = {Length, Seek, Read, Write, Tell};
    for (auto _ : state) {
        // A fresh cursor at 0 for each iteration; a kept one would leave the next open at the end
        // of the data.
        Memory memory = {wav.data(), sf_count_t(wav.size()), 0};
        // libsndfile wants the format field zero when it opens a file for reading, and fills in
        // the rest itself.
        SF_INFO info = {};
        SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
        if (!file) state.SkipWithError("not opened");
        // The readf call counts frames, not single samples, so FRAMES is not multiplied by the
        // channel count.
        if (sf_readf_short(file, out.data(), FRAMES) != FRAMES) state.SkipWithError("short decode");
        benchmark::DoNotOptimize(out.data());
        sf_close(file);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size() * 2));
}
BENCHMARK(BM_SndfileWavDecode)->Unit(benchmark::kMillisecond);

// The library's one decode serves as the peer of both the bare codec and the full createSound.
const BenchPair PAIRS[] = {{"BM_SmxWavDecode", "BM_SndfileWavDecode"},
                           {"BM_SmxCreateSound", "BM_SndfileWavDecode"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(PAIRS)
