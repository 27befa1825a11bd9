// scanner/watch.h: the listener that watches the compiler at work. The
// playground steps through a compilation with it: each symbol getsym reads,
// each entry enter makes and each procedure's address and size that block
// fills in, each instruction gen emits and each forward jump fixed up
// later, and each recovery of test with the stop set it skips to. Every
// hook is one call behind a null check (Source::watch), so pl0 and
// pl0run, which set none, do nothing more. The listener reads what it
// wants from the state it watches; the hooks hand it indices only.
#pragma once
#include "base/place.h"

namespace pl0 {

struct SYMSET;

class CompileWatch {
 public:
  virtual ~CompileWatch() = default;
  // getsym has read sym; the reader's line still holds it.
  virtual void read() = 0;
  // enter has made TABLE[tx].
  virtual void entered(int tx) = 0;
  // block has filled in TABLE[tx]'s code address and data size (tx 0: the
  // main program).
  virtual void filled(int tx) = 0;
  // gen has appended code[cx], with its place.
  virtual void emitted(int cx) = 0;
  // The forward jump code[cx] has its target now.
  virtual void fixed(int cx) = 0;
  // After an error, the compiler skips symbols up to one of stop: each
  // symbol that is current when the next is read, until recovered, is one
  // it skipped.
  virtual void recovering(const SYMSET& stop) = 0;
  virtual void recovered() = 0;

  // What an editor asks of a program, which the playground's stepping does
  // not need: each does nothing unless a listener wants it.
  // The identifier held, where it is used, names TABLE[tx]; 0 when no name
  // in scope is spelled so.
  virtual void resolved(int /*tx*/) {}
  // block begins the block of TABLE[tx] (0: the main program), at the
  // symbol held, and ends it after its body.
  virtual void begun(int /*tx*/) {}
  virtual void ended(int /*tx*/) {}
  // statement has compiled a statement that began at the symbol from, into
  // code[first] up to the code store's cx; its last symbol is the source's
  // previous one, unless it took none.
  virtual void compiled(int /*first*/, const SYMPLACE& /*from*/) {}
};

}  // namespace pl0
