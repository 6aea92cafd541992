// ChatFilterBench.cpp: the chat filter with 100 player rules on a 120-character line beside PCRE2 (16-bit,
// JIT-compiled) finding the same words as one case-folded alternation and censoring every match it finds.
#include "Bench/BenchRatio.h"
#include "Vq/Chat/ChatFilter.h"

// Times two ways of censoring the same line, each on a fresh copy per iteration. The rules and the
// line are built once, on first use, and shared by both benchmarks; the filter reads its rules
// from a file written at that point, while the peer joins the same words into a pattern. The
// filter's result is checked after its loop. The width must be defined before pcre2.h is included,
// because it maps the unsuffixed names to the 16-bit functions that take this text.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr unsigned CHAT_BENCH_RULES = 100;
constexpr unsigned CHAT_BENCH_LINE_CHARS = 120;

// 100 distinct lower-case words of 4 to 8 letters, and a 120-character line of other words that holds three
// of them (one in capitals).
struct ChatBenchData {
    std::vector<std::string> words;
    std::u16string line;
    std::string folder;
    std::u16string path;

    ChatBenchData() {
        // The fixed seed gives the same words and the same line in every run, so timings stay
        // comparable.
        std::mt19937 random(11);
        auto word = [&random](unsigned letters) {
            std::string text;
            for (unsigned i = 0; i < letters; ++i) text += (char)('a' + random() % 26);
            return text;
        };
        while (words.size() < CHAT_BENCH_RULES) {
            const std::string next = word(4 + random() % 5);
            bool seen = false;
            // A repeated word is dropped and drawn again, so the list ends with exactly 100
            // distinct rules.
            for (const std::string& w : words) seen |= w == next;
            if (!seen) words.push_back(next);
        }
        std::string text = "well " + words[17] + " then, ";
        std::string upper = words[52];
        for (char& ch : upper) ch = (char)(ch - 'a' + 'A');
        while (text.size() < CHAT_BENCH_LINE_CHARS - 30) text += word(2 + random() % 6) + " ";
        // The filler stops at 90 to 97 characters and this tail adds 14 to 22, so the text reaches
        // at most 119 and the resize below cuts nothing off.
        text += upper + " and " + words[93] + ".";
        while (text.size() < CHAT_BENCH_LINE_CHARS) text += "!";
        text.resize(CHAT_BENCH_LINE_CHARS);
        line.assign(text.begin(), text.end());

        // mkdtemp fills in the X's in place, so the name must be a writable array.
        char name[] = "/tmp/ChatFilterBench.XXXXXX";
        if (!mkdtemp(name)) abort();
        folder = name;
        std::ofstream file(folder + "/ChatFilter.ini");
        file << "[ChatFilter]\n";
        for (const std::string& w : words) file << w << " = Censor\n";
        file.close();
        const std::string native = folder + "/ChatFilter.ini";
        path.assign(native.begin(), native.end());
    }
    ~ChatBenchData() {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
};

ChatBenchData& ChatBench() {
    static ChatBenchData s_data;
    return s_data;
}

void BM_ChatFilterApply(benchmark::State& state) {
    ChatBenchData& data = ChatBench();
    ChatFilterTestReset();
    ChatFilterTestSetSources(data.path.c_str(), nullptr, nullptr);
    std::u16string text;
    text.reserve(CHAT_BENCH_LINE_CHARS + 1);
    for (auto _ : state) {
        // The filter overwrites the text, so without a fresh copy later iterations would find
        // nothing to censor. The peer pays for the same copy.
        text = data.line;
        ChatFilterApply(text.data(), 0);
        benchmark::DoNotOptimize(text.data());
    }
    // The three words censored, nothing else.
    unsigned dashes = 0;
    // Neither the words nor the filler hold a dash, so the count equals the censored characters:
    // 12 to 24 for three words.
    for (char16_t ch : text) dashes += ch == u'-';
    if (dashes != data.words[17].size() + data.words[52].size() + data.words[93].size())
        state.SkipWithError("the filter did not censor the three words");
    ChatFilterTestSetSources(nullptr, nullptr, nullptr);
    ChatFilterTestReset();
}

void BM_Pcre2Alternation(benchmark::State& state) {
    ChatBenchData& data = ChatBench();
    std::u16string pattern;
    for (const std::string& w : data.words) {
        // The separator goes only between words, since an empty alternative would match
        // everywhere.
        if (!pattern.empty()) pattern += u'|';
        pattern.append(w.begin(), w.end());
    }
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile((PCRE2_SPTR)pattern.data(), pattern.size(), PCRE2_CASELESS, &error,
                                     &errorOffset, nullptr);
    if (!code) return state.SkipWithError("the pattern does not compile");
    state.SetLabel(pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0 ? "jit" : "interpreter");
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
    std::u16string text;
    text.reserve(CHAT_BENCH_LINE_CHARS + 1);
    for (auto _ : state) {
        text = data.line;
        PCRE2_SIZE offset = 0;
        while (pcre2_match(code, (PCRE2_SPTR)text.data(), text.size(), offset, 0, match, nullptr) >= 0) {
            const PCRE2_SIZE* found = pcre2_get_ovector_pointer(match);
            // Each character is replaced one for one, so the length and later offsets stay valid.
            for (PCRE2_SIZE i = found[0]; i < found[1]; ++i) text[i] = u'-';
            offset = found[1] > found[0] ? found[1] : found[0] + 1;
        }
        benchmark::DoNotOptimize(text.data());
    }
    pcre2_match_data_free(match);
    pcre2_code_free(code);
}

BENCHMARK(BM_ChatFilterApply);
BENCHMARK(BM_Pcre2Alternation);

const BenchPair s_chatBenchPairs[] = {
    {"BM_ChatFilterApply", "BM_Pcre2Alternation"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_chatBenchPairs)
