// GcHttp.h: a small asynchronous HTTP client for the web portal: one session for the process, one worker
// thread that runs every request, each response body collected in memory and handed to one completion
// callback on that thread.
#pragma once

#include <cstdint>

// What a finished request answers: the HTTP status and the body (valid only during the callback).
struct GcWebResponse {
    uint32_t status;
    uint32_t bytes;
    const uint8_t* body;
};
// result 0 with a response, or 1 (no HTTP answer: refused, unreachable, TLS or certificate failure,
// refused plain request, no connection within 60 s or no data for the receive time-out) with none. Runs on
// the worker thread, exactly once per request.
typedef void (*FGcWebCallback)(unsigned result, const GcWebResponse* response, void* user);

enum : unsigned { GC_WEB_GET = 0, GC_WEB_POST = 1 };

// Opens the session and starts the worker once; later calls do nothing.
void GcWebInitialize();
// Starts a request (any thread). headers are headerCount pairs {name, value}; a pair with an empty value
// is left out. port 0 is the scheme's default. The request takes over body (malloc'ed, may be null with
// bodyBytes 0). Plain HTTP goes only to a loopback host; any other plain request calls back with 1.
// Certificates and host names are always checked; the proxy comes from the environment.
void GcWebRequest(const char* host, bool secure, unsigned method, unsigned port, const char* path,
                  unsigned headerCount, const char* const* headers, unsigned bodyBytes, void* body,
                  FGcWebCallback callback, void* user);
// Stops the worker; requests still running call back with 1 first.
void GcWebShutdown();
// The trusted certificate authorities: a PEM file, or null for the system's store (tests use their own).
void GcWebSetCaFile(const char* path);
// How long a request started from now on may wait for data before it fails (0: 30 s; tests shorten it).
void GcWebSetReceiveTimeout(unsigned seconds);
// True for "localhost" and the loopback addresses.
bool GcWebIsLoopbackHost(const char* host);
