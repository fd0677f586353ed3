// The library's exception type, and the capture of an exception raised while a
// change scope is being destroyed. Destroying a TwlCommonException writes its
// message to the "Tollan.Clustrel" logger.
#pragma once

#include <exception>

#include "Clustrel/host/KynTypes.h"

namespace Finalizer {

class TwlCommonException : public std::exception {
 public:
  explicit TwlCommonException(char const* message);
  TwlCommonException(TwlCommonException const& other);
  ~TwlCommonException() override;

  // The message; with a nested exception, the message, "\n  " and the nested
  // exception's what() (or "catch(...)" for a thrown non-exception).
  char const* what() const noexcept override;

  void AppendMessage(char const* text) { m_message += text ? text : ""; }
  void SetNested(std::exception_ptr nested) { m_nested = std::move(nested); }
  Utf8String const& GetMessage() const { return m_message; }
  std::exception_ptr const& GetNested() const { return m_nested; }

 private:
  Utf8String m_message;
  mutable Utf8String m_what;
  std::exception_ptr m_nested;
};

// Must be called while an exception is being handled (inside a catch block).
// A TwlCommonException gets context appended; any other exception is nested
// into a new one.
std::exception_ptr WrapCurrentException(char const* context);
std::exception_ptr NestCurrentException(char const* context);

}  // namespace Finalizer
