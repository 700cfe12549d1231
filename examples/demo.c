/* A small client of libllc that lives the life of a client process: it loads
 * the trace settings (a trace file in a new temporary directory), creates
 * the thread status control, runs four threads that each take their own
 * status record and trace points, messages, texts and data through it,
 * releases the records (which writes each thread's history to the trace
 * file) and frees the control. Thread 0 also records a traced error and
 * reads it back. Then it writes a plain and a sealed settings file and reads
 * values from both, and decodes a small JPEG picture into a BMP file. Its last line of output is the trace file's
 * path, for scripts/demo.sh to show with llc-trace. */
#define _POSIX_C_SOURCE 200809L
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "demo_error.h"
#include "demo_jpeg.h"
#include "demo_settings.h"
#include "llc/llc.h"

enum { kThreads = 4 };

static void* Worker(void* arg) {
  const unsigned n = (unsigned)(size_t)arg;
  ThrdStatus* record = NULL;
  ThrdStatHandle h = NULL;
  LLCErrorDetail detail;
  uint32_t rc = LLCThrdStat_GetThrdStatus(0, 0, LLC_THRDSTAT_CREATE, &record, &h, &detail);
  if (rc != 0) {
    fprintf(stderr, "thread %u: no status record (0x%08X)\n", n, (unsigned)rc);
    return NULL;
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
  if (n == 0 && DemoError(h) != 0) fprintf(stderr, "thread %u: the error read back differs\n", n);

  /* Releasing the record writes its history to the trace file. */
  LLCThrdStat_FreeThrdStatus(record, 0);
  return NULL;
}

int main(void) {
  char dir[] = "/tmp/llc-demo-XXXXXX";
  if (mkdtemp(dir) == NULL) {
    perror("mkdtemp");
    return 1;
  }
  /* Per-thread records, no owner check; two generations of at most 64 KiB;
   * every record class into the rings; level threshold 10; 16 KiB rings. */
  LLCTrace_SetIniInfo(NULL, 1, 0, dir, "demo.trc", 2, 64, 0x1F, 10, LLC_TRACE_BUFFER_RING, 16);
  uint32_t rc = LLCThrdStat_CreateCtrl(kThreads);
  if (rc != 0) {
    fprintf(stderr, "LLCThrdStat_CreateCtrl: 0x%08X\n", (unsigned)rc);
    return 1;
  }
  pthread_t threads[kThreads];
  for (unsigned i = 0; i < kThreads; ++i) pthread_create(&threads[i], NULL, Worker, (void*)(size_t)i);
  for (unsigned i = 0; i < kThreads; ++i) pthread_join(threads[i], NULL);
  LLCThrdStat_FreeCtrl();

  if (DemoSettings(dir) != 0) return 1;
  if (DemoJpeg(dir) != 0) return 1;

  printf("%u threads traced into\n%s/demo.trc\n", (unsigned)kThreads, dir);
  return 0;
}
