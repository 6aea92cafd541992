// PlatLocaleFake.h: the locale's fake for tests: a locale and a time format in place of the system's.
#pragma once

// Test seams: a locale name used for every category in place of the environment, and a time format in
// place of the locale's (null: back to the real ones). Set them only while no other thread reads them.
void PlatLocaleSetFake(const char* name);
void PlatLocaleSetFakeTimeFormat(const char* format);
