// The engine's hold on the IME: the policy the scripts set, the filter of the
// IME window messages, the composition split into display segments, and the
// text input fields the scripts draw into objects.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "ime/state.h"
#include "script/command_table.h"

namespace tavo {
struct Engine;
}

namespace tavo::ime {

// The IME window messages and their codes, numbered as the window procedure
// receives them.
enum : uint32_t {
  WmImeStartComposition = 0x10D, WmImeEndComposition = 0x10E, WmImeComposition = 0x10F,
  WmImeSetContext = 0x281, WmImeNotify = 0x282, WmImeControl = 0x283, WmImeCompositionFull = 0x284,
  WmImeSelect = 0x285, WmImeChar = 0x286, WmImeKeyDown = 0x290, WmImeKeyUp = 0x291,
};
enum : uint32_t {
  GcsCompReadStr = 0x1, GcsCompReadAttr = 0x2, GcsCompReadClause = 0x4, GcsCompStr = 0x8,
  GcsCompAttr = 0x10, GcsCompClause = 0x20, GcsCursorPos = 0x80, GcsResultStr = 0x800,
};
enum : uint32_t {
  ImnCloseStatusWindow = 1, ImnOpenStatusWindow = 2, ImnChangeCandidate = 3, ImnCloseCandidate = 4,
  ImnOpenCandidate = 5, ImnGuideline = 0xD,
};
enum : uint32_t { NiCompositionStr = 0x15, CpsRevert = 2, CpsCancel = 4 };

void ImeAttach(Engine& e);
void ImeDetach(Engine& e);
// 1 when the message is consumed; lParam may be changed for the caller.
int ImeMessage(Engine& e, uint32_t msg, uint32_t wParam, uint32_t& lParam);
void ImeUpdate(Engine& e);
int ImeComposition(Engine& e, uint32_t lParam);

int ImeEnable(Engine& e, int on);
int ImeSetOpen(Engine& e, int on);
int ImeSetInput(Engine& e, int on);
int ImeGetEnable(Engine& e);
int ImeGetOpen(Engine& e);
int ImeGetInput(Engine& e);
int ImeSetConversion(Engine& e, int32_t conversion, int32_t sentence);
int ImeGetConversion(Engine& e, uint32_t& conversion, uint32_t& sentence);
// index: one GCS_ value naming a composition buffer.
int ImeSetCompStr(Engine& e, uint32_t index, const char* data, int len);
int ImeGetCompStr(Engine& e, uint32_t index, char* buf, int size);
int ImeNotify(Engine& e, uint32_t action, uint32_t index, uint32_t value);

// The host's text input events (the platform's stand-in for the IME):
// the composition with its cursor (empty = ended) and committed text.
void ImeHostComposition(Engine& e, const std::string& sjis, int cursor);
void ImeHostResult(Engine& e, const std::string& sjis);

// Shift-JIS routines. Texts are read up to their NUL or len bytes.
int CharLenAt(const char* text, int len, int i, int& size);
int CharLenBefore(const char* text, int len, int i, int& size);
Caret StrLineCol(const char* text, int len, int maxLen, int width, int index);
int StrIndexAt(const char* text, int len, int maxLen, int width, int column, int line, int& atEnd);
std::string StrFilterSjis(const char* src, int len);
std::string HashDouble(const char* src, int len);

int32_t EditField(Engine& e, uint32_t mode);

std::span<const script::CmdEntry> ImeCommands();

}  // namespace tavo::ime
