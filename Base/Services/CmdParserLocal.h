// CmdParserLocal.h: the command-line parser's reading of response files.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

// Reads the response file at path (a file on disk, never an archive file id) into text (empty on entry) as
// terminated UTF-16 without its byte-order mark. False, logged at Error, when it cannot be opened or does
// not start with a UTF-16 byte-order mark.
bool CmdReadResponseFile(const wchar* path, TArray<wchar>* text);
