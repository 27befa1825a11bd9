#include "grading/report.h"

#include <tinyxml2.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string_view>

#include "grading/cases.h"

namespace pl0 {

namespace {

// The length of the valid UTF-8 sequence that starts s[k], or 0.
std::size_t utf8_length(std::string_view s, std::size_t k) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = byte(k);
  std::size_t n = c < 0x80                 ? 1
                  : c >= 0xc2 && c <= 0xdf ? 2
                  : c >= 0xe0 && c <= 0xef ? 3
                  : c >= 0xf0 && c <= 0xf4 ? 4
                                           : 0;
  if (n == 0 || k + n > s.size()) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(k + i) & 0xc0) != 0x80) return 0;
  }
  unsigned char d = n > 1 ? byte(k + 1) : 0;
  if ((c == 0xe0 && d < 0xa0) || (c == 0xed && d > 0x9f) || (c == 0xf0 && d < 0x90) ||
      (c == 0xf4 && d > 0x8f)) {
    return 0;  // overlong, a surrogate, or above U+10FFFF
  }
  return n;
}

// Text that XML 1.0 can hold: every byte that is not part of valid UTF-8,
// and every control character but tab and line end, becomes U+FFFD.
std::string xml_text(std::string_view s) {
  std::string out;
  for (std::size_t k = 0; k < s.size();) {
    std::size_t n = utf8_length(s, k);
    unsigned char c = static_cast<unsigned char>(s[k]);
    if (n == 0 || (n == 1 && c < 0x20 && c != '\t' && c != '\n') || c == 0x7f) {
      out += "\xef\xbf\xbd";
      k += n == 0 ? 1 : n;
    } else {
      out.append(s.substr(k, n));
      k += n;
    }
  }
  return out;
}

std::string difference_text(const Difference& d) {
  std::string expected = "expected " + std::to_string(d.expected);
  if (!d.found) return d.name + " not declared, " + expected;
  return d.name + " = " + std::to_string(*d.found) + ", " + expected;
}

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
  for (char c : one_line(s)) {
    if (c == '#' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string tap_report(const std::vector<Grade>& grades) {
  std::string out = "TAP version 13\n1.." + std::to_string(grades.size()) + '\n';
  std::size_t n = 0;
  for (const Grade& g : grades) {
    ++n;
    bool pass = g.verdict == Verdict::pass;
    out += (pass ? "ok " : "not ok ") + std::to_string(n) + " - " + tap_text(g.file);
    if (!pass) out += std::string(": ") + verdict_words(g.verdict);
    out += '\n';
    if (!pass) out += "# " + one_line(details(g)) + '\n';
    if (g.scored) out += "# " + score_text(g.score, g.worth) + '\n';
  }
  return out + "# " + summary_line(summarize(grades)) + '\n';
}

std::string junit_report(const std::vector<Grade>& grades) {
  Summary s = summarize(grades);
  std::size_t errors = s.of(Verdict::unreadable);
  std::size_t failures = s.programs - s.of(Verdict::pass) - errors;
  tinyxml2::XMLPrinter xml;
  xml.PushDeclaration(R"(xml version="1.0" encoding="UTF-8")");
  auto suite = [&](const char* element) {
    xml.OpenElement(element);
    xml.PushAttribute("name", "pl0check");
    xml.PushAttribute("tests", static_cast<std::uint64_t>(s.programs));
    xml.PushAttribute("failures", static_cast<std::uint64_t>(failures));
    xml.PushAttribute("errors", static_cast<std::uint64_t>(errors));
  };
  suite("testsuites");
  suite("testsuite");
  xml.PushAttribute("skipped", 0);
  for (const Grade& g : grades) {
    xml.OpenElement("testcase");
    xml.PushAttribute("name", xml_text(g.file).c_str());
    xml.PushAttribute("classname", "pl0check");
    if (g.verdict != Verdict::pass) {
      std::string d = xml_text(details(g));
      xml.OpenElement(g.verdict == Verdict::unreadable ? "error" : "failure");
      xml.PushAttribute("type", verdict_key(g.verdict));
      xml.PushAttribute("message", (std::string(verdict_words(g.verdict)) + ": " + d).c_str());
      xml.PushText(d.c_str());
      xml.CloseElement();
    }
    if (!g.run.final.empty() || g.scored) {
      std::string out = g.scored ? score_text(g.score, g.worth) + '\n' : "";
      xml.OpenElement("system-out");
      xml.PushText(xml_text(out + final_text(g.run.final)).c_str());
      xml.CloseElement();
    }
    xml.CloseElement();
  }
  xml.CloseElement();
  xml.CloseElement();
  return std::string(xml.CStr(), xml.CStrSize() - 1);
}

std::string json_report(const std::vector<Grade>& grades) {
  using json = nlohmann::ordered_json;
  auto line = [](const json& j) {
    return j.dump(-1, ' ', false, json::error_handler_t::replace) + '\n';
  };
  std::string out;
  for (const Grade& g : grades) {
    json j;
    j["file"] = g.file;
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
      case Verdict::unreadable: j["reason"] = r.diagnostic; break;
      default: j["diagnostic"] = r.diagnostic; break;
    }
    if (g.scored) {
      j["score"] = g.score;
      j["worth"] = g.worth;
      json cases = json::array();
      for (const CaseGrade& c : g.cases) {
        cases.push_back({{"verdict", verdict_key(c.verdict)}, {"score", c.score}, {"details", case_text(c)}});
      }
      j["cases"] = cases;
      json requirements = json::array();
      for (const RequirementGrade& q : g.requirements) {
        requirements.push_back({{"name", q.name}, {"met", q.met}, {"why", q.why}, {"score", q.points}});
      }
      j["requirements"] = requirements;
    }
    if (!r.final.empty() || g.verdict == Verdict::pass || g.verdict == Verdict::wrong) {
      json final = json::object();
      for (const FINALVALUE& v : distinct(r.final)) final[v.name] = v.value;
      j["final"] = final;
    }
    out += line(j);
  }
  Summary s = summarize(grades);
  json counts;
  counts["programs"] = s.programs;
  // The first seven verdicts always, as the summary had them before there
  // were more; a later one when some program got it.
  for (int v = 0; v < VERDICT_COUNT; ++v) {
    if (v <= static_cast<int>(Verdict::unreadable) || s.count[v] > 0) {
      counts[verdict_key(static_cast<Verdict>(v))] = s.count[v];
    }
  }
  if (s.scored) {
    counts["score"] = s.score;
    counts["worth"] = s.worth;
  }
  out += line(json{{"summary", counts}});
  return out;
}

}  // namespace

std::string one_line(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

Summary summarize(const std::vector<Grade>& grades) {
  Summary s;
  s.programs = grades.size();
  for (const Grade& g : grades) {
    ++s.count[static_cast<int>(g.verdict)];
    s.scored = s.scored || g.scored;
    s.score += g.score;
    s.worth += g.worth;
  }
  return s;
}

std::string score_text(long long score, long long worth) {
  return std::to_string(score) + " of " + std::to_string(worth) + (worth == 1 ? " point" : " points");
}

std::string summary_line(const Summary& s) {
  std::string out = std::to_string(s.programs) + (s.programs == 1 ? " program: " : " programs: ") +
                    std::to_string(s.of(Verdict::pass)) + " pass";
  std::size_t failed = s.programs - s.of(Verdict::pass);
  std::string points = s.scored ? "; " + score_text(s.score, s.worth) : "";
  if (failed == 0) return out + points;
  out += ", " + std::to_string(failed) + (failed == 1 ? " does not: " : " do not: ");
  bool first = true;
  for (int v = 1; v < VERDICT_COUNT; ++v) {
    if (s.count[v] == 0) continue;
    if (!first) out += ", ";
    first = false;
    out += std::to_string(s.count[v]) + " " + verdict_words(static_cast<Verdict>(v));
  }
  return out + points;
}

std::string details(const Grade& g) {
  const RunResult& r = g.run;
  bool several = g.cases.size() > 1 || !g.requirements.empty();
  if (g.scored && several && g.verdict != Verdict::compile_errors &&
      g.verdict != Verdict::unreadable) {
    std::string out;
    for (const RequirementGrade& q : g.requirements) {
      if (q.met) continue;
      out += (out.empty() ? "" : "; ") + ("requirement " + q.name + ": " + q.why);
    }
    // Cases that came to the same are told once: "cases ten, three: ...".
    std::vector<std::pair<std::string, std::vector<std::string>>> told;
    for (const CaseGrade& c : g.cases) {
      if (c.verdict == Verdict::pass) continue;
      std::string text = case_text(c);
      auto same = [&](const auto& t) { return t.first == text; };
      auto it = std::find_if(told.begin(), told.end(), same);
      if (it == told.end()) it = told.insert(told.end(), {text, {}});
      it->second.push_back(c.name);
    }
    for (const auto& [text, names] : told) {
      std::string which;
      for (const std::string& n : names) which += (which.empty() ? "" : ", ") + n;
      if (!which.empty()) which = (names.size() == 1 ? "case " : "cases ") + which + ": ";
      out += (out.empty() ? "" : "; ") + which + text;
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

std::string report(const std::vector<Grade>& grades, Format format) {
  switch (format) {
    case Format::text: return text_report(grades);
    case Format::tap: return tap_report(grades);
    case Format::junit: return junit_report(grades);
    case Format::json: return json_report(grades);
    case Format::csv: break;  // needs the cases: gradebook_csv
  }
  return "";
}

}  // namespace pl0
