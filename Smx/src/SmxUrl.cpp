// URL splitting, Base64 and the status line of network streams.
#include "Smx/src/SmxUrl.h"

#include <cstring>
#include <strings.h>

namespace Smx {

namespace {

bool IsLineSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// Copies n characters and a terminator; false when they do not fit in bytes.
bool CopyPart(char* out, int bytes, const char* from, size_t n) {
    if (n + 1 > size_t(bytes)) return false;
    memcpy(out, from, n);
    out[n] = 0;
    return true;
}

} // namespace

// Works left to right with p as the cursor: scheme, credentials, host, port, path. Each step
// leaves p on the first character it did not take, so the order cannot change.
Result parseUrl(const char* url, ParsedUrl* out) {
    if (!url || !out) return RESULT_BAD_ARGUMENT;
    static const struct {
        const char* prefix;
        UrlScheme scheme;
    } schemes[] = {{"http://", URL_SCHEME_HTTP},   {"http:\\", URL_SCHEME_HTTP},
                   {"https://", URL_SCHEME_HTTPS}, {"https:\\", URL_SCHEME_HTTPS},
                   {"mms://", URL_SCHEME_MMS},     {"mms:\\", URL_SCHEME_MMS}};
    const char* p = nullptr;
    for (const auto& s : schemes)
        if (strncasecmp(url, s.prefix, strlen(s.prefix)) == 0) {
            p = url + strlen(s.prefix);
            out->scheme = s.scheme;
            break;
        }
    if (!p) return RESULT_BAD_ARGUMENT;

    out->auth[0] = 0;
    const char* slash = strchr(p, '/');
    const char* at = strchr(p, '@');
    if (at && (!slash || at < slash)) {
        char user[URL_AUTH_BYTES];
        if (!CopyPart(user, sizeof user, p, size_t(at - p))) return RESULT_BAD_ARGUMENT;
        // The encoded size is the tighter limit: 3069 characters need 4093 bytes and fit, 3070
        // need 4097 and are refused, although user could hold them.
        const Result r = base64Encode(user, out->auth, URL_AUTH_BYTES);
        if (r != RESULT_OK) return r;
        p = at + 1;
    }

    const size_t hostLength = strcspn(p, "/:");
    if (!CopyPart(out->host, URL_HOST_BYTES, p, hostLength)) return RESULT_BAD_ARGUMENT;
    p += hostLength;
    out->port = 80;
    if (*p == ':') {
        ++p;
        unsigned port = 0;
        int digits = 0;
        // Six digits at most keep the sum far from overflow. A sixth significant digit fails the
        // range check, a seventh digit fails as something other than a path, and no digits at all
        // leave 0, which is refused too.
        for (; *p >= '0' && *p <= '9' && digits < 6; ++p, ++digits) port = port * 10 + unsigned(*p - '0');
        // Why: a port must fit 16 bits, and what follows it can only be the path.
        if (port < 1 || port > 65535 || (*p && *p != '/' && !IsLineSpace(*p))) return RESULT_BAD_ARGUMENT;
        out->port = port;
    }

    if (*p != '/') {
        strcpy(out->path, "/");
        return RESULT_OK;
    }
    // Trailing blanks go before the length check, so they take no room in the buffer. The leading
    // "/" stops the trimming, so the path is never empty.
    size_t pathLength = strlen(p);
    while (pathLength > 0 && IsLineSpace(p[pathLength - 1])) --pathLength;
    if (!CopyPart(out->path, URL_PATH_BYTES, p, pathLength)) return RESULT_BAD_ARGUMENT;
    return RESULT_OK;
}

// Three bytes become four characters, and a short last group is padded: "a:b" gives "YTpi", "ab"
// gives "YWI=". The size is checked before the first write, so a refused call leaves out
// untouched.
Result base64Encode(const char* text, char* out, int outBytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (!text || !out || outBytes < 1) return RESULT_BAD_ARGUMENT;
    const size_t n = strlen(text);
    if ((n + 2) / 3 * 4 + 1 > size_t(outBytes)) return RESULT_BAD_ARGUMENT;
    // Read as unsigned, because a negative char would spill sign bits into v and index outside the
    // alphabet.
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
    char* o = out;
    for (size_t i = 0; i < n; i += 3) {
        const unsigned v = unsigned(in[i]) << 16 | (i + 1 < n ? unsigned(in[i + 1]) << 8 : 0) |
                           (i + 2 < n ? unsigned(in[i + 2]) : 0);
        *o++ = alphabet[v >> 18];
        *o++ = alphabet[(v >> 12) & 63];
        *o++ = i + 1 < n ? alphabet[(v >> 6) & 63] : '=';
        *o++ = i + 2 < n ? alphabet[v & 63] : '=';
    }
    *o = 0;
    return RESULT_OK;
}

Result parseStatusLine(const char* line, int length, int* protocol, int* status) {
    if (!line || length < 0 || !protocol || !status) return RESULT_BAD_ARGUMENT;
    static const char* const names[] = {"HTTP/1.0", "HTTP/1.1", "ICY"};
    // The index is returned as the protocol, so the order of names must match the STATUS_
    // constants.
    for (int i = 0; i < 3; ++i) {
        const int n = int(strlen(names[i]));
        // The length test comes first: it guarantees that line[n] lies within the given length.
        if (length <= n || strncmp(line, names[i], size_t(n)) != 0 || line[n] != ' ') continue;
        int at = n + 1, code = 0, digits = 0;
        for (; at < length && line[at] >= '0' && line[at] <= '9' && digits < 4; ++at, ++digits)
            code = code * 10 + (line[at] - '0');
        // For "ICY 200 OK" the digits end at index 7, on a space, and give 200. A fifth digit, or
        // a line break counted in length, is refused here.
        if (digits == 0 || (at < length && line[at] != ' ')) return RESULT_BAD_ARGUMENT;
        *protocol = i;
        *status = code;
        return RESULT_OK;
    }
    return RESULT_BAD_ARGUMENT;
}

} // namespace Smx
