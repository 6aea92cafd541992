// EventQueueTest.cpp: the queue's record layout, large and oversized records, closing, reading back and
// putting back, reuse of buffers without allocation, producer threads, and the producer ids.
#include "Engine/Event/Tests/EventTestSupport.h"

#include "Base/Rtl/Mem.h"
#include "Base/Rtl/MemLocal.h"

#include <malloc.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

// Drains the queue through one reader. The returned records hold only a pointer to their data, so
// a test that looks at the bytes after the reading asks for copies, which are taken while the
// reader is still alive.
std::vector<EvtQueueRecord> ReadAll(CEvtQueue& queue, std::vector<std::vector<uint8_t>>* copies = nullptr) {
    std::vector<EvtQueueRecord> records;
    CEvtQueueReader reader(queue);
    EvtQueueRecord record;
    while (reader.Next(&record)) {
        records.push_back(record);
        if (copies) {
            const uint8_t* bytes = static_cast<const uint8_t*>(record.data);
            copies->emplace_back(bytes, bytes + record.bytes);
        }
    }
    return records;
}

} // namespace

// A post is stored as one EVENT_POSTED record whose data is the 12-byte head followed by the
// caller's bytes, so the record read back is 12 bytes longer than the post.
TEST(EventQueue, PostedRecordsCarryTheHeadAndTheData) {
    struct Case {
        unsigned bytes;
        unsigned queued; // bytes the record takes in its buffer: 4-byte id and size, head, data, padding
    };
    // Sizes round up to a multiple of 4: one byte of data makes 4 + 12 + 1 = 17, queued as 20;
    // five bytes make 21, queued as 24.
    static const Case cases[] = {{0, 16}, {1, 20}, {4, 20}, {5, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        CEvtQueue queue;
        queue.SetDefaultSource(true);
        const uint8_t data[5] = {1, 2, 3, 4, 5};
        ASSERT_EQ(queue.Post(0xABCD, 42, data, c.bytes), EVT_PUSH_DONE);
        EXPECT_EQ(queue.QueuedBytes(), c.queued);
        std::vector<std::vector<uint8_t>> copies;
        std::vector<EvtQueueRecord> records = ReadAll(queue, &copies);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].id, (unsigned)EVENT_POSTED);
        EXPECT_TRUE(records[0].source);
        ASSERT_EQ(records[0].bytes, sizeof(EventPostHead) + c.bytes);
        EventPostHead head;
        memcpy(&head, copies[0].data(), sizeof(head));
        EXPECT_EQ(head.type, 42u);
        EXPECT_EQ(head.source, 0xABCDu);
        EXPECT_EQ(head.bytes, c.bytes);
        EXPECT_EQ(memcmp(copies[0].data() + sizeof(head), data, c.bytes), 0);
        EXPECT_TRUE(queue.IsEmpty());
    }
}

// Push takes its data in two parts that are stored as one record, and the limit applies to their
// sum: 65,000 + 535 = 65,535 still fits, 536 makes 65,536 and is refused. Refusals must leave the
// queue usable, which the last small push and the reading of all five accepted records show.
TEST(EventQueue, LargeRecordsFitAndOversizedOnesAreRefused) {
    CEvtQueue queue;
    std::vector<uint8_t> big(EVENT_MAX_RECORD_BYTES + 1);
    for (size_t i = 0; i < big.size(); ++i) big[i] = (uint8_t)(i * 7);

    ASSERT_EQ(queue.Push(EVENT_CHAR, 12, big.data(), 0, nullptr), EVT_PUSH_DONE);
    ASSERT_EQ(queue.Push(EVENT_START, 20000, big.data(), 0, nullptr), EVT_PUSH_DONE); // over 8 KB
    ASSERT_EQ(queue.Post(1, 2, big.data(), EVENT_MAX_POST_BYTES), EVT_PUSH_DONE);     // the largest post
    ASSERT_EQ(queue.Push(EVENT_START, 65000, big.data(), 535, big.data()), EVT_PUSH_DONE);
    const unsigned queued = queue.QueuedBytes();
    // One byte more would wrap the 16-bit size: refused, and the queue is as it was.
    EXPECT_EQ(queue.Post(1, 2, big.data(), EVENT_MAX_POST_BYTES + 1), EVT_PUSH_TOO_BIG);
    EXPECT_EQ(queue.Push(EVENT_START, 65000, big.data(), 536, big.data()), EVT_PUSH_TOO_BIG);
    // Added in 32 bits, 0xFFFFFFFF + 2 is 1, which would look like a tiny record; the size check
    // has to hold in spite of that wrap.
    EXPECT_EQ(queue.Push(EVENT_START, 0xFFFFFFFFu, big.data(), 2, big.data()), EVT_PUSH_TOO_BIG);
    EXPECT_EQ(queue.QueuedBytes(), queued);
    ASSERT_EQ(queue.Push(EVENT_CHAR, 12, big.data() + 1, 0, nullptr), EVT_PUSH_DONE);

    std::vector<std::vector<uint8_t>> copies;
    std::vector<EvtQueueRecord> records = ReadAll(queue, &copies);
    ASSERT_EQ(records.size(), 5u);
    const unsigned sizes[] = {12, 20000, EVENT_MAX_RECORD_BYTES, EVENT_MAX_RECORD_BYTES, 12};
    for (unsigned i = 0; i < 5; ++i) EXPECT_EQ(records[i].bytes, sizes[i]) << i;
    EXPECT_EQ(memcmp(copies[1].data(), big.data(), 20000), 0);
    EXPECT_EQ(memcmp(copies[2].data() + sizeof(EventPostHead), big.data(), EVENT_MAX_POST_BYTES), 0);
    EXPECT_EQ(memcmp(copies[3].data(), big.data(), 65000), 0);
    EXPECT_EQ(memcmp(copies[3].data() + 65000, big.data(), 535), 0);
    EXPECT_EQ(memcmp(copies[4].data(), big.data() + 1, 12), 0);
}

// The quit itself is accepted and closes the queue in the same step. From then on Push and Post
// both return EVT_PUSH_CLOSED, which is distinct from the size refusal, and the late records never
// reach a reader: four calls give two records.
TEST(EventQueue, QuitClosesTheQueueBehindIt) {
    CEvtQueue queue;
    EXPECT_EQ(queue.Push(EVENT_CHAR, 0, nullptr, 0, nullptr), EVT_PUSH_DONE);
    EXPECT_EQ(queue.Push(EVENT_QUIT, 0, nullptr, 0, nullptr), EVT_PUSH_DONE);
    EXPECT_EQ(queue.Push(EVENT_CHAR, 0, nullptr, 0, nullptr), EVT_PUSH_CLOSED);
    EXPECT_EQ(queue.Post(1, 1, nullptr, 0), EVT_PUSH_CLOSED);
    std::vector<EvtQueueRecord> records = ReadAll(queue);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].id, (unsigned)EVENT_QUIT); // a quit is always the last record
}

// One reader stops in the middle: it takes 1 and 2, puts 2 back and goes away with 3 not yet read.
// The next reader must get 2, 3 and then 4, so neither putting back nor ending early loses or
// reorders anything. Only 2 carries the source bit, which has to survive being put back.
TEST(EventQueue, UnreadRecordsComeFirstToTheNextReader) {
    CEvtQueue queue;
    for (unsigned id : {1u, 2u, 3u}) queue.Push(id, 4, &id, 0, nullptr, id == 2);
    {
        CEvtQueueReader reader(queue);
        EvtQueueRecord record;
        ASSERT_TRUE(reader.Next(&record));
        ASSERT_TRUE(reader.Next(&record));
        EXPECT_TRUE(record.source);
        reader.Unread(record);
        // Pushed while reading: waits behind what was put back.
        const unsigned four = 4;
        queue.Push(4, 4, &four, 0, nullptr);
    }
    std::vector<EvtQueueRecord> records = ReadAll(queue);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].id, 2u);
    EXPECT_TRUE(records[0].source);
    EXPECT_EQ(records[1].id, 3u);
    EXPECT_EQ(records[2].id, 4u);
}

namespace {

// Counts the calls that may hand out new memory, reallocations included, so that a buffer that
// grows is noticed as well as a fresh one. Frees are not counted.
std::atomic<unsigned> s_allocations{0};
void* CountingAlloc(size_t bytes) {
    s_allocations.fetch_add(1);
    return malloc(bytes);
}
void* CountingRealloc(void* block, size_t bytes) {
    s_allocations.fetch_add(1);
    return realloc(block, bytes);
}
void CountingFree(void* block) {
    free(block);
}
size_t CountingSize(void* block) {
    return malloc_usable_size(block);
}

} // namespace

// A post of 64 bytes takes 4 + 12 + 64 = 80 bytes, so a round of 500 queues 40,000. The figures
// are kept in arrays and checked once the normal heap is back, so a failing check cannot leave the
// counting heap installed.
TEST(EventQueue, SteadyPostingAllocatesNothing) {
    static const MemHeap heap = {CountingAlloc, CountingRealloc, CountingFree, CountingSize};
    CEvtQueue queue;
    const uint8_t record[64] = {};
    unsigned allocations[3] = {};
    unsigned buffers[3] = {};
    MemSetHeap(&heap);
    // Three rounds of a frame's worth of posts (several buffers) each drained by one reading; the first
    // round allocates the buffers, the later ones reuse them.
    for (unsigned round = 0; round < 3; ++round) {
        s_allocations.store(0);
        for (unsigned i = 0; i < 500; ++i) queue.Post(1, i, record, sizeof(record));
        unsigned read = 0;
        {
            CEvtQueueReader reader(queue);
            EvtQueueRecord next;
            while (reader.Next(&next)) ++read;
        }
        allocations[round] = s_allocations.load();
        buffers[round] = queue.BufferCount();
        // Leaves by break, not by an ASSERT, which would return from the test with the counting
        // heap still installed.
        if (read != 500) break;
    }
    MemSetHeap(nullptr);
    EXPECT_GT(allocations[0], 1u);
    EXPECT_EQ(allocations[1], 0u);
    EXPECT_EQ(allocations[2], 0u);
    EXPECT_EQ(buffers[2], buffers[0]);
}

// The burst is 100 records of 4 + 12 + 1000 = 1016 bytes, about 100 KB, and its buffers are still
// held right after the reading that empties them. It takes the next, small reading to bring the
// count down.
TEST(EventQueue, BurstBuffersAreGivenBack) {
    CEvtQueue queue;
    const uint8_t record[1000] = {};
    for (unsigned i = 0; i < 100; ++i) queue.Post(1, i, record, sizeof(record));
    ReadAll(queue);
    const unsigned afterBurst = queue.BufferCount();
    EXPECT_GE(afterBurst, 10u);
    // A reading that takes one buffer keeps one free buffer, not the burst's.
    queue.Post(1, 0, record, sizeof(record));
    ReadAll(queue);
    EXPECT_LE(queue.BufferCount(), 2u);
}

namespace {

constexpr unsigned PRODUCERS = 4;
constexpr unsigned POSTS_PER_PRODUCER = 100000;
// Serves two purposes: each element holds the next sequence number expected from one producer, and
// its address is the object that producer registers under its id.
uint32_t s_expected[PRODUCERS];
unsigned s_received = 0;
bool s_inOrder = true;

// The head's type carries the producer's index and the body its running number, so a lost,
// repeated or swapped record breaks the count of that producer. Order between different producers
// is not checked. One bad record makes s_inOrder false for the rest of the run.
void CheckOrder(const EventHdr* hdr, const void* data) {
    struct Posted {
        EventPostHead head;
        uint32_t sequence;
    } posted;
    if (hdr->bytes != sizeof(posted)) {
        s_inOrder = false;
        return;
    }
    memcpy(&posted, data, sizeof(posted));
    const unsigned producer = posted.head.type;
    // The range test must come first, since the terms after it index s_expected. A producer's
    // expected number advances even on a mismatch.
    if (producer >= PRODUCERS || posted.sequence != s_expected[producer]++ ||
        EventProducerFind(posted.head.source) != &s_expected[producer])
        s_inOrder = false;
    ++s_received;
}

} // namespace

class EventQueueThreads : public EventTest {};

// Posts go through EventPost with registered ids, and the context hands them to CheckOrder. The
// handler's counters are plain variables because it runs inside Schedule, on this thread; the
// producers only take addresses in s_expected.
TEST_F(EventQueueThreads, EventPostKeepsEachProducersOrder) {
    memset(s_expected, 0, sizeof(s_expected));
    s_received = 0;
    s_inOrder = true;
    g_onStart = [] { EventRegisterHandler(EVENT_POSTED, CheckOrder, 0); };
    // Why: this case reads no event log, and logging its 400,000 records only cost time.
    EvtTestSetRecordObserver(nullptr);
    EventContext* context = CreateStarted();

    std::atomic<unsigned> finished{0};
    uint32_t ids[PRODUCERS] = {};
    std::vector<std::thread> threads;
    for (unsigned p = 0; p < PRODUCERS; ++p) {
        threads.emplace_back([context, p, &finished, &ids] {
            const uint32_t id = EventProducerRegister(&s_expected[p]);
            ids[p] = id;
            for (uint32_t i = 0; i < POSTS_PER_PRODUCER; ++i)
                if (!EventPost(context, id, p, &i, sizeof(i))) break;
            finished.fetch_add(1);
        });
    }
    // The context's thread drains the queue while the producers post.
    while (finished.load() < PRODUCERS) Schedule();
    for (std::thread& thread : threads) thread.join();
    Schedule();
    // Retired once the context has handled every record that names them.
    for (uint32_t id : ids) EventProducerUnregister(id);
    EXPECT_EQ(s_received, PRODUCERS * POSTS_PER_PRODUCER);
    EXPECT_TRUE(s_inOrder);
}

// The queue alone, without a context: four threads push while this thread reads.
TEST(EventQueue, ProducersKeepTheirOrder) {
    CEvtQueue queue;
    std::atomic<unsigned> finished{0};
    std::vector<std::thread> threads;
    for (unsigned p = 0; p < PRODUCERS; ++p) {
        threads.emplace_back([&queue, p, &finished] {
            for (uint32_t i = 0; i < POSTS_PER_PRODUCER; ++i) queue.Post(0, p, &i, sizeof(i));
            finished.fetch_add(1);
        });
    }
    uint32_t expected[PRODUCERS] = {};
    unsigned received = 0;
    bool inOrder = true;
    auto drain = [&] {
        CEvtQueueReader reader(queue);
        EvtQueueRecord record;
        while (reader.Next(&record)) {
            struct {
                EventPostHead head;
                uint32_t sequence;
            } posted;
            memcpy(&posted, record.data, sizeof(posted));
            inOrder &= posted.head.type < PRODUCERS && posted.sequence == expected[posted.head.type]++;
            ++received;
        }
    };
    while (finished.load() < PRODUCERS) drain();
    for (std::thread& thread : threads) thread.join();
    // Picks up what was posted between the last drain in the loop and the producers' end.
    drain();
    EXPECT_EQ(received, PRODUCERS * POSTS_PER_PRODUCER);
    EXPECT_TRUE(inOrder);
}

// An id is good for one registration only. 0 never names a producer, because EventProducerRegister
// returns it for a refusal.
TEST(EventProducer, IdsNameProducersUntilRetired) {
    int first = 0, second = 0;
    const uint32_t a = EventProducerRegister(&first);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(EventProducerFind(a), &first);
    EXPECT_EQ(EventProducerFind(0), nullptr);
    EventProducerUnregister(a);
    EXPECT_EQ(EventProducerFind(a), nullptr);
    // The freed slot serves the next producer under a new id; the old id stays unknown.
    const uint32_t b = EventProducerRegister(&second);
    EXPECT_NE(b, a);
    EXPECT_EQ(EventProducerFind(b), &second);
    EXPECT_EQ(EventProducerFind(a), nullptr);
    EventProducerUnregister(a); // retired already: ignored
    EXPECT_EQ(EventProducerFind(b), &second);
    EventProducerUnregister(b);
}

// Registers until refused. The count is bounded only from above, so slots taken elsewhere do not
// fail the test, and that bound also ends the loop if no refusal comes. Once the ids are retired,
// registering must work again.
TEST(EventProducer, AFullRegistryRefuses) {
    CLogRecorder log;
    static int s_objects[EVENT_PRODUCERS];
    std::vector<uint32_t> ids;
    for (;;) {
        const uint32_t id = EventProducerRegister(&s_objects[ids.size() % EVENT_PRODUCERS]);
        if (!id) break;
        ids.push_back(id);
        ASSERT_LE(ids.size(), EVENT_PRODUCERS);
    }
    EXPECT_EQ(log.Count(LOG_ERROR, "EventProducerRegister"), 1u);
    for (uint32_t id : ids) EventProducerUnregister(id);
    const uint32_t again = EventProducerRegister(&s_objects[0]);
    EXPECT_NE(again, 0u);
    EventProducerUnregister(again);
}

// EventPost returns 0 for a post one byte over the limit and logs it; the post of exactly the
// limit returns 1 and leaves the log count at 1.
TEST_F(EventQueueThreads, EventPostRefusesOversizedRecordsAndLogs) {
    CLogRecorder log;
    EventContext* context = CreateStarted();
    std::vector<uint8_t> data(EVENT_MAX_POST_BYTES + 1);
    EXPECT_EQ(EventPost(context, 1, 1, data.data(), EVENT_MAX_POST_BYTES + 1), 0u);
    EXPECT_EQ(log.Count(LOG_ERROR, "EventPost"), 1u);
    EXPECT_EQ(EventPost(context, 1, 1, data.data(), EVENT_MAX_POST_BYTES), 1u);
    EXPECT_EQ(log.Count(LOG_ERROR, "EventPost"), 1u);
}

// The count in the head does not hold beyond what the event header says came: of 16 bytes, 12 are
// the head, so a claim of 1000 is cut to 4, while a claim of 2 stands. With 11 bytes there is no
// whole head, and the read fails without touching its outputs.
TEST(EventQueue, PostReadKeepsWithinTheRecord) {
    struct Case {
        const char* what;
        unsigned recordBytes; // what the event header says the record holds
        uint32_t headBytes;   // what the record's head claims
        bool read;
        uint32_t bytes; // the head's count after the read
    };
    static const Case cases[] = {
        {"head and all its data", 12 + 4, 4, true, 4},
        {"a head claiming more than came: cut", 12 + 4, 1000, true, 4},
        {"a head claiming less: kept", 12 + 4, 2, true, 2},
        {"only the head", 12, 7, true, 0},
        {"shorter than a head", 11, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t record[16] = {};
        const EventPostHead written = {42, 7, c.headBytes};
        memcpy(record, &written, sizeof(written));
        EventHdr hdr = {};
        hdr.id = EVENT_POSTED;
        hdr.bytes = c.recordBytes;
        EventPostHead head = {1, 1, 1};
        const uint8_t* body = nullptr;
        ASSERT_EQ(EventPostRead(&hdr, record, &head, &body), c.read);
        if (!c.read) {
            EXPECT_EQ(body, nullptr);
            EXPECT_EQ(head.type, 1u);
            continue;
        }
        EXPECT_EQ(head.type, 42u);
        EXPECT_EQ(head.source, 7u);
        EXPECT_EQ(head.bytes, c.bytes);
        EXPECT_EQ(body, record + sizeof(EventPostHead));
    }
    EventPostHead head;
    EventHdr hdr = {};
    hdr.bytes = 16;
    EXPECT_FALSE(EventPostRead(nullptr, &head, &head, nullptr));
    EXPECT_FALSE(EventPostRead(&hdr, nullptr, &head, nullptr));
}
