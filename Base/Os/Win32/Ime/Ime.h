// Ime.h: the input method for the game's own text boxes: composition, candidate list, reading string and
// open state taken from the system's input method and handed to the event loop as records.
#pragma once

#include "Base/Os/Win32/Input/OsInput.h"

#include <cstdint>

// Input languages.
enum EImeLang : unsigned {
    IME_LANG_NONE = 0,
    IME_LANG_KOR = 1, // Korean
    IME_LANG_CHT = 2, // Chinese traditional
    IME_LANG_CHS = 3, // Chinese simplified
    IME_LANG_JPN = 4, // Japanese
};

// Records handed to the event loop in an OsMsg's data block. All words 32-bit, little-endian.

// Composition (OS_MSG_IME_COMPOSITION): this header, the whole text (textBytes: characters with the
// terminator, 2 bytes each), then clauseCount clauses of ImeClause.
struct ImeCompositionHdr {
    uint32_t start, end, caret; // composition range and caret, characters
    uint32_t composing;
    uint32_t korean; // the composition is one Korean syllable shown as a block
    uint32_t clauseCount;
    uint32_t textBytes;
    uint32_t clauseBytes;
};
static_assert(sizeof(ImeCompositionHdr) == 32, "composition header layout");
struct ImeClause {
    uint32_t start, end; // characters of the text
    uint32_t attribute;  // 0 input, 1 target converted, 2 converted, 3 target not converted, 4 input error,
                         // 5 fixed converted, 6 other
};
static_assert(sizeof(ImeClause) == 12, "clause layout");
constexpr unsigned IME_MAX_CLAUSES = 256;

// Candidates (OS_MSG_IME_CAND_OPEN, OS_MSG_IME_CAND_CHANGE): fixed size, zero-filled; the shown candidates
// as terminated UTF-16 strings, each at most 255 characters, at most 10.
constexpr unsigned IME_MAX_CANDIDATES = 10;
constexpr unsigned IME_CANDIDATE_CHARS = 255;
struct ImeCandidateRecord {
    uint32_t vertical;
    uint32_t total; // entries in the list
    uint32_t listFlag;
    int32_t selected;     // -1: none to show
    uint32_t first;       // index of the first shown entry
    uint32_t countShown;  // page size
    uint32_t stringCount; // strings written
    uint32_t stringBytes;
    wchar strings[IME_MAX_CANDIDATES * (IME_CANDIDATE_CHARS + 1)];
};
static_assert(sizeof(ImeCandidateRecord) == 5152, "candidate record layout");

// Reading string (OS_MSG_IME_READING): this header, then per character {u16 character, u16 0}.
struct ImeReadingHdr {
    uint32_t horizontal;
    uint32_t chars;
    int32_t errorPos; // -1 when none
    uint32_t bytes;   // chars x 4
};
static_assert(sizeof(ImeReadingHdr) == 16, "reading header layout");

// ImeCommand commands.
enum EImeCommand : unsigned {
    IME_CMD_DISABLE = 0,
    IME_CMD_ENABLE = 1,
    IME_CMD_CLOSE_CANDIDATES = 2, // b = list
    IME_CMD_SELECT_CANDIDATE = 3, // a = candidate, b = list
    IME_CMD_SELECT_AND_PAGE = 4,  // a = candidate, b = list
    IME_CMD_CANCEL_COMPOSITION = 5,
    IME_CMD_COMPLETE_COMPOSITION = 6,
};

// Everything below runs on the render window's thread.

// Before the render window exists: sets up the layer (the text-services framework, when usable, first).
void ImeInit();
// Attaches the layer to the render window; input stays off until IME_CMD_ENABLE.
void ImeAttach(HPlatWindow window);
// From the window's destruction: turns input off and frees the layer's state.
void ImeShutdown(HPlatWindow window);
// Every message before it is queued; may attach a record to *record. True: the window procedure must not
// pass the message on.
bool ImeWindowFilter(OsWinMsg* record);
// The input-method messages into *msg (true when one results). Takes over the record's data block:
// handed on in msg->data or freed.
bool ImeTranslate(const OsWinMsg& record, OsMsg* msg);
// The private messages WM_OS_MSG .. WM_OS_IME_READING_CLOSE, likewise.
bool ImeTranslateApp(const OsWinMsg& record, OsMsg* msg);
// Waits for and takes the next window message; false when it is WM_QUIT. *eaten: the input method keeps
// the key, so it is neither translated nor dispatched.
bool ImeGetMessage(PlatMsg* msg, bool* eaten);
// The focused edit control's text (chars characters, a terminator may follow), selection and rectangle (in
// the window's client pixels; the system's input method places its windows beside it).
void ImeSetText(const wchar* text, unsigned chars);
void ImeSetSelection(unsigned caret, unsigned start, unsigned end);
void ImeSetTextRect(int left, int top, int right, int bottom);
// EImeCommand with its arguments; another command is a fatal assertion.
void ImeCommand(unsigned command, uint32_t a, uint32_t b);
void ImeSetDisplayMode(bool flag);
// EImeLang of a language id. Pure.
unsigned ImeGetLanguage(unsigned languageId);
// Whether the input method keeps the key (virtual key with exactly these modifiers). Pure.
bool ImeIsKeyEaten(unsigned vk, bool ctrl, bool shift);
