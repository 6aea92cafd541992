// TextBench.cpp: localised text. Formatting a coded string and releasing its buffer beside building the same
// words in a std::u16string; decoding a cached 100-character string with three parameters and fix-ups
// beside ICU's MessageFormat with plural rules; unpacking a 7-bit string record beside a memcpy of its
// UTF-16 text.
#include "Engine/Text/TextLocal.h"
#include "Tools/Pack/Pack.h"

#include "Bench/BenchRatio.h"

#include <benchmark/benchmark.h>
#include <unicode/msgfmt.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// ---- Formatting ----

void BM_TextFormatRelease(benchmark::State& state) {
    TextContextReset();
    uint32_t value = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TextFormat(1234, 1, value++, 7, u"Tarnholm"));
        TextReleaseBuffers();
    }
}
BENCHMARK(BM_TextFormatRelease);

void BM_U16StringFormat(benchmark::State& state) {
    std::u16string words;
    uint32_t value = 1;
    for (auto _ : state) {
        words.clear();
        words += (char16_t)(0x8100 + 1234 / 0x7F00);
        words += (char16_t)(0x100 + 1234 % 0x7F00);
        words += u'\u0101';
        const uint32_t v = value++;
        if (v >= 0x7F00) words += (char16_t)(0x8100 + v / 0x7F00);
        words += (char16_t)(0x100 + v % 0x7F00);
        words += u'\u0107';
        words += u"Tarnholm";
        words += u'\u0001';
        words += u'\0';
        benchmark::DoNotOptimize(words.data());
    }
}
BENCHMARK(BM_U16StringFormat);

// ---- Decoding a cached string ----

// About 100 characters after substitution, with a number, a literal, a nested string and four fix-ups.
const char16_t* const DECODE_TEXT =
    u"The merchant [an] %str2% from the northern harbour sells %num1% apple[s] and a map to %str1% today.";
unsigned s_delivered;

void OnDecoded(void*, const wchar* text) {
    s_delivered += text[0] != 0;
}

struct SCachedText {
    char folder[512];
    HArchive archive = nullptr;
    SCachedText() {
        const char* base = getenv("BENCH_DIR");
        snprintf(folder, sizeof(folder), "%s/TextBench.XXXXXX", base ? base : "/tmp");
        if (!mkdtemp(folder)) abort();
        std::string path = std::string(folder) + "/Text.dat";
        std::u16string wide(path.begin(), path.end());
        for (char16_t& ch : wide)
            if (ch == u'/') ch = u'\\';
        archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        if (!archive) abort();
        ArchiveSetDefault(archive);
        TextContextReset();
        std::vector<PackString> strings(16);
        strings[0].text = DECODE_TEXT;
        strings[1].text = u"Eastwatch";
        strings[2].text = u"owl-eyed trader";
        PackWriteArchiveFile(archive, 1, PackStringFile(strings));
        TextSetDownloadFunc([](uint32_t) {}, 16);
        wchar path1[FILE_ID_PATH_CHARS];
        FileIdToPath(1, path1);
        const wchar* paths[1] = {path1};
        TextSetLanguageFiles(0, 1, paths);
        TextDecode(Coded(), OnDecoded, nullptr);
        for (unsigned i = 0; i < 100000 && !s_delivered; ++i) {
            TextUpdate(32);
            usleep(100);
        }
        if (!s_delivered) abort();
    }
    ~SCachedText() {
        TextContextReset();
        ArchiveSetDefault(nullptr);
        HandleClose(archive);
        std::string command = std::string("rm -rf ") + folder;
        if (system(command.c_str()) != 0) fprintf(stderr, "TextBench: could not remove %s\n", folder);
    }
    static const wchar* Coded() { return TextFormat(0, 1, 12345, 10, TextGet(1), 8, u"wandering trader"); }
};

void BM_TextDecodeCached(benchmark::State& state) {
    SCachedText cached;
    TArray<wchar> coded;
    TextAppendCoded(&coded, SCachedText::Coded());
    TextReleaseBuffers();
    s_delivered = 0;
    for (auto _ : state) TextDecode(coded.Ptr(), OnDecoded, nullptr);
    if (s_delivered != state.iterations()) state.SkipWithError("a decode was not delivered at once");
}
BENCHMARK(BM_TextDecodeCached);

void BM_IcuMessageFormatPlural(benchmark::State& state) {
    UErrorCode status = U_ZERO_ERROR;
    icu::MessageFormat format(
        u"The merchant {2} from the northern harbour sells {0, plural, one{# apple} other{# apples}} and a "
        u"map to {1} today.",
        icu::Locale::getEnglish(), status);
    if (U_FAILURE(status)) return state.SkipWithError("MessageFormat");
    const icu::Formattable args[] = {icu::Formattable((int32_t)12345), icu::Formattable(u"Eastwatch"),
                                     icu::Formattable(u"an owl-eyed trader")};
    for (auto _ : state) {
        icu::UnicodeString out;
        icu::FieldPosition position;
        format.format(args, 3, out, position, status);
        benchmark::DoNotOptimize(out.getBuffer());
    }
}
BENCHMARK(BM_IcuMessageFormatPlural);

// ---- Unpacking a record ----

std::u16string LongText() {
    std::u16string text;
    while (text.size() < 4000) text += u"abcdefghijklmnopqrstuvwxyz ABCDEFGHIJ0123456789.";
    text.resize(4000);
    return text;
}

void BM_TextRecordUnpack(benchmark::State& state) {
    std::vector<uint8_t> record;
    PackStringRecord({LongText()}, &record);
    TArray<uint8_t> scratch;
    TArray<wchar> text;
    for (auto _ : state) {
        TextRecordUnpack(record.data(), 0, &scratch, &text);
        benchmark::DoNotOptimize(text.Ptr());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * 4000 * 2);
    state.counters["bits"] = record[4];
}
BENCHMARK(BM_TextRecordUnpack);

void BM_MemcpyUtf16(benchmark::State& state) {
    const std::u16string source = LongText();
    std::vector<char16_t> out(source.size() + 1);
    for (auto _ : state) {
        memcpy(out.data(), source.data(), source.size() * 2);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * 4000 * 2);
}
BENCHMARK(BM_MemcpyUtf16);

const BenchPair PAIRS[] = {
    {"BM_TextFormatRelease", "BM_U16StringFormat"},
    {"BM_TextDecodeCached", "BM_IcuMessageFormatPlural"},
    {"BM_TextRecordUnpack", "BM_MemcpyUtf16"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(PAIRS)
