#pragma once
// Where a pass that runs right behind another one waits for its rows.
#include <cstdint>

namespace virmal {

// The columns of one row whose cities launched a campaign, left to right.
struct RowCampaigns {
  const uint8_t* cols;
  int32_t count;
};

class RowGate {
 public:
  virtual ~RowGate() = default;
  // Returns once the pass ahead is done with rows 1..row.
  virtual void AwaitRows(int32_t row) = 0;
  // The campaigns the pass ahead launched on `row`, once AwaitRows has
  // covered it. The pass ahead launches every campaign of the tick and sets
  // every Size to 0 as it writes the cells anyway, so the pass behind visits
  // only these cells.
  virtual RowCampaigns CampaignsOn(int32_t row) const = 0;
};

}  // namespace virmal
