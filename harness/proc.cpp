// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// What /proc tells of a process's work: what harness.h offers of it.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "harness.h"

namespace {

// The rest of the line of text that starts with name, or "".
std::string line_field(const std::string &text, const char *name)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(name, 0) == 0)
            return line.substr(std::strlen(name));
    return "";
}

std::string proc_path(pid_t pid, const char *file)
{
    return "/proc/" + std::to_string(pid) + "/" + file;
}

} // namespace

bool wait_until_blocked(pid_t pid, int timeout_ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!launcher_waits_for_input(pid)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

long cpu_ticks(pid_t pid)
{
    const std::string stat = file_text(proc_path(pid, "stat"));
    // utime and stime are the 14th and 15th fields; the 2nd, the name, is
    // in parentheses and may hold blanks.
    const std::size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(name_end + 1));
    std::string field;
    long ticks = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number)
        if (number >= 14)
            ticks += std::strtol(field.c_str(), nullptr, 10);
    return ticks;
}

std::string proc_field(pid_t pid, const char *file, const char *name)
{
    return line_field(file_text(proc_path(pid, file)), name);
}

std::string file_text(const std::string &path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
