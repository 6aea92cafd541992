// DlgOptGeneral.h: the general page of the options dialog (its page 0): the interface and spoken-audio
// languages, the chat language filter, the clock, the pregame scene, 24 on/off behaviours and three sliders
// (floating text scale, camera field of view and rotation speed). Each control writes its preference at
// once. The language lists show every language's name followed by its own native name, decoded once per
// page by switching the text system's language for a moment; they stay disabled until all eleven arrive.
// The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Child codes of the page: labels 0, 1, 2, 3, 5 and 31 to 33, check boxes 7 to 30, and these.
enum : uint32_t {
    DLG_OPT_GENERAL_CHILD_CLOCK = 4,
    DLG_OPT_GENERAL_CHILD_PREGAME_SCENE = 6,
    DLG_OPT_GENERAL_CHILD_HEADER = 34,
    DLG_OPT_GENERAL_CHILD_LANGUAGE = 35,
    DLG_OPT_GENERAL_CHILD_LANGUAGE_AUDIO = 36,
    DLG_OPT_GENERAL_CHILD_FILTER = 37,
    DLG_OPT_GENERAL_CHILD_FLOATER_SCALE = 38,
    DLG_OPT_GENERAL_CHILD_CAMERA_FOV = 39,
    DLG_OPT_GENERAL_CHILD_CAMERA_ROTATE = 40,
};
// The native names decoded: languages 0..10.
constexpr unsigned DLG_OPT_GENERAL_NATIVE_NAMES = 11;
// The audio list's first item: the audio follows the text language.
constexpr uint32_t DLG_OPT_GENERAL_AUDIO_MATCH_TEXT = 0xFFFF;
// The text shown for a language with its native name: its name, then the native name.
constexpr unsigned DLG_OPT_GENERAL_TEXT_NATIVE = 71289;
// The refusal messages: reason 1 (territory) and 3 (store), each naming the language.
constexpr unsigned DLG_OPT_GENERAL_TEXT_REFUSED_TERRITORY = 1382;
constexpr unsigned DLG_OPT_GENERAL_TEXT_REFUSED_STORE = 40930;
// Child code of the refusal's message box under the root.
constexpr uint32_t DLG_OPT_GENERAL_REFUSAL_BOX = 0x4F500000;

// The page's procedure (base CtlDefProc), the options dialog's page 0.
int32_t DlgOptGeneralProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// Explains a refused language (reasons of UiLanguageTrySet) in a message box on the root: reasons 1 and 3
// are shown, the others are silent. The box's frame, 0 when nothing is shown.
uint32_t DlgOptGeneralShowRefusal(uint32_t reason, uint32_t language);

// Test seam: where the page reads the account's territory (null: the account-server client's).
void DlgOptGeneralSetTerritoryForTest(uint32_t (*territory)());
