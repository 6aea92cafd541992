// VqIniTest.cpp: the settings file: reads, setters, host entries and a file that is not there.
#include "Vq/Main/VqIni.h"

#include "Base/Services/DnsName.h"
#include "Base/Services/Tests/ServicesTestSupport.h"
#include "Base/Services/Url.h"
#include "Net/Msg/Msg.h"

#include <gtest/gtest.h>

namespace {

// Drives the settings by two routes, a UTF-16 file written to a test folder and values set
// directly with VqIniSetString, and checks both the getters and the modules a load feeds: name
// building, web addresses and message keys. Settings and keys are global and outlive a test, so
// the fixture clears them afterwards, and the table-driven tests reset or overwrite them before
// each row. Where errors are counted, the recorder is created just before the calls under test, so
// lines from the setup stay out of the count.
class VqIniTest : public ::testing::Test {
protected:
    // Runs even when a test stops at a failed ASSERT. The key blob and the mixing words are
    // cleared by their own calls because they are held by the message module, not among the
    // settings.
    void TearDown() override {
        VqIniReset();
        MsgSetKeyBlob(0, nullptr);
        MsgSetRc4Mix(nullptr);
    }
};

TEST_F(VqIniTest, ReadsItsSectionsAndAppliesTheBaseNames) {
    CServicesTestFolder folder;
    folder.Write("Vq.ini", ServicesUtf16(u"[Network]\r\nDnsBase0 = test.invalid\r\n"
                                         u"[Hosts]\r\nfile1.test.invalid = 127.0.0.1:6113\r\nbad = host\r\n"
                                         u"[Diag]\r\nPing = 127.0.0.1\r\n"));
    ASSERT_TRUE(VqIniLoad(folder.Wide("Vq.ini").c_str()));
    EXPECT_EQ(std::u16string(VqIniGetString(u"Diag", u"Ping", u"")), u"127.0.0.1");
    wchar name[64];
    // The prefix, the number 1 and DnsBase0 from the file join to file1.test.invalid, the very
    // name the [Hosts] section has an entry for.
    DnsNameBuild(0, u"file", 1, 1, 64, name, 0);
    EXPECT_EQ(std::u16string(name), u"file1.test.invalid");
    NetAddr addr;
    ASSERT_TRUE(VqIniLookupHost(name, &addr, 6112));
    // The entry's own port, 6113, wins over the 6112 passed as the default.
    EXPECT_EQ(NetAddrGetPort(&addr), 6113u);
    CServicesLogRecorder log;
    EXPECT_FALSE(VqIniLookupHost(u"bad", &addr, 6112));
    EXPECT_EQ(log.At(LOG_ERROR).size(), 1u);
    // Looked up after the count, so the one Error line belongs to the malformed "bad" entry alone.
    EXPECT_FALSE(VqIniLookupHost(u"absent", &addr, 6112));
}

TEST_F(VqIniTest, TheWebSectionSetsTheSitesItNames) {
    CServicesTestFolder folder;
    folder.Write("Vq.ini", ServicesUtf16(u"[Web]\r\nWikiSite = https://wiki.ini.test\r\n"
                                         u"PasswordHelpJapanese = https://pw.ini.test/ja\r\n"));
    ASSERT_TRUE(VqIniLoad(folder.Wide("Vq.ini").c_str()));
    // The file names only the Japanese password help, so that language must be current for the
    // setting to show.
    UrlSetLanguage(URL_LANGUAGE_JAPANESE);
    char url[128];
    UrlGet(URL_ID_WIKI, sizeof(url), url);
    // WikiSite replaces just the site; the path /wiki/Main_Page is still added to it. The password
    // help below is taken as a whole address instead.
    EXPECT_STREQ(url, "https://wiki.ini.test/wiki/Main_Page");
    UrlGet(18, sizeof(url), url); // the password help
    EXPECT_STREQ(url, "https://pw.ini.test/ja");
    UrlGet(48, sizeof(url), url); // the store: not named, so its address stays
    EXPECT_STRNE(url, "");
    EXPECT_EQ(std::string(url).find("ini.test"), std::string::npos);
}

TEST_F(VqIniTest, NoFileLeavesEveryDefault) {
    EXPECT_FALSE(VqIniLoad(u"/nonexistent/Vq.ini"));
    EXPECT_EQ(VqIniGetString(u"Network", u"DnsBase0", nullptr), nullptr);
    // Settings can still be set and looked up after a failed load.
    VqIniSetString(u"Hosts", u"auth", u"10.0.0.2");
    NetAddr addr;
    ASSERT_TRUE(VqIniLookupHost(u"auth", &addr, 6112));
    // The value has no port, so the caller's default of 6112 is used.
    EXPECT_EQ(NetAddrGetPort(&addr), 6112u);
}

TEST_F(VqIniTest, TheWebGatesPortDefaultsTo6601) {
    struct Case {
        const wchar* port; // null: no key
        unsigned expected;
        size_t errors;
    };
    // A missing key gives 6601 silently, while a refused value gives 6601 and one Error line.
    // 70000 is past the largest port, 65535, and "80 " is refused for its trailing blank alone.
    const Case cases[] = {
        {nullptr, 6601, 0}, {u"7000", 7000, 0}, {u"x", 6601, 1}, {u"70000", 6601, 1}, {u"0", 6601, 1},
        {u"80 ", 6601, 1},
    };
    for (const Case& c : cases) {
        VqIniReset();
        VqIniSetString(u"Network", u"WebGate", u"gate.test.invalid");
        if (c.port) VqIniSetString(u"Network", u"WebGatePort", c.port);
        CServicesLogRecorder log;
        char host[64];
        unsigned port = 0;
        VqIniGetWebGate(host, sizeof(host), &port);
        EXPECT_STREQ(host, "gate.test.invalid");
        EXPECT_EQ(port, c.expected);
        EXPECT_EQ(log.At(LOG_ERROR).size(), c.errors);
    }
    VqIniReset();
    // Starts as "x" so that the empty result proves the call wrote the buffer when no gate is set.
    char host[64] = "x";
    unsigned port = 0;
    VqIniGetWebGate(host, sizeof(host), &port);
    EXPECT_STREQ(host, "");
    EXPECT_EQ(port, 6601u);
}

// The key stream that a 4-byte key gives under the configured mixing words; empty when none are set.
std::vector<uint8_t> KeyStream() {
    MsgRc4State state;
    const uint8_t key[4] = {1, 2, 3, 4};
    if (!MsgRc4Init(&state, sizeof(key), key)) return {};
    // RC4 xors its stream into the data, so encrypting zeros yields the stream itself.
    std::vector<uint8_t> stream(16, 0);
    MsgRc4Crypt(&state, (unsigned)stream.size(), stream.data(), stream.data());
    return stream;
}

TEST_F(VqIniTest, KeyMaterialIsInstalledOnlyWhenBothValuesAreWhole) {
    std::u16string blobText;
    for (unsigned i = 0; i < MSG_KEY_BLOB_BYTES; ++i) {
        const char digits[] = "0123456789abcdef";
        // High digit first. For i = 40 the product is 280, or 0x118, and the masks keep "18", the
        // same byte as (uint8_t)280.
        blobText += (char16_t)digits[(i * 7) >> 4 & 15];
        blobText += (char16_t)digits[(i * 7) & 15];
    }
    // One comma is followed by a blank and the rest are not; both forms must be accepted.
    const std::u16string mixText = u"01020304, 0A0B0C0D,11121314,21222324,31323334,41424344,51525354,61626364,"
                                   u"71727374,8192A3B4";
    const uint32_t mixWords[MSG_RC4_MIX_WORDS] = {0x01020304, 0x0A0B0C0D, 0x11121314, 0x21222324, 0x31323334,
                                                  0x41424344, 0x51525354, 0x61626364, 0x71727374, 0x8192A3B4};
    // Takes the reference stream from words set directly, then clears them again.
    MsgSetRc4Mix(mixWords);
    const std::vector<uint8_t> expectedStream = KeyStream();
    MsgSetRc4Mix(nullptr);
    std::u16string garbledMix = mixText, shortWordMix = mixText;
    // Offset 7 is the word's last digit: here 0A0B0C0D becomes 0A0B0C0G, and the erase below
    // leaves the seven digits 0A0B0C0.
    garbledMix[garbledMix.find(u"0A0B0C0D") + 7] = u'G';
    shortWordMix.erase(shortWordMix.find(u"0A0B0C0D") + 7, 1);
    // Without commas the whole text counts as a single value, hence "has 1 values" in its row.
    std::u16string blanksMix = mixText;
    for (char16_t& ch : blanksMix)
        if (ch == u',') ch = u' ';
    struct Case {
        const char* name;
        std::u16string blob, mix; // "-": no key
        bool installed;
        std::u16string error; // what the one Error line names
    };
    const Case cases[] = {
        {"whole", blobText, mixText, true, u""},
        {"no keys", u"-", u"-", false, u"[Network] has no ServerKey or ServerKeyMix"},
        {"no mixing words", blobText, u"-", false, u"[Network] ServerKeyMix is missing"},
        {"no key blob", u"-", mixText, false, u"[Network] ServerKey is missing"},
        {"a byte short", blobText.substr(2), mixText, false, u"[Network] ServerKey is not 136 bytes"},
        {"a byte more", blobText + u"00", mixText, false, u"[Network] ServerKey is not 136 bytes"},
        {"not hex", u"zz" + blobText.substr(2), mixText, false, u"[Network] ServerKey is not 136 bytes"},
        {"nine words", blobText, mixText.substr(0, mixText.rfind(u',')), false,
         u"[Network] ServerKeyMix has 9 values"},
        {"eleven words", blobText, mixText + u",00000000", false, u"[Network] ServerKeyMix has 11 values"},
        {"blanks for commas", blobText, blanksMix, false, u"[Network] ServerKeyMix has 1 values"},
        {"a garbled word", blobText, garbledMix, false, u"[Network] ServerKeyMix word 2 is not 8 hex digits"},
        {"a short word", blobText, shortWordMix, false, u"[Network] ServerKeyMix word 2 is not 8 hex digits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What an earlier setting left must not survive a file without whole keys.
        uint8_t stale[MSG_KEY_BLOB_BYTES] = {1};
        MsgSetKeyBlob(sizeof(stale), stale);
        MsgSetRc4Mix(mixWords);
        CServicesTestFolder folder;
        std::u16string text = u"[Network]\r\n";
        if (c.blob != u"-") text += u"ServerKey = " + c.blob + u"\r\n";
        if (c.mix != u"-") text += u"ServerKeyMix = " + c.mix + u"\r\n";
        folder.Write("Vq.ini", ServicesUtf16(text));
        CServicesLogRecorder log;
        // The load succeeds even when the keys are refused; only the Error line and the cleared
        // keys tell.
        ASSERT_TRUE(VqIniLoad(folder.Wide("Vq.ini").c_str()));
        // Must be an ASSERT, because the first line is indexed below.
        ASSERT_EQ(log.At(LOG_ERROR).size(), c.installed ? 0u : 1u);
        if (!c.installed) {
            const std::u16string line = log.At(LOG_ERROR)[0];
            EXPECT_NE(line.find(c.error), std::u16string::npos) << std::string(line.begin(), line.end());
            // 0A0B begins word 2, the damaged one in two rows, so a message quoting the bad word
            // would be caught.
            EXPECT_EQ(line.find(u"0A0B"), std::u16string::npos); // key material never logged
        }
        unsigned bytes = 0;
        const uint8_t* blob = MsgGetServerKeyBlob(&bytes);
        if (!c.installed) {
            EXPECT_EQ(blob, nullptr);
            EXPECT_TRUE(KeyStream().empty());
            // The blob is null here, and the checks below read through it.
            continue;
        }
        ASSERT_EQ(bytes, MSG_KEY_BLOB_BYTES);
        for (unsigned i = 0; i < MSG_KEY_BLOB_BYTES; ++i) ASSERT_EQ(blob[i], (uint8_t)(i * 7)) << i;
        EXPECT_EQ(KeyStream(), expectedStream);
    }
}

TEST_F(VqIniTest, RunningDownloadedProgramsIsOnOnlyForOne) {
    struct Case {
        const wchar* value; // null: no key
        uint32_t expected;
        size_t errors;
    };
    // Anything but "0", "1", an empty value or no key logs one Error and leaves the feature off;
    // even "1 " with its trailing blank does not turn it on.
    const Case cases[] = {
        {nullptr, 0, 0}, {u"0", 0, 0},  {u"1", 1, 0}, {u"yes", 0, 1},
        {u"2", 0, 1},    {u"1 ", 0, 1}, {u"", 0, 0}, // an empty value reads as none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        VqIniReset();
        if (c.value) VqIniSetString(u"Update", u"RunDownloadedProgram", c.value);
        CServicesLogRecorder log;
        EXPECT_EQ(VqIniGetRunDownloadedProgram(), c.expected);
        EXPECT_EQ(log.At(LOG_ERROR).size(), c.errors);
    }
}

TEST_F(VqIniTest, PostProcessingIsSetOnlyByZeroOrOne) {
    struct Case {
        const wchar* value; // null: no key
        int32_t expected;
        size_t errors;
    };
    // -1 means not set, distinct from an explicit 0, so a value such as "on" or "2" logs an Error
    // and does not switch post-processing off.
    const Case cases[] = {
        {nullptr, -1, 0}, {u"0", 0, 0}, {u"1", 1, 0}, {u"on", -1, 1}, {u"2", -1, 1}, {u"", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        // Without this, the row with no key would read the value of the row before it.
        VqIniReset();
        if (c.value) VqIniSetString(u"Graphics", u"PostProcess", c.value);
        CServicesLogRecorder log;
        EXPECT_EQ(VqIniGetPostProcess(), c.expected);
        EXPECT_EQ(log.At(LOG_ERROR).size(), c.errors);
    }
}

} // namespace
