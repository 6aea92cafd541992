// URL splitting, Base64 (the RFC 4648 vectors) and response status lines.
#include "Smx/src/SmxUrl.h"

#include <gtest/gtest.h>
#include <string>

using namespace Smx;

namespace {

TEST(SmxUrl, Splits) {
    struct Case {
        const char* url;
        const char* host;
        const char* auth;
        unsigned port;
        const char* path;
        UrlScheme scheme;
    };
    const Case cases[] = {
        {"http://user:pass@radio.test:8000/live/a.mp3", "radio.test", "dXNlcjpwYXNz", 8000, "/live/a.mp3",
         URL_SCHEME_HTTP},
        {"http://radio.test", "radio.test", "", 80, "/", URL_SCHEME_HTTP},
        {"HTTP:\\radio.test/x", "radio.test", "", 80, "/x", URL_SCHEME_HTTP},
        {"http://radio.test/a b \t\n", "radio.test", "", 80, "/a b", URL_SCHEME_HTTP},
        {"http://radio.test:81", "radio.test", "", 81, "/", URL_SCHEME_HTTP},
        {"http://radio.test/path@not.user", "radio.test", "", 80, "/path@not.user", URL_SCHEME_HTTP},
        {"http:///only/a/path", "", "", 80, "/only/a/path", URL_SCHEME_HTTP},
        {"https://radio.test/s", "radio.test", "", 80, "/s", URL_SCHEME_HTTPS},
        {"mms://media.test/m", "media.test", "", 80, "/m", URL_SCHEME_MMS},
        {"http://radio.test:65535/", "radio.test", "", 65535, "/", URL_SCHEME_HTTP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        ParsedUrl u = {};
        ASSERT_EQ(parseUrl(c.url, &u), RESULT_OK);
        EXPECT_STREQ(u.host, c.host);
        EXPECT_STREQ(u.auth, c.auth);
        EXPECT_EQ(u.port, c.port);
        EXPECT_STREQ(u.path, c.path);
        EXPECT_EQ(u.scheme, c.scheme);
    }
}

TEST(SmxUrl, Refusals) {
    const std::string longHost = "http://" + std::string(256, 'h') + "/";
    const std::string longPath = "http://h/" + std::string(255, 'p');
    const std::string longUser = "http://" + std::string(3100, 'u') + "@h/";
    const char* cases[] = {
        "ftp://radio.test/",
        "radio.test/",
        "",
        "http://h:70000/",
        "http://h:0/",
        "http://h:/",
        "http://h:80x/",
        "http://h:0000000000000000080/",
        longHost.c_str(),
        longPath.c_str(),
        longUser.c_str(),
    };
    for (const char* url : cases) {
        SCOPED_TRACE(std::string(url).substr(0, 40));
        ParsedUrl u = {};
        EXPECT_EQ(parseUrl(url, &u), RESULT_BAD_ARGUMENT);
    }
    EXPECT_EQ(parseUrl(nullptr, nullptr), RESULT_BAD_ARGUMENT);
    ParsedUrl u = {};
    EXPECT_EQ(parseUrl(("http://h/" + std::string(254, 'p')).c_str(), &u), RESULT_OK); // 255 characters fit
}

TEST(SmxBase64, Rfc4648Vectors) {
    const char* const vectors[][2] = {{"", ""},
                                      {"f", "Zg=="},
                                      {"fo", "Zm8="},
                                      {"foo", "Zm9v"},
                                      {"foob", "Zm9vYg=="},
                                      {"fooba", "Zm9vYmE="},
                                      {"foobar", "Zm9vYmFy"},
                                      {"\xff\xfe", "//4="}};
    for (const auto& v : vectors) {
        char out[16];
        ASSERT_EQ(base64Encode(v[0], out, sizeof out), RESULT_OK) << v[0];
        EXPECT_STREQ(out, v[1]);
    }
    char out[9];
    EXPECT_EQ(base64Encode("foobar", out, 9), RESULT_OK); // exactly enough
    EXPECT_EQ(base64Encode("foobar", out, 8), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(base64Encode(nullptr, out, 9), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(base64Encode("f", nullptr, 9), RESULT_BAD_ARGUMENT);
}

TEST(SmxStatusLine, Cases) {
    struct Case {
        const char* line;
        Result result;
        int protocol, status;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK", RESULT_OK, STATUS_HTTP11, 200},
        {"HTTP/1.0 302 Found", RESULT_OK, STATUS_HTTP10, 302},
        {"ICY 200 OK", RESULT_OK, STATUS_ICY, 200},
        {"ICY 404", RESULT_OK, STATUS_ICY, 404},
        {"HTTP/2 200 OK", RESULT_BAD_ARGUMENT, 0, 0},
        {"HTTP/1.1 OK", RESULT_BAD_ARGUMENT, 0, 0},
        {"HTTP/1.1  200", RESULT_BAD_ARGUMENT, 0, 0},
        {"HTTP/1.1 20x", RESULT_BAD_ARGUMENT, 0, 0},
        {"", RESULT_BAD_ARGUMENT, 0, 0},
        {"icy 200", RESULT_BAD_ARGUMENT, 0, 0},
        {"HTTP/1.1 99999 Big", RESULT_BAD_ARGUMENT, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        int protocol = -1, status = -1;
        ASSERT_EQ(parseStatusLine(c.line, int(strlen(c.line)), &protocol, &status), c.result);
        if (c.result != RESULT_OK) continue;
        EXPECT_EQ(protocol, c.protocol);
        EXPECT_EQ(status, c.status);
    }
}

} // namespace
