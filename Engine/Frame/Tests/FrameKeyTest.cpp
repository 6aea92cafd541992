// FrameKeyTest.cpp: which frame a key goes to (focus, registrations and their flags, remapping, modal
// frames, key grabs), that every delivered press gets its release at the frame that had it, characters and
// the input method's events, and the focus moving with visibility, modal frames and destruction.
#include "Engine/Frame/Tests/FrameInputTest.h"

#include "Base/Os/Win32/Input/OsInput.h"

#include <functional>

// Frames that are drawn: a frame without a size is clipped away, and only drawn frames take the focus.
class FrameKey : public FrameInputTest {
public:
    uint32_t Win(uint32_t parent = 0, uint32_t style = 0) {
        const uint32_t frameId = Box(parent, 10, 10, 100, 100, style);
        Pass();
        LogClear();
        return frameId;
    }
};

namespace {

constexpr uint32_t KEY_A = 65, KEY_S = 83, KEY_F5 = 36, KEY_ESCAPE = 9;
constexpr uint32_t MOD_CTRL = EVENT_MOD_CTRL, MOD_SHIFT = EVENT_MOD_SHIFT;

} // namespace

TEST_F(FrameKey, AReleaseGoesWhereThePressWentWhateverTheFocusDid) {
    const uint32_t a = Win(), b = Win();
    FrameSetKeyFocus(a);
    EXPECT_EQ(Events(), "2 KEY_FOCUS 1");
    Key(EVENT_KEY_DOWN, KEY_A);
    Pass();
    FrameSetKeyFocus(b);
    Key(EVENT_KEY_UP, KEY_A);
    Pass();
    EXPECT_EQ(Events(), "2 KEY_DOWN 65 0 0, 2 KEY_FOCUS 0, 3 KEY_FOCUS 1, 2 KEY_UP 65 1 0");
    EXPECT_EQ(FrameGetKeyFocus(), b);
    EXPECT_TRUE(FrameHasKeyFocus(b));
    EXPECT_FALSE(FrameHasKeyFocus(a));

    // A second press without the repeat word is not delivered; repeats are, and release it once.
    Key(EVENT_KEY_DOWN, KEY_A);
    Key(EVENT_KEY_DOWN, KEY_A);
    Key(EVENT_KEY_DOWN, KEY_A, EVENT_REPEAT);
    Key(EVENT_KEY_UP, KEY_A);
    Key(EVENT_KEY_UP, KEY_A); // a release without a press
    Pass();
    EXPECT_EQ(Events(), "3 KEY_DOWN 65 0 0, 3 KEY_DOWN 65 16384 0, 3 KEY_UP 65 1 0");
}

struct ChoiceCase {
    const char* name;
    uint32_t key;
    uint32_t modifiers;
    const char* events;
};

TEST_F(FrameKey, TheChoiceRuleAndTheModifierTest) {
    const uint32_t edit = Win();   // 2: holds the focus in the first half
    const uint32_t window = Win(); // 3
    const uint32_t save = Win();   // 4
    const uint32_t any = Win();    // 5
    FrameSetKeyFocus(edit);
    FrameRegisterKey(window, KEY_F5, 0);
    FrameRegisterKey(save, KEY_S, FRAME_KEY_CTRL);
    FrameRegisterKey(any, 'T', FRAME_KEY_ANY_MODIFIERS);
    FrameRegisterKey(any, 'T', FRAME_KEY_ANY_MODIFIERS); // kept once
    LogClear();
    const ChoiceCase withFocus[] = {
        {"a function key registration beats the focus holder", KEY_F5, 0,
         "3 KEY_DOWN 36 0 0, 3 KEY_UP 36 1 0"},
        {"other keys go to the focus holder", KEY_A, 0, "2 KEY_DOWN 65 0 0, 2 KEY_UP 65 1 0"},
        {"the focus holder beats a plain registration", KEY_S, MOD_CTRL,
         "2 KEY_DOWN 83 0 2, 2 KEY_UP 83 1 2"},
    };
    const ChoiceCase withoutFocus[] = {
        {"Ctrl+S to its registration", KEY_S, MOD_CTRL, "4 KEY_DOWN 83 0 2, 4 KEY_UP 83 1 2"},
        {"S alone is not Ctrl+S", KEY_S, 0, ""},
        {"nor is Ctrl+Shift+S", KEY_S, MOD_CTRL | MOD_SHIFT, ""},
        {"any modifiers: T alone", 'T', 0, "5 KEY_DOWN 84 0 0, 5 KEY_UP 84 1 0"},
        {"any modifiers: Ctrl+T", 'T', MOD_CTRL, "5 KEY_DOWN 84 0 2, 5 KEY_UP 84 1 2"},
        {"any modifiers: Ctrl+Shift+T", 'T', MOD_CTRL | MOD_SHIFT, "5 KEY_DOWN 84 0 6, 5 KEY_UP 84 1 6"},
    };
    const auto run = [this](const ChoiceCase& c) {
        SCOPED_TRACE(c.name);
        Key(EVENT_KEY_DOWN, c.key, 0, c.modifiers);
        Key(EVENT_KEY_UP, c.key, 0, c.modifiers);
        Pass();
        EXPECT_EQ(Events(), c.events);
    };
    for (const ChoiceCase& c : withFocus) run(c);
    FrameSetKeyFocus(0);
    LogClear();
    for (const ChoiceCase& c : withoutFocus) run(c);

    // A preferred registration takes a key from the focus holder.
    FrameSetKeyFocus(edit);
    FrameRegisterKey(window, KEY_A, FRAME_KEY_PREFERRED);
    LogClear();
    Key(EVENT_KEY_DOWN, KEY_A);
    Pass();
    EXPECT_EQ(Events(), "3 KEY_DOWN 65 0 0");
}

TEST_F(FrameKey, RegistrationsReplaceAndUnregister) {
    const uint32_t frame = Win();
    // Any modifiers after Alt leaves one registration: Alt+A and A alone both reach it, and one unregister
    // of the flags 0x04 removes it.
    FrameRegisterKey(frame, KEY_A, FRAME_KEY_ALT);
    FrameRegisterKey(frame, KEY_A, FRAME_KEY_ANY_MODIFIERS);
    FrameUnregisterKey(frame, KEY_A, FRAME_KEY_ALT); // not there any more: nothing
    Key(EVENT_KEY_DOWN, KEY_A, 0, EVENT_MOD_ALT);
    Key(EVENT_KEY_UP, KEY_A);
    Key(EVENT_KEY_DOWN, KEY_A);
    Key(EVENT_KEY_UP, KEY_A);
    Pass();
    EXPECT_EQ(Events(), "2 KEY_DOWN 65 0 1, 2 KEY_UP 65 1 0, 2 KEY_DOWN 65 0 0, 2 KEY_UP 65 1 0");
    FrameUnregisterKey(frame, KEY_A, FRAME_KEY_ANY_MODIFIERS);
    Key(EVENT_KEY_DOWN, KEY_A);
    Pass();
    EXPECT_EQ(Events(), "");

    // Repeats reach a registration only with FRAME_KEY_REPEAT.
    FrameRegisterKey(frame, 'B', 0);
    FrameRegisterKey(frame, 'C', FRAME_KEY_REPEAT);
    Key(EVENT_KEY_DOWN, 'B');
    Key(EVENT_KEY_DOWN, 'B', EVENT_REPEAT);
    Key(EVENT_KEY_DOWN, 'C');
    Key(EVENT_KEY_DOWN, 'C', EVENT_REPEAT);
    Pass();
    EXPECT_EQ(Events(), "2 KEY_DOWN 66 0 0, 2 KEY_DOWN 67 0 0, 2 KEY_DOWN 67 16384 0");
    FrameUnregisterKeys(frame);
    Key(EVENT_KEY_UP, 'B'); // the releases still come: the presses were delivered
    Key(EVENT_KEY_UP, 'C');
    Key(EVENT_KEY_DOWN, 'B');
    Pass();
    EXPECT_EQ(Events(), "2 KEY_UP 66 1 0, 2 KEY_UP 67 1 0");
}

TEST_F(FrameKey, RemappedKeysAndTheirEnumeration) {
    const uint32_t frame = Win();
    uint32_t table[KEYS];
    FrameGetKeyRemapTable(KEYS, table);
    EXPECT_EQ(table[KEY_A], KEY_A);
    unsigned index = 0;
    uint32_t osKey = 0;
    EXPECT_EQ(FrameEnumOsKeys(KEY_A, &index, &osKey), 1u); // the identity: the key's own OS key first
    EXPECT_EQ(osKey, KEY_A);
    EXPECT_EQ(FrameEnumOsKeys(KEY_A, &index, &osKey), 0u);
    EXPECT_EQ(index, KEYS);

    FrameSubscribeMsg(frame, FRAME_MSG_KEY_REMAP);
    table[KEY_A] = 1000;
    table[(unsigned)'Z'] = 1000;
    FrameSetKeyRemapTable(KEYS, table);
    EXPECT_EQ(Events(), "2 KEY_REMAP");
    index = 0;
    EXPECT_EQ(FrameEnumOsKeys(1000, &index, &osKey), 1u);
    EXPECT_EQ(osKey, KEY_A);
    EXPECT_EQ(FrameEnumOsKeys(1000, &index, &osKey), 1u);
    EXPECT_EQ(osKey, (uint32_t)'Z');
    EXPECT_EQ(FrameEnumOsKeys(1000, &index, &osKey), 0u);

    FrameRegisterKey(frame, 1000, 0);
    Key(EVENT_KEY_DOWN, KEY_A);
    Key(EVENT_KEY_UP, KEY_A);
    Pass();
    EXPECT_EQ(Events(), "2 KEY_DOWN 1000 0 0, 2 KEY_UP 1000 1 0");
    for (unsigned i = 0; i < KEYS; ++i) table[i] = i;
    FrameSetKeyRemapTable(KEYS, table);
    EXPECT_DEATH(FrameSetKeyRemapTable(KEYS - 1, table), "count == arrsize");
}

TEST_F(FrameKey, AModalFrameBlocksHotKeysAndGivesTheFocusBack) {
    const uint32_t edit = Win(), window = Win();
    FrameSetKeyFocus(edit);
    FrameRegisterKey(window, KEY_F5, 0);
    LogClear();
    const uint32_t modal = Win(0, FRAME_STYLE_MODAL);
    const uint32_t inside = Win(modal);
    EXPECT_EQ(FrameGetKeyFocus(), 0u);
    EXPECT_FALSE(FrameHasKeyFocus(edit));
    Key(EVENT_KEY_DOWN, KEY_F5);
    Key(EVENT_KEY_UP, KEY_F5);
    Pass();
    EXPECT_EQ(Events(), ""); // the hot key lies outside the modal frame
    FrameRegisterKey(inside, KEY_F5, 0);
    Key(EVENT_KEY_DOWN, KEY_F5);
    Pass();
    FrameDestroy(modal);
    EXPECT_EQ(Events(), "5 KEY_DOWN 36 0 0, 5 DESTROY, 4 DESTROY, 2 KEY_FOCUS 1");
    EXPECT_EQ(FrameGetKeyFocus(), edit);
    Key(EVENT_KEY_UP, KEY_F5); // its press went to a frame that is gone: nobody
    Key(EVENT_KEY_DOWN, KEY_F5);
    Pass();
    EXPECT_EQ(Events(), "3 KEY_DOWN 36 0 0");
}

TEST_F(FrameKey, AModalFrameWhoseHolderCannotComeBackLetsTheFocusGo) {
    const uint32_t parent = Win();
    const uint32_t edit = Win(parent);
    FrameSetKeyFocus(edit);
    const uint32_t modal = Win(0, FRAME_STYLE_MODAL);
    FrameSetKeyFocus(modal);
    FrameShow(parent, 0); // the saved holder is not drawn any more
    LogClear();
    FrameDestroy(modal); // keeps the focus through the refused change, and must not keep it past its end
    EXPECT_EQ(FrameGetKeyFocus(), 0u);
    EXPECT_FALSE(FrameHasKeyFocus(edit));
}

TEST_F(FrameKey, HidingAndDisablingTakeTheFocusAndTheKeys) {
    const uint32_t parent = Win();
    const uint32_t edit = Win(parent);
    FrameSetKeyFocus(edit);
    Key(EVENT_KEY_DOWN, KEY_A);
    Pass();
    LogClear();
    FrameShow(parent, 0);
    EXPECT_EQ(Events(), "3 KEY_FOCUS 0, 2 SHOW 0");
    EXPECT_EQ(FrameGetKeyFocus(), 0u);
    FrameSetKeyFocus(edit); // not drawn: refused
    EXPECT_EQ(FrameGetKeyFocus(), 0u);
    FrameShow(parent, 1);
    FrameSetKeyFocus(edit);
    LogClear();
    FrameEnable(edit, 0); // its delivered key is released at once, forced
    Key(EVENT_KEY_UP, KEY_A);
    Pass();
    EXPECT_EQ(Events(), "3 KEY_UP 65 0 0, 3 ENABLE 0");
    // A disabled holder keeps the focus but is no candidate: any eligible registration beats it.
    const uint32_t other = Win();
    FrameRegisterKey(edit, 'Q', FRAME_KEY_PREFERRED);
    FrameRegisterKey(other, 'Q', 0);
    Key(EVENT_KEY_DOWN, 'Q');
    Pass();
    EXPECT_EQ(Events(), "4 KEY_DOWN 81 0 0");
}

TEST_F(FrameKey, AKeyGrabTakesEveryKeyTheNewestFirst) {
    const uint32_t edit = Win();   // 2: the focus holder
    const uint32_t hot = Win();    // 3: registrations that would win without a grab
    const uint32_t first = Win();  // 4
    const uint32_t second = Win(); // 5
    FrameSetKeyFocus(edit);
    FrameRegisterKey(hot, KEY_A, FRAME_KEY_PREFERRED);
    FrameRegisterKey(hot, KEY_F5, 0);
    FrameGrabAllKeys(first, 0);
    LogClear();
    struct Step {
        const char* name;
        std::function<void()> change;
        uint32_t key;
        const char* events;
    };
    const Step steps[] = {
        {"a grab beats a preferred registration", [] {}, KEY_A, "4 KEY_DOWN 65 0 0, 4 KEY_UP 65 1 0"},
        {"and a function key's", [] {}, KEY_F5, "4 KEY_DOWN 36 0 0, 4 KEY_UP 36 1 0"},
        {"the newest grab comes first", [&] { FrameGrabAllKeys(second, 0); }, KEY_A,
         "5 KEY_DOWN 65 0 0, 5 KEY_UP 65 1 0"},
        {"grabbing again moves a frame to the front", [&] { FrameGrabAllKeys(first, 0); }, KEY_A,
         "4 KEY_DOWN 65 0 0, 4 KEY_UP 65 1 0"},
        {"a hidden grab is passed over", [&] { FrameShow(first, 0); }, KEY_A,
         "5 KEY_DOWN 65 0 0, 5 KEY_UP 65 1 0"},
        {"a released grab ends, a shown one counts again",
         [&] {
             FrameReleaseAllKeys(second);
             FrameShow(first, 1);
         },
         KEY_A, "4 KEY_DOWN 65 0 0, 4 KEY_UP 65 1 0"},
        {"a destroyed frame's grab goes with it", [&] { FrameDestroy(first); }, KEY_A,
         "3 KEY_DOWN 65 0 0, 3 KEY_UP 65 1 0"},
        {"releasing a frame without a grab changes nothing", [&] { FrameReleaseAllKeys(edit); }, 'Z',
         "2 KEY_DOWN 90 0 0, 2 KEY_UP 90 1 0"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        Pass();
        LogClear();
        Key(EVENT_KEY_DOWN, step.key);
        Key(EVENT_KEY_UP, step.key);
        Pass();
        EXPECT_EQ(Events(), step.events);
    }
}

TEST_F(FrameKey, CharactersGoToTheirRegistrationOrToAFocusThatHadTheKey) {
    const uint32_t edit = Win(), chat = Win();
    FrameSetKeyFocus(edit);
    LogClear();
    const auto typed = [this](uint16_t ch, uint32_t repeat) {
        const EventCharData data = {ch, 0, repeat, 0};
        Inject(EVENT_CHAR, &data, sizeof(data));
    };
    typed('a', 0); // the focus had no key: the character was not typed into it
    Pass();
    EXPECT_EQ(Events(), "");
    Key(EVENT_KEY_DOWN, KEY_A);
    typed('a', 0);
    Pass();
    EXPECT_EQ(Events(), "2 KEY_DOWN 65 0 0, 2 CHAR 97 0 0");
    FrameRegisterChars(chat, 0);
    typed('b', 0);
    typed('b', EVENT_REPEAT); // consumed without the repeat flag
    Pass();
    FrameRegisterChars(chat, FRAME_KEY_REPEAT);
    typed('c', EVENT_REPEAT);
    Pass();
    EXPECT_EQ(Events(), "3 CHAR 98 0 0, 3 CHAR 99 16384 0");
    FrameUnregisterChars(chat);
    typed('d', 0);
    Pass();
    EXPECT_EQ(Events(), "2 CHAR 100 0 0");
}

TEST_F(FrameKey, InputMethodEventsReachADrawnEnabledHolder) {
    const uint32_t edit = Win();
    FrameSetKeyFocus(edit);
    LogClear();
    std::vector<std::string> seen;
    On(edit, FRAME_MSG_IME_COMPOSITION, [&seen](const FrameMsgHdr*, uintptr_t msg, void*) {
        const FrameMsgImeComposition* record = (const FrameMsgImeComposition*)msg;
        seen.push_back(std::to_string(record->chars) + " " + std::to_string(record->clauseCount) + " " +
                       (record->clauses ? "clauses" : "none") + " " + std::to_string(record->text[1]));
        return 0;
    });
    // Head: eight words, then the ninth (text + clause bytes), then "xy" and one 12-byte clause.
    uint32_t event[9 + 1 + 3] = {0, 2, 2, 1, 0, 1, 4, 12, 16};
    const wchar text[2] = {u'x', u'y'};
    memcpy(&event[9], text, 4);
    Inject(EVENT_IME_COMPOSITION, event, sizeof(event));
    event[7] = 0xFFFFFFF0; // claims more than the event holds: dropped
    Inject(EVENT_IME_COMPOSITION, event, sizeof(event));
    const uint32_t reading[4] = {0, 0, 0, 0}; // no characters: the reading window closes
    Inject(EVENT_IME_READING, reading, sizeof(reading));
    const uint32_t selection[3] = {1, 0, 2};
    Inject(EVENT_IME_SELECTION, selection, sizeof(selection));
    Pass();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "2 1 clauses 121");
    EXPECT_EQ(Events(), "2 IME_COMPOSITION, 2 IME_READING_CLOSE, 2 IME_SELECTION");
    FrameEnable(edit, 0);
    LogClear();
    Inject(EVENT_IME_SELECTION, selection, sizeof(selection));
    Pass();
    EXPECT_EQ(Events(), "");
}

TEST_F(FrameKey, ReleasesKeepTheirFramesThroughDestruction) {
    const uint32_t a = Win(), b = Win();
    FrameSetKeyFocus(a);
    FrameRegisterKey(b, KEY_F5, 0);
    Key(EVENT_KEY_DOWN, KEY_A);
    Key(EVENT_KEY_DOWN, KEY_F5);
    Pass();
    FrameDestroy(a);
    FrameDestroy(b);
    EXPECT_EQ(FrameGetKeyFocus(), 0u);
    Key(EVENT_KEY_UP, KEY_A);
    Key(EVENT_KEY_UP, KEY_F5);
    Pass(); // nobody left to release to; nothing dangles
    const uint32_t c = Win();
    FrameSetKeyFocus(c);
    LogClear();
    Key(EVENT_KEY_DOWN, KEY_A);
    Pass();
    EXPECT_EQ(Events(), "3 KEY_DOWN 65 0 0"); // the id freed last is used again first
}

TEST_F(FrameKey, EscapeIsTakenByAnOpenEphemeralFrame) {
    const uint32_t edit = Win();
    FrameSetKeyFocus(edit);
    const uint32_t menu = Win(0, FRAME_STYLE_EPHEMERAL);
    LogClear();
    Key(EVENT_KEY_DOWN, KEY_ESCAPE);
    Key(EVENT_KEY_UP, KEY_ESCAPE);
    Pass();
    EXPECT_EQ(Events(), "3 DESTROY");
    EXPECT_FALSE(FrameIsValid(menu));
    Key(EVENT_KEY_DOWN, KEY_ESCAPE); // with nothing to close the focus holder gets it
    Pass();
    EXPECT_EQ(Events(), "2 KEY_DOWN 9 0 0");
}
