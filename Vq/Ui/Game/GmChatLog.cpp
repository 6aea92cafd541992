// GmChatLog.cpp: the chat log (child 4 of the chat window): up to 512 line controls in a scrolling list, the
// lines' colours, fading and timestamps, the rewrite that keeps a player's text literal and makes template
// codes clickable, and the name and template links.
#include "Vq/Ui/Game/GmChat.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Vq/Account/AcctCliTemplate.h"
#include "Vq/Chat/ChatLog.h"
#include "Vq/Comm/CommCli.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Const/ConstTime.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/GmChatLocal.h"
#include "Vq/Ui/Game/GmViewUiMsg.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Keeps the chat log's lines and turns chat text into coloured, clickable markup. Chat records
// reach ChatLog::AnswerMsg, are formatted into one coded string and go through Add into a line
// control: a new one until 512 exist, then the oldest, reused. ChatLine hands the string to its
// text control, whose filter notification comes back to Rewrite; there GmChatLogRewrite quotes the
// player's words and collects the template links that Activate later looks up. Lines message the
// log for disclaimers, clicked names and hiding themselves. The log owns timers, fading and
// visibility.
struct ChatColours {
    uint32_t a, b;
};
// Indexed by comm type: a is the text, b the anchors. Type 3, for example, takes the fourth row,
// 0xFFFFFFFF for text and 0xFFFFFF80 for anchors.
const ChatColours s_chatColours[] = {
    {0xFFE0E0E0, 0xFFFFC060}, {0xFFE0E0E0, 0xFF60A0FF}, {0xFFC0D0FF, 0xFFC0D0FF}, {0xFFFFFFFF, 0xFFFFFF80},
    {0xFFB0B0B0, 0xFFCCCCCC}, {0xFF50FFDF, 0xFF50FFDF}, {0xFFFFFFFF, 0xFFFFFFFF}, {0xFFCCCCCC, 0xFFCCCCCC},
    {0xFF50FFDF, 0xFFCCCCCC}, {0xFFE0E0E0, 0xFF00FF60}, {0xFF80FF80, 0xFF80FF80}, {0xFFE0E0E0, 0xFF80C0FF},
    {0xFFFFC4C0, 0xFFFFC0C4}, {0xFFFF9020, 0xFFFF9020}, {0xFFE0E0E0, 0xFF80C0FF},
};
// Both colour getters compare with a literal 15, so an added row means changing this check and the
// two getters together; otherwise the new row is not read.
static_assert(sizeof(s_chatColours) / sizeof(s_chatColours[0]) == 15, "one row per comm type");
// Used for comm types of 15 and above, which have no row in the table.
constexpr ChatColours CHAT_COLOURS_OTHER = {0xFFCCCCCC, 0xFFCCCCCC};

constexpr uint32_t CHAT_LINE_STAMP_COLOUR = 0xC8FFFFFF;
constexpr unsigned CHAT_NAME_LINK = 1;
// Template links count up from here, so their ids cannot collide with the name link's id 1, which
// Activate tests first.
constexpr unsigned CHAT_FIRST_TEMPLATE_LINK = 2;
constexpr unsigned CHAT_ANCHOR_CHARS = 255;
constexpr uint32_t CHAT_COMM_TYPE_DEFAULT = 3;
constexpr uint32_t CHAT_COMM_TYPE_OBSERVED = 11;

// ---- Building the rewritten text

const wchar CHAT_QUOTE[] = u"<quote>";
// Must equal the length of CHAT_QUOTE without its terminator; GmChatLogRewrite uses it to step
// over the mark.
constexpr unsigned CHAT_QUOTE_CHARS = 7;

// The first place at or after from where what (terminated, not empty) starts; length when none.
unsigned ChatFindText(const wchar* text, unsigned length, unsigned from, const wchar* what) {
    const unsigned whatLength = StrLen(what);
    // The bound makes the whole of what fit inside length, so nothing past an unterminated text is
    // read, and a hit leaves at least whatLength characters from its start.
    for (unsigned i = from; i + whatLength <= length; ++i) {
        unsigned k = 0;
        while (k < whatLength && text[i + k] == what[k]) ++k;
        if (k == whatLength) return i;
    }
    return length;
}

// Returns length when c is missing and also when from is already length. Searches can therefore be
// chained: after one fails, the ones that start from its result fail too.
unsigned ChatFindChar(const wchar* text, unsigned length, unsigned from, wchar c) {
    for (unsigned i = from; i < length; ++i)
        if (text[i] == c) return i;
    return length;
}

void ChatAppend(TArray<wchar>* out, const wchar* chars, unsigned count) {
    // The count test also covers a null chars with count 0, which GmChatLogRewrite passes for a
    // null text.
    if (count) out->Add(chars, count);
}

// Appends a wide literal (its terminator left out).
template <unsigned N> void ChatAppendAscii(TArray<wchar>* out, const wchar (&literal)[N]) {
    out->Add(literal, N - 1);
}

void ChatAppendNumber(TArray<wchar>* out, uint32_t value) {
    // Ten digits hold the largest 32-bit value, 4294967295. Digits are filled from the right: 42
    // puts 2 at index 9 and 4 at index 8, n becomes 2 and the two characters from index 8 are
    // added. The do loop writes one digit for 0 as well.
    wchar digits[10];
    unsigned n = 0;
    do {
        digits[9 - n++] = (wchar)(u'0' + value % 10);
        value /= 10;
    } while (value);
    out->Add(digits + 10 - n, n);
}

// Appends a tag of the form head + number + tail.
template <unsigned H, unsigned T>
void ChatAppendTag(TArray<wchar>* out, const wchar (&head)[H], uint32_t value, const wchar (&tail)[T]) {
    ChatAppendAscii(out, head);
    ChatAppendNumber(out, value);
    ChatAppendAscii(out, tail);
}

// The rewrite's state: the output, the links and whether the filter suppressed the line.
struct ChatRewrite {
    // Borrowed for the length of one GmChatLogRewrite call, like out and links; the struct owns
    // none of them.
    const GmChatRewriteEnv& env;
    TArray<wchar>* out;
    GmChatTemplateLinks* links;
    bool suppressed = false;

    // Cleans a copy of the run; false when the line is to be suppressed.
    bool Clean(const wchar* chars, unsigned count, TArray<wchar>* cleaned) {
        cleaned->Assign(chars, count);
        // The filter takes a terminated text, while the run is a slice out of the middle of a
        // longer one.
        cleaned->Add((wchar)0);
        if (!env.filter || !count) return true;
        if (env.filter(cleaned->Ptr(), env.languageMode)) {
            suppressed = true;
            return false;
        }
        // Why: the filter may only censor in place; a run of another length would misquote what follows.
        if (StrLen(cleaned->Ptr()) != count) {
            suppressed = true;
            return false;
        }
        return true;
    }
    // A literal run: "<quote=n>" and the cleaned characters.
    void Literal(const wchar* chars, unsigned count) {
        // After a suppression nothing more needs writing, because GmChatLogRewrite empties the
        // output at the end.
        if (!count || suppressed) return;
        if (!env.filter) {
            ChatAppendTag(out, u"<quote=", count, u">");
            ChatAppend(out, chars, count);
            return;
        }
        TArray<wchar> cleaned;
        if (!Clean(chars, count, &cleaned)) return;
        // The count in the tag must match the characters that follow it exactly. "hello" gives a
        // tag with 5 and then five characters; Clean has already refused a text whose length
        // changed, so count still holds.
        ChatAppendTag(out, u"<quote=", count, u">");
        ChatAppend(out, cleaned.Ptr(), count);
    }
    // Scans the player's part for template codes "[name;code]"; the rest stays literal.
    void Templates(const wchar* text, unsigned length) {
        unsigned pos = 0;
        uint32_t linkId = CHAT_FIRST_TEMPLATE_LINK;
        // For comm types 3 and 12 the loop is skipped and the whole part goes out as one literal
        // run.
        const bool scan = env.commType != 3 && env.commType != 12;
        while (scan && !suppressed) {
            // In "hi [Build;ABCD]!" open is 3, semi 9 and close 14, so the name has 5 characters
            // and the code 4. The literal run before the link is "hi " and pos moves on to 15,
            // leaving "!" for the last run.
            const unsigned open = ChatFindChar(text, length, pos, u'[');
            const unsigned semi = ChatFindChar(text, length, open, u';');
            const unsigned close = ChatFindChar(text, length, semi, u']');
            // Leaving the loop here ends the scan for the whole part, not just for this bracket:
            // the text from pos on becomes a single literal run.
            if (open >= length || semi >= length || close >= length) break;
            const unsigned nameLength = semi - open - 1, codeLength = close - semi - 1;
            if (!nameLength || !codeLength) break;
            // The code, terminated: in place for a short one (the usual), else in a block of its own.
            wchar shortCode[64];
            TArray<wchar> longCode;
            wchar* code = shortCode;
            // The block on the stack holds 63 characters and the terminator; a code of 64 or more
            // goes to the array.
            if (codeLength >= 64) {
                longCode.SetCount(codeLength + 1);
                code = longCode.Ptr();
            }
            memcpy(code, text + semi + 1, codeLength * sizeof(wchar));
            code[codeLength] = 0;
            const uint32_t type = env.templateType ? env.templateType(code) : ACCOUNT_TEMPLATE_TYPES;
            // Tested before anything is written, so text in brackets that is no template code
            // stays literal. The test also keeps type a valid index into env.disclaimers.
            if (type >= ACCOUNT_TEMPLATE_TYPES) break;
            TArray<wchar> cleanedName;
            const wchar* name = text + open + 1;
            if (env.filter) {
                // The name is cleaned before any of the link's markup is written. When Clean
                // refuses it, suppressed is set and the Literal call after the loop writes
                // nothing.
                if (!Clean(name, nameLength, &cleanedName)) break;
                name = cleanedName.Ptr();
            }
            // Writes the text between the last link and this bracket first, which keeps the output
            // in the typed order.
            Literal(text + pos, open - pos);
            if (suppressed) break;
            const wchar* disclaimer = env.disclaimers[type] ? env.disclaimers[type] : u"";
            // The link is written as three anchors with the same id: the opening bracket with the
            // disclaimer, the name in the line's text colour, and the closing bracket. A press on
            // any of them therefore finds the same template.
            ChatAppendTag(out, u"<a=", linkId, u" color=@Quest>[");
            // Why: the disclaimer is the content's own text; it may hold markup of its own.
            ChatAppend(out, disclaimer, StrLen(disclaimer));
            ChatAppendAscii(out, u"</a>");
            ChatAppendTag(out, u"<a=", linkId, u" color=");
            ChatAppendTag(out, u"", env.colourA, u"><quote=");
            // The name goes out behind a quote tag of its own length, so markup characters typed
            // into it are shown and not interpreted.
            ChatAppendNumber(out, nameLength);
            ChatAppendAscii(out, u">");
            ChatAppend(out, name, nameLength);
            ChatAppendAscii(out, u"</a>");
            ChatAppendTag(out, u"<a=", linkId, u" color=@Quest>]</a>");
            // Offsets are kept instead of pointers because the pool may move as it grows. For the
            // code "ABCD" and the name "Build" in an empty pool, codeAt is 0 and nameAt 5, and the
            // next link's code starts at 11.
            const unsigned codeAt = links->texts.Count();
            links->texts.Add(code, codeLength + 1);
            const unsigned nameAt = links->texts.Count();
            links->texts.Add(name, nameLength);
            // The terminator is added separately because, without a filter, name points into the
            // typed text and is followed by the semicolon.
            links->texts.Add((wchar)0);
            links->links.Add({linkId, type, codeAt, nameAt});
            ++linkId;
            pos = close + 1;
        }
        // Reached after each way out of the loop. It writes whatever was not consumed, and nothing
        // when pos has reached the end or the line is suppressed.
        Literal(text + pos, length - pos);
    }
};

} // namespace

uint32_t GmChatLogColourA(uint32_t commType) {
    return commType < 15 ? s_chatColours[commType].a : CHAT_COLOURS_OTHER.a;
}

uint32_t GmChatLogColourB(uint32_t commType) {
    return commType < 15 ? s_chatColours[commType].b : CHAT_COLOURS_OTHER.b;
}

// Splits the text at the first quote mark. What comes before it is the content's own markup and is
// copied unfiltered; what follows is the player's part and goes through ChatRewrite. A later quote
// mark inside the player's part is treated as typed characters.
void GmChatLogRewrite(const GmChatRewriteEnv& env, const wchar* text, unsigned length, TArray<wchar>* out,
                      GmChatTemplateLinks* links) {
    if (!out || !links) ASSERT_TEXT("out");
    // Why Trim: the blocks are kept for the next line; a log rewrites many.
    out->Trim(0);
    links->links.Trim(0);
    links->texts.Trim(0);
    if (!text) length = 0;
    const unsigned quote = length ? ChatFindText(text, length, 0, CHAT_QUOTE) : length;
    // A mark that was found starts below length, because all seven of its characters must fit;
    // quote equal to length therefore means none was found.
    if (quote >= length) {
        // No player's part: the line is the content's own text.
        ChatAppend(out, text, length);
        // The terminator is counted in out, so even an empty or null text gives a count of 1.
        out->Add((wchar)0);
        return;
    }
    ChatRewrite rewrite{env, out, links};
    ChatAppend(out, text, quote);
    const wchar* part = text + quote + CHAT_QUOTE_CHARS;
    // Cannot wrap below zero: ChatFindText returns a hit only where the complete mark lies inside
    // length.
    unsigned partLength = length - quote - CHAT_QUOTE_CHARS;
    if (env.commType == CHAT_COMM_TYPE_OBSERVED) {
        // Paragraph marks split the observed line into runs shown joined; a "<" that starts no mark ends
        // the search and the rest is the tail.
        unsigned start = 0;
        // For "one<p>two" lt is 3, "one" becomes a literal run, start moves to 6 and "two" is left
        // as the tail. The runs split off here are not searched for template codes; the tail is,
        // in Templates.
        for (;;) {
            const unsigned lt = ChatFindChar(part, partLength, start, u'<');
            // The length test comes first, so the two characters after lt are read only when they
            // exist. It also ends the loop when no "<" was found, since lt is then partLength.
            if (lt + 2 >= partLength || part[lt + 1] != u'p' || part[lt + 2] != u'>') break;
            rewrite.Literal(part + start, lt - start);
            start = lt + 3;
        }
        part += start;
        partLength -= start;
    }
    rewrite.Templates(part, partLength);
    // Drops what was already written, the prefix before the quote mark included, and the links
    // with it, so a suppressed line has no link left to press. The terminator below then makes it
    // an empty text, which ChatLine::Rewrite recognises.
    if (rewrite.suppressed) {
        out->Trim(0);
        links->links.Trim(0);
        links->texts.Trim(0);
    }
    out->Add((wchar)0);
}

namespace {

// ---- Line control

// Messages from a line to its log (the log's frame is the line's create parameter).
enum : unsigned {
    // These numbers share one switch in ChatLog::AnswerMsg with GM_CHAT_LOG_MSG_ACTIVE (85) and
    // GM_CHAT_LOG_MSG_TOUCH (86) and must stay distinct from them.
    CHAT_LOG_MSG_DISCLAIMER = 90, // msg: the type; result: const wchar** (empty when not decoded yet)
    CHAT_LOG_MSG_NAME = 91,       // msg: the name of a name link
    CHAT_LOG_MSG_HIDE = 92,       // msg: the line's code
    CHAT_LOG_MSG_ADDED = 93,      // result: uint32_t*, the lines added since creation
};

// What the template broadcast carries. In Activate, code and name point to locals, so a receiver
// must copy what it wants to keep after the broadcast returns.
struct GmChatTemplateOpen {
    uint32_t agent;
    uint32_t type;
    const TArray<wchar>* code;
    const wchar* name;
};

// Has the plain function form that GmChatRewriteEnv wants and looks the table up at each call, so
// a replaced table takes effect at once.
uint32_t ChatTemplateTypeOf(const wchar* code) {
    return GmChatCallsGet().templateType(code);
}

uint32_t ChatFilterRun(wchar* text, uint32_t level) {
    // The filter reports suppression by emptying the text. Remembering whether there was text
    // before keeps an already empty run from counting as suppressed.
    const bool hadText = text[0] != 0;
    GmChatCallsGet().filterApply(text, level);
    return hadText && !text[0] ? 1 : 0;
}

// One row of the log: a text control as child 0, and the state the log asks for by message. A
// control outlives its line; once the log is full it is given a newer line through Set, so
// whatever belongs to a line must be reset there or by the log's Add.
class ChatLine : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const uintptr_t* param = (const uintptr_t*)record;
        // The create parameter is the log's frame. Without one m_log stays 0, and the messages to
        // the log are left out.
        m_log = param ? (uint32_t)*param : 0;
        const uint32_t text = FrameCreate(frameId, CTLTEXTML_STYLE_ANCHOR_ON_PRESS, 0, CtlTextMlProc, 0, nullptr);
        if (!text) return;
        FrameSetMouseMask(text, 0, 0xFFFFFFFF);
        // Rewrite depends on this: OnNotify answers the text control's filter notification by
        // rewriting the decoded text.
        CtlTextMlSetFilter(text, 1);
        CtlTextMlSetTextFlags(text, 24);
        CtlTextMlSetAnchorTextFlags(text, 0x18);
        CtlTextMlSetAnchorHoverColor(text, 0xFFFF0000);
        FrameSubscribeMsg(frameId, FRAME_MSG_LANGUAGE);
    }
    void OnGetInsets(void* result) override {
        if (!result) return;
        const unsigned language = TextGetLanguage();
        const float bottom = language == 1 || language == 6 || language == 7 || language == 8 ? 6.0f : 2.0f;
        MathRect* insets = (MathRect*)result;
        insets->x0 = 0, insets->y0 = 0, insets->x1 = 0, insets->y1 = bottom;
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout* layout = (const FrameMsgLayout*)record;
        if (const uint32_t text = Text(); text && layout) FrameSetRect(text, {0, 0}, {layout->width, layout->height});
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure* measure = (const FrameMsgMeasure*)record;
        if (const uint32_t text = Text(); text && measure && measure->result)
            FrameMeasure(measure->result, text, {measure->width, measure->height});
    }
    void OnUiScale(uintptr_t) override {
        // A new scale changes both how the text control is placed and how tall the wrapped line
        // is, so layout and size are both marked stale.
        FrameInvalidateLayout(frameId);
        FrameInvalidateSize(frameId);
    }
    void OnNotify(uintptr_t record) override;
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer);

    uint32_t commType = CHAT_COMM_TYPE_DEFAULT;
    // Only a mark; setting it hides nothing. The log's LineShown weighs it against the window
    // being open.
    bool expired = false;
    // Set when the rewrite leaves no text, which makes the log keep the line hidden.
    bool empty = false;

private:
    uint32_t Text() const { return FrameGetChild(frameId, 0); }
    void Set(const GmChatLineContent& content);
    void Rewrite(TArray<wchar>* text);
    void Activate(int32_t linkId, uintptr_t parameter);

    uint32_t m_log = 0;
    // The links of the last rewrite. Link ids in the shown text are looked up here, so the text
    // and this list must come from the same GmChatLogRewrite call.
    GmChatTemplateLinks m_links;
};

// Builds one coded string from the optional timestamp, the fixed text of comm type 13 and the
// message, then gives it to the text control. The string is put together anew on each call, which
// is why RestampAll goes through here when the timestamp preference changes.
void ChatLine::Set(const GmChatLineContent& content) {
    const GmChatCalls& calls = GmChatCallsGet();
    // A reused control may have held a suppressed line; without this reset the new line would
    // count as having no text.
    empty = false;
    TArray<wchar> coded;
    if (calls.prefFlag(GM_CHAT_PREF_TIMESTAMPS)) {
        wchar colour[16];
        char ascii[16];
        // The format text takes the colour as a decimal number in a wide string: 0xC8FFFFFF
        // becomes "3372220415", ten digits, which with the terminator fits both buffers.
        snprintf(ascii, sizeof(ascii), "%u", CHAT_LINE_STAMP_COLOUR);
        unsigned i = 0;
        for (; ascii[i]; ++i) colour[i] = (wchar)ascii[i];
        colour[i] = 0;
        const wchar* clock = ConstTimeFormatClock(content.fileTime, calls.clockFormat());
        TextFormatInto(&coded, GM_CHAT_TEXT_STAMP, TEXT_PARAM_STR1, colour, TEXT_PARAM_SEGMENT1 + 1, clock);
        TextAppendFormat(&coded, GM_CHAT_TEXT_STAMP_SPACE, TEXT_PARAM_STR1, u" ");
    } else {
        // Gives the appends below a valid coded string to add to when there is no timestamp.
        TextGetInto(&coded, GM_CHAT_TEXT_EMPTY);
    }
    if (content.commType == 13) TextAppend(&coded, GM_CHAT_TEXT_TYPE_13);
    if (content.codedText && content.codedText[0]) TextAppendCoded(&coded, content.codedText);
    // Stored before the text is set, because Rewrite reads commType to choose the colour and the
    // template rules when the control decodes the new text.
    commType = content.commType;
    const uint32_t text = Text();
    if (!text) return;
    CtlTextMlSetColor(text, GmChatLogColourA(commType));
    CtlTextMlSetAnchorColor(text, GmChatLogColourB(commType));
    CtlTextMlSetText(text, coded.Ptr());
}

void ChatLine::Rewrite(TArray<wchar>* text) {
    if (!text || !text->Count()) return;
    const GmChatCalls& calls = GmChatCallsGet();
    GmChatRewriteEnv env = {};
    env.commType = commType;
    env.colourA = GmChatLogColourA(commType);
    env.templateType = ChatTemplateTypeOf;
    env.filter = ChatFilterRun;
    env.languageMode = calls.chatLanguageMode();
    for (uint32_t type = 0; type < ACCOUNT_TEMPLATE_TYPES; ++type) {
        const wchar* disclaimer = u"";
        // The answer is a pointer into the log's own storage, used just for this rewrite. It stays
        // empty when there is no log or the disclaimer has not been decoded yet.
        if (m_log) FrameSendMsg(m_log, CHAT_LOG_MSG_DISCLAIMER, type, &disclaimer);
        env.disclaimers[type] = disclaimer;
    }
    TArray<wchar> out;
    // The length is measured to the terminator, because the array's count would include it. The
    // call also replaces m_links, so old link ids stop being valid together with the old text.
    GmChatLogRewrite(env, text->Ptr(), StrLen(text->Ptr()), &out, &m_links);
    text->Assign(out.Ptr(), out.Count());
    empty = StrLen(text->Ptr()) == 0;
    // A line's child code in the list is its code in the log, so it tells the log which item to
    // hide.
    if (empty && m_log) FrameSendMsg(m_log, CHAT_LOG_MSG_HIDE, FrameGetChildCode(frameId), nullptr);
}

// Handles a press on an anchor. Link 1 is the sender's name; other ids are looked up among the
// template links of the last rewrite, and an id that is not there does nothing.
void ChatLine::Activate(int32_t linkId, uintptr_t parameter) {
    const GmChatCalls& calls = GmChatCallsGet();
    if (linkId == (int32_t)CHAT_NAME_LINK) {
        wchar name[CHAT_ANCHOR_CHARS];
        name[0] = 0;
        CtlTextMlGetAnchorText(Text(), CHAT_NAME_LINK, name, CHAT_ANCHOR_CHARS);
        name[CHAT_ANCHOR_CHARS - 1] = 0;
        if (!name[0]) return;
        // A non-zero parameter selects the named player's agent as the manual target, and does
        // nothing when no such agent is known. With zero the name goes to the log, which passes it
        // on to the window.
        if (parameter) {
            wchar base[GM_CHAT_NAME_CHARS];
            ChatCopyBaseName(base, name, GM_CHAT_NAME_CHARS);
            if (const uint32_t agent = calls.playerAgentByName(base)) {
                FrameSetKeyFocus(0);
                calls.setManualSelection(agent);
            }
        } else if (m_log) {
            // The name lies on the stack and the log forwards the same pointer, so receivers must
            // use it before the send returns.
            FrameSendMsg(m_log, CHAT_LOG_MSG_NAME, (uintptr_t)name, nullptr);
        }
        return;
    }
    for (unsigned i = 0; i < m_links.links.Count(); ++i) {
        // A copy, so the entry stays readable whatever happens to the array during the broadcast.
        const GmChatTemplateLink link = m_links.links[i];
        if ((int32_t)link.linkId != linkId) continue;
        if (link.type >= ACCOUNT_TEMPLATE_TYPES) ASSERT_TEXT("type < ACCOUNT_TEMPLATE_TYPES");
        // Why: the receivers take the code as a growable text of their own; the line's pool may change.
        TArray<wchar> code, name;
        code.Assign(m_links.Code(i), StrLen(m_links.Code(i)) + 1);
        name.Assign(m_links.Name(i), StrLen(m_links.Name(i)) + 1);
        const GmChatTemplateOpen record = {0, link.type, &code, name.Ptr()};
        FrameBroadcastMsg(UI_MSG_GAME_1C1, (uintptr_t)&record, nullptr);
        // Why: a receiver may have rebuilt the line meanwhile; the links read here may be gone.
        if (!FrameIsValid(frameId)) return;
    }
}

void ChatLine::OnNotify(uintptr_t record) {
    const FrameNotifyRecord* n = (const FrameNotifyRecord*)record;
    // The text control is child 0; notifications of other children are ignored.
    if (!n || n->childCode != 0) return;
    if (n->notifyId == CTLTEXTML_NOTIFY_ANCHOR)
        Activate((int32_t)(intptr_t)n->wparam, n->lparam);
    else if (n->notifyId == CTLTEXTML_NOTIFY_FILTER)
        Rewrite((TArray<wchar>*)n->lparam);
}

bool ChatLine::AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
    *answer = 0;
    switch (hdr->msgId) {
    case GM_CHAT_LINE_MSG_REBUILD:
        // Decoding again sends the text through Rewrite once more, which picks up the current
        // language mode and disclaimers. The coded string, timestamp included, stays as Set built
        // it.
        if (const uint32_t text = Text()) CtlTextMlRedecode(text);
        return true;
    case GM_CHAT_LINE_MSG_IS_EXPIRED:
        if (result) *(uint32_t*)result = expired ? 1 : 0;
        return true;
    case GM_CHAT_LINE_MSG_SET_EXPIRED:
        expired = msg != 0;
        return true;
    case GM_CHAT_LINE_MSG_SET:
        if (msg) Set(*(const GmChatLineContent*)msg);
        return true;
    case GM_CHAT_LINE_MSG_HAS_TEXT:
        if (result) *(uint32_t*)result = empty ? 0 : 1;
        return true;
    default:
        return false;
    }
}

// ---- The log

constexpr uint32_t CHAT_LOG_CHILD_VIEW = 0;
constexpr uint32_t CHAT_LOG_VIEW_STYLE = CTL_VIEW_STYLE_SCROLL_ON_RIGHT | CTL_VIEW_STYLE_ALIGN_BOTTOM;

int32_t GmChatLogPageInsetProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_GET_INSETS) {
        // The base procedure runs first and its answer is kept, but its rectangle is then
        // overwritten, leaving an inset of 12 on the left and none on the other sides.
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        if (result) *(MathRect*)result = {12, 0, 0, 0};
        return answer;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// Owns the view, its list page and up to 512 line controls with codes 0 to m_itemCount - 1. A full
// log reuses its first item and moves it to the end, so codes repeat in a fixed cycle: counting
// from 0, the k-th added line sits in control k mod 512. Timers, hide requests and RestampAll all
// rely on that code.
class ChatLog : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override;
    void OnTextDecoded(uintptr_t record) override;
    void OnTimer(uintptr_t record) override;
    void OnUiScale(uintptr_t) override { RequestDisclaimers(); }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord* n = (const FrameNotifyRecord*)record;
        if (!n || n->childCode != CHAT_LOG_CHILD_VIEW || n->notifyId != CTL_VIEW_NOTIFY_PAGE_SIZE || !n->wparam) return;
        // A view that stood at its end (or had no bar) stays at the end as the page grows.
        const CtlViewPageSizeChange& change = *(const CtlViewPageSizeChange*)n->wparam;
        const CtlViewScrollData& before = change.oldV;
        // The end position is max - size + 1. With max 99 and size 20 it is 80: a view at 80
        // follows the growing page, one at 79 stays where the player scrolled to. A size of 0
        // counts as being at the end.
        if (before.size && before.pos < before.max - (int32_t)before.size + 1) return;
        CtlViewSetScrollV(View(), change.newV.max - (int32_t)change.newV.size + 1);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout* layout = (const FrameMsgLayout*)record;
        if (const uint32_t view = View(); view && layout) FrameSetRect(view, {0, 0}, {layout->width, layout->height});
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer);

    uint32_t added = 0; // lines added since creation, replayed ones included

private:
    uint32_t View() const { return FrameGetChild(frameId, CHAT_LOG_CHILD_VIEW); }
    // Gives 0 while there is no view, so callers test the result before using it.
    uint32_t List() const { return View() ? CtlViewGetPage(View()) : 0; }
    uint32_t Item(uint32_t code) const;
    void RequestDisclaimers();
    void Add(uint32_t commType, const wchar* coded, uint64_t fileTime, bool expired);
    void SetActive(bool active);
    bool LineShown(uint32_t item, bool checkExpired) const;
    void ShowAll(bool checkExpired);
    void RebuildAll();
    void RestampAll();
    void AddFormatted(uint32_t commType, uint32_t textId, const wchar* sender, bool senderCoded,
                      const wchar* message);
    void OnDialogueText(const GmChatLineRecord& record);
    void OnWhisper(const CharUiDialogueWhisper& record);
    void OnPlayerText(const CharUiDialoguePlayer& record);

    // Grows to 512 and does not shrink; the loops over the lines run over the codes below it.
    unsigned m_itemCount = 0;
    // True while the window is open; expired lines then stay visible.
    bool m_active = false;
    TArray<wchar> m_disclaimers[ACCOUNT_TEMPLATE_TYPES];
};

uint32_t ChatLog::Item(uint32_t code) const {
    const uint32_t list = List();
    return list ? CtlFrameListGetItemFrameId(list, code) : 0;
}

void ChatLog::OnCreate(uintptr_t) {
    const GmChatCalls& calls = GmChatCallsGet();
    FrameSetMouseMask(frameId, 0, 0xFFFFFFFF);
    const CtlViewPageDesc page = {0, CtlFrameListProc, 0};
    const uint32_t view = FrameCreate(frameId, CHAT_LOG_VIEW_STYLE, CHAT_LOG_CHILD_VIEW, UiCtlViewSkinProc,
                                      (uintptr_t)&page, nullptr);
    if (view)
        if (const uint32_t list = CtlViewGetPage(view)) FrameAddClass(list, GmChatLogPageInsetProc, 0);
    // Replays the stored lines, oldest first, as already expired, so they start fully transparent.
    // They count in added like live ones, which RestampAll needs for its numbering.
    uint32_t position = 0, commType = 0;
    uint64_t time = 0;
    while (const wchar* coded = calls.logEnum(&position, &commType, &time)) Add(commType, coded, time, true);
    // The lines just replayed may show without disclaimers at first; OnTextDecoded stores each
    // text as it arrives and rebuilds the lines.
    RequestDisclaimers();
    FrameSubscribeMsg(frameId, FRAME_MSG_LANGUAGE);
    // Each UI message subscribed from here on has its case in AnswerMsg; the two lists must be
    // kept in step.
    FrameSubscribeMsg(frameId, UI_MSG_CHAT_LINE);
    FrameSubscribeMsg(frameId, UI_MSG_GAME_080);
    FrameSubscribeMsg(frameId, UI_MSG_CHAR_081);
    FrameSubscribeMsg(frameId, UI_MSG_CHAR_082);
    FrameSubscribeMsg(frameId, UI_MSG_CHAT_LANGUAGE_MODE);
    FrameSubscribeMsg(frameId, UI_MSG_PREF_FLAG_CHANGED);
}

void ChatLog::RequestDisclaimers() {
    // The template type serves as the decode code, which comes back in OnTextDecoded and picks the
    // slot in m_disclaimers.
    FrameDecodeText(frameId, ACCOUNT_TEMPLATE_TYPE_SKILL, TextGet(GM_CHAT_TEXT_DISCLAIMER_SKILL));
    FrameDecodeText(frameId, ACCOUNT_TEMPLATE_TYPE_EQUIP, TextGet(GM_CHAT_TEXT_DISCLAIMER_EQUIP));
}

void ChatLog::OnTextDecoded(uintptr_t record) {
    const FrameMsgTextDecoded* decoded = (const FrameMsgTextDecoded*)record;
    if (!decoded) return;
    if (decoded->code >= ACCOUNT_TEMPLATE_TYPES) ASSERT_TEXT("code < ACCOUNT_TEMPLATE_TYPES");
    const wchar* text = decoded->text ? decoded->text : u"";
    m_disclaimers[decoded->code].Assign(text, StrLen(text) + 1);
    // Lines already rewritten carry the old disclaimer, or none, inside their markup.
    RebuildAll();
}

void ChatLog::OnTimer(uintptr_t record) {
    const FrameMsgTimer* timer = (const FrameMsgTimer*)record;
    if (!timer || !List()) return;
    // A timer's code is the code of its line, as set in Add.
    const uint32_t item = CtlFrameListGetItemFrameId(List(), timer->code);
    if (!item) return;
    // Killing the timer here makes it fire once per line.
    FrameKillTimer(frameId, timer->code);
    // Marked even while the window is open, so that the line disappears when SetActive(false) next
    // checks for expired lines. The fade itself runs just when the window is closed.
    FrameSendMsg(item, GM_CHAT_LINE_MSG_SET_EXPIRED, 1, nullptr);
    if (!m_active) FrameFadeOpacity(item, 1, 0, GM_CHAT_LINE_FADE_SECONDS, 0);
}

bool ChatLog::LineShown(uint32_t item, bool checkExpired) const {
    // Both answers start at 0, so an item that does not answer counts as having no text and is not
    // shown.
    uint32_t hasText = 0, expired = 0;
    FrameSendMsg(item, GM_CHAT_LINE_MSG_HAS_TEXT, 0, &hasText);
    FrameSendMsg(item, GM_CHAT_LINE_MSG_IS_EXPIRED, 0, &expired);
    if (!hasText) return false;
    // The line's frame keeps its comm type as user data.
    if (GmChatCallsGet().isHidden(FrameGetUserData(item))) return false;
    // Expiry hides a line only when the caller asks for the check and the window is closed.
    return !checkExpired || m_active || !expired;
}

void ChatLog::ShowAll(bool checkExpired) {
    const uint32_t list = List();
    if (!list) return;
    for (uint32_t code = 0; code < m_itemCount; ++code)
        if (const uint32_t item = Item(code)) CtlFrameListShowItem(list, code, LineShown(item, checkExpired) ? 1 : 0);
}

void ChatLog::RebuildAll() {
    for (uint32_t code = 0; code < m_itemCount; ++code)
        if (const uint32_t item = Item(code)) FrameSendMsg(item, GM_CHAT_LINE_MSG_REBUILD, 0, nullptr);
}

void ChatLog::RestampAll() {
    const GmChatCalls& calls = GmChatCallsGet();
    const uint32_t list = List();
    if (!list) return;
    // Why: the n-th of s stored lines is the (added - s + n)-th line this log added, and the k-th added line
    // lives in control k mod 512; n mod 512 alone is right only until 512 lines have arrived.
    unsigned stored = 0;
    uint32_t position = 0, commType = 0;
    uint64_t time = 0;
    while (calls.logEnum(&position, &commType, &time)) ++stored;
    position = 0;
    // Goes from the oldest line to the newest. If more than 512 are stored, the earlier ones land
    // in controls that later ones then overwrite, so the newest remain.
    for (unsigned n = 0; n < stored; ++n) {
        const wchar* coded = calls.logEnum(&position, &commType, &time);
        if (!coded) break;
        // With 600 lines added and 512 stored, n = 0 gives (600 + 1024 - 512) mod 512 = 88, the
        // control of the oldest line still shown. Adding 1024 and reducing stored modulo 1024
        // keeps the subtraction from going below zero without changing the result modulo 512.
        const uint32_t code = (uint32_t)(((uint64_t)added + CHAT_LOG_SIZE * 2 - stored % (CHAT_LOG_SIZE * 2) + n) %
                                         CHAT_LOG_SIZE);
        const uint32_t item = CtlFrameListGetItemFrameId(list, code);
        if (!item) continue;
        const GmChatLineContent content = {coded, commType, time};
        // Replaces just the content; the expired mark, the opacity and the running timer stay as
        // they are.
        FrameSendMsg(item, GM_CHAT_LINE_MSG_SET, (uintptr_t)&content, nullptr);
    }
}

// Puts one coded line at the end of the log, in a new control or in the oldest one. Steps that
// follow undo what a reused control still carries from its former line: visibility, expired mark,
// opacity, comm type and timer.
void ChatLog::Add(uint32_t commType, const wchar* coded, uint64_t fileTime, bool expired) {
    const uint32_t list = List(), view = View();
    if (!list || !view || !coded) return;
    // Refused before any counter changes, so a bad line does not shift the numbering of the
    // controls.
    if (!TextValidateCoded(coded)) {
        LogMsg(LOG_ERROR, "GmChatLog: a line of comm type %u is no valid coded string; not shown", commType);
        return;
    }
    if (m_itemCount > CHAT_LOG_SIZE) ASSERT_TEXT("m_itemCount <= CHAT_LOG_SIZE");
    uint32_t code = 0;
    uint32_t item = 0;
    if (m_itemCount == CHAT_LOG_SIZE) {
        CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_FIRST, 0, &item, &code);
        if (!item) return;
        CtlViewScrollData scroll = {};
        CtlViewGetScrollV(view, &scroll);
        // The player has scrolled up in a full log. Taking the first item away moves everything
        // below it up by its height, so the position is reduced by the same amount: 300 with an
        // item 18 high becomes 282 and the same lines stay in view. At the end no correction is
        // made.
        if (m_active && FrameIsShown(item) && scroll.pos < scroll.max - (int32_t)scroll.size + 1) {
            MathVec2 size = {0, 0};
            FrameGetGeometry(item, nullptr, &size, nullptr, nullptr);
            CtlViewSetScrollV(view, scroll.pos - (int32_t)std::lround(size.y));
        }
        // The item moves to the end of the list but keeps its code, which makes the codes cycle.
        CtlFrameListMoveItem(list, code, CTL_FRAMELIST_REL_LAST, 0);
    } else {
        code = m_itemCount;
        // The log's frame travels as the create parameter, which ChatLine::OnCreate stores as
        // m_log.
        item = CtlFrameListAddItem(list, 0, code, GmChatLogLineProc, (uintptr_t)frameId);
        if (!item) return;
        FrameSetMouseMask(item, 0, 0xFFFFFFFF);
        ++m_itemCount;
    }
    // Counted once a control is certain; a line that got none must not advance the cycle.
    ++added;
    // Must come before the text is set. Setting it can lead to a rewrite that suppresses the line
    // and asks the log to hide it, and showing the item afterwards would undo that.
    CtlFrameListShowItem(list, code, GmChatCallsGet().isHidden(commType) ? 0 : 1);
    const GmChatLineContent content = {coded, commType, fileTime};
    FrameSendMsg(item, GM_CHAT_LINE_MSG_SET, (uintptr_t)&content, nullptr);
    FrameSendMsg(item, GM_CHAT_LINE_MSG_SET_EXPIRED, expired ? 1 : 0, nullptr);
    // Start and end opacity are equal and the duration is 0, so this sets the value outright and
    // replaces the faded state of a reused control.
    FrameFadeOpacity(item, expired ? 0.0f : 1.0f, expired ? 0.0f : 1.0f, 0, 4);
    // While the window is closed the log jumps to its newest line; while it is open the player's
    // place is left alone.
    if (!m_active) {
        CtlViewScrollData scroll = {};
        CtlViewGetScrollV(view, &scroll);
        CtlViewSetScrollV(view, scroll.max);
    }
    // LineShown reads this to test the hide preferences, so it must change along with the content
    // of a reused control.
    FrameSetUserData(item, commType);
    // A reused control may still have its former line's timer running, which would let the new
    // line expire too early.
    FrameKillTimer(frameId, code);
    FrameSetTimer(frameId, code, GM_CHAT_LINE_NEW_SECONDS);
    // Why no text: the log file keeps no player's words; the comm type and its colours tell which line came.
    LogMsg(LOG_DEBUG, "GmChatLog: a line of comm type %u in colours %08X and %08X", commType,
           GmChatLogColourA(commType), GmChatLogColourB(commType));
}

void ChatLog::SetActive(bool active) {
    // Set before ShowAll below, whose LineShown reads it to decide about expired lines.
    m_active = active;
    const uint32_t view = View(), list = List();
    if (view && list) {
        if (active) {
            FrameSetMouseMask(view, 0x11, 0x28);
            FrameSetMouseMask(list, 0x11, 0x28);
            // Brings faded lines, and those in the middle of a fade, back to full opacity.
            for (uint32_t code = 0; code < m_itemCount; ++code)
                if (const uint32_t item = CtlFrameListGetItemFrameId(list, code)) FrameFadeOpacity(item, 1, 1, 0, 4);
        } else {
            FrameSetMouseMask(view, 0, 0xFFFFFFFF);
            FrameSetMouseMask(list, 0, 0xFFFFFFFF);
        }
    }
    // The scroll bar shows only while the player reads the log.
    if (view) CtlViewShowScrollBars(view, active);
    // On opening, expired lines reappear; on closing, they are hidden at once, without a fade.
    ShowAll(true);
}

// A line made of text textId with the sender and the message (both embedded coded strings, or the sender a
// literal already quoted).
void ChatLog::AddFormatted(uint32_t commType, uint32_t textId, const wchar* sender, bool senderCoded,
                           const wchar* message) {
    if (commType == COMM_TYPE_UNLOGGED) return;
    // Why: the records come from the server through the character module; a malformed coded string must not
    // reach the formatter, which asserts on one.
    if ((message && message[0] && !TextValidateCoded(message)) ||
        (senderCoded && sender && sender[0] && !TextValidateCoded(sender))) {
        LogMsg(LOG_ERROR, "GmChatLog: a chat line of comm type %u holds no valid coded string; not shown", commType);
        return;
    }
    // The format's second segment needs a coded string, so a missing message is replaced by the
    // coded empty text.
    const wchar* messageCoded = message && message[0] ? message : TextGet(GM_CHAT_TEXT_EMPTY);
    const wchar* coded = nullptr;
    // A coded sender is embedded as a segment, a literal one as a string parameter. The parameter
    // kind must match what the caller passed, which is what senderCoded states.
    if (senderCoded && sender && sender[0])
        coded = TextFormat(textId, TEXT_PARAM_SEGMENT1, sender, TEXT_PARAM_SEGMENT1 + 1, messageCoded);
    else
        coded = TextFormat(textId, TEXT_PARAM_STR1, sender ? sender : u"", TEXT_PARAM_SEGMENT1 + 1, messageCoded);
    // Stamped with the current time and added as not expired, so the line appears at full opacity.
    Add(commType, coded, GmChatCallsGet().fileTime(), false);
}

// A player's name or guild tag as a literal that the markup shows as it stands: "<quote=n>" and the text.
void ChatQuoteLiteral(TArray<wchar>* out, const wchar* text) {
    // Why: characters below the literal range would make the coded string invalid; they are left out first.
    const unsigned chars = text ? StrLen(text) + 1 : 1;
    TArray<wchar> copy;
    copy.SetCount(chars);
    const unsigned length = TextCopyLiteral(copy.Ptr(), text, chars);
    if (length) {
        // The tag counts the characters left after the copy, not those of the original: a
        // five-character name that loses one gets a count of 4. The original length would make the
        // quote swallow a character of the text after it.
        ChatAppendTag(out, u"<quote=", length, u">");
        ChatAppend(out, copy.Ptr(), length);
    }
    out->Add((wchar)0);
}

void ChatLog::OnDialogueText(const GmChatLineRecord& record) {
    // The record's name is passed as a coded string, so AddFormatted validates it like the
    // message.
    AddFormatted(record.kind, GM_CHAT_TEXT_LINE, record.name, true, record.text);
}

void ChatLog::OnWhisper(const CharUiDialogueWhisper& record) {
    TArray<wchar> name, sender;
    ChatQuoteLiteral(&name, record.name);
    if (record.data && record.data[0]) {
        TArray<wchar> tag;
        ChatQuoteLiteral(&tag, record.data);
        // Why: the name and the tag are the player's own words; quoted, they never become markup.
        const wchar* coded =
            TextFormat(GM_CHAT_TEXT_NAME_TAG, TEXT_PARAM_STR1, name.Ptr(), TEXT_PARAM_STR1 + 1, tag.Ptr());
        // Joining name and tag gives a coded string, so the sender is passed as coded here and as
        // a literal below. It is copied first because AddFormatted calls TextFormat itself.
        sender.Assign(coded, StrLen(coded) + 1);
        AddFormatted(record.value, GM_CHAT_TEXT_LINE, sender.Ptr(), true, record.text);
        return;
    }
    AddFormatted(record.value, GM_CHAT_TEXT_LINE, name.Ptr(), false, record.text);
}

void ChatLog::OnPlayerText(const CharUiDialoguePlayer& record) {
    const GmChatCalls& calls = GmChatCallsGet();
    // Comm type 11 gets its own text only while the player observes; type 1 has one in any case,
    // and the rest share the plain line text.
    const uint32_t textId = record.value == CHAT_COMM_TYPE_OBSERVED && calls.isObserver() ? GM_CHAT_TEXT_LINE_OBSERVED
                            : record.value == 1                                      ? GM_CHAT_TEXT_LINE_TYPE_1
                                                                                     : GM_CHAT_TEXT_LINE;
    TArray<wchar> name;
    ChatQuoteLiteral(&name, calls.playerName(record.player));
    AddFormatted(record.value, textId, name.Ptr(), false, record.text);
}

bool ChatLog::AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
    *answer = 0;
    switch (hdr->msgId) {
    case GM_CHAT_LOG_MSG_ACTIVE:
        SetActive(msg != 0);
        return true;
    case GM_CHAT_LOG_MSG_TOUCH:
        if (const uint32_t view = View()) FrameSetTouchMask(view, msg ? 0xFFFFFFFF : 0, msg ? 0 : 0xFFFFFFFF);
        return true;
    case CHAT_LOG_MSG_DISCLAIMER:
        if (msg >= ACCOUNT_TEMPLATE_TYPES) ASSERT_TEXT("type <= 1");
        // The pointer leads into m_disclaimers and holds until the next decoded text replaces it,
        // so a line should use it at once.
        if (result) *(const wchar**)result = m_disclaimers[msg].Count() ? m_disclaimers[msg].Ptr() : u"";
        return true;
    case CHAT_LOG_MSG_ADDED:
        if (result) *(uint32_t*)result = added;
        return true;
    case CHAT_LOG_MSG_NAME:
        if (msg) FrameNotify(frameId, GM_CHAT_NOTIFY_PRESSED, msg, 0);
        return true;
    case CHAT_LOG_MSG_HIDE:
        if (const uint32_t list = List(); list && CtlFrameListGetItemFrameId(list, (uint32_t)msg))
            CtlFrameListShowItem(list, (uint32_t)msg, 0);
        return true;
    case UI_MSG_CHAT_LINE:
        if (const UiMsgChatLine* line = (const UiMsgChatLine*)msg;
            line && line->text && line->commType != COMM_TYPE_UNLOGGED)
            Add(line->commType, line->text, GmChatCallsGet().fileTime(), false);
        return true;
    case UI_MSG_GAME_080:
        if (msg) OnDialogueText(*(const GmChatLineRecord*)msg);
        return true;
    case UI_MSG_CHAR_081:
        if (msg) OnWhisper(*(const CharUiDialogueWhisper*)msg);
        return true;
    case UI_MSG_CHAR_082:
        if (msg) OnPlayerText(*(const CharUiDialoguePlayer*)msg);
        return true;
    case UI_MSG_CHAT_LANGUAGE_MODE:
        // The language mode is read during the rewrite and steers the filter, so decoding the
        // lines again is enough to apply it.
        RebuildAll();
        return true;
    case UI_MSG_PREF_FLAG_CHANGED: {
        const PrefMsg* changed = (const PrefMsg*)msg;
        if (!changed) return true;
        // The hide preferences form one range, 4 to 10. Lines are brought back to full opacity and
        // then shown without the expiry check, so the effect of the change is visible on old lines
        // too.
        if (changed->pref >= GM_CHAT_PREF_HIDE_FIRST && changed->pref <= GM_CHAT_PREF_HIDE_LAST) {
            if (const uint32_t list = List())
                for (uint32_t code = 0; code < m_itemCount; ++code)
                    if (const uint32_t item = CtlFrameListGetItemFrameId(list, code)) FrameFadeOpacity(item, 1, 1, 0, 4);
            ShowAll(false);
        } else if (changed->pref == GM_CHAT_PREF_TIMESTAMPS) {
            // The timestamp is part of the coded string and not of the rewrite, so the lines must
            // be set again from the stored log; RebuildAll would keep the old stamps.
            RestampAll();
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace

int32_t GmChatLogLineProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<ChatLine>::Proc(hdr, msg, result);
}

int32_t GmChatLogProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<ChatLog>::Proc(hdr, msg, result);
}

uint32_t GmChatLogTestAdded(uint32_t log) {
    uint32_t added = 0;
    // The count stays 0 when the frame does not answer.
    FrameSendMsg(log, CHAT_LOG_MSG_ADDED, 0, &added);
    return added;
}
