// An engine whose program directory (and, when asked, alternate directory)
// are fresh temporary folders.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/fpk.h"
#include "support/engine_fixture.h"
#include "support/fpk_builder.h"
#include "support/run_engine.h"

namespace tavo::test {

class FilesTest : public EngineTest {
 protected:
  FilesTest() { e().files.ExeDir = game_.path(); }
  void UseAltDir() { e().files.AltDir = disc_.path(); }
  // Mounts an archive image written into the program directory as `name`.
  int Mount(const std::string& name, const support::FpkBuilder& fpk, int firstSlot = 0) {
    fpk.WriteTo(game_.file(name));
    return files::FpkMount(e(), name.c_str(), firstSlot);
  }
  static std::string Text(const uint8_t* p, uint32_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

  TempDir game_, disc_;
};

}  // namespace tavo::test
