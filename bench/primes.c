/* primes.pl0 in C: trial division, every assignment printed. */
#include <stdint.h>
#include "out.h"

int main(void) {
  int16_t n, d, prime, count, limit, r;
  limit = 2000 * 15; put(limit);
  r = 0; put(r);
  /* Six identical passes; count starts again in each. */
  while (r < 6) {
  count = 0; put(count);
  n = 2; put(n);
  while (n < limit) {
    prime = 1; put(prime);
    d = 2; put(d);
    /* For a prime n, d stops at 174 at the latest: 174 * 174 = 30276 exceeds each n and still fits
       16 bits. */
    while ((int16_t)(d * d) <= n) {
      if (n % d == 0) {
        prime = 0; put(prime);
        d = n; put(d);
      }
      d = (int16_t)(d + 1); put(d);
    }
    if (prime == 1) { count = (int16_t)(count + 1); put(count); }
    n = (int16_t)(n + 1); put(n);
  }
  r = (int16_t)(r + 1); put(r);
  }
  return 0;
}
