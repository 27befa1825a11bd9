/* remainders.pl0 in C: the sum of sixteen remainders by constants per round. */
#include <stdint.h>
#include "out.h"

#define W(v) ((int16_t)(v))

int main(void) {
  int16_t n, s, r, limit;
  limit = W(15 * 2000); put(limit);
  r = 0; put(r);
  while (r < 60) {
    n = 1; put(n);
    while (n < limit) {
      s = W(n % 3 + n % 5 + n % 7 + n % 11 + n % 13 + n % 17 + n % 19 + n % 23 + n % 29 + n % 31 +
            n % 37 + n % 41 + n % 43 + n % 47 + n % 53 + n % 59);
      put(s);
      n = W(n + 1); put(n);
    }
    r = W(r + 1); put(r);
  }
  return 0;
}
