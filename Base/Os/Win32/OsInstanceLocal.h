// OsInstanceLocal.h: the single-instance check's seam for tests: the lock it uses.
#pragma once

#include "Base/Os/Win32/OsInstance.h"

// Test seam: the lock that the check uses (null: the system's).
void OsSingleInstanceSetPlatform(CPlatInstance* platform);
