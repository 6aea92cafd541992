// PlatTls.cpp: client sessions on OpenSSL, verified against the system's certificate store or the test
// authority.
#include "Platform/Tls/PlatTls.h"

#include "Base/Rtl/Log.h"
#include "Platform/Tls/PlatTlsLocal.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cstdio>
#include <mutex>

// Runs TLS client sessions over the caller's own send and receive calls. PlatTlsConnect builds a
// context with its trusted authorities, puts the transport behind a custom BIO, sets the name the
// certificate must carry and does the handshake; later reads and writes reach the transport
// through that same BIO. The BIO points at the transport copy inside this record, so the record
// must outlive the SSL object. Sessions share the test authority, which a lock guards, and the BIO
// method table.
struct PlatTls {
    SSL_CTX* ctx;
    SSL* ssl;
    PlatTlsTransport transport;
};

namespace {

std::mutex s_authorityLock;
X509* s_testAuthority; // owned; null: the system's store

// The first queued OpenSSL error as text, and the queue emptied.
void LastError(char* text, unsigned bytes) {
    unsigned long code = ERR_get_error();
    if (code)
        ERR_error_string_n(code, text, bytes);
    else
        snprintf(text, bytes, "no detail");
    // Entries left behind would be taken for the next call's failure, since SSL_get_error also
    // looks at this thread's queue.
    ERR_clear_error();
}

bool UseAuthority(SSL_CTX* ctx) {
    std::lock_guard<std::mutex> hold(s_authorityLock);
    if (!s_testAuthority) return SSL_CTX_set_default_verify_paths(ctx) == 1;
    // The default paths are not loaded here, so the test authority is the sole trust anchor. The
    // store takes its own reference, so replacing the authority later does not disturb this
    // context.
    return X509_STORE_add_cert(SSL_CTX_get_cert_store(ctx), s_testAuthority) == 1;
}

bool IsDottedAddress(const char* host) {
    in_addr address;
    return inet_pton(AF_INET, host, &address) == 1;
}

// The session's byte stream: the caller's transport behind an OpenSSL stream.
int TransportWrite(BIO* bio, const char* data, int bytes) {
    const PlatTlsTransport* transport = (const PlatTlsTransport*)BIO_get_data(bio);
    BIO_clear_retry_flags(bio);
    // With the retry flags cleared, -1 reads as a final failure and not as a request to call
    // again.
    return bytes <= 0 || transport->send(transport->param, data, (unsigned)bytes) ? bytes : -1;
}

int TransportRead(BIO* bio, char* data, int bytes) {
    const PlatTlsTransport* transport = (const PlatTlsTransport*)BIO_get_data(bio);
    BIO_clear_retry_flags(bio);
    return bytes <= 0 ? 0 : transport->receive(transport->param, data, (unsigned)bytes);
}

long TransportCtrl(BIO*, int command, long, void*) {
    // OpenSSL flushes the stream during the handshake and takes 0 as a failure, so flush has to
    // answer 1 although nothing is buffered here.
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int TransportCreate(BIO* bio) {
    // OpenSSL refuses to read or write a BIO that is not marked as initialised.
    BIO_set_init(bio, 1);
    return 1;
}

// The stream's method table, made once and kept for the process.
const BIO_METHOD* TransportMethod() {
    // A static local is initialised once even when several threads connect together. A failed
    // creation stays null, and later connects then fail as well.
    static BIO_METHOD* const method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "transport");
        if (made) {
            BIO_meth_set_write(made, TransportWrite);
            BIO_meth_set_read(made, TransportRead);
            BIO_meth_set_ctrl(made, TransportCtrl);
            BIO_meth_set_create(made, TransportCreate);
        }
        return made;
    }();
    return method;
}

} // namespace

HPlatTls PlatTlsConnect(const PlatTlsTransport& transport, const char* host) {
    char detail[256];
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) {
        LastError(detail, sizeof(detail));
        LogMsg(LOG_ERROR, "PlatTlsConnect: no TLS context (%s); no session", detail);
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    PlatTls* tls = new PlatTls{ctx, nullptr, transport};
    SSL* ssl = UseAuthority(ctx) ? SSL_new(ctx) : nullptr;
    BIO* bio = ssl && TransportMethod() ? BIO_new(TransportMethod()) : nullptr;
    bool named = false;
    if (bio) {
        BIO_set_data(bio, &tls->transport);
        // One BIO serves both directions; the SSL object now owns it, and SSL_free releases it.
        SSL_set_bio(ssl, bio, bio);
        if (IsDottedAddress(host)) {
            // An address is matched against the certificate's IP entries. No server name is sent,
            // because that extension carries host names only.
            named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host) == 1;
        } else {
            // The first call tells the server which certificate to present, the second makes
            // verification check that name; neither does the other's work.
            named = SSL_set_tlsext_host_name(ssl, host) == 1 && SSL_set1_host(ssl, host) == 1;
        }
    }
    // Failures of the authority, the session, the BIO and the name all end up here; SSL_free
    // accepts the null that some of them leave.
    if (!named) {
        LastError(detail, sizeof(detail));
        LogMsg(LOG_ERROR, "PlatTlsConnect: cannot prepare a session for '%s' (%s); no session", host, detail);
        SSL_free(ssl);
        SSL_CTX_free(ctx);
        delete tls;
        return nullptr;
    }
    if (SSL_connect(ssl) != 1) {
        const long verify = SSL_get_verify_result(ssl);
        LastError(detail, sizeof(detail));
        LogMsg(LOG_ERROR, "PlatTlsConnect: the handshake with '%s' failed (%s; certificate: %s); no session",
               host, detail, X509_verify_cert_error_string(verify));
        SSL_free(ssl);
        SSL_CTX_free(ctx);
        delete tls;
        return nullptr;
    }
    tls->ssl = ssl;
    return tls;
}

int PlatTlsRead(HPlatTls tls, void* data, unsigned bytes) {
    const int got = SSL_read(tls->ssl, data, (int)bytes);
    if (got > 0) return got;
    // This has to come before the queue is cleared, because SSL_get_error reads the queue to
    // classify the failure.
    const int error = SSL_get_error(tls->ssl, got);
    ERR_clear_error();
    // Zero means the peer sent its closing alert. A stream that just ends gives -1, so a cut-off
    // transfer can be told from a complete one.
    return error == SSL_ERROR_ZERO_RETURN ? 0 : -1;
}

bool PlatTlsWrite(HPlatTls tls, const void* data, unsigned bytes) {
    const char* at = static_cast<const char*>(data);
    // A zero-byte write succeeds without calling SSL_write, whose result for zero bytes is
    // undefined.
    while (bytes) {
        const int written = SSL_write(tls->ssl, at, (int)bytes);
        if (written <= 0) {
            ERR_clear_error();
            return false;
        }
        at += written;
        bytes -= (unsigned)written;
    }
    return true;
}

void PlatTlsClose(HPlatTls tls) {
    if (!tls) return;
    // Goes before the delete, since the session's BIO still points into the record.
    SSL_free(tls->ssl);
    SSL_CTX_free(tls->ctx);
    delete tls;
}

bool PlatTlsSetTestAuthority(const char* pem) {
    X509* authority = nullptr;
    if (pem) {
        BIO* bio = BIO_new_mem_buf(pem, -1);
        authority = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
        BIO_free(bio);
        ERR_clear_error();
        // Parsing is done before the lock is taken and the old authority freed, so bad text leaves
        // the current one in force.
        if (!authority) return false;
    }
    std::lock_guard<std::mutex> hold(s_authorityLock);
    X509_free(s_testAuthority);
    s_testAuthority = authority;
    return true;
}
