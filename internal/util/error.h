#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace util {

// An error is its message; layers that pass it on put their context in front.
struct Error {
  std::string message;
  // The errno of the system call that failed, for callers that tell causes
  // apart (running out of descriptors is no fault of the file at hand); 0
  // for every other error, and lost in Wrap.
  int errnum = 0;
};

template <typename T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

// "context: wrapped message", the way every layer adds what it was doing.
inline Error Wrap(std::string_view context, const Error& wrapped) {
  std::string message;
  message.reserve(context.size() + 2 + wrapped.message.size());
  message.append(context).append(": ").append(wrapped.message);
  return Error{std::move(message)};
}

// "op path: cause", e.g. "open /x/vyr.sh: not a regular file".
Error PathError(std::string_view op, std::string_view path, std::string_view cause);

// PathError with the text of an errno value, which it keeps,
// e.g. "open /etc/x: No such file or directory".
Error SystemError(std::string_view op, std::string_view path, int errnum);

}  // namespace util

// Evaluates an expression yielding util::Result<T>: returns its error from the
// enclosing function, else yields the value. A GNU statement expression, which
// g++ and clang both take.
#define TRY(expr)                                                             \
  __extension__({                                                             \
    auto try_result_ = (expr);                                                \
    if (!try_result_) return std::unexpected(std::move(try_result_).error()); \
    std::move(try_result_).value();                                           \
  })
