// The log file: created or emptied, appended to, and named in every fault.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "log/EventLog.h"
#include "log/FileSink.h"
#include "log/LogTestSupport.h"
#include "log/SyncLogWriter.h"
#include "support/Fixture.h"

namespace virmal {
namespace {

namespace fs = std::filesystem;
using testing::Slurp;
using testing::TempDir;

long WriteText(LogSink& sink, const std::string& text) { return sink.Write(text.data(), text.size()); }

TEST(FileSink, OpenEmptiesAnEarlierLogAtOnce) {
  TempDir dir;
  const fs::path path = dir.Path() / "Srag.log";
  std::ofstream(path, std::ios::binary) << "an earlier run\r\n";
  std::string error;
  auto file = FileSink::Open(path.string(), FileSink::kEmptyNow, error);
  ASSERT_TRUE(file) << error;
  EXPECT_EQ(fs::file_size(path), 0u);
  EXPECT_EQ(WriteText(*file, "new\r\n"), 5);
  EXPECT_EQ(file->Close(), 0);
  EXPECT_EQ(Slurp(path), "new\r\n");
}

// A headless run empties an earlier log only just before the first write,
// or when its writer prepares the sink: the old lines never show, whether or
// not a line comes, and a device is written as before.
TEST(FileSink, EmptyingBeforeTheFirstWriteLeavesNoEarlierLine) {
  const struct {
    const char* label;
    bool prepare;
    bool lines;
  } rows[] = {{"first write", false, true}, {"prepared", true, true}, {"prepared, no line", true, false}};
  for (const auto& row : rows) {
    TempDir dir;
    const fs::path path = dir.Path() / "Srag.log";
    std::ofstream(path, std::ios::binary) << "an earlier run, longer than the new one\r\n";
    std::string error;
    auto file = FileSink::Open(path.string(), FileSink::kEmptyBeforeFirstWrite, error);
    ASSERT_TRUE(file) << row.label << ": " << error;
    EXPECT_GT(fs::file_size(path), 0u) << row.label << ": not yet";
    if (row.prepare) file->Prepare();
    if (row.lines) {
      EXPECT_EQ(WriteText(*file, "new\r\n"), 5) << row.label;
    }
    EXPECT_EQ(file->Close(), 0) << row.label;
    EXPECT_EQ(Slurp(path), row.lines ? "new\r\n" : "") << row.label;
  }
  std::string error;
  auto device = FileSink::Open("/dev/null", FileSink::kEmptyBeforeFirstWrite, error);
  ASSERT_TRUE(device) << error;
  device->Prepare();
  EXPECT_EQ(WriteText(*device, "gone\r\n"), 6);
}

TEST(FileSink, OpenFailureNamesTheFileAndTheReason) {
  TempDir dir;
  fs::create_directories(dir.Path() / "sub");
  const struct {
    fs::path path;
    int err;
  } rows[] = {{dir.Path() / "missing" / "Srag.log", ENOENT}, {dir.Path() / "sub", EISDIR}};
  for (const auto& row : rows) {
    for (const auto emptying : {FileSink::kEmptyNow, FileSink::kEmptyBeforeFirstWrite}) {
      std::string error;
      EXPECT_FALSE(FileSink::Open(row.path.string(), emptying, error)) << row.path;
      EXPECT_NE(error.find(row.path.string()), std::string::npos) << error;
      EXPECT_NE(error.find(std::strerror(row.err)), std::string::npos) << error;
    }
  }
  EXPECT_FALSE(fs::exists(dir.Path() / "missing"));
}

TEST(FileSink, AClosedFileTakesNothing) {
  TempDir dir;
  std::string error;
  auto file = FileSink::Open((dir.Path() / "Srag.log").string(), FileSink::kEmptyNow, error);
  ASSERT_TRUE(file) << error;
  EXPECT_EQ(file->Close(), 0);
  EXPECT_EQ(file->Close(), 0);
  EXPECT_EQ(WriteText(*file, "x"), -EBADF);
}

// The window's log end to end: nothing reaches the file before Flush, each
// Flush writes the tick, and the destructor writes what is left.
TEST(FileSink, TheWindowsLogWritesEachTickAndClosesOnDestruction) {
  TempDir dir;
  const fs::path path = dir.Path() / "Srag.log";
  std::string expected;
  {
    EventLog log;
    std::string error;
    auto file = FileSink::Open(path.string(), FileSink::kEmptyNow, error);
    ASSERT_TRUE(file) << error;
    log.UseOutput(std::make_unique<SyncLogWriter>(std::move(file), path.string()));
    // Half a megabyte of lines: handed over in chunks, written at the tick's end.
    for (int k = 0; k < 10000; ++k) {
      log.Put("Войска ").Put(int64_t{k}).Put(" убили ").Put(int64_t{-k}).EndLine();
      expected += "Войска " + std::to_string(k) + " убили " + std::to_string(-k) + "\r\n";
    }
    EXPECT_GT(log.PendingBytes(), 0u);
    EXPECT_EQ(fs::file_size(path), 0u);
    ASSERT_TRUE(log.Flush()) << log.LastError();
    EXPECT_EQ(log.PendingBytes(), 0u);
    EXPECT_TRUE(Slurp(path) == expected);
    log.Put("closed by the destructor").EndLine();
    EXPECT_EQ(fs::file_size(path), expected.size());
  }
  EXPECT_TRUE(Slurp(path) == expected + "closed by the destructor\r\n");
}

}  // namespace
}  // namespace virmal
