// ActMotdBench.cpp: the login screen's texts. The announcement list built from a 64 KB message-of-the-day
// file of 200 sections (UTF-8 as the file arrives: converted, parsed as a profile, every section's tokens
// checked and its strings taken) beside GLib's GKeyFile loading the same bytes and reading the same four keys
// of every group; both must find the same 200 headers (target: ours at most 1.0x). And a 64 KB licence text
// broken into the dialog's lines (no peer; target 5 ms).
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/ProfileLocal.h"
#include "Engine/Frame/Frame.h"
#include "Vq/Ui/Account/ActDlgEula.h"
#include "Vq/Ui/Account/ActMotd.h"

#include <glib.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr unsigned MOTD_BENCH_SECTIONS = 200;
constexpr size_t MOTD_BENCH_BYTES = 64 * 1024;
constexpr uint32_t MOTD_BENCH_SECONDS = 800000000; // a moment in May 2026, when no yearly event runs

// 200 sections of about 320 bytes: tokens every viewer passes, a header and a long text.
const std::string& MotdBenchFile() {
    static const std::string s_file = [] {
        std::string file;
        const size_t perSection = MOTD_BENCH_BYTES / MOTD_BENCH_SECTIONS;
        for (unsigned i = 0; i < MOTD_BENCH_SECTIONS; ++i) {
            std::string section = "[Section" + std::to_string(i) + "]\n";
            section += "exact = LangEnglish LocAmerica\npartial = LangEnglish LangFrench LangGerman\n";
            section += "header = Announcement number " + std::to_string(i) + "\ntext = ";
            while (section.size() + 1 < perSection) section += "news ";
            section += "\n";
            file += section;
        }
        return file;
    }();
    return s_file;
}

// Ours: the bytes as UTF-16 text with its mark (as the file layer hands them to the profile), the profile,
// the list; the headers in list order.
std::vector<std::u16string> MotdOurs(const std::string& file, std::vector<wchar>* wide) {
    wide->resize(file.size() + 2);
    (*wide)[0] = 0xFEFF;
    const int chars = StrFromUtf8(wide->data() + 1, file.c_str(), (unsigned)file.size() + 1);
    HProfile profile = ProfileCreate();
    ProfileParseText(profile, wide->data(), (unsigned)chars + 1);
    std::vector<ActMotdItem> items;
    ActMotdCollect(profile, ActMotdViewerFlags(0, 0), MOTD_BENCH_SECONDS, 0, 0, &items);
    std::vector<std::u16string> headers;
    headers.reserve(items.size());
    for (const ActMotdItem& item : items) headers.emplace_back(item.header);
    HandleClose(profile);
    return headers;
}

// The peer: GKeyFile over the same bytes, every group's four keys read; the headers as UTF-16.
std::vector<std::u16string> MotdPeer(const std::string& file) {
    GKeyFile* keys = g_key_file_new();
    std::vector<std::u16string> headers;
    if (g_key_file_load_from_data(keys, file.data(), file.size(), G_KEY_FILE_NONE, nullptr)) {
        gsize groups = 0;
        gchar** names = g_key_file_get_groups(keys, &groups);
        headers.reserve(groups);
        for (gsize i = 0; i < groups; ++i) {
            gchar* values[4];
            const char* const KEYS[4] = {"exact", "partial", "header", "text"};
            for (unsigned k = 0; k < 4; ++k) values[k] = g_key_file_get_value(keys, names[i], KEYS[k], nullptr);
            if (values[2]) {
                glong units = 0;
                gunichar2* header = g_utf8_to_utf16(values[2], -1, nullptr, &units, nullptr);
                headers.emplace_back((const char16_t*)header, (size_t)units);
                g_free(header);
            }
            for (gchar* value : values) g_free(value);
        }
        g_strfreev(names);
    }
    g_key_file_free(keys);
    return headers;
}

bool MotdSameAnswer() {
    std::vector<wchar> wide;
    const std::vector<std::u16string> ours = MotdOurs(MotdBenchFile(), &wide), peer = MotdPeer(MotdBenchFile());
    return ours.size() == MOTD_BENCH_SECTIONS && ours == peer;
}

void BM_ActMotdList(benchmark::State& state) {
    if (!MotdSameAnswer()) return state.SkipWithError("the list and GKeyFile disagree");
    std::vector<wchar> wide;
    for (auto _ : state) benchmark::DoNotOptimize(MotdOurs(MotdBenchFile(), &wide));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)MotdBenchFile().size());
}
BENCHMARK(BM_ActMotdList)->Unit(benchmark::kMicrosecond);

void BM_GKeyFileLoad(benchmark::State& state) {
    if (!MotdSameAnswer()) return state.SkipWithError("the list and GKeyFile disagree");
    for (auto _ : state) benchmark::DoNotOptimize(MotdPeer(MotdBenchFile()));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)MotdBenchFile().size());
}
BENCHMARK(BM_GKeyFileLoad)->Unit(benchmark::kMicrosecond);

// 64 KB of licence text: paragraphs of words, a mark in front.
std::u16string EulaBenchText() {
    std::u16string text = u"\xFEFF";
    const char16_t* const WORDS[] = {u"licence ", u"agreement ", u"the ", u"player ", u"shall ", u"software "};
    unsigned i = 0;
    while (text.size() * sizeof(char16_t) < 64 * 1024) {
        text += WORDS[i % 6];
        if (++i % 90 == 0) text += u"\n\n";
    }
    return text;
}

void BM_ActDlgEulaBreakLines(benchmark::State& state) {
    CBenchFrameSystem system;
    BenchFrameUseFixedAdvanceFont();
    const uint32_t frame = FrameCreate(0, 0, 1, nullptr, 0, nullptr);
    const std::u16string text = EulaBenchText();
    TArray<FrameTextLine> lines;
    for (auto _ : state) {
        ActDlgEulaBreakLines(frame, text.data(), (unsigned)text.size(), 580, &lines);
        benchmark::DoNotOptimize(lines.Count());
    }
    state.counters["lines"] = (double)lines.Count();
    state.counters["target_ms"] = 5;
    FrameDestroy(frame);
}
BENCHMARK(BM_ActDlgEulaBreakLines)->Unit(benchmark::kMillisecond);

const BenchPair s_motdPairs[] = {{"BM_ActMotdList", "BM_GKeyFileLoad"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_motdPairs)
