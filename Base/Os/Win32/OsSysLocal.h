// OsSysLocal.h: the tables behind the system record and the locale queries, for their tests.
#pragma once

#include "Base/Os/Win32/OsSysInfo.h"

// The DirectX code for the versions of the three libraries ({0, 0}: absent).
uint16_t OsDirectXCode(const OsFileVersion& d3d9, const OsFileVersion& d3d8, const OsFileVersion& ddraw);

// The code page, language and country for a locale name ("ll_CC.codeset@modifier").
unsigned OsCodePageOfLocale(const char* locale);
unsigned OsUserLanguageOfLocale(const char* locale);
int OsHomeRegionOfLocale(const char* locale);
unsigned OsCodePageGroupOf(unsigned codePage);

// The user's time format in the system's pattern letters (HH, H, hh, h, mm, ss, tt) from strftime text,
// and the clock-format flags of such a pattern.
void OsTimePatternOfFormat(const char* format, char* dest, unsigned bytes);
unsigned OsTimeClockFormatOfPattern(const char* pattern);
