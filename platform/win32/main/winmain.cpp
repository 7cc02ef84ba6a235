// The Linux entry point: re-joins the arguments into a Windows command line (quoting a word that
// holds a blank or is empty) and hands it to the program's WinMain, whose own splitting rules apply.
#include <string>

#include "platform/win32/core.h"

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

static void AppendWord(std::string& line, const char* word) {
    if (!line.empty()) line += ' ';
    bool quote = !*word || std::string(word).find_first_of(" \t") != std::string::npos;
    if (quote) line += '"';
    line += word;
    if (quote) line += '"';
}

int main(int argc, char** argv) {
    std::string args;
    for (int i = 1; i < argc; i++) AppendWord(args, argv[i]);
    std::string full;
    AppendWord(full, argc > 0 ? argv[0] : "program");
    if (!args.empty()) full += ' ' + args;
    PlatformSetCommandLine(full.c_str());
    static int instanceTag;
    return WinMain(reinterpret_cast<HINSTANCE>(&instanceTag), nullptr, args.data(), 1);
}
