// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// All that a child needs, made before the fork: its argument vector and
// environment, the file it runs, and its pipes. After the fork it may
// allocate nothing.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "spawn.h"

namespace {

// Never 0, 1 or 2: the child sets up its standard descriptors over those,
// and a caller may have started with one of them closed.
int above_standard(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO)
        return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return moved;
}

bool make_pipe(int ends[2])
{
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    ends[0] = above_standard(ends[0]);
    ends[1] = above_standard(ends[1]);
    return ends[0] >= 0 && ends[1] >= 0;
}

// The words as exec takes them, ending in a null pointer.
std::vector<char *> pointers_to(std::vector<std::string> &words)
{
    std::vector<char *> pointers(words.size() + 1, nullptr);
    std::transform(words.begin(), words.end(), pointers.begin(),
                   [](std::string &word) { return word.data(); });
    return pointers;
}

// This process's environment with the launch's settings, each in place of
// any of the same name, as setenv would put them.
std::vector<std::string> environment_of(const Launch &launch)
{
    std::vector<std::string> settings;
    for (char **setting = environ; *setting != nullptr; ++setting)
        settings.emplace_back(*setting);
    std::vector<std::string> own = launch.environment;
    if (!launch.term.empty())
        own.insert(own.begin(), "TERM=" + launch.term);
    for (const std::string &setting : own) {
        const std::string name = setting.substr(0, setting.find('=')) + "=";
        std::erase_if(settings,
                      [&](const std::string &known) { return known.rfind(name, 0) == 0; });
        settings.push_back(setting);
    }
    return settings;
}

// The PATH of the program's environment, or the C library's default.
std::string search_path(const std::vector<std::string> &settings)
{
    const auto path =
        std::find_if(settings.begin(), settings.end(),
                     [](const std::string &setting) { return setting.rfind("PATH=", 0) == 0; });
    return path != settings.end() ? path->substr(5) : "/bin:/usr/bin";
}

bool is_executable_file(const std::string &path)
{
    struct stat file {};
    return access(path.c_str(), X_OK) == 0 && stat(path.c_str(), &file) == 0 &&
           S_ISREG(file.st_mode);
}

// Finds the program as execvp would, but on the PATH of the environment
// the program gets, not this process's.
void find_program(const std::string &name, const std::string &path, LauncherPrepared *prepared)
{
    prepared->lookup_error = ENOENT;
    if (name.find('/') != std::string::npos) {
        prepared->program = name;
        return;
    }
    for (std::size_t start = 0; !name.empty() && start <= path.size();) {
        const std::size_t end = std::min(path.find(':', start), path.size());
        std::string candidate = end == start ? "." : path.substr(start, end - start);
        candidate.append("/").append(name);
        if (is_executable_file(candidate)) {
            prepared->program = candidate;
            return;
        }
        if (access(candidate.c_str(), F_OK) == 0)
            prepared->lookup_error = EACCES;
        start = end + 1;
    }
}

} // namespace

bool launcher_fail(std::string *why, const std::string &what)
{
    *why = what + ": " + std::strerror(errno);
    return false;
}

void launcher_close_pipe(int ends[2])
{
    for (int end = 0; end < 2; ++end)
        if (ends[end] >= 0)
            close(ends[end]);
}

bool launcher_prepare(const Launch &launch, LauncherPrepared *prepared, std::string *why)
{
    prepared->words = launch.argv;
    prepared->settings = environment_of(launch);
    prepared->argv = pointers_to(prepared->words);
    prepared->envp = pointers_to(prepared->settings);
    find_program(launch.argv[0], search_path(prepared->settings), prepared);
    if (make_pipe(prepared->report) &&
        (launch.output != LaunchOutput::pipe || make_pipe(prepared->output)))
        return true;
    launcher_fail(why, "cannot make a pipe");
    launcher_close_pipe(prepared->report);
    launcher_close_pipe(prepared->output);
    return false;
}
