// CrChapter.cpp: the chapter pane "Chapter" (one card per chapter) and the profession pane "Profession" (one
// card per profession the chosen chapter offers, with the profession's name and description), both on the
// pregame card carousel.
#include "Vq/Ui/Game/CharCreate/CharCreate.h"
#include "Vq/Ui/Game/CharCreate/CrContext.h"
#include "Vq/Ui/Game/CharCreate/CrPanes.h"

#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCardSelect.h"
#include "Vq/Ui/UiCtlHandler.h"

#include "Engine/Controls/CtlText.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Log.h"

#include <cstring>

namespace {

constexpr uint32_t CR_CARDS_CHILD = 0;
constexpr int32_t CR_CARDS_TEXT_STYLE = 9;
constexpr unsigned CR_CHAPTERS = 3;
// Indexed by chapter - 1, so chapter 3 takes entry 2.
const uint32_t s_crChapterCards[CR_CHAPTERS] = {164429, 164431, 205456};
// Indexed by profession number, as is s_crProfessionTexts. Entry 0 only fills the place of "no
// profession": the card loop starts at 1 and SetTexts returns early on 0. A new profession needs
// an entry at the same position in both tables.
const uint32_t s_crProfessionCards[CR_PROFESSIONS] = {0,      164455, 164451, 164447, 164449, 164445,
                                                      164443, 164441, 164453, 205464, 205462};
const uint32_t s_crProfessionTexts[CR_PROFESSIONS] = {0, 425, 428, 429, 430, 431, 432, 426, 427, 31546, 31547};
constexpr UiCardSelectParams CR_CHAPTER_CARD_PARAMS = {0.5f, 0.5f, 0.0f, 0.5f, 1.0f, 5};
constexpr uint32_t CR_PROFESSION_CHILD_DESCRIPTION = 1, CR_PROFESSION_CHILD_NAME = 2;
constexpr int32_t CR_PROFESSION_NAME_TEXT_STYLE = 8;
constexpr const wchar* CR_PROFESSION_FORM = u"CharCreate-Profession";
constexpr float CR_PROFESSION_DESCRIPTION_TOP = 68;

float CrFloatBits(uint32_t bits) {
    // Copying the bytes keeps the exact bit pattern without reading an integer through a float
    // pointer, which the language does not allow.
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

CrContext* CrCardPaneContext(uintptr_t record, const char* who) {
    // The create record points to a word that holds the context pointer. A null record and a null
    // word both end in a logged error and a null result, on which the panes' OnCreate returns
    // before making any children.
    const uintptr_t* param = (const uintptr_t*)record;
    CrContext* context = param ? (CrContext*)*param : nullptr;
    if (!context) LogMsg(LOG_ERROR, "%s: no creation context; the pane stays empty", who);
    return context;
}

uint32_t CrMakeCards(uint32_t pane, const UiCardSelectParams& params) {
    // BuildCards runs again whenever the chapter or sex changes, so an earlier carousel under the
    // same child code is destroyed before its successor is created.
    if (const uint32_t old = FrameGetChild(pane, CR_CARDS_CHILD)) FrameDestroy(old);
    // Why fill the pane: no form places the pane's children, and a carousel without a size shows nothing.
    const uint32_t cards =
        FrameCreate(pane, FRAME_STYLE_FILL_PARENT, CR_CARDS_CHILD, UiCardSelectProc, (uintptr_t)&params, nullptr);
    FrameSetTextStyle(cards, CR_CARDS_TEXT_STYLE);
    return cards;
}

void CrAddCard(uint32_t cards, uint32_t index, uint32_t file, const wchar* label) {
    HGrMaterial material = nullptr;
    // A picture that fails to load leaves the material null; the card is still added and
    // captioned, so card positions do not shift. The texture handle is closed as soon as the
    // material has been built from it.
    if (HGrTexture texture = GrTextureCreateFromFile(UiArtPath(file).text, 0)) {
        const uint32_t operation = 0, layerFlags = 0;
        material = GrMaterialCreate(1, &texture, &operation, &layerFlags, nullptr, nullptr, 0, 0);
        HandleClose(texture);
    }
    const UiCardSelectAdd add = {1, material, {0, 0, 1, 1}};
    FrameSendMsg(cards, CARD_SELECT_MSG_ADD, (uintptr_t)&add, nullptr);
    if (material) HandleClose(material); // the carousel keeps its own
    // The caption addresses the card by index, so callers must pass the number of cards added so
    // far: the chapter loop passes chapter - 1 and BuildCards passes m_count.
    const UiCardSelectCaption caption = {index, 0, cards, label};
    FrameSendMsg(cards, CARD_SELECT_MSG_SET_CAPTION, (uintptr_t)&caption, nullptr);
}

// A carousel's choice: {confirmed, card index}.
bool CrCardChoice(uintptr_t record, uint32_t* index, bool* confirmed) {
    // The outputs are written only when true is returned. Notifications from other children, or of
    // another kind, leave them as the caller set them.
    const FrameNotifyRecord* notify = (const FrameNotifyRecord*)record;
    if (!notify || notify->childCode != CR_CARDS_CHILD || notify->notifyId != CARD_SELECT_NOTIFY_SELECT) return false;
    *confirmed = notify->wparam != 0;
    *index = (uint32_t)notify->lparam;
    return true;
}

class CrChapterPane : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        m_context = CrCardPaneContext(record, "CrChapterPane::OnCreate");
        if (!m_context) return;
        const uint32_t cards = CrMakeCards(frameId, CR_CHAPTER_CARD_PARAMS);
        for (uint32_t chapter = 1; chapter <= CR_CHAPTERS; ++chapter)
            CrAddCard(cards, chapter - 1, s_crChapterCards[chapter - 1], TextGet(ConstChapterGetText1(chapter)));
        // The pane opens on the last chapter: card index 2 is selected and the context is given
        // chapter 3, so picture and context agree from the start.
        FrameSendMsg(cards, CARD_SELECT_MSG_SELECT, CR_CHAPTERS - 1, nullptr);
        m_context->SetChapter(CR_CHAPTERS);
    }
    void OnNotify(uintptr_t record) override {
        uint32_t index = 0;
        bool confirmed = false;
        if (!m_context || !CrCardChoice(record, &index, &confirmed) || index >= CR_CHAPTERS) return;
        // Every choice changes the chapter at once, while only a confirmed one moves on. The
        // context is updated first, so whoever handles CR_NOTIFY_NEXT already finds the new
        // chapter. Card 0 is chapter 1.
        m_context->SetChapter(index + 1);
        if (confirmed) FrameNotify(frameId, CR_NOTIFY_NEXT, 0, 0);
    }
    void OnShow(uintptr_t record) override {
        if (record)
            if (const uint32_t cards = FrameGetChild(frameId, CR_CARDS_CHILD))
                FrameSendMsg(cards, CARD_SELECT_MSG_RESTART_INTRO, 0, nullptr);
    }

private:
    CrContext* m_context = nullptr;
};

class CrProfessionPane : public UiCtlHandler {
public:
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void*, int32_t* answer) {
        *answer = 0;
        // A sex change alters the wording of names as well as descriptions, so cards and texts are
        // both redone. A chapter change affects the set of cards, and a profession change only the
        // texts. BuildCards and SetTexts use m_context unchecked; OnCreate subscribes to these
        // messages only after it has found a context.
        switch (hdr->msgId) {
        case CR_MSG_SEX_CHANGED:
            BuildCards();
            SetTexts();
            return true;
        case CR_MSG_CHAPTER_CHANGED: BuildCards(); return true;
        case CR_MSG_PROFESSION_CHANGED: SetTexts(); return true;
        default: return false;
        }
    }
    void OnCreate(uintptr_t record) override {
        m_context = CrCardPaneContext(record, "CrProfessionPane::OnCreate");
        if (!m_context) return;
        FrameCreate(frameId, 0, CR_PROFESSION_CHILD_DESCRIPTION, CtlTextProc, 0, u"Description");
        const uint32_t name = FrameCreate(frameId, 0, CR_PROFESSION_CHILD_NAME, CtlTextProc, 0, u"Name");
        FrameSetTextStyle(name, CR_PROFESSION_NAME_TEXT_STYLE);
        BuildCards();
        SetTexts();
        FrameApplyForm(frameId, CR_PROFESSION_FORM);
        LanguageCheck(TextGetLanguage());
        FrameSubscribeMsg(frameId, CR_MSG_CHAPTER_CHANGED);
        FrameSubscribeMsg(frameId, CR_MSG_PROFESSION_CHANGED);
        FrameSubscribeMsg(frameId, CR_MSG_SEX_CHANGED);
        FrameSubscribeMsg(frameId, FRAME_MSG_LANGUAGE);
    }
    // The record is read as a language message; a null one is ignored and leaves the name as it
    // is.
    void OnUiScale(uintptr_t record) override {
        if (record) LanguageCheck(((const FrameMsgLanguage*)record)->language);
    }
    void OnNotify(uintptr_t record) override {
        uint32_t index = 0;
        bool confirmed = false;
        // The bound is m_count, not the array size, because entries beyond it may be left over
        // from an earlier, longer set of cards.
        if (!m_context || !CrCardChoice(record, &index, &confirmed) || index >= m_count) return;
        m_context->RequestProfession(m_professions[index]);
        if (confirmed) FrameNotify(frameId, CR_NOTIFY_NEXT, 0, 0);
    }
    void OnShow(uintptr_t record) override {
        if (record)
            if (const uint32_t cards = FrameGetChild(frameId, CR_CARDS_CHILD))
                FrameSendMsg(cards, CARD_SELECT_MSG_RESTART_INTRO, 0, nullptr);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout* layout = (const FrameMsgLayout*)record;
        const uint32_t description = FrameGetChild(frameId, CR_PROFESSION_CHILD_DESCRIPTION);
        if (!description) return;
        // The description takes half the pane's width and is centred, and its height follows from
        // measuring the text at that width. In an 800 by 600 pane with text 100 high, width is
        // 400, x is 200 and y is 432, so y plus height stays at 600 - 68 = 532 however long the
        // text is.
        const float width = layout->width / 2;
        MathVec2 size = {};
        FrameMeasure(&size, description, {width, 0});
        FrameSetRect(description, {(layout->width - width) / 2, layout->height - CR_PROFESSION_DESCRIPTION_TOP - size.y},
                     {width, size.y});
    }

private:
    void BuildCards() {
        const unsigned chapter = m_context->GetChosenChapter();
        const UiCardSelectParams params = {CrFloatBits(0x3EAA7A04), 1.3f, 0.0f, CrFloatBits(0x3F7D2E62), 1.0f,
                                           chapter == 1 ? 8u : 10u};
        // The address of the local params is handed to the carousel's creation, so it is valid
        // only until BuildCards returns.
        const uint32_t cards = CrMakeCards(frameId, params);
        // Cards are numbered without gaps although professions may be skipped, so m_professions
        // records which profession each card stands for. If 1 and 2 get cards and 3 does not,
        // profession 4 becomes card 2 and m_professions[2] is 4. The loop starts at 1, so the
        // array cannot overflow.
        m_count = 0;
        // Remains -1 when profession 1 gets no card, and then no selection message is sent.
        int32_t selected = -1;
        for (unsigned profession = 1; profession < CR_PROFESSIONS; ++profession) {
            const unsigned introduced = CrCallsGet().professionChapter(profession);
            if (introduced != 0 && introduced != chapter) continue;
            if (profession == 1) selected = (int32_t)m_count;
            m_professions[m_count] = profession;
            CrAddCard(cards, m_count, s_crProfessionCards[profession], TextGet(ConstCharGetProfessionName(profession)));
            ++m_count;
        }
        if (selected >= 0) FrameSendMsg(cards, CARD_SELECT_MSG_SELECT, (uintptr_t)selected, nullptr);
    }
    void SetTexts() {
        const unsigned profession = m_context->GetProfession();
        // Without a valid profession the texts already on screen stay, and the tables are not
        // indexed.
        if (profession == 0 || profession >= CR_PROFESSIONS) return;
        const uint32_t nameText = ConstCharGetProfessionName(profession);
        if (const uint32_t name = FrameGetChild(frameId, CR_PROFESSION_CHILD_NAME))
            CtlTextSetText(name, TextGet(nameText));
        if (const uint32_t description = FrameGetChild(frameId, CR_PROFESSION_CHILD_DESCRIPTION))
            CtlTextSetText(description, TextFormat(s_crProfessionTexts[profession], (unsigned)TEXT_PARAM_SEGMENT1,
                                                   TextGet(nameText)));
    }
    // The separate name line is shown for languages 1, 6, 7 and 8 and hidden for the others. The
    // description is given the profession's name as a text segment whatever the language.
    void LanguageCheck(uint32_t language) {
        if (const uint32_t name = FrameGetChild(frameId, CR_PROFESSION_CHILD_NAME))
            FrameShow(name, language == 1 || language == 6 || language == 7 || language == 8 ? 1 : 0);
    }

    CrContext* m_context = nullptr;
    unsigned m_professions[CR_PROFESSIONS] = {};
    unsigned m_count = 0;
};

} // namespace

int32_t CrChapterProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CrChapterPane>::Proc(hdr, msg, result);
}

int32_t CrProfessionProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CrProfessionPane>::Proc(hdr, msg, result);
}
