// EventOsInputTest.cpp: operating-system input records into events: keys with their modifiers and the
// releases that keep presses and releases paired, normalised mouse positions, capture loss, touch slots,
// gamepads, relative capture and the input-method records; the state the queries read after dispatch; and
// the whole road from SDL events through the render window's queue under the dummy video driver.
#include "Engine/Event/Tests/EventTestSupport.h"

#include "Base/Os/Win32/Ime/Ime.h"
#include "Base/Os/Win32/Input/OsInputLocal.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Platform/Gamepad/PlatGamepadFake.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

// The attribute lets the compiler check the arguments against the format; it sits on a separate
// declaration because a definition does not accept it in this place.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    // Longer text is cut at 159 characters, not written past the end.
    char text[160];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

// One event as the tests write it: a short name, then its words (floats as %g).
std::string Describe(unsigned id, unsigned bytes, const void* data) {
    // Zeroed and filled with at most 36 bytes, so a short payload prints zeros for its missing
    // words and a long one is cut.
    uint32_t w[9] = {};
    if (bytes) memcpy(w, data, bytes < sizeof(w) ? bytes : sizeof(w));
    // The same first six words seen as floats. Each case below picks w or f by the type of the
    // field at that position.
    float f[6];
    memcpy(f, w, sizeof(f));
    switch (id) {
    case EVENT_KEY_DOWN:
        return Format("KD %u %u %u", w[0], w[1], w[2]);
    case EVENT_KEY_UP:
        return Format("KU %u %u %u", w[0], w[1], w[2]);
    case EVENT_CHAR:
        // Only the low 16 bits are the character: a first word of 0x10041 prints as 65.
        return Format("CH %u %u %u", w[0] & 0xFFFF, w[1], w[2]);
    case EVENT_MOUSE_DOWN:
        return Format("MD %u %u %g %g %u %u", w[0], w[1], f[2], f[3], w[4], w[5]);
    case EVENT_MOUSE_UP:
        return Format("MU %u %u %g %g %u %u", w[0], w[1], f[2], f[3], w[4], w[5]);
    case EVENT_MOUSE_MOVE:
        return Format("MM %u %u %g %g %u %u", w[0], w[1], f[2], f[3], w[4], w[5]);
    case EVENT_MOUSE_MOVE_RELATIVE:
        return Format("MR %u %u %g %g %u %u", w[0], w[1], f[2], f[3], w[4], w[5]);
    case EVENT_MOUSE_WHEEL:
        return Format("MW %g %u %g %g %u %u", f[0], w[1], f[2], f[3], w[4], w[5]);
    case EVENT_MOUSE_RELATIVE:
        return Format("REL %u", w[0]);
    case EVENT_TOUCH_DOWN:
        return Format("TD %u %g %g %u %u", w[0], f[1], f[2], w[3], w[4]);
    case EVENT_TOUCH_MOVE:
        return Format("TM %u %g %g %u %u", w[0], f[1], f[2], w[3], w[4]);
    case EVENT_TOUCH_UP:
        return Format("TU %u %g %g %u %u", w[0], f[1], f[2], w[3], w[4]);
    case EVENT_GAMEPAD_CONNECT:
        return Format("GC %u", w[0]);
    case EVENT_GAMEPAD_DISCONNECT:
        return Format("GD %u", w[0]);
    case EVENT_GAMEPAD_AXIS:
        return Format("GA %u %u %g %g", w[0], w[1], f[2], f[3]);
    case EVENT_GAMEPAD_BUTTON_DOWN:
        return Format("GBD %u %u", w[0], w[1]);
    case EVENT_GAMEPAD_BUTTON_UP:
        return Format("GBU %u %u", w[0], w[1]);
    case EVENT_SIZE:
        return Format("SIZE %u %u", w[0], w[1]);
    case EVENT_DPI:
        return Format("DPI %u %u", w[0], w[1]);
    case EVENT_ACTIVATE_APP:
        return Format("APP %u", w[0]);
    case EVENT_IME_STATUS:
        return Format("IMS %u %u %u", w[0], w[1], w[2]);
    case EVENT_QUIT:
        return "QUIT";
    default:
        // An id without a short name still leaves an entry, so an unexpected event fails the
        // comparison and does not go unnoticed.
        return Format("E%u:%u", id, bytes);
    }
}

// Builds a record without a data block; tests of input-method records set data afterwards.
OsMsg Msg(uint32_t type, int32_t x = 0, int32_t y = 0, uint32_t a = 0, uint32_t b = 0) {
    return OsMsg{type, x, y, a, b, nullptr};
}
// The key id travels in a, the flags in b. Flag value 0x4000 comes back as 16384 in the event's
// second word.
OsMsg Key(bool down, uint32_t key, uint32_t b = 0) {
    return Msg(down ? OS_MSG_KEY_DOWN : OS_MSG_KEY_UP, 0, 0, key, b);
}
OsMsg Button(bool down, uint32_t button, int32_t x, int32_t y) {
    return Msg(down ? OS_MSG_MOUSE_DOWN : OS_MSG_MOUSE_UP, x, y, button);
}
// The slot travels in a, where a mouse record has its button.
OsMsg Touch(uint32_t type, uint32_t slot, int32_t x, int32_t y) {
    return Msg(type, x, y, slot);
}

// What every input event handler saw, in order.
std::vector<std::string> s_dispatched;
// Formats the event during the call, so nothing keeps a pointer to the payload after the handler
// returns.
void Recorder(const EventHdr* hdr, const void* data) {
    s_dispatched.push_back(Describe(hdr->id, hdr->bytes, data));
}

// The recorder sees just these ids. An event of another id, such as EVENT_IME_COMPOSITION, does
// not show up in s_dispatched and has to be read from the queue.
const unsigned INPUT_EVENTS[] = {
    EVENT_ACTIVATE_APP,
    EVENT_CHAR,
    EVENT_MOUSE_RELATIVE,
    EVENT_DPI,
    EVENT_GAMEPAD_CONNECT,
    EVENT_GAMEPAD_DISCONNECT,
    EVENT_GAMEPAD_AXIS,
    EVENT_GAMEPAD_BUTTON_DOWN,
    EVENT_GAMEPAD_BUTTON_UP,
    EVENT_IME_STATUS,
    EVENT_KEY_DOWN,
    EVENT_KEY_UP,
    EVENT_MOUSE_MOVE_RELATIVE,
    EVENT_MOUSE_DOWN,
    EVENT_MOUSE_MOVE,
    EVENT_MOUSE_UP,
    EVENT_MOUSE_WHEEL,
    EVENT_SIZE,
    EVENT_TOUCH_DOWN,
    EVENT_TOUCH_MOVE,
    EVENT_TOUCH_UP,
    EVENT_QUIT,
};

// Offers two ways to look at events. Feed and Drain read them straight from the queue, before
// dispatch; RecordDispatch and Pass let them go through the handlers and collect them in
// s_dispatched. A test that drains the queue takes the events away from a later pass.
class EvtOsInputTest : public EventTest {
protected:
    // The input state outlives a single test, so it is reset here, and the fake pads are installed
    // before the context starts.
    void SetUp() override {
        EventTest::SetUp();
        EvtOsTestReset();
        OsInputReset();
        PlatGamepadSetFake(&m_pads);
        s_dispatched.clear();
        m_context = CreateStarted();
    }
    // The fake is a member of this fixture, so the pointer to it must be withdrawn before the
    // fixture is destroyed. The context goes first, while the fake is still in place.
    void TearDown() override {
        EventTest::TearDown();
        EvtOsTestReset();
        PlatGamepadSetFake(nullptr);
    }

    // Turns records into events and takes the events from the context's queue without dispatching them.
    std::vector<std::string> Feed(std::initializer_list<OsMsg> records) {
        for (const OsMsg& msg : records) EvtOsDispatchMsg(msg, m_context);
        return Drain();
    }
    // Describes each record before asking for the next and leaves the queue empty, so a second
    // call returns just what was queued in between.
    std::vector<std::string> Drain() {
        std::vector<std::string> events;
        CEvtQueueReader reader(m_context->postQueue);
        EvtQueueRecord record;
        while (reader.Next(&record)) events.push_back(Describe(record.id, record.bytes, record.data));
        return events;
    }
    // The window the positions are normalised to.
    void Window(int32_t width, int32_t height) { Feed({Msg(OS_MSG_SIZE, width, height)}); }

    // Takes a plain function pointer, so only lambdas without captures fit. It leaves no property
    // current afterwards, whatever was set before.
    void InContext(void (*f)()) {
        PropContextSet(m_context->property);
        f();
        PropContextSet(nullptr);
    }
    // Registers the recorder for every input event, then runs passes that dispatch what is queued.
    void RecordDispatch() {
        PropContextSet(m_context->property);
        for (unsigned id : INPUT_EVENTS) EventRegisterHandler(id, Recorder, 0);
        PropContextSet(nullptr);
    }
    // Moves the clock on by 16 and runs the scheduler once, which dispatches what is queued at
    // that time.
    void Pass() {
        Advance(16);
        Schedule();
    }

    CPlatGamepadFake m_pads;
    EventContext* m_context = nullptr;
};

// Records fed in order and the exact list of events they must give; an empty list means that all
// the records are dropped.
struct FeedCase {
    const char* name;
    std::vector<OsMsg> records;
    std::vector<std::string> events;
};

} // namespace

// The last word of a key, character, mouse or touch entry is a bit set. For keys and characters it
// holds the modifiers: key 0 gives 1, key 1 gives 2, key 2 gives 4, so pressing 2 and then 1 reads
// 4 and then 6. Mouse entries put the held buttons before the modifiers, and touch entries end
// with the held slots: slots 0 and 2 make 5.
TEST_F(EvtOsInputTest, RecordsBecomeEvents) {
    // Positions refer to a window of 1024 by 768, with y counted upwards: x / 1024 and 1 - (y + 1)
    // / 768. So (512, 383) gives 0.5 and 0.5, row 767 gives 0, and row 0 gives 0.998698.
    const FeedCase cases[] = {
        {"A held, then the window deactivated: one release, the real one dropped",
         {Key(1, 65), Key(1, 65, 0x4000), Msg(OS_MSG_ACTIVATE, 0, 0, 0), Key(0, 65, 0x4000)},
         {"KD 65 0 0", "KD 65 16384 0", "KU 65 0 0"}},
        {"deactivation releases every held key in id order with no modifiers",
         {Key(1, 90), Key(1, 2), Key(1, 1), Msg(OS_MSG_ACTIVATE, 0, 0, 1), Msg(OS_MSG_ACTIVATE, 0, 0, 0)},
         {"KD 90 0 0", "KD 2 0 4", "KD 1 0 6", "KU 1 0 0", "KU 2 0 0", "KU 90 0 0"}},
        {"Print Screen's release alone gets its press made up",
         {Key(1, 1), Key(0, OS_KEY_PRINT_SCREEN, 0x4000)},
         {"KD 1 0 2", "KD 16 0 2", "KU 16 16384 2"}},
        {"a release without a press is dropped", {Key(0, 66)}, {}},
        {"left Shift sets its bit, right Ctrl and right Alt none",
         {Key(1, OS_KEY_SHIFT), Key(1, OS_KEY_RIGHT_CTRL), Key(1, OS_KEY_RIGHT_ALT), Key(0, OS_KEY_SHIFT)},
         {"KD 2 0 4", "KD 115 0 4", "KD 114 0 4", "KU 2 0 0"}},
        {"characters carry the modifiers",
         {Key(1, 0), Msg(OS_MSG_CHAR, 0, 0, 0x10041, 0x4000)},
         {"KD 0 0 1", "CH 65 16384 1"}},
        {"two identical moves give one event",
         {Msg(OS_MSG_MOUSE_MOVE, 512, 383), Msg(OS_MSG_MOUSE_MOVE, 512, 383),
          Msg(OS_MSG_MOUSE_MOVE, 256, 383)},
         {"MM 5 0 0.5 0.5 0 0", "MM 5 0 0.25 0.5 0 0"}},
        {"a second press of a held button and a release of a free one give nothing",
         {Button(1, 0, 0, 767), Button(1, 0, 10, 10), Button(0, 2, 0, 0), Button(0, 0, 1024, 0)},
         {"MD 0 0 0 0 1 0", "MU 0 0 1 0.998698 0 0"}},
        {"losing the capture releases left then right, each with no button held",
         {Button(1, 2, 512, 383), Button(1, 0, 256, 383), Msg(OS_MSG_CAPTURE_LOST)},
         {"MD 2 0 0.5 0.5 4 0", "MD 0 0 0.25 0.5 5 0", "MU 0 0 0.25 0.5 0 0", "MU 2 0 0.25 0.5 0 0"}},
        {"capture lost with nothing held gives nothing", {Msg(OS_MSG_CAPTURE_LOST)}, {}},
        {"the wheel moves the pointer and carries signed notches",
         {Msg(OS_MSG_MOUSE_WHEEL, 512, 383, (uint32_t)-240)},
         {"MW -240 0 0.5 0.5 0 0"}},
        {"relative motion is y-up and leaves the pointer where it was",
         {Msg(OS_MSG_MOUSE_MOVE, 512, 383), Msg(OS_MSG_MOUSE_MOVE_RELATIVE, 512, -384),
          Msg(OS_MSG_MOUSE_MOVE, 512, 383)},
         {"MM 5 0 0.5 0.5 0 0", "MR 5 0 0.5 0.5 0 0"}},
        {"a touch cancel with slots 0 and 2 down lifts 0 then 2 with no slot held",
         {Touch(OS_MSG_TOUCH_DOWN, 0, 512, 383), Touch(OS_MSG_TOUCH_DOWN, 2, 256, 383),
          Touch(OS_MSG_TOUCH_CANCEL, 0, 0, 767)},
         {"TD 0 0.5 0.5 0 1", "TD 2 0.25 0.5 0 5", "TU 0 0 0 0 0", "TU 2 0 0 0 0"}},
        {"touch: a second press of a slot and a lift of a free one give nothing; a move always passes",
         {Touch(OS_MSG_TOUCH_DOWN, 31, 0, 767), Touch(OS_MSG_TOUCH_DOWN, 31, 5, 5),
          Touch(OS_MSG_TOUCH_UP, 3, 0, 0), Touch(OS_MSG_TOUCH_MOVE, 3, 0, 767),
          Touch(OS_MSG_TOUCH_UP, 31, 0, 767)},
         {"TD 31 0 0 0 2147483648", "TM 3 0 0 0 2147483648", "TU 31 0 0 0 0"}},
        {"touches do not move the mouse's pointer",
         {Msg(OS_MSG_MOUSE_MOVE, 512, 383), Touch(OS_MSG_TOUCH_DOWN, 0, 0, 767),
          Msg(OS_MSG_MOUSE_MOVE, 512, 383)},
         {"MM 5 0 0.5 0.5 0 0", "TD 0 0 0 0 1"}},
        {"key ids, buttons and touch slots out of range are dropped, and so are unknown types",
         {Key(1, KEYS), Key(0, 0xFFFFFFFF), Button(1, 5, 0, 0), Button(0, 32, 0, 0),
          Button(1, 0xFFFFFFFF, 0, 0), Touch(OS_MSG_TOUCH_DOWN, 32, 0, 0),
          Touch(OS_MSG_TOUCH_MOVE, 1000, 0, 0), Touch(OS_MSG_TOUCH_UP, 0xFFFFFFFF, 0, 0), Msg(99),
          Msg(OS_MSG_TIMER), Msg(OS_MSG_DEVICE_CHANGE, 0, 0, 1)},
         {}},
        {"window records",
         {Msg(OS_MSG_DPI, 144, 144), Msg(OS_MSG_ACTIVATE_APP, 0, 0, 7), Msg(OS_MSG_IME_STATUS, 1, 0, 5, 3)},
         {"DPI 144 144", "APP 1", "IMS 1 5 3"}},
    };
    for (const FeedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows may end with keys or buttons still held, as the Print Screen row does with key 1;
        // without the reset they would add modifiers to the next row.
        EvtOsTestReset();
        // Must follow the reset, which also forgets the window size. Window drains its own size
        // event, so that event does not appear in the row's result.
        Window(1024, 768);
        for (const OsMsg& msg : c.records) EvtOsDispatchMsg(msg, m_context);
        EXPECT_EQ(Drain(), c.events);
    }
}

// Compares the floats themselves, because the %g text used elsewhere keeps only six significant
// digits.
TEST_F(EvtOsInputTest, PositionsAreNormalisedExactly) {
    Window(1024, 768);
    EvtOsDispatchMsg(Button(1, 0, 0, 0), m_context);
    {
        // The top-left pixel: x 0, y 1 - 1/768, as floats.
        CEvtQueueReader reader(m_context->postQueue);
        EvtQueueRecord record;
        ASSERT_TRUE(reader.Next(&record));
        // Copied out of the record, so the test does not depend on how the queue aligns its data.
        EventMouseData data;
        memcpy(&data, record.data, sizeof(data));
        EXPECT_EQ(data.x, 0.0f);
        EXPECT_EQ(data.y, 1.0f - 1.0f / 768.0f);
    }
    // Without a window size the positions read 0 rather than dividing by nothing.
    EvtOsTestReset();
    // The press at (300, 200) reads 0 and 0, yet button 1 still sets its bit, 2, and the relative
    // motion after it carries the same bit.
    EXPECT_EQ(Feed({Button(1, 1, 300, 200), Msg(OS_MSG_MOUSE_MOVE_RELATIVE, 3, 4)}),
              (std::vector<std::string>{"MD 1 0 0 0 2 0", "MR 5 0 0 0 2 0"}));
    // A row at the end of the int range must not overflow.
    Window(1, 1);
    // The y formula needs the row plus one, which for INT32_MAX no longer fits in 32 signed bits.
    // Only the arrival of one event is checked, not its position.
    EXPECT_EQ(Feed({Msg(OS_MSG_MOUSE_MOVE, INT32_MAX, INT32_MAX)}).size(), 1u);
}

// Polling compares each pad with what was last reported and queues the differences: a new pad is
// announced first, axes come before buttons, and buttons follow in rising order.
TEST_F(EvtOsInputTest, GamepadsAreAnnouncedAndTheirChangesQueuedInOrder) {
    m_pads.connected[1] = true;
    // Held before the first poll, so the press must come right after the announcement and not be
    // lost.
    m_pads.states[1].buttons = XINPUT_GAMEPAD_A;
    EvtOsPollGamepads(m_context);
    EXPECT_EQ(Drain(), (std::vector<std::string>{"GC 1", "GBD 1 1"}));
    EvtOsPollGamepads(m_context);
    EXPECT_EQ(Drain(), std::vector<std::string>{}); // nothing changed

    // Three changes of input give four events, because a full trigger reports both an axis and a
    // button.
    m_pads.states[1].thumbLX = 32767;
    m_pads.states[1].rightTrigger = 255;
    m_pads.states[1].buttons = XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_DPAD_UP;
    EvtOsPollGamepads(m_context);
    const std::vector<std::string> changes = Drain();
    ASSERT_EQ(changes.size(), 4u);
    // Only the pad and the axis are compared here; the scaled stick value is left open.
    EXPECT_EQ(changes[0].substr(0, 7), "GA 1 0 ");
    // The trigger is axis 3 and uses only the first value: 255 becomes 1, the second stays 0.
    EXPECT_EQ(changes[1], "GA 1 3 1 0");
    EXPECT_EQ(changes[2], "GBD 1 10"); // the right trigger's bit
    EXPECT_EQ(changes[3], "GBD 1 15");

    // An unplugged pad first returns to rest: both moved axes go to 0, then buttons 1, 10 and 15
    // come up, and the disconnect is last. A listener is therefore not left with a held button on
    // a pad that is gone.
    m_pads.connected[1] = false;
    EvtOsPollGamepads(m_context);
    EXPECT_EQ(Drain(), (std::vector<std::string>{"GA 1 0 0 0", "GA 1 3 0 0", "GBU 1 1", "GBU 1 10",
                                                 "GBU 1 15", "GD 1"}));
}

// A record's data block belongs to EvtOsDispatchMsg once it is passed in, whether the record
// becomes an event or is dropped. That is why the test allocates with MemAlloc and nowhere frees.
TEST_F(EvtOsInputTest, InputMethodRecordsCarryTheirDataAndOwnTheirBlocks) {
    // A composition of two characters and one clause: the event's head gains a ninth word, 4 + 12.
    const unsigned bytes = sizeof(ImeCompositionHdr) + 4 + sizeof(ImeClause);
    uint8_t* block = (uint8_t*)MemAlloc(bytes, MEM_FLAG_ZERO, __FILE__, __LINE__);
    ImeCompositionHdr head = {};
    head.clauseCount = 1;
    head.textBytes = 4;
    head.clauseBytes = sizeof(ImeClause);
    memcpy(block, &head, sizeof(head));
    // Two 16-bit characters without a terminator make the 4 bytes announced in textBytes.
    memcpy(block + sizeof(head), u"ab", 4);
    OsMsg msg = Msg(OS_MSG_IME_COMPOSITION);
    msg.data = block;
    EvtOsDispatchMsg(msg, m_context);
    {
        CEvtQueueReader reader(m_context->postQueue);
        EvtQueueRecord record;
        ASSERT_TRUE(reader.Next(&record));
        EXPECT_EQ(record.id, (unsigned)EVENT_IME_COMPOSITION);
        // Nine head words make 36 bytes; the 16 after them are 4 of text and 12 for one clause.
        ASSERT_EQ(record.bytes, 36u + 16u);
        uint32_t ninth;
        // Eight words of 4 bytes come before the ninth, so it starts at byte 32 and the text at
        // byte 36.
        memcpy(&ninth, (const uint8_t*)record.data + 32, 4);
        EXPECT_EQ(ninth, 16u);
        EXPECT_EQ(memcmp((const uint8_t*)record.data + 36, u"ab", 4), 0);
    }

    // Blocks whose words claim more than they hold are dropped (and still freed: the sanitizer sees leaks).
    struct BadCase {
        uint32_t type;
        unsigned size;
        // Index of the 32-bit word to overwrite in a zeroed block, with value as its new content.
        // The other words stay 0, so that one claim decides whether the record is accepted.
        unsigned word;
        uint32_t value;
    };
    // Each block is smaller than its words say: the reading block has 16 bytes but claims 4096 in
    // word 3. In the last row two lengths of 0xFFFFFFFF plus a 32-byte head wrap to 30, which
    // would look as if it fitted into 40 bytes if the sum were made in 32 bits.
    const BadCase bad[] = {
        {OS_MSG_IME_READING, 16, 3, 4096},
        {OS_MSG_IME_CAND_OPEN, 40, 7, 4096},
        {OS_MSG_IME_CAND_CHANGE, 12, 0, 0},          // shorter than its head
        {OS_MSG_IME_COMPOSITION, 40, 6, 0xFFFFFFFF}, // text and clauses together wrap 32 bits
    };
    for (const BadCase& c : bad) {
        uint8_t* data = (uint8_t*)MemAlloc(c.size, MEM_FLAG_ZERO, __FILE__, __LINE__);
        // Writes the word only if it lies wholly inside the block: word 6 ends at byte 28, within
        // 40.
        if (c.word * 4 + 4 <= c.size) memcpy(data + c.word * 4, &c.value, 4);
        // The composition case needs two lengths, so word 7, at byte 28, gets the same value as
        // word 6.
        if (c.type == OS_MSG_IME_COMPOSITION) memcpy(data + 28, &c.value, 4);
        OsMsg record = Msg(c.type);
        record.data = data;
        EvtOsDispatchMsg(record, m_context);
    }
    OsMsg empty = Msg(OS_MSG_IME_READING);
    EvtOsDispatchMsg(empty, m_context); // no block at all
    // One check for all the records above: none of them, nor the one without a block, may have
    // queued an event.
    EXPECT_EQ(Drain(), std::vector<std::string>{});
}

// The state behind the window, key and button queries changes when an event is dispatched, not
// when its record arrives. Code that runs between the two must still see the old values, in step
// with the events it has been given.
TEST_F(EvtOsInputTest, QueriesFollowTheEventsAsDispatched) {
    RecordDispatch();
    EvtOsDispatchMsg(Msg(OS_MSG_SIZE, 800, 600), m_context);
    EvtOsDispatchMsg(Msg(OS_MSG_DPI, 120, 96), m_context);
    EvtOsDispatchMsg(Key(1, 65), m_context);
    EvtOsDispatchMsg(Button(1, 2, 400, 299), m_context);
    uint32_t size[2] = {}, dpi[2] = {};
    EventGetWindowSize(size);
    EXPECT_EQ(size[0], 0u); // queued, not yet dispatched
    EXPECT_EQ(EvtOsIsKeyDown(65), 0u);
    // Dispatches the four queued events; the queries below answer differently only from here on.
    Pass();
    EventGetWindowSize(size);
    EventGetDpi(dpi);
    EXPECT_EQ(size[0], 800u);
    EXPECT_EQ(size[1], 600u);
    EXPECT_EQ(dpi[0], 120u);
    EXPECT_EQ(dpi[1], 96u);
    EXPECT_EQ(EvtOsIsKeyDown(65), 1u);
    EXPECT_EQ(EvtOsIsKeyDown(66), 0u);
    EXPECT_EQ(EvtOsIsButtonDown(2), 1u);
    EXPECT_EQ(EvtOsIsButtonDown(0), 0u);

    // Events from elsewhere (a recording, a test) are followed too, and short ones are ignored.
    const uint32_t shortKey[1] = {66};
    m_context->postQueue.Push(EVENT_KEY_DOWN, sizeof(shortKey), shortKey, 0, nullptr);
    // Complete in size but with a key id of 5000, to show that an event pushed by hand with an odd
    // id leaves the tracked keys alone.
    const EventKeyData farKey = {5000, 0, 0};
    m_context->postQueue.Push(EVENT_KEY_DOWN, sizeof(farKey), &farKey, 0, nullptr);
    EvtOsDispatchMsg(Key(0, 65), m_context);
    Pass();
    EXPECT_EQ(EvtOsIsKeyDown(65), 0u);
    EXPECT_EQ(EvtOsIsKeyDown(66), 0u);

    EvtOsDispatchMsg(Msg(OS_MSG_IME_STATUS, 0, 0, 9, IME_LANG_JPN), m_context);
    // Read without a pass in between: unlike window size and keys, the input-method status is
    // current as soon as its record has been handled.
    EXPECT_EQ(EventGetImeStatus(), 9u);
    EXPECT_EQ(EventGetImeLang(), (uint32_t)IME_LANG_JPN);
    EvtOsSetImeStatus(1, IME_LANG_KOR);
    EXPECT_EQ(EventGetImeLang(), (uint32_t)IME_LANG_KOR);
    // Both arguments are one past the last valid id, the smallest value that must fail the
    // assertion.
    EXPECT_DEATH(EvtOsIsKeyDown(KEYS), "key < KEYS");
    EXPECT_DEATH(EvtOsIsButtonDown(EVENT_BUTTONS), "button < BUTTONS");
}

// ---- Through SDL
// -------------------------------------------------------------------------------------------

namespace {

// Creation and destruction are answered before the input code sees them. Everything else is
// offered to OsInputWindowProc first, and a nonzero result means the message is used up. WM_CLOSE
// stops here if the input code leaves it, so it does not reach the default procedure.
uint32_t RenderProc(HPlatWindow window, uint32_t message, uint32_t wParam, uint32_t lParam) {
    if (message == WM_CREATE || message == WM_DESTROY) return 0;
    if (OsInputWindowProc(window, message, wParam, lParam)) return 0;
    if (message == WM_CLOSE) return 0;
    return PlatWindowDefProc(window, message, wParam, lParam);
}

// SDL events name their window by SDL's own id, which the platform handle does not show, so the
// first live window with an id from 1 to 63 is taken. This relies on the tests having one window
// open; 0 means none was found.
uint32_t SdlWindowId() {
    for (uint32_t id = 1; id < 64; ++id)
        if (SDL_Window* window = SDL_GetWindowFromID(id)) return SDL_GetWindowID(window);
    return 0;
}

SDL_Event WindowEvent(uint8_t what, int32_t data1 = 0, int32_t data2 = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SdlWindowId();
    e.window.event = what;
    e.window.data1 = data1;
    e.window.data2 = data2;
    return e;
}
// Fills in the scancode but no key symbol, so the key id has to come from the scancode. With
// repeat set, a press arrives with the 0x4000 flag.
SDL_Event KeyEvent(bool down, SDL_Scancode scancode, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SdlWindowId();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = scancode;
    return e;
}
// x and y are pixels from the top-left corner of the window.
SDL_Event ButtonEvent(bool down, uint8_t button, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SdlWindowId();
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    return e;
}
SDL_Event MotionEvent(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SdlWindowId();
    e.motion.x = x;
    e.motion.y = y;
    return e;
}
// Finger positions are fractions of the window, not pixels as for the mouse. All fingers share one
// touch device and differ by finger id alone.
SDL_Event FingerEvent(uint32_t type, SDL_FingerID finger, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.windowID = SdlWindowId();
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = finger;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// Adds a real window under SDL to the fixture: a test pushes SDL events, a pass carries them
// through the window procedure and the event queue, and Dispatched returns what the handlers saw.
class EvtOsInputSdlTest : public EvtOsInputTest {
protected:
    // The context must exist before the recorder is registered, and the recorder before the first
    // pass.
    void SetUp() override {
        EvtOsInputTest::SetUp();
        ASSERT_TRUE(PlatWindowInit());
        m_window = PlatWindowCreate("input", 0, 0, 640, 480, 0, RenderProc, 0);
        ASSERT_NE(m_window, PLAT_WINDOW_NONE);
        PlatWindowRegisterTouch(m_window);
        OsInputInit();
        RecordDispatch();
        // Gives the window focus and a size of 640 by 480, without which positions would read 0.
        // The events this causes are cleared, so a test starts with an empty record.
        Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
        Push(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480));
        Pass();
        s_dispatched.clear();
    }
    void TearDown() override {
        // These two lines matter when a test stops early with the pad still attached; the joystick
        // is closed before its device is detached.
        if (m_joystick) SDL_JoystickClose(m_joystick);
        if (m_virtual >= 0) SDL_JoystickDetachVirtual(m_virtual);
        // The context is taken down first, then the input state, and the window system last.
        EvtOsInputTest::TearDown();
        OsInputReset();
        PlatWindowShutdown();
    }
    static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
    // Swapping empties the record, so each call returns only the events since the call before.
    std::vector<std::string> Dispatched() {
        std::vector<std::string> events;
        events.swap(s_dispatched);
        return events;
    }

    HPlatWindow m_window{};
    // -1 means no virtual device, since 0 is a valid device index.
    int m_virtual = -1;
    SDL_Joystick* m_joystick = nullptr;
};

} // namespace

// The first group mixes a repeat, a loss of focus and a late release. Losing focus makes up the
// release of key 65, so the real one is dropped; Print Screen has only a release and gets its
// press made up.
TEST_F(EvtOsInputSdlTest, KeysMouseAndTouchFromTheWindowSystem) {
    Push(KeyEvent(1, SDL_SCANCODE_A));
    Push(KeyEvent(1, SDL_SCANCODE_A, true));
    Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    Push(KeyEvent(0, SDL_SCANCODE_A));
    Push(KeyEvent(0, SDL_SCANCODE_PRINTSCREEN));
    // Shift is left down on purpose: each mouse event below must end in its modifier bit, 4.
    Push(KeyEvent(1, SDL_SCANCODE_LSHIFT));
    Pass();
    EXPECT_EQ(Dispatched(), (std::vector<std::string>{"KD 65 0 0", "KD 65 16384 0", "KU 65 0 0", "APP 0",
                                                      "KD 16 0 0", "KU 16 16384 0", "KD 2 0 4"}));

    // Five mouse events give four, because the second move to (320, 239) changes nothing. That
    // point is 320 / 640 = 0.5 and 1 - 240 / 480 = 0.5.
    Push(MotionEvent(0, 0));
    Push(MotionEvent(320, 239));
    Push(MotionEvent(320, 239));
    Push(ButtonEvent(1, SDL_BUTTON_LEFT, 320, 239));
    Push(ButtonEvent(1, SDL_BUTTON_RIGHT, 0, 0));
    Pass();
    std::vector<std::string> events = Dispatched();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0], Format("MM 5 0 0 %g 0 4", 1.0f - 1.0f / 480.0f));
    EXPECT_EQ(events[1], "MM 5 0 0.5 0.5 0 4");
    EXPECT_EQ(events[2], "MD 0 0 0.5 0.5 1 4");
    // The right button comes down while the left is held, so the button word is 1 + 4 = 5.
    EXPECT_EQ(events[3], Format("MD 2 0 0 %g 5 4", 1.0f - 1.0f / 480.0f));

    // Another window taking the capture: both buttons come up, left first.
    PlatWindowReleaseCapture();
    Pass();
    events = Dispatched();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].substr(0, 5), "MU 0 ");
    EXPECT_EQ(events[1].substr(0, 5), "MU 2 ");
    // No button is left in the word while Shift still is. The position is not compared.
    EXPECT_EQ(events[1].substr(events[1].size() - 4), " 0 4");

    // Fingers 7 and 8 take slots 0 and 1, in the order they touch.
    Push(FingerEvent(SDL_FINGERDOWN, 7, 0.5f, 0.5f));
    Push(FingerEvent(SDL_FINGERDOWN, 8, 0.25f, 0.5f));
    Push(FingerEvent(SDL_FINGERUP, 7, 0.5f, 0.5f));
    Pass();
    events = Dispatched();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].substr(0, 5), "TD 0 ");
    EXPECT_EQ(events[1].substr(0, 5), "TD 1 ");
    // Half of 480 is row 240, so y is 1 - 241 / 480. With slot 0 lifted, only slot 1 is held,
    // which is bit value 2.
    EXPECT_EQ(events[2], Format("TU 0 0.5 %g 0 2", 1.0f - 241.0f / 480.0f));
}

// Relative capture can be held by several buttons at once and lasts until the last of them is
// released.
TEST_F(EvtOsInputSdlTest, RelativeCaptureEndsWithItsLastButton) {
    Push(ButtonEvent(1, SDL_BUTTON_RIGHT, 10, 10));
    Push(ButtonEvent(1, SDL_BUTTON_LEFT, 10, 10));
    Pass();
    // Throws away the two presses. The pass before it matters, because a capture request looks at
    // the buttons as dispatched.
    Dispatched();
    InContext([] {
        // Four requests lead to a single REL 0: the first turns relative mode on, the second adds
        // a button to it, and the last two change nothing.
        EventCaptureMouse(2);
        EventCaptureMouse(0);
        EventCaptureMouse(2); // already captured
        EventCaptureMouse(4); // not held
    });
    Pass();
    EXPECT_EQ(Dispatched(), std::vector<std::string>{"REL 0"});

    // The right button still holds the capture, so this release comes without a REL event.
    Push(ButtonEvent(0, SDL_BUTTON_LEFT, 10, 10));
    Pass();
    std::vector<std::string> events = Dispatched();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].substr(0, 5), "MU 0 ");
    Push(ButtonEvent(0, SDL_BUTTON_RIGHT, 10, 10));
    Pass();
    events = Dispatched();
    ASSERT_EQ(events.size(), 2u);
    // The mode ends before the release is reported, so a handler of the button event already finds
    // normal mouse mode announced.
    EXPECT_EQ(events[0], "REL 1");
    EXPECT_EQ(events[1].substr(0, 5), "MU 2 ");

    // With nothing held as dispatched, a capture request is the caller's mistake.
    EXPECT_DEATH(InContext([] { EventCaptureMouse(0); }), "s_asyncState.buttonState");
}

// Runs the real controller library against a virtual SDL device, from plugging in to removal.
TEST_F(EvtOsInputSdlTest, AVirtualGamepadPluggedInWithAHeld) {
    // Takes out the fake that the base fixture installed, so that the pads come from SDL.
    PlatGamepadSetFake(nullptr);
    // The dummy window never has the system's focus, behind which the window system would hold input back.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // The controller library may have been opened with a fake earlier in this process: open the real one.
    ASSERT_TRUE(PlatGamepadGet()->Load());
    OsInputGamepadLoad();
    SDL_VirtualJoystickDesc desc;
    // Fields the test does not set must be zero before SDL reads the description.
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "virtual pad";
    m_virtual = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(m_virtual, 0) << SDL_GetError();
    // The test needs its own open handle to set the virtual button.
    m_joystick = SDL_JoystickOpen(m_virtual);
    ASSERT_NE(m_joystick, nullptr);
    // Set before the first pass, so the pad is first seen with A already down.
    ASSERT_EQ(SDL_JoystickSetVirtualButton(m_joystick, SDL_CONTROLLER_BUTTON_A, 1), 0);
    Pass();
    std::vector<std::string> events = Dispatched();
    // A minimum and not an exact count, because axis events may lie between the announcement and
    // the press.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front(), "GC 0");
    EXPECT_EQ(events.back(), "GBD 0 1"); // after any axis the pad reports at rest

    SDL_JoystickClose(m_joystick);
    // Cleared here, as is m_virtual below, so that TearDown does not close or detach a second
    // time.
    m_joystick = nullptr;
    SDL_JoystickDetachVirtual(m_virtual);
    m_virtual = -1;
    Pass();
    events = Dispatched();
    ASSERT_GE(events.size(), 2u);
    // Checked from the end, because axes returning to rest may come first; the release must still
    // come directly before the disconnect.
    EXPECT_EQ(events[events.size() - 2], "GBU 0 1");
    EXPECT_EQ(events.back(), "GD 0");
}
