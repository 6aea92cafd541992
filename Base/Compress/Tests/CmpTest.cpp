// CmpTest.cpp: the entry points: round trips in both modes, the stored form, the mode choice, and corrupt
// data with its log line.
#include "Base/Compress/Cmp.h"

#include "Base/Compress/CmpDict.h"
#include "Base/Compress/Tests/CmpTestData.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/MemLocal.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <random>

namespace {

const std::u16string CORRUPT = u"CmpDecompress(): corrupt data";

std::vector<std::u16string> s_errors;

unsigned RecordError(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR) s_errors.push_back(text);
    return 0;
}

class CmpTest : public testing::Test {
protected:
    void SetUp() override {
        s_errors.clear();
        LogAddHandler(RecordError);
    }
    void TearDown() override { LogRemoveHandler(RecordError); }
};

// Buffers of exactly the size the entry points are given, so the sanitizer sees any access past them.
std::unique_ptr<uint8_t[]> Exact(const Bytes& data) {
    std::unique_ptr<uint8_t[]> block(new uint8_t[data.size() + !data.size()]);
    std::copy(data.begin(), data.end(), block.get());
    return block;
}

// A zeroed buffer of exactly bytes, made in place (a zeroed vector copied into it cost a sixth of the damage
// case under the sanitizers).
std::unique_ptr<uint8_t[]> Zeroed(size_t bytes) {
    return std::unique_ptr<uint8_t[]>(new uint8_t[bytes + !bytes]());
}

Bytes Compress(const Bytes& source, const Bytes* old = nullptr) {
    auto in = Exact(source);
    auto oldIn = old ? Exact(*old) : nullptr;
    auto out = Zeroed(source.size());
    unsigned bytes = 0xFFFFFFFF;
    CmpCompress(out.get(), &bytes, in.get(), (unsigned)source.size(), oldIn.get(),
                old ? (unsigned)old->size() : 0, 0);
    EXPECT_LE(bytes, source.size());
    return Bytes(out.get(), out.get() + std::min<size_t>(bytes, source.size()));
}

bool Decompress(const Bytes& stream, size_t outputBytes, Bytes* output, const Bytes* old = nullptr) {
    auto in = Exact(stream);
    auto oldIn = old ? Exact(*old) : nullptr;
    auto out = Zeroed(outputBytes);
    bool ok = CmpDecompress(out.get(), (unsigned)outputBytes, in.get(), (unsigned)stream.size(), oldIn.get(),
                            old ? (unsigned)old->size() : 0);
    output->assign(out.get(), out.get() + outputBytes);
    return ok;
}

unsigned Mode(const Bytes& stream) {
    return stream.size() >= 4 ? stream[3] >> 4 : 0xFF;
}

// Stream length of the dictionary coder alone, without the limit of the stored form.
size_t StreamBytes(const Bytes& source) {
    Bytes stream(source.size() * 2 + 64);
    CCmpBitWriter writer;
    writer.Init(stream.data(), (unsigned)stream.size());
    writer.Write(0, 4);
    CmpDictEncodePlain(&writer, source.data(), (unsigned)source.size());
    writer.Flush();
    return writer.Bytes();
}

} // namespace

TEST_F(CmpTest, PlainRoundTrips) {
    struct Case {
        const char* name;
        Bytes data;
        bool stored; // kept as a plain copy
    };
    const Case cases[] = {
        {"empty", {}, true}, // a stream of 4 bytes is not 4 bytes smaller than nothing
        {"abc", {'a', 'b', 'c'}, true},
        {"zeros", Bytes(100000, 0), false},
        {"runs", CmpTestRuns(300000, 1), false},
        {"text", CmpTestText(1 << 20, 2), false},
        {"binary", CmpTestBinary(1 << 20, 3), false},
        {"random", CmpTestRandom(100000, 4), true},
        {"text with a random tail", CmpTestConcat({CmpTestText(50000, 5), CmpTestRandom(50000, 6)}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes stream = Compress(c.data);
        if (c.stored) {
            EXPECT_TRUE(stream == c.data);
        } else {
            EXPECT_LE(stream.size() + 4, c.data.size());
            EXPECT_EQ(stream.size() % 4, 0u);
            EXPECT_EQ(Mode(stream), 0u);
        }
        Bytes output;
        EXPECT_TRUE(Decompress(stream, c.data.size(), &output));
        EXPECT_TRUE(output == c.data);
    }
    EXPECT_TRUE(s_errors.empty());
}

TEST_F(CmpTest, TenMebibytes) {
    Bytes data = CmpTestConcat({CmpTestText(4 << 20, 7), CmpTestBinary(4 << 20, 8), CmpTestRuns(1 << 20, 9),
                                CmpTestRandom(1 << 20, 10)});
    ASSERT_EQ(data.size(), 10u << 20);
    Bytes stream = Compress(data);
    EXPECT_LT(stream.size(), data.size() / 2);
    Bytes output;
    EXPECT_TRUE(Decompress(stream, data.size(), &output));
    EXPECT_TRUE(output == data);
}

// The stream is kept exactly when it is at least 4 bytes shorter than the source.
TEST_F(CmpTest, StoredFormMargin) {
    Bytes head = CmpTestRandom(2000, 11);
    bool seen[2] = {};
    for (unsigned zeros = 0; zeros < 400; ++zeros) {
        Bytes data = CmpTestConcat({head, Bytes(zeros, 0)});
        Bytes stream = Compress(data);
        bool keep = StreamBytes(data) + 4 <= data.size();
        seen[keep] = true;
        ASSERT_EQ(stream.size() < data.size(), keep) << zeros;
        Bytes output;
        ASSERT_TRUE(Decompress(stream, data.size(), &output)) << zeros;
        ASSERT_TRUE(output == data) << zeros;
    }
    EXPECT_TRUE(seen[0] && seen[1]);
}

TEST_F(CmpTest, DeltaRoundTripAndMode) {
    Bytes v1 = CmpTestText(200000, 12);
    Bytes v2 = CmpTestEdit(v1, 13);
    Bytes plain = Compress(v2);
    Bytes delta = Compress(v2, &v1);
    EXPECT_EQ(Mode(delta), 1u);
    EXPECT_LT(delta.size() * 10, plain.size());
    Bytes output;
    EXPECT_TRUE(Decompress(delta, v2.size(), &output, &v1));
    EXPECT_TRUE(output == v2);
    EXPECT_TRUE(s_errors.empty());

    // Without its old source the stream fails at its first old-source copy.
    EXPECT_FALSE(Decompress(delta, v2.size(), &output));
    EXPECT_EQ(s_errors, std::vector<std::u16string>{CORRUPT});

    // Delta only when each length is at most twice the other.
    struct Case {
        size_t oldBytes;
        unsigned mode;
    };
    const Bytes source = CmpTestText(10000, 14);
    const Case cases[] = {{5000, 1}, {4999, 0}, {20000, 1}, {20001, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oldBytes);
        Bytes old = CmpTestText(c.oldBytes, 15);
        Bytes stream = Compress(source, &old);
        EXPECT_EQ(Mode(stream), c.mode);
        EXPECT_TRUE(Decompress(stream, source.size(), &output, &old));
        EXPECT_TRUE(output == source);
    }
}

// Exact streams: which copies the encoder finds is fixed, not only that its streams decode. Length and CRC of
// the stored result; the inputs are the same bytes everywhere.
TEST_F(CmpTest, PinnedStreams) {
    const Bytes text = CmpTestFixedText(4096, 1), base = CmpTestFixedText(6000, 2);
    const Bytes moved = CmpTestMovedBlock(base, CmpTestFixedText(3000, 5));
    const Bytes wide = CmpTestFixedText(9000, 3), narrow = CmpTestFixedText(4000, 4);
    struct Case {
        const char* name;
        const Bytes& data;
        const Bytes* old;
        unsigned mode;
        size_t bytes;
        uint32_t crc;
    };
    const Case cases[] = {
        {"text of 4 KB", text, nullptr, 0, 1500, 0xAD5DED84},
        {"a moved block against its old place", moved, &base, 1, 1036, 0x974AD703},
        {"an old source too short for delta", wide, &narrow, 0, 3088, 0x873EED84},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stream = Compress(c.data, c.old);
        EXPECT_EQ(Mode(stream), c.mode);
        EXPECT_EQ(stream.size(), c.bytes);
        EXPECT_EQ(CrcCompute(0, stream.data(), (unsigned)stream.size()), c.crc);
        Bytes output;
        EXPECT_TRUE(Decompress(stream, c.data.size(), &output, c.old));
        EXPECT_TRUE(output == c.data);
    }
    // Without the delta mode the old source plays no part.
    EXPECT_TRUE(Compress(wide, &narrow) == Compress(wide));
}

// The match finder's tables are kept from call to call: a source gives the same stream whatever was
// compressed before it, longer or shorter, plain or delta.
TEST_F(CmpTest, StreamsDoNotDependOnEarlierCalls) {
    const Bytes text = CmpTestText(3000, 22), other = CmpTestText(3000, 23);
    const Bytes alone = Compress(text);
    ASSERT_LT(alone.size(), text.size());
    const Bytes big = CmpTestText(100000, 24), small = CmpTestBinary(40, 25);
    const Bytes* before[] = {&big, &other, &small, &text};
    for (const Bytes* earlier : before) {
        SCOPED_TRACE(earlier->size());
        Compress(*earlier);
        EXPECT_TRUE(Compress(text) == alone);
        Compress(*earlier, &other);
        EXPECT_TRUE(Compress(text) == alone);
    }
}

TEST_F(CmpTest, CorruptStreams) {
    Bytes output;
    // Equal lengths are a plain copy whatever the bytes; nothing into nothing succeeds.
    Bytes looksLikeAStream = {0x20, 0x00, 0x00, 0x20};
    EXPECT_TRUE(Decompress(looksLikeAStream, 4, &output));
    EXPECT_TRUE(output == looksLikeAStream);
    EXPECT_TRUE(Decompress({}, 0, &output));

    struct Case {
        const char* name;
        Bytes stream;
        size_t outputBytes;
    };
    Bytes text = CmpTestText(5000, 16);
    Bytes good = Compress(text);
    Bytes truncated = Bytes(good.begin(), good.end() - 4);
    Bytes modeTwo = good;
    modeTwo[3] = (uint8_t)((modeTwo[3] & 0x0F) | 0x20);
    const Case cases[] = {
        {"mode 2", modeTwo, text.size()},         {"mode 15", {0, 0, 0, 0xF0}, 100},
        {"truncated", truncated, text.size()},    {"nothing but the mode", {0, 0, 0, 0x02}, 100},
        {"empty stream for some output", {}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_errors.clear();
        EXPECT_FALSE(Decompress(c.stream, c.outputBytes, &output));
        EXPECT_EQ(s_errors, std::vector<std::u16string>{CORRUPT});
    }
}

// Damaged streams of both modes: whatever the damage, decoding stays within its buffers and either fails with
// the log line or succeeds.
TEST_F(CmpTest, RandomDamageNeverEscapes) {
    Bytes v1 = CmpTestText(20000, 17);
    Bytes v2 = CmpTestEdit(v1, 18);
    struct Source {
        Bytes data;
        const Bytes* old;
    };
    const Source sources[] = {
        {CmpTestText(20000, 19), nullptr}, {CmpTestBinary(20000, 20), nullptr}, {v2, &v1}};
    std::mt19937 random(21);
    unsigned failed = 0, runs = 0;
    for (const Source& source : sources) {
        Bytes stream = Compress(source.data, source.old);
        ASSERT_LT(stream.size(), source.data.size());
        for (int i = 0; i < 700; ++i) {
            Bytes damaged = stream;
            switch (random() % 4) {
            case 0:
                damaged[random() % damaged.size()] ^= (uint8_t)(1u << (random() % 8));
                break;
            case 1:
                damaged[random() % damaged.size()] = (uint8_t)random();
                break;
            case 2:
                damaged.resize(random() % damaged.size());
                break;
            default: {
                size_t at = random() % damaged.size();
                for (size_t k = at; k < std::min(damaged.size(), at + 16); ++k)
                    damaged[k] = (uint8_t)random();
            }
            }
            s_errors.clear();
            Bytes output;
            bool ok = Decompress(damaged, source.data.size(), &output, source.old);
            EXPECT_EQ(s_errors.size(), ok ? 0u : 1u);
            failed += !ok;
            ++runs;
        }
    }
    EXPECT_GT(failed, runs / 2); // most damage is noticed
}

namespace {

// Counts the bytes the allocator holds, and the most it held at once.
std::atomic<int64_t> s_liveBytes{0};
std::atomic<int64_t> s_peakBytes{0};

void Count(int64_t delta) {
    int64_t now = s_liveBytes += delta;
    int64_t peak = s_peakBytes.load();
    while (now > peak && !s_peakBytes.compare_exchange_weak(peak, now)) {
    }
}
void* CountedAlloc(size_t bytes) {
    void* block = malloc(bytes);
    Count((int64_t)malloc_usable_size(block));
    return block;
}
void* CountedRealloc(void* block, size_t bytes) {
    Count(-(int64_t)malloc_usable_size(block));
    block = realloc(block, bytes);
    Count((int64_t)malloc_usable_size(block));
    return block;
}
void CountedFree(void* block) {
    Count(-(int64_t)malloc_usable_size(block));
    free(block);
}
const MemHeap s_countedHeap = {CountedAlloc, CountedRealloc, CountedFree, malloc_usable_size};

// CmpDecompressAlloc with a four-byte head and a two-byte tail; the most the heap held meanwhile in *peak.
bool DecompressAlloc(const Bytes& stream, size_t outputBytes, Bytes* output, int64_t* peak) {
    auto in = Exact(stream);
    s_peakBytes = s_liveBytes = 0;
    MemSetHeap(&s_countedHeap);
    uint8_t* block =
        (uint8_t*)CmpDecompressAlloc((unsigned)outputBytes, in.get(), (unsigned)stream.size(), 4, 2);
    *peak = s_peakBytes;
    if (block) {
        output->assign(block + 4, block + 4 + outputBytes);
        block[0] = block[3] = block[4 + outputBytes] = block[5 + outputBytes] = 0; // head and tail are there
    }
    MemFree(block);
    MemSetHeap(nullptr);
    return block != nullptr;
}

// Whether every byte is 0. Why compared a block at a time: a byte-wise predicate over the dense streams' tens
// of megabytes was two fifths of their case under the sanitizers.
bool AllZero(const Bytes& data) {
    static const uint8_t zeros[65536] = {};
    for (size_t at = 0; at < data.size(); at += sizeof(zeros))
        if (memcmp(data.data() + at, zeros, std::min(sizeof(zeros), data.size() - at)) != 0) return false;
    return true;
}

// The densest stream the test writer makes: a block of 65,536 literals, then blocks of 65,536 copies of the
// longest window length whose one-symbol codes take no bits.
Bytes DenseStream(unsigned copyBlocks, size_t* outputBytes) {
    CCmpTestStream s(false);
    s.Block({1}, {}, {}, 15);
    for (unsigned i = 0; i < CMP_DICT_BLOCK_MAX_ITEMS; ++i) s.Literal(0);
    std::vector<uint64_t> longest(256 + 29);
    longest[256 + 28] = 1;
    for (unsigned b = 0; b < copyBlocks; ++b) s.Block(longest, {1}, {}, 15);
    *outputBytes = CMP_DICT_BLOCK_MAX_ITEMS * (1 + (size_t)copyBlocks * (255 + MIN_LENGTH));
    return s.Finish();
}

} // namespace

// The format's ceiling holds for its densest streams, and a plain copy may always be as long as its input.
TEST_F(CmpTest, MaxDecompressedBytes) {
    for (unsigned blocks : {1u, 2u}) {
        SCOPED_TRACE(blocks);
        size_t outputBytes = 0;
        Bytes stream = DenseStream(blocks, &outputBytes);
        EXPECT_LE(outputBytes, CmpMaxDecompressedBytes((unsigned)stream.size()));
        Bytes output;
        int64_t peak = 0;
        ASSERT_TRUE(DecompressAlloc(stream, outputBytes, &output, &peak));
        EXPECT_TRUE(AllZero(output));
    }
    for (unsigned bytes : {0u, 1u, 7u, 8u}) EXPECT_GE(CmpMaxDecompressedBytes(bytes), bytes);
    EXPECT_EQ(CmpMaxDecompressedBytes(7), 7u); // one word holds the head and no block
}

// Sound streams come out whole through the growing block, in both modes and as a plain copy.
TEST_F(CmpTest, DecompressAllocRoundTrips) {
    const Bytes sources[] = {
        CmpTestText(1 << 20, 22), CmpTestRuns(100000, 23), CmpTestRandom(5000, 24), Bytes(100, 'x'), {}};
    for (const Bytes& source : sources) {
        SCOPED_TRACE(source.size());
        Bytes stream = Compress(source);
        Bytes output;
        int64_t peak = 0;
        ASSERT_TRUE(DecompressAlloc(stream, source.size(), &output, &peak));
        EXPECT_TRUE(output == source);
    }
    EXPECT_TRUE(s_errors.empty());
}

// A declared length the data cannot back is corrupt, logged, and costs memory in proportion to the bytes
// decoded before the damage showed, not to the length.
TEST_F(CmpTest, DeclaredLengthIsNotTrusted) {
    Bytes text = CmpTestText(200000, 25);
    Bytes good = Compress(text);
    Bytes cut(good.begin(), good.begin() + good.size() / 2);
    size_t denseBytes = 0;
    Bytes dense = DenseStream(1, &denseBytes);
    struct Case {
        const char* name;
        Bytes stream;
        size_t outputBytes;
        int64_t maxPeak; // what the decoded bytes justify
    };
    const int64_t textPeak = 4 * (int64_t)text.size();
    const Case cases[] = {
        {"one byte declaring 1.75 GiB", {0x00}, 0x70000000, 1 << 20},
        {"one word declaring 1 GiB", {0, 0, 0, 0}, 1u << 30, 1 << 20},
        {"a sound stream declaring more than it holds", good, 0x7FFFF000 - 64, textPeak},
        {"a cut stream", cut, text.size(), textPeak},
        {"a dense stream declaring more than its blocks", dense, denseBytes + 1, 4 * (int64_t)denseBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_errors.clear();
        Bytes output;
        int64_t peak = 0;
        EXPECT_FALSE(DecompressAlloc(c.stream, c.outputBytes, &output, &peak));
        EXPECT_EQ(s_errors, std::vector<std::u16string>{CORRUPT});
        EXPECT_LT(peak, c.maxPeak);
    }
}
