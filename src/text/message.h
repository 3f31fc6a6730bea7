// Message blocks: the text between '{' and '}' of a script, played out one
// item per call (open the block, one character, one escape, or one frame of
// waiting), with per-character waits, page waits, skip and replay.
#pragma once

#include <cstdint>

#include "text/state.h"
#include "text/text_draw.h"

namespace tavo {
struct Engine;
}

namespace tavo::text {

// The result of a step that ran into the end of the text inside an escape
// (or inside a block that never closes): there is no next item.
inline constexpr uint32_t kMsgNoPos = 0xFFFFFFFFu;

// Runs one item of the running context's block at `pos` (an offset into the
// context's script text). status is 0 (done; call again this frame),
// CmdStWait (the context yields; the position is the same item or the next),
// CmdStText (the block closed; command mode goes on at the result) or
// CmdStStop (a script error stopped it; the result may be kMsgNoPos).
uint32_t MsgTextStep(Engine& e, uint32_t pos, uint32_t& status);

// A font block {slot, glyph width, glyph height, advance, line pitch} with the
// number resolved (a negative one by the current style) and each size below 1
// taken from the slot's description: widths from its width, heights from its
// height. A number that is no slot keeps -1 and sizes 0 where not given.
MsgFont MsgFontResolve(const Engine& e, int32_t font, int32_t w, int32_t h, int32_t advance, int32_t pitch);

// Draws the name (string 2 x (string / 2)) of a character with its reading
// (the string after it) as a name plate in CurMsgWin; an out-of-range
// character or string number draws nothing.
void NamePlateDraw(Engine& e, int32_t string, int32_t character, const PlateStyle& style);

// 1 while the message window is shown and a hide request waits, or hidden and
// a show request waits; the operations carry the request out on the cells.
void MsgHideCells(Engine& e);
void MsgShowCells(Engine& e);

// The read state of the current page as an index of TextSpeed and AutoWait.
int PageReadIndex(const Engine& e);

}  // namespace tavo::text
