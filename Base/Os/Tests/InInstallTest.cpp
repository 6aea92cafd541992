// InInstallTest.cpp: installing and uninstalling in a home folder of the test's own (launchers, registry
// values, the program, the files an uninstall removes), the scope choice, rollback in reverse order, the
// recorded values, and the launcher files' escaping.
#include "Base/Os/Win32/Install/InLocal.h"

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Os/Tests/OsRunFolder.h"
#include "Base/Os/Win32/OsPath.h"
#include "Base/Os/Win32/OsReg.h"
#include "Platform/Path/PlatPath.h"
#include "Platform/Registry/PlatRegistry.h"
#include "Platform/Registry/PlatRegistryLocal.h"
#include "Platform/Shell/PlatShell.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

// Runs the install module against a throwaway home folder and registry, then checks what it left
// on disk, in the registry and in its list of steps. The fixture points HOME, the XDG variables
// and both registry stores into its run folder, then resets and initialises the module with these
// texts. Hook sees the steps, records them and can refuse one, which is how rollback is provoked;
// InstallMessage collects the messages in place of a dialog. Recorders and switches are file-wide
// variables, so SetUp clears them and the tests change them between phases. The launcher test at
// the end needs none of this and compares the written files byte for byte.
const char* const INSTALL_TEXTS[IN_TEXTS] = {
    "Tarnholm",
    "&Location:",
    "&Folders:",
    "Choose the install folder",
    "The folder name is not valid.",
    "The folder cannot be created.",
    "OK",
    "Cancel",
    "",
    "Tarnholm Web Site",
    "Tarnholm/Support", // a slash in a display name is no path
    "https://www.example.com/",
    "https://support.example.com/help",
    "Not enough disk space: %u MB needed, %u MB free.",
    "Tarnholm has been uninstalled.",
};

// A file that cannot be opened reads as "", the same as an empty one, so a search in the result
// also fails when the file is missing.
std::string ReadFileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The stream is a temporary: it is flushed and closed at the end of its statement, so the data is
// on disk when this returns.
void WriteWithFolders(const std::string& path, const std::string& data) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << data;
}

bool PathExists(const std::string& path) {
    return std::filesystem::exists(path);
}

struct Step {
    unsigned index;
    bool install;
    std::string target;
};
std::vector<Step> s_steps;
std::string s_fail; // an install step whose target ends with this fails
std::vector<std::string> s_installMessages;

// The answer is false only for an install step whose target ends with s_fail; uninstall steps are
// never refused. With "Games\Tarnholm\Vq", a target of "...\home\Games\Tarnholm\Vq" matches. The
// length test comes first because the subtraction after it would wrap around for a target shorter
// than s_fail.
bool Hook(unsigned index, bool install, const wchar* target) {
    const std::string text = OsTestNarrow(target);
    // Recorded before the answer is worked out, so a refused step is in the list too and a test
    // must filter it out to get the steps that were done.
    s_steps.push_back({index, install, text});
    return !(install && !s_fail.empty() && text.size() >= s_fail.size() &&
             text.compare(text.size() - s_fail.size(), s_fail.size(), s_fail) == 0);
}

// Title and text are joined as "title: text", so a test can check both with one comparison.
bool InstallMessage(const char* title, const char* text) {
    s_installMessages.push_back(std::string(title) + ": " + text);
    return true;
}

// The registry string, or "" when absent.
std::string RegString(HRegKey root, const wchar* key, const wchar* value) {
    HRegKey open = RegKeyOpen(root, key, REG_KEY_READ);
    wchar text[MAX_PATH];
    const bool read = RegGetString(open, value, MAX_PATH, text);
    RegKeyClose(open);
    return read ? OsTestNarrow(text) : "";
}

// After the close only the handle's value is compared with null; the key is not used again.
bool KeyExists(HRegKey root, const wchar* key) {
    HRegKey open = RegKeyOpen(root, key, REG_KEY_READ);
    RegKeyClose(open);
    return open != nullptr;
}

// The same path is used below both roots. Uninstall tests look for its parent, Software\Corvane,
// so an empty parent key left behind counts as a failure too.
constexpr const wchar* FOLDER = u"Software\\Corvane\\Tarnholm";

class InInstallTest : public ::testing::Test {
protected:
    // The surroundings are redirected before the module is reset and initialised, so it starts out
    // with the run folder's paths and not those of the account running the tests.
    void SetUp() override {
        ASSERT_TRUE(m_run.Ok());
        m_env.Set("HOME", m_run.Native("home"));
        // Without this variable the XDG default, .local/share below HOME, applies. The tests look
        // for the user's menu there, so a value inherited from the caller would break them.
        m_env.Unset("XDG_DATA_HOME");
        m_env.Set("XDG_CONFIG_HOME", m_run.Native("home/.config"));
        // The run folder's own entry stands first, and the all-users menu is expected there, not
        // in the real /usr/share.
        m_env.Set("XDG_DATA_DIRS", m_run.Native("system") + ":/usr/share");
        // The desktop exists before the installation, so an uninstall has to leave it in place.
        std::filesystem::create_directories(m_run.Native("home/Desktop"));
        std::filesystem::create_directories(m_run.Native("machine"));
        std::filesystem::create_directories(m_run.Native("user"));
        PlatRegSetStoreFolder(PLAT_REG_LOCAL_MACHINE, (m_run.Native("machine") + "/").c_str());
        PlatRegSetStoreFolder(PLAT_REG_CURRENT_USER, (m_run.Native("user") + "/").c_str());
        InResetForTests();
        InInit(INSTALL_TEXTS, Guid{});
        // Fixes the scope to the current user whatever account runs the tests; a root account must
        // not switch them to the all-users paths.
        InSetAllUsers(0);
        InSetItemHook(Hook);
        InSetMessageBox(InstallMessage);
        s_steps.clear();
        s_fail.clear();
        s_installMessages.clear();
        m_image = ReadFileBytes("/bin/true");
        // An empty image would equal what ReadFileBytes returns for a missing program, and the
        // content check would then pass without an installed file.
        ASSERT_FALSE(m_image.empty());
    }
    // The hooks, the scope and the store folders are set in the modules, not in the fixture
    // object. Left in place, they would make a later test in the same process call this file's
    // recorders and work on this test's registry folders.
    void TearDown() override {
        InSetItemHook(nullptr);
        InSetMessageBox(nullptr);
        InSetAllUsers(-1);
        InResetForTests();
        PlatRegSetStoreFolder(PLAT_REG_LOCAL_MACHINE, nullptr);
        PlatRegSetStoreFolder(PLAT_REG_CURRENT_USER, nullptr);
    }
    // Neither Games nor Games/Tarnholm exists yet, so the installation has to create both, and a
    // full uninstall or rollback has to remove both.
    bool Install() {
        return InInstall(m_image.data(), (unsigned)m_image.size(),
                         m_run.Wide("home/Games/Tarnholm/Vq").c_str(), false);
    }
    std::string Home(const std::string& rest) const { return m_run.Native("home/" + rest); }
    // The install steps that were done, and the uninstall steps, in the order they ran.
    std::vector<unsigned> Steps(bool install) const {
        std::vector<unsigned> indexes;
        for (const Step& step : s_steps)
            if (step.install == install) indexes.push_back(step.index);
        return indexes;
    }

    COsRunFolder m_run;
    COsTestEnv m_env;
    std::string m_image;
};

TEST_F(InInstallTest, InstallThenUninstallLeavesTheHomeAsItWas) {
    ASSERT_TRUE(Install());
    const std::string program = Home("Games/Tarnholm/Vq");
    EXPECT_EQ(ReadFileBytes(program), m_image);
    // Readable and executable for everyone, writable for the owner only; the exact comparison also
    // catches extra bits.
    EXPECT_EQ(std::filesystem::status(program).permissions(), std::filesystem::perms(0755));

    const std::string menu = Home(".local/share/applications/Tarnholm/");
    const std::string launcher = ReadFileBytes(menu + "Tarnholm.desktop");
    EXPECT_NE(launcher.find("Type=Application\n"), std::string::npos) << launcher;
    EXPECT_NE(launcher.find("Name=Tarnholm\n"), std::string::npos);
    EXPECT_NE(launcher.find("Exec=" + program + "\n"), std::string::npos) << launcher;
    const std::string web = ReadFileBytes(menu + "Tarnholm Web Site.desktop");
    EXPECT_NE(web.find("Type=Link\nName=Tarnholm Web Site\nURL=https://www.example.com/\n"),
              std::string::npos)
        << web;
    // The "/" of the display name became "-", so the launcher is one file in the menu folder and
    // not a file in a subfolder.
    EXPECT_TRUE(PathExists(menu + "Tarnholm-Support.desktop"));
    EXPECT_TRUE(PathExists(Home("Desktop/Tarnholm.desktop")));
    EXPECT_FALSE(PathExists(m_run.Native("system/applications"))); // all users' menu: only for root

    EXPECT_EQ(RegString(RegKeyCurrentUser(), FOLDER, u"Path"),
              OsTestNarrow(m_run.Wide("home/Games/Tarnholm/Vq").c_str()));
    // "Src" holds the path of the running program, here the test binary, and not the path of the
    // installed copy.
    wchar running[MAX_PATH];
    ASSERT_TRUE(PathGetExeName(running, MAX_PATH));
    EXPECT_EQ(RegString(RegKeyCurrentUser(), FOLDER, u"Src"), OsTestNarrow(running));
    EXPECT_FALSE(KeyExists(RegKeyLocalMachine(), u"Software\\Corvane"));
    wchar path[MAX_PATH];
    ASSERT_TRUE(InGetPath(MAX_PATH, path));
    EXPECT_EQ(std::u16string(path), m_run.Wide("home/Games/Tarnholm/Vq"));

    // These files are not part of the image. The Games folder can only disappear if the uninstall
    // removes them as well.
    for (const char* name : {"Vq.dat", "Vq.tmp", "first.log", "second.log"})
        WriteWithFolders(Home(std::string("Games/Tarnholm/") + name), "x");
    s_steps.clear();
    InUninstall();
    const std::vector<unsigned> undone = Steps(false);
    // Read backwards, the indexes must ascend, so they ran in descending order, such as 5, 4, 2.
    EXPECT_TRUE(std::is_sorted(undone.rbegin(), undone.rend()));
    EXPECT_FALSE(PathExists(Home("Games")));
    EXPECT_FALSE(PathExists(menu));
    EXPECT_FALSE(PathExists(Home("Desktop/Tarnholm.desktop")));
    EXPECT_TRUE(PathExists(Home("Desktop"))); // the user's own folder stays, empty or not
    EXPECT_FALSE(KeyExists(RegKeyCurrentUser(), u"Software\\Corvane"));
    EXPECT_FALSE(InGetPath(MAX_PATH, path));
    ASSERT_EQ(s_installMessages.size(), 1u);
    EXPECT_EQ(s_installMessages[0], "Tarnholm: Tarnholm has been uninstalled.");
}

// The mirror image of the per-user case: menu and registry values go to the machine's side, and
// each check has a counterpart showing that the user's side stayed untouched.
TEST_F(InInstallTest, RootInstallsForAllUsers) {
    InSetAllUsers(1);
    ASSERT_TRUE(Install());
    const std::string menu = m_run.Native("system/applications/Tarnholm/");
    EXPECT_TRUE(PathExists(menu + "Tarnholm.desktop"));
    EXPECT_TRUE(PathExists(menu + "Tarnholm Web Site.desktop"));
    EXPECT_FALSE(PathExists(Home(".local/share/applications")));
    EXPECT_FALSE(PathExists(Home("Desktop/Tarnholm.desktop"))); // the user's desktop is the other scope
    EXPECT_NE(RegString(RegKeyLocalMachine(), FOLDER, u"Path"), "");
    EXPECT_FALSE(KeyExists(RegKeyCurrentUser(), u"Software\\Corvane"));

    InUninstall();
    EXPECT_FALSE(PathExists(menu));
    EXPECT_FALSE(PathExists(Home("Games")));
    EXPECT_FALSE(KeyExists(RegKeyLocalMachine(), u"Software\\Corvane"));
}

// The cases share one home, so each has to leave it empty for the next: the first two by their
// rollback, the third by an explicit uninstall.
TEST_F(InInstallTest, AFailedStepIsUndoneWithEverythingBeforeItLastFirst) {
    struct Case {
        const char* fail;
        bool installed; // optional steps may fail
        bool launchers; // whether the menu's launcher is there afterwards
    };
    // The targets are matched in the form the hook receives them, with backslashes, and by their
    // ending, so the run folder's varying prefix does not matter.
    const Case cases[] = {
        {"Tarnholm\\Src", false, false},           // a required value of the registry folder
        {"Games\\Tarnholm\\Vq", false, false},     // the program itself
        {"Desktop\\Tarnholm.desktop", true, true}, // optional: the installation goes on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fail);
        s_steps.clear();
        s_fail = c.fail;
        EXPECT_EQ(Install(), c.installed);
        EXPECT_EQ(PathExists(Home(".local/share/applications/Tarnholm/Tarnholm.desktop")), c.launchers);
        EXPECT_FALSE(PathExists(Home("Desktop/Tarnholm.desktop")));
        if (c.installed) {
            // A refused optional step must not set off a rollback, so no uninstall step may have
            // run so far.
            EXPECT_TRUE(Steps(false).empty());
            s_fail.clear();
            InUninstall();
            continue;
        }
        // Every step that was done is undone, in reverse order; nothing else is.
        std::vector<unsigned> done;
        // Hook recorded the refused step as well; it is dropped here because it was never carried
        // out and so must not be undone.
        for (const Step& step : s_steps)
            if (step.install && step.target.find(c.fail) == std::string::npos) done.push_back(step.index);
        std::vector<unsigned> undone = Steps(false);
        // Undoing 2, 1, 0 becomes 0, 1, 2 and can be compared directly with the order of
        // installation.
        std::reverse(undone.begin(), undone.end());
        EXPECT_EQ(undone, done);
        EXPECT_FALSE(PathExists(Home("Games")));
        EXPECT_FALSE(KeyExists(RegKeyCurrentUser(), u"Software\\Corvane"));
    }
}

namespace {
std::vector<std::string> s_checked;
bool s_writable;
// Stands in for the system's check: it notes which folder was asked about and gives the answer the
// test has set.
bool Writable(const wchar* folder) {
    s_checked.push_back(OsTestNarrow(folder));
    return s_writable;
}
} // namespace

// Nothing asks for root: a folder the player can write goes on, one that cannot be written stops with
// text 5 (CI runs as root, so "cannot be written" comes from the seam).
TEST_F(InInstallTest, CheckAdminAsksOnlyForAWritableFolder) {
    // A recorded "Path" is enough to count as an earlier installation, and the default folder is
    // then derived from it.
    HRegKey user = RegKeyCreate(RegKeyCurrentUser(), FOLDER, REG_KEY_ALL_ACCESS);
    RegSetString(user, u"Path", m_run.Wide("home/Games/Tarnholm/Vq").c_str());
    RegKeyClose(user);
    wchar folder[MAX_PATH];
    InGetDefaultFolder(MAX_PATH, folder);
    EXPECT_NE(OsTestNarrow(folder).find("Games"), std::string::npos); // the recorded installation's
    ASSERT_TRUE(PlatPathCreateDir(folder));
    EXPECT_EQ(InCheckAdmin(), 1u); // the system's check on a folder of ours
    EXPECT_TRUE(s_installMessages.empty());

    InSetWritable(Writable);
    for (bool writable : {true, false}) {
        SCOPED_TRACE(writable);
        s_writable = writable;
        s_checked.clear();
        s_installMessages.clear();
        // Created anew in each pass, so the count below covers one call of InCheckAdmin.
        CLogRecorder log;
        EXPECT_EQ(InCheckAdmin(), writable ? 1u : 0u);
        // Exactly one folder is checked, and it is the default folder.
        EXPECT_EQ(s_checked, std::vector<std::string>{OsTestNarrow(folder)});
        EXPECT_EQ(s_installMessages, writable ? std::vector<std::string>{}
                                              : std::vector<std::string>{std::string(INSTALL_TEXTS[0]) +
                                                                         ": " + INSTALL_TEXTS[5]});
        EXPECT_EQ(log.Count(LOG_ERROR, "InCheckAdmin"), writable ? 0u : 1u);
        InRelaunchElevated(); // starts nothing
    }
    // TearDown does not name this seam, so the test takes its function out itself.
    InSetWritable(nullptr);
}

TEST_F(InInstallTest, TerritoryAndChaptersLiveWhereTheInstallationIs) {
    // With neither key present the answer is -1.
    EXPECT_EQ(InGetTerritory(), -1);
    InSetChapter(3); // no installation: nothing is written
    EXPECT_FALSE(KeyExists(RegKeyCurrentUser(), FOLDER));

    HRegKey machine = RegKeyCreate(RegKeyLocalMachine(), FOLDER, REG_KEY_ALL_ACCESS);
    HRegKey user = RegKeyCreate(RegKeyCurrentUser(), FOLDER, REG_KEY_ALL_ACCESS);
    // The user's key exists but holds no such value, so the machine's 7 is found; once the user
    // has 5, that wins.
    RegSetDword(machine, u"Territory", 7);
    EXPECT_EQ(InGetTerritory(), 7);
    RegSetDword(user, u"Territory", 5);
    EXPECT_EQ(InGetTerritory(), 5); // the current user's first

    // "Path" goes to the user's key only and "CD" to the machine's only, which shows that writing
    // follows "Path" while the disc path is still found under the other root.
    RegSetString(user, u"Path", u"\\games\\Vq");
    RegSetString(machine, u"CD", u"\\media\\disc");
    InSetChapter(3);
    InSetTerritory(9);
    EXPECT_EQ(RegString(RegKeyCurrentUser(), FOLDER, u"Chapter 3"), "1");
    EXPECT_EQ(RegString(RegKeyLocalMachine(), FOLDER, u"Chapter 3"), ""); // no "Path" there
    uint32_t territory = 0;
    EXPECT_TRUE(RegGetDword(user, u"Territory", &territory));
    EXPECT_EQ(territory, 9u);
    wchar cd[MAX_PATH];
    InGetCdPath(cd, MAX_PATH);
    EXPECT_EQ(std::u16string(cd), u"\\media\\disc");
    RegKeyClose(machine);
    RegKeyClose(user);
}

// Exec passes through two layers of escaping from the Desktop Entry format. Inside quotes, a
// double quote, backtick, dollar sign or backslash gets a backslash, and then each backslash is
// doubled as in any string value. So $ ends up behind two backslashes, and one backslash becomes
// four. A percent sign is doubled because it starts a field code, which needs no quotes.
TEST(InLauncher, TheCommandLineAndTheNamesAreEscaped) {
    COsTestFolder folder;
    struct Case {
        const char* name;
        const char* target;
        std::vector<const char*> args;
        const char* nameLine;
        const char* execLine;
    };
    const Case cases[] = {
        {"Tarnholm", "/opt/game/Vq", {}, "Name=Tarnholm", "Exec=/opt/game/Vq"},
        {"Tarnholm", "/opt/My Games/Vq", {}, "Name=Tarnholm", "Exec=\"/opt/My Games/Vq\""},
        {"Tarnholm", "/opt/50%/Vq", {}, "Name=Tarnholm", "Exec=/opt/50%%/Vq"},
        {"Tarnholm", "/opt/a\"b$c`d/Vq", {}, "Name=Tarnholm", "Exec=\"/opt/a\\\\\"b\\\\$c\\\\`d/Vq\""},
        {"Tarnholm", "/opt/back\\slash/Vq", {}, "Name=Tarnholm", "Exec=\"/opt/back\\\\\\\\slash/Vq\""},
        {"Tarnholm", "/opt/Vq;rm -rf ~", {}, "Name=Tarnholm", "Exec=\"/opt/Vq;rm -rf ~\""},
        {"Tarnholm",
         "/opt/Vq",
         {"-windowed", "two words", ""},
         "Name=Tarnholm",
         "Exec=/opt/Vq -windowed \"two words\" \"\""},
        {"Tarn\nholm\\",
         "/opt/Vq\nTerminal=true",
         {},
         "Name=Tarn\\nholm\\\\",
         "Exec=\"/opt/Vq\\nTerminal=true\""},
        {" lead", "/opt/Vq", {}, "Name=\\slead", "Exec=/opt/Vq"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        std::vector<const char*> args = c.args;
        // The writer gets no count, so a null pointer has to end the list, even when there are no
        // arguments.
        args.push_back(nullptr);
        const std::string path = folder.Native("launcher.desktop");
        ASSERT_TRUE(PlatShellWriteLauncher(path.c_str(), c.name, c.target, args.data()));
        const std::string text = ReadFileBytes(path);
        // The whole file is compared, so a line break in a name or target cannot slip in a line of
        // its own: "Terminal=true" has to stay inside the Exec value.
        EXPECT_EQ(text, std::string("[Desktop Entry]\nType=Application\n") + c.nameLine + "\n" + c.execLine +
                            "\nTerminal=false\n");
    }
    const std::string link = folder.Native("link.desktop");
    ASSERT_TRUE(PlatShellWriteLink(link.c_str(), "Web", "https://example.com/\nExec=x"));
    EXPECT_EQ(ReadFileBytes(link),
              "[Desktop Entry]\nType=Link\nName=Web\nURL=https://example.com/\\nExec=x\n");
    // The writer does not create the missing folder; it reports failure.
    EXPECT_FALSE(
        PlatShellWriteLink(folder.Native("missing/link.desktop").c_str(), "Web", "https://example.com/"));
}

} // namespace
