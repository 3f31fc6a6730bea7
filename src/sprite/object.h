// The object record: every sprite and every script thread lives in one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavo::sprite {

constexpr int kObjCount = 1501;     // ids 0-1500
constexpr int kMainContextId = 1500;

// 56 little-endian 32-bit words. The save block stores this exact image, so the
// word order, reserved words included, is part of the save format. LinePos is
// an offset into the cached script text (0 = no thread), never a pointer.
struct Obj {
  int32_t TargetSurf;
  uint32_t InvalGroups;
  uint32_t RedrawGroups;
  int32_t SrcSurf;
  int32_t PosX;
  int32_t PosY;
  int32_t Priority;
  int32_t SrcX;
  int32_t SrcY;
  int32_t SrcW;
  int32_t SrcH;
  int32_t AnchorX;
  int32_t AnchorY;
  int32_t ZoomX;
  int32_t ZoomY;
  int32_t Kind;
  int32_t Leader;
  int32_t Show;
  int32_t Dirty;
  int32_t ExtMode;
  int32_t ExtPrmRec;
  int32_t ClipIndex;
  int32_t Tone;
  int32_t Alpha;
  int32_t AlphaMode;
  uint32_t ToneColour;
  uint32_t ColourKey;
  int32_t Work[4];
  char ScriptName[32];
  int32_t ScriptSlotNo;
  uint32_t LinePos;
  int32_t Reserved41[5];
  int32_t TextMode;
  int32_t MsgWinId;
  int32_t WaitCount;
  int32_t LoopPos;
  int32_t LoopCount;
  int32_t ShowDepth;
  int32_t ShowStack[3];
  int32_t Reserved55;
};
static_assert(sizeof(Obj) == 224, "the object record is a fixed 224-byte image");
static_assert(offsetof(Obj, LinePos) == 40 * 4 && sizeof(Obj::LinePos) == 4, "LinePos is a 32-bit text offset in word 40");
static_assert(offsetof(Obj, ShowStack) == 52 * 4 && offsetof(Obj, ColourKey) == 26 * 4, "word order of the saved image");

}  // namespace tavo::sprite
