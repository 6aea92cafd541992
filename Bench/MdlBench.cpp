// MdlBench.cpp: loading 1,000 expanded model files (about 10 MB) from the archive into their skeleton and
// geometry records and deleting them again, beside a plain reader of the same files (each opened from a
// folder, read whole, its chunks walked and copied into records, then freed); glibc's memcpy of the same
// bytes stays as a labelled floor, not a peer. And making and releasing an instance of a cached model
// alone beside its target of 20 us: no standard component makes such an instance ("no peer").
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Base/Services/Riff.h"
#include "Bench/BenchRatio.h"
#include "Bench/MdlBenchWorld.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Model/MdlCache.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/Tests/MdlWriter.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr unsigned MODELS = 1000;
constexpr uint32_t FIRST_ID = 1000;

struct Fixture {
    MdlBenchWorld world{"MdlBench"};
    std::vector<std::u16string> names;
    std::vector<std::string> plainPaths; // the same files in a folder of plain files
    std::vector<uint8_t> bytes;          // every model's file, back to back
    size_t total = 0;

    Fixture() {
        MdlDesc desc;
        desc.geosets[0].vertexCount = 300;
        desc.geosets[0].indices.resize(300);
        for (uint16_t i = 0; i < 300; ++i) desc.geosets[0].indices[i] = i;
        desc.layered = {{0, 0, 0, {{}}}};
        desc.actionPoints = 4;
        desc.sequences = 4;
        const std::vector<uint8_t> file = MdlWriteFile(desc);
        for (unsigned i = 0; i < MODELS; ++i) {
            HFile out = FileOpenId(nullptr, FIRST_ID + i, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
            FileWrite(out, file.data(), (unsigned)file.size());
            HandleClose(out);
            wchar path[FILE_ID_PATH_CHARS];
            FileIdToPath(FIRST_ID + i, path);
            names.push_back(path);
            bytes.insert(bytes.end(), file.begin(), file.end());
            plainPaths.push_back(world.folder + "/" + std::to_string(FIRST_ID + i) + ".mdl");
            FILE* plain = fopen(plainPaths.back().c_str(), "wb");
            if (!plain || fwrite(file.data(), 1, file.size(), plain) != file.size() || fclose(plain)) abort();
        }
        total = bytes.size();
    }
    ~Fixture() {
        for (const std::string& path : plainPaths) unlink(path.c_str());
    }
};

Fixture& Shared() {
    static Fixture s_fixture;
    return s_fixture;
}

void BM_MdlLoad(benchmark::State& state) {
    Fixture& fixture = Shared();
    {
        MdlGeometryFile* geometry = nullptr;
        MdlSkeletonFile* skeleton = nullptr;
        MdlLoad(fixture.names[0].c_str(), &geometry, &skeleton, nullptr);
        const bool loaded = geometry && skeleton && !geometry->m_geometry.m_geosets.empty() &&
                            skeleton->m_skeleton.m_seqCount == 4;
        if (geometry) MdlFileAcquire(geometry), MdlFileRelease(geometry, 1);
        if (skeleton) MdlFileAcquire(skeleton), MdlFileRelease(skeleton, 1);
        if (!loaded) return state.SkipWithError("the model files did not load");
    }
    for (auto _ : state) {
        for (const std::u16string& name : fixture.names) {
            MdlGeometryFile* geometry = nullptr;
            MdlSkeletonFile* skeleton = nullptr;
            MdlLoad(name.c_str(), &geometry, &skeleton, nullptr);
            benchmark::DoNotOptimize(geometry->m_geometry.m_geosets.data());
            MdlFileAcquire(geometry);
            MdlFileAcquire(skeleton);
            MdlFileRelease(geometry, 1);
            MdlFileRelease(skeleton, 1);
        }
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)fixture.total);
}
BENCHMARK(BM_MdlLoad)->Unit(benchmark::kMillisecond);

// A model file as a plain reader keeps it: its chunks by id, copied out of the file.
typedef std::vector<std::pair<uint32_t, std::vector<uint8_t>>> PlainModel;

// Opens, reads whole and closes path, then walks the container's chunks (id and size words after the
// 5-byte header) into records; false when the file cannot be read or is not a container.
bool PlainModelRead(const char* path, std::vector<uint8_t>* image, PlainModel* model) {
    model->clear();
    const int fd = open(path, O_RDONLY);
    if (fd < 0) return false;
    struct stat info;
    bool ok = fstat(fd, &info) == 0;
    if (ok) {
        image->resize((size_t)info.st_size);
        ok = read(fd, image->data(), image->size()) == (ssize_t)image->size();
    }
    close(fd);
    if (!ok || image->size() < RIFF_HEADER_BYTES || memcmp(image->data(), RIFF_SIGNATURE, 4)) return false;
    for (size_t at = RIFF_HEADER_BYTES; at + RIFF_CHUNK_HEADER_BYTES <= image->size();) {
        uint32_t id, bytes;
        memcpy(&id, &(*image)[at], 4);
        memcpy(&bytes, &(*image)[at + 4], 4);
        at += RIFF_CHUNK_HEADER_BYTES;
        if (bytes > image->size() - at) return false;
        model->emplace_back(id, std::vector<uint8_t>(image->data() + at, image->data() + at + bytes));
        at += bytes;
    }
    return true;
}

// The chunk ours reads its geoset from must be the one the plain reader copies.
bool PlainModelAgrees(const Fixture& fixture) {
    std::vector<uint8_t> image;
    PlainModel plain;
    if (!PlainModelRead(fixture.plainPaths[0].c_str(), &image, &plain)) return false;
    HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, (unsigned)image.size(), image.data());
    unsigned bytes = 0;
    const void* geometry = RiffChunkLock(riff, MDL_CHUNK_GEOMETRY, &bytes);
    bool same = false;
    for (const auto& [id, chunk] : plain)
        if (id == MDL_CHUNK_GEOMETRY)
            same = geometry && chunk.size() == bytes && !memcmp(chunk.data(), geometry, bytes);
    if (geometry) RiffChunkUnlock(riff, MDL_CHUNK_GEOMETRY);
    HandleClose(riff);
    return same;
}

void BM_PlainModelRead(benchmark::State& state) {
    Fixture& fixture = Shared();
    if (!PlainModelAgrees(fixture))
        return state.SkipWithError("the plain reader does not find the geometry chunk");
    std::vector<uint8_t> image;
    for (auto _ : state) {
        for (const std::string& path : fixture.plainPaths) {
            PlainModel model;
            if (!PlainModelRead(path.c_str(), &image, &model)) {
                state.SkipWithError("a plain read failed");
                break;
            }
            benchmark::DoNotOptimize(model.data());
        }
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)fixture.total);
}
BENCHMARK(BM_PlainModelRead)->Unit(benchmark::kMillisecond);

// The floor of touching the bytes at all: one copy of every file, no opening or reading. Not a peer.
void BM_MemcpyFloor(benchmark::State& state) {
    Fixture& fixture = Shared();
    std::vector<uint8_t> dest(fixture.total);
    for (auto _ : state) {
        memcpy(dest.data(), fixture.bytes.data(), fixture.total);
        benchmark::ClobberMemory();
    }
    state.SetLabel("floor: one copy of the same bytes");
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)fixture.total);
}
BENCHMARK(BM_MemcpyFloor)->Unit(benchmark::kMillisecond);

// The records stay cached between iterations, as they do while a game runs.
void BM_ModelCreate(benchmark::State& state) {
    Fixture& fixture = Shared();
    ModelSetKeepUnusedFiles(1);
    const MathVec3 origin = {0, 0, 0};
    HandleClose(ModelCreateSimple(fixture.names[0].c_str(), &origin));
    for (auto _ : state) {
        HModel model = ModelCreateSimple(fixture.names[0].c_str(), &origin);
        benchmark::DoNotOptimize(model);
        HandleClose(model);
        GrDeviceFlush(fixture.world.device);
    }
    ModelSetKeepUnusedFiles(0);
    ModelShutdown();
    state.counters["target_us"] = 20;
    state.SetLabel("no peer");
}
BENCHMARK(BM_ModelCreate)->Unit(benchmark::kMicrosecond);

const BenchPair s_pairs[] = {{"BM_MdlLoad", "BM_PlainModelRead"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
