// RiffTest.cpp: the chunked container's header check, the chunk walk over damaged images, duplicate ids,
// writing and rewriting chunks, serialisation byte for byte, and misuse.
#include "Base/Services/Riff.h"

#include "Base/Rtl/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds container images byte by byte, opens them or creates empty containers, and compares what
// the chunk locks and RiffWrite give back. An image is a five-byte header, the signature and a
// type, followed by chunks of id, length and data with no padding. Image and Chunk produce the
// bytes, including false lengths; Read and Write turn a handle back into a string or a byte
// vector. The fixture registers RecordLog for the length of each test, and it collects lines in
// this shared vector, which SetUp empties.
std::vector<std::pair<unsigned, std::u16string>> s_logged;

unsigned RecordLog(unsigned severity, const wchar* text) {
    s_logged.push_back({severity, text});
    return 0;
}

// A chunk of an image under construction.
struct Chunk {
    uint32_t id;
    std::string data;
    // Set it apart from the data size to make an image whose length field lies. The default value
    // marks "use the real size", so that one length cannot itself be tested.
    uint32_t bytes = 0xFFFFFFFF; // the length field; by default the data's size
};

std::vector<uint8_t> Image(uint8_t type, const std::vector<Chunk>& chunks) {
    std::vector<uint8_t> image = {'f', 'f', 'v', 'c', type};
    // Puts the low byte first whatever the host's byte order: 4000 is 0x0FA0 and becomes A0 0F 00
    // 00.
    auto put32 = [&](uint32_t value) {
        for (unsigned i = 0; i < 4; ++i) image.push_back((uint8_t)(value >> (8 * i)));
    };
    for (const Chunk& c : chunks) {
        put32(c.id);
        put32(c.bytes == 0xFFFFFFFF ? (uint32_t)c.data.size() : c.bytes);
        image.insert(image.end(), c.data.begin(), c.data.end());
    }
    return image;
}

// The chunk's data, or "<none>".
std::string Read(HRiff riff, uint32_t id) {
    // Starts at a value that is neither zero nor a length used here, so the check below proves
    // that a failed lock sets it to 0.
    unsigned bytes = 123;
    const void* data = RiffChunkLock(riff, id, &bytes);
    if (!data) {
        EXPECT_EQ(bytes, 0u);
        return "<none>";
    }
    // Copied before the unlock, since the pointer is only good while the lock is held.
    std::string text((const char*)data, bytes);
    RiffChunkUnlock(riff, id);
    return text;
}

std::vector<uint8_t> Write(HRiff riff) {
    TArray<uint8_t> out;
    RiffWrite(riff, &out);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

class Riff : public testing::Test {
protected:
    void SetUp() override {
        s_logged.clear();
        LogAddHandler(RecordLog);
    }
    void TearDown() override { LogRemoveHandler(RecordLog); }
    // Adds the comparison's result, 0 or 1, for each recorded line.
    static unsigned Logged(unsigned severity) {
        unsigned n = 0;
        for (auto& [s, text] : s_logged) n += s == severity;
        return n;
    }
};

TEST_F(Riff, GetTypeChecksTheHeader) {
    struct Case {
        std::vector<uint8_t> bytes;
        unsigned type;
    };
    // Valid types run from 1 to 8. A wrong signature, a type outside that range or fewer than five
    // bytes gives 0, and bytes after the header do not matter.
    const Case cases[] = {
        {{'f', 'f', 'v', 'c', 8}, 8},    {{'f', 'f', 'v', 'c', 1, 0, 0}, 1}, {{'f', 'f', 'v', 'c'}, 0},
        {{'f', 'f', 'v', 'C', 2}, 0},    {{'f', 'f', 'v', 'c', 9}, 0},       {{'f', 'f', 'v', 'c', 0}, 0},
        {{'f', 'f', 'v', 'c', 0xFF}, 0}, {{'c', 'v', 'f', 'f', 2}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(RiffGetType((unsigned)c.bytes.size(), c.bytes.data()), c.type);
    // A real address with a size of 0, so the answer has to come from the size.
    uint8_t none = 0;
    EXPECT_EQ(RiffGetType(0, &none), 0u);
}

TEST_F(Riff, HeaderAloneHasNoChunks) {
    std::vector<uint8_t> image = Image(5, {});
    HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, (unsigned)image.size(), image.data());
    EXPECT_EQ(Read(riff, 1), "<none>");
    EXPECT_EQ(Write(riff), image);
    HandleClose(riff);
    EXPECT_TRUE(s_logged.empty());
}

TEST_F(Riff, DamagedChunkAreas) {
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        std::vector<std::pair<uint32_t, std::string>> chunks; // expected contents
        unsigned perf, errors;
    };
    std::vector<uint8_t> headerCut = Image(2, {{1, "one"}});
    // A chunk header takes 8 bytes, 4 for the id and 4 for the length, so these 5 cannot be one.
    // The complete chunk before them must still be readable.
    headerCut.insert(headerCut.end(), {2, 0, 0, 0, 3}); // 5 bytes of a second chunk header
    // In the row with the huge length, the data of chunk 2 starts at 5 + 8 + 3 + 8 = 24. Adding
    // 0xFFFFFFF8 in 32 bits wraps to 16, which lies inside the 25-byte image, so a bounds check on
    // the wrapped sum would accept the chunk.
    const Case cases[] = {
        {"zero-length chunk dropped", Image(2, {{1, ""}, {2, "two"}}), {{1, "<none>"}, {2, "two"}}, 1, 0},
        {"last chunk runs past the end",
         Image(2, {{1, "one"}, {2, "two", 4}}),
         {{1, "one"}, {2, "<none>"}},
         0,
         1},
        {"length near 4 GiB",
         Image(2, {{1, "one"}, {2, "x", 0xFFFFFFF8}}),
         {{1, "one"}, {2, "<none>"}},
         0,
         1},
        {"header cut short", headerCut, {{1, "one"}, {2, "<none>"}}, 0, 1},
        {"later duplicate wins",
         Image(2, {{7, "old"}, {8, "mid"}, {7, "newer"}}),
         {{7, "newer"}, {8, "mid"}},
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_logged.clear();
        // A copied image and one used in place must be walked alike. Each case is opened twice,
        // which is why the expected log counts below are doubled.
        for (unsigned flags : {0u, (unsigned)RIFF_OPEN_IN_PLACE}) {
            HRiff riff = RiffOpen(flags, (unsigned)c.image.size(), c.image.data());
            for (auto& [id, data] : c.chunks) EXPECT_EQ(Read(riff, id), data) << id;
            HandleClose(riff);
        }
        EXPECT_EQ(Logged(LOG_PERF), 2 * c.perf);
        EXPECT_EQ(Logged(LOG_ERROR), 2 * c.errors);
    }
}

// Content and position come from different copies: chunk 7 takes the data of its last occurrence
// but keeps the place of its first, ahead of 8.
TEST_F(Riff, DuplicateIsWrittenOnceInItsFirstPlace) {
    std::vector<uint8_t> image = Image(4, {{7, "old"}, {8, "mid"}, {7, "newer"}});
    HRiff riff = RiffOpen(0, (unsigned)image.size(), image.data());
    EXPECT_EQ(Write(riff), Image(4, {{7, "newer"}, {8, "mid"}}));
    HandleClose(riff);
}

TEST_F(Riff, CreatedContainerSerialises) {
    HRiff riff = RiffCreate(2);
    TArray<uint8_t>* data = RiffChunkWriteLock(riff, 4000);
    data->Add((const uint8_t*)"abc", 3);
    RiffChunkWriteUnlock(riff, 4000);
    // Locked and unlocked with nothing added, so the chunk exists but is empty.
    RiffChunkWriteLock(riff, 4001);
    RiffChunkWriteUnlock(riff, 4001);
    const std::vector<uint8_t> expected = {'f', 'f', 'v', 'c', 2, 0xA0, 0x0F, 0,
                                           0,   3,   0,   0,   0, 'a',  'b',  'c'};
    EXPECT_EQ(Write(riff), expected);
    EXPECT_EQ(Read(riff, 4001), "<none>"); // written empty: neither readable nor written out

    // Into an array that holds bytes already: those stay in front.
    TArray<uint8_t> out;
    out.Add((const uint8_t*)"XY", 2);
    RiffWrite(riff, &out);
    // The 2 bytes already there and the 16 of the container: 5 for the header, 8 for the chunk
    // header, 3 for the data.
    ASSERT_EQ(out.Count(), 18u);
    EXPECT_EQ(std::string((const char*)out.Ptr(), 2), "XY");
    EXPECT_EQ(std::vector<uint8_t>(out.Ptr() + 2, out.Ptr() + 18), expected);
    HandleClose(riff);
}

TEST_F(Riff, RewriteKeepsThePlace) {
    std::vector<uint8_t> image = Image(3, {{1, "one"}, {2, "two"}, {3, "three"}});
    // The write flag is what permits write locks on an opened container; without it the lock
    // asserts, as MisuseAsserts shows.
    HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE | RIFF_CREATE_WRITE, (unsigned)image.size(), image.data());
    // The lengths go 4, 1, 6, so the chunk both shrinks and grows. Each lock must hand out an
    // empty array, or text from an earlier round would stay in front.
    for (const char* text : {"TWO!", "2", "second"}) {
        TArray<uint8_t>* data = RiffChunkWriteLock(riff, 2);
        EXPECT_EQ(data->Count(), 0u);
        data->Add((const uint8_t*)text, (unsigned)strlen(text));
        RiffChunkWriteUnlock(riff, 2);
        EXPECT_EQ(Read(riff, 2), text);
    }
    // Id 0 is an ordinary id here, and a chunk that was not in the image goes behind the existing
    // ones.
    TArray<uint8_t>* added = RiffChunkWriteLock(riff, 0);
    added->Add((const uint8_t*)"z", 1);
    RiffChunkWriteUnlock(riff, 0);
    EXPECT_EQ(Write(riff), Image(3, {{1, "one"}, {2, "second"}, {3, "three"}, {0, "z"}}));
    EXPECT_EQ(image, Image(3, {{1, "one"}, {2, "two"}, {3, "three"}})); // the caller's image is untouched
    HandleClose(riff);
}

TEST_F(Riff, WriteLockedChunkIsWrittenAsItWas) {
    HRiff riff = RiffCreate(8);
    // Two finished rewrites come first, so that the third one reuses an array that has held data
    // before.
    for (const char* text : {"first", "second"}) {
        TArray<uint8_t>* data = RiffChunkWriteLock(riff, 5);
        data->Add((const uint8_t*)text, (unsigned)strlen(text));
        RiffChunkWriteUnlock(riff, 5);
    }
    // A third rewrite in progress fills the array that held "first" while "second" is still the data.
    TArray<uint8_t>* data = RiffChunkWriteLock(riff, 5);
    // Far larger than the earlier texts, so any mixing of the unfinished array with the current
    // data would show in the written image.
    data->SetCount(4096);
    memset(data->Ptr(), 'x', 4096);
    EXPECT_EQ(Write(riff), Image(8, {{5, "second"}}));
    RiffChunkWriteUnlock(riff, 5);
    // The unlock is the moment when the new array becomes the chunk's data.
    EXPECT_EQ(Write(riff), Image(8, {{5, std::string(4096, 'x')}}));
    HandleClose(riff);
}

TEST_F(Riff, ReadLocksAreCounted) {
    std::vector<uint8_t> image = Image(1, {{9, "nine"}});
    HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, (unsigned)image.size(), image.data());
    unsigned bytes;
    const void* a = RiffChunkLock(riff, 9, &bytes);
    const void* b = RiffChunkLock(riff, 9, &bytes);
    // The header's 5 bytes and the chunk header's 8 put the data at offset 13.
    EXPECT_EQ(a, image.data() + 13); // in place: the chunk's data is the caller's bytes
    EXPECT_EQ(a, b);
    RiffChunkUnlock(riff, 9);
    RiffChunkUnlock(riff, 9);
    HandleClose(riff);
}

// The last argument is a regular expression matched against the ending process's error output,
// hence the escaped bars. The rows cover bad headers, an unlock too many, and write locks that the
// open flags or a held lock forbid.
TEST(RiffDeathTest, MisuseAsserts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<uint8_t> image = Image(1, {{9, "nine"}});
    std::vector<uint8_t> bad = {'f', 'f', 'v', 'c', 9};
    std::vector<uint8_t> wrong = {'x', 'f', 'v', 'c', 1};
    EXPECT_EXIT(RiffOpen(0, 4, image.data()), testing::ExitedWithCode(1), "hdr");
    EXPECT_EXIT(RiffOpen(0, 5, wrong.data()), testing::ExitedWithCode(1), "signature");
    EXPECT_EXIT(RiffOpen(0, 5, bad.data()), testing::ExitedWithCode(1), "hdr->type < RIFF_TYPES");
    EXPECT_EXIT(RiffCreate(0), testing::ExitedWithCode(1), "RIFF_TYPE_INVALID");
    // One lock and two unlocks: the second finds the count already at zero.
    EXPECT_EXIT(
        {
            HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, (unsigned)image.size(), image.data());
            unsigned bytes;
            RiffChunkLock(riff, 9, &bytes);
            RiffChunkUnlock(riff, 9);
            RiffChunkUnlock(riff, 9);
        },
        testing::ExitedWithCode(1), "chunk->readLock");
    EXPECT_EXIT(RiffCreate(9), testing::ExitedWithCode(1), "RIFF_TYPES");
    EXPECT_EXIT(
        {
            HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, (unsigned)image.size(), image.data());
            RiffChunkWriteLock(riff, 9);
        },
        testing::ExitedWithCode(1), "RIFF_CREATE_WRITE \\| RIFF_CREATE_APPEND");
    // A chunk being written cannot be read; the next block tries the opposite order.
    EXPECT_EXIT(
        {
            HRiff riff = RiffCreate(1);
            RiffChunkWriteLock(riff, 3);
            unsigned bytes;
            RiffChunkLock(riff, 3, &bytes);
        },
        testing::ExitedWithCode(1), "CHUNK_FLAG_WRITE_LOCK");
    EXPECT_EXIT(
        {
            HRiff riff =
                RiffOpen(RIFF_OPEN_IN_PLACE | RIFF_CREATE_WRITE, (unsigned)image.size(), image.data());
            unsigned bytes;
            RiffChunkLock(riff, 9, &bytes);
            RiffChunkWriteLock(riff, 9);
        },
        testing::ExitedWithCode(1), "!chunk->readLock");
    // Append mode is for new chunks: 10 is new, while 9 came with the image and may not be
    // rewritten.
    EXPECT_EXIT(
        {
            HRiff riff =
                RiffOpen(RIFF_OPEN_IN_PLACE | RIFF_CREATE_APPEND, (unsigned)image.size(), image.data());
            RiffChunkWriteLock(riff, 10);
            RiffChunkWriteUnlock(riff, 10);
            RiffChunkWriteLock(riff, 9);
        },
        testing::ExitedWithCode(1), "RIFF_CREATE_APPEND");
}

} // namespace
