// FcCliTestSupport.h: the file client's fixture: a temporary archive, a current server without a socket
// whose writes are recorded, files handed in as the protocol would, and waits that run the timer thread's
// passes (a handshake, never a sleep); and a loopback port that refuses connects.
#pragma once

#include "Net/FileCli/FcDep.h"
#include "Net/FileCli/FcLocal.h"

#include "Base/Compress/Cmp.h"
#include "Base/Os/Tests/OsTestFolder.h"
#include "Base/Os/Win32/Exe/ExeLocal.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Mem.h"
#include "Net/Peers/PeerFile.h"
#include "Platform/Clock/PlatClockFake.h"
#include "Platform/Net/PlatResolverFake.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <thread>
#include <map>
#include <mutex>
#include <vector>

typedef std::vector<uint8_t> FcBytes;

constexpr uint32_t DEP_FILE = 0x1100; // the dependency table's file id

// One 8-byte entry of a file request record, in wire order: the wanted file first, then the old
// file.
struct FcSentRequest {
    uint32_t fileId;
    uint32_t oldFileId;
};

// State is split in two. The archive handle, the started flag and the served contents belong to
// one test object, while the recorded writes are static and outlive it, so SetUp and
// StartWithoutTable both empty them. A usual test calls Start, hands files in with Deliver, then
// reads the archive through IsCurrent or Read and the traffic through Sent or Flushes.
class FcCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The start value lies 0x1000 (4096) below the 32-bit wrap, so a test that moves the clock
        // further than that also exercises tick arithmetic across zero.
        PlatClockFakeStart(0xFFFFF000u, 0);
        FcSrvTestReset();
        FcSrvTestSetSendSpy(Spy);
        Writes().clear();
    }
    void TearDown() override {
        // The client goes down before its archive is closed. The separate CloseArchive covers
        // tests that opened the archive without starting the client; after a real Stop it finds a
        // null handle and does nothing.
        Stop();
        CloseArchive();
        FcSrvTestSetSendSpy(nullptr);
        FcArchiveSetBloatProcs(nullptr);
        PlatClockFakeStop();
    }

    static std::mutex& Lock() {
        static std::mutex lock;
        return lock;
    }
    static std::vector<FcBytes>& Writes() {
        static std::vector<FcBytes> writes;
        return writes;
    }
    static void Spy(const uint8_t* data, unsigned bytes) {
        std::lock_guard<std::mutex> guard(Lock());
        // Each write is copied whole as its own element, and Parse relies on that: it never joins
        // a record across two writes.
        Writes().emplace_back(data, data + bytes);
    }

    // ---- Archive ----
    HArchive Archive() {
        // Opened on first use and made the default archive; later calls return the same handle
        // until CloseArchive, after which the next call opens the same path again.
        if (!m_archive) {
            unsigned error = 0;
            m_archive = ArchiveOpen(m_folder.Wide("Vq.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error,
                                    nullptr);
            ArchiveSetDefault(m_archive);
        }
        return m_archive;
    }
    void CloseArchive() {
        if (!m_archive) return;
        // The default is cleared first, so it never refers to a closed handle.
        ArchiveSetDefault(nullptr);
        HandleClose(m_archive);
        m_archive = nullptr;
    }
    void WriteStream(uint32_t fileId, unsigned stream, const FcBytes& bytes) {
        HFile file = FileOpenId(Archive(), fileId, stream, FILE_OPEN_WRITE, nullptr);
        FileWrite(file, bytes.data(), (unsigned)bytes.size());
        HandleClose(file);
    }
    void Store(uint32_t fileId, uint32_t baseId, const FcBytes& bytes) {
        WriteStream(fileId, 0, bytes);
        // A file stored under its own base id needs no link.
        if (baseId != fileId) ExeFileArchiveLink(ExeFileAsArchive(ArchiveGetManager((HHandle)Archive())), baseId, fileId);
    }
    bool Exists(uint32_t id) {
        uint32_t lo = 0, hi = 0;
        return ArchiveGetIdRange(Archive(), id, &lo, &hi);
    }
    bool ExistsStream(uint32_t id, unsigned stream) { return FileExists(Archive(), id, stream); }
    // Stricter than Exists: the id range must run exactly from base to file. For base 0x1000 and
    // file 0x101000, lo must be 0x1000 and hi 0x101000.
    bool IsCurrent(uint32_t fileId, uint32_t baseId) {
        uint32_t lo = 0, hi = 0;
        return ArchiveGetIdRange(Archive(), fileId, &lo, &hi) && lo == baseId && hi == fileId;
    }
    FcBytes Read(uint32_t fileId) {
        HFile file = FileOpenId(Archive(), fileId, 0, FILE_OPEN_READ, nullptr);
        // A missing file reads as empty, just like a stored file of zero bytes; ExistsStream tells
        // the two apart.
        if (!file) return {};
        unsigned bytes = 0;
        const uint8_t* data = (const uint8_t*)FileLock(file, &bytes);
        FcBytes out(data, data + bytes);
        FileUnlock(file, data);
        HandleClose(file);
        return out;
    }

    // ---- Content ----
    static uint32_t FileOf(uint32_t baseId) { return baseId | 0x100000; }
    // Repeatable content, so sender and checker can each compute it without sharing a buffer. File
    // 0x101001 is 1052673, which leaves 29 modulo 97, giving 329 bytes; byte 0 is 1, byte 1 is 0
    // and byte 10 is 1 + 1 = 2. An entry in m_served replaces the pattern.
    FcBytes Content(uint32_t fileId) {
        auto served = m_served.find(fileId);
        if (served != m_served.end()) return served->second;
        FcBytes bytes(300 + fileId % 97);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = (uint8_t)(i / 7 + (i % 5 == 0 ? fileId : 0));
        return bytes;
    }
    // Call this before ServeBases, which gives the peers the content as it stands at that moment;
    // Deliver looks it up afresh each time.
    void SetServedContent(uint32_t fileId, const FcBytes& bytes) { m_served[fileId] = bytes; }
    // Three base ids from first, each with a table entry and its file's content served by each peer.
    std::vector<uint32_t> ServeBases(uint32_t first, std::vector<uint32_t>* table,
                                     std::vector<PeerFile*> peers) {
        std::vector<uint32_t> bases;
        for (uint32_t base = first; base < first + 3; ++base) {
            AddEntry(*table, FileOf(base), base, {});
            bases.push_back(base);
            const FcBytes content = Content(FileOf(base));
            for (PeerFile* peer : peers)
                PeerFileAdd(peer, FileOf(base), content.data(), (unsigned)content.size());
        }
        return bases;
    }
    // Entries vary in length and are closed by a zero word, so 0 cannot be a dependency id. File
    // 0x101000 with base 0x1000 and dependency 0x1001 appends 0x101000, 0x1000, 0x1001, 0.
    static void AddEntry(std::vector<uint32_t>& table, uint32_t fileId, uint32_t baseId,
                         std::vector<uint32_t> deps) {
        table.push_back(fileId);
        table.push_back(baseId);
        table.insert(table.end(), deps.begin(), deps.end());
        table.push_back(0);
    }
    // Low byte first whatever the host order: 0x1100 becomes 00 11 00 00.
    static FcBytes Bytes32(const std::vector<uint32_t>& words) {
        FcBytes out;
        for (uint32_t word : words)
            for (unsigned i = 0; i < 4; ++i) out.push_back((uint8_t)(word >> (8 * i)));
        return out;
    }
    // Expansions with these bloat flags (bit 0: on the client's event context, bit 1: long) that store the
    // file as received; 0 removes them.
    static void SetBloatFlags(uint32_t flags) {
        // Static so that the captureless callback can read it; a later call changes the flags
        // behind the same procs table.
        static uint32_t s_flags;
        static const FcBloatProcs procs = {[](unsigned, const void*) -> uint32_t { return s_flags; }, nullptr};
        s_flags = flags;
        FcArchiveSetBloatProcs(flags ? &procs : nullptr);
    }

    // ---- The client ----
    void Start(const std::vector<uint32_t>& table, bool serverFirst = true) {
        // The table has to be in the archive before the client attaches to it.
        Store(DEP_FILE, FC_BASE_DEP_TABLE, Bytes32(table));
        StartWithoutTable(serverFirst);
    }
    void StartWithoutTable(bool serverFirst = true) {
        Writes().clear();
        FcAttachArchive(Archive(), nullptr, 0);
        m_started = true;
        if (serverFirst) MakeServerCurrent();
    }
    // Also usable in mid-test to restart the client: the archive is closed too, so the next Start
    // reopens it from disk. The flag makes the second call from TearDown harmless.
    void Stop() {
        if (!m_started) return;
        FcShutdown();
        FcSrvTestReset();
        m_started = false;
        CloseArchive();
    }
    static void MakeServerCurrent() {
        NetAddr addr = {};
        addr.family = NET_ADDR_FAMILY_INET;
        addr.addr = htonl(0x7F000001);
        NetAddrSetPort(6112, &addr);
        FcSrvTestMakeCurrent(&addr);
        FcOnServerChange(387425, DEP_FILE, 0);
    }
    // Runs the timer thread's passes until the archive work and the dependency load are idle.
    static void Settle() {
        // A fixed number of passes, not a test for idleness; work that may need more belongs under
        // WaitFor.
        for (unsigned i = 0; i < 8; ++i) ExeTimerTestSync();
    }
    template <typename F> static bool WaitFor(F done) {
        for (unsigned i = 0; i < 2000; ++i) {
            if (done()) return true;
            ExeTimerTestSync();
        }
        // One last look, since the final pass may have finished the work.
        return done();
    }
    // As WaitFor while the I/O threads work too: a bounded wait, never what decides a result.
    template <typename F> static bool WaitForIo(F done) {
        // A condition that never holds costs at least 20 seconds here, 20000 sleeps of 1 ms.
        for (unsigned i = 0; i < 20000; ++i) {
            if (done()) return true;
            ExeTimerTestSync();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    static bool WaitDone(uint32_t task) {
        // A task that ends in any other state uses up all passes and yields false.
        return WaitFor([&] { return FcGetTaskState(task) == FILECLI_STATE_COMPLETE; });
    }
    // Hands fileId in as the protocol does: compressed (against oldFileId's content when given).
    void Deliver(uint32_t fileId, bool wrongCheck = false, uint32_t oldFileId = 0) {
        const FcBytes content = Content(fileId);
        const FcBytes old = oldFileId ? Content(oldFileId) : FcBytes();
        uint8_t* data = (uint8_t*)MEM_ALLOC(content.size());
        unsigned bytes = 0;
        CmpCompress(data, &bytes, content.data(), (unsigned)content.size(), old.empty() ? nullptr : old.data(),
                    (unsigned)old.size(), 0);
        // The check word covers the uncompressed content, not the bytes handed over.
        uint32_t check = PeerFileCheckWord(fileId, content.data(), (unsigned)content.size());
        if (wrongCheck) check ^= 1;
        // Acceptance is expected even with a wrong check word, so a test must look for the effect
        // of the mismatch afterwards. The buffer goes along with the call and is not freed here.
        EXPECT_TRUE(FcOnFileReceived(fileId, check, (uint32_t)content.size(), bytes, data)) << fileId;
        Settle();
    }

    // ---- What the client sent ----
    static std::vector<FcSentRequest> Sent() {
        std::vector<FcSentRequest> out;
        Parse([&](const uint8_t* record, unsigned length) {
            if (record[1] != FC_REC_FILE_REQUEST) return;
            // Entries follow the 4-byte header: a record of length 20 has them at offsets 4 and
            // 12.
            for (unsigned p = 4; p + 8 <= length; p += 8)
                out.push_back({ReadWord(record + p), ReadWord(record + p + 4)});
        });
        return out;
    }
    // Keeps sending order and repeats, so a file requested twice shows up twice.
    static std::vector<uint32_t> Requested() {
        std::vector<uint32_t> out;
        for (const FcSentRequest& request : Sent()) out.push_back(request.fileId);
        return out;
    }
    // One number per request record, which shows how requests were batched; length 20 gives (20 -
    // 4) / 8 = 2.
    static std::vector<unsigned> RequestSizes() {
        std::vector<unsigned> out;
        Parse([&](const uint8_t* record, unsigned length) {
            if (record[1] == FC_REC_FILE_REQUEST) out.push_back((length - 4) / 8);
        });
        return out;
    }
    static unsigned Flushes() {
        unsigned count = 0;
        Parse([&](const uint8_t* record, unsigned) { count += record[1] == FC_REC_FLUSH; });
        return count;
    }
    static void ClearSent() {
        std::lock_guard<std::mutex> guard(Lock());
        Writes().clear();
    }

    COsTestFolder m_folder;
    CPlatResolverFake m_resolver; // every server name fails: the tests make the server current themselves
    HArchive m_archive = nullptr;
    bool m_started = false;
    std::map<uint32_t, FcBytes> m_served;

private:
    static uint32_t ReadWord(const uint8_t* p) {
        return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
    }
    // The callback runs with the lock held, and the mutex is not recursive, so it must not call
    // Sent, ClearSent or anything else that takes the lock.
    template <typename F> static void Parse(F each) {
        std::lock_guard<std::mutex> guard(Lock());
        for (const FcBytes& write : Writes())
            for (size_t pos = 0; pos + 4 <= write.size();) {
                // Bytes 2 and 3 hold the record length, low byte first and header included: 14 00
                // in hex means 20 bytes.
                const unsigned length = write[pos + 2] | write[pos + 3] << 8;
                // A length below 4 could not move past the header, and zero would loop forever; a
                // record running past the write's end drops the rest of that write only.
                if (length < 4 || pos + length > write.size()) break;
                each(write.data() + pos, length);
                pos += length;
            }
    }
};
