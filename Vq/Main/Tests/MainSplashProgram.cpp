// MainSplashProgram.cpp: the program the splash tests' file server hands out as a new program file. Started
// in the client's place, it records that it ran (its arguments, one a line, in "<its path>.ran") and ends.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    FILE* out = fopen((std::string(argv[0]) + ".ran").c_str(), "w");
    if (!out) return 1;
    for (int i = 1; i < argc; ++i) fprintf(out, "%s\n", argv[i]);
    return fclose(out) == 0 ? 0 : 1;
}
