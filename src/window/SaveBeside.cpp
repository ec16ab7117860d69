/*
 * Writes the bytes once to a temporary file, then tries names in turn until one is free, so a
 * clash costs only another commit and no rewrite.
 */
#include "window/SaveBeside.h"

#include "base/ReplaceFile.h"

namespace virmal {

bool WriteNewFile(const std::string& dir, const std::string& stem, const std::string& ext, std::string_view bytes,
                  std::string& written, std::string& error) {
  const std::string prefix = dir.empty() || dir == "." ? std::string() : dir + "/";
  base::FileReplacement file;
  if (!file.Open(prefix + stem + ext, error, base::FileReplacement::Mode::kNew) || !file.Write(bytes, error))
    return false;
  for (int k = 1; k <= 9999; ++k) {
    const std::string name = prefix + stem + (k == 1 ? std::string() : "-" + std::to_string(k)) + ext;
    bool taken = false;
    if (file.CommitNew(name, taken, error)) {
      written = name;
      return true;
    }
    // Only a taken name moves on to the next number, -2 after the bare stem; another failure ends
    // the search with CommitNew's error.
    if (!taken) return false;
  }
  error = prefix + stem + ext + ": 9999 files of that name already";
  return false;
}

}  // namespace virmal
