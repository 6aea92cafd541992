// CmdParser.h: the command-line parser: typed options described by a table, values after "=", ":", in the
// same segment or in the next token, positional arguments and response files named after "@".
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"

HANDLE_DECLARE(HCmdParser);

// Flag bits of an option definition.
enum : uint32_t {
    CMD_POSITIONAL_MASK = 0xFF,  // 0: a named option; else a positional argument (no name)
    CMD_POSITIONAL_OPTIONAL = 1, // any nonzero kind but 2: a positional argument that may be left out
    CMD_POSITIONAL_REQUIRED = 2, // a positional argument that must be given
    CMD_TYPE_MASK = 0xFF00,      // the value type:
    CMD_TYPE_SWITCH = 0x0000,    //   on or off: "+" after the name sets 1, "-" sets 0, nothing the default-on
    CMD_TYPE_FLOAT = 0x0100,     //   a 32-bit float
    CMD_TYPE_INT = 0x0200,       //   a signed integer: decimal, "0x" hexadecimal, leading-zero octal
    CMD_TYPE_STRING = 0x0300,    //   a text
    CMD_TYPE_UNSIGNED = 0x0400,  //   an unsigned integer, as CMD_TYPE_INT
    CMD_FLAG_INVERT = 0x20000,   // a switch given alone is set to 0, and its default is 1
    CMD_FLAG_CASE_SENSITIVE = 0x1000000, // the name matches with exact case; else "A".."Z" match "a".."z"
    CMD_FLAG_SECRET = 0x2000000,         // a password: its value never appears in an error text
};

// One row of the caller's option table; the table must outlive the parser (names are kept by pointer).
struct CmdParserDef {
    uint32_t flags;
    const wchar* name; // null for a positional argument
    uint32_t id;       // the caller's number for the option
};

// Error codes of the error procedure, with their message texts.
enum : unsigned {
    CMD_ERROR_INVALID_ARGUMENT = 0, // "Invalid argument: %s" (the token); the token then counts as positional
    CMD_ERROR_INVALID_FILE = 1, // "Invalid file: %s" (a response file that cannot be read); the parse fails
    CMD_ERROR_INVALID_VALUE =
        2,                  // "Argument %s invalid value: %s" (name, value); the option keeps the number read
    CMD_ERROR_TOO_FEW = 3,  // "Too few arguments" (a required positional argument is missing); fails
    CMD_ERROR_TOO_MANY = 4, // "Too many arguments: %s" (a positional token nobody takes); fails
};

// A positional token that no definition takes: nonzero to accept it. Called on the parsing thread.
typedef int (*FCmdPositionalProc)(const wchar* token, void* userData);
// A problem: the message (valid only during the call), its code, the text it is about (the token, file,
// option name; empty for code 3) and the value of code 2 (else null). A secret option's value reads "***",
// and so, when the table has a secret option, does the value after "=" or ":" of an option token echoed by
// codes 0 and 4 (a misspelt name may have been meant for the secret one).
typedef void (*FCmdErrorProc)(const wchar* message, unsigned code, const wchar* text, const wchar* text2,
                              void* userData);

// A parser over count definitions (count > 0). A positional definition with a name, or a named option with an
// empty or no name, asserts. Close it with HandleClose, which frees the values' texts.
HCmdParser CmdParserCreate(const CmdParserDef* defs, unsigned count);

// Parses text, or the process's command line when text is null (its first token, the program, skipped).
// Either procedure may be null. Returns 1 on success, 0 on failure (codes 1, 3 and 4 end the parse at
// once; codes 0 and 2 are reported and the parse goes on). Response files must be UTF-16 text that starts
// with a byte-order mark; they may name further response files, up to CMD_MAX_RESPONSE_DEPTH deep. Values
// set before a failure stay set. One thread at a time per parser.
int CmdParserParse(HCmdParser parser, FCmdPositionalProc positionalProc, FCmdErrorProc errorProc,
                   const wchar* text, void* userData);
constexpr unsigned CMD_MAX_RESPONSE_DEPTH = 8;

// The value of the option with that id: a switch's 0 or 1, or an integer (signed ones as their bits).
// A float or string option, an id that no definition has or a bad handle asserts.
uint32_t CmdParserGet(HCmdParser parser, uint32_t id);
float CmdParserGetFloat(HCmdParser parser, uint32_t id); // a float option's value
const wchar* CmdParserGetString(HCmdParser parser,
                                uint32_t id); // a string option's text (owned by the parser)
