// FrameDump.h: the developer's dump of the frame tree, for people and the process tests to read.
#pragma once

#include <cstdint>

// Writes the tree of frames to path (replacing it whole): a head line "frames <sequence> <window width>
// <window height>", then a line a frame, parents before children, of tab-separated fields: id, parent id,
// depth, child code, name hash (hex), 1 when visible in the tree, own opacity, its window rectangle in window
// pixels (left, top, right, bottom), and the texts its content shows now, each ended by "\n" (a backslash
// doubled). False, logged at Error, when the file cannot be written. The toolkit's thread.
bool FrameDumpWrite(const char* path, uint32_t sequence);
