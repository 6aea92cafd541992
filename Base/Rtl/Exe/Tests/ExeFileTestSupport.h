// ExeFileTestSupport.h: what the file manager's tests share: a temporary folder with the I/O layer
// stopped around each test, stream reads and writes through the manager, a way to count or change the
// calls the manager makes into the I/O layer, and the bytes of files on disk.
#pragma once

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Os/Tests/OsTestFolder.h"
#include "Base/Rtl/Exe/ExeFileLocal.h"
#include "Base/Rtl/Exe/Tests/ArcMemDisk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>

// The I/O calls the manager made, with the test's own in front when it asks for it.
struct ExeIoCall {
    char kind;       // 'r' read, 'w' write, 'f' flush, 'n' marker, 'c' close
    uint64_t offset; // the truncation size of a flush or a close
    unsigned bytes;
    bool sync;
};

class CExeIoSpy {
public:
    CExeIoSpy() {
        s_spy = this;
        ExeFileTestSetIo(&s_io);
    }
    ~CExeIoSpy() {
        ExeTestStopPool(); // the files released meanwhile close once their last requests are done
        ExeFileTestSetIo(nullptr);
        s_spy = nullptr;
    }
    std::vector<ExeIoCall> Calls() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_calls;
    }
    unsigned Count(char kind) {
        unsigned count = 0;
        for (const ExeIoCall& call : Calls()) count += call.kind == kind;
        return count;
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_calls.clear();
    }
    // Truncating flushes are asked for an impossible size, so that they fail.
    std::atomic<bool> failCuts{false};

private:
    void Add(const ExeIoCall& call) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_calls.push_back(call);
    }
    static uint32_t Read(NtFile* file, uint64_t offset, void* buffer, unsigned bytes, unsigned flags,
                         void* user) {
        s_spy->Add({'r', offset, bytes, (flags & IO_FILE_RW_SYNC) != 0});
        return IoFileRead(file, offset, buffer, bytes, flags, user);
    }
    static uint32_t Write(NtFile* file, uint64_t offset, const void* buffer, unsigned bytes, unsigned flags,
                          void* user) {
        s_spy->Add({'w', offset, bytes, (flags & IO_FILE_RW_SYNC) != 0});
        return IoFileWrite(file, offset, buffer, bytes, flags, user);
    }
    static uint32_t Flush(NtFile* file, uint64_t truncateSize, unsigned notify, void* user) {
        s_spy->Add({'f', truncateSize, 0, false});
        if (s_spy->failCuts && truncateSize != IO_FILE_DONT_TRUNCATE) truncateSize = 1ull << 63;
        return IoFileFlush(file, truncateSize, notify, user);
    }
    static void Close(NtFile* file, uint64_t truncateSize) {
        s_spy->Add({'c', truncateSize, 0, false});
        IoFileClose(file, truncateSize);
    }
    static uint32_t Notify(NtFile* file, unsigned notify, void* user) {
        s_spy->Add({'n', 0, 0, false});
        return IoFileNotify(file, notify, user);
    }
    static inline CExeIoSpy* s_spy = nullptr;
    static inline const ExeFileIo s_io = {IoFileOpen, Close, Read, Write, Flush, Notify, IoFileWaitComplete};
    std::mutex m_lock;
    std::vector<ExeIoCall> m_calls;
};

class ExeFileFixture : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.Ok());
        ExeTestStopPool();
        ExeTestSetProcessorCount(1); // two workers
    }
    void TearDown() override {
        Settle();
        EXPECT_EQ(ExeFileTestOpenCount(), 0u);
    }
    // Waits until every request of the I/O layer was delivered (every file must be released first).
    void Settle() { ExeTestStopPool(); }

    std::u16string Path(const std::string& name) const { return m_folder.Wide(name); }
    CExeArchive* OpenArchive(const std::string& name, unsigned flags = FILE_OPEN_READ | FILE_OPEN_WRITE,
                             unsigned* error = nullptr) {
        return ExeFileArchiveOpen(Path(name).c_str(), flags, error, nullptr);
    }
    static void Write(CExeArchive* archive, uint32_t id, unsigned stream, const Bytes& data,
                      unsigned flags = 0) {
        CExeArchiveFile* record = nullptr;
        ExeFileArchiveWrite(archive, id, stream, data.data(), (unsigned)data.size(), flags, &record);
        ExeFileArchiveClose(archive, id, stream, &record);
    }
    static bool Read(CExeArchive* archive, uint32_t id, unsigned stream, Bytes* out) {
        CExeArchiveFile* record = nullptr;
        if (!ExeFileArchiveOpenFile(archive, id, stream, FILE_OPEN_READ, &record)) return false;
        if (!record) return false;
        unsigned bytes = 0;
        const uint8_t* data = (const uint8_t*)ExeFileRecordLock(record, &bytes);
        out->assign(data, data + bytes);
        ExeFileUnlock(data);
        ExeFileArchiveClose(archive, id, stream, &record);
        return true;
    }
    Bytes FileBytes(const std::string& name) const {
        // Why: one read of the whole file; a byte-wise iterator costs seconds on the big archives.
        std::ifstream file(m_folder.Native(name), std::ios::binary | std::ios::ate);
        if (!file) return {};
        Bytes bytes((size_t)file.tellg());
        file.seekg(0);
        file.read((char*)bytes.data(), (std::streamsize)bytes.size());
        bytes.resize((size_t)file.gcount());
        return bytes;
    }
    void PutFileBytes(const std::string& name, const Bytes& bytes) const {
        std::ofstream file(m_folder.Native(name), std::ios::binary | std::ios::trunc);
        file.write((const char*)bytes.data(), (std::streamsize)bytes.size());
    }

    COsTestFolder m_folder;
};
