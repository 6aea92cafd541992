// InFolderTest.cpp: the install folder: the order of the proposed folders (the setup program's cases run
// as a helper process under that name), the check with its messages, the free space it asks for and the
// folders it leaves behind, and the folder dialog driven through the kit's pump.
#include "Base/Os/Win32/Install/InLocal.h"

#include "Base/Os/Tests/OsDialogTestSupport.h"
#include "Base/Os/Tests/OsRunFolder.h"
#include "Base/Os/Win32/OsPath.h"
#include "Base/Os/Win32/OsReg.h"
#include "Platform/Registry/PlatRegistry.h"
#include "Platform/Registry/PlatRegistryLocal.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// InInit takes the texts by position, so their order must match the text numbers. The first one is
// also the name of the folder that gets proposed.
const char* const FOLDER_TEXTS[IN_TEXTS] = {
    "Tarnholm",
    "&Location:",
    "&Folders:",
    "Choose the install folder",
    "The folder name is not valid.",
    "The folder cannot be created.",
    "OK",
    "Cancel",
    "",
    "Web",
    "Support",
    "https://www.example.com/",
    "https://support.example.com/",
    "Not enough disk space: %u MB needed, %u MB free.",
    "Uninstalled.",
};

// Kept outside the fixture because the message box is replaced by a plain function, which cannot
// reach a test object.
std::vector<std::string> s_folderMessages;
bool FolderMessage(const char* title, const char* text) {
    s_folderMessages.push_back(std::string(title) + ": " + text);
    return true;
}

uint64_t s_freeBytes;
// Gives the same answer for any path, so a test sets the free space through s_freeBytes alone.
uint64_t FreeSpace(const wchar*) {
    return s_freeBytes;
}

bool FolderExists(const std::string& path) {
    return std::filesystem::exists(path);
}

// Keeps each test inside its own run folder: the home folder, the settings and both registry
// stores are moved there, and the message box and the free space are replaced by the functions
// above.
class InFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_run.Ok());
        std::filesystem::create_directories(m_run.Native("home"));
        std::filesystem::create_directories(m_run.Native("user"));
        m_env.Set("HOME", m_run.Native("home"));
        // Without it the user's data folder is .local/share in the home folder, which the expected
        // paths rely on.
        m_env.Unset("XDG_DATA_HOME");
        m_env.Set("XDG_CONFIG_HOME", m_run.Native("user"));
        PlatRegSetStoreFolder(PLAT_REG_LOCAL_MACHINE, (m_run.Native("user") + "/").c_str());
        PlatRegSetStoreFolder(PLAT_REG_CURRENT_USER, (m_run.Native("user") + "/").c_str());
        // Clears what an earlier test left before the texts and the replaced functions are put in.
        InResetForTests();
        InInit(FOLDER_TEXTS, Guid{});
        InSetMessageBox(FolderMessage);
        InSetFreeSpace(FreeSpace);
        // Just the room that the check asks for, counted in MB of a million bytes, so a test that
        // does not care about space passes it.
        s_freeBytes = 3600ull * 1000000;
        s_folderMessages.clear();
    }
    void TearDown() override {
        InSetMessageBox(nullptr);
        InSetFreeSpace(nullptr);
        InResetForTests();
        PlatRegSetStoreFolder(PLAT_REG_LOCAL_MACHINE, nullptr);
        PlatRegSetStoreFolder(PLAT_REG_CURRENT_USER, nullptr);
    }
    // The folder proposed by the helper program running as folder/name.
    std::string ProposedBy(const std::string& name) {
        const std::vector<std::string> lines = OsRunHelper(m_run, name, {"--mode=default-folder"}, 1);
        if (lines.size() != 1 || lines[0].rfind("folder=", 0) != 0) return "(no report)";
        return lines[0].substr(7);
    }
    // The path in Windows form but in narrow characters, to compare with what the helper printed.
    std::string Windows(const std::string& rest) const { return OsTestNarrow(m_run.Wide(rest)); }

    COsRunFolder m_run;
    COsTestEnv m_env;
};

// Goes down the order by taking away the reason for each earlier choice: first the recorded path,
// then the program's own folder, then the data folder.
TEST_F(InFolderTest, TheProposedFolderFollowsTheOrder) {
    // A recorded installation: its folder, whatever the program is called.
    HRegKey key = RegKeyCreate(RegKeyCurrentUser(), u"Software\\Corvane\\Tarnholm", REG_KEY_ALL_ACCESS);
    // The recorded path names a folder inside the installation, so its last part is dropped from
    // the proposal.
    RegSetString(key, u"Path", u"\\games\\Tarnholm\\Vq");
    wchar folder[MAX_PATH];
    InGetDefaultFolder(MAX_PATH, folder);
    EXPECT_EQ(std::u16string(folder), u"\\games\\Tarnholm");
    // While the value is there it wins over the other rules, so it has to go before they can be
    // tested.
    RegValueDelete(key, u"Path");
    RegKeyClose(key);

    // The running program's own folder, unless it is the setup program.
    InGetDefaultFolder(MAX_PATH, folder);
    wchar program[MAX_PATH], expected[MAX_PATH];
    ASSERT_TRUE(PathGetExeName(program, MAX_PATH));
    PathGetDir(expected, program, MAX_PATH);
    // PathGetDir leaves the separator at the end, and the proposed folder has none.
    expected[StrLen(expected) - 1] = 0;
    EXPECT_EQ(std::u16string(folder), std::u16string(expected));
    // Under a name that is not the setup program's, the helper proposes the folder it runs in,
    // here the run folder itself.
    EXPECT_EQ(ProposedBy("App"), Windows(""));

    // The setup program: the user's data folder when it can be made and written, else the home folder.
    for (const char* setup : {"VqSetup", "vqsetupfull.exe"}) {
        SCOPED_TRACE(setup);
        EXPECT_EQ(ProposedBy(setup), Windows("home/.local/share/Tarnholm"));
        EXPECT_FALSE(FolderExists(m_run.Native("home/.local"))); // the check made it and took it away again
    }
    // A file where a folder is needed stops .local/share from being made, so the proposal falls
    // back to the home folder. This works only because the checks before it left no .local folder
    // there.
    std::ofstream(m_run.Native("home/.local")) << "a file in the way";
    EXPECT_EQ(ProposedBy("VqSetup"), Windows("home/Tarnholm"));
}

TEST_F(InFolderTest, TheCheckSaysWhatIsWrongAndLeavesNothingBehind) {
    // This empty folder was there before the check, so it must survive, although folders made by
    // the check are removed.
    std::filesystem::create_directories(m_run.Native("kept"));
    std::ofstream(m_run.Native("file.txt")) << "x";
    struct Case {
        const char* name;
        std::u16string path;
        uint64_t freeMb;
        const char* message; // empty: usable
    };
    // The room needed is 3600 MB: just that much passes and 3599 fails. The last path starts with
    // half of a surrogate pair, which has no valid UTF-8 form.
    const Case cases[] = {
        {"empty", u"", 5000, "The folder name is not valid. Path not found. (3)"},
        {"new, with new parents", m_run.Wide("a/b/c"), 5000, ""},
        {"new inside a kept empty folder", m_run.Wide("kept/new"), 5000, ""},
        {"exactly enough room", m_run.Wide("room"), 3600, ""},
        {"one MB short", m_run.Wide("room"), 3599, "Not enough disk space: 3600 MB needed, 3599 MB free."},
        {"a file in the way", m_run.Wide("file.txt/sub"), 5000, "The folder name is not valid."},
        {"not a name the system can take", u"\xD800" + m_run.Wide("bad"), 5000,
         "The folder cannot be created."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_folderMessages.clear();
        s_freeBytes = c.freeMb * 1000000;
        wchar path[MAX_PATH];
        // The check gets a buffer it may write to; a usable path must still come back unchanged.
        StrCopy(path, c.path.c_str(), MAX_PATH);
        const bool usable = InCheckFolder(PLAT_WINDOW_NONE, MAX_PATH, path);
        EXPECT_EQ(usable, !c.message[0]);
        if (usable) {
            EXPECT_TRUE(s_folderMessages.empty());
            EXPECT_EQ(std::u16string(path), c.path);
        } else {
            ASSERT_EQ(s_folderMessages.size(), 1u);
            // The title is the same for each failure. Just the start of the text is compared, as
            // the system's own error text may follow.
            EXPECT_EQ(
                s_folderMessages[0].rfind(std::string("The folder name is not valid.: ") + c.message, 0), 0u)
                << s_folderMessages[0];
        }
        // Only what the check made is gone again.
        EXPECT_FALSE(FolderExists(m_run.Native("a")));
        // Checked after each case, also the failing ones, since a refused folder must be cleaned
        // up as well.
        EXPECT_FALSE(FolderExists(m_run.Native("room")));
        EXPECT_FALSE(FolderExists(m_run.Native("kept/new")));
        EXPECT_TRUE(FolderExists(m_run.Native("kept")));
    }
}

// Adds an open folder dialog to the fixture above. The tests send clicks and keys, call Pump to
// let the dialog handle them, and then read its rows and its edit field.
class InFolderDialogTest : public InFolderTest {
protected:
    void SetUp() override {
        InFolderTest::SetUp();
        ASSERT_TRUE(m_windows.Ok());
        // Made before the dialog, so they are there when it lists the home folder. The hidden
        // folder and the file below must not show up in that list.
        for (const char* name : {"beta", "Alpha", ".hidden"})
            std::filesystem::create_directories(m_run.Native("home/" + std::string(name)));
        std::ofstream(m_run.Native("home/file.txt")) << "x";
        m_dialog = std::make_unique<CInFolderDialog>(u"\\initial\\folder");
        ASSERT_TRUE(m_dialog->Create());
        Pump();
    }
    void TearDown() override {
        // The dialog goes before the base class takes away the texts and functions it uses.
        m_dialog.reset();
        InFolderTest::TearDown();
    }
    void Pump() {
        // Step returns false once the dialog is finished, so its result also tells the tests
        // whether it is still open.
        DialogPump([this] { return m_dialog->Step(false); });
    }
    std::u16string Edit() const { return m_dialog->EditText(); }

    CDialogTestWindows m_windows;
    std::unique_ptr<CInFolderDialog> m_dialog;
};

TEST_F(InFolderDialogTest, ChoosingAFolderProposesTheGameFolderInsideIt) {
    CInFolderDialog& dialog = *m_dialog;
    // The edit field shows forward slashes, while the row paths and the final path keep
    // backslashes.
    EXPECT_EQ(Edit(), u"/initial/folder");
    ASSERT_EQ(dialog.RowCount(), 2u); // the home folder and the file system's root
    EXPECT_EQ(std::u16string(dialog.RowPath(0)), m_run.Wide("home"));
    EXPECT_EQ(std::u16string(dialog.RowPath(1)), u"\\");

    // The home folder's button opens it: its folders, sorted, without hidden ones or files.
    const OsWindowRect home = dialog.RowRect(0);
    // Six pixels from the left edge hits the row's open button rather than its name.
    DialogClickAt(home.left + 6, (home.top + home.bottom) / 2);
    Pump();
    // The home folder, its two visible subfolders, and the root, which has moved down to the last
    // row.
    ASSERT_EQ(dialog.RowCount(), 4u);
    EXPECT_EQ(std::u16string(dialog.RowPath(1)), m_run.Wide("home/Alpha"));
    EXPECT_EQ(std::u16string(dialog.RowPath(2)), m_run.Wide("home/beta"));
    EXPECT_EQ(Edit(), OsTestWide(m_run.Native("home/Tarnholm")));

    DialogClick(dialog.RowRect(2));
    Pump();
    EXPECT_EQ(Edit(), OsTestWide(m_run.Native("home/beta/Tarnholm")));
    DialogKey(SDL_SCANCODE_RETURN);
    Pump();
    // Return accepted the folder, so the dialog is finished.
    EXPECT_FALSE(dialog.Step(false));
    EXPECT_TRUE(dialog.Chosen());
    EXPECT_EQ(std::u16string(dialog.Path()), m_run.Wide("home/beta/Tarnholm"));
    // Accepting checks the folder but does not leave it on disk.
    EXPECT_FALSE(FolderExists(m_run.Native("home/beta/Tarnholm")));
}

TEST_F(InFolderDialogTest, AnUnusableFolderKeepsTheDialogOpen) {
    CInFolderDialog& dialog = *m_dialog;
    DialogClick(dialog.ControlRect(IN_ID_PATH));
    // More than the 15 characters of "/initial/folder", so the field is surely empty afterwards.
    for (unsigned i = 0; i < 20; ++i) DialogKey(SDL_SCANCODE_BACKSPACE);
    Pump();
    EXPECT_EQ(Edit(), u"");
    DialogClick(dialog.ControlRect(IN_ID_OK));
    Pump();
    ASSERT_EQ(s_folderMessages.size(), 1u);
    EXPECT_EQ(s_folderMessages[0].rfind("The folder name is not valid.: The folder name is not valid.", 0),
              0u);
    // The failed check gives one message and leaves the dialog open for another try.
    EXPECT_TRUE(dialog.Step(false));

    DialogClick(dialog.ControlRect(IN_ID_PATH));
    DialogType(m_run.Native("typed").c_str());
    Pump();
    EXPECT_EQ(OsTestNarrow(Edit()), m_run.Native("typed"));
    DialogClick(dialog.ControlRect(IN_ID_CANCEL));
    Pump();
    EXPECT_FALSE(dialog.Step(false));
    EXPECT_FALSE(dialog.Chosen());
}

// Opens the dialog through InChooseFolder, which runs it to its end, so this test builds on the
// plain fixture with windows of its own. It runs in a child process: exit code 1 would mean that a
// folder was chosen, 2 that the quit request cancelled the dialog.
TEST_F(InFolderTest, AQuitRequestCancelsTheFolderDialog) {
    CDialogTestWindows windows;
    ASSERT_TRUE(windows.Ok());
    EXPECT_EXIT(DialogExitAfterQuitRequest([] {
                    wchar path[MAX_PATH] = u"\\initial";
                    return InChooseFolder(MAX_PATH, path) ? 1 : 2;
                }),
                testing::ExitedWithCode(2), "");
}

} // namespace
