// Errors are exceptions carrying their message text, named as the platform names them.
#pragma once

#include <exception>
#include <string>

#include "platform/rtl/system.h"

// The base of every error here: the message is kept both as the platform String and as UTF-8 for
// std::exception.
class Exception : public std::exception {
 public:
  explicit Exception(String message);
  const String& Message() const { return fMessage; }
  // Returns the stored UTF-8 copy, so it allocates nothing and cannot throw.
  const char* what() const noexcept override { return fUtf8.c_str(); }

 private:
  String fMessage;
  std::string fUtf8;
};

// Each generated class inherits its base's constructors and adds nothing, so it differs only in
// type.
#define QUORVEX_EXCEPTION(Name, Base) \
  class Name : public Base {          \
   public:                            \
    using Base::Base;                 \
  }

// The bases form a hierarchy: catching EStreamError also catches the file, read and write errors,
// and EZLibError catches both directions.
QUORVEX_EXCEPTION(EStreamError, Exception);
QUORVEX_EXCEPTION(EFileStreamError, EStreamError);
QUORVEX_EXCEPTION(EFCreateError, EFileStreamError);
QUORVEX_EXCEPTION(EFOpenError, EFileStreamError);
QUORVEX_EXCEPTION(EFilerError, EStreamError);
QUORVEX_EXCEPTION(EReadError, EFilerError);
QUORVEX_EXCEPTION(EWriteError, EFilerError);
QUORVEX_EXCEPTION(EListError, Exception);
QUORVEX_EXCEPTION(EArgumentException, Exception);
QUORVEX_EXCEPTION(EOutOfMemory, Exception);
QUORVEX_EXCEPTION(EInOutError, Exception);
QUORVEX_EXCEPTION(EZLibError, Exception);
QUORVEX_EXCEPTION(EZCompressionError, EZLibError);
QUORVEX_EXCEPTION(EZDecompressionError, EZLibError);

#undef QUORVEX_EXCEPTION

// The platform's message texts.
namespace rtl_consts {
inline const String SReadError = u"Stream read error";
inline const String SWriteError = u"Stream write error";
inline const String SInvalidPropertyValue = u"Invalid property value";
// Two %s placeholders: the file name first, then the reason.
inline const String SFCreateErrorEx = u"Cannot create file \"%s\". %s";
inline const String SFOpenErrorEx = u"Cannot open file \"%s\". %s";
inline const String SGenericItemNotFound = u"Item not found";
inline const String SGenericDuplicateItem = u"Duplicates not allowed";
inline const String SOutOfMemory = u"Out of memory";
}  // namespace rtl_consts
