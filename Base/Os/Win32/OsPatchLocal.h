// OsPatchLocal.h: the self-patch's seam for tests: files that another process holds.
#pragma once

#include "Base/Os/Win32/OsPatch.h"

// Test seam: while set, opening a path for writing (move false) or moving or deleting a path (move true)
// fails with a sharing violation whenever refuse answers true, as when another process holds the file.
typedef bool (*FOsPatchRefuse)(const wchar* path, bool move);
void OsPatchSetRefuse(FOsPatchRefuse refuse);
