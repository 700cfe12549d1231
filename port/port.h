// The platform layer: everything the library needs of the operating system,
// behind one small interface. Only files under port/ include OS headers.
// posix/ implements it for Linux, win32/ for 32-bit Windows.
//
// Conventions: functions that can fail return 0 on success or the system's
// error number (errno on POSIX, GetLastError or a structured-exception code
// on Windows); nothing throws.
#ifndef LLC_PORT_PORT_H_
#define LLC_PORT_PORT_H_

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

// Marks a thread_local that hot paths read: on ELF targets it goes into the
// static TLS block, so that code in the shared library reads it with one
// load instead of a call to the TLS resolver.
#if defined(__ELF__) && (defined(__GNUC__) || defined(__clang__))
#define LLC_STATIC_TLS __attribute__((tls_model("initial-exec")))
#else
#define LLC_STATIC_TLS
#endif

// The calling convention of thread functions: __stdcall on Windows, what the
// runtime's _beginthreadex expects; empty elsewhere. base/ checks that it is
// the public LLC_THREADCALL.
#if defined(_WIN32)
#define LLC_PORT_THREADCALL __stdcall
#else
#define LLC_PORT_THREADCALL
#endif

namespace llc::port {

// ---- Re-entrant mutex over caller storage --------------------------------
// `storage` points at kMutexBytes bytes aligned to kMutexAlign (the public
// LLC_CRITICAL_SECTION; base/ checks that the two agree): 24 bytes on 32-bit
// targets, 40 on 64-bit ones.
constexpr std::size_t kMutexBytes = sizeof(void*) == 4 ? 24 : 40;
constexpr std::size_t kMutexAlign = alignof(void*) > alignof(long) ? alignof(void*) : alignof(long);
// On POSIX the uncontended enter and leave are inline (below the thread ids,
// which they ask for); every other case goes out of line into posix/mutex.cc.
int MutexInit(void* storage);
#if defined(_WIN32)
int MutexLock(void* storage);
int MutexUnlock(void* storage);
#endif
int MutexDestroy(void* storage);
// The error that the mutex calls return when the system ran out of memory:
// ENOMEM on POSIX; on Windows the calls run under the fault guard and return
// the exception code, whose out-of-memory value is 0xC0000017.
#if defined(_WIN32)
constexpr int kMutexOutOfMemory = static_cast<int>(0xC0000017u);
#else
constexpr int kMutexOutOfMemory = ENOMEM;
#endif

// The system's error number for "not enough memory" (ENOMEM on POSIX,
// ERROR_NOT_ENOUGH_MEMORY on Windows), for failures of the library's own
// bookkeeping that stand in for a system call's.
#if defined(_WIN32)
constexpr int kOutOfMemory = 8;
#else
constexpr int kOutOfMemory = ENOMEM;
#endif

// ---- Memory ----------------------------------------------------------------
// A wipe that the compiler cannot remove.
void Wipe(void* p, std::size_t n);
// The usable size of a block from malloc (at least the requested size).
std::size_t UsableSize(void* block);

// Fills `buffer` with `length` bytes from the operating system's
// cryptographic random source (getrandom on Linux, BCryptGenRandom with the
// system-preferred generator on Windows), for keys and nonces. 0 on success,
// else the system's error code; there is no fallback to a weaker source.
int RandomBytes(void* buffer, std::size_t length);

// Page memory, for the JPEG decoder's pool and bitmap: zero-filled, page
// aligned, released with the size it was allocated with. Null on failure.
void* PagesAlloc(std::size_t bytes);
void PagesFree(void* p, std::size_t bytes);
std::size_t PageSize();

// ---- Fault guard -------------------------------------------------------------
// Runs fn(arg) and returns 0 with *result = its result, or, when a processor
// fault (invalid access, bus error, arithmetic or illegal instruction) happens
// on this thread inside fn, abandons fn and returns the fault's code
// (kFault*). Host signal handlers stay as they were for faults outside a guard.
constexpr uint32_t kFaultAccess = 0xC0000005u;
constexpr uint32_t kFaultIllegal = 0xC000001Du;
constexpr uint32_t kFaultArithmetic = 0xC0000094u;
constexpr uint32_t kFaultBus = 0xC0000006u;
uint32_t RunGuarded(int (*fn)(void* arg), void* arg, int* result);

// ---- Clocks --------------------------------------------------------------
struct WallTime {
  uint32_t seconds;       // since 1970-01-01 UTC
  uint16_t milliseconds;  // 0 to 999
  // Nanoseconds into that millisecond (0 to 999,999), or kUnknownNanoseconds
  // where the clock does not tell.
  uint32_t nanoseconds = kUnknownNanoseconds;
  static constexpr uint32_t kUnknownNanoseconds = 0xFFFFFFFFu;
};
WallTime WallClock();
struct LocalCalendar {
  int year, month, day, hour, minute, second;  // year 4 digits, month 1-12
};
// Converts seconds since 1970 to local calendar time; false when it cannot.
bool ToLocalCalendar(int64_t seconds, LocalCalendar* out);
uint32_t TickMilliseconds();  // monotonic, since start-up, wraps at 2^32
// The high-resolution counter: monotonic, the same on every processor, cheap
// to read. PerfFrequency is its ticks per second and gives the same value
// for the life of the process (it may take a few milliseconds the first time).
uint64_t PerfCounter();
uint64_t PerfFrequency();
void SleepMilliseconds(uint32_t ms);

// ---- Floating point ------------------------------------------------------
// The portable control word (see include/llc/clock.h) mapped onto the FPU.
// FpControl replaces the bits of `mask` with those of `value` (mask 0: read
// only) and returns the control word now in force, as the C runtime's
// _controlfp does. FpClearStatus returns the exception flags and clears them.
uint32_t FpControl(uint32_t value, uint32_t mask);
uint32_t FpClearStatus();

// The processor features that the kernel reports to programs (Linux's
// AT_HWCAP word, whose bits are the processor's: on 64-bit ARM HWCAP_ASIMD,
// HWCAP_AES, HWCAP_PMULL...); 0 where the system has none. base/cpu.cc reads
// it on processors whose features user code cannot ask directly.
uint64_t HardwareCapabilities();

// ---- Threads, ids, thread-local slot -------------------------------------
// The kernel's thread id and the process id, never 0. Every trace record
// and every mutex enter and leave asks for them: on POSIX both are cached
// (a fork clears the caches in the child, whose ids differ), and reading a
// filled cache is inline, one load.
#if defined(_WIN32)
uint32_t CurrentThreadId();
uint32_t CurrentProcessId();
#else
namespace posix {
extern constinit thread_local uint32_t t_threadId LLC_STATIC_TLS;  // 0 until read on this thread
extern uint32_t g_processId;  // 0 until read; relaxed atomic loads and stores
uint32_t ReadThreadId();      // fills t_threadId
uint32_t ReadProcessId();     // fills g_processId
}  // namespace posix
inline uint32_t CurrentThreadId() {
  const uint32_t id = posix::t_threadId;
  return id != 0 ? id : posix::ReadThreadId();
}
inline uint32_t CurrentProcessId() {
  const uint32_t pid = __atomic_load_n(&posix::g_processId, __ATOMIC_RELAXED);
  return pid != 0 ? pid : posix::ReadProcessId();
}
#endif

#if !defined(_WIN32)
// ---- The mutex's uncontended enter and leave, inline (POSIX) ---------------
// Every locked path of the library (a record lookup, a trace record, the
// settings) enters and leaves a mutex that nobody else holds; inline, that
// costs the compare-and-swap and the exchange and little else. A lock held by
// another thread, a second enter or leave of the holder, a thread whose
// cancellation is held off (posix/cancel_hold.h) and the ThreadSanitizer
// build, which annotates every operation, take the out-of-line calls.
namespace posix {
// The lock in the caller's storage (posix/mutex.cc): one futex word that
// holds the kernel id of the holding thread (0 when free), with kLockWaiters
// added while a thread may be asleep on it, so that entering is one
// compare-and-swap and leaving one exchange with no other store; and the
// holder's enters beyond its first.
struct RecursiveLock {
  std::atomic<uint32_t> state;
  uint32_t depth;  // touched by the holder only; 0 when free
};
// Linux thread ids stay below 2^22 (PID_MAX_LIMIT), clear of this bit.
constexpr uint32_t kLockWaiters = 0x80000000u;
static_assert(sizeof(RecursiveLock) <= kMutexBytes, "the caller's storage must hold the lock");
static_assert(alignof(RecursiveLock) <= kMutexAlign);
static_assert(std::atomic<uint32_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "the futex word is the atomic's own word");

// This thread's cancellation hold: whether the library may cancel it, the
// port mutexes it holds, and its cancel state from before the first of them.
struct CancelHold {
  bool cancellable;
  uint32_t mutexesHeld;
  int stateBefore;
};
extern constinit thread_local CancelHold t_cancelHold LLC_STATIC_TLS;

// The thread that holds the lock, 0 when none. Relaxed: it is read to learn
// whether the reading thread itself holds the lock, and only that thread
// stores its own id there, which coherence answers.
inline uint32_t MutexHeldBy(const RecursiveLock* m) {
  return m->state.load(std::memory_order_relaxed) & ~kLockWaiters;
}
// Takes a free lock for `self`; false, with the state found in *seen, when
// it is held.
inline bool MutexTakeFree(RecursiveLock* m, uint32_t self, uint32_t* seen) {
  *seen = 0;
  return m->state.compare_exchange_strong(*seen, self, std::memory_order_acquire, std::memory_order_relaxed);
}
// The holder's last leave (depth 0): frees the lock; true when a thread may
// be asleep on it, which the caller then wakes (MutexWake).
inline bool MutexLeaveLast(RecursiveLock* m) {
  return (m->state.exchange(0, std::memory_order_release) & kLockWaiters) != 0;
}
void MutexWake(RecursiveLock* m);
int MutexLockSlow(void* storage);    // every enter the inline path leaves
int MutexUnlockSlow(void* storage);  // every leave the inline path leaves
}  // namespace posix

inline int MutexLock(void* storage) {
#if !defined(__SANITIZE_THREAD__)
  auto* m = static_cast<posix::RecursiveLock*>(storage);
  const uint32_t self = CurrentThreadId();
  uint32_t seen;
  if (!posix::t_cancelHold.cancellable && posix::MutexHeldBy(m) != self && posix::MutexTakeFree(m, self, &seen))
      [[likely]] {
    return 0;
  }
#endif
  return posix::MutexLockSlow(storage);
}
inline int MutexUnlock(void* storage) {
#if !defined(__SANITIZE_THREAD__)
  auto* m = static_cast<posix::RecursiveLock*>(storage);
  // The holder is asked first: only the holder may read `depth`.
  if (!posix::t_cancelHold.cancellable && posix::MutexHeldBy(m) == CurrentThreadId() && m->depth == 0)
      [[likely]] {
    if (posix::MutexLeaveLast(m)) [[unlikely]] posix::MutexWake(m);
    return 0;
  }
#endif
  return posix::MutexUnlockSlow(storage);
}
#endif  // !_WIN32

// The thread-local slot: one pointer per thread, null in every thread when
// the slot is allocated. Windows has the system's TLS indexes. On POSIX the
// values live in a small block of this thread's static TLS, read and written
// inline (the lookup of a thread's status record reads its slot on every
// call): kTlsSlots slots can be allocated at once (the library holds one, for
// the status control), a further TlsAlloc fails with EAGAIN as
// pthread_key_create does at its limit. Every allocation of an index gets a
// new generation, and a value stored under an earlier one reads as null, so
// a slot freed and allocated again starts empty in every thread.
#if defined(_WIN32)
struct TlsSlot {
  uint32_t key;
};
void* TlsGet(TlsSlot slot);
int TlsSet(TlsSlot slot, void* value);
#else
struct TlsSlot {
  uint32_t key;         // index into the thread's block, below kTlsSlots
  uint64_t generation;  // of this allocation of the index; never 0
};
namespace posix {
constexpr uint32_t kTlsSlots = 4;
struct TlsValue {
  void* value;
  uint64_t generation;  // of the slot it was stored under; 0 = never stored
};
extern constinit thread_local TlsValue t_tlsValues[kTlsSlots] LLC_STATIC_TLS;
}  // namespace posix
inline void* TlsGet(TlsSlot slot) {
  if (slot.key >= posix::kTlsSlots) return nullptr;
  const posix::TlsValue& v = posix::t_tlsValues[slot.key];
  return v.generation == slot.generation ? v.value : nullptr;
}
inline int TlsSet(TlsSlot slot, void* value) {
  if (slot.key >= posix::kTlsSlots || slot.generation == 0) return EINVAL;
  posix::t_tlsValues[slot.key] = {value, slot.generation};
  return 0;
}
#endif
int TlsAlloc(TlsSlot* slot);
void TlsFree(TlsSlot slot);

// Threads: opaque, pointer-sized handles. A thread function returns a 32-bit
// exit code; on Windows it has the runtime's thread-start convention
// (LLC_PORT_THREADCALL, __stdcall), so that it goes to the system unwrapped.
using ThreadFunc = uint32_t(LLC_PORT_THREADCALL*)(void* arg);
struct Thread;
// Starts fn(arg); suspended threads wait for ThreadResume. stackBytes 0 =
// default. Null (with *error set) on failure.
Thread* ThreadCreate(ThreadFunc fn, void* arg, uint32_t stackBytes, bool suspended, int* error);
// Returns the previous suspend count (0 for a running thread), or
// 0xFFFFFFFF on failure.
uint32_t ThreadResume(Thread* t);

// Events: manual or auto reset; named events are shared by name within the
// process.
struct Event;
Event* EventCreate(bool manualReset, bool initialState, const char* name, int* error);
int EventSet(Event* e);
int EventReset(Event* e);

// Waits shared by events and threads: 0 signalled, 258 timed out (*error the
// system's time-out number: ETIMEDOUT, ERROR_TIMEOUT), anything else failed
// with *error set. timeout 0xFFFFFFFF waits forever.
constexpr uint32_t kWaitSignalled = 0;
constexpr uint32_t kWaitTimeout = 258;
constexpr uint32_t kWaitFailed = 0xFFFFFFFFu;
constexpr uint32_t kInfinite = 0xFFFFFFFFu;
uint32_t WaitEvent(Event* e, uint32_t timeoutMs, int* error);
uint32_t WaitThread(Thread* t, uint32_t timeoutMs, int* error);
// Ends a thread as far as the platform allows; see posix/thread.cc. The
// exit code becomes the thread's on Windows; POSIX keeps none.
int ThreadTerminate(Thread* t, uint32_t exitCode);
// Closes an event or thread handle (both are handles to the caller).
int HandleClose(void* handle);

// ---- Files ---------------------------------------------------------------
using FileHandle = intptr_t;
constexpr FileHandle kInvalidFile = -1;
#if defined(_WIN32)
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif
// The rules of every open: the result is a regular file or nothing. A FIFO,
// device or directory at the path is never read, written or waited on (an
// open for reading passes O_NONBLOCK; one for writing cannot wait on a FIFO)
// and gives kFileNotRegular; the opens that write never
// follow a link at the last component (ELOOP on POSIX; a reparse point gives
// kFileNotRegular on Windows). Directories along the path are followed: they
// are the caller's choice. Files created here get mode 0666 less the umask.
#if defined(_WIN32)
constexpr int kFileNotRegular = 1920;  // ERROR_CANT_ACCESS_FILE
#else
constexpr int kFileNotRegular = EINVAL;
#endif
// Opens for reading and writing, shared, creating an empty file when it does
// not exist. kInvalidFile with *error set on failure.
FileHandle FileOpen(const char* path, int* error);
// Opens an existing file for reading only (a final link is followed).
FileHandle FileOpenRead(const char* path, int* error);
// Creates a new regular file for reading and writing, failing when anything
// (a link included) exists at the path: O_CREAT | O_EXCL | O_NOFOLLOW, with
// `mode` filtered by the umask (Windows keeps the directory's access rules).
FileHandle FileCreateExclusive(const char* path, unsigned mode, int* error);
// The error FileCreateExclusive gives when something exists at the path.
#if defined(_WIN32)
constexpr int kFileExists = 80;  // ERROR_FILE_EXISTS
#else
constexpr int kFileExists = EEXIST;
#endif
// Makes the file's data durable (fsync / FlushFileBuffers); 0 on success.
int FileSync(FileHandle f);
// The mode for a new file that holds a copy of f's contents: f's permission
// bits within 0666 (0666 when they cannot be read, and on Windows), so that a
// copy is never more open to others than its original.
unsigned FilePermissions(FileHandle f);
// Closes the file; 0 or the system's error number (the handle is gone
// either way).
int FileClose(FileHandle f);
// Positioned I/O: *done receives the bytes moved (may be short at the end).
int FileRead(FileHandle f, void* buf, std::size_t n, uint64_t offset, std::size_t* done);
int FileWrite(FileHandle f, const void* buf, std::size_t n, uint64_t offset, std::size_t* done);
int FileSize(FileHandle f, uint64_t* size);
int FileSetLength(FileHandle f, uint64_t length);
// An exclusive lock on a byte range, waiting as long as it takes. It excludes
// other processes and other handles of the same file in this process.
// Unlocking a range that the handle does not hold gives 0 on POSIX and an
// error on Windows (ERROR_NOT_LOCKED; Wine says ERROR_LOCK_VIOLATION);
// callers unlock only what they locked.
int FileLockRange(FileHandle f, uint64_t offset, uint64_t length);
int FileUnlockRange(FileHandle f, uint64_t offset, uint64_t length);
// The byte that trace files and LLC_FileLockStart lock.
constexpr uint64_t kLockByteOffset = 0xF0000000u;
int FileRename(const char* from, const char* to);  // replaces `to`, never follows a link at either
int FileDelete(const char* path);
bool FileExists(const char* path);
// True when `path` names a regular file itself (not a link, device or directory).
bool FileIsRegular(const char* path);

// ---- Secrets -------------------------------------------------------------
// Whether an open file may hold a secret key: a regular file that neither its
// group nor other users may read or write, owned by the process's effective
// user or by root (as ssh asks of a private key). 0, or kFileNotPrivate for
// any other file (or a failed query). On Windows only the kind is checked; the file's access
// rules (its ACL) are the deployment's.
#if defined(_WIN32)
constexpr int kFileNotPrivate = 5;  // ERROR_ACCESS_DENIED
#else
constexpr int kFileNotPrivate = EPERM;
#endif
int FileCheckPrivate(FileHandle f);
// Makes the entries of the directory that holds `path` durable (a rename into
// it survives a power cut): fsync of the directory on POSIX; nothing to do on
// Windows, whose file systems journal their metadata. 0 or the error.
int DirectorySyncFor(const char* path);

// ---- Environment ---------------------------------------------------------
// The value of an environment variable, or null when it is not set. On POSIX
// it is null in a process running with privileges its caller lacks (set-user-id,
// set-group-id, capabilities), so that variables naming paths or keys cannot
// point such a process elsewhere.
const char* GetEnv(const char* name);

}  // namespace llc::port

#endif  // LLC_PORT_PORT_H_
