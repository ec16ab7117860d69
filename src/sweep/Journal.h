#pragma once
// The finished runs of an unfinished sweep, kept in its directory so that a
// rerun resumes: one record per run, appended whole as each run ends, each
// with its length and a CRC. A record cut short by a kill, or one that does
// not match the plan, ends what is read; the runs after it are run again.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "sweep/Plan.h"
#include "sweep/Shard.h"

namespace virmal::sweep {

class Journal {
 public:
  Journal() = default;
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Opens or creates the file and locks it, so that two processes never run
  // one shard in one directory; `busy` tells that case apart, and a journal
  // of another plan, which is left as it is. Reads the records that fit the
  // plan and the shard, and cuts off the rest.
  bool Open(const std::string& path, const Plan& plan, const Shard& shard, bool& busy, std::string& error);
  bool Has(uint64_t id) const { return index_.count(id) != 0; }
  std::size_t Count() const { return index_.size(); }
  // The runs it holds, in run_id order.
  std::vector<uint64_t> Ids() const;
  // `row` is the run's line of runs.csv, `series` its lines of series.csv.
  bool Append(uint64_t id, const std::string& row, const std::string& series, std::string& error);
  bool Read(uint64_t id, std::string& row, std::string& series, std::string& error) const;
  // Deletes the file, once the results it was kept for are written.
  void Remove();

 private:
  struct Entry {
    uint64_t offset;  // of the row
    uint64_t rowSize;
    uint64_t seriesSize;
  };
  bool Load(const Plan& plan, const Shard& shard, std::string& error);

  int fd_ = -1;
  std::string path_;
  std::string header_;
  uint64_t end_ = 0;
  bool refused_ = false;
  std::unordered_map<uint64_t, Entry> index_;
};

}  // namespace virmal::sweep
