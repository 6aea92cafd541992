// DnDiscTest.cpp: installing the archive's pieces from a disc series in a source folder the test makes:
// every disc's piece copied into the open archive, the prompt for the next disc, the chapter recorded only
// when the installation was not cancelled.
#include "Vq/Download/Download.h"

#include "Base/Os/Tests/OsTestFolder.h"
#include "Base/Os/Win32/Install/In.h"
#include "Base/Os/Win32/Install/InLocal.h"
#include "Base/Os/Win32/OsReg.h"
#include "Base/Rtl/Handle.h"
#include "Base/Services/Profile.h"
#include "Platform/Clock/PlatClockFake.h"
#include "Platform/Registry/PlatRegistryLocal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

const char* const TEXTS[IN_TEXTS] = {"Tarnholm", "", "", "", "", "", "OK", "Cancel", "", "", "", "", "", "", ""};
constexpr const wchar* FOLDER = u"Software\\Corvane\\Tarnholm";

// Kept at file scope because InsertNext is installed as a plain function and gets only the disc
// number. SetUp assigns the whole struct anew, so prompts and answers do not carry over from one
// test to the next.
struct DiscState {
    std::u16string ini;
    std::vector<unsigned> prompts;
    // What InsertNext returns: true plays a player who puts the next disc in, false one who
    // cancels.
    bool answer;
};
DiscState s_disc;

// Bytes and Disc hold two values each: index 0 speaks of the present disc, index 1 of the whole
// series. SetUp's call with 100, 300, 1, 2, 3 describes disc 1 of 2, with 100 of the series' 300
// bytes, for chapter 3.
void WriteDescription(const std::u16string& path, uint32_t discBytes, uint32_t seriesBytes, uint32_t disc,
                      uint32_t discs, uint32_t chapter) {
    HProfile profile = ProfileCreate();
    ProfileSetUnsigned(profile, u"CDROM", u"Bytes", discBytes, 0);
    ProfileSetUnsigned(profile, u"CDROM", u"Bytes", seriesBytes, 1);
    ProfileSetUnsigned(profile, u"CDROM", u"Disc", disc, 0);
    ProfileSetUnsigned(profile, u"CDROM", u"Disc", discs, 1);
    ProfileSetUnsigned(profile, u"CDROM", u"Chapter", chapter, 0);
    ProfileSave(profile, path.c_str());
    HandleClose(profile);
}

// The player changes discs: the series description now names disc 2.
bool InsertNext(unsigned disc) {
    // Recorded before the answer is looked at, so a cancelled prompt shows up in the list too.
    s_disc.prompts.push_back(disc);
    // Disc 2 brings 200 bytes, which with the first disc's 100 make up the series' 300. After a
    // cancel the description goes on naming disc 1.
    if (s_disc.answer) WriteDescription(s_disc.ini, 200, 300, disc, 2, 3);
    return s_disc.answer;
}

// The handles are closed before returning, the file before its archive, so the piece is finished
// when the installation opens it. A failed ASSERT leaves this function only; the calling SetUp
// goes on.
void WritePiece(const std::u16string& path, uint32_t fileId, const std::string& content) {
    HArchive piece = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_NE(piece, nullptr);
    HFile file = FileOpenId(piece, fileId, 0, FILE_OPEN_WRITE, nullptr);
    FileWrite(file, content.data(), (unsigned)content.size());
    HandleClose(file);
    HandleClose(piece);
}

// A file that cannot be opened gives an empty string, which is how the tests see that a piece was
// not copied. The bytes are copied out before the unlock, as the pointer belongs to the lock.
std::string ReadFile(uint32_t fileId) {
    HFile file = FileOpenId(fileId, FILE_OPEN_READ, nullptr);
    if (!file) return "";
    unsigned bytes = 0;
    const char* data = (const char*)FileLock(file, &bytes);
    std::string out(data, bytes);
    FileUnlock(file, data);
    HandleClose(file);
    return out;
}

std::string RegString(const wchar* value) {
    HRegKey key = RegKeyOpen(RegKeyCurrentUser(), FOLDER, REG_KEY_READ);
    wchar text[MAX_PATH];
    // The buffer is filled only when this succeeds, so the loop below tests read before it looks
    // at the text. A missing key or value therefore gives an empty string.
    const bool read = key && RegGetString(key, value, MAX_PATH, text);
    RegKeyClose(key);
    std::string out;
    for (const wchar* p = text; read && *p; ++p) out += (char)*p;
    return out;
}

class DnDiscTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlatClockFakeStart(0xFFFFF000u, 0);
        std::filesystem::create_directories(m_folder.Native("machine"));
        std::filesystem::create_directories(m_folder.Native("user"));
        std::filesystem::create_directories(m_folder.Native("src/disc"));
        // The registry stores move into the test folder before the first key is made, so the keys
        // written below land there.
        PlatRegSetStoreFolder(PLAT_REG_LOCAL_MACHINE, (m_folder.Native("machine") + "/").c_str());
        PlatRegSetStoreFolder(PLAT_REG_CURRENT_USER, (m_folder.Native("user") + "/").c_str());
        InResetForTests();
        InInit(TEXTS, Guid{});
        HRegKey key = RegKeyCreate(RegKeyCurrentUser(), FOLDER, REG_KEY_ALL_ACCESS);
        RegSetString(key, u"Path", m_folder.Wide("game").c_str());
        RegSetString(key, u"CD", m_folder.Wide("src/disc/").c_str());
        RegKeyClose(key);
        DnArchiveTestSetBase(m_folder.Wide("Vq").c_str());
        ASSERT_EQ(DnArchiveOpen(1), 1u);
        DnDiscTestSetPrompt(InsertNext);
        // The description lies in src, one level above the src/disc/ folder that the CD value
        // names.
        s_disc = {m_folder.Wide("src/CDROM.ini"), {}, true};
        WriteDescription(s_disc.ini, 100, 300, 1, 2, 3);
        // Both pieces are in place from the start and a disc change rewrites only the description.
        // A missing second piece therefore shows that the installation stopped at the prompt, not
        // that the piece was absent.
        WritePiece(m_folder.Wide("src/disc/Vq.dat"), 0x300001, "from the first disc");
        WritePiece(m_folder.Wide("src/disc/Vq2.dat"), 0x300002, "from the second disc");
    }
    void TearDown() override {
        DnArchiveRelease();
        DnDiscTestSetPrompt(nullptr);
        DnArchiveTestSetBase(nullptr);
        InResetForTests();
        PlatRegSetStoreFolder(PLAT_REG_LOCAL_MACHINE, nullptr);
        PlatRegSetStoreFolder(PLAT_REG_CURRENT_USER, nullptr);
        PlatClockFakeStop();
    }
    COsTestFolder m_folder;
};

TEST_F(DnDiscTest, ATwoDiscSeriesCopiesBothPiecesAndRecordsTheChapter) {
    EXPECT_EQ(DnArchiveInstallFromDisc(), 1u);
    // The braces make a list with the single element 2: one prompt, and it asked for disc 2.
    EXPECT_EQ(s_disc.prompts, std::vector<unsigned>{2});
    EXPECT_EQ(ReadFile(0x300001), "from the first disc");
    EXPECT_EQ(ReadFile(0x300002), "from the second disc");
    EXPECT_EQ(RegString(u"Chapter 3"), "1");
}

// The piece copied before the prompt is not rolled back; only the return value and the missing
// chapter value tell that the series is incomplete.
TEST_F(DnDiscTest, ACancelledPromptKeepsWhatWasCopiedAndRecordsNoChapter) {
    s_disc.answer = false;
    EXPECT_EQ(DnArchiveInstallFromDisc(), 0u);
    EXPECT_EQ(s_disc.prompts, std::vector<unsigned>{2});
    EXPECT_EQ(ReadFile(0x300001), "from the first disc");
    EXPECT_EQ(ReadFile(0x300002), "");
    EXPECT_EQ(RegString(u"Chapter 3"), "");
}

TEST_F(DnDiscTest, ADescriptionWhoseDiscStartsBeyondTheSeriesIsRefused) {
    // The series is said to hold no more than the first disc: the second cannot start inside it.
    WriteDescription(s_disc.ini, 100, 100, 1, 2, 3);
    EXPECT_EQ(DnArchiveInstallFromDisc(), 0u);
    EXPECT_EQ(RegString(u"Chapter 3"), "");
}

TEST_F(DnDiscTest, WithoutASourceFolderThereIsNothingToDo) {
    HRegKey key = RegKeyCreate(RegKeyCurrentUser(), FOLDER, REG_KEY_ALL_ACCESS);
    RegSetString(key, u"CD", u"");
    RegKeyClose(key);
    // The result is 1, as after a full installation, so 1 alone does not prove that anything was
    // copied.
    EXPECT_EQ(DnArchiveInstallFromDisc(), 1u);
    EXPECT_TRUE(s_disc.prompts.empty());
    EXPECT_EQ(ReadFile(0x300001), "");
}

} // namespace
