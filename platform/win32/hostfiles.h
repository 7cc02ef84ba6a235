// Platform-internal: host files opened without ever waiting on them. A FIFO blocks an open for
// reading until a writer comes, and a device or a folder is no file a program reads: every file the
// platform opens for a program goes through here, and only a regular file opens.
#pragma once
#include <cstdio>

// As open(2), but without waiting: a FIFO, a device, a socket or a folder is refused (-1, errno
// EACCES, so Windows-style callers answer "access denied"). The descriptor blocks as usual after.
int PlatformOpenRegularFile(const char* hostPath, int flags, unsigned mode = 0644);
// As fopen (path, "rb") through PlatformOpenRegularFile; null when it cannot be opened or is refused.
FILE* PlatformOpenRegularStream(const char* hostPath);
