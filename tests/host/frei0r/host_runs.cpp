/*
 * Writes a script into the scratch folder, runs it there through one shell command, and turns a
 * failed run into a message.
 */
#include "tests/host/frei0r/host_runs.h"

HOST_RUN run_hosts(const SCRATCH_DIRECTORY& folder, const std::string& script) {
    folder.write("run.sh", script);
    const std::string at = "'" + folder.path.string() + "'";
    const std::string modules =
        std::string("'") + VARNEL_FREI0R_FOLDER + ":" + VARNEL_TIME_PROBE_FOLDER + "'";
    // The redirections take effect after cd, so both files land in the folder.
    const std::string command =
        "cd " + at + " && env HOME=" + at + " FREI0R_PATH=" + modules +
        " MLT_FREI0R_PLUGIN_PATH=" + modules + " GST_REGISTRY=" + at +
        "/registry.bin bash -e -o pipefail run.sh </dev/null >output 2>errors";
    // Braces evaluate left to right: the script has ended before its errors are read.
    return {run_shell(command), read_file(folder.path / "errors")};
}

std::string failure_of(const HOST_RUN& run) {
    return run.status == 0 ? "" : "status " + std::to_string(run.status) + ": " + run.errors;
}
