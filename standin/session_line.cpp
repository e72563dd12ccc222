// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// Reading one line of a session: what session.h offers of it.
#include "session_reading.h"
#include "standin.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

namespace {

// The modifiers, the ninth, may be left out.
constexpr std::size_t field_count = 9;
constexpr std::size_t required_fields = 8;
constexpr double longest_delay = 3600;
// A message shows this much of a field: enough to find it in the file.
constexpr std::size_t longest_shown = 40;
// Gpm_Etype can hold its flags up to GPM_LEAVE and no others.
constexpr long long largest_type = 2 * GPM_LEAVE - 1;
// An event of none of these reaches no program.
constexpr int bare_types = GPM_MOVE | GPM_DRAG | GPM_DOWN | GPM_UP;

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

// The keyboard's modifier bits, as the kernel keeps them, by their names
// in keymaps(5).
constexpr Flag modifier_flags[] = {
    {"shift", 1},   {"altgr", 2},   {"control", 4}, {"alt", 8},
    {"shiftl", 16}, {"shiftr", 32}, {"ctrll", 64},  {"ctrlr", 128},
};

// Whitespace that a line may hold but that separates no fields.
constexpr struct {
    char byte;
    const char *name;
} false_separators[] = {
    {'\v', "a vertical tab"},
    {'\f', "a form feed"},
    {'\r', "a carriage return before the end of the line"},
};

// Reads digits alone, in the base, into a value up to high: no sign, no
// blank, no prefix.
bool parse_digits(std::string_view text, int base, long long high, long long *value)
{
    const char *end = text.data() + text.size();
    long long number = 0;
    const auto [stop, error] = std::from_chars(text.data(), end, number, base);
    if (text.empty() || text[0] == '-' || error != std::errc() || stop != end || number > high)
        return false;
    *value = number;
    return true;
}

// Reads a decimal number, or a hexadecimal one after "0x", up to high.
bool parse_count(std::string_view text, long long high, long long *value)
{
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return parse_digits(text.substr(2), 16, high, value);
    return parse_digits(text, 10, high, value);
}

// Reads a decimal whole number, with an optional sign, in [low, high].
bool parse_whole(std::string_view text, long long low, long long high, long long *value)
{
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        text.remove_prefix(1);
    long long magnitude = 0;
    if (!parse_digits(text, 10, negative ? -low : high, &magnitude))
        return false;
    *value = negative ? -magnitude : magnitude;
    return true;
}

int flag_value(const Flag *flags, std::size_t flag_count, std::string_view name)
{
    for (const Flag *flag = flags; flag != flags + flag_count; ++flag)
        if (name == flag->name)
            return flag->value;
    return -1;
}

// Reads "a+b+c" of the named flags, or a number from low to high.
bool parse_flags(std::string_view text, const Flag *flags, std::size_t flag_count, long long low,
                 long long high, int *value)
{
    long long number = 0;
    if (parse_count(text, high, &number)) {
        *value = static_cast<int>(number);
        return number >= low;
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

// The first nine fields of a line, and how many it has in all: counting
// the rest takes no memory, however many there are.
struct Fields {
    std::string_view field[field_count];
    std::size_t count;
};

Fields split_fields(std::string_view line)
{
    constexpr std::string_view separators = " \t";
    Fields fields{};
    for (std::size_t start = line.find_first_not_of(separators); start != std::string_view::npos;
         start = line.find_first_not_of(separators, start)) {
        const std::size_t end = std::min(line.find_first_of(separators, start), line.size());
        if (fields.count < field_count)
            fields.field[fields.count] = line.substr(start, end - start);
        ++fields.count;
        start = end;
    }
    return fields;
}

// The line without its line ending, LF or CR LF.
std::string_view without_ending(std::string_view line)
{
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// The part of a line that holds its fields, as an event line has them:
// without its line ending and without its comment.
std::string_view fields_part(std::string_view line)
{
    line = without_ending(line);
    return line.substr(0, std::min(line.find('#'), line.size()));
}

SessionLine refuse(std::string *problem, const char *field, std::string_view text,
                   const char *wanted)
{
    *problem = std::string(field) + " " + session_shown(text) + " is not " + wanted;
    return SessionLine::malformed;
}

SessionLine parse_type(std::string_view text, Gpm_Event *event, std::string *problem)
{
    int type = 0;
    if (!parse_flags(text, type_flags, std::size(type_flags), 1, largest_type, &type))
        return refuse(problem, "type", text,
                      "move, drag, down or up (with +single, +double, +triple, +mflag) or a "
                      "number from 1 to 2047");
    if ((type & bare_types) == 0) {
        *problem = "type " + session_shown(text) +
                   " has none of move, drag, down and up: no program " + "would get it";
        return SessionLine::malformed;
    }
    event->type = static_cast<Gpm_Etype>(type);
    return SessionLine::step;
}

SessionLine parse_numbers(const Fields &fields, Gpm_Event *event, std::string *problem)
{
    const char *names[] = {"x", "y", "dx", "dy"};
    short *places[] = {&event->x, &event->y, &event->dx, &event->dy};
    for (std::size_t i = 0; i < 4; ++i) {
        long long value = 0;
        if (!parse_whole(fields.field[3 + i], SHRT_MIN, SHRT_MAX, &value))
            return refuse(problem, names[i], fields.field[3 + i],
                          "a whole number from -32768 to 32767");
        *places[i] = static_cast<short>(value);
    }
    long long clicks = 0;
    if (!parse_whole(fields.field[7], INT_MIN, INT_MAX, &clicks))
        return refuse(problem, "clicks", fields.field[7],
                      "a whole number from -2147483648 to 2147483647");
    event->clicks = static_cast<int>(clicks);
    return SessionLine::step;
}

SessionLine parse_flag_field(std::string_view text, const char *field, const Flag *flags,
                             std::size_t flag_count, const char *names, int *value,
                             std::string *problem)
{
    if (text == "-" || parse_flags(text, flags, flag_count, 0, UCHAR_MAX, value))
        return SessionLine::step;
    return refuse(problem, field, text,
                  (std::string("'-' or ") + names + " joined by '+', or a number to 255").c_str());
}

// A line of another action than an event: its fields after the action's
// name are read anew, where a quoted string may hold blanks and '#'.
SessionLine parse_action_line(std::string_view line, const Fields &fields, SessionAction action,
                              SessionActionReader read, SessionStep *step, std::string *problem)
{
    double delay = 0;
    if (!parse_seconds(fields.field[0], &delay))
        return refuse(problem, "delay", fields.field[0], "a number of seconds up to 3600");
    const std::string_view name = fields.field[1];
    line = without_ending(line);
    const std::size_t after_name =
        static_cast<std::size_t>(name.data() - line.data()) + name.size();
    SessionStep parsed;
    parsed.action = action;
    parsed.delay_seconds = delay;
    if (read(line.substr(after_name), &parsed, problem) != SessionLine::step)
        return SessionLine::malformed;
    *step = std::move(parsed);
    return SessionLine::step;
}

// An event line: what every line of a session was before the other
// actions came.
SessionLine parse_event_line(const Fields &fields, SessionStep *step, std::string *problem)
{
    if (fields.count < required_fields || fields.count > field_count) {
        *problem = std::to_string(fields.count) + (fields.count == 1 ? " field" : " fields") +
                   " where 8 or 9 belong: delay type buttons x y dx dy clicks [modifiers]";
        return SessionLine::malformed;
    }
    double delay = 0;
    if (!parse_seconds(fields.field[0], &delay))
        return refuse(problem, "delay", fields.field[0], "a number of seconds up to 3600");

    Gpm_Event parsed{};
    if (parse_type(fields.field[1], &parsed, problem) != SessionLine::step)
        return SessionLine::malformed;
    int buttons = 0;
    int modifiers = 0;
    if (parse_flag_field(fields.field[2], "buttons", button_flags, std::size(button_flags),
                         "left, middle, right, fourth", &buttons, problem) != SessionLine::step ||
        parse_numbers(fields, &parsed, problem) != SessionLine::step ||
        (fields.count == field_count &&
         parse_flag_field(fields.field[8], "modifiers", modifier_flags, std::size(modifier_flags),
                          "shift, altgr, control, alt, shiftl, shiftr, ctrll, ctrlr", &modifiers,
                          problem) != SessionLine::step))
        return SessionLine::malformed;
    parsed.buttons = static_cast<unsigned char>(buttons);
    parsed.modifiers = static_cast<unsigned char>(modifiers);

    *step = SessionStep{};
    step->delay_seconds = delay;
    step->event = parsed;
    return SessionLine::step;
}

} // namespace

std::string session_shown(std::string_view text)
{
    return "'" + standin_escaped(text.substr(0, longest_shown)) +
           (text.size() > longest_shown ? "...'" : "'");
}

bool session_false_separator(std::string_view text, std::string *problem)
{
    for (const auto &separator : false_separators)
        if (text.find(separator.byte) != std::string_view::npos) {
            *problem = std::string(separator.name) + ", where only blanks and tabs separate fields";
            return true;
        }
    return false;
}

bool parse_seconds(std::string_view text, double *seconds)
{
    if (text.find_first_not_of("0123456789.") != std::string_view::npos ||
        std::count(text.begin(), text.end(), '.') > 1 ||
        text.find_first_of("0123456789") == std::string_view::npos)
        return false;
    const std::string terminated(text);
    *seconds = std::strtod(terminated.c_str(), nullptr);
    return *seconds <= longest_delay;
}

SessionLine parse_session_line(std::string_view line, SessionStep *step, std::string *problem)
{
    const std::string_view part = fields_part(line);
    if (session_false_separator(part, problem))
        return SessionLine::malformed;
    const Fields fields = split_fields(part);
    if (fields.count == 0)
        return SessionLine::blank;
    SessionAction action = SessionAction::event;
    const SessionActionReader read =
        fields.count >= 2 ? session_action_reader(fields.field[1], &action) : nullptr;
    if (read != nullptr)
        return parse_action_line(line, fields, action, read, step, problem);
    return parse_event_line(fields, step, problem);
}
