// Product.h: the product's fixed identifiers, used in paths, file names, window titles and protocol fields.
#pragma once

#include "Base/Rtl/Types.h"

// Each returns a constant text with static lifetime (never freed), from any thread.
const wchar* ProductShortName();   // u"Vq": the program's, log's and archives' file names
const wchar* ProductName();        // u"Tarnholm"
const char* ProductCode();         // "vq1": the game code sent to the account and login servers
const wchar* ProductCodeWide();    // u"vq1"
const wchar* ExeGetProductTitle(); // u"Tarnholm Ashbound": window captions and the single-instance check

unsigned ExeGetBuildNumber(); // 38153
unsigned ExeGetProgramId();   // 1
