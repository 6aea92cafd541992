// FrameDump.h: the developer's dump of the frame tree, for people and the process tests to read.
#pragma once

#include <cstdint>

// Writes the tree of frames to path (replacing it whole): a head line "frames <sequence> <window width>
// <window height>", then a line a frame, parents before children, of tab-separated fields: id, parent id,
// depth, child code, name hash (hex), 1 when visible in the tree, own opacity, its window rectangle in window
// pixels (left, top, right, bottom), the part of that rectangle its clipping ancestors (a scrolled view, a
// 3D view; not the screen) leave shown (the same pixels; right on left, bottom on top, when none), and the
// texts its content shows now, each ended by "\n" (a backslash doubled); last the caller's lines in more,
// as given (null: none), each beginning with a word, where a frame's line begins with a digit. False, logged
// at Error, when the file cannot be written. The toolkit's thread.
bool FrameDumpWrite(const char* path, uint32_t sequence, const char* more = nullptr);
