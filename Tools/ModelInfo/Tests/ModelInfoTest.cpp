// The model printer on the fixture model and on a file that is not a model.
#include "Tools/ModelInfo/ModelInfo.h"

#include "Engine/Model/MdlCache.h"
#include "Engine/Model/Tests/MdlWriter.h"

#include "Base/Rtl/Prop.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Gives each test an empty archive in a temporary folder, set as the default, and an interactive
// property context. Store writes through the default archive and ModelInfoPrint then loads the
// model by its path, so both must be in place before a test body runs.
class ModelInfoTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char folder[] = "/tmp/ModelInfoTest.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        const std::string path = m_folder + "/Test.dat";
        m_archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(),
                                FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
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
        // The error_code overload does not throw when the folder cannot be removed, and the result
        // is ignored.
        std::filesystem::remove_all(m_folder, error);
    }
    // Writes the bytes straight to the expanded stream, so they must already be in expanded form.
    // Returns the file's id path as a string of its own, since the local array ends with the call.
    static std::u16string Store(uint32_t fileId, const std::vector<uint8_t>& bytes) {
        HFile file = FileOpenId(nullptr, fileId, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
        FileWrite(file, bytes.data(), (unsigned)bytes.size());
        HandleClose(file);
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(fileId, path);
        return path;
    }

    std::string m_folder;
    HArchive m_archive = nullptr;
    PropContext* m_context = nullptr;
};

} // namespace

TEST_F(ModelInfoTest, PrintsTheFixtureModel) {
    std::string text;
    // The string Store returns lives until the whole call expression ends, so its c_str() stays
    // valid while the model loads.
    ASSERT_TRUE(ModelInfoPrint(Store(100, MdlWriteFile(MdlFixtureModel())).c_str(), &text));
    EXPECT_EQ(text, "sequences: 2\n"
                    "  0: id 100, ticks 0 to 50000\n"
                    "  1: id 200, ticks 50000 to 150000\n"
                    "action points: 3\n"
                    "  0: id 0x00001001\n"
                    "  1: id 0x64b0b3fa\n"
                    "  2: id 0x00001002\n"
                    "geosets: 2\n"
                    "  0: 3 vertices, indices 3/3/3, material 0, groups 1, format 0x15\n"
                    "  1: 4 vertices, indices 6/3/3, material 0, groups 1, format 0x15\n"
                    "materials: 2 layered, 0 binary\n"
                    "  0: layered, 1 stages (white.dds)\n"
                    "  1: layered, 1 stages (white.dds)\n");
    EXPECT_EQ(MdlCacheCount(), 0u); // nothing kept
}

TEST_F(ModelInfoTest, AFileThatIsNoModelIsReported) {
    std::string text;
    EXPECT_FALSE(ModelInfoPrint(Store(101, {1, 2, 3}).c_str(), &text));
    EXPECT_EQ(text, "the model file is missing or invalid\n");
    // The failure path must release its files as well.
    EXPECT_EQ(MdlCacheCount(), 0u);
}
