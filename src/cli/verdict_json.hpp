// A file's verdict as the members of its JSON object.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "model/verdict.hpp"

namespace pellora::cli {

// {"verdict": word}, and for a damaged file the share that checked and where it breaks; the
// detail a person reads beside the word when there is one.
nlohmann::json VerdictJson(const Verdict& verdict);

// The verdict as a listing prints it: "whole", "damaged, 40 % checked", "unchecked".
std::string VerdictText(const Verdict& verdict);

}  // namespace pellora::cli
