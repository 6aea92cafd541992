// PeerPortal.cpp: the web portal test peer: one thread accepting on 127.0.0.1, one request per connection
// ("Connection: close"), TLS through OpenSSL with a certificate signed by an authority made at start.
#include "Net/Peers/PeerPortal.h"

#include "Base/Rtl/Str.h"
#include "Base/Services/Base64.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

// State shared by the server thread and the test's threads. The server thread takes one connection
// at a time, logs its request and answers it under lock; the test changes the mode, releases a
// held token or waits for requests under the same lock. listener, port, tls and caFile are set
// before the thread starts and do not change while it runs. accounts is borrowed: the vector must
// outlive the peer and keep its elements in place, since user points into it.
struct PeerPortal {
    const std::vector<PeerAuthAccount>* accounts;
    PeerPortalOptions options;
    int listener = -1;
    unsigned port = 0;
    std::thread thread;
    SSL_CTX* tls = nullptr;
    std::string caFile;
    std::mutex lock;
    // Signalled for a logged request, a release and the stop. Both kinds of waiter share it, so
    // each checks its own condition on waking.
    std::condition_variable changed;
    bool released = false;
    bool stopping = false;
    std::vector<PeerPortalRequest> requests;
    std::string session;                 // the session handed out last
    const PeerAuthAccount* user = nullptr; // logged in on that session
};

namespace {

constexpr const char* PREFIX = "/Spawned/WebGate";

// The caller owns the key and frees it; MakeTls does so once the context holds its own references.
EVP_PKEY* MakeKey() {
    return EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
}

// A null issuer makes the certificate name itself as issuer, and with its own key passed as
// issuerKey it is self-signed. The caller frees the result.
X509* MakeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, bool authority) {
    X509* cert = X509_new();
    // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert, 2);
    // Certificates of one issuer need different serial numbers, and the authority signs both
    // itself and the server.
    ASN1_INTEGER_set(X509_get_serialNumber(cert), authority ? 1 : 2);
    // Valid from an hour ago, so a clock slightly behind does not reject a certificate made just
    // now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 30);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, (const unsigned char*)commonName, -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    // The server certificate lists the loopback address as an IP entry because clients check a
    // numeric host against those and not against DNS names. The authority has no such entry and
    // its null row is skipped.
    const char* extensions[][2] = {
        {"basicConstraints", authority ? "critical,CA:TRUE" : "CA:FALSE"},
        {"keyUsage", authority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature"},
        {"subjectAltName", authority ? nullptr : "IP:127.0.0.1,DNS:localhost"},
    };
    for (const auto& entry : extensions) {
        if (!entry[1]) continue;
        X509_EXTENSION* extension = X509V3_EXT_conf(nullptr, &context, entry[0], entry[1]);
        // The certificate takes a copy, so the extension is freed here.
        X509_add_ext(cert, extension, -1);
        X509_EXTENSION_free(extension);
    }
    // The signature covers all the fields and extensions, so it must be made after the last of
    // them is set.
    X509_sign(cert, issuerKey, EVP_sha256());
    return cert;
}

// The authority's certificate goes to a file for the client; the server's key and certificate stay here.
bool MakeTls(PeerPortal* peer) {
    EVP_PKEY* caKey = MakeKey();
    X509* ca = MakeCertificate(caKey, "Tarnholm test authority", nullptr, caKey, true);
    EVP_PKEY* key = MakeKey();
    X509* cert = MakeCertificate(key, "127.0.0.1", ca, caKey, false);
    char path[] = "/tmp/PeerPortalCaXXXXXX";
    // mkstemp writes the final name into path, which is why caFile is assigned from it only
    // afterwards.
    const int fd = mkstemp(path);
    bool ok = fd >= 0;
    if (ok) {
        FILE* file = fdopen(fd, "w");
        ok = file && PEM_write_X509(file, ca);
        // Closing flushes the certificate to disk, and with it the descriptor from mkstemp, before
        // a client is given the file's name.
        if (file) fclose(file);
        peer->caFile = path;
    }
    peer->tls = SSL_CTX_new(TLS_server_method());
    ok = ok && peer->tls && SSL_CTX_use_certificate(peer->tls, cert) == 1 &&
         SSL_CTX_use_PrivateKey(peer->tls, key) == 1;
    // The context has taken its own references to the server's certificate and key, so all four
    // objects can be released whether or not the setup worked.
    X509_free(cert);
    X509_free(ca);
    EVP_PKEY_free(key);
    EVP_PKEY_free(caKey);
    return ok;
}

// One connection, plain when ssl is null. Both ways of reading return the bytes received, or zero
// or less at the end or on an error, so ReadRequest needs no distinction. The stream owns neither
// handle: Serve frees ssl and Run closes the socket.
struct Stream {
    int socket;
    SSL* ssl;
    int Read(char* buffer, int bytes) {
        return ssl ? SSL_read(ssl, buffer, bytes) : (int)recv(socket, buffer, bytes, 0);
    }
    void Write(const std::string& text) {
        if (ssl) SSL_write(ssl, text.data(), (int)text.size());
        else send(socket, text.data(), text.size(), MSG_NOSIGNAL);
    }
};

std::string Header(const std::string& head, const char* name) {
    // The line break in front and the colon behind make the name match a whole header name at the
    // start of a line. The request line has no break before it and is never matched.
    const std::string key = std::string("\r\n") + name + ":";
    size_t at = 0;
    for (;;) {
        at = head.find("\r\n", at);
        if (at == std::string::npos) return {};
        if (!strncasecmp(head.c_str() + at, key.c_str(), key.size())) break;
        // Steps past this line break so the search goes on to the next one.
        at += 2;
    }
    size_t start = at + key.size();
    while (start < head.size() && head[start] == ' ') ++start;
    return head.substr(start, head.find("\r\n", start) - start);
}

bool ReadRequest(Stream* stream, PeerPortalRequest* request) {
    std::string data;
    char buffer[4096];
    size_t headEnd;
    // The head may arrive in several pieces, so the whole buffer is searched again after each
    // read.
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        const int got = stream->Read(buffer, sizeof(buffer));
        if (got <= 0 || data.size() > 65536) return false;
        data.append(buffer, got);
    }
    // Keeps the last header's own line break, so that header ends like the others.
    const std::string head = data.substr(0, headEnd + 2);
    // A missing header gives an empty text, which converts to 0: the request then has no further
    // body to wait for.
    const size_t length = strtoul(Header(head, "Content-Length").c_str(), nullptr, 10);
    // The reads above may have gone beyond the head, so the body begins with whatever has already
    // arrived.
    std::string body = data.substr(headEnd + 4);
    while (body.size() < length) {
        const int got = stream->Read(buffer, sizeof(buffer));
        if (got <= 0) return false;
        body.append(buffer, got);
    }
    const std::string line = head.substr(0, head.find("\r\n"));
    // Drops the protocol version after the last space: \"GET /a HTTP/1.1\" becomes \"GET /a\".
    request->line = line.substr(0, line.rfind(' '));
    request->head = head;
    request->authorization = Header(head, "Authorization");
    request->body = body;
    return true;
}

// Finds the first element written exactly as the bare name, without attributes. A missing opening
// or closing tag gives an empty text, the same as an empty element; entities are not decoded.
std::string Field(const std::string& body, const char* name) {
    const std::string open = std::string("<") + name + ">";
    const size_t start = body.find(open);
    if (start == std::string::npos) return {};
    const size_t end = body.find(std::string("</") + name + ">", start);
    return end == std::string::npos ? std::string() : body.substr(start + open.size(), end - start - open.size());
}

std::string GuidText(const uint8_t bytes[16]) {
    Guid guid;
    memcpy(&guid, bytes, 16);
    wchar wide[40];
    GuidToString(guid, wide, 40);
    char text[40];
    StrToUtf8(text, wide, sizeof(text));
    return text;
}

std::string Utf8(const std::u16string& text) {
    char buffer[512];
    StrToUtf8(buffer, text.c_str(), sizeof(buffer));
    return buffer;
}

std::string Reply(const PeerPortal* peer, const std::string& fields) {
    const char* root = peer->options.mode == PEER_PORTAL_WRONG_ROOT ? "Answer" : "Reply";
    return std::string("<") + root + ">\n" + fields + "</" + root + ">\n";
}

// A login with the game platform's ticket as the password.
std::pair<int, std::string> PlatformLogin(PeerPortal* peer, const PeerPortalRequest& request, const std::string& name,
                                          const std::string& ticket) {
    // A reference, so the link made further down changes the peer's own options and later logins
    // find it.
    const PeerPortalOptions& options = peer->options;
    // An empty platformTicket option turns this login off, and without an account there would be
    // no user to log in.
    if (options.platformTicket.empty() || ticket != options.platformTicket || peer->accounts->empty())
        return {403, "<Error code=\"13\" server=\"1\" module=\"2\" line=\"3\"/>"};
    // An unlinked platform account is linked at its first login with a usable name, unless the
    // request forbids it with NoCreate. Later logins skip these checks.
    if (!options.platformLinked) {
        if (request.body.find("<NoCreate />") != std::string::npos) return {403, "<Error code=\"11\"/>"};
        if (name.empty() || name == options.platformAccountId) return {403, "<Error code=\"3061\"/>"};
        peer->options.platformLinked = true;
    }
    peer->user = &peer->accounts->front();
    return {200, Reply(peer, "\t<UserId>" + GuidText(peer->user->userId) + "</UserId>\n")};
}

// The answer to one request under the lock: status and body.
std::pair<int, std::string> Answer(PeerPortal* peer, const PeerPortalRequest& request,
                                   std::unique_lock<std::mutex>& guard) {
    // These modes replace the answer to any request, even one with a wrong path or session. The
    // remaining modes act further down, at the login, the token or the root element.
    switch (peer->options.mode) {
    case PEER_PORTAL_NOT_FOUND: return {404, "missing"};
    case PEER_PORTAL_SERVER_ERROR: return {503, "busy"};
    case PEER_PORTAL_ERROR_ELEMENT:
        return {403, "<Error code=\"42\" server=\"7\" module='0x10' line=-1 />"};
    case PEER_PORTAL_CLIENT_ERROR: return {400, "<Problem code=\"42\"/>"};
    case PEER_PORTAL_EMPTY: return {200, ""};
    default: break;
    }
    const std::string path = request.line.substr(request.line.find(' ') + 1);
    if (path.compare(0, strlen(PREFIX), PREFIX)) return {404, "not here"};
    const std::string op = path.substr(strlen(PREFIX));
    if (request.line == std::string("GET ") + PREFIX + "/session/create.xml") {
        if (request.authorization != "Corva 0") return {401, "<Error code=\"5\"/>"};
        // Counts on over the life of the process, so a new session differs from the one before and
        // requests that still carry the old one are refused. Creating a session also logs the user
        // out.
        static unsigned s_sessions;
        peer->session = "S" + std::to_string(++s_sessions) + "-7f3a";
        peer->user = nullptr;
        return {200, Reply(peer, "\t<Session>" + peer->session + "</Session>\n")};
    }
    if (request.line.compare(0, 5, "POST ") || request.authorization != "Corva " + peer->session)
        return {401, "<Error code=\"5\"/>"};
    if (op == "/users/login.xml") {
        const std::string name = Field(request.body, "LoginName");
        const std::string password64 = Field(request.body, "Password");
        char password[512] = {};
        // The buffer starts zeroed and the decoder is given 4 bytes less than its size, leaving
        // zeros behind the decoded text to end it.
        Base64Decode(password64.c_str(), (unsigned)password64.size(), password, sizeof(password) - 4);
        const std::string provider = Field(request.body, "Provider");
        if (!provider.empty() && provider != "Portal") return PlatformLogin(peer, request, name, password);
        for (const PeerAuthAccount& account : *peer->accounts)
            if (Utf8(account.loginName) == name && Utf8(account.password) == password) {
                // Remembered in the TOTP mode as well, because the login upgrade that follows
                // answers with this user's id.
                peer->user = &account;
                if (peer->options.mode == PEER_PORTAL_TOTP)
                    return {200, Reply(peer, "\t<AuthType>Totp</AuthType>\n")};
                return {200, Reply(peer, "\t<UserId>" + GuidText(account.userId) + "</UserId>\n")};
            }
        return {403, "<Error code=\"13\" server=\"1\" module=\"2\" line=\"3\"/>"};
    }
    // The operations below belong to a logged-in user; the session alone is not enough.
    if (!peer->user) return {403, "<Error code=\"14\"/>"};
    if (op == "/my_account/upgrade_login.xml") {
        if (Field(request.body, "Otp").empty()) return {403, "<Error code=\"15\"/>"};
        return {200, Reply(peer, "\t<UserId>" + GuidText(peer->user->userId) + "</UserId>\n")};
    }
    if (op == "/my_account/game_accounts.xml") {
        std::string rows;
        for (const std::u16string& alias : peer->options.aliases)
            rows += "\t<Row><Alias>" + Utf8(alias) + "</Alias></Row>\n";
        return {200, Reply(peer, rows)};
    }
    if (op == "/my_account/token.xml") {
        if (peer->options.mode == PEER_PORTAL_HOLD_TOKEN)
            peer->changed.wait(guard, [peer] { return peer->released || peer->stopping; });
        return {200, Reply(peer, "\t<Token>" + GuidText(peer->user->token) + "</Token>\n")};
    }
    return {404, "not here"};
}

void Serve(PeerPortal* peer, int socket) {
    Stream stream = {socket, nullptr};
    if (peer->tls) {
        stream.ssl = SSL_new(peer->tls);
        SSL_set_fd(stream.ssl, socket);
        // A failed handshake, for instance a client that rejects the authority, leaves no request
        // in the log; Run closes the socket.
        if (SSL_accept(stream.ssl) != 1) {
            SSL_free(stream.ssl);
            return;
        }
    }
    PeerPortalRequest request;
    if (ReadRequest(&stream, &request)) {
        std::unique_lock<std::mutex> guard(peer->lock);
        // Logged before it is answered, so PeerPortalWaitRequests also sees a token request that
        // is being held.
        peer->requests.push_back(request);
        peer->changed.notify_all();
        const auto [status, body] = Answer(peer, request, guard);
        // The answer is already a copy, so the lock is not kept while a slow client takes it.
        guard.unlock();
        char head[256];
        snprintf(head, sizeof(head),
                 "HTTP/1.1 %d X\r\nContent-Type: text/xml\r\nContent-Length: %zu\r\nConnection: close\r\n\r\n",
                 status, body.size());
        stream.Write(head + body);
    }
    if (stream.ssl) {
        SSL_shutdown(stream.ssl);
        SSL_free(stream.ssl);
    }
}

void Run(PeerPortal* peer) {
    for (;;) {
        // Connections are served one after another, and those arriving meanwhile wait in the
        // listen queue.
        const int socket = accept(peer->listener, nullptr, nullptr);
        if (socket < 0) return; // the listener was shut down
        Serve(peer, socket);
        close(socket);
    }
}

} // namespace

PeerPortal* PeerPortalCreate(const std::vector<PeerAuthAccount>* accounts, const PeerPortalOptions* options) {
    auto* peer = new PeerPortal;
    peer->accounts = accounts;
    peer->options = *options;
    // The context is ready before the thread starts, because Serve decides between TLS and plain
    // by whether tls is set.
    if (options->secure && !MakeTls(peer)) {
        fprintf(stderr, "PeerPortal: the test authority could not be made\n");
        abort();
    }
    peer->listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The port in address is still 0, so the system picks a free one and getsockname reads it
    // back. Listening starts here, so a client can connect as soon as this function returns.
    if (bind(peer->listener, (sockaddr*)&address, sizeof(address)) || listen(peer->listener, 16) ||
        getsockname(peer->listener, (sockaddr*)&address, &length)) {
        fprintf(stderr, "PeerPortal: no port on 127.0.0.1\n");
        abort();
    }
    peer->port = ntohs(address.sin_port);
    // Started last, as Run uses the listener and the context without taking the lock.
    peer->thread = std::thread(Run, peer);
    return peer;
}

void PeerPortalDestroy(PeerPortal* peer) {
    {
        std::lock_guard<std::mutex> guard(peer->lock);
        // Set before the join, to wake a server thread that is holding back a token.
        peer->stopping = true;
        peer->changed.notify_all();
    }
    // Makes the blocked accept fail, which ends Run. The descriptor is closed after the join, so
    // its number cannot be reused while the thread still uses it.
    shutdown(peer->listener, SHUT_RDWR);
    peer->thread.join();
    close(peer->listener);
    if (peer->tls) SSL_CTX_free(peer->tls);
    if (!peer->caFile.empty()) unlink(peer->caFile.c_str());
    delete peer;
}

unsigned PeerPortalPort(PeerPortal* peer) {
    // Needs no lock, since the port is fixed before the thread starts.
    return peer->port;
}

std::string PeerPortalCaFile(PeerPortal* peer) {
    return peer->caFile;
}

void PeerPortalSetMode(PeerPortal* peer, EPeerPortalSwitch mode) {
    std::lock_guard<std::mutex> guard(peer->lock);
    // Applies from the next answer on. A token already held stays held, because its wait looks at
    // released and stopping and not at the mode.
    peer->options.mode = mode;
}

void PeerPortalRelease(PeerPortal* peer) {
    std::lock_guard<std::mutex> guard(peer->lock);
    // Stays set for the rest of the peer's life, so token requests after a release are answered at
    // once even in the hold mode.
    peer->released = true;
    peer->changed.notify_all();
}

bool PeerPortalWaitRequests(PeerPortal* peer, unsigned count, unsigned ms) {
    std::unique_lock<std::mutex> guard(peer->lock);
    // count is the total since the peer was created, not the number still to come: after two
    // requests, waiting for 2 returns at once. The result is false when the time runs out first.
    return peer->changed.wait_for(guard, std::chrono::milliseconds(ms),
                                  [peer, count] { return peer->requests.size() >= count; });
}

std::vector<PeerPortalRequest> PeerPortalRequests(PeerPortal* peer) {
    std::lock_guard<std::mutex> guard(peer->lock);
    // Returns a copy, so the caller can read it while the server thread adds more.
    return peer->requests;
}
