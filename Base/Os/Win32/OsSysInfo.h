// OsSysInfo.h: what the client tells about the machine and the user: the system record, the processor,
// the code page, language and country, the computer's and the user's names, and new GUIDs.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstddef>
#include <cstdint>

// The system record: 180 bytes, little-endian, fields in this order (the login sends them one by one).
struct OsSysInfo {
    uint8_t version; // 3
    uint8_t zero0;
    uint16_t size; // 180
    uint16_t processors;
    uint16_t cpuFeatures;  // OS_CPU_... bits
    uint16_t cpuMhz;       // 0 without a time-stamp counter
    uint16_t cpuSignature; // stepping bits 0-3, model 4-7, family 8-11
    char cpuVendor[12];    // not terminated
    uint8_t osMajor;
    uint8_t osMinor;
    uint16_t zero1;
    uint32_t osBuild;
    uint32_t physicalMiB;
    uint16_t directX; // OS_DIRECTX_... code
    uint16_t zero2;
    uint32_t displaySecondId; // as the display layer reported it
    uint32_t displayFirstId;
    uint32_t displayMemoryMiB;
    char displayDescription[64];
    char displayDriver[20];
    char soundName[24]; // as the sound layer reported it
    char soundOutput[16];
    uint32_t soundPacked;
};
static_assert(sizeof(OsSysInfo) == 180);
static_assert(offsetof(OsSysInfo, cpuVendor) == 12 && offsetof(OsSysInfo, osBuild) == 28);
static_assert(offsetof(OsSysInfo, physicalMiB) == 32 && offsetof(OsSysInfo, directX) == 36);
static_assert(offsetof(OsSysInfo, displaySecondId) == 40 && offsetof(OsSysInfo, displayDescription) == 52);
static_assert(offsetof(OsSysInfo, displayDriver) == 116 && offsetof(OsSysInfo, soundName) == 136);
static_assert(offsetof(OsSysInfo, soundOutput) == 160 && offsetof(OsSysInfo, soundPacked) == 176);

// Processor feature bits of the record.
enum : uint16_t {
    OS_CPU_3DNOW = 0x0001,
    OS_CPU_CMOV = 0x0002,
    OS_CPU_SPEEDSTEP = 0x0004,
    OS_CPU_HTT = 0x0008,
    OS_CPU_MMX = 0x0010,
    OS_CPU_SERIAL = 0x0020,
    OS_CPU_SSE = 0x0040,
    OS_CPU_SSE2 = 0x0080,
    OS_CPU_SSE3 = 0x0100,
    OS_CPU_TSC = 0x0200,
};

// Graphics interface generations of the record.
enum : uint16_t {
    OS_DIRECTX_NONE = 0,
    OS_DIRECTX_8_0 = 0x8020,
    OS_DIRECTX_8_1 = 0x8120,
    OS_DIRECTX_8_1B = 0x8161,
    OS_DIRECTX_9 = 0x9020,
};

// Fills the whole record. Measures the processor's clock for at least 100 ms unless measureClock is false
// (cpuMhz is then 0). Any thread.
void OsGetSysInfo(OsSysInfo* info, bool measureClock = true);
// The processor part alone: feature bits, the 12-character vendor (not terminated) and the signature.
void OsGetCpuInfo(uint16_t* features, char vendor[12], uint16_t* signature);

// A file's version {most significant, least significant}; false and {0, 0} when the file has none.
// Program files here carry no version block, so this answers false.
struct OsFileVersion {
    uint32_t ms;
    uint32_t ls;
};
bool OsGetFileVersion(const wchar* fileName, OsFileVersion* version);

// What the display layer reports of the adapter in use (92 bytes).
struct OsDisplayInfo {
    uint32_t firstId;
    uint32_t secondId;
    uint32_t videoMemoryMiB;
    char description[64];
    char driver[16];
};
static_assert(sizeof(OsDisplayInfo) == 92);
void OsSetDisplayInfo(const OsDisplayInfo* display);
// What the sound layer reports: texts cut to 24 and 16 bytes, packed word r | (p | q << 12) << 4.
void OsSetSoundInfo(const char* name, const char* outputName, uint32_t p, uint32_t q, uint32_t r);

// Group of the code page of the user's language: 1252 -> 1, 949 -> 2, 950 -> 3, 936 -> 4, 932 -> 5,
// 1250 -> 6, 1251 -> 7, others 0.
unsigned OsGetCodePageGroup();
// The code page of the user's language (from the locale's language and territory).
unsigned OsGetCodePage();
// The user's language: 0 English and all others, 1 Korean, 2 French, 3 German, 4 Italian, 5 Spanish
// (Catalan, Basque, Galician), 6 traditional Chinese, 7 simplified Chinese, 8 Japanese, 9 Polish, 10 Russian.
unsigned OsGetUserLanguage();
// The process language of the embedded texts: set at start-up and again when the interface language changes
// (outside 0..10 stores 0); 0 until set.
void OsSetLanguage(unsigned language);
unsigned OsGetLanguage();
// The user's country: 0 United States or Canada, 1 Korea, -1 others.
int OsGetHomeRegion();

// The computer's name (at most 15 characters) and the user's login name (at most 256), empty on failure.
void OsGetComputerName(unsigned chars, wchar* dest);
void OsGetUserName(unsigned chars, wchar* dest);

// A new random GUID: 1; 0 with 16 zero bytes when the system's random source fails.
unsigned OsCreateGuid(uint8_t guid[16]);

// Leaves a file the program wrote beside its executable readable (and runnable when it is) by every user.
// Why it does not open it to writing by all: another account could then replace the program. False when
// the file cannot be changed.
bool OsFileAllowEveryone(const wchar* path);
