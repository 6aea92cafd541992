// PlatProcessLocal.h: the program starts' seam for tests: a procedure that answers in place of starting one.
#pragma once

#include "Platform/Process/PlatProcess.h"

// Test seam: when set, PlatProcessSpawn starts nothing and calls it with its path, argv and mark instead;
// it answers 0 for a program that "runs", else the errno value the start fails with. Null: programs start.
// Set it while no thread starts a program.
typedef int (*FPlatProcessSpawn)(const char* path, const char* const* argv, const char* mark);
void PlatProcessTestSetSpawn(FPlatProcessSpawn spawn);
