// The file layer: seeking with and without a start offset, short reads, the scrambling key, an unseekable
// single-buffered stream, the devices, and a disk file read through the double buffer and the file thread.
#include "Smx/src/SmxFile.h"

#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace Smx;

namespace {

std::vector<uint8_t> Pattern(size_t bytes) {
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; ++i) data[i] = uint8_t(i * 7 + i / 251);
    return data;
}

uint8_t Reverse(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        if (b & (1 << i)) r |= uint8_t(0x80 >> i);
    return r;
}

// What a scrambler writes so that descrambling gives plain back: each byte bit-reversed, then keyed by its
// position.
std::vector<uint8_t> Scramble(const std::vector<uint8_t>& plain, const std::string& key) {
    std::vector<uint8_t> out(plain.size());
    for (size_t i = 0; i < plain.size(); ++i)
        out[i] = uint8_t(Reverse(plain[i]) ^ uint8_t(key[i % key.size()]));
    return out;
}

// A stream that cannot seek, over memory, read through one 2048-byte buffer.
class StreamFile : public MemoryFile {
public:
    StreamFile() {
        blockSize = FILE_DEFAULT_BLOCK;
        flags &= ~FILE_SEEKABLE;
    }
    int deviceSeeks = 0;
    Result deviceSeek(unsigned target) override {
        ++deviceSeeks;
        return MemoryFile::deviceSeek(target);
    }
};

} // namespace

TEST(SmxFileSeek, OriginsAndClamps) {
    const std::vector<uint8_t> data = Pattern(1000);
    struct Case {
        unsigned startOffset;
        unsigned from; // position before the seek
        int offset;
        int origin;
        Result result;
        unsigned position; // absolute, start offset included
    } cases[] = {
        {0, 500, -10, FILE_SEEK_START, RESULT_OK, 0}, // before the start lands on 0
        {0, 500, 10, FILE_SEEK_END, RESULT_OK, 1000}, // past the end lands on the end
        {0, 500, -5, FILE_SEEK_END, RESULT_OK, 995},
        {0, 500, 25, FILE_SEEK_CURRENT, RESULT_OK, 525},
        {0, 500, -600, FILE_SEEK_CURRENT, RESULT_OK, 0},
        {0, 500, 1, 3, RESULT_BAD_ARGUMENT, 500},
        {100, 500, -10, FILE_SEEK_START, RESULT_OK, 90}, // inside the file, before the sound
        {100, 500, 50, FILE_SEEK_START, RESULT_OK, 150},
        {100, 500, 0, FILE_SEEK_END, RESULT_OK, 1000}, // the sound ends with the file
        {100, 500, 5000, FILE_SEEK_START, RESULT_OK, 1000},
    };
    for (const Case& c : cases) {
        MemoryFile file;
        ASSERT_EQ(file.open(data.data(), 1000, false, nullptr), RESULT_OK);
        file.setStartOffset(c.startOffset);
        ASSERT_EQ(file.seek(int(c.from - c.startOffset), FILE_SEEK_START), RESULT_OK);
        EXPECT_EQ(file.seek(c.offset, c.origin), c.result) << c.offset << " from " << c.origin;
        EXPECT_EQ(file.position, c.position) << c.offset << " from " << c.origin;
        file.close();
    }
}

TEST(SmxFileRead, ShortReadsAndReadsPastTheEnd) {
    const std::vector<uint8_t> data = Pattern(1000);
    MemoryFile file;
    ASSERT_EQ(file.open(data.data(), 1000, false, nullptr), RESULT_OK);
    EXPECT_EQ(file.bufferSize, 0u); // memory is read straight from the caller's data
    std::vector<uint8_t> out(100, 0xEE);
    unsigned count = 0;
    ASSERT_EQ(file.seek(950, FILE_SEEK_START), RESULT_OK);
    EXPECT_EQ(file.read(out.data(), 1, 100, &count), RESULT_END_OF_DATA);
    EXPECT_EQ(count, 50u);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 50, data.begin() + 950));
    EXPECT_EQ(out[50], 0xEE);
    EXPECT_EQ(file.read(out.data(), 1, 1, &count), RESULT_END_OF_DATA); // at the end: nothing
    EXPECT_EQ(count, 0u);
    file.position = 1001;
    EXPECT_EQ(file.read(out.data(), 1, 1, &count), RESULT_FILE_FAILED);
    EXPECT_EQ(file.read(nullptr, 1, 1, &count), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(file.read(out.data(), -1, 4, &count), RESULT_BAD_ARGUMENT);
    unsigned told = 0;
    EXPECT_EQ(file.tell(nullptr), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(file.tell(&told), RESULT_OK);
    EXPECT_EQ(told, 1001u);
    file.close();
}

TEST(SmxFileRead, StartOffsetTrimsTheSound) {
    const std::vector<uint8_t> data = Pattern(1000);
    MemoryFile file;
    ASSERT_EQ(file.open(data.data(), 1000, false, nullptr), RESULT_OK);
    ASSERT_EQ(file.setStartOffset(300), RESULT_OK);
    EXPECT_EQ(file.length, 700u);
    ASSERT_EQ(file.seek(0, FILE_SEEK_START), RESULT_OK);
    std::vector<uint8_t> out(800);
    unsigned count = 0;
    EXPECT_EQ(file.read(out.data(), 1, 800, &count), RESULT_END_OF_DATA);
    ASSERT_EQ(count, 700u);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 700, data.begin() + 300));
    file.close();
}

TEST(SmxFileRead, AStartOffsetPastTheEndLeavesNothingToRead) {
    const std::vector<uint8_t> data = Pattern(100);
    for (unsigned offset : {100u, 101u, 0xFFFFFFF0u}) {
        MemoryFile file;
        ASSERT_EQ(file.open(data.data(), 100, false, nullptr), RESULT_OK);
        ASSERT_EQ(file.setStartOffset(offset), RESULT_OK);
        EXPECT_EQ(file.length, 0u) << offset;
        ASSERT_EQ(file.seek(0, FILE_SEEK_START), RESULT_OK);
        uint8_t out[4] = {};
        unsigned count = 1;
        EXPECT_NE(file.read(out, 1, 4, &count), RESULT_OK) << offset;
        EXPECT_EQ(count, 0u) << offset;
        file.close();
    }
}

// Every byte is descrambled with the key byte of its position, whatever the element size, also after a
// seek and in the buffered path.
TEST(SmxFileKey, DescramblesEveryByteByItsPosition) {
    const std::vector<uint8_t> plain = Pattern(5000);
    const std::vector<uint8_t> stored = Scramble(plain, "Kz");
    for (bool buffered : {false, true}) {
        SCOPED_TRACE(buffered ? "buffered" : "direct");
        MemoryFile file;
        if (buffered) file.blockSize = FILE_DEFAULT_BLOCK;
        ASSERT_EQ(file.open(stored.data(), 5000, false, "Kz"), RESULT_OK);
        EXPECT_EQ(file.keyLength, 2);
        uint8_t out[6] = {};
        unsigned count = 0;
        ASSERT_EQ(file.read(out, 1, 2, &count), RESULT_OK);
        EXPECT_EQ(out[0], uint8_t(Reverse(stored[0] ^ 'K')));
        EXPECT_EQ(out[1], uint8_t(Reverse(stored[1] ^ 'z')));
        ASSERT_EQ(file.seek(3, FILE_SEEK_START), RESULT_OK);
        EXPECT_EQ(file.keyIndex, 1); // the key's second byte applies at position 3
        ASSERT_EQ(file.read(out, 1, 1, &count), RESULT_OK);
        EXPECT_EQ(out[0], plain[3]);
        ASSERT_EQ(file.read(out, 2, 3, &count), RESULT_OK); // 16-bit elements: all six bytes
        EXPECT_EQ(count, 3u);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], plain[4 + i]) << i;
        std::vector<uint8_t> rest(4990);
        ASSERT_EQ(file.read(rest.data(), 1, 4990, &count), RESULT_OK);
        EXPECT_TRUE(std::equal(rest.begin(), rest.end(), plain.begin() + 10));
        file.close();
    }
}

TEST(SmxFileStream, UnseekableSingleBufferServesOnlyWhatItHolds) {
    const std::vector<uint8_t> data = Pattern(10000);
    StreamFile file;
    ASSERT_EQ(file.open(data.data(), 10000, false, nullptr), RESULT_OK);
    EXPECT_EQ(file.bufferSize, 2048u);
    std::vector<uint8_t> out(5000);
    unsigned count = 0;
    ASSERT_EQ(file.read(out.data(), 1, 5000, &count), RESULT_OK);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin()));
    EXPECT_EQ(file.scheduledEnd, 6144u); // blocks 0, 1 and 2 were read
    const unsigned before = file.position;
    EXPECT_EQ(file.seek(4000, FILE_SEEK_START), RESULT_SEEK_FAILED); // more than a block behind
    EXPECT_EQ(file.position, before);
    EXPECT_EQ(file.seek(8192, FILE_SEEK_START), RESULT_SEEK_FAILED); // more than a block ahead
    ASSERT_EQ(file.seek(4500, FILE_SEEK_START), RESULT_OK);          // inside the block held
    ASSERT_EQ(file.read(out.data(), 1, 100, &count), RESULT_OK);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 100, data.begin() + 4500));
    ASSERT_EQ(file.seek(7000, FILE_SEEK_START), RESULT_OK); // inside the next block: read on to it
    ASSERT_EQ(file.read(out.data(), 1, 100, &count), RESULT_OK);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 100, data.begin() + 7000));
    EXPECT_EQ(file.deviceSeeks, 0);
    file.close();

    StreamFile fresh; // nothing buffered yet: only the first block can be reached
    ASSERT_EQ(fresh.open(data.data(), 10000, false, nullptr), RESULT_OK);
    EXPECT_EQ(fresh.seek(2048, FILE_SEEK_START), RESULT_SEEK_FAILED);
    EXPECT_EQ(fresh.seek(2047, FILE_SEEK_START), RESULT_OK);
    fresh.close();
}

// A stream of unknown length, single-buffered as while its codec is probed, learns its length where the
// device runs out and then answers the end of its data.
TEST(SmxFileStream, UnknownLengthIsLearnedAtTheDevicesEnd) {
    static std::vector<uint8_t> s_data;
    static size_t s_at;
    s_data = Pattern(5000);
    s_at = 0;
    UserFile file;
    file.flags &= ~FILE_SEEKABLE;
    file.userRead = [](void*, void* buffer, unsigned bytes, unsigned* read, void*) -> int {
        const size_t n = std::min<size_t>(bytes, s_data.size() - s_at);
        memcpy(buffer, s_data.data() + s_at, n);
        s_at += n;
        *read = unsigned(n);
        return n < bytes ? RESULT_END_OF_DATA : RESULT_OK;
    };
    ASSERT_EQ(file.open("stream", FILE_UNKNOWN_LENGTH, false, nullptr), RESULT_OK);
    std::vector<uint8_t> out(8000);
    unsigned count = 0;
    EXPECT_EQ(file.read(out.data(), 1, 8000, &count), RESULT_END_OF_DATA);
    EXPECT_EQ(count, 5000u);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 5000, s_data.begin()));
    EXPECT_EQ(file.length, 5000u);
    EXPECT_EQ(file.fileSize, 5000u);
    file.close();
}

TEST(SmxFileRead, BufferedSeekableFileReadsAcrossBlocksAndBack) {
    const std::vector<uint8_t> data = Pattern(9000);
    MemoryFile file;
    file.blockSize = FILE_DEFAULT_BLOCK;
    ASSERT_EQ(file.open(data.data(), 9000, false, nullptr), RESULT_OK);
    struct Step {
        unsigned at;
        unsigned bytes;
    } steps[] = {{0, 10}, {10, 3000}, {100, 5000}, {2047, 2}, {6000, 3000}, {1, 8999}, {4096, 4097}};
    for (const Step& s : steps) {
        ASSERT_EQ(file.seek(int(s.at), FILE_SEEK_START), RESULT_OK);
        std::vector<uint8_t> out(s.bytes);
        unsigned count = 0;
        ASSERT_EQ(file.read(out.data(), 1, int(s.bytes), &count), RESULT_OK) << s.at;
        ASSERT_EQ(count, s.bytes);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin() + s.at)) << s.at << "+" << s.bytes;
    }
    file.close();
}

TEST(SmxFileDevices, NullUserAndDisk) {
    NullFile null; // as the open path reads it: straight, counting bytes that are never there
    null.blockSize = 0;
    ASSERT_EQ(null.open(nullptr, 100, false, nullptr), RESULT_OK);
    uint8_t out[200];
    memset(out, 0x11, sizeof out);
    unsigned count = 0;
    EXPECT_EQ(null.read(out, 1, 60, &count), RESULT_OK);
    EXPECT_EQ(count, 60u);
    EXPECT_EQ(null.read(out, 1, 60, &count), RESULT_END_OF_DATA);
    EXPECT_EQ(count, 40u);
    EXPECT_EQ(out[0], 0x11);
    null.close();

    struct Calls {
        int opens = 0, reads = 0, seeks = 0, closes = 0;
    } calls;
    UserFile user;
    user.userOpen = [](const char*, int, unsigned* size, void** handle, void** userData) -> int {
        *size = 64;
        ++((Calls*)*userData)->opens;
        *handle = *userData;
        return RESULT_OK;
    };
    user.userRead = [](void* handle, void* buffer, unsigned bytes, unsigned* read, void*) -> int {
        ++((Calls*)handle)->reads;
        memset(buffer, 0x5A, bytes);
        *read = bytes;
        return RESULT_OK;
    };
    user.userSeek = [](void* handle, unsigned, void*) -> int {
        ++((Calls*)handle)->seeks;
        return RESULT_OK;
    };
    user.userClose = [](void* handle, void*) -> int {
        ++((Calls*)handle)->closes;
        return RESULT_FILE_FAILED; // ignored
    };
    user.userData = &calls;
    ASSERT_EQ(user.open("name", 0, false, nullptr), RESULT_OK);
    EXPECT_EQ(user.length, 64u);
    EXPECT_STREQ(user.name.narrow, "name");
    EXPECT_EQ(user.read(out, 1, 10, &count), RESULT_OK);
    EXPECT_EQ(out[9], 0x5A);
    EXPECT_EQ(user.close(), RESULT_OK);
    EXPECT_EQ(calls.opens, 1);
    EXPECT_EQ(calls.reads, 1);
    EXPECT_EQ(calls.closes, 1);

    DiskFile disk;
    EXPECT_EQ(disk.open("", 0, false, nullptr), RESULT_NO_SUCH_FILE);
    EXPECT_EQ(disk.buffer, nullptr); // a failed open leaves no buffer
    EXPECT_EQ(disk.open("no/such/folder/door.wav", 0, false, nullptr), RESULT_NO_SUCH_FILE);
    std::u16string wide = u"no\\such\\door.wav";
    EXPECT_EQ(disk.open(wide.c_str(), 0, true, nullptr), RESULT_NO_SUCH_FILE);
}

TEST(SmxFileWide, Routines) {
    EXPECT_EQ(wideLength(u"door"), 4);
    EXPECT_EQ(wideCompareNoCaseN(u"HTTP://x", u"http://y", 7), 0);
    EXPECT_NE(wideCompareNoCaseN(u"HTTPX.wav", u"http://", 7), 0);
    EXPECT_EQ(wideCompareNoCaseN(u"ab", u"AB", 10), 0);
    char16_t out[8];
    for (char16_t& c : out) c = u'#';
    wideCopyN(out, u"abc", 8);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[4], u'#'); // stops after the terminator
    wideCopyN(out, u"abcdef", 2);
    EXPECT_EQ(out[2], u'c'); // no terminator added at n
}

namespace {

std::string WriteTemp(const std::vector<uint8_t>& data, const char* name) {
    std::string path = testing::TempDir() + name;
    FILE* f = fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
    return path;
}

} // namespace

// A disk file read in odd sizes through the double buffer, the file thread filling one half while the
// reader drains the other, equals the file.
TEST(SmxFileThread, DoubleBufferedDiskFileReadsTheWholeFile) {
    const std::vector<uint8_t> data = Pattern(1 << 20);
    const std::string path = WriteTemp(data, "smx_file_thread.bin");
    ASSERT_EQ(initFiles(), RESULT_OK);
    SystemI system;
    for (bool lent : {false, true}) {
        SCOPED_TRACE(lent ? "probe buffer lent" : "own buffer");
        alignas(32) uint8_t probe[FILE_DEFAULT_BLOCK];
        DiskFile file;
        file.system = &system; // read off the main thread: under the disk lock
        if (lent) file.buffer = probe;
        ASSERT_EQ(file.open(path.c_str(), 0, false, nullptr), RESULT_OK);
        ASSERT_EQ(file.length, 1u << 20);
        uint8_t head[44];
        unsigned count = 0;
        ASSERT_EQ(file.read(head, 1, 44, &count), RESULT_OK); // as a codec probes the header
        ASSERT_EQ(file.enableDoubleBuffer(16384, lent ? probe : nullptr), RESULT_OK);
        EXPECT_EQ(file.blockSize, 16384u);
        EXPECT_EQ(file.bufferSize, 32768u);
        ASSERT_NE(file.fileThread, nullptr);
        std::vector<uint8_t> out(data.size());
        memcpy(out.data(), head, 44);
        size_t at = 44;
        const int sizes[] = {1, 7, 333, 4097, 16385, 999};
        Result result = RESULT_OK;
        for (int i = 0; result == RESULT_OK && at < out.size(); ++i) {
            const int want = sizes[i % 6];
            result = file.read(out.data() + at, 1, want, &count);
            at += count;
        }
        EXPECT_EQ(at, data.size());
        EXPECT_TRUE(out == data);
        EXPECT_EQ(file.close(), RESULT_OK);
        EXPECT_EQ(file.fileThread, nullptr);
    }
    EXPECT_EQ(shutdownFiles(), RESULT_OK);
    remove(path.c_str());
}

namespace {

// A user file over one of two byte vectors, chosen by its handle.
struct Source {
    const std::vector<uint8_t>* data;
    size_t at;
};

UserFile* OverSource(Source* source) {
    UserFile* file = memNew<UserFile>(__FILE__, __LINE__, 0);
    file->userOpen = [](const char*, int, unsigned* size, void** handle, void** userData) -> int {
        *handle = *userData;
        *size = unsigned(((Source*)*userData)->data->size());
        return RESULT_OK;
    };
    file->userRead = [](void* handle, void* buffer, unsigned bytes, unsigned* read, void*) -> int {
        Source* s = (Source*)handle;
        const size_t n = std::min<size_t>(bytes, s->data->size() - s->at);
        memcpy(buffer, s->data->data() + s->at, n);
        s->at += n;
        *read = unsigned(n);
        return n < bytes ? RESULT_END_OF_DATA : RESULT_OK;
    };
    file->userSeek = [](void* handle, unsigned position, void*) -> int {
        Source* s = (Source*)handle;
        s->at = std::min<size_t>(position, s->data->size());
        return RESULT_OK;
    };
    file->userData = source;
    return file;
}

} // namespace

// Files share the one shared file thread, except a network name, whose file gets a thread of its own that
// ends with it; both read their data through their threads.
TEST(SmxFileThread, NamesChooseTheirFileThread) {
    const std::vector<uint8_t> data = Pattern(100000);
    Source sources[3] = {{&data, 0}, {&data, 0}, {&data, 0}};
    const char* names[3] = {"door.wav", "music\\theme.wav", "HTTP://radio.example/stream"};
    UserFile* files[3] = {};
    for (int i = 0; i < 3; ++i) {
        files[i] = OverSource(&sources[i]);
        ASSERT_EQ(files[i]->open(names[i], 0, false, nullptr), RESULT_OK);
        ASSERT_EQ(files[i]->enableDoubleBuffer(4096, nullptr), RESULT_OK);
    }
    EXPECT_EQ(files[0]->fileThread, files[1]->fileThread);
    EXPECT_EQ(files[0]->fileThread->kind, FileThread::KIND_SHARED);
    EXPECT_NE(files[2]->fileThread, files[0]->fileThread);
    EXPECT_EQ(files[2]->fileThread->kind, FileThread::KIND_PRIVATE);
    EXPECT_TRUE(files[2]->fileThread->privateToFile);
    for (UserFile* file : files) { // each read whole while the threads refill its halves
        std::vector<uint8_t> out(data.size());
        unsigned count = 0;
        ASSERT_EQ(file->read(out.data(), 1, int(out.size()), &count), RESULT_OK);
        EXPECT_TRUE(out == data);
    }
    for (UserFile* file : files) {
        EXPECT_EQ(file->close(), RESULT_OK);
        memDelete(file, __FILE__, __LINE__);
    }
    EXPECT_EQ(shutdownFiles(), RESULT_OK);
}
