/*
 * Composes error texts and links each error to its cause through a shared pointer to const, so
 * copies share one chain.
 */
#include "platform/error/error.h"

#include <cstring>

Error Error::fromErrno(std::string_view op, std::string_view path, int errnum) {
  std::string reason = std::strerror(errnum);
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = char(reason[0] - 'A' + 'a');
  std::string message;
  message.reserve(op.size() + path.size() + reason.size() + 3);
  message.append(op).append(" ").append(path).append(": ").append(reason);
  return Error(std::move(message), errnum);
}

Error Error::wrap(std::string_view context, Error cause) {
  std::string message;
  // The text is finished before the cause is moved from in the return.
  message.reserve(context.size() + 2 + cause.message_.size());
  message.append(context).append(": ").append(cause.message_);
  return withCause(std::move(message), std::move(cause));
}

Error Error::withCause(std::string message, Error cause) {
  Error e(std::move(message));
  e.cause_ = std::make_shared<const Error>(std::move(cause));
  return e;
}

int Error::errnum() const {
  for (const Error* e = this; e != nullptr; e = e->cause()) {
    // The search starts at this error and goes inward, so the outermost non-zero number wins.
    if (e->errnum_ != 0) return e->errnum_;
  }
  return 0;
}
