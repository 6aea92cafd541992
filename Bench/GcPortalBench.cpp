// GcPortalBench.cpp: the web portal's pieces beside standard peers doing the same work: the reply scanner
// beside the same scan made with the standard library's substring search, reading the same fields of the
// same reply (the two checked to agree); a portal HTTP request on loopback beside a plain libcurl easy
// request to the same test portal; a 32 KB server file gathered from its chunks, checked and stored
// (compressed) in the archive beside the same steps done plainly with zlib (CRC-32, raw deflate at level 6)
// and a write into one file kept open, both checked to read back the file.
#include "Bench/BenchRatio.h"
#include "Vq/Net/Cli/GcHttp.h"
#include "Vq/Net/Cli/GcLocal.h"
#include "Vq/Net/Cli/GcPortal.h"

#include "Base/Compress/Cmp.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Net/Peers/PeerPortal.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <zlib.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string s_reply = "<Reply>\n\t<Session>S1-7f3a0c55e1b94d0b</Session>\n"
                            "\t<Extra><Session>nested</Session></Extra>\n"
                            "\t<UserId>10111213-1415-1617-1819-1A1B1C1D1E1F</UserId>\n"
                            "\t<Token>A0A1A2A3-A4A5-A6A7-A8A9-AAABACADAEAF</Token>\n</Reply>\n";
const char* const s_fields[] = {"Session", "UserId", "Token"};

bool PortalBenchScansAgree();

void BM_PortalReplyScan(benchmark::State& state) {
    if (!PortalBenchScansAgree()) return state.SkipWithError("the scanners read different fields");
    char value[128];
    for (auto _ : state)
        for (const char* field : s_fields) {
            const bool found = GcPortalReplyField(s_reply.data(), (unsigned)s_reply.size(), field, value, sizeof(value));
            benchmark::DoNotOptimize(found);
        }
    state.SetBytesProcessed(state.iterations() * s_reply.size() * 3);
}
BENCHMARK(BM_PortalReplyScan);

// The same question answered by the standard library's substring search, as ours answers it by scanning:
// the root's direct children are stepped over by finding each one's closing tag (tags of the same name
// inside counted), and the first child of the name gives its text as it stands. Neither side tokenises
// attributes, checks well-formedness or decodes entities.
constexpr std::string_view PORTAL_BENCH_SPACE = " \t\r\n", PORTAL_BENCH_NAME_END = " \t\r\n/>";

bool PortalBenchNameAt(std::string_view text, size_t p, std::string_view name) {
    return p + name.size() < text.size() && text.compare(p, name.size(), name) == 0 &&
           PORTAL_BENCH_NAME_END.find(text[p + name.size()]) != std::string_view::npos;
}

// The element after the blanks at `at`: its name and content; `at` moves past it.
bool PortalBenchElement(std::string_view text, size_t& at, std::string_view& name,
                        std::string_view& content) {
    const size_t open = text.find_first_not_of(PORTAL_BENCH_SPACE, at);
    if (open == std::string_view::npos || text[open] != '<' || open + 1 >= text.size() ||
        text[open + 1] == '/')
        return false;
    const size_t nameEnd = text.find_first_of(PORTAL_BENCH_NAME_END, open + 1), tagEnd = text.find('>', open);
    if (nameEnd == std::string_view::npos || tagEnd == std::string_view::npos || nameEnd == open + 1)
        return false;
    name = text.substr(open + 1, nameEnd - open - 1);
    content = {};
    if (text[tagEnd - 1] == '/') {
        at = tagEnd + 1;
        return true;
    }
    unsigned depth = 1;
    for (size_t p = text.find(name, tagEnd + 1); p != std::string_view::npos; p = text.find(name, p + 1)) {
        if (!PortalBenchNameAt(text, p, name)) continue;
        const size_t end = text.find('>', p);
        if (end == std::string_view::npos) return false;
        if (text[p - 1] == '/' && text[p - 2] == '<') {
            if (--depth) continue;
            content = text.substr(tagEnd + 1, p - 2 - (tagEnd + 1));
            at = end + 1;
            return true;
        }
        if (text[p - 1] == '<' && text[end - 1] != '/') ++depth;
    }
    return false;
}

bool PortalBenchReplyField(std::string_view body, std::string_view field, char* value, unsigned valueChars) {
    size_t at = 0;
    std::string_view name, root;
    if (!PortalBenchElement(body, at, name, root) || name.size() != 5 || strncasecmp(name.data(), "Reply", 5))
        return false;
    std::string_view content;
    for (size_t child = 0; PortalBenchElement(root, child, name, content);)
        if (name == field) {
            const size_t chars = std::min<size_t>(content.size(), valueChars - 1);
            memcpy(value, content.data(), chars);
            value[chars] = 0;
            return true;
        }
    return false;
}

// Both must find every field with the same text, else they answer different questions.
bool PortalBenchScansAgree() {
    for (const char* field : s_fields) {
        char ours[128] = "", peer[128] = "";
        const bool found =
            GcPortalReplyField(s_reply.data(), (unsigned)s_reply.size(), field, ours, sizeof(ours));
        if (!found || !PortalBenchReplyField(s_reply, field, peer, sizeof(peer)) || strcmp(ours, peer))
            return false;
    }
    return true;
}

void BM_SubstringReplyScan(benchmark::State& state) {
    char value[128];
    for (auto _ : state)
        for (const char* field : s_fields) {
            const bool found = PortalBenchReplyField(s_reply, field, value, sizeof(value));
            benchmark::DoNotOptimize(found);
        }
    state.SetBytesProcessed(state.iterations() * s_reply.size() * 3);
}
BENCHMARK(BM_SubstringReplyScan);

struct Done {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    uint32_t status = 0;
};

void OnDone(unsigned, const GcWebResponse* response, void* user) {
    auto* done = (Done*)user;
    std::lock_guard<std::mutex> guard(done->lock);
    done->status = response ? response->status : 0;
    done->done = true;
    done->changed.notify_all();
}

struct PortalPeer {
    std::vector<PeerAuthAccount> accounts;
    PeerPortal* peer;
    PortalPeer() {
        PeerPortalOptions options = {false, PEER_PORTAL_NORMAL, {}};
        peer = PeerPortalCreate(&accounts, &options);
    }
    ~PortalPeer() { PeerPortalDestroy(peer); }
};

void BM_PortalRequest(benchmark::State& state) {
    PortalPeer portal;
    GcWebInitialize();
    const char* headers[] = {"Authorization", "Corva 0"};
    for (auto _ : state) {
        Done done;
        GcWebRequest("127.0.0.1", false, GC_WEB_GET, PeerPortalPort(portal.peer), "/Spawned/WebGate/session/create.xml",
                     1, headers, 0, nullptr, OnDone, &done);
        std::unique_lock<std::mutex> guard(done.lock);
        done.changed.wait(guard, [&] { return done.done; });
        if (done.status != 200) state.SkipWithError("the portal did not answer 200");
    }
    GcWebShutdown();
}
BENCHMARK(BM_PortalRequest)->UseRealTime();

size_t Discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

void BM_CurlEasyRequest(benchmark::State& state) {
    PortalPeer portal;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::string url =
        "http://127.0.0.1:" + std::to_string(PeerPortalPort(portal.peer)) + "/Spawned/WebGate/session/create.xml";
    for (auto _ : state) {
        CURL* easy = curl_easy_init();
        curl_slist* headers = curl_slist_append(nullptr, "Authorization: Corva 0");
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Discard);
        long status = 0;
        if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("the request failed");
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        curl_slist_free_all(headers);
        curl_easy_cleanup(easy);
        if (status != 200) state.SkipWithError("the portal did not answer 200");
    }
}
BENCHMARK(BM_CurlEasyRequest)->UseRealTime();

constexpr uint32_t PORTAL_BENCH_SERVER_FILE = 10; // the archive file the client keeps the server file in
constexpr unsigned PORTAL_BENCH_FILE_BYTES = 32768, PORTAL_BENCH_CHUNK = 4096;

// The server file: a 32 KB word list.
std::string ServerFileWords() {
    std::string words;
    for (unsigned i = 0; words.size() < PORTAL_BENCH_FILE_BYTES; ++i)
        words += "word" + std::to_string(i) + "\n";
    words.resize(PORTAL_BENCH_FILE_BYTES);
    return words;
}

// The file as the server sends it: {size, checksum, data as a plain copy}.
std::string ServerFileTransfer() {
    const std::string words = ServerFileWords();
    const uint32_t size = PORTAL_BENCH_FILE_BYTES;
    const uint32_t checksum = (uint32_t)crc32(0, (const Bytef*)words.data(), (uInt)words.size());
    std::string transfer(8, '\0');
    memcpy(transfer.data(), &size, 4);
    memcpy(transfer.data() + 4, &checksum, 4);
    return transfer + words;
}

struct TempArchive {
    std::string folder;
    HArchive archive;
    TempArchive() {
        char path[] = "/tmp/GcPortalBench.XXXXXX";
        folder = mkdtemp(path);
        const std::string file = folder + "/Vq.dat";
        const std::u16string wide(file.begin(), file.end());
        archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ArchiveSetDefault(archive);
    }
    ~TempArchive() {
        ArchiveSetDefault(nullptr);
        HandleClose(archive);
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
};

void PortalBenchSendFile(GcAuthConn* auth, const std::string& transfer) {
    for (size_t at = 0; at < transfer.size(); at += PORTAL_BENCH_CHUNK)
        GcServerFileOnChunk(auth, transfer.data() + at,
                            (unsigned)std::min<size_t>(PORTAL_BENCH_CHUNK, transfer.size() - at));
    GcServerFileOnChunk(auth, nullptr, 0);
}

// The archive's file 10 holds the words.
bool PortalBenchArchiveHolds(const std::string& words) {
    HFile file = FileOpenId(nullptr, PORTAL_BENCH_SERVER_FILE, 0, FILE_OPEN_READ, nullptr);
    if (!file) return false;
    unsigned bytes = 0;
    const void* data = FileLock(file, &bytes);
    const bool same = data && bytes == words.size() && !memcmp(data, words.data(), bytes);
    if (data) FileUnlock(file, data);
    HandleClose(file);
    return same;
}

void BM_ServerFileStore32K(benchmark::State& state) {
    TempArchive archive;
    const std::string transfer = ServerFileTransfer();
    GcAuthConn auth = {};
    PortalBenchSendFile(&auth, transfer);
    if (!PortalBenchArchiveHolds(ServerFileWords())) return state.SkipWithError("the archive lacks the file");
    for (auto _ : state) PortalBenchSendFile(&auth, transfer);
    // The archive stores what our compressor makes of the file.
    const std::string words = ServerFileWords();
    std::vector<uint8_t> packed(words.size());
    unsigned packedBytes = 0;
    CmpCompress(packed.data(), &packedBytes, words.data(), (unsigned)words.size(), nullptr, 0, 0);
    state.counters["stored_bytes"] = packedBytes;
}
BENCHMARK(BM_ServerFileStore32K)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same job done plainly: the chunks gathered into one buffer, the file taken out of it (the transfer
// carries it as a plain copy), its CRC-32 checked by zlib, the file compressed by zlib (raw deflate at level
// 6, our compressor's peer in CompressBench) and written in place into one file kept open, as the archive
// keeps its one file open. The buffers live between transfers.
struct PortalBenchPlainStore {
    int fd = -1;
    std::string gathered;
    std::vector<uint8_t> file, packed = std::vector<uint8_t>(compressBound(PORTAL_BENCH_FILE_BYTES));
    size_t packedBytes = 0;

    explicit PortalBenchPlainStore(const std::string& path) {
        fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
    }
    ~PortalBenchPlainStore() {
        if (fd >= 0) close(fd);
    }
    bool Store(const std::string& transfer) {
        gathered.clear();
        for (size_t at = 0; at < transfer.size(); at += PORTAL_BENCH_CHUNK)
            gathered.append(transfer, at, PORTAL_BENCH_CHUNK);
        uint32_t size, checksum;
        memcpy(&size, gathered.data(), 4);
        memcpy(&checksum, gathered.data() + 4, 4);
        if (gathered.size() - 8 != size) return false;
        file.assign(gathered.begin() + 8, gathered.end());
        if ((uint32_t)crc32(0, file.data(), size) != checksum) return false;
        z_stream z = {};
        if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
        z.next_in = file.data();
        z.avail_in = size;
        z.next_out = packed.data();
        z.avail_out = (uInt)packed.size();
        const int result = deflate(&z, Z_FINISH);
        packedBytes = packed.size() - z.avail_out;
        deflateEnd(&z);
        return result == Z_STREAM_END && pwrite(fd, packed.data(), packedBytes, 0) == (ssize_t)packedBytes;
    }
    // The file written holds the words.
    bool Holds(const std::string& words) const {
        std::vector<uint8_t> stored(packedBytes), back(words.size());
        if (pread(fd, stored.data(), packedBytes, 0) != (ssize_t)packedBytes) return false;
        z_stream z = {};
        if (inflateInit2(&z, -15) != Z_OK) return false;
        z.next_in = stored.data();
        z.avail_in = (uInt)stored.size();
        z.next_out = back.data();
        z.avail_out = (uInt)back.size();
        const int result = inflate(&z, Z_FINISH);
        inflateEnd(&z);
        return result == Z_STREAM_END && z.avail_out == 0 && !memcmp(back.data(), words.data(), back.size());
    }
};

void BM_ZlibPlainStore32K(benchmark::State& state) {
    TempArchive archive;
    const std::string transfer = ServerFileTransfer();
    PortalBenchPlainStore plain(archive.folder + "/words.bin");
    if (!plain.Store(transfer) || !plain.Holds(ServerFileWords()))
        return state.SkipWithError("the plain store does not read back the file");
    for (auto _ : state)
        if (!plain.Store(transfer)) state.SkipWithError("the plain store failed");
    state.counters["stored_bytes"] = (double)plain.packedBytes;
}
BENCHMARK(BM_ZlibPlainStore32K)->UseRealTime()->Unit(benchmark::kMicrosecond);

const BenchPair s_pairs[] = {
    {"BM_PortalReplyScan", "BM_SubstringReplyScan"},
    {"BM_PortalRequest/real_time", "BM_CurlEasyRequest/real_time"},
    {"BM_ServerFileStore32K/real_time", "BM_ZlibPlainStore32K/real_time"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
