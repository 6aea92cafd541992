// ActLoginRecordFuzz.cpp: what the later login dialogs take from the servers and the player: the portal's
// answers as the account client turns them into login records (any kind, any length; a game-account list of
// any names), the names kept for the player's choice and their order, a matrix-card challenge and a
// one-time password.
//
// Input: byte 0 the portal answer's kind, byte 1 its length; then that many record bytes; then 12 bytes of
// challenge; the rest is UTF-16 text: names separated by zeros, the last one also tried as a password.
#include "Vq/Net/Cli/Gc.h"
#include "Vq/Net/Cli/GcPortal.h"
#include "Vq/Ui/Account/ActLoginSteps.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

int ActLoginRecordFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t kind = data[0] % 8;
    const size_t recordBytes = std::min<size_t>(data[1], size - 2);
    const uint8_t* record = data + 2;
    const uint8_t* rest = record + recordBytes;
    size_t restBytes = size - 2 - recordBytes;

    ActMatrixChallenge challenge = {};
    if (restBytes >= sizeof(challenge)) {
        memcpy(&challenge, rest, sizeof(challenge));
        rest += sizeof(challenge);
        restBytes -= sizeof(challenge);
        uint32_t codes[3];
        if (ActMatrixChallengeCells(&challenge, codes))
            for (uint32_t code : codes)
                if (code < 11 || code > 99 || code % 10 == 0) ASSERT_TEXT("a challenge cell off the grid's body");
    }

    // The names: zero-separated UTF-16 text, at most 63 characters each.
    std::vector<std::u16string> names(1);
    for (size_t i = 0; i + 1 < restBytes; i += 2) {
        const char16_t c = (char16_t)(rest[i] | rest[i + 1] << 8);
        if (!c) names.emplace_back();
        else if (names.back().size() < 63) names.back() += c;
    }
    std::vector<const wchar*> aliases;
    for (const std::u16string& name : names) aliases.push_back(name.c_str());

    if (kind == PORTAL_NOTIFY_GAME_ACCOUNTS && recordBytes >= sizeof(GcPortalDetail)) {
        GcPortalAccounts accounts = {};
        memcpy(&accounts.detail, record, sizeof(accounts.detail));
        accounts.aliases = aliases.data();
        accounts.count = (uint32_t)aliases.size();
        GcOnPortalNotify(kind, sizeof(accounts), &accounts);
    } else if (kind != PORTAL_NOTIFY_GAME_ACCOUNTS) {
        // A copy of exactly the record's bytes, so that a read past its end is caught.
        std::vector<uint8_t> copy(record, record + recordBytes);
        GcOnPortalNotify(kind, (unsigned)copy.size(), copy.empty() ? nullptr : copy.data());
    }
    wchar kept[8][64];
    const unsigned count = GcGetAccountAliases(kept, 8);
    for (unsigned i = 0; i < count; ++i) {
        if (StrLen(kept[i]) >= 64) ASSERT_TEXT("a kept name is terminated");
        for (unsigned j = 0; j < count; ++j)
            if (ActAccountNameCompare(kept[i], kept[j]) != -ActAccountNameCompare(kept[j], kept[i]))
                ASSERT_TEXT("the order is antisymmetric");
    }

    const wchar* code = aliases.back();
    if (ActOtpCodeIsPlain(code))
        for (const wchar* c = code; *c; ++c)
            if (*c == u'<' || *c == u'&' || *c == u'>' || *c == u'"') ASSERT_TEXT("markup in a plain password");
    return 0;
}
