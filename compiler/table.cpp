/*
 * Appends each declaration at the caller's tx and searches from there downwards, so the latest
 * declaration of a name hides earlier ones.
 */
#include "compiler/table.h"

#include "base/status.h"
#include "base/stop.h"
#include "scanner/watch.h"

namespace pl0 {

void IDTABLE::enter(OOBJECT k, std::int16_t& tx, std::int16_t lev, std::int16_t& dx, const ALFA& id,
                    std::int16_t& num, std::string_view spelled, SOURCEPOS at) {
  if (tx >= TABLE_MAX) {
    fatal(con, STATUS_FATAL, "too many identifiers (more than %d in scope)\n", TABLE_MAX);
  }
  ++tx;
  txpom = tx;
  TABENTRY& e = TABLE[tx];
  e.name = id;
  e.kind = k;
  NOTE& n = note[tx];
  n = NOTE{};
  n.spelled = spelled.empty() ? std::string_view(id.text) : spelled;
  n.line = at.line;
  n.at = at;
  switch (k) {
    case constant:
      // num is the caller's variable, so the reset to 0 shows there too.
      if (num > LITERAL_MAX) {
        rd.error(31, COND::constant_too_big);
        num = 0;
      }
      e.val() = num;
      break;
    case variable:
      e.vp.level = lev;
      e.vp.adr = dx;
      ++dx;
      break;
    case procedure: e.vp.level = lev; break;
  }
  if (rd.watch != nullptr) rd.watch->entered(tx);
}

std::int16_t IDTABLE::position(const ALFA& id, std::int16_t tx) {
  // With the name planted at 0 the loop must stop there at the latest, and an undeclared name
  // gives 0.
  TABLE[0].name = id;
  std::int16_t i = tx;
  while (!(TABLE[i].name == id)) --i;
  return i;
}

}  // namespace pl0
