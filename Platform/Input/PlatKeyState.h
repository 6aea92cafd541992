// PlatKeyState.h: which keys are held down at this moment, by virtual-key code, readable from any thread.
#pragma once

// Virtual-key codes of the modifier keys; letters and digits are their upper-case ASCII codes.
constexpr unsigned PLAT_VK_SHIFT = 0x10;
constexpr unsigned PLAT_VK_CONTROL = 0x11;
constexpr unsigned PLAT_VK_MENU = 0x12; // Alt
constexpr unsigned PLAT_KEY_CODES = 256;

// True while the key is down; codes of 256 and above read as up. Any thread, lock-free.
bool PlatKeyIsDown(unsigned vk);

// Records a key going down or up. The input layer calls it as the system reports keys (tests call it to
// press keys); codes of 256 and above are ignored. Any thread.
void PlatKeySetDown(unsigned vk, bool down);
