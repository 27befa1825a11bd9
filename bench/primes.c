/* primes.pl0 in C: trial division, every assignment printed. */
#include <stdint.h>
#include <stdio.h>

int main(void) {
  int16_t n, d, prime, count, limit, r;
  limit = 2000 * 15; printf("%d\n", limit);
  r = 0; printf("%d\n", r);
  while (r < 6) {
  count = 0; printf("%d\n", count);
  n = 2; printf("%d\n", n);
  while (n < limit) {
    prime = 1; printf("%d\n", prime);
    d = 2; printf("%d\n", d);
    while ((int16_t)(d * d) <= n) {
      if (n % d == 0) {
        prime = 0; printf("%d\n", prime);
        d = n; printf("%d\n", d);
      }
      d = (int16_t)(d + 1); printf("%d\n", d);
    }
    if (prime == 1) { count = (int16_t)(count + 1); printf("%d\n", count); }
    n = (int16_t)(n + 1); printf("%d\n", n);
  }
  r = (int16_t)(r + 1); printf("%d\n", r);
  }
  return 0;
}
