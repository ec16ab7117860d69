#pragma once
// The program's version and the commit it was built from, as `--version`
// prints them. The build writes their definitions (from the project's version
// and `git rev-parse`) on every build, so they never lag behind a new commit.

namespace virmal {

extern const char* const kVersion;  // "1.0.0"
extern const char* const kCommit;   // short hash, or "unknown" outside a git checkout

}  // namespace virmal
