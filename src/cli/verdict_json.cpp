/*
 * Turns a file's verdict into its JSON object and its listing text. Both start from the verdict
 * word, and only a damaged verdict adds its checked share.
 */
#include "verdict_json.hpp"

namespace pellora::cli {

nlohmann::json VerdictJson(const Verdict& verdict) {
  nlohmann::json json{{"verdict", VerdictWord(verdict.kind)}};
  if (verdict.kind == VerdictKind::kDamaged) {
    json["checked_share"] = CheckedShare(verdict);
    if (!verdict.bad.empty()) json["breaks_at"] = verdict.bad.front().begin;
  }
  if (!verdict.detail.empty()) json["detail"] = verdict.detail;
  return json;
}

std::string VerdictText(const Verdict& verdict) {
  std::string text(VerdictWord(verdict.kind));
  if (verdict.kind == VerdictKind::kDamaged)
    text += ", " + std::to_string(static_cast<int>(CheckedShare(verdict) * 100.0)) + " % checked";
  return text;
}

}  // namespace pellora::cli
