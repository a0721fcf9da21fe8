/*
 * Builds an exception from its message and a UTF-8 copy of it.
 */
#include "platform/rtl/exceptions.h"

#include <utility>

// The UTF-8 copy is made once, so what() returns a pointer valid for the exception's lifetime.
Exception::Exception(String message) : fMessage(std::move(message)), fUtf8(StringToUtf8(fMessage)) {}
