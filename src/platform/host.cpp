// Host services shared by both backends: the single-instance lock, the program
// folder, whole-file reads and atomic writes, CP932 conversion, PNG output.
#include <fcntl.h>
#include <iconv.h>
#include <png.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "base/sjis.h"
#include "platform/system.h"

namespace tavo::platform {

bool AcquireSingleInstance(const char* name) {
  std::string dir;
  // An empty variable counts as unset; otherwise the lock path would start at the root directory.
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
    dir = run;
  } else {
    dir = "/tmp";
  }
  // The user id keeps apart the locks of different users who share /tmp.
  std::string path = dir + "/" + name + "-" + std::to_string(getuid()) + ".lock";
  // The descriptor stays open (and the lock held) until the process ends.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return true;  // no lock possible: do not refuse to run
  // LOCK_NB makes flock fail at once when another process holds the lock, instead of waiting for
  // that process to end.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return errno != EWOULDBLOCK;
  }
  return true;
}

std::string ExecutableDir() {
  char buf[PATH_MAX];
  // readlink adds no terminator, so one byte of the buffer is held back for the NUL written below.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = 0;
  std::string p(buf);
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  // For a program directly under the root, such as "/game", the general case would return an empty
  // string.
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

// Sizes the buffer from fstat and then reads until it is full, since one read may return less than
// asked. `out` is left untouched when the function returns false.
bool ReadHostFile(const std::string& path, std::vector<uint8_t>& out) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // Opening a directory read-only succeeds, and a pipe or device has no meaningful st_size, so
  // anything but a regular file is turned away here.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  out.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = read(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  // A file that shrank after fstat ends the loop early; this drops the zero bytes that resize had
  // put in the unread tail.
  out.resize(done);
  return true;
}

namespace {

// Removes the temporaries "NAME.tmp-PID" of earlier writes of `path` whose
// process is gone (killed in the middle of a write); those of a process that
// still runs are its own business.
void RemoveStaleTemporaries(const std::string& path) {
  // `dir` keeps its trailing slash so that a directory entry can be appended to it directly; a
  // bare file name is looked up in the current directory.
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
  const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp-";
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (const dirent* ent = readdir(d)) {
    const char* name = ent->d_name;
    if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) continue;
    const char* digits = name + prefix.size();
    // The suffix must be digits alone, so a file that merely shares the prefix is kept. Nine
    // digits at most means the number is no larger than 999999999 and fits a 32-bit pid_t.
    if (!*digits || std::strspn(digits, "0123456789") != std::strlen(digits) || std::strlen(digits) > 9) continue;
    const long pid = std::strtol(digits, nullptr, 10);
    // Signal 0 delivers nothing and only tests whether the process exists. ESRCH means it does
    // not; a failure such as EPERM means it runs under another user, so its file stays. Zero is
    // caught before the call because kill(0, ...) addresses the caller's whole process group.
    const bool gone = pid != getpid() && (pid <= 0 || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH));
    if (gone) unlink((dir + name).c_str());
  }
  closedir(d);
}

}  // namespace

// Writes a temporary beside the target and renames it over the target, so a reader sees either the
// old content or the new, never a part. The temporary has to be in the same directory because
// rename cannot cross file systems. On failure it is removed and the old file remains.
bool WriteHostFileAtomic(const std::string& path, const void* data, size_t size) {
  RemoveStaleTemporaries(path);
  std::string tmp = path + ".tmp-" + std::to_string(getpid());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  size_t done = 0;
  bool ok = true;
  while (done < size) {
    ssize_t n = write(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the new name on
  // an empty or partial file. Errors from close count too, since some file systems report a failed
  // write only there.
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (ok && rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) unlink(tmp.c_str());
  return ok;
}

// Converts in pieces of up to 256 output bytes; iconv advances `ip` and `il` past what it
// consumed, so each round resumes where the last stopped. If the converter cannot be opened, the
// input comes back unconverted.
std::string SjisToUtf8(const std::string& sjis) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return sjis;
  std::string out;
  std::vector<char> in(sjis.begin(), sjis.end());
  char* ip = in.data();
  size_t il = in.size();
  char buf[256];
  while (il > 0) {
    char* op = buf;
    size_t ol = sizeof buf;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    out.append(buf, static_cast<size_t>(op - buf));
    if (r == static_cast<size_t>(-1)) {
      // E2BIG only says that `buf` is full; it has been appended already, so the next round starts
      // with it empty.
      if (errno == E2BIG) continue;
      // An invalid or cut sequence: show a replacement and go on after it. A
      // lead byte takes its trail byte along; any other bad byte goes alone,
      // so a half-width kana behind it is still read.
      out += "\xEF\xBF\xBD";
      size_t skip = sjis::IsLead(*ip) && il >= 2 ? 2 : 1;
      ip += skip;
      il -= skip;
    }
  }
  iconv_close(cd);
  return out;
}

// Converts character by character and turns `cursor` from a character index in the input into a
// byte offset in the result. With a three-byte kana followed by "b", cursor 1 becomes 2, because
// the kana takes two bytes in CP932. If the converter cannot be opened, the result is empty and
// the cursor 0.
std::string Utf8ToSjis(const std::string& utf8, int* cursor) {
  std::string out;
  iconv_t cd = iconv_open("CP932", "UTF-8");
  const int cursorChars = cursor ? *cursor : 0;
  int chars = 0;
  if (cursor) *cursor = 0;
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    // The lead byte's high bits give the length: 0xE3 >> 4 is 14, hence three bytes. A stray
    // continuation byte counts as one character, which iconv then rejects. The next line shortens
    // a sequence cut off by the end of the string so that memcpy stays inside it.
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    if (i + n > utf8.size()) n = utf8.size() - i;
    if (cursor && chars == cursorChars) *cursor = static_cast<int>(out.size());
    ++chars;
    // One character at a time, so a failure drops exactly that character.
    char in[4];
    std::memcpy(in, utf8.data() + i, n);
    char buf[8];
    char* ip = in;
    size_t il = n;
    char* op = buf;
    size_t ol = sizeof buf;
    // Returns the converter to its initial state, so a character that failed cannot affect the
    // next one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    if (r != static_cast<size_t>(-1) && il == 0) out.append(buf, static_cast<size_t>(op - buf));
    i += n;
  }
  // The loop tests the cursor only in front of a character, so an index at or past the end is
  // settled here as the full length. The headless script loader relies on this when it passes
  // 0x7FFFFFFF for a missing cursor.
  if (cursor && chars <= cursorChars) *cursor = static_cast<int>(out.size());
  iconv_close(cd);
  return out;
}

// Takes rows `pitch` bytes apart with pixels in blue, green, red order, and packs them into tight
// RGB rows. A fourth byte per pixel is ignored, so the image has no transparency.
bool WritePng(const std::string& path, const uint8_t* pixels, int width, int height, int pitch, int bpp) {
  if (width <= 0 || height <= 0 || (bpp != 3 && bpp != 4)) return false;
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = pixels + static_cast<size_t>(y) * pitch;
    uint8_t* d = rgb.data() + static_cast<size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x, s += bpp, d += 3) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  }
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(width);
  img.height = static_cast<png_uint_32>(height);
  img.format = PNG_FORMAT_RGB;
  // Goes through a temporary name, so that `path` only ever receives a finished image.
  std::string tmp = path + ".tmp";
  if (!png_image_write_to_file(&img, tmp.c_str(), 0, rgb.data(), width * 3, nullptr)) return false;
  return rename(tmp.c_str(), path.c_str()) == 0;
}

namespace {
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysIn(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}
// Days since 1970-01-01 (civil-from-days inverse, Howard Hinnant's formulation).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the very end: January and February
  // become months 10 and 11 of the year before. Thus 2000-01-06 is worked out in year 1999.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // (153 * month + 2) / 5 is the number of days before a month counted from March: 31 for April,
  // 306 for January. 2000-01-06 gives 306 + 6 - 1 = 311, and the function returns 10962.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}
// Undoes DaysFromCivil by the same March-based years and eras of 146097 days; day 10962 comes back
// as 2000-01-06.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. The last term matters only on the final day of
  // an era, 146096, which would otherwise land in year 400 instead of 399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}
}  // namespace

bool ParseDate(const std::string& text, SystemTime& out) {
  int y, mo, d, h, mi, s;
  char tail;
  // The extra %c catches trailing text: anything after the seconds makes the count 7 and the date
  // is refused.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) return false;
  // The month is checked before DaysIn uses it as a table index, so this order must stay. %2d also
  // accepts a sign, hence the tests for negative times.
  if (y < 1601 || y > 30827 || mo < 1 || mo > 12 || d < 1 || d > DaysIn(y, mo) || h > 23 || mi > 59 || s > 59 ||
      h < 0 || mi < 0 || s < 0)
    return false;
  out = SystemTime{};
  out.Year = static_cast<uint16_t>(y);
  out.Month = static_cast<uint16_t>(mo);
  out.Day = static_cast<uint16_t>(d);
  out.Hour = static_cast<uint16_t>(h);
  out.Minute = static_cast<uint16_t>(mi);
  out.Second = static_cast<uint16_t>(s);
  out = AddMilliseconds(out, 0);  // fills the day of week
  return true;
}

// Adds the offset to the time of day, carries whole days into a day number and converts that back,
// so month ends and leap years need no special case. The weekday of `t` is ignored and computed
// afresh.
SystemTime AddMilliseconds(const SystemTime& t, uint64_t ms) {
  int64_t days = DaysFromCivil(t.Year, t.Month, t.Day);
  // The cast makes the sum 64-bit. For example, 01:00 plus 82800000 ms gives 86400000: one day
  // carried and midnight left.
  uint64_t msOfDay = ((static_cast<uint64_t>(t.Hour) * 60 + t.Minute) * 60 + t.Second) * 1000 + t.Milliseconds + ms;
  days += static_cast<int64_t>(msOfDay / 86400000);
  msOfDay %= 86400000;
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  SystemTime r{};
  r.Year = static_cast<uint16_t>(y);
  r.Month = static_cast<uint16_t>(m);
  r.Day = static_cast<uint16_t>(d);
  // For days before 1970 the remainder can be as low as -6; adding 11, which is 4 modulo 7, shifts
  // to Thursday and keeps the value positive. Day 10962 leaves remainder 0, so 2000-01-06 gets 4.
  r.DayOfWeek = static_cast<uint16_t>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday (4)
  r.Hour = static_cast<uint16_t>(msOfDay / 3600000);
  r.Minute = static_cast<uint16_t>(msOfDay / 60000 % 60);
  r.Second = static_cast<uint16_t>(msOfDay / 1000 % 60);
  r.Milliseconds = static_cast<uint16_t>(msOfDay % 1000);
  return r;
}

// Each line starts with device, mount directory and file system type; the two types accepted are
// those of optical discs. If the table cannot be read, the list is empty.
std::vector<std::string> DiscMountPoints() {
  std::vector<std::string> out;
  std::ifstream in("/proc/mounts");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string dev, dir, type;
    if (!(ls >> dev >> dir >> type)) continue;
    if (type == "iso9660" || type == "udf") out.push_back(dir);
  }
  return out;
}

bool DirHasFileNoCase(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  bool found = false;
  while (dirent* ent = readdir(d)) {
    if (strcasecmp(ent->d_name, name.c_str()) != 0) continue;
    struct stat st;
    // stat follows symbolic links, so a link to a regular file counts. A directory of the same
    // name does not end the search, since another entry may differ only in case.
    if (stat((dir + "/" + ent->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      found = true;
      break;
    }
  }
  closedir(d);
  return found;
}

int KeyCodeByName(const std::string& name) {
  struct Named {
    const char* name;
    int code;
  };
  static const Named kNames[] = {
      {"Escape", 0x01}, {"1", 0x02}, {"2", 0x03}, {"3", 0x04}, {"4", 0x05}, {"5", 0x06}, {"6", 0x07},
      {"7", 0x08}, {"8", 0x09}, {"9", 0x0A}, {"0", 0x0B}, {"Minus", 0x0C}, {"Equals", 0x0D},
      {"Backspace", 0x0E}, {"Tab", 0x0F}, {"Q", 0x10}, {"W", 0x11}, {"E", 0x12}, {"R", 0x13},
      {"T", 0x14}, {"Y", 0x15}, {"U", 0x16}, {"I", 0x17}, {"O", 0x18}, {"P", 0x19}, {"LeftBracket", 0x1A},
      {"RightBracket", 0x1B}, {"Return", 0x1C}, {"LCtrl", 0x1D}, {"A", 0x1E}, {"S", 0x1F}, {"D", 0x20},
      {"F", 0x21}, {"G", 0x22}, {"H", 0x23}, {"J", 0x24}, {"K", 0x25}, {"L", 0x26}, {"Semicolon", 0x27},
      {"Apostrophe", 0x28}, {"Grave", 0x29}, {"LShift", 0x2A}, {"Backslash", 0x2B}, {"Z", 0x2C},
      {"X", 0x2D}, {"C", 0x2E}, {"V", 0x2F}, {"B", 0x30}, {"N", 0x31}, {"M", 0x32}, {"Comma", 0x33},
      {"Period", 0x34}, {"Slash", 0x35}, {"RShift", 0x36}, {"KpMultiply", 0x37}, {"LAlt", 0x38},
      {"Space", 0x39}, {"CapsLock", 0x3A}, {"F1", 0x3B}, {"F2", 0x3C}, {"F3", 0x3D}, {"F4", 0x3E},
      {"F5", 0x3F}, {"F6", 0x40}, {"F7", 0x41}, {"F8", 0x42}, {"F9", 0x43}, {"F10", 0x44},
      {"NumLock", 0x45}, {"ScrollLock", 0x46}, {"Kp7", 0x47}, {"Kp8", 0x48}, {"Kp9", 0x49},
      {"KpMinus", 0x4A}, {"Kp4", 0x4B}, {"Kp5", 0x4C}, {"Kp6", 0x4D}, {"KpPlus", 0x4E}, {"Kp1", 0x4F},
      {"Kp2", 0x50}, {"Kp3", 0x51}, {"Kp0", 0x52}, {"KpPeriod", 0x53}, {"F11", 0x57}, {"F12", 0x58},
      {"KpEnter", 0x9C}, {"RCtrl", 0x9D}, {"KpDivide", 0xB5}, {"RAlt", 0xB8}, {"Home", 0xC7},
      {"Up", 0xC8}, {"PageUp", 0xC9}, {"Left", 0xCB}, {"Right", 0xCD}, {"End", 0xCF}, {"Down", 0xD0},
      {"PageDown", 0xD1}, {"Insert", 0xD2}, {"Delete", 0xD3},
  };
  // Case is ignored, so "escape" finds Escape. All codes in the table are positive, which leaves
  // -1 free to mean an unknown name; the script loader reports any negative result as a bad key
  // event.
  for (const Named& n : kNames)
    if (strcasecmp(n.name, name.c_str()) == 0) return n.code;
  return -1;
}

}  // namespace tavo::platform
