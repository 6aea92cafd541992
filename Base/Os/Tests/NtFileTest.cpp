// NtFileTest.cpp: files opened through the I/O layer: open codes and sharing, transfers and their
// notifications, transfers the system refuses for lack of resources (through the platform's refusal
// seam), flushes as write barriers, truncation, times, waits, deleting, and the fatal cases.
#include "Base/Os/Win32/Exe/Nt/NtFile.h"
#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Os/Tests/OsTestFolder.h"
#include "Base/Os/Win32/OsAnsi.h"
#include "Platform/Aio/PlatAioLocal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t MIB = 1u << 20;
// Every wait of these tests ends: a minute is far beyond what any of them needs.
constexpr unsigned LONG_WAIT_MS = 60000;

// ---- What the notify procedure was told ----

struct Note {
    unsigned code;
    void* userParam;
    uint32_t id;
    uint64_t offset;
    void* buffer;
    unsigned bytes;
    unsigned error;
    size_t readHash; // of a read's buffer as it was when the notification came
};

size_t HashOf(const void* data, size_t bytes) {
    return std::hash<std::string_view>{}(std::string_view((const char*)data, bytes));
}

class CNotes {
public:
    void Add(const Note& note) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_notes.push_back(note);
        m_changed.notify_all();
    }
    // Waits (a minute at most) until count notes are in.
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::seconds(60), [&] { return m_notes.size() >= count; });
    }
    std::vector<Note> Get() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_notes;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Note> m_notes;
};

// The file's user parameter is the CNotes that collects its notifications.
void RecordNotify(NtFile*, unsigned code, void* record, void** userParam) {
    Note note = {code, nullptr, 0, 0, nullptr, 0, 0, 0};
    switch (code) {
    case NOTIFY_FILE_READ:
    case NOTIFY_FILE_WRITE: {
        const IoFileRwRecord* rw = (const IoFileRwRecord*)record;
        note = {code, rw->userParam, rw->ioId, rw->offset, rw->buffer, rw->bytes, 0, 0};
        if (code == NOTIFY_FILE_READ) note.readHash = HashOf(rw->buffer, rw->bytes);
        break;
    }
    case NOTIFY_FILE_FLUSH: {
        const IoFileFlushRecord* flush = (const IoFileFlushRecord*)record;
        note = {code, flush->userParam, flush->ioId, 0, nullptr, 0, flush->error, 0};
        break;
    }
    case NOTIFY_FILE_MARKER: {
        const IoFileMarkerRecord* marker = (const IoFileMarkerRecord*)record;
        note = {code, marker->userParam, marker->ioId, 0, nullptr, 0, 0, 0};
        break;
    }
    default:
        ADD_FAILURE() << "notify code " << code;
    }
    ((CNotes*)*userParam)->Add(note);
}

void IgnoreNotify(NtFile*, unsigned, void*, void**) {}

// ---- The refusal seam: records every transfer start and refuses those a test names ----

struct Start {
    bool write;
    uint64_t offset;
    uint32_t bytes;
    uint32_t doneId; // of s_seamFile (when set) as the transfer started
};
constexpr unsigned HOLD = ~0u; // refused until Release
struct Refusal {
    uint64_t offset;
    uint32_t bytes;
    unsigned times;
    unsigned code;
};

std::mutex s_seamLock;
std::vector<Start> s_started; // accepted starts, in order
std::vector<Refusal> s_refusals;
std::atomic<NtFile*> s_seamFile{nullptr};

unsigned SeamRefuse(const PlatAioRequest* request) {
    std::lock_guard<std::mutex> guard(s_seamLock);
    for (Refusal& refusal : s_refusals) {
        if (refusal.offset != request->offset || refusal.bytes != request->bytes || !refusal.times) continue;
        if (refusal.times != HOLD) --refusal.times;
        return refusal.code;
    }
    NtFile* file = s_seamFile.load();
    s_started.push_back(
        {request->write, request->offset, request->bytes, file ? file->head.doneId.load() : 0});
    return 0;
}

void Refuse(uint64_t offset, uint32_t bytes, unsigned times, unsigned code = PLAT_ERROR_NO_SYSTEM_RESOURCES) {
    std::lock_guard<std::mutex> guard(s_seamLock);
    s_refusals.push_back({offset, bytes, times, code});
}

void Release() {
    std::lock_guard<std::mutex> guard(s_seamLock);
    s_refusals.clear();
}

std::vector<Start> Started() {
    std::lock_guard<std::mutex> guard(s_seamLock);
    return s_started;
}

// A second seam: the first start after Arm blocks its thread (a minute at most) until Unblock, as a
// system call that takes its time would.
CPlatEvent s_blockEntered{true};
CPlatEvent s_blockRelease{true};
std::atomic<bool> s_blockArmed{false};

unsigned BlockOnce(const PlatAioRequest*) {
    if (s_blockArmed.exchange(false)) {
        s_blockEntered.Set();
        s_blockRelease.Wait(LONG_WAIT_MS);
    }
    return 0;
}

void ArmBlock() {
    s_blockEntered.Reset();
    s_blockRelease.Reset();
    s_blockArmed.store(true);
    PlatAioTestSetRefuse(BlockOnce);
}

// ---- Data ----

std::string FilePattern(size_t bytes, unsigned seed) {
    std::string data(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i) data[i] = (char)((i * 7 + i / 4093 + seed) & 0xFF);
    return data;
}

// Stops the pool once every file operation is done, giving up after LONG_WAIT_MS.
void StopPool() {
    s_api.shutdown(LONG_WAIT_MS);
}

// Why read in one call: the files reach 10 MiB, which a character iterator took a second to read.
std::string ReadNativeFile(const std::string& native) {
    std::ifstream in(native, std::ios::binary | std::ios::ate);
    if (!in) return "";
    std::string data((size_t)in.tellg(), '\0');
    in.seekg(0);
    in.read(data.data(), (std::streamsize)data.size());
    data.resize((size_t)in.gcount());
    return data;
}

uint64_t SizeOf(const std::string& native) {
    struct stat info = {};
    return stat(native.c_str(), &info) == 0 ? (uint64_t)info.st_size : ~0ull;
}

class NtFileTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.Ok());
        ExeTestStopPool();
        ExeTestSetProcessorCount(1); // two workers
        {
            std::lock_guard<std::mutex> guard(s_seamLock);
            s_started.clear();
            s_refusals.clear();
        }
        s_seamFile.store(nullptr);
        PlatAioTestSetRefuse(SeamRefuse);
        m_reading = IoPerfCounterGet(IOPERF_FILE_READING);
        m_writing = IoPerfCounterGet(IOPERF_FILE_WRITING);
        m_files = IoPerfCounterGet(IOPERF_FILES);
    }
    void TearDown() override {
        Release();
        StopPool(); // waits for every operation; a file left open would end the process here
        PlatAioTestSetRefuse(nullptr);
        EXPECT_EQ(IoPerfCounterGet(IOPERF_FILE_READING), m_reading);
        EXPECT_EQ(IoPerfCounterGet(IOPERF_FILE_WRITING), m_writing);
        EXPECT_EQ(IoPerfCounterGet(IOPERF_FILES), m_files);
    }

    NtFile* Open(const std::string& name, unsigned flags, unsigned* error = nullptr, uint64_t* size = nullptr,
                 uint64_t* time = nullptr) {
        unsigned ignored = 0;
        const std::u16string path = m_folder.Wide(name);
        return IoFileOpen(path.c_str(), RecordNotify, error ? error : &ignored, flags, &m_notes, size, time);
    }

    COsTestFolder m_folder;
    CNotes m_notes;
    int32_t m_reading = 0, m_writing = 0, m_files = 0;
};

} // namespace

// ---- Opening ----

TEST_F(NtFileTest, OpenCodes) {
    m_folder.WriteFile("there.dat", "12345");
    std::filesystem::create_directories(m_folder.Native("folder"));
    struct OpenCase {
        const char* name;
        unsigned flags;
        bool opens;
        unsigned error;
        uint64_t size;
    };
    static const OpenCase s_cases[] = {
        {"there.dat", IO_FILE_OPEN_WRITE | IO_FILE_OPEN_EXISTING, true, 0, 5},
        {"there.dat", 0, true, 0, 5},                     // read-write when nobody else has it
        {"there.dat", IO_FILE_OPEN_READONLY, true, 5, 5}, // read-only by request: 5
        {"missing.dat", IO_FILE_OPEN_WRITE | IO_FILE_OPEN_EXISTING, false, 2, 0},
        {"missing.dat", 0, false, 2, 0},
        {"missing.dat", IO_FILE_OPEN_READONLY, false, 2, 0},
        {"created.dat", IO_FILE_OPEN_WRITE, true, 0, 0}, // created
        {"no\\such\\folder.dat", IO_FILE_OPEN_WRITE, false, 3, 0},
        {"folder", IO_FILE_OPEN_WRITE, false, 4, 0}, // a folder: access denied, as the system says
    };
    for (const OpenCase& c : s_cases) {
        SCOPED_TRACE(std::string(c.name) + " flags " + std::to_string(c.flags));
        unsigned error = 99;
        uint64_t size = 77, time = 0;
        NtFile* file = Open(c.name, c.flags, &error, &size, &time);
        EXPECT_EQ(file != nullptr, c.opens);
        EXPECT_EQ(error, c.error);
        if (!file) continue;
        EXPECT_EQ(size, c.size);
        struct stat info = {};
        ASSERT_EQ(stat(m_folder.Native(c.name).c_str(), &info), 0);
        EXPECT_EQ(time, ((uint64_t)info.st_mtim.tv_sec + 11644473600ull) * 10000000ull +
                            (uint64_t)info.st_mtim.tv_nsec / 100);
        IoFileClose(file, IO_FILE_DONT_TRUNCATE);
    }

    // A device is not a disk file.
    unsigned error = 0;
    EXPECT_EQ(IoFileOpen(u"\\dev\\null", IgnoreNotify, &error, 0, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(error, 2u);
    EXPECT_TRUE(s_exe.started.load()); // opening starts the layer
}

TEST_F(NtFileTest, SharingBetweenOpens) {
    m_folder.WriteFile("shared.dat", "abc");
    struct ShareCase {
        unsigned first;
        unsigned second;
        bool opens;
        unsigned error;
    };
    static const ShareCase s_cases[] = {
        // Read-write shares nothing.
        {IO_FILE_OPEN_WRITE, IO_FILE_OPEN_WRITE, false, 5},
        {IO_FILE_OPEN_WRITE, 0, false, 5},
        {IO_FILE_OPEN_WRITE, IO_FILE_OPEN_READONLY, false, 5},
        // Read-only shares reading: a second reader gets in, read-only, and is told why.
        {IO_FILE_OPEN_READONLY, IO_FILE_OPEN_READONLY, true, 5},
        {IO_FILE_OPEN_READONLY, 0, true, 5},
        {IO_FILE_OPEN_READONLY, IO_FILE_OPEN_WRITE, false, 5},
    };
    for (const ShareCase& c : s_cases) {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
        NtFile* first = Open("shared.dat", c.first);
        ASSERT_NE(first, nullptr);
        unsigned error = 0;
        NtFile* second = Open("shared.dat", c.second, &error);
        EXPECT_EQ(second != nullptr, c.opens);
        EXPECT_EQ(error, c.error);
        if (second) IoFileClose(second, IO_FILE_DONT_TRUNCATE);
        IoFileClose(first, IO_FILE_DONT_TRUNCATE);
        // Once closed, the file is free again.
        NtFile* again = Open("shared.dat", IO_FILE_OPEN_WRITE, &error);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(error, 0u);
        IoFileClose(again, IO_FILE_DONT_TRUNCATE);
    }
}

TEST_F(NtFileTest, OpenExTakesTheSystemWords) {
    m_folder.WriteFile("ex.dat", "abc");
    const std::u16string path = m_folder.Wide("ex.dat");
    unsigned error = 99;
    EXPECT_EQ(s_api.fileOpenEx(path.c_str(), RecordNotify, &error, PLAT_FILE_READ | PLAT_FILE_WRITE,
                               PLAT_FILE_CREATE_NEW, 0, 0, &m_notes, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(error, 4u); // it exists
    uint64_t size = 0;
    NtFile* file =
        s_api.fileOpenEx(path.c_str(), RecordNotify, &error, PLAT_FILE_READ, PLAT_FILE_OPEN_EXISTING,
                         PLAT_FILE_SHARE_READ, 0, &m_notes, &size, nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(size, 3u);
    char buffer[3] = {};
    IoFileRead(file, 0, buffer, 3, IO_FILE_RW_SYNC, nullptr);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    IoFileClose(file, IO_FILE_DONT_TRUNCATE);
}

TEST(NtFileErrors, SystemCodesBecomeOpenCodes) {
    struct MapCase {
        unsigned system;
        unsigned code;
        bool unexpected;
    };
    static const MapCase s_cases[] = {
        {PLAT_ERROR_SUCCESS, 0, false},
        {PLAT_ERROR_FILE_NOT_FOUND, 2, false},
        {PLAT_ERROR_PATH_NOT_FOUND, 3, false},
        {PLAT_ERROR_INVALID_NAME, 3, false},
        {PLAT_ERROR_ERRNO_FLAG | ENETUNREACH, 3, false},
        {PLAT_ERROR_ACCESS_DENIED, 4, false},
        {PLAT_ERROR_FILE_EXISTS, 4, false},
        {PLAT_ERROR_ALREADY_EXISTS, 4, false},
        {PLAT_ERROR_SHARING_VIOLATION, 5, false},
        {PLAT_ERROR_TOO_MANY_OPEN, 3, true}, // the system's 4 is not the open code 4
        {PLAT_ERROR_IO_DEVICE, 3, true},
    };
    for (const MapCase& c : s_cases) {
        SCOPED_TRACE(c.system);
        CLogRecorder log;
        EXPECT_EQ(NtFileMapError(c.system), c.code);
        char text[64];
        StrPrintf(text, sizeof(text), "Unexpected Win32 error [%#x]", c.system);
        EXPECT_EQ(log.Count(LOG_PERF, text), c.unexpected ? 1u : 0u);
    }
}

// ---- Transfers ----

TEST_F(NtFileTest, TransfersNotifyWithTheirRecords) {
    NtFile* file = Open("rw.dat", IO_FILE_OPEN_WRITE);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(IoPerfCounterGet(IOPERF_FILES), m_files + 1);
    std::string out = FilePattern(65536, 1);
    const uint32_t write = IoFileWrite(file, 4096, out.data(), 65536, IO_FILE_RW_NOTIFY, (void*)11);
    ASSERT_TRUE(m_notes.WaitFor(1));
    std::vector<char> in(65536);
    const uint32_t read = IoFileRead(file, 4096, in.data(), 65536, IO_FILE_RW_NOTIFY, (void*)12);
    ASSERT_TRUE(m_notes.WaitFor(2));
    const std::vector<Note> notes = m_notes.Get();
    EXPECT_EQ(notes[0].code, NOTIFY_FILE_WRITE);
    EXPECT_EQ(notes[0].userParam, (void*)11);
    EXPECT_EQ(notes[0].id, write);
    EXPECT_EQ(notes[0].offset, 4096u);
    EXPECT_EQ(notes[0].buffer, out.data());
    EXPECT_EQ(notes[0].bytes, 65536u);
    EXPECT_EQ(notes[1].code, NOTIFY_FILE_READ);
    EXPECT_EQ(notes[1].userParam, (void*)12);
    EXPECT_EQ(notes[1].id, read);
    EXPECT_EQ(read, write + 1);
    EXPECT_EQ(std::string(in.begin(), in.end()), out);

    // Synchronous: the data is in place on return, and nobody is notified.
    std::string more = FilePattern(1000, 2);
    const uint32_t syncWrite = IoFileWrite(file, 0, more.data(), 1000, IO_FILE_RW_SYNC, nullptr);
    char back[1000] = {};
    const uint32_t syncRead = IoFileRead(file, 0, back, 1000, IO_FILE_RW_SYNC, nullptr);
    EXPECT_EQ(std::string(back, 1000), more);
    // Without either flag: neither waits nor notifies; the wait says when it is done.
    const uint32_t quiet = IoFileRead(file, 4096, in.data(), 100, 0, nullptr);
    EXPECT_TRUE(IoFileWaitComplete(file, quiet, LONG_WAIT_MS));
    EXPECT_TRUE(IoFileWaitComplete(file, syncRead, 0));
    EXPECT_EQ(syncWrite + 2, quiet);
    EXPECT_EQ(m_notes.Get().size(), 2u);
    IoFileClose(file, IO_FILE_DONT_TRUNCATE);
    EXPECT_EQ(ReadNativeFile(m_folder.Native("rw.dat")), more + std::string(4096 - 1000, '\0') + out);
}

TEST_F(NtFileTest, RefusedTransfersRunInChunksOfFourMiBAndNotifyOnce) {
    const std::string content = FilePattern(10 * MIB, 3);
    m_folder.WriteFile("big.dat", content);
    struct ChunkCase {
        const char* name;
        bool write;
        bool sync;
        std::vector<Refusal> refusals; // the whole transfer first, then chunks
    };
    const ChunkCase cases[] = {
        {"read", false, false, {{0, 10 * MIB, 1, PLAT_ERROR_NO_SYSTEM_RESOURCES}}},
        // The second chunk is refused too, many times: it and the third wait, queued, for the retry timer,
        // long after the first chunk is in.
        {"read, a chunk refused",
         false,
         false,
         {{0, 10 * MIB, 1, PLAT_ERROR_NO_SYSTEM_RESOURCES + 1},
          {4 * MIB, 4 * MIB, 5000, PLAT_ERROR_COMMITMENT_LIMIT}}},
        // The first chunk (the parent's own) is refused: every chunk waits.
        {"write, the first chunk refused",
         true,
         false,
         {{0, 10 * MIB, 1, PLAT_ERROR_NO_SYSTEM_RESOURCES + 2},
          {0, 4 * MIB, 1, PLAT_ERROR_NO_SYSTEM_RESOURCES + 3}}},
        // Synchronous: chunks one after another on this thread, a refused one tried again.
        {"synchronous read",
         false,
         true,
         {{0, 10 * MIB, 1, PLAT_ERROR_NO_SYSTEM_RESOURCES + 4},
          {8 * MIB, 2 * MIB, 1, PLAT_ERROR_NO_SYSTEM_RESOURCES}}},
    };
    for (const ChunkCase& c : cases) {
        SCOPED_TRACE(c.name);
        NtFile* file = Open("big.dat", IO_FILE_OPEN_WRITE | IO_FILE_OPEN_EXISTING);
        ASSERT_NE(file, nullptr);
        {
            std::lock_guard<std::mutex> guard(s_seamLock);
            s_started.clear();
            s_refusals = c.refusals;
        }
        const size_t notesBefore = m_notes.Get().size();
        std::string buffer = c.write ? FilePattern(10 * MIB, 4) : std::string(10 * MIB, '\0');
        const unsigned flags = c.sync ? IO_FILE_RW_SYNC : IO_FILE_RW_NOTIFY;
        const uint32_t id = c.write ? IoFileWrite(file, 0, buffer.data(), 10 * MIB, flags, (void*)7)
                                    : IoFileRead(file, 0, buffer.data(), 10 * MIB, flags, (void*)7);
        if (c.sync) {
            EXPECT_EQ(buffer, c.write ? FilePattern(10 * MIB, 4) : content); // in place on return
        }
        EXPECT_TRUE(IoFileWaitComplete(file, id, LONG_WAIT_MS));
        std::vector<Start> started = Started();
        ASSERT_EQ(started.size(), 3u);
        // In the order they could start: the parent's own chunk (the first) may come last.
        std::sort(started.begin(), started.end(),
                  [](const Start& a, const Start& b) { return a.offset < b.offset; });
        const uint64_t offsets[] = {0, 4 * MIB, 8 * MIB};
        const uint32_t sizes[] = {4 * MIB, 4 * MIB, 2 * MIB};
        for (unsigned i = 0; i < 3; ++i) {
            EXPECT_EQ(started[i].offset, offsets[i]) << i;
            EXPECT_EQ(started[i].bytes, sizes[i]) << i;
            EXPECT_EQ(started[i].write, c.write) << i;
        }
        const std::vector<Note> notes = m_notes.Get();
        if (c.sync) {
            EXPECT_EQ(notes.size(), notesBefore);
        } else {
            ASSERT_EQ(notes.size(), notesBefore + 1); // one notification, for the whole transfer
            const Note& note = notes.back();
            EXPECT_EQ(note.code, c.write ? NOTIFY_FILE_WRITE : NOTIFY_FILE_READ);
            EXPECT_EQ(note.id, id);
            EXPECT_EQ(note.userParam, (void*)7);
            EXPECT_EQ(note.offset, 0u);
            EXPECT_EQ(note.buffer, buffer.data());
            EXPECT_EQ(note.bytes, 10 * MIB);
            if (!c.write) {
                EXPECT_EQ(note.readHash, HashOf(content.data(), content.size())); // all in by then
            }
        }
        IoFileClose(file, IO_FILE_DONT_TRUNCATE);
        if (c.write) {
            EXPECT_EQ(ReadNativeFile(m_folder.Native("big.dat")), buffer);
            m_folder.WriteFile("big.dat", content);
        } else {
            EXPECT_EQ(buffer, content);
        }
    }
}

TEST_F(NtFileTest, WriteAfterFlushWaitsForItButReadDoesNot) {
    m_folder.WriteFile("barrier.dat", std::string(16384, 'x'));
    NtFile* file = Open("barrier.dat", IO_FILE_OPEN_WRITE | IO_FILE_OPEN_EXISTING);
    ASSERT_NE(file, nullptr);
    s_seamFile.store(file);
    std::string a(4096, 'a'), b(4096, 'b'), c(4096, 'c');
    char r[4096];
    // The first write is held back by the system until released; everything else is let through.
    Refuse(0, 4096, HOLD);
    const uint32_t idA = IoFileWrite(file, 0, a.data(), 4096, IO_FILE_RW_NOTIFY, (void*)1);
    const uint32_t idF = IoFileFlush(file, IO_FILE_DONT_TRUNCATE, 1, (void*)2);
    const uint32_t idB = IoFileWrite(file, 4096, b.data(), 4096, IO_FILE_RW_NOTIFY, (void*)3);
    const uint32_t idC = IoFileWrite(file, 8192, c.data(), 4096, IO_FILE_RW_NOTIFY, (void*)4);
    const uint32_t idR = IoFileRead(file, 12288, r, 4096, IO_FILE_RW_NOTIFY, (void*)5);

    ASSERT_TRUE(m_notes.WaitFor(1));
    EXPECT_EQ(m_notes.Get()[0].id, idR); // the read ran at once
    EXPECT_EQ(std::string(r, 4096), std::string(4096, 'x'));
    std::vector<Start> started = Started();
    ASSERT_EQ(started.size(), 1u); // the writes behind the flush did not start
    EXPECT_FALSE(started[0].write);
    // The read is done but not delivered: the held write comes before it.
    EXPECT_FALSE(IoFileWaitComplete(file, idR, 0));

    Release();
    ASSERT_TRUE(m_notes.WaitFor(5));
    EXPECT_TRUE(IoFileWaitComplete(file, idR, LONG_WAIT_MS));
    const std::vector<Note> notes = m_notes.Get();
    EXPECT_EQ(notes[1].id, idA);
    for (const Note& note : notes) {
        if (note.id != idF) continue;
        EXPECT_EQ(note.code, NOTIFY_FILE_FLUSH);
        EXPECT_EQ(note.error, 0u);
        EXPECT_EQ(note.userParam, (void*)2);
    }
    // Both writes behind the flush start when it runs: after the held write was delivered, before the
    // flush itself is.
    started = Started();
    ASSERT_EQ(started.size(), 4u);
    EXPECT_EQ(started[1].offset, 0u);
    EXPECT_EQ(started[1].doneId, idA - 1);
    for (unsigned i = 2; i < 4; ++i) {
        EXPECT_EQ(started[i].offset, 4096u * i - 4096u) << i;
        EXPECT_EQ(started[i].doneId, idA) << i;
    }
    EXPECT_LT(idB, idC);
    s_seamFile.store(nullptr);
    IoFileClose(file, IO_FILE_DONT_TRUNCATE);
    EXPECT_EQ(ReadNativeFile(m_folder.Native("barrier.dat")), a + b + c + std::string(4096, 'x'));
}

TEST_F(NtFileTest, MarkerReportsAfterEverythingBeforeIt) {
    NtFile* file = Open("marker.dat", IO_FILE_OPEN_WRITE);
    ASSERT_NE(file, nullptr);
    std::string data(4096, 'm');
    Refuse(0, 4096, HOLD);
    const uint32_t write = IoFileWrite(file, 0, data.data(), 4096, IO_FILE_RW_NOTIFY, nullptr);
    const uint32_t marker = IoFileNotify(file, 1, (void*)9);
    const uint32_t quiet = IoFileNotify(file, 0, nullptr); // no notification, still a step in the order
    EXPECT_FALSE(IoFileWaitComplete(file, marker, 0));
    Release();
    EXPECT_TRUE(IoFileWaitComplete(file, quiet, LONG_WAIT_MS));
    const std::vector<Note> notes = m_notes.Get();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].id, write);
    EXPECT_EQ(notes[1].code, NOTIFY_FILE_MARKER);
    EXPECT_EQ(notes[1].id, marker);
    EXPECT_EQ(notes[1].userParam, (void*)9);
    IoFileClose(file, IO_FILE_DONT_TRUNCATE);
}

TEST_F(NtFileTest, WaitCompleteAnswers) {
    NtFile* file = Open("wait.dat", IO_FILE_OPEN_WRITE);
    ASSERT_NE(file, nullptr);
    char data[16] = "wait";
    const uint32_t old = IoFileWrite(file, 0, data, 16, IO_FILE_RW_SYNC, nullptr);
    EXPECT_TRUE(IoFileWaitComplete(file, old, LONG_WAIT_MS));
    EXPECT_TRUE(IoFileWaitComplete(file, old, 0)); // long delivered: at once

    Refuse(0, 16, HOLD);
    const uint32_t held = IoFileWrite(file, 0, data, 16, 0, nullptr);
    EXPECT_FALSE(IoFileWaitComplete(file, held, 0));
    // Two threads wait for the held write; both are released with it.
    std::vector<std::thread> waiters;
    std::atomic<unsigned> released{0};
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] { released += IoFileWaitComplete(file, held, LONG_WAIT_MS) ? 1 : 0; });
    Release();
    for (std::thread& waiter : waiters) waiter.join();
    EXPECT_EQ(released.load(), 2u);
    // An id never handed out is not in the list: nothing to wait for.
    EXPECT_TRUE(IoFileWaitComplete(file, held + 100, LONG_WAIT_MS));
    IoFileClose(file, IO_FILE_DONT_TRUNCATE);
}

namespace {

NtFile* s_idleFile = nullptr;
uint32_t s_idleId = 0;
std::atomic<int> s_idleAnswer{-1};
CPlatEvent s_idleDone{true};

unsigned WaitingIdle(uint32_t, unsigned) {
    if (s_idleAnswer.load() < 0) {
        s_idleAnswer.store(IoFileWaitComplete(s_idleFile, s_idleId, LONG_WAIT_MS));
        s_idleDone.Set();
    }
    return EXE_WAIT_INFINITE;
}

} // namespace

TEST_F(NtFileTest, WaitingIsAllowedInsideAnIdleProcedure) {
    NtFile* file = Open("idle.dat", IO_FILE_OPEN_WRITE);
    ASSERT_NE(file, nullptr);
    char data[8] = "idle";
    s_idleFile = file;
    s_idleId = IoFileWrite(file, 0, data, 8, IO_FILE_RW_NOTIFY, nullptr);
    s_idleAnswer.store(-1);
    s_idleDone.Reset();
    ExeIdleProcAdd(WaitingIdle);
    ExeQueueCall(nullptr, nullptr); // wakes a worker, which turns to the idle procedures
    ASSERT_TRUE(s_idleDone.Wait(LONG_WAIT_MS));
    EXPECT_EQ(s_idleAnswer.load(), 1);
    ExeIdleProcRemove(WaitingIdle);
    IoFileClose(file, IO_FILE_DONT_TRUNCATE);
}

TEST_F(NtFileTest, UnbufferedReadAtTheEndIsZeroFilled) {
    // On disk the system may clear the rest itself; a memory file system that takes direct transfers
    // through its cache leaves it as it was.
    std::vector<std::string> folders = {m_folder.Native()};
    char shm[] = "/dev/shm/NtFileTest.XXXXXX";
    if (mkdtemp(shm)) folders.push_back(shm);
    const std::string content = FilePattern(5000, 5);
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        const std::string native = folder + "/direct.dat";
        {
            std::ofstream out(native, std::ios::binary);
            out << content;
        }
        std::u16string wide = OsTestWide(native);
        for (char16_t& ch : wide)
            if (ch == u'/') ch = u'\\';
        unsigned error = 0;
        NtFile* file = IoFileOpen(wide.c_str(), RecordNotify, &error,
                                  IO_FILE_OPEN_WRITE | IO_FILE_OPEN_EXISTING | IO_FILE_OPEN_UNBUFFERED,
                                  &m_notes, nullptr, nullptr);
        ASSERT_NE(file, nullptr);
        const unsigned sector = s_api.fileGetSectorSize(file);
        ASSERT_GE(sector, 1u);
        ASSERT_EQ(sector & (sector - 1), 0u);
        const unsigned bytes = (5000 / sector + 2) * sector; // past the end
        char* buffer = (char*)aligned_alloc(sector, bytes);
        memset(buffer, 0xAA, bytes);
        const size_t before = m_notes.Get().size();
        const uint32_t id = IoFileRead(file, 0, buffer, bytes, IO_FILE_RW_NOTIFY, nullptr);
        ASSERT_TRUE(m_notes.WaitFor(before + 1));
        EXPECT_EQ(m_notes.Get().back().bytes, bytes);
        EXPECT_EQ(std::string(buffer, 5000), content);
        EXPECT_EQ(std::string(buffer + 5000, bytes - 5000), std::string(bytes - 5000, '\0'));
        EXPECT_TRUE(IoFileWaitComplete(file, id, LONG_WAIT_MS));
        free(buffer);
        IoFileClose(file, IO_FILE_DONT_TRUNCATE);
    }
    std::error_code ignored;
    if (folders.size() > 1) std::filesystem::remove_all(folders[1], ignored);
}

// ---- Truncation, times, closing and deleting ----

TEST_F(NtFileTest, TruncationByFlushAndByClose) {
    struct CutCase {
        uint64_t initial;
        uint64_t byFlush;
        uint64_t byClose;
        uint64_t afterFlush;
        uint64_t final;
    };
    static const CutCase s_cases[] = {
        {10000, 4096, IO_FILE_DONT_TRUNCATE, 4096, 4096},
        {10000, IO_FILE_DONT_TRUNCATE, 4096, 10000, 4096},
        {4096, IO_FILE_DONT_TRUNCATE, 8192, 4096, 8192}, // the end can move outwards too
        {10000, 6000, 4096, 6000, 4096},
        {10000, IO_FILE_DONT_TRUNCATE, IO_FILE_DONT_TRUNCATE, 10000, 10000},
    };
    for (const CutCase& c : s_cases) {
        SCOPED_TRACE(std::to_string(c.byFlush) + " / " + std::to_string(c.byClose));
        m_folder.WriteFile("cut.dat", std::string(c.initial, 'c'));
        NtFile* file = Open("cut.dat", IO_FILE_OPEN_WRITE | IO_FILE_OPEN_EXISTING);
        ASSERT_NE(file, nullptr);
        const uint32_t id = IoFileFlush(file, c.byFlush, 0, nullptr);
        EXPECT_TRUE(IoFileWaitComplete(file, id, LONG_WAIT_MS));
        EXPECT_EQ(SizeOf(m_folder.Native("cut.dat")), c.afterFlush);
        IoFileClose(file, c.byClose);
        EXPECT_EQ(SizeOf(m_folder.Native("cut.dat")), c.final);
    }
}

TEST_F(NtFileTest, FailedCutIsReportedNotPassedOff) {
    m_folder.WriteFile("cut.dat", "0123456789");
    NtFile* file = Open("cut.dat", IO_FILE_OPEN_WRITE | IO_FILE_OPEN_EXISTING);
    ASSERT_NE(file, nullptr);
    CLogRecorder log;
    const uint64_t impossible = 1ull << 63;
    const uint32_t id = IoFileFlush(file, impossible, 1, nullptr);
    ASSERT_TRUE(m_notes.WaitFor(1));
    EXPECT_EQ(m_notes.Get()[0].id, id);
    EXPECT_EQ(m_notes.Get()[0].error, 3u);
    EXPECT_EQ(log.Count(LOG_PERF, "Unexpected Win32 error [0x57]"), 1u);
    IoFileClose(file, impossible);
    EXPECT_EQ(log.Count(LOG_ERROR, "IoFileClose: '"), 1u);
    EXPECT_EQ(ReadNativeFile(m_folder.Native("cut.dat")), "0123456789");
}

TEST_F(NtFileTest, SetTimeChangesOnlyTheLastWrite) {
    m_folder.WriteFile("time.dat", "t");
    NtFile* file = Open("time.dat", IO_FILE_OPEN_WRITE | IO_FILE_OPEN_EXISTING);
    ASSERT_NE(file, nullptr);
    struct stat before = {};
    ASSERT_EQ(stat(m_folder.Native("time.dat").c_str(), &before), 0);
    const uint64_t when = 126227808012345678ull; // 2001-01-01 00:00:01.2345678 UTC
    s_api.fileSetTime(file, when);
    IoFileClose(file, IO_FILE_DONT_TRUNCATE);
    uint64_t time = 0;
    file = Open("time.dat", IO_FILE_OPEN_READONLY, nullptr, nullptr, &time);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(time, when);
    IoFileClose(file, IO_FILE_DONT_TRUNCATE);
    struct stat after = {};
    ASSERT_EQ(stat(m_folder.Native("time.dat").c_str(), &after), 0);
    EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec);
    EXPECT_EQ(after.st_atim.tv_nsec, before.st_atim.tv_nsec);
}

TEST_F(NtFileTest, ClosedFileKeepsItsDescriptorForTransfersStillOut) {
    NtFile* kept = Open("kept.dat", IO_FILE_OPEN_WRITE);
    ASSERT_NE(kept, nullptr);
    std::string a(4096, 'a'), b(4096, 'b');
    // Nothing to notify, so closing is allowed: a write still starting, a flush, a write behind it.
    ArmBlock();
    std::thread starter([&] { IoFileWrite(kept, 0, a.data(), 4096, 0, nullptr); });
    ASSERT_TRUE(s_blockEntered.Wait(LONG_WAIT_MS));
    IoFileFlush(kept, IO_FILE_DONT_TRUNCATE, 0, nullptr);
    IoFileWrite(kept, 4096, b.data(), 4096, 0, nullptr);
    IoFileClose(kept, IO_FILE_DONT_TRUNCATE);
    // A file opened now would be given the closed file's descriptor number, were it free.
    NtFile* other = Open("other.dat", IO_FILE_OPEN_WRITE);
    ASSERT_NE(other, nullptr);
    // The closed file no longer takes part in sharing: its own path opens again for writing at once.
    NtFile* again = Open("kept.dat", IO_FILE_OPEN_WRITE | IO_FILE_OPEN_EXISTING);
    EXPECT_NE(again, nullptr);
    if (again) IoFileClose(again, IO_FILE_DONT_TRUNCATE);
    s_blockRelease.Set();
    starter.join();
    char small[16];
    memset(small, 'o', sizeof(small));
    const uint32_t id = IoFileWrite(other, 0, small, 16, IO_FILE_RW_SYNC, nullptr);
    EXPECT_TRUE(IoFileWaitComplete(other, id, LONG_WAIT_MS));
    IoFileClose(other, IO_FILE_DONT_TRUNCATE);
    StopPool(); // waits for the closed file's writes
    EXPECT_EQ(ReadNativeFile(m_folder.Native("kept.dat")), a + b);
    EXPECT_EQ(ReadNativeFile(m_folder.Native("other.dat")), std::string(16, 'o'));
}

TEST_F(NtFileTest, DeleteByName) {
    m_folder.WriteFile("gone.dat", "x");
    CLogRecorder log;
    EXPECT_TRUE(IoFileDelete(m_folder.Wide("gone.dat").c_str()));
    EXPECT_EQ(SizeOf(m_folder.Native("gone.dat")), ~0ull);
    EXPECT_FALSE(IoFileDelete(m_folder.Wide("gone.dat").c_str()));
    EXPECT_EQ(OsGetLastError(), 2u);
    EXPECT_FALSE(IoFileDelete(m_folder.Wide("no\\folder.dat").c_str()));
    EXPECT_EQ(OsGetLastError(), 3u);
    EXPECT_EQ(log.Count(LOG_ERROR, "IoFileDelete: '"), 2u);
}

// ---- Many threads at once ----

TEST_F(NtFileTest, ThreadsWriteFlushAndReadTogether) {
    constexpr unsigned THREADS = 4, WRITES = 48, BLOCK = 4096;
    NtFile* shared = Open("shared.dat", IO_FILE_OPEN_WRITE);
    ASSERT_NE(shared, nullptr);
    std::vector<std::string> blocks(THREADS * WRITES);
    for (unsigned i = 0; i < blocks.size(); ++i) blocks[i] = FilePattern(BLOCK, i);
    // Every seventh chunk is refused once, so retries run alongside everything else.
    for (unsigned i = 0; i < blocks.size(); i += 7) Refuse((uint64_t)i * BLOCK, BLOCK, 1);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            uint32_t last = 0;
            for (unsigned w = 0; w < WRITES; ++w) {
                const unsigned index = t * WRITES + w;
                IoFileWrite(shared, (uint64_t)index * BLOCK, blocks[index].data(), BLOCK, IO_FILE_RW_NOTIFY,
                            nullptr);
                if (w % 8 == 7) IoFileFlush(shared, IO_FILE_DONT_TRUNCATE, 1, nullptr);
                if (w % 16 == 15) last = IoFileNotify(shared, 1, nullptr);
            }
            EXPECT_TRUE(IoFileWaitComplete(shared, last, LONG_WAIT_MS));
            std::vector<char> back(WRITES * BLOCK);
            IoFileRead(shared, (uint64_t)t * WRITES * BLOCK, back.data(), (unsigned)back.size(),
                       IO_FILE_RW_SYNC, nullptr);
            for (unsigned w = 0; w < WRITES; ++w)
                EXPECT_EQ(std::string(back.data() + w * BLOCK, BLOCK), blocks[t * WRITES + w])
                    << t << " " << w;
        });
    for (std::thread& thread : threads) thread.join();
    const unsigned expected = THREADS * (WRITES + WRITES / 8 + WRITES / 16);
    ASSERT_TRUE(m_notes.WaitFor(expected));
    EXPECT_EQ(m_notes.Get().size(), expected);
    IoFileClose(shared, IO_FILE_DONT_TRUNCATE);
}

// Refusals on every side at once: threads start transfers while earlier ones wait, queued, for the retry
// timer or for their turn in the list. Each must start exactly once, whichever path gets to it first.
std::atomic<unsigned> s_coinFlips{0};
std::vector<std::atomic<unsigned>> s_startsPerBlock(4 * 64);

unsigned RefuseHalfAndCount(const PlatAioRequest* request) {
    // A fixed pattern rather than a random one: the interleaving is what varies from run to run.
    if (s_coinFlips.fetch_add(1) % 2 == 0) return PLAT_ERROR_NO_SYSTEM_RESOURCES;
    s_startsPerBlock[request->offset / 4096].fetch_add(1);
    return 0;
}

TEST_F(NtFileTest, RefusedTransfersRacingEachOtherStartExactlyOnce) {
    constexpr unsigned THREADS = 4, WRITES = 64, BLOCK = 4096, ROUNDS = 50;
    NtFile* shared = Open("race.dat", IO_FILE_OPEN_WRITE);
    ASSERT_NE(shared, nullptr);
    std::vector<std::string> blocks(THREADS * WRITES);
    for (unsigned i = 0; i < blocks.size(); ++i) blocks[i] = FilePattern(BLOCK, i);
    for (unsigned round = 0; round < ROUNDS; ++round) {
        for (std::atomic<unsigned>& starts : s_startsPerBlock) starts = 0;
        PlatAioTestSetRefuse(RefuseHalfAndCount);
        const size_t notesBefore = m_notes.Get().size();
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < THREADS; ++t)
            threads.emplace_back([&, t] {
                for (unsigned w = 0; w < WRITES; ++w) {
                    const unsigned index = t * WRITES + w;
                    IoFileWrite(shared, (uint64_t)index * BLOCK, blocks[index].data(), BLOCK,
                                IO_FILE_RW_NOTIFY, nullptr);
                }
            });
        for (std::thread& thread : threads) thread.join();
        ASSERT_TRUE(m_notes.WaitFor(notesBefore + THREADS * WRITES));
        PlatAioTestSetRefuse(SeamRefuse);
        for (unsigned i = 0; i < blocks.size(); ++i)
            ASSERT_EQ(s_startsPerBlock[i].load(), 1u) << round << " " << i;
    }
    std::vector<char> back(THREADS * WRITES * BLOCK);
    IoFileRead(shared, 0, back.data(), (unsigned)back.size(), IO_FILE_RW_SYNC, nullptr);
    for (unsigned i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(std::string(back.data() + i * BLOCK, BLOCK), blocks[i]) << i;
    IoFileClose(shared, IO_FILE_DONT_TRUNCATE);
}

// ---- Fatal cases ----

class NtFileDeathTest : public testing::Test {
public:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ASSERT_TRUE(m_folder.Ok());
        m_folder.WriteFile("ten.dat", "0123456789");
        ExeTestStopPool();
        ExeTestSetProcessorCount(1);
    }
    void TearDown() override { PlatAioTestSetRefuse(nullptr); }

    NtFile* Open(const std::string& name, unsigned flags) {
        unsigned error = 0;
        NtFile* file =
            IoFileOpen(m_folder.Wide(name).c_str(), IgnoreNotify, &error, flags, nullptr, nullptr, nullptr);
        if (!file) abort();
        return file;
    }

    COsTestFolder m_folder;
};

TEST_F(NtFileDeathTest, FileStillOpenAtExit) {
    EXPECT_EXIT(
        {
            Open("still.dat", IO_FILE_OPEN_WRITE);
            exit(0);
        },
        testing::ExitedWithCode(1), "Assertion: Error: file '.*still\\.dat' still open");
}

TEST_F(NtFileDeathTest, MisuseAsserts) {
    struct MisuseCase {
        const char* message;
        void (*call)(NtFileDeathTest* test);
    };
    static const MisuseCase s_cases[] = {
        {"\\(flags & FLAGS\\) != FLAGS",
         [](NtFileDeathTest* t) { t->Open("ten.dat", IO_FILE_OPEN_WRITE | IO_FILE_OPEN_READONLY); }},
        {"\\(flags & \\(IO_FILE_RW_NOTIFY",
         [](NtFileDeathTest* t) {
             char b[4];
             IoFileRead(t->Open("ten.dat", 0), 0, b, 4, IO_FILE_RW_NOTIFY | IO_FILE_RW_SYNC, nullptr);
         }},
        {"!\\(offset & file->sectorSizeMask\\)",
         [](NtFileDeathTest* t) {
             static char b[8192] __attribute__((aligned(4096)));
             IoFileRead(t->Open("ten.dat", IO_FILE_OPEN_UNBUFFERED), 1, b, 4096, 0, nullptr);
         }},
        {"file->sectorSizeMask", [](NtFileDeathTest* t) { s_api.fileGetSectorSize(t->Open("ten.dat", 0)); }},
        {"Assertion: IoFileClose",
         [](NtFileDeathTest* t) {
             // A read with a notification to come, still starting on another thread, when the file is
             // closed.
             NtFile* file = t->Open("ten.dat", 0);
             ArmBlock();
             static char b[4];
             std::thread([file] { IoFileRead(file, 0, b, 4, IO_FILE_RW_NOTIFY, nullptr); }).detach();
             s_blockEntered.Wait(LONG_WAIT_MS);
             IoFileClose(file, IO_FILE_DONT_TRUNCATE);
         }},
    };
    for (const MisuseCase& c : s_cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EXIT(c.call(this), testing::ExitedWithCode(1), c.message);
    }
}

TEST_F(NtFileDeathTest, FailedTransfersAreFatal) {
    struct FailCase {
        const char* message;
        void (*call)(NtFileDeathTest* test);
    };
    static const FailCase s_cases[] = {
        // A buffered read past the end: its caller did not know the file.
        {"Assertion: Disk read failed\n",
         [](NtFileDeathTest* t) {
             char b[100];
             IoFileRead(t->Open("ten.dat", 0), 0, b, 100, IO_FILE_RW_SYNC, nullptr);
         }},
        // Writing through a file opened for reading only.
        {"Assertion: Disk write failed 6\n",
         [](NtFileDeathTest* t) {
             IoFileWrite(t->Open("ten.dat", IO_FILE_OPEN_READONLY), 0, "x", 1, IO_FILE_RW_SYNC, nullptr);
         }},
        // Refused for another reason than resources.
        {"Assertion: Disk read failed 5\n",
         [](NtFileDeathTest* t) {
             PlatAioTestSetRefuse([](const PlatAioRequest*) { return (unsigned)PLAT_ERROR_ACCESS_DENIED; });
             char b[4];
             IoFileRead(t->Open("ten.dat", 0), 0, b, 4, 0, nullptr);
         }},
    };
    for (const FailCase& c : s_cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EXIT(
            {
                c.call(this);
                CPlatEvent never(true);
                never.Wait(LONG_WAIT_MS); // the failure comes on a worker
            },
            testing::ExitedWithCode(1), c.message);
    }
}
