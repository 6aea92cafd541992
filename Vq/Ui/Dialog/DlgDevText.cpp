// DlgDevText.cpp: the text-style viewer: a sample and a description of every text style of the style table,
// and every named markup colour shown in itself.
#include "Vq/Ui/Dialog/DlgDev.h"

#include "Vq/Const/ConstText.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"

#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"

namespace {

// Shows every text style and markup colour in one scrolling popup. DlgDevTextOpen creates the
// frame, and DlgDevTextProc answers its messages: class creation sets the popup style and the
// base, creation calls DlgDevTextCreate, and measuring returns the size of the list inside.
// DlgDevTextCreate puts a frame list in the view and adds two items per style, a sample and the
// text built by DlgDevTextDescribe, then one item per colour. Nothing is kept between messages, so
// the list is always found again through the view's child code.
constexpr uint32_t DLG_DEV_TEXT_STYLE = FRAME_STYLE_POPUP;
constexpr uint32_t DLG_DEV_TEXT_VIEW_STYLE = 0x20380;
constexpr uint32_t DLG_DEV_TEXT_DLG_FLAGS = 0x59;
constexpr unsigned DLG_DEV_TEXT_SAMPLE = 41;
constexpr unsigned DLG_DEV_TEXT_LITERAL_ID = 8; // a literal parameter shown as it stands
constexpr int32_t DLG_DEV_TEXT_MARKUP_STYLE = 9;

constexpr const wchar* DLG_DEV_TEXT_STYLE_NAMES[] = {
    u"BODY",     u"BODY_EMPHASIS", u"BODY_DEEMPHASIS", u"CONTROL",    u"CONTROL_DISABLED", u"CONTROL_HIGHLIGHT",
    u"TITLEBAR", u"HEADER_1",      u"HEADER_2",        u"BANNER_SUB", u"BANNER",           u"CINECAPTION",
};
constexpr const wchar* DLG_DEV_TEXT_FONT_NAMES[] = {
    u"BODY", u"BODY_EMPHASIS", u"TITLEBAR", u"HEADER_1", u"HEADER_2", u"CINECAPTION", u"BANNER_SUB", u"BANNER",
};
struct DlgDevTextEffect {
    uint32_t bit;
    const wchar* name;
};
// The order of the rows is the order in which the names are printed, and each row holds a single
// bit, so DlgDevTextDescribe can count the bits and clear them one at a time.
constexpr DlgDevTextEffect DLG_DEV_TEXT_EFFECTS[] = {
    {0x1, u"Bold"},    {0x2, u"Hotkey"},          {0x4, u"Inverse"},      {0x8, u"Outline"},   {0x10, u"Shadow"},
    {0x20, u"Shadow Inverse"}, {0x40, u"Shadow Soft"}, {0x80, u"Strikeout"}, {0x100, u"Underline"},
};
// The array takes its size from DLG_DEV_TEXT_COLOURS, so a surplus name does not compile, while a
// missing one would leave a null pointer that reaches the %s of the markup.
constexpr const wchar* DLG_DEV_TEXT_COLOUR_NAMES[DLG_DEV_TEXT_COLOURS] = {
    u"CinName",  u"ItemCommon", u"ItemEnhance",  u"ItemUncommon", u"ItemRare",
    u"ItemUnique", u"ItemDull", u"ItemBasic",    u"ItemBonus",    u"ItemAssign",
    u"ItemCustom", u"ItemRestrict", u"Label",    u"Quest",        u"Warning",
};

// N is deduced from the table, so the range check follows its length. With the 12 style names,
// index 11 gives CINECAPTION and index 12 gives "?".
template <size_t N> const wchar* DlgDevTextName(const wchar* const (&names)[N], uint32_t index) {
    return index < N ? names[index] : u"?";
}

const wchar* DlgDevTextLiteral(const wchar* text) {
    return TextFormat(DLG_DEV_TEXT_LITERAL_ID, TEXT_PARAM_STR1, text);
}

void DlgDevTextCreate(uint32_t frameId) {
    const uint32_t view =
        FrameCreate(frameId, DLG_DEV_TEXT_VIEW_STYLE, DLG_DEV_TEXT_CHILD_VIEW, UiCtlViewSkinProc, 0, nullptr);
    CtlViewSetPage(view, {0, CtlFrameListProc, 0});
    const uint32_t list = CtlViewGetPage(view);
    TArray<wchar> text;
    for (unsigned style = 0; style < CONST_TEXT_STYLES; ++style) {
        // Each style takes two neighbouring item codes, the even one for the sample and the odd
        // one for the description: style 3 uses 6 and 7. The colour codes must start at or above 2
        // * CONST_TEXT_STYLES to stay distinct.
        const uint32_t sample = CtlFrameListAddItem(list, 0, 2 * style, CtlTextProc,
                                                    (uintptr_t)TextGet(DLG_DEV_TEXT_SAMPLE));
        FrameSetTextStyle(sample, (int32_t)style);
        DlgDevTextDescribe(&text, *ConstTxtStyleGetData(style), FrameGetTextStyleHeight((int32_t)style));
        const uint32_t description = CtlFrameListAddItem(list, 0, 2 * style + 1, CtlTextProc, 0);
        CtlTextSetLiteral(description, text.Ptr());
        CtlTextSetColor(description, DLG_DEV_TEXT_DESCRIPTION_COLOUR);
    }
    for (unsigned colour = 0; colour < DLG_DEV_TEXT_COLOURS; ++colour) {
        const wchar* name = DLG_DEV_TEXT_COLOUR_NAMES[colour];
        text.Clear();
        // The name serves twice, as the colour reference and as the visible text: Label becomes
        // <c=@Label>@Label</c>, which CtlTextMlProc shows in that colour.
        StrArrayPrintf(&text, u"<c=@%s>@%s</c>", name, name);
        const uint32_t item = CtlFrameListAddItem(list, 0, DLG_DEV_TEXT_ITEM_COLOUR_FIRST + colour, CtlTextMlProc,
                                                  (uintptr_t)DlgDevTextLiteral(text.Ptr()));
        FrameSetTextStyle(item, DLG_DEV_TEXT_MARKUP_STYLE);
    }
    FrameAddClass(frameId, UiCtlDlgProc, DLG_DEV_TEXT_DLG_FLAGS);
    FrameSetTitle(frameId, DlgDevTextLiteral(u"DlgDevText"));
}

} // namespace

// The buffer is cleared first, so a caller can pass the same one for each style. The line height
// comes from the caller because it is not part of the style record.
void DlgDevTextDescribe(TArray<wchar>* text, const ConstTxtStyle& style, float lineHeight) {
    ASSERT(text);
    text->Clear();
    StrArrayPrintf(text, u"    * Style: %s (%d)\n    * Font: %s (%d)\n",
                   DlgDevTextName(DLG_DEV_TEXT_STYLE_NAMES, style.style), (int32_t)style.style,
                   DlgDevTextName(DLG_DEV_TEXT_FONT_NAMES, style.font), (int32_t)style.font);
    StrArrayPrintf(text, u"    * Effects: %#x", style.flags);
    if (style.flags) {
        // The names are counted beforehand so that the last one can close the bracket. Flags 0x9
        // give "0x9 (Bold, Outline)". Flags 0x201 hold a bit without a name, so Bold is followed
        // by a comma and the leftover 0x200 prints as "?)".
        uint32_t rest = style.flags;
        unsigned named = 0;
        for (const DlgDevTextEffect& effect : DLG_DEV_TEXT_EFFECTS) named += (rest & effect.bit) ? 1 : 0;
        StrArrayPrintf(text, u" (");
        for (const DlgDevTextEffect& effect : DLG_DEV_TEXT_EFFECTS) {
            if (!(rest & effect.bit)) continue;
            rest &= ~effect.bit;
            // The decrement stands on the left of the && so that it runs for each printed name. A
            // name is last only when no unnamed bit is left either.
            const bool last = --named == 0 && !rest;
            StrArrayPrintf(text, last ? u"%s)" : u"%s, ", effect.name);
        }
        if (rest) StrArrayPrintf(text, u"?)");
    }
    StrArrayPrintf(text, u"\n");
    StrArrayPrintf(text, u"    * Color (RGB): 0x%X%X%X (%u, %u, %u)\n", style.red, style.green, style.blue, style.red,
                   style.green, style.blue);
    StrArrayPrintf(text, u"    * Height: %.1f\n\n", (double)lineHeight);
}

const wchar* DlgDevTextColourName(unsigned colour) {
    ASSERT(colour < DLG_DEV_TEXT_COLOURS);
    return DLG_DEV_TEXT_COLOUR_NAMES[colour];
}

int32_t DlgDevTextProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE: {
        FrameClassCreate* create = (FrameClassCreate*)msg;
        *create->style |= DLG_DEV_TEXT_STYLE;
        create->baseProc = CtlDefProc;
        return 0;
    }
    case FRAME_MSG_CREATE:
        DlgDevTextCreate(hdr->frameId);
        return 0;
    case FRAME_MSG_MEASURE: {
        // The popup asks for the size of the whole list, not of the view around it. If the view or
        // its page does not exist, the result stays as the caller set it.
        const uint32_t view = FrameGetChild(hdr->frameId, DLG_DEV_TEXT_CHILD_VIEW);
        const uint32_t list = view ? CtlViewGetPage(view) : 0;
        if (list) FrameGetPreferredSize(((const FrameMsgMeasure*)msg)->result, list);
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// The style is passed as 0 because the popup bit is added during class creation. The caller gets
// the frame id.
uint32_t DlgDevTextOpen(uint32_t parent) {
    return FrameCreate(parent, 0, 0, DlgDevTextProc, 0, nullptr);
}
