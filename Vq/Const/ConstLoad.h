// ConstLoad.h: loading a table image (ConstImage.h) into the constant tables, all of them or none.
#pragma once

#include "Vq/Const/ConstImage.h"

// Loads every table of every module from the image (bytes of a CONST_IMAGE_TYPE container): each table's
// chunk must be there with a count word equal to the table's count and exactly 4 + count x recordBytes
// bytes, and every table's read must accept its records; only then do all tables commit (start-up sorts and
// derived values run there). Otherwise false, an Error line naming the table and the fault, and the tables
// in use as they were. Start-up thread; the image may be freed afterwards.
bool ConstLoadTables(unsigned bytes, const void* image);

// ConstLoadTables over the image compiled into the program (library VqConstImage, written at build time by
// ThPackConst). False, as above, only when the build embedded a malformed image.
bool ConstLoadBuiltInTables();
// The image compiled into the program (VqConstImage): read-only bytes for the process's lifetime.
const uint8_t* ConstImageBuiltIn(unsigned* bytes);

// Test seam: the module lists ConstLoadTables and ConstImageWritePlaceholder walk, in the image's order,
// instead of the program's own (count modules; null restores the program's own).
typedef ConstTableList (*FConstTables)();
void ConstLoadTestSetModules(const FConstTables* modules, unsigned count);
