// The model file cache: shared records, the unused list on a clock the tests move, re-expansion of a
// damaged skeleton through a counting expansion, lineage, and names of the wrong kind.
#include "Engine/Model/MdlCache.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Engine/Model/Tests/MdlWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Only SetUp uses this, as the real time given to the clock. What the tests measure is the tick
// set beside it.
constexpr uint64_t SOME_FILETIME = 0x01D9000000000000ull;

// The expansion the tests register: counts its calls and writes the description it holds as stream 2.
struct FakeBloat {
    // The expansion is registered as a plain function, which has no object to keep state in, so
    // the call count and the result are statics. They outlive a test, and SetUp must reset both.
    static inline unsigned calls = 0;
    static inline std::vector<uint8_t> result;
    // An empty result plays a failed expansion: it returns 0 and leaves stream 2 as the test wrote
    // it. The compressed bytes are ignored, so stream 0 may hold anything.
    static unsigned Bloat(uint32_t fileId, const void*, unsigned) {
        ++calls;
        if (result.empty()) return 0;
        HFile file = FileOpenId(nullptr, fileId, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
        FileWrite(file, result.data(), (unsigned)result.size());
        HandleClose(file);
        return 1;
    }
};

// Each test works on its own scratch archive, made the default so that FileOpenId with a null
// archive finds it. Records taken through Load are listed in m_held and given back in TearDown.
class MdlCacheTest : public testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/MdlCacheTest.XXXXXX";
        // mkdtemp replaces the six X characters in place, which is why folder is a writable array
        // and not a pointer to a literal.
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        m_archive = ArchiveOpen(Wide(m_folder + "/Test.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                                nullptr, nullptr);
        ASSERT_NE(m_archive, nullptr);
        ArchiveSetDefault(m_archive);
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
        TimeUseContextClocks();
        // The tick starts 512 below 2^32, so the first TimeAdvance(1000) carries it past zero to
        // 488. A release before that and a sweep after it lie on both sides of the wrap, where a
        // plain comparison of ticks would get the age wrong.
        TimeSetRealTime(SOME_FILETIME, 0xFFFFFE00u); // the tick wraps during the tests
        FakeBloat::calls = 0;
        FakeBloat::result.clear();
        MdlSetBloat(FakeBloat::Bloat);
    }
    void TearDown() override {
        // The holds go first, so that MdlDeleteUnused finds the records unused. The cache outlives
        // the fixture and the tests compare MdlCacheCount with absolute numbers, so a record left
        // here would upset the next test.
        for (MdlFileRec* file : m_held) MdlFileRelease(file, 0);
        MdlDeleteUnused();
        MdlSetBloat(nullptr);
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        TimeUseSystemClock();
        ArchiveSetDefault(nullptr);
        HandleClose(m_archive);
        // The overload taking an error code reports a failure there instead of throwing, so a
        // folder that cannot be removed does not fail the test.
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }
    // Widens one byte to one UTF-16 unit, which is right for ASCII paths only.
    static std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }
    static std::u16string IdPath(uint32_t fileId) {
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(fileId, path);
        return path;
    }
    // Writes to the archive without going through the cache, so a record that is already loaded
    // keeps its old contents.
    static void WriteStream(uint32_t fileId, unsigned stream, const std::vector<uint8_t>& bytes) {
        HFile file = FileOpenId(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr);
        FileWrite(file, bytes.data(), (unsigned)bytes.size());
        HandleClose(file);
    }
    // Loads both records of name and takes them.
    void Load(const std::u16string& name, MdlGeometryFile** geometry, MdlSkeletonFile** skeleton) {
        // MdlLoad alone takes no hold for the caller, hence the two acquires. Loading a name twice
        // puts the same pointers in m_held twice, and TearDown then releases them twice, which
        // balances the count.
        MdlLoad(name.c_str(), geometry, skeleton, nullptr);
        MdlFileAcquire(*geometry);
        MdlFileAcquire(*skeleton);
        m_held.push_back(*geometry);
        m_held.push_back(*skeleton);
    }

    std::string m_folder;
    HArchive m_archive = nullptr;
    PropContext* m_context = nullptr;
    std::vector<MdlFileRec*> m_held;
};

} // namespace

TEST_F(MdlCacheTest, TwoLoadsOfANameShareItsRecordsAndReadOnce) {
    MdlDesc desc;
    // One light marks the first version of the file, so the check below can tell which bytes the
    // record was built from.
    desc.lightCount = 1;
    WriteStream(100, MDL_STREAM_EXPANDED, MdlWriteFile(desc));
    MdlGeometryFile *geometry = nullptr, *again = nullptr;
    MdlSkeletonFile *skeleton = nullptr, *skeletonAgain = nullptr;
    Load(IdPath(100), &geometry, &skeleton);
    WriteStream(100, MDL_STREAM_EXPANDED, {1, 2, 3}); // a second read would find this
    Load(IdPath(100), &again, &skeletonAgain);
    EXPECT_EQ(again, geometry);
    EXPECT_EQ(skeletonAgain, skeleton);
    EXPECT_EQ(geometry->m_geometry.m_lightCount, 1u);
    EXPECT_EQ(skeleton->m_skeleton.m_seqCount, 1u);
    // One hold from each Load. The cache count below is also 2, but for another reason: one
    // geometry and one skeleton record, where unshared loads would have made four.
    EXPECT_EQ(geometry->m_instanceCount, 2u);
    EXPECT_EQ(MdlCacheCount(), 2u);
    EXPECT_EQ(FakeBloat::calls, 0u);
}

TEST_F(MdlCacheTest, UnusedRecordsGoOnlyAfterTheirSecond) {
    WriteStream(101, MDL_STREAM_EXPANDED, MdlWriteFile(MdlDesc{}));
    MdlGeometryFile* geometry = nullptr;
    MdlSkeletonFile* skeleton = nullptr;
    MdlLoad(IdPath(101).c_str(), &geometry, &skeleton, nullptr);
    MdlFileAcquire(geometry);
    MdlFileAcquire(skeleton);
    // With 0 the released record stays in the cache and starts its wait; with 1, as on the next
    // line, it is deleted without one.
    MdlFileRelease(geometry, 0);
    MdlFileRelease(skeleton, 1); // deleted at once
    EXPECT_EQ(MdlCacheCount(), 1u);
    // The limit is exclusive: a record unused for exactly 1000 survives the sweep, and one unused
    // for 1001 does not.
    TimeAdvance(1000);
    MdlSweepUnused();
    EXPECT_EQ(MdlCacheCount(), 1u);
    // Taken again before its time: it stays, and is not read again.
    MdlFileAcquire(geometry);
    // Five times the limit passes, but time does not count against a record that is held.
    TimeAdvance(5000);
    MdlSweepUnused();
    EXPECT_EQ(MdlCacheCount(), 1u);
    // This release starts a new wait. The 1001 that follows is counted from here, not from the
    // first release.
    MdlFileRelease(geometry, 0);
    TimeAdvance(1001);
    MdlSweepUnused();
    EXPECT_EQ(MdlCacheCount(), 0u);
}

TEST_F(MdlCacheTest, ADamagedSkeletonIsReexpandedOnceAndReadAgain) {
    MdlDesc damaged;
    // A file without sequences counts as a damaged skeleton, while its geometry stays good.
    damaged.sequences = 0;
    MdlDesc good;
    good.sequences = 2;
    struct Case {
        const char* name;
        std::vector<uint8_t> expanded;
        // The sequence count expected after the load; 0 means that the skeleton stayed empty.
        unsigned sequences;
    };
    const Case cases[] = {{"expansion mends it", MdlWriteFile(good), 2}, {"expansion fails", {}, 0}};
    uint32_t fileId = 110;
    for (const Case& c : cases) {
        WriteStream(fileId, 0, {0});
        WriteStream(fileId, MDL_STREAM_EXPANDED, MdlWriteFile(damaged));
        // The count is compared with 1 for each case, so it starts again here. In the failing
        // case, 1 also shows that the expansion is not tried a second time.
        FakeBloat::calls = 0;
        FakeBloat::result = c.expanded;
        GrLogCapture log;
        MdlGeometryFile* geometry = nullptr;
        MdlSkeletonFile* skeleton = nullptr;
        // Each case needs a new id, because a name already in the cache would be answered without
        // reading its file.
        Load(IdPath(fileId++), &geometry, &skeleton);
        EXPECT_EQ(FakeBloat::calls, 1u) << c.name;
        EXPECT_EQ(skeleton->m_skeleton.m_seqCount, c.sequences) << c.name;
        EXPECT_EQ(log.Count(LOG_PERF, "rebloating"), 1u) << c.name;
        EXPECT_GE(log.Count(LOG_ERROR, "load failed"), 1u) << c.name;
        // The geometry is there in both cases: a skeleton that cannot be mended does not take it
        // away.
        EXPECT_EQ(geometry->m_geometry.m_geosets.size(), 1u) << c.name;
    }
}

TEST_F(MdlCacheTest, AMissingExpandedCopyIsMadeFromTheCompressedFile) {
    WriteStream(120, 0, {0});
    // Only stream 0 was written for this file, so the sequence found below can only come from this
    // result.
    FakeBloat::result = MdlWriteFile(MdlDesc{});
    MdlGeometryFile* geometry = nullptr;
    MdlSkeletonFile* skeleton = nullptr;
    Load(IdPath(120), &geometry, &skeleton);
    EXPECT_EQ(FakeBloat::calls, 1u);
    EXPECT_EQ(skeleton->m_skeleton.m_seqCount, 1u);

    // Neither stream: the records stay empty.
    MdlGeometryFile* missing = nullptr;
    MdlSkeletonFile* missingSkeleton = nullptr;
    // The load still hands out both records, and the checks below rely on that when they
    // dereference them.
    Load(IdPath(121), &missing, &missingSkeleton);
    EXPECT_TRUE(missing->m_geometry.m_geosets.empty());
    EXPECT_EQ(missingSkeleton->m_skeleton.m_seqCount, 0u);
}

TEST_F(MdlCacheTest, BadFilesLeaveEmptyRecordsWithAnError) {
    std::vector<uint8_t> badGeometry = MdlWriteFile(MdlDesc{});
    MdlDesc noVersion;
    noVersion.geometryVersion = 37;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    const Case cases[] = {
        {"not a container", {'x', 'y', 'z', 'w', 'v', 1}, "invalid model file"},
        {"geometry version", MdlWriteFile(noVersion), "load failed"},
    };
    uint32_t fileId = 130;
    for (const Case& c : cases) {
        WriteStream(fileId, MDL_STREAM_EXPANDED, c.bytes);
        GrLogCapture log;
        MdlGeometryFile* geometry = nullptr;
        MdlSkeletonFile* skeleton = nullptr;
        Load(IdPath(fileId++), &geometry, &skeleton);
        EXPECT_TRUE(geometry->m_geometry.m_geosets.empty()) << c.name;
        // Exactly one message: in the version case the geometry alone is refused, and the skeleton
        // does not add a failure of its own.
        EXPECT_EQ(log.Count(LOG_ERROR, c.error), 1u) << c.name;
    }
}

TEST_F(MdlCacheTest, LineageLoopsFailCleanly) {
    // 140 -> 141 -> 140, and 142 -> 142.
    MdlDesc first, second, self;
    first.animationNames = {IdPath(141)};
    second.animationNames = {IdPath(140)};
    self.animationNames = {IdPath(142)};
    WriteStream(140, MDL_STREAM_EXPANDED, MdlWriteFile(first));
    WriteStream(141, MDL_STREAM_EXPANDED, MdlWriteFile(second));
    WriteStream(142, MDL_STREAM_EXPANDED, MdlWriteFile(self));
    // File 141 is reached only through 140, which makes the loop of two files; 142 is the loop of
    // one.
    for (uint32_t fileId : {140u, 142u}) {
        GrLogCapture log;
        MdlGeometryFile* geometry = nullptr;
        MdlSkeletonFile* skeleton = nullptr;
        Load(IdPath(fileId), &geometry, &skeleton);
        // The loop costs the model its own sequence too, not just the lineage.
        EXPECT_EQ(skeleton->m_skeleton.m_seqCount, 0u) << fileId;
        EXPECT_TRUE(skeleton->m_lineage.empty()) << fileId;
        EXPECT_GE(log.Count(LOG_ERROR, "leads back"), 1u) << fileId;
    }
}

TEST_F(MdlCacheTest, LineageIsLoadedAndHeld) {
    MdlDesc model, animation;
    model.animationNames = {IdPath(151)};
    animation.sequences = 3;
    WriteStream(150, MDL_STREAM_EXPANDED, MdlWriteFile(model));
    WriteStream(151, MDL_STREAM_EXPANDED, MdlWriteFile(animation));
    MdlGeometryFile* geometry = nullptr;
    MdlSkeletonFile* skeleton = nullptr;
    Load(IdPath(150), &geometry, &skeleton);
    ASSERT_EQ(skeleton->m_lineage.size(), 1u);
    // Three sequences identify the record as file 151.
    EXPECT_EQ(skeleton->m_lineage[0]->m_skeleton.m_seqCount, 3u);
    // The test took no hold on this record, so the single one belongs to the skeleton that lists
    // it.
    EXPECT_EQ(skeleton->m_lineage[0]->m_instanceCount, 1u);
}

TEST_F(MdlCacheTest, NamesOfTheWrongKindAreDropped) {
    MdlDesc archiveModel;
    // A model from the archive may name other files by id path only. Both forms of step.wav go,
    // and so does walk.mdl below, which makes the three messages counted further down.
    archiveModel.soundNames = {IdPath(300), u"step.wav", u"/abs/step.wav"};
    archiveModel.animationNames = {u"walk.mdl"};
    WriteStream(160, MDL_STREAM_EXPANDED, MdlWriteFile(archiveModel));
    GrLogCapture log;
    MdlGeometryFile* geometry = nullptr;
    MdlSkeletonFile* skeleton = nullptr;
    Load(IdPath(160), &geometry, &skeleton);
    ASSERT_EQ(skeleton->m_soundNames.size(), 1u);
    EXPECT_EQ(skeleton->m_soundNames[0], IdPath(300));
    EXPECT_TRUE(skeleton->m_lineageNames.empty());
    EXPECT_EQ(log.Count(LOG_ERROR, "dropped"), 3u);
    // A dropped name does not fail the load; the rest of the file is kept.
    EXPECT_EQ(skeleton->m_skeleton.m_seqCount, 1u);

    // A disk model keeps relative names only.
    MdlDesc diskModel;
    diskModel.soundNames = {u"step.wav", IdPath(300)};
    const std::string path = m_folder + "/model.mdl";
    const std::vector<uint8_t> bytes = MdlWriteFile(diskModel);
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // Load opens the path.
    std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
    MdlGeometryFile* diskGeometry = nullptr;
    MdlSkeletonFile* diskSkeleton = nullptr;
    Load(Wide(path), &diskGeometry, &diskSkeleton);
    ASSERT_EQ(diskSkeleton->m_soundNames.size(), 1u);
    EXPECT_EQ(diskSkeleton->m_soundNames[0], u"step.wav");
    EXPECT_TRUE(diskGeometry->m_geometry.m_geometryFlags & MDL_GEO_FLAG_DISK_FILE);
}

TEST_F(MdlCacheTest, SmallOrFlatModelsGetNoImpostor) {
    struct Case {
        const char* name;
        unsigned geosets;
        float height;
        uint32_t flags;
    };
    // Section flags, sequences and cylinder radius are the same in all cases. The first is tall
    // enough but has one geoset, the second has two geosets but a height of 1.5, and only the
    // third meets both conditions.
    const Case cases[] = {
        {"one small geoset", 1, 100, 0},
        {"flat", 2, 1.5f, 0},
        {"two geosets, tall", 2, 100, MDL_SKEL_FLAG_IMPOSTORS},
    };
    uint32_t fileId = 170;
    for (const Case& c : cases) {
        MdlDesc desc;
        desc.sectionFlags = 0x2;
        desc.sequences = 2;
        desc.geosets.resize(c.geosets);
        desc.cylinders = {{0, 10, c.height, 0}};
        WriteStream(fileId, MDL_STREAM_EXPANDED, MdlWriteFile(desc));
        MdlGeometryFile* geometry = nullptr;
        MdlSkeletonFile* skeleton = nullptr;
        Load(IdPath(fileId++), &geometry, &skeleton);
        // The mask leaves the impostor bit alone, so other skeleton flags do not matter.
        EXPECT_EQ(skeleton->m_skeleton.m_skeletonFlags & MDL_SKEL_FLAG_IMPOSTORS, c.flags) << c.name;
    }
}
