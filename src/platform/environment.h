// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The process's environment variables, as UTF-8.

#include <optional>
#include <string>

namespace quarvel {

// The value of `name`; nothing when it is not set.
std::optional<std::string> EnvironmentValue(const std::string& name);

}  // namespace quarvel
