// Message text tags: a backslash, a tag name with its '(' and an argument
// list up to the next ')', inside a message block. They change colours,
// palettes, ruby and emphasis, the face picture and its layout, name plates,
// character names, voices and the page's face mode and kind. A tag acts at
// once and never waits.
#pragma once

#include <cstdint>

#include "text/state.h"

namespace tavo {
struct Engine;
}

namespace tavo::text {

inline constexpr int kMsgTagCount = 20;
// The tag names with their '(' in tag-number order, then a null entry.
extern const char* const MsgTagTable[kMsgTagCount + 1];

// The number of the first tag whose name the text begins with (ASCII case
// folded), or -1: the text is an escape then.
int MsgTagFind(const char* text);

// Runs tag `tag` whose arguments start at `args` (behind its '('). Answers
// the position behind the next ')' after the arguments, or null when the text
// ends first.
const char* MsgTagRun(Engine& e, int tag, const char* args);

// Draws base text with its ruby above it in CurMsgWin: the narrower of the
// two is centred over (one character) or spread across the wider one; the
// cursor ends behind the wider one.
void MsgRubyDraw(Engine& e, const char* base, const char* ruby);

// Shows cell n of face picture f with the face layout and name plate, or
// falls back to the no-face layout (the Face( tag).
void FaceTag(Engine& e, int32_t f, int32_t n);

// What the voice tag asked of the sound layer.
enum class VoiceAction { None, Kept, Stopped, Played };
struct VoiceRequest {
  VoiceAction Action = VoiceAction::None;
  int32_t Channel = -1;
  int32_t Volume = 0;
  char Name[24] = {};
};
// The Voice( tag: in a replayed page it only keeps the page's first voice;
// otherwise it ends the voice slot's thread and sound, then plays character
// c's voice file "%02d_%05d" on the slot's channel when the character may
// speak (or stops the channel when it may not).
VoiceRequest VoiceTag(Engine& e, int32_t slot, int32_t c, int32_t number, int32_t volume);

// A voice's channel is stopped and its file played through the sound layer.
void VoiceChannelStop(Engine& e, int32_t channel);
void VoiceFilePlay(Engine& e, const char* name, int32_t channel, int32_t volume);

}  // namespace tavo::text
