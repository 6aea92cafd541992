// Param.h: the program's options, parsed once from its command line into flags, strings and numbers that
// every module reads by id.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

// One id space: flags 0..43, strings 44..56, numbers 57..62.
enum : uint32_t {
    PARAM_FLAG_FIRST = 0,
    PARAM_FLAGS = 44,
    PARAM_STRING_FIRST = 44,
    PARAM_STRINGS = 13,
    PARAM_VALUE_FIRST = 57,
    PARAM_VALUES = 6,
    PARAM_STRING_CHARS = 260, // each string, terminator included
};

// Ids of the options (ids without an option are never set by the command line).
enum : uint32_t {
    PARAM_AUTOLOGIN = 1,
    PARAM_BMP = 2,
    PARAM_DIAG = 4,
    PARAM_DSOUND = 5,
    PARAM_IMAGE = 6,
    PARAM_NOFQDN = 9,
    PARAM_FQDN = 10,
    PARAM_LODFULL = 14,
    PARAM_LOG = 15,
    PARAM_MUTE = 18,
    PARAM_NOPATCHUI = 21,
    PARAM_NOSHADERS = 22,
    PARAM_NOSOUND = 23,
    PARAM_NOUI = 24,
    PARAM_OLDFOV = 25,
    PARAM_SMX = 26,
    PARAM_PERF = 27,
    PARAM_MCE = 29,
    PARAM_REPAIR = 30,
    PARAM_RESETMAP = 31,
    PARAM_SNDASIO = 32,
    PARAM_SNDFASTBUF = 33,
    PARAM_SNDWINMM = 34,
    PARAM_UNINSTALL = 37,
    PARAM_UPDATE = 38,
    PARAM_WINDOWED = 40,
    PARAM_PREFRESETLOCAL = 41,
    PARAM_EXIT = 42,
    PARAM_UISIZENORMAL = 43,
    PARAM_AUTHSRV = 45,
    PARAM_CHARACTER = 46,
    PARAM_EMAIL = 47,
    PARAM_MAP = 48,
    PARAM_MOCK = 49,
    PARAM_FRAMEDUMP = 50,
    PARAM_PASSWORD = 51,
    PARAM_PORTALDLL = 54,
    PARAM_PORTAL = 55,
    PARAM_PORT = 57,
    PARAM_FPS = 59,
    PARAM_STRESS = 61,
    PARAM_SAI = 62,
};

// What the parse of the command line found.
enum EParamParse : uint32_t {
    PARAM_PARSE_OK = 0,   // every word was an option of the table (or a response file holding such)
    PARAM_PARSE_HELP = 1, // the first word that is no option asks for help: "-help", "--help", "-?", "/?"
    PARAM_PARSE_BAD = 2,  // a word that is no option, a value that does not fit its option, or a response
                          // file that cannot be read (logged at Error, a secret's value never shown)
};

// Parses the process's command line on the first call; later calls answer the first call's result. Words
// begin with "-" or "/"; values follow "=", ":" or come as the next word; a flag may be followed by "+" or
// "-"; "@file" reads a UTF-16 response file. The parse stops at the first word that is neither, keeping
// the values before it. The password is taken only from a response file or, given as "-", from a line of
// standard input; a password written on the command line itself is refused (logged at Error, without its
// value) and reads empty. Main thread.
EParamParse ParamParse();
// The options the program knows, for the user: a head line and one line per option of the table (with
// "<text>" or "<number>" after an option that takes a value), as UTF-8 lines ending with "\n" in dest
// (cut to fit, always terminated). The bytes written without the terminator. Any thread.
unsigned ParamGetUsage(char* dest, unsigned bytes);

uint32_t ParamGetFlag(uint32_t id);                 // id 0..43, else fatal
const wchar* ParamGetString(uint32_t id);           // id 44..56: never null, empty when not given; else fatal
uint32_t ParamGetValue(uint32_t id);                // id 57..62, else fatal
uint32_t ParamSetFlag(uint32_t id, uint32_t value); // -> 1
uint32_t ParamSetString(uint32_t id, const wchar* text); // -> 1; copied, cut to 259 characters
// Overwrites the stored password with zeros once its one reader has taken it.
void ParamWipePassword();
