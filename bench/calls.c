/* calls.pl0 in C: a recursive procedure reaching outer variables. */
#include <stdint.h>
#include "out.h"

static int16_t d, i, j;

/* Each call lowers d by one until it is 0: from 100, that is 100 stores and 101 nested calls. */
static void down(void) {
  if (d > 0) {
    d = (int16_t)(d - 1); put(d);
    down();
  }
}

static void outer(void) {
  int16_t depth = 100; put(depth);
  i = 0; put(i);
  while (i < 900) {
    j = 0; put(j);
    while (j < 100) {
      /* down leaves d at 0. */
      d = depth; put(d);
      down();
      j = (int16_t)(j + 1); put(j);
    }
    i = (int16_t)(i + 1); put(i);
  }
}

int main(void) {
  outer();
  return 0;
}
