// UiChCreateTest.cpp: character creation's first page and its submission: the new character's slot byte in
// the saved slot order (and the slots the select screen then shows), the creation flags, the request the game
// peer receives with "SlotOrder" written, the Create button class against the creation context, and the
// play-style page's cards and restriction texts.
#include "Vq/Ui/Char/UiChCreate.h"
#include "Vq/Ui/Char/UiChPlayStyle.h"
#include "Vq/Ui/Char/UiChSelectList.h"

#include "Vq/Mission/Cli/MissionCliClock.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"
#include "Vq/Mission/MissionCli.h"
#include "Vq/Net/Cli/Tests/GcTestSupport.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"
#include "Vq/Ui/UiCardSelect.h"
#include "Vq/UiMsg/UiMsg.h"

#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrNull.h"

#include <string>
#include <vector>

namespace {

// Builds an account entry with just a name and a status, where a non-zero status marks the
// character as deleted. At most 19 code units are copied, so a longer name is cut and the zeroed
// entry still supplies the zero that ends it.
GcCharacterEntry UiChCreateEntry(const std::u16string& name, uint32_t deleted = 0) {
    GcCharacterEntry entry = {};
    entry.status = deleted;
    memcpy(entry.name, name.data(), 2 * std::min<size_t>(name.size(), 19));
    return entry;
}

// The order's bytes up to its first zero byte.
std::vector<uint8_t> UiChCreateBytes(const wchar* order, unsigned chars) {
    // A unit packs two slot bytes, low half first: 0x0104, 0x0002 unpacks to {4, 1, 2}. A zero in
    // either half ends the list, so an odd count stops at the high half of its last unit.
    std::vector<uint8_t> bytes;
    for (unsigned i = 0; i < chars && order[i] & 0xFF; ++i) {
        bytes.push_back((uint8_t)(order[i] & 0xFF));
        if (!(order[i] >> 8)) break;
        bytes.push_back((uint8_t)(order[i] >> 8));
    }
    return bytes;
}

// The inverse of UiChCreateBytes: {4, 1, 2} becomes 0x0104, 0x0002. With an odd count the missing
// high half is written as 0 and ends the list; with an even count the string's own terminator does
// that.
std::u16string UiChCreateOrderText(const std::vector<uint8_t>& bytes) {
    std::u16string text;
    for (size_t i = 0; i < bytes.size(); i += 2)
        text += (char16_t)(bytes[i] | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0));
    return text;
}

// One call of UiChCreateNewOrder with the slot bytes it must write. The saved bytes belong to the
// characters taken in name order, not in the order names lists them: for {Cid, Ann} the first byte
// is Ann's.
struct NewOrderCase {
    const char* what;
    std::vector<std::u16string> names; // the account's characters, any order
    std::vector<uint8_t> saved;
    const char16_t* newName;
    // Counted from 0, while the order stores slot + 1, because a 0 byte ends the list: slot 3 is
    // written as 4.
    int32_t slot;
    std::vector<uint8_t> expected;
};

} // namespace

TEST(UiChCreateNewOrder, TheNewSlotByteGoesWhereTheNameFallsInTheNameOrder) {
    // Traced for "part saved": Ann owns the saved 3, Bob and Dan take the lowest free bytes 1 and
    // 2, and Cid in slot 7 is inserted as 8 between Bob and Dan, giving {3, 1, 8, 2}. In "a
    // repeated slot" Ann keeps 2, so Bob cannot have it and falls back to 1.
    const NewOrderCase cases[] = {
        {"first character", {}, {}, u"Ann", 3, {4}},
        {"first character, a stale order", {}, {7, 9}, u"Ann", 0, {1}},
        {"between two", {u"Cid", u"Ann"}, {1, 3}, u"Bob", 1, {1, 2, 3}},
        {"after all", {u"Ann", u"Cid"}, {4, 1}, u"Dan", 1, {4, 1, 2}},
        {"before all", {u"Bob", u"Cid"}, {2, 3}, u"Al", 0, {1, 2, 3}},
        // Unsaved characters keep the slots the select screen shows them in: the free ones from the lowest.
        {"nothing saved", {u"Ann", u"Bob"}, {}, u"Cid", 5, {1, 2, 6}},
        {"part saved", {u"Ann", u"Bob", u"Dan"}, {3}, u"Cid", 7, {3, 1, 8, 2}},
        {"a repeated slot", {u"Ann", u"Bob"}, {2, 2}, u"Cid", 4, {2, 1, 5}},
        // Code units compare unsigned: a name with a character above 0x7FFF sorts last.
        {"unsigned order", {u"\u00C9mile", u"Zed"}, {2, 1}, u"\uAC00", 2, {2, 1, 3}},
        {"a name equal to one listed goes after it", {u"Ann"}, {5}, u"Ann", 1, {5, 2}},
        {"the last slot a byte holds", {}, {}, u"Ann", 254, {255}},
    };
    for (const NewOrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<GcCharacterEntry> entries;
        for (const std::u16string& name : c.names) entries.push_back(UiChCreateEntry(name));
        const std::u16string saved = UiChCreateOrderText(c.saved);
        wchar out[UI_CH_CREATE_ORDER_CHARS];
        ASSERT_TRUE(UiChCreateNewOrder(saved.c_str(), entries.data(), (unsigned)entries.size(), c.newName,
                                       c.slot, out));
        // Comparing the unpacked bytes leaves out whatever follows the terminating zero, so unused
        // room in the buffer cannot fail a case.
        EXPECT_EQ(UiChCreateBytes(out, UI_CH_CREATE_ORDER_CHARS), c.expected);
    }
}

// The property the order exists for: at the select screen's next rebuild every character already there keeps
// its slot and the new one shows in the slot chosen.
TEST(UiChCreateNewOrder, EveryCharacterKeepsItsSlotAtTheNextRebuild) {
    // The names are already in name order, so the bytes map one to one: Ann is in slot 5, Cid in
    // 1, Eve in 4 and Gus in 0. Slot 3 has to stay free here, since it is the slot chosen for the
    // new character.
    const std::vector<std::u16string> names = {u"Ann", u"Cid", u"Eve", u"Gus"};
    const std::vector<uint8_t> saved = {6, 2, 5, 1};
    std::vector<GcCharacterEntry> entries;
    for (const std::u16string& name : names) entries.push_back(UiChCreateEntry(name));
    static UiChSelectList before, after;
    wchar rewrite[UI_CH_SELECT_ORDER_CHARS];
    const std::u16string savedText = UiChCreateOrderText(saved);
    // The reference layout: the same saved order built without the new character. The loop below
    // compares against it slot by slot.
    UiChSelectListBuild(&before, entries.data(), (unsigned)entries.size(), 8, UI_CH_SELECT_SORT_SLOTS,
                        savedText.c_str(), rewrite);
    // One name for each place the new byte can go: before Ann, between each neighbouring pair, and
    // after Gus. Inserting at a wrong place would shift the bytes of the characters behind it and
    // move them to other slots.
    for (const char16_t* newName : {u"Al", u"Bo", u"Dee", u"Fay", u"Hal"}) {
        SCOPED_TRACE(std::string(1, (char)newName[0]));
        wchar order[UI_CH_CREATE_ORDER_CHARS];
        ASSERT_TRUE(UiChCreateNewOrder(savedText.c_str(), entries.data(), (unsigned)entries.size(), newName,
                                       3, order));
        std::vector<GcCharacterEntry> grown = entries;
        // The new entry is appended at the end, out of name order for all names but Hal, so the
        // build has to pair bytes with characters by name and not by position in the account's
        // list.
        grown.push_back(UiChCreateEntry(newName));
        EXPECT_FALSE(UiChSelectListBuild(&after, grown.data(), (unsigned)grown.size(), 8,
                                         UI_CH_SELECT_SORT_SLOTS, order, rewrite)); // nothing to correct
        // All eight slots are compared, the empty ones too, so a character that turns up in a slot
        // that was free also fails.
        for (unsigned slot = 0; slot < 8; ++slot) {
            const std::u16string was = before.items[slot].entry.name, is = after.items[slot].entry.name;
            EXPECT_EQ(is, slot == 3 ? std::u16string(newName) : was) << "slot " << slot;
        }
    }
}

TEST(UiChCreateNewOrder, WhatTheOrderCannotHoldIsRefusedAndTheRestWritesAtMost255Bytes) {
    std::vector<GcCharacterEntry> entries;
    // Names run NAa, NAb and so on to NJt for the last index 253 (9 * 26 + 19). They are unique
    // and already sorted, so entry i is expected to get byte i + 1.
    for (unsigned i = 0; i < UI_CH_SELECT_MAX_SLOTS; ++i) {
        const std::u16string name = u"N" + std::u16string(1, (char16_t)(u'A' + i / 26)) +
                                    std::u16string(1, (char16_t)(u'a' + i % 26));
        entries.push_back(UiChCreateEntry(name));
    }
    entries.push_back(UiChCreateEntry(u"Gone", 3600)); // deletion-marked: not counted
    wchar out[UI_CH_CREATE_ORDER_CHARS + 1];
    out[UI_CH_CREATE_ORDER_CHARS] = 0x7777; // a guard past the room the call may write
    // Without a saved order the 254 characters take bytes 1 to 254, and slot 254 adds 255, the
    // largest value a byte holds. The count passed includes the deletion-marked entry, which must
    // neither take a byte nor make the list too long.
    ASSERT_TRUE(UiChCreateNewOrder(nullptr, entries.data(), (unsigned)entries.size(), u"Zz", 254, out));
    const std::vector<uint8_t> bytes = UiChCreateBytes(out, UI_CH_CREATE_ORDER_CHARS);
    ASSERT_EQ(bytes.size(), 255u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[253], 254);
    EXPECT_EQ(bytes[254], 255);  // the new one, last by name
    // 255 bytes fill 127 units and the low half of unit 127, so the high half of that unit is what
    // ends the list.
    EXPECT_EQ(out[127] >> 8, 0); // then the terminating zero byte
    EXPECT_EQ(out[UI_CH_CREATE_ORDER_CHARS], 0x7777);

    CLogRecorder log;
    // Inputs the call must refuse, with the number of characters to pass and the slot asked for.
    struct Refused {
        const char* what;
        unsigned characters;
        int32_t slot;
    };
    const Refused refused[] = {
        {"a negative slot", 1, -1},
        {"a slot past a byte", 1, 255},
        {"more characters than a list holds", UI_CH_SELECT_MAX_SLOTS + 1, 0},
    };
    // Together with the deletion-marked "Gone" the vector now has 256 entries, of which 255 count.
    entries.push_back(UiChCreateEntry(u"Zy")); // 255 named characters
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        // A non-zero start value shows that the refusal itself writes the empty string.
        out[0] = 0x1234;
        // The last case passes the whole vector. Its first 255 entries would include "Gone",
        // leaving 254 that count, and the call would accept them.
        const unsigned count =
            r.characters > UI_CH_SELECT_MAX_SLOTS ? (unsigned)entries.size() : r.characters;
        EXPECT_FALSE(UiChCreateNewOrder(nullptr, entries.data(), count, u"Zz", r.slot, out));
        EXPECT_EQ(out[0], 0); // left empty
    }
    // One error per refusal, so no case is turned down silently or reported twice.
    EXPECT_EQ(log.Count(LOG_ERROR, "UiChCreateNewOrder"), 3u);
}

TEST(UiChCreateFlags, OptionBitsGiveTheRequestsFlags) {
    // The bits are not simply shifted down: 8 gives 1, 4 gives 2 and 16 gives 4, so 28 (16 + 8 +
    // 4) gives 7. Bits outside these three are dropped, as 0x3 | 0x20 and the all-ones value show.
    const uint32_t cases[][2] = {{0, 0}, {8, 1}, {4, 2}, {16, 4}, {28, 7}, {0x3 | 0x20, 0}, {0xFFFFFFFF, 7}};
    for (const auto& c : cases) EXPECT_EQ(UiChCreateFlags(c[0]), c[1]) << c[0];
}

namespace {

// A creation context as character creation will give one.
class UiChCreateTestContext : public UiChCreateContext {
public:
    uint32_t Appearance() const override { return appearance; }
    uint32_t Options() const override { return options; }
    bool IsReady() const override { return ready; }
    uint32_t SlotChooser() const override { return chooser; }
    // The getters read these fields when they are called, so a test can change a value between two
    // uses of the same context, as the button test does with ready.
    uint32_t appearance = 0, options = 0, chooser = 0;
    bool ready = false;
};

// The slot, counted from 0, that every frame running the chooser procedure below reports. A test
// sets it before it submits.
int32_t s_chCreateChosenSlot = 0;

// The creation window's slot chooser.
int32_t UiChCreateTestChooserProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The query is answered here and does not reach the base procedure. The slot goes out through
    // result, which may be null.
    if (hdr->msgId == UI_CH_CREATE_MSG_GET_SLOT) {
        if (result) *(int32_t*)result = s_chCreateChosenSlot;
        return 1;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// Sound files asked for by the submission and by the play-style page, in order; SetUp points both
// call tables at this list.
std::vector<uint32_t> s_chCreateSounds;
std::vector<std::pair<uint32_t, uint32_t>> s_chCreateRestrict; // notifications 7, 8 of the page

// Records what the page tells its parent. Only ids from FRAME_NOTIFY_EX up are kept, with wparam
// cut to 32 bits, and the message still goes on to the base procedure.
int32_t UiChCreateTestPageParentProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const FrameNotifyRecord& note = *(const FrameNotifyRecord*)msg;
        if (note.notifyId >= FRAME_NOTIFY_EX)
            s_chCreateRestrict.push_back({note.notifyId, (uint32_t)note.wparam});
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// What the page's two chapter queries return: index 0 decides about the PvM card, index 1 about
// the PvP card. Set both before creating a page.
uint32_t s_chCreateMasks[2];

// The character the game server reports created (UI_MSG_CHAR_CREATE_DATA): its id's first two bytes and name.
std::vector<std::pair<uint32_t, std::u16string>> s_chCreated;

// Copies the name out of the message, so the record stays valid after the sender's memory is gone.
// A null name is kept as an empty string.
int32_t UiChCreateTestCreatedProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == UI_MSG_CHAR_CREATE_DATA && msg) {
        const MissionUiCharCreate& created = *(const MissionUiCharCreate*)msg;
        s_chCreated.push_back({created.id[0] & 0xFFFF, created.name ? created.name : u""});
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// SetUp installs the recorders and quiet preferences, the test calls Start for peers, client and
// frames, and TearDown undoes both. TearDown checks m_context, so a test that ends before the
// client exists is still cleaned up.
class UiChCreateFlowTest : public GcTest {
protected:
    void SetUp() override {
        GcTest::SetUp();
        PrefResetForTest();
        // PrefSetSeams gets the address of this member, so the table has to last until TearDown
        // puts null back.
        m_seams = PrefQuietSeams();
        m_seams.localCopyPath = u"UiChCreateTestMissing.dat";
        PrefSetSeams(&m_seams);
        s_chCreateSounds.clear();
        s_chCreateRestrict.clear();
        s_chCreated.clear();
        // The setters take pointers to these tables, hence static storage. The entries are plain
        // function pointers, so the lambdas cannot capture and record through the file's globals
        // instead.
        static const UiChCreateCalls calls = {[](uint32_t file) { s_chCreateSounds.push_back(file); },
                                              nullptr};
        UiChCreateSetCallsForTest(&calls);
        static const UiChPlayStyleCalls pageCalls = {[] { return s_chCreateMasks[0]; },
                                                     [] { return s_chCreateMasks[1]; },
                                                     [](uint32_t file) { s_chCreateSounds.push_back(file); }};
        UiChPlayStyleSetCallsForTest(&pageCalls);
    }
    void TearDown() override {
        // The context is a local of the test body and is already destroyed here, so the pointer to
        // it is dropped before anything else runs.
        UiChCreateSetContext(nullptr);
        UiChCreateSetCallsForTest(nullptr);
        UiChPlayStyleSetCallsForTest(nullptr);
        if (m_context) {
            // The frames end on the game thread while the client still runs it. The device is
            // closed after that, because the frame system was started with it.
            OnGameThread([] { FrameSystemShutdown(); });
            StopClient();
        }
        HandleClose(m_device);
        PrefResetForTest();
        PrefSetSeams(nullptr);
        GcTest::TearDown();
    }
    // Logged in to the account peer (and with game, connected to the game peer), frames and preferences up.
    void Start(bool game) {
        // The mission rows on the game channel, as the client's start registers them.
        if (game) MissionCliRegisterMessages();
        if (game)
            StartPeers();
        else
            StartPeer();
        UseFixedServer();
        StartClient();
        ASSERT_TRUE(LogIn());
        if (game) {
            const uint8_t id[16] = {0x51};
            uint8_t characterId[16];
            memset(characterId, 0xA1, 16);
            OnGameThread(
                [&] { GcRequestGameServer(0x22, 1, 2, (uint32_t)-3, u"First Hero", characterId, id, 9); });
            const GcRecord play = WaitRecord(29);
            ASSERT_EQ(play.Word(0), 0u);
            // The 24 bytes at offset 56 of the play record are the address and go into the connect
            // call as they are, so the client connects to wherever the account peer sent it.
            const std::string address = play.data.substr(56, 24);
            OnGameThread([&] { GcConnectGameServer(11, 12, (const uint8_t*)address.data(), 13, 14, 15); });
            ASSERT_TRUE(PumpUntil([&] { return Has(30); }));
            ASSERT_EQ(Records(30).back().Word(0), 0u);
        }
        m_device = GrNullDeviceCreate();
        OnGameThread([&] {
            FrameSystemInit(m_device);
            PrInitialize();
            m_parent = FrameCreate(0, 0, 5, UiChCreateTestPageParentProc, 0, nullptr);
            FrameSetRect(m_parent, {0, 0}, {1024, 768});
            // A separate frame listens for the created character, so the message is seen without
            // the parent's procedure having to handle it.
            FrameSubscribeMsg(FrameCreate(0, 0, 6, UiChCreateTestCreatedProc, 0, nullptr),
                              UI_MSG_CHAR_CREATE_DATA);
        });
    }
    // Looks the child up on the game thread and gives 0 when there is none, which the tests use to
    // check that a frame does not exist.
    uint32_t Child(uint32_t frame, uint32_t code) {
        uint32_t child = 0;
        OnGameThread([&] { child = FrameGetChild(frame, code); });
        return child;
    }

    PrefSeams m_seams;
    HGrDevice m_device = nullptr;
    uint32_t m_parent = 0;
};

} // namespace

TEST_F(UiChCreateFlowTest, SubmittingSendsTheRequestAndSavesTheNewSlot) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    UiChCreateTestContext context;
    context.appearance = 0x12345678;
    context.options = 8 | 16;
    uint32_t window = 0;
    OnGameThread([&] {
        // The account lists "First Hero" and "Second Hero", saved in slots 3 and 1.
        PrSetString(PREF_STRING_SLOT_ORDER, UiChCreateOrderText({4, 2}).c_str());
        window = FrameCreate(m_parent, 0, 7, UiChCreateTestChooserProc, 0, nullptr);
        // Seventeen children, codes 0 to 16, so that both sides of UI_CH_CREATE_DISABLED_CHILDREN
        // can be checked after the submission. The window itself serves as the slot chooser.
        for (uint32_t code = 0; code < 17; ++code)
            FrameCreate(window, 0, code, UiChCreateTestChooserProc, 0, nullptr);
        context.chooser = window;
    });
    s_chCreateChosenSlot = 0;
    bool sent = false;
    OnGameThread([&] { sent = UiChCreateSubmit(window, context, u"Mira Stone"); });
    EXPECT_TRUE(sent);
    EXPECT_EQ(s_chCreateSounds, std::vector<uint32_t>({175328}));
    for (uint32_t code = 0; code < 17; ++code) {
        unsigned enabled = 0;
        OnGameThread([&] { enabled = FrameIsEnabled(FrameGetChild(window, code)); });
        EXPECT_EQ(enabled != 0, code >= UI_CH_CREATE_DISABLED_CHILDREN) << code;
    }
    std::u16string order;
    OnGameThread([&] { order = PrGetString(PREF_STRING_SLOT_ORDER); });
    EXPECT_EQ(order, UiChCreateOrderText({4, 1, 2})); // "Mira Stone" sorts between the two
    // Flushes the connection on the game thread, so the request goes out now and does not wait in
    // the send buffer.
    OnGameThread([] { MsgConnFlush(GcGetGameConn()); });
    ASSERT_TRUE(PumpUntil([&] { return !PeerGameLast(m_game, MISSION_CLI_CHARACTER_CREATE).empty(); }));
    const std::string request = PeerGameLast(m_game, MISSION_CLI_CHARACTER_CREATE);
    // The name starts at byte 4 and has 40 bytes; three 32-bit words follow at 44, 48 and 52. They
    // end at 56, the least size that can be read here.
    ASSERT_GE(request.size(), 56u);
    EXPECT_EQ(std::u16string((const char16_t*)(request.data() + 4)), u"Mira Stone");
    uint32_t words[3];
    memcpy(words, request.data() + 44, sizeof(words));
    EXPECT_EQ(words[0], 0x12345678u); // the appearance, then 0
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(words[2], 1u | 4u); // option bits 8 and 16
    // The server answers with the new character (392), which the mission client hands to the interface.
    ASSERT_TRUE(PumpUntil([&] { return !s_chCreated.empty(); }));
    EXPECT_EQ(s_chCreated[0], std::make_pair(0x01C0u, std::u16string(u"Mira Stone")));
    // A slot the saved order cannot keep: the order stays as it was, the request still goes out.
    s_chCreateChosenSlot = 300;
    // Recording starts after the first submission, so the one error counted belongs to slot 300,
    // whose byte would be 301 and does not fit.
    CLogRecorder log;
    OnGameThread([&] { sent = UiChCreateSubmit(window, context, u"Zed Last"); });
    EXPECT_TRUE(sent);
    EXPECT_EQ(log.Count(LOG_ERROR, "UiChCreateNewOrder: slot 300"), 1u);
    OnGameThread([&] { EXPECT_EQ(std::u16string(PrGetString(PREF_STRING_SLOT_ORDER)), order); });
    OnGameThread([] { MsgConnFlush(GcGetGameConn()); });
    // The peer still holds the first request as its last one until the second arrives, so the wait
    // is for the new name and not just for any request.
    ASSERT_TRUE(PumpUntil([&] {
        const std::string last = PeerGameLast(m_game, MISSION_CLI_CHARACTER_CREATE);
        return last.size() >= 56 && std::u16string((const char16_t*)(last.data() + 4)) == u"Zed Last";
    }));
}

TEST_F(UiChCreateFlowTest, TheCreateButtonStartsDisabledUntilTheContextIsReady) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    UiChCreateTestContext context;
    for (bool ready : {false, true}) {
        SCOPED_TRACE(ready);
        context.ready = ready;
        // Set before the button is created, because the test reads the state the button takes at
        // its creation.
        UiChCreateSetContext(&context);
        // Neither 0 nor 1: if the value were never written it would count as enabled and fail the
        // case that is not ready.
        unsigned enabled = 2;
        std::u16string text;
        OnGameThread([&] {
            // Codes 20 and 21, and 22 further down: the earlier buttons are not destroyed, so each
            // new one needs a code of its own under the parent.
            const uint32_t button =
                FrameCreate(m_parent, 0, 20 + ready, UiChCreateButtonProc, 0, u"StateCreate");
            enabled = FrameIsEnabled(button);
        });
        EXPECT_EQ(enabled != 0, ready);
    }
    // Without a context there is nothing to create yet.
    UiChCreateSetContext(nullptr);
    unsigned enabled = 2;
    OnGameThread(
        [&] { enabled = FrameIsEnabled(FrameCreate(m_parent, 0, 22, UiChCreateButtonProc, 0, nullptr)); });
    EXPECT_EQ(enabled, 0u);
}

TEST_F(UiChCreateFlowTest, ThePlayStylePageOffersTheCardsTheChaptersAllow) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    struct PageCase {
        const char* what;
        uint32_t pvm, pvp;
        bool enabled0, enabled1;
        int32_t selected;
    };
    // A card is enabled when its mask is non-zero, whichever bit is set: 2 and 4 both enable card
    // 1. The first enabled card is selected, and -1 stands for none.
    const PageCase cases[] = {
        {"both", 1, 2, true, true, 0},
        {"no PvP chapters", 1, 0, true, false, 0},
        {"no ordinary chapters", 0, 4, false, true, 1},
        {"neither", 0, 0, false, false, -1},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.what);
        s_chCreateMasks[0] = c.pvm;
        s_chCreateMasks[1] = c.pvp;
        uint32_t page = 0;
        OnGameThread([&] { page = FrameCreate(m_parent, 0x80, 2, UiChPlayStyleProc, 0, nullptr); });
        const uint32_t cards = Child(page, UI_CH_PLAY_STYLE_CHILD_CARDS);
        ASSERT_NE(cards, 0u);
        UiCardSelectInfo info = {};
        UiCardSelectCardInfo card0 = {}, card1 = {};
        OnGameThread([&] {
            // A failed ASSERT leaves just this lambda, not the test. The zeroed info then fails
            // the checks below as well, with 0 cards against 2.
            ASSERT_TRUE(UiCardSelectGetInfoForTest(cards, &info));
            UiCardSelectGetCardForTest(cards, 0, &card0);
            UiCardSelectGetCardForTest(cards, 1, &card1);
        });
        EXPECT_EQ(info.cards, 2u);
        EXPECT_EQ(info.selected, c.selected);
        EXPECT_EQ((card0.flags & CARD_FLAG_ENABLED) != 0, c.enabled0);
        EXPECT_EQ((card1.flags & CARD_FLAG_ENABLED) != 0, c.enabled1);
        // Next hands the selection on.
        s_chCreateRestrict.clear();
        OnGameThread([&] { FrameSendMsg(Child(page, UI_CH_PLAY_STYLE_CHILD_NEXT), 85, 0, nullptr); });
        if (c.selected >= 0) {
            ASSERT_EQ(s_chCreateRestrict.size(), 1u);
            EXPECT_EQ(s_chCreateRestrict[0], std::make_pair(8u, (uint32_t)c.selected));
            EXPECT_EQ(s_chCreateSounds.back(), 175328u);
        } else {
            EXPECT_TRUE(s_chCreateRestrict.empty()); // no play style to hand on
        }
        // The next round creates its page with the same child code 2, so this one has to go first.
        OnGameThread([&] { FrameDestroy(page); });
    }
}

TEST_F(UiChCreateFlowTest, FocusingAGreyedCardFadesItsRestrictionTextInAndOut) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    // Ordinary chapters but none for PvP, so the PvP card is the greyed one whose restriction text
    // is tested.
    s_chCreateMasks[0] = 1;
    s_chCreateMasks[1] = 0;
    uint32_t page = 0;
    OnGameThread([&] { page = FrameCreate(m_parent, 0x80, 2, UiChPlayStyleProc, 0, nullptr); });
    const uint32_t cards = Child(page, UI_CH_PLAY_STYLE_CHILD_CARDS);
    // Sends the highlight notification in the card control's name: shown is 1 when the card gains
    // the focus and 0 when it loses it.
    auto focus = [&](uint32_t shown, uint32_t card) {
        OnGameThread([&] { FrameNotify(cards, CARD_SELECT_NOTIFY_HIGHLIGHT, shown, card); });
    };
    auto opacity = [&](uint32_t code) {
        float value = -1;
        OnGameThread([&] { value = FrameGetOpacity(FrameGetChild(page, code)); });
        return value;
    };
    const uint32_t window[2] = {1280, 800}, dpi[2] = {96, 96};
    ASSERT_EQ(m_context->postQueue.Push(EVENT_SIZE, sizeof(window), window, 0, nullptr), EVT_PUSH_DONE);
    ASSERT_EQ(m_context->postQueue.Push(EVENT_DPI, sizeof(dpi), dpi, 0, nullptr), EVT_PUSH_DONE);
    focus(1, UI_CH_PLAY_STYLE_CARD_PVM); // an available card explains nothing
    EXPECT_EQ(Child(page, UI_CH_PLAY_STYLE_CHILD_PVM_RESTRICT), 0u);
    focus(1, UI_CH_PLAY_STYLE_CARD_PVP);
    const uint32_t text = Child(page, UI_CH_PLAY_STYLE_CHILD_PVP_RESTRICT);
    ASSERT_NE(text, 0u);
    // Read before the clock moves on: the text is created fully transparent and fades in from
    // there.
    EXPECT_EQ(opacity(UI_CH_PLAY_STYLE_CHILD_PVP_RESTRICT), 0.0f);
    Pump(80, 10); // past the half-second fade
    EXPECT_EQ(opacity(UI_CH_PLAY_STYLE_CHILD_PVP_RESTRICT), 1.0f);
    focus(0, UI_CH_PLAY_STYLE_CARD_PVP);
    Pump(80, 10); // past the half-second fade
    EXPECT_EQ(opacity(UI_CH_PLAY_STYLE_CHILD_PVP_RESTRICT), 0.0f);
    EXPECT_EQ(Child(page, UI_CH_PLAY_STYLE_CHILD_PVP_RESTRICT), text); // faded out, not destroyed
    focus(1, UI_CH_PLAY_STYLE_CARD_PVP);
    Pump(80, 10); // past the half-second fade
    EXPECT_EQ(opacity(UI_CH_PLAY_STYLE_CHILD_PVP_RESTRICT), 1.0f);
    // The same frame id as at the first focus: the hidden text is faded in again and not created a
    // second time.
    EXPECT_EQ(Child(page, UI_CH_PLAY_STYLE_CHILD_PVP_RESTRICT), text);
    // Nothing is checked right after this call, but the page has to come through it in working
    // order for the Back step.
    focus(1, 7); // an index the page never added
    // Back: the page disables itself and tells its parent.
    s_chCreateRestrict.clear();
    OnGameThread([&] { FrameSendMsg(Child(page, UI_CH_PLAY_STYLE_CHILD_BACK), 85, 0, nullptr); });
    ASSERT_EQ(s_chCreateRestrict.size(), 1u);
    EXPECT_EQ(s_chCreateRestrict[0].first, (uint32_t)UI_CH_PLAY_STYLE_NOTIFY_BACK);
    unsigned enabled = 1;
    OnGameThread([&] { enabled = FrameIsEnabled(page); });
    EXPECT_EQ(enabled, 0u);
}
