// compiler/shape.cpp: the shape of the code, from the opcode table's
// stack effects. Each entered body is walked once from its ing with t - b
// at -1; a second walk over the bodies gives their levels through the
// calls, and the block jumps give their parents.
#include "compiler/shape.h"

#include <algorithm>

#include "base/limits.h"

namespace pl0 {

namespace {

// What one instruction takes off the stack and leaves on it, as the opcode
// table says (an ing moves t by its a instead, and an f outside the table
// does nothing).
struct EFFECT {
  int pops = 0, pushes = 0;
};
EFFECT effect_of(const INSTRUCTION& i) {
  if (i.f == opr) return {opr_of(i.a).pops, opr_of(i.a).pushes};
  if (i.f < 0 || i.f >= FCT_COUNT) return {};
  return {fct_info[i.f].pops, fct_info[i.f].pushes};
}

// After these, control goes on elsewhere than at the next index.
constexpr bool transfers(FCT f) { return f == jmp || f == cal || f == ret; }

// Where a cal of a arrives at its body: a itself, or past the block's
// opening jmp there, which jumps forward to the ing.
int opened(std::span<const INSTRUCTION> code, int a) {
  const int n = static_cast<int>(code.size());
  if (a <= 0 || a >= n || code[a].f != jmp || code[a].a <= a || code[a].a >= n) return a;
  return code[code[a].a].f == ing ? code[a].a : a;
}

// What the walk found besides the shape: whether every height agreed,
// whether two bodies overlapped, the deepest expression, and holder[k], the
// body that holds index k (-1: none).
struct WALK {
  bool agreed = true, overlapped = false;
  int deepest = 0;
  std::vector<int> holder;
};

// Walks the bodies entered from index 0 and by the cals in them: their
// extents, the height at every index they hold and the entries.
WALK walk(std::span<const INSTRUCTION> code, SHAPE& s) {
  const int n = static_cast<int>(code.size());
  WALK w;
  w.holder.assign(code.size(), -1);
  std::vector<int>& holder = w.holder;
  bool& agreed = w.agreed;
  struct Jump {
    int to, height;
  };
  std::vector<Jump> jumps{{code[0].a, -1}};
  std::vector<int> starts{code[0].a};
  s.height[0] = -1;
  s.entry[0] = true;
  while (!starts.empty()) {
    const int start = starts.back();
    starts.pop_back();
    if (start <= 0 || start >= n) {
      agreed = false;
      continue;
    }
    if (const int to = opened(code, start); to != start && holder[start] < 0) {
      // A block's opening jmp, where a cal from a procedure inside the
      // block arrives (its address is set to the ing only after them): a
      // frame of its own, nothing above it yet, and on to the body.
      s.height[start] = -1;
      s.entry[start] = true;
      jumps.push_back({start, -1});
      jumps.push_back({to, -1});
      starts.push_back(to);
      continue;
    }
    if (holder[start] >= 0) {  // entered before, or the middle of a body
      if (s.bodies[holder[start]].begin != start) {
        agreed = false;
        w.overlapped = true;
      }
      continue;
    }
    const int index = static_cast<int>(s.bodies.size());
    s.bodies.push_back(BODY{.begin = start, .entered = true});
    s.entry[start] = true;
    agreed = agreed && code[start].f == ing;
    int cur = -1, frame = -1;  // t - b, and t - b of the frame's last cell
    int j = start;
    for (; j < n; ++j) {
      if (holder[j] >= 0) {  // two bodies overlap
        agreed = false;
        w.overlapped = true;
        break;
      }
      holder[j] = index;
      s.height[j] = cur;
      const INSTRUCTION& i = code[j];
      const EFFECT e = effect_of(i);
      // A frame is made, left or jumped from only with nothing above it;
      // no instruction takes more than the expression has.
      if ((transfers(i.f) || i.f == ing) && cur != frame) agreed = false;
      if (cur - frame < e.pops) agreed = false;
      if (i.f == ing) {
        cur += i.a;
        frame = cur;
      } else {
        cur += e.pushes - e.pops;
      }
      if (cur < -1) agreed = false;
      w.deepest = std::max(w.deepest, cur - frame);
      if (i.f == cal) {
        starts.push_back(i.a);
        jumps.push_back({i.a, -1});
        if (j + 1 < n) s.entry[j + 1] = true;
      } else if (i.f == jmp || i.f == jpc) {
        jumps.push_back({i.a, cur});
      } else if (i.f == ret) {
        break;
      }
    }
    if (j < n && code[j].f == ret) {
      s.bodies.back().end = j;
    } else {
      agreed = false;
    }
  }
  for (const Jump& jump : jumps) {
    if (jump.to == 0) continue;  // the end of the run
    if (jump.to < 0 || jump.to >= n || s.height[jump.to] != jump.height) {
      agreed = false;
      continue;
    }
    s.entry[jump.to] = true;
  }
  return w;
}

// The levels through the calls, from the main program's 0. A cal to a
// level outside 0..LEVEL_MAX enters nothing known; a body reached at two
// levels, or bodies that overlap, leave every level unknown.
void levels(std::span<const INSTRUCTION> code, SHAPE& s, const WALK& w) {
  const std::vector<int>& holder = w.holder;
  if (s.bodies.empty() || w.overlapped) return;
  std::vector<int> work{holder[code[0].a]};
  s.bodies[work[0]].level = 0;
  bool agreed = true;
  while (!work.empty() && agreed) {
    const BODY b = s.bodies[work.back()];
    work.pop_back();
    for (int j = b.begin; j <= b.end; ++j) {
      const INSTRUCTION& i = code[j];
      if (i.f != cal || i.a <= 0 || i.a >= static_cast<int>(code.size())) continue;
      const int level = b.level - i.l + 1;
      const int to = holder[i.a] < 0 ? opened(code, i.a) : i.a;
      const int callee = holder[to];
      if (level < 0 || level > LEVEL_MAX || callee < 0) continue;
      BODY& c = s.bodies[callee];
      if (c.level == level) continue;
      if (c.level >= 0 || c.begin != to) {
        agreed = false;
        break;
      }
      c.level = level;
      work.push_back(callee);
    }
  }
  for (BODY& b : s.bodies) {
    if (!agreed) b.level = -1;
    if (b.level < 0) continue;
    for (int j = b.begin; j <= b.end; ++j) s.level[j] = b.level;
  }
}

// Each block's code starts with a jmp over its procedures to its ing (the
// main program's at index 0): a body's parent is the innermost other body
// whose jmp and ing lie around its ing.
void parents(std::span<const INSTRUCTION> code, SHAPE& s) {
  std::vector<int> opening(s.bodies.size(), -1);
  for (std::size_t k = 0; k < s.bodies.size(); ++k) {
    const int begin = s.bodies[k].begin;
    for (int j = begin - 1; j >= 0; --j) {
      if (code[j].f == jmp && code[j].a == begin) {
        opening[k] = j;
        break;
      }
    }
  }
  for (BODY& c : s.bodies) {
    int innermost = -1;
    for (std::size_t k = 0; k < s.bodies.size(); ++k) {
      const bool around = opening[k] >= 0 && opening[k] < c.begin && c.begin < s.bodies[k].begin;
      if (around && (innermost < 0 || opening[k] > opening[innermost]))
        innermost = static_cast<int>(k);
    }
    c.parent = innermost;
  }
}

}  // namespace

int SHAPE::body_of(int k) const {
  for (std::size_t j = 0; j < bodies.size(); ++j) {
    if (k >= bodies[j].begin && k <= bodies[j].end) return static_cast<int>(j);
  }
  return -1;
}

SHAPE shape_of(std::span<const INSTRUCTION> code) {
  const int n = static_cast<int>(code.size());
  const std::size_t size = code.size();
  SHAPE s;
  s.level.assign(size, -1);
  s.height.assign(size, SHAPE::UNKNOWN);
  s.entry.assign(size, false);
  s.straight.assign(size, 0);
  for (int k = n - 1; k >= 0; --k) {
    const bool last = transfers(code[k].f) || k + 1 == n;
    s.straight[k] = 1 + (last ? 0 : s.straight[k + 1]);
  }
  WALK w;
  w.holder.assign(size, -1);
  if (n > 0 && code[0].f == jmp) {
    w = walk(code, s);
    levels(code, s, w);
    s.known = w.agreed;
  }
  s.depth = s.known ? w.deepest : -1;
  const std::vector<int>& holder = w.holder;
  // The bodies nothing enters, from each ing outside the entered ones.
  for (int k = 0; k < n; ++k) {
    if (code[k].f != ing || holder[k] >= 0) continue;
    BODY b{.begin = k};
    for (int j = k; j < n && b.end < 0; ++j) {
      if (code[j].f == ret) b.end = j;
    }
    s.bodies.push_back(b);
  }
  std::sort(s.bodies.begin(), s.bodies.end(),
            [](const BODY& x, const BODY& y) { return x.begin < y.begin; });
  parents(code, s);
  return s;
}

}  // namespace pl0
