// GmChatLogRewriteFuzz.cpp: the chat log's rewrite of a line's decoded text over arbitrary UTF-16 and comm
// types: nothing may assert, and every character of the player's part comes out inside a literal run
// ("<quote=n>" and its n characters) or as part of a template link the rewrite built itself, never as
// markup of its own.
//
// Input: byte 0 the comm type (0 to 15); byte 1 bit 0 whether the line carries a sender's part and
// "<quote>", bit 1 whether the filter censors "ab"; the rest the player's UTF-16 units, little-endian, cut at
// the first 0 unit.
#include "Base/Rtl/Str.h"
#include "Vq/Ui/Game/GmChat.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

uint32_t GmChatFuzzTemplateType(const wchar* code) {
    return code[0] == u'S' ? 0u : code[0] == u'E' ? 1u : 2u;
}

uint32_t GmChatFuzzCensor(wchar* text, uint32_t) {
    for (wchar* p = text; p[0] && p[1]; ++p)
        if (p[0] == u'a' && p[1] == u'b') p[0] = p[1] = u'-';
    return 0;
}

[[noreturn]] void GmChatFuzzFail(const char* what, size_t at) {
    fprintf(stderr, "GmChatLogRewriteFuzz: %s at %zu\n", what, at);
    abort();
}

// Reads "<quote=n>" at text[at]: n, at moved past it; false when not there.
bool GmChatFuzzQuote(const std::u16string& text, size_t* at, size_t* n) {
    static const std::u16string head = u"<quote=";
    if (text.compare(*at, head.size(), head) != 0) return false;
    size_t p = *at + head.size(), value = 0;
    if (p >= text.size() || text[p] < u'0' || text[p] > u'9') return false;
    while (p < text.size() && text[p] >= u'0' && text[p] <= u'9') value = value * 10 + (text[p++] - u'0');
    if (p >= text.size() || text[p] != u'>') return false;
    *at = p + 1;
    *n = value;
    return true;
}

bool GmChatFuzzSkip(const std::u16string& text, size_t* at, const std::u16string& what) {
    if (text.compare(*at, what.size(), what) != 0) return false;
    *at += what.size();
    return true;
}

// An "<a=K color=...>" tag the rewrite writes: K, at moved past the tag.
bool GmChatFuzzAnchor(const std::u16string& text, size_t* at) {
    if (!GmChatFuzzSkip(text, at, u"<a=")) return false;
    while (*at < text.size() && text[*at] != u'>') ++*at;
    if (*at >= text.size()) return false;
    ++*at;
    return true;
}

} // namespace

int GmChatLogRewriteFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 8192) return 0;
    std::u16string player;
    for (size_t i = 2; i + 1 < size; i += 2) {
        const char16_t unit = (char16_t)(data[i] | data[i + 1] << 8);
        if (!unit) break;
        player.push_back(unit);
    }
    const bool sender = data[1] & 1;
    const std::u16string prefix = sender ? u"<a=1>Ann</a>: " : u"";
    const std::u16string text = sender ? prefix + u"<quote>" + player : player;
    GmChatRewriteEnv env = {};
    env.commType = data[0] % 16;
    env.colourA = 0xFFE0E0E0;
    env.templateType = GmChatFuzzTemplateType;
    env.filter = data[1] & 2 ? GmChatFuzzCensor : nullptr;
    env.disclaimers[0] = u"Skill:";
    env.disclaimers[1] = nullptr;
    TArray<wchar> out;
    GmChatTemplateLinks links;
    GmChatLogRewrite(env, text.c_str(), (unsigned)text.size(), &out, &links);
    if (!out.Count() || out[out.Count() - 1] != 0) GmChatFuzzFail("unterminated output", 0);
    const std::u16string result(out.Ptr());
    const size_t quote = text.find(u"<quote>");
    if (quote == std::u16string::npos) {
        if (result != text) GmChatFuzzFail("a line without a player's part changed", 0);
        return 0;
    }
    if (result.compare(0, quote, text, 0, quote) != 0) GmChatFuzzFail("the sender's part changed", 0);
    size_t at = quote, literal = 0, linksSeen = 0;
    while (at < result.size()) {
        size_t n = 0;
        if (GmChatFuzzQuote(result, &at, &n)) {
            if (at + n > result.size()) GmChatFuzzFail("a literal run past the end", at);
            at += n;
            literal += n;
            continue;
        }
        // A template link: the bracket with its disclaimer, the quoted name, the closing bracket.
        const size_t start = at;
        if (!GmChatFuzzAnchor(result, &at) || !GmChatFuzzSkip(result, &at, u"[")) GmChatFuzzFail("markup", start);
        if (!GmChatFuzzSkip(result, &at, u"Skill:</a>") && !GmChatFuzzSkip(result, &at, u"</a>"))
            GmChatFuzzFail("an opening bracket", at);
        if (!GmChatFuzzAnchor(result, &at) || !GmChatFuzzQuote(result, &at, &n) || at + n > result.size())
            GmChatFuzzFail("a link's name", at);
        at += n;
        if (!GmChatFuzzSkip(result, &at, u"</a>") || !GmChatFuzzAnchor(result, &at) ||
            !GmChatFuzzSkip(result, &at, u"]</a>"))
            GmChatFuzzFail("a closing bracket", at);
        ++linksSeen;
    }
    if (linksSeen != links.links.Count()) GmChatFuzzFail("links recorded and built differ", linksSeen);
    if (literal > player.size()) GmChatFuzzFail("more literal characters than typed", literal);
    return 0;
}
