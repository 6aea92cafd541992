// PlatLocale.h: the user's locale as the environment names it, its time format, and the local time zone.
#pragma once

#include <cstdint>

// Categories of PlatLocaleGetName.
enum : unsigned {
    PLAT_LOCALE_MESSAGES = 0, // language, country and code page: LC_ALL, else LC_MESSAGES, else LANG
    PLAT_LOCALE_TIME = 1,     // time format: LC_ALL, else LC_TIME, else LANG
};

// The locale name for a category ("ll_CC.codeset@modifier"), "C" when the environment names none; cut to
// bytes - 1 and terminated. Any thread.
void PlatLocaleGetName(unsigned category, char* dest, unsigned bytes);

// The language ("ll") and territory ("CC", empty when none) of a locale name, lower and upper case as
// written; false for "C", "POSIX" and names without a language.
bool PlatLocaleSplit(const char* name, char language[8], char territory[8]);

// The locale's time format as strftime text (T_FMT), "%H:%M:%S" when the locale is not installed. Any
// thread.
void PlatLocaleGetTimeFormat(char* dest, unsigned bytes);

// Seconds that local time is ahead of UTC at unixSeconds; 0 when the zone cannot be read. Any thread.
int32_t PlatLocaleUtcOffset(int64_t unixSeconds);
