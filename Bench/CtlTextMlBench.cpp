// CtlTextMlBench.cpp: the marked-up text's layout walk over 2 KB with 20 tags beside the same text without
// tags through the same snippet function (the cost of the tags), and the tag parsing alone (a walk whose
// snippet function does nothing) beside libxml2's HTML parser reading the equivalent markup.
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/Frame.h"

#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>

#include <string>

namespace {

// 2 KB of words with 20 tags: bold, colour, font, anchors, breaks, list items.
std::u16string Marked() {
    static const char16_t* const TAGGED[] = {u"<b>",  u"</b>", u"<c=#ff8000>", u"</c>",  u"<a=4 text=\"go\">",
                                             u"</a>", u"<br>", u"<li>",        u"</li>", u"<u>"};
    std::u16string text;
    for (unsigned i = 0; text.size() < 2048; ++i) {
        text += u"lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor ";
        if (i < 20) text += TAGGED[i % 10];
    }
    return text;
}
std::u16string Plain() {
    std::u16string text;
    while (text.size() < 2048)
        text += u"lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor ";
    return text;
}
// The same markup in HTML, for the peer.
std::string Html() {
    static const char* const TAGGED[] = {"<b>",
                                         "</b>",
                                         "<font color=\"#ff8000\">",
                                         "</font>",
                                         "<a href=\"4\" title=\"go\">",
                                         "</a>",
                                         "<br>",
                                         "<li>",
                                         "</li>",
                                         "<u>"};
    std::string text = "<html><body>";
    for (unsigned i = 0; text.size() < 2048; ++i) {
        text += "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor ";
        if (i < 20) text += TAGGED[i % 10];
    }
    return text + "</body></html>";
}

CtlTextMl::TextStyle Base() {
    CtlTextMl::TextStyle style = {};
    style.anchorValue = -1;
    style.textStyle = FRAME_TEXT_STYLE_DEFAULT;
    return style;
}

// Measures each run with the toolkit's text layout, as the control's measure does.
void MeasureSnippet(const CtlTextMl::TextStyle& style, const MathRect& rect, MathVec2* pen, MathRect* bounds,
                    unsigned* chars, const wchar* text, void* state) {
    FrameTextParams params = {FRAME_TEXT_WANT_BOUNDS | FRAME_TEXT_WANT_CHARS | FRAME_TEXT_WANT_PEN, bounds,
                              chars, nullptr, pen};
    MathVec2 size;
    FrameMeasureText(&size, *(const uint32_t*)state, text, *chars, rect, 0, style.textStyle, style.textFlags,
                     &params);
}
// Places every run on one line: the walk's own cost.
void NoSnippet(const CtlTextMl::TextStyle&, const MathRect&, MathVec2* pen, MathRect*, unsigned* chars,
               const wchar*, void*) {
    pen->x += 1;
    (void)chars;
}

void Walk(benchmark::State& state, const std::u16string& text, CtlTextMl::FSnippet snippet) {
    CBenchFrameSystem system;
    uint32_t frame = FrameCreate(0, 0, 1, nullptr, 0, nullptr);
    const CtlTextMl::TextStyle base = Base();
    for (auto _ : state) {
        MathRect bounds;
        CtlTextMl::Markup(base, FrameGetTextHeight(frame), {0, 0, 400, 100000}, &bounds, text.c_str(),
                          nullptr, 0, nullptr, snippet, &frame);
        benchmark::DoNotOptimize(bounds);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size() * 2);
}

void BM_MarkupLayoutTagged(benchmark::State& state) {
    Walk(state, Marked(), MeasureSnippet);
}
void BM_MarkupLayoutPlain(benchmark::State& state) {
    Walk(state, Plain(), MeasureSnippet);
}
void BM_MarkupTagParse(benchmark::State& state) {
    Walk(state, Marked(), NoSnippet);
}
void BM_HtmlParsePeer(benchmark::State& state) {
    const std::string html = Html();
    for (auto _ : state) {
        htmlDocPtr doc = htmlReadMemory(html.data(), (int)html.size(), nullptr, "UTF-8",
                                        HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)html.size());
}

} // namespace

BENCHMARK(BM_MarkupLayoutTagged);
BENCHMARK(BM_MarkupLayoutPlain);
BENCHMARK(BM_MarkupTagParse);
BENCHMARK(BM_HtmlParsePeer);

namespace {
// The tagged layout against the same words untagged (the tags' cost, at most 1.5), and the walk's parsing
// against libxml2's HTML parser on the same markup.
const BenchPair PAIRS[] = {
    {"BM_MarkupLayoutTagged", "BM_MarkupLayoutPlain"},
    {"BM_MarkupTagParse", "BM_HtmlParsePeer"},
};
} // namespace

BENCH_MAIN_WITH_RATIOS(PAIRS)
