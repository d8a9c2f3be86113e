// Exceptions of the runtime and class library, and the assertion that throws.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace platform {

// Root of every exception the system raises. The message is UTF-8 text.
class Exception : public std::exception {
public:
  explicit Exception(std::string msg = {});
  ~Exception() override;
  const std::string& Message() const { return FMessage; }
  void SetMessage(std::string msg) { FMessage = std::move(msg); }
  const char* what() const noexcept override { return FMessage.c_str(); }
  // Name of the most derived class, as the class library reports it ("EConvertError").
  virtual const char* ClassName() const { return "Exception"; }

private:
  std::string FMessage;
};

// Declares an exception class with its class name; constructors take the message.
#define PLATFORM_DECLARE_EXCEPTION(Name, Base)                          \
  class Name : public Base {                                            \
  public:                                                               \
    using Base::Base;                                                   \
    const char* ClassName() const override { return #Name; }            \
  };

PLATFORM_DECLARE_EXCEPTION(EAbort, Exception)  // silent: the event loop shows no box
PLATFORM_DECLARE_EXCEPTION(EConvertError, Exception)
PLATFORM_DECLARE_EXCEPTION(EListError, Exception)
PLATFORM_DECLARE_EXCEPTION(EStringListError, Exception)
PLATFORM_DECLARE_EXCEPTION(EPropertyError, Exception)
PLATFORM_DECLARE_EXCEPTION(EAbstractError, Exception)
PLATFORM_DECLARE_EXCEPTION(EAssertionFailed, Exception)
PLATFORM_DECLARE_EXCEPTION(EOutOfMemory, Exception)
PLATFORM_DECLARE_EXCEPTION(EInvalidPointer, Exception)
PLATFORM_DECLARE_EXCEPTION(EInvalidCast, Exception)
PLATFORM_DECLARE_EXCEPTION(EInvalidOperation, Exception)
PLATFORM_DECLARE_EXCEPTION(EInvalidGraphic, Exception)
PLATFORM_DECLARE_EXCEPTION(EInvalidGraphicOperation, Exception)
PLATFORM_DECLARE_EXCEPTION(EComponentError, Exception)
PLATFORM_DECLARE_EXCEPTION(EClassNotFound, Exception)
PLATFORM_DECLARE_EXCEPTION(EResNotFound, Exception)
PLATFORM_DECLARE_EXCEPTION(EThread, Exception)
PLATFORM_DECLARE_EXCEPTION(EOSError, Exception)
PLATFORM_DECLARE_EXCEPTION(EMathError, Exception)
PLATFORM_DECLARE_EXCEPTION(EZeroDivide, EMathError)
PLATFORM_DECLARE_EXCEPTION(EOverflow, EMathError)
PLATFORM_DECLARE_EXCEPTION(EInvalidOp, EMathError)
PLATFORM_DECLARE_EXCEPTION(EIntOverflow, Exception)
PLATFORM_DECLARE_EXCEPTION(ERangeError, Exception)
PLATFORM_DECLARE_EXCEPTION(EStreamError, Exception)
PLATFORM_DECLARE_EXCEPTION(EFileStreamError, EStreamError)
PLATFORM_DECLARE_EXCEPTION(EFCreateError, EFileStreamError)
PLATFORM_DECLARE_EXCEPTION(EFOpenError, EFileStreamError)
PLATFORM_DECLARE_EXCEPTION(EReadError, EStreamError)
PLATFORM_DECLARE_EXCEPTION(EWriteError, EStreamError)
PLATFORM_DECLARE_EXCEPTION(EFilerError, EStreamError)
PLATFORM_DECLARE_EXCEPTION(ERegistryException, Exception)

// I/O error with the runtime's numeric code ("I/O error 2").
class EInOutError : public Exception {
public:
  EInOutError(std::string msg, int32_t code) : Exception(std::move(msg)), ErrorCode(code) {}
  const char* ClassName() const override { return "EInOutError"; }
  int32_t ErrorCode;
};

// Raises EAssertionFailed with "<message> (<file>, line <n>)", or
// "Assertion failed (<file>, line <n>)" when the message is empty.
[[noreturn]] void AssertFailed(const std::string& msg, const char* file, int line);

// Raises EAbort with "Operation aborted".
[[noreturn]] void Abort();

// The message of the innermost exception as the event loop shows it: "." is
// appended when the last character sorts above ".".
std::string ExceptionBoxText(const std::string& message);

}  // namespace platform

// Assertions are checks of the system's own invariants; they throw, never abort.
#define PLATFORM_ASSERT(cond)                                            \
  do {                                                                   \
    if (!(cond)) ::platform::AssertFailed(std::string(), __FILE__, __LINE__); \
  } while (0)
#define PLATFORM_ASSERT_MSG(cond, msg)                                   \
  do {                                                                   \
    if (!(cond)) ::platform::AssertFailed((msg), __FILE__, __LINE__);    \
  } while (0)
