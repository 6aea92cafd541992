// UiScreenshot.h: the screenshot key's two halves: raising the scene to its highest detail (and hiding the
// interface) before a frame is drawn, then saving that frame as "vq%03u.jpg" (or ".bmp") in the "Screens"
// folder of the user-data folder and putting every setting back.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

// Numbers a screenshot name can carry ("vq000" to "vq999").
constexpr unsigned UI_SCREENSHOT_NUMBERS = 1000;
// Chat texts: the picture was saved (its path as a string parameter) / no picture could be saved.
constexpr unsigned UI_SCREENSHOT_TEXT_SAVED = 1862;
constexpr unsigned UI_SCREENSHOT_TEXT_FAILED = 1863;

// All calls: the game thread.

// Prepares the next rendered frame for a shot: nothing when a shot already waits. Unless keepInterface,
// hides the interface and agent selection; hides the cursor, holds impostors off, raises reflections and
// terrain quality to 3, shadows to at least 3 and the texture detail (metric 13 of modes 0 and 2) to 0.
void UiScreenshotPrepare(unsigned keepInterface);
// 1 while a prepared shot waits for UiScreenshotWrite.
unsigned UiScreenshotIsWaiting();
// After the prepared frame was presented (the toolkit's broadcast 82): saves it (JPEG, else or with the
// "bmp" option a bitmap under the same number) and tells the chat (texts 1862 / 1863), then undoes what the
// preparation changed. Asserts that a shot waits.
void UiScreenshotWrite();

// The path of the next screenshot in "Screens" of the user-data folder, with ".jpg": 1 and path filled
// (the folder is created when missing), or 0 with path empty when the folder cannot be made, the path would
// not fit in chars, or every number from 1 to 999 is taken (each logged at Error).
unsigned UiScreenshotMakePath(unsigned chars, wchar* path);

// The number the next shot takes, given the names (file name with extension, no folder) of the entries the
// folder lists for "vq???.???": one more than the largest number read, or when that reaches 1000 the lowest
// number from 1 up that no name carries; 0 when none is free. A name's number is the decimal read from the
// last three characters before its extension (digits only, as far as they go; names shorter than that are
// skipped). Pure: any names, any count.
unsigned UiScreenshotChooseNumber(const wchar* const* names, unsigned count);

// Test seam: the user-data folder the screenshots use instead of InGetUserDataPath (null: that one again).
void UiScreenshotTestSetUserDataPath(const wchar* folder);
