// DnProgramTest.cpp: a new program file is started only when the deployment allows it and the bytes about
// to run are an executable of this machine that this run received, checked, from the current file server;
// a copy left by an earlier run is fetched again; the windowless update reports the patch, never the
// manifest.
#include "Vq/Download/DnArt.h"
#include "Vq/Download/DnLocal.h"
#include "Vq/Download/DnSplash.h"
#include "Vq/Download/Download.h"
#include "Vq/Download/Tests/DnFakeClient.h"

#include "Base/Os/Tests/OsTestFolder.h"
#include "Base/Os/Win32/Install/In.h"
#include "Base/Os/Win32/Install/InLocal.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Exe/Archive.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Platform/Clock/PlatClockFake.h"
#include "Platform/Registry/PlatRegistryLocal.h"
#include "Platform/Window/PlatWindow.h"
#include "Vq/Const/Const.h"

#include <gtest/gtest.h>

#include <cstring>
#include <elf.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The update cases announce this id as the program file on offer. The installer cases use
// ConstProgramFileId() instead, the id of the running program.
const uint32_t NEW_PROGRAM = 387426;

struct Started {
    Bytes image;
    std::u16string target;
    bool imageFlag;
};
std::vector<Started> s_started;

// Stands in for writing and running the program, so no process starts. The image and target are
// copied, since the caller's buffers need not outlive the call.
void RecordStart(const void* image, unsigned count, const wchar* target, bool imageFlag) {
    s_started.push_back({Bytes((const uint8_t*)image, (const uint8_t*)image + count), target, imageFlag});
}

// A 64-bit little-endian ELF header of type and machine, then a few bytes of code.
Bytes Elf(uint16_t type = ET_DYN, uint16_t machine = EM_X86_64, uint8_t elfClass = ELFCLASS64) {
    // Fields not set below stay zero, so the image has no program or section headers and could not
    // really be loaded. It only has to satisfy checks of the header.
    Elf64_Ehdr header = {};
    memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = elfClass;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = type;
    header.e_machine = machine;
    header.e_version = EV_CURRENT;
    // The struct's raw bytes are taken, which agrees with the little-endian mark above only on a
    // little-endian host. The header is 64 bytes, so an image from here is 67 bytes long.
    // ELFCLASS32 changes the class byte alone, not this layout.
    Bytes bytes((const uint8_t*)&header, (const uint8_t*)&header + sizeof(header));
    for (uint8_t b : {0x31, 0xC0, 0xC3}) bytes.push_back(b);
    return bytes;
}

// The image the running program's own stands for: one byte more than any other case's.
Bytes OwnBuild() {
    Bytes bytes = Elf();
    bytes.push_back(0x90);
    return bytes;
}

// Works on its own copy. Cutting to 40 bytes keeps the identification, type and machine but ends
// inside the 64-byte header, so only a check of the length can refuse it.
Bytes Cut(Bytes bytes, size_t count) {
    bytes.resize(count);
    return bytes;
}

// The checksum runs over the contents and then on over the four bytes of the id, so the same bytes
// stored under another id get another word. It has to agree with the downloader's own sum, or the
// cases that should run would be refused.
uint32_t CheckWord(uint32_t fileId, const Bytes& bytes) {
    uint8_t id[4];
    ArchivePut32(id, fileId);
    return CrcCompute(CrcCompute(0, bytes.data(), (unsigned)bytes.size()), id, sizeof(id));
}

// Reading empties the queue, so each call counts only the lines since the one before. Lines of
// other severities are dropped on the way.
unsigned ErrorLines(LogQueue queue) {
    unsigned severity, errors = 0;
    while (LogQueueRead(queue, &severity)) errors += severity == LOG_ERROR;
    return errors;
}

class DnProgram : public ::testing::Test {
protected:
    // Why held for the suite: its cases make splash windows again and again, which share the art's decoded
    // pictures while someone holds them.
    static void SetUpTestSuite() {
        for (const DnArtBytes* art : {&DN_ART_SPLASH, &DN_ART_LOGO, &DN_ART_BAR})
            s_art.push_back(DnPictureShared(art->bytes, art->count));
    }
    static void TearDownTestSuite() { s_art.clear(); }
    // DnSetup inherits the static set-up and tear-down, so the list is filled and cleared for that
    // suite as well.
    static inline std::vector<std::shared_ptr<const DnPictureData>> s_art;
    // The order matters: the base has to be set before the archive opens there, and the fake's
    // Install resets the downloader's state, so enabling the download comes after it.
    void SetUp() override {
        ASSERT_TRUE(m_folder.Ok());
        PlatClockFakeStart(1000, 0);
        DnArchiveTestSetBase(m_folder.Wide("Vq").c_str());
        ASSERT_EQ(DnArchiveOpen(1), 1u);
        DnFakeClient::Install();
        DownloadSetEnabled(1);
        DnProgramTestSetWriteAndRun(RecordStart);
        s_started.clear();
        m_log = LogQueueCreate(0);
    }
    // The hooks are process-wide and go back to their defaults here, so that later suites in the
    // same process do not reach this suite's recorder, fake client or archive folder.
    void TearDown() override {
        LogQueueDestroy(m_log);
        DownloadSetRunDownloadedProgram(0);
        DnProgramTestSetWriteAndRun(nullptr);
        DnFakeClient::Remove();
        DnArchiveRelease();
        DnArchiveTestSetBase(nullptr);
        PlatClockFakeStop();
    }
    static DnFakeClient& Fc() { return DnFakeClient::Get(); }
    // Leaves the file in the archive without an entry in the fake's received list, which is
    // exactly how a copy from an earlier run looks to the downloader.
    static void Store(uint32_t fileId, const Bytes& bytes) {
        HFile file = FileOpenId(DnArchiveGetInterface(), fileId, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(file, nullptr);
        FileWrite(file, bytes.data(), (unsigned)bytes.size());
        HandleClose(file);
    }
    // The file as the archive work leaves it: stored, and known as received now with its check word.
    static void Receive(uint32_t fileId, const Bytes& bytes) {
        Store(fileId, bytes);
        Fc().received[fileId] = CheckWord(fileId, bytes);
    }
    unsigned Errors() { return ErrorLines(m_log); }

    COsTestFolder m_folder;
    LogQueue m_log = nullptr;
};

// A row starts from a complete, valid receipt; its change or its bytes then spoil one condition,
// so a wrong result points to the check responsible. The first two rows show that both
// position-independent and fixed-address executables pass.
TEST_F(DnProgram, OnlyACheckedExecutableFromTheCurrentServerRuns) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::function<void()> after; // what differs from a sound receipt
        bool runs;
    };
    const Case cases[] = {
        {"a checked executable", Elf(), [] {}, true},
        {"a fixed-address executable", Elf(ET_EXEC), [] {}, true},
        {"not received in this run", Elf(), [] { Fc().received.clear(); }, false},
        {"from another server", Elf(), [] { Fc().receivedFrom.port ^= 1; }, false},
        {"no current server", Elf(), [] { Fc().hasCurrent = false; }, false},
        {"a check word that does not match", Elf(), [] { Fc().received[NEW_PROGRAM] ^= 1; }, false},
        {"bytes changed in the archive after storing", Elf(),
         [] {
             // Only the last byte changes, 0xC3 to 0x3C, and the check word stays that of the
             // original. The header is still valid, so the refusal has to come from summing the
             // archive's bytes again at the time of the start.
             Bytes changed = Elf();
             changed.back() ^= 0xFF;
             Store(NEW_PROGRAM, changed);
         },
         false},
        {"gone from the archive", Elf(), [] { FileDelete(DnArchiveGetInterface(), NEW_PROGRAM); }, false},
        {"no executable", Bytes{'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'}, [] {}, false},
        {"a header cut short", Cut(Elf(), 40), [] {}, false},
        {"another machine", Elf(ET_DYN, EM_AARCH64), [] {}, false},
        {"32-bit", Elf(ET_DYN, EM_X86_64, ELFCLASS32), [] {}, false},
        {"a relocatable object", Elf(ET_REL), [] {}, false},
        // The running program's image is this build: started, it would fetch and start the next copy.
        {"this same build", OwnBuild(), [] {}, false},
    };
    const std::string own = m_folder.Native("Own");
    const Bytes ownBytes = OwnBuild();
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before it is named as the running program's image.
    std::ofstream(own, std::ios::binary)
        .write((const char*)ownBytes.data(), (std::streamsize)ownBytes.size());
    DnProgramTestSetOwnImage(own.c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the receipts and server changes of the previous row, which would otherwise spoil
        // this one.
        DnFakeClient::Install();
        s_started.clear();
        // Called for its side effect: it empties the log, so the count below belongs to this row.
        Errors();
        Receive(NEW_PROGRAM, c.bytes);
        // Has to follow Receive, which would otherwise write the removed receipt or altered check
        // word afresh and undo the change.
        c.after();
        // The second argument, 1, is expected to reach the start as imageFlag, checked below.
        EXPECT_EQ(DnProgramRun(NEW_PROGRAM, 1), c.runs);
        EXPECT_EQ(Errors(), c.runs ? 0u : 1u);
        // An ASSERT, since the lines below index the first element.
        ASSERT_EQ(s_started.size(), c.runs ? 1u : 0u);
        if (!c.runs) continue;
        EXPECT_EQ(s_started[0].image, c.bytes);
        EXPECT_TRUE(s_started[0].imageFlag);
        const std::u16string& target = s_started[0].target;
        // Only the end of the path is compared, because the folder in front of it differs from run
        // to run.
        EXPECT_EQ(target.substr(target.size() - 3), u"\\Vq") << std::string(target.begin(), target.end());
    }
    DnProgramTestSetOwnImage(nullptr);
}

// Both copies hold the same bytes, so what decides is the receipt of this run and not the
// contents. Neither the deletion nor an absent file counts as an error.
TEST_F(DnProgram, ACopyFromAnEarlierRunIsFetchedAgain) {
    Store(NEW_PROGRAM, Elf());
    DnProgramForgetEarlier(NEW_PROGRAM);
    EXPECT_FALSE(FileExists(DnArchiveGetInterface(), NEW_PROGRAM, 0));
    Receive(NEW_PROGRAM, Elf()); // what this run received stays
    DnProgramForgetEarlier(NEW_PROGRAM);
    EXPECT_TRUE(FileExists(DnArchiveGetInterface(), NEW_PROGRAM, 0));
    DnProgramForgetEarlier(NEW_PROGRAM + 1); // absent: nothing happens
    EXPECT_EQ(Errors(), 0u);
}

// The windowless update moves one step with each poll, and the test walks through them. The first
// poll finds the new program, drops the old copy and asks for the file; the second is still
// waiting. Once the file is received and its task complete, the third still reports the executable
// state and the fourth starts the program or fails. When not allowed, the first poll already
// fails.
TEST_F(DnProgram, TheWindowlessUpdateFetchesAndStartsANewProgramOnlyWhenAllowed) {
    struct Case {
        const char* name;
        uint32_t allowed;
        bool sound; // the received file passes its checks
        uint32_t end;
        unsigned programRequests;
    };
    const Case cases[] = {
        {"off: nothing is fetched", 0, true, DOWNLOAD_STATE_FAILED, 0},
        {"on: fetched and started", 1, true, DOWNLOAD_STATE_PATCHED, 1},
        {"on, but the file fails its checks", 1, false, DOWNLOAD_STATE_FAILED, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DnFakeClient::Install();
        // Needed again for each row, as Install has just reset the downloader's state.
        DownloadSetEnabled(1);
        s_started.clear();
        Errors();
        Store(NEW_PROGRAM, Bytes{1, 2, 3}); // left by an earlier run
        DownloadSetRunDownloadedProgram(c.allowed);
        DownloadAttachArchive(0, 0);
        // The question for the current program file is answered at once, so the first poll can
        // already act on the id.
        Fc().programState = FILECLI_STATE_COMPLETE;
        Fc().programFileId = NEW_PROGRAM;
        uint32_t state = DownloadHeadlessPoll();
        if (c.allowed) {
            EXPECT_EQ(state, DOWNLOAD_STATE_EXECUTABLE);
            EXPECT_FALSE(FileExists(DnArchiveGetInterface(), NEW_PROGRAM, 0)); // the earlier copy went
            EXPECT_EQ(DownloadHeadlessPoll(), DOWNLOAD_STATE_EXECUTABLE);      // still downloading
            Receive(NEW_PROGRAM, c.sound ? Elf() : Bytes{'n', 'o'});
            // The number handed out last, which is the program request's. After a fresh Install
            // that request got task 1 and nextTask stands at 2, so this marks task 1 as complete.
            Fc().taskStates[Fc().nextTask - 1] = FILECLI_STATE_COMPLETE;
            EXPECT_EQ(DownloadHeadlessPoll(), DOWNLOAD_STATE_EXECUTABLE); // the finished download is shown
            state = DownloadHeadlessPoll();
        }
        EXPECT_EQ(state, c.end);
        EXPECT_EQ(DownloadHeadlessPoll(), c.end); // and stays there: never the manifest after a patch
        EXPECT_EQ(Fc().programRequests, c.programRequests);
        // The manifest would be asked for through an archive request, so an empty list shows that
        // the update never got that far.
        EXPECT_TRUE(Fc().requests.empty());
        EXPECT_EQ(s_started.size(), c.end == DOWNLOAD_STATE_PATCHED ? 1u : 0u);
        // A refusal because of the setting is logged once, just like a file that fails its checks.
        EXPECT_EQ(Errors(), c.end == DOWNLOAD_STATE_FAILED ? 1u : 0u);
    }
}

// Unlike the polled update, the whole run happens inside one call of the loop, so the received
// file, the offered id and the end of the download are all laid out beforehand.
TEST_F(DnProgram, TheSplashUpdateFetchesAndStartsANewProgramOnlyWhenAllowed) {
    struct Case {
        const char* name;
        uint32_t allowed;
        Bytes received;            // empty: nothing received in this run (only an earlier run's copy)
        EFileCliState programTask; // how the program file's download ends
        uint32_t end;
        unsigned programRequests;
    };
    const Case cases[] = {
        {"off: nothing is fetched", 0, Elf(), FILECLI_STATE_COMPLETE, DOWNLOAD_UPDATE_STOP, 0},
        {"on: fetched and started", 1, Elf(), FILECLI_STATE_COMPLETE, DOWNLOAD_UPDATE_PATCHED, 1},
        {"on, but no program for this machine", 1, Bytes{'n', 'o'}, FILECLI_STATE_COMPLETE,
         DOWNLOAD_UPDATE_STOP, 1},
        {"on, but only an earlier run's copy", 1, Bytes{}, FILECLI_STATE_COMPLETE, DOWNLOAD_UPDATE_STOP, 1},
        {"on, but the download fails", 1, Elf(), FILECLI_STATE_CONNECT_FAILURE, DOWNLOAD_UPDATE_STOP, 1},
    };
    // SDL reads this when its video part starts, so it has to be set before PlatWindowInit. The
    // dummy driver needs no display, and the last argument replaces a value already in the
    // environment.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_TRUE(PlatWindowInit());
    DnSplashTestSetProgramPath(m_folder.Wide("Vq").c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DnFakeClient::Install();
        DownloadSetEnabled(1);
        s_started.clear();
        Errors();
        // An empty image selects the earlier run's case: a perfectly good executable is stored,
        // but without a receipt, so only its origin can keep it from being started.
        if (c.received.empty())
            Store(NEW_PROGRAM, Elf());
        else
            Receive(NEW_PROGRAM, c.received);
        DownloadSetRunDownloadedProgram(c.allowed);
        DownloadAttachArchive(0, 0);
        Fc().programState = FILECLI_STATE_COMPLETE;
        Fc().programFileId = NEW_PROGRAM;
        // The program request is the first one after Install and will get task 1, so its end can
        // be fixed before the loop makes it.
        Fc().taskStates[1] = c.programTask;
        // The first argument is 0 for the plain update; the installer cases pass 1 there.
        EXPECT_EQ(DnSplashUpdateLoop(0, 0, 0, 1), c.end);
        EXPECT_EQ(Fc().programRequests, c.programRequests);
        EXPECT_TRUE(Fc().requests.empty()) << "never the start-up files after a new program";
        ASSERT_EQ(s_started.size(), c.end == DOWNLOAD_UPDATE_PATCHED ? 1u : 0u);
        if (!s_started.empty()) {
            EXPECT_EQ(s_started[0].image, c.received);
            EXPECT_TRUE(s_started[0].imageFlag); // the update's argument goes to the new program
        }
        EXPECT_EQ(FileExists(DnArchiveGetInterface(), NEW_PROGRAM, 0), !c.received.empty())
            << "an earlier run's copy is deleted, never started";
        // Asks only whether something was logged, not how many lines, so a failure may be reported
        // at more than one place.
        EXPECT_EQ(Errors() > 0, c.end == DOWNLOAD_UPDATE_STOP);
        EXPECT_EQ(DnSplashGet(), nullptr) << "the client does not start: the loop closed its window";
        // A received file stays in the archive, even a refused one, and would still be there for
        // the next row.
        FileDelete(DnArchiveGetInterface(), NEW_PROGRAM);
    }
    DnSplashTestSetProgramPath(nullptr);
    PlatWindowShutdown();
}

// At file scope because the callback given to the probe is a lambda without captures.
unsigned s_canInstall;

TEST_F(DnProgram, TheFolderProbeWritesTheCopysNameWithoutOpeningItToEveryone) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        // A folder cannot be opened for writing as a file, not even by root, so the denial does
        // not depend on the user the tests run as.
        const char* blocked; // a folder in the way of this name (its open is denied)
        unsigned canInstall;
        bool result;
        const char* written; // the name the probe leaves, null: none
    };
    const Case cases[] = {
        {"the first name", nullptr, 0, true, "Vq.tmp"},
        {"the first name denied, installing allowed", "Vq.tmp", 1, true, "Vq.000"},
        {"the first name denied, installing not allowed", "Vq.tmp", 0, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        COsTestFolder folder;
        ASSERT_TRUE(folder.Ok());
        if (c.blocked) fs::create_directory(folder.Native(c.blocked));
        s_canInstall = c.canInstall;
        // The mask can only be read by setting it, so it is set to 0 for a moment and then to the
        // old value plus the two write bits. From 0 this gives 022, under which a file asked for
        // with mode 0666 is created as 0644. Group or others can then write to the copy only if
        // the probe itself opens it up.
        const mode_t mask = umask(0);
        umask(mask | S_IWGRP | S_IWOTH); // what a player's session usually has
        EXPECT_EQ(DnProgramProbeFolder(folder.Wide("Vq").c_str(), [] { return s_canInstall; }), c.result);
        // The mask belongs to the whole process, so it goes back before anything else creates
        // files.
        umask(mask);
        // With installing not allowed, the second name must not even be tried; a file left there
        // would show that the probe ignored the answer.
        EXPECT_FALSE(fs::exists(folder.Native("Vq.000")) && !c.written);
        if (!c.written) continue;
        struct stat st = {};
        ASSERT_EQ(stat(folder.Native(c.written).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & (S_IWGRP | S_IWOTH), 0u) << "nobody but the player may change the copy";
    }
    // A folder that is not there: nothing written, and nothing else depends on it.
    EXPECT_TRUE(DnProgramProbeFolder(m_folder.Wide("absent/Vq").c_str(), [] { return 0u; }));
    EXPECT_FALSE(fs::exists(m_folder.Native("absent")));
}

// Installer mode: a copy that is not installed, with downloaded programs allowed, fetches the program file
// whatever its id, lets the folder be checked and installs the program there.
const char* const IN_TEST_TEXTS[IN_TEXTS] = {"Tarnholm", "", "", "", "", "", "OK", "Cancel", "", "", "", "",
                                             "", "%u MB needed, %u MB free", ""};

// Like Started, but without the flag, which RecordInstall ignores.
struct Installed {
    Bytes image;
    std::u16string target;
};
std::vector<Installed> s_installed;
// The result RecordInstall gives back; false plays an installation that fails.
bool s_installWorks;

// Records the call before it returns the result, so a failed installation counts as one too.
bool RecordInstall(const void* image, unsigned count, const wchar* target, bool) {
    s_installed.push_back({Bytes((const uint8_t*)image, (const uint8_t*)image + count), target});
    return s_installWorks;
}

// Adds to the program fixture what an installer needs: registry stores in the test folder, a
// folder that passes the space and write checks, a recorder in place of the installation, and a
// window system. The base set-up runs first because the archive and test folder come from it, and
// the base tear-down runs last.
class DnSetup : public DnProgram {
protected:
    void SetUp() override {
        DnProgram::SetUp();
        std::filesystem::create_directories(m_folder.Native("machine"));
        std::filesystem::create_directories(m_folder.Native("user"));
        PlatRegSetStoreFolder(PLAT_REG_LOCAL_MACHINE, (m_folder.Native("machine") + "/").c_str());
        PlatRegSetStoreFolder(PLAT_REG_CURRENT_USER, (m_folder.Native("user") + "/").c_str());
        InResetForTests();
        InInit(IN_TEST_TEXTS, Guid{});
        // Nearly twice the space needed, so the check passes unless a test replaces this. The cast
        // comes first to make the product 64 bits wide: 32 bits hold no more than 2147 times
        // 2000000.
        InSetFreeSpace([](const wchar*) { return (uint64_t)IN_NEEDED_MB * 2000000; });
        InSetWritable([](const wchar*) { return true; });
        DnProgramTestSetInstall(RecordInstall);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(PlatWindowInit());
    }
    void TearDown() override {
        // The window goes before the window system that it was made with.
        DnSplashDestroy();
        PlatWindowShutdown();
        DnProgramTestSetInstall(nullptr);
        InSetWritable(nullptr);
        InSetFreeSpace(nullptr);
        InResetForTests();
        PlatRegSetStoreFolder(PLAT_REG_LOCAL_MACHINE, nullptr);
        PlatRegSetStoreFolder(PLAT_REG_CURRENT_USER, nullptr);
        DnProgram::TearDown();
    }
};

// When allowed, the program is fetched although the offered id is the running program's own,
// because this copy is not installed yet. When not allowed, nothing is installed and the copy goes
// on to the archive's files, which is the one request expected in the first row.
TEST_F(DnSetup, ANewInstallationInstallsTheCheckedProgramOnlyWhenAllowed) {
    struct Case {
        const char* name;
        uint32_t allowed;
        Bytes received;
        bool installWorks;
        uint32_t end;
        unsigned programRequests, installs, manifestRequests;
    };
    const Case cases[] = {
        {"off: this copy runs where it is", 0, Elf(), true, DOWNLOAD_UPDATE_START, 0, 0, 1},
        {"on: fetched, checked and installed", 1, Elf(), true, DOWNLOAD_UPDATE_PATCHED, 1, 1, 0},
        {"on, but the installation fails", 1, Elf(), false, DOWNLOAD_UPDATE_STOP, 1, 1, 0},
        {"on, but no program for this machine", 1, Bytes{'n', 'o'}, true, DOWNLOAD_UPDATE_STOP, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DnFakeClient::Install();
        DownloadSetEnabled(1);
        s_installed.clear();
        s_started.clear();
        s_installWorks = c.installWorks;
        Errors();
        // Stored in advance under the running program's id; the loop only has to see the task
        // complete before it checks these bytes.
        Receive(ConstProgramFileId(), c.received);
        DownloadSetRunDownloadedProgram(c.allowed);
        DownloadAttachArchive(0, 0);
        Fc().programState = FILECLI_STATE_COMPLETE;
        Fc().programFileId = ConstProgramFileId(); // the installer fetches even the program it is
        Fc().taskStates[1] = FILECLI_STATE_COMPLETE;
        Fc().state = FILECLI_STATE_COMPLETE;
        // The 1 in first place selects the installer; the plain update passes 0 there.
        EXPECT_EQ(DnSplashUpdateLoop(1, 0, 0, 0), c.end);
        EXPECT_EQ(Fc().programRequests, c.programRequests);
        EXPECT_EQ(Fc().requests.size(), c.manifestRequests);
        EXPECT_TRUE(s_started.empty()) << "an installation starts its program through the installer";
        ASSERT_EQ(s_installed.size(), c.installs);
        if (c.installs) {
            EXPECT_EQ(s_installed[0].image, c.received);
            const std::u16string folder = DnSetupGetInstallDir();
            // Without this the next check would prove nothing, since an empty folder is a prefix
            // of any target.
            EXPECT_FALSE(folder.empty());
            // Searching backwards from position 0 can match only at the very start, so this tests
            // whether the target begins with the folder.
            EXPECT_EQ(s_installed[0].target.rfind(folder, 0), 0u) << "into the proposed folder";
            EXPECT_EQ(s_installed[0].target.substr(s_installed[0].target.size() - 2), u"Vq");
        }
        EXPECT_EQ(Errors() > 0, c.end == DOWNLOAD_UPDATE_STOP);
        // The loop may leave its window open when the client is to start, so it is closed before
        // the next row makes another.
        DnSplashDestroy();
        FileDelete(DnArchiveGetInterface(), ConstProgramFileId());
    }
}

// Finds the bar as the control with id 5 that carries four bytes and reads them as its level,
// where 4096 is full. A view without such a control gives 0, so 0 may also mean that there is no
// bar.
uint32_t Bar(const DnDialog& dialog) {
    for (const DnControl* c : dialog.Controls())
        if (c->id == 5 && c->data.size() == 4) return *(const uint32_t*)c->data.data();
    return 0;
}

// Drives the window step by step with the fake clock and a scripted connection state, so the times
// and the order of the views are exact.
TEST_F(DnSetup, TheWindowFillsItsBarThenChecksTheFolderBeforeItIsReadyToInstall) {
    FcProgress progress{};
    // Forgets a folder chosen in an earlier test; otherwise the window could have one already and
    // not ask.
    DnSetupResetInstallDir();
    DnSetupWindow window;
    EXPECT_EQ(window.Step(FILECLI_STATE_CONNECTING, &progress), 1u);
    EXPECT_EQ(window.view, DN_SETUP_VIEW_CONNECTING);
    uint32_t last = Bar(window);
    for (int i = 0; i < 20; ++i) { // not connected: the bar rises ever slower and never fills
        PlatClockFakeAdvance(500);
        window.Step(FILECLI_STATE_CONNECTING, &progress);
        EXPECT_GE(Bar(window), last);
        EXPECT_LT(Bar(window), 4096u);
        last = Bar(window);
    }
    EXPECT_GT(last, 0u);
    window.Step(FILECLI_STATE_CONNECTED, &progress); // connected long enough: the bar is full, the shine runs
    EXPECT_EQ(Bar(window), 4096u);
    EXPECT_EQ(window.view, DN_SETUP_VIEW_CONNECTING);
    // The full bar is shown for 500 ticks of the clock: one short of that the view must not have
    // changed, and the next tick brings the folder view.
    PlatClockFakeAdvance(499);
    window.Step(FILECLI_STATE_CONNECTED, &progress);
    EXPECT_EQ(window.view, DN_SETUP_VIEW_CONNECTING);
    PlatClockFakeAdvance(1);
    window.Step(FILECLI_STATE_CONNECTED, &progress);
    EXPECT_EQ(window.view, DN_SETUP_VIEW_FOLDER) << "no installation recorded: the folder is asked for";
    EXPECT_FALSE(window.ReadyToInstall());
    window.Step(FILECLI_STATE_CONNECTED, &progress); // nobody can answer the dummy driver's window
    EXPECT_EQ(window.view, DN_SETUP_VIEW_DOWNLOADING);
    InSetFreeSpace([](const wchar*) { return (uint64_t)0; });
    // Answers in place of a real message box, which nobody could close here.
    InSetMessageBox([](const char*, const char*) { return true; });
    window.Step(FILECLI_STATE_CONNECTED, &progress);
    EXPECT_EQ(window.view, DN_SETUP_VIEW_FOLDER) << "a folder without space keeps the player there";
    InSetFreeSpace([](const wchar*) { return (uint64_t)IN_NEEDED_MB * 2000000; });
    // Two steps, as on the way before: the first leaves the folder view, the second checks the
    // folder, which now has room, and moves on to installing.
    window.Step(FILECLI_STATE_CONNECTED, &progress);
    window.Step(FILECLI_STATE_CONNECTED, &progress);
    EXPECT_EQ(window.view, DN_SETUP_VIEW_INSTALL);
    EXPECT_TRUE(window.ReadyToInstall());
    // The fixture's TearDown does not name this hook, so the test puts it back itself.
    InSetMessageBox(nullptr);
}

TEST_F(DnSetup, OnceReadyToInstallTheBarFollowsTheProgramFilesDownload) {
    FcProgress progress{};
    DnSetupResetInstallDir();
    DnSetupWindow window;
    window.Step(FILECLI_STATE_CONNECTING, &progress);
    // Set by hand to skip the connecting and folder views, which would otherwise need the clock
    // and the space check.
    window.view = DN_SETUP_VIEW_INSTALL; // the folder checked while the program file still comes
    progress.totalFileCount = 1;
    progress.currentSize = 100000;
    for (uint32_t bytes : {25000u, 50000u, 100000u}) {
        SCOPED_TRACE(bytes);
        // There is only one file, so its bytes and the total are the same.
        progress.currentBytes = progress.totalBytes = bytes;
        PlatClockFakeAdvance(10);
        EXPECT_EQ(window.Step(FILECLI_STATE_CONNECTED, &progress), 1u);
        // The expected levels are 1023, 2047 and 4095 for a quarter, half and all of the file. The
        // tolerance of 82 is 2 % of 4095, rounded up.
        EXPECT_NEAR(Bar(window), bytes * 4095 / 100000, 82); // within 2 % of the bytes' share
        EXPECT_TRUE(window.ReadyToInstall());
    }
}

// The failure has to be handled from any stage, so it is tried at the start and when ready to
// install. The first failed step shows the failure view, logs one error and keeps the window; the
// second returns 0 to end it, since the dummy driver's window cannot get an answer.
TEST_F(DnSetup, AFailureToConnectEndsTheWindowNobodyCanAnswer) {
    FcProgress progress{};
    for (uint32_t view : {DN_SETUP_VIEW_START, DN_SETUP_VIEW_INSTALL}) {
        SCOPED_TRACE(view);
        DnSetupWindow window;
        window.view = view;
        // Only the start view gets a connecting step first, so the other row meets the failure on
        // its very first step.
        if (view == DN_SETUP_VIEW_START) window.Step(FILECLI_STATE_CONNECTING, &progress);
        Errors();
        EXPECT_EQ(window.Step(FILECLI_STATE_CONNECT_FAILURE, &progress), 1u);
        EXPECT_EQ(window.view, DN_SETUP_VIEW_CONNECT_FAILED);
        EXPECT_EQ(Errors(), 1u);
        EXPECT_EQ(window.Step(FILECLI_STATE_CONNECT_FAILURE, &progress), 0u);
    }
}

} // namespace
