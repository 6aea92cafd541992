// PlatShell.cpp: the XDG folders for launchers and data, and launcher files written by the desktop-entry
// rules for escaping values and command lines.
#include "Platform/Shell/PlatShell.h"

#include "Base/Rtl/Array.h"
#include "Platform/Error/PlatError.h"
#include "Platform/Path/PlatPath.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// text + more + "/" (when missing) into dest: bytes without the terminator, 0 (dest empty) when too long.
unsigned Folder(char* dest, unsigned bytes, const char* text, size_t textBytes, const char* more) {
    // The sum is taken first, but nothing is written until the checks below pass. For text
    // "/home/u/" (8 bytes) and more ".local/share" (12) total is 20, the last character is no
    // slash, so one is added and 21 is returned. With an empty more, the last character of text
    // decides.
    const size_t b = strlen(more);
    const size_t total = textBytes + b;
    const bool slash = total && (b ? more[b - 1] : text[textBytes - 1]) != '/';
    // With no room at all not even the terminator may be written, so dest is left alone.
    if (!bytes) return 0;
    // Using >= keeps one byte for the terminator: a result of 21 bytes needs a buffer of at least
    // 22. An empty text is refused as well, which is how callers clear dest and return 0 in one
    // call.
    if (!textBytes || textBytes >= bytes || b >= bytes || total + (slash ? 1 : 0) >= bytes) {
        dest[0] = 0;
        return 0;
    }
    // Exactly textBytes are copied, so text may be a slice of a longer string, as in DataDirs.
    // memcpy needs text and dest to be separate buffers, hence the callers' local folder arrays.
    memcpy(dest, text, textBytes);
    memcpy(dest + textBytes, more, b);
    if (slash) dest[total] = '/';
    dest[total + (slash ? 1 : 0)] = 0;
    return (unsigned)(total + (slash ? 1 : 0));
}

// The XDG rules take an environment folder only when it is absolute.
const char* AbsoluteXdgEnv(const char* name) {
    // An unset, empty or relative value gives null, so the caller goes on to its default.
    const char* value = getenv(name);
    return value && value[0] == '/' ? value : nullptr;
}

unsigned DataHome(char* dest, unsigned bytes, const char* more) {
    if (const char* data = AbsoluteXdgEnv("XDG_DATA_HOME")) {
        char folder[PLAT_PATH_NATIVE_BYTES];
        // This first pass only adds the slash the variable usually lacks: "/data" becomes
        // "/data/", and the second pass makes "/data/applications/" of it. A value that is too
        // long ends in an empty dest, not in the default under the home folder.
        const unsigned length = Folder(folder, sizeof(folder), data, strlen(data), "");
        return length ? Folder(dest, bytes, folder, length, more) : Folder(dest, bytes, "", 0, "");
    }
    char home[PLAT_PATH_NATIVE_BYTES];
    const unsigned length = PlatPathGetHomeDir(home, sizeof(home));
    if (!length) return Folder(dest, bytes, "", 0, "");
    char data[PLAT_PATH_NATIVE_BYTES];
    // The suffix is joined without a separator, so the home folder has to end with "/" already.
    const unsigned dataLength = Folder(data, sizeof(data), home, length, ".local/share");
    return dataLength ? Folder(dest, bytes, data, dataLength, more) : Folder(dest, bytes, "", 0, "");
}

// The first absolute entry of $XDG_DATA_DIRS, else "/usr/local/share".
unsigned DataDirs(char* dest, unsigned bytes, const char* more) {
    const char* dirs = getenv("XDG_DATA_DIRS");
    // An unset or empty variable skips the loop and reaches the default. For
    // "rel::/usr/share:/opt" the relative and the empty entry are passed over and "/usr/share" is
    // taken.
    for (const char* at = dirs; at && *at;) {
        const char* end = strchr(at, ':');
        const size_t length = end ? (size_t)(end - at) : strlen(at);
        if (length && at[0] == '/') {
            char folder[PLAT_PATH_NATIVE_BYTES];
            const unsigned folderLength = Folder(folder, sizeof(folder), at, length, "");
            // The first absolute entry decides even when it does not fit: the result is then 0 and
            // later entries are not tried.
            return folderLength ? Folder(dest, bytes, folder, folderLength, more)
                                : Folder(dest, bytes, "", 0, "");
        }
        // After the last entry this lands on the terminator, which ends the loop.
        at = end ? end + 1 : at + length;
    }
    // The 17 is the length of the literal, its closing slash included; keep the two in step.
    return Folder(dest, bytes, "/usr/local/share/", 17, more);
}

bool IsFolder(const char* path) {
    struct stat info;
    // stat follows symbolic links, so a link to a folder counts as one.
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// The desktop named in the user-dirs file: XDG_DESKTOP_DIR="$HOME/..." or an absolute path.
unsigned Desktop(char* dest, unsigned bytes) {
    char home[PLAT_PATH_NATIVE_BYTES];
    const unsigned homeLength = PlatPathGetHomeDir(home, sizeof(home));
    if (!homeLength) return Folder(dest, bytes, "", 0, "");
    unsigned length = 0;
    char config[PLAT_PATH_NATIVE_BYTES];
    char path[PLAT_PATH_NATIVE_BYTES];
    const unsigned configLength = PlatPathGetConfigDir(config, sizeof(config));
    // sizeof counts the terminator, so the whole path is known to fit before the two copies. The
    // file name follows directly, which relies on the configuration folder ending with "/".
    if (configLength && configLength + sizeof("user-dirs.dirs") <= sizeof(path)) {
        memcpy(path, config, configLength);
        memcpy(path + configLength, "user-dirs.dirs", sizeof("user-dirs.dirs"));
        if (FILE* file = fopen(path, "re")) {
            char line[1024];
            const char key[] = "XDG_DESKTOP_DIR=\"";
            // The search stops at the first line that gives a folder; a relative value leaves
            // length at 0 and the next lines are still looked at.
            while (!length && fgets(line, sizeof(line), file)) {
                if (strncmp(line, key, sizeof(key) - 1) != 0) continue;
                char* value = line + sizeof(key) - 1;
                char* quote = strchr(value, '"');
                // A value without its closing quote ends the search, and the default below
                // applies.
                if (!quote) break;
                *quote = 0;
                // The six characters "$HOME/" are replaced by the home folder, which brings its
                // own slash: "$HOME/Work" gives "/home/u/Work/", and a bare "$HOME/" gives the
                // home folder itself.
                if (strncmp(value, "$HOME/", 6) == 0)
                    length = Folder(dest, bytes, home, homeLength, value + 6);
                else if (value[0] == '/')
                    length = Folder(dest, bytes, value, strlen(value), "");
            }
            fclose(file);
        }
    }
    if (!length) length = Folder(dest, bytes, home, homeLength, "Desktop");
    // The check covers the configured folder and the default alike. A configured desktop that does
    // not exist gives 0 and does not fall back to "Desktop"; dest is emptied again because it
    // already holds the path.
    if (length && !IsFolder(dest)) return Folder(dest, bytes, "", 0, "");
    return length;
}

// A desktop-entry string value: backslash and the control characters escaped, a leading blank kept.
void AppendValue(TArray<char>* out, const char* text) {
    for (const char* at = text; *at; ++at) {
        switch (*at) {
        case '\\':
            out->Add("\\\\", 2);
            break;
        case '\n':
            out->Add("\\n", 2);
            break;
        case '\t':
            out->Add("\\t", 2);
            break;
        case '\r':
            out->Add("\\r", 2);
            break;
        case ' ':
            // Only a blank in first place needs the escape, since readers drop blanks after the
            // "="; later ones are written as they are.
            if (at == text)
                out->Add("\\s", 2);
            else
                out->Add(' ');
            break;
        default:
            out->Add(*at);
            break;
        }
    }
}

// One argument of an Exec line: quoted when it holds a reserved character, with the characters that
// stay special inside quotes escaped; "%" doubled so that it is never a field code.
void AppendArgument(TArray<char>* line, const char* argument) {
    // An empty argument is quoted too, because without the quotes it would vanish from the command
    // line. "a b" in becomes one quoted argument, while 50% stays unquoted and becomes 50%%.
    const bool quote = !argument[0] || strpbrk(argument, " \t\n\"'\\><~|&;$*?#()`") != nullptr;
    if (quote) line->Add('"');
    for (const char* at = argument; *at; ++at) {
        // strchr would also match a terminator, but the loop ends before one gets here. The
        // backslash is added only inside quotes, where it has its meaning.
        if (quote && strchr("\"`$\\", *at)) line->Add('\\');
        if (*at == '%') line->Add('%');
        line->Add(*at);
    }
    if (quote) line->Add('"');
}

bool WriteEntry(const char* path, const TArray<char>& text) {
    // The process's umask narrows 0666. O_TRUNC drops the old content at once, so a later failure
    // cannot bring an earlier launcher back.
    const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file < 0) {
        PlatErrorSetLastFromErrno();
        return false;
    }
    const char* at = text.Ptr();
    unsigned left = text.Count();
    while (left) {
        const ssize_t written = write(file, at, left);
        // An interrupted call wrote nothing, so the same bytes are tried again.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // The error is recorded before close and unlink, either of which may change errno.
            PlatErrorSetLastFromErrno();
            close(file);
            unlink(path);
            return false;
        }
        // write may take only part of the bytes; the loop goes on with the rest.
        at += written;
        left -= (unsigned)written;
    }
    // Some file systems report a failed write only at close, so this result decides success too.
    if (close(file) != 0) {
        PlatErrorSetLastFromErrno();
        unlink(path);
        return false;
    }
    return true;
}

// The key is written as given, with its "="; only the value is escaped, so the newline added here
// is the only raw one.
void AppendLine(TArray<char>* out, const char* key, const char* value) {
    out->Add(key, (unsigned)strlen(key));
    AppendValue(out, value);
    out->Add('\n');
}

} // namespace

unsigned PlatShellGetFolder(unsigned folder, char* dest, unsigned bytes) {
    switch (folder) {
    case PLAT_SHELL_APPS_ALL_USERS:
        return DataDirs(dest, bytes, "applications");
    case PLAT_SHELL_APPS_USER:
        return DataHome(dest, bytes, "applications");
    case PLAT_SHELL_DESKTOP_USER:
        return Desktop(dest, bytes);
    case PLAT_SHELL_DATA_USER:
        return DataHome(dest, bytes, "");
    default:
        return Folder(dest, bytes, "", 0, "");
    }
}

bool PlatShellWriteLauncher(const char* path, const char* nameUtf8, const char* target,
                            const char* const* args) {
    // Why: the command line is built by the quoting rules and then escaped once more as a value, so no
    // name or argument can add a field code, a second command or a line of its own.
    TArray<char> exec;
    AppendArgument(&exec, target);
    // A null args means no arguments; otherwise the list ends at its first null pointer.
    for (const char* const* arg = args; arg && *arg; ++arg) {
        exec.Add(' ');
        AppendArgument(&exec, *arg);
    }
    // AppendValue reads up to a terminator, which the array does not have by itself.
    exec.Add('\0');
    TArray<char> text;
    const char head[] = "[Desktop Entry]\nType=Application\n";
    text.Add(head, sizeof(head) - 1);
    AppendLine(&text, "Name=", nameUtf8);
    // Both layers show in an argument $x: quoting makes "\$x" with its quotes, and the value
    // escaping doubles the backslash to "\\$x". A reader undoes them in the opposite order.
    AppendLine(&text, "Exec=", exec.Ptr());
    const char tail[] = "Terminal=false\n";
    text.Add(tail, sizeof(tail) - 1);
    return WriteEntry(path, text);
}

bool PlatShellWriteLink(const char* path, const char* nameUtf8, const char* url) {
    TArray<char> text;
    const char head[] = "[Desktop Entry]\nType=Link\n";
    text.Add(head, sizeof(head) - 1);
    AppendLine(&text, "Name=", nameUtf8);
    // An address gets the value escaping only. It is no command line, so "%" stays single and no
    // quotes are added.
    AppendLine(&text, "URL=", url);
    return WriteEntry(path, text);
}

bool PlatShellProbeFolder(const char* folder) {
    int file = open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    // These three errors mean that unnamed files are not supported here; EISDIR comes from kernels
    // that do not know the flag. Others, such as a denied permission, are final and skip the
    // second try.
    if (file < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: a named one, removed at once.
        char path[PLAT_PATH_NATIVE_BYTES];
        // snprintf returns the length the whole path needs, so a value of sizeof(path) or more
        // means it was cut.
        if (snprintf(path, sizeof(path), "%s/.probe-XXXXXX", folder) >= (int)sizeof(path)) {
            PlatErrorSetLast(PLAT_ERROR_FILENAME_TOO_LONG);
            return false;
        }
        file = mkostemp(path, O_CLOEXEC);
        // The name goes while the descriptor is still open; the file itself ends with the close
        // below.
        if (file >= 0) unlink(path);
    }
    if (file < 0) {
        PlatErrorSetLastFromErrno();
        return false;
    }
    close(file);
    return true;
}
