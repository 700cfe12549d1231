// The record builder and its routing.
#include "trace/record_builder.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/lock.h"
#include "port/port.h"
#include "trace/file_writer.h"
#include "trace/format.h"
#include "trace/record_clock.h"
#include "trace/ring.h"
#include "trace/trace_calls.h"
#include "trace/trace_state.h"

namespace llc::trace {
namespace {

// The record's sequence number: the next value of the control's counter,
// one atomic add per record (65,535 wraps to 0). This is what taking it
// under ctrlLock gives, without the lock: numbers are consecutive across
// the process's threads in the order the records were numbered, each
// thread's rising, so a reader counts lost records from the gaps. FreeCtrl
// zeroes the counter with the rest of the control.
uint16_t NextSequence() {
  return std::atomic_ref<uint16_t>(CtrlTraceSeq()).fetch_add(1, std::memory_order_relaxed);
}

// Offers a record to a buffer in the general way: ring append with
// make-room, or a direct write.
[[gnu::noinline]] void OfferInFull(const TraceContext* ctx, TraceBuffer& b, const uint8_t* header,
                                   const uint8_t* data, uint32_t n) {
  if ((b.flags & 0x1u) != 0) {
    RingAppend(b, ContextFileTarget(ctx), header, data, n);
  } else {
    DirectWrite(ContextFileTarget(ctx), header, data, n);
  }
}

// Offers the record to one buffer. The header has the scrambled data behind
// it when `whole` is set (records up to 512 data bytes), so that a ring with
// room takes it in one copy.
inline void Offer(const TraceContext* ctx, TraceBuffer& b, uint32_t cls, const uint8_t* header,
                  const uint8_t* data, uint32_t n, bool whole) {
  if ((b.mask & cls) == 0) return;
  if (whole && (b.flags & 0x1u) != 0 && RingAppendInPlace(b, header, kRecordHeaderBytes + n)) return;
  OfferInFull(ctx, b, header, data, n);
}

// The header word at byte 12: 3 and the microseconds' bits 16 to 19, a zero
// byte, the sequence number.
inline uint32_t TimeFlagsWord(const RecordTime& now, uint16_t sequence) {
  return 3u | (((now.micros >> 16) & 0xFu) << 4) | (static_cast<uint32_t>(sequence) << 16);
}

// Writes the 40-byte record header, every byte of it, four at a time: the
// time read at the start of the record, the ids, and the sequence number.
inline void FillHeader(uint8_t* h, uint32_t id, uint32_t kind, uint32_t category, uint32_t n, uint16_t statusId,
                       uint32_t ownerThreadId, const RecordTime& now, uint16_t sequence) {
  StoreLE32(h + rec::kMagic, LoadLE32(reinterpret_cast<const uint8_t*>(kRecordMagic)));
  // version 3, a zero byte, kind, category
  StoreLE32(h + rec::kVersion, 3u | ((kind & 0xFFu) << 16) | ((category & 0xFFu) << 24));
  StoreLE32(h + rec::kId, (id & 0xFFFFu) | (((n + kRecordHeaderBytes) & 0xFFFFu) << 16));
  StoreLE32(h + rec::kTimeFlags, TimeFlagsWord(now, sequence));
  StoreLE32(h + rec::kProcessId, port::CurrentProcessId());
  StoreLE32(h + rec::kThreadId, port::CurrentThreadId());
  StoreLE32(h + rec::kSeconds, now.seconds);
  StoreLE32(h + 28, static_cast<uint32_t>(now.milliseconds) << 16);  // LLCTimeValue: seconds, 0, milliseconds
  StoreLE32(h + rec::kStatusId, statusId | ((now.micros & 0xFFFFu) << 16));
  StoreLE32(h + rec::kOwnerThreadId, ownerThreadId);
}

// Offers a record of BuildSmall to one buffer: `image` holds the header but
// for its word at byte 12 (`timeFlags`, which carries the sequence number)
// and the scrambled data behind it. A ring that takes the record in place
// gets the header copied from the image, that word stored on its own, and
// the data; any other offer first completes the image.
//
// The header was written into the image before the record lock was taken,
// so its stores have reached the cache when it is copied: a wide load over
// several narrower stores still on their way to memory waits for them all,
// and that wait was a tenth of a record's time.
inline void OfferSmall(const TraceContext* ctx, TraceBuffer& b, uint32_t cls, uint8_t* image, uint32_t timeFlags,
                       uint32_t n) {
  if ((b.mask & cls) == 0) return;
  if ((b.flags & 0x1u) != 0) {
    if (uint8_t* const place = RingClaimInPlace(b, kRecordHeaderBytes + n)) {
      std::memcpy(place, image, kRecordHeaderBytes);
      StoreLE32(place + rec::kTimeFlags, timeFlags);
      std::memcpy(place + kRecordHeaderBytes, image + kRecordHeaderBytes, n);
      return;
    }
  }
  StoreLE32(image + rec::kTimeFlags, timeFlags);
  OfferInFull(ctx, b, image, image + kRecordHeaderBytes, n);
}

// The record of an active context with up to 512 data bytes: the common
// case of TraceRecordBuild, in the same steps (see there), with the header
// and the scrambled data in one image.
[[gnu::always_inline]] inline void BuildSmall(TraceContext* ctx, uint32_t id, uint32_t kind, uint32_t category,
                                              uint32_t mark, const uint8_t* data, uint32_t n) {
  // A released or never activated context has no lock to take and no rings
  // to fill.
  if (!ContextActive(ctx)) return;
  uint16_t statusId = 0;
  uint32_t owner = 0;
  RecordIds(ctx, &statusId, &owner);
  alignas(8) uint8_t image[kRecordHeaderBytes + kSmallScratchBytes];
  uint8_t* const header = image;
  uint8_t* const scratch = image + kRecordHeaderBytes;
  const RecordTime now = ReadRecordTime();
  // All of the header but the sequence number is known before the lock.
  FillHeader(header, id, kind, category, n, statusId, owner, now, 0);
  LockGuard lock(ContextLock(ctx));
  const uint16_t sequence = NextSequence();
  const uint32_t timeFlags = TimeFlagsWord(now, sequence);
  Scramble(std::span<const uint8_t>(data, n), scratch, ScrambleKey(now.milliseconds, sequence));
  uint32_t cls = ClassOfCategory(static_cast<uint8_t>(category));
  if (mark != 0) cls |= kClassMark;
  if (ContextOutputFunc(ctx) != nullptr) {
    StoreLE32(header + rec::kTimeFlags, timeFlags);
    CallOutput(ContextOutputFunc(ctx), id, kind, category, scratch, header, n);  // n: after the cuts
  } else {
    OfferSmall(ctx, ContextTraceBuffer(ctx), cls, image, timeFlags, n);
    OfferSmall(ctx, ContextHistoryBuffer(ctx), cls, image, timeFlags, n);
  }
}

// Scrambles and routes a record whose header is filled.
void Route(TraceContext* ctx, const SettingsCopy* settings, uint32_t id, uint32_t kind, uint32_t category,
           uint32_t mark, uint8_t* header, const uint8_t* data, uint32_t n, uint8_t* scratch) {
  Scramble(std::span<const uint8_t>(data, n), scratch,
           ScrambleKey(LoadLE16(header + rec::kMilliseconds), LoadLE16(header + rec::kSequence)));
  uint32_t cls = ClassOfCategory(static_cast<uint8_t>(category));
  if (mark != 0) cls |= kClassMark;
  // The output function is told the length of the data it is given: the
  // length after the 16-bit and 65,495-byte cuts, not the caller's.
  if (ctx != nullptr) {
    if (ContextOutputFunc(ctx) != nullptr) {
      CallOutput(ContextOutputFunc(ctx), id, kind, category, scratch, header, n);
      return;
    }
    const bool whole = scratch == header + kRecordHeaderBytes;
    Offer(ctx, ContextTraceBuffer(ctx), cls, header, scratch, n, whole);
    Offer(ctx, ContextHistoryBuffer(ctx), cls, header, scratch, n, whole);
    return;
  }
  if (settings->outputFunc != nullptr) {
    CallOutput(settings->outputFunc, id, kind, category, scratch, header, n);
    return;
  }
  DirectWrite(settings->Target(), header, scratch, n);
}

}  // namespace

void TraceRecordBuild(ThrdStatHandle handle, uint32_t id, uint32_t kind, uint32_t category, uint32_t mark,
                      const void* data, uint32_t length) {
  uint32_t n = length & 0xFFFFu;
  if (data == nullptr || n == 0) return;
  n = std::min(n, kMaxDataBytes);
  if (handle != nullptr && n <= kSmallScratchBytes) {
    BuildSmall(handle, id, kind, category, mark, static_cast<const uint8_t*>(data), n);
    return;
  }
  TraceContext* ctx = handle;
  uint16_t statusId = 0;
  uint32_t owner = 0;
  SettingsCopy settings;
  if (ctx != nullptr) {
    // A released or never activated context has no lock to take and no
    // rings to fill.
    if (!ContextActive(ctx)) return;
    RecordIds(ctx, &statusId, &owner);
  } else {
    CopySettings(&settings);
    if (settings.traceMask == 0) return;
  }
  // The header, and behind it the scrambled data of a record up to 512 data
  // bytes (the builder's own scratch area), so that rings take it whole.
  alignas(8) uint8_t image[kRecordHeaderBytes + kSmallScratchBytes];
  uint8_t* const header = image;
  const RecordTime now = ReadRecordTime();
  const auto* bytes = static_cast<const uint8_t*>(data);

  // Lock order: the context's lock, then ctrlLock (for the shared scratch
  // block), then fileLock and the file's byte lock (inside the writer).
  // The two locks here are taken and left by hand, not by LockGuard: a record
  // without a context and without a control holds no lock, so a thread that
  // LLC_Thread_TermForce cancels in the file write unwinds through this
  // frame, and a guard's cleanup on that path trips AddressSanitizer, which
  // does not unpoison the frames a forced unwind leaves. Holding a lock, the
  // thread cannot be cancelled (port/posix/cancel_hold.h).
  LLC_CRITICAL_SECTION* recordLock = ctx != nullptr ? ContextLock(ctx) : nullptr;
  if (recordLock != nullptr) port::MutexLock(recordLock);
  FillHeader(header, id, kind, category, n, statusId, owner, now, NextSequence());
  if (n <= kSmallScratchBytes) {
    Route(ctx, &settings, id, kind, category, mark, header, bytes, n, image + kRecordHeaderBytes);
  } else {
    LLC_CRITICAL_SECTION* ctrlLock = ::llc::CtrlLockIfAny();
    if (ctrlLock != nullptr) port::MutexLock(ctrlLock);
    uint8_t* big = CtrlBigScratch();
    if (big != nullptr) Route(ctx, &settings, id, kind, category, mark, header, bytes, n, big);
    if (ctrlLock != nullptr) port::MutexUnlock(ctrlLock);
  }
  if (recordLock != nullptr) port::MutexUnlock(recordLock);
}

uint32_t TracePointRecord(ThrdStatHandle handle, uint32_t id, uint32_t a, uint32_t b) {
  uint8_t data[4];
  StoreLE16(data, a);
  StoreLE16(data + 2, b);
  BuildSmall(handle, id, 1, 0, 0, data, 4);
  return PointValue(a, b);
}

}  // namespace llc::trace
