// MdlChunkExpandTest.cpp: the expansion of compressed model files: packed vectors and texture-coordinate
// runs, geosets read back by the loader's reader with their levels of detail, refused geometry, the chunk
// table on a scratch archive (versions, counts, the failure message and checksum) and the streams of both
// file types.
#include "Engine/Model/MdlChunkExpand.h"

#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Engine/Model/MdlCache.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/Tests/MdlPackWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

namespace {

// A bumpy n x n grid geoset: enough triangles for the reduction to remove some.
MdlPackGeoset BumpyGrid(unsigned n, unsigned seed = 1) {
    // The fixed seed makes the heights repeat, so a test sees the same grid on every run of a
    // build.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> height(0, 0.5f);
    MdlPackGeoset g;
    // Both loops include n, giving n + 1 points a side: n = 8 makes 81 vertices and, with two
    // triangles to a cell, 8 * 8 * 6 = 384 indices.
    for (unsigned y = 0; y <= n; ++y)
        for (unsigned x = 0; x <= n; ++x)
            g.positions.insert(g.positions.end(), {float(x), float(y), height(random)});
    for (unsigned y = 0; y < n; ++y)
        for (unsigned x = 0; x < n; ++x) {
            // The corners of a cell, counter-clockwise from the lower left when seen from +z. For
            // n = 2 the first cell is 0, 1, 4, 3 and gives the triangles 0 1 4 and 0 4 3. Indices
            // are 16 bits wide, so n must not exceed 255.
            const uint16_t a = uint16_t(y * (n + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + n + 2),
                           d = uint16_t(a + n + 1);
            g.indices.insert(g.indices.end(), {a, b, c, a, c, d});
        }
    return g;
}

// What one expansion returned, kept together so that a test can check the chunk and, on failure,
// print the reason.
struct Read {
    unsigned ok = 0;
    const char* why = nullptr;
    std::vector<uint8_t> chunk;
    uint32_t classFlags = 0;
};

Read ExpandChunk(const std::vector<uint8_t>& packed) {
    Read r;
    r.ok = MdlDecompGeometry(packed.data(), packed.size(), &r.chunk, &r.classFlags, &r.why);
    return r;
}

} // namespace

TEST(MdlChunkExpand, ChecksumAndPackedVectors) {
    EXPECT_EQ(0x105abcf6u, MdlDecompChecksum(reinterpret_cast<const uint8_t*>("abc"), 3));
    // No bytes is valid input even with a null pointer, and the result is not 0.
    EXPECT_EQ(0xA20B56F5u, MdlDecompChecksum(nullptr, 0));
    // The first word spreads 0 to 65535 over -1 to 1 for x. The low 15 bits of the second do the
    // same for y, and its top bit is the sign of z. Thus 32768 and 16384 both mean nearly 0, which
    // leaves z at 1 or, with 0x8000 set, at -1.
    const struct {
        uint16_t first, second;
        float x, y, z;
    } cases[] = {
        {32768, 16384, 0, 0, 1},
        {32768, 16384 | 0x8000, 0, 0, -1},
        {65535, 16384, 1, 0, 0},
        {0, 32767, -1, 1, 0}, // x^2 + y^2 above 1: z is 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        float v[3];
        MdlUnpackVector(c.first, c.second, v);
        EXPECT_NEAR(c.x, v[0], 1e-4f);
        EXPECT_NEAR(c.y, v[1], 1e-4f);
        // z comes from a square root of what x and y leave over, and near zero that magnifies
        // their rounding: an x short of 1 by 0.00001 already gives a z of about 0.0045. Hence the
        // wider tolerance.
        EXPECT_NEAR(c.z, v[2], 1e-2f);
    }
}

TEST(MdlChunkExpand, GeosetReadsBackWithItsVerticesAndRuns) {
    MdlPackGeometry geometry;
    geometry.classFlags = 0x1234;
    MdlPackGeoset g;
    g.flags = 0x20;
    g.material = 3;
    // Five vertices: a unit square and one point off its plane. The run lengths, the fractions and
    // the group sizes below must each cover all five.
    g.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 2, 2};
    g.indices = {0, 1, 2, 0, 2, 3, 2, 4, 3};
    g.uRuns = {{3, 1}, {2, -2}}; // the first three pairs take 1, the next two -2
    g.vRuns = {{5, 7}};
    // Each pair is added to the run values as a fraction of 65535. Vertex 1 gets u = 1 + 1 = 2,
    // vertex 2 gets v = 7 + 0.5, and vertex 4 gets u = -2 + 0.5.
    g.fractions = {{0, 0}, {65535, 0}, {0, 32768}, {0, 0}, {32768, 0}};
    g.groupTransforms = {{4}, {5, 6}};
    // Groups take vertices in order: the first two belong to group 0, the next three to group 1.
    g.groupVerts = {2, 3};
    g.seams = {{{1, 10, 20}}};
    geometry.geosets = {g};
    const Read r = ExpandChunk(MdlWritePackedGeometry(geometry));
    ASSERT_EQ(1u, r.ok) << r.why;
    EXPECT_EQ(0x1234u, r.classFlags);
    MdlGeometry read;
    // The loader's own reader checks the chunk, so the writer and the reader must agree on the
    // layout; it returns 0 on success.
    ASSERT_EQ(0u, MdlReadGeometry(&read, r.chunk.data(), (unsigned)r.chunk.size()));
    ASSERT_EQ(1u, read.m_geosets.size());
    const MdlGeoset& geoset = read.m_geosets[0];
    EXPECT_EQ(3, geoset.material);
    EXPECT_EQ(1, geoset.marker);
    EXPECT_EQ(9u, geoset.indexCount[0]);
    EXPECT_EQ(9u, geoset.indexCount[2]); // no reduction asked for
    EXPECT_EQ(5u, geoset.vertexCount);
    EXPECT_EQ(2u, geoset.groupCount);
    EXPECT_EQ(1u, geoset.seamCount);
    ASSERT_TRUE(geoset.grFvf & GR_FVF_GROUP); // two groups
    // The texture coordinates follow the fields named by the low byte of the format, so the size
    // of a vertex with those fields alone is their offset.
    const unsigned texAt = GrFvfGetVertexSize(geoset.grFvf & 0xFF);
    const float expectU[5] = {1, 2, 1, -2, -2 + 32768 / 65535.0f};
    for (unsigned v = 0; v < 5; ++v) {
        SCOPED_TRACE(v);
        const uint8_t* vertex = geoset.vertices + v * geoset.stride;
        float position[3], uv[2];
        uint32_t group;
        // The fields are copied out because a byte buffer promises no alignment for floats. The
        // group word comes right after the 12 bytes of position.
        memcpy(position, vertex, 12);
        memcpy(&group, vertex + 12, 4);
        memcpy(uv, vertex + texAt, 8);
        EXPECT_EQ(g.positions[3 * v], position[0]);
        // The low byte of the word is the group index, which puts vertices 0 and 1 in group 0 and
        // the rest in group 1.
        EXPECT_EQ(v < 2 ? 0u : 1u, group & 0xFF);
        EXPECT_NEAR(expectU[v], uv[0], 1e-6f);
        EXPECT_NEAR(v == 2 ? 7.5f : 7.0f, uv[1], 1e-4f);
    }
}

TEST(MdlChunkExpand, LevelsOfDetail) {
    // The two ratios ask for levels 1 and 2, and 0 asks for no reduction. The last two fields say
    // whether a level must come out smaller than the one before it.
    const struct {
        const char* name;
        float ratio[2];
        uint32_t flags;
        bool level1Reduced, level2Reduced;
    } cases[] = {
        {"no ratios", {0, 0}, 0, false, false},
        {"a level that gains too little stores none", {1e-12f, 0}, 0, false, false},
        {"both levels", {0.05f, 0.5f}, 0, true, true},
        {"head flag 0x2 forces the first ratio to 0", {0.05f, 0.5f}, 0x2, false, true},
        {"head flag 0x4 forces the second ratio to 0", {0.05f, 0.5f}, 0x4, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MdlPackGeometry geometry;
        geometry.ratio[0] = c.ratio[0];
        geometry.ratio[1] = c.ratio[1];
        MdlPackGeoset g = BumpyGrid(8);
        g.flags = c.flags;
        // Seam vertices at 0 and 80, opposite corners of the 9 by 9 grid. The loop over the levels
        // looks for them again after the reduction.
        g.seams = {{{0, 1, 1}}, {{80, 2, 2}}};
        geometry.geosets = {g};
        const Read r = ExpandChunk(MdlWritePackedGeometry(geometry));
        ASSERT_EQ(1u, r.ok) << r.why;
        MdlGeometry read;
        ASSERT_EQ(0u, MdlReadGeometry(&read, r.chunk.data(), (unsigned)r.chunk.size()));
        const MdlGeoset& s = read.m_geosets[0];
        const uint32_t full = (uint32_t)g.indices.size();
        EXPECT_EQ(full, s.indexCount[0]);
        EXPECT_EQ(c.level1Reduced, s.indexCount[1] < full);
        // A stored level must save more than a tenth: with 384 indices it has to stay below 345.6.
        if (c.level1Reduced) EXPECT_LT(s.indexCount[1], 0.9 * full);
        // A level that is not reduced repeats the count of the level before it, not the full
        // count. With flag 0x4, level 2 therefore has the reduced count of level 1; with flag 0x2,
        // level 1 is full and level 2 is still reduced.
        if (c.level2Reduced)
            EXPECT_LT(s.indexCount[2], s.indexCount[1]);
        else
            EXPECT_EQ(s.indexCount[1], s.indexCount[2]);
        for (unsigned level = 1; level < 3; ++level) {
            std::vector<bool> used(81);
            for (unsigned i = 0; i < s.indexCount[level]; ++i) {
                // The assertion has to come first, because the index is then used to write into a
                // table of 81 entries.
                ASSERT_LT(s.indices[level][i], 81u);
                used[s.indices[level][i]] = true;
            }
            EXPECT_TRUE(used[0] && used[80]) << level; // seam vertices are locked
        }
    }
}

TEST(MdlChunkExpand, RefusesGeometryItCannotExpand) {
    struct Case {
        const char* name;
        // A case either changes the geometry before it is packed or fills the byte list, which is
        // appended after packing. The lambdas capture nothing, so they convert to this plain
        // pointer.
        void (*change)(MdlPackGeometry*, std::vector<uint8_t>*);
    };
    const Case cases[] = {
        {"index past the vertices",
         [](MdlPackGeometry* g, std::vector<uint8_t>*) { g->geosets[0].indices[5] = 99; }},
        {"seam vertex past the vertices",
         [](MdlPackGeometry* g, std::vector<uint8_t>*) {
             g->geosets[0].seams = {{{99, 0, 0}}};
         }},
        {"runs shorter than the vertices",
         [](MdlPackGeometry* g, std::vector<uint8_t>*) {
             // One run of three, while the grid has nine vertices.
             g->geosets[0].uRuns = {{3, 0}};
         }},
        {"five lights", [](MdlPackGeometry* g, std::vector<uint8_t>*) { g->lights = 5; }},
        {"a bad cloth",
         [](MdlPackGeometry* g, std::vector<uint8_t>*) {
             g->cloths = {{1, 2, 3}};
         }},
        {"a byte past the end", [](MdlPackGeometry*, std::vector<uint8_t>* bytes) { bytes->push_back(0); }},
        {"a position not finite",
         [](MdlPackGeometry* g, std::vector<uint8_t>*) {
             // Element 4 is the y of vertex 1. The ratio set next asks for a reduction as well, so
             // the bad position meets that path too.
             g->geosets[0].positions[4] = NAN;
             g->ratio[0] = 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MdlPackGeometry geometry;
        geometry.geosets = {BumpyGrid(2)};
        std::vector<uint8_t> extra;
        c.change(&geometry, &extra);
        std::vector<uint8_t> bytes = MdlWritePackedGeometry(geometry);
        bytes.insert(bytes.end(), extra.begin(), extra.end());
        const Read r = ExpandChunk(bytes);
        EXPECT_EQ(0u, r.ok);
        EXPECT_NE(nullptr, r.why);
        // A refusal leaves no partial chunk behind that a caller could take for a result.
        EXPECT_TRUE(r.chunk.empty());
    }
    MdlPackGeometry geometry;
    geometry.geosets = {BumpyGrid(2)};
    const std::vector<uint8_t> bytes = MdlWritePackedGeometry(geometry);
    // Tries each shorter length, from no bytes to one byte less than the whole; the full length is
    // left out because it is valid. The part is a copy, so a read past the cut leaves the buffer
    // instead of finding the real bytes.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
        // Stops at the first length that is accepted, instead of reporting one failure for each
        // cut.
        ASSERT_EQ(0u, ExpandChunk(part).ok) << cut;
    }
}

// ---- Streams on a scratch archive
// ----------------------------------------------------------------------------

class MdlBloatTest : public testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/MdlBloatTest.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        const std::string path = m_folder + "/Test.dat";
        m_archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(),
                                FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ASSERT_NE(m_archive, nullptr);
        ArchiveSetDefault(m_archive);
    }
    void TearDown() override {
        // The default is cleared before the handle is closed, so that it does not refer to a
        // closed archive.
        ArchiveSetDefault(nullptr);
        HandleClose(m_archive);
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }
    // The stream's bytes, or none when it was never written.
    std::vector<uint8_t> Stream(unsigned stream, uint32_t fileId = FILE_ID) {
        HFile file = FileOpenId(nullptr, fileId, stream, FILE_OPEN_READ, nullptr);
        if (!file) return {};
        unsigned bytes = 0;
        const void* data = FileLock(file, &bytes);
        // The bytes are copied out because the locked memory is given back before the function
        // returns.
        std::vector<uint8_t> out(static_cast<const uint8_t*>(data),
                                 static_cast<const uint8_t*>(data) + bytes);
        FileUnlock(file, data);
        HandleClose(file);
        return out;
    }
    // A chunk of a stream's container; missing is empty.
    std::vector<uint8_t> Chunk(unsigned stream, uint32_t id) {
        const std::vector<uint8_t> bytes = Stream(stream);
        // A stream that was not written, a chunk that is absent and a chunk of no bytes all come
        // back empty, so a test expecting nothing does not tell them apart.
        if (bytes.empty()) return {};
        HRiff riff = RiffOpen(0, (unsigned)bytes.size(), bytes.data());
        unsigned size = 0;
        const uint8_t* data = static_cast<const uint8_t*>(RiffChunkLock(riff, id, &size));
        std::vector<uint8_t> out;
        if (data) {
            out.assign(data, data + size);
            RiffChunkUnlock(riff, id);
        }
        HandleClose(riff);
        return out;
    }
    // Copies the words in the machine's byte order. On a little-endian machine 0x610062 becomes
    // the bytes 62 00 61 00, two UTF-16 characters.
    static std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
        std::vector<uint8_t> out(words.size() * 4);
        memcpy(out.data(), words.begin(), out.size());
        return out;
    }
    // Expands under FILE_ID, the id that Stream reads by default. Without a state slot, one call
    // does all the work.
    unsigned Bloat(const std::vector<uint8_t>& file, MdlBloatState** state = nullptr) {
        return MdlBloat(FILE_ID, (unsigned)file.size(), file.data(), state);
    }

    static constexpr uint32_t FILE_ID = 0x4321;
    std::string m_folder;
    HArchive m_archive = nullptr;
};

TEST_F(MdlBloatTest, ChunkTable) {
    // Version 1, where the accepted collision chunk in the table starts with 2.
    const std::vector<uint8_t> badCollision = Words({1, 0});
    // Each row gives one packed chunk, the return value, and the stream and id where the result
    // should be; empty expected bytes mean no such chunk. Name chunks lose their leading version
    // word, so {1, 7} becomes {7}, while collision, cameras and planes keep theirs. Some chunks
    // too short to hold anything succeed and write nothing.
    const struct {
        const char* name;
        uint32_t chunk;
        std::vector<uint8_t> bytes;
        unsigned result;
        unsigned stream;
        uint32_t out;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"collision records", 3002, Words({2, 1, 5, 6, 7, 8}), 1, 11, 4004, Words({2, 1, 5, 6, 7, 8})},
        {"collision of another version", 3002, badCollision, 0, 11, 4004, {}},
        {"collision shorter than 8 bytes", 3002, Words({1}), 1, 11, 4004, {}},
        {"names", 3003, Words({1, 0x610062}), 1, 2, 4005, Words({0x610062})},
        {"names of the word 1 alone", 3003, Words({1}), 1, 2, 4005, {}},
        {"names of another version", 3004, Words({2, 0}), 0, 2, 4006, {}},
        {"child names", 3009, Words({1, 7}), 1, 2, 4014, Words({7})},
        {"cameras keep their version", 3006, Words({1, 9, 9}), 1, 2, 4009, Words({1, 9, 9})},
        {"planes", 3007, Words({1, 1, 0, 1, 1, 2, 3, 4}), 1, 11, 4011, Words({1, 1, 0, 1, 1, 2, 3, 4})},
        {"planes with no group", 3007, Words({1, 0}), 0, 11, 4011, {}},
        {"planes of 4 bytes", 3007, Words({1}), 1, 11, 4011, {}},
        {"planes cut", 3007, Words({1, 1, 0, 2, 1, 2, 3, 4}), 0, 11, 4011, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GrLogCapture log;
        EXPECT_EQ(c.result, Bloat(MdlWritePackedContainer(2, {{c.chunk, c.bytes}})));
        // All rows share one file id. The second expects no chunk 4004 although the first wrote
        // one, so this also shows that the stream is replaced and not added to.
        EXPECT_EQ(c.expected, Chunk(c.stream, c.out));
        EXPECT_EQ(c.result ? 0u : 1u, log.Count(LOG_ERROR, "Model Decomp failed on"));
        // Class flags are written every time.
        EXPECT_EQ(Words({1, 0, 0}), Chunk(11, 4012));
    }
    // The failure names the chunk, its size and the checksum of its bytes.
    GrLogCapture log;
    // The letters read as the version word, which is not 2, so the chunk is refused and the
    // message is logged.
    Bloat(MdlWritePackedContainer(2, {{3002, {'a', 'b', 'c', 0, 0, 0, 0, 0}}}));
    EXPECT_EQ(1u, log.Count(LOG_ERROR, "chunk 3002 size 8 flags 0"));
    const uint8_t abc[] = {'a', 'b', 'c', 0, 0, 0, 0, 0};
    char checksum[32];
    snprintf(checksum, sizeof checksum, "checksum %x", MdlDecompChecksum(abc, 8));
    EXPECT_EQ(1u, log.Count(LOG_ERROR, checksum));
}

TEST_F(MdlBloatTest, NoContainerWritesNothing) {
    const std::vector<uint8_t> notAModel = {'h', 'e', 'l', 'l', 'o', 0, 0, 0};
    // Bytes that are no container count as success with nothing to do, and so does a container of
    // type 3. The return value alone does not show that anything was written.
    EXPECT_EQ(1u, Bloat(notAModel));
    EXPECT_EQ(1u, Bloat(MdlWritePackedContainer(3, {{3003, Words({1, 5})}})));
    for (unsigned stream : {1u, 2u, 11u, 12u}) EXPECT_TRUE(Stream(stream).empty()) << stream;
}

TEST_F(MdlBloatTest, TypeFiveWritesTheImpostorStreamsOnTheSecondCall) {
    const std::vector<uint8_t> file =
        MdlWritePackedContainer(5, {{3003, Words({1, 5})}, {4003, Words({11})}, {4010, Words({12})}});
    // The slot carries the work from one call to the next: the first call fills it and writes
    // stream 2, the second writes streams 1 and 12 and sets it back to null.
    MdlBloatState* state = nullptr;
    EXPECT_EQ(1u, Bloat(file, &state));
    ASSERT_NE(nullptr, state);
    EXPECT_EQ(Words({5}), Chunk(2, 4005));
    EXPECT_TRUE(Stream(1).empty());
    EXPECT_TRUE(Stream(12).empty());
    EXPECT_EQ(1u, Bloat(file, &state));
    EXPECT_EQ(nullptr, state);
    // Streams 1 and 12 hold the bare bytes of chunks 4003 and 4010 with no container around them,
    // so they are read with Stream and not Chunk.
    EXPECT_EQ(Words({11}), Stream(1));
    EXPECT_EQ(Words({12}), Stream(12));
    // Without a slot, all at once; type 2 frees its state after the first call.
    EXPECT_EQ(1u, Bloat(MdlWritePackedContainer(2, {{3003, Words({1, 6})}}), &state));
    EXPECT_EQ(nullptr, state);
    // The 6 has taken the place of the 5 written by the first file under the same id.
    EXPECT_EQ(Words({6}), Chunk(2, 4005));
}

TEST_F(MdlBloatTest, GeometryExpandsIdenticallyTwice) {
    MdlPackGeometry geometry;
    // Both ratios are set so that the comparison covers the reduction, the step most likely to
    // depend on the order of its work.
    geometry.ratio[0] = 0.05f;
    geometry.ratio[1] = 0.5f;
    geometry.geosets = {BumpyGrid(10, 3)};
    const std::vector<uint8_t> file = MdlWritePackedContainer(2, {{3000, MdlWritePackedGeometry(geometry)}});
    ASSERT_EQ(1u, Bloat(file));
    const std::vector<uint8_t> first = Stream(2);
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(1u, Bloat(file));
    // Compares the whole stream, container included, and not just the geometry chunk.
    EXPECT_EQ(first, Stream(2));
    MdlGeometry read;
    const std::vector<uint8_t> chunk = Chunk(2, 4000);
    ASSERT_EQ(0u, MdlReadGeometry(&read, chunk.data(), (unsigned)chunk.size()));
    // Strictly falling counts prove that both reductions took place; without them the equal
    // streams would say little.
    EXPECT_LT(read.m_geosets[0].indexCount[2], read.m_geosets[0].indexCount[1]);
    EXPECT_LT(read.m_geosets[0].indexCount[1], read.m_geosets[0].indexCount[0]);
}

TEST_F(MdlBloatTest, UnpackUiImpostorCopiesFromStreamZero) {
    // A missing chunk 4003 makes the result 0, yet stream 12 is still written from 4010. The
    // message is expected only when stream 0 is no container.
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        unsigned result;
        std::vector<uint8_t> stream1, stream12;
        unsigned messages;
    } cases[] = {
        {"both chunks", MdlWritePackedContainer(5, {{4003, Words({11})}, {4010, Words({12})}}), 1,
         Words({11}), Words({12}), 0},
        {"no 4003", MdlWritePackedContainer(5, {{4010, Words({12})}}), 0, {}, Words({12}), 0},
        {"not a container", {'h', 'e', 'l', 'l', 'o'}, 0, {}, {}, 1},
    };
    uint32_t fileId = FILE_ID;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new id for each case, starting at 0x4322. Under a shared id, streams left by the first
        // case would show up where a later one expects none.
        ++fileId;
        // This call takes only an id and reads the compressed file from the archive, so stream 0
        // has to be written and closed first.
        HFile file = FileOpenId(nullptr, fileId, 0, FILE_OPEN_WRITE, nullptr);
        FileWrite(file, c.file.data(), (unsigned)c.file.size());
        HandleClose(file);
        GrLogCapture log;
        EXPECT_EQ(c.result, IMdlDecompUnpackUiImpostor(fileId));
        EXPECT_EQ(c.stream1, Stream(1, fileId));
        EXPECT_EQ(c.stream12, Stream(12, fileId));
        EXPECT_EQ(c.messages, log.Count(LOG_ERROR, "IMdlDecompUnpackUiImpostor: unable to lock file"));
    }
    EXPECT_EQ(0u, IMdlDecompUnpackUiImpostor(0x7777)); // no stream 0 at all
}
