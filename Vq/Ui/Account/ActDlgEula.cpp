// ActDlgEula.cpp: the licence-agreement dialog: the text of the territory's licence row in the text
// language, broken into line items at the dialog's width, accept and decline; and the accepted versions
// kept per account in the registry store.
#include "Vq/Ui/Account/ActDlgEula.h"

#include "Vq/Const/ConstText.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/UiCtlHandler.h"

#include "Base/Crypt/CptSha.h"
#include "Base/Os/Win32/OsReg.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"


namespace {

// Shows the licence text of one territory, reports the player's answer to the parent, and keeps
// the last accepted version for each account. The dialog holds its file open and the text locked
// between Load and Release. OnLayout breaks that text at the current width and rebuilds the list,
// and each line item takes its own copy of its characters. Accepting only notifies the parent with
// the version of the licence row; storing it is a separate call to ActEulaSetAccepted.
constexpr const wchar* EULA_FORM = u"ActDlgEula";
constexpr unsigned EULA_TEXT_TITLE = 82, EULA_TEXT_ACCEPT = 83, EULA_TEXT_DECLINE = 84;
constexpr int32_t EULA_TITLE_STYLE = 8;
constexpr uint32_t EULA_VIEW_STYLE = 0x20000, EULA_ACCEPT_STYLE = 0x44000, EULA_DECLINE_STYLE = 0x42000;
constexpr float EULA_MARGIN = 20.0f, EULA_HEIGHT_LIMIT = 100000.0f, EULA_LINE_GAP = 2.0f;
// The text is already broken when an item receives it, so the item draws it as one line.
constexpr uint32_t EULA_LINE_LAYOUT = FRAME_TEXT_SINGLE_LINE;
constexpr unsigned EULA_LINE_LAYER = 6;
constexpr wchar EULA_BOM = 0xFEFF;

class ActDlgEulaDlg : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = CtlDefDlgProc; }
    void OnCreate(uintptr_t record) override;
    void OnDestroy() override { Release(); }
    void OnUiScale(uintptr_t) override;
    void OnNotify(uintptr_t record) override;
    void OnLayout(uintptr_t record) override;

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // Load asserts that nothing is held, so Release has to run before any repeated Load.
    void Load();
    void Release();

    HFile m_file = nullptr;
    uint32_t m_territory = (uint32_t)-1;
    // Borrowed from the locked file and valid until Release; null means there is nothing to lay
    // out.
    const wchar* m_text = nullptr;
    unsigned m_chars = 0;
    uint32_t m_version = 0;
};

uint32_t EulaButton(uint32_t parent, uint32_t style, uint32_t code, unsigned textId, const wchar* name) {
    const uint32_t button = FrameCreate(parent, style, code, UiCtlBtnProc, 0, name);
    CtlBtnSetText(button, TextGet(textId));
    return button;
}

void ActDlgEulaDlg::OnCreate(uintptr_t record) {
    m_territory = (uint32_t)*(const uintptr_t*)record;
    // The unsigned cast turns a negative parameter into a huge value, so this one comparison
    // leaves just 0 to 6.
    if (m_territory >= ACT_EULA_TERRITORIES) ASSERT_TEXT("m_territory < TERRITORIES");
    const uint32_t title = FrameCreate(frameId, 0, ACT_DLG_EULA_CHILD_TITLE, CtlTextProc, 0, u"TxtTitle");
    CtlTextSetText(title, TextGet(EULA_TEXT_TITLE));
    FrameSetTextStyle(title, EULA_TITLE_STYLE);
    const uint32_t view = FrameCreate(frameId, EULA_VIEW_STYLE, ACT_DLG_EULA_CHILD_TEXT, UiCtlViewSkinProc, 0, u"TxtEula");
    CtlViewSetPage(view, {0, CtlFrameListProc, 0});
    EulaButton(frameId, EULA_ACCEPT_STYLE, ACT_DLG_EULA_CHILD_ACCEPT, EULA_TEXT_ACCEPT, u"BtnAccept");
    EulaButton(frameId, EULA_DECLINE_STYLE, ACT_DLG_EULA_CHILD_DECLINE, EULA_TEXT_DECLINE, u"BtnDecline");
    FrameApplyForm(frameId, EULA_FORM);
    FrameSubscribeMsg(frameId, FRAME_MSG_LANGUAGE);
    // Comes last because a text that cannot be read disables the accept button, which must exist
    // by then.
    Load();
}

void ActDlgEulaDlg::Load() {
    if (m_file || m_text) ASSERT_TEXT("!m_file && !m_text");
    const ConstEula* row = ConstEulaGetData(m_territory);
    const unsigned language = TextGetLanguage();
    // Only a language index beyond the table falls back to slot 0. An empty slot within the table
    // does not; it ends in the error below.
    const wchar* path = row->files[language < CONST_TXT_EMB_SLOTS ? language : 0];
    if (!path) {
        LogMsg(LOG_ERROR, "ActDlgEulaDlg::Load: territory %u has no licence for language %u; the list stays empty",
               m_territory, language);
        return;
    }
    unsigned error = 0;
    m_file = FileOpen(path, FILE_OPEN_READ, &error);
    if (!m_file) {
        LogMsg(LOG_ERROR, "ActDlgEulaDlg::Load: the licence of territory %u cannot be opened (error %u)", m_territory,
               error);
        return;
    }
    unsigned bytes = 0;
    const wchar* text = FileLockText(m_file, &bytes);
    m_version = row->value;
    // Why: a corrupt file locks as nothing but the mark; with no text to read there is nothing to accept.
    if (!text || bytes <= sizeof(wchar)) {
        // Released here because m_text is still null and Release unlocks only through m_text. The
        // file itself stays open until Release.
        if (text) FileUnlock(m_file, text);
        LogMsg(LOG_ERROR, "ActDlgEulaDlg::Load: the licence of territory %u cannot be read; only declining is left",
               m_territory);
        FrameEnable(Child(ACT_DLG_EULA_CHILD_ACCEPT), 0);
        return;
    }
    m_text = text;
    // Counts characters, leading marks included: 2002 bytes give 1001.
    m_chars = bytes / sizeof(wchar);
}

// The text is unlocked while its file is still open, since unlocking takes the handle. Everything
// is reset, so a call with nothing held does nothing.
void ActDlgEulaDlg::Release() {
    if (m_text) FileUnlock(m_file, m_text);
    m_text = nullptr;
    m_chars = 0;
    if (m_file) HandleClose(m_file);
    m_file = nullptr;
}

// Reads the licence again and asks for a new layout; the list keeps showing the old items, from
// their own copies, until OnLayout replaces them.
void ActDlgEulaDlg::OnUiScale(uintptr_t) {
    Release();
    Load();
    FrameInvalidateLayout(frameId);
}

void ActDlgEulaDlg::OnLayout(uintptr_t record) {
    if (!m_text) return;
    const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
    const uint32_t list = CtlViewGetPage(Child(ACT_DLG_EULA_CHILD_TEXT));
    if (!list) ASSERT_TEXT("list");
    CtlFrameListClear(list);
    // The records live only for this call and point into m_text. An item must therefore be
    // created, and have copied its line, before CtlFrameListAddItem returns.
    TArray<FrameTextLine> lines;
    ActDlgEulaBreakLines(frameId, m_text, m_chars, layout.width - EULA_MARGIN, &lines);
    for (unsigned i = 0; i < lines.Count(); ++i)
        CtlFrameListAddItem(list, 0, i, ActDlgEulaLineProc, (uintptr_t)&lines[i]);
}

void ActDlgEulaDlg::OnNotify(uintptr_t record) {
    const FrameNotifyRecord& note = *(const FrameNotifyRecord*)record;
    if (note.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
    if (note.childCode != ACT_DLG_EULA_CHILD_ACCEPT && note.childCode != ACT_DLG_EULA_CHILD_DECLINE) return;
    // Both buttons go dead before the parent hears the answer, so a second click cannot send
    // another one.
    FrameEnable(Child(ACT_DLG_EULA_CHILD_ACCEPT), 0);
    FrameEnable(Child(ACT_DLG_EULA_CHILD_DECLINE), 0);
    if (note.childCode == ACT_DLG_EULA_CHILD_ACCEPT)
        FrameNotify(frameId, ACT_DLG_EULA_NOTIFY_ACCEPT, m_version, 0);
    else
        FrameNotify(frameId, ACT_DLG_EULA_NOTIFY_DECLINE, 0, 0);
}

// ---- A line ----

class ActDlgEulaLine : public UiCtlHandler {
public:
    ~ActDlgEulaLine() override { MemFree(m_text); }
    void OnCreate(uintptr_t record) override;
    void OnContent(uintptr_t record) override;
    void OnMeasure(uintptr_t record) override;
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        // The caller gets a borrowed pointer, not a copy. Without a place to put it the message
        // counts as not handled.
        if (hdr->msgId != ACT_DLG_EULA_LINE_MSG_GET_TEXT || !msg) return false;
        *(const wchar**)msg = m_text;
        *answer = 1;
        return true;
    }

private:
    // Why a copy: the dialog releases its text on a UI scale change before the list is rebuilt.
    wchar* m_text = nullptr;
    unsigned m_chars = 0;
    MathRect m_rect = {};
};

void ActDlgEulaLine::OnCreate(uintptr_t record) {
    const FrameTextLine* line = *(const FrameTextLine* const*)record;
    if (!line) ASSERT_TEXT("data.createParam");
    // A null start is accepted for an empty line; only characters without a pointer assert.
    if (!line->start && line->chars) ASSERT_TEXT("m_lineData.text");
    m_chars = line->chars;
    // One more than the count, for the terminator: 10 characters take 22 bytes. An empty line
    // still gets its terminator, so the item's text is an empty string and not null.
    m_text = (wchar*)MEM_ALLOC((m_chars + 1) * sizeof(wchar));
    if (m_chars) MemCopy(m_text, line->start, m_chars * sizeof(wchar));
    m_text[m_chars] = 0;
    m_rect = line->rect;
}

void ActDlgEulaLine::OnContent(uintptr_t record) {
    const FrameMsgContent& content = *(const FrameMsgContent*)record;
    // Draws only when bit 6 (0x40) of the mask asks for this item's layer.
    if (!m_chars || !(content.layerMask & (1u << EULA_LINE_LAYER))) return;
    FrameContentAddText(frameId, m_text, m_chars, content.client, EULA_LINE_LAYOUT, FRAME_TEXT_STYLE_DEFAULT, 0, 0,
                        nullptr, nullptr, EULA_LINE_LAYER);
}

void ActDlgEulaLine::OnMeasure(uintptr_t record) {
    // Only the extent of the rectangle counts, not its place in the broken text: y from 28 to 42
    // gives 14 + 2 = 16. An invalid rectangle gives width 0 and height 2.
    const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
    // Why no assertion: an empty line of the file has an empty rectangle; it still takes its gap.
    const bool valid = MathRectIsValid(m_rect);
    *measure.result = {valid ? m_rect.x1 - m_rect.x0 : 0.0f,
                       (valid ? m_rect.y1 - m_rect.y0 : 0.0f) + EULA_LINE_GAP};
}

} // namespace

void ActDlgEulaBreakLines(uint32_t frame, const wchar* text, unsigned chars, float width,
                          TArray<FrameTextLine>* lines) {
    // Emptied before the early returns, so a caller never finds the records of an earlier call.
    lines->Clear();
    if (!text) return;
    // Why every leading mark: the file layer puts its own in front of a file that starts with one.
    while (chars && text[0] == EULA_BOM) {
        ++text;
        --chars;
    }
    // The margin can bring the width of a narrow dialog to zero or below; the result is then no
    // lines.
    if (!chars || width <= 0) return;
    MathVec2 size;
    FrameTextParams params = {};
    params.flags = FRAME_TEXT_WANT_LINES;
    params.lineData = lines;
    // Called for the line records that the flag asks for; the measured size is not used.
    FrameMeasureText(&size, frame, text, chars, {0, 0, width, EULA_HEIGHT_LIMIT}, 0, FRAME_TEXT_STYLE_DEFAULT, 0,
                     &params);
}

void ActEulaValueName(const wchar* loginName, wchar name[ACT_EULA_VALUE_CHARS]) {
    // The name is cut to this buffer, and a null name is treated as an empty one.
    wchar folded[64] = {};
    StrCopy(folded, loginName ? loginName : u"", arrsize(folded));
    for (wchar& ch : folded)
        if (ch >= u'A' && ch <= u'Z') ch = (wchar)(ch - u'A' + u'a');
    CptSha256Ctx ctx;
    uint8_t digest[32];
    CptSha256Init(&ctx);
    // Hashes the bytes of the wide characters without the terminator: 9 characters are 18 bytes.
    // Changing the folding or this length would make the versions already stored impossible to
    // find.
    CptSha256Update(&ctx, folded, StrLen(folded) * (unsigned)sizeof(wchar));
    CptSha256Final(&ctx, digest);
    name[0] = u'A';
    for (unsigned i = 0; i < 16; ++i) {
        static const char16_t HEX[] = u"0123456789abcdef";
        // Each byte gives two digits, high half first: 0xA7 at i = 0 puts "a" at 1 and "7" at 2.
        // The last byte fills 31 and 32, leaving 33 for the terminator.
        name[1 + 2 * i] = HEX[digest[i] >> 4];
        name[2 + 2 * i] = HEX[digest[i] & 15];
    }
    name[33] = 0;
}

uint32_t ActEulaGetAccepted(const wchar* loginName) {
    HRegKey key = RegKeyOpen(RegKeyCurrentUser(), ACT_EULA_REG_KEY, REG_KEY_READ);
    if (!key) return 0;
    wchar name[ACT_EULA_VALUE_CHARS];
    ActEulaValueName(loginName, name);
    // The result of the read is not checked; the 0 set here stands for no accepted version.
    uint32_t version = 0;
    RegGetDword(key, name, &version);
    RegKeyClose(key);
    return version;
}

bool ActEulaSetAccepted(const wchar* loginName, uint32_t version) {
    HRegKey key = RegKeyCreate(RegKeyCurrentUser(), ACT_EULA_REG_KEY, REG_KEY_ALL_ACCESS);
    wchar name[ACT_EULA_VALUE_CHARS];
    ActEulaValueName(loginName, name);
    // Without a key the write is skipped and the call reports failure.
    const bool stored = key && RegSetDword(key, name, version);
    RegKeyClose(key);
    if (!stored) LogMsg(LOG_ERROR, "ActEulaSetAccepted: version %u cannot be stored; the licence is asked again", version);
    return stored;
}

int32_t ActDlgEulaProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<ActDlgEulaDlg>::Proc(hdr, msg, result);
}

int32_t ActDlgEulaLineProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<ActDlgEulaLine>::Proc(hdr, msg, result);
}
