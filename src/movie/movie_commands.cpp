// The movie script command.
#include "engine.h"
#include "movie/movie.h"
#include "script/args.h"
#include "script/executor.h"
#include "script/registers.h"

namespace tavo::movie {

namespace {

bool SlotGiven(int32_t slot) { return slot >= 0 && slot < kSlotCount; }

// MovieS: N op, N slot, S file, N value, N x, N y, N w, N h, N show, N last.
void CmdMovieS(Engine& e, const char* args) {
  int32_t op = 0, slot = 0, value = 0, x = 0, y = 0, w = 0, h = 0, show = 0, last = 1;
  char file[kPathSize] = {};
  const char* p = script::Calc(e, args, op);
  p = script::Calc(e, p, slot);
  p = script::GetStrArg(e, p, file, sizeof file);
  p = script::Calc(e, p, value);
  p = script::Calc(e, p, x);
  p = script::Calc(e, p, y);
  p = script::Calc(e, p, w);
  p = script::Calc(e, p, h);
  p = script::Calc(e, p, show);
  script::Calc(e, p, last);
  if (script::ReplayGuard(e)) return;
  const bool all = slot == -1;
  switch (op) {
    case 0:
      if (SlotGiven(slot)) MovieLoad(e, slot, file, value, x, y, w, h, show, last);
      break;
    case 1:
      if (SlotGiven(slot) || all) {
        MovieStop(e, slot);
        MovieClose(e, slot);
      }
      break;
    case 2:
      if (SlotGiven(slot)) MovieSetRect(e, slot, value, x, y, w, h, show);
      break;
    case 3:
      if (SlotGiven(slot)) MovieSetLoop(e, slot, value);
      break;
    case 4:
      if (SlotGiven(slot) || all) MoviePause(e, slot, value);
      break;
    case 16:
      // The alpha is 1 / last: a last below 1 would be no alpha at all.
      if (SlotGiven(slot) && last >= 1)
        MovieLoadAdd(e, slot, file, value, x, y, w, h, show, last, 1.0f / static_cast<float>(last));
      break;
    case 32:
      if (SlotGiven(slot)) MoviePlay(e, slot);
      break;
    case 128:
    case 129:
    case 130: {
      if (!SlotGiven(slot) || value < 0 || value >= script::kNumRegCount) break;
      const MovieSlot& s = e.movie.MovieSlots[slot];
      script::RegSet(e, value, op == 128 ? s.Playing : op == 129 ? s.Loop : s.Paused);
      break;
    }
    default:
      break;
  }
}

const script::CmdEntry kMovieCommands[] = {
    {"MovieS", CmdMovieS},
};

}  // namespace

std::span<const script::CmdEntry> MovieCommands() { return kMovieCommands; }

}  // namespace tavo::movie
