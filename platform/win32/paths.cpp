/*
 * Turns Windows-style names into host paths and finds the folders that drive letters stand for.
 * PlatformResolvePath picks a starting folder, through DriveFolder when there is a drive letter,
 * then walks the name one component at a time, letting MatchComponent swap in the spelling found
 * on disc. Asking for the state folder or a drive folder also creates it. PlatformNameStaysInside
 * judges a name by its text alone and reads nothing from disc.
 */
#include "platform/win32/paths.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace {

// The size counts the closing null, so "abc" needs 4. When the text does not fit, out is left as
// it was.
bool CopyOut(const std::string& s, char* out, size_t outSize) {
    if (!out || s.size() + 1 > outSize) return false;
    std::memcpy(out, s.c_str(), s.size() + 1);
    return true;
}

// Creates the parents first: "/a/b" makes "/a" and then "/a/b". Results of mkdir are ignored
// because a folder that exists already is the usual case.
void MakeFolders(const std::string& path) {
    std::string partial;
    for (size_t i = 0; i <= path.size(); i++) {
        if (i == path.size() || path[i] == '/') {
            if (!partial.empty()) mkdir(partial.c_str(), 0700);
        }
        if (i < path.size()) partial += path[i];
    }
}

std::string StateFolder() {
    const char* xdg = std::getenv("XDG_STATE_HOME");
    std::string base;
    if (xdg && *xdg) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : "/tmp") + "/.local/state";
    }
    return base + "/brevanox";
}

std::string DriveFolder(char letter) {
    char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    char var[] = "PLATFORM_X_DRIVE";
    // Index 9 is the X of PLATFORM_X_DRIVE, so 'c' reads PLATFORM_C_DRIVE. An empty value counts
    // as unset.
    var[9] = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    const char* set = std::getenv(var);
    std::string folder = set && *set ? std::string(set) : StateFolder() + "/" + std::string(1, lower);
    MakeFolders(folder);
    return folder;
}

// The entry of dir whose name matches want ignoring case; want itself when it exists or nothing matches.
std::string MatchComponent(const std::string& dir, const std::string& want) {
    std::string exact = dir.empty() ? want : (dir == "/" ? "/" + want : dir + "/" + want);
    struct stat st;
    // An exact match wins over one in another case. lstat does not follow links, so a link whose
    // target is gone still counts as existing.
    if (want == "." || want == ".." || lstat(exact.c_str(), &st) == 0) return want;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return want;
    std::string found = want;
    while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, want.c_str()) == 0) {
            found = e->d_name;
            break;
        }
    }
    closedir(d);
    return found;
}

} // namespace

int PlatformStateFolder(char* out, size_t outSize) {
    std::string s = StateFolder();
    MakeFolders(s);
    return CopyOut(s, out, outSize);
}

int PlatformDriveFolder(char letter, char* out, size_t outSize) {
    if (!std::isalpha(static_cast<unsigned char>(letter))) return 0;
    return CopyOut(DriveFolder(letter), out, outSize);
}

int PlatformResolvePath(const char* name, char* out, size_t outSize) {
    if (!name) return 0;
    std::string path(name);
    for (char& c : path)
        if (c == '\\') c = '/';

    std::string result;
    size_t pos = 0;
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        result = DriveFolder(path[0]);
        // The slash after the colon makes no difference: "C:save.dat" and "C:\save.dat" both start
        // at the drive's folder.
        pos = 2;
    } else if (!path.empty() && path[0] == '/') {
        result = "/";
        pos = 1;
    }
    bool trailingSlash = !path.empty() && path.back() == '/';
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        std::string comp = path.substr(pos, end - pos);
        if (!comp.empty()) {
            // The lookup needs the real spelling of the folders before it. With C: at /d,
            // "C:\DATA\New.txt" finds "data" inside /d, then looks for New.txt in /d/data and
            // keeps the name as given if nothing matches.
            std::string matched = MatchComponent(result, comp);
            if (result.empty())
                result = matched;
            else if (result == "/")
                result += matched;
            else
                result += "/" + matched;
        }
        pos = end + 1;
    }
    if (trailingSlash && !result.empty() && result.back() != '/') result += '/';
    if (result.empty() && !path.empty() && path[0] != '/') result = ".";
    return CopyOut(result, out, outSize);
}

int PlatformNameStaysInside(const char* name) {
    if (!name || !*name) return 1;
    if (name[0] == '/' || name[0] == '\\') return 0;
    if (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') return 0;
    int depth = 0;
    const char* p = name;
    while (*p) {
        const char* end = p;
        while (*end && *end != '/' && *end != '\\') end++;
        size_t len = static_cast<size_t>(end - p);
        if (len == 2 && p[0] == '.' && p[1] == '.') {
            // "a/../b" goes through depths 1, 0 and 1 and is accepted; "a/../../b" reaches -1 and
            // is refused, whatever follows.
            if (--depth < 0) return 0;
        } else if (len > 0 && !(len == 1 && p[0] == '.')) {
            depth++;
        }
        p = *end ? end + 1 : end;
    }
    return 1;
}
