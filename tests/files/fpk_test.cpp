/*
 * Tests mounting of archives into the engine's numbered slots, name lookup in them, and the way
 * loose files are used when no archive answers. Images are built in memory with FpkBuilder and are
 * either written to a temporary folder and mounted by path, or handed straight to FpkMountImage
 * when the tables alone matter. Lookups go through FpkFind for one slot, or through Read, which
 * opens a name across slots and folders and returns its bytes. The state under test sits in
 * e().files: the slots, their count, and where the last opened file came from.
 */
#include "files/fpk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/file_access.h"
#include "files/state.h"
#include "files_fixture.h"

namespace tavo::files {
namespace {

using support::FpkBuilder;
using test::FilesTest;

class Fpk : public FilesTest {
 protected:
  // A failed open and a failed read give different marker texts, so a test can tell a name that
  // nothing answers from a file that was found but could not be read.
  std::string Read(const char* name) {
    FpkHandle h;
    if (!FpkOpen(e(), name, h)) return "<none>";
    std::string s(h.Size, '\0');
    if (!FpkRead(h, 0, s.data(), s.size())) return "<read error>";
    return s;
  }
  // Looks at the two texts as well as the table, because an unmounted slot must not keep a stale
  // prefix or archive path.
  bool SlotEmpty(int s) {
    const FpkSlot& slot = e().files.FpkSlots[s];
    return slot.Count == 0 && slot.Entries.empty() && slot.Archive[0] == 0 && slot.Prefix[0] == 0;
  }
};

TEST_F(Fpk, NestedArchivesFillSlotsBreadthFirst) {
  FpkBuilder c("deep\\");
  c.Add("c.txt", "in C");
  FpkBuilder a("sub\\");
  a.Add("a.txt", "in A");
  a.AddArchive("c.fpk", c);
  FpkBuilder b;
  b.Add("b.txt", "in B");
  FpkBuilder o;
  o.Add("o.txt", "in O");
  o.AddArchive("a.fpk", a);
  o.AddArchive("b.fpk", b);
  game_.write("Data/outer.fpk", "");
  o.WriteTo(game_.file("Data/outer.fpk"));
  ASSERT_EQ(FpkMount(e(), "Data\\outer.fpk", 2), 4);
  const auto& slots = e().files.FpkSlots;
  EXPECT_STREQ(slots[2].Prefix, "Data\\");
  EXPECT_STREQ(slots[3].Prefix, "Data\\sub\\");        // A
  EXPECT_STREQ(slots[4].Prefix, "Data\\");             // B
  EXPECT_STREQ(slots[5].Prefix, "Data\\sub\\deep\\");  // C, after both
  // Nested archives have no file of their own, so their slots carry the path of the outer file.
  for (int s = 2; s <= 5; ++s) EXPECT_STREQ(slots[s].Archive, "Data\\outer.fpk");
  EXPECT_EQ(Read("Data\\o.txt"), "in O");
  EXPECT_EQ(Read("data\\SUB\\a.txt"), "in A");
  EXPECT_EQ(Read("Data\\b.txt"), "in B");
  EXPECT_EQ(Read("Data\\sub\\deep\\c.txt"), "in C");
  // These describe the last open, c.txt: it came from an archive, and -1 stands for the program
  // directory, where 0 would mean the alternate one.
  EXPECT_EQ(e().files.FileInArchive, 1u);
  EXPECT_EQ(e().files.FileDirIndex, -1);
}

// Both archives hold same.txt, and MountArchives gives Tavo_AD9 the lower slot, which answers
// first. The name system.gks is missing there, so the lookup has to go on to the next slot.
TEST_F(Fpk, TheEarlierMountedArchiveWins) {
  FpkBuilder ad9, sys;
  ad9.Add("same.txt", "from AD9");
  sys.Add("same.txt", "from Sys");
  sys.Add("system.gks", ":start\r\n");
  ad9.WriteTo(game_.file("Tavo_AD9.fpk"));
  sys.WriteTo(game_.file("tavo_sys.FPK"));  // found without regard to case
  MountArchives(e());
  EXPECT_EQ(e().files.FpkSlotCount, 2u);
  EXPECT_EQ(Read("same.txt"), "from AD9");
  EXPECT_EQ(Read("SYSTEM.GKS"), ":start\r\n");
  FpkUnmountAll(e());
  EXPECT_EQ(e().files.FpkSlotCount, 0u);
  EXPECT_TRUE(SlotEmpty(0) && SlotEmpty(1));
  EXPECT_EQ(Read("same.txt"), "<none>");
}

TEST_F(Fpk, LookupsHitEveryNameAndMissBetweenThem) {
  // Sizes 0 to 17 lie on both sides of 2, 4, 8 and 16, where a search that halves its range can
  // easily lose an end. Each round mounts over slot 0 without unmounting, so the previous table
  // must be replaced.
  for (int n = 0; n <= 17; ++n) {
    SCOPED_TRACE(n);
    FpkBuilder f;
    // Three-digit even numbers keep text order equal to insertion order, so entry i is the i-th
    // name added, and the odd numbers are left free for misses.
    for (int i = 0; i < n; ++i) f.Add("n" + std::to_string(100 + 2 * i) + ".x", std::to_string(i));
    ASSERT_EQ(FpkMountImage(e(), "t.fpk", 0, f.Build().data(), f.Build().size()), 1);
    // A table in search order is never searched whole on a miss.
    EXPECT_TRUE(e().files.FpkSlots[0].Sorted);
    for (int i = 0; i < n; ++i) {
      uint32_t index = 99;
      std::string hit = "N" + std::to_string(100 + 2 * i) + ".X";
      EXPECT_EQ(FpkFind(e(), hit.c_str(), &index, 0), 1) << hit;
      EXPECT_EQ(index, uint32_t(i));
    }
    // For n = 3 this asks for 99, 101, 103 and 105, which covers the gaps and the place after the
    // last name. Starting at -1 gives the empty table a lookup too.
    for (int i = -1; i < n; ++i) {
      std::string miss = "n" + std::to_string(101 + 2 * i) + ".x";
      EXPECT_EQ(FpkFind(e(), miss.c_str(), nullptr, 0), 0) << miss;
    }
  }
  // Unused slots answer nothing.
  EXPECT_EQ(FpkFind(e(), "n100.x", nullptr, 1), 0);
  // 48 is one past the last slot number and must count as a miss, not as a read beyond the slots.
  EXPECT_EQ(FpkFind(e(), "n100.x", nullptr, 48), 0);
}

TEST_F(Fpk, ANameOutOfTheSearchOrderIsStillFound) {
  // A packing tool that puts '_' before the digits.
  FpkBuilder f;
  // '_' is 0x5F and '1' is 0x31, so by byte value a_1.DAT belongs after a1.DAT and a2.DAT, not
  // before them. A halving search could step past it, so the mount has to notice the order and
  // leave Sorted false.
  for (const char* n : {"a_1.DAT", "a1.DAT", "a2.DAT", "b.DAT"}) f.Add(n, n);
  const std::vector<uint8_t> image = f.BuildUnsorted();
  ASSERT_EQ(FpkMountImage(e(), "t.fpk", 0, image.data(), image.size()), 1);
  EXPECT_FALSE(e().files.FpkSlots[0].Sorted);
  uint32_t index = 99;
  EXPECT_EQ(FpkFind(e(), "A_1.dat", &index, 0), 1);
  EXPECT_EQ(index, 0u);
  for (const char* n : {"a1.DAT", "a2.DAT", "b.DAT"}) EXPECT_EQ(FpkFind(e(), n, nullptr, 0), 1) << n;
  EXPECT_EQ(FpkFind(e(), "a_2.DAT", nullptr, 0), 0);
}

TEST_F(Fpk, NamesCompareWithoutCaseButTrailBytesExactly) {
  FpkBuilder f;
  f.Add("abcdefgh.txt", "twelve");         // 12 bytes: no terminator in the entry
  f.Add("\x83\x41.txt", "katakana A");     // 0x41 is a trail byte here, not 'A'
  f.Add("\x95\x5c.txt", "hyo");            // 0x5C trail byte
  std::vector<uint8_t> img = f.Build();
  ASSERT_EQ(FpkMountImage(e(), "t.fpk", 0, img.data(), img.size()), 1);
  struct Case {
    const char* name;
    bool hit;
  };
  // The name with 13 bytes must not match by being cut to 12. 0x41 and 0x61, like 0x5C and 0x7C,
  // differ only by the 0x20 that separates ASCII letter cases, but after a lead byte they make
  // different characters.
  const Case cases[] = {
      {"abcdefgh.txt", true}, {"ABCDEFGH.TXT", true}, {"abcdefgh.tx", false}, {"abcdefgh.txtx", false},
      {"\x83\x41.txt", true}, {"\x83\x41.TXT", true}, {"\x83\x61.txt", false}, {"\x95\x5c.txt", true},
      {"\x95\x7c.txt", false},
  };
  for (const Case& c : cases) EXPECT_EQ(FpkFind(e(), c.name, nullptr, 0), c.hit ? 1 : 0) << c.name;
}

// An archive image with one header field changed.
std::vector<uint8_t> Patched(std::vector<uint8_t> img, size_t at, uint32_t value) {
  // Stores the value lowest byte first. The image comes in by value, so the caller's good image
  // stays intact for the next case.
  for (int i = 0; i < 4; ++i) img[at + i] = uint8_t(value >> (8 * i));
  return img;
}

TEST_F(Fpk, BrokenHeadersFailTheMountAndLeaveNoSlot) {
  FpkBuilder f("dir\\");
  f.Add("a.txt", "a");
  std::vector<uint8_t> good = f.Build();
  std::vector<uint8_t> noNul = good;
  noNul[24] = 'x';  // the directory text's NUL
  // A header is 20 bytes plus the text and its NUL: 259 bytes of text give 280, the largest size
  // accepted, and 260 give 281.
  std::vector<uint8_t> longText = FpkBuilder(std::string(259, 'd')).Build();
  std::vector<uint8_t> tooLongText = FpkBuilder(std::string(260, 'd')).Build();
  struct Case {
    const char* what;
    std::vector<uint8_t> img;
    int slots;
  };
  // A header size of 280 is within the limits but longer than this small image. An entry count of
  // 0xFFFFFFFF would wrap a table size computed in 32 bits and so could slip past a bounds test.
  // The 10-byte image ends inside the header size field, which takes bytes 8 to 11.
  std::vector<Case> cases = {
      {"good", good, 1},
      {"magic", Patched(good, 0, 0x004B5046 ^ 0x20), 0},
      {"version", Patched(good, 4, 0x30303230), 0},
      {"header below 20", Patched(good, 8, 19), 0},
      {"header above 280", Patched(good, 8, 281), 0},
      {"header beyond the file", Patched(good, 8, 280), 0},
      {"directory text without NUL", noNul, 0},
      {"259-byte directory text", longText, 1},
      {"260-byte directory text", tooLongText, 0},
      {"table beyond the file", Patched(good, 12, 2), 0},
      {"huge entry count", Patched(good, 12, 0xFFFFFFFF), 0},
      {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + 10), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the slots first, so SlotEmpty below judges what this case left behind and not the
    // slot of a good case before it.
    FpkUnmountAll(e());
    EXPECT_EQ(FpkMountImage(e(), "t.fpk", 0, c.img.data(), c.img.size()), c.slots);
    if (!c.slots) {
      EXPECT_TRUE(SlotEmpty(0));
    }
  }
}

TEST_F(Fpk, AFailedNestedMountClearsEverySlotItFilled) {
  FpkBuilder a, o;
  a.Add("a.txt", "a");
  o.AddArchive("a.fpk", a);
  std::vector<uint8_t> bad = FpkBuilder().Build();
  bad[0] = 'X';
  // A plain Add under a .fpk name is enough to make the entry a nested archive, so the broken
  // header fails the whole mount, including the sound a.fpk.
  o.Add("z.fpk", bad);  // sorts after a.fpk: the second nested archive is broken
  std::vector<uint8_t> img = o.Build();
  EXPECT_EQ(FpkMountImage(e(), "o.fpk", 0, img.data(), img.size()), 0);
  for (int s = 0; s < 3; ++s) EXPECT_TRUE(SlotEmpty(s)) << s;
  EXPECT_EQ(Read("a.txt"), "<none>");
}

TEST_F(Fpk, ArchivesNeedingA49thSlotAreNotMounted) {
  auto nested = [](int count) {
    FpkBuilder o;
    for (int i = 0; i < count; ++i) {
      FpkBuilder inner;
      inner.Add("f" + std::to_string(i), "x");
      o.AddArchive("n" + std::to_string(100 + i) + ".fpk", inner);
    }
    return o.Build();
  };
  // The outer archive needs a slot itself: 47 + 1 = 48 fits and 48 + 1 = 49 does not. Started at
  // slot 1, the image that fits would run into slot 48 and is refused as well.
  std::vector<uint8_t> fits = nested(47), over = nested(48);
  EXPECT_EQ(FpkMountImage(e(), "o.fpk", 0, fits.data(), fits.size()), 48);
  FpkUnmountAll(e());
  EXPECT_EQ(FpkMountImage(e(), "o.fpk", 0, over.data(), over.size()), 0);
  EXPECT_EQ(FpkMountImage(e(), "o.fpk", 1, fits.data(), fits.size()), 0);
  for (int s = 0; s < kFpkSlotCount; ++s) EXPECT_TRUE(SlotEmpty(s)) << s;
  // An archive nesting itself runs out of slots instead of looping.
  FpkBuilder self;
  self.Add("self.fpk", std::string(1, 'x'));
  std::vector<uint8_t> img = self.Build();
  // An empty directory text is a single NUL, so the entry starts at byte 21 and its offset field
  // at 25.
  img[20 + 1 + 4] = 0;  // the entry's data offset: the archive itself
  img[20 + 1 + 5] = img[20 + 1 + 6] = img[20 + 1 + 7] = 0;
  EXPECT_EQ(FpkMountImage(e(), "s.fpk", 0, img.data(), img.size()), 0);
  // Nested prefixes longer than 259 bytes are refused.
  FpkBuilder inner(std::string(150, 'i'));
  FpkBuilder outer(std::string(150, 'o'));
  outer.AddArchive("in.fpk", inner);
  // Each text is short enough alone, but joined they make 300 bytes.
  std::vector<uint8_t> deep = outer.Build();
  EXPECT_EQ(FpkMountImage(e(), "d.fpk", 0, deep.data(), deep.size()), 0);
}

TEST_F(Fpk, MissingArchivesTakeNoSlotAndLooseFilesFollow) {
  UseAltDir();
  EXPECT_EQ(FpkMount(e(), "Tavo_Grp.fpk", 0), 0);
  FpkBuilder disc;
  disc.Add("d.txt", "disc archive");
  disc.WriteTo(disc_.file("Tavo_Grp.fpk"));
  ASSERT_EQ(FpkMount(e(), "Tavo_Grp.fpk", 0), 1);  // found on the disc
  EXPECT_EQ(Read("d.txt"), "disc archive");
  EXPECT_EQ(e().files.FileDirIndex, 0);
  game_.write("loose.txt", "program dir");
  disc_.write("loose.txt", "disc");
  disc_.write("only.txt", "only on disc");
  // Both folders hold loose.txt, and the program directory is tried before the alternate one.
  EXPECT_EQ(Read("LOOSE.TXT"), "program dir");
  EXPECT_EQ(e().files.FileInArchive, 0u);
  EXPECT_EQ(e().files.FileDirIndex, -1);
  EXPECT_EQ(Read("only.txt"), "only on disc");
  EXPECT_EQ(e().files.FileDirIndex, 0);
  EXPECT_EQ(FpkExist(e(), "nowhere.txt"), 0);
  // An archive file that went away: its slot is passed over.
  std::remove(disc_.file("Tavo_Grp.fpk").c_str());
  // The marker is the one for a failed open: the slot still lists d.txt, but opening it needs the
  // archive file.
  EXPECT_EQ(Read("d.txt"), "<none>");
}

}  // namespace
}  // namespace tavo::files
