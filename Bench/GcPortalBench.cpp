// GcPortalBench.cpp: the web portal's pieces beside standard peers doing the same work: the reply scanner
// beside expat reading the same fields of the same replies; a portal HTTP request on loopback beside a plain
// libcurl easy request to the same test portal; a 32 KB server file checked and stored beside zlib's CRC-32
// and a plain file write.
#include "Bench/BenchRatio.h"
#include "Vq/Net/Cli/GcHttp.h"
#include "Vq/Net/Cli/GcLocal.h"
#include "Vq/Net/Cli/GcPortal.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Net/Peers/PeerPortal.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <expat.h>
#include <zlib.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

const std::string s_reply = "<Reply>\n\t<Session>S1-7f3a0c55e1b94d0b</Session>\n"
                            "\t<Extra><Session>nested</Session></Extra>\n"
                            "\t<UserId>10111213-1415-1617-1819-1A1B1C1D1E1F</UserId>\n"
                            "\t<Token>A0A1A2A3-A4A5-A6A7-A8A9-AAABACADAEAF</Token>\n</Reply>\n";
const char* const s_fields[] = {"Session", "UserId", "Token"};

void BM_PortalReplyScan(benchmark::State& state) {
    char value[128];
    for (auto _ : state)
        for (const char* field : s_fields) {
            const bool found = GcPortalReplyField(s_reply.data(), (unsigned)s_reply.size(), field, value, sizeof(value));
            benchmark::DoNotOptimize(found);
        }
    state.SetBytesProcessed(state.iterations() * s_reply.size() * 3);
}
BENCHMARK(BM_PortalReplyScan);

// The same question through expat: the text of a direct child of the root, by name.
struct ExpatField {
    const char* field;
    int depth;
    bool inField;
    std::string value;
};

void ExpatStart(void* user, const XML_Char* name, const XML_Char**) {
    auto* f = (ExpatField*)user;
    ++f->depth;
    if (f->depth == 2 && !strcmp(name, f->field)) f->inField = true;
}
void ExpatEnd(void* user, const XML_Char*) {
    auto* f = (ExpatField*)user;
    if (f->depth == 2) f->inField = false;
    --f->depth;
}
void ExpatText(void* user, const XML_Char* text, int length) {
    auto* f = (ExpatField*)user;
    if (f->inField) f->value.append(text, length);
}

void BM_ExpatReplyScan(benchmark::State& state) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    for (auto _ : state)
        for (const char* field : s_fields) {
            XML_ParserReset(parser, nullptr);
            ExpatField f = {field, 0, false, {}};
            XML_SetUserData(parser, &f);
            XML_SetElementHandler(parser, ExpatStart, ExpatEnd);
            XML_SetCharacterDataHandler(parser, ExpatText);
            XML_Parse(parser, s_reply.data(), (int)s_reply.size(), 1);
            benchmark::DoNotOptimize(f.value.data());
        }
    XML_ParserFree(parser);
    state.SetBytesProcessed(state.iterations() * s_reply.size() * 3);
}
BENCHMARK(BM_ExpatReplyScan);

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

// A 32 KB word list as the server sends it: {size, checksum, data as a plain copy} in 4 KB chunks.
std::string ServerFileTransfer() {
    std::string words;
    for (unsigned i = 0; words.size() < 32768; ++i) words += "word" + std::to_string(i) + "\n";
    words.resize(32768);
    const uint32_t size = 32768;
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

void BM_ServerFileStore32K(benchmark::State& state) {
    TempArchive archive;
    const std::string transfer = ServerFileTransfer();
    GcAuthConn auth = {};
    for (auto _ : state) {
        for (size_t at = 0; at < transfer.size(); at += 4096)
            GcServerFileOnChunk(&auth, transfer.data() + at, (unsigned)std::min<size_t>(4096, transfer.size() - at));
        GcServerFileOnChunk(&auth, nullptr, 0);
    }
}
BENCHMARK(BM_ServerFileStore32K)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ZlibCrcAndFileWrite32K(benchmark::State& state) {
    TempArchive archive;
    const std::string transfer = ServerFileTransfer();
    const std::string path = archive.folder + "/words.txt";
    for (auto _ : state) {
        std::string buffer;
        for (size_t at = 0; at < transfer.size(); at += 4096) buffer.append(transfer, at, 4096);
        uint32_t checksum;
        memcpy(&checksum, buffer.data() + 4, 4);
        if ((uint32_t)crc32(0, (const Bytef*)buffer.data() + 8, (uInt)buffer.size() - 8) != checksum)
            state.SkipWithError("checksum");
        FILE* file = fopen(path.c_str(), "wb");
        fwrite(buffer.data() + 8, 1, buffer.size() - 8, file);
        fclose(file);
    }
}
BENCHMARK(BM_ZlibCrcAndFileWrite32K)->UseRealTime()->Unit(benchmark::kMicrosecond);

const BenchPair s_pairs[] = {
    {"BM_PortalReplyScan", "BM_ExpatReplyScan"},
    {"BM_PortalRequest/real_time", "BM_CurlEasyRequest/real_time"},
    {"BM_ServerFileStore32K/real_time", "BM_ZlibCrcAndFileWrite32K/real_time"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
