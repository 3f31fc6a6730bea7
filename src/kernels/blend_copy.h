// Whether a request's blend weights make the blend an exact copy of the
// source's colour, so that a kernel may write the colour without the blend's
// arithmetic and get the same pixels.
#pragma once

#include "kernels/span.h"

namespace tavo::kernels {

// Source weight 1 (halved 128), destination weight 0 and no offsets on blue,
// green and red; at 32 bpp in the MMX form byte 3 as well, which then comes
// out 0 (its source weight is 0 in every caller, or the source's byte 3 is
// 0). The 32-bpp plain form writes byte 3 as 0 whatever the weights.
template <Px P, Form F>
bool BlendIsCopy(const PixelParams& k) {
  for (int c = 0; c < 3; ++c) {
    if (F == Form::kPlain ? (k.Ws[c] != 128 || k.Wd[c] != 0 || k.Add[c] != 0)
                          : (k.Ws16[c] != 128 || k.Wd16[c] != 0 || k.Add16[c] != 0))
      return false;
  }
  if constexpr (P == Px::k32 && F != Form::kPlain) {
    if (k.Ws16[3] != 0 || k.Wd16[3] != 0 || k.Add16[3] != 0) return false;
  }
  return true;
}

}  // namespace tavo::kernels
