// OsSysInfo.cpp: the system record from cpuid, the time-stamp counter, uname and the memory figures, the
// locale tables, and what the display and sound layers reported.
#include "Base/Os/Win32/OsSysInfo.h"

#include <atomic>

#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Base/Os/Win32/OsAnsi.h"
#include "Base/Os/Win32/OsSysLocal.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/StrAnsi.h"
#include "Platform/Locale/PlatLocale.h"
#include "Platform/Path/PlatPath.h"
#include "Platform/System/PlatSystem.h"

namespace {

// How long the processor's clock is measured, in ms.
constexpr uint32_t CLOCK_MEASURE_MS = 100;

// Why: written by their layers at start-up and read later, also by the crash report, which must never wait
// for a lock; each report replaces the whole record.
OsDisplayInfo s_display;
char s_soundName[24];
char s_soundOutput[16];
uint32_t s_soundPacked;

// A version of {0, 0} counts as absent; one non-zero word is enough to count as present, so {1, 0}
// is a version.
bool HasVersion(const OsFileVersion& version) {
    return version.ms || version.ls;
}

// major.minor.build.revision or later, within that major.
bool AtLeast(const OsFileVersion& file, uint32_t major, uint32_t minor, uint32_t build, uint32_t revision) {
    uint32_t ms = major << 16 | minor, ls = build << 16 | revision;
    // Another major never passes, even a higher one: 5.1.2600.901 is not "at least" 4.8.1.901.
    // That is why OsDirectXCode asks once for each major.
    if (file.ms >> 16 != major) return false;
    return file.ms == ms ? file.ls >= ls : file.ms > ms;
}

// Counts time-stamp ticks over at least CLOCK_MEASURE_MS and turns them into MHz. It first spins
// until the millisecond count changes, so that the measured span begins at the edge of a tick and
// not somewhere inside one.
uint16_t MeasureClock() {
    uint32_t first = ExeGetMs();
    while (ExeGetMs() == first) {
    }
    uint32_t start = ExeGetMs();
    uint64_t counterStart = PlatSystemReadTsc();
    uint32_t elapsed;
    do {
        // Unsigned subtraction keeps the span right even when the millisecond count wraps to zero
        // in between.
        elapsed = ExeGetMs() - start;
    } while (elapsed < CLOCK_MEASURE_MS);
    uint64_t counts = PlatSystemReadTsc() - counterStart;
    // Counts per 1000 * elapsed ms are MHz. The added 100 * elapsed lifts a result that falls
    // short by up to 0.1 MHz: 299,990,000 counts in 100 ms give 300,000,000 / 100,000 = 3000,
    // where plain division gives 2999.
    return (uint16_t)((counts + 100ull * elapsed) / (1000ull * elapsed));
}

bool IsOneOf(const char* language, const char* const* list, unsigned count) {
    for (unsigned i = 0; i < count; ++i)
        if (!StrCmp(language, list[i])) return true;
    return false;
}

// The code page, language and home region queries all take their name from here, so they judge the
// same locale category.
void LocaleName(char* name, unsigned bytes) {
    PlatLocaleGetName(PLAT_LOCALE_MESSAGES, name, bytes);
}

} // namespace

// Tests run from the newest generation to the oldest and the first match wins, so their order
// matters. A d3d8 of 5.1.2600.881 fails both 901 tests, passes the second 881 test and gives
// OS_DIRECTX_8_1.
uint16_t OsDirectXCode(const OsFileVersion& d3d9, const OsFileVersion& d3d8, const OsFileVersion& ddraw) {
    if (HasVersion(d3d9)) return OS_DIRECTX_9;
    if (AtLeast(d3d8, 4, 8, 1, 901) || AtLeast(d3d8, 5, 1, 2600, 901)) return OS_DIRECTX_8_1B;
    if (AtLeast(d3d8, 4, 8, 1, 881) || AtLeast(d3d8, 5, 1, 2600, 881)) return OS_DIRECTX_8_1;
    if (AtLeast(ddraw, 4, 8, 0, 400) || AtLeast(ddraw, 5, 1, 2258, 400)) return OS_DIRECTX_8_0;
    return OS_DIRECTX_NONE;
}

void OsGetCpuInfo(uint16_t* features, char vendor[12], uint16_t* signature) {
    ASSERT(features);
    ASSERT(vendor);
    ASSERT(signature);
    *features = 0;
    *signature = 0;
    uint32_t regs[4];
    PlatSystemCpuIdLeaf(0, regs);
    // Leaf 0 spreads the vendor text over EBX, EDX and ECX in that order, hence the indices 1, 3,
    // 2: "Genu", "ineI", "ntel".
    MemCopy(vendor, &regs[1], 4);
    MemCopy(vendor + 4, &regs[3], 4);
    MemCopy(vendor + 8, &regs[2], 4);
    // Without leaf 1 the vendor is already filled in, while the features and the signature stay 0.
    if (!PlatSystemCpuIdLeaf(1, regs)) return;
    uint32_t ecx = regs[2], edx = regs[3];
    *signature = (uint16_t)(regs[0] & 0xFFF);
    uint16_t bits = 0;
    if (edx & (1u << 15)) bits |= OS_CPU_CMOV;
    if (ecx & (1u << 7)) bits |= OS_CPU_SPEEDSTEP;
    if (edx & (1u << 28)) bits |= OS_CPU_HTT;
    if (edx & (1u << 23)) bits |= OS_CPU_MMX;
    if (edx & (1u << 18)) bits |= OS_CPU_SERIAL;
    if (edx & (1u << 25)) bits |= OS_CPU_SSE;
    if (edx & (1u << 26)) bits |= OS_CPU_SSE2;
    if (ecx & (1u << 0)) bits |= OS_CPU_SSE3;
    if (edx & (1u << 4)) bits |= OS_CPU_TSC;
    // The extended leaf is asked only of AMD processors. It overwrites regs, so everything needed
    // from leaf 1 must have been taken out before this point.
    if (!MemCompare(vendor, "AuthenticAMD", 12) && PlatSystemCpuIdLeaf(0x80000001, regs) &&
        (regs[3] & (1u << 31)))
        bits |= OS_CPU_3DNOW;
    *features = bits;
}

void OsGetSysInfo(OsSysInfo* info, bool measureClock) {
    ASSERT(info);
    // Clearing first gives the two zero fields their value and leaves cpuMhz at 0 when the clock
    // is not measured.
    MemZero(info, sizeof(*info));
    info->version = 3;
    info->size = sizeof(OsSysInfo);
    unsigned processors = PlatSystemGetProcessorCount();
    // Clamped because a plain cast would wrap: 65536 processors would be stored as 0.
    info->processors = (uint16_t)(processors > 0xFFFF ? 0xFFFF : processors);
    OsGetCpuInfo(&info->cpuFeatures, info->cpuVendor, &info->cpuSignature);
    // The counter runs at a constant rate on every processor this build runs on, so the measurement needs
    // no raised priority.
    if (measureClock && (info->cpuFeatures & OS_CPU_TSC)) info->cpuMhz = MeasureClock();
    unsigned major = 0, minor = 0;
    PlatSystemGetOsVersion(&major, &minor);
    info->osMajor = (uint8_t)major;
    info->osMinor = (uint8_t)minor;
    info->osBuild = PlatSystemGetOsBuild();
    MemStatus memory;
    MemGetStatus(&memory);
    info->physicalMiB = memory.totalPhys;

    // Works on a copy taken once, so the fields below are read from one local record and not from
    // the shared one.
    OsDisplayInfo display = s_display;
    info->displaySecondId = display.secondId;
    info->displayFirstId = display.firstId;
    info->displayMemoryMiB = display.videoMemoryMiB;
    StrCopy(info->displayDescription, display.description, sizeof(info->displayDescription));
    // The bound is the 16-byte source, not the 20-byte destination; the last four bytes keep the
    // zeros from MemZero.
    StrCopy(info->displayDriver, display.driver, sizeof(display.driver));
    // The program carries its own Direct3D 9 layer; the older libraries are never looked for.
    OsFileVersion builtIn = {1, 0}, none = {0, 0};
    // With {1, 0} in first place HasVersion holds, so the code is OS_DIRECTX_9 and the two absent
    // versions are not looked at.
    info->directX = OsDirectXCode(builtIn, none, none);
    StrCopy(info->soundName, s_soundName, sizeof(info->soundName));
    StrCopy(info->soundOutput, s_soundOutput, sizeof(info->soundOutput));
    info->soundPacked = s_soundPacked;
}

bool OsGetFileVersion(const wchar* fileName, OsFileVersion* version) {
    ASSERT(fileName);
    ASSERT(version);
    version->ms = version->ls = 0;
    return false;
}

void OsSetDisplayInfo(const OsDisplayInfo* display) {
    ASSERT(display);
    OsDisplayInfo copy = *display;
    // Both texts are terminated in the copy, so OsGetSysInfo can read them as strings even if the
    // caller filled the arrays to the last byte. The caller's record is not changed.
    copy.description[sizeof(copy.description) - 1] = 0;
    copy.driver[sizeof(copy.driver) - 1] = 0;
    s_display = copy;
}

void OsSetSoundInfo(const char* name, const char* outputName, uint32_t p, uint32_t q, uint32_t r) {
    ASSERT(name);
    ASSERT(outputName);
    StrCopy(s_soundName, name, sizeof(s_soundName));
    StrCopy(s_soundOutput, outputName, sizeof(s_soundOutput));
    // r sits in bits 0-3, p in bits 4-15 and q from bit 16 up: p = 1, q = 2, r = 3 give 0x20013.
    // Nothing is masked, so an r above 15 or a p above 4095 would run into its neighbour.
    s_soundPacked = r | (p | q << 12) << 4;
}

unsigned OsCodePageOfLocale(const char* locale) {
    static const char* const s_centralEuropean[] = {"pl", "cs", "sk", "hu", "sl", "hr", "ro", "sq", "bs"};
    static const char* const s_cyrillic[] = {"ru", "uk", "be", "bg", "mk", "kk", "ky", "tt", "mn", "tg"};
    char language[8], territory[8];
    // A name that cannot be split gets the Western code page, the same as a language in none of
    // the lists.
    if (!PlatLocaleSplit(locale, language, territory)) return 1252;
    if (!StrCmp(language, "ja")) return 932;
    if (!StrCmp(language, "ko")) return 949;
    // The territory decides between the scripts: "zh_TW" gives 950, "zh_CN" and every territory
    // not named here give 936.
    if (!StrCmp(language, "zh"))
        return !StrCmp(territory, "TW") || !StrCmp(territory, "HK") || !StrCmp(territory, "MO") ? 950 : 936;
    // Serbian is written in two scripts and only the modifier tells them apart, so the whole
    // locale name is searched: "sr_RS@latin" gives 1250, "sr_RS" gives 1251.
    if (!StrCmp(language, "sr")) return StrStr(locale, "@latin") ? 1250 : 1251;
    if (IsOneOf(language, s_centralEuropean, arrsize(s_centralEuropean))) return 1250;
    if (IsOneOf(language, s_cyrillic, arrsize(s_cyrillic))) return 1251;
    return 1252;
}

unsigned OsUserLanguageOfLocale(const char* locale) {
    struct LanguageIndex {
        const char* language;
        unsigned index;
    };
    static const LanguageIndex s_languages[] = {
        {"ko", 1}, {"fr", 2}, {"de", 3}, {"it", 4}, {"es", 5},  {"ca", 5},
        {"eu", 5}, {"gl", 5}, {"ja", 8}, {"pl", 9}, {"ru", 10},
    };
    char language[8], territory[8];
    if (!PlatLocaleSplit(locale, language, territory)) return 0;
    // Stricter than OsCodePageOfLocale: a Chinese locale with another territory, such as "zh_MY",
    // gets language 0 here although its code page is 936.
    if (!StrCmp(language, "zh")) {
        if (!StrCmp(territory, "TW") || !StrCmp(territory, "HK") || !StrCmp(territory, "MO")) return 6;
        if (!StrCmp(territory, "CN") || !StrCmp(territory, "SG")) return 7;
        return 0;
    }
    for (const LanguageIndex& entry : s_languages)
        if (!StrCmp(language, entry.language)) return entry.index;
    return 0;
}

// Only the territory counts, not the language: "fr_CA" and "en_US" both give 0.
int OsHomeRegionOfLocale(const char* locale) {
    char language[8], territory[8];
    if (!PlatLocaleSplit(locale, language, territory)) return -1;
    if (!StrCmp(territory, "US") || !StrCmp(territory, "CA")) return 0;
    if (!StrCmp(territory, "KR")) return 1;
    return -1;
}

// Each code page that OsCodePageOfLocale can return has a case here, so OsGetCodePageGroup does
// not yield 0; the default serves direct callers with other numbers.
unsigned OsCodePageGroupOf(unsigned codePage) {
    switch (codePage) {
    case 932:
        return 5;
    case 936:
        return 4;
    case 949:
        return 2;
    case 950:
        return 3;
    case 1250:
        return 6;
    case 1251:
        return 7;
    case 1252:
        return 1;
    default:
        return 0;
    }
}

unsigned OsGetCodePage() {
    char name[128];
    LocaleName(name, sizeof(name));
    return OsCodePageOfLocale(name);
}

unsigned OsGetCodePageGroup() {
    return OsCodePageGroupOf(OsGetCodePage());
}

unsigned OsGetUserLanguage() {
    char name[128];
    LocaleName(name, sizeof(name));
    return OsUserLanguageOfLocale(name);
}

// Why atomic: set on the main thread at start-up, read by any thread that picks an embedded text.
static std::atomic<unsigned> s_language{0};

void OsSetLanguage(unsigned language) {
    s_language.store(language <= 10 ? language : 0);
}

// Returns what OsSetLanguage stored, which is separate from the locale: OsGetUserLanguage neither
// reads nor changes it.
unsigned OsGetLanguage() {
    return s_language.load();
}

int OsGetHomeRegion() {
    char name[128];
    LocaleName(name, sizeof(name));
    return OsHomeRegionOfLocale(name);
}

void OsGetComputerName(unsigned chars, wchar* dest) {
    ASSERT(dest);
    // With no room for even a terminator, dest is left untouched.
    if (!chars) return;
    // Room for 15 characters and the terminator; the conversion below is bounded by the caller's
    // chars as well.
    char name[16];
    PlatSystemGetComputerName(name, sizeof(name));
    StrFromAnsi(dest, name, chars);
}

void OsGetUserName(unsigned chars, wchar* dest) {
    ASSERT(dest);
    if (!chars) return;
    char name[257];
    PlatSystemGetUserName(name, sizeof(name));
    StrFromAnsi(dest, name, chars);
}

unsigned OsCreateGuid(uint8_t guid[16]) {
    ASSERT(guid);
    // Returns before the version bits are set, so a failed call does not leave something that
    // looks like a version 4 GUID.
    if (!PlatSystemGetRandom(guid, 16)) return 0;
    // The version sits in the high half of byte 7 because the GUID's third field is stored low
    // byte first. A random 0xAB becomes 0x4B here, and 0xFF in byte 8 becomes 0xBF.
    guid[7] = (uint8_t)((guid[7] & 0x0F) | 0x40); // version 4: random
    guid[8] = (uint8_t)((guid[8] & 0x3F) | 0x80); // the standard variant
    return 1;
}

bool OsFileAllowEveryone(const wchar* path) {
    ASSERT(path);
    char native[PLAT_PATH_NATIVE_BYTES];
    // The path must be converted first; when that fails, the file's permissions are not touched
    // and the answer is false.
    return OsPathToNative(path, native) && PlatFileAllowEveryoneRead(native);
}
