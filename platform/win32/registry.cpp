/*
 * Keeps a registry in memory and mirrors it in a text file. The first call that needs the keys
 * loads the file into one shared state, and later calls work on that copy until a reload drops it.
 * Changes to keys or values rewrite the whole file before the call returns. Keys form a flat list
 * searched by full path, and an open handle is the address of a slot in a fixed table that holds
 * such a path, so a call goes from handle to path to key. The state takes no lock of its own, so
 * calls must not overlap.
 */
#include "platform/win32/registry.h"

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

#include "platform/win32/paths.h"
#include "platform/win32/hostfiles.h"

// The file is one section per key and one line per value:
//   [HKEY_LOCAL_MACHINE\Software\Maker]
//   name=type:hex bytes
// Names are percent-escaped so that any byte survives; data is kept as hex, so a text stored without
// its terminator reads back exactly as it was stored.
namespace {

constexpr int kMaxOpenKeys = 64;
// Holds for one value's data, both when it is set and when the file is loaded.
constexpr size_t kMaxValueBytes = 1 << 20;
// Limits each component of a key path and each value name passed in, not the path as a whole.
constexpr size_t kMaxName = 255;

// An empty name is the key's unnamed value, which callers reach with a null or empty name.
struct RegValue {
    std::string name;
    DWORD type;
    std::vector<BYTE> data;
};

struct RegKey {
    std::string path; // "HKEY_LOCAL_MACHINE\Software\Maker", as first created
    std::vector<RegValue> values;
};

// Holds the path rather than a pointer to the key, because the key list may move its elements as
// it grows and is emptied by a reload.
struct OpenKey {
    bool used;
    std::string path;
};

// open[i] and handles[i] belong together: the address of handles[i] is what the caller receives,
// and open[i] says what it stands for. openCount equals the number of used slots.
struct RegistryState {
    bool loaded;
    std::vector<RegKey> keys;
    OpenKey open[kMaxOpenKeys];
    HKEY__ handles[kMaxOpenKeys];
    int openCount;
};

// The braces zero the state, so it starts out unloaded with all slots free. Being static, it never
// moves, which keeps the handle addresses valid.
RegistryState& State() {
    static RegistryState s{};
    return s;
}

struct RootName {
    HKEY key;
    const char* name;
};
// These handles are matched by value and take no slot in the table.
const RootName kRoots[] = {{HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},
                           {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
                           {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
                           {HKEY_USERS, "HKEY_USERS"},
                           {HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG"}};

// An empty result means no place for the file is known, and Save treats it as a failure.
std::string FilePath() {
    const char* set = std::getenv("PLATFORM_REGISTRY");
    if (set && *set) return set;
    char folder[1024];
    if (!PlatformStateFolder(folder, sizeof folder)) return "";
    return std::string(folder) + "/registry.ini";
}

bool SamePath(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Escapes the characters that would confuse the reader: brackets frame a key, '=' ends a value
// name, '%' starts an escape, and a line break would split the line. "a=b" becomes "a%3Db". The
// backslash stays, since it separates path components, and so does ':', which is only looked for
// after the '='.
std::string EscapeName(const std::string& s) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x20 || c > 0x7E || c == '%' || c == '=' || c == '[' || c == ']') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reverses EscapeName and also takes lower-case digits. On false, out may hold part of the name.
bool UnescapeName(const std::string& s, std::string& out) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Both digits must be present: "%41" passes and gives "A", while "%4" is refused.
        if (i + 2 >= s.size()) return false;
        int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

// Anything the reader does not understand is skipped: the file is ours, but a user may have edited it.
void Load(RegistryState& s) {
    // Set before the file is opened, so a missing file counts as an empty registry and is not
    // tried again on every call.
    s.loaded = true;
    s.keys.clear();
    FILE* f = PlatformOpenRegularStream(FilePath().c_str());
    if (!f) return;
    std::string line;
    RegKey* current = nullptr;
    int c;
    auto takeLine = [&]() {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            std::string path;
            if (UnescapeName(line.substr(1, line.size() - 2), path)) {
                s.keys.push_back({path, {}});
                // Taken afresh after each push_back, which may have moved the older elements.
                current = &s.keys.back();
            } else {
                // Values under an unreadable header are dropped; otherwise they would land in the
                // key before it.
                current = nullptr;
            }
        } else if (current) {
            // The colon is searched from the '=' on, so a name may contain one: "a:b=1:6869" is
            // the name "a:b", type 1 and the bytes 68 and 69.
            size_t eq = line.find('='), colon = line.find(':', eq == std::string::npos ? 0 : eq);
            if (eq == std::string::npos || colon == std::string::npos) return;
            RegValue v;
            if (!UnescapeName(line.substr(0, eq), v.name)) return;
            v.type =
                static_cast<DWORD>(std::strtoul(line.substr(eq + 1, colon - eq - 1).c_str(), nullptr, 10));
            std::string hex = line.substr(colon + 1);
            // An odd digit count or oversized data drops the whole value; half a value is never
            // kept.
            if (hex.size() % 2 || hex.size() / 2 > kMaxValueBytes) return;
            for (size_t i = 0; i < hex.size(); i += 2) {
                int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
                if (hi < 0 || lo < 0) return;
                v.data.push_back(static_cast<BYTE>(hi * 16 + lo));
            }
            current->values.push_back(std::move(v));
        }
    };
    while ((c = std::fgetc(f)) != EOF) {
        if (c == '\n') {
            takeLine();
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    // The last line may have no line break, and the loop would then leave it untaken.
    takeLine();
    std::fclose(f);
}

// Writes all keys to a temporary file and renames it over the old one, so a failure on the way
// leaves the old file in place.
bool Save(const RegistryState& s) {
    std::string path = FilePath();
    if (path.empty()) return false;
    std::error_code ec;
    // With ec this call reports errors instead of throwing; if the folder is still missing,
    // mkstemp fails next.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // A temporary name of its own, so two programs saving at once never share one.
    std::string temp = path + ".XXXXXX";
    // Replaces the X characters in temp with the chosen name, which the rename and the removals
    // then use.
    int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        std::remove(temp.c_str());
        return false;
    }
    static const char* kHex = "0123456789ABCDEF";
    for (const RegKey& k : s.keys) {
        std::fprintf(f, "[%s]\n", EscapeName(k.path).c_str());
        for (const RegValue& v : k.values) {
            std::string hex;
            for (BYTE b : v.data) {
                hex += kHex[b >> 4];
                hex += kHex[b & 15];
            }
            std::fprintf(f, "%s=%u:%s\n", EscapeName(v.name).c_str(), v.type, hex.c_str());
        }
    }
    // The data is pushed to the disk before the rename, so the final name does not come to stand
    // for content not yet written.
    bool ok = std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    // fclose stands first so that it runs even when the flush failed.
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

// Entry point for calls that need the keys; the file is read only on first use or after a reload.
RegistryState& Loaded() {
    RegistryState& s = State();
    if (!s.loaded) Load(s);
    return s;
}

// The full path of a handle, or false for a handle that is neither a root nor open.
bool HandlePath(HKEY key, std::string& out) {
    for (const RootName& r : kRoots)
        if (key == r.key) {
            out = r.name;
            return true;
        }
    RegistryState& s = State();
    // Compares addresses without reading through key, so any pointer value can be tested. A closed
    // handle fails on the used flag.
    for (int i = 0; i < kMaxOpenKeys; ++i)
        if (key == &s.handles[i] && s.open[i].used) {
            out = s.open[i].path;
            return true;
        }
    return false;
}

// Joins a subkey to a path, dropping empty components ("a\\b\" is "a\b"); false for a name too long.
bool JoinPath(const std::string& base, LPCSTR subKey, std::string& out) {
    out = base;
    if (!subKey) return true;
    std::string part;
    for (const char* p = subKey;; ++p) {
        // The terminator is handled like a separator, so the last component is checked and added
        // before the loop ends.
        if (*p == '\\' || *p == 0) {
            if (part.size() > kMaxName) return false;
            if (!part.empty()) out += "\\" + part;
            part.clear();
            if (!*p) break;
        } else {
            part += *p;
        }
    }
    return true;
}

// The pointer holds only until a key is added or the list is cleared.
RegKey* FindKey(RegistryState& s, const std::string& path) {
    for (RegKey& k : s.keys)
        if (SamePath(k.path, path)) return &k;
    return nullptr;
}

// Joined paths contain a backslash as soon as there is a subkey. Roots count as existing even
// without an entry in the key list.
bool IsRoot(const std::string& path) {
    return path.find('\\') == std::string::npos;
}

// Takes the first free slot. Opening one key twice gives two handles, and each must be closed;
// with all slots taken the call fails.
LONG OpenHandle(const std::string& path, PHKEY result) {
    RegistryState& s = State();
    for (int i = 0; i < kMaxOpenKeys; ++i) {
        if (s.open[i].used) continue;
        s.open[i].used = true;
        s.open[i].path = path;
        ++s.openCount;
        *result = &s.handles[i];
        return ERROR_SUCCESS;
    }
    return ERROR_OUTOFMEMORY;
}

// Accepts a null key so that a FindKey result can be passed straight in.
RegValue* FindValue(RegKey* k, LPCSTR name) {
    if (!k) return nullptr;
    for (RegValue& v : k->values)
        if (strcasecmp(v.name.c_str(), name ? name : "") == 0) return &v;
    return nullptr;
}

} // namespace

// Opens only what exists. A null or empty subkey gives another handle to the same key.
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::string base, path;
    RegistryState& s = Loaded();
    if (!HandlePath(key, base)) return ERROR_INVALID_HANDLE;
    if (!JoinPath(base, subKey, path)) return ERROR_INVALID_PARAMETER;
    if (!IsRoot(path) && !FindKey(s, path)) return ERROR_FILE_NOT_FOUND;
    return OpenHandle(path, result);
}

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM, SECURITY_ATTRIBUTES*, PHKEY result,
                     LPDWORD disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::string base, path;
    RegistryState& s = Loaded();
    if (!HandlePath(key, base)) return ERROR_INVALID_HANDLE;
    if (!JoinPath(base, subKey, path)) return ERROR_INVALID_PARAMETER;
    bool created = false;
    if (!IsRoot(path)) {
        // Every key on the way exists afterwards, as with the real call.
        size_t at = path.find('\\');
        while (at != std::string::npos) {
            size_t next = path.find('\\', at + 1);
            // For "HKEY_USERS\A\B" the passes check "HKEY_USERS\A" and then the whole path,
            // because a next of npos takes everything.
            std::string prefix = path.substr(0, next);
            if (!FindKey(s, prefix)) {
                s.keys.push_back({prefix, {}});
                created = true;
            }
            at = next;
        }
        // One save covers all the levels added, and nothing is written when they all existed.
        if (created && !Save(s)) return ERROR_WRITE_FAULT;
    }
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return OpenHandle(path, result);
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
    std::string path;
    RegistryState& s = Loaded();
    if (!HandlePath(key, path)) return ERROR_INVALID_HANDLE;
    const RegValue* v = FindValue(FindKey(s, path), valueName);
    if (!v) return ERROR_FILE_NOT_FOUND;
    if (type) *type = v->type;
    DWORD size = static_cast<DWORD>(v->data.size());
    // Without a buffer the call just reports type and size, so a caller can ask first and allocate
    // afterwards.
    if (data) {
        if (!dataSize) return ERROR_INVALID_PARAMETER;
        // A buffer that is too small gets no bytes, only the size needed: 4 offered for a 5-byte
        // value returns ERROR_MORE_DATA and 5. The type has been set by then.
        if (*dataSize < size) {
            *dataSize = size;
            return ERROR_MORE_DATA;
        }
        if (size) std::memcpy(data, v->data.data(), size);
    }
    if (dataSize) *dataSize = size;
    return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
    std::string path;
    RegistryState& s = Loaded();
    if (!HandlePath(key, path)) return ERROR_INVALID_HANDLE;
    // Null data is accepted only with size zero, which stores an empty value.
    if ((dataSize && !data) || dataSize > kMaxValueBytes) return ERROR_INVALID_PARAMETER;
    if (valueName && std::strlen(valueName) > kMaxName) return ERROR_INVALID_PARAMETER;
    RegKey* k = FindKey(s, path);
    if (!k) {
        if (!IsRoot(path)) return ERROR_INVALID_HANDLE; // deleted under the handle
        // A root gets its entry in the key list when its first value is set.
        s.keys.push_back({path, {}});
        k = &s.keys.back();
    }
    RegValue* v = FindValue(k, valueName);
    if (!v) {
        k->values.push_back({valueName ? valueName : "", type, {}});
        v = &k->values.back();
    }
    // An existing value keeps the spelling of its name; only type and data are replaced.
    v->type = type;
    v->data.assign(data, data + dataSize);
    return Save(s) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

LONG RegDeleteValueA(HKEY key, LPCSTR valueName) {
    std::string path;
    RegistryState& s = Loaded();
    if (!HandlePath(key, path)) return ERROR_INVALID_HANDLE;
    RegKey* k = FindKey(s, path);
    if (!k) return ERROR_FILE_NOT_FOUND;
    for (size_t i = 0; i < k->values.size(); ++i) {
        if (strcasecmp(k->values[i].name.c_str(), valueName ? valueName : "") != 0) continue;
        // The erase shifts the later values down, so the function returns at once instead of
        // continuing the loop.
        k->values.erase(k->values.begin() + static_cast<long>(i));
        return Save(s) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
    }
    return ERROR_FILE_NOT_FOUND;
}

// Closing a root succeeds and changes nothing. Closing another handle frees its slot for the next
// open and leaves the key itself alone.
LONG RegCloseKey(HKEY key) {
    for (const RootName& r : kRoots)
        if (key == r.key) return ERROR_SUCCESS;
    RegistryState& s = State();
    for (int i = 0; i < kMaxOpenKeys; ++i)
        if (key == &s.handles[i] && s.open[i].used) {
            s.open[i].used = false;
            s.open[i].path.clear();
            --s.openCount;
            return ERROR_SUCCESS;
        }
    return ERROR_INVALID_HANDLE;
}

// Drops only the cached keys; the next call that needs them reads the file again. Open handles
// keep their paths, so one whose key is gone from the file stays open but finds no values.
void PlatformRegistryReload() {
    RegistryState& s = State();
    s.loaded = false;
    s.keys.clear();
}

// Roots are not counted, as they take no slot.
int PlatformRegistryOpenKeys() {
    return State().openCount;
}

// Answers without opening a handle. An invalid root or an overlong name counts as not existing.
int PlatformRegistryKeyExists(HKEY root, LPCSTR subKey) {
    std::string base, path;
    RegistryState& s = Loaded();
    if (!HandlePath(root, base) || !JoinPath(base, subKey, path)) return 0;
    return IsRoot(path) || FindKey(s, path) ? 1 : 0;
}
