#!/usr/bin/env bash
# The alerting rules shipped for Prometheus: promtool checks them and runs them over the
# series of gx512-rules.test.yml.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
rules=$here/../../packaging/prometheus/gx512-rules.yml
promtool check rules "$rules"
promtool test rules "$here/gx512-rules.test.yml"
