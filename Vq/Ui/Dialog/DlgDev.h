// DlgDev.h: the developer tool windows: the sound tuning dialog (the sound engine's 3D distance model, live,
// with the default distances it gives, and a volume offset per sound category) and the text-style viewer
// (every text style with its font, effects, colour and line height, and every named markup colour). Their
// texts are literal, not text ids. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Array.h"

#include <cstdint>

struct ConstTxtStyle;

// ---- Sound tuning dialog ----

// The four tuning values, in the order of their rows.
enum : unsigned {
    DLG_DEV_SOUND_FALL_OFF = 0, // rolloff x 100, 0..300
    DLG_DEV_SOUND_MIN_DIST = 1, // minimum distance, percent of the default distance, 0..100
    DLG_DEV_SOUND_MAX_DIST = 2, // maximum distance, percent of the default distance, 1..1000
    DLG_DEV_SOUND_DEF_DIST = 3, // default distance in feet, 1..500
    DLG_DEV_SOUND_VALUES = 4,
};
constexpr unsigned DLG_DEV_SOUND_CATEGORIES = 23;
// Child codes: value v's name text 3v, slider 3v + 1 and value text 3v + 2; the derived default distances;
// category r's name text 14 + 3r, slider 15 + 3r (-4000..0 millibels) and value text 16 + 3r.
constexpr uint32_t DLG_DEV_SOUND_CHILD_DEF_MIN = 12;
constexpr uint32_t DLG_DEV_SOUND_CHILD_DEF_MAX = 13;
constexpr uint32_t DLG_DEV_SOUND_CHILD_CATEGORY_SLIDER = 15;
constexpr uint32_t DLG_DEV_SOUND_CONTROLS = 83;

// The dialog over the game tip frame; one at a time (a second creation asserts "!s_instance++").
int32_t DlgDevSoundProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// Opens the dialog under parent with the style and child code, or brings the open one forward (wherever it
// is); the dialog's frame.
uint32_t DlgDevSoundOpen(uint32_t parent, uint32_t style = 0, uint32_t childCode = 0);
// A tuning value, and a category's volume offset in millibels (category < DLG_DEV_SOUND_CATEGORIES).
uint32_t DlgDevSoundGetValue(unsigned value);
int32_t DlgDevSoundGetCategoryOffset(unsigned category);
// Test seams: what receives the 3D model (null: SndSet3dParams), and the values back to their start.
void DlgDevSoundTestSet3dParams(void (*set3dParams)(float rolloff, float minFactor, float maxFactor,
                                                    float distanceScale));
void DlgDevSoundTestReset();

// ---- Text-style viewer ----

// Child 0 is the scrolling view; its page, a frame list, holds per text style s its sample (code 2s) and
// description (2s + 1), then each named colour c (code 30 + c).
constexpr uint32_t DLG_DEV_TEXT_CHILD_VIEW = 0;
constexpr unsigned DLG_DEV_TEXT_COLOURS = 15;
constexpr uint32_t DLG_DEV_TEXT_ITEM_COLOUR_FIRST = 30;
constexpr uint32_t DLG_DEV_TEXT_DESCRIPTION_COLOUR = 0xFFC7F0FE;

int32_t DlgDevTextProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// Opens a viewer under parent; its frame.
uint32_t DlgDevTextOpen(uint32_t parent);
// The description of style (its index, font, effects, colour) with its line height, into text (emptied).
void DlgDevTextDescribe(TArray<wchar>* text, const ConstTxtStyle& style, float lineHeight);
// The named colours listed, in order (DLG_DEV_TEXT_COLOURS names).
const wchar* DlgDevTextColourName(unsigned colour);
