#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32.h"
#include "tests/fixtures/not_regular.h"
#include "tests/fixtures/state_folder.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder standing for c:\ in every test.
class Win32Files : public ::testing::Test {
protected:
    // The drive variable is set only once the folder is known to exist; the assertion stops the
    // test before an empty root could be used as the drive.
    void SetUp() override {
        root = MakeStateFolder("win32-files");
        ASSERT_FALSE(root.empty());
        setenv("PLATFORM_C_DRIVE", root.c_str(), 1);
    }
    // The count is taken before the folder goes; a handle left open by a test shows up here, in
    // the test that leaked it.
    void TearDown() override {
        EXPECT_EQ(PlatformOpenHandleCount(), 0);
        fs::remove_all(root);
    }
    // Creates the folders on the way and replaces an existing file, so a test can call it again to
    // reset the content.
    void Put(const std::string& relative, const std::string& bytes) {
        fs::create_directories((fs::path(root) / relative).parent_path());
        std::ofstream(fs::path(root) / relative, std::ios::binary) << bytes;
    }
    // Gives an empty string for a missing file as well as for an empty one; callers that care
    // check fs::exists too.
    std::string Get(const std::string& relative) {
        std::ifstream in(fs::path(root) / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string root;
};

HANDLE OpenRead(const char* name) {
    return CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

} // namespace

TEST_F(Win32Files, DispositionsOnExistingAndMissingFiles) {
    struct Case {
        DWORD disposition;
        bool exists;
        bool opens;
        DWORD error;
        const char* contentAfter; // null: no file afterwards
    };
    // An open can succeed and still set an error: CREATE_ALWAYS and OPEN_ALWAYS on an existing
    // file report ERROR_ALREADY_EXISTS, which is how a caller learns the file was there. Of these
    // two only CREATE_ALWAYS empties it, so "old" turns into "" in one row and stays "old" in the
    // other.
    const Case cases[] = {
        {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
    };
    for (const Case& c : cases) {
        // Each case starts without the file, whatever the one before left behind.
        fs::remove(fs::path(root) / "f.dat");
        if (c.exists) Put("f.dat", "old");
        // A marker value no row expects: a successful open has to write ERROR_SUCCESS itself, and
        // leaving the old error in place would fail the case.
        SetLastError(12345);
        HANDLE h = CreateFileA("c:\\f.dat", GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        SCOPED_TRACE(testing::Message() << "disposition " << c.disposition << " exists " << c.exists);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
        // The error is read before CloseHandle, which could change it.
        EXPECT_EQ(GetLastError(), c.error);
        if (h != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(h));
        }
        // A null contentAfter means no file may have been made, while "" means an empty file must
        // exist; Get alone could not tell these apart.
        EXPECT_EQ(fs::exists(fs::path(root) / "f.dat"), c.contentAfter != nullptr);
        if (c.contentAfter) {
            EXPECT_EQ(Get("f.dat"), c.contentAfter);
        }
    }
}

TEST_F(Win32Files, NamesResolveAcrossCaseAndBackslashes) {
    Put("data/x.bfp", "pack");
    Put("data/Sub/Mixed.Txt", "mixed");
    const char* names[] = {"c:\\DATA\\X.BFP", "C:\\data\\x.bfp", "c:/Data/X.Bfp"};
    for (const char* name : names) {
        HANDLE h = OpenRead(name);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << name;
        // The content "pack" is four bytes long, so the size shows that the right file was opened.
        EXPECT_EQ(GetFileSize(h, nullptr), 4u) << name;
        CloseHandle(h);
    }
    // A missing folder on the way is a path error, a missing file in a folder a file error.
    EXPECT_EQ(OpenRead("c:\\nowhere\\x.bfp"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(OpenRead("c:\\data\\y.bfp"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    // A folder is not a file.
    EXPECT_EQ(OpenRead("c:\\DATA"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // A write to a name that exists in another case goes to that file.
    HANDLE w = CreateFileA("c:\\DATA\\SUB\\MIXED.TXT", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(w, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(w, "new", 3, &written, nullptr));
    EXPECT_EQ(written, 3u);
    CloseHandle(w);
    // Read under its original spelling: the write went into Mixed.Txt and did not create a second
    // file named MIXED.TXT.
    EXPECT_EQ(Get("data/Sub/Mixed.Txt"), "new");
}

TEST_F(Win32Files, ReadsWritesAndSeeks) {
    HANDLE h = CreateFileA("c:\\rw.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
    // The size counts the bytes just written although the handle is still open.
    EXPECT_EQ(GetFileSize(h, nullptr), 10u);

    struct Seek {
        LONG distance;
        DWORD method;
        DWORD position; // INVALID_SET_FILE_POINTER: refused, position unchanged
    };
    // The rows build on each other, starting at 10 after the write: to 2, then 2 + 3 = 5, then 10
    // - 1 = 9. From there -10 would give -1, so the move is refused and the position stays 9.
    // Going to 20, past the end, is allowed, and 20 - 17 = 3 proves that position was kept. The
    // order of the rows therefore matters.
    const Seek seeks[] = {
        {2, FILE_BEGIN, 2},   {3, FILE_CURRENT, 5},
        {-1, FILE_END, 9},    {-10, FILE_CURRENT, INVALID_SET_FILE_POINTER},
        {20, FILE_BEGIN, 20}, {-17, FILE_CURRENT, 3},
    };
    for (const Seek& s : seeks) {
        EXPECT_EQ(SetFilePointer(h, s.distance, nullptr, s.method), s.position)
            << s.distance << " " << s.method;
        // The error is checked only for the refused move, where the returned value is the failure
        // marker.
        if (s.position == INVALID_SET_FILE_POINTER) {
            EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));
        }
    }
    char buf[16] = {};
    // Continues from position 3, where the last seek ended: four bytes give "3456" and leave the
    // position at 7, so three bytes remain for the next read and none for the one after.
    ASSERT_TRUE(ReadFile(h, buf, 4, &n, nullptr));
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(std::string(buf, 4), "3456");
    // Reading at the end succeeds with fewer bytes.
    ASSERT_TRUE(ReadFile(h, buf, 16, &n, nullptr));
    EXPECT_EQ(n, 3u);
    ASSERT_TRUE(ReadFile(h, buf, 16, &n, nullptr));
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(FlushFileBuffers(h));
    EXPECT_TRUE(CloseHandle(h));

    // Access rights are kept per handle.
    HANDLE r = OpenRead("c:\\rw.bin");
    EXPECT_FALSE(WriteFile(r, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // Flushing needs write access as well, so a handle opened for reading is refused.
    EXPECT_FALSE(FlushFileBuffers(r));
    CloseHandle(r);
    // Neither the seek to 20 nor the refused write changed the file; moving the position alone
    // does not lengthen it.
    EXPECT_EQ(Get("rw.bin"), "0123456789");
}

TEST_F(Win32Files, SharingModesAreEnforced) {
    Put("s.dat", "abc");
    HANDLE reader = OpenRead("c:\\s.dat");
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // A second reader that shares reading is fine; a writer is refused by the first reader's share mode.
    HANDLE second = OpenRead("c:\\S.DAT");
    EXPECT_NE(second, INVALID_HANDLE_VALUE);
    // Sharing is checked in both directions. This writer would tolerate readers, but the open
    // readers only share reading, so their mode refuses it.
    EXPECT_EQ(CreateFileA("c:\\s.dat", GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    // A reader that does not share reading is refused while others read.
    EXPECT_EQ(CreateFileA("c:\\s.dat", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    CloseHandle(second);
    CloseHandle(reader);
    // Share mode 0 asks for the file alone, which works only because both readers are closed;
    // their claims have to end with their handles.
    HANDLE writer = CreateFileA("c:\\s.dat", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(writer, INVALID_HANDLE_VALUE);
    CloseHandle(writer);
}

TEST_F(Win32Files, CloseHandleDispatchesByKind) {
    // Static, because a lambda passed as a plain function pointer cannot capture local variables.
    static int closed = 0;
    static void* closedObject = nullptr;
    ASSERT_TRUE(PlatformRegisterHandleKind(PLATFORM_HANDLE_PROCESS, [](void* object) -> BOOL {
        closed++;
        closedObject = object;
        return TRUE;
    }));
    int token = 0;
    HANDLE process = PlatformNewHandle(PLATFORM_HANDLE_PROCESS, &token);
    ASSERT_NE(process, nullptr);
    // The object comes back only when the kind asked for matches the handle's own; another kind
    // gives null, which is how file calls can reject a process handle.
    EXPECT_EQ(PlatformHandleObject(process, PLATFORM_HANDLE_PROCESS), &token);
    EXPECT_EQ(PlatformHandleObject(process, PLATFORM_HANDLE_FILE), nullptr);
    // A file call on a process handle is refused without touching it.
    EXPECT_EQ(GetFileSize(process, nullptr), INVALID_FILE_SIZE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(CloseHandle(process));
    EXPECT_EQ(closed, 1);
    // The callback receives the very pointer given to PlatformNewHandle, here the address of a
    // local, so the layer must hand it back unchanged.
    EXPECT_EQ(closedObject, &token);
    // Closing twice, or values never handed out, fail without calling anything.
    const HANDLE bogus[] = {process, nullptr, INVALID_HANDLE_VALUE,
                            reinterpret_cast<HANDLE>(uintptr_t(0x100001)),
                            reinterpret_cast<HANDLE>(uintptr_t(0x7FFFFFF0))};
    for (HANDLE h : bogus) {
        EXPECT_FALSE(CloseHandle(h));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    }
    // Still 1: none of the refused closes, the repeated one included, reached the callback.
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(PlatformRegisterHandleKind(0, nullptr));
    EXPECT_FALSE(PlatformRegisterHandleKind(PLATFORM_HANDLE_KINDS, nullptr));
}

TEST_F(Win32Files, ReplaceFileKeepsTheTargetWhenItFails) {
    Put("cfg.dat", "old");
    // The source does not exist yet, so the call fails and the old target must survive complete.
    EXPECT_FALSE(PlatformReplaceFile("c:\\cfg.tmp", "c:\\cfg.dat"));
    EXPECT_EQ(Get("cfg.dat"), "old");
    Put("cfg.tmp", "new");
    EXPECT_TRUE(PlatformReplaceFile("c:\\CFG.TMP", "c:\\CFG.DAT"));
    EXPECT_EQ(Get("cfg.dat"), "new");
    // The source name is gone after success: the file is moved over the target, not copied.
    EXPECT_FALSE(fs::exists(fs::path(root) / "cfg.tmp"));
}

// Only a regular file opens: a FIFO (held open for writing with bytes in it, so that nothing here can
// wait on it), a folder and a device are refused as access denied, for reading and for writing,
// without waiting on them; a regular file beside them reads as ever.
TEST_F(Win32Files, OnlyARegularFileOpens) {
    Put("disc/file.bin", "bytes");
    for (const NotRegularEntry& e : kNotRegularEntries) {
        // The entry is made in lower case and opened in upper case, so the kind is checked on the
        // file that the name lookup found.
        NotRegularFile entry(e.kind, root + "/disc/entry.bin", {'x', 'y', 'z'});
        struct Open {
            DWORD access, disposition;
        };
        // The dispositions that may create or empty a file are included, since an entry that
        // already exists must be refused by them too.
        for (const Open& o :
             {Open{GENERIC_READ, OPEN_EXISTING}, Open{GENERIC_WRITE, OPEN_EXISTING},
              Open{GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS}, Open{GENERIC_WRITE, CREATE_ALWAYS}}) {
            // Cleared before each open, so the access error of the previous round cannot satisfy
            // the check below.
            SetLastError(ERROR_SUCCESS);
            EXPECT_EQ(CreateFileA("c:\\DISC\\ENTRY.BIN", o.access, FILE_SHARE_READ, nullptr, o.disposition,
                                  FILE_ATTRIBUTE_NORMAL, nullptr),
                      INVALID_HANDLE_VALUE)
                << e.what << " " << o.access << " " << o.disposition;
            EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED)) << e.what;
        }
        // Opened after the refusals, to show that they leave ordinary opens in the same folder
        // working.
        HANDLE file = OpenRead("c:\\disc\\file.bin");
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << e.what;
        char bytes[8] = {};
        DWORD read = 0;
        EXPECT_TRUE(ReadFile(file, bytes, sizeof bytes, &read, nullptr)) << e.what;
        EXPECT_EQ(std::string(bytes, read), "bytes") << e.what;
        CloseHandle(file);
    }
}
