/*
 * Builds the texts of assertion and abort exceptions and throws them, and finishes messages for
 * display.
 */
#include "platform/rtl/sysutils.h"

namespace platform {

Exception::Exception(std::string msg) : FMessage(std::move(msg)) {}
Exception::~Exception() = default;

void AssertFailed(const std::string& msg, const char* file, int line) {
  std::string text = msg.empty() ? std::string("Assertion failed") : msg;
  text += " (";
  text += file ? file : "";
  text += ", line ";
  text += std::to_string(line);
  text += ")";
  throw EAssertionFailed(text);
}

void Abort() { throw EAbort("Operation aborted"); }

// Compared as an unsigned byte, so a final non-ASCII letter also gets the dot; "Done!" stays as it
// is.
std::string ExceptionBoxText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

}  // namespace platform
