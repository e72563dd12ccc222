// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
#include "session.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::size_t field_count = 8;
constexpr double longest_delay = 3600;

struct Flag {
    const char *name;
    int value;
};

constexpr Flag type_flags[] = {
    {"move", GPM_MOVE},     {"drag", GPM_DRAG},     {"down", GPM_DOWN},     {"up", GPM_UP},
    {"single", GPM_SINGLE}, {"double", GPM_DOUBLE}, {"triple", GPM_TRIPLE}, {"mflag", GPM_MFLAG},
};

constexpr Flag button_flags[] = {
    {"left", GPM_B_LEFT},
    {"middle", GPM_B_MIDDLE},
    {"right", GPM_B_RIGHT},
    {"fourth", GPM_B_FOURTH},
};

// Reads a whole number in [low, high]; base 0 also takes 0x and octal.
bool parse_whole(const std::string &text, int base, long low, long high, long *value)
{
    char *end = nullptr;
    errno = 0;
    *value = std::strtol(text.c_str(), &end, base);
    return end != text.c_str() && *end == '\0' && errno == 0 && *value >= low && *value <= high;
}

int flag_value(const Flag *flags, std::size_t flag_count, std::string_view name)
{
    for (const Flag *flag = flags; flag != flags + flag_count; ++flag)
        if (name == flag->name)
            return flag->value;
    return -1;
}

// Reads "a+b+c" of the named flags, or a number up to high.
bool parse_flags(const std::string &text, const Flag *flags, std::size_t flag_count, long high,
                 int *value)
{
    long number = 0;
    if (parse_whole(text, 0, 0, high, &number)) {
        *value = static_cast<int>(number);
        return true;
    }
    *value = 0;
    for (std::string_view names = text;;) {
        const std::size_t length = std::min(names.find('+'), names.size());
        const int flag = flag_value(flags, flag_count, names.substr(0, length));
        if (flag < 0)
            return false;
        *value |= flag;
        if (length == names.size())
            return true;
        names.remove_prefix(length + 1);
    }
}

// The whitespace-separated fields of the line before any '#'.
std::vector<std::string> split_fields(std::string_view line)
{
    constexpr std::string_view blanks = " \t\r\n";
    line = line.substr(0, std::min(line.find('#'), line.size()));
    std::vector<std::string> fields;
    for (std::size_t start = line.find_first_not_of(blanks); start != std::string_view::npos;
         start = line.find_first_not_of(blanks, start)) {
        const std::size_t end = std::min(line.find_first_of(blanks, start), line.size());
        fields.emplace_back(line.substr(start, end - start));
        start = end;
    }
    return fields;
}

SessionLine refuse(std::string *problem, const char *field, const std::string &text,
                   const char *wanted)
{
    *problem = std::string(field) + " '" + text + "' is not " + wanted;
    return SessionLine::malformed;
}

bool parse_delay(const std::string &text, double *delay)
{
    char *end = nullptr;
    *delay = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0' && std::isfinite(*delay) && *delay >= 0 &&
           *delay <= longest_delay;
}

// Reads the file whole, refusing one larger than any recording. Returns
// false with errno set, or with errno 0 when it is too large.
bool read_whole(const char *path, std::string *text)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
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

} // namespace

SessionLine parse_session_line(std::string_view line, SessionEvent *event, std::string *problem)
{
    const std::vector<std::string> fields = split_fields(line);
    if (fields.empty())
        return SessionLine::blank;
    if (fields.size() != field_count) {
        *problem = std::to_string(fields.size()) +
                   " fields where 8 belong: delay type buttons x y dx dy clicks";
        return SessionLine::malformed;
    }
    double delay = 0;
    if (!parse_delay(fields[0], &delay))
        return refuse(problem, "delay", fields[0], "a number of seconds up to 3600");

    Gpm_Event parsed{};
    int type = 0;
    if (!parse_flags(fields[1], type_flags, std::size(type_flags), 0xffff, &type) || type == 0)
        return refuse(
            problem, "type", fields[1],
            "move, drag, down or up (with +single, +double, +triple, +mflag) or a number");
    parsed.type = static_cast<Gpm_Etype>(type);
    int buttons = 0;
    if (fields[2] != "-" &&
        !parse_flags(fields[2], button_flags, std::size(button_flags), UCHAR_MAX, &buttons))
        return refuse(problem, "buttons", fields[2],
                      "'-' or left, middle, right, fourth joined by '+', or a number to 255");
    parsed.buttons = static_cast<unsigned char>(buttons);

    const char *names[] = {"x", "y", "dx", "dy"};
    short *places[] = {&parsed.x, &parsed.y, &parsed.dx, &parsed.dy};
    for (std::size_t i = 0; i < 4; ++i) {
        long value = 0;
        if (!parse_whole(fields[3 + i], 10, SHRT_MIN, SHRT_MAX, &value))
            return refuse(problem, names[i], fields[3 + i], "a whole number from -32768 to 32767");
        *places[i] = static_cast<short>(value);
    }
    long clicks = 0;
    if (!parse_whole(fields[7], 10, INT_MIN, INT_MAX, &clicks))
        return refuse(problem, "clicks", fields[7], "a whole number");
    parsed.clicks = static_cast<int>(clicks);

    event->delay_seconds = delay;
    event->event = parsed;
    return SessionLine::event;
}

bool read_session(const char *path, std::vector<SessionEvent> *events, std::string *problem)
{
    std::string text;
    if (!read_whole(path, &text)) {
        *problem =
            std::string(path) + ": " +
            (errno != 0 ? std::strerror(errno) : "larger than 16 MiB, more than any recording");
        return false;
    }
    std::string_view rest = text;
    for (int number = 1; !rest.empty(); ++number) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        SessionEvent event{};
        std::string why;
        if (line.find('\0') != std::string_view::npos)
            why = "a NUL byte, which no text line holds";
        else if (parse_session_line(line, &event, &why) == SessionLine::event)
            events->push_back(event);
        if (!why.empty()) {
            *problem = std::string(path) + ":" + std::to_string(number) + ": " + why;
            return false;
        }
    }
    if (events->empty()) {
        *problem = std::string(path) + ": no event in it";
        return false;
    }
    return true;
}
