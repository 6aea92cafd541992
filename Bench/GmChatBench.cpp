// GmChatBench.cpp: the chat window's costs on the game thread: a line added to a full log (512 lines; the
// line's control reused, its content set, and both rewrites of its decoded text with two template codes;
// target 100 us); the template scan and rewrite over 10,000 lines beside PCRE2 (16-bit, JIT) finding the
// same groups with the same output and links built around them, checked equal (target 2x); and the message
// edit's validation per keystroke (a character typed into a 60-character line; target 20 us).
#include "Bench/BenchArtArchive.h"
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Vq/Comm/CommCli.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/GmChat.h"
#include "Vq/Ui/Game/GmChatLocal.h"
#include "Vq/Ui/Game/GmViewUiMsg.h"
#include "Vq/UiMsg/UiMsg.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr unsigned GM_CHAT_BENCH_LINES = 10000;

uint32_t GmChatBenchTemplateType(const wchar* code) {
    return code[0] == u'S' ? 0u : code[0] == u'E' ? 1u : 2u;
}

std::map<uint32_t, uint32_t> s_gmChatBenchFlags;

GmChatCalls GmChatBenchCalls() {
    GmChatCalls calls = {};
    calls.isObserver = [] { return 0u; };
    calls.isGameMaster = [] { return 0u; };
    calls.isOutpost = [] { return 0u; };
    calls.isChatUnrestricted = [] { return 0u; };
    calls.territory = [] { return 0u; };
    calls.manualSelection = [] { return 0u; };
    calls.target = [] { return 0u; };
    calls.setManualSelection = [](uint32_t) {};
    calls.playerAgentByName = [](const wchar*) { return 0u; };
    calls.playerName = [](uint32_t) -> const wchar* { return u"Ann"; };
    calls.prefFlag = [](uint32_t pref) { return s_gmChatBenchFlags[pref]; };
    calls.setPrefFlag = [](uint32_t pref, uint32_t value) { s_gmChatBenchFlags[pref] = value; };
    calls.prefValue = [](uint32_t) { return 1u; };
    calls.setPrefValue = [](uint32_t, uint32_t) {};
    calls.chatLanguageMode = [] { return 0u; };
    calls.sendText = [](const wchar*, uint32_t) {};
    calls.displayCodedText = [](uint32_t, const wchar*) {};
    calls.historyAdd = [](const wchar*) {};
    calls.historyPrev = []() -> const wchar* { return nullptr; };
    calls.historyNext = []() -> const wchar* { return nullptr; };
    calls.historyReset = [] {};
    calls.lastWhisperName = []() -> const wchar* { return nullptr; };
    calls.getNameSet = [](TArray<wchar>* set) { set->Clear(); };
    calls.setMessageFragment = [](const wchar*, uint32_t) {};
    calls.setNameFragment = [](const wchar*, uint32_t) {};
    calls.getMessageFragment = [](TArray<wchar>* text, uint32_t* focus) {
        text->Assign(u"", 1);
        *focus = 0;
    };
    calls.getNameFragment = calls.getMessageFragment;
    calls.chatDump = [] {};
    calls.isHidden = [](uint32_t) { return 0u; };
    calls.filterPref = [](uint32_t) { return 4u; };
    calls.logEnum = [](uint32_t*, uint32_t*, uint64_t*) -> const wchar* { return nullptr; };
    calls.filterApply = [](wchar*, uint32_t) {};
    calls.templateType = GmChatBenchTemplateType;
    calls.urlGet = [](unsigned, unsigned chars, char* dest) { dest[chars ? 0 : 0] = 0; };
    calls.urlSearch = [](const wchar*, unsigned chars, char* dest) { dest[chars ? 0 : 0] = 0; };
    calls.openUrl = [](const char*) {};
    calls.fileTime = [] { return (uint64_t)133000000000000000ull; };
    calls.clockFormat = [] { return 1u; };
    return calls;
}

// 10,000 decoded lines as the log's lines hold them: a sender's anchor, "<quote>" and 60 to 120 characters
// of words, a third of them with one or two template codes "[name;code]".
std::vector<std::u16string> GmChatBenchLines(unsigned* groups) {
    std::mt19937 random(29);
    std::vector<std::u16string> lines;
    *groups = 0;
    for (unsigned i = 0; i < GM_CHAT_BENCH_LINES; ++i) {
        std::u16string line = u"<a=1>Player</a>: <quote>";
        const unsigned templates = i % 3 == 0 ? 1 + random() % 2 : 0;
        const unsigned length = 60 + random() % 61;
        unsigned placed = 0;
        while (line.size() < 24 + length) {
            if (placed < templates && random() % 4 == 0) {
                line += placed % 2 ? u"[Armor set;E0a1b2c3] " : u"[Fire build;S7x8y9] ";
                ++placed;
                continue;
            }
            for (unsigned k = 2 + random() % 6; k; --k) line.push_back((char16_t)(u'a' + random() % 26));
            line += u' ';
        }
        for (; placed < templates; ++placed) line += u" [Water;S123]";
        *groups += templates;
        lines.push_back(line);
    }
    return lines;
}

// The rewrite of a comm-type-0 line without a filter, both template types with a disclaimer.
GmChatRewriteEnv GmChatBenchEnv() {
    GmChatRewriteEnv env = {};
    env.commType = 0;
    env.colourA = 0xFFE0E0E0;
    env.templateType = GmChatBenchTemplateType;
    env.disclaimers[0] = u"Skills: ";
    env.disclaimers[1] = u"Equipment: ";
    return env;
}

void BM_GmChatTemplateScan(benchmark::State& state) {
    unsigned groups = 0;
    const std::vector<std::u16string> lines = GmChatBenchLines(&groups);
    const GmChatRewriteEnv env = GmChatBenchEnv();
    TArray<wchar> out;
    GmChatTemplateLinks links;
    unsigned found = 0;
    for (auto _ : state) {
        found = 0;
        for (const std::u16string& line : lines) {
            GmChatLogRewrite(env, line.c_str(), (unsigned)line.size(), &out, &links);
            found += links.links.Count();
            benchmark::DoNotOptimize(out.Ptr());
        }
    }
    if (found != groups) state.SkipWithError("the scan did not find every group");
    state.counters["groups"] = found;
}
BENCHMARK(BM_GmChatTemplateScan)->Unit(benchmark::kMicrosecond);

// The peer's output: the same text and links as GmChatLogRewrite writes for a line of comm type 0 without a
// filter, built in std::u16string around the groups PCRE2 finds.
struct Pcre2ChatLink {
    uint32_t linkId, type;
    size_t codeAt, nameAt;
};
struct Pcre2ChatOutput {
    std::u16string text;
    std::u16string linkTexts;
    std::vector<Pcre2ChatLink> links;
};

void Pcre2ChatAppendNumber(std::u16string* out, uint32_t value) {
    char16_t digits[10];
    unsigned n = 0;
    do {
        digits[9 - n++] = (char16_t)(u'0' + value % 10);
        value /= 10;
    } while (value);
    out->append(digits + 10 - n, n);
}

void Pcre2ChatLiteral(std::u16string* out, const char16_t* chars, size_t count) {
    if (!count) return;
    *out += u"<quote=";
    Pcre2ChatAppendNumber(out, (uint32_t)count);
    *out += u'>';
    out->append(chars, count);
}

// One group found at ovector (whole match, name, code) as the log's rewrite shows it.
void Pcre2ChatAppendLink(const GmChatRewriteEnv& env, const char16_t* line, const PCRE2_SIZE* ovector,
                         uint32_t linkId, Pcre2ChatOutput* out) {
    const char16_t* name = line + ovector[2];
    const size_t nameLength = ovector[3] - ovector[2];
    const size_t codeLength = ovector[5] - ovector[4];
    const uint32_t type = env.templateType(line + ovector[4]);
    std::u16string& text = out->text;
    text += u"<a=";
    Pcre2ChatAppendNumber(&text, linkId);
    text += u" color=@Quest>[";
    text += env.disclaimers[type];
    text += u"</a><a=";
    Pcre2ChatAppendNumber(&text, linkId);
    text += u" color=";
    Pcre2ChatAppendNumber(&text, env.colourA);
    text += u"><quote=";
    Pcre2ChatAppendNumber(&text, (uint32_t)nameLength);
    text += u'>';
    text.append(name, nameLength);
    text += u"</a><a=";
    Pcre2ChatAppendNumber(&text, linkId);
    text += u" color=@Quest>]</a>";
    const size_t codeAt = out->linkTexts.size();
    out->linkTexts.append(line + ovector[4], codeLength).push_back(0);
    const size_t nameAt = out->linkTexts.size();
    out->linkTexts.append(name, nameLength).push_back(0);
    out->links.push_back({linkId, type, codeAt, nameAt});
}

// Rewrites one line: the part before "<quote>" as it is, then literal runs and the groups PCRE2 finds.
void Pcre2ChatRewrite(const GmChatRewriteEnv& env, pcre2_code* code, pcre2_match_data* match,
                      const std::u16string& line, Pcre2ChatOutput* out) {
    out->text.clear();
    out->linkTexts.clear();
    out->links.clear();
    const size_t quote = line.find(u"<quote>");
    if (quote == std::u16string::npos) {
        out->text += line;
        return;
    }
    out->text.append(line, 0, quote);
    PCRE2_SIZE pos = quote + 7;
    uint32_t linkId = 2;
    while (pcre2_match(code, (PCRE2_SPTR)line.data(), line.size(), pos, 0, match, nullptr) >= 0) {
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match);
        Pcre2ChatLiteral(&out->text, line.data() + pos, ovector[0] - pos);
        Pcre2ChatAppendLink(env, line.data(), ovector, linkId++, out);
        pos = ovector[1];
    }
    Pcre2ChatLiteral(&out->text, line.data() + pos, line.size() - pos);
}

// Whether ours and the peer's output agree: the text (ours terminated) and every link's id, type, code
// and name.
bool GmChatBenchSameOutput(const TArray<wchar>& text, const GmChatTemplateLinks& links,
                           const Pcre2ChatOutput& peer) {
    if (text.Count() != peer.text.size() + 1 || peer.text.compare(0, peer.text.size(), text.Ptr()) != 0)
        return false;
    if (links.links.Count() != peer.links.size()) return false;
    for (unsigned i = 0; i < links.links.Count(); ++i) {
        const Pcre2ChatLink& link = peer.links[i];
        if (links.links[i].linkId != link.linkId || links.links[i].type != link.type ||
            std::u16string_view(links.Code(i)) != peer.linkTexts.data() + link.codeAt ||
            std::u16string_view(links.Name(i)) != peer.linkTexts.data() + link.nameAt)
            return false;
    }
    return true;
}

// PCRE2 finding the groups, the same output and links built around them; before timing, every line's
// output is checked equal to ours.
void BM_Pcre2TemplateScan(benchmark::State& state) {
    unsigned groups = 0;
    const std::vector<std::u16string> lines = GmChatBenchLines(&groups);
    const GmChatRewriteEnv env = GmChatBenchEnv();
    // The same groups: "[", a name without ";" or "[", ";", a code without "]", "]" after the first
    // "<quote>".
    const std::u16string pattern = u"\\[([^;\\[\\]]+);([^\\]]+)\\]";
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code =
        pcre2_compile((PCRE2_SPTR)pattern.data(), pattern.size(), 0, &error, &errorOffset, nullptr);
    if (!code) return state.SkipWithError("the pattern does not compile");
    state.SetLabel(pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0 ? "jit" : "interpreter");
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
    Pcre2ChatOutput out;
    TArray<wchar> ours;
    GmChatTemplateLinks ourLinks;
    for (const std::u16string& line : lines) {
        Pcre2ChatRewrite(env, code, match, line, &out);
        GmChatLogRewrite(env, line.c_str(), (unsigned)line.size(), &ours, &ourLinks);
        if (!GmChatBenchSameOutput(ours, ourLinks, out)) {
            state.SkipWithError("PCRE2's output differs from ours");
            break;
        }
    }
    unsigned found = 0;
    for (auto _ : state) {
        found = 0;
        for (const std::u16string& line : lines) {
            Pcre2ChatRewrite(env, code, match, line, &out);
            found += (unsigned)out.links.size();
            benchmark::DoNotOptimize(out.text.data());
        }
    }
    if (found != groups) state.SkipWithError("PCRE2 did not find every group");
    state.counters["groups"] = found;
    pcre2_match_data_free(match);
    pcre2_code_free(code);
}
BENCHMARK(BM_Pcre2TemplateScan)->Unit(benchmark::kMicrosecond);

// A full log: each iteration adds a comm-type-11 line with paragraph marks and two template codes (the
// oldest control reused, its content set) and rewrites its decoded text as the line's control does.
void BM_GmChatLogAddToFullLog(benchmark::State& state) {
    CBenchFrameSystem system;
    const GmChatCalls calls = GmChatBenchCalls();
    GmChatSetCallsForTest(&calls);
    const uint32_t log = FrameCreate(0, 0, GM_CHAT_CHILD_LOG, GmChatLogProc, 0, u"Log");
    FrameSetRect(log, {0, 0}, {400, 220});
    const std::u16string message = u"first part<p>second [Fire build;S7x8y9] and [Armor set;E0a1b2c3] done";
    const std::u16string coded = TextFormat(0, TEXT_PARAM_STR1, message.c_str());
    const std::u16string sender = TextFormat(0, TEXT_PARAM_STR1, u"Ann");
    const GmChatLineRecord record = {11, coded.c_str(), sender.c_str(), 0, 0};
    for (unsigned i = 0; i < CHAT_LOG_SIZE; ++i)
        FrameBroadcastMsg(UI_MSG_GAME_080, (uintptr_t)&record, nullptr);
    const std::u16string decoded = u"<a=1>Ann</a>: <quote>" + message;
    GmChatRewriteEnv env = {};
    env.commType = 11;
    env.colourA = GmChatLogColourA(11);
    env.templateType = GmChatBenchTemplateType;
    env.filter = [](wchar*, uint32_t) { return 0u; };
    env.disclaimers[0] = u"Skills: ";
    env.disclaimers[1] = u"Equipment: ";
    TArray<wchar> out;
    GmChatTemplateLinks links;
    for (auto _ : state) {
        FrameBroadcastMsg(UI_MSG_GAME_080, (uintptr_t)&record, nullptr);
        GmChatLogRewrite(env, decoded.c_str(), (unsigned)decoded.size(), &out, &links);
        benchmark::DoNotOptimize(out.Ptr());
    }
    if (GmChatLogTestAdded(log) < CHAT_LOG_SIZE + 1 || links.links.Count() != 2)
        state.SkipWithError("the log did not take the lines or the links");
    state.counters["target_us"] = 100;
    FrameDestroy(log);
    GmChatSetCallsForTest(nullptr);
}
BENCHMARK(BM_GmChatLogAddToFullLog)->Unit(benchmark::kMicrosecond);

// A character typed into the message edit of an open window: the edit's new text and the validation its
// change notice runs.
void BM_GmChatValidatePerKeystroke(benchmark::State& state) {
    CBenchArtArchive art("GmChatBench"); // the window's pictures absent, as before their download
    CBenchFrameSystem system;
    const GmChatCalls calls = GmChatBenchCalls();
    GmChatSetCallsForTest(&calls);
    const uint32_t chat = FrameCreate(0, 0, 13, GmChatProc, 0, u"Chat");
    FrameSetRect(chat, {0, 0}, {400, 300});
    FrameSendMsg(chat, GM_CHAT_MSG_OPEN, 0, nullptr);
    const uint32_t edit = FrameGetChild(chat, GM_CHAT_CHILD_MESSAGE);
    // The edit's own work for a typed character (its text one character longer) and its change notice.
    std::u16string text(60, u'w');
    for (auto _ : state) {
        if (text.size() >= 110) text.resize(60);
        text.push_back(u'x');
        CtlEditSetText(edit, text.c_str());
        FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }
    if (CtlEditGetTextLength(edit) <= 60) state.SkipWithError("the edit took no characters");
    state.counters["target_us"] = 20;
    FrameDestroy(chat);
    GmChatSetCallsForTest(nullptr);
}
BENCHMARK(BM_GmChatValidatePerKeystroke)->Unit(benchmark::kMicrosecond);

const BenchPair s_gmChatBenchPairs[] = {
    {"BM_GmChatTemplateScan", "BM_Pcre2TemplateScan"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_gmChatBenchPairs)
