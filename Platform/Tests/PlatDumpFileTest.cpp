// PlatDumpFileTest.cpp: little-endian fields, private modes and the two ways of opening.
#include "Platform/Debug/PlatDumpFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

// Gives each test its own new folder with a path for one file inside it. The file itself does not
// exist until the test makes it, and TearDown removes the folder with whatever is in it.
class PlatDumpFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/PlatDumpFileTest.XXXXXX";
        // mkdtemp writes the chosen name over the X's, so folder has to be a writable array and
        // not a pointer to a literal.
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_path = std::string(folder) + "/file";
    }
    void TearDown() override {
        std::error_code error;
        // With the error_code overload a failed removal does not throw out of TearDown.
        std::filesystem::remove_all(std::filesystem::path(m_path).parent_path(), error);
    }
    std::string Read() const {
        std::string text;
        FILE* f = fopen(m_path.c_str(), "rb");
        if (!f) return text;
        char buffer[4096];
        // Appending by count keeps zero bytes in the text.
        for (size_t got; (got = fread(buffer, 1, sizeof(buffer), f)) > 0;) text.append(buffer, got);
        fclose(f);
        return text;
    }
    unsigned Mode() const {
        struct stat info;
        // A file that cannot be examined gives 0, which cannot pass for the expected 0600.
        return stat(m_path.c_str(), &info) == 0 ? (unsigned)(info.st_mode & 0777) : 0;
    }
    std::string m_path;
};

TEST_F(PlatDumpFileTest, FieldsAreLittleEndian) {
    PlatDumpFile file;
    ASSERT_TRUE(PlatDumpFileOpen(&file, m_path.c_str(), PLAT_DUMP_FILE_CREATE));
    PlatDumpFileWriteU16(&file, 0x0102);
    PlatDumpFileWriteU32(&file, 0x03040506);
    PlatDumpFileWriteU64(&file, 0x0708090A0B0C0D0Eull);
    PlatDumpFileWrite(&file, "ab", 2);
    ASSERT_TRUE(PlatDumpFileClose(&file));
    // The literal is split because a hex escape takes in every hex digit after it, so "\x07ab"
    // would be one escape. The length is 2 + 4 + 8 + 2 = 16.
    EXPECT_EQ(Read(), std::string("\x02\x01\x06\x05\x04\x03\x0E\x0D\x0C\x0B\x0A\x09\x08\x07"
                                  "ab",
                                  16));
    EXPECT_EQ(Mode(), 0600u);
}

TEST_F(PlatDumpFileTest, CreateReplacesAndAppendAppends) {
    FILE* old = fopen(m_path.c_str(), "w");
    ASSERT_NE(old, nullptr);
    fputs("old text that is longer", old);
    fclose(old);
    // A mode other than 0600, so that the check below can tell a new file from the old one reused.
    chmod(m_path.c_str(), 0644);

    PlatDumpFile file;
    ASSERT_TRUE(PlatDumpFileOpen(&file, m_path.c_str(), PLAT_DUMP_FILE_CREATE));
    // More than the buffer holds, in pieces smaller and larger than it.
    std::string big(10000, 'z');
    PlatDumpFileWrite(&file, big.data(), 100);
    PlatDumpFileWrite(&file, big.data(), big.size());
    ASSERT_TRUE(PlatDumpFileClose(&file));
    EXPECT_EQ(Read(), std::string(10100, 'z'));
    EXPECT_EQ(Mode(), 0600u); // created anew, not truncated in place

    ASSERT_TRUE(PlatDumpFileOpen(&file, m_path.c_str(), PLAT_DUMP_FILE_APPEND));
    PlatDumpFileWrite(&file, "end", 3);
    ASSERT_TRUE(PlatDumpFileClose(&file));
    EXPECT_EQ(Read(), std::string(10100, 'z') + "end");
}

TEST_F(PlatDumpFileTest, MissingFolderFails) {
    PlatDumpFile file;
    std::string missing = m_path + "/no/such/file";
    // Nothing has created m_path here, so neither way of opening finds a parent folder.
    EXPECT_FALSE(PlatDumpFileOpen(&file, missing.c_str(), PLAT_DUMP_FILE_CREATE));
    EXPECT_FALSE(PlatDumpFileOpen(&file, missing.c_str(), PLAT_DUMP_FILE_APPEND));
    EXPECT_FALSE(PlatDumpFileClose(&file));
}

} // namespace
