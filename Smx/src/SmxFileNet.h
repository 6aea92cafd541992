// SmxFileNet.h: the file of a sound named by a URL: one HTTP GET (redirects followed), the response's
// headers turned into tags, and the body delivered as file data, with ICY metadata blocks taken out and
// chunked bodies joined. It reads forward only, on its own file thread.
#pragma once

#include "Smx/src/SmxFile.h"
#include "Smx/src/SmxMetadata.h"

#include <mutex>

namespace Smx {

struct NetSocket;

constexpr int NET_MAX_REDIRECTS = 16;
constexpr unsigned NET_META_BYTES = 255 * 16 + 1;
// Why large pieces: each receive of a piece is a system call, and a reader taking small pieces drains the
// socket faster than loopback fills it, so it keeps waiting on the poll thread for the next segment.
constexpr unsigned NET_READ_PIECE = 65536;
constexpr unsigned NET_SKIP_SCRATCH = 4096; // skipped bytes land on the stack, a piece at a time

enum : int { NET_PROTOCOL_UNKNOWN = -1, NET_PROTOCOL_HTTP = 1, NET_PROTOCOL_ICY = 2, NET_PROTOCOL_ICE = 3 };
enum : int { NET_META_NONE = 0, NET_META_OGG = 3, NET_META_ICY = 4 };

class NetFile : public File {
public:
    NetSocket* socket = nullptr;
    int protocol = NET_PROTOCOL_UNKNOWN;
    unsigned bytesRead = 0;
    int httpStatus = 0;
    unsigned metaInterval = 0;
    unsigned bytesToMeta = 0;
    char* metaBuffer = nullptr;
    int metaFormat = NET_META_NONE;
    Metadata tags;
    bool chunked = false;
    unsigned chunkRemaining = 0;
    bool chunkSeen = false; // a chunk was read: the next size line follows its line break
    bool bodyEnded = false; // the last chunk came
    unsigned contentLength = FILE_UNKNOWN_LENGTH;

    NetFile() { flags &= ~FILE_SEEKABLE; }
    ~NetFile() override;

    // The tags gathered since the last call, handed over for the caller's thread to merge.
    Result getTags(Metadata** out) override;
    // name: the URL (narrow, or wide with FILE_WIDE_NAME set; wide names must be ASCII). "mms" and "https"
    // URLs: RESULT_NO_PLUGIN_CALLBACK. HTTP failures map to RESULT_HTTP_*, RESULT_NO_SUCH_FILE; a status
    // line that cannot be read: RESULT_BAD_ARGUMENT; network failures to RESULT_CONNECT_FAILED,
    // RESULT_HOST_LOOKUP_FAILED, RESULT_SOCKET_FAILED. Each failure logs an Error line.
    Result deviceOpen(const void* name, unsigned* size) override;
    Result deviceClose() override;
    // Fills data whole (RESULT_OK) or up to the end of the body (RESULT_END_OF_DATA).
    Result deviceRead(void* data, unsigned bytes, unsigned* read) override;
    // Forward only: a position behind what was read gives RESULT_SEEK_FAILED.
    Result deviceSeek(unsigned position) override;
    // Wakes a receive blocked on the server; the file then fails its reads.
    Result deviceCancel() override;

private:
    Result request(const char* url);
    Result readHeaders();
    void headerLine(const char* line);
    Result nextChunk();
    Result readMeta(bool parse);
    void parseMeta();
    // Body bytes into data (null: received and dropped), at most bytes; *got what came.
    Result receiveBody(uint8_t* data, unsigned bytes, unsigned* got);

    void closeSocket();

    std::mutex m_tagLock; // tags is filled on the file thread
    Metadata m_handed;
    std::mutex m_cancelLock; // a cancel from another thread never meets a socket being closed
    NetSocket* m_cancelTarget = nullptr;
    bool m_netStarted = false;
};

} // namespace Smx
