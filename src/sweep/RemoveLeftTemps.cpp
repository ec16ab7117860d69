#include <dirent.h>
#include <unistd.h>
#include <vector>

#include "base/ParseWhole.h"
#include "base/ReplaceFile.h"
#include "sweep/ResultCheck.h"
#include "sweep/SweepDir.h"

namespace virmal::sweep {
namespace {

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* entry = ::readdir(d)) names.emplace_back(entry->d_name);
    ::closedir(d);
  }
  return names;
}

// "run-ID.EXT" and a temporary ending: the base's, or the ".tmp" and
// ".tmpK" that earlier versions wrote kept logs and dumps under.
bool IsRunTemp(std::string_view name, std::string_view ext, uint64_t& id) {
  if (name.substr(0, 4) != "run-") return false;
  const std::size_t dot = name.find(ext, 4);
  if (dot == std::string_view::npos || !base::ParseWhole(name.substr(4, dot - 4), id)) return false;
  const std::string_view rest = name.substr(dot + ext.size());
  if (base::IsTempNameOf(name, name.substr(0, dot + ext.size()))) return true;
  return rest.substr(0, 4) == ".tmp" && rest.substr(4).find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

void RemoveLeftTemps(const std::string& dir, const Plan& plan, const Shard& shard) {
  std::vector<std::string> tables = {shard.FileName("runs", ".csv"), shard.FileName("series", ".csv"),
                                     CheckFileName(shard)};
  // Other shards may be writing the plan and the chart as we look; a whole sweep has the directory to itself.
  if (shard.whole) {
    tables.push_back(kPlanFile);
    tables.push_back("summary.png");
  }
  for (const std::string& name : Names(dir)) {
    for (const std::string& table : tables) {
      if (base::IsTempNameOf(name, table)) ::unlink(InDir(dir, name).c_str());
    }
  }
  for (const auto& [folder, ext] : {std::pair{"logs", ".log"}, std::pair{"dumps", ".dump"}}) {
    const std::string path = InDir(dir, folder);
    for (const std::string& name : Names(path)) {
      uint64_t id = 0;
      if (IsRunTemp(name, ext, id) && id < plan.RunCount() && id % shard.count == shard.index)
        ::unlink(InDir(path, name).c_str());
    }
  }
}

}  // namespace virmal::sweep
