// The movie player: up to 8 slots, each playing a movie (up to 4 mixed
// sources) through the host's movie decoder. A shown movie's pictures are
// presented over the game picture in place of the composed frame, and the
// compositor stands still while it plays; its soundtrack goes to a stream
// voice of the sound layer. Everything runs on the engine's thread and keeps
// time by the backend's clock, so the headless backend plays deterministically.
#pragma once

#include <cstdint>
#include <span>

#include "script/command_table.h"

namespace tavo {
struct Engine;
}

namespace tavo::movie {

// The ErrorBox class of a movie that is not found (it shows no box).
constexpr uint32_t ErrMovieLoad = 0x10000000;

int MovieInit(Engine& e);
int MovieReset(Engine& e);
int MovieOpen(Engine& e, int slot, const char* path);
int MovieAddSource(Engine& e, int slot, const char* path, int x, int y, int w, int h, float alpha);
int MovieSetRect(Engine& e, int slot, int target, int x, int y, int w, int h, int show);
int MovieSetLoop(Engine& e, int slot, int loop);
int MoviePlay(Engine& e, int slot);
void MovieStop(Engine& e, int slot);
void MoviePause(Engine& e, int slot, int pause);
int MovieClose(Engine& e, int slot);
int MovieIsPlaying(Engine& e);
int MovieUpdate(Engine& e);
int MovieSlotForSurface(Engine& e, int id);
void MoviePush(Engine& e);
void MoviePop(Engine& e);
int MovieLoad(Engine& e, int slot, const char* name, int target, int x, int y, int w, int h, int show, int loop);
int MovieLoadAdd(Engine& e, int slot, const char* name, int target, int x, int y, int w, int h, int show, int loop,
                 float alpha);

// The slot's play position in 100 ns units (0 without a graph).
int64_t MoviePosition(Engine& e, int slot);
// Presents the game picture with every shown movie over it; 1 when a frame
// was presented (called after the composition and on a repaint).
int MoviePresent(Engine& e);

// Holds a slot's lock for the life of the guard (nothing for slot -1).
class MovieLockGuard {
 public:
  MovieLockGuard(Engine& e, int slot);
  ~MovieLockGuard();
  MovieLockGuard(const MovieLockGuard&) = delete;
  MovieLockGuard& operator=(const MovieLockGuard&) = delete;

 private:
  Engine& e_;
  int slot_;
};

std::span<const script::CmdEntry> MovieCommands();

}  // namespace tavo::movie
