#pragma once
// The Prometheus text exposition format, version 0.0.4, of a TMetricsState.

#include "metrics/MetricsState.h"

#include <string>
#include <string_view>

inline constexpr const char* ksExpositionContentType = "text/plain; version=0.0.4; charset=utf-8";

// A label value with backslash, double quote and line feed escaped as the format asks.
std::string sEscapeLabelValue(std::string_view s);

// Every series with its # HELP and # TYPE lines, ending with a line feed.
std::string sExposition(const TMetricsState& udr);
