// ActMatrixCard.cpp: the matrix-card challenge: an empty copy of the card's grid with the three cells to
// read marked 1 to 3, and a keypad whose digits change places at every layout.
#include "Vq/Ui/Account/ActLoginSteps.h"

#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Text/Text.h"

#include <algorithm>
#include <utility>

namespace {

// Shows the challenge dialog and hands the entered digits to whoever hosts it. McDialog checks the
// challenge once, at creation, and builds the grid, the keypad, a read-only edit and two buttons
// from it. A digit button notifies the keypad, the keypad notifies the dialog with the digit, and
// the dialog appends it to the edit's text, which is the only place where the entry is stored.
// Submit reads that text back and passes it on with notification 8; cancel sends 7. The grid cells
// share one counted border material.
constexpr unsigned MC_TEXT_TITLE = 58760, MC_TEXT_HINT = 58761, MC_TEXT_SUBMIT = 31;
constexpr unsigned MC_TEXT_CLEAR = 61655;
constexpr uint32_t MC_STYLE_TEXT = 0x100, MC_STYLE_BUTTON = 0x40100, MC_STYLE_EDIT = 0x1000100;
constexpr uint32_t MC_STYLE_PANEL = 0x300, MC_STYLE_CELL_TEXT = 0x24080, MC_STYLE_DIGIT = 0x40000;
constexpr int32_t MC_TEXT_STYLE_TITLE = 7;
// Ten to a side: nine rows and nine columns of the card plus one row and one column of labels. A
// code's tens are its row and its ones its column, so code 0 is the blank corner.
constexpr unsigned MC_GRID_SIDE = 10, MC_CELLS = MC_GRID_SIDE * MC_GRID_SIDE;
// Room for the 31 digits the keypad lets in and their terminator. The local buffers and the edit's
// own limit are a little larger than this.
constexpr unsigned MC_EDIT_CHARS = 32;
// Sent to a cell by McBuildGrid. The message value is the character to show, and the message
// chosen also decides the cell's kind.
constexpr unsigned MC_CELL_MSG_LABEL = 85, MC_CELL_MSG_CHALLENGE = 86;
constexpr uint32_t MC_BORDER_ART = 282827, MC_BORDER_TEXTURE_FLAGS = 48, MC_BORDER_OPERATION = 7;
constexpr uint32_t MC_MATERIAL_FLAGS = 0x20003E0;
constexpr uint32_t MC_LABEL_COLOUR = 0x7F0000FF, MC_CHALLENGE_COLOUR = 0x7F00FF00;
constexpr uint32_t MC_CELL_TYPES = 3;
constexpr float MC_KEY_SIZE = 32.0f, MC_GRID_SIZE = 256.0f, MC_BUTTON_MIN_WIDTH = 120.0f;
constexpr uint32_t MC_PLACE_TITLE = 276, MC_PLACE_GRID = 148, MC_PLACE_BUTTON = 261, MC_PLACE_KEYPAD = 259;

// The border every cell wears: one material while any cell exists.
HGrMaterial s_mcBorder;
// Number of cells alive, over all open grids. It is a plain counter without a lock, since frame
// procedures run on the game thread.
unsigned s_mcCells;

// Only the first cell builds the material; later ones just count. The count goes up before
// anything can fail, so each call pairs with one McBorderRelease even when the texture is missing.
// In that case the border stays null, and no new attempt is made until the count has fallen back
// to zero.
void McBorderAcquire() {
    if (s_mcCells++) return;
    const HGrTexture texture = GrTextureCreateFromFile(UiArtPath(MC_BORDER_ART).text, MC_BORDER_TEXTURE_FLAGS);
    if (!texture) return;
    const uint32_t operation = MC_BORDER_OPERATION, options = 0;
    s_mcBorder = GrMaterialCreate(1, &texture, &operation, &options, nullptr, nullptr, MC_MATERIAL_FLAGS, 0);
    HandleClose(texture);
}

// The last cell to go closes the material and clears the pointer, so the next McBorderAcquire
// starts afresh. A call at count zero does nothing, which keeps the unsigned counter from
// wrapping.
void McBorderRelease() {
    if (!s_mcCells || --s_mcCells) return;
    if (s_mcBorder) HandleClose(s_mcBorder);
    s_mcBorder = nullptr;
}

// Draws by layer: bit 0 of the mask asks for the coloured background, which plain cells lack, and
// bit 1 for the border. Both can be asked for in one message, so the two tests are independent.
void McCellContent(uint32_t cell, const FrameMsgContent& content) {
    const uint32_t type = FrameGetUserData(cell);
    if (type >= MC_CELL_TYPES) ASSERT_TEXT("m_type < TYPES");
    const MathRect rect = {0, 0, content.width, content.height};
    if ((content.layerMask & 1u) && type != ACT_MATRIX_CELL_PLAIN) {
        const uint32_t colour = type == ACT_MATRIX_CELL_LABEL ? MC_LABEL_COLOUR : MC_CHALLENGE_COLOUR;
        // The fill is made for this one drawing and its handle closed straight after it is added,
        // unlike the border, which lives as long as the cells do.
        if (const HGrMaterial fill = GrMaterialCreateColor(&colour)) {
            FrameContentAddMaterial(cell, rect, fill, {0, 0}, {1, 1}, 0, nullptr);
            HandleClose(fill);
        }
    }
    if ((content.layerMask & 2u) && s_mcBorder) FrameContentAddMaterial(cell, rect, s_mcBorder, {0, 0}, {1, 1}, 1, nullptr);
}

// A grid cell: its kind in the user data, child 0 its one character.
int32_t ActMatrixCellProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameCreate(hdr->frameId, MC_STYLE_CELL_TEXT, 0, CtlTextProc, 0, nullptr);
        McBorderAcquire();
        break;
    case FRAME_MSG_DESTROY:
        McBorderRelease();
        break;
    case MC_CELL_MSG_LABEL:
    case MC_CELL_MSG_CHALLENGE: {
        // The character arrives as the message value, and CtlTextSetText wants coded text. Text 8
        // with parameter type 7 wraps a literal; these are the values ActLoginLocal.h names
        // ACT_TEXT_LITERAL and ACT_TEXT_PARAM_LITERAL.
        const wchar text[2] = {(wchar)msg, 0};
        CtlTextSetText(FrameGetChild(hdr->frameId, 0), TextFormat(8, 7, text));
        FrameSetUserData(hdr->frameId,
                         hdr->msgId == MC_CELL_MSG_LABEL ? ACT_MATRIX_CELL_LABEL : ACT_MATRIX_CELL_CHALLENGE);
        // The kind is read only while drawing, so the cell has to be redrawn for its new
        // background to appear.
        FrameContentInvalidate(hdr->frameId);
        return 1;
    }
    case FRAME_MSG_CONTENT:
        McCellContent(hdr->frameId, *(const FrameMsgContent*)msg);
        break;
    case FRAME_MSG_LAYOUT: {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)msg;
        FrameSetRect(FrameGetChild(hdr->frameId, 0), {0, 0}, {layout.width, layout.height});
        break;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// The grid: cells row by row from the top left, each a tenth of the grid.
int32_t ActMatrixGridProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_LAYOUT) {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)msg;
        // The y axis runs upwards, so the row is subtracted from the height. In a 256 x 256 grid a
        // cell is 25.6 wide, and code 23 (row 2, column 3) lands at x = 76.8, y = 256 - 25.6 * 3 =
        // 179.2.
        const float w = layout.width / MC_GRID_SIDE, h = layout.height / MC_GRID_SIDE;
        for (unsigned code = 0; code < MC_CELLS; ++code)
            FrameSetRect(FrameGetChild(hdr->frameId, code),
                         {w * (code % MC_GRID_SIDE), layout.height - h * (code / MC_GRID_SIDE + 1)}, {w, h});
    }
    return FrameCallBaseProc(hdr, msg, result);
}

void McBuildGrid(uint32_t grid, const ActMatrixChallenge* challenge) {
    for (unsigned code = 0; code < MC_CELLS; ++code) FrameCreate(grid, 0, code, ActMatrixCellProc, 0, nullptr);
    for (unsigned i = 1; i < MC_GRID_SIDE; ++i) {
        FrameSendMsg(FrameGetChild(grid, i * MC_GRID_SIDE), MC_CELL_MSG_LABEL, u'0' + i, nullptr);
        FrameSendMsg(FrameGetChild(grid, i), MC_CELL_MSG_LABEL, u'A' + i - 1, nullptr);
    }
    uint32_t codes[3];
    if (!challenge || !ActMatrixChallengeCells(challenge, codes)) return;
    // The marks tell the player the order in which to read the cells. If the challenge names a
    // cell twice, the later number replaces the earlier one.
    for (unsigned j = 0; j < 3; ++j) FrameSendMsg(FrameGetChild(grid, codes[j]), MC_CELL_MSG_CHALLENGE, u'1' + j, nullptr);
}

// The keypad: digits shuffled anew at every layout; the clear button keeps its place.
int32_t ActMatrixKeypadProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    const uint32_t keypad = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // The child code is the digit itself and stays so wherever the button is placed.
        // Notifications can therefore be read without knowing the shuffle.
        for (unsigned digit = 0; digit < 10; ++digit) {
            const wchar label[2] = {(wchar)(u'0' + digit), 0};
            const uint32_t button = FrameCreate(keypad, MC_STYLE_DIGIT, digit, UiCtlBtnProc, 0, nullptr);
            CtlBtnSetText(button, TextFormat(8, 7, label));
        }
        CtlBtnSetText(FrameCreate(keypad, MC_STYLE_DIGIT, ACT_MATRIX_KEYPAD_CLEAR, UiCtlBtnProc, 0, nullptr),
                      TextGet(MC_TEXT_CLEAR));
        break;
    case FRAME_MSG_LAYOUT: {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)msg;
        unsigned slots[10];
        for (unsigned i = 0; i < 10; ++i) slots[i] = i;
        // Swapping keeps slots a permutation of 0 to 9, so two digits never get the same place.
        // The random index must stay below 10, the size of the array.
        for (unsigned i = 0; i < 10; ++i) std::swap(slots[i], slots[RandomRange(0, 10)]);
        // The step from one key to the next: the key's 32 units plus half a text line. Places
        // count from the top left, three to a row, so place 9 stands alone at the left of the
        // fourth row and the clear button fills the two columns beside it.
        const float s = FrameGetTextHeight(keypad) * 0.5f + MC_KEY_SIZE;
        for (unsigned digit = 0; digit < 10; ++digit) {
            const unsigned p = slots[digit];
            FrameSetRect(FrameGetChild(keypad, digit), {s * (p % 3), layout.height - s * (p / 3 + 1)},
                         {MC_KEY_SIZE, MC_KEY_SIZE});
        }
        FrameSetRect(FrameGetChild(keypad, ACT_MATRIX_KEYPAD_CLEAR), {s, layout.height - 4 * s},
                     {MC_KEY_SIZE + s, MC_KEY_SIZE});
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)msg;
        const float h = FrameGetTextHeight(keypad);
        // Three keys and two gaps across, four keys and three gaps down, with a gap of half a text
        // line. At a text height of 16 that is 112 x 152. Change it together with the step used in
        // the layout.
        if (measure.result) *measure.result = {h + 96.0f, 1.5f * h + 128.0f};
        return 1;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyRecord& note = *(const FrameNotifyRecord*)msg;
        if (note.notifyId != CTL_BTN_NOTIFY_CLICKED) break;
        // The keypad speaks its own small protocol to the dialog: 7 with the digit as the first
        // value, 8 for clear.
        if (note.childCode < 10) FrameNotify(keypad, 7, note.childCode, 0);
        else if (note.childCode == ACT_MATRIX_KEYPAD_CLEAR) FrameNotify(keypad, 8, ACT_MATRIX_KEYPAD_CLEAR, 0);
        break;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// Tests for null first, because ActMatrixChallengeCells reads the challenge without checking it.
// The codes are thrown away here; McBuildGrid computes them again when it marks the cells.
bool McChallengeValid(const ActMatrixChallenge* challenge) {
    uint32_t codes[3];
    return challenge && ActMatrixChallengeCells(challenge, codes);
}

class McDialog : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = CtlDefDlgProc; }
    void OnCreate(uintptr_t record) override {
        // The record points at the create parameter, which is itself a pointer, hence the double
        // step. The challenge is used only during this call and not kept. A missing one is treated
        // like an invalid one.
        const ActMatrixChallenge* challenge = record ? *(const ActMatrixChallenge* const*)record : nullptr;
        const uint32_t title = FrameCreate(frameId, MC_STYLE_TEXT, 0, CtlTextProc, (uintptr_t)TextGet(MC_TEXT_TITLE),
                                           nullptr);
        FrameSetTextStyle(title, MC_TEXT_STYLE_TITLE);
        CtlBtnSetText(FrameCreate(frameId, MC_STYLE_BUTTON, ACT_MATRIX_CHILD_CANCEL, UiCtlBtnProc, 0, nullptr),
                      TextGet(TEXT_ID_CANCEL));
        const uint32_t submit = FrameCreate(frameId, MC_STYLE_BUTTON, ACT_MATRIX_CHILD_SUBMIT, UiCtlBtnProc, 0, nullptr);
        CtlBtnSetText(submit, TextGet(MC_TEXT_SUBMIT));
        // Nothing has been entered yet; UpdateSubmit enables the button once the edit holds text.
        FrameEnable(submit, 0);
        const uint32_t edit = FrameCreate(frameId, MC_STYLE_EDIT, ACT_MATRIX_CHILD_EDIT, UiCtlGameEditProc, 0, nullptr);
        // Digits are meant to come from the keypad alone, whose handler below replaces the edit's
        // whole text at each key.
        FrameSendMsg(edit, CTL_EDIT_MSG_SET_READ_ONLY, 1, nullptr);
        CtlEditSetMaxChars(edit, MC_EDIT_CHARS + 1);
        // Child 4 has no name in the header; OnLayout places it by the same number.
        FrameCreate(frameId, MC_STYLE_TEXT, 4, CtlTextProc, (uintptr_t)TextGet(MC_TEXT_HINT), nullptr);
        const uint32_t grid = FrameCreate(frameId, MC_STYLE_PANEL, ACT_MATRIX_CHILD_GRID, ActMatrixGridProc, 0, nullptr);
        const uint32_t keypad =
            FrameCreate(frameId, MC_STYLE_PANEL, ACT_MATRIX_CHILD_KEYPAD, ActMatrixKeypadProc, 0, nullptr);
        if (!McChallengeValid(challenge)) {
            // Why: the challenge comes from the server; a cell off the card marks nothing and leaves only
            // cancel, where a wrong answer could only fail the login.
            LogMsg(LOG_ERROR, "ActMatrixCardProc: a challenge with a cell off the 9 x 9 card; only cancel is offered");
            McBuildGrid(grid, nullptr);
            FrameEnable(keypad, 0);
            m_refused = true;
            return;
        }
        McBuildGrid(grid, challenge);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& note = *(const FrameNotifyRecord*)record;
        const uint32_t edit = FrameGetChild(frameId, ACT_MATRIX_CHILD_EDIT);
        switch (note.childCode) {
        case ACT_MATRIX_CHILD_CANCEL:
            if (note.notifyId == CTL_BTN_NOTIFY_CLICKED) FrameNotify(frameId, 7, 0, 0);
            return;
        case ACT_MATRIX_CHILD_SUBMIT:
            if (note.notifyId == CTL_BTN_NOTIFY_CLICKED && !m_refused) {
                wchar digits[MC_EDIT_CHARS + 1] = {};
                CtlEditGetText(edit, MC_EDIT_CHARS + 1, digits);
                // The digits lie in this function's local buffer, so the receiver has to copy
                // whatever it wants to keep after the notification.
                FrameNotify(frameId, 8, (uintptr_t)digits, 0);
                if (FrameIsValid(edit)) FrameSendMsg(edit, CTL_EDIT_MSG_SET_TEXT, (uintptr_t)u"", nullptr);
                UpdateSubmit();
            }
            return;
        case ACT_MATRIX_CHILD_KEYPAD:
            if (note.notifyId == 7 && note.wparam < 10 && !m_refused) {
                wchar digits[MC_EDIT_CHARS + 2] = {};
                CtlEditGetText(edit, MC_EDIT_CHARS + 1, digits);
                const unsigned length = StrLen(digits);
                // With "12" in the edit and key 7 pressed, the 7 goes to index 2 and the
                // terminator to index 3. The last accepted key finds 30 digits and makes 31;
                // further keys leave the text as it is.
                if (length < ACT_MATRIX_DIGITS_MAX) {
                    digits[length] = (wchar)(u'0' + note.wparam);
                    digits[length + 1] = 0;
                    FrameSendMsg(edit, CTL_EDIT_MSG_SET_TEXT, (uintptr_t)digits, nullptr);
                }
                UpdateSubmit();
            } else if (note.notifyId == 8) {
                FrameSendMsg(edit, CTL_EDIT_MSG_SET_TEXT, (uintptr_t)u"", nullptr);
                FrameEnable(FrameGetChild(frameId, ACT_MATRIX_CHILD_SUBMIT), 0);
            }
            return;
        case ACT_MATRIX_CHILD_EDIT:
            if (note.notifyId == CTL_EDIT_NOTIFY_CHANGED) UpdateSubmit();
            return;
        default:
            return;
        }
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        if (layout.width <= 0 || layout.height <= 0) return;
        const float half = FrameGetTextHeight(frameId) * 0.5f;
        // The rectangle holds edges, not a size: at a text height of 16, a 400 x 500 dialog gives
        // 8, 8, 392, 492. It is handed by pointer from one placement to the next, so the order of
        // the calls is part of the layout.
        MathRect margins = {half, half, layout.width - half, layout.height - half};
        FrameMarginsPlace(Child(0), MC_PLACE_TITLE, &margins, nullptr);
        FrameMarginsShrink(half, FRAME_MARGINS_TOP, &margins);
        FrameMarginsParams grid = {FRAME_MARGINS_INPUT_WIDTH | FRAME_MARGINS_INPUT_HEIGHT, MC_GRID_SIZE, MC_GRID_SIZE, {}, {}};
        FrameMarginsPlace(Child(ACT_MATRIX_CHILD_GRID), MC_PLACE_GRID, &margins, &grid);
        for (uint32_t code : {ACT_MATRIX_CHILD_CANCEL, ACT_MATRIX_CHILD_SUBMIT}) {
            FrameMarginsParams params = {FRAME_MARGINS_INPUT_MIN_WIDTH, MC_BUTTON_MIN_WIDTH, 0, {}, {}};
            FrameMarginsPlace(Child(code), MC_PLACE_BUTTON, &margins, &params);
        }
        FrameMarginsPlace(Child(ACT_MATRIX_CHILD_KEYPAD), MC_PLACE_KEYPAD, &margins, nullptr);
        FrameMarginsShrink(half, FRAME_MARGINS_BOTTOM, &margins);
        FrameMarginsPlace(Child(ACT_MATRIX_CHILD_EDIT), MC_PLACE_BUTTON, &margins, nullptr);
        FrameMarginsShrink(half, FRAME_MARGINS_BOTTOM, &margins);
        FrameMarginsPlace(Child(4), MC_PLACE_BUTTON, &margins, nullptr);
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // One digit is enough to enable submit; the length is not compared with what the challenge
    // expects. A missing edit counts as empty.
    void UpdateSubmit() {
        const uint32_t edit = Child(ACT_MATRIX_CHILD_EDIT);
        FrameEnable(Child(ACT_MATRIX_CHILD_SUBMIT), edit && CtlEditGetTextLength(edit) ? 1 : 0);
    }

    bool m_refused = false;
};

} // namespace

// Converts from the card's 9 x 9 numbering to the grid's 10 x 10 codes, skipping the label row and
// column. Cell 0 becomes 11, cell 40 (row 4, column 4) becomes 55 and cell 80 becomes 99; 81 is
// refused. On false, codes may already hold the cells before the bad one, so callers must not use
// it. The challenge must not be null.
bool ActMatrixChallengeCells(const ActMatrixChallenge* challenge, uint32_t codes[3]) {
    for (unsigned j = 0; j < 3; ++j) {
        const uint32_t cell = challenge->cells[j];
        if (cell >= MATRIX_ROW_COUNT * MATRIX_COLUMN_COUNT) return false;
        codes[j] = (cell / MATRIX_COLUMN_COUNT + 1) * MC_GRID_SIDE + cell % MATRIX_COLUMN_COUNT + 1;
    }
    return true;
}

int32_t ActMatrixCardProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<McDialog>::Proc(hdr, msg, result);
}
