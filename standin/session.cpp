// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// Reading session files: what session.h offers.
#include "session.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The shortest line of a step, "0 screen" and its newline.
constexpr std::size_t shortest_step_line = 9;
constexpr std::string_view byte_order_mark = "\xef\xbb\xbf";

// Reads the file whole, refusing one larger than any recording. Returns
// false with errno set, or with errno 0 when it is too large.
bool read_whole(const char *path, std::string *text)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A file says its size: room for it all, so that the text is never
    // copied as it grows. A pipe's text grows as it comes.
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        if (status.st_size > static_cast<off_t>(largest_session_bytes)) {
            close(fd);
            errno = 0;
            return false;
        }
        text->reserve(static_cast<std::size_t>(status.st_size));
    }
    char bytes[65536];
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

// How many lines of the text hold a field, outside a comment.
std::size_t lines_with_fields(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::size_t first = text.find_first_not_of(" \t\r", start);
        if (first < end && text[first] != '#')
            ++count;
        start = end + 1;
    }
    return count;
}

} // namespace

bool parse_session(std::string_view text, const char *name, std::vector<SessionStep> *steps,
                   std::string *problem)
{
    // Some editors begin a UTF-8 file with one; it is no part of the first line.
    if (text.substr(0, byte_order_mark.size()) == byte_order_mark)
        text.remove_prefix(byte_order_mark.size());
    // Room for the steps there can be, so that the list is never copied as
    // it grows: one for each line that holds a field, and no more than
    // the shortest lines would fill, however many malformed lines there are.
    steps->reserve(steps->size() +
                   std::min(lines_with_fields(text), (text.size() + 1) / shortest_step_line));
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
