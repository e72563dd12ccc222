// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
#include "session.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

constexpr int field_count = 8;
constexpr std::size_t field_size = 64;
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
bool parse_whole(const char *text, int base, long low, long high, long *value)
{
    char *end = nullptr;
    errno = 0;
    *value = std::strtol(text, &end, base);
    return end != text && *end == '\0' && errno == 0 && *value >= low && *value <= high;
}

int flag_value(const Flag *flags, std::size_t flag_count, const char *name, std::size_t length)
{
    for (const Flag *flag = flags; flag != flags + flag_count; ++flag)
        if (std::strlen(flag->name) == length && std::strncmp(flag->name, name, length) == 0)
            return flag->value;
    return -1;
}

// Reads "a+b+c" of the named flags, or a number up to high.
bool parse_flags(const char *text, const Flag *flags, std::size_t flag_count, long high, int *value)
{
    long number = 0;
    if (parse_whole(text, 0, 0, high, &number)) {
        *value = static_cast<int>(number);
        return true;
    }
    *value = 0;
    for (const char *name = text;;) {
        const std::size_t length = std::strcspn(name, "+");
        const int flag = flag_value(flags, flag_count, name, length);
        if (flag < 0)
            return false;
        *value |= flag;
        if (name[length] == '\0')
            return true;
        name += length + 1;
    }
}

// Splits the line before any '#' into whitespace-separated fields; returns
// how many there are, counting those beyond max too.
int split_fields(const char *line, char (*fields)[field_size], int max)
{
    int count = 0;
    const char *next = line;
    for (;;) {
        next += std::strspn(next, " \t\r\n");
        if (*next == '\0' || *next == '#')
            return count;
        const std::size_t length = std::strcspn(next, " \t\r\n#");
        if (count < max)
            std::snprintf(fields[count], field_size, "%.*s", static_cast<int>(length), next);
        ++count;
        next += length;
    }
}

SessionLine refuse(char *problem, std::size_t problem_size, const char *field, const char *text,
                   const char *wanted)
{
    std::snprintf(problem, problem_size, "%s '%s' is not %s", field, text, wanted);
    return SessionLine::malformed;
}

} // namespace

SessionLine parse_session_line(const char *line, SessionEvent *event, char *problem,
                               std::size_t problem_size)
{
    char fields[field_count][field_size];
    const int count = split_fields(line, fields, field_count);
    if (count == 0)
        return SessionLine::blank;
    if (count != field_count) {
        std::snprintf(problem, problem_size,
                      "%d fields where 8 belong: delay type buttons x y dx dy clicks", count);
        return SessionLine::malformed;
    }
    char *end = nullptr;
    const double delay = std::strtod(fields[0], &end);
    if (end == fields[0] || *end != '\0' || !std::isfinite(delay) || delay < 0 ||
        delay > longest_delay)
        return refuse(problem, problem_size, "delay", fields[0], "a number of seconds up to 3600");

    Gpm_Event parsed{};
    int type = 0;
    if (!parse_flags(fields[1], type_flags, std::size(type_flags), 0xffff, &type) || type == 0)
        return refuse(
            problem, problem_size, "type", fields[1],
            "move, drag, down or up (with +single, +double, +triple, +mflag) or a number");
    parsed.type = static_cast<Gpm_Etype>(type);
    int buttons = 0;
    if (std::strcmp(fields[2], "-") != 0 &&
        !parse_flags(fields[2], button_flags, std::size(button_flags), UCHAR_MAX, &buttons))
        return refuse(problem, problem_size, "buttons", fields[2],
                      "'-' or left, middle, right, fourth joined by '+', or a number to 255");
    parsed.buttons = static_cast<unsigned char>(buttons);

    const char *names[] = {"x", "y", "dx", "dy"};
    short *places[] = {&parsed.x, &parsed.y, &parsed.dx, &parsed.dy};
    for (int i = 0; i < 4; ++i) {
        long value = 0;
        if (!parse_whole(fields[3 + i], 10, SHRT_MIN, SHRT_MAX, &value))
            return refuse(problem, problem_size, names[i], fields[3 + i],
                          "a whole number from -32768 to 32767");
        *places[i] = static_cast<short>(value);
    }
    long clicks = 0;
    if (!parse_whole(fields[7], 10, INT_MIN, INT_MAX, &clicks))
        return refuse(problem, problem_size, "clicks", fields[7], "a whole number");
    parsed.clicks = static_cast<int>(clicks);

    event->delay_seconds = delay;
    event->event = parsed;
    return SessionLine::event;
}
