// FrameDump.cpp: the developer's dump of the frame tree: each frame's place, rectangle in window pixels and
// the part of it shown, visibility, opacity and the texts it shows, written as one text file.
#include "Engine/Frame/FrameDump.h"
#include "Engine/Frame/FrameLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Platform/File/PlatFile.h"

#include <cmath>

namespace {

void DumpAppend(TArray<char>* out, const char* text) {
    out->Add(text, StrLen(text));
}

// The texts as UTF-8 on one line, each ended by "\n" (so an empty text that was drawn still shows), a
// backslash doubled.
void AppendTexts(TArray<char>* out, const CFrameContent& content) {
    for (unsigned layer = 0; layer < content.m_texts.Count(); ++layer) {
        const TArray<wchar>& texts = content.m_texts[layer];
        for (unsigned i = 0; i < texts.Count(); ++i) {
            const wchar c = texts[i];
            if (c == u'\n' || c == u'\\') {
                DumpAppend(out, c == u'\\' ? "\\\\" : "\\n");
                continue;
            }
            const wchar one[2] = {c >= 0x20 ? c : u' ', 0};
            char utf8[8];
            StrToUtf8(utf8, one, sizeof(utf8));
            DumpAppend(out, utf8);
        }
    }
}

// rect (root units) as whole window pixels: left, top, right, bottom, each followed by a tab.
void AppendPixels(TArray<char>* out, const MathRect& rect) {
    const float pixel = FrameGetPixelSize();
    // Why flipped: frame units grow upwards from the root's bottom edge, window pixels downwards from its top.
    const float top = FrameRootSize().y - rect.y1, bottom = FrameRootSize().y - rect.y0;
    char text[64];
    StrPrintf(text, sizeof(text), "%d\t%d\t%d\t%d\t", (int)lroundf(rect.x0 / pixel), (int)lroundf(top / pixel),
              (int)lroundf(rect.x1 / pixel), (int)lroundf(bottom / pixel));
    DumpAppend(out, text);
}

// One line: id, parent id, depth, child code, name hash, visible in the tree, own opacity, the window
// rectangle and the part of it its clipping ancestors leave shown, the texts; tabs apart.
void AppendFrame(TArray<char>* out, CFrame* frame, unsigned depth) {
    const CFrame* parent = FrameParent(frame);
    char line[128];
    StrPrintf(line, sizeof(line), "%u\t%u\t%u\t%u\t%08x\t%u\t%.2f\t", frame->msg.m_frameId,
              parent ? parent->msg.m_frameId : 0, depth, frame->relation.m_childCode, frame->relation.m_nameHash,
              FrameIsVisible(frame->msg.m_frameId), (double)frame->content.m_opacity);
    DumpAppend(out, line);
    AppendPixels(out, frame->rect.m_windowRect);
    AppendPixels(out, FrameRectShownPart(frame));
    AppendTexts(out, frame->content);
    DumpAppend(out, "\n");
}

void AppendTree(TArray<char>* out, CRelation* relation, unsigned depth) {
    AppendFrame(out, FrameOf(relation), depth);
    for (CRelation* child = relation->m_childList.Head(); child; child = relation->m_childList.Next(child))
        if (!child->IsMarker()) AppendTree(out, child, depth + 1);
}

} // namespace

bool FrameDumpWrite(const char* path, uint32_t sequence, const char* more) {
    TArray<char> text;
    char head[96];
    const MathVec2 root = FrameRootSize();
    const float pixel = FrameGetPixelSize();
    StrPrintf(head, sizeof(head), "frames %u %d %d\n", sequence, (int)lroundf(root.x / pixel),
              (int)lroundf(root.y / pixel));
    DumpAppend(&text, head);
    AppendTree(&text, &FrameRoot()->relation, 0);
    if (more) DumpAppend(&text, more);
    const PlatFilePiece piece = {text.Ptr(), text.Count()};
    if (!PlatFileSaveAtomic(path, 0600, &piece, 1)) {
        LogMsg(LOG_ERROR, "FrameDumpWrite: cannot write the frame tree to %s", path);
        return false;
    }
    return true;
}
