/* stores.pl0 in C: nested loops, every assignment printed. */
#include <stdint.h>
#include "out.h"

int main(void) {
  int16_t i, j, x, limit;
  limit = 1500 * 5; put(limit);
  i = 0; put(i);
  while (i < limit) {
    j = 0; put(j);
    while (j < 1000) {
      x = j; put(x);
      j = (int16_t)(j + 1); put(j);
    }
    i = (int16_t)(i + 1); put(i);
  }
  return 0;
}
