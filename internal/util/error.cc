#include "internal/util/error.h"

#include <cstring>

namespace util {

Error SystemError(std::string_view op, std::string_view path, int errnum) {
  std::string message;
  message.append(op).append(" ").append(path).append(": ").append(std::strerror(errnum));
  return Error{std::move(message), errnum};
}

}  // namespace util
