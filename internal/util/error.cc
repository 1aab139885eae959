/*
 * Both builders share one message layout: the errno variant goes through the plain one, then
 * stores the number, which otherwise stays 0.
 */
#include "internal/util/error.h"

#include <cstring>

namespace util {

Error PathError(std::string_view op, std::string_view path, std::string_view cause) {
  std::string message;
  message.append(op).append(" ").append(path).append(": ").append(cause);
  return Error{std::move(message)};
}

Error SystemError(std::string_view op, std::string_view path, int errnum) {
  Error error = PathError(op, path, std::strerror(errnum));
  error.errnum = errnum;
  return error;
}

}  // namespace util
