/*
 * Turns a verdict into the words written after a file's path in the error log.
 */
#include "model/verdict_line.hpp"

namespace pellora {

std::string VerdictLine(const Verdict& verdict) {
  // The detail is added only when present: "is unchecked" alone, or "is unchecked: " followed by
  // the detail.
  if (verdict.kind == VerdictKind::kUnchecked)
    return "is unchecked" + (verdict.detail.empty() ? std::string() : ": " + verdict.detail);
  std::string line = "is partial: " + verdict.detail;
  // Bad ranges follow the detail. Example: {0, 10} and {20, 30} add "; bytes 0-10, 20-30
  // unchecked".
  for (std::size_t i = 0; i < verdict.bad.size(); ++i)
    line += (i == 0 ? "; bytes " : ", ") + std::to_string(verdict.bad[i].begin) + "-" +
            std::to_string(verdict.bad[i].end) + (i + 1 == verdict.bad.size() ? " unchecked" : "");
  return line;
}

}  // namespace pellora
