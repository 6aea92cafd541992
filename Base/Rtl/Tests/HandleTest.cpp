// HandleTest.cpp: reference counts, access keys, record chunks and their reuse order, the close and duplicate
// procedures, misuse, stale handles after the chunks were freed, and four threads at once.
#include "Base/Rtl/Handle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

HANDLE_DECLARE(HTestThing);

constexpr uint32_t KEY_FILE = HANDLE_KEY('f', 'i', 'l', 'e');
constexpr uint32_t KEY_BOOK = HANDLE_KEY('b', 'o', 'o', 'k');

struct Thing : CRefObject {
    explicit Thing(std::atomic<int>* deleted = nullptr) : m_deleted(deleted) {}
    ~Thing() override {
        if (m_deleted) ++*m_deleted;
    }
    std::atomic<int>* m_deleted;
};

// What the procedures saw.
struct ProcLog {
    std::vector<HHandle> closed;
    std::vector<bool> objectClearedWhenClosed;
    std::vector<int> deletedWhenClosed;
    std::vector<std::pair<HHandle, HHandle>> duplicated;
    std::atomic<int>* deleted = nullptr;
};
ProcLog s_log;

void LogClose(HHandle handle) {
    s_log.closed.push_back(handle);
    s_log.objectClearedWhenClosed.push_back(handle->object == nullptr &&
                                            handle->accessKey == HANDLE_KEY_CLOSED);
    s_log.deletedWhenClosed.push_back(s_log.deleted ? s_log.deleted->load() : -1);
}

void LogDuplicate(HHandle oldHandle, HHandle newHandle) {
    s_log.duplicated.push_back({oldHandle, newHandle});
}

// Every test starts and ends with an empty pool, so the chunk counts below are this test's own.
class HandleTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(HandleGetLiveCount(), 0u);
        ASSERT_EQ(HandleGetChunkCount(), 0u);
        s_log = ProcLog();
    }
    void TearDown() override {
        EXPECT_EQ(HandleGetLiveCount(), 0u);
        EXPECT_EQ(HandleGetChunkCount(), 0u);
    }
};

} // namespace

TEST_F(HandleTest, TypedHandleKeepsItsObjectAndKey) {
    std::atomic<int> deleted{0};
    Thing* thing = new Thing(&deleted);
    HTestThing handle = HandleCast<HTestThing>(HandleCreate(thing, "HTestThing", KEY_FILE, nullptr, nullptr));
    EXPECT_EQ(thing->RefCount(), 1);
    EXPECT_EQ(HandleGetObject(handle, KEY_FILE), thing);
    EXPECT_STREQ(handle->typeName, "HTestThing");
    HandleClose(handle);
    EXPECT_EQ(deleted.load(), 1);
    EXPECT_EQ(HandleGetObject(nullptr, KEY_FILE), nullptr);
    HandleCloseIfValid(nullptr);
}

TEST_F(HandleTest, StoredKeyZeroAcceptsAnyKey) {
    Thing* thing = new Thing;
    HHandle handle = HandleCreate(thing, "HTestThing", 0, nullptr, nullptr);
    for (uint32_t key : {0u, KEY_FILE, KEY_BOOK, 0xFFFFFFFFu}) EXPECT_EQ(HandleGetObject(handle, key), thing);
    HandleClose(handle);
}

TEST_F(HandleTest, ChunksOf256AreFreedWithTheLastHandle) {
    std::atomic<int> deleted{0};
    Thing* thing = new Thing(&deleted);
    std::vector<HHandle> handles;
    for (unsigned i = 0; i < 256; ++i)
        handles.push_back(HandleCreate(thing, "HTestThing", KEY_FILE, nullptr, nullptr));
    EXPECT_EQ(HandleGetChunkCount(), 1u);
    handles.push_back(HandleCreate(thing, "HTestThing", KEY_FILE, nullptr, nullptr));
    EXPECT_EQ(HandleGetChunkCount(), 2u);
    EXPECT_EQ(HandleGetLiveCount(), 257u);
    EXPECT_EQ(thing->RefCount(), 257);
    EXPECT_EQ(std::set<HHandle>(handles.begin(), handles.end()).size(), 257u);

    for (unsigned i = 0; i < 256; ++i) HandleClose(handles[i]);
    EXPECT_EQ(HandleGetChunkCount(), 2u); // one record is still live
    EXPECT_EQ(deleted.load(), 0);
    HandleClose(handles[256]);
    EXPECT_EQ(HandleGetChunkCount(), 0u);
    EXPECT_EQ(deleted.load(), 1);
}

// Closing pushes onto one free list and creating pops from the other, so a closed record comes back only
// after the allocation list ran dry; then the most recently closed comes first.
TEST_F(HandleTest, ClosedRecordIsReusedOnlyAfterTheOtherListRunsDry) {
    Thing* thing = new Thing;
    HHandle keep = HandleCreate(thing, "HTestThing", 0, nullptr, nullptr); // record 0 of a new chunk
    HHandle closed = HandleCreate(thing, "HTestThing", 0, nullptr, nullptr);
    HandleClose(closed);
    std::vector<HHandle> handles;
    for (unsigned i = 0; i < 254; ++i) { // the rest of the chunk's allocation list
        handles.push_back(HandleCreate(thing, "HTestThing", 0, nullptr, nullptr));
        EXPECT_NE(handles.back(), closed) << i;
    }
    EXPECT_EQ(HandleGetChunkCount(), 1u);
    HHandle again = HandleCreate(thing, "HTestThing", 0, nullptr, nullptr);
    EXPECT_EQ(again, closed); // the lists swapped
    EXPECT_EQ(HandleGetChunkCount(), 1u);

    // Close two: the later one comes out first once the lists swap again.
    HandleClose(handles[10]);
    HandleClose(handles[20]);
    EXPECT_EQ(HandleCreate(thing, "HTestThing", 0, nullptr, nullptr), handles[20]);
    EXPECT_EQ(HandleCreate(thing, "HTestThing", 0, nullptr, nullptr), handles[10]);
    // Both lists empty now: a new chunk.
    handles.push_back(HandleCreate(thing, "HTestThing", 0, nullptr, nullptr));
    EXPECT_EQ(HandleGetChunkCount(), 2u);

    for (HHandle handle : handles) HandleClose(handle);
    HandleClose(again);
    HandleClose(keep);
}

TEST_F(HandleTest, DuplicateSharesTheObjectUntilTheLastClose) {
    std::atomic<int> deleted{0};
    s_log.deleted = &deleted;
    Thing* thing = new Thing(&deleted);
    HHandle first = HandleCreate(thing, "HTestThing", KEY_BOOK, LogClose, LogDuplicate);
    HHandle copy = HandleDuplicate(first);
    ASSERT_EQ(s_log.duplicated.size(), 1u);
    EXPECT_EQ(s_log.duplicated[0], std::make_pair(first, copy));
    EXPECT_NE(copy, first);
    EXPECT_EQ(HandleGetObject(copy, KEY_BOOK), thing);
    EXPECT_STREQ(copy->typeName, "HTestThing");
    EXPECT_EQ(thing->RefCount(), 2);

    HandleClose(first);
    EXPECT_EQ(deleted.load(), 0);
    EXPECT_EQ(HandleGetObject(copy, KEY_BOOK), thing);
    HandleClose(copy);
    EXPECT_EQ(deleted.load(), 1);

    // The close procedure ran with each handle after its object field was cleared and, for the last one,
    // after the object was deleted.
    EXPECT_EQ(s_log.closed, (std::vector<HHandle>{first, copy}));
    EXPECT_EQ(s_log.objectClearedWhenClosed, (std::vector<bool>{true, true}));
    EXPECT_EQ(s_log.deletedWhenClosed, (std::vector<int>{0, 1}));
}

TEST_F(HandleTest, FourThreadsDuplicateAndCloseAtOnce) {
    std::atomic<int> deleted{0};
    Thing* thing = new Thing(&deleted);
    HHandle main = HandleCreate(thing, "HTestThing", KEY_FILE, nullptr, nullptr);

    // Each thread holds up to 100 handles at once, so the four need a second chunk; in the second round no
    // handle stays open, so the chunks are freed and made again while the threads run.
    for (bool keepMain : {true, false}) {
        SCOPED_TRACE(keepMain);
        if (!keepMain) HandleClose(main);
        std::atomic<Thing*> shared{keepMain ? nullptr : new Thing(&deleted)};
        if (!keepMain) shared.load()->IncRef(); // the test's own reference keeps it alive between handles
        std::vector<std::thread> threads;
        std::atomic<unsigned> failures{0};
        for (unsigned t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                std::vector<HHandle> held;
                for (unsigned round = 0; round < 200; ++round) {
                    HHandle handle =
                        keepMain ? HandleDuplicate(main)
                                 : HandleCreate(shared.load(), "HTestThing", KEY_FILE, nullptr, nullptr);
                    held.push_back(HandleDuplicate(handle));
                    HandleClose(handle);
                    if (HandleGetObject(held.back(), KEY_FILE) != (keepMain ? thing : shared.load()))
                        ++failures;
                    if (held.size() == 100 || (round + t) % 7 == 0) {
                        for (HHandle h : held) HandleClose(h);
                        held.clear();
                    }
                }
                for (HHandle h : held) HandleClose(h);
            });
        }
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(failures.load(), 0u);
        if (keepMain) {
            EXPECT_EQ(HandleGetLiveCount(), 1u);
            EXPECT_EQ(thing->RefCount(), 1);
        } else {
            EXPECT_EQ(HandleGetLiveCount(), 0u);
            EXPECT_EQ(shared.load()->RefCount(), 1);
            shared.load()->DecRef();
        }
    }
    EXPECT_EQ(deleted.load(), 2);
}

TEST(HandleDeathTest, MisuseAsserts) {
    struct Case {
        const char* what;
        void (*run)();
        const char* message;
    };
    static const Case cases[] = {
        {"create null", [] { HandleCreate(nullptr, "HTestThing", 0, nullptr, nullptr); },
         "Assertion: object"},
        {"close null", [] { HandleClose(nullptr); }, "Assertion: handle"},
        {"duplicate null", [] { HandleDuplicate(nullptr); }, "Assertion: handle"},
        {"close twice",
         [] {
             Thing* thing = new Thing;
             HHandle keep = HandleCreate(thing, "HTestThing", 0, nullptr, nullptr); // chunk stays
             HHandle handle = HandleCreate(thing, "HTestThing", 0, nullptr, nullptr);
             HandleClose(handle);
             (void)keep;
             HandleClose(handle);
         },
         "Assertion: rec->object"},
        {"get closed",
         [] {
             Thing* thing = new Thing;
             HHandle keep = HandleCreate(thing, "HTestThing", 0, nullptr, nullptr);
             HHandle handle = HandleCreate(thing, "HTestThing", 0, nullptr, nullptr);
             HandleClose(handle);
             (void)keep;
             HandleGetObject(handle, 0);
         },
         "Assertion: rec->object"},
        {"duplicate closed",
         [] {
             Thing* thing = new Thing;
             HHandle keep = HandleCreate(thing, "HTestThing", 0, nullptr, nullptr);
             HHandle handle = HandleCreate(thing, "HTestThing", 0, nullptr, nullptr);
             HandleClose(handle);
             (void)keep;
             HandleDuplicate(handle);
         },
         "Assertion: rec->object"},
        // The last close freed every chunk: the stale handle points into freed memory, which must not be read
        // (under the address sanitizer a read would end the process with its own report instead).
        {"get after chunks freed",
         [] {
             Thing* thing = new Thing;
             HHandle handle = HandleCreate(thing, "HTestThing", 0, nullptr, nullptr);
             HandleClose(handle);
             HandleGetObject(handle, 0);
         },
         "Assertion: rec->object"},
        {"close after chunks freed",
         [] {
             Thing* thing = new Thing;
             HHandle handle = HandleCreate(thing, "HTestThing", 0, nullptr, nullptr);
             HandleClose(handle);
             HandleClose(handle);
         },
         "Assertion: rec->object"},
        {"duplicate after chunks freed",
         [] {
             Thing* thing = new Thing;
             HHandle handle = HandleCreate(thing, "HTestThing", 0, nullptr, nullptr);
             HandleClose(handle);
             HandleDuplicate(handle);
         },
         "Assertion: rec->object"},
        {"wrong key",
         [] {
             Thing* thing = new Thing;
             HHandle handle = HandleCreate(thing, "HTestThing", KEY_FILE, nullptr, nullptr);
             HandleGetObject(handle, KEY_BOOK);
         },
         "Assertion: accessKey \\(0x626f6f6b\\) != rec->accessKey \\(0x66696c65\\),  recObject "
         "\\(0x[0-9A-F]{16}\\)"},
        {"release at zero", [] { Thing().DecRef(); }, "Assertion: prevCount"},
        {"destroy referenced",
         [] {
             Thing thing;
             thing.IncRef();
         },
         "Assertion: !m_refCount"},
    };
    for (const Case& c : cases) EXPECT_EXIT(c.run(), testing::ExitedWithCode(1), c.message) << c.what;
}
