// TextBench.cpp: localised text. Decoding a cached 100-character string with three parameters and fix-ups
// beside ICU's MessageFormat with plural rules writing the same text (checked before the run). Formatting a
// coded string and unpacking a 7-bit string record have no peer (no standard component writes or reads
// these forms): they stand alone, each beside a floor labelled so: the same words appended to a
// std::u16string, and a memcpy of the record's text.
#include "Engine/Text/TextLocal.h"
#include "Tools/Pack/Pack.h"

#include "Bench/BenchRatio.h"
#include "Bench/BenchTextArchive.h"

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
    state.SetLabel("no peer");
}
BENCHMARK(BM_TextFormatRelease);

// The floor of formatting: the coded words of the same call appended to a string whose storage is kept.
void TextBenchAppendWords(std::u16string& words, uint32_t v) {
    words.clear();
    words += (char16_t)(0x100 + 1234);
    words += u'\u0101';
    if (v >= 0x7F00) words += (char16_t)(0x8100 + v / 0x7F00);
    words += (char16_t)(0x100 + v % 0x7F00);
    words += u'\u0107';
    words += u"Tarnholm";
    words += u'\u0001';
    words += u'\0';
}

void BM_U16StringFormat(benchmark::State& state) {
    // The floor must write the words the formatter writes, else it is the floor of other work.
    TextContextReset();
    std::u16string words;
    for (uint32_t v : {1u, 0x7F00u, 123456u}) {
        const wchar* coded = TextFormat(1234, 1, v, 7, u"Tarnholm");
        TextBenchAppendWords(words, v);
        if (words != std::u16string(coded, std::char_traits<wchar>::length(coded) + 1))
            return state.SkipWithError("the appended words differ from the formatted ones");
        TextReleaseBuffers();
    }
    uint32_t value = 1;
    for (auto _ : state) {
        TextBenchAppendWords(words, value++);
        benchmark::DoNotOptimize(words.data());
    }
    state.SetLabel("floor: u16string appends");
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

// The archive with the sentence's strings, the cache warmed by one decode.
struct SCachedText {
    CBenchTextArchive archive{"TextBench", {TextBenchStrings()}, 16};
    SCachedText() {
        if (CBenchTextArchive::Decode(Coded()).empty()) abort();
    }
    static std::vector<PackString> TextBenchStrings() {
        std::vector<PackString> strings(16);
        strings[0].text = DECODE_TEXT;
        strings[1].text = u"Eastwatch";
        strings[2].text = u"owl-eyed trader";
        return strings;
    }
    static const wchar* Coded() { return TextFormat(0, 1, 12345, 10, TextGet(1), 8, u"wandering trader"); }
};

// ICU's MessageFormat set up once with the same sentence; the article is given with its word, as ICU has no
// rule for it, and the number's plural picks the noun's form.
struct TextBenchIcu {
    UErrorCode status = U_ZERO_ERROR;
    icu::MessageFormat format{u"The merchant {2} from the northern harbour sells {0, plural, one{# apple} "
                              u"other{# apples}} and a map to {1} today.",
                              icu::Locale::getEnglish(), status};
    const icu::Formattable args[3] = {icu::Formattable((int32_t)12345), icu::Formattable(u"Eastwatch"),
                                      icu::Formattable(u"a wandering trader")};
    bool Format(icu::UnicodeString& out) {
        icu::FieldPosition position;
        format.format(args, 3, out, position, status);
        return U_SUCCESS(status);
    }
};

std::u16string s_decodedText;
void TextBenchKeepDecoded(void*, const wchar* text) {
    s_decodedText = text;
}

void BM_TextDecodeCached(benchmark::State& state) {
    SCachedText cached;
    TArray<wchar> coded;
    TextAppendCoded(&coded, SCachedText::Coded());
    TextReleaseBuffers();
    TextDecode(coded.Ptr(), TextBenchKeepDecoded, nullptr);
    TextBenchIcu icu;
    icu::UnicodeString peer;
    if (!icu.Format(peer) || s_decodedText != std::u16string(peer.getBuffer(), (size_t)peer.length()))
        return state.SkipWithError("the decoded text differs from ICU's");
    s_delivered = 0;
    for (auto _ : state) TextDecode(coded.Ptr(), OnDecoded, nullptr);
    if (s_delivered != state.iterations()) state.SkipWithError("a decode was not delivered at once");
}
BENCHMARK(BM_TextDecodeCached);

void BM_IcuMessageFormatPlural(benchmark::State& state) {
    TextBenchIcu icu;
    for (auto _ : state) {
        icu::UnicodeString out;
        if (!icu.Format(out)) return state.SkipWithError("MessageFormat");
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
    TextRecordUnpack(record.data(), 0, &scratch, &text);
    if (LongText() != text.Ptr()) return state.SkipWithError("the record does not unpack to its text");
    for (auto _ : state) {
        TextRecordUnpack(record.data(), 0, &scratch, &text);
        benchmark::DoNotOptimize(text.Ptr());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * 4000 * 2);
    state.counters["bits"] = record[4];
    state.SetLabel("no peer");
}
BENCHMARK(BM_TextRecordUnpack);

// The floor of unpacking: the record's text copied as it is.
void BM_MemcpyUtf16(benchmark::State& state) {
    const std::u16string source = LongText();
    std::vector<char16_t> out(source.size() + 1);
    for (auto _ : state) {
        memcpy(out.data(), source.data(), source.size() * 2);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * 4000 * 2);
    state.SetLabel("floor: memcpy");
}
BENCHMARK(BM_MemcpyUtf16);

const BenchPair PAIRS[] = {
    {"BM_TextDecodeCached", "BM_IcuMessageFormatPlural"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(PAIRS)
