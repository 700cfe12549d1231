/* A small client of libllc that lives the life of a client process: it loads
 * the trace settings (a trace file in the directory named on its command
 * line), creates the thread status control, starts four threads with the
 * library's thread calls, which wait on one of its events until all of them
 * exist, then each takes its own status record and traces points, messages,
 * texts and data through it, releases the record (which writes the
 * thread's history to the trace file) and ends; the control is freed once
 * all have ended. Thread 0 also records a traced error and reads it back.
 * Then it writes a plain and a sealed settings file and reads values from
 * both, and decodes a small JPEG picture into a BMP file. Its last line of
 * output is the trace file's path, for scripts/demo.sh to show with
 * llc-trace. C99 and the library's public headers only, so it builds the
 * same on Linux and Windows. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "demo_error.h"
#include "demo_jpeg.h"
#include "demo_settings.h"
#include "llc/llc.h"

enum { kThreads = 4 };

/* Set by main once every worker exists, so that they start together: a
 * manual-reset event stays set and releases every wait. */
static LLC_HANDLE g_start;
/* Each worker's outcome, 1 when it failed; written by the worker, read by
 * main after LLC_Thread_Wait has seen it end. */
static int g_failed[kThreads];

static uint32_t LLC_THREADCALL Worker(void* arg) {
  const unsigned n = (unsigned)(size_t)arg;
  uint32_t waited = 0, error = 0;
  if (LLC_CheckEvent(g_start, LLC_INFINITE, &waited, &error) != 0 || waited != LLC_WAIT_OBJECT_0) {
    fprintf(stderr, "thread %u: waiting for the start failed (system error %u)\n", n, (unsigned)error);
    g_failed[n] = 1;
    return 1;
  }
  ThrdStatus* record = NULL;
  ThrdStatHandle h = NULL;
  LLCErrorDetail detail;
  uint32_t rc = LLCThrdStat_GetThrdStatus(0, 0, LLC_THRDSTAT_CREATE, &record, &h, &detail);
  if (rc != 0) {
    fprintf(stderr, "thread %u: no status record (0x%08X)\n", n, (unsigned)rc);
    g_failed[n] = 1;
    return 1;
  }
  record->statusId = (uint16_t)(100 + n); /* the client's own identifier */

  unsigned char sample[24];
  for (unsigned i = 0; i < sizeof sample; ++i) sample[i] = (unsigned char)(n * 16 + i);
  LLCTrace_Point(h, 1, 0, n, 0);
  LLCTrace_PointText(h, 2, 0, n, 1, "thread started");
  LLCTrace_PointMessage(h, 3, 0, n, 2, "capture %u of %u", n + 1, (unsigned)kThreads);
  LLCTrace_Message(h, 4, 0, 16, "sensor %u: %d frames, exposure %.1f ms", n, 30 + (int)n, 8.5 + n);
  LLCTrace_Text(h, 5, 0, 17, "template extracted");
  LLCTrace_PointData(h, 6, 0, n, 3, sample, 8);
  LLCTrace_Data(h, 7, 0, 48, sample, sizeof sample);
  LLCTrace_Point(h, 8, 0, n, 0xFFFF);
  if (n == 0 && DemoError(h) != 0) {
    fprintf(stderr, "thread %u: the error read back differs\n", n);
    g_failed[n] = 1;
  }

  /* Releasing the record writes its history to the trace file. */
  LLCThrdStat_FreeThrdStatus(record, 0);
  return (uint32_t)g_failed[n]; /* the exit code, which nothing here reads */
}

/* Starts the workers, lets them go together and waits for them to end.
 * Returns 0 when every one started and ended. */
static int RunWorkers(void) {
  uint32_t error = 0;
  if (LLC_CreateEvent(NULL, 1, 0, NULL, &g_start, &error) != 0) {
    fprintf(stderr, "LLC_CreateEvent: system error %u\n", (unsigned)error);
    return 1;
  }
  LLC_HANDLE threads[kThreads];
  unsigned started = 0;
  int failed = 0;
  for (; started < kThreads; ++started) {
    if (LLC_Thread_Create(Worker, (void*)(size_t)started, 0, 0, &threads[started], &error) != 0) {
      fprintf(stderr, "LLC_Thread_Create: system error %u\n", (unsigned)error);
      failed = 1;
      break;
    }
  }
  if (LLC_SetEvent(g_start, &error) != 0) {  /* without it the workers would wait for ever */
    fprintf(stderr, "LLC_SetEvent: system error %u\n", (unsigned)error);
    return 1;
  }
  for (unsigned i = 0; i < started; ++i) {
    if (LLC_Thread_Wait(threads[i], LLC_INFINITE, &error) != 0 || g_failed[i]) failed = 1;
    LLC_Thread_Term(threads[i], &error); /* closes the handle */
  }
  LLC_CloseHandle(g_start, &error);
  return failed;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: llc_demo DIR (an existing directory for the trace, settings and picture files)\n");
    return 2;
  }
  const char* dir = argv[1];
  /* Per-thread records, no owner check; two generations of at most 64 KiB;
   * every record class into the rings; level threshold 10; 16 KiB rings. */
  LLCTrace_SetIniInfo(NULL, 1, 0, dir, "demo.trc", 2, 64, 0x1F, 10, LLC_TRACE_BUFFER_RING, 16);
  uint32_t rc = LLCThrdStat_CreateCtrl(kThreads);
  if (rc != 0) {
    fprintf(stderr, "LLCThrdStat_CreateCtrl: 0x%08X\n", (unsigned)rc);
    return 1;
  }
  if (RunWorkers() != 0) return 1;
  LLCThrdStat_FreeCtrl();

  if (DemoSettings(dir) != 0) return 1;
  if (DemoJpeg(dir) != 0) return 1;

  printf("%u threads traced into\n%s/demo.trc\n", (unsigned)kThreads, dir);
  return 0;
}
