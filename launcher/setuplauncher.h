// SetupLauncher: the start program of the graphics board's driver disc. On Windows 95 it expands the
// setup toolkit from the disc folder (where SETUP.INF lies) into a temporary folder and starts the
// toolkit's SETUP95.EXE from there with the disc folder as its argument, unless SETUP.INF says to skip
// a board whose display software is already installed. It shows only message boxes.
#pragma once
#include <cstddef>

#include "platform/win32.h"

constexpr int kSourcePathSize = 270; // the full path of SETUP.INF
constexpr int kFolderValueSize = 50; // TmpDir and InstallDir
constexpr char kDefaultTmpDir[] = "C:\\TARRASEK.01~\\";

struct ToolkitFile {
    const char* source; // in the disc folder
    const char* target; // in the temporary folder
};
constexpr int kToolkitFileCount = 8;
extern const ToolkitFile kToolkitFiles[kToolkitFileCount];

// Source folder + source name expanded into temporary folder + target name; 1, or 0 after the box
// "Can not copy file!".
int ExpandCopyFile(const char* source, const char* target);

// 1 when a TmpDir value is a plain absolute folder: "X:\" and named folders, each ending with "\",
// no "." or "..", no characters a name cannot hold, shorter than kFolderValueSize.
int TmpDirIsPlain(const char* value);

// The setup program's command line: the program, in quotes when it holds a blank, and the disc folder
// as its one argument, bare unless it holds a blank, else quoted so that its final backslash does
// not escape the closing quote.
void BuildSetupCommandLine(const char* program, const char* sourceFolder, char* out, size_t outSize);

// The exit codes, for whoever starts it from a shell: the setup program started, or the skip box
// shown (nothing to do); a refusal or a failure after its box; a word on the command line (a usage
// line; --help ends with 0).
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 64;

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
