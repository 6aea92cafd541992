// ConstKey.h: the names of the keyboard keys and of the control keys (the bindable game actions), and the
// built-in key bindings that the preferences copy and compare against. Names are coded strings in the text
// system's scratch buffers (valid until TextReleaseBuffers); game thread.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

// Key codes: 0..116 keyboard keys, CONST_KEY_FIRST up to CONST_KEY_TERM (exclusive) control keys, 117..127
// unused.
constexpr unsigned CONST_KEY_KEYBOARD_KEYS = 117;
constexpr unsigned CONST_KEY_FIRST = 0x80;
constexpr unsigned CONST_KEY_TERM = 0x12A;
constexpr unsigned CONST_KEY_CONTROL_KEYS = CONST_KEY_TERM - CONST_KEY_FIRST; // 170

// Display name of a keyboard key (the character it types on the player's layout where it types one) or of a
// control key; a code from 117 to 127 or from CONST_KEY_TERM up is a fatal assertion.
const wchar* ConstKeyGetName(unsigned key);
// The name of the action a control key stands for; a code outside CONST_KEY_FIRST..CONST_KEY_TERM - 1 is a
// fatal assertion.
const wchar* ConstKeyGetControlName(unsigned key);
// The CONST_KEY_KEYBOARD_KEYS built-in bindings in key order: the control key a key triggers, the key's own
// code when it is free, or 116. Static; any thread.
const uint32_t* ConstKeyGetDefaultBindings();
