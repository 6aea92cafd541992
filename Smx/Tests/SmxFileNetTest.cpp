// Network files against the loopback peer: the request, redirects, status codes, response headers as
// tags, ICY metadata taken out of the audio, chunked bodies, forward-only seeks, and stalled servers.
#include "Smx/src/SmxFileNet.h"

#include "Platform/Net/PlatResolverFake.h"
#include "Smx/SmxApi.h"
#include "Smx/Tests/SmxNetPeer.h"
#include "Smx/Tests/SmxTestHost.h"
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxNet.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

using namespace Smx;
using namespace SmxTest;

namespace {

int s_netErrors = 0;
void CountNetErrors(const char*) {
    ++s_netErrors;
}

const char* const OK_HEAD = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n";

struct NetFileFixture : testing::Test {
    NetPeer peer;
    NetFile file;
    unsigned size = 0;

    void SetUp() override {
        s_netErrors = 0;
        logSetHandler(CountNetErrors);
    }
    void TearDown() override {
        file.deviceClose();
        logSetHandler(nullptr);
        netSetReceiveLimitForTests(0);
    }
    Result open(const std::string& url) { return file.deviceOpen(url.c_str(), &size); }
    std::string read(unsigned bytes, Result* result = nullptr) {
        std::string out(bytes, 0);
        unsigned got = 0;
        const Result r = file.deviceRead(out.data(), bytes, &got);
        if (result) *result = r;
        out.resize(got);
        return out;
    }
    std::string tag(const char* name) {
        Metadata* tags = nullptr;
        file.getTags(&tags);
        TagRecord r = {};
        if (tags->getTag(name, 0, &r) != RESULT_OK) return "<none>";
        return static_cast<const char*>(r.data);
    }
};

TEST_F(NetFileFixture, TheRequestCarriesPathHostAndCredentials) {
    peer.add(std::string(OK_HEAD) + "hello");
    peer.add(std::string(OK_HEAD) + "hello");
    const std::string withUser = "http://user:pass@127.0.0.1:" + std::to_string(peer.port()) + "/live/a.mp3";
    ASSERT_EQ(open(withUser), RESULT_OK);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(read(5), "hello");
    file.deviceClose();
    ASSERT_EQ(open(peer.base()), RESULT_OK);
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0],
              "GET /live/a.mp3 HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: SMX/22.2\r\nIcy-MetaData:1\r\n"
              "Authorization: Basic dXNlcjpwYXNz\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(requests[1], "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: SMX/22.2\r\nIcy-MetaData:1\r\n"
                           "Connection: close\r\n\r\n");
}

TEST_F(NetFileFixture, StatusCodes) {
    struct Case {
        const char* line;
        Result result;
    };
    const Case cases[] = {
        {"HTTP/1.1 401 Unauthorized", RESULT_HTTP_FORBIDDEN},
        {"HTTP/1.1 403 Forbidden", RESULT_HTTP_FORBIDDEN},
        {"HTTP/1.0 404 Not Found", RESULT_NO_SUCH_FILE},
        {"HTTP/1.1 407 Proxy", RESULT_HTTP_PROXY_LOGIN},
        {"HTTP/1.1 408 Timeout", RESULT_HTTP_TIMED_OUT},
        {"HTTP/1.1 500 Error", RESULT_HTTP_SERVER_FAULT},
        {"HTTP/1.1 505 Version", RESULT_HTTP_SERVER_FAULT},
        {"HTTP/1.1 418 Teapot", RESULT_HTTP_REDIRECTS},
        {"SPDY 200 OK", RESULT_BAD_ARGUMENT},
        {"ICY 200 OK", RESULT_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        peer.add(std::string(c.line) + "\r\n\r\n");
        s_netErrors = 0;
        EXPECT_EQ(open(peer.base() + "/x"), c.result);
        EXPECT_EQ(s_netErrors, c.result == RESULT_OK ? 0 : 1);
        file.deviceClose();
    }
}

TEST_F(NetFileFixture, RedirectsAreFollowedSixteenTimes) {
    const std::string next =
        "HTTP/1.1 302 Found\r\nX-Other: 1\r\nLocation: 127.0.0.1:" + std::to_string(peer.port()) +
        "/next\r\n\r\n";
    for (int i = 0; i < 16; ++i) peer.add(next);
    peer.add(std::string(OK_HEAD) + "hello");
    ASSERT_EQ(open(peer.base() + "/first"), RESULT_OK);
    EXPECT_EQ(read(5), "hello");
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 17u);
    EXPECT_EQ(requests[1].substr(0, 19), "GET /next HTTP/1.1\r");
    file.deviceClose();

    for (int i = 0; i < 17; ++i) peer.add(next);
    EXPECT_EQ(open(peer.base() + "/first"), RESULT_HTTP_REDIRECTS);
    file.deviceClose();
    peer.add("HTTP/1.1 301 Moved\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(open(peer.base()), RESULT_HTTP_REDIRECTS); // no location
}

TEST_F(NetFileFixture, CredentialsStayWithTheHostTheCallerNamed) {
    CPlatResolverFake resolver;
    resolver.Add("other.test", {0x7F000001});
    const std::string port = std::to_string(peer.port());
    peer.add("HTTP/1.1 302 Found\r\nLocation: /same\r\n\r\n");                               // same server
    peer.add("HTTP/1.1 302 Found\r\nLocation: http://other.test:" + port + "/away\r\n\r\n"); // another host
    peer.add(std::string(OK_HEAD) + "hello");
    ASSERT_EQ(open("http://me:secret@127.0.0.1:" + port + "/start"), RESULT_OK);
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_NE(requests[0].find("Authorization: Basic"), std::string::npos);
    EXPECT_NE(requests[1].find("GET /same HTTP/1.1\r\nHost: 127.0.0.1\r\n"), std::string::npos);
    EXPECT_NE(requests[1].find("Authorization: Basic"), std::string::npos);
    EXPECT_NE(requests[2].find("GET /away HTTP/1.1\r\nHost: other.test\r\n"), std::string::npos);
    EXPECT_EQ(requests[2].find("Authorization"), std::string::npos);
}

TEST_F(NetFileFixture, IcyMetadataBecomesTagsAndLeavesTheAudio) {
    std::string body = "ICY 200 OK\r\nicy-metaint:8\r\nicy-name:Radio One\r\nicy-br: 128\r\n\r\n";
    std::string meta = "StreamTitle='A - B';StreamUrl='http://x';";
    meta.resize(48, '\0');
    body += "audio-01" + std::string(1, char(3)) + meta + "audio-02" + std::string(1, '\0') + "audio-03";
    std::string second = "StreamTitle='Solo';";
    second.resize(32, '\0');
    body += std::string(1, char(2)) + second + "audio-04";
    peer.add(body);
    ASSERT_EQ(open(peer.base() + "/stream"), RESULT_OK);
    EXPECT_EQ(size, FILE_UNKNOWN_LENGTH);
    EXPECT_EQ(file.protocol, NET_PROTOCOL_ICY);
    EXPECT_EQ(tag("icy-name"), "Radio One");
    EXPECT_EQ(tag("icy-br"), "128");
    EXPECT_EQ(read(20), "audio-01audio-02audi");
    EXPECT_EQ(tag("ARTIST"), "A");
    EXPECT_EQ(tag("TITLE"), "B");
    EXPECT_EQ(tag("StreamUrl"), "http://x");
    Result r = RESULT_OK;
    EXPECT_EQ(read(20, &r), "o-03audio-04");
    EXPECT_EQ(r, RESULT_END_OF_DATA);
    EXPECT_EQ(tag("ARTIST"), "Solo"); // no " - ": the whole title is the artist
}

TEST_F(NetFileFixture, IcyValuesThatEndAtOnceAreEmpty) {
    struct Case {
        const char* block;
        const char* artist;
    };
    const Case cases[] = {{"StreamTitle=';", ""},
                          {"StreamTitle='no end", ""},
                          {"StreamTitle='';", ""},
                          {"StreamTitle='x - ';", "x"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        std::string meta = c.block;
        meta.resize(32, '\0');
        peer.add("ICY 200 OK\r\nicy-metaint:2\r\n\r\nab" + std::string(1, char(2)) + meta + "cd");
        ASSERT_EQ(open(peer.base() + "/s"), RESULT_OK);
        EXPECT_EQ(read(4), "abcd");
        EXPECT_EQ(tag("ARTIST"), c.artist);
        file.deviceClose();
    }
}

TEST_F(NetFileFixture, ChunkedBodiesAreFollowedToTheEnd) {
    peer.add("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n3;ext=1\r\nefg\r\n"
             "A\r\n0123456789\r\n0\r\nX-Trailer: 1\r\n\r\n");
    ASSERT_EQ(open(peer.base()), RESULT_OK);
    Result r = RESULT_OK;
    EXPECT_EQ(read(100, &r), "abcdefg0123456789");
    EXPECT_EQ(r, RESULT_END_OF_DATA);
    EXPECT_EQ(read(1, &r), "");
    EXPECT_EQ(r, RESULT_END_OF_DATA);
}

TEST_F(NetFileFixture, SeeksGoForwardOnly) {
    peer.add("ICY 200 OK\r\nicy-metaint:4\r\n\r\n0123" + std::string(1, '\0') + "4567" +
             std::string(1, '\0') + "89");
    ASSERT_EQ(open(peer.base() + "/s.mp3"), RESULT_OK);
    EXPECT_EQ(read(2), "01");
    EXPECT_EQ(file.deviceSeek(1), RESULT_SEEK_FAILED);
    EXPECT_EQ(file.bytesRead, 2u);
    EXPECT_EQ(file.deviceSeek(2), RESULT_OK);
    EXPECT_EQ(file.deviceSeek(6), RESULT_OK); // across a metadata block
    EXPECT_EQ(read(4), "6789");
}

TEST_F(NetFileFixture, LengthsThatDoNotFitAreUnknownAndRefusedSchemes) {
    peer.add("HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\nabc");
    ASSERT_EQ(open(peer.base()), RESULT_OK);
    EXPECT_EQ(size, FILE_UNKNOWN_LENGTH);
    file.deviceClose();
    EXPECT_EQ(open("https://127.0.0.1:" + std::to_string(peer.port()) + "/"), RESULT_NO_PLUGIN_CALLBACK);
    EXPECT_EQ(open("mms://127.0.0.1/"), RESULT_NO_PLUGIN_CALLBACK);
    EXPECT_EQ(open("http://127.0.0.1:70000/"), RESULT_BAD_ARGUMENT);
    EXPECT_TRUE(peer.requests().size() == 1); // none of them reached the server
}

TEST_F(NetFileFixture, AStalledServerNeitherHoldsACancelNorPassesTheLimit) {
    peer.add(NetPeer::Reply{"HTTP/1.1 200 OK\r\n\r\nabc", true});
    ASSERT_EQ(open(peer.base()), RESULT_OK);
    Result r = RESULT_OK;
    std::thread reader([&] { read(100, &r); });
    file.deviceCancel(); // before or during the blocked read: either way the read fails
    reader.join();
    EXPECT_EQ(r, RESULT_SOCKET_FAILED);
    file.deviceClose();
    peer.release();

    netSetReceiveLimitForTests(50);
    peer.add(NetPeer::Reply{"HTTP/1.1 200 OK\r\n\r\nabc", true});
    ASSERT_EQ(open(peer.base()), RESULT_OK);
    s_netErrors = 0;
    EXPECT_EQ(read(100, &r), "abc");
    EXPECT_EQ(r, RESULT_SOCKET_FAILED);
    EXPECT_EQ(s_netErrors, 1);
    peer.release();
}

} // namespace

// ---- sounds streamed from the peer through the library

namespace {

std::vector<uint8_t> ReadWhole(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(f);
    return bytes;
}

// A 48 kHz 16-bit stereo WAV (the writer's own format) of frames frames, every sample different.
std::string Wav48k(unsigned frames, std::vector<int16_t>* samples) {
    samples->resize(size_t(frames) * 2);
    for (size_t i = 0; i < samples->size(); ++i) (*samples)[i] = int16_t(int(i * 37 % 50000) - 25000);
    auto u32 = [](std::string& s, uint32_t v) {
        for (int i = 0; i < 4; ++i) s += char(v >> (8 * i));
    };
    std::string w = "RIFF";
    u32(w, 36 + frames * 4);
    w += "WAVEfmt ";
    u32(w, 16);
    w += std::string("\x01\x00\x02\x00", 4);
    u32(w, 48000);
    u32(w, 48000 * 4);
    w += std::string("\x04\x00\x10\x00", 4);
    w += "data";
    u32(w, frames * 4);
    w.append(reinterpret_cast<const char*>(samples->data()), samples->size() * 2);
    return w;
}

TEST(SmxNetSound, AWavServedOverHttpPlaysBitForBit) {
    NetPeer peer;
    std::vector<int16_t> samples;
    const std::string wav = Wav48k(6000, &samples);
    peer.add("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(wav.size()) + "\r\n\r\n" + wav);
    const std::string path = testing::TempDir() + "smx_net_sound.wav";
    const unsigned blocks = 12;
    {
        TestHost host;
        ASSERT_EQ(host.start(OUTPUT_WAVE_FILE_OFFLINE, (void*)path.c_str(), 6), RESULT_OK);
        HSmxSound sound = 0;
        const std::string url = peer.base() + "/music.wav";
        ASSERT_EQ(SmxSystemCreateSound(host.system, url.c_str(),
                                       MODE_STREAMED | MODE_SOFTWARE_MIX | MODE_2D_SOUND, nullptr, &sound),
                  RESULT_OK);
        HSmxChannel channel = 0;
        ASSERT_EQ(host.play(sound, 1.0f, 0.0f, &channel), RESULT_OK);
        for (unsigned i = 0; i < blocks; ++i) ASSERT_EQ(host.frame(), RESULT_OK);
        ASSERT_EQ(SmxSoundRelease(sound), RESULT_OK);
        ASSERT_EQ(host.stop(), RESULT_OK);
    }
    const std::vector<uint8_t> bytes = ReadWhole(path);
    ASSERT_GE(bytes.size(), 68u + samples.size() * 2);
    // The stream starts where the first written sample is; from there every sample is the source's.
    const int16_t* out = reinterpret_cast<const int16_t*>(bytes.data() + 68);
    const size_t count = (bytes.size() - 68) / 2;
    size_t start = 0;
    while (start < count && out[start] == 0) ++start;
    ASSERT_EQ(start % 2, 0u);
    ASSERT_LE(start + samples.size(), count);
    for (size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(out[start + i], samples[i]) << i;
}

TEST(SmxNetSound, AStalledServersSoundIsReleased) {
    NetPeer peer;
    std::vector<int16_t> samples;
    const std::string wav = Wav48k(200000, &samples);
    // The head and a little of the data, then nothing: the stream's file thread waits on the server.
    peer.add(NetPeer::Reply{"HTTP/1.1 200 OK\r\n\r\n" + wav.substr(0, 44 + 300000), true});
    const std::string path = testing::TempDir() + "smx_net_stalled.wav";
    TestHost host;
    ASSERT_EQ(host.start(OUTPUT_WAVE_FILE_OFFLINE, (void*)path.c_str(), 6), RESULT_OK);
    HSmxSound sound = 0;
    const std::string url = peer.base() + "/stalled.wav";
    ASSERT_EQ(SmxSystemCreateSound(host.system, url.c_str(),
                                   MODE_STREAMED | MODE_SOFTWARE_MIX | MODE_2D_SOUND, nullptr, &sound),
              RESULT_OK);
    HSmxChannel channel = 0;
    ASSERT_EQ(host.play(sound, 1.0f, 0.0f, &channel), RESULT_OK);
    for (unsigned i = 0; i < 4; ++i) host.frame();
    EXPECT_EQ(SmxSoundRelease(sound), RESULT_OK); // returns although the server still holds the connection
    EXPECT_EQ(host.stop(), RESULT_OK);
    peer.release();
}

} // namespace
