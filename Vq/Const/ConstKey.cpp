// ConstKey.cpp: key and control-key names and the built-in key bindings. The numbered key groups and the
// bindings are fixed here; the other keys' texts are content and come from the table image.
#include "Vq/Const/ConstKey.h"

#include "Base/Os/Win32/Input/OsInput.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstImage.h"

static_assert(CONST_KEY_KEYBOARD_KEYS == KEYS, "the key names cover the operating system's key ids");

namespace {

constexpr uint32_t CONST_KEY_TEXT_TYPED = 8; // a key shown as the character it types (parameter 7)

// Keyboard keys that share one text and differ by a number (parameter 1).
struct ConstKeyNumbered {
    unsigned first, last;
    uint32_t textId;
    unsigned firstNumber;
};
constexpr ConstKeyNumbered s_keyNumbered[] = {
    {32, 43, 1553, 1},   // F1..F12
    {95, 104, 1584, 0},  // keypad 0..9
    {107, 111, 1587, 1}, // 1..5
};

// Control keys whose text takes key - base as parameter 1 and, when nonzero, the group as parameter 2.
struct ConstKeyGroup {
    unsigned first, last, base, group;
};
constexpr ConstKeyGroup s_keyGroups[] = {
    {129, 132, 128, 0}, {150, 157, 149, 0}, {164, 171, 163, 0}, {180, 181, 179, 0},
    {198, 201, 189, 0}, {229, 236, 228, 1}, {237, 244, 236, 2}, {245, 252, 244, 3},
    {262, 269, 261, 4}, {270, 277, 269, 5}, {278, 285, 277, 6}, {286, 293, 285, 7},
};

// Keys 91..106 (the keypad and its operators) keep their names whatever the layout types for them.
constexpr unsigned CONST_KEY_UNTYPED_FIRST = 91, CONST_KEY_UNTYPED_LAST = 106;

constexpr uint32_t s_keyDefaultBindings[CONST_KEY_KEYBOARD_KEYS] = {
    137, 148, 208, 160, 147, 5,   6,   7,   8,   175, 158, 11,  12,  149, 195, 192, 174, 161, 190, 19,
    136, 128, 149, 23,  24,  25,  26,  27,  172, 162, 163, 173, 129, 130, 131, 132, 178, 179, 180, 181,
    184, 228, 141, 135, 116, 116, 116, 116, 48,  164, 165, 166, 167, 168, 169, 170, 171, 57,  116, 116,
    116, 116, 116, 116, 116, 162, 194, 147, 163, 146, 160, 186, 138, 139, 218, 143, 142, 140, 185, 189,
    191, 145, 183, 172, 159, 182, 188, 173, 177, 253, 144, 91,  92,  93,  94,  95,  96,  97,  98,  99,
    100, 101, 102, 103, 104, 136, 106, 116, 116, 116, 110, 111, 116, 187, 116, 187, 116,
};

// Every binding is a control key, the key's own code or the unknown key; a short list would leave zeros.
constexpr bool ConstKeyBindingsValid() {
    for (unsigned key = 0; key < CONST_KEY_KEYBOARD_KEYS; ++key) {
        const uint32_t bound = s_keyDefaultBindings[key];
        if (bound != key && bound != OS_KEY_UNKNOWN && (bound < CONST_KEY_FIRST || bound >= CONST_KEY_TERM))
            return false;
    }
    return true;
}
static_assert(ConstKeyBindingsValid(), "a default binding is neither a control key, the key nor 116");

// ---- Texts from the image --------------------------------------------------------------------------------

struct ConstKeyInfo {
    uint32_t keyTextId;     // the key's name
    uint32_t controlTextId; // the action's name
};

struct ConstKeyRows {
    uint32_t keyText[CONST_KEY_KEYBOARD_KEYS]; // the rows of the numbered keys are not used
    ConstKeyInfo keyInfo[CONST_KEY_CONTROL_KEYS];

    // The placeholder rows, so that names answer before an image is loaded.
    constexpr ConstKeyRows() : keyText(), keyInfo() {
        for (uint32_t& id : keyText) id = CONST_NO_TEXT;
        for (ConstKeyInfo& info : keyInfo) info = {CONST_NO_TEXT, CONST_NO_TEXT};
    }
};
constinit ConstKeyRows s_keyRows;   // in use
constinit ConstKeyRows s_keyStaged; // read from an image, not yet committed

constexpr const char* CONST_KEY_TEXTS_NAME = "key texts";
constexpr const char* CONST_KEY_CONTROLS_NAME = "control keys";

bool ConstKeyReadTextId(ConstReader& reader, const char* table, unsigned record, uint32_t* id) {
    *id = reader.U32();
    if (*id <= CONST_NO_TEXT) return true;
    LogMsg(LOG_ERROR, "ConstKeyReadTextId: %s record %u: text id %u is past the texts; the image is refused",
           table, record, *id);
    return false;
}

bool ConstKeyReadKeyTexts(ConstReader& reader) {
    for (unsigned key = 0; key < CONST_KEY_KEYBOARD_KEYS; ++key)
        if (!ConstKeyReadTextId(reader, CONST_KEY_TEXTS_NAME, key, &s_keyStaged.keyText[key])) return false;
    return true;
}

bool ConstKeyReadControlKeys(ConstReader& reader) {
    for (unsigned i = 0; i < CONST_KEY_CONTROL_KEYS; ++i) {
        ConstKeyInfo& info = s_keyStaged.keyInfo[i];
        if (!ConstKeyReadTextId(reader, CONST_KEY_CONTROLS_NAME, i, &info.keyTextId) ||
            !ConstKeyReadTextId(reader, CONST_KEY_CONTROLS_NAME, i, &info.controlTextId))
            return false;
    }
    return true;
}

void ConstKeyCommitKeyTexts() {
    for (unsigned key = 0; key < CONST_KEY_KEYBOARD_KEYS; ++key)
        s_keyRows.keyText[key] = s_keyStaged.keyText[key];
}

void ConstKeyCommitControlKeys() {
    for (unsigned i = 0; i < CONST_KEY_CONTROL_KEYS; ++i) s_keyRows.keyInfo[i] = s_keyStaged.keyInfo[i];
}

void ConstKeyWriteKeyTexts(ConstWriter& writer) {
    for (unsigned key = 0; key < CONST_KEY_KEYBOARD_KEYS; ++key) writer.U32(CONST_NO_TEXT);
}

void ConstKeyWriteControlKeys(ConstWriter& writer) {
    for (unsigned i = 0; i < 2 * CONST_KEY_CONTROL_KEYS; ++i) writer.U32(CONST_NO_TEXT);
}

const ConstTable s_keyTables[] = {
    {CONST_CHUNK_KEY + 0, CONST_KEY_TEXTS_NAME, CONST_KEY_KEYBOARD_KEYS, 4, ConstKeyReadKeyTexts,
     ConstKeyCommitKeyTexts, ConstKeyWriteKeyTexts},
    {CONST_CHUNK_KEY + 1, CONST_KEY_CONTROLS_NAME, CONST_KEY_CONTROL_KEYS, 8, ConstKeyReadControlKeys,
     ConstKeyCommitControlKeys, ConstKeyWriteControlKeys},
};

// ---- Names
// -------------------------------------------------------------------------------------------------

const wchar* ConstKeyKeyboardName(unsigned key) {
    if (key < CONST_KEY_UNTYPED_FIRST || key > CONST_KEY_UNTYPED_LAST) {
        const wchar typed = OsInputGetKeyChar(key);
        if (typed > 32 && typed != 127) {
            const wchar literal[2] = {typed, 0};
            return TextFormat(CONST_KEY_TEXT_TYPED, TEXT_PARAM_STR1, (const wchar*)literal);
        }
    }
    for (const ConstKeyNumbered& numbered : s_keyNumbered)
        if (key >= numbered.first && key <= numbered.last)
            return TextFormat(numbered.textId, TEXT_PARAM_NUM1, key - numbered.first + numbered.firstNumber);
    return TextGet(s_keyRows.keyText[key]);
}

// textId formatted with the parameters of the control key's group, if it has one.
const wchar* ConstKeyControlText(unsigned key, uint32_t textId) {
    for (const ConstKeyGroup& group : s_keyGroups) {
        if (key < group.first || key > group.last) continue;
        if (!group.group) return TextFormat(textId, TEXT_PARAM_NUM1, key - group.base);
        return TextFormat(textId, TEXT_PARAM_NUM1, key - group.base, TEXT_PARAM_NUM1 + 1, group.group);
    }
    return TextGet(textId);
}

} // namespace

ConstTableList ConstKeyTables() {
    return {s_keyTables, arrsize(s_keyTables)};
}

const wchar* ConstKeyGetName(unsigned key) {
    if (key < CONST_KEY_KEYBOARD_KEYS) return ConstKeyKeyboardName(key);
    if (key - CONST_KEY_FIRST >= CONST_KEY_CONTROL_KEYS)
        ASSERT_TEXT("key - CONST_KEY_FIRST < arrsize(s_keyInfo)");
    return ConstKeyControlText(key, s_keyRows.keyInfo[key - CONST_KEY_FIRST].keyTextId);
}

const wchar* ConstKeyGetControlName(unsigned key) {
    if (key < CONST_KEY_FIRST) ASSERT_TEXT("key >= CONST_KEY_FIRST");
    if (key >= CONST_KEY_TERM) ASSERT_TEXT("key < CONST_KEY_TERM");
    return ConstKeyControlText(key, s_keyRows.keyInfo[key - CONST_KEY_FIRST].controlTextId);
}

const uint32_t* ConstKeyGetDefaultBindings() {
    return s_keyDefaultBindings;
}
