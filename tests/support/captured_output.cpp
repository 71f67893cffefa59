/*
 * Points the standard error descriptor at a temporary file while a callback runs, then reads that
 * file back, so writes that bypass stdio are caught too.
 */
#include "tests/support/captured_output.h"

#include <unistd.h>

std::string contents_of(FILE* file) {
    std::fflush(file);
    std::fseek(file, 0, SEEK_END);
    std::string text(size_t(std::ftell(file)), '\0');
    std::rewind(file);
    text.resize(std::fread(text.data(), 1, text.size(), file));
    return text;
}

std::string standard_error_of(const std::function<void()>& run) {
    std::fflush(stderr);
    FILE* capture = std::tmpfile();
    const int kept = dup(STDERR_FILENO);
    dup2(fileno(capture), STDERR_FILENO);
    run();
    // Buffered text must reach the capture before the descriptor is switched back.
    std::fflush(stderr);
    dup2(kept, STDERR_FILENO);
    close(kept);
    const std::string text = contents_of(capture);
    std::fclose(capture);
    return text;
}
