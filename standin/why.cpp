// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// How a call of the stand-in that fails says why: what why.h offers.
#include "why.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "standin.h"

bool standin_fail(std::string *why, const std::string &what, const std::string &path)
{
    const int error = errno;
    *why = what + " " + path + ": " + std::strerror(error);
    errno = error;
    return false;
}

std::string standin_escaped(std::string_view text)
{
    std::string escaped;
    for (const char byte : text) {
        const auto code = static_cast<unsigned char>(byte);
        if (byte == '\\') {
            escaped += "\\\\";
        } else if (code >= 0x20 && code < 0x7f) {
            escaped += byte;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", code);
            escaped += hex;
        }
    }
    return escaped;
}
