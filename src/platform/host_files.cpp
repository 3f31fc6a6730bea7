// Host side of the data-file layer: engine paths (Shift-JIS, '\' separators,
// looked up without regard to ASCII case) mapped onto the real directories.
#include "platform/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/sjis.h"

namespace tavo::platform {

namespace {

// The parts of an engine path: split at '\' and '/', never at a trail byte;
// empty parts and "." are dropped.
std::vector<std::string> SplitParts(const std::string& path) {
  std::vector<std::string> parts;
  std::string cur;
  for (size_t i = 0; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    // A lead byte takes the next byte with it, so in 0x83 0x5C the 0x5C stays inside the part
    // instead of ending it. A lead byte that is the last byte of the path has no partner and is
    // copied alone.
    if (sjis::IsLead(c) && i + 1 < path.size()) {
      cur += path[i];
      cur += path[++i];
      continue;
    }
    if (c == '\\' || c == '/') {
      // Dropping empty parts makes a leading separator harmless: "\data\\.\a.txt" gives "data" and
      // "a.txt", relative to the base. ".." is kept for the callers to handle.
      if (!cur.empty() && cur != ".") parts.push_back(cur);
      cur.clear();
      continue;
    }
    cur += path[i];
  }
  if (!cur.empty() && cur != ".") parts.push_back(cur);
  return parts;
}

// Shift-JIS (CP932) to UTF-8; false when the text does not convert.
bool SjisToHost(const std::string& in, std::string& out) {
  out.clear();
  bool ascii = true;
  for (char c : in) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    out = in;
    return true;
  }
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::vector<char> src(in.begin(), in.end());
  char* ip = src.data();
  size_t il = src.size();
  bool ok = true;
  char buf[256];
  // A full buffer stops iconv with E2BIG; the 256 bytes or fewer are appended and the loop goes on
  // from the advanced ip and il. Any other error ends it with a partial text left in out, which
  // callers must not use as a name.
  while (il > 0) {
    char* op = buf;
    size_t ol = sizeof buf;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    out.append(buf, static_cast<size_t>(op - buf));
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      ok = false;
      break;
    }
  }
  iconv_close(cd);
  return ok;
}

// Equal without regard to ASCII case. In UTF-8 every byte of a multi-byte
// character is 0x80 or above, so folding bytes below 0x80 folds letters only.
bool EqualFoldUtf8(const char* a, const std::string& b) {
  size_t i = 0;
  for (; a[i] && i < b.size(); ++i)
    if (sjis::FoldLower(a[i]) != sjis::FoldLower(b[i])) return false;
  return a[i] == 0 && i == b.size();
}

// The same for names kept in Shift-JIS on the host: a pair compares exactly.
bool EqualFoldSjis(const char* a, const std::string& b) {
  size_t i = 0;
  while (a[i] && i < b.size()) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    // Folding a trail byte would confuse different characters, such as 0x83 0x41 and 0x83 0x61.
    if (sjis::IsLead(x) && a[i + 1] && i + 1 < b.size()) {
      if (x != y || a[i + 1] != b[i + 1]) return false;
      i += 2;
      continue;
    }
    if (sjis::FoldLower(a[i]) != sjis::FoldLower(b[i])) return false;
    ++i;
  }
  return a[i] == 0 && i == b.size();
}

std::string Join(const std::string& dir, const std::string& name) {
  // An empty dir stands for the working directory; adding a slash would turn the name into one
  // under the root.
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling link still counts as an entry, while IsDir follows
  // them.
  return lstat(path.c_str(), &st) == 0;
}

bool IsDir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The host name in `dir` of the engine path part `part`, or empty.
std::string LookupPart(const std::string& dir, const std::string& part) {
  if (part == "..") return Exists(Join(dir, part)) ? part : std::string();
  std::string host;
  bool converts = SjisToHost(part, host);
  // The exact spelling is tried before the folded scan, so with both "A.txt" and "a.txt" present
  // the one asked for wins. The scan takes the first match in readdir's order, which is not
  // defined.
  if (converts && Exists(Join(dir, host))) return host;
  // For a name that is all ASCII, host equals part and the second check is skipped.
  if (host != part && Exists(Join(dir, part))) return part;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string found;
  while (dirent* ent = readdir(d)) {
    if ((converts && EqualFoldUtf8(ent->d_name, host)) || EqualFoldSjis(ent->d_name, part)) {
      found = ent->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

std::string FindHostPath(const std::string& base, const std::string& enginePath) {
  std::string cur = base;
  for (const std::string& part : SplitParts(enginePath)) {
    if (!cur.empty() && !IsDir(cur)) return {};
    std::string name = LookupPart(cur, part);
    if (name.empty()) return {};
    cur = Join(cur, name);
  }
  // This matters when the engine path has no parts: base comes back only if it exists.
  return Exists(cur) ? cur : std::string();
}

std::string HostPathForWrite(const std::string& base, const std::string& enginePath) {
  std::vector<std::string> parts = SplitParts(enginePath);
  if (parts.empty()) return {};
  std::string cur = base;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string name = LookupPart(cur, parts[i]);
    if (name.empty()) return {};
    cur = Join(cur, name);
    if (!IsDir(cur)) return {};
  }
  // The loop checks only directories it has joined, so for a single part such as "save.dat" this
  // is the only check of base.
  if (!cur.empty() && !IsDir(cur)) return {};
  const std::string& last = parts.back();
  if (last == "..") return {};
  std::string name = LookupPart(cur, last);
  // An existing entry keeps its host spelling, so writing "SAVE.DAT" reaches "save.dat" rather
  // than making a twin. Otherwise SjisToHost fills name, and if it fails the raw engine bytes
  // replace whatever it left there.
  if (name.empty() && !SjisToHost(last, name)) name = last;
  return Join(cur, name);
}

bool HostFileSize(const std::string& hostPath, uint64_t& size) {
  // Opening the file, rather than only calling stat, makes one without read permission fail too.
  int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) size = static_cast<uint64_t>(st.st_size);
  close(fd);
  return ok;
}

std::string HostReadProblem(const std::string& hostPath) {
  int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat st;
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  return regular ? std::string() : std::string("not a regular file");
}

bool HostIsDir(const std::string& hostPath) {
  struct stat st;
  return !hostPath.empty() && stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ReadHostFileAt(const std::string& hostPath, uint64_t offset, void* dst, size_t count) {
  // pread takes a signed offset, so a larger value would turn negative in the cast.
  if (offset > static_cast<uint64_t>(LLONG_MAX)) return false;
  int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  uint8_t* p = static_cast<uint8_t*>(dst);
  size_t done = 0;
  // pread may return less than asked, so reading goes on from done; 0 means end of file. On
  // failure dst may already be partly filled.
  while (done < count) {
    ssize_t n = pread(fd, p + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  return done == count;
}

namespace {
// /proc/mounts writes blanks and backslashes in octal escapes.
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Three octal digits must follow: "\040" gives 4 * 8 = 32, a blank. Otherwise the backslash is
    // copied as it stands.
    if (s[i] == '\\' && i + 3 < s.size()) {
      int v = 0;
      bool ok = true;
      for (int k = 1; k <= 3; ++k) {
        char c = s[i + k];
        ok = ok && c >= '0' && c <= '7';
        v = v * 8 + (c - '0');
      }
      if (ok) {
        out += static_cast<char>(v);
        i += 3;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

bool RemovableDevice(const std::string& dev) {
  if (dev.rfind("/dev/", 0) != 0) return false;
  // Digits are dropped only while /sys/block has no such directory, so a whole device such as sr0
  // keeps its number when listed there.
  std::string name = dev.substr(5);
  // A partition (sdb1) belongs to its disk (sdb).
  while (!name.empty() && name.back() >= '0' && name.back() <= '9' && !IsDir("/sys/block/" + name)) name.pop_back();
  std::ifstream in("/sys/block/" + name + "/removable");
  int v = 0;
  return (in >> v) && v == 1;
}
}  // namespace

int HostDriveKind(const std::string& hostPath) {
  char buf[PATH_MAX];
  // Mount points are absolute, so links and relative parts must be resolved before comparing.
  if (!realpath(hostPath.c_str(), buf)) return 0;
  std::string path = buf;
  std::ifstream in("/proc/mounts");
  std::string line, bestDev, bestType;
  size_t bestLen = 0;
  bool any = false;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string dev, dir, type;
    if (!(ls >> dev >> dir >> type)) continue;
    dir = Unescape(dir);
    // The slash test keeps "/mnt/cd" from claiming "/mnt/cdrom".
    bool under = dir == "/" || path == dir || (path.rfind(dir, 0) == 0 && path.size() > dir.size() && path[dir.size()] == '/');
    // The longest mount point wins; on equal length the later line replaces the earlier, as a
    // later mount covers the one below.
    if (!under || (any && dir.size() < bestLen)) continue;
    any = true;
    bestLen = dir.size();
    bestDev = dev;
    bestType = type;
  }
  if (!any) return 1;
  // The file system type is judged before the device, so a disc in a removable drive gives 3, not
  // 5.
  if (bestType == "iso9660" || bestType == "udf") return 3;
  if (bestType == "nfs" || bestType == "nfs4" || bestType == "cifs" || bestType == "smb3" || bestType == "smbfs" ||
      bestType == "fuse.sshfs" || bestType == "9p")
    return 2;
  if (bestType == "tmpfs" || bestType == "ramfs") return 4;
  if (RemovableDevice(bestDev)) return 5;
  return 1;
}

}  // namespace tavo::platform
