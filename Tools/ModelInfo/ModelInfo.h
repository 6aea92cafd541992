// ModelInfo.h: a model file as readable text: its sequences, action points, geosets and materials. Needs the
// default archive and an interactive context (the reader makes the collision geosets).
#pragma once

#include "Base/Rtl/Types.h"

#include <string>

// Loads the model of name (an archive-id path or a disk path) and describes it in *text; false with the
// reason in *text when its files are missing or invalid.
bool ModelInfoPrint(const wchar* name, std::string* text);
