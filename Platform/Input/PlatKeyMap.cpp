// PlatKeyMap.cpp: the US layout's scan-code tables and the window system's key numbers.
#include "Platform/Input/PlatKeyMap.h"

#include "Platform/Library/PlatSdl.h"

namespace {

// Scan code (set 1) to virtual key on the US layout, as the system's "scan code to virtual key" mapping
// answers it: one code for both Shift keys, both Ctrl keys and both Alt keys, and the keypad's keys read
// as the navigation keys they are with Num Lock off.
constexpr unsigned char s_scanToVk[0x80] = {
    /*00*/ 0,
    VK_ESCAPE,
    '1',
    '2',
    '3',
    '4',
    '5',
    '6',
    '7',
    '8',
    '9',
    '0',
    VK_OEM_MINUS,
    VK_OEM_PLUS,
    VK_BACK,
    VK_TAB,
    /*10*/ 'Q',
    'W',
    'E',
    'R',
    'T',
    'Y',
    'U',
    'I',
    'O',
    'P',
    VK_OEM_4,
    VK_OEM_6,
    VK_RETURN,
    VK_CONTROL,
    'A',
    'S',
    /*20*/ 'D',
    'F',
    'G',
    'H',
    'J',
    'K',
    'L',
    VK_OEM_1,
    VK_OEM_7,
    VK_OEM_3,
    VK_SHIFT,
    VK_OEM_5,
    'Z',
    'X',
    'C',
    'V',
    /*30*/ 'B',
    'N',
    'M',
    VK_OEM_COMMA,
    VK_OEM_PERIOD,
    VK_OEM_2,
    VK_SHIFT,
    VK_MULTIPLY,
    VK_MENU,
    VK_SPACE,
    VK_CAPITAL,
    VK_F1,
    VK_F1 + 1,
    VK_F1 + 2,
    VK_F1 + 3,
    VK_F1 + 4,
    /*40*/ VK_F1 + 5,
    VK_F1 + 6,
    VK_F1 + 7,
    VK_F1 + 8,
    VK_F1 + 9,
    VK_NUMLOCK,
    VK_SCROLL,
    VK_HOME,
    VK_UP,
    VK_PRIOR,
    VK_SUBTRACT,
    VK_LEFT,
    VK_CLEAR,
    VK_RIGHT,
    VK_ADD,
    VK_END,
    /*50*/ VK_DOWN,
    VK_NEXT,
    VK_INSERT,
    VK_DELETE,
    0,
    0,
    VK_OEM_102,
    VK_F11,
    VK_F12,
    0,
    0,
    VK_LWIN,
    VK_RWIN,
    VK_APPS,
    0,
    0,
    /*60*/ 0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    /*70*/ VK_KANA,
    VK_KANJI,
    VK_KANA,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
};

// Keys that map to a scan code other than the first one the table above gives them.
struct VkScan {
    // The scan code here carries no extended bit, so left and right Ctrl both give 0x1D.
    unsigned vk, scan;
};
// PlatKeyVkToScanUs looks here before the main table, which names the keypad's positions by their
// navigation keys: 0x4F is VK_END there, so VK_NUMPAD0 + 1 would not be found.
// PlatKeyScanToVkState reads the same rows the other way, from scan code to digit.
constexpr VkScan s_vkScanExtra[] = {
    {VK_NUMPAD0, 0x52},     {VK_NUMPAD0 + 1, 0x4F}, {VK_NUMPAD0 + 2, 0x50}, {VK_NUMPAD0 + 3, 0x51},
    {VK_NUMPAD0 + 4, 0x4B}, {VK_NUMPAD0 + 5, 0x4C}, {VK_NUMPAD0 + 6, 0x4D}, {VK_NUMPAD0 + 7, 0x47},
    {VK_NUMPAD0 + 8, 0x48}, {VK_NUMPAD0 + 9, 0x49}, {VK_DECIMAL, 0x53},     {VK_DIVIDE, 0x35},
    {VK_LSHIFT, 0x2A},      {VK_RSHIFT, 0x36},      {VK_LCONTROL, 0x1D},    {VK_RCONTROL, 0x1D},
    {VK_LMENU, 0x38},       {VK_RMENU, 0x38},       {VK_SNAPSHOT, 0x37},    {VK_PAUSE, 0x45},
};

// SDL scancode to set-1 scan code; bit 8 marks the extended variant. 0: no set-1 code.
struct SdlScan {
    int sdl;
    unsigned short scan;
};
// Lies just above the scan code's byte, so one number tells apart two keys that share a code:
// Enter is 0x1C, the keypad's Enter 0x11C.
constexpr unsigned short EXT = 0x100;
// Order matters where two rows share a code: searches by scan code stop at the first match, so
// 0x2B gives SDL_SCANCODE_BACKSLASH and not SDL_SCANCODE_NONUSHASH.
constexpr SdlScan s_sdlScan[] = {
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_PRINTSCREEN, 0x37 | EXT},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_PAUSE, 0x45},
    {SDL_SCANCODE_INSERT, 0x52 | EXT},
    {SDL_SCANCODE_HOME, 0x47 | EXT},
    {SDL_SCANCODE_PAGEUP, 0x49 | EXT},
    {SDL_SCANCODE_DELETE, 0x53 | EXT},
    {SDL_SCANCODE_END, 0x4F | EXT},
    {SDL_SCANCODE_PAGEDOWN, 0x51 | EXT},
    {SDL_SCANCODE_RIGHT, 0x4D | EXT},
    {SDL_SCANCODE_LEFT, 0x4B | EXT},
    {SDL_SCANCODE_DOWN, 0x50 | EXT},
    {SDL_SCANCODE_UP, 0x48 | EXT},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45 | EXT},
    {SDL_SCANCODE_KP_DIVIDE, 0x35 | EXT},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_ENTER, 0x1C | EXT},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_APPLICATION, 0x5D | EXT},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70},
    {SDL_SCANCODE_LANG2, 0x71},
    {SDL_SCANCODE_LANG1, 0x72},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_LGUI, 0x5B | EXT},
    {SDL_SCANCODE_RCTRL, 0x1D | EXT},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_RALT, 0x38 | EXT},
    {SDL_SCANCODE_RGUI, 0x5C | EXT},
};

} // namespace

unsigned PlatKeyScanToVkUs(unsigned scan) {
    // The table covers 0x00 to 0x7F. A code that still carries EXT, such as 0x11C, is out of range
    // and gives 0, so pass the low byte alone.
    return scan < arrsize(s_scanToVk) ? s_scanToVk[scan] : 0;
}

// A virtual key found at several positions gives the lowest one: VK_SHIFT is at 0x2A and 0x36 and
// gives 0x2A. The extended flag is not reported, so VK_PAUSE and VK_NUMLOCK both give 0x45.
unsigned PlatKeyVkToScanUs(unsigned vk) {
    for (const VkScan& row : s_vkScanExtra)
        if (row.vk == vk) return row.scan;
    // 0 fills the table's empty positions and is not a key to search for.
    if (!vk) return 0;
    for (unsigned scan = 0; scan < arrsize(s_scanToVk); ++scan)
        if (s_scanToVk[scan] == vk) return scan;
    return 0;
}

// Splits the row's number into its low byte and EXT: the keypad's Enter, 0x11C, gives scan 0x1C
// with extended true. Both outputs are written on failure too.
bool PlatKeyFromSystemScancode(int scancode, unsigned* scan, bool* extended) {
    for (const SdlScan& row : s_sdlScan) {
        if (row.sdl != scancode) continue;
        *scan = row.scan & 0xFF;
        *extended = (row.scan & EXT) != 0;
        return true;
    }
    *scan = 0;
    *extended = false;
    return false;
}

// Goes from the scan code to an SDL scancode, which names a position, and then asks SDL which key
// the current layout has there.
wchar PlatKeyScanToChar(unsigned scan) {
    // Why: the character comes from the non-extended key at this position; extended keys (arrows, the
    // navigation block) type nothing.
    for (const SdlScan& row : s_sdlScan) {
        // Compares the whole number, EXT included: 0x4B passes over the left arrow's 0x14B and
        // stops at the keypad's 4.
        if (row.scan != scan) continue;
        SDL_Keycode key = PlatSdl().SDL_GetKeyFromScancode((SDL_Scancode)row.sdl);
        // Drops control codes such as Enter (13) and Tab (9), Delete (127), anything too large for
        // one UTF-16 unit, and keys that SDL numbers by scancode because they have no character,
        // which includes the keypad's.
        if (key < 32 || key == 127 || key > 0xFFFF || (key & SDLK_SCANCODE_MASK)) return 0;
        // Only a to z are raised, 'a' (97) to 'A' (65); an accented letter stays as the layout
        // gives it.
        if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
        return (wchar)key;
    }
    return 0;
}

// Not an exact inverse of PlatKeyFromSystemScancode: both keys with code 0x2B come back as the
// backslash key.
int PlatKeyToSystemScancode(unsigned scan, bool extended) {
    // Rebuilds the table's form: 0x1C with extended set becomes 0x11C, the keypad's Enter.
    const unsigned want = scan | (extended ? EXT : 0);
    for (const SdlScan& row : s_sdlScan)
        if (row.scan == want) return row.sdl;
    return 0;
}

// Settles first the codes whose key depends on the extended flag or the side, then the keypad
// under Num Lock, and leaves the rest to the US table.
unsigned PlatKeyScanToVkState(unsigned scan, bool extended, bool numLock) {
    switch (scan) {
    case 0x1D:
        return extended ? VK_RCONTROL : VK_LCONTROL;
    case 0x38:
        return extended ? VK_RMENU : VK_LMENU;
    // The Shift keys have a scan code each, so the extended flag plays no part.
    case 0x2A:
        return VK_LSHIFT;
    case 0x36:
        return VK_RSHIFT;
    case 0x35:
        return extended ? VK_DIVIDE : VK_OEM_2;
    case 0x37:
        return extended ? VK_SNAPSHOT : VK_MULTIPLY;
    // The plain code is Pause and the extended one Num Lock, as in s_sdlScan. The US table cannot
    // tell them apart and has VK_NUMLOCK for both.
    case 0x45:
        return extended ? VK_NUMLOCK : VK_PAUSE;
    default:
        break;
    }
    // Extended codes at these positions are the separate arrows and navigation keys, which Num
    // Lock must not turn into digits. So 0x47 gives VK_NUMPAD0 + 7 with Num Lock on, but VK_HOME
    // with it off or with extended set.
    if (!extended && numLock) {
        for (const VkScan& row : s_vkScanExtra)
            if (row.scan == scan &&
                ((row.vk >= VK_NUMPAD0 && row.vk <= VK_NUMPAD0 + 9) || row.vk == VK_DECIMAL))
                return row.vk;
    }
    // Keypad minus (0x4A) and plus (0x4E) have no row in s_vkScanExtra and get here even with Num
    // Lock on. Both Enter keys give VK_RETURN.
    return PlatKeyScanToVkUs(scan);
}
