// Reading at the edge of the caller's memory: streams placed right before an
// inaccessible page. The entry without a length must turn the fault into
// 1208, release what it took and leave the caller's pointer and the host's
// signal handlers alone; the entry with a length must never touch the page.
#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstring>
#include <thread>
#include <vector>

#include "imaging/jpeg/jpeg_stream_builder.h"
#include "llc/jpeg.h"

namespace llc::testing {
namespace {

// Sixteen pages, then one without access (PROT_NONE, PAGE_NOACCESS). Place()
// copies bytes to end exactly at the inaccessible page.
class GuardPage {
 public:
#if defined(_WIN32)
  GuardPage() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    page_ = info.dwPageSize;
    size_ = 16 * page_;
    base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, size_ + page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old = 0;
    VirtualProtect(base_ + size_, page_, PAGE_NOACCESS, &old);
  }
  ~GuardPage() { VirtualFree(base_, 0, MEM_RELEASE); }
#else
  GuardPage() {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_ = 16 * page_;
    base_ = static_cast<uint8_t*>(mmap(nullptr, size_ + page_, PROT_READ | PROT_WRITE,
                                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(base_ + size_, page_, PROT_NONE);
  }
  ~GuardPage() { munmap(base_, size_ + page_); }
#endif
  const uint8_t* Place(const std::vector<uint8_t>& bytes) {
    uint8_t* at = base_ + size_ - bytes.size();
    std::memcpy(at, bytes.data(), bytes.size());
    return at;
  }

 private:
  size_t page_ = 0;
  size_t size_ = 0;
  uint8_t* base_ = nullptr;
};

std::vector<uint8_t> CutScan() {
  // 64 x 64 grey whose scan stops after 10 of its 64 blocks, without EOI.
  StreamBuilder b;
  b.Soi().Dqt({0}).Sof(64, 64, 1, 0x11).Dht(SimpleTables(false)).Sos(1);
  for (int i = 0; i < 10; ++i) b.Bits(0b10, 2).Bits(0b1001, 4).Bits(0, 1);
  return b.Flush().bytes();
}

#if !defined(_WIN32)
void HostHandler(int, siginfo_t*, void*) {}
#endif

// On Windows the guard is a frame on the faulting thread's own handler chain:
// there are no process-wide handlers to keep.
TEST(JpegGuard, FaultBecomes1208AndHandlersStay) {
#if !defined(_WIN32)
  struct sigaction host = {}, before = {}, after = {};
  host.sa_sigaction = HostHandler;
  host.sa_flags = SA_SIGINFO;
  sigemptyset(&host.sa_mask);
  ASSERT_EQ(sigaction(SIGSEGV, &host, &before), 0);
#endif

  GuardPage page;
  std::vector<uint8_t> cutHeader = FlatGrey(8, 8).bytes();
  cutHeader.resize(40);  // inside DQT
  for (const std::vector<uint8_t>& s : {CutScan(), cutHeader}) {
    uint8_t* bmp = reinterpret_cast<uint8_t*>(uintptr_t{0x5A5A});
    EXPECT_EQ(D_JpegToDib(page.Place(s), &bmp), 1208u);
    EXPECT_EQ(bmp, reinterpret_cast<uint8_t*>(uintptr_t{0x5A5A}));
  }
#if !defined(_WIN32)
  ASSERT_EQ(sigaction(SIGSEGV, &before, &after), 0);
  EXPECT_EQ(after.sa_sigaction, &HostHandler);
#endif
}

TEST(JpegGuard, CompleteStreamAtThePageEdgeDecodes) {
  // A valid stream whose EOI is the last readable byte: nothing past it is
  // read, so the entry without a length decodes it.
  GuardPage page;
  StreamBuilder colour;
  colour.Soi().Dqt({0, 1}).Sof(48, 32, 3, 0x22).Dht(SimpleTables(true)).Sos(3);
  for (int m = 0; m < 6; ++m) {
    for (int i = 0; i < 4; ++i) colour.Bits(0b10, 2).Bits(0b1001, 4).Bits(0b110, 3).Bits(1, 1).Bits(0, 1);
    colour.Bits(0, 4);
  }
  std::vector<std::vector<uint8_t>> streams = {colour.Flush().Eoi().bytes()};
  for (uint32_t w = 8; w <= 96; w += 8) streams.push_back(FlatGrey(w, 8).bytes());  // every end alignment
  for (const std::vector<uint8_t>& s : streams) {
    uint8_t* bmp = nullptr;
    ASSERT_EQ(D_JpegToDib(page.Place(s), &bmp), 0u) << s.size();
    D_JpegFreeDib(bmp);
  }
}

TEST(JpegGuard, FaultsOnManyThreads) {
  GuardPage page;
  const uint8_t* cut = page.Place(CutScan());
  std::vector<uint8_t> good = FlatGrey(40, 24).bytes();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        uint8_t* bmp = nullptr;
        if ((i + t) % 2 == 0) {
          EXPECT_EQ(D_JpegToDib(cut, &bmp), 1208u);
        } else {
          EXPECT_EQ(D_JpegToDib(good.data(), &bmp), 0u);
          D_JpegFreeDib(bmp);
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
}

TEST(JpegGuard, LengthAwareEntryNeverReadsPastTheEnd) {
  GuardPage page;
  // Cut scan: completed from zero bits.
  uint8_t* bmp = nullptr;
  std::vector<uint8_t> cut = CutScan();
  ASSERT_EQ(D_JpegToDibEx(page.Place(cut), static_cast<uint32_t>(cut.size()), &bmp), 0u);
  EXPECT_EQ(bmp[1078], 129);
  D_JpegFreeDib(bmp);
  // Every prefix of a colour stream: decoded or rejected, never a fault.
  StreamBuilder b;
  b.Soi().Dqt({0, 1}).Dri(1).Sof(32, 16, 3, 0x21).Dht(SimpleTables(true)).Sos(3);
  for (int m = 0; m < 2; ++m) {
    b.Bits(0b10, 2).Bits(0b1001, 4).Bits(0b110, 3).Bits(1, 1).Bits(0, 1).Bits(0, 6).Flush().Marker(0xD0 + m);
  }
  b.Bits(0, 8).Flush().Eoi();
  std::vector<uint8_t> full = b.bytes();
  for (size_t n = 1; n <= full.size(); ++n) {
    std::vector<uint8_t> prefix(full.begin(), full.begin() + static_cast<long>(n));
    uint8_t* out = nullptr;
    uint32_t rc = D_JpegToDibEx(page.Place(prefix), static_cast<uint32_t>(n), &out);
    EXPECT_TRUE(rc == 0 || rc == 1208) << n;
    if (rc == 0) D_JpegFreeDib(out);
  }
}

#if defined(_WIN32)
// Clients of the DLL release the bitmap as the system's own page block.
TEST(JpegGuard, BitmapIsReleasedWithVirtualFree) {
  std::vector<uint8_t> s = FlatGrey(16, 8).bytes();
  uint8_t* bmp = nullptr;
  ASSERT_EQ(D_JpegToDib(s.data(), &bmp), 0u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_TRUE(VirtualFree(bmp, 0, MEM_RELEASE));
}
#endif

}  // namespace
}  // namespace llc::testing
