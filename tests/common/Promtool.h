#pragma once
// Prometheus's own strict parser of the text format (promtool, from Debian's prometheus).

#include <string>
#include <utility>

// What `promtool check metrics` says of sText, and its exit code (-1: it did not start or
// did not finish within 20 s).
std::pair<int, std::string> PromtoolCheck(const std::string& sText);
