// GcHttp.cpp: the portal's HTTP client over libcurl's multi interface, driven by one worker thread.
#include "Vq/Net/Cli/GcHttp.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"
#include "Platform/Library/PlatLibrary.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// libcurl's entry points (their names without "curl_"). The program does not link libcurl: the library, with
// the many it brings, is loaded when the session opens, so that a run that never speaks HTTP never loads it.
// clang-format off
#define GC_CURL_ENTRIES(X)                                                                                   \
    X(global_init) X(global_cleanup) X(easy_init) X(easy_cleanup) X(easy_setopt) X(easy_getinfo)             \
    X(easy_strerror) X(multi_init) X(multi_cleanup) X(multi_add_handle) X(multi_remove_handle)               \
    X(multi_perform) X(multi_poll) X(multi_wakeup) X(multi_info_read) X(slist_append) X(slist_free_all)
// clang-format on

struct GcCurlApi {
#define GC_CURL_MEMBER(name) decltype(&::curl_##name) name;
    GC_CURL_ENTRIES(GC_CURL_MEMBER)
#undef GC_CURL_MEMBER
};

// Why a bare system name: the loader then searches only the system's library paths, never the program's
// folder.
constexpr const char* GC_CURL_LIBRARY = "libcurl.so.4";

GcCurlApi s_curlApi;

const GcCurlApi* GcCurlBind() {
    const bool bound = PlatLibraryBind(GC_CURL_LIBRARY, "GcWebInitialize", "no HTTP session",
                                       [](PlatLibrary* library, const char** missing) {
#define GC_CURL_RESOLVE(name) PlatLibraryResolve(library, "curl_" #name, &s_curlApi.name, missing)&&
                                           return GC_CURL_ENTRIES(GC_CURL_RESOLVE) true;
#undef GC_CURL_RESOLVE
                                       });
    return bound ? &s_curlApi : nullptr;
}

// The entry points, loaded once (any thread); null, logged, without the library.
const GcCurlApi* GcCurlLoad() {
    static const GcCurlApi* const s_loaded = GcCurlBind();
    return s_loaded;
}

// Set when the session opens, before any request can reach libcurl.
const GcCurlApi* s_curl;

struct WebRequest {
    CURL* easy;
    curl_slist* headers;
    FGcWebCallback callback;
    void* user;
    void* body; // the request body, owned
    unsigned bodyBytes;
    std::vector<uint8_t> response;
    char error[CURL_ERROR_SIZE];
};

struct WebSession {
    std::mutex lock;
    CURLM* multi = nullptr;
    std::thread worker;
    std::atomic<bool> stop{false};
    std::vector<WebRequest*> incoming; // under lock: started, not yet handed to the multi handle
    std::vector<WebRequest*> running;  // worker only
    std::string caFile;
    char userAgent[64] = {};
    std::atomic<long> receiveSeconds{0}; // 0: WEB_RECEIVE_SECONDS
};

// Why: the waits that WinHTTP bounds by default (a connect 60 s, each wait for data 30 s); libcurl would wait
// for a server that never answers as long as the player lets it.
constexpr long WEB_CONNECT_SECONDS = 60;
constexpr long WEB_RECEIVE_SECONDS = 30;

WebSession s_web;

size_t OnWrite(char* data, size_t size, size_t count, void* context) {
    auto* request = (WebRequest*)context;
    request->response.insert(request->response.end(), (uint8_t*)data, (uint8_t*)data + size * count);
    return size * count;
}

void Finish(WebRequest* request, unsigned result) {
    if (result == 0) {
        long status = 0;
        s_curl->easy_getinfo(request->easy, CURLINFO_RESPONSE_CODE, &status);
        const GcWebResponse response = {(uint32_t)status, (uint32_t)request->response.size(),
                                        request->response.data()};
        request->callback(0, &response, request->user);
    } else {
        request->callback(1, nullptr, request->user);
    }
    if (request->easy) s_curl->easy_cleanup(request->easy);
    if (request->headers) s_curl->slist_free_all(request->headers);
    // Why: a login's body carries the password's Base64 text.
    if (request->body) MemZeroSecure(request->body, request->bodyBytes);
    free(request->body);
    delete request;
}

void LogFailure(WebRequest* request, CURLcode code) {
    if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE)
        LogMsg(LOG_ERROR, "Web request invalid certificate");
    LogMsg(LOG_ERROR, "Web request error: %s",
           request->error[0] ? request->error : s_curl->easy_strerror(code));
}

void TakeIncoming() {
    std::vector<WebRequest*> taken;
    {
        std::lock_guard<std::mutex> guard(s_web.lock);
        taken.swap(s_web.incoming);
    }
    for (WebRequest* request : taken) {
        if (s_curl->multi_add_handle(s_web.multi, request->easy) != CURLM_OK) {
            LogMsg(LOG_ERROR, "Web request error: the request could not be started");
            Finish(request, 1);
            continue;
        }
        s_web.running.push_back(request);
    }
}

void TakeFinished() {
    int left = 0;
    while (CURLMsg* message = s_curl->multi_info_read(s_web.multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        WebRequest* request = nullptr;
        s_curl->easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, (char**)&request);
        const CURLcode code = message->data.result;
        s_curl->multi_remove_handle(s_web.multi, request->easy);
        std::erase(s_web.running, request);
        if (code != CURLE_OK) LogFailure(request, code);
        Finish(request, code == CURLE_OK ? 0 : 1);
    }
}

void WorkerRun() {
    while (!s_web.stop.load()) {
        TakeIncoming();
        int active = 0;
        s_curl->multi_perform(s_web.multi, &active);
        TakeFinished();
        // Why: a new request or shut-down wakes the poll at once; the timeout only bounds the wait.
        s_curl->multi_poll(s_web.multi, nullptr, 0, 1000, nullptr);
    }
    TakeIncoming();
    for (WebRequest* request : s_web.running) {
        s_curl->multi_remove_handle(s_web.multi, request->easy);
        Finish(request, 1);
    }
    s_web.running.clear();
    // Why: TLS keeps per-thread state that would otherwise outlive the worker.
    OPENSSL_thread_stop();
}

bool MakeEasy(WebRequest* request, const char* host, bool secure, unsigned method, unsigned port,
              const char* path, unsigned bodyBytes, std::string* caFile) {
    char url[1024];
    const bool ipv6 = strchr(host, ':') && host[0] != '[';
    const char* scheme = secure ? "https" : "http";
    const int length = port ? snprintf(url, sizeof(url), "%s://%s%s%s:%u%s", scheme, ipv6 ? "[" : "", host,
                                       ipv6 ? "]" : "", port, path)
                            : snprintf(url, sizeof(url), "%s://%s%s%s%s", scheme, ipv6 ? "[" : "", host,
                                       ipv6 ? "]" : "", path);
    if (length < 0 || (unsigned)length >= sizeof(url)) {
        LogMsg(LOG_ERROR, "Web request error: the address of %s is too long", host);
        return false;
    }
    CURL* easy = request->easy = s_curl->easy_init();
    if (!easy) return false;
    s_curl->easy_setopt(easy, CURLOPT_URL, url);
    s_curl->easy_setopt(easy, CURLOPT_USERAGENT, s_web.userAgent);
    s_curl->easy_setopt(easy, CURLOPT_PRIVATE, request);
    s_curl->easy_setopt(easy, CURLOPT_ERRORBUFFER, request->error);
    s_curl->easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnWrite);
    s_curl->easy_setopt(easy, CURLOPT_WRITEDATA, request);
    s_curl->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    s_curl->easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    s_curl->easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // Why: a redirect could lead the session header to another host or to plain HTTP.
    s_curl->easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    s_curl->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    const long receiveSeconds = s_web.receiveSeconds.load();
    s_curl->easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, WEB_CONNECT_SECONDS);
    s_curl->easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    s_curl->easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, receiveSeconds ? receiveSeconds : WEB_RECEIVE_SECONDS);
    if (!caFile->empty()) s_curl->easy_setopt(easy, CURLOPT_CAINFO, caFile->c_str());
    if (method == GC_WEB_POST) {
        s_curl->easy_setopt(easy, CURLOPT_POST, 1L);
        s_curl->easy_setopt(easy, CURLOPT_POSTFIELDS, request->body ? request->body : "");
        s_curl->easy_setopt(easy, CURLOPT_POSTFIELDSIZE, (long)bodyBytes);
    } else {
        s_curl->easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    s_curl->easy_setopt(easy, CURLOPT_HTTPHEADER, request->headers);
    return true;
}

} // namespace

bool GcWebIsLoopbackHost(const char* host) {
    if (!host) return false;
    if (!strcmp(host, "localhost") || !strcmp(host, "::1") || !strcmp(host, "[::1]")) return true;
    unsigned a, b, c, d;
    char extra;
    return sscanf(host, "%u.%u.%u.%u%c", &a, &b, &c, &d, &extra) == 4 && a == 127 && b < 256 && c < 256 &&
           d < 256;
}

void GcWebInitialize() {
    if (s_web.multi) return;
    s_curl = GcCurlLoad();
    if (!s_curl) return;
    s_curl->global_init(CURL_GLOBAL_DEFAULT);
    char product[16];
    StrToUtf8(product, ProductShortName(), sizeof(product));
    snprintf(s_web.userAgent, sizeof(s_web.userAgent), "%s/%u.0 (Linux)", product, ExeGetBuildNumber());
    s_web.multi = s_curl->multi_init();
    if (!s_web.multi) {
        LogMsg(LOG_ERROR, "Web request error: the HTTP session could not be opened");
        return;
    }
    s_web.stop = false;
    s_web.worker = std::thread(WorkerRun);
}

void GcWebSetCaFile(const char* path) {
    std::lock_guard<std::mutex> guard(s_web.lock);
    s_web.caFile = path ? path : "";
}

void GcWebSetReceiveTimeout(unsigned seconds) {
    s_web.receiveSeconds = (long)seconds;
}

void GcWebRequest(const char* host, bool secure, unsigned method, unsigned port, const char* path,
                  unsigned headerCount, const char* const* headers, unsigned bodyBytes, void* body,
                  FGcWebCallback callback, void* user) {
    auto* request = new WebRequest{};
    request->callback = callback;
    request->user = user;
    request->body = body;
    request->bodyBytes = body ? bodyBytes : 0;
    if (!s_web.multi) {
        LogMsg(LOG_ERROR, "Web request error: no HTTP session");
        Finish(request, 1);
        return;
    }
    for (unsigned i = 0; i < headerCount; ++i) {
        const char* name = headers[2 * i];
        const char* value = headers[2 * i + 1];
        if (!value || !*value) continue;
        std::string line = std::string(name) + ": " + value;
        request->headers = s_curl->slist_append(request->headers, line.c_str());
    }
    if (!secure && !GcWebIsLoopbackHost(host)) {
        // Why: the portal's requests carry the password and the session; in the clear only on this machine.
        LogMsg(LOG_ERROR, "Web request error: plain HTTP to %s refused", host);
        Finish(request, 1);
        return;
    }
    std::string caFile;
    {
        std::lock_guard<std::mutex> guard(s_web.lock);
        caFile = s_web.caFile;
    }
    if (!MakeEasy(request, host, secure, method, port, path, bodyBytes, &caFile)) {
        LogMsg(LOG_ERROR, "Web request error: the request to %s could not be opened", host);
        Finish(request, 1);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(s_web.lock);
        s_web.incoming.push_back(request);
    }
    s_curl->multi_wakeup(s_web.multi);
}

void GcWebShutdown() {
    if (!s_web.multi) return;
    s_web.stop = true;
    s_curl->multi_wakeup(s_web.multi);
    s_web.worker.join();
    s_curl->multi_cleanup(s_web.multi);
    s_web.multi = nullptr;
    s_curl->global_cleanup();
    OPENSSL_thread_stop(); // the session was opened on this thread: its TLS state goes with it
}
