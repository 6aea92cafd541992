// AtMonolog.cpp: the speech bubble: what an agent says, with links shown by their label, paragraph marks
// removed, the chat filter applied and a long text shortened, inside a bubble whose tail points at the agent;
// it stays for a reading time and then fades.
#include "Vq/Ui/Game/AgentText/AtLocal.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Game/GmContext.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t AT_MONOLOG_CLASS_STYLE = 0x1;
constexpr uint32_t AT_MONOLOG_TEXT_STYLE = 0x100001; // created hidden: it only decodes
constexpr uint32_t AT_CHILD_DECODER = 3;
constexpr uint32_t AT_TIMER_FADE = 0;
constexpr float AT_FADE_SECONDS = 1;
constexpr float AT_MAX_WIDTH = 256, AT_MEASURE_GROWTH = 2;
// The 10 matches AT_TAIL_HEIGHT and the 4s match AT_CORNER, so the insets leave room for the tail
// strip and border that Content draws; change them together.
constexpr MathRect AT_MONOLOG_INSETS = {4, 10, 4, 4};
// 31 characters plus the terminator still fit. A 32nd makes AtShorten cut to AT_SHORT_KEEP, and 28
// characters, three dots and the terminator come to 32, so shortening twice changes nothing.
constexpr unsigned AT_SHORT_LIMIT = 32; // characters with the terminator that stay whole
constexpr unsigned AT_SHORT_KEEP = 28;
constexpr uint32_t AT_BUBBLE_FILE = 144538, AT_BUBBLE_TEXTURE_FLAGS = 0x30;
constexpr uint32_t AT_BUBBLE_TEXOP = 7, AT_BUBBLE_LAYER_FLAGS = 402, AT_BUBBLE_MATERIAL_FLAGS = 0x20003e0;
constexpr unsigned AT_BUBBLE_VERTEX_FORMAT = 257;
constexpr unsigned AT_BUBBLE_COLUMNS = 6, AT_BUBBLE_ROWS = 4;
// The 6 by 4 points enclose 5 * 3 = 15 cells, and two triangles per cell give 15 * 6 = 90 indices.
// A change of rows or columns needs a new index count as well.
constexpr unsigned AT_BUBBLE_VERTICES = AT_BUBBLE_COLUMNS * AT_BUBBLE_ROWS, AT_BUBBLE_INDICES = 90;
constexpr float AT_TAIL_WIDTH = 8, AT_TAIL_HEIGHT = 10, AT_CORNER = 4;

struct AtBubbleVertex {
    float x, y, z, u, v;
};
static_assert(sizeof(AtBubbleVertex) == 20);

// The bubble begins hidden with m_ready unset. Create gives the text to a hidden child control,
// TextReady takes the result back, prepares it and shows the bubble, and the fade timer later
// starts the fade-out. The destroy message deletes the object.
class AtMonolog : public AtAvoid {
public:
    AtMonolog(uint32_t frameId, uint32_t agent) : AtAvoid(frameId, agent) {}
    // Until the text is ready, layout is refused and a bubble that has been shown meanwhile is
    // hidden again.
    bool Layout() override {
        if (!m_ready) {
            if (!(m_flags & AT_FLAG_HIDDEN)) Hide();
            return false;
        }
        return AtBase::Layout();
    }
    // Null means that no text is ready. A text that preparation reduced to nothing still has its
    // terminator and comes back as an empty string.
    const wchar* Text() const override { return m_ready && m_shown.Count() ? m_shown.Ptr() : nullptr; }
    void Create(const AtMonologCreate& create);
    void TextReady();
    void Refilter(uint32_t mode);
    void Measure(const FrameMsgMeasure& measure) const;
    void Content(const FrameMsgContent& content) const;

    bool m_ready = false;
    TArray<wchar> m_shown;      // with its terminator
    // Filtering and shortening lose characters, so Refilter has to start from this copy and not
    // from m_shown when the language mode changes.
    TArray<wchar> m_unfiltered; // with its terminator
};

// Stops at the first zero or at the end of the array, so an empty or unterminated array can be
// measured too.
unsigned AtLength(const TArray<wchar>& text) {
    unsigned n = 0;
    while (n < text.Count() && text[n]) ++n;
    return n;
}

void AtTerminate(TArray<wchar>* text, unsigned length) {
    text->SetCount(0, length + 1);
    (*text)[length] = 0;
}

// [label;code] becomes [label]; an incomplete pattern leaves the rest alone.
void AtStripLinks(TArray<wchar>* text) {
    const unsigned n = AtLength(*text);
    TArray<wchar> out;
    out.SetAlloc(n + 1, 0);
    unsigned i = 0;
    // For "[Sword;abc] hi" the scan finds open 0, semi 6 and close 10. "[Sword" is copied and i
    // moves to the closing bracket itself, which goes out with the text after it, giving "[Sword]
    // hi".
    while (i < n) {
        unsigned open = i;
        while (open < n && (*text)[open] != u'[') ++open;
        unsigned semi = open + 1;
        while (semi < n && (*text)[semi] != u';') ++semi;
        unsigned close = semi + 1;
        while (close < n && (*text)[close] != u']') ++close;
        if (open >= n || semi >= n || close >= n) break;
        // An empty label or an empty code does not count as a link: the text through the opening
        // bracket is copied and the search resumes right behind it, so a lone "[;x]" comes out
        // unchanged.
        if (semi == open + 1 || close == semi + 1) {
            out.Add(text->Ptr() + i, open + 1 - i);
            i = open + 1;
            continue;
        }
        out.Add(text->Ptr() + i, semi - i);
        i = close;
    }
    if (i < n) out.Add(text->Ptr() + i, n - i);
    const unsigned length = out.Count();
    out.Add(0);
    text->Assign(out.Ptr(), length + 1);
}

// Compacts in place: w never passes r, so no character is overwritten before it is read. "a<p>b"
// becomes "ab"; other tags and an upper-case P stay.
void AtStripParagraphs(TArray<wchar>* text) {
    const unsigned n = AtLength(*text);
    unsigned w = 0;
    for (unsigned r = 0; r < n;) {
        if (r + 2 < n && (*text)[r] == u'<' && (*text)[r + 1] == u'p' && (*text)[r + 2] == u'>') {
            r += 3;
            continue;
        }
        (*text)[w++] = (*text)[r++];
    }
    AtTerminate(text, w);
}

void AtFilter(TArray<wchar>* text, uint32_t mode) {
    // The filter receives a bare pointer, so the text must end in a zero before the call.
    // Terminating again afterwards brings the array's count in line if the filter shortened the
    // text.
    AtTerminate(text, AtLength(*text));
    AtCallsGet().chatFilter(text->Ptr(), mode);
    AtTerminate(text, AtLength(*text));
}

void AtShorten(TArray<wchar>* text) {
    const unsigned n = AtLength(*text);
    if (n + 1 <= AT_SHORT_LIMIT) return;
    unsigned keep = AT_SHORT_KEEP;
    // Why: a cut between the halves of a surrogate pair would leave a broken character before the dots.
    if ((*text)[keep - 1] >= 0xD800 && (*text)[keep - 1] <= 0xDBFF) --keep;
    // The terminator at keep has to go before the dots are added, or they would sit behind it and
    // never be seen. The 4 counts the three dots and their own terminator.
    AtTerminate(text, keep);
    text->Trim(keep);
    text->Add(u"...", 4);
}

AtMonolog* AtMonologObject(const FrameMsgHdr* hdr) {
    return hdr->param ? (AtMonolog*)*hdr->param : nullptr;
}

void AtMonolog::Create(const AtMonologCreate& create) {
    if (create.shorten) m_flags |= AT_FLAG_SHORTEN;
    // A given time runs from creation, 2500 giving 2.5 seconds, and the flag keeps TextReady from
    // replacing it with a reading time. Zero leaves the timer to TextReady.
    if (create.milliseconds) {
        FrameSetTimer(m_frameId, AT_TIMER_FADE, (float)create.milliseconds / 1000);
        m_flags |= AT_FLAG_DISPLAY_TIME;
    }
    // Why: what agents and players say comes from the server as written, not as a coded string; such a
    // text is shown as it stands instead of being handed to the decoder, which would misread it.
    const bool coded = create.text && TextValidateCoded(create.text);
    uint32_t decoder = 0;
    if (create.text) {
        decoder = FrameCreate(m_frameId, AT_MONOLOG_TEXT_STYLE, AT_CHILD_DECODER, CtlTextProc,
                              coded ? (uintptr_t)create.text : 0, nullptr);
    } else {
        LogMsg(LOG_ERROR, "AtMonologFrameProc: agent %u: a speech bubble without text stays hidden", m_agent);
    }
    FrameSubscribeMsg(m_frameId, UI_MSG_CHAT_LANGUAGE_MODE);
    FrameEnable(m_frameId, 0);
    m_flags |= AT_FLAG_ABOVE_HEAD;
    Hide();
    // A literal text does not wait for the decoder's notification; it is taken over at once. This
    // must follow the Hide above, which would otherwise undo the Show in TextReady.
    if (decoder && !coded) {
        CtlTextSetLiteral(decoder, create.text);
        TextReady();
    }
}

// Called from Create for a literal text and from the frame procedure once the child reports a
// coded text as decoded.
void AtMonolog::TextReady() {
    const uint32_t decoder = FrameGetChild(m_frameId, AT_CHILD_DECODER);
    if (!decoder) return;
    CtlTextGetDecodedText(decoder, &m_unfiltered);
    m_shown.Assign(m_unfiltered.Ptr(), m_unfiltered.Count());
    AtMonologPrepare(&m_shown, AtCallsGet().chatLanguageMode(), (m_flags & AT_FLAG_SHORTEN) != 0);
    // The reading time is computed from the prepared text, so a shortened bubble is timed by what
    // it displays.
    if (!(m_flags & AT_FLAG_DISPLAY_TIME)) FrameSetTimer(m_frameId, AT_TIMER_FADE, GmTextDisplaySeconds(m_shown.Ptr()));
    // Set before Show, because Layout hides the bubble again while this is false.
    m_ready = true;
    Show();
    FrameInvalidateSize(m_frameId);
    FrameContentInvalidate(m_frameId);
}

// Before the text is ready there is nothing to redo, as TextReady asks for the current mode
// itself. The fade timer is left running, so a change of mode does not prolong the bubble.
void AtMonolog::Refilter(uint32_t mode) {
    if (!m_ready) return;
    m_shown.Assign(m_unfiltered.Ptr(), m_unfiltered.Count());
    AtMonologPrepare(&m_shown, mode, (m_flags & AT_FLAG_SHORTEN) != 0);
    FrameInvalidateSize(m_frameId);
    FrameContentInvalidate(m_frameId);
}

void AtMonolog::Measure(const FrameMsgMeasure& measure) const {
    MathVec2 size = {0, 0};
    const unsigned length = AtLength(m_shown);
    if (m_ready && length) {
        // A width of zero or less is taken as no limit from the parent and gives the full 256; the
        // huge height lets the text wrap to as many lines as it needs.
        const float width = measure.width > 0 ? std::min(measure.width, AT_MAX_WIDTH) : AT_MAX_WIDTH;
        FrameMeasureText(&size, m_frameId, m_shown.Ptr(), length, {0, 0, width, 1e6f}, 0, FRAME_TEXT_STYLE_DEFAULT,
                         0, nullptr);
    }
    if (measure.result) *measure.result = {size.x + AT_MEASURE_GROWTH, size.y + AT_MEASURE_GROWTH};
}

void AtMonolog::Content(const FrameMsgContent& content) const {
    const MathRect& r = content.client;
    const float width = r.x1 - r.x0;
    // The anchor's distance from the bubble's left edge, held within the bubble's width so that
    // the tail stays attached when the anchor lies outside.
    const float d = std::clamp(m_anchor.x - m_position.x, 0.0f, std::max(m_rect.x1 - m_rect.x0, 0.0f));
    // Left edge of the 8 wide tail, 4 before the anchor so that it is centred. With width 100, d =
    // 50 gives 46 to 54, while d = 98 is stopped at 88, leaving 8 for the tail and 4 for the
    // corner.
    const float t = std::max(std::min(d - AT_CORNER, width - 12), AT_CORNER);
    const float xs[AT_BUBBLE_COLUMNS] = {r.x0, r.x0 + AT_CORNER, r.x0 + t, r.x0 + t + AT_TAIL_WIDTH, r.x1 - AT_CORNER, r.x1};
    // The tail takes the fixed texture strip from 7/16 to 9/16; the columns on either side of it
    // stretch as the tail moves.
    const float us[AT_BUBBLE_COLUMNS] = {0, 1.0f / 16, 7.0f / 16, 9.0f / 16, 15.0f / 16, 1};
    const float ys[AT_BUBBLE_ROWS] = {r.y1, r.y1 - AT_CORNER, r.y0 + AT_TAIL_HEIGHT, r.y0};
    const float vs[AT_BUBBLE_ROWS] = {0, 1.0f / 16, 0.84375f, 1};
    AtBubbleVertex vertices[AT_BUBBLE_VERTICES];
    for (unsigned c = 0; c < AT_BUBBLE_COLUMNS; ++c) {
        // Vertices are stored column by column, four to a column; the index loop below relies on 4
        // * c + row.
        for (unsigned row = 0; row < AT_BUBBLE_ROWS; ++row) vertices[4 * c + row] = {xs[c], ys[row], 0, us[c], vs[row]};
    }
    uint16_t indices[AT_BUBBLE_INDICES];
    unsigned k = 0;
    for (unsigned row = 0; row + 1 < AT_BUBBLE_ROWS; ++row) {
        for (unsigned c = 0; c + 1 < AT_BUBBLE_COLUMNS; ++c) {
            // For c = 0 and row = 0, a is 0 and b is 4, which gives the triangles 0, 4, 5 and 0,
            // 5, 1.
            const uint16_t a = (uint16_t)(4 * c + row), b = (uint16_t)(4 * (c + 1) + row);
            const uint16_t tri[6] = {a, b, (uint16_t)(b + 1), a, (uint16_t)(b + 1), (uint16_t)(a + 1)};
            for (uint16_t i : tri) indices[k++] = i;
        }
    }
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(AT_BUBBLE_FILE, path);
    HGrTexture texture = GrTextureCreateFromFile(path, AT_BUBBLE_TEXTURE_FLAGS);
    const uint32_t op = AT_BUBBLE_TEXOP, layerFlags = AT_BUBBLE_LAYER_FLAGS;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, AT_BUBBLE_MATERIAL_FLAGS, 0);
    HGrGeoset geoset = GrGeosetCreate(AT_BUBBLE_VERTICES, AT_BUBBLE_VERTEX_FORMAT, vertices, AT_BUBBLE_INDICES, indices, 0);
    if (material && geoset) {
        // The frame's opacity goes into the top byte over white: 0.5 gives 127, hence 0x7FFFFFFF.
        // This is how the fade reaches the bubble's model.
        const uint32_t colour = (uint32_t)(FrameGetOpacity(m_frameId) * 255) << 24 | 0xFFFFFF;
        HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, &colour);
        if (model) {
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformSetIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(model, 0);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
            FrameContentAddModels(m_frameId, 1, &model, 0);
            HandleClose(model);
        }
    }
    // These handles are closed whether or not a model was made, so a failure halfway does not leak
    // the others.
    if (geoset) HandleClose(geoset);
    if (material) HandleClose(material);
    if (texture) HandleClose(texture);
    const unsigned length = AtLength(m_shown);
    if (m_ready && length) {
        FrameContentAddText(m_frameId, m_shown.Ptr(), length, {0, 0, content.width, content.height}, 0,
                            FRAME_TEXT_STYLE_DEFAULT, 0, 0, nullptr, nullptr, 6);
    }
}

} // namespace

void AtMonologPrepare(TArray<wchar>* text, uint32_t languageMode, bool shorten) {
    if (!text->Count()) text->Add(0);
    AtTerminate(text, AtLength(*text));
    // The order matters. Cutting first could split a link, and AtStripLinks leaves an incomplete
    // one alone; shortening last also counts the characters that remain after links, paragraph
    // marks and filtering.
    void (*const steps[])(TArray<wchar>*, uint32_t, bool) = {
        [](TArray<wchar>* t, uint32_t, bool) { AtStripLinks(t); },
        [](TArray<wchar>* t, uint32_t, bool) { AtStripParagraphs(t); },
        [](TArray<wchar>* t, uint32_t mode, bool) { AtFilter(t, mode); },
        [](TArray<wchar>* t, uint32_t, bool cut) {
            if (cut) AtShorten(t);
        },
    };
    for (auto step : steps) {
        TArray<wchar> before;
        // A snapshot for undoing this one step if it lengthens the text; the following steps then
        // go on from the restored text.
        before.Assign(text->Ptr(), text->Count());
        step(text, languageMode, shorten);
        if (AtLength(*text) > AtLength(before)) {
            LogMsg(LOG_ERROR, "AtMonologPrepare: a step made the text longer (%u to %u characters); it is kept as it was",
                   AtLength(before), AtLength(*text));
            text->Assign(before.Ptr(), before.Count());
        }
    }
}

// Messages that break out of the switch go on to FrameCallBaseProc, bypassing AtBaseFrameProc,
// which serves just the default case. Insets, and measuring with an object, are answered here with
// 1.
int32_t AtMonologFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    AtMonolog* bubble = AtMonologObject(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        *((FrameClassCreate*)msg)->style |= AT_MONOLOG_CLASS_STYLE;
        break;
    case FRAME_MSG_CREATE: {
        const AtMonologCreate* create = msg ? (const AtMonologCreate*)*(const uintptr_t*)msg : nullptr;
        if (!create) {
            LogMsg(LOG_ERROR, "AtMonologFrameProc: frame %u made without a create record; it stays empty", hdr->frameId);
            FrameShow(hdr->frameId, 0);
            break;
        }
        // The pointer is stored before Create runs, so that a message arriving during Create finds
        // the object.
        bubble = new AtMonolog(hdr->frameId, create->agent);
        *hdr->param = (uintptr_t)bubble;
        bubble->Create(*create);
        break;
    }
    case FRAME_MSG_DESTROY:
        if (bubble) {
            *hdr->param = 0;
            delete bubble;
        }
        break;
    case FRAME_MSG_GET_INSETS:
        if (result) *(MathRect*)result = AT_MONOLOG_INSETS;
        return 1;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyRecord* notify = (const FrameNotifyRecord*)msg;
        if (bubble && notify && notify->childCode == AT_CHILD_DECODER && notify->notifyId == CTLTEXT_NOTIFY_DECODED)
            bubble->TextReady();
        break;
    }
    case FRAME_MSG_MEASURE:
        if (bubble) {
            bubble->Measure(*(const FrameMsgMeasure*)msg);
            return 1;
        }
        break;
    case FRAME_MSG_TIMER:
        // The fade works on the frame and needs no object; its last argument asks for the frame to
        // be destroyed at the end.
        if (((const FrameMsgTimer*)msg)->code == AT_TIMER_FADE)
            FrameFadeOpacity(hdr->frameId, 1, 0, AT_FADE_SECONDS, FRAME_FADE_DESTROY);
        break;
    case FRAME_MSG_CONTENT:
        if (bubble && (((const FrameMsgContent*)msg)->layerMask & 1)) bubble->Content(*(const FrameMsgContent*)msg);
        break;
    case UI_MSG_CHAT_LANGUAGE_MODE:
        if (bubble && msg) bubble->Refilter(*(const uint32_t*)msg);
        break;
    default:
        return AtBaseFrameProc(hdr, msg, result);
    }
    return FrameCallBaseProc(hdr, msg, result);
}
