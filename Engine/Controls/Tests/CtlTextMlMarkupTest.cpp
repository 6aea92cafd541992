// CtlTextMlMarkupTest.cpp: the markup walk with a recording snippet function of its own (fixed character
// cells, so the cases hold for any font): styles that tags open and close, quoting, values and their errors,
// line breaks, images beside text, indentation and list bullets, and a walk that stays inside any text.
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"

#include "Base/Rtl/Log.h"

#include <cmath>
#include <string>
#include <vector>

using namespace CtlTextMl;

namespace {

// Runs markup strings through Markup and compares the result with runs, images and log lines
// worked out by hand. Lay hands Markup two callbacks and a Recording as their shared state:
// RecordSnippet appends a TextRun for a laid-out line, RecordImage a Placed. RecordSnippet also
// does real layout, since it moves the pen, grows the bounds and reports how many characters it
// used, and the walk goes on from there. Errors take another path: CatchLog collects them in
// s_errors, which outlives a single Lay, so a test checks them with ExpectLogged or clears them
// before the next text.
constexpr float H0 = 10;   // base line height
constexpr float CELL = 10; // width of a character of the recording snippet function
// Twenty cells wide and 25 default lines high. y grows upward, so text starts at y1 = 300 and
// moves down as y falls.
constexpr MathRect REGION = {0, 0, 200, 300};

struct TextRun {
    std::u16string text;
    MathRect rect; // the first line's cell run
    TextStyle style;
};
// position is the lower left corner: a 32-unit image at the top of REGION has y 300 - 32 = 268.
struct Placed {
    MathVec2 position, size;
    HGrMaterial material;
};
struct Recording {
    std::vector<TextRun> runs; // one per laid-out line
    std::vector<Placed> images;
};

float LineHeightOf(const TextStyle& style) {
    return style.textStyle == FRAME_TEXT_STYLE_DEFAULT ? H0 : FrameGetTextStyleHeight(style.textStyle);
}

// Lays the characters out as the toolkit's layout would, in fixed cells without word breaks: as many lines as
// round((height + 2) / (h + 2)), at least one; a line feed ends a line.
void RecordSnippet(const TextStyle& style, const MathRect& rect, MathVec2* pen, MathRect* bounds,
                   unsigned* chars, const wchar* text, void* state) {
    Recording* out = (Recording*)state;
    const float h = LineHeightOf(style), advance = h + 2;
    // pen is an offset from the rect's top left corner, its y going negative as lines move down,
    // so this is the space from the pen to the bottom edge, held at 0 once the pen is below it.
    const float height = std::max(0.0f, rect.y1 + pen->y - rect.y0);
    // The last line needs no gap below it, hence the + 2. For h = 10, a height of 300 gives 302 /
    // 12 = 25.2, so 25 lines, and 32 gives 34 / 12 = 2.8, so 3 lines although they take 34.
    const unsigned lines = std::max(1u, (unsigned)std::lround((height + 2) / advance));
    // On entry *chars is how many characters are offered; on return it is how many were laid out,
    // which may be fewer, or 0.
    const unsigned count = *chars;
    unsigned pos = 0;
    float top = rect.y1 + pen->y, x = pen->x;
    for (unsigned line = 0; line < lines && pos < count; ++line) {
        if (line > 0) {
            pen->y -= advance;
            top -= advance;
            x = 0;
        }
        // With the pen 30 into a 200-wide rect, 17 cells are left. Past the right edge the
        // difference is negative, and the clamp keeps it from being converted to unsigned.
        const unsigned fit = (unsigned)std::max(0.0f, std::floor((rect.x1 - rect.x0 - x) / CELL));
        unsigned n = 0;
        bool feed = false;
        while (pos + n < count && n < fit) {
            // A line feed counts in n, so it is used up and widens the cell rect by one, but the
            // recorded text leaves it out.
            if (text[pos + n++] == '\n') {
                feed = true;
                break;
            }
        }
        if (n == 0 && line == 0 && x > 0 && lines > 1) continue; // nothing fits after the pen: next line
        // The rect is narrower than a cell, or its only line is full: stop and leave the remaining
        // characters uncounted.
        if (n == 0) break;
        const MathRect cells = {rect.x0 + x, top - h, rect.x0 + x + (float)n * CELL, top};
        out->runs.push_back({std::u16string(text + pos, feed ? n - 1 : n), cells, style});
        *bounds = {std::min(bounds->x0, cells.x0), std::min(bounds->y0, cells.y0),
                   std::max(bounds->x1, cells.x1), std::max(bounds->y1, cells.y1)};
        pos += n;
        x += (float)n * CELL;
        pen->x = x;
    }
    *chars = pos;
}

void RecordImage(const TextStyle&, HGrMaterial material, const MathVec2& position, const MathVec2& size,
                 const MathVec2&, const MathVec2&, const MathVec2&, void* state) {
    ((Recording*)state)->images.push_back({position, size, material});
}

// Fields not set here are zero, so a text colour or flags of 0 in the tests means that no open tag
// has changed them.
TextStyle BaseStyle() {
    TextStyle style = {};
    style.anchorColor = 0xFF64BEEB;
    style.anchorTextFlags = TEXT_FLAG_UNDERLINE;
    style.anchorHoverColor = 0xFF78D2FF;
    style.textStyle = FRAME_TEXT_STYLE_DEFAULT;
    return style;
}

std::vector<std::u16string> s_errors;
unsigned CatchLog(unsigned severity, const wchar* text) {
    // Messages whose text says WARNING also arrive as LOG_ERROR, as the expected lists below show,
    // so this filter keeps them too.
    if (severity == LOG_ERROR) s_errors.emplace_back(text);
    return 0;
}

// Three images whose materials are never looked into by the walk.
const HGrMaterial IMAGES[3] = {(HGrMaterial)(uintptr_t)0x10, (HGrMaterial)(uintptr_t)0x20,
                               (HGrMaterial)(uintptr_t)0x30};

class CtlTextMlMarkup : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        s_errors.clear();
        LogAddHandler(CatchLog);
    }
    void TearDown() override {
        LogRemoveHandler(CatchLog);
        // The bullet is set outside any one walk, so the one a list case sets would otherwise
        // carry over into later tests.
        CtlTextMlSetBullet(nullptr, {0, 0}, {0, 0}, {0, 0}, {0, 0});
        // The fonts and styles a case registers are the toolkit's, which outlive the test.
        FrameTextStyleTestReset();
        FrameFontTestReset();
        FrameTest::TearDown();
    }
    // bounds may be null here, but RecordSnippet writes through the pointer it gets, so Markup has
    // to give it a rectangle in either case.
    Recording Lay(const std::u16string& text, MathRect* bounds = nullptr, const MathRect& region = REGION) {
        Recording out;
        Markup(BaseStyle(), H0, region, bounds, text.c_str(), IMAGES, 3, RecordImage, RecordSnippet, &out);
        return out;
    }
    // Each line logged since the last check starts, from its "CtlTextMl::", with the given prefix.
    static void ExpectLogged(const std::vector<std::u16string>& prefixes) {
        // A failed ASSERT leaves only this helper, before the clear at its end, so the loops that
        // expect errors empty s_errors themselves before a new Lay.
        ASSERT_EQ(s_errors.size(), prefixes.size());
        for (size_t i = 0; i < prefixes.size(); ++i) {
            const size_t at = s_errors[i].find(u"CtlTextMl::");
            ASSERT_NE(at, std::u16string::npos);
            EXPECT_EQ(s_errors[i].substr(at, prefixes[i].size()), prefixes[i]) << i;
        }
        s_errors.clear();
    }
    static std::u16string Texts(const Recording& r) {
        std::u16string all;
        for (const TextRun& run : r.runs) all += (all.empty() ? u"" : u"|") + run.text;
        return all;
    }
};

} // namespace

TEST_F(CtlTextMlMarkup, TagsOpenAndCloseTheTextStyle) {
    struct Case {
        const char16_t* markup;
        const char16_t* texts; // the runs joined with '|'
        std::vector<uint32_t> colours, flags;
    };
    const uint32_t WHITE = 0xFFFFFFFF;
    // In the row with b, u and s, b sets 1 and u 0x100, so the runs carry 1, 0x101, then 0x100
    // once b closes, 0, and 0x80 from s. A #rrggbb colour gets alpha FF, while 0xFF0000ff is taken
    // as written.
    const Case cases[] = {
        {u"a</b>b", u"a|b", {0, 0}, {0, 0}},
        // Closing b leaves the colour opened after it.
        {u"<b>x<c=#ff0000>y</b>z</c>w", u"x|y|z|w", {0, 0xFFFF0000, 0xFFFF0000, 0}, {1, 1, 0, 0}},
        {u"<b>a<u>b</b>c</u>d<s>e", u"a|b|c|d|e", {0, 0, 0, 0, 0}, {1, 0x101, 0x100, 0, 0x80}},
        {u"<c=@Warning>w", u"w", {0xFFED0002}, {0}},
        {u"<C=#FF00aa>w", u"w", {0xFFFF00AA}, {0}},
        {u"<c=0xFF0000ff>w", u"w", {0xFF0000FF}, {0}},
        {u"<c>w", u"w", {WHITE}, {0}},
        // Quoted characters are text, markup included; a count past the end quotes the rest.
        {u"<quote=3><b>x", u"<b>|x", {0, 0}, {0, 0}},
        {u"<quote><b>x</b>", u"<b>x</b>", {0}, {0}},
        {u"a<quote=99><b", u"a|<b", {0, 0}, {0, 0}},
        {u"a<quote=2>", u"a", {0}, {0}},
        {u"<b>tag", u"tag", {0}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.markup, c.markup + std::char_traits<char16_t>::length(c.markup)));
        const Recording r = Lay(c.markup);
        EXPECT_EQ(Texts(r), c.texts);
        // Guards the indexing below. It covers colours alone, so a row's flags must have the same
        // length.
        ASSERT_EQ(r.runs.size(), c.colours.size());
        for (size_t i = 0; i < r.runs.size(); ++i) {
            EXPECT_EQ(r.runs[i].style.textColor, c.colours[i]) << i;
            EXPECT_EQ(r.runs[i].style.textFlags, c.flags[i]) << i;
        }
        ExpectLogged({});
    }
}

TEST_F(CtlTextMlMarkup, AnAnchorTakesItsValueColoursAndText) {
    const Recording r = Lay(u"<a=4 color=#102030 text=\"see  it\">x</a>y<a hoverColor=#010203>z");
    ASSERT_EQ(r.runs.size(), 3u);
    const TextStyle& a = r.runs[0].style;
    EXPECT_EQ(a.insideAnchor, 1u);
    EXPECT_EQ(a.anchorValue, 4);
    EXPECT_EQ(a.anchorColor, 0xFF102030u);
    // Without a hoverColor of its own, an anchor takes its colour with 0x1E added to red, green
    // and blue: 10, 20, 30 become 2E, 3E, 4E. For E1 below, 225 + 30 is exactly 255.
    EXPECT_EQ(a.anchorHoverColor, 0xFF2E3E4Eu);
    EXPECT_EQ(std::u16string(a.anchorText), u"see  it");
    EXPECT_EQ(r.runs[1].style.insideAnchor, 0u);
    // An anchor with no value gets -1, and a hoverColor alone leaves the base anchor colour in
    // place.
    EXPECT_EQ(r.runs[2].style.anchorValue, -1);
    EXPECT_EQ(r.runs[2].style.anchorColor, 0xFF64BEEBu);
    EXPECT_EQ(r.runs[2].style.anchorHoverColor, 0xFF010203u);
    // Channels of 226 and more saturate.
    EXPECT_EQ(Lay(u"<a color=#E1E2FF>q").runs[0].style.anchorHoverColor, 0xFFFFFFFFu);
    EXPECT_EQ(Lay(u"<a color=#E0E2FF>q").runs[0].style.anchorHoverColor, 0xFFFEFFFFu);
    ExpectLogged({});
}

TEST_F(CtlTextMlMarkup, BadValuesAreLoggedAndSkipped) {
    const std::u16string NON_HEX = u"CtlTextMl::ConvertParamUnsigned() ERROR: A non-hex character";
    const std::u16string SEPARATOR =
        u"CtlTextMl::ConvertParamUnsigned() WARNING: An unexpected digit separator";
    const std::u16string BAD_UNSIGNED = u"CtlTextMl::ConvertParamSeries() ERROR: Invalid unsigned integer";
    const std::u16string BAD_COLOUR = u"CtlTextMl::ConvertParamSeries() ERROR: Invalid color detected";
    struct Case {
        const char16_t* markup;
        std::vector<std::u16string> logged;
        uint32_t colour; // of the run "w"
    };
    // A bad hex value logs twice, first from the converter and then from ConvertParamSeries. A c
    // tag without a usable value still opens, with white, whereas the a rows and the unknown tag
    // leave the text colour at 0.
    const Case cases[] = {
        {u"<c=#ff00>w", {NON_HEX, BAD_UNSIGNED}, 0xFFFFFFFF},
        {u"<c=#ff00zz>w", {NON_HEX, BAD_UNSIGNED}, 0xFFFFFFFF},
        {u"<c=@Nobody>w", {BAD_UNSIGNED}, 0xFFFFFFFF},
        // A digit separator from a number fix-up: the digits before it stand.
        {u"<c=1,234>w", {SEPARATOR}, 1},
        {u"<c=12.5 >w", {SEPARATOR}, 12},
        {u"<c=12x>w", {BAD_UNSIGNED}, 0xFFFFFFFF},
        {u"<a color=#12345g>w", {NON_HEX, BAD_COLOUR}, 0},
        {u"<a color=7,5>w", {SEPARATOR}, 0},
        {u"<c bogus=1>w", {u"CtlTextMl::ConvertParamSeries() ERROR: Invalid parameter name"}, 0xFFFFFFFF},
        {u"<c=5 =6>w", {u"CtlTextMl::ConvertParamSeries() WARNING: Redundant tag parameter"}, 5},
        {u"<c consumeV=z>w", {BAD_UNSIGNED}, 0xFFFFFFFF},
        {u"<c halign=middle>w",
         {u"CtlTextMl::ConvertParamSeries() ERROR: Unknown alignment name"},
         0xFFFFFFFF},
        {u"<zap>w", {u"CtlTextMl::Markup() ERROR: Invalid tag name detected"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.markup, c.markup + std::char_traits<char16_t>::length(c.markup)));
        s_errors.clear();
        const Recording r = Lay(c.markup);
        ExpectLogged(c.logged);
        ASSERT_EQ(r.runs.size(), 1u);
        EXPECT_EQ(r.runs[0].text, u"w");
        EXPECT_EQ(r.runs[0].style.textColor, c.colour);
    }
    // An unclosed quote runs to the end of the text.
    EXPECT_TRUE(Lay(u"<a text=\"open>w").runs.empty());
    ExpectLogged({u"CtlTextMl::ConvertParamSeries() ERROR: Invalid text param"});
    // Every message carries its context, the tag up to its first '>'.
    Lay(u"x<c=#ff00>w>v");
    ASSERT_EQ(s_errors.size(), 2u);
    EXPECT_NE(s_errors[0].find(u"Context: \"<c=#ff00>\"."), std::u16string::npos);
}

TEST_F(CtlTextMlMarkup, ImageTagsCheckTheirParameters) {
    const std::u16string IMAGE = u"CtlTextMl::MarkupTagImage() ";
    const std::u16string COORD = u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: ";
    const std::u16string BAD_COORD = u"CtlTextMl::ConvertParamSeries() ERROR: Invalid coordinate format";
    const std::u16string NO_SIZE = IMAGE + u"ERROR: The placement size of an image tag";
    const std::u16string BAD_SIZE = IMAGE + u"ERROR: All size parameters";
    struct Case {
        const char16_t* markup;
        std::vector<std::u16string> logged;
        bool placed;
    };
    // An ERROR drops the image, while a WARNING still places it. A malformed coordinate logs three
    // lines: the converter says what is wrong, ConvertParamSeries rejects the value, and the image
    // tag then finds that it has no size.
    const Case cases[] = {
        {u"<img=2 size=(4,4)>", {}, true},
        {u"<img=2 size=( 4 ,\t4 ) halign=Center>", {}, true},
        {u"<img=5 size=(4,4)>",
         {IMAGE + u"ERROR: The image index of an image tag is 5, but only 3 image "
                  u"filenames have been specified (max image index = 2)."},
         false},
        {u"<img size=(4,4)>", {IMAGE + u"ERROR: Either the image index or file ID"}, false},
        {u"<img fileId=0 size=(4,4)>",
         {IMAGE + u"ERROR: The image file specified using file ID 0 does not"},
         false},
        {u"<img=0>", {NO_SIZE}, false},
        {u"<img=0 size=(0,4)>", {BAD_SIZE}, false},
        {u"<img=0 size=(4,4) artSize=(4,0)>", {BAD_SIZE}, false},
        {u"<img=0 size=(4,4) viewSize=(2,2)>",
         {IMAGE + u"WARNING: It does not make sense to specify a view size"},
         true},
        {u"<img=0 fileId=9 size=(4,4)>", {IMAGE + u"WARNING: It does not make sense to specify both"}, true},
        {u"<img=0 size=4,4)>",
         {COORD + u"Coordinates must begin with a left parenthesis", BAD_COORD, NO_SIZE},
         false},
        {u"<img=0 size=(4)>",
         {COORD + u"2 dimensions were expected, but only 1 dimension(s)", BAD_COORD, NO_SIZE},
         false},
        {u"<img=0 size=(4 4)>", {COORD + u"A dimension delimeter was expected", BAD_COORD, NO_SIZE}, false},
        {u"<img=0 size=( 4 , 4 >",
         {COORD + u"2 dimensions were expected, but the coordinate's end was not found after 2", BAD_COORD,
          NO_SIZE},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.markup, c.markup + std::char_traits<char16_t>::length(c.markup)));
        s_errors.clear();
        const Recording r = Lay(c.markup);
        ExpectLogged(c.logged);
        EXPECT_EQ(r.images.size(), c.placed ? 1u : 0u);
    }
}

TEST_F(CtlTextMlMarkup, BreaksMoveThePenDownByLineBoxes) {
    const float box = H0 + 2;
    const Recording r = Lay(u"a<br>b<brx>c<p>d\ne");
    ASSERT_EQ(Texts(r), u"a|b|c|d|e");
    // br moves down one box, brx one and a half, p two and a line feed one. With box = 12, and 18
    // unchanged by the rounding, the tops are 300, 288, 270, 246 and 234.
    const float half = FrameRoundToPixels(1.5f * box);
    const float top = REGION.y1;
    const float tops[] = {top, top - box, top - box - half, top - 3 * box - half, top - 4 * box - half};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(r.runs[i].rect.y1, tops[i]) << i;
        EXPECT_EQ(r.runs[i].rect.x0, REGION.x0) << i;
    }
}

TEST_F(CtlTextMlMarkup, AFontTagTakesItsStylesLineHeightUntilClosed) {
    static const wchar* const NAMES[1] = {u"Big"};
    static const FrameFontRange RANGES[1] = {{0x20, 0xffff}};
    FrameFontRegister(0, 0, 1, 0, {10, 20}, 1, NAMES, RANGES, 0);
    FrameTextStyleRegister(0, 0, 0, 0xffffffff, nullptr);
    FrameTextStyleRegister(2, 1, 0, 0xffffffff, u"big");
    const float big = FrameGetTextStyleHeight(2);
    // The steps below need two different heights, since it is the change of height that ends a
    // line without a break tag.
    ASSERT_NE(big, H0);
    const Recording r = Lay(u"a<font=2>b<br>c</font>d<font=$big>e");
    ASSERT_EQ(Texts(r), u"a|b|c|d|e");
    float top = REGION.y1;
    EXPECT_EQ(r.runs[0].rect.y1, top);
    top -= H0 + 2; // the line ends when the height changes
    EXPECT_EQ(r.runs[1].rect.y1, top);
    EXPECT_EQ(r.runs[1].rect.y1 - r.runs[1].rect.y0, big);
    top -= big + 2;
    EXPECT_EQ(r.runs[2].rect.y1, top);
    // Closing the tag changes the height back, so d starts a new line. It drops by the taller box
    // of the line it leaves, not by its own.
    top -= big + 2;
    EXPECT_EQ(r.runs[3].rect.y1, top);
    EXPECT_EQ(r.runs[3].rect.y1 - r.runs[3].rect.y0, H0);
    EXPECT_EQ(r.runs[4].style.textStyle, 2);
    ExpectLogged({});
}

TEST_F(CtlTextMlMarkup, IndentsAndListItemsMoveTheLeftEdge) {
    const Recording nested = Lay(u"<indent><indent>x</indent>y</indent><br>z");
    ASSERT_EQ(Texts(nested), u"x|y|z");
    // Each indent adds 3 * H0, so two make 60.
    EXPECT_EQ(nested.runs[0].rect.x0, REGION.x0 + 6 * H0);
    EXPECT_EQ(nested.runs[2].rect.x0, REGION.x0);

    CtlTextMlSetBullet(nullptr, {16, 16}, {0, 0}, {16, 16}, {0, 3});
    const Recording list = Lay(u"items<li>one</li><li size=(8,8)>two</li>after");
    ASSERT_EQ(Texts(list), u"items|one|two|after");
    ASSERT_EQ(list.images.size(), 2u);
    const float box = H0 + 2;
    for (size_t i = 0; i < 2; ++i) {
        const TextRun& item = list.runs[i + 1];
        const Placed& bullet = list.images[i];
        EXPECT_EQ(item.rect.x0, REGION.x0 + 3 * H0) << i;
        // An li starts a new line without a br, so the items lie at 288 and 276.
        EXPECT_EQ(item.rect.y1, REGION.y1 - box * (float)(i + 1)) << i;
        // The bullet ends half a line height before the item's text at 30: the 16-wide one starts
        // at 0 - 16 - 5 + 30 = 9 and the 8-wide one at 17, so both end at 25.
        EXPECT_EQ(bullet.position.x, REGION.x0 - bullet.size.x - 0.5f * H0 + 3 * H0) << i;
        EXPECT_EQ(bullet.position.y, item.rect.y1 - bullet.size.y + 3) << i;
    }
    EXPECT_EQ(list.images[0].size.x, 16);
    EXPECT_EQ(list.images[1].size.x, 8);
    // Closing the item keeps the pen where the item's text ended.
    EXPECT_EQ(list.runs[3].rect.x0, list.runs[2].rect.x1);
    EXPECT_EQ(list.runs[3].rect.y1, list.runs[2].rect.y1);
}

TEST_F(CtlTextMlMarkup, TextFillsTheSpaceBesideAnImage) {
    // Beside the image a line holds 168 / 10, so 16 characters, and the three lines that 32 units
    // round to take 48. The other 12 must go below it.
    const std::u16string words(60, u'w');
    struct Case {
        const char16_t* tag;
        float left, right; // the text's edges beside the image
    };
    const Case cases[] = {
        {u"<img=1 size=(32,32) halign=right>", REGION.x0, REGION.x1 - 32},
        {u"<img=1 size=(32,32)>", REGION.x0 + 32, REGION.x1},
        {u"<img=1 size=(32,32) halign=left textFlow=0>", REGION.x0 + 32, REGION.x1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag, c.tag + std::char_traits<char16_t>::length(c.tag)));
        MathRect bounds;
        const Recording r = Lay(c.tag + words, &bounds);
        ASSERT_EQ(r.images.size(), 1u);
        const Placed& image = r.images[0];
        EXPECT_EQ(image.material, IMAGES[1]);
        EXPECT_EQ(image.position.y, REGION.y1 - 32);
        EXPECT_EQ(image.position.x, c.left == REGION.x0 ? REGION.x1 - 32 : REGION.x0);
        ASSERT_GE(r.runs.size(), 3u);
        size_t beside = 0;
        for (const TextRun& run : r.runs) {
            // Runs come from the top down, so the first one at or under the image's bottom edge
            // ends the lines beside it.
            if (run.rect.y1 <= image.position.y) break;
            EXPECT_EQ(run.rect.x0, c.left);
            EXPECT_EQ(run.rect.x1, c.left + std::floor((c.right - c.left) / CELL) * CELL);
            ++beside;
        }
        EXPECT_GT(beside, 0u);
        ASSERT_LT(beside, r.runs.size());
        // textFlow=0 keeps the narrowed edge under the image too; otherwise the text returns to
        // the region's left edge.
        const bool restored = std::u16string(c.tag).find(u"textFlow=0") == std::u16string::npos;
        EXPECT_EQ(r.runs[beside].rect.x0, restored ? REGION.x0 : c.left);
        EXPECT_EQ(bounds.y1, REGION.y1);
        // In the textFlow=0 row no text starts left of 32, so there the text alone would not give
        // this bound.
        EXPECT_EQ(bounds.x0, REGION.x0);
    }
    // A centred image pushes the text below it, at full width.
    const Recording centred = Lay(u"ab<img=0 size=(40,20) halign=center>cd");
    ASSERT_EQ(centred.images.size(), 1u);
    EXPECT_EQ(centred.images[0].position.x, (REGION.x0 + REGION.x1) / 2 - 20);
    // The image goes under the line box of ab: its top is 300 - 12 = 288 and its lower edge 268,
    // where cd starts with no gap.
    EXPECT_EQ(centred.images[0].position.y, REGION.y1 - (H0 + 2) - 20);
    EXPECT_EQ(centred.runs[1].rect.y1, centred.images[0].position.y);
    EXPECT_EQ(centred.runs[1].rect.x0, REGION.x0);
}

TEST_F(CtlTextMlMarkup, TheWalkStaysInsideAnyText) {
    // Values and tags that run into the end of the text.
    for (const char16_t* text :
         {u"<", u"</", u"<c=", u"<c=#", u"<c=#12", u"<c=0x", u"<img=0 size=(", u"<img=0 size=(4,",
          u"<a text=\"", u"<a text=", u"<quote=", u"<c=@", u"<b ", u"<img=1 size=(4,4)"}) {
        SCOPED_TRACE(std::string(text, text + std::char_traits<char16_t>::length(text)));
        // Neither the layout nor the log lines are compared; what counts is that the walk comes to
        // an end on such text.
        Lay(text);
    }
    // "text=" keeps 128 characters; a log line stays within 1,024 characters.
    const std::u16string longText(300, u't');
    const Recording anchor = Lay(u"<a text=\"" + longText + u"\">x");
    ASSERT_EQ(anchor.runs.size(), 1u);
    EXPECT_EQ(std::u16string(anchor.runs[0].style.anchorText), longText.substr(0, ANCHOR_TEXT_CHARS));
    s_errors.clear();
    Lay(u"<zz" + std::u16string(5000, u'q'));
    ASSERT_EQ(s_errors.size(), 1u);
    EXPECT_LE(s_errors[0].size(), 1024u + 64u); // the log's own prefix aside
    // A region too narrow for one character stops the walk instead of looping.
    const Recording narrow = Lay(u"abc<br>def", nullptr, {0, 0, 5, 300});
    // Five units hold no 10-unit cell, so RecordSnippet reports 0 characters used. Markup has to
    // stop on that, because offering the same text again would never finish.
    EXPECT_TRUE(narrow.runs.empty());
}
