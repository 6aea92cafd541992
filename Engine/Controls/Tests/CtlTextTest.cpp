// CtlTextTest.cpp: the label shows nothing until its coded string is decoded, then tells its parent; a
// language change decodes it again while a plain text stays; German numbers get their separator and plural.
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/Tests/FrameInputTest.h"
#include "Engine/Text/Tests/TextTestPack.h"

#include <string>
#include <vector>

namespace {

class CtlTextLabel : public FrameInputTest {
protected:
    std::u16string Shown(uint32_t label) {
        TArray<wchar> text;
        CtlTextGetDecodedText(label, &text);
        return std::u16string(text.Ptr());
    }
};

} // namespace

TEST_F(CtlTextLabel, ShowsTheDecodedTextOnceItArrivesAndAgainAfterALanguageChange) {
    CTextTestPack pack(16, 1000); // files arrive when the test says so
    pack.AddStandard();
    const uint32_t parent = Create();
    std::vector<uintptr_t> notified; // the user values of notification 7
    On(parent, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr*, uintptr_t msg, void*) {
        const FrameNotifyRecord* record = (const FrameNotifyRecord*)msg;
        if (record->notifyId == CTLTEXT_NOTIFY_DECODED) notified.push_back(record->wparam);
        return 0;
    });
    uint32_t label = 0;
    InContext([&] {
        pack.Register();
        TextSetLanguage(LANGUAGE_GERMAN);
        const wchar* coded = TextFormat(FIXTURE_APPLES, 1, 12345);
        label = FrameCreate(parent, 0, 0, CtlTextProc, (uintptr_t)coded, nullptr);
    });
    FrameSetRect(label, {0, 0}, {300, 20});
    Pass();
    EXPECT_EQ(Shown(label), u"");
    EXPECT_TRUE(notified.empty());
    pack.CompleteDownloads();
    Pass();
    EXPECT_EQ(Shown(label), u"12.345 Punkte");
    EXPECT_EQ(notified, std::vector<uintptr_t>{0});

    // The language broadcast decodes the coded string again, with the broadcast's flag as the user value.
    InContext([&] {
        TextSetLanguage(LANGUAGE_ENGLISH);
        FrameSetLanguage(LANGUAGE_ENGLISH, 1 | 2);
    });
    EXPECT_EQ(Shown(label), u"");
    pack.CompleteDownloads();
    Pass();
    EXPECT_EQ(Shown(label), u"12,345 apples");
    EXPECT_EQ(notified, (std::vector<uintptr_t>{0, 1}));
    TArray<wchar> coded;
    CtlTextGetCodedText(label, &coded);
    EXPECT_TRUE(TextValidateCoded(coded.Ptr()));

    // A plain text is shown at once and stays through a language change.
    CtlTextSetLiteral(label, u"Plain");
    EXPECT_EQ(Shown(label), u"Plain");
    CtlTextGetCodedText(label, &coded);
    EXPECT_EQ(std::u16string(coded.Ptr()), u"Plain");
    InContext([&] { FrameSetLanguage(LANGUAGE_ENGLISH, 1); });
    Pass();
    EXPECT_EQ(Shown(label), u"Plain");
    EXPECT_EQ(notified.size(), 2u);
}

TEST_F(CtlTextLabel, WithoutTextItMeasuresNothingOrOneLine) {
    const uint32_t plain = FrameCreate(0, 0, 0, CtlTextProc, 0, nullptr);
    const uint32_t oneLine = FrameCreate(0, CTLTEXT_STYLE_ONE_LINE, 0, CtlTextProc, 0, nullptr);
    struct Case {
        uint32_t frameId;
        float height;
    };
    const Case cases[] = {{plain, 0}, {oneLine, FrameGetTextHeight(oneLine)}};
    for (const Case& c : cases) {
        MathVec2 size = {-1, -1};
        FrameMeasure(&size, c.frameId, {100, 100});
        EXPECT_EQ(size.x, 0);
        EXPECT_EQ(size.y, c.height);
    }
    EXPECT_EQ(Shown(plain), u"");
    CtlTextSetColor(plain, 0xFF102030);
    EXPECT_EQ(CtlTextGetColor(plain), 0xFF102030u);
}
