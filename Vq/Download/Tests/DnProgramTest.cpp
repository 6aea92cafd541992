// DnProgramTest.cpp: a new program file is started only when the deployment allows it and the bytes about
// to run are an executable of this machine that this run received, checked, from the current file server;
// a copy left by an earlier run is fetched again; the windowless update reports the patch, never the
// manifest.
#include "Vq/Download/DnLocal.h"
#include "Vq/Download/Download.h"
#include "Vq/Download/Tests/DnFakeClient.h"

#include "Base/Os/Tests/OsTestFolder.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Exe/Archive.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Platform/Clock/PlatClockFake.h"
#include "Vq/Const/Const.h"

#include <gtest/gtest.h>

#include <cstring>
#include <elf.h>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

const uint32_t NEW_PROGRAM = 387426;

struct Started {
    Bytes image;
    std::u16string target;
    bool imageFlag;
};
std::vector<Started> s_started;

void RecordStart(const void* image, unsigned count, const wchar* target, bool imageFlag) {
    s_started.push_back({Bytes((const uint8_t*)image, (const uint8_t*)image + count), target, imageFlag});
}

// A 64-bit little-endian ELF header of type and machine, then a few bytes of code.
Bytes Elf(uint16_t type = ET_DYN, uint16_t machine = EM_X86_64, uint8_t elfClass = ELFCLASS64) {
    Elf64_Ehdr header = {};
    memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = elfClass;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = type;
    header.e_machine = machine;
    header.e_version = EV_CURRENT;
    Bytes bytes((const uint8_t*)&header, (const uint8_t*)&header + sizeof(header));
    for (uint8_t b : {0x31, 0xC0, 0xC3}) bytes.push_back(b);
    return bytes;
}

Bytes Cut(Bytes bytes, size_t count) {
    bytes.resize(count);
    return bytes;
}

uint32_t CheckWord(uint32_t fileId, const Bytes& bytes) {
    uint8_t id[4];
    ArchivePut32(id, fileId);
    return CrcCompute(CrcCompute(0, bytes.data(), (unsigned)bytes.size()), id, sizeof(id));
}

unsigned ErrorLines(LogQueue queue) {
    unsigned severity, errors = 0;
    while (LogQueueRead(queue, &severity)) errors += severity == LOG_ERROR;
    return errors;
}

class DnProgram : public ::testing::Test {
protected:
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DnFakeClient::Install();
        s_started.clear();
        Errors();
        Receive(NEW_PROGRAM, c.bytes);
        c.after();
        EXPECT_EQ(DnProgramRun(NEW_PROGRAM, 1), c.runs);
        EXPECT_EQ(Errors(), c.runs ? 0u : 1u);
        ASSERT_EQ(s_started.size(), c.runs ? 1u : 0u);
        if (!c.runs) continue;
        EXPECT_EQ(s_started[0].image, c.bytes);
        EXPECT_TRUE(s_started[0].imageFlag);
        const std::u16string& target = s_started[0].target;
        EXPECT_EQ(target.substr(target.size() - 3), u"\\Vq") << std::string(target.begin(), target.end());
    }
}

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
        DownloadSetEnabled(1);
        s_started.clear();
        Errors();
        Store(NEW_PROGRAM, Bytes{1, 2, 3}); // left by an earlier run
        DownloadSetRunDownloadedProgram(c.allowed);
        DownloadAttachArchive(0, 0);
        Fc().programState = FILECLI_STATE_COMPLETE;
        Fc().programFileId = NEW_PROGRAM;
        uint32_t state = DownloadHeadlessPoll();
        if (c.allowed) {
            EXPECT_EQ(state, DOWNLOAD_STATE_EXECUTABLE);
            EXPECT_FALSE(FileExists(DnArchiveGetInterface(), NEW_PROGRAM, 0)); // the earlier copy went
            EXPECT_EQ(DownloadHeadlessPoll(), DOWNLOAD_STATE_EXECUTABLE);      // still downloading
            Receive(NEW_PROGRAM, c.sound ? Elf() : Bytes{'n', 'o'});
            Fc().taskStates[Fc().nextTask - 1] = FILECLI_STATE_COMPLETE;
            state = DownloadHeadlessPoll();
        }
        EXPECT_EQ(state, c.end);
        EXPECT_EQ(DownloadHeadlessPoll(), c.end); // and stays there: never the manifest after a patch
        EXPECT_EQ(Fc().programRequests, c.programRequests);
        EXPECT_TRUE(Fc().requests.empty());
        EXPECT_EQ(s_started.size(), c.end == DOWNLOAD_STATE_PATCHED ? 1u : 0u);
        EXPECT_EQ(Errors(), c.end == DOWNLOAD_STATE_FAILED ? 1u : 0u);
    }
}

} // namespace
