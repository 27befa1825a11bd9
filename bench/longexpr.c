/* longexpr.pl0 in C: every intermediate result wraps to 16 bits. */
#include <stdint.h>
#include "out.h"

/* The arithmetic itself is done in int: for i = 599 and j = 999 the product 598401 is exact, then
   cut to 8577. */
#define W(v) ((int16_t)(v))

int main(void) {
  int16_t i, j, x;
  i = 1; put(i);
  while (i < 600) {
    j = 1; put(j);
    while (j < 1000) {
      /* i and j are positive here, so each varying divisor, a remainder or quotient plus 1 or 2,
         is at least 1. */
      x = W(W(W(W(W(W(W(W(W(W(W(W(W(W(W(i * 7) + W(j * 3)) / 5) % 1000) * W(W(j % 11) + 1)) / W(W(i % 13) + 1)) + W(W(W(W(W(i / 3) - W(j / 7)) * W(j % 9)) / W(W(j % 5) + 1)) % 97)) - W(W(W(W(i * j) % 1001) / W(W(j / 100) + 1)) * 3)) + W(W(W(W(W(W(j * 5) - i) / 9) % 100) * W(i % 7)) / W(W(i / 50) + 1))) - W(W(W(j * j) % 977) / W(W(i % 3) + 1))) + W(W(W(W(i + j) % 61) * 4) / W(W(j % 4) + 1))) - W(W(W(i * 11) / W(W(j % 17) + 1)) % 50)) + W(W(W(W(W(j * 13) + i) % 503) / W(W(i % 6) + 1)) * W(W(j / 9) % 13))) - W(W(W(i * i) / W(W(j % 8) + 2)) % 211)) + W(W(W(W(W(j / 3) - W(i * 2)) % 89) * W(W(i % 4) + 1)) / 7));
      put(x);
      j = W(j + 1); put(j);
    }
    i = W(i + 1); put(i);
  }
  return 0;
}
