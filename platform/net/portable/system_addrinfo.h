// The system's getaddrinfo, for platform/net/name_lookup.cpp.
#pragma once

#include <netdb.h>
#include <sys/socket.h>
