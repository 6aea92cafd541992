// CtlImeReading.cpp: the reading window: up to 20 strings copied from the input method's record, drawn in a
// row 3 units apart or one per line 2 units apart, at least four lines tall in a column.
#include "Engine/Controls/CtlImeReading.h"

#include "Engine/Controls/CtlDef.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

namespace {

// Keeps its own copy of the reading strings and draws them in a row or a column. An update message
// replaces the copy and invalidates both content and size; measuring and drawing then work from
// the copy, measuring each string anew with the same flags so that the two agree. Each string is
// drawn through a message the window sends to itself, which lets a class on top replace the
// drawing. The state lives from the create message to the destroy message, and messages outside
// that span go straight to the base procedure.
constexpr unsigned READING_TEXT_LAYER = 6, HIGHLIGHT_LAYER = 4, MIN_LINES = 4;
constexpr float ROW_GAP = 3, LINE_GAP = 2;
constexpr uint32_t READING_MATERIAL_FLAGS = 0x20003E0;

// Only the first count strings are current; entries after them may still hold text from an
// earlier, longer record.
struct SReading {
    uint32_t horizontal = 0;
    uint32_t count = 0;
    // Index of the string to highlight; a value that matches no index, such as -1, highlights
    // nothing.
    int32_t selection = -1;
    // Each current entry includes its terminator, so its Count() is at least 1 even for empty
    // text.
    TArray<wchar> strings[CTL_IME_READING_MAX_STRINGS];
    SReading() {
        for (TArray<wchar>& string : strings) string.SetChunk(128);
    }
};

// Measures in a box so large that it sets no practical limit. The length leaves out the
// terminator, so the string must have been filled by UpdateReading; an array with no elements
// would make Count() - 1 wrap round.
MathVec2 TextSize(uint32_t frameId, const TArray<wchar>& string, uint32_t flags) {
    MathVec2 size = {0, 0};
    FrameMeasureText(&size, frameId, string.Ptr(), string.Count() - 1, {0, 0, 1e6f, 1e6f}, flags,
                     FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    return size;
}

// Copies the record, so its text is not needed after the call. Announced strings without text are
// refused before anything changes, and the old reading stays on show.
void UpdateReading(uint32_t frameId, SReading* reading, const FrameMsgImeReading& record) {
    uint32_t count = record.head[CTL_IME_READING_COUNT];
    if (count && !record.text) {
        LogMsg(LOG_ERROR, "Reading window: %u strings announced without their text; ignored.", count);
        return;
    }
    // Strings past the twentieth are dropped, which keeps the index inside the array.
    if (count > CTL_IME_READING_MAX_STRINGS) count = CTL_IME_READING_MAX_STRINGS;
    reading->horizontal = record.head[CTL_IME_READING_HORIZONTAL];
    reading->selection = (int32_t)record.head[CTL_IME_READING_SELECTION];
    reading->count = count;
    const wchar* at = (const wchar*)record.text;
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned chars = StrLen(at);
        reading->strings[i].Assign(at, chars + 1);
        // The strings lie end to end: one of 2 characters is stored as 3 elements and the next
        // starts 3 further on.
        at += chars + 1;
    }
    FrameContentInvalidate(frameId);
    FrameInvalidateSize(frameId);
}

// Places the strings with the gaps MeasureReading counted. The selection is marked in a column but
// not in a row.
void ReadingContent(uint32_t frameId, const SReading& reading, const FrameMsgContent& content) {
    if (!(content.layerMask & (1u << READING_TEXT_LAYER))) return;
    if (reading.horizontal) {
        float x = 0;
        for (uint32_t i = 0; i < reading.count; ++i) {
            const TArray<wchar>& string = reading.strings[i];
            const float width = TextSize(frameId, string, 20).x;
            FrameSendTextMsg(frameId, CTL_IME_READING_MSG_DRAW_TEXT, string.Ptr(), string.Count() - 1,
                             {x, 0, x + width, content.height}, 20, 0, 0, nullptr, nullptr);
            // Widths of 12 and 8 put the first string at 0 to 12 and the second at 15 to 23.
            x += width + ROW_GAP;
        }
        return;
    }
    // y grows upwards, so the first string goes at the top. In a height of 62 with lines of 14, it
    // takes 48 to 62 and the second 32 to 46.
    float top = content.height;
    for (uint32_t i = 0; i < reading.count; ++i) {
        const TArray<wchar>& string = reading.strings[i];
        const float height = TextSize(frameId, string, 16).y;
        const MathRect line = {0, top - height, content.width, top};
        // Kind 1 is the one DrawLayer paints in the highlight colour; the bar spans the full
        // width, not just the text.
        if ((int32_t)i == reading.selection) FrameContentDraw(frameId, 1, 0, line, HIGHLIGHT_LAYER, nullptr);
        FrameSendTextMsg(frameId, CTL_IME_READING_MSG_DRAW_TEXT, string.Ptr(), string.Count() - 1, line, 16,
                         0, 0, nullptr, nullptr);
        top -= height + LINE_GAP;
    }
}

// Starts from the height of a text line, so even a window without strings has a size in both
// directions.
void MeasureReading(uint32_t frameId, const SReading& reading, const FrameMsgMeasure& measure) {
    const float textHeight = FrameGetTextHeight(frameId);
    MathVec2 total = {0, 0};
    if (reading.horizontal) {
        total.y = textHeight;
        for (uint32_t i = 0; i < reading.count; ++i) {
            const MathVec2 size = TextSize(frameId, reading.strings[i], 20);
            // The gap goes between strings, so the first one adds none.
            total.x += size.x + (i ? ROW_GAP : 0);
            if (size.y > total.y) total.y = size.y;
        }
    } else {
        total.x = textHeight;
        for (uint32_t i = 0; i < reading.count; ++i) {
            const MathVec2 size = TextSize(frameId, reading.strings[i], 16);
            if (size.x > total.x) total.x = size.x;
            total.y += size.y;
        }
        const uint32_t lines = reading.count > MIN_LINES ? reading.count : MIN_LINES;
        // Missing lines count as empty ones: two strings of 14 with a text height of 14 give 28 +
        // 28 for the text and 3 gaps of 2, 62 in all.
        total.y += textHeight * (float)(lines - reading.count) + LINE_GAP * (float)(lines - 1);
    }
    *measure.result = total;
}

void DrawLayer(uint32_t frameId, const FrameMsgDrawLayer& layer) {
    // Zero stands for a kind that is not drawn here, and the function then leaves without adding
    // anything.
    uint32_t colour = 0;
    if (layer.kind == 0) colour = 0x80000000;
    if (layer.kind == 1) colour = 0xC8C83232;
    if (!colour) return;
    HGrMaterial material = GrMaterialCreateColorEx(&colour, READING_MATERIAL_FLAGS, 0);
    FrameContentAddMaterial(frameId, layer.rect, material, {0, 0}, {1, 1}, layer.layer, layer.outModel);
    HandleClose(material);
}

} // namespace

// Runs the base procedure after its own work for most messages; the update and draw-text messages
// are this class's own and end here.
int32_t CtlImeReadingProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    SReading* reading = hdr->param ? (SReading*)*hdr->param : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlDefProc;
        return FrameCallBaseProc(hdr, msg, result);
    case FRAME_MSG_CREATE:
        *hdr->param = (uintptr_t) new SReading;
        return FrameCallBaseProc(hdr, msg, result);
    case FRAME_MSG_DESTROY:
        delete reading;
        *hdr->param = 0;
        return FrameCallBaseProc(hdr, msg, result);
    default:
        break;
    }
    // The class message above arrives before any instance exists, and others may come without one
    // too; none of the cases below may run without the state.
    if (!reading) return FrameCallBaseProc(hdr, msg, result);
    switch (hdr->msgId) {
    case FRAME_MSG_DRAW_LAYER:
        DrawLayer(hdr->frameId, *(const FrameMsgDrawLayer*)msg);
        break;
    case FRAME_MSG_CONTENT:
        ReadingContent(hdr->frameId, *reading, *(const FrameMsgContent*)msg);
        break;
    case FRAME_MSG_MEASURE:
        MeasureReading(hdr->frameId, *reading, *(const FrameMsgMeasure*)msg);
        break;
    case FRAME_MSG_GET_INSETS:
        // The space kept free around the content: 3 units at the left and right, 2 at the bottom
        // and top.
        if (!result) ASSERT_TEXT("clientBorder");
        *(MathRect*)result = {3, 2, 3, 2};
        break;
    // Nothing measured is cached, so a new text style needs no more than a redraw and a new size.
    case FRAME_MSG_TEXT_STYLE:
        FrameContentInvalidate(hdr->frameId);
        FrameInvalidateSize(hdr->frameId);
        break;
    case CTL_IME_READING_MSG_UPDATE:
        UpdateReading(hdr->frameId, reading, *(const FrameMsgImeReading*)msg);
        return 0;
    // The default drawing of one string, reached when no class on top has handled the message
    // itself.
    case CTL_IME_READING_MSG_DRAW_TEXT:
        FrameContentAddTextRecord(hdr->frameId, (const FrameTextMsg*)msg);
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
