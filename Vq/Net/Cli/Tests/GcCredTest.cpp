// GcCredTest.cpp: the stored login through the in-memory credential store: the records each call posts,
// a store that does not answer, and logins that do not fit record 210's fields.
#include "Vq/Net/Cli/Tests/GcTestSupport.h"

#include "Base/Os/Win32/OsCredLocal.h"
#include "Base/Rtl/Product.h"
#include "Platform/Cred/PlatCredMemory.h"

namespace {

// Reads a fixed field of chars characters up to its first zero. Data too short for the whole field
// gives an empty text, since the buffer then stays all zeros.
std::u16string CredentialTextAt(const std::string& data, size_t offset, size_t chars) {
    std::u16string text(chars, u'\0');
    if (data.size() >= offset + 2 * chars) memcpy(text.data(), data.data() + offset, 2 * chars);
    return text.substr(0, text.find(u'\0'));
}

class GcCredTest : public GcTest {
protected:
    void SetUp() override {
        GcTest::SetUp();
        OsCredSetStore(&m_store);
        StartPeer();
        UseFixedServer();
        StartClient();
    }
    void TearDown() override {
        // The base teardown runs while the store is still set; the pointer is cleared afterwards,
        // before m_store is destroyed with the fixture.
        GcTest::TearDown();
        OsCredSetStore(nullptr);
    }
    // Runs call on the game thread; the record of type it posted.
    GcRecord Call(const std::function<void()>& call, uint32_t type) {
        // Without this, WaitRecord could return a record of the same type left by an earlier call.
        g_gcRecords.clear();
        OnGameThread(call);
        return WaitRecord(type);
    }
    CPlatCredMemoryStore m_store;
};

TEST_F(GcCredTest, ALoginIsWrittenReadAndDeleted) {
    EXPECT_EQ(Call([] { GcCredentialsWrite(u"Player@Example.org", u"correct horse"); }, 211).Word(0), 0u);
    const GcRecord read = Call([] { GcCredentialsRead(); }, 210);
    // The layout adds up to 336 bytes: the result word, 64 name characters at 4, 101 password
    // characters at 132, and two zero bytes at 334.
    ASSERT_EQ(read.data.size(), 336u);
    EXPECT_EQ(read.Word(0), 0u);
    EXPECT_EQ(CredentialTextAt(read.data, 4, 64), u"Player@Example.org");
    EXPECT_EQ(CredentialTextAt(read.data, 132, 101), u"correct horse");
    EXPECT_EQ(read.data.substr(334), std::string(2, '\0'));

    EXPECT_EQ(Call([] { GcCredentialsDelete(); }, 212).Word(0), 0u);
    const GcRecord none = Call([] { GcCredentialsRead(); }, 210);
    ASSERT_EQ(none.data.size(), 336u);
    EXPECT_EQ(none.Word(0), 254u);
    EXPECT_EQ(none.data.substr(4), std::string(332, '\0'));
    EXPECT_EQ(Call([] { GcCredentialsDelete(); }, 212).Word(0), 256u);
}

TEST_F(GcCredTest, WithoutAStoreNothingIsKept) {
    EXPECT_EQ(GcCredentialsSupported(), 1);
    // Support is asked anew on each call, so the change shows while the client runs. A read then
    // gives 254, the same result as for a login that does not exist.
    m_store.available = false;
    EXPECT_EQ(GcCredentialsSupported(), 0);
    EXPECT_EQ(Call([] { GcCredentialsWrite(u"name", u"secret"); }, 211).Word(0), 255u);
    EXPECT_EQ(Call([] { GcCredentialsRead(); }, 210).Word(0), 254u);
}

TEST_F(GcCredTest, ALoginThatDoesNotFitItsFieldsIsRefused) {
    // Each text is exactly as long as its field, 64 and 101 characters, which leaves no room for
    // the terminating zero.
    const std::u16string name64(64, u'n'), password101(101, u'p');
    CLogRecorder log;
    EXPECT_EQ(Call([&] { GcCredentialsWrite(name64.c_str(), u"pw"); }, 211).Word(0), 255u);
    EXPECT_EQ(Call([&] { GcCredentialsWrite(u"name", password101.c_str()); }, 211).Word(0), 255u);
    // Both logins are turned down before anything reaches the store.
    EXPECT_EQ(m_store.writes, 0u);
    EXPECT_EQ(log.Count(LOG_ERROR, "GcCredentialsWrite"), 2u);

    // One stored by another program: reported as absent rather than cut.
    std::string blob;
    for (char16_t ch : password101) blob.append((const char*)&ch, 2);
    // Plant puts the 202-byte password straight into the store, past the length check in
    // GcCredentialsWrite, so that the read has to do its own.
    m_store.Plant(ProductName(), u"name", (const uint8_t*)blob.data(), (unsigned)blob.size());
    const GcRecord read = Call([] { GcCredentialsRead(); }, 210);
    EXPECT_EQ(read.Word(0), 254u);
    EXPECT_EQ(read.data.substr(4), std::string(332, '\0'));
    EXPECT_EQ(log.Count(LOG_ERROR, "GcCredentialsRead"), 1u);
}

} // namespace
