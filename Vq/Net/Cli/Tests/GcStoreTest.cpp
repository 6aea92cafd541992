// GcStoreTest.cpp: the store's transactions against the account-server peer, with a fake platform account
// for the checkout; and the platform layer with a fake library.
#include "Vq/Net/Cli/Tests/GcTestSupport.h"

#include "Vq/Net/Cli/GcPlatform.h"

#include "Base/Os/Win32/Input/OsInput.h"
#include "Engine/Text/Text.h"

#include <algorithm>

namespace {

// Drives the store's calls against the account-server peer and checks the records the client
// posts, then drives the platform layer through a table of fake functions. The table's functions
// capture nothing, so they reach the test's state through s_fake, which must point at a living
// FakePlatform while the table is in use. A store test follows one handshake: make the call on the
// game thread, let Received wait for the request and give its transaction id, answer with Send
// under that id, and read the outcome from the posted record.
unsigned_ptr PointerWord(const void* pointer) {
    return (unsigned_ptr)pointer;
}

// The fake platform library: a fixed account, tickets answered when the test says so.
struct FakePlatform {
    bool starts = true;
    // The handle the next ticket request returns; 0 plays a request the library could not make.
    uint32_t nextTicket = 40;
    bool dismissOnRun = false; // the next callback run reports the keyboard dismissed
    unsigned callbackRuns = 0;
    std::vector<uint32_t> cancelled;
    std::vector<GcPlatformEvent> events;
    std::vector<std::string> texts;
    std::vector<int> keyboard; // x, y, width, height of each show
    unsigned dismissals = 0;
};
FakePlatform* s_fake;

// The entries are matched by position, so they must keep the order of GcPlatformApi's members.
// Several share the signature of no arguments and no result, so two of those swapped would still
// compile.
const GcPlatformApi s_fakeApi = {
    [] { return s_fake->starts; },
    [] {},
    [] {
        // Counted before the early return, so that runs with nothing to report count as well.
        ++s_fake->callbackRuns;
        if (!s_fake->dismissOnRun) return;
        // Cleared before reporting, so one setting of the flag gives one dismissal, delivered from
        // inside the callback run.
        s_fake->dismissOnRun = false;
        GcPlatformOnKeyboardDismissed();
    },
    [] { return (uint64_t)0x0110000100ABCDEFull; },
    [] { return "Tester"; },
    [] { return 4242u; },
    [] { return false; },
    [](const char*) { return s_fake->nextTicket; },
    [](uint32_t handle) { s_fake->cancelled.push_back(handle); },
    [](int x, int y, int width, int height) {
        // Stored flat, four numbers for each show, so comparing the whole vector checks the number
        // of shows as well as their values.
        s_fake->keyboard.insert(s_fake->keyboard.end(), {x, y, width, height});
        return true;
    },
    [] { ++s_fake->dismissals; },
};

void OnEvent(const GcPlatformEvent* event, void*) {
    s_fake->events.push_back(*event);
    // The copied event holds only a pointer to its text, so the characters are kept separately.
    // The marker keeps a null text apart from an empty one.
    s_fake->texts.push_back(event->text ? event->text : "<null>");
}

class GcPlatformTest : public ::testing::Test {
protected:
    void SetUp() override { s_fake = &m_fake; }
    void TearDown() override {
        // Shut down while s_fake is still set, because a table function called on the way would
        // dereference it.
        GcPlatformShutdown();
        GcPlatformSetApi(nullptr);
        s_fake = nullptr;
    }
    FakePlatform m_fake;
};

TEST_F(GcPlatformTest, WithoutALibraryTheLayerIsInactive) {
    // Starts at 5 so that the later checks for 0 prove the call wrote it.
    uint32_t error = 5;
    EXPECT_EQ(GcPlatformInitialize(&error, OnEvent, nullptr), 0);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(GcPlatformIsSteamDeck(), 0);
    EXPECT_STREQ(GcPlatformGetAccountIdText(), "");
    GcSystemInfo info;
    GcPlatformGetSystemInfo(&info);
    EXPECT_EQ(std::u16string(info.platform), u"Linux");
    EXPECT_EQ(std::u16string(info.userAgent), u"Vq/38153.0 (Linux)");
    EXPECT_GE(info.processors, 1u);

    // Now there is a library, but its start fails; the outcome is the same as with none, with
    // error 0.
    m_fake.starts = false;
    GcPlatformSetApi(&s_fakeApi);
    EXPECT_EQ(GcPlatformInitialize(&error, OnEvent, nullptr), 0);
    EXPECT_EQ(error, 0u);
}

TEST_F(GcPlatformTest, TicketsBecomeLowerCaseHexAndStaleAnswersAreIgnored) {
    GcPlatformSetApi(&s_fakeApi);
    uint32_t error = 5;
    ASSERT_EQ(GcPlatformInitialize(&error, OnEvent, nullptr), 1);
    EXPECT_STREQ(GcPlatformGetAccountIdText(), std::to_string(0x0110000100ABCDEFull).c_str());

    GcPlatformRequestTicket(); // handle 40
    m_fake.nextTicket = 41;
    GcPlatformRequestTicket(); // cancels 40
    EXPECT_EQ(m_fake.cancelled, std::vector<uint32_t>{40});
    const uint8_t stale[2] = {1, 2};
    // Handle 41 has replaced 40 by now, so this answer matches no pending request, even though it
    // reports success.
    GcPlatformOnTicket(40, 1, stale, 2);
    EXPECT_TRUE(m_fake.events.empty());
    EXPECT_EQ(GcPlatformGetTicket(), nullptr);

    // The bytes test the formatting: 0x00 must keep both digits, 0xAB must come out in lower case,
    // and 0xF0 must keep its trailing zero.
    const uint8_t ticket[4] = {0x00, 0xAB, 0x7F, 0xF0};
    GcPlatformOnTicket(41, 1, ticket, 4);
    ASSERT_EQ(m_fake.events.size(), 1u);
    EXPECT_EQ(m_fake.events[0].kind, 0u);
    EXPECT_EQ(m_fake.texts[0], "00ab7ff0");
    EXPECT_STREQ(GcPlatformGetTicket(), "00ab7ff0");

    // A failed answer and a request that cannot be made both say "no ticket".
    m_fake.nextTicket = 42;
    GcPlatformRequestTicket();
    // The result is 2 instead of 1, so the ticket bytes passed along are not used and the event's
    // text is null.
    GcPlatformOnTicket(42, 2, ticket, 4);
    m_fake.nextTicket = 0;
    // With handle 0 there is no answer to wait for: the event comes out of the request itself.
    GcPlatformRequestTicket();
    EXPECT_EQ(m_fake.texts, (std::vector<std::string>{"00ab7ff0", "<null>", "<null>"}));

    GcPlatformShowKeyboard(10, 20, 110, 70);
    EXPECT_TRUE(GcPlatformKeyboardShown());
    GcPlatformOnKeyboardDismissed();
    EXPECT_FALSE(GcPlatformKeyboardShown());
    EXPECT_EQ(m_fake.events.back().kind, 25u);
}

// What the input layer's poll hands on.
std::vector<uint32_t> s_posted;
void KeepPosted(const OsMsg& msg, void*) {
    s_posted.push_back(msg.type);
}

TEST_F(GcPlatformTest, WhileActiveTheLayerIsTheInputLayersKeyboardProvider) {
    // The vector is shared by the whole process and not part of the fixture, so it has to be
    // emptied here.
    s_posted.clear();
    // Inactive: the input layer has no keyboard to show and nothing to poll.
    uint32_t error = 0;
    EXPECT_EQ(GcPlatformInitialize(&error, OnEvent, nullptr), 0);
    EXPECT_FALSE(OsInputOskShow(OsInputOskRect{0, 0, 10, 10}));

    GcPlatformSetApi(&s_fakeApi);
    ASSERT_EQ(GcPlatformInitialize(&error, OnEvent, nullptr), 1);
    OsInputPollProviders(KeepPosted, nullptr);
    EXPECT_EQ(m_fake.callbackRuns, 1u);
    EXPECT_TRUE(s_posted.empty());

    EXPECT_TRUE(OsInputOskShow(OsInputOskRect{10.5f, 20.9f, 110.2f, 70.95f}));
    EXPECT_TRUE(OsInputOskShow(OsInputOskRect{0, 0, 1, 1})); // shown already: not asked again
    // Position and size are cut to whole numbers, the size after subtracting: 110.2 - 10.5 = 99.7
    // gives 99, where cutting the edges first would give 100. The height is 70.95 - 20.9 = 50.05,
    // so 50. Four numbers mean a single show reached the library.
    EXPECT_EQ(m_fake.keyboard, (std::vector<int>{10, 20, 99, 50}));

    // A dismissal reported during the poll goes out as input record 25 and to the client callback.
    m_fake.dismissOnRun = true;
    OsInputPollProviders(KeepPosted, nullptr);
    EXPECT_EQ(s_posted, std::vector<uint32_t>{OS_MSG_OSK_DISMISSED});
    EXPECT_FALSE(GcPlatformKeyboardShown());
    ASSERT_FALSE(m_fake.events.empty());
    EXPECT_EQ(m_fake.events.back().kind, 25u);

    // The dismissal ended the shown state, so the keyboard must be shown again before a hide has
    // anything to do.
    EXPECT_TRUE(OsInputOskShow(OsInputOskRect{0, 0, 10, 10}));
    OsInputOskHide();
    EXPECT_EQ(m_fake.dismissals, 1u);
    OsInputOskHide(); // not shown: nothing
    EXPECT_EQ(m_fake.dismissals, 1u);

    // TearDown shuts down once more, so the layer must accept a second shutdown.
    GcPlatformShutdown();
    EXPECT_FALSE(OsInputOskShow(OsInputOskRect{0, 0, 10, 10}));
    OsInputPollProviders(KeepPosted, nullptr);
    EXPECT_EQ(m_fake.callbackRuns, 2u); // no provider any more
}

TEST(GcPlatformText, KindsGiveTheLoginScreensTexts) {
    const std::u16string fixed = GcPlatformGetText(0);
    EXPECT_EQ(fixed, (std::u16string{0xDABF, 0x0105, 0x0001}));
    // Indexed by kind - 1, and not in numeric order: kind 1 is 79626, kind 2 is 79624 and kind 9
    // is 79625.
    const unsigned ids[] = {79626, 79624, 79627, 79628, 79629, 79630, 79631, 79632, 79625};
    for (unsigned kind = 1; kind <= 9; ++kind) {
        SCOPED_TRACE(kind);
        const std::u16string text = GcPlatformGetText(kind);
        EXPECT_EQ(text, std::u16string(TextGet(ids[kind - 1])));
    }
    // A kind past the last ends the process with code 1; the macro runs the call in a child
    // process, so the test program goes on.
    EXPECT_EXIT(GcPlatformGetText(10), ::testing::ExitedWithCode(1), "");
}

class GcStoreTest : public GcTest {
protected:
    void SetUp() override {
        GcTest::SetUp();
        // The peer comes first because both the fixed server text and the client's default port
        // are taken from m_port.
        StartPeer(PeerAuthOptions{7, 99, PEER_AUTH_TEST_REPLIES});
        UseFixedServer();
        StartClient();
        ASSERT_TRUE(LogIn(u"First Hero"));
        WaitRecord(43);
        // Drops the login's records, so the tests count and wait for their own only.
        g_gcRecords.clear();
    }
    // The words are pointer-wide because a block travels as its address; the block must stay alive
    // through the call.
    void Send(const std::vector<unsigned_ptr>& words) { ASSERT_TRUE(PeerAuthSendArray(m_peer, words)); }
    uint32_t Received(uint32_t id, size_t times = 1) {
        EXPECT_TRUE(PumpUntil([&] {
            const std::vector<uint32_t> ids = PeerAuthReceived(m_peer);
            // The peer's list covers all it has received, so a repeated request needs times
            // raised: with 1, a second catalogue would be answered under the first one's id.
            return (size_t)std::count(ids.begin(), ids.end(), id) >= times;
        }));
        const std::string last = PeerAuthLast(m_peer, id);
        uint32_t transId = 0;
        // The transaction id follows the four-byte message id. It stays 0 when the wait failed and
        // there is no message to read.
        if (last.size() >= 8) memcpy(&transId, last.data() + 4, 4);
        return transId;
    }
    // A catalogue of entries entries; the record that ended it.
    GcRecord Catalog(uint32_t entries, size_t times) {
        OnGameThread([] { GcShopGetCatalog(); });
        const uint32_t transId = Received(39, times);
        for (uint32_t i = 0; i < entries; ++i) {
            // Each column has its own range, so a misplaced value shows: entry 5 carries 55 in the
            // message and 5, 1005, 2005, 3005 in the block.
            const uint32_t block[4] = {i, 1000 + i, 2000 + i, 3000 + i};
            Send({35, transId, 50 + i, PointerWord(block)});
        }
        Send({29, transId, 77, 0xDEAD});
        EXPECT_TRUE(PumpUntil([&] { return Records(56).size() == times; }));
        return Records(56).back();
    }
};

TEST_F(GcStoreTest, TheCatalogueHoldsAtMost128Entries) {
    const GcRecord full = Catalog(128, 1);
    // Three leading words and five columns of 128 words: 4 * (3 + 5 * 128) = 2572 bytes. The
    // columns therefore begin at words 3, 131, 259, 387 and 515.
    ASSERT_EQ(full.data.size(), 2572u);
    EXPECT_EQ(full.Word(0), 0u);
    EXPECT_EQ(full.Word(1), 77u);
    EXPECT_EQ(full.Word(2), 128u);
    EXPECT_EQ(full.Word(3 + 127), 50u + 127);
    EXPECT_EQ(full.Word(131 + 5), 5u);
    EXPECT_EQ(full.Word(259 + 5), 1005u);
    EXPECT_EQ(full.Word(387 + 5), 2005u);
    EXPECT_EQ(full.Word(515 + 127), 3127u);

    const GcRecord over = Catalog(129, 2);
    // The 129th entry ends the catalogue with error 10, while the 128 already stored stay in the
    // record.
    EXPECT_EQ(over.Word(0), 10u);
    EXPECT_EQ(over.Word(1), 0u); // ended before message 29
    EXPECT_EQ(over.Word(2), 128u);
    EXPECT_EQ(over.Word(515 + 127), 3127u);
}

// This system has no game platform: a checkout fails with the store's error record, in the list's order, and
// sends nothing.
TEST_F(GcStoreTest, ACheckoutWithoutAPlatformAccountFails) {
    const uint32_t codes[1] = {7}, quantities[1] = {1};
    CLogRecorder log;
    OnGameThread([&] { GcShopCheckout(1, codes, quantities, 0); });
    const GcRecord failed = WaitRecord(59);
    ASSERT_EQ(failed.data.size(), 36u);
    EXPECT_EQ(failed.Word(0), 250u);
    EXPECT_EQ(failed.Word(1), 0u);
    EXPECT_EQ(log.Count(LOG_ERROR, "GcShopCheckout"), 1u);
    // Gives a message sent by mistake time to reach the peer; without these passes the count of 0
    // could merely mean it was read too early.
    Pump(10);
    const std::vector<uint32_t> ids = PeerAuthReceived(m_peer);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 44u), 0);
}

TEST_F(GcStoreTest, SessionPromotionAndCheckout) {
    OnGameThread([] { GcShopInit(); });
    Send({3, Received(4), 0});
    EXPECT_EQ(WaitRecord(55).Word(0), 0u);
    OnGameThread([] { GcShopGetPromotionBits(); });
    const uint32_t promotion = Received(53);
    // The value goes before message 3, which closes the transaction; record 193 then shows the 0
    // of the one and the 5 of the other.
    Send({38, promotion, 5});
    Send({3, promotion, 0});
    const GcRecord bits = WaitRecord(193);
    EXPECT_EQ(bits.Word(0), 0u);
    EXPECT_EQ(bits.Word(1), 5u);

    // Lives on this test's stack, so the platform must be shut down and the table removed before
    // the test returns.
    FakePlatform fake;
    s_fake = &fake;
    GcPlatformSetApi(&s_fakeApi);
    uint32_t error;
    ASSERT_EQ(GcPlatformInitialize(&error, OnEvent, nullptr), 1);
    OnGameThread([] { GcShopCheckout(0, nullptr, nullptr, 9); });
    const uint32_t checkout = Received(44);
    Send({28, checkout, 3});
    Send({3, checkout, 0});
    const GcRecord paid = WaitRecord(59);
    ASSERT_EQ(paid.data.size(), 36u);
    EXPECT_EQ(paid.Word(0), 0u);
    EXPECT_EQ(paid.Word(1), 3u);
    const std::string sent = PeerAuthLast(m_peer, 44);
    uint64_t platformId;
    memcpy(&platformId, sent.data() + 8, 8);
    EXPECT_EQ(platformId, 0x0110000100ABCDEFull);
    uint32_t value, firstCount;
    memcpy(&value, sent.data() + 16, 4);
    memcpy(&firstCount, sent.data() + 20, 4);
    EXPECT_EQ(value, 9u);
    EXPECT_EQ(firstCount, 0u);
    uint32_t secondCount;
    // The first list takes its full 512 bytes even with a count of 0, so the second count lies at
    // byte 536.
    memcpy(&secondCount, sent.data() + 24 + 512, 4);
    EXPECT_EQ(secondCount, 0u);

    OnGameThread([] { GcShopEnd(); });
    // A nonzero status in the closing message comes through unchanged as the record's first word.
    Send({3, Received(45), 4});
    EXPECT_EQ(WaitRecord(62).Word(0), 4u);
    GcPlatformShutdown();
    GcPlatformSetApi(nullptr);
    s_fake = nullptr;
}

} // namespace
