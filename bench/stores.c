/* stores.pl0 in C: nested loops, every assignment printed. */
#include <stdint.h>
#include <stdio.h>

int main(void) {
  int16_t i, j, x, limit;
  limit = 1500 * 5; printf("%d\n", limit);
  i = 0; printf("%d\n", i);
  while (i < limit) {
    j = 0; printf("%d\n", j);
    while (j < 1000) {
      x = j; printf("%d\n", x);
      j = (int16_t)(j + 1); printf("%d\n", j);
    }
    i = (int16_t)(i + 1); printf("%d\n", i);
  }
  return 0;
}
