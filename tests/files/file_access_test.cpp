/*
 * Checks how the file layer finds, reads and writes files by the names scripts use, and how it
 * reports errors. A test first puts loose files into the game folder or the alternate one, or
 * mounts archives, and then calls the functions on the fixture's engine state. Resolving a name
 * yields a path and flags that tell where it was found; loading builds on that lookup, restores
 * scrambled entries and unpacks FBX containers before cutting out the part asked for. Names are
 * Shift-JIS bytes with either kind of slash, while the host's files have UTF-8 names and may
 * differ in letter case.
 */
#include "files/file_access.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/error_box.h"
#include "files/scrambler.h"
#include "files/state.h"
#include "files_fixture.h"
#include "support/fbx_writer.h"

namespace tavo::files {
namespace {

using support::FpkBuilder;
using test::FilesTest;

TEST(PathParts, ExtensionAndNameAreFoundByCharacters) {
  struct Case {
    const char* path;
    const char* ext;
    const char* name;
  };
  // The last dot of the name counts, but not one in a folder ("dir.x\\file") or at the very start
  // (".profile"). Slash, backslash and drive colon all end the folder part. Without an extension
  // the answer is an empty string, not null. The last literal is split in two because "\x2eb"
  // would be read as a single escape.
  const Case cases[] = {
      {"a.bmp", "bmp", "a.bmp"},
      {"Graph\\bg01.BMP", "BMP", "bg01.BMP"},
      {"a.b.c", "c", "a.b.c"},
      {"noext", "", "noext"},
      {"dot.", "", "dot."},
      {".profile", "", ".profile"},
      {"dir.x\\file", "", "file"},
      {"C:file.txt", "txt", "file.txt"},
      {"host/dir/f.gks", "gks", "f.gks"},
      // 0x5C is the trail byte of these characters: neither is a separator.
      {"\x95\x5c\\\x83\x5c.txt", "txt", "\x83\x5c.txt"},
      {"\x95\x5c", "", "\x95\x5c"},
      {"a\x81\x2e" "b", "", "a\x81\x2e" "b"},  // a pair ending in the byte of '.'
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(GetExtPtr(c.path), c.ext) << c.path;
    EXPECT_STREQ(GetNamePtr(c.path), c.name) << c.path;
  }
}

class FileAccess : public FilesTest {
 protected:
  struct Resolved {
    int found;
    std::string out;
    uint32_t flags;
  };
  Resolved Resolve(const char* name, const char* category, uint32_t mode, int outSize = 260) {
    // The extra zero byte ends the text even if all outSize bytes are filled.
    std::vector<char> out(size_t(outSize) + 1, 0);
    // A start value that is no expected result shows that the flags are also set to 0 on a miss.
    uint32_t flags = 0xDEAD;
    int r = PathResolve(e(), out.data(), outSize, &flags, name, category, mode);
    return {r, out.data(), flags};
  }
  std::string Load(const char* name, uint32_t offset = 0, uint32_t length = 0) {
    uint32_t size = 0xDEAD;
    uint8_t* block = FileLoad(e(), name, &size, offset, length);
    if (!block) {
      EXPECT_EQ(size, 0u);
      return "<none>";
    }
    EXPECT_EQ(block[size], 0);  // the spare zero byte
    std::string s = Text(block, size);
    // The block belongs to the caller; its bytes have been copied into `s` by now.
    FileFree(block);
    return s;
  }
};

TEST_F(FileAccess, PathResolveTriesCandidatesInTableOrder) {
  UseAltDir();
  // The letter case on disk differs on purpose from that of the lookups below.
  game_.write("plain.txt", "1");
  game_.write("Graph/BG01.bmp", "2");
  game_.write("pic.BMP", "3");
  game_.write("Script/start.GKS", "4");
  game_.write("Script/start.GKH", "5");
  game_.write("\xe8\xa1\xa8/\xe3\x82\xbd.dat", "6");  // 表/ソ.dat in the host's encoding
  disc_.write("Movie/op.mpg", "7");
  disc_.write("flat.DAT", "8");
  const std::string g = game_.path(), d = disc_.path();
  struct Case {
    // Strings rather than literals, since absolute names are built from the temporary folder's
    // path.
    std::string name;
    const char* category;
    uint32_t mode;
    int found;
    std::string out;
    uint32_t flags;
  };
  // A hit gives the name as asked for plus the extension from the category, not the spelling on
  // disk: "bg01" finds Graph/BG01.bmp and answers "Graph\\bg01.BMP". The category's folder and the
  // game folder itself are both tried ("pic"), and a folder in the name can be dropped
  // ("sub\\flat" finds flat.DAT). A miss still leaves a candidate's path in the buffer, with flags
  // 0.
  const Case cases[] = {
      {"plain.txt", "Dat", PathModeLoose, 1, g + "\\plain.txt", 0},
      {"PLAIN.TXT", "", PathModeLoose, 1, g + "\\PLAIN.TXT", 0},
      {"bg01", "Graph", PathModeLoose, 1, g + "\\Graph\\bg01.BMP", FoundByCategory},
      {"pic", "Graph", PathModeLoose, 1, g + "\\pic.BMP", FoundByCategory},
      {"pic", "Graph", 0, 0, g + "\\pic", 0},  // no category rows
      {"start", "Script", PathModeLoose, 1, g + "\\Script\\start.GKS", FoundByCategory},
      {"start.gkh", "Script", PathModeLoose, 1, g + "\\Script\\start.gkh", FoundByCategory},
      {"\x95\x5c\\\x83\x5c", "Dat", PathModeLoose, 1, g + "\\\x95\x5c\\\x83\x5c.DAT", FoundByCategory},
      {"op", "Movie", PathModeLoose, 1, d + "\\Movie\\op.MPG", FoundByCategory | FoundInAltDir},
      {"sub\\flat", "Dat", PathModeLoose, 1, d + "\\flat.DAT", FoundByCategory | FoundInAltDir},
      {"op", "Movie", PathCategory, 0, g + "\\Movie\\op.WMV", 0},  // no alternate directory
      {"missing", "Graph", PathModeLoose, 0, d + "\\Graph\\missing.FBX", 0},
      {g + "/plain.txt", "Dat", PathModeLoose, 1, g + "/plain.txt", 0},
      {"/no/such/file", "Dat", PathModeLoose, 0, "/no/such/file", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Resolved r = Resolve(c.name.c_str(), c.category, c.mode);
    EXPECT_EQ(r.found, c.found);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.flags, c.flags);
  }
}

TEST_F(FileAccess, PathResolveThroughArchivesGivesRelativeNamesAndFlags) {
  UseAltDir();
  // The third argument of Add stores an entry scrambled. "system.gks" also exists as a loose file,
  // so the test shows which copy wins.
  FpkBuilder sys;
  sys.Add("system.gks", "archive copy");
  sys.Add("secret.dat", "s", true);
  Mount("Tavo_Sys.fpk", sys);
  game_.write("system.gks", "loose copy");
  game_.write("Graph/bg.BMP", "x");
  disc_.write("disc.ogg", "y");
  struct Case {
    const char* name;
    const char* category;
    uint32_t mode;
    int found;
    const char* out;
    uint32_t flags;
  };
  // Unlike the loose mode, these modes answer with names relative to the game folder or the
  // archive. The flags add up: "secret" gets its extension from the category, lies in the archive
  // and is scrambled, so it carries three.
  const Case cases[] = {
      {"system.gks", "Script", PathModeData, 1, "system.gks", FoundInArchive},
      {"system", "Script", PathModeData, 1, "system.GKS", FoundByCategory | FoundInArchive},
      {"secret", "Dat", PathModeData, 1, "secret.DAT", FoundByCategory | FoundInArchive | FoundScrambled},
      {"bg", "Graph", PathModeData, 1, "Graph\\bg.BMP", FoundByCategory},
      {"disc", "SE", PathModeData, 1, "disc.OGG", FoundByCategory | FoundInAltDir},
      {"disc", "SE", PathArchives | PathCategory, 0, "Sound\\disc.OGG", 0},  // a disc hit needs the mode
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Resolved r = Resolve(c.name, c.category, c.mode);
    EXPECT_EQ(r.found, c.found);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.flags, c.flags);
  }
  // The archive's copy is the one read.
  EXPECT_EQ(Load("system.gks"), "archive copy");
  // Missing arguments and a short buffer.
  EXPECT_EQ(PathResolve(e(), nullptr, 10, nullptr, "system.gks", "Script", PathModeData), 0);
  char small[4];
  EXPECT_EQ(PathResolve(e(), small, 0, nullptr, "system.gks", "Script", PathModeData), 0);
  // Five bytes hold four characters and the closing zero. The name is cut, not refused.
  EXPECT_EQ(Resolve("system.gks", "Script", PathModeData, 5).out, "syst");
  // With four bytes, three could hold text: 83 41 83. The third is the first half of a character,
  // so the cut moves back to two bytes.
  game_.write("\x83\x41\x83\x41.txt", "");
  EXPECT_EQ(Resolve("\x83\x41\x83\x41.txt", "", PathModeData, 4).out, "\x83\x41");  // never a lone lead byte
}

TEST_F(FileAccess, FileLoadReadsPartsWithinTheFile) {
  // The second entry is there to show up as "NEXTENTRY" if a read ran past the end of the first.
  FpkBuilder f;
  f.Add("a.txt", "0123456789");
  f.Add("b.txt", "NEXTENTRY");
  Mount("Tavo_Sys.fpk", f);
  struct Case {
    uint32_t offset, length;
    const char* expect;
  };
  // Length 0 means up to the end, and a length that is too long is shortened: 8 with 100 gives the
  // last two bytes. An offset equal to the size is a valid empty part, one more is a failure. In
  // the last case offset plus length wraps to 0 in 32 bits and must not pass for a small part.
  const Case cases[] = {
      {0, 0, "0123456789"}, {3, 0, "3456789"}, {3, 4, "3456"}, {8, 100, "89"},
      {10, 0, ""},          {11, 0, "<none>"}, {0xFFFFFFFF, 1, "<none>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Load("a.txt", c.offset, c.length), c.expect) << c.offset << "," << c.length;
  // The same rules hold for a loose file.
  game_.write("loose.bin", "abcdef");
  EXPECT_EQ(Load("loose.bin", 2, 0), "cdef");
  EXPECT_EQ(Load("missing.bin"), "<none>");
}

TEST_F(FileAccess, ScrambledEntriesAreRestoredOrRefused) {
  FpkBuilder f;
  f.Add("s.dat", "scrambled text", true);
  FpkBuilder other;
  // One bit of the key differs from the one the reader starts with, so entries of this inner
  // archive cannot be restored.
  other.SetReaderKey(kStartReaderKey ^ 1);
  other.Add("w.dat", "wrong key", true);
  f.AddArchive("o.fpk", other);
  Mount("Tavo_Sys.fpk", f);
  EXPECT_EQ(Load("s.dat"), "scrambled text");
  // The offset counts in the restored text: "scrambled " is ten bytes long.
  EXPECT_EQ(Load("s.dat", 10, 0), "text");
  EXPECT_EQ(Load("s.dat", 0, 4), "scra");
  EXPECT_EQ(Load("w.dat"), "<none>");  // the trailer test fails: no data
  uint8_t buf[64];
  uint32_t size = 7;
  EXPECT_EQ(FileRead(e(), "w.dat", buf, sizeof buf, &size, 0, 0), 0);
}

TEST_F(FileAccess, FbxContainersUnpackWithPartsOfTheResult) {
  std::vector<uint8_t> plain;
  for (int i = 0; i < 3000; ++i) plain.push_back(uint8_t('a' + i % 7));
  std::vector<uint8_t> fbx = support::FbxCompress(plain, "BMP", 1000);
  FpkBuilder f;
  f.Add("pic.fbx", fbx);
  // Packed and scrambled at once: the entry has to be restored before it can be unpacked.
  f.Add("pics.FBX", fbx, true);
  std::vector<uint8_t> broken = fbx;
  // Without its last three bytes the stream ends too early, although the header still claims the
  // full size.
  broken.resize(broken.size() - 3);
  f.Add("cut.fbx", broken);
  f.Add("zero.fbx", support::FbxContainer({}, 0));
  Mount("Tavo_Grp.fpk", f);
  std::string expect(plain.begin(), plain.end());
  EXPECT_EQ(Load("pic.fbx"), expect);
  // The extension from the header is kept in the engine's state by the load just made, so it is
  // read before another container is loaded.
  EXPECT_STREQ(e().files.FbxExt, "BMP");
  EXPECT_EQ(Load("PICS.fbx"), expect);
  // Offset and length count in the unpacked bytes: of 3000, those from 2990 on are the last ten.
  EXPECT_EQ(Load("pic.fbx", 2990, 0), expect.substr(2990));
  EXPECT_EQ(Load("pic.fbx", 5, 3), expect.substr(5, 3));
  EXPECT_EQ(Load("pic.fbx", 3001, 0), "<none>");
  EXPECT_EQ(Load("cut.fbx"), "<none>");
  // FbxUnpack itself accepts a container of size 0, but loading one gives no block, unlike the
  // empty part at the end of a plain file.
  EXPECT_EQ(Load("zero.fbx"), "<none>");
  // A header that claims far more than its stream can give is refused before allocating.
  std::vector<uint8_t> huge = support::FbxContainer({0x03, 0xC0, 0x03, 0xC0}, 0xFFFFFFF0u);
  game_.write("huge.fbx", std::string(huge.begin(), huge.end()));
  EXPECT_EQ(Load("huge.fbx"), "<none>");
}

TEST_F(FileAccess, FileReadHonoursTheCapacity) {
  game_.write("f.bin", "0123456789");
  uint8_t buf[10];
  uint32_t size = 0;
  // One byte too few is a failure with size 0, not a shortened read.
  EXPECT_EQ(FileRead(e(), "f.bin", buf, 9, &size, 0, 0), 0);
  EXPECT_EQ(size, 0u);
  ASSERT_EQ(FileRead(e(), "f.bin", buf, 10, &size, 0, 0), 1);
  EXPECT_EQ(Text(buf, size), "0123456789");
  // The capacity is compared with the part, not with the whole file: from offset 6, four of the
  // ten bytes remain.
  ASSERT_EQ(FileRead(e(), "f.bin", buf, 4, &size, 6, 0), 1);
  EXPECT_EQ(Text(buf, size), "6789");
}

TEST_F(FileAccess, FileWriteReplacesWholeFilesAndKeepsTheOldOneOnFailure) {
  std::filesystem::create_directories(game_.file("SAVE"));
  ASSERT_EQ(FileWrite(e(), "Save\\Tavo_s00.dat", "first", 5), 1);  // the folder's case differs
  EXPECT_EQ(game_.read("SAVE/Tavo_s00.dat"), "first");
  ASSERT_EQ(FileWrite(e(), "save\\TAVO_S00.DAT", "second!", 7), 1);  // the existing file is replaced
  EXPECT_EQ(game_.read("SAVE/Tavo_s00.dat"), "second!");
  // The write went to the existing file under its own spelling and left no second file beside it.
  EXPECT_FALSE(std::filesystem::exists(game_.file("SAVE/TAVO_S00.DAT")));
  // A missing folder is not created; the write fails.
  EXPECT_EQ(FileWrite(e(), "NoDir\\x.dat", "x", 1), 0);
  // An injected failure: the temporary file cannot be made (a folder stands
  // in its place). The old file stays as it was.
  std::filesystem::create_directories(game_.file("SAVE/Tavo_s00.dat.tmp-" + std::to_string(getpid())) + "/x");
  // The temporary name carries the process id, and the code under test runs in this same process,
  // so getpid() gives the name it will use. The entry "x" keeps the folder from being empty and
  // thus from being replaced.
  EXPECT_EQ(FileWrite(e(), "Save\\Tavo_s00.dat", "third", 5), 0);
  EXPECT_EQ(game_.read("SAVE/Tavo_s00.dat"), "second!");
  // Names are written in the host's encoding.
  ASSERT_EQ(FileWrite(e(), "\x95\x5c.txt", "hyo", 3), 1);
  // The Shift-JIS pair 95 5C becomes the UTF-8 bytes E8 A1 A8; its second byte is not taken for a
  // backslash.
  EXPECT_EQ(game_.read("\xe8\xa1\xa8.txt"), "hyo");
  EXPECT_EQ(Load("\x95\x5c.txt"), "hyo");
}

TEST_F(FileAccess, ExistenceAndDriveKinds) {
  game_.write("a.txt", "x");
  std::filesystem::create_directories(game_.file("dir"));
  EXPECT_EQ(FileExist(e(), (game_.path() + "\\A.TXT").c_str()), 1);
  EXPECT_EQ(FileExist(e(), (game_.path() + "/a.txt").c_str()), 1);
  EXPECT_EQ(FileExist(e(), (game_.path() + "\\dir").c_str()), 0);  // a folder is no file
  EXPECT_EQ(FileExist(e(), "C:\\a.txt"), 0);
  EXPECT_EQ(FileExist(e(), ""), 0);
  FpkHandle h;
  // Unlike the full paths above, this name is relative, and it is found in the game folder despite
  // its letter case.
  ASSERT_TRUE(FileOpenRead(e(), "A.txt", h));
  EXPECT_EQ(h.Size, 1u);
  EXPECT_FALSE(FileOpenRead(e(), "dir", h));
  // Only tells a known kind from 0, since the value may depend on the machine.
  EXPECT_NE(GetDriveKind(e(), "a.txt"), 0);
  EXPECT_EQ(GetDriveKind(e(), ""), 0);
}

TEST_F(FileAccess, HeapReallocCopiesAndZeroFills) {
  uint8_t* b = static_cast<uint8_t*>(std::malloc(3));
  std::memcpy(b, "abc", 3);
  // The sizes are the old and the new one; HeapZero clears the three added bytes. The result
  // replaces `b`, because the block may have moved.
  b = HeapRealloc(b, HeapZero, 3, 6);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::memcmp(b, "abc\0\0\0", 6), 0);
  // Shrinking in place keeps the address.
  EXPECT_EQ(HeapRealloc(b, HeapInPlace, 6, 4), b);
  // The null result is not stored in `b`, which still owns the block and frees it below.
  EXPECT_EQ(HeapRealloc(b, HeapInPlace, 6, 7), nullptr);  // cannot grow in place; b is kept
  FileFree(b);
}

class ErrorReport : public FilesTest {
 protected:
  // Runs ErrorBox and answers what it printed and whether it asked to close.
  std::pair<std::string, bool> Report(int postClose, uint32_t kind, const char* format, const char* path) {
    // The box's text is read from stderr, so the capture has to begin before the call.
    testing::internal::CaptureStderr();
    ErrorBox(e(), postClose, kind, format, path);
    std::string shown = testing::internal::GetCapturedStderr();
    platform::Event ev;
    // The loop empties the event queue instead of stopping at the first close, so nothing is left
    // over for the next Report.
    bool closed = false;
    while (e().sys.PollEvent(ev)) closed = closed || ev.type == platform::EventType::Close;
    return {shown, closed};
  }
};

TEST_F(ErrorReport, ClassesDecideBoxAndClose) {
  // The first info text serves as the box's caption, so it is set before the first report.
  std::strcpy(e().core.AppInfoText[0], "Tavo Story");
  std::string full = game_.path() + "\\Graph\\bg.BMP";
  auto [shown, closed] = Report(1, ErrGraph, "DXGLloadSurf:Surface Load Error:[%s]\n", full.c_str());
  EXPECT_NE(shown.find("Surface Load Error:[Graph\\bg.BMP]"), std::string::npos) << shown;  // relative to the game
  EXPECT_NE(shown.find("[message box] Tavo Story: "), std::string::npos) << shown;  // captioned with the title
  EXPECT_TRUE(closed);
  std::tie(shown, closed) = Report(0, ErrSound, "Sound Load Error:[%s]", "x.ogg");
  EXPECT_EQ(shown, "");  // sound errors show no box
  EXPECT_FALSE(closed);
  // Showing a box and closing are decided apart: a movie error stays silent but still closes when
  // asked to.
  std::tie(shown, closed) = Report(1, ErrMovie, "Movie", nullptr);
  EXPECT_EQ(shown, "");
  EXPECT_TRUE(closed);
  // Quiet mode overrides both: the script error below asks to close, yet neither box nor close
  // event appears.
  e().files.ErrQuiet = 1;
  std::tie(shown, closed) = Report(1, ErrScript, "Script Load Error:[%s]\n", "a.gks");
  EXPECT_EQ(shown, "");
  EXPECT_FALSE(closed);
}

}  // namespace
}  // namespace tavo::files
