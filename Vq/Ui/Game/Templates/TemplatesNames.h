// TemplatesNames.h: the text rules the template windows share: the order of names in the templates list
// (decimal digit runs by their value) and the chat text that carries a template as "[name;code]". No state.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

// Characters of the name that goes into a chat text.
constexpr unsigned TEMPLATES_CHAT_NAME_CHARS = 260;

// Negative, 0 or positive as a sorts before, with or after b: runs of the decimal digits 0-9 compare by their
// value (leading zeros do not count, runs of any length), other characters by code. Both non-null.
// Why not the controls' natural order: it reads a leading 0 as octal and 0x as hexadecimal, which puts a
// typed "010" before "9".
int TemplatesNameCompare(const wchar* a, const wchar* b);

// The chat text of a template: "[name;code]" with the name cut to TEMPLATES_CHAT_NAME_CHARS characters
// (never between the halves of a surrogate pair) and its '[', ']' and ';' dropped, so the receivers read
// one link. name and code may be null (empty). Returns dest's text.
const wchar* TemplatesChatText(const wchar* name, const wchar* code, TArray<wchar>* dest);
