/*
 * Reads and edits INI text by loading the whole file into a string and splitting it into lines
 * that remember their byte offsets. Sections and keys are then looked up in that list. A read
 * copies a value or a list of names into the caller's buffer, while a write uses the offsets to
 * splice the original text and then swaps in the new file. No file content is kept between calls,
 * so a later lookup sees what is on disk by then. The integer read goes through the string read,
 * and the WIN.INI calls go through the private-file ones.
 */
#include "platform/win32/profile.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

#include "platform/win32/paths.h"
#include "platform/win32/hostfiles.h"

namespace {

// Windows 95 kept profile files below 64 KB; anything far larger is not a profile file.
constexpr size_t kMaxProfileBytes = 4u << 20;

// Creates each folder on the way to path by calling mkdir on every prefix that ends before a
// slash: "/a/b" gives "/a", then "/a/b". Results are ignored because a folder that already exists
// also makes mkdir fail.
void MakeFolders(const std::string& path) {
    std::string partial;
    // Running one step past the last character lets the final component be created without a
    // trailing slash.
    for (size_t i = 0; i <= path.size(); i++) {
        if ((i == path.size() || path[i] == '/') && !partial.empty()) mkdir(partial.c_str(), 0700);
        if (i < path.size()) partial += path[i];
    }
}

// The variable wins when it is set and not empty, then the state folder, then a folder relative to
// the current one. Folders are created on every call, so even a mere lookup of a bare file name
// can create them.
std::string WindowsFolder() {
    const char* set = std::getenv("PLATFORM_WINDOWS_DIR");
    std::string folder;
    if (set && *set) {
        folder = set;
    } else {
        char state[1024];
        folder = PlatformStateFolder(state, sizeof(state)) ? std::string(state) + "/windows" : "windows";
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // The Windows folder is itself a prefix of this path, so one call makes both.
    MakeFolders(folder + "/SYSTEM");
    return folder;
}

// Success returns the length without the terminator, failure the size with it, so a result below
// outSize means the copy was made. For "/w", outSize 3 copies and returns 2; outSize 2 returns 3
// and leaves out untouched.
UINT CopyFolder(const std::string& folder, LPSTR out, UINT outSize) {
    if (!out || folder.size() + 1 > outSize) return static_cast<UINT>(folder.size() + 1);
    std::memcpy(out, folder.c_str(), folder.size() + 1);
    return static_cast<UINT>(folder.size());
}

// Turns the caller's file name into a host path. On failure path is left as it was.
bool ProfilePath(LPCSTR fileName, std::string& path) {
    if (!fileName || !*fileName) return false;
    std::string name(fileName);
    char resolved[4096];
    if (name.find_first_of("\\/:") == std::string::npos) name = WindowsFolder() + "/" + name;
    if (!PlatformResolvePath(name.c_str(), resolved, sizeof(resolved))) return false;
    path = resolved;
    return true;
}

// False when the file cannot be opened or exceeds the limit, and text is empty in both cases, so
// no cut-off content reaches the parser.
bool ReadWhole(const std::string& path, std::string& text) {
    text.clear();
    FILE* f = PlatformOpenRegularStream(path.c_str());
    if (!f) return false;
    char chunk[4096];
    size_t got;
    bool ok = true;
    while ((got = std::fread(chunk, 1, sizeof(chunk), f)) > 0) {
        // Checked before appending, so text never grows past the limit; a file of exactly that
        // size still passes.
        if (text.size() + got > kMaxProfileBytes) {
            ok = false;
            break;
        }
        text.append(chunk, got);
    }
    std::fclose(f);
    if (!ok) text.clear();
    return ok;
}

// Written beside and renamed over, so a failed write leaves the old file whole.
bool WriteWhole(const std::string& path, const std::string& text) {
    std::string temp = path + ".writing";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    bool ok = text.empty() || std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose stands first so that the stream is closed even after a failed write, and its result
    // counts because buffered bytes may be written only then. The rename runs only when everything
    // before it succeeded.
    ok = std::fclose(f) == 0 && ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(temp.c_str());
    return ok;
}

// The offsets point into the text that was parsed and no longer fit once that text is edited. end
// equals next only for a last line that has no line break.
struct Line {
    size_t start, end, next; // content [start, end) without its line break; next line at next
};

enum LineKind { kBlank, kComment, kSection, kEntry };

struct Parsed {
    Line line;
    LineKind kind;
    std::string name;  // section or key name, trimmed
    std::string value; // entry value, trimmed
};

// The cast to unsigned char matters because isspace is undefined for negative char values. A
// string of blanks comes out empty.
std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) a++;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) b--;
    return s.substr(a, b - a);
}

// Splits the text into lines in file order, leaving out none, so that offsets cover the file
// without gaps. "[a]\r\nk=1" gives a section at start 0, end 3, next 5 and an entry at 5, 8, 8.
std::vector<Parsed> ParseProfile(const std::string& text) {
    std::vector<Parsed> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        // A line ends at CR LF, LF or a lone CR; a writer must see the same lines a reader does.
        size_t end = text.find_first_of("\r\n", pos);
        size_t next = text.size();
        if (end == std::string::npos)
            end = text.size();
        else
            next = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        Parsed p{{pos, end, next}, kBlank, {}, {}};
        std::string content = Trim(text.substr(pos, end - pos));
        if (content.empty()) {
            p.kind = kBlank;
        } else if (content[0] == ';') {
            p.kind = kComment;
        } else if (content[0] == '[') {
            p.kind = kSection;
            size_t close = content.find(']');
            // Without a closing bracket the rest of the line is the name; anything after the
            // bracket is ignored.
            p.name = Trim(content.substr(1, close == std::string::npos ? std::string::npos : close - 1));
        } else {
            p.kind = kEntry;
            size_t eq = content.find('=');
            // Only the first '=' splits, so "a=b=c" has the value "b=c". A line without one is
            // still an entry, with the whole line as its name and an empty value.
            p.name = Trim(content.substr(0, eq));
            if (eq != std::string::npos) p.value = Trim(content.substr(eq + 1));
        }
        lines.push_back(p);
        pos = next;
    }
    return lines;
}

bool SameName(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// Index of the section's header line, or -1.
int FindSection(const std::vector<Parsed>& lines, const char* section) {
    // The first match wins, so a second section of the same name is not consulted.
    for (size_t i = 0; i < lines.size(); i++)
        if (lines[i].kind == kSection && SameName(lines[i].name, section)) return static_cast<int>(i);
    return -1;
}

// One past the section's last line (the next header or the end).
size_t SectionEnd(const std::vector<Parsed>& lines, int header) {
    size_t i = static_cast<size_t>(header) + 1;
    while (i < lines.size() && lines[i].kind != kSection) i++;
    return i;
}

// Stays within the one section, and the first of several equal keys wins.
int FindKey(const std::vector<Parsed>& lines, int header, const char* key) {
    size_t end = SectionEnd(lines, header);
    for (size_t i = static_cast<size_t>(header) + 1; i < end; i++)
        if (lines[i].kind == kEntry && SameName(lines[i].name, key)) return static_cast<int>(i);
    return -1;
}

// A value in matching quotes comes back without them.
std::string Unquote(const std::string& v) {
    // The length test keeps a lone quote character from counting as both ends. Only one pair is
    // removed.
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) return v.substr(1, v.size() - 2);
    return v;
}

DWORD CopyString(const std::string& s, LPSTR out, DWORD outSize) {
    // Also keeps outSize - 1 below from wrapping at zero.
    if (!out || outSize == 0) return 0;
    // A long value is cut to leave room for the terminator: "hello" into 4 bytes becomes "hel",
    // and the result is 3.
    size_t n = s.size() < outSize - 1 ? s.size() : outSize - 1;
    std::memcpy(out, s.data(), n);
    out[n] = 0;
    return static_cast<DWORD>(n);
}

// Names each ended by a zero, the list by one more; cut short, the last two characters are zeros.
DWORD CopyList(const std::vector<std::string>& names, LPSTR out, DWORD outSize) {
    if (!out || outSize == 0) return 0;
    std::string list;
    for (const std::string& n : names) {
        list += n;
        list += '\0';
    }
    // The names "ab" and "c" make 5 bytes with their zeros and need 6 in all, returning 5. With
    // outSize 5 the code below copies 3 bytes, adds two zeros and returns 3.
    if (list.size() + 1 <= outSize) {
        std::memcpy(out, list.data(), list.size());
        out[list.size()] = 0;
        return static_cast<DWORD>(list.size());
    }
    // One byte holds only a single zero, and outSize - 2 would wrap.
    if (outSize < 2) {
        out[0] = 0;
        return 0;
    }
    std::memcpy(out, list.data(), outSize - 2);
    out[outSize - 2] = 0;
    out[outSize - 1] = 0;
    return outSize - 2;
}

// Chooses the break for added lines. A bare LF is used only when the text has LFs and not one CR
// LF; empty and mixed files get CR LF.
std::string LineBreak(const std::string& text) {
    return text.empty() || text.find("\r\n") != std::string::npos || text.find('\n') == std::string::npos
               ? "\r\n"
               : "\n";
}

} // namespace

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR out, DWORD outSize,
                               LPCSTR fileName) {
    std::string path, text;
    // A file that cannot be found or read counts as an empty one, so the caller gets the default
    // or an empty list.
    bool have = ProfilePath(fileName, path) && ReadWhole(path, text);
    std::vector<Parsed> lines = have ? ParseProfile(text) : std::vector<Parsed>();
    if (!section) {
        std::vector<std::string> names;
        for (const Parsed& p : lines)
            if (p.kind == kSection) names.push_back(p.name);
        return CopyList(names, out, outSize);
    }
    int header = FindSection(lines, section);
    if (!key) {
        std::vector<std::string> names;
        if (header >= 0) {
            size_t end = SectionEnd(lines, header);
            for (size_t i = static_cast<size_t>(header) + 1; i < end; i++)
                if (lines[i].kind == kEntry) names.push_back(lines[i].name);
        }
        return CopyList(names, out, outSize);
    }
    int at = header >= 0 ? FindKey(lines, header, key) : -1;
    // A key that is present with an empty value gives an empty string, not the default.
    if (at >= 0) return CopyString(Unquote(lines[static_cast<size_t>(at)].value), out, outSize);
    std::string def = defaultValue ? defaultValue : "";
    while (!def.empty() && def.back() == ' ') def.pop_back();
    return CopyString(def, out, outSize);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
    if (!section || !key) return static_cast<UINT>(defaultValue);
    // A marker default tells a missing key from an empty one: the marker coming back means the
    // caller's default, while an empty value falls through to 0.
    char missing[] = "\x01";
    char value[64];
    GetPrivateProfileStringA(section, key, missing, value, sizeof(value), fileName);
    if (std::strcmp(value, missing) == 0) return static_cast<UINT>(defaultValue);
    const char* p = value;
    bool negative = *p == '-';
    if (negative) p++;
    // Unsigned arithmetic wraps instead of overflowing. "12ab" gives 12, and "-5" gives
    // 0xFFFFFFFB, which is -5 once the caller reads it as signed.
    uint32_t n = 0;
    for (; *p >= '0' && *p <= '9'; p++) n = n * 10u + static_cast<uint32_t>(*p - '0');
    return negative ? 0u - n : n;
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
    if (!section) return !key && !value ? TRUE : FALSE; // all null only flushes, and nothing is cached
    std::string path, text;
    if (!ProfilePath(fileName, path)) return FALSE;
    struct stat st;
    // A missing file goes on with empty text, but one that exists and cannot be read must stop
    // here, or the save would replace its content with just the new entry.
    if (stat(path.c_str(), &st) == 0 && !ReadWhole(path, text)) return FALSE;
    std::vector<Parsed> lines = ParseProfile(text);
    std::string br = LineBreak(text);
    int header = FindSection(lines, section);

    if (!key) {
        // Removing what is not there succeeds without touching or creating the file.
        if (header < 0) return TRUE;
        size_t end = SectionEnd(lines, header);
        size_t from = lines[static_cast<size_t>(header)].line.start;
        // The cut runs up to the next header, so comments and blank lines inside the section go
        // too.
        size_t to = end < lines.size() ? lines[end].line.start : text.size();
        text.erase(from, to - from);
        return WriteWhole(path, text);
    }

    std::string entry = std::string(key) + "=" + (value ? value : "");
    if (header < 0) {
        if (!value) return TRUE;
        // First closes a last line that has no break, then adds a blank line ahead of the new
        // section.
        if (!text.empty() && text.back() != '\n') text += br;
        if (!text.empty()) text += br;
        text += "[" + std::string(section) + "]" + br + entry + br;
        return WriteWhole(path, text);
    }
    int at = FindKey(lines, header, key);
    if (at >= 0) {
        // The reference is into lines, not text, so it survives the edit. Replacing stops at end
        // and keeps the old line break; erasing runs to next and takes the break along.
        const Line& l = lines[static_cast<size_t>(at)].line;
        if (value)
            text.replace(l.start, l.end - l.start, entry);
        else
            text.erase(l.start, l.next - l.start);
        return WriteWhole(path, text);
    }
    if (!value) return TRUE;
    // A new key goes after the section's last non-blank line.
    size_t last = static_cast<size_t>(header);
    size_t end = SectionEnd(lines, header);
    for (size_t i = last + 1; i < end; i++)
        if (lines[i].kind != kBlank) last = i;
    const Line& l = lines[last].line;
    if (l.next == l.end) { // the file ends on this line without a break
        // Without this break the new entry would run on from the last line.
        text += br;
        text += entry + br;
    } else {
        // next is where the following line starts, so blank lines before the next header stay
        // below the new key.
        text.insert(l.next, entry + br);
    }
    return WriteWhole(path, text);
}

DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR out, DWORD outSize) {
    return GetPrivateProfileStringA(section, key, defaultValue, out, outSize, "WIN.INI");
}
UINT GetProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue) {
    return GetPrivateProfileIntA(section, key, defaultValue, "WIN.INI");
}
BOOL WriteProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value) {
    return WritePrivateProfileStringA(section, key, value, "WIN.INI");
}

UINT GetWindowsDirectoryA(LPSTR out, UINT outSize) {
    return CopyFolder(WindowsFolder(), out, outSize);
}
UINT GetSystemDirectoryA(LPSTR out, UINT outSize) {
    return CopyFolder(WindowsFolder() + "/SYSTEM", out, outSize);
}
