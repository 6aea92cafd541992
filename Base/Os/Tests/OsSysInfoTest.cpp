// OsSysInfoTest.cpp: the system record's layout and contents, the DirectX and locale tables, the user's
// names, GUIDs, and the permissions given to files beside the program.
#include "Base/Os/Win32/OsSysInfo.h"

#include "Base/Os/Tests/OsTestFolder.h"
#include "Base/Os/Win32/OsSysLocal.h"
#include "Base/Rtl/Str.h"
#include "Platform/Locale/PlatLocale.h"
#include "Platform/Locale/PlatLocaleFake.h"
#include "Platform/System/PlatSystem.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <sys/stat.h>
#include <sys/utsname.h>

namespace {

// Checks the system record and the smaller queries around it: DirectX codes, locale tables, names,
// GUIDs, file permissions and the process language. The record test first hands in display and
// sound details, then has OsGetSysInfo combine them with what the platform reports. Most other
// tests run tables of inputs with their expected results. The faked locale and the process
// language are shared state, so the tests that change them put a neutral value back at the end.
TEST(OsSysInfo, RecordIsFilled) {
    OsDisplayInfo display = {0x10DE, 0x1234, 4096, "Stand-in adapter", "driver-1.2.3"};
    OsSetDisplayInfo(&display);
    OsSetSoundInfo("A sound device with a long name", "Speakers", 0x123, 0x45, 0x6);

    OsSysInfo info;
    // Filling the record with 0xAB first means that the fields expected to be 0 must really have
    // been written.
    memset(&info, 0xAB, sizeof(info));
    OsGetSysInfo(&info);
    EXPECT_EQ(info.version, 3);
    EXPECT_EQ(info.zero0, 0);
    EXPECT_EQ(info.size, 180);
    EXPECT_EQ(info.processors, PlatSystemGetProcessorCount());
    PlatCpuId cpu;
    PlatSystemGetCpuId(&cpu);
    // cpuVendor is read as exactly 12 characters, with no terminating zero assumed.
    EXPECT_EQ(std::string(info.cpuVendor, 12), std::string(cpu.vendor));
    for (char ch : info.cpuVendor) EXPECT_TRUE(isprint((unsigned char)ch));
    EXPECT_EQ(info.cpuSignature, cpu.signature & 0xFFF);
    EXPECT_TRUE(info.cpuFeatures & OS_CPU_SSE2); // every 64-bit processor has it
    EXPECT_TRUE(info.cpuFeatures & OS_CPU_TSC);
    EXPECT_GT(info.cpuMhz, 100);
    unsigned major, minor;
    ASSERT_TRUE(PlatSystemGetOsVersion(&major, &minor));
    EXPECT_EQ(info.osMajor, major);
    EXPECT_EQ(info.osMinor, minor);
    EXPECT_EQ(info.zero1, 0);
    EXPECT_GT(info.physicalMiB, 0u);
    EXPECT_EQ(info.directX, OS_DIRECTX_9);
    EXPECT_EQ(info.zero2, 0);
    EXPECT_EQ(info.displayFirstId, 0x10DEu);
    EXPECT_EQ(info.displaySecondId, 0x1234u);
    EXPECT_EQ(info.displayMemoryMiB, 4096u);
    EXPECT_STREQ(info.displayDescription, "Stand-in adapter");
    EXPECT_STREQ(info.displayDriver, "driver-1.2.3");
    // The 24 places include the terminating zero, so 23 characters of the name remain.
    EXPECT_STREQ(info.soundName, "A sound device with a l"); // 24 places
    EXPECT_STREQ(info.soundOutput, "Speakers");
    // The third number takes the low 4 bits, the first the next 12, and the second starts at bit
    // 16: 0x6, 0x123 and 0x45 give 0x451236.
    EXPECT_EQ(info.soundPacked, 0x6u | (0x123u | 0x45u << 12) << 4);
}

TEST(OsSysInfo, DirectXCodes) {
    auto v = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        return OsFileVersion{a << 16 | b, c << 16 | d};
    };
    const OsFileVersion none = {0, 0};
    struct Case {
        OsFileVersion d3d9, d3d8, ddraw;
        uint16_t code;
    };
    const Case cases[] = {
        {v(5, 3, 2600, 2180), none, none, OS_DIRECTX_9},
        {none, v(4, 8, 1, 881), none, OS_DIRECTX_8_1},
        {none, v(4, 8, 1, 901), none, OS_DIRECTX_8_1B},
        {none, v(5, 1, 2600, 881), none, OS_DIRECTX_8_1},
        {none, v(4, 8, 2, 0), none, OS_DIRECTX_8_1B}, // a later build decides
        {none, v(4, 8, 1, 880), v(4, 8, 0, 400), OS_DIRECTX_8_0},
        {none, v(6, 0, 0, 0), none, OS_DIRECTX_NONE}, // another major never counts
        {none, none, v(5, 1, 2258, 399), OS_DIRECTX_NONE},
        {none, none, none, OS_DIRECTX_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(OsDirectXCode(c.d3d9, c.d3d8, c.ddraw), c.code);
    }
}

TEST(OsSysInfo, LocaleTables) {
    struct Case {
        const char* locale;
        unsigned language, codePage, group;
        int region;
    };
    // Language 0 is also the answer for locales without a number of their own, so cs_CZ and uk_UA
    // share it but differ in code page. The part after "@" can matter: sr_RS gives 1251,
    // sr_RS@latin 1250. Region is 0 for the two English rows, 1 for Korean and -1 elsewhere.
    const Case cases[] = {
        {"en_US.UTF-8", 0, 1252, 1, 0},  {"en_CA", 0, 1252, 1, 0},
        {"nl_NL.UTF-8", 0, 1252, 1, -1}, {"ko_KR.UTF-8", 1, 949, 2, 1},
        {"fr_FR@euro", 2, 1252, 1, -1},  {"de_DE", 3, 1252, 1, -1},
        {"it_IT", 4, 1252, 1, -1},       {"es_ES", 5, 1252, 1, -1},
        {"ca_ES.UTF-8", 5, 1252, 1, -1}, {"eu_ES", 5, 1252, 1, -1},
        {"gl_ES", 5, 1252, 1, -1},       {"zh_TW.UTF-8", 6, 950, 3, -1},
        {"zh_HK", 6, 950, 3, -1},        {"zh_MO", 6, 950, 3, -1},
        {"zh_CN.UTF-8", 7, 936, 4, -1},  {"zh_SG", 7, 936, 4, -1},
        {"ja_JP.UTF-8", 8, 932, 5, -1},  {"pl_PL", 9, 1250, 6, -1},
        {"cs_CZ", 0, 1250, 6, -1},       {"ru_RU.UTF-8", 10, 1251, 7, -1},
        {"uk_UA", 0, 1251, 7, -1},       {"sr_RS@latin", 0, 1250, 6, -1},
        {"sr_RS", 0, 1251, 7, -1},       {"C", 0, 1252, 1, -1},
        {"POSIX", 0, 1252, 1, -1},       {"", 0, 1252, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(OsUserLanguageOfLocale(c.locale), c.language);
        EXPECT_EQ(OsCodePageOfLocale(c.locale), c.codePage);
        // Uses the expected code page, not the one just computed, so a fault in one table does not
        // show up as a failure in the other.
        EXPECT_EQ(OsCodePageGroupOf(c.codePage), c.group);
        EXPECT_EQ(OsHomeRegionOfLocale(c.locale), c.region);
    }
    EXPECT_EQ(OsCodePageGroupOf(437), 0u);

    // The queries read the user's locale.
    PlatLocaleSetFake("ko_KR.UTF-8");
    EXPECT_EQ(OsGetUserLanguage(), 1u);
    EXPECT_EQ(OsGetCodePage(), 949u);
    EXPECT_EQ(OsGetCodePageGroup(), 2u);
    EXPECT_EQ(OsGetHomeRegion(), 1);
    // The fake holds for the whole process; null takes it away before other tests run.
    PlatLocaleSetFake(nullptr);
}

TEST(OsSysInfo, Names) {
    struct utsname name;
    ASSERT_EQ(uname(&name), 0);
    wchar computer[64];
    OsGetComputerName(arrsize(computer), computer);
    std::string host(name.nodename);
    // The buffer has 64 places, so the cut at 15 characters is the function's own limit.
    EXPECT_EQ(OsTestNarrow(computer), host.substr(0, 15));
    wchar user[300];
    OsGetUserName(arrsize(user), user);
    EXPECT_GT(StrLen(user), 0u);
    wchar small[3] = u"##";
    // With one place there is room only for the terminating zero, whatever the user's name is.
    OsGetUserName(1, small);
    EXPECT_EQ(small[0], 0);
}

TEST(OsSysInfo, GuidsAreNewAndVersionFour) {
    uint8_t a[16], b[16];
    ASSERT_EQ(OsCreateGuid(a), 1u);
    ASSERT_EQ(OsCreateGuid(b), 1u);
    EXPECT_NE(memcmp(a, b, 16), 0);
    // The version is in the high half of byte 7, not byte 6, because the GUID's third field is
    // stored low byte first. The top two bits of byte 8 must be binary 10.
    EXPECT_EQ(a[7] >> 4, 4);
    EXPECT_EQ(a[8] >> 6, 2);
}

TEST(OsSysInfo, AllowEveryoneNeverGrantsWriting) {
    COsTestFolder folder;
    ASSERT_TRUE(folder.Ok());
    struct Case {
        const char* name;
        mode_t before, after;
    };
    // Reading is opened to all, and running too where the owner may run the file: 0700 becomes
    // 0755. Write bits are not added, but those already there stay, as 0666 shows.
    const Case cases[] = {{"data", 0600, 0644}, {"program", 0700, 0755}, {"shared", 0666, 0666}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.WriteFile(c.name);
        // The mode is set explicitly because the one a new file gets depends on the process's
        // umask.
        ASSERT_EQ(chmod(folder.Native(c.name).c_str(), c.before), 0);
        EXPECT_TRUE(OsFileAllowEveryone(folder.Wide(c.name).c_str()));
        struct stat info;
        ASSERT_EQ(stat(folder.Native(c.name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, c.after);
    }
    EXPECT_FALSE(OsFileAllowEveryone(folder.Wide("missing").c_str()));
}

} // namespace

TEST(OsSetLanguage, KeepsTheProcessLanguageWithinItsRange) {
    // The range is 0 to 10. 11 is tried while 10 is in force, so the 0 that follows shows that a
    // bad number resets the language instead of leaving it. The last row leaves 0 behind.
    const unsigned cases[][2] = {{3, 3}, {10, 10}, {11, 0}, {0xFFFFFFFF, 0}, {0, 0}};
    for (const auto& c : cases) {
        OsSetLanguage(c[0]);
        EXPECT_EQ(OsGetLanguage(), c[1]) << c[0];
    }
}
