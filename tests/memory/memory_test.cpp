#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>
#include <cstring>
#include <filesystem>
#include <string>

#include "media/layer.h"
#include "media/memory/memory.h"
#include "media/runtime/runtime.h"
#include "platform/headless/headless.h"
#include "support/test_support.h"

// While a RefuseNew lives, every C++ allocation of this program is refused.
namespace {
bool refuseNew = false;
struct RefuseNew {
  RefuseNew() { refuseNew = true; }
  ~RefuseNew() { refuseNew = false; }
};
}  // namespace

// (Not under the address sanitizer, which keeps its own allocator and skips
// the test that needs this.)
#if !defined(__SANITIZE_ADDRESS__)
void* operator new(size_t size) {
  if (refuseNew) throw std::bad_alloc();
  if (void* p = malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
#endif

namespace {

// Blocks are listed newest first with at most 16 data bytes each, bytes below
// 32 shown as '.', and the totals at the end.
TEST(TrackedMemory, ReportListsBlocksNewestFirst) {
  std::string before = media::MemoryReportText();
  char* a = static_cast<char*>(TrackedAlloc(4, "a_fairly_long_source_file.cpp", 12));
  memcpy(a, "ab\ncd", 4);
  char* b = static_cast<char*>(TrackedAlloc(20, nullptr, -1));
  memcpy(b, "0123456789ABCDEFGHIJ", 20);
  std::string report = media::MemoryReportText();

  size_t posB = report.find("\tsize:20(0.020kb)  file:  line:-1  ID:");
  size_t posA = report.find("\tsize:4(0.004kb)  file:source_file.cpp  line:12  ID:");
  ASSERT_NE(posB, std::string::npos) << report;
  ASSERT_NE(posA, std::string::npos) << report;
  EXPECT_LT(posB, posA);
  EXPECT_NE(report.find("data:<0123456789ABCDEF> [30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46 ]"),
            std::string::npos);
  EXPECT_NE(report.find("data:<ab.c> [61 62 0a 63 ]"), std::string::npos);
  EXPECT_EQ(report.rfind("\nAlloc memory dump\n", 0), 0u);

  TrackedFree(b);
  TrackedFree(a);
  TrackedFree(nullptr);
  EXPECT_EQ(media::MemoryReportText(), before);
}

// Memory refused: the allocation that fails writes its report over every
// block held without asking for memory itself (here every C++ allocation is
// refused meanwhile), and hands the caller a null to report in its own words;
// it never ends in an uncaught exception. In a child whose address space is
// capped, so that the block asked for is refused for certain.
TEST(TrackedMemory, ARefusedAllocationReportsWithoutAllocating) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space cap and the address sanitizer's shadow memory do not mix";
#endif
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int i = 0; i < 200; ++i) TrackedAlloc(16, "held.cpp", i);  // lines for the report
    long pages = 0;
    FILE* statm = fopen("/proc/self/statm", "r");
    if (!statm || fscanf(statm, "%ld", &pages) != 1) _exit(2);
    fclose(statm);
    const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (256u << 20);
    const struct rlimit limit = {cap, cap};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
    RefuseNew refuse;
    try {
      _exit(TrackedAlloc(0xFFFFFF00u, "refused.cpp", 1) == nullptr ? 0 : 3);
    } catch (const std::bad_alloc&) {
      _exit(4);  // the report asked for memory
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: not refused, 4: the report asked for memory";
}

TEST(TrackedMemory, DamagedHeaderIsDetected) {
  void* a = TrackedAlloc(8, "x.cpp", 1);
  void* b = TrackedAlloc(8, "y.cpp", 2);
  EXPECT_TRUE(media::CheckAllHeaders());
  // An overrun of the block before b writes over b's header's tail.
  unsigned char* header = static_cast<unsigned char*>(b) - 8;
  unsigned char saved = header[0];
  header[0] ^= 0x5A;
  EXPECT_FALSE(media::CheckAllHeaders());
  header[0] = saved;
  EXPECT_TRUE(media::CheckAllHeaders());
  TrackedFree(a);
  TrackedFree(b);
}

TEST(TrackedMemory, FreeingTheMiddleKeepsTheListWhole) {
  void* blocks[5];
  for (int i = 0; i < 5; ++i) blocks[i] = TrackedAlloc(16u * (i + 1), "t.cpp", i);
  TrackedFree(blocks[2]);
  TrackedFree(blocks[4]);  // the tail
  EXPECT_TRUE(media::CheckAllHeaders());
  std::string report = media::MemoryReportText();
  EXPECT_EQ(report.find("size:48("), std::string::npos);
  EXPECT_EQ(report.find("size:80("), std::string::npos);
  EXPECT_LT(report.find("size:64("), report.find("size:32("));
  void* again = TrackedAlloc(8, "t.cpp", 9);
  EXPECT_TRUE(media::CheckAllHeaders());
  for (void* p : {blocks[0], blocks[1], blocks[3], again}) TrackedFree(p);
}

// With the log off no "Log.txt" is created or deleted; with it on MediaInit
// starts a fresh one whose lines carry the time stamp.
TEST(Log, OffLeavesLogFilesAlone) {
  qmtest::ScratchDir dir(true);
  dir.Write("Log.txt", std::string("old contents"));
  headless::Reset();
  SetLogOutput(0);
  ChangeWindowMode(1);
  SetAllowMultipleInstances(1);
  ASSERT_EQ(MediaInit(), 0);
  MediaEnd();
  auto bytes = qmtest::ReadFileBytes(dir / "Log.txt");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old contents");

  SetLogOutput(1);
  ASSERT_EQ(MediaInit(), 0);
  MediaEnd();
  SetLogOutput(0);
  bytes = qmtest::ReadFileBytes(dir / "Log.txt");
  std::string log(bytes.begin(), bytes.end());
  EXPECT_EQ(log.find("old contents"), std::string::npos);
  EXPECT_EQ(log.rfind("0:", 0), 0u) << log.substr(0, 80);
  EXPECT_NE(log.find("\r\n"), std::string::npos);
  EXPECT_EQ(log.find("\n\n"), std::string::npos) << "line feeds must be written as CR LF";
  EXPECT_NE(log.find("Alloc memory dump"), std::string::npos);
}

TEST(Log, DatedNameCarriesTheLocalTime) {
  qmtest::ScratchDir dir(true);
  headless::Reset();
  SetLogOutput(1);
  ChangeWindowMode(1);
  SetAllowMultipleInstances(1);
  media::logDatedName = true;
  ASSERT_EQ(MediaInit(), 0);
  MediaEnd();
  media::logDatedName = false;
  SetLogOutput(0);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  ASSERT_EQ(names.size(), 1u);
  // "Log" + year_month_day_hour_minute_ + second + ".txt"
  int year, month, day, hour, minute, second;
  char tail[8] = {};
  ASSERT_EQ(sscanf(names[0].c_str(), "Log%d_%d_%d_%d_%d_%d%7s", &year, &month, &day, &hour, &minute, &second, tail), 7)
      << names[0];
  EXPECT_STREQ(tail, ".txt");
  EXPECT_GE(year, 2000);
  EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour < 24 && minute < 60 && second < 61);
}

}  // namespace
