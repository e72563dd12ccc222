// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// How a call of the stand-in that fails says why: what why.h offers.
#include "why.h"

#include <cerrno>
#include <cstring>

bool standin_fail(std::string *why, const std::string &what, const std::string &path)
{
    const int error = errno;
    *why = what + " " + path + ": " + std::strerror(error);
    errno = error;
    return false;
}
