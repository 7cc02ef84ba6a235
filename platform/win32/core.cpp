#include "platform/win32/core.h"

#include "platform/host/host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

std::string gCommandLine;
DWORD gLastError;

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

// PLATFORM_MSGBOX names the button a headless box takes; a name the box does not have is ignored.
int ScriptedAnswer(UINT type) {
    const char* want = std::getenv("PLATFORM_MSGBOX");
    if (!want || !*want) return DefaultAnswer(type);
    struct Name {
        const char* name;
        int id;
    };
    static const Name kNames[] = {{"ok", IDOK},       {"cancel", IDCANCEL}, {"abort", IDABORT},
                                  {"retry", IDRETRY}, {"ignore", IDIGNORE}, {"yes", IDYES},
                                  {"no", IDNO}};
    static const int kButtons[6][3] = {
        {IDOK, 0, 0},     {IDOK, IDCANCEL, 0},   {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL},
        {IDYES, IDNO, 0}, {IDRETRY, IDCANCEL, 0}};
    unsigned kind = type & 0xF;
    if (kind > 5) kind = 0;
    for (const Name& n : kNames) {
        if (strcasecmp(n.name, want) != 0) continue;
        for (int b : kButtons[kind])
            if (b == n.id) return b;
    }
    return DefaultAnswer(type);
}

} // namespace

// Every box is printed; with a window system and no scripted answer the user also sees it and clicks.
int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    const char* title = caption ? caption : "Error";
    const char* body = text ? text : "";
    std::fprintf(stderr, "[%s] %s\n", title, body);
    std::fflush(stderr);
    const char* scripted = std::getenv("PLATFORM_MSGBOX");
    if ((!scripted || !*scripted) && HostActiveBackend() == HostBackend::Sdl) {
        int clicked = HostMessageBox(title, body, type, DefaultAnswer(type));
        if (clicked) return clicked;
    }
    return ScriptedAnswer(type);
}

void OutputDebugStringA(LPCSTR text) {
    if (!text) return;
    const char* log = std::getenv("PLATFORM_LOG");
    if (!log || !*log) return;
    if (std::strcmp(log, "-") == 0) {
        std::fputs(text, stderr);
        return;
    }
    if (FILE* f = std::fopen(log, "a")) {
        std::fputs(text, f);
        std::fclose(f);
    }
}

void ExitProcess(UINT exitCode) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(static_cast<int>(exitCode));
}

void PlatformSetCommandLine(const char* fullLine) {
    gCommandLine = fullLine ? fullLine : "";
}
LPSTR GetCommandLineA() {
    return gCommandLine.data();
}
DWORD GetLastError() {
    return gLastError;
}
void SetLastError(DWORD error) {
    gLastError = error;
}
