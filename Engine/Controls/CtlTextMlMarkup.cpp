// CtlTextMlMarkup.cpp: the markup language's tables, its value reader and the layout walk.
#include "Engine/Controls/CtlTextMl.h"

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/TokenTable.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

using namespace CtlTextMl;

namespace {

// A table value packs a tag's id in the low eight bits and its kind in the top two: "<b" gives
// 0x40000006, "</b" gives 0xC0000006, and a stand-alone tag such as "<br" has neither bit.
// TAG_CLOSE contains the TAG_OPEN bit, so a closing tag must be tested first, against the whole
// TAG_CLOSE mask.
constexpr uint32_t TAG_OPEN = 0x40000000, TAG_CLOSE = 0xC0000000, TAG_ID_MASK = 0xFF;
enum : uint32_t {
    TAG_BR,
    TAG_BRX,
    TAG_IMG,
    TAG_P,
    TAG_QUOTE,
    TAG_A,
    TAG_B,
    TAG_C,
    TAG_FONT,
    TAG_INDENT,
    TAG_LI,
    TAG_U,
    TAG_S,
};
// Why this order: a keyword must come before any keyword that is its prefix, so "<brx" is tried before
// "<br" and that before "<b".
const TokenEntry TAGS[] = {
    {u"<brx", TAG_BRX},
    {u"<br", TAG_BR},
    {u"<b", TAG_OPEN | TAG_B},
    {u"<img", TAG_IMG},
    {u"<indent", TAG_OPEN | TAG_INDENT},
    {u"<p", TAG_P},
    {u"<quote", TAG_QUOTE},
    {u"<a", TAG_OPEN | TAG_A},
    {u"<c", TAG_OPEN | TAG_C},
    {u"<font", TAG_OPEN | TAG_FONT},
    {u"<li", TAG_OPEN | TAG_LI},
    {u"<u", TAG_OPEN | TAG_U},
    {u"<s", TAG_OPEN | TAG_S},
    {u"</a", TAG_CLOSE | TAG_A},
    {u"</b", TAG_CLOSE | TAG_B},
    {u"</c", TAG_CLOSE | TAG_C},
    {u"</font", TAG_CLOSE | TAG_FONT},
    {u"</indent", TAG_CLOSE | TAG_INDENT},
    {u"</li", TAG_CLOSE | TAG_LI},
    {u"</u", TAG_CLOSE | TAG_U},
    {u"</s", TAG_CLOSE | TAG_S},
};

// Each value is also a bit number in ExpandedParams::specifiedParams and an index into
// PARAM_KINDS. A new parameter therefore needs an entry in PARAMS, one at the same position in
// PARAM_KINDS and a case in ReadValue, and the count must stay within 32.
enum : uint32_t {
    P_HALIGN,
    P_ART_SIZE,
    P_CONSUME_V,
    P_FILE_ID,
    P_COLOR,
    P_SIZE,
    P_HOVER_COLOR,
    P_TEXT_FLOW,
    P_VIEW_POS,
    P_VIEW_SIZE,
    P_VALUE,
    P_TEXT,
    TAG_PARAMS,
};
// The bare "=" entry is what makes "<img=3" work: the tag keyword stops before the '=', which is
// then read as a parameter of its own with the value 3.
const TokenEntry PARAMS[TAG_PARAMS] = {
    {u"halign=", P_HALIGN},
    {u"artSize=", P_ART_SIZE},
    {u"consumeV=", P_CONSUME_V},
    {u"fileId=", P_FILE_ID},
    {u"color=", P_COLOR},
    {u"size=", P_SIZE},
    {u"hoverColor=", P_HOVER_COLOR},
    {u"textFlow=", P_TEXT_FLOW},
    {u"viewPos=", P_VIEW_POS},
    {u"viewSize=", P_VIEW_SIZE},
    {u"=", P_VALUE},
    {u"text=", P_TEXT},
};
// The order is that of BAD_VALUE in ReadParams, which is indexed by kind to pick the message for a
// value that could not be read.
enum Kind { KIND_ALIGN, KIND_COORD, KIND_UNSIGNED, KIND_COLOR, KIND_TEXT };
// Listed in the order of the P_ values. The kind selects only the error message; how a value is
// read is decided by the switch in ReadValue.
const Kind PARAM_KINDS[TAG_PARAMS] = {KIND_ALIGN, KIND_COORD, KIND_UNSIGNED, KIND_UNSIGNED,
                                      KIND_COLOR, KIND_COORD, KIND_COLOR,    KIND_UNSIGNED,
                                      KIND_COORD, KIND_COORD, KIND_UNSIGNED, KIND_TEXT};

// No name maps to 0. An image without a halign parameter is placed as ALIGN_LEFT.
enum : uint32_t { ALIGN_CENTER = 1, ALIGN_LEFT = 2, ALIGN_RIGHT = 3 };
const TokenEntry ALIGNS[] = {{u"center", ALIGN_CENTER}, {u"left", ALIGN_LEFT}, {u"right", ALIGN_RIGHT}};

// ARGB values for '@' names, so "<c=@Quest>" yields 0xFF00FF00. They are opaque, since alpha 0 in
// a text colour would mean the text style's own colour.
const TokenEntry COLORS[] = {
    {u"CinName", 0xFFFFD373},       {u"ItemBonus", 0xFFA0F5F8},    {u"ItemCommon", 0xFFFFFFFF},
    {u"ItemAssign", 0xFF6CC16D},    {u"ItemEnhance", 0xFFA0F5F8},  {u"ItemCustom", 0xFFA0A0A0},
    {u"ItemUncommon", 0xFFB38AEC},  {u"ItemRestrict", 0xFFF67D4D}, {u"ItemRare", 0xFFFFD24F},
    {u"ItemSell", 0xFFFFFF00},      {u"ItemUnique", 0xFF00FF00},   {u"Label", 0xFFFFEAB8},
    {u"ItemUniquePvp", 0xFFED1C24}, {u"Quest", 0xFF00FF00},        {u"ItemDull", 0xFFA0A0A0},
    {u"SkillDull", 0xFFA0A0A0},     {u"ItemBasic", 0xFFFFFFFF},    {u"Warning", 0xFFED0002},
};

// The log messages; each ends with the context, the text from the tag on.
const char M0[] =
    "CtlTextMl::ConvertParamCoordinateFloat() ERROR: A dimension delimeter was expected, but could "
    "not be found. Context: \"%s\".";
// Takes the dimensions expected, those parsed and then the context. Log is variadic, so the
// number, types and order of the arguments at each call have to match the format by hand.
const char M1[] = "CtlTextMl::ConvertParamCoordinateFloat() ERROR: %u dimensions were expected, but only %u "
                  "dimension(s) could be parsed out. Context: \"%s\".";
const char M2[] = "CtlTextMl::ConvertParamCoordinateFloat() ERROR: %u dimensions were expected, but the "
                  "coordinate's end was not found after %u dimensions were parsed out. Context: \"%s\".";
const char M3[] = "CtlTextMl::ConvertParamCoordinateFloat() ERROR: Coordinates must begin with a left "
                  "parenthesis. Example: \"(200, 100)\" Context: \"%s\".";
const char M4[] = "CtlTextMl::MarkupTagImage() ERROR: All size parameters must have dimensions greater than "
                  "zero. Context: \"%s\".";
const char M5[] = "CtlTextMl::MarkupTagImage() ERROR: The placement size of an image tag must be specified. "
                  "Example: \"size=(32,32)\" Context: \"%s\".";
const char M6[] =
    "CtlTextMl::MarkupTagImage() ERROR: The image file specified using file ID %u does not exist "
    "in this client's archive. Context: \"%s\".";
const char M7[] =
    "CtlTextMl::MarkupTagImage() ERROR: Either the image index or file ID of an image tag must be "
    "specified. Examples: \"img=3\" or \"img fileId=1337\". Context: \"%s\".";
// Takes the index, the image count, the highest valid index (0 when there are no images) and the
// context.
const char M8[] =
    "CtlTextMl::MarkupTagImage() ERROR: The image index of an image tag is %u, but only %u image "
    "filenames have been specified (max image index = %u). Context: \"%s\".";
const char M9[] =
    "CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify a view size without "
    "also specifying the artwork size. Context: \"%s\".";
const char M10[] =
    "CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify both an image index "
    "and a file ID. Only one will be used. Context: \"%s\".";
const char M11[] = "CtlTextMl::ConvertParamSeries() ERROR: Invalid color detected. Context: \"%s\".";
const char M12[] =
    "CtlTextMl::ConvertParamSeries() ERROR: Invalid coordinate format detected. Context: \"%s\".";
const char M13[] = "CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: \"%s\".";
const char M14[] = "CtlTextMl::ConvertParamSeries() ERROR: Invalid text param. Context: \"%s\".";
const char M15[] =
    "CtlTextMl::ConvertParamSeries() ERROR: Invalid unsigned integer detected. Context: \"%s\".";
const char M16[] =
    "CtlTextMl::ConvertParamUnsigned() ERROR: A non-hex character was found in some text that "
    "should be a set of six hex digits. Both upper and lower case letters are accepted. Example "
    "of a correct number: \"#32F00d\". Context: \"%s\".";
const char M17[] =
    "CtlTextMl::ConvertParamUnsigned() WARNING: An unexpected digit separator was found inside of "
    "text for an unsigned integer. If this is because of a numerical substitution being made "
    "during text decoding, please use \"[nosep]\" to remove these digit serperators. Context: "
    "\"%s\".";
const char M18[] = "CtlTextMl::ConvertParamSeries() ERROR: Invalid parameter name detected. Context: \"%s\".";
const char M19[] = "CtlTextMl::ConvertParamSeries() ERROR: Unknown alignment name detected. Context: \"%s\".";
const char M20[] = "CtlTextMl::ConvertParamSeries() WARNING: Redundant tag parameter found and ignored. Full "
                   "Context: \"%s\".";

// Limits both the characters of context collected and the finished log line, so a long context is
// cut off at the end of the line.
constexpr unsigned LOG_LINE_CHARS = 1024;
// Longest '@' colour or '$' style name looked up.
constexpr unsigned NAME_CHARS = 32;

// The parameters of one tag, zeroed before reading. Has tells a parameter that was given and read
// from one left at its default, which a plain zero could not: "<img=0" is a valid image index.
struct ExpandedParams {
    // Bit n stands for parameter n and is set only after its value was read successfully; a good
    // "size=" sets bit 5, 0x20.
    uint32_t specifiedParams;
    uint32_t halign;
    MathVec2 artSize;
    uint32_t consumeV;
    uint32_t fileId;
    uint32_t color;
    MathVec2 size;
    uint32_t hoverColor;
    uint32_t textFlow;
    MathVec2 viewPos;
    MathVec2 viewSize;
    uint32_t value;
    wchar text[ANCHOR_TEXT_CHARS + 1];

    bool Has(uint32_t param) const { return specifiedParams & (1u << param); }
};

// One entry of the stack of open tags. The parameters are kept with the id because Rebuild replays
// them each time a tag opens or closes.
struct OpenTag {
    uint32_t id;
    ExpandedParams params;
};

// A text-flow record: the space beside an image that text fills until it passes the image's bottom.
struct TextFlow {
    // Zero drops the record at the image's bottom without giving its width back to the text; other
    // values widen the edge again.
    uint32_t flow;
    float left, bottom, right, top;
    // Tells CloseFlows which edge the image moved, and so which one to move back.
    bool narrowedLeft;
};

// The sizes are in the units the FImage callback expects; offset shifts the bullet from its
// computed place, y upward.
struct Bullet {
    HGrMaterial material = nullptr;
    MathVec2 artSize = {0, 0}, viewPos = {0, 0}, viewSize = {0, 0}, offset = {0, 0};
};
Bullet s_bullet;

struct TextMlImageTexture {
    HGrTexture texture = nullptr;
    unsigned cellWidth = 0, cellHeight = 0;
};
// Owns one reference to the texture, released when CtlTextMlSetImageTexture replaces it.
TextMlImageTexture s_textMlImageTexture;

// Why shared: layout runs on the game thread only and never nests, so one stack serves every control and
// keeps its storage between layouts.
std::vector<OpenTag> s_openTags;
// True while Markup runs. It guards the shared tag stack: an image or snippet callback that
// started another layout would clear the tags of the one in progress.
bool s_inMarkup = false;

// Fills the table on first use; a hash length of zero marks one that is still empty.
const CTokenTable& Table(CTokenTable& table, const TokenEntry* entries, unsigned count) {
    if (table.HashLength() == 0) table.Initialize(count, entries);
    return table;
}
const CTokenTable& TagTable() {
    static CTokenTable table;
    return Table(table, TAGS, std::size(TAGS));
}
const CTokenTable& ParamTable() {
    static CTokenTable table;
    return Table(table, PARAMS, std::size(PARAMS));
}
const CTokenTable& AlignTable() {
    static CTokenTable table;
    return Table(table, ALIGNS, std::size(ALIGNS));
}
const CTokenTable& ColorTable() {
    static CTokenTable table;
    return Table(table, COLORS, std::size(COLORS));
}

bool IsSpace(wchar ch) {
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}
// Returns -1 for a character that is no hex digit, so callers test the sign before using the
// result.
int HexDigit(wchar ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// Reads a tag and its parameters between p and end; context is where the tag began.
struct Reader {
    const wchar* p;
    const wchar* end;
    const wchar* context;

    bool AtEnd() const { return p >= end; }
    // A value must run up to one of these ends. Readers that finish on anything else report
    // failure, which is how "12px" or "(1,2)x" is rejected.
    bool AtValueEnd() const { return p >= end || IsSpace(*p) || *p == '>'; }
    void SkipSpace() {
        while (p < end && IsSpace(*p)) ++p;
    }
    void SkipValue() {
        while (!AtValueEnd()) ++p;
    }

    // The context of a message: the text from the tag up to its first '>', as UTF-8.
    const char* Context() const {
        // Why static: markup runs on the game thread only and never nests.
        static char utf8[LOG_LINE_CHARS * 3 + 1];
        // One element more than the loop can fill, for the terminator. The UTF-8 buffer allows
        // three bytes per character, the most a single UTF-16 unit needs.
        wchar wide[LOG_LINE_CHARS + 1];
        unsigned chars = 0;
        // The '>' is copied before the loop stops, so the message shows the complete tag. A tag
        // that is never closed gives the text up to its end or the length limit.
        while (context + chars < end && chars < LOG_LINE_CHARS) {
            wide[chars] = context[chars];
            if (context[chars++] == '>') break;
        }
        wide[chars] = 0;
        StrToUtf8(utf8, wide, sizeof utf8);
        return utf8;
    }
    // Logs a markup message at Error, at most LOG_LINE_CHARS characters; the context is its last argument.
    static void Log(const char* format, ...) {
        char line[LOG_LINE_CHARS + 1];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        // The finished line is passed as an argument and not as the format, so a percent sign in
        // the marked-up text is not read as a conversion.
        LogMsg(LOG_ERROR, "%s", line);
    }

    // A name up to white space or '>' into out (at most NAME_CHARS - 1 characters); false when longer.
    bool ReadName(wchar (&out)[NAME_CHARS]) {
        unsigned n = 0;
        while (!AtValueEnd()) {
            // Leaves room for the terminator, so 31 characters fit. On failure the pointer stands
            // inside the name; ReadParams then skips the rest of the value.
            if (n + 1 >= NAME_CHARS) return false;
            out[n++] = *p++;
        }
        out[n] = 0;
        // An empty name, as in "color=@>", counts as a failure.
        return n > 0;
    }

    // An unsigned or colour value; inCoordinate: a ',' that follows is the coordinate's and not a digit
    // separator.
    bool ReadNumber(uint32_t* value, bool inCoordinate) {
        // The first character picks the form: '#' for six hex digits, '@' for a named colour, '$'
        // for a text style name, "0x" for up to eight hex digits, else decimal. A sign is not
        // accepted, so "-1" fails.
        if (AtEnd()) return false;
        if (*p == '#') {
            ++p;
            uint32_t rgb = 0;
            // Exactly six digits are taken and alpha is forced to FF: "#32F00d" becomes
            // 0xFF32F00D. Running into the end of the text counts as a missing digit.
            for (unsigned i = 0; i < 6; ++i, ++p) {
                const int digit = p < end ? HexDigit(*p) : -1;
                if (digit < 0) {
                    Log(M16, Context());
                    return false;
                }
                rgb = rgb << 4 | (uint32_t)digit;
            }
            *value = 0xFF000000 | rgb;
            return true;
        }
        if (*p == '@' || *p == '$') {
            // The comparison also steps over the '@' or '$', so ReadName starts at the name
            // itself.
            const bool colour = *p++ == '@';
            wchar name[NAME_CHARS];
            if (!ReadName(name)) return false;
            if (colour) return ColorTable().Find(name, value) != 0;
            const int32_t style = FrameTextStyleFind(name);
            *value = (uint32_t)style;
            // A negative index means that no text style has this name.
            return style >= 0;
        }
        // Alpha is taken as written, unlike the '#' form: "0x00FF00" has alpha 0. A ninth digit is
        // left unread and makes ReadUnsigned fail.
        if (*p == '0' && p + 1 < end && (p[1] == 'x' || p[1] == 'X')) {
            p += 2;
            uint32_t hex = 0;
            unsigned digits = 0;
            for (int digit; digits < 8 && p < end && (digit = HexDigit(*p)) >= 0; ++p, ++digits)
                hex = hex << 4 | (uint32_t)digit;
            *value = hex;
            return digits > 0;
        }
        uint32_t number = 0;
        unsigned digits = 0;
        for (; p < end && *p >= '0' && *p <= '9'; ++p, ++digits) number = number * 10 + (uint32_t)(*p - '0');
        if (!digits) return false;
        *value = number;
        // "1,234" outside a coordinate is logged, read as 1 and still accepted, with ",234"
        // skipped. Inside a coordinate the ',' must stay unread, because it separates x from y.
        if (!inCoordinate && p < end && (*p == ',' || *p == '.')) {
            // A number that went through the digit-separator fix-up: the digits before it stand.
            Log(M17, Context());
            SkipValue();
        }
        return true;
    }

    // The number has to fill the whole value. The destination may already have been written when
    // this returns false, so it is the parameter's bit that tells whether the value counts.
    bool ReadUnsigned(uint32_t* value) { return ReadNumber(value, false) && AtValueEnd(); }

    // Reads "(x, y)", with white space allowed around both numbers. Failures log their own
    // detailed message here, and ReadParams then adds the general one for coordinates, so one bad
    // value gives two log lines.
    bool ReadCoordinate(MathVec2* value) {
        if (AtEnd() || *p != '(') {
            Log(M3, Context());
            return false;
        }
        ++p;
        // Unsigned, so a coordinate cannot be negative: "(-1,0)" fails with zero dimensions
        // parsed.
        uint32_t parts[2] = {};
        for (unsigned i = 0; i < 2; ++i) {
            SkipSpace();
            // Only the second number has a comma before it. "(32)" is reported as one dimension of
            // two, "(32 16)" as a missing delimiter.
            if (i == 1) {
                if (AtEnd() || *p == ')' || *p == '>') {
                    Log(M1, 2u, 1u, Context());
                    return false;
                }
                if (*p != ',') {
                    Log(M0, Context());
                    return false;
                }
                ++p;
                SkipSpace();
            }
            if (!ReadNumber(&parts[i], true)) {
                Log(M1, 2u, i, Context());
                return false;
            }
        }
        SkipSpace();
        // A third dimension ends up here: in "(1,2,3)" the character after the 2 is a ',' and not
        // the closing parenthesis.
        if (AtEnd() || *p != ')') {
            Log(M2, 2u, 2u, Context());
            return false;
        }
        ++p;
        *value = {(float)parts[0], (float)parts[1]};
        return AtValueEnd();
    }

    bool ReadAlign(uint32_t* value) {
        wchar name[NAME_CHARS];
        return ReadName(name) && AlignTable().Find(name, value);
    }

    // A quoted value may hold spaces and '>'. An unquoted one runs up to '>' and so takes in any
    // parameters written after it, which means it has to come last in its tag.
    bool ReadText(wchar* out) {
        unsigned n = 0;
        const bool quoted = !AtEnd() && *p == '"';
        if (quoted) ++p;
        while (!AtEnd() && (quoted ? *p != '"' : *p != '>')) {
            // Characters past the limit are dropped but still consumed, so a long text is cut
            // short without disturbing what follows it.
            if (n < ANCHOR_TEXT_CHARS) out[n++] = *p;
            ++p;
        }
        out[n] = 0;
        if (!quoted) return true;
        // Without a closing quote the scan has used up the whole remaining text, and nothing after
        // the opening quote is laid out.
        if (AtEnd()) return false;
        ++p; // the closing quote
        return AtValueEnd();
    }

    // Each parameter is read into its own field. A false result leaves the parameter unspecified,
    // since the caller sets its bit only on success.
    bool ReadValue(uint32_t param, ExpandedParams* params) {
        switch (param) {
        case P_HALIGN:
            return ReadAlign(&params->halign);
        case P_ART_SIZE:
            return ReadCoordinate(&params->artSize);
        case P_CONSUME_V:
            return ReadUnsigned(&params->consumeV);
        case P_FILE_ID:
            return ReadUnsigned(&params->fileId);
        case P_COLOR:
            return ReadUnsigned(&params->color);
        case P_SIZE:
            return ReadCoordinate(&params->size);
        case P_HOVER_COLOR:
            return ReadUnsigned(&params->hoverColor);
        case P_TEXT_FLOW:
            return ReadUnsigned(&params->textFlow);
        case P_VIEW_POS:
            return ReadCoordinate(&params->viewPos);
        case P_VIEW_SIZE:
            return ReadCoordinate(&params->viewSize);
        case P_VALUE:
            return ReadUnsigned(&params->value);
        default:
            return ReadText(params->text);
        }
    }

    // The parameters up to and past '>' (or to the end).
    void ReadParams(ExpandedParams* params) {
        // Indexed by Kind: alignment, coordinate, unsigned, colour, text. Keep both lists in the
        // same order.
        static constexpr const char* BAD_VALUE[] = {M19, M12, M15, M11, M14};
        *params = {};
        for (;;) {
            SkipSpace();
            // A tag cut off by the end of the text is accepted with the parameters read so far.
            if (AtEnd()) return;
            if (*p == '>') {
                ++p;
                return;
            }
            uint32_t param = 0;
            if (!ParamTable().Match(&p, &param)) {
                Log(M18, Context());
                ++p; // at least one character, so that a stray '"' or '(' cannot stall the reader
                SkipValue();
                continue;
            }
            // The first successful value wins. A parameter whose earlier value failed has no bit
            // set, so a later correct one is still taken.
            if (params->Has(param)) {
                Log(M20, Context());
                SkipValue();
                continue;
            }
            // A bad value does not discard the tag; it goes on as if the parameter were absent.
            // "<img=0 size=32>" with one image logs the missing parenthesis and the bad
            // coordinate, and Image then rejects the tag for having no size.
            if (!ReadValue(param, params)) {
                Log(BAD_VALUE[PARAM_KINDS[param]], Context());
                SkipValue();
                continue;
            }
            params->specifiedParams |= 1u << param;
        }
    }
};

// Channels below 226 gain 30; the others saturate. Alpha stays.
uint32_t Lighten(uint32_t colour) {
    // 225 + 30 is exactly 255, so 226 is the first channel value that would carry into the next
    // one. 0xFF6CC16D becomes 0xFF8ADF8B.
    uint32_t out = colour & 0xFF000000;
    for (unsigned shift = 0; shift < 24; shift += 8) {
        const uint32_t channel = colour >> shift & 0xFF;
        out |= (channel < 226 ? channel + 30 : 255) << shift;
    }
    return out;
}

void Union(MathRect* bounds, const MathRect& rect) {
    // An inverted rectangle means that nothing was placed and must not stretch the bounds.
    if (rect.x1 < rect.x0 || rect.y1 < rect.y0) return;
    *bounds = {std::min(bounds->x0, rect.x0), std::min(bounds->y0, rect.y0), std::max(bounds->x1, rect.x1),
               std::max(bounds->y1, rect.y1)};
}

// Holds the state of one pass. With y pointing up, m_lineTop falls from the region's top as lines
// end, and m_penX runs along the current line from m_left. Images beside text move m_left or
// m_right inward, and m_bottom is the level down to which those edges hold. Run drives the pass,
// Tag changes the state and Snippet hands out the text.
class CLayout {
public:
    CLayout(const TextStyle& base, float lineHeight, const MathRect& region, const HGrMaterial* images,
            unsigned imageCount, FImage image, FSnippet snippet, void* state)
        : m_base(base), m_h0(lineHeight), m_h(lineHeight), m_region(region), m_images(images),
          m_imageCount(imageCount), m_image(image), m_snippet(snippet), m_state(state), m_style(base),
          m_left(region.x0), m_right(region.x1), m_bottom(region.y0), m_lineTop(region.y1) {
        // Starts inverted, from the region's opposite corners, so that the first Union replaces it
        // and an empty layout returns it unchanged.
        m_bounds = {region.x1, region.y1, region.x0, region.y0};
        // The base style may name its own text style, whose height then applies from the first
        // line on; m_h0 keeps the height that was passed in.
        if (m_style.textStyle != FRAME_TEXT_STYLE_DEFAULT) m_h = FrameGetTextStyleHeight(m_style.textStyle);
    }

    void Run(const wchar* text);
    const MathRect& Bounds() const { return m_bounds; }

private:
    // The height of a line plus two units of spacing; line breaks are measured in this.
    float LineBox() const { return m_h + 2; }
    // Does not check the region's bottom; Run tests that before it takes the next piece of text.
    void EndLine(float height) {
        m_lineTop -= height;
        m_penX = 0;
    }
    void Rebuild();
    void Tag(Reader* reader);
    void Image(const Reader& reader, const ExpandedParams& params);
    void Bullet(const ExpandedParams& params);
    // Hands count characters to the snippet function; answers those placed.
    unsigned Snippet(const wchar* run, unsigned count);
    void CloseFlows();

    // A reference, so the caller's style must outlive the layout. Rebuild starts from it again at
    // every tag change.
    const TextStyle& m_base;
    // The scale for indents and bullets. They stay the same width when a font tag changes m_h.
    const float m_h0;
    float m_h;
    const MathRect m_region;
    const HGrMaterial* m_images;
    const unsigned m_imageCount;
    const FImage m_image;
    const FSnippet m_snippet;
    void* const m_state;
    TextStyle m_style;
    // The edges currently open to text, the level where the next image beside it ends (the
    // region's bottom when there is none) and the top of the current line.
    float m_left, m_right, m_bottom, m_lineTop;
    float m_penX = 0; // from m_left
    MathRect m_bounds;
    std::vector<TextFlow> m_flows;
    // Set when text is left over that cannot be placed; it ends Run.
    bool m_stopped = false;
};

// Works the style out afresh from the base and all open tags, oldest first, so later tags override
// earlier ones. That lets tags close in any order: in "<b><c=#FF0000>x</b>y" the y is no longer
// bold but keeps its colour.
void CLayout::Rebuild() {
    TextStyle style = m_base;
    for (const OpenTag& tag : s_openTags) {
        const ExpandedParams& params = tag.params;
        switch (tag.id) {
        case TAG_A:
            style.insideAnchor = 1;
            style.anchorValue = params.Has(P_VALUE) ? (int32_t)params.value : -1;
            // A given colour also supplies a lighter hover colour. The explicit hover colour has
            // to be applied after it, or this one would overwrite it.
            if (params.Has(P_COLOR)) {
                style.anchorColor = params.color;
                style.anchorHoverColor = Lighten(params.color);
            }
            if (params.Has(P_HOVER_COLOR)) style.anchorHoverColor = params.hoverColor;
            // Copied even when absent, so an anchor inside another does not inherit the outer
            // one's text.
            StrCopy(style.anchorText, params.Has(P_TEXT) ? params.text : u"", ANCHOR_TEXT_CHARS + 1);
            break;
        case TAG_B:
            style.textFlags |= TEXT_FLAG_BOLD;
            break;
        case TAG_C:
            // A colour tag without a readable value gives 0xFFFFFFFF, opaque white, and not the
            // base colour.
            style.textColor = params.Has(P_VALUE) ? params.value : (uint32_t)-1;
            break;
        case TAG_FONT:
            style.textStyle = params.Has(P_VALUE) ? (int32_t)params.value : -1;
            break;
        case TAG_U:
            style.textFlags |= TEXT_FLAG_UNDERLINE;
            break;
        case TAG_S:
            style.textFlags |= TEXT_FLAG_STRIKE;
            break;
        case TAG_INDENT:
        case TAG_LI:
            // List items and indent tags count alike, so nested ones add up, each worth three base
            // line heights.
            ++style.indent;
            break;
        }
    }
    const float h =
        style.textStyle != FRAME_TEXT_STYLE_DEFAULT ? FrameGetTextStyleHeight(style.textStyle) : m_h0;
    // Why only with something on the line: an empty line has nothing to end, and ending it would leave a
    // blank line before every text that opens with a style change.
    if (h != m_h && m_penX != 0) EndLine(LineBox());
    // Must follow EndLine above, which has to close the old line with the old height.
    m_h = h;
    // The pen keeps its place on the line while the edge moves; an edge moved past it takes it along.
    const float shift = ((float)style.indent - (float)m_style.indent) * 3 * m_h0;
    // With a base height of 10, opening one indent moves the edge right by 30; a pen at 50 becomes
    // 20 and the next character stays where it was on screen. A pen at 20 becomes 0. Closing the
    // indent moves the edge back and adds the 30 to the pen.
    m_left += shift;
    m_penX = std::max(0.0f, m_penX - shift);
    m_style = style;
}

// Relies on being called before Rebuild: m_left is still the edge outside the item, and the 3 *
// m_h0 below stands for the indent about to open.
void CLayout::Bullet(const ExpandedParams& params) {
    const MathVec2 size = params.Has(P_SIZE) ? params.size : s_bullet.viewSize;
    // Without an image function or a view size the item has no bullet, but its text is still
    // indented.
    if (!m_image || !(s_bullet.viewSize.x > 0 && s_bullet.viewSize.y > 0)) return;
    // The bullet's right edge lies half a base line height left of the item's text. With base
    // height 10, m_left 0, width 8 and no offset, it covers 17 to 25 and the text starts at 30.
    const MathVec2 position = {m_left - size.x - 0.5f * m_h0 + 3 * m_h0 + s_bullet.offset.x,
                               m_lineTop - size.y + s_bullet.offset.y};
    m_image(m_style, s_bullet.material, position, size, s_bullet.artSize, s_bullet.viewPos, s_bullet.viewSize,
            m_state);
    Union(&m_bounds, {position.x, position.y, position.x + size.x, position.y + size.y});
}

// All checks come before the first change to the layout, so a rejected image neither ends the line
// nor takes up space. The two warnings do not reject it; given both an index and a file id, the
// index is used.
void CLayout::Image(const Reader& reader, const ExpandedParams& params) {
    const bool byIndex = params.Has(P_VALUE), byFile = params.Has(P_FILE_ID);
    if (byIndex && byFile) reader.Log(M10, reader.Context());
    if (params.Has(P_VIEW_SIZE) && !params.Has(P_ART_SIZE)) reader.Log(M9, reader.Context());
    if (byIndex && params.value >= m_imageCount) {
        reader.Log(M8, params.value, m_imageCount, m_imageCount ? m_imageCount - 1 : 0u, reader.Context());
        return;
    }
    if (!byIndex && !byFile) {
        reader.Log(M7, reader.Context());
        return;
    }
    if (!params.Has(P_SIZE)) {
        reader.Log(M5, reader.Context());
        return;
    }
    const MathVec2 size = params.size;
    const MathVec2 artSize = params.Has(P_ART_SIZE) ? params.artSize : size;
    const MathVec2 viewPos = params.Has(P_VIEW_POS) ? params.viewPos : MathVec2{0, 0};
    const MathVec2 viewSize = params.Has(P_VIEW_SIZE) ? params.viewSize : size;
    // Coordinates are read as unsigned, so what this catches in practice is a zero, as in
    // "size=(32,0)".
    for (const MathVec2& v : {size, artSize, viewSize}) {
        if (!(v.x > 0 && v.y > 0)) {
            reader.Log(M4, reader.Context());
            return;
        }
    }
    if (!byIndex && (params.fileId == 0 || !FileExists(nullptr, params.fileId, 0))) {
        reader.Log(M6, params.fileId, reader.Context());
        return;
    }
    // An image starts on a line of its own. With the pen at the edge the line is still empty and
    // is used as it is.
    if (m_penX != 0) EndLine(LineBox());

    const uint32_t halign = params.Has(P_HALIGN) ? params.halign : ALIGN_LEFT;
    const float top = m_lineTop, bottom = top - size.y;
    float left = m_region.x0;
    // Centred in the whole region: for a region from 0 to 200 and a width of 50, left is 75.
    if (halign == ALIGN_CENTER) left = (m_region.x0 + m_region.x1) / 2 - size.x / 2;
    if (halign == ALIGN_RIGHT) left = m_region.x1 - size.x;
    // Without an image function the space is still reserved below, so a pass that only measures
    // breaks its lines in the same places.
    if (m_image) {
        HGrMaterial material = byIndex ? m_images[params.value] : nullptr;
        HGrTexture texture = nullptr;
        if (!byIndex) {
            wchar path[FILE_ID_PATH_CHARS];
            FileIdToPath(params.fileId, path);
            texture = GrTextureCreateFromFile(path, 48);
            const uint32_t operation = 7, layerFlags = 410;
            if (texture)
                material = GrMaterialCreate(1, &texture, &operation, &layerFlags, 0, 0, 0x20003E0, 0);
        }
        // A file id that names no texture leaves the image out; the text goes on.
        if (material) m_image(m_style, material, {left, bottom}, size, artSize, viewPos, viewSize, m_state);
        // Only a material made here is released. Those in m_images belong to the caller.
        if (!byIndex) {
            HandleCloseIfValid(material);
            HandleCloseIfValid(texture);
        }
    }
    Union(&m_bounds, {left, bottom, left + size.x, top});

    // No text runs beside such an image: the next line starts at its lower edge and the side edges
    // stay as they are.
    if (halign == ALIGN_CENTER || params.consumeV) {
        EndLine(top - bottom);
        return;
    }
    const bool narrowLeft = halign == ALIGN_LEFT;
    if (narrowLeft)
        m_left += size.x;
    else
        m_right -= size.x;
    // The highest image bottom decides, because the available width changes there first.
    m_bottom = std::max(m_bottom, bottom);
    m_penX = 0;
    // The record keeps the image's rectangle so that CloseFlows can give back exactly the width
    // taken here. Without a textFlow parameter the value is 1.
    m_flows.push_back(
        {params.Has(P_TEXT_FLOW) ? params.textFlow : 1u, left, bottom, left + size.x, top, narrowLeft});
}

// Ends the images whose bottom the text has reached and lets m_bottom drop to the next one. With
// bottoms at 60 and 40 in a region ending at 0, m_bottom goes from 60 to 40 on the first call and
// to 0 on the second.
void CLayout::CloseFlows() {
    bool moved = false;
    float highest = m_region.y0;
    for (size_t i = 0; i < m_flows.size();) {
        const TextFlow& flow = m_flows[i];
        // m_bottom is the highest bottom of all records, so one lying below it still narrows the
        // text and stays.
        if (flow.bottom < m_bottom) {
            highest = std::max(highest, flow.bottom);
            ++i;
            continue;
        }
        if (flow.flow) {
            if (flow.narrowedLeft)
                m_left -= flow.right - flow.left;
            else
                m_right += flow.right - flow.left;
            moved = true;
        }
        // The index stays put because the next record moves into this place. The reference flow is
        // no longer valid after this.
        m_flows.erase(m_flows.begin() + (ptrdiff_t)i);
    }
    // One line is ended however many images closed together, so that text goes on below them at
    // the new width.
    if (moved) EndLine(LineBox());
    m_bottom = highest;
}

unsigned CLayout::Snippet(const wchar* run, unsigned count) {
    // The rectangle ends at m_bottom, so the callback stops where the width changes and Run offers
    // the rest again. The max keeps the rectangle from inverting when images or indents use up the
    // whole width.
    const MathRect rect = {m_left, m_bottom, std::max(m_left, m_right), m_lineTop};
    MathVec2 pen = {m_penX, 0};
    MathRect placed = {rect.x1, rect.y1, rect.x0, rect.y0};
    unsigned chars = count;
    m_snippet(m_style, rect, &pen, &placed, &chars, run, m_state);
    // Keeps a callback that reports more than it was offered from moving the reader past the run.
    chars = std::min(chars, count);
    Union(&m_bounds, placed);
    // The pen's y comes back as zero or negative: with the line top at 100 and y at -24, the
    // current line now starts at 76. A positive value is ignored, so the layout cannot move up.
    m_lineTop += std::min(pen.y, 0.0f);
    m_penX = std::max(pen.x, 0.0f);
    if (chars && run[chars - 1] == '\n') EndLine(LineBox());
    // The space beside an image is used up when characters were left over, or when one more line
    // would come down to the image's bottom or below it.
    const bool reachedBottom = chars < count || (!m_flows.empty() && m_lineTop - LineBox() <= m_bottom);
    if (reachedBottom && !m_flows.empty()) CloseFlows();
    // If nothing was placed, Run would offer the same characters again without end, so the pass
    // stops here.
    if (chars < count && (chars == 0 || m_lineTop <= m_region.y0)) m_stopped = true;
    return chars;
}

// Each path moves the reader past the tag, which Run depends on to make progress. An unknown tag
// is logged and skipped up to its '>'.
void CLayout::Tag(Reader* reader) {
    uint32_t tag = 0;
    if (!TagTable().Match(&reader->p, &tag)) {
        reader->Log(M13, reader->Context());
        while (!reader->AtEnd() && *reader->p != '>') ++reader->p;
        if (!reader->AtEnd()) ++reader->p;
        return;
    }
    ExpandedParams params;
    reader->ReadParams(&params);
    const uint32_t id = tag & TAG_ID_MASK;
    // This test has to precede the one for TAG_OPEN, whose bit closing tags carry too.
    if ((tag & TAG_CLOSE) == TAG_CLOSE) {
        // Searches from the newest tag down, so the innermost one with this id closes and the
        // others stay open. A closing tag without a partner changes nothing.
        for (size_t i = s_openTags.size(); i-- > 0;) {
            if (s_openTags[i].id != id) continue;
            s_openTags.erase(s_openTags.begin() + (ptrdiff_t)i);
            Rebuild();
            break;
        }
        return;
    }
    if (tag & TAG_OPEN) {
        // The order matters: first the previous line ends, then the bullet is placed on the new
        // one, and only then does the push and Rebuild below move the edge.
        if (id == TAG_LI) {
            EndLine(LineBox());
            Bullet(params);
        }
        s_openTags.push_back({id, params});
        Rebuild();
        return;
    }
    switch (id) {
    case TAG_BR:
        EndLine(LineBox());
        break;
    case TAG_BRX:
        // With a line height of 10 the line box is 12, so this drops 18 units, a plain break 12
        // and a paragraph 24.
        EndLine(FrameRoundToPixels(1.5f * LineBox()));
        break;
    case TAG_P:
        EndLine(2 * LineBox());
        break;
    case TAG_IMG:
        Image(*reader, params);
        break;
    // Shows the next characters without reading them as markup: "<quote=3><b>" shows "<b>".
    // Without a value the whole remaining text is quoted.
    case TAG_QUOTE: {
        // The quoted run never reaches past the text's end.
        const unsigned rest = (unsigned)(reader->end - reader->p);
        const unsigned count = params.Has(P_VALUE) ? std::min(params.value, rest) : rest;
        if (count) Snippet(reader->p, count);
        reader->p += count;
        break;
    }
    }
}

// Alternates between tags and runs of plain text until the text ends, the region's height is used
// up or Snippet stops the pass.
void CLayout::Run(const wchar* text) {
    Reader reader = {text, text + StrLen(text), text};
    while (!reader.AtEnd() && !m_stopped && m_lineTop > m_region.y0) {
        if (*reader.p == '<') {
            // Set before the tag is read, as every message about it quotes the text from here.
            reader.context = reader.p;
            Tag(&reader);
            continue;
        }
        const wchar* run = reader.p;
        while (reader.p < reader.end && *reader.p != '<') ++reader.p;
        const unsigned count = (unsigned)(reader.p - run);
        // Continues at the first character not placed. Snippet may have moved the edges meanwhile,
        // so the rest of the run is laid out at the new width.
        reader.p = run + Snippet(run, count);
    }
}

} // namespace

void CtlTextMl::Markup(const TextStyle& base, float lineHeight, const MathRect& region, MathRect* outBounds,
                       const wchar* text, const HGrMaterial* images, unsigned imageCount, FImage image,
                       FSnippet snippet, void* state) {
    if (!text) ASSERT_TEXT("text");
    if (!snippet) ASSERT_TEXT("snippet");
    if (s_inMarkup) ASSERT_TEXT("!s_inMarkup");
    s_inMarkup = true;
    // Cleared on both sides of the pass: the layout must start without open tags, and tags the
    // text left open must not stay behind.
    s_openTags.clear();
    CLayout layout(base, lineHeight, region, images, imageCount, image, snippet, state);
    layout.Run(text);
    s_openTags.clear();
    s_inMarkup = false;
    if (outBounds) *outBounds = layout.Bounds();
}

void CtlTextMlSetBullet(const wchar* fileName, const MathVec2& artSize, const MathVec2& viewPos,
                        const MathVec2& viewSize, const MathVec2& offset) {
    // The old material has to be closed before the reset below clears the only pointer to it.
    HandleCloseIfValid(s_bullet.material);
    s_bullet = {};
    if (fileName) {
        HGrTexture texture = GrTextureCreateFromFile(fileName, 48);
        const uint32_t operation = 7, layerFlags = 18;
        if (texture)
            s_bullet.material = GrMaterialCreate(1, &texture, &operation, &layerFlags, 0, 0, 0x20003E0, 0);
        // Only the material is kept; the local texture reference ends here. If the texture could
        // not be made, the material stays null and the sizes are still stored.
        HandleCloseIfValid(texture);
    }
    s_bullet.artSize = artSize;
    s_bullet.viewPos = viewPos;
    s_bullet.viewSize = viewSize;
    s_bullet.offset = offset;
}

void CtlTextMlSetImageTexture(const wchar* fileName, unsigned cellWidth, unsigned cellHeight) {
    if (fileName) ASSERT(cellWidth && cellHeight);
    // Why the new one first: the same file given again keeps its loaded image instead of loading it anew.
    HGrTexture texture =
        fileName ? GrTextureCreateFromFile(fileName, GR_TEXTURE_SINGLE_LEVEL | GR_TEXTURE_NO_MIP_LEVELS)
                 : nullptr;
    HandleCloseIfValid(s_textMlImageTexture.texture);
    // The cell sizes follow the file name and not the result of the load, so they are kept even
    // when no texture came back.
    s_textMlImageTexture = {texture, fileName ? cellWidth : 0, fileName ? cellHeight : 0};
}

// The result is the module's own reference: the caller must not close it, and it may become
// invalid with the next CtlTextMlSetImageTexture.
HGrTexture CtlTextMlGetImageTexture(unsigned* cellWidth, unsigned* cellHeight) {
    if (cellWidth) *cellWidth = s_textMlImageTexture.cellWidth;
    if (cellHeight) *cellHeight = s_textMlImageTexture.cellHeight;
    return s_textMlImageTexture.texture;
}
