/* levels.pl0 in C: procedures nested three deep, calling each other and a
 * procedure of the main program through several static links. */
#include <stdint.h>
#include "out.h"

#define W(v) ((int16_t)(v))

static int16_t n, s;
static int16_t x, d; /* a's variables: a does not recurse */

static void count(void) {
  s = W(s + 1); put(s);
}

static void b(void);

/* c reads y of the b that calls it */
static void c(int16_t y) {
  int16_t z = W(x + W(y * d)); put(z);
  if (W(z % 7) == 3) count();
  if (d > 0) {
    d = W(d - 1); put(d);
    b();
  }
}

static void b(void) {
  int16_t y = W(W(d % 3) + n); put(y);
  c(y);
}

static void a(void) {
  x = 0; put(x);
  while (x < 100) {
    d = 30; put(d);
    b();
    x = W(x + 1); put(x);
  }
}

int main(void) {
  n = 0; put(n);
  s = 0; put(s);
  while (n < 300) {
    a();
    n = W(n + 1); put(n);
  }
  return 0;
}
