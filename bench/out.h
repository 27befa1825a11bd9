/* out.h: how the C forms of the benchmarks print each stored value, as
 * "%d\n". Built plain, put() is printf. Built with -DCHEAP_OUTPUT it does
 * what pl0 does: its own integer-to-text routine, two digits at a time, into
 * a 64 KB buffer written out with one write() per full buffer and once at
 * the end. */
#ifndef BENCH_OUT_H
#define BENCH_OUT_H
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#ifndef CHEAP_OUTPUT
static inline void put(int16_t v) { printf("%d\n", v); }
#else
enum { OUT_SIZE = 1 << 16, OUT_SLACK = 16 };
static char out_buf[OUT_SIZE + OUT_SLACK];
static char *out_pos = out_buf;

static void out_flush(void) {
  const char *p = out_buf;
  while (p < out_pos) {
    ssize_t n = write(1, p, (size_t)(out_pos - p));
    if (n <= 0) exit(3);
    p += n;
  }
  out_pos = out_buf;
}

static const char out_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

static inline void put(int16_t v) {
  char *p = out_pos;
  int x = v;
  if (x < 0) {
    *p++ = '-';
    x = -x;
  }
  if (x < 100) {
    if (x < 10) {
      *p++ = (char)('0' + x);
    } else {
      memcpy(p, out_pairs + 2 * x, 2);
      p += 2;
    }
  } else if (x < 10000) {
    if (x < 1000) {
      *p++ = (char)('0' + x / 100);
    } else {
      memcpy(p, out_pairs + 2 * (x / 100), 2);
      p += 2;
    }
    memcpy(p, out_pairs + 2 * (x % 100), 2);
    p += 2;
  } else {
    *p++ = (char)('0' + x / 10000);
    x %= 10000;
    memcpy(p, out_pairs + 2 * (x / 100), 2);
    memcpy(p + 2, out_pairs + 2 * (x % 100), 2);
    p += 4;
  }
  *p++ = '\n';
  out_pos = p;
  if (out_pos >= out_buf + OUT_SIZE) out_flush();
}

__attribute__((constructor)) static void out_start(void) { atexit(out_flush); }
#endif
#endif
