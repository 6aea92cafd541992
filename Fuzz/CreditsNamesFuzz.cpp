// CreditsNamesFuzz.cpp: names texts of any shape (many ";", empty pieces, long runs, any units) handed to a
// credits category one after another, as names or second names, with and without a names text, and any
// other code, with layout passes between them. Nothing may assert, and after each text the category holds
// exactly one entry per piece, each showing its piece, with no entry left over from an earlier text.
//
// Input: per text, a selector byte (bits 0-1 the code: names, second names or another; bit 2 a names text),
// then UTF-16 units up to a zero unit; ";" is frequent because byte 0x3B is.
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Engine/Controls/CtlText.h"
#include "Vq/Const/ConstCredits.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Ui/Game/Credits/Credits.h"

#include <string>
#include <vector>

namespace {

const uint8_t* s_input = nullptr;
size_t s_inputSize = 0;

#define Check(ok) ((ok) ? (void)0 : FuzzCheckFailed("CreditsNamesFuzz", #ok, __LINE__, s_input, s_inputSize))

uint32_t s_category = 0;
const ConstCreditsRow s_row = {1, CONST_NO_TEXT, CONST_NO_TEXT, CONST_NO_TEXT, CONST_NO_TEXT};

void StartHandler(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
    s_category = FrameCreate(0, 0, 0, CreditsCategoryProc, (uintptr_t)&s_row, nullptr);
    FrameSetRect(s_category, {0, 0}, {400, 600});
}

std::vector<std::u16string> CreditsFuzzPieces(const std::u16string& text) {
    std::vector<std::u16string> pieces(1);
    for (char16_t unit : text) {
        if (unit == u';') pieces.emplace_back();
        else pieces.back() += unit;
    }
    return pieces;
}

std::vector<std::u16string> CreditsFuzzEntries(uint32_t code, uint32_t step) {
    std::vector<std::u16string> texts;
    for (; const uint32_t entry = FrameGetChild(s_category, code); code += step) {
        TArray<wchar> text;
        CtlTextGetDecodedText(entry, &text);
        texts.emplace_back(text.Count() ? text.Ptr() : u"");
    }
    return texts;
}

} // namespace

int CreditsNamesFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    s_input = data;
    s_inputSize = size;
    FuzzReader in = {data, size, 0};
    FuzzFrameStart(StartHandler);
    Check(s_category != 0);
    while (in.More()) {
        const uint8_t selector = in.Byte();
        const uint32_t codes[] = {CREDITS_CHILD_NAMES_FIRST, CREDITS_CHILD_SECOND_FIRST, 7, CREDITS_CHILD_SECOND_FIRST};
        const uint32_t code = codes[selector & 3];
        const bool hasNames = (selector & 4) != 0;
        std::u16string text;
        while (in.More()) {
            const char16_t unit = in.Unit();
            if (!unit) break;
            text += unit;
        }
        const std::vector<std::u16string> before = CreditsFuzzEntries(CREDITS_CHILD_NAMES_FIRST, 1);
        CreditsCategoryFill(s_category, hasNames, code, text.c_str());
        const std::vector<std::u16string> single = CreditsFuzzEntries(CREDITS_CHILD_NAMES_FIRST, 1);
        const std::vector<std::u16string> columns = CreditsFuzzEntries(CREDITS_CHILD_SECOND_FIRST, 1);
        if (code == CREDITS_CHILD_NAMES_FIRST) {
            Check(single == CreditsFuzzPieces(text));
        } else if (code == CREDITS_CHILD_SECOND_FIRST && !hasNames && !text.empty() && text[0] == u';') {
            Check(single == CreditsFuzzPieces(text.substr(1)));
            Check(columns.empty());
        } else if (code == CREDITS_CHILD_SECOND_FIRST) {
            Check(columns == CreditsFuzzPieces(text));
            Check(single == before);
        } else {
            Check(single == before); // another code changes nothing
        }
        FuzzFramePass(16);
        Check(FrameIsValid(s_category));
    }
    FrameDestroy(s_category);
    s_category = 0;
    FuzzFrameQuit();
    FuzzFrameClose();
    return 0;
}
