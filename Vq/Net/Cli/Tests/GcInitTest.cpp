// GcInitTest.cpp: what the start sets up beside the connections (libraries, the fully qualified names) and
// the notices text written beside the program.
#include "Vq/Net/Cli/Tests/GcTestSupport.h"

#include "Vq/Param/Param.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

class GcInitTest : public GcTest {
protected:
    void TearDown() override {
        GcTest::TearDown();
        ParamSetFlag(PARAM_SMX, 0);
    }
};

TEST_F(GcInitTest, FlagsDecideTheLibrariesAndTheNameForm) {
    const struct {
        uint32_t smx, nofqdn;
        bool openAl;
        uint32_t fqdn;
    } cases[] = {{0, 0, true, 1}, {1, 0, false, 1}, {0, 1, true, 0}};
    StartPeer();
    UseFixedServer();
    for (const auto& entry : cases) {
        ParamSetFlag(PARAM_SMX, entry.smx);
        ParamSetFlag(PARAM_NOFQDN, entry.nofqdn);
        ParamSetFlag(PARAM_FQDN, 0);
        StartClient();
        EXPECT_EQ(GcLibraryLoaded(GC_LIBRARY_OPENAL), entry.openAl) << entry.smx;
        EXPECT_FALSE(GcLibraryLoaded(GC_LIBRARY_GLES));
        EXPECT_EQ(ParamGetFlag(PARAM_FQDN), entry.fqdn) << entry.nofqdn;
        StopClient();
        EXPECT_FALSE(GcLibraryLoaded(GC_LIBRARY_OPENAL));
    }
}

class GcNoticesTest : public GcTest {
protected:
    void SetUp() override {
        GcTest::SetUp();
        char folder[] = "/tmp/GcNoticesXXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_out = folder;
    }
    void TearDown() override {
        std::error_code error;
        std::filesystem::remove_all(m_out, error);
        GcTest::TearDown();
    }
    std::string Path() const { return m_out + "/THIRD-PARTY-LICENSES.md"; }
    std::string Read() const {
        std::ifstream file(Path(), std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    }
    void Store(const std::string& text) {
        HFile file = FileOpenId(nullptr, 382146, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(file, nullptr);
        FileWrite(file, text.data(), (unsigned)text.size());
        HandleClose(file);
    }
    std::string m_out;
};

TEST_F(GcNoticesTest, WrittenOnlyWhenMissingOrDifferent) {
    GcWriteNoticesTo(m_out.c_str()); // nothing in the archive: nothing written
    EXPECT_FALSE(std::filesystem::exists(Path()));

    Store("# Notices\nlibrary one\n");
    GcWriteNoticesTo(m_out.c_str());
    EXPECT_EQ(Read(), "# Notices\nlibrary one\n");

    // An unchanged file is not written again: it keeps an old modification time.
    const std::filesystem::file_time_type old = std::filesystem::file_time_type() + std::chrono::hours(24 * 365 * 40);
    std::filesystem::last_write_time(Path(), old);
    GcWriteNoticesTo(m_out.c_str());
    EXPECT_EQ(std::filesystem::last_write_time(Path()), old);

    Store("# Notices\nlibrary two\n");
    GcWriteNoticesTo(m_out.c_str());
    EXPECT_EQ(Read(), "# Notices\nlibrary two\n");
}

} // namespace
