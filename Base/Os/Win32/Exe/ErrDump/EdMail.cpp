// EdMail.cpp: the crash report's mail: its parameters carved from the crash text's area, and the SMTP
// dialogue on a thread of its own over the I/O layer's host lookup and socket, every wait bounded by the
// mail's deadline.
#include "Base/Os/Win32/Exe/ErrDump/ErrDumpLocal.h"

#include "Base/Os/Win32/Exe/ExeAddr.h"
#include "Base/Os/Win32/Exe/Nt/NtSock.h"
#include "Base/Os/Win32/OsReg.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"
#include "Platform/Clock/PlatClock.h"
#include "Platform/Kernel/PlatEvent.h"
#include "Platform/Kernel/PlatThread.h"
#include "Platform/Tls/PlatTls.h"

#include <atomic>
#include <mutex>
#include <new>

namespace {

// The maker's addresses. The server is a setting, which an installation sets to the maker's crash-report
// server; the default names a reserved domain that never resolves.
// Why: a report can hold what the player just typed, so without a configured server it must go nowhere.
constexpr char DEFAULT_SERVER[] = "crashmail.corvane.invalid:6112";
constexpr char MAIL_DOMAIN[] = "corvane.invalid";
constexpr char NO_REPLY[] = "noreply@corvane.invalid";
constexpr char RECIPIENTS[] = "crashreports@corvane.invalid";
constexpr wchar SETTINGS_KEY[] = u"Corvane\\%s";
constexpr wchar SERVER_SETTING[] = u"CrashMailServer";

constexpr unsigned HOST_BYTES = 128;
constexpr unsigned REPLY_BYTES = 128;
constexpr unsigned SUBJECT_BYTES = 512;
constexpr unsigned BODY_BYTES = 1554;
constexpr unsigned REPLY_BUFFER = 1460;
constexpr unsigned MAX_TARGETS = 8;                              // addresses of the server tried in turn
constexpr unsigned RECEIVED_BYTES = 4 * IO_SOCKET_RECEIVE_BYTES; // received, not yet read by the dialogue
constexpr uint8_t SELECTOR = 8;
constexpr unsigned SMTP_PORT = 25;
constexpr int RUNNING = -1;

char s_replyAddress[REPLY_BYTES] = "noreply@corvane.invalid";
std::mutex s_replyLock;

// What the mail thread's connection takes in, on its stack for as long as it runs (the crash text's area
// has no room for it).
struct MailIo {
    NetAddr targets[MAX_TARGETS];
    uint8_t received[RECEIVED_BYTES];
};

} // namespace

// The mail's parameters and its thread's control, in the last bytes of the crash text's area.
struct ErrorMail {
    const char* text;
    uint32_t port;
    char host[HOST_BYTES];
    char reply[REPLY_BYTES];
    char subject[SUBJECT_BYTES];
    char body[BODY_BYTES];
    unsigned timeoutMs;
    std::atomic<int> code;
    PlatThread* thread;

    // Between the mail thread, the I/O layer's notifications and ErrorMailClose, under lock; every change
    // sets changed, which only the mail thread waits for.
    std::mutex lock;
    CPlatEvent changed{false};
    bool stop;
    bool looked;          // the lookup answered
    bool connected;       // the connect answered (sock set when it connected)
    bool closed;          // the socket's last notification came: it may be deleted
    unsigned targetCount; // in io->targets
    NtSocket* sock;
    unsigned receivedBytes; // in io->received
    MailIo* io;
};

namespace {

// A reply line matches when each pattern character equals the line's or is "?"; a line that ends where
// the pattern has its final blank reads as if the blank were there (a bare "250" is a whole reply).
bool Matches(const char* line, const char* pattern) {
    for (unsigned i = 0; pattern[i]; ++i) {
        if (!line[i]) return pattern[i] == ' ' && !pattern[i + 1];
        if (pattern[i] != '?' && pattern[i] != line[i]) return false;
    }
    return true;
}

// Waits until ready answers true (under the mail's lock): false when the mail was stopped or the deadline
// passed first.
template <typename FReady> bool WaitUntil(ErrorMail* mail, uint32_t deadline, FReady ready) {
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(mail->lock);
            if (ready()) return true;
            if (mail->stop) return false;
        }
        const int32_t left = (int32_t)(deadline - PlatClockTickMs());
        if (left <= 0) return false;
        mail->changed.Wait((unsigned)left);
    }
}

// Waits, without a time limit and whether stopped or not, for an answer that the I/O layer promises.
template <typename FReady> void AwaitAnswer(ErrorMail* mail, FReady ready) {
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(mail->lock);
            if (ready()) return;
        }
        mail->changed.Wait(PLAT_WAIT_INFINITE);
    }
}

// The connection: plain, or TLS once the server agreed to it.
class CConn {
public:
    CConn(ErrorMail* mail, uint32_t deadline) : m_mail(mail), m_deadline(deadline) {}
    ~CConn() { PlatTlsClose(m_tls); }

    bool Send(const void* data, unsigned bytes) {
        if (m_tls) return PlatTlsWrite(m_tls, data, bytes);
        return SendPlain(this, data, bytes);
    }
    bool SendText(const char* text) { return Send(text, StrLen(text)); }

    // The next reply line without its line end; false when the server closed, a receive failed or the
    // time ran out.
    bool ReadLine(char* line, unsigned bytes) {
        for (;;) {
            for (unsigned i = 0; i < m_used; ++i) {
                if (m_buffer[i] != '\n') continue;
                TakeLine(line, bytes, i, i + 1);
                return true;
            }
            if (m_used == sizeof(m_buffer)) {
                // A line longer than the buffer: its start is read as a line of its own.
                TakeLine(line, bytes, m_used, m_used);
                return true;
            }
            const int got = m_tls ? PlatTlsRead(m_tls, m_buffer + m_used, sizeof(m_buffer) - m_used)
                                  : ReceivePlain(this, m_buffer + m_used, sizeof(m_buffer) - m_used);
            if (got <= 0) return false;
            m_used += (unsigned)got;
        }
    }

    bool StartTls() {
        // Why: anything the server sent before the handshake is not covered by it and is dropped.
        m_used = 0;
        const PlatTlsTransport transport = {this, SendPlain, ReceivePlain};
        m_tls = PlatTlsConnect(transport, m_mail->host);
        return m_tls != nullptr;
    }
    bool IsTls() const { return m_tls != nullptr; }

private:
    // The socket's bytes as they travel: sent through the I/O layer's queue, received from what its
    // notifications left in the mail.
    static bool SendPlain(void* param, const void* data, unsigned bytes) {
        CConn* conn = static_cast<CConn*>(param);
        if ((int32_t)(conn->m_deadline - PlatClockTickMs()) <= 0) return false;
        return IoSocketSend(conn->m_mail->sock, data, bytes);
    }
    static int ReceivePlain(void* param, void* data, unsigned bytes) {
        CConn* conn = static_cast<CConn*>(param);
        ErrorMail* mail = conn->m_mail;
        if (!WaitUntil(mail, conn->m_deadline, [mail] { return mail->receivedBytes || mail->closed; }))
            return -1;
        std::lock_guard<std::mutex> hold(mail->lock);
        const unsigned got = mail->receivedBytes < bytes ? mail->receivedBytes : bytes;
        uint8_t* received = mail->io->received;
        MemCopy(data, received, got);
        mail->receivedBytes -= got;
        for (unsigned i = 0; i < mail->receivedBytes; ++i) received[i] = received[got + i];
        return (int)got;
    }

    void TakeLine(char* line, unsigned bytes, unsigned end, unsigned next) {
        unsigned length = end;
        if (length && m_buffer[length - 1] == '\r') --length;
        if (length >= bytes) length = bytes - 1;
        MemCopy(line, m_buffer, length);
        line[length] = 0;
        m_used -= next;
        for (unsigned i = 0; i < m_used; ++i) m_buffer[i] = m_buffer[next + i];
    }

    ErrorMail* m_mail;
    uint32_t m_deadline;
    HPlatTls m_tls = nullptr;
    char m_buffer[REPLY_BUFFER];
    unsigned m_used = 0;
};

// The message body as SMTP carries it: every line ends with CR LF (a lone CR or LF becomes one) and a
// line that starts with "." gets a second one, so no text of the report can end the message early.
class CDataWriter {
public:
    explicit CDataWriter(CConn* conn) : m_conn(conn) {}
    void Put(const char* text) {
        for (const char* at = text; *at; ++at) {
            const char ch = *at;
            if (m_pendingCr) {
                m_pendingCr = false;
                Line();
                if (ch == '\n') continue;
            }
            if (ch == '\r') {
                m_pendingCr = true;
            } else if (ch == '\n') {
                Line();
            } else {
                if (m_lineStart && ch == '.') Byte('.');
                Byte(ch);
                m_lineStart = false;
            }
        }
    }
    // The terminating "CR LF . CR LF", after the text's last line.
    bool End() {
        if (m_pendingCr) Line();
        m_pendingCr = false;
        const char end[] = "\r\n.\r\n";
        for (const char* at = end; *at; ++at) Byte(*at);
        Flush();
        return m_ok;
    }

private:
    void Line() {
        Byte('\r');
        Byte('\n');
        m_lineStart = true;
    }
    void Byte(char ch) {
        if (m_used == sizeof(m_buffer)) Flush();
        m_buffer[m_used++] = ch;
    }
    void Flush() {
        if (m_used && m_ok) m_ok = m_conn->Send(m_buffer, m_used);
        m_used = 0;
    }

    CConn* m_conn;
    char m_buffer[REPLY_BUFFER];
    unsigned m_used = 0;
    bool m_lineStart = true;
    bool m_pendingCr = false;
    bool m_ok = true;
};

bool WaitFor(CConn* conn, const char* pattern) {
    char line[REPLY_BUFFER + 1];
    while (conn->ReadLine(line, sizeof(line)))
        if (Matches(line, pattern)) return true;
    return false;
}

// The next final reply line (a code and a blank), the continuation lines before it skipped.
bool ReadFinal(CConn* conn, char* line, unsigned bytes) {
    while (conn->ReadLine(line, bytes))
        if (Matches(line, "??? ")) return true;
    return false;
}

bool SendGreeting(CConn* conn, const char* verb) {
    char text[96];
    StrPrintf(text, sizeof(text), "%s %s\r\n", verb, MAIL_DOMAIN);
    return conn->SendText(text);
}

// The answer to the greeting: "ehlo", so that the server can offer TLS, which is then taken; a server that
// does not know "ehlo" is greeted with "helo". False when the dialogue cannot go on.
bool Greet(CConn* conn) {
    if (!SendGreeting(conn, "ehlo")) return false;
    bool offersTls = false, triedHelo = false;
    char line[REPLY_BUFFER + 1];
    while (conn->ReadLine(line, sizeof(line))) {
        if (Matches(line, "250?") && !StrCmpI(line + 4, "STARTTLS", 8) && (!line[12] || line[12] == ' '))
            offersTls = true;
        if (!Matches(line, "??? ")) continue;
        if (line[0] == '2') {
            if (!offersTls || conn->IsTls()) return true;
            // Why: the report carries the player's notes and address; once TLS is offered it is required.
            if (!conn->SendText("starttls\r\n") || !ReadFinal(conn, line, sizeof(line)) || line[0] != '2')
                return false;
            if (!conn->StartTls()) return false;
            offersTls = false;
            if (!SendGreeting(conn, "ehlo")) return false;
        } else if (!triedHelo) {
            triedHelo = true;
            return SendGreeting(conn, "helo") && WaitFor(conn, "2?? ");
        } else {
            return false;
        }
    }
    return false;
}

// Sends the report; true once the server has accepted the message (step 5 reached).
bool Dialogue(ErrorMail* mail, CConn* conn) {
    if (mail->port != SMTP_PORT && !conn->Send(&SELECTOR, 1)) return false;
    if (!WaitFor(conn, "2?? ") || !Greet(conn)) return false;
    char text[256];
    StrPrintf(text, sizeof(text), "mail from:<%s>\r\n", NO_REPLY);
    if (!conn->SendText(text) || !WaitFor(conn, "2?? ")) return false;
    bool first = true;
    for (const char* at = RECIPIENTS; *at;) {
        while (*at == ' ') ++at;
        const char* end = StrChr(at, ';');
        const unsigned length = end ? (unsigned)(end - at) : StrLen(at);
        if (length) {
            if (!first && !WaitFor(conn, "2?? ")) return false;
            first = false;
            StrPrintf(text, sizeof(text), "rcpt to:<%.*s>\r\n", (int)length, at);
            if (!conn->SendText(text)) return false;
        }
        at += length + (end ? 1 : 0);
    }
    if (!WaitFor(conn, "2?? ") || !conn->SendText("data\r\n") || !WaitFor(conn, "354 ")) return false;
    CDataWriter data(conn);
    data.Put("From: ");
    data.Put(NO_REPLY);
    data.Put(" <");
    data.Put(NO_REPLY);
    data.Put(">\r\nTo: ");
    data.Put(RECIPIENTS);
    data.Put("\r\nSubject: ");
    data.Put(mail->subject);
    data.Put("\r\nContent-Type: text/plain; charset=\"utf-8\"\r\n\r\n");
    data.Put(mail->text);
    data.Put("\r\n*--> Email from <--*\r\n");
    data.Put(mail->reply);
    data.Put("\r\n\r\n");
    data.Put(mail->body);
    if (!data.End() || !WaitFor(conn, "2?? ")) return false;
    // The message is in; "quit" answers every further positive reply until the server hangs up.
    do {
        if (!conn->SendText("quit\r\n")) break;
    } while (WaitFor(conn, "2?? "));
    return true;
}

// The host lookup's answer, on the lookup thread.
void LookupDone(void* param, const wchar*, unsigned count, const NetAddr* addrs) {
    ErrorMail* mail = static_cast<ErrorMail*>(param);
    std::lock_guard<std::mutex> hold(mail->lock);
    mail->targetCount = count < MAX_TARGETS ? count : MAX_TARGETS;
    for (unsigned i = 0; i < mail->targetCount; ++i) mail->io->targets[i] = addrs[i];
    mail->looked = true;
    mail->changed.Set();
}

// The socket's notifications, on a worker: the connect's result, received bytes and the end.
uint32_t SocketNotify(NtSocket* sock, unsigned code, void* record, void** userParam) {
    ErrorMail* mail;
    if (code == IO_SOCKET_CONNECT_FAILED || code == IO_SOCKET_CONNECTED) {
        mail = static_cast<ErrorMail*>(static_cast<IoConnectInfo*>(record)->userValue);
        if (userParam) *userParam = mail;
    } else {
        mail = static_cast<ErrorMail*>(*userParam);
    }
    std::lock_guard<std::mutex> hold(mail->lock);
    mail->changed.Set();
    switch (code) {
    case IO_SOCKET_CONNECTED:
        mail->sock = sock;
        mail->connected = true;
        return 1;
    case IO_SOCKET_CONNECT_FAILED:
        mail->connected = true;
        return 0;
    case IO_SOCKET_DATA: {
        // Why: what does not fit stays with the socket; the dialogue reads it all long before that.
        IoSocketReadInfo* read = static_cast<IoSocketReadInfo*>(record);
        const unsigned room = RECEIVED_BYTES - mail->receivedBytes;
        read->consumed = read->bytes < room ? read->bytes : room;
        MemCopy(mail->io->received + mail->receivedBytes, read->data, read->consumed);
        mail->receivedBytes += read->consumed;
        return 1;
    }
    case IO_SOCKET_CLOSED:
        mail->closed = true;
        return 0;
    default:
        return 1;
    }
}

// Resolves the server into mail->targets; false (logged) when it has no address.
bool Lookup(ErrorMail* mail, uint32_t deadline) {
    wchar name[HOST_BYTES];
    StrFromUtf8(name, mail->host, HOST_BYTES);
    uint32_t cancelId = 0;
    IoAddrLookup(&cancelId, LookupDone, name, mail->port, mail);
    if (!WaitUntil(mail, deadline, [mail] { return mail->looked; })) {
        // Why: the answer names this mail, so it must have come before the mail's memory can go.
        IoAddrLookupCancel(LookupDone, cancelId);
        AwaitAnswer(mail, [mail] { return mail->looked; });
    }
    if (mail->targetCount) return true;
    LogMsg(LOG_ERROR, "ErrorMailSend: cannot find '%s'; the report is not sent", mail->host);
    return false;
}

// Connects to one address; true with mail->sock set. Why the cancel and the wait after it: the answer
// names this mail, so it must have come before the mail's memory can go.
bool Connect(ErrorMail* mail, const NetAddr& target, uint32_t deadline) {
    const int32_t left = (int32_t)(deadline - PlatClockTickMs());
    if (left <= 0) return false;
    {
        std::lock_guard<std::mutex> hold(mail->lock);
        mail->connected = false;
        mail->closed = false;
        mail->receivedBytes = 0;
    }
    uint32_t cancelId = 0;
    IoSocketConnect(&cancelId, &target, SocketNotify, 0, mail, nullptr, 0, (unsigned)left, 0, 0, 0);
    if (!WaitUntil(mail, deadline, [mail] { return mail->connected; })) {
        IoSocketConnectCancel(SocketNotify, cancelId);
        AwaitAnswer(mail, [mail] { return mail->connected; });
    }
    std::lock_guard<std::mutex> hold(mail->lock);
    return mail->sock != nullptr;
}

// Closes the socket and waits for its last notification, after which nothing names the mail any more.
void Disconnect(ErrorMail* mail) {
    IoSocketClose(mail->sock);
    AwaitAnswer(mail, [mail] { return mail->closed; });
    IoSocketDelete(mail->sock);
    std::lock_guard<std::mutex> hold(mail->lock);
    mail->sock = nullptr;
}

unsigned Run(ErrorMail* mail) {
    const uint32_t deadline = PlatClockTickMs() + mail->timeoutMs;
    MailIo io;
    // Why: set before the lookup starts, so every answer and notification (all of them come before this
    // returns) finds it.
    mail->io = &io;
    if (!Lookup(mail, deadline)) return 1;
    bool reached = false, connected = false;
    for (unsigned i = 0; i < mail->targetCount && !connected; ++i) {
        connected = Connect(mail, io.targets[i], deadline);
        if (!connected) continue;
        {
            CConn conn(mail, deadline);
            reached = Dialogue(mail, &conn);
        }
        Disconnect(mail);
    }
    if (!connected)
        LogMsg(LOG_ERROR, "ErrorMailSend: no connection to '%s' port %u; the report is not sent", mail->host,
               mail->port);
    else if (!reached)
        LogMsg(LOG_ERROR, "ErrorMailSend: the server '%s' did not take the report", mail->host);
    return reached ? 0 : 1;
}

unsigned MailThread(void* param) {
    ErrorMail* mail = static_cast<ErrorMail*>(param);
    const unsigned code = Run(mail);
    mail->code.store((int)code);
    return code;
}

// The file-name part of a path of either slash.
const char* SourceFileNamePart(const char* path) {
    const char* name = path;
    for (const char* at = path; *at; ++at)
        if (*at == '\\' || *at == '/') name = at + 1;
    return name;
}

// host and port from "host:port" (decimal, "0x" hexadecimal or leading-zero octal); 25 without a colon.
bool ParseServer(ErrorMail* mail, const char* server) {
    StrCopy(mail->host, server, HOST_BYTES);
    char* colon = StrChr(mail->host, ':');
    if (!colon) {
        mail->port = SMTP_PORT;
        return mail->host[0] != 0;
    }
    *colon = 0;
    const char* end = nullptr;
    mail->port = StrToUnsigned(colon + 1, &end, 0);
    return mail->host[0] && end != colon + 1 && !*end && mail->port && mail->port <= 0xFFFF;
}

void DestroyMail(ErrorMail* mail) {
    mail->~ErrorMail();
}

} // namespace

HErrorMail ErrorMailSend(const ErrorMailReport& report, const char* server, unsigned timeoutMs, bool runHere,
                         bool includeReplyAddress, unsigned* code) {
    ASSERT(report.caption && report.label && report.sourcePath && report.notes && report.crashText &&
           server && code);
    *code = 1;
    const uintptr_t area = (uintptr_t)report.crashText;
    const uintptr_t start =
        (area + report.textCapacity - sizeof(ErrorMail)) & ~(uintptr_t)(alignof(ErrorMail) - 1);
    if (report.textCapacity < sizeof(ErrorMail) + alignof(ErrorMail) + 1 || start <= area) {
        LogMsg(LOG_ERROR, "ErrorMailSend: a text area of %u bytes has no room for the mail; nothing is sent",
               report.textCapacity);
        return nullptr;
    }
    // The byte before the parameters ends the crash text.
    report.crashText[start - area - 1] = 0;
    ErrorMail* mail = new ((void*)start) ErrorMail;
    mail->text = report.crashText;
    mail->timeoutMs = timeoutMs;
    mail->stop = false;
    mail->looked = mail->connected = mail->closed = false;
    mail->targetCount = 0;
    mail->sock = nullptr;
    mail->receivedBytes = 0;
    mail->io = nullptr;
    mail->code.store(RUNNING);
    mail->thread = nullptr;
    if (!ParseServer(mail, server)) {
        LogMsg(LOG_ERROR, "ErrorMailSend: '%s' is not a mail server; nothing is sent", server);
        DestroyMail(mail);
        return nullptr;
    }
    if (includeReplyAddress) {
        std::lock_guard<std::mutex> hold(s_replyLock);
        StrCopy(mail->reply, s_replyAddress, REPLY_BYTES);
    } else {
        StrCopy(mail->reply, NO_REPLY, REPLY_BYTES);
    }
    StrPrintf(mail->subject, SUBJECT_BYTES, "Error:%s %s (%s:%u)%s", report.label, report.caption,
              SourceFileNamePart(report.sourcePath), report.line, report.notes[0] ? " (notes)" : "");
    if (report.notes[0])
        StrPrintf(mail->body, BODY_BYTES, "User notes:\r\n%s\r\n", report.notes);
    else
        mail->body[0] = 0;

    if (runHere) {
        *code = Run(mail);
        DestroyMail(mail);
        return nullptr;
    }
    int error = 0;
    mail->thread = PlatThreadCreate(MailThread, mail, "ErrorMail", false, &error);
    if (!mail->thread) {
        LogMsg(LOG_ERROR, "ErrorMailSend: no mail thread (error %d); nothing is sent", error);
        DestroyMail(mail);
        return nullptr;
    }
    return mail;
}

bool ErrorMailIsDone(HErrorMail mail, unsigned* code) {
    ASSERT(mail && code);
    const int state = mail->code.load();
    if (state == RUNNING) return false;
    *code = (unsigned)state;
    return true;
}

void ErrorMailClose(HErrorMail mail) {
    if (!mail) return;
    {
        std::lock_guard<std::mutex> hold(mail->lock);
        // Why: the thread is never killed; the flag ends whatever wait it is in.
        mail->stop = true;
        mail->changed.Set();
    }
    PlatThreadWait(mail->thread, 0xFFFFFFFF);
    PlatThreadClose(mail->thread);
    DestroyMail(mail);
}

void ErrorDumpSetReplyAddress(const wchar* address) {
    ASSERT(address);
    char text[REPLY_BYTES];
    StrToUtf8(text, address, sizeof(text));
    std::lock_guard<std::mutex> hold(s_replyLock);
    StrCopy(s_replyAddress, text, REPLY_BYTES);
}

void ErrorDumpGetMailServer(char* dest, unsigned bytes) {
    ASSERT(dest && bytes);
    wchar key[128], server[HOST_BYTES + 8];
    StrPrintf(key, arrsize(key), SETTINGS_KEY, ProductName());
    RegGetProgramString(key, SERVER_SETTING, server, arrsize(server));
    if (server[0])
        StrToUtf8(dest, server, bytes);
    else
        StrCopy(dest, DEFAULT_SERVER, bytes);
}
