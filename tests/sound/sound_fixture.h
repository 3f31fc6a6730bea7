// An engine with its sound layer up on the headless audio clock and a fresh
// program directory to put sound files in.
#pragma once

#include <string>
#include <vector>

#include "files/files_fixture.h"
#include "script/command_table.h"
#include "script/registers.h"
#include "sound/dsl.h"
#include "sound/mixer.h"

namespace tavo::test {

class SoundTest : public FilesTest {
 protected:
  SoundTest() {
    e().core.WindowCreated = true;
    EXPECT_EQ(sound::DSLcreate(e(), sound::Format4S16), 1);
  }
  ~SoundTest() override { sound::DSLrelease(e()); }

  void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    game_.write(name, std::string(bytes.begin(), bytes.end()));
  }
  void Run(const char* cmd, const std::string& args) {
    uint32_t index = script::FindCommand(e(), cmd);
    ASSERT_NE(index, script::kNoCommand) << cmd;
    script::CommandAt(e(), index)->Handler(e(), args.c_str());
  }
  sound::MixBuffer& Buf(int ch) { return e().sound.DslChannels[ch].Buffer; }
  // Lets the headless audio clock run.
  void Play(uint32_t ms) { e().sys.Sleep(ms); }
};

}  // namespace tavo::test
