/* expressions.pl0 in C: every intermediate result wraps to 16 bits. */
#include <stdint.h>
#include <stdio.h>

#define W(v) ((int16_t)(v))

int main(void) {
  int16_t i, j, x, y;
  i = 0; printf("%d\n", i);
  while (i < 1200) {
    j = 1; printf("%d\n", j);
    while (j < 1000) {
      x = W(W(W(W(W(W(i * 7) + W(j * 13)) / W(W(j % 7) + 1)) % 1000) +
              W(W(W(i / 3) - W(j / 5)) * W(W(i % 11) + 2))) - W(W(j * j) % 977));
      printf("%d\n", x);
      y = W(W(W(W(W(x * 31) + i) % W(W(j / 3) + 1)) - W(W(x / 7) * W(j % 5))) +
            W(W(i * j) / W(W(x % 13) + 14)));
      printf("%d\n", y);
      j = W(j + 1); printf("%d\n", j);
    }
    i = W(i + 1); printf("%d\n", i);
  }
  return 0;
}
