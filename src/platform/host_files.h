// Host side of the data-file layer. Engine paths are Shift-JIS with '\' (or
// '/') separators and Windows' lookup without regard to case; here each part
// of such a path is looked up in the real directory (ASCII letters folded
// only, so a trail byte such as 0x5C or 0x41 is never split or folded) and
// converted to the host's encoding only when it names a host entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavo::platform {

// The host path of an existing entry named by `enginePath` relative to the
// host directory `base` (which is used as it is); empty when a part is missing.
// An empty enginePath names base itself.
std::string FindHostPath(const std::string& base, const std::string& enginePath);
// The host path to write `enginePath` under `base`: existing parts are matched
// as FindHostPath does, a missing last part is converted to the host encoding.
// Empty when a directory on the way is missing or the name is empty.
std::string HostPathForWrite(const std::string& base, const std::string& enginePath);
// Size of a regular file that can be opened for reading; false otherwise.
bool HostFileSize(const std::string& hostPath, uint64_t& size);
// Why a host file cannot be opened for reading, in the host's words ("No such
// file or directory", "Permission denied", "not a regular file"); empty when
// it can.
std::string HostReadProblem(const std::string& hostPath);
// True when the host path names an existing folder.
bool HostIsDir(const std::string& hostPath);
// Reads exactly `count` bytes at `offset`; false when the file is shorter or unreadable.
bool ReadHostFileAt(const std::string& hostPath, uint64_t offset, void* dst, size_t count);
// Kind of the volume holding an existing path: 5 removable, 1 fixed,
// 2 remote, 3 CD-ROM, 4 RAM disk, 0 when unknown or missing.
int HostDriveKind(const std::string& hostPath);

}  // namespace tavo::platform
