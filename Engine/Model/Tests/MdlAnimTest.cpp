// Animation files merged into a skeleton while it is expanded, on a scratch archive and a scratch folder:
// which sequence wins, the files that are refused and why, nested and looping lists, the names kept for
// the loader, and the limits of the 8-bit indices.
#include "Engine/Model/MdlAnim.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Engine/Model/MdlCursor.h"
#include "Engine/Model/MdlSkeletonExpand.h"
#include "Engine/Model/Tests/MdlPackWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

constexpr uint32_t MODEL_ID = 500;

std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}
std::u16string IdPath(uint32_t fileId) {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    return path;
}
void WriteStream(uint32_t fileId, unsigned stream, const std::vector<uint8_t>& bytes) {
    HFile file = FileOpenId(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr);
    FileWrite(file, bytes.data(), (unsigned)bytes.size());
    HandleClose(file);
}
std::vector<uint8_t> Container(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& chunks) {
    HRiff riff = RiffCreate(2);
    for (const auto& [id, bytes] : chunks) {
        TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, id);
        chunk->Assign(bytes.data(), (unsigned)bytes.size());
        RiffChunkWriteUnlock(riff, id);
    }
    TArray<uint8_t> buffer;
    RiffWrite(riff, &buffer);
    HandleClose(riff);
    return std::vector<uint8_t>(buffer.Ptr(), buffer.Ptr() + buffer.Count());
}
// The expanded skeleton chunk of desc on its own.
std::vector<uint8_t> Expanded(const MdlPackDesc& desc) {
    const std::vector<uint8_t> packed = MdlWritePackedSkeleton(desc);
    std::vector<uint8_t> out, cylinders;
    uint32_t flags = 0, cylinderCount = 0;
    unsigned files = 0;
    std::vector<std::u16string> names;
    EXPECT_EQ(MdlDecompSkeleton(packed.data(), packed.data() + packed.size(), &out, u"\\x", &flags,
                                &cylinderCount, nullptr, &cylinders, &files, &names),
              1u);
    return out;
}
// An animation file in the archive: its compressed stream 0 (with its own list) and its expanded stream 2.
void Install(uint32_t fileId, const MdlPackDesc& desc) {
    WriteStream(fileId, 0, MdlWritePackedFile(desc));
    WriteStream(fileId, 2, Container({{4001, Expanded(desc)}}));
}
// A disk path in the program's form.
std::u16string DiskName(const std::string& path) {
    std::u16string name = Wide(path);
    for (char16_t& c : name)
        if (c == u'/') c = u'\\';
    return name;
}
MdlPackDesc WithSequences(std::vector<uint32_t> ids, std::vector<std::u16string> files = {}) {
    MdlPackDesc desc;
    desc.sequences.clear();
    for (uint32_t id : ids) desc.sequences.push_back({id, {0, id * 100}});
    desc.animationFiles = std::move(files);
    return desc;
}

struct Result {
    unsigned ok = 0;
    MdlSkeleton skeleton;
    unsigned fileCount = 0;
    std::vector<std::u16string> names;
    std::vector<std::pair<unsigned, uint32_t>> sequences; // {skeleton index, id} of every sequence
};
// Expands the model of desc named name, its list read from a container written from desc.
Result ExpandModel(const MdlPackDesc& desc, const std::u16string& name = IdPath(MODEL_ID)) {
    Result r;
    const std::vector<uint8_t> file = MdlWritePackedFile(desc);
    HRiff riff = RiffOpen(0, (unsigned)file.size(), file.data());
    const std::vector<uint8_t> packed = MdlWritePackedSkeleton(desc);
    std::vector<uint8_t> out, cylinders;
    uint32_t flags = 0, cylinderCount = 0;
    r.ok = MdlDecompSkeleton(packed.data(), packed.data() + packed.size(), &out, name.c_str(), &flags,
                             &cylinderCount, riff, &cylinders, &r.fileCount, &r.names);
    HandleClose(riff);
    if (!r.ok) return r;
    EXPECT_EQ(MdlParseSkeleton(&r.skeleton, out.data(), (unsigned)out.size()), (unsigned)MDL_OK);
    for (unsigned i = 0; i < r.skeleton.m_seqCount; ++i) {
        const uint8_t* seq = r.skeleton.m_sequences.data + MDL_SEQUENCE_BYTES * i;
        r.sequences.push_back({seq[0], MdlU32(seq + 1)});
    }
    return r;
}

class MdlAnimTest : public testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/MdlAnimTest.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        m_archive = ArchiveOpen(Wide(m_folder + "/Test.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                                nullptr, nullptr);
        ASSERT_NE(m_archive, nullptr);
        ArchiveSetDefault(m_archive);
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
    }
    void TearDown() override {
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        ArchiveSetDefault(nullptr);
        HandleClose(m_archive);
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    std::string m_folder;
    HArchive m_archive = nullptr;
    PropContext* m_context = nullptr;
};

using Seqs = std::vector<std::pair<unsigned, uint32_t>>;

TEST_F(MdlAnimTest, TheModelWinsThenTheEarlierFile) {
    Install(601, WithSequences({2, 3, 7}));
    Install(602, WithSequences({3, 4}));
    GrLogCapture log;
    const Result r = ExpandModel(WithSequences({1, 2}, {IdPath(601), IdPath(602)}));
    ASSERT_EQ(r.ok, 1u);
    EXPECT_EQ(log.Count(LOG_ERROR, ""), 0u);
    EXPECT_EQ(r.sequences, (Seqs{{0, 1}, {0, 2}, {1, 3}, {2, 4}, {1, 7}}));
    EXPECT_EQ(r.fileCount, 2u);
    EXPECT_EQ(r.names, (std::vector<std::u16string>{IdPath(601), IdPath(602)}));
    // The merged records keep the words of the file they came from.
    EXPECT_EQ(MdlU32(r.skeleton.m_sequences.data + MDL_SEQUENCE_BYTES * 4 + 9), 700u);
}

// Sound records bind to the merged sequences: one naming a sequence only a file has finds it there.
TEST_F(MdlAnimTest, SoundsBindToTheMergedSequences) {
    Install(605, WithSequences({3, 7}));
    MdlPackDesc model = WithSequences({1, 5}, {IdPath(605)});
    model.sectionFlags |= 0x200;
    model.sounds = {{10, 7, 0}, {11, 5, 0}, {12, 6, 0}};
    GrLogCapture log;
    const Result r = ExpandModel(model);
    ASSERT_EQ(r.ok, 1u);
    EXPECT_EQ(r.sequences, (Seqs{{0, 1}, {1, 3}, {0, 5}, {1, 7}}));
    ASSERT_EQ(r.skeleton.m_soundCount, 2u);
    EXPECT_EQ(MdlU32(r.skeleton.m_sounds.data), 2u);     // id 5
    EXPECT_EQ(MdlU32(r.skeleton.m_sounds.data + 4), 3u); // id 7, from the file
    EXPECT_EQ(log.Count(LOG_ERROR, "Sound effect missing sequence 6:0"), 1u);
}

TEST_F(MdlAnimTest, WithoutAListTheModelKeepsItsOwnSequences) {
    for (const std::vector<std::u16string>& list : {std::vector<std::u16string>{}, {IdPath(699)}}) {
        SCOPED_TRACE(list.size());
        GrLogCapture log;
        const Result r = ExpandModel(WithSequences({4, 1}, list)); // unsorted: kept as they stand
        ASSERT_EQ(r.ok, 1u);
        EXPECT_EQ(r.sequences, (Seqs{{0, 4}, {0, 1}}));
        EXPECT_EQ(r.fileCount, 0u);
        EXPECT_TRUE(r.names.empty());
        EXPECT_EQ(log.Count(LOG_ERROR, "failed to combine skeleton"), list.size());
    }
}

// Each refused file logs why and that it failed to combine; the next name still merges.
struct RefusedCase {
    const char* what;
    void (*install)(uint32_t fileId);
    const char* logged;
};
const RefusedCase s_refused[] = {
    {"model signature",
     [](uint32_t id) {
         MdlPackDesc d = WithSequences({9});
         d.modelSignature = 1;
         Install(id, d);
     },
     "MdlBloat: Model signatures differ"},
    {"track count",
     [](uint32_t id) {
         MdlPackDesc d = WithSequences({9});
         d.tracks.push_back({});
         Install(id, d);
     },
     "MdlBloat: Animation counts differ"},
    {"visibility signature",
     [](uint32_t id) {
         MdlPackDesc d = WithSequences({9});
         d.visSignature = 1;
         Install(id, d);
     },
     "MdlBloat: Vis signatures differ"},
    {"no expanded copy", [](uint32_t id) { WriteStream(id, 0, MdlWritePackedFile(WithSequences({9}))); },
     "MdlBloat: unable to find anim file 0x"},
    {"empty expanded copy", [](uint32_t id) { WriteStream(id, 2, {}); }, "MdlBloat: unable to lock file"},
    {"no container",
     [](uint32_t id) {
         WriteStream(id, 2, {1, 2, 3, 4, 5, 6});
     },
     "failed to create riff"},
    {"no skeleton chunk",
     [](uint32_t id) {
         WriteStream(id, 2, Container({{4000, {1}}}));
     },
     "MdlBloat: Parse error"},
    {"skeleton chunk one byte long",
     [](uint32_t id) {
         std::vector<uint8_t> chunk = Expanded(WithSequences({9}));
         chunk.push_back(0);
         WriteStream(id, 2, Container({{4001, chunk}}));
     },
     "MdlBloat: Parse error"},
    {"events out of range",
     [](uint32_t id) {
         MdlPackDesc d = WithSequences({9});
         d.sequences[0].endEvent = 1;
         Install(id, d);
     },
     "MdlBloat: Parse error"},
};

TEST_F(MdlAnimTest, RefusedFilesAreSkippedAndLaterNamesMerge) {
    for (const RefusedCase& c : s_refused) {
        SCOPED_TRACE(c.what);
        c.install(610);
        Install(611, WithSequences({8}));
        GrLogCapture log;
        const Result r = ExpandModel(WithSequences({1}, {IdPath(610), IdPath(611)}));
        ASSERT_EQ(r.ok, 1u);
        EXPECT_EQ(log.Count(LOG_ERROR, c.logged), 1u);
        EXPECT_EQ(log.Count(LOG_ERROR, "failed to combine skeleton 0x000262"), 1u); // 610 shown as its id
        EXPECT_EQ(r.sequences, (Seqs{{0, 1}, {1, 8}}));
        EXPECT_EQ(r.names, (std::vector<std::u16string>{IdPath(611)}));
        FileDelete(nullptr, 610);
    }
}

// A nested list follows its file at once: its files take the next skeleton indices.
TEST_F(MdlAnimTest, NestedListsFollowTheirFile) {
    Install(620, WithSequences({20}, {IdPath(621)}));
    Install(621, WithSequences({21}));
    Install(622, WithSequences({22}));
    const Result r = ExpandModel(WithSequences({1}, {IdPath(620), IdPath(622)}));
    ASSERT_EQ(r.ok, 1u);
    EXPECT_EQ(r.sequences, (Seqs{{0, 1}, {1, 20}, {2, 21}, {3, 22}}));
    EXPECT_EQ(r.names, (std::vector<std::u16string>{IdPath(620), IdPath(621), IdPath(622)}));
}

// Lists that lead back to the model or to a file already taken end there.
TEST_F(MdlAnimTest, LoopingListsEnd) {
    Install(630, WithSequences({30}, {IdPath(631)}));
    Install(631, WithSequences({31}, {IdPath(630), IdPath(MODEL_ID)}));
    GrLogCapture log;
    const Result r = ExpandModel(WithSequences({1}, {IdPath(630)}));
    ASSERT_EQ(r.ok, 1u);
    EXPECT_EQ(r.sequences, (Seqs{{0, 1}, {1, 30}, {2, 31}}));
    EXPECT_EQ(log.Count(LOG_ERROR, "is listed again"), 2u);
}

// A merge needs every gathered id non-zero; a file's sequence of id 0 fails the model's chunk too.
TEST_F(MdlAnimTest, ZeroSequenceIdsFailTheMerge) {
    Install(640, WithSequences({0}));
    Install(641, WithSequences({4}));
    for (const auto& [model, file] : {std::pair<uint32_t, uint32_t>{0, 641}, {1, 640}}) {
        SCOPED_TRACE(model);
        GrLogCapture log;
        const Result r = ExpandModel(WithSequences({model}, {IdPath(file)}));
        EXPECT_EQ(r.ok, 0u);
        EXPECT_EQ(log.Count(LOG_ERROR, "has a sequence of id 0"), 1u);
    }
}

// Merged events stop at 255, the last sequence's range cut to fit.
TEST_F(MdlAnimTest, MergedEventsStopAt255) {
    MdlPackDesc file = WithSequences({5});
    file.sectionFlags |= 0x100;
    for (uint32_t e = 0; e < 100; ++e) file.events.push_back({e, (uint8_t)(e + 1)});
    file.sequences[0].endEvent = 100;
    Install(650, file);
    MdlPackDesc model = WithSequences({1}, {IdPath(650)});
    model.sectionFlags |= 0x100;
    for (uint32_t e = 0; e < 200; ++e) model.events.push_back({e, 0});
    model.sequences[0].endEvent = 200;
    GrLogCapture log;
    const Result r = ExpandModel(model);
    ASSERT_EQ(r.ok, 1u);
    EXPECT_EQ(log.Count(LOG_ERROR, "more than 255 sequence events"), 1u);
    ASSERT_EQ(r.skeleton.m_events.size(), 255u);
    EXPECT_EQ(r.skeleton.m_events[200].kind, 1);
    EXPECT_EQ(r.skeleton.m_events[254].kind, 55);
    const uint8_t* second = r.skeleton.m_sequences.data + MDL_SEQUENCE_BYTES;
    EXPECT_EQ(second[13], 200);
    EXPECT_EQ(second[14], 255);
}

// Skeleton indices are 8-bit: the model and 255 files, then an Error line for each further name.
TEST_F(MdlAnimTest, AtMost255FilesMerge) {
    // One file's bytes under 257 disk names (written quickly, unlike archive files); only the first file's
    // sequence is taken, the others lose to it.
    const MdlPackDesc file = WithSequences({100});
    const std::vector<uint8_t> bytes =
        Container({{3001, MdlWritePackedSkeleton(file)}, {4001, Expanded(file)}});
    std::vector<std::u16string> names;
    for (unsigned i = 0; i < 257; ++i) {
        const std::string name = "a" + std::to_string(i) + ".mdl";
        std::ofstream(m_folder + "/" + name, std::ios::binary)
            .write((const char*)bytes.data(), (std::streamsize)bytes.size());
        names.push_back(Wide(name));
    }
    GrLogCapture log;
    const Result r = ExpandModel(WithSequences({1}, names), DiskName(m_folder + "/m.mdl"));
    ASSERT_EQ(r.ok, 1u);
    EXPECT_EQ(r.fileCount, 255u);
    EXPECT_EQ(r.names.back(), u".\\a254.mdl");
    EXPECT_EQ(r.sequences, (Seqs{{0, 1}, {1, 100}}));
    EXPECT_EQ(log.Count(LOG_ERROR, "more than 255 animation files"), 2u);
}

// A disk model lists relative disk paths, joined to the listing file's folder and kept for the loader
// relative to the model; an archive model names archive files only, and a disk model no archive files.
TEST_F(MdlAnimTest, DiskNamesAndArchiveNamesStayApart) {
    std::filesystem::create_directories(m_folder + "/models/anim");
    MdlPackDesc anim = WithSequences({40});
    const std::vector<uint8_t> animFile =
        Container({{3001, MdlWritePackedSkeleton(anim)}, {4001, Expanded(anim)}});
    std::ofstream(m_folder + "/models/anim/a.mdl", std::ios::binary)
        .write((const char*)animFile.data(), (std::streamsize)animFile.size());
    Install(660, WithSequences({41}));

    GrLogCapture log;
    Result r = ExpandModel(WithSequences({1}, {u"anim\\a.mdl", IdPath(660), u"\\etc\\a.mdl"}),
                           DiskName(m_folder + "/models/m.mdl"));
    ASSERT_EQ(r.ok, 1u);
    EXPECT_EQ(r.sequences, (Seqs{{0, 1}, {1, 40}}));
    EXPECT_EQ(r.names, (std::vector<std::u16string>{u".\\anim\\a.mdl"})); // as the loader joins it
    EXPECT_EQ(log.Count(LOG_ERROR, "may not name"), 2u);

    r = ExpandModel(WithSequences({1}, {u"anim\\a.mdl", IdPath(660)}));
    ASSERT_EQ(r.ok, 1u);
    EXPECT_EQ(r.sequences, (Seqs{{0, 1}, {1, 41}}));
    EXPECT_EQ(log.Count(LOG_ERROR, "may not name"), 3u);
}

} // namespace
