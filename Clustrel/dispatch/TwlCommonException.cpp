// TwlCommonException and the wrapping of the exception being handled.
#include "Clustrel/dispatch/TwlCommonException.h"

#include <mutex>

#include "Clustrel/dispatch/ClxLog.h"

namespace Finalizer {

namespace {

// Looked up once; the host's logging may still be unconfigured at that point.
NativeLogger& ExceptionLogger() {
  static std::once_flag once;
  static NativeLogger* logger = nullptr;
  std::call_once(once, [] {
    if (!LoggingConfig::IsProviderActive()) {
      LoggingConfig::ActivateProvider(1);
      LoggingConfig::SetSeverity(L"Performance", -5);
    }
    logger = &LoggingManager::GetLogger(ClxLog::Clustrel);
  });
  return *logger;
}

}  // namespace

TwlCommonException::TwlCommonException(char const* message) : m_message(message) {}

TwlCommonException::TwlCommonException(TwlCommonException const& other)
    : std::exception(other), m_message(other.m_message), m_what(other.m_what), m_nested(other.m_nested) {}

TwlCommonException::~TwlCommonException() { ExceptionLogger().error(m_message.c_str()); }

char const* TwlCommonException::what() const noexcept {
  if (!m_nested) return m_message.c_str();
  Utf8String nestedText;
  try {
    std::rethrow_exception(m_nested);
  } catch (std::exception const& e) {
    nestedText = e.what();
  } catch (...) {
    nestedText = "catch(...)";
  }
  m_what = m_message + "\n  " + nestedText;
  return m_what.c_str();
}

std::exception_ptr NestCurrentException(char const* context) {
  std::exception_ptr captured = std::current_exception();
  // Thrown and caught so that the handle refers to the one object whose
  // destruction logs it, with no extra copies.
  try {
    throw TwlCommonException("<Nested exception>");
  } catch (TwlCommonException& wrapper) {
    wrapper.AppendMessage(context);
    wrapper.SetNested(std::move(captured));
    return std::current_exception();
  }
}

namespace {

std::exception_ptr WrapException(std::exception_ptr current, char const* context) {
  try {
    std::rethrow_exception(current);
  } catch (TwlCommonException& e) {
    e.AppendMessage(context);
    return std::current_exception();
  } catch (...) {
    return NestCurrentException(context);
  }
}

}  // namespace

std::exception_ptr WrapCurrentException(char const* context) {
  std::exception_ptr current = std::current_exception();
  if (current) return WrapException(std::move(current), context);
  try {
    throw TwlCommonException("FATAL: std::current_exception() not found");
  } catch (...) {
    return WrapException(std::current_exception(), context);
  }
}

}  // namespace Finalizer
