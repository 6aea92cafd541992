// FileIdCheck.h: the check of a file id that comes from outside (a server's message, a content table) before
// it names an archive file.
#pragma once

#include <cstdint>

// Whether fileId names an archive file (1 to FILE_ID_MAX); when it does not, one Error line names caller and
// the id, and the caller drops what the id came with. Where 0 means "no file", the caller tests for it first.
bool FileIdCheck(const char* caller, uint32_t fileId);
