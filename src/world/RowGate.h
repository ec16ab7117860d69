#pragma once
// Where a pass that runs right behind another one waits for its rows.
#include <cstdint>

namespace virmal {

class RowGate {
 public:
  virtual ~RowGate() = default;
  // Returns once the pass ahead is done with rows 1..row.
  virtual void AwaitRows(int32_t row) = 0;
  // True when the pass ahead also sets every Size to 0, as it writes the
  // cells anyway, so the pass behind leaves the cells without a campaign alone.
  virtual bool ClearsSizes() const { return false; }
};

}  // namespace virmal
