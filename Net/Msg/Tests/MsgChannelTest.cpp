// MsgChannelTest.cpp: worst-case sizes, description checks and the registry.
#include "Net/Msg/Tests/MsgTestSupport.h"

namespace {

// Describes messages as arrays of 32-bit words, an id followed by one word per field, and checks
// how they are measured, refused and looked up. A description is registered under a channel number
// and an owner pointer; a channel is then acquired by the same pair, asked for messages by id,
// released and unregistered. The registry outlives a single test, so tests that register in this
// process use different channel numbers. Accept fills the handler slot of receive tables, because
// registration refuses a null handler.
int Accept(const void*, void*) {
    return 1;
}

struct SizeCase {
    const char* what;
    std::vector<uint32_t> cmds;
    // The largest size of a single field in bytes; the string of 2048 characters needs 4096, while
    // the other rows fit within 512.
    unsigned limit;
    unsigned bytes;
};

TEST(MsgChannelCalcMaxBytes, WorstCases) {
    // Sizes are those of the decoded record, where the id, a count and an integer of any wire
    // width take 4 bytes. A struct list is measured with one item more than its maximum: 64 items
    // of 4 bytes give 4 + 4 + 4 + 4 + 65 * 4 = 276. The shift of a variable list scales its count,
    // so 8 elements with shift 2 need 32 bytes. Blobs get no padding: 16 and 3 add 19.
    const SizeCase cases[] = {
        {"id only", {7}, 512, 4},
        {"list of 64 items",
         {7, MsgFieldMake(4, 0, 2), MsgFieldMake(4, 0, 1), MsgFieldMake(12, 0, 64), MsgFieldMake(4, 0, 4)},
         512,
         276},
        {"dwords",
         {7, MsgFieldMake(0, 0, 0), MsgFieldMake(1, 0, 0), MsgFieldMake(2, 0, 0), MsgFieldMake(3, 0, 0)},
         512,
         4 + 4 + 4 + 8 + 12},
        {"blob", {7, MsgFieldMake(5, 0, 16), MsgFieldMake(9, 0, 3)}, 512, 4 + 16 + 3},
        {"variable list", {7, MsgFieldMake(11, 2, 8), MsgFieldMake(6, 0, 0)}, 512, 4 + 4 + 32},
        {"strings", {7, MsgFieldMake(7, 1, 16), MsgFieldMake(7, 1, 128)}, 512, 4 + 32 + 256},
        {"largest string on receive", {7, MsgFieldMake(7, 1, 2048)}, 4096, 4 + 4096},
        {"struct of a string", {7, MsgFieldMake(12, 0, 2), MsgFieldMake(7, 1, 4)}, 512, 4 + 4 + 8 * 3},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MsgChannelCalcMaxBytes(c.cmds.data(), (unsigned)c.cmds.size(), c.limit), c.bytes);
    }
}

TEST(MsgChannelDeathTest, BadDescriptionsAreFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        std::vector<uint32_t> cmds;
        const char* message;
    };
    // A variable count must be followed directly by its blob, and the end of the description is
    // checked too, so a trailing count is also fatal. Messages are regular expressions, hence the
    // escaped brackets. The 513-byte blob is one byte over the limit of 512 passed below.
    const Case cases[] = {
        {"odd string", {1, MsgFieldMake(7, 1, 15)}, "strChars & "},
        {"string with shift 0", {1, MsgFieldMake(7, 0, 16)}, "== sizeof\\(wchar\\)"},
        {"count not followed by its blob",
         {1, MsgFieldMake(11, 0, 4), MsgFieldMake(0, 0, 0), MsgFieldMake(6, 0, 0)},
         "!lastFieldMaxVarBytes"},
        {"count at the end", {1, MsgFieldMake(11, 0, 4)}, "!lastFieldMaxVarBytes"},
        {"blob without count", {1, MsgFieldMake(6, 0, 0)}, "lastFieldMaxVarBytes && "},
        {"int of 5 bytes", {1, MsgFieldMake(4, 0, 5)}, "cmdBytes <= sizeof"},
        {"blob above the field limit", {1, MsgFieldMake(5, 0, 513)}, "cmdBytes <= maxFieldBytes"},
        {"two structs",
         {1, MsgFieldMake(12, 0, 2), MsgFieldMake(0, 0, 0), MsgFieldMake(12, 0, 2), MsgFieldMake(0, 0, 0)},
         "!structCmdStartBytes"},
        {"struct of 129",
         {1, MsgFieldMake(12, 0, 129), MsgFieldMake(0, 0, 0)},
         "structMaxCount <= MSG_FIELD_MAX_STRUCT_COUNT"},
        {"empty struct item", {1, MsgFieldMake(12, 0, 2)}, "structItemBytes"},
        {"type 13", {1, 13}, "No valid case"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DEATH(MsgChannelCalcMaxBytes(c.cmds.data(), (unsigned)c.cmds.size(), 512), c.message);
    }
}

// Both calls sit in one function so that they run in the same child process: the first succeeds
// and the second finds id 5 taken. The arrays are static because the registry keeps pointers to
// them, as the lookups of a and b below show.
void RegisterOneTwice() {
    static const uint32_t one[] = {5, MsgFieldMake(0, 0, 0)};
    static const MsgSendDesc first[] = {{one, 2}};
    MsgChannelRegister(100, nullptr, first, 1, nullptr, 0);
    MsgChannelRegister(100, nullptr, first, 1, nullptr, 0);
}

TEST(MsgChannelDeathTest, RegistrationChecksAreFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static const uint32_t one[] = {5, MsgFieldMake(0, 0, 0)};
    // 21 items of 512 bytes: above MSG_MAX_BUFFER_SIZE.
    static const uint32_t huge[] = {6, MsgFieldMake(12, 0, 20), MsgFieldMake(5, 0, 512)};
    static const MsgSendDesc twice[] = {{one, 2}, {one, 2}};
    static const MsgSendDesc tooBig[] = {{huge, 3}};
    static const MsgRecvDesc noHandler[] = {{one, 2, nullptr}};
    EXPECT_DEATH(MsgChannelRegister(100, nullptr, twice, 2, nullptr, 0), "!dst->count");
    EXPECT_DEATH(MsgChannelRegister(100, nullptr, tooBig, 1, nullptr, 0), "bytes <= MSG_MAX_BUFFER_SIZE");
    EXPECT_DEATH(MsgChannelRegister(100, nullptr, nullptr, 0, noHandler, 1), "src->dispatch");
    EXPECT_DEATH(RegisterOneTwice(), "!dst->count");
}

TEST(MsgChannel, TablesOfTwoModulesMergeWithGaps) {
    static const uint32_t a[] = {2, MsgFieldMake(0, 0, 0)};
    static const uint32_t b[] = {9, MsgFieldMake(5, 0, 100)};
    static const uint32_t c[] = {4, MsgFieldMake(7, 1, 64)};
    static const MsgSendDesc sendA[] = {{a, 2}};
    static const MsgSendDesc sendB[] = {{b, 2}};
    static const MsgRecvDesc recvA[] = {{c, 2, Accept}};
    static const MsgRecvDesc recvB[] = {{b, 2, Accept}};
    MsgChannelRegister(101, nullptr, sendA, 1, recvA, 1);
    MsgChannelRegister(101, nullptr, sendB, 1, recvB, 1);

    unsigned maxDecoded = 0;
    MsgChannel* channel = MsgChannelAcquire(101, nullptr, &maxDecoded);
    ASSERT_TRUE(channel);
    // The string message needs 4 + 2 * 64 = 132 bytes and the blob message 4 + 100 = 104; send
    // messages do not count.
    EXPECT_EQ(maxDecoded, 4u + 128u); // the larger receive worst case
    EXPECT_EQ(MsgChannelGetSendMsg(channel, 2)->cmds, a);
    EXPECT_EQ(MsgChannelGetSendMsg(channel, 9)->cmds, b);
    EXPECT_EQ(MsgChannelGetRecvMsg(channel, 4)->cmds, c);
    EXPECT_EQ(MsgChannelGetRecvMsg(channel, 9)->cmds, b);
    // Ids 0, 3, 5 and 8 are holes below the highest id 9, and the others lie past it. A receive
    // lookup answers both with null, because the id comes from the peer, while an unknown send id
    // is fatal.
    for (unsigned gap : {0u, 3u, 5u, 8u, 10u, 60000u})
        EXPECT_EQ(MsgChannelGetRecvMsg(channel, gap), nullptr) << gap;
    // One reference belongs to the registration and one to the acquire, which is why the channel
    // survives the unregistering below.
    EXPECT_EQ(channel->refCount.load(), 2u);

    // Unregistered while a connection holds it: the channel lives until released.
    MsgChannelUnregister(101, nullptr);
    EXPECT_EQ(MsgChannelAcquire(101, nullptr, &maxDecoded), nullptr);
    EXPECT_EQ(maxDecoded, 0u);
    EXPECT_EQ(MsgChannelGetSendMsg(channel, 2)->cmds, a);
    MsgChannelRelease(channel);
}

TEST(MsgChannel, OwnersKeepSeparateChannelsAndFieldLimits) {
    static const int owner = 0;
    // A 4096-byte blob may be received by the client but sent only by an owner.
    static const uint32_t big[] = {1, MsgFieldMake(5, 0, 4096)};
    static const MsgSendDesc send[] = {{big, 2}};
    static const MsgRecvDesc recv[] = {{big, 2, Accept}};
    MsgChannelRegister(102, nullptr, nullptr, 0, recv, 1);
    MsgChannelRegister(102, &owner, send, 1, nullptr, 0);
    unsigned maxDecoded;
    MsgChannel* client = MsgChannelAcquire(102, nullptr, &maxDecoded);
    MsgChannel* server = MsgChannelAcquire(102, &owner, &maxDecoded);
    EXPECT_NE(client, server);
    // The second acquire overwrote the 4100 bytes that the client's channel had reported.
    EXPECT_EQ(maxDecoded, 0u); // the owner's channel receives nothing
    MsgChannelRelease(client);
    MsgChannelRelease(server);
    MsgChannelUnregister(102, nullptr);
    MsgChannelUnregister(102, &owner);
}

TEST(MsgChannelDeathTest, ClientSendFieldLimitIs512) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static const uint32_t big[] = {1, MsgFieldMake(5, 0, 513)};
    static const MsgSendDesc send[] = {{big, 2}};
    EXPECT_DEATH(MsgChannelRegister(103, nullptr, send, 1, nullptr, 0), "cmdBytes <= maxFieldBytes");
}

// A registered channel 104 with the one message 3, acquired.
MsgChannel* AcquireOneMessage() {
    static const uint32_t one[] = {3};
    static const MsgSendDesc send[] = {{one, 1}};
    MsgChannelRegister(104, nullptr, send, 1, nullptr, 0);
    unsigned bytes;
    return MsgChannelAcquire(104, nullptr, &bytes);
}

void ReleaseBelowZero() {
    MsgChannel* channel = AcquireOneMessage();
    MsgChannelUnregister(104, nullptr);
    // After the unregistering one reference is left; forcing it to 0 makes the release see a
    // previous count of 0.
    channel->refCount.store(0);
    MsgChannelRelease(channel);
}

TEST(MsgChannelDeathTest, ReleaseBelowZeroAndUnknownSendIdAreFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Id 2 is a hole in the table and id 4 lies just past its end, so two different checks fire.
    // AcquireOneMessage runs inside the child process, so channel 104 is not registered here and
    // the next check can register it again.
    EXPECT_DEATH(MsgChannelGetSendMsg(AcquireOneMessage(), 2), "sendMsg->count");
    EXPECT_DEATH(MsgChannelGetSendMsg(AcquireOneMessage(), 4), "messageId < channel->m_sendMsgs.Count\\(\\)");
    EXPECT_DEATH(ReleaseBelowZero(), "prevCount");
}

} // namespace
