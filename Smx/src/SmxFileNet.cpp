// The network file: the request and its redirects, the response headers, and the body with chunks joined
// and ICY metadata blocks turned into tags.
#include "Smx/src/SmxFileNet.h"

#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxNet.h"
#include "Smx/src/SmxUrl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <strings.h>

namespace Smx {

namespace {

// This sizes the URL copy, each received header line and each chunk-size line, terminator
// included, so a name can hold 8191 characters at most.
constexpr int LINE_BYTES = 8192;
constexpr unsigned SKIP_PIECE = 16384;

struct HeaderTag {
    const char* header;
    const char* name;
};

// Each pair gives the line prefix to match and the tag name to store. The colon belongs to the
// prefix, so a header whose name merely starts the same way does not match.
const HeaderTag ICY_HEADERS[] = {
    {"icy-br:", "icy-br"},           {"icy-pub:", "icy-pub"},   {"icy-notice1:", "icy-notice1"},
    {"icy-notice2:", "icy-notice2"}, {"icy-name:", "icy-name"}, {"icy-genre:", "icy-genre"},
    {"icy-url:", "icy-url"},         {"icy-irc:", "icy-irc"},   {"icy-icq:", "icy-icq"},
    {"icy-aim:", "icy-aim"},
};
const HeaderTag ICE_HEADERS[] = {
    {"ice-bitrate: ", "ice-bitrate"}, {"ice-description: ", "ice-description"},
    {"ice-public: ", "ice-public"},   {"ice-name: ", "ice-name"},
    {"ice-genre: ", "ice-genre"},     {"ice-url: ", "ice-url"},
    {"ice-irc: ", "ice-irc"},         {"ice-icq: ", "ice-icq"},
    {"ice-aim: ", "ice-aim"},         {"ice-audio-info: ", "ice-audio-info"},
    {"ice-private: ", "ice-private"},
};

bool StartsWith(const char* line, const char* prefix) {
    return strncmp(line, prefix, strlen(prefix)) == 0;
}

// The result points into line, so it lasts only until the caller reads the next line into the same
// buffer. A header with nothing after its prefix gives an empty string, not null.
const char* ValueAfter(const char* line, const char* prefix) {
    const char* v = line + strlen(prefix);
    while (*v == ' ' || *v == '\t' || *v == '\n') ++v;
    return v;
}

// A decimal that fits 32 bits; false for anything else.
bool Decimal32(const char* text, unsigned* out) {
    // At least one digit is required, so an empty value is refused instead of reading as 0.
    // Reading stops at the first other character: "128 kbps" gives 128.
    if (*text < '0' || *text > '9') return false;
    uint64_t v = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        v = v * 10 + unsigned(*text - '0');
        // The check runs after every digit, so v is at most 4294967295 before the next
        // multiplication and the 64-bit sum cannot wrap. "4294967296" fails on its last digit.
        if (v > 0xFFFFFFFFu) return false;
    }
    *out = unsigned(v);
    return true;
}

Result StatusResult(int status) {
    switch (status) {
    case 401:
    case 403:
        return RESULT_HTTP_FORBIDDEN;
    case 404:
        return RESULT_NO_SUCH_FILE;
    case 407:
        return RESULT_HTTP_PROXY_LOGIN;
    case 408:
        return RESULT_HTTP_TIMED_OUT;
    default:
        // 500 to 505 count as server faults. Whatever is left shares RESULT_HTTP_REDIRECTS, for
        // instance 410 or 304.
        return status >= 500 && status <= 505 ? RESULT_HTTP_SERVER_FAULT : RESULT_HTTP_REDIRECTS;
    }
}

// 304 and 308 are not followed; request() ends on them through StatusResult.
bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307;
}

// A narrow copy of the name; false for a wide name outside ASCII or one too long.
bool NarrowName(const void* name, bool wide, char* out, int bytes) {
    if (!wide) {
        if (strlen(static_cast<const char*>(name)) + 1 > size_t(bytes)) return false;
        strcpy(out, static_cast<const char*>(name));
        return true;
    }
    const char16_t* w = static_cast<const char16_t*>(name);
    int i = 0;
    for (; w[i]; ++i) {
        // The test i + 1 >= bytes keeps one place for the terminator, the same limit as the narrow
        // branch. A refused name leaves out partly written and unterminated, so callers must not
        // use it after false.
        if (w[i] > 127 || i + 1 >= bytes) return false;
        out[i] = char(w[i]);
    }
    out[i] = 0;
    return true;
}

} // namespace

NetFile::~NetFile() {
    // Inside a destructor the virtual call resolves to NetFile's own version. It has to happen
    // here, because by the time the base destructor runs this class's socket and buffer members
    // are gone.
    deviceClose();
}

Result NetFile::getTags(Metadata** out) {
    if (!out) return RESULT_BAD_ARGUMENT;
    // The file thread adds to tags while a stream plays, so the merge must hold the same lock. The
    // caller gets m_handed, which the file thread does not touch.
    std::lock_guard<std::mutex> hold(m_tagLock);
    m_handed.merge(&tags);
    *out = &m_handed;
    return RESULT_OK;
}

Result NetFile::deviceOpen(const void* name, unsigned* size) {
    if (!name || !size) return RESULT_BAD_ARGUMENT;
    // m_netStarted pairs this start with exactly one netShutdown in deviceClose, however often the
    // close runs.
    if (!m_netStarted) netInit(), m_netStarted = true;
    *size = FILE_UNKNOWN_LENGTH;
    char url[LINE_BYTES];
    if (!NarrowName(name, flags & FILE_WIDE_NAME, url, sizeof url)) {
        logError("NetFile::deviceOpen: the URL is not plain ASCII text of at most %d bytes", LINE_BYTES - 1);
        return RESULT_BAD_ARGUMENT;
    }
    Result r = request(url);
    if (r != RESULT_OK) {
        // request() returns on failure with its socket still open; closing here releases it and
        // the network start, so a failed open holds nothing.
        deviceClose();
        return r;
    }
    const size_t n = strlen(url);
    // A protocol that is still unknown counts as ICY too. For HTTP and ICE the ending of the URL
    // the caller gave decides, since url keeps that text even when request() followed redirects
    // elsewhere.
    if (protocol != NET_PROTOCOL_HTTP && protocol != NET_PROTOCOL_ICE)
        metaFormat = NET_META_ICY;
    else if (n >= 4 && strcasecmp(url + n - 4, ".ogg") == 0)
        metaFormat = NET_META_OGG;
    else if (n >= 4 && strcasecmp(url + n - 4, ".mp3") == 0)
        metaFormat = NET_META_ICY;
    else
        metaFormat = NET_META_NONE;
    if (metaInterval) {
        // The first metadata block comes after metaInterval body bytes, so the countdown starts
        // full; receiveBody lowers it and readMeta refills it.
        bytesToMeta = metaInterval;
        metaBuffer = (char*)SMX_ALLOC(NET_META_BYTES);
        if (!metaBuffer) {
            logError("NetFile::deviceOpen: no memory for the metadata block");
            deviceClose();
            return RESULT_OUT_OF_MEMORY;
        }
    }
    *size = contentLength;
    return RESULT_OK;
}

Result NetFile::request(const char* url) {
    ParsedUrl u = {};
    if (parseUrl(url, &u) != RESULT_OK) {
        logError("NetFile::deviceOpen: not a URL this library reads");
        return RESULT_BAD_ARGUMENT;
    }
    // Why https is refused with mms: without TLS it would go out in the clear, credentials included.
    if (u.scheme != URL_SCHEME_HTTP) {
        logError("NetFile::deviceOpen: %s streams are not supported",
                 u.scheme == URL_SCHEME_MMS ? "mms" : "https");
        return RESULT_NO_PLUGIN_CALLBACK;
    }
    char line[LINE_BYTES];
    // Each pass is one request on a fresh connection. The count is tested only after a redirect
    // answer, so 16 redirects are followed and the 17th fails.
    for (int redirects = 0;; ++redirects) {
        Result r = netConnect(u.host, u.port, &socket);
        if (r != RESULT_OK) return r;
        {
            // The socket is published for deviceCancel under the lock, and the flag is tested in
            // the same step. A cancel flagged while no socket was published had nothing to wake,
            // so it is applied to this one now.
            std::lock_guard<std::mutex> hold(m_cancelLock);
            m_cancelTarget = socket;
            if (flags & FILE_CANCEL) netCancel(socket);
        }
        char text[URL_AUTH_BYTES + 1024];
        int length = snprintf(text, sizeof text,
                              "GET %s HTTP/1.1\r\nHost: %s\r\nUser-Agent: SMX/%d.%d\r\nIcy-MetaData:1\r\n",
                              u.path, u.host, 22, 2);
        if (u.auth[0])
            length +=
                snprintf(text + length, sizeof text - size_t(length), "Authorization: Basic %s\r\n", u.auth);
        length += snprintf(text + length, sizeof text - size_t(length), "Connection: close\r\n\r\n");
        r = netSendAll(socket, text, unsigned(length), nullptr);
        if (r != RESULT_OK) {
            logError("NetFile::deviceOpen: the request to %s could not be sent", u.host);
            return r;
        }
        r = netReadLine(socket, line, sizeof line);
        int kind = 0;
        if (r != RESULT_OK) return r;
        if (parseStatusLine(line, int(strlen(line)), &kind, &httpStatus) != RESULT_OK) {
            logError("NetFile::deviceOpen: %s answered no status line", u.host);
            return RESULT_BAD_ARGUMENT;
        }
        // Only the headers of a 200 answer reach headerLine, so a redirecting server adds no tags,
        // length or protocol.
        if (httpStatus == 200) return readHeaders();
        if (!IsRedirect(httpStatus)) {
            logError("NetFile::deviceOpen: %s answered status %d", u.host, httpStatus);
            return StatusResult(httpStatus);
        }
        if (redirects == NET_MAX_REDIRECTS) {
            logError("NetFile::deviceOpen: more than %d redirects", NET_MAX_REDIRECTS);
            return RESULT_HTTP_REDIRECTS;
        }
        const char* location = nullptr;
        // The blank line ends the headers, so reaching it without a Location means there is
        // nowhere to go. Location points into line, which stays untouched until the next pass.
        while (!location) {
            if (netReadLine(socket, line, sizeof line) != RESULT_OK || line[0] == 0) {
                logError("NetFile::deviceOpen: a redirect from %s named no location", u.host);
                return RESULT_HTTP_REDIRECTS;
            }
            if (StartsWith(line, "Location: ")) location = ValueAfter(line, "Location: ");
        }
        char next[LINE_BYTES + 8];
        const bool hasScheme =
            strncasecmp(location, "http://", 7) == 0 || strncasecmp(location, "http:\\", 6) == 0;
        snprintf(next, sizeof next, "%s%s", hasScheme ? "" : "http://", location);
        ParsedUrl target = {};
        if (parseUrl(next, &target) != RESULT_OK) {
            logError("NetFile::deviceOpen: a redirect named a location this library cannot follow");
            return RESULT_HTTP_REDIRECTS;
        }
        if (target.host[0]) {
            // Why: credentials go only to the host and port the caller named.
            if (strcasecmp(target.host, u.host) != 0 || target.port != u.port) u.auth[0] = 0;
            strcpy(u.host, target.host);
            // A location without a host stays on the server's own port.
            u.port = target.port;
        }
        strcpy(u.path, target.path);
        // The old connection must go before the next pass, because netConnect overwrites socket
        // and the earlier one could no longer be closed.
        closeSocket();
    }
}

Result NetFile::readHeaders() {
    char line[LINE_BYTES];
    for (;;) {
        // A line that cannot be read ends the headers just as the blank line does, and the open
        // goes on with what was gathered.
        if (netReadLine(socket, line, sizeof line) != RESULT_OK || line[0] == 0) return RESULT_OK;
        headerLine(line);
    }
}

void NetFile::headerLine(const char* line) {
    // tells is the protocol this line gives away; it stays unknown for headers that say nothing
    // about it.
    int tells = NET_PROTOCOL_UNKNOWN;
    if (StartsWith(line, "Content-Length:")) {
        // Why: a length that does not fit the file's 32 bits leaves it unknown instead of wrapping.
        unsigned v = 0;
        contentLength = Decimal32(ValueAfter(line, "Content-Length:"), &v) && v != FILE_UNKNOWN_LENGTH
                            ? v
                            : FILE_UNKNOWN_LENGTH;
        tells = NET_PROTOCOL_HTTP;
    } else if (StartsWith(line, "Transfer-Encoding: chunked")) {
        chunked = true;
        tells = NET_PROTOCOL_HTTP;
    } else if (StartsWith(line, "icy-metaint:")) {
        unsigned v = 0;
        // An interval that cannot be read becomes 0, which means no metadata blocks throughout
        // this class.
        metaInterval = Decimal32(ValueAfter(line, "icy-metaint:"), &v) ? v : 0;
        tells = NET_PROTOCOL_ICY;
    } else {
        // The ICE table is searched only when no ICY prefix matched, so a line yields one tag at
        // most.
        for (int set = 0; set < 2 && tells == NET_PROTOCOL_UNKNOWN; ++set) {
            const HeaderTag* table = set == 0 ? ICY_HEADERS : ICE_HEADERS;
            const size_t count = set == 0 ? std::size(ICY_HEADERS) : std::size(ICE_HEADERS);
            for (size_t i = 0; i < count; ++i) {
                if (!StartsWith(line, table[i].header)) continue;
                const char* value = ValueAfter(line, table[i].header);
                std::lock_guard<std::mutex> hold(m_tagLock);
                tags.addTag(set == 0 ? TAGTYPE_SHOUTCAST : TAGTYPE_ICECAST, table[i].name, value,
                            unsigned(strlen(value)) + 1, TAGDATA_STRING, false);
                tells = set == 0 ? NET_PROTOCOL_ICY : NET_PROTOCOL_ICE;
                break;
            }
        }
    }
    // The first telling header settles the protocol. If "icy-name:" comes before
    // "Content-Length:", the stream stays ICY.
    if (protocol == NET_PROTOCOL_UNKNOWN) protocol = tells;
}

Result NetFile::nextChunk() {
    char line[LINE_BYTES];
    // The line break after the previous chunk's data.
    if (chunkSeen && netReadLine(socket, line, sizeof line) != RESULT_OK) return RESULT_SOCKET_FAILED;
    Result r = netReadLine(socket, line, sizeof line);
    if (r != RESULT_OK) return r;
    char* end = nullptr;
    // Chunk sizes are hexadecimal and strtoul stops at the first other character, so "1a;x=1"
    // gives 26 and the extension is ignored.
    const unsigned long size = strtoul(line, &end, 16);
    if (end == line || size > 0xFFFFFFFFul) {
        logError("NetFile::deviceRead: a chunk size that cannot be read ends the body");
        // bodyEnded makes later reads answer RESULT_END_OF_DATA at once instead of taking body
        // bytes for another size line.
        bodyEnded = true;
        return RESULT_END_OF_DATA;
    }
    chunkSeen = true;
    chunkRemaining = unsigned(size);
    if (size == 0) {
        // Trailer lines up to the empty one end the body.
        while (netReadLine(socket, line, sizeof line) == RESULT_OK && line[0]) {
        }
        bodyEnded = true;
        return RESULT_END_OF_DATA;
    }
    return RESULT_OK;
}

Result NetFile::readMeta(bool parse) {
    if (metaFormat == NET_META_ICY) {
        // The first byte counts units of 16 bytes: 3 announces 48 bytes of text, and 0 means
        // nothing changed, so the earlier tags stand.
        uint8_t blocks = 0;
        unsigned got = 0;
        const Result r = netReceive(socket, &blocks, 1, &got);
        // A server that closes where a block would start has simply ended the stream.
        if (r == RESULT_END_OF_DATA) return r;
        if (r != RESULT_OK || got != 1) return RESULT_SOCKET_FAILED;
        // Clearing the whole buffer terminates the text. The longest block is 255 * 16 = 4080
        // bytes and the buffer has 4081, so one zero always remains for strstr and strchr.
        memset(metaBuffer, 0, NET_META_BYTES);
        if (blocks) {
            const Result r = netReceive(socket, metaBuffer, unsigned(blocks) * 16, nullptr);
            if (r != RESULT_OK) return r;
            if (parse) parseMeta();
        }
    }
    bytesToMeta = metaInterval;
    return RESULT_OK;
}

void NetFile::parseMeta() {
    struct Field {
        const char* key;
        const char* start = nullptr;
        size_t length = 0;
    } fields[] = {{"StreamTitle='"}, {"StreamUrl='"}};
    for (Field& f : fields) {
        const char* at = strstr(metaBuffer, f.key);
        if (!at) continue;
        f.start = at + strlen(f.key);
        const char* semicolon = strchr(f.start, ';');
        // Why: the value ends before the quote ahead of ";"; a ";" at once, or none, leaves it empty.
        f.length = semicolon && semicolon > f.start ? size_t(semicolon - 1 - f.start) : 0;
    }
    // One lock covers all tags of the block, so getTags cannot pick up a new artist without the
    // title that belongs to it.
    std::lock_guard<std::mutex> hold(m_tagLock);
    auto add = [&](const char* name, const char* text, size_t length) {
        char value[NET_META_BYTES];
        memcpy(value, text, length);
        value[length] = 0;
        tags.addTag(TAGTYPE_SHOUTCAST, name, value, unsigned(length) + 1, TAGDATA_STRING, true);
    };
    if (fields[0].start) {
        const char* title = fields[0].start;
        const size_t n = fields[0].length;
        const char* dash = nullptr;
        // Writing i + 3 <= n instead of i <= n - 3 avoids unsigned wrap for titles under three
        // characters. In "A - B" the dash is found at 1, so the artist is 1 character and the
        // title starts at 4 with 5 - 4 = 1.
        for (size_t i = 0; i + 3 <= n && !dash; ++i)
            if (memcmp(title + i, " - ", 3) == 0) dash = title + i;
        if (dash) {
            add("ARTIST", title, size_t(dash - title));
            add("TITLE", dash + 3, n - size_t(dash + 3 - title));
        } else {
            add("ARTIST", title, n);
        }
    }
    if (fields[1].start) add("StreamUrl", fields[1].start, fields[1].length);
}

Result NetFile::receiveBody(uint8_t* data, unsigned bytes, unsigned* got) {
    *got = 0;
    if (!socket) return RESULT_FILE_FAILED;
    if (bodyEnded || (contentLength != FILE_UNKNOWN_LENGTH && bytesRead >= contentLength))
        return RESULT_END_OF_DATA;
    // The borders are dealt with before any body byte is taken: a used-up chunk needs its next
    // size line, and a countdown at 0 needs its metadata block read. Afterwards both counters are
    // above zero, so the piece below cannot shrink to nothing because of them.
    if (chunked && chunkRemaining == 0) {
        const Result r = nextChunk();
        if (r != RESULT_OK) return r;
    }
    if (metaInterval && bytesToMeta == 0) {
        const Result r = readMeta(data != nullptr);
        if (r != RESULT_OK) return r;
    }
    // The piece is cut to the nearest border, so one receive never mixes body with framing. A
    // request for 100000 bytes is first capped at 65536; with 16000 bytes left before the metadata
    // it becomes 16000, and the next call reads the block.
    unsigned piece = bytes < NET_READ_PIECE ? bytes : NET_READ_PIECE;
    if (chunked && piece > chunkRemaining) piece = chunkRemaining;
    if (metaInterval && piece > bytesToMeta) piece = bytesToMeta;
    if (contentLength != FILE_UNKNOWN_LENGTH && piece > contentLength - bytesRead)
        piece = contentLength - bytesRead;
    uint8_t scratch[NET_SKIP_SCRATCH];
    if (!data && piece > sizeof scratch) piece = sizeof scratch;
    const Result r = netReceive(socket, data ? data : scratch, piece, got);
    // The counters move before r is returned, since bytes may have come along with the end of the
    // data. bytesRead counts body bytes only, which lets deviceSeek compare it with file
    // positions.
    bytesRead += *got;
    if (metaInterval) bytesToMeta -= *got;
    if (chunked) chunkRemaining -= *got;
    return r;
}

Result NetFile::deviceRead(void* data, unsigned bytes, unsigned* read) {
    if (!read) return RESULT_BAD_ARGUMENT;
    *read = 0;
    if (!data) return RESULT_BAD_ARGUMENT;
    // receiveBody delivers one piece at most and stops at every border, so filling the request can
    // take several calls. Bytes that came with a failure are added to *read before the return.
    while (*read < bytes) {
        unsigned got = 0;
        const Result r = receiveBody(static_cast<uint8_t*>(data) + *read, bytes - *read, &got);
        *read += got;
        if (r != RESULT_OK) return r;
    }
    return RESULT_OK;
}

Result NetFile::deviceSeek(unsigned target) {
    // Received bytes are not kept here, so going back is impossible; a target equal to bytesRead
    // succeeds without touching the socket.
    if (target < bytesRead) return RESULT_SEEK_FAILED;
    while (bytesRead < target) {
        // The distance is received and dropped. From 1000 to 50000 the first want is 16384, which
        // receiveBody cuts to its 4096-byte scratch, and the last piece is clipped to land exactly
        // on target. Metadata passed on the way is not turned into tags.
        const unsigned want = target - bytesRead < SKIP_PIECE ? target - bytesRead : SKIP_PIECE;
        unsigned got = 0;
        const bool metaDue = metaInterval && bytesToMeta == 0;
        const Result r = receiveBody(nullptr, want, &got);
        // When a metadata block was due and no body byte came, the result passes through
        // unchanged, so a stream ending there reports RESULT_END_OF_DATA. Other failures become
        // RESULT_SEEK_FAILED.
        if (r != RESULT_OK && metaDue && got == 0) return r;
        if (r != RESULT_OK || got == 0) return RESULT_SEEK_FAILED;
    }
    return RESULT_OK;
}

Result NetFile::deviceCancel() {
    std::lock_guard<std::mutex> hold(m_cancelLock);
    // This uses the copy published under the lock, not socket, which the opening or closing thread
    // changes without holding it.
    netCancel(m_cancelTarget);
    return RESULT_OK;
}

void NetFile::closeSocket() {
    {
        // The target is withdrawn before netClose runs. A cancel either finishes first, while the
        // socket is still open, or finds null; in the other order it could reach a closed socket.
        std::lock_guard<std::mutex> hold(m_cancelLock);
        m_cancelTarget = nullptr;
    }
    netClose(socket);
    socket = nullptr;
}

Result NetFile::deviceClose() {
    // The socket closes before the network shuts down. Members are reset as they are released,
    // because this runs after a failed open, on a normal close and again from the destructor.
    closeSocket();
    if (m_netStarted) netShutdown(), m_netStarted = false;
    if (metaBuffer) SMX_FREE(metaBuffer), metaBuffer = nullptr;
    return RESULT_OK;
}

} // namespace Smx
