// SspiTest.cpp: the security context over the scripted package and the stand-in.
#include "Net/Sspi/SspiFake.h"

#include <gtest/gtest.h>

namespace {

class SspiTest : public testing::Test {
protected:
    void SetUp() override { SspiFakeInstall(&m_fake); }
    void TearDown() override { SspiSetPackageApi(nullptr); }
    SspiFakeState m_fake;
};

// Builds the string from the count, as a token is raw bytes with no terminator to stop at.
std::string Bytes(const TArray<uint8_t>& token) {
    return std::string((const char*)token.Ptr(), token.Count());
}

TEST_F(SspiTest, ClientExchangeContinuesThenCompletes) {
    m_fake.steps = {{SEC_I_CONTINUE_NEEDED, "negotiate"}, {SEC_E_OK, "authenticate"}};
    SspiContext* context = SspiCreate("NTLM", SSPI_KIND_CLIENT);
    ASSERT_EQ(context->AcquireDefaultCredentials(), SSPI_OK);
    EXPECT_EQ(m_fake.acquireUse, SECPKG_CRED_OUTBOUND);
    EXPECT_FALSE(m_fake.acquireHadIdentity);

    TArray<uint8_t> token;
    // Starts at the opposite of the expected value, so the check below proves that Step wrote it.
    bool done = true;
    EXPECT_EQ(context->Step(SspiBuffer{0, nullptr}, &token, &done), SSPI_OK);
    EXPECT_FALSE(done);
    EXPECT_EQ(Bytes(token), "negotiate");
    EXPECT_FALSE(m_fake.inputGiven[0]); // an empty first input passes no input description

    char challenge[] = "challenge";
    EXPECT_EQ(context->Step(SspiBuffer{9, challenge}, &token, &done), SSPI_OK);
    EXPECT_TRUE(done);
    EXPECT_EQ(Bytes(token), "authenticate");
    EXPECT_TRUE(m_fake.inputGiven[1]);
    EXPECT_EQ(m_fake.inputs[1], "challenge");
    // Two steps but one context: the second step continued the first one's.
    EXPECT_EQ(m_fake.contextsCreated, 1u);
    // Checked before the delete, so the package's buffers must go back during the steps and not
    // wait for the destructor.
    EXPECT_EQ(m_fake.buffersLive, 0u);

    delete context;
    EXPECT_EQ(m_fake.contextsDeleted, 1u);
    EXPECT_EQ(m_fake.credentialsFreed, 1u);
}

TEST_F(SspiTest, StepStatusesMapToErrorCodes) {
    struct Case {
        int32_t status;
        unsigned result;
        bool done;
    };
    // Both success statuses give SSPI_OK, so only done tells a finished exchange from one that
    // needs another round.
    const Case cases[] = {
        {SEC_E_OK, SSPI_OK, true},
        {SEC_I_CONTINUE_NEEDED, SSPI_OK, false},
        {SEC_E_LOGON_DENIED, SSPI_LOGON_DENIED, false},
        {(int32_t)0x8009030E, SSPI_FAILED, false}, // no credentials
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        m_fake.steps = {{c.status, ""}};
        SspiFakeInstall(&m_fake);
        SspiContext* context = SspiCreate("NTLM", SSPI_KIND_SERVER);
        TArray<uint8_t> token;
        // A stale byte, so that the zero count below shows the output was cleared and not just
        // left alone.
        token.Add(7);
        bool done = !c.done;
        EXPECT_EQ(context->Step(SspiBuffer{0, nullptr}, &token, &done), c.result);
        EXPECT_EQ(done, c.done);
        EXPECT_EQ(token.Count(), 0u); // no token from the package empties the output
        delete context;
    }
}

TEST_F(SspiTest, NoFirstStepDeletesNoContext) {
    SspiContext* context = SspiCreate("NTLM", SSPI_KIND_CLIENT);
    char user[] = "player";
    // The length 6 leaves out the terminator of "player"; a user name alone, with null domain and
    // password, still counts as an identity.
    EXPECT_EQ(context->AcquireCredentials(user, 6, nullptr, 0, nullptr, 0), SSPI_OK);
    EXPECT_TRUE(m_fake.acquireHadIdentity);
    delete context;
    EXPECT_EQ(m_fake.contextsDeleted, 0u);
    EXPECT_EQ(m_fake.credentialsFreed, 1u);
}

// A refused acquire yields no credentials, so the destructor has nothing to free.
TEST_F(SspiTest, RefusedCredentialsAreNotFreed) {
    m_fake.acquireStatus = SEC_E_SECPKG_NOT_FOUND;
    SspiContext* context = SspiCreate("NTLM", SSPI_KIND_CLIENT);
    EXPECT_EQ(context->AcquireDefaultCredentials(), SSPI_FAILED);
    delete context;
    EXPECT_EQ(m_fake.credentialsFreed, 0u);
}

TEST_F(SspiTest, QueriesCopyNamesAndSessionKey) {
    m_fake.steps = {{SEC_E_OK, ""}};
    m_fake.userName = "DOMAIN\\player";
    SspiContext* context = SspiCreate("NTLM", SSPI_KIND_SERVER);
    TArray<uint8_t> token;
    bool done;
    context->Step(SspiBuffer{0, nullptr}, &token, &done);
    TArray<char> name;
    EXPECT_EQ(context->QueryNames(&name), SSPI_OK);
    EXPECT_STREQ(name.Ptr(), "DOMAIN\\player");
    TArray<uint8_t> key;
    EXPECT_EQ(context->QuerySessionKey(&key), SSPI_NO_SESSION_KEY);
    // Set on the live context: the earlier refusal must not be remembered, and the same query now
    // succeeds.
    m_fake.sessionKey = "0123456789abcdef";
    EXPECT_EQ(context->QuerySessionKey(&key), SSPI_OK);
    EXPECT_EQ(Bytes(key), "0123456789abcdef");
    EXPECT_EQ(m_fake.buffersLive, 0u);
    delete context;
}

TEST(SspiStandIn, RefusesEveryCall) {
    SspiContext* context = SspiCreate("NTLM", SSPI_KIND_CLIENT);
    EXPECT_EQ(context->AcquireDefaultCredentials(), SSPI_FAILED);
    TArray<uint8_t> token;
    bool done = true;
    EXPECT_EQ(context->Step(SspiBuffer{0, nullptr}, &token, &done), SSPI_FAILED);
    EXPECT_FALSE(done);
    TArray<char> name;
    EXPECT_EQ(context->QueryNames(&name), SSPI_FAILED);
    delete context;
}

} // namespace
