// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The private /dev and its consoles: what standin.h offers of them.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "standin.h"
#include "why.h"

namespace {

// The machine's devices that a program may open whatever it is: bound into
// the private /dev, where they are the machine's own.
constexpr const char *machine_devices[] = {"null", "full", "zero", "random", "urandom", "tty"};

// The names a shell's <(...) and a program's /dev/stdin use.
constexpr struct {
    const char *name;
    const char *target;
} links[] = {
    {"/dev/fd", "/proc/self/fd"},
    {"/dev/stdin", "/proc/self/fd/0"},
    {"/dev/stdout", "/proc/self/fd/1"},
    {"/dev/stderr", "/proc/self/fd/2"},
};

bool write_file(const char *path, const char *text, std::string *why)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return standin_fail(why, "cannot open", path);
    const auto length = static_cast<ssize_t>(std::strlen(text));
    const bool written = write(fd, text, static_cast<std::size_t>(length)) == length;
    const int error = errno;
    close(fd);
    errno = error;
    return written || standin_fail(why, "cannot write", path);
}

// Maps root in the user namespace just entered to the given user.
bool map_root_to(uid_t uid, gid_t gid, std::string *why)
{
    char map[64];
    std::snprintf(map, sizeof map, "0 %u 1\n", static_cast<unsigned>(uid));
    if (!write_file("/proc/self/setgroups", "deny", why) ||
        !write_file("/proc/self/uid_map", map, why))
        return false;
    std::snprintf(map, sizeof map, "0 %u 1\n", static_cast<unsigned>(gid));
    return write_file("/proc/self/gid_map", map, why);
}

// A mount namespace of its own is what makes the private /dev. Where this
// process may not make one, not being root or, as root, lacking the right
// (in a container, or under fakeroot), it may in a user namespace of its
// own, where it is root.
bool enter_mount_namespace(std::string *why)
{
    if (unshare(CLONE_NEWNS) == 0)
        return true;
    const int mount_error = errno;
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0)
        return map_root_to(uid, gid, why);
    *why = std::string("cannot enter a mount namespace (") + std::strerror(mount_error) +
           "), nor a user namespace with one (" + std::strerror(errno) + ")";
    return false;
}

bool make_file(const std::string &path, std::string *why)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return standin_fail(why, "cannot create", path);
    close(fd);
    return true;
}

// Binds the file at source onto a new file at path.
bool bind_onto(const std::string &source, const std::string &path, std::string *why)
{
    return make_file(path, why) &&
           (mount(source.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0 ||
            standin_fail(why, "cannot bind", path));
}

// The machine's devices, opened before the new /dev hides them.
struct MachineDevices {
    int fd[std::size(machine_devices)];
};

bool open_machine_devices(MachineDevices *devices, std::string *why)
{
    std::size_t opened = 0;
    for (; opened < std::size(machine_devices); ++opened) {
        const std::string path = std::string("/dev/") + machine_devices[opened];
        devices->fd[opened] = open(path.c_str(), O_PATH | O_CLOEXEC);
        if (devices->fd[opened] < 0)
            break;
    }
    if (opened == std::size(machine_devices))
        return true;
    standin_fail(why, "cannot open", std::string("/dev/") + machine_devices[opened]);
    while (opened > 0)
        close(devices->fd[--opened]);
    return false;
}

bool fill_dev(const MachineDevices &devices, std::string *why)
{
    if (mount("standin", "/dev", "tmpfs", MS_NOSUID | MS_NOEXEC, "mode=755") != 0)
        return standin_fail(why, "cannot mount a tmpfs on", "/dev");
    bool filled = make_file("/dev/tty0", why);
    for (std::size_t i = 0; filled && i < std::size(machine_devices); ++i)
        filled = bind_onto("/proc/self/fd/" + std::to_string(devices.fd[i]),
                           std::string("/dev/") + machine_devices[i], why);
    for (const auto &link : links)
        if (filled && symlink(link.target, link.name) != 0)
            filled = standin_fail(why, "cannot create", link.name);
    return filled;
}

std::string console_path(int number)
{
    return "/dev/tty" + std::to_string(number);
}

// One devpts of its own, where the consoles' pseudo-terminals are made.
bool mount_pseudo_terminals(std::string *why)
{
    struct stat existing {};
    if (stat("/dev/pts", &existing) == 0)
        return true;
    if (mkdir("/dev/pts", 0755) != 0)
        return standin_fail(why, "cannot create", "/dev/pts");
    if (mount("devpts", "/dev/pts", "devpts", MS_NOSUID | MS_NOEXEC,
              "newinstance,ptmxmode=0666,mode=0620") != 0)
        return standin_fail(why, "cannot mount", "/dev/pts");
    return symlink("pts/ptmx", "/dev/ptmx") == 0 || standin_fail(why, "cannot create", "/dev/ptmx");
}

} // namespace

bool standin_make_private_dev(std::string *why)
{
    if (!enter_mount_namespace(why))
        return false;
    // Nothing mounted from here on may reach the machine's own tree.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return standin_fail(why, "cannot make private", "/");
    MachineDevices devices{};
    if (!open_machine_devices(&devices, why))
        return false;
    const bool made = fill_dev(devices, why);
    for (const int fd : devices.fd)
        close(fd);
    return made;
}

int standin_add_console_terminal(int number, std::string *why)
{
    if (!mount_pseudo_terminals(why))
        return -1;
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char terminal[64];
    if (master < 0 || unlockpt(master) != 0 || ptsname_r(master, terminal, sizeof terminal) != 0) {
        standin_fail(why, "cannot open", "a pseudo-terminal");
        if (master >= 0)
            close(master);
        return -1;
    }
    // A console has a size; the library complains of one without.
    const winsize size{25, 80, 0, 0};
    ioctl(master, TIOCSWINSZ, &size);
    if (!bind_onto(terminal, console_path(number), why)) {
        close(master);
        return -1;
    }
    return master;
}
