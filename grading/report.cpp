/*
 * Renders the grades as text, TAP, JUnit XML or JSON lines, and provides the wording that those
 * formats share. report picks the format; text, TAP and JUnit take the reason for a failure from
 * details, while JSON breaks it up into fields of its own. Totals come from summarize, a single
 * pass over the grades, and summary_line words them for text and TAP. Each format does its own
 * escaping at the point of output, so details and the helpers return raw text that may hold line
 * ends. No state is kept between calls.
 */
#include "grading/report.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string_view>

#include "grading/cases.h"
#include "grading/escape.h"

namespace pl0 {

namespace {

std::string difference_text(const Difference& d) {
  std::string expected = "expected " + std::to_string(d.expected);
  if (!d.found) return d.name + " not declared, " + expected;
  return d.name + " = " + std::to_string(*d.found) + ", " + expected;
}

// At least one of found and expected must be set: with neither, the first return would read an
// empty expected. A missing value means that one of the two sequences ended earlier.
std::string output_text(const OutputDifference& d) {
  std::string at = "stored value " + std::to_string(d.position);
  if (!d.found) return at + " missing, expected " + std::to_string(*d.expected);
  if (!d.expected) return at + " is " + std::to_string(*d.found) + ", expected no more";
  return at + " is " + std::to_string(*d.found) + ", expected " + std::to_string(*d.expected);
}

std::string final_text(const std::vector<FINALVALUE>& final) { return final_lines(final); }

std::string text_report(const std::vector<Grade>& grades) {
  std::string out;
  for (const Grade& g : grades) {
    // The file name and the details pass through one_line, so that a line end in either cannot
    // break the rule of one line a program.
    out += one_line(g.file) + ": " + verdict_words(g.verdict);
    std::string d = details(g);
    if (!d.empty()) out += ": " + one_line(d);
    if (g.scored) out += " (" + score_text(g.score, g.worth) + ")";
    out += '\n';
  }
  return out + summary_line(summarize(grades)) + '\n';
}

// A TAP description: # starts a directive and \ escapes, so both are escaped.
std::string tap_text(std::string_view s) {
  std::string out;
  // Control characters are replaced before the escaping, so a line end in a name cannot start a
  // new TAP line. The name a#b comes out as a\#b.
  for (char c : one_line(s)) {
    if (c == '#' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string tap_report(const std::vector<Grade>& grades) {
  // The plan announces as many tests as there are grades, skipped ones included, so each pass of
  // the loop must write exactly one "ok" or "not ok" line.
  std::string out = "TAP version 13\n1.." + std::to_string(grades.size()) + '\n';
  std::size_t n = 0;
  for (const Grade& g : grades) {
    ++n;
    if (g.verdict == Verdict::not_graded) {  // a skip: TAP counts it, prove passes it
      out += "ok " + std::to_string(n) + " - " + tap_text(g.file) +
             " # SKIP not graded: " + tap_text(details(g)) + '\n';
      continue;
    }
    bool pass = g.verdict == Verdict::pass;
    out += (pass ? "ok " : "not ok ") + std::to_string(n) + " - " + tap_text(g.file);
    if (!pass) out += std::string(": ") + verdict_words(g.verdict);
    out += '\n';
    // The # makes this a TAP comment; one_line matters here, because the second line of a longer
    // diagnostic would lack the # and be read as TAP.
    if (!pass) out += "# " + one_line(details(g)) + '\n';
    if (g.scored) out += "# " + score_text(g.score, g.worth) + '\n';
  }
  return out + "# " + summary_line(summarize(grades)) + '\n';
}

// The folder of a program, as the class of its test case.
std::string folder_of(const std::string& file) {
  std::size_t slash = file.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // The root is kept as "/", where cutting at the slash would leave nothing: /a.pl0 gives "/",
  // x/y/a.pl0 gives "x/y".
  return slash == 0 ? "/" : file.substr(0, slash);
}

std::string seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", s);
  return buf;
}

std::string junit_report(const std::vector<Grade>& grades, const ReportOptions& options) {
  Summary s = summarize(grades);
  std::size_t errors = s.of(Verdict::unreadable);
  std::size_t skipped = s.of(Verdict::not_graded);
  // s.programs already leaves out what was not graded. With 10 grades, of which 1 is not graded, 6
  // pass and 1 is unreadable, programs is 9 and failures 9 - 6 - 1 = 2, while tests is still 10.
  std::size_t failures = s.programs - s.of(Verdict::pass) - errors;
  double total = 0;
  // Without options.times the total and each test case show 0.000, so measured times do not make
  // two reports of the same results differ.
  for (const Grade& g : grades) total += options.times ? g.seconds : 0;
  auto count = [](const char* name, std::size_t n) {
    return std::string(" ") + name + "=\"" + std::to_string(n) + '"';
  };
  // There is just one suite, so the outer and the inner element carry the same counts. Each count
  // brings its own leading space.
  std::string counts = count("tests", grades.size()) + count("failures", failures) +
                       count("errors", errors) + count("skipped", skipped) + " time=\"" +
                       seconds(total) + '"';
  // xml_attribute supplies the quotes itself, which is why none are written after name=,
  // classname= or message=.
  std::string name = xml_attribute(options.suite_name);
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<testsuites name=" + name + counts + ">\n";
  out += "    <testsuite name=" + name + counts + ">\n";
  if (s.scored) {
    out += "        <properties>\n";
    out += "            <property name=\"score\" value=\"" + std::to_string(s.score) + "\"/>\n";
    out += "            <property name=\"worth\" value=\"" + std::to_string(s.worth) + "\"/>\n";
    out += "        </properties>\n";
  }
  for (const Grade& g : grades) {
    out += "        <testcase name=" + xml_attribute(g.file) +
           " classname=" + xml_attribute(folder_of(g.file)) + " file=" + xml_attribute(g.file) +
           " time=\"" + seconds(options.times ? g.seconds : 0) + '"';
    // The children are gathered first, because an empty body closes the element at once with "/>"
    // and a filled one needs an end tag.
    std::string body;
    if (g.verdict == Verdict::not_graded) {
      body += "            <skipped message=" + xml_attribute(details(g)) + "/>\n";
    } else if (g.verdict != Verdict::pass) {
      std::string d = details(g);
      // JUnit tells errors from failures; only an unreadable program is an error, in step with the
      // counts above.
      const char* element = g.verdict == Verdict::unreadable ? "error" : "failure";
      body += std::string("            <") + element + " type=\"" + verdict_key(g.verdict) +
              "\" message=" + xml_attribute(std::string(verdict_words(g.verdict)) + ": " + d) +
              ">" + xml_text(d) + "</" + element + ">\n";
    }
    if (!g.run.final.empty() || g.scored) {
      std::string score = g.scored ? score_text(g.score, g.worth) + '\n' : "";
      body += "            <system-out>" + xml_text(score + final_text(g.run.final)) +
              "</system-out>\n";
    }
    out += body.empty() ? "/>\n" : ">\n" + body + "        </testcase>\n";
  }
  out += "    </testsuite>\n</testsuites>\n";
  return out;
}

// One object a line for each program, then one with the summary. The ordered json type keeps the
// keys in the order they are set here, where the plain one would sort them.
std::string json_report(const std::vector<Grade>& grades) {
  using json = nlohmann::ordered_json;
  auto line = [](const json& j) {
    // An indent of -1 keeps the object on one line. The replace handler puts U+FFFD for bytes that
    // are not UTF-8; the default handler would throw on them.
    return j.dump(-1, ' ', false, json::error_handler_t::replace) + '\n';
  };
  std::string out;
  for (const Grade& g : grades) {
    json j;
    // This key is set for every program, so j is never empty. The join at the loop's end relies on
    // it: it drops j's opening brace and puts a comma after the file name.
    j["verdict"] = verdict_key(g.verdict);
    const RunResult& r = g.run;
    switch (g.verdict) {
      case Verdict::pass: break;
      case Verdict::wrong: {
        json diffs = json::array();
        for (const Difference& d : g.differences) {
          diffs.push_back({{"name", d.name},
                           {"expected", d.expected},
                           {"found", d.found ? json(*d.found) : json(nullptr)}});
        }
        j["differences"] = diffs;
        if (g.output) {
          const OutputDifference& o = *g.output;
          j["output"] = {{"position", o.position},
                         {"expected", o.expected ? json(*o.expected) : json(nullptr)},
                         {"found", o.found ? json(*o.found) : json(nullptr)}};
        }
        break;
      }
      case Verdict::compile_errors:
        j["errors"] = r.errors;
        j["diagnostic"] = r.diagnostic;
        break;
      case Verdict::unreadable:
      case Verdict::not_graded:
      case Verdict::missing:
      case Verdict::outside_link:
      case Verdict::too_large:
      // These verdicts give their text as "reason"; those under default give the same field of the
      // run as "diagnostic".
      case Verdict::no_constant: j["reason"] = r.diagnostic; break;
      case Verdict::requirement: break;  // told in "requirements"
      default: j["diagnostic"] = r.diagnostic; break;
    }
    if (g.scored) {
      j["score"] = g.score;
      j["worth"] = g.worth;
      json cases = json::array();
      for (const CaseGrade& c : g.cases) {
        cases.push_back({{"name", c.name},
                         {"verdict", verdict_key(c.verdict)},
                         {"score", c.score},
                         {"details", case_text(c)}});
      }
      j["cases"] = cases;
      json requirements = json::array();
      for (const RequirementGrade& q : g.requirements) {
        requirements.push_back(
            {{"name", q.name}, {"met", q.met}, {"why", q.why}, {"score", q.points}});
      }
      j["requirements"] = requirements;
    }
    // For pass and wrong, "final" is there even when it is empty; for other verdicts only when the
    // run left values.
    if (!r.final.empty() || g.verdict == Verdict::pass || g.verdict == Verdict::wrong) {
      json final = json::object();
      for (const FINALVALUE& v : distinct(r.final)) final[v.name] = v.value;
      j["final"] = final;
    }
    // The name as it is, byte for byte, first: the rest is JSON's own.
    out += "{\"file\":" + json_string(g.file) + "," + line(j).substr(1);
  }
  Summary s = summarize(grades);
  json counts;
  counts["programs"] = s.programs;
  // Each verdict gets its key even at a count of 0, so the summary has the same verdict keys for
  // every class.
  for (int v = 0; v < VERDICT_COUNT; ++v) counts[verdict_key(static_cast<Verdict>(v))] = s.count[v];
  if (s.scored) {
    counts["score"] = s.score;
    counts["worth"] = s.worth;
  }
  // This must stay the last line: full_report finds the summary by the last line end and puts the
  // groups of similar programs before it.
  out += line(json{{"summary", counts}});
  return out;
}

}  // namespace

std::string one_line(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // The cast matters where char is signed: bytes of 0x80 and up, as in UTF-8 names, would be
    // negative and turn into '?'. The length stays the same.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

// The counts are indexed by verdict. Score and worth add up over every grade, but programs leaves
// out those not graded, so it can be less than the number of grades.
Summary summarize(const std::vector<Grade>& grades) {
  Summary s;
  for (const Grade& g : grades) {
    ++s.count[static_cast<int>(g.verdict)];
    s.scored = s.scored || g.scored;
    s.score += g.score;
    s.worth += g.worth;
  }
  s.programs = grades.size() - s.of(Verdict::not_graded);
  return s;
}

std::string score_text(long long score, long long worth) {
  return std::to_string(score) + " of " + std::to_string(worth) +
         (worth == 1 ? " point" : " points");
}

std::string summary_line(const Summary& s) {
  std::string out = std::to_string(s.programs) + (s.programs == 1 ? " program: " : " programs: ") +
                    std::to_string(s.of(Verdict::pass)) + " pass";
  std::size_t failed = s.programs - s.of(Verdict::pass);
  if (failed > 0) {
    out += ", " + std::to_string(failed) + (failed == 1 ? " does not: " : " do not: ");
    bool first = true;
    for (int v = 1; v < VERDICT_COUNT; ++v) {
      // Those not graded are not part of failed, so they are kept out of its breakdown and told
      // after it.
      if (s.count[v] == 0 || static_cast<Verdict>(v) == Verdict::not_graded) continue;
      if (!first) out += ", ";
      first = false;
      out += std::to_string(s.count[v]) + " " + verdict_words(static_cast<Verdict>(v));
    }
  }
  std::size_t skipped = s.of(Verdict::not_graded);
  if (skipped > 0) out += "; " + std::to_string(skipped) + " not graded";
  if (s.scored) out += "; " + score_text(s.score, s.worth);
  return out;
}

std::string details(const Grade& g) {
  const RunResult& r = g.run;
  // A single case without requirements needs no case names, so it takes the switch below, which
  // reads the differences of the grade itself.
  bool several = g.cases.size() > 1 || !g.requirements.empty();
  // A program that did not compile or could not be read has one reason for all its cases, which
  // the switch tells once.
  if (g.scored && several && g.verdict != Verdict::compile_errors &&
      g.verdict != Verdict::unreadable) {
    std::string out;
    for (const RequirementGrade& q : g.requirements) {
      if (q.met) continue;
      out += (out.empty() ? "" : "; ") + ("requirement " + q.name + ": " + q.why);
    }
    // Cases that came to the same are told once: "cases ten, three: ...";
    // the verdict of the program is not told again.
    std::vector<std::pair<std::string, std::vector<std::string>>> told;
    for (const CaseGrade& c : g.cases) {
      if (c.verdict == Verdict::pass) continue;
      // case_details is used when the case's verdict is already the program's; otherwise
      // case_text.
      std::string text = c.verdict == g.verdict ? case_details(c) : case_text(c);
      auto same = [&](const auto& t) { return t.first == text; };
      auto it = std::find_if(told.begin(), told.end(), same);
      // told is a vector searched in order, not a map, so the texts stay in the order in which the
      // cases first gave them. If ten and three both give "x = 3, expected 5", the result is
      // "cases ten, three: x = 3, expected 5".
      if (it == told.end()) it = told.insert(told.end(), {text, {}});
      it->second.push_back(c.name);
    }
    for (const auto& [text, names] : told) {
      std::string which;
      for (const std::string& n : names) which += (which.empty() ? "" : ", ") + n;
      if (!out.empty()) out += "; ";
      // With no name to tell, as for an unnamed case, the text stands alone.
      if (!which.empty()) out += (names.size() == 1 ? "case " : "cases ") + which + ": ";
      out += text;
    }
    return out;
  }
  switch (g.verdict) {
    case Verdict::pass: return "";
    case Verdict::wrong: {
      std::string out;
      for (const Difference& d : g.differences) {
        if (!out.empty()) out += "; ";
        out += difference_text(d);
      }
      if (g.output) out += (out.empty() ? "" : "; ") + output_text(*g.output);
      return out;
    }
    case Verdict::compile_errors:
      return std::to_string(r.errors) + (r.errors == 1 ? " error: " : " errors, the first: ") +
             r.diagnostic;
    default: return r.diagnostic;
  }
}

std::string report(const std::vector<Grade>& grades, Format format, const ReportOptions& options) {
  switch (format) {
    case Format::text: return text_report(grades);
    case Format::tap: return tap_report(grades);
    case Format::junit: return junit_report(grades, options);
    case Format::json: return json_report(grades);
    // A caller that asks for csv here gets an empty string; full_report goes to gradebook_csv
    // instead.
    case Format::csv: break;  // needs the cases: gradebook_csv
  }
  return "";
}

}  // namespace pl0
