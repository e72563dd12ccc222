// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The session reader: how a line is read, and how a bad one is refused.
// How gpm-standin refuses a whole file is in standin_command_line_test.
#include <string>

#include <gtest/gtest.h>

#include "session.h"

namespace {

std::string problem_with(const std::string &line)
{
    SessionStep step;
    std::string problem;
    if (parse_session_line(line, &step, &problem) != SessionLine::malformed)
        return "accepted";
    return problem;
}

// Numbers are decimal, leading zeros and all, or hexadecimal after 0x; the
// modifiers, the ninth field, may be left out.
constexpr struct {
    const char *line;
    int modifiers;
} same_events[] = {
    {"0.25 down+double left+right -3 40 5 -6 1  # a comment\n", 0},
    {"0.25\t0x24 5 -3 40 5 -6 1\r\n", 0},
    {"0.250 036 005 -3 +40 5 -06 01", 0},
    {"0.25 down+double left+right -3 40 5 -6 1 shift+alt", 9},
    {"0.25 down+double left+right -3 40 5 -6 1 0x09", 9},
    {"0.25 down+double left+right -3 40 5 -6 1 -", 0},
    {"0.25 down+double left+right -3 40 5 -6 1 altgr+control+shiftl+shiftr+ctrll+ctrlr", 246},
};

TEST(SessionLine, NamesAndNumbersMeanTheSame)
{
    for (const auto &row : same_events) {
        SessionStep step;
        std::string problem;
        ASSERT_EQ(parse_session_line(row.line, &step, &problem), SessionLine::step) << problem;
        EXPECT_DOUBLE_EQ(step.delay_seconds, 0.25);
        EXPECT_EQ(step.event.type, GPM_DOWN | GPM_DOUBLE);
        EXPECT_EQ(step.event.buttons, GPM_B_LEFT | GPM_B_RIGHT);
        EXPECT_EQ(step.event.x, -3);
        EXPECT_EQ(step.event.y, 40);
        EXPECT_EQ(step.event.dx, 5);
        EXPECT_EQ(step.event.dy, -6);
        EXPECT_EQ(step.event.clicks, 1);
        EXPECT_EQ(step.event.modifiers, row.modifiers) << row.line;
    }
}

TEST(SessionLine, BlankLinesAndCommentsAreNoEvents)
{
    SessionStep step;
    std::string problem;
    for (const char *line :
         {"", "\n", "\r\n", "   \t\n", "# delay type buttons", "  # indented\r\n", "# \v\f\r"})
        EXPECT_EQ(parse_session_line(line, &step, &problem), SessionLine::blank) << line;
}

const std::string type_wanted = "is not move, drag, down or up (with +single, +double, "
                                "+triple, +mflag) or a number from 1 to 2047";
const std::string no_bare_type = "has none of move, drag, down and up: no program would get it";
const std::string fields_wanted =
    " where 8 or 9 belong: delay type buttons x y dx dy clicks [modifiers]";
const std::string buttons_wanted =
    "is not '-' or left, middle, right, fourth joined by '+', or a number to 255";
const std::string modifiers_wanted = "is not '-' or shift, altgr, control, alt, shiftl, shiftr, "
                                     "ctrll, ctrlr joined by '+', or a number to 255";
const std::string clicks_wanted = "is not a whole number from -2147483648 to 2147483647";

const struct {
    std::string line;
    std::string problem;
} bad_lines[] = {
    {"0.1", "1 field" + fields_wanted},
    {"0.1 move - 1 2 3 4", "7 fields" + fields_wanted},
    {"0.1 move - 1 2 3 4 0 - 9", "10 fields" + fields_wanted},
    {"soon move - 1 2 3 4 0", "delay 'soon' is not a number of seconds up to 3600"},
    {"-1 move - 1 2 3 4 0", "delay '-1' is not a number of seconds up to 3600"},
    {"nan move - 1 2 3 4 0", "delay 'nan' is not a number of seconds up to 3600"},
    {"3600.5 move - 1 2 3 4 0", "delay '3600.5' is not a number of seconds up to 3600"},
    // A delay is a plain decimal number.
    {"0x10 move - 1 2 3 4 0", "delay '0x10' is not a number of seconds up to 3600"},
    {"1e1 move - 1 2 3 4 0", "delay '1e1' is not a number of seconds up to 3600"},
    {"0x1p-2 move - 1 2 3 4 0", "delay '0x1p-2' is not a number of seconds up to 3600"},
    {"1.2.3 move - 1 2 3 4 0", "delay '1.2.3' is not a number of seconds up to 3600"},
    {". move - 1 2 3 4 0", "delay '.' is not a number of seconds up to 3600"},
    {"0 mvoe - 1 2 3 4 0", "type 'mvoe' " + type_wanted},
    {"0 down+ - 1 2 3 4 0", "type 'down+' " + type_wanted},
    {"0 0 - 1 2 3 4 0", "type '0' " + type_wanted},
    // Gpm_Etype holds no more.
    {"0 2048 - 1 2 3 4 0", "type '2048' " + type_wanted},
    {"0 4096 - 1 2 3 4 0", "type '4096' " + type_wanted},
    {"0 0xffff - 1 2 3 4 0", "type '0xffff' " + type_wanted},
    {"0 0x - 1 2 3 4 0", "type '0x' " + type_wanted},
    {"0 single left 1 2 3 4 0", "type 'single' " + no_bare_type},
    {"0 mflag - 1 2 3 4 0", "type 'mflag' " + no_bare_type},
    {"0 16 left 1 2 3 4 0", "type '16' " + no_bare_type},
    {"0 down left+thumb 1 2 3 4 0", "buttons 'left+thumb' " + buttons_wanted},
    {"0 down 256 1 2 3 4 0", "buttons '256' " + buttons_wanted},
    {"0 down -1 1 2 3 4 0", "buttons '-1' " + buttons_wanted},
    {"0 move - 32768 2 3 4 0", "x '32768' is not a whole number from -32768 to 32767"},
    {"0 move - 1 -32769 3 4 0", "y '-32769' is not a whole number from -32768 to 32767"},
    {"0 move - 1 2 3 4x 0", "dy '4x' is not a whole number from -32768 to 32767"},
    {"0 move - 1 2 3 - 0", "dy '-' is not a whole number from -32768 to 32767"},
    {"0 move - 1 2 3 4 2147483648", "clicks '2147483648' " + clicks_wanted},
    {"0 move - 1 2 3 4 -2147483649", "clicks '-2147483649' " + clicks_wanted},
    {"0 move - 1 2 3 4 0 256", "modifiers '256' " + modifiers_wanted},
    {"0 move - 1 2 3 4 0 shift+meta", "modifiers 'shift+meta' " + modifiers_wanted},
    {"0 move - 1 2 3 4 0 -1", "modifiers '-1' " + modifiers_wanted},
    // What is wrong first is said first.
    {"0 move - 1 2 3 4 x 256", "clicks 'x' " + clicks_wanted},
    // Only blanks and tabs separate fields; a line may end in CR LF.
    {"0\vmove - 1 2 3 4 0", "a vertical tab, where only blanks and tabs separate fields"},
    {"0 move - 1 2 3 4 0\f\n", "a form feed, where only blanks and tabs separate fields"},
    {"0 move\r- 1 2 3 4 0\r\n",
     "a carriage return before the end of the line, where only blanks and tabs separate "
     "fields"},
    // What reaches the terminal is escaped, and short.
    {"0 mo\x1b[31mve\\ - 1 2 3 4 0", "type 'mo\\x1b[31mve\\\\' " + type_wanted},
    {"0 m\xc3\xb6ve - 1 2 3 4 0", "type 'm\\xc3\\xb6ve' " + type_wanted},
    {std::string("0 m\0ve - 1 2 3 4 0", 18), "type 'm\\x00ve' " + type_wanted},
    // However long, a field is read whole; the message shows its start.
    {"0 move - " + std::string(64, '0') + "1x 2 3 4 0",
     "x '" + std::string(40, '0') + "...' is not a whole number from -32768 to 32767"},
    {"0 move - 1 2 3 4 " + std::string(1 << 20, '7'),
     "clicks '" + std::string(40, '7') + "...' " + clicks_wanted},
};

TEST(SessionLine, ABadLineSaysWhatIsWrong)
{
    for (const auto &row : bad_lines)
        EXPECT_EQ(problem_with(row.line), row.problem) << row.line;
}

} // namespace
