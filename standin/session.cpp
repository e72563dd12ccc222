// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// Reading session files: what session.h offers.
#include "session.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The shortest event line: eight one-byte fields, seven blanks, a newline.
constexpr std::size_t shortest_event_line = 16;
constexpr std::string_view byte_order_mark = "\xef\xbb\xbf";

// Reads the file whole, refusing one larger than any recording. Returns
// false with errno set, or with errno 0 when it is too large.
bool read_whole(const char *path, std::string *text)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char bytes[65536];
    // Room for the largest, so that the text is never copied as it grows.
    text->reserve(largest_session_bytes + sizeof bytes);
    ssize_t n = 0;
    while (text->size() <= largest_session_bytes && (n = read(fd, bytes, sizeof bytes)) != 0) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        text->append(bytes, static_cast<std::size_t>(n));
    }
    const int read_error = n < 0 ? errno : 0;
    close(fd);
    errno = read_error;
    return n >= 0 && text->size() <= largest_session_bytes;
}

} // namespace

bool parse_session(std::string_view text, const char *name, std::vector<SessionStep> *steps,
                   std::string *problem)
{
    // Some editors begin a UTF-8 file with one; it is no part of the first line.
    if (text.substr(0, byte_order_mark.size()) == byte_order_mark)
        text.remove_prefix(byte_order_mark.size());
    // Room for the most events the text can hold, so that the list is never
    // copied as it grows.
    steps->reserve(steps->size() + (text.size() + 1) / shortest_event_line);
    for (int number = 1; !text.empty(); ++number) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        SessionStep step;
        std::string why;
        if (line.find('\0') != std::string_view::npos)
            why = "a NUL byte, which no text line holds";
        else if (parse_session_line(line, &step, &why) == SessionLine::step) {
            step.line = number;
            steps->push_back(std::move(step));
        }
        if (!why.empty()) {
            *problem = std::string(name) + ":" + std::to_string(number) + ": " + why;
            return false;
        }
    }
    if (steps->empty()) {
        *problem = std::string(name) + ": no event in it";
        return false;
    }
    return true;
}

bool read_session(const char *path, std::vector<SessionStep> *steps, std::string *problem)
{
    std::string text;
    if (!read_whole(path, &text)) {
        *problem =
            std::string(path) + ": " +
            (errno != 0 ? std::strerror(errno) : "larger than 16 MiB, more than any recording");
        return false;
    }
    return parse_session(text, path, steps, problem);
}
