/* calls.pl0 in C: a recursive procedure reaching outer variables. */
#include <stdint.h>
#include <stdio.h>

static int16_t d, i, j;

static void down(void) {
  if (d > 0) {
    d = (int16_t)(d - 1); printf("%d\n", d);
    down();
  }
}

static void outer(void) {
  int16_t depth = 100; printf("%d\n", depth);
  i = 0; printf("%d\n", i);
  while (i < 900) {
    j = 0; printf("%d\n", j);
    while (j < 100) {
      d = depth; printf("%d\n", d);
      down();
      j = (int16_t)(j + 1); printf("%d\n", j);
    }
    i = (int16_t)(i + 1); printf("%d\n", i);
  }
}

int main(void) {
  outer();
  return 0;
}
