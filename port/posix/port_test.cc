// The POSIX backend's own cases: what only Linux can show (the pid as the
// main thread's id, forks, links, FIFOs and devices, modes and owners, the
// pthread emulation of events). The shared contract is port/port_test.cc.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "port/port.h"
#include "port/posix/wait_object.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(PortIds, MainThreadIdIsTheProcessId) {
  EXPECT_EQ(llc::port::CurrentThreadId(), static_cast<uint32_t>(getpid()));
}

TEST(PortIds, ForkedChildSeesItsOwnIds) {
  (void)llc::port::CurrentThreadId();
  (void)llc::port::CurrentProcessId();
  pid_t child = fork();
  if (child == 0) {
    bool ok = llc::port::CurrentProcessId() == static_cast<uint32_t>(getpid()) &&
              llc::port::CurrentThreadId() == static_cast<uint32_t>(getpid());
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

std::string Contents(const std::string& path) {
  std::string s;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[256];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    std::fclose(f);
  }
  return s;
}

// The opens that write refuse a link at the last component, even a dangling
// one, and leave its target as it was; every open refuses a FIFO and a
// device at once, without blocking (a directory: port/port_test.cc).
// The slots live in a fixed block of static TLS: past it TlsAlloc fails as
// pthread_key_create does at its limit, and a freed slot can be had again;
// freeing a slot twice leaves the index's later allocation alone.
TEST(PortTls, SlotsEndWithEagainAndComeBackWhenFreed) {
  std::vector<llc::port::TlsSlot> slots;
  llc::port::TlsSlot slot{};
  int rc = 0;
  while (slots.size() <= llc::port::posix::kTlsSlots && (rc = llc::port::TlsAlloc(&slot)) == 0) slots.push_back(slot);
  EXPECT_EQ(rc, EAGAIN);
  EXPECT_LE(slots.size(), llc::port::posix::kTlsSlots);
  ASSERT_FALSE(slots.empty());
  const llc::port::TlsSlot freed = slots.back();
  slots.pop_back();
  llc::port::TlsFree(freed);
  ASSERT_EQ(llc::port::TlsAlloc(&slot), 0);
  llc::port::TlsFree(freed);  // a second free of the earlier allocation
  int value = 3;
  EXPECT_EQ(llc::port::TlsSet(slot, &value), 0);
  EXPECT_EQ(llc::port::TlsGet(slot), &value);
  llc::port::TlsSlot other{};
  EXPECT_EQ(llc::port::TlsAlloc(&other), EAGAIN) << "the index is still the later allocation's";
  slots.push_back(slot);
  for (const llc::port::TlsSlot& s : slots) llc::port::TlsFree(s);
}

TEST(PortFile, OpensKeepToRegularFilesAndNeverFollowAFinalLink) {
  llc::testing::ScopedTempDir dir("llc_port");
  const std::string victim = dir.File("victim"), link = dir.File("link"), dangling = dir.File("dangling"),
                    fifo = dir.File("fifo");
  { std::FILE* f = std::fopen(victim.c_str(), "wb"); std::fputs("secret", f); std::fclose(f); }
  ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
  ASSERT_EQ(symlink(dir.File("nowhere").c_str(), dangling.c_str()), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int err = 0;
  using Open = llc::port::FileHandle (*)(const char*, int*);
  const Open writers[] = {llc::port::FileOpen,
                          [](const char* p, int* e) { return llc::port::FileCreateExclusive(p, 0600, e); }};
  for (Open open : writers) {
    EXPECT_EQ(open(link.c_str(), &err), llc::port::kInvalidFile);
    EXPECT_NE(err, 0);
    EXPECT_EQ(open(dangling.c_str(), &err), llc::port::kInvalidFile);
    EXPECT_EQ(open(fifo.c_str(), &err), llc::port::kInvalidFile);
  }
  EXPECT_EQ(Contents(victim), "secret");
  EXPECT_FALSE(llc::port::FileExists(dir.File("nowhere").c_str()));
  // Reading follows a link to a regular file, but nothing else is read.
  auto r = llc::port::FileOpenRead(link.c_str(), &err);
  EXPECT_NE(r, llc::port::kInvalidFile);
  llc::port::FileClose(r);
  for (const char* other : {fifo.c_str(), "/dev/zero", "/dev/tty"}) {
    EXPECT_EQ(llc::port::FileOpenRead(other, &err), llc::port::kInvalidFile) << other;
  }
  EXPECT_EQ(llc::port::FileOpen(fifo.c_str(), &err), llc::port::kInvalidFile);
  EXPECT_EQ(err, llc::port::kFileNotRegular);
  // Descriptors that passed the checks block for their reads and writes.
  auto f = llc::port::FileOpen(dir.File("plain").c_str(), &err);
  auto g = llc::port::FileOpenRead(dir.File("plain").c_str(), &err);
  ASSERT_NE(f, llc::port::kInvalidFile);
  ASSERT_NE(g, llc::port::kInvalidFile);
  for (auto d : {f, g}) {
    EXPECT_EQ(fcntl(static_cast<int>(d), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(static_cast<int>(d), F_GETFD) & FD_CLOEXEC, 0);
    llc::port::FileClose(d);
  }
}

TEST(PortFile, NewFilesTakeTheirModeThroughTheUmask) {
  llc::testing::ScopedTempDir dir("llc_port");
  mode_t old = umask(022);
  int err = 0;
  auto a = llc::port::FileOpen(dir.File("open").c_str(), &err);
  auto b = llc::port::FileCreateExclusive(dir.File("exclusive").c_str(), 0600, &err);
  umask(old);
  ASSERT_NE(a, llc::port::kInvalidFile);
  ASSERT_NE(b, llc::port::kInvalidFile);
  struct stat st {};
  ASSERT_EQ(stat(dir.File("open").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);  // 0666 less the umask, as fopen gives
  ASSERT_EQ(stat(dir.File("exclusive").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  llc::port::FileClose(a);
  llc::port::FileClose(b);
}

// The secret-key check looks at the open descriptor's kind, mode and owner.
TEST(PortFile, PrivateFilesAreOwnerOnlyRegularFiles) {
  llc::testing::ScopedTempDir dir("llc_port");
  const struct {
    unsigned mode;
    bool isPrivate;
  } cases[] = {{0600, true}, {0400, true}, {0700, true}, {0640, false}, {0604, false}, {0620, false}, {0602, false}};
  for (const auto& c : cases) {
    const std::string path = dir.File("key");
    unlink(path.c_str());
    int err = 0;
    auto f = llc::port::FileCreateExclusive(path.c_str(), 0600, &err);
    ASSERT_NE(f, llc::port::kInvalidFile);
    ASSERT_EQ(fchmod(static_cast<int>(f), c.mode), 0);
    EXPECT_EQ(llc::port::FileCheckPrivate(f) == 0, c.isPrivate) << std::oct << c.mode;
    llc::port::FileClose(f);
  }
  int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(llc::port::FileCheckPrivate(fd), llc::port::kFileNotPrivate);  // a directory
  close(fd);
  // The directory sync of a path in the root directory syncs the root.
  EXPECT_EQ(llc::port::DirectorySyncFor("/"), 0);
}

// A set releases the waiters blocked at that moment, even when they run only
// after a reset (manual reset) or after a second set (auto reset: two sets,
// two released waiters). Repeated, since a lost release shows only when the
// setting thread is faster than the woken waiters. POSIX only: it counts the
// blocked waiters through the emulation (posix/wait_object.h); Windows
// events are the system's own.
TEST(PortEvent, SetReleasesTheWaitersBlockedAtThatMoment) {
  for (bool manual : {true, false}) {
    SCOPED_TRACE(manual ? "manual reset: set, reset" : "auto reset: set, set");
    for (int round = 0; round < 20; ++round) {
      int err = 0;
      llc::port::Event* e = llc::port::EventCreate(manual, false, nullptr, &err);
      ASSERT_NE(e, nullptr);
      std::atomic<int> released{0};
      std::vector<std::thread> waiters;
      for (int i = 0; i < 2; ++i) {
        waiters.emplace_back([&] {
          int werr = 0;
          // The time-out only ends a failing test; a passing one never waits for it.
          if (llc::port::WaitEvent(e, 5000, &werr) == llc::port::kWaitSignalled) ++released;
        });
      }
      while (llc::port::posix::EventWaiters(e) < 2) std::this_thread::yield();
      llc::port::EventSet(e);
      if (manual) {
        llc::port::EventReset(e);
      } else {
        llc::port::EventSet(e);
      }
      for (auto& w : waiters) w.join();
      EXPECT_EQ(released.load(), 2);
      EXPECT_EQ(llc::port::WaitEvent(e, 0, &err), llc::port::kWaitTimeout);  // nothing left over
      llc::port::HandleClose(e);
      if (released.load() != 2) break;
    }
  }
}

}  // namespace
