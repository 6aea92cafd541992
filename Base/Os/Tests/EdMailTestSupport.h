// EdMailTestSupport.h: a fake SMTP server on 127.0.0.1 that plays the server's side of the report mail
// from a script and records what it got, and a test certificate authority made at run time for its TLS.
#pragma once

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Every wait of the fake server ends after this long; a test that reaches it has failed.
constexpr int SMTP_TEST_WAIT_MS = 10000;

// A certificate authority and a server certificate for "localhost" and 127.0.0.1 that it signed.
class CTestPki {
public:
    CTestPki() {
        m_caKey = EVP_EC_gen("P-256");
        m_caCert = MakeCert(m_caKey, nullptr, nullptr, "Tarnholm Test Authority", 1);
        m_serverKey = EVP_EC_gen("P-256");
        m_serverCert = MakeCert(m_serverKey, m_caKey, m_caCert, "localhost", 2);
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, m_caCert);
        char* data = nullptr;
        const long bytes = BIO_get_mem_data(bio, &data);
        m_caPem.assign(data, (size_t)bytes);
        BIO_free(bio);
    }
    ~CTestPki() {
        X509_free(m_caCert);
        X509_free(m_serverCert);
        EVP_PKEY_free(m_caKey);
        EVP_PKEY_free(m_serverKey);
    }
    CTestPki(const CTestPki&) = delete;
    CTestPki& operator=(const CTestPki&) = delete;

    const std::string& AuthorityPem() const { return m_caPem; }
    X509* ServerCert() const { return m_serverCert; }
    EVP_PKEY* ServerKey() const { return m_serverKey; }

private:
    static void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(cert, extension, -1);
        X509_EXTENSION_free(extension);
    }
    static X509* MakeCert(EVP_PKEY* key, EVP_PKEY* issuerKey, X509* issuer, const char* commonName,
                          long serial) {
        X509* cert = X509_new();
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
        X509_set_pubkey(cert, key);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                                   (const unsigned char*)commonName, -1, -1, 0);
        X509_set_issuer_name(cert, X509_get_subject_name(issuer ? issuer : cert));
        AddExtension(cert, issuer, NID_subject_key_identifier, "hash");
        if (issuer) {
            AddExtension(cert, issuer, NID_basic_constraints, "critical,CA:FALSE");
            AddExtension(cert, issuer, NID_authority_key_identifier, "keyid");
            AddExtension(cert, issuer, NID_ext_key_usage, "serverAuth");
            AddExtension(cert, issuer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
        } else {
            AddExtension(cert, issuer, NID_basic_constraints, "critical,CA:TRUE");
            AddExtension(cert, issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
        }
        X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256());
        return cert;
    }

    EVP_PKEY* m_caKey;
    X509* m_caCert;
    EVP_PKEY* m_serverKey;
    X509* m_serverCert;
    std::string m_caPem;
};

// What the fake server does.
struct SmtpScript {
    bool selector = true;         // the first byte is the selector, read apart from the commands
    bool offerTls = false;        // "250-STARTTLS" in the answer to "ehlo"
    bool rejectEhlo = false;      // "502" to "ehlo"
    bool bareCodes = false;       // positive answers are the code alone ("250")
    bool stall = false;           // never answers anything
    bool rejectRecipient = false; // "550" to "rcpt to" and hangs up
};

// One command as the server read it.
struct SmtpCommand {
    std::string line;
    bool tls; // it came inside the TLS session
};

class CFakeSmtp {
public:
    explicit CFakeSmtp(const SmtpScript& script, const CTestPki* pki = nullptr, uint16_t port = 0)
        : m_script(script), m_pki(pki) {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        sockaddr_in name = {};
        name.sin_family = AF_INET;
        name.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        name.sin_port = htons(port);
        m_bound = bind(m_listen, (sockaddr*)&name, sizeof(name)) == 0 && listen(m_listen, 4) == 0;
        socklen_t length = sizeof(name);
        getsockname(m_listen, (sockaddr*)&name, &length);
        m_port = ntohs(name.sin_port);
        if (m_bound) m_thread = std::thread([this] { Serve(); });
    }
    ~CFakeSmtp() {
        Wait();
        close(m_listen);
    }
    CFakeSmtp(const CFakeSmtp&) = delete;
    CFakeSmtp& operator=(const CFakeSmtp&) = delete;

    bool Bound() const { return m_bound; }
    uint16_t Port() const { return m_port; }
    std::string Server(const char* host = "127.0.0.1") const {
        return std::string(host) + ":" + std::to_string(m_port);
    }
    // Lets the server's session end: it runs until its client hangs up or its waits run out.
    void Wait() {
        if (m_thread.joinable()) m_thread.join();
    }
    // The handshake: waits until the server accepted its client (true) or stopped listening without one.
    bool WaitAccepted() {
        if (!m_bound) return false;
        std::unique_lock<std::mutex> guard(m_acceptLock);
        m_acceptChanged.wait(guard, [this] { return m_listenDone; });
        return accepted;
    }

    bool accepted = false;
    bool clientHungUp = false; // a stalled session ended because the client closed or reset, not by the server's wait
    int firstByte = -1;
    std::vector<SmtpCommand> commands;
    std::string data; // the message as sent, "CR LF . CR LF" left out
    bool tlsFailed = false;

    // The commands' lines in order, up to and including the first "quit".
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const SmtpCommand& command : commands) {
            lines.push_back(command.line);
            if (command.line == "quit") break;
        }
        return lines;
    }

private:
    bool Send(const std::string& text) {
        if (m_ssl) return SSL_write(m_ssl, text.data(), (int)text.size()) == (int)text.size();
        return send(m_fd, text.data(), text.size(), MSG_NOSIGNAL) == (ssize_t)text.size();
    }
    int Receive(char* buffer, int bytes) {
        if (m_ssl) return SSL_read(m_ssl, buffer, bytes);
        return (int)recv(m_fd, buffer, (size_t)bytes, 0);
    }
    // One line up to CR LF (a lone LF stays in it); false when the client hung up.
    bool ReadLine(std::string* line) {
        for (;;) {
            const size_t end = m_pending.find("\r\n");
            if (end != std::string::npos) {
                *line = m_pending.substr(0, end);
                m_pending.erase(0, end + 2);
                return true;
            }
            char buffer[4096];
            const int got = Receive(buffer, sizeof(buffer));
            if (got <= 0) return false;
            m_pending.append(buffer, (size_t)got);
        }
    }
    std::string Positive(const char* code, const char* text) const {
        return m_script.bareCodes ? std::string(code) + "\r\n" : std::string(code) + " " + text + "\r\n";
    }

    void Serve() {
        pollfd wait = {m_listen, POLLIN, 0};
        if (poll(&wait, 1, SMTP_TEST_WAIT_MS) == 1) m_fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        {
            std::lock_guard<std::mutex> guard(m_acceptLock);
            accepted = m_fd >= 0;
            m_listenDone = true;
        }
        m_acceptChanged.notify_all();
        if (m_fd < 0) return;
        timeval limit = {SMTP_TEST_WAIT_MS / 1000, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        Session();
        if (m_ssl) SSL_free(m_ssl);
        if (m_ctx) SSL_CTX_free(m_ctx);
        close(m_fd);
    }

    void Session() {
        if (m_script.stall) {
            char buffer[256];
            ssize_t got;
            while ((got = recv(m_fd, buffer, sizeof(buffer), 0)) > 0) {
            }
            // Why: the I/O layer's close resets the connection, so a reset is the client hanging up too.
            clientHungUp = got == 0 || errno == ECONNRESET;
            return;
        }
        if (m_script.selector) {
            unsigned char byte;
            if (recv(m_fd, &byte, 1, 0) != 1) return;
            firstByte = byte;
        }
        Send("220-fake.test greets you\r\n220 ready\r\n");
        std::string line;
        while (ReadLine(&line)) {
            commands.push_back({line, m_ssl != nullptr});
            const std::string verb = line.substr(0, line.find(' '));
            if (verb == "ehlo") {
                if (m_script.rejectEhlo) {
                    Send("502 unknown\r\n");
                } else if (m_script.offerTls && !m_ssl) {
                    Send("250-fake.test\r\n250-SIZE 1000000\r\n250-STARTTLS\r\n" + Positive("250", "HELP"));
                } else {
                    Send("250-fake.test\r\n" + Positive("250", "HELP"));
                }
            } else if (verb == "helo") {
                Send(Positive("250", "hello"));
            } else if (verb == "starttls") {
                Send("220 go ahead\r\n");
                if (!StartTls()) {
                    tlsFailed = true;
                    return;
                }
            } else if (line.rfind("mail from:", 0) == 0) {
                Send(Positive("250", "sender ok"));
            } else if (line.rfind("rcpt to:", 0) == 0) {
                if (m_script.rejectRecipient) {
                    Send("550 no such user\r\n");
                    return;
                }
                Send(Positive("250", "recipient ok"));
            } else if (verb == "data") {
                Send("354 end with a dot\r\n");
                std::string body;
                while (ReadLine(&body) && body != ".") data += body + "\r\n";
                Send(Positive("250", "queued"));
            } else if (verb == "quit") {
                Send("221 bye\r\n");
                return;
            } else {
                Send("500 what\r\n");
            }
        }
    }

    bool StartTls() {
        m_ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(m_ctx, m_pki->ServerCert());
        SSL_CTX_use_PrivateKey(m_ctx, m_pki->ServerKey());
        m_ssl = SSL_new(m_ctx);
        SSL_set_fd(m_ssl, m_fd);
        m_pending.clear();
        const bool accepted = SSL_accept(m_ssl) == 1;
        ERR_clear_error();
        return accepted;
    }

    SmtpScript m_script;
    const CTestPki* m_pki;
    int m_listen = -1;
    int m_fd = -1;
    bool m_bound = false;
    uint16_t m_port = 0;
    SSL_CTX* m_ctx = nullptr;
    SSL* m_ssl = nullptr;
    std::string m_pending;
    std::mutex m_acceptLock;
    std::condition_variable m_acceptChanged;
    bool m_listenDone = false;
    std::thread m_thread;
};
