// PlatLocale.cpp: the locale from the environment (the process's own setlocale is never changed), its
// time format through a private locale object, and the zone offset through localtime_r.
#include "Platform/Locale/PlatLocale.h"
#include "Platform/Locale/PlatLocaleFake.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <langinfo.h>

namespace {

char s_fakeName[64];
char s_fakeTimeFormat[64];
bool s_fakeTime = false;

const char* EnvName(const char* first, const char* second) {
    const char* variables[] = {first, second, "LANG"};
    for (const char* variable : variables) {
        const char* value = getenv(variable);
        if (value && value[0]) return value;
    }
    return "C";
}

} // namespace

void PlatLocaleGetName(unsigned category, char* dest, unsigned bytes) {
    if (!bytes) return;
    const char* name = s_fakeName[0]
                           ? s_fakeName
                           : EnvName("LC_ALL", category == PLAT_LOCALE_TIME ? "LC_TIME" : "LC_MESSAGES");
    snprintf(dest, bytes, "%s", name);
}

bool PlatLocaleSplit(const char* name, char language[8], char territory[8]) {
    language[0] = territory[0] = 0;
    unsigned length = 0;
    while (name[length] >= 'a' && name[length] <= 'z' && length < 7) ++length;
    if (length < 2 || (name[length] && name[length] != '_' && name[length] != '.' && name[length] != '@'))
        return false;
    memcpy(language, name, length);
    language[length] = 0;
    if (name[length] == '_') {
        const char* p = name + length + 1;
        unsigned count = 0;
        while (p[count] >= 'A' && p[count] <= 'Z' && count < 7) ++count;
        memcpy(territory, p, count);
        territory[count] = 0;
    }
    return true;
}

void PlatLocaleGetTimeFormat(char* dest, unsigned bytes) {
    if (!bytes) return;
    if (s_fakeTime) {
        snprintf(dest, bytes, "%s", s_fakeTimeFormat);
        return;
    }
    char name[128];
    PlatLocaleGetName(PLAT_LOCALE_TIME, name, sizeof(name));
    // Why: making a locale object costs about 0.1 ms for a UTF-8 locale, and the clock asks every second;
    // the format of the last name read is kept per thread.
    thread_local char t_name[128] = {1};
    thread_local char t_format[128];
    if (strcmp(name, t_name) != 0) {
        // Why: a locale object of its own, so the process-wide locale of every other thread stays untouched.
        locale_t locale = newlocale(LC_TIME_MASK, name, (locale_t)0);
        const char* format = locale ? nl_langinfo_l(T_FMT, locale) : nullptr;
        snprintf(t_format, sizeof(t_format), "%s", format && format[0] ? format : "%H:%M:%S");
        if (locale) freelocale(locale);
        snprintf(t_name, sizeof(t_name), "%s", name);
    }
    snprintf(dest, bytes, "%s", t_format);
}

int32_t PlatLocaleUtcOffset(int64_t unixSeconds) {
    time_t when = (time_t)unixSeconds;
    struct tm local;
    if (!localtime_r(&when, &local)) return 0;
    return (int32_t)local.tm_gmtoff;
}

void PlatLocaleSetFake(const char* name) {
    snprintf(s_fakeName, sizeof(s_fakeName), "%s", name ? name : "");
}

void PlatLocaleSetFakeTimeFormat(const char* format) {
    s_fakeTime = format != nullptr;
    snprintf(s_fakeTimeFormat, sizeof(s_fakeTimeFormat), "%s", format ? format : "");
}
