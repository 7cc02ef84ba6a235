/*
 * Covers message boxes, beeps, the command line, the last error and process exit. A message box
 * takes its answer from a script, an environment list, the user or its default button, in that
 * order of preference. Boxes and beeps are also recorded in gBoxes, which the test functions read
 * and clear.
 */
#include "platform/win32/core.h"

#include "platform/host/host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "platform/win32/testing.h"

namespace {

std::string gCommandLine;
DWORD gLastError;

// Bits 8-9 hold the default button's index: MB_YESNOCANCEL | MB_DEFBUTTON2 is 0x103, so def is 1
// and the answer IDNO. An index the box has no button for falls to the last choice listed in its
// case.
int DefaultAnswer(UINT type) {
    int def = (type >> 8) & 3;
    switch (type & 0xF) {
    case MB_OKCANCEL:
        return def == 1 ? IDCANCEL : IDOK;
    case MB_ABORTRETRYIGNORE:
        return def == 0 ? IDABORT : def == 1 ? IDRETRY : IDIGNORE;
    case MB_YESNOCANCEL:
        return def == 0 ? IDYES : def == 1 ? IDNO : IDCANCEL;
    case MB_YESNO:
        return def == 1 ? IDNO : IDYES;
    case MB_RETRYCANCEL:
        return def == 1 ? IDCANCEL : IDRETRY;
    default:
        return IDOK;
    }
}

// The answers of boxes nobody can click: a comma-separated list of button names, one a box, the
// last repeating. The test's script stands in for PLATFORM_MSGBOX while set; a new list starts again
// from its first answer.
struct BoxScript {
    bool scripted;
    std::string script;
    std::string seen; // the list the next box's position counts in
    size_t next;
    std::vector<PlatformMessageBoxRecord> boxes;
    std::vector<PlatformBeepRecord> beeps;
};
BoxScript gBoxes;
// Past this many records boxes are still answered and beeps still succeed, but nothing more is
// stored.
constexpr size_t kMaxRecords = 256;

// Each call uses up one position: "yes,no" gives yes, no, no and so on. The environment is read
// anew every time, so a changed list takes effect at the next box.
std::string NextAnswerName() {
    const char* env = std::getenv("PLATFORM_MSGBOX");
    std::string list = gBoxes.scripted ? gBoxes.script : env ? env : "";
    if (list != gBoxes.seen) gBoxes.seen = list, gBoxes.next = 0;
    std::vector<std::string> names;
    size_t from = 0;
    for (;;) {
        // Names are not trimmed: "yes, no" yields " no", which matches no button. The loop adds at
        // least one name even for an empty list, so names.size() - 1 below cannot wrap.
        size_t comma = list.find(',', from);
        names.push_back(list.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    size_t at = gBoxes.next < names.size() ? gBoxes.next : names.size() - 1;
    ++gBoxes.next;
    return names[at];
}

// A name the box does not have is ignored: the box takes its default button.
int ScriptedAnswer(UINT type, const std::string& want) {
    if (want.empty()) return DefaultAnswer(type);
    struct Name {
        const char* name;
        int id;
    };
    static const Name kNames[] = {{"ok", IDOK},       {"cancel", IDCANCEL}, {"abort", IDABORT},
                                  {"retry", IDRETRY}, {"ignore", IDIGNORE}, {"yes", IDYES},
                                  {"no", IDNO}};
    // Rows follow the numeric order of the box types, MB_OK (0) to MB_RETRYCANCEL (5); the zeros
    // are padding and equal no button id.
    static const int kButtons[6][3] = {
        {IDOK, 0, 0},     {IDOK, IDCANCEL, 0},   {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL},
        {IDYES, IDNO, 0}, {IDRETRY, IDCANCEL, 0}};
    unsigned kind = type & 0xF;
    if (kind > 5) kind = 0;
    for (const Name& n : kNames) {
        if (strcasecmp(n.name, want.c_str()) != 0) continue;
        for (int b : kButtons[kind])
            if (b == n.id) return b;
    }
    return DefaultAnswer(type);
}

void Copy(char* out, size_t size, const char* text) {
    std::snprintf(out, size, "%s", text);
}

} // namespace

// Every box is printed; with a window system and no scripted answer the user also sees it and clicks.
int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    const char* title = caption ? caption : "Error";
    const char* body = text ? text : "";
    std::fprintf(stderr, "[%s] %s\n", title, body);
    std::fflush(stderr);
    // Taken before the window system is asked, so every box moves the list on, whoever answers it.
    std::string want = NextAnswerName();
    int answer = 0;
    if (want.empty() && !gBoxes.scripted && HostActiveBackend() == HostBackend::Sdl)
        answer = HostMessageBox(title, body, type, DefaultAnswer(type));
    // 0 is no button id and marks a box still unanswered, including when the host's box returned
    // 0.
    if (!answer) answer = ScriptedAnswer(type, want);
    if (gBoxes.boxes.size() < kMaxRecords) {
        PlatformMessageBoxRecord r{};
        Copy(r.text, sizeof r.text, body);
        Copy(r.caption, sizeof r.caption, title);
        r.type = type;
        r.answer = answer;
        gBoxes.boxes.push_back(r);
    }
    return answer;
}

BOOL Beep(DWORD frequency, DWORD duration) {
    // The first field tells the two kinds apart: 0 for Beep, 1 for MessageBeep, whose type sits in
    // the second field.
    if (gBoxes.beeps.size() < kMaxRecords) gBoxes.beeps.push_back({0, frequency, duration});
    return TRUE;
}

BOOL MessageBeep(UINT type) {
    if (gBoxes.beeps.size() < kMaxRecords) gBoxes.beeps.push_back({1, type, 0});
    return TRUE;
}

// Null hands control back to PLATFORM_MSGBOX. Setting seen and next here makes even an identical
// list start over, which the comparison in NextAnswerName would not notice. Boxes already recorded
// stay.
void PlatformTestScriptMessageBoxes(const char* answers) {
    gBoxes.scripted = answers != nullptr;
    gBoxes.script = answers ? answers : "";
    gBoxes.seen = gBoxes.script;
    gBoxes.next = 0;
}

int PlatformTestMessageBoxCount() {
    return static_cast<int>(gBoxes.boxes.size());
}
// Valid until another box is recorded or the records are cleared.
const PlatformMessageBoxRecord* PlatformTestMessageBoxes() {
    return gBoxes.boxes.data();
}
int PlatformTestBeepCount() {
    return static_cast<int>(gBoxes.beeps.size());
}
const PlatformBeepRecord* PlatformTestBeeps() {
    return gBoxes.beeps.data();
}
// Clears records only; the position in the answer list is kept.
void PlatformTestClearBoxesAndBeeps() {
    gBoxes.boxes.clear();
    gBoxes.beeps.clear();
}

void OutputDebugStringA(LPCSTR text) {
    HostTrace(text);
}

void ExitProcess(UINT exitCode) {
    std::fflush(stdout);
    std::fflush(stderr);
    // std::exit also runs atexit handlers and static destructors before the process ends.
    std::exit(static_cast<int>(exitCode));
}

void PlatformSetCommandLine(const char* fullLine) {
    gCommandLine = fullLine ? fullLine : "";
}
// Points into the stored string itself, so a caller's edits persist, and PlatformSetCommandLine
// may invalidate the pointer.
LPSTR GetCommandLineA() {
    return gCommandLine.data();
}
// One value serves the whole process, where Windows keeps one for each thread. Reading does not
// clear it.
DWORD GetLastError() {
    return gLastError;
}
void SetLastError(DWORD error) {
    gLastError = error;
}
