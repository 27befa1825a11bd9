/* expressions.pl0 in C: every intermediate result wraps to 16 bits. */
#include <stdint.h>
#include "out.h"

/* Operands promote to int, so the cast does the wrapping: 182 * 182 = 33124 becomes -32412. */
#define W(v) ((int16_t)(v))

int main(void) {
  int16_t i, j, x, y;
  i = 0; put(i);
  while (i < 1200) {
    j = 1; put(j);
    while (j < 1000) {
      x = W(W(W(W(W(W(i * 7) + W(j * 13)) / W(W(j % 7) + 1)) % 1000) +
              W(W(W(i / 3) - W(j / 5)) * W(W(i % 11) + 2))) - W(W(j * j) % 977));
      put(x);
      /* x can be negative and x % 13 as low as -12; adding 14 keeps the divisor at 2 or more. */
      y = W(W(W(W(W(x * 31) + i) % W(W(j / 3) + 1)) - W(W(x / 7) * W(j % 5))) +
            W(W(i * j) / W(W(x % 13) + 14)));
      put(y);
      j = W(j + 1); put(j);
    }
    i = W(i + 1); put(i);
  }
  return 0;
}
