// OsRegTest.cpp: registry keys and values in stores under temporary folders: reading rules, a store not made
// yet, writes that outlive the process, the program-string lookup order, and stores that must never be damaged.
#include "Base/Os/Win32/OsReg.h"

#include "Base/Os/Tests/OsTestFolder.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Platform/Registry/PlatRegistry.h"
#include "Platform/Registry/PlatRegistryLocal.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Exercises the registry calls against real store files in two temporary folders, one for the
// machine root and one for the user root. SetUp points both roots at those folders before each
// test body, so a test starts with empty stores and leaves the player's own settings alone. The
// tests write and read through key handles, and some go round the interface to look at or prepare
// Registry.txt itself. The store folders are process-wide state, so TearDown must put them back
// before the folders disappear.
class OsReg : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_machine.Ok() && m_user.Ok());
        // Native() ends without a separator, so one is added here to form the folder prefix.
        PlatRegSetStoreFolder(PLAT_REG_LOCAL_MACHINE, (m_machine.Native() + "/").c_str());
        PlatRegSetStoreFolder(PLAT_REG_CURRENT_USER, (m_user.Native() + "/").c_str());
    }
    // Runs before the fixture's members are destroyed, so both roots have let go of the folders by
    // the time COsTestFolder removes them.
    void TearDown() override {
        PlatRegSetStoreFolder(PLAT_REG_LOCAL_MACHINE, nullptr);
        PlatRegSetStoreFolder(PLAT_REG_CURRENT_USER, nullptr);
    }
    // Reads the raw bytes of the user's store in binary mode, so that line ends and bytes that are
    // not valid text compare exactly. A file that cannot be opened gives an empty string.
    std::string UserStore() const {
        std::ifstream file(m_user.Native("Registry.txt"), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    COsTestFolder m_machine, m_user;
};

TEST_F(OsReg, ReadRules) {
    HRegKey key = RegKeyCreate(RegKeyCurrentUser(), u"Software\\Corvane\\Tarnholm", REG_KEY_ALL_ACCESS);
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(RegSetString(key, u"Path", u"\\games\\Tarnholm"));
    EXPECT_TRUE(RegSetDword(key, u"Territory", 2));
    // An empty string is a stored value: reading it succeeds, whereas a missing value fails,
    // though both leave an empty buffer.
    EXPECT_TRUE(RegSetString(key, u"Empty", u""));

    wchar text[64];
    uint32_t number = 99;
    EXPECT_TRUE(RegGetString(key, u"PATH", arrsize(text), text)); // names fold "A".."Z"
    EXPECT_EQ(std::u16string(text), u"\\games\\Tarnholm");
    EXPECT_TRUE(RegGetString(key, u"Empty", arrsize(text), text));
    EXPECT_EQ(text[0], 0);
    EXPECT_TRUE(RegGetDword(key, u"Territory", &number));
    EXPECT_EQ(number, 2u);

    struct Case {
        const wchar* value;
        unsigned chars;
    };
    const Case empties[] = {
        {u"Territory", 64}, // a number read as a string
        {u"Path", 15},      // 15 characters need 16 places: refused whole, never cut
        {u"Missing", 64},
    };
    // The buffer is refilled with '#' for each case, so the zeros found afterwards must come from
    // the failed call. Both ends are checked: for "Path" with 15 places these are text[0] and
    // text[14].
    for (const Case& c : empties) {
        SCOPED_TRACE(OsTestNarrow(c.value));
        std::fill(text, text + arrsize(text), u'#');
        EXPECT_FALSE(RegGetString(key, c.value, c.chars, text));
        EXPECT_EQ(text[0], 0);
        EXPECT_EQ(text[c.chars - 1], 0);
    }
    EXPECT_TRUE(RegGetString(key, u"Path", 16, text)); // exactly fits
    // 99 is a marker again: a failed number read must store 0, not leave the caller's old value in
    // place.
    number = 99;
    EXPECT_FALSE(RegGetDword(key, u"Path", &number));
    EXPECT_EQ(number, 0u);
    RegKeyClose(key);

    // A null key reads and writes nothing.
    EXPECT_FALSE(RegGetString(nullptr, u"Path", arrsize(text), text));
    EXPECT_FALSE(RegSetDword(nullptr, u"x", 1));
    EXPECT_FALSE(RegKeyDelete(nullptr, u"Software"));
    // Closing a null key or a predefined root has no result to check; the calls only have to
    // return.
    RegKeyClose(nullptr);
    RegKeyClose(RegKeyCurrentUser());
}

TEST_F(OsReg, ValuesOutliveTheProcess) {
    // The child ends through _exit without closing its key, so neither destructors nor RegKeyClose
    // can do the saving. The values must already be in the file when the set calls return.
    EXPECT_EXIT(
        {
            HRegKey key = RegKeyCreate(RegKeyCurrentUser(), u"Software\\Tarnholm", REG_KEY_ALL_ACCESS);
            bool ok = key && RegSetString(key, u"Name", u"caf\u00e9 \"q\" \\ \n\xd800 \U0001F600") &&
                      RegSetDword(key, u"Count", 0xDEADBEEF);
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The lower-case path opens the key that was created as "Software\Tarnholm", so key names fold
    // case as value names do.
    HRegKey key = RegKeyOpen(RegKeyCurrentUser(), u"software\\tarnholm", REG_KEY_READ);
    ASSERT_NE(key, nullptr);
    wchar text[64];
    ASSERT_TRUE(RegGetString(key, u"Name", arrsize(text), text));
    // The text mixes what a text store finds hard to hold: quotes, a backslash, a line feed, an
    // unpaired surrogate and a character outside the 16-bit range. All must come back unchanged.
    EXPECT_EQ(std::u16string(text), u"caf\u00e9 \"q\" \\ \n\xd800 \U0001F600");
    uint32_t number = 0;
    EXPECT_TRUE(RegGetDword(key, u"Count", &number));
    EXPECT_EQ(number, 0xDEADBEEFu);
    // Opened for reading only: writes are refused.
    EXPECT_FALSE(RegSetDword(key, u"Count", 1));
    RegKeyClose(key);

    struct stat info;
    ASSERT_EQ(stat(m_user.Native("Registry.txt").c_str(), &info), 0);
    // Only the owner may read or write the store; the mask drops the file-type bits before
    // comparing. No "Registry.txt.tmp" may remain beside it either.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_NE(access(m_user.Native("Registry.txt.tmp").c_str(), F_OK), 0);
}

TEST_F(OsReg, ProgramStringLooksAtTheMachineFirst) {
    // "junk" shows that the call empties the buffer itself when neither root has the program's
    // key.
    wchar text[64] = u"junk";
    RegGetProgramString(u"Zidovode", u"MusicPath", text, arrsize(text));
    EXPECT_EQ(text[0], 0);

    HRegKey user = RegKeyCreate(RegKeyCurrentUser(), u"Software\\Zidovode", REG_KEY_ALL_ACCESS);
    RegSetString(user, u"MusicPath", u"user");
    RegGetProgramString(u"Zidovode", u"MusicPath", text, arrsize(text));
    EXPECT_EQ(std::u16string(text), u"user");

    // The machine's key decides once it exists, even without the value.
    HRegKey machine = RegKeyCreate(RegKeyLocalMachine(), u"Software\\Zidovode", REG_KEY_ALL_ACCESS);
    RegGetProgramString(u"Zidovode", u"MusicPath", text, arrsize(text));
    EXPECT_EQ(text[0], 0);
    RegSetString(machine, u"MusicPath", u"machine");
    // Both roots now hold the value, and the machine's wins over the user's.
    RegGetProgramString(u"Zidovode", u"MusicPath", text, arrsize(text));
    EXPECT_EQ(std::u16string(text), u"machine");
    RegKeyClose(user);
    RegKeyClose(machine);
}

TEST_F(OsReg, DeletingKeysAndValues) {
    HRegKey key = RegKeyCreate(RegKeyCurrentUser(), u"A\\B\\C", REG_KEY_ALL_ACCESS);
    ASSERT_NE(key, nullptr);
    RegSetDword(key, u"v", 1);
    HRegKey parent = RegKeyOpen(RegKeyCurrentUser(), u"A\\B", REG_KEY_READ); // levels made on the way
    EXPECT_NE(parent, nullptr);
    RegKeyClose(parent);
    // C still exists below B, so the delete is refused and the key handle stays usable for the
    // steps that follow.
    EXPECT_FALSE(RegKeyDelete(RegKeyCurrentUser(), u"A\\B")); // it has a sub-key
    // "V" removes the value stored as "v"; the second delete then finds nothing and reports false.
    EXPECT_TRUE(RegValueDelete(key, u"V"));
    EXPECT_FALSE(RegValueDelete(key, u"v"));
    RegSetDword(key, u"w", 2);
    RegKeyClose(key);
    // A value does not protect a key as a sub-key does: C still holds "w" and is deleted with it.
    EXPECT_TRUE(RegKeyDelete(RegKeyCurrentUser(), u"A\\B\\C"));
    EXPECT_EQ(RegKeyOpen(RegKeyCurrentUser(), u"A\\B\\C", REG_KEY_READ), nullptr);
    key = RegKeyCreate(RegKeyCurrentUser(), u"A\\B\\C", REG_KEY_ALL_ACCESS);
    uint32_t number = 5;
    EXPECT_FALSE(RegGetDword(key, u"w", &number)); // the old key's values went with it
    RegKeyClose(key);
    // Checks the file as well as the interface: the deleted value's name must be gone from the
    // stored text.
    EXPECT_EQ(UserStore().find("\"v\""), std::string::npos);
}

std::vector<std::u16string> s_errors;
// A log handler that keeps only errors. It copies the text into s_errors, so the test can read it
// after the handler is removed.
unsigned CollectErrors(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR) s_errors.push_back((const char16_t*)text);
    return 0;
}

TEST_F(OsReg, AStoreWhoseFolderIsNotMadeYetReadsEmptyWithoutAnError) {
    // A new player's first run: the configuration folder is made by the first write.
    PlatRegSetStoreFolder(PLAT_REG_CURRENT_USER, (m_user.Native("new/Tarnholm") + "/").c_str());
    s_errors.clear();
    LogAddHandler(CollectErrors);
    // Failing to find a key or a value is expected here; what matters is that neither call logs an
    // error while the folder is absent.
    EXPECT_EQ(RegKeyOpen(RegKeyCurrentUser(), u"Software\\X", REG_KEY_READ), nullptr);
    uint32_t number = 0;
    EXPECT_FALSE(RegGetDword(RegKeyCurrentUser(), u"x", &number));
    LogRemoveHandler(CollectErrors);
    // The message after << is evaluated only when the check fails, so s_errors[0] is not touched
    // while the list is empty.
    EXPECT_TRUE(s_errors.empty()) << std::string(s_errors[0].begin(), s_errors[0].end());
    EXPECT_TRUE(RegSetDword(RegKeyCurrentUser(), u"x", 7));
    EXPECT_TRUE(RegGetDword(RegKeyCurrentUser(), u"x", &number));
    EXPECT_EQ(number, 7u);
}

TEST_F(OsReg, LinesItCannotReadAreKept) {
    {
        std::ofstream file(m_user.Native("Registry.txt"), std::ios::binary);
        // One readable value stands among a note, a line without the store's syntax and a name
        // holding the byte 0xFF, which is not valid UTF-8. The number is hexadecimal: 0000002A
        // reads as 42.
        file << "; a note\n[\"K\"]\n\"old\"=dword:0000002A\ngarbage = 1\n\"bad\xff\"=sz:\"x\"\n";
    }
    HRegKey key = RegKeyOpen(RegKeyCurrentUser(), u"K", REG_KEY_ALL_ACCESS);
    ASSERT_NE(key, nullptr);
    uint32_t number = 0;
    EXPECT_TRUE(RegGetDword(key, u"old", &number));
    EXPECT_EQ(number, 42u);
    EXPECT_TRUE(RegSetString(key, u"new", u"n"));
    RegKeyClose(key);
    // Adding "new" changed the store, so these searches show that the unreadable lines survive a
    // write byte for byte.
    std::string store = UserStore();
    EXPECT_NE(store.find("; a note\n"), std::string::npos);
    EXPECT_NE(store.find("garbage = 1\n"), std::string::npos);
    EXPECT_NE(store.find("\"bad\xff\"=sz:\"x\"\n"), std::string::npos);
    EXPECT_NE(store.find("\"new\"=sz:\"n\"\n"), std::string::npos);
}

TEST_F(OsReg, UnreadableStoreIsNeverWrittenOver) {
    // The store's name taken by a folder: it cannot be read, so no change may replace it.
    ASSERT_EQ(mkdir(m_user.Native("Registry.txt").c_str(), 0700), 0);
    EXPECT_EQ(RegKeyCreate(RegKeyCurrentUser(), u"Software\\X", REG_KEY_ALL_ACCESS), nullptr);
    EXPECT_FALSE(RegSetDword(RegKeyCurrentUser(), u"x", 1));
    struct stat info;
    ASSERT_EQ(stat(m_user.Native("Registry.txt").c_str(), &info), 0);
    // Still a folder after both refused changes, so nothing was put in its place.
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The other root is a store of its own and still works.
    HRegKey machine = RegKeyCreate(RegKeyLocalMachine(), u"Software\\X", REG_KEY_ALL_ACCESS);
    EXPECT_NE(machine, nullptr);
    RegKeyClose(machine);
}

} // namespace
