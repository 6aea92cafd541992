// PlatFileTest.cpp: reading a whole file (its end marker, the size limit, the errors) and the atomic save
// (pieces in order, the exact mode whatever the umask, a link or stale file at the temporary name, and a
// failed save that leaves the old file whole), and folder listings with and without each entry's status.
#include "Platform/File/PlatFile.h"

#include "Base/Rtl/Mem.h"
#include "Platform/Error/PlatError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class PlatFileTest : public testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/PlatFileTest.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
    }
    void TearDown() override {
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }
    std::string Path(const char* name) const { return m_folder + "/" + name; }
    void Put(const char* name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    std::string Get(const char* name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    unsigned Mode(const char* name) const {
        struct stat info;
        return lstat(Path(name).c_str(), &info) == 0 ? (unsigned)(info.st_mode & 07777) : ~0u;
    }

    std::string m_folder;
};

TEST_F(PlatFileTest, ReadAllGivesTheBytesAndAZeroAfterThem) {
    Put("a", std::string("ab\0cd", 5));
    size_t bytes = 99;
    uint8_t* data = PlatFileReadAll(Path("a").c_str(), 5, &bytes);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(bytes, 5u);
    EXPECT_EQ(std::string((char*)data, bytes), std::string("ab\0cd", 5));
    EXPECT_EQ(data[5], 0);
    MemFree(data);

    Put("empty", "");
    data = PlatFileReadAll(Path("empty").c_str(), 0, &bytes);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(data[0], 0);
    MemFree(data);
}

TEST_F(PlatFileTest, ReadAllRefusesWhatItCannotRead) {
    Put("big", "12345");
    mkdir(Path("folder").c_str(), 0755);
    struct Case {
        std::string path;
        uint64_t limit;
        unsigned error;
    } cases[] = {
        {Path("big"), 4, PLAT_ERROR_FILE_TOO_LARGE}, // one byte over the limit
        {Path("missing"), 100, PLAT_ERROR_FILE_NOT_FOUND},
        {Path("nofolder/a"), 100, PLAT_ERROR_PATH_NOT_FOUND},
        {Path("folder"), 100, PLAT_ERROR_ACCESS_DENIED}, // not a regular file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        size_t bytes = 99;
        PlatErrorSetLast(0);
        EXPECT_EQ(PlatFileReadAll(c.path.c_str(), c.limit, &bytes), nullptr);
        EXPECT_EQ(bytes, 0u);
        EXPECT_EQ(PlatErrorGetLast(), c.error);
    }
}

TEST_F(PlatFileTest, SaveAtomicWritesThePiecesWithExactlyTheMode) {
    Put("f", "the old, longer contents");
    chmod(Path("f").c_str(), 0666);
    const mode_t umaskBefore = umask(0);
    const PlatFilePiece pieces[] = {{"head", 4}, {nullptr, 0}, {"-tail", 5}};
    EXPECT_TRUE(PlatFileSaveAtomic(Path("f").c_str(), 0600, pieces, 3));
    umask(077);
    EXPECT_TRUE(PlatFileSaveAtomic(Path("g").c_str(), 0755, pieces, 1));
    umask(umaskBefore);
    EXPECT_EQ(Get("f"), "head-tail");
    EXPECT_EQ(Mode("f"), 0600u); // narrower than the file it replaced, with no umask to help
    EXPECT_EQ(Get("g"), "head");
    EXPECT_EQ(Mode("g"), 0755u); // wider than the umask allows
    EXPECT_NE(access(Path("f.tmp").c_str(), F_OK), 0);
}

TEST_F(PlatFileTest, SaveAtomicNeverFollowsALinkAtTheTemporaryName) {
    Put("victim", "keep");
    ASSERT_EQ(symlink(Path("victim").c_str(), Path("f.tmp").c_str()), 0);
    const PlatFilePiece piece = {"new", 3};
    EXPECT_TRUE(PlatFileSaveAtomic(Path("f").c_str(), 0600, &piece, 1));
    EXPECT_EQ(Get("victim"), "keep");
    EXPECT_EQ(Get("f"), "new");
}

TEST_F(PlatFileTest, FailedSaveLeavesTheOldFileAndNoTemporary) {
    // The name is a folder that is not empty: the rename fails after everything was written.
    mkdir(Path("d").c_str(), 0755);
    Put("d/inside", "x");
    const PlatFilePiece piece = {"new", 3};
    PlatErrorSetLast(0);
    EXPECT_FALSE(PlatFileSaveAtomic(Path("d").c_str(), 0600, &piece, 1));
    EXPECT_NE(PlatErrorGetLast(), 0u);
    EXPECT_EQ(Get("d/inside"), "x");
    EXPECT_NE(access(Path("d.tmp").c_str(), F_OK), 0);

    PlatErrorSetLast(0);
    EXPECT_FALSE(PlatFileSaveAtomic(Path("nofolder/f").c_str(), 0600, &piece, 1));
    EXPECT_EQ(PlatErrorGetLast(), PLAT_ERROR_FILE_NOT_FOUND);
}

TEST_F(PlatFileTest, ReplaceRenamesOverAnExistingFile) {
    Put("a", "new");
    Put("b", "old");
    EXPECT_TRUE(PlatFileReplace(Path("a").c_str(), Path("b").c_str()));
    EXPECT_EQ(Get("b"), "new");
    EXPECT_NE(access(Path("a").c_str(), F_OK), 0);
    PlatErrorSetLast(0);
    EXPECT_FALSE(PlatFileReplace(Path("a").c_str(), Path("b").c_str()));
    EXPECT_EQ(PlatErrorGetLast(), PLAT_ERROR_FILE_NOT_FOUND);
}

} // namespace

TEST_F(PlatFileTest, ReadSeekAndSizeOfAnOpenFile) {
    Put("r", "0123456789");
    int file = PlatFileOpen(Path("r").c_str(), PLAT_FILE_READ, PLAT_FILE_SHARE_READ, PLAT_FILE_OPEN_EXISTING, 0);
    ASSERT_GE(file, 0);
    EXPECT_EQ(PlatFileSize(file), 10);
    ASSERT_TRUE(PlatFileSeek(file, 6));
    char buffer[8] = {};
    EXPECT_EQ(PlatFileRead(file, buffer, sizeof(buffer)), 4); // fewer at the end
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(PlatFileRead(file, buffer, sizeof(buffer)), 0);
    PlatFileClose(file);
    EXPECT_EQ(PlatFileRead(file, buffer, 1), -1); // a closed descriptor
    EXPECT_EQ(PlatFileSize(file), -1);
    EXPECT_FALSE(PlatFileSeek(file, 0));
}

namespace {

// Every entry of a folder by name: its attributes, size and write time, as one listing gives them.
std::map<std::string, std::string> PlatFileListing(const std::string& folder, unsigned flags) {
    std::map<std::string, std::string> listed;
    PlatDir* dir = PlatDirOpen(folder.c_str(), flags);
    if (!dir) return listed;
    PlatDirEntry entry;
    while (PlatDirNext(dir, &entry))
        listed[entry.name] = std::to_string(entry.attributes) + ":" + std::to_string(entry.size) + ":" +
                             std::to_string(entry.writeTime);
    PlatDirClose(dir);
    return listed;
}

// A kinds-only listing gives each entry's kind bits as the full one does, but no read-only bit, size or
// time: its answers for entries the listing types itself and for links (whose status it still reads).
TEST_F(PlatFileTest, KindsOnlyListingGivesTheKindsWithoutStatus) {
    Put("plain", "12345");
    Put("ro", "1");
    chmod(Path("ro").c_str(), 0400);
    Put(".hidden", "1");
    std::filesystem::create_directory(Path("dir"));
    std::filesystem::create_directory_symlink(Path("dir"), Path("dlink"));
    std::filesystem::create_symlink(Path("gone"), Path("dangle"));
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    const std::string D = std::to_string(PLAT_FILE_ATTR_DIRECTORY), N = std::to_string(PLAT_FILE_ATTR_NORMAL);
    const std::map<std::string, std::string> expected = {
        {".", D + ":0:0"},
        {"..", D + ":0:0"},
        {"plain", N + ":0:0"},
        {"ro", N + ":0:0"},
        {".hidden", std::to_string(PLAT_FILE_ATTR_HIDDEN) + ":0:0"},
        {"dir", D + ":0:0"},
        {"dlink", std::to_string(PLAT_FILE_ATTR_DIRECTORY | PLAT_FILE_ATTR_REPARSE) + ":0:0"},
        {"dangle", std::to_string(PLAT_FILE_ATTR_SYSTEM | PLAT_FILE_ATTR_REPARSE) + ":0:0"},
        {"pipe", std::to_string(PLAT_FILE_ATTR_SYSTEM) + ":0:0"},
    };
    EXPECT_EQ(PlatFileListing(m_folder, PLAT_DIR_KINDS_ONLY), expected);
    // The full listing reads each status: the same kinds plus the read-only bit, and sizes and times.
    const auto attributesOf = [](const std::map<std::string, std::string>& listing) {
        std::map<std::string, std::string> attributes;
        for (const auto& [name, listed] : listing) attributes[name] = listed.substr(0, listed.find(':'));
        return attributes;
    };
    const std::map<std::string, std::string> full = PlatFileListing(m_folder, 0);
    std::map<std::string, std::string> fullAttributes = attributesOf(expected);
    fullAttributes["ro"] = std::to_string(PLAT_FILE_ATTR_READONLY);
    EXPECT_EQ(attributesOf(full), fullAttributes);
    ASSERT_TRUE(full.count("plain"));
    EXPECT_EQ(full.at("plain").substr(0, full.at("plain").rfind(':')), N + ":5");
}

} // namespace
