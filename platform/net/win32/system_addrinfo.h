// The system's getaddrinfo, for platform/net/name_lookup.cpp.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
