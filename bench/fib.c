/* fib.pl0 in C: a recursive function taking its argument and giving its
 * result through globals, its own values in locals. */
#include <stdint.h>
#include "out.h"

#define W(v) ((int16_t)(v))

static int16_t n, r;

static void fib(void) {
  int16_t m, a;
  if (n < 2) { r = n; put(r); }
  if (n > 1) {
    m = n; put(m);
    n = W(m - 1); put(n);
    fib();
    a = r; put(a);
    n = W(m - 2); put(n);
    fib();
    r = W(a + r); put(r);
  }
}

int main(void) {
  n = 30; put(n);
  fib();
  return 0;
}
