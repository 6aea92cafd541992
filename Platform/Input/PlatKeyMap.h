// PlatKeyMap.h: virtual-key codes, and the US keyboard's scan codes (set 1) mapped to and from them.
#pragma once

#include "Base/Rtl/Types.h"

// Virtual-key codes the program names; letters and digits are their upper-case ASCII codes.
constexpr unsigned VK_BACK = 0x08, VK_TAB = 0x09, VK_CLEAR = 0x0C, VK_RETURN = 0x0D;
constexpr unsigned VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14;
constexpr unsigned VK_KANA = 0x15, VK_KANJI = 0x19, VK_ESCAPE = 0x1B, VK_SPACE = 0x20;
constexpr unsigned VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24;
constexpr unsigned VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28;
constexpr unsigned VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D, VK_DELETE = 0x2E;
constexpr unsigned VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_APPS = 0x5D;
constexpr unsigned VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SUBTRACT = 0x6D;
constexpr unsigned VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F, VK_F1 = 0x70, VK_F4 = 0x73, VK_F10 = 0x79;
constexpr unsigned VK_F11 = 0x7A, VK_F12 = 0x7B, VK_NUMLOCK = 0x90, VK_SCROLL = 0x91;
constexpr unsigned VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1, VK_LCONTROL = 0xA2, VK_RCONTROL = 0xA3;
constexpr unsigned VK_LMENU = 0xA4, VK_RMENU = 0xA5;
constexpr unsigned VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD;
constexpr unsigned VK_OEM_PERIOD = 0xBE, VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB;
constexpr unsigned VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE, VK_OEM_102 = 0xE2;
constexpr unsigned VK_PROCESSKEY = 0xE5;

// The virtual key of a scan code on the US layout, left and right keys not told apart; 0 when the scan
// code has none. Any thread.
unsigned PlatKeyScanToVkUs(unsigned scan);
// The scan code of a virtual key on the US layout (the keypad's own keys give their keypad scan codes);
// 0 when it has none. Any thread.
unsigned PlatKeyVkToScanUs(unsigned vk);
// The character that the key at a scan code types on the user's current layout, unshifted, letters in
// capitals; 0 when it types none. Window thread (the layout is the window system's).
wchar PlatKeyScanToChar(unsigned scan);

// The window system's own key number (an SDL scancode) as a set-1 scan code and its extended-key flag;
// false, scan 0, for keys that have no set-1 code. The window layer's; any thread.
bool PlatKeyFromSystemScancode(int scancode, unsigned* scan, bool* extended);
// The reverse: the window system's key number of a set-1 scan code and extended flag; 0 when none.
int PlatKeyToSystemScancode(unsigned scan, bool extended);
// The virtual key a pressed key reports (left and right modifiers told apart; the keypad's digits only
// with Num Lock on); 0 when it has none. The window layer's key state; any thread.
unsigned PlatKeyScanToVkState(unsigned scan, bool extended, bool numLock);
