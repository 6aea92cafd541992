// ParamLocal.h: the command line's test seams.
#pragma once

#include "Base/Rtl/Types.h"
#include "Vq/Param/Param.h"

// Parses text as the command line (program name not included) instead of the process's, on the first
// parse after ParamResetForTest; its result (a later call answers the first's).
EParamParse ParamParseText(const wchar* text);
// Forgets every value and the parsed mark.
void ParamResetForTest();
// The reader of the "-" password's line (null: standard input). Answers false at the end of the input.
typedef bool (*FParamReadLine)(char* dest, unsigned bytes);
void ParamSetReadLine(FParamReadLine readLine);
