// GcPortalReplyFuzz.cpp: a web portal reply as the portal reads it: the HTTP status reduced to an error
// detail (with an "Error" element's attributes), then the reply's fields, the GUIDs and the Base64 key data
// they carry, and the nested rows of a game-account list.
//
// Input: the first byte picks the HTTP status; the rest is the body.
#include "Base/Rtl/Str.h"
#include "Base/Services/Base64.h"
#include "Vq/Net/Cli/GcPortal.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void WalkRows(const char* body, unsigned bytes) {
    const char* cursor = body;
    GcPortalElement root;
    if (!GcPortalReadElement(&cursor, body + bytes, &root)) return;
    const char* rows = root.content;
    GcPortalElement row;
    while (GcPortalReadElement(&rows, root.content + root.contentChars, &row)) {
        const char* fields = row.content;
        GcPortalElement field;
        while (GcPortalReadElement(&fields, row.content + row.contentChars, &field)) {
            wchar alias[64];
            StrFromUtf8(alias, field.content, 64, field.contentChars);
        }
    }
}

} // namespace

int GcPortalReplyFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const uint32_t s_statuses[] = {200, 204, 302, 400, 403, 404, 409, 500, 503, 0};
    const uint32_t status = s_statuses[data[0] % (sizeof(s_statuses) / sizeof(s_statuses[0]))];
    // A copy of exactly the body's bytes, so that a read past its end is caught.
    std::vector<char> body(data + 1, data + size);
    const unsigned bytes = (unsigned)body.size();
    const GcWebResponse response = {status, bytes, (const uint8_t*)body.data()};
    GcPortalDetail detail;
    GcPortalResultToDetail(status ? 0 : 1, status ? &response : nullptr, &detail);

    char value[512];
    Guid guid;
    for (const char* field : {"UserId", "Token"})
        if (GcPortalReplyField(body.data(), bytes, field, value, sizeof(value))) GuidFromString(&guid, value);
    GcPortalReplyField(body.data(), bytes, "Session", value, sizeof(value));
    GcPortalReplyField(body.data(), bytes, "AuthType", value, sizeof(value));
    if (GcPortalReplyField(body.data(), bytes, "KeyData", value, sizeof(value))) {
        const unsigned chars = (unsigned)strlen(value);
        std::vector<uint8_t> key(Base64DecodeSize(chars));
        Base64Decode(value, chars, key.data(), (unsigned)key.size());
    }
    WalkRows(body.data(), bytes);
    return 0;
}
