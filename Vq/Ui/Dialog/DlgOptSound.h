// DlgOptSound.h: the sound page of the options dialog (its page 2): the master volume and the five sound
// types' volumes, the sound quality, background muting, stereo optimisation and software 3D sound, the
// speaker configuration of the sound device, a button that restores the sound defaults and an icon with the
// music plug-in's state. Every change goes to the sound engine and to its preference at once. The game
// thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Child codes of the page.
enum : uint32_t {
    DLG_OPT_SOUND_CHILD_HEADER = 0,
    DLG_OPT_SOUND_CHILD_MASTER = 2, // sliders 2, 4, 6, 8, 10, 12 (0..100), each after its label
    DLG_OPT_SOUND_CHILD_MUSIC = 4,
    DLG_OPT_SOUND_CHILD_BACKGROUND = 6,
    DLG_OPT_SOUND_CHILD_EFFECT = 8,
    DLG_OPT_SOUND_CHILD_DIALOG = 10,
    DLG_OPT_SOUND_CHILD_UI = 12,
    DLG_OPT_SOUND_CHILD_MUTE_BACKGROUND = 13, // checked: silent while the window is in the background
    DLG_OPT_SOUND_CHILD_QUALITY = 17,         // 0..4
    DLG_OPT_SOUND_CHILD_STEREO = 18,
    DLG_OPT_SOUND_CHILD_SPEAKERS = 19,
    DLG_OPT_SOUND_CHILD_SOFTWARE_3D = 20,
    DLG_OPT_SOUND_CHILD_DEFAULTS = 21,
    DLG_OPT_SOUND_CHILD_STATUS = 22, // frame name "ZidovodeStatus"; its icon is its child 0
};

// The page's procedure (base CtlDefProc), the options dialog's page 2.
int32_t DlgOptSoundProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The music plug-in's status control: an icon with a tooltip for plug-in states 1 to 3, nothing (and a
// measured size of zero) without a plug-in.
int32_t DlgOptSoundStatusProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The text id that names a speaker class of the sound device (classes 1 to 4; any other: unknown).
unsigned DlgOptSoundSpeakerTextId(unsigned speakerClass);
// The image index of the status icon and its tooltip text for a plug-in state; false for a state that shows
// no icon.
bool DlgOptSoundStatusArt(int pluginState, unsigned* imageIndex, unsigned* tipTextId);
