// SmxUrl.h: the text handling of network streams: URLs split into host, credentials, port and path, the
// Base64 encoding of credentials, and the status line of a response.
#pragma once

#include "Smx/Smx.h"

namespace Smx {

constexpr int URL_HOST_BYTES = 256; // host and path hold at most 255 characters and a terminator
constexpr int URL_PATH_BYTES = 256;
constexpr int URL_AUTH_BYTES = 4096;

enum UrlScheme : int {
    URL_SCHEME_HTTP = 0,
    URL_SCHEME_HTTPS = 1, // recognised so that it can be refused: this library speaks no TLS
    URL_SCHEME_MMS = 2,
};

struct ParsedUrl {
    char host[URL_HOST_BYTES];
    char auth[URL_AUTH_BYTES]; // the user information ("name:password") in Base64; empty without one
    unsigned port;             // 80 when the URL names none
    char path[URL_PATH_BYTES]; // from its "/"; "/" when the URL has none
    UrlScheme scheme;
};

// Splits url ("http://", "https://" or "mms://", either slash, any case). RESULT_BAD_ARGUMENT for a null
// argument, another scheme, a port outside 1-65535 or followed by other than a path, or a part too long
// for its buffer; out is then unspecified.
Result parseUrl(const char* url, ParsedUrl* out);

// Standard Base64 with "=" padding and a terminator; RESULT_BAD_ARGUMENT for a null argument or a buffer
// of fewer than 4 × ceil(n / 3) + 1 bytes.
Result base64Encode(const char* text, char* out, int outBytes);

enum : int { STATUS_HTTP10 = 0, STATUS_HTTP11 = 1, STATUS_ICY = 2 };

// "HTTP/1.0", "HTTP/1.1" or "ICY", a space and a decimal status, then a space or the end.
// RESULT_BAD_ARGUMENT for anything else.
Result parseStatusLine(const char* line, int length, int* protocol, int* status);

} // namespace Smx
