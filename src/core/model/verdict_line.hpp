// A verdict as a line of the error log, after the file's path.
#pragma once

#include <string>

#include "model/verdict.hpp"

namespace pellora {

// "is partial: 183 of 240 samples checked; bytes 1048576-1081344 unchecked", or why it is unchecked.
std::string VerdictLine(const Verdict& verdict);

}  // namespace pellora
