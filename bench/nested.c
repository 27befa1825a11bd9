/* nested.pl0 in C: three nested loops, a test of an expression per round. */
#include <stdint.h>
#include "out.h"

#define W(v) ((int16_t)(v))

int main(void) {
  int16_t i, j, k, c;
  c = 0; put(c);
  i = 0; put(i);
  while (i < 200) {
    j = 0; put(j);
    while (j < 200) {
      k = 0; put(k);
      while (k < 200) {
        if (W(W(W(W(i * i) + W(j * j)) + W(k * k)) % 13) == 7) { c = W(c + 1); put(c); }
        k = W(k + 1); put(k);
      }
      j = W(j + 1); put(j);
    }
    i = W(i + 1); put(i);
  }
  return 0;
}
