// EdMailTest.cpp: the crash report's mail against a fake SMTP server on 127.0.0.1: the dialogue's order,
// continuation lines, the selector byte, dot-stuffing, TLS when offered, the server setting, and the
// time-outs and stop that keep a silent server from hanging it.
#include "Base/Os/Win32/Exe/ErrDump/ErrDump.h"

#include "Base/Os/Tests/EdMailTestSupport.h"
#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Os/Tests/OsTestFolder.h"
#include "Base/Os/Win32/Exe/Exe.h"
#include "Base/Os/Win32/OsReg.h"
#include "Platform/Registry/PlatRegistry.h"
#include "Platform/Registry/PlatRegistryLocal.h"
#include "Platform/Tls/PlatTls.h"
#include "Platform/Tls/PlatTlsLocal.h"

#include <cstdio>
#include <cstring>

namespace {

// Sends crash mails with ErrorMailSend to a fake SMTP server on the local machine and checks what
// the server received and what code came back. CReport supplies the text in a memory area of its
// own, and SendHere sends it and waits for the result, while the tests of the mail thread call
// ErrorMailSend without waiting and poll or close the handle. The server's session runs alongside
// the test, so a test calls Wait before it reads the recorded commands and data. The code is 0 for
// a mail that was taken and 1 for one that failed.
constexpr char SOURCE[] = "Base\\Os\\Tests\\EdMailTest.cpp";
// Far larger than the texts, because the mail also puts its parameters at the end of this area.
constexpr unsigned AREA_BYTES = 65536;
constexpr unsigned TIMEOUT_MS = 10000;

// A crash text in an area of its own, as the crash report hands it over.
class CReport {
public:
    // The area starts as zeros and at most bytes - 1 are copied, so the text stays terminated even
    // when it is too long: 8192 characters in an area of 8192 keep 8191.
    explicit CReport(const std::string& text, unsigned bytes = AREA_BYTES) : m_area(bytes, 0) {
        memcpy(m_area.data(), text.data(), std::min<size_t>(text.size(), bytes - 1));
    }
    // The result points into m_area, so the CReport must outlive its use. SOURCE is a path with
    // backslashes, of which the subject line is expected to show only the file name and the line,
    // as in EdMailTest.cpp:42.
    ErrorMailReport Report(const char* notes) {
        return ErrorMailReport{"Vq", "Assertion", SOURCE, 42, notes, (unsigned)m_area.size(), m_area.data()};
    }
    // Reads the area as it stands after a send, which may have cut the text short.
    const char* Text() const { return m_area.data(); }

private:
    std::vector<char> m_area;
};

// Sends and waits until the mail is over, so no handle comes back and there is nothing to close.
unsigned SendHere(const std::string& server, const char* notes = "", bool includeReply = true,
                  const std::string& text = "*--> Crash <--*\r\nAssertion: x\r\n",
                  unsigned timeoutMs = TIMEOUT_MS) {
    CReport report(text);
    // 99 is neither of the codes the mail gives, so a code that was not written shows up in the
    // comparison.
    unsigned code = 99;
    EXPECT_EQ(ErrorMailSend(report.Report(notes), server.c_str(), timeoutMs, true, includeReply, &code),
              nullptr);
    return code;
}

class EdMail : public ::testing::Test {
protected:
    // Why: the mail goes through the I/O layer; started here, its start-up is not part of the time-outs
    // the tests measure.
    void SetUp() override { ExeInitialize(); }
    // Runs even when an assertion ends a test early, so that a test authority does not stay in
    // force for the tests after it.
    void TearDown() override { PlatTlsSetTestAuthority(nullptr); }
};

// The commands of a session without TLS, in the order they must come. The message itself follows
// "data" and is recorded apart from them, and so is the selector byte.
const std::vector<std::string> PLAIN_DIALOGUE = {"ehlo corvane.invalid",
                                                 "mail from:<noreply@corvane.invalid>",
                                                 "rcpt to:<crashreports@corvane.invalid>", "data", "quit"};

TEST_F(EdMail, TheDialogueRunsInOrderAfterTheSelector) {
    // The reply address is kept by the crash report code, not by the mail, so it has to be set
    // before the send and stays set afterwards.
    ErrorDumpSetReplyAddress(u"player@example.org");
    CFakeSmtp server(SmtpScript{});
    ASSERT_TRUE(server.Bound());
    EXPECT_EQ(SendHere(server.Server(), "It broke.", true, "*--> Crash <--*\r\nAssertion: x\r\n"), 0u);
    server.Wait();
    // The selector byte goes out before any SMTP command.
    EXPECT_EQ(server.firstByte, 8);
    EXPECT_EQ(server.Lines(), PLAIN_DIALOGUE);
    // Compared as a whole, so an extra or missing blank line between the headers, the crash text,
    // the reply section and the notes fails the test.
    EXPECT_EQ(server.data, "From: noreply@corvane.invalid <noreply@corvane.invalid>\r\n"
                           "To: crashreports@corvane.invalid\r\n"
                           "Subject: Error:Assertion Vq (EdMailTest.cpp:42) (notes)\r\n"
                           "Content-Type: text/plain; charset=\"utf-8\"\r\n"
                           "\r\n"
                           "*--> Crash <--*\r\nAssertion: x\r\n"
                           "\r\n*--> Email from <--*\r\nplayer@example.org\r\n"
                           "\r\nUser notes:\r\nIt broke.\r\n"
                           "\r\n");
}

TEST_F(EdMail, SubjectReplySectionAndBodyFollowTheChoices) {
    ErrorDumpSetReplyAddress(u"player@example.org");
    struct Case {
        const char* name;
        const char* notes;
        bool includeReply;
        const char* subject;
        const char* tail; // from the reply section on
    };
    const Case cases[] = {
        {"notes and reply", "slow", true, "Subject: Error:Assertion Vq (EdMailTest.cpp:42) (notes)\r\n",
         "*--> Email from <--*\r\nplayer@example.org\r\n\r\nUser notes:\r\nslow\r\n\r\n"},
        {"no notes: no mark, empty body", "", true, "Subject: Error:Assertion Vq (EdMailTest.cpp:42)\r\n",
         "*--> Email from <--*\r\nplayer@example.org\r\n\r\n\r\n"},
        {"box cleared: the no-reply address", "", false,
         "Subject: Error:Assertion Vq (EdMailTest.cpp:42)\r\n",
         "*--> Email from <--*\r\nnoreply@corvane.invalid\r\n\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeSmtp server(SmtpScript{});
        ASSERT_TRUE(server.Bound());
        EXPECT_EQ(SendHere(server.Server(), c.notes, c.includeReply), 0u);
        server.Wait();
        // The subjects end with their line end, so a "(notes)" mark on a mail without notes would
        // not match.
        EXPECT_NE(server.data.find(c.subject), std::string::npos) << server.data;
        const std::string tail = c.tail;
        // Without this check the subtraction below would wrap around when the data is shorter than
        // the tail.
        ASSERT_GE(server.data.size(), tail.size());
        // Compares the very end of the data, so nothing may follow the tail.
        EXPECT_EQ(server.data.substr(server.data.size() - tail.size()), tail);
    }
}

TEST_F(EdMail, DotsAndBareLineEndsCannotEndTheMessageEarly) {
    CFakeSmtp server(SmtpScript{});
    ASSERT_TRUE(server.Bound());
    // SMTP ends a message at a line holding a single dot, so a dot that begins a line must be
    // doubled: "." becomes ".." and "..two" becomes "...two". A return or line feed on its own
    // becomes a full line end, and the last "." has no line end and must get one. The server
    // records the lines with the dots still doubled.
    const std::string text = "first\r\n.\r\nafter the dot\r\n..two\rlone cr\nlone lf\r\n.";
    // The notes are typed by the user and begin and end with a dot line, so they need the same
    // treatment as the crash text.
    EXPECT_EQ(SendHere(server.Server(), ".\nnotes go on\n.", true, text), 0u);
    server.Wait();
    const std::string& data = server.data;
    EXPECT_NE(data.find("first\r\n..\r\nafter the dot\r\n...two\r\nlone cr\r\nlone lf\r\n..\r\n"),
              std::string::npos)
        << data;
    EXPECT_NE(data.find("User notes:\r\n..\r\nnotes go on\r\n..\r\n"), std::string::npos) << data;
    // Goes through the whole message, headers included: each line feed needs a return before it
    // and each return a line feed after it.
    for (size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '\n') {
            EXPECT_TRUE(i > 0 && data[i - 1] == '\r') << "bare line feed at " << i;
        }
        if (data[i] == '\r') {
            EXPECT_TRUE(i + 1 < data.size() && data[i + 1] == '\n') << "bare return at " << i;
        }
    }
    // The whole message came through: the server got its last command after the data.
    EXPECT_EQ(server.Lines().back(), "quit");
}

TEST_F(EdMail, StarttlsIsTakenWhenOfferedAndEverythingAfterItIsInside) {
    CTestPki pki;
    ASSERT_TRUE(PlatTlsSetTestAuthority(pki.AuthorityPem().c_str()));
    // The certificate has to match the server both by name and by address.
    for (const char* host : {"localhost", "127.0.0.1"}) {
        SCOPED_TRACE(host);
        SmtpScript script;
        script.offerTls = true;
        CFakeSmtp server(script, &pki);
        ASSERT_TRUE(server.Bound());
        EXPECT_EQ(SendHere(server.Server(host), "secret notes"), 0u);
        server.Wait();
        EXPECT_FALSE(server.tlsFailed);
        // The greeting comes twice because an SMTP session starts afresh once TLS is up, and what
        // the server offered before no longer counts.
        const std::vector<std::string> expected = {"ehlo corvane.invalid",
                                                   "starttls",
                                                   "ehlo corvane.invalid",
                                                   "mail from:<noreply@corvane.invalid>",
                                                   "rcpt to:<crashreports@corvane.invalid>",
                                                   "data",
                                                   "quit"};
        EXPECT_EQ(server.Lines(), expected);
        // Commands 0 and 1, the first greeting and "starttls", travel in the clear; from index 2
        // on each one must arrive inside TLS.
        for (size_t i = 0; i < server.commands.size(); ++i)
            EXPECT_EQ(server.commands[i].tls, i >= 2) << server.commands[i].line;
        EXPECT_NE(server.data.find("secret notes"), std::string::npos);
    }
}

TEST_F(EdMail, AServerThatCannotBeVerifiedGetsNothing) {
    CTestPki pki, stranger;
    // The client trusts only the stranger's authority while the server's certificate comes from
    // the other one, so the handshake has to fail.
    ASSERT_TRUE(PlatTlsSetTestAuthority(stranger.AuthorityPem().c_str()));
    SmtpScript script;
    script.offerTls = true;
    CFakeSmtp server(script, &pki);
    ASSERT_TRUE(server.Bound());
    EXPECT_EQ(SendHere(server.Server("localhost"), "secret notes"), 1u);
    server.Wait();
    EXPECT_TRUE(server.tlsFailed);
    // The greeting and "starttls" may have gone out before the handshake, so the check is that no
    // command names a sender: the mail must not fall back to sending in the clear.
    for (const SmtpCommand& command : server.commands)
        EXPECT_EQ(command.line.find("mail from"), std::string::npos);
    EXPECT_TRUE(server.data.empty());
}

TEST_F(EdMail, RepliesInOtherFormsStillLeadThrough) {
    struct Case {
        const char* name;
        SmtpScript script;
        std::vector<std::string> lines;
    };
    // Each script departs from the usual replies in one way: the first refuses "ehlo", so that
    // "helo" must follow, and the second answers with bare codes, which must still count as
    // complete replies.
    SmtpScript helo, bare;
    helo.rejectEhlo = true;
    bare.bareCodes = true;
    const Case cases[] = {
        {"ehlo refused: helo",
         helo,
         {"ehlo corvane.invalid", "helo corvane.invalid", "mail from:<noreply@corvane.invalid>",
          "rcpt to:<crashreports@corvane.invalid>", "data", "quit"}},
        {"codes without text", bare, PLAIN_DIALOGUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeSmtp server(c.script);
        ASSERT_TRUE(server.Bound());
        EXPECT_EQ(SendHere(server.Server()), 0u);
        server.Wait();
        EXPECT_EQ(server.Lines(), c.lines);
    }
}

TEST_F(EdMail, ARefusedRecipientFailsTheMail) {
    SmtpScript script;
    script.rejectRecipient = true;
    CFakeSmtp server(script);
    ASSERT_TRUE(server.Bound());
    EXPECT_EQ(SendHere(server.Server()), 1u);
    server.Wait();
    // The refusal comes before "data", so no part of the message may have been sent.
    EXPECT_TRUE(server.data.empty());
}

TEST_F(EdMail, AStalledServerEndsInTheTimeOut) {
    SmtpScript script;
    script.stall = true;
    CFakeSmtp server(script);
    ASSERT_TRUE(server.Bound());
    // Must exist before the send, since it counts the messages logged while it is there.
    CLogRecorder log;
    // 300 milliseconds replace the usual ten seconds, so the test spends little time on a server
    // that stays silent.
    EXPECT_EQ(SendHere(server.Server(), "", true, "text", 300), 1u);
    EXPECT_EQ(log.Count(LOG_ERROR, "did not take the report"), 1u);
    // The mail gave up and hung up; the server's own, longer wait did not end the session.
    server.Wait();
    EXPECT_TRUE(server.accepted);
    // Tells the two possible ends apart: the client gave up first, rather than the server running
    // out of patience.
    EXPECT_TRUE(server.clientHungUp);
}

TEST_F(EdMail, ClosingStopsAMailThreadThatWaits) {
    SmtpScript script;
    script.stall = true;
    CFakeSmtp server(script);
    ASSERT_TRUE(server.Bound());
    CReport report("text");
    unsigned code = 99;
    // With waiting turned off the call returns at once with a handle, which has to be closed. The
    // minute's time-out is far longer than the test should take, so only the close can end the
    // wait early.
    HErrorMail mail = ErrorMailSend(report.Report(""), server.Server().c_str(), 60000, false, true, &code);
    ASSERT_NE(mail, nullptr);
    // Makes sure that the connection exists before the close; otherwise the mail might be stopped
    // before there is anything to hang up.
    ASSERT_TRUE(server.WaitAccepted());
    EXPECT_FALSE(ErrorMailIsDone(mail, &code));
    // Closing stops the thread that waits out its minute: the server sees the hang-up within its own wait.
    ErrorMailClose(mail);
    server.Wait();
    EXPECT_TRUE(server.clientHungUp);
}

TEST_F(EdMail, TheThreadReportsItsCode) {
    CFakeSmtp server(SmtpScript{});
    ASSERT_TRUE(server.Bound());
    CReport report("text");
    unsigned code = 99;
    HErrorMail mail =
        ErrorMailSend(report.Report(""), server.Server().c_str(), TIMEOUT_MS, false, true, &code);
    ASSERT_NE(mail, nullptr);
    // The server's session ends when the client hangs up; the code follows at once.
    server.Wait();
    while (!ErrorMailIsDone(mail, &code)) std::this_thread::yield();
    // ErrorMailIsDone writes the code when it returns true, so the code is read only after the
    // loop.
    EXPECT_EQ(code, 0u);
    ErrorMailClose(mail);
}

TEST_F(EdMail, ServerStringsAreReadAsThePortNumbersTheyWrite) {
    CFakeSmtp decimal(SmtpScript{}), hex(SmtpScript{}), octal(SmtpScript{});
    char text[64];
    EXPECT_EQ(SendHere(decimal.Server()), 0u);
    // The prefix picks the number base, as in C: port 6112 could also be written 0x17e0 or, with a
    // leading zero, 013740.
    snprintf(text, sizeof(text), "127.0.0.1:0x%x", hex.Port());
    EXPECT_EQ(SendHere(text), 0u);
    snprintf(text, sizeof(text), "127.0.0.1:0%o", octal.Port());
    EXPECT_EQ(SendHere(text), 0u);

    // The port may not be missing, zero, above 65535 or followed by letters, and ":25" names no
    // host. Such a string is refused in the call itself: no handle comes back, although waiting is
    // off, and the code is already 1.
    for (const char* bad : {"127.0.0.1:", "127.0.0.1:0", "127.0.0.1:70000", "127.0.0.1:12ab", ":25", ""}) {
        SCOPED_TRACE(bad);
        CReport report("text");
        unsigned code = 99;
        EXPECT_EQ(ErrorMailSend(report.Report(""), bad, TIMEOUT_MS, false, true, &code), nullptr);
        EXPECT_EQ(code, 1u);
    }
}

TEST_F(EdMail, WithoutAPortTheMailGoesToPort25WithoutTheSelector) {
    SmtpScript script;
    // The server must not expect the selector byte here, or it would take the start of the
    // greeting for it.
    script.selector = false;
    CFakeSmtp server(script, nullptr, 25);
    // Ports below 1024 often need special rights, and a mail server may already hold this one, so
    // failing to get it skips the test.
    if (!server.Bound()) GTEST_SKIP() << "port 25 of 127.0.0.1 cannot be had here";
    EXPECT_EQ(SendHere("127.0.0.1"), 0u);
    server.Wait();
    EXPECT_EQ(server.Lines(), PLAIN_DIALOGUE);
}

TEST_F(EdMail, TheParametersComeFromTheEndOfTheTextsArea) {
    CFakeSmtp server(SmtpScript{});
    ASSERT_TRUE(server.Bound());
    const unsigned bytes = 8192;
    // Fills the area to its last usable byte, so the parameters cannot be stored without giving up
    // some of the text.
    CReport report(std::string(bytes, 'x'), bytes);
    unsigned code = 99;
    EXPECT_EQ(ErrorMailSend(report.Report(""), server.Server().c_str(), TIMEOUT_MS, true, true, &code),
              nullptr);
    EXPECT_EQ(code, 0u);
    server.Wait();
    // The text is cut where the parameters begin, so the mail carries only what comes before them.
    const size_t kept = strlen(report.Text());
    // With 8192 bytes, between 5192 and 6192 characters must be left, so the parameters take
    // somewhere from 2000 to 3000 bytes. The range lets their size change a little without
    // breaking the test.
    EXPECT_LT(kept, bytes - 2000u);
    EXPECT_GT(kept, bytes - 3000u);
    // The reply section must follow the last kept character directly, which shows that no
    // parameter bytes slipped into the mail.
    EXPECT_NE(server.data.find(std::string(kept, 'x') + "\r\n*--> Email from"), std::string::npos);

    // 64 bytes cannot hold the parameters at all, so this send has to fail. The code still holds 0
    // from the send before, so the 1 must be newly written.
    CReport tiny("text", 64);
    EXPECT_EQ(ErrorMailSend(tiny.Report(""), server.Server().c_str(), TIMEOUT_MS, true, true, &code),
              nullptr);
    EXPECT_EQ(code, 1u);
}

TEST_F(EdMail, TheServerIsASettingWithTheBuiltInDefault) {
    COsTestFolder machine, user;
    // Both stores are pointed at empty test folders before the first read, so a setting on the
    // machine running the test cannot hide the default, and the write below does not reach the
    // user's own settings.
    PlatRegSetStoreFolder(PLAT_REG_LOCAL_MACHINE, (machine.Native() + "/").c_str());
    PlatRegSetStoreFolder(PLAT_REG_CURRENT_USER, (user.Native() + "/").c_str());
    char server[160];
    ErrorDumpGetMailServer(server, sizeof(server));
    EXPECT_STREQ(server, "crashmail.corvane.invalid:6112");
    HRegKey key = RegKeyCreate(RegKeyCurrentUser(), u"Software\\Corvane\\Tarnholm", REG_KEY_ALL_ACCESS);
    ASSERT_NE(key, nullptr);
    ASSERT_TRUE(RegSetString(key, u"CrashMailServer", u"mail.example.test:2525"));
    RegKeyClose(key);
    // Asked again without a restart, so the setting must be read on each call and not kept from
    // the first.
    ErrorDumpGetMailServer(server, sizeof(server));
    EXPECT_STREQ(server, "mail.example.test:2525");
    // Ends the redirection while the two folder objects still exist, so later tests do not use
    // their paths.
    PlatRegSetStoreFolder(PLAT_REG_LOCAL_MACHINE, nullptr);
    PlatRegSetStoreFolder(PLAT_REG_CURRENT_USER, nullptr);
}

} // namespace
