#!/bin/bash
# The module defines the frei0r entry points for the hosts, and exports
# nothing else.
#   check_exports.sh MODULE
set -euo pipefail
expected="f0r_construct f0r_deinit f0r_destruct f0r_get_param_info f0r_get_param_value \
f0r_get_plugin_info f0r_init f0r_set_param_value f0r_update f0r_update2"
exported=$(nm -D --defined-only "$1" | awk '{ print $3 }' | sort | tr '\n' ' ')
if [ "${exported% }" != "$expected" ]; then
    echo "exported: ${exported% }" >&2
    echo "expected: $expected" >&2
    exit 1
fi
